// The FME-7 board (mapper 69) on bank-numbered images, its cycle-counting IRQ and the
// square-wave sound generator rendered into the sound unit's buffers.

#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "boards/board.h"
#include "boards/legacy.h"
#include "core/apu/apu.h"
#include "core/cart.h"
#include "core/host.h"
#include "core/state.h"
#include "cpu/cpu.h"
#include "formats/ines.h"
#include "support/board_images.h"
#include "support/testroms.h"
#include "tools/romrun/romrun.h"

namespace {

void Fme7_Load(void)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(256, 256, 69))) << headlessHost.messages;
    EXPECT_TRUE(headlessHost.errors.empty());
}

void Fme7_Command(uint8_t command, uint8_t value)
{
    TestRig_Write(0x8000, command);
    TestRig_Write(0xA000, value);
}

void Fme7_Sound(uint8_t reg, uint8_t value)
{
    TestRig_Write(0xC000, reg);
    TestRig_Write(0xE000, value);
}

bool Fme7_IrqPending(void)
{
    return (cpuState.pendingInterrupts & IRQ_SRC_EXTERNAL) != 0;
}

struct Fme7BankCase {
    const char *what;
    uint16_t commandAddress;                 // where the command goes ($8000-$9FFF)
    uint8_t command, value;
    uint16_t address;                        // CPU address ($6000-$FFFF) or PPU pattern address
    bool pattern;
    int bank;                                // the bank number seen there
};

// clang-format off
const Fme7BankCase Fme7BankCases[] = {
    // what                                  cmd at  cmd   value  address pattern bank
    { "command 9: PRG at $8000",             0x8000,    9,  5,    0x8000, false,   5 },
    { "command 10: PRG at $A000",            0x9FFF,   10,  6,    0xA000, false,   6 },
    { "command 11 wraps past the chip",      0x8000,   11, 33,    0xC000, false,   1 },
    { "$E000 stays on the last bank",        0x8000,   11, 33,    0xE000, false,  31 },
    { "the command keeps its low 4 bits",    0x8000, 0x19,  7,    0x8000, false,   7 },
    { "command 0: CHR at $0000",             0x8000,    0, 200,   0x0000, true,  200 },
    { "command 7: CHR at $1C00",             0x8000,    7,  77,   0x1C00, true,   77 },
    { "command 8 $05: ROM bank 5 at $6000",  0x8000,    8, 0x05,  0x6000, false,   5 },
    { "command 8 $80: bit 6 clear, ROM",     0x8000,    8, 0x80,  0x6000, false,   0 },
};
// clang-format on

void PrintTo(const Fme7BankCase &row, std::ostream *out)
{
    *out << row.what;
}

class Fme7Banking : public testing::TestWithParam<Fme7BankCase> {};

TEST_P(Fme7Banking, ParameterWriteMapsTheBankAndAStateLoadKeepsIt)
{
    const Fme7BankCase &c = GetParam();
    Fme7_Load();
    TestRig_Write(c.commandAddress, c.command);
    TestRig_Write(0xBFFF, c.value);
    EXPECT_EQ(LegacyRegisterFile[0], c.command & 0x0F);
    for (int pass = 0; pass < 2; pass++) {
        int seen = c.pattern ? TestRig_PatternByte(c.address) : TestRig_Peek(c.address);
        EXPECT_EQ(seen, c.bank) << (pass ? "after a state load" : "");
        // Scramble what the registers drive, then restore.
        Cart_MapPrg8K(0x6000, 3);
        Cart_MapPrg8K(0x8000, 3);
        Cart_MapPrg8K(0xC000, 3);
        Cart_MapChr8K(3);
        ASSERT_NE(StateRestoreHook, nullptr);
        StateRestoreHook(STATE_FORMAT_VERSION);
    }
}

INSTANTIATE_TEST_SUITE_P(Fme7, Fme7Banking, testing::ValuesIn(Fme7BankCases));

TEST(Fme7Board, TheWorkRamWindowOpensOnlyWithBothBits)
{
    Fme7_Load();
    Fme7_Command(8, 0xC0);                   // RAM, enabled: readable and writable
    TestRig_Write(0x6123, 0x5A);
    EXPECT_EQ(TestRig_Peek(0x6123), 0x5A);
    EXPECT_EQ(BoardMemoryPool[POOL_WORK_RAM + 0x123], 0x5A);

    Fme7_Command(8, 0x40);                   // bit 6 alone: open bus, writes ignored
    cpuState.dataBus = 0x3C;
    EXPECT_EQ(TestRig_Peek(0x6123), 0x3C);
    TestRig_Write(0x6123, 0x11);
    Fme7_Command(8, 0x80);                   // ROM bank $80: readable, writes ignored
    EXPECT_EQ(TestRig_Peek(0x6000), 0);
    TestRig_Write(0x6123, 0x22);
    Fme7_Command(8, 0xC0);
    EXPECT_EQ(TestRig_Peek(0x6123), 0x5A);

    Fme7_Command(8, 0x45);                   // a state load re-applies the window as it
    StateRestoreHook(STATE_FORMAT_VERSION);  // stands: still the work RAM
    cpuState.dataBus = 0x99;
    EXPECT_EQ(TestRig_Peek(0x6123), 0x99);
    LegacyRegisterFile[1] = 0xC0;
    StateRestoreHook(STATE_FORMAT_VERSION);
    EXPECT_EQ(TestRig_Peek(0x6123), 0x5A);
}

TEST(Fme7Board, MirroringByTheLowTwoBits)
{
    struct { uint8_t value; uint8_t recorded; int a, b, c, d; } const cases[] = {
        { 0x00, 1,    0, 1, 0, 1 },           // vertical
        { 0x01, 0,    0, 0, 1, 1 },           // horizontal
        { 0x02, 0x10, 0, 0, 0, 0 },           // one-screen low
        { 0xFF, 0x11, 1, 1, 1, 1 },           // one-screen high
    };
    Fme7_Load();
    for (const auto &c : cases) {
        Fme7_Command(12, c.value);
        EXPECT_EQ(cartMirroring, c.recorded) << int(c.value);
        const int want[4] = { c.a, c.b, c.c, c.d };
        for (int page = 0; page < 4; page++)
            EXPECT_EQ(NametableMap[page], NametableRam + 1024 * want[page])
                << int(c.value) << " page " << page;
    }
}

TEST(Fme7Board, CounterRaisesTheIrqOnceAndStops)
{
    Fme7_Load();
    ASSERT_NE(CpuCycleHook, nullptr);
    Fme7_Command(14, 0x10);
    Fme7_Command(15, 0x00);
    Fme7_Command(13, 0x81);
    CpuCycleHook(15);
    EXPECT_FALSE(Fme7_IrqPending());
    EXPECT_EQ(LegacyIrqState.counter, 1);
    CpuCycleHook(1);                         // the 16th cycle
    EXPECT_TRUE(Fme7_IrqPending());
    EXPECT_EQ(LegacyIrqState.control, 0);
    EXPECT_EQ(LegacyIrqState.counter, 0xFFFF);
    CpuCycleHook(100000);                    // one-shot: counting is off now
    EXPECT_EQ(LegacyIrqState.counter, 0xFFFF);

    // The counter's bytes are written apart; 0 counts as expired at the next fetch.
    Fme7_Command(14, 0x34);
    Fme7_Command(15, 0x12);
    EXPECT_EQ(LegacyIrqState.counter, 0x1234);
    Fme7_Command(14, 0x00);
    Fme7_Command(15, 0x00);
    Fme7_Command(13, 0x01);
    CpuCycleHook(1);
    EXPECT_TRUE(Fme7_IrqPending());

    LegacyIrqState.counter = INT32_MIN + 0x1234;   // a forged state: the counter is 16 bits
    StateRestoreHook(STATE_FORMAT_VERSION);
    EXPECT_EQ(LegacyIrqState.counter, 0x1234);
}

TEST(Fme7Board, EveryIrqRegisterAcknowledges)
{
    // The six ways fme7acktest tries; all of them lower the IRQ on this board.
    struct { uint8_t command, value; } const ways[] = {
        { 13, 0x00 }, { 13, 0x01 }, { 13, 0x80 }, { 13, 0x81 }, { 14, 0xFF }, { 15, 0xFF },
    };
    for (const auto &way : ways) {
        Fme7_Load();
        Fme7_Command(14, 0x02);
        Fme7_Command(15, 0x00);
        Fme7_Command(13, 0x81);
        CpuCycleHook(3);
        ASSERT_TRUE(Fme7_IrqPending());
        Fme7_Command(way.command, way.value);
        EXPECT_FALSE(Fme7_IrqPending()) << int(way.command) << " = " << int(way.value);
    }
}

// ---- Sound -------------------------------------------------------------------------------

// Loads the board with sound at the quality, time at the frame's start.
void Fme7_LoadWithSound(int quality)
{
    Fme7_Load();
    Apu_SetRate(48000);
    Apu_SetQuality(quality);
    cpuTimestamp = 0;
    apuTimeOffset = 0;
}

uint32_t ChipWord(int i)
{
    return ApuCycleBuffer[i] & 0xFFFF;
}

TEST(Fme7Sound, AddressesAboveThirteenWrapToTheFirstRegisters)
{
    Fme7_Load();
    Fme7_Sound(14, 0xAB);
    Fme7_Sound(15, 0x0C);
    EXPECT_EQ(BoardMemoryPool[POOL_EXTRA_RAM + 0], 0xAB);
    EXPECT_EQ(BoardMemoryPool[POOL_EXTRA_RAM + 1], 0x0C);
}

TEST(Fme7Sound, PeriodZeroTogglesEverySixteenCycles)
{
    Fme7_LoadWithSound(1);
    EXPECT_EQ(ExpansionSoundHooks.RenderHighQuality, nullptr);   // until the first data write
    Fme7_Sound(0, 0);
    Fme7_Sound(1, 0);
    Fme7_Sound(8, 15);
    Fme7_Sound(7, 0x06);                     // channel A only
    ASSERT_NE(ExpansionSoundHooks.RenderHighQuality, nullptr);
    cpuTimestamp = 64;
    ExpansionSoundHooks.RenderHighQuality();
    // The first cycle toggles the flip-flop from 0; then 16 cycles high, 16 low.
    for (int i = 0; i < 64; i++) {
        uint32_t want = (i >= 1 && i <= 16) || (i >= 33 && i <= 48) ? 15 * 96 : 0;
        ASSERT_EQ(ChipWord(i), want) << "cycle " << i;
    }
}

TEST(Fme7Sound, SilencingAChannelRendersItUpToThatMomentFirst)
{
    Fme7_LoadWithSound(2);
    Fme7_Sound(4, 0);
    Fme7_Sound(5, 0);
    Fme7_Sound(10, 8);
    Fme7_Sound(7, 0x03);                     // channel C only
    cpuTimestamp = 40;
    Fme7_Sound(7, 0x07);                     // C off at cycle 40: 0-39 with the old enable
    cpuTimestamp = 80;
    ExpansionSoundHooks.RenderHighQuality();
    EXPECT_EQ(ChipWord(10), 8u * 96);
    EXPECT_EQ(ChipWord(35), 8u * 96);
    for (int i = 40; i < 80; i++)
        ASSERT_EQ(ChipWord(i), 0u) << "cycle " << i;
}

TEST(Fme7Sound, LowQualityHoldsTheLongestPeriod)
{
    // Period $FFF: the flip-flop holds 65,536 cycles, about 1,757.6 samples at 48 kHz (the
    // countdown's reload, 4096 << 21, does not fit 32 bits).
    Fme7_LoadWithSound(0);
    Fme7_Sound(0, 0xFF);
    Fme7_Sound(1, 0x0F);
    Fme7_Sound(8, 15);
    Fme7_Sound(7, 0x06);
    cpuTimestamp = 90000;
    ExpansionSoundHooks.RenderLowQuality(0);
    int high = 0;
    for (int i = 0; i < APU_MAX_SAMPLES; i++)
        high += ApuSampleSums[i] == 15 * 6 * 16;
    EXPECT_EQ(ApuSampleSums[100], 15 * 6 * 16);
    EXPECT_EQ(ApuSampleSums[2000], 0);
    EXPECT_GE(high, 1756);
    EXPECT_LE(high, 1758);
    std::memset(ApuSampleSums, 0, sizeof ApuSampleSums);
}

TEST(Fme7Sound, PlaysThroughWholeFramesAtEveryQuality)
{
    for (int quality = 0; quality <= 2; quality++) {
        Fme7_LoadWithSound(quality);
        Fme7_Sound(0, 0xFE);                 // about 220 Hz
        Fme7_Sound(1, 0x00);
        Fme7_Sound(8, 12);
        Fme7_Sound(7, 0x3E);
        int count = 0;
        for (int frame = 0; frame < 10; frame++) {
            cpuTimestamp = 29781;            // one frame's cycles, as the run loop leaves them
            count = Apu_FlushFrame();
            cpuTimestamp = 0;
        }
        int32_t *samples = nullptr;
        ASSERT_EQ(Apu_GetOutput(&samples), count);
        ASSERT_GT(count, 700) << "quality " << quality;
        int32_t low = 0, high = 0;
        for (int i = 0; i < count; i++) {
            low = samples[i] < low ? samples[i] : low;
            high = samples[i] > high ? samples[i] : high;
        }
        EXPECT_GT(high - low, 1500) << "quality " << quality << ": " << low << " to " << high;
    }
}

} // namespace

namespace {

// The counter through the processor's own loops, with the sound generator playing: the
// fast loop tells the counter of every fetch's cycles exactly as the hooked loop does.
TEST(Fme7Program, CounterTimesItsIrqInBothRunLoops)
{
    for (bool hooked : { false, true }) {
        RomRunOptions options;
        options.game = Fixture_Path("fme7_irq");
        options.frames = 60;
        options.untilResult = true;
        options.soundQuality = 1;
        options.hookedLoop = hooked;
        options.ramDumps.push_back({ 0x6010, 2 });
        RomRunResult run = RomRun_Run(options);
        ASSERT_TRUE(run.loaded) << run.error;
        EXPECT_EQ(run.status, 0) << (hooked ? "hooked loop" : "fast loop") << ": rounds "
                                 << int(run.ram[0][0]) + 256 * run.ram[0][1];
        EXPECT_GT(run.soundEnergy, 0u);
    }
}

} // namespace
