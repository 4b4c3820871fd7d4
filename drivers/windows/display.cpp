// The display on the platform layer's surfaces.
#include "drivers/windows/display.h"

// Rows are matched by index with VIDEO_MODE_NAMES, so a row added or moved here needs the same
// change there. In the scaled rows xs and ys multiply the picture: 5 x 256 = 1280 wide and 4 x 240
// = 960 high fit 1280 x 1024. The last row has 0 for both.
VideoModeDesc VIDEO_MODE_TABLE[VIDEO_MODE_COUNT] = {
    // w     h    bpp flags xs ys  source      destination  filter
    {320, 240, 8, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},     // Custom
    {320, 240, 8, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {512, 384, 8, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {640, 480, 8, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {640, 480, 8, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {640, 480, 8, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {640, 480, 8, 1, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1024, 768, 8, 1, 4, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1280, 1024, 8, 1, 5, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1600, 1200, 8, 1, 6, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {800, 600, 8, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

const char *const VIDEO_MODE_NAMES[VIDEO_MODE_COUNT] = {
    "Custom", "320x240 Full Screen", "512x384 Centered", "640x480 Centered",
    "640x480 Scanlines", "640x480 \"4 per 1\"", "640x480 2x,2y", "1024x768 4x,3y",
    "1280x1024 5x,4y", "1600x1200 6x,5y", "800x600 Stretched",
};

HostColor HostPalette[256];
// Starts set, so the palette counts as changed before any entry has been written.
int paletteDirty = 1;
DisplayState display;
int displayModeChanged;
int surfaceClearFlags;
int windowedOutputOff;
int cursorHidden;

int Display_SetMode(int) { return 0; }
void Display_EnterFullscreen(void) {}
void Display_ShowConfigDialog(void) {}
void Display_Reset(void) {}
void Display_BlitFrame(uint8_t *) {}
int Display_RestoreSurface(int) { return 0; }
void Display_ShowCursor(int) {}
int Display_ReadPixelFormat(void) { return 0; }
int Display_ApplyPalette(int) { return 0; }
// Hands over the whole 256-entry palette and leaves paletteDirty as it was.
void Display_RebuildColorTable(void) { Blit_SetPalette(HostPalette); }
int Display_GetClientScreenRect(PlatRect *) { return 0; }
void Display_ReportError(const char *) {}
int Display_ActiveFilter(void) { return FILTER_NONE; }

// The 8-bit index can't pass the end of the 256 entries, so no range test is needed.
void Display_SetPaletteEntry(uint8_t index, uint8_t r, uint8_t g, uint8_t b)
{
    HostPalette[index] = {r, g, b, 0};
    paletteDirty = 1;
}

// Reads back the stored components and leaves paletteDirty alone; all three pointers must be
// valid.
void Display_GetPaletteEntry(uint8_t index, uint8_t *r, uint8_t *g, uint8_t *b)
{
    *r = HostPalette[index].r;
    *g = HostPalette[index].g;
    *b = HostPalette[index].b;
}
