#pragma once
// The sound unit: the CPU-visible registers $4000-$4013, $4015 and $4017, five channels
// (two squares, triangle, noise, sample channel), the frame counter with its IRQ, the
// sample channel's memory fetches and IRQ, the renderers that turn channel state into
// sound, the mixer, the resampler and the output stage.
//
// Catch-up: before any register write changes a channel, that channel's renderer runs up
// to the present CPU cycle, so everything already due sounds with the old state. Renderers
// also run at every frame-counter step and at the end of the frame. Cartridge sound chips
// take part through ExpansionSoundHooks and render into the same buffers.
//
// Time: "now" for a renderer is cpuTimestamp (CPU cycles of this frame) plus
// apuTimeOffset, the cycles carried over from the previous frame.
//
// Qualities: 0 (low) renders straight at the output rate in sixteenths of an output
// sample into ApuSampleSums; 1 (high) and 2 (highest) render one word per CPU cycle into
// ApuCycleBuffer, mix it through the non-linear tables and resample it with a long FIR
// low-pass. Below 44,100 Hz quality 0 is always used (the FIR tables would alias).

#include <cstdint>

#include "core/state.h"
#include "cpu/cpu.h"

// ---- Channel state --------------------------------------------------------------------

struct ApuEnvelope {
    uint8_t period;                          // register bits 0-3 (also the constant volume)
    uint8_t mode;                            // register bits 4-5: bit 0 constant, bit 1 loop
    uint8_t divider;
    uint8_t decayVolume;                     // 0-15
    uint8_t restart;                         // set by a length write; not saved
};

struct ApuState {
    int32_t frameCountdown;                  // master units (CPU cycle = 48); "FHCN"
    uint8_t frameStep;                       // 0-3; "FCNT"
    uint8_t regs[16];                        // shadow of $4000-$400F; "PSG"
    uint8_t enabled;                         // $4015 bits 0-4; "ENCH"
    uint8_t frameMode;                       // ($4017 & $C0) >> 6: bit 0 IRQ off,
                                             // bit 1 five-step; "IQFM"
    uint16_t noiseShift;                     // 15 bits; "NREG"
    uint8_t linearReload;                    // "TRIM"
    uint8_t linearCounter;                   // "TRIC"
    ApuEnvelope envelopes[3];                // square 1, square 2, noise
    int32_t lengthCounters[4];               // square 1, square 2, triangle, noise; "LEN0".."LEN3"
    uint8_t sweepEnabled[2];                 // "SWEE"
    int32_t squarePeriod[2];                 // current 11-bit periods; "CRF1", "CRF2"
    uint8_t sweepDivider[2];                 // "SWCT"
    uint8_t irqStatus;                       // bit 6 frame IRQ, bit 7 sample IRQ; "SIRQ"
    int32_t dmcCountdown;                    // output unit, CPU cycles; "5ACC"
    uint8_t dmcBitCounter;                   // 0-7; "5BIT"
    uint32_t dmcAddress;                     // 15 bits, offset from $8000; "5ADD"
    int32_t dmcBytesLeft;                    // "5SIZ"
    uint8_t dmcShift;                        // "5SHF"
    uint8_t dmcBufferFull;                   // "5HVD"
    uint8_t dmcShiftValid;                   // "5HVS"
    uint8_t dmcLength;                       // $4013; "5SZL"
    uint8_t dmcStart;                        // $4012; "5ADL"
    uint8_t dmcFormat;                       // $4010; "5FMT"
    uint8_t dac;                             // 0-127; "RWDA"
    uint8_t powerStart;                      // set by power-on; see Apu_SetPowerStart; "5PWS"

    // Not saved: renderer phases and values derived from other state.
    uint8_t squarePhase[2];                  // duty phase 0-7
    int32_t squareCountdown[2];              // high quality, CPU cycles
    uint8_t trianglePosition;                // 5-bit sequence position
    int32_t triangleCountdown;
    int32_t noiseCountdown;
    uint8_t dmcBuffer;                       // fetched sample byte
    int32_t dmcPeriod;                       // CPU cycles per output bit
    int32_t framePeriod;                     // master units: 357,960 NTSC, 399,024 PAL
};

extern ApuState apuState;
// Save-state section 5, in the file's order; ends with a null row.
extern StateEntry ApuStateEntries[];

// Length counter loads, indexed by the written value >> 3.
extern const uint8_t APU_LENGTH_TABLE[32];

// ---- Register side --------------------------------------------------------------------

// Write handlers: $4000-$400F, $4010-$4013, $4015, $4017. Apu_WriteFrameCounter is also
// called directly by one board (frame IRQ inhibited at its power-on).
void Apu_WriteReg(uint32_t a, uint8_t v);
void Apu_WriteDmcReg(uint32_t a, uint8_t v);
void Apu_WriteEnable(uint32_t a, uint8_t v);
void Apu_WriteFrameCounter(uint32_t a, uint8_t v);
// $4015: IRQ flags (bits 6-7), non-zero length counters (bits 0-3), sample bytes left
// (bit 4). Clears the frame IRQ unless debugPeekActive is set.
uint8_t Apu_ReadStatus(uint32_t a);

// Called by both CPU run loops at every opcode fetch, right after CpuCycleHook, with
// the cycles charged since the previous fetch. Inline: at nearly every call nothing but
// the two countdowns moves; Apu_ClockCycles does the rest.
void Apu_ClockCycles(int cycles);
// 1 when, apart from the two countdowns, Apu_ClockCycles has nothing to do: the sample
// clock has its period, the power-on start is done and no sample fetch is due. Set by
// Apu_ClockCycles; cleared by everything that may change one of these (the sample period,
// a sample start, power-on, reset), so the next call checks in full.
extern uint8_t apuClockQuiet;
inline void Apu_CpuCycles(int cycles)
{
    ApuState &s = apuState;
    int32_t frame = s.frameCountdown - cycles * CPU_CYCLE_UNITS;
    int32_t dmc = s.dmcCountdown - cycles;
    if (__builtin_expect(frame > 0 && dmc > 0 && apuClockQuiet, 1)) {
        // No frame step, no sample fetch, no output bit due.
        s.frameCountdown = frame;
        s.dmcCountdown = dmc;
        return;
    }
    Apu_ClockCycles(cycles);
}
// The most cycles that fetches can report through Apu_CpuCycles with nothing but the two
// countdowns and the sample channel's output bits moving; 0 when something may be due.
// Output bits move the level and the shifter only, up to the bit that takes the next
// byte from a full buffer (after it a fetch may be due); a buffer found empty there
// leaves it empty, so a finished sample's bits are all quiet.
inline int32_t Apu_QuietCycles(void)
{
    const ApuState &s = apuState;
    if (!apuClockQuiet)
        return 0;
    // (countdown - 1) / 48 by a multiplication where it is not negative; a negative one
    // leaves no quiet cycles either way.
    int32_t left = s.frameCountdown - 1;
    int32_t frame = left < 0 ? -1 : int32_t(uint32_t(left) / uint32_t(CPU_CYCLE_UNITS));
    int32_t dmc = INT32_MAX;
    if (s.dmcBufferFull)
        dmc = s.dmcCountdown - 1 + ((7 - s.dmcBitCounter) & 7) * s.dmcPeriod;
    int32_t cycles = frame < dmc ? frame : dmc;
    return cycles < 0 ? 0 : cycles;
}
// The most cycles from now in which nothing the sound unit does reaches the processor but
// the cycles its sample fetches take: no frame-counter step (one may raise the IRQ), no
// fetch of a sample's last byte that raises the IRQ, and every fetch read from a page the
// cartridge serves whole. 0 when that cannot be told.
int32_t Apu_CyclesWithoutInterrupt(void);
// The output unit's clocks due (dmcCountdown at 0 or below), the last reported cycle lag
// cycles before now: Apu_ClockCycles's, and the quiet ones Apu_PassQuietCycles passes.
void Apu_ClockDmcOutput(int32_t lag);
// Moves the countdowns by cycles (at most Apu_QuietCycles) as fetches reporting them one
// by one would; the last of them ends lag cycles before now.
inline void Apu_PassQuietCycles(int32_t cycles, int32_t lag)
{
    apuState.frameCountdown -= cycles * CPU_CYCLE_UNITS;
    apuState.dmcCountdown -= cycles;
    if (__builtin_expect(apuState.dmcCountdown <= 0, 0))
        Apu_ClockDmcOutput(lag);
}
// One frame-counter step: frame IRQ, lengths and sweeps on even steps, linear counter and
// envelopes on every step.
void Apu_FrameStep(void);
// The $4003/$4007 part: square 0 or 1.
void Apu_WriteSquareLength(int square, uint8_t v);
// 1 when a square of this period may sound under this sweep register: the negate bit is
// set, or the sweep target stays below $800.
int Apu_SquareSweepOk(int32_t period, uint8_t sweepRegister);
// Sample period from the NTSC or PAL table by the PAL flag; index 0-15.
void Apu_SetDmcPeriod(int index);
// Sample address and length from $4012 / $4013.
void Apu_StartDmc(void);

// $4000-$400F, $4010-$4013, $4015 and $4017 writes, the $4015 read.
void Apu_InstallHandlers(void);
// Power-on marks the sample channel to restart at the next Apu_CpuCycles call; the core
// driver calls this before Apu_Power.
void Apu_SetPowerStart(void);
void Apu_Power(void);
void Apu_Reset(void);
void Apu_BeforeStateSave(void);
// Re-derives the sample period and masks what a state file may hold out of range.
void Apu_AfterStateLoad(int version);

// ---- Rendering and mixing ------------------------------------------------------------

constexpr int APU_CYCLE_BUFFER_WORDS = 40000;
constexpr int APU_MAX_SAMPLES = 2560;

// High quality: one word per CPU cycle from the frame's start minus the carried-over
// cycles. Bits 24-31 the sum of the square outputs (0-30), bits 16-23 3 x triangle +
// 2 x noise + DAC (0-202), bits 0-15 cartridge sound added by the chips. After the flush
// the words kept for the filter hold their mixed values and all others are 0.
extern uint32_t ApuCycleBuffer[APU_CYCLE_BUFFER_WORDS];
// Low quality: one running sum per output sample (16 sixteenths each).
extern int32_t ApuSampleSums[APU_MAX_SAMPLES];

// Cycles carried over from the previous frame (see "now" above).
extern int32_t apuTimeOffset;
// Low quality: CPU cycles per sixteenth of an output sample, 16.16.
extern uint32_t apuLowQualityStep;
// Low quality: CPU cycles x 2^17 per sixteenth, by which channel counters fall.
extern uint32_t apuCounterStep;

// Division by a divisor fixed when the sound is configured, through its reciprocal: the
// quotient of any n below 2^64, exactly (the product falls short of it by one at most).
struct ApuReciprocal {
    uint64_t divisor = 1;
    uint64_t factor = ~0ull;                 // floor((2^64 - 1) / divisor)
};

inline ApuReciprocal Apu_Reciprocal(uint64_t divisor)
{
    ApuReciprocal r;
    r.divisor = divisor ? divisor : 1;
    r.factor = ~0ull / r.divisor;
    return r;
}

inline uint64_t Apu_Quotient(const ApuReciprocal &r, uint64_t n)
{
    uint64_t q = uint64_t((unsigned __int128)n * r.factor >> 64);
    if (n - q * r.divisor >= r.divisor)
        q++;
    return q;
}
// Render positions of square 1, square 2, triangle, noise, sample channel: cycle indices
// (high quality) or sixteenths (low quality).
extern int32_t ApuRenderPositions[5];

// Mixer tables built by Apu_Configure from the floating-point formulas (shifted right by
// 4 at quality 0). The second is 256 entries long, zero beyond 202, so a carry from the
// cartridge bits cannot index past it.
extern int32_t SQUARE_MIX_TABLE[32];
extern int32_t TND_MIX_TABLE[256];

// Clock ratios: CPU clock x 65536 in 16.16.
constexpr uint64_t CPU_CLOCK_RATIO_NTSC = 0x1B4F4CBA2Eull;
constexpr uint64_t CPU_CLOCK_RATIO_PAL = 0x195E8F2000ull;

// Renderer slots, in this order.
constexpr int APU_SLOT_SQUARE2 = 0;
constexpr int APU_SLOT_SQUARE1 = 1;
constexpr int APU_SLOT_DMC = 2;
constexpr int APU_SLOT_TRIANGLE = 3;
constexpr int APU_SLOT_NOISE = 4;
extern void (*ApuRenderers[5])(void);

void Apu_RenderNothing(void);
void Apu_RenderSquaresLq(void);
void Apu_RenderTndLq(void);
void Apu_RenderSquare1Hq(void);
void Apu_RenderSquare2Hq(void);
void Apu_RenderDmcHq(void);
void Apu_RenderTriangleHq(void);
void Apu_RenderNoiseHq(void);

// Used by the sample channel's output unit: renders the sample channel up to
// overshoot (<= 0) cycles before now, where its level changes.
void Apu_RenderDmcBefore(int32_t overshoot);
// The sample channel's level becomes level overshoot (<= 0) cycles before now (call it
// before apuState.dac takes the level): rendered at once, or at low quality kept for the
// next render of the triangle, noise and sample channels.
void Apu_DmcLevelChange(int32_t overshoot, uint8_t level);
// Before the channels' state is read or changed without a render (a state saved or
// loaded, a reset, another quality): the kept level changes rendered, as far as the last
// of them.
void Apu_SettleDmcChanges(void);
// The shifts a silent noise channel's register has kept for later (low quality), made.
void Apu_SettleNoiseShifts(void);
// Both of the above: before the channels' state is read or changed without a render.
void Apu_SettleKeptSound(void);
// Apu_Power: both buffers, the five positions and the time offset to 0.
void Apu_ClearRenderState(void);

// The current time for renderers: the cycle index in ApuCycleBuffer, and the sixteenth of
// an output sample (low quality; computed in 64 bits, PAL frames would overflow 32).
int32_t Apu_NowCycle(void);
int32_t Apu_NowSixteenth(void);

// The loaded board's sound chip. Every slot is nullable.
struct ExpansionSoundSlots {
    // Low-quality flush: render into ApuSampleSums up to now, then restart at the given
    // sub-sample position (0-15).
    void (*RenderLowQuality)(int newStart);
    // High quality, after resampling and before the output stage: add the chip into the
    // resampled samples.
    void (*MixIntoOutput)(int32_t *samples, int count);
    // High-quality flush, before mixing: render into bits 0-15 of ApuCycleBuffer up to now.
    void (*RenderHighQuality)(void);
    // High-quality flush, after the carry-over: continue from the given cycle index.
    void (*RestartHighQuality)(int newStart);
    // End of Apu_Configure when the rate is not 0.
    void (*OnRateChange)(void);
    // Called by the core driver before the slots are cleared.
    void (*Release)(void);
};
extern ExpansionSoundSlots ExpansionSoundHooks;

// The frame's samples: mono, at the output rate, each within -32768..32767.
extern int32_t SoundOutput[APU_MAX_SAMPLES];
extern int32_t soundOutputCount;             // samples of the last flush

// The PAL flag the sound unit runs with (frame period, sample periods, clock ratios,
// filter tables): the driver's palFlag as of the last Apu_Configure.
extern int32_t apuPal;

// The rate and quality in effect (set by Apu_Configure from the settings): rate in Hz,
// 0 = sound off; quality 0 whenever the rate is below 44,100.
extern int32_t apuRate;
extern int32_t apuQuality;

// Recomputes the frame period, tables, renderers, filter and steps for the PAL flag, rate
// and quality. Called at every video-system, rate and quality change.
void Apu_Configure(void);
// The settings live in coreSettings (soundRate, soundQuality, volumePercent, lowPass):
// these store them, the first two then run Apu_Configure. The volume is in percent (100
// normal, the front end allows 0-150); the low-pass acts at qualities 1 and 2 only.
void Apu_SetRate(int rate);
void Apu_SetQuality(int quality);
void Apu_SetVolume(int percent);
void Apu_SetLowpass(int on);
// End of every emulated frame: renders, mixes, filters, resamples; returns the frame's
// sample count (also kept for Apu_GetOutput) and appends the samples to the sound log.
int Apu_FlushFrame(void);
// The last frame's samples and count.
int Apu_GetOutput(int32_t **samples);

// ---- Output filter and resampler -----------------------------------------------------

// Called by Apu_Configure with a non-zero rate: resampler position and step, FIR taps.
void SoundFilter_Setup(int rate);
// Resamples inputCount mixed cycle values to the output rate, then adds the chip, applies
// the output stage and the optional low-pass. Sets *leftover to the number of trailing
// input words the caller keeps at the start of its buffer. Returns the output count.
int SoundFilter_Resample(const uint32_t *input, int32_t *output, int inputCount,
                         int *leftover);
// A run of equal mixed cycle values: from input index start up to the next run's start.
struct SoundRun {
    int32_t start;
    uint32_t value;
};
// SoundFilter_Resample for input whose runs the caller has found already (the flush finds
// them while mixing): runs[0].start is 0, starts rise, every run's inputs equal its value
// (neighbouring runs may hold equal values). input may be null: the resampler then spells
// the runs out itself where it needs single inputs.
int SoundFilter_ResampleRuns(const uint32_t *input, int32_t *output, int inputCount,
                             const SoundRun *runs, int runCount, int *leftover);
// Volume, the two DC-removing high-pass stages (sign-inverted output), clipping to 16
// bits. Clears every input entry it reads; input and output may be the same buffer.
void SoundFilter_Output(int32_t *input, int32_t *output, int count);
// The optional one-pole low-pass, in place.
void SoundFilter_LowPass(int32_t *samples, int count);

// FIR design. Half tables (the last entry is the centre) of the symmetric low-pass for
// the region's CPU clock as input rate; index = pal + (rate 48000 ? 2 : rate 96000 ? 4
// : 0). Highest quality: 512 entries of 1024 taps; high quality: 242 of 484. The
// coefficients sum to 2^20 over the whole filter.
constexpr int SOUND_FIR_HIGHEST_HALF = 512;
constexpr int SOUND_FIR_HIGH_HALF = 242;
int SoundFilter_TableIndex(int pal, int rate);
const int32_t *SoundFilter_HalfTable(int quality, int index);
