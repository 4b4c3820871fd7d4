// The VRC6 board (mappers 24 and 26) on bank-numbered images: register decode with the
// swapped address lines, banking, mirroring, the prescaled IRQ counter with its state
// entry, and the two pulses and the sawtooth measured from the sound output.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boards/board.h"
#include "boards/legacy.h"
#include "core/apu/apu.h"
#include "core/cart.h"
#include "core/driver.h"
#include "core/host.h"
#include "core/state.h"
#include "cpu/cpu.h"
#include "formats/ines.h"
#include "support/board_images.h"
#include "support/testroms.h"

namespace {

// Loads a fresh image with 32 PRG banks of 8 KiB and 256 CHR banks of 1 KiB, so a byte read back
// tells which bank is mapped and the last PRG bank is 31. A failed ASSERT returns from this helper
// only: the calling test still runs on.
void Vrc6_Load(int mapper)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(256, 256, mapper))) << headlessHost.messages;
    EXPECT_TRUE(headlessHost.errors.empty());
}

// The address a program writes for a chip register: on mapper 26 A0 and A1 are swapped.
uint16_t Vrc6_Address(int mapper, uint16_t chip)
{
    if (mapper != 26)
        return chip;
    // Exchanges bits 0 and 1 and keeps the rest: $F001 becomes $F002 and $EFFD becomes $EFFE.
    // Addresses whose two low bits are equal, such as $B003 or $8FFC, come out unchanged.
    return uint16_t((chip & ~3) | ((chip & 1) << 1) | ((chip >> 1) & 1));
}

// Looks only at the external source bit, so an interrupt pending from another source does not
// count as the board's.
bool IrqPending(void)
{
    return (cpuState.pendingInterrupts & IRQ_SRC_EXTERNAL) != 0;
}

// One register write and the bank it must show. The bank can differ from the value written: $8000
// selects 16 KiB, so value 5 covers the 8 KiB banks 10 and 11, and $A000 reads 11.
struct BankCase {
    const char *what;
    uint16_t chipRegister;                   // the chip's register (before the line swap)
    uint8_t value;
    uint16_t address;                        // CPU address, or pattern address when pattern
    bool pattern;
    // Counted in 8 KiB units for PRG and in 1 KiB units for CHR.
    int bank;
};

// clang-format off
const BankCase BankCases[] = {
    // what                                 register value  address pattern bank
    { "$8000: 16 KiB at $8000",              0x8000,   5,   0xA000, false,  11 },
    { "$8000 answers at $8FFC",              0x8FFC,   6,   0x8000, false,  12 },
    { "$C000: 8 KiB at $C000",               0xC000,  21,   0xC000, false,  21 },
    { "$E000-$FFFF keeps the last bank",     0xC000,  21,   0xE000, false,  31 },
    { "$D000: CHR at $0000",                 0xD000, 200,   0x0000, true,  200 },
    { "$D001: CHR at $0400",                 0xD001,  17,   0x0400, true,   17 },
    { "$D002: CHR at $0800",                 0xD002,  18,   0x0800, true,   18 },
    { "$E003: CHR at $1C00",                 0xE003,  99,   0x1C00, true,   99 },
    { "$E001 answers at $EFFD",              0xEFFD,  42,   0x1400, true,   42 },
};
// clang-format on

void PrintTo(const BankCase &row, std::ostream *out)
{
    *out << row.what;
}

class Vrc6Banking : public testing::TestWithParam<BankCase> {};

TEST_P(Vrc6Banking, RegisterMapsTheBankOnBothWiringsAndAStateLoadKeepsIt)
{
    const BankCase &c = GetParam();
    for (int mapper : { 24, 26 }) {
        Vrc6_Load(mapper);
        TestRig_Write(Vrc6_Address(mapper, c.chipRegister), c.value);
        // Pass 0 checks the write itself; pass 1 checks what the restore hook rebuilt after the
        // mapping was disturbed at the end of pass 0.
        for (int pass = 0; pass < 2; pass++) {
            int seen = c.pattern ? TestRig_PatternByte(c.address) : TestRig_Peek(c.address);
            EXPECT_EQ(seen, c.bank) << "mapper " << mapper << (pass ? ", after a state load" : "");
            // These calls change the mapping behind the board's back, without touching its
            // registers. Neither PRG bank 3 nor CHR banks 24 to 31 is expected by a row, so a
            // disturbed window matches again only if the restore maps it from the kept register.
            Cart_MapPrg8K(0xA000, 3);
            Cart_MapPrg8K(0xC000, 3);
            Cart_MapChr8K(3);
            StateRestoreHook(STATE_FORMAT_VERSION);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Vrc6, Vrc6Banking, testing::ValuesIn(BankCases));

TEST(Vrc6Board, MirroringTakesOnlyTheFourPlainValues)
{
    // The rows run in order on one loaded board, and the two "unchanged" rows depend on the row
    // before them: $05 must leave what $04 set, and $0E what $08 set. The last four numbers are
    // the 1 KiB page of nametable RAM expected in each of the four nametable slots.
    struct { uint8_t value; uint8_t recorded; int a, b, c, d; } const cases[] = {
        { 0x04, 0,    0, 0, 1, 1 },          // horizontal
        { 0x05, 0,    0, 0, 1, 1 },          // bits 0-1 set: unchanged
        { 0x00, 1,    0, 1, 0, 1 },          // vertical
        { 0x08, 0x10, 0, 0, 0, 0 },          // one-screen low
        { 0x0E, 0x10, 0, 0, 0, 0 },          // unchanged
        { 0xFC, 0x11, 1, 1, 1, 1 },          // one-screen high (bits 4-7 ignored)
    };
    for (int mapper : { 24, 26 }) {
        Vrc6_Load(mapper);
        for (const auto &c : cases) {
            TestRig_Write(0xB003, c.value);  // $B003 is the same with the lines swapped
            EXPECT_EQ(cartMirroring, c.recorded) << int(c.value);
            const int want[4] = { c.a, c.b, c.c, c.d };
            for (int page = 0; page < 4; page++)
                EXPECT_EQ(NametableMap[page], NametableRam + 1024 * want[page])
                    << "mapper " << mapper << " value " << int(c.value) << " page " << page;
        }
    }
}

TEST(Vrc6Board, SoundRegistersDecodeByTheWiring)
{
    Vrc6_Load(26);
    TestRig_Write(0x9001, 0x8A);             // mapper 26: the chip's $9002
    // The chip's sound registers sit four to a group in the file: $9000 starts at index 8, $A000
    // at 12 and $B000 at 16, with the two low chip address bits added. So $9002 is 8 + 2 = 10 and
    // $B001 is 16 + 1 = 17.
    EXPECT_EQ(LegacyRegisterFile[10], 0x8A);
    EXPECT_EQ(LegacyRegisterFile[9], 0x00);
    TestRig_Write(0xB002, 0x33);             // the chip's $B001: saw period low
    EXPECT_EQ(LegacyRegisterFile[17], 0x33);

    Vrc6_Load(24);
    TestRig_Write(0x9001, 0x8A);
    EXPECT_EQ(LegacyRegisterFile[9], 0x8A);
    TestRig_Write(0xA7FE, 0x12);             // $A002 mirrored
    EXPECT_EQ(LegacyRegisterFile[14], 0x12);
    // The two low bits of $B004 are 0, so a decode by those bits alone would store this in index
    // 16, the slot of $B000.
    TestRig_Write(0xB004, 0x77);             // past $B002: not a sound register
    EXPECT_EQ(LegacyRegisterFile[16], 0x00);
    TestRig_Write(0x9003, 0x55);             // $9003 is no register
    EXPECT_EQ(LegacyRegisterFile[11], 0x00);
}

// ---- IRQ ------------------------------------------------------------------------------

TEST(Vrc6Irq, CountsEvery341ThirdsOfACycleAndReloadsFromTheLatch)
{
    Vrc6_Load(24);
    // The cycle hook is called directly below, with a number of CPU cycles, so it has to be
    // installed first.
    ASSERT_NE(CpuCycleHook, nullptr);
    TestRig_Write(0xF000, 0xFE);
    TestRig_Write(0xF001, 0x02);             // counter = latch, prescaler 0
    EXPECT_EQ(LegacyIrqState.counter, 0xFE);
    // Each CPU cycle adds 3 to the prescaler, and passing 340 takes off 341 and counts once. Here
    // 342 leaves 1, which the next step starts from.
    CpuCycleHook(114);                       // 342 > 340: one count
    EXPECT_EQ(LegacyIrqState.counter, 0xFF);
    EXPECT_FALSE(IrqPending());
    CpuCycleHook(113);                       // 1 + 339: not yet
    EXPECT_FALSE(IrqPending());
    // The prescaler goes from 340 to 343, and the count from $FF overflows: it raises the IRQ and
    // reloads $FE from the latch.
    CpuCycleHook(1);
    EXPECT_TRUE(IrqPending());
    EXPECT_EQ(LegacyIrqState.counter, 0xFE);

    TestRig_Write(0xF002, 0);                // acknowledge: control = the A bit (0)
    EXPECT_FALSE(IrqPending());
    // These 1,000 cycles would be eight counts if the counter still ran.
    CpuCycleHook(1000);
    EXPECT_EQ(LegacyIrqState.counter, 0xFE);

    TestRig_Write(0xF000, 0xFF);             // latch $FF: an IRQ every prescaler period
    TestRig_Write(0xF001, 0x03);
    int irqs = 0;
    // One cycle at a time, so that each IRQ is seen and acknowledged before the next can come. The
    // total also shows that the remainder is carried: periods rounded up to 114 cycles would fit
    // only 29 times into 3,410.
    for (int cycle = 0; cycle < 3410; cycle++) {
        CpuCycleHook(1);
        if (IrqPending()) {
            irqs++;
            TestRig_Write(0xF002, 0);        // the A bit keeps it counting
        }
    }
    EXPECT_EQ(irqs, 30);                     // 3,410 x 3 / 341
}

TEST(Vrc6Irq, DisableKeepsCounterAndPrescalerAndEnableRestartsBoth)
{
    Vrc6_Load(24);
    TestRig_Write(0xF000, 0x10);
    TestRig_Write(0xF001, 0x02);
    CpuCycleHook(150);                       // 450: one count, prescaler 109
    EXPECT_EQ(LegacyIrqState.counter, 0x11);
    TestRig_Write(0xF001, 0x01);             // stop: counter and prescaler stay
    CpuCycleHook(5000);
    EXPECT_EQ(LegacyIrqState.counter, 0x11);
    TestRig_Write(0xF002, 0);                // the A bit: counting on from the kept prescaler
    // Passing 340 needs the kept 109: the 234 added here would not give a count from a prescaler
    // of 0. It leaves 343 - 341 = 2.
    CpuCycleHook(78);                        // 109 + 234 = 343
    EXPECT_EQ(LegacyIrqState.counter, 0x12);
    TestRig_Write(0xF001, 0x02);             // restart: counter = latch, prescaler 0
    EXPECT_EQ(LegacyIrqState.counter, 0x10);
    // 339 is one cycle short from 0, but the 2 left over before the restart would have made it 341
    // and given a count. This shows that the restart cleared the prescaler.
    CpuCycleHook(113);
    EXPECT_EQ(LegacyIrqState.counter, 0x10);
    CpuCycleHook(1);
    EXPECT_EQ(LegacyIrqState.counter, 0x11);
}

TEST(Vrc6Irq, ProgramSeesEachIrqAfterSixteenCounts)
{
    TestRig_Start();
    ASSERT_TRUE(TestRig_LoadImage(Fixture_Path("vrc6_irq")));
    TestRigResult result = TestRig_RunUntilResult(120);
    ASSERT_EQ(result.status, 0) << TestRig_Describe(result);
    // The program leaves its two counts of loop turns as 16-bit words, low byte first.
    int first = TestRig_Peek(0x6010) | TestRig_Peek(0x6011) << 8;
    int second = TestRig_Peek(0x6012) | TestRig_Peek(0x6013) << 8;
    // 16 x 341 / 3 = 1,819 cycles a period, in 5-cycle turns; the second count loses the
    // handler's entry and return (about 30 cycles).
    EXPECT_NEAR(first, 1819 / 5, 3);
    // About 363 turns are expected for the first period and 357 for the second; the margin of 3
    // allows for where in a turn the IRQ falls.
    EXPECT_NEAR(second, (1819 - 30) / 5, 3);
}

// ---- State ----------------------------------------------------------------------------

void State_Walk(const StateEntry *table, std::vector<const StateEntry *> *rows)
{
    // A row with null data ends a table. A nested row's data points to another table, whose rows
    // are added in its place, so the flat list has the same order on every walk of the same
    // tables.
    for (; table->data; table++) {
        if (table->size == STATE_NESTED)
            State_Walk(static_cast<const StateEntry *>(table->data), rows);
        else
            rows->push_back(table);
    }
}

// Copies the bytes behind each row of the extra state in walk order, without tags or sizes.
// State_Put relies on that order to match bytes to rows.
std::vector<std::vector<uint8_t>> State_Snapshot(void)
{
    std::vector<const StateEntry *> rows;
    State_Walk(StateExtraRegistry, &rows);
    std::vector<std::vector<uint8_t>> bytes;
    for (const StateEntry *row : rows) {
        const uint8_t *data = static_cast<const uint8_t *>(row->data);
        // The top bit of size is not part of the length, so it is masked off before the copy.
        bytes.emplace_back(data, data + (row->size & 0x7FFFFFFF));
    }
    return bytes;
}

// Writes a snapshot back into the live variables. The registry must still hold the same rows in
// the same order as when the snapshot was taken, since they are paired by index.
void State_Put(const std::vector<std::vector<uint8_t>> &bytes)
{
    std::vector<const StateEntry *> rows;
    State_Walk(StateExtraRegistry, &rows);
    ASSERT_EQ(rows.size(), bytes.size());
    for (size_t i = 0; i < rows.size(); i++)
        std::memcpy(rows[i]->data, bytes[i].data(), bytes[i].size());
    // The copy changes only the stored values; the hook then rebuilds the bank and nametable
    // mapping from them.
    StateRestoreHook(STATE_FORMAT_VERSION);
}

TEST(Vrc6State, RoundTripKeepsBanksMirroringAndThePrescaler)
{
    Vrc6_Load(24);
    int prescalers = 0, tags = 0;
    // Counts matches instead of stopping at the first, so a tag registered twice fails as well as
    // a missing one.
    for (int i = 0; i < stateExtraCount; i++) {
        tags += std::string(StateExtraRegistry[i].tag) == "MPBY";
        prescalers += std::string(StateExtraRegistry[i].tag) == "V6PS";
    }
    EXPECT_EQ(tags, 1);
    EXPECT_EQ(prescalers, 1);

    TestRig_Write(0x8000, 4);
    TestRig_Write(0xD002, 77);
    TestRig_Write(0xB003, 0x04);
    TestRig_Write(0x9000, 0xBF);
    TestRig_Write(0xF000, 0xFF);
    TestRig_Write(0xF001, 0x02);
    CpuCycleHook(100);                       // prescaler 300 of 341
    auto saved = State_Snapshot();

    // Everything saved is now overwritten, so that the checks below can pass only with the
    // restored values.
    TestRig_Write(0x8000, 9);
    TestRig_Write(0xD002, 1);
    TestRig_Write(0xB003, 0x0C);
    TestRig_Write(0x9000, 0x00);
    TestRig_Write(0xF001, 0x02);             // prescaler back to 0
    State_Put(saved);

    // The 16 KiB bank 4 is made of the 8 KiB banks 8 and 9, and $8000 shows the first.
    EXPECT_EQ(TestRig_Peek(0x8000), 8);
    EXPECT_EQ(TestRig_PatternByte(0x0800), 77);
    EXPECT_EQ(NametableMap[1], NametableRam);   // horizontal again
    EXPECT_EQ(LegacyRegisterFile[8], 0xBF);
    // With the latch and counter at $FF the next count is an IRQ. It comes after 14 cycles only if
    // the 300 was restored; from 0 it would take 114.
    CpuCycleHook(13);                        // 300 + 39 = 339: not yet
    EXPECT_FALSE(IrqPending());
    CpuCycleHook(1);
    EXPECT_TRUE(IrqPending());
}

TEST(Vrc6State, StateFileKeepsThePrescaler)
{
    Vrc6_Load(26);
    TestRig_Write(0xC000, 13);
    TestRig_Write(0xF000, 0xFF);
    // Goes out as $F002 on this wiring. $C000 and $F000 need no conversion because their two low
    // bits are 0.
    TestRig_Write(Vrc6_Address(26, 0xF001), 0x02);
    CpuCycleHook(100);                       // prescaler 300 of 341
    std::vector<uint8_t> state;
    // Unlike the snapshot test, this goes through the real state writer and reader, so the
    // prescaler must survive the file format too.
    ASSERT_EQ(State_WriteMemory(&state), 1);
    TestRig_Write(0xC000, 2);
    TestRig_Write(Vrc6_Address(26, 0xF001), 0x02);
    ASSERT_EQ(State_ReadMemory(state.data(), state.size(), 0), 1) << headlessHost.messages;
    EXPECT_EQ(TestRig_Peek(0xC000), 13);
    CpuCycleHook(13);
    EXPECT_FALSE(IrqPending());
    CpuCycleHook(1);
    EXPECT_TRUE(IrqPending());
}

// ---- Sound ----------------------------------------------------------------------------

struct SoundSettingsKept {
    // The settings are read when the object is made, so it must be declared before a test changes
    // them. The destructor puts them back even when an ASSERT leaves the test early.
    int rate = coreSettings.soundRate, quality = coreSettings.soundQuality;
    ~SoundSettingsKept()
    {
        coreSettings.soundQuality = quality;
        Apu_SetRate(rate);
    }
};

// Correlates the samples with a cosine and a sine at f and combines both, so the phase of the tone
// does not matter. The factor 2 / N scales the result to the peak amplitude: a sine of height
// 1,000 gives about 1,000. The samples must not be empty, as their count is the divisor.
double ToneAmplitude(const std::vector<double> &samples, double rate, double f)
{
    double re = 0, im = 0;
    for (size_t n = 0; n < samples.size(); n++) {
        double phase = 2 * M_PI * f * double(n) / rate;
        re += samples[n] * std::cos(phase);
        im -= samples[n] * std::sin(phase);
    }
    return 2 * std::hypot(re, im) / double(samples.size());
}

// Searches in steps of 2 Hz first, then in steps of 0.05 Hz around the best hit, which avoids a
// fine scan of the whole range. With silent input it returns the start of the range.
double StrongestTone(const std::vector<double> &samples, double rate, double from, double to)
{
    double bestF = from, best = 0;
    for (double f = from; f <= to; f += 2) {
        double a = ToneAmplitude(samples, rate, f);
        if (a > best) {
            best = a;
            bestF = f;
        }
    }
    // The centre is kept apart because bestF changes inside the loop, and the loop's end must not
    // move with it.
    double centre = bestF;
    for (double f = centre - 2; f <= centre + 2; f += 0.05) {
        double a = ToneAmplitude(samples, rate, f);
        if (a > best) {
            best = a;
            bestF = f;
        }
    }
    return bestF;
}

// Whole frames of sound run by hand: the sound unit's own channels are silent.
std::vector<double> Sound_RunFrames(int frames, int pal)
{
    std::vector<double> samples;
    for (int frame = 0; frame < frames; frame++) {
        // Roughly one frame in CPU cycles. No program runs; the timestamp alone tells the sound
        // unit how much to produce.
        cpuTimestamp = pal ? 33247 : 29781;
        int count = Apu_FlushFrame();
        // The finished frame moves into the base before the timestamp restarts at 0, so total time
        // keeps running across frames.
        cpuTimestampBase += uint64_t(cpuTimestamp);
        cpuTimestamp = 0;
        // The first ten frames are left out of the measurement. Of 45 frames 35 remain, about 0.58
        // seconds on NTSC, which is above the half second the caller asks for.
        if (frame >= 10)
            samples.insert(samples.end(), SoundOutput, SoundOutput + count);
    }
    return samples;
}

// The order must match the names in PrintTo, which uses the voice as an index.
enum Vrc6Voice { PULSE1, PULSE2, SAW };
struct ToneCase {
    Vrc6Voice voice;
    int rate, quality, pal;
    double level;                            // amplitude of the fundamental
};
// clang-format off
const ToneCase ToneCases[] = {
    { PULSE1, 44100, 0, 0, 2745 }, { PULSE1, 44100, 1, 0, 2745 }, { PULSE1, 48000, 2, 0, 2745 },
    { PULSE2, 96000, 0, 0, 2745 }, { PULSE2, 96000, 2, 0, 2745 }, { PULSE2, 22050, 2, 0, 2745 },
    { SAW,    48000, 0, 0, 3376 }, { SAW,    48000, 2, 0, 3376 }, { SAW,    44100, 1, 1, 3376 },
    { PULSE1, 48000, 0, 1, 2745 }, { PULSE1, 48000, 2, 1, 2745 },
};
// clang-format on

void PrintTo(const ToneCase &c, std::ostream *out)
{
    static const char *const names[] = { "pulse 1", "pulse 2", "sawtooth" };
    *out << names[c.voice] << " " << c.rate << " Hz q" << c.quality << (c.pal ? " PAL" : "");
}

class Vrc6Tone : public testing::TestWithParam<ToneCase> {};

// Pulse at volume 15 and duty 7 (a square) near 440 Hz; sawtooth at rate 42 near 330 Hz:
// the pitch the registers set, the same level at every quality and rate.
TEST_P(Vrc6Tone, VoiceSoundsAtItsPitchAndLevel)
{
    const ToneCase &c = GetParam();
    SoundSettingsKept kept;
    TestRig_Start();
    Core_SetPalPreference(c.pal);
    Vrc6_Load(24);
    Apu_SetRate(c.rate);
    Apu_SetQuality(c.quality);
    // CPU clock in Hz, from which both the register periods and the expected pitch are worked out.
    double clock = c.pal ? 1662607.125 : 39375000.0 / 22.0;
    double expected;
    if (c.voice == SAW) {
        // A sawtooth cycle takes 14 steps of period + 1 CPU cycles. On NTSC, 1,789,773 / 4,620
        // rounds to 387, so the period is 386.
        int period = int(std::lround(clock / (14 * 330.0))) - 1;
        TestRig_Write(0xB000, 42);
        TestRig_Write(0xB001, uint8_t(period));
        // Bit 7 switches the voice on and the low bits take the top of the period: 386 is sent as
        // $82 and $81.
        TestRig_Write(0xB002, uint8_t(0x80 | period >> 8));
        expected = clock / (14.0 * (period + 1));
    } else {
        uint16_t base = c.voice == PULSE1 ? 0x9000 : 0xA000;
        // A pulse cycle has 16 steps. On NTSC this gives period 253, and the rounding moves the
        // pitch from 440 to about 440.4 Hz, so the expected value is computed back from the
        // period.
        int period = int(std::lround(clock / (16 * 440.0))) - 1;
        TestRig_Write(base, 0x7F);
        TestRig_Write(base + 1, uint8_t(period));
        TestRig_Write(base + 2, uint8_t(0x80 | period >> 8));
        expected = clock / (16.0 * (period + 1));
    }
    std::vector<double> samples = Sound_RunFrames(45, c.pal);
    // Also keeps the two measurements below from running on too few samples.
    ASSERT_GT(samples.size(), size_t(c.rate / 2));
    EXPECT_NEAR(StrongestTone(samples, c.rate, expected - 40, expected + 40), expected, 0.5);
    EXPECT_NEAR(ToneAmplitude(samples, c.rate, expected), c.level, c.level * 0.02);
    TestRig_Close();
    Core_SetPalPreference(0);
}

INSTANTIATE_TEST_SUITE_P(Vrc6, Vrc6Tone, testing::ValuesIn(ToneCases));

// The per-cycle words of one stretch rendered at high quality from a fresh power-on.
std::vector<uint32_t> Vrc6_RenderCycles(int cycles)
{
    // The timestamp sets how far the hook renders. It goes back to 0 afterwards, so the next
    // stretch starts at the beginning of the cycle buffer again.
    cpuTimestamp = cycles;
    ExpansionSoundHooks.RenderHighQuality();
    cpuTimestamp = 0;
    return std::vector<uint32_t>(ApuCycleBuffer, ApuCycleBuffer + cycles);
}

TEST(Vrc6Sound, PulseIsHighWhileTheStepIsAboveTheDuty)
{
    SoundSettingsKept kept;
    // Bits 4 to 6 are the duty, and the steps above it are high: duty 7 leaves 15 - 7 = 8 and duty
    // 0 leaves 15. The low four bits are the volume, 15 in each row.
    struct { uint8_t control; int high; } const cases[] = {
        { 0x7F, 8 }, { 0x0F, 15 }, { 0x3F, 12 }, { 0x8F, 16 },   // bit 7: constant
    };
    for (const auto &c : cases) {
        Vrc6_Load(24);
        Apu_SetRate(48000);
        Apu_SetQuality(2);
        TestRig_Write(0x9000, c.control);
        TestRig_Write(0x9001, 9);            // 10 cycles a step, 160 a period
        TestRig_Write(0x9002, 0x80);
        // Exactly one period, so the number of high cycles is the same wherever in the wave the
        // rendering starts.
        std::vector<uint32_t> words = Vrc6_RenderCycles(160);
        int high = 0;
        for (uint32_t w : words) {
            // The output is either silent or at full volume; 192 is the weight of one volume unit
            // in a cycle word.
            EXPECT_TRUE(w == 0 || w == 15 * 192) << w;
            high += w != 0;
        }
        EXPECT_EQ(high, c.high * 10) << int(c.control);
    }
    TestRig_Close();
}

TEST(Vrc6Sound, SawtoothLevelsFollowTheAccumulator)
{
    SoundSettingsKept kept;
    // The rate is added six times and then the accumulator returns to 0; the level is its value
    // divided by 8. Rate 42 gives 42 / 8 = 5 up to 252 / 8 = 31. At rate 63 the fifth sum, 315,
    // gives 39, which becomes 7 in five bits.
    struct { uint8_t rate; std::vector<int> levels; } const cases[] = {
        { 42, { 0, 5, 10, 15, 21, 26, 31, 0, 5 } },
        { 63, { 0, 7, 15, 23, 31, 7, 15, 0, 7 } },   // 315 wraps in the 5 output bits
    };
    for (const auto &c : cases) {
        Vrc6_Load(24);
        Apu_SetRate(48000);
        Apu_SetQuality(1);
        TestRig_Write(0xB000, c.rate);
        TestRig_Write(0xB001, 1);            // a clock every 4 cycles
        TestRig_Write(0xB002, 0x80);
        std::vector<uint32_t> words = Vrc6_RenderCycles(1 + 4 * 16);
        // The first cycle ends the power-on countdown; then each level holds 4 cycles.
        // The accumulator runs on from the last game, so the cycle starts where it
        // comes back to 0.
        std::vector<int> levels;
        for (int k = 0; k <= 16; k++) {
            // Entry 0 is the first cycle alone; after it, one word is taken from the start of each
            // four-cycle level. The last, k = 16, reads word 61 of 65.
            uint32_t w = words[k == 0 ? 0 : 1 + 4 * (k - 1)];
            EXPECT_EQ(w % 192, 0u);
            levels.push_back(int(w / 192));
        }
        size_t start = 1;
        // A cycle has seven levels, so one of entries 1 to 7 must be the 0. Starting at 7 at the
        // latest, the nine compared levels end at entry 15, inside the 17 collected.
        while (start < 8 && levels[start] != 0)
            start++;
        ASSERT_LT(start, 8u) << "rate " << int(c.rate);
        for (size_t k = 0; k < c.levels.size(); k++)
            EXPECT_EQ(levels[start + k], c.levels[k]) << "rate " << int(c.rate) << " clock " << k;
    }
    TestRig_Close();
}

TEST(Vrc6Sound, WithSoundOffWritesAreKeptAndNothingRenders)
{
    SoundSettingsKept kept;
    Vrc6_Load(24);
    // Rate 0 turns sound off after the load, so the writes below reach the board with no sound
    // being made.
    Apu_SetRate(0);
    TestRig_Write(0x9000, 0x8F);
    TestRig_Write(0x9002, 0x80);
    EXPECT_EQ(LegacyRegisterFile[8], 0x8F);
    EXPECT_EQ(LegacyRegisterFile[10], 0x80);
    cpuTimestamp = 1000;
    // Called directly although sound is off: the hook itself must return without adding to the
    // cycle buffer.
    ExpansionSoundHooks.RenderHighQuality();
    cpuTimestamp = 0;
    for (int i = 0; i < 1000; i++)
        ASSERT_EQ(ApuCycleBuffer[i], 0u) << i;
    TestRig_Close();
}

} // namespace
