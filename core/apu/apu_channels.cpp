// The sound unit's register side: $4000-$4013, $4015, $4017, the frame counter and the
// sample channel's fetches and output unit. Turning this state into sound is
// apu_mix.cpp; every write that changes a channel first calls that channel's renderer.

#include "core/apu/apu.h"

#include <cstring>

#include "core/cart.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

ApuState apuState;
uint8_t apuClockQuiet;

// Entry 14 is 28 where the console has 26, a known difference; the length-table test
// programs are expected failures for it.
// clang-format off
const uint8_t APU_LENGTH_TABLE[32] = {
    10, 254, 20,  2, 40,  4, 80,  6, 160,  8, 60, 10, 14, 12, 28, 14,
    12,  16, 24, 18, 48, 20, 96, 22, 192, 24, 72, 26, 16, 28, 32, 30,
};

// Sample channel periods in CPU cycles, by $4010 bits 0-3.
static const int32_t DMC_PERIODS_NTSC[16] = {
    428, 380, 340, 320, 286, 254, 226, 214, 190, 160, 142, 128, 106, 84, 72, 54,
};
static const int32_t DMC_PERIODS_PAL[16] = {
    397, 353, 315, 297, 265, 235, 209, 198, 176, 148, 131, 118, 98, 78, 66, 50,
};

StateEntry ApuStateEntries[] = {
    { &apuState.frameCountdown,           4 | STATE_MULTIBYTE, "FHCN" },
    { &apuState.frameStep,                1,                   "FCNT" },
    { apuState.regs,                      16,                  "PSG"  },
    { &apuState.enabled,                  1,                   "ENCH" },
    { &apuState.frameMode,                1,                   "IQFM" },
    { &apuState.noiseShift,               2 | STATE_MULTIBYTE, "NREG" },
    { &apuState.linearReload,             1,                   "TRIM" },
    { &apuState.linearCounter,            1,                   "TRIC" },
    { &apuState.envelopes[0].period,      1,                   "E0SP" },
    { &apuState.envelopes[1].period,      1,                   "E1SP" },
    { &apuState.envelopes[2].period,      1,                   "E2SP" },
    { &apuState.envelopes[0].mode,        1,                   "E0MO" },
    { &apuState.envelopes[1].mode,        1,                   "E1MO" },
    { &apuState.envelopes[2].mode,        1,                   "E2MO" },
    { &apuState.envelopes[0].divider,     1,                   "E0D1" },
    { &apuState.envelopes[1].divider,     1,                   "E1D1" },
    { &apuState.envelopes[2].divider,     1,                   "E2D1" },
    { &apuState.envelopes[0].decayVolume, 1,                   "E0DV" },
    { &apuState.envelopes[1].decayVolume, 1,                   "E1DV" },
    { &apuState.envelopes[2].decayVolume, 1,                   "E2DV" },
    { &apuState.lengthCounters[0],        4 | STATE_MULTIBYTE, "LEN0" },
    { &apuState.lengthCounters[1],        4 | STATE_MULTIBYTE, "LEN1" },
    { &apuState.lengthCounters[2],        4 | STATE_MULTIBYTE, "LEN2" },
    { &apuState.lengthCounters[3],        4 | STATE_MULTIBYTE, "LEN3" },
    { apuState.sweepEnabled,              2,                   "SWEE" },
    { &apuState.squarePeriod[0],          4 | STATE_MULTIBYTE, "CRF1" },
    { &apuState.squarePeriod[1],          4 | STATE_MULTIBYTE, "CRF2" },
    { apuState.sweepDivider,              2,                   "SWCT" },
    { &apuState.irqStatus,                1,                   "SIRQ" },
    { &apuState.dmcCountdown,             4 | STATE_MULTIBYTE, "5ACC" },
    { &apuState.dmcBitCounter,            1,                   "5BIT" },
    { &apuState.dmcAddress,               4 | STATE_MULTIBYTE, "5ADD" },
    { &apuState.dmcBytesLeft,             4 | STATE_MULTIBYTE, "5SIZ" },
    { &apuState.dmcShift,                 1,                   "5SHF" },
    { &apuState.dmcBufferFull,            1,                   "5HVD" },
    { &apuState.dmcShiftValid,            1,                   "5HVS" },
    { &apuState.dmcLength,                1,                   "5SZL" },
    { &apuState.dmcStart,                 1,                   "5ADL" },
    { &apuState.dmcFormat,                1,                   "5FMT" },
    { &apuState.dac,                      1,                   "RWDA" },
    // Added: the sample channel's restart still due after power-on moves its clock, so
    // its fetches (which steal processor cycles) would come at other times without it.
    { &apuState.powerStart,               1,                   "5PWS" },
    { nullptr,                            0,                   nullptr },
};
// clang-format on

static inline void Apu_Render(int slot)
{
    ApuRenderers[slot]();
}

static void Apu_RenderAll(void)
{
    for (int slot = 0; slot < 5; slot++)
        Apu_Render(slot);
}

// Square i: $4000 / $4004 envelope, $4001 / $4005 sweep, $4002 / $4006 period low.
void Apu_WriteSquareLength(int square, uint8_t v)
{
    ApuState &s = apuState;
    if (s.enabled & (1 << square)) {
        Apu_Render(square ? APU_SLOT_SQUARE2 : APU_SLOT_SQUARE1);
        s.lengthCounters[square] = APU_LENGTH_TABLE[v >> 3];
    }
    uint8_t sweep = s.regs[square * 4 + 1];
    s.sweepEnabled[square] = sweep & 0x80;
    s.sweepDivider[square] = uint8_t(((sweep >> 4) & 7) + 1);
    s.squarePeriod[square] = ((v & 7) << 8) | s.regs[square * 4 + 2];
    s.squarePhase[square] = 7;
    s.envelopes[square].restart = 1;
}

void Apu_WriteReg(uint32_t a, uint8_t v)
{
    ApuState &s = apuState;
    int reg = int(a & 0x0F);
    switch (reg) {
    case 0x0:
    case 0x4: {
        int square = reg >> 2;
        Apu_Render(square ? APU_SLOT_SQUARE2 : APU_SLOT_SQUARE1);
        s.envelopes[square].mode = uint8_t((v & 0x30) >> 4);
        s.envelopes[square].period = v & 0x0F;
        break;
    }
    case 0x1:
    case 0x5:
        // The sweep register itself is read from the shadow by the renderers; only the
        // enable flag is latched here, and on purpose without a render.
        s.sweepEnabled[reg >> 2] = v & 0x80;
        break;
    case 0x2:
    case 0x6: {
        int square = reg >> 2;
        Apu_Render(square ? APU_SLOT_SQUARE2 : APU_SLOT_SQUARE1);
        s.squarePeriod[square] = (s.squarePeriod[square] & 0xFF00) | v;
        break;
    }
    case 0x3:
    case 0x7:
        s.regs[reg] = v;
        Apu_WriteSquareLength(reg >> 2, v);
        return;
    case 0xA:
        Apu_Render(APU_SLOT_TRIANGLE);
        break;
    case 0xB:
        Apu_Render(APU_SLOT_TRIANGLE);
        if (s.enabled & 0x04)
            s.lengthCounters[2] = APU_LENGTH_TABLE[v >> 3];
        s.linearReload = 1;
        break;
    case 0xC:
        Apu_Render(APU_SLOT_NOISE);
        s.envelopes[2].mode = uint8_t((v & 0x30) >> 4);
        s.envelopes[2].period = v & 0x0F;
        break;
    case 0xE:
        Apu_Render(APU_SLOT_NOISE);
        Apu_SettleNoiseShifts();             // made in the mode they were kept in
        break;
    case 0xF:
        Apu_Render(APU_SLOT_NOISE);
        if (s.enabled & 0x08)
            s.lengthCounters[3] = APU_LENGTH_TABLE[v >> 3];
        s.envelopes[2].restart = 1;
        break;
    default:                                 // $4008, $4009, $400D: shadow only
        break;
    }
    s.regs[reg] = v;
}

void Apu_SetDmcPeriod(int index)
{
    apuState.dmcPeriod = (apuPal ? DMC_PERIODS_PAL : DMC_PERIODS_NTSC)[index & 0x0F];
    apuClockQuiet = 0;
}

void Apu_StartDmc(void)
{
    // The first byte comes from $C000 + $4012 x 64.
    apuState.dmcAddress = (0x4000u + uint32_t(apuState.dmcStart) * 64u) & 0x7FFF;
    apuState.dmcBytesLeft = apuState.dmcLength * 16 + 1;
    apuClockQuiet = 0;
}

void Apu_WriteDmcReg(uint32_t a, uint8_t v)
{
    ApuState &s = apuState;
    switch (a & 3) {
    case 0:
        Apu_Render(APU_SLOT_DMC);
        Apu_SetDmcPeriod(v & 0x0F);
        if (s.irqStatus & 0x80) {
            if (v & 0x80) {
                Cpu_RaiseIrq(IRQ_SRC_DMC);
            } else {
                Cpu_LowerIrq(IRQ_SRC_DMC);
                s.irqStatus &= 0x7F;
            }
        }
        s.dmcFormat = v;
        break;
    case 1:
        Apu_Render(APU_SLOT_DMC);
        s.dac = v & 0x7F;
        break;
    case 2:
        s.dmcStart = v;
        break;
    default:
        s.dmcLength = v;
        break;
    }
}

void Apu_WriteEnable(uint32_t a, uint8_t v)
{
    (void)a;
    ApuState &s = apuState;
    Apu_RenderAll();
    for (int channel = 0; channel < 4; channel++) {
        if (!(v & (1 << channel)))
            s.lengthCounters[channel] = 0;
    }
    if (v & 0x10) {
        if (s.dmcBytesLeft == 0)
            Apu_StartDmc();
    } else {
        s.dmcBytesLeft = 0;
    }
    s.irqStatus &= 0x7F;
    Cpu_LowerIrq(IRQ_SRC_DMC);
    s.enabled = v & 0x1F;
}

uint8_t Apu_ReadStatus(uint32_t a)
{
    (void)a;
    ApuState &s = apuState;
    uint8_t result = s.irqStatus & 0xC0;
    for (int channel = 0; channel < 4; channel++) {
        if (s.lengthCounters[channel])
            result |= uint8_t(1 << channel);
    }
    if (s.dmcBytesLeft > 0)
        result |= 0x10;
    if (!debugPeekActive) {
        s.irqStatus &= 0xBF;
        Cpu_LowerIrq(IRQ_SRC_FRAME);
    }
    return result;
}

// Every write restarts the sequence at step 1 a full period later and clears the frame
// IRQ (the console's delays of 3-4 cycles are not modelled).
void Apu_WriteFrameCounter(uint32_t a, uint8_t v)
{
    (void)a;
    ApuState &s = apuState;
    uint8_t mode = uint8_t((v & 0xC0) >> 6);
    if (v & 0x80) {
        s.frameStep = 0;
        Apu_FrameStep();                     // lengths, sweeps and envelopes at once
    }
    s.frameStep = 1;
    s.frameCountdown = s.framePeriod;
    Cpu_LowerIrq(IRQ_SRC_FRAME);
    s.frameMode = mode;
    s.irqStatus &= 0xBF;
}

int Apu_SquareSweepOk(int32_t period, uint8_t sweepRegister)
{
    if (sweepRegister & 0x08)
        return 1;
    return ((period + (period >> (sweepRegister & 7))) & 0x800) == 0;
}

static void Apu_ClockSweep(int square)
{
    ApuState &s = apuState;
    if (!s.sweepEnabled[square])
        return;
    if (s.sweepDivider[square] != 0 && --s.sweepDivider[square] != 0)
        return;
    uint8_t sweep = s.regs[square * 4 + 1];
    s.sweepDivider[square] = uint8_t(((sweep >> 4) & 7) + 1);
    int shift = sweep & 7;
    int32_t period = s.squarePeriod[square];
    if (sweep & 0x08) {
        // Square 1 subtracts in ones' complement, square 2 in two's complement.
        if (period && shift)
            s.squarePeriod[square] = period - (period >> shift) - (square == 0 ? 1 : 0);
    } else {
        int32_t target = period + (period >> shift);
        if (target & 0x800) {
            s.sweepEnabled[square] = 0;      // silent for good
            s.squarePeriod[square] = 0;
        } else if (period && shift) {
            s.squarePeriod[square] = target;
        }
    }
}

static void Apu_ClockEnvelope(ApuEnvelope &e)
{
    if (e.restart) {
        e.decayVolume = 15;
        e.restart = 0;
        e.divider = uint8_t(e.period + 1);
        return;
    }
    if (e.divider > 0)
        e.divider--;
    if (e.divider == 0) {
        e.divider = uint8_t(e.period + 1);
        if (e.decayVolume != 0 || (e.mode & 2))
            e.decayVolume = (e.decayVolume - 1) & 15;
    }
}

void Apu_FrameStep(void)
{
    ApuState &s = apuState;
    int step = s.frameStep;
    if (step == 0 && (s.frameMode & 3) == 0) {
        s.irqStatus |= 0x40;
        Cpu_RaiseIrq(IRQ_SRC_FRAME);
    }
    if (step == 3 && (s.frameMode & 2))
        s.frameCountdown += s.framePeriod;   // five-step mode: one more period

    Apu_Render(APU_SLOT_SQUARE1);
    Apu_Render(APU_SLOT_SQUARE2);
    Apu_Render(APU_SLOT_NOISE);
    Apu_Render(APU_SLOT_TRIANGLE);

    if ((step & 1) == 0) {
        if (!(s.regs[0x8] & 0x80) && s.lengthCounters[2] > 0)
            s.lengthCounters[2]--;
        if (!(s.regs[0xC] & 0x20) && s.lengthCounters[3] > 0)
            s.lengthCounters[3]--;
        for (int square = 0; square < 2; square++) {
            if (!(s.regs[square * 4] & 0x20) && s.lengthCounters[square] > 0)
                s.lengthCounters[square]--;
            Apu_ClockSweep(square);
        }
    }

    if (s.linearReload)
        s.linearCounter = s.regs[0x8] & 0x7F;
    else if (s.linearCounter > 0)
        s.linearCounter--;
    if (!(s.regs[0x8] & 0x80))
        s.linearReload = 0;

    for (int e = 0; e < 3; e++)
        Apu_ClockEnvelope(s.envelopes[e]);

    s.frameStep = uint8_t((step + 1) & 3);
}

void Apu_ClockCycles(int cycles)
{
    ApuState &s = apuState;
    if (s.powerStart) {
        s.dmcBitCounter = 6;
        s.dmcCountdown = 1;
        s.powerStart = 0;
    }

    s.frameCountdown -= cycles * CPU_CYCLE_UNITS;
    if (s.frameCountdown <= 0) {
        Apu_FrameStep();
        s.frameCountdown += s.framePeriod;
    }

    if (s.dmcBytesLeft > 0 && !s.dmcBufferFull) {
        // The fetch stalls the CPU for four cycles; the last read delivers the byte.
        uint32_t address = 0x8000 + s.dmcAddress;
        Cpu_DmaRead(address);
        Cpu_DmaRead(address);
        Cpu_DmaRead(address);
        s.dmcBuffer = Cpu_DmaRead(address);
        s.dmcBufferFull = 1;
        s.dmcAddress = (s.dmcAddress + 1) & 0x7FFF;
        if (--s.dmcBytesLeft == 0) {
            if (s.dmcFormat & 0x40) {
                Apu_StartDmc();
            } else {
                s.irqStatus |= 0x80;         // set even while the IRQ is disabled
                if (s.dmcFormat & 0x80)
                    Cpu_RaiseIrq(IRQ_SRC_DMC);
            }
        }
    }

    s.dmcCountdown -= cycles;
    if (s.dmcPeriod <= 0)                    // not powered yet: no sample clock runs
        s.dmcCountdown = 0;
    Apu_ClockDmcOutput(0);
}

void Apu_ClockDmcOutput(int32_t lag)
{
    ApuState &s = apuState;
    while (s.dmcCountdown <= 0 && s.dmcPeriod > 0) {
        if (s.dmcShiftValid) {
            int level = s.dac + ((s.dmcShift & 1) ? 2 : -2);
            if (level >= 0 && level <= 127) {
                // Rendered up to the cycle of the change, not the end of the instruction.
                Apu_DmcLevelChange(s.dmcCountdown - lag, uint8_t(level));
                s.dac = uint8_t(level);
            }
        }
        s.dmcCountdown += s.dmcPeriod;
        s.dmcBitCounter = (s.dmcBitCounter + 1) & 7;
        s.dmcShift >>= 1;
        if (s.dmcBitCounter == 0) {
            if (s.dmcBufferFull) {
                s.dmcShift = s.dmcBuffer;
                s.dmcShiftValid = 1;
                s.dmcBufferFull = 0;
            } else {
                s.dmcShiftValid = 0;
            }
        }
    }
    apuClockQuiet =
        s.dmcPeriod > 0 && !s.powerStart && (s.dmcBytesLeft <= 0 || s.dmcBufferFull);
}

// Whether the 16 sample addresses from offset on (from $8000, wrapping within 15 bits)
// lie on pages the cartridge serves whole.
static bool Apu_FetchesReadCartridge(uint32_t offset)
{
    const uint32_t first = offset & 0x7FFF;
    const uint32_t last = (first + 15) & 0x7FFF;
    return BusDirectReadBias[0x80 + (first >> 8)] && BusDirectReadBias[0x80 + (last >> 8)];
}

int32_t Apu_CyclesWithoutInterrupt(void)
{
    const ApuState &s = apuState;
    if (s.powerStart || s.dmcPeriod <= 0 || s.frameCountdown <= 0)
        return 0;
    int32_t cycles = int32_t(uint32_t(s.frameCountdown - 1) / uint32_t(CPU_CYCLE_UNITS));
    if (s.dmcBytesLeft <= 0)
        return cycles;                       // no fetch comes
    // Fetch n comes no sooner than (n - 1) x 8 output clocks from now (fetch 0 may be due
    // now, fetch 1 follows the next take of the buffer, each later one the take after).
    const int32_t perByte = 8 * s.dmcPeriod;
    if ((s.dmcFormat & 0xC0) == 0x80) {      // the last byte's fetch raises the IRQ
        int64_t last = s.dmcBytesLeft >= 2 ? int64_t(s.dmcBytesLeft - 2) * perByte - 1 : 0;
        if (last < cycles)
            cycles = int32_t(last);
    }
    // At most 16 fetches, from pages the cartridge serves whole (the fast loop reads them
    // directly: above $8000 only such pages are): the next 16 addresses, and those from
    // the sample's start where a looping sample starts again.
    if (cycles > 14 * perByte)
        cycles = 14 * perByte;
    if (!Apu_FetchesReadCartridge(s.dmcAddress))
        return 0;
    if ((s.dmcFormat & 0x40) && !Apu_FetchesReadCartridge(0x4000u + uint32_t(s.dmcStart) * 64u))
        return 0;
    return cycles;
}

void Apu_InstallHandlers(void)
{
    Bus_MapWriter(0x4000, 0x400F, Apu_WriteReg);
    Bus_MapWriter(0x4010, 0x4013, Apu_WriteDmcReg);
    Bus_MapWriter(0x4017, 0x4017, Apu_WriteFrameCounter);
    Bus_MapWriter(0x4015, 0x4015, Apu_WriteEnable);
    Bus_MapReader(0x4015, 0x4015, Apu_ReadStatus);
}

void Apu_SetPowerStart(void)
{
    apuState.powerStart = 1;
    apuClockQuiet = 0;
}

void Apu_Reset(void)
{
    ApuState &s = apuState;
    Apu_SettleKeptSound();
    apuClockQuiet = 0;
    s.noiseShift = 1;
    s.frameMode = 0;
    s.frameStep = 0;
    if (s.framePeriod == 0)                  // before the first Apu_Configure
        s.framePeriod = apuPal ? 399024 : 357960;
    s.frameCountdown = s.framePeriod;
    for (int square = 0; square < 2; square++) {
        s.squareCountdown[square] = 0;
        s.sweepEnabled[square] = 0;
        s.squarePeriod[square] = 0;
    }
    s.triangleCountdown = 0;
    s.noiseCountdown = 0;
    s.trianglePosition = 0;
    s.dmcShiftValid = 0;
    s.dmcBufferFull = 0;
    s.irqStatus = 0;
    s.dac = 0;
    s.dmcAddress = 0;
    s.dmcBytesLeft = 0;
    s.dmcStart = 0;
    s.dmcLength = 0;
    s.dmcFormat = 0;
    s.dmcShift = 0;
    s.linearCounter = 0;
    s.linearReload = 0;
    s.enabled = 0;
    for (int channel = 0; channel < 4; channel++)
        s.lengthCounters[channel] = 0;
}

void Apu_Power(void)
{
    Apu_InstallHandlers();
    std::memset(apuState.regs, 0, sizeof apuState.regs);
    Apu_Reset();
    std::memset(apuState.envelopes, 0, sizeof apuState.envelopes);
    Apu_ClearRenderState();
    Apu_SetDmcPeriod(apuState.dmcFormat & 0x0F);
}

void Apu_BeforeStateSave(void)
{
    // The triangle's step and the noise register move as the renderers reach them.
    Apu_SettleKeptSound();
}

void Apu_AfterStateLoad(int version)
{
    (void)version;
    ApuState &s = apuState;
    Apu_SetDmcPeriod(s.dmcFormat & 0x0F);
    s.dac &= 0x7F;
    s.dmcAddress &= 0x7FFF;
    // Values a state file could hold out of range and that would index tables or run
    // loops for a long time: bring them back to what the hardware can hold.
    s.frameStep &= 3;
    s.frameMode &= 3;
    s.irqStatus &= 0xC0;                     // only the two IRQ flags exist
    s.powerStart &= 1;
    s.enabled &= 0x1F;
    s.noiseShift &= 0x7FFF;
    s.dmcBitCounter &= 7;
    s.linearCounter &= 0x7F;
    for (int square = 0; square < 2; square++) {
        s.squarePeriod[square] &= 0x7FF;
        s.sweepDivider[square] &= 0x0F;
    }
    for (int e = 0; e < 3; e++) {
        s.envelopes[e].period &= 0x0F;
        s.envelopes[e].mode &= 3;
        s.envelopes[e].decayVolume &= 0x0F;
        s.envelopes[e].divider &= 0x1F;
    }
    for (int channel = 0; channel < 4; channel++) {
        if (s.lengthCounters[channel] < 0 || s.lengthCounters[channel] > 254)
            s.lengthCounters[channel] = 0;
    }
    if (s.dmcBytesLeft < 0 || s.dmcBytesLeft > 255 * 16 + 1)
        s.dmcBytesLeft = 0;
    if (s.frameCountdown > s.framePeriod * 2 || s.frameCountdown < -s.framePeriod)
        s.frameCountdown = s.framePeriod;
    if (s.dmcCountdown > 1024 || s.dmcCountdown < -1024)
        s.dmcCountdown = s.dmcPeriod;
}
