#pragma once
// The Disk System's sound channel: a 64-step wavetable of 6-bit samples played at a
// 12-bit frequency that a 32-step table of modulation deltas bends up and down, with a
// volume envelope and a modulation envelope. Registers at $4040-$4092. It runs on an
// internal clock of half the NTSC CPU clock (894,886.36 Hz, also on PAL) and renders
// into the sound unit's buffers through ExpansionSoundHooks: sixteenths of an output
// sample at quality 0, one word per CPU cycle at the higher qualities.
//
// The Disk System powers it at every power-on; the NSF player for files using this chip.

#include <cstdint>

// ---- Channel state (tags of FdsSound_AddStateEntries in brackets) ----------------------

extern uint64_t fdsStep;                     // accumulator increment per render position
extern int64_t fdsAccumulator;               // clock accumulator
extern int64_t fdsEnvelopeTimer;             // internal clocks until the next envelope tick
extern int32_t fdsWaveFrequency;             // 12-bit frequency, doubled each sub-step ("B60")
extern int32_t fdsWaveNext;                  // last candidate phase ("B66")
extern int32_t fdsWavePhase;                 // 25 bits; the top 6 pick the sample ("B68")
extern int32_t fdsModAccumulator;            // bits 13-17 pick the modulation entry ("B76")
extern int32_t fdsSubStep;                   // 0-7 ("CLOC")
extern uint8_t fdsModMultiplier;             // 128 + modulation, one bit per sub-step ("B88")
extern uint8_t FdsGains[2];                  // volume gain, modulation gain, 0-63 ("AMPL")
extern uint8_t FdsModTable[32];              // modulation deltas, 3 bits each ("MWAV")
extern uint8_t FdsWaveTable[64];             // wave samples, 6 bits each ("WAVE")
// Last values written to $4080-$408A ("SPSG"). Byte 5 (the $4085 value) is also the
// write position of FdsModTable.
extern uint8_t FdsSoundRegisters[11];
// Tick counters of the volume and modulation envelopes: neither saved nor cleared at
// power-on (they only shape the sound).
extern int32_t FdsEnvelopeCounters[2];
// How far the channel has been rendered: sixteenths at quality 0, cycle index above.
extern int32_t fdsRenderPosition;

// ---- Operations ------------------------------------------------------------------------

// Clears the channel (not the envelope counters or the render position), installs the
// registers and sets the sound hooks.
void FdsSound_Power(void);
// The step for the current quality and rate (when sound is on), then the bus handlers
// of $4040-$4092, whatever the rate: what a game reads never depends on the sound setting.
void FdsSound_SetRate(void);
// The ten state entries, in the file's order.
void FdsSound_AddStateEntries(void);
// After a state load: brings every loaded item back into the range the channel uses.
void FdsSound_AfterStateLoad(void);

// Render up to the current CPU time (quality 0, and the higher qualities).
void FdsSound_RenderLow(void);
void FdsSound_RenderHigh(void);
// The flush's hooks: render, then restart at newStart (quality 0); restart only (high).
void FdsSound_FillLow(int newStart);
void FdsSound_RestartHigh(int newStart);
// One envelope tick (both envelopes).
void FdsSound_ClockEnvelopes(void);

// Bus handlers.
uint8_t FdsSound_ReadWave(uint32_t address);            // $4040-$407F
void FdsSound_WriteWave(uint32_t address, uint8_t v);   // $4040-$407F
void FdsSound_WriteRegister(uint32_t address, uint8_t v); // $4080-$408A
uint8_t FdsSound_ReadGain(uint32_t address);            // $4090-$4092
