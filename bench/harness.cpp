/*
 * Turns a benchmark's command line into a list of games, sets aside images the program has no
 * board for, and times the rest in forked children. Bench_Measure calls Bench_PlayOnce in a loop;
 * that forks, the child runs Bench_Play, and one text line with frames and seconds comes back
 * through a pipe. Peak memory comes from the child's exit record instead. A run that fails keeps
 * negative seconds, which is how Bench_Measure knows to leave it out of the rates.
 */
#include "bench/harness.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "boards/board.h"
#include "core/apu/apu.h"
#include "core/driver.h"
#include "core/files/paths.h"
#include "core/host.h"
#include "core/input/input.h"
#include "cpu/cpu.h"

BenchArgs Bench_ParseArgs(int argc, char **argv, int defaultCount, int defaultRuns)
{
    BenchArgs args;
    args.count = defaultCount;
    args.runs = defaultRuns;
    int argi = 1;
    // A path such as games/a.nes gives atoi 0, so the first argument that is not a positive number
    // starts the game list: "500 a.nes" sets the count to 500, keeps the default runs and names
    // one game.
    if (argi < argc && std::atoi(argv[argi]) > 0)
        args.count = std::atoi(argv[argi++]);
    if (argi < argc && std::atoi(argv[argi]) > 0)
        args.runs = std::atoi(argv[argi++]);
    args.games.assign(argv + argi, argv + argc);
    return args;
}

std::string Bench_TestRomsDir(void)
{
    const char *env = std::getenv("TOLV_TESTROMS");
    std::string dir = env && *env ? env : TOLV_TESTROMS_DIR;
    std::error_code error;
    return std::filesystem::is_directory(dir, error) ? dir : std::string();
}

std::vector<std::string> Bench_HomebrewGames(void)
{
    std::vector<std::string> games;
    std::string dir = Bench_TestRomsDir();
    if (dir.empty())
        return games;
    std::error_code error;
    // With the error_code forms a missing folder or a failed step ends the loop instead of
    // throwing.
    for (auto it = std::filesystem::recursive_directory_iterator(dir + "/homebrew-games", error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        std::string extension = it->path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (it->is_regular_file(error) && extension == ".nes")
            games.push_back(it->path().string());
    }
    // Directory iteration has no fixed order; sorting keeps the CSV lines in the same order from
    // run to run.
    std::sort(games.begin(), games.end());
    return games;
}

std::string Bench_Name(const std::string &path)
{
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is
    // returned.
    return path.substr(path.find_last_of('/') + 1);
}

std::string Bench_UnbuiltBoard(const std::string &path)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return "cannot be read";
    uint8_t header[16] = {};
    size_t got = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    if (got != sizeof header || header[0] != 'N' || header[1] != 'E' || header[2] != 'S' ||
        header[3] != 0x1A)
        return "";                           // not iNES: the run itself says whether it loads
    // Low four bits from the top of byte 6, high four from the top of byte 7: 0xD0 and 0x90 give
    // 0x9D, mapper 157. The result stays within 0-255.
    uint32_t mapper = uint32_t(header[6] >> 4) | (header[7] & 0xF0);
    if (mapper == 0 || Board_FindInes(mapper) || InesLegacyInitTable[mapper])
        return "";
    return "iNES mapper " + std::to_string(mapper) + " is not built";
}

std::vector<RomRunPress> Bench_ScriptedInput(int frames)
{
    std::vector<RomRunPress> presses;
    // Both ends are inclusive, and the presses come out in ascending order without overlap, which
    // the cursor in Bench_Play relies on.
    for (int first = 0; first < frames; first += 60)
        presses.push_back({PAD_START, first, first + 3});
    return presses;
}

// The play itself, in the child: seconds of the frame loop, or -1.
static double Bench_Play(const BenchPlay &play, int *frames)
{
    *frames = 0;
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char folder[] = "/tmp/tolv_bench_XXXXXX";
    if (!mkdtemp(folder))
        return -1;
    std::error_code error;
    std::filesystem::create_directories(std::string(folder) + "/sav", error);
    Host_InstallHeadless();
    if (!Core_Init())
        return -1;
    Paths_SetBaseDir(folder);
    Core_SetPalPreference(play.pal ? 1 : 0);
    Apu_SetRate(48000);
    Apu_SetQuality(play.soundQuality);
    static uint32_t padWord;                 // pads 1-4, one byte each
    padWord = 0;
    Input_SetPort(0, PORT_DEVICE_GAMEPAD, &padWord, 0);
    Input_SetPort(1, PORT_DEVICE_GAMEPAD, &padWord, 0);
    double seconds = -1;
    if (Core_LoadGame(play.game.c_str())) {
        std::vector<RomRunPress> presses;
        if (play.scriptedInput)
            presses = Bench_ScriptedInput(play.frames);
        size_t next = 0;
        // The clock starts after loading, so only emulated frames are timed.
        auto start = std::chrono::steady_clock::now();
        for (int frame = 0; frame < play.frames; frame++) {
            // Drops presses already over: at frame 4 the press 0-3 is passed and the pad stays
            // clear until frame 60.
            while (next < presses.size() && presses[next].lastFrame < frame)
                next++;
            padWord = next < presses.size() && presses[next].firstFrame <= frame
                          ? presses[next].buttons
                          : 0;
            uint8_t *pixels = nullptr;
            int32_t *samples = nullptr;
            int32_t count = 0;
            Core_EmulateFrame(&pixels, &samples, &count, 0);
            *frames = frame + 1;
            // A jammed processor ends the run early; the frame count then holds just the frames
            // played.
            if (cpuState.jammed)
                break;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        Core_CloseGame();
    }
    Core_Shutdown();
    std::filesystem::remove_all(folder, error);
    return seconds;
}

BenchRun Bench_PlayOnce(const BenchPlay &play)
{
    BenchRun run;
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return run;
    // The child inherits a copy of stdout's buffer; emptying it first keeps pending CSV lines from
    // being printed twice.
    std::fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        int frames = 0;
        double seconds = Bench_Play(play, &frames);
        char line[64];
        int n = std::snprintf(line, sizeof line, "%d %.6f\n", frames, seconds);
        if (write(pipeFds[1], line, size_t(n)) != n)
            _exit(1);
        _exit(0);
    }
    // The parent must drop its write end before reading, or a child that died without writing
    // would leave read waiting forever.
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

BenchStats Bench_Measure(const BenchPlay &play, int runs)
{
    BenchStats stats;
    std::vector<double> rates;
    for (int n = 0; n < runs; n++) {
        BenchRun run = Bench_PlayOnce(play);
        // Taken before the check below, so a run that did not load still counts towards the peak.
        stats.peakKib = std::max(stats.peakKib, run.peakKib);
        if (run.seconds <= 0)
            continue;
        rates.push_back(run.frames / run.seconds);
        if (stats.runs == 0 || run.seconds < stats.seconds) {
            stats.seconds = run.seconds;
            stats.frames = run.frames;
        }
        stats.runs++;
    }
    if (rates.empty())
        return stats;
    std::sort(rates.begin(), rates.end());
    stats.fps = rates.back();
    // Three runs pick index 1; an even number picks the upper of the two middle rates, index 2 of
    // four.
    stats.fpsMedian = rates[rates.size() / 2];
    return stats;
}
