#pragma once
// Input movies: recording and playing back the pad bytes and console commands of every
// frame, with re-recording through save states. A movie is a header, a save state taken
// when recording began and a stream of records; recording and playback run inside the
// per-frame input step. Movies live in ten numbered slots per game ("<game>.<n>.qxm" in
// the movie directory) or in files the dialogs choose. The header reader for the
// dialogs and the frame counter and input display are in core/movie_info.h.
//
// Movie file, version 2 (written; numbers little-endian):
//   0  "QXM" 0x1A   magic
//   4  u32 2        version
//   8  flags        bit 1: the stream begins with a reset or power command; bit 2: PAL
//   9  3 zero bytes
//   12 u32 frame count, 16 u32 rerecord count, 20 u32 stream length in bytes
//   24 u32 offset of the embedded state, 28 u32 offset of the stream
//   32 16 bytes     MD5 of the game
//   48 u32 9813     emulator version
//   52 the game's base name and a zero byte, the author (UTF-8, at most 511 bytes) and a
//      zero byte, zero bytes to a multiple of 4; the state (core/state.h) at its offset,
//      zero bytes to a multiple of 4; the stream at its offset.
// Version 1 (read only): the same up to offset 31 (a 4-byte flags field at 8), then the
// author in UTF-16 little-endian up to the state offset.
//
// Stream records: a head byte, bit 7 set for a console command (bits 0-4 the code; 0
// only carries a delta), clear for a button toggle (bits 3-4 the pad, bits 0-2 the
// button bit); bits 5-6 the number n of delta bytes that follow, little-endian: frames
// since the previous record. The recorder writes the fewest bytes; the reader also takes
// n = 1 with a delta byte 0 followed by bits 8-15, and n = 2 with both bytes 0 followed
// by bits 16-23.
//
// A movie being recorded is written into a temporary file beside its target, its frame
// count, rerecord count and stream length (and a closing record) refreshed about once a
// second and at every state save or load, and renamed over the target when recording
// stops: an earlier movie of that name stays until then, and a crash leaves a temporary
// file that plays up to the last refresh. A file to be played is read and checked whole
// before anything changes; a damaged, cut short or hostile one is refused with a report.

#include <cstdint>
#include <cstdio>

#include "core/movie_info.h"
#include "core/state.h"

constexpr int MOVIE_SLOT_COUNT = 10;
constexpr int MOVIE_SLOT_BAR_FRAMES = 180;

// Flags of Movie_StartRecording and of the header's flag byte.
constexpr int MOVIE_FROM_RESET = 0x02;       // the stream begins with a reset (or power)
constexpr int MOVIE_PAL = 0x04;              // recorded on a PAL system (header only)
constexpr int MOVIE_FROM_POWER = 0x08;       // reload the game and begin with power-on

// 0 none; slot + 1 while recording; the complement of the slot (-1 for slot 0) while
// playing.
extern int32_t movieMode;
// 0 read+write, 1 read-only (the user's choice), 2 the file is not writable.
extern int32_t movieReadOnly;
// 0-9; 1 at start.
extern int32_t movieCurrentSlot;
// Non-zero for each slot whose file exists (as last scanned, recorded or played).
extern int32_t MovieSlotExists[MOVIE_SLOT_COUNT];
// Frames the movie slot bar is still shown (drawn by Movie_DrawOverlay).
extern int32_t movieSlotBarTimer;
// While set, Movie_Stop does nothing (set while the movie code reloads the game, so that
// closing the old game keeps the movie).
extern int32_t movieSuppressStop;

// Records into path, or with null into the current slot's file. flags: 0 from now;
// MOVIE_FROM_RESET begins with a reset; MOVIE_FROM_POWER reloads the game (without its
// battery RAM) and begins with power-on. author: UTF-8 or null, cut to 511 bytes at a
// character boundary. Stops a running movie first. A file that cannot be created is
// reported ("The movie file ... cannot be written") and no movie runs. Messages: "Movie
// recording started." with a path, else "-recording movie %d-".
void Movie_StartRecording(const char *path, int flags, const char *author);
// Plays path, or with null the current slot's file; readOnly non-zero: a state loaded
// during playback moves within the movie instead of re-recording from it. The file is
// read and checked whole first; one that cannot be opened, is not a movie, has another
// version, is cut short or names offsets or sizes outside itself is refused with a report
// and changes nothing. Version 2 reloads the game first; the movie's state is then
// loaded, and a state the machine refuses puts the machine back as it was. Messages:
// "Movie playback started." with a path, else "-playing movie %d-".
void Movie_StartPlayback(const char *path, int readOnly);
// Stops playback ("Movie playback stopped.") or finishes a recording: a closing record,
// the header's counts, the file renamed over its target ("Movie recording stopped.").
// Nothing while movieSuppressStop is set. Called by the front end, by Core_CloseGame and
// by the two starts.
void Movie_Stop(void);
// Once per frame from the input step with the four pad bytes: records them, or replaces
// them with the movie's; also notes them for the input display.
void Movie_ProcessFrame(uint8_t *pads);
// While recording, appends a console command record (reset 1, power 2, ...).
void Movie_RecordCommand(int code);

// 0 none, below 0 playing, above 0 recording.
int Movie_GetMode(void);
int Movie_IsPlaying(void);
int Movie_IsRecording(void);
// The frames played or recorded so far (0 with no movie), and the rerecord count.
uint32_t Movie_GetFrameCount(void);
uint32_t Movie_GetRerecordCount(void);

// Notes which of the ten movie slot files exist (at every game load and when the movie
// directory changes).
void Movie_ScanSlots(void);
// Slot -1 hides the movie slot bar and returns 0; otherwise hides the state slot bar,
// makes the slot (0-9) current, shows the movie slot bar for 180 frames and with
// showMessage the message "-recording movie %d-", "-playing movie %d-" or "-select
// movie-". Returns the slot that was current before.
int Movie_SelectSlot(int slot, int showMessage);
// The next (direction > 0) or previous slot, wrapping, with the bar and the message.
void Movie_NextSlot(int direction);
// A new Mem_Alloc'd name of the current slot's movie file, or with withSlot 0 the game's
// movie name without a number (the record dialog's default); null as Paths_Make.
char *Movie_MakePath(int withSlot);
// Flips read-only and read+write: "Movie is now Read-Only." / "Movie is now
// Read+Write."; a file that is not writable stays read-only: "Movie file is Read-Only.".
void Movie_ToggleReadOnly(void);

// While recording: writes the current counts into the file being recorded (with a
// closing record after the stream, so the file plays up to here). 1 when written or when
// nothing records; 0 when the write failed (recording has then been stopped, reported).
int Movie_RefreshHeader(void);
// The temporary file a recording into path is written to, or null when no recording
// into exactly this path runs (the header reader reads the movie being recorded there).
const char *Movie_RecordingFileFor(const char *path);

// ---- What the save-state file carries of the movie ------------------------------------

// Save-state section 6, always written: "JOOP" the movie pads (4 plain bytes), then as
// 4-byte numbers "FTS " frames since the last record, "NXTS" pending delta, "NXTD"
// pending record, "FPTR" stream position, "FCNT" frame count. Ends with a null row.
extern StateEntry MovieStateEntries[];
// Section 7 (only while a movie records or plays): writes the stream bytes to the stream
// and returns their count; with a null stream only returns the count. 0 with no movie.
// While recording, a write also refreshes the movie file's header.
uint32_t Movie_WriteStateSection(FILE *stream);
// Section 7 of a state being loaded: size bytes of stream bytes at the stream's position.
// Read-only (or a file that is not writable): a recording becomes playback (the file is
// finished first), the movie goes on from the state's position. Read+write: playback
// becomes recording, the stream is cut at the state's position and written into a new
// copy of the file, the rerecord count grows by 1. 0 (refused, nothing changed here) when
// the state's position lies past the movie's stream or before its pending record, or
// when the new copy cannot be written. Called only after everything else of the state
// was checked and applied.
int Movie_ReadStateSection(FILE *stream, uint32_t size);
// Called at the start of every state read: no movie section seen yet.
void Movie_ClearStateSeen(void);
// After a state read: 1 when no movie is active or the state carried its section 7.
int Movie_CheckStateLoaded(void);
