#pragma once
// The FM synthesis chip inside the Konami VRC7: a reduced YM2413 with six two-operator
// channels (twelve slots, a modulator and a carrier per channel), fifteen built-in
// instruments and one user instrument, an LFO for tremolo and vibrato, no rhythm section
// and no test register. The VRC7 board (boards/konami/vrc7.cpp) is its user.
//
// The model renders one sample per step at the output rate. All chips share one set of
// lookup tables, built for a clock and an output rate with sine, logarithms and powers;
// every per-sample step is integer arithmetic and table lookups.
//
// Units: attenuation in steps of 0.1875 dB (the index of FmDbToLinear); envelope and
// total-level values in steps of 0.375 dB, doubled before use; phases are unsigned
// fixed-point counters kept in signed 32-bit fields.

#include <cstdint>

// One slot's instrument parameters, loaded from the eight instrument bytes.
struct FmPatch {
    int32_t TL;                              // total level 0-63 (modulator only)
    int32_t FB;                              // feedback 0-7 (modulator only)
    int32_t EG;                              // 1: sustained envelope
    int32_t ML;                              // frequency multiple 0-15
    int32_t AR, DR, SL, RR;                  // attack, decay, sustain level, release 0-15
    int32_t KR;                              // key-scale rate 0-1
    int32_t KL;                              // key-scale level 0-3
    int32_t AM;                              // tremolo on
    int32_t PM;                              // vibrato on
    int32_t WF;                              // waveform: 0 full sine, 1 half sine
};

// Envelope modes of FmSlot.egMode.
constexpr int32_t FM_EG_SETTLE = 0;          // silent: the state after reset
constexpr int32_t FM_EG_ATTACK = 1;
constexpr int32_t FM_EG_DECAY = 2;
constexpr int32_t FM_EG_SUSTAIN_HOLD = 3;
constexpr int32_t FM_EG_SUSTAIN = 4;         // decaying with RR
constexpr int32_t FM_EG_RELEASE = 5;
constexpr int32_t FM_EG_FINISHED = 6;

struct FmSlot {
    FmPatch patch;
    int32_t type;                            // 0 modulator, 1 carrier
    int32_t feedback;                        // modulator: the mean of its last two outputs
    int32_t output[2];                       // the last two outputs, newest first
    const int16_t *waveform;                 // FmFullSine or FmHalfSine
    int32_t phase;                           // 18 bits used
    int32_t phaseStep;
    int32_t pgout;                           // phase >> 9, 0-511
    int32_t fnum;                            // 9 bits
    int32_t block;                           // 3 bits
    int32_t volume;                          // carrier: 0-60, the channel volume times 4
    int32_t sustain;                         // carrier: the sustain bit of $20-$25
    int32_t tll;                             // total level including key scaling
    int32_t rks;                             // key-scale rate index
    int32_t egMode;                          // FM_EG_
    int32_t egPhase;                         // 2^22 is full attenuation
    int32_t egStep;
    int32_t egout;                           // final attenuation 0-255
};

struct FmChip {
    int32_t addressLatch;                    // Fm_WritePort's register address
    int32_t lastOutput;                      // of Fm_Calc
    uint32_t realStep;                       // 2^31 / output rate
    uint32_t chipTime;
    uint32_t chipStep;                       // 2^31 / (clock / 72)
    int32_t prevSample, nextSample;          // native samples around chipTime (quality mode)
    uint8_t fnumLow[6];                      // $10-$15
    uint8_t fnumHigh[6];                     // $20-$25: bit 0 fnum bit 8, bits 1-3 block,
                                             // bit 4 key, bit 5 sustain
    uint8_t instrumentVolume[6];             // $30-$35: instrument (bits 4-7), volume
    uint8_t userPatch[8];                    // $00-$07
    int32_t slotOn[12];                      // key bit of each channel, per slot
    int32_t pmPhase, pmValue;                // 16-bit phase
    int32_t amPhase, amValue;
    int32_t quality;                         // Fm_Calc renders at the native rate
    int32_t patchNumber[6];                  // instrument of each channel, 0 the user one
    int32_t keyState[6];
    FmSlot slots[12];                        // slot 2n modulator, 2n + 1 carrier of channel n
    uint32_t mask;                           // bit n silences channel n
};

// The shared tables, built by Fm_Create (rate-independent ones when the clock changes,
// the rate tables when the rate changes). All truncation is toward zero.
extern int32_t FmPmTable[256];
extern int32_t FmAmTable[256];
extern int16_t FmDbToLinear[1024];
extern uint16_t FmAttackAdjust[128];
extern int32_t FmTotalLevelTable[16][8][64][4];  // by fnum >> 5, block, TL, KL
extern int32_t FmKeyScaleRateTable[2][8][2];     // by fnum >> 8, block, KR
extern int16_t FmFullSine[512];
extern int16_t FmHalfSine[512];
extern const double FmKeyLevelTable[16];
extern const int32_t FmMultiplierTable[16];
extern uint32_t FmSustainLevelTable[16];
extern int32_t FmPhaseStepTable[512][8][16];     // by fnum, block, ML
extern int32_t FmAttackRateTable[16][16];        // by AR, rks
extern int32_t FmDecayRateTable[16][16];         // by rate, rks
extern int32_t fmPmStep, fmAmStep;
// The fifteen built-in instruments, instrument 1 first.
extern const uint8_t FmToneRom[15][8];

// Test hook: while non-zero, every Fm_Create fails as a failed allocation would.
extern int fmCreateFailures;

// A new chip for the clock (Hz, 3579545 on the VRC7) and output rate (Hz), reset; null
// when the allocation fails.
FmChip *Fm_Create(uint32_t clock, int32_t rate);
// Releases the chip; null is ignored.
void Fm_Destroy(FmChip *chip);
// Silences and clears the chip: every slot settled, every register $00-$3F written with
// 0. A null chip is ignored.
void Fm_Reset(FmChip *chip);
// Register (taken AND $3F) gets value; unused registers are ignored.
void Fm_WriteRegister(FmChip *chip, uint32_t reg, uint32_t value);
// Odd port: value to the register in the latch; even port: value into the latch.
void Fm_WritePort(FmChip *chip, uint32_t port, uint32_t value);
// For each of count samples adds (channel sum + $8000) << shift to the next buffer word;
// returns the last amount added (0 when count is 0).
int32_t Fm_Fill(FmChip *chip, int32_t *buffer, int count, int shift);
// One 16-bit sample without offset; in quality mode rendered at the native rate and
// interpolated.
int16_t Fm_Calc(FmChip *chip);
// Rebuilds the rate tables (for the native 49716 Hz in quality mode) and remembers rate.
// Slots keep their steps until their next register update.
void Fm_SetRate(FmChip *chip, int32_t rate);
void Fm_SetQuality(FmChip *chip, int32_t flag);
// Both return the previous mask (0 for a null chip).
uint32_t Fm_SetMask(FmChip *chip, uint32_t mask);
uint32_t Fm_ToggleMask(FmChip *chip, uint32_t bits);
// Recomputes phase step, rks, tll, waveform and eg step of all twelve slots.
void Fm_RefreshAll(FmChip *chip);
// Builds FmPhaseStepTable, FmAttackRateTable, FmDecayRateTable, fmPmStep and fmAmStep for
// the shared clock and rate.
void Fm_BuildRateTables(void);
