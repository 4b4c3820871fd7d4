// Frames per second of programs that play a cartridge sound chip, headless, at each sound
// quality (48 kHz): the VRC7's FM chip, the FME-7's squares, the Namco 163's wavetable and
// the VRC6's pulses and sawtooth, from the public nes-audio-tests (no homebrew game uses
// these boards), with db_apu, which plays no chip, for scale. A shared machine's speed drifts,
// so every program and quality runs several times and fps is the fastest run.
//   bench_sound_chips [FRAMES [RUNS]] [GAME.nes ...]   (default 10000 frames, 3 runs)
// One CSV line per program and quality: game, quality, frames, seconds, fps.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "tools/romrun/romrun.h"

static const char *const BenchPrograms[] = {
    "nes-audio-tests/test_vrc7.nes",         // VRC7: FM notes through the whole run
    "nes-audio-tests/patch_vrc7.nes",
    "nes-audio-tests/db_5b.nes",             // FME-7: tones of the 5B between APU ones
    "nes-audio-tests/db_n163.nes",           // Namco 163: one channel between APU tones
    "nes-audio-tests/test_n163_longwave.nes",
    "nes-audio-tests/db_vrc6a.nes",          // VRC6 (mapper 24): its pulse between APU tones
    "nes-audio-tests/db_vrc6b.nes",          // VRC6 (mapper 26)
    "nes-audio-tests/db_apu.nes",            // the same program without a chip, for scale
};

int main(int argc, char **argv)
{
    int argi = 1;
    int frames = 10000, runs = 3;
    if (argi < argc && std::atoi(argv[argi]) > 0)
        frames = std::atoi(argv[argi++]);
    if (argi < argc && std::atoi(argv[argi]) > 0)
        runs = std::atoi(argv[argi++]);
    std::vector<std::string> games(argv + argi, argv + argc);
    if (games.empty())
        for (const char *game : BenchPrograms)
            games.push_back(std::string(TOLV_TESTROMS_DIR) + "/" + game);

    std::printf("game,quality,frames,seconds,fps\n");
    std::fflush(stdout);
    for (const std::string &game : games) {
        if (access(game.c_str(), R_OK) != 0) {
            std::fprintf(stderr, "bench_sound_chips: %s is missing, skipped\n", game.c_str());
            continue;
        }
        std::string name = game.substr(game.find_last_of('/') + 1);
        for (int quality = 0; quality <= 2; quality++) {
            double fastest = -1;
            int ran = 0;
            for (int n = 0; n < runs; n++) {
                RomRunOptions options;
                options.game = game;
                options.frames = frames;
                options.soundRate = 48000;
                options.soundQuality = quality;
                RomRunResult result = RomRun_Run(options);
                if (!result.loaded || result.seconds <= 0)
                    continue;
                if (fastest < 0 || result.seconds < fastest) {
                    fastest = result.seconds;
                    ran = result.frames;
                }
            }
            if (fastest < 0) {
                std::printf("%s,%d,0,0,0\n", name.c_str(), quality);
                continue;
            }
            std::printf("%s,%d,%d,%.3f,%.0f\n", name.c_str(), quality, ran, fastest,
                        ran / fastest);
            std::fflush(stdout);
        }
    }
    return 0;
}
