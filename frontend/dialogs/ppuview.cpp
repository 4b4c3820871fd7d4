// The PPU viewer window.
#include "frontend/dialogs/ppuview.h"

#include <cstdio>
#include <cstring>

#include "core/cart.h"
#include "core/driver.h"
#include "core/host.h"
#include "core/ppu/palette.h"
#include "core/ppu/ppu.h"
#include "frontend/app.h"
#include "frontend/msglog.h"
#include "frontend/sound.h"

// clang-format off
static const PlatControl PpuViewControls[] = {
    // kind              id                  text                x    y    w    h  style
    { PLAT_CTL_CANVAS,   PPUVIEW_CANVAS,     "",                 0,   0, 533, 395, 0 },
    { PLAT_CTL_STATIC,   PPUVIEW_TILE_LEFT,  "Tile:",           10, 276, 256,  18, 0 },
    { PLAT_CTL_STATIC,   PPUVIEW_TILE_RIGHT, "Tile:",          267, 276, 256,  18, 0 },
    { PLAT_CTL_STATIC,   PPUVIEW_PALETTE,    "Palettes",        10, 304, 512,  18, 0 },
    { PLAT_CTL_STATIC,   0,                  "Refresh on line:", 10, 404, 110,  18, 0 },
    { PLAT_CTL_EDIT,     PPUVIEW_LINE,       "",               122, 401,  44,  22, PLAT_CS_NUMBER },
    { PLAT_CTL_STATIC,   0,                  "Refresh rate:",  190, 404,  90,  18, 0 },
    { PLAT_CTL_TRACKBAR, PPUVIEW_RATE,       "",               282, 401, 240,  24, 0 },
};
// clang-format on

const PlatDlgTemplate PpuViewTemplate = {
    "PPUVIEW", "PPU Viewer", PpuViewControls,
    (int)(sizeof PpuViewControls / sizeof PpuViewControls[0]), 533, 432,
};

// Set by PpuView_Init during creation and null while no window is open; painting and refreshing do
// nothing when it is null.
PlatDlg *ppuViewWindow;
// The number of PpuView_Paint calls skipped between two drawings; 0 draws on each call. It is kept
// when the window closes, and PpuView_Init puts the slider back to it.
int ppuViewRefreshRate;
int ppuViewRefreshCounter;
// The palette, 0 to 7, that colours each pattern table. A right click on the table steps it, and
// reopening the window does not reset it.
int PpuViewPaletteChoice[2];
// Copies of the two pattern tables, each 256 tiles of 16 bytes. Drawing works from these, so a
// palette change can be shown without reading the cartridge's pages again.
uint8_t PpuViewPatterns[2][4096];
// The palette memory as last drawn; PpuView_Refresh compares against it to tell whether the strip
// must be rebuilt.
uint8_t PpuViewPaletteCopy[32];
uint8_t PpuViewTableBitmap[2][128 * 128 * 3];
uint8_t PpuViewStripBitmap[PPUVIEW_STRIP_W * PPUVIEW_STRIP_H * 3];

// The window's place, kept while the program runs.
static int ppuViewX, ppuViewY;
// Stays 0 until the window is first moved, so that the first opening keeps the place the platform
// gives it instead of going to 0, 0.
static int ppuViewPlaced;

// Console colour (6 bits) as blue, green, red through the current palette.
static void PpuView_PutColour(uint8_t *pixel, uint8_t colour)
{
    const PaletteColor *palette = Palette_Current();
    // The mask keeps the index within the 64 colours, and the built-in palette stands in while no
    // current one is set.
    const PaletteColor &c = (palette ? palette : PaletteDefault)[colour & 0x3F];
    pixel[0] = c.b;
    pixel[1] = c.g;
    pixel[2] = c.r;
}

// Turns 256 tiles into a 128 x 128 picture, 16 tiles to a row. A tile's first eight bytes hold the
// low bit of its pixels and the next eight the high bit, one byte per row with the leftmost pixel
// in bit 7. Tile $23, for example, starts at left 24, top 16.
void PpuView_DrawPatternTable(uint8_t *bitmap, const uint8_t *patterns, int choice)
{
    // Each palette has four entries, so choice 5 starts at entry 20. Choices 0 to 3 are the
    // background palettes and 4 to 7 the sprite ones.
    const uint8_t *colours = &PpuViewPaletteCopy[4 * (choice & 7)];
    for (int tile = 0; tile < 256; tile++) {
        const uint8_t *planes = patterns + 16 * tile;
        int left = (tile & 15) * 8, top = (tile >> 4) * 8;
        for (int row = 0; row < 8; row++) {
            uint8_t *line = bitmap + ((top + row) * 128 + left) * 3;
            for (int x = 0; x < 8; x++) {
                int low = (planes[row] >> (7 - x)) & 1;
                int high = (planes[row + 8] >> (7 - x)) & 1;
                // The two bits make a colour number from 0 to 3: low 0 and high 1 pick the
                // palette's entry 2.
                PpuView_PutColour(line + x * 3, colours[high * 2 + low]);
            }
        }
    }
}

// Two rows of 16 cells of 32 x 32 pixels, entry row x 16 + column, with black lines two
// pixels wide on the borders between the cells. The sprite backdrop entries 16, 20, 24
// and 28 show entry 0, which is what the picture unit draws for them.
static void PpuView_BuildStrip(void)
{
    for (int y = 0; y < PPUVIEW_STRIP_H; y++) {
        for (int x = 0; x < PPUVIEW_STRIP_W; x++) {
            uint8_t *pixel = PpuViewStripBitmap + (y * PPUVIEW_STRIP_W + x) * 3;
            bool border = (x % 32 == 31 && x < PPUVIEW_STRIP_W - 1) || (x % 32 == 0 && x > 0) ||
                          y == 31 || y == 32;
            if (border) {
                pixel[0] = pixel[1] = pixel[2] = 0;
                continue;
            }
            // The pixel at x 70, y 40 lies in row 1, column 2, which is entry 18.
            int entry = (y / 32) * 16 + x / 32;
            if (entry >= 16 && (entry & 3) == 0)
                entry = 0;
            PpuView_PutColour(pixel, PpuViewPaletteCopy[entry]);
        }
    }
}

static void PpuView_DrawTables(void)
{
    for (int table = 0; table < 2; table++)
        PpuView_DrawPatternTable(PpuViewTableBitmap[table], PpuViewPatterns[table],
                                 PpuViewPaletteChoice[table]);
}

void PpuView_Paint(void)
{
    if (!ppuViewWindow)
        return;
    // With a rate of 2 the counter goes 0, 1, 2 over two skipped calls, and the third call resets
    // it and draws.
    if (ppuViewRefreshCounter < ppuViewRefreshRate) {
        ppuViewRefreshCounter++;
        return;
    }
    ppuViewRefreshCounter = 0;
    for (int table = 0; table < 2; table++)
        PlatCanvas_Draw(ppuViewWindow, PPUVIEW_CANVAS, PpuViewTableBitmap[table], 128, 128,
                        PPUVIEW_TABLE_X[table], PPUVIEW_TABLE_Y, 2);
    PlatCanvas_Draw(ppuViewWindow, PPUVIEW_CANVAS, PpuViewStripBitmap, PPUVIEW_STRIP_W,
                    PPUVIEW_STRIP_H, PPUVIEW_STRIP_X, PPUVIEW_STRIP_Y, 1);
}

// Takes new data only on the calls where PpuView_Paint will draw, which is why it tests the
// counter before painting moves it on. On the other calls it merely advances the counter through
// PpuView_Paint. With copyPatterns 0 the tables are redrawn from the patterns copied earlier.
void PpuView_Refresh(int copyPatterns)
{
    if (!ppuViewWindow)
        return;
    if (ppuViewRefreshCounter >= ppuViewRefreshRate) {
        // Each table is made of four pages of 1024 bytes: page 5 goes to table 1 at offset 1024.
        // Copying page by page is needed because the pages are mapped separately and need not be
        // adjacent.
        if (copyPatterns)
            for (int page = 0; page < 8; page++)
                std::memcpy(&PpuViewPatterns[page >> 2][(page & 3) * 1024], ChrPageMap[page],
                            1024);
        if (std::memcmp(PpuViewPaletteCopy, PaletteRam, sizeof PpuViewPaletteCopy) != 0) {
            std::memcpy(PpuViewPaletteCopy, PaletteRam, sizeof PpuViewPaletteCopy);
            PpuView_BuildStrip();
        }
        // The tables are redrawn even when the palette is unchanged, since the patterns or the
        // chosen palette may differ.
        PpuView_DrawTables();
    }
    PpuView_Paint();
}

void PpuView_Open(void)
{
    if (!currentGame) {
        MsgLog_Error("You must have a game loaded before you can use the PPU Viewer.");
        return;
    }
    if (currentGame->kind == GAME_KIND_NSF) {
        MsgLog_Error("Sorry, you can't use the PPU Viewer with NSFs.");
        return;
    }
    // Creation runs PpuView_Init, which sets ppuViewWindow for the calls below. If the window is
    // already open, it is only brought to the front and refreshed.
    if (!ppuViewWindow && !PlatDlg_CreateModeless(&PpuViewTemplate, PpuView_Proc, nullptr,
                                                  nullptr))
        return;
    PlatDlg_Focus(ppuViewWindow);
    PpuView_Refresh(1);
}

void PpuView_Close(void)
{
    // The globals are cleared before the window is destroyed, so the destroy event no longer
    // matches ppuViewWindow and has nothing left to do.
    PlatDlg *dlg = ppuViewWindow;
    ppuViewWindow = nullptr;
    ppuViewVisible = 0;
    ppuViewRefreshCounter = 0;
    if (dlg)
        PlatDlg_Destroy(dlg);
}

static void PpuView_Init(PlatDlg *dlg)
{
    ppuViewWindow = dlg;
    if (ppuViewPlaced)
        PlatDlg_SetPos(dlg, ppuViewX, ppuViewY);
    PlatRange_Set(dlg, PPUVIEW_RATE, 0, PPUVIEW_RATE_MAX, 1);
    PlatRange_SetPos(dlg, PPUVIEW_RATE, ppuViewRefreshRate);
    PlatCtl_LimitText(dlg, PPUVIEW_LINE, 3);
    // Both copies start at zero and the strip is built from them here. PpuView_Refresh rebuilds it
    // only on a difference, so a palette memory that is all zero would otherwise leave an old
    // strip on show.
    std::memset(PpuViewPatterns, 0, sizeof PpuViewPatterns);
    std::memset(PpuViewPaletteCopy, 0, sizeof PpuViewPaletteCopy);
    PpuView_BuildStrip();
    PpuView_DrawTables();
    // Starts the counter high so that the refresh in PpuView_Open counts as due and fills the new
    // window without waiting out the rate.
    ppuViewRefreshCounter = 100;
    ppuViewVisible = 1;
}

static void PpuView_ShowLine(PlatDlg *dlg)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", ppuViewRefreshLine);
    PlatCtl_SetText(dlg, PPUVIEW_LINE, text);
}

// The pattern table (0, 1) under a point of the window, or -1.
static int PpuView_TableAt(int x, int y)
{
    // The lower edges belong to a table and the upper ones do not, which keeps the row and column
    // worked out from a hit within 0 to 15.
    if (y < PPUVIEW_TABLE_Y || y >= PPUVIEW_TABLE_Y + PPUVIEW_TABLE_SIZE)
        return -1;
    for (int table = 0; table < 2; table++)
        if (x >= PPUVIEW_TABLE_X[table] && x < PPUVIEW_TABLE_X[table] + PPUVIEW_TABLE_SIZE)
            return table;
    return -1;
}

static void PpuView_Mouse(PlatDlg *dlg, int x, int y)
{
    const int tileFields[2] = { PPUVIEW_TILE_LEFT, PPUVIEW_TILE_RIGHT };
    int table = PpuView_TableAt(x, y);
    if (table >= 0) {
        char text[32];
        // Tiles are shown at twice their size, 16 pixels a side. A point 35 right and 50 down from
        // the table's corner is row 3, column 2, and since each is one hex digit, together they
        // read as tile $32.
        int row = (y - PPUVIEW_TABLE_Y) / 16, column = (x - PPUVIEW_TABLE_X[table]) / 16;
        std::snprintf(text, sizeof text, "Tile: $%X%X", row, column);
        PlatCtl_SetText(dlg, tileFields[table], text);
        PlatCtl_SetText(dlg, tileFields[table ^ 1], "Tile:");
        PlatCtl_SetText(dlg, PPUVIEW_PALETTE, "Palettes");
        return;
    }
    PlatCtl_SetText(dlg, PPUVIEW_TILE_LEFT, "Tile:");
    PlatCtl_SetText(dlg, PPUVIEW_TILE_RIGHT, "Tile:");
    if (x >= PPUVIEW_STRIP_X && x < PPUVIEW_STRIP_X + PPUVIEW_STRIP_W && y >= PPUVIEW_STRIP_Y &&
        y < PPUVIEW_STRIP_Y + PPUVIEW_STRIP_H) {
        char text[32];
        int entry = ((y - PPUVIEW_STRIP_Y) / 32) * 16 + (x - PPUVIEW_STRIP_X) / 32;
        // The number shown is the colour value stored in the entry, not the entry's index.
        std::snprintf(text, sizeof text, "Palette: $%02X", PpuViewPaletteCopy[entry]);
        PlatCtl_SetText(dlg, PPUVIEW_PALETTE, text);
    } else {
        PlatCtl_SetText(dlg, PPUVIEW_PALETTE, "Palettes");
    }
}

intptr_t PpuView_Proc(PlatDlg *dlg, const PlatDlgEvent *event)
{
    switch (event->kind) {
    case PLAT_DLG_INIT:
        PpuView_Init(dlg);
        return 1;
    case PLAT_DLG_COMMAND:
        if (event->id == PPUVIEW_LINE && event->code == PLAT_N_CHANGE) {
            int line = PlatCtl_ScanInt(dlg, PPUVIEW_LINE);
            // Lines run from 0 to 239, so typing 300 stores 239. The field keeps the typed text
            // until the window is next activated, when PpuView_ShowLine writes the stored value.
            ppuViewRefreshLine = line > 239 ? 239 : line;
            return 1;
        }
        return 0;
    case PLAT_DLG_ACTIVATE:
        if (event->code)
            PpuView_ShowLine(dlg);
        return 1;
    case PLAT_DLG_SCROLL:
        if (event->id == PPUVIEW_RATE) {
            ppuViewRefreshRate = PlatRange_GetPos(dlg, PPUVIEW_RATE);
            return 1;
        }
        return 0;
    case PLAT_DLG_MOUSE:
        PpuView_Mouse(dlg, event->x, event->y);
        return 1;
    case PLAT_DLG_RBUTTON: {
        int table = PpuView_TableAt(event->x, event->y);
        if (table < 0)
            return 0;
        // Steps through the eight palettes and wraps from 7 to 0. The refresh after it still obeys
        // the rate, so with a slow rate the new colours appear at the next drawing that is due.
        PpuViewPaletteChoice[table] = (PpuViewPaletteChoice[table] + 1) & 7;
        PpuView_Refresh(0);
        return 1;
    }
    case PLAT_DLG_MOVED:
        Snd_Silence();
        ppuViewX = event->x;
        ppuViewY = event->y;
        ppuViewPlaced = 1;
        return 1;
    case PLAT_DLG_CLOSE:
        PpuView_Close();
        return 1;
    case PLAT_DLG_DESTROY:
        // Covers a window destroyed without going through PpuView_Close; the comparison keeps a
        // late event from clearing the state of a newer window.
        if (ppuViewWindow == dlg) {
            ppuViewWindow = nullptr;
            ppuViewVisible = 0;
            ppuViewRefreshCounter = 0;
        }
        return 1;
    default:
        return 0;
    }
}
