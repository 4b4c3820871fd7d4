// The relative-volume programs of nes-audio-tests for the cartridge sound chips, played
// through the headless runner into a WAV file: each plays a full-volume APU square and
// then the chip's tone at the same pitch, in turn; the .nes builds on their boards, the
// .nsf builds through the NSF player. The chip must sound at the pitch the
// program sets, at this system's own level against the APU square (the 5B's linear
// volume and the FM chip's scale are this system's, not measurements of the console).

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

struct SoundChipRow {
    const char *path;                        // under testroms/
    double chipFrom, chipTo;                 // seconds of the chip's first tone
    double apuFrom, apuTo;                   // seconds of the APU square after it
    double pitch;                            // Hz the program sets for the chip
    double levelDb;                          // chip against the APU square
};

// clang-format off
const SoundChipRow SoundChipTable[] = {
    // path                           chip          APU square     pitch  level
    { "nes-audio-tests/db_5b.nes",    9.2, 10.8,   13.7, 14.8,   437.0,  -6.5 },  // period 127, volume 12
    { "nes-audio-tests/db_vrc7.nes",  9.2, 10.8,   13.7, 14.8,   440.0,   9.8 },  // user patch, volume 0
    { "nes-audio-tests/db_n163.nes",  9.2, 10.8,   13.7, 14.8,   440.0,   4.2 },  // one channel, volume 15
    { "nes-audio-tests/db_vrc6a.nes", 9.2, 10.8,   13.7, 14.8,   440.0,   1.45 }, // mapper 24, pulse volume 15
    { "nes-audio-tests/db_vrc6b.nes", 9.2, 10.8,   13.7, 14.8,   440.0,   1.45 }, // mapper 26
    // The NSF builds, through the NSF player's expansion chips (they start 4.7 s sooner).
    { "nes-audio-tests/db_5b.nsf",    4.5,  6.0,    8.7, 10.2,   437.0,  -6.5 },
    { "nes-audio-tests/db_vrc7.nsf",  4.5,  6.0,    8.7, 10.2,   440.0,   9.8 },
    { "nes-audio-tests/db_n163.nsf",  4.5,  6.0,    8.7, 10.2,   440.0,   4.2 },
    { "nes-audio-tests/db_vrc6.nsf",  4.5,  6.0,    8.7, 10.2,   440.0,   1.45 },
    { "nes-audio-tests/db_mmc5.nsf",  4.5,  6.0,    8.7, 10.2,   440.0,   3.96 }, // pulse, as db_mmc5.nes
    { "nes-audio-tests/db_fds.nsf",   4.5,  6.0,    8.7, 10.2,   440.0,   7.9 },  // the wave at full volume
};
// clang-format on

void PrintTo(const SoundChipRow &row, std::ostream *out)
{
    *out << row.path;
}

class SoundChips : public testing::TestWithParam<SoundChipRow> {};

TEST_P(SoundChips, ChipSoundsAtItsPitchAndLevelAtEveryQuality)
{
    const SoundChipRow &row = GetParam();
    SKIP_WITHOUT_TESTROMS();
    std::string path = TestRoms_Path(row.path);
    if (path.empty())
        GTEST_SKIP() << row.path << " is not in the public test folder";
    for (int quality = 0; quality <= 2; quality += 2) {
        RomRunOptions options;
        options.game = path;
        options.frames = 900;
        options.soundRate = 48000;
        options.soundQuality = quality;
        std::string name = path.substr(path.find_last_of('/') + 1);
        options.wavOut = std::string(TOLV_BINARY_DIR) + "/" + name + "." +
                         std::to_string(quality) + ".wav";
        RomRunResult run = RomRun_Run(options);
        ASSERT_TRUE(run.loaded) << run.error;
        std::vector<int16_t> samples = Wav_Read(options.wavOut);
        ASSERT_GT(samples.size(), size_t(48000 * row.apuTo));
        Tone chip = Wav_Measure(samples, 48000, row.chipFrom, row.chipTo);
        Tone apu = Wav_Measure(samples, 48000, row.apuFrom, row.apuTo);
        ASSERT_GT(chip.rms, 100) << "the chip is silent at quality " << quality;
        EXPECT_NEAR(chip.pitch, row.pitch, row.pitch * 0.01) << "quality " << quality;
        EXPECT_NEAR(apu.pitch, 440.0, 4.4) << "quality " << quality;
        EXPECT_NEAR(20 * std::log10(chip.rms / apu.rms), row.levelDb, 0.5)
            << "quality " << quality << ": chip rms " << chip.rms << ", APU square " << apu.rms;
    }
}

INSTANTIATE_TEST_SUITE_P(NesAudioTests, SoundChips, testing::ValuesIn(SoundChipTable));

} // namespace
