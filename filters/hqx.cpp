// hq2x and hq3x. The per-pixel work is table lookups and one jump on the pattern: the
// colour and YUV tables replace all colour-space arithmetic, and the 256 cases of each
// filter (hq2x_cases.inc, hq3x_cases.inc, written by make_hqx_cases.py from the rule
// tables) inline their mixes. A block whose eight neighbours all equal the pixel is the
// pixel's colour whatever its case says (every mix of one colour is that colour), so
// flat areas, most of a game's picture, skip the lookups and the tests.
#include "filters/hqx.h"

#include <cstddef>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

HqTables hq2xTables;
HqTables hq3xTables;

static void Hq_FillTables(HqTables *tables)
{
    for (int32_t i = 0; i < 65536; i++) {
        int32_t r = (i & 0xF800) >> 8;       // red5 << 3
        int32_t g = (i & 0x07E0) >> 3;       // green6 << 2
        int32_t b = (i & 0x001F) << 3;       // blue5 << 3
        tables->HqColorTable[i] = (uint32_t)(r << 16 | g << 8 | b);
        int32_t y = (r + g + b) >> 2;
        int32_t u = 128 + ((r - b) >> 2);    // arithmetic shifts: -5 >> 2 is -2
        int32_t v = 128 + ((-r + 2 * g - b) >> 3);
        tables->HqYuvTable[i] = (uint32_t)(y << 16 | u << 8 | v);
    }
}

static void Hq_FreeTablesOf(HqTables *tables)
{
    std::free(tables->HqColorTable);
    std::free(tables->HqYuvTable);
    tables->HqColorTable = nullptr;
    tables->HqYuvTable = nullptr;
}

static int Hq_BuildTablesOf(HqTables *tables)
{
    if (tables->HqColorTable && tables->HqYuvTable)
        return 1;
    Hq_FreeTablesOf(tables);
    tables->HqColorTable = (uint32_t *)std::malloc(65536 * sizeof(uint32_t));
    tables->HqYuvTable = (uint32_t *)std::malloc(65536 * sizeof(uint32_t));
    if (!tables->HqColorTable || !tables->HqYuvTable) {
        Hq_FreeTablesOf(tables);
        return 0;
    }
    Hq_FillTables(tables);
    return 1;
}

int Hq2x_BuildTables(void) { return Hq_BuildTablesOf(&hq2xTables); }
void Hq2x_FreeTables(void) { Hq_FreeTablesOf(&hq2xTables); }
int Hq3x_BuildTables(void) { return Hq_BuildTablesOf(&hq3xTables); }
void Hq3x_FreeTables(void) { Hq_FreeTablesOf(&hq3xTables); }

// A pixel's 3 x 3 neighbourhood: the RGB565 values w[1] ... w[9] (w[5] the pixel,
// numbered row by row) and their YUV words (index 0 unused).
struct HqWindow {
    uint16_t w[10];
    uint32_t yuv[10];
};

// The pattern: bit k - 1 (k - 2 past the pixel) set where neighbour k differs from the
// pixel. A neighbour equal to the pixel has its YUV word and never differs, so the test
// alone gives each bit. With SSE2 the eight tests run four at a time.
[[gnu::always_inline]] static inline unsigned Hq_Pattern(const uint32_t yuv[10])
{
#if defined(__SSE2__)
    const __m128i centre = _mm_set1_epi32((int)yuv[5]);
    const __m128i low = _mm_loadu_si128((const __m128i *)(const void *)&yuv[1]);    // w1-w4
    const __m128i high = _mm_loadu_si128((const __m128i *)(const void *)&yuv[6]);   // w6-w9
    const __m128i maskY = _mm_set1_epi32(0xFF0000), maskU = _mm_set1_epi32(0x00FF00),
                  maskV = _mm_set1_epi32(0x0000FF);
    const __m128i centreY = _mm_and_si128(centre, maskY), centreU = _mm_and_si128(centre, maskU),
                  centreV = _mm_and_si128(centre, maskV);
    auto beyond = [](__m128i d, int limit) {
        return _mm_or_si128(_mm_cmpgt_epi32(d, _mm_set1_epi32(limit)),
                            _mm_cmplt_epi32(d, _mm_set1_epi32(-limit)));
    };
    auto differ = [&](__m128i neighbours) {
        __m128i y = beyond(_mm_sub_epi32(_mm_and_si128(neighbours, maskY), centreY), 0x300000);
        __m128i u = beyond(_mm_sub_epi32(_mm_and_si128(neighbours, maskU), centreU), 0x700);
        __m128i v = beyond(_mm_sub_epi32(_mm_and_si128(neighbours, maskV), centreV), 6);
        return (unsigned)_mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(_mm_or_si128(y, u), v)));
    };
    return differ(low) | differ(high) << 4;
#else
    uint32_t y5 = yuv[5];
    return (unsigned)Hq_Differ(yuv[1], y5) | (unsigned)Hq_Differ(yuv[2], y5) << 1 |
           (unsigned)Hq_Differ(yuv[3], y5) << 2 | (unsigned)Hq_Differ(yuv[4], y5) << 3 |
           (unsigned)Hq_Differ(yuv[6], y5) << 4 | (unsigned)Hq_Differ(yuv[7], y5) << 5 |
           (unsigned)Hq_Differ(yuv[8], y5) << 6 | (unsigned)Hq_Differ(yuv[9], y5) << 7;
#endif
}

// The block of a pixel whose neighbours are not all equal to it; out holds the block's
// N rows. Kept out of line, so the loop over the flat pixels stays small.
template <int N>
[[gnu::noinline]] static void Hq_Block(const uint32_t *colors, const HqWindow &window,
                                       uint32_t *const out[N])
{
    const uint16_t *w = window.w;
    const uint32_t *yuv = window.yuv;
    uint32_t y2 = yuv[2], y4 = yuv[4], y6 = yuv[6], y8 = yuv[8];
    unsigned pattern = Hq_Pattern(yuv);
    uint32_t c1 = colors[w[1]], c2 = colors[w[2]], c3 = colors[w[3]], c4 = colors[w[4]];
    uint32_t c5 = colors[w[5]], c6 = colors[w[6]], c7 = colors[w[7]], c8 = colors[w[8]];
    uint32_t c9 = colors[w[9]];
    (void)c1, (void)c3, (void)c7, (void)c9;
    if constexpr (N == 2) {
        uint32_t p0, p1, p2, p3;
        switch (pattern) {
#include "filters/hq2x_cases.inc"
        default:
            p0 = p1 = p2 = p3 = c5;          // not reached: every pattern has its case
            break;
        }
        out[0][0] = p0;
        out[0][1] = p1;
        out[1][0] = p2;
        out[1][1] = p3;
    } else {
        uint32_t p0, p1, p2, p3, p4, p5, p6, p7, p8;
        switch (pattern) {
#include "filters/hq3x_cases.inc"
        default:
            p0 = p1 = p2 = p3 = p4 = p5 = p6 = p7 = p8 = c5;   // not reached
            break;
        }
        out[0][0] = p0;
        out[0][1] = p1;
        out[0][2] = p2;
        out[1][0] = p3;
        out[1][1] = p4;
        out[1][2] = p5;
        out[2][0] = p6;
        out[2][1] = p7;
        out[2][2] = p8;
    }
}

template <int N>
static void Hq_Scale(const HqTables &tables, const uint16_t *source, uint32_t *destination,
                     int width, int height, int destinationPitch)
{
    const uint32_t *colors = tables.HqColorTable;
    const uint32_t *yuvs = tables.HqYuvTable;
    if (!colors || !yuvs || !source || !destination || width <= 0 || height <= 0)
        return;
    uint8_t *base = (uint8_t *)destination;
    for (int y = 0; y < height; y++) {
        // The rows above the first and below the last are those rows themselves.
        const uint16_t *row = source + (size_t)y * width;
        const uint16_t *above = y > 0 ? row - width : row;
        const uint16_t *below = y + 1 < height ? row + width : row;
        uint32_t *out[N];
        for (int r = 0; r < N; r++)
            out[r] = (uint32_t *)(void *)(base + (ptrdiff_t)(N * y + r) * destinationPitch);
        // The columns left of the first and right of the last likewise. The window moves
        // one column at a time: its left and middle columns are the last pixel's middle
        // and right ones.
        uint16_t w1 = above[0], w2 = w1, w4 = row[0], w5 = w4, w7 = below[0], w8 = w7;
        for (int x = 0; x < width; x++) {
            int right = x + 1 < width ? x + 1 : x;
            uint16_t w3 = above[right], w6 = row[right], w9 = below[right];
            if (((w1 ^ w5) | (w2 ^ w5) | (w3 ^ w5) | (w4 ^ w5) | (w6 ^ w5) | (w7 ^ w5) |
                 (w8 ^ w5) | (w9 ^ w5)) == 0) {
                // Every mix of one colour is that colour, whatever the case.
                uint32_t c5 = colors[w5];
                for (int r = 0; r < N; r++)
                    for (int k = 0; k < N; k++)
                        out[r][k] = c5;
            } else {
                HqWindow window = {{0, w1, w2, w3, w4, w5, w6, w7, w8, w9},
                                   {0, yuvs[w1], yuvs[w2], yuvs[w3], yuvs[w4], yuvs[w5],
                                    yuvs[w6], yuvs[w7], yuvs[w8], yuvs[w9]}};
                Hq_Block<N>(colors, window, out);
            }
            for (int r = 0; r < N; r++)
                out[r] += N;
            w1 = w2, w2 = w3;
            w4 = w5, w5 = w6;
            w7 = w8, w8 = w9;
        }
    }
}

void Hq2x_Scale(const uint16_t *source, uint32_t *destination, int width, int height,
                int destinationPitch)
{
    Hq_Scale<2>(hq2xTables, source, destination, width, height, destinationPitch);
}

void Hq3x_Scale(const uint16_t *source, uint32_t *destination, int width, int height,
                int destinationPitch)
{
    Hq_Scale<3>(hq3xTables, source, destination, width, height, destinationPitch);
}
