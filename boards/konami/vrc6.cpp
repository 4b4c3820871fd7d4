// boards/konami/vrc6.cpp: the Konami VRC6 board and its sound generator.
// Legacy rows: iNES 24 (Board24_Init), iNES 26 (Board26_Init: the chip's A0 and A1 swapped).
// The NSF player uses the sound generator alone through Vrc6_InitNsfSound ("Konami VRCVI").
//
// Registers live in LegacyRegisterFile (state entry "MPBY"):
//   byte 0        $F001 bit 0, the IRQ's enable-after-acknowledge
//   bytes 8-10    pulse 1 ($9000-$9002)     bytes 12-14  pulse 2 ($A000-$A002)
//   bytes 16-18   sawtooth ($B000-$B002)
// and the IRQ in LegacyIrqState (control bit 1 counting, counter, latch).
//
// Sound catch-up: a write stores the register first and then renders that channel up to
// now, so the new value reaches back to the channel's last update (as this chip has
// always been played here). The renderers step from one output change to the next.

#include "boards/board.h"
#include "boards/legacy.h"
#include "core/apu/apu.h"
#include "core/state.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

uint8_t vrc6LineSwap;                        // 1 on mapper 26: A0 and A1 exchanged
int32_t vrc6Prescaler;                       // IRQ prescaler; state entry "V6PS"

struct Vrc6SoundStateRecord {
    int32_t position[3];                     // sixteenths (low quality) or cycle index (high)
    int32_t pulseCountdown[2];
    uint8_t pulseStep[2];                    // 0-15
    int32_t sawCountdown;                    // high quality
    uint8_t sawStep;                         // 0-6
    int32_t sawAccumulator;
    int32_t lqSawCountdown;                  // low quality: its own counters and level
    uint8_t lqSawStep;
    int32_t lqSawAccumulator;
    int32_t lqSawLevel;
};
Vrc6SoundStateRecord Vrc6SoundState;

// Pulse 1, pulse 2, sawtooth; null while the output rate is 0.
void (*Vrc6ChannelRenderers[3])(void);

constexpr int VRC6_PULSE1 = 8, VRC6_PULSE2 = 12, VRC6_SAW = 16;

// ---- Board registers -------------------------------------------------------------------

void Vrc6_WriteSound(uint32_t a, uint8_t v)
{
    a &= 0xF003;
    uint32_t channel = (a >> 12) - 9;        // $9xxx, $Axxx, $Bxxx
    if (channel > 2 || (a & 3) == 3)
        return;
    LegacyRegisterFile[8 + channel * 4 + (a & 3)] = v;
    if (Vrc6ChannelRenderers[channel] && apuRate != 0)
        Vrc6ChannelRenderers[channel]();
}

void Vrc6_WriteRegister(uint32_t a, uint8_t v)
{
    if (vrc6LineSwap)
        a = (a & ~3u) | ((a & 1) << 1) | ((a >> 1) & 1);
    if (a >= 0x9000 && a <= 0xB002) {
        Vrc6_WriteSound(a, v);
        return;
    }
    switch (a & 0xF003) {
    case 0x8000:
        Legacy_SetPrg16K(0x8000, v);
        break;
    case 0xB003:
        // Only the four plain arrangements; other values leave the mirroring alone.
        switch (v & 0x0F) {
        case 0x0:
            Legacy_SetMirroring(1);
            break;
        case 0x4:
            Legacy_SetMirroring(0);
            break;
        case 0x8:
            Legacy_SetOneScreen(0);
            break;
        case 0xC:
            Legacy_SetOneScreen(1);
            break;
        default:
            break;
        }
        break;
    case 0xC000:
        Legacy_SetPrg8K(0xC000, v);
        break;
    case 0xD000: case 0xD001: case 0xD002: case 0xD003:
        Legacy_SetChr1K((a & 3) * 0x400, v);
        break;
    case 0xE000: case 0xE001: case 0xE002: case 0xE003:
        Legacy_SetChr1K(0x1000 + (a & 3) * 0x400, v);
        break;
    case 0xF000:
        LegacyIrqState.reloadLatch = v;
        break;
    case 0xF001:
        LegacyIrqState.control = v & 2;
        LegacyRegisterFile[0] = v & 1;
        if (v & 2) {
            vrc6Prescaler = 0;
            LegacyIrqState.counter = LegacyIrqState.reloadLatch;
        }
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        break;
    case 0xF002:
        LegacyIrqState.control = LegacyRegisterFile[0];
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        break;
    default:
        break;
    }
}

// The counter always runs from the prescaler (341 / 3 cycles a count); the cycle mode of
// $F001 bit 2 is not used.
void Vrc6_ClockCycles(int32_t cycles)
{
    if (LegacyIrqState.control == 0)
        return;
    vrc6Prescaler += 3 * cycles;
    while (vrc6Prescaler > 340) {
        vrc6Prescaler -= 341;
        if (LegacyIrqState.counter == 255) {
            Cpu_RaiseIrq(IRQ_SRC_EXTERNAL);
            LegacyIrqState.counter = LegacyIrqState.reloadLatch;
        } else {
            LegacyIrqState.counter++;
        }
    }
}

// ---- Sound: shared helpers -------------------------------------------------------------

static inline void Vrc6_AddCycles(int32_t from, int32_t count, uint32_t value)
{
    if (value == 0)
        return;
    uint32_t *word = ApuCycleBuffer + from;
    for (int32_t k = 0; k < count; k++)
        word[k] += value;
}

static inline void Vrc6_AddSixteenths(int32_t from, int32_t count, int32_t value)
{
    if (value == 0 || count <= 0)
        return;
    int32_t end = from + count;
    int32_t first = from >> 4, last = end >> 4;
    if (first == last) {
        ApuSampleSums[first] += value * count;
        return;
    }
    ApuSampleSums[first] += value * (16 - (from & 15));
    for (int32_t k = first + 1; k < last; k++)
        ApuSampleSums[k] += value * 16;
    if (end & 15)
        ApuSampleSums[last] += value * (end & 15);
}

static inline int32_t Vrc6_Period(int base)
{
    return LegacyRegisterFile[base + 1] | ((LegacyRegisterFile[base + 2] & 0x0F) << 8);
}

// Sixteenths up to and with the one whose fall brings counter to 0 or below.
static inline int64_t Vrc6_SixteenthsToEvent(int32_t counter, int32_t fall)
{
    return counter <= 0 ? 1 : (int64_t(counter) - 1) / fall + 1;
}

static void Vrc6_ClockSaw(uint8_t &step, int32_t &accumulator)
{
    if (step == 6) {
        accumulator = 0;
        step = 0;
    } else {
        accumulator += LegacyRegisterFile[VRC6_SAW] & 0x3F;
        step++;
    }
}

// ---- Sound: high quality, one word per CPU cycle ---------------------------------------

// Per cycle: the output by the step counter, then the countdown falls (from 2 on) or the
// step counter advances and the countdown reloads with period + 1.
static void Vrc6_RenderPulseHq(int p)
{
    int base = p ? VRC6_PULSE2 : VRC6_PULSE1;
    int32_t end = Apu_NowCycle();
    int32_t i = Vrc6SoundState.position[p];
    if (end <= i)
        return;
    Vrc6SoundState.position[p] = end;
    uint8_t control = LegacyRegisterFile[base];
    if (!(LegacyRegisterFile[base + 2] & 0x80))
        return;                              // disabled: the counters stand still
    uint32_t add = uint32_t(control & 0x0F) * 192;
    if (control & 0x80) {
        Vrc6_AddCycles(i, end - i, add);
        return;
    }
    int duty = (control >> 4) & 7;
    int32_t reload = Vrc6_Period(base) + 1;
    int32_t countdown = Vrc6SoundState.pulseCountdown[p];
    uint8_t step = Vrc6SoundState.pulseStep[p];
    while (i < end) {
        int32_t run = countdown < 1 ? 1 : countdown;
        if (run > end - i) {
            run = end - i;
            if (step > duty)
                Vrc6_AddCycles(i, run, add);
            countdown -= run;
            break;
        }
        if (step > duty)
            Vrc6_AddCycles(i, run, add);
        i += run;
        step = (step + 1) & 15;
        countdown = reload;
    }
    Vrc6SoundState.pulseCountdown[p] = countdown;
    Vrc6SoundState.pulseStep[p] = step;
}

static void Vrc6_RenderPulse1Hq(void)
{
    Vrc6_RenderPulseHq(0);
}

static void Vrc6_RenderPulse2Hq(void)
{
    Vrc6_RenderPulseHq(1);
}

static void Vrc6_RenderSawHq(void)
{
    int32_t end = Apu_NowCycle();
    int32_t i = Vrc6SoundState.position[2];
    if (end <= i)
        return;
    Vrc6SoundState.position[2] = end;
    if (!(LegacyRegisterFile[VRC6_SAW + 2] & 0x80))
        return;
    int32_t reload = 2 * (Vrc6_Period(VRC6_SAW) + 1);
    int32_t countdown = Vrc6SoundState.sawCountdown;
    uint8_t step = Vrc6SoundState.sawStep;
    int32_t accumulator = Vrc6SoundState.sawAccumulator;
    while (i < end) {
        int32_t run = countdown < 1 ? 1 : countdown;
        uint32_t add = uint32_t((accumulator >> 3) & 31) * 192;
        if (run > end - i) {
            run = end - i;
            Vrc6_AddCycles(i, run, add);
            countdown -= run;
            break;
        }
        Vrc6_AddCycles(i, run, add);
        i += run;
        Vrc6_ClockSaw(step, accumulator);
        countdown = reload;
    }
    Vrc6SoundState.sawCountdown = countdown;
    Vrc6SoundState.sawStep = step;
    Vrc6SoundState.sawAccumulator = accumulator;
}

// ---- Sound: low quality, sixteenths of an output sample --------------------------------

// Per sixteenth: the output by the step counter, then the countdown falls by the counter
// step and, at 0 or below, is refilled with (period + 1) << 17 as the step advances.
static void Vrc6_RenderPulseLq(int p)
{
    int base = p ? VRC6_PULSE2 : VRC6_PULSE1;
    int32_t end = Apu_NowSixteenth();
    int32_t t = Vrc6SoundState.position[p];
    if (end <= t)
        return;
    Vrc6SoundState.position[p] = end;
    uint8_t control = LegacyRegisterFile[base];
    if (!(LegacyRegisterFile[base + 2] & 0x80))
        return;
    int32_t amplitude = (control & 0x0F) * 12;
    if (control & 0x80) {
        Vrc6_AddSixteenths(t, end - t, amplitude);
        return;
    }
    int32_t fall = int32_t(apuCounterStep);
    if (fall <= 0)
        return;
    int duty = (control >> 4) & 7;
    int32_t reload = (Vrc6_Period(base) + 1) << 17;
    int32_t countdown = Vrc6SoundState.pulseCountdown[p];
    uint8_t step = Vrc6SoundState.pulseStep[p];
    while (t < end) {
        int64_t run = Vrc6_SixteenthsToEvent(countdown, fall);
        if (run > end - t) {
            run = end - t;
            if (step > duty)
                Vrc6_AddSixteenths(t, int32_t(run), amplitude);
            countdown = int32_t(countdown - run * fall);
            break;
        }
        if (step > duty)
            Vrc6_AddSixteenths(t, int32_t(run), amplitude);
        t += int32_t(run);
        int64_t left = countdown - run * fall;
        while (left <= 0) {
            left += reload;
            step = (step + 1) & 15;
        }
        countdown = int32_t(left);
    }
    Vrc6SoundState.pulseCountdown[p] = countdown;
    Vrc6SoundState.pulseStep[p] = step;
}

static void Vrc6_RenderPulse1Lq(void)
{
    Vrc6_RenderPulseLq(0);
}

static void Vrc6_RenderPulse2Lq(void)
{
    Vrc6_RenderPulseLq(1);
}

static void Vrc6_RenderSawLq(void)
{
    int32_t end = Apu_NowSixteenth();
    int32_t t = Vrc6SoundState.position[2];
    if (end <= t)
        return;
    Vrc6SoundState.position[2] = end;
    int32_t fall = int32_t(apuCounterStep);
    if (!(LegacyRegisterFile[VRC6_SAW + 2] & 0x80) || fall <= 0)
        return;
    int32_t reload = (Vrc6_Period(VRC6_SAW) + 1) << 18;
    Vrc6SoundStateRecord &s = Vrc6SoundState;
    while (t < end) {
        int64_t run = Vrc6_SixteenthsToEvent(s.lqSawCountdown, fall);
        if (run > end - t) {
            run = end - t;
            Vrc6_AddSixteenths(t, int32_t(run), s.lqSawLevel * 12);
            s.lqSawCountdown = int32_t(s.lqSawCountdown - run * fall);
            break;
        }
        Vrc6_AddSixteenths(t, int32_t(run), s.lqSawLevel * 12);
        t += int32_t(run);
        int64_t left = s.lqSawCountdown - run * fall;
        while (left <= 0) {
            left += reload;
            Vrc6_ClockSaw(s.lqSawStep, s.lqSawAccumulator);
        }
        s.lqSawCountdown = int32_t(left);
        s.lqSawLevel = (s.lqSawAccumulator >> 3) & 31;
    }
}

// ---- Frame hooks and set-up ------------------------------------------------------------

static void (*const Vrc6LowQualityRenderers[3])(void) = {
    Vrc6_RenderPulse1Lq, Vrc6_RenderPulse2Lq, Vrc6_RenderSawLq,
};
static void (*const Vrc6HighQualityRenderers[3])(void) = {
    Vrc6_RenderPulse1Hq, Vrc6_RenderPulse2Hq, Vrc6_RenderSawHq,
};

void Vrc6Sound_FlushLowQuality(int newStart)
{
    for (int c = 0; c < 3; c++) {
        if (Vrc6ChannelRenderers[c])
            Vrc6ChannelRenderers[c]();
        Vrc6SoundState.position[c] = newStart;
    }
}

void Vrc6Sound_RenderHighQuality(void)
{
    for (int c = 0; c < 3; c++)
        if (Vrc6ChannelRenderers[c])
            Vrc6ChannelRenderers[c]();
}

void Vrc6Sound_RestartHighQuality(int newStart)
{
    for (int c = 0; c < 3; c++)
        Vrc6SoundState.position[c] = newStart;
}

void Vrc6Sound_Init(void)
{
    ExpansionSoundHooks.RenderLowQuality = Vrc6Sound_FlushLowQuality;
    ExpansionSoundHooks.RenderHighQuality = Vrc6Sound_RenderHighQuality;
    ExpansionSoundHooks.RestartHighQuality = Vrc6Sound_RestartHighQuality;
    ExpansionSoundHooks.OnRateChange = Vrc6Sound_Init;
    Vrc6SoundStateRecord &s = Vrc6SoundState;
    for (int c = 0; c < 3; c++)
        s.position[c] = 0;
    s.pulseCountdown[0] = s.pulseCountdown[1] = 0;
    s.pulseStep[0] = s.pulseStep[1] = 0;
    s.sawCountdown = 0;
    for (int c = 0; c < 3; c++) {
        if (apuRate == 0)
            Vrc6ChannelRenderers[c] = nullptr;
        else if (apuQuality == 0)
            Vrc6ChannelRenderers[c] = Vrc6LowQualityRenderers[c];
        else
            Vrc6ChannelRenderers[c] = Vrc6HighQualityRenderers[c];
    }
}

static void Vrc6_InitBoard(int lineSwap)
{
    Bus_MapWriter(0x8000, 0xFFFF, Vrc6_WriteRegister);
    Vrc6Sound_Init();
    CpuCycleHook = Vrc6_ClockCycles;
    vrc6LineSwap = uint8_t(lineSwap);
    // The prescaler joins the state: without it a load shifts the next IRQ by up to a
    // count's 113 cycles.
    vrc6Prescaler = 0;
    State_AddExtra(&vrc6Prescaler, 4, 1, "V6PS");
}

void Board24_Init(void)
{
    Vrc6_InitBoard(0);
}

void Board26_Init(void)
{
    Vrc6_InitBoard(1);
}

void Vrc6_InitNsfSound(void)
{
    Vrc6Sound_Init();
    Bus_MapWriter(0x8000, 0xBFFF, Vrc6_WriteSound);
}
