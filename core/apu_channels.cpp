#include "core/apu.h"

// Minimal body until this module is built.
void Apu_CpuCycles(int cycles)
{
    (void)cycles;
}
