#pragma once
// Input movies: recording and playing back the pad bytes and console commands of every
// frame, with re-recording through save states.

#include <cstdint>
#include <cstdio>

#include "core/state.h"

// While recording, appends a console command record (reset 1, power 2, ...).
void Movie_RecordCommand(int code);
// Stops playback or finishes recording; nothing when no movie runs.
void Movie_Stop(void);
// Notes which of the ten movie slot files exist (at every game load).
void Movie_ScanSlots(void);
// 0 none, below 0 playing, above 0 recording.
int Movie_GetMode(void);
int Movie_IsPlaying(void);
int Movie_IsRecording(void);
// Slot -1 hides the movie slot bar and returns 0; otherwise makes the slot current and
// returns the one that was current before.
int Movie_SelectSlot(int slot, int showMessage);

// ---- What the save-state file carries of the movie ------------------------------------

// Save-state section 6, always written: "JOOP" the movie pads (4 plain bytes), then as
// 4-byte numbers "FTS " frames since the last record, "NXTS" pending delta, "NXTD"
// pending record, "FPTR" stream position, "FCNT" frame count. Ends with a null row.
extern StateEntry MovieStateEntries[];
// Section 7 (only while a movie records or plays): writes the stream bytes to the stream
// and returns their count; with a null stream only returns the count. 0 with no movie.
uint32_t Movie_WriteStateSection(FILE *stream);
// Section 7 of a state being loaded: size bytes of stream bytes at the stream's position.
// 1 when taken (or skipped, with no movie or a read-only movie), 0 when it cannot be.
// Called only after everything else of the state was checked and applied.
int Movie_ReadStateSection(FILE *stream, uint32_t size);
// Called at the start of every state read: no movie section seen yet.
void Movie_ClearStateSeen(void);
// After a state read: 1 when no movie is active or the state carried its section 7.
int Movie_CheckStateLoaded(void);
