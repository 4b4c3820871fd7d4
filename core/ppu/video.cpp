#include "core/ppu/video.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/nsf.h"
#include "formats/vs.h"
#include "core/driver.h"
#include "core/host.h"
#include "core/input/input.h"
#include "core/movie.h"
#include "core/ppu/palette.h"
#include "core/files/screenshot.h"
#include "core/state_slots.h"

uint8_t *FrameBuffer;
uint8_t *FrameBufferBackup;

static uint8_t *videoFrameAllocation;        // both frame buffers (Video_AllocBuffers)
// FrameBuffer holds the last unpaused frame's clean picture, not copied yet.
static bool videoCleanInFrame;
static char videoMessage[VIDEO_MESSAGE_BYTES];
static int videoMessageTimer;
static int videoScreenshotRequested;

// Colours of the overlays: host entries of the interface block.
static const uint8_t VIDEO_COLOUR_SHADOW = 0;
static const uint8_t VIDEO_COLOUR_TEXT = 4;
// A dimmed pixel keeps its hue (low nibble) at the darkest brightness under full
// emphasis.
static inline uint8_t Video_Dim(uint8_t pixel)
{
    return static_cast<uint8_t>((pixel & 0x0F) | 0xC0);
}

struct VideoIconRun {
    int8_t row;                              // 99 ends the list
    int8_t first;
    int8_t end;                              // exclusive
};

// Status icons, 15 x 15, as runs of pixels per row.
// clang-format off
// 1: playing, a right-pointing triangle.
static const VideoIconRun VideoIconPlaying[] = {
    {0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 0, 4}, {4, 0, 5},
    {5, 0, 6}, {6, 0, 7}, {7, 0, 8}, {8, 0, 7}, {9, 0, 6},
    {10, 0, 5}, {11, 0, 4}, {12, 0, 3}, {13, 0, 2}, {14, 0, 1},
    {99, 0, 0},
};
// 2: recording, a disc.
static const VideoIconRun VideoIconRecording[] = {
    {0, 5, 9}, {1, 3, 11}, {2, 2, 12}, {3, 1, 13}, {4, 1, 13},
    {5, 0, 14}, {6, 0, 14}, {7, 0, 14}, {8, 0, 14}, {9, 0, 14},
    {10, 1, 13}, {11, 1, 13}, {12, 2, 12}, {13, 3, 11}, {14, 5, 9},
    {99, 0, 0},
};
// 3: paused, two bars.
static const VideoIconRun VideoIconPaused[] = {
    {0, 2, 6}, {0, 9, 13}, {1, 2, 6}, {1, 9, 13}, {2, 2, 6},
    {2, 9, 13}, {3, 2, 6}, {3, 9, 13}, {4, 2, 6}, {4, 9, 13},
    {5, 2, 6}, {5, 9, 13}, {6, 2, 6}, {6, 9, 13}, {7, 2, 6},
    {7, 9, 13}, {8, 2, 6}, {8, 9, 13}, {9, 2, 6}, {9, 9, 13},
    {10, 2, 6}, {10, 9, 13}, {11, 2, 6}, {11, 9, 13}, {12, 2, 6},
    {12, 9, 13}, {13, 2, 6}, {13, 9, 13}, {14, 2, 6}, {14, 9, 13},
    {99, 0, 0},
};
// clang-format on
static const VideoIconRun *const VideoIcons[4] = {
    nullptr, VideoIconPlaying, VideoIconRecording, VideoIconPaused,
};

// The last shown line as the overlays use it. The settings are clamped by the driver, but
// a value past the picture must still not move an overlay out of the buffer.
static int Video_LastLine(void)
{
    int last = 0;
    Core_GetRenderedLines(nullptr, &last);
    if (last > FRAME_PICTURE_ROWS - 1)
        last = FRAME_PICTURE_ROWS - 1;
    return last;
}

static int Video_GameIsNsf(void)
{
    return loadedGame && loadedGame->kind == GAME_KIND_NSF;
}

static int Video_GameIsVs(void)
{
    return loadedGame && loadedGame->kind == GAME_KIND_VS;
}

// Both buffers share one allocation: the frame buffer on a 64-byte boundary, the clean
// copy 66 KiB after it, so that the two lie half a 4 KiB page apart. Copied once a frame,
// buffers whose addresses agree in their low 12 bits but for a few bytes (as two
// back-to-back mallocs of this size do) make the string copy of this processor family
// about twenty times slower: 28 us instead of 1.4 us a frame, a fifth of a frame's time.
static constexpr uintptr_t FRAME_BACKUP_OFFSET = 65536 + 2048;
static constexpr size_t FRAME_BUFFERS_BYTES = 64 + FRAME_BACKUP_OFFSET + FRAME_ALLOC_BYTES;

int Video_AllocBuffers(void)
{
    if (!videoFrameAllocation)
        videoFrameAllocation = static_cast<uint8_t *>(malloc(FRAME_BUFFERS_BYTES));
    if (!videoFrameAllocation)
        return 0;
    uintptr_t start = reinterpret_cast<uintptr_t>(videoFrameAllocation);
    FrameBuffer = videoFrameAllocation + (((start + 63) & ~uintptr_t(63)) - start);
    FrameBufferBackup = FrameBuffer + FRAME_BACKUP_OFFSET;
    memset(FrameBuffer, 0x80, FRAME_BYTES);
    memset(FrameBufferBackup, 0x80, FRAME_BYTES);
    videoCleanInFrame = false;
    return 1;
}

void Video_FreeBuffers(void)
{
    free(videoFrameAllocation);
    videoFrameAllocation = nullptr;
    FrameBufferBackup = nullptr;
    FrameBuffer = nullptr;
    videoCleanInFrame = false;
}

void Video_KeepCleanFrame(void)
{
    if (!videoCleanInFrame)
        return;
    videoCleanInFrame = false;
    if (FrameBuffer && FrameBufferBackup)
        memcpy(FrameBufferBackup, FrameBuffer, FRAME_BYTES);
}

void Video_FrameWillChange(const uint8_t *frame)
{
    if (FrameBuffer && frame >= FrameBuffer && frame < FrameBuffer + FRAME_ALLOC_BYTES)
        Video_KeepCleanFrame();
}

void Video_BeginFrame(int keep)
{
    if (keep)
        Video_KeepCleanFrame();
    videoCleanInFrame = false;
}

// Drawing entry points of modules that do not offer them yet. Each is the one place where
// its module's drawing joins the frame's overlays.
static void Video_DrawStateSlotBar(uint8_t *frame)
{
    State_DrawSlotBar(frame);
}

static void Video_DrawMovieOverlay(uint8_t *frame)
{
    Movie_DrawOverlay(frame);
}

static void Video_DrawMessageBox(uint8_t *frame)
{
    if (!videoMessageTimer)
        return;
    videoMessageTimer--;
    int last = Video_LastLine();
    if (last < 16)
        return;
    int top = last - 16;
    Video_DimMessageBox(top);
    int length = static_cast<int>(strlen(videoMessage) % 256);
    Video_DrawTextAt(frame, top + 3, 128 - 4 * length, videoMessage, VIDEO_COLOUR_TEXT);
}

void Video_FinishFrame(void)
{
    if (!FrameBuffer)
        return;
    if (Video_GameIsNsf()) {
        Video_KeepCleanFrame();
        Nsf_DrawScreen(FrameBuffer);
        if (videoScreenshotRequested) {
            Video_TakeScreenshot();
            videoScreenshotRequested = 0;
        }
        Video_DrawMessageBox(FrameBuffer);
        Input_DrawOverlays(FrameBuffer);
        return;
    }
    // The AVI frame, the clean copy and the screenshot never contain overlays. The copy
    // is made only when an overlay is drawn or something asks for it (a paused frame
    // starts from it).
    int paused = Core_IsPaused();
    if (!paused) {
        hostServices.Avi_WriteVideoFrame(FrameBuffer);
        videoCleanInFrame = FrameBufferBackup != nullptr;
    }
    if (videoScreenshotRequested) {
        Video_TakeScreenshot();
        videoScreenshotRequested = 0;
    }
    if (Video_GameIsVs())
        Vs_DrawDips(FrameBuffer);
    Video_DrawStateSlotBar(FrameBuffer);
    Video_DrawMovieOverlay(FrameBuffer);
    Palette_DrawAdjustBar(FrameBuffer);
    if (hostServices.StatusIcon_IsShown()) {
        int mode = Movie_GetMode();
        if (paused)
            Video_DrawIcon(FrameBuffer, VIDEO_ICON_PAUSED);
        else if (mode > 0)
            Video_DrawIcon(FrameBuffer, VIDEO_ICON_RECORDING);
        else if (mode < 0)
            Video_DrawIcon(FrameBuffer, VIDEO_ICON_PLAYING);
    }
    Video_DrawMessageBox(FrameBuffer);
    Input_DrawOverlays(FrameBuffer);
}

void Video_SkipFrameOverlays(void)
{
    if (!Video_GameIsNsf()) {
        Palette_DrawAdjustBar(FrameBuffer);
        Video_DrawStateSlotBar(FrameBuffer);
        Video_DrawMovieOverlay(FrameBuffer);
    }
    if (videoMessageTimer)
        videoMessageTimer--;
}

void Video_ShowMessage(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(videoMessage, sizeof videoMessage, format, args);
    va_end(args);
    videoMessageTimer = VIDEO_MESSAGE_FRAMES;
}

void Video_ClearMessage(void)
{
    videoMessageTimer = 0;
}

const char *Video_CurrentMessage(int *framesLeft)
{
    if (framesLeft)
        *framesLeft = videoMessageTimer;
    return videoMessageTimer ? videoMessage : "";
}

void Video_RequestScreenshot(void)
{
    videoScreenshotRequested = 1;
}

void Video_TakeScreenshot(void)
{
    int result = Video_SaveSnapshot();
    if (result)
        Video_ShowMessage("Screen snapshot %d saved.", result - 1);
    else
        Video_ShowMessage("Error saving screen snapshot.");
}

void Video_DrawTextAt(uint8_t *frame, int row, int column, const char *text, uint8_t colour)
{
    if (!frame || !text)
        return;
    Video_FrameWillChange(frame);
    size_t count = strlen(text) % 256;
    for (size_t i = 0; i < count; i++) {
        const uint8_t *glyph = VideoFont + static_cast<uint8_t>(text[i]) * 8;
        int x0 = column + static_cast<int>(i) * 8;
        if (x0 >= FRAME_STRIDE)
            break;
        if (x0 + 8 <= 0)
            continue;
        for (int j = 0; j < 8; j++) {
            int y = row + j;
            if (y < 0 || y >= FRAME_PICTURE_ROWS || !glyph[j])
                continue;
            for (int k = 0; k < 8; k++) {
                int x = x0 + k;
                if ((glyph[j] >> k & 1) && x >= 0 && x < FRAME_STRIDE)
                    frame[y * FRAME_STRIDE + x] = colour;
            }
        }
    }
}

void Video_DrawText(uint8_t *destination, int stride, const char *text, uint8_t colour)
{
    if (!destination || !text)
        return;
    Video_FrameWillChange(destination);
    if (FrameBuffer && stride == FRAME_STRIDE && destination >= FrameBuffer &&
        destination < FrameBuffer + FRAME_BYTES) {
        // Texts of the NSF screen come from the file: keep them inside the picture.
        std::ptrdiff_t offset = destination - FrameBuffer;
        Video_DrawTextAt(FrameBuffer, static_cast<int>(offset / FRAME_STRIDE),
                         static_cast<int>(offset % FRAME_STRIDE), text, colour);
        return;
    }
    size_t count = strlen(text) % 256;
    for (size_t i = 0; i < count; i++) {
        const uint8_t *glyph = VideoFont + static_cast<uint8_t>(text[i]) * 8;
        for (int j = 0; j < 8; j++)
            for (int k = 0; k < 8; k++)
                if (glyph[j] >> k & 1)
                    destination[i * 8 + j * stride + k] = colour;
    }
}

void Video_DimMessageBox(int top)
{
    if (!FrameBuffer)
        return;
    Video_FrameWillChange(FrameBuffer);
    // The rounded ends of the 14-row box.
    static const int Margin[7] = {81, 49, 30, 17, 8, 3, 0};
    for (int i = 0; i < 14; i++) {
        int y = top + i;
        if (y < 0 || y >= FRAME_PICTURE_ROWS)
            continue;
        int m = Margin[i <= 6 ? i : 13 - i];
        uint8_t *line = FrameBuffer + y * FRAME_STRIDE;
        for (int x = m; x <= 255 - m; x++)
            line[x] = Video_Dim(line[x]);
    }
}

static void Video_DrawIconRuns(uint8_t *frame, const VideoIconRun *runs, int top, int left,
                               uint8_t colour)
{
    Video_FrameWillChange(frame);
    for (const VideoIconRun *run = runs; run->row != 99; run++) {
        int y = top + run->row;
        if (y < 0 || y >= FRAME_PICTURE_ROWS)
            continue;
        for (int x = left + run->first; x < left + run->end; x++)
            if (x >= 0 && x < FRAME_STRIDE)
                frame[y * FRAME_STRIDE + x] = colour;
    }
}

void Video_DrawIcon(uint8_t *frame, int icon)
{
    if (!frame || icon < 1 || icon > 3)
        return;
    int last = Video_LastLine();
    // The icon sits 28 rows above the last shown line: with fewer shown lines it has no
    // room and is left out.
    if (last < 28)
        return;
    const VideoIconRun *runs = VideoIcons[icon];
    Video_DrawIconRuns(frame, runs, last - 27, 239, VIDEO_COLOUR_SHADOW);
    Video_DrawIconRuns(frame, runs, last - 28, 240, VIDEO_COLOUR_TEXT);
}

void Video_DrawSlotBar(uint8_t *frame, const int used[10], int current)
{
    if (!frame || !used)
        return;
    int last = Video_LastLine();
    if (last < 35)
        return;
    int top = last - 34;
    Video_FrameWillChange(frame);
    const uint8_t *cells = Video_GetSlotCells();
    for (int j = 1; j <= 10; j++) {
        int slot = j % 10;
        const uint8_t *cell = cells + (j - 1) * VIDEO_SLOT_CELL_STRIDE;
        int left = 22 * j - 4;
        for (int row = 0; row < VIDEO_SLOT_CELL_HEIGHT; row++) {
            uint8_t *out = frame + (top + row) * FRAME_STRIDE + left;
            for (int col = 0; col < VIDEO_SLOT_CELL_WIDTH; col++) {
                uint8_t b = cell[row * VIDEO_SLOT_CELL_WIDTH + col];
                if (!used[slot] && b == 131)
                    out[col] = Video_Dim(out[col]);
                else
                    out[col] = static_cast<uint8_t>(b - 128);
            }
        }
        if (slot == current) {
            uint8_t *base = frame + top * FRAME_STRIDE + left;
            for (int col = 0; col < VIDEO_SLOT_CELL_WIDTH; col++) {
                base[col] = VIDEO_COLOUR_TEXT;
                base[(VIDEO_SLOT_CELL_HEIGHT - 1) * FRAME_STRIDE + col] = VIDEO_COLOUR_TEXT;
            }
            for (int row = 1; row < VIDEO_SLOT_CELL_HEIGHT - 1; row++) {
                base[row * FRAME_STRIDE] = VIDEO_COLOUR_TEXT;
                base[row * FRAME_STRIDE + VIDEO_SLOT_CELL_WIDTH - 1] = VIDEO_COLOUR_TEXT;
            }
        }
    }
}
