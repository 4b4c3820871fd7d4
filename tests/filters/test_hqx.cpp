// hq2x and hq3x: reference pictures given by their generators and the MD5 of the right
// output, small pictures worked by hand, the difference test at its thresholds, the edge
// rule, the blitter's hq path giving the same pictures in 16 and 32 bits, and the cases
// in the tree being what the generator makes of the rule tables.
#include "filters/hqx.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

#include "core/files/md5.h"
#include "frontend/common/blit.h"

namespace {

struct Picture {
    int w, h;
    std::vector<uint16_t> pixels;
};

std::string Md5Hex(const void *data, size_t size)
{
    Md5Context context;
    Md5_Init(&context);
    Md5_Update(&context, (const uint8_t *)data, (uint32_t)size);
    uint8_t digest[16];
    Md5_Final(&context, digest);
    std::string text;
    char hex[3];
    for (uint8_t byte : digest) {
        std::snprintf(hex, sizeof hex, "%02x", byte);
        text += hex;
    }
    return text;
}

// The output as 32-bit little-endian words, or each word cut to RGB565.
std::string OutputMd5(const std::vector<uint32_t> &out, bool as565)
{
    if (!as565)
        return Md5Hex(out.data(), out.size() * 4);
    std::vector<uint16_t> reduced;
    for (uint32_t p : out)
        reduced.push_back((uint16_t)((p >> 19 & 0x1F) << 11 | (p >> 10 & 0x3F) << 5 | (p >> 3 & 0x1F)));
    return Md5Hex(reduced.data(), reduced.size() * 2);
}

struct XorShift {
    uint32_t s;
    uint32_t Next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
};

//                      grey128 grey168 grey88  white   black   red     blue  green-grey
const uint16_t P[10] = {0x8410, 0xAD55, 0x5ACB, 0xFFFF, 0x0000, 0xF800, 0x001F, 0x85D0,
                        0xE71C, 0x2104};
//                      grey224 grey32

// The tiles picture: 16 x 128 tiles of 3 x 3 around a grey-128 centre, tile number n
// having pattern n % 256, its neighbours drawn from colours close to the centre (S) or
// different from it (D).
Picture TilesPicture(uint32_t seed)
{
    Picture pic{48, 384, std::vector<uint16_t>(48 * 384)};
    XorShift rng{seed};
    const uint16_t S[3] = {P[0], P[1], P[2]};
    const uint16_t D[6] = {P[3], P[4], P[5], P[7], P[8], P[9]};
    const int dx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
    const int dy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
    for (int ty = 0; ty < 128; ty++) {
        for (int tx = 0; tx < 16; tx++) {
            int pattern = (ty * 16 + tx) % 256;
            int cx = 3 * tx + 1, cy = 3 * ty + 1;
            pic.pixels[cy * 48 + cx] = P[0];
            for (int k = 0; k < 8; k++) {
                uint32_t v = rng.Next();
                uint16_t colour = pattern >> k & 1 ? D[v % 6] : S[v % 3];
                pic.pixels[(cy + dy[k]) * 48 + cx + dx[k]] = colour;
            }
        }
    }
    return pic;
}

Picture MakePicture(const std::string &name, int w, int h)
{
    static const std::map<std::string, uint32_t> SEEDS = {
        {"rand4", 1},  {"rand8", 2},   {"sparse", 3},  {"rand565", 4},  {"tiles", 13},
        {"noise", 11}, {"tiny1x1", 6}, {"col1x7", 7},  {"row9x1", 8},   {"small2x2", 9},
        {"small3x2", 10},
    };
    if (name == "tiles")
        return TilesPicture(13);
    auto seed = SEEDS.find(name);
    XorShift rng{seed != SEEDS.end() ? seed->second : 0};
    Picture pic{w, h, std::vector<uint16_t>((size_t)w * h)};
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            uint16_t v = 0;
            if (name == "rand4") {
                v = P[rng.Next() % 4];
            } else if (name == "sparse") {
                uint32_t r = rng.Next();
                v = r % 8 == 0 ? P[3 + (r / 8) % 5] : P[0];
            } else if (name == "rand565") {
                v = (uint16_t)(rng.Next() >> 16);
            } else if (name == "checker1") {
                v = (x + y) % 2 ? P[3] : P[4];
            } else if (name == "checker2") {
                v = (x / 2 + y / 2) % 2 ? P[5] : P[0];
            } else if (name == "diag") {
                v = (x + y) % 4 == 0 ? P[4] : ((x + h - y) % 6 == 0 ? P[5] : P[0]);
            } else if (name == "gradient") {
                int r5 = x * 31 / (w - 1), g6 = y * 63 / (h - 1), b5 = (x + y) * 31 / (w + h - 2);
                v = (uint16_t)(r5 << 11 | g6 << 5 | b5);
            } else if (name == "noise") {
                uint32_t n = rng.Next();
                v = (uint16_t)((10 + n % 13) << 11 | (20 + (n >> 8) % 25) << 5 | (10 + (n >> 16) % 13));
            } else {                         // rand8 and the small border pictures
                v = P[rng.Next() % 8];
            }
            pic.pixels[(size_t)y * w + x] = v;
        }
    }
    return pic;
}

// Output buffers exactly the picture's size, so a read or write outside trips the
// sanitizer.
std::vector<uint32_t> Scale(const Picture &pic, int factor)
{
    std::vector<uint16_t> source(pic.pixels);
    std::vector<uint32_t> out((size_t)pic.w * pic.h * factor * factor, 0xDEADBEEF);
    if (factor == 2)
        Hq2x_Scale(source.data(), out.data(), pic.w, pic.h, pic.w * 2 * 4);
    else
        Hq3x_Scale(source.data(), out.data(), pic.w, pic.h, pic.w * 3 * 4);
    return out;
}

class HqTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(Hq2x_BuildTables(), 1);
        ASSERT_EQ(Hq3x_BuildTables(), 1);
    }
    void TearDown() override
    {
        Hq2x_FreeTables();
        Hq3x_FreeTables();
    }
};

struct VectorCase {
    const char *name;
    int w, h;
    const char *input, *hq2x, *hq3x, *hq2xAs565, *hq3xAs565;
};

// clang-format off
const VectorCase VECTORS[] = {
    // name, size, MD5 of: the RGB565 input, the hq2x and hq3x output (32-bit words), the
    // same output cut to RGB565
    {"rand4", 64, 48, "db300f3b6fa7aa576c0ea23831435118",
     "dbbe7880a9bf7f6309abbd72c26add6a", "332d645f7d8fe06c2fe148011b922104",
     "16dbc29cbb3fc0740fc23063426566e2", "127421ca225be0ce7ba6c3454b802b8d"},
    {"rand8", 64, 48, "84a1b8eaaf593ba4daef279626c3c64d",
     "05dcae1ee45bf1875b7c2cc5033822a5", "89296fc148f72e9103eb78d358cd623d",
     "0d6e46a092b0dc11910fe4fb947dbab8", "46f250267b5f43559ccef37194ad5cf0"},
    {"sparse", 64, 48, "0aff7f4210470e0a046b2f8132e24cfb",
     "73aedf887f15a6b33dd2cbb9e16874b0", "b16aa3924bfbea29f43a1c443a933cc5",
     "5f1c37a42ed51c61ab06feecfbc7a152", "13d8d3e991b3ab6972edc9d1ac03f0a0"},
    {"rand565", 32, 32, "1638849a21eedfd0b64e986e5683aee1",
     "2a102f35b069a4daeeeb7c9d9e75624f", "e181c9eee44948c7deb4b19e64ee96c1",
     "a3179e09f594887327faa0dda42f4bf1", "a2b6e09e31bfd6b1659f10b70603215a"},
    {"checker1", 16, 16, "ba8c9444bc2673a601e6cbeaa9bd313e",
     "356ab988787430a6d6c35ee27f1eb79f", "e50ad60441331a5730ed883755d50640",
     "4e1484cbde3a6fa6d8aa55914c55afc4", "adebc18103324eee80f7203d1e55b995"},
    {"checker2", 16, 16, "d31ad74d8947e6ac784a1012e2ee8584",
     "4cff7c52d6317efbe71749f2f467d58b", "134f486b6265a5d695e1b1eaf6976283",
     "d5aca255ba665ea5a9f2df1db304e1eb", "0b9d3c1b280caf298e8015396ff922b0"},
    {"diag", 32, 24, "ab78f820681ec352b159ae22bab5d219",
     "e996a6246fe452208f9741a8a56b7e40", "d7cd436a90b5fa0d6c2043aa4bad111e",
     "042d059b622273c6782f282d4a076ee1", "950b390b790ec9839a305570f84dd7a2"},
    {"gradient", 40, 30, "4172c15120579f894c65d83d45b33e9b",
     "4da6af8a282a07bed3d8c7f9d26ead18", "31b24137012439c4909b01780aa08c51",
     "6a64a004dda54e5d5bc43509c5c453fc", "02169c0bb630f39b0ca19bf9a1b6b6e6"},
    {"tiles", 48, 384, "4f7f6678f5a2e9fd2572a7df4ced55aa",
     "bda3d3153055cd13ec4d4d6d86f6cc5b", "c0dc7dcb3e1e5c60fa28b5c0b4c3f489",
     "ff28cdd4c3822bf88c71de884f7d3f0d", "587a7bfc440673f86957565d4ff253c6"},
    {"noise", 64, 48, "8c38dc9449cbd1fa5cc5e41370bc981b",
     "9765a0b5ed8da9c60c8d8562a416d0f5", "1146c4bfaa9b9e4248fb1decfec5e27f",
     "cab850d138087aa0cedafe8b7ae466ba", "acaf669fb56ab284302c644e4621a0fa"},
    {"tiny1x1", 1, 1, "3726312af62aec86b64a7708d5751787",
     "42982669b9971b75300118bc2ce2af64", "376c7b51017dcc7e7383396abf3854aa",
     "bca5b694429af57ccbfc1fe933bd4d07", "4fbe4a2ff6cf0e1cf33a7179bd478940"},
    {"col1x7", 1, 7, "bf4fb0cb75b644673eb928a1c843fc72",
     "9612099757280561d4eb3144ff58df6d", "02d6014764fac92c1e070a694ece443a",
     "7b4f0cd648ca3cea12617a953e141ac9", "dc04aed8ac338af5440c3c1de61c295d"},
    {"row9x1", 9, 1, "9ea087ff69aeba773af4f389cdc09f06",
     "3cb0340d41ce391f3f4c44b6dcc80796", "daa9fe9320819b6e7bab1668598147a6",
     "fc0d570ac30da88204778a308996c761", "ff7660874e3f98c1117fdd2d78ba3b1e"},
    {"small2x2", 2, 2, "3fb88fbf0c38c48d3bea8c8e05d1ee7e",
     "f10ef5cfb417771e3284d18610c2ab80", "cf73a6a3857fa412acfb44beb3195fe3",
     "45cfa01884e9dfd9ab2638d1737bd17f", "b533388cb7b8bff2eed8af677587d1dd"},
    {"small3x2", 3, 2, "ee57592b78bf773459a9ba48337dd473",
     "b68cf93cf80722a54c458e2037e41374", "57c377f8d50740efc3205d90a010b766",
     "8a7a3c3b92b8d8ceb5a722f666cd7d9c", "5f5bcebb1276961bd667ed026be7287c"},
};
// clang-format on

TEST_F(HqTest, ReferencePicturesComeOutAsStored)
{
    for (const VectorCase &c : VECTORS) {
        SCOPED_TRACE(c.name);
        Picture pic = MakePicture(c.name, c.w, c.h);
        ASSERT_EQ(Md5Hex(pic.pixels.data(), pic.pixels.size() * 2), c.input) << "the generator";
        std::vector<uint32_t> out2 = Scale(pic, 2), out3 = Scale(pic, 3);
        EXPECT_EQ(OutputMd5(out2, false), c.hq2x);
        EXPECT_EQ(OutputMd5(out3, false), c.hq3x);
        EXPECT_EQ(OutputMd5(out2, true), c.hq2xAs565);
        EXPECT_EQ(OutputMd5(out3, true), c.hq3xAs565);
    }
}

// The block of source pixel (bx, by), row-major.
std::vector<uint32_t> Block(const std::vector<uint32_t> &out, const Picture &pic, int factor,
                            int bx, int by)
{
    std::vector<uint32_t> block;
    for (int r = 0; r < factor; r++)
        for (int k = 0; k < factor; k++)
            block.push_back(out[(size_t)(by * factor + r) * pic.w * factor + bx * factor + k]);
    return block;
}

struct HandCase {
    const char *what;
    Picture pic;
    int bx, by;
    std::vector<uint32_t> hq2x, hq3x;
};

TEST_F(HqTest, SmallPicturesWorkedByHand)
{
    const uint32_t R = 0xF80000;
    const HandCase cases[] = {
        {"a flat picture is its own colour, enlarged", {2, 2, {P[5], P[5], P[5], P[5]}}, 0, 0,
         {R, R, R, R}, {R, R, R, R, R, R, R, R, R}},
        // Grey 168 between greys 128 is close to them: pattern 0, every pixel mixed; above
        // and below are the pixel itself.
        {"close neighbours", {3, 1, {P[0], P[1], P[0]}}, 1, 0,
         {0x9E9E9E, 0x9E9E9E, 0x9E9E9E, 0x9E9E9E},
         {0x9E9E9E, 0xA8A8A8, 0x9E9E9E, 0x9E9E9E, 0xA8A8A8, 0x9E9E9E, 0x9E9E9E, 0xA8A8A8,
          0x9E9E9E}},
        // One white pixel in grey: every neighbour differs (pattern 255), and as no two
        // edge neighbours differ from each other the corners take a little grey.
        {"one differing pixel", {3, 3, {P[0], P[0], P[0], P[0], P[3], P[0], P[0], P[0], P[0]}},
         1, 1, {0xE9ECE9, 0xE9ECE9, 0xE9ECE9, 0xE9ECE9},
         {0xBCBEBC, 0xF8FCF8, 0xBCBEBC, 0xF8FCF8, 0xF8FCF8, 0xF8FCF8, 0xBCBEBC, 0xF8FCF8,
          0xBCBEBC}},
        // Red with black above and white around: white and black differ, so the top
        // stays red; white meets white at the bottom corners, which mix.
        {"edge neighbours that differ", {3, 3, {P[3], P[4], P[3], P[3], P[5], P[3], P[3], P[3], P[3]}},
         1, 1, {R, R, 0xF81F1F, 0xF81F1F},
         {R, R, R, R, R, R, 0xF87E7C, R, 0xF87E7C}},
    };
    for (const HandCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Block(Scale(c.pic, 2), c.pic, 2, c.bx, c.by), c.hq2x);
        EXPECT_EQ(Block(Scale(c.pic, 3), c.pic, 3, c.bx, c.by), c.hq3x);
    }
    // A flat picture stays flat all over, borders included.
    Picture flat{5, 4, std::vector<uint16_t>(20, P[7])};
    for (int factor : {2, 3})
        for (uint32_t p : Scale(flat, factor))
            ASSERT_EQ(p, 0x80B880u);
}

TEST_F(HqTest, ColoursAndYuvFromRgb565)
{
    for (const HqTables *tables : {&hq2xTables, &hq3xTables}) {
        EXPECT_EQ(tables->HqColorTable[0xFFFF], 0xF8FCF8u) << "white: 248, 252, 248";
        EXPECT_EQ(tables->HqColorTable[0x0821], 0x080408u) << "the lowest bit of each";
        EXPECT_EQ(tables->HqYuvTable[0x0000], 0x008080u);
        // r 248, g 252, b 248: Y 187, U 128, V 128 + 8 / 8.
        EXPECT_EQ(tables->HqYuvTable[0xFFFF], 0xBB8081u);
        // Blue alone: U below 128 by an arithmetic shift (-248 >> 2 = -62, -248 >> 3 = -31).
        EXPECT_EQ(tables->HqYuvTable[0x001F], (uint32_t)(62 << 16 | 66 << 8 | 97));
    }
    Picture white{1, 1, {0xFFFF}};
    for (int factor : {2, 3})
        for (uint32_t p : Scale(white, factor))
            EXPECT_EQ(p, 0xF8FCF8u);
}

// Each threshold is a strict "more than": 48 apart in Y, 7 in U and 6 in V still count as
// the same colour.
TEST_F(HqTest, DifferenceTestThresholds)
{
    struct { uint32_t a, b; bool differ; } words[] = {
        {0x108080, 0x408080, false}, {0x108080, 0x418080, true}, {0x408080, 0x108080, false},
        {0x418080, 0x108080, true},  {0x508780, 0x508080, false}, {0x508880, 0x508080, true},
        {0x508079, 0x508080, true},  {0x50807A, 0x508080, false}, {0x508086, 0x508080, false},
        {0x508087, 0x508080, true},  {0x308080, 0x608780, false},
    };
    for (auto w : words)
        EXPECT_EQ(Hq_Differ(w.a, w.b), w.differ) << std::hex << w.a << " " << w.b;
    // Colours against black, through the tables: Y 48 (0x4208) is close and Y 49 (0x4228)
    // is not; red 24 gives U 6 (close), red 32 U 8; green 24 gives V 6 (close), 28 V 7.
    struct { uint16_t colour; bool differ; } colours[] = {
        {0x4208, false}, {0x4228, true}, {0x1800, false}, {0x2000, true},
        {0x00C0, false}, {0x00E0, true},
    };
    const uint32_t *yuv = hq2xTables.HqYuvTable;
    for (auto c : colours) {
        EXPECT_EQ(Hq_Differ(yuv[c.colour], yuv[0]), c.differ) << std::hex << c.colour;
        // And in a picture: black beside the colour mixes with it only when they are
        // close (pattern 0 mixes the right neighbour into the top right pixel); when they
        // differ the case of pattern 148 leaves black's top right pixel black.
        Picture pair{2, 1, {0x0000, c.colour}};
        uint32_t topRight = Scale(pair, 2)[1];
        EXPECT_EQ(topRight == 0, c.differ) << std::hex << c.colour;
    }
}

// The pixels just inside the edges are filtered as if the picture went on with copies of
// its edge pixels: the same picture framed by such copies gives the same blocks there.
TEST_F(HqTest, EdgesContinueWithCopiesOfTheEdgePixels)
{
    for (const char *name : {"rand8", "tiles"}) {
        SCOPED_TRACE(name);
        Picture pic = MakePicture(name, 64, 48);
        Picture framed{pic.w + 2, pic.h + 2, std::vector<uint16_t>((size_t)(pic.w + 2) * (pic.h + 2))};
        for (int y = 0; y < framed.h; y++) {
            for (int x = 0; x < framed.w; x++) {
                int sx = std::min(std::max(x - 1, 0), pic.w - 1);
                int sy = std::min(std::max(y - 1, 0), pic.h - 1);
                framed.pixels[(size_t)y * framed.w + x] = pic.pixels[(size_t)sy * pic.w + sx];
            }
        }
        for (int factor : {2, 3}) {
            std::vector<uint32_t> out = Scale(pic, factor), framedOut = Scale(framed, factor);
            for (int y = 0; y < pic.h; y++)
                for (int x = 0; x < pic.w; x++)
                    ASSERT_EQ(Block(out, pic, factor, x, y), Block(framedOut, framed, factor, x + 1, y + 1))
                        << "factor " << factor << " at " << x << ", " << y;
        }
    }
}

TEST(HqMix, ArithmeticOfEachMix)
{
    struct { const char *what; uint32_t got, expected; } cases[] = {
        {"(3a + b) / 4", Hq_Mix31(0xF80000, 0x0000F8), 0xBA003E},
        {"(2a + b + c) / 4", Hq_Mix211(0x808080, 0xF8FCF8, 0x000000), 0x7E7F7E},
        {"(a + b) / 2", Hq_Mix11(0x102030, 0x305070), 0x203850},
        // The whole word is halved: green's lowest bit moves into blue's highest.
        {"(a + b) / 2 across components", Hq_Mix11(0x000100, 0x000000), 0x000080},
        {"(7a + b) / 8", Hq_Mix71(0xF8FCF8, 0x000000), 0xD9DCD9},
        {"(7a + b) / 8 keeps components apart", Hq_Mix71(0x0001FF, 0x0001FF), 0x0001FF},
        {"(5a + 2b + c) / 8", Hq_Mix521(0x800000, 0x008000, 0x000080), 0x502010},
        {"(6a + b + c) / 8", Hq_Mix611(0xFFFFFF, 0x000000, 0x000000), 0xBFBFBF},
        {"(2a + 3b + 3c) / 8", Hq_Mix233(0x000000, 0xF8F8F8, 0x080808), 0x606060},
        {"(2a + 7b + 7c) / 16", Hq_Mix277(0x808080, 0xF8FCF8, 0x000000), 0x7C7E7C},
        {"(14a + b + c) / 16", Hq_Mix1411(0xF8FCF8, 0x808080, 0x808080), 0xE9ECE9},
        {"(14a + b + c) / 16 keeps components apart", Hq_Mix1411(0xFFFFFF, 0xFFFFFF, 0xFFFFFF),
         0xFFFFFF},
    };
    for (auto c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what << std::hex << ": " << c.got;
}

TEST(HqTables, EachFilterBuildsAndFreesItsOwn)
{
    ASSERT_EQ(Hq2x_BuildTables(), 1);
    EXPECT_NE(hq2xTables.HqColorTable, nullptr);
    EXPECT_NE(hq2xTables.HqYuvTable, nullptr);
    EXPECT_EQ(hq3xTables.HqColorTable, nullptr) << "hq3x's tables are its own";
    EXPECT_EQ(Hq2x_BuildTables(), 1) << "a second build keeps the tables";
    Picture pic{2, 1, {0xFFFF, 0x0000}};
    std::vector<uint32_t> out3 = Scale(pic, 3);
    EXPECT_EQ(out3, std::vector<uint32_t>(out3.size(), 0xDEADBEEF)) << "hq3x without its tables";
    ASSERT_EQ(Hq3x_BuildTables(), 1);
    Hq2x_FreeTables();
    EXPECT_EQ(hq2xTables.HqColorTable, nullptr);
    EXPECT_EQ(hq2xTables.HqYuvTable, nullptr);
    std::vector<uint32_t> out2 = Scale(pic, 2);
    EXPECT_EQ(out2, std::vector<uint32_t>(out2.size(), 0xDEADBEEF)) << "hq2x after its free";
    EXPECT_EQ(Scale(pic, 3)[0], 0xF8FCF8u) << "hq3x goes on";
    Hq3x_FreeTables();
    Hq3x_FreeTables();
}

// The blitter's hq path on the reference pictures of few colours, as palette indices:
// straight into a 32-bit surface, through its buffer into a 16-bit one.
TEST(HqBlit, BlitterGivesTheReferencePictures)
{
    for (const VectorCase &c : VECTORS) {
        Picture pic = MakePicture(c.name, c.w, c.h);
        std::map<uint16_t, int> index;
        for (uint16_t v : pic.pixels)
            index.emplace(v, (int)index.size());
        if (index.size() > 256 || pic.w > 256 || pic.h > 240)
            continue;
        SCOPED_TRACE(c.name);
        HostColor palette[256] = {};
        for (auto [v, i] : index)
            palette[i] = {(uint8_t)(v >> 8 & 0xF8), (uint8_t)(v >> 3 & 0xFC), (uint8_t)(v << 3), 0};
        std::vector<uint8_t> frame((size_t)256 * (pic.h - 1) + pic.w);
        for (int y = 0; y < pic.h; y++)
            for (int x = 0; x < pic.w; x++)
                frame[(size_t)y * 256 + x] = (uint8_t)index[pic.pixels[(size_t)y * pic.w + x]];
        struct { int filter, bytes; const char *md5; } runs[] = {
            {FILTER_HQ2X, 4, c.hq2x}, {FILTER_HQ2X, 2, c.hq2xAs565},
            {FILTER_HQ3X, 4, c.hq3x}, {FILTER_HQ3X, 2, c.hq3xAs565},
        };
        for (auto run : runs) {
            int factor = Blit_FilterFactor(run.filter);
            ASSERT_EQ(Blit_Init(run.bytes, run.bytes == 2 ? 0xF800 : 0xFF0000,
                                run.bytes == 2 ? 0x07E0 : 0xFF00, run.bytes == 2 ? 0x1F : 0xFF, 0,
                                run.filter), 1);
            Blit_SetPalette(palette);
            int pitch = pic.w * factor * run.bytes;
            std::vector<uint8_t> surface((size_t)pitch * pic.h * factor);
            Blit_TrueColor(frame.data(), surface.data(), pic.w, pic.h, pitch, factor, factor);
            Blit_Shutdown();
            EXPECT_EQ(Md5Hex(surface.data(), surface.size()), run.md5)
                << "filter " << run.filter << ", " << run.bytes << " bytes";
        }
    }
}

// The cases in the tree are what the generator makes of the rule tables, when both
// Python and the tables (beside the checkout) are there.
TEST(HqCases, GeneratedFromTheRuleTables)
{
    std::string command = std::string("python3 ") + TOLV_SOURCE_DIR +
                          "/filters/make_hqx_cases.py --check >/dev/null 2>&1";
    int status = std::system(command.c_str());
    ASSERT_NE(status, -1);
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 77 || code == 127)
        GTEST_SKIP() << "no rule tables or no python3";
    EXPECT_EQ(code, 0) << "filters/hq*_cases.inc differ from the rule tables: run "
                          "filters/make_hqx_cases.py";
}

}  // namespace
