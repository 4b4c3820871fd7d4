// The sound unit's registers, frame counter, sample channel, renderers and frame flush.
#include <gtest/gtest.h>

#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "test_apu_support.h"

using namespace aputest;

namespace {

constexpr int FRAME_PERIOD_NTSC = 357960;     // master units; 7457.5 cycles

// ---- Frame counter ----------------------------------------------------------------

TEST(ApuFrameCounter, WriteWithBit7ClocksAtOnceAndNextStepIsStep1APeriodLater)
{
    PowerUp();
    Write(0x4015, 0x01);
    Write(0x4003, 0x00);                     // length table[0] = 10
    ASSERT_EQ(apuState.lengthCounters[0], 10);
    Write(0x4017, 0x80);
    EXPECT_EQ(apuState.lengthCounters[0], 9);     // clocked now
    EXPECT_EQ(apuState.frameStep, 1);
    EXPECT_EQ(apuState.frameCountdown, FRAME_PERIOD_NTSC);
    Advance(7458);                               // step 1: envelopes only
    EXPECT_EQ(apuState.lengthCounters[0], 9);
    EXPECT_EQ(apuState.frameStep, 2);
    Advance(7458);                               // step 2: lengths again
    EXPECT_EQ(apuState.lengthCounters[0], 8);
}

TEST(ApuFrameCounter, LengthIndex14LoadsTwentyEight)
{
    PowerUp();
    Write(0x4015, 0x0F);
    Write(0x4003, 14 << 3);
    Write(0x400F, 14 << 3);
    EXPECT_EQ(apuState.lengthCounters[0], 28);
    EXPECT_EQ(apuState.lengthCounters[3], 28);
    Write(0x4007, 15 << 3);
    EXPECT_EQ(apuState.lengthCounters[1], 14);
}

TEST(ApuFrameCounter, FourStepModeRaisesFrameIrqAtStep0AndStatusReadClearsItOnce)
{
    PowerUp();
    Write(0x4017, 0x00);                     // step 1 one period from now
    Advance(3 * 7458);                           // steps 1, 2, 3
    EXPECT_EQ(apuState.irqStatus & 0x40, 0);
    Advance(7458);                               // step 0
    EXPECT_EQ(apuState.irqStatus & 0x40, 0x40);
    EXPECT_TRUE(cpuState.pendingInterrupts & IRQ_SRC_FRAME);

    debugPeekActive = 1;                     // a debugger peek changes nothing
    EXPECT_EQ(Read(0x4015) & 0x40, 0x40);
    debugPeekActive = 0;
    EXPECT_TRUE(cpuState.pendingInterrupts & IRQ_SRC_FRAME);

    EXPECT_EQ(Read(0x4015) & 0x40, 0x40);
    EXPECT_EQ(Read(0x4015) & 0x40, 0);
    EXPECT_FALSE(cpuState.pendingInterrupts & IRQ_SRC_FRAME);
}

TEST(ApuFrameCounter, InhibitAndFiveStepModeRaiseNoIrqAndFiveStepLengthensTheSequence)
{
    for (uint8_t mode : { uint8_t(0x40), uint8_t(0xC0) }) {
        PowerUp();
        Write(0x4017, mode);
        Advance(8 * 7458);
        EXPECT_EQ(apuState.irqStatus & 0x40, 0) << int(mode);
        EXPECT_FALSE(cpuState.pendingInterrupts & IRQ_SRC_FRAME) << int(mode);
    }
    // Five-step: after step 3 one extra period passes before step 0.
    PowerUp();
    Write(0x4017, 0x80);                     // clocks once, then step 1
    Advance(3 * 7458);                           // steps 1, 2, 3: next would be step 0
    EXPECT_EQ(apuState.frameStep, 0);
    Advance(7458);
    EXPECT_EQ(apuState.frameStep, 0);        // the extra period
    Advance(7458);
    EXPECT_EQ(apuState.frameStep, 1);
}

TEST(ApuFrameCounter, EnvelopeDecaysLoopsAndHoldsAtZero)
{
    PowerUp();
    Write(0x4015, 0x01);
    Write(0x4000, 0x00);                     // decay, period 0: one step per clock
    Write(0x4003, 0x08);                     // restart
    Apu_FrameStep();
    EXPECT_EQ(apuState.envelopes[0].decayVolume, 15);
    for (int i = 0; i < 15; i++)
        Apu_FrameStep();
    EXPECT_EQ(apuState.envelopes[0].decayVolume, 0);
    Apu_FrameStep();
    EXPECT_EQ(apuState.envelopes[0].decayVolume, 0);    // held without the loop bit
    Write(0x4000, 0x20);                     // loop
    Apu_FrameStep();
    EXPECT_EQ(apuState.envelopes[0].decayVolume, 15);
}

TEST(ApuFrameCounter, TriangleLinearCounterReloadsAndCountsDown)
{
    PowerUp();
    Write(0x4015, 0x04);
    Write(0x4008, 0x05);                     // control clear, reload 5
    Write(0x400B, 0x08);
    EXPECT_EQ(apuState.lengthCounters[2], 254);
    Apu_FrameStep();
    EXPECT_EQ(apuState.linearCounter, 5);
    EXPECT_EQ(apuState.linearReload, 0);
    Apu_FrameStep();
    EXPECT_EQ(apuState.linearCounter, 4);
    Write(0x4008, 0x85);                     // control set: reload every step
    Write(0x400B, 0x08);
    Apu_FrameStep();
    Apu_FrameStep();
    EXPECT_EQ(apuState.linearCounter, 5);
    EXPECT_EQ(apuState.linearReload, 1);
}

// ---- Squares and sweeps -------------------------------------------------------------

struct SweepCase {
    int square;
    int32_t period;
    uint8_t sweep;
    int32_t after;
};
const SweepCase SweepCases[] = {
    { 0, 0x100, 0x89, 0x07F },               // negate, shift 1: ones' complement
    { 1, 0x100, 0x89, 0x080 },               // two's complement
    { 0, 0x100, 0x81, 0x180 },               // add, shift 1
    { 0, 0x100, 0x80, 0x100 },               // shift 0: no change
    { 1, 0x600, 0x81, 0x000 },               // target overflows: silent for good
};

TEST(ApuSquare, SweepAdjustsThePeriodByItsShiftAndNegateRule)
{
    for (const SweepCase &c : SweepCases) {
        PowerUp();
        int base = 0x4000 + c.square * 4;
        Write(base + 1, c.sweep);
        Write(base + 2, uint8_t(c.period));
        Write(base + 3, uint8_t(c.period >> 8));
        Write(0x4017, 0x80);                 // one sweep clock now
        EXPECT_EQ(apuState.squarePeriod[c.square], c.after)
            << c.square << " " << std::hex << c.period << " " << int(c.sweep);
    }
}

TEST(ApuSquare, SweepOverflowSilencesEvenWithTheSweepDisabled)
{
    EXPECT_EQ(Apu_SquareSweepOk(0x400, 0x00), 0);    // shift 0: target $800
    EXPECT_EQ(Apu_SquareSweepOk(0x400, 0x08), 1);    // negate never overflows
    EXPECT_EQ(Apu_SquareSweepOk(0x3FF, 0x00), 1);
    PowerUp(44100, 2);
    Write(0x4015, 0x01);
    Write(0x4000, 0xBF);                     // duty 2, constant volume 15
    Write(0x4001, 0x00);
    Write(0x4002, 0x00);
    Write(0x4003, 0x04);                     // period $400
    cpuTimestamp = 2000;
    Apu_RenderSquare1Hq();
    for (int i = 0; i < 2000; i++)
        ASSERT_EQ(ApuCycleBuffer[i] >> 24, 0u) << i;
    cpuTimestamp = 0;
}

TEST(ApuSquare, PeriodSevenIsSilentAndEightSounds)
{
    for (int period : { 7, 8 }) {
        PowerUp(44100, 2);
        Write(0x4015, 0x01);
        Write(0x4000, 0xBF);
        Write(0x4002, uint8_t(period));
        Write(0x4003, 0x00);
        cpuTimestamp = 1000;
        Apu_RenderSquare1Hq();
        uint32_t high = 0;
        for (int i = 0; i < 1000; i++)
            high += ApuCycleBuffer[i] >> 24;
        if (period == 7)
            EXPECT_EQ(high, 0u);
        else
            EXPECT_EQ(high, 15u * 504);      // duty 2 (4 of 8 steps of 18 cycles) from phase 7
        cpuTimestamp = 0;
    }
}

TEST(ApuSquare, RegisterWriteRendersWithTheOldStateFirst)
{
    PowerUp(44100, 2);
    Write(0x4015, 0x01);
    Write(0x4000, 0xF5);                     // duty 3 (6 of 8 high), constant volume 5
    Write(0x4002, 0x40);
    Write(0x4003, 0x00);
    cpuTimestamp = 300;
    Write(0x4000, 0xF9);                     // volume 9 from cycle 300 on
    cpuTimestamp = 600;
    Apu_RenderSquare1Hq();
    for (int i = 0; i < 600; i++) {
        uint32_t v = ApuCycleBuffer[i] >> 24;
        ASSERT_TRUE(v == 0 || v == (i < 300 ? 5u : 9u)) << i << " " << v;
    }
    cpuTimestamp = 0;
}

// ---- Sample channel ---------------------------------------------------------------

TEST(ApuSample, EndWithoutLoopSetsStatusBit7EvenWithIrqDisabled)
{
    PowerUp();
    Write(0x4010, 0x0F);                     // IRQ off, fastest
    Write(0x4012, 0x00);
    Write(0x4013, 0x00);                     // one byte
    Write(0x4015, 0x10);
    EXPECT_EQ(Read(0x4015) & 0x10, 0x10);
    Advance(8);
    EXPECT_EQ(Read(0x4015) & 0x90, 0x80);
    EXPECT_FALSE(cpuState.pendingInterrupts & IRQ_SRC_DMC);
    Write(0x4010, 0x8F);                     // enabling the IRQ now raises it at once
    EXPECT_TRUE(cpuState.pendingInterrupts & IRQ_SRC_DMC);
    Write(0x4010, 0x0F);                     // and disabling it clears the flag
    EXPECT_FALSE(cpuState.pendingInterrupts & IRQ_SRC_DMC);
    EXPECT_EQ(Read(0x4015) & 0x80, 0);
}

TEST(ApuSample, LoopRestartsAndEnableWhileRunningDoesNotRestart)
{
    PowerUp();
    Write(0x4010, 0x4F);                     // loop
    Write(0x4012, 0x01);                     // $C040
    Write(0x4013, 0x01);                     // 17 bytes
    Write(0x4015, 0x10);
    EXPECT_EQ(apuState.dmcBytesLeft, 17);
    EXPECT_EQ(apuState.dmcAddress, 0x4040u);
    Advance(2);                                  // first byte fetched
    EXPECT_EQ(apuState.dmcBytesLeft, 16);
    Write(0x4015, 0x10);                     // bytes left: no restart
    EXPECT_EQ(apuState.dmcBytesLeft, 16);
    EXPECT_EQ(apuState.dmcAddress, 0x4041u);
    Advance(54 * 8 * 17);
    EXPECT_EQ(Read(0x4015) & 0x80, 0);       // looped, no end flag
    EXPECT_GT(apuState.dmcBytesLeft, 0);
    Write(0x4015, 0x00);
    EXPECT_EQ(apuState.dmcBytesLeft, 0);
}

TEST(ApuSample, EachByteFetchCostsTheCpuFourCycles)
{
    PowerUp();
    sampleRom[0x4000] = 0x55;
    Write(0x4010, 0x00);
    Write(0x4013, 0x00);
    Write(0x4015, 0x10);
    int32_t before = cpuTimestamp;
    int32_t extraBefore = cpuState.extraCycles;
    Apu_CpuCycles(0);
    EXPECT_EQ(cpuTimestamp - before, 4);
    EXPECT_EQ(cpuState.extraCycles - extraBefore, 4);
    EXPECT_EQ(sampleReads, 4);
    EXPECT_EQ(apuState.dmcBuffer, 0x55);
    EXPECT_EQ(apuState.dmcBufferFull, 1);
}

struct DacCase {
    uint8_t start;
    uint8_t bits;
    uint8_t after;                           // after 8 output bits
};
const DacCase DacCases[] = {
    { 127, 0xFF, 127 },                      // at the top a 1 changes nothing
    { 125, 0xFF, 127 },
    { 1, 0x00, 1 },                          // 1 - 2 would leave the range
    { 0, 0x00, 0 },
    { 64, 0x0F, 64 + 8 - 8 },
};

TEST(ApuSample, TheDacStaysWithin0To127)
{
    for (const DacCase &c : DacCases) {
        PowerUp();
        sampleRom[0x4000] = c.bits;
        Write(0x4010, 0x0F);                 // 54 cycles per bit
        Write(0x4011, c.start);
        Write(0x4013, 0x00);
        Write(0x4015, 0x10);
        Advance(1, 1);                           // fetch; the power-start bit counter is 6
        Advance(54 * 2, 1);                      // two bits later the byte is in the shifter
        ASSERT_EQ(apuState.dmcShiftValid, 1);
        Advance(54 * 8, 1);
        EXPECT_EQ(apuState.dac, c.after) << int(c.start) << " " << int(c.bits);
    }
}

// At low quality the sample channel's level changes are kept and rendered with the
// triangle and noise later; the samples must be those of rendering at every change (the
// literal path). The script plays a looping sample at rate 15 (a change every 54 cycles,
// more than fit the kept list in one frame) and at rate 8 under a noise and a triangle,
// and changes the channels in the middle of the kept changes: a $4011 write, register
// writes, the sound unit's reset, and its state put back as a loaded state would be.
std::vector<int32_t> PlaySampleScript(int literal, int pal)
{
    PowerUp(48000, 0, pal);
    coreLiteralPaths = literal;
    for (int i = 0; i < 0x100; i++)
        sampleRom[0x4000 + i] = uint8_t(i * 0x9D + 0x35);
    std::vector<int32_t> out;
    auto frame = [&](int cycles) {
        int count = RunFrame(cycles);
        int32_t *samples = nullptr;
        Apu_GetOutput(&samples);
        out.insert(out.end(), samples, samples + count);
    };
    Write(0x4015, 0x1C);
    Write(0x4008, 0xFF);
    Write(0x400A, 0x40);
    Write(0x400B, 0x08);                     // triangle, a low note
    Write(0x400C, 0x3A);
    Write(0x400E, 0x03);
    Write(0x400F, 0x08);                     // noise at volume 10, a high period
    Write(0x4010, 0x4F);                     // looping, 54 cycles a bit
    Write(0x4011, 0x40);
    Write(0x4012, 0x00);
    Write(0x4013, 0x0F);
    Write(0x4015, 0x1C);
    frame(29781);
    Advance(9001, 3);
    Write(0x4011, 0x10);                     // a level written over kept changes
    Advance(7000, 1);
    Write(0x400E, 0x8A);                     // short noise, another period
    Write(0x4010, 0x48);                     // rate 8: 190 cycles a bit
    frame(29781 - 16001);
    Advance(12345, 2);
    Apu_BeforeStateSave();                   // a state saved ...
    ApuState saved = apuState;
    Advance(5000, 2);
    Apu_SettleDmcChanges();                  // ... and loaded
    apuState = saved;
    Apu_AfterStateLoad(0);
    frame(29781 - 17345);
    Advance(4000, 2);
    Apu_Reset();
    Write(0x4015, 0x10);
    Write(0x4010, 0x4F);
    frame(29781 - 4000);
    frame(29781);
    coreLiteralPaths = 0;
    return out;
}

// Each script runs in a child of its own, so both start from the same sound unit (its
// filters and channel counters keep running from one power-on to the next).
std::vector<int32_t> PlaySampleScriptAlone(int literal, int pal)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        std::vector<int32_t> out = PlaySampleScript(literal, pal);
        const char *bytes = reinterpret_cast<const char *>(out.data());
        size_t left = out.size() * sizeof out[0];
        while (left > 0) {
            ssize_t n = write(fds[1], bytes, left);
            if (n <= 0)
                _exit(1);
            bytes += n;
            left -= size_t(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::vector<int32_t> out;
    int32_t value;
    while (read(fds[0], &value, sizeof value) == sizeof value)
        out.push_back(value);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return out;
}

TEST(ApuSample, KeptLevelChangesSoundAsRenderingAtEachChange)
{
    for (int pal = 0; pal <= 1; pal++) {
        std::vector<int32_t> literal = PlaySampleScriptAlone(1, pal);
        std::vector<int32_t> kept = PlaySampleScriptAlone(0, pal);
        ASSERT_GT(literal.size(), 3000u);
        size_t first = 0;
        while (first < literal.size() && first < kept.size() && literal[first] == kept[first])
            first++;
        EXPECT_EQ(first, literal.size()) << (pal ? "PAL" : "NTSC") << ": the first sample apart";
        EXPECT_EQ(kept.size(), literal.size());
        int64_t energy = 0;
        for (int32_t v : literal)
            energy += v < 0 ? -v : v;
        EXPECT_GT(energy, 0);
    }
}

// A state file is outside input: whatever it holds, the loaded values are brought back
// into range before they index a table or drive a loop.
TEST(ApuState, LoadedGarbageIsMaskedIntoRange)
{
    PowerUp(44100, 2);
    for (int row = 0; ApuStateEntries[row].data; row++)
        std::memset(ApuStateEntries[row].data, 0xA7, ApuStateEntries[row].size & 0x7FFFFFFF);
    Apu_AfterStateLoad(0);
    EXPECT_LE(apuState.dac, 127);
    EXPECT_LE(apuState.dmcAddress, 0x7FFFu);
    EXPECT_LE(apuState.squarePeriod[0], 0x7FF);
    EXPECT_LE(apuState.frameStep, 3);
    for (int channel = 0; channel < 4; channel++)
        EXPECT_TRUE(apuState.lengthCounters[channel] >= 0 &&
                    apuState.lengthCounters[channel] <= 254);
    EXPECT_GE(apuState.dmcBytesLeft, 0);
    EXPECT_EQ(apuState.dmcPeriod, 214);      // re-derived from "5FMT" $A7: rate index 7
    int count = RunFrame();
    EXPECT_GT(count, 0);
}

// ---- Rendering and flush ----------------------------------------------------------

// The renderers' divisions by the configured steps: the quotient where the reciprocal's
// product falls short, at the ends of the range and around multiples of the divisor.
TEST(ApuReciprocals, GiveTheQuotientsOfDivision)
{
    const uint64_t divisors[] = {1,       2,         3,           7,          15,
                                 16,      305419,    357960 / 48, 2147483647, 4294967295u,
                                 4294967296ull, 0x8000000000000000ull, ~0ull};
    for (uint64_t d : divisors) {
        const ApuReciprocal r = Apu_Reciprocal(d);
        std::vector<uint64_t> numbers = {0, 1, d - 1, d, d + 1, ~0ull, ~0ull - 1,
                                         (1ull << 47) - 1, (1ull << 63) - 1, 1ull << 63};
        for (uint64_t k : {2ull, 3ull, 1000ull, 123456789ull}) {
            if (d <= ~0ull / k) {
                numbers.push_back(k * d - 1);
                numbers.push_back(k * d);
            }
        }
        uint64_t x = 0x9E3779B97F4A7C15ull;
        for (int i = 0; i < 200; i++) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            numbers.push_back(x >> (i % 40));
        }
        for (uint64_t n : numbers)
            ASSERT_EQ(Apu_Quotient(r, n), n / d) << n << " / " << d;
    }
}

TEST(ApuFlush, RateZeroGivesNoSamplesButTheChannelsRun)
{
    PowerUp(0);
    Write(0x4015, 0x01);
    Write(0x4003, 0x00);
    Write(0x4017, 0x00);
    EXPECT_EQ(RunFrame(), 0);
    EXPECT_LT(apuState.lengthCounters[0], 10);
    int32_t *samples = nullptr;
    EXPECT_EQ(Apu_GetOutput(&samples), 0);
    EXPECT_EQ(Apu_FlushFrame(), 0);          // no cycle ran: nothing happens
}

TEST(ApuFlush, LowQualityNtscFrameYields733Or734SamplesCarryingTheFraction)
{
    PowerUp(44100, 0);
    long total = 0;
    for (int frame = 0; frame < 60; frame++) {
        int count = RunFrame(29781);
        EXPECT_TRUE(count == 733 || count == 734) << frame << ": " << count;
        total += count;
        int32_t *samples = nullptr;
        EXPECT_EQ(Apu_GetOutput(&samples), count);
        EXPECT_EQ(samples, SoundOutput);
    }
    // 60 frames of 29,781 cycles at 44,100 Hz: 44,028.2 samples. The carry keeps whole
    // sixteenths and whole cycles only, so each frame may lose up to about 3 cycles.
    EXPECT_NEAR(total, 60.0 * 29781 * 44100 / 1789772.7272, 6.0);
}

struct FrameCountCase {
    int pal;
    int quality;
    int rate;
    int cycles;                              // one frame
};
const FrameCountCase FrameCountCases[] = {
    { 0, 0, 44100, 29781 }, { 0, 1, 44100, 29781 }, { 0, 2, 48000, 29781 },
    { 1, 0, 48000, 33248 }, { 1, 2, 48000, 33248 }, { 1, 2, 96000, 33248 },
    { 1, 1, 96000, 33248 }, { 0, 0, 96000, 29781 }, { 0, 0, 11025, 29781 },
};

// PAL frames overflow 32-bit sixteenth arithmetic; under UBSan this would trap.
TEST(ApuFlush, SampleCountsFollowTheClockAtEveryRateQualityAndRegion)
{
    for (const FrameCountCase &c : FrameCountCases) {
        PowerUp(c.rate, c.quality, c.pal);
        double clock = c.pal ? 1662607.125 : 1789772.7272;
        long total = 0;
        const int frames = 30;
        for (int frame = 0; frame < frames; frame++)
            total += RunFrame(c.cycles);
        double expected = frames * double(c.cycles) * c.rate / clock;
        // The high qualities keep 485 or 1025 cycles in the filter.
        double delay = c.quality == 0 ? 1 : (c.quality == 2 ? 1025.0 : 485.0) * c.rate / clock;
        EXPECT_NEAR(double(total), expected - delay, 3.0)
            << c.pal << " q" << c.quality << " " << c.rate;
    }
}

TEST(ApuFlush, RatesBelow44100AlwaysUseLowQuality)
{
    PowerUp(22050, 2);
    EXPECT_EQ(apuQuality, 0);
    EXPECT_EQ(ApuRenderers[APU_SLOT_SQUARE1], Apu_RenderSquaresLq);
    EXPECT_EQ(ApuRenderers[APU_SLOT_TRIANGLE], Apu_RenderTndLq);
    Apu_SetRate(44100);
    EXPECT_EQ(apuQuality, 2);
    EXPECT_EQ(ApuRenderers[APU_SLOT_SQUARE1], Apu_RenderSquare1Hq);
}

TEST(ApuFlush, TrianglePeriod2MovesAtHighQualityAndHoldsAtLowQuality)
{
    for (int quality : { 2, 0 }) {
        PowerUp(44100, quality);
        Write(0x4015, 0x04);
        Write(0x4008, 0x7F);
        Write(0x400A, 0x02);
        Write(0x400B, 0x08);
        Apu_FrameStep();                     // load the linear counter
        uint8_t before = apuState.trianglePosition;
        Advance(300);
        ApuRenderers[APU_SLOT_TRIANGLE]();
        if (quality == 2)
            EXPECT_NE(apuState.trianglePosition, before);
        else
            EXPECT_EQ(apuState.trianglePosition, before);
    }
}

TEST(ApuFlush, NoiseWithLengthZeroShiftsAtHighQualityOnly)
{
    for (int quality : { 2, 0 }) {
        PowerUp(44100, quality);
        Write(0x400E, 0x00);                 // fastest noise, length counter stays 0
        uint16_t before = apuState.noiseShift;
        Advance(300);
        ApuRenderers[APU_SLOT_NOISE]();
        if (quality == 2)
            EXPECT_NE(apuState.noiseShift, before);
        else
            EXPECT_EQ(apuState.noiseShift, before);
    }
}

// At low quality a silent noise channel's long-mode shifts wait until the register is
// looked at; a switch to short mode makes them first, in the mode they were counted in.
TEST(ApuFlush, SilentNoiseShiftsAreMadeInTheModeTheyCameIn)
{
    uint16_t registers[2];
    for (int settledFirst : { 1, 0 }) {
        PowerUp(44100, 0);
        Write(0x4015, 0x08);
        Write(0x400C, 0x30);                 // constant volume 0: silent
        Write(0x400E, 0x00);                 // long mode, fastest
        Write(0x400F, 0x08);                 // length counter running
        Advance(3000);
        ApuRenderers[APU_SLOT_NOISE]();
        if (settledFirst)
            Apu_SettleKeptSound();
        Write(0x400E, 0x80);                 // short mode
        Advance(3000);
        ApuRenderers[APU_SLOT_NOISE]();
        Apu_SettleKeptSound();
        registers[settledFirst] = apuState.noiseShift;
    }
    EXPECT_NE(registers[1], 1);
    EXPECT_EQ(registers[0], registers[1]);
}

TEST(ApuFlush, MixerTablesUseFloatingDivision)
{
    PowerUp(44100, 2);
    EXPECT_EQ(SQUARE_MIX_TABLE[0], 0);
    // 1564999.68 / (8128 / 3 + 100): integer division would give 8128 / 3 = 2709.
    EXPECT_EQ(SQUARE_MIX_TABLE[3], int32_t(1564999.68 / (8128.0 / 3 + 100)));
    EXPECT_EQ(SQUARE_MIX_TABLE[30], 4219);
    EXPECT_EQ(TND_MIX_TABLE[202], int32_t(2681569.28 / (24329.0 / 202 + 100)));
    EXPECT_EQ(TND_MIX_TABLE[203], 0);
    EXPECT_EQ(TND_MIX_TABLE[255], 0);
    PowerUp(44100, 0);
    EXPECT_EQ(SQUARE_MIX_TABLE[30], 4219 >> 4);
}

// A cartridge chip that adds the largest value to every cycle: carries into the
// triangle/noise/DAC byte must not index past its table, and the FIR sums must not
// overflow (ASan and UBSan watch both).
int32_t chipPosition;
void ChipRenderHigh(void)
{
    int32_t end = Apu_NowCycle();
    for (int32_t i = chipPosition; i < end; i++)
        ApuCycleBuffer[i] += 0xFFFF;
    chipPosition = end;
}
void ChipRestartHigh(int start)
{
    chipPosition = start;
}

TEST(ApuFlush, LoudCartridgeChipStaysInRangeAtEveryHighRate)
{
    for (int rate : { 44100, 96000 }) {
        PowerUp(rate, 2);
        chipPosition = 0;
        ExpansionSoundHooks.RenderHighQuality = ChipRenderHigh;
        ExpansionSoundHooks.RestartHighQuality = ChipRestartHigh;
        coreSettings.volumePercent = 150;
        Write(0x4015, 0x1F);
        Write(0x4011, 0x7F);                 // DAC at the top
        Write(0x4008, 0xFF);
        Write(0x400B, 0xF8);
        Write(0x400C, 0x3F);
        Write(0x400F, 0xF8);
        for (int frame = 0; frame < 4; frame++) {
            int count = RunFrame();
            ASSERT_GT(count, 0);
            ASSERT_LE(count, APU_MAX_SAMPLES);
            for (int i = 0; i < count; i++)
                ASSERT_TRUE(SoundOutput[i] >= -32768 && SoundOutput[i] <= 32767);
        }
    }
}

} // namespace
