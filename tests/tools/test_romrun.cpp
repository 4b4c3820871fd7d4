// The romrun program's state options and its reports on stderr, run as a user would.

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/testroms.h"

namespace {

// What one finished run left behind: a status of -1 means it could not be started or did not exit
// by itself.
struct RunOutput {
    int status;                              // exit status
    std::string out, err;
};

// Runs the program through a shell and waits for it. popen gives only stdout, so stderr is sent to
// a file in dir, which must exist already. The arguments reach the shell unquoted.
RunOutput RomRun(const std::string &arguments, const std::string &dir)
{
    std::string errFile = dir + "/stderr.txt";
    std::string command = std::string(TOLV_BINARY_DIR) + "/tools/romrun/romrun " + arguments +
                          " 2>" + errFile;
    RunOutput result;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return RunOutput{-1, "", ""};
    char buffer[4096];
    size_t got;
    // Reads to the end of the output before pclose, so that the program cannot block on a full
    // pipe while it is being waited for.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.out.append(buffer, got);
    int raw = pclose(pipe);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // Read only after pclose, when the program has ended and its messages are complete.
    Test_ReadFile(errFile, &result.err);
    return result;
}

// Returns the first "key: value" text up to its line end, key included, or "" when there is none:
// "frames" gives "frames: 30".
std::string Line(const std::string &out, const std::string &key)
{
    size_t at = out.find(key + ": ");
    return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
}

// Gives each test an empty folder for its saves, states and stderr file. The process id and test
// name in its path keep tests that run at the same time apart.
class RomRunStates : public testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        dir = (std::filesystem::temp_directory_path() /
               ("tolv-romrun-" + std::to_string(getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name()))
                  .string();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(dir);
    }
};

} // namespace

TEST_F(RomRunStates, SavesAfterAFrameAndLoadsBeforeTheFirst)
{
    std::string demo = TOLV_DEMO_IMAGE;
    RunOutput straight = RomRun(demo + " --base-dir " + dir + " --frames 50", dir);
    ASSERT_EQ(straight.status, 0) << straight.err;
    // Frame 0 asks for the state before anything has run, 20 for the one after the twentieth
    // frame.
    RunOutput saving = RomRun(demo + " --base-dir " + dir + " --frames 30 --save-state 20:" +
                                  dir + "/at20 --save-state 0:" + dir + "/at0",
                              dir);
    ASSERT_EQ(saving.status, 0) << saving.err;
    ASSERT_TRUE(std::filesystem::exists(dir + "/at20"));
    ASSERT_TRUE(std::filesystem::exists(dir + "/at0"));

    // Frames count from the load: 30 after frame 20 are frame 50 of the unbroken run.
    RunOutput loaded =
        RomRun(demo + " --base-dir " + dir + " --frames 30 --load-state " + dir + "/at20", dir);
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_EQ(Line(loaded.out, "frames"), "frames: 30");
    EXPECT_EQ(Line(loaded.out, "frame_hash"), Line(straight.out, "frame_hash"));
    // The state from before the first frame must replay the whole run, so here all 50 frames are
    // needed to reach the same picture.
    RunOutput fromStart =
        RomRun(demo + " --base-dir " + dir + " --frames 50 --load-state " + dir + "/at0", dir);
    EXPECT_EQ(Line(fromStart.out, "frame_hash"), Line(straight.out, "frame_hash"));
}

TEST_F(RomRunStates, AStateThatCannotBeLoadedStopsTheRunWithItsReason)
{
    std::string demo = TOLV_DEMO_IMAGE;
    // A header that promises 100 bytes of sections, and 10 of them.
    const uint8_t cut[26] = {'Q', 'X', 'S', 0xFF, 100, 0, 0, 0, 0x55, 0x26, 0, 0, 0, 0, 0, 0, 1};
    FILE *bad = std::fopen((dir + "/bad").c_str(), "wb");
    std::fwrite(cut, 1, sizeof cut, bad);
    std::fclose(bad);
    RunOutput run =
        RomRun(demo + " --base-dir " + dir + " --frames 30 --load-state " + dir + "/bad", dir);
    EXPECT_EQ(run.status, 1);
    // This sentence is the core's own report, echoed to stderr; the shorter text checked next ends
    // the runner's error line.
    EXPECT_NE(run.err.find("The state cannot be loaded: it is cut short."), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("could not be loaded"), std::string::npos) << run.err;
    // A failed load skips the frame loop, yet the results are still printed before the error.
    EXPECT_EQ(Line(run.out, "frames"), "frames: 0");

    RunOutput unwritable = RomRun(demo + " --base-dir " + dir + " --frames 5 --save-state 2:" +
                                      dir + "/no/such/folder/state",
                                  dir);
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.err.find("could not be written"), std::string::npos) << unwritable.err;

    // Refused while the command line is parsed, before a game is loaded.
    RunOutput usage = RomRun(demo + " --save-state twenty:" + dir + "/x", dir);
    EXPECT_EQ(usage.status, 1);
    EXPECT_NE(usage.err.find("--save-state takes FRAME:FILE"), std::string::npos);
}

TEST_F(RomRunStates, TheCoresReportsReachStderr)
{
    // A mapper number no board answers (98): the error the window would show.
    std::vector<uint8_t> image = {'N', 'E', 'S', 0x1A, 2, 1, 0x20, 0x60, 0, 0, 0, 0, 0, 0, 0, 0};
    // Header, two 16 KB program banks and one 8 KB character bank, as the header counts them:
    // 40976 bytes. The mapper number is split over two header bytes: 0x20 gives the low digit 2
    // and 0x60 the high digit 6, so 0x62, which is 98.
    image.resize(16 + 2 * 16384 + 8192, 0);
    std::string path = dir + "/unknown.nes";
    FILE *out = std::fopen(path.c_str(), "wb");
    std::fwrite(image.data(), 1, image.size(), out);
    std::fclose(out);
    RunOutput run = RomRun(path + " --base-dir " + dir + " --frames 2", dir);
    EXPECT_NE(run.err.find("error: iNES mapper #98 is not supported at all."), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("Mapper:  98"), std::string::npos) << run.err;
}
