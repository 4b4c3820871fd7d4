#pragma once
// The sound ring: a looping buffer of mono PCM bytes that a device plays from, with a
// play cursor and locks of one or two regions (the second at the ring's start when the
// span wraps). The device keeps playing stale contents when nobody writes. The SDL
// backend feeds a real audio device from the ring; the headless one consumes it at the
// sample rate of the virtual clock (PlatTime_Sleep) and records what it played.

#include "platform/plat.h"

enum {
    PLAT_AUDIO_RING_BYTES = 65536,           // the secondary ring
    PLAT_AUDIO_PRIMARY_BYTES = 16384,        // the ring that stands in for the primary
};

PlatResult PlatAudio_Open(void);
// writePrimary: the program writes the primary buffer itself. The SDL backend grants
// it (the primary is a ring of PLAT_AUDIO_PRIMARY_BYTES).
PlatResult PlatAudio_SetLevel(bool writePrimary);
void PlatAudio_Caps(bool *emulated, bool *primary16, bool *secondary16);
PlatResult PlatAudio_CreatePrimary(void);
// Rate in Hz (8000-192000), bits 8 or 16, mono.
PlatResult PlatAudio_SetFormat(int rate, int bits);
PlatResult PlatAudio_GetFormat(int *rate, int *bits);
// The primary's own size, in bytes.
int PlatAudio_PrimarySize(void);
// Creates the ring the device plays: `bytes` of a secondary buffer, or 0 to play the
// primary itself. globalFocus: keep playing while the program is inactive (without
// it the device plays silence then). The ring starts filled with silence, stopped, at
// position 0.
PlatResult PlatAudio_CreateRing(int bytes, bool globalFocus);
int PlatAudio_RingSize(void);

void PlatAudio_Status(bool *playing, bool *lost);
PlatResult PlatAudio_Restore(void);
PlatResult PlatAudio_Play(void);             // looping
void PlatAudio_Stop(void);
void PlatAudio_SetPlayPos(int offset);
int PlatAudio_PlayCursor(void);              // bytes, 0..ring size - 1

// Locks len bytes (at most the ring size) from offset (taken modulo the ring size).
// The first region runs to the end of the ring at most; the second (null, 0 when not
// needed) starts at the ring's start. Unlock with the same regions.
PlatResult PlatAudio_Lock(int offset, int len, void **p1, int *n1, void **p2, int *n2);
void PlatAudio_Unlock(void *p1, int n1, void *p2, int n2);
// Releases the ring and the primary and closes the device.
void PlatAudio_Close(void);
