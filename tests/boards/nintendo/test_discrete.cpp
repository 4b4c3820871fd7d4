// Discrete and latch boards on bank-numbered images: every 8 KiB of PRG and every 1 KiB
// of CHR holds its own bank number, so a read says what is mapped.

#include <string>

#include <gtest/gtest.h>

#include "support/board_images.h"
#include "boards/board.h"
#include "formats/ines.h"
#include "boards/legacy.h"
#include "core/cart.h"
#include "core/driver.h"
#include "core/host.h"
#include "core/ppu/ppu.h"
#include "core/state.h"

// A state load re-derives the maps from the registers: scramble what the registers
// drive, then restore. (CNROM's program banks are fixed: its registers drive CHR only.)
static void Discrete_ScrambleAndRestore(void)
{
    if (inesMapper != 3)
        Cart_MapPrg8K(0x8000, 1);
    if (ChrChipSlots[0].data && !ChrChipSlots[0].isRam)
        Cart_MapChr8K(0);
    // A failed ASSERT leaves just the function it stands in, which must return void. The calling
    // test goes on to its next line after a failure here.
    ASSERT_NE(StateRestoreHook, nullptr);
    StateRestoreHook(STATE_FORMAT_VERSION);
}

// One row is one power-on, at most one register write and the banks expected afterwards. Expected
// numbers count 8 KiB and 1 KiB units, while a register may count larger ones: UNROM value 0x09
// picks 16 KiB bank 9, read as 18. On 128 KiB, value 0x0A wraps to 10 mod 8 = 2, read as 4.
struct LatchCase {
    const char *what;
    int mapper;
    // A chrKiB of 0 gives an image without CHR ROM. There are no bank numbers to read then, so
    // such rows carry -1 in both CHR columns.
    int prgKiB, chrKiB;
    uint16_t address;
    // Boards split this byte differently. Mapper 11 takes PRG from the low half and CHR from the
    // high half, so 0x32 gives 32 KiB bank 2 (read as 8) and 8 KiB bank 3 (read as 24). GxROM has
    // them the other way round: 0x21 gives 8 for both.
    uint8_t value;
    int prg8000, prgC000;                    // 8 KiB bank numbers seen there
    int chr0000, chr1000;                    // 1 KiB bank numbers seen there (-1: not checked)
};

// clang-format off
static const LatchCase LatchCases[] = {
    // what                        mapper prg  chr  address value  $8000 $C000 $0000 $1000
    { "UNROM power-on",                2, 256,   0, 0x0000, 0x00,     0,   30,   -1,   -1 },
    { "UNROM 256 KiB: bank 9",         2, 256,   0, 0x8000, 0x09,    18,   30,   -1,   -1 },
    { "UNROM wraps past the chip",     2, 128,   0, 0x8000, 0x0A,     4,   14,   -1,   -1 },
    { "CNROM CHR bank 3",              3,  32,  32, 0x8000, 0x03,     0,    2,   24,   28 },
    { "CNROM keeps 2 bits",            3,  32,  32, 0xFFFF, 0xFE,     0,    2,   16,   20 },
    { "AxROM PRG bank 3",              7, 128,   0, 0x8000, 0x13,    12,   14,   -1,   -1 },
    { "mapper 11 PRG and CHR",        11, 128,  64, 0x8000, 0x32,     8,   10,   24,   28 },
    { "mapper 144 ignores $8000",    144, 128,  64, 0x8000, 0x32,     0,    2,    0,    4 },
    { "mapper 34 at $7FFD",           34, 128,   8, 0x7FFD, 0x02,     8,   10,    0,    4 },
    { "GxROM (66)",                   66, 128,  32, 0x8000, 0x21,     8,   10,    8,   12 },
    { "mapper 70",                    70, 128,  64, 0x6000, 0x23,     4,   14,   24,   28 },
    { "mapper 78",                    78, 128,  64, 0x8000, 0x25,    10,   14,   16,   20 },
    { "mapper 87 takes bits 1-2",     87,  32,  32, 0x6000, 0x06,     0,    2,   24,   28 },
    { "mapper 94",                    94, 128,   0, 0x8000, 0x0C,     6,   14,   -1,   -1 },
    { "mapper 107",                  107, 128,  64, 0x8000, 0x05,     8,   10,   40,   44 },
    { "mapper 140 at $6000 only",    140, 128,  64, 0x6000, 0x13,     4,    6,   24,   28 },
    { "mapper 152",                  152, 128,  64, 0x8000, 0x35,     6,   14,   40,   44 },
};
// clang-format on

void PrintTo(const LatchCase &row, std::ostream *out)
{
    *out << row.what;
}

class LatchBoards : public testing::TestWithParam<LatchCase> {};

// The first pass checks what the write mapped, the second what the restore hook rebuilt from the
// registers after the maps were scrambled.
TEST_P(LatchBoards, WriteSelectsBanksAndSurvivesAStateLoad)
{
    const LatchCase &c = GetParam();
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(c.prgKiB, c.chrKiB, c.mapper)))
        << headlessHost.messages;
    // The streamed text is evaluated only when the check fails, so errors[0] is not touched while
    // the list is empty.
    EXPECT_TRUE(headlessHost.errors.empty()) << headlessHost.errors[0];
    // Address 0 marks a power-on row: nothing is written and the board's initial banks are
    // checked.
    if (c.address)
        TestRig_Write(c.address, c.value);
    for (int pass = 0; pass < 2; pass++) {
        EXPECT_EQ(TestRig_Peek(0x8000), c.prg8000) << (pass ? "after a state load" : "");
        EXPECT_EQ(TestRig_Peek(0xC000), c.prgC000) << (pass ? "after a state load" : "");
        // chr0000 decides for both CHR columns, so a row cannot skip just one of them.
        if (c.chr0000 >= 0) {
            EXPECT_EQ(TestRig_PatternByte(0x0000), c.chr0000);
            EXPECT_EQ(TestRig_PatternByte(0x1000), c.chr1000);
        }
        Discrete_ScrambleAndRestore();
    }
}

// The tests are numbered by their place in the table, so a row inserted in the middle renumbers
// those after it. PrintTo supplies the readable name.
INSTANTIATE_TEST_SUITE_P(Discrete, LatchBoards, testing::ValuesIn(LatchCases));

TEST(DiscreteBoards, Mapper34StopsWorkRamAtItsRegisters)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(128, 8, 34)));
    TestRig_Write(0x7FFC, 0x77);
    // Value 1 picks 32 KiB bank 1, whose first 8 KiB bank is 4. The neighbouring byte at $7FFC
    // must still behave as RAM.
    TestRig_Write(0x7FFD, 0x01);
    EXPECT_EQ(TestRig_Peek(0x7FFC), 0x77);
    EXPECT_EQ(TestRig_Peek(0x7FFD), 0x00);   // the register, not RAM
    EXPECT_EQ(TestRig_Peek(0x8000), 4);
}

TEST(DiscreteBoards, OneScreenAndInvertedMirroring)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(128, 0, 7)));
    EXPECT_EQ(cartMirroring, 0x10);
    // Bit 4 picks the page: clear gives 0x10, set gives 0x11.
    TestRig_Write(0x8000, 0x10);
    EXPECT_EQ(cartMirroring, 0x11);
    // Comparing the first and last tables is enough to tell one-screen from the two-page layouts:
    // both AABB and ABAB put different pages there.
    EXPECT_EQ(NametableMap[0], NametableMap[3]);

    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(128, 0, 93)));
    TestRig_Write(0x8000, 0x01);
    EXPECT_EQ(cartMirroring, 0);             // bit 0 set: horizontal
    TestRig_Write(0x8000, 0x00);
    EXPECT_EQ(cartMirroring, 1);

    TestRig_Start();                         // four-screen: nothing changes
    ASSERT_TRUE(BoardImage_Load(BoardImage(128, 0, 93, INES_FOUR_SCREEN)));
    // The pointer is taken before the write, so a remapped table is noticed even if cartMirroring
    // still reads 2.
    uint8_t *page2 = NametableMap[2];
    TestRig_Write(0x8000, 0x01);
    EXPECT_EQ(cartMirroring, 2);
    EXPECT_EQ(NametableMap[2], page2);

    Legacy_SetOneScreen(5);                  // above 1 counts as 1 (on a plain image)
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(32, 8, 66)));
    Legacy_SetOneScreen(5);
    EXPECT_EQ(cartMirroring, 0x11);
}

TEST(DiscreteBoards, CpromHasSixteenKibOfChrRam)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(32, 0, 13)));
    ASSERT_NE(loaderChrRam, nullptr);
    EXPECT_EQ(ChrChipSlots[0].size, 16384u);
    // CHR RAM holds no bank numbers of its own, so the test marks the first byte of each 4 KiB
    // page with 0xA0 to 0xA3.
    for (int page = 0; page < 4; page++)
        loaderChrRam[page * 4096] = uint8_t(0xA0 + page);
    EXPECT_EQ(TestRig_PatternByte(0x0000), 0xA0);   // power-on: 8 KiB bank 0
    EXPECT_EQ(TestRig_PatternByte(0x1000), 0xA1);
    TestRig_Write(0x8000, 0x02);
    EXPECT_EQ(TestRig_PatternByte(0x0000), 0xA0);   // always the first 4 KiB
    EXPECT_EQ(TestRig_PatternByte(0x1000), 0xA2);
    Discrete_ScrambleAndRestore();
    EXPECT_EQ(TestRig_PatternByte(0x1000), 0xA2);
}

TEST(DiscreteBoards, Mapper96FollowsTheNameTableQuarter)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(128, 0, 96)));
    // This board's pattern memory is RAM in the shared pool. Eight 4 KiB banks are marked 0x60 to
    // 0x67.
    uint8_t *ram = BoardMemoryPool + POOL_EXTRA_RAM;
    for (int bank = 0; bank < 8; bank++)
        ram[bank * 4096] = uint8_t(0x60 + bank);
    ASSERT_NE(PpuAddressHook, nullptr);
    // Address bits 8-9 give the quarter: 0x2100 is quarter 1, so $0000 shows bank 1. $1000 stays
    // on bank 3 of the group of four.
    PpuAddressHook(0x2100);
    EXPECT_EQ(TestRig_PatternByte(0x0000), 0x61);
    EXPECT_EQ(TestRig_PatternByte(0x1000), 0x63);
    // Bit 2 of the value picks the upper group of four banks. The latched quarter is kept, so
    // banks 1 and 3 become 1 + 4 = 5 and 3 + 4 = 7.
    TestRig_Write(0x8000, 0x04);
    EXPECT_EQ(TestRig_PatternByte(0x0000), 0x65);
    EXPECT_EQ(TestRig_PatternByte(0x1000), 0x67);
    // 0x2400 lies in the second name table, but its bits 8-9 are 0, so the result is bank 0 + 4.
    PpuAddressHook(0x2400);
    EXPECT_EQ(TestRig_PatternByte(0x0000), 0x64);
    // Bits 8-9 of this address are 1, so 0x65 would show if the hook took it for a name table
    // address.
    PpuAddressHook(0x0100);                  // pattern fetches change nothing
    EXPECT_EQ(TestRig_PatternByte(0x0000), 0x64);
}

TEST(DiscreteBoards, Mapper185ShowsFillWhileChrIsDisabled)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(32, 8, 185)));
    EXPECT_EQ(TestRig_PatternByte(0x0123), 0xFF);
    TestRig_Write(0x8000, 0x02);
    // Offset 0x0400 lies in 1 KiB bank 1, so real CHR data reads as 1 and cannot be confused with
    // the 0xFF fill.
    EXPECT_EQ(TestRig_PatternByte(0x0400), 1);
    TestRig_Write(0x8000, 0x00);
    EXPECT_EQ(TestRig_PatternByte(0x0400), 0xFF);
    LegacyRegisterFile[0] = 3;               // restored register: enable re-applied
    Discrete_ScrambleAndRestore();
    EXPECT_EQ(TestRig_PatternByte(0x0400), 1);
}

TEST(DiscreteBoards, Mapper156IgnoresTheGapsOfItsRange)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(128, 64, 156)));
    TestRig_Write(0xC001, 9);
    EXPECT_EQ(TestRig_PatternByte(0x0400), 9);
    // Bank 12 differs from the 9 already mapped, so a gap address treated as a mirror of $C001
    // would show.
    TestRig_Write(0xC004, 12);
    TestRig_Write(0xC00C, 12);
    EXPECT_EQ(TestRig_PatternByte(0x0400), 9);
    // $C008-$C00B continue with the upper pattern table: $C00A is slot 4 + 2 = 6, at 6 * 0x400 =
    // 0x1800.
    TestRig_Write(0xC00A, 17);
    EXPECT_EQ(TestRig_PatternByte(0x1800), 17);
    // The PRG register counts 16 KiB banks, so 3 is read as 8 KiB bank 6.
    TestRig_Write(0xC010, 3);
    EXPECT_EQ(TestRig_Peek(0x8000), 6);
}

TEST(LegacyBoards, MapperZeroRunsOnTheDefaultsAndAddsNoRecords)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(32, 8, 0)));
    EXPECT_TRUE(headlessHost.errors.empty());
    EXPECT_EQ(TestRig_Peek(0x8000), 0);
    EXPECT_EQ(TestRig_Peek(0xC000), 2);
    // A tag may be null. EXPECT_STRNE accepts that and counts it as different from the text.
    for (int i = 0; i < stateExtraCount; i++) {
        EXPECT_STRNE(StateExtraRegistry[i].tag, "MPBY");
        EXPECT_STRNE(StateExtraRegistry[i].tag, "PBL");
    }
    // The records hold 8 KiB bank numbers, and 0xFE and 0xFF count from the end of the chip. On
    // this 32 KiB image 0xFE wraps to 254 mod 4 = 2, the bank seen at $C000 above.
    EXPECT_EQ(BankRecordPrg[2], 0xFE);
    EXPECT_EQ(BankRecordPrg[3], 0xFF);
}

TEST(LegacyBoards, RecordedBanksComeBackAfterAStateLoad)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(128, 64, 66)));
    // 16 KiB bank -1 is recorded as two 8 KiB halves, -2 and -1, kept as bytes.
    Legacy_SetPrg16K(0xC000, -1);
    EXPECT_EQ(BankRecordPrg[2], 0xFE);
    EXPECT_EQ(BankRecordPrg[3], 0xFF);
    // This moves the maps away and leaves the records alone, so the banks read below can come only
    // from the restore.
    Cart_MapPrg32K(0x8000, 0);
    Legacy_RestoreState(STATE_FORMAT_VERSION);
    EXPECT_EQ(TestRig_Peek(0xC000), 14);     // 0xFE wraps to the last two 8 KiB banks
    EXPECT_EQ(TestRig_Peek(0xE000), 15);
}

TEST(LegacyBoards, WorkRamIsClearedAtPowerUnlessBatteryBacked)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(32, 8, 0)));
    TestRig_Write(0x6000, 0x42);
    // Power is cycled without loading the image again, so the byte's fate depends on the board's
    // power-on handling.
    Core_Power();
    EXPECT_EQ(TestRig_Peek(0x6000), 0x00);

    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(32, 8, 0, INES_BATTERY)));
    TestRig_Write(0x6000, 0x42);
    Core_Power();
    EXPECT_EQ(TestRig_Peek(0x6000), 0x42);
    TestRig_Close();
}

TEST(LegacyBoards, RestoreReappliesTheSavedMirroring)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(128, 0, 7)));
    TestRig_Write(0x8000, 0x10);             // page B, as the state saved it
    uint8_t *pageB = NametableMap[0];
    TestRig_Write(0x8000, 0x00);             // page A when the state is loaded
    // If both writes had left the same page mapped, the final checks would pass without a restore.
    ASSERT_NE(NametableMap[0], pageB);
    // Assigning the variable moves no table; the restore has to turn it into pointers.
    cartMirroring = 0x11;                    // "MIRR" read back from the state
    Legacy_RestoreState(STATE_FORMAT_VERSION);
    EXPECT_EQ(NametableMap[0], pageB);
    EXPECT_EQ(NametableMap[3], pageB);
}

TEST(InesBoards, NewStyleBoardsFindThePoolZeroedAndFourScreenStatesKeepTheirTables)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(32, 8, 0)));
    TestRig_Write(0x6000, 0x5A);             // the previous game's work RAM
    BoardMemoryPool[POOL_CHR_RAM] = 0x77;
    // The second image is loaded without a fresh TestRig_Start, so the bytes dirtied above are
    // still there for the load to clear.
    ASSERT_TRUE(BoardImage_Load(BoardImage(64, 0, 2)));
    // One byte per 4 KiB is sampled, and the first nonzero one ends the test.
    for (uint32_t i = 0; i < BOARD_POOL_SIZE; i += 4096)
        ASSERT_EQ(BoardMemoryPool[i], 0) << "pool offset " << i;

    TestRig_Start();                         // mapper 99's rule makes it four-screen
    ASSERT_TRUE(BoardImage_Load(BoardImage(32, 8, 99)));
    bool found = false;
    // The null check comes first because a std::string must not be built from a null pointer.
    for (int i = 0; i < stateExtraCount; i++)
        found |= StateExtraRegistry[i].tag && std::string(StateExtraRegistry[i].tag) == "EXNR";
    EXPECT_TRUE(found);
}
