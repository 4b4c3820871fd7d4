#pragma once
// The sound unit: five channels, the frame counter, mixing and the output filter.

// Called by both CPU run loops at every opcode fetch, right after CpuCycleHook, with
// the cycles charged since the previous fetch.
void Apu_CpuCycles(int cycles);
