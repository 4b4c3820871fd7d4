// The VRC7's FM synthesis chip: shared tables, register writes, the envelope generator
// and the sample loop. See fm_synth.h for the units.

#include "boards/konami/fm_synth.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Emulates a six-channel, two-operator FM chip by table lookup. Register writes are decoded into
// pairs of slots, the modulator at 2n and the carrier at 2n+1, which cache steps and levels taken
// from the tables. Each sample advances the two LFOs, then all twelve phases and envelopes, and
// then sums the carriers. The tables are shared by every chip, so a rate change for one affects
// all, and slots keep their cached values until they are next updated. Tables must be built before
// Fm_Reset, which fills those caches through ordinary register writes.
int32_t FmPmTable[256];
int32_t FmAmTable[256];
int16_t FmDbToLinear[1024];
uint16_t FmAttackAdjust[128];
int32_t FmTotalLevelTable[16][8][64][4];
int32_t FmKeyScaleRateTable[2][8][2];
int16_t FmFullSine[512];
int16_t FmHalfSine[512];
uint32_t FmSustainLevelTable[16];
int32_t FmPhaseStepTable[512][8][16];
int32_t FmAttackRateTable[16][16];
int32_t FmDecayRateTable[16][16];
int32_t fmPmStep, fmAmStep;
int fmCreateFailures;

// Key-scale attenuation by fnum >> 5, before 6 for each block below 7 is taken off.
const double FmKeyLevelTable[16] = {
    0,     18,    24,    27.75, 30,    32.25, 33.75, 35.25,
    36,    37.5,  38.25, 39,    39.75, 40.5,  41.25, 42,
};

// Twice the frequency multiple (ML 0 is one half).
const int32_t FmMultiplierTable[16] = {
    1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30,
};

// clang-format off
const uint8_t FmToneRom[15][8] = {
    // mod   car   mod KL/TL  KL/WF/FB  mod AR/DR  car AR/DR  mod SL/RR  car SL/RR
    { 0x03, 0x21, 0x04, 0x06, 0x8D, 0xF2, 0x42, 0x17 },   //  1
    { 0x13, 0x41, 0x05, 0x0E, 0x99, 0x96, 0x63, 0x12 },   //  2
    { 0x31, 0x11, 0x10, 0x0A, 0xF0, 0x9C, 0x32, 0x02 },   //  3
    { 0x21, 0x61, 0x1D, 0x07, 0x9F, 0x64, 0x20, 0x27 },   //  4
    { 0x22, 0x21, 0x1E, 0x06, 0xF0, 0x76, 0x08, 0x28 },   //  5
    { 0x02, 0x01, 0x06, 0x00, 0xF0, 0xF2, 0x03, 0x95 },   //  6
    { 0x21, 0x61, 0x1C, 0x07, 0x82, 0x81, 0x16, 0x07 },   //  7
    { 0x23, 0x21, 0x1A, 0x17, 0xEF, 0x82, 0x25, 0x15 },   //  8
    { 0x25, 0x11, 0x1F, 0x00, 0x86, 0x41, 0x20, 0x11 },   //  9
    { 0x85, 0x01, 0x1F, 0x0F, 0xE4, 0xA2, 0x11, 0x12 },   // 10
    { 0x07, 0xC1, 0x2B, 0x45, 0xB4, 0xF1, 0x24, 0xF4 },   // 11
    { 0x61, 0x23, 0x11, 0x06, 0x96, 0x96, 0x13, 0x16 },   // 12
    { 0x01, 0x02, 0xD3, 0x05, 0x82, 0xA2, 0x31, 0x51 },   // 13
    { 0x61, 0x22, 0x0D, 0x02, 0xC3, 0x7F, 0x24, 0x05 },   // 14
    { 0x21, 0x62, 0x0E, 0x00, 0xA1, 0xA0, 0x44, 0x17 },   // 15
};
// clang-format on

// The clock and rate the shared tables were built for; no real clock or rate is 0 or -1,
// so the first Fm_Create builds everything.
static uint32_t fmTableClock;
static int32_t fmTableRate = -1;

// The rate the chip runs at natively: clock / 72.
constexpr int32_t FM_NATIVE_RATE = 49716;

constexpr int32_t FM_EG_FULL = 1 << 22;      // eg phase of full attenuation

// ---- Tables ------------------------------------------------------------------------------

// Native-rate steps scaled to the table rate, rounded.
static int32_t Fm_Adjust(int64_t x)
{
    if (fmTableRate == FM_NATIVE_RATE)
        return int32_t(x);
    // With clock 3579545 and rate 44100 the ratio is about 1.1273, so a native step of 1000
    // becomes 1127.
    long double scaled = (long double)x * fmTableClock / 72 / fmTableRate + 0.5L;
    return int32_t(std::trunc(scaled));
}

// Takes a double because LFO steps are tiny: 8.437 per native sample scales to 9.51 at 44100 and
// rounds to 10, while truncating first would give 9.
static int32_t Fm_AdjustLfo(double y)
{
    if (fmTableRate == FM_NATIVE_RATE)
        return int32_t(std::trunc(y));
    return int32_t(std::trunc(y * fmTableClock / 72 / fmTableRate + 0.5));
}

static void Fm_BuildFixedTables(void)
{
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < 256; i++) {
        // The vibrato entries are factors with 8 fraction bits, from 253 to 258, where 256 leaves
        // the pitch unchanged.
        double s = std::sin(2 * pi * i / 256);
        // Vibrato of 13.75 cents either way, tremolo of 0-12 (4.8 dB at 0.375 dB).
        FmPmTable[i] = int32_t(std::trunc(256 * std::pow(2.0, s * 13.75 / 1200)));
        FmAmTable[i] = int32_t(std::trunc((s + 1) * 6.4));
    }
    // The index is attenuation in 0.1875 dB steps: 32 is 6 dB and gives 1025. Entries 256-511 stay
    // 0 so that waveform plus envelope, each at most 255, lands on silence and cannot spill into
    // the negated half.
    for (int i = 0; i < 512; i++) {
        int16_t v = 0;
        if (i < 256)
            v = int16_t(std::trunc(2047 * std::pow(10.0, -0.1875 * i / 20)));
        FmDbToLinear[i] = v;
        FmDbToLinear[512 + i] = int16_t(-v);
    }
    // Set by hand because the logarithm of 0 does not exist. The curve falls fast at first: entry
    // 1 is 127, entry 11 is already 63 and entry 127 is 0.
    FmAttackAdjust[0] = 128;
    for (int i = 1; i < 128; i++)
        FmAttackAdjust[i] =
            uint16_t(int32_t(std::trunc(127 - 128 * std::log(double(i)) / std::log(128.0))));
    for (int f = 0; f < 16; f++)
        for (int block = 0; block < 8; block++)
            for (int tl = 0; tl < 64; tl++)
                for (int kl = 0; kl < 4; kl++) {
                    // Levels count 0.375 dB units, so one TL step is 0.75 dB. With f 15, block 7
                    // and KL 3, d is 42 and adds 112; KL 1 shifts it to 10 and adds 26.
                    int32_t v = 2 * tl;
                    if (kl > 0) {
                        int32_t d = int32_t(std::trunc(FmKeyLevelTable[f] - 6 * (7 - block)));
                        if (d > 0)
                            v += int32_t(std::trunc((d >> (3 - kl)) / 0.375));
                    }
                    FmTotalLevelTable[f][block][tl][kl] = v;
                }
    for (int high = 0; high < 2; high++)
        for (int block = 0; block < 8; block++) {
            FmKeyScaleRateTable[high][block][0] = block >> 1;
            FmKeyScaleRateTable[high][block][1] = block * 2 + high;
        }
    // One quarter of the sine in 0.1875 dB steps; the negative half reads the upper half
    // of FmDbToLinear, the half sine is silent there.
    FmFullSine[0] = 255;
    for (int i = 1; i < 128; i++) {
        // At i = 64 the sine is 0.707, or 3.01 dB down, which is stored as 16.
        int32_t db = -int32_t(std::trunc(20 * std::log10(std::sin(2 * pi * i / 512)) / 0.1875));
        FmFullSine[i] = int16_t(db < 255 ? db : 255);
    }
    // Mirrors the rising quarter into 128-255. This must precede the next loop, which copies the
    // whole positive half.
    for (int i = 0; i < 128; i++)
        FmFullSine[255 - i] = FmFullSine[i];
    for (int i = 256; i < 512; i++)
        FmFullSine[i] = int16_t(FmFullSine[i - 256] + 512);
    for (int i = 0; i < 256; i++)
        FmHalfSine[i] = FmFullSine[i];
    // 255 is 47.8 dB down, which reads as 8 at zero envelope; one more step of attenuation reaches
    // the zero entries.
    for (int i = 256; i < 512; i++)
        FmHalfSine[i] = FmFullSine[0];
    // Each level is 8 envelope units, or 3 dB. Level 15 breaks the pattern and is full
    // attenuation, so decay runs all the way down.
    for (int i = 0; i < 15; i++)
        FmSustainLevelTable[i] = uint32_t(i) << 18;
    FmSustainLevelTable[15] = 1u << 22;
}

// Reads the clock and rate currently set. Slots hold copies of these entries, so a sounding slot
// keeps its old steps until it is updated.
void Fm_BuildRateTables(void)
{
    // The phase is 18 bits per cycle, and half of the shift by 2 undoes the doubled multiplier.
    // Fnum 290, block 4, ML 1 gives 580 << 4 >> 2 = 2320, about 440 Hz at the native rate.
    for (int fnum = 0; fnum < 512; fnum++)
        for (int block = 0; block < 8; block++)
            for (int ml = 0; ml < 16; ml++)
                FmPhaseStepTable[fnum][block][ml] =
                    Fm_Adjust((int64_t(FmMultiplierTable[ml] * fnum) << block) >> 2);
    // Key scaling adds rks / 4 to the rate, capped at 15, and its low two bits refine the step.
    // Rate 5 with rks 6 gives rm 6 and rl 2: attack 18 << 7 = 2304, decay 6 << 5 = 192. Rate 0
    // never moves, and testing for it first also avoids a negative shift. Attack rate 15 needs no
    // step because Fm_StepEnvelope ends it at once.
    for (int rate = 0; rate < 16; rate++)
        for (int rks = 0; rks < 16; rks++) {
            int rm = rate + (rks >> 2);
            rm = rm > 15 ? 15 : rm;
            int rl = rks & 3;
            FmAttackRateTable[rate][rks] =
                rate == 0 || rate == 15 ? 0 : Fm_Adjust(int64_t(3 * (rl + 4)) << (rm + 1));
            FmDecayRateTable[rate][rks] = rate == 0 ? 0 : Fm_Adjust(int64_t(rl + 4) << (rm - 1));
        }
    // 6.4 Hz and 3.7 Hz times 65536, per native sample.
    int32_t native = int32_t(fmTableClock / 72);
    fmPmStep = Fm_AdjustLfo(419430.4 / native);
    fmAmStep = Fm_AdjustLfo(242483.2 / native);
}

// ---- Slots ---------------------------------------------------------------------------

static void Fm_UpdatePhaseStep(FmSlot &s)
{
    // Only the step changes; the running phase is kept, so a pitch change does not restart the
    // wave.
    s.phaseStep = FmPhaseStepTable[s.fnum][s.block][s.patch.ML];
}

static void Fm_UpdateRks(FmSlot &s)
{
    s.rks = FmKeyScaleRateTable[s.fnum >> 8][s.block][s.patch.KR];
}

static void Fm_UpdateTll(FmSlot &s)
{
    // The carrier's volume takes the place of TL.
    s.tll = FmTotalLevelTable[s.fnum >> 5][s.block][s.type ? s.volume : s.patch.TL][s.patch.KL];
}

static void Fm_UpdateWaveform(FmSlot &s)
{
    s.waveform = s.patch.WF ? FmHalfSine : FmFullSine;
}

// Depends on the current mode, patch and rks, so it has to run again after any of them changes.
static void Fm_UpdateEgStep(FmSlot &s)
{
    switch (s.egMode) {
    case FM_EG_ATTACK:
        s.egStep = FmAttackRateTable[s.patch.AR][s.rks];
        break;
    case FM_EG_DECAY:
        s.egStep = FmDecayRateTable[s.patch.DR][s.rks];
        break;
    // Reached only by tones with EG clear: they go on fading at RR while the key is held.
    case FM_EG_SUSTAIN:
        s.egStep = FmDecayRateTable[s.patch.RR][s.rks];
        break;
    case FM_EG_RELEASE:
        // The channel's sustain bit wins and releases slowly at rate 5. Otherwise RR applies to
        // tones with EG set, and the rest, whose RR was already used while the key was held, fall
        // at rate 7.
        if (s.sustain)
            s.egStep = FmDecayRateTable[5][s.rks];
        else if (s.patch.EG)
            s.egStep = FmDecayRateTable[s.patch.RR][s.rks];
        else
            s.egStep = FmDecayRateTable[7][s.rks];
        break;
    default:                                 // settle, sustain hold, finished
        s.egStep = 0;
        break;
    }
}

// The rks update has to come before the envelope step, which uses it as an index.
static void Fm_UpdateAll(FmSlot &s)
{
    Fm_UpdatePhaseStep(s);
    Fm_UpdateRks(s);
    Fm_UpdateTll(s);
    Fm_UpdateWaveform(s);
    Fm_UpdateEgStep(s);
}

// Channel n takes instrument i (0 the user instrument).
static void Fm_LoadPatch(FmChip *chip, int n, int i)
{
    // Replaces only the patch fields. The caller must refresh the cached steps, level and waveform
    // afterwards.
    chip->patchNumber[n] = i;
    const uint8_t *b = i == 0 ? chip->userPatch : FmToneRom[i - 1];
    FmPatch &m = chip->slots[2 * n].patch;
    FmPatch &c = chip->slots[2 * n + 1].patch;
    m.AM = (b[0] >> 7) & 1;
    m.PM = (b[0] >> 6) & 1;
    m.EG = (b[0] >> 5) & 1;
    m.KR = (b[0] >> 4) & 1;
    m.ML = b[0] & 15;
    c.AM = (b[1] >> 7) & 1;
    c.PM = (b[1] >> 6) & 1;
    c.EG = (b[1] >> 5) & 1;
    c.KR = (b[1] >> 4) & 1;
    c.ML = b[1] & 15;
    m.KL = b[2] >> 6;
    m.TL = b[2] & 63;
    c.KL = b[3] >> 6;
    c.WF = (b[3] >> 4) & 1;
    m.WF = (b[3] >> 3) & 1;
    m.FB = b[3] & 7;
    m.AR = b[4] >> 4;
    m.DR = b[4] & 15;
    c.AR = b[5] >> 4;
    c.DR = b[5] & 15;
    m.SL = b[6] >> 4;
    m.RR = b[6] & 15;
    c.SL = b[7] >> 4;
    c.RR = b[7] & 15;
    c.TL = 0;                                // the carrier has no TL or FB of its own
    c.FB = 0;
}

// ---- Registers -----------------------------------------------------------------------

static void Fm_WriteUserPatch(FmChip *chip, uint32_t reg, uint8_t value)
{
    // Reg must be 0-7. Channels playing instrument 0 hear the change at once; the others pick up
    // the new bytes when they next select it.
    chip->userPatch[reg] = value;
    for (int n = 0; n < 6; n++) {
        if (chip->patchNumber[n] != 0)
            continue;
        Fm_LoadPatch(chip, n, 0);
        FmSlot &m = chip->slots[2 * n];
        FmSlot &c = chip->slots[2 * n + 1];
        // Only the cached values that depend on the written byte are recomputed.
        switch (reg) {
        case 0:
        case 1: {
            FmSlot &s = reg == 0 ? m : c;
            Fm_UpdatePhaseStep(s);
            Fm_UpdateRks(s);
            Fm_UpdateEgStep(s);
            break;
        }
        case 2:
            Fm_UpdateTll(m);
            break;
        case 3:
            // The carrier's new KL waits for its next tll update; FB is read live.
            Fm_UpdateWaveform(m);
            Fm_UpdateWaveform(c);
            break;
        case 4:
        case 6:
            Fm_UpdateEgStep(m);
            break;
        default:                             // 5, 7
            Fm_UpdateEgStep(c);
            break;
        }
    }
}

// Bit 0 is fnum bit 8, bits 1-3 the block, bit 4 the key and bit 5 sustain. With a low byte of
// 0x22, writing 0x19 gives fnum 290, block 4, key on.
static void Fm_WriteFnumHigh(FmChip *chip, int n, uint8_t value)
{
    chip->fnumHigh[n] = value;
    FmSlot &m = chip->slots[2 * n];
    FmSlot &c = chip->slots[2 * n + 1];
    int32_t fnum = (value & 1) * 256 + chip->fnumLow[n];
    int32_t block = (value >> 1) & 7;
    m.fnum = c.fnum = fnum;
    m.block = c.block = block;
    // The modulator's flag stays 0, as only the carrier is ever released.
    c.sustain = (value >> 5) & 1;
    if (value & 0x10) {
        // A key already on keeps its envelope.
        for (int k = 0; k < 2; k++) {
            FmSlot &s = chip->slots[2 * n + k];
            // slotOn still holds the state before this write, so only a key going from off to on
            // restarts the envelope and phase.
            if (!chip->slotOn[2 * n + k]) {
                s.egMode = FM_EG_ATTACK;
                s.egPhase = 0;
                s.phase = 0;
            }
        }
        chip->keyState[n] = 1;
    } else {
        // During attack egPhase is progress along the curve, not attenuation, so it is converted
        // first: progress 11 becomes level 63. The modulator keeps its envelope mode.
        if (chip->slotOn[2 * n + 1]) {
            // Released from the attenuation reached so far, not from full volume.
            if (c.egMode == FM_EG_ATTACK)
                c.egPhase = int32_t(FmAttackAdjust[c.egPhase >> 15]) << 15;
            c.egMode = FM_EG_RELEASE;
        }
        chip->keyState[n] = 0;
    }
    // Has to follow the mode, fnum and block changes above, because every cached value is derived
    // from them.
    Fm_UpdateAll(m);
    Fm_UpdateAll(c);
    // Done last, since the key edge tests above need the old flags.
    for (int k = 0; k < 6; k++)
        chip->slotOn[2 * k] = chip->slotOn[2 * k + 1] = (chip->fnumHigh[k] >> 4) & 1;
}

void Fm_WriteRegister(FmChip *chip, uint32_t reg, uint32_t value)
{
    if (!chip)
        return;
    reg &= 0x3F;
    uint8_t v = uint8_t(value);
    if (reg < 8) {
        Fm_WriteUserPatch(chip, reg, v);
        return;
    }
    int n = int(reg & 15);
    if (n > 5)
        return;                              // no rhythm section, no test register
    FmSlot &m = chip->slots[2 * n];
    FmSlot &c = chip->slots[2 * n + 1];
    switch (reg & 0x30) {
    case 0x10:
        chip->fnumLow[n] = v;
        // Bit 8 comes from the last high write; the key state and envelope are untouched.
        m.fnum = c.fnum = (chip->fnumHigh[n] & 1) * 256 + v;
        Fm_UpdateAll(m);
        Fm_UpdateAll(c);
        break;
    case 0x20:
        Fm_WriteFnumHigh(chip, n, v);
        break;
    case 0x30:
        chip->instrumentVolume[n] = v;
        Fm_LoadPatch(chip, n, v >> 4);
        // Scaled to TL units: one volume step is 4 x 0.75 = 3 dB, and 15 gives 45 dB of
        // attenuation.
        c.volume = (v & 15) * 4;
        Fm_UpdateAll(m);
        Fm_UpdateAll(c);
        break;
    default:                                 // $08-$0F
        break;
    }
}

void Fm_WritePort(FmChip *chip, uint32_t port, uint32_t value)
{
    if (!chip)
        return;
    // Even ports latch a register number, odd ports write to it. The latch stays, so repeated data
    // writes reach the same register.
    if (port & 1)
        Fm_WriteRegister(chip, uint32_t(chip->addressLatch), value);
    else
        chip->addressLatch = int32_t(value);
}

// ---- Life cycle ----------------------------------------------------------------------

FmChip *Fm_Create(uint32_t clock, int32_t rate)
{
    if (clock != fmTableClock) {
        fmTableClock = clock;
        Fm_BuildFixedTables();
    }
    if (rate != fmTableRate) {
        fmTableRate = rate;
        Fm_BuildRateTables();
    }
    // Any nonzero value makes creation fail, after the tables have been built.
    if (fmCreateFailures)
        return nullptr;
    // Zeroed because Fm_Reset leaves quality and the two resampling samples alone. The caller owns
    // the chip and frees it with Fm_Destroy.
    FmChip *chip = static_cast<FmChip *>(std::calloc(1, sizeof(FmChip)));
    if (!chip)
        return nullptr;
    chip->mask = 0;
    Fm_Reset(chip);
    return chip;
}

void Fm_Destroy(FmChip *chip)
{
    std::free(chip);
}

void Fm_Reset(FmChip *chip)
{
    if (!chip)
        return;
    chip->addressLatch = 0;
    chip->lastOutput = 0;
    chip->pmPhase = 0;
    chip->amPhase = 0;
    chip->mask = 0;
    for (int i = 0; i < 12; i++) {
        FmSlot &s = chip->slots[i];
        s.type = i & 1;
        s.feedback = 0;
        s.output[0] = s.output[1] = 0;
        s.phase = s.phaseStep = s.pgout = 0;
        s.fnum = s.block = s.volume = s.sustain = 0;
        s.tll = s.rks = s.egStep = s.egout = 0;
        s.waveform = FmFullSine;
        s.egMode = FM_EG_SETTLE;
        s.egPhase = FM_EG_FULL;
    }
    for (int n = 0; n < 6; n++)
        chip->keyState[n] = 0;
    // Clearing through the normal write path also fills the cached steps and levels. The slot
    // types and modes must already be set, as the updates read them.
    for (uint32_t reg = 0; reg < 0x40; reg++)
        Fm_WriteRegister(chip, reg, 0);
    // Sample periods in units of 2^-31 second: 44100 Hz gives 48695 and a native 49715 Hz gives
    // 43195. Fm_Calc compares the two.
    chip->realStep = fmTableRate > 0 ? (1u << 31) / uint32_t(fmTableRate) : 0;
    chip->chipTime = 0;
    chip->chipStep = fmTableClock >= 72 ? (1u << 31) / (fmTableClock / 72) : 0;
}

void Fm_SetRate(FmChip *chip, int32_t rate)
{
    // In quality mode the tables are built unscaled, since the chip then runs at its native rate
    // and Fm_Calc resamples. The output rate is put back afterwards because Fm_Reset derives
    // realStep from it.
    fmTableRate = chip && chip->quality ? FM_NATIVE_RATE : rate;
    Fm_BuildRateTables();
    fmTableRate = rate;
}

void Fm_SetQuality(FmChip *chip, int32_t flag)
{
    if (!chip)
        return;
    // Stored before the rebuild, because Fm_SetRate reads it to choose the table rate.
    chip->quality = flag;
    Fm_SetRate(chip, fmTableRate);
}

uint32_t Fm_SetMask(FmChip *chip, uint32_t mask)
{
    if (!chip)
        return 0;
    uint32_t previous = chip->mask;
    chip->mask = mask;
    return previous;
}

uint32_t Fm_ToggleMask(FmChip *chip, uint32_t bits)
{
    if (!chip)
        return 0;
    uint32_t previous = chip->mask;
    chip->mask ^= bits;
    return previous;
}

// Brings cached values into line with the current tables and patches without moving phases or
// envelope positions.
void Fm_RefreshAll(FmChip *chip)
{
    if (!chip)
        return;
    for (int i = 0; i < 12; i++)
        Fm_UpdateAll(chip->slots[i]);
}

// ---- Samples ---------------------------------------------------------------------------

static inline void Fm_StepLfo(FmChip *chip)
{
    // The 16-bit phases wrap by masking, and their top 8 bits index the 256-entry tables. All
    // channels share both LFOs.
    chip->pmPhase = (chip->pmPhase + fmPmStep) & 0xFFFF;
    chip->amPhase = (chip->amPhase + fmAmStep) & 0xFFFF;
    chip->amValue = FmAmTable[chip->amPhase >> 8];
    chip->pmValue = FmPmTable[chip->pmPhase >> 8];
}

static inline void Fm_StepEnvelope(FmSlot &s, int32_t amValue)
{
    int32_t e;
    switch (s.egMode) {
    case FM_EG_ATTACK:
        // The index stays below 128 because attack stores a new phase only while it is under full
        // scale.
        e = FmAttackAdjust[s.egPhase >> 15];
        // Ends once the next phase reaches full scale. (At low rates a step that grew in
        // mid-attack can jump past bit 22 to where it is clear again.)
        if (s.egPhase + s.egStep >= FM_EG_FULL || s.patch.AR == 15) {
            // From here egPhase means attenuation instead of attack progress, so decay starts at
            // 0, full volume.
            s.egPhase = 0;
            s.egMode = FM_EG_DECAY;
            s.egStep = FmDecayRateTable[s.patch.DR][s.rks];
            e = 0;
        } else {
            s.egPhase += s.egStep;
        }
        break;
    case FM_EG_DECAY: {
        // The output uses the phase from before this step; the move is heard on the next sample.
        e = s.egPhase >> 15;
        s.egPhase += s.egStep;
        int32_t level = int32_t(FmSustainLevelTable[s.patch.SL]);
        if (s.egPhase >= level) {
            // Clamped so that sustain starts exactly at the level even when the step overshoots.
            s.egPhase = level;
            if (s.patch.EG) {
                s.egMode = FM_EG_SUSTAIN_HOLD;
                s.egStep = 0;
            } else {
                s.egMode = FM_EG_SUSTAIN;
                s.egStep = FmDecayRateTable[s.patch.RR][s.rks];
            }
        }
        break;
    }
    case FM_EG_SUSTAIN_HOLD:
        e = s.egPhase >> 15;
        // A user patch write can clear EG while the note is held, and the hold then turns into a
        // fade.
        if (!s.patch.EG) {
            s.egMode = FM_EG_SUSTAIN;
            s.egStep = FmDecayRateTable[s.patch.RR][s.rks];
        }
        break;
    case FM_EG_SUSTAIN:
    case FM_EG_RELEASE: {
        int32_t old = s.egPhase;
        e = old >> 15;
        s.egPhase += s.egStep;
        // Tested on the old phase, so one sample at full attenuation passes before the slot
        // finishes. A finished carrier removes its channel from the sum.
        if (old >= FM_EG_FULL) {
            s.egMode = FM_EG_FINISHED;
            e = 127;
        }
        break;
    }
    default:                                 // settle, finished
        e = 127;
        break;
    }
    // Doubling turns 0.375 dB units into the 0.1875 dB steps of FmDbToLinear: e 10 with tll 20
    // gives 60, or 11.25 dB.
    int32_t out = 2 * (e + s.tll) + (s.patch.AM ? amValue : 0);
    s.egout = out < 255 ? out : 255;
}

// Steps 1-3 of one sample: LFO, phases and envelopes, the channel sum.
static inline int16_t Fm_NativeSample(FmChip *chip)
{
    Fm_StepLfo(chip);
    for (int i = 0; i < 12; i++) {
        FmSlot &s = chip->slots[i];
        // Step 2320 swings between 2292 and 2338 as pmValue goes from 253 to 258.
        int32_t step = s.patch.PM ? (chip->pmValue * s.phaseStep) >> 8 : s.phaseStep;
        s.phase = (s.phase + step) & 0x3FFFF;
        s.pgout = s.phase >> 9;
        Fm_StepEnvelope(s, chip->amValue);
    }
    int16_t sum = 0;
    for (int n = 0; n < 6; n++) {
        FmSlot &m = chip->slots[2 * n];
        FmSlot &c = chip->slots[2 * n + 1];
        // Phases and envelopes have already advanced, so an unmasked channel comes back in its
        // right place. The outputs and feedback of a skipped channel stay frozen.
        if ((chip->mask >> n) & 1 || c.egMode == FM_EG_FINISHED)
            continue;
        m.output[1] = m.output[0];
        if (m.egout == 255) {
            m.output[0] = 0;
        } else {
            // Feedback is the mean of the modulator's last two outputs, shifted right by 1 at FB 7
            // and by 7 at FB 1. Masking with 511 wraps negative sums too.
            int32_t index = m.pgout;
            if (m.patch.FB > 0)
                index = (m.pgout + (m.feedback >> (8 - m.patch.FB))) & 511;
            m.output[0] = FmDbToLinear[m.waveform[index] + m.egout];
        }
        m.feedback = (m.output[0] + m.output[1]) >> 1;
        // The same mean serves as the carrier's phase offset, whatever FB is.
        int32_t modulation = m.feedback;
        c.output[1] = c.output[0];
        if (c.egout == 255)
            c.output[0] = 0;
        else
            c.output[0] = FmDbToLinear[c.waveform[(c.pgout + modulation) & 511] + c.egout];
        // Averaging two carrier outputs smooths the wave. Six channels of at most 2047 reach
        // 12282, which fits 16 bits.
        sum = int16_t(sum + ((c.output[0] + c.output[1]) >> 1));
    }
    return sum;
}

int32_t Fm_Fill(FmChip *chip, int32_t *buffer, int count, int shift)
{
    int32_t added = 0;
    if (!chip)
        return 0;
    for (int i = 0; i < count; i++) {
        // The offset makes each sample non-negative before the shift: silence at shift 4 adds
        // 524288. Values are added to the buffer, and the last one is returned, or 0 if count is
        // 0.
        added = (int32_t(Fm_NativeSample(chip)) + 0x8000) << shift;
        buffer[i] += added;
    }
    return added;
}

int16_t Fm_Calc(FmChip *chip)
{
    if (!chip)
        return 0;
    // Without quality the tables are already scaled to the output rate, so one step makes one
    // output sample.
    if (!chip->quality) {
        chip->lastOutput = Fm_NativeSample(chip);
        return int16_t(chip->lastOutput);
    }
    // Runs the chip until its newest sample is at or past the output moment, keeping the one
    // before it for interpolation.
    while (chip->chipTime < chip->realStep) {
        chip->prevSample = chip->nextSample;
        chip->chipTime += chip->chipStep;
        chip->nextSample = Fm_NativeSample(chip);
    }
    chip->chipTime -= chip->realStep;
    // chipTime is now how far the newest sample lies ahead. On the first call at 44100 Hz it is 2
    // x 43195 - 48695 = 37695, so the previous sample weighs 37695 and the newest 5500.
    int64_t weighted = int64_t(chip->nextSample) * (chip->chipStep - chip->chipTime) +
                       int64_t(chip->prevSample) * chip->chipTime;
    chip->lastOutput = int16_t(chip->chipStep ? weighted / chip->chipStep : 0);
    return int16_t(chip->lastOutput);
}
