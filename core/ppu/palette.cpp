/*
 * Chooses the 64 colours a game is shown with and sends them to the host's display palette, next
 * to a small set of interface colours. Palette_Select takes the first source that applies: none
 * for NSF, the game's own file, the generated NTSC palette, then a built-in or user one. It points
 * paletteCurrent at that source, and Palette_Write sends the colours together with their
 * emphasised copies. Loading a game file or setting the built-in choice only stores data, so
 * Palette_Select must run afterwards. The hue and tint adjustment changes the generator's inputs
 * and rebuilds its table in place.
 */
#include "core/ppu/palette.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/files/bytes.h"
#include "core/driver.h"
#include "core/host.h"
#include "core/files/paths.h"
#include "core/ppu/video.h"

// clang-format off
const PaletteColor PaletteInterfaceColors[PALETTE_INTERFACE_COLORS] = {
    {0, 0, 0},                               // 0 shadows, slot bar borders
    {252, 252, 208},                         // 1 slot digits
    {0, 0, 0},                               // 2
    {116, 116, 144},                         // 3 used slot cells
    {190, 0, 0},                             // 4 message text, icons, current slot
    {51, 255, 51},                           // 5
    {49, 14, 200},                           // 6 NSF screen text
};

// Besides being the normal entry 0 of paletteBuiltin, this table fills the colours that a short
// game palette file lacks.
const PaletteColor PaletteDefault[64] = {
    {96, 96, 96}, {0, 0, 112}, {20, 0, 128}, {44, 0, 110},                  // $00
    {74, 0, 78}, {108, 0, 24}, {90, 3, 2}, {81, 24, 0},                     // $04
    {52, 36, 0}, {0, 52, 0}, {0, 50, 0}, {0, 52, 32},                       // $08
    {0, 44, 120}, {0, 0, 0}, {2, 2, 2}, {2, 2, 2},                          // $0C
    {196, 196, 196}, {0, 88, 222}, {48, 31, 252}, {127, 20, 224},           // $10
    {168, 0, 176}, {192, 6, 92}, {192, 43, 14}, {166, 64, 16},              // $14
    {111, 97, 0}, {48, 128, 0}, {0, 124, 0}, {0, 124, 60},                  // $18
    {0, 110, 132}, {20, 20, 20}, {4, 4, 4}, {4, 4, 4},                      // $1C
    {240, 240, 240}, {76, 170, 255}, {111, 115, 245}, {176, 112, 255},      // $20
    {218, 90, 255}, {240, 96, 192}, {248, 131, 109}, {208, 144, 48},        // $24
    {212, 192, 48}, {102, 208, 0}, {38, 221, 26}, {46, 200, 102},           // $28
    {52, 194, 190}, {84, 84, 84}, {6, 6, 6}, {6, 6, 6},                     // $2C
    {255, 255, 255}, {182, 218, 255}, {200, 202, 255}, {218, 194, 255},     // $30
    {240, 190, 255}, {252, 188, 238}, {255, 208, 180}, {255, 218, 144},     // $34
    {236, 236, 146}, {220, 246, 158}, {184, 255, 162}, {174, 234, 190},     // $38
    {158, 239, 239}, {190, 190, 190}, {8, 8, 8}, {8, 8, 8},                 // $3C
};

// The arcade boards' PPUs order their colours differently; the VS game table picks one.
const PaletteColor PaletteVs[4][64] = {
    {
        // VS palette 1
        {252, 196, 216}, {64, 136, 252}, {216, 40, 0}, {92, 148, 252},          // $00
        {0, 128, 136}, {0, 68, 0}, {0, 0, 0}, {228, 0, 88},                     // $04
        {252, 252, 252}, {116, 116, 116}, {252, 152, 56}, {168, 0, 16},         // $08
        {140, 0, 116}, {252, 152, 56}, {64, 44, 0}, {252, 252, 252},            // $0C
        {60, 188, 252}, {0, 0, 0}, {0, 0, 0}, {128, 208, 16},                   // $10
        {156, 252, 240}, {196, 212, 252}, {252, 188, 176}, {32, 56, 236},       // $14
        {0, 0, 0}, {88, 248, 152}, {0, 0, 0}, {0, 0, 0},                        // $18
        {252, 252, 252}, {188, 188, 188}, {244, 120, 252}, {36, 24, 140},       // $1C
        {0, 0, 0}, {168, 228, 252}, {0, 0, 0}, {76, 220, 72},                   // $20
        {0, 232, 216}, {24, 60, 92}, {0, 0, 0}, {0, 0, 0},                      // $24
        {0, 0, 0}, {124, 8, 0}, {252, 196, 252}, {164, 0, 0},                   // $28
        {128, 0, 240}, {0, 0, 168}, {252, 116, 96}, {0, 0, 0},                  // $2C
        {0, 0, 0}, {0, 148, 0}, {188, 188, 188}, {0, 80, 0},                    // $30
        {224, 252, 160}, {0, 0, 0}, {252, 216, 168}, {200, 76, 12},             // $34
        {0, 0, 0}, {0, 112, 236}, {0, 68, 0}, {0, 0, 0},                        // $38
        {224, 252, 160}, {252, 116, 180}, {136, 112, 0}, {0, 0, 0},             // $3C
    },
    {
        // VS palette 2
        {0, 0, 0}, {252, 152, 56}, {136, 112, 0}, {0, 0, 0},                    // $00
        {168, 240, 188}, {252, 116, 180}, {0, 0, 0}, {168, 228, 252},           // $04
        {216, 40, 0}, {128, 0, 240}, {252, 228, 160}, {252, 196, 252},          // $08
        {252, 252, 252}, {64, 136, 252}, {0, 0, 0}, {0, 60, 20},                // $0C
        {0, 0, 0}, {60, 188, 252}, {164, 0, 0}, {0, 0, 0},                      // $10
        {0, 144, 56}, {128, 208, 16}, {0, 0, 0}, {92, 148, 252},                // $14
        {0, 0, 0}, {244, 120, 252}, {0, 0, 0}, {88, 248, 152},                  // $18
        {0, 0, 0}, {64, 44, 0}, {0, 0, 0}, {68, 0, 156},                        // $1C
        {0, 0, 0}, {252, 188, 176}, {252, 116, 96}, {212, 200, 252},            // $20
        {0, 112, 236}, {0, 0, 0}, {188, 188, 188}, {0, 0, 168},                 // $24
        {188, 0, 188}, {0, 0, 0}, {116, 116, 116}, {0, 68, 0},                  // $28
        {32, 56, 236}, {0, 0, 0}, {252, 216, 168}, {252, 252, 252},             // $2C
        {0, 0, 0}, {0, 0, 0}, {76, 220, 72}, {200, 76, 12},                     // $30
        {24, 60, 92}, {36, 24, 140}, {228, 0, 88}, {0, 148, 0},                 // $34
        {0, 0, 0}, {0, 232, 216}, {124, 8, 0}, {252, 216, 168},                 // $38
        {0, 0, 0}, {168, 0, 16}, {0, 80, 0}, {116, 116, 116},                   // $3C
    },
    {
        // VS palette 3
        {68, 0, 156}, {0, 0, 0}, {0, 0, 0}, {116, 116, 116},                    // $00
        {0, 168, 0}, {252, 252, 252}, {168, 228, 252}, {0, 68, 0},              // $04
        {36, 24, 140}, {0, 0, 0}, {252, 188, 176}, {64, 44, 0},                 // $08
        {228, 0, 88}, {0, 0, 0}, {0, 0, 0}, {252, 252, 252},                    // $0C
        {92, 148, 252}, {0, 128, 136}, {0, 0, 0}, {32, 56, 236},                // $10
        {0, 148, 0}, {136, 112, 0}, {200, 76, 12}, {0, 144, 56},                // $14
        {116, 116, 116}, {0, 0, 0}, {0, 0, 0}, {0, 0, 168},                     // $18
        {216, 40, 0}, {164, 0, 0}, {0, 0, 0}, {252, 196, 216},                  // $1C
        {64, 136, 252}, {0, 0, 0}, {0, 0, 0}, {252, 216, 168},                  // $20
        {0, 0, 0}, {252, 152, 56}, {252, 116, 96}, {252, 252, 252},             // $24
        {128, 208, 16}, {0, 0, 0}, {60, 188, 252}, {244, 120, 252},             // $28
        {0, 112, 236}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},                         // $2C
        {0, 232, 216}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},                         // $30
        {124, 8, 0}, {76, 220, 72}, {240, 188, 60}, {0, 0, 0},                  // $34
        {0, 80, 0}, {0, 0, 0}, {196, 212, 252}, {252, 216, 168},                // $38
        {128, 0, 240}, {0, 0, 0}, {0, 0, 0}, {24, 60, 92},                      // $3C
    },
    {
        // VS palette 4
        {136, 112, 0}, {0, 0, 0}, {0, 128, 136}, {240, 188, 60},                // $00
        {0, 0, 0}, {0, 0, 0}, {36, 24, 140}, {200, 76, 12},                     // $04
        {188, 188, 188}, {0, 0, 0}, {76, 220, 72}, {0, 0, 0},                   // $08
        {252, 188, 176}, {252, 216, 168}, {0, 168, 0}, {0, 0, 0},               // $0C
        {252, 116, 180}, {0, 0, 0}, {32, 56, 236}, {0, 0, 0},                   // $10
        {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {252, 116, 96},                        // $14
        {0, 0, 0}, {0, 0, 0}, {92, 148, 252}, {0, 148, 0},                      // $18
        {0, 0, 0}, {0, 0, 0}, {168, 240, 188}, {60, 188, 252},                  // $1C
        {168, 0, 16}, {0, 80, 0}, {124, 8, 0}, {0, 0, 168},                     // $20
        {128, 0, 240}, {0, 0, 0}, {116, 116, 116}, {228, 0, 88},                // $24
        {24, 60, 92}, {0, 0, 0}, {0, 112, 236}, {0, 0, 0},                      // $28
        {0, 0, 0}, {252, 228, 160}, {0, 0, 0}, {0, 0, 0},                       // $2C
        {0, 0, 0}, {0, 0, 0}, {64, 44, 0}, {216, 40, 0},                        // $30
        {0, 0, 0}, {0, 0, 0}, {252, 252, 252}, {156, 252, 240},                 // $34
        {0, 0, 0}, {252, 152, 56}, {0, 0, 0}, {168, 228, 252},                  // $38
        {128, 208, 16}, {0, 0, 0}, {252, 252, 252}, {0, 68, 0},                 // $3C
    },
};

// Emphasis value e = mask >> 5 (bit 0 red, bit 1 green, bit 2 blue). An emphasised
// channel stays near full strength (32768) while the others are attenuated.
const uint16_t PaletteEmphasisMultipliers[8][3] = {
    //  red    green  blue
    {32768, 32768, 32768},                   // 0 (never applied)
    {40599, 29982, 24346},                   // 1 red
    {26017, 35586, 28901},                   // 2 green
    {33390, 32112, 21397},                   // 3 red + green
    {29655, 33619, 41844},                   // 4 blue
    {33521, 29753, 32079},                   // 5 red + blue
    // green + blue: the two emphasised channels at about the same level, as in rows 3
    // and 5, so blue takes green's value.
    {24281, 32342, 32342},                   // 6 green + blue
    {24576, 24576, 24576},                   // 7 all three: the same as full emphasis
};
// clang-format on

// Full emphasis (and the dimmed message box): 3/4 brightness in every component.
static const uint16_t PALETTE_FULL_EMPHASIS_MULTIPLIER = 24576;

// Index into paletteBuiltin: 0 is the default or user palette, 1-4 are PaletteVs[0] to
// PaletteVs[3]. Palette_Select uses it without a range check, so code that writes it directly must
// stay within 0-4.
int paletteBuiltinChoice;

// Points into one of the tables here and owns nothing. Null means that no palette has been
// selected yet or that an NSF is loaded; code that reads colours must test for it.
static const PaletteColor *paletteCurrent;
static PaletteColor paletteGame[64];
// Non-zero while paletteGame holds the colours of the loaded game's file, which then win over the
// generated and built-in palettes.
static int paletteGameLoaded;
static PaletteColor paletteGenerated[64];
static PaletteColor paletteUser[64];
// Entry 0 is the default palette or the user palette.
static const PaletteColor *paletteBuiltin[5] = {
    PaletteDefault, PaletteVs[0], PaletteVs[1], PaletteVs[2], PaletteVs[3],
};
static int paletteNtscEnabled;
// Saturation of the generated colours in 128ths, 0-128: the initial 56 gives 56 / 128 = 0.4375,
// and 0 gives greys.
static int paletteTint = 56;
// Rotation of the generated hues in half degrees, 0-128: the initial 72 turns the wheel by 36
// degrees.
static int paletteHue = 72;
// The last non-zero emphasis written to the emphasis block. It stays 0 until the first one, and a
// change of palette uses it to rebuild that block.
static uint8_t paletteLastEmphasis;
// On-screen adjustment: 0 none, 1 hue, 2 tint; frames the bar stays up.
static int paletteAdjustSelection;
// Counts down by one on each Palette_DrawAdjustBar call that finds the adjustment allowed; 0 means
// the bar is hidden.
static int paletteAdjustTimer;

// About six seconds at 60 frames a second.
static const int PALETTE_ADJUST_FRAMES = 360;
static const uint8_t PALETTE_ADJUST_COLOUR = 0x85;

static int Palette_Clamp(int value, int low, int high)
{
    return value < low ? low : value > high ? high : value;
}

// The multiplier is a fixed-point factor with 32768 as 1.0. Factors above that can overflow a
// byte, hence the limit: 252 x 40599 >> 15 is 312 and becomes 255, while 252 x 24576 >> 15 is 189.
static uint8_t Palette_Scale(uint8_t component, uint16_t multiplier)
{
    uint32_t value = (static_cast<uint32_t>(component) * multiplier) >> 15;
    return value > 255 ? 255 : static_cast<uint8_t>(value);
}

static int Palette_GameIsVs(void)
{
    return loadedGame && loadedGame->kind == GAME_KIND_VS;
}

static int Palette_GameIsNsf(void)
{
    return loadedGame && loadedGame->kind == GAME_KIND_NSF;
}

static int Palette_IsPal(void)
{
    // Only the return value matters here, so no line numbers are asked for; non-zero is taken as
    // PAL.
    return Core_GetRenderedLines(nullptr, nullptr) != 0;
}

void Palette_Select(void)
{
    // Without a game the current palette and the display stay as they are. Settings stored
    // meanwhile take effect at the next call with a game loaded.
    if (!loadedGame)
        return;
    if (Palette_GameIsNsf()) {
        // With a null palette, Palette_Write sends the interface colours alone.
        paletteCurrent = nullptr;
    } else if (paletteGameLoaded) {
        // Tested before the NTSC setting, so a game's own file wins even when generation is on.
        paletteCurrent = paletteGame;
    } else if (paletteNtscEnabled && !Palette_IsPal() && !Palette_GameIsVs()) {
        // The pointer must be set before the generator runs, because the generator ends in
        // Palette_Write, which sends whatever paletteCurrent points at.
        paletteCurrent = paletteGenerated;
        Palette_GenerateNtsc();
        Palette_Write();
        return;
    } else {
        // PAL and VS games arrive here even with generation switched on, unless they have a
        // palette file. A choice of 2, for example, selects PaletteVs[1].
        paletteCurrent = paletteBuiltin[paletteBuiltinChoice];
    }
    Palette_Write();
}

// Stores the choice without touching the display; it shows after the next Palette_Select. An index
// outside 0-4 leaves the old choice in place.
void Palette_SetBuiltinChoice(int index)
{
    if (index >= 0 && index <= 4)
        paletteBuiltinChoice = index;
}

// The memcpy calls below move raw bytes into arrays of 64 colours. Padding in the struct would
// make them larger than 64 x 3 = 192 bytes and shift the colours.
static_assert(sizeof(PaletteColor) == 3, "palettes are copied as r, g, b byte triples");

// Returns the number of bytes read, 0 for a null file. Bytes of rgb past that count keep their old
// values, so a caller that accepts short files must fill rgb beforehand.
int Palette_ReadFile(FILE *file, uint8_t rgb[PALETTE_FILE_BYTES])
{
    if (!file)
        return 0;
    uint8_t buffer[PALETTE_FILE_BYTES];
    size_t got = fread(buffer, 1, sizeof buffer, file);
    // Only the bytes really read are copied, since the rest of buffer is uninitialised.
    memcpy(rgb, buffer, got);
    return (int)got;
}

// The in-memory counterpart of Palette_ReadFile, with the same rule for short data. Bytes beyond
// PALETTE_FILE_BYTES are ignored, and null data gives 0.
int Palette_ParseFile(const uint8_t *data, size_t size, uint8_t rgb[PALETTE_FILE_BYTES])
{
    if (!data)
        return 0;
    size_t got = size < (size_t)PALETTE_FILE_BYTES ? size : (size_t)PALETTE_FILE_BYTES;
    memcpy(rgb, data, got);
    return (int)got;
}

// Reads the colours into paletteGame but does not select them; Palette_Select has to follow.
void Palette_LoadGameFile(void)
{
    // Cleared before anything can fail, so a game without a palette file does not inherit the
    // previous game's colours.
    paletteGameLoaded = 0;
    char *path = Paths_Make(PATH_GAME_PALETTE, 0, nullptr);
    if (!path)
        return;
    FILE *file = hostServices.Driver_OpenFile(path, "rb");
    if (file) {
        // A short file gives the colours it holds and the default palette the rest, so
        // no colour is left undefined and the game still gets the file's colours.
        uint8_t rgb[PALETTE_FILE_BYTES];
        memcpy(rgb, PaletteDefault, sizeof rgb);
        // A file of 100 bytes supplies colours 0-32 and the red of colour 33; that colour's green
        // and blue and all later colours come from the default. An empty file still counts as
        // loaded and gives the default palette.
        int got = Palette_ReadFile(file, rgb);
        memcpy(paletteGame, rgb, sizeof paletteGame);
        paletteGameLoaded = 1;
        if (got < PALETTE_FILE_BYTES)
            Core_Message("Palette file \"%s\" holds %d of 192 bytes; the other colours "
                         "are the default palette's.\n",
                         path, got);
        fclose(file);
    }
    // Freed last because the message above prints the path.
    Mem_Free(path);
}

// Values outside 0-128 are limited, not refused. Palette_Select then applies the change at once,
// regenerating the colours if the generated palette is the one in use.
void Palette_SetNtscParams(int enabled, int tint, int hue)
{
    paletteNtscEnabled = enabled;
    paletteTint = Palette_Clamp(tint, 0, 128);
    paletteHue = Palette_Clamp(hue, 0, 128);
    Palette_Select();
}

// Either pointer may be null when the caller wants just one value. The values include changes made
// with the on-screen adjustment.
void Palette_GetNtscParams(int *tint, int *hue)
{
    if (tint)
        *tint = paletteTint;
    if (hue)
        *hue = paletteHue;
}

// Replaces entry 0 of the built-in table, so it shows only when choice 0 is the source in use. The
// bytes are copied and the caller keeps its buffer, which must hold 192 bytes; null brings the
// default palette back.
void Palette_SetUserPalette(const uint8_t *rgb)
{
    if (rgb) {
        memcpy(paletteUser, rgb, sizeof paletteUser);
        paletteBuiltin[0] = paletteUser;
    } else {
        paletteBuiltin[0] = PaletteDefault;
    }
    // Needed even when the choice is unchanged: paletteCurrent may still point at the table that
    // entry 0 held before.
    Palette_Select();
}

// Keeps the two emphasis blocks in step with the current palette. A plain call rewrites the
// emphasis block when the value differs from the last one; force is for a changed palette, where
// both blocks hold stale colours even though the emphasis is the same.
void Palette_SetEmphasis(uint8_t emphasis, int force)
{
    if (!paletteCurrent)
        return;                              // NSF: only the interface colours exist
    // Keeps the index within the eight rows of the multiplier table.
    emphasis &= 7;
    if (force) {
        // This block depends on the palette alone, not on the emphasis value, so it is rebuilt
        // only when forced.
        for (int i = 0; i < 64; i++) {
            const PaletteColor &c = paletteCurrent[i];
            hostServices.Display_SetPaletteEntry(
                static_cast<uint8_t>(PALETTE_BLOCK_FULL_EMPHASIS + i),
                Palette_Scale(c.r, PALETTE_FULL_EMPHASIS_MULTIPLIER),
                Palette_Scale(c.g, PALETTE_FULL_EMPHASIS_MULTIPLIER),
                Palette_Scale(c.b, PALETTE_FULL_EMPHASIS_MULTIPLIER));
        }
    } else if (emphasis == paletteLastEmphasis) {
        // The block already holds these colours, which saves 64 host calls.
        return;
    }
    if (emphasis == 0)
        return;                              // the block keeps the last emphasis
    // For emphasis 1, the default colour 0 of {96, 96, 96} becomes {118, 87, 71}: red is raised
    // while green and blue are lowered.
    const uint16_t *m = PaletteEmphasisMultipliers[emphasis];
    for (int i = 0; i < 64; i++) {
        const PaletteColor &c = paletteCurrent[i];
        hostServices.Display_SetPaletteEntry(static_cast<uint8_t>(PALETTE_BLOCK_EMPHASIS + i),
                                             Palette_Scale(c.r, m[0]), Palette_Scale(c.g, m[1]),
                                             Palette_Scale(c.b, m[2]));
    }
    // Recorded only after a non-zero emphasis was written, so a return from 0 to the same emphasis
    // needs no rewrite.
    paletteLastEmphasis = emphasis;
}

// Sends the complete display palette. The interface colours go first and do not depend on
// paletteCurrent, so they are also set for an NSF.
void Palette_Write(void)
{
    for (int i = 0; i < PALETTE_INTERFACE_COLORS; i++) {
        const PaletteColor &c = PaletteInterfaceColors[i];
        hostServices.Display_SetPaletteEntry(static_cast<uint8_t>(i), c.r, c.g, c.b);
    }
    if (!paletteCurrent)
        return;
    for (int i = 0; i < 64; i++) {
        const PaletteColor &c = paletteCurrent[i];
        hostServices.Display_SetPaletteEntry(static_cast<uint8_t>(PALETTE_BLOCK_PLAIN + i), c.r,
                                             c.g, c.b);
    }
    // Forced, because both emphasis blocks are derived from the colours just replaced.
    Palette_SetEmphasis(paletteLastEmphasis, 1);
}

// Maps a level of 0.0-1.0 to a byte. Exactly 1.0 gives 256 and is limited to 255. The limits come
// before the cast because converting a double outside the byte's range is undefined.
static uint8_t Palette_ToComponent(double value)
{
    // Truncated toward zero first, then limited to 0-255.
    double truncated = std::trunc(value * 256.0);
    if (truncated > 255.0)
        return 255;
    if (truncated < 0.0)
        return 0;
    return static_cast<uint8_t>(truncated);
}

// Fills paletteGenerated from a brightness per row and a hue per column, using the current tint
// and hue. It sends the result through Palette_Write, so it is visible only while paletteCurrent
// points at this table.
void Palette_GenerateNtsc(void)
{
    // Hue column c sits at H[c] x 10 degrees on the colour wheel (columns 0, 13-15 are
    // greys and blacks).
    static const int H[16] = {0, 24, 21, 18, 15, 12, 9, 6, 3, 0, 33, 30, 27, 0, 0, 0};
    static const double Y0[4] = {6.0 / 12, 9.0 / 12, 12.0 / 12, 12.0 / 12};
    static const double Ycolour[4] = {0.29, 0.45, 0.73, 0.9};
    static const double Y13[4] = {0.0, 0.24, 0.47, 0.77};
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 16; c++) {
            // Columns 14 and 15 match no branch below and keep both zeros, which makes them black.
            // Columns 0 and 13 set only the brightness, so all three components come out equal.
            double y = 0, s = 0;
            if (c == 0) {
                y = Y0[r];
            } else if (c <= 12) {
                y = Ycolour[r];
                s = paletteTint / 128.0;
            } else if (c == 13) {
                y = Y13[r];
            }
            // The angle in degrees, converted to radians. Column 1 with hue 72 gives 240 + 36 +
            // 300 = 576, which is the same direction as 216.
            double a = (H[c] * 10 + paletteHue * 0.5 + 300) / 180 * M_PI;
            double sinA = std::sin(a), cosA = std::cos(a);
            PaletteColor &out = paletteGenerated[r * 16 + c];
            out.r = Palette_ToComponent(y + s * sinA);
            // Green moves against the other two: it loses about 0.51 of red's offset from y and
            // 0.19 of blue's. With tint 56 and hue 72, row 0 column 1 comes out as {8, 90, 164}.
            out.g = Palette_ToComponent(y - 0.5094339622641509 * s * sinA +
                                        0.18867924528301888 * s * cosA);
            out.b = Palette_ToComponent(y - s * cosA);
        }
    }
    Palette_Write();
}

// The adjustment works only on the generated palette: a game loaded, generation on, NTSC,
// neither a VS nor an NSF game.
static int Palette_AdjustAllowed(void)
{
    return loadedGame && paletteNtscEnabled && !Palette_IsPal() && !Palette_GameIsVs() &&
           !Palette_GameIsNsf();
}

// Makes hue the value that the up and down calls change and shows the bar for its full time. When
// adjustment is not allowed, an earlier selection and its timer stay unchanged.
void Palette_SelectHue(void)
{
    if (!Palette_AdjustAllowed())
        return;
    paletteAdjustSelection = 1;
    paletteAdjustTimer = PALETTE_ADJUST_FRAMES;
}

void Palette_SelectTint(void)
{
    if (!Palette_AdjustAllowed())
        return;
    paletteAdjustSelection = 2;
    paletteAdjustTimer = PALETTE_ADJUST_FRAMES;
}

// Moves the selected value by step within 0-128. It does nothing until hue or tint has been
// selected once.
static void Palette_Adjust(int step)
{
    if (!Palette_AdjustAllowed() || !paletteAdjustSelection)
        return;
    // With the bar already gone, the first press only brings it back for the last selection; the
    // value changes from the next press on.
    if (paletteAdjustTimer) {
        // A reference, so the new value is stored in the setting itself and lasts after the bar
        // disappears.
        int &value = paletteAdjustSelection == 1 ? paletteHue : paletteTint;
        value = Palette_Clamp(value + step, 0, 128);
        Palette_GenerateNtsc();
    }
    // Restarted on every accepted press, so the bar stays up while the user keeps adjusting.
    paletteAdjustTimer = PALETTE_ADJUST_FRAMES;
}

void Palette_AdjustUp(void)
{
    Palette_Adjust(1);
}

void Palette_AdjustDown(void)
{
    Palette_Adjust(-1);
}

// Draws the bar into the frame and also runs its clock, so it should be called once per frame.
// While the adjustment is not allowed the clock stands still, and remaining time continues when it
// is allowed again.
void Palette_DrawAdjustBar(uint8_t *frame)
{
    // A bar still running when the palette stops being generated (another game, the PAL
    // preference, generation switched off) is not shown over a palette it does not adjust.
    if (!paletteAdjustTimer || !Palette_AdjustAllowed())
        return;
    paletteAdjustTimer--;
    // Checked after the countdown, so calls without a picture still use up the bar's time.
    if (!frame)
        return;
    int value;
    if (paletteAdjustSelection == 1) {
        Video_DrawTextAt(frame, 180, 116, "Hue", PALETTE_ADJUST_COLOUR);
        value = paletteHue;
    } else {
        Video_DrawTextAt(frame, 180, 112, "Tint", PALETTE_ADJUST_COLOUR);
        value = paletteTint;
    }
    // The filled part is 2 x value columns wide (value 0-128), drawn as every other column.
    int filled = 2 * value;
    Video_FrameWillChange(frame);
    // With hue 72, filled is 144: columns 0-142 are drawn in rows 194-206 and columns 144-254 in
    // the thinner band of rows 198-202. At 128 the tall part spans the full width; at 0 only the
    // thin band is left.
    for (int x = 0; x < 256; x += 2) {
        int top = x < filled ? 194 : 198;
        int bottom = x < filled ? 206 : 202;
        for (int y = top; y <= bottom; y++)
            frame[y * FRAME_STRIDE + x] = PALETTE_ADJUST_COLOUR;
    }
}

// May be null, as for an NSF. Otherwise it points at the live table, whose colours can change
// under the caller when the palette is regenerated or replaced.
const PaletteColor *Palette_Current(void)
{
    return paletteCurrent;
}
