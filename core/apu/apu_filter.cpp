// The last stage of the sound path: the FIR resampler of the high qualities (one mixed
// value per CPU cycle in, samples at the output rate out, linear interpolation between
// two filter outputs one cycle apart), the volume, two first-order high-pass stages that
// remove the mix's DC offset, clipping to 16 bits, and the optional one-pole low-pass.
// Coefficients: apu_fir.cpp.

#include "core/apu/apu.h"

#include <cstdint>
#include <cstring>

#include "core/driver.h"

static int32_t firTaps[2 * SOUND_FIR_HIGHEST_HALF];
static int firTapCount = 2 * SOUND_FIR_HIGH_HALF;
// Position of the next output sample in input samples, 16.16, relative to the start of
// the input buffer; kept in 64 bits (a frame's positions pass 2^31).
static uint64_t resamplePosition;
static uint64_t resampleStep;
// Output-stage states: never reset, so a rate change does not click twice.
static int64_t outputStage1;
static int64_t outputStage2;
static int64_t lowPassState;
// Sum of the taps' magnitudes: bounds the filter sums for the 32-bit path.
static int64_t firTapMagnitude;
// The taps as 16-bit numbers when every one fits (not the 96,000 Hz filters), and the
// input of the 16-bit path: 16-bit products widen to 32 bits, which vectorizes.
static int16_t firTaps16[2 * SOUND_FIR_HIGHEST_HALF];
static bool firTapsFit16;
static int16_t narrowInput[APU_CYCLE_BUFFER_WORDS];

// The mixed values stay the same for many cycles at a time, so most filter sums are sums
// over a few runs of one value v. Each term of a sum is floored on its own, but with
// v = 64 k + m (m = v AND 63) the term (v tap) >> 6 is k tap + (m tap) >> 6 exactly, so
// a run over taps a..b-1 adds k (T[b] - T[a]) + F_m[b] - F_m[a], with the prefix sums
//   T[j] = tap[0] + ... + tap[j - 1],  F_m[j] = (m tap[0]) >> 6 + ... + (m tap[j - 1]) >> 6,
// row j of firFloorPrefix holding F_0[j] .. F_63[j]. The sums are the same as tap by tap
// (each product shifted on its own, as the resampler's gain of 8 assumes: 20-bit
// coefficients, >> 6, 16-bit weights, >> 27).
constexpr int FIR_RESIDUES = 64;
static int32_t firPrefix[2 * SOUND_FIR_HIGHEST_HALF + 1];
static int32_t firFloorPrefix[(2 * SOUND_FIR_HIGHEST_HALF + 1) * FIR_RESIDUES];
// Runs of SoundFilter_Resample's input (the flush hands its own).
static SoundRun inputRuns[APU_CYCLE_BUFFER_WORDS + 1];
// The input spelled out from its runs, for the sums tap by tap when the caller has runs only.
static uint32_t runInput[APU_CYCLE_BUFFER_WORDS];
// Where run r starts (r >= 1): what changes in the run sums there, ready for every window
// the edge falls into (a dozen or more): k = k before - k after, and the firFloorPrefix
// indices of the two residues in the row of tap 0 if the window began at input 0. tail:
// what run r adds to a window it ends (k T[N] + F_m[N]); also set for run 0.
struct SoundEdge {
    int64_t start;
    int64_t k;
    int64_t before;
    int64_t after;
    int64_t tail;
};
static SoundEdge runEdges[APU_CYCLE_BUFFER_WORDS + 1];
// Both windows' numbers of an edge in one 64-bit word, the a0 window's times 2^32 plus the
// a1 window's: T[j] 2^32 + T[j - 1] and, row j residue m, F_m[j] 2^32 + F_m[j - 1]. Summed
// modulo 2^64 over a window's edges, the word holds the two edge sums exactly while each
// stays within +-2^31, which the resampler makes sure of before it sums this way; an edge
// then costs one product and three numbers instead of two products and six.
static uint64_t firPrefixPairs[2 * SOUND_FIR_HIGHEST_HALF + 1];
static uint64_t firFloorPairs[(2 * SOUND_FIR_HIGHEST_HALF + 1) * FIR_RESIDUES];

void SoundFilter_Setup(int rate)
{
    if (rate <= 0)
        return;
    int highest = apuQuality == 2;
    firTapCount = highest ? 2 * SOUND_FIR_HIGHEST_HALF : 2 * SOUND_FIR_HIGH_HALF;
    resamplePosition = uint64_t(firTapCount + 1) << 16;
    uint64_t ratio = apuPal ? CPU_CLOCK_RATIO_PAL : CPU_CLOCK_RATIO_NTSC;
    resampleStep = uint32_t(ratio / uint64_t(rate));
    const int32_t *half = SoundFilter_HalfTable(highest ? 2 : 1,
                                                SoundFilter_TableIndex(apuPal, rate));
    int halfCount = firTapCount / 2;
    firTapMagnitude = 0;
    firTapsFit16 = true;
    for (int i = 0; i < halfCount; i++) {
        firTaps[i] = half[i];
        firTaps[firTapCount - 1 - i] = half[i];
        firTapMagnitude += 2 * int64_t(half[i] < 0 ? -half[i] : half[i]);
        if (half[i] < INT16_MIN || half[i] > INT16_MAX)
            firTapsFit16 = false;
        firTaps16[i] = firTaps16[firTapCount - 1 - i] = int16_t(half[i]);
    }
    firPrefix[0] = 0;
    for (int m = 0; m < FIR_RESIDUES; m++)
        firFloorPrefix[m] = 0;
    for (int j = 0; j < firTapCount; j++) {
        firPrefix[j + 1] = firPrefix[j] + firTaps[j];
        const int32_t *row = firFloorPrefix + j * FIR_RESIDUES;
        int32_t *next = firFloorPrefix + (j + 1) * FIR_RESIDUES;
        for (int m = 0; m < FIR_RESIDUES; m++)
            next[m] = row[m] + ((m * firTaps[j]) >> 6);
    }
    firPrefixPairs[0] = 0;
    for (int m = 0; m < FIR_RESIDUES; m++)
        firFloorPairs[m] = 0;
    for (int j = 1; j <= firTapCount; j++) {
        firPrefixPairs[j] = (uint64_t(int64_t(firPrefix[j])) << 32) +
                            uint64_t(int64_t(firPrefix[j - 1]));
        for (int m = 0; m < FIR_RESIDUES; m++)
            firFloorPairs[j * FIR_RESIDUES + m] =
                (uint64_t(int64_t(firFloorPrefix[j * FIR_RESIDUES + m])) << 32) +
                uint64_t(int64_t(firFloorPrefix[(j - 1) * FIR_RESIDUES + m]));
    }
}

static inline void SoundFilter_Taps16(const int16_t *x, int taps, int64_t *a0, int64_t *a1)
{
    int32_t s0 = 0, s1 = 0;
    for (int k = 0; k < taps; k++) {
        int32_t tap = firTaps16[k];
        s0 += (int32_t(x[k]) * tap) >> 6;
        s1 += (int32_t(x[k + 1]) * tap) >> 6;
    }
    *a0 = s0;
    *a1 = s1;
}

// One filter output pair in 32-bit arithmetic: exact when every input is below 2^15
// (each product then stays below 2^31) and the sums are bounded as checked by the caller.
static inline void SoundFilter_Taps32(const uint32_t *x, int taps, int64_t *a0, int64_t *a1)
{
    int32_t s0 = 0, s1 = 0;
    for (int k = 0; k < taps; k++) {
        int32_t tap = firTaps[k];
        s0 += (int32_t(x[k]) * tap) >> 6;
        s1 += (int32_t(x[k + 1]) * tap) >> 6;
    }
    *a0 = s0;
    *a1 = s1;
}

int SoundFilter_Resample(const uint32_t *input, int32_t *output, int inputCount, int *leftover)
{
    int runCount = 0;
    for (int i = 0; i < inputCount; i++) {
        if (i == 0 || input[i] != input[i - 1])
            inputRuns[runCount++] = SoundRun{ i, input[i] };
    }
    return SoundFilter_ResampleRuns(input, output, inputCount, inputRuns, runCount, leftover);
}

// Both filter sums tap by tap, for the windows where the input changes too often for the
// run sums to pay.
static void SoundFilter_DenseSums(const uint32_t *x, const int16_t *x16, bool narrow,
                                  int taps, int64_t *a0, int64_t *a1)
{
    if (x16) {
        SoundFilter_Taps16(x16, taps, a0, a1);
    } else if (narrow) {
        SoundFilter_Taps32(x, taps, a0, a1);
    } else {
        // Products and sums in 64 bits: cartridge chips can push the mixed values past
        // what 32-bit sums hold.
        int64_t s0 = 0, s1 = 0;
        for (int k = 0; k < taps; k++) {
            int64_t tap = firTaps[k];
            s0 += (int64_t(x[k]) * tap) >> 6;
            s1 += (int64_t(x[k + 1]) * tap) >> 6;
        }
        *a0 = s0;
        *a1 = s1;
    }
}

// The windows where the input changes too often for the run sums to pay: the input
// spelled out (when the caller has runs only) and narrowed once per call, then summed tap
// by tap. Kept out of the run loop, whose registers it would take.
struct SoundDenseInput {
    const uint32_t *input;
    const SoundRun *runs;
    int runCount;
    int inputCount;
    bool narrow, narrow16, narrowFilled;
};

[[gnu::noinline]] static void SoundFilter_DenseWindow(SoundDenseInput &d, int32_t base,
                                                      int64_t *a0, int64_t *a1)
{
    if (!d.input) {
        for (int r = 0; r < d.runCount; r++) {
            int32_t stop = r + 1 < d.runCount ? d.runs[r + 1].start : d.inputCount;
            for (int32_t i = d.runs[r].start; i < stop; i++)
                runInput[i] = d.runs[r].value;
        }
        d.input = runInput;
    }
    if (d.narrow16 && !d.narrowFilled) {
        for (int i = 0; i < d.inputCount; i++)
            narrowInput[i] = int16_t(d.input[i]);
        d.narrowFilled = true;
    }
    SoundFilter_DenseSums(d.input + base, d.narrow16 ? narrowInput + base : nullptr, d.narrow,
                          firTapCount, a0, a1);
}

int SoundFilter_ResampleRuns(const uint32_t *input, int32_t *output, int inputCount,
                             const SoundRun *runs, int runCount, int *leftover)
{
    const int taps = firTapCount;
    if (inputCount < taps + 1) {
        // Too little input to fill the filter: keep all of it for the next call.
        *leftover = inputCount;
        return 0;
    }
    const uint64_t limit = uint64_t(inputCount - 1) << 16;
    int count = 0;
    // The console's own channels mix below 2^15; then 32-bit products and sums give the
    // same results (|sum| <= largest x sum|tap| / 64 + taps) and run several times faster.
    const int32_t *lastRow = firFloorPrefix + taps * FIR_RESIDUES;
    uint32_t largest = 0;
    for (int r = 0; r < runCount; r++) {
        uint32_t before = r ? runs[r - 1].value : 0, after = runs[r].value;
        largest = after > largest ? after : largest;
        int64_t row = int64_t(runs[r].start) * FIR_RESIDUES;
        runEdges[r] = SoundEdge{ runs[r].start, int64_t(before >> 6) - int64_t(after >> 6),
                                 row + (before & 63), row + (after & 63),
                                 int64_t(after >> 6) * firPrefix[taps] + lastRow[after & 63] };
    }
    runEdges[runCount].start = INT64_MAX;
    SoundDenseInput dense;
    dense.input = input;
    dense.runs = runs;
    dense.runCount = runCount;
    dense.inputCount = inputCount;
    dense.narrow =
        largest < 0x8000 && ((int64_t(largest) * firTapMagnitude) >> 6) + taps < INT32_MAX;
    dense.narrow16 = dense.narrow && firTapsFit16;
    // Every window sum and every run's tail within +-2^30: an edge sum, a window sum less
    // its tail, stays within +-2^31.
    const bool paired = ((int64_t(largest) * firTapMagnitude) >> 6) + taps < (int64_t(1) << 30);
    dense.narrowFilled = false;
    // first: the first run starting after the first input of the a0 window; beyond: the
    // first run starting after the last input of the a1 window.
    const SoundEdge *first = runEdges + 1, *beyond = runEdges + 1;
    // Past this many edges in a window the sums tap by tap are cheaper.
    const int64_t denseEdges = taps / 8;
    uint64_t position = resamplePosition;
    while (position < limit && count < APU_MAX_SAMPLES) {
        int64_t p = int64_t(position >> 16);
        int64_t f = int64_t(position & 0xFFFF);
        // a0 = sum of (in[p - j] tap[j]) >> 6 over j = 0..taps-1 and a1 the same one
        // input later; the filter is symmetric, so input base + j meets tap j.
        int64_t base = p - (taps - 1);
        while (first->start <= base)
            first++;
        while (beyond->start <= p + 1)
            beyond++;
        int64_t a0, a1;
        if (beyond - first > denseEdges || coreLiteralPaths) {
            SoundFilter_DenseWindow(dense, int32_t(base), &a0, &a1);
        } else {
            // Summed by run edges: where run r starts at tap j of the a0 window (tap j - 1
            // of the a1 window), the run before it ends and run r begins. The run holding
            // the last input reaches the end of both windows.
            a0 = a1 = beyond[-1].tail;
            const int64_t shift = base * FIR_RESIDUES;
            if (paired) {
                uint64_t sums = 0;
                for (const SoundEdge *e = first; e < beyond; e++)
                    sums += uint64_t(e->k) * firPrefixPairs[e->start - base] +
                            firFloorPairs[e->before - shift] - firFloorPairs[e->after - shift];
                int64_t later = int32_t(uint32_t(sums));
                a1 += later;
                a0 += int64_t(sums - uint64_t(later)) >> 32;
            }
            for (const SoundEdge *e = first; e < beyond && !paired; e++) {
                int64_t j = e->start - base;
                const int32_t *before = firFloorPrefix + (e->before - shift);
                const int32_t *after = firFloorPrefix + (e->after - shift);
                a0 += e->k * firPrefix[j] + before[0] - after[0];
                a1 += e->k * firPrefix[j - 1] + before[-FIR_RESIDUES] - after[-FIR_RESIDUES];
            }
        }
        output[count++] = int32_t((a0 * (65536 - f) + a1 * f) >> 27);
        position += resampleStep;
    }
    if (position < limit)
        position = limit;                    // output full: drop the rest of this frame
    resamplePosition = position - limit + (uint64_t(taps) << 16);
    *leftover = taps + 1;

    if (ExpansionSoundHooks.MixIntoOutput)
        ExpansionSoundHooks.MixIntoOutput(output, count);
    SoundFilter_Output(output, output, count);
    if (coreSettings.lowPass)
        SoundFilter_LowPass(output, count);
    return count;
}

void SoundFilter_Output(int32_t *input, int32_t *output, int count)
{
    if (apuRate <= 0)
        return;
    int64_t gain = int64_t(coreSettings.volumePercent) * 49152 / 100;
    if (apuQuality == 0)
        gain *= 2;
    else
        gain /= 4;
    const int64_t kA = int64_t(0x5E0000u / uint32_t(apuRate));
    const int64_t kB = int64_t(0x180000u / uint32_t(apuRate));
    int64_t s1 = outputStage1, s2 = outputStage2;
    for (int i = 0; i < count; i++) {
        int64_t x = gain * input[i];
        input[i] = 0;
        s1 += ((x - s1) * kA) >> 16;
        int64_t rest = x - s1 - s2;
        int64_t step = (rest * kB) >> 16;
        s2 += step;
        // The double high-passed signal with its sign inverted: s1 + s2 - x, which with
        // the new s2 is step - rest.
        int32_t y = int32_t(uint32_t(uint64_t((step - rest) >> 16)));
        output[i] = y;
        if (__builtin_expect(uint32_t(y) + 32768u > 65535u, 0))
            output[i] = y < 0 ? -32768 : 32767;  // clipping is rare: one test for both ends
    }
    outputStage1 = s1;
    outputStage2 = s2;
}

void SoundFilter_LowPass(int32_t *samples, int count)
{
    int64_t state = lowPassState;
    for (int i = 0; i < count; i++) {
        int64_t v = int64_t(samples[i]) * 65536;
        state += (v - state) >> 3;
        samples[i] = int32_t(state >> 16);
    }
    lowPassState = state;
}
