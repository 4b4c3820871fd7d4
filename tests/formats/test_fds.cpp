// The Disk System: images of both forms, the BIOS, the drive registers and timers driven
// by a stand-in BIOS, the written-back disk, the disk commands and the state entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/cart.h"
#include "core/driver.h"
#include "core/files/md5.h"
#include "core/input/input.h"
#include "core/ppu/video.h"
#include "core/state.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "formats/fds.h"
#include "formats/fds_test_env.h"
#include "tools/romrun/romrun.h"

namespace {

// Copies the live side into a vector, so a test can compare it later even after further writes.
// The side must be loaded, since FdsSides[side] is null when no disk is.
std::vector<uint8_t> SideBytes(int side)
{
    return std::vector<uint8_t>(FdsSides[side], FdsSides[side] + FDS_SIDE_SIZE);
}

std::vector<uint8_t> TwoSideImage(void)
{
    return FdsTest_Image({FdsTest_Side({FdsTest_DataFile()}), FdsTest_BlankSide()}, true);
}

// ---- The stand-in BIOS drives the disk ---------------------------------------------------

class FdsDrive : public FdsEnv {};

TEST_F(FdsDrive, BiosReadsAFileWritesOneBackAndTakesTheTimerIrq)
{
    InstallBios();
    std::vector<uint8_t> side0 = FdsTest_Side({FdsTest_DataFile()});
    std::vector<uint8_t> side1 = FdsTest_BlankSide();
    ASSERT_TRUE(LoadDisk(FdsTest_Image({side0, side1}, true)));
    EXPECT_EQ(fdsSideCount, 2u);
    EXPECT_EQ(fdsDiskWritten, 0);

    TestRigResult result = TestRig_RunUntilResult(120);
    ASSERT_EQ(result.status, 0) << TestRig_Describe(result);

    // The file's data reached its load address.
    FdsTestFile file = FdsTest_DataFile();
    for (size_t i = 0; i < file.data.size(); i++)
        ASSERT_EQ(TestRig_Peek(uint16_t(0x7000 + i)), file.data[i]) << i;

    // The new file stands right behind the first, and the file count says 2.
    std::vector<uint8_t> expected = side0;
    // The file count is the byte after the block code 0x02, at offset 57. The drive program must
    // raise it from 1 to 2.
    expected[FDS_TEST_INFO_BLOCK + 1] = 2;
    // The first free byte after the first file: 56 for the info block, 2 for the count block, 16
    // for the file header, 1 for the data block code and 256 data bytes, so 331.
    const size_t behind = FDS_TEST_INFO_BLOCK + 2 + 16 + 1 + 256;
    // File number 1, id 1, an 8-character name, load address 0x7100 and size 0x0100, both low byte
    // first, then type 0.
    const uint8_t header[16] = {0x03, 0x01, 0x01, 'W', 'R', 'I', 'T', 'T',
                                'E',  'N',  '!',  0x00, 0x71, 0x00, 0x01, 0x00};
    std::memcpy(&expected[behind], header, 16);
    expected[behind + 16] = 0x04;
    // The new file holds the complement of the data read: the first byte 0x03 comes back as 0xFC.
    // A plain copy of the old block would therefore not pass.
    for (size_t i = 0; i < 256; i++)
        expected[behind + 17 + i] = uint8_t(~file.data[i]);
    EXPECT_EQ(SideBytes(0), expected);
    EXPECT_EQ(SideBytes(1), side1);
    EXPECT_EQ(fdsDiskWritten, 1);

    // Close writes the whole disk back, headerless; the next load reads it instead.
    TestRig_Close();
    // Read only after the close, which is what writes the file. The path lies in the sav folder,
    // so game.fds itself keeps its original bytes.
    std::vector<uint8_t> saved = FdsTest_ReadBytes(SavePath());
    std::vector<uint8_t> whole = expected;
    whole.insert(whole.end(), side1.begin(), side1.end());
    EXPECT_EQ(saved, whole);

    // game.fds still holds the old disk. The live side must come from the sav file and the
    // pristine side from game.fds, and fdsDiskWritten is 1 although nothing was written since this
    // load.
    ASSERT_TRUE(TestRig_LoadImage(GamePath()));
    EXPECT_EQ(SideBytes(0), expected);
    EXPECT_EQ(fdsDiskWritten, 1);
    EXPECT_TRUE(std::equal(side0.begin(), side0.end(), FdsPristineSides[0]));
    uint8_t md5[16];
    Md5Context context;
    Md5_Init(&context);
    // The game's MD5 is taken over the written-back disk, both sides without a header, and not
    // over the bytes of game.fds.
    Md5_Update(&context, whole.data(), uint32_t(whole.size()));
    Md5_Final(&context, md5);
    EXPECT_EQ(std::memcmp(loadedGame->romMd5, md5, 16), 0);
}

// Covers a BIOS file that is absent and one that is a byte short of 8192. Both fail the load and
// leave no game behind, each with its own message.
TEST_F(FdsDrive, WithoutTheBiosNothingLoads)
{
    ASSERT_FALSE(LoadDisk(TwoSideImage()));
    ASSERT_FALSE(headlessHost.errors.empty());
    EXPECT_EQ(headlessHost.errors[0], "FDS BIOS ROM image missing!");
    EXPECT_EQ(loadedGame, nullptr);
    EXPECT_EQ(FdsSides[0], nullptr);
    // A failed load must not leave a written-back disk, which the next load would read in place of
    // the image.
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/sav"));

    FdsTest_WriteBytes(dir + "/disksys.rom", std::vector<uint8_t>(8191, 0xEA));
    // The check below looks at errors[0], so the message of the first failed load must be gone
    // before the second load.
    Host_InstallHeadless();
    ASSERT_FALSE(LoadDisk(TwoSideImage()));
    ASSERT_FALSE(headlessHost.errors.empty());
    EXPECT_EQ(headlessHost.errors[0], "Error reading FDS BIOS ROM image.");
    EXPECT_EQ(loadedGame, nullptr);
}

// ---- Image forms -------------------------------------------------------------------------

struct ImageCase {
    const char *what;
    // A plain function pointer, which lambdas without captures convert to. Each image is built
    // only when its case runs.
    std::vector<uint8_t> (*make)(void);
    uint32_t sides;                          // 0: not taken
    // An empty text is found at position 0 of any log, so "" checks nothing about the messages.
    const char *message;                     // in the log, or ""
};

// Cuts or extends one valid side to the given size. The filler 0x5A is not zero, so bytes taken
// from the file can be told from the zeros that pad a short side.
std::vector<uint8_t> Headerless(size_t size)
{
    std::vector<uint8_t> image = FdsTest_Side({FdsTest_DataFile()});
    image.resize(size, 0x5A);
    return image;
}

// The sizes sit around multiples of 65500: 131000 is exactly two sides, 131100 leaves 100 bytes
// over, 655000 is ten sides of which 8 are kept, and 65000 still counts as one side. A header that
// names 0 sides gives 1.
const ImageCase ImageCases[] = {
    {"headerless, two sides", [] { return Headerless(131000); }, 2, ""},
    {"headerless, short of one side", [] { return Headerless(65000); }, 1, "cut short"},
    {"headerless, a partial third side", [] { return Headerless(131100); }, 2,
     "100 bytes past its 2 sides"},
    {"headerless, ten sides", [] { return Headerless(655000); }, 8, "has 10 sides"},
    {"header names 0 sides",
     [] { return FdsTest_Image({FdsTest_BlankSide()}, true, 0); }, 1, "names 0 sides"},
    {"header names 12 sides",
     [] { return FdsTest_Image(std::vector<std::vector<uint8_t>>(12, FdsTest_BlankSide()),
                               true); }, 8, "only the first 8"},
    {"header names 2, the file holds 1",
     [] { return FdsTest_Image({FdsTest_BlankSide()}, true, 2); }, 2,
     "side 1 holds 0 of its 65500 bytes"},
    {"header only", [] { return FdsTest_Image({}, true, 1); }, 1, "cut short"},
    {"no signature", [] { return std::vector<uint8_t>(70000, 0x11); }, 0, ""},
    {"shorter than a header", [] { return std::vector<uint8_t>{'F', 'D', 'S', 0x1A, 1}; },
     0, ""},
};

class FdsImages : public FdsEnv, public testing::WithParamInterface<ImageCase> {};

// Loads each image form, then checks the side count, the log text and samples of the side
// contents.
TEST_P(FdsImages, SideCountAndReport)
{
    const ImageCase &c = GetParam();
    InstallBios();
    std::vector<uint8_t> image = c.make();
    bool loaded = LoadDisk(image);
    ASSERT_EQ(loaded, c.sides != 0) << c.what;
    if (!loaded)
        return;
    EXPECT_EQ(fdsSideCount, c.sides) << c.what;
    EXPECT_NE(headlessHost.messages.find(c.message), std::string::npos)
        << c.what << "\n" << headlessHost.messages;
    // Every side is all there: what the file lacks reads as zeros.
    size_t start = std::memcmp(image.data(), "FDS\x1A", 4) == 0 ? 16 : 0;
    for (uint32_t s = 0; s < fdsSideCount; s++) {
        // A step of 997 samples 66 bytes of each side, from offset 0 to 64805, instead of
        // comparing all 65500.
        for (size_t i = 0; i < FDS_SIDE_SIZE; i += 997) {
            // Position of the byte in the file, past the 16-byte header if there is one. When the
            // header names 2 sides but the file holds 1, side 1 starts at 16 + 65500 = 65516,
            // which is the file's end, so each of its samples must be 0.
            size_t at = start + s * FDS_SIDE_SIZE + i;
            ASSERT_EQ(FdsSides[s][i], at < image.size() ? image[at] : 0) << c.what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, FdsImages, testing::ValuesIn(ImageCases));

// ---- The written-back disk ---------------------------------------------------------------

TEST_F(FdsDrive, WrittenBackDiskThatDoesNotMatchFailsTheLoadAndStays)
{
    InstallBios();
    // Each file fails for a different reason: the wrong number of sides, the right size without
    // the disk signature, and less than one side.
    const std::vector<std::vector<uint8_t>> badFiles = {
        FdsTest_Side({}),                                      // 1 side for a 2-side image
        std::vector<uint8_t>(FDS_TEST_SIDE * 2, 0x33),         // no signature
        std::vector<uint8_t>(10, 0x01),                        // cut before any side
    };
    for (const std::vector<uint8_t> &bad : badFiles) {
        // Must be in place before LoadDisk, because the load picks up the written-back disk from
        // the sav folder.
        FdsTest_WriteBytes(SavePath(), bad);
        Host_InstallHeadless();
        EXPECT_FALSE(LoadDisk(TwoSideImage()));
        EXPECT_TRUE(HasError("Error reading auxillary FDS file."));
        EXPECT_EQ(loadedGame, nullptr);
        EXPECT_EQ(FdsSides[0], nullptr);
        EXPECT_EQ(FdsPristineSides[0], nullptr);
        // The rejected file must keep its bytes, so that a failed load never destroys a player's
        // saved disk.
        EXPECT_EQ(FdsTest_ReadBytes(SavePath()), bad);
    }
}

// Writes one byte through the registers: read mode off, writes enabled, position 10.
void WriteOneByte(uint8_t value)
{
    TestRig_Write(0x4023, 0x01);
    TestRig_Write(0x4025, 0x21);             // write mode: the next two writes are dropped
    // Set after the $4025 write, which can itself move the position. A byte lands two places
    // behind the position, so 10 stores at offset 8.
    fdsDiskPosition = 10;
    // The first two writes are dropped after the switch to write mode, and the third one is
    // stored.
    for (int i = 0; i < 3; i++)
        TestRig_Write(0x4024, value);
}

// Makes the save fail in two ways, by a forced commit failure and by a missing folder. The first
// must leave the older file intact.
TEST_F(FdsDrive, FailedSaveKeepsThePreviousDiskAndSaysSo)
{
    InstallBios();
    // This disk has no files while the game image has one, so the two cannot be confused when the
    // sav file is compared afterwards.
    std::vector<uint8_t> previous = FdsTest_Image({FdsTest_Side({}), FdsTest_BlankSide()}, false);
    FdsTest_WriteBytes(SavePath(), previous);
    ASSERT_TRUE(LoadDisk(TwoSideImage()));
    EXPECT_EQ(fdsDiskWritten, 1);            // read from the written-back disk
    WriteOneByte(0x99);
    EXPECT_EQ(FdsSides[0][8], 0x99);
    // Set just before the close, so that the commit of the disk save is the one that fails.
    safeFileFailCommits = 1;
    TestRig_Close();
    EXPECT_TRUE(HasError("Error saving FDS image!"));
    EXPECT_NE(headlessHost.messages.find("is kept"), std::string::npos);
    EXPECT_EQ(FdsTest_ReadBytes(SavePath()), previous);

    // Without the sav folder the save fails the same way, and says so.
    safeFileFailCommits = 0;
    // Removes the previous disk as well, so the next load starts from game.fds. The close then has
    // no folder to write into.
    std::filesystem::remove_all(dir + "/sav");
    ASSERT_TRUE(LoadDisk(TwoSideImage()));
    WriteOneByte(0x98);
    Host_InstallHeadless();
    TestRig_Close();
    EXPECT_TRUE(HasError("Error saving FDS image!"));
}

// ---- Registers ---------------------------------------------------------------------------

class FdsRegistersTest : public FdsEnv {
protected:
    // The base SetUp comes first because it creates the folder that InstallBios and LoadDisk write
    // to.
    void SetUp() override
    {
        FdsEnv::SetUp();
        InstallBios();
        ASSERT_TRUE(LoadDisk(TwoSideImage()));
        ASSERT_EQ(fdsInsertedSide, 0);       // power-on inserts disk 0 side A
    }
};

// The position stops at 64999 although a side holds 65500 bytes.
TEST_F(FdsRegistersTest, DataReadsAdvanceAndStopAtTheLastByte)
{
    TestRig_Write(0x4025, 0x27);             // reset: position 0
    EXPECT_EQ(TestRig_Read(0x4031), 0x01);   // the disk info block code
    EXPECT_EQ(TestRig_Read(0x4031), '*');
    // The two reads moved the position to 2, and the peek shows the byte there without moving it
    // on or replacing the last byte read.
    EXPECT_EQ(TestRig_Peek(0x4031), 'N');    // a peek moves nothing
    EXPECT_EQ(fdsDiskPosition, 2);
    // Two different values around the limit: if the second read moved on, it would return 0xA5
    // instead of 0x5A.
    FdsSides[0][64999] = 0x5A;
    FdsSides[0][65000] = 0xA5;
    fdsDiskPosition = 64999;
    EXPECT_EQ(TestRig_Read(0x4031), 0x5A);
    EXPECT_EQ(TestRig_Read(0x4031), 0x5A);
    EXPECT_EQ(fdsDiskPosition, 64999);
    // With the drive empty the last byte read stays.
    Fds_ToggleDisk();
    EXPECT_EQ(TestRig_Read(0x4031), 0x5A);
}

TEST_F(FdsRegistersTest, StoppingAtTheStartOfTheSideStaysOnIt)
{
    // Positions 0 and 1 are too close to the start for the full step back, so the position must be
    // held at 0 and not become negative.
    for (int start = 0; start < 2; start++) {
        fdsDiskPosition = start;
        TestRig_Write(0x4025, 0xE5);         // transfer on
        TestRig_Write(0x4025, 0x25);         // off: steps back over the CRC bytes
        EXPECT_EQ(fdsDiskPosition, 0);
        EXPECT_EQ(TestRig_Read(0x4031), 0x01);
    }
    fdsDiskPosition = 300;
    TestRig_Write(0x4025, 0xE5);
    // 0x35 is 0x25 with bit 4 added. Transfer goes off just as before, but the position stays at
    // 300.
    TestRig_Write(0x4025, 0x35);             // bit 4 (CRC) set: no step back
    EXPECT_EQ(fdsDiskPosition, 300);
}

struct WriteCase {
    uint8_t ioEnable;                        // $4023
    uint8_t control;                         // $4025
    bool writes;
};
// 0x21 and 0x25 differ only in bit 2, which selects read mode. The last two rows each break one of
// the two conditions for a write.
const WriteCase WriteCases[] = {
    {0x01, 0x21, true},                      // write mode, writes enabled
    {0x01, 0x25, false},                     // read mode
    {0x00, 0x21, false},                     // $4023 bit 0 clear
};

// The rows share one loaded disk, and the first row already sets fdsDiskWritten. The refused rows
// therefore compare with the value taken before them and not with 0.
TEST_F(FdsRegistersTest, WritesNeedWriteModeAndTheEnableBit)
{
    for (const WriteCase &c : WriteCases) {
        std::vector<uint8_t> before = SideBytes(0);
        uint8_t written = fdsDiskWritten;
        TestRig_Write(0x4023, c.ioEnable);
        TestRig_Write(0x4025, c.control);
        fdsDiskPosition = 100;
        for (int i = 0; i < 3; i++)
            TestRig_Write(0x4024, 0x77);
        EXPECT_EQ(fdsDiskPosition, 100);     // writes do not move the drive
        if (c.writes) {
            // The byte lands two places behind the position: 100 - 2 = 98.
            EXPECT_EQ(FdsSides[0][98], 0x77);
            EXPECT_EQ(fdsDiskWritten, 1);
            // The difference is kept up to date at the write itself, as live byte XOR pristine
            // byte, without waiting for a save.
            EXPECT_EQ(FdsSideDiffs[0][98], 0x77 ^ FdsPristineSides[0][98]);
        } else {
            EXPECT_EQ(SideBytes(0), before);
            EXPECT_EQ(fdsDiskWritten, written);
        }
    }
}

TEST_F(FdsRegistersTest, DriveStatusAndExtensionPort)
{
    // Only the low three status bits are compared. Bit 1 is set when control bit 0 is clear (0x24)
    // or bit 1 is set (0x27), and an empty drive sets all three.
    const struct {
        uint8_t control;
        uint8_t status;
    } rows[] = {{0x25, 0}, {0x24, 2}, {0x27, 2}};
    for (const auto &row : rows) {
        TestRig_Write(0x4025, row.control);
        EXPECT_EQ(TestRig_Peek(0x4032) & 7, row.status) << int(row.control);
    }
    Fds_ToggleDisk();
    EXPECT_EQ(TestRig_Peek(0x4032) & 7, 7);
    EXPECT_EQ(TestRig_Read(0x4033), 0x80);
}

// Runs the timer hook for the cycles in steps of 4 and counts the IRQs, acknowledging
// each through $4030.
int CountTimerIrqs(int cycles)
{
    int irqs = 0;
    for (int c = 0; c < cycles; c += 4) {
        // The hook is told the cycles that passed, so no CPU code has to run and the count is
        // exact.
        Fds_CpuHook(4);
        if (cpuState.pendingInterrupts & IRQ_SRC_EXTERNAL) {
            EXPECT_EQ(TestRig_Peek(0x4030), 1);
            EXPECT_NE(cpuState.pendingInterrupts & IRQ_SRC_EXTERNAL, 0);   // peeks keep it
            // The read returns the timer flag and clears the interrupt. If it stayed pending, the
            // next steps would count the same IRQ again.
            EXPECT_EQ(TestRig_Read(0x4030), 1);
            EXPECT_EQ(cpuState.pendingInterrupts & IRQ_SRC_EXTERNAL, 0);
            irqs++;
        }
    }
    return irqs;
}

TEST_F(FdsRegistersTest, TimerRepeatsOrFiresOnce)
{
    // 1000 is 0x3E8, so the low register gets 0xE8 and the high one 3.
    TestRig_Write(0x4020, 1000 & 0xFF);
    TestRig_Write(0x4021, 1000 >> 8);
    // Bit 1 enables the timer and bit 0 makes it repeat: 10000 cycles at a period of 1000 give 10
    // IRQs.
    TestRig_Write(0x4022, 3);
    EXPECT_EQ(CountTimerIrqs(10000), 10);

    TestRig_Write(0x4020, 1000 & 0xFF);
    TestRig_Write(0x4021, 1000 >> 8);
    // Enabled without repeat, the timer fires once, then clears its own enable bit and the latch.
    TestRig_Write(0x4022, 2);
    EXPECT_EQ(CountTimerIrqs(10000), 1);
    EXPECT_EQ(fdsIrqControl & 2, 0);
    EXPECT_EQ(fdsIrqLatch, 0);
}

TEST_F(FdsRegistersTest, TransferIrqOnlyWithItsEnableBit)
{
    TestRig_Write(0x4025, 0x65);             // transfer on, IRQ bit clear
    // 250 cycles are more than the 200 a transfer needs, so only the clear IRQ bit can hold the
    // interrupt back.
    Fds_CpuHook(250);
    EXPECT_EQ(cpuState.pendingInterrupts & IRQ_SRC_FDS, 0);
    TestRig_Write(0x4025, 0xE5);
    // The first byte is due 200 cycles after the $4025 write. Stepping 199 and then 1 pins the
    // exact cycle.
    Fds_CpuHook(199);
    EXPECT_EQ(cpuState.pendingInterrupts & IRQ_SRC_FDS, 0);
    Fds_CpuHook(1);
    EXPECT_NE(cpuState.pendingInterrupts & IRQ_SRC_FDS, 0);
    // Bit 1 of $4030 stands for the transfer, where the timer uses bit 0. This read acknowledges
    // the IRQ, and so does a read of $4031 further down.
    EXPECT_EQ(TestRig_Read(0x4030), 2);
    EXPECT_EQ(cpuState.pendingInterrupts & IRQ_SRC_FDS, 0);
    TestRig_Read(0x4031);                    // restarts the timer: 150 cycles
    Fds_CpuHook(150);
    EXPECT_NE(cpuState.pendingInterrupts & IRQ_SRC_FDS, 0);
    TestRig_Read(0x4031);
    EXPECT_EQ(cpuState.pendingInterrupts & IRQ_SRC_FDS, 0);
}

// ---- Commands ----------------------------------------------------------------------------

std::string ShownMessage(void)
{
    int frames = 0;
    const char *text = Video_CurrentMessage(&frames);
    // A message whose frames have run out counts as not shown, and a null text becomes "" so that
    // it can be compared as a string.
    return frames > 0 && text ? text : "";
}

TEST_F(FdsDrive, CommandsEjectSelectAndInsert)
{
    // No disk is loaded yet, so both commands must refuse with a message.
    Fds_ToggleDisk();
    EXPECT_EQ(ShownMessage(), "Not FDS; can't eject disk.");
    Fds_SelectNextSide();
    EXPECT_EQ(ShownMessage(), "Not FDS; can't select disk.");

    InstallBios();
    // Three sides make an odd count: disk 1 has only a side A, and selecting past it must wrap to
    // disk 0 side A.
    ASSERT_TRUE(LoadDisk(FdsTest_Image(
        {FdsTest_BlankSide(), FdsTest_BlankSide(), FdsTest_BlankSide()}, true)));
    const struct {
        int command;
        const char *message;
        int inserted;
    } steps[] = {
        {CONSOLE_CMD_NEXT_DISK_SIDE, "Eject disk before selecting.", 0},
        {CONSOLE_CMD_EJECT_DISK, "Disk 0 Side A Ejected", FDS_NO_SIDE},
        {CONSOLE_CMD_NEXT_DISK_SIDE, "Disk 0 Side B Selected", FDS_NO_SIDE},
        {CONSOLE_CMD_NEXT_DISK_SIDE, "Disk 1 Side A Selected", FDS_NO_SIDE},
        {CONSOLE_CMD_NEXT_DISK_SIDE, "Disk 0 Side A Selected", FDS_NO_SIDE},
        {CONSOLE_CMD_NEXT_DISK_SIDE, "Disk 0 Side B Selected", FDS_NO_SIDE},
        {CONSOLE_CMD_EJECT_DISK, "Disk 0 Side B Inserted", 1},
    };
    // The steps build on each other, so their order matters. Selecting works only while the drive
    // is empty, and the eject command inserts the selected side when nothing is in the drive.
    for (const auto &step : steps) {
        Input_ExecuteCommand(step.command);
        EXPECT_EQ(ShownMessage(), step.message);
        EXPECT_EQ(fdsInsertedSide, step.inserted) << step.message;
    }
    Core_Power();                            // power-on puts disk 0 side A back
    EXPECT_EQ(fdsInsertedSide, 0);
    EXPECT_EQ(fdsSelectedSide, 0);
}

TEST_F(FdsDrive, HeadlessRunnerEjectsTheDiskOnRequest)
{
    InstallBios();
    FdsTest_WriteBytes(GamePath(), TwoSideImage());
    // RomRun_Run loads the game itself and shuts the core down afterwards, so the rig's game must
    // be closed first.
    TestRig_Close();
    RomRunOptions options;
    options.game = GamePath();
    options.baseDir = dir;
    options.untilResult = true;
    options.frames = 120;
    options.soundRate = 0;
    RomRunResult inserted = RomRun_Run(options);
    ASSERT_TRUE(inserted.loaded) << inserted.error;
    EXPECT_EQ(inserted.status, 0);
    // Ejected before the BIOS looks: it finds no disk.
    options.diskCommands = {{0, CONSOLE_CMD_EJECT_DISK}};
    RomRunResult ejected = RomRun_Run(options);
    ASSERT_TRUE(ejected.loaded) << ejected.error;
    EXPECT_EQ(ejected.status, 1);
    // The core must be initialised before the rig starts on it again, and TearDown needs a running
    // rig to close.
    Core_Init();                             // the runner shut the core down
    TestRig_Start();
}

// ---- Save-state entries and hooks --------------------------------------------------------

TEST_F(FdsRegistersTest, StateEntriesInTheirOrder)
{
    std::vector<std::string> tags;
    for (int i = 0; i < stateExtraCount; i++)
        tags.push_back(StateExtraRegistry[i].tag);
    // The two-sided image registers DDT0 and DDT1 only. DDT0 is the eleventh entry, which is why
    // its data and size are checked at index 10 below.
    const std::vector<std::string> expected = {
        "WAVE", "MWAV", "AMPL", "SPSG", "B88",  "CLOC", "B60",  "B66",  "B68",
        "B76",  "DDT0", "DDT1", "FDSR", "FREG", "CHRR", "IRQC", "IQL1", "IRQA",
        "WSKI", "DPTR", "DSIR", "SELD", "INDI", "DSKW", "FDLB"};
    EXPECT_EQ(tags, expected);
    // Entries are told apart by their tags, so a repeated tag would make two of them
    // indistinguishable.
    EXPECT_EQ(std::set<std::string>(tags.begin(), tags.end()).size(), tags.size());
    EXPECT_EQ(StatePreSaveHook, Fds_DiffSides);
    EXPECT_EQ(StateRestoreHook, Fds_AfterStateLoad);
    EXPECT_EQ(StateExtraRegistry[10].data, FdsSideDiffs[0]);
    EXPECT_EQ(StateExtraRegistry[10].size, uint32_t(FDS_SIDE_SIZE));
}

// Expects a whole side of FDS_SIDE_SIZE bytes behind the pointer.
bool AllZero(const uint8_t *bytes)
{
    for (int i = 0; i < FDS_SIDE_SIZE; i++)
        if (bytes[i])
            return false;
    return true;
}

TEST_F(FdsRegistersTest, UnwrittenDiskSavesZeroDifferences)
{
    StatePreSaveHook();
    EXPECT_TRUE(AllZero(FdsSideDiffs[0]));
    EXPECT_TRUE(AllZero(FdsSideDiffs[1]));
    // Zero differences applied to the pristine side must give the pristine side back.
    StateRestoreHook(STATE_FORMAT_VERSION);
    EXPECT_TRUE(std::equal(FdsSides[0], FdsSides[0] + FDS_SIDE_SIZE, FdsPristineSides[0]));
}

TEST_F(FdsRegistersTest, RestoreTakesTheLoadedDifferencesAndKeepsTheRest)
{
    // The write also updates FdsSideDiffs[0], so the restore gives this byte back instead of
    // undoing it.
    WriteOneByte(0x99);                      // side 0 byte 8, after the last save
    std::vector<uint8_t> side0 = SideBytes(0);
    // A state that held only "DDT1": its entry now holds other differences.
    FdsSideDiffs[1][10] = 0x55;
    StateRestoreHook(STATE_FORMAT_VERSION);
    EXPECT_EQ(SideBytes(0), side0);
    EXPECT_EQ(FdsSides[1][10], FdsPristineSides[1][10] ^ 0x55);
    // A save never touches the sides themselves.
    StatePreSaveHook();
    EXPECT_EQ(SideBytes(0), side0);
    EXPECT_EQ(FdsSideDiffs[0][8], 0x99 ^ FdsPristineSides[0][8]);
}

TEST_F(FdsRegistersTest, OldStatesHoldTheSidesThemselves)
{
    std::vector<uint8_t> side1 = SideBytes(1);
    std::memset(FdsSideDiffs[0], 0x42, FDS_SIDE_SIZE);   // an old state's side 0
    // In a state of version 9809 the DDT entries hold raw side bytes. The restore has to take them
    // as they are, not XOR them with the pristine side.
    StateRestoreHook(9809);
    EXPECT_TRUE(std::all_of(FdsSides[0], FdsSides[0] + FDS_SIDE_SIZE,
                            [](uint8_t b) { return b == 0x42; }));
    EXPECT_EQ(SideBytes(1), side1);          // not in the state: unchanged
    // After the restore the buffer holds differences again. The pristine byte 0 is 0x01, so the
    // entry becomes 0x43.
    EXPECT_EQ(FdsSideDiffs[0][0], 0x42 ^ FdsPristineSides[0][0]);
}

TEST_F(FdsRegistersTest, RestoreBringsLoadedNumbersIntoRange)
{
    // Out-of-range values as a damaged state could bring them. Side 5 of a 2-side disk becomes an
    // empty drive, the latch keeps its low 16 bits, the control byte its low two bits, and
    // negative numbers become 0.
    fdsInsertedSide = 5;
    fdsSelectedSide = 9;
    fdsDiskPosition = -2;
    fdsIrqLatch = 0x12345;
    fdsIrqCounter = -7;
    fdsIrqControl = 0xFF;
    fdsWriteSkip = 200;
    StateRestoreHook(STATE_FORMAT_VERSION);
    EXPECT_EQ(fdsInsertedSide, FDS_NO_SIDE);
    EXPECT_EQ(fdsSelectedSide, 0);
    EXPECT_EQ(fdsDiskPosition, 0);
    EXPECT_EQ(fdsIrqLatch, 0x2345);
    EXPECT_EQ(fdsIrqCounter, 0);
    EXPECT_EQ(fdsIrqControl, 3);
    EXPECT_EQ(fdsWriteSkip, 2);

    fdsInsertedSide = 1;
    // 70000 lies past the side, so it is cut to 65499, the last valid index.
    fdsDiskPosition = 70000;
    StateRestoreHook(STATE_FORMAT_VERSION);
    EXPECT_EQ(fdsInsertedSide, 1);
    EXPECT_EQ(fdsDiskPosition, FDS_SIDE_SIZE - 1);
    TestRig_Read(0x4031);                    // stays on the side (ASan watches)
    TestRig_Write(0x4023, 0x01);
    TestRig_Write(0x4025, 0x21);
    // With nothing left to skip, the very next write is stored, at 65499 - 2 = 65497.
    fdsWriteSkip = 0;
    TestRig_Write(0x4024, 0x11);
    EXPECT_EQ(FdsSides[1][FDS_SIDE_SIZE - 3], 0x11);
    // The mirroring follows the restored $4025.
    FdsRegisters[5] = 0x08;
    StateRestoreHook(STATE_FORMAT_VERSION);
    // Bit 3 of $4025 set makes nametables 0 and 1 share memory. With it clear, tables 0 and 2
    // share it.
    EXPECT_EQ(NametableMap[1], NametableMap[0]);
    FdsRegisters[5] = 0x00;
    StateRestoreHook(STATE_FORMAT_VERSION);
    EXPECT_EQ(NametableMap[2], NametableMap[0]);
}

// ---- Through the state file ----------------------------------------------------------------

// The data of the entry with this tag in a state's bytes, or null.
uint8_t *EntryData(std::vector<uint8_t> &state, const char *tag, uint32_t size)
{
    // An entry is a 4-byte tag, a 4-byte size with the low byte first, then the data. The bound
    // keeps the whole entry inside the state, so the returned pointer covers size bytes.
    for (size_t i = STATE_HEADER_BYTES; i + 8 + size <= state.size(); i++) {
        // The scan tries every offset and may meet the tag's letters inside other data, so the
        // size must match too.
        if (std::memcmp(&state[i], tag, 4) == 0 &&
            (uint32_t(state[i + 4]) | uint32_t(state[i + 5]) << 8 |
             uint32_t(state[i + 6]) << 16 | uint32_t(state[i + 7]) << 24) == size)
            return &state[i + 8];
    }
    return nullptr;
}

TEST_F(FdsDrive, StatesHoldDifferencesAndBringTheDiskBack)
{
    InstallBios();
    ASSERT_TRUE(LoadDisk(TwoSideImage()));
    ASSERT_EQ(TestRig_RunUntilResult(120).status, 0);
    std::vector<uint8_t> written = SideBytes(0);
    std::vector<uint8_t> state;
    ASSERT_EQ(State_WriteMemory(&state), 1);
    EXPECT_EQ(SideBytes(0), written);        // saving leaves the disk as it is
    uint8_t *ddt0 = EntryData(state, "DDT0", FDS_SIDE_SIZE);
    uint8_t *ddt1 = EntryData(state, "DDT1", FDS_SIDE_SIZE);
    ASSERT_TRUE(ddt0 && ddt1);
    for (int i = 0; i < FDS_SIDE_SIZE; i++) {
        ASSERT_EQ(ddt0[i], written[i] ^ FdsPristineSides[0][i]) << i;
        ASSERT_EQ(ddt1[i], 0) << i;          // side B was never written
    }

    // Changes the disk after the state was taken, so loading the state has visible work to undo.
    WriteOneByte(0xEE);
    ASSERT_EQ(State_ReadMemory(state.data(), state.size(), 1), 1);
    EXPECT_EQ(SideBytes(0), written);

    // A state without disk entries (another game's) leaves the disk alone.
    std::vector<uint8_t> other = state;
    // Looked up again because the copy has its own storage; the earlier pointers still lead into
    // state.
    ddt0 = EntryData(other, "DDT0", FDS_SIDE_SIZE);
    ddt1 = EntryData(other, "DDT1", FDS_SIDE_SIZE);
    // The tag starts 8 bytes before the data. Renaming it makes the entry unknown to the loader
    // while the sizes still line up.
    std::memcpy(ddt0 - 8, "XXX0", 4);
    std::memcpy(ddt1 - 8, "XXX1", 4);
    WriteOneByte(0xEE);
    written = SideBytes(0);
    ASSERT_EQ(State_ReadMemory(other.data(), other.size(), 1), 1);
    EXPECT_EQ(SideBytes(0), written);

    // A crafted side number and position are brought into range.
    uint8_t *inserted = EntryData(state, "INDI", 1);
    uint8_t *position = EntryData(state, "DPTR", 4);
    ASSERT_TRUE(inserted && position);
    *inserted = 7;
    // Together with the next line this gives 0x7FFFFFFF, the largest 32-bit signed value, which
    // must come out as 65499.
    std::memset(position, 0xFF, 3);
    position[3] = 0x7F;
    ASSERT_EQ(State_ReadMemory(state.data(), state.size(), 1), 1);
    EXPECT_EQ(fdsInsertedSide, FDS_NO_SIDE);
    EXPECT_EQ(fdsDiskPosition, FDS_SIDE_SIZE - 1);
}

} // namespace
