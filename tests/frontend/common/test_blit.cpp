// The pixel blitter and the Scale2x/Scale3x filters: stored output per pixel format,
// scale and filter (hq2x and hq3x included), and the rules the stored pictures rest on.
#include "frontend/common/blit.h"

#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "blit_golden.h"
#include "filters/scalex.h"

namespace {

constexpr int W = 40;                        // the test picture: a 40 x 30 corner of a frame
constexpr int H = 30;

HostColor TestColour(int i)
{
    return {(uint8_t)(i * 37 + 11), (uint8_t)(i * 91 + 13), (uint8_t)(i * 53 + 7), 0};
}

void FillPalette(HostColor palette[256])
{
    for (int i = 0; i < 256; i++)
        palette[i] = TestColour(i);
}

// Flat areas, a two-pixel diagonal, a disc, a checkerboard and scattered single pixels:
// every case the Scale rules tell apart. Indices above 0x7F test the pair tables' high byte.
std::vector<uint8_t> TestFrame(void)
{
    std::vector<uint8_t> frame(256 * 240, 0);
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            uint8_t v = 1;
            if (x == y || x == y + 1)
                v = 2;
            if ((x - 28) * (x - 28) + (y - 15) * (y - 15) < 64)
                v = 0x93;
            if (x < 8 && y > 20)
                v = (x + y) & 1 ? 4 : 5;
            if ((x * 7 + y * 3) % 29 == 0)
                v = 0xC5;
            frame[y * 256 + x] = v;
        }
    }
    return frame;
}

int MaskWidth(uint32_t mask, int *shift)
{
    *shift = 0;
    if (!mask)
        return 0;
    while (!(mask >> *shift & 1))
        (*shift)++;
    int bits = 0;
    while (mask >> (*shift + bits) & 1)
        bits++;
    return bits;
}

uint8_t Channel(uint32_t pixel, uint32_t mask)
{
    int shift;
    int bits = MaskWidth(mask, &shift);
    if (!bits)
        return 0;
    uint32_t v = (pixel & mask) >> shift;
    return (uint8_t)(bits >= 8 ? v >> (bits - 8) : v << (8 - bits));
}

struct Format {
    int bytes;                               // 1: an 8-bit surface through Blit_Indexed
    uint32_t r, g, b;
};

const Format INDEXED = {1, 0, 0, 0};
const Format RGB555 = {2, 0x7C00, 0x03E0, 0x001F};
const Format RGB565 = {2, 0xF800, 0x07E0, 0x001F};
const Format RGB24 = {3, 0xFF0000, 0x00FF00, 0x0000FF};
const Format RGB32 = {4, 0xFF0000, 0x00FF00, 0x0000FF};
const Format BGR32 = {4, 0x0000FF, 0x00FF00, 0xFF0000};

uint32_t ReadPixel(const uint8_t *p, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; i--)
        v = v << 8 | p[i];
    return v;
}

// The surface as RGB: indices through the palette, pixels through the masks.
std::string SurfaceRgb(const uint8_t *pixels, int pitch, int w, int h, const Format &format,
                       const HostColor palette[256])
{
    std::string rgb;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            const uint8_t *p = pixels + (size_t)y * pitch + (size_t)x * format.bytes;
            uint8_t r, g, b;
            if (format.bytes == 1) {
                r = palette[*p].r;
                g = palette[*p].g;
                b = palette[*p].b;
            } else {
                uint32_t v = ReadPixel(p, format.bytes);
                r = Channel(v, format.r);
                g = Channel(v, format.g);
                b = Channel(v, format.b);
            }
            rgb += (char)r;
            rgb += (char)g;
            rgb += (char)b;
        }
    }
    return rgb;
}

// A destination with 12 spare bytes after each row (they must stay 0).
struct Surface {
    int w, h, pitch;
    std::vector<uint8_t> pixels;
    Surface(int width, int height, int bytes, uint8_t fill = 0)
        : w(width), h(height), pitch(width * bytes + 12),
          pixels((size_t)pitch * height, fill) {}
};

class BlitTest : public ::testing::Test {
  protected:
    void TearDown() override { Blit_Shutdown(); }
};

struct GoldenCase {
    const char *name;
    Format format;
    int effects;
    int filter;
    int scale;
    const char *md5;
};

// clang-format off
const GoldenCase GOLDEN_CASES[] = {
    // name                   format   effects                     filter          scale
    {"blit_idx8_x1",           INDEXED, 0,                           FILTER_NONE,    1,
     "0c86d52e07d8d78a01174fa83a688c2e"},
    {"blit_idx8_x2",           INDEXED, 0,                           FILTER_NONE,    2,
     "aa5487a4f432af1bbdcf30fc09991310"},
    {"blit_idx8_x3_scan",      INDEXED, BLIT_SCANLINES,              FILTER_NONE,    3,
     "63630df32982788a7dd59e191481d578"},
    {"blit_idx8_scale2x",      INDEXED, 0,                           FILTER_SCALE2X, 2,
     "4388d3282e690ed3ec354c280de2e278"},
    {"blit_idx8_scale3x",      INDEXED, 0,                           FILTER_SCALE3X, 3,
     "0a3d1df356a8fc2ebc5dbbfec995d422"},
    {"blit_rgb555_x1",         RGB555,  0,                           FILTER_NONE,    1,
     "06ab04b0e628a848c7504a5043327165"},
    {"blit_rgb565_x1",         RGB565,  0,                           FILTER_NONE,    1,
     "1fe1ec328bc8dad65fe1f64364ce633d"},
    {"blit_rgb565_x1_blend",   RGB565,  BLIT_BLEND,                  FILTER_NONE,    1,
     "ef7a6027c6de1bc132d3fc8df3f6985c"},
    {"blit_rgb565_x2_scan",    RGB565,  BLIT_SCANLINES,              FILTER_NONE,    2,
     "56158ce59b817393cc18af0aacfc6401"},
    {"blit_rgb565_scale2x",    RGB565,  0,                           FILTER_SCALE2X, 2,
     "9b50777d1e3436625aa8c2c432625831"},
    {"blit_rgb565_scale3x",    RGB565,  0,                           FILTER_SCALE3X, 3,
     "cae4ce9d7026f9a40eebbf5e11114ec7"},
    {"blit_rgb24_x1",          RGB24,   0,                           FILTER_NONE,    1,
     "46b435b1e847999351b22c6748c3c557"},
    {"blit_rgb24_x3",          RGB24,   0,                           FILTER_NONE,    3,
     "52c9c2951edd6997927735ef1c5fa4ee"},
    {"blit_rgb24_x1_blend",    RGB24,   BLIT_BLEND,                  FILTER_NONE,    1,
     "7250b15875415b9acac24d9426f3e2c1"},
    {"blit_rgb24_scale2x",     RGB24,   0,                           FILTER_SCALE2X, 2,
     "5cc899109da70406f48194aec7fa6ddc"},
    {"blit_rgb24_scale3x",     RGB24,   0,                           FILTER_SCALE3X, 3,
     "ab1bc286c64d7556ffa7d7d26c006a68"},
    {"blit_rgb32_x1",          RGB32,   0,                           FILTER_NONE,    1,
     "026e8b6389f6e255409bcc094dc8520f"},
    {"blit_bgr32_x1",          BGR32,   0,                           FILTER_NONE,    1,
     "8addef6104ac538e427bebff8abe20ba"},
    {"blit_rgb32_x2",          RGB32,   0,                           FILTER_NONE,    2,
     "c4900ca584daf122508372a73feb9318"},
    {"blit_rgb32_x2_blend",    RGB32,   BLIT_BLEND,                  FILTER_NONE,    2,
     "a40ed89b2715f56cc8ba2884326b438e"},
    {"blit_rgb32_x3_scan",     RGB32,   BLIT_SCANLINES | BLIT_BLEND, FILTER_NONE,    3,
     "60880c02ba9fbb62de9f016982bccc3b"},
    {"blit_rgb32_scale2x",     RGB32,   0,                           FILTER_SCALE2X, 2,
     "f41d6309a8067d9307300d9af580744c"},
    {"blit_rgb32_scale3x",     RGB32,   0,                           FILTER_SCALE3X, 3,
     "cf81438d53f2e1f1045cf6e5faf6990e"},
    // hq2x and hq3x: straight into 32-bit surfaces, through hqOutput into the others.
    {"blit_rgb565_hq2x",       RGB565,  0,                           FILTER_HQ2X,    2,
     "2fcdefc852b8052de032d42ce9f48553"},
    {"blit_rgb555_hq3x",       RGB555,  0,                           FILTER_HQ3X,    3,
     "80f0aa6211a43523986c5174bb289796"},
    {"blit_rgb24_hq2x",        RGB24,   0,                           FILTER_HQ2X,    2,
     "f05ce23916bd7a8286bb05db09935a90"},
    {"blit_rgb24_hq3x",        RGB24,   0,                           FILTER_HQ3X,    3,
     "3dbc7919c78da6f5ff388eb8565004b4"},
    {"blit_rgb32_hq2x",        RGB32,   BLIT_BLEND | BLIT_SCANLINES, FILTER_HQ2X,    2,   // effects are dropped
     "d91ff03eb42b95ca8dfa71346b2e8ba2"},
    {"blit_rgb32_hq3x",        RGB32,   0,                           FILTER_HQ3X,    3,
     "210ab794c3bbb652cf854e1c7f070823"},
};
// clang-format on

TEST_F(BlitTest, OutputMatchesTheStoredPictures)
{
    HostColor palette[256];
    FillPalette(palette);
    std::vector<uint8_t> frame = TestFrame();
    for (const GoldenCase &c : GOLDEN_CASES) {
        SCOPED_TRACE(c.name);
        Surface out(W * c.scale, H * c.scale, c.format.bytes);
        if (c.format.bytes == 1) {
            Blit_Indexed(frame.data(), out.pixels.data(), W, H, out.pitch, c.scale, c.scale,
                         c.effects, c.filter);
        } else {
            ASSERT_EQ(Blit_Init(c.format.bytes, c.format.r, c.format.g, c.format.b, c.effects,
                                c.filter), 1);
            Blit_SetPalette(palette);
            Blit_TrueColor(frame.data(), out.pixels.data(), W, H, out.pitch, c.scale, c.scale);
            Blit_Shutdown();
        }
        for (int y = 0; y < out.h; y++)
            for (int k = 0; k < 12; k++)
                ASSERT_EQ(out.pixels[(size_t)y * out.pitch + out.pitch - 12 + k], 0)
                    << "written past the row, row " << y;
        BlitGolden_Check(c.name, c.md5, out.pixels.data(), out.pixels.size(),
                         SurfaceRgb(out.pixels.data(), out.pitch, out.w, out.h, c.format, palette),
                         out.w, out.h);
    }
}

uint16_t Colour565(const HostColor &c)
{
    return (uint16_t)((c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3));
}

TEST_F(BlitTest, SixteenBitPixelsComeTwoPerLookupLeftPixelFirst)
{
    HostColor palette[256];
    FillPalette(palette);
    ASSERT_EQ(Blit_Init(2, RGB565.r, RGB565.g, RGB565.b, 0, FILTER_NONE), 1);
    Blit_SetPalette(palette);
    std::vector<uint8_t> frame(256, 0);
    const uint8_t row[5] = {0x01, 0xC2, 0x83, 0x04, 0xFF};   // odd width: the last one alone
    std::memcpy(frame.data(), row, sizeof row);
    Surface out(5, 1, 2);
    Blit_TrueColor(frame.data(), out.pixels.data(), 5, 1, out.pitch, 1, 1);
    for (int x = 0; x < 5; x++) {
        uint16_t pixel;
        std::memcpy(&pixel, &out.pixels[2 * x], 2);
        EXPECT_EQ(pixel, Colour565(palette[row[x]])) << "pixel " << x;
    }
    EXPECT_EQ(out.pixels[10], 0) << "nothing after the last pixel";
}

TEST_F(BlitTest, ScanlinesWriteTwoRowsOfThreeAndLeaveTheThird)
{
    HostColor palette[256];
    FillPalette(palette);
    std::vector<uint8_t> frame(256 * 2, 7);
    for (const Format &format : {INDEXED, RGB32}) {
        SCOPED_TRACE(format.bytes);
        Surface out(4 * 3, 2 * 3, format.bytes, 0xEE);
        if (format.bytes == 1) {
            Blit_Indexed(frame.data(), out.pixels.data(), 4, 2, out.pitch, 3, 3, BLIT_SCANLINES,
                         FILTER_NONE);
        } else {
            ASSERT_EQ(Blit_Init(4, format.r, format.g, format.b, BLIT_SCANLINES, FILTER_NONE), 1);
            Blit_SetPalette(palette);
            Blit_TrueColor(frame.data(), out.pixels.data(), 4, 2, out.pitch, 3, 3);
        }
        for (int y = 0; y < 6; y++) {
            bool untouched = y % 3 == 2;
            const uint8_t *p = &out.pixels[(size_t)y * out.pitch];
            EXPECT_EQ(p[0] == 0xEE && p[12 * format.bytes - 1] == 0xEE, untouched) << "row " << y;
        }
    }
}

TEST_F(BlitTest, BlendTakesIndexZeroBeforeEachRow)
{
    HostColor palette[256];
    FillPalette(palette);
    ASSERT_EQ(Blit_Init(4, RGB32.r, RGB32.g, RGB32.b, BLIT_BLEND, FILTER_NONE), 1);
    Blit_SetPalette(palette);
    std::vector<uint8_t> frame(256 * 2, 0);
    frame[0] = 9;
    frame[1] = 3;
    frame[256] = 3;
    Surface out(2 * 2, 2 * 2, 4);
    Blit_TrueColor(frame.data(), out.pixels.data(), 2, 2, out.pitch, 2, 2);
    auto blend = [&](int prev, int cur) {
        const HostColor &p = palette[prev], &c = palette[cur];
        return (uint32_t)((p.r + 4 * c.r) / 5) << 16 | (uint32_t)((p.g + 4 * c.g) / 5) << 8 |
               (uint32_t)((p.b + 9 * c.b) / 10);
    };
    auto at = [&](int x, int y) {
        uint32_t v;
        std::memcpy(&v, &out.pixels[(size_t)y * out.pitch + 4 * x], 4);
        return v;
    };
    for (int y = 0; y < 2; y++) {                        // both copies of the row
        EXPECT_EQ(at(0, y), blend(0, 9));
        EXPECT_EQ(at(1, y), blend(0, 9)) << "repeated across";
        EXPECT_EQ(at(2, y), blend(9, 3));
    }
    EXPECT_EQ(at(0, 2), blend(0, 3)) << "the next row starts from 0 again";
}

TEST_F(BlitTest, ScaleFiltersDrawNothingAtOtherScales)
{
    std::vector<uint8_t> frame = TestFrame();
    struct { int filter, scale; } cases[] = {
        {FILTER_SCALE2X, 3}, {FILTER_SCALE2X, 1}, {FILTER_SCALE3X, 2}, {FILTER_SCALE3X, 4},
    };
    HostColor palette[256];
    FillPalette(palette);
    for (auto c : cases) {
        SCOPED_TRACE(c.filter * 10 + c.scale);
        Surface indexed(W * 4, H * 4, 1, 0xEE);
        Blit_Indexed(frame.data(), indexed.pixels.data(), W, H, indexed.pitch, c.scale, c.scale,
                     0, c.filter);
        EXPECT_EQ(std::vector<uint8_t>(indexed.pixels.size(), 0xEE), indexed.pixels);
        ASSERT_EQ(Blit_Init(4, RGB32.r, RGB32.g, RGB32.b, 0, c.filter), 1);
        Blit_SetPalette(palette);
        Surface deep(W * 4, H * 4, 4, 0xEE);
        Blit_TrueColor(frame.data(), deep.pixels.data(), W, H, deep.pitch, c.scale, c.scale);
        EXPECT_EQ(std::vector<uint8_t>(deep.pixels.size(), 0xEE), deep.pixels);
        Blit_Shutdown();
    }
}

// A diagonal of two colours: the published rules round the corners that meet it.
TEST(ScaleX, DiagonalCornersFollowThePublishedRules)
{
    const uint8_t source[2 * 2] = {1, 0, 0, 1};
    uint8_t out2[4 * 4];
    Scale2x_Scale(source, 2, out2, 4, 2, 2);
    const uint8_t expected2[4 * 4] = {
        1, 1, 0, 0,
        1, 0, 1, 0,
        0, 1, 0, 1,
        0, 0, 1, 1,
    };
    EXPECT_EQ(0, std::memcmp(out2, expected2, sizeof out2));
    uint8_t out3[6 * 6];
    Scale3x_Scale(source, 2, out3, 6, 2, 2);
    const uint8_t expected3[6 * 6] = {
        1, 1, 1, 0, 0, 0,
        1, 1, 0, 1, 0, 0,
        1, 0, 0, 1, 1, 0,
        0, 1, 1, 0, 0, 1,
        0, 0, 1, 0, 1, 1,
        0, 0, 0, 1, 1, 1,
    };
    EXPECT_EQ(0, std::memcmp(out3, expected3, sizeof out3));
}

// The display allows a single drawn line: the filters then read only that line (the
// buffers end exactly where the picture does, so a read past it trips the sanitizer).
TEST_F(BlitTest, ScaleFiltersStayInsideTinyPictures)
{
    HostColor palette[256];
    FillPalette(palette);
    struct { int w, h; } sizes[] = {{1, 1}, {2, 1}, {7, 1}, {1, 3}, {256, 1}};
    for (auto size : sizes) {
        for (int filter : {FILTER_SCALE2X, FILTER_SCALE3X}) {
            SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h) + " filter " +
                         std::to_string(filter));
            int factor = Blit_FilterFactor(filter);
            size_t bytes = (size_t)256 * (size.h - 1) + size.w;
            std::unique_ptr<uint8_t[]> source(new uint8_t[bytes]);
            for (size_t i = 0; i < bytes; i++)
                source[i] = (uint8_t)(i * 5 % 3);
            Surface out(size.w * factor, size.h * factor, 1);
            Blit_Indexed(source.get(), out.pixels.data(), size.w, size.h, out.pitch, factor,
                         factor, 0, filter);
            // One row or one column has no corner to round: plain enlargement.
            if (size.h == 1 || size.w == 1) {
                for (int y = 0; y < out.h; y++)
                    for (int x = 0; x < out.w; x++)
                        ASSERT_EQ(out.pixels[(size_t)y * out.pitch + x],
                                  source[(size_t)(y / factor) * 256 + x / factor]);
            }
            ASSERT_EQ(Blit_Init(3, RGB24.r, RGB24.g, RGB24.b, 0, filter), 1);
            Blit_SetPalette(palette);
            Surface deep(size.w * factor, size.h * factor, 3);
            Blit_TrueColor(source.get(), deep.pixels.data(), size.w, size.h, deep.pitch, factor,
                           factor);
            std::string shown =
                SurfaceRgb(deep.pixels.data(), deep.pitch, deep.w, deep.h, RGB24, palette);
            EXPECT_TRUE(shown ==
                        SurfaceRgb(out.pixels.data(), out.pitch, out.w, out.h, INDEXED, palette));
            Blit_Shutdown();
        }
    }
}

// The blitter's side of hq2x and hq3x: RGB565 input, 32-bit output straight into the
// surface, through hqOutput and the target's masks otherwise; on a flat picture every
// pixel is the colour as the surface holds it.
TEST_F(BlitTest, HqFiltersConvertThroughRgb565ToEverySurface)
{
    HostColor palette[256] = {};
    palette[6] = {0xF8, 0x84, 0x10, 0};      // exact in RGB565
    std::vector<uint8_t> frame(256 * 240, 6);
    for (int filter : {FILTER_HQ2X, FILTER_HQ3X}) {
        int factor = Blit_FilterFactor(filter);
        for (const Format &format : {RGB565, RGB555, RGB24, RGB32}) {
            SCOPED_TRACE(std::to_string(filter) + " " + std::to_string(format.bytes) + " " +
                         std::to_string(format.r));
            ASSERT_EQ(Blit_Init(format.bytes, format.r, format.g, format.b, 0, filter), 1);
            EXPECT_EQ(blitState.bytesPerPixel, 2);
            EXPECT_EQ(blitState.hqOutput != nullptr, format.bytes < 4);
            Blit_SetPalette(palette);
            Surface out(256 * factor, 240 * factor, format.bytes);
            Blit_TrueColor(frame.data(), out.pixels.data(), 256, 240, out.pitch, factor, factor);
            std::string rgb =
                SurfaceRgb(out.pixels.data(), out.pitch, out.w, out.h, format, palette);
            uint8_t r = 0xF8, g = format.r == 0x7C00 ? 0x80 : 0x84;   // 5-bit green drops a bit
            std::string expected;
            for (int i = 0; i < out.w * out.h; i++)
                expected += std::string{(char)r, (char)g, (char)0x10};
            EXPECT_TRUE(rgb == expected) << "the picture is not one plain colour";
            Blit_Shutdown();
        }
    }
    EXPECT_EQ(Blit_Init(1, 0, 0, 0, 0, FILTER_HQ2X), 0);
}

TEST_F(BlitTest, InitRefusesSizesItCannotDraw)
{
    for (int bytes : {0, 1, 5})
        for (int filter : {FILTER_NONE, FILTER_SCALE2X, FILTER_HQ3X})
            EXPECT_EQ(Blit_Init(bytes, 0xF800, 0x07E0, 0x001F, 0, filter), 0);
    EXPECT_EQ(Blit_Init(4, 0xFF0000, 0xFF00, 0xFF, 0, 7), 0) << "unknown filter id";
    EXPECT_EQ(blitState.colorTable, nullptr);
    // A blit without a table draws nothing.
    std::vector<uint8_t> frame(256, 1);
    Surface out(4, 1, 4, 0xEE);
    Blit_TrueColor(frame.data(), out.pixels.data(), 4, 1, out.pitch, 1, 1);
    EXPECT_EQ(out.pixels[0], 0xEE);
    Blit_Shutdown();
    Blit_Shutdown();
}

TEST(BlitMasks, ShiftsAndFirstBits)
{
    const uint32_t masks[3] = {0xF800, 0x03E0, 0};
    int shifts[3], first[3];
    Blit_MaskShifts(masks, shifts, first);
    EXPECT_EQ(shifts[0], 3);
    EXPECT_EQ(first[0], 11);
    EXPECT_EQ(shifts[1], 3);
    EXPECT_EQ(first[1], 5);
    EXPECT_EQ(shifts[2], 8);
    EXPECT_EQ(first[2], -1);
}

}  // namespace
