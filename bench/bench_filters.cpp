// Time per frame of the hq2x and hq3x filters on 256 x 240 pictures: the last frame of
// each homebrew game (the set bench_games plays) after a while of its attract mode (the
// console's default colours), and a busy picture of scattered colours where almost no block is flat. Each is timed
// twice: the filter alone on RGB565, and the blitter's whole hq path into a 32-bit
// surface (indices to RGB565, then the filter). A shared machine's speed drifts, so every
// number is the fastest of RUNS runs of REPEATS frames.
//   bench_filters [REPEATS [RUNS]] [GAME.nes ...]   (default 300 frames, 5 runs)
// One CSV line per picture, filter and path: picture, filter, path, frames, ms_per_frame.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/harness.h"
#include "core/ppu/palette.h"
#include "filters/hqx.h"
#include "frontend/common/blit.h"

constexpr int WIDTH = 256;
constexpr int HEIGHT = 240;

struct BenchPicture {
    std::string name;
    std::vector<uint8_t> indices;            // 256 x 240 host palette indices
};

static void Bench_HostPalette(HostColor palette[256])
{
    for (int i = 0; i < 256; i++) {
        const PaletteColor &c = PaletteDefault[i & 63];
        palette[i] = {c.r, c.g, c.b, 0};
    }
}

int main(int argc, char **argv)
{
    BenchArgs args = Bench_ParseArgs(argc, argv, 300, 5);
    int repeats = args.count, runs = args.runs;
    if (args.games.empty())
        args.games = Bench_HomebrewGames();

    std::vector<BenchPicture> pictures;
    for (const std::string &game : args.games) {
        if (access(game.c_str(), R_OK) != 0 || !Bench_UnbuiltBoard(game).empty()) {
            std::fprintf(stderr, "bench_filters: %s is missing or on a board not built, "
                                 "skipped\n", game.c_str());
            continue;
        }
        RomRunOptions options;
        options.game = game;
        options.frames = 600;
        options.soundRate = 0;
        RomRunResult result = RomRun_Run(options);
        if (!result.loaded || result.lastFrame.size() != (size_t)WIDTH * HEIGHT)
            continue;
        pictures.push_back({Bench_Name(game), result.lastFrame});
    }
    BenchPicture busy{"busy", std::vector<uint8_t>((size_t)WIDTH * HEIGHT)};
    uint32_t s = 1;
    for (uint8_t &v : busy.indices) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        v = (uint8_t)(0x80 | (s % 16) * 4);   // 16 console colours, one in four different
    }
    pictures.push_back(busy);

    HostColor palette[256];
    Bench_HostPalette(palette);
    std::vector<uint16_t> rgb565((size_t)WIDTH * HEIGHT);
    std::vector<uint32_t> surface((size_t)WIDTH * 3 * HEIGHT * 3);
    std::printf("picture,filter,path,frames,ms_per_frame\n");
    for (const BenchPicture &picture : pictures) {
        for (size_t i = 0; i < rgb565.size(); i++) {
            const HostColor &c = palette[picture.indices[i]];
            rgb565[i] = (uint16_t)((c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3));
        }
        for (int filter : {FILTER_HQ2X, FILTER_HQ3X}) {
            int factor = Blit_FilterFactor(filter);
            const char *name = filter == FILTER_HQ2X ? "hq2x" : "hq3x";
            int pitch = WIDTH * factor * 4;
            // Built for each picture again: the blitter's shut-down frees them.
            if (!(filter == FILTER_HQ2X ? Hq2x_BuildTables() : Hq3x_BuildTables())) {
                std::fprintf(stderr, "bench_filters: no memory for the tables\n");
                return 1;
            }
            double alone = Bench_FastestMs(repeats, runs, [&] {
                (filter == FILTER_HQ2X ? Hq2x_Scale : Hq3x_Scale)(rgb565.data(), surface.data(),
                                                                 WIDTH, HEIGHT, pitch);
            });
            std::printf("%s,%s,filter,%d,%.3f\n", picture.name.c_str(), name, repeats, alone);
            if (!Blit_Init(4, 0xFF0000, 0x00FF00, 0x0000FF, 0, filter))
                continue;
            Blit_SetPalette(palette);
            double blit = Bench_FastestMs(repeats, runs, [&] {
                Blit_TrueColor(picture.indices.data(), (uint8_t *)surface.data(), WIDTH, HEIGHT,
                               pitch, factor, factor);
            });
            Blit_Shutdown();
            std::printf("%s,%s,blit32,%d,%.3f\n", picture.name.c_str(), name, repeats, blit);
            std::fflush(stdout);
        }
    }
    Hq2x_FreeTables();
    Hq3x_FreeTables();
    return 0;
}
