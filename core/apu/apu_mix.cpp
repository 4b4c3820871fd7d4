// The sound unit's renderers and the frame flush. Renderers run lazily: each one renders
// its channel from its last position up to now, before every change of that channel's
// state and at the end of the frame.
//
// Low quality renders straight into per-output-sample sums, 16 sixteenths per sample,
// each sixteenth adding a mixer-table value. High and highest quality add the raw channel
// outputs into one word per CPU cycle; the flush mixes the words through the tables where
// they change and hands the runs of equal mixed values to the FIR resampler
// (apu_filter.cpp).

#include "core/apu/apu.h"

#include <cstdint>
#include <cstring>

#include "core/driver.h"
#include "core/files/soundlog.h"
#include "cpu/cpu.h"

uint32_t ApuCycleBuffer[APU_CYCLE_BUFFER_WORDS];
int32_t ApuSampleSums[APU_MAX_SAMPLES];
int32_t apuTimeOffset;
uint32_t apuLowQualityStep;
uint32_t apuCounterStep;

static ApuReciprocal lowQualityStepReciprocal, counterStepReciprocal;
int32_t ApuRenderPositions[5];
int32_t SQUARE_MIX_TABLE[32];
int32_t TND_MIX_TABLE[256];
ExpansionSoundSlots ExpansionSoundHooks;
int32_t SoundOutput[APU_MAX_SAMPLES];
int32_t soundOutputCount;
int32_t apuPal;
int32_t apuRate;
int32_t apuQuality;


// Indices into ApuRenderPositions.
constexpr int POS_SQUARE1 = 0;
constexpr int POS_SQUARE2 = 1;
constexpr int POS_TRIANGLE = 2;
constexpr int POS_NOISE = 3;
constexpr int POS_DMC = 4;

// High phases of the 8-step duty sequence, by register bits 6-7.
static const uint8_t SQUARE_DUTY_STEPS[4] = { 1, 2, 4, 6 };
// Noise half-periods in CPU cycles, by $400E bits 0-3 (the same on PAL).
static const int32_t NOISE_HALF_PERIODS[16] = {
    2, 4, 8, 16, 32, 48, 64, 80, 101, 127, 190, 254, 381, 508, 1017, 2034,
};

// Low-quality channel counters, CPU cycles x 2^17.
static int32_t lqSquareCounter[2];
static int32_t lqTriangleCounter;
static int32_t lqNoiseCounter;

// Low quality: the sample channel's level changes not rendered yet, in order, each with
// the sixteenth it sounds from; the triangle, noise and sample renderer takes them as
// events of its own, so a sample playing (a change every 54 to 428 cycles) costs no call
// of its own per change. lqDmcLevelBefore is the level before the first of them.
struct LqDmcChange {
    int32_t at;
    uint8_t level;
};
constexpr int LQ_DMC_CHANGES = 512;
static LqDmcChange lqDmcChanges[LQ_DMC_CHANGES];
static int lqDmcChangeCount;
static uint8_t lqDmcLevelBefore;

// High quality: one bit per cycle word, set where a channel's run starts or ends. Between
// two marks the channels' words hold still, so the flush looks at the marked words only
// (a cartridge chip writes its words unmarked: then the flush looks at every word).
static uint64_t cycleChangeMarks[APU_CYCLE_BUFFER_WORDS / 64 + 2];

// The runs of the words kept at the start of ApuCycleBuffer by the last flush, so the
// next one need not read them again: keptWords of them (-1: none known).
static SoundRun keptRuns[APU_CYCLE_BUFFER_WORDS];
static int keptRunCount;
static int32_t keptWords = -1;

// <= 0 while the sample channel renders up to the exact cycle of a level change.
static int32_t apuRenderShift;

void (*ApuRenderers[5])(void) = { Apu_RenderNothing, Apu_RenderNothing, Apu_RenderNothing,
                                  Apu_RenderNothing, Apu_RenderNothing };

int32_t Apu_NowCycle(void)
{
    int32_t now = cpuTimestamp + apuTimeOffset + apuRenderShift;
    if (now > APU_CYCLE_BUFFER_WORDS)        // a frame far longer than any real one
        now = APU_CYCLE_BUFFER_WORDS;
    return now < 0 ? 0 : now;
}

int32_t Apu_NowSixteenth(void)
{
    if (apuLowQualityStep == 0)
        return 0;
    int64_t cycles = int64_t(cpuTimestamp) + apuTimeOffset + apuRenderShift;
    if (cycles < 0)
        cycles = 0;
    int64_t now = int64_t(Apu_Quotient(lowQualityStepReciprocal, uint64_t(cycles) << 16));
    if (now > int64_t(APU_MAX_SAMPLES) * 16 - 1)
        now = int64_t(APU_MAX_SAMPLES) * 16 - 1;
    return int32_t(now);
}

void Apu_RenderDmcBefore(int32_t overshoot)
{
    if (apuRate == 0)
        return;
    apuRenderShift = overshoot;
    ApuRenderers[APU_SLOT_DMC]();
    apuRenderShift = 0;
}

static void Apu_RenderTndLqTo(int32_t end);

void Apu_DmcLevelChange(int32_t overshoot, uint8_t level)
{
    if (apuRate == 0)
        return;
    if (ApuRenderers[APU_SLOT_DMC] != Apu_RenderTndLq || coreLiteralPaths ||
        lqDmcChangeCount == LQ_DMC_CHANGES) {
        Apu_RenderDmcBefore(overshoot);
        return;
    }
    // The sixteenth the render up to the change would have ended at; a change before
    // what is rendered already sounds from there.
    apuRenderShift = overshoot;
    int32_t at = Apu_NowSixteenth();
    apuRenderShift = 0;
    if (at < ApuRenderPositions[POS_TRIANGLE])
        at = ApuRenderPositions[POS_TRIANGLE];
    if (lqDmcChangeCount == 0)
        lqDmcLevelBefore = apuState.dac;
    lqDmcChanges[lqDmcChangeCount++] = LqDmcChange{ at, level };
}

void Apu_SettleDmcChanges(void)
{
    // Rendered as far as the last change, where rendering at each change would have
    // stopped.
    if (lqDmcChangeCount > 0)
        Apu_RenderTndLqTo(lqDmcChanges[lqDmcChangeCount - 1].at);
    lqDmcChangeCount = 0;
}

void Apu_SettleKeptSound(void)
{
    Apu_SettleDmcChanges();
    Apu_SettleNoiseShifts();
}

void Apu_ClearRenderState(void)
{
    std::memset(ApuCycleBuffer, 0, sizeof ApuCycleBuffer);
    std::memset(cycleChangeMarks, 0, sizeof cycleChangeMarks);
    keptWords = -1;
    std::memset(ApuSampleSums, 0, sizeof ApuSampleSums);
    std::memset(ApuRenderPositions, 0, sizeof ApuRenderPositions);
    apuTimeOffset = 0;
    lqDmcChangeCount = 0;
}

void Apu_RenderNothing(void)
{
}

// ---- Shared channel rules ----------------------------------------------------------

static inline int Apu_EnvelopeVolume(const ApuEnvelope &e)
{
    return (e.mode & 1) ? e.period : e.decayVolume;
}

// A square sounds only with a period of 8-$7FF, a sweep target in range and a running
// length counter.
static inline int Apu_SquareSounds(int square)
{
    const ApuState &s = apuState;
    int32_t period = s.squarePeriod[square];
    if (period < 8 || period > 0x7FF)
        return 0;
    if (!Apu_SquareSweepOk(period, s.regs[square * 4 + 1]))
        return 0;
    return s.lengthCounters[square] != 0;
}

static inline int32_t Apu_TrianglePeriod(void)
{
    return apuState.regs[0xA] | ((apuState.regs[0xB] & 7) << 8);
}

static inline int Apu_TriangleLevel(uint8_t position)
{
    int level = position & 15;
    return (position & 16) ? level : 15 - level;
}

static inline void Apu_ShiftNoise(void)
{
    uint16_t r = apuState.noiseShift;
    int tap = (apuState.regs[0xE] & 0x80) ? 8 : 13;
    uint16_t feedback = ((r >> 14) ^ (r >> tap)) & 1;
    apuState.noiseShift = uint16_t(((r << 1) | feedback) & 0x7FFF);
}

// The long-mode register runs through all 32,767 non-zero values in one fixed order (0
// stays 0), so count shifts are a step of count places along that order. Built at the
// first use.
constexpr uint32_t NOISE_LONG_PERIOD = 32767;
// The short-mode cycles are 31 or 93 shifts long.
constexpr uint32_t NOISE_SHORT_PERIOD = 93;
static uint16_t noiseLongOrder[NOISE_LONG_PERIOD];       // place -> register
static uint16_t noiseLongPlace[NOISE_LONG_PERIOD + 1];   // register -> place
static bool noiseLongBuilt;

static void Apu_BuildNoiseOrder(void)
{
    uint32_t r = 1;
    for (uint32_t place = 0; place < NOISE_LONG_PERIOD; place++) {
        noiseLongOrder[place] = uint16_t(r);
        noiseLongPlace[r] = uint16_t(place);
        r = ((r << 1) | (((r >> 14) ^ (r >> 13)) & 1)) & 0x7FFF;
    }
    noiseLongBuilt = true;
}

// Shifts register r count times (count <= 14). The first 14 new bits (9 in short mode)
// depend only on the old register: new bit j is old bit 14 - j XOR old bit 13 - j (8 - j).
static inline uint32_t Apu_ShiftNoiseFew(uint32_t r, uint32_t count, int shortMode)
{
    uint32_t most = shortMode ? 9 : 14;
    uint32_t apart = shortMode ? 6 : 1;
    while (count) {
        uint32_t k = count < most ? count : most;
        uint32_t feedback = r ^ (r >> apart);
        r = ((r << k) | ((feedback >> (most - k)) & ((1u << k) - 1))) & 0x7FFF;
        count -= k;
    }
    return r;
}

// count shifts at once.
static inline void Apu_ShiftNoiseTimes(uint32_t count)
{
    uint32_t r = apuState.noiseShift;
    if (r == 0)
        return;
    if (!(apuState.regs[0xE] & 0x80)) {
        if (!noiseLongBuilt)
            Apu_BuildNoiseOrder();
        uint32_t place = noiseLongPlace[r] + count % NOISE_LONG_PERIOD;
        if (place >= NOISE_LONG_PERIOD)
            place -= NOISE_LONG_PERIOD;
        apuState.noiseShift = noiseLongOrder[place];
        return;
    }
    count %= NOISE_SHORT_PERIOD;
    while (count) {
        uint32_t k = count < 14 ? count : 14;
        r = Apu_ShiftNoiseFew(r, k, 1);
        count -= k;
    }
    apuState.noiseShift = uint16_t(r);
}

// Long-mode shifts of a silent noise channel not made in the register yet (fewer than
// 32,767). Its place in the long order is looked up in two large tables, which a game
// playing silent noise would otherwise do at every render of the channel, each time from
// memory the rest of the frame has pushed out of the caches: they are made when the
// register is looked at (the noise heard, a $400E write, a state, a reset, another
// quality).
static uint32_t noiseKeptShifts;

static inline void Apu_KeepNoiseShifts(uint32_t count)
{
    if (apuState.regs[0xE] & 0x80) {
        Apu_ShiftNoiseTimes(count);
        return;
    }
    noiseKeptShifts = (noiseKeptShifts + count % NOISE_LONG_PERIOD) % NOISE_LONG_PERIOD;
}

void Apu_SettleNoiseShifts(void)
{
    const uint32_t count = noiseKeptShifts;
    noiseKeptShifts = 0;
    if (count)
        Apu_ShiftNoiseTimes(count);
}

// How many of the next shifts surely leave the output bit (bit 14) as it is: the next j
// outputs are the old bits 13 .. 14 - j. At most 14.
static inline uint32_t Apu_NoiseShiftsHeld(uint32_t r)
{
    uint32_t differ = (r ^ ((r & 0x4000) ? 0x7FFF : 0)) & 0x3FFF;
    if (differ == 0)
        return 14;
    return 13 - uint32_t(31 - __builtin_clz(differ));
}

// ---- High quality: one word per CPU cycle -------------------------------------------

static inline void Apu_MarkChange(int32_t i)
{
    cycleChangeMarks[i >> 6] |= uint64_t(1) << (i & 63);
}

static inline void Apu_AddRun(int32_t from, int32_t count, uint32_t value)
{
    if (value == 0)
        return;
    Apu_MarkChange(from);
    Apu_MarkChange(from + count);
    uint32_t *word = ApuCycleBuffer + from;
    // 32 words a round: runs are often thousands of cycles long.
    int32_t k = 0;
    for (; k + 32 <= count; k += 32) {
        for (int j = 0; j < 32; j++)
            word[k + j] += value;
    }
    for (; k < count; k++)
        word[k] += value;
}

static void Apu_RenderSquareHq(int square)
{
    ApuState &s = apuState;
    int32_t end = Apu_NowCycle();
    int32_t i = ApuRenderPositions[square];
    if (end <= i)
        return;
    ApuRenderPositions[square] = end;
    if (!Apu_SquareSounds(square))
        return;                              // phase and countdown stand still
    uint32_t add = uint32_t(Apu_EnvelopeVolume(s.envelopes[square])) << 24;
    int duty = SQUARE_DUTY_STEPS[s.regs[square * 4] >> 6];
    int32_t reload = 2 * s.squarePeriod[square] + 2;
    int32_t countdown = s.squareCountdown[square];
    uint8_t phase = s.squarePhase[square];
    while (i < end) {
        int32_t run = countdown < 1 ? 1 : countdown;
        if (run > end - i)
            run = end - i;
        if (phase < duty)
            Apu_AddRun(i, run, add);
        i += run;
        countdown -= run;
        if (countdown <= 0) {
            countdown = reload;
            phase = (phase + 1) & 7;
        }
    }
    s.squareCountdown[square] = countdown;
    s.squarePhase[square] = phase;
}

void Apu_RenderSquare1Hq(void)
{
    Apu_RenderSquareHq(0);
}

void Apu_RenderSquare2Hq(void)
{
    Apu_RenderSquareHq(1);
}

void Apu_RenderTriangleHq(void)
{
    ApuState &s = apuState;
    int32_t end = Apu_NowCycle();
    int32_t i = ApuRenderPositions[POS_TRIANGLE];
    if (end <= i)
        return;
    ApuRenderPositions[POS_TRIANGLE] = end;
    if (s.lengthCounters[2] == 0 || s.linearCounter == 0) {
        // Held level: the triangle keeps driving its last output.
        Apu_AddRun(i, end - i, uint32_t(Apu_TriangleLevel(s.trianglePosition) * 3) << 16);
        return;
    }
    int32_t reload = Apu_TrianglePeriod() + 1;
    int32_t countdown = s.triangleCountdown;
    uint8_t position = s.trianglePosition;
    while (i < end) {
        int32_t run = countdown < 1 ? 1 : countdown;
        if (run > end - i)
            run = end - i;
        Apu_AddRun(i, run, uint32_t(Apu_TriangleLevel(position) * 3) << 16);
        i += run;
        countdown -= run;
        if (countdown <= 0) {
            countdown = reload;
            position = (position + 1) & 31;
        }
    }
    s.triangleCountdown = countdown;
    s.trianglePosition = position;
}

void Apu_RenderNoiseHq(void)
{
    ApuState &s = apuState;
    int32_t end = Apu_NowCycle();
    int32_t i = ApuRenderPositions[POS_NOISE];
    if (end <= i)
        return;
    ApuRenderPositions[POS_NOISE] = end;
    // The shift register runs even while the length counter silences the channel.
    uint32_t amplitude =
        s.lengthCounters[3] ? uint32_t(Apu_EnvelopeVolume(s.envelopes[2])) << 17 : 0;
    int32_t reload = 2 * NOISE_HALF_PERIODS[s.regs[0xE] & 0x0F];
    int32_t countdown = s.noiseCountdown;
    if (amplitude == 0) {
        // Silent: only the register shifts, at the first expiry (a countdown below 1
        // expires after one cycle) and then every reload cycles.
        int32_t first = countdown < 1 ? 1 : countdown;
        int32_t length = end - i;
        if (length < first) {
            s.noiseCountdown = first - length;
            return;
        }
        int32_t after = length - first;
        Apu_ShiftNoiseTimes(uint32_t(1 + after / reload));
        s.noiseCountdown = reload - after % reload;
        return;
    }
    while (i < end) {
        int32_t run = countdown < 1 ? 1 : countdown;
        if (run > end - i)
            run = end - i;
        if (!(s.noiseShift & 0x4000))
            Apu_AddRun(i, run, amplitude);
        i += run;
        countdown -= run;
        if (countdown <= 0) {
            countdown = reload;
            Apu_ShiftNoise();
        }
    }
    s.noiseCountdown = countdown;
}

void Apu_RenderDmcHq(void)
{
    int32_t end = Apu_NowCycle();
    int32_t i = ApuRenderPositions[POS_DMC];
    if (end <= i)
        return;
    ApuRenderPositions[POS_DMC] = end;
    Apu_AddRun(i, end - i, uint32_t(apuState.dac) << 16);
}

// ---- Low quality: sixteenths of an output sample ------------------------------------
//
// Each sixteenth lowers every moving channel counter by the counter step and, when a
// counter reaches 0 or below, reloads it and advances that channel. Between two such
// events every channel's output is constant, so the renderers step from event to event:
// the sixteenths before the next event add one mixer value each, in one addition per
// output sample, and the event's own sixteenth runs the per-sixteenth rule.

// Sixteenths a counter falling by fall can take before one of them brings it to 0 or
// below (none when it is already there); INT32_MAX for a counter standing still. A
// counter that moves falls by apuCounterStep.
static inline int32_t Apu_StepsBeforeReload(int32_t counter, int32_t fall)
{
    if (fall <= 0)
        return INT32_MAX;
    if (counter <= 0)
        return 0;
    return int32_t(Apu_Quotient(counterStepReciprocal, uint64_t(counter - 1)));
}

static inline int32_t Apu_StepsBeforeReload64(int64_t counter)
{
    if (counter <= 0)
        return 0;
    return int32_t(Apu_Quotient(counterStepReciprocal, uint64_t(counter - 1)));
}

// Adds value to each of the count sixteenths from sixteenth t on: the partial samples at
// both ends, value x 16 to each whole sample between them.
static inline void Apu_AddSixteenths(int32_t t, int32_t count, int32_t value)
{
    if (value == 0 || count <= 0)
        return;
    int32_t end = t + count;
    int32_t first = t >> 4, last = end >> 4;
    if (first == last) {
        ApuSampleSums[first] += value * count;
        return;
    }
    ApuSampleSums[first] += value * (16 - (t & 15));
    int32_t whole = value * 16;
    for (int32_t k = first + 1; k < last; k++)
        ApuSampleSums[k] += whole;
    if (end & 15)
        ApuSampleSums[last] += value * (end & 15);
}

// One square's part of an event sixteenth (its counter has fallen already): a square at
// its own event reloads and steps its phase, the other just comes one step nearer.
static inline void Apu_SquareEvent(int32_t &counter, int32_t &steps, int32_t reload,
                                   int32_t fall, uint8_t &phase)
{
    if (steps != 0) {
        steps--;
        return;
    }
    while (counter <= 0) {
        counter += reload;
        phase = (phase + 1) & 7;
    }
    steps = Apu_StepsBeforeReload(counter, fall);
}

void Apu_RenderSquaresLq(void)
{
    ApuState &s = apuState;
    int32_t end = Apu_NowSixteenth();
    int32_t t = ApuRenderPositions[POS_SQUARE1];
    if (end <= t)
        return;
    ApuRenderPositions[POS_SQUARE1] = end;
    ApuRenderPositions[POS_SQUARE2] = end;

    int32_t fall[2], reload[2], volume[2], duty[2];
    uint8_t phase[2];
    for (int q = 0; q < 2; q++) {
        int sounds = Apu_SquareSounds(q);
        fall[q] = sounds ? int32_t(apuCounterStep) : 0;
        volume[q] = sounds ? Apu_EnvelopeVolume(s.envelopes[q]) : 0;
        reload[q] = (s.squarePeriod[q] + 1) << 18;
        duty[q] = SQUARE_DUTY_STEPS[s.regs[q * 4] >> 6];
        phase[q] = s.squarePhase[q];
    }
    int32_t counter0 = lqSquareCounter[0], counter1 = lqSquareCounter[1];
    // As in Apu_RenderTndLq: steps before each square's next event; extra: sixteenth t is
    // an event's own, stepped already.
    int32_t steps0 = Apu_StepsBeforeReload(counter0, fall[0]);
    int32_t steps1 = Apu_StepsBeforeReload(counter1, fall[1]);
    int32_t extra = 0;
    for (;;) {
        int32_t run = end - t - extra;
        if (steps0 < run)
            run = steps0;
        if (steps1 < run)
            run = steps1;
        int sum = (phase[0] < duty[0] ? volume[0] : 0) + (phase[1] < duty[1] ? volume[1] : 0);
        Apu_AddSixteenths(t, run + extra, SQUARE_MIX_TABLE[sum]);
        counter0 -= run * fall[0];
        counter1 -= run * fall[1];
        steps0 -= run;
        steps1 -= run;
        t += run + extra;
        if (t >= end)
            break;
        // The event's sixteenth.
        extra = 1;
        counter0 -= fall[0];
        counter1 -= fall[1];
        Apu_SquareEvent(counter0, steps0, reload[0], fall[0], phase[0]);
        Apu_SquareEvent(counter1, steps1, reload[1], fall[1], phase[1]);
    }
    lqSquareCounter[0] = counter0;
    lqSquareCounter[1] = counter1;
    s.squarePhase[0] = phase[0];
    s.squarePhase[1] = phase[1];
}

void Apu_RenderTndLq(void)
{
    Apu_RenderTndLqTo(Apu_NowSixteenth());
}

static void Apu_RenderTndLqTo(int32_t end)
{
    ApuState &s = apuState;
    int32_t t = ApuRenderPositions[POS_TRIANGLE];
    // Every kept change sounds from end at the latest; one at end is the next call's
    // (the level it sets is apuState.dac, where the next call starts).
    const LqDmcChange *change = lqDmcChanges;
    const LqDmcChange *changesEnd = lqDmcChanges + lqDmcChangeCount;
    int dac = change < changesEnd ? lqDmcLevelBefore : s.dac;
    lqDmcChangeCount = 0;
    if (end <= t)
        return;
    ApuRenderPositions[POS_TRIANGLE] = end;
    ApuRenderPositions[POS_NOISE] = end;
    ApuRenderPositions[POS_DMC] = end;
    int32_t period = Apu_TrianglePeriod();
    // Periods below 4 are far above the audible range; the triangle holds its level.
    int triangleMoves = s.lengthCounters[2] && s.linearCounter && period >= 4;
    int32_t triangleReload = (period + 1) << 17;
    int noiseMoves = s.lengthCounters[3] != 0;
    int noiseAmplitude = noiseMoves ? 2 * Apu_EnvelopeVolume(s.envelopes[2]) : 0;
    int32_t noiseReload = NOISE_HALF_PERIODS[s.regs[0xE] & 0x0F] << 18;
    int32_t fall = int32_t(apuCounterStep);
    uint8_t position = s.trianglePosition;
    int32_t triangleCounter = lqTriangleCounter, noiseCounter = lqNoiseCounter;

    if (noiseMoves && noiseAmplitude == 0) {
        // A silent noise channel only shifts its register: count its reloads over the
        // whole call (the same counter and shifts as sixteenth by sixteenth).
        int64_t left = int64_t(noiseCounter) - int64_t(end - t) * fall;
        uint32_t reloads = 0;
        if (left <= 0) {
            reloads = uint32_t(-left / noiseReload) + 1;
            left += int64_t(reloads) * noiseReload;
        }
        noiseCounter = int32_t(left);
        Apu_KeepNoiseShifts(reloads);
        noiseMoves = 0;
    } else if (noiseMoves) {
        Apu_SettleNoiseShifts();
    }
    // Events: the sixteenths where a moving channel's counter reaches 0 or below; such a
    // sixteenth sounds with the state after the event. Each channel keeps its counter as
    // of the sixteenth after its last event ("since") and the sixteenth of its next event
    // ("at", INT32_MAX while it stands still), so an event costs only its own channel.
    //
    // The noise's events are the reloads that may change its output: the held reloads
    // before one (noiseHeld, see Apu_NoiseShiftsHeld) shift the register without a
    // change, so they are counted into the next event's time and shifted in one go there.
    int shortNoise = (s.regs[0xE] & 0x80) != 0;
    uint32_t shift = s.noiseShift;
    int32_t triangleSince = t, triangleAt = INT32_MAX;
    if (triangleMoves)
        triangleAt = t + Apu_StepsBeforeReload(triangleCounter, fall);
    int64_t noiseLeft = noiseCounter;
    int32_t noiseSince = t, noiseAt = INT32_MAX;
    uint32_t noiseHeld = 0;
    if (noiseMoves) {
        noiseHeld = Apu_NoiseShiftsHeld(shift);
        noiseAt = t + Apu_StepsBeforeReload64(noiseLeft + int64_t(noiseHeld) * noiseReload);
    }
    // A change at the call's first sixteenth sounds from it.
    while (change < changesEnd && change->at <= t)
        dac = (change++)->level;
    int32_t dmcAt = change < changesEnd ? change->at : INT32_MAX;
    int32_t runStart = t;
    int32_t value = TND_MIX_TABLE[dac + 3 * Apu_TriangleLevel(position) +
                                  ((shift & 0x4000) ? 0 : noiseAmplitude)];
    for (;;) {
        int32_t at = triangleAt < noiseAt ? triangleAt : noiseAt;
        if (dmcAt < at)
            at = dmcAt;
        if (at >= end)
            break;
        if (at == dmcAt) {
            while (change < changesEnd && change->at == at)
                dac = (change++)->level;
            dmcAt = change < changesEnd ? change->at : INT32_MAX;
        }
        if (at == triangleAt) {
            triangleCounter -= (at + 1 - triangleSince) * fall;
            while (triangleCounter <= 0) {
                triangleCounter += triangleReload;
                position = (position + 1) & 31;
            }
            triangleSince = at + 1;
            triangleAt = at + 1 + Apu_StepsBeforeReload(triangleCounter, fall);
        }
        if (at == noiseAt) {
            noiseLeft += int64_t(noiseHeld) * noiseReload - int64_t(at + 1 - noiseSince) * fall;
            shift = Apu_ShiftNoiseFew(shift, noiseHeld, shortNoise);
            while (noiseLeft <= 0) {
                noiseLeft += noiseReload;
                shift = Apu_ShiftNoiseFew(shift, 1, shortNoise);
            }
            noiseSince = at + 1;
            noiseHeld = Apu_NoiseShiftsHeld(shift);
            noiseAt = at + 1 +
                      Apu_StepsBeforeReload64(noiseLeft + int64_t(noiseHeld) * noiseReload);
        }
        int32_t next = TND_MIX_TABLE[dac + 3 * Apu_TriangleLevel(position) +
                                     ((shift & 0x4000) ? 0 : noiseAmplitude)];
        if (next != value) {
            Apu_AddSixteenths(runStart, at - runStart, value);
            runStart = at;
            value = next;
        }
    }
    Apu_AddSixteenths(runStart, end - runStart, value);
    if (triangleMoves)
        triangleCounter -= (end - triangleSince) * fall;
    if (noiseMoves) {
        noiseLeft -= int64_t(end - noiseSince) * fall;
        if (noiseLeft <= 0) {
            // Held reloads due before the end (at most noiseHeld).
            uint32_t due = uint32_t(-noiseLeft / noiseReload) + 1;
            noiseLeft += int64_t(due) * noiseReload;
            shift = Apu_ShiftNoiseFew(shift, due, shortNoise);
        }
        noiseCounter = int32_t(noiseLeft);
    }
    s.noiseShift = uint16_t(shift);
    lqTriangleCounter = triangleCounter;
    lqNoiseCounter = noiseCounter;
    s.trianglePosition = position;
}

// ---- Configuration ------------------------------------------------------------------

void Apu_Configure(void)
{
    Apu_SettleKeptSound();                   // with the renderers they were kept for
    apuPal = palFlag != 0;
    apuState.framePeriod = apuPal ? 399024 : 357960;
    apuRate = coreSettings.soundRate < 0 ? 0 : coreSettings.soundRate;
    // The FIR tables are designed for 44,100 Hz and up; below that they would alias.
    int quality = coreSettings.soundQuality;
    quality = quality < 0 ? 0 : quality > 2 ? 2 : quality;
    apuQuality = apuRate < 44100 ? 0 : quality;

    if (apuRate == 0) {
        for (int slot = 0; slot < 5; slot++)
            ApuRenderers[slot] = Apu_RenderNothing;
        return;
    }

    // Non-linear DAC: the formulas of the console's resistor networks, scaled; floating
    // division throughout.
    int shift = apuQuality == 0 ? 4 : 0;
    SQUARE_MIX_TABLE[0] = 0;
    for (int i = 1; i < 32; i++)
        SQUARE_MIX_TABLE[i] = int32_t(int64_t(1564999.68 / (8128.0 / i + 100.0))) >> shift;
    std::memset(TND_MIX_TABLE, 0, sizeof TND_MIX_TABLE);
    for (int i = 1; i <= 202; i++)
        TND_MIX_TABLE[i] = int32_t(int64_t(2681569.28 / (24329.0 / i + 100.0))) >> shift;

    if (apuQuality == 0) {
        ApuRenderers[APU_SLOT_SQUARE2] = Apu_RenderSquaresLq;
        ApuRenderers[APU_SLOT_SQUARE1] = Apu_RenderSquaresLq;
        ApuRenderers[APU_SLOT_DMC] = Apu_RenderTndLq;
        ApuRenderers[APU_SLOT_TRIANGLE] = Apu_RenderTndLq;
        ApuRenderers[APU_SLOT_NOISE] = Apu_RenderTndLq;
    } else {
        ApuRenderers[APU_SLOT_SQUARE2] = Apu_RenderSquare2Hq;
        ApuRenderers[APU_SLOT_SQUARE1] = Apu_RenderSquare1Hq;
        ApuRenderers[APU_SLOT_DMC] = Apu_RenderDmcHq;
        ApuRenderers[APU_SLOT_TRIANGLE] = Apu_RenderTriangleHq;
        ApuRenderers[APU_SLOT_NOISE] = Apu_RenderNoiseHq;
    }

    SoundFilter_Setup(apuRate);
    if (ExpansionSoundHooks.OnRateChange)
        ExpansionSoundHooks.OnRateChange();

    double clockTimes2p17 = apuPal ? 217921241088.0 : 234589090909.0909;
    apuCounterStep = uint32_t(clockTimes2p17 / (double(apuRate) * 16.0));
    counterStepReciprocal = Apu_Reciprocal(apuCounterStep);
    lqSquareCounter[0] = lqSquareCounter[1] = 0;
    std::memset(ApuRenderPositions, 0, sizeof ApuRenderPositions);
    Apu_SetDmcPeriod(apuState.dmcFormat & 0x0F);
    uint64_t ratio = apuPal ? CPU_CLOCK_RATIO_PAL : CPU_CLOCK_RATIO_NTSC;
    apuLowQualityStep = uint32_t(ratio / (uint64_t(apuRate) * 16));
    lowQualityStepReciprocal = Apu_Reciprocal(apuLowQualityStep);
}

void Apu_SetRate(int rate)
{
    coreSettings.soundRate = rate;
    Apu_Configure();
}

void Apu_SetQuality(int quality)
{
    coreSettings.soundQuality = quality;
    Apu_Configure();
}

void Apu_SetVolume(int percent)
{
    coreSettings.volumePercent = percent;
}

void Apu_SetLowpass(int on)
{
    coreSettings.lowPass = on;
}

// ---- Frame flush --------------------------------------------------------------------

// High quality, during the flush: the runs of equal mixed values of the frame's cycles
// (the words kept from the previous frame first), all the resampler needs.
static SoundRun mixedRuns[APU_CYCLE_BUFFER_WORDS + 1];

static inline uint32_t Apu_MixWord(uint32_t w)
{
    return (w & 0xFFFF) + uint32_t(TND_MIX_TABLE[(w >> 16) & 0xFF]) +
           uint32_t(SQUARE_MIX_TABLE[w >> 24 & 0x1F]);
}

constexpr int MIX_BLOCK = 16;

// 1 when all MIX_BLOCK words equal word.
static inline bool Apu_BlockHolds(const uint32_t *words, uint32_t word)
{
    uint32_t differ = 0;
    for (int k = 0; k < MIX_BLOCK; k++)
        differ |= words[k] ^ word;
    return differ == 0;
}

// 1 when keptRuns still describe ApuCycleBuffer 0..from-1: the same words are kept and
// nothing has been rendered into them since (a renderer whose position was set back by
// Apu_Configure marks its words; a chip's words are not marked).
static bool Apu_KeptRunsHold(int32_t from)
{
    if (from != keptWords || ExpansionSoundHooks.RenderHighQuality || coreLiteralPaths)
        return false;
    int32_t full = from >> 6;
    for (int32_t m = 0; m < full; m++) {
        if (cycleChangeMarks[m])
            return false;
    }
    uint64_t below = (uint64_t(1) << (from & 63)) - 1;
    return (cycleChangeMarks[full] & below) == 0;
}

// Lists the runs of the mixed values of cycles 0..end-1: the kept words 0..from-1 are
// mixed already (by the previous flush), the words from..end-1 are mixed here and
// cleared for the next frame. Clears the change marks. Returns the run count.
static int Apu_MixCycles(int32_t from, int32_t end)
{
    uint32_t *words = ApuCycleBuffer;
    int runCount = 0;
    uint32_t value = 0;
    if (Apu_KeptRunsHold(from)) {
        std::memcpy(mixedRuns, keptRuns, size_t(keptRunCount) * sizeof keptRuns[0]);
        runCount = keptRunCount;
        if (runCount)
            value = keptRuns[runCount - 1].value;
    } else {
        for (int32_t i = 0; i < from; i++) {
            if (i == 0 || words[i] != value) {
                value = words[i];
                mixedRuns[runCount++] = SoundRun{ i, value };
            }
        }
    }
    if (from >= end) {
        std::memset(cycleChangeMarks, 0, sizeof cycleChangeMarks);
        return runCount;
    }
    uint32_t word = words[from];
    uint32_t v = Apu_MixWord(word);
    if (runCount == 0 || v != value) {
        value = v;
        mixedRuns[runCount++] = SoundRun{ from, value };
    }

    if (!ExpansionSoundHooks.RenderHighQuality && !coreLiteralPaths) {
        // Only the marked words can differ from the word before them.
        int32_t lastMark = (end - 1) >> 6;
        for (int32_t m = 0; m <= lastMark + 1; m++) {
            uint64_t bits = cycleChangeMarks[m];
            if (bits == 0)
                continue;
            cycleChangeMarks[m] = 0;
            for (; bits; bits &= bits - 1) {
                int32_t i = m * 64 + __builtin_ctzll(bits);
                if (i <= from || i >= end)
                    continue;
                uint32_t w = words[i];
                if (w == word)
                    continue;
                word = w;
                v = Apu_MixWord(w);
                if (v != value) {
                    value = v;
                    mixedRuns[runCount++] = SoundRun{ i, value };
                }
            }
        }
        // In one call: written as blocks of sixteen words, the compiler made a string
        // store of each block, whose start-up cost then took a seventh of a frame at the
        // high qualities (1,861 of them a frame).
        std::memset(words + from, 0, size_t(end - from) * sizeof words[0]);
        return runCount;
    }

    // A chip's words may change at any cycle: a block of words equal to the last one
    // mixes without a look at the tables.
    std::memset(cycleChangeMarks, 0, sizeof cycleChangeMarks);
    int32_t i = from;
    while (i < end) {
        if (!coreLiteralPaths && end - i >= MIX_BLOCK && Apu_BlockHolds(words + i, word)) {
            i += MIX_BLOCK;
            continue;
        }
        uint32_t w = words[i];
        if (w != word) {
            word = w;
            v = Apu_MixWord(w);
            if (v != value) {
                value = v;
                mixedRuns[runCount++] = SoundRun{ i, value };
            }
        }
        i++;
    }
    // Cleared for the next frame in one call, as above.
    std::memset(words + from, 0, size_t(end - from) * sizeof words[0]);
    return runCount;
}

// Writes the mixed values of cycles from..end-1 to ApuCycleBuffer 0..end-from-1 and keeps
// their runs for the next flush.
static void Apu_KeepMixedCycles(int runCount, int32_t from, int32_t end)
{
    int r = runCount - 1;
    while (r > 0 && mixedRuns[r].start > from)
        r--;
    keptRunCount = 0;
    for (; r < runCount; r++) {
        int32_t a = mixedRuns[r].start > from ? mixedRuns[r].start : from;
        int32_t b = r + 1 < runCount ? mixedRuns[r + 1].start : end;
        uint32_t value = mixedRuns[r].value;
        keptRuns[keptRunCount++] = SoundRun{ a - from, value };
        for (int32_t i = a; i < b; i++)
            ApuCycleBuffer[i - from] = value;
    }
    keptWords = end - from;
}

int Apu_FlushFrame(void)
{
    if (cpuTimestamp == 0)
        return 0;
    int count = 0;
    if (apuRate == 0) {
        apuTimeOffset = 0;
        if (apuQuality == 0)
            std::memset(ApuRenderPositions, 0, sizeof ApuRenderPositions);
    } else {
        for (int slot = 0; slot < 5; slot++)
            ApuRenderers[slot]();
        if (apuQuality == 0) {
            int32_t s16 = Apu_NowSixteenth();
            int32_t samples = s16 >> 4;
            int32_t fraction = s16 & 15;
            if (ExpansionSoundHooks.RenderLowQuality)
                ExpansionSoundHooks.RenderLowQuality(fraction);
            SoundFilter_Output(ApuSampleSums, SoundOutput, samples);
            if (fraction) {
                // The partial sum of the sample in progress starts the next frame.
                ApuSampleSums[0] = ApuSampleSums[samples];
                if (samples)
                    ApuSampleSums[samples] = 0;
            }
            for (int pos = 0; pos < 5; pos++)
                ApuRenderPositions[pos] = fraction;
            apuTimeOffset = int32_t((int64_t(fraction) * apuLowQualityStep) >> 16);
            count = samples;
        } else {
            if (ExpansionSoundHooks.RenderHighQuality)
                ExpansionSoundHooks.RenderHighQuality();
            int32_t total = Apu_NowCycle();
            int runCount = Apu_MixCycles(apuTimeOffset, total);
            int leftover = 0;
            count = SoundFilter_ResampleRuns(nullptr, SoundOutput, total, mixedRuns, runCount,
                                             &leftover);
            // The words kept for the filter start the next frame, already mixed; the
            // mixing pass has cleared the frame's words, nothing was rendered past them.
            Apu_KeepMixedCycles(runCount, total - leftover, total);
            if (apuTimeOffset > leftover)
                std::memset(ApuCycleBuffer + leftover, 0,
                            size_t(apuTimeOffset - leftover) * sizeof ApuCycleBuffer[0]);
            if (ExpansionSoundHooks.RestartHighQuality)
                ExpansionSoundHooks.RestartHighQuality(leftover);
            for (int pos = 0; pos < 5; pos++)
                ApuRenderPositions[pos] = leftover;
            apuTimeOffset = leftover;
        }
    }
    soundOutputCount = count;
    Wav_Write(SoundOutput, count);
    return count;
}

int Apu_GetOutput(int32_t **samples)
{
    *samples = SoundOutput;
    return soundOutputCount;
}
