// The Sachen boards on bank-numbered images (every 8 KiB of PRG and every 1 KiB of CHR
// holds its own bank number): one table of writes and the banks and nametables they
// select, each row also brought back from a save state; SA-NROM's read port; the UNIF
// names that select the same boards.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/board_images.h"
#include "boards/board.h"
#include "core/cart.h"
#include "core/host.h"
#include "core/state.h"
#include "cpu/cpu.h"

// The default sizes give eight 32 KiB PRG banks and sixteen 8 KiB CHR banks, enough for the
// highest banks in the table, PRG 6 and CHR 15. The 1 KiB CHR numbers end at 127.
static void Sachen_Load(int mapper, int prgKiB = 256, int chrKiB = 128)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(prgKiB, chrKiB, mapper)));
    ASSERT_TRUE(headlessHost.errors.empty()) << headlessHost.errors[0];
}

// Order matters in a list of these: on the command boards $4100 picks a register and the following
// $4101 write fills it. The latch boards take a single write.
struct SachenWrite {
    uint16_t address;
    uint8_t value;
};

// Nametable halves of the four pages: "ABAB" vertical, "AABB" horizontal, "ABBB", "AAAA".
struct SachenCase {
    const char *what;
    int mapper;
    std::vector<SachenWrite> writes;
    int prg32;                               // the 32 KiB bank at $8000
    // Example for 141 with 1, 2, 3, 4 in r0-r3 and 1 in r4: r4 adds 8, so the first quarter is 9,
    // doubled to 2 KiB bank 18, which is 1 KiB banks 36 and 37. Odd quarters add one 2 KiB bank:
    // (8 + 2) * 2 + 1 = 21 gives 42 and 43.
    int chr[8];                              // 1 KiB banks at $0000-$1C00
    const char *nametables;                  // null: not checked
};

// Spells an 8 KiB bank as its eight 1 KiB banks, so CHR8(3) is 24 to 31. It expands to a braced
// list and therefore works only as an initializer.
#define CHR8(b) {8 * (b), 8 * (b) + 1, 8 * (b) + 2, 8 * (b) + 3, 8 * (b) + 4, 8 * (b) + 5, 8 * (b) + 6, 8 * (b) + 7}

// clang-format off
static const SachenCase SachenCases[] = {
    // what                                    mapper writes                                   PRG  CHR    nametables
    { "150 power-on",                            150, {},                                         0, CHR8(0), "ABAB" },
    { "150 command 5: PRG bank & 7",             150, {{0x4100, 5}, {0x4101, 0x0B}},              3, CHR8(0), "ABAB" },
    { "150 command 7: mirroring value 2",        150, {{0x4100, 7}, {0x4101, 0x04}},              0, CHR8(0), "ABBB" },
    { "150 command 7: mirroring value 3",        150, {{0x4100, 7}, {0x4101, 0x06}},              0, CHR8(0), "AAAA" },
    { "150 CHR from commands 2, 4 and 6",        150, {{0x4100, 2}, {0x4101, 1}, {0x4100, 4}, {0x4101, 1},
                                                       {0x4100, 6}, {0x4101, 3}},                 0, CHR8(15), "ABAB" },
    { "150 commands 0, 1, 3 store nothing",      150, {{0x4100, 0}, {0x4101, 7}, {0x4100, 3}, {0x4101, 7}},
                                                                                                  0, CHR8(0), "ABAB" },
    { "150 answers in $6000-$7FFF too",          150, {{0x6100, 5}, {0x7FFF, 2}},                 2, CHR8(0), "ABAB" },
    { "243 power-on: CHR bank 3",                243, {},                                         0, CHR8(3), "ABAB" },
    { "243 command 0 resets r0 and r1",          243, {{0x4100, 5}, {0x4101, 1}, {0x4100, 4}, {0x4101, 0},
                                                       {0x4100, 0}, {0x4101, 0xFF}},              0, CHR8(3), "ABAB" },
    { "243 command 5: PRG bit 0 only",           243, {{0x4100, 5}, {0x4101, 3}},                 1, CHR8(3), "ABAB" },
    { "243 commands 2 and 6 build CHR",          243, {{0x4100, 2}, {0x4101, 1}, {0x4100, 6}, {0x4101, 2}},
                                                                                                  0, CHR8(13), "ABAB" },
    { "243 command 7: mirroring bit 0",          243, {{0x4100, 7}, {0x4101, 3}},                 0, CHR8(3), "AABB" },
    { "141 r7 = 1: every quarter from r0",       141, {{0x4100, 7}, {0x4101, 1}, {0x4100, 0}, {0x4101, 3}},
                                                                                                  0, {12, 13, 14, 15, 12, 13, 14, 15}, "ABAB" },
    { "141 quarters from r0-r3, r4 high bits",   141, {{0x4100, 0}, {0x4101, 1}, {0x4100, 1}, {0x4101, 2},
                                                       {0x4100, 2}, {0x4101, 3}, {0x4100, 3}, {0x4101, 4},
                                                       {0x4100, 4}, {0x4101, 1}},
                                                                                                  0, {36, 37, 42, 43, 44, 45, 50, 51}, "ABAB" },
    { "141 r5 PRG and r7 mirroring",             141, {{0x4100, 5}, {0x4101, 0x0E}, {0x4100, 7}, {0x4101, 2}},
                                                                                                  6, {0, 1, 2, 3, 0, 1, 2, 3}, "AABB" },
    { "138 2 KiB banks d",                       138, {{0x4100, 0}, {0x4101, 1}, {0x4100, 1}, {0x4101, 2},
                                                       {0x4100, 2}, {0x4101, 3}, {0x4100, 3}, {0x4101, 4}},
                                                                                                  0, {2, 3, 4, 5, 6, 7, 8, 9}, "ABAB" },
    { "139 2 KiB banks d << 2 | i",              139, {{0x4100, 0}, {0x4101, 1}, {0x4100, 1}, {0x4101, 1}},
                                                                                                  0, {8, 9, 10, 11, 4, 5, 6, 7}, "ABAB" },
    { "137 1 KiB banks, last 4 KiB at $1000",    137, {{0x4100, 0}, {0x4101, 1}, {0x4100, 1}, {0x4101, 2},
                                                       {0x4100, 2}, {0x4101, 3}, {0x4100, 3}, {0x4101, 4},
                                                       {0x4100, 4}, {0x4101, 7}, {0x4100, 6}, {0x4101, 1}},
                                                                                                  0, {1, 18, 19, 28, 124, 125, 126, 127}, "ABAB" },
    { "137 ignores r7 bit 0",                    137, {{0x4100, 7}, {0x4101, 1}, {0x4100, 1}, {0x4101, 5}},
                                                                                                  0, {0, 5, 0, 0, 124, 125, 126, 127}, "ABAB" },
    { "146 $4100 and $5F00 reach the latch",     146, {{0x4100, 0x0A}, {0x5F00, 0x0B}},           1, CHR8(3), nullptr },
    { "146 ignores $4200 (bit 8 clear)",         146, {{0x4200, 0x0F}},                           0, CHR8(0), nullptr },
    { "145 CHR from bit 7 only",                 145, {{0x4100, 0xFF}},                           0, CHR8(1), nullptr },
    { "133 PRG bit 2, CHR bits 0-1",             133, {{0x4100, 0x07}},                           1, CHR8(3), nullptr },
    { "149 latch at $8000: CHR from bit 7",      149, {{0x8000, 0x80}},                           0, CHR8(1), nullptr },
    { "148 latch at $FFFF",                      148, {{0xFFFF, 0x0D}},                           1, CHR8(5), nullptr },
    { "148 ignores $4100",                       148, {{0x4100, 0x0D}},                           0, CHR8(0), nullptr },
    { "147 $4102 sets the latch",                147, {{0x4102, 0x3C}},                           1, CHR8(7), nullptr },
    { "147 $4103 only re-applies",               147, {{0x4102, 0x3C}, {0x4103, 0x00}},           1, CHR8(7), nullptr },
    { "147 $C106 is a latch address too",        147, {{0xC106, 0x7C}},                           1, CHR8(15), nullptr },
};
// clang-format on

void PrintTo(const SachenCase &row, std::ostream *out)
{
    *out << row.what;
}

// Turns the four page pointers into letters so that a mismatch prints as a readable pattern. A
// page that points to neither half becomes '?', which no row expects.
static std::string Sachen_Nametables(void)
{
    std::string s;
    for (uint8_t *page : NametableMap)
        s += page == NametableRam ? 'A' : page == NametableRam + 1024 ? 'B' : '?';
    return s;
}

class SachenDecode : public testing::TestWithParam<SachenCase> {};

// Each row is checked twice, after its writes and after a state load, with every register
// disturbed in between. Without the scramble, a load that restored nothing would still pass.
TEST_P(SachenDecode, WritesSelectBanksThatComeBackFromAState)
{
    const SachenCase &c = GetParam();
    Sachen_Load(c.mapper);
    for (const SachenWrite &w : c.writes)
        TestRig_Write(w.address, w.value);
    // Shared by both checks so that they can't drift apart; the text passed in tells which one
    // failed.
    auto expectBanks = [&](const char *when) {
        // PRG is numbered in 8 KiB banks. A 32 KiB bank 3 shows 12 at $8000 and 15 at $E000, and
        // checking both ends shows that the window moves as a whole.
        EXPECT_EQ(TestRig_Peek(0x8000), c.prg32 * 4) << when;
        EXPECT_EQ(TestRig_Peek(0xE000), c.prg32 * 4 + 3) << when;
        for (int i = 0; i < 8; i++)
            EXPECT_EQ(TestRig_PatternByte(uint16_t(0x400 * i)), c.chr[i]) << when << " CHR " << i;
        if (c.nametables) {
            EXPECT_EQ(Sachen_Nametables(), c.nametables) << when;
        }
    };
    expectBanks("after the writes");
    std::vector<uint8_t> state;
    // Must come before the scramble, since the state has to hold the row's own register values.
    ASSERT_EQ(State_WriteMemory(&state), 1);
    // Scramble every register the families have.
    for (uint8_t reg = 0; reg < 8; reg++) {
        // Goes through all eight commands. On boards that latch at $4100 these same writes disturb
        // the latch instead.
        TestRig_Write(0x4100, reg);
        TestRig_Write(0x4101, 0x55);
    }
    // The command loop doesn't reach every latch: 147 takes $4102, while 148 and 149 take $8000.
    // Bit 7 of $55 is clear, so 149's row, which expects CHR bank 1 from that bit, fails unless
    // the state brings it back.
    TestRig_Write(0x4102, 0x55);
    TestRig_Write(0x5F00, 0x55);
    TestRig_Write(0x8000, 0x55);
    // Stops here on a failed load, because the bank checks after it would only report the
    // scrambled values.
    ASSERT_EQ(State_ReadMemory(state.data(), state.size(), 1), 1) << headlessHost.messages;
    expectBanks("after a state load");
}

// When a row fails, gtest finds PrintTo through the row's type and prints its description instead
// of raw bytes.
INSTANTIATE_TEST_SUITE_P(Sachen, SachenDecode, testing::ValuesIn(SachenCases));

TEST(Sachen, Board8259LeavesCharacterRamAlone)
{
    // No CHR ROM, so the pattern pages come from CHR RAM.
    Sachen_Load(141, 128, 0);
    TestRig_Write(0x4100, 0);
    TestRig_Write(0x4101, 3);
    // Compares pointers, as the RAM carries no bank numbers. With CHR ROM, 3 in r0 would move the
    // first page to bank 12; here pages 0 and 7 must stay in plain order.
    EXPECT_EQ(ChrPageMap[0], loaderChrRam);
    EXPECT_EQ(ChrPageMap[7], loaderChrRam + 7 * 1024);
}

// The port answers with the bus's top two bits and the inverted low six address bits. The bus
// value is set by hand before the reads because it is part of the answer.
TEST(Sachen, SaNromProtectionPortAndFixedBanks)
{
    Sachen_Load(143, 32, 8);
    EXPECT_EQ(TestRig_Peek(0x8000), 0);
    EXPECT_EQ(TestRig_Peek(0xC000), 2);
    cpuState.dataBus = 0xC0;
    EXPECT_EQ(TestRig_Read(0x4100), 0xFF);   // the bus's top bits, NOT $00 = $3F below
    cpuState.dataBus = 0x40;
    EXPECT_EQ(TestRig_Read(0x41FF), 0x40);
    // $2A is 101010 in binary, inverted 010101 = $15, so the full answer is $55.
    EXPECT_EQ(TestRig_Read(0x5F2A), 0x40 | 0x15);
    // Chosen so that the two outcomes differ: open bus gives $9A back, while the port would answer
    // $80 | $3F = $BF.
    cpuState.dataBus = 0x9A;
    EXPECT_EQ(TestRig_Read(0x4200), 0x9A) << "address bit 8 clear: open bus";
    // One write to the ROM area and one to the port range; neither may move the PRG bank.
    TestRig_Write(0x8000, 1);
    TestRig_Write(0x4100, 1);
    EXPECT_EQ(TestRig_Peek(0x8000), 0) << "no registers";
}

// Checks that a board's UNIF name and its mapper number lead to the same init function, so the
// decode table above also stands for the UNIF names. Mapper 143 has no row there and is covered by
// the SA-NROM test.
TEST(Sachen, UnifNamesSelectTheSameInits)
{
    const struct {
        const char *name;
        int mapper;
    } names[] = {
        {"Sachen-74LS374N", 150}, {"Sachen-74LS374NA", 243}, {"Sachen-8259A", 141},
        {"Sachen-8259B", 138},    {"Sachen-8259C", 139},     {"Sachen-8259D", 137},
        {"SA-016-1M", 146},       {"SA-72007", 145},         {"SA-72008", 133},
        {"SA-0036", 149},         {"SA-0037", 148},          {"TC-U01-1.5M", 147},
        {"SA-NROM", 143},
    };
    for (const auto &n : names) {
        const UnifBoardEntry *unif = Board_FindUnif(n.name);
        const InesBoardEntry *ines = Board_FindInes(uint32_t(n.mapper));
        // Both lookups must be ASSERTs, since the pointers are dereferenced just below.
        ASSERT_NE(unif, nullptr) << n.name;
        ASSERT_NE(ines, nullptr) << n.mapper;
        EXPECT_EQ(unif->init, ines->init) << n.name;
        EXPECT_EQ(unif->flags, 0u) << n.name;
    }
}
