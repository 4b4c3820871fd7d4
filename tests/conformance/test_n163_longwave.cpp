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
#include "support/wav_tone.h"
#include "tools/romrun/romrun.h"

namespace {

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
