// Unlicensed MMC3 variants: iNES 12, 74, 115, 116, 165, 191, 245, 249, 250 and 254. Each
// case writes registers on a bank-numbered image, checks every window, and checks it again
// after a real save-state round trip.

#include <gtest/gtest.h>

#include "boards/board.h"
#include "boards/mmc3_variant_rig.h"
#include "boards/nintendo/mmc3.h"
#include "core/ppu/ppu.h"
#include "cpu/bus.h"

static constexpr int RAM = MMC3_RIG_RAM;

// clang-format off
static const Mmc3RigCase PirateCases[] = {
    // iNES 12: 512 KiB CHR; $4100 bit 0 lifts the banks at $0000-$0FFF, bit 4 at $1000.
    { "12 both halves from 256 up", 12, nullptr, 128, 512, { { 0x4100, 0x11 }, { 0x8000, 0x80 } },
      { { 0, 1, 14, 15 }, { 260, 261, 262, 263, 256, 257, 258, 259 }, nullptr } },
    { "12 upper half only, at $5FFF", 12, nullptr, 128, 512, { { 0x5FFF, 0x10 }, { 0x8000, 0x80 },
      { 0x8000, 0x00 } },
      { { 0, 1, 14, 15 }, { 0, 1, 2, 3, 260, 261, 262, 263 }, nullptr } },

    // iNES 74: 1 KiB banks 0-3 are the 4 KiB CHR RAM.
    { "74 power-on: RAM at $0000-$0FFF", 74, nullptr, 128, 256, {},
      { { 0, 1, 14, 15 }, { RAM, RAM + 1, RAM + 2, RAM + 3, 4, 5, 6, 7 }, nullptr } },
    { "74 RAM and ROM banks", 74, nullptr, 128, 256,
      { { 0x8000, 0 }, { 0x8001, 8 }, { 0x8000, 2 }, { 0x8001, 3 }, { 0x8000, 3 },
        { 0x8001, 0x84 } },
      { { 0, 1, 14, 15 }, { 8, 9, RAM + 2, RAM + 3, RAM + 3, 0x84, 6, 7 }, nullptr } },

    // iNES 115: 16 KiB override at $6000, CHR A17 at $6001 (512 KiB CHR).
    { "115 16 KiB bank 2 over $8000-$BFFF", 115, nullptr, 128, 512, { { 0x6000, 0x82 } },
      { { 4, 5, 14, 15 }, { 0, 1, 2, 3, 4, 5, 6, 7 }, nullptr } },
    { "115 CHR high bit at the next CHR write", 115, nullptr, 128, 512,
      { { 0x6001, 1 }, { 0x8000, 0x80 } },
      { { 0, 1, 14, 15 }, { 260, 261, 262, 263, 256, 257, 258, 259 }, nullptr } },
    { "115 other addresses only re-apply", 115, nullptr, 128, 512,
      { { 0x6000, 0x82 }, { 0x6002, 0x00 }, { 0x4100, 0x00 } },
      { { 4, 5, 14, 15 }, { 0, 1, 2, 3, 4, 5, 6, 7 }, nullptr } },

    // iNES 116: $4100 bit 2 is CHR A18.
    { "116 $4100 bit 2", 116, nullptr, 128, 512, { { 0x4100, 0x04 } },
      { { 0, 1, 14, 15 }, { 256, 257, 258, 259, 260, 261, 262, 263 }, nullptr } },
    { "116 only $4100 answers", 116, nullptr, 128, 512, { { 0x4101, 0x04 }, { 0x5100, 0x04 } },
      { { 0, 1, 14, 15 }, { 0, 1, 2, 3, 4, 5, 6, 7 }, nullptr } },

    // iNES 165: latch $FD after power: R0 at $0000 (0: the 4 KiB CHR RAM), R2 at $1000.
    { "165 power-on: CHR RAM and R2", 165, nullptr, 128, 128, {},
      { { 0, 1, 14, 15 }, { RAM, RAM + 1, RAM + 2, RAM + 3, 4, 5, 6, 7 }, nullptr } },
    { "165 R0 = 8 shows 4 KiB bank 2", 165, nullptr, 128, 128, { { 0x8000, 0 }, { 0x8001, 8 } },
      { { 0, 1, 14, 15 }, { 8, 9, 10, 11, 4, 5, 6, 7 }, nullptr } },
    { "165 R1 waits for latch $FE", 165, nullptr, 128, 128, { { 0x8000, 1 }, { 0x8001, 0x10 } },
      { { 0, 1, 14, 15 }, { RAM, RAM + 1, RAM + 2, RAM + 3, 4, 5, 6, 7 }, nullptr } },

    // iNES 191: bank bit 7 selects the 2 KiB CHR RAM.
    { "191 RAM and ROM banks", 191, nullptr, 128, 256,
      { { 0x8000, 2 }, { 0x8001, 0x80 }, { 0x8000, 3 }, { 0x8001, 0x83 }, { 0x8000, 4 },
        { 0x8001, 0x7F } },
      { { 0, 1, 14, 15 }, { 0, 1, 2, 3, RAM, RAM + 1, 0x7F, 7 }, nullptr } },

    // iNES 245: 1 MiB PRG, 8 KiB CHR; the last CHR bank value's bit 1 is PRG A19.
    { "245 power-on: R5 = 7 sets A19", 245, nullptr, 1024, 8, {},
      { { 0x40, 0x41, 0x7E, 0x7F }, { 0, 1, 2, 3, 4, 5, 6, 7 }, nullptr } },
    { "245 R5 = 0 clears it", 245, nullptr, 1024, 8, { { 0x8000, 5 }, { 0x8001, 0 } },
      { { 0, 1, 62, 63 }, { 0, 1, 2, 3, 4, 5, 6, 0 }, nullptr } },
    // A state load keeps the saved outer bit, not R5's.
    { "245 A19 from R0, kept across a load", 245, nullptr, 1024, 8,
      { { 0x8000, 5 }, { 0x8001, 0 }, { 0x8000, 0 }, { 0x8001, 0x12 } },
      { { 0x40, 0x41, 0x7E, 0x7F }, { 2, 3, 2, 3, 4, 5, 6, 0 }, nullptr } },

    // iNES 249: $5000 bit 1 turns the scrambling on.
    { "249 scrambled PRG and CHR", 249, nullptr, 512, 256,
      { { 0x5000, 0x02 }, { 0x8000, 6 }, { 0x8001, 2 } },
      { { 8, 1, 62, 63 }, { 0, 1, 2, 3, 32, 33, 34, 35 }, nullptr } },
    { "249 upper PRG banks take the other order", 249, nullptr, 512, 256,
      { { 0x5000, 0x02 }, { 0x8000, 7 }, { 0x8001, 0x24 } },
      { { 0, 32, 62, 63 }, { 0, 1, 2, 3, 32, 33, 34, 35 }, nullptr } },
    { "249 scrambling off: banks as written", 249, nullptr, 512, 256,
      { { 0x5000, 0x02 }, { 0x5000, 0x00 }, { 0x8000, 6 }, { 0x8001, 2 } },
      { { 2, 1, 62, 63 }, { 0, 1, 2, 3, 4, 5, 6, 7 }, nullptr } },
    { "249 only $5000 answers", 249, nullptr, 512, 256, { { 0x5001, 0x02 } },
      { { 0, 1, 62, 63 }, { 0, 1, 2, 3, 4, 5, 6, 7 }, nullptr } },

    // iNES 250: A10 is the register's A0, A0-A7 the value.
    { "250 data on the address lines", 250, nullptr, 128, 128,
      { { 0x8006, 0xFF }, { 0x8405, 0xFF }, { 0xA001, 0x00 } },
      { { 5, 1, 14, 15 }, { 0, 1, 2, 3, 4, 5, 6, 7 }, "AABB" } },
    { "250 CHR inversion", 250, nullptr, 128, 128, { { 0x8080, 0x12 } },
      { { 0, 1, 14, 15 }, { 4, 5, 6, 7, 0, 1, 2, 3 }, "ABAB" } },
};
// clang-format on

class Mmc3Pirate : public testing::TestWithParam<Mmc3RigCase> {};

TEST_P(Mmc3Pirate, WritesMapBanksAndAStateRoundTripKeepsThem)
{
    Mmc3Rig_RunCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Pirate, Mmc3Pirate, testing::ValuesIn(PirateCases));

TEST(Mmc3Pirate, BoardsHaveTheirRowsAndStateEntries)
{
    static const std::vector<std::string> Core = {"REGS", "CMD", "A000", "A001",
                                                  "IRQR", "IRQC", "IRQL", "IRQA"};
    struct Row {
        int mapper;
        BoardInit init;
        bool wram;
        std::vector<std::string> after;
    };
    const Row rows[] = {
        { 12, Board12_Init, true, {"EXPR"} },    { 74, Board74_Init, true, {"CHRR"} },
        { 115, Board115_Init, false, {"EXPR"} }, { 116, Board116_Init, false, {"EXPR"} },
        { 165, Board165_Init, true, {"CHRR", "EXPR"} },
        { 191, Board191_Init, true, {"CHRR"} },  { 245, Board245_Init, true, {"EXPR"} },
        { 249, Board249_Init, true, {"EXPR"} },  { 250, Board250_Init, true, {} },
        { 254, Board254_Init, true, {"EXPR"} },
    };
    for (const Row &row : rows) {
        ASSERT_NE(Board_FindInes(uint32_t(row.mapper)), nullptr) << row.mapper;
        EXPECT_EQ(Board_FindInes(uint32_t(row.mapper))->init, row.init) << row.mapper;
        ASSERT_TRUE(Mmc3Rig_LoadInes(row.mapper, 128, 128));
        std::vector<std::string> expected;
        if (row.wram)
            expected.push_back("WRAM");
        expected.insert(expected.end(), Core.begin(), Core.end());
        expected.insert(expected.end(), row.after.begin(), row.after.end());
        EXPECT_EQ(Mmc3Rig_Tags(), expected) << row.mapper;
    }
}

TEST(Mmc3Pirate, Board12HighBitsWaitForTheNextChrWrite)
{
    ASSERT_TRUE(Mmc3Rig_LoadInes(12, 128, 512));
    TestRig_Write(0x4100, 0x11);
    EXPECT_EQ(Mmc3Rig_ChrAt(0), 0);
    EXPECT_EQ(Mmc3Rig_ChrAt(4), 4);
    TestRig_Write(0x8000, 2);
    TestRig_Write(0x8001, 4);
    EXPECT_EQ(Mmc3Rig_ChrAt(4), 260);
    EXPECT_EQ(Mmc3Rig_ChrAt(0), 0);          // R0 not written yet
    TestRig_Write(0x8000, 0);
    TestRig_Write(0x8001, 0);
    EXPECT_EQ(Mmc3Rig_ChrAt(0), 256);
    Core_Power();
    EXPECT_EQ(Mmc3Rig_ChrAt(0), 0);
    EXPECT_EQ(Mmc3Rig_ChrAt(4), 4);
}

TEST(Mmc3Pirate, Board115ReadsOpenBusFrom4100To7FFF)
{
    ASSERT_TRUE(Mmc3Rig_LoadInes(115, 128, 512));
    for (uint32_t address : {0x4100u, 0x5000u, 0x6000u, 0x7FFFu})
        EXPECT_EQ(BusReadTable[address], Bus_OpenBusRead) << std::hex << address;
}

// Fetching tile $FD or $FE of the upper pattern table flips the latch; a state load then
// shows the latch's own set whatever register index the last select named.
TEST(Mmc3Pirate, Board165LatchFollowsFetchesAndAStateLoadAppliesItsSet)
{
    ASSERT_TRUE(Mmc3Rig_LoadInes(165, 128, 128));
    ASSERT_NE(PpuAddressHook, nullptr);
    TestRig_Write(0x8000, 1);
    TestRig_Write(0x8001, 0x10);             // R1: 4 KiB bank 4
    TestRig_Write(0x8000, 4);
    TestRig_Write(0x8001, 0x0C);             // R4: 4 KiB bank 3
    EXPECT_EQ(Mmc3Rig_ChrAt(0), RAM);
    PpuAddressHook(0x1FE8);
    EXPECT_EQ(mmc3State.extraRegs[0], 0xFE);
    EXPECT_EQ(Mmc3Rig_ChrAt(0), 16);
    EXPECT_EQ(Mmc3Rig_ChrAt(7), 15);
    PpuAddressHook(0x0FE0);                  // the lower table's tiles are not watched
    PpuAddressHook(0x1FC8);
    EXPECT_EQ(mmc3State.extraRegs[0], 0xFE);
    PpuAddressHook(0x1FD8);                  // back to R0 (CHR RAM) and R2
    EXPECT_EQ(Mmc3Rig_ChrAt(0), RAM);
    EXPECT_EQ(Mmc3Rig_ChrAt(4), 4);
    PpuAddressHook(0x1FEF);

    TestRig_Write(0x8000, 6);                // a PRG register selected last
    TestRig_Write(0x8001, 3);
    Mmc3Rig_StateRoundTrip();
    EXPECT_EQ(mmc3State.extraRegs[0], 0xFE);
    EXPECT_EQ(Mmc3Rig_ChrAt(0), 16);
    EXPECT_EQ(Mmc3Rig_ChrAt(4), 12);
    EXPECT_EQ(Mmc3Rig_PrgAt(0x8000), 3);
}

TEST(Mmc3Pirate, Board250FeedsTheIrqRegistersFromTheAddress)
{
    ASSERT_TRUE(Mmc3Rig_LoadInes(250, 128, 128));
    TestRig_Write(0xC002, 0x99);             // latch 2
    TestRig_Write(0xC400, 0x99);             // reload
    TestRig_Write(0xE400, 0x99);             // enable
    EXPECT_EQ(mmc3State.irqLatch, 2);
    EXPECT_EQ(mmc3State.irqEnabled, 1);
    for (int i = 0; i < 3; i++)
        LineIrqHook();
    EXPECT_TRUE(Mmc3Rig_IrqRaised());
    TestRig_Write(0xE000, 0x99);
    EXPECT_FALSE(Mmc3Rig_IrqRaised());
}

// Until the first $8000 write every WRAM read comes back XORed with the last $A001 value.
TEST(Mmc3Pirate, Board254ScramblesWorkRamReadsUntilTheFirstBankSelect)
{
    ASSERT_TRUE(Mmc3Rig_LoadInes(254, 128, 128));
    TestRig_Write(0x6010, 0x0F);
    EXPECT_EQ(TestRig_Read(0x6010), 0x0F);   // X1 still 0
    TestRig_Write(0xA001, 0x5A);
    EXPECT_EQ(TestRig_Read(0x6010), 0x55);
    EXPECT_EQ(mmc3State.a001, 0x5A);          // the core sees the write too
    Mmc3Rig_StateRoundTrip();
    EXPECT_EQ(TestRig_Read(0x6010), 0x55);
    TestRig_Write(0x8000, 6);
    EXPECT_EQ(TestRig_Read(0x6010), 0x0F);
    TestRig_Write(0xA001, 0x33);
    EXPECT_EQ(TestRig_Read(0x6010), 0x0F);
    Core_Power();                            // power clears neither register
    EXPECT_EQ(mmc3State.extraRegs[0], 0xFF);
    EXPECT_EQ(mmc3State.extraRegs[1], 0x33);
}
