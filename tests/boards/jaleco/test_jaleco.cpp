// The Jaleco boards on bank-numbered images (every 8 KiB of PRG and every 1 KiB of CHR
// holds its own bank number): register decode, state loads and mapper 18's counter.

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

// Checks the emulated Jaleco boards by writing registers and reading back the mapped bank, the
// mirroring or the counter. Board and interrupt state is global, so every test loads its mapper
// first through this helper. Table rows pass through one parameterized test, which looks at a
// single address per row, spoils the mapping, calls StateRestoreHook and looks again. The mapper
// 18 tests instead run one sequence in which later steps build on registers set by earlier ones.
static void Jaleco_Load(int mapper, int prgKiB = 256, int chrKiB = 256)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(prgKiB, chrKiB, mapper)));
    ASSERT_TRUE(headlessHost.errors.empty()) << headlessHost.errors[0];
}

struct JalecoWrite {
    // On mapper 92 the address itself carries the bank and the value does not matter: the low
    // nibble of $80B3 picks 16 KiB bank 3, seen as 8 KiB bank 6.
    uint16_t address;
    uint8_t value;
};

// A row probes one address, so a write that changes both PRG and CHR, such as $C5 on mapper 72,
// takes two rows.
struct JalecoCase {
    const char *what;
    int mapper;
    // Applied in order. Mapper 18 builds a bank from two nibble writes, and either half may come
    // first.
    std::vector<JalecoWrite> writes;
    uint16_t probe;                          // a CPU ($8000+) or pattern (below $2000) address
    // Counted in 8 KiB PRG or 1 KiB CHR units after wrapping to the chip: $35 is 53, and with 32
    // PRG banks 53 AND 31 = 21. An 8 KiB CHR bank 5 starts at 5 x 8 = 40.
    int bank;                                // the bank number seen there
};

// clang-format off
static const JalecoCase JalecoCases[] = {
    { "18: $8000/$8001 nibbles make bank $35",  18, {{0x8000, 0x05}, {0x8001, 0x03}}, 0x8000, 0x35 & 31 },
    { "18: PRG 1 at $8002/$8003",                18, {{0x8002, 0x07}, {0x8003, 0x10}}, 0xA000, 7 },
    { "18: PRG 2 at $9000",                      18, {{0x9000, 0x04}},                 0xC000, 4 },
    { "18: $9002 is ignored",                    18, {{0x9002, 0x04}},                 0xC000, 30 },
    { "18: $E000 stays on the last bank",        18, {{0x9000, 0x04}},                 0xE000, 31 },
    { "18: CHR 3 at $B002/$B003",                18, {{0xB002, 0x0A}, {0xB003, 0x02}}, 0x0C00, 0x2A },
    { "18: CHR 7 at $D002, other nibble kept",   18, {{0xD003, 0x01}, {0xD002, 0x0C}}, 0x1C00, 0x1C },
    { "18: mirrors above A1 (A AND $F003)",      18, {{0xA0F0, 0x09}},                 0x0000, 9 },
    { "72: $C5 maps PRG 5 and CHR 5",            72, {{0x8000, 0xC5}},                 0x8000, 10 },
    { "72: ... CHR 5",                           72, {{0x6000, 0xC5}},                 0x0000, 40 },
    { "72: $05 changes nothing",                 72, {{0x8000, 0x05}},                 0x8000, 0 },
    { "72: bit 6 only: CHR",                     72, {{0xFFFF, 0x43}},                 0x0400, 25 },
    { "72: bit 6 only keeps PRG",                72, {{0xFFFF, 0x43}},                 0x8000, 0 },
    { "86: $71 maps CHR 5",                      86, {{0x6000, 0x71}},                 0x0000, 40 },
    { "86: ... and PRG 32 KiB 3",                86, {{0x6FFF, 0x71}},                 0x8000, 12 },
    { "86: $7000 is not the register",           86, {{0x7000, 0x71}},                 0x8000, 0 },
    { "86: $8000 is not the register",           86, {{0x8000, 0x71}},                 0x8000, 0 },
    { "92: $80B3 maps 16 KiB 3 at $C000",        92, {{0x80B3, 0x00}},                 0xC000, 6 },
    { "92: $8073 maps CHR 3",                    92, {{0x8073, 0xFF}},                 0x0000, 24 },
    { "92: $90D5 maps 16 KiB 5 at $C000",        92, {{0x90D5, 0x00}},                 0xC000, 10 },
    { "92: $90E6 maps CHR 6",                    92, {{0x90E6, 0x00}},                 0x0000, 48 },
    { "92: $90B5 is ignored",                    92, {{0x90B5, 0x00}},                 0xC000, 30 },
    { "92: $8000 stays on bank 0",               92, {{0x80B3, 0x00}},                 0x8000, 0 },
};
// clang-format on

void PrintTo(const JalecoCase &row, std::ostream *out)
{
    *out << row.what;
}

class JalecoDecode : public testing::TestWithParam<JalecoCase> {};

TEST_P(JalecoDecode, WritesSelectTheBankAndSurviveAStateLoad)
{
    const JalecoCase &c = GetParam();
    Jaleco_Load(c.mapper);
    for (const JalecoWrite &w : c.writes)
        TestRig_Write(w.address, w.value);
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass ? "after a state load" : "");
        int seen = c.probe >= 0x8000 ? TestRig_Peek(c.probe) : TestRig_PatternByte(c.probe);
        EXPECT_EQ(seen, c.bank);
        // Replaces the tested banks so that the second pass depends on the hook, which must
        // rebuild them from the registers written above.
        Cart_MapPrg32K(0x8000, 1);
        Cart_MapChr8K(3);
        StateRestoreHook(STATE_FORMAT_VERSION);
    }
}

INSTANTIATE_TEST_SUITE_P(Jaleco, JalecoDecode, testing::ValuesIn(JalecoCases));

TEST(Jaleco, Mapper18Mirroring)
{
    Jaleco_Load(18);
    TestRig_Write(0xF002, 1);
    EXPECT_EQ(cartMirroring, 1);             // vertical
    TestRig_Write(0xF002, 0);
    EXPECT_EQ(cartMirroring, 0);             // horizontal
    // Written before 2, so the mirroring has to change from horizontal here and cannot be left
    // over from that value.
    TestRig_Write(0xF002, 3);
    EXPECT_EQ(cartMirroring, 0x10);          // 3 gives one-screen low too
    TestRig_Write(0xF002, 2);
    EXPECT_EQ(cartMirroring, 0x10);
}

TEST(Jaleco, Mapper18CounterIsOneShot)
{
    Jaleco_Load(18);
    ASSERT_NE(CpuCycleHook, nullptr);
    // Looks only at the external source bit, so other pending interrupts do not affect the checks.
    auto raised = [] { return (cpuState.pendingInterrupts & IRQ_SRC_EXTERNAL) != 0; };
    // The latch takes one nibble per register, lowest first, so the 1 at $E002 is worth 256.
    TestRig_Write(0xE000, 0x00);
    TestRig_Write(0xE001, 0x00);
    TestRig_Write(0xE002, 0x01);
    TestRig_Write(0xE003, 0x00);             // latch $0100
    // $F000 copies the latch to the counter; setting the latch alone does not load it. $F001 then
    // turns counting on.
    TestRig_Write(0xF000, 0);
    TestRig_Write(0xF001, 1);
    CpuCycleHook(255);
    EXPECT_FALSE(raised());
    CpuCycleHook(1);                         // 256 counted
    EXPECT_TRUE(raised());
    // Firing clears the enable as well, so another interrupt needs a new write to $F001.
    EXPECT_EQ(LegacyIrqState.control, 0);
    EXPECT_EQ(LegacyIrqState.counter, 0);
    TestRig_Write(0xF001, 0);                // lowered
    EXPECT_FALSE(raised());
    // Without a reload the counter is still 0, and even a large step neither wraps it nor fires.
    // Counting stays enabled, which the last part of the test relies on.
    TestRig_Write(0xF001, 1);                // counter 0 never fires
    CpuCycleHook(100000);
    EXPECT_FALSE(raised());
    // Only the low nibble $F is kept; with the 1 still held from $E002 this makes $F000 + $0100.
    TestRig_Write(0xE003, 0x1F);             // bits above 15 are dropped: latch $F100
    TestRig_Write(0xF000, 0);
    EXPECT_EQ(LegacyIrqState.counter, 0xF100);
    // $F100 - $F0FF leaves 1, the last count before the interrupt.
    CpuCycleHook(0xF0FF);
    EXPECT_FALSE(raised());
    // A step of 7 with 1 left overshoots zero and must still fire, since a call can report several
    // cycles at once.
    CpuCycleHook(7);
    EXPECT_TRUE(raised());
}
