// Frames per second of the homebrew games of the boards built so far, headless, at each
// sound quality. One CSV line per run: game, quality, frames, seconds, fps, peak_kib.
// Each run is a child process, so the peak memory is that run's alone.
//   bench_games [FRAMES] [GAME.nes ...]      (default 10000 frames, the public homebrew set)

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
};

int main(int argc, char **argv)
{
    int frames = argc > 1 ? std::atoi(argv[1]) : 10000;
    if (frames <= 0)
        frames = 10000;
    std::vector<std::string> games;
    for (int i = 2; i < argc; i++)
        games.push_back(argv[i]);
    if (games.empty())
        for (const char *game : BenchGames)
            games.push_back(std::string(TOLV_TESTROMS_DIR) + "/homebrew-games/" + game);

    std::printf("game,quality,frames,seconds,fps,peak_kib\n");
    std::fflush(stdout);
    for (const std::string &game : games) {
        if (access(game.c_str(), R_OK) != 0) {
            std::fprintf(stderr, "bench_games: %s is missing, skipped\n", game.c_str());
            continue;
        }
        for (int quality = 0; quality <= 2; quality++) {
            int pipeFds[2];
            if (pipe(pipeFds) != 0)
                return 1;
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
            ssize_t got = read(pipeFds[0], buffer, sizeof buffer - 1);
            close(pipeFds[0]);
            int status = 0;
            struct rusage usage {};
            wait4(child, &status, 0, &usage);
            int ran = 0;
            double seconds = -1;
            if (got > 0)
                std::sscanf(buffer, "%d %lf", &ran, &seconds);
            std::string name = game.substr(game.find_last_of('/') + 1);
            if (seconds < 0) {
                std::printf("%s,%d,0,0,0,%ld\n", name.c_str(), quality, usage.ru_maxrss);
                continue;
            }
            std::printf("%s,%d,%d,%.3f,%.0f,%ld\n", name.c_str(), quality, ran, seconds,
                        seconds > 0 ? ran / seconds : 0.0, usage.ru_maxrss);
            std::fflush(stdout);
        }
    }
    return 0;
}
