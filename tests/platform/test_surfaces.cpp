// Display surfaces of the headless backend: contents that persist between locks, the
// palette applied at presentation, format conversion, stretch blits with clipping,
// flips, lost surfaces and injected failures, and the vertical-blank clock.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/plat.h"
#include "platform/plat_gfx.h"
#include "platform/plat_sys.h"
#include "platform/plat_test.h"

// Drives the surface calls of the headless backend and checks pixels in two ways: by locking a
// surface again, or by reading the composed picture of the screen. The fixture gives each test a
// fresh backend with a 256 by 240 window and graphics opened. Tests that need another screen mode
// set it before they create the primary, because the primary takes its size and format from the
// mode in force. Results are then drawn through a lock or a blit, and the pump or a flip brings
// them to the screen. Failures are armed one at a time and hit the next call of their kind.
class Surfaces : public testing::Test {
protected:
    // The reset comes first so that no clock, mode or armed failure from an earlier test leaks in.
    // A failed ASSERT here makes gtest skip the test body, though TearDown still runs.
    void SetUp() override
    {
        PlatTest_Reset();
        ASSERT_TRUE(PlatWin_Create("Tolvane", 256, 240));
        ASSERT_EQ(PlatGfx_Open(false), PLAT_OK);
    }
    void TearDown() override { Plat_Shutdown(); }

    // Presents through the pump and returns the composed picture.
    const uint32_t *Presented(int *w, int *h)
    {
        PlatEvent event;
        // Polling does the presenting, so the loop runs until the queue is empty and throws the
        // events themselves away.
        while (Plat_PollEvent(&event)) {
        }
        const uint32_t *rgb;
        // The picture stays with the backend: callers only read it, and ask again after each
        // change.
        PlatTest_Screen(&rgb, w, h);
        return rgb;
    }
};

static uint8_t *Row(void *pixels, int pitch, int y)
{
    // The pitch counts bytes, so the pointer must be a byte pointer before the offset is added.
    // Neither y nor the surface height is checked; the caller stays inside the locked surface.
    return (uint8_t *)pixels + (size_t)pitch * y;
}

TEST_F(Surfaces, ContentsPersistBetweenLocks)
{
    PlatSurface *s = PlatGfx_CreateSurface(16, 4);
    ASSERT_NE(s, nullptr);
    void *pixels;
    int pitch;
    ASSERT_EQ(PlatSurf_Lock(s, &pixels, &pitch), PLAT_OK);
    // A row is 16 pixels of 4 bytes each, 64 bytes in all, which is why byte 63 below is the last
    // of its row.
    std::memset(Row(pixels, pitch, 0), 0x11, 64);
    std::memset(Row(pixels, pitch, 2), 0x22, 64);
    PlatSurf_Unlock(s);
    // A second pass writes only the rows in between, as the scan-line looks do.
    ASSERT_EQ(PlatSurf_Lock(s, &pixels, &pitch), PLAT_OK);
    std::memset(Row(pixels, pitch, 1), 0x33, 64);
    PlatSurf_Unlock(s);
    ASSERT_EQ(PlatSurf_Lock(s, &pixels, &pitch), PLAT_OK);
    EXPECT_EQ(Row(pixels, pitch, 0)[63], 0x11);
    EXPECT_EQ(Row(pixels, pitch, 1)[0], 0x33);
    EXPECT_EQ(Row(pixels, pitch, 2)[5], 0x22);
    // No pass wrote row 3, so the zero shows that a new surface starts cleared.
    EXPECT_EQ(Row(pixels, pitch, 3)[5], 0x00);
    void *again;
    EXPECT_EQ(PlatSurf_Lock(s, &again, &pitch), PLAT_FAIL);   // locked twice
    // The refused second lock leaves the first one standing, so a single unlock is enough.
    PlatSurf_Unlock(s);
}

TEST_F(Surfaces, PalettisedScreenIsConvertedThroughThePaletteAtPresentation)
{
    ASSERT_EQ(PlatGfx_SetExclusiveMode(320, 240, 8), PLAT_OK);
    PlatSurface *primary = PlatGfx_CreatePrimary(false);
    ASSERT_NE(primary, nullptr);
    PlatPixelFormat format;
    ASSERT_EQ(PlatSurf_Format(primary, &format), PLAT_OK);
    EXPECT_EQ(format.bpp, 8);
    PlatPaletteEntry palette[256] = {};
    palette[5] = { 10, 20, 30, 0 };
    ASSERT_EQ(PlatGfx_SetPalette(palette), PLAT_OK);
    void *pixels;
    int pitch;
    ASSERT_EQ(PlatSurf_Lock(primary, &pixels, &pitch), PLAT_OK);
    // The last pixel of the last row is the one that goes astray if a conversion mixes up pitch
    // and width.
    Row(pixels, pitch, 239)[319] = 5;
    PlatSurf_Unlock(primary);
    int w, h;
    const uint32_t *rgb = Presented(&w, &h);
    ASSERT_NE(rgb, nullptr);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 240);
    // The picture has no padding: row 239 starts at 239 * 320, and the last pixel is number 76799
    // of 76800. The entry 10, 20, 30 becomes 0x0A, 0x14, 0x1E with red in the high byte.
    EXPECT_EQ(rgb[239 * 320 + 319], 0x0A141Eu);
    EXPECT_EQ(rgb[0], 0u);
    // A new palette alone shows at the next presentation; the pixels are untouched.
    palette[5] = { 255, 0, 128, 0 };
    ASSERT_EQ(PlatGfx_SetPalette(palette), PLAT_OK);
    rgb = Presented(&w, &h);
    EXPECT_EQ(rgb[239 * 320 + 319], 0xFF0080u);
}

// One pixel as it lies in memory, low byte first, and the 0xRRGGBB value it must show as. Only the
// first bpp / 8 bytes count.
struct ConvertCase {
    int bpp;
    uint8_t bytes[4];
    uint32_t rgb;
};

TEST_F(Surfaces, DeeperModesAreConvertedByTheirMasks)
{
    // The fourth case is the word 0x8410: red 16, green 32, blue 16. Five bits widen as (16 << 3)
    // | (16 >> 2) = 0x84 and six bits as (32 << 2) | (32 >> 4) = 0x82, so plain shifting, which
    // gives 0x80 for all three, would fail.
    static const ConvertCase cases[] = {
        { 16, { 0x00, 0xF8 }, 0xFF0000 },    // 5-bit red at full scale is 255
        { 16, { 0xE0, 0x07 }, 0x00FF00 },
        { 16, { 0x1F, 0x00 }, 0x0000FF },
        { 16, { 0x10, 0x84 }, 0x848284 },    // high bits repeated into the low ones
        { 24, { 0x33, 0x22, 0x11 }, 0x112233 },
        { 32, { 0x33, 0x22, 0x11, 0xEE }, 0x112233 },
    };
    for (const ConvertCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "bpp " << c.bpp << " rgb " << std::hex << c.rgb);
        ASSERT_EQ(PlatGfx_SetExclusiveMode(64, 48, c.bpp), PLAT_OK);
        PlatSurface *primary = PlatGfx_CreatePrimary(false);
        ASSERT_NE(primary, nullptr);
        void *pixels;
        int pitch;
        ASSERT_EQ(PlatSurf_Lock(primary, &pixels, &pitch), PLAT_OK);
        // Writes pixel (2, 1), which starts 4, 6 or 8 bytes into its row at 16, 24 or 32 bits. At
        // 32 bits the fourth byte, 0xEE, is written too and must not reach the picture.
        std::memcpy(Row(pixels, pitch, 1) + 2 * (c.bpp / 8), c.bytes, c.bpp / 8);
        PlatSurf_Unlock(primary);
        int w, h;
        const uint32_t *rgb = Presented(&w, &h);
        EXPECT_EQ(rgb[1 * 64 + 2], c.rgb);
        PlatSurf_Release(primary);
    }
}

TEST_F(Surfaces, StretchBlitPicksNearestPixelsAndClipsWithoutSqueezing)
{
    PlatSurface *src = PlatGfx_CreateSurface(2, 2);
    PlatSurface *dst = PlatGfx_CreateSurface(5, 5);
    ASSERT_TRUE(src && dst);
    void *pixels;
    int pitch;
    ASSERT_EQ(PlatSurf_Lock(src, &pixels, &pitch), PLAT_OK);
    uint32_t values[4] = { 0xA, 0xB, 0xC, 0xD };        // (0,0) (1,0) (0,1) (1,1)
    std::memcpy(Row(pixels, pitch, 0), values, 8);
    std::memcpy(Row(pixels, pitch, 1), values + 2, 8);
    PlatSurf_Unlock(src);

    // Right and bottom are exclusive, so this is a 4 by 4 area at twice the source size. Pixel (3,
    // 2) comes from source ((3 - 1) / 2, (2 - 1) / 2) = (1, 0), which holds 0xB. Row 0 and column
    // 0 lie outside it.
    PlatRect doubled = { 1, 1, 5, 5 };
    ASSERT_EQ(PlatGfx_Blit(dst, &doubled, src, nullptr, false), PLAT_OK);
    ASSERT_EQ(PlatSurf_Lock(dst, &pixels, &pitch), PLAT_OK);
    // Captures pixels and pitch by reference, so it follows the latest lock and may be used only
    // while that lock is held.
    auto at = [&](int x, int y) { return ((uint32_t *)Row(pixels, pitch, y))[x]; };
    EXPECT_EQ(at(0, 0), 0u);
    EXPECT_EQ(at(1, 1), 0xAu);
    EXPECT_EQ(at(2, 2), 0xAu);
    EXPECT_EQ(at(3, 2), 0xBu);
    EXPECT_EQ(at(4, 4), 0xDu);
    PlatSurf_Unlock(dst);

    // Hanging over the top-left corner: what shows is the source's far quarter.
    PlatRect over = { -2, -2, 2, 2 };
    // The scale comes from the whole 4 by 4 rectangle, not from its visible part. Pixel (0, 0) is
    // 2 pixels in, so it takes source (1, 1), 0xD; squeezing the source into the visible part
    // would put 0xA there.
    ASSERT_EQ(PlatGfx_Blit(dst, &over, src, nullptr, true), PLAT_OK);
    ASSERT_EQ(PlatSurf_Lock(dst, &pixels, &pitch), PLAT_OK);
    EXPECT_EQ(at(0, 0), 0xDu);
    EXPECT_EQ(at(1, 1), 0xDu);
    EXPECT_EQ(at(2, 2), 0xAu);               // outside the blit: untouched
    PlatSurf_Unlock(dst);

    PlatRect outside = { 0, 0, 3, 2 };
    // A source rectangle 3 wide does not fit the 2 by 2 source. Unlike the destination, it is
    // refused and not clipped.
    EXPECT_EQ(PlatGfx_Blit(dst, nullptr, src, &outside, false), PLAT_FAIL);
}

TEST_F(Surfaces, LostSurfacesFailUntilRestoredAndComeBackCleared)
{
    PlatSurface *primary = PlatGfx_CreatePrimary(false);
    PlatSurface *offscreen = PlatGfx_CreateSurface(256, 240);
    ASSERT_TRUE(primary && offscreen);
    void *pixels;
    int pitch;
    ASSERT_EQ(PlatSurf_Lock(offscreen, &pixels, &pitch), PLAT_OK);
    // Leaves a mark that the restore must wipe; without it the zero read later would prove
    // nothing.
    std::memset(pixels, 0x7F, 16);
    PlatSurf_Unlock(offscreen);

    PlatTest_LoseSurfaces();
    EXPECT_EQ(PlatSurf_Lock(offscreen, &pixels, &pitch), PLAT_LOST);
    EXPECT_EQ(PlatGfx_Blit(primary, nullptr, offscreen, nullptr, true), PLAT_LOST);
    // The loss hit both surfaces, and each one needs its own restore.
    ASSERT_EQ(PlatSurf_Restore(offscreen), PLAT_OK);
    ASSERT_EQ(PlatSurf_Restore(primary), PLAT_OK);
    ASSERT_EQ(PlatSurf_Lock(offscreen, &pixels, &pitch), PLAT_OK);
    EXPECT_EQ(((uint8_t *)pixels)[3], 0);
    PlatSurf_Unlock(offscreen);

    // Injected results: a lost lock marks the surface lost; an asynchronous blit that
    // fails leaves the waiting one to succeed, as the display code retries.
    PlatTest_FailNext(PLAT_OP_GFX_LOCK, PLAT_LOST);
    EXPECT_EQ(PlatSurf_Lock(offscreen, &pixels, &pitch), PLAT_LOST);
    EXPECT_TRUE(PlatSurf_IsLost(offscreen));
    ASSERT_EQ(PlatSurf_Restore(offscreen), PLAT_OK);
    PlatTest_FailNext(PLAT_OP_GFX_BLIT, PLAT_FAIL);
    // The armed failure is used up by this call, so the same blit succeeds on the next line.
    EXPECT_EQ(PlatGfx_Blit(primary, nullptr, offscreen, nullptr, false), PLAT_FAIL);
    EXPECT_EQ(PlatGfx_Blit(primary, nullptr, offscreen, nullptr, true), PLAT_OK);
    PlatTest_FailNext(PLAT_OP_GFX_PRIMARY, PLAT_FAIL);
    PlatSurf_Release(primary);
    // The failure was armed before the release and still waits for this call, since only the
    // matching operation uses it up.
    EXPECT_EQ(PlatGfx_CreatePrimary(false), nullptr);
}

TEST_F(Surfaces, WindowedPrimaryIsTheClientAreaInTheDesktopFormat)
{
    PlatTest_SetDesktop(8, 0, 0, 0);         // a desktop the display code must refuse
    PlatSurface *primary = PlatGfx_CreatePrimary(false);
    ASSERT_NE(primary, nullptr);
    PlatPixelFormat format;
    ASSERT_EQ(PlatSurf_Format(primary, &format), PLAT_OK);
    // The backend creates the 8-bit primary and reports its depth truthfully; turning it down is
    // left to the caller.
    EXPECT_EQ(format.bpp, 8);
    PlatSurf_Release(primary);

    // A 15-bit desktop keeps its pixels in 16 bits.
    PlatTest_SetDesktop(15, 0x7C00, 0x03E0, 0x001F);
    primary = PlatGfx_CreatePrimary(false);
    ASSERT_NE(primary, nullptr);
    void *pixels;
    int pitch;
    ASSERT_EQ(PlatSurf_Lock(primary, &pixels, &pitch), PLAT_OK);
    // 256 pixels of 2 bytes each.
    EXPECT_EQ(pitch, 512);
    ((uint16_t *)pixels)[1] = 0x7C00;
    PlatSurf_Unlock(primary);
    const uint32_t *rgb;
    int sw, sh;
    rgb = Presented(&sw, &sh);
    // 0x7C00 has all five red bits of the 15-bit layout set, which widen to 255. Read with 16-bit
    // masks it would give another colour.
    EXPECT_EQ(rgb[1], 0xFF0000u);
    PlatSurf_Release(primary);

    PlatTest_SetDesktop(16, 0xF800, 0x07E0, 0x001F);
    EXPECT_EQ(PlatGfx_CreatePrimary(true), nullptr);         // flipping needs full screen
    primary = PlatGfx_CreatePrimary(false);
    ASSERT_NE(primary, nullptr);
    ASSERT_EQ(PlatGfx_AttachClipper(), PLAT_OK);
    int w, h;
    PlatSurf_Size(primary, &w, &h);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 240);
    PlatWin_SetOuterSize(512, 480);
    // The primary is not created again: its size follows the client area. The headless window has
    // no frame, so outer and client size are equal.
    PlatSurf_Size(primary, &w, &h);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 480);
    int x, y;
    ASSERT_TRUE(PlatWin_ClientOriginOnScreen(&x, &y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // An offscreen surface takes the primary's format, so blits between them work.
    PlatSurface *offscreen = PlatGfx_CreateSurface(256, 240);
    ASSERT_EQ(PlatSurf_Format(offscreen, &format), PLAT_OK);
    EXPECT_EQ(format.bpp, 16);
    EXPECT_EQ(format.gMask, 0x07E0u);
    PlatRect dst = { 0, 0, 512, 480 };
    EXPECT_EQ(PlatGfx_Blit(primary, &dst, offscreen, nullptr, false), PLAT_OK);
}

TEST_F(Surfaces, FlipShowsTheBackBufferAndHandsBackTheOldFront)
{
    ASSERT_EQ(PlatGfx_SetExclusiveMode(320, 240, 32), PLAT_OK);
    PlatSurface *primary = PlatGfx_CreatePrimary(true);
    PlatSurface *back = PlatGfx_BackBuffer();
    ASSERT_TRUE(primary && back);
    void *pixels;
    int pitch;
    ASSERT_EQ(PlatSurf_Lock(back, &pixels, &pitch), PLAT_OK);
    ((uint32_t *)pixels)[0] = 0x123456;
    PlatSurf_Unlock(back);
    int before = PlatTest_PresentCount();
    ASSERT_EQ(PlatGfx_Flip(), PLAT_OK);
    EXPECT_EQ(PlatTest_PresentCount(), before + 1);          // a flip presents at once
    const uint32_t *rgb;
    int w, h;
    // Reads the screen without pumping, so the picture can only have come from the flip.
    PlatTest_Screen(&rgb, &w, &h);
    EXPECT_EQ(rgb[0], 0x123456u);
    // The same handle now stands for the old front, which nobody drew on, so it reads zero and not
    // 0x123456.
    ASSERT_EQ(PlatSurf_Lock(back, &pixels, &pitch), PLAT_OK);
    EXPECT_EQ(((uint32_t *)pixels)[0], 0u);
    PlatSurf_Unlock(back);
    PlatTest_FailNext(PLAT_OP_GFX_FLIP, PLAT_LOST);
    EXPECT_EQ(PlatGfx_Flip(), PLAT_LOST);
    EXPECT_TRUE(PlatSurf_IsLost(primary));
}

TEST_F(Surfaces, VerticalBlankWaitEndsAtTheNextRefresh)
{
    PlatTest_SetDisplay(1920, 1080, 60);
    PlatTest_Advance(1000);
    ASSERT_EQ(PlatGfx_WaitVBlank(), PLAT_OK);
    // The clock counts microseconds from the reset. The wait moves it from 1000 to the first
    // refresh at 1000000 / 60 = 16666, rounded down.
    EXPECT_EQ(PlatTime_PerfCounter(), 1000000u / 60);
    bool inBlank = false;
    ASSERT_EQ(PlatGfx_InVBlank(&inBlank), PLAT_OK);
    EXPECT_TRUE(inBlank);
    // 16666 + 8000 = 24666, about halfway to the refresh near 33333.
    PlatTest_Advance(8000);                  // mid-frame
    ASSERT_EQ(PlatGfx_InVBlank(&inBlank), PLAT_OK);
    EXPECT_FALSE(inBlank);
    PlatTest_FailNext(PLAT_OP_GFX_VBLANK, PLAT_FAIL);
    EXPECT_EQ(PlatGfx_WaitVBlank(), PLAT_FAIL);
}
