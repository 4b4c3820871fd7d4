// The program on a real X display: Tolvane is started under Xvfb on a homebrew game, and
// a screenshot of the screen must show the game's picture, as the headless core draws it,
// somewhere at its natural size (the window's client area at multiplier 1).
//
// Needs Xvfb (Debian package xvfb), ImageMagick's import (imagemagick), the tolvane
// program built in this build tree and the public test folder; skips without them.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/host.h"
#include "support/spawn.h"
#include "support/testroms.h"
#include "tools/romrun/romrun.h"

namespace {

namespace fs = std::filesystem;

struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
};

// A binary PPM (P6, maximum 255) as import writes it.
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

struct Pixel {
    int x, y;
    uint32_t rgb;
};

// Where the expected picture's foreground (every pixel not of its most common colour)
// best matches the screen, and which share of it matched there.
double BestMatch(const Image &screen, const std::vector<Pixel> &foreground, int pw, int ph,
                 int *atX, int *atY)
{
    double best = 0;
    *atX = *atY = -1;
    size_t allowedMisses = foreground.size() / 4;
    for (int oy = 0; oy + ph <= screen.h; oy++) {
        for (int ox = 0; ox + pw <= screen.w; ox++) {
            size_t misses = 0;
            for (const Pixel &p : foreground) {
                const uint8_t *s = &screen.rgb[((size_t)(oy + p.y) * screen.w + ox + p.x) * 3];
                uint32_t v = (uint32_t)s[0] << 16 | s[1] << 8 | s[2];
                if (v != p.rgb && ++misses > allowedMisses)
                    break;
            }
            if (misses <= allowedMisses) {
                double share = 1.0 - (double)misses / foreground.size();
                if (share > best) {
                    best = share;
                    *atX = ox;
                    *atY = oy;
                }
            }
        }
    }
    return best;
}

TEST(DisplayXvfb, TheGameShowsInTheWindow)
{
    SKIP_WITHOUT_TESTROMS();
    std::string game = TestRoms_Path("homebrew-games/lunarlimit/lunarlimit.nes");
    if (game.empty())
        GTEST_SKIP() << "lunarlimit/lunarlimit.nes is not in the public test folder";
    std::string xvfb = FindProgram("Xvfb");
    if (xvfb.empty())
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    std::string import = FindProgram("import");
    if (import.empty())
        GTEST_SKIP() << "ImageMagick's import is not installed (Debian package imagemagick)";
    std::string program = std::string(TOLV_BINARY_DIR) + "/tolvane";
    if (access(program.c_str(), X_OK) != 0)
        GTEST_SKIP() << "the tolvane program is not built in " << TOLV_BINARY_DIR;

    // The picture the core draws once the title is up, through the host palette the core
    // set, lines 8-231 (the drawn lines of the default settings). Its stars twinkle, so only
    // the pixels two frames far apart agree on are looked for.
    auto picture = [&](int frames, std::vector<uint32_t> *rgb) {
        Host_InstallHeadless();
        RomRunOptions options;
        options.game = game;
        options.frames = frames;
        options.soundRate = 0;
        RomRunResult run = RomRun_Run(options);
        ASSERT_TRUE(run.loaded) << run.error;
        for (int y = 8; y <= 231; y++) {
            for (int x = 0; x < 256; x++) {
                const uint8_t *c = headlessHost.palette[run.lastFrame[(size_t)y * 256 + x]];
                rgb->push_back((uint32_t)c[0] << 16 | c[1] << 8 | c[2]);
            }
        }
    };
    std::vector<uint32_t> early, late;
    picture(200, &early);
    picture(260, &late);
    ASSERT_EQ(early.size(), late.size());
    std::map<uint32_t, int> counts;
    for (uint32_t v : late)
        counts[v]++;
    uint32_t background = late[0];
    for (auto &[colour, n] : counts)
        if (n > counts[background])
            background = colour;
    // Black is left out too: the screen around the window is black.
    std::vector<Pixel> foreground;
    for (int i = 0; i < (int)late.size(); i++)
        if (late[i] != background && late[i] != 0 && late[i] == early[i])
            foreground.push_back({i % 256, i / 256, late[i]});
    ASSERT_GT(foreground.size(), 100u) << "the title screen has a picture to look for";

    // A folder of its own: the program keeps its configuration and folders beside itself.
    fs::path folder = fs::path(TOLV_BINARY_DIR) / ("xvfb-run-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::path copy = folder / "tolvane";
    std::error_code error;
    fs::create_hard_link(program, copy, error);
    if (error)
        fs::copy_file(program, copy, error);
    ASSERT_FALSE(error) << error.message();

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t server = Spawn({xvfb, "-displayfd", std::to_string(pipeFds[1]), "-screen", "0",
                          "1024x768x24", "-nolisten", "tcp"},
                         {}, (folder / "xvfb.log").c_str());   // inherits the pipe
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

    pid_t tolvane = Spawn({copy.string(), game},
                          {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                           "ASAN_OPTIONS=detect_leaks=0"},
                          (folder / "tolvane.log").c_str());
    EXPECT_GT(tolvane, 0);

    double share = 0;
    int atX = -1, atY = -1;
    std::string shot = (folder / "screen.ppm").string();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (tolvane > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        pid_t grab = Spawn({import, "-display", display, "-window", "root", "-depth", "8", shot},
                           {}, (folder / "import.log").c_str());
        int status = 0;
        if (grab <= 0 || waitpid(grab, &status, 0) != grab || status != 0)
            continue;
        Image screen;
        if (!ReadPpm(shot, &screen))
            continue;
        share = BestMatch(screen, foreground, 256, 224, &atX, &atY);
        if (share >= 0.9)
            break;
    }
    Stop(tolvane);
    Stop(server);
    EXPECT_GE(share, 0.9) << "the game's picture was not found on the screen (last screenshot "
                          << shot << ", program output " << (folder / "tolvane.log") << ")";
    if (share >= 0.9) {
        std::printf("the picture is at %d, %d of the screen (%.1f %% of it matched)\n", atX, atY,
                    share * 100);
        fs::remove_all(folder);
    }
}

}  // namespace
