/*
 * Answers palette calls with fixed or empty results: tint and hue read back as 56 and 72, and the
 * current palette is null. State changes only through the built-in choice, and only palette data
 * already in memory is copied to the caller.
 */
#include "core/palette.h"

#include <cstring>

// Minimal bodies; the tables and the generator follow.
const PaletteColor PaletteInterfaceColors[PALETTE_INTERFACE_COLORS] = {
    {0, 0, 0}, {252, 252, 208}, {0, 0, 0}, {116, 116, 144}, {190, 0, 0}, {51, 255, 51}, {49, 14, 200},
};
const PaletteColor PaletteDefault[64] = {};
const PaletteColor PaletteVs[4][64] = {};
const uint16_t PaletteEmphasisMultipliers[8][3] = {};
int paletteBuiltinChoice;

void Palette_Select(void) {}
void Palette_SetBuiltinChoice(int index)
{
    // Values outside 0-4 are ignored and the earlier choice stays.
    if (index >= 0 && index <= 4)
        paletteBuiltinChoice = index;
}
void Palette_LoadGameFile(void) {}
int Palette_ReadFile(FILE *file, uint8_t rgb[PALETTE_FILE_BYTES])
{
    (void)file;
    (void)rgb;
    return 0;
}
int Palette_ParseFile(const uint8_t *data, size_t size, uint8_t rgb[PALETTE_FILE_BYTES])
{
    // Only an exact length is accepted; for another size rgb is left untouched and the result is
    // 0.
    if (size != PALETTE_FILE_BYTES)
        return 0;
    memcpy(rgb, data, PALETTE_FILE_BYTES);
    return 1;
}
void Palette_SetNtscParams(int enabled, int tint, int hue)
{
    (void)enabled;
    (void)tint;
    (void)hue;
}
// Both pointers are written without a check, so neither may be null.
void Palette_GetNtscParams(int *tint, int *hue)
{
    *tint = 56;
    *hue = 72;
}
void Palette_SetUserPalette(const uint8_t *rgb) { (void)rgb; }
void Palette_SetEmphasis(uint8_t emphasis, int force)
{
    (void)emphasis;
    (void)force;
}
void Palette_Write(void) {}
void Palette_GenerateNtsc(void) {}
void Palette_SelectHue(void) {}
void Palette_SelectTint(void) {}
void Palette_AdjustUp(void) {}
void Palette_AdjustDown(void) {}
void Palette_DrawAdjustBar(uint8_t *frame) { (void)frame; }
const PaletteColor *Palette_Current(void) { return nullptr; }
