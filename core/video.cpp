/*
 * Owns the two frame buffers and the single on-screen message with its remaining frame count.
 * Video_AllocBuffers must succeed before FrameBuffer is used, and Video_FreeBuffers returns
 * everything to the unallocated state.
 */
#include "core/video.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Minimal bodies; the overlays follow.
uint8_t *FrameBuffer;
uint8_t *FrameBufferBackup;
const uint8_t VideoFont[256 * 8] = {};

static uint8_t *videoFrameAllocation;
static char videoMessage[VIDEO_MESSAGE_BYTES];
static int videoMessageTimer;

int Video_AllocBuffers(void)
{
    // Only a missing buffer is allocated, so a repeated call keeps the memory but fills it anew,
    // and a call after a partial failure retries just what is absent.
    if (!videoFrameAllocation)
        videoFrameAllocation = static_cast<uint8_t *>(malloc(FRAME_ALLOC_BYTES));
    if (!FrameBufferBackup)
        FrameBufferBackup = static_cast<uint8_t *>(malloc(FRAME_ALLOC_BYTES));
    if (!videoFrameAllocation || !FrameBufferBackup)
        return 0;
    // Rounds up to a multiple of 4: an address ending in 5 becomes 8. FrameBuffer can therefore
    // lie up to 3 bytes into the block, and only videoFrameAllocation may be passed to free.
    FrameBuffer = reinterpret_cast<uint8_t *>(
        (reinterpret_cast<uintptr_t>(videoFrameAllocation) + 3) & ~static_cast<uintptr_t>(3));
    memset(FrameBuffer, 0x80, FRAME_BYTES);
    memset(FrameBufferBackup, 0x80, FRAME_BYTES);
    return 1;
}
void Video_FreeBuffers(void)
{
    free(videoFrameAllocation);
    free(FrameBufferBackup);
    videoFrameAllocation = FrameBufferBackup = FrameBuffer = nullptr;
}
void Video_FinishFrame(void) {}
void Video_SkipFrameOverlays(void) {}
void Video_ShowMessage(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    // A new message replaces the old one, and text too long for the buffer is cut, still
    // null-terminated.
    vsnprintf(videoMessage, sizeof videoMessage, format, args);
    va_end(args);
    videoMessageTimer = VIDEO_MESSAGE_FRAMES;
}
// The text itself stays, so callers of Video_CurrentMessage must go by the frame count.
void Video_ClearMessage(void) { videoMessageTimer = 0; }
const char *Video_CurrentMessage(int *framesLeft)
{
    if (framesLeft)
        *framesLeft = videoMessageTimer;
    return videoMessage;
}
void Video_RequestScreenshot(void) {}
void Video_TakeScreenshot(void) {}
void Video_DrawText(uint8_t *destination, int stride, const char *text, uint8_t colour)
{
    (void)destination;
    (void)stride;
    (void)text;
    (void)colour;
}
void Video_DrawTextAt(uint8_t *frame, int row, int column, const char *text, uint8_t colour)
{
    (void)frame;
    (void)row;
    (void)column;
    (void)text;
    (void)colour;
}
void Video_DimMessageBox(int top) { (void)top; }
void Video_DrawIcon(uint8_t *frame, int icon)
{
    (void)frame;
    (void)icon;
}
void Video_DrawSlotBar(uint8_t *frame, const int used[10], int current)
{
    (void)frame;
    (void)used;
    (void)current;
}
