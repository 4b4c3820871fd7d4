// The whole sound path from a running program to the output samples: a triangle tone at
// a known pitch comes out at that pitch and at the same level at every quality.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/apu/apu.h"
#include "core/driver.h"
#include "support/test_rig.h"
#include "support/testroms.h"

namespace {

struct PitchCase {
    int pal;
    int rate;
    int quality;
};
const PitchCase PitchCases[] = {
    { 0, 44100, 0 }, { 0, 44100, 1 }, { 0, 44100, 2 }, { 0, 48000, 2 },
    { 0, 96000, 1 }, { 1, 48000, 0 }, { 1, 48000, 2 }, { 0, 22050, 2 },
};

// |DFT| at frequency f over the samples, normalised to the amplitude of a sine.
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

class ApuPitch : public testing::TestWithParam<PitchCase> {};

TEST_P(ApuPitch, TriangleFixtureSoundsAtItsPitch)
{
    const PitchCase &c = GetParam();
    TestRig_Start();
    Core_SetPalPreference(c.pal);
    ASSERT_TRUE(TestRig_LoadImage(Fixture_Path("apu_triangle")));
    Apu_SetRate(c.rate);
    Apu_SetQuality(c.quality);
    ASSERT_EQ(palFlag, c.pal);

    std::vector<double> samples;
    for (int frame = 0; frame < 45; frame++) {
        ASSERT_EQ(TestRig_RunFrames(1), 1);
        int32_t *out = nullptr;
        int count = Apu_GetOutput(&out);
        if (frame >= 10)                     // after the output filter has settled
            samples.insert(samples.end(), out, out + count);
    }
    double clock = c.pal ? 1662607.125 : 39375000.0 / 22.0;
    double expected = clock / (32 * 127);
    ASSERT_GT(samples.size(), size_t(c.rate / 2));

    double bestF = 0, best = 0;
    for (double f = 200; f <= 800; f += 2) {
        double a = ToneAmplitude(samples, c.rate, f);
        if (a > best) {
            best = a;
            bestF = f;
        }
    }
    for (double f = bestF - 2; f <= bestF + 2; f += 0.1) {
        double a = ToneAmplitude(samples, c.rate, f);
        if (a > best) {
            best = a;
            bestF = f;
        }
    }
    EXPECT_NEAR(bestF, expected, 0.5) << "rate " << c.rate << " q" << c.quality;
    // Every quality reaches the same level (about 2,690 for the full-scale triangle).
    double fundamental = ToneAmplitude(samples, c.rate, expected);
    EXPECT_NEAR(fundamental, 2690.0, 80.0);
    // A triangle's odd harmonics fall off with 1/n^2: the third is about 19 dB down. The
    // mixer's non-linear curve adds a second harmonic near -27 dB, as the console does.
    double third = ToneAmplitude(samples, c.rate, 3 * expected);
    double second = ToneAmplitude(samples, c.rate, 2 * expected);
    EXPECT_NEAR(20 * std::log10(fundamental / third), 19.1, 2.0);
    EXPECT_NEAR(20 * std::log10(fundamental / second), 27.0, 3.0);
    TestRig_Close();
    Core_SetPalPreference(0);
}

INSTANTIATE_TEST_SUITE_P(Qualities, ApuPitch, testing::ValuesIn(PitchCases));

} // namespace
