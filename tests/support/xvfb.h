#pragma once
// Driving the real program under Xvfb as a user would: a session starts an X server of its
// own on a free display, starts the tolvane program of this build tree in a folder of its
// own (the program keeps its configuration, states and saves beside itself), sends keys,
// pointer moves and clicks through the X server's test extension and takes screenshots.
//
// Needs Xvfb (Debian package xvfb), the X libraries (libx11-6, and libxtst6 for the test
// extension), both loaded at run time so no development package is needed, ImageMagick's
// import (imagemagick) and the tolvane program built in this build tree. A test asks
// XvfbSession::Missing() first and skips with its answer.
//
//     XvfbSession s;
//     if (std::string why = s.Missing(); !why.empty())
//         GTEST_SKIP() << why;
//     ASSERT_TRUE(s.Start("xvfb-mine", 640, 480)) << s.error;
//     fs::path game = s.AddFile(std::string(TOLV_FIXTURE_DIR) + "/hotkeys_probe.nes", "PROBE.nes");
//     ASSERT_TRUE(s.Run({ game.string() }));
//     XWindow w = s.WaitForMain(30);
//     s.Focus(w);
//     s.x.Tap({ XK_ALT_L, 'f' });
//     XvfbImage screen;
//     ASSERT_TRUE(s.Grab(&screen));
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/spawn.h"

typedef struct XDisplay Display;
typedef unsigned long XWindow;

// X key symbols the tests use (a letter or digit is its own ASCII code).
const unsigned long XK_BACKSPACE = 0xFF08, XK_TAB = 0xFF09, XK_RETURN = 0xFF0D,
                    XK_PAUSE = 0xFF13, XK_ESCAPE = 0xFF1B, XK_HOME = 0xFF50,
                    XK_LEFT = 0xFF51, XK_UP = 0xFF52, XK_RIGHT = 0xFF53, XK_DOWN = 0xFF54,
                    XK_SHIFT_L = 0xFFE1, XK_CONTROL_L = 0xFFE3, XK_ALT_L = 0xFFE9,
                    XK_F1 = 0xFFBE, XK_BACKSLASH = 0x5C, XK_MINUS = 0x2D, XK_EQUAL = 0x3D,
                    XK_SPACE = 0x20;

// F1-F12 are consecutive.
inline unsigned long XK_F(int n)
{
    return XK_F1 + (unsigned long)(n - 1);
}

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

// The X client: the few calls of libX11 and libXtst the tests make.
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
    int (*FakeButtonEvent)(Display *, unsigned, int, unsigned long);
    int (*FakeMotionEvent)(Display *, int, int, int, unsigned long);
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
        get(xtst, "XTestFakeButtonEvent", &FakeButtonEvent);
        get(xtst, "XTestFakeMotionEvent", &FakeMotionEvent);
        // A window that goes between a look-up and a query is no reason to end the test.
        if (ok)
            SetErrorHandler([](Display *, void *) { return 0; });
        return ok;
    }
    void Close()
    {
        if (display)
            CloseDisplay(display);
        display = nullptr;
    }
    ~XClient() { Close(); }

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
    // The main window: titled "Tolvane", or "Tolvane - " and the game's name.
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
    // Presses the keys in order, holds them, releases them in reverse.
    void Tap(std::vector<unsigned long> keys, int holdMs = 60)
    {
        for (unsigned long k : keys) {
            Key(k, true);
            Sleep(30);
        }
        Sleep(holdMs);
        for (size_t i = keys.size(); i-- > 0;) {
            Key(keys[i], false);
            Sleep(20);
        }
    }
    // Types letters, digits and the punctuation of paths (Shift for capitals and '_').
    void Type(const std::string &text)
    {
        for (char c : text) {
            bool shift = (c >= 'A' && c <= 'Z') || c == '_';
            unsigned long sym = c == '_' ? '-' : (unsigned long)(unsigned char)std::tolower(c);
            if (shift)
                Tap({ XK_SHIFT_L, sym }, 10);
            else
                Tap({ sym }, 10);
        }
    }
    // Moves the pointer to a point of the screen.
    void MoveTo(int x, int y)
    {
        FakeMotionEvent(display, -1, x, y, 0);
        Sync(display, 0);
    }
    // Button 1 is the left one, 3 the right one.
    void Button(unsigned button, bool down)
    {
        FakeButtonEvent(display, button, down ? 1 : 0, 0);
        Sync(display, 0);
    }
    void Click(int x, int y, unsigned button = 1, int holdMs = 60)
    {
        MoveTo(x, y);
        Sleep(30);
        Button(button, true);
        Sleep(holdMs);
        Button(button, false);
        Sleep(20);
    }
};

// A screenshot: 8-bit RGB, rows top to bottom.
struct XvfbImage {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    // 0xRRGGBB; outside the picture white.
    uint32_t At(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return 0xFFFFFF;
        const uint8_t *p = &rgb[((size_t)y * w + x) * 3];
        return (uint32_t)p[0] << 16 | p[1] << 8 | p[2];
    }
};

// A binary PPM (P6, maximum 255) as import writes it.
inline bool ReadPpm(const std::string &path, XvfbImage *image)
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
inline bool XvfbDark(uint32_t c)
{
    int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
    return std::max(r, std::max(g, b)) < 170 && std::abs(r - g) < 40 && std::abs(g - b) < 40;
}

// Runs of columns holding dark pixels in rows y0..y1, split where more than `gap` columns
// hold none: the words of a line of text.
inline std::vector<std::pair<int, int>> XvfbWords(const XvfbImage &s, int x0, int x1, int y0,
                                                  int y1, int gap)
{
    std::vector<std::pair<int, int>> words;
    int start = -1, last = -1;
    for (int x = x0; x < x1; x++) {
        bool dark = false;
        for (int y = y0; y < y1 && !dark; y++)
            dark = XvfbDark(s.At(x, y));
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

// One X server, one folder and (at a time) one running program.
class XvfbSession {
public:
    XClient x;
    std::filesystem::path folder;            // the program's folder (its copy is in it)
    std::filesystem::path program;           // the copy of tolvane
    std::string display;                     // ":N"
    std::string log;                         // the program's output
    std::string shot;                        // the last screenshot's file
    std::string error;                       // why Start failed
    pid_t tolvane = -1;

    XvfbSession() = default;
    XvfbSession(const XvfbSession &) = delete;
    XvfbSession &operator=(const XvfbSession &) = delete;
    ~XvfbSession() { Finish(); }

    // Why the session cannot run here, or "".
    std::string Missing()
    {
        xvfb_ = FindProgram("Xvfb");
        if (xvfb_.empty())
            return "Xvfb is not installed (Debian package xvfb)";
        import_ = FindProgram("import");
        if (import_.empty())
            return "ImageMagick's import is not installed (Debian package imagemagick)";
        built_ = std::string(TOLV_BINARY_DIR) + "/tolvane";
        if (access(built_.c_str(), X_OK) != 0)
            return "the tolvane program is not built in " + std::string(TOLV_BINARY_DIR);
        if (!x.Load())
            return "the X libraries are missing (Debian packages libx11-6 and libxtst6)";
        return "";
    }

    // Makes the folder TOLV_BINARY_DIR/<name>-<pid> afresh with the program in it, starts
    // the X server with one screen of width x height and opens the display. The whole
    // session's deadline starts here.
    // blackRoot: the screen around the windows black (else white).
    bool Start(const std::string &name, int width = 640, int height = 480,
               int seconds = 150, bool blackRoot = false)
    {
        namespace fs = std::filesystem;
        if (xvfb_.empty() && !Missing().empty())
            return Fail("the session cannot run here: " + Missing());
        deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        folder = fs::path(TOLV_BINARY_DIR) / (name + "-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        program = folder / "tolvane";
        std::error_code ec;
        fs::create_hard_link(built_, program, ec);
        if (ec) {
            ec.clear();
            fs::copy_file(built_, program, ec);
        }
        if (ec)
            return Fail("cannot put the program into " + folder.string() + ": " + ec.message());
        log = (folder / "tolvane.log").string();
        shot = (folder / "screen.ppm").string();

        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            return Fail("no pipe");
        std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        server_ = Spawn({ xvfb_, "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", screen,
                          "-nolisten", "tcp", blackRoot ? "-br" : "-wr" },
                        {}, (folder / "xvfb.log").c_str());
        close(pipeFds[1]);
        char number[32] = {};
        ssize_t got = server_ > 0 ? read(pipeFds[0], number, sizeof number - 1) : -1;
        close(pipeFds[0]);                   // (the number is written once it is ready)
        if (got <= 0)
            return Fail("Xvfb did not start (see " + (folder / "xvfb.log").string() + ")");
        display = std::string(":") + std::to_string(std::atoi(number));
        x.display = x.OpenDisplay(display.c_str());
        if (!x.display)
            return Fail("cannot open the display " + display);
        return true;
    }

    // Copies a file into the folder under the name; its new path.
    std::filesystem::path AddFile(const std::string &from, const std::string &name)
    {
        std::filesystem::path to = folder / name;
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
        return to;
    }

    // Starts the program with the arguments (sound to SDL's dummy driver); false when it
    // cannot be started. A program still running is stopped first.
    bool Run(const std::vector<std::string> &args, std::vector<std::string> env = {})
    {
        StopProgram();
        std::vector<std::string> argv = args;
        argv.insert(argv.begin(), program.string());
        env.insert(env.end(), { "DISPLAY=" + display, "SDL_VIDEODRIVER=x11",
                                "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0" });
        tolvane = Spawn(argv, env, log.c_str());
        return tolvane > 0;
    }
    // Ends the program as the window system would (it writes its settings on the way out).
    void StopProgram()
    {
        Stop(tolvane);
        tolvane = -1;
    }
    // Stops the program and the server (also done by the destructor).
    void Finish()
    {
        StopProgram();
        x.Close();
        Stop(server_);
        server_ = -1;
    }

    // Polls the condition every 50 ms for at most `seconds`, never past the deadline.
    bool WaitFor(const std::function<bool()> &condition, double seconds)
    {
        auto until = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds((int)(seconds * 1000));
        while (std::chrono::steady_clock::now() < until &&
               std::chrono::steady_clock::now() < deadline_) {
            if (condition())
                return true;
            Sleep(50);
        }
        return condition();
    }
    // The main window once it shows (0 when it does not within the time).
    XWindow WaitForMain(double seconds, std::string *title = nullptr)
    {
        XWindow w = 0;
        WaitFor([&] { return (w = x.FindMain(title)) != 0; }, seconds);
        return w;
    }
    XWindow WaitForTitled(const std::string &title, double seconds)
    {
        XWindow w = 0;
        WaitFor([&] { return (w = x.FindTitled(title)) != 0; }, seconds);
        return w;
    }
    // Gives a window the keyboard.
    void Focus(XWindow w)
    {
        x.SetInputFocus(x.display, w, 1 /* RevertToPointerRoot */, 0 /* CurrentTime */);
        x.Sync(x.display, 0);
        Sleep(200);
    }
    // A screenshot of the whole screen (kept in `shot` for a failure's message).
    bool Grab(XvfbImage *image)
    {
        pid_t pid = Spawn({ import_, "-display", display, "-window", "root", "-depth", "8", shot },
                          {}, (folder / "import.log").c_str());
        int status = 0;
        return pid > 0 && waitpid(pid, &status, 0) == pid && status == 0 && ReadPpm(shot, image);
    }
    // The whole configuration file beside the program ("" when there is none).
    std::string ReadConfig() const
    {
        std::string bytes;
        if (std::FILE *config = std::fopen((folder / "tolv98.cfg").c_str(), "rb")) {
            int c;
            while ((c = std::fgetc(config)) != EOF)
                bytes.push_back((char)c);
            std::fclose(config);
        }
        return bytes;
    }

private:
    bool Fail(const std::string &why)
    {
        error = why;
        Finish();
        return false;
    }

    std::string xvfb_, import_, built_;
    pid_t server_ = -1;
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::now();
};
