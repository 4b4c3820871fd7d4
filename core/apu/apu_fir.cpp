// Coefficients of the resampler's low-pass filters, designed here at start-up rather
// than typed in: a Kaiser-windowed sinc for the region's CPU clock as input rate,
//
//     h[n] = (2 fc / fs) sinc(2 fc (n - c) / fs) * I0(beta sqrt(1 - r^2)) / I0(beta),
//     c = (N - 1) / 2,  r = 2 n / (N - 1) - 1,
//
// scaled to integers whose sum over the whole filter is exactly 2^20 (unity gain in 20
// fractional bits; the rounding remainder goes to the centre pair). The cut-offs fc put
// the -3 dB point just below the audible limit the rate allows and reach 40 dB of
// rejection (with margin) before the rate's Nyquist frequency:
//
//   quality  taps  beta  fc at 44,100 / 48,000 / 96,000 Hz   response
//   highest  1024  5.5   18.4 / 20.3 / 41.5 kHz               flat to 0.01 dB at 10 kHz,
//                                                              >= 40 dB down from 21.5 /
//                                                              23.5 / 45 kHz
//   high      484  4.5   16.2 / 18.0 / 38.5 kHz               flat to 0.1 dB at 10 kHz,
//                                                              same rejection points
//
// tests/core/apu/test_apu_fir.cpp measures these responses for all twelve tables.

#include "core/apu/apu.h"

#include <cmath>

namespace {

struct FirDesign {
    double cutoffHz[3];                      // 44,100 (and every other rate), 48,000, 96,000
    double beta;
};

constexpr FirDesign FIR_HIGHEST = { { 18400.0, 20300.0, 41500.0 }, 5.5 };
constexpr FirDesign FIR_HIGH = { { 16200.0, 18000.0, 38500.0 }, 4.5 };
constexpr double CPU_CLOCK_NTSC_HZ = 39375000.0 / 22.0;   // 1,789,772.727...
constexpr double CPU_CLOCK_PAL_HZ = 1662607.125;

int32_t firHighestTables[6][SOUND_FIR_HIGHEST_HALF];
int32_t firHighTables[6][SOUND_FIR_HIGH_HALF];
bool firHighestBuilt[6];
bool firHighBuilt[6];

// Modified Bessel function of the first kind, order 0, by its power series.
double SoundFir_BesselI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 64; k++) {
        term *= (x / 2.0) / k;
        sum += term * term;
        if (term * term < sum * 1e-17)
            break;
    }
    return sum;
}

void SoundFir_Design(int taps, double cutoffHz, double inputHz, double beta, int32_t *half)
{
    int halfCount = taps / 2;
    double centre = (taps - 1) / 2.0;
    double band = 2.0 * cutoffHz / inputHz;
    double window0 = SoundFir_BesselI0(beta);
    double values[SOUND_FIR_HIGHEST_HALF];
    double total = 0.0;
    for (int n = 0; n < halfCount; n++) {
        double x = n - centre;               // never 0: the tap count is even
        double sinc = std::sin(M_PI * band * x) / (M_PI * x);
        double r = 2.0 * n / (taps - 1) - 1.0;
        double window = SoundFir_BesselI0(beta * std::sqrt(1.0 - r * r)) / window0;
        values[n] = sinc * window;
        total += 2.0 * values[n];
    }
    int64_t sum = 0;
    for (int n = 0; n < halfCount; n++) {
        half[n] = int32_t(std::lround(values[n] * 1048576.0 / total));
        sum += 2 * int64_t(half[n]);
    }
    half[halfCount - 1] += int32_t((1048576 - sum) / 2);   // both sums are even
}

} // namespace

int SoundFilter_TableIndex(int pal, int rate)
{
    return (pal ? 1 : 0) + (rate == 48000 ? 2 : rate == 96000 ? 4 : 0);
}

const int32_t *SoundFilter_HalfTable(int quality, int index)
{
    if (index < 0 || index > 5)
        return nullptr;
    int pal = index & 1;
    double inputHz = pal ? CPU_CLOCK_PAL_HZ : CPU_CLOCK_NTSC_HZ;
    if (quality == 2) {
        if (!firHighestBuilt[index]) {
            SoundFir_Design(2 * SOUND_FIR_HIGHEST_HALF, FIR_HIGHEST.cutoffHz[index >> 1],
                            inputHz, FIR_HIGHEST.beta, firHighestTables[index]);
            firHighestBuilt[index] = true;
        }
        return firHighestTables[index];
    }
    if (!firHighBuilt[index]) {
        SoundFir_Design(2 * SOUND_FIR_HIGH_HALF, FIR_HIGH.cutoffHz[index >> 1], inputHz,
                        FIR_HIGH.beta, firHighTables[index]);
        firHighBuilt[index] = true;
    }
    return firHighTables[index];
}
