// The display on the headless platform: windowed output at every filter and depth, every
// row of the video mode table in full screen, the custom-mode check, the sync methods,
// the two special 640 x 480 looks, the host palette, lost surfaces and failed set-ups.
#include "frontend/display.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/host.h"
#include "filters/scalex.h"
#include "frontend/app.h"
#include "frontend/pacing.h"
#include "frontend/settings.h"
#include "platform/plat_dlg.h"
#include "platform/plat_gfx.h"
#include "platform/plat_sys.h"
#include "platform/plat_test.h"

namespace {

// Index 0 is black, and the red channel tells every index apart.
HostColor TestColour(int i)
{
    // The products wrap at 256 when cast to eight bits: index 100 gives red 100, green 300 - 256 =
    // 44 and blue 500 - 256 = 244.
    return {(uint8_t)i, (uint8_t)(i * 3), (uint8_t)(i * 5), 0};
}

uint32_t Rgb(const HostColor &c)
{
    // Packs as 0x00RRGGBB, the layout in which the platform's screen pixels are compared: (10, 20,
    // 30) becomes 0x0A141E.
    return (uint32_t)c.r << 16 | (uint32_t)c.g << 8 | c.b;
}

// What a colour looks like after a surface of this depth held it.
uint32_t Reduce(uint32_t rgb, int depth)
{
    if (depth != 16)
        return rgb;
    // Keeps five bits of red, six of green and five of blue, so 0x642CF4 becomes 0x602CF0. Callers
    // reduce both sides of a comparison, so it doesn't matter how the low bits were filled in when
    // the surface was read back.
    return rgb & 0xF8FCF8;
}

// Every test starts from reset settings, a known frame and palette and an open window, but with no
// display mode set. A test changes the settings it needs, calls Display_SetMode, blits the frame
// and compares the resulting screen with a picture computed here.
class DisplayTest : public testing::Test {
  protected:
    // Palette indices, 256 to a row. Rows 240 to 255 stay 0. The display keeps a pointer to this
    // buffer in lastFrame, so it must not be reallocated between a blit and the end of the test.
    std::vector<uint8_t> frame;

    void SetUp() override
    {
        PlatTest_Reset();
        Host_InstallHeadless();
        Settings_ResetDefaults();
        // These three must agree: 231 - 8 + 1 = 224. Shown() and the expected rectangles in the
        // tests have the same range written in as numbers, so a change here means changing them
        // too.
        drawnFirstLine = 8;
        drawnLastLine = 231;
        drawnLineCount = 224;
        driverFlags = 0;
        frame.assign(256 * 256, 0);
        // The pattern varies along both axes, so a picture shifted by a column or a line doesn't
        // match. For x = 17, y = 1 the index is (17 ^ 7) + 1 = 23.
        for (int y = 0; y < 240; y++)
            for (int x = 0; x < 256; x++)
                frame[y * 256 + x] = (uint8_t)((x ^ (y * 7)) + (x >> 4));
        for (int i = 0; i < 256; i++) {
            HostColor c = TestColour(i);
            // The palette is set before any mode exists, and most tests never set it again, so
            // they also rely on Display_SetMode picking up colours stored earlier.
            Display_SetPaletteEntry((uint8_t)i, c.r, c.g, c.b);
        }
        // A fatal failure in SetUp makes GoogleTest skip the test body, but TearDown still runs.
        ASSERT_TRUE(PlatWin_Create("Tolvane", 256, 224));
    }

    void TearDown() override
    {
        // The display goes first, so that it releases its surfaces while the platform they belong
        // to is still running.
        Display_Reset();
        Plat_Shutdown();
        Host_InstallHeadless();
    }

    // Brings the screen up to date and returns its pixels, row by row, with the size in w and h.
    // The result can be null when there is no screen. Tests call this again after each blit rather
    // than reuse an earlier pointer.
    const uint32_t *Present(int *w, int *h)
    {
        PlatEvent event;
        // Empties the event queue; the events themselves are of no interest here.
        while (Plat_PollEvent(&event)) {
        }
        PlatGfx_Present();
        const uint32_t *rgb;
        PlatTest_Screen(&rgb, w, h);
        return rgb;
    }

    // The drawn part of the frame as an index picture (the lines shown, 8 columns left
    // out on each side when clipping).
    std::vector<uint8_t> Shown(bool clip = false)
    {
        // Reads the frame as it is at the time of the call. The result has 256 x 224 entries, or
        // 240 x 224 when clipped, and callers must pass that same width on as pw.
        std::vector<uint8_t> picture;
        for (int y = 8; y <= 231; y++)
            for (int x = clip ? 8 : 0; x < (clip ? 248 : 256); x++)
                picture.push_back(frame[y * 256 + x]);
        return picture;
    }

    // Pixels of the screen that differ from the index picture (pw x ph) stretched over
    // the rectangle at left, top of size w x h (nearest pixel), black elsewhere.
    int Mismatches(const std::vector<uint8_t> &picture, int pw, int ph, int left, int top,
                   int w, int h, int depth = 32)
    {
        int sw, sh;
        const uint32_t *screen = Present(&sw, &sh);
        // -1 rather than a count, so that a missing screen fails the callers' comparison with 0.
        if (!screen)
            return -1;
        int bad = 0;
        for (int y = 0; y < sh; y++) {
            for (int x = 0; x < sw; x++) {
                uint32_t expected = 0;
                if (x >= left && x < left + w && y >= top && y < top + h) {
                    // Multiplying before dividing keeps the fraction until the end. For 256
                    // columns stretched over 800, x = 799 gives 799 * 256 / 800 = 255, so the
                    // result stays inside the picture up to the last column.
                    int px = (int)((int64_t)(x - left) * pw / w);
                    int py = (int)((int64_t)(y - top) * ph / h);
                    expected = Rgb(TestColour(picture[(size_t)py * pw + px]));
                }
                if (Reduce(screen[(size_t)y * sw + x], depth) != Reduce(expected, depth))
                    bad++;
            }
        }
        return bad;
    }

    // Needs the whole text to be equal and searches every error recorded so far, so a message left
    // by an earlier step would count as well.
    bool HasError(const std::string &text)
    {
        for (const std::string &e : headlessHost.errors)
            if (e == text)
                return true;
        return false;
    }
};

// ---- Windowed ------------------------------------------------------------------------

struct WindowedCase {
    // The desktop's depth and its red, green and blue masks. The multiplier applies to both axes
    // and sets the client size: 3.0 gives 768 x 672.
    int desktopBpp;
    uint32_t r, g, b;
    int filter;
    double multiplier;
};

// For each case the expected picture is built independently of the display: the shown lines, run
// through the scaler if there is one, then stretched to the client area by Mismatches.
TEST_F(DisplayTest, WindowedShowsTheFrameAtEveryDepthAndFilter)
{
    const WindowedCase cases[] = {
        // bpp  masks                          filter          multiplier
        {32, 0xFF0000, 0x00FF00, 0x0000FF, FILTER_NONE,    1.0},
        {32, 0xFF0000, 0x00FF00, 0x0000FF, FILTER_NONE,    2.0},
        {32, 0xFF0000, 0x00FF00, 0x0000FF, FILTER_SCALE2X, 2.0},
        {32, 0xFF0000, 0x00FF00, 0x0000FF, FILTER_SCALE3X, 3.0},
        {24, 0xFF0000, 0x00FF00, 0x0000FF, FILTER_NONE,    1.0},
        {24, 0xFF0000, 0x00FF00, 0x0000FF, FILTER_SCALE3X, 3.0},
        {16, 0xF800,   0x07E0,   0x001F,   FILTER_NONE,    1.0},
        {16, 0xF800,   0x07E0,   0x001F,   FILTER_SCALE2X, 2.0},
        {15, 0x7C00,   0x03E0,   0x001F,   FILTER_NONE,    1.0},
    };
    for (const WindowedCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.desktopBpp) + " bpp, filter " + std::to_string(c.filter));
        PlatTest_SetDesktop(c.desktopBpp, c.r, c.g, c.b);
        winspecial = c.filter;
        winsizemulx = winsizemuly = c.multiplier;
        ASSERT_EQ(Display_SetMode(0), 1);
        EXPECT_EQ(fullscreen, 0);
        EXPECT_EQ(windowedOutputOff, 0);
        // The offscreen surface holds all 240 lines times the filter's factor, although only 224
        // are shown: with Scale3x it is 768 x 720 while the client area is 768 x 672.
        int factor = Blit_FilterFactor(c.filter);
        int w, h;
        PlatSurf_Size(display.offscreen, &w, &h);
        EXPECT_EQ(w, 256 * factor);
        EXPECT_EQ(h, 240 * factor);
        Display_BlitFrame(frame.data());
        EXPECT_EQ(lastFrame, frame.data());
        int cw = (int)(256 * c.multiplier), ch = (int)(224 * c.multiplier);
        std::vector<uint8_t> picture = Shown();
        if (c.filter == FILTER_SCALE2X || c.filter == FILTER_SCALE3X) {
            std::vector<uint8_t> scaled((size_t)256 * factor * 224 * factor);
            (c.filter == FILTER_SCALE2X ? Scale2x_Scale : Scale3x_Scale)(
                picture.data(), 256, scaled.data(), 256 * factor, 256, 224);
            picture = scaled;
        }
        int depth = c.desktopBpp == 15 ? 16 : c.desktopBpp;
        if (c.desktopBpp == 15) {
            // Five bits of green: compare the five bits both formats keep.
            int sw, sh;
            const uint32_t *screen = Present(&sw, &sh);
            // The loop below uses one index for both the screen and the picture, which is valid
            // only while their rows are equally long. Its step of 97 shares no factor with 256, so
            // the samples move across the columns.
            ASSERT_EQ(sw, cw);
            for (int i = 0; i < 256 * 224; i += 97)
                EXPECT_EQ(screen[i] & 0xF8F8F8, Rgb(TestColour(picture[i])) & 0xF8F8F8);
        } else {
            // At 16 bits the comparison ignores the bits that RGB565 drops; at 24 and 32 bits it
            // is exact.
            EXPECT_EQ(Mismatches(picture, 256 * factor, 224 * factor, 0, 0, cw, ch, depth), 0);
        }
    }
}

TEST_F(DisplayTest, WindowedClippedSidesShow240Columns)
{
    eoptions |= EOPT_CLIP_SIDES;
    ASSERT_EQ(Display_SetMode(0), 1);
    int cw, ch;
    PlatWin_GetClientSize(&cw, &ch);
    // Clipping makes the window narrower, 256 - 2 * 8 = 240, instead of leaving black bars at the
    // sides.
    EXPECT_EQ(cw, 240);
    EXPECT_EQ(ch, 224);
    Display_BlitFrame(frame.data());
    EXPECT_EQ(Mismatches(Shown(true), 240, 224, 0, 0, 240, 224), 0);
}

TEST_F(DisplayTest, DesktopAt8BitsCannotRunWindowed)
{
    PlatTest_SetDesktop(8, 0, 0, 0);
    EXPECT_EQ(Display_SetMode(0), 0);
    EXPECT_TRUE(HasError("DirectDraw: Current bit depth not supported!"));
    EXPECT_EQ(windowedOutputOff, 1);
    Display_BlitFrame(frame.data());         // nothing is drawn into the failed display
    int w, h;
    const uint32_t *screen = Present(&w, &h);
    // A null screen is accepted here, as nothing was drawn in that case either.
    for (int i = 0; screen && i < w * h; i++)
        ASSERT_EQ(screen[i], 0u) << "pixel " << i;
    // A later windowed set-up on a deeper desktop draws again.
    PlatTest_SetDesktop(32, 0xFF0000, 0xFF00, 0xFF);
    ASSERT_EQ(Display_SetMode(0), 1);
    Display_BlitFrame(frame.data());
    EXPECT_EQ(Mismatches(Shown(), 256, 224, 0, 0, 256, 224), 0);
}

// ---- Full screen ---------------------------------------------------------------------

struct RowCase {
    // Index into both VIDEO_MODE_TABLE and VIDEO_MODE_NAMES.
    int row;
    int width, height;                       // the mode
    int left, top, w, h;                     // where the 256 x 224 picture lands
};

// Row 0 depends on the custom settings and rows 4 and 5 leave gaps between lines, so they have
// tests of their own. The rectangles are centred whole multiples, except in row 10, which fills
// the screen. Row 7, for instance, is 256 * 4 = 1024 wide and 224 * 3 = 672 high, with its top at
// (768 - 672) / 2 = 48.
TEST_F(DisplayTest, EveryRowOfTheTableShowsThePicture)
{
    const RowCase cases[] = {
        // row  mode           picture: left top  w     h
        { 1,  320,  240,        32,   8,  256,  224},
        { 2,  512,  384,       128,  80,  256,  224},
        { 3,  640,  480,       192, 128,  256,  224},
        { 6,  640,  480,        64,  16,  512,  448},
        { 7, 1024,  768,         0,  48, 1024,  672},
        { 8, 1280, 1024,         0,  64, 1280,  896},
        { 9, 1600, 1200,        32,  40, 1536, 1120},
        {10,  800,  600,         0,   0,  800,  600},
    };
    for (const RowCase &c : cases) {
        SCOPED_TRACE(VIDEO_MODE_NAMES[c.row]);
        vgamode = c.row;
        ASSERT_EQ(Display_SetMode(1), 1);
        EXPECT_EQ(fullscreen, 1);
        EXPECT_EQ(display.depth, 8);
        // An offscreen surface must exist exactly when the row's flag asks for one; the other rows
        // are drawn without it.
        EXPECT_EQ(display.offscreen != nullptr,
                  (VIDEO_MODE_TABLE[c.row].flags & VMODE_OFFSCREEN) != 0);
        Display_BlitFrame(frame.data());
        int sw, sh;
        Present(&sw, &sh);
        EXPECT_EQ(sw, c.width);
        EXPECT_EQ(sh, c.height);
        EXPECT_EQ(Mismatches(Shown(), 256, 224, c.left, c.top, c.w, c.h), 0);
        // The second frame draws the same (the first one's clear is done).
        Display_BlitFrame(frame.data());
        EXPECT_EQ(Mismatches(Shown(), 256, 224, c.left, c.top, c.w, c.h), 0);
    }
}

TEST_F(DisplayTest, ClippedSidesInRow3AreCentred)
{
    eoptions |= EOPT_CLIP_SIDES;
    vgamode = 3;
    ASSERT_EQ(Display_SetMode(1), 1);
    Display_BlitFrame(frame.data());
    // The narrower picture is centred anew: (640 - 240) / 2 = 200 instead of 192.
    EXPECT_EQ(Mismatches(Shown(true), 240, 224, 200, 128, 240, 224), 0);
}

// Rows 4 and 5 light every other surface row, from row (240 - lines) / 2 on.
TEST_F(DisplayTest, TheTwoSpecial640Looks)
{
    for (bool clip : {false, true}) {
        for (int row : {4, 5}) {
            SCOPED_TRACE(std::string(VIDEO_MODE_NAMES[row]) + (clip ? " clipped" : ""));
            // The flag is set or cleared explicitly because eoptions keeps its value from one pass
            // to the next.
            eoptions = clip ? eoptions | EOPT_CLIP_SIDES : eoptions & ~EOPT_CLIP_SIDES;
            vgamode = row;
            ASSERT_EQ(Display_SetMode(1), 1);
            Display_BlitFrame(frame.data());
            int sw, sh;
            const uint32_t *screen = Present(&sw, &sh);
            ASSERT_EQ(sw, 640);
            ASSERT_EQ(sh, 480);
            std::vector<uint8_t> picture = Shown(clip);
            // The picture is doubled in width, so the left edge is (640 - 512) / 2 = 64, or (640 -
            // 480) / 2 = 80 when clipped.
            int width = clip ? 240 : 256, left = clip ? 80 : 64, bad = 0;
            for (int y = 0; y < 480; y++) {
                for (int x = 0; x < 640; x++) {
                    uint32_t expected = 0;
                    int ly = (y - 8) / 2, lx = (x - left) / 2;
                    if (y >= 8 && (y - 8) % 2 == 0 && ly < 224 && x >= left && lx < width) {
                        // Row 4 lights both pixels of each horizontal pair, row 5 only the left
                        // one.
                        bool lit = row == 4 || (x - left) % 2 == 0;
                        expected = lit ? Rgb(TestColour(picture[(size_t)ly * width + lx])) : 0;
                    }
                    bad += screen[(size_t)y * 640 + x] != expected;
                }
            }
            EXPECT_EQ(bad, 0);
        }
    }
}

// Display_SetMode corrects the settings variables themselves and still succeeds. Both kinds of bad
// scale, 0 and 1000, become 1.
TEST_F(DisplayTest, OutOfRangeSettingsBecomeTheirDefaults)
{
    vgamode = 40;
    winspecial = 9;
    winsync = 3;                             // only full screen has the flip method
    fssync988 = -1;
    vmspecial = 5;
    vmcxs = 0;
    vmcys = 1000;
    ASSERT_EQ(Display_SetMode(1), 1);
    EXPECT_EQ(vgamode, 0);
    EXPECT_EQ(winspecial, 0);
    EXPECT_EQ(winsync, 0);
    EXPECT_EQ(fssync988, 0);
    EXPECT_EQ(vmspecial, 0);
    EXPECT_EQ(vmcxs, 1);
    EXPECT_EQ(vmcys, 1);
    Display_BlitFrame(frame.data());
    EXPECT_EQ(Mismatches(Shown(), 256, 224, 32, 8, 256, 224), 0);   // 320 x 240 by default
}

// ---- The custom row ------------------------------------------------------------------

TEST_F(DisplayTest, CustomWidthOutOfRangeRevertsToScaleOne)
{
    vgamode = 0;
    // 256 * 2 = 512 columns don't fit in the default 320. The error is reported, but the mode is
    // still set with the scale corrected.
    vmcxs = 2;
    ASSERT_EQ(Display_SetMode(1), 1);
    EXPECT_TRUE(HasError("Scaled width is out of range.  Reverting to no horizontal scaling."));
    EXPECT_EQ(vmcxs, 1);
    Display_BlitFrame(frame.data());
    EXPECT_EQ(Mismatches(Shown(), 256, 224, 32, 8, 256, 224), 0);
}

TEST_F(DisplayTest, CustomHeightOutOfRangeRevertsToScaleOne)
{
    // vgamode keeps its reset value, which selects the custom row. Here only the height is too
    // large: 224 * 2 = 448 lines against 300.
    vmcx = 640;
    vmcy = 300;
    vmcys = 2;
    ASSERT_EQ(Display_SetMode(1), 1);
    EXPECT_TRUE(HasError("Scaled height is out of range.  Reverting to no vertical scaling."));
    EXPECT_EQ(vmcys, 1);
}

TEST_F(DisplayTest, CustomScale3xTooWideFallsBackToWindowed)
{
    vmcx = 640;
    vmcy = 480;
    vmspecial = FILTER_SCALE3X;
    // A filter's factor can't be reverted like a scale: 256 * 3 = 768 exceeds 640, so full screen
    // fails. This entry point, unlike a plain Display_SetMode(1), then sets up the window, which
    // the blit below relies on.
    Display_EnterFullscreen();
    EXPECT_TRUE(HasError("Scaled width is out of range."));
    EXPECT_EQ(fullscreen, 0);
    EXPECT_EQ(modeChangeGuard, 0);
    EXPECT_FALSE(PlatGfx_IsExclusive());
    Display_BlitFrame(frame.data());
    EXPECT_EQ(Mismatches(Shown(), 256, 224, 0, 0, 256, 224), 0);
}

// The filter's output isn't limited to palette indices, so the 8-bit depth is raised to 32, in the
// vmcb setting as well as in the display.
TEST_F(DisplayTest, CustomHq2xAt8BitsRunsAt32Bits)
{
    vmcx = 640;
    vmcy = 480;
    vmspecial = FILTER_HQ2X;
    ASSERT_EQ(Display_SetMode(1), 1);
    EXPECT_EQ(vmcb, 32);
    EXPECT_EQ(display.depth, 32);
    EXPECT_EQ(vmcf & VMODE_OFFSCREEN, 0) << "scales equal the filter's factor: drawn directly";
    Display_BlitFrame(frame.data());
    int sw, sh;
    const uint32_t *screen = Present(&sw, &sh);
    ASSERT_EQ(sw, 640);
    // Centred at (640 - 512) / 2, (480 - 448) / 2; until the filter lands each pixel is
    // a 2 x 2 block of its RGB565 colour.
    EXPECT_EQ(screen[16 * 640 + 64] & 0xF8FCF8, Rgb(TestColour(frame[8 * 256])) & 0xF8FCF8);
    EXPECT_EQ(screen[15 * 640 + 64], 0u);
}

TEST_F(DisplayTest, CustomScale2xMagnifiedByTheBlit)
{
    vmcx = 1024;
    vmcy = 768;
    vmcb = 8;
    // The filter supplies a factor of 2 and the blit the remaining 1.5, so 512 x 448 filtered
    // pixels land on 768 x 672.
    vmcxs = vmcys = 3;
    vmspecial = FILTER_SCALE2X;
    ASSERT_EQ(Display_SetMode(1), 1);
    ASSERT_NE(display.offscreen, nullptr);
    int w, h;
    PlatSurf_Size(display.offscreen, &w, &h);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 480);
    const VideoModeDesc &m = VIDEO_MODE_TABLE[0];
    EXPECT_EQ(m.dstLeft, 128);
    EXPECT_EQ(m.dstTop, 48);
    EXPECT_EQ(m.dstRight, 128 + 768);
    EXPECT_EQ(m.dstBottom, 48 + 672);
    EXPECT_EQ(m.srcTop, 8);
    EXPECT_EQ(m.srcBottom, 232);
    Display_BlitFrame(frame.data());
    std::vector<uint8_t> picture = Shown(), scaled(512 * 448);
    Scale2x_Scale(picture.data(), 256, scaled.data(), 512, 256, 224);
    EXPECT_EQ(Mismatches(scaled, 512, 448, 128, 48, 768, 672), 0);
}

TEST_F(DisplayTest, CustomStretchFillsTheScreen)
{
    vmcx = 400;
    vmcy = 200;                              // fewer rows than lines: allowed when stretched
    vmcf = VMODE_STRETCH;
    ASSERT_EQ(Display_SetMode(1), 1);
    // Stretching is done from an offscreen surface, so that flag is added to the setting.
    EXPECT_EQ(vmcf, VMODE_STRETCH | VMODE_OFFSCREEN);
    Display_BlitFrame(frame.data());
    EXPECT_EQ(Mismatches(Shown(), 256, 224, 0, 0, 400, 200), 0);
}

TEST_F(DisplayTest, CustomModesTooSmallAreRefused)
{
    // One value is wrong at a time: each is put right before the next is spoilt, so each refusal
    // has a single cause. 240 is less than the 256 columns, and 200 less than the 224 lines.
    vmcx = 240;
    EXPECT_EQ(Display_SetMode(1), 0);
    EXPECT_TRUE(HasError("Horizontal resolution is too low."));
    vmcx = 320;
    vmcy = 200;
    EXPECT_EQ(Display_SetMode(1), 0);
    EXPECT_TRUE(HasError(
        "Vertical resolution must not be less than the total number of drawn scanlines."));
    vmcy = 480;
    vmcb = 12;                               // a depth no display has
    EXPECT_EQ(Display_SetMode(1), 0);
    EXPECT_TRUE(HasError("DirectDraw: Error setting display mode."));
}

// ---- Sync, palette, lost surfaces, failures --------------------------------------------

TEST_F(DisplayTest, SyncMethodsWaitForTheBlankUnlessTurbo)
{
    // Methods 1 and 2 wait in either kind of display. Method 3, the flip, and method 0 don't hold
    // up the blit.
    struct { int fs, method; bool waits; } cases[] = {
        {0, 1, true}, {0, 2, true}, {1, 1, true}, {1, 2, true}, {1, 3, false}, {1, 0, false},
    };
    for (auto c : cases) {
        SCOPED_TRACE(std::to_string(c.fs) + " " + std::to_string(c.method));
        winsync = c.fs ? 0 : c.method;
        fssync988 = c.fs ? c.method : 0;
        vgamode = 3;
        ASSERT_EQ(Display_SetMode(c.fs), 1);
        EXPECT_EQ(display.backBuffer != nullptr, c.fs && c.method == 3);
        for (int flags : {0, DRIVER_TURBO}) {
            driverFlags = flags;
            if (c.method == 2)
                PlatTest_Advance(8000);      // mid-frame: the poll has to wait
            // The test platform's clock has to stand still unless something waits or advances it;
            // that is what lets a blit without a wait be recognised by an unchanged counter.
            uint64_t before = PlatTime_PerfCounter();
            Display_BlitFrame(frame.data());
            EXPECT_EQ(PlatTime_PerfCounter() > before, c.waits && flags == 0);
        }
        // Turbo is still on from the inner loop and would otherwise carry over into the next case.
        driverFlags = 0;
        if (c.fs)
            EXPECT_EQ(Mismatches(Shown(), 256, 224, 192, 128, 256, 224), 0);
        else
            EXPECT_EQ(Mismatches(Shown(), 256, 224, 0, 0, 256, 224), 0);
    }
}

TEST_F(DisplayTest, PaletteChangesShowInTheNextFrame)
{
    uint8_t r, g, b;
    Display_SetPaletteEntry(0x42, 1, 2, 3);
    Display_GetPaletteEntry(0x42, &r, &g, &b);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(g, 2);
    EXPECT_EQ(b, 3);
    // With one index everywhere, the pixel in the middle of the screen shows that entry's colour
    // in both modes.
    std::fill(frame.begin(), frame.end(), 0x42);
    for (int fs : {0, 1}) {
        SCOPED_TRACE(fs);
        vgamode = 1;
        ASSERT_EQ(Display_SetMode(fs), 1);
        Display_SetPaletteEntry(0x42, 10, 20, 30);
        Display_BlitFrame(frame.data());
        int sw, sh;
        const uint32_t *screen = Present(&sw, &sh);
        EXPECT_EQ(screen[(sh / 2) * sw + sw / 2], 0x0A141Eu);
        Display_SetPaletteEntry(0x42, 200, 100, 50);
        // A change only marks the palette; the next blit applies it and clears the mark. 200, 100,
        // 50 is 0xC86432.
        EXPECT_EQ(paletteDirty, 1);
        Display_BlitFrame(frame.data());
        screen = Present(&sw, &sh);
        EXPECT_EQ(screen[(sh / 2) * sw + sw / 2], 0xC86432u);
        EXPECT_EQ(paletteDirty, 0);
    }
}

TEST_F(DisplayTest, LostSurfacesComeBackAfterOneDroppedFrame)
{
    // One case for each way a frame reaches the screen. The row has no effect on the windowed
    // case.
    struct { int fs, row, sync; int left, top, w, h; } cases[] = {
        {0, 0, 0, 0, 0, 256, 224},           // windowed
        {1, 3, 0, 192, 128, 256, 224},       // direct
        {1, 6, 0, 64, 16, 512, 448},         // offscreen
        {1, 3, 3, 192, 128, 256, 224},       // flip chain
    };
    for (auto c : cases) {
        SCOPED_TRACE(std::to_string(c.fs) + " row " + std::to_string(c.row));
        vgamode = c.row;
        fssync988 = c.sync;
        ASSERT_EQ(Display_SetMode(c.fs), 1);
        Display_BlitFrame(frame.data());
        ASSERT_EQ(Mismatches(Shown(), 256, 224, c.left, c.top, c.w, c.h), 0);
        PlatTest_LoseSurfaces();
        Display_BlitFrame(frame.data());     // dropped, the surfaces restored
        int sw, sh;
        const uint32_t *screen = Present(&sw, &sh);
        EXPECT_EQ(screen[(c.top + 10) * sw + c.left + 10], 0u) << "the restored screen is clear";
        Display_BlitFrame(frame.data());
        EXPECT_EQ(Mismatches(Shown(), 256, 224, c.left, c.top, c.w, c.h), 0);
    }
}

TEST_F(DisplayTest, FailedPaletteUploadDropsTheFrameAndStaysDirty)
{
    vgamode = 1;
    ASSERT_EQ(Display_SetMode(1), 1);
    // Armed after the mode is set, so it hits the upload made by the first blit and not the
    // creation of the palette. It fails once, and the second blit tries again because the palette
    // is still marked.
    PlatTest_FailNext(PLAT_OP_GFX_PALETTE, PLAT_FAIL);
    Display_BlitFrame(frame.data());
    EXPECT_EQ(paletteDirty, 1);
    Display_BlitFrame(frame.data());
    EXPECT_EQ(Mismatches(Shown(), 256, 224, 32, 8, 256, 224), 0);
}

// The platform operation made to fail, the kind of display being set up, and the exact text the
// host must receive.
struct FailureCase {
    int op;
    int fullScreen;
    const char *message;
};

// Each case fails one step, then sets the same mode again without a failure. The second attempt
// must succeed, which shows that nothing left by the first gets in its way.
TEST_F(DisplayTest, EveryFailedStepIsReported)
{
    const FailureCase cases[] = {
        {PLAT_OP_GFX_OPEN,      0, "DirectDraw: Error creating DirectDraw object."},
        {PLAT_OP_GFX_OPEN,      1, "DirectDraw: Error creating DirectDraw object."},
        {PLAT_OP_GFX_EXCLUSIVE, 1, "DirectDraw: Error setting display mode."},
        {PLAT_OP_GFX_WINDOWED,  0, "DirectDraw: Error setting cooperative level."},
        {PLAT_OP_GFX_PRIMARY,   0, "DirectDraw: Error creating primary surface."},
        {PLAT_OP_GFX_PRIMARY,   1, "DirectDraw: Error creating primary surface."},
        {PLAT_OP_GFX_SURFACE,   0, "DirectDraw: Error creating secondary surface."},
        {PLAT_OP_GFX_SURFACE,   1, "DirectDraw: Error creating secondary surface."},
        {PLAT_OP_GFX_FORMAT,    0, "DirectDraw: Error getting primary surface pixel format."},
        {PLAT_OP_GFX_CLIPPER,   0, "DirectDraw: Error creating clipper."},
        {PLAT_OP_GFX_PALETTE,   1, "DirectDraw: Error creating palette object."},
    };
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.message);
        // A fresh host for each case: neighbouring cases share a message, and HasError would
        // otherwise find the earlier one.
        Host_InstallHeadless();
        vgamode = 6;                         // full screen through an offscreen surface
        PlatTest_FailNext(c.op, PLAT_FAIL);
        EXPECT_EQ(Display_SetMode(c.fullScreen), 0);
        EXPECT_TRUE(HasError(c.message));
        EXPECT_FALSE(display.ready);
        Display_BlitFrame(frame.data());     // draws nothing into the half-made display
        ASSERT_EQ(Display_SetMode(c.fullScreen), 1);
    }
}

TEST_F(DisplayTest, ConfigDialogReappliesTheDisplay)
{
    // Static, so that the lambda can set it without a capture; cleared on the next line because it
    // keeps its value if the test is run again in the same process.
    static bool shown;
    shown = false;
    PlatTest_OnModal("VIDEOCONFIG", [](PlatDlg *dlg) {
        shown = true;
        PlatTest_Select(dlg, 406, FILTER_SCALE2X, PLAT_N_SELCHANGE);
        PlatTest_Click(dlg, 1);
    });
    ASSERT_EQ(Display_SetMode(0), 1);
    Display_ShowConfigDialog();
    // Removes the handler so that it can't answer the dialog in a later test.
    PlatTest_OnModal("VIDEOCONFIG", nullptr);
    EXPECT_TRUE(shown);
    EXPECT_EQ(modeChangeGuard, 0);
    int w, h;
    PlatSurf_Size(display.offscreen, &w, &h);
    // 256 * 2: the surface was rebuilt for the chosen filter without another call to
    // Display_SetMode from the test.
    EXPECT_EQ(w, 512);
}

TEST_F(DisplayTest, ResetReleasesEverythingAndRestoresTheDesktop)
{
    vgamode = 3;
    ASSERT_EQ(Display_SetMode(1), 1);
    EXPECT_TRUE(PlatGfx_IsExclusive());
    EXPECT_EQ(displayModeChanged, 1);
    Display_Reset();
    EXPECT_FALSE(PlatGfx_IsExclusive());
    EXPECT_EQ(displayModeChanged, 0);
    // The pointers must be cleared as well as released, because a second Display_Reset follows
    // here and a third in TearDown.
    EXPECT_EQ(display.primary, nullptr);
    EXPECT_EQ(display.offscreen, nullptr);
    EXPECT_FALSE(PlatGfx_IsOpen());
    EXPECT_EQ(blitState.colorTable, nullptr);
    Display_Reset();                         // twice is fine
}

}  // namespace
