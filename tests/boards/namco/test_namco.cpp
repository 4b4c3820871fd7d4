// Namco 108-family boards (76, 88, 154, 95) on bank-numbered images: command and data
// decode, banking, mirroring, mapper 95's name-table selects, and a state round trip of
// each board's entries.

#include <gtest/gtest.h>

#include "boards/misc/board_case.h"
#include "core/ppu/ppu.h"

// clang-format off
static const BoardCase NamcoCases[] = {
    { "76: commands 2-5 map 2 KiB CHR",         76, 128, 128,
      {{0x8000, 2}, {0x8001, 5}, {0x8000, 5}, {0x9FFF, 7}},
      {{0x0000, 10}, {0x0400, 11}, {0x1800, 14}}, -1 },
    { "76: commands 6 and 7 map PRG",           76, 128, 128,
      {{0x8000, 6}, {0x8001, 3}, {0x8000, 7}, {0x8001, 4}},
      {{0x8000, 3}, {0xA000, 4}, {0xC000, 14}, {0xE000, 15}}, -1 },
    { "76: command 6 with bit 6 maps $C000",    76, 128, 128, {{0x8000, 0x46}, {0x8001, 5}},
      {{0x8000, 0}, {0xC000, 5}}, -1 },
    { "76: commands 0 and 1 do nothing",        76, 128, 128,
      {{0x8000, 0}, {0x8001, 9}, {0x8000, 1}, {0x8001, 9}}, {{0x0000, 0}, {0x0800, 2}}, -1 },
    { "76: $A000 bit 0 clear is vertical",      76, 128, 128, {{0xBFFE, 0}}, {}, 1 },
    { "76: $C000 decodes nothing",              76, 128, 128, {{0xC000, 6}, {0xC001, 3}},
      {{0x8000, 0}}, -1 },
    { "88: command 2 maps from the upper 64K",  88, 128, 128, {{0x8000, 2}, {0x8001, 5}},
      {{0x1000, 0x45}}, -1 },
    { "88: command 0 maps 2 KiB, bit 0 dropped", 88, 128, 128, {{0x8000, 0}, {0x8001, 5}},
      {{0x0000, 4}, {0x0400, 5}}, -1 },
    { "88: A0 alone decodes, PRG at $8000",     88, 128, 128,
      {{0xFFFE, 6}, {0xC001, 3}, {0xA000, 7}, {0xE001, 4}},
      {{0x8000, 3}, {0xA000, 4}, {0xC000, 14}, {0xE000, 15}}, -1 },
    { "88: no one-screen bit",                  88, 128, 128, {{0x8000, 0x40}}, {}, 0 },
    { "154: even $40 is screen high, command 0", 154, 128, 128, {{0x8000, 0x40}, {0x8001, 5}},
      {{0x0000, 4}}, 0x11 },
    { "154: even $07 is screen low",           154, 128, 128, {{0x8000, 0x07}, {0x8001, 2}},
      {{0xA000, 2}}, 0x10 },
    { "95: power-on banks",                     95, 128, 128, {},
      {{0x0000, 62}, {0x1000, 31}, {0x8000, 15}, {0xA000, 15}, {0xC000, 14}, {0xE000, 15}},
      0x11 },
    { "95: PRG and CHR registers",              95, 128, 128,
      {{0x8000, 6}, {0x8001, 3}, {0x8000, 7}, {0x8001, 4}, {0x8000, 0}, {0x8001, 0x0A}},
      {{0x8000, 3}, {0xA000, 4}, {0x0000, 10}, {0x0400, 11}}, 0x10 },
    { "95: 1 KiB banks take 5 bits",            95, 128, 128, {{0x8000, 5}, {0x8001, 0x3D}},
      {{0x1C00, 29}}, -1 },
    { "95: only $8000/$8001 decode",            95, 128, 128,
      {{0x8000, 6}, {0x9001, 3}, {0xA001, 3}, {0x8FF1, 4}},
      {{0x8000, 4}}, -1 },
};
// clang-format on

class NamcoBoards : public testing::TestWithParam<BoardCase> {};

// How the numbers in the rows come about: mapper 76's 2 KiB bank 5 is 1 KiB banks 10 and 11;
// mapper 88's command 2 adds $40, so 5 becomes $45; mapper 95 keeps the low five bits of $3D,
// which is 29.
TEST_P(NamcoBoards, RegistersMapAndSurviveAStateLoad)
{
    BoardCase_Run(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Namco, NamcoBoards, testing::ValuesIn(NamcoCases));

TEST(NamcoBoards, Mapper76KeepsItsCommandInTheState)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(128, 128, 76)));
    // The command is kept apart from the bank registers. Without an entry for it, the first data
    // write after a load could go to the wrong bank.
    ASSERT_TRUE(BoardCase_HasTag("NCMD"));
    TestRig_Write(0x8000, 7);
    BoardCase_RoundTrip([] { TestRig_Write(0x8000, 2); });
    TestRig_Write(0x8001, 9);                // the saved command: $A000
    // Had the lambda's command 2 stayed in force, the 9 would have gone to the 2 KiB CHR bank at
    // $0000 and shown 18 there, so both places are checked.
    EXPECT_EQ(TestRig_Peek(0xA000), 9);
    EXPECT_EQ(TestRig_PatternByte(0x0000), 0);
}

TEST(NamcoBoards, Mapper95SelectsTheScreenByThePatternPageFetched)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(128, 128, 95)));
    // The board learns of pattern fetches through this hook, and the direct calls below stand in
    // for the PPU: address / 1024 is the page fetched.
    ASSERT_NE(PpuAddressHook, nullptr);
    std::vector<std::string> tags;
    for (const StateEntry &entry : BoardCase_Entries())
        tags.emplace_back(entry.tag);
    // The comparison covers order as well as names, so an entry added or moved in the board has to
    // be matched here.
    EXPECT_EQ(tags, (std::vector<std::string>{"DREG", "CMD", "LAST"}));

    TestRig_Write(0x8000, 0);
    TestRig_Write(0x8001, 0x00);             // pages 0-1 screen A
    TestRig_Write(0x8000, 2);
    TestRig_Write(0x8001, 0x00);             // page 4 screen A
    PpuAddressHook(0x1000);
    EXPECT_EQ(cartMirroring, 0x10);
    // Bit 5 of the data picks the screen and the low five bits the bank. $20 therefore changes the
    // screen and leaves bank 0 in place, which the pattern byte confirms.
    TestRig_Write(0x8001, 0x20);             // page 4, fetched last: applied at once
    EXPECT_EQ(TestRig_PatternByte(0x1000), 0);
    EXPECT_EQ(cartMirroring, 0x11);
    // $0400 is page 1, which has no command of its own: command 0 maps 2 KiB, and its screen bit
    // covers pages 0 and 1.
    PpuAddressHook(0x0400);
    EXPECT_EQ(cartMirroring, 0x10);
    TestRig_Write(0x8000, 3);
    TestRig_Write(0x8001, 0x20);             // page 5: only at its next fetch
    EXPECT_EQ(cartMirroring, 0x10);
    // $17FF is the last byte of page 5 ($1400-$17FF), so a fetch anywhere in the page has to
    // count, not just one at its start.
    PpuAddressHook(0x17FF);
    EXPECT_EQ(cartMirroring, 0x11);
    PpuAddressHook(0x23C0);                  // name-table fetches change nothing
    EXPECT_EQ(cartMirroring, 0x11);

    // After a state load the screen of the saved last page, and the next fetch applies
    // its own select whatever was applied before the load.
    BoardCase_RoundTrip([] {
        // Command 3 is still selected, so this clears page 5's screen bit, and the fetch after it
        // makes page 0 the last one. Both must be undone for $11 to come back.
        TestRig_Write(0x8001, 0x00);
        PpuAddressHook(0x0000);
    });
    EXPECT_EQ(cartMirroring, 0x11);
    PpuAddressHook(0x0000);
    EXPECT_EQ(cartMirroring, 0x10);
}
