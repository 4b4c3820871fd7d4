// The shortcuts against the literal paths. Every homebrew game and every public test
// program runs twice, each time in a child process of its own: once as in normal use, and
// once literally (coreLiteralPaths set: the background through the general tile loop,
// every sprite looked at on every line, the cycles mixed afresh every frame, every filter
// sum tap by tap; and the processor in its hooked loop, which runs every instruction
// without passing polling loops or reading pages directly). Both write one line per frame
// (the picture's hash, the sample count and the samples' hash) and the internal RAM after
// the last frame, and the two must agree byte for byte. Each child runs the same programs
// in the same order, so the sound filters, which keep their state from one program to the
// next, start every program alike.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/testroms.h"
#include "core/driver.h"
#include "core/input/input.h"
#include "tools/romrun/romrun.h"

namespace {

struct FastPathRun {
    std::string path;
    int32_t frames;
    int32_t quality;
    bool pal;
};

constexpr int FAST_PATH_SHARDS = 8;

// Every game image and NSF file of the public folder, sorted. The homebrew games play
// 1200 frames with Start held four frames in every sixty (through their title screens
// into play) at each sound quality, and 600 more as PAL; the test programs 300 frames
// each, at the qualities in turn.
std::vector<FastPathRun> FastPath_Runs(void)
{
    std::vector<FastPathRun> runs;
    std::string dir = TestRoms_Dir();
    if (dir.empty())
        return runs;
    std::vector<std::string> paths;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        std::string extension = it->path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (it->is_regular_file(error) &&
            (extension == ".nes" || extension == ".nsf" || extension == ".unf" ||
             extension == ".unif"))
            paths.push_back(it->path().string());
    }
    std::sort(paths.begin(), paths.end());
    int programs = 0;
    for (const std::string &path : paths) {
        if (path.find("/homebrew-games/") != std::string::npos) {
            for (int32_t quality = 0; quality <= 2; quality++)
                runs.push_back({path, 1200, quality, false});
            runs.push_back({path, 600, 2, true});
        } else {
            runs.push_back({path, 300, programs++ % 3, false});
        }
    }
    return runs;
}

// Runs the shard's programs one after the other and writes what they did to logPath.
void FastPath_RunShard(const std::vector<FastPathRun> &runs, bool literal,
                       const std::string &logPath, const std::string &baseDir)
{
    coreLiteralPaths = literal ? 1 : 0;
    std::ofstream log(logPath);
    std::string frameLog = logPath + ".frames";
    for (const FastPathRun &run : runs) {
        RomRunOptions options;
        options.game = run.path;
        options.frames = run.frames;
        options.soundQuality = run.quality;
        options.pal = run.pal;
        options.baseDir = baseDir;
        options.hookedLoop = literal;
        options.frameLog = frameLog;
        options.ramDumps.push_back({0x0000, 0x800});
        for (int32_t first = 0; first < run.frames; first += 60)
            options.presses.push_back({PAD_START, first, first + 3});
        RomRunResult result = RomRun_Run(options);
        log << "== " << run.path << " q" << run.quality << (run.pal ? " PAL" : "")
            << (result.loaded ? "" : " not loaded") << "\n";
        std::ifstream frames(frameLog);
        std::string line;
        for (int32_t frame = 0; std::getline(frames, line); frame++)
            log << "frame " << frame << ": " << line << "\n";
        frames.close();
        std::remove(frameLog.c_str());
        if (!result.ram.empty()) {
            static const char Hex[] = "0123456789abcdef";
            std::string ram;
            for (uint8_t byte : result.ram[0]) {
                ram += Hex[byte >> 4];
                ram += Hex[byte & 15];
            }
            log << "ram: " << ram << "\n";
        }
    }
}

pid_t FastPath_StartChild(const std::vector<FastPathRun> &runs, bool literal,
                          const std::string &logPath, const std::string &baseDir)
{
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = fork();
    if (child == 0) {
        FastPath_RunShard(runs, literal, logPath, baseDir);
        _exit(0);
    }
    return child;
}

std::vector<std::string> FastPath_ReadLines(const std::string &path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

class FastPaths : public testing::TestWithParam<int> {};

TEST_P(FastPaths, GiveWhatTheLiteralPathsGive)
{
    SKIP_WITHOUT_TESTROMS();
    std::vector<FastPathRun> all = FastPath_Runs(), runs;
    for (size_t i = size_t(GetParam()); i < all.size(); i += FAST_PATH_SHARDS)
        runs.push_back(all[i]);
    if (runs.empty())
        GTEST_SKIP() << "no programs for this shard";

    char pattern[] = "/tmp/tolv_fastpaths_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dir = pattern;
    std::filesystem::create_directories(dir + "/fast");
    std::filesystem::create_directories(dir + "/literal");
    pid_t fast = FastPath_StartChild(runs, false, dir + "/fast.log", dir + "/fast");
    pid_t literal = FastPath_StartChild(runs, true, dir + "/literal.log", dir + "/literal");
    ASSERT_GT(fast, 0);
    ASSERT_GT(literal, 0);
    int fastStatus = 0, literalStatus = 0;
    waitpid(fast, &fastStatus, 0);
    waitpid(literal, &literalStatus, 0);
    ASSERT_TRUE(WIFEXITED(fastStatus) && WEXITSTATUS(fastStatus) == 0) << "the fast run crashed";
    ASSERT_TRUE(WIFEXITED(literalStatus) && WEXITSTATUS(literalStatus) == 0)
        << "the literal run crashed";

    std::vector<std::string> a = FastPath_ReadLines(dir + "/fast.log");
    std::vector<std::string> b = FastPath_ReadLines(dir + "/literal.log");
    std::filesystem::remove_all(dir);
    EXPECT_GE(a.size(), runs.size());
    std::string program;
    for (size_t i = 0; i < a.size() || i < b.size(); i++) {
        std::string x = i < a.size() ? a[i] : "(nothing)";
        std::string y = i < b.size() ? b[i] : "(nothing)";
        if (x.rfind("== ", 0) == 0)
            program = x.substr(3);
        ASSERT_EQ(x, y) << "first difference in " << program;
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, FastPaths, testing::Range(0, FAST_PATH_SHARDS));

} // namespace
