#pragma once
// The console's 64 colours and the host palette. The frame buffer stores host palette
// indices (core/ppu/video.h); this module decides the RGB value of every console colour (a
// per-game palette file, the computed NTSC palette, the default table, a user palette or
// one of the four VS arcade palettes) and writes the 256 host entries through
// hostServices.Display_SetPaletteEntry:
//   $00-$06  interface colours (message text, icons, slot bars)
//   $40-$7F  console colour i under the frame's dominant partial emphasis
//   $80-$BF  console colour i
//   $C0-$FF  console colour i at 3/4 brightness (full emphasis, dimmed boxes)

#include <cstdint>
#include <cstdio>

struct PaletteColor {
    uint8_t r, g, b;
};

// Host palette blocks.
constexpr uint8_t PALETTE_BLOCK_EMPHASIS = 0x40;
constexpr uint8_t PALETTE_BLOCK_PLAIN = 0x80;
constexpr uint8_t PALETTE_BLOCK_FULL_EMPHASIS = 0xC0;
constexpr int PALETTE_INTERFACE_COLORS = 7;
// A palette file: 64 r, g, b byte triples for colours $00-$3F, no header.
constexpr int PALETTE_FILE_BYTES = 192;

extern const PaletteColor PaletteInterfaceColors[PALETTE_INTERFACE_COLORS];
extern const PaletteColor PaletteDefault[64];
extern const PaletteColor PaletteVs[4][64];
// Emphasis multipliers by emphasis value 1-7 (row 0 unused): red, green, blue, applied as
// component x m >> 15 and clamped to 255.
extern const uint16_t PaletteEmphasisMultipliers[8][3];

// Index into the built-in table: 0 the default (or user) palette, 1-4 the VS palettes.
// The VS game table sets it; every load resets it to 0 (Palette_SetBuiltinChoice).
extern int paletteBuiltinChoice;

// Chooses the current palette for the loaded game and writes the host palette. Does
// nothing while no game is loaded.
void Palette_Select(void);
// Selects built-in palette 0-4 (taken at the next Palette_Select); other values are
// ignored.
void Palette_SetBuiltinChoice(int index);
// Reads the per-game palette file of the loaded game. A missing file is silent; a file
// shorter than 192 bytes gives the colours it holds, the rest come from the default
// palette, and the message log says so. Either way the previous game's palette is
// forgotten.
void Palette_LoadGameFile(void);
// Reads up to 192 bytes of a palette file into rgb and returns how many were read
// (192 for a whole palette, less for a short file); the bytes of rgb past them are left
// as they were. Bytes past the palette are ignored. Reports nothing.
int Palette_ReadFile(FILE *file, uint8_t rgb[PALETTE_FILE_BYTES]);
// Same for a whole file already in memory (fuzzing, tools).
int Palette_ParseFile(const uint8_t *data, size_t size, uint8_t rgb[PALETTE_FILE_BYTES]);
// NTSC generator settings: enabled flag, tint and hue 0-128 (clamped).
void Palette_SetNtscParams(int enabled, int tint, int hue);
void Palette_GetNtscParams(int *tint, int *hue);
// 192 bytes of a user palette (copied) or null for the default palette again.
void Palette_SetUserPalette(const uint8_t *rgb);
// Writes the emphasis block ($40-$7F) for emphasis value e (0-7, the PPU mask >> 5) when
// it differs from the last one; force also rewrites the full-emphasis block and the
// emphasis block for the last value.
void Palette_SetEmphasis(uint8_t emphasis, int force);
void Palette_Write(void);
void Palette_GenerateNtsc(void);
// On-screen tint and hue adjustment (only for NTSC-generated palettes).
void Palette_SelectHue(void);
void Palette_SelectTint(void);
void Palette_AdjustUp(void);
void Palette_AdjustDown(void);
// Draws the adjustment bar while its timer runs; frame may be null (skipped frame: only
// the timer runs).
void Palette_DrawAdjustBar(uint8_t *frame);

// The current 64 colours (null for an NSF game or before the first Palette_Select), for
// the screenshot writer and the PPU viewer.
const PaletteColor *Palette_Current(void);
