// Minimal body until this module is built: the hq filters' entry points enlarge each
// RGB565 pixel to a plain 2 x 2 (3 x 3) block of its 0x00RRGGBB colour, so the picture
// keeps its size and place while the real filters are missing.
#include "filters/hqx.h"

#include <cstddef>

static uint32_t Hq_Rgb565To888(uint16_t i)
{
    return ((i & 0xF800u) << 8) + ((i & 0x07E0u) << 5) + ((i & 0x001Fu) << 3);
}

static void Hq_Enlarge(const uint16_t *source, uint32_t *destination, int width, int height,
                       int destinationPitch, int factor)
{
    if (!source || !destination || width <= 0 || height <= 0)
        return;
    uint8_t *base = (uint8_t *)destination;
    for (int y = 0; y < height; y++) {
        const uint16_t *in = source + (size_t)y * width;
        for (int r = 0; r < factor; r++) {
            uint8_t *row = base + (ptrdiff_t)(y * factor + r) * destinationPitch;
            uint32_t *out = (uint32_t *)(void *)row;
            for (int x = 0; x < width; x++) {
                uint32_t p = Hq_Rgb565To888(in[x]);
                for (int k = 0; k < factor; k++)
                    out[x * factor + k] = p;
            }
        }
    }
}

int Hq2x_BuildTables(void) { return 1; }
void Hq2x_FreeTables(void) {}
int Hq3x_BuildTables(void) { return 1; }
void Hq3x_FreeTables(void) {}

void Hq2x_Scale(const uint16_t *source, uint32_t *destination, int width, int height,
                int destinationPitch)
{
    Hq_Enlarge(source, destination, width, height, destinationPitch, 2);
}

void Hq3x_Scale(const uint16_t *source, uint32_t *destination, int width, int height,
                int destinationPitch)
{
    Hq_Enlarge(source, destination, width, height, destinationPitch, 3);
}
