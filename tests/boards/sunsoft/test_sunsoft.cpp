// Sunsoft boards (67, 68, 89, 184) on bank-numbered images: register decode, banking,
// mirroring, mapper 67's cycle counter, mapper 68's name tables from CHR ROM, and a state
// round trip of each board's entries.

#include <gtest/gtest.h>

#include "boards/misc/board_case.h"
#include "cpu/cpu.h"

// Drives the boards through register writes and checks the resulting global state: the name-table
// map, the write mask, the IRQ counter and the processor's pending interrupts. Table rows go
// through the shared board-case helper, while the separate tests cover counter toggles, CHR ROM
// name tables and header handling. Each of those tests starts the rig, loads a bank-numbered
// image, and only then writes registers, because all of them work on the same globals. Cycles are
// fed by calling the board's hook directly, so the counts are exact.
static bool Sunsoft_IrqPending(void)
{
    // Only the external source bit counts here, so an interrupt pending from another source can't
    // satisfy or spoil a check.
    return (cpuState.pendingInterrupts & IRQ_SRC_EXTERNAL) != 0;
}

// clang-format off
static const BoardCase SunsoftCases[] = {
    { "67: CHR 2 KiB banks, PRG at $8000",       67, 128, 128,
      {{0x8800, 5}, {0x9FFF, 6}, {0xB800, 7}, {0xF800, 3}},
      {{0x0000, 10}, {0x0800, 12}, {0x1800, 14}, {0x1C00, 15}, {0x8000, 6}, {0xA000, 7},
       {0xC000, 14}, {0xE000, 15}}, -1 },
    { "67: A11 clear and $D000 decode nothing",  67, 128, 128,
      {{0x8000, 5}, {0xF000, 3}, {0xD000, 0x10}},
      {{0x0000, 0}, {0x8000, 0}}, -1 },
    { "67: $E800 0 is vertical",                 67, 128, 128, {{0xE800, 0}}, {}, 1 },
    { "67: $E800 1 is horizontal",               67, 128, 128, {{0xE800, 1}}, {}, 0 },
    { "67: $E800 2 one screen low",              67, 128, 128, {{0xE800, 2}}, {}, 0x10 },
    { "67: $E800 3 one screen high",             67, 128, 128, {{0xEFFF, 7}}, {}, 0x11 },
    { "68: CHR 2 KiB banks, PRG at $8000",       68, 128, 128,
      {{0x8000, 5}, {0x9000, 6}, {0xAFFF, 7}, {0xB000, 9}, {0xF000, 2}, {0xE000, 1}},
      {{0x0000, 10}, {0x0800, 12}, {0x1000, 14}, {0x1C00, 19}, {0x8000, 4}, {0xC000, 14}}, 0 },
    { "68: $E000 1 is horizontal",               68, 128, 128, {{0xE000, 1}}, {}, 0 },
    { "68: $E000 3 is one screen high",          68, 128, 128, {{0xE000, 3}}, {}, 0x11 },
    { "89: $F8 CHR 8, PRG 7, screen high",       89, 128, 128, {{0x8000, 0xF8}},
      {{0x0000, 64}, {0x1C00, 71}, {0x8000, 14}, {0xC000, 14}}, 0x11 },
    { "89: $07 CHR 7, PRG 0, screen low",        89, 128, 128, {{0xFFFF, 0x07}},
      {{0x0000, 56}, {0x8000, 0}}, 0x10 },
    { "184: $25 masked on 32 KiB CHR",          184,  32,  32, {{0x6000, 0x25}},
      {{0x0000, 20}, {0x0C00, 23}, {0x1000, 8}, {0x6000, 0}}, -1 },
    { "184: any address up to $FFFF",           184,  32,  32, {{0xFFFF, 0x13}},
      {{0x0000, 12}, {0x1000, 4}}, -1 },
};
// clang-format on

class SunsoftBoards : public testing::TestWithParam<BoardCase> {};

TEST_P(SunsoftBoards, RegistersMapAndSurviveAStateLoad)
{
    BoardCase_Run(GetParam());
}

// The prefix puts the rows in a suite of their own, apart from the plain tests below that also use
// the name SunsoftBoards.
INSTANTIATE_TEST_SUITE_P(Sunsoft, SunsoftBoards, testing::ValuesIn(SunsoftCases));

TEST(SunsoftBoards, Mapper67CounterTakesHighThenLowAndCountsCyclesDown)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(128, 128, 67)));
    TestRig_Write(0xC000, 0x12);
    TestRig_Write(0xC800, 0x34);
    EXPECT_EQ(LegacyIrqState.counter, 0x1234);
    TestRig_Write(0xC000, 0x56);             // the toggle flipped back: high byte
    EXPECT_EQ(LegacyIrqState.counter, 0x5634);
    // This is the low byte, making 0x5678, so the 0x00 written to the high byte after $D800 leaves
    // 0x0078, or 120 cycles.
    TestRig_Write(0xC000, 0x78);
    TestRig_Write(0xD800, 0x10);             // resets the toggle and starts counting
    TestRig_Write(0xC000, 0x00);
    EXPECT_EQ(LegacyIrqState.counter, 0x0078);

    ASSERT_NE(CpuCycleHook, nullptr);
    // 119 of the 120 cycles bring the counter to 1, one short of the interrupt.
    CpuCycleHook(0x77);
    EXPECT_FALSE(Sunsoft_IrqPending());
    CpuCycleHook(1);                         // reaches 0
    EXPECT_TRUE(Sunsoft_IrqPending());
    EXPECT_EQ(LegacyIrqState.counter, 0xFFFF);
    EXPECT_EQ(LegacyIrqState.control, 0);
    TestRig_Write(0xD800, 0x00);             // acknowledge
    EXPECT_FALSE(Sunsoft_IrqPending());
    // 0x10000 cycles exceed a full 16-bit count, so a counter still running from 0xFFFF would have
    // to pass 0 and raise the line.
    CpuCycleHook(0x10000);                   // stopped: nothing counts
    EXPECT_EQ(LegacyIrqState.counter, 0xFFFF);
    EXPECT_FALSE(Sunsoft_IrqPending());
}

TEST(SunsoftBoards, Mapper68PutsChrRomOnTheNameTablesReadOnly)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(128, 256, 68)));
    const uint8_t *chr = ChrChipSlots[CHIP_CHR_ROM].data;
    TestRig_Write(0xC000, 3);
    TestRig_Write(0xD000, 9);
    TestRig_Write(0xE000, 0x11);             // horizontal: pages 0 and 1 from $C000
    // Name-table banks come from the upper 128 KiB of CHR: register value 3 gives 1 KiB bank 128 +
    // 3 = 131, and 9 gives 137.
    EXPECT_EQ(NametableMap[0], chr + 131 * 1024);
    EXPECT_EQ(NametableMap[1], chr + 131 * 1024);
    EXPECT_EQ(NametableMap[2], chr + 137 * 1024);
    EXPECT_EQ(nametableWritableMask, 0);
    EXPECT_EQ(TestRig_NametableByte(0x2000), 131);
    TestRig_Write(0xD000, 4);                // re-synchronised at once
    EXPECT_EQ(NametableMap[3], chr + 132 * 1024);
    TestRig_Write(0xE000, 0x12);
    for (int page = 0; page < 4; page++)
        EXPECT_EQ(NametableMap[page], chr + 131 * 1024);

    // The write in between puts console RAM on the pages, so the checks after it hold only if
    // loading the state maps the CHR ROM pages again.
    BoardCase_RoundTrip([] { TestRig_Write(0xE000, 0x00); });
    EXPECT_EQ(NametableMap[3], chr + 131 * 1024);
    EXPECT_EQ(nametableWritableMask, 0);

    TestRig_Write(0xE000, 0x00);             // back on the console's RAM, vertical
    EXPECT_EQ(NametableMap[1], NametableRam + 1024);
    EXPECT_EQ(nametableWritableMask, 0x0F);
    BoardCase_RoundTrip([] { TestRig_Write(0xE000, 0x13); });
}

TEST(SunsoftBoards, Mapper68WithoutChrRomIgnoresTheNameTableBit)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(128, 0, 68)));
    TestRig_Write(0xE000, 0x01);
    uint8_t *pages[4] = {NametableMap[0], NametableMap[1], NametableMap[2], NametableMap[3]};
    TestRig_Write(0xC000, 3);
    // The low bits would ask for vertical, yet the horizontal pages recorded above must stay:
    // without CHR ROM, this write leaves the whole arrangement alone.
    TestRig_Write(0xE000, 0x10);
    for (int page = 0; page < 4; page++)
        EXPECT_EQ(NametableMap[page], pages[page]);
    EXPECT_EQ(nametableWritableMask, 0x0F);
}

TEST(SunsoftBoards, Mapper89IgnoresAFourScreenHeader)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(128, 128, 89, INES_FOUR_SCREEN)));
    // Bit 3 alone selects the high screen, which must win over the header's four-screen flag.
    TestRig_Write(0x8000, 0x08);
    EXPECT_EQ(cartMirroring, 0x11);
}
