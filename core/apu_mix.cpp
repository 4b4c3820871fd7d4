/*
 * Holds the mixer's shared buffers, tables and settings, zeroed at start-up as globals, beside
 * render and configuration functions that change none of them. Output is read through
 * Apu_GetOutput.
 */
#include "core/apu.h"

// Minimal bodies until this module is built.
uint32_t ApuCycleBuffer[APU_CYCLE_BUFFER_WORDS];
int32_t ApuSampleSums[APU_MAX_SAMPLES];
int32_t apuTimeOffset;
uint32_t apuLowQualityStep;
uint32_t apuCounterStep;
int32_t ApuRenderPositions[5];
int32_t SQUARE_MIX_TABLE[32];
int32_t TND_MIX_TABLE[256];
void Apu_RenderNothing(void) {}
// Every slot holds a callable function, so a call through the initial table is valid where a null
// entry would crash.
void (*ApuRenderers[5])(void) = { Apu_RenderNothing, Apu_RenderNothing, Apu_RenderNothing,
                                  Apu_RenderNothing, Apu_RenderNothing };
void Apu_RenderSquaresLq(void) {}
void Apu_RenderTndLq(void) {}
void Apu_RenderSquare1Hq(void) {}
void Apu_RenderSquare2Hq(void) {}
void Apu_RenderDmcHq(void) {}
void Apu_RenderTriangleHq(void) {}
void Apu_RenderNoiseHq(void) {}
int32_t Apu_NowCycle(void) { return 0; }
int32_t Apu_NowSixteenth(void) { return 0; }
ExpansionSoundSlots ExpansionSoundHooks;
int32_t SoundOutput[APU_MAX_SAMPLES];
int32_t soundOutputCount;
int32_t apuRate;
int32_t apuQuality;
void Apu_Configure(void) {}
void Apu_SetRate(int rate) { (void)rate; }
void Apu_SetQuality(int quality) { (void)quality; }
void Apu_SetVolume(int percent) { (void)percent; }
void Apu_SetLowpass(int on) { (void)on; }
int Apu_FlushFrame(void) { return 0; }
// Hands out the shared buffer itself, not a copy: the caller must not free it, and later writes to
// it show through.
int Apu_GetOutput(int32_t **samples) { *samples = SoundOutput; return soundOutputCount; }
