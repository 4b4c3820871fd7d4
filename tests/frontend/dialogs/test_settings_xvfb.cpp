// The video dialog in the real program: Tolvane runs under Xvfb on a still picture of
// diagonal edges at twice its size; the test opens Config > Video... with the pointer,
// chooses Scale2x as the windowed filter, presses Close, and the screenshot then shows the
// picture as Scale2x draws it, where before it showed every pixel doubled. The choice is in
// tolv98.cfg when the program ends.
//
// Needs Xvfb (Debian package xvfb), the X test extension's library (libxtst6, loaded at
// run time), ImageMagick's import (imagemagick) and the tolvane program built in this
// build tree; skips without them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filters/scalex.h"
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;

// One record of tolv98.cfg: key, 0, length, value.
void WriteRecord(std::FILE *config, const char *key, const void *value, uint32_t length)
{
    std::fwrite(key, 1, std::strlen(key) + 1, config);
    std::fwrite(&length, 4, 1, config);
    std::fwrite(value, 1, length, config);
}

// The rows of the screen between y0 and y1 (within columns x0..x1) that hold dark text,
// grouped into lines: the first and last row of each.
std::vector<std::pair<int, int>> TextLines(const XvfbImage &s, int x0, int x1, int y0, int y1)
{
    std::vector<std::pair<int, int>> lines;
    int start = -1, last = -1;
    for (int y = y0; y < y1; y++) {
        if (XvfbWords(s, x0, x1, y, y + 1, 3).empty())
            continue;
        if (start >= 0 && y - last > 2) {
            lines.push_back({ start, last });
            start = -1;
        }
        if (start < 0)
            start = y;
        last = y;
    }
    if (start >= 0)
        lines.push_back({ start, last });
    // A line a row or two high is a separator, not text.
    std::vector<std::pair<int, int>> text;
    for (auto line : lines)
        if (line.second - line.first >= 3)
            text.push_back(line);
    return text;
}

// The picture in the client area below the menu bar, 512 x 448.
std::vector<uint32_t> Picture(const XvfbImage &s, int x, int y)
{
    std::vector<uint32_t> picture;
    for (int row = 0; row < 448; row++)
        for (int col = 0; col < 512; col++)
            picture.push_back(s.At(x + col, y + row));
    return picture;
}

TEST(SettingsXvfb, ChoosingScale2xInTheVideoDialogChangesThePicture)
{
    XvfbSession session;
    if (std::string why = session.Missing(); !why.empty())
        GTEST_SKIP() << why;
    std::string image = std::string(TOLV_FIXTURE_DIR) + "/settings_diagonal.nes";
    ASSERT_TRUE(fs::exists(image)) << image;
    ASSERT_TRUE(session.Start("xvfb-settings", 1024, 768, 150, true)) << session.error;
    XClient &x = session.x;
    const std::string &shot = session.shot;
    fs::path game = session.AddFile(image, "DIAGONAL.nes");
    // Twice the size, without a filter; whole multipliers (the default "eoptions").
    {
        std::FILE *config = std::fopen((session.folder / "tolv98.cfg").c_str(), "wb");
        ASSERT_NE(config, nullptr);
        double two = 2.0;
        WriteRecord(config, "winsizemulx", &two, 8);
        WriteRecord(config, "winsizemuly", &two, 8);
        std::fclose(config);
    }
    ASSERT_TRUE(session.Run({ game.string() }));
    XWindow window = session.WaitForMain(30);
    ASSERT_NE(window, 0u) << "the window did not appear (program output " << session.log << ")";
    int wx = 0, wy = 0, ww = 0, wh = 0;
    ASSERT_TRUE(session.WaitFor([&] {
        return x.Geometry(window, &wx, &wy, &ww, &wh) && ww == 512 && wh > 448 + 10;
    }, 10)) << "a menu bar above the 512 x 448 picture (the window is " << ww << " x " << wh << ")";
    const int bar = wh - 448;

    // Before: every console pixel a 2 x 2 block in black and white, so the source is every
    // other pixel.
    XvfbImage screen;
    std::vector<uint32_t> before;
    std::vector<uint8_t> source(256 * 224);
    std::vector<uint32_t> colours;
    // A screenshot of the window where it stood before and after the grab (the window
    // system may still move it while it takes its new size).
    auto grabWindow = [&] {
        int x0, y0, w0, h0;
        return x.Geometry(window, &x0, &y0, &w0, &h0) && session.Grab(&screen) &&
               x.Geometry(window, &wx, &wy, &ww, &wh) && x0 == wx && y0 == wy && w0 == ww &&
               h0 == wh && ww == 512 && wh == 448 + bar;
    };
    auto readSource = [&] {
        if (!grabWindow())
            return false;
        // The game turns its picture on in the middle of a frame: the same picture twice
        // in a row is the still one.
        std::vector<uint32_t> previous = before;
        before = Picture(screen, wx, wy + bar);
        if (before != previous)
            return false;
        std::map<uint32_t, uint8_t> colourIndex;
        colours.clear();
        for (int y = 0; y < 224; y++) {
            for (int x2 = 0; x2 < 256; x2++) {
                uint32_t c = before[(size_t)(2 * y) * 512 + 2 * x2];
                if (!colourIndex.count(c)) {
                    colourIndex[c] = (uint8_t)colours.size();
                    colours.push_back(c);
                }
                source[(size_t)y * 256 + x2] = colourIndex[c];
                for (int d = 1; d < 4; d++)
                    if (before[(size_t)(2 * y + d / 2) * 512 + 2 * x2 + d % 2] != c)
                        return false;
            }
        }
        return colours.size() == 2;
    };
    ASSERT_TRUE(session.WaitFor(readSource, 10))
        << "a black and white picture, each pixel doubled (screenshot " << shot << ")";

    // Config > Video...: the third title of the menu bar, then the thirteenth line of its
    // menu (Hide Menu, Active While Focus Lost, Show Status Icon, Game Genie, PAL
    // Emulation, Directories, GUI, Input, Network Play, Palette, Sound, Timing, Video).
    session.Focus(window);
    // (Inside the window's edge; the letters of a title lie closer than 8 columns.)
    std::vector<std::pair<int, int>> titles =
        XvfbWords(screen, wx + 2, wx + ww - 2, wy + 3, wy + bar - 3, 8);
    ASSERT_EQ(titles.size(), 4u) << "File, NES, Config, Help (screenshot " << shot << ")";
    int menuLeft = titles[2].first;
    std::vector<std::pair<int, int>> lines;
    // The lines of text a screenshot shows in a rectangle, once there are at least n.
    auto waitForLines = [&](int x0, int x1, int y0, int y1, size_t n) {
        return session.WaitFor([&] {
            lines.clear();
            if (session.Grab(&screen))
                lines = TextLines(screen, x0, x1, y0, y1);
            return lines.size() >= n;
        }, 5);
    };
    x.Click((titles[2].first + titles[2].second) / 2, wy + bar / 2);
    ASSERT_TRUE(waitForLines(menuLeft, menuLeft + 150, wy + bar + 1, wy + bar + 400, 14))
        << "the Config menu (screenshot " << shot << ")";
    x.Click(menuLeft + 30, (lines[12].first + lines[12].second) / 2);
    XWindow dialog = session.WaitForTitled("Video Configuration", 10);
    ASSERT_NE(dialog, 0u) << "the video dialog did not open (screenshot " << shot << ")";
    int dx = 0, dy = 0, dw = 0, dh = 0;
    ASSERT_TRUE(session.WaitFor([&] {
        dialog = x.FindTitled("Video Configuration");
        return dialog && x.Geometry(dialog, &dx, &dy, &dw, &dh) && dw >= 760 && dh >= 528;
    }, 5)) << "the dialog's window is " << dw << " x " << dh;
    // The controls sit inside an even margin around the dialog's 760 x 528 client area.
    dx += (dw - 760) / 2;
    dy += (dh - 528) / 2;
    Sleep(500);
    session.Focus(dialog);

    // The windowed filter list (control 406 at 540, 194, 120 x 22): open it and take its
    // third entry, Scale2x; then Close (control 1 at 676, 496, 76 x 24).
    x.Click(dx + 600, dy + 205);
    // The list is open once five evenly spaced names stand below the field (while it
    // opens, the controls under it show through).
    auto evenFive = [&] {
        if (lines.size() != 5)
            return false;
        int step = lines[1].first - lines[0].first;
        for (size_t i = 2; i < lines.size(); i++)
            if (std::abs(lines[i].first - lines[i - 1].first - step) > 4)
                return false;
        return step >= 10 && step <= 30;
    };
    ASSERT_TRUE(session.WaitFor([&] {
        return waitForLines(dx + 544, dx + 656, dy + 217, dy + 340, 5) && evenFive();
    }, 5)) << "the filter names (screenshot " << shot << ")";
    x.Click(dx + 580, (lines[2].first + lines[2].second) / 2);
    Sleep(400);
    x.Click(dx + 714, dy + 508);
    EXPECT_TRUE(session.WaitFor([&] { return x.FindTitled("Video Configuration") == 0; }, 10))
        << "Close ends the dialog";

    // After: the same size, and the picture Scale2x makes of the source.
    std::vector<uint8_t> scaled((size_t)512 * 448);
    Scale2x_Scale(source.data(), 256, scaled.data(), 512, 256, 224);
    std::vector<uint32_t> after;
    int wrong = -1;
    session.WaitFor([&] {
        window = x.FindMain();
        if (!window || !grabWindow())
            return false;
        after = Picture(screen, wx, wy + bar);
        wrong = 0;
        for (size_t i = 0; i < scaled.size(); i++)
            wrong += after[i] != colours[scaled[i]];
        return wrong == 0;
    }, 10);
    EXPECT_EQ(ww, 512);
    EXPECT_EQ(wh, 448 + bar);
    EXPECT_NE(after, before) << "the picture changed (screenshot " << shot << ")";
    EXPECT_EQ(wrong, 0) << "pixels unlike Scale2x's (screenshot " << shot << ")";

    // The program writes its settings when it ends: the windowed filter is Scale2x (2).
    session.StopProgram();
    std::string config = session.ReadConfig();
    const char key[] = "winspecial";
    size_t at = config.find(std::string(key, sizeof key));
    ASSERT_NE(at, std::string::npos) << "tolv98.cfg holds winspecial";
    ASSERT_LE(at + sizeof key + 8, config.size());
    uint32_t length = 0, value = 0;
    std::memcpy(&length, config.data() + at + sizeof key, 4);
    std::memcpy(&value, config.data() + at + sizeof key + 4, 4);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(value, 2u);
}

} // namespace
