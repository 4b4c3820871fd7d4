// Minimal body until this module is built.
#include "core/movie.h"

// The counters a state carries; they do nothing until movies are built.
static uint8_t moviePads[4];
static uint32_t movieFramesSince, moviePendingDelta, moviePendingRecord, moviePosition,
    movieFrameCount;
static int movieStateSeen;

// clang-format off
StateEntry MovieStateEntries[] = {
    { moviePads,           4,                    "JOOP" },
    { &movieFramesSince,   4 | STATE_MULTIBYTE,  "FTS " },
    { &moviePendingDelta,  4 | STATE_MULTIBYTE,  "NXTS" },
    { &moviePendingRecord, 4 | STATE_MULTIBYTE,  "NXTD" },
    { &moviePosition,      4 | STATE_MULTIBYTE,  "FPTR" },
    { &movieFrameCount,    4 | STATE_MULTIBYTE,  "FCNT" },
    { nullptr,             0,                    nullptr },
};
// clang-format on

void Movie_RecordCommand(int code)
{
    (void)code;
}

void Movie_Stop(void)
{
}

void Movie_ScanSlots(void)
{
}

int Movie_GetMode(void)
{
    return 0;
}

int Movie_IsPlaying(void)
{
    return 0;
}

int Movie_IsRecording(void)
{
    return 0;
}

int Movie_SelectSlot(int slot, int showMessage)
{
    (void)slot;
    (void)showMessage;
    return 0;
}

uint32_t Movie_WriteStateSection(FILE *stream)
{
    (void)stream;
    return 0;
}

int Movie_ReadStateSection(FILE *stream, uint32_t size)
{
    (void)stream;
    (void)size;
    // No movie active: the section is skipped.
    movieStateSeen = 1;
    return 1;
}

void Movie_ClearStateSeen(void)
{
    movieStateSeen = 0;
}

int Movie_CheckStateLoaded(void)
{
    return Movie_GetMode() == 0 || movieStateSeen;
}
