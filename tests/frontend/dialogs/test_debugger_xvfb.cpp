// The debugger in the real program: Tolvane runs under Xvfb on the debugger probe; the
// test opens NES > Debugger... with the pointer, types a write breakpoint on $0300 into
// the window and adds it, and the screenshot shows the stop: the code list filled from the
// stopped instruction with its line selected, the registers and the breakpoint's row.
// The window system's close then ends the program cleanly although it was paused inside
// a frame.
//
// Needs Xvfb (Debian package xvfb), the X test extension's library (libxtst6, loaded at
// run time), ImageMagick's import (imagemagick) and the tolvane program built in this
// build tree; skips without them.
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;

// Where the dialog's controls lie in its own window: the template's pixels plus the
// padding around them.
constexpr int PAD = 8;

// Lines of a rectangle of the screen that hold text.
int TextRows(const XvfbImage &s, int x0, int y0, int x1, int y1)
{
    int rows = 0;
    for (int y = y0; y < y1; y++)
        rows += !XvfbWords(s, x0, x1, y, y + 1, 3).empty();
    return rows;
}

// The first row of each line of text in a rectangle.
std::vector<int> TextLines(const XvfbImage &s, int x0, int y0, int x1, int y1)
{
    std::vector<int> lines;
    bool inText = false;
    for (int y = y0; y < y1; y++) {
        bool text = !XvfbWords(s, x0, x1, y, y + 1, 3).empty();
        if (text && !inText)
            lines.push_back(y);
        inText = text;
    }
    return lines;
}

// The colour most pixels of a rectangle have: the background behind its text.
uint32_t Background(const XvfbImage &s, int x0, int y0, int x1, int y1)
{
    std::map<uint32_t, int> count;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            count[s.At(x, y)]++;
    uint32_t best = 0;
    int most = -1;
    for (const auto &[colour, n] : count)
        if (n > most) {
            best = colour;
            most = n;
        }
    return best;
}

bool SameRect(const XvfbImage &a, const XvfbImage &b, int x0, int y0, int x1, int y1)
{
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            if (a.At(x, y) != b.At(x, y))
                return false;
    return true;
}

std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(DebuggerXvfb, ABreakpointSetInTheWindowStopsTheGameAndTheScreenShowsIt)
{
    XvfbSession session;
    if (std::string why = session.Missing(); !why.empty())
        GTEST_SKIP() << why;
    std::string probe = std::string(TOLV_FIXTURE_DIR) + "/debugger_probe.nes";
    ASSERT_TRUE(fs::exists(probe)) << probe;
    ASSERT_TRUE(session.Start("xvfb-debugger", 1024, 768, 150)) << session.error;
    XClient &x = session.x;
    fs::path game = session.AddFile(probe, "PROBE.nes");
    ASSERT_TRUE(session.Run({ game.string() }));
    std::string title;
    XWindow main = 0;
    ASSERT_TRUE(session.WaitFor([&] {
        main = x.FindMain(&title);
        return title == "Tolvane - PROBE";
    }, 30)) << "program output " << session.log;
    Sleep(700);
    int wx = 0, wy = 0, ww = 0, wh = 0;
    ASSERT_TRUE(x.Geometry(main, &wx, &wy, &ww, &wh));
    const int bar = 19;

    // NES > Debugger...: Alt+N opens the popup (found as what changed below the bar), and
    // its last line is the item (Reset, Power, a separator, Cheats..., Debugger...).
    XvfbImage before, screen;
    ASSERT_TRUE(session.Grab(&before));
    int px0 = 0, py0 = 0, px1 = -1, py1 = -1;
    std::vector<int> lines;
    auto popupShown = [&] {
        if (!session.Grab(&screen))
            return false;
        px0 = screen.w, py0 = screen.h, px1 = -1, py1 = -1;
        for (int y = wy + bar + 1; y < screen.h; y++)
            for (int x0 = 0; x0 < screen.w; x0++)
                if (screen.At(x0, y) != before.At(x0, y)) {
                    px0 = std::min(px0, x0);
                    py0 = std::min(py0, y);
                    px1 = std::max(px1, x0);
                    py1 = std::max(py1, y);
                }
        lines = px1 > px0 ? TextLines(screen, px0 + 2, py0 + 2, px1 - 2, py1 - 2)
                          : std::vector<int>();
        return lines.size() >= 4;
    };
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; attempt++) {
        session.Focus(main);
        x.Tap({ XK_ALT_L, 'n' });
        opened = session.WaitFor(popupShown, 3);
    }
    ASSERT_TRUE(opened) << "the NES menu's items (screenshot " << session.shot << ")";
    x.Click(px0 + 20, lines.back() + 4);
    // The window, once it is shown at its size (the template's 600 x 478 and the padding).
    XWindow dbg = 0;
    int dx = 0, dy = 0, dw = 0, dh = 0;
    bool shown = session.WaitFor([&] {
        dbg = x.FindTitled("Debugger");
        return dbg && x.Geometry(dbg, &dx, &dy, &dw, &dh) && dw >= 600 && dh >= 478;
    }, 10);
    ASSERT_TRUE(shown) << "the Debugger window (" << dw << " x " << dh << "; screenshot "
                       << session.shot << ", output " << session.log << ")";
    Sleep(700);
    ASSERT_TRUE(x.Geometry(dbg, &dx, &dy, &dw, &dh));
    auto at = [&](int cx, int cy, int w, int h) {
        return std::pair<int, int>(dx + PAD + cx + w / 2, dy + PAD + cy + h / 2);
    };
    // The code list is empty while the game runs.
    ASSERT_TRUE(session.Grab(&screen));
    EXPECT_EQ(TextRows(screen, dx + PAD + 12, dy + PAD + 10, dx + PAD + 330, dy + PAD + 446), 0)
        << "screenshot " << session.shot;

    // A write breakpoint on $0300: the first address, "Write", "Add".
    session.Focus(dbg);
    auto first = at(366, 362, 48, 22);
    x.Click(first.first, first.second);
    Sleep(200);
    x.Type("0300");
    auto write = at(430, 390, 20, 20);
    x.Click(write.first, write.second);
    Sleep(200);
    auto add = at(366, 416, 64, 24);
    x.Click(add.first, add.second);

    // The stop: 25 lines of code, the first (the stopped store) selected, the registers
    // filled, one breakpoint row.
    bool stopped = session.WaitFor([&] {
        return session.Grab(&screen) &&
               TextRows(screen, dx + PAD + 12, dy + PAD + 12, dx + PAD + 330,
                        dy + PAD + 440) > 150;
    }, 10);
    fs::copy_file(session.shot, session.folder / "stopped.ppm",
                  fs::copy_options::overwrite_existing);
    ASSERT_TRUE(stopped) << "the code list shows the stop (screenshot " << session.shot << ")";
    // The list: x 8-338, y 8-448 of the template.
    int lx0 = dx + PAD + 8, ly0 = dy + PAD + 8, lx1 = dx + PAD + 330, ly1 = dy + PAD + 448;
    std::vector<int> code = TextLines(screen, lx0 + 4, ly0 + 2, lx1, ly1);
    ASSERT_GE(code.size(), 20u) << "the code's lines (" << session.shot << ")";
    EXPECT_NE(Background(screen, lx0 + 4, code[0], lx1 - 20, code[0] + 9),
              Background(screen, lx0 + 4, code[2], lx1 - 20, code[2] + 9))
        << "the stopped line is selected (" << session.shot << ")";
    EXPECT_GT(TextRows(screen, dx + PAD + 394, dy + PAD + 72, dx + PAD + 442, dy + PAD + 94), 4)
        << "PC: shows the address";
    EXPECT_GT(TextRows(screen, dx + PAD + 370, dy + PAD + 240, dx + PAD + 590, dy + PAD + 356), 4)
        << "the breakpoint's row";
    // It stays stopped: a second look shows the same list.
    Sleep(500);
    XvfbImage again;
    ASSERT_TRUE(session.Grab(&again));
    EXPECT_TRUE(SameRect(again, screen, lx0, ly0, lx1, ly1)) << "nothing moves while stopped";

    // The window system closes the program while it is stopped inside the frame: it
    // resumes the frame and exits normally.
    kill(session.tolvane, SIGTERM);
    int status = -1;
    bool ended = session.WaitFor([&] {
        return waitpid(session.tolvane, &status, WNOHANG) == session.tolvane;
    }, 10);
    if (ended)
        session.tolvane = -1;
    ASSERT_TRUE(ended) << "the program did not end (output " << session.log << ")";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status << ", output: " << ReadAll(session.log);
    EXPECT_EQ(ReadAll(session.log).find("ERROR: AddressSanitizer"), std::string::npos)
        << ReadAll(session.log);
}

} // namespace
