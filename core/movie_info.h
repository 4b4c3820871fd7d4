#pragma once
// Two small services around movies (core/movie.h): reading a movie file's header for the
// replay dialog without starting it, and what is drawn on the frame for movies: the
// frame counter and the input display the user toggles, and the movie slot bar.

#include <cstdint>

// Filled by Movie_GetInfo. The caller owns it and both text buffers and zeroes it first.
struct MovieInfo {
    int32_t version;                         // 1 or 2
    uint32_t frames;                         // the header's frame count
    uint32_t rerecords;                      // the header's rerecord count
    uint32_t flags;                          // the flag byte: bit 1 reset/power, bit 2 PAL
    int32_t readOnly;                        // 1 when the file is not writable
    uint32_t emulatorVersion;                // version 1: 0
    char *author;                            // UTF-8, terminated
    int32_t authorSize;                      // bytes of author (the dialog passes 512)
    uint8_t romMd5[16];
    int32_t md5Valid;                        // 1 for version 2, 0 for version 1
    char *romName;                           // outside text: never a path or a format
    int32_t romNameSize;                     // bytes of romName (the dialog passes 260)
};

// Reads the header of the movie at path (while recording, the counts of the movie being
// recorded are written into its file first). 1 when read; 0 when the file cannot be
// opened, is not a movie of version 1 or 2, or (version 2) its ROM name or author does
// not fit its buffer or does not end inside the file.
int Movie_GetInfo(const char *path, MovieInfo *info);

// Once per frame (drawn or skipped) from the overlay step, after the state slot bar: the
// frame counter ("Playing frame %u" / "Recording frame %u", with the input added when the
// input display is on too) or the input ("Input: %s") as the on-screen message when they
// changed, else the movie slot bar while its timer runs.
void Movie_DrawOverlay(uint8_t *frame);
// Non-zero while the frame counter / the input display is on (0 at start; the toggles,
// command rows 86 and 87, flip them).
extern int32_t movieFrameDisplay;
extern int32_t movieInputDisplay;
void Movie_ToggleFrameDisplay(void);
void Movie_ToggleInputDisplay(void);
// The four pad bytes of this frame after the movie step (pad 1 in bits 0-7); set every
// frame by Movie_ProcessFrame whether or not a movie runs.
void Movie_NoteInput(const uint8_t pads[4]);
// The input display's text of a pad word: pad 1's eight characters "<^>vABSs" (a blank
// for each button up), and when pad 2 has any button down a blank and pad 2's. out holds
// at least 18 bytes.
void Movie_FormatInput(uint32_t padWord, char *out);
