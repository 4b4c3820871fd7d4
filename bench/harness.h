#pragma once
// What the game benchmarks share: their command line, where the public test folder is,
// the scripted input, and one run of a game in a child process (so its peak memory is
// that run's alone), repeated and summed up. A shared machine's speed drifts from one
// second to the next, so every measurement runs several times: the fastest run is the
// least disturbed one, the median says how steady the rest were.

#include <chrono>
#include <string>
#include <vector>

#include "tools/romrun/romrun.h"

// The command line every game benchmark takes: [COUNT [RUNS]] [GAME ...]. COUNT is the
// frames of a run (or the repeats of bench_filters), RUNS how many runs are measured.
struct BenchArgs {
    int count = 0;
    int runs = 0;
    std::vector<std::string> games;          // empty: the benchmark's own set
};
BenchArgs Bench_ParseArgs(int argc, char **argv, int defaultCount, int defaultRuns);

// The public test folder (TOLV_TESTROMS in the environment, else the one beside the
// project that the build was configured with), or "" when it is absent.
std::string Bench_TestRomsDir(void);

// Every .nes image in the public homebrew-games folder, sorted by path; empty without it.
std::vector<std::string> Bench_HomebrewGames(void);

// The file name of a path, for the CSV lines.
std::string Bench_Name(const std::string &path);

// "" when the image's board is built, else why not ("iNES mapper 28 is not built").
std::string Bench_UnbuiltBoard(const std::string &path);

// Start held four frames in every sixty, so a run plays past the title screen.
std::vector<RomRunPress> Bench_ScriptedInput(int frames);

// One game played for a benchmark: the core alone, frame by frame, as the front end runs
// it (no hashing or bookkeeping of the headless runner in the measured time), with a
// fresh folder for battery saves so that every run starts alike.
struct BenchPlay {
    std::string game;
    int frames = 10000;
    int soundQuality = 0;                    // at 48 kHz
    bool pal = false;
    bool scriptedInput = true;               // Bench_ScriptedInput, else no buttons
};

struct BenchRun {
    int frames = 0;
    double seconds = -1;                     // -1: the game did not load
    long peakKib = 0;                        // the child's peak resident memory
};

// One play in a child process.
BenchRun Bench_PlayOnce(const BenchPlay &play);

struct BenchStats {
    int runs = 0;                            // the runs that loaded
    int frames = 0;                          // of the fastest run
    double seconds = 0;                      // of the fastest run
    double fps = 0;                          // the fastest run's frames per second
    double fpsMedian = 0;
    long peakKib = 0;                        // the largest of all runs
};

// RUNS plays of the same game.
BenchStats Bench_Measure(const BenchPlay &play, int runs);

// Milliseconds per call of fn: the fastest of RUNS rounds of REPEATS calls.
template <typename Fn>
double Bench_FastestMs(int repeats, int runs, Fn fn)
{
    double best = -1;
    for (int run = 0; run < runs; run++) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < repeats; i++)
            fn();
        std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        double ms = took.count() / repeats;
        if (best < 0 || ms < best)
            best = ms;
    }
    return best;
}
