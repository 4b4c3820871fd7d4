// boards/namco/namco163.cpp: the Namco 163 board and its wavetable sound.
// New-style rows: iNES 19 (Namco163_InitBoard), iNES 210 (Namco163_InitPlainBoard: the same
// banking without nametable registers, IRQ counter reads and sound-RAM reads, no battery).
// The NSF player uses the sound alone through Namco163_InitNsfSound ("Namco 106").
//
// Eight 1 KiB CHR banks, four nametable registers that show CIRAM or CHR ROM, three
// switchable 8 KiB PRG banks and the last one fixed, 8 KiB of work RAM, a 15-bit
// CPU-cycle IRQ counter and a sound unit of up to eight channels playing 4-bit samples out
// of its 128 bytes of RAM. The sound RAM is battery-backed together with the work RAM.
//
// Sound catch-up: the channels render from their last position up to now before every
// write to a channel register ($40-$7F of the sound RAM) and at the end of the frame; the
// renderers step from one sample change to the next, not cycle by cycle.

#include <cstring>

#include "boards/board.h"
#include "core/apu/apu.h"
#include "core/cart.h"
#include "core/cheat.h"
#include "core/state.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

// clang-format off
struct Namco163Board {
    uint8_t prgRegs[3];                      // 8 KiB banks at $8000, $A000, $C000 (& $3F)
    uint8_t chrRegs[8];                      // 1 KiB CHR banks
    uint8_t ntRegs[4];                       // nametable sources ($E0 and up: CIRAM v & 1)
    uint8_t soundRam[128];                   // wave samples; channel registers at $40-$7F
    uint8_t addressPort;                     // $F800: bits 0-6 sound-RAM address, bit 7 step
    uint16_t irqCounter;                     // 15 bits used
    uint8_t irqEnabled;                      // $5800 bit 7
    uint8_t chrRamDisable;                   // $E800 bits 6-7
    uint8_t battery;
    uint8_t plainBoard;                      // iNES 210
};
// clang-format on
Namco163Board namco163;

// Decoded from the channel registers, not saved (re-decoded after a state load).
struct Namco163Channel {
    uint32_t frequency;                      // 18 bits
    uint32_t volumeScale;                    // volume x 576716
    uint32_t waveLength;                     // samples: 4-32
    uint32_t phase;                          // high quality: sample x 2^17; low: sample
    int64_t countdown;                       // high quality: half-cycles; low: 1/32768 steps
};
Namco163Channel Namco163Channels[8];

static uint8_t *const namco163Wram = BoardMemoryPool + POOL_WORK_RAM;
static int32_t namco163HqLast;               // cycle index rendered up to
static int32_t namco163LqLast;               // output sample rendered up to

static StateEntry Namco163StateTable[] = {
    { namco163.prgRegs, 3, "PRG" },
    { namco163.chrRegs, 8, "CHR" },
    { namco163.ntRegs, 4, "NTA" },
    { nullptr, 0, nullptr },
};

// ---- Banking ---------------------------------------------------------------------------

void Namco163_SyncPrg(void)
{
    Cart_MapPrg8K(0x8000, namco163.prgRegs[0]);
    Cart_MapPrg8K(0xA000, namco163.prgRegs[1]);
    Cart_MapPrg8K(0xC000, namco163.prgRegs[2]);
    Cart_MapPrg8K(0xE000, 0x3F);             // the last bank once the chip's size applies
}

// On iNES 19 a value of $E0 and up maps nothing unless its half's bit of chrRamDisable is
// set: the pattern page keeps the bank it had (the chip would show CIRAM there).
void Namco163_SetChr(int n, uint8_t value)
{
    namco163.chrRegs[n] = value;
    if (!namco163.plainBoard && value >= 0xE0 && !(namco163.chrRamDisable & (0x40 << (n / 4))))
        return;
    Cart_MapChr1K(uint32_t(n) * 0x400, value);
}

void Namco163_SetNametable(int n, uint8_t value)
{
    namco163.ntRegs[n] = value;
    if (value >= 0xE0) {
        Cart_SetNametablePage(NametableRam + (value & 1) * 1024, 1, n);
        return;
    }
    const CartChrChip &chr = ChrChipSlots[CHIP_CHR_ROM];
    uint32_t banks = chr.size / 1024;
    if (!chr.data || banks == 0) {
        Cart_SetNametablePage(NametableRam, 1, n);
        return;
    }
    uint32_t bank = (value & chr.mask1K) % banks;
    Cart_SetNametablePage(chr.data + bank * 1024, 0, n);
}

static void Namco163_ApplyChr(void)
{
    for (int n = 0; n < 8; n++)
        Namco163_SetChr(n, namco163.chrRegs[n]);
}

static void Namco163_ApplyNametables(void)
{
    for (int n = 0; n < 4; n++)
        Namco163_SetNametable(n, namco163.ntRegs[n]);
}

// ---- Sound -----------------------------------------------------------------------------

void Namco163_UpdateChannel(uint32_t address, uint8_t value)
{
    Namco163Channel &ch = Namco163Channels[(address >> 3) & 7];
    switch (address & 7) {
    case 0:
        ch.frequency = (ch.frequency & 0x3FF00) | value;
        break;
    case 2:
        ch.frequency = (ch.frequency & 0x300FF) | (uint32_t(value) << 8);
        break;
    case 4:
        ch.frequency = (ch.frequency & 0x0FFFF) | (uint32_t(value & 3) << 16);
        ch.waveLength = (8 - ((value >> 2) & 7)) * 4;
        break;
    case 7:
        ch.volumeScale = uint32_t(value & 15) * 576716;
        break;
    default:                                 // the wave start is read from the RAM
        break;
    }
}

static void Namco163_DecodeChannels(void)
{
    for (uint32_t a = 0x40; a < 0x80; a++)
        Namco163_UpdateChannel(a, namco163.soundRam[a]);
}

static void Namco163_ResetPhases(void)
{
    for (Namco163Channel &ch : Namco163Channels) {
        ch.phase = 0;
        ch.countdown = 0;
    }
    namco163HqLast = 0;
}

// Active channels: 7 down to 7 - m, m from $7F bits 4-6.
static inline int Namco163_LastChannels(void)
{
    return (namco163.soundRam[0x7F] >> 4) & 7;
}

static inline bool Namco163_Skipped(int n)
{
    const Namco163Channel &ch = Namco163Channels[n];
    return (namco163.soundRam[0x44 + 8 * n] & 0xE0) == 0 || ch.volumeScale == 0 ||
           ch.waveLength == 0;
}

// The 4-bit sample at a position of channel n's wave.
static inline uint32_t Namco163_Sample(int n, uint32_t position)
{
    uint32_t index = (namco163.soundRam[0x46 + 8 * n] + position) & 0xFF;
    uint8_t byte = namco163.soundRam[index >> 1];
    return (index & 1) ? byte >> 4 : byte & 15;
}

// Adds value to each half-cycle from..to-1 of the cycle buffer (cycle = half-cycle >> 1).
static inline void Namco163_AddHalfCycles(int32_t from, int32_t to, uint32_t value)
{
    if (value == 0 || from >= to)
        return;
    if (from & 1)
        ApuCycleBuffer[from++ >> 1] += value;
    uint32_t twice = value * 2;
    for (int32_t i = from >> 1; i < to >> 1; i++)
        ApuCycleBuffer[i] += twice;
    if (to & 1)
        ApuCycleBuffer[to >> 1] += value;
}

// High quality: each active channel steps every 15 x (m + 1) half-cycles; between steps
// its output holds, so it is added run by run.
void Namco163_MixHighQuality(void)
{
    int32_t now = Apu_NowCycle();
    int32_t from = namco163HqLast;
    if (now > from && apuRate != 0) {
        int m = Namco163_LastChannels();
        int64_t reload = 15 * (m + 1);
        for (int n = 7; n >= 7 - m; n--) {
            if (Namco163_Skipped(n))
                continue;
            Namco163Channel &ch = Namco163Channels[n];
            uint32_t limit = ch.waveLength << 17;
            uint32_t out = (Namco163_Sample(n, ch.phase >> 17) * ch.volumeScale) >> 16;
            int64_t countdown = ch.countdown;
            for (int32_t h = 2 * from, end = 2 * now; h < end;) {
                int64_t run = countdown + 1;  // the half-cycles up to and with the next step
                if (run > end - h) {
                    Namco163_AddHalfCycles(h, end, out);
                    countdown -= end - h;
                    break;
                }
                Namco163_AddHalfCycles(h, h + int32_t(run), out);
                h += int32_t(run);
                ch.phase += ch.frequency;
                while (ch.phase >= limit)
                    ch.phase -= limit;
                out = (Namco163_Sample(n, ch.phase >> 17) * ch.volumeScale) >> 16;
                countdown = reload - 1;
            }
            ch.countdown = countdown;
        }
    }
    namco163HqLast = now;
}

// Adds value to the sixteenths [from, from + count) of the low-quality sums.
static inline void Namco163_AddSixteenths(int32_t from, int32_t count, int32_t value)
{
    if (value == 0 || count <= 0)
        return;
    int32_t end = from + count;
    int32_t first = from >> 4, last = end >> 4;
    if (first == last) {
        ApuSampleSums[first] += value * count;
        return;
    }
    ApuSampleSums[first] += value * (16 - (from & 15));
    for (int32_t k = first + 1; k < last; k++)
        ApuSampleSums[k] += value * 16;
    if (end & 15)
        ApuSampleSums[last] += value * (end & 15);
}

// Low quality: count whole output samples from sample position on, 16 steps each. A
// channel's countdown rises by $8000 per step and its sample advances once per step at
// most, whenever the countdown has reached the channel's threshold.
void Namco163_MixLowQuality(int32_t position, int32_t count)
{
    if (count <= 0 || apuRate == 0)
        return;
    int m = Namco163_LastChannels();
    int32_t steps = count * 16;
    // The chip's clock as 12 x the CPU clock: 21,477,272 Hz on NTSC. On PAL the same
    // formula with the PAL clock keeps low quality at the pitch high quality plays.
    double masterClock = apuPal ? 1662607.125 * 12.0 : 21477272.0;
    for (int n = 7; n >= 7 - m; n--) {
        Namco163Channel &ch = Namco163Channels[n];
        if (Namco163_Skipped(n) || ch.frequency == 0)
            continue;
        int64_t threshold = int64_t(double(apuRate) * 32768.0 * double(m + 1) * 4194304.0 *
                                    45.0 / (double(ch.frequency) * masterClock));
        int32_t out = int32_t((Namco163_Sample(n, ch.phase) * ch.volumeScale) >> 19);
        int64_t countdown = ch.countdown;
        for (int32_t s = 0; s < steps;) {
            if (countdown >= threshold) {
                if (++ch.phase >= ch.waveLength)
                    ch.phase = 0;
                countdown -= threshold;
                out = int32_t((Namco163_Sample(n, ch.phase) * ch.volumeScale) >> 19);
            }
            // Steps up to the next one whose countdown reaches the threshold.
            int64_t quiet = countdown + 0x8000 >= threshold
                                ? 1
                                : (threshold - countdown + 0x7FFF) / 0x8000;
            if (quiet > steps - s)
                quiet = steps - s;
            Namco163_AddSixteenths(position * 16 + s, int32_t(quiet), out);
            countdown += quiet * 0x8000;
            s += int32_t(quiet);
        }
        ch.countdown = countdown;
    }
}

static void Namco163_RenderLowQuality(int newStart)
{
    (void)newStart;
    int32_t now = Apu_NowSixteenth() >> 4;
    Namco163_MixLowQuality(namco163LqLast, now - namco163LqLast);
    namco163LqLast = 0;
}

static void Namco163_RestartHighQuality(int newStart)
{
    namco163HqLast = newStart;
}

static void Namco163_OnRateChange(void)
{
    if (apuRate != 0)
        Namco163_ResetPhases();
    ExpansionSoundHooks.OnRateChange = Namco163_OnRateChange;
}

// Before a channel register changes: the hooks join the flush (at the first such write),
// and the channels render up to now with the old registers.
static void Namco163_CatchUp(void)
{
    ExpansionSoundHooks.RenderLowQuality = Namco163_RenderLowQuality;
    ExpansionSoundHooks.RenderHighQuality = Namco163_MixHighQuality;
    ExpansionSoundHooks.RestartHighQuality = Namco163_RestartHighQuality;
    if (apuRate == 0)
        return;
    if (apuQuality == 0) {
        int32_t now = Apu_NowSixteenth() >> 4;
        Namco163_MixLowQuality(namco163LqLast, now - namco163LqLast);
        if (now > namco163LqLast)
            namco163LqLast = now;
    } else {
        Namco163_MixHighQuality();
    }
}

// ---- Registers -------------------------------------------------------------------------

static void Namco163_StepAddress(void)
{
    if (namco163.addressPort & 0x80)
        namco163.addressPort = uint8_t(0x80 | ((namco163.addressPort + 1) & 0x7F));
}

void Namco163_WriteRegister(uint32_t a, uint8_t v)
{
    switch (a & 0xF800) {
    case 0x4800:
        if (namco163.addressPort & 0x40) {
            Namco163_CatchUp();
            Namco163_UpdateChannel(namco163.addressPort & 0x7F, v);
        }
        namco163.soundRam[namco163.addressPort & 0x7F] = v;
        Namco163_StepAddress();
        break;
    case 0x5000:
        namco163.irqCounter = uint16_t((namco163.irqCounter & 0xFF00) | v);
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        break;
    case 0x5800:
        namco163.irqCounter = uint16_t((namco163.irqCounter & 0x00FF) | ((v & 0x7F) << 8));
        namco163.irqEnabled = v & 0x80;
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        break;
    case 0x8000: case 0x8800: case 0x9000: case 0x9800:
    case 0xA000: case 0xA800: case 0xB000: case 0xB800:
        Namco163_SetChr(int((a - 0x8000) >> 11), v);
        break;
    case 0xE000:
        namco163.prgRegs[0] = v & 0x3F;      // bits 6-7 have no effect here
        Namco163_SyncPrg();
        break;
    case 0xE800:
        namco163.chrRamDisable = v & 0xC0;
        Namco163_ApplyChr();
        namco163.prgRegs[1] = v & 0x3F;
        Namco163_SyncPrg();
        break;
    case 0xF000:
        namco163.prgRegs[2] = v & 0x3F;
        Namco163_SyncPrg();
        break;
    case 0xF800:
        namco163.addressPort = v;
        break;
    default:
        break;
    }
}

static void Namco163_WriteNametable(uint32_t a, uint8_t v)
{
    Namco163_SetNametable(int((a - 0xC000) >> 11), v);
}

uint8_t Namco163_ReadSoundData(uint32_t address)
{
    (void)address;
    uint8_t value = namco163.soundRam[namco163.addressPort & 0x7F];
    if (!debugPeekActive)
        Namco163_StepAddress();
    return value;
}

static uint8_t Namco163_ReadIrqLow(uint32_t address)
{
    (void)address;
    return uint8_t(namco163.irqCounter);
}

static uint8_t Namco163_ReadIrqHigh(uint32_t address)
{
    (void)address;
    return uint8_t(namco163.irqCounter >> 8);
}

void Namco163_ClockCycles(int32_t cycles)
{
    if (!namco163.irqEnabled)
        return;
    namco163.irqCounter = uint16_t(namco163.irqCounter + cycles);
    if (namco163.irqCounter > 0x7FFE) {
        Cpu_RaiseIrq(IRQ_SRC_EXTERNAL);
        namco163.irqEnabled = 0;
        namco163.irqCounter = 0x7FFF;
    }
}

// ---- Lifecycle -------------------------------------------------------------------------

void Namco163_Power(void)
{
    Bus_MapReader(0x8000, 0xFFFF, Cart_Read);
    Bus_MapWriter(0x8000, 0xFFFF, Namco163_WriteRegister);
    Bus_MapWriter(0x4020, 0x5FFF, Namco163_WriteRegister);
    if (!namco163.plainBoard) {
        Bus_MapWriter(0xC000, 0xDFFF, Namco163_WriteNametable);
        Bus_MapReader(0x4800, 0x4FFF, Namco163_ReadSoundData);
        Bus_MapReader(0x5000, 0x57FF, Namco163_ReadIrqLow);
        Bus_MapReader(0x5800, 0x5FFF, Namco163_ReadIrqHigh);
        std::memset(namco163.ntRegs, 0xFF, sizeof namco163.ntRegs);
        Namco163_ApplyNametables();
    }
    Cart_MapPrgChip8K(CHIP_PRG_WRAM, 0x6000, 0);
    Bus_MapReader(0x6000, 0x7FFF, Cart_Read);
    Bus_MapWriter(0x6000, 0x7FFF, Cart_Write);
    Cheat_AddRamPages(8, 0x6000, namco163Wram);
    namco163.chrRamDisable = 0xFF;
    Namco163_SyncPrg();
    Namco163_ApplyChr();
    if (!namco163.battery) {
        std::memset(namco163Wram, 0, 8192);
        std::memset(namco163.soundRam, 0, sizeof namco163.soundRam);
    }
    Namco163_DecodeChannels();
}

void Namco163_RestoreState(int version)
{
    (void)version;
    Namco163_SyncPrg();
    Namco163_ApplyNametables();
    Namco163_ApplyChr();
    Namco163_DecodeChannels();
}

void Namco163_RestorePlain(int version)
{
    (void)version;
    Namco163_SyncPrg();
    Namco163_ApplyChr();
}

// The IRQ counter and its enable, the address port and the CHR-RAM disable bits are saved
// too: without them a load changes IRQ timing, CHR mapping and what $4800 reads.
static void Namco163_AddRegisterState(void)
{
    State_AddExtra(&namco163.irqCounter, 2, 1, "N1IC");
    State_AddExtra(&namco163.irqEnabled, 1, 0, "N1IE");
    State_AddExtra(&namco163.addressPort, 1, 0, "N1AP");
    State_AddExtra(&namco163.chrRamDisable, 1, 0, "N1CD");
}

static void Namco163_ClearRegisters(void)
{
    std::memset(&namco163, 0, sizeof namco163);
    std::memset(Namco163Channels, 0, sizeof Namco163Channels);
    namco163HqLast = 0;
    namco163LqLast = 0;
}

void Namco163_InitBoard(BoardRecord *record)
{
    Namco163_ClearRegisters();
    namco163.plainBoard = 0;
    StateRestoreHook = Namco163_RestoreState;
    record->Power = Namco163_Power;
    ExpansionSoundHooks.OnRateChange = Namco163_OnRateChange;
    namco163.battery = record->Battery ? 1 : 0;
    CpuCycleHook = Namco163_ClockCycles;
    if (apuRate != 0)
        Namco163_ResetPhases();
    State_AddExtra(namco163Wram, 8192, 0, "WRAM");
    State_AddExtra(namco163.soundRam, 128, 0, "WRAM");
    State_AddExtra(Namco163StateTable, -1, 0, nullptr);
    Namco163_AddRegisterState();
    if (namco163.battery) {
        record->SaveArea[0] = namco163Wram;
        record->SaveSize[0] = 8192;
        record->SaveArea[1] = namco163.soundRam;
        record->SaveSize[1] = 128;
    }
}

void Namco163_InitPlainBoard(BoardRecord *record)
{
    Namco163_ClearRegisters();
    StateRestoreHook = Namco163_RestorePlain;
    namco163.plainBoard = 1;
    record->Power = Namco163_Power;
    namco163.battery = 0;
    State_AddExtra(namco163Wram, 8192, 0, "WRAM");
    State_AddExtra(Namco163StateTable, -1, 0, nullptr);
    Namco163_AddRegisterState();
}

void Namco163_InitNsfSound(void)
{
    Bus_MapWriter(0xF800, 0xFFFF, Namco163_WriteRegister);
    Bus_MapWriter(0x4800, 0x4FFF, Namco163_WriteRegister);
    Bus_MapReader(0x4800, 0x4FFF, Namco163_ReadSoundData);
    Namco163_ResetPhases();
    // Decoded once, so no channel holds a wave length of 0 before its first write.
    Namco163_DecodeChannels();
    ExpansionSoundHooks.OnRateChange = Namco163_OnRateChange;
}
