// The VRC7's FM synthesis chip on its own: the shared tables, the envelope rules at their
// edges, the pitch a register sets, and a reference hash of a fixed register script so
// that any change to the output is seen.

#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "boards/konami/fm_synth.h"

namespace {

constexpr uint32_t VRC7_CLOCK = 3579545;

struct Chip {
    FmChip *chip;
    explicit Chip(int32_t rate) : chip(Fm_Create(VRC7_CLOCK, rate)) {}
    ~Chip() { Fm_Destroy(chip); }
    void Write(uint32_t reg, uint32_t value) { Fm_WriteRegister(chip, reg, value); }
    // count samples of the channel sum (the $8000 offset taken off again).
    std::vector<int32_t> Render(int count)
    {
        std::vector<int32_t> words(size_t(count), 0);
        Fm_Fill(chip, words.data(), count, 0);
        for (int32_t &w : words)
            w -= 0x8000;
        return words;
    }
    FmSlot &Carrier(int n) { return chip->slots[2 * n + 1]; }
};

// A user instrument: a plain sine on the carrier (modulator at TL 63, multiple 1),
// instant attack, sustained. Carrier AR in the high nibble of byte 5.
void Fm_SineInstrument(Chip &c, uint8_t carrierAttack = 0xF0)
{
    const uint8_t bytes[8] = { 0x21, 0x21, 0x3F, 0x00, 0xF0, carrierAttack, 0x0F, 0x0F };
    for (uint32_t i = 0; i < 8; i++)
        c.Write(i, bytes[i]);
}

TEST(FmTables, ValuesTheArithmeticGives)
{
    Chip c(44100);
    ASSERT_NE(c.chip, nullptr);
    EXPECT_EQ(fmPmStep, 10);
    EXPECT_EQ(fmAmStep, 5);
    int amLow = 99, amHigh = -1;
    for (int i = 0; i < 256; i++) {
        amLow = FmAmTable[i] < amLow ? FmAmTable[i] : amLow;
        amHigh = FmAmTable[i] > amHigh ? FmAmTable[i] : amHigh;
    }
    EXPECT_EQ(amLow, 0);
    EXPECT_EQ(amHigh, 12);
    EXPECT_EQ(FmPmTable[0], 256);
    EXPECT_EQ(FmDbToLinear[0], 2047);
    EXPECT_EQ(FmDbToLinear[300], 0);
    EXPECT_EQ(FmDbToLinear[512 + 10], -FmDbToLinear[10]);
    EXPECT_EQ(FmAttackAdjust[0], 128);
    EXPECT_EQ(FmAttackAdjust[1], 127);
    EXPECT_EQ(FmAttackAdjust[127], 0);
    EXPECT_EQ(FmFullSine[0], 255);
    EXPECT_EQ(FmFullSine[128], FmFullSine[127]);
    EXPECT_EQ(FmFullSine[300], FmFullSine[44] + 512);
    EXPECT_EQ(FmHalfSine[300], 255);
    EXPECT_EQ(FmSustainLevelTable[15], 1u << 22);
    EXPECT_EQ(FmKeyScaleRateTable[1][7][1], 15);
    EXPECT_EQ(FmAttackRateTable[15][0], 0);
    // TL 0 with key scaling 3 at the top of the scale: 42 / 0.375 = 112.
    EXPECT_EQ(FmTotalLevelTable[15][7][0][3], 112);
    EXPECT_EQ(FmTotalLevelTable[15][7][10][0], 20);
    // At the native rate the steps are the raw ones.
    Chip native(49716);
    EXPECT_EQ(FmPhaseStepTable[288][4][1], 2304);
}

TEST(FmChip, AfterResetEverySampleIsTheOffsetAlone)
{
    Chip c(44100);
    std::vector<int32_t> words(200, 0);
    Fm_Fill(c.chip, words.data(), 200, 4);
    for (int32_t w : words)
        ASSERT_EQ(w, 0x8000 << 4);
    // A frequency without key-on lets the settled slots leak a tiny signal (254 steps).
    c.Write(0x30, 0x10);
    c.Write(0x10, 0xFF);
    c.Write(0x20, 0x0F);
    int32_t peak = 0;
    for (int32_t s : c.Render(2000))
        peak = std::abs(s) > peak ? std::abs(s) : peak;
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 40);
}

TEST(FmChip, ThePitchTheRegistersSet)
{
    // fnum 288, block 4, multiple 1: 2304 per native sample of 2^18, 437 Hz.
    Chip c(44100);
    Fm_SineInstrument(c);
    c.Write(0x30, 0x00);                     // user instrument, full volume
    c.Write(0x10, 288 & 0xFF);
    c.Write(0x20, 0x10 | (4 << 1) | (288 >> 8));
    std::vector<int32_t> s = c.Render(44100);
    int rises = 0;
    for (size_t i = 1; i < s.size(); i++)
        rises += s[i - 1] < 0 && s[i] >= 0;
    EXPECT_NEAR(rises, 437, 2);
    int32_t peak = 0;
    for (int32_t v : s)
        peak = std::abs(v) > peak ? std::abs(v) : peak;
    EXPECT_GT(peak, 1900);                   // one channel at full scale: about 2047
}

TEST(FmChip, EnvelopeEdges)
{
    Chip c(44100);
    Fm_SineInstrument(c, 0x40);              // carrier AR 4: a slow attack
    c.Write(0x30, 0x00);
    c.Write(0x10, 0x80);
    c.Write(0x20, 0x18);                     // key on, block 4
    FmSlot &car = c.Carrier(0);
    EXPECT_EQ(car.egMode, FM_EG_ATTACK);
    c.Render(50);
    ASSERT_EQ(car.egMode, FM_EG_ATTACK);
    int32_t phase = car.egPhase;
    c.Write(0x20, 0x18);                     // key on again: the envelope goes on
    EXPECT_EQ(car.egPhase, phase);
    EXPECT_EQ(car.egMode, FM_EG_ATTACK);
    // Key off mid-attack: the release starts from the attenuation reached.
    c.Write(0x20, 0x08);
    EXPECT_EQ(car.egMode, FM_EG_RELEASE);
    EXPECT_EQ(car.egPhase, int32_t(FmAttackAdjust[phase >> 15]) << 15);

    // AR 15 finishes the attack on the first step.
    Chip fast(44100);
    Fm_SineInstrument(fast, 0xF0);
    fast.Write(0x30, 0x00);
    fast.Write(0x20, 0x18);
    fast.Render(1);
    EXPECT_EQ(fast.Carrier(0).egMode, FM_EG_DECAY);
    EXPECT_EQ(fast.Carrier(0).egPhase, 0);
    fast.Render(1);
    EXPECT_EQ(fast.Carrier(0).egMode, FM_EG_SUSTAIN_HOLD);   // SL 0 reached at once

    // Volume 15 takes TL's place: 60 x 0.75 dB = 45 dB before the envelope.
    fast.Write(0x30, 0x0F);
    EXPECT_EQ(fast.Carrier(0).tll, 120);
    fast.Render(1);
    EXPECT_GE(fast.Carrier(0).egout, 240);
}

TEST(FmChip, AttackRaisedMidwayAtLowRatesStaysInTheTable)
{
    // At 11025 Hz a step that grows in mid-attack can jump past 2^22 (ASan watches the
    // attack table).
    // Carrier AR 4 with key-scale rate on: about 24,000 per step, so after 120 steps the
    // phase is near 2.9M; AR 14 then steps by about 6.2M, past 2^23 where bit 22 is clear.
    Chip c(11025);
    const uint8_t bytes[8] = { 0x21, 0x31, 0x3F, 0x00, 0xF0, 0x40, 0x0F, 0x0F };
    for (uint32_t i = 0; i < 8; i++)
        c.Write(i, bytes[i]);
    c.Write(0x30, 0x00);
    c.Write(0x10, 0xFF);
    c.Write(0x20, 0x1F);                     // key on, block 7, fnum bit 8: rks 15
    c.Render(120);
    ASSERT_EQ(c.Carrier(0).egMode, FM_EG_ATTACK);
    ASSERT_GE(c.Carrier(0).egPhase + FmAttackRateTable[14][15], 1 << 23);   // the jump
    c.Write(0x05, 0xE0);                     // AR 14
    c.Render(1);
    EXPECT_EQ(c.Carrier(0).egMode, FM_EG_DECAY);
    c.Render(100);
}

// Every channel on a built-in instrument, some keyed.
void Fm_PlayAllChannels(Chip &c)
{
    for (uint32_t n = 0; n < 6; n++) {
        c.Write(0x30 + n, ((n + 1) << 4) | 2);
        c.Write(0x10 + n, 0x40 + 0x20 * n);
        c.Write(0x20 + n, 0x10 | (3 << 1) | (n & 1));
    }
}

TEST(FmChip, UserInstrumentWritesLeaveBuiltInChannelsAlone)
{
    Chip a(44100), b(44100);
    Fm_PlayAllChannels(a);
    Fm_PlayAllChannels(b);
    a.Render(500);
    b.Render(500);
    b.Write(0x03, 0xFF);
    b.Write(0x00, 0xFF);
    EXPECT_EQ(a.Render(2000), b.Render(2000));
}

TEST(FmChip, AMaskedChannelIsSilentButKeepsRunning)
{
    Chip a(44100), b(44100);
    for (Chip *c : { &a, &b }) {
        c->Write(0x30, 0x30);
        c->Write(0x10, 0xA0);
        c->Write(0x20, 0x18);
    }
    EXPECT_EQ(Fm_SetMask(b.chip, 1), 0u);
    std::vector<int32_t> heard = a.Render(1000);
    std::vector<int32_t> masked = b.Render(1000);
    for (int32_t s : masked)
        ASSERT_EQ(s, 0);
    EXPECT_NE(heard, masked);
    EXPECT_EQ(a.chip->slots[1].phase, b.chip->slots[1].phase);
    EXPECT_EQ(a.chip->slots[1].egPhase, b.chip->slots[1].egPhase);
    EXPECT_EQ(Fm_ToggleMask(b.chip, 1), 1u);
    EXPECT_EQ(Fm_SetMask(nullptr, 1), 0u);
}

// FNV-1a over the samples.
uint64_t Fm_Hash(const std::vector<int32_t> &samples)
{
    uint64_t h = 1469598103934665603ull;
    for (int32_t s : samples)
        for (int k = 0; k < 4; k++) {
            h ^= uint8_t(uint32_t(s) >> (8 * k));
            h *= 1099511628211ull;
        }
    return h;
}

// A fixed script: a user instrument with feedback, vibrato and tremolo, built-in
// instruments on the other channels, key-offs and a release, at two output rates.
std::vector<int32_t> Fm_Script(int32_t rate)
{
    Chip c(rate);
    const uint8_t user[8] = { 0xE1, 0xC2, 0x12, 0x07, 0xC5, 0xB4, 0x43, 0x25 };
    for (uint32_t i = 0; i < 8; i++)
        c.Write(i, user[i]);
    std::vector<int32_t> out;
    auto render = [&](int count) {
        std::vector<int32_t> part = c.Render(count);
        out.insert(out.end(), part.begin(), part.end());
    };
    c.Write(0x30, 0x04);
    c.Write(0x10, 0xAC);
    c.Write(0x20, 0x14 | 0x20);              // key on, sustain bit
    render(3000);
    for (uint32_t n = 1; n < 6; n++) {
        c.Write(0x30 + n, uint8_t(((n * 3) & 15) << 4) | uint8_t(n));
        c.Write(0x10 + n, uint8_t(0x57 + 31 * n));
        c.Write(0x20 + n, 0x10 | uint8_t(n << 1));
        render(700);
    }
    c.Write(0x20, 0x04);                     // key off channel 0 (sustain release)
    c.Write(0x23, 0x00);
    c.Write(0x07, 0x3A);
    render(4000);
    c.Write(0x35, 0xF0);
    c.Write(0x14, 0x01);
    render(2000);
    return out;
}

TEST(FmChip, OutputOfAFixedScriptKeepsItsReferenceHash)
{
    std::vector<int32_t> at44 = Fm_Script(44100);
    std::vector<int32_t> at48 = Fm_Script(48000);
    int32_t peak = 0;
    for (int32_t s : at44)
        peak = std::abs(s) > peak ? std::abs(s) : peak;
    EXPECT_GT(peak, 1000);
    EXPECT_EQ(Fm_Hash(at44), 0xab6bdc49faa1e0b6ull) << std::hex << Fm_Hash(at44);
    EXPECT_EQ(Fm_Hash(at48), 0x616f23f968737603ull) << std::hex << Fm_Hash(at48);
}

TEST(FmChip, CreateFailureGivesNullAndNullIsHarmless)
{
    fmCreateFailures = 1;
    FmChip *chip = Fm_Create(VRC7_CLOCK, 44100);
    fmCreateFailures = 0;
    EXPECT_EQ(chip, nullptr);
    Fm_Reset(nullptr);
    Fm_WriteRegister(nullptr, 0x10, 1);
    int32_t word = 5;
    EXPECT_EQ(Fm_Fill(nullptr, &word, 1, 4), 0);
    EXPECT_EQ(word, 5);
    Fm_Destroy(nullptr);
}

} // namespace
