// The headless main window and the event queue: sizes with and without the menu bar,
// the erase-and-paint request, activation, dropped files, and a full queue.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/plat.h"
#include "platform/plat_gfx.h"
#include "platform/plat_menu.h"
#include "platform/plat_test.h"

// PlatWin_Create refuses a second main window, so TearDown has to shut the platform down before
// the next test's SetUp can make its own. It also runs when the assertion in SetUp fails.
class Window : public testing::Test {
protected:
    void SetUp() override
    {
        PlatTest_Reset();
        ASSERT_TRUE(PlatWin_Create("Tolvane", 256, 240));
    }
    void TearDown() override { Plat_Shutdown(); }
};

TEST_F(Window, SizesAndPosition)
{
    int w, h;
    PlatWin_GetClientSize(&w, &h);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 240);
    EXPECT_FALSE(PlatWin_Create("Tolvane", 256, 240));      // one main window
    PlatWin_SetOuterSize(600, 500);
    PlatWin_GetClientSize(&w, &h);
    EXPECT_EQ(w, 600);
    EXPECT_EQ(h, 500);
    // With no menu the headless window has no frame to add, so outer and client sizes are equal:
    // 256 x 240 stays 256 x 240.
    PlatWin_AdjustRect(256, 240, false, &w, &h);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 240);
    PlatWin_SetPos(PLAT_WIN_POS_NONE, PLAT_WIN_POS_NONE);    // "none" keeps the system's
    int x, y;
    PlatWin_SetPos(40, 50);
    PlatWin_GetPos(&x, &y);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 50);
    PlatWin_Show(true);
    EXPECT_TRUE(PlatWin_IsMaximised());
}

TEST_F(Window, TheMenuBarTakesItsHeightFromTheClientArea)
{
    static const PlatMenuItem items[] = {
        { PLAT_MENU_POPUP, 0, "&File" },
        { PLAT_MENU_ITEM, 100, "&Open..." },
        { PLAT_MENU_END_POPUP, 0, nullptr },
        { PLAT_MENU_END, 0, nullptr },
    };
    ASSERT_EQ(PlatGfx_Open(false), PLAT_OK);
    PlatSurface *primary = PlatGfx_CreatePrimary(false);
    ASSERT_NE(primary, nullptr);
    int outerW, outerH;
    // Measured before the menu is attached, to show below that attaching leaves the outer size
    // alone.
    PlatWin_GetOuterSize(&outerW, &outerH);
    PlatMenu *menu = PlatMenu_Load(items);
    ASSERT_NE(menu, nullptr);
    PlatMenu_Attach(menu);
    int menuOuterW, menuOuterH, w, h;
    PlatWin_GetOuterSize(&menuOuterW, &menuOuterH);
    EXPECT_EQ(menuOuterH, outerH);           // the window keeps its size
    PlatWin_GetClientSize(&w, &h);
    // Without a menu the outer and client heights match, so this difference is the bar alone. The
    // test works for a bar of any height.
    int bar = outerH - h;
    EXPECT_GT(bar, 0);
    PlatSurf_Size(primary, &w, &h);          // the windowed primary follows the client
    EXPECT_EQ(h, outerH - bar);
    // Sizing for a 256 x 240 client with the menu gives that client back.
    PlatWin_AdjustRect(256, 240, true, &w, &h);
    // The adjusted height is 240 + bar, which leaves 240 rows below the menu.
    PlatWin_SetOuterSize(w, h);
    PlatWin_GetClientSize(&w, &h);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 240);
    // Detaching keeps the outer height of 240 + bar, so the client grows by the bar. It comes
    // before the destroy, so the window is not left with a destroyed menu.
    PlatMenu_Attach(nullptr);
    PlatWin_GetClientSize(&w, &h);
    EXPECT_EQ(h, 240 + bar);
    PlatMenu_Destroy(menu);
}

TEST_F(Window, EraseClearsTheClientAndAsksForPaint)
{
    ASSERT_EQ(PlatGfx_Open(false), PLAT_OK);
    PlatSurface *primary = PlatGfx_CreatePrimary(false);
    void *pixels;
    int pitch;
    ASSERT_EQ(PlatSurf_Lock(primary, &pixels, &pitch), PLAT_OK);
    // Filling every row with non-zero bytes first means the zero pixel checked below can only come
    // from the erase.
    std::memset(pixels, 0xFF, (size_t)pitch * 240);
    PlatSurf_Unlock(primary);
    PlatWin_Invalidate(true);
    PlatEvent event;
    ASSERT_TRUE(Plat_PollEvent(&event));
    EXPECT_EQ(event.kind, PLAT_EV_ERASE);
    ASSERT_TRUE(Plat_PollEvent(&event));
    EXPECT_EQ(event.kind, PLAT_EV_PAINT);
    const uint32_t *rgb;
    int w, h;
    PlatTest_Screen(&rgb, &w, &h);
    ASSERT_NE(rgb, nullptr);
    // Row 100, column 100 at 256 pixels a row: index 25700, well inside the client.
    EXPECT_EQ(rgb[100 * 256 + 100], 0u);
    PlatWin_Invalidate(false);
    ASSERT_TRUE(Plat_PollEvent(&event));
    EXPECT_EQ(event.kind, PLAT_EV_PAINT);
}

TEST_F(Window, ActivationDropsAndAFullQueue)
{
    EXPECT_TRUE(PlatWin_IsActive());
    PlatTest_SetActive(false);
    PlatTest_SetActive(false);               // no change: no second event
    PlatEvent event;
    ASSERT_TRUE(Plat_PollEvent(&event));
    EXPECT_EQ(event.kind, PLAT_EV_ACTIVATE);
    EXPECT_FALSE(event.activate.active);
    // An empty queue here proves that the repeated call added nothing.
    EXPECT_FALSE(Plat_PollEvent(&event));
    EXPECT_FALSE(PlatWin_IsActive());

    PlatEvent drop{};
    drop.kind = PLAT_EV_DROP_FILE;
    std::strcpy(drop.path, "/games/a b.nes");
    PlatTest_PushEvent(&drop);
    ASSERT_TRUE(Plat_PollEvent(&event));
    EXPECT_EQ(event.kind, PLAT_EV_DROP_FILE);
    EXPECT_STREQ(event.path, "/games/a b.nes");

    PlatEvent command{};
    command.kind = PLAT_EV_MENU_COMMAND;
    // The queue is empty at this point, so ids 0-255 fill its 256 places and the 44 pushes from
    // 256 to 299 are dropped.
    for (int i = 0; i < 300; i++) {
        command.command.id = i;
        Plat_PushEvent(&command);
    }
    int count = 0;
    while (Plat_PollEvent(&event)) {
        EXPECT_EQ(event.command.id, count);  // the oldest survive, in order
        count++;
    }
    EXPECT_EQ(count, 256);
}
