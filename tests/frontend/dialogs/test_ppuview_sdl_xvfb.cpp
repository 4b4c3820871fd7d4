// The PPU viewer on a real screen: the SDL front end runs in this process on an Xvfb
// display (no menu of the program opens the viewer, so the test opens it as the debugger
// would), the screenshot shows the pattern tables and the palette strip at their places,
// and the pointer and the keyboard of the X server drive the window: the tile under the
// pointer is named, a right click changes a table's palette group, the refresh line
// field takes typed digits.
//
// Needs Xvfb (Debian package xvfb), the X test extension's library (libxtst6, loaded at
// run time), ImageMagick's import (imagemagick) and the tolvane program built in this
// build tree (the session asks for it); skips without them.
#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "core/driver.h"
#include "core/host.h"
#include "core/ppu/palette.h"
#include "frontend/app.h"
#include "frontend/dialogs/ppuview.h"
#include "platform/plat.h"
#include "platform/plat_dlg.h"
#include "platform/plat_sys.h"
#include "support/test_rig.h"
#include "support/xvfb.h"

// SDL's X11 start-up keeps a D-Bus connection for the life of the process; that is
// the system library's, not a leak of ours.
extern "C" const char *__lsan_default_suppressions(void)
{
    return "leak:libdbus-1.so\n";
}

namespace {

const uint8_t FIXTURE_PALETTE[32] = {
    0x21, 0x16, 0x2A, 0x12, 0x21, 0x27, 0x19, 0x01, 0x21, 0x30, 0x11, 0x05, 0x21, 0x28, 0x1C, 0x14,
    0x21, 0x3A, 0x26, 0x06, 0x21, 0x2C, 0x31, 0x0C, 0x21, 0x29, 0x38, 0x07, 0x21, 0x15, 0x25, 0x35,
};

uint32_t Rgb(uint8_t colour)
{
    const PaletteColor &c = Palette_Current()[colour & 0x3F];
    return (uint32_t)c.r << 16 | c.g << 8 | c.b;
}

bool Near(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs((int)(a >> shift & 0xFF) - (int)(b >> shift & 0xFF)) > 3)
            return false;
    return true;
}

// Lets the front end draw and take its events for about ms milliseconds.
void Pump(int ms)
{
    for (int waited = 0; waited <= ms; waited += 10) {
        PlatEvent event;
        while (Plat_PollEvent(&event)) {
        }
        PlatTime_Sleep(10);
    }
}

TEST(PpuViewXvfb, ShowsThePicturesAndAnswersThePointerAndKeys)
{
    XvfbSession session;
    if (std::string why = session.Missing(); !why.empty())
        GTEST_SKIP() << why;
    ASSERT_TRUE(session.Start("xvfb-ppuview", 800, 600, 120, true)) << session.error;
    setenv("DISPLAY", session.display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The viewer's window draws through Mesa's software GL driver, which SDL unloads when
    // the renderer goes; the blocks the driver keeps would then be reported as leaks from
    // an unknown module. Kept loaded, they stay reachable.
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
    ASSERT_TRUE(Plat_Init(0, nullptr));
    // Everything goes before the session stops the X server, also after a failed check.
    struct Cleanup {
        ~Cleanup()
        {
            PpuView_Close();
            currentGame = nullptr;
            TestRig_Close();
            Host_InstallHeadless();
            PlatWin_Destroy();
            Plat_Shutdown();
            ppuViewRefreshLine = 0;
        }
    } cleanup;
    TestRig_Start();
    hostServices.PpuView_Refresh = PpuView_Refresh;
    ASSERT_TRUE(PlatWin_Create("Tolvane", 256, 240));
    PlatWin_Show(false);
    ASSERT_TRUE(TestRig_LoadImage(std::string(TOLV_FIXTURE_DIR) + "/ppuview_tiles.nes"));
    currentGame = loadedGame;
    ASSERT_EQ(TestRig_RunFrames(4), 4);

    PpuView_Open();
    ASSERT_NE(ppuViewWindow, nullptr);
    XWindow window = 0;
    ASSERT_TRUE(session.WaitFor(
        [&] {
            Pump(50);
            return (window = session.x.FindTitled("PPU Viewer")) != 0;
        },
        20))
        << "the viewer's window did not appear";
    Pump(500);

    // The dialog's client area starts at the window's padding: find it from tile $01 of
    // the first table (the only solid block of colour 1 in it), then check the rest.
    int wx = 0, wy = 0, ww = 0, wh = 0;
    ASSERT_TRUE(session.x.Geometry(window, &wx, &wy, &ww, &wh));
    XvfbImage screen;
    ASSERT_TRUE(session.Grab(&screen));
    int ox = -1, oy = -1;
    for (int y = wy; y < wy + 80 && ox < 0; y++)
        for (int x = wx; x < wx + 120 && ox < 0; x++)
            if (Near(screen.At(x, y), Rgb(0x16)) && Near(screen.At(x + 15, y + 15), Rgb(0x16))) {
                ox = x - (10 + 16);
                oy = y - 15;
            }
    ASSERT_GE(ox, 0) << "no tile $01 on the screen (" << session.shot << ")";
    EXPECT_LE(std::abs(ox - wx - 8) + std::abs(oy - wy - 8), 16) << "the pictures are misplaced";
    auto at = [&](int x, int y) { return screen.At(ox + x, oy + y); };
    EXPECT_TRUE(Near(at(10 + 4, 15 + 4), Rgb(0x21)));        // tile $00: colour 0
    EXPECT_TRUE(Near(at(10 + 32 + 8, 15 + 8), Rgb(0x2A)));   // tile $02
    EXPECT_TRUE(Near(at(10 + 48 + 8, 15 + 8), Rgb(0x12)));   // tile $03
    EXPECT_TRUE(Near(at(10 + 10 * 16, 15 + 5 * 16), Rgb(0x16))); // tile $5A, top left
    EXPECT_TRUE(Near(at(267 + 4, 15 + 4), Rgb(0x12)));       // second table, left half
    EXPECT_TRUE(Near(at(267 + 12, 15 + 4), Rgb(0x16)));      // right half
    for (int entry = 0; entry < 32; entry++) {
        uint8_t shown = (entry >= 16 && (entry & 3) == 0) ? FIXTURE_PALETTE[0]
                                                          : FIXTURE_PALETTE[entry];
        EXPECT_TRUE(Near(at(10 + (entry & 15) * 32 + 15, 327 + (entry >> 4) * 32 + 15),
                         Rgb(shown)))
            << "strip entry " << entry << " (" << session.shot << ")";
    }
    EXPECT_TRUE(Near(at(10 + 32, 327 + 10), 0));             // the line between two cells

    // The pointer over tile $A5 of the first table names it.
    session.x.MoveTo(ox + 10 + 5 * 16 + 3, oy + 15 + 10 * 16 + 3);
    ASSERT_TRUE(session.WaitFor(
        [&] {
            Pump(30);
            char text[32];
            PlatCtl_GetText(ppuViewWindow, PPUVIEW_TILE_LEFT, text, sizeof text);
            return std::string(text) == "Tile: $A5";
        },
        10))
        << "the tile under the pointer is not named";

    // A right click on the second table shows it in palette group 1.
    session.x.Click(ox + 267 + 12, oy + 15 + 4, 3);
    ASSERT_TRUE(session.WaitFor(
        [&] {
            Pump(30);
            return PpuViewPaletteChoice[1] == 1;
        },
        10));
    Pump(300);
    ASSERT_TRUE(session.Grab(&screen));
    EXPECT_TRUE(Near(at(267 + 12, 15 + 4), Rgb(FIXTURE_PALETTE[5])))
        << "the second table did not change colour (" << session.shot << ")";
    EXPECT_TRUE(Near(at(10 + 24, 15 + 8), Rgb(0x16)));       // the first one stays

    // Typed into the refresh line field, 300 is kept to the last line.
    session.x.Click(ox + 122 + 20, oy + 401 + 11);
    Pump(200);
    for (int i = 0; i < 3; i++) {            // the field shows the line, "0": clear it
        session.x.Key(XK_BACKSPACE, true);   // held over a UI frame, which polls keys
        Pump(60);
        session.x.Key(XK_BACKSPACE, false);
        Pump(60);
    }
    for (char digit : std::string("300")) {
        session.x.Type(std::string(1, digit));
        Pump(100);

    }
    EXPECT_TRUE(session.WaitFor(
        [&] {
            Pump(30);
            return ppuViewRefreshLine == 239;
        },
        10))
        << "refresh line " << ppuViewRefreshLine;
}

} // namespace
