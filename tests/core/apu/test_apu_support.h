#pragma once
// Shared set-up of the sound unit tests: a powered sound unit on an otherwise empty bus,
// with time advanced by hand the way the CPU run loops advance it.

#include <cstdint>
#include <cstring>

#include "core/apu/apu.h"
#include "core/driver.h"
#include "core/host.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

namespace aputest {

// $8000-$FFFF read back this byte pattern (sample data for the sample channel).
inline uint8_t sampleRom[0x8000];
inline int sampleReads;

inline uint8_t ReadSampleRom(uint32_t address)
{
    sampleReads++;
    return sampleRom[address & 0x7FFF];
}

// Rate 0 keeps the renderers idle; the channels still run.
inline void PowerUp(int rate = 0, int quality = 0, int pal = 0)
{
    Host_InstallHeadless();
    Cpu_Init();
    Bus_MapReader(0, 0xFFFF, nullptr);
    Bus_MapWriter(0, 0xFFFF, nullptr);
    Bus_MapReader(0x8000, 0xFFFF, ReadSampleRom);
    std::memset(sampleRom, 0, sizeof sampleRom);
    sampleReads = 0;
    ExpansionSoundHooks = ExpansionSoundSlots{};
    coreSettings.volumePercent = 100;
    coreSettings.lowPass = 0;
    coreSettings.soundRate = rate;
    coreSettings.soundQuality = quality;
    palFlag = pal;
    cpuTimestamp = 0;
    cpuState.pendingInterrupts = 0;
    Apu_Configure();
    Apu_SetPowerStart();
    Apu_Power();
}

inline void Write(uint32_t address, uint8_t value)
{
    BusWriteTable[address](address, value);
}

inline uint8_t Read(uint32_t address)
{
    return BusReadTable[address](address);
}

// Advances the sound unit as the run loop would, in steps of `step` cycles.
inline void Advance(int cycles, int step = 2)
{
    while (cycles > 0) {
        int n = cycles < step ? cycles : step;
        cpuTimestamp += n;
        Apu_CpuCycles(n);
        cycles -= n;
    }
}

// One frame of `cycles` cycles, then the flush and the driver's fold of the time stamp.
inline int RunFrame(int cycles = 29781)
{
    Advance(cycles);
    int count = Apu_FlushFrame();
    cpuTimestampBase += uint64_t(cpuTimestamp);
    cpuTimestamp = 0;
    return count;
}

} // namespace aputest
