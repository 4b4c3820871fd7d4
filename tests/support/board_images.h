#pragma once
// Building iNES images for the board tests: a header, bank-numbered PRG and CHR, and a
// way to give the image any CRC-32 (the loader's per-game tables are keyed by it).

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "support/test_rig.h"

// Byte 6 flags.
constexpr uint8_t INES_VERTICAL = 1, INES_BATTERY = 2, INES_TRAINER = 4, INES_FOUR_SCREEN = 8;

// A bank-numbered image (every 8 KiB of PRG and every 1 KiB of CHR holds its bank number).
inline std::vector<uint8_t> BoardImage(int prgKiB, int chrKiB, int mapper, uint8_t flags6 = 0)
{
    return TestRig_BankedImage(prgKiB, chrKiB, mapper, flags6);
}

// Changes the last four bytes of the ROM data (after the header and any trainer) so that
// the CRC-32 of PRG and CHR together becomes target. A CRC step is invertible, so four
// free bytes reach any value.
inline void BoardImage_ForceCrc(std::vector<uint8_t> &image, uint32_t target)
{
    static uint32_t table[256];
    static uint8_t topIndex[256];
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t c = n;
        for (int k = 0; k < 8; k++)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
        topIndex[c >> 24] = uint8_t(n);
    }
    size_t start = 16 + ((image[6] & INES_TRAINER) ? 512 : 0);
    size_t end = image.size() - 4;
    uint32_t before = uint32_t(crc32(0, image.data() + start, uInt(end - start)));
    uint32_t state = ~before, wanted = ~target;
    for (int i = 0; i < 4; i++) {
        uint32_t k = topIndex[wanted >> 24];
        wanted = ((wanted ^ table[k]) << 8) | k;
    }
    uint32_t bytes = wanted ^ state;
    for (int i = 0; i < 4; i++)
        image[end + size_t(i)] = uint8_t(bytes >> (8 * i));
}

inline bool BoardImage_Load(const std::vector<uint8_t> &image)
{
    return TestRig_LoadImageBytes(image);
}
