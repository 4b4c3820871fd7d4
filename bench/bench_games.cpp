// Frames per second of the homebrew games of the boards built so far, headless, at each
// sound quality (48 kHz). Each run is a child process, so the peak memory is that run's
// alone. A shared machine's speed drifts from one second to the next, so every game and
// quality runs several times: fps is the fastest run (the least disturbed one) and
// fps_median the middle one; peak_kib is the largest of the runs.
//   bench_games [FRAMES [RUNS]] [GAME.nes ...]   (default 10000 frames, 3 runs, the
//                                                 public homebrew set)
// One CSV line per game and quality: game, quality, frames, seconds (of the fastest run),
// fps, fps_median, peak_kib.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tools/romrun/romrun.h"

static const char *const BenchGames[] = {
    "lunarlimit/lunarlimit.nes", "croom/croom.nes", "dabg/dabg.nes",
    "falling/falling.nes",       "robotfindskitten/robotfindskitten.nes",
    "fff/fff.nes",               "yun/yun.nes",   "lala/lala.nes",
    "novathesquirrel/novathesquirrel.nes", "bladebuster/BladeBuster.nes",
    "nesdoug-hello-mmc3/hello_mmc3.nes",
};

struct BenchRun {
    int frames = 0;
    double seconds = -1;                     // -1: the game did not load
    long peakKib = 0;
};

// One run in a child process.
static BenchRun Bench_RunOnce(const std::string &game, int frames, int quality)
{
    BenchRun run;
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return run;
    pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        RomRunOptions options;
        options.game = game;
        options.frames = frames;
        options.soundRate = 48000;
        options.soundQuality = quality;
        RomRunResult result = RomRun_Run(options);
        char line[64];
        int n = std::snprintf(line, sizeof line, "%d %.6f\n", result.frames,
                              result.loaded ? result.seconds : -1.0);
        if (write(pipeFds[1], line, size_t(n)) != n)
            _exit(1);
        _exit(0);
    }
    close(pipeFds[1]);
    char buffer[64] = {};
    ssize_t got = child > 0 ? read(pipeFds[0], buffer, sizeof buffer - 1) : -1;
    close(pipeFds[0]);
    if (child < 0)
        return run;
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    if (got > 0)
        std::sscanf(buffer, "%d %lf", &run.frames, &run.seconds);
    run.peakKib = usage.ru_maxrss;
    return run;
}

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
        for (const char *game : BenchGames)
            games.push_back(std::string(TOLV_TESTROMS_DIR) + "/homebrew-games/" + game);

    std::printf("game,quality,frames,seconds,fps,fps_median,peak_kib\n");
    std::fflush(stdout);
    for (const std::string &game : games) {
        if (access(game.c_str(), R_OK) != 0) {
            std::fprintf(stderr, "bench_games: %s is missing, skipped\n", game.c_str());
            continue;
        }
        std::string name = game.substr(game.find_last_of('/') + 1);
        for (int quality = 0; quality <= 2; quality++) {
            std::vector<double> rates;
            double fastest = -1;
            int ran = 0;
            long peakKib = 0;
            for (int n = 0; n < runs; n++) {
                BenchRun run = Bench_RunOnce(game, frames, quality);
                peakKib = std::max(peakKib, run.peakKib);
                if (run.seconds <= 0)
                    continue;
                rates.push_back(run.frames / run.seconds);
                if (fastest < 0 || run.seconds < fastest) {
                    fastest = run.seconds;
                    ran = run.frames;
                }
            }
            if (rates.empty()) {
                std::printf("%s,%d,0,0,0,0,%ld\n", name.c_str(), quality, peakKib);
                continue;
            }
            std::sort(rates.begin(), rates.end());
            std::printf("%s,%d,%d,%.3f,%.0f,%.0f,%ld\n", name.c_str(), quality, ran, fastest,
                        rates.back(), rates[rates.size() / 2], peakKib);
            std::fflush(stdout);
        }
    }
    return 0;
}
