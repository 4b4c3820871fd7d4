// Multicart latch boards (57-62, 200-204, 212-214, 229, 231) on bank-numbered images: the
// banks and mirroring each address and value select, and the selected game back after a
// state load; mapper 59's ROM lock, which a state keeps.

#include <gtest/gtest.h>

#include "boards/misc/board_case.h"

// 16 KiB bank n shows 8 KiB banks 2n and 2n + 1; 32 KiB bank n shows 4n .. 4n + 3; CHR
// 8 KiB bank n shows 1 KiB bank 8n at $0000.
// clang-format off
static const BoardCase MulticartCases[] = {
    { "57: register 0 16 KiB mode",             57, 128, 128, {{0x8800, 0x48}},
      {{0x8000, 4}, {0xC000, 4}, {0x0000, 0}}, 0 },
    { "57: register 0 32 KiB mode, CHR bits",   57, 128, 128, {{0x8800, 0x95}, {0x8000, 0x02}},
      {{0x8000, 8}, {0xE000, 11}, {0x0000, 8 * 15}}, 1 },
    { "58: $80C5 16 KiB 5 twice, CHR 0, V",     58, 128,  64, {{0x80C5, 0x02}},
      {{0x8000, 10}, {0xC000, 10}, {0x0000, 0}}, 1 },
    { "58: $801A 32 KiB 1, CHR 3, H",           58, 128,  64, {{0x801A, 0x00}},
      {{0x8000, 4}, {0x0000, 24}}, 0 },
    { "59: 32 KiB, CHR, mirroring from A",      59, 256,  64, {{0x802D, 0}},
      {{0x8000, 8}, {0x0000, 40}}, 1 },
    { "60: A7 16 KiB mode",                     60, 128,  64, {{0x80B2, 0}}, {{0x8000, 6}, {0xC000, 6}, {0x0000, 16}}, 1 },
    { "60: 32 KiB mode",                        60, 128,  64, {{0x8041, 0}}, {{0x8000, 8}, {0x0000, 8}}, 1 },
    { "61: $8013 16 KiB 6 twice",               61, 256,   8, {{0x8013, 0}}, {{0x8000, 12}, {0xC000, 12}}, 1 },
    { "61: $8033 32 KiB 3",                     61, 256,   8, {{0x8033, 0}}, {{0x8000, 12}, {0xE000, 15}}, 1 },
    { "61: $80A0 16 KiB 2, horizontal",         61, 256,   8, {{0x80A0, 0}}, {{0x8000, 4}, {0xC000, 4}}, 0 },
    { "62: A5 16 KiB mode",                     62, 2048, 512, {{0x8365, 2}},
      {{0x8000, 0x86}, {0xC000, 0x86}, {0x0000, 176}}, 1 },
    { "62: 32 KiB mode, horizontal",            62, 1024, 512, {{0x8480, 1}},
      {{0x8000, 8}, {0x0000, 8}}, 0 },
    { "200: 16 KiB and CHR from A",            200, 128,  64, {{0x800D, 0}},
      {{0x8000, 10}, {0xC000, 10}, {0x0000, 40}}, 0 },
    { "201: A3 set selects 32 KiB and CHR",    201, 128,  32, {{0x800B, 0}}, {{0x8000, 12}, {0x0000, 24}}, -1 },
    { "201: A3 clear selects bank 0",          201, 128,  32, {{0x8003, 0}}, {{0x8000, 0}, {0x0000, 0}}, -1 },
    { "202: $800C 16 KiB 6 and 7",             202, 128,  64, {{0x800C, 0}},
      {{0x8000, 12}, {0xC000, 14}, {0x0000, 48}}, 1 },
    { "202: $8009 16 KiB 4 twice, horizontal", 202, 128,  64, {{0x8009, 0}},
      {{0x8000, 8}, {0xC000, 8}}, 0 },
    { "203: V selects",                        203,  64,  32, {{0x8000, 0x0E}}, {{0x8000, 6}, {0xC000, 6}, {0x0000, 16}}, -1 },
    { "204: power-on last banks",              204, 128,  64, {}, {{0x8000, 12}, {0x0000, 56}}, -1 },
    { "204: $8006 banks 6 and 7, CHR 6",       204, 128,  64, {{0x8006, 0}, {0x801E, 0}},
      {{0x8000, 12}, {0xC000, 14}, {0x0000, 48}}, 0 },
    { "204: $8003 16 KiB 3 twice",             204, 128,  64, {{0x8003, 0}}, {{0x8000, 6}, {0xC000, 6}, {0x0000, 24}}, 1 },
    { "212: A14 32 KiB mode",                  212, 128,  64, {{0xC00B, 0}}, {{0x8000, 4}, {0x0000, 24}}, 0 },
    { "212: 16 KiB mode",                      212, 128,  64, {{0x8005, 0}}, {{0x8000, 10}, {0xC000, 10}}, 1 },
    { "213: 32 KiB and CHR",                   213, 128,  64, {{0x802E, 0}}, {{0x8000, 12}, {0x0000, 40}}, -1 },
    { "214: 16 KiB and CHR",                   214,  64,  32, {{0x800E, 0}}, {{0x8000, 6}, {0xC000, 6}, {0x0000, 16}}, -1 },
    { "229: $8000 32 KiB 0",                   229, 512, 256, {{0x8005, 0}, {0x8000, 0}}, {{0x8000, 0}, {0xE000, 3}}, 1 },
    { "229: $8022 16 KiB 2 twice, horizontal", 229, 512, 256, {{0x8022, 0}},
      {{0x8000, 4}, {0xC000, 4}, {0x0000, 16}}, 0 },
    { "229: CHR is the address",               229, 512, 256, {{0x8005, 0}}, {{0x0000, 40}}, 1 },
    { "231: A5 32 KiB mode",                   231, 512,   8, {{0x80A6, 0}}, {{0x8000, 12}, {0xE000, 15}}, 0 },
    { "231: 16 KiB mode",                      231, 512,   8, {{0x8006, 0}}, {{0x8000, 12}, {0xC000, 12}}, 1 },
};
// clang-format on

class MulticartBoards : public testing::TestWithParam<BoardCase> {};

// Worked row, mapper 62, $8365 with value 2: A8 and up give 3 and A6 adds 64, so 16 KiB bank 67 is
// 8 KiB bank 134, or $86, shown twice because A5 is set. CHR is 5 from the low address bits, times
// 4, plus the value 2: bank 22, and 22 * 8 is 176. A row with no writes, as mapper 204's first,
// checks the power-on banks.
TEST_P(MulticartBoards, RegistersMapAndSurviveAStateLoad)
{
    BoardCase_Run(GetParam());
}

// GoogleTest names these cases by row number, counting from 0, so a row added in the middle
// renumbers the ones after it.
INSTANTIATE_TEST_SUITE_P(Multicart, MulticartBoards, testing::ValuesIn(MulticartCases));

TEST(MulticartBoards, Mapper59LocksTheRomAndAStateKeepsTheLock)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(256, 64, 59)));
    // A8 of the address sets the lock and the bits from A4 up select the 32 KiB bank. While the
    // lock holds, ROM reads give 0.
    TestRig_Write(0x8110, 0);
    EXPECT_EQ(TestRig_Read(0x8000), 0);
    // Byte 0 at $8000 would also fit bank 0 without a lock, but $E000 would then show 3. Zeros at
    // both ends tell the two apart.
    EXPECT_EQ(TestRig_Read(0xE000), 0);
    TestRig_Write(0x8010, 0);
    // The same game without A8: 32 KiB bank 1 is 8 KiB banks 4 to 7, so the top window shows 7.
    EXPECT_EQ(TestRig_Read(0xE000), 7);
    TestRig_Write(0x8120, 0);                // locked in game 2
    std::vector<uint8_t> state;
    // An ASSERT_, since the load below would otherwise work on a buffer that was not properly
    // filled.
    ASSERT_EQ(State_WriteMemory(&state), 1);
    // Unlocks the ROM and moves to game 3, whose first 8 KiB bank is 12. After the load a 12 would
    // mean that nothing came back, and an 8 that the bank came back without its lock.
    TestRig_Write(0x8030, 0);
    EXPECT_EQ(TestRig_Read(0x8000), 12);
    ASSERT_EQ(State_ReadMemory(state.data(), state.size(), 0), 1);
    EXPECT_EQ(TestRig_Read(0x8000), 0);
    // An address without A8 ends a lock that came from a state just as it ends one set by a write;
    // 32 KiB bank 2 begins at 8 KiB bank 8.
    TestRig_Write(0x8020, 0);
    EXPECT_EQ(TestRig_Read(0x8000), 8);      // game 2's banks came back with the lock
}
