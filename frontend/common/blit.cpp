// The pixel blitter. Every path is chosen once per frame (pixel size, blend, scales) and
// then runs a loop of table lookups with no branch on the settings per pixel.
#include "frontend/common/blit.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "filters/hqx.h"
#include "filters/scalex.h"

// The blitter's state and all drawing code: one palette-index frame goes in and surface pixels
// come out, through this shared state. Blit_Init chooses the colour table's size and pixel format
// and allocates the filter buffers, Blit_SetPalette fills the table, and Blit_TrueColor reads it
// for each frame. The drawing loops rely on the table layout that was picked from bytesPerPixel
// and effects at Blit_Init, so those fields must not change while a table is in use. Blit_Indexed
// needs none of this state and works from its arguments alone.
BlitState blitState;

// The largest source picture: the frame's 256 x 240 pixels.
static constexpr int SOURCE_MAX_WIDTH = 256;
static constexpr int SOURCE_MAX_HEIGHT = 240;
static constexpr int SOURCE_PIXELS = SOURCE_MAX_WIDTH * SOURCE_MAX_HEIGHT;   // 61,440

int Blit_FilterFactor(int filter)
{
    // Indexed by filter id, so the order must follow the FILTER_ constants, where the 2x and 3x
    // filters are interleaved.
    static const int factors[FILTER_COUNT] = {1, 2, 2, 3, 3};
    return filter >= 0 && filter < FILTER_COUNT ? factors[filter] : 1;
}

static bool Blit_IsScaleFilter(int filter)
{
    return filter == FILTER_SCALE2X || filter == FILTER_SCALE3X;
}

static bool Blit_IsHqFilter(int filter)
{
    return filter == FILTER_HQ2X || filter == FILTER_HQ3X;
}

void Blit_MaskShifts(const uint32_t masks[3], int shifts[3], int firstBits[3])
{
    // Example: mask 0xF800 has its lowest set bit at 11 and 5 bits set, giving firstBits 11 and
    // shifts 3. An empty mask gives -1 and 8.
    for (int c = 0; c < 3; c++) {
        uint32_t mask = masks[c];
        int first = -1, bits = 0;
        for (int bit = 0; bit < 32; bit++) {
            if (mask & (1u << bit)) {
                if (first < 0)
                    first = bit;
                bits++;
            }
        }
        firstBits[c] = first;
        shifts[c] = 8 - bits;
    }
}

void Blit_Shutdown(void)
{
    // The hq lookup tables live outside blitState, so they are released here, before the reset
    // below clears the two fields that tell whether they exist. hqSource serves as the sign that
    // the tables were built.
    if (Blit_IsHqFilter(blitState.filter) && blitState.hqSource) {
        if (blitState.filter == FILTER_HQ2X)
            Hq2x_FreeTables();
        else
            Hq3x_FreeTables();
    }
    std::free(blitState.colorTable);
    std::free(blitState.indexBuffer);
    std::free(blitState.hqSource);
    std::free(blitState.hqOutput);
    // Back to all zeros: a second call finds null pointers and FILTER_NONE, and the drawing
    // functions that need colorTable return early.
    blitState = BlitState{};
}

int Blit_Init(int bytesPerPixel, uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
              int effects, int filter)
{
    // The old buffers go first, even when the new arguments are then refused, so a failed call
    // leaves the blitter empty and not on its former settings.
    Blit_Shutdown();
    if (bytesPerPixel < 2 || bytesPerPixel > 4 || filter < 0 || filter >= FILTER_COUNT)
        return 0;
    uint32_t masks[3] = {redMask, greenMask, blueMask};
    blitState.filter = filter;
    blitState.bytesPerPixel = bytesPerPixel;
    blitState.effects = effects & (BLIT_SCANLINES | BLIT_BLEND);
    // Taken from the surface's own masks. For an hq filter redMask and its siblings are replaced
    // further down, while these shifts keep describing the surface for Blit_FromHqOutput.
    Blit_MaskShifts(masks, blitState.shifts, blitState.firstBits);

    int factor = Blit_FilterFactor(filter);
    if (Blit_IsScaleFilter(filter)) {
        // Room for a full frame at the filter's factor, one byte per pixel: 245,760 bytes for 2x
        // and 552,960 for 3x.
        blitState.indexBuffer = (uint8_t *)std::malloc((size_t)SOURCE_PIXELS * factor * factor);
        if (!blitState.indexBuffer) {
            Blit_Shutdown();
            return 0;
        }
    } else if (Blit_IsHqFilter(filter)) {
        // A 4-byte surface takes the filter's output directly, so it needs no hqOutput and
        // targetBytesPerPixel stays 0, which Blit_TrueColor tests to choose the path.
        if (bytesPerPixel < 4) {
            // The filter draws 0x00RRGGBB; a smaller surface takes it through hqOutput,
            // each component cut to its mask's width by the raised shifts.
            blitState.targetBytesPerPixel = bytesPerPixel;
            if (bytesPerPixel == 2) {
                // Red sits at bits 16-23 and green at bits 8-15 of the filter's pixel, so the
                // extra 16 and 8 bring each down to bit 0 in the same shift that cuts it to width.
                // With 5-bit red the shift becomes 3 + 16 = 19.
                blitState.shifts[0] += 16;
                blitState.shifts[1] += 8;
            }
            blitState.hqOutput = (uint32_t *)std::malloc(
                (size_t)SOURCE_PIXELS * factor * factor * sizeof(uint32_t));
            if (!blitState.hqOutput) {
                Blit_Shutdown();
                return 0;
            }
        }
        int built = filter == FILTER_HQ2X ? Hq2x_BuildTables() : Hq3x_BuildTables();
        blitState.hqSource = (uint16_t *)std::malloc(SOURCE_PIXELS * sizeof(uint16_t));
        if (!built || !blitState.hqSource) {
            // Blit_Shutdown frees the hq tables only when hqSource is set, so tables built before
            // a failed allocation must be released here or they would leak.
            if (built && !blitState.hqSource)
                filter == FILTER_HQ2X ? Hq2x_FreeTables() : Hq3x_FreeTables();
            Blit_Shutdown();
            return 0;
        }
        // The colour table now converts the frame to the filter's RGB565 input.
        blitState.bytesPerPixel = 2;
        redMask = 0xF800;
        greenMask = 0x07E0;
        blueMask = 0x001F;
        blitState.effects = 0;
    }

    // 65,536 entries are needed when two bytes form the index: a pair of pixels for 2-byte output,
    // or left neighbour and pixel for blend. Otherwise the index is a single byte.
    size_t entries = blitState.bytesPerPixel == 2 || (blitState.effects & BLIT_BLEND) ? 65536 : 256;
    // Zero-filled, so frames drawn before Blit_SetPalette come out as zero pixels. The table must
    // be filled again after each Blit_Init.
    blitState.colorTable = (uint32_t *)std::calloc(entries, sizeof(uint32_t));
    if (!blitState.colorTable) {
        Blit_Shutdown();
        return 0;
    }
    blitState.redMask = redMask;
    blitState.greenMask = greenMask;
    blitState.blueMask = blueMask;
    return 1;
}

// One 8-bit component placed into a mask described by its shift and first bit.
static uint32_t Blit_PlaceComponent(uint32_t value, int shift, int firstBit)
{
    // An empty mask has no position, and shifting by -1 would be undefined, so that component adds
    // nothing.
    if (firstBit < 0)
        return 0;
    // Narrow masks drop low bits and masks wider than 8 bits move the value up. With shift 3 and
    // first bit 11, 200 becomes 25 and then 0xC800; with a 10-bit mask the shift is -2 and 200
    // becomes 800.
    uint32_t reduced = shift >= 0 ? value >> shift : value << -shift;
    return reduced << firstBit;
}

void Blit_SetPalette(const HostColor palette[256])
{
    if (!blitState.colorTable)
        return;
    // The table's own format: for an hq filter that is RGB565, whatever the surface.
    uint32_t masks[3] = {blitState.redMask, blitState.greenMask, blitState.blueMask};
    int s[3], f[3];
    // Worked out again from the stored masks, because blitState.shifts describes the surface,
    // which differs from the table's format under an hq filter.
    Blit_MaskShifts(masks, s, f);
    auto colour = [&](uint32_t r, uint32_t g, uint32_t b) {
        return Blit_PlaceComponent(r, s[0], f[0]) | Blit_PlaceComponent(g, s[1], f[1]) |
               Blit_PlaceComponent(b, s[2], f[2]);
    };
    // Each palette colour in the table's pixel format, used by the two layouts without blend.
    uint32_t single[256];
    for (int k = 0; k < 256; k++)
        single[k] = colour(palette[k].r, palette[k].g, palette[k].b);

    uint32_t *table = blitState.colorTable;
    // Blend is tested before the pixel size, because its table is keyed by neighbour and pixel
    // even for 2-byte output. Blit_Convert makes the same choice, and the two must agree.
    if (blitState.effects & BLIT_BLEND) {
        // Entry (prev << 8) | cur: cur mixed with a fifth of its left neighbour (a tenth
        // for blue).
        for (int prev = 0; prev < 256; prev++) {
            const HostColor &p = palette[prev];
            for (int cur = 0; cur < 256; cur++) {
                const HostColor &c = palette[cur];
                uint32_t r = (p.r + 4u * c.r) / 5;
                uint32_t g = (p.g + 4u * c.g) / 5;
                uint32_t b = (p.b + 9u * c.b) / 10;
                // Example: with 100 on the left and 200 in the current pixel, red and green give
                // (100 + 800) / 5 = 180 and blue gives (100 + 1800) / 10 = 190. The weights sum to
                // the divisor, so a component never exceeds 255.
                table[(prev << 8) | cur] = colour(r, g, b);
            }
        }
    } else if (blitState.bytesPerPixel == 2) {
        // One lookup of a little-endian 16-bit read gives two pixels: the low byte is the
        // left pixel and lands in the low half.
        for (int i = 0; i < 65536; i++)
            table[i] = (single[i >> 8] << 16) | single[i & 0xFF];
    } else {
        std::memcpy(table, single, sizeof single);
    }
}

// ---- Pixel stores --------------------------------------------------------------------

template <int BYTES>
static inline void Blit_Store(uint8_t *p, uint32_t pixel)
{
    // memcpy keeps the 2- and 4-byte stores valid at unaligned addresses. The 3-byte case writes
    // byte by byte, lowest first, so it never touches the byte after the pixel, which matters at
    // the end of a row.
    if constexpr (BYTES == 2) {
        uint16_t v = (uint16_t)pixel;
        std::memcpy(p, &v, 2);
    } else if constexpr (BYTES == 3) {
        p[0] = (uint8_t)pixel;
        p[1] = (uint8_t)(pixel >> 8);
        p[2] = (uint8_t)(pixel >> 16);
    } else {
        std::memcpy(p, &pixel, 4);
    }
}

// Rows of yScale destination rows for one source row: written, then (scanlines) skipped.
struct BlitRows {
    int written, skipped;
};

static BlitRows Blit_RowPlan(int yScale, int effects)
{
    // Scale 3 gives 2 written rows and 1 skipped, scale 2 gives 1 and 1. Scale 1 gives 1 and 0, so
    // scanlines have no effect there. At least one row is written for any positive scale.
    if (effects & BLIT_SCANLINES)
        return {yScale - yScale / 2, yScale / 2};
    return {yScale, 0};
}

// ---- 8-bit surfaces --------------------------------------------------------------------

void Blit_Indexed(const uint8_t *source, uint8_t *destination, int width, int height,
                  int pitch, int xScale, int yScale, int effects, int filter)
{
    if (!source || !destination || width <= 0 || height <= 0 || xScale <= 0 || yScale <= 0)
        return;
    // The scale filters return before the row plan, so effects are ignored for them.
    if (filter == FILTER_SCALE2X) {
        if (xScale == 2 && yScale == 2)
            Scale2x_Scale(source, BLIT_SOURCE_STRIDE, destination, pitch, width, height);
        return;
    }
    if (filter == FILTER_SCALE3X) {
        if (xScale == 3 && yScale == 3)
            Scale3x_Scale(source, BLIT_SOURCE_STRIDE, destination, pitch, width, height);
        return;
    }
    if (xScale == 1 && yScale == 1) {
        for (int y = 0; y < height; y++) {
            std::memcpy(destination, source, (size_t)width);
            destination += pitch;
            source += BLIT_SOURCE_STRIDE;
        }
        return;
    }
    BlitRows rows = Blit_RowPlan(yScale, effects);
    size_t rowBytes = (size_t)width * xScale;
    for (int y = 0; y < height; y++) {
        uint8_t *first = destination;
        if (xScale == 2) {
            for (int x = 0; x < width; x++) {
                // Multiplying by 0x0101 puts the index into both bytes, for example 0x3A becomes
                // 0x3A3A, so one 2-byte store writes both copies whatever the byte order.
                uint16_t pair = (uint16_t)(source[x] * 0x0101u);
                std::memcpy(first + 2 * x, &pair, 2);
            }
        } else {
            for (int x = 0; x < width; x++)
                std::memset(first + (size_t)x * xScale, source[x], (size_t)xScale);
        }
        destination += pitch;
        // The first row is already written, so counting starts at 1. The copies come from that
        // finished row in the destination, which spares magnifying the source again.
        for (int r = 1; r < rows.written; r++) {
            std::memcpy(destination, first, rowBytes);
            destination += pitch;
        }
        // Skipped rows keep whatever the surface held before; nothing here darkens them.
        destination += (ptrdiff_t)rows.skipped * pitch;
        source += BLIT_SOURCE_STRIDE;
    }
}

// ---- Deeper surfaces -----------------------------------------------------------------

// Scale 1 without effects: two 2-byte pixels per lookup; one 3- or 4-byte pixel.
template <int BYTES>
static void Blit_CopyRows(const uint8_t *source, int sourceStride, uint8_t *destination,
                          int width, int height, int pitch, const uint32_t *table)
{
    for (int y = 0; y < height; y++) {
        uint8_t *out = destination;
        if constexpr (BYTES == 2) {
            int x = 0;
            for (; x + 1 < width; x += 2) {
                // Indices 5 and 9 look up entry 5 + 9 * 256 = 2309, which holds colour 5 in its
                // low half and colour 9 in its high half. The 4-byte little-endian store then puts
                // colour 5 on the left.
                uint32_t pair = table[source[x] | (source[x + 1] << 8)];
                std::memcpy(out + 2 * x, &pair, 4);
            }
            // An odd width leaves one pixel, stored alone so that nothing is written past the row.
            // An index below 256 has the wanted colour in the low half, and the 2-byte store drops
            // the high half.
            if (x < width)
                Blit_Store<2>(out + 2 * x, table[source[x]]);
        } else {
            for (int x = 0; x < width; x++)
                Blit_Store<BYTES>(out + (size_t)x * BYTES, table[source[x]]);
        }
        destination += pitch;
        source += sourceStride;
    }
}

// Magnified and/or scanlines and/or blend: one lookup per source pixel, stored xScale
// times; with blend the index carries the left neighbour (0 at the row's start).
template <int BYTES, bool BLEND>
static void Blit_ScaleRows(const uint8_t *source, int sourceStride, uint8_t *destination,
                           int width, int height, int pitch, int xScale, BlitRows rows,
                           const uint32_t *table)
{
    size_t rowBytes = (size_t)width * xScale * BYTES;
    for (int y = 0; y < height; y++) {
        uint8_t *first = destination;
        uint8_t *out = first;
        // Restarted on each row so that no colour carries over from the end of the row above. The
        // first pixel is thus mixed with palette entry 0, whatever colour that holds.
        unsigned previous = 0;
        for (int x = 0; x < width; x++) {
            unsigned index = source[x];
            // Without blend, a 2-byte table entry also carries palette entry 0 in its high half,
            // which Blit_Store cuts off.
            uint32_t pixel = BLEND ? table[(previous << 8) | index] : table[index];
            previous = index;
            for (int k = 0; k < xScale; k++, out += BYTES)
                Blit_Store<BYTES>(out, pixel);
        }
        destination += pitch;
        for (int r = 1; r < rows.written; r++) {
            std::memcpy(destination, first, rowBytes);
            destination += pitch;
        }
        destination += (ptrdiff_t)rows.skipped * pitch;
        source += sourceStride;
    }
}

typedef void (*BlitCopyFn)(const uint8_t *source, int sourceStride, uint8_t *destination,
                           int width, int height, int pitch, const uint32_t *table);
typedef void (*BlitScaleFn)(const uint8_t *source, int sourceStride, uint8_t *destination,
                            int width, int height, int pitch, int xScale, BlitRows rows,
                            const uint32_t *table);

// Indexed by bytes per pixel - 2 (and blend).
static const BlitCopyFn COPY_ROWS[3] = {Blit_CopyRows<2>, Blit_CopyRows<3>, Blit_CopyRows<4>};
// The second index must match how the table was filled: the blend variants read entries keyed by
// neighbour and pixel, the others entries keyed by one pixel.
static const BlitScaleFn SCALE_ROWS[3][2] = {
    {Blit_ScaleRows<2, false>, Blit_ScaleRows<2, true>},
    {Blit_ScaleRows<3, false>, Blit_ScaleRows<3, true>},
    {Blit_ScaleRows<4, false>, Blit_ScaleRows<4, true>},
};

// The no-filter conversion of an index picture (also the last step of Scale2x/Scale3x).
static void Blit_Convert(const uint8_t *source, int sourceStride, uint8_t *destination,
                         int width, int height, int pitch, int xScale, int yScale,
                         int effects)
{
    // After Blit_Shutdown bytesPerPixel is 0 and the format becomes -2, so the range test also
    // keeps an empty state away from the function tables.
    int format = blitState.bytesPerPixel - 2;
    if (format < 0 || format > 2)
        return;
    // The copy loops cannot serve blend: for 2-byte pixels they put the right pixel in the index's
    // high byte, where a blend table expects the left neighbour.
    if (xScale == 1 && yScale == 1 && effects == 0) {
        COPY_ROWS[format](source, sourceStride, destination, width, height, pitch,
                          blitState.colorTable);
        return;
    }
    SCALE_ROWS[format][(effects & BLIT_BLEND) ? 1 : 0](source, sourceStride, destination, width,
                                                       height, pitch, xScale,
                                                       Blit_RowPlan(yScale, effects),
                                                       blitState.colorTable);
}

// hq output (0x00RRGGBB) into a 2- or 3-byte surface.
template <int BYTES>
static void Blit_FromHqOutput(const uint32_t *pixels, int width, int height,
                              uint8_t *destination, int pitch)
{
    const int *s = blitState.shifts;
    const int *f = blitState.firstBits;
    for (int y = 0; y < height; y++) {
        const uint32_t *in = pixels + (size_t)y * width;
        uint8_t *out = destination + (ptrdiff_t)y * pitch;
        for (int x = 0; x < width; x++) {
            uint32_t p = in[x];
            if constexpr (BYTES == 2) {
                // Each component is cut to width and then placed. For 0x00FF8040 on a 5-6-5
                // surface blue gives 8, green 32 << 5 = 0x400 and red 31 << 11 = 0xF800, together
                // 0xFC08.
                uint32_t v = ((p & 0xFF) >> s[2] << f[2]) | ((p & 0xFF00) >> s[1] << f[1]) |
                             ((p & 0xFF0000) >> s[0] << f[0]);
                Blit_Store<2>(out + 2 * x, v);
            } else {
                // The pixel's low three bytes are stored unchanged, in the order blue, green, red;
                // shifts and firstBits play no part.
                Blit_Store<3>(out + 3 * x, p);
            }
        }
    }
}

void Blit_TrueColor(const uint8_t *source, uint8_t *destination, int width, int height,
                    int pitch, int xScale, int yScale)
{
    if (!blitState.colorTable || !source || !destination || width <= 0 || height <= 0 ||
        xScale <= 0 || yScale <= 0)
        return;
    int filter = blitState.filter;
    int factor = Blit_FilterFactor(filter);
    if (filter != FILTER_NONE) {
        // The filter's buffers hold one frame at its factor and no more.
        if (xScale != factor || yScale != factor || width > SOURCE_MAX_WIDTH ||
            height > SOURCE_MAX_HEIGHT)
            return;
    }
    if (Blit_IsScaleFilter(filter)) {
        // The buffer's pitch is fixed by the full source width, 512 or 768 bytes, even when a
        // narrower picture is drawn.
        int indexPitch = SOURCE_MAX_WIDTH * factor;
        Blit_Indexed(source, blitState.indexBuffer, width, height, indexPitch, xScale, yScale,
                     0, filter);
        // The picture is already magnified, so it is converted at scale 1. Blend therefore mixes
        // neighbouring magnified pixels, and only the blend bit is passed on, which leaves
        // scanlines out.
        Blit_Convert(blitState.indexBuffer, indexPitch, destination, width * factor,
                     height * factor, pitch, 1, 1, blitState.effects & BLIT_BLEND);
        return;
    }
    if (Blit_IsHqFilter(filter)) {
        // To RGB565 first (the table's low half is the single pixel's colour).
        const uint32_t *table = blitState.colorTable;
        uint16_t *hq = blitState.hqSource;
        for (int y = 0; y < height; y++) {
            const uint8_t *in = source + (size_t)y * BLIT_SOURCE_STRIDE;
            // Rows are packed at width, without the 256-byte source stride, since the scaler is
            // given a width but no source pitch.
            uint16_t *out = hq + (size_t)y * width;
            for (int x = 0; x < width; x++)
                out[x] = (uint16_t)table[in[x]];
        }
        auto scale = filter == FILTER_HQ2X ? Hq2x_Scale : Hq3x_Scale;
        if (blitState.targetBytesPerPixel == 0) {
            // A 4-byte surface receives the filter's 0x00RRGGBB pixels as they are; the surface
            // masks given to Blit_Init are not applied on this path.
            scale(hq, (uint32_t *)(void *)destination, width, height, pitch);
            return;
        }
        // The pitch leaves no gap between rows, 256 * 2 * 4 = 2048 bytes for a full-width 2x
        // picture, because Blit_FromHqOutput finds row y at y times the magnified width.
        scale(hq, blitState.hqOutput, width, height, width * factor * 4);
        if (blitState.targetBytesPerPixel == 2)
            Blit_FromHqOutput<2>(blitState.hqOutput, width * factor, height * factor,
                                 destination, pitch);
        else
            Blit_FromHqOutput<3>(blitState.hqOutput, width * factor, height * factor,
                                 destination, pitch);
        return;
    }
    Blit_Convert(source, BLIT_SOURCE_STRIDE, destination, width, height, pitch, xScale, yScale,
                 blitState.effects);
}
