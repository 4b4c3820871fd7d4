// The expansion-sound programs of nes-audio-tests for the Namco 163 and the VRC6, played
// through the headless runner into a WAV file. The relative-volume programs play a
// full-volume APU square and then the chip's square at the same pitch, in turn: the chip
// must sound at the pitch the program sets, at this system's level against the APU square
// (the readme gives no figure; the program is a survey of consoles). test_n163_longwave
// steps one Namco 163 channel through ever longer waves: this system reads only three
// bits of the length (4 to 32 samples) and skips a channel whose length byte has bits 5-7
// clear, so its long waves come out as 16- or 32-sample waves, the last two not at all.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/testroms.h"
#include "tools/romrun/romrun.h"

namespace {

struct VolumeRow {
    const char *path;                        // under testroms/
    double levelDb;                          // the chip against the APU square
};

// clang-format off
const VolumeRow VolumeTable[] = {
    // path                              level
    { "nes-audio-tests/db_vrc6a.nes",     1.45 },    // mapper 24
    { "nes-audio-tests/db_vrc6b.nes",     1.45 },    // mapper 26
    { "nes-audio-tests/db_n163.nes",      4.2 },     // one channel
};
// clang-format on

void PrintTo(const VolumeRow &row, std::ostream *out)
{
    *out << row.path;
}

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

class SoundN163Vrc6 : public testing::TestWithParam<VolumeRow> {};

TEST_P(SoundN163Vrc6, ChipSoundsAtItsPitchAndLevelAtBothQualities)
{
    const VolumeRow &row = GetParam();
    SKIP_WITHOUT_TESTROMS();
    std::string path = TestRoms_Path(row.path);
    if (path.empty())
        GTEST_SKIP() << row.path << " is not in the public test folder";
    for (int quality = 0; quality <= 2; quality += 2) {
        std::vector<int16_t> samples = Wav_Play(path, quality, 900);
        ASSERT_GT(samples.size(), size_t(48000 * 14));
        Tone chip = Wav_Measure(samples, 48000, 9.2, 10.6);
        Tone apu = Wav_Measure(samples, 48000, 13.7, 14.8);
        ASSERT_GT(chip.rms, 100) << "the chip is silent at quality " << quality;
        EXPECT_NEAR(chip.pitch, 440.0, 4.4) << "quality " << quality;
        EXPECT_NEAR(apu.pitch, 440.0, 4.4) << "quality " << quality;
        EXPECT_NEAR(20 * std::log10(chip.rms / apu.rms), row.levelDb, 0.3)
            << "quality " << quality << ": chip rms " << chip.rms << ", APU square " << apu.rms;
    }
}

INSTANTIATE_TEST_SUITE_P(NesAudioTests, SoundN163Vrc6, testing::ValuesIn(VolumeTable));

TEST(SoundN163Longwave, WaveLengthsFoldToThreeBits)
{
    SKIP_WITHOUT_TESTROMS();
    std::string path = TestRoms_Path("nes-audio-tests/test_n163_longwave.nes");
    if (path.empty())
        GTEST_SKIP() << "test_n163_longwave is not in the public test folder";
    // Length bytes $F0 $E0 $D0 $C0 $A0 $80 $40 $20 $10 $08, one second each from 8.98 s:
    // waves of 16 to 248 samples (440 Hz down to 28 Hz on the console).
    const double pitches[] = { 440, 220, 440, 220, 220, 220, 220, 220, 0, 0 };
    std::vector<int16_t> samples = Wav_Play(path, 0, 1140);
    ASSERT_GT(samples.size(), size_t(48000 * 18.8));
    for (int k = 0; k < 10; k++) {
        double start = 8.98 + k * 0.99842;
        Tone tone = Wav_Measure(samples, 48000, start + 0.15, start + 0.85);
        if (pitches[k] == 0) {
            EXPECT_LT(tone.rms, 100) << "length step " << k << " should be skipped";
            continue;
        }
        EXPECT_GT(tone.rms, 1000) << "length step " << k;
        EXPECT_NEAR(tone.pitch, pitches[k], pitches[k] * 0.01) << "length step " << k;
    }
}

} // namespace
