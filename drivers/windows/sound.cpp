/*
 * Defines the sound output's shared state and the calls around it. The queries for write space,
 * writable samples and latency all answer 0, and a write reports 0 bytes taken whatever count it
 * is given.
 */
#include "drivers/windows/sound.h"

// Minimal bodies until the sound output is built.
SoundState soundState;
int soundMuted;
// Starts null, like soundDlg, so it needs a test before a call through it.
void (*SndCaptureHook)(const void *data, int bytes);
PlatDlg *soundDlg;

int Snd_Init(void) { return 0; }
void Snd_Shutdown(void) {}
void Snd_EnsurePlaying(void) {}
int Snd_GetWriteSpace(void) { return 0; }
int Snd_WritableSamples(void) { return 0; }
int Snd_LatencySamples(void) { return 0; }
void Snd_Silence(void) {}
int Snd_WriteBytes(const uint8_t *data, int count) { (void)data; (void)count; return 0; }
void Snd_WriteSamples(const int32_t *samples, int count) { (void)samples; (void)count; }
void Snd_UpdateLatency(void) {}
void Snd_ToggleMute(void) {}
void Snd_ChangeVolume(int step) { (void)step; }
void Snd_SilenceOnModal(const PlatEvent *event) { (void)event; }
int Snd_LogAs(void) { return 0; }
void Snd_EndLog(void) {}
void SoundDlg_Show(void) {}
intptr_t SoundDlg_Proc(PlatDlg *dialog, const PlatDlgEvent *event) { (void)dialog; (void)event; return 0; }
void SoundDlg_UpdateControls(PlatDlg *dialog) { (void)dialog; }
