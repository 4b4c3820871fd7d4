#pragma once
// Input movies: recording and playing back the pad bytes and console commands of every
// frame, with re-recording through save states.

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
