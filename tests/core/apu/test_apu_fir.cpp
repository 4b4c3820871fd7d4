// The resampler's FIR tables and the output stage: frequency responses of all twelve
// designed filters, the resampler's gain, the DC-removing stage, volume and clipping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "test_apu_support.h"

using namespace aputest;

namespace {

struct FirCase {
    int quality;                             // 2 highest, 1 high
    int pal;
    int rate;
    double flatDb;                           // largest deviation from 0 dB up to 10 kHz
    double minus3Low, minus3High;            // where the response passes -3 dB
    double stopHz;                           // at least 40 dB down from here on
};

// The points the filters were designed for: the highest quality flat to 0.01 dB at
// 10 kHz, -3 dB near 18 / 20 / 40 kHz; the high quality -3 dB near 15-16 / 17.5 / 36
// kHz; both at least 40 dB down from 21.5 / 23.5 / 45 kHz.
const FirCase FirCases[] = {
    { 2, 0, 44100, 0.01, 17000, 18500, 21500 }, { 2, 1, 44100, 0.01, 17000, 18500, 21500 },
    { 2, 0, 48000, 0.01, 19000, 20500, 23500 }, { 2, 1, 48000, 0.01, 19000, 20500, 23500 },
    { 2, 0, 96000, 0.01, 39500, 41500, 45000 }, { 2, 1, 96000, 0.01, 39500, 41500, 45000 },
    { 1, 0, 44100, 0.1, 14500, 16000, 21500 },  { 1, 1, 44100, 0.1, 14500, 16000, 21500 },
    { 1, 0, 48000, 0.1, 16000, 17800, 23500 },  { 1, 1, 48000, 0.1, 16000, 17800, 23500 },
    { 1, 0, 96000, 0.1, 36000, 38000, 46000 },  { 1, 1, 96000, 0.1, 36000, 38000, 46000 },
};

class FirResponse : public testing::TestWithParam<FirCase> {};

TEST_P(FirResponse, MeetsItsPassBandTransitionAndStopBand)
{
    const FirCase &c = GetParam();
    int index = SoundFilter_TableIndex(c.pal, c.rate);
    const int32_t *half = SoundFilter_HalfTable(c.quality, index);
    ASSERT_NE(half, nullptr);
    int halfCount = c.quality == 2 ? SOUND_FIR_HIGHEST_HALF : SOUND_FIR_HIGH_HALF;
    int taps = 2 * halfCount;
    std::vector<double> h(taps);
    int64_t sum = 0;
    for (int i = 0; i < halfCount; i++) {
        h[i] = h[taps - 1 - i] = half[i];
        sum += 2 * int64_t(half[i]);
    }
    EXPECT_EQ(sum, 1 << 20);                 // unity gain in 20 fractional bits

    double fs = c.pal ? 1662607.125 : 1789772.7272;
    double centre = (taps - 1) / 2.0;
    auto gainDb = [&](double f) {
        // Symmetric filter: the response is real (cosines about the centre).
        double a = 0;
        for (int n = 0; n < halfCount; n++)
            a += 2.0 * h[n] * std::cos(2 * M_PI * f * (n - centre) / fs);
        return 20.0 * std::log10(std::fabs(a) / double(1 << 20) + 1e-12);
    };
    double worstPass = 0;
    for (double f = 0; f <= 10000; f += 100)
        worstPass = std::max(worstPass, std::fabs(gainDb(f)));
    EXPECT_LT(worstPass, c.flatDb);

    double minus3 = 0;
    for (double f = 10000; f < 60000; f += 20) {
        if (gainDb(f) < -3.0) {
            minus3 = f;
            break;
        }
    }
    EXPECT_GE(minus3, c.minus3Low);
    EXPECT_LE(minus3, c.minus3High);

    // Everything from the stop edge up to half the CPU clock aliases into the output.
    double worstStop = -1000;
    for (double f = c.stopHz; f < fs / 2; f += f < 200000 ? 25 : 250)
        worstStop = std::max(worstStop, gainDb(f));
    EXPECT_LT(worstStop, -40.0);
}

INSTANTIATE_TEST_SUITE_P(AllTables, FirResponse, testing::ValuesIn(FirCases));

TEST(FirTables, IndexFollowsRegionAndRateAndOtherRatesShareThe44100Tables)
{
    EXPECT_EQ(SoundFilter_TableIndex(0, 44100), 0);
    EXPECT_EQ(SoundFilter_TableIndex(1, 44100), 1);
    EXPECT_EQ(SoundFilter_TableIndex(0, 48000), 2);
    EXPECT_EQ(SoundFilter_TableIndex(1, 48000), 3);
    EXPECT_EQ(SoundFilter_TableIndex(0, 96000), 4);
    EXPECT_EQ(SoundFilter_TableIndex(1, 96000), 5);
    EXPECT_EQ(SoundFilter_TableIndex(0, 22050), 0);
    EXPECT_EQ(SoundFilter_TableIndex(1, 11025), 1);
    EXPECT_EQ(SoundFilter_HalfTable(2, 6), nullptr);
}

// ---- Resampler gain and the output stage -------------------------------------------

std::vector<int32_t> resampled;
void CaptureResampled(int32_t *samples, int count)
{
    resampled.assign(samples, samples + count);
}

TEST(SoundFilter, ResamplerHasGainEight)
{
    for (int quality : { 1, 2 }) {
        PowerUp(44100, quality);
        ExpansionSoundHooks.MixIntoOutput = CaptureResampled;
        // A constant mix: the DAC at $40 and the silent triangle holding level 15.
        Write(0x4011, 0x40);
        RunFrame();
        RunFrame();
        ASSERT_FALSE(resampled.empty());
        int32_t mixed = TND_MIX_TABLE[0x40 + 3 * 15];
        for (int32_t v : resampled)
            ASSERT_NEAR(v, 8 * mixed, 8 * mixed / 500 + 2) << quality;
    }
}

// The resampler tap by tap as the filter is defined: each product shifted on its own,
// in 64 bits; position and step carried from call to call as the resampler keeps them.
struct ReferenceResampler {
    std::vector<int64_t> taps;
    uint64_t position = 0, step = 0;

    ReferenceResampler(int quality, int pal, int rate)
    {
        int half = quality == 2 ? SOUND_FIR_HIGHEST_HALF : SOUND_FIR_HIGH_HALF;
        const int32_t *table = SoundFilter_HalfTable(quality, SoundFilter_TableIndex(pal, rate));
        taps.resize(2 * half);
        for (int i = 0; i < half; i++)
            taps[i] = taps[2 * half - 1 - i] = table[i];
        position = uint64_t(2 * half + 1) << 16;
        step = uint32_t((pal ? CPU_CLOCK_RATIO_PAL : CPU_CLOCK_RATIO_NTSC) / uint64_t(rate));
    }

    std::vector<int32_t> Run(const std::vector<uint32_t> &in)
    {
        std::vector<int32_t> out;
        int n = int(taps.size());
        uint64_t limit = uint64_t(in.size() - 1) << 16;
        while (position < limit) {
            int64_t p = int64_t(position >> 16), f = int64_t(position & 0xFFFF);
            int64_t a0 = 0, a1 = 0;
            for (int j = 0; j < n; j++) {
                a0 += (int64_t(in[p - j]) * taps[j]) >> 6;
                a1 += (int64_t(in[p + 1 - j]) * taps[j]) >> 6;
            }
            out.push_back(int32_t((a0 * (65536 - f) + a1 * f) >> 27));
            position += step;
        }
        position = position - limit + (uint64_t(n) << 16);
        return out;
    }
};

// Runs of random lengths and levels (the run sums), single-cycle changes (the sums tap by
// tap), cartridge-sized values past 2^15 (the 64-bit sums), values on both sides of the
// largest for which both windows' edge sums share one 64-bit word, over two calls each so
// the kept words and the position carry over.
TEST(SoundFilter, ResamplerMatchesTheFilterTapByTapForEveryKindOfInput)
{
    struct Case {
        int quality, pal, rate;
    };
    const Case cases[] = { { 1, 0, 48000 }, { 2, 0, 44100 }, { 2, 1, 48000 }, { 1, 1, 96000 } };
    struct Input {
        int longestRun;
        uint32_t largest;
    };
    const Input inputs[] = { { 400, 0x4000 }, { 1, 0x4000 },  { 12, 0x7FFF },
                             { 300, 0xFFFFF }, { 2, 0xFFFFF }, { 30000, 0x3000 },
                             { 40, 0xE000 },   { 40, 0x1FFFF } };
    uint32_t seed = 12345;
    auto random = [&](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    for (const Case &c : cases) {
        for (const Input &input : inputs) {
            PowerUp(c.rate, c.quality, c.pal);
            ExpansionSoundHooks.MixIntoOutput = CaptureResampled;
            ReferenceResampler reference(c.quality, c.pal, c.rate);
            std::vector<uint32_t> words;
            for (int call = 0; call < 2; call++) {
                std::vector<uint32_t> in(words);
                while (in.size() < 30000) {
                    uint32_t length = 1 + random(uint32_t(input.longestRun));
                    uint32_t value = random(input.largest + 1);
                    in.insert(in.end(), std::min<size_t>(length, 30000 - in.size()), value);
                }
                std::vector<int32_t> expected = reference.Run(in);
                std::vector<int32_t> output(APU_MAX_SAMPLES);
                int leftover = 0;
                int count = SoundFilter_Resample(in.data(), output.data(), int(in.size()),
                                                 &leftover);
                ASSERT_EQ(count, int(expected.size()));
                ASSERT_EQ(resampled, expected)
                    << "q" << c.quality << " pal " << c.pal << " " << c.rate << " runs up to "
                    << input.longestRun << " call " << call;
                ASSERT_EQ(leftover, int(reference.taps.size()) + 1);
                words.assign(in.end() - leftover, in.end());
            }
        }
    }
}

// The flush finds the changes of the mix from the channels' own runs: its resampled frames
// must equal the filter over every cycle's mixed value. Quiet stretches, held notes, fast
// noise with a fast triangle (where the sums go tap by tap) and a set-up in mid-frame in
// turn.
TEST(SoundFilter, FlushResamplesEveryCycleOfTheMix)
{
    for (int quality : { 1, 2 }) {
        PowerUp(48000, quality);
        ExpansionSoundHooks.MixIntoOutput = CaptureResampled;
        ReferenceResampler reference(quality, 0, 48000);
        Write(0x4015, 0x0F);
        for (int frame = 0; frame < 8; frame++) {
            switch (frame) {
            case 1:                          // a held square and the DAC
                Write(0x4000, 0xBF);
                Write(0x4002, 0xFD);
                Write(0x4003, 0x08);
                Write(0x4011, 0x30);
                break;
            case 3:                          // fastest noise, a very high triangle
                Write(0x400C, 0x3F);
                Write(0x400E, 0x00);
                Write(0x400F, 0x08);
                Write(0x4008, 0xFF);
                Write(0x400A, 0x04);
                Write(0x400B, 0x08);
                break;
            case 5:                          // noise and triangle off again
                Write(0x4015, 0x03);
                break;
            case 6:
                // Set-up again: the renderers start over at cycle 0, into the words kept
                // for the filter, which restarts too.
                Apu_SetQuality(quality);
                reference = ReferenceResampler(quality, 0, 48000);
                break;
            default:
                break;
            }
            for (int part = 0; part < 4; part++) {
                Advance(7445);
                Write(0x4004, uint8_t(0xB0 | (frame + part)));   // a volume change
                Write(0x4006, 0x80);
                Write(0x4007, 0x08);
            }
            for (int slot = 0; slot < 5; slot++)
                ApuRenderers[slot]();
            int32_t total = Apu_NowCycle();
            std::vector<uint32_t> mixed(ApuCycleBuffer, ApuCycleBuffer + total);
            for (int32_t i = apuTimeOffset; i < total; i++) {
                uint32_t w = mixed[i];
                mixed[i] = (w & 0xFFFF) + uint32_t(TND_MIX_TABLE[(w >> 16) & 0xFF]) +
                           uint32_t(SQUARE_MIX_TABLE[w >> 24 & 0x1F]);
            }
            std::vector<int32_t> expected = reference.Run(mixed);
            resampled.clear();
            RunFrame(0);
            ASSERT_EQ(resampled, expected) << "q" << quality << " frame " << frame;
            for (int i = 0; i < apuTimeOffset; i++)
                ASSERT_EQ(ApuCycleBuffer[i], mixed[total - apuTimeOffset + i]) << i;
            for (int i = apuTimeOffset; i < APU_CYCLE_BUFFER_WORDS; i++)
                ASSERT_EQ(ApuCycleBuffer[i], 0u) << i;
        }
    }
}

TEST(SoundFilter, ConstantInputSettlesToZeroAndInputIsCleared)
{
    PowerUp(44100, 0);
    std::vector<int32_t> input(2000), output(2000);
    int32_t last = 0;
    for (int block = 0; block < 40; block++) {
        std::fill(input.begin(), input.end(), 5000);
        SoundFilter_Output(input.data(), output.data(), 2000);
        for (int32_t v : input)
            ASSERT_EQ(v, 0);
        last = output.back();
    }
    EXPECT_LE(std::abs(last), 1);
}

TEST(SoundFilter, VolumeZeroIsSilentAndVolume150Clips)
{
    PowerUp(44100, 0);
    std::vector<int32_t> input(100), output(100);
    Apu_SetVolume(0);
    // The high-pass states decay from whatever came before (time constant about 1,900
    // samples); the flooring shifts may leave them a hair below 0, which reads as -1.
    for (int block = 0; block < 400; block++) {
        std::fill(input.begin(), input.end(), 30000);
        SoundFilter_Output(input.data(), output.data(), 100);
    }
    for (int32_t v : output)
        EXPECT_LE(std::abs(v), 1);
    Apu_SetVolume(150);
    std::fill(input.begin(), input.end(), 60000);
    SoundFilter_Output(input.data(), output.data(), 100);
    EXPECT_EQ(output[0], -32768);            // the output is sign-inverted
    for (int i = 0; i < 100; i++) {
        input[i] = (i / 10) % 2 ? 60000 : -60000;
    }
    SoundFilter_Output(input.data(), output.data(), 100);
    EXPECT_EQ(*std::max_element(output.begin(), output.end()), 32767);
    EXPECT_EQ(*std::min_element(output.begin(), output.end()), -32768);
    Apu_SetVolume(100);
}

} // namespace
