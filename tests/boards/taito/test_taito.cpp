// Taito boards (33, 48, 80, 207, 82) on bank-numbered images: register decode, banking,
// mirroring, mapper 48's line counter, mapper 207's name-table selects, and a state round
// trip of each board's entries.

#include <gtest/gtest.h>

#include "boards/misc/board_case.h"
#include "core/ppu/ppu.h"
#include "cpu/cpu.h"

static bool Taito_IrqPending(void)
{
    return (cpuState.pendingInterrupts & IRQ_SRC_EXTERNAL) != 0;
}

// clang-format off
static const BoardCase TaitoCases[] = {
    { "33: $8000 bank masked, bit 6 horizontal", 33, 128, 128, {{0x8000, 0x45}},
      {{0x8000, 5}, {0xA000, 1}, {0xC000, 14}, {0xE000, 15}}, 0 },
    { "33: bit 6 clear is vertical",             33, 128, 128, {{0x8000, 0x05}}, {{0x8000, 5}}, 1 },
    { "48: $8000 leaves the mirroring",          48, 128, 128, {{0x8000, 0x05}}, {{0x8000, 5}}, 0 },
    { "48: $E000 bit 6 clear is vertical",       48, 128, 128, {{0xE000, 0x00}}, {}, 1 },
    { "33: $8001 at $A000, CHR 2 KiB and 1 KiB", 33, 128, 128,
      {{0x8001, 0x07}, {0x8002, 0x03}, {0x8003, 0x05}, {0xAFFE, 0x21}, {0xA003, 0x7F}},
      {{0xA000, 7}, {0x0000, 6}, {0x0400, 7}, {0x0800, 10}, {0x1800, 0x21}, {0x1C00, 0x7F}}, -1 },
    { "33: $9000 and $B004 decode nothing",      33, 128, 128, {{0x9000, 0x03}, {0xB004, 0x09}},
      {{0x8000, 0}, {0x0000, 0}, {0x1000, 4}}, -1 },
    { "80: X1-005 banks",                        80, 128, 128,
      {{0x7EF0, 0x06}, {0x7EF1, 0x0B}, {0x7EF2, 0x09}, {0x7EFA, 3}, {0x7EFD, 4}, {0x7EFF, 5}},
      {{0x0000, 6}, {0x0400, 7}, {0x0800, 10}, {0x1000, 9}, {0x8000, 3}, {0xA000, 4},
       {0xC000, 5}, {0xE000, 15}}, -1 },
    { "80: $7EF6 1 is vertical, $6000 ignored",  80, 128, 128, {{0x7EF6, 1}, {0x6000, 0x55}},
      {{0x6000, 0}}, 1 },
    { "82: swapped halves, PRG bank >> 2",       82, 128, 128,
      {{0x7EF6, 2}, {0x7EF2, 9}, {0x7EF0, 6}, {0x7EFA, 0x14}, {0x7EFC, 0x0C}},
      {{0x0000, 9}, {0x1000, 6}, {0x1400, 7}, {0x8000, 5}, {0xC000, 3}, {0xE000, 15}}, 0 },
    { "82: plain halves, vertical",              82, 128, 128,
      {{0x7EF6, 1}, {0x7EF0, 6}, {0x7EF5, 0x12}, {0x7EFB, 0x08}},
      {{0x0000, 6}, {0x0400, 7}, {0x1C00, 0x12}, {0xA000, 2}}, 1 },
};
// clang-format on

class TaitoBoards : public testing::TestWithParam<BoardCase> {};

TEST_P(TaitoBoards, RegistersMapAndSurviveAStateLoad)
{
    BoardCase_Run(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Taito, TaitoBoards, testing::ValuesIn(TaitoCases));

TEST(TaitoBoards, Mapper48CountsRenderedLinesUpFromTheLatch)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(128, 128, 48)));
    ASSERT_NE(LineIrqHook, nullptr);
    TestRig_Write(0xC000, 0xFD);
    TestRig_Write(0xC001, 0);
    TestRig_Write(0xC002, 0);
    LineIrqHook();
    LineIrqHook();
    EXPECT_FALSE(Taito_IrqPending());
    LineIrqHook();                           // the step from 255: the third line
    EXPECT_TRUE(Taito_IrqPending());
    TestRig_Write(0xC003, 0);                // acknowledge
    EXPECT_FALSE(Taito_IrqPending());
    TestRig_Write(0xC002, 0);                // enabled again without a reload: 256 lines on
    for (int line = 0; line < 255; line++)
        LineIrqHook();
    EXPECT_FALSE(Taito_IrqPending());
    LineIrqHook();
    EXPECT_TRUE(Taito_IrqPending());
    Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
    LineIrqHook();                           // one-shot: counting stopped
    EXPECT_FALSE(Taito_IrqPending());
}

TEST(TaitoBoards, Mapper207ChoosesTheScreenByThePatternPageFetched)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(128, 128, 207)));
    ASSERT_NE(PpuAddressHook, nullptr);
    TestRig_Write(0x7EF1, 0x80);             // pages 2 and 3 select screen B
    TestRig_Write(0x7EF4, 0x85);             // page 6 too, and 1 KiB bank 5 at $1800
    EXPECT_EQ(TestRig_PatternByte(0x1800), 5); // $85 wraps in 128 KiB
    PpuAddressHook(0x0C00);
    EXPECT_EQ(cartMirroring, 0x11);
    EXPECT_EQ(NametableMap[0], NametableRam + 1024);
    PpuAddressHook(0x1000);
    EXPECT_EQ(cartMirroring, 0x10);
    PpuAddressHook(0x1BFF);
    EXPECT_EQ(cartMirroring, 0x11);
    PpuAddressHook(0x2C00);                  // name-table fetches change nothing
    EXPECT_EQ(cartMirroring, 0x11);
    TestRig_Write(0x7EF4, 0x05);             // the page fetched last changes its select
    EXPECT_EQ(cartMirroring, 0x10);
    PpuAddressHook(0x0800);                  // the hook knows what the write applied
    EXPECT_EQ(cartMirroring, 0x11);

    // After a state load the screen follows the next fetch, whatever was applied before.
    BoardCase_RoundTrip([] { TestRig_Write(0x7EF1, 0x00); });
    PpuAddressHook(0x0000);
    EXPECT_EQ(cartMirroring, 0x10);
    PpuAddressHook(0x0800);
    EXPECT_EQ(cartMirroring, 0x11);
}

TEST(TaitoBoards, X1005MirroringComesBackAfterAStateLoad)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(128, 128, 80)));
    TestRig_Write(0x7EF6, 1);
    BoardCase_RoundTrip([] { TestRig_Write(0x7EF6, 0); });
    EXPECT_EQ(NametableMap[1], NametableRam + 1024); // vertical: A B A B
    EXPECT_EQ(NametableMap[2], NametableRam);
}
