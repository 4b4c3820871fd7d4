#pragma once
// Cheats: a list of RAM patches written every frame and read substitutes installed as
// bus handlers, kept in one cheat file per game.

#include <cstdint>
#include <cstdio>

// Null: the game's cheat file (a missing file is no cheats); a given stream is read and
// left open. Appends the file's cheats to the list.
void Cheat_LoadFile(FILE *stream);
// Writes the list (stream, or the game's cheat file when null) unless discard is set;
// always leaves the list empty.
void Cheat_SaveFile(FILE *stream, int discard);
// Power-on: forget every RAM page, then declare count 1 KiB pages from address onward
// (page k maps address + k x 1024 to memory + k x 1024).
void Cheat_ClearRamMap(void);
void Cheat_AddRamPages(int count, uint32_t address, uint8_t *memory);
// Once per frame before the frame runs: the enabled RAM patches are stored.
void Cheat_ApplyRamPatches(void);
// End of every power-on, after all read handlers were installed.
void Cheat_ReinstallSubstitutes(void);
