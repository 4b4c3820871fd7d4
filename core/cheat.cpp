// Minimal body until this module is built.
#include "core/cheat.h"

void Cheat_LoadFile(FILE *stream)
{
    (void)stream;
}

void Cheat_SaveFile(FILE *stream, int discard)
{
    (void)stream;
    (void)discard;
}

void Cheat_ClearRamMap(void)
{
}

void Cheat_AddRamPages(int count, uint32_t address, uint8_t *memory)
{
    (void)count;
    (void)address;
    (void)memory;
}

void Cheat_ApplyRamPatches(void)
{
}

void Cheat_ReinstallSubstitutes(void)
{
}
