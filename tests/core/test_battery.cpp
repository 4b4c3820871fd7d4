// Battery RAM: saved at close into "<game>.sav" of the battery folder, loaded after the
// board's set-up; a failed save keeps the previous file.

#include "core/battery.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/board_images.h"
#include "boards/board.h"
#include "core/driver.h"
#include "core/host.h"
#include "core/files/paths.h"
#include "core/files/safefile.h"
#include "support/testroms.h"

// Each test gets a temporary folder holding a small battery-backed game, and most drive it from
// outside: load it through the rig, write to work RAM, close it and look at the save left on disk.
// One test skips the rig's close and hands a handmade board record straight to the save and load
// calls, and the last one runs the separate runner program instead. The folder, the rig and the
// base directory have to be set up in that order before a game is loaded. Tear-down clears the two
// global switches first, because closing a game can itself write a save.
class Battery : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char dir[] = "/tmp/tolv_battery_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        folder = dir;
        mkdir((folder + "/sav").c_str(), 0755);
        TestRig_Start();
        ASSERT_TRUE(Paths_SetBaseDir(folder.c_str()));
        game = folder + "/quest.nes";
        std::vector<uint8_t> image = BoardImage(32, 8, 0, INES_BATTERY);
        FILE *f = std::fopen(game.c_str(), "wb");
        ASSERT_EQ(std::fwrite(image.data(), 1, image.size(), f), image.size());
        std::fclose(f);
        save = folder + "/sav/quest.sav";
    }
    void TearDown() override
    {
        safeFileFailCommits = 0;
        skipBatteryLoad = 0;
        // Closing comes before the deletions since it may still write the save, and rmdir refuses
        // a folder that is not empty.
        TestRig_Close();
        unlink(save.c_str());
        unlink(game.c_str());
        rmdir((folder + "/sav").c_str());
        rmdir(folder.c_str());
    }
    std::string folder, game, save;
};

TEST_F(Battery, WorkRamSurvivesCloseAndReload)
{
    ASSERT_TRUE(TestRig_LoadImage(game));
    TestRig_Write(0x6000, 0x11);
    // $6000 and $7FFF are the two ends of the 8 KiB window: $7FFF - $6000 = 8191, the last index
    // in the file.
    TestRig_Write(0x7FFF, 0x22);
    TestRig_Close();
    std::string bytes;
    ASSERT_TRUE(Test_ReadFile(save, &bytes)) << headlessHost.messages;
    ASSERT_EQ(bytes.size(), 8192u);
    EXPECT_EQ(uint8_t(bytes[0]), 0x11);
    EXPECT_EQ(uint8_t(bytes[8191]), 0x22);

    ASSERT_TRUE(TestRig_LoadImage(game));
    EXPECT_EQ(TestRig_Peek(0x6000), 0x11);
    EXPECT_EQ(TestRig_Peek(0x7FFF), 0x22);
}

TEST_F(Battery, FailedSaveKeepsThePreviousFileAndSaysSo)
{
    ASSERT_TRUE(TestRig_LoadImage(game));
    TestRig_Write(0x6000, 0x11);
    TestRig_Close();
    std::string before;
    ASSERT_TRUE(Test_ReadFile(save, &before));

    ASSERT_TRUE(TestRig_LoadImage(game));
    TestRig_Write(0x6000, 0x99);
    // Set after the load and just before the close, so the first save succeeded and this one
    // fails.
    safeFileFailCommits = 1;
    TestRig_Close();
    std::string after;
    ASSERT_TRUE(Test_ReadFile(save, &after));
    EXPECT_EQ(after, before);
    ASSERT_FALSE(headlessHost.errors.empty());
    EXPECT_EQ(headlessHost.errors.back(), "WRAM file \"" + save + "\" cannot be written to.\n");
}

TEST_F(Battery, AreasAreWrittenBackToBackSkippingAbsentOnes)
{
    ASSERT_TRUE(TestRig_LoadImage(game));  // names the file after the game
    uint8_t a[4] = {1, 2, 3, 4}, c[2] = {7, 8};
    // Value-initialised, so area 1 stays null between the two that are set. Area 2 then follows
    // area 0 directly, at file offset 4.
    BoardRecord record{};
    record.Battery = 1;
    record.SaveArea[0] = a;
    record.SaveSize[0] = 4;
    record.SaveArea[2] = c;
    record.SaveSize[2] = 2;
    Cart_SaveBattery(&record);
    std::string bytes;
    ASSERT_TRUE(Test_ReadFile(save, &bytes));
    EXPECT_EQ(bytes, std::string("\x01\x02\x03\x04\x07\x08", 6));

    // Clearing the byte makes the two loads distinguishable: 0 means the file was not read, 1
    // means it was.
    a[0] = 0;
    skipBatteryLoad = 1;                     // a movie recording from power-on
    Cart_LoadBattery(&record);
    EXPECT_EQ(a[0], 0);
    skipBatteryLoad = 0;
    Cart_LoadBattery(&record);
    EXPECT_EQ(a[0], 1);

    // The old file goes first, so finding none afterwards proves that nothing was written,
    // although area 2 is still set.
    unlink(save.c_str());
    record.SaveArea[0] = nullptr;            // no area 0: no file either way
    Cart_SaveBattery(&record);
    EXPECT_NE(access(save.c_str(), F_OK), 0);
}

TEST_F(Battery, NoBatteryNoFile)
{
    // Overwrites the game from SetUp with the same board, this time without the battery flag.
    std::vector<uint8_t> image = BoardImage(32, 8, 0);
    FILE *f = std::fopen(game.c_str(), "wb");
    ASSERT_EQ(std::fwrite(image.data(), 1, image.size(), f), image.size());
    std::fclose(f);
    ASSERT_TRUE(TestRig_LoadImage(game));
    TestRig_Write(0x6000, 0x11);
    TestRig_Close();
    EXPECT_NE(access(save.c_str(), F_OK), 0);
}

// A stop signal to the headless runner closes the game as usual, so the save is written.
TEST_F(Battery, HeadlessRunnerSavesWhenStoppedBySignal)
{
    std::string runner = std::string(TOLV_BINARY_DIR) + "/tools/romrun/romrun";
    if (access(runner.c_str(), X_OK) != 0)
        GTEST_SKIP() << "romrun is not built";
    // The runner keeps its saves beside its own binary, not in this test's folder. A leftover from
    // an earlier run would make the check pass by itself.
    std::string runnerSave = std::string(TOLV_BINARY_DIR) + "/tools/romrun/sav/quest.sav";
    unlink(runnerSave.c_str());
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        // The frame count is far more than the wait allows, so the signal is what ends the run.
        execl(runner.c_str(), runner.c_str(), game.c_str(), "--frames", "100000000",
              "--sound-rate", "0", (char *)nullptr);
        // Reached when execl fails. _exit skips the exit handlers and stdio buffers inherited from
        // the test process.
        _exit(127);
    }
    // Gives the child time to start and load the game before it is told to stop.
    usleep(800 * 1000);
    kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by a signal instead of closing the game";
    struct stat info;
    // An exit code of 127 also counts as a normal exit, so the file is what proves that the game
    // ran and was closed.
    ASSERT_EQ(stat(runnerSave.c_str(), &info), 0) << runnerSave;
    EXPECT_EQ(info.st_size, 8192);
    unlink(runnerSave.c_str());
}
