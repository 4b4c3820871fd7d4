#pragma once
// The display: puts the console's 256 x 240 indexed frame on the screen, either in the
// main window (windowed) or in an exclusive full-screen mode chosen from the eleven
// rows of VIDEO_MODE_TABLE, the first of which the user defines ("vmcx" ... "vmspecial").
// It creates and tears down the display surfaces (platform/plat_gfx.h), checks the
// custom mode, keeps the host palette the core writes, presents each frame with the
// chosen vertical-sync method, draws the two special 640 x 480 looks itself, hands
// every other case to the pixel blitter (frontend/common/blit.h), and recovers lost
// surfaces. Single-threaded; called between frames only.

#include <cstdint>

#include "frontend/common/blit.h"
#include "platform/plat.h"

struct PlatSurface;

// ---- Video modes -------------------------------------------------------------------------

constexpr int VMODE_OFFSCREEN = 0x1;         // draw offscreen, then blit (scaling) to the screen
constexpr int VMODE_STRETCH = 0x2;           // the blit fills the whole screen
constexpr int VIDEO_MODE_COUNT = 11;

struct VideoModeDesc {
    int32_t width, height;                   // display mode size in pixels
    int32_t bitsPerPixel;                    // display mode depth
    int32_t flags;                           // VMODE_ bits
    int32_t xScale, yScale;                  // integer magnification of the picture
    int32_t srcLeft, srcTop, srcRight, srcBottom;   // filled by the custom-mode check
    int32_t dstLeft, dstTop, dstRight, dstBottom;   // filled by the custom-mode check
    int32_t filter;                          // FILTER_ id
};

// Row 0 is "Custom" (the settings vmcx, vmcy, vmcb, vmcf, vmcxs, vmcys, vmspecial are
// copied into it by each full-screen set-up, and the check's corrections copied back).
extern VideoModeDesc VIDEO_MODE_TABLE[VIDEO_MODE_COUNT];
// The rows' names, as the menu and the video dialog show them.
extern const char *const VIDEO_MODE_NAMES[VIDEO_MODE_COUNT];

// ---- Host palette ------------------------------------------------------------------------

// The 256-entry host palette the core writes. paletteDirty: the next presented frame
// uploads it (8-bit surfaces) or rebuilds the blitter's colour table.
extern HostColor HostPalette[256];
extern int paletteDirty;

// ---- Display state -----------------------------------------------------------------------

struct DisplayState {
    bool open;                               // the display object exists
    bool ready;                              // the last set-up succeeded: frames are drawn
    PlatSurface *primary;                    // the screen
    PlatSurface *backBuffer;                 // full-screen flip chain only ("988fssync" 3)
    PlatSurface *offscreen;                  // the drawing surface, when used
    bool clipper;                            // windowed: the clipper is attached
    bool palette;                            // 8-bit full screen: the palette is attached
    int fullScreen;                          // the mode in use (valid after a set-up)
    int mode;                                // the full-screen row in use
    int depth;                               // bits per pixel of the primary (15 -> 16)
    uint32_t redMask, greenMask, blueMask;
};

extern DisplayState display;
extern int displayModeChanged;               // a full-screen mode is set; Reset restores
extern int surfaceClearFlags;                // bit 0: clear the drawing surface before the
                                             // next frame; bit 1: clear the primary after
                                             // the next offscreen draw
extern int windowedOutputOff;                // windowed frames are not presented
extern int cursorHidden;                     // 0 shown, -1 hidden by the display

// ---- Operations --------------------------------------------------------------------------

// (Re)creates the whole display, windowed (0) or full screen (1) in row "vgamode".
// 1 on success, 0 on failure (reported; the caller chooses the fallback).
int Display_SetMode(int fullScreen);
// Full screen under modeChangeGuard, falling back to windowed on failure.
void Display_EnterFullscreen(void);
// The modal video dialog "VIDEOCONFIG", then the emulation options and the display again.
void Display_ShowConfigDialog(void);
// Tears the display down: cursor shown, blitter shut down, desktop mode restored,
// every surface released. Safe when nothing is open.
void Display_Reset(void);
// Presents one 256 x 240 frame of palette indices (null: nothing).
void Display_BlitFrame(uint8_t *frame);
// Restores the offscreen surface (non-zero) or the primary; 1 when it exists and came
// back (a clear is then requested), else 0.
int Display_RestoreSurface(int offscreen);
// One-level cursor switch of the full-screen display.
void Display_ShowCursor(int show);
// Set-up steps: the primary's format into display (1, or 0 reported); the palette or
// the blitter for the format (1, or 0 reported).
int Display_ReadPixelFormat(void);
int Display_ApplyPalette(int fullScreen);
// Blit_SetPalette(HostPalette).
void Display_RebuildColorTable(void);
// The client area the windowed picture fills when the window is not maximised: the
// window multipliers times the picture's columns and lines.
void Display_WindowClientSize(int *w, int *h);
// The destination of the windowed blit in the primary's coordinates; 0 without a window.
int Display_GetClientScreenRect(PlatRect *rect);
// Logs and shows "DirectDraw: <text>".
void Display_ReportError(const char *text);
// The filter in effect: winspecial windowed, the row's filter in full screen (for the
// display being set up or in use).
int Display_ActiveFilter(void);

// Host services (core/host.h).
void Display_SetPaletteEntry(uint8_t index, uint8_t r, uint8_t g, uint8_t b);
void Display_GetPaletteEntry(uint8_t index, uint8_t *r, uint8_t *g, uint8_t *b);
