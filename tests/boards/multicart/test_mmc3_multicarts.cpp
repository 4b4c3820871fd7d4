// MMC3 multicarts: iNES 44, 45 (and UNIF SuperHIK8in1), 49, 52 and 205. Each case writes
// registers on a bank-numbered image, checks every window, and checks it again after a
// real save-state round trip.

#include <gtest/gtest.h>

#include "boards/board.h"
#include "boards/mmc3_variant_rig.h"
#include "boards/nintendo/mmc3.h"
#include "cpu/bus.h"
#include "formats/ines.h"

// clang-format off
static const Mmc3RigCase MulticartCases[] = {
    // iNES 44: 1 MiB PRG and CHR; $A001 the block, blocks 6 and 7 twice as large.
    { "44 power-on", 44, nullptr, 1024, 1024, {},
      { { 0, 1, 14, 15 }, { 0, 1, 2, 3, 4, 5, 6, 7 }, "ABAB" } },
    { "44 block 3", 44, nullptr, 1024, 1024, { { 0xA001, 3 } },
      { { 0x30, 0x31, 0x3E, 0x3F }, { 0x180, 0x181, 0x182, 0x183, 0x184, 0x185, 0x186, 0x187 },
        nullptr } },
    { "44 block 6: PRG banks $60-$7F", 44, nullptr, 1024, 1024,
      { { 0xA001, 6 }, { 0x8000, 6 }, { 0x8001, 0x1D }, { 0x8000, 2 }, { 0x8001, 0xFF } },
      { { 0x7D, 0x61, 0x7E, 0x7F }, { 0x300, 0x301, 0x302, 0x303, 0x3FF, 0x305, 0x306, 0x307 },
        nullptr } },
    { "44 value bits above 2 dropped, at a mirror", 44, nullptr, 1024, 1024, { { 0xBFFF, 0xFF } },
      { { 0x70, 0x71, 0x7E, 0x7F }, { 0x380, 0x381, 0x382, 0x383, 0x384, 0x385, 0x386, 0x387 },
        nullptr } },
    { "44 even addresses still mirror", 44, nullptr, 1024, 1024, { { 0xA000, 1 } },
      { { 0, 1, 14, 15 }, { 0, 1, 2, 3, 4, 5, 6, 7 }, "AABB" } },

    // iNES 45: four registers through $6000 in turn.
    { "45 power-on: CHR size off shows bank X0", 45, nullptr, 1024, 1024, {},
      { { 0, 1, 62, 63 }, { 0, 0, 0, 0, 0, 0, 0, 0 }, nullptr } },
    { "45 four writes fill X0-X3", 45, nullptr, 1024, 1024,
      { { 0x6000, 0x10 }, { 0x6000, 0x20 }, { 0x7FFF, 0x0F }, { 0x6000, 0x30 } },
      { { 0x20, 0x21, 0x2E, 0x2F }, { 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17 },
        nullptr } },
    { "45 a fifth write fills X0 again", 45, nullptr, 1024, 1024,
      { { 0x6000, 0x10 }, { 0x6000, 0x20 }, { 0x6000, 0x0F }, { 0x6000, 0x30 },
        { 0x6000, 0x40 } },
      { { 0x20, 0x21, 0x2E, 0x2F }, { 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47 },
        nullptr } },
    { "45 CHR high bits and a 2 KiB inner size", 45, nullptr, 1024, 1024,
      { { 0x6000, 0 }, { 0x6000, 0 }, { 0x6000, 0x28 } },
      { { 0, 1, 62, 63 }, { 0x200, 0x201, 0x200, 0x201, 0x200, 0x201, 0x200, 0x201 },
        nullptr } },
    { "SuperHIK8in1 as 45", -1, "SuperHIK8in1", 1024, 1024,
      { { 0x6000, 0x10 }, { 0x6000, 0x20 }, { 0x6000, 0x0F }, { 0x6000, 0x30 } },
      { { 0x20, 0x21, 0x2E, 0x2F }, { 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17 },
        nullptr } },

    // iNES 49: 512 KiB PRG and CHR.
    { "49 power-on: 32 KiB bank 0", 49, nullptr, 512, 512, {},
      { { 0, 1, 2, 3 }, { 0, 1, 2, 3, 4, 5, 6, 7 }, nullptr } },
    { "49 ignored while $A001 bit 7 is clear", 49, nullptr, 512, 512, { { 0x6000, 0xC1 } },
      { { 0, 1, 2, 3 }, { 0, 1, 2, 3, 4, 5, 6, 7 }, nullptr } },
    { "49 32 KiB bank 2 whatever R6 and R7", 49, nullptr, 512, 512,
      { { 0xA001, 0x80 }, { 0x6000, 0x20 }, { 0x8000, 6 }, { 0x8001, 9 } },
      { { 8, 9, 10, 11 }, { 0, 1, 2, 3, 4, 5, 6, 7 }, nullptr } },
    { "49 block 3 with MMC3 banking", 49, nullptr, 512, 512,
      { { 0xA001, 0x80 }, { 0x7000, 0xC1 }, { 0x8000, 7 }, { 0x8001, 0x25 } },
      { { 0x30, 0x35, 0x3E, 0x3F }, { 0x180, 0x181, 0x182, 0x183, 0x184, 0x185, 0x186, 0x187 },
        nullptr } },

    // iNES 52: 1 MiB PRG and CHR; the first $6000 write locks.
    { "52 power-on", 52, nullptr, 1024, 1024, {},
      { { 0, 1, 30, 31 }, { 0, 1, 2, 3, 4, 5, 6, 7 }, nullptr } },
    { "52 128 KiB PRG block 7, CHR block 2", 52, nullptr, 1024, 1024, { { 0x6000, 0x0F } },
      { { 0x70, 0x71, 0x7E, 0x7F }, { 0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107 },
        nullptr } },
    { "52 256 KiB PRG block, 128 KiB CHR block 7", 52, nullptr, 1024, 1024, { { 0x6000, 0x74 } },
      { { 0x40, 0x41, 0x5E, 0x5F }, { 0x380, 0x381, 0x382, 0x383, 0x384, 0x385, 0x386, 0x387 },
        nullptr } },
    { "52 a second write goes to the WRAM", 52, nullptr, 1024, 1024,
      { { 0x6000, 0x0F }, { 0x6000, 0x00 } },
      { { 0x70, 0x71, 0x7E, 0x7F }, { 0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107 },
        nullptr } },

    // iNES 205: 512 KiB PRG and CHR; the register at A11 = 1, A13-A14 = 1.
    { "205 power-on", 205, nullptr, 512, 512, {},
      { { 0, 1, 30, 31 }, { 0, 1, 2, 3, 4, 5, 6, 7 }, nullptr } },
    { "205 block 1", 205, nullptr, 512, 512, { { 0x6801, 1 } },
      { { 0x10, 0x11, 0x1E, 0x1F }, { 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87 }, nullptr } },
    { "205 block 2: 128 KiB", 205, nullptr, 512, 512, { { 0x6800, 2 } },
      { { 0x20, 0x21, 0x2E, 0x2F }, { 0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107 },
        nullptr } },
    { "205 block 3 at $7800", 205, nullptr, 512, 512, { { 0x7800, 3 } },
      { { 0x30, 0x31, 0x3E, 0x3F }, { 0x180, 0x181, 0x182, 0x183, 0x184, 0x185, 0x186, 0x187 },
        nullptr } },
    { "205 $6000 is not the register", 205, nullptr, 512, 512, { { 0x6000, 3 }, { 0x4020, 3 } },
      { { 0, 1, 30, 31 }, { 0, 1, 2, 3, 4, 5, 6, 7 }, nullptr } },
};
// clang-format on

class Mmc3Multicarts : public testing::TestWithParam<Mmc3RigCase> {};

// The round trip inside the run powers the machine on and overwrites the extra registers, the bank
// registers and the maps before loading. The second check therefore passes only if the load
// rebuilds the windows from what was saved.
TEST_P(Mmc3Multicarts, WritesMapBanksAndAStateRoundTripKeepsThem)
{
    Mmc3Rig_RunCase(GetParam());
}

// The rows run as Multicart/Mmc3Multicarts, separate from the plain tests below that share the
// suite name. A failing row is printed by its description through PrintTo.
INSTANTIATE_TEST_SUITE_P(Multicart, Mmc3Multicarts, testing::ValuesIn(MulticartCases));

// Ties each mapper number to its init function and fixes the exact order of the state tags.
// Loading an image is what fills the extra registry, so every row loads one before the tags are
// read.
TEST(Mmc3Multicarts, BoardsHaveTheirRowsAndStateEntries)
{
    // These tags are expected for every board here, in registration order. Mmc3Rig_Tags flattens
    // nested tables, so the comparison does not depend on how the entries are grouped.
    static const std::vector<std::string> Core = {"REGS", "CMD", "A000", "A001",
                                                  "IRQR", "IRQC", "IRQL", "IRQA"};
    struct Row {
        int mapper;
        BoardInit init;
        // Decides whether a WRAM tag is expected ahead of the core tags. Board 49 has no work RAM,
        // so its list is 9 tags long and the others have 10.
        bool wram;
    } rows[] = {
        { 44, Board44_Init, true }, { 45, Board45_Init, true }, { 49, Board49_Init, false },
        { 52, Board52_Init, true }, { 205, Board205_Init, true },
    };
    for (const Row &row : rows) {
        // Stops the test on a missing row, since the next line dereferences the result.
        ASSERT_NE(Board_FindInes(uint32_t(row.mapper)), nullptr) << row.mapper;
        EXPECT_EQ(Board_FindInes(uint32_t(row.mapper))->init, row.init) << row.mapper;
        // The boards are loaded one after another in the same process. An entry left over from the
        // previous board would make the list too long and fail the comparison.
        ASSERT_TRUE(Mmc3Rig_LoadInes(row.mapper, 128, 128));
        std::vector<std::string> expected;
        if (row.wram)
            expected.push_back("WRAM");
        expected.insert(expected.end(), Core.begin(), Core.end());
        expected.push_back("EXPR");
        EXPECT_EQ(Mmc3Rig_Tags(), expected) << row.mapper;
    }
    // The UNIF name has its own lookup table and init function; the decode itself is covered by
    // its row in the case table.
    ASSERT_NE(Board_FindUnif("SuperHIK8in1"), nullptr);
    EXPECT_EQ(Board_FindUnif("SuperHIK8in1")->init, SuperHik8in1_Init);
}

// Follows the lock through its whole life: set by the fourth write, respected by the fifth, and
// released by a reset that clears X3.
TEST(Mmc3Multicarts, Board45LockSendsWritesToTheWorkRamAndResetKeepsOnlyX0)
{
    ASSERT_TRUE(Mmc3Rig_LoadInes(45, 1024, 1024));
    // The values land in X0 to X3 in order. $70 is the $30 used in the table plus bit 6, so the
    // lock closes only once all four registers are filled.
    for (uint8_t v : {0x10, 0x20, 0x0F, 0x70})   // X3 bit 6: locked
        TestRig_Write(0x6000, v);
    // Without the lock this fifth write would go to X0 and leave $99 there. Reading $99 from
    // memory and $10 from X0 shows where it went.
    TestRig_Write(0x6123, 0x99);
    EXPECT_EQ(TestRig_Peek(0x6123), 0x99);
    EXPECT_EQ(mmc3State.extraRegs[0], 0x10);
    EXPECT_EQ(mmc3State.extraRegs[4], 0);
    Core_Reset();
    EXPECT_EQ(mmc3State.extraRegs[0], 0x10);
    // The loop also covers slot 4, which lies beyond X0-X3; the write after the reset has to start
    // at X0 again.
    for (int i = 1; i < 5; i++)
        EXPECT_EQ(mmc3State.extraRegs[i], 0) << i;
    // With X1 and X3 cleared, the PRG window is the first 512 KiB again: 64 banks of 8 KiB, the
    // last being 63. Before the reset X1 = $20 put bank $2F here.
    EXPECT_EQ(Mmc3Rig_PrgAt(0xE000), 63);
    TestRig_Write(0x6000, 0x55);             // unlocked again: X0
    EXPECT_EQ(mmc3State.extraRegs[0], 0x55);
    // Every earlier write to $6000 itself went to a register, so this byte of work RAM still holds
    // 0. A value of $55 would mean the write had reached the memory as well.
    EXPECT_EQ(TestRig_Peek(0x6000), 0);
}

// The same address is first the register and then plain work RAM; only the lock decides which one
// a write reaches.
TEST(Mmc3Multicarts, Board52LocksUntilAReset)
{
    ASSERT_TRUE(Mmc3Rig_LoadInes(52, 1024, 1024));
    TestRig_Write(0x6000, 0x0F);
    // $A5 has to show up in memory while the register keeps $0F, so both destinations are checked.
    TestRig_Write(0x6000, 0xA5);
    EXPECT_EQ(TestRig_Peek(0x6000), 0xA5);
    EXPECT_EQ(mmc3State.extraRegs[0], 0x0F);
    Core_Reset();
    // Bank 31 ends the first 256 KiB block, so the reset has cleared the register; $0F had bank
    // $7F here.
    EXPECT_EQ(Mmc3Rig_PrgAt(0xE000), 31);
    // Accepted only because the reset also released the lock. $74 picks the 256 KiB block that
    // starts at bank $40, and its 32nd bank is $5F.
    TestRig_Write(0x6000, 0x74);
    EXPECT_EQ(Mmc3Rig_PrgAt(0xE000), 0x5F);
}

TEST(Mmc3Multicarts, Board49ReadsOpenBusAtTheRegister)
{
    ASSERT_TRUE(Mmc3Rig_LoadInes(49, 512, 512));
    // The handler is compared rather than a value read, because what open bus returns depends on
    // earlier bus traffic.
    EXPECT_EQ(BusReadTable[0x6000], Bus_OpenBusRead);
    EXPECT_EQ(mmc3State.wram, nullptr);
    // Bit 7 of $A001 has to be set first. Otherwise the $6000 write is ignored, the board never
    // leaves the menu and the reset has nothing to undo.
    TestRig_Write(0xA001, 0x80);
    TestRig_Write(0x6000, 0xC1);
    Core_Reset();                            // the board's reset returns to the menu
    EXPECT_EQ(Mmc3Rig_PrgAt(0x8000), 0);
    // This end of the window tells the modes apart. The menu shows 32 KiB bank 0, so bank 3 is
    // last, while block 0 with MMC3 banking would show bank 15; $8000 reads 0 in both.
    EXPECT_EQ(Mmc3Rig_PrgAt(0xE000), 3);
}

// Power and reset differ on this board, so the order matters: power is checked first, while block
// 3 is still selected, and the reset then clears it.
TEST(Mmc3Multicarts, Board205WorkRamIsReadOnlyAndPowerKeepsTheBlock)
{
    ASSERT_TRUE(Mmc3Rig_LoadInes(205, 512, 512));
    // $6000 has A11 clear, so this is not the register, and the 0 read back shows that the memory
    // did not take the value either.
    TestRig_Write(0x6000, 0x42);
    EXPECT_EQ(TestRig_Peek(0x6000), 0);
    TestRig_Write(0x6800, 3);
    Core_Power();
    EXPECT_EQ(Mmc3Rig_PrgAt(0xE000), 0x3F);
    Core_Reset();
    // Block 0 is 256 KiB, so its last bank is 31, where block 3 ended at $3F.
    EXPECT_EQ(Mmc3Rig_PrgAt(0xE000), 31);
}
