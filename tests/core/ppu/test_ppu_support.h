#pragma once
// Set-up shared by the picture unit's tests: a powered PPU on 8 KiB of pattern RAM with
// vertical mirroring, and a scripted processor that stands in for Cpu_Run, so that
// register writes land on exact CPU cycles and every slice the frame loop asks for is
// recorded.

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "core/cart.h"
#include "core/driver.h"
#include "core/genie.h"
#include "core/host.h"
#include "core/ppu/palette.h"
#include "core/ppu/ppu.h"
#include "core/ppu/video.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

namespace pputest {

inline uint8_t patternRam[8192];

// A register access through the bus tables, as the processor makes it.
inline void Write(uint32_t address, uint8_t value)
{
    BusWriteTable[address](address, value);
}
inline uint8_t Read(uint32_t address)
{
    return BusReadTable[address](address);
}
inline void SetAddress(uint16_t address)
{
    Write(0x2006, (uint8_t)(address >> 8));
    Write(0x2006, (uint8_t)address);
}
inline void WriteVram(uint16_t address, const uint8_t *data, size_t size)
{
    SetAddress(address);
    for (size_t i = 0; i < size; i++)
        Write(0x2007, data[i]);
}
inline void FillVram(uint16_t address, uint8_t value, size_t size)
{
    SetAddress(address);
    for (size_t i = 0; i < size; i++)
        Write(0x2007, value);
}

// The scripted processor: Cpu_Run adds the slice to the budget and spends it one cycle
// at a time; an action scheduled for CPU cycle c of the frame runs with cpuTimestamp = c,
// as a register write inside an instruction ending at cycle c would.
struct ScriptedCpu {
    std::vector<int32_t> slices;             // every Cpu_Run argument of the frame
    int64_t dotsGiven = 0;                   // sum of the slices since the frame began
    std::multimap<int32_t, std::function<void()>> actions;
};
inline ScriptedCpu script;

inline void ScriptedRun(int32_t dots)
{
    script.slices.push_back(dots);
    script.dotsGiven += dots;
    cpuState.budget += dots * cpuDotUnits;
    while (cpuState.budget > 0) {
        cpuTimestamp++;
        cpuState.budget -= CPU_CYCLE_UNITS;
        auto range = script.actions.equal_range(cpuTimestamp);
        for (auto it = range.first; it != range.second; ++it)
            it->second();
    }
}

// A fresh console: headless host, frame buffers, pattern RAM, vertical mirroring, PPU
// powered with its warm-up frames done, the scripted processor in place.
inline void PowerUp(void)
{
    Host_InstallHeadless();
    if (!FrameBuffer)
        Video_AllocBuffers();
    Cpu_Init();
    Bus_MapReader(0, 0xFFFF, nullptr);
    Bus_MapWriter(0, 0xFFFF, nullptr);
    Cart_ResetMaps();
    memset(patternRam, 0, sizeof patternRam);
    Cart_MapChrMemory8K(patternRam);
    Cart_SetMirroring(MIRROR_VERTICAL);
    Ppu_Init();
    Ppu_SetSpriteLimit(0);
    Ppu_SetLayerHiding(0, 0);
    Ppu_SetVideoSystem(0);
    Cpu_SetVideoSystem(0);
    Ppu_Power();
    ppuState.warmupFrames = 0;
    PpuAddressHook = nullptr;
    LineIrqHook = nullptr;
    LineEndHook = nullptr;
    InputLineHook = nullptr;
    Mmc5PpuLink = Mmc5PpuLinkRecord{};
    cpuTimestamp = 0;
    cpuState.budget = 0;
    script = ScriptedCpu{};
    Cpu_Run = ScriptedRun;
}

// One frame through the frame loop, then the frame's time folded away as the driver does.
inline int RunFrame(int skip = 0)
{
    script.slices.clear();
    script.dotsGiven = 0;
    cpuState.budget = 0;                     // every frame starts on a cycle boundary
    int drawn = Ppu_RunFrame(skip);
    cpuTimestamp = 0;
    return drawn;
}

// The frame loop's position within the frame, in dots, at the moment of a hook call.
inline int64_t FrameDot(void)
{
    return script.dotsGiven;
}

// CPU cycle of the frame at which a dot of the frame is reached (the budget starts the
// frame at 0 in these tests): the first cycle whose end lies at or past the dot.
inline int32_t CycleOfDot(int64_t dot)
{
    return (int32_t)((dot * cpuDotUnits + CPU_CYCLE_UNITS - 1) / CPU_CYCLE_UNITS);
}

// Frame dot of dot 0 of a visible line: after the post-render line and the vertical
// blank (20 lines on NTSC, 70 on PAL) comes the pre-render line.
inline int64_t LineStartDot(int line, int odd)
{
    return (int64_t)(linesPerFrame - 241) * 341 + 341 - odd + 341 * line;
}

// Runs the action inside the cycle that reaches a dot of a visible line (the frame's
// pre-render line has the given odd-frame dot), and returns the dot of the renderer's
// count (16 = pixel 0) at which the action then happens.
inline int32_t AtLineDot(int line, int odd, int32_t dot, std::function<void()> action)
{
    int32_t cycle = CycleOfDot(LineStartDot(line, odd) + dot);
    script.actions.emplace(cycle, std::move(action));
    int64_t start = LineStartDot(line, odd) - 16;
    return (int32_t)((cycle * (int64_t)CPU_CYCLE_UNITS - start * cpuDotUnits) / cpuDotUnits);
}

// Pixel of the picture, palette block bits removed.
inline uint8_t Colour(int x, int y)
{
    return FrameBuffer[y * FRAME_STRIDE + x] & 0x3F;
}

} // namespace pputest
