// test_n163_longwave of nes-audio-tests, played through the headless runner into a WAV
// file: it steps one Namco 163 channel (frequency $0F1B, a half-high wave) through ever
// longer waves. This system reads only three bits of the length (4 to 32 samples) and
// skips a channel whose length byte has bits 5-7 clear, so the long waves come out as 16-
// or 32-sample waves and the last two not at all. (Its level against the APU square is in
// the table of test_sound_chips.cpp with db_n163's.)

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/testroms.h"
#include "tools/romrun/romrun.h"

namespace {

// The 16-bit mono samples of the WAV file's data chunk.
std::vector<int16_t> Wav_Read(const std::string &path)
{
    std::string bytes;
    std::vector<int16_t> samples;
    if (!Test_ReadFile(path, &bytes) || bytes.size() < 12)
        return samples;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (bytes.compare(at, 4, "data") == 0) {
            size_t count = std::min<size_t>(size, bytes.size() - at - 8) / 2;
            samples.resize(count);
            std::memcpy(samples.data(), bytes.data() + at + 8, count * 2);
            break;
        }
        at += 8 + size + (size & 1);
    }
    return samples;
}

struct Tone {
    double rms;
    double pitch;                            // rising crossings of the mean per second
};

Tone Wav_Measure(const std::vector<int16_t> &samples, int rate, double from, double to)
{
    size_t a = size_t(from * rate), b = std::min(samples.size(), size_t(to * rate));
    Tone tone{ 0, 0 };
    if (b <= a)
        return tone;
    double mean = 0;
    for (size_t i = a; i < b; i++)
        mean += samples[i];
    mean /= double(b - a);
    double energy = 0;
    for (size_t i = a; i < b; i++)
        energy += (samples[i] - mean) * (samples[i] - mean);
    tone.rms = std::sqrt(energy / double(b - a));
    int rises = 0, side = 0;
    double hysteresis = tone.rms * 0.3;
    for (size_t i = a; i < b; i++) {
        double v = samples[i] - mean;
        if (v > hysteresis) {
            rises += side < 0;
            side = 1;
        } else if (v < -hysteresis) {
            side = -1;
        }
    }
    tone.pitch = rises * double(rate) / double(b - a);
    return tone;
}

// Plays the program for the given frames into <build>/<name>.<quality>.wav.
std::vector<int16_t> Wav_Play(const std::string &path, int quality, int frames)
{
    RomRunOptions options;
    options.game = path;
    options.frames = frames;
    options.soundRate = 48000;
    options.soundQuality = quality;
    std::string name = path.substr(path.find_last_of('/') + 1);
    options.wavOut = std::string(TOLV_BINARY_DIR) + "/" + name + "." + std::to_string(quality) +
                     ".wav";
    RomRunResult run = RomRun_Run(options);
    EXPECT_TRUE(run.loaded) << run.error;
    EXPECT_FALSE(run.jammed);
    return Wav_Read(options.wavOut);
}

TEST(SoundN163Longwave, WaveLengthsFoldToThreeBits)
{
    SKIP_WITHOUT_TESTROMS();
    std::string path = TestRoms_Path("nes-audio-tests/test_n163_longwave.nes");
    if (path.empty())
        GTEST_SKIP() << "test_n163_longwave is not in the public test folder";
    // Length bytes $F0 $E0 $D0 $C0 $A0 $80 $40 $20 $10 $08, one second each from 8.98 s:
    // waves of 16 to 248 samples (440 Hz down to 28 Hz on the console).
    const double pitches[] = { 440, 220, 440, 220, 220, 220, 220, 220, 0, 0 };
    for (int quality = 0; quality <= 2; quality += 2) {
        std::vector<int16_t> samples = Wav_Play(path, quality, 1140);
        ASSERT_GT(samples.size(), size_t(48000 * 18.8));
        for (int k = 0; k < 10; k++) {
            double start = 8.98 + k * 0.99842;
            Tone tone = Wav_Measure(samples, 48000, start + 0.15, start + 0.85);
            if (pitches[k] == 0) {
                EXPECT_LT(tone.rms, 100) << "q" << quality << " length step " << k << " is skipped";
                continue;
            }
            EXPECT_GT(tone.rms, 1000) << "q" << quality << " length step " << k;
            EXPECT_NEAR(tone.pitch, pitches[k], pitches[k] * 0.01)
                << "q" << quality << " length step " << k;
        }
    }
}

} // namespace
