// The hot keys in the real program: Tolvane runs under Xvfb on a probe game, the test
// types the default keys through the X server's test extension, and the state files the
// program writes tell what happened (the probe counts its resets and frames in RAM;
// each check saves a state with Shift + F<n> and reads it back in this process).
//
// Needs Xvfb (Debian package xvfb), the X test extension's library (libxtst6, loaded at
// run time), ImageMagick's import (imagemagick) for the slot bar, and the tolvane program
// built in this build tree; skips without them.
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
#include <map>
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
        get(xtst, "XTestFakeKeyEvent", &FakeKeyEvent);
        return ok;
    }
    ~XClient()
    {
        if (display)
            CloseDisplay(display);
    }
    // The main window (titled "Tolvane", or "Tolvane - " and the game's name), or 0.
    XWindow FindWindow()
    {
        XWindow root = DefaultRootWindow(display), rootOut = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XWindow found = 0;
        if (!QueryTree(display, root, &rootOut, &parent, &children, &count))
            return 0;
        for (unsigned i = 0; i < count && !found; i++) {
            char *name = nullptr;
            if (FetchName(display, children[i], &name) && name) {
                if (std::strcmp(name, "Tolvane") == 0 || std::strncmp(name, "Tolvane - ", 10) == 0)
                    found = children[i];
                Free(name);
            }
        }
        if (children)
            Free(children);
        return found;
    }
    void Key(unsigned long keysym, bool down)
    {
        unsigned code = KeysymToKeycode(display, keysym);
        FakeKeyEvent(display, code, down ? 1 : 0, 0);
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
};

// X key symbols.
const unsigned long XK_TAB = 0xFF09, XK_PAUSE = 0xFF13, XK_SHIFT_L = 0xFFE1,
                    XK_CONTROL_L = 0xFFE3, XK_F1 = 0xFFBE, XK_BACKSLASH = 0x5C,
                    XK_MINUS = 0x2D, XK_EQUAL = 0x3D, XK_R = 0x72, XK_3 = 0x33;

unsigned long FKey(int n)
{
    return XK_F1 + (unsigned long)(n - 1);   // F1-F10 are consecutive
}

struct Probe {
    int resets = -1;
    uint32_t frames = 0;
};

// A binary PPM (P6, maximum 255) as import writes it.
bool ReadPpm(const std::string &path, int *w, int *h, std::vector<uint8_t> *rgb)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    int maxValue = 0;
    bool ok = std::fscanf(file, "P6 %d %d %d", w, h, &maxValue) == 3 && maxValue == 255 &&
              std::fgetc(file) != EOF && *w > 0 && *h > 0;
    if (ok) {
        rgb->resize((size_t)*w * *h * 3);
        ok = std::fread(rgb->data(), 1, rgb->size(), file) == rgb->size();
    }
    std::fclose(file);
    return ok;
}

TEST(HotkeysXvfb, TheDefaultKeysDriveTheRunningGame)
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

    // A folder of its own: the program keeps its configuration and states beside itself.
    fs::path folder = fs::path(TOLV_BINARY_DIR) / ("xvfb-hotkeys-" + std::to_string(getpid()));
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

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t server = Spawn({ xvfb, "-displayfd", std::to_string(pipeFds[1]), "-screen", "0",
                           "640x480x24", "-nolisten", "tcp", "-br" },
                         {}, (folder / "xvfb.log").c_str());
    close(pipeFds[1]);
    ASSERT_GT(server, 0);
    char number[32] = {};
    ssize_t got = read(pipeFds[0], number, sizeof number - 1);   // written once it is ready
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

    std::string log = (folder / "tolvane.log").string();
    pid_t tolvane = Spawn({ copy.string(), game.string() },
                          { "DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                            "ASAN_OPTIONS=detect_leaks=0" },
                          log.c_str());
    ASSERT_GT(tolvane, 0);
    auto cleanup = [&] {
        Stop(tolvane);
        tolvane = -1;
        x.CloseDisplay(x.display);
        x.display = nullptr;
        Stop(server);
    };
    auto deadline = Clock::now() + std::chrono::seconds(120);   // the whole test's bound

    // Waits for the condition, polling every 50 ms, for at most `seconds`.
    auto waitFor = [&](const std::function<bool()> &condition, double seconds) {
        auto until = Clock::now() + std::chrono::milliseconds((int)(seconds * 1000));
        while (Clock::now() < until && Clock::now() < deadline) {
            if (condition())
                return true;
            Sleep(50);
        }
        return condition();
    };

    XWindow window = 0;
    waitFor([&] { return (window = x.FindWindow()) != 0; }, 30);
    if (!window) {
        cleanup();
        FAIL() << "the window did not appear (program output " << log << ")";
    }
    Sleep(500);
    x.SetInputFocus(x.display, window, 1 /* RevertToPointerRoot */, 0 /* CurrentTime */);
    x.Sync(x.display, 0);

    fs::path states = folder / "qxs";
    auto slotFile = [&](int slot) { return states / ("PROBE.qx" + std::to_string(slot)); };
    // Saves into the slot with Shift + F<slot> (F10 for 0) and reads the probe's counters
    // from the state.
    auto probe = [&](int slot, Probe *out) {
        fs::remove(slotFile(slot));
        x.Tap({ XK_SHIFT_L, FKey(slot ? slot : 10) });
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
    x.Tap({ XK_CONTROL_L, XK_R });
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
    std::string shot = (folder / "screen.ppm").string();
    auto oddPixels = [&] {
        pid_t grab = Spawn({ import, "-display", display, "-window", "root", "-depth", "8", shot },
                           {}, (folder / "import.log").c_str());
        int status = 0;
        int w = 0, h = 0;
        std::vector<uint8_t> rgb;
        if (grab <= 0 || waitpid(grab, &status, 0) != grab || status != 0 ||
            !ReadPpm(shot, &w, &h, &rgb))
            return -1;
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
    x.Tap({ XK_3 });
    int bar = -1;
    waitFor([&] { return (bar = oddPixels()) > before + 200; }, 2.5);
    EXPECT_GT(bar, before + 200) << "the slot bar shows after the digit (screenshot " << shot
                                 << ")";
    x.Tap({ XK_CONTROL_L, FKey(5) });
    EXPECT_TRUE(waitFor([&] { return fs::exists(slotFile(3)); }, 10))
        << "Ctrl + F5 saved into the slot the digit chose";

    // At exit the map is written back into tolv98.cfg beside the program.
    cleanup();
    FILE *config = std::fopen((folder / "tolv98.cfg").c_str(), "rb");
    std::vector<uint8_t> bytes;
    if (config) {
        int c;
        while ((c = std::fgetc(config)) != EOF)
            bytes.push_back((uint8_t)c);
        std::fclose(config);
    }
    std::string text(bytes.begin(), bytes.end());
    std::string key = std::string("TOLVD_CommandMapping") + '\0' + std::string("\xB0\x01\0\0", 4);
    size_t at = text.find(key);
    ASSERT_NE(at, std::string::npos) << "tolv98.cfg holds the hot-key map";
    const uint8_t *reset = bytes.data() + at + key.size() + 4;       // word 1: "Reset"
    ASSERT_LE(at + key.size() + 432, bytes.size());
    EXPECT_EQ(reset[0] | reset[1] << 8 | reset[2] << 16 | reset[3] << 24, 0xC0013);
    if (!HasFailure())
        fs::remove_all(folder);
    else
        std::printf("program output: %s\n", log.c_str());
}

}  // namespace
