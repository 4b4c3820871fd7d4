// Minimal body until this module is built.
#include "core/movie.h"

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
