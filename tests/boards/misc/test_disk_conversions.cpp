// Disk-game conversion boards (40, 42, 43, 50) on bank-numbered images: the fixed and
// switched banks with ROM at $6000, the register decode, the cycle timers, and a state
// round trip of each board's entries.

#include <gtest/gtest.h>

#include "boards/misc/board_case.h"
#include "cpu/cpu.h"

// Masks off all interrupt sources but the external one. The timer tests below call CpuCycleHook by
// hand and read this bit straight after, so it tells whether the line is up, not whether the CPU
// has taken the interrupt.
static bool Conversion_IrqPending(void)
{
    return (cpuState.pendingInterrupts & IRQ_SRC_EXTERNAL) != 0;
}

// clang-format off
static const BoardCase ConversionCases[] = {
    { "40: power-on banks",                     40,  64,   8, {},
      {{0x6000, 6}, {0x7FFF, 6}, {0x8000, 4}, {0xA000, 5}, {0xC000, 6}, {0xE000, 7}}, -1 },
    { "40: $E000 switches $C000, $C000 ignored", 40, 128,  8, {{0xE000, 0x0A}, {0xC000, 5}},
      {{0xC000, 2}, {0x6000, 14}, {0x8000, 12}, {0xE000, 15}}, -1 },
    { "42: power-on banks",                     42, 128,  64, {},
      {{0x6000, 0}, {0x8000, 12}, {0xA000, 13}, {0xC000, 14}, {0xE000, 15}}, -1 },
    { "42: $E000 $6000 bank, $8000 CHR",        42, 128,  64, {{0xE000, 0x1A}, {0x8000, 3}},
      {{0x6000, 10}, {0x0000, 24}, {0x8000, 12}}, -1 },
    { "42: decoded by A & $E003",               42, 128,  64,
      {{0xFFFC, 5}, {0x9FFC, 2}, {0x6000, 7}, {0xE003, 9}},
      {{0x6000, 5}, {0x0000, 16}}, -1 },
    { "42: $E001 bit 3 clear is vertical",      42, 128,  64, {{0xE001, 0x07}}, {}, 1 },
    { "42: $E001 bit 3 set is horizontal",      42, 128,  64, {{0xE001, 0x00}, {0xFFFD, 0x08}}, {}, 0 },
    { "43: power-on banks, $5000 ROM",          43, 128,   8, {},
      {{0x5000, 8}, {0x5FFF, 8}, {0x6000, 2}, {0x8000, 1}, {0xA000, 0}, {0xC000, 4},
       {0xE000, 9}}, -1 },
    { "43: $4022 2 maps bank 2",                43, 128,   8, {{0x4022, 0}, {0x4022, 2}},
      {{0x6000, 2}}, -1 },
    { "43: $4022 0 maps bank 4",                43, 128,   8, {{0x4022, 0}}, {{0x6000, 4}}, -1 },
    { "43: $4122 decodes, $5022 does not",      43, 128,   8, {{0x4122, 5}, {0x5022, 0}},
      {{0x6000, 7}}, -1 },
    { "43: $4F22 decodes, $7022 does not",      43, 128,   8, {{0x4F22, 7}, {0x7022, 3}},
      {{0x6000, 6}}, -1 },
    { "50: power-on banks",                     50, 128,   8, {},
      {{0x6000, 15}, {0x8000, 8}, {0xA000, 9}, {0xC000, 0}, {0xE000, 11}}, -1 },
    { "50: $4020 1 maps bank 4",                50, 128,   8, {{0x4020, 1}}, {{0xC000, 4}}, -1 },
    { "50: $4020 2 maps bank 1",                50, 128,   8, {{0x4020, 2}}, {{0xC000, 1}}, -1 },
    { "50: $4E3F 8 maps bank 8",                50, 128,   8, {{0x4E3F, 8}}, {{0xC000, 8}}, -1 },
    { "50: $4060 and $4120 leave the bank",     50, 128,   8, {{0x4060, 1}, {0x4120, 1}},
      {{0xC000, 0}, {0x8000, 8}, {0xE000, 11}}, -1 },
};
// clang-format on

class ConversionBoards : public testing::TestWithParam<BoardCase> {};

// BoardCase_Run repeats the row's writes XOR $A5 before it loads the state back, so $0A becomes
// $AF. A row with no writes has nothing to repeat: there only the remapping forced by
// BoardCase_RoundTrip moves the pages that the restore must bring back.
TEST_P(ConversionBoards, RegistersMapAndSurviveAStateLoad)
{
    BoardCase_Run(GetParam());
}

INSTANTIATE_TEST_SUITE_P(DiskConversions, ConversionBoards, testing::ValuesIn(ConversionCases));

// Mappers 40 and 50: a one-shot timer that tests before it adds.
struct OneShotCase {
    int mapper;
    // Board 40 starts and acknowledges at two addresses, board 50 at one, where the value decides:
    // 1 starts, 0 acknowledges. The acknowledge write is 0 for both.
    uint16_t enable, acknowledge;
    uint8_t enableValue;
};
class ConversionOneShot : public testing::TestWithParam<OneShotCase> {};

// The call that brings the count to 4096 still sees 4000 when it tests, so it raises nothing; the
// next call sees 4096 and raises, however few cycles it brings.
TEST_P(ConversionOneShot, InterruptsAtTheFirstCallAfter4096Cycles)
{
    const OneShotCase &c = GetParam();
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(128, 8, c.mapper)));
    ASSERT_NE(CpuCycleHook, nullptr);
    TestRig_Write(c.enable, c.enableValue);
    CpuCycleHook(4000);
    CpuCycleHook(96);                        // 4096 counted: tested before the addition
    EXPECT_FALSE(Conversion_IrqPending());
    CpuCycleHook(1);
    EXPECT_TRUE(Conversion_IrqPending());
    // Firing has already switched the timer off, before the acknowledge write.
    EXPECT_EQ(LegacyIrqState.control, 0);
    TestRig_Write(c.acknowledge, 0);
    EXPECT_FALSE(Conversion_IrqPending());
    EXPECT_EQ(LegacyIrqState.counter, 0);
    // Two calls are needed: as the test comes before the addition, a timer still running would
    // only pass 4096 in the first call and raise in the second.
    CpuCycleHook(10000);
    CpuCycleHook(1);
    EXPECT_FALSE(Conversion_IrqPending());   // stopped
}

INSTANTIATE_TEST_SUITE_P(DiskConversions, ConversionOneShot,
                         testing::Values(OneShotCase{40, 0xA000, 0x8000, 0},
                                         OneShotCase{50, 0x4120, 0x4120, 1}));

// The period is $8000 cycles and the line follows the counter: up from $6000 to $7FFF, down again
// at the wrap without any register write. Unlike the one-shot timers above, the call that reaches
// the limit raises the line itself.
TEST(ConversionBoards, Mapper42HoldsTheLineInTheLastQuarterOfEachPeriod)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(128, 64, 42)));
    TestRig_Write(0xE002, 0x02);
    CpuCycleHook(0x5FFF);
    EXPECT_FALSE(Conversion_IrqPending());
    CpuCycleHook(1);                         // past $5FFF
    EXPECT_TRUE(Conversion_IrqPending());
    // $6000 + $1FFF = $7FFF, the last count with the line up.
    CpuCycleHook(0x1FFF);
    EXPECT_TRUE(Conversion_IrqPending());
    CpuCycleHook(1);                         // wraps past $7FFF to 0
    EXPECT_FALSE(Conversion_IrqPending());
    EXPECT_EQ(LegacyIrqState.counter, 0);
    CpuCycleHook(0x6000);
    EXPECT_TRUE(Conversion_IrqPending());
    TestRig_Write(0xE002, 0x00);             // stops, clears and lowers
    EXPECT_FALSE(Conversion_IrqPending());
    EXPECT_EQ(LegacyIrqState.counter, 0);
    // $7000 lies inside the last quarter, so a counter that still ran would raise the line here.
    CpuCycleHook(0x7000);
    EXPECT_FALSE(Conversion_IrqPending());
}

// The counter and the enable bit are separate: cycles count from power-on, and enabling neither
// clears the count nor raises at once. The interrupt comes with the next hook call that finds the
// timer enabled and the count at 4096 or more.
TEST(ConversionBoards, Mapper43CountsAlwaysAndRaisesWhileEnabledPast4095)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(128, 8, 43)));
    CpuCycleHook(5000);                      // counting while disabled
    EXPECT_FALSE(Conversion_IrqPending());
    TestRig_Write(0x8120, 0x02);             // A1 not set: not the register
    CpuCycleHook(1);
    EXPECT_FALSE(Conversion_IrqPending());
    TestRig_Write(0x8122, 0x02);
    // 5000 + 1: the cycle after the ignored write to $8120 was counted, and enabling kept the
    // count.
    EXPECT_EQ(LegacyIrqState.counter, 5001);
    CpuCycleHook(1);
    EXPECT_TRUE(Conversion_IrqPending());
    // Lowered directly instead of through the register, so that the enable bit and the count stay
    // as they are and the next call can raise again.
    Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
    CpuCycleHook(1);                         // raised at every call
    EXPECT_TRUE(Conversion_IrqPending());
    TestRig_Write(0xFFFF, 0x00);             // acknowledges, stops, clears
    EXPECT_FALSE(Conversion_IrqPending());
    EXPECT_EQ(LegacyIrqState.counter, 0);
    // Counting starts from 0 after the clearing write, so 4095 cycles stay just below the limit
    // and one more reaches it.
    TestRig_Write(0xFFFF, 0x02);
    CpuCycleHook(4095);
    EXPECT_FALSE(Conversion_IrqPending());
    CpuCycleHook(1);
    EXPECT_TRUE(Conversion_IrqPending());
    TestRig_Write(0x8122, 0x02);             // acknowledges; still enabled
    EXPECT_FALSE(Conversion_IrqPending());
}

TEST(ConversionBoards, Mapper43KeepsItsSixKBankInTheState)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(128, 8, 43)));
    // BoardCase_RoundTrip copies only registered entries, so the bank register must be among them
    // to come back.
    ASSERT_TRUE(BoardCase_HasTag("B43P"));
    TestRig_Write(0x4022, 0x05);
    EXPECT_EQ(TestRig_Peek(0x6000), 7);
    // The remapping forced by BoardCase_RoundTrip starts at $8000, so this write is what moves the
    // $6000 bank away. The restore hook must then work out bank 7 again from the saved register
    // value 5.
    BoardCase_RoundTrip([] { TestRig_Write(0x4022, 0x01); });
    EXPECT_EQ(TestRig_Peek(0x6000), 7);
}
