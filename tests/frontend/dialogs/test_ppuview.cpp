// The PPU viewer on the headless platform: refusals without a game and for NSF music,
// the pattern pictures and the palette strip of a game with known tiles (pixel by pixel
// from the canvas), the palette choice, the mouse texts, the refresh line and rate.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/cart.h"
#include "core/driver.h"
#include "core/host.h"
#include "core/ppu/palette.h"
#include "core/ppu/ppu.h"
#include "frontend/app.h"
#include "frontend/dialogs/ppuview.h"
#include "platform/plat_dlg.h"
#include "platform/plat_test.h"
#include "platform/plat_ui.h"
#include "support/test_rig.h"

namespace {

const std::string TILES = std::string(TOLV_FIXTURE_DIR) + "/ppuview_tiles.nes";

struct Bgr {
    uint8_t b, g, r;
    bool operator==(const Bgr &o) const { return b == o.b && g == o.g && r == o.r; }
};
std::ostream &operator<<(std::ostream &out, const Bgr &c)
{
    return out << "rgb(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}

// Console colour through the palette the game runs with.
Bgr Colour(uint8_t colour)
{
    const PaletteColor &c = Palette_Current()[colour & 0x3F];
    return Bgr{c.b, c.g, c.r};
}

// The fixture's palette RAM, as its program writes it.
const uint8_t FIXTURE_PALETTE[32] = {
    0x21, 0x16, 0x2A, 0x12, 0x21, 0x27, 0x19, 0x01, 0x21, 0x30, 0x11, 0x05, 0x21, 0x28, 0x1C, 0x14,
    0x21, 0x3A, 0x26, 0x06, 0x21, 0x2C, 0x31, 0x0C, 0x21, 0x29, 0x38, 0x07, 0x21, 0x15, 0x25, 0x35,
};

class PpuViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        PlatTest_Reset();
        ASSERT_TRUE(Plat_Init(0, nullptr));
        TestRig_Start();
        hostServices.PpuView_Refresh = PpuView_Refresh;
        currentGame = nullptr;
        ppuViewRefreshLine = 0;
        ppuViewRefreshRate = 0;
        PpuViewPaletteChoice[0] = PpuViewPaletteChoice[1] = 0;
    }
    void TearDown() override
    {
        LineEndHook = nullptr;
        if (ppuViewWindow)
            PpuView_Close();
        currentGame = nullptr;
        TestRig_Close();
        Host_InstallHeadless();
        Plat_Shutdown();
        PlatTest_Reset();
    }

    // The fixture loaded, its palette written, the viewer open.
    void OpenOnFixture()
    {
        ASSERT_TRUE(TestRig_LoadImage(TILES));
        currentGame = loadedGame;
        ASSERT_EQ(TestRig_RunFrames(4), 4);
        ASSERT_EQ(std::memcmp(PaletteRam, FIXTURE_PALETTE, 16), 0);
        PpuView_Open();
        ASSERT_NE(ppuViewWindow, nullptr);
    }

    // Pixel (x, y) of the picture drawn at the place in the canvas, in picture pixels.
    static Bgr Pixel(int placeX, int placeY, int x, int y)
    {
        int w = 0, h = 0, scale = 0;
        const uint8_t *p = PlatTest_CanvasPicture(ppuViewWindow, PPUVIEW_CANVAS, placeX, placeY,
                                                  &w, &h, &scale);
        EXPECT_NE(p, nullptr);
        if (!p || x >= w || y >= h)
            return Bgr{1, 2, 3};
        p += (y * w + x) * 3;
        return Bgr{p[0], p[1], p[2]};
    }
    // Pixel x, y (0-127) of tile-table picture `table`.
    static Bgr TablePixel(int table, int tile, int x, int y)
    {
        return Pixel(PPUVIEW_TABLE_X[table], PPUVIEW_TABLE_Y, (tile & 15) * 8 + x,
                     (tile >> 4) * 8 + y);
    }
    static std::string Text(int id)
    {
        char text[64];
        PlatCtl_GetText(ppuViewWindow, id, text, sizeof text);
        return text;
    }
};

TEST_F(PpuViewTest, RefusesWithoutAGameAndForMusicFiles)
{
    PpuView_Open();
    LoadedGame music{};
    music.kind = GAME_KIND_NSF;
    currentGame = &music;
    PpuView_Open();
    EXPECT_EQ(ppuViewWindow, nullptr);
    EXPECT_EQ(ppuViewVisible, 0);
    ASSERT_EQ(PlatTest_MessageBoxCount(), 2);
    EXPECT_STREQ(PlatTest_MessageBoxAt(0)->text,
                 "You must have a game loaded before you can use the PPU Viewer.");
    EXPECT_STREQ(PlatTest_MessageBoxAt(1)->text, "Sorry, you can't use the PPU Viewer with NSFs.");
    EXPECT_STREQ(PlatTest_MessageBoxAt(1)->title, "Tolvane Error");
}

TEST_F(PpuViewTest, OpensOnceAndShowsThePatternTablesAndThePaletteStrip)
{
    OpenOnFixture();
    EXPECT_EQ(ppuViewVisible, 1);
    PlatDlg *window = ppuViewWindow;
    PpuView_Open();                          // brought forward, not a second window
    EXPECT_EQ(ppuViewWindow, window);
    EXPECT_EQ(PlatTest_DialogCount(), 1);

    int w = 0, h = 0, scale = 0;
    ASSERT_NE(PlatTest_CanvasPicture(window, PPUVIEW_CANVAS, 267, 15, &w, &h, &scale), nullptr);
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 128);
    EXPECT_EQ(scale, 2);
    ASSERT_NE(PlatTest_CanvasPicture(window, PPUVIEW_CANVAS, 10, 327, &w, &h, &scale), nullptr);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 64);
    EXPECT_EQ(scale, 1);

    // Both tables in palette group 0: colours $21 (0), $16 (1), $2A (2), $12 (3).
    EXPECT_EQ(TablePixel(0, 0x00, 3, 3), Colour(0x21));
    EXPECT_EQ(TablePixel(0, 0x01, 0, 0), Colour(0x16));
    EXPECT_EQ(TablePixel(0, 0x02, 7, 7), Colour(0x2A));
    EXPECT_EQ(TablePixel(0, 0x03, 4, 2), Colour(0x12));
    EXPECT_EQ(TablePixel(0, 0x5A, 0, 0), Colour(0x16)); // high bit of the row: leftmost
    EXPECT_EQ(TablePixel(0, 0x5A, 1, 0), Colour(0x21));
    EXPECT_EQ(TablePixel(0, 0x5A, 7, 7), Colour(0x2A)); // second plane, row 7, bit 0
    EXPECT_EQ(TablePixel(0, 0x5A, 7, 6), Colour(0x21));
    EXPECT_EQ(TablePixel(1, 0x00, 3, 0), Colour(0x12)); // left half colour 3
    EXPECT_EQ(TablePixel(1, 0x00, 4, 0), Colour(0x16)); // right half colour 1
    EXPECT_EQ(TablePixel(1, 0xFF, 7, 7), Colour(0x2A)); // the last tile, bottom right
    EXPECT_EQ(TablePixel(1, 0x01, 0, 0), Colour(0x21));

    // The strip: cell (row, column) of entry row x 16 + column, black two-pixel lines
    // between the cells, the sprite backdrop entries shown as entry 0.
    const Bgr black{0, 0, 0};
    for (int entry = 0; entry < 32; entry++) {
        int x = (entry & 15) * 32, y = (entry >> 4) * 32;
        uint8_t shown = (entry >= 16 && (entry & 3) == 0) ? FIXTURE_PALETTE[0]
                                                          : FIXTURE_PALETTE[entry];
        EXPECT_EQ(Pixel(10, 327, x + 15, y + 15), Colour(shown)) << "entry " << entry;
        EXPECT_EQ(Pixel(10, 327, x + (entry & 15 ? 1 : 0), y + (entry < 16 ? 0 : 2)),
                  Colour(shown))
            << "entry " << entry;
        if ((entry & 15) != 15) {
            EXPECT_EQ(Pixel(10, 327, x + 31, y + 10), black) << "entry " << entry;
        }
        if (entry & 15) {
            EXPECT_EQ(Pixel(10, 327, x, y + 10), black) << "entry " << entry;
        }
    }
    EXPECT_EQ(Pixel(10, 327, 511, 10), Colour(FIXTURE_PALETTE[15])); // no outer lines
    EXPECT_EQ(Pixel(10, 327, 100, 31), black);
    EXPECT_EQ(Pixel(10, 327, 100, 32), black);
    EXPECT_EQ(Pixel(10, 327, 100, 63), Colour(FIXTURE_PALETTE[19]));
}

TEST_F(PpuViewTest, RightClickStepsATablesPaletteThroughTheEightGroups)
{
    OpenOnFixture();
    // Group p draws colour 1 with entry 4p + 1.
    for (int click = 1; click <= 8; click++) {
        ASSERT_TRUE(PlatTest_Mouse(ppuViewWindow, PLAT_DLG_RBUTTON, 400, 100, click == 5));
        int group = click & 7;
        EXPECT_EQ(PpuViewPaletteChoice[1], group);
        EXPECT_EQ(TablePixel(1, 0x00, 4, 0), Colour(FIXTURE_PALETTE[4 * group + 1]))
            << "click " << click;
        EXPECT_EQ(TablePixel(0, 0x01, 0, 0), Colour(0x16)) << "the other table stays";
    }
    EXPECT_EQ(PpuViewPaletteChoice[1], 0);
    PlatTest_Mouse(ppuViewWindow, PLAT_DLG_RBUTTON, 100, 100, 0);
    EXPECT_EQ(PpuViewPaletteChoice[0], 1);
    EXPECT_EQ(TablePixel(0, 0x01, 0, 0), Colour(0x27));
    PlatTest_Mouse(ppuViewWindow, PLAT_DLG_RBUTTON, 266, 100, 0); // the gap between tables
    PlatTest_Mouse(ppuViewWindow, PLAT_DLG_RBUTTON, 100, 350, 0); // the strip
    EXPECT_EQ(PpuViewPaletteChoice[0], 1);
    EXPECT_EQ(PpuViewPaletteChoice[1], 0);
}

struct MouseCase {
    int x, y;
    const char *left, *right, *palette;
};
const MouseCase MouseCases[] = {
    {10, 15, "Tile: $00", "Tile:", "Palettes"},
    {265, 270, "Tile: $FF", "Tile:", "Palettes"},
    {10 + 5 * 16 + 3, 15 + 10 * 16, "Tile: $A5", "Tile:", "Palettes"},
    {267, 15 + 16, "Tile:", "Tile: $10", "Palettes"},
    {522, 100, "Tile:", "Tile: $5F", "Palettes"},
    {266, 100, "Tile:", "Tile:", "Palettes"},  // between the tables
    {100, 271, "Tile:", "Tile:", "Palettes"},  // below them
    {10, 327, "Tile:", "Tile:", "Palette: $21"},
    {10 + 3 * 32, 327 + 40, "Tile:", "Tile:", "Palette: $06"}, // entry 19
    {521, 390, "Tile:", "Tile:", "Palette: $35"},
    {522, 390, "Tile:", "Tile:", "Palettes"},
    {5, 5, "Tile:", "Tile:", "Palettes"},
};

TEST_F(PpuViewTest, MouseNamesTheTileOrPaletteEntryUnderIt)
{
    OpenOnFixture();
    for (const MouseCase &c : MouseCases) {
        ASSERT_TRUE(PlatTest_Mouse(ppuViewWindow, PLAT_DLG_MOUSE, c.x, c.y, 0));
        EXPECT_EQ(Text(PPUVIEW_TILE_LEFT), c.left) << c.x << "," << c.y;
        EXPECT_EQ(Text(PPUVIEW_TILE_RIGHT), c.right) << c.x << "," << c.y;
        EXPECT_EQ(Text(PPUVIEW_PALETTE), c.palette) << c.x << "," << c.y;
    }
}

// Stores $FF into row 0 of tile 0 once `line` lines of the frame are drawn; each frame
// starts with the row cleared again.
int changeLine, linesDone;
void ChangeTileAtLine(void)
{
    if (linesDone++ == changeLine)
        ChrPageMap[0][0] = 0xFF;
}

TEST_F(PpuViewTest, RefreshesOnTheChosenLineAtTheChosenRate)
{
    OpenOnFixture();
    uint8_t saved = ChrPageMap[0][0];
    changeLine = 120;
    LineEndHook = ChangeTileAtLine;
    auto frame = [](void) {
        ChrPageMap[0][0] = 0;
        linesDone = 0;
        ASSERT_EQ(TestRig_RunFrames(1), 1);
    };

    EXPECT_TRUE(PlatTest_Type(ppuViewWindow, PPUVIEW_LINE, "300"));
    EXPECT_EQ(ppuViewRefreshLine, 239);
    EXPECT_TRUE(PlatTest_Type(ppuViewWindow, PPUVIEW_LINE, "100"));
    EXPECT_EQ(ppuViewRefreshLine, 100);
    frame();                                 // refreshed before line 120 changed the tile
    EXPECT_EQ(TablePixel(0, 0x00, 0, 0), Colour(0x21));
    PlatTest_Type(ppuViewWindow, PPUVIEW_LINE, "200");
    frame();                                 // after
    EXPECT_EQ(TablePixel(0, 0x00, 0, 0), Colour(0x16));
    EXPECT_EQ(TablePixel(0, 0x00, 0, 1), Colour(0x21));

    // Rate 2: the pictures follow every third frame. Pixel 0 of tile 0 takes a new
    // colour each frame, so a picture shows which frame it was drawn in.
    LineEndHook = nullptr;
    ASSERT_TRUE(PlatTest_Scroll(ppuViewWindow, PPUVIEW_RATE, PLAT_SB_THUMBPOSITION, 2));
    EXPECT_EQ(ppuViewRefreshRate, 2);
    const bool follows[] = {false, false, true, false, false, true};
    for (int i = 0; i < 6; i++) {
        int colour = (i + 2) & 3;             // the picture last showed colour 1
        ChrPageMap[0][0] = (colour & 1) ? 0x80 : 0;
        ChrPageMap[0][8] = (colour & 2) ? 0x80 : 0;
        ASSERT_EQ(TestRig_RunFrames(1), 1);
        EXPECT_EQ(TablePixel(0, 0x00, 0, 0) == Colour(FIXTURE_PALETTE[colour]), follows[i])
            << "frame " << i << ", counter " << ppuViewRefreshCounter;
    }
    ChrPageMap[0][8] = 0;

    // Closing stops the refreshes; the frames run on.
    ASSERT_TRUE(PlatTest_CloseBox(ppuViewWindow));
    EXPECT_EQ(ppuViewWindow, nullptr);
    EXPECT_EQ(ppuViewVisible, 0);
    EXPECT_EQ(ppuViewRefreshCounter, 0);
    EXPECT_EQ(PlatTest_DialogCount(), 0);
    frame();
    ChrPageMap[0][0] = saved;

    // Reopened: the rate is kept; the first refresh draws at once.
    PpuView_Open();
    ASSERT_NE(ppuViewWindow, nullptr);
    EXPECT_EQ(PlatRange_GetPos(ppuViewWindow, PPUVIEW_RATE), 2);
    EXPECT_EQ(TablePixel(0, 0x01, 0, 0), Colour(0x16));
}

} // namespace
