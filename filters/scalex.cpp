// Scale2x and Scale3x on 8-bit pixels. The neighbours of a pixel E:
//     A B C
//     D E F
//     G H I
// Beyond the picture's edges a neighbour is the edge pixel itself (the row above the
// first row is the first row, the column left of the first column the first column),
// so every read stays inside width x height whatever the size, one row included.
#include "filters/scalex.h"

#include <cstddef>

void Scale2x_Scale(const uint8_t *source, int sourcePitch, uint8_t *destination,
                   int destinationPitch, int width, int height)
{
    if (!source || !destination || width <= 0 || height <= 0)
        return;
    for (int y = 0; y < height; y++) {
        const uint8_t *row = source + (ptrdiff_t)y * sourcePitch;
        const uint8_t *above = y > 0 ? row - sourcePitch : row;
        const uint8_t *below = y + 1 < height ? row + sourcePitch : row;
        uint8_t *out0 = destination + (ptrdiff_t)(2 * y) * destinationPitch;
        uint8_t *out1 = out0 + destinationPitch;
        for (int x = 0; x < width; x++) {
            int left = x > 0 ? x - 1 : x;
            int right = x + 1 < width ? x + 1 : x;
            uint8_t b = above[x], d = row[left], e = row[x], f = row[right], h = below[x];
            uint8_t e0 = e, e1 = e, e2 = e, e3 = e;
            if (b != h && d != f) {
                e0 = d == b ? d : e;
                e1 = b == f ? f : e;
                e2 = d == h ? d : e;
                e3 = h == f ? f : e;
            }
            out0[2 * x] = e0;
            out0[2 * x + 1] = e1;
            out1[2 * x] = e2;
            out1[2 * x + 1] = e3;
        }
    }
}

void Scale3x_Scale(const uint8_t *source, int sourcePitch, uint8_t *destination,
                   int destinationPitch, int width, int height)
{
    if (!source || !destination || width <= 0 || height <= 0)
        return;
    for (int y = 0; y < height; y++) {
        const uint8_t *row = source + (ptrdiff_t)y * sourcePitch;
        const uint8_t *above = y > 0 ? row - sourcePitch : row;
        const uint8_t *below = y + 1 < height ? row + sourcePitch : row;
        uint8_t *out0 = destination + (ptrdiff_t)(3 * y) * destinationPitch;
        uint8_t *out1 = out0 + destinationPitch;
        uint8_t *out2 = out1 + destinationPitch;
        for (int x = 0; x < width; x++) {
            int left = x > 0 ? x - 1 : x;
            int right = x + 1 < width ? x + 1 : x;
            uint8_t a = above[left], b = above[x], c = above[right];
            uint8_t d = row[left], e = row[x], f = row[right];
            uint8_t g = below[left], h = below[x], i = below[right];
            uint8_t e0 = e, e1 = e, e2 = e, e3 = e, e5 = e, e6 = e, e7 = e, e8 = e;
            if (b != h && d != f) {
                e0 = d == b ? d : e;
                e1 = (d == b && e != c) || (b == f && e != a) ? b : e;
                e2 = b == f ? f : e;
                e3 = (d == b && e != g) || (d == h && e != a) ? d : e;
                e5 = (b == f && e != i) || (h == f && e != c) ? f : e;
                e6 = d == h ? d : e;
                e7 = (d == h && e != i) || (h == f && e != g) ? h : e;
                e8 = h == f ? f : e;
            }
            out0[3 * x] = e0;
            out0[3 * x + 1] = e1;
            out0[3 * x + 2] = e2;
            out1[3 * x] = e3;
            out1[3 * x + 1] = e;
            out1[3 * x + 2] = e5;
            out2[3 * x] = e6;
            out2[3 * x + 1] = e7;
            out2[3 * x + 2] = e8;
        }
    }
}
