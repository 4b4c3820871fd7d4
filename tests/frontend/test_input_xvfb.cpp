// The Zapper in the real program: Tolvane runs under Xvfb with a Zapper on port 2 chosen on
// the command line, on a target whose left half is white and right half black. The test
// aims the mouse at the window and clicks through the X server's test extension; the
// target keeps what the gun saw in RAM, which the test reads from the state files the
// program saves with Shift + F<n>. Without Xvfb the same target is first checked through
// the core alone, with the pointer sample set by hand.
//
// Needs Xvfb (Debian package xvfb), the X test extension's library (libxtst6, loaded at
// run time), ImageMagick's import (imagemagick) and the tolvane program built in this build
// tree; the part under Xvfb skips without them.
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/host.h"
#include "core/input/input.h"
#include "core/state_slots.h"
#include "frontend/host_input.h"
#include "support/test_rig.h"
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;

const std::string TARGET = std::string(TOLV_FIXTURE_DIR) + "/zapper_probe.nes";

// What the target stored at the end of its last frame.
struct GunSeen {
    int light = -1, trigger = -1;            // during the last frame
    uint8_t lightFrames = 0, triggerFrames = 0;
};

GunSeen ReadTarget(void)
{
    GunSeen seen;
    seen.light = TestRig_Peek(0x300);
    seen.trigger = TestRig_Peek(0x301);
    seen.lightFrames = TestRig_Peek(0x302);
    seen.triggerFrames = TestRig_Peek(0x303);
    return seen;
}

TEST(InputXvfb, TheTargetSeesTheLightUnderTheAimAndTheTrigger)
{
    ASSERT_TRUE(fs::exists(TARGET)) << TARGET;
    TestRig_Start();
    ASSERT_TRUE(TestRig_LoadImage(TARGET));
    ZapperMouseSample sample = {64, 120, 0};
    Input_SetPort(1, PORT_DEVICE_ZAPPER, &sample, 0);
    struct Case {
        int x, y;
        uint32_t buttons;
        int light, trigger;
    };
    const Case cases[] = {
        {64, 120, 0, 1, 0},                  // white
        {192, 120, 0, 0, 0},                 // black
        {192, 120, 1, 0, 1},                 // black, trigger pulled
        {64, 120, 1, 1, 1},                  // white, trigger pulled
        {64, 120, 2, 0, 1},                  // the right button: fired pointing off the screen
        {-30, -30, 0, 1, 0},                 // outside the window: the nearest corner
    };
    for (const Case &c : cases) {
        sample = {c.x, c.y, 0};
        TestRig_RunFrames(8);                // the trigger of the last case is let go
        sample.buttons = c.buttons;
        TestRig_RunFrames(2);
        GunSeen seen = ReadTarget();
        EXPECT_EQ(seen.light, c.light) << c.x << "," << c.y << " buttons " << c.buttons;
        EXPECT_EQ(seen.trigger, c.trigger) << c.x << "," << c.y << " buttons " << c.buttons;
    }
    Input_SetPort(1, PORT_DEVICE_NONE, nullptr, 0);
    TestRig_Close();
}

TEST(InputXvfb, TheMouseAimsAndFiresTheZapperInTheWindow)
{
    XvfbSession session;
    if (std::string why = session.Missing(); !why.empty())
        GTEST_SKIP() << why;
    ASSERT_TRUE(session.Start("xvfb-input", 640, 480, 120, true)) << session.error;
    XClient &x = session.x;
    fs::path game = session.AddFile(TARGET, "PROBE.nes");
    ASSERT_TRUE(session.Run({ "-input2", "zapper", game.string() }));
    XWindow window = session.WaitForMain(30);
    ASSERT_NE(window, 0u) << "the window did not appear (program output " << session.log << ")";
    Sleep(500);
    session.Focus(window);
    int wx = 0, wy = 0, ww = 0, wh = 0;
    ASSERT_TRUE(x.Geometry(window, &wx, &wy, &ww, &wh));
    // Below the menu bar, a quarter of the way in from either side.
    const int aimY = wy + wh * 3 / 5, whiteX = wx + ww / 4, blackX = wx + ww * 3 / 4;

    fs::path states = session.folder / "qxs";
    auto slotFile = [&](int slot) { return states / ("PROBE.qx" + std::to_string(slot)); };
    // Saves into the slot with Shift + F<slot> and reads the target's RAM from the state.
    auto probe = [&](int slot, GunSeen *out) {
        fs::remove(slotFile(slot));
        x.Tap({ XK_SHIFT_L, XK_F(slot) });
        if (!session.WaitFor([&] { return fs::exists(slotFile(slot)); }, 10))
            return false;
        Sleep(100);                          // the rename is the last step: the file is whole
        TestRig_Start();
        if (!TestRig_LoadImage(game.string()))
            return false;
        Host_InstallHeadless();
        if (State_Load(slotFile(slot).c_str()) != 0)
            return false;
        *out = ReadTarget();
        TestRig_Close();
        return true;
    };

    x.MoveTo(whiteX, aimY);
    Sleep(400);
    XvfbImage screen;
    ASSERT_TRUE(session.Grab(&screen));
    EXPECT_FALSE(XvfbDark(screen.At(whiteX, aimY))) << "white under the aim (" << session.shot << ")";
    EXPECT_TRUE(XvfbDark(screen.At(blackX, aimY))) << "black under the aim (" << session.shot << ")";

    GunSeen white;
    ASSERT_TRUE(session.WaitFor([&] { return probe(1, &white); }, 20)) << "no state in " << states;
    EXPECT_EQ(white.light, 1) << "aimed at white";
    EXPECT_EQ(white.trigger, 0);

    x.MoveTo(blackX, aimY);
    Sleep(400);
    GunSeen black;
    ASSERT_TRUE(probe(2, &black));
    EXPECT_EQ(black.light, 0) << "aimed at black";

    // A click on black pulls the trigger and sees no light.
    x.Click(blackX, aimY);
    Sleep(300);
    GunSeen shotBlack;
    ASSERT_TRUE(probe(3, &shotBlack));
    EXPECT_NE(shotBlack.triggerFrames, black.triggerFrames) << "the click pulled the trigger";
    EXPECT_EQ(shotBlack.lightFrames, black.lightFrames) << "no light on black";

    // A click on white: trigger and light.
    x.Click(whiteX, aimY, 1, 200);
    Sleep(100);
    GunSeen shotWhite;
    ASSERT_TRUE(probe(4, &shotWhite));
    EXPECT_NE(shotWhite.triggerFrames, shotBlack.triggerFrames) << "the click pulled the trigger";
    EXPECT_EQ(shotWhite.light, 1);

    // At exit tolv98.cfg keeps the device the command line chose, for the next run.
    session.Finish();
    std::string config = session.ReadConfig();
    const std::string types = std::string("UsrInputType") + '\0' + std::string("\x0C\0\0\0", 4) +
                              std::string("\x01\0\0\0\x02\0\0\0\0\0\0\0", 12);
    EXPECT_NE(config.find(types), std::string::npos) << "port 2 is kept as the Zapper";
    if (!HasFailure())
        fs::remove_all(session.folder);
    else
        std::printf("program output: %s\n", session.log.c_str());
}

}  // namespace
