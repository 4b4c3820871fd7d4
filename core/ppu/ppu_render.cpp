// The renderer: the background drawn tile by tile as far as the processor's time has
// advanced (catch-up), the sprites of the next line found at dot 256 and drawn into a
// sprite line at dot 325, their composition by priority, the sprite 0 hit and overflow
// flags, and the greyscale and emphasis bits that select the frame buffer's palette
// blocks. Also the MMC5 board's background modes (vertical split, extended attributes).
//
// A line pixel, before the line is finished, is a 6-bit colour number with bit 6 set
// where the background is transparent (the backdrop). While tiles are drawn, palette
// entries 0, 4, 8 and 12 carry bit 6, so every transparent pixel takes the backdrop
// colour and the backdrop bit in one look-up.
#include <cstring>

#include "core/cart.h"
#include "core/driver.h"
#include "core/ppu/ppu.h"

static PpuRenderState Ppu_InitialRenderState(void)
{
    PpuRenderState state{};
    state.spriteLimit = 8;
    state.sprite0X = 256;
    return state;
}
PpuRenderState ppuRender = Ppu_InitialRenderState();

// Expansion table for the sprites: byte k of PatternBytes[b] is $FF where bit 7-k of the
// pattern byte b is set (byte 0 the leftmost pixel), so that a row's eight pixels are
// chosen by plane with whole-word masks. (The background goes four pixels at a time
// through QuadPixels below.)
static uint64_t PatternBytes[256];
static uint8_t BitReverse[256];
// The two QuadPixels indexes (below) of a background tile row in one OR: bits 0-7 those
// of its left four pixels, bits 8-15 those of its right four.
static uint32_t QuadIndexLow[256];
static uint32_t QuadIndexHigh[256];

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PPU_SHUFFLE_TILES 1
#include <immintrin.h>

// With SSSE3 a byte shuffle looks up sixteen pixels at once in the 16 background colours:
// byte k of PlaneBits[0][b] is bit 7-k of the pattern byte b, of PlaneBits[1][b] that bit
// times 2, so that the low plane's, the high plane's and attribute x 4 OR together into
// each pixel's palette index.
static uint64_t PlaneBits[2][256];
static bool ppuShuffleTiles;         // set by Ppu_Init
#else
#define PPU_SHUFFLE_TILES 0
#endif

void Ppu_Init(void)
{
#if PPU_SHUFFLE_TILES
    __builtin_cpu_init();
    ppuShuffleTiles = __builtin_cpu_supports("ssse3");
#endif
    for (uint32_t byte = 0; byte < 256; byte++) {
        uint64_t bytes = 0;
        uint32_t reversed = 0;
        for (uint32_t k = 0; k < 8; k++) {
            if (byte & (0x80u >> k)) {
                bytes |= 0xFFull << (8 * k);
                reversed |= 1u << k;
            }
        }
        PatternBytes[byte] = bytes;
        BitReverse[byte] = (uint8_t)reversed;
        QuadIndexLow[byte] = (byte >> 4) | (byte & 0x0F) << 8;
        QuadIndexHigh[byte] = (byte & 0xF0) | (byte & 0x0F) << 12;
#if PPU_SHUFFLE_TILES
        PlaneBits[0][byte] = bytes & 0x0101010101010101ull;
        PlaneBits[1][byte] = bytes & 0x0202020202020202ull;
#endif
    }
}

void Ppu_SetSpriteLimit(int noLimit)
{
    ppuRender.spriteLimit = noLimit ? 64 : 8;
}

static void Ppu_ApplyHiding(int32_t *flag, int value)
{
    if (value < 0)
        return;
    if (value == 2)
        *flag = !*flag;
    else
        *flag = (value != 0);
}

void Ppu_SetLayerHiding(int hideSprites, int hideBackground)
{
    Ppu_ApplyHiding(&ppuRender.hideSprites, hideSprites);
    Ppu_ApplyHiding(&ppuRender.hideBackground, hideBackground);
}

// ---- Background

enum BackgroundPath {
    PATH_PLAIN,
    PATH_HOOKED,                             // PpuAddressHook sees every fetch
    PATH_MMC5,                               // pattern bytes from the MMC5 background map
    PATH_MMC5_EXTENDED,                      // ExRAM gives each tile its bank and attribute
    PATH_MMC5_SPLIT,                         // split tiles from ExRAM, the others as PATH_MMC5
    PATH_MMC5_SPLIT_EXTENDED,                // every tile a split tile
};

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixels are stored as 64-bit words");

// Four pixels per look-up: QuadPixels[a][l | h << 4] holds, byte k for pixel k, the
// colours of four pixels of attribute a whose low-plane bits are the nibble l and
// high-plane bits the nibble h (leftmost pixel in bit 3), for the palette in
// quadPalette. Rebuilt when the background palette differs from it (rarely more than
// once a frame), so the colours are still the palette's at the moment a tile is drawn.
static uint8_t quadPalette[16];
static uint32_t QuadPixels[4][256];
// The same moved into the upper half, for a tile's right four pixels.
static uint64_t QuadPixelsRight[4][256];

static void Ppu_BuildQuadPixels(const uint8_t *background)
{
    for (uint32_t a = 0; a < 4; a++) {
        const uint8_t *palette = background + a * 4;
        if (memcmp(quadPalette + a * 4, palette, 4) == 0)
            continue;
        memcpy(quadPalette + a * 4, palette, 4);
        // Two pixels first: pairs[l | h << 2] for the 2-bit low and high plane bits of
        // two pixels, the left one in bit 1.
        uint32_t pairs[16];
        for (uint32_t i = 0; i < 16; i++) {
            uint32_t l = i & 3, h = i >> 2;
            pairs[i] = (uint32_t)palette[((l >> 1) & 1) | (h & 2)] |
                       (uint32_t)palette[(l & 1) | ((h & 1) << 1)] << 8;
        }
        uint32_t *quads = QuadPixels[a];
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t l = i & 0x0F, h = i >> 4;
            quads[i] = pairs[(l >> 2) | (h & 0x0C)] | pairs[(l & 3) | ((h & 3) << 2)] << 16;
            QuadPixelsRight[a][i] = (uint64_t)quads[i] << 32;
        }
    }
}

static inline void Ppu_PrepareQuadPixels(void)
{
    // Transparent pixels take the backdrop with the backdrop bit, whether or not the
    // caller has set it in palette entries 0, 4, 8 and 12.
    const uint64_t backdropBits = 0x0000004000000040ull;
    uint64_t background[2], built[2];
    memcpy(background, PaletteRam, sizeof background);
    memcpy(built, quadPalette, sizeof built);
    background[0] |= backdropBits;
    background[1] |= backdropBits;
    if (((background[0] ^ built[0]) | (background[1] ^ built[1])) != 0) {
        uint8_t palette[16];
        memcpy(palette, background, sizeof palette);
        Ppu_BuildQuadPixels(palette);
    }
}

// Eight pixels of one attribute from the two pattern bytes.
static inline uint64_t Ppu_TilePixels(uint32_t attribute, uint32_t low, uint32_t high)
{
    const uint32_t *quads = QuadPixels[attribute];
    uint32_t index = QuadIndexLow[low] | QuadIndexHigh[high];
    return (uint64_t)quads[index & 0xFF] | (uint64_t)quads[index >> 8] << 32;
}

// Eight pixels in one store; byte 0 is the leftmost pixel. With fine X the first
// 8 - fineX pixels lie on the older tile and take its attribute, the rest the newer's.
static inline void Ppu_DrawTile(uint8_t *out, uint32_t low, uint32_t high, uint32_t pair,
                                uint32_t fineX)
{
    uint32_t older = pair & 3, newer = pair >> 2;
    uint64_t pixels = Ppu_TilePixels(older, low, high);
    if (fineX != 0 && older != newer) {
        uint64_t olderMask = ~0ull >> (8 * fineX);
        pixels = (pixels & olderMask) | (Ppu_TilePixels(newer, low, high) & ~olderMask);
    }
    memcpy(out, &pixels, 8);
}

template <int Path>
static void Ppu_RenderTiles(int32_t first, int32_t end, uint32_t patternBase)
{
    PpuRenderState &r = ppuRender;
    uint32_t v = ppuState.vramAddr;
    uint32_t shiftLow = r.shiftLow, shiftHigh = r.shiftHigh, pair = r.attributePair;
    const uint32_t fineX = ppuState.fineX & 7;
    const uint32_t shift = 8 - fineX;
    uint8_t *out = r.output;
    Ppu_PrepareQuadPixels();
    // The maps cannot change during a call except through the address hook (a board
    // switching banks on a fetch), so only the hooked path reads them afresh.
    uint8_t *nametables[4];
    uint8_t *patterns[8];
    memcpy(nametables, NametableMap, sizeof nametables);
    memcpy(patterns, ChrPageMap, sizeof patterns);

    const Mmc5PpuLinkRecord &link = Mmc5PpuLink;
    int32_t countdown = 0;
    uint32_t splitRow = 0;
    uint32_t splitBankBase = 0;
    if (Path == PATH_MMC5_SPLIT || Path == PATH_MMC5_SPLIT_EXTENDED) {
        countdown = (int32_t)(link.splitControl & 0x1F) - first;
        splitRow = (link.splitRowOffset + ((uint32_t)currentScanline >> 3)) & 0x1F;
        if (splitRow > 29)
            splitRow -= 30;
        splitBankBase = (uint32_t)(link.splitBank & link.chr0Mask4K) << 12;
    }
    const bool splitRight = (link.splitControl & 0x40) != 0;

    for (int32_t j = first; j < end; j++) {
        if (j >= 2) {
            Ppu_DrawTile(out, (shiftLow >> shift) & 0xFF, (shiftHigh >> shift) & 0xFF, pair,
                         fineX);
            out += 8;
        }

        uint32_t low, high, attribute;
        bool splitTile = false;
        if (Path == PATH_MMC5_SPLIT_EXTENDED) {
            splitTile = true;
        } else if (Path == PATH_MMC5_SPLIT) {
            splitTile = splitRight ? (countdown <= 0) : (countdown > 0);
            countdown--;
        }

        if (splitTile) {
            // The split area is a nametable of its own in ExRAM, scrolled by $5201.
            uint32_t column = (uint32_t)j;
            uint32_t name = link.exram[((splitRow * 32) | column) & 0x3FF];
            uint32_t attributeByte =
                link.exram[(0x3C0 + (splitRow & 0x1C) * 2 + (column >> 2)) & 0x3FF];
            attribute = (attributeByte >> ((column & 2) | ((splitRow & 2) * 2))) & 3;
            uint32_t address = splitBankBase + name * 16 + ((v >> 12) & 7);
            low = link.chr0[address];
            high = link.chr0[address + 8];
        } else {
            const uint8_t *namePage =
                Path == PATH_HOOKED ? NametableMap[(v >> 10) & 3] : nametables[(v >> 10) & 3];
            uint32_t name = namePage[v & 0x3FF];
            if (Path == PATH_HOOKED && PpuAddressHook)
                PpuAddressHook(0x2000 | (v & 0xFFF));
            if (Path == PATH_MMC5_EXTENDED) {
                uint32_t extended = link.exram[v & 0x3FF];
                attribute = extended >> 6;
                uint32_t address = ((extended & 0x3F & link.chr0Mask4K) << 12) +
                                   ((name * 16 + patternBase) & 0xFFF);
                low = link.chr0[address];
                high = link.chr0[address + 8];
            } else {
                uint32_t attributeByte =
                    namePage[0x3C0 + ((v >> 4) & 0x38) + ((v & 0x1F) >> 2)];
                attribute = (attributeByte >> ((v & 2) | ((v >> 4) & 4))) & 3;
                uint32_t address = name * 16 + patternBase;
                if (Path == PATH_HOOKED && PpuAddressHook)
                    PpuAddressHook(address);
                const uint8_t *page;
                if (Path == PATH_PLAIN)
                    page = patterns[address >> 10];
                else if (Path == PATH_HOOKED)
                    page = ChrPageMap[address >> 10];
                else
                    page = link.backgroundPatternMap[address >> 10];
                low = page[address & 0x3FF];
                high = page[(address & 0x3FF) + 8];
            }
        }
        shiftLow = (shiftLow << 8) | low;
        shiftHigh = (shiftHigh << 8) | high;
        pair = (pair >> 2) | (attribute << 2);

        // Coarse X: the 32nd column wraps into the other horizontal nametable.
        if ((v & 0x1F) == 0x1F)
            v ^= 0x041F;
        else
            v += 1;
        if (Path == PATH_HOOKED && PpuAddressHook)
            PpuAddressHook(0x2000 | (v & 0xFFF));
    }

    ppuState.vramAddr = (uint16_t)v;
    r.shiftLow = shiftLow;
    r.shiftHigh = shiftHigh;
    r.attributePair = pair;
    r.output = out;
}

// The common case: no address hook and no MMC5 link, so nothing can change the maps, the
// palette or the registers during the call. Each tile's eight pixels are made once with
// its own attribute and stored straight into the line at their place (fineX pixels to
// the left of their tile's slot). The tiles are fetched in runs along a nametable row
// (coarse X stepping, the 32nd column wrapping into the other horizontal nametable).
// Draws what Ppu_RenderTiles<PATH_PLAIN> draws and leaves the same last two tiles in the
// shift registers.
struct PlainTileRun {
    const uint8_t *names;                    // the nametable row
    const uint8_t *attributes;               // its attribute row
    uint32_t attributeShiftY;                // 4 for the lower half of an attribute byte
};

static inline PlainTileRun Ppu_PlainTileRun(uint32_t v)
{
    const uint8_t *page = NametableMap[(v >> 10) & 3];
    return { page + (v & 0x3E0), page + 0x3C0 + ((v >> 4) & 0x38), (v >> 4) & 4 };
}

// The pattern bytes of one tile row of column c.
template <bool Contiguous>
static inline void Ppu_FetchPlainPattern(const uint8_t *names, uint32_t c, const uint8_t *table,
                                         uint8_t *const *patterns, uint32_t patternBase,
                                         uint32_t &low, uint32_t &high)
{
    uint32_t name = names[c];
    if (Contiguous) {
        const uint8_t *row = table + name * 16;
        low = row[0];
        high = row[8];
    } else {
        uint32_t address = name * 16 + patternBase;
        const uint8_t *page = patterns[address >> 10];
        low = page[address & 0x3FF];
        high = page[(address & 0x3FF) + 8];
    }
}

// One tile of column c: its pattern bytes and attribute.
template <bool Contiguous>
static inline void Ppu_FetchPlainTile(const PlainTileRun &run, uint32_t c,
                                      const uint8_t *table, uint8_t *const *patterns,
                                      uint32_t patternBase, uint32_t &low, uint32_t &high,
                                      uint32_t &attribute)
{
    attribute = (run.attributes[c >> 2] >> ((c & 2) | run.attributeShiftY)) & 3;
    Ppu_FetchPlainPattern<Contiguous>(run.names, c, table, patterns, patternBase, low, high);
}

// v after n coarse X steps.
static inline uint32_t Ppu_StepCoarseX(uint32_t v, uint32_t n)
{
    uint32_t column = (v & 0x1F) + n;
    uint32_t wraps = column >> 5;
    return (v & ~0x1Fu) ^ ((wraps & 1) << 10) ^ (column & 0x1F);
}

// A drawn tile: its first 8 - fineX pixels are the last of the older tile, the rest the
// first of the newer (fineBits = 8 x fineX).
static inline uint64_t Ppu_JoinTiles(uint64_t older, uint64_t newer, uint32_t fineBits)
{
    // Two steps, so that fine X 0 shifts the newer tile out entirely.
    return (older >> fineBits) | ((newer << 1) << (63 - fineBits));
}

#if PPU_SHUFFLE_TILES
// The groups of four columns from `attributes` to `groupEnd` (whole attribute bytes, the
// names from `names`) of a contiguous pattern table, as Ppu_StorePlainRun stores them:
// two tiles of one attribute in each 16-byte store. quadPalette holds the palette.
__attribute__((target("ssse3"))) static uint8_t *
Ppu_StoreGroupsShuffled(const uint8_t *attributes, const uint8_t *groupEnd, const uint8_t *names,
                        uint32_t attributeShiftY, uint8_t *at, uint64_t &last,
                        const uint8_t *table)
{
    const __m128i palette = _mm_loadu_si128(reinterpret_cast<const __m128i *>(quadPalette));
    const uint64_t *lowBits = PlaneBits[0], *highBits = PlaneBits[1];
    __m128i pixels = _mm_setzero_si128();
    for (; attributes < groupEnd; attributes++, names += 4) {
        const uint32_t bits = *attributes >> attributeShiftY;
        const uint8_t *row0 = table + (uint32_t)names[0] * 16;
        const uint8_t *row1 = table + (uint32_t)names[1] * 16;
        const uint8_t *row2 = table + (uint32_t)names[2] * 16;
        const uint8_t *row3 = table + (uint32_t)names[3] * 16;
        const __m128i left = _mm_set1_epi8((char)((bits & 3) << 2));
        const __m128i right = _mm_set1_epi8((char)((bits & 0x0C)));
        __m128i index01 = _mm_set_epi64x((long long)(lowBits[row1[0]] | highBits[row1[8]]),
                                         (long long)(lowBits[row0[0]] | highBits[row0[8]]));
        __m128i index23 = _mm_set_epi64x((long long)(lowBits[row3[0]] | highBits[row3[8]]),
                                         (long long)(lowBits[row2[0]] | highBits[row2[8]]));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(at),
                         _mm_shuffle_epi8(palette, _mm_or_si128(index01, left)));
        pixels = _mm_shuffle_epi8(palette, _mm_or_si128(index23, right));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(at + 16), pixels);
        at += 32;
    }
    last = (uint64_t)_mm_cvtsi128_si64(_mm_unpackhi_epi64(pixels, pixels));
    return at;
}
#endif

// Stores the tiles of columns c to cEnd - 1 of a nametable row whole, one after the
// other from `at`, and returns where the next one goes; `last` ends with the last tile's
// pixels. Each group of four columns shares an attribute byte, and each two of them an
// attribute.
template <bool Contiguous>
static inline uint8_t *Ppu_StorePlainRun(const PlainTileRun &run, uint32_t c, uint32_t cEnd,
                                         uint8_t *at, uint64_t &last, const uint8_t *table,
                                         uint8_t *const *patterns, uint32_t patternBase)
{
    const uint8_t *names = run.names;
    auto store = [&](uint32_t k, uint32_t attribute) {
        uint32_t low, high;
        Ppu_FetchPlainPattern<Contiguous>(names, k, table, patterns, patternBase, low, high);
        uint32_t index = QuadIndexLow[low] | QuadIndexHigh[high];
        last = QuadPixels[attribute][index & 0xFF] | QuadPixelsRight[attribute][index >> 8];
        memcpy(at, &last, 8);
        at += 8;
    };
    uint32_t k = c;
    if ((k & 3) != 0) {
        const uint32_t bits = run.attributes[k >> 2] >> run.attributeShiftY;
        for (; (k & 3) != 0 && k < cEnd; k++)
            store(k, (bits >> (k & 2)) & 3);
    }
    if (k + 4 <= cEnd) {
        const uint8_t *attributes = run.attributes + (k >> 2);
        const uint8_t *groupEnd = run.attributes + (cEnd >> 2);
        names += k;
#if PPU_SHUFFLE_TILES
        if (Contiguous && ppuShuffleTiles) {
            at = Ppu_StoreGroupsShuffled(attributes, groupEnd, names, run.attributeShiftY, at,
                                         last, table);
            attributes = groupEnd;
        }
#endif
        for (; attributes < groupEnd; attributes++, names += 4) {
            const uint32_t bits = *attributes >> run.attributeShiftY;
            store(0, bits & 3);
            store(1, bits & 3);
            store(2, (bits >> 2) & 3);
            store(3, (bits >> 2) & 3);
        }
        names = run.names;
        k = cEnd & ~3u;
    }
    if (k < cEnd) {
        const uint32_t bits = run.attributes[k >> 2] >> run.attributeShiftY;
        for (; k < cEnd; k++)
            store(k, (bits >> (k & 2)) & 3);
    }
    return at;
}

template <bool Contiguous>
static void Ppu_RenderPlainTilesOf(int32_t first, int32_t end, uint32_t patternBase,
                                   const uint8_t *table, uint8_t *const *patterns)
{
    PpuRenderState &r = ppuRender;
    const uint32_t v0 = ppuState.vramAddr;
    const uint32_t fineX = ppuState.fineX & 7;
    const uint32_t fineBits = 8 * fineX;
    uint8_t *const out = r.output;
    const uint32_t fetched = (uint32_t)(end - first);

    // Drawn tile k shows tile k - 2 from pixel fineX on, then the start of tile k - 1: so
    // tile t lies at pixel 8 x (t - 2) - fineX, and every tile in the middle of the drawn
    // stretch is stored whole at its place. The first tile is cut and the last drawn one
    // joined, so that nothing is written outside the stretch. Tiles 0 and 1 draw nothing
    // themselves; the last two tiles fetched are drawn by the next call (from the shift
    // registers, with the palette of that moment).
    const int32_t from = first > 2 ? first : 2;
    const int32_t drawCount = end - from;
    uint64_t previous = 0;                   // tile end - 3, for the last drawn tile
    if (drawCount > 0) {
        uint64_t head;                       // tile from - 2
        int32_t j;                           // first tile of the middle
        uint32_t v = v0;
        if (first >= 2) {
            head = Ppu_TilePixels(r.attributePair & 3, (r.shiftLow >> 8) & 0xFF,
                                  (r.shiftHigh >> 8) & 0xFF);
            j = first;
        } else if (first == 1) {
            head = Ppu_TilePixels(r.attributePair >> 2, r.shiftLow & 0xFF, r.shiftHigh & 0xFF);
            j = 1;
        } else {
            uint32_t low, high, attribute;
            Ppu_FetchPlainTile<Contiguous>(Ppu_PlainTileRun(v), v & 0x1F, table, patterns,
                                           patternBase, low, high, attribute);
            head = Ppu_TilePixels(attribute, low, high);
            v = Ppu_StepCoarseX(v, 1);
            j = 1;
        }
        // The head's first fineX pixels belong to a tile drawn before; its last bytes
        // are overwritten by the next tile.
        const uint64_t cut = head >> fineBits;
        memcpy(out, &cut, 8);
        previous = head;
        uint8_t *at = out + 8 - fineX;
        if (first >= 2 && drawCount >= 2) {
            // Tile first - 1, the newer shift register, is in the middle.
            previous = Ppu_TilePixels(r.attributePair >> 2, r.shiftLow & 0xFF, r.shiftHigh & 0xFF);
            memcpy(at, &previous, 8);
            at += 8;
        }

        // The middle, tiles j to end - 3, in runs along a nametable row.
        int32_t remaining = end - 2 - j;
        while (remaining > 0) {
            const uint32_t c = v & 0x1F;
            const uint32_t count = (uint32_t)remaining < 32 - c ? (uint32_t)remaining : 32 - c;
            at = Ppu_StorePlainRun<Contiguous>(Ppu_PlainTileRun(v), c, c + count, at, previous,
                                               table, patterns, patternBase);
            remaining -= (int32_t)count;
            v = Ppu_StepCoarseX(v, count);
        }
    }

    // The shift registers end with the last two tiles fetched (bits 16-31 are never read).
    uint32_t shiftLow, shiftHigh, pair;
    if (fetched >= 2) {
        // Two neighbouring columns, in the same row unless the first is column 31.
        const uint32_t older = Ppu_StepCoarseX(v0, fetched - 2);
        const uint32_t column = older & 0x1F;
        const PlainTileRun run = Ppu_PlainTileRun(older);
        const PlainTileRun next = column == 31 ? Ppu_PlainTileRun(older ^ 0x041F) : run;
        uint32_t lowA, highA, attributeA, lowB, highB, attributeB;
        Ppu_FetchPlainTile<Contiguous>(run, column, table, patterns, patternBase, lowA, highA,
                                       attributeA);
        Ppu_FetchPlainTile<Contiguous>(next, (column + 1) & 0x1F, table, patterns, patternBase,
                                       lowB, highB, attributeB);
        shiftLow = lowA << 8 | lowB;
        shiftHigh = highA << 8 | highB;
        pair = attributeA | attributeB << 2;
    } else {
        uint32_t low, high, attribute;
        Ppu_FetchPlainTile<Contiguous>(Ppu_PlainTileRun(v0), v0 & 0x1F, table, patterns,
                                       patternBase, low, high, attribute);
        shiftLow = (r.shiftLow << 8 | low) & 0xFFFF;
        shiftHigh = (r.shiftHigh << 8 | high) & 0xFFFF;
        pair = (r.attributePair >> 2) | attribute << 2;
    }

    if (drawCount > 0) {
        // The last drawn tile: tile end - 3 joined with end - 2, now the older register.
        const uint64_t last = Ppu_TilePixels(pair & 3, shiftLow >> 8, shiftHigh >> 8);
        const uint64_t drawn = Ppu_JoinTiles(previous, last, fineBits);
        memcpy(out + 8 * (drawCount - 1), &drawn, 8);
        r.output = out + 8 * drawCount;
    }
    ppuState.vramAddr = (uint16_t)Ppu_StepCoarseX(v0, fetched);
    r.shiftLow = shiftLow;
    r.shiftHigh = shiftHigh;
    r.attributePair = pair;
}

// The usual call: a whole line at once (nothing caught the renderer up during the line),
// tiles 0 to 33 from column c0 of the row, the row's columns c0 to 31 then those of the
// other horizontal nametable. Draws and leaves what Ppu_RenderPlainTilesOf(0, 34) does,
// without its cases for a line begun or ended by another call.
template <bool Contiguous>
static void Ppu_RenderPlainLine(uint32_t patternBase, const uint8_t *table,
                                uint8_t *const *patterns)
{
    PpuRenderState &r = ppuRender;
    const uint32_t v0 = ppuState.vramAddr;
    const uint32_t fineX = ppuState.fineX & 7;
    const uint32_t c0 = v0 & 0x1F;
    uint8_t *const out = r.output;
    const PlainTileRun run = Ppu_PlainTileRun(v0);
    const PlainTileRun other = Ppu_PlainTileRun(v0 ^ 0x0400);

    // Tile 0 lies at pixel -fineX, tiles 1 to 31 whole after it, tile 32 in the last
    // drawn tile joined with tile 31.
    uint32_t low, high, attribute;
    Ppu_FetchPlainTile<Contiguous>(run, c0, table, patterns, patternBase, low, high, attribute);
    uint64_t previous = Ppu_TilePixels(attribute, low, high);
    const uint64_t cut = previous >> (8 * fineX);
    memcpy(out, &cut, 8);
    uint8_t *at = out + 8 - fineX;
    at = Ppu_StorePlainRun<Contiguous>(run, c0 + 1, 32, at, previous, table, patterns,
                                       patternBase);
    Ppu_StorePlainRun<Contiguous>(other, 0, c0, at, previous, table, patterns, patternBase);

    // Tiles 32 and 33 end in the shift registers; tile 33 of column 31 is back in the
    // first nametable.
    uint32_t lowB, highB, attributeB;
    Ppu_FetchPlainTile<Contiguous>(other, c0, table, patterns, patternBase, low, high,
                                   attribute);
    Ppu_FetchPlainTile<Contiguous>(c0 == 31 ? run : other, (c0 + 1) & 0x1F, table, patterns,
                                   patternBase, lowB, highB, attributeB);
    const uint64_t drawn =
        Ppu_JoinTiles(previous, Ppu_TilePixels(attribute, low, high), 8 * fineX);
    memcpy(out + 248, &drawn, 8);
    r.output = out + 256;
    ppuState.vramAddr = (uint16_t)Ppu_StepCoarseX(v0, 34);
    r.shiftLow = low << 8 | lowB;
    r.shiftHigh = high << 8 | highB;
    r.attributePair = attribute | attributeB << 2;
}

// A pattern table whose four pages lie apart in memory (a board with 1 KiB or 2 KiB
// banks) is gathered into one place and read from there as a contiguous one, for as long
// as its pages are those gathered. Only read-only pages are gathered: nothing changes
// their bytes while a game runs. A few tables are kept (games switch between a play field
// and a status bar); all are dropped at every frame start, since a game loaded since may
// have its pages where the last one had them.
struct PpuGatheredTable {
    const uint8_t *pages[4];
    alignas(64) uint8_t bytes[4096];
};
static constexpr uint32_t PPU_GATHERED_TABLES = 4;
static PpuGatheredTable ppuGathered[PPU_GATHERED_TABLES];
static uint32_t ppuGatheredCount;           // entries valid this frame
static uint32_t ppuGatheredNext;            // the entry replaced next when all are used

void Ppu_DropGatheredTables(void)
{
    ppuGatheredCount = 0;
    ppuGatheredNext = 0;
}

// The gathered copy of pages first..first + 3 of the map, or null when one of them is
// writable.
static const uint8_t *Ppu_GatheredTable(uint8_t *const *patterns, uint32_t first)
{
    for (uint32_t n = 0; n < ppuGatheredCount; n++) {
        const PpuGatheredTable &t = ppuGathered[n];
        if (t.pages[0] == patterns[first] && t.pages[1] == patterns[first + 1] &&
            t.pages[2] == patterns[first + 2] && t.pages[3] == patterns[first + 3])
            return t.bytes;
    }
    if (chrPageWritableMask & (0x0Fu << first))
        return nullptr;
    uint32_t n = ppuGatheredCount < PPU_GATHERED_TABLES ? ppuGatheredCount++ : ppuGatheredNext;
    ppuGatheredNext = (n + 1) % PPU_GATHERED_TABLES;
    PpuGatheredTable &t = ppuGathered[n];
    for (uint32_t i = 0; i < 4; i++) {
        t.pages[i] = patterns[first + i];
        memcpy(t.bytes + i * 1024, patterns[first + i], 1024);
    }
    return t.bytes;
}

// Whole lines remembered from the last frames. A game's background mostly stays as it
// was, so a line drawn in one call from the same scroll position, the same pattern pages,
// the same palette and the same nametable bytes (the row's names and attributes in both
// horizontal nametables, compared byte for byte) as a line drawn before is copied from
// that one instead of drawn again. Read-only pattern pages never change (see the gathered
// tables); a writable one changes only through $2007, so a line is taken from memory only
// while no pattern write came since (a page written may be shown read-only later).
static void Ppu_RenderPlainTilesDrawn(int32_t first, int32_t end, uint32_t patternBase,
                                      uint8_t *const *patterns);

// A line as drawn, with what it was drawn from. The key packs the start address, fine X
// and the pattern serial, with bit 63 set: 0 is a memory holding nothing.
struct PpuLineMemory {
    uint64_t key;
    uint8_t *patterns[4];
    alignas(16) uint8_t palette[16];
    uint8_t names[2][32];
    uint8_t attributes[2][8];
    uint32_t shiftLow, shiftHigh, attributePair;
    alignas(16) uint8_t pixels[256];
};
// Indexed by the line's place in the two vertically arranged nametables (fine Y, coarse
// Y, vertical nametable bit), so a game scrolling up or down finds its lines again; two
// for each place, so that a line alternating between two looks (a colour or a pattern bank
// flashing) finds both.
static constexpr uint32_t PPU_LINE_PLACES = 512;
static PpuLineMemory ppuLineMemory[PPU_LINE_PLACES][2];
static uint8_t ppuLineNewer[PPU_LINE_PLACES];  // which of the two was drawn last
static uint32_t ppuPatternSerial;

void Ppu_ForgetLines(void)
{
    for (auto &place : ppuLineMemory) {
        place[0].key = 0;
        place[1].key = 0;
    }
}

void Ppu_NotePatternWrite(void)
{
    if (++ppuPatternSerial == 0)             // wrapped: no serial may come back
        Ppu_ForgetLines();
}

// The row's names and attribute bytes in nametable `page` as the line reads them.
static inline const uint8_t *Ppu_LineNames(const uint8_t *page, uint32_t v0)
{
    return page + (v0 & 0x3E0);
}

static inline const uint8_t *Ppu_LineAttributes(const uint8_t *page, uint32_t v0)
{
    return page + 0x3C0 + ((v0 >> 4) & 0x38);
}

static inline uint64_t Ppu_LineKey(uint32_t v0)
{
    return (1ull << 63) | (uint64_t(ppuPatternSerial) << 24) |
           (uint64_t(ppuState.fineX & 7) << 16) | v0;
}

static inline __m128i Ppu_Load16(const void *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

static inline __m128i Ppu_SameBytes(const void *a, const void *b)
{
    return _mm_cmpeq_epi8(Ppu_Load16(a), Ppu_Load16(b));
}

// Whether m holds the line about to be drawn as it is now: its key, pattern pages,
// background palette, and the row's names and attribute bytes in both nametables, the
// last compared sixteen bytes at a time.
static inline bool Ppu_LineHeld(const PpuLineMemory &m, uint64_t key, uint8_t *const *patterns,
                                uint32_t half)
{
    if (m.key != key)
        return false;
    const uint32_t v0 = uint32_t(key & 0xFFFF);
    const uint8_t *pageA = NametableMap[(v0 >> 10) & 3];
    const uint8_t *pageB = NametableMap[((v0 >> 10) & 3) ^ 1];
    const uint8_t *namesA = Ppu_LineNames(pageA, v0), *namesB = Ppu_LineNames(pageB, v0);
    const __m128i attributes = _mm_unpacklo_epi64(
        _mm_loadl_epi64(reinterpret_cast<const __m128i *>(Ppu_LineAttributes(pageA, v0))),
        _mm_loadl_epi64(reinterpret_cast<const __m128i *>(Ppu_LineAttributes(pageB, v0))));
    __m128i same = _mm_and_si128(Ppu_SameBytes(m.patterns, patterns + half),
                                 Ppu_SameBytes(m.patterns + 2, patterns + half + 2));
    same = _mm_and_si128(same, Ppu_SameBytes(m.palette, quadPalette));
    same = _mm_and_si128(same, _mm_and_si128(Ppu_SameBytes(m.names[0], namesA),
                                             Ppu_SameBytes(m.names[0] + 16, namesA + 16)));
    same = _mm_and_si128(same, _mm_and_si128(Ppu_SameBytes(m.names[1], namesB),
                                             Ppu_SameBytes(m.names[1] + 16, namesB + 16)));
    same = _mm_and_si128(same, _mm_cmpeq_epi8(Ppu_Load16(m.attributes), attributes));
    return _mm_movemask_epi8(same) == 0xFFFF;
}

// The memory holding the line about to be drawn (same set), or the one to draw it into:
// the older of its place.
static inline PpuLineMemory *Ppu_LineMemory(uint8_t *const *patterns, uint32_t half,
                                            bool *same)
{
    const uint32_t v0 = ppuState.vramAddr;
    const uint32_t place = ((v0 >> 12) & 7) | ((v0 >> 2) & 0xF8) | ((v0 >> 3) & 0x100);
    const uint32_t newer = ppuLineNewer[place];
    const uint64_t key = Ppu_LineKey(v0);
    *same = true;
    if (Ppu_LineHeld(ppuLineMemory[place][newer], key, patterns, half))
        return &ppuLineMemory[place][newer];
    if (Ppu_LineHeld(ppuLineMemory[place][newer ^ 1], key, patterns, half)) {
        ppuLineNewer[place] = (uint8_t)(newer ^ 1);
        return &ppuLineMemory[place][newer ^ 1];
    }
    *same = false;
    ppuLineNewer[place] = (uint8_t)(newer ^ 1);
    return &ppuLineMemory[place][newer ^ 1];
}

static inline void Ppu_RememberLine(PpuLineMemory &m, uint32_t v0, uint8_t *const *patterns,
                                    uint32_t half, const uint8_t *out)
{
    const PpuRenderState &r = ppuRender;
    m.key = Ppu_LineKey(v0);
    for (uint32_t i = 0; i < 4; i++)
        m.patterns[i] = patterns[half + i];
    memcpy(m.palette, quadPalette, 16);
    const uint8_t *pageA = NametableMap[(v0 >> 10) & 3];
    const uint8_t *pageB = NametableMap[((v0 >> 10) & 3) ^ 1];
    memcpy(m.names[0], Ppu_LineNames(pageA, v0), 32);
    memcpy(m.names[1], Ppu_LineNames(pageB, v0), 32);
    memcpy(m.attributes[0], Ppu_LineAttributes(pageA, v0), 8);
    memcpy(m.attributes[1], Ppu_LineAttributes(pageB, v0), 8);
    m.shiftLow = r.shiftLow;
    m.shiftHigh = r.shiftHigh;
    m.attributePair = r.attributePair;
    memcpy(m.pixels, out, 256);
}

static void Ppu_RenderPlainTiles(int32_t first, int32_t end, uint32_t patternBase)
{
    Ppu_PrepareQuadPixels();
    uint8_t *const *patterns = ChrPageMap;
    PpuLineMemory *memory = nullptr;
    const uint32_t v0 = ppuState.vramAddr;
    uint8_t *const out = ppuRender.output;
    if (first == 0 && end == 34) {
        bool same;
        memory = Ppu_LineMemory(patterns, (patternBase >> 10) & 4, &same);
        if (same) {
            PpuRenderState &r = ppuRender;
            memcpy(out, memory->pixels, 256);
            r.output = out + 256;
            ppuState.vramAddr = (uint16_t)Ppu_StepCoarseX(v0, 34);
            r.shiftLow = memory->shiftLow;
            r.shiftHigh = memory->shiftHigh;
            r.attributePair = memory->attributePair;
            return;
        }
    }
    Ppu_RenderPlainTilesDrawn(first, end, patternBase, patterns);
    if (memory)
        Ppu_RememberLine(*memory, v0, patterns, (patternBase >> 10) & 4, out);
}

// Out of line: drawn into the line's work (which inlines everything else it calls), it made
// the line's work slower as a whole, also for lines found in the line memory.
static __attribute__((noinline)) void Ppu_RenderPlainTilesDrawn(int32_t first, int32_t end,
                                                                uint32_t patternBase,
                                                                uint8_t *const *patterns)
{
    // The four 1 KiB pages of the pattern table in use, when they follow each other in
    // memory, are read as one; otherwise from their gathered copy.
    const uint32_t half = (patternBase >> 10) & 4;
    const uintptr_t start = (uintptr_t)patterns[half];
    const bool contiguous = (uintptr_t)patterns[half + 1] == start + 0x400 &&
                            (uintptr_t)patterns[half + 2] == start + 0x800 &&
                            (uintptr_t)patterns[half + 3] == start + 0xC00;
    const uint8_t *base = contiguous ? patterns[half] : Ppu_GatheredTable(patterns, half);
    if (!base) {
        Ppu_RenderPlainTilesOf<false>(first, end, patternBase, nullptr, patterns);
        return;
    }
    const uint8_t *table = base + (patternBase & 7);
    if (first == 0 && end == 34)
        Ppu_RenderPlainLine<true>(patternBase, table, patterns);
    else
        Ppu_RenderPlainTilesOf<true>(first, end, patternBase, table, patterns);
}

static void Ppu_CallInputLineHook(int32_t dot, int32_t end)
{
    if (InputLineHook && dot >= 16)
        InputLineHook(ppuRender.lineBase,
                      ppuRender.spriteLineValid ? ppuRender.spriteLine : nullptr,
                      ppuRender.lineStartTime, end * 8 - 16);
}

void Ppu_RenderBackground(int32_t dot)
{
    PpuRenderState &r = ppuRender;
    if (r.busy || !r.output)
        return;

    int32_t end = dot >> 3;
    // Let the hit test see the pixels under sprite 0 that are due but would only be
    // drawn with the next tile.
    if (r.sprite0X != 256 && !(ppuState.status & 0x40) && r.sprite0X < dot - 16 &&
        r.sprite0X >= end * 8 - 16)
        end++;
    if (end > 34)
        end = 34;
    const int32_t done = r.tilesDone;
    if (end <= done)
        return;

    if (!Ppu_RenderingOn()) {
        // Tiles 0 and 1 fill too; the writes may run 16 bytes past the row, into the
        // frame buffer's spare rows at the bottom. vramAddr stands still.
        int32_t count = (end - done) * 8;
        memset(r.output, PaletteRam[0] | 0x40, (size_t)count);
        r.output += count;
        r.tilesDone = end;
        if (dot > 267 && r.verticalPending)
            r.verticalPending = 0;
        Ppu_CallInputLineHook(dot, end);
        return;
    }

    const uint32_t patternBase =
        ((ppuState.ctrl & 0x10) ? 0x1000u : 0u) + ((ppuState.vramAddr >> 12) & 7);

    // The plain path takes the backdrop bit from its quads tables; the others read the
    // palette with it set.
    const bool plain = !Mmc5PpuLink.present && !PpuAddressHook;
    if (!plain) {
        PaletteRam[0] |= 0x40;
        PaletteRam[4] |= 0x40;
        PaletteRam[8] |= 0x40;
        PaletteRam[12] |= 0x40;
    }

    // One call of the plain path, so that it is built into this function.
    if (plain || (!Ppu_Mmc5PathsActive() && !PpuAddressHook)) {
        if (__builtin_expect(coreLiteralPaths != 0, 0))
            Ppu_RenderTiles<PATH_PLAIN>(done, end, patternBase);
        else
            Ppu_RenderPlainTiles(done, end, patternBase);
    } else if (Ppu_Mmc5PathsActive()) {
        const Mmc5PpuLinkRecord &link = Mmc5PpuLink;
        bool split = (link.splitControl & 0x80) != 0;
        if (!link.exram || !link.chr0)
            Ppu_RenderTiles<PATH_MMC5>(done, end, patternBase);
        else if (link.exramMode == 1 && split)
            Ppu_RenderTiles<PATH_MMC5_SPLIT_EXTENDED>(done, end, patternBase);
        else if (link.exramMode == 1)
            Ppu_RenderTiles<PATH_MMC5_EXTENDED>(done, end, patternBase);
        else if (split)
            Ppu_RenderTiles<PATH_MMC5_SPLIT>(done, end, patternBase);
        else
            Ppu_RenderTiles<PATH_MMC5>(done, end, patternBase);
    } else {
        r.busy = 1;
        Ppu_RenderTiles<PATH_HOOKED>(done, end, patternBase);
    }

    if (!plain) {
        PaletteRam[0] &= 0x3F;
        PaletteRam[4] &= 0x3F;
        PaletteRam[8] &= 0x3F;
        PaletteRam[12] &= 0x3F;
    }
    const uint8_t backdrop = PaletteRam[0] | 0x40;

    if (done <= 2 && end > 2 && !(ppuState.mask & 0x02))
        memset(r.lineBase, backdrop, 8);
    if (!(ppuState.mask & 0x08)) {
        // Sprites only: the fetches, hooks and address steps happened, the pixels drawn
        // by this call show the backdrop.
        int32_t from = ((done > 2 ? done : 2) - 2) * 8;
        int32_t to = (end - 2) * 8;
        if (to > from)
            memset(r.lineBase + from, backdrop, (size_t)(to - from));
    }
    if (dot > 267 && r.verticalPending) {
        Ppu_IncrementVertical();
        r.verticalPending = 0;
    }
    Ppu_CheckSprite0Hit(dot);
    Ppu_CallInputLineHook(dot, end);
    r.tilesDone = end;
    r.busy = 0;
}

void Ppu_CheckSprite0Hit(int32_t dot)
{
    PpuRenderState &r = ppuRender;
    int32_t x0 = r.sprite0X;
    int32_t limit = dot - 16;
    if (x0 == 256 || x0 >= limit || !r.lineBase)
        return;
    if (limit > 256)
        limit = 256;
    // Sprite clipping is not considered; background clipping already made pixels 0-7 the
    // backdrop. Pixel 255 can hit.
    for (int32_t i = x0; i < x0 + 8 && i < limit; i++) {
        if ((r.sprite0Mask & (0x80 >> (i - x0))) && !(r.lineBase[i] & 0x40)) {
            ppuState.status |= 0x40;
            r.sprite0X = 256;
            return;
        }
    }
}

void Ppu_IncrementVertical(void)
{
    if (!Ppu_RenderingOn())
        return;
    uint32_t v = ppuState.vramAddr;
    if ((v & 0x7000) != 0x7000) {
        v += 0x1000;
    } else {
        v &= ~0x7000u;
        uint32_t coarseY = (v >> 5) & 0x1F;
        if (coarseY == 29)
            v ^= 0x0BA0;                     // row 29 -> 0, other vertical nametable
        else if (coarseY == 31)
            v ^= 0x03E0;                     // rows 30-31 are attribute bytes: 31 -> 0, same table
        else
            v += 0x20;
    }
    ppuState.vramAddr = (uint16_t)v;
}

// ---- Sprites and line finishing

// The columns of the sprite line that Ppu_DrawSprites may have written: outside them every
// byte is 0x80.
static int32_t spriteSpanFrom = 0, spriteSpanTo = 256 + 8;

void Ppu_FinishLine(void)
{
    PpuRenderState &r = ppuRender;
    uint8_t *line = r.lineBase;
    if (!line)
        return;
    const uint8_t mask = ppuState.mask;

    if (r.hideBackground)
        memset(line, PaletteRam[0] | 0x40, 256);

    if ((mask & 0x10) && r.spriteLineValid) {
        r.spriteLineValid = 0;
        if (!r.hideSprites) {
            const uint8_t *sprite = r.spriteLine;
            // Sixteen pixels at a time over the columns the sprites may cover (outside
            // them every sprite byte is $80 and changes nothing), and no test of the
            // pixels: where sprites lie varies from line to line, so such a test is
            // mispredicted. A sprite pixel (bit 7 clear) replaces the line's when it is in
            // front (bit 6 clear) or the line shows the backdrop (bit 6 set): the
            // lowest-numbered sprite's pixel decides, even when it is behind the
            // background and a front sprite lies under it. Columns 0-7 are left to the
            // background when the mask clips sprites there.
            const __m128i bit7s = _mm_set1_epi8((char)0x80);
            const __m128i all = _mm_set1_epi8((char)0xFF);
            int32_t x = spriteSpanFrom & ~15;
            const int32_t to = spriteSpanTo < 256 ? spriteSpanTo : 256;
            __m128i shown = x == 0 && !(mask & 0x04) ? _mm_set_epi64x(-1, 0) : all;
            for (; x < to; x += 16) {
                const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(sprite + x));
                __m128i *out = reinterpret_cast<__m128i *>(line + x);
                const __m128i l = _mm_loadu_si128(out);
                const __m128i notS = _mm_xor_si128(s, all);
                const __m128i front = _mm_and_si128(
                    _mm_and_si128(notS, _mm_slli_epi64(_mm_or_si128(notS, l), 1)), bit7s);
                const __m128i take =
                    _mm_and_si128(_mm_cmplt_epi8(front, _mm_setzero_si128()), shown);
                _mm_storeu_si128(out, _mm_or_si128(_mm_andnot_si128(take, l),
                                                   _mm_and_si128(s, take)));
                shown = all;
            }
        }
    }

    // Greyscale keeps the colour's brightness column; then the block bits: $C0 full
    // emphasis, $80 none, $40 the frame's dominant partial emphasis. Sixteen pixels at a
    // time.
    const uint64_t ones = 0x0101010101010101ull;
    uint64_t keep = ((mask & 0x01) && Ppu_RenderingOn()) ? 0x30 * ones : 0xFF * ones;
    uint64_t set;
    const uint32_t emphasis = mask >> 5;
    if (emphasis == 7) {
        set = 0xC0 * ones;
    } else if (emphasis == 0) {
        keep &= 0x3F * ones;
        set = 0x80 * ones;
    } else {
        set = 0x40 * ones;
    }
    const __m128i keeps = _mm_set1_epi64x((long long)keep);
    const __m128i sets = _mm_set1_epi64x((long long)set);
    for (int32_t i = 0; i < 256; i += 16) {
        __m128i *out = reinterpret_cast<__m128i *>(line + i);
        _mm_storeu_si128(out, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(out), keeps), sets));
    }
    r.sprite0X = 256;
}

// Which sprites cover each line: bit n of SpriteLineSets[line] is set when line - Y of
// sprite n is below the sprite height. Built from a copy of sprite memory and rebuilt
// whenever the memory or the height differs from it (most games change the sprites once
// a frame, by DMA), so each line's evaluation visits only the sprites on it. The memory
// is compared again only when its version has moved: within a frame it changes only
// through $2004.
static constexpr int32_t SPRITE_SET_LINES = 256 + 16;
static uint64_t SpriteLineSets[SPRITE_SET_LINES];
static uint8_t spriteSetMemory[256];
static uint32_t spriteSetHeight;                // 0: never built
static uint32_t spriteSetVersion;               // spriteRamVersion when last compared
// For each sprite, built with the sets: the pattern address of its row 0 as read (the
// last row when flipped vertically; without the 8 x 8 sprites' table), the mask that
// turns the row's offset downwards when flipped, its Y, and its attributes and X as the
// line entry's upper half.
struct SpritePlan {
    uint32_t base, flip;
    uint32_t y;
    uint32_t attributesAndX;
};
static SpritePlan spritePlans[64];

static void Ppu_PrepareSpriteLineSets(uint32_t height)
{
    if (height == spriteSetHeight && ppuRender.spriteRamVersion == spriteSetVersion)
        return;
    spriteSetVersion = ppuRender.spriteRamVersion;
    if (height == spriteSetHeight && memcmp(spriteSetMemory, SpriteRam, 256) == 0)
        return;
    memcpy(spriteSetMemory, SpriteRam, 256);
    spriteSetHeight = height;
    memset(SpriteLineSets, 0, sizeof SpriteLineSets);
    for (uint32_t n = 0; n < 64; n++) {
        uint64_t bit = 1ull << n;
        const uint8_t *sprite = SpriteRam + n * 4;
        uint64_t *lines = SpriteLineSets + sprite[0];
        for (uint32_t row = 0; row < height; row++)
            lines[row] |= bit;
        const uint32_t tile = sprite[1], attributes = sprite[2];
        const bool flipped = (attributes & 0x80) != 0;
        SpritePlan &plan = spritePlans[n];
        plan.base = (height == 16) ? ((tile & 1) << 12) + ((tile & 0xFE) << 4) : tile * 16;
        if (flipped)
            plan.base += height == 16 ? 23 : 7;
        plan.flip = flipped ? ~0u : 0u;
        plan.y = sprite[0];
        plan.attributesAndX = (attributes << 16) | (uint32_t(sprite[3]) << 24);
    }
}

// The line's sprites from their set and plans: every sprite in the set is on the line.
// Past the limit the overflow flag is set and the rest are not fetched; the set is visited
// in sprite order, sprite 0 first.
static inline int32_t Ppu_FetchPlannedSprites(int32_t line, uint64_t candidates, uint32_t table,
                                              uint8_t *const *map)
{
    PpuRenderState &r = ppuRender;
    r.sprite0Listed = int32_t(candidates & 1);
    int32_t count = 0;
    for (; candidates != 0; candidates &= candidates - 1) {
        if (count >= r.spriteLimit) {
            ppuState.status |= 0x20;
            break;
        }
        const SpritePlan &plan = spritePlans[__builtin_ctzll(candidates)];
        const uint32_t row = uint32_t(line) - plan.y;
        const uint32_t offset = row + (row & 8);
        const uint32_t address = (plan.base + table + ((offset ^ plan.flip) - plan.flip)) & 0x1FFF;
        const uint8_t *page = map[address >> 10];
        const uint32_t entry = page[address & 0x3FF] |
                               (uint32_t(page[(address & 0x3FF) + 8]) << 8) | plan.attributesAndX;
        memcpy(&r.sprites[count], &entry, 4);
        if (PpuAddressHook && count < 8) {
            PpuAddressHook(0x2000);
            if (PpuAddressHook)
                PpuAddressHook(address);
        }
        count++;
    }
    return count;
}

void Ppu_EvaluateSprites(int32_t line)
{
    PpuRenderState &r = ppuRender;
    const uint32_t ctrl = ppuState.ctrl;
    const uint32_t height = (ctrl & 0x20) ? 16 : 8;
    const uint32_t table8 = (ctrl & 0x08) ? 0x1000 : 0;
    uint8_t *const *map = Mmc5PpuLink.present && Ppu_Mmc5PathsActive()
                              ? Mmc5PpuLink.spritePatternMap
                              : ChrPageMap;

    // Off the literal paths, only the sprites of the line's set are visited.
    int32_t count = 0;
    if (line >= 0 && line < SPRITE_SET_LINES && !coreLiteralPaths) {
        Ppu_PrepareSpriteLineSets(height);
        count = Ppu_FetchPlannedSprites(line, SpriteLineSets[line], height == 16 ? 0 : table8,
                                        map);
    } else {
        r.sprite0Listed = 0;
        for (uint64_t candidates = ~0ull; candidates != 0; candidates &= candidates - 1) {
            const int32_t n = __builtin_ctzll(candidates);
            const uint8_t *sprite = SpriteRam + n * 4;
            uint32_t row = (uint32_t)(line - sprite[0]);
            if (row >= height)
                continue;
            if (count >= r.spriteLimit) {
                ppuState.status |= 0x20;
                break;
            }
            if (n == 0)
                r.sprite0Listed = 1;
            uint32_t tile = sprite[1];
            uint32_t attributes = sprite[2];
            uint32_t address = (height == 16) ? ((tile & 1) << 12) + ((tile & 0xFE) << 4)
                                              : tile * 16 + table8;
            if (attributes & 0x80)
                address += 7 - row - (row & 8) + (height == 16 ? 16 : 0);
            else
                address += row + (row & 8);
            address &= 0x1FFF;
            const uint8_t *page = map[address >> 10];
            SpriteLineEntry &entry = r.sprites[count];
            entry.low = page[address & 0x3FF];
            entry.high = page[(address & 0x3FF) + 8];
            entry.attributes = (uint8_t)attributes;
            entry.x = sprite[3];
            if (PpuAddressHook && count < 8) {
                PpuAddressHook(0x2000);
                if (PpuAddressHook)
                    PpuAddressHook(address);
            }
            count++;
        }
    }
    r.spriteCount = count;

    if (count > 8) {
        ppuState.status |= 0x20;             // also with the limit off
    } else if (PpuAddressHook) {
        const uint32_t dummy = (height == 16) ? 0 : table8;
        for (int32_t i = count; i < 8 && PpuAddressHook; i++) {
            PpuAddressHook(0x2000);
            if (PpuAddressHook)
                PpuAddressHook(dummy);
        }
    }
}

void Ppu_DrawSprites(void)
{
    PpuRenderState &r = ppuRender;
    if (r.spriteCount == 0) {
        r.spriteLineValid = 0;
        return;
    }
    // Outside the columns the previous line's sprites took every byte is still $80.
    if (spriteSpanTo > spriteSpanFrom)
        memset(r.spriteLine + spriteSpanFrom, 0x80, (size_t)(spriteSpanTo - spriteSpanFrom));
    int32_t spanFrom = 256 + 8, spanTo = 0;
    // Last to first, so the lowest-numbered sprite wins where they overlap.
    for (int32_t i = r.spriteCount - 1; i >= 0; i--) {
        const SpriteLineEntry &entry = r.sprites[i];
        if ((entry.low | entry.high) == 0)
            continue;
        if (entry.x < spanFrom)
            spanFrom = entry.x;
        if (entry.x + 8 > spanTo)
            spanTo = entry.x + 8;
        const bool flip = (entry.attributes & 0x40) != 0;
        uint32_t low = flip ? BitReverse[entry.low] : entry.low;
        uint32_t high = flip ? BitReverse[entry.high] : entry.high;
        if (i == 0 && r.sprite0Listed && !(ppuState.status & 0x40)) {
            r.sprite0X = entry.x;
            r.sprite0Mask = (uint8_t)(low | high);
        }
        // The three colours spread over the row by plane; colour 0 leaves the pixel.
        const uint8_t *palette = PaletteRam + 16 + (entry.attributes & 3) * 4;
        const uint64_t behind = (entry.attributes & 0x20) ? 0x40 : 0;
        const uint64_t ones = 0x0101010101010101ull;
        const uint64_t planeLow = PatternBytes[low], planeHigh = PatternBytes[high];
        const uint64_t opaque = planeLow | planeHigh;
        const uint64_t pixels = ((planeLow & ~planeHigh & ((palette[1] | behind) * ones)) |
                                 (~planeLow & planeHigh & ((palette[2] | behind) * ones)) |
                                 (planeLow & planeHigh & ((palette[3] | behind) * ones)));
        uint8_t *out = r.spriteLine + entry.x;
        uint64_t row;
        memcpy(&row, out, 8);
        row = (row & ~opaque) | pixels;
        memcpy(out, &row, 8);
    }
    spriteSpanFrom = spanFrom;
    spriteSpanTo = spanTo;
    r.spriteLineValid = 1;
    r.sprite0Listed = 0;
}
