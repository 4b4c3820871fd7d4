// MMC3 boards with rearranged registers: iNES 114, 182, 215, 217 and UNIF 8237, H2288,
// Super24in1SC03. Each case writes registers on a bank-numbered image, checks every
// window and the nametables, and checks them again after a real save-state round trip;
// the boards with their own IRQ decoding are run through the line hook.

#include <gtest/gtest.h>

#include "boards/board.h"
#include "boards/mmc3_variant_rig.h"
#include "boards/nintendo/mmc3.h"
#include "core/ppu/ppu.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

static constexpr int RAM = MMC3_RIG_RAM;

// clang-format off
static const Mmc3RigCase ScrambledCases[] = {
    // iNES 114: 256 KiB PRG and CHR; select at $A000 through P114, data at $C000.
    { "114 power-on", 114, nullptr, 256, 256, {},
      { { 0, 1, 30, 31 }, { 0, 1, 2, 3, 4, 5, 6, 7 }, "ABAB" } },
    { "114 index 6 is R2; a second data write is dropped", 114, nullptr, 256, 256,
      { { 0xA000, 0x06 }, { 0xC000, 0x10 }, { 0xC000, 0x20 } },
      { { 0, 1, 30, 31 }, { 0, 1, 2, 3, 0x10, 5, 6, 7 }, nullptr } },
    { "114 index 4 is R6, mode bits kept", 114, nullptr, 256, 256,
      { { 0xA000, 0x44 }, { 0xC000, 9 } },
      { { 30, 1, 9, 31 }, { 0, 1, 2, 3, 4, 5, 6, 7 }, nullptr } },
    { "114 mirroring at $8000, kept across a load", 114, nullptr, 256, 256,
      { { 0x9FFF, 0 }, { 0x8000, 1 } },
      { { 0, 1, 30, 31 }, { 0, 1, 2, 3, 4, 5, 6, 7 }, "AABB" } },
    { "114 16 KiB mode", 114, nullptr, 256, 256, { { 0x6000, 0x83 } },
      { { 6, 7, 6, 7 }, { 0, 1, 2, 3, 4, 5, 6, 7 }, nullptr } },

    // iNES 182: the select drops bits 6-7 and needs no handshake.
    { "182 $A000 = $46 keeps PRG mode 0", 182, nullptr, 256, 256,
      { { 0x8000, 6 }, { 0x8001, 9 }, { 0xA000, 0x46 }, { 0xC000, 0x10 }, { 0xC000, 0x11 } },
      { { 0, 1, 30, 31 }, { 0, 1, 2, 3, 0x11, 5, 6, 7 }, nullptr } },
    { "182 index 4 is R6", 182, nullptr, 256, 256, { { 0xA000, 4 }, { 0xC000, 12 } },
      { { 12, 1, 30, 31 }, { 0, 1, 2, 3, 4, 5, 6, 7 }, nullptr } },
    { "182 mirroring at $8001", 182, nullptr, 256, 256, { { 0x8001, 1 } },
      { { 0, 1, 30, 31 }, { 0, 1, 2, 3, 4, 5, 6, 7 }, "AABB" } },

    // iNES 215: 512 KiB PRG and CHR; after power X1 = $FF, X2 = 4 (scrambled decoding).
    { "215 power-on", 215, nullptr, 512, 512, {},
      { { 0x20, 0x21, 0x3E, 0x3F }, { 0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107 },
        "ABAB" } },
    { "215 $8000 ignored, data without select dropped", 215, nullptr, 512, 512,
      { { 0x8000, 7 }, { 0x8001, 9 } },
      { { 0x20, 0x21, 0x3E, 0x3F }, { 0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107 },
        nullptr } },
    { "215 index 6 is R7", 215, nullptr, 512, 512, { { 0xA000, 6 }, { 0x8001, 5 } },
      { { 0x20, 0x25, 0x3E, 0x3F }, { 0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107 },
        nullptr } },
    { "215 mirroring from bit 7 at $C000", 215, nullptr, 512, 512, { { 0xC000, 0x80 } },
      { { 0x20, 0x21, 0x3E, 0x3F }, { 0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107 },
        "AABB" } },
    { "215 $5007 = 0: plain MMC3 decoding", 215, nullptr, 512, 512,
      { { 0x8000, 6 }, { 0x5007, 0 }, { 0x8000, 6 }, { 0x8001, 9 }, { 0xA000, 1 } },
      { { 0x29, 0x21, 0x3E, 0x3F }, { 0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107 },
        "AABB" } },
    { "215 16 KiB mode and outer bits", 215, nullptr, 512, 512,
      { { 0x5001, 0x00 }, { 0x5000, 0x85 } },
      { { 10, 11, 10, 11 }, { 0, 1, 2, 3, 4, 5, 6, 7 }, nullptr } },
    { "215 128 KiB halves", 215, nullptr, 512, 512, { { 0x5001, 0x10 }, { 0x5000, 0x00 } },
      { { 0x10, 0x11, 0x1E, 0x1F }, { 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87 }, nullptr } },

    // iNES 217: 1 MiB PRG and CHR; after power X1 = $FF, X2 = 3.
    { "217 power-on: 256 KiB half 3, banks masked with $1F", 217, nullptr, 1024, 1024, {},
      { { 0x60, 0x61, 0x7E, 0x7F }, { 0x300, 0x301, 0x302, 0x303, 0x304, 0x305, 0x306, 0x307 },
        "ABAB" } },
    { "217 index 1 is R6", 217, nullptr, 1024, 1024, { { 0x8001, 1 }, { 0xA000, 0x0A } },
      { { 0x6A, 0x61, 0x7E, 0x7F }, { 0x300, 0x301, 0x302, 0x303, 0x304, 0x305, 0x306, 0x307 },
        nullptr } },
    { "217 mirroring at $A001", 217, nullptr, 1024, 1024, { { 0xA001, 1 } },
      { { 0x60, 0x61, 0x7E, 0x7F }, { 0x300, 0x301, 0x302, 0x303, 0x304, 0x305, 0x306, 0x307 },
        "AABB" } },
    { "217 X1 = 0 and plain decoding", 217, nullptr, 1024, 1024,
      { { 0x5001, 0x00 }, { 0x5007, 0 }, { 0x8000, 0x80 }, { 0x8000, 0x00 } },
      { { 0, 1, 14, 15 }, { 0, 1, 2, 3, 4, 5, 6, 7 }, nullptr } },
    { "217 16 KiB mode", 217, nullptr, 1024, 1024, { { 0x5000, 0x83 } },
      { { 0x66, 0x67, 0x66, 0x67 }, { 0x300, 0x301, 0x302, 0x303, 0x304, 0x305, 0x306, 0x307 },
        nullptr } },

    // 8237: 256 KiB PRG, 512 KiB CHR.
    { "8237 index 1 is R2", -1, "8237", 256, 512, { { 0xA000, 1 }, { 0xC000, 0x10 } },
      { { 0, 1, 30, 31 }, { 0, 1, 2, 3, 0x10, 5, 6, 7 }, "ABAB" } },
    { "8237 32 KiB mode", -1, "8237", 256, 512, { { 0x5000, 0xA6 } },
      { { 12, 13, 14, 15 }, { 0, 1, 2, 3, 4, 5, 6, 7 }, nullptr } },
    { "8237 16 KiB mode", -1, "8237", 256, 512, { { 0x5000, 0x85 } },
      { { 10, 11, 10, 11 }, { 0, 1, 2, 3, 4, 5, 6, 7 }, nullptr } },
    { "8237 CHR A18 and mirroring at $8000", -1, "8237", 256, 512,
      { { 0x5001, 0x04 }, { 0x8000, 0x01 } },
      { { 0, 1, 30, 31 }, { 0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107 }, "AABB" } },

    // H2288: 256 KiB PRG and CHR.
    { "H2288 select without handshake", -1, "H2288", 256, 256,
      { { 0x8000, 6 }, { 0x8001, 0x10 }, { 0x8001, 0x11 } },
      { { 0, 1, 30, 31 }, { 0, 1, 2, 3, 0x11, 5, 6, 7 }, nullptr } },
    { "H2288 16 KiB mode", -1, "H2288", 256, 256, { { 0x5800, 0x41 }, { 0x5000, 0x00 } },
      { { 2, 3, 2, 3 }, { 0, 1, 2, 3, 4, 5, 6, 7 }, nullptr } },
    { "H2288 32 KiB mode from bits 0, 3, 2, 5", -1, "H2288", 256, 256, { { 0x5FFE, 0x6B } },
      { { 20, 21, 22, 23 }, { 0, 1, 2, 3, 4, 5, 6, 7 }, nullptr } },
    { "H2288 $5801 has no effect", -1, "H2288", 256, 256, { { 0x5801, 0x6B } },
      { { 0, 1, 30, 31 }, { 0, 1, 2, 3, 4, 5, 6, 7 }, nullptr } },
};
// clang-format on

class Mmc3Scrambled : public testing::TestWithParam<Mmc3RigCase> {};

TEST_P(Mmc3Scrambled, WritesMapBanksAndAStateRoundTripKeepsThem)
{
    Mmc3Rig_RunCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Scrambled, Mmc3Scrambled, testing::ValuesIn(ScrambledCases));

TEST(Mmc3Scrambled, BoardsHaveTheirRowsAndStateEntries)
{
    static const std::vector<std::string> Core = {"REGS", "CMD", "A000", "A001",
                                                  "IRQR", "IRQC", "IRQL", "IRQA"};
    struct Row {
        int mapper;
        const char *unif;
        BoardInit init;
        std::vector<std::string> after;
    };
    const Row rows[] = {
        { 114, nullptr, Board114_Init, {"EXPR", "CMDI", "AMIR"} },
        { 182, nullptr, Board182_Init, {"AMIR"} },
        { 215, nullptr, Board215_Init, {"EXPR", "CMDI", "AMIR"} },
        { 217, nullptr, Board217_Init, {"EXPR", "CMDI", "AMIR"} },
        { -1, "8237", Unl8237_Init, {"EXPR", "CMDI", "AMIR"} },
        { -1, "H2288", H2288_Init, {"EXPR"} },
        { -1, "Super24in1SC03", Super24_Init, {"CHRR", "BIG2", "IJFR"} },
    };
    for (const Row &row : rows) {
        std::string name = row.unif ? row.unif : std::to_string(row.mapper);
        if (row.unif) {
            ASSERT_NE(Board_FindUnif(row.unif), nullptr) << name;
            EXPECT_EQ(Board_FindUnif(row.unif)->init, row.init) << name;
            ASSERT_TRUE(Mmc3Rig_LoadUnif(row.unif, 128, 128));
        } else {
            ASSERT_NE(Board_FindInes(uint32_t(row.mapper)), nullptr) << name;
            EXPECT_EQ(Board_FindInes(uint32_t(row.mapper))->init, row.init) << name;
            ASSERT_TRUE(Mmc3Rig_LoadInes(row.mapper, 128, 128));
        }
        std::vector<std::string> expected = Core;
        expected.insert(expected.end(), row.after.begin(), row.after.end());
        EXPECT_EQ(Mmc3Rig_Tags(), expected) << name;
    }
    // H2288 and 8237 sit before HKROM.
    const UnifBoardEntry *h2288 = Board_FindUnif("H2288");
    ASSERT_NE(h2288, nullptr);
    EXPECT_STREQ(h2288[1].name, "8237");
    EXPECT_STREQ(h2288[2].name, "HKROM");
}

// ---- IRQs ------------------------------------------------------------------------------

struct ScrambledIrqCase {
    const char *what;
    int mapper;
    const char *unif;
    Mmc3RigWrites arm;                       // load the counter (and enable)
    int firesOnClock;                        // 0: never within 8 clocks
    Mmc3RigWrites acknowledge;
};

// clang-format off
static const ScrambledIrqCase ScrambledIrqCases[] = {
    { "114 $E003 loads and enables", 114, nullptr, { { 0xE003, 3 } }, 3, { { 0xE002, 0 } } },
    { "182 $E003 loads and enables", 182, nullptr, { { 0xE003, 2 } }, 2,
      { { 0xE000, 0 }, { 0xE003, 0 } } },         // $E000 does nothing; $E003 lowers
    { "215 $E001 loads, $C001 enables", 215, nullptr, { { 0xE001, 4 }, { 0xC001, 0 } }, 4,
      { { 0xE000, 0 } } },
    { "215 not enabled", 215, nullptr, { { 0xE001, 4 } }, 0, {} },
    { "217 $8000 loads, $C001 enables", 217, nullptr, { { 0x8000, 2 }, { 0xC001, 0 } }, 2,
      { { 0xE000, 0 } } },
    { "8237 $F000 loads, always enabled", -1, "8237", { { 0xF000, 3 } }, 3, { { 0xE000, 0 } } },
};
// clang-format on

void PrintTo(const ScrambledIrqCase &row, std::ostream *out)
{
    *out << row.what;
}

class Mmc3ScrambledIrq : public testing::TestWithParam<ScrambledIrqCase> {};

// The counter counts down from the loaded value on the line hook and fires reaching 0; it
// never reloads by itself, and the line stays raised until acknowledged.
TEST_P(Mmc3ScrambledIrq, CountsDownOnceFromTheLoadedValue)
{
    const ScrambledIrqCase &c = GetParam();
    if (c.unif)
        ASSERT_TRUE(Mmc3Rig_LoadUnif(c.unif, 128, 128));
    else
        ASSERT_TRUE(Mmc3Rig_LoadInes(c.mapper, 128, 128));
    Mmc3Rig_Write(c.arm);
    for (int clock = 1; clock <= 8; clock++) {
        LineIrqHook();
        bool due = c.firesOnClock && clock >= c.firesOnClock;
        ASSERT_EQ(Mmc3Rig_IrqRaised(), due) << "clock " << clock;
    }
    EXPECT_EQ(mmc3State.irqCounter, 0);
    if (!c.firesOnClock)
        return;
    Mmc3Rig_Write(c.acknowledge);
    EXPECT_FALSE(Mmc3Rig_IrqRaised());
    for (int clock = 0; clock < 300; clock++)
        LineIrqHook();
    EXPECT_FALSE(Mmc3Rig_IrqRaised());
}

INSTANTIATE_TEST_SUITE_P(Scrambled, Mmc3ScrambledIrq, testing::ValuesIn(ScrambledIrqCases));

// ---- H2288 protection reads ------------------------------------------------------------

TEST(Mmc3Scrambled, H2288ProtectionReadsBitZeroFromTheAddress)
{
    ASSERT_TRUE(Mmc3Rig_LoadUnif("H2288", 256, 256));
    cpuState.dataBus = 0xA5;
    EXPECT_EQ(TestRig_Read(0x5100), 0xA4);
    cpuState.dataBus = 0xA4;
    EXPECT_EQ(TestRig_Read(0x5101), 0xA5);
    cpuState.dataBus = 0x5A;
    EXPECT_EQ(TestRig_Read(0x5000), 0x5B);
    cpuState.dataBus = 0x5A;
    EXPECT_EQ(TestRig_Read(0x5F00), 0x5A);
}

// ---- Super24in1SC03 --------------------------------------------------------------------

// Five PRG chunks of 64 KiB and two CHR chunks of 8 KiB; each 8 KiB PRG bank and 1 KiB CHR
// unit holds its number in its chip first, then the chip's number.
static uint8_t Super24Prg[5][65536];
static uint8_t Super24Chr[2][8192];

static void Super24_DefineChips(void)
{
    for (int chip = 0; chip < 5; chip++) {
        for (int bank = 0; bank < 8; bank++) {
            Super24Prg[chip][bank * 8192] = uint8_t(bank);
            Super24Prg[chip][bank * 8192 + 1] = uint8_t(chip);
        }
        Cart_DefinePrgChip(chip, Super24Prg[chip], 65536, 0);
    }
    for (int chip = 0; chip < 2; chip++) {
        for (int unit = 0; unit < 8; unit++) {
            Super24Chr[chip][unit * 1024] = uint8_t(unit);
            Super24Chr[chip][unit * 1024 + 1] = uint8_t(chip);
        }
        Cart_DefineChrChip(chip, Super24Chr[chip], 8192, 0);
    }
}

static int Super24_Prg(int chip, int bank)
{
    return chip * 256 + bank;
}

TEST(Mmc3Scrambled, Super24PowerOnShowsTheMenuFromChip4AndTheChrRam)
{
    ASSERT_TRUE(Mmc3Rig_LoadUnif("Super24in1SC03", 128, 8, 0, Super24_DefineChips));
    // X0 = $24: PRG mask 3, CHR RAM; X1 = $9F: banks $13E/$13F, chip 4 banks 62, 63.
    Mmc3Rig_Expect({ { Super24_Prg(4, 6), Super24_Prg(4, 7), Super24_Prg(4, 6),
                       Super24_Prg(4, 7) },
                     { RAM, RAM + 1, RAM + 2, RAM + 3, RAM + 4, RAM + 5, RAM + 6, RAM + 7 },
                     "ABAB" },
                   "power-on");

    TestRig_Write(0x5FF0, 0x00);             // full 512 KiB, CHR ROM
    TestRig_Write(0x5FF1, 0x20);             // chip 1
    TestRig_Write(0x5FF2, 0x40);             // CHR chip 1
    TestRig_Write(0x8000, 7);
    TestRig_Write(0x8001, 0x0B);
    const Mmc3RigView selected = {
        { Super24_Prg(1, 0), Super24_Prg(1, 3), Super24_Prg(1, 6), Super24_Prg(1, 7) },
        { 0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107 },
        nullptr };
    Mmc3Rig_Expect(selected, "after the writes");
    Mmc3Rig_StateRoundTrip();
    Mmc3Rig_Expect(selected, "after a state round trip");

    Core_Reset();                            // back to the presets
    EXPECT_EQ(mmc3State.extraRegs[0], 0x24);
    EXPECT_EQ(mmc3State.extraRegs[1], 0x9F);
    EXPECT_EQ(Mmc3Rig_PrgAt(0x8000), Super24_Prg(4, 6));
    EXPECT_EQ(Mmc3Rig_ChrAt(0), RAM);
}

// The counter runs down from the latch once; right after it fired, the IRQ register writes
// also reload it. That just-fired flag is part of the state.
TEST(Mmc3Scrambled, Super24IrqReloadsOnlyRightAfterFiring)
{
    ASSERT_TRUE(Mmc3Rig_LoadUnif("Super24in1SC03", 128, 8, 0, Super24_DefineChips));
    ASSERT_NE(LineIrqHook, Mmc3_LineIrq);
    TestRig_Write(0xC000, 2);
    TestRig_Write(0xC001, 0);                // counter = latch
    TestRig_Write(0xE001, 0);                // enable (just fired: reloads again)
    EXPECT_EQ(mmc3State.irqCounter, 2);
    LineIrqHook();
    EXPECT_FALSE(Mmc3Rig_IrqRaised());
    TestRig_Write(0xC000, 9);                // not just fired: the counter keeps 1
    EXPECT_EQ(mmc3State.irqCounter, 1);
    LineIrqHook();
    EXPECT_TRUE(Mmc3Rig_IrqRaised());
    EXPECT_EQ(mmc3State.irqCounter, 0);

    // Saved right after firing; a line run before the load clears the flag, the load
    // brings it back.
    std::vector<uint8_t> state;
    ASSERT_EQ(State_WriteMemory(&state), 1);
    LineIrqHook();
    ASSERT_EQ(State_ReadMemory(state.data(), state.size(), 1), 1);
    EXPECT_TRUE(Mmc3Rig_IrqRaised());
    TestRig_Write(0xE000, 0);                // acknowledge right after firing: reload
    EXPECT_FALSE(Mmc3Rig_IrqRaised());
    EXPECT_EQ(mmc3State.irqCounter, 9);
    TestRig_Write(0xE001, 0);
    LineIrqHook();                           // a line without firing clears the flag
    TestRig_Write(0xC000, 4);
    EXPECT_EQ(mmc3State.irqCounter, 8);
    for (int i = 0; i < 7; i++)
        LineIrqHook();
    EXPECT_FALSE(Mmc3Rig_IrqRaised());
    LineIrqHook();
    EXPECT_TRUE(Mmc3Rig_IrqRaised());
    for (int i = 0; i < 20; i++)
        LineIrqHook();                       // stays at 0, never reloads by itself
    EXPECT_EQ(mmc3State.irqCounter, 0);
}
