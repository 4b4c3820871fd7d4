// The renderer: background tiles and scrolling, mid-line changes at tile granularity,
// sprites with their priorities, limit, hit and overflow, clipping, greyscale,
// emphasis, layer hiding, the address hook's fetch sequence and the MMC5 paths. The
// processor is scripted (test_ppu_support.h), so mid-line writes land on exact dots.
#include <gtest/gtest.h>

#include "test_ppu_support.h"

using namespace pputest;

namespace {

// Tile 1: colours 1 1 3 3 2 2 0 0 on every row. Tile 2: solid colour 1. Tile 3: solid
// colour 2. Tile 4: colour 3 in the leftmost pixel only. In the $1000 table tile 1 is
// solid colour 3.
void DefineTiles(void)
{
    for (int row = 0; row < 8; row++) {
        patternRam[1 * 16 + row] = 0xF0;
        patternRam[1 * 16 + row + 8] = 0x3C;
        patternRam[2 * 16 + row] = 0xFF;
        patternRam[3 * 16 + row + 8] = 0xFF;
        patternRam[4 * 16 + row] = 0x80;
        patternRam[4 * 16 + row + 8] = 0x80;
        patternRam[0x1000 + 1 * 16 + row] = 0xFF;
        patternRam[0x1000 + 1 * 16 + row + 8] = 0xFF;
    }
    PaletteRam[0] = PaletteRam[4] = PaletteRam[8] = PaletteRam[12] = 0x0F;
    for (int p = 0; p < 4; p++)
        for (int c = 1; c < 4; c++) {
            PaletteRam[p * 4 + c] = (uint8_t)(0x10 * p + c);        // background
            PaletteRam[16 + p * 4 + c] = (uint8_t)(0x30 + p * 4 + c);  // sprites
        }
}

// One frame over nametables of tiles 1 and 2 in turn, background shown, with the events
// schedule sets up, on the literal or the fast paths: its picture, the nametable memory and
// the address it ends with.
std::vector<uint8_t> PlayFrameOn(int literal, const std::function<void()> &schedule)
{
    PowerUp();
    DefineTiles();
    coreLiteralPaths = literal;
    for (int i = 0; i < 0x3C0; i++)
        NametableRam[i] = (uint8_t)(1 + (i & 1));
    ppuState.mask = 0x0A;
    schedule();
    RunFrame();
    coreLiteralPaths = 0;
    std::vector<uint8_t> seen(FrameBuffer, FrameBuffer + 240 * FRAME_STRIDE);
    seen.insert(seen.end(), NametableRam, NametableRam + sizeof NametableRam);
    seen.push_back((uint8_t)ppuState.vramAddr);
    seen.push_back((uint8_t)(ppuState.vramAddr >> 8));
    return seen;
}

class PpuRender : public testing::Test {
protected:
    void SetUp() override
    {
        PowerUp();
        DefineTiles();
        ppuState.oddFrame = 0;
        memset(SpriteRam, 0xF8, sizeof SpriteRam);   // every sprite below the picture
    }
    // The colours of pixels [x, x + n) of a line.
    static std::vector<uint8_t> Pixels(int y, int x, int n)
    {
        std::vector<uint8_t> v;
        for (int i = 0; i < n; i++)
            v.push_back(Colour(x + i, y));
        return v;
    }
};

using Colours = std::vector<uint8_t>;

TEST_F(PpuRender, BackgroundTilesWithScrollAndAttributes)
{
    for (int i = 0; i < 0x3C0; i++)
        NametableRam[i] = 1;
    NametableRam[0x3C0] = 0xE4;              // quadrants: palettes 0, 1, 2, 3
    ppuState.mask = 0x0A;                    // background, left 8 pixels shown
    RunFrame();
    EXPECT_EQ(Pixels(0, 0, 8), (Colours{ 1, 1, 3, 3, 2, 2, 0x0F, 0x0F }));
    EXPECT_EQ(Pixels(0, 16, 4), (Colours{ 0x11, 0x11, 0x13, 0x13 }));   // palette 1
    EXPECT_EQ(Colour(0, 16), 0x21);                                     // palette 2
    EXPECT_EQ(Colour(16, 16), 0x31);                                    // palette 3
    EXPECT_EQ(FrameBuffer[0] & 0xC0, 0x80);  // no emphasis: the plain block

    // Fine X 3 and coarse X 1: the picture moves 11 pixels left, across the attribute
    // boundary.
    ppuState.tempAddr = 1;
    ppuState.fineX = 3;
    RunFrame();
    EXPECT_EQ(Pixels(0, 0, 8), (Colours{ 3, 2, 2, 0x0F, 0x0F, 0x11, 0x11, 0x13 }));
    EXPECT_EQ(Pixels(0, 5, 8), (Colours{ 0x11, 0x11, 0x13, 0x13, 0x12, 0x12, 0x0F, 0x0F }));
}

TEST_F(PpuRender, VerticalScrollWrapsAtRow29IntoTheOtherNametable)
{
    NametableRam[29 * 32] = 2;               // last row of nametable A
    NametableRam[0x400] = 3;                 // first row of nametable B ($2800 mirrors B? no: A)
    ppuState.mask = 0x0A;
    // Start at coarse Y 29, fine Y 0 of nametable 0: line 8 comes from row 0 of the
    // nametable below, which with vertical mirroring is $2800 = half A again.
    ppuState.tempAddr = 29 << 5;
    RunFrame();
    EXPECT_EQ(Colour(0, 0), 1);              // tile 2: colour 1
    EXPECT_EQ(Colour(0, 8), 0x0F);           // row 0 of $2800 (half A, tile 0)
    NametableRam[0] = 3;
    RunFrame();
    EXPECT_EQ(Colour(0, 8), 2);
}

// A static background is copied from lines drawn before; every way its inputs change
// between frames must still show in the next one.
TEST_F(PpuRender, ALineDrawnBeforeIsReusedOnlyWhileNothingItShowsHasChanged)
{
    for (int i = 0; i < 0x3C0; i++)
        NametableRam[i] = 1;                 // colours 1 1 3 3 2 2 0 0
    ppuState.mask = 0x0A;
    const Colours tile = { 1, 1, 3, 3, 2, 2, 0x0F, 0x0F };
    RunFrame();
    RunFrame();
    EXPECT_EQ(Pixels(0, 0, 8), tile);

    const uint8_t solid = 0xFF;              // tile 1, row 0: low plane set
    WriteVram(0x0010, &solid, 1);
    ppuState.tempAddr = 0;
    RunFrame();
    EXPECT_EQ(Pixels(0, 0, 8), (Colours{ 1, 1, 3, 3, 3, 3, 1, 1 }));
    EXPECT_EQ(Pixels(1, 0, 8), tile);        // row 1 as it was

    // A colour flashing between two values: both looks are remembered, each shown in turn.
    for (uint8_t colour : { 0x21, 0x01, 0x21, 0x01 }) {
        WriteVram(0x3F01, &colour, 1);       // palette 0, colour 1
        ppuState.tempAddr = 0;
        RunFrame();
        EXPECT_EQ(Pixels(1, 0, 8), (Colours{ colour, colour, 3, 3, 2, 2, 0x0F, 0x0F }));
    }

    NametableRam[32] = 2;                    // row 1, column 0, behind the renderer's back
    NametableRam[0x3C0] = 0x01;              // and its attribute: palette 1 top left
    RunFrame();
    EXPECT_EQ(Colour(0, 8), 0x11);
    EXPECT_EQ(Colour(8, 8), 0x11);           // tile 1 at column 1, palette 1

    // The same rows one tile lower on the screen: drawn again at their new lines.
    ppuState.tempAddr = 0x7000 | (29 << 5);  // fine Y 7 of row 29 comes first
    RunFrame();
    EXPECT_EQ(Colour(2, 1), 0x13);           // row 0 of tile 1 (changed), palette 1
    EXPECT_EQ(Colour(0, 9), 0x11);           // row 1: tile 2, palette 1
}

// A $2002 read that cannot see a sprite 0 hit leaves the line's drawing for later; a
// $2007 write during the picture still finds the address where the read left it, and
// the picture, the nametable and the address end as on the literal paths.
TEST_F(PpuRender, ReadsThatLeaveTheDrawingForLaterChangeNothing)
{
    auto schedule = [] {
        AtLineDot(20, 0, 90, [] { Read(0x2002); });
        AtLineDot(20, 0, 140, [] { Write(0x2007, 3); });
        AtLineDot(30, 0, 60, [] { Read(0x2000); });
        AtLineDot(30, 0, 200, [] { Write(0x2007, 4); });
    };
    std::vector<uint8_t> literal = PlayFrameOn(1, schedule);
    EXPECT_EQ(PlayFrameOn(0, schedule), literal);
}

// An instruction that runs past a line's first fetches by more than a tile (as a sprite
// DMA does) leaves the tiles due to the next catch-up, as a read does: a $2007 write soon
// after still finds the address where those tiles left it, and the picture, the nametable
// and the address end as on the literal paths.
TEST_F(PpuRender, ALineStartOverrunByAnInstructionDrawsAsTheLiteralPaths)
{
    auto schedule = [] {
        for (int line : { 40, 41, 120 }) {
            // Six cycles charged in the last cycle before the line's first fetches (dot
            // 325 of the line before): 18 dots into them.
            const int32_t cycle = CycleOfDot(LineStartDot(line, 0) - 16) - 1;
            script.actions.emplace(cycle, [] { Cpu_DmaCharge(6); });
        }
        AtLineDot(40, 0, 20, [] { Write(0x2007, 3); });
        AtLineDot(120, 0, 60, [] { Write(0x2005, 3); });
    };
    std::vector<uint8_t> literal = PlayFrameOn(1, schedule);
    EXPECT_EQ(PlayFrameOn(0, schedule), literal);
}

TEST_F(PpuRender, MidLinePatternTableSwitchTakesEffectAtTheNextTileFetch)
{
    for (int i = 0; i < 0x3C0; i++)
        NametableRam[i] = 1;
    ppuState.mask = 0x0A;
    int32_t dot = AtLineDot(40, 0, 130, [] { Write(0x2000, 0x10); });
    AtLineDot(41, 0, 300, [] { Write(0x2000, 0x00); });
    RunFrame();
    // Tiles fetched before the write keep the $0000 table (tile 1's pattern); later ones
    // show the $1000 table's solid colour 3.
    int firstNew = (dot >> 3) * 8;
    ASSERT_GT(firstNew, 64);
    ASSERT_LT(firstNew, 256);
    EXPECT_EQ(Pixels(40, firstNew - 8, 8), (Colours{ 1, 1, 3, 3, 2, 2, 0x0F, 0x0F }));
    EXPECT_EQ(Pixels(40, firstNew, 8), Colours(8, 3));
    EXPECT_EQ(Pixels(39, firstNew, 8), (Colours{ 1, 1, 3, 3, 2, 2, 0x0F, 0x0F }));
    EXPECT_EQ(Pixels(41, 0, 8), Colours(8, 3));
}

// On PAL a dot is 15 budget units: the write still lands on the tile of its dot.
TEST_F(PpuRender, MidLineWriteOnPalTakesEffectAtTheTileOfItsDot)
{
    Ppu_SetVideoSystem(1);
    Cpu_SetVideoSystem(1);
    for (int i = 0; i < 0x3C0; i++)
        NametableRam[i] = 1;
    ppuState.mask = 0x0A;
    int32_t dot = AtLineDot(200, 0, 170, [] { Write(0x2000, 0x10); });
    AtLineDot(201, 0, 300, [] { Write(0x2000, 0x00); });
    RunFrame();
    Ppu_SetVideoSystem(0);
    Cpu_SetVideoSystem(0);
    int firstNew = (dot >> 3) * 8;
    ASSERT_GT(firstNew, 64);
    ASSERT_LT(firstNew, 256);
    EXPECT_EQ(Pixels(200, firstNew - 8, 8), (Colours{ 1, 1, 3, 3, 2, 2, 0x0F, 0x0F }));
    EXPECT_EQ(Pixels(200, firstNew, 8), Colours(8, 3));
    EXPECT_EQ(Pixels(199, 0, 8), (Colours{ 1, 1, 3, 3, 2, 2, 0x0F, 0x0F }));
}

TEST_F(PpuRender, MidLineFineScrollChangeShiftsOnlyLaterTiles)
{
    for (int i = 0; i < 0x3C0; i++)
        NametableRam[i] = 1;
    ppuState.mask = 0x0A;
    int32_t dot = AtLineDot(60, 0, 100, [] { Write(0x2005, 0x02); });
    AtLineDot(60, 0, 200, [] { Write(0x2005, 0x00); });   // second write: coarse Y 0
    RunFrame();
    int drawn = (dot >> 3) * 8 - 16;         // pixels drawn with the old fine X
    EXPECT_EQ(Pixels(60, drawn - 8, 8), (Colours{ 1, 1, 3, 3, 2, 2, 0x0F, 0x0F }));
    EXPECT_EQ(Pixels(60, drawn, 8), (Colours{ 3, 3, 2, 2, 0x0F, 0x0F, 1, 1 }));
    // The next line reloads coarse X from t (0) but keeps fine X 2.
    EXPECT_EQ(Pixels(61, 0, 8), (Colours{ 3, 3, 2, 2, 0x0F, 0x0F, 1, 1 }));
}

TEST_F(PpuRender, BackgroundOffMidLineShowsBackdropWhileTheAddressKeepsMoving)
{
    for (int i = 0; i < 0x3C0; i++)
        NametableRam[i] = 2;
    for (int i = 0; i < 32; i++)
        NametableRam[i] = (uint8_t)(i & 1 ? 3 : 2);   // row 0: columns alternate
    // A sprite on line 10 right of the switch stays visible.
    SpriteRam[4] = 9;
    SpriteRam[5] = 2;
    SpriteRam[6] = 0;
    SpriteRam[7] = 200;
    ppuState.mask = 0x1E;
    int32_t dot = AtLineDot(10, 0, 120, [] { Write(0x2001, 0x16); });
    AtLineDot(10, 0, 330, [] { Write(0x2001, 0x1E); });
    RunFrame();
    int firstOff = (dot >> 3) * 8 - 16;
    EXPECT_EQ(Colour(firstOff - 1, 10), 1);
    EXPECT_EQ(Colour(firstOff, 10), 0x0F);
    EXPECT_EQ(Colour(199, 10), 0x0F);
    EXPECT_EQ(Colour(200, 10), 0x31);        // sprite palette 0, colour 1
    // Fetches went on: line 11 starts at the right column, fine Y 3 after 11 lines.
    EXPECT_EQ(Colour(0, 11), 1);
    EXPECT_EQ(Colour(8, 11), 1);
    EXPECT_EQ(ppuState.vramAddr & 0x7000, 0);
}

TEST_F(PpuRender, RenderingOffShowsTheBackdropOfPaletteEntry0)
{
    PaletteRam[0] = 0x21;
    RunFrame();
    for (int y : { 0, 100, 239 })
        for (int x : { 0, 128, 255 })
            EXPECT_EQ(FrameBuffer[y * 256 + x], 0x80 | 0x21) << x << "," << y;
}

// The plain path (no address hook, no MMC5 link) draws a line's tiles in its own way;
// the hooked path fetches and draws them one by one. With a hook that does nothing both
// must give the same frame, whatever the scroll, the pattern mapping, the points where
// the renderer is caught up and what changes there.
struct PlainCase {
    bool scrambledChr;                       // 1 KiB pattern pages out of order
    uint32_t seed;
    int column = -1;                         // 0-31: this coarse X and fineX, and no
    int fineX = 0;                           // changes or catch-ups during the lines (each
                                             // line drawn in one call)
};
class PpuPlainPath : public PpuRender, public testing::WithParamInterface<PlainCase> {
protected:
    static std::vector<uint8_t> Frame(bool hooked)
    {
        PowerUp();
        uint32_t state = GetParam().seed;
        auto next = [&state](uint32_t n) {
            state = state * 1103515245u + 12345u;
            return (state >> 8) % n;
        };
        for (uint8_t &b : patternRam)
            b = (uint8_t)next(256);
        for (uint8_t &b : NametableRam)
            b = (uint8_t)next(256);
        for (uint8_t &b : SpriteRam)
            b = (uint8_t)next(256);
        SpriteRam[0] = (uint8_t)next(200);   // sprite 0 on the picture: hit tests due
        for (int i = 0; i < 32; i++)
            PaletteRam[i] = (uint8_t)next(64);
        PaletteRam[4] = PaletteRam[8] = PaletteRam[12] = PaletteRam[0];
        if (GetParam().scrambledChr) {
            static const int order[8] = { 3, 0, 7, 5, 1, 6, 2, 4 };
            for (int i = 0; i < 8; i++)
                Cart_MapChrMemoryBank1K(patternRam, (uint32_t)i * 1024, order[i]);
        }
        ppuState.tempAddr = (uint16_t)next(0x8000);
        ppuState.fineX = (uint8_t)next(8);
        ppuState.mask = 0x1E;
        ppuState.ctrl = (uint8_t)(next(2) << 4);
        if (GetParam().column >= 0) {
            ppuState.tempAddr = (uint16_t)((ppuState.tempAddr & ~0x1F) | GetParam().column);
            ppuState.fineX = (uint8_t)GetParam().fineX;
            if (hooked)
                PpuAddressHook = [](uint32_t) {};
            RunFrame();
            return std::vector<uint8_t>(FrameBuffer,
                                        FrameBuffer + FRAME_PICTURE_ROWS * FRAME_STRIDE);
        }

        // A few catch-ups and changes on every line, at dots from before pixel 0 to past
        // the line's end, so that calls start and end at every tile count.
        static const uint8_t masks[] = { 0x1E, 0x0A, 0x08, 0x02, 0x1A, 0x00, 0x1E, 0x0E };
        for (int line = 0; line < 240; line++) {
            int events = (int)next(4);
            for (int e = 0; e < events; e++) {
                int32_t dot = (int32_t)next(290);
                uint32_t kind = next(6), value = next(256);
                std::function<void()> action;
                if (kind == 0)
                    action = [] { Ppu_CatchUp(); };
                else if (kind == 1)
                    action = [value] {
                        Write(0x2005, (uint8_t)value);
                        Write(0x2005, 0);
                    };
                else if (kind == 2)
                    action = [value] { Write(0x2001, masks[value & 7]); };
                else if (kind == 3)
                    action = [value] { Write(0x2000, (uint8_t)(value & 0x10)); };
                else if (kind == 4)
                    action = [value] {
                        SetAddress((uint16_t)(0x3F00 | (value & 0x0F)));
                        Write(0x2007, (uint8_t)(value >> 2));
                    };
                else
                    action = [value] { SetAddress((uint16_t)(0x2000 | value << 2)); };
                AtLineDot(line, 0, dot, action);
            }
        }
        if (hooked)
            PpuAddressHook = [](uint32_t) {};
        RunFrame();
        return std::vector<uint8_t>(FrameBuffer, FrameBuffer + FRAME_PICTURE_ROWS * FRAME_STRIDE);
    }
};

TEST_P(PpuPlainPath, DrawsWhatTheHookedPathDraws)
{
    std::vector<uint8_t> plain = Frame(false);
    std::vector<uint8_t> hooked = Frame(true);
    for (size_t i = 0; i < plain.size(); i++)
        ASSERT_EQ(plain[i], hooked[i]) << "pixel " << i % 256 << " of line " << i / 256;
}

INSTANTIATE_TEST_SUITE_P(Mappings, PpuPlainPath,
                         testing::Values(PlainCase{ false, 1 }, PlainCase{ false, 2 },
                                         PlainCase{ true, 3 }, PlainCase{ true, 4 },
                                         // Whole lines: the row wraps into the other
                                         // nametable before tile 32, 31 or 2, or before
                                         // tile 1 and back before tile 33.
                                         PlainCase{ false, 5, 0, 0 }, PlainCase{ false, 6, 1, 5 },
                                         PlainCase{ false, 7, 30, 3 }, PlainCase{ false, 8, 31, 7 },
                                         PlainCase{ true, 9, 31, 4 }));

struct ClipCase {
    uint8_t mask;
    int spriteX;
    bool hit;
    uint8_t pixel3;                          // colour at x = 3 of the sprite's line
};
class PpuClipping : public PpuRender, public testing::WithParamInterface<ClipCase> {};

TEST_P(PpuClipping, LeftColumnAndSprite0Hit)
{
    const ClipCase &c = GetParam();
    for (int i = 0; i < 0x3C0; i++)
        NametableRam[i] = 2;                 // solid background everywhere
    SpriteRam[0] = 49;                       // line 50
    SpriteRam[1] = 4;                        // one opaque pixel, leftmost
    SpriteRam[2] = 0;
    SpriteRam[3] = (uint8_t)c.spriteX;
    ppuState.mask = c.mask;
    RunFrame();
    EXPECT_EQ((ppuState.status & 0x40) != 0, c.hit);
    EXPECT_EQ(Colour(3, 50), c.pixel3);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PpuClipping,
    testing::Values(ClipCase{ 0x1E, 3, true, 0x33 },     // nothing clipped
                    ClipCase{ 0x1C, 3, false, 0x33 },    // background clipped: no hit
                    ClipCase{ 0x1A, 3, true, 1 },        // sprites clipped: hit, not shown
                    ClipCase{ 0x18, 3, false, 0x0F },
                    ClipCase{ 0x1C, 8, true, 0x0F },     // right of the clipped column
                    ClipCase{ 0x1E, 255, true, 1 },      // the last pixel can hit
                    ClipCase{ 0x16, 3, false, 0x33 }));  // background off: no hit

TEST_F(PpuRender, Sprite0HitIsVisibleFromTheDotOfItsPixel)
{
    for (int i = 0; i < 0x3C0; i++)
        NametableRam[i] = 2;
    SpriteRam[0] = 99;
    SpriteRam[1] = 4;
    SpriteRam[2] = 0;
    SpriteRam[3] = 128;
    ppuState.mask = 0x1E;
    int32_t early = -1, late = -1;
    AtLineDot(100, 0, 127, [&early] { early = Read(0x2002) & 0x40; });
    AtLineDot(100, 0, 135, [&late] { late = Read(0x2002) & 0x40; });
    RunFrame();
    EXPECT_EQ(early, 0);                     // pixel 128 is at dot 128 (+ 1 for the sprite)
    EXPECT_EQ(late, 0x40);
}

TEST_F(PpuRender, SpriteMemoryChangesReachTheNextEvaluation)
{
    ppuState.mask = 0x1E;
    RunFrame();                              // no sprite on the picture
    // During the frame through $2004: sprite 1 moves onto line 60.
    AtLineDot(40, 0, 300, [] {
        Write(0x2003, 4);
        for (uint8_t b : { 59, 2, 0, 100 })
            Write(0x2004, b);
    });
    RunFrame();
    EXPECT_EQ(Colour(100, 60), 0x31);
    EXPECT_EQ(Colour(100, 30), 0x0F);
    // Between frames, set directly (as a state load does): sprite 2 onto line 80.
    script.actions.clear();
    SpriteRam[8] = 79;
    SpriteRam[9] = 2;
    SpriteRam[10] = 1;
    SpriteRam[11] = 40;
    RunFrame();
    EXPECT_EQ(Colour(40, 80), 0x35);
    EXPECT_EQ(Colour(100, 60), 0x31);
}

TEST_F(PpuRender, NinthSpriteOnALineSetsOverflowAndFollowsTheLimit)
{
    for (int n = 0; n < 9; n++) {
        SpriteRam[n * 4] = 19;
        SpriteRam[n * 4 + 1] = 2;
        SpriteRam[n * 4 + 2] = 0;
        SpriteRam[n * 4 + 3] = (uint8_t)(n * 16);
    }
    ppuState.mask = 0x1E;
    RunFrame();
    EXPECT_EQ(ppuState.status & 0x20, 0x20);
    EXPECT_EQ(Colour(7 * 16, 20), 0x31);
    EXPECT_EQ(Colour(8 * 16, 20), 0x0F);     // the ninth is not drawn
    Ppu_SetSpriteLimit(1);
    RunFrame();
    EXPECT_EQ(ppuState.status & 0x20, 0x20); // still flagged
    EXPECT_EQ(Colour(8 * 16, 20), 0x31);
    // Eight on a line: no overflow.
    SpriteRam[8 * 4] = 0xF8;
    RunFrame();
    EXPECT_EQ(ppuState.status & 0x20, 0);
}

TEST_F(PpuRender, LowerSpriteWinsAndBehindSpritesShowOnlyOnTheBackdrop)
{
    NametableRam[0x3C0 / 1 - 0x3C0 + 6 * 32 + 2] = 2;   // a background tile at (16, 48)
    auto put = [](int n, int y, int tile, int attributes, int x) {
        SpriteRam[n * 4] = (uint8_t)y;
        SpriteRam[n * 4 + 1] = (uint8_t)tile;
        SpriteRam[n * 4 + 2] = (uint8_t)attributes;
        SpriteRam[n * 4 + 3] = (uint8_t)x;
    };
    put(1, 47, 2, 0x01, 10);                 // palette 1 in front, x 10-17
    put(2, 47, 3, 0x02, 12);                 // palette 2 in front, under sprite 1
    put(3, 47, 2, 0x23, 20);                 // palette 3 behind background, x 20-27
    put(4, 47, 3, 0x00, 22);                 // front sprite under the behind one
    ppuState.mask = 0x1E;
    RunFrame();
    EXPECT_EQ(Colour(11, 48), 0x35);         // sprite 1 (palette 1, colour 1)
    EXPECT_EQ(Colour(18, 48), 0x3A);         // sprite 2 where sprite 1 ends
    EXPECT_EQ(Colour(23, 48), 1);            // behind sprite 3 over the tile: background,
                                             // and it hides sprite 4 there too
    EXPECT_EQ(Colour(25, 48), 0x3D);         // past the tile the behind sprite shows
    NametableRam[6 * 32 + 2] = 0;            // no background: the behind sprite shows
    RunFrame();
    EXPECT_EQ(Colour(23, 48), 0x3D);
    EXPECT_EQ(Colour(29, 48), 0x32);         // sprite 4 beyond sprite 3
}

TEST_F(PpuRender, SpriteAtTheRightEdgeShowsFourPixelsAndFlipsMirror)
{
    SpriteRam[4] = 29;
    SpriteRam[5] = 1;                        // colours 1 1 3 3 2 2 0 0
    SpriteRam[6] = 0x40;                     // flipped: 0 0 2 2 3 3 1 1
    SpriteRam[7] = 252;
    SpriteRam[8] = 39;
    SpriteRam[9] = 1;
    SpriteRam[10] = 0x80;                    // vertical flip of a uniform tile: unchanged
    SpriteRam[11] = 0;
    ppuState.mask = 0x1E;
    RunFrame();
    EXPECT_EQ(Pixels(30, 252, 4), (Colours{ 0x0F, 0x0F, 0x32, 0x32 }));
    EXPECT_EQ(Colour(0, 31), 0x0F);          // nothing wrapped to the next line's start
    EXPECT_EQ(Pixels(40, 0, 8), (Colours{ 0x31, 0x31, 0x33, 0x33, 0x32, 0x32, 0x0F, 0x0F }));
}

TEST_F(PpuRender, TallSpritesUseTheTileNumbersTable)
{
    // 8x16 sprite with tile 3 | 1: the $1000 table, tiles 2 (top) and 3 (bottom).
    for (int row = 0; row < 8; row++) {
        patternRam[0x1000 + 2 * 16 + row] = 0xFF;          // top: colour 1
        patternRam[0x1000 + 3 * 16 + row + 8] = 0xFF;      // bottom: colour 2
    }
    SpriteRam[4] = 99;
    SpriteRam[5] = 3;
    SpriteRam[6] = 0;
    SpriteRam[7] = 40;
    SpriteRam[8] = 149;
    SpriteRam[9] = 3;
    SpriteRam[10] = 0x80;                    // flipped: bottom tile on top
    SpriteRam[11] = 40;
    ppuState.ctrl = 0x20;
    ppuState.mask = 0x1E;
    RunFrame();
    EXPECT_EQ(Colour(40, 100), 0x31);
    EXPECT_EQ(Colour(40, 115), 0x32);
    EXPECT_EQ(Colour(40, 116), 0x0F);
    EXPECT_EQ(Colour(40, 150), 0x32);
    EXPECT_EQ(Colour(40, 165), 0x31);
}

TEST_F(PpuRender, GreyscaleAndEmphasisSelectThePaletteBlocks)
{
    PaletteRam[0] = 0x2C;
    struct Case {
        uint8_t mask;
        uint8_t pixel;
    };
    const Case cases[] = {
        { 0x08, 0x80 | 0x2C },
        { 0x09, 0x80 | 0x20 },               // greyscale before the block bits
        { 0x01, 0x80 | 0x2C },               // greyscale only while rendering
        { 0x28, 0x40 | 0x2C },               // partial emphasis
        { 0xE9, 0xC0 | 0x20 },               // full emphasis with greyscale
    };
    for (const Case &c : cases) {
        ppuState.mask = c.mask;
        RunFrame();
        EXPECT_EQ(FrameBuffer[100 * 256 + 100], c.pixel) << (int)c.mask;
    }
}

TEST_F(PpuRender, LayerHidingChangesOnlyTheNamedFlag)
{
    Ppu_SetLayerHiding(0, 1);
    Ppu_SetLayerHiding(1, -1);
    EXPECT_EQ(ppuRender.hideSprites, 1);
    EXPECT_EQ(ppuRender.hideBackground, 1);
    Ppu_SetLayerHiding(2, 2);
    EXPECT_EQ(ppuRender.hideSprites, 0);
    EXPECT_EQ(ppuRender.hideBackground, 0);

    for (int i = 0; i < 0x3C0; i++)
        NametableRam[i] = 2;
    SpriteRam[4] = 9;
    SpriteRam[5] = 3;
    SpriteRam[6] = 0;
    SpriteRam[7] = 50;
    ppuState.mask = 0x1E;
    Ppu_SetLayerHiding(-1, 1);
    RunFrame();
    EXPECT_EQ(Colour(0, 10), 0x0F);
    EXPECT_EQ(Colour(50, 10), 0x32);
    Ppu_SetLayerHiding(1, 0);
    RunFrame();
    EXPECT_EQ(Colour(50, 10), 1);
}

std::vector<uint32_t> addresses;
void RecordAddress(uint32_t address)
{
    addresses.push_back(address);
}

TEST_F(PpuRender, AddressHookSeesEveryTileAndSpriteFetch)
{
    NametableRam[0] = 5;
    NametableRam[1] = 6;
    SpriteRam[0] = 0;                        // sprite 0 on line 1, tile 7
    SpriteRam[1] = 7;
    SpriteRam[2] = 0;
    SpriteRam[3] = 0;
    ppuState.mask = 0x18;
    ppuState.ctrl = 0x08;                    // sprites from $1000
    // Record from line 0's start to just past its dot 256.
    AtLineDot(0, 0, 0, [] {
        addresses.clear();
        PpuAddressHook = RecordAddress;
    });
    AtLineDot(0, 0, 258, [] { PpuAddressHook = nullptr; });
    RunFrame();
    // The 34 tile fetches of line 0 (the first two are made lazily too, at the line's
    // first catch-up): name, pattern and next name of each; then the 8 sprite fetches.
    ASSERT_EQ(addresses.size(), 34u * 3 + 16);
    EXPECT_EQ(addresses[0], 0x2000u);
    EXPECT_EQ(addresses[1], 0x0050u);        // name 5, fine Y 0
    EXPECT_EQ(addresses[2], 0x2001u);
    EXPECT_EQ(addresses[4], 0x0060u);
    EXPECT_EQ(addresses[3 * 33 + 2], 0x2402u);   // 34 tiles on: into the next nametable
    const uint32_t *sprite = &addresses[102];
    EXPECT_EQ(sprite[0], 0x2000u);
    EXPECT_EQ(sprite[1], 0x1000u + 7 * 16);  // row 0 of tile 7
    for (int i = 1; i < 8; i++) {
        EXPECT_EQ(sprite[2 * i], 0x2000u);
        EXPECT_EQ(sprite[2 * i + 1], 0x1000u);   // dummies from the 8x8 table
    }
}

// The MMC5 link, filled by hand as the board would.
class PpuMmc5 : public PpuRender {
protected:
    // Separate heap blocks, so that an index past any of them is an ASan report.
    std::vector<uint8_t> exramBlock = std::vector<uint8_t>(1024);
    std::vector<uint8_t> chrBlock = std::vector<uint8_t>(8192);   // two 4 KiB banks
    std::vector<uint8_t> spriteBlock = std::vector<uint8_t>(8192);
    uint8_t *exram = exramBlock.data();
    uint8_t *chr = chrBlock.data();
    uint8_t *spriteChr = spriteBlock.data();
    void SetUp() override
    {
        PpuRender::SetUp();
        Mmc5PpuLink.present = 1;
        Mmc5PpuLink.exram = exram;
        Mmc5PpuLink.chr0 = chr;
        Mmc5PpuLink.chr0Mask4K = 1;
        for (int i = 0; i < 8; i++) {
            Mmc5PpuLink.backgroundPatternMap[i] = patternRam + i * 1024;
            Mmc5PpuLink.spritePatternMap[i] = spriteChr + i * 1024;
        }
        // Bank 1 of the chip: tile 9 solid colour 3.
        for (int row = 0; row < 8; row++) {
            chr[4096 + 9 * 16 + row] = 0xFF;
            chr[4096 + 9 * 16 + row + 8] = 0xFF;
        }
    }
};

TEST_F(PpuMmc5, SpritesAndBackgroundUseTheirOwnMaps)
{
    for (int i = 0; i < 0x3C0; i++)
        NametableRam[i] = 2;
    for (int row = 0; row < 8; row++)
        spriteChr[5 * 16 + row + 8] = 0xFF;  // sprite tile 5: colour 2
    SpriteRam[4] = 9;
    SpriteRam[5] = 5;
    SpriteRam[6] = 0;
    SpriteRam[7] = 64;
    ppuState.mask = 0x1E;
    RunFrame();
    EXPECT_EQ(Colour(0, 10), 1);
    EXPECT_EQ(Colour(64, 10), 0x32);
}

TEST_F(PpuMmc5, ExtendedAttributesPickBankAndPalettePerTile)
{
    for (int i = 0; i < 0x3C0; i++)
        NametableRam[i] = 9;
    exram[0] = 0xC1;                         // palette 3, bank 1
    exram[1] = 0x41;                         // palette 1, bank 1
    exram[2] = 0x03;                         // bank 3 & mask 1 = bank 1
    Mmc5PpuLink.exramMode = 1;
    ppuState.mask = 0x0A;
    ppuState.ctrl = 0x10;                    // no effect on the extended path
    RunFrame();
    EXPECT_EQ(Colour(0, 0), 0x33);
    EXPECT_EQ(Colour(8, 0), 0x13);
    EXPECT_EQ(Colour(16, 0), 0x03);
    EXPECT_EQ(Colour(24, 0), 0x0F);          // bank 0: tile 9 empty
}

TEST_F(PpuMmc5, SplitOnTheLeftComesFromExramAndTheSplitBank)
{
    for (int i = 0; i < 960; i++)
        exram[i] = 9;
    Mmc5PpuLink.splitControl = 0x80 | 6;     // split on, left, boundary tile 6
    Mmc5PpuLink.splitBank = 1;
    ppuState.mask = 0x0A;
    RunFrame();
    // Tiles 0-5 of the line are split tiles: pixels 0-47.
    EXPECT_EQ(Colour(0, 50), 0x03);
    EXPECT_EQ(Colour(47, 50), 0x03);
    EXPECT_EQ(Colour(48, 50), 0x0F);
}

TEST_F(PpuMmc5, SplitWithExtendedModeFillsTheWholeLine)
{
    for (int i = 0; i < 960; i++)
        exram[i] = 9;
    Mmc5PpuLink.splitControl = 0x80 | 0x40 | 31;   // the boundary does not matter
    Mmc5PpuLink.exramMode = 1;
    Mmc5PpuLink.splitBank = 1;
    ppuState.mask = 0x0A;
    RunFrame();
    for (int x = 0; x < 256; x += 8)
        EXPECT_EQ(Colour(x, 120), 0x03) << x;
}

// The split bank register holds any value and ExRAM indices reach past 1 KiB at the
// right edge; both stay inside their memories (ASan checks the reads).
TEST_F(PpuMmc5, SplitBankAndExramIndicesStayInsideTheirMemories)
{
    for (int i = 0; i < 1024; i++)
        exram[i] = 0xFF;
    Mmc5PpuLink.splitControl = 0x80 | 0x40;  // right side: every tile a split tile
    Mmc5PpuLink.splitBank = 0x3F;
    Mmc5PpuLink.splitRowOffset = 29;         // row 29, the attribute row's last bytes
    ppuState.mask = 0x0A;
    RunFrame();
    EXPECT_EQ(Colour(0, 0) & 0x3F, Colour(0, 0));
}

TEST_F(PpuMmc5, GameGenieMenuUsesThePlainPaths)
{
    for (int i = 0; i < 0x3C0; i++)
        NametableRam[i] = 2;
    Mmc5PpuLink.exramMode = 1;
    gameGenieMode = 1;
    ppuState.mask = 0x0A;
    RunFrame();
    gameGenieMode = 0;
    EXPECT_EQ(Colour(0, 0), 1);              // tile 2 from ChrPageMap, palette 0
}

std::vector<int32_t> pixelsDone;
void RecordLinePiece(uint8_t *line, uint8_t *spriteLine, int32_t start, int32_t done)
{
    (void)spriteLine;
    (void)start;
    if (line && currentScanline == 30)
        pixelsDone.push_back(done);
}

TEST_F(PpuRender, InputLineHookSeesEachCatchUp)
{
    pixelsDone.clear();
    InputLineHook = RecordLinePiece;
    ppuState.mask = 0x08;
    int32_t dot = AtLineDot(30, 0, 150, [] { Ppu_CatchUp(); });
    RunFrame();
    ASSERT_EQ(pixelsDone.size(), 2u);
    EXPECT_EQ(pixelsDone[0], (dot >> 3) * 8 - 16);
    EXPECT_EQ(pixelsDone[1], 256);
}

} // namespace
