// Full screen on a real X server with no window manager (a bare Xvfb): the window must
// cover the whole screen while the picture is drawn for the whole screen, and return to
// its own size afterwards. A screenshot of the root window (ImageMagick's import) shows
// what really reached the screen; the renderer's own read-back would not.
//
// Needs Xvfb (Debian package xvfb) and import (imagemagick); skips without them.
#include <gtest/gtest.h>
#include <SDL.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/plat.h"
#include "platform/plat_gfx.h"
#include "platform/sdl/sdl_internal.h"

// SDL's X11 start-up keeps a D-Bus connection for the life of the process; that is
// the system library's, not a leak of ours.
extern "C" const char *__lsan_default_suppressions(void)
{
    return "leak:libdbus-1.so\n";
}

namespace {

const int SCREEN_W = 1024, SCREEN_H = 768;

struct Screen {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    uint32_t At(int x, int y) const
    {
        const uint8_t *p = &rgb[((size_t)y * w + x) * 3];
        return (uint32_t)p[0] << 16 | p[1] << 8 | p[2];
    }
    int Count(uint32_t colour) const
    {
        int n = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                n += At(x, y) == colour;
        return n;
    }
};

class FullscreenXvfb : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (access("/usr/bin/Xvfb", X_OK) != 0) {
            skipWhy = "Xvfb is not installed (Debian package xvfb)";
            return;
        }
        if (access("/usr/bin/import", X_OK) != 0) {
            skipWhy = "ImageMagick's import is not installed (Debian package imagemagick)";
            return;
        }
        int fds[2];
        if (pipe(fds) != 0)
            return;
        xvfbPid = fork();
        if (xvfbPid == 0) {
            close(fds[0]);
            char fd[16];
            std::snprintf(fd, sizeof fd, "%d", fds[1]);
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd, "-screen", "0", "1024x768x24",
                  "-nolisten", "tcp", (char *)nullptr);
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        struct pollfd p = { fds[0], POLLIN, 0 };
        char c;
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (xvfbPid < 0 || number.empty()) {
            skipWhy = "Xvfb did not start";
            return;
        }
        display = ":" + number;
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
        ready = true;
    }
    static void TearDownTestSuite()
    {
        if (xvfbPid > 0) {
            kill(xvfbPid, SIGTERM);
            waitpid(xvfbPid, nullptr, 0);
            xvfbPid = -1;
        }
    }
    void SetUp() override
    {
        if (!ready)
            GTEST_SKIP() << skipWhy;
        ASSERT_TRUE(Plat_Init(0, nullptr)) << SDL_GetError();
        ASSERT_TRUE(PlatWin_Create("Tolvane", 256, 240));
        PlatWin_Show(false);
        ASSERT_EQ(PlatGfx_Open(false), PLAT_OK);
    }
    void TearDown() override
    {
        if (ready)
            Plat_Shutdown();
    }

    // Pumps for a while, so that the server has carried out every request.
    static void Pump(void)
    {
        for (int i = 0; i < 10; i++) {
            PlatEvent event;
            while (Plat_PollEvent(&event)) {
            }
            SDL_Delay(30);
        }
    }

    static bool Grab(Screen *screen)
    {
        std::string path = "fullscreen-xvfb-" + std::to_string(getpid()) + ".ppm";
        std::string command = "/usr/bin/import -display " + display +
                              " -window root -depth 8 " + path + " 2>/dev/null";
        bool ok = std::system(command.c_str()) == 0;
        FILE *file = ok ? std::fopen(path.c_str(), "rb") : nullptr;
        int maxValue = 0;
        ok = file && std::fscanf(file, "P6 %d %d %d", &screen->w, &screen->h, &maxValue) == 3 &&
             maxValue == 255 && std::fgetc(file) != EOF;
        if (ok) {
            screen->rgb.resize((size_t)screen->w * screen->h * 3);
            ok = std::fread(screen->rgb.data(), 1, screen->rgb.size(), file) ==
                 screen->rgb.size();
        }
        if (file)
            std::fclose(file);
        std::remove(path.c_str());
        return ok;
    }

    // Fills the primary with one colour and lets it reach the screen.
    static void Show(PlatSurface *primary, uint32_t colour)
    {
        int w, h, pitch;
        void *pixels;
        PlatSurf_Size(primary, &w, &h);
        ASSERT_EQ(PlatSurf_Lock(primary, &pixels, &pitch), PLAT_OK);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                ((uint32_t *)((uint8_t *)pixels + (size_t)y * pitch))[x] = colour;
        PlatSurf_Unlock(primary);
        Pump();
    }

    static bool ready;
    static std::string skipWhy, display;
    static pid_t xvfbPid;
};
bool FullscreenXvfb::ready;
std::string FullscreenXvfb::skipWhy, FullscreenXvfb::display;
pid_t FullscreenXvfb::xvfbPid = -1;

TEST_F(FullscreenXvfb, TheWindowCoversTheScreenAndComesBack)
{
    const uint32_t RED = 0xFF0000, GREEN = 0x00FF00;
    // 320 x 240 scales to exactly the 1024 x 768 screen: every pixel shows the mode.
    PlatWin_SetFullscreenStyle(true);
    ASSERT_EQ(PlatGfx_SetExclusiveMode(320, 240, 32), PLAT_OK);
    PlatSurface *primary = PlatGfx_CreatePrimary(false);
    ASSERT_NE(primary, nullptr);
    Show(primary, RED);
    Screen screen;
    ASSERT_TRUE(Grab(&screen));
    ASSERT_EQ(screen.w, SCREEN_W);
    ASSERT_EQ(screen.h, SCREEN_H);
    EXPECT_EQ(screen.At(2, 2), RED);
    EXPECT_EQ(screen.At(SCREEN_W / 2, SCREEN_H / 2), RED);
    EXPECT_EQ(screen.At(SCREEN_W - 3, SCREEN_H - 3), RED) << "only a corner of the screen shows";
    EXPECT_EQ(screen.Count(RED), SCREEN_W * SCREEN_H);

    // Back to the window: its own client area again, nothing of full screen left.
    PlatSurf_Release(primary);
    PlatWin_SetFullscreenStyle(false);
    ASSERT_EQ(PlatGfx_SetWindowedLevel(), PLAT_OK);
    Pump();
    // The windowed style asked for while still in full screen holds after it.
    Uint32 flags = SDL_GetWindowFlags(PlatSdl_MainWindow());
    EXPECT_FALSE(flags & SDL_WINDOW_BORDERLESS);
    EXPECT_TRUE(flags & SDL_WINDOW_RESIZABLE);
    primary = PlatGfx_CreatePrimary(false);
    ASSERT_NE(primary, nullptr);
    int w, h;
    PlatSurf_Size(primary, &w, &h);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 240);
    Show(primary, GREEN);
    ASSERT_TRUE(Grab(&screen));
    EXPECT_EQ(screen.Count(RED), 0);
    EXPECT_EQ(screen.Count(GREEN), 256 * 240);
    PlatSurf_Release(primary);
    PlatGfx_Close();
}

}  // namespace
