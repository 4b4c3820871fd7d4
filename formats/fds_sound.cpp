// formats/fds_sound.cpp: the Disk System's wavetable channel with its modulation unit.

#include "formats/fds_sound.h"

#include <cstring>

#include "core/apu/apu.h"
#include "core/state.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

uint64_t fdsStep;
int64_t fdsAccumulator;
int64_t fdsEnvelopeTimer;
int32_t fdsWaveFrequency;
int32_t fdsWaveNext;
int32_t fdsWavePhase;
int32_t fdsModAccumulator;
int32_t fdsSubStep;
uint8_t fdsModMultiplier;
uint8_t FdsGains[2];
uint8_t FdsModTable[32];
uint8_t FdsWaveTable[64];
uint8_t FdsSoundRegisters[11];
int32_t FdsEnvelopeCounters[2];
int32_t fdsRenderPosition;

// The internal clock (half the NTSC CPU clock, 894,886.36 Hz) times 2^40. At quality 0 a
// render position is a sixteenth of an output sample; above, one CPU cycle, so two
// positions make one clock on NTSC (2^39 each). PAL does not change the clock.
static const uint64_t FDS_CLOCK_TIMES_2P40 = 0x0DA7A65D1745D180ull;
static const uint64_t FDS_STEP_PER_CYCLE = uint64_t(128) << 32;
static const int64_t FDS_CLOCK_UNIT = int64_t(1) << 40;

static const int32_t FDS_PHASE_MASK = 0x1FFFFFF;

enum : int {
    REG_VOLUME = 0,                          // $4080 volume envelope
    REG_FREQ_LOW = 2,                        // $4082
    REG_FREQ_HIGH = 3,                       // $4083: bit 6 stops both envelopes
    REG_MOD_ENVELOPE = 4,                    // $4084
    REG_MOD_POSITION = 5,                    // $4085: also the table write position
    REG_MOD_FREQ_LOW = 6,                    // $4086
    REG_MOD_FREQ_HIGH = 7,                   // $4087: bit 7 disables modulation
    REG_MASTER = 9,                          // $4089: bit 7 halts output, bits 0-1 volume
    REG_ENVELOPE_SPEED = 10,                 // $408A
};

static void FdsSound_Clock(void)
{
    const uint8_t *r = FdsSoundRegisters;
    if (fdsSubStep != 0) {
        fdsModMultiplier >>= 1;
        // Seven doublings at most take the 12-bit frequency to 19 bits.
        fdsWaveFrequency = int32_t((uint32_t(fdsWaveFrequency) << 1) & 0x7FFFFFFF);
    } else {
        fdsWaveFrequency = ((r[REG_FREQ_HIGH] & 0x0F) << 8) | r[REG_FREQ_LOW];
        // The accumulator wraps; only bits 13-17 are ever used.
        fdsModAccumulator = int32_t(uint32_t(fdsModAccumulator) +
                                    uint32_t(((r[REG_MOD_FREQ_HIGH] & 0x0F) << 8) |
                                             r[REG_MOD_FREQ_LOW]));
        if (r[REG_MOD_FREQ_HIGH] & 0x80) {
            fdsModMultiplier = 0x80;
        } else {
            int e = FdsModTable[(uint32_t(fdsModAccumulator) >> 13) & 31];
            int d = e & 3;
            if ((e & 4) && d != 0)
                d -= 4;                      // 0-7 give 0, 1, 2, 3, 0, -3, -2, -1
            int m = 2 * d * FdsGains[1];
            m = m < -128 ? -128 : m > 127 ? 127 : m;
            fdsModMultiplier = uint8_t((m + 128) & 0xFF);
        }
    }
    // Bit i of the multiplier adds the frequency shifted left by i: over eight sub-steps
    // the phase moves by frequency x (128 + modulation) without a multiplication.
    fdsWaveNext = int32_t((uint32_t(fdsWavePhase) + uint32_t(fdsWaveFrequency)) &
                          uint32_t(FDS_PHASE_MASK));
    if (fdsModMultiplier & 1)
        fdsWavePhase = fdsWaveNext;
    fdsSubStep = (fdsSubStep + 1) & 7;
    fdsEnvelopeTimer -= 1;
    if (fdsEnvelopeTimer <= 0) {
        fdsEnvelopeTimer += int64_t(r[REG_ENVELOPE_SPEED]) * 3;
        FdsSound_ClockEnvelopes();
    }
}

void FdsSound_ClockEnvelopes(void)
{
    if (FdsSoundRegisters[REG_FREQ_HIGH] & 0x40)
        return;
    static const int ENVELOPE_REGS[2] = {REG_VOLUME, REG_MOD_ENVELOPE};
    for (int k = 0; k < 2; k++) {
        uint8_t reg = FdsSoundRegisters[ENVELOPE_REGS[k]];
        if (reg & 0x80)
            continue;                        // direct gain
        if (FdsEnvelopeCounters[k] > 0) {
            FdsEnvelopeCounters[k]--;
            continue;
        }
        if (reg & 0x40) {
            if (FdsGains[k] <= 62)
                FdsGains[k]++;
        } else if (FdsGains[k] > 0) {
            FdsGains[k]--;
        }
        FdsEnvelopeCounters[k] = reg & 0x3F;
    }
}

// The channel's output after the clocks of a position, before the quality's scaling.
static inline int32_t FdsSound_Output(void)
{
    int32_t gain = FdsGains[0] > 32 ? 32 : FdsGains[0];
    int32_t s = FdsWaveTable[(uint32_t(fdsWavePhase) >> 19) & 63] * gain * 4;
    return s / ((FdsSoundRegisters[REG_MASTER] & 3) + 2); // master volume 2/2 .. 2/5
}

static inline void FdsSound_Advance(void)
{
    fdsAccumulator += int64_t(fdsStep);
    while (fdsAccumulator > 0x7FFF) {
        fdsAccumulator -= FDS_CLOCK_UNIT;
        FdsSound_Clock();
    }
}

void FdsSound_RenderLow(void)
{
    int32_t target = Apu_NowSixteenth();
    if (target <= fdsRenderPosition)
        return;
    int32_t from = fdsRenderPosition < 0 ? 0 : fdsRenderPosition;
    fdsRenderPosition = target;
    if (FdsSoundRegisters[REG_MASTER] & 0x80)
        return;                              // halted: silent and frozen
    for (int32_t pos = from; pos < target; pos++) {
        FdsSound_Advance();
        int32_t s = FdsSound_Output();
        ApuSampleSums[pos >> 4] += (s + s / 2) >> 4;
    }
}

void FdsSound_RenderHigh(void)
{
    int32_t target = Apu_NowCycle();
    if (FdsSoundRegisters[REG_MASTER] & 0x80) {
        fdsRenderPosition = target;
        return;
    }
    int32_t from = fdsRenderPosition < 0 ? 0 : fdsRenderPosition;
    for (int32_t pos = from; pos < target; pos++) {
        FdsSound_Advance();
        int32_t s = FdsSound_Output();
        ApuCycleBuffer[pos] += uint32_t(s + s / 2);
    }
    fdsRenderPosition = target;
}

void FdsSound_FillLow(int newStart)
{
    FdsSound_RenderLow();
    fdsRenderPosition = newStart;
}

void FdsSound_RestartHigh(int newStart)
{
    fdsRenderPosition = newStart;
}

// ---- Registers -----------------------------------------------------------------------

uint8_t FdsSound_ReadWave(uint32_t address)
{
    return uint8_t((cpuState.dataBus & 0xC0) | FdsWaveTable[address & 0x3F]);
}

void FdsSound_WriteWave(uint32_t address, uint8_t v)
{
    if (FdsSoundRegisters[REG_MASTER] & 0x80)
        FdsWaveTable[address & 0x3F] = v & 0x3F;
}

uint8_t FdsSound_ReadGain(uint32_t address)
{
    switch (address) {
    case 0x4090:
        return uint8_t((cpuState.dataBus & 0xC0) | FdsGains[0]);
    case 0x4092:
        return uint8_t((cpuState.dataBus & 0xC0) | FdsGains[1]);
    default:
        return cpuState.dataBus;             // $4091
    }
}

void FdsSound_WriteRegister(uint32_t address, uint8_t v)
{
    if (apuRate != 0) {
        if (apuQuality == 0)
            FdsSound_RenderLow();
        else
            FdsSound_RenderHigh();
    }
    uint32_t index = address - 0x4080;
    switch (index) {
    case REG_VOLUME:
        if (v & 0x80)
            FdsGains[0] = v & 0x3F;
        break;
    case REG_MOD_ENVELOPE:
        if (v & 0x80)
            FdsGains[1] = v & 0x3F;
        break;
    case REG_MOD_FREQ_HIGH:
        FdsSoundRegisters[REG_MOD_POSITION] = 0;
        fdsModAccumulator = 0;
        break;
    case 8:                                  // $4088: next modulation table entry
        fdsModAccumulator = 0;
        FdsModTable[FdsSoundRegisters[REG_MOD_POSITION] & 31] = v & 7;
        FdsSoundRegisters[REG_MOD_POSITION] =
            uint8_t((FdsSoundRegisters[REG_MOD_POSITION] + 1) & 31);
        break;
    default:
        break;
    }
    if (index < sizeof FdsSoundRegisters)
        FdsSoundRegisters[index] = v;
}

// ---- Power, rate and state -------------------------------------------------------------

void FdsSound_SetRate(void)
{
    if (apuRate != 0) {
        if (apuQuality > 0 && !apuPal)
            fdsStep = FDS_STEP_PER_CYCLE;
        else if (apuQuality > 0)
            // The PAL CPU is slower: a clock comes a little more often than every
            // second cycle, so the channel keeps its pitch at every quality.
            fdsStep = uint64_t((unsigned __int128)FDS_CLOCK_TIMES_2P40 * 65536 /
                               CPU_CLOCK_RATIO_PAL);
        else
            fdsStep = FDS_CLOCK_TIMES_2P40 / (uint64_t(apuRate) * 16);
    }
    Bus_MapReader(0x4040, 0x407F, FdsSound_ReadWave);
    Bus_MapWriter(0x4040, 0x407F, FdsSound_WriteWave);
    Bus_MapWriter(0x4080, 0x408A, FdsSound_WriteRegister);
    Bus_MapReader(0x4090, 0x4092, FdsSound_ReadGain);
}

void FdsSound_Power(void)
{
    fdsStep = 0;
    fdsAccumulator = 0;
    fdsEnvelopeTimer = 0;
    fdsWaveFrequency = 0;
    fdsWaveNext = 0;
    fdsWavePhase = 0;
    fdsModAccumulator = 0;
    fdsSubStep = 0;
    fdsModMultiplier = 0;
    std::memset(FdsGains, 0, sizeof FdsGains);
    std::memset(FdsModTable, 0, sizeof FdsModTable);
    std::memset(FdsWaveTable, 0, sizeof FdsWaveTable);
    std::memset(FdsSoundRegisters, 0, sizeof FdsSoundRegisters);
    FdsSound_SetRate();
    ExpansionSoundHooks.RenderLowQuality = FdsSound_FillLow;
    ExpansionSoundHooks.RenderHighQuality = FdsSound_RenderHigh;
    ExpansionSoundHooks.RestartHighQuality = FdsSound_RestartHigh;
    ExpansionSoundHooks.OnRateChange = FdsSound_SetRate;
}

void FdsSound_AddStateEntries(void)
{
    State_AddExtra(FdsWaveTable, sizeof FdsWaveTable, 0, "WAVE");
    State_AddExtra(FdsModTable, sizeof FdsModTable, 0, "MWAV");
    State_AddExtra(FdsGains, sizeof FdsGains, 0, "AMPL");
    State_AddExtra(FdsSoundRegisters, sizeof FdsSoundRegisters, 0, "SPSG");
    State_AddExtra(&fdsModMultiplier, 1, 0, "B88");
    State_AddExtra(&fdsSubStep, 4, 1, "CLOC");
    State_AddExtra(&fdsWaveFrequency, 4, 1, "B60");
    State_AddExtra(&fdsWaveNext, 4, 1, "B66");
    State_AddExtra(&fdsWavePhase, 4, 1, "B68");
    State_AddExtra(&fdsModAccumulator, 4, 1, "B76");
}

void FdsSound_AfterStateLoad(void)
{
    // A state is outside input: keep every loaded item inside what the channel indexes.
    for (uint8_t &sample : FdsWaveTable)
        sample &= 0x3F;
    for (uint8_t &delta : FdsModTable)
        delta &= 7;
    FdsGains[0] &= 0x3F;
    FdsGains[1] &= 0x3F;
    fdsSubStep &= 7;
    fdsWavePhase &= FDS_PHASE_MASK;
    fdsWaveNext &= FDS_PHASE_MASK;
    fdsWaveFrequency &= 0xFFFFF;             // 12 bits doubled at most seven times
}
