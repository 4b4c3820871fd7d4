// Other boards (71, 79, 99, 180) on bank-numbered images: register decode, banks and
// mirroring and a state round trip; mapper 99's bank switch on the controller strobe,
// which still reaches the pads.

#include <gtest/gtest.h>

#include "boards/misc/board_case.h"
#include "core/input/input.h"

// clang-format off
static const BoardCase OtherCases[] = {
    { "71: $9000 $10 one-screen high",          71, 256,   0, {{0x9000, 0x10}}, {}, 0x11 },
    { "71: $C000 maps 16 KiB at $8000",         71, 256,   0, {{0xC000, 5}, {0xFFFF, 6}},
      {{0x8000, 12}, {0xA000, 13}, {0xC000, 30}, {0xE000, 31}}, -1 },
    { "71: $8000 and $A000 change nothing",     71, 256,   0, {{0x8000, 5}, {0xA000, 0x10}, {0x6000, 3}},
      {{0x8000, 0}, {0x6000, 0}}, -1 },
    { "79: $4100 $0D maps 32 KiB 1 and CHR 5",  79,  64,  64, {{0x4100, 0x0D}}, {{0x8000, 4}, {0x0000, 40}}, -1 },
    { "79: $4101 maps only the CHR bank",       79,  64,  64, {{0x4101, 0x0D}}, {{0x8000, 4}, {0x0000, 40}}, -1 },
    { "79: power-on last 32 KiB",               79, 128,  64, {{0x8000, 0x02}}, {{0x8000, 12}, {0x0000, 16}}, -1 },
    { "180: power-on banks",                   180, 128,   0, {}, {{0x8000, 0}, {0xC000, 14}}, -1 },
    { "180: any write maps 16 KiB at $C000",   180, 128,   0, {{0x8123, 3}}, {{0x8000, 0}, {0xC000, 6}, {0xE000, 7}}, -1 },
};
// clang-format on

class OtherBoards : public testing::TestWithParam<BoardCase> {};

// Expected values are bank numbers, 8 KiB for PRG and 1 KiB for CHR. For mapper 79, $0D at $4100
// picks 32 KiB bank 1, read as 1 * 4 = 4, and 8 KiB CHR bank 5, read as 5 * 8 = 40.
TEST_P(OtherBoards, RegistersMapAndSurviveAStateLoad)
{
    BoardCase_Run(GetParam());
}

// The prefix registers the table as Other/OtherBoards, which keeps it apart from the plain tests
// below under the suite name OtherBoards.
INSTANTIATE_TEST_SUITE_P(Other, OtherBoards, testing::ValuesIn(OtherCases));

// The $4101 row of the table starts on the last 32 KiB, where $0D would read 4 whether or not its
// PRG bit counted. Moving PRG to bank 0 first makes the two outcomes differ.
TEST(OtherBoards, Mapper79WriteToAnotherAddressKeepsThePrgBank)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(64, 64, 79)));
    EXPECT_EQ(TestRig_Peek(0x8000), 4);      // the last 32 KiB
    TestRig_Write(0x4100, 0x00);
    EXPECT_EQ(TestRig_Peek(0x8000), 0);
    TestRig_Write(0x4101, 0x0D);
    EXPECT_EQ(TestRig_Peek(0x8000), 0);
    EXPECT_EQ(TestRig_PatternByte(0x0000), 40);
}

TEST(OtherBoards, Mapper99SwitchesOnTheStrobeAndStillStrobesThePads)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(64, 16, 99)));
    EXPECT_EQ(TestRig_Peek(0x8000), 0);
    EXPECT_EQ(TestRig_Peek(0xA000), 1);
    // Bit 2 switches PRG and CHR together: 8 KiB PRG bank 4 at $8000, and 8 KiB CHR bank 1, whose
    // first 1 KiB is number 8.
    TestRig_Write(0x4016, 0x04);
    EXPECT_EQ(TestRig_Peek(0x8000), 4);
    EXPECT_EQ(TestRig_Peek(0xA000), 1);      // the rest stays on 32 KiB bank 0
    EXPECT_EQ(TestRig_PatternByte(0x0000), 8);

    // The controller ports still see the strobe bit.
    TestRig_Write(0x4016, 0x05);
    EXPECT_EQ(lastStrobeBit, 1);
    // Bit 2 is set in both writes and only bit 0 changes, so the strobe falls while bank 4 stays
    // mapped.
    TestRig_Write(0x4016, 0x04);
    EXPECT_EQ(lastStrobeBit, 0);
    EXPECT_EQ(TestRig_Peek(0x8000), 4);

    // The callback selects bank 0, so the 4 read next has to come from the loaded state.
    BoardCase_RoundTrip([] { TestRig_Write(0x4016, 0x00); });
    EXPECT_EQ(TestRig_Peek(0x8000), 4);
    // The register must still respond after the load, not just show the restored bank.
    TestRig_Write(0x4016, 0x00);
    EXPECT_EQ(TestRig_Peek(0x8000), 0);
    EXPECT_EQ(TestRig_PatternByte(0x0000), 0);
}
