#pragma once
// The hq2x and hq3x magnifiers: a 16-bit RGB565 picture (rows width x 2 bytes apart)
// becomes a 32-bit 0x00RRGGBB picture two (three) times as wide and high, rows
// `destinationPitch` bytes apart. Each filter owns its lookup tables, built and freed
// on their own.

#include <cstdint>

// 1 when the tables are ready, 0 when they could not be allocated (nothing is left
// allocated then).
int Hq2x_BuildTables(void);
void Hq2x_FreeTables(void);
int Hq3x_BuildTables(void);
void Hq3x_FreeTables(void);

// Writes a (2 x width) x (2 x height) picture; the tables must be built.
void Hq2x_Scale(const uint16_t *source, uint32_t *destination, int width, int height,
                int destinationPitch);
// Writes a (3 x width) x (3 x height) picture; the tables must be built.
void Hq3x_Scale(const uint16_t *source, uint32_t *destination, int width, int height,
                int destinationPitch);
