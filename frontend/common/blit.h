#pragma once
// The pixel blitter: turns the console's indexed frame (bytes indexing the 256-entry
// host palette, 256 bytes per source row) into the pixels of a locked display surface.
// Plain copies for 8-bit surfaces, colour-table lookups for 16-, 24- and 32-bit ones,
// integer magnification by pixel and row replication, an optional scanline look and
// horizontal blend, and four magnification filters: Scale2x and Scale3x on palette
// indices (filters/scalex.h) and hq2x and hq3x on RGB565 (filters/hqx.h).
//
// Host-neutral: the caller hands in a destination pointer and its pitch in bytes.
// Calling order: Blit_Init after each display set-up (surfaces deeper than 8 bits),
// Blit_SetPalette whenever the host palette changed, one Blit_TrueColor or Blit_Indexed
// per frame, Blit_Shutdown before the next set-up.

#include <cstdint>

// Filter ids, as stored in "vmspecial" and winspecial.
constexpr int FILTER_NONE = 0;
constexpr int FILTER_HQ2X = 1;
constexpr int FILTER_SCALE2X = 2;
constexpr int FILTER_HQ3X = 3;
constexpr int FILTER_SCALE3X = 4;
constexpr int FILTER_COUNT = 5;

// Effect bits.
constexpr int BLIT_SCANLINES = 0x1;          // every other magnified row left untouched
constexpr int BLIT_BLEND = 0x2;              // each pixel mixed with its left neighbour

// The source frame's row stride.
constexpr int BLIT_SOURCE_STRIDE = 256;

// One host palette entry.
struct HostColor {
    uint8_t r, g, b, spare;
};

struct BlitState {
    int filter;                              // FILTER_ id
    int bytesPerPixel;                       // 2, 3 or 4: size of the colour table's pixels
                                             // (2 whenever an hq filter is active)
    int targetBytesPerPixel;                 // the surface's pixel size when an hq filter's
                                             // 32-bit output is converted to 2 or 3 bytes
    int effects;                             // BLIT_ bits
    uint32_t redMask, greenMask, blueMask;   // the colour table's pixel format
    int shifts[3];                           // red, green, blue: 8 minus the mask's width
                                             // (16-bit hq target: red +16, green +8)
    int firstBits[3];                        // the mask's lowest bit
    uint32_t *colorTable;                    // 65,536 entries with 2-byte pixels or blend,
                                             // else 256
    uint8_t *indexBuffer;                    // Scale2x/Scale3x output, pitch 512 or 768
    uint16_t *hqSource;                      // hq input: 256 x 240 RGB565
    uint32_t *hqOutput;                      // hq output for 16/24-bit surfaces (0x00RRGGBB)
};

extern BlitState blitState;

// 1, 2, 2, 3, 3 for the filter ids 0-4; 1 for unknown ids.
int Blit_FilterFactor(int filter);

// Prepares the tables for a surface of bytesPerPixel (2-4) with the masks; effects are
// BLIT_ bits, filter a FILTER_ id. 1 on success; 0 for an unsupported pixel size or a
// failed allocation (the blitter then draws nothing until the next Blit_Init).
int Blit_Init(int bytesPerPixel, uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
              int effects, int filter);
// Releases every table and buffer; every pointer becomes null. Safe to call twice.
void Blit_Shutdown(void);
// Rebuilds the colour table from the 256 host palette entries.
void Blit_SetPalette(const HostColor palette[256]);

// 8-bit indices to an 8-bit surface: width x height source pixels (stride 256) into
// destination rows `pitch` bytes apart, magnified xScale x yScale. Scale2x needs
// scales 2, 2 and Scale3x 3, 3 (otherwise nothing is drawn); without a filter, scale 1
// copies 32-bit words (width a multiple of 4). effects: BLIT_SCANLINES.
void Blit_Indexed(const uint8_t *source, uint8_t *destination, int width, int height,
                  int pitch, int xScale, int yScale, int effects, int filter);
// 8-bit indices to a 16-, 24- or 32-bit surface through the colour table, with the
// filter and effects chosen at Blit_Init. With a filter the scales must equal the
// filter's factor (or nothing is drawn); the output is width x height times the factor.
void Blit_TrueColor(const uint8_t *source, uint8_t *destination, int width, int height,
                    int pitch, int xScale, int yScale);

// For each of the three masks: firstBits the index of its lowest set bit (-1 when the
// mask is empty), shifts 8 minus the number of set bits.
void Blit_MaskShifts(const uint32_t masks[3], int shifts[3], int firstBits[3]);
