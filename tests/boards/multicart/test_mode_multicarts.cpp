// Multicart boards with mode registers (15, 41, 46, 51, 113, 225-228, 230, 232, 234, 235,
// 255) on bank-numbered images: banking modes, registers in the $5800/$6000 areas and
// those set by reads, CHR RAM protection, the reset button's choices, and every board's
// selection back after a state load.

#include <gtest/gtest.h>

#include "boards/legacy.h"
#include "boards/misc/board_case.h"

// clang-format off
static const BoardCase ModeCases[] = {
    { "15: $81 mode 0 gives 3 2 5 4",           15,  128,   0, {{0x8000, 0x81}},
      {{0x8000, 3}, {0xA000, 2}, {0xC000, 5}, {0xE000, 4}}, -1 },
    { "15: $81 mode 2 gives bank 3 four times", 15,  128,   0, {{0x8002, 0x81}},
      {{0x8000, 3}, {0xA000, 3}, {0xC000, 3}, {0xE000, 3}}, -1 },
    { "15: mode 1 ends on the last 16 KiB",     15,  128,   0, {{0x8001, 0x02}},
      {{0x8000, 4}, {0xA000, 5}, {0xC000, 14}, {0xE000, 15}}, -1 },
    { "15: mode 3 one 16 KiB bank twice",       15,  128,   0, {{0xFFFF, 0x43}},
      {{0x8000, 6}, {0xA000, 7}, {0xC000, 6}, {0xE000, 7}}, -1 },
    { "41: $6024 then $8003",                   41,  256, 128, {{0x6024, 0}, {0x8003, 0}},
      {{0x8000, 16}, {0x0000, 24}}, 0 },
    { "41: $8000 area ignored without bit 2",   41,  256, 128, {{0x6018, 0}, {0x8001, 0}},
      {{0x8000, 0}, {0x0000, 96}}, 1 },
    { "41: $8003 before any $6000 write",       41,  256, 128, {{0x8003, 0}}, {{0x0000, 0}}, -1 },
    { "46: outer and inner registers",          46,  512, 256, {{0x6000, 0x21}, {0x8000, 0x31}},
      {{0x8000, 12}, {0x0000, 152}}, 1 },
    { "51: power-on mode 1, bank 0",            51,  512,   8, {},
      {{0x6000, 0x23}, {0x8000, 0}, {0xA000, 1}, {0xC000, 2}, {0xE000, 3}}, 1 },
    { "51: mode 3, bank 2",                     51,  512,   8, {{0x6000, 0x12}, {0x8000, 2}},
      {{0x6000, 0x2B}, {0x8000, 8}, {0xA000, 9}, {0xC000, 10}, {0xE000, 11}}, 0 },
    { "51: mode 0 puts $0C into $C000-$FFFF",   51,  512,   8, {{0x6000, 0x00}, {0x8000, 1}},
      {{0x6000, 0x2F}, {0x8000, 4}, {0xA000, 5}, {0xC000, 14}, {0xE000, 15}}, 1 },
    { "113: $4100 maps PRG and CHR",           113,  256, 128, {{0x4100, 0x2A}},
      {{0x8000, 20}, {0x0000, 16}}, -1 },
    { "113: $8008, $8E66 and $E00A",           113,  256, 128, {{0x8008, 0x4B}, {0x8E66, 0}, {0xE00A, 0}},
      {{0x8000, 4}, {0x0000, 8}}, 2 },
    { "113: $8008 alone",                      113,  256, 128, {{0x8009, 0x4B}},
      {{0x8000, 4}, {0x0000, 88}}, -1 },
    { "225: $D0C3 16 KiB 67 twice, CHR 67",    225, 2048, 1024, {{0xD0C3, 0}, {0x5800, 0xF7}, {0x5FFF, 0x09}},
      {{0x8000, 134}, {0xC000, 134}, {0x0000, (67 * 8) & 0xFF}, {0x5800, 7}, {0x5803, 9}}, 1 },
    { "225: $AA80 32 KiB 21, horizontal",      225, 2048, 1024, {{0xAA80, 0}},
      {{0x8000, 84}, {0xE000, 87}, {0x0000, 0}}, 0 },
    { "255: power-on cells",                   255,  128,  64, {},
      {{0x5800, 15}, {0x5801, 15}, {0x5802, 0}, {0x8000, 0}, {0xE000, 3}}, -1 },
    { "226: 16 KiB mode, vertical",            226, 2048,   0, {{0x8000, 0x65}},
      {{0x8000, 10}, {0xC000, 10}}, 1 },
    { "226: register 1 bit 0 the outer half",  226, 2048,   0, {{0x8000, 0x65}, {0x8001, 0x01}},
      {{0x8000, 138}, {0xC000, 138}}, 1 },
    { "226: register 1 bit 1 protects CHR RAM", 226, 256,   0, {{0x8001, 0x02}}, {{0x8000, 0}}, 0 },
    { "227: $8080 protects the CHR RAM",       227,  512,   0, {{0x8080, 0}}, {{0x8000, 0}, {0xC000, 0}}, 1 },
    { "227: $8000 unprotects, $C000 bank 0",   227,  512,   0, {{0x8080, 0}, {0x801C, 0}, {0x8000, 0}},
      {{0x8000, 0}, {0xC000, 0}}, 1 },
    { "227: 16 KiB mode with W2",              227,  512,   0, {{0x801C, 0}}, {{0x8000, 14}, {0xC000, 0}}, 1 },
    { "227: 32 KiB mode, W9 last bank",        227, 1024,   0, {{0x8305, 0}}, {{0x8000, 64}, {0xC000, 78}}, 1 },
    { "228: power-on banks 0 and 1",           228, 1024, 256, {}, {{0x8000, 0}, {0xC000, 2}}, 1 },
    { "228: $A0E5",                            228, 1024, 256, {{0xA0E5, 2}},
      {{0x8000, 6}, {0xC000, 6}, {0x0000, 176}}, 0 },
    { "230: first game: 16 KiB at $8000",      230,  512,   8, {{0x8000, 0x05}}, {{0x8000, 10}, {0xC000, 14}}, -1 },
    { "232: power-on outer $18",               232,  256,   8, {}, {{0x8000, 24}, {0xC000, 30}}, -1 },
    { "232: outer and inner registers",        232,  256,   8, {{0x8000, 0x08}, {0xC000, 2}},
      {{0x8000, 12}, {0xC000, 14}}, -1 },
    { "232: $6000 is the outer register",      232,  256,   8, {{0x6000, 0x10}}, {{0x8000, 16}, {0xC000, 22}}, -1 },
    { "234: register 0 $45, register 1 $31",   234,  512, 256, {{0xFF80, 0x45}, {0xFFE8, 0x31}, {0xFF9F, 0}},
      {{0x8000, 20}, {0x0000, 152}}, 1 },
    { "234: register 0 $83",                   234,  512, 256, {{0xFF90, 0x83}}, {{0x8000, 12}, {0x0000, 96}}, 0 },
    { "235: chip 18, 16 KiB mode",             235, 2048,   8, {{0x8A05, 0}}, {{0x8000, 148}, {0xC000, 148}}, -1 },
    { "235: A10 one-screen low, 32 KiB 3",     235, 2048,   8, {{0x8403, 0}}, {{0x8000, 12}, {0xE000, 15}}, 0x10 },
};
// clang-format on

class ModeMulticarts : public testing::TestWithParam<BoardCase> {};

// A row's expected byte is the number of the bank at that address: 8 KiB banks for CPU addresses,
// 1 KiB banks for pattern addresses. A marker is a single byte, so CHR bank 67 in mapper 225's row
// is written (67 * 8) & 0xFF: 536 shows as 24.
TEST_P(ModeMulticarts, RegistersMapAndSurviveAStateLoad)
{
    BoardCase_Run(GetParam());
}

// The prefix names this suite ModeMulticart/ModeMulticarts, apart from the plain TESTs under
// ModeMulticarts. GoogleTest wants one fixture class per suite name, and those tests do not use
// the parameterized class.
INSTANTIATE_TEST_SUITE_P(ModeMulticart, ModeMulticarts, testing::ValuesIn(ModeCases));

// An ASSERT_ in a helper returns from the helper alone. When a load fails the calling test is
// marked failed but runs on, so its later failures follow from this one.
static void Mode_Load(int mapper, int prgKiB, int chrKiB)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(prgKiB, chrKiB, mapper))) << headlessHost.messages;
    // The streamed message is evaluated only when the assertion fails, so errors[0] is not touched
    // on an empty list.
    ASSERT_TRUE(headlessHost.errors.empty()) << headlessHost.errors[0];
}

static void Mode_SoftReset(void)
{
    // Returns before a null pointer could be called. The hook then runs by itself, with no core
    // reset around it, so what changes afterwards is the board's own doing.
    ASSERT_NE(LegacyResetHook, nullptr);
    LegacyResetHook();
}

// Table 1 tells the two layouts apart: horizontal mirroring makes it share the first 1 KiB with
// table 0, vertical gives it the second.
TEST(ModeMulticarts, Mapper15SetsTheMirroringFromBitSix)
{
    Mode_Load(15, 128, 0);
    TestRig_Write(0x8000, 0x40);
    EXPECT_EQ(NametableMap[1], NametableRam);           // horizontal
    TestRig_Write(0x8000, 0x00);
    EXPECT_EQ(NametableMap[1], NametableRam + 1024);    // vertical
}

TEST(ModeMulticarts, Mapper230SwitchesGamesAtEachReset)
{
    Mode_Load(230, 1024, 8);
    EXPECT_EQ(TestRig_Peek(0xC000), 14);
    Mode_SoftReset();                        // multicart mode
    // The multicart's banks begin after the first 128 KiB: 16 KiB bank 0 + 8 shows byte 16, and
    // $C000 starts on 31 + 8 = 39, byte 78.
    EXPECT_EQ(TestRig_Peek(0x8000), 16);
    EXPECT_EQ(TestRig_Peek(0xC000), 78);
    TestRig_Write(0x8000, 0x62);             // V5: 16 KiB 2 + 8 twice, V6 vertical
    EXPECT_EQ(TestRig_Peek(0x8000), 20);
    EXPECT_EQ(TestRig_Peek(0xC000), 20);
    EXPECT_EQ(cartMirroring, 1);
    // With bit 5 clear the 32 KiB number is the value without its low bit, 6 >> 1 = 3. The first
    // game takes up four such banks, so bank 7 appears, whose first 8 KiB bank is 28.
    TestRig_Write(0x8000, 0x06);             // 32 KiB 3 + 4
    EXPECT_EQ(TestRig_Peek(0x8000), 28);
    EXPECT_EQ(cartMirroring, 0);
    // The lambda's $20 would put 16 KiB bank 8 at $8000, so there is a change to undo. The game
    // mode has to come back as well: the next reset toggles it, and from the wrong mode it would
    // not land on the first game.
    BoardCase_RoundTrip([] { TestRig_Write(0x8000, 0x20); });
    Mode_SoftReset();                        // back to the first game
    EXPECT_EQ(TestRig_Peek(0x8000), 0);
    EXPECT_EQ(TestRig_Peek(0xC000), 14);
    EXPECT_EQ(cartMirroring, 1);
}

TEST(ModeMulticarts, Mapper234LocksRegisterZeroUntilReset)
{
    Mode_Load(234, 512, 256);
    TestRig_Write(0xFF80, 0x03);             // not locked yet: 32 KiB bank 3
    EXPECT_EQ(TestRig_Peek(0x8000), 12);
    TestRig_Write(0xFF80, 0x45);             // locked: ignored
    EXPECT_EQ(TestRig_Peek(0x8000), 12);
    Mode_SoftReset();
    EXPECT_EQ(TestRig_Peek(0x8000), 0);
    // After the reset $E000-$FFFF is 8 KiB bank 3, so this address holds $03. The register takes
    // the byte the CPU reads there, so the banks mapped at that moment decide the value. The peek
    // and the register check come first to show that looking alone does not trigger it.
    EXPECT_EQ(TestRig_Peek(0xFF85), 3);      // a peek sets nothing
    EXPECT_EQ(LegacyRegisterFile[0], 0);
    EXPECT_EQ(TestRig_Read(0xFF85), 3);      // the read takes bank 0's byte $03: bank 3
    EXPECT_EQ(LegacyRegisterFile[0], 3);
    EXPECT_EQ(TestRig_Peek(0x8000), 12);
    EXPECT_EQ(TestRig_Read(0xFFF0), 15);     // register 1 := 15 (bank 3's last 8 KiB)
    EXPECT_EQ(LegacyRegisterFile[1], 15);
    EXPECT_EQ(TestRig_Peek(0x8000), 12);     // bit 6 of register 0 clear: 32 KiB 3 again
}

TEST(ModeMulticarts, Mapper232ResetSetsTheOuterRegisterAgain)
{
    Mode_Load(232, 256, 8);
    TestRig_Write(0x8000, 0x00);
    TestRig_Write(0xA000, 0x01);
    EXPECT_EQ(TestRig_Peek(0x8000), 2);
    Mode_SoftReset();
    // The reset puts $18 back into the outer register, which selects 16 KiB banks 12 to 15. With
    // inner 1 that is bank 13, byte 26.
    EXPECT_EQ(TestRig_Peek(0x8000), 26);     // inner 1 stays: 16 KiB 13
}

TEST(ModeMulticarts, Mapper226And227ResetToTheirFirstBanks)
{
    Mode_Load(226, 256, 0);
    TestRig_Write(0x8000, 0x04);
    TestRig_Write(0x8001, 0x02);
    // One bit for each 1 KiB pattern page: 0 refuses writes to the whole 8 KiB, $FF allows them.
    // The image has no CHR ROM, so the board runs on CHR RAM here.
    EXPECT_EQ(chrPageWritableMask, 0);
    Mode_SoftReset();
    EXPECT_EQ(TestRig_Peek(0x8000), 0);
    EXPECT_EQ(chrPageWritableMask, 0xFF);
    EXPECT_EQ(cartMirroring, 0);

    Mode_Load(227, 256, 0);
    TestRig_Write(0x8081, 0);
    EXPECT_EQ(chrPageWritableMask, 0);
    Mode_SoftReset();
    EXPECT_EQ(chrPageWritableMask, 0xFF);
    EXPECT_EQ(TestRig_Peek(0x8000), 0);
}

TEST(ModeMulticarts, Mapper235ReadsAnEmptyChipAsOpenBusAndKeepsItsGameThroughAState)
{
    Mode_Load(235, 1024, 8);
    // A8 and A9 pick the chip. The 1 MiB image fills chip 16 alone, so the other two selections
    // must leave $8000 without memory instead of wrapping round to banks that exist.
    TestRig_Write(0x8103, 0);                // chip 17: nothing there
    EXPECT_EQ(Cart_CpuBytePointer(0x8000), nullptr);
    TestRig_Write(0x8A05, 0);                // chip 18 is empty on a 1 MiB image too
    EXPECT_EQ(Cart_CpuBytePointer(0x8000), nullptr);
    // The 16 KiB number is the low address bits times two plus A12: 5 * 2 + 1 = 11, whose first 8
    // KiB bank is 22. It also shows that the window recovers after an empty chip.
    TestRig_Write(0xB805, 0);                // chip 16, 16 KiB 11, horizontal
    EXPECT_EQ(TestRig_Peek(0x8000), 22);
    std::vector<uint8_t> state;
    ASSERT_EQ(State_WriteMemory(&state), 1);
    TestRig_Write(0x8001, 0);
    ASSERT_EQ(State_ReadMemory(state.data(), state.size(), 0), 1);
    EXPECT_EQ(TestRig_Peek(0x8000), 22);
    EXPECT_EQ(TestRig_Peek(0xC000), 22);
    EXPECT_EQ(NametableMap[1], NametableRam);
}

// The protection bit of 226 and 227 governs CHR RAM only: it never opens CHR ROM to writes.
TEST(ModeMulticarts, Mappers226And227NeverMakeCharacterRomWritable)
{
    for (int mapper : {226, 227}) {
        Mode_Load(mapper, 256, 8);
        EXPECT_EQ(chrPageWritableMask, 0) << mapper;
        // Both writes ask for no protection on either board: 226 sees bit 1 clear in register 1,
        // 227 sees A7 clear in the address. On CHR RAM the mask would be $FF; with ROM it must
        // stay 0.
        TestRig_Write(0x8001, 0x00);
        TestRig_Write(0x8000, 0x00);
        EXPECT_EQ(chrPageWritableMask, 0) << mapper;
        // The reset is a second way to the mask: on CHR RAM it sets $FF.
        Mode_SoftReset();
        EXPECT_EQ(chrPageWritableMask, 0) << mapper;
    }
}
