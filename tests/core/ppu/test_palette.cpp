// The host palette: where the 64 colours come from, the emphasis blocks, the NTSC
// generator against its formulas, palette files, and the on-screen adjustment.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/driver.h"
#include "core/host.h"
#include "core/ppu/palette.h"
#include "core/files/paths.h"
#include "core/ppu/video.h"
#include "tests/core/ppu/test_video_golden.h"

namespace {

// Every test shares this one game through loadedGame. A test changes kind or videoSystem here and
// then calls Core_ApplyVideoSystem or a palette function, because changing the fields alone writes
// nothing to the host.
LoadedGame testGame;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

// GoogleTest prints values through this operator, so a failed comparison shows the two colours as
// numbers instead of raw bytes.
std::ostream &operator<<(std::ostream &out, const Rgb &c)
{
    return out << "(" << c.r << "," << c.g << "," << c.b << ")";
}

// Reads back what the core sent to the headless host, not the palette code's own state. Colours
// start at $80 for the plain block, $40 for the current emphasis and $C0 for full emphasis; the
// interface colours sit at the bottom.
Rgb HostEntry(int index)
{
    const uint8_t *e = headlessHost.palette[index];
    return {e[0], e[1], e[2]};
}

Rgb Scaled(const PaletteColor &c, int mr, int mg, int mb)
{
    // The multipliers are fixed point with 32768 as 1.0, so the shift by 15 drops the fraction.
    // 192 times 24576 gives 144, three quarters; 255 times 40599 gives 315, which is cut to 255.
    auto s = [](int v, int m) { return std::min(255, v * m >> 15); };
    return {s(c.r, mr), s(c.g, mg), s(c.b, mb)};
}

// The generator's formulas, written out again from the colour model.
Rgb NtscColour(int number, int tint, int hue)
{
    // Hue angle of each column in steps of ten degrees. The zeros for columns 0 and 13-15 have no
    // effect, because s stays 0 there and the angle drops out.
    static const int H[16] = {0, 24, 21, 18, 15, 12, 9, 6, 3, 0, 33, 30, 27, 0, 0, 0};
    int r = number / 16, c = number % 16;
    double y = 0, s = 0;
    if (c == 0) {
        // Rows 2 and 3 share the full level 1.0; rows 0 and 1 give 0.5 and 0.75.
        y = (r == 0 ? 6 : r == 1 ? 9 : 12) / 12.0;
    } else if (c <= 12) {
        static const double Colour[4] = {0.29, 0.45, 0.73, 0.9};
        y = Colour[r];
        // Tint is the saturation in 128ths: 56 gives 0.4375 and 128 gives 1.0.
        s = tint / 128.0;
    } else if (c == 13) {
        // Only column 13 has these levels. Columns 14 and 15 match no branch, so y and s stay 0
        // and the colour is black.
        static const double Dark[4] = {0.0, 0.24, 0.47, 0.77};
        y = Dark[r];
    }
    // One step of hue turns the angle by half a degree. Colour $12 at hue 72 is 210 + 36 + 300 =
    // 546 degrees before the conversion to radians.
    double a = (H[c] * 10 + hue * 0.5 + 300) / 180 * M_PI;
    // Truncates before it limits, with no rounding: 0.73 x 256 = 186.88 becomes 186, and 1.0
    // becomes 256 and then 255. The generator has to truncate the same way for the exact
    // comparisons to hold.
    auto clamp = [](double v) {
        long t = static_cast<long>(v * 256);
        return static_cast<int>(t > 255 ? 255 : t < 0 ? 0 : t);
    };
    return {clamp(y + s * sin(a)),
            clamp(y - 0.5094339622641509 * s * sin(a) + 0.18867924528301888 * s * cos(a)),
            clamp(y - s * cos(a))};
}

// The palette code keeps its choices between tests, so SetUp puts each one back to a known value.
// Every test also gets its own directory, which keeps a palette file written by one test from
// being found by another.
class PaletteTest : public testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        Host_InstallHeadless();
        // mkdtemp writes the generated name over the X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/tolv_palette_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_EQ(Paths_SetBaseDir(dir.c_str()), 1);
        mkdir((dir + "/gameinfo").c_str(), 0755);
        // Only the name matters here: game.nes is never created, but its base name makes
        // gameinfo/game.pal the palette file that WritePaletteFile writes.
        ASSERT_EQ(Paths_SplitGamePath((dir + "/game.nes").c_str()), 1);
        memset(&testGame, 0, sizeof testGame);
        testGame.kind = GAME_KIND_CART;
        testGame.videoSystem = 0;
        loadedGame = &testGame;
        // Has to follow the assignments to testGame and loadedGame. Tests that change videoSystem
        // later call it again for the same reason.
        Core_ApplyVideoSystem();
        Palette_SetBuiltinChoice(0);
        Palette_SetUserPalette(nullptr);
        Palette_LoadGameFile();              // none: forgets any earlier test's file
        // Leaves the generator off with tint 56 and hue 72, the values later tests count from. The
        // host palette is filled by the end of SetUp; the default palette test checks it without
        // another call.
        Palette_SetNtscParams(0, 56, 72);
    }
    void TearDown() override
    {
        loadedGame = nullptr;
        std::string command = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }
    // Writes the exact bytes, zeros included, and replaces any earlier file, so a test can go from
    // a long file to a shorter or empty one. The palette code sees the change only after
    // Palette_LoadGameFile.
    void WritePaletteFile(const std::string &bytes)
    {
        FILE *file = fopen((dir + "/gameinfo/game.pal").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    }
    static void ExpectPlainBlock(const PaletteColor *colours)
    {
        for (int i = 0; i < 64; i++) {
            Rgb want = {colours[i].r, colours[i].g, colours[i].b};
            EXPECT_EQ(HostEntry(0x80 + i), want) << "colour " << i;
        }
    }
};

TEST_F(PaletteTest, DefaultPaletteFillsInterfacePlainAndFullEmphasisBlocks)
{
    static const Rgb Interface[7] = {{0, 0, 0},     {252, 252, 208}, {0, 0, 0},    {116, 116, 144},
                                     {190, 0, 0},   {51, 255, 51},   {49, 14, 200}};
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(HostEntry(i), Interface[i]) << i;
    ExpectPlainBlock(PaletteDefault);
    EXPECT_EQ(HostEntry(0x80 + 0x16), (Rgb{192, 43, 14}));
    // 24576 of 32768 is three quarters on all three components: colour $16, (192, 43, 14), becomes
    // (144, 32, 10).
    for (int i = 0; i < 64; i++)
        EXPECT_EQ(HostEntry(0xC0 + i), Scaled(PaletteDefault[i], 24576, 24576, 24576)) << i;
}

TEST_F(PaletteTest, EmphasisBlockScalesEachComponentAndClampsAt255)
{
    // Starts at 1 because emphasis 0 leaves the block as it was, so there would be nothing new to
    // compare.
    for (int e = 1; e <= 7; e++) {
        Palette_SetEmphasis(static_cast<uint8_t>(e), 0);
        const uint16_t *m = PaletteEmphasisMultipliers[e];
        for (int i = 0; i < 64; i++)
            ASSERT_EQ(HostEntry(0x40 + i), Scaled(PaletteDefault[i], m[0], m[1], m[2]))
                << "emphasis " << e << " colour " << i;
    }
    // Red emphasis (40599) overflows 255 on white and clamps.
    Palette_SetEmphasis(1, 0);
    EXPECT_EQ(HostEntry(0x40 + 0x30).r, 255);
    // Emphasis 7 is the full-emphasis block.
    Palette_SetEmphasis(7, 0);
    for (int i = 0; i < 64; i++)
        EXPECT_EQ(HostEntry(0x40 + i), HostEntry(0xC0 + i)) << i;
}

TEST_F(PaletteTest, EmphasisWritesOnlyOnAChangeAndZeroKeepsTheLastBlock)
{
    Palette_SetEmphasis(3, 0);
    Rgb written = HostEntry(0x40 + 5);
    // Goes straight to the host, behind the palette code's back. Entry $45 is colour 5 of the
    // emphasis block, the same one saved in written.
    hostServices.Display_SetPaletteEntry(0x45, 1, 2, 3);   // a mark a rewrite would erase
    Palette_SetEmphasis(3, 0);
    EXPECT_EQ(HostEntry(0x45), (Rgb{1, 2, 3}));
    // Zero must neither write the block nor replace 3 as the remembered emphasis; the check after
    // Palette_Write depends on the second part.
    Palette_SetEmphasis(0, 0);
    EXPECT_EQ(HostEntry(0x45), (Rgb{1, 2, 3}));
    // The next full write restores the block of the last emphasis, 3.
    Palette_Write();
    EXPECT_EQ(HostEntry(0x45), written);
}

struct NtscCase {
    int tint, hue;
};
// Inherits the whole fixture, so each parameter pair runs with a fresh SetUp.
class PaletteNtsc : public PaletteTest, public testing::WithParamInterface<NtscCase> {};

TEST_P(PaletteNtsc, GeneratedColoursFollowTheColourModel)
{
    // Setting the parameters also rewrites the host palette, so no Palette_Select is needed before
    // the entries are read.
    Palette_SetNtscParams(1, GetParam().tint, GetParam().hue);
    for (int i = 0; i < 64; i++)
        EXPECT_EQ(HostEntry(0x80 + i), NtscColour(i, GetParam().tint, GetParam().hue)) << i;
}

// The first pair is the fixture's own setting. Tints 0 and 128 are the ends of the range, and 100
// with 33 adds an odd hue, which gives a half-degree angle.
INSTANTIATE_TEST_SUITE_P(Settings, PaletteNtsc,
                         testing::Values(NtscCase{56, 72}, NtscCase{0, 72}, NtscCase{128, 0},
                                         NtscCase{128, 128}, NtscCase{100, 33}));

TEST_F(PaletteTest, TintZeroGivesGreysAtTheFourRowLuminances)
{
    Palette_SetNtscParams(1, 0, 72);
    static const int Grey[4] = {74, 115, 186, 230};   // 0.29, 0.45, 0.73, 0.9 x 256
    for (int row = 0; row < 4; row++)
        for (int c = 1; c <= 12; c++)
            EXPECT_EQ(HostEntry(0x80 + row * 16 + c), (Rgb{Grey[row], Grey[row], Grey[row]}))
                << row << "," << c;
    EXPECT_EQ(HostEntry(0x80 + 0x20), (Rgb{255, 255, 255}));   // 12/12 x 256 clamps
    // Colour $00 takes the 6/12 level: 0.5 x 256 = 128.
    EXPECT_EQ(HostEntry(0x80 + 0x00), (Rgb{128, 128, 128}));
    EXPECT_EQ(HostEntry(0x80 + 0x0E), (Rgb{0, 0, 0}));
}

TEST_F(PaletteTest, NtscParametersAreKeptWithinRange)
{
    // One value lies above the range and one below, so both limits are tested in a single call.
    Palette_SetNtscParams(1, 500, -3);
    int tint, hue;
    Palette_GetNtscParams(&tint, &hue);
    EXPECT_EQ(tint, 128);
    EXPECT_EQ(hue, 0);
}

TEST_F(PaletteTest, PalAndVsGamesKeepTheirTablePaletteWithNtscOn)
{
    testGame.videoSystem = 1;
    Core_ApplyVideoSystem();
    Palette_SetNtscParams(1, 56, 72);
    ExpectPlainBlock(PaletteDefault);

    testGame.videoSystem = 0;
    testGame.kind = GAME_KIND_VS;
    Core_ApplyVideoSystem();
    // The choice counts from one for VS games: 2 selects PaletteVs[1]. Palette_Select then puts it
    // on the host.
    Palette_SetBuiltinChoice(2);
    Palette_Select();
    ExpectPlainBlock(PaletteVs[1]);
}

TEST_F(PaletteTest, GamePaletteFileWinsOverNtscAndVsPalettes)
{
    // Each byte equals its offset, so colour i must read back as 3i, 3i + 1, 3i + 2. Colour 63 is
    // (189, 190, 191), which also proves the component order and that nothing is scaled.
    std::string bytes;
    for (int i = 0; i < 192; i++)
        bytes += static_cast<char>(i);
    WritePaletteFile(bytes);
    Palette_LoadGameFile();
    Palette_SetNtscParams(1, 56, 72);
    EXPECT_EQ(HostEntry(0x80 + 1), (Rgb{3, 4, 5}));
    EXPECT_EQ(HostEntry(0x80 + 63), (Rgb{189, 190, 191}));
    testGame.kind = GAME_KIND_VS;
    Palette_SetBuiltinChoice(3);
    Palette_Select();
    EXPECT_EQ(HostEntry(0x80 + 63), (Rgb{189, 190, 191}));
    EXPECT_TRUE(headlessHost.errors.empty());
}

// A short file gives the colours it holds, byte for byte (entry 33 of a 100-byte file
// has only its red), and the default palette the rest, with one line in the log and no
// error box; an empty file is the default palette; a missing one is silent.
TEST_F(PaletteTest, ShortPaletteFileIsCompletedFromTheDefault)
{
    WritePaletteFile(std::string(100, '\x11'));
    Palette_LoadGameFile();
    Palette_Select();
    for (int i = 0; i < 33; i++)
        EXPECT_EQ(HostEntry(0x80 + i), (Rgb{0x11, 0x11, 0x11})) << i;
    EXPECT_EQ(HostEntry(0x80 + 33), (Rgb{0x11, PaletteDefault[33].g, PaletteDefault[33].b}));
    for (int i = 34; i < 64; i++) {
        const PaletteColor &c = PaletteDefault[i];
        EXPECT_EQ(HostEntry(0x80 + i), (Rgb{c.r, c.g, c.b})) << i;
    }
    EXPECT_TRUE(headlessHost.errors.empty());
    EXPECT_NE(headlessHost.messages.find("game.pal\" holds 100 of 192 bytes"), std::string::npos)
        << headlessHost.messages;

    WritePaletteFile("");
    // Cleared so that the search below can't match the line logged for the 100-byte file.
    headlessHost.messages.clear();
    Palette_LoadGameFile();
    Palette_Select();
    ExpectPlainBlock(PaletteDefault);
    EXPECT_NE(headlessHost.messages.find("holds 0 of 192 bytes"), std::string::npos);

    // The file from the previous step is gone, so this load must also drop whatever an earlier
    // load left behind.
    unlink((dir + "/gameinfo/game.pal").c_str());
    headlessHost.messages.clear();
    Palette_LoadGameFile();
    Palette_Select();
    ExpectPlainBlock(PaletteDefault);
    EXPECT_TRUE(headlessHost.messages.empty());   // a missing file is silent
    EXPECT_TRUE(headlessHost.errors.empty());
}

TEST_F(PaletteTest, ParseTakesAtMost192BytesAndCountsThem)
{
    // The input is longer than a palette and the output holds exactly 192 bytes, so copying all
    // 200 would run past its end. The $5A fill (90) differs from data[100], which makes a stray
    // write there visible.
    uint8_t rgb[192], data[200];
    memset(rgb, 0x5A, sizeof rgb);
    for (int i = 0; i < 200; i++)
        data[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(Palette_ParseFile(data, 100, rgb), 100);
    EXPECT_EQ(rgb[99], 99);
    EXPECT_EQ(rgb[100], 0x5A);                  // past the short file: untouched
    EXPECT_EQ(Palette_ParseFile(data, 200, rgb), 192);
    EXPECT_EQ(rgb[191], 191);
}

TEST_F(PaletteTest, UserPaletteReplacesTheDefaultUntilCleared)
{
    uint8_t user[192];
    for (int i = 0; i < 192; i++)
        user[i] = static_cast<uint8_t>(255 - i);
    // Takes effect on the host at once, as does clearing it with null.
    Palette_SetUserPalette(user);
    EXPECT_EQ(HostEntry(0x80), (Rgb{255, 254, 253}));
    Palette_SetUserPalette(nullptr);
    ExpectPlainBlock(PaletteDefault);
}

TEST_F(PaletteTest, NsfGameGetsOnlyTheInterfaceColours)
{
    testGame.kind = GAME_KIND_NSF;
    // Marks one entry in each of three areas. Selecting the palette must overwrite the interface
    // mark and leave the two colour blocks alone.
    hostServices.Display_SetPaletteEntry(0x80, 9, 9, 9);
    hostServices.Display_SetPaletteEntry(0xC0, 9, 9, 9);
    hostServices.Display_SetPaletteEntry(4, 9, 9, 9);
    Palette_Select();
    EXPECT_EQ(HostEntry(4), (Rgb{190, 0, 0}));
    EXPECT_EQ(HostEntry(0x80), (Rgb{9, 9, 9}));
    EXPECT_EQ(HostEntry(0xC0), (Rgb{9, 9, 9}));
    // Callers must expect null here: an NSF game has no current palette.
    EXPECT_EQ(Palette_Current(), nullptr);
}

TEST_F(PaletteTest, OnScreenAdjustmentChangesHueAndTintWhileTheBarShows)
{
    Palette_SetNtscParams(1, 56, 72);
    // Starts the bar as well as choosing hue, so the two presses that follow count straight away:
    // 72 becomes 74.
    Palette_SelectHue();
    Palette_AdjustUp();
    Palette_AdjustUp();
    int tint, hue;
    Palette_GetNtscParams(&tint, &hue);
    EXPECT_EQ(hue, 74);
    EXPECT_EQ(HostEntry(0x80 + 0x12), NtscColour(0x12, 56, 74));
    Palette_SelectTint();
    // 70 steps down from 56 would reach -14; the tint stops at 0.
    for (int i = 0; i < 70; i++)
        Palette_AdjustDown();
    Palette_GetNtscParams(&tint, &hue);
    EXPECT_EQ(tint, 0);

    // Once the timer has run out, the first key press only brings the bar back.
    for (int i = 0; i < 360; i++)
        Palette_DrawAdjustBar(nullptr);
    // This press is used up by showing the bar again, so the tint stays 0; the next one raises it
    // to 1.
    Palette_AdjustUp();
    Palette_GetNtscParams(&tint, &hue);
    EXPECT_EQ(tint, 0);
    Palette_AdjustUp();
    Palette_GetNtscParams(&tint, &hue);
    EXPECT_EQ(tint, 1);
}

TEST_F(PaletteTest, AdjustmentDoesNothingForPalVsOrWithoutGeneration)
{
    struct Case {
        int kind, videoSystem, ntsc;
    };
    // Each row breaks one condition for adjusting: a PAL game, a VS game, an NSF game, and
    // generation switched off.
    static const Case Cases[] = {{GAME_KIND_CART, 1, 1}, {GAME_KIND_VS, 0, 1},
                                 {GAME_KIND_NSF, 0, 1}, {GAME_KIND_CART, 0, 0}};
    for (const Case &c : Cases) {
        testGame.kind = c.kind;
        testGame.videoSystem = c.videoSystem;
        Core_ApplyVideoSystem();
        Palette_SetNtscParams(c.ntsc, 56, 72);
        Palette_SelectHue();
        Palette_AdjustUp();
        int tint, hue;
        Palette_GetNtscParams(&tint, &hue);
        EXPECT_EQ(hue, 72) << c.kind << " " << c.videoSystem << " " << c.ntsc;
    }
}

// A bar still running when the game, the video system or the generator setting changes
// is left off the picture.
TEST_F(PaletteTest, AdjustBarIsNotShownOverAPaletteItDoesNotAdjust)
{
    struct Case {
        int kind, videoSystem, ntsc;
    };
    static const Case Cases[] = {{GAME_KIND_CART, 1, 1}, {GAME_KIND_VS, 0, 1},
                                 {GAME_KIND_NSF, 0, 1}, {GAME_KIND_CART, 0, 0}};
    ASSERT_EQ(Video_AllocBuffers(), 1);
    for (const Case &c : Cases) {
        // The bar has to be started while adjustment is allowed, since selecting tint in one of
        // the blocked states would not start it. Only then does the case switch to its own state.
        testGame.kind = GAME_KIND_CART;
        testGame.videoSystem = 0;
        Core_ApplyVideoSystem();
        Palette_SetNtscParams(1, 56, 72);
        Palette_SelectTint();
        testGame.kind = c.kind;
        testGame.videoSystem = c.videoSystem;
        Core_ApplyVideoSystem();
        Palette_SetNtscParams(c.ntsc, 56, 72);
        Golden_FillKnownFrame(FrameBuffer);
        // A copy of the whole frame, so that a single changed pixel anywhere fails the comparison.
        std::string known(reinterpret_cast<char *>(FrameBuffer), FRAME_BYTES);
        Palette_DrawAdjustBar(FrameBuffer);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(FrameBuffer), FRAME_BYTES), known)
            << c.kind << " " << c.videoSystem << " " << c.ntsc;
    }
    Video_FreeBuffers();
}

TEST_F(PaletteTest, AdjustBarMatchesStoredPictureAndRunsFor360Frames)
{
    ASSERT_EQ(Video_AllocBuffers(), 1);
    Palette_SetNtscParams(1, 56, 72);
    Palette_SelectTint();
    Golden_FillKnownFrame(FrameBuffer);
    Palette_DrawAdjustBar(FrameBuffer);
    Golden_Check("palette_adjust_tint", FrameBuffer, "92f0dbc649bb0331f2efd65fd6aecc08");
    Palette_SelectHue();
    // The tint bar was drawn into this buffer, so the known picture is restored before the hue bar
    // is hashed.
    Golden_FillKnownFrame(FrameBuffer);
    Palette_DrawAdjustBar(FrameBuffer);
    Golden_Check("palette_adjust_hue", FrameBuffer, "790419be9f0e20c05272b9714d89a5c5");
    // A null buffer runs the timer without drawing. The hue draw above and these 359 make 360, so
    // the next call must leave the picture untouched.
    for (int i = 0; i < 359; i++)
        Palette_DrawAdjustBar(nullptr);
    Golden_FillKnownFrame(FrameBuffer);
    std::string known(reinterpret_cast<char *>(FrameBuffer), FRAME_BYTES);
    Palette_DrawAdjustBar(FrameBuffer);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(FrameBuffer), FRAME_BYTES), known);
    Video_FreeBuffers();
}

}  // namespace
