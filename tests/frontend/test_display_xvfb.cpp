// The program on a real X display: Tolvane is started under Xvfb on a homebrew game, and
// a screenshot of the screen must show the game's picture, as the headless core draws it,
// somewhere at its natural size (the window's client area at multiplier 1).
//
// Needs Xvfb (Debian package xvfb), ImageMagick's import (imagemagick), the tolvane
// program built in this build tree and the public test folder; skips without them.
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/host.h"
#include "support/testroms.h"
#include "support/xvfb.h"
#include "tools/romrun/romrun.h"

namespace {

namespace fs = std::filesystem;

struct Pixel {
    int x, y;
    uint32_t rgb;
};

// Where the expected picture's foreground (every pixel not of its most common colour)
// best matches the screen, and which share of it matched there.
double BestMatch(const XvfbImage &screen, const std::vector<Pixel> &foreground, int pw, int ph,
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
    XvfbSession session;
    if (std::string why = session.Missing(); !why.empty())
        GTEST_SKIP() << why;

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

    ASSERT_TRUE(session.Start("xvfb-run", 1024, 768, 90, true)) << session.error;
    EXPECT_TRUE(session.Run({ game }));

    double share = 0;
    int atX = -1, atY = -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (session.tolvane > 0 && std::chrono::steady_clock::now() < deadline) {
        Sleep(1000);
        XvfbImage screen;
        if (!session.Grab(&screen))
            continue;
        share = BestMatch(screen, foreground, 256, 224, &atX, &atY);
        if (share >= 0.9)
            break;
    }
    session.Finish();
    EXPECT_GE(share, 0.9) << "the game's picture was not found on the screen (last screenshot "
                          << session.shot << ", program output " << session.log << ")";
    if (share >= 0.9) {
        std::printf("the picture is at %d, %d of the screen (%.1f %% of it matched)\n", atX, atY,
                    share * 100);
        fs::remove_all(session.folder);
    }
}

}  // namespace
