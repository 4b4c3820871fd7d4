#pragma once
// Sound output: the core's samples played through the platform's sound ring (a looping
// buffer of 8- or 16-bit mono PCM). A write position is kept a fixed latency ahead of the
// play cursor; writes wait while the ring is full, which is what paces emulation while
// sound is on. Also the mute and volume commands, the sound log's file dialog and the
// modeless "SOUNDCONFIG" dialog.
//
// Settings (settings.h): "sound" (soundchoice; soundon tells whether sound runs),
// soundrate, soundbuftime (latency, ms), soundoptions (SOPT_ bits), soundquality,
// soundvolume. A device that fails to start (none, or a busy one) leaves the program
// silent for the run only: the stored choice stays on.

#include <cstdint>

struct PlatDlg;
struct PlatDlgEvent;
struct PlatEvent;

// soundoptions bits.
constexpr int SOPT_FORCE_8BIT = 0x1;
constexpr int SOPT_SECONDARY_BUFFER = 0x2;
constexpr int SOPT_GLOBAL_FOCUS = 0x4;

// Entries of the conversion buffer: the most samples converted in one piece.
constexpr int SND_CONVERT_SAMPLES = 3840;

// The sound state: one instance.
struct SoundState {
    int open;                                // the device and its ring exist
    int ringSize;                            // bytes
    int latencyBytes;                        // soundrate * soundbuftime / 1000, x2 at 16 bits
    int writePos;                            // ring offset of the next write
    int sampleShift;                         // 1 for 16-bit output, 0 for 8-bit
    int lockFailReported;                    // a failed lock was logged once
};
extern SoundState soundState;
// While set, writes store silence instead of samples.
extern int soundMuted;

// Opens the device and its ring; 1 on success (the core's output rate then becomes
// soundrate), 0 on failure with the reason reported (everything opened is released).
int Snd_Init(void);
// The core stops producing samples; ring and device are released.
void Snd_Shutdown(void);
// Restores a lost ring; starts a stopped ring from position 0.
void Snd_EnsurePlaying(void);
// Bytes that may be written now: up to the play cursor plus the latency. A ring that
// ran dry puts the writer at that point: 0, or the whole ring when the point lay past
// the ring's end.
int Snd_GetWriteSpace(void);
// Samples that may be written now (0 while sound is off); the latency in samples.
int Snd_WritableSamples(void);
int Snd_LatencySamples(void);
// Fills the whole ring with silence (the write position stays). Called before modal
// loops, which stop the main loop while the ring keeps playing.
void Snd_Silence(void);
// Writes count bytes, waiting 1 ms at a time for room. 1 on success, 0 when sound is
// off or the ring could not be locked.
int Snd_WriteBytes(const uint8_t *data, int count);
// Converts count core samples (16-bit values in 32-bit ints) to the ring's format, in
// pieces of at most SND_CONVERT_SAMPLES, and writes them (waiting for room); each
// converted piece goes to a running video capture too (Avi_WriteAudio).
void Snd_WriteSamples(const int32_t *samples, int count);
// Recomputes the latency from soundrate and soundbuftime.
void Snd_UpdateLatency(void);

// Press function of "Sound Mute Toggle".
void Snd_ToggleMute(void);
// Host service: -1 volume down 10, 0 normal (100), +1 up 10 (0-150); unmutes.
void Snd_ChangeVolume(int step);
// Silences the ring for the window events that start one of the system's modal loops
// (frame button presses, scroll bars, the menu loop). Window event handlers call it first.
void Snd_SilenceOnModal(const PlatEvent *event);

// Ends a running sound log, asks for a file ("Log Sound As...") and starts logging to
// it; non-zero when a log was started.
int Snd_LogAs(void);
void Snd_EndLog(void);

// The sound settings dialog "SOUNDCONFIG" (modeless; focused when already open).
extern PlatDlg *soundDlg;
void SoundDlg_Show(void);
intptr_t SoundDlg_Proc(PlatDlg *dialog, const PlatDlgEvent *event);
void SoundDlg_UpdateControls(PlatDlg *dialog);
