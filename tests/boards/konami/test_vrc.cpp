// The Konami VRC boards on bank-numbered images (every 8 KiB of PRG and every 1 KiB of CHR
// holds its own bank number), and the VRC4 interrupt measured on a running fixture.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/board_images.h"
#include "support/testroms.h"
#include "boards/board.h"
#include "boards/legacy.h"
#include "formats/ines.h"
#include "core/cart.h"
#include "core/host.h"
#include "core/ppu/ppu.h"
#include "core/state.h"
#include "cpu/cpu.h"

// A state round trip through the registry: every registered item is copied out, the
// caller changes the board, the copies go back and the restore hook runs.
static std::vector<std::vector<uint8_t>> Vrc_SaveItems(void)
{
    std::vector<std::vector<uint8_t>> items;
    for (int i = 0; i < stateExtraCount; i++) {
        const StateEntry &e = StateExtraRegistry[i];
        uint32_t size = e.size == STATE_NESTED ? 0 : (e.size & ~STATE_MULTIBYTE);
        const uint8_t *data = static_cast<const uint8_t *>(e.data);
        items.emplace_back(data, data + size);
    }
    return items;
}

static void Vrc_LoadItems(const std::vector<std::vector<uint8_t>> &items)
{
    for (int i = 0; i < stateExtraCount; i++)
        if (!items[size_t(i)].empty())
            std::memcpy(StateExtraRegistry[i].data, items[size_t(i)].data(),
                        items[size_t(i)].size());
    ASSERT_NE(StateRestoreHook, nullptr);
    StateRestoreHook(STATE_FORMAT_VERSION);
}

static bool Vrc_IrqRaised(void)
{
    return (cpuState.pendingInterrupts & IRQ_SRC_EXTERNAL) != 0;
}

static void Vrc_Load(int mapper, int prgKiB = 128, int chrKiB = 128, uint8_t flags6 = 0)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(prgKiB, chrKiB, mapper, flags6)));
    ASSERT_TRUE(headlessHost.errors.empty()) << headlessHost.errors[0];
}

// Register 1 (the 1 KiB at $0400) written as low nibble 5, high nibble 1 through the
// address lines each variant of the mapper number uses.
struct VrcChrCase {
    const char *what;
    int mapper;
    uint16_t low, high;                      // addresses of the two nibble writes
    int bank;                                // the bank seen at $0400
};

// clang-format off
static const VrcChrCase VrcChrCases[] = {
    // what                          mapper low     high    bank
    { "21 on A1/A2 (VRC4a)",            21, 0xB004, 0xB006, 0x15 },
    { "21 on A6/A7 (VRC4c)",            21, 0xB080, 0xB0C0, 0x15 },
    { "22 on A1/A0 drops bit 0",        22, 0xB001, 0xB003, 0x0A },
    { "23 on A0/A1 (VRC2b)",            23, 0xB002, 0xB003, 0x15 },
    { "23 on A2/A3 (VRC4e)",            23, 0xB008, 0xB00C, 0x15 },
    { "23 on A6/A7",                    23, 0xB080, 0xB0C0, 0x15 },
    { "25 on A1/A0 (VRC2c)",            25, 0xB001, 0xB003, 0x15 },
    { "25 on A3/A2 (VRC4d)",            25, 0xB004, 0xB00C, 0x15 },
};
// clang-format on

void PrintTo(const VrcChrCase &row, std::ostream *out)
{
    *out << row.what;
}

class VrcChrDecode : public testing::TestWithParam<VrcChrCase> {};

TEST_P(VrcChrDecode, NibblesReachTheirRegisterAndSurviveAStateLoad)
{
    const VrcChrCase &c = GetParam();
    Vrc_Load(c.mapper);
    TestRig_Write(c.low, 0x05);
    TestRig_Write(c.high, 0xF1);             // only the low four bits count
    EXPECT_EQ(TestRig_PatternByte(0x0400), c.bank);
    EXPECT_EQ(TestRig_PatternByte(0x0000), 0) << "register 0 untouched";
    EXPECT_EQ(TestRig_PatternByte(0x0800), 2) << "register 2 untouched";
    auto saved = Vrc_SaveItems();
    TestRig_Write(c.low, 0x00);
    Vrc_LoadItems(saved);
    EXPECT_EQ(TestRig_PatternByte(0x0400), c.bank) << "after a state load";
}

INSTANTIATE_TEST_SUITE_P(Vrc, VrcChrDecode, testing::ValuesIn(VrcChrCases));

TEST(Vrc, CharacterRegisterIndexFollowsTheAddressRange)
{
    Vrc_Load(23, 128, 256);
    TestRig_Write(0xE002, 0x03);             // register 7 low nibble
    TestRig_Write(0xE003, 0x04);             // register 7 high nibble
    EXPECT_EQ(TestRig_PatternByte(0x1C00), 0x43);
    TestRig_Write(0xD000, 0x09);             // register 4
    EXPECT_EQ(TestRig_PatternByte(0x1000), 0x09);
    Vrc_Load(22, 128, 128);
    TestRig_Write(0xB000, 0x03);             // $13 maps 1 KiB bank 9
    TestRig_Write(0xB002, 0x01);
    EXPECT_EQ(TestRig_PatternByte(0x0000), 9);
}

TEST(Vrc, PrgSwapModeExchangesTheBanksOnlyWhenBitOneChanges)
{
    for (int mapper : {21, 23, 25}) {
        SCOPED_TRACE(mapper);
        Vrc_Load(mapper);
        uint16_t swap = mapper == 21 ? 0x9004 : mapper == 23 ? 0x9002 : 0x9001;
        TestRig_Write(0x8000, 5);
        TestRig_Write(0xA000, 6);
        EXPECT_EQ(TestRig_Peek(0x8000), 5);
        EXPECT_EQ(TestRig_Peek(0xC000), 14);
        TestRig_Write(swap, 0x02);
        EXPECT_EQ(TestRig_Peek(0x8000), 14);
        EXPECT_EQ(TestRig_Peek(0xC000), 5);
        TestRig_Write(swap, 0x02);           // same bit 1: nothing moves
        EXPECT_EQ(TestRig_Peek(0xC000), 5);
        TestRig_Write(0x8000, 7);            // now the $8000 register maps $C000
        EXPECT_EQ(TestRig_Peek(0xC000), 7);
        EXPECT_EQ(TestRig_Peek(0x8000), 14);
        EXPECT_EQ(TestRig_Peek(0xA000), 6);
        EXPECT_EQ(TestRig_Peek(0xE000), 15);
        auto saved = Vrc_SaveItems();
        TestRig_Write(swap, 0x00);
        EXPECT_EQ(TestRig_Peek(0x8000), 7);
        Vrc_LoadItems(saved);
        EXPECT_EQ(TestRig_Peek(0x8000), 14);
        EXPECT_EQ(TestRig_Peek(0xC000), 7);
    }
    Vrc_Load(22);                            // no swap register: $9002 is mirroring there
    TestRig_Write(0x9002, 0x02);
    TestRig_Write(0x8000, 3);
    EXPECT_EQ(TestRig_Peek(0x8000), 3);
    EXPECT_EQ(TestRig_Peek(0xC000), 14);
}

TEST(Vrc, MirroringValues)
{
    Vrc_Load(23);
    TestRig_Write(0x9000, 0x00);
    EXPECT_EQ(cartMirroring, 1);             // vertical
    TestRig_Write(0x9000, 0x01);
    EXPECT_EQ(cartMirroring, 0);             // horizontal
    TestRig_Write(0x9000, 0x03);
    EXPECT_EQ(cartMirroring, 0x11);          // one-screen high
    TestRig_Write(0x9000, 0xFF);             // board 23 ignores $FF
    EXPECT_EQ(cartMirroring, 0x11);
    TestRig_Write(0x9000, 0x02);
    EXPECT_EQ(cartMirroring, 0x10);
    Vrc_Load(21);
    TestRig_Write(0x9000, 0xFF);             // board 21 takes it: one-screen high
    EXPECT_EQ(cartMirroring, 0x11);
    Vrc_Load(22);
    TestRig_Write(0x9FFF, 0x01);             // any address of the range
    EXPECT_EQ(cartMirroring, 0);
}

struct VrcIrqWiring {
    int mapper;
    uint16_t latchLow, latchHigh, control, ack;
    int step, period;
};
static const VrcIrqWiring VrcIrqWirings[] = {
    {21, 0xF000, 0xF002, 0xF004, 0xF006, 4, 455},
    {23, 0xF000, 0xF001, 0xF002, 0xF003, 3, 341},
    {25, 0xF000, 0xF002, 0xF001, 0xF003, 3, 341},
};

// Cycles until the next IRQ, fed one cycle at a time; -1 when none within the limit.
static int Vrc_CyclesToIrq(int limit)
{
    for (int n = 1; n <= limit; n++) {
        CpuCycleHook(1);
        if (Vrc_IrqRaised())
            return n;
    }
    return -1;
}

TEST(Vrc, PrescaledCounterTimingAndAcknowledge)
{
    for (const VrcIrqWiring &w : VrcIrqWirings) {
        SCOPED_TRACE(w.mapper);
        Vrc_Load(w.mapper);
        ASSERT_NE(CpuCycleHook, nullptr);
        // Latch $FF: one count from the top, every prescaler period.
        TestRig_Write(w.latchLow, 0x0F);
        TestRig_Write(w.latchHigh, 0x0F);
        TestRig_Write(w.control, 0x02);      // counting, acknowledge-enable clear
        int first = Vrc_CyclesToIrq(1000);
        EXPECT_EQ(first, (w.period + w.step - 1) / w.step);
        TestRig_Write(w.ack, 0);             // acknowledge: control = byte 1 = 0, stops
        EXPECT_FALSE(Vrc_IrqRaised());
        EXPECT_EQ(Vrc_CyclesToIrq(2000), -1);

        // Latch 0: 256 periods; acknowledge-enable keeps it running.
        TestRig_Write(w.latchLow, 0);
        TestRig_Write(w.latchHigh, 0);
        TestRig_Write(w.control, 0x03);
        int64_t total = 0;
        for (int k = 0; k < 3; k++) {
            int n = Vrc_CyclesToIrq(40000);
            ASSERT_GT(n, 0);
            total += n;
            TestRig_Write(w.ack, 0);
        }
        EXPECT_NEAR(double(total), 3.0 * 256 * w.period / w.step, 1.0);

        // A control write restarts the prescaler from 0; bit 1 clear stops everything.
        TestRig_Write(w.latchLow, 0x0F);
        TestRig_Write(w.latchHigh, 0x0F);
        TestRig_Write(w.control, 0x02);
        for (int n = 0; n < w.period / w.step - 2; n++)
            CpuCycleHook(1);
        TestRig_Write(w.control, 0x02);
        EXPECT_EQ(Vrc_CyclesToIrq(1000), (w.period + w.step - 1) / w.step);
        TestRig_Write(w.control, 0x00);
        EXPECT_FALSE(Vrc_IrqRaised());
        EXPECT_EQ(Vrc_CyclesToIrq(5000), -1);
    }
}

TEST(Vrc, OnlyBoard23LowersTheIrqOnLatchWrites)
{
    for (const VrcIrqWiring &w : VrcIrqWirings) {
        SCOPED_TRACE(w.mapper);
        Vrc_Load(w.mapper);
        TestRig_Write(w.latchLow, 0x0F);
        TestRig_Write(w.latchHigh, 0x0F);
        TestRig_Write(w.control, 0x02);
        ASSERT_GT(Vrc_CyclesToIrq(1000), 0);
        TestRig_Write(w.latchLow, 0x00);
        EXPECT_EQ(Vrc_IrqRaised(), w.mapper != 23);
    }
}

TEST(Vrc, PrescalerSurvivesAStateLoad)
{
    Vrc_Load(25);
    TestRig_Write(0xF000, 0x0F);
    TestRig_Write(0xF002, 0x0F);
    TestRig_Write(0xF001, 0x02);
    for (int n = 0; n < 100; n++)
        CpuCycleHook(1);                     // 300 of 341
    auto saved = Vrc_SaveItems();
    TestRig_Write(0xF001, 0x02);             // prescaler back to 0
    Vrc_LoadItems(saved);
    EXPECT_EQ(Vrc_CyclesToIrq(1000), 14);
}

// The fixtures leave the interrupt running with latch 0 and acknowledge each one; the
// board's hook is wrapped to note the cycle of every rising edge of the IRQ line.
static void (*vrcBoardHook)(int32_t);
static int64_t vrcCycles;
static std::vector<int64_t> vrcEdges;

static void Vrc_MeasuringHook(int32_t cycles)
{
    bool before = Vrc_IrqRaised();
    vrcBoardHook(cycles);
    vrcCycles += cycles;
    if (!before && Vrc_IrqRaised())
        vrcEdges.push_back(vrcCycles);
}

// "vrc_irq21m" writes control $07: bit 2 (the real chip's cycle mode) is ignored, the
// counter still runs through the scanline prescaler.
struct VrcFixture {
    const char *name;
    const VrcIrqWiring &wiring;
};
static const VrcFixture VrcFixtures[] = {
    {"vrc_irq21", VrcIrqWirings[0]},
    {"vrc_irq21m", VrcIrqWirings[0]},
    {"vrc_irq23", VrcIrqWirings[1]},
    {"vrc_irq25", VrcIrqWirings[2]},
};

TEST(Vrc, RunningFixturesSeeOneInterruptEvery256Periods)
{
    for (const VrcFixture &fixture : VrcFixtures) {
        const VrcIrqWiring &w = fixture.wiring;
        SCOPED_TRACE(fixture.name);
        TestRig_Start();
        std::string path = Fixture_Path(fixture.name);
        ASSERT_TRUE(TestRig_LoadImage(path)) << path;
        ASSERT_NE(CpuCycleHook, nullptr);
        vrcBoardHook = CpuCycleHook;
        CpuCycleHook = Vrc_MeasuringHook;
        vrcCycles = 0;
        vrcEdges.clear();
        TestRig_RunFrames(12);
        ASSERT_GE(vrcEdges.size(), 10u);
        double period = 256.0 * w.period / w.step; // 29120 cycles on board 21, 29098.7 on 23/25
        for (size_t i = 2; i < vrcEdges.size(); i++)
            EXPECT_NEAR(double(vrcEdges[i] - vrcEdges[i - 1]), period, 12.0) << "interrupt " << i;
        EXPECT_NEAR(double(vrcEdges.back() - vrcEdges[1]),
                    period * double(vrcEdges.size() - 2), 12.0);
        EXPECT_NEAR(TestRig_Peek(0x10), double(vrcEdges.size()), 1.0) << "interrupts taken";
    }
}

// ---- Board 27 --------------------------------------------------------------------------

TEST(Vrc, Board27TwelveBitRegistersAndStateRoundTrip)
{
    Vrc_Load(27, 128, 256);
    TestRig_Write(0xB003, 0x0F);             // register 1: A0 = 1 puts V in bits 4-11
    TestRig_Write(0xB002, 0x02);             // then the low nibble
    EXPECT_EQ(TestRig_PatternByte(0x0400), 0xF2);
    TestRig_Write(0xB00C, 0x07);             // inside the CHR range A2 and A3 do not matter
    EXPECT_EQ(TestRig_PatternByte(0x0000), 7);
    TestRig_Write(0x8004, 0x09);             // outside it an address with A2 set is no register
    EXPECT_EQ(TestRig_Peek(0x8000), 0);
    TestRig_Write(0xE0F1, 0x01);             // register 6 high part, A4-A11 ignored
    EXPECT_EQ(TestRig_PatternByte(0x1800), 0x10);
    auto saved = Vrc_SaveItems();
    TestRig_Write(0xB003, 0x00);
    Vrc_LoadItems(saved);
    EXPECT_EQ(TestRig_PatternByte(0x0400), 0xF2);
    TestRig_Write(0xB002, 0x05);             // one nibble after the load keeps the saved bits 4-11
    EXPECT_EQ(TestRig_PatternByte(0x0400), 0xF5);
}

TEST(Vrc, Board27PrgModeTakesEffectAtTheNextWrite)
{
    Vrc_Load(27);
    TestRig_Write(0x8000, 3);
    TestRig_Write(0x9002, 0x02);
    EXPECT_EQ(TestRig_Peek(0x8000), 3);      // nothing re-mapped yet
    EXPECT_EQ(TestRig_Peek(0xC000), 14);
    TestRig_Write(0x8000, 5);
    EXPECT_EQ(TestRig_Peek(0xC000), 5);
    EXPECT_EQ(TestRig_Peek(0x8000), 3);
    TestRig_Write(0x9000, 0x01);             // horizontal, straight on the name tables
    EXPECT_EQ(NametableMap[0], NametableMap[1]);
    EXPECT_NE(NametableMap[0], NametableMap[2]);
    uint8_t header = cartMirroring;
    auto saved = Vrc_SaveItems();
    TestRig_Write(0x9000, 0x00);
    Vrc_LoadItems(saved);
    EXPECT_EQ(cartMirroring, header);
    EXPECT_EQ(NametableMap[0], NametableMap[1]) << "the board's mirroring after a state load";
    TestRig_Write(0x9000, 0xFF);             // one-screen high, also after a state load
    saved = Vrc_SaveItems();
    TestRig_Write(0x9000, 0x00);
    Vrc_LoadItems(saved);
    EXPECT_EQ(NametableMap[0], NametableMap[3]);
    EXPECT_EQ(NametableMap[0], NametableRam + 1024);
}

TEST(Vrc, Board27LineCounter)
{
    Vrc_Load(27);
    ASSERT_NE(LineIrqHook, nullptr);
    TestRig_Write(0xF000, 0x0E);
    TestRig_Write(0xF001, 0x0F);             // latch $FE
    TestRig_Write(0xF002, 0x02);             // counter = $FE, counting
    LineIrqHook();
    EXPECT_FALSE(Vrc_IrqRaised());
    LineIrqHook();                           // counter 255: IRQ, reload, +1
    EXPECT_TRUE(Vrc_IrqRaised());
    TestRig_Write(0xF003, 0);                // acknowledge: control 0 (bit 0 was clear)
    EXPECT_FALSE(Vrc_IrqRaised());
    TestRig_Write(0xF002, 0x03);
    LineIrqHook();                           // $FE -> $FF
    LineIrqHook();                           // fires
    TestRig_Write(0xF003, 0);                // control 3: keeps counting
    LineIrqHook();                           // latch + 1 = $FF: the next line fires
    EXPECT_TRUE(Vrc_IrqRaised());
}

// ---- Boards 73, 75, 151 ----------------------------------------------------------------

TEST(Vrc, Board73CountsUpToFFFFOnce)
{
    Vrc_Load(73, 128, 8);
    TestRig_Write(0x8000, 0x00);
    TestRig_Write(0x9000, 0x0F);
    TestRig_Write(0xA000, 0x0F);
    TestRig_Write(0xB000, 0x0F);             // counter $FFF0
    TestRig_Write(0xC000, 0x02);
    EXPECT_EQ(Vrc_CyclesToIrq(100), 15);
    EXPECT_EQ(LegacyIrqState.control, 0);    // one-shot
    TestRig_Write(0xD000, 0);                // any write lowers the IRQ
    EXPECT_FALSE(Vrc_IrqRaised());
    EXPECT_EQ(Vrc_CyclesToIrq(100000), -1);
    TestRig_Write(0xF000, 0x05);
    EXPECT_EQ(TestRig_Peek(0x8000), 10);
    EXPECT_EQ(TestRig_Peek(0xC000), 14);
    auto saved = Vrc_SaveItems();
    TestRig_Write(0xF000, 0x01);
    Vrc_LoadItems(saved);
    EXPECT_EQ(TestRig_Peek(0x8000), 10);
}

TEST(Vrc, Board75HighChrBitsAndStateRoundTrip)
{
    Vrc_Load(75, 128, 128);
    TestRig_Write(0xE000, 0x03);
    TestRig_Write(0xF000, 0x05);
    EXPECT_EQ(TestRig_PatternByte(0x0000), 12);
    EXPECT_EQ(TestRig_PatternByte(0x1000), 20);
    TestRig_Write(0x9000, 0x07);             // both into the upper 64 KiB, horizontal
    EXPECT_EQ(TestRig_PatternByte(0x0000), (16 + 3) * 4);
    EXPECT_EQ(TestRig_PatternByte(0x1000), (16 + 5) * 4);
    EXPECT_EQ(cartMirroring, 0);
    TestRig_Write(0x8000, 2);
    TestRig_Write(0xA000, 3);
    TestRig_Write(0xC000, 4);
    EXPECT_EQ(TestRig_Peek(0x8000), 2);
    EXPECT_EQ(TestRig_Peek(0xC000), 4);
    EXPECT_EQ(TestRig_Peek(0xE000), 15);
    auto saved = Vrc_SaveItems();
    TestRig_Write(0x9000, 0x00);
    TestRig_Write(0x8000, 0);
    Vrc_LoadItems(saved);
    EXPECT_EQ(TestRig_PatternByte(0x1000), (16 + 5) * 4);
    EXPECT_EQ(TestRig_Peek(0x8000), 2);
    TestRig_Write(0xF000, 0x01);             // bit 4 from the stored $9000 value
    EXPECT_EQ(TestRig_PatternByte(0x1000), 17 * 4);
}

TEST(Vrc, Board151TakesWholeChrBytesAndKeepsTheMirroring)
{
    Vrc_Load(151, 128, 128, INES_VERTICAL);
    TestRig_Write(0xE000, 0x1D);
    TestRig_Write(0xF000, 0x02);
    TestRig_Write(0x9000, 0x01);
    EXPECT_EQ(TestRig_PatternByte(0x0000), 0x1D * 4);
    EXPECT_EQ(TestRig_PatternByte(0x1000), 8);
    EXPECT_EQ(cartMirroring, 1);
    TestRig_Write(0xA000, 9);
    EXPECT_EQ(TestRig_Peek(0xA000), 9);
}

TEST(Vrc, StateTagsAreUnique)
{
    for (int mapper : {21, 22, 23, 25, 27, 73, 75, 151}) {
        SCOPED_TRACE(mapper);
        Vrc_Load(mapper);
        for (int i = 0; i < stateExtraCount; i++)
            for (int j = i + 1; j < stateExtraCount; j++)
                if (StateExtraRegistry[i].tag && StateExtraRegistry[j].tag) {
                    EXPECT_NE(std::string(StateExtraRegistry[i].tag, 4),
                              std::string(StateExtraRegistry[j].tag, 4));
                }
    }
}
