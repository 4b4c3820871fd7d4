// Nintendo's MMC3 variants: iNES 47 (NES-QJ), 118 and UNIF TLSROM/TKSROM (nametables from
// CHR bank bit 7), 119 and UNIF TQROM (CHR ROM and CHR RAM). Each case writes registers
// on a bank-numbered image, checks what every window shows, and checks it again after a
// real save-state round trip.

#include <gtest/gtest.h>

#include "boards/board.h"
#include "boards/mmc3_variant_rig.h"
#include "boards/nintendo/mmc3.h"
#include "core/ppu/ppu.h"
#include "cpu/bus.h"
#include "formats/ines.h"
#include "support/testroms.h"

static constexpr int RAM = MMC3_RIG_RAM;

// clang-format off
static const Mmc3RigCase VariantCases[] = {
    // iNES 47: 256 KiB PRG, 256 KiB CHR; $6000 bit 0 the 128 KiB block.
    { "47 power-on", 47, nullptr, 256, 256, {},
      { { 0, 1, 14, 15 }, { 0, 1, 2, 3, 4, 5, 6, 7 }, "ABAB" } },
    { "47 second game", 47, nullptr, 256, 256, { { 0x6000, 0xFF } },
      { { 16, 17, 30, 31 }, { 128, 129, 130, 131, 132, 133, 134, 135 }, nullptr } },
    { "47 inner banks stay inside the block", 47, nullptr, 256, 256,
      { { 0x7FFF, 1 }, { 0x8000, 6 }, { 0x8001, 0x13 }, { 0x8000, 2 }, { 0x8001, 0xFF } },
      { { 19, 17, 30, 31 }, { 128, 129, 130, 131, 255, 133, 134, 135 }, nullptr } },

    // iNES 118 / TLSROM / TKSROM: bit 7 of the bank at the fetched slot picks the page.
    { "118 power-on: slot 0 bit clear", 118, nullptr, 128, 128, {},
      { { 0, 1, 14, 15 }, { 0, 1, 2, 3, 4, 5, 6, 7 }, "AAAA" } },
    { "118 R0 = $80 pages B, bank bit 7 dropped", 118, nullptr, 128, 128,
      { { 0x8000, 0 }, { 0x8001, 0x84 } },
      { { 0, 1, 14, 15 }, { 4, 5, 2, 3, 4, 5, 6, 7 }, "BBBB" } },
    { "118 $A000 has no effect", 118, nullptr, 128, 128, { { 0xA000, 1 }, { 0xA000, 0 } },
      { { 0, 1, 14, 15 }, { 0, 1, 2, 3, 4, 5, 6, 7 }, "AAAA" } },
    { "118 inverted: slot 0 holds R2", 118, nullptr, 128, 128,
      { { 0x8000, 2 }, { 0x8001, 0x89 }, { 0x8000, 0x80 } },
      { { 0, 1, 14, 15 }, { 9, 5, 6, 7, 0, 1, 2, 3 }, "BBBB" } },
    { "TLSROM R0 = $80", -1, "TLSROM", 128, 128, { { 0x8000, 0 }, { 0x8001, 0x80 } },
      { { 0, 1, 14, 15 }, { 0, 1, 2, 3, 4, 5, 6, 7 }, "BBBB" } },
    { "TKSROM R0 = $80", -1, "TKSROM", 128, 128, { { 0x8000, 0 }, { 0x8001, 0x80 } },
      { { 0, 1, 14, 15 }, { 0, 1, 2, 3, 4, 5, 6, 7 }, "BBBB" } },

    // iNES 119 / TQROM: 64 KiB CHR ROM; bank bit 6 the 8 KiB CHR RAM.
    { "119 ROM and RAM banks", 119, nullptr, 128, 64,
      { { 0x8000, 0 }, { 0x8001, 0x42 }, { 0x8000, 2 }, { 0x8001, 0x47 }, { 0x8000, 3 },
        { 0x8001, 0x05 } },
      { { 0, 1, 14, 15 }, { RAM + 2, RAM + 3, 2, 3, RAM + 7, 5, 6, 7 }, nullptr } },
    { "119 RAM banks wrap at 8 KiB, ROM banks at 64 KiB", 119, nullptr, 128, 64,
      { { 0x8000, 4 }, { 0x8001, 0x7F }, { 0x8000, 5 }, { 0x8001, 0x3F } },
      { { 0, 1, 14, 15 }, { 0, 1, 2, 3, 4, 5, RAM + 7, 63 }, nullptr } },
    { "TQROM ROM and RAM banks", -1, "TQROM", 128, 64, { { 0x8000, 1 }, { 0x8001, 0x44 } },
      { { 0, 1, 14, 15 }, { 0, 1, RAM + 4, RAM + 5, 4, 5, 6, 7 }, nullptr } },
};
// clang-format on

class Mmc3Variants : public testing::TestWithParam<Mmc3RigCase> {};

TEST_P(Mmc3Variants, WritesMapBanksAndAStateRoundTripKeepsThem)
{
    Mmc3Rig_RunCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Nintendo, Mmc3Variants, testing::ValuesIn(VariantCases));

TEST(Mmc3Variants, BoardsHaveTheirRowsAndStateEntries)
{
    static const std::vector<std::string> Core = {"REGS", "CMD", "A000", "A001",
                                                  "IRQR", "IRQC", "IRQL", "IRQA"};
    struct Row {
        int mapper;
        const char *unif;
        BoardInit init;
        std::vector<std::string> before, after;
    };
    const Row rows[] = {
        { 47, nullptr, Board47_Init, {"WRAM"}, {"EXPR"} },
        { 118, nullptr, Board118_Init, {"WRAM"}, {"PPUC"} },
        { 119, nullptr, Tqrom_Init, {}, {"CHRR"} },
        { -1, "TLSROM", Tlsrom_Init, {"WRAM"}, {"PPUC"} },
        { -1, "TKSROM", Tksrom_Init, {"WRAM"}, {"PPUC"} },
        { -1, "TQROM", Tqrom_Init, {}, {"CHRR"} },
    };
    for (const Row &row : rows) {
        std::string name = row.unif ? row.unif : std::to_string(row.mapper);
        if (row.unif) {
            ASSERT_NE(Board_FindUnif(row.unif), nullptr) << name;
            EXPECT_EQ(Board_FindUnif(row.unif)->init, row.init) << name;
            EXPECT_EQ(Board_FindUnif(row.unif)->flags, 0u) << name;
            ASSERT_TRUE(Mmc3Rig_LoadUnif(row.unif, 128, 64));
        } else {
            ASSERT_NE(Board_FindInes(uint32_t(row.mapper)), nullptr) << name;
            EXPECT_EQ(Board_FindInes(uint32_t(row.mapper))->init, row.init) << name;
            ASSERT_TRUE(Mmc3Rig_LoadInes(row.mapper, 128, 64));
        }
        std::vector<std::string> expected = row.before;
        expected.insert(expected.end(), Core.begin(), Core.end());
        expected.insert(expected.end(), row.after.begin(), row.after.end());
        EXPECT_EQ(Mmc3Rig_Tags(), expected) << name;
    }
    // The UNIF names sit between TSROM and TVROM.
    const UnifBoardEntry *tsrom = Board_FindUnif("TSROM");
    ASSERT_NE(tsrom, nullptr);
    EXPECT_STREQ(tsrom[1].name, "TLSROM");
    EXPECT_STREQ(tsrom[2].name, "TKSROM");
    EXPECT_STREQ(tsrom[3].name, "TQROM");
    EXPECT_STREQ(tsrom[4].name, "TVROM");
}

TEST(Mmc3Variants, Board47KeepsItsWorkRamButReadsItAsOpenBus)
{
    ASSERT_TRUE(Mmc3Rig_LoadInes(47, 256, 256, 2));   // battery
    EXPECT_EQ(BusReadTable[0x6000], Bus_OpenBusRead);
    EXPECT_EQ(BusReadTable[0x7FFF], Bus_OpenBusRead);
    EXPECT_EQ(inesBoardRecord.SaveArea[0], mmc3State.wram);
    EXPECT_EQ(inesBoardRecord.SaveSize[0], 8192u);
    TestRig_Write(0x6000, 1);
    Core_Reset();                            // the core's reset keeps the block
    EXPECT_EQ(Mmc3Rig_PrgAt(0xE000), 31);
    Core_Power();                            // power returns to the first game
    EXPECT_EQ(Mmc3Rig_PrgAt(0xE000), 15);
}

// Every PPU address selects the slot whose bank bit drives CIRAM A10: a nametable fetch at
// $2000 + n x $400 looks at slot n.
TEST(Mmc3Variants, Board118NametablePageFollowsEachFetchAndSurvivesAStateLoad)
{
    ASSERT_TRUE(Mmc3Rig_LoadInes(118, 128, 128));
    ASSERT_NE(PpuAddressHook, nullptr);
    TestRig_Write(0x8000, 0);
    TestRig_Write(0x8001, 0x80);             // slots 0 and 1: bit 7 set
    TestRig_Write(0x8000, 1);
    TestRig_Write(0x8001, 0x00);             // slots 2 and 3: clear
    for (uint32_t address : {0x2000u, 0x23FFu, 0x2400u, 0x27C0u}) {
        PpuAddressHook(address);
        EXPECT_EQ(Mmc3Rig_Nametables(), "BBBB") << std::hex << address;
    }
    for (uint32_t address : {0x2800u, 0x2C00u, 0x3C00u}) {
        PpuAddressHook(address);
        EXPECT_EQ(Mmc3Rig_Nametables(), "AAAA") << std::hex << address;
    }
    PpuAddressHook(0x0400);                  // pattern fetches choose a slot as well
    EXPECT_EQ(Mmc3Rig_Nametables(), "BBBB");
    PpuAddressHook(0x0C00);
    EXPECT_EQ(Mmc3Rig_Nametables(), "AAAA");

    // The fetched slot is saved: slot 3's bit comes back, rebuilt from R1.
    std::vector<uint8_t> state;
    ASSERT_EQ(State_WriteMemory(&state), 1);
    PpuAddressHook(0x2000);
    ASSERT_EQ(Mmc3Rig_Nametables(), "BBBB");
    ASSERT_EQ(State_ReadMemory(state.data(), state.size(), 1), 1);
    EXPECT_EQ(Mmc3Rig_Nametables(), "AAAA");
    PpuAddressHook(0x2400);
    EXPECT_EQ(Mmc3Rig_Nametables(), "BBBB");

    TestRig_Write(0x8000, 1);                // writing the fetched slot's bank switches at once
    TestRig_Write(0x8001, 0x80);
    PpuAddressHook(0x2800);
    EXPECT_EQ(Mmc3Rig_Nametables(), "BBBB");
    TestRig_Write(0x8001, 0x00);
    EXPECT_EQ(Mmc3Rig_Nametables(), "AAAA");
}

TEST(Mmc3Variants, TksromKeepsItsWorkRamOnBatteryTlsromNever)
{
    ASSERT_TRUE(Mmc3Rig_LoadUnif("TKSROM", 128, 128, 1));
    EXPECT_EQ(inesBoardRecord.SaveArea[0], mmc3State.wram);
    ASSERT_TRUE(Mmc3Rig_LoadUnif("TLSROM", 128, 128, 1));
    EXPECT_NE(mmc3State.wram, nullptr);
    EXPECT_EQ(inesBoardRecord.SaveArea[0], nullptr);
}

TEST(Mmc3Variants, TqromChrRamTakesPatternWritesAndIsSaved)
{
    ASSERT_TRUE(Mmc3Rig_LoadInes(119, 128, 64));
    EXPECT_EQ(ChrChipSlots[CHIP_BOARD_RAM].data, mmc3State.chrRam);
    EXPECT_EQ(ChrChipSlots[CHIP_BOARD_RAM].size, 8192u);
    TestRig_Write(0x8000, 2);
    TestRig_Write(0x8001, 0x43);
    EXPECT_TRUE(chrPageWritableMask & 0x10);
    EXPECT_FALSE(chrPageWritableMask & 0x20);
    mmc3State.chrRam[3 * 1024 + 100] = 0x77;
    Mmc3Rig_StateRoundTrip();
    EXPECT_EQ(TestRig_PatternByte(0x1000 + 100), 0x77);
}

// An image without CHR ROM runs on the loader's CHR RAM, already saved as "CHRR": the
// board's own CHR RAM then takes another tag, and both come back from a state.
TEST(Mmc3Variants, BoardChrRamBesideTheLoadersKeepsATagOfItsOwn)
{
    ASSERT_TRUE(Mmc3Rig_LoadInes(119, 128, 0));
    ASSERT_NE(loaderChrRam, nullptr);
    std::vector<std::string> tags = Mmc3Rig_Tags();
    ASSERT_FALSE(tags.empty());
    EXPECT_EQ(tags.front(), "CHRR");
    EXPECT_EQ(tags.back(), "BCHR");
    TestRig_Write(0x8000, 2);
    TestRig_Write(0x8001, 0x41);             // $1000: board RAM 1 KiB unit 1
    TestRig_Write(0x8000, 3);
    TestRig_Write(0x8001, 0x05);             // $1400: the loader's RAM, unit 5
    mmc3State.chrRam[1024 + 9] = 0x19;
    loaderChrRam[5 * 1024 + 9] = 0x59;
    Mmc3Rig_StateRoundTrip();
    EXPECT_EQ(TestRig_PatternByte(0x1000 + 9), 0x19);
    EXPECT_EQ(TestRig_PatternByte(0x1400 + 9), 0x59);
}

// The same through the picture unit's own $2006/$2007 accesses, in a running program.
TEST(Mmc3Variants, Board118PpuAccessesPickTheNametablePageByTheirSlot)
{
    TestRig_Start();
    ASSERT_TRUE(TestRig_LoadImage(Fixture_Path("txsrom_nametables")));
    TestRigResult result = TestRig_RunUntilResult(60);
    ASSERT_EQ(result.status, 0) << TestRig_Describe(result);
    EXPECT_EQ(TestRig_Peek(0x6100), 0x11) << "$2400 shows what $2000 wrote (page B)";
    EXPECT_EQ(TestRig_Peek(0x6101), 0x22) << "$2C00 shows what $2800 wrote (page A)";
    EXPECT_EQ(TestRig_Peek(0x6102), 0x11) << "$A000 does not reach the nametables";
    EXPECT_EQ(NametableRam[1024], 0x11);
    EXPECT_EQ(NametableRam[0], 0x22);
}
