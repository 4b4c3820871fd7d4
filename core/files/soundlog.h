#pragma once
// The sound log: every frame's output samples as 16-bit mono PCM in a WAV file. The file
// is written under a temporary name beside the target and renamed when the log ends; its
// header sizes are refreshed about once a second, so a file left by a crash still reads.

#include <cstdint>

// Starts a log at the current output rate. 0 when sound is off or the file cannot be
// created (reported).
int Wav_Begin(const char *path);
// Appends the low 16 bits of each sample. Called by Apu_FlushFrame every frame; does
// nothing while no log is open. A write failure, a change of the output rate or a file
// about to pass 4 GiB ends the log with a message.
void Wav_Write(const int32_t *samples, int count);
// Ends the log: final sizes, then the rename. Returns 1 when a log was open, else 0.
int Wav_End(void);
// Non-zero while a log is open.
int Wav_IsLogging(void);
// Data bytes at which a log ends (just below the 4 GiB the size fields can hold); tests
// lower it.
extern uint32_t wavMaxDataBytes;
