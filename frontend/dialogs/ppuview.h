#pragma once
// The PPU viewer (PPUVIEW): a modeless window with the two 4 KiB pattern tables of the
// picture unit, 16 x 16 tiles each drawn with a chosen four-colour group of palette RAM,
// and the 32 palette RAM entries as a strip of colour cells. The PPU frame loop refreshes
// it on the chosen line (ppuViewVisible, ppuViewRefreshLine in core/host.h).
//
// No menu item or command opens it: PpuView_Open is there for a tool window that wants
// to offer it (the debugger).

#include <cstdint>

#include "platform/plat_dlg.h"

enum {
    PPUVIEW_CANVAS = 101,                    // the three pictures, in dialog pixels
    PPUVIEW_LINE = 102,                      // refresh line, "%d", at most 3 characters
    PPUVIEW_TILE_LEFT = 103,                 // "Tile: $rc" under the mouse, first table
    PPUVIEW_TILE_RIGHT = 104,                // the same for the second table
    PPUVIEW_PALETTE = 105,                   // "Palettes", or the entry under the mouse
    PPUVIEW_RATE = 201,                      // track bar: refresh rate 0-25
};

// Where the pictures stand in the window (client pixels). The pattern tables are shown
// at twice their 128 x 128 size.
constexpr int PPUVIEW_TABLE_X[2] = { 10, 267 };
constexpr int PPUVIEW_TABLE_Y = 15;
constexpr int PPUVIEW_TABLE_SIZE = 256;
constexpr int PPUVIEW_STRIP_X = 10;
constexpr int PPUVIEW_STRIP_Y = 327;
constexpr int PPUVIEW_STRIP_W = 512;
constexpr int PPUVIEW_STRIP_H = 64;
constexpr int PPUVIEW_RATE_MAX = 25;

extern const PlatDlgTemplate PpuViewTemplate;

// The open window, or null.
extern PlatDlg *ppuViewWindow;
// The viewer redraws when the counter has reached the rate (0-25): at most once every
// rate + 1 paints. Opening sets the counter to 100 so that the first refresh draws.
extern int ppuViewRefreshRate;
extern int ppuViewRefreshCounter;
// Palette choice 0-7 of each pattern table: palette RAM entries 4p .. 4p + 3.
extern int PpuViewPaletteChoice[2];
// The pattern memory and palette RAM last drawn.
extern uint8_t PpuViewPatterns[2][4096];
extern uint8_t PpuViewPaletteCopy[32];
// The pictures, 24-bit blue, green, red, rows top first.
extern uint8_t PpuViewTableBitmap[2][128 * 128 * 3];
extern uint8_t PpuViewStripBitmap[PPUVIEW_STRIP_W * PPUVIEW_STRIP_H * 3];

// Opens the viewer (once; an open one is brought forward) and draws it. Without a game:
// "You must have a game loaded before you can use the PPU Viewer."; with an NSF game:
// "Sorry, you can't use the PPU Viewer with NSFs." (both through MsgLog_Error).
void PpuView_Open(void);
// Host service of the PPU frame loop (called with 1 at the start of the chosen line).
// When the window is open and the counter has reached the rate: with copyPatterns, takes
// the 8 KiB of pattern memory through ChrPageMap; takes palette RAM and rebuilds the
// strip when it changed; redraws both tables. Then paints the window: on this system the
// viewer's pictures reach its window only by a paint, and a refresh is the viewer's only
// occasion to paint while the game runs, so each refresh from the frame loop is also one
// step of the rate counter.
void PpuView_Refresh(int copyPatterns);
// When the counter has reached the rate: counter 0, and the pictures go to the window;
// otherwise the counter counts one more.
void PpuView_Paint(void);
// Draws the 256 tiles of one pattern table (4096 bytes) into a 128 x 128 bitmap with the
// colours of palette choice 0-7 from PpuViewPaletteCopy.
void PpuView_DrawPatternTable(uint8_t *bitmap, const uint8_t *patterns, int choice);
intptr_t PpuView_Proc(PlatDlg *dlg, const PlatDlgEvent *event);
// Destroys the window; ppuViewVisible and the counter become 0.
void PpuView_Close(void);
