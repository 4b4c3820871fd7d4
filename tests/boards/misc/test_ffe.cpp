// FFE copier boards (6, 8, 17) on bank-numbered images: the copier's registers, banking,
// mirroring, the cycle counter, mapper 6's CHR RAM pages and CHR ROM mode, and a state
// round trip of each board's entries.

#include <gtest/gtest.h>

#include "boards/board.h"
#include "boards/misc/board_case.h"
#include "cpu/cpu.h"
#include "support/testroms.h"

static bool Ffe_IrqPending(void)
{
    return (cpuState.pendingInterrupts & IRQ_SRC_EXTERNAL) != 0;
}

// clang-format off
static const BoardCase FfeCases[] = {
    { "6: $8000 $0E: 16 KiB bank 3",             6, 256,   0, {{0x8000, 0x0E}},
      {{0x8000, 6}, {0xA000, 7}, {0xC000, 14}, {0xE000, 15}}, -1 },
    { "6: $42FE bit 4 is screen high",           6, 256,   0, {{0x42FE, 0x10}}, {}, 0x11 },
    { "6: $42FF bit 4 clear is vertical",        6, 256,   0, {{0x42FF, 0x00}}, {}, 1 },
    { "6: other $4020-$5FFF addresses ignored",  6, 256,   0, {{0x4504, 0x03}, {0x42FD, 0x10}},
      {{0x8000, 0}}, 0 },
    { "6: CHR ROM mode $80 maps 8 KiB CHR",      6, 256,  64, {{0x42FE, 0x80}, {0x8000, 0x05}},
      {{0x0000, 40}, {0x1C00, 47}, {0x8000, 0}}, 0x10 },
    { "8: $2B: 16 KiB bank 5, CHR bank 3",       8, 256,  64, {{0x8000, 0x2B}},
      {{0x8000, 10}, {0xA000, 11}, {0xC000, 2}, {0xE000, 3}, {0x0000, 24}}, -1 },
    { "8: any address, bits 3-7 and 0-2",        8, 512,  64, {{0xFFFF, 0xFF}},
      {{0x8000, 62}, {0x0000, 56}}, -1 },
    { "17: $8000 ignored, $4507 maps $E000",    17, 128, 128, {{0x8000, 0x05}, {0x4507, 3}},
      {{0x8000, 0}, {0xE000, 3}}, -1 },
    { "17: PRG and CHR registers",              17, 128, 128,
      {{0x4504, 9}, {0x4505, 10}, {0x4506, 11}, {0x4510, 0x21}, {0x4517, 0x7E}},
      {{0x8000, 9}, {0xA000, 10}, {0xC000, 11}, {0x0000, 0x21}, {0x1C00, 0x7E}}, -1 },
    { "17: $4508 and $4518 ignored",            17, 128, 128, {{0x4508, 3}, {0x4518, 3}},
      {{0x8000, 0}, {0x0000, 0}}, -1 },
    { "17: $42FE then $42FF bit 4 horizontal",  17, 128, 128, {{0x42FE, 0x10}, {0x42FF, 0x10}},
      {}, 0 },
};
// clang-format on

class FfeBoards : public testing::TestWithParam<BoardCase> {};

TEST_P(FfeBoards, RegistersMapAndSurviveAStateLoad)
{
    BoardCase_Run(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Ffe, FfeBoards, testing::ValuesIn(FfeCases));

class FfeCounter : public testing::TestWithParam<int> {};

TEST_P(FfeCounter, CountsUpAndInterruptsOncePastFFFF)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(256, 0, GetParam())));
    ASSERT_NE(CpuCycleHook, nullptr);
    TestRig_Write(0x4502, 0xF0);
    CpuCycleHook(0x100);                     // stopped until $4503
    EXPECT_EQ(LegacyIrqState.counter, 0xF0);
    TestRig_Write(0x4503, 0xFF);
    EXPECT_EQ(LegacyIrqState.counter, 0xFFF0);
    CpuCycleHook(15);
    EXPECT_FALSE(Ffe_IrqPending());
    CpuCycleHook(1);                         // past $FFFF
    EXPECT_TRUE(Ffe_IrqPending());
    EXPECT_EQ(LegacyIrqState.control, 0);
    EXPECT_EQ(LegacyIrqState.counter, 0);
    CpuCycleHook(0x20000);
    EXPECT_EQ(LegacyIrqState.counter, 0);    // one-shot
    TestRig_Write(0x4501, 0);
    EXPECT_FALSE(Ffe_IrqPending());

    TestRig_Write(0x4503, 0x12);             // the low byte stays: $1200
    EXPECT_EQ(LegacyIrqState.counter, 0x1200);
    TestRig_Write(0x4501, 0);                // stops counting
    CpuCycleHook(0x10000);
    EXPECT_FALSE(Ffe_IrqPending());
}

INSTANTIATE_TEST_SUITE_P(Ffe, FfeCounter, testing::Values(6, 17));

TEST(FfeBoards, Mapper6FillsThePatternSpaceWithOneChrRamPage)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(256, 0, 6)));
    uint8_t *chrRam = BoardMemoryPool + POOL_CHR_RAM;
    uint8_t *extraRam = BoardMemoryPool + POOL_EXTRA_RAM;
    EXPECT_EQ(ChrPageMap[0], chrRam);
    TestRig_Write(0x8000, 0x0E);             // page 2: the third 8 KiB of the extra RAM
    for (int page = 0; page < 8; page++) {
        EXPECT_EQ(ChrPageMap[page], extraRam + 16384 + page * 1024);
        EXPECT_EQ(BankRecordChr[page], 16 + page);
    }
    EXPECT_EQ(chrPageWritableMask, 0xFF);
    TestRig_Write(0x2006, 0x00);             // a PPU write to $0000 lands there
    TestRig_Write(0x2006, 0x00);
    TestRig_Write(0x2007, 0x5C);
    EXPECT_EQ(extraRam[16384], 0x5C);

    BoardCase_RoundTrip([] { TestRig_Write(0x8000, 0x01); });
    EXPECT_EQ(ChrPageMap[3], extraRam + 16384 + 3 * 1024);

    TestRig_Write(0x8000, 0x00);             // page 0: the legacy CHR RAM
    EXPECT_EQ(ChrPageMap[7], chrRam + 7 * 1024);
    BoardCase_RoundTrip([] { TestRig_Write(0x8000, 0x03); });

    TestRig_Write(0x42FE, 0x80);             // no CHR ROM: mode $80 leaves everything
    TestRig_Write(0x8000, 0x0D);
    EXPECT_EQ(ChrPageMap[0], chrRam);
    EXPECT_EQ(TestRig_Peek(0x8000), 0);
}

TEST(FfeBoards, Mapper6ChrRomModeAndItsBankSurviveAStateLoad)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(256, 64, 6)));
    for (const char *tag : {"FFEM", "FFES", "FFEB", "CHRR", "MEXR"})
        EXPECT_TRUE(BoardCase_HasTag(tag)) << tag;
    TestRig_Write(0x42FE, 0x80);
    TestRig_Write(0x8000, 0x05);
    EXPECT_EQ(TestRig_PatternByte(0x0400), 41);
    BoardCase_RoundTrip([] {
        TestRig_Write(0x42FE, 0x00);
        TestRig_Write(0x8000, 0x02);
    });
    EXPECT_EQ(TestRig_PatternByte(0x0400), 41);
    TestRig_Write(0x8000, 0x06);             // still in mode $80 after the load
    EXPECT_EQ(TestRig_PatternByte(0x0400), 49);
    EXPECT_EQ(TestRig_Peek(0x8000), 0);

    TestRig_Start();                         // a state of the power-on pattern memory
    ASSERT_TRUE(BoardImage_Load(BoardImage(256, 64, 6)));
    BoardCase_RoundTrip([] { TestRig_Write(0x8000, 0x02); });
    EXPECT_EQ(TestRig_PatternByte(0x0400), 1);
}

// A copier image whose trainer, run from the work RAM at $7000, starts the counter; the
// program counts its loop passes until the one IRQ and checks that no second one comes.
TEST(FfeBoards, TrainerStartsTheCounterWhichInterruptsOnce)
{
    TestRig_Start();
    ASSERT_TRUE(TestRig_LoadImage(Fixture_Path("ffe_trainer_irq"))) << headlessHost.messages;
    TestRigResult result = TestRig_RunUntilResult(120);
    EXPECT_EQ(result.status, 0) << TestRig_Describe(result);
}

// A header wrong about the trainer shifts the data by 512 bytes: the image still loads as
// the header says, and the log names the likely fault.
TEST(FfeBoards, AHeaderWrongAboutTheTrainerIsReported)
{
    TestRig_Start();                         // the bit, but no trainer in the file
    ASSERT_TRUE(BoardImage_Load(BoardImage(32, 8, 17, INES_TRAINER)));
    EXPECT_NE(headlessHost.messages.find("trainer bit, but the file is 512 bytes short"),
              std::string::npos)
        << headlessHost.messages;

    TestRig_Start();                         // a trainer the header does not declare
    std::vector<uint8_t> image = BoardImage(32, 8, 17);
    image.insert(image.begin() + 16, 512, uint8_t(0xEA));
    ASSERT_TRUE(BoardImage_Load(image));
    EXPECT_NE(headlessHost.messages.find("512 bytes more than its header says"),
              std::string::npos)
        << headlessHost.messages;
    EXPECT_EQ(TestRig_Peek(0x8000), 0xEA);   // loaded as the header says

    TestRig_Start();                         // a true trainer: nothing to report
    image = BoardImage(32, 8, 17, INES_TRAINER);
    image.insert(image.begin() + 16, 512, uint8_t(0x77));
    ASSERT_TRUE(BoardImage_Load(image));
    EXPECT_EQ(headlessHost.messages.find("512 bytes"), std::string::npos)
        << headlessHost.messages;
    EXPECT_EQ(TestRig_Peek(0x7000), 0x77);   // in the work RAM
    EXPECT_EQ(TestRig_Peek(0x8000), 0);
}
