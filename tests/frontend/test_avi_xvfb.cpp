// AVI capture in the real program: Tolvane runs a game under Xvfb, and the test works
// File > Record AVI... as a user would (the menu item clicked, a file name typed into the
// save dialog, Enter in "Video Compression" for "Full Frames (Uncompressed)"), lets it
// capture for a while, then File > Stop AVI, and reads the file back with Python's
// standard library (tests/frontend/fixtures/avi_read.py).
//
// Needs Xvfb (Debian package xvfb), the X test extension's library (libxtst6, loaded at
// run time), ImageMagick's import (imagemagick), python3 and the tolvane program built in
// this build tree; skips without them.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;

const std::string READER = std::string(TOLV_SOURCE_DIR) + "/tests/frontend/fixtures/avi_read.py";

std::map<std::string, std::string> ReadAvi(const fs::path &file)
{
    std::map<std::string, std::string> facts;
    std::string command = "python3 '" + READER + "' '" + file.string() + "' 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return facts;
    char line[8192];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text = line;
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        size_t eq = text.find('=');
        if (eq != std::string::npos)
            facts[text.substr(0, eq)] = text.substr(eq + 1);
        else
            facts["error"] += text;
    }
    pclose(pipe);
    return facts;
}

// The items of an open popup below the menu bar: the middle row of each run of text rows
// at least 5 rows high (separators are thinner).
std::vector<int> MenuItemRows(const XvfbImage &screen, int x0, int x1, int y0, int y1)
{
    std::vector<int> rows;
    int start = -1;
    for (int y = y0; y <= y1; y++) {
        bool text = y < y1 && !XvfbWords(screen, x0, x1, y, y + 1, 3).empty();
        if (text && start < 0)
            start = y;
        if (!text && start >= 0) {
            if (y - start >= 5)
                rows.push_back((start + y) / 2);
            start = -1;
        }
    }
    return rows;
}

TEST(AviXvfb, RecordAviAndStopAviWorkTheRealProgram)
{
    XvfbSession session;
    if (std::string why = session.Missing(); !why.empty())
        GTEST_SKIP() << why;
    if (FindProgram("python3").empty())
        GTEST_SKIP() << "python3 is not installed";
    std::string probeImage = std::string(TOLV_FIXTURE_DIR) + "/hotkeys_probe.nes";
    ASSERT_TRUE(fs::exists(probeImage)) << probeImage;
    ASSERT_TRUE(session.Start("xvfb-avi", 800, 700, 150)) << session.error;
    XClient &x = session.x;
    const fs::path &folder = session.folder;
    fs::path game = session.AddFile(probeImage, "probe.nes");
    fs::path target = folder / "capture.avi";
    const std::string &shot = session.shot;

    ASSERT_TRUE(session.Run({ game.string() }));
    std::string title;
    XWindow window = 0;
    ASSERT_TRUE(session.WaitFor([&] {
        window = x.FindMain(&title);
        return title == "Tolvane - probe";
    }, 30)) << "program output " << session.log;
    Sleep(700);
    // Twice the size, so that the File menu has room for all its items.
    x.ResizeWindow(x.display, window, 520, 470);
    x.Sync(x.display, 0);
    int wx = 0, wy = 0, ww = 0, wh = 0;
    ASSERT_TRUE(session.WaitFor([&] {
        x.Geometry(window, &wx, &wy, &ww, &wh);
        return ww == 512;
    }, 5)) << "the window is " << ww << " x " << wh;
    Sleep(500);
    const int bar = 19;

    // File's items: Open, Close, Recent, Recent Folders, Load State From, Save State As,
    // Record Movie, Replay Movie, Stop Movie, Record AVI, Stop AVI, Log Sound As, Exit.
    auto chooseFileItem = [&](int item) {
        session.Focus(window);
        x.Click(wx + 20, wy + bar / 2);      // the "File" title
        Sleep(500);
        XvfbImage screen;
        if (!session.Grab(&screen))
            return false;
        std::vector<int> rows = MenuItemRows(screen, wx + 4, wx + 140, wy + bar + 2, wy + wh);
        if ((int)rows.size() < 13) {
            x.Tap({ XK_ESCAPE });
            ADD_FAILURE() << rows.size() << " items found in the File menu (" << shot << ")";
            return false;
        }
        x.MoveTo(wx + 40, rows[(size_t)item]);
        Sleep(200);
        x.Click(wx + 40, rows[(size_t)item]);
        return true;
    };
    // A dialog shows in a window of its own, or inside the main window when that has
    // room for it; either way it has the keyboard once it is up.
    auto focusDialog = [&](const char *dialogTitle) {
        XWindow dialog = 0;
        session.WaitFor([&] { return (dialog = x.FindTitled(dialogTitle)) != 0; }, 1.5);
        session.Focus(dialog ? dialog : window);
    };

    ASSERT_TRUE(chooseFileItem(9));          // Record AVI...
    focusDialog("Save As");
    x.Type(target.string());
    x.Tap({ XK_RETURN });
    Sleep(500);
    focusDialog("Video Compression");
    x.Tap({ XK_RETURN });                    // OK: "Full Frames (Uncompressed)"
    // While it captures, only the temporary file exists.
    EXPECT_TRUE(session.WaitFor([&] {
        for (const auto &entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().rfind("capture.avi.", 0) == 0)
                return true;
        return false;
    }, 5)) << "the temporary file of the capture (screenshot " << shot << ")";
    Sleep(2000);

    ASSERT_TRUE(chooseFileItem(10));         // Stop AVI
    EXPECT_TRUE(session.WaitFor([&] { return fs::exists(target); }, 10))
        << "the capture took its name";
    Sleep(300);
    std::map<std::string, std::string> facts = ReadAvi(target);
    EXPECT_EQ(facts.count("error"), 0u) << facts["error"];
    EXPECT_EQ(facts["width"], "256");
    EXPECT_EQ(facts["height"], "224");
    EXPECT_EQ(facts["rate"], "60");
    EXPECT_GT(std::atoi(facts["frames"].c_str()), 60) << "two seconds of frames";
    EXPECT_GT(std::atoi(facts["last_frame_lit"].c_str()), 0);
    EXPECT_EQ(facts["streams"], "2") << "the sound the program played";
    EXPECT_EQ(facts["audio_rate"], "44100");
    session.StopProgram();
    for (const auto &entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().rfind("capture.avi.", 0), std::string::npos)
            << "a temporary file is left: " << entry.path();

    session.Finish();
    if (!HasFailure())
        fs::remove_all(folder);
    else
        std::printf("program output: %s\n", session.log.c_str());
}

}  // namespace
