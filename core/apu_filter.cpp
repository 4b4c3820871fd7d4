/*
 * Defines the sound filter interface with bodies that leave the sample buffers untouched and
 * report zero or null results.
 */
#include "core/apu.h"

// Minimal bodies until this module is built.
void SoundFilter_Setup(int rate) { (void)rate; }
// leftover is written unconditionally, so it must point to a valid int.
int SoundFilter_Resample(const uint32_t *input, int32_t *output, int inputCount, int *leftover)
{
    (void)input; (void)output; (void)inputCount; *leftover = 0; return 0;
}
void SoundFilter_Output(int32_t *input, int32_t *output, int count) { (void)input; (void)output; (void)count; }
void SoundFilter_LowPass(int32_t *samples, int count) { (void)samples; (void)count; }
int SoundFilter_TableIndex(int pal, int rate) { (void)pal; (void)rate; return 0; }
// Null for every quality and index: check before indexing.
const int32_t *SoundFilter_HalfTable(int quality, int index) { (void)quality; (void)index; return nullptr; }
