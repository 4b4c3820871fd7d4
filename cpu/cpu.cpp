#include "cpu/cpu.h"

#include <cstdio>
#include <cstring>

// Minimal bodies while the instruction set is being built.

CpuState cpuState;
CpuState cpuPreviewBackup;
int32_t cpuTimestamp;
uint64_t cpuTimestampBase;
uint8_t NZ_FLAG_TABLE[256];
const uint8_t CPU_CYCLE_TABLE[256] = {};
void (*CpuCycleHook)(int32_t cycles);
void (*Cpu_Run)(int32_t dots) = Cpu_RunFast;
int32_t cpuDotUnits = DOT_UNITS_NTSC;

StateEntry CpuStateEntries[] = {
    {&cpuState.pc, 2 | STATE_MULTIBYTE, "PC"},
    {&cpuState.a, 1, "A"},
    {&cpuState.p, 1, "P"},
    {&cpuState.x, 1, "X"},
    {&cpuState.y, 1, "Y"},
    {&cpuState.s, 1, "S"},
    {InternalRam, 0x800, "RAM"},
    {nullptr, 0, nullptr},
};

StateEntry CpuTimingStateEntries[] = {
    {&cpuState.jammed, 1, "JAMM"},
    {&cpuState.pendingInterrupts, 4 | STATE_MULTIBYTE, "IQLB"},
    {&cpuState.extraCycles, 4 | STATE_MULTIBYTE, "ICoa"},
    {&cpuState.budget, 4 | STATE_MULTIBYTE, "ICou"},
    {&cpuTimestampBase, 8 | STATE_MULTIBYTE, "TSBS"},
    {nullptr, 0, nullptr},
};

void Cpu_RunFast(int32_t dots)
{
    cpuState.budget += dots * cpuDotUnits;
}

void Cpu_RunHooked(int32_t dots)
{
    cpuState.budget += dots * cpuDotUnits;
}

void Cpu_Init(void)
{
    std::memset(&cpuState, 0, sizeof cpuState);
    for (int n = 0; n < 256; n++)
        NZ_FLAG_TABLE[n] = n ? uint8_t(n & 0x80) : FLAG_Z;
    Cpu_SetHooks(nullptr, nullptr, nullptr);
}

void Cpu_Power(void)
{
    cpuState.pc = 0;
    cpuState.a = cpuState.x = cpuState.y = cpuState.s = cpuState.p = 0;
    cpuState.pAtFetch = cpuState.jammed = cpuState.dataBus = 0;
    cpuState.budget = cpuState.extraCycles = cpuState.pendingInterrupts = 0;
    cpuTimestamp = 0;
    Cpu_RequestReset();
}

void Cpu_RequestReset(void) { cpuState.pendingInterrupts = INT_RESET_PENDING; }
void Cpu_RaiseIrq(int32_t mask) { cpuState.pendingInterrupts |= mask; }
void Cpu_LowerIrq(int32_t mask) { cpuState.pendingInterrupts &= ~mask; }
void Cpu_RequestNmi(void) { cpuState.pendingInterrupts |= INT_NMI_PENDING; }
void Cpu_RequestDelayedNmi(void) { cpuState.pendingInterrupts |= INT_NMI_DELAYED; }
void Cpu_DebugNmi(void) { cpuState.pendingInterrupts |= INT_NMI_PENDING; }
void Cpu_DebugIrq(void) { cpuState.pendingInterrupts |= INT_ONE_SHOT_IRQ; }

uint8_t Cpu_DmaRead(uint32_t address)
{
    cpuState.extraCycles += 1;
    cpuTimestamp += 1;
    cpuState.budget -= CPU_CYCLE_UNITS;
    cpuState.dataBus = BusReadTable[address & 0xFFFF](address & 0xFFFF);
    return cpuState.dataBus;
}

void Cpu_DmaWrite(uint32_t address, uint8_t value)
{
    cpuState.extraCycles += 1;
    cpuTimestamp += 1;
    cpuState.budget -= CPU_CYCLE_UNITS;
    BusWriteTable[address & 0xFFFF](address & 0xFFFF, value);
}

void Cpu_PeekVectors(uint16_t *reset, uint16_t *irq, uint16_t *nmi)
{
    *reset = *irq = *nmi = 0;
}

void Cpu_SetHooks(CpuInstructionHook instructionHook, CpuReadHook readHook,
                  CpuWriteHook writeHook)
{
    cpuState.instructionHook = instructionHook;
    cpuState.readHook = readHook;
    cpuState.writeHook = writeHook;
    Cpu_Run = (instructionHook || readHook || writeHook) ? Cpu_RunHooked : Cpu_RunFast;
}

void Cpu_SetVideoSystem(int pal)
{
    cpuDotUnits = pal ? DOT_UNITS_PAL : DOT_UNITS_NTSC;
}

int Cpu_CheckLoadedState(void)
{
    cpuState.pAtFetch = cpuState.p;
    return 1;
}

int Cpu_FormatTrace(char *buffer, size_t size, uint64_t cycles)
{
    return std::snprintf(buffer, size, "%04X CYC:%llu", cpuState.pc, (unsigned long long)cycles);
}
