#include "core/soundlog.h"

// Minimal bodies until this module is built.
int Wav_Begin(const char *path) { (void)path; return 0; }
void Wav_Write(const int32_t *samples, int count) { (void)samples; (void)count; }
int Wav_End(void) { return 0; }
int Wav_IsLogging(void) { return 0; }
