#pragma once
// A bare machine for the processor tests: internal RAM with its mirrors, RAM at
// $6000-$7FFF for the result protocol, a program image at $8000-$FFFF (mirrored when
// smaller than 32 KiB), the sound unit's registers, and a small test device at $5000 that
// the 6502 fixtures use to raise interrupts and read the cycle clock. Nothing else
// answers (open bus).
//
// Test device:
//   write $5000 / $5001   raise / lower IRQ_SRC_EXTERNAL
//   write $5002 / $5003   request an NMI / a delayed NMI; $5007 both at once
//   read  $5004           latches cpuTimestamp (as it stands at the read) and returns its
//                         low byte; $5005 and $5006 return the latch's high and low byte
//   read  $5010           a counter that advances at every read (not while peeking)

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/apu/apu.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "support/testroms.h"

namespace cpurig {

inline std::vector<uint8_t> prg;
inline uint8_t wram[0x2000];
inline uint8_t readCounter;
inline uint16_t clockLatch;

inline uint8_t Rig_ReadPrg(uint32_t address)
{
    return prg[(address - 0x8000) % prg.size()];
}

inline uint8_t Rig_ReadWram(uint32_t address)
{
    return wram[address - 0x6000];
}

inline void Rig_WriteWram(uint32_t address, uint8_t value)
{
    wram[address - 0x6000] = value;
}

inline void Rig_WriteDevice(uint32_t address, uint8_t value)
{
    (void)value;
    switch (address) {
    case 0x5000: Cpu_RaiseIrq(IRQ_SRC_EXTERNAL); break;
    case 0x5001: Cpu_LowerIrq(IRQ_SRC_EXTERNAL); break;
    case 0x5002: Cpu_RequestNmi(); break;
    case 0x5003: Cpu_RequestDelayedNmi(); break;
    case 0x5007:
        Cpu_RequestNmi();
        Cpu_RequestDelayedNmi();
        break;
    }
}

inline uint8_t Rig_ReadDevice(uint32_t address)
{
    switch (address) {
    case 0x5004:
        clockLatch = uint16_t(cpuTimestamp);
        return uint8_t(clockLatch);
    case 0x5005: return uint8_t(clockLatch >> 8);
    case 0x5006: return uint8_t(clockLatch);
    case 0x5010:
        if (debugPeekActive)
            return readCounter;
        return readCounter++;
    }
    return cpuState.dataBus;
}

// Powers a bare machine with the given program image (a multiple of 16 KiB, or any size
// for hand-written programs) at $8000. The first Cpu_Run performs the reset.
inline void Rig_Power(const std::vector<uint8_t> &image)
{
    prg = image.empty() ? std::vector<uint8_t>(0x8000, 0xEA) : image;
    std::memset(wram, 0, sizeof wram);
    std::memset(InternalRam, 0, sizeof InternalRam);
    readCounter = 0;
    clockLatch = 0;
    Cpu_Init();
    Cpu_SetVideoSystem(0);
    CpuCycleHook = nullptr;
    Bus_MapReader(0x0000, 0xFFFF, nullptr);
    Bus_MapWriter(0x0000, 0xFFFF, nullptr);
    Bus_MapReader(0x0000, 0x07FF, Ram_Read);
    Bus_MapWriter(0x0000, 0x07FF, Ram_Write);
    Bus_MapReader(0x0800, 0x1FFF, Ram_ReadMirror);
    Bus_MapWriter(0x0800, 0x1FFF, Ram_WriteMirror);
    // The sound unit follows the processor at every fetch: power it and keep its frame
    // IRQ off, as a game's first $4017 write does, so only the tests raise interrupts.
    Apu_Power();
    Apu_WriteFrameCounter(0x4017, 0x40);
    Bus_MapReader(0x5000, 0x50FF, Rig_ReadDevice);
    Bus_MapWriter(0x5000, 0x50FF, Rig_WriteDevice);
    Bus_MapReader(0x6000, 0x7FFF, Rig_ReadWram);
    Bus_MapWriter(0x6000, 0x7FFF, Rig_WriteWram);
    Bus_MapReader(0x8000, 0xFFFF, Rig_ReadPrg);
    cpuTimestampBase = 0;
    Cpu_Power();
}

// The PRG of an iNES image (header and CHR dropped); empty when unreadable.
inline std::vector<uint8_t> Rig_ReadPrgOf(const std::string &path)
{
    std::string image;
    if (!Test_ReadFile(path, &image) || image.size() < 16 || image.compare(0, 4, "NES\x1A"))
        return {};
    size_t size = size_t(uint8_t(image[4])) * 0x4000;
    size_t offset = 16 + ((image[6] & 4) ? 512 : 0);
    if (size == 0 || image.size() < offset + size)
        return {};
    return std::vector<uint8_t>(image.begin() + offset, image.begin() + offset + size);
}

// A 32 KiB image filled with NOPs, the code at $8000 and the three vectors given.
inline std::vector<uint8_t> Rig_Program(const std::vector<uint8_t> &code, uint16_t nmi = 0x9000,
                                        uint16_t reset = 0x8000, uint16_t irq = 0xA000)
{
    std::vector<uint8_t> image(0x8000, 0xEA);
    if (!code.empty())
        std::memcpy(image.data(), code.data(), code.size());
    image[0x7FFA] = uint8_t(nmi);
    image[0x7FFB] = uint8_t(nmi >> 8);
    image[0x7FFC] = uint8_t(reset);
    image[0x7FFD] = uint8_t(reset >> 8);
    image[0x7FFE] = uint8_t(irq);
    image[0x7FFF] = uint8_t(irq >> 8);
    return image;
}

// One NTSC frame of dots, folding the frame's cycles into the base as the driver does.
inline void Rig_RunFrame(void)
{
    Cpu_Run(341 * 262);
    cpuTimestampBase += uint64_t(cpuTimestamp);
    cpuTimestamp = 0;
}

// Runs until the $6000 protocol reports a result (status below $80 with the signature)
// or the frame limit passes; returns the status, or -1 on timeout.
inline int Rig_RunToResult(int frames = 120)
{
    for (int frame = 0; frame < frames; frame++) {
        Rig_RunFrame();
        if (wram[1] == 0xDE && wram[2] == 0xB0 && wram[3] == 0x61 && wram[0] < 0x80)
            return wram[0];
    }
    return -1;
}

inline std::string Rig_ResultText(void)
{
    return std::string((const char *)&wram[4], strnlen((const char *)&wram[4], 0x1000));
}

} // namespace cpurig
