// The hot keys in the real program: Tolvane runs under Xvfb on a probe game, the test
// types the default keys through the X server's test extension, and the state files the
// program writes tell what happened (the probe counts its resets and frames in RAM;
// each check saves a state with Shift + F<n> and reads it back in this process).
//
// Needs Xvfb (Debian package xvfb), the X test extension's library (libxtst6, loaded at
// run time), ImageMagick's import (imagemagick) for the slot bar, and the tolvane program
// built in this build tree; skips without them.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/host.h"
#include "core/state_slots.h"
#include "support/test_rig.h"
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Probe {
    int resets = -1;
    uint32_t frames = 0;
};

TEST(HotkeysXvfb, TheDefaultKeysDriveTheRunningGame)
{
    XvfbSession session;
    if (std::string why = session.Missing(); !why.empty())
        GTEST_SKIP() << why;
    std::string probeImage = std::string(TOLV_FIXTURE_DIR) + "/hotkeys_probe.nes";
    ASSERT_TRUE(fs::exists(probeImage)) << probeImage;
    ASSERT_TRUE(session.Start("xvfb-hotkeys", 640, 480, 120, true)) << session.error;
    XClient &x = session.x;
    const fs::path &folder = session.folder;
    fs::path game = session.AddFile(probeImage, "PROBE.nes");
    ASSERT_TRUE(session.Run({ game.string() }));
    auto waitFor = [&](const std::function<bool()> &condition, double seconds) {
        return session.WaitFor(condition, seconds);
    };

    XWindow window = session.WaitForMain(30);
    ASSERT_NE(window, 0u) << "the window did not appear (program output " << session.log << ")";
    Sleep(500);
    session.Focus(window);

    fs::path states = folder / "qxs";
    auto slotFile = [&](int slot) { return states / ("PROBE.qx" + std::to_string(slot)); };
    // Saves into the slot with Shift + F<slot> (F10 for 0) and reads the probe's counters
    // from the state.
    auto probe = [&](int slot, Probe *out) {
        fs::remove(slotFile(slot));
        x.Tap({ XK_SHIFT_L, XK_F(slot ? slot : 10) });
        if (!waitFor([&] { return fs::exists(slotFile(slot)); }, 10))
            return false;
        Sleep(100);                          // the rename is the last step: the file is whole
        TestRig_Start();
        if (!TestRig_LoadImage(game.string()))
            return false;
        Host_InstallHeadless();
        if (State_Load(slotFile(slot).c_str()) != 0)
            return false;
        out->resets = TestRig_Peek(0x300);
        out->frames = TestRig_Peek(0x301) | TestRig_Peek(0x302) << 8 | TestRig_Peek(0x303) << 16;
        TestRig_Close();
        return true;
    };
    auto rate = [&](int slotA, int slotB, int ms) {
        Probe a, b;
        if (!probe(slotA, &a))
            return -1.0;
        auto start = Clock::now();
        Sleep(ms);
        if (!probe(slotB, &b))
            return -1.0;
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return (double)(b.frames - a.frames) / seconds;
    };

    // Shift + F1 saves slot 1 beside the program.
    Probe first;
    ASSERT_TRUE(waitFor([&] { return probe(1, &first); }, 20)) << "no state in " << states;
    EXPECT_EQ(first.resets, 1);
    EXPECT_GT(first.frames, 0u);

    // Ctrl + R resets.
    x.Tap({ XK_CONTROL_L, 'r' });
    Probe afterReset;
    ASSERT_TRUE(probe(2, &afterReset));
    EXPECT_EQ(afterReset.resets, 2) << "Ctrl + R reset the game";

    // Pause holds the game; Backslash then runs exactly one frame.
    x.Tap({ XK_PAUSE });
    Sleep(300);
    Probe paused1, paused2, advanced;
    ASSERT_TRUE(probe(3, &paused1));
    Sleep(700);
    ASSERT_TRUE(probe(4, &paused2));
    EXPECT_EQ(paused2.frames, paused1.frames) << "paused";
    x.Tap({ XK_BACKSLASH }, 40);
    Sleep(200);
    ASSERT_TRUE(probe(5, &advanced));
    EXPECT_EQ(advanced.frames, paused2.frames + 1) << "Backslash advanced one frame";
    x.Tap({ XK_PAUSE });
    Sleep(300);

    // Tab (held) is turbo; Minus and Equals step the speed down and up.
    double normal = rate(6, 7, 2000);
    x.Key(XK_TAB, true);
    Sleep(100);
    double turbo = rate(8, 9, 2000);
    x.Key(XK_TAB, false);
    x.Tap({ XK_MINUS });                     // 75 %
    double slower = rate(6, 7, 2000);
    x.Tap({ XK_EQUAL });                     // 100 %
    x.Tap({ XK_EQUAL });                     // 150 %
    double faster = rate(8, 9, 2000);
    std::printf("frames per second: normal %.1f, turbo %.1f, speed down %.1f, speed up %.1f\n",
                normal, turbo, slower, faster);
    EXPECT_GT(normal, 20);
    EXPECT_GT(turbo, normal * 1.3) << "Tab runs the game unthrottled";
    EXPECT_LT(slower, normal * 0.9) << "Minus slows the game down";
    EXPECT_GT(faster, slower * 1.3) << "Equals speeds it up again";

    // F1 loads slot 1: the game is back before its reset.
    x.Tap({ XK_F1 });
    Probe loaded;
    ASSERT_TRUE(probe(0, &loaded));
    EXPECT_EQ(loaded.resets, 1) << "F1 loaded the state of slot 1";
    EXPECT_GE(loaded.frames, first.frames);
    EXPECT_LT(loaded.frames, first.frames + 300);

    // The digit 3 makes slot 3 current and shows the slot bar; Ctrl + F5 saves there.
    auto oddPixels = [&] {
        XvfbImage screen;
        if (!session.Grab(&screen))
            return -1;
        const std::vector<uint8_t> &rgb = screen.rgb;
        // Pixels neither black (the screen around the window) nor the backdrop, which
        // is the most common colour that is not black.
        std::map<uint32_t, int> counts;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            counts[(uint32_t)rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]]++;
        uint32_t backdrop = 0;
        int most = 0;
        for (auto &[colour, n] : counts)
            if (colour != 0 && n > most) {
                most = n;
                backdrop = colour;
            }
        int odd = 0;
        for (auto &[colour, n] : counts)
            if (colour != 0 && colour != backdrop)
                odd += n;
        return odd;
    };
    Sleep(3500);                             // the messages of the saves are gone
    int before = oddPixels();
    fs::remove(slotFile(3));
    x.Tap({ '3' });
    int bar = -1;
    waitFor([&] { return (bar = oddPixels()) > before + 200; }, 2.5);
    EXPECT_GT(bar, before + 200) << "the slot bar shows after the digit (screenshot " << session.shot
                                 << ")";
    x.Tap({ XK_CONTROL_L, XK_F(5) });
    EXPECT_TRUE(waitFor([&] { return fs::exists(slotFile(3)); }, 10))
        << "Ctrl + F5 saved into the slot the digit chose";

    // At exit the map is written back into tolv98.cfg beside the program.
    session.Finish();
    std::string text = session.ReadConfig();
    std::vector<uint8_t> bytes(text.begin(), text.end());
    std::string key = std::string("TOLVD_CommandMapping") + '\0' + std::string("\xB0\x01\0\0", 4);
    size_t at = text.find(key);
    ASSERT_NE(at, std::string::npos) << "tolv98.cfg holds the hot-key map";
    const uint8_t *reset = bytes.data() + at + key.size() + 4;       // word 1: "Reset"
    ASSERT_LE(at + key.size() + 432, bytes.size());
    EXPECT_EQ(reset[0] | reset[1] << 8 | reset[2] << 16 | reset[3] << 24, 0xC0013);
    if (!HasFailure())
        fs::remove_all(folder);
    else
        std::printf("program output: %s\n", session.log.c_str());
}

}  // namespace
