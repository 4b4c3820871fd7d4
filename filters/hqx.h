#pragma once
// The hq2x and hq3x magnifiers: a 16-bit RGB565 picture (rows width x 2 bytes apart)
// becomes a 32-bit 0x00RRGGBB picture two (three) times as wide and high, rows
// `destinationPitch` bytes apart. Each source pixel is compared with its eight
// neighbours in a YUV colour space; the eight answers form a pattern of 8 bits (1 w1,
// 2 w2, 4 w3, 8 w4, 16 w6, 32 w7, 64 w8, 128 w9, the neighbours numbered row by row
// around the pixel w5), and the pattern picks how each pixel of the 2 x 2 (3 x 3) block
// is mixed from the pixel and its neighbours, in places after comparing two edge
// neighbours with each other. Beyond the picture's edges the picture continues with
// copies of its edge pixels, so every read stays inside width x height.
//
// Each filter owns its pair of lookup tables, built and freed on its own.

#include <cstdint>

struct HqTables {
    uint32_t *HqColorTable;                  // 65,536: RGB565 -> 0x00RRGGBB, each component
                                             // shifted up (white 0xFFFF is F8 FC F8)
    uint32_t *HqYuvTable;                    // 65,536: RGB565 -> Y << 16 | U << 8 | V
};

extern HqTables hq2xTables;
extern HqTables hq3xTables;

// 1 when the tables are ready (also when they already were), 0 when they could not be
// allocated (nothing is left allocated then).
int Hq2x_BuildTables(void);
void Hq2x_FreeTables(void);
int Hq3x_BuildTables(void);
void Hq3x_FreeTables(void);

// Writes a (2 x width) x (2 x height) picture; without the tables nothing is written.
void Hq2x_Scale(const uint16_t *source, uint32_t *destination, int width, int height,
                int destinationPitch);
// Writes a (3 x width) x (3 x height) picture; without the tables nothing is written.
void Hq3x_Scale(const uint16_t *source, uint32_t *destination, int width, int height,
                int destinationPitch);

// Two colours differ when their Y values (YUV words of HqYuvTable) are more than 48
// apart, their U values more than 7 or their V values more than 6. Without branches:
// |d| > t exactly when d + t, taken unsigned, is above 2t.
[[gnu::always_inline]] inline bool Hq_Differ(uint32_t yuvA, uint32_t yuvB)
{
    uint32_t y = (yuvA & 0xFF0000) - (yuvB & 0xFF0000);
    uint32_t u = (yuvA & 0x00FF00) - (yuvB & 0x00FF00);
    uint32_t v = (yuvA & 0x0000FF) - (yuvB & 0x0000FF);
    return (y + 0x300000 > 0x600000) | (u + 0x700 > 0xE00) | (v + 6 > 12);
}

// Mixes of 0x00RRGGBB colours (always inlined: the filters' cases are one large
// function, where the compiler would otherwise stop inlining); a (the first argument) carries the largest weight save in
// Hq_Mix277 and Hq_Mix233. The quarters and halves are taken of the whole word, so a
// low bit of one component could move into the component below; colours of
// HqColorTable have their low bits clear, and then nothing moves. The eighths and
// sixteenths are taken per component: green alone, red and blue together.

[[gnu::always_inline]] inline uint32_t Hq_Mix31(uint32_t a, uint32_t b)            // (3a + b) / 4
{
    return (a * 3 + b) >> 2;
}

[[gnu::always_inline]] inline uint32_t Hq_Mix211(uint32_t a, uint32_t b, uint32_t c)   // (2a + b + c) / 4
{
    return (a * 2 + b + c) >> 2;
}

[[gnu::always_inline]] inline uint32_t Hq_Mix11(uint32_t a, uint32_t b)            // (a + b) / 2
{
    return (a + b) >> 1;
}

// (wa a + wb b + wc c) / 8, per component.
template <uint32_t WA, uint32_t WB, uint32_t WC>
[[gnu::always_inline]] inline uint32_t Hq_MixEighths(uint32_t a, uint32_t b, uint32_t c)
{
    static_assert(WA + WB + WC == 8);
    uint32_t g = ((a & 0xFF00) * WA + (b & 0xFF00) * WB + (c & 0xFF00) * WC) & 0x7F800;
    uint32_t rb = ((a & 0xFF00FF) * WA + (b & 0xFF00FF) * WB + (c & 0xFF00FF) * WC) & 0x7F807F8;
    return (g | rb) >> 3;
}

// (wa a + wb b + wc c) / 16, per component.
template <uint32_t WA, uint32_t WB, uint32_t WC>
[[gnu::always_inline]] inline uint32_t Hq_MixSixteenths(uint32_t a, uint32_t b, uint32_t c)
{
    static_assert(WA + WB + WC == 16);
    uint32_t g = ((a & 0xFF00) * WA + (b & 0xFF00) * WB + (c & 0xFF00) * WC) & 0xFF000;
    uint32_t rb = ((a & 0xFF00FF) * WA + (b & 0xFF00FF) * WB + (c & 0xFF00FF) * WC) & 0xFF00FF0;
    return (g | rb) >> 4;
}

[[gnu::always_inline]] inline uint32_t Hq_Mix71(uint32_t a, uint32_t b)            // (7a + b) / 8
{
    return Hq_MixEighths<7, 1, 0>(a, b, 0);
}

[[gnu::always_inline]] inline uint32_t Hq_Mix521(uint32_t a, uint32_t b, uint32_t c)   // (5a + 2b + c) / 8
{
    return Hq_MixEighths<5, 2, 1>(a, b, c);
}

[[gnu::always_inline]] inline uint32_t Hq_Mix611(uint32_t a, uint32_t b, uint32_t c)   // (6a + b + c) / 8
{
    return Hq_MixEighths<6, 1, 1>(a, b, c);
}

[[gnu::always_inline]] inline uint32_t Hq_Mix233(uint32_t a, uint32_t b, uint32_t c)   // (2a + 3b + 3c) / 8
{
    return Hq_MixEighths<2, 3, 3>(a, b, c);
}

[[gnu::always_inline]] inline uint32_t Hq_Mix277(uint32_t a, uint32_t b, uint32_t c)   // (2a + 7b + 7c) / 16
{
    return Hq_MixSixteenths<2, 7, 7>(a, b, c);
}

[[gnu::always_inline]] inline uint32_t Hq_Mix1411(uint32_t a, uint32_t b, uint32_t c)  // (14a + b + c) / 16
{
    return Hq_MixSixteenths<14, 1, 1>(a, b, c);
}
