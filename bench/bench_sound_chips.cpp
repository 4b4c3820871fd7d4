// Frames per second of programs that play a cartridge sound chip, headless, at each sound
// quality (48 kHz): the VRC7's FM chip, the FME-7's squares, the Namco 163's wavetable and
// the VRC6's pulses and sawtooth, from the public nes-audio-tests (no homebrew game uses
// these boards), with db_apu, which plays no chip, for scale. Each runs several times in
// child processes, as bench_games does: fps is the fastest run, fps_median the middle one.
//   bench_sound_chips [FRAMES [RUNS]] [GAME.nes ...]   (default 10000 frames, 3 runs)
// One CSV line per program and quality: game, quality, frames, seconds, fps, fps_median,
// peak_kib.

#include <cstdio>
#include <string>
#include <unistd.h>

#include "bench/harness.h"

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
    BenchArgs args = Bench_ParseArgs(argc, argv, 10000, 3);
    if (args.games.empty())
        for (const char *game : BenchPrograms)
            args.games.push_back(Bench_TestRomsDir() + "/" + game);

    std::printf("game,quality,frames,seconds,fps,fps_median,peak_kib\n");
    std::fflush(stdout);
    for (const std::string &game : args.games) {
        if (access(game.c_str(), R_OK) != 0) {
            std::fprintf(stderr, "bench_sound_chips: %s is missing, skipped\n", game.c_str());
            continue;
        }
        std::string name = Bench_Name(game);
        for (int quality = 0; quality <= 2; quality++) {
            BenchPlay play;
            play.game = game;
            play.frames = args.count;
            play.soundQuality = quality;
            play.scriptedInput = false;
            BenchStats stats = Bench_Measure(play, args.runs);
            std::printf("%s,%d,%d,%.3f,%.0f,%.0f,%ld\n", name.c_str(), quality, stats.frames,
                        stats.seconds, stats.fps, stats.fpsMedian, stats.peakKib);
            std::fflush(stdout);
        }
    }
    return 0;
}
