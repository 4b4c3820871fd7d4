// The Disk System's wavetable channel: registers, the internal clock with its bit-serial
// modulation, envelopes and output scaling, and a disk program's tone measured from the
// sound log at every quality.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/apu/apu.h"
#include "core/driver.h"
#include "core/files/soundlog.h"
#include "cpu/cpu.h"
#include "formats/fds.h"
#include "formats/fds_sound.h"
#include "formats/fds_test_env.h"

namespace {

// Fixture for tests that need no program on the disk: a blank side is loaded, then each test
// writes the sound registers itself and compares the channel's globals or the cycle buffer. Those
// globals outlast a test, so rate, quality and CPU time are put back in TearDown.
class FdsSoundTest : public FdsEnv {
protected:
    void SetUp() override
    {
        FdsEnv::SetUp();
        InstallBios();
        ASSERT_TRUE(LoadDisk(FdsTest_Image({FdsTest_BlankSide()}, true)));
    }
    void TearDown() override
    {
        cpuTimestamp = 0;
        // Rate 0 turns sound off again, which WavetableReadsBackWithSoundOff asserts before it
        // starts.
        Apu_SetRate(0);
        Apu_SetQuality(0);
        FdsEnv::TearDown();
    }

    // High quality: renders the channel over the given CPU cycles from cycle 0 (two
    // cycles make one internal clock), into a cleared cycle buffer.
    void RenderCycles(int32_t cycles)
    {
        std::memset(ApuCycleBuffer, 0, sizeof ApuCycleBuffer);
        fdsRenderPosition = 0;
        cpuTimestamp = cycles;
        FdsSound_RenderHigh();
        // Time goes back to 0 so that register writes between two renders happen at the cycle
        // where the next render begins.
        cpuTimestamp = 0;
    }
    void StartHighQuality()
    {
        Apu_SetRate(44100);
        Apu_SetQuality(1);
        // With both counters at 0 the first two rendered cycles make a whole clock at sub-step 0,
        // so the tests can count clocks exactly.
        fdsAccumulator = 0;
        fdsSubStep = 0;
    }
    void FillWave(uint8_t value)
    {
        // Bit 7 of $4089 opens the table for writing and halts the output. It stays set on return,
        // so a caller that wants sound must write $4089 again with the bit clear.
        TestRig_Write(0x4089, 0x80);
        for (uint16_t a = 0x4040; a < 0x4080; a++)
            TestRig_Write(a, value);
    }
};

TEST_F(FdsSoundTest, WavetableReadsBackWithSoundOff)
{
    ASSERT_EQ(apuRate, 0);
    TestRig_Write(0x4089, 0x80);
    // Each entry holds its own index, so a shifted or refused write shows up. At $4045 the index
    // is 5, and the later write of $11 would read back as 17 if it got through.
    for (uint16_t a = 0x4040; a < 0x4080; a++)
        TestRig_Write(a, uint8_t(0xC0 | (a & 0x3F)));
    TestRig_Write(0x4089, 0x00);
    TestRig_Write(0x4045, 0x11);             // output on: the table is not writable
    for (uint16_t a = 0x4040; a < 0x4080; a++)
        EXPECT_EQ(TestRig_Read(a) & 0x3F, a & 0x3F) << std::hex << a;
    // Bit 7 sets the gain directly from the low six bits instead of starting an envelope.
    TestRig_Write(0x4080, 0x80 | 45);
    TestRig_Write(0x4084, 0x80 | 12);
    EXPECT_EQ(TestRig_Read(0x4090) & 0x3F, 45);
    EXPECT_EQ(TestRig_Read(0x4092) & 0x3F, 12);
}

TEST_F(FdsSoundTest, ModulationOffAdvancesThePhaseBy128TimesTheFrequency)
{
    StartHighQuality();
    TestRig_Write(0x4087, 0x80);
    // $4082 takes the low eight bits of the frequency and $4083 the high ones, giving $123 = 291.
    // Eight clocks then move the phase by 128 x 291 = 37248.
    TestRig_Write(0x4082, 0x23);
    TestRig_Write(0x4083, 0x01);
    TestRig_Write(0x4089, 0x00);
    int32_t before = fdsWavePhase;
    RenderCycles(16);                        // eight internal clocks
    EXPECT_EQ(fdsWavePhase - before, 128 * 0x123);
    EXPECT_EQ(fdsSubStep, 0);
}

TEST_F(FdsSoundTest, HaltedOutputIsSilentAndFrozen)
{
    StartHighQuality();
    FillWave(63);
    TestRig_Write(0x4080, 0x80 | 32);
    TestRig_Write(0x4087, 0x80);
    TestRig_Write(0x4082, 0xFF);
    TestRig_Write(0x4089, 0x80);
    // Taken after the halt. Wave, gain and frequency are all nonzero, so only the halt bit can
    // account for silence and a still phase.
    int32_t phase = fdsWavePhase;
    RenderCycles(400);
    EXPECT_EQ(fdsWavePhase, phase);
    for (int i = 0; i < 400; i++)
        ASSERT_EQ(ApuCycleBuffer[i], 0u) << i;
    TestRig_Write(0x4089, 0x00);
    RenderCycles(16);
    // The phase goes on from where it stopped: clearing the halt bit does not reset it.
    EXPECT_EQ(fdsWavePhase, phase + 128 * 0xFF);
    EXPECT_NE(ApuCycleBuffer[0], 0u);
}

// Entries are three-bit signed steps, so 5 and 7 stand for -3 and -1. The modulation is step x 2 x
// gain: entry 3 at gain 10 gives 60, so 188. At gain 63 it would be 378 or -378, which the clamp
// brings to 127 or -128.
struct ModulationCase {
    uint8_t entry;
    uint8_t gain;
    uint8_t multiplier;                      // 128 + the clamped modulation
};
const ModulationCase ModulationCases[] = {
    {0, 10, 128}, {1, 10, 148}, {3, 10, 188}, {4, 10, 128},   // 4 adds nothing
    {5, 10, 68},                                              // -3 x 2 x 10
    {7, 10, 108}, {5, 63, 0},                                 // clamped at -128
    {3, 63, 255},                                             // clamped at 127
};

TEST_F(FdsSoundTest, ModulationEntriesBendTheMultiplier)
{
    StartHighQuality();
    TestRig_Write(0x4089, 0x00);
    for (const ModulationCase &c : ModulationCases) {
        TestRig_Write(0x4087, 0x00);         // table position 0, accumulator 0
        TestRig_Write(0x4088, c.entry);
        TestRig_Write(0x4084, uint8_t(0x80 | c.gain));
        // The clock rendered for the previous case may have moved these counters, and the only
        // clock of this case has to fall on sub-step 0.
        fdsSubStep = 0;
        fdsAccumulator = 0;
        RenderCycles(2);                     // one clock, at sub-step 0
        EXPECT_EQ(fdsModMultiplier, c.multiplier) << int(c.entry) << " " << int(c.gain);
    }
}

TEST_F(FdsSoundTest, GainAbove32AndMasterVolume)
{
    StartHighQuality();
    FillWave(63);
    TestRig_Write(0x4087, 0x80);
    // The master volume division truncates before the half is added: 63 x 32 x 4 = 8064, 8064 / 5
    // = 1612, plus 806 is 2418. Scaling 6048 by 2/5 instead would give 2419.
    const struct {
        uint8_t gain, master;
        uint32_t word;
    } rows[] = {
        {32, 0, 6048},                       // 63 x 32 x 4 / 2, plus half
        {63, 0, 6048},                       // as loud as 32
        {16, 0, 3024},
        {32, 3, 2418},                       // master volume 3 divides by 5
    };
    for (const auto &row : rows) {
        TestRig_Write(0x4080, uint8_t(0x80 | row.gain));
        TestRig_Write(0x4089, row.master);
        // The wave is flat, so the phase does not matter and one cycle is enough.
        RenderCycles(1);
        EXPECT_EQ(ApuCycleBuffer[0], row.word) << int(row.gain) << " " << int(row.master);
    }
}

TEST_F(FdsSoundTest, EnvelopeSpeedZeroTicksAtEveryClock)
{
    StartHighQuality();
    // Counts left over from earlier running would shift the first tick and spoil the exact total
    // below.
    FdsEnvelopeCounters[0] = FdsEnvelopeCounters[1] = 0;
    fdsEnvelopeTimer = 0;
    TestRig_Write(0x408A, 0);
    TestRig_Write(0x4080, 0x40);             // envelope up, speed 0
    TestRig_Write(0x4084, 0x00);             // envelope down (already 0)
    TestRig_Write(0x4089, 0x00);
    RenderCycles(20);                        // ten clocks
    EXPECT_EQ(FdsGains[0], 10);
    // A falling envelope stops at 0 and does not wrap round.
    EXPECT_EQ(FdsGains[1], 0);
    // Bit 6 of $4083 stops the envelopes but leaves the gain they reached.
    TestRig_Write(0x4083, 0x40);             // stops both envelopes
    RenderCycles(20);
    EXPECT_EQ(FdsGains[0], 10);
}

TEST_F(FdsSoundTest, ModulationTableWritesAtThe4085Position)
{
    TestRig_Write(0x4085, 10);
    // Only the low three bits are stored, so $0B becomes 3. The write also moves the position on
    // by one, from 10 to 11.
    TestRig_Write(0x4088, 0x0B);
    EXPECT_EQ(FdsModTable[10], 3);
    EXPECT_EQ(FdsSoundRegisters[5], 11);
    TestRig_Write(0x4085, 31);
    TestRig_Write(0x4088, 6);
    EXPECT_EQ(FdsModTable[31], 6);
    EXPECT_EQ(FdsSoundRegisters[5], 0);      // the position wraps
}

TEST_F(FdsSoundTest, RestoreKeepsLoadedItemsInRange)
{
    // These are values a state file could carry but the running channel would not hold. The
    // restore hook has to cut them down, here to a 25-bit phase.
    fdsWavePhase = 0x7FFFFFFF;
    fdsSubStep = 99;
    // The frequency is not compared directly; the render at the end runs 32 clocks with whatever
    // the hook left in it.
    fdsWaveFrequency = 0x7FFFFFFF;
    FdsWaveTable[3] = 0xFF;
    StateRestoreHook(STATE_FORMAT_VERSION);
    EXPECT_EQ(fdsWavePhase, 0x1FFFFFF);
    EXPECT_EQ(fdsSubStep, 3);
    EXPECT_EQ(FdsWaveTable[3], 0x3F);
    StartHighQuality();
    TestRig_Write(0x4089, 0x00);
    RenderCycles(64);                        // UBSan watches the doublings
}

// ---- The tone of a disk program ----------------------------------------------------------

struct PitchCase {
    int pal;
    int rate;
    int quality;
};
const PitchCase PitchCases[] = {
    {0, 44100, 0}, {0, 44100, 1}, {0, 48000, 2}, {0, 96000, 1}, {1, 48000, 0},
    {1, 44100, 2},
};

// Correlates the samples with a cosine and a sine at f, which need not fit a whole number of
// periods. The factor 2 / N makes a steady sine of amplitude A come out near A. The samples must
// not be empty, since their count is the divisor.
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

// The 16-bit samples of a WAV file's data chunk.
std::vector<double> WavSamples(const std::vector<uint8_t> &file)
{
    std::vector<double> samples;
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0)
        return samples;
    // Chunks start after the 12-byte RIFF header; each has a four-byte name and a little-endian
    // size, and those before "data" are stepped over.
    size_t at = 12;
    while (at + 8 <= file.size()) {
        uint32_t size = uint32_t(file[at + 4]) | uint32_t(file[at + 5]) << 8 |
                        uint32_t(file[at + 6]) << 16 | uint32_t(file[at + 7]) << 24;
        if (std::memcmp(&file[at], "data", 4) == 0) {
            // Stops at the end of the chunk or of the file, whichever comes first, and takes whole
            // 16-bit samples only.
            for (size_t i = at + 8; i + 1 < file.size() && i + 1 < at + 8 + size; i += 2)
                samples.push_back(double(int16_t(uint16_t(file[i] | file[i + 1] << 8))));
            break;
        }
        at += 8 + size;
    }
    return samples;
}

class FdsTone : public FdsEnv, public testing::WithParamInterface<PitchCase> {};

TEST_P(FdsTone, WaveProgramSoundsAtItsPitchInTheSoundLog)
{
    const PitchCase &c = GetParam();
    InstallBios();
    std::vector<uint8_t> program = FdsTest_ReadBytes(FdsTest_BinFixture("fds_wave"));
    ASSERT_FALSE(program.empty());
    FdsTestFile file{0x80, "WAVETONE", 0x8000, program};
    Core_SetPalPreference(c.pal);
    ASSERT_TRUE(LoadDisk(FdsTest_Image({FdsTest_Side({file})}, true)));
    Apu_SetRate(c.rate);
    Apu_SetQuality(c.quality);
    std::string wav = dir + "/tone.wav";
    ASSERT_EQ(Wav_Begin(wav.c_str()), 1);
    ASSERT_EQ(TestRig_RunFrames(50), 50);
    // The log has to be closed before the file is read back below.
    ASSERT_EQ(Wav_End(), 1);
    Core_SetPalPreference(0);

    std::vector<double> samples = WavSamples(FdsTest_ReadBytes(wav));
    // After the BIOS has started the program and the output filter has settled.
    size_t skip = size_t(c.rate) / 4;
    // Fifty frames last about 0.83 s on NTSC and 1 s on PAL, so over half a second remains after
    // the skipped quarter.
    ASSERT_GT(samples.size(), skip + size_t(c.rate) / 2);
    samples.erase(samples.begin(), samples.begin() + long(skip));

    // The internal clock is half the NTSC CPU clock on both systems.
    const double expected = (39375000.0 / 22.0 / 2.0) * 1031.0 / double(1 << 21);
    double bestF = 0, best = 0;
    // With 0.58 to 0.75 s of samples the peak reaches at least 1.3 Hz to each side, so a 2 Hz grid
    // cannot step over it.
    for (double f = 300; f <= 600; f += 2) {
        double a = ToneAmplitude(samples, c.rate, f);
        if (a > best) {
            best = a;
            bestF = f;
        }
    }
    // Refines around the coarse peak in 0.1 Hz steps. The upper end follows bestF as better values
    // are found.
    for (double f = bestF - 2; f <= bestF + 2; f += 0.1) {
        double a = ToneAmplitude(samples, c.rate, f);
        if (a > best) {
            best = a;
            bestF = f;
        }
    }
    EXPECT_NEAR(bestF, expected, 0.5) << "rate " << c.rate << " q" << c.quality;
    EXPECT_GT(best, 500.0);                  // a real tone, not noise
    Apu_SetRate(0);
    Apu_SetQuality(0);
}

INSTANTIATE_TEST_SUITE_P(Qualities, FdsTone, testing::ValuesIn(PitchCases));

} // namespace
