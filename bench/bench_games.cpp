// Frames per second of every homebrew game of the public test folder, headless, at each
// sound quality (48 kHz), played with Start held four frames in every sixty so that a run
// measures play rather than a title screen. Each run is a child process, so the peak
// memory is that run's alone; fps is the fastest run and fps_median the middle one;
// peak_kib is the largest of the runs. A game on a board not built is reported, not run.
//   bench_games [FRAMES [RUNS]] [GAME.nes ...]   (default 10000 frames, 3 runs, the
//                                                 public homebrew set)
// One CSV line per game and quality: game, quality, frames, seconds (of the fastest run),
// fps, fps_median, peak_kib; a game that cannot be measured gets one line with its reason
// in the quality column.

#include <cstdio>
#include <string>
#include <unistd.h>

#include "bench/harness.h"

int main(int argc, char **argv)
{
    BenchArgs args = Bench_ParseArgs(argc, argv, 10000, 3);
    if (args.games.empty())
        args.games = Bench_HomebrewGames();
    if (args.games.empty())
        std::fprintf(stderr, "bench_games: no public test folder (../shared/testroms or "
                             "TOLV_TESTROMS), and no game named\n");

    std::printf("game,quality,frames,seconds,fps,fps_median,peak_kib\n");
    std::fflush(stdout);
    for (const std::string &game : args.games) {
        std::string name = Bench_Name(game);
        if (access(game.c_str(), R_OK) != 0) {
            std::printf("%s,missing,0,0,0,0,0\n", name.c_str());
            continue;
        }
        std::string unbuilt = Bench_UnbuiltBoard(game);
        if (!unbuilt.empty()) {
            std::printf("%s,unbuilt board (%s),0,0,0,0,0\n", name.c_str(), unbuilt.c_str());
            continue;
        }
        for (int quality = 0; quality <= 2; quality++) {
            BenchPlay play;
            play.game = game;
            play.frames = args.count;
            play.soundQuality = quality;
            play.scriptedInput = true;
            BenchStats stats = Bench_Measure(play, args.runs);
            if (stats.runs == 0) {
                std::printf("%s,did not load,0,0,0,0,%ld\n", name.c_str(), stats.peakKib);
                break;
            }
            std::printf("%s,%d,%d,%.3f,%.0f,%.0f,%ld\n", name.c_str(), quality, stats.frames,
                        stats.seconds, stats.fps, stats.fpsMedian, stats.peakKib);
            std::fflush(stdout);
        }
    }
    return 0;
}
