// The main window in the real program: Tolvane runs under Xvfb and the test works it as a
// user would, with the keyboard through the X server's test extension: the Open dialog
// (Escape, typing a folder, the arrow keys, Enter), the File menu from Alt+F, hiding the
// menu, Alt+Enter, a resize by the window system, and a failed open whose error box leaves
// the window drawn and answering. The screen, the window's geometry and title and the
// files the program writes are checked after each.
//
// Needs Xvfb (Debian package xvfb), the X test extension's library (libxtst6, loaded at
// run time), ImageMagick's import (imagemagick) and the tolvane program built in this
// build tree; skips without them.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;

TEST(WindowXvfb, TheMenusDialogsAndKeysWorkTheRealWindow)
{
    XvfbSession session;
    if (std::string why = session.Missing(); !why.empty())
        GTEST_SKIP() << why;
    std::string probeImage = std::string(TOLV_FIXTURE_DIR) + "/hotkeys_probe.nes";
    ASSERT_TRUE(fs::exists(probeImage)) << probeImage;
    ASSERT_TRUE(session.Start("xvfb-window", 800, 600, 150)) << session.error;
    XClient &x = session.x;
    const fs::path &folder = session.folder;
    fs::path game = session.AddFile(probeImage, "PROBE.nes");
    std::FILE *bad = std::fopen((folder / "zbad.nes").c_str(), "wb");
    ASSERT_NE(bad, nullptr);
    std::fputs("not a game at all", bad);
    std::fclose(bad);

    // The Open dialog at start-up ("eoptions" with the open-at-start bit), so that the
    // dialogs can be reached from the keyboard alone.
    {
        std::FILE *config = std::fopen((folder / "tolv98.cfg").c_str(), "wb");
        ASSERT_NE(config, nullptr);
        const char key[] = "\"eoptions\"";
        uint32_t length = 4, value = 0x4001 | 0x40;
        std::fwrite(key, 1, sizeof key, config);
        std::fwrite(&length, 4, 1, config);
        std::fwrite(&value, 4, 1, config);
        std::fclose(config);
    }
    const std::string &log = session.log;
    const std::string &shot = session.shot;
    auto start = [&](std::vector<std::string> args) { return session.Run(args); };
    auto cleanup = [&] { session.Finish(); };
    auto waitFor = [&](const std::function<bool()> &condition, double seconds) {
        return session.WaitFor(condition, seconds);
    };
    auto grab = [&](XvfbImage *image) { return session.Grab(image); };
    auto focus = [&](XWindow w) { session.Focus(w); };
    XWindow window = 0, dialog = 0;
    auto openDialog = [&] {
        return waitFor([&] { return (dialog = x.FindTitled("Tolvane Open File...")) != 0; }, 30);
    };

    // First run: Escape cancels the Open dialog, and the program waits without a game.
    ASSERT_TRUE(start({}));
    if (!openDialog()) {
        cleanup();
        FAIL() << "the Open dialog did not appear (program output " << log << ")";
    }
    Sleep(500);
    focus(dialog);
    x.Tap({ XK_ESCAPE });
    EXPECT_TRUE(waitFor([&] { return x.FindTitled("Tolvane Open File...") == 0; }, 5))
        << "Escape cancels the Open dialog";
    std::string title;
    EXPECT_TRUE(waitFor([&] { return (window = x.FindMain(&title)) != 0; }, 5));
    EXPECT_EQ(title, "Tolvane");
    session.StopProgram();

    // Second run: a typed folder, the arrow keys down the list to the game, Enter.
    ASSERT_TRUE(start({}));
    ASSERT_TRUE(openDialog()) << "program output " << log;
    Sleep(500);
    focus(dialog);
    x.Type(folder.string());
    x.Tap({ XK_RETURN });
    Sleep(400);
    // The folder lists cheats/, gameinfo/, qxs/, sav/, snaps/, then PROBE.nes, zbad.nes.
    for (int i = 0; i < 6; i++)
        x.Tap({ XK_DOWN }, 30);
    x.Tap({ XK_RETURN });
    EXPECT_TRUE(waitFor([&] {
        window = x.FindMain(&title);
        return title == "Tolvane - PROBE";
    }, 10)) << "the title names the game (it is \"" << title << "\")";
    ASSERT_NE(window, 0u);
    EXPECT_EQ(x.FindTitled("Tolvane Open File..."), 0u);
    Sleep(700);
    int wx = 0, wy = 0, ww = 0, wh = 0;
    ASSERT_TRUE(x.Geometry(window, &wx, &wy, &ww, &wh));
    const int bar = 19;
    EXPECT_EQ(ww, 256);
    EXPECT_EQ(wh, 224 + bar) << "the client area is the picture, the menu bar above it";

    // The picture fills the client area (the probe shows its light blue backdrop).
    XvfbImage screen;
    ASSERT_TRUE(grab(&screen));
    uint32_t backdrop = screen.At(wx + 128, wy + bar + 112);
    EXPECT_FALSE(XvfbDark(backdrop)) << "screenshot " << shot;
    EXPECT_EQ(screen.At(wx + 1, wy + bar + 1), backdrop);
    EXPECT_EQ(screen.At(wx + 254, wy + bar + 222), backdrop);
    // The menu bar holds its four titles; Alt and F open the File menu, Escape closes it.
    std::vector<std::pair<int, int>> titles = XvfbWords(screen, wx, wx + ww, wy + 3, wy + bar - 3, 5);
    EXPECT_GE(titles.size(), 4u) << "File, NES, Config, Help (screenshot " << shot << ")";
    focus(window);
    x.Tap({ XK_ALT_L, 'f' });
    Sleep(400);
    ASSERT_TRUE(grab(&screen));
    int textRows = 0;
    for (int y = wy + bar + 2; y < wy + bar + 200; y++)
        textRows += !XvfbWords(screen, wx + 4, wx + 120, y, y + 1, 3).empty();
    EXPECT_GT(textRows, 60) << "the File menu's items (screenshot " << shot << ")";
    x.Tap({ XK_ESCAPE });
    Sleep(300);

    // Escape (the "Hide Menu Toggle" key) hides the bar: the picture moves up; again: back.
    focus(window);
    x.Tap({ XK_ESCAPE });
    EXPECT_TRUE(waitFor([&] {
        x.Geometry(window, &wx, &wy, &ww, &wh);
        return wh == 224;
    }, 5)) << "the window without its bar is " << ww << " x " << wh;
    Sleep(300);
    ASSERT_TRUE(grab(&screen));
    EXPECT_EQ(screen.At(wx + 128, wy + 2), backdrop) << "the picture at the top (" << shot << ")";
    x.Tap({ XK_ESCAPE });
    EXPECT_TRUE(waitFor([&] {
        x.Geometry(window, &wx, &wy, &ww, &wh);
        return wh == 224 + bar;
    }, 5)) << "the bar is back";

    // Alt+Enter: full screen over the whole display, and back at the old size and place.
    int oldX = wx, oldY = wy;
    focus(window);
    x.Tap({ XK_ALT_L, XK_RETURN });
    EXPECT_TRUE(waitFor([&] {
        x.Geometry(window, &wx, &wy, &ww, &wh);
        return ww == 800 && wh == 600;
    }, 5)) << "full screen is " << ww << " x " << wh;
    Sleep(500);
    ASSERT_TRUE(grab(&screen));
    EXPECT_EQ(screen.At(400, 300), backdrop) << "the picture in full screen (" << shot << ")";
    focus(window);
    x.Tap({ XK_ALT_L, XK_RETURN });
    EXPECT_TRUE(waitFor([&] {
        x.Geometry(window, &wx, &wy, &ww, &wh);
        return ww == 256 && wh == 224 + bar && wx == oldX && wy == oldY;
    }, 5)) << "windowed again at " << ww << " x " << wh << " at " << wx << ", " << wy
           << " (before: " << oldX << ", " << oldY << ")";
    Sleep(500);

    // A resize to about twice the size snaps to the multipliers 2 x 2, and the picture
    // fills the larger client area.
    x.ResizeWindow(x.display, window, 520, 470);
    x.Sync(x.display, 0);
    EXPECT_TRUE(waitFor([&] {
        x.Geometry(window, &wx, &wy, &ww, &wh);
        return ww == 512 && wh == 448 + bar;
    }, 5)) << "the window snapped to " << ww << " x " << wh;
    EXPECT_TRUE(waitFor([&] {
        x.Geometry(window, &wx, &wy, &ww, &wh);
        // (The window now reaches below the 600 lines of the screen.)
        return grab(&screen) && screen.At(wx + 510, wy + bar + 300) == backdrop &&
               screen.At(wx + 2, wy + bar + 2) == backdrop;
    }, 4)) << "the scaled picture fills the window at " << wx << ", " << wy << " (" << shot
           << ")";
    fs::copy_file(shot, folder / "scaled.ppm", fs::copy_options::overwrite_existing);
    session.StopProgram();                           // the settings and the lists are written

    std::string bytes = session.ReadConfig();
    std::string dir = folder.string() + "/";
    EXPECT_NE(bytes.find(std::string("gfsdir") + '\0'), std::string::npos);
    EXPECT_NE(bytes.find(dir + '\0'), std::string::npos) << "the last folder is kept";
    EXPECT_NE(bytes.find(game.string() + '\0'), std::string::npos) << "the recent file is kept";

    // Third run: a file that is no game. The error box says why; meanwhile the main window
    // is drawn and answers the window manager's ping; afterwards its menus still open.
    ASSERT_TRUE(start({ (folder / "zbad.nes").string() }));
    XWindow box = 0;
    EXPECT_TRUE(waitFor([&] { return (box = x.FindTitled("Tolvane Error")) != 0; }, 30))
        << "the error box (program output " << log << ")";
    window = x.FindMain(&title);
    ASSERT_NE(window, 0u);
    EXPECT_EQ(title, "Tolvane");
    Sleep(500);
    unsigned long protocols = x.InternAtom(x.display, "WM_PROTOCOLS", 0);
    unsigned long ping = x.InternAtom(x.display, "_NET_WM_PING", 0);
    XWindow root = x.DefaultRootWindow(x.display);
    x.SelectInput(x.display, root, X_SUBSTRUCTURE_NOTIFY);
    XEvent event = {};
    event.client.type = X_CLIENT_MESSAGE;
    event.client.window = window;
    event.client.messageType = protocols;
    event.client.format = 32;
    event.client.l[0] = (long)ping;
    event.client.l[1] = 4242;
    event.client.l[2] = (long)window;
    x.SendEvent(x.display, window, 0, 0, &event);
    x.Sync(x.display, 0);
    bool answered = waitFor([&] {
        while (x.Pending(x.display)) {
            XEvent reply = {};
            x.NextEvent(x.display, &reply);
            if (reply.type == X_CLIENT_MESSAGE && reply.client.l[0] == (long)ping &&
                reply.client.l[1] == 4242)
                return true;
        }
        return false;
    }, 5);
    EXPECT_TRUE(answered) << "the main window answered the ping while the box was open";
    x.SelectInput(x.display, root, 0);
    ASSERT_TRUE(x.Geometry(window, &wx, &wy, &ww, &wh));
    ASSERT_TRUE(grab(&screen));
    titles = XvfbWords(screen, wx, wx + ww, wy + 3, wy + bar - 3, 5);
    EXPECT_GE(titles.size(), 4u) << "the menu bar is drawn behind the box (" << shot << ")";
    if (box) {
        focus(box);
        x.Tap({ XK_RETURN });
        EXPECT_TRUE(waitFor([&] { return x.FindTitled("Tolvane Error") == 0; }, 5));
    }
    focus(window);
    x.Tap({ XK_ALT_L, 'f' });
    Sleep(400);
    ASSERT_TRUE(grab(&screen));
    textRows = 0;
    for (int y = wy + bar + 2; y < wy + bar + 200; y++)
        textRows += !XvfbWords(screen, wx + 4, wx + 120, y, y + 1, 3).empty();
    EXPECT_GT(textRows, 60) << "the File menu opens after the failed open (" << shot << ")";
    x.Tap({ XK_ESCAPE });

    cleanup();
    if (!HasFailure())
        fs::remove_all(folder);
    else
        std::printf("program output: %s\n", log.c_str());
}

}  // namespace
