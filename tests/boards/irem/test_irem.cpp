// The Irem boards on bank-numbered images (every 8 KiB of PRG and every 1 KiB of CHR holds
// its own bank number): register decode, state loads, mapper 65's counter and mapper 77's
// CHR RAM.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/board_images.h"
#include "boards/board.h"
#include "boards/legacy.h"
#include "core/cart.h"
#include "core/host.h"
#include "core/state.h"
#include "cpu/cpu.h"
#include "formats/ines.h"

// Drives the emulated Irem boards with register writes and reads back the banks, mirroring and
// interrupt state that result. The tests share global emulator state (cartMirroring, cpuState,
// LegacyIrqState and the hook pointers), so every test calls this loader before it writes a
// register. The decode test walks a table of write lists, and the others go step by step through
// one behaviour. A state load is imitated by spoiling the mapping and calling StateRestoreHook,
// which has to rebuild it from the registers the board kept.
static void Irem_Load(int mapper, int prgKiB = 256, int chrKiB = 128)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(prgKiB, chrKiB, mapper)));
    // The message reads errors[0] only when the assertion fails, so an empty list is not indexed.
    // In googletest a failed ASSERT returns from this helper, not from the calling test.
    ASSERT_TRUE(headlessHost.errors.empty()) << headlessHost.errors[0];
}

struct IremWrite {
    uint16_t address;
    uint8_t value;
};

struct IremCase {
    const char *what;
    int mapper;
    // Applied in order; an empty list checks the power-on mapping.
    std::vector<IremWrite> writes;
    // A 16 KiB bank shows as two numbers: mapper 97 takes 3 from $13, which gives 2 x 3 = 6 at
    // $C000 and 7 at $E000.
    int prg8000, prgA000, prgC000, prgE000;  // 8 KiB banks
    // CHR register 1 sets this page: mapper 32 reaches it at $B009 because $B009 AND 7 is 1, while
    // mapper 65 takes $B001 and ignores $B009.
    int chr0400;                             // the 1 KiB bank at $0400
};

// clang-format off
static const IremCase IremCases[] = {
    // what                                 mapper writes                               $8000 $A000 $C000 $E000 $0400
    { "32 power-on",                           32, {},                                      0,    1,   30,   31,   1 },
    { "32 mode 0: $8000 at $8000",             32, {{0x8000, 5}},                           5,    1,   30,   31,   1 },
    { "32 mode 1 then $8000: at $C000",        32, {{0x9000, 2}, {0x8000, 5}},             30,    1,    5,   31,   1 },
    { "32 mode 1 moves the stored bank",       32, {{0x8000, 5}, {0x9FFF, 2}},             30,    1,    5,   31,   1 },
    { "32 $A000 and CHR at A AND 7",           32, {{0xA000, 9}, {0xB009, 0x44}},           0,    9,   30,   31, 0x44 },
    { "32 ignores $C000-$FFFF",                32, {{0xC000, 9}, {0xF000, 3}},              0,    1,   30,   31,   1 },
    { "65 PRG at $8000, $A000, $C000",         65, {{0x8000, 3}, {0xA000, 4}, {0xC000, 5}}, 3,    4,    5,   31,   1 },
    { "65 CHR at $B001",                       65, {{0xB001, 0x21}},                        0,    1,   30,   31, 0x21 },
    { "65 $8001 and $9007 are ignored",        65, {{0x8001, 3}, {0x9007, 3}, {0xB009, 7}}, 0,    1,   30,   31,   1 },
    { "97 power-on: the last bank twice",      97, {},                                     30,   31,   30,   31,   1 },
    { "97 $C000 from bits 0-3",                97, {{0x8000, 0x13}},                       30,   31,    6,    7,   1 },
};
// clang-format on

void PrintTo(const IremCase &row, std::ostream *out)
{
    *out << row.what;
}

class IremDecode : public testing::TestWithParam<IremCase> {};

TEST_P(IremDecode, WritesSelectTheBanksAndSurviveAStateLoad)
{
    const IremCase &c = GetParam();
    Irem_Load(c.mapper);
    for (const IremWrite &w : c.writes)
        TestRig_Write(w.address, w.value);
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass ? "after a state load" : "");
        EXPECT_EQ(TestRig_Peek(0x8000), c.prg8000);
        EXPECT_EQ(TestRig_Peek(0xA000), c.prgA000);
        EXPECT_EQ(TestRig_Peek(0xC000), c.prgC000);
        EXPECT_EQ(TestRig_Peek(0xE000), c.prgE000);
        EXPECT_EQ(TestRig_PatternByte(0x0400), c.chr0400);
        // Spoils the mapping before the second pass: PRG now shows banks 4 to 7 and $0400 shows
        // 25, so the row's own banks return only if the hook maps them again from the registers.
        Cart_MapPrg32K(0x8000, 1);
        Cart_MapChr8K(3);
        StateRestoreHook(STATE_FORMAT_VERSION);
    }
}

INSTANTIATE_TEST_SUITE_P(Irem, IremDecode, testing::ValuesIn(IremCases));

TEST(Irem, Mirroring)
{
    Irem_Load(32);
    TestRig_Write(0x9000, 0x02);
    EXPECT_EQ(cartMirroring, 1);             // bit 0 clear: vertical
    TestRig_Write(0x9000, 0x01);
    EXPECT_EQ(cartMirroring, 0);
    Irem_Load(65);
    TestRig_Write(0x9001, 0x80);
    EXPECT_EQ(cartMirroring, 0);             // bit 7 set: horizontal
    // Every bit except 7 is set, so the change to vertical shows that the others do not count.
    TestRig_Write(0x9001, 0x7F);
    EXPECT_EQ(cartMirroring, 1);
    Irem_Load(97);
    // The mirroring left by the load is the reference; bits 6 and 7 of the written value then
    // decide whether it changes.
    uint8_t header = cartMirroring;
    TestRig_Write(0x8000, 0x00);             // 00 and 11 leave it
    TestRig_Write(0x8000, 0xC0);
    EXPECT_EQ(cartMirroring, header);
    TestRig_Write(0x8000, 0x40);
    EXPECT_EQ(cartMirroring, 0);             // 01 horizontal
    TestRig_Write(0x8000, 0x80);
    EXPECT_EQ(cartMirroring, 1);             // 10 vertical
}

TEST(Irem, Mapper65CounterFiresBelowMinusFourOnce)
{
    Irem_Load(65);
    // Fatal, because the calls below go straight through this pointer.
    ASSERT_NE(CpuCycleHook, nullptr);
    auto raised = [] { return (cpuState.pendingInterrupts & IRQ_SRC_EXTERNAL) != 0; };
    // $9005 holds the high byte of the latch and $9006 the low byte; $9004 copies the latch to the
    // counter, and bit 7 of $9003 starts it.
    TestRig_Write(0x9005, 0x00);
    TestRig_Write(0x9006, 0x00);
    TestRig_Write(0x9004, 0);                // counter = latch 0
    TestRig_Write(0x9003, 0x80);
    CpuCycleHook(4);                         // -4: not yet
    EXPECT_FALSE(raised());
    CpuCycleHook(1);                         // -5
    EXPECT_TRUE(raised());
    EXPECT_EQ(LegacyIrqState.counter, 0xFFFF);
    EXPECT_EQ(LegacyIrqState.control, 0);
    TestRig_Write(0x9004, 0);                // reload leaves the line alone
    EXPECT_TRUE(raised());
    // The write to $9003 lowers the line; the reload above does not.
    TestRig_Write(0x9003, 0x00);
    EXPECT_FALSE(raised());

    TestRig_Write(0x9005, 0x01);
    TestRig_Write(0x9006, 0x2C);             // latch $012C
    TestRig_Write(0x9004, 0);
    TestRig_Write(0x9003, 0xFF);             // only bit 7 is kept
    EXPECT_EQ(LegacyIrqState.control, 0x80);
    // 300 - 304 = -4 is still silent, and one more cycle gives -5 and fires.
    CpuCycleHook(304);
    EXPECT_FALSE(raised());
    CpuCycleHook(1);
    EXPECT_TRUE(raised());
}

TEST(Irem, Mapper77ChrRomBesideChrRamAndItsState)
{
    Irem_Load(77, 128, 32);
    // The nibbles of $32 split: 2 picks PRG bank 4 x 2 = 8, and 3 picks CHR banks 2 x 3 = 6 and 7.
    TestRig_Write(0x6000, 0x32);             // PRG 32 KiB 2, CHR 2 KiB 3 at $0000
    EXPECT_EQ(TestRig_Peek(0x8000), 8);
    EXPECT_EQ(TestRig_PatternByte(0x0000), 6);
    EXPECT_EQ(TestRig_PatternByte(0x0400), 7);
    EXPECT_EQ(TestRig_Peek(0x6000), 0);      // the write went to the register, not RAM
    uint8_t *chrRam = BoardMemoryPool + POOL_CHR_RAM;
    EXPECT_EQ(ChrPageMap[2], chrRam + 0x0800);
    EXPECT_EQ(ChrPageMap[7], chrRam + 0x1C00);
    // One mask bit stands for 1 KiB: bits 2-7 are the RAM pages, bits 0-1 the ROM pages.
    EXPECT_EQ(chrPageWritableMask & 0xFC, 0xFC);
    EXPECT_EQ(chrPageWritableMask & 0x03, 0x00);

    // Compares the tags pairwise over four characters, skipping entries without a tag; equal tags
    // would leave two records indistinguishable by name.
    for (int i = 0; i < stateExtraCount; i++)
        for (int j = i + 1; j < stateExtraCount; j++)
            if (StateExtraRegistry[i].tag && StateExtraRegistry[j].tag) {
                EXPECT_NE(std::string(StateExtraRegistry[i].tag, 4),
                          std::string(StateExtraRegistry[j].tag, 4));
            }

    // A state round trip through the registry keeps the tiles drawn in the CHR RAM.
    chrRam[0x0800] = 0xA5;
    // Together with $0800 this marks the first and last byte of the 6 KiB shown as RAM.
    chrRam[0x1FFF] = 0x5A;
    // Copies are kept in registry order, since the index alone pairs them with their entries when
    // they are written back.
    std::vector<std::vector<uint8_t>> items;
    for (int i = 0; i < stateExtraCount; i++) {
        const StateEntry &e = StateExtraRegistry[i];
        const uint8_t *data = static_cast<const uint8_t *>(e.data);
        // The size field also carries the multibyte flag, which must be masked off to get a byte
        // count. A nested entry becomes an empty item, which the copy back skips.
        items.emplace_back(data, data + (e.size == STATE_NESTED ? 0 : (e.size & ~STATE_MULTIBYTE)));
    }
    // Clears the tiles, and the next write changes the bank register, so the values checked later
    // can come only from the copies.
    std::memset(chrRam, 0, 8192);
    TestRig_Write(0x8000, 0x00);
    for (int i = 0; i < stateExtraCount; i++)
        if (!items[size_t(i)].empty())
            std::memcpy(StateExtraRegistry[i].data, items[size_t(i)].data(),
                        items[size_t(i)].size());
    // Copying the bytes back restores the registers but not the page pointers; the hook derives
    // those again.
    StateRestoreHook(STATE_FORMAT_VERSION);
    EXPECT_EQ(TestRig_PatternByte(0x0800), 0xA5);
    EXPECT_EQ(TestRig_PatternByte(0x1FFF), 0x5A);
    EXPECT_EQ(TestRig_PatternByte(0x0000), 6);
    EXPECT_EQ(TestRig_Peek(0x8000), 8);

    // An old state (version 7199) restores the banks from the records only, and the CHR
    // RAM pages all the same.
    Cart_MapChr8K(0);
    // CHR ROM bank 0 was just mapped over all eight pages, RAM pages included, so both checks
    // below depend on this call.
    StateRestoreHook(7199);
    EXPECT_EQ(TestRig_PatternByte(0x0800), 0xA5);
    EXPECT_EQ(TestRig_PatternByte(0x0000), 6);
}
