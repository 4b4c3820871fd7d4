// The MMC2 and MMC4 boards on bank-numbered images (every 8 KiB of PRG and every 1 KiB of
// CHR holds its own bank number): PRG banking and the CHR latches flipped by the pattern
// fetches of tiles $FD and $FE.

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "support/board_images.h"
#include "support/testroms.h"
#include "boards/board.h"
#include "boards/legacy.h"
#include "core/cart.h"
#include "core/host.h"
#include "core/ppu/ppu.h"
#include "core/ppu/video.h"
#include "core/state.h"
#include "formats/ines.h"

static void Mmc24_Load(int mapper)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(128, 128, mapper)));
    ASSERT_TRUE(headlessHost.errors.empty()) << headlessHost.errors[0];
    ASSERT_NE(PpuAddressHook, nullptr);
}

// The 4 KiB bank shown at a pattern address.
static int Mmc24_Chr4K(uint16_t address)
{
    return TestRig_PatternByte(address) / 4;
}

struct Mmc24PrgCase {
    const char *what;
    int mapper;
    uint16_t address;                        // 0: power-on only
    uint8_t value;
    int prg8000, prgA000, prgC000, prgE000;  // 8 KiB banks
};

// clang-format off
static const Mmc24PrgCase Mmc24PrgCases[] = {
    // what                            mapper address value $8000 $A000 $C000 $E000
    { "MMC2 power-on",                      9, 0x0000, 0x00,    0,   13,   14,   15 },
    { "MMC2 $A000 selects 8 KiB",           9, 0xA000, 0x05,    5,   13,   14,   15 },
    { "MMC2 bank wraps past the chip",      9, 0xAFFF, 0x13,    3,   13,   14,   15 },
    { "MMC2 ignores $8000-$9FFF",           9, 0x9FFF, 0x05,    0,   13,   14,   15 },
    { "MMC4 power-on",                     10, 0x0000, 0x00,    0,    1,   14,   15 },
    { "MMC4 $A000 selects 16 KiB",         10, 0xA000, 0x03,    6,    7,   14,   15 },
    { "MMC4 ignores $8000-$9FFF",          10, 0x8000, 0x03,    0,    1,   14,   15 },
};
// clang-format on

void PrintTo(const Mmc24PrgCase &row, std::ostream *out)
{
    *out << row.what;
}

class Mmc24Prg : public testing::TestWithParam<Mmc24PrgCase> {};

TEST_P(Mmc24Prg, BanksAfterTheWriteAndAStateLoad)
{
    const Mmc24PrgCase &c = GetParam();
    Mmc24_Load(c.mapper);
    if (c.address)
        TestRig_Write(c.address, c.value);
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass ? "after a state load" : "");
        EXPECT_EQ(TestRig_Peek(0x8000), c.prg8000);
        EXPECT_EQ(TestRig_Peek(0xA000), c.prgA000);
        EXPECT_EQ(TestRig_Peek(0xC000), c.prgC000);
        EXPECT_EQ(TestRig_Peek(0xE000), c.prgE000);
        Cart_MapPrg32K(0x8000, 1);
        StateRestoreHook(STATE_FORMAT_VERSION);
    }
}

INSTANTIATE_TEST_SUITE_P(Mmc24, Mmc24Prg, testing::ValuesIn(Mmc24PrgCases));

TEST(Mmc24, LatchesSwitchOnTheFetchOfTilesFdAndFe)
{
    for (int mapper : {9, 10}) {
        SCOPED_TRACE(mapper);
        Mmc24_Load(mapper);
        EXPECT_EQ(Mmc24_Chr4K(0x0000), 0);
        EXPECT_EQ(Mmc24_Chr4K(0x1000), 1);   // CHR 8 KiB bank 0 until $D000/$E000
        TestRig_Write(0xB000, 3);            // latch 0 is $FE: only stored
        EXPECT_EQ(Mmc24_Chr4K(0x0000), 0);
        TestRig_Write(0xC000, 4);            // the $FE bank: mapped now
        EXPECT_EQ(Mmc24_Chr4K(0x0000), 4);
        PpuAddressHook(0x0FD8);              // second plane of tile $FD
        EXPECT_EQ(Mmc24_Chr4K(0x0000), 3);
        PpuAddressHook(0x0FC0);              // tile $FC: nothing
        PpuAddressHook(0x0EE0);              // bits 8-11 not all set: nothing
        PpuAddressHook(0x2FE0);              // not a pattern address
        EXPECT_EQ(Mmc24_Chr4K(0x0000), 3);
        EXPECT_EQ(Mmc24_Chr4K(0x1000), 1);   // the other half did not move
        PpuAddressHook(0x0FEF);
        EXPECT_EQ(Mmc24_Chr4K(0x0000), 4);

        TestRig_Write(0xD000, 6);            // latch 1 is $FE: only stored
        TestRig_Write(0xE000, 7);
        EXPECT_EQ(Mmc24_Chr4K(0x1000), 7);
        PpuAddressHook(0x1FD0);
        EXPECT_EQ(Mmc24_Chr4K(0x1000), 6);
        EXPECT_EQ(Mmc24_Chr4K(0x0000), 4);
        TestRig_Write(0xD000, 8);            // the current latch's bank: mapped at once
        EXPECT_EQ(Mmc24_Chr4K(0x1000), 8);

        // The same tile again re-maps from the register: a bank written behind the
        // board's back is replaced.
        Cart_MapChr4K(0x1000, 0);
        PpuAddressHook(0x1FD3);
        EXPECT_EQ(Mmc24_Chr4K(0x1000), 8);
    }
}

TEST(Mmc24, MirroringAndStateRoundTrip)
{
    Mmc24_Load(9);
    TestRig_Write(0xF000, 0x01);
    EXPECT_EQ(cartMirroring, 0);             // horizontal
    TestRig_Write(0xFFFF, 0x00);
    EXPECT_EQ(cartMirroring, 1);             // vertical

    TestRig_Write(0xB000, 2);
    TestRig_Write(0xC000, 3);
    TestRig_Write(0xD000, 4);
    TestRig_Write(0xE000, 5);
    PpuAddressHook(0x0FD0);                  // latch 0 = $FD: bank 2; latch 1 = $FE: bank 5
    std::vector<uint8_t> regs(LegacyRegisterFile, LegacyRegisterFile + 32);
    uint16_t chr[8];
    std::memcpy(chr, BankRecordChr, sizeof chr);

    PpuAddressHook(0x0FE0);
    PpuAddressHook(0x1FD0);
    TestRig_Write(0xB000, 9);
    std::memcpy(LegacyRegisterFile, regs.data(), 32); // "MPBY" and the records read back
    std::memcpy(BankRecordChr, chr, sizeof chr);
    StateRestoreHook(STATE_FORMAT_VERSION);
    EXPECT_EQ(Mmc24_Chr4K(0x0000), 2);
    EXPECT_EQ(Mmc24_Chr4K(0x1000), 5);
    PpuAddressHook(0x1FD0);                  // the latches came back with the registers
    EXPECT_EQ(Mmc24_Chr4K(0x1000), 4);
    PpuAddressHook(0x0FE0);
    EXPECT_EQ(Mmc24_Chr4K(0x0000), 3);
}

// The fixture's row 0: tile $FD at column 4, $FE at column 10, tile 0 elsewhere; bank 2
// for $FD, bank 3 for $FE (see mmc2_latch.s for the colours).
TEST(Mmc24, RenderedTilesSwitchTheLatchAndTheTriggerTileComesFromTheNewBank)
{
    TestRig_Start();
    ASSERT_TRUE(TestRig_LoadImage(Fixture_Path("mmc2_latch")));
    ASSERT_EQ(TestRig_RunFrames(6), 6);
    auto pixel = [](int column, int y) { return FrameBuffer[y * 256 + column * 8 + 3]; };
    const uint8_t colour1 = 0x80 | 0x16, colour2 = 0x80 | 0x2A, colour3 = 0x80 | 0x30;
    for (int y : {0, 4, 7}) {
        SCOPED_TRACE(y);
        for (int column = 0; column < 4; column++)
            EXPECT_EQ(pixel(column, y), colour2) << column; // latch $FE from the row before
        EXPECT_EQ(pixel(4, y), colour3);     // $FD read from bank 2, already switched
        for (int column = 5; column < 10; column++)
            EXPECT_EQ(pixel(column, y), colour1) << column;
        EXPECT_EQ(pixel(10, y), colour3);    // $FE read from bank 3
        for (int column = 11; column < 32; column++)
            EXPECT_EQ(pixel(column, y), colour2) << column;
    }
    for (int column = 0; column < 32; column++)
        EXPECT_EQ(pixel(column, 12), colour2) << column;
}
