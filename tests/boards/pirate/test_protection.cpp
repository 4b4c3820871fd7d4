// Pirate boards with protection registers (187, 208): the answers the games read back,
// the banks, the fetch-counted IRQ, and every register through a state file and across
// a second load.

#include <gtest/gtest.h>

#include "boards/legacy.h"
#include "boards/misc/board_case.h"
#include "boards/pirate/irq_case.h"
#include "core/ppu/ppu.h"

// clang-format off
static const BoardCase ProtectionCases[] = {
    { "187: power-on banks",                    187, 256, 512, {},
      {{0x8000, 0}, {0xA000, 0}, {0xC000, 30}, {0xE000, 31}}, -1 },
    { "187: registers 6 and 7 at $8000, $A000", 187, 256, 512,
      {{0x8000, 6}, {0x8001, 3}, {0x8000, 7}, {0x8001, 9}},
      {{0x8000, 3}, {0xA000, 9}, {0xC000, 30}}, -1 },
    { "187: $5000 = $A4 maps 32 KiB 2",         187, 256, 512, {{0x5000, 0xA4}},
      {{0x8000, 8}, {0xE000, 11}}, -1 },
    { "187: $5000 = $84 maps 16 KiB 4 twice",   187, 256, 512, {{0x5000, 0x84}},
      {{0x8000, 8}, {0xA000, 9}, {0xC000, 8}, {0xE000, 9}}, -1 },
    { "187: $8003 = $28 maps bank 23 at $C000", 187, 256, 512, {{0x8003, 0x28}, {0x8001, 0}},
      {{0xC000, 23}}, -1 },
    { "187: $8003 = $2A maps bank 15 at $A000", 187, 256, 512, {{0x8003, 0x2A}, {0x8001, 0}},
      {{0xA000, 15}}, -1 },
    { "187: 1 KiB banks, A12 inverted",         187, 256, 512, {{0x8000, 0x82}, {0x8001, 0x21}},
      {{0x0000, 0x21}}, -1 },
    { "187: $A000 1 horizontal",                187, 256, 512, {{0xA000, 1}}, {}, 0 },
    { "208: power-on 32 KiB 3",                 208, 128, 128, {}, {{0x8000, 12}, {0xE000, 15}}, -1 },
    { "208: $4800 = $11 maps 32 KiB 3",         208, 256, 128, {{0x4800, 0x00}, {0x4800, 0x11}},
      {{0x8000, 12}}, -1 },
    { "208: $4800 = $10 maps 32 KiB 2",         208, 256, 128, {{0x4800, 0x10}}, {{0x8000, 8}}, -1 },
    { "208: CHR registers",                     208, 128, 128,
      {{0x8000, 2}, {0x8001, 7}, {0x8000, 1}, {0x8001, 0x0B}},
      {{0x1000, 7}, {0x0800, 10}, {0x0C00, 11}}, -1 },
};
// clang-format on

class ProtectionBoards : public testing::TestWithParam<BoardCase> {};

// One test per table row. The tables count banks in 8 KiB steps, so "32 KiB 2" is expected as 2 *
// 4 = 8 at $8000 and 11 at $E000. CHR numbers are 1 KiB: $0B in a 2 KiB register reads back as 10
// at $0800 and 11 at $0C00, the low bit dropped.
TEST_P(ProtectionBoards, RegistersMapAndSurviveAStateLoad)
{
    BoardCase_Run(GetParam());
}

// The prefix makes the suite name Protection/ProtectionBoards, so the plain TESTs below can use
// the name ProtectionBoards without clashing.
INSTANTIATE_TEST_SUITE_P(Protection, ProtectionBoards, testing::ValuesIn(ProtectionCases));

// Returns void because the ASSERT macros need it. A failed ASSERT leaves only this helper, not the
// test that called it.
static void Protection_Load(int mapper, int prgKiB = 256, int chrKiB = 512)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(prgKiB, chrKiB, mapper))) << headlessHost.messages;
    ASSERT_TRUE(headlessHost.errors.empty()) << headlessHost.errors[0];
}

// One rendered line as the counter sees it: 42 entries into name-table space.
static void Protection_Line(void)
{
    // $0000 clears A13 and $2000 sets it, so each pass gives one rising edge.
    for (int i = 0; i < 42; i++) {
        PpuAddressHook(0x0000);
        PpuAddressHook(0x2000);
    }
}

// The rows fit a choice by the low two bits of the value: 1 and 4 both give $83, 2 gives $42 and 3
// gives $00. The writes go to four scattered addresses because the address must not matter.
TEST(ProtectionBoards, Mapper187AnswersByTheLastWrittenValue)
{
    Protection_Load(187);
    struct { uint16_t a; uint8_t v; uint8_t answer; } rows[] = {
        {0x8002, 0x01, 0x83}, {0x6000, 0x02, 0x42}, {0xFFFF, 0x03, 0x00}, {0x5FFF, 0x04, 0x83},
    };
    for (const auto &row : rows) {
        TestRig_Write(row.a, row.v);
        EXPECT_EQ(TestRig_Read(0x5000), row.answer) << "after " << int(row.v);
        EXPECT_EQ(TestRig_Read(0x5FFF), row.answer);
    }
}

TEST(ProtectionBoards, Mapper187TakesTheTwoKBanksFromTheUpperHalf)
{
    // The default 512 KiB of CHR is needed here: bank 4 must land at 256 + 4 = 260 KiB.
    Protection_Load(187);
    TestRig_Write(0x8000, 0);
    TestRig_Write(0x8001, 4);
    EXPECT_EQ(ChrPageMap[0], ChrChipSlots[CHIP_CHR_ROM].data + 260 * 1024);
    TestRig_Write(0x8001, 9);                // no $8000 since: nothing changes
    EXPECT_EQ(ChrPageMap[0], ChrChipSlots[CHIP_CHR_ROM].data + 260 * 1024);
}

// A write in $5000-$57FF picks the table entry, and one in $5800-$5FFF stores the value XOR that
// entry. Entry $0A is $19, so storing 0 reads back $19.
TEST(ProtectionBoards, Mapper208ProtectionXorsWithItsTable)
{
    Protection_Load(208, 128, 128);
    TestRig_Write(0x5000, 0x0A);
    TestRig_Write(0x5801, 0x00);
    EXPECT_EQ(TestRig_Read(0x5801), 0x19);
    TestRig_Write(0x57FF, 0x4A);
    TestRig_Write(0x5801, 0x00);
    EXPECT_EQ(TestRig_Read(0x5801), 0x00);
    TestRig_Write(0x5000, 0xF3);
    // $5FFE and $5802 share the low address bits 2, so this write lands in the slot read next: $FF
    // ^ $59 = $A6.
    TestRig_Write(0x5FFE, 0xFF);
    EXPECT_EQ(TestRig_Read(0x5802), 0xFF ^ 0x59);
    // The callback overwrites the slot with 0 ^ $59 = $59, so the old answer can only come back
    // from the state.
    BoardCase_RoundTrip([] { TestRig_Write(0x5802, 0x00); });
    EXPECT_EQ(TestRig_Read(0x5802), 0xFF ^ 0x59);
}

class ProtectionIrq : public testing::TestWithParam<int> {};

// With 2 in the counter the IRQ needs three lines of 42 entries. The first 42 + 42 + 41 = 125 must
// leave it down and the 126th must raise it.
TEST_P(ProtectionIrq, CounterTwoRaisesAtTheThirdLine)
{
    Protection_Load(GetParam(), 128, 128);
    TestRig_Write(0xC000, 2);
    TestRig_Write(0xC001, 0);
    TestRig_Write(0xE001, 0);
    Protection_Line();
    Protection_Line();
    for (int i = 0; i < 41; i++) {
        PpuAddressHook(0x0000);
        PpuAddressHook(0x2000);
    }
    EXPECT_FALSE(IrqCase_Pending());
    PpuAddressHook(0x0000);
    PpuAddressHook(0x2000);                  // the 42nd entry of the third line
    EXPECT_TRUE(IrqCase_Pending());
    Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
    Protection_Line();                       // stays negative: no second IRQ
    EXPECT_FALSE(IrqCase_Pending());
    PpuAddressHook(0x2001);                  // no entry: A13 was already set
    TestRig_Write(0xE000, 0);
    TestRig_Write(0xC000, 3);
    TestRig_Write(0xE001, 0);
    Protection_Line();
    IrqCase_RoundTrip([] { Protection_Line(); }, 10);
}

// Both mappers must pass the same counts; the parameter is the mapper number given to
// Protection_Load.
INSTANTIATE_TEST_SUITE_P(Protection, ProtectionIrq, testing::Values(187, 208));

// Nothing of one game's board stays for the next one.
TEST(ProtectionBoards, ASecondGameStartsWithClearedRegisters)
{
    Protection_Load(187);
    TestRig_Write(0x5000, 0xA4);
    TestRig_Write(0xC000, 7);
    TestRig_Write(0xE001, 0);
    // Shows that $A4 really took effect, so the 0 after the second load means it was cleared.
    EXPECT_EQ(TestRig_Peek(0x8000), 8);
    Protection_Load(187);
    EXPECT_EQ(TestRig_Peek(0x8000), 0);
    EXPECT_EQ(LegacyIrqState.control, 0);
    EXPECT_EQ(LegacyIrqState.counter, 0);
    EXPECT_EQ(TestRig_Read(0x5000), 0x83);
}
