// boards/sunsoft/fme7.cpp: the Sunsoft FME-7 board and its three-channel square-wave
// sound generator (the 5B). A legacy board: Legacy_Power runs its defaults and then
// Board69_Init at every power-on. The NSF player uses the sound generator alone through
// Fme7_InitNsfSound.
// Rows: iNES 69 (legacy table).
//
// Registers: LegacyRegisterFile byte 0 the command (the last $8000-$9FFF value, cut to
// its low four bits by every parameter write), byte 1 the last parameter of command 8
// (the $6000-$7FFF window: bit 7 RAM instead of ROM, bit 6 enable). The IRQ counter is
// LegacyIrqState (control: non-zero counts; counter: 16 bits). The sound registers 0-13
// are the first bytes of the extra RAM ("MEXR").
//
// The generator has no noise and no envelope, and its volume is linear: the 5B programs
// of nes-audio-tests that measure those (envelope_5b, noise_5b, the levels of db_5b and
// clip_5b) are not matched. Its address and counters are not part of a state.

#include <cstdint>

#include "boards/board.h"
#include "boards/legacy.h"
#include "core/apu/apu.h"
#include "core/cart.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

static uint8_t *const fme7Registers = LegacyRegisterFile;
static uint8_t *const fme7WorkRam = BoardMemoryPool + POOL_WORK_RAM;
static uint8_t *const fme7SoundRegisters = BoardMemoryPool + POOL_EXTRA_RAM;

// Not saved: the sound address (0-13) and each channel's flip-flop, countdown and render
// position (CPU cycles at high quality; sixteenths of an output sample at low quality,
// where the countdown is in CPU cycles x 2^17 and needs 64 bits for long periods).
static uint8_t fme7SoundAddress;
static uint8_t fme7FlipFlop[3];
static int64_t fme7Countdown[3];
static int32_t fme7Position[3];

// Bits 7-6 of the $6000 control.
constexpr uint8_t FME7_WINDOW_OPEN_BUS = 0x40;
constexpr uint8_t FME7_WINDOW_RAM = 0xC0;

// ---- Board -----------------------------------------------------------------------------

// The $6000-$7FFF window from byte 1: ROM bank V while bit 6 is clear, the work RAM with
// bits 6 and 7 set; bit 6 alone leaves the mapping as it was (reads are open bus then).
static void Fme7_MapWindow(void)
{
    uint8_t v = fme7Registers[1];
    if (!(v & 0x40))
        Cart_MapPrg8K(0x6000, v);
    else if (v & 0x80)
        Cart_MapPrgChip8K(CHIP_BOARD_RAM, 0x6000, 0);
}

static uint8_t Fme7_ReadRam(uint32_t a)
{
    if ((fme7Registers[1] & 0xC0) == FME7_WINDOW_OPEN_BUS)
        return cpuState.dataBus;
    return Cart_Read(a);
}

static void Fme7_WriteRam(uint32_t a, uint8_t v)
{
    if ((fme7Registers[1] & 0xC0) == FME7_WINDOW_RAM)
        Legacy_SetWram(a, v);
}

// Decoded by A & $E000: the command at $8000-$9FFF, its parameter at $A000-$BFFF.
static void Fme7_WriteRegister(uint32_t a, uint8_t v)
{
    if ((a & 0xE000) == 0x8000) {
        fme7Registers[0] = v;
        return;
    }
    uint8_t command = fme7Registers[0] & 0x0F;
    fme7Registers[0] = command;
    switch (command) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7:
        Legacy_SetChr1K(command * 0x400u, v);
        break;
    case 8:
        fme7Registers[1] = v;
        Fme7_MapWindow();
        break;
    case 9: case 10: case 11:
        Legacy_SetPrg8K(0x8000 + (command - 9) * 0x2000u, v);
        break;
    case 12:
        switch (v & 3) {
        case 0: Legacy_SetMirroring(MIRROR_VERTICAL); break;
        case 1: Legacy_SetMirroring(MIRROR_HORIZONTAL); break;
        case 2: Legacy_SetOneScreen(0); break;
        default: Legacy_SetOneScreen(1); break;
        }
        break;
    // All three IRQ registers acknowledge (fme7acktest sees every one of its six ways
    // acknowledged).
    case 13:
        LegacyIrqState.control = v;
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        break;
    case 14:
        LegacyIrqState.counter = (LegacyIrqState.counter & 0xFF00) | v;
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        break;
    default:                                 // 15
        LegacyIrqState.counter = (LegacyIrqState.counter & 0x00FF) | (v << 8);
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        break;
    }
}

// One-shot: the counter stops at $FFFF with counting off until command 13 re-arms it.
static void Fme7_ClockCycles(int32_t cycles)
{
    if (LegacyIrqState.control == 0)
        return;
    LegacyIrqState.counter -= cycles;
    if (LegacyIrqState.counter <= 0) {
        Cpu_RaiseIrq(IRQ_SRC_EXTERNAL);
        LegacyIrqState.control = 0;
        LegacyIrqState.counter = 0xFFFF;
    }
}

static void Fme7_RestoreState(int version)
{
    (void)version;                           // the banks came back through the records
    Fme7_MapWindow();
    LegacyIrqState.counter &= 0xFFFF;        // a state is outside input: 16 bits
}

// ---- Sound -----------------------------------------------------------------------------

static int32_t Fme7Sound_Period(int n)
{
    return (fme7SoundRegisters[2 * n + 1] & 15) * 256 + fme7SoundRegisters[2 * n];
}

// One value per CPU cycle into bits 0-15 of the cycle buffer. The flip-flop changes every
// 16 x (period + 1) cycles, so the square's period is 32 x (period + 1) cycles.
static void Fme7Sound_RenderChannelHq(int n)
{
    int32_t end = Apu_NowCycle();
    int32_t i = fme7Position[n];
    if (end <= i)
        return;
    fme7Position[n] = end;
    if ((fme7SoundRegisters[7] >> n) & 1)
        return;                              // tone off: the flip-flop stands still
    uint32_t add = uint32_t(fme7SoundRegisters[8 + n] & 15) * 96;
    int64_t reload = int64_t(Fme7Sound_Period(n) + 1) * 16;
    int64_t countdown = fme7Countdown[n];
    uint8_t flipFlop = fme7FlipFlop[n];
    while (i < end) {
        // A countdown of c (at least 1) holds the flip-flop for c cycles, the last of
        // which toggles it.
        int64_t hold = countdown < 1 ? 1 : countdown;
        int32_t run = hold < end - i ? int32_t(hold) : end - i;
        if (flipFlop && add) {
            uint32_t *word = ApuCycleBuffer + i;
            for (int32_t k = 0; k < run; k++)
                word[k] += add;
        }
        i += run;
        if (run == hold) {
            flipFlop ^= 1;
            countdown = reload;
        } else {
            countdown -= run;
        }
    }
    fme7Countdown[n] = countdown;
    fme7FlipFlop[n] = flipFlop;
}

static void Fme7Sound_AddSixteenths(int32_t t, int64_t count, int32_t value)
{
    for (int64_t k = 0; k < count;) {
        int32_t sample = (t >> 4);
        int32_t inSample = 16 - (t & 15);
        int32_t take = count - k < inSample ? int32_t(count - k) : inSample;
        ApuSampleSums[sample] += value * take;
        t += take;
        k += take;
    }
}

// Sixteenths of an output sample: each adds volume x 6 while the flip-flop is 1, then the
// countdown falls by the counter step and reloads with (period + 1) << 21 at 0 or below.
static void Fme7Sound_RenderChannelLq(int n)
{
    int32_t end = Apu_NowSixteenth();
    int32_t t = fme7Position[n];
    if (end <= t)
        return;
    fme7Position[n] = end;
    int32_t volume = fme7SoundRegisters[8 + n] & 15;
    if (volume == 0 || ((fme7SoundRegisters[7] >> n) & 1) || apuCounterStep == 0)
        return;                              // flip-flop and countdown stand still
    int64_t fall = apuCounterStep;
    int64_t reload = int64_t(Fme7Sound_Period(n) + 1) << 21;
    int32_t value = volume * 6;
    int64_t countdown = fme7Countdown[n];
    uint8_t flipFlop = fme7FlipFlop[n];
    while (t < end) {
        // The sixteenths that sound with this flip-flop: up to the one whose fall brings
        // the countdown to 0 or below.
        int64_t hold = countdown <= 0 ? 1 : (countdown + fall - 1) / fall;
        if (hold > end - t) {
            if (flipFlop)
                Fme7Sound_AddSixteenths(t, end - t, value);
            countdown -= (end - t) * fall;
            break;
        }
        if (flipFlop)
            Fme7Sound_AddSixteenths(t, hold, value);
        t += int32_t(hold);
        countdown -= hold * fall;
        while (countdown <= 0) {
            flipFlop ^= 1;
            countdown += reload;
        }
    }
    fme7Countdown[n] = countdown;
    fme7FlipFlop[n] = flipFlop;
}

static void Fme7Sound_FlushLowQuality(int newStart)
{
    for (int n = 0; n < 3; n++)
        Fme7Sound_RenderChannelLq(n);
    for (int n = 0; n < 3; n++)
        fme7Position[n] = newStart;
}

static void Fme7Sound_RenderHighQuality(void)
{
    for (int n = 0; n < 3; n++)
        Fme7Sound_RenderChannelHq(n);
}

static void Fme7Sound_RestartHighQuality(int newStart)
{
    for (int n = 0; n < 3; n++)
        fme7Position[n] = newStart;
}

static void Fme7Sound_Init(void)
{
    for (int n = 0; n < 3; n++) {
        fme7FlipFlop[n] = 0;
        fme7Countdown[n] = 0;
        fme7Position[n] = 0;
    }
    ExpansionSoundHooks.OnRateChange = Fme7Sound_Init;
    ExpansionSoundHooks.RestartHighQuality = Fme7Sound_RestartHighQuality;
}

static void Fme7_WriteSoundAddress(uint32_t a, uint8_t v)
{
    (void)a;                                 // every address in $C000-$DFFF
    fme7SoundAddress = uint8_t(v % 14);      // 14 and 15 address registers 0 and 1
}

// The channels the register drives sound with its old value up to now, by the current
// quality's renderer; the renderers join the flush from the first data write on.
static void Fme7_WriteSoundData(uint32_t a, uint8_t v)
{
    (void)a;                                 // every address in $E000-$FFFF
    ExpansionSoundHooks.RenderLowQuality = Fme7Sound_FlushLowQuality;
    ExpansionSoundHooks.RenderHighQuality = Fme7Sound_RenderHighQuality;
    uint8_t reg = fme7SoundAddress;
    if (apuRate != 0) {
        // Registers 0, 1, 8 channel A; 2, 3, 9 B; 4, 5, 10 C; 7 all; 6, 11-13 none.
        static const uint8_t Channels[14] = { 1, 1, 2, 2, 4, 4, 0, 7, 1, 2, 4, 0, 0, 0 };
        for (int n = 0; n < 3; n++) {
            if (!((Channels[reg] >> n) & 1))
                continue;
            if (apuQuality == 0)
                Fme7Sound_RenderChannelLq(n);
            else
                Fme7Sound_RenderChannelHq(n);
        }
    }
    fme7SoundRegisters[reg] = v;
}

void Fme7_InitNsfSound(void)
{
    fme7SoundAddress = 0;
    Bus_MapWriter(0xC000, 0xDFFF, Fme7_WriteSoundAddress);
    Bus_MapWriter(0xE000, 0xFFFF, Fme7_WriteSoundData);
    Fme7Sound_Init();
}

void Board69_Init(void)
{
    fme7SoundAddress = 0;
    Cart_DefinePrgChip(CHIP_BOARD_RAM, fme7WorkRam, 8192, 1);
    Bus_MapWriter(0x8000, 0xBFFF, Fme7_WriteRegister);
    Bus_MapWriter(0xC000, 0xDFFF, Fme7_WriteSoundAddress);
    Bus_MapWriter(0xE000, 0xFFFF, Fme7_WriteSoundData);
    Bus_MapWriter(0x6000, 0x7FFF, Fme7_WriteRam);
    Bus_MapReader(0x6000, 0x7FFF, Fme7_ReadRam);
    Fme7Sound_Init();
    CpuCycleHook = Fme7_ClockCycles;
    LegacyRestoreHook = Fme7_RestoreState;
}
