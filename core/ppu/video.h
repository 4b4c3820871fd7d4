#pragma once
// The frame buffer and what the emulator draws on top of each frame: the on-screen
// message in a dimmed box, the save-state and movie slot bars, the paused / recording /
// playing icon, the palette adjustment bar, the VS DIP switches and the input devices'
// cursors. The clean picture goes to the AVI recorder, the paused-frame copy and the
// screenshot writer before any overlay is drawn.

#include <cstdint>

// 256 rows of 256 bytes (stride 256); rows 0-239 hold the picture, rows 240-255 are
// spare (the background renderer may run up to 16 bytes past a row's end). Each byte is
// a host palette index (core/ppu/palette.h). At least 65,544 bytes, aligned to 64.
constexpr int FRAME_STRIDE = 256;
constexpr int FRAME_ROWS = 256;
constexpr int FRAME_PICTURE_ROWS = 240;
constexpr int FRAME_BYTES = 65536;
constexpr int FRAME_ALLOC_BYTES = 65544;
extern uint8_t *FrameBuffer;
// The last unpaused frame before overlays: redisplayed while paused and kept in save
// states (65,544 bytes). Taken when something needs it: a frame no overlay is drawn
// over keeps it in FrameBuffer until then. Call Video_KeepCleanFrame before reading or
// writing it.
extern uint8_t *FrameBufferBackup;
// Copies the last frame into FrameBufferBackup if it is still only in FrameBuffer.
void Video_KeepCleanFrame(void);
// Before anything but the picture unit draws at frame: when it lies in FrameBuffer, the
// clean picture there is kept first.
void Video_FrameWillChange(const uint8_t *frame);
// A frame is about to be drawn into FrameBuffer. keep: the last frame's clean picture is
// kept first, because the frame may stop half drawn (in the debugger's loop) or leaves
// FrameBuffer part drawn (a skipped frame); otherwise the frame, once finished, is the
// clean picture itself.
void Video_BeginFrame(int keep);

constexpr int VIDEO_MESSAGE_BYTES = 88;
constexpr int VIDEO_MESSAGE_FRAMES = 180;
// The built-in 8 x 8 font: 8 bytes per glyph, top row first, bit k = column k (bit 0
// leftmost).
extern const uint8_t VideoFont[256 * 8];

// The ten save-state slot cells (slots 1-9, then 0), 21 x 13 bytes each, stored 252
// bytes apart (a cell's 13th row is the next one's first). Each byte is 128 + a colour:
// 128 border and digit shadow, 129 digit, 131 background (colour 3 for a used slot, the
// dimmed picture for an empty one).
constexpr int VIDEO_SLOT_CELL_WIDTH = 21;
constexpr int VIDEO_SLOT_CELL_HEIGHT = 13;
constexpr int VIDEO_SLOT_CELL_STRIDE = 252;
const uint8_t *Video_GetSlotCells(void);

// Status icons.
constexpr int VIDEO_ICON_PLAYING = 1;
constexpr int VIDEO_ICON_RECORDING = 2;
constexpr int VIDEO_ICON_PAUSED = 3;

// 1 ok, 0 out of memory. Both buffers are filled with $80 (colour $00).
int Video_AllocBuffers(void);
void Video_FreeBuffers(void);
// End of every drawn frame and every paused frame: hands the clean picture on, then
// draws the overlays.
void Video_FinishFrame(void);
// End of every skipped frame: only the overlay timers run.
void Video_SkipFrameOverlays(void);
// Shows a printf-style message (cut to 87 characters) for 180 frames, replacing any
// message still showing.
void Video_ShowMessage(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Video_ClearMessage(void);
// The text of the message showing and the frames it has left (0: none).
const char *Video_CurrentMessage(int *framesLeft);
void Video_RequestScreenshot(void);
void Video_TakeScreenshot(void);
// Draws text in the built-in font: set glyph bits become colour, other pixels stay. When
// destination lies in FrameBuffer the text is clipped to the picture (columns 0-255,
// rows 0-239); any other destination must have room for the whole text.
void Video_DrawText(uint8_t *destination, int stride, const char *text, uint8_t colour);
// Draws text at a picture position of a 256 x 240 frame (stride 256), clipped to the
// picture; row and column may lie partly outside.
void Video_DrawTextAt(uint8_t *frame, int row, int column, const char *text, uint8_t colour);
// Dims the 14-row rounded message box whose top row is given (rows outside the picture
// are left alone).
void Video_DimMessageBox(int top);
// Icon 1-3 in the lower right corner, above the last shown line.
void Video_DrawIcon(uint8_t *frame, int icon);
// The ten slot cells (slots 1-9, then 0) above the last shown line; used[k] non-zero when
// slot k has a file; current 0-9 gets a frame.
void Video_DrawSlotBar(uint8_t *frame, const int used[10], int current);
