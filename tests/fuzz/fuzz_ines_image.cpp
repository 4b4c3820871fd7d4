// Core_LoadGame on an iNES image of any bytes: the loader, the correction tables and the
// board set-up, then one frame on whatever board the image names, then close.

#include <cstring>

#include "core/driver.h"
#include "core/files/paths.h"
#include "fuzz/fuzz.h"

static std::vector<uint8_t> InesImage_Make(int prg16, int chr8, int mapper, uint8_t flags6,
                                           bool trainer)
{
    std::vector<uint8_t> image = {'N', 'E', 'S', 0x1A, uint8_t(prg16), uint8_t(chr8),
                                  uint8_t((mapper & 0x0F) << 4 | flags6 | (trainer ? 4 : 0)),
                                  uint8_t(mapper & 0xF0), 0, 0, 0, 0, 0, 0, 0, 0};
    if (trainer)
        image.insert(image.end(), 512, 0xEA);
    size_t prg = size_t(prg16) * 16384;
    size_t start = image.size();
    image.resize(start + prg + size_t(chr8) * 8192);
    for (size_t i = 0; i < prg; i++)
        image[start + i] = uint8_t(i / 8192);
    // A program that stores to every register range and loops: reset at $8000.
    static const uint8_t program[] = {0xA9, 0x13, 0x8D, 0x00, 0x80, 0x8D, 0x00, 0x60,
                                      0x8D, 0xFD, 0x7F, 0x8D, 0x10, 0xC0, 0x4C, 0x00, 0x80};
    std::memcpy(&image[start], program, sizeof program);
    image[start + prg - 4] = 0x00;           // reset vector $8000
    image[start + prg - 3] = 0x80;
    return image;
}

static void InesImage_Seeds(FuzzSeeds *seeds)
{
    static const struct {
        int prg, chr, mapper;
        uint8_t flags;
        bool trainer;
    } rows[] = {{1, 1, 0, 1, false},  {2, 0, 2, 0, false},  {2, 4, 3, 0, false},
                {8, 0, 7, 0, false},  {8, 4, 66, 0, false}, {8, 0, 96, 0, false},
                {2, 1, 185, 0, false}, {2, 1, 34, 2, true},  {2, 1, 0, 8, false},
                {2, 0, 13, 0, false}, {1, 1, 81, 0, false}, {3, 3, 156, 0, false}};
    for (const auto &row : rows)
        seeds->push_back(InesImage_Make(row.prg, row.chr, row.mapper, row.flags, row.trainer));
    // Headers that promise more than the file holds: the image loads with the fill.
    std::vector<uint8_t> lying = InesImage_Make(2, 1, 0, 0, false);
    lying.resize(lying.size() / 2);
    seeds->push_back(lying);
    std::vector<uint8_t> cutTrainer = InesImage_Make(2, 1, 34, 2, true);
    cutTrainer.resize(16 + 200);
    seeds->push_back(cutTrainer);
}

int Fuzz_InesImage(const uint8_t *data, size_t size)
{
    static bool started = false;
    Fuzz_ResetHost();
    if (!started) {
        Core_Init();
        // Battery saves of fuzzed images go nowhere: the folder does not exist.
        Paths_SetBaseDir("/nonexistent-tolvane-fuzz");
        started = true;
    }
    const char *path = Fuzz_MemoryFile(0, data, size);
    if (!path)
        return 0;
    if (Core_LoadGame(path)) {
        uint8_t *pixels = nullptr;
        int32_t *samples = nullptr;
        int32_t count = 0;
        Core_EmulateFrame(&pixels, &samples, &count, 0);
        Core_CloseGame();
    }
    return 0;
}
TOLV_FUZZ_TARGET(Fuzz_InesImage, InesImage_Seeds)
