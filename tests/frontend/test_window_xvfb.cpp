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
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/host.h"
#include "core/state_slots.h"
#include "support/spawn.h"
#include "support/test_rig.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// ---- The X client, loaded at run time (no development package needed) -------------------

typedef struct XDisplay Display;
typedef unsigned long XWindow;

struct XClientMessage {
    int type;
    unsigned long serial;
    int sendEvent;
    Display *display;
    XWindow window;
    unsigned long messageType;
    int format;
    long l[5];
};
union XEvent {
    int type;
    XClientMessage client;
    long pad[24];
};
const int X_CLIENT_MESSAGE = 33;
const long X_SUBSTRUCTURE_NOTIFY = 1L << 19;

struct XClient {
    void *x11 = nullptr, *xtst = nullptr;
    Display *(*OpenDisplay)(const char *);
    int (*CloseDisplay)(Display *);
    XWindow (*DefaultRootWindow)(Display *);
    int (*QueryTree)(Display *, XWindow, XWindow *, XWindow *, XWindow **, unsigned *);
    int (*FetchName)(Display *, XWindow, char **);
    int (*Free)(void *);
    int (*SetInputFocus)(Display *, XWindow, int, unsigned long);
    unsigned char (*KeysymToKeycode)(Display *, unsigned long);
    int (*Sync)(Display *, int);
    int (*GetGeometry)(Display *, XWindow, XWindow *, int *, int *, unsigned *, unsigned *,
                       unsigned *, unsigned *);
    int (*TranslateCoordinates)(Display *, XWindow, XWindow, int, int, int *, int *, XWindow *);
    int (*ResizeWindow)(Display *, XWindow, unsigned, unsigned);
    unsigned long (*InternAtom)(Display *, const char *, int);
    int (*SendEvent)(Display *, XWindow, int, long, XEvent *);
    int (*SelectInput)(Display *, XWindow, long);
    int (*Pending)(Display *);
    int (*NextEvent)(Display *, XEvent *);
    void *(*SetErrorHandler)(int (*)(Display *, void *));
    int (*FakeKeyEvent)(Display *, unsigned, int, unsigned long);
    Display *display = nullptr;

    bool Load()
    {
        x11 = dlopen("libX11.so.6", RTLD_NOW);
        xtst = dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11 || !xtst)
            return false;
        bool ok = true;
        auto get = [&](void *lib, const char *name, auto *fn) {
            *(void **)fn = dlsym(lib, name);
            ok &= *(void **)fn != nullptr;
        };
        get(x11, "XOpenDisplay", &OpenDisplay);
        get(x11, "XCloseDisplay", &CloseDisplay);
        get(x11, "XDefaultRootWindow", &DefaultRootWindow);
        get(x11, "XQueryTree", &QueryTree);
        get(x11, "XFetchName", &FetchName);
        get(x11, "XFree", &Free);
        get(x11, "XSetInputFocus", &SetInputFocus);
        get(x11, "XKeysymToKeycode", &KeysymToKeycode);
        get(x11, "XSync", &Sync);
        get(x11, "XGetGeometry", &GetGeometry);
        get(x11, "XTranslateCoordinates", &TranslateCoordinates);
        get(x11, "XResizeWindow", &ResizeWindow);
        get(x11, "XInternAtom", &InternAtom);
        get(x11, "XSendEvent", &SendEvent);
        get(x11, "XSelectInput", &SelectInput);
        get(x11, "XPending", &Pending);
        get(x11, "XNextEvent", &NextEvent);
        get(x11, "XSetErrorHandler", &SetErrorHandler);
        get(xtst, "XTestFakeKeyEvent", &FakeKeyEvent);
        // A window that goes between a look-up and a query is no reason to end the test.
        if (ok)
            SetErrorHandler([](Display *, void *) { return 0; });
        return ok;
    }
    ~XClient()
    {
        if (display)
            CloseDisplay(display);
    }
    // The top-level window whose title passes the test, or 0.
    XWindow FindWindow(const std::function<bool(const std::string &)> &wanted,
                       std::string *title = nullptr)
    {
        XWindow root = DefaultRootWindow(display), rootOut = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XWindow found = 0;
        if (!QueryTree(display, root, &rootOut, &parent, &children, &count))
            return 0;
        for (unsigned i = 0; i < count && !found; i++) {
            char *name = nullptr;
            if (FetchName(display, children[i], &name) && name) {
                if (wanted(name)) {
                    found = children[i];
                    if (title)
                        *title = name;
                }
                Free(name);
            }
        }
        if (children)
            Free(children);
        return found;
    }
    XWindow FindTitled(const std::string &exact)
    {
        return FindWindow([&](const std::string &t) { return t == exact; });
    }
    XWindow FindMain(std::string *title = nullptr)
    {
        return FindWindow([](const std::string &t) {
            return t == "Tolvane" || t.rfind("Tolvane - ", 0) == 0;
        }, title);
    }
    // Position on the screen and size of a window.
    bool Geometry(XWindow w, int *x, int *y, int *width, int *height)
    {
        XWindow root, child;
        int gx, gy;
        unsigned gw, gh, border, depth;
        if (!GetGeometry(display, w, &root, &gx, &gy, &gw, &gh, &border, &depth))
            return false;
        if (!TranslateCoordinates(display, w, DefaultRootWindow(display), 0, 0, x, y, &child))
            return false;
        *width = (int)gw;
        *height = (int)gh;
        return true;
    }
    void Key(unsigned long keysym, bool down)
    {
        FakeKeyEvent(display, KeysymToKeycode(display, keysym), down ? 1 : 0, 0);
        Sync(display, 0);
    }
    void Tap(std::vector<unsigned long> keys, int holdMs = 50)
    {
        for (unsigned long k : keys) {
            Key(k, true);
            Sleep(25);
        }
        Sleep(holdMs);
        for (size_t i = keys.size(); i-- > 0;) {
            Key(keys[i], false);
            Sleep(20);
        }
    }
    void Type(const std::string &text)
    {
        for (char c : text) {
            bool shift = (c >= 'A' && c <= 'Z') || c == '_';
            unsigned long sym = c == '_' ? '-' : (unsigned long)(unsigned char)std::tolower(c);
            if (shift)
                Tap({ 0xFFE1, sym }, 10);
            else
                Tap({ sym }, 10);
        }
    }
};

const unsigned long XK_RETURN = 0xFF0D, XK_ESCAPE = 0xFF1B, XK_DOWN = 0xFF54, XK_ALT_L = 0xFFE9;

struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    uint32_t At(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return 0xFFFFFF;
        const uint8_t *p = &rgb[((size_t)y * w + x) * 3];
        return (uint32_t)p[0] << 16 | p[1] << 8 | p[2];
    }
};

bool ReadPpm(const std::string &path, Image *image)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    int maxValue = 0;
    bool ok = std::fscanf(file, "P6 %d %d %d", &image->w, &image->h, &maxValue) == 3 &&
              maxValue == 255 && std::fgetc(file) != EOF && image->w > 0 && image->h > 0;
    if (ok) {
        image->rgb.resize((size_t)image->w * image->h * 3);
        ok = std::fread(image->rgb.data(), 1, image->rgb.size(), file) == image->rgb.size();
    }
    std::fclose(file);
    return ok;
}

// Text of the light interface: dark grey or black pixels.
bool Dark(uint32_t c)
{
    int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
    return std::max(r, std::max(g, b)) < 170 && std::abs(r - g) < 40 && std::abs(g - b) < 40;
}

// Runs of columns holding dark pixels in rows y0..y1, split where more than `gap` columns
// hold none: the words of a line.
std::vector<std::pair<int, int>> Words(const Image &s, int x0, int x1, int y0, int y1, int gap)
{
    std::vector<std::pair<int, int>> words;
    int start = -1, last = -1;
    for (int x = x0; x < x1; x++) {
        bool dark = false;
        for (int y = y0; y < y1 && !dark; y++)
            dark = Dark(s.At(x, y));
        if (!dark)
            continue;
        if (start >= 0 && x - last > gap) {
            words.push_back({ start, last });
            start = -1;
        }
        if (start < 0)
            start = x;
        last = x;
    }
    if (start >= 0)
        words.push_back({ start, last });
    return words;
}

TEST(WindowXvfb, TheMenusDialogsAndKeysWorkTheRealWindow)
{
    std::string xvfb = FindProgram("Xvfb");
    if (xvfb.empty())
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    std::string import = FindProgram("import");
    if (import.empty())
        GTEST_SKIP() << "ImageMagick's import is not installed (Debian package imagemagick)";
    std::string program = std::string(TOLV_BINARY_DIR) + "/tolvane";
    if (access(program.c_str(), X_OK) != 0)
        GTEST_SKIP() << "the tolvane program is not built in " << TOLV_BINARY_DIR;
    XClient x;
    if (!x.Load())
        GTEST_SKIP() << "the X test extension's library is missing (Debian package libxtst6)";
    std::string probeImage = std::string(TOLV_FIXTURE_DIR) + "/hotkeys_probe.nes";
    ASSERT_TRUE(fs::exists(probeImage)) << probeImage;

    fs::path folder = fs::path(TOLV_BINARY_DIR) / ("xvfb-window-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::path copy = folder / "tolvane";
    std::error_code error;
    fs::create_hard_link(program, copy, error);
    if (error)
        fs::copy_file(program, copy, error);
    ASSERT_FALSE(error) << error.message();
    fs::path game = folder / "PROBE.nes";
    fs::copy_file(probeImage, game);
    std::FILE *bad = std::fopen((folder / "zbad.nes").c_str(), "wb");
    ASSERT_NE(bad, nullptr);
    std::fputs("not a game at all", bad);
    std::fclose(bad);

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t server = Spawn({ xvfb, "-displayfd", std::to_string(pipeFds[1]), "-screen", "0",
                           "800x600x24", "-nolisten", "tcp", "-wr" },
                         {}, (folder / "xvfb.log").c_str());
    close(pipeFds[1]);
    ASSERT_GT(server, 0);
    char number[32] = {};
    ssize_t got = read(pipeFds[0], number, sizeof number - 1);
    close(pipeFds[0]);
    if (got <= 0) {
        Stop(server);
        FAIL() << "Xvfb did not start (see " << (folder / "xvfb.log") << ")";
    }
    std::string display = std::string(":") + std::to_string(std::atoi(number));
    x.display = x.OpenDisplay(display.c_str());
    if (!x.display) {
        Stop(server);
        FAIL() << "cannot open the display " << display;
    }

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
    std::string log = (folder / "tolvane.log").string();
    pid_t tolvane = -1;
    auto start = [&](std::vector<std::string> args) {
        args.insert(args.begin(), copy.string());
        tolvane = Spawn(args,
                        { "DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                          "ASAN_OPTIONS=detect_leaks=0" },
                        log.c_str());
        return tolvane > 0;
    };
    auto cleanup = [&] {
        Stop(tolvane);
        tolvane = -1;
        if (x.display)
            x.CloseDisplay(x.display);
        x.display = nullptr;
        Stop(server);
    };
    auto deadline = Clock::now() + std::chrono::seconds(150);   // the whole test's bound
    auto waitFor = [&](const std::function<bool()> &condition, double seconds) {
        auto until = Clock::now() + std::chrono::milliseconds((int)(seconds * 1000));
        while (Clock::now() < until && Clock::now() < deadline) {
            if (condition())
                return true;
            Sleep(50);
        }
        return condition();
    };
    std::string shot = (folder / "screen.ppm").string();
    auto grab = [&](Image *image) {
        pid_t pid = Spawn({ import, "-display", display, "-window", "root", "-depth", "8", shot },
                          {}, (folder / "import.log").c_str());
        int status = 0;
        return pid > 0 && waitpid(pid, &status, 0) == pid && status == 0 && ReadPpm(shot, image);
    };
    auto focus = [&](XWindow w) {
        x.SetInputFocus(x.display, w, 1, 0);
        x.Sync(x.display, 0);
        Sleep(200);
    };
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
    Stop(tolvane);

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
    Image screen;
    ASSERT_TRUE(grab(&screen));
    uint32_t backdrop = screen.At(wx + 128, wy + bar + 112);
    EXPECT_FALSE(Dark(backdrop)) << "screenshot " << shot;
    EXPECT_EQ(screen.At(wx + 1, wy + bar + 1), backdrop);
    EXPECT_EQ(screen.At(wx + 254, wy + bar + 222), backdrop);
    // The menu bar holds its four titles; Alt and F open the File menu, Escape closes it.
    std::vector<std::pair<int, int>> titles = Words(screen, wx, wx + ww, wy + 3, wy + bar - 3, 5);
    EXPECT_GE(titles.size(), 4u) << "File, NES, Config, Help (screenshot " << shot << ")";
    focus(window);
    x.Tap({ XK_ALT_L, 'f' });
    Sleep(400);
    ASSERT_TRUE(grab(&screen));
    int textRows = 0;
    for (int y = wy + bar + 2; y < wy + bar + 200; y++)
        textRows += !Words(screen, wx + 4, wx + 120, y, y + 1, 3).empty();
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
    Stop(tolvane);                           // the settings and the lists are written

    std::FILE *config = std::fopen((folder / "tolv98.cfg").c_str(), "rb");
    std::string bytes;
    if (config) {
        int c;
        while ((c = std::fgetc(config)) != EOF)
            bytes.push_back((char)c);
        std::fclose(config);
    }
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
    titles = Words(screen, wx, wx + ww, wy + 3, wy + bar - 3, 5);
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
        textRows += !Words(screen, wx + 4, wx + 120, y, y + 1, 3).empty();
    EXPECT_GT(textRows, 60) << "the File menu opens after the failed open (" << shot << ")";
    x.Tap({ XK_ESCAPE });

    cleanup();
    if (!HasFailure())
        fs::remove_all(folder);
    else
        std::printf("program output: %s\n", log.c_str());
}

}  // namespace
