// boards/nintendo/mmc1.cpp: the boards built around the MMC1, a bank controller loaded
// serially through a 5-bit shift register, with optional work RAM of 8 or 16 KiB and
// optional CHR RAM; and iNES 105, two 128 KiB halves and a long timer on top of it.
// New-style rows: iNES 1, 105, 155; UNIF "SAROM" "SBROM" "SCROM" "SEROM" "SGROM" "SKROM"
//                 "SLROM" "SL1ROM" "SNROM" "SOROM".
// There is no Reset: a soft reset changes nothing on the board.

#include <cstring>

#include "boards/board.h"
#include "core/cart.h"
#include "core/cheat.h"
#include "core/driver.h"
#include "core/state.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

// The four internal registers, one state entry "DREG" in this order.
struct Mmc1Registers {
    uint8_t control;                         // 0-1 mirroring, 2-3 PRG mode, 4 CHR 4 KiB mode
    uint8_t chr0;                            // bit 4 also the outer 256 KiB PRG bit; bit 3 or 4
                                             // the WRAM page of a 16 KiB WRAM
    uint8_t chr1;
    uint8_t prg;                             // 0-4 PRG bank; bit 4 also disables WRAM
};
static_assert(sizeof(Mmc1Registers) == 4, "DREG is four contiguous bytes");

static Mmc1Registers mmc1Regs;
// The serial buffer and the bits received (0-4). Saved (tags "SHFV", "SHFC") so that a
// state taken in the middle of a five-write sequence finishes it correctly.
static uint8_t mmc1ShiftValue;
static uint8_t mmc1ShiftCount;
// CPU time of the last accepted reset write (bit 7 set); "LRST".
static uint64_t mmc1LastResetWrite;

static constexpr uint32_t MMC1_WRAM_PRESENT = 1, MMC1_WRAM_BATTERY = 2, MMC1_WRAM_16K = 4;
static uint32_t mmc1WramFlags;
static int32_t mmc1WramAlwaysEnabled;        // iNES 155: bit 4 of prg does not disable WRAM

// The board's memory is static, so setting a board up never fails for want of memory.
static uint8_t Mmc1WramStore[16384];
static uint8_t Mmc1ChrRamStore[8192];
static uint8_t *mmc1Wram;                    // null without WRAM
static uint32_t mmc1WramSize;
static uint8_t *mmc1ChrRam;                  // null without the board's own CHR RAM

// Null unless iNES 105 sets them; when set they replace the core's CHR or PRG mapping.
static void (*Mmc1ChrBankHook)(uint32_t address, int32_t bank);
static void (*Mmc1PrgBankHook)(uint32_t address, int32_t bank);

// iNES 105: the last value passed to its CHR hook and the timer. Saved ("C105", "T105"),
// since both drive banks and the IRQ.
static uint8_t control105;
static int32_t timer105;

static uint64_t Mmc1_Now(void)
{
    return cpuTimestampBase + uint64_t(int64_t(cpuTimestamp));
}

// ---- Mapping ---------------------------------------------------------------------------

static void Mmc1_SyncMirroring(void)
{
    static const int Modes[4] = {MIRROR_SINGLE_A, MIRROR_SINGLE_B, MIRROR_VERTICAL,
                                 MIRROR_HORIZONTAL};
    Cart_SetMirroring(Modes[mmc1Regs.control & 3]);
}

static void Mmc1_SyncChr(void)
{
    if (mmc1WramFlags & MMC1_WRAM_16K) {
        int page = (mmc1Regs.control & 0x10) ? (mmc1Regs.chr0 >> 4) & 1
                                             : (mmc1Regs.chr0 >> 3) & 1;
        Cart_MapPrgChip8K(CHIP_BOARD_RAM, 0x6000, page);
    }
    if (Mmc1ChrBankHook) {
        if (mmc1Regs.control & 0x10) {
            Mmc1ChrBankHook(0x0000, mmc1Regs.chr0);
            Mmc1ChrBankHook(0x1000, mmc1Regs.chr1);
        } else {
            Mmc1ChrBankHook(0x0000, mmc1Regs.chr0 & 0xFE);
            Mmc1ChrBankHook(0x1000, mmc1Regs.chr0 | 1);
        }
    } else if (mmc1Regs.control & 0x10) {
        Cart_MapChr4K(0x0000, mmc1Regs.chr0);
        Cart_MapChr4K(0x1000, mmc1Regs.chr1);
    } else {
        Cart_MapChr8K(mmc1Regs.chr0 >> 1);
    }
}

static void Mmc1_MapPrgPair(uint32_t firstAddress, int32_t firstBank, uint32_t secondAddress,
                            int32_t secondBank)
{
    if (Mmc1PrgBankHook) {
        Mmc1PrgBankHook(firstAddress, firstBank & 0xFF);
        Mmc1PrgBankHook(secondAddress, secondBank & 0xFF);
    } else {
        Cart_MapPrg16K(firstAddress, firstBank);
        Cart_MapPrg16K(secondAddress, secondBank);
    }
}

// The outer bit (chr0 bit 4) is added to every 16 KiB bank; the chip's size wraps it
// away on boards of 256 KiB or less.
static void Mmc1_SyncPrg(void)
{
    int32_t outer = mmc1Regs.chr0 & 0x10;
    int32_t prg = mmc1Regs.prg;
    switch (mmc1Regs.control & 0x0C) {
    case 0x00:
    case 0x04:
        Mmc1_MapPrgPair(0x8000, outer + (prg & 0xFE), 0xC000, outer + (prg & 0xFE) + 1);
        break;
    case 0x08:
        Mmc1_MapPrgPair(0xC000, outer + prg, 0x8000, outer);
        break;
    default:
        Mmc1_MapPrgPair(0x8000, outer + prg, 0xC000, outer + 15);
        break;
    }
}

// ---- Registers -------------------------------------------------------------------------

// Every write to $8000-$FFFF. A write less than two cycles after an accepted reset write
// is dropped whole: the second write of a read-modify-write instruction, which games use
// to reset the chip, never starts a new sequence.
static void Mmc1_WriteSerial(uint32_t a, uint8_t v)
{
    uint64_t now = Mmc1_Now();
    if (now < mmc1LastResetWrite + 2)
        return;
    if (v & 0x80) {
        mmc1Regs.control |= 0x0C;
        mmc1ShiftValue = 0;
        mmc1ShiftCount = 0;
        Mmc1_SyncPrg();                      // mirroring and CHR stay as they are
        mmc1LastResetWrite = now;
        return;
    }
    mmc1ShiftValue = uint8_t(mmc1ShiftValue | ((v & 1) << mmc1ShiftCount));
    if (++mmc1ShiftCount < 5)
        return;
    uint8_t value = mmc1ShiftValue & 0x1F;
    mmc1ShiftValue = 0;
    mmc1ShiftCount = 0;
    switch ((a >> 13) & 3) {
    case 0:
        mmc1Regs.control = value;
        Mmc1_SyncMirroring();
        Mmc1_SyncChr();
        Mmc1_SyncPrg();
        break;
    case 1:
        mmc1Regs.chr0 = value;
        Mmc1_SyncChr();
        Mmc1_SyncPrg();
        break;
    case 2:
        mmc1Regs.chr1 = value;
        Mmc1_SyncChr();
        break;
    default:
        mmc1Regs.prg = value;
        Mmc1_SyncPrg();
        break;
    }
}

static bool Mmc1_WramDisabled(void)
{
    return (mmc1Regs.prg & 0x10) && !mmc1WramAlwaysEnabled;
}

// Through the program map, which shows the selected WRAM page at $6000.
static uint8_t Mmc1_ReadWram(uint32_t address)
{
    if (Mmc1_WramDisabled())
        return cpuState.dataBus;
    return Cart_Read(address);
}

static void Mmc1_WriteWram(uint32_t a, uint8_t v)
{
    if (!Mmc1_WramDisabled())
        Cart_Write(a, v);
}

// ---- Lifecycle -------------------------------------------------------------------------

static void Mmc1_Power(void)
{
    mmc1LastResetWrite = 0;
    if (mmc1Wram) {
        Cheat_AddRamPages(8, 0x6000, mmc1Wram);
        // A 16 KiB WRAM without battery loses both halves; with battery only the first.
        if (!(mmc1WramFlags & MMC1_WRAM_BATTERY))
            std::memset(mmc1Wram, 0, mmc1WramSize);
        else if (mmc1WramFlags & MMC1_WRAM_16K)
            std::memset(mmc1Wram, 0, 8192);
    }
    Bus_MapWriter(0x8000, 0xFFFF, Mmc1_WriteSerial);
    Bus_MapReader(0x8000, 0xFFFF, Cart_Read);
    if (mmc1Wram) {
        Bus_MapReader(0x6000, 0x7FFF, Mmc1_ReadWram);
        Bus_MapWriter(0x6000, 0x7FFF, Mmc1_WriteWram);
        Cart_MapPrgChip8K(CHIP_BOARD_RAM, 0x6000, 0);
    }
    std::memset(&mmc1Regs, 0, sizeof mmc1Regs);
    mmc1ShiftValue = 0;
    mmc1ShiftCount = 0;
    mmc1Regs.control = 0x1F;                 // PRG mode $0C, 4 KiB CHR, horizontal
    Mmc1_SyncMirroring();
    Mmc1_SyncChr();
    Mmc1_SyncPrg();
}

static void Mmc1_Close(void)
{
    mmc1Wram = nullptr;
    mmc1WramSize = 0;
    mmc1ChrRam = nullptr;
    mmc1WramFlags = 0;
}

// The restored reset-write time is not used: CPU time restarts its comparison from 0.
static void Mmc1_RestoreState(int version)
{
    (void)version;
    Mmc1_SyncMirroring();
    Mmc1_SyncChr();
    Mmc1_SyncPrg();
    mmc1LastResetWrite = 0;
}

static void Mmc1_InitBoard(BoardRecord *record, int prgKiB, int chrKiB, int wramKiB,
                           int battery)
{
    (void)prgKiB;                            // the chips' own masks wrap the banks
    mmc1WramAlwaysEnabled = 0;
    Mmc1ChrBankHook = nullptr;
    Mmc1PrgBankHook = nullptr;
    record->Close = Mmc1_Close;
    mmc1WramFlags = 0;
    mmc1Wram = nullptr;
    mmc1WramSize = 0;
    if (wramKiB > 0) {
        mmc1WramSize = uint32_t(wramKiB) * 1024;
        mmc1Wram = Mmc1WramStore;
        std::memset(mmc1Wram, 0, mmc1WramSize);
        mmc1WramFlags |= MMC1_WRAM_PRESENT;
        if (wramKiB > 8)
            mmc1WramFlags |= MMC1_WRAM_16K;
        Cart_DefinePrgChip(CHIP_BOARD_RAM, mmc1Wram, mmc1WramSize, 1);
        State_AddExtra(mmc1Wram, int32_t(mmc1WramSize), 0, "WRAM");
        if (battery) {
            // Of a 16 KiB WRAM only the second half is battery-backed.
            mmc1WramFlags |= MMC1_WRAM_BATTERY;
            record->SaveArea[0] = mmc1Wram + ((mmc1WramFlags & MMC1_WRAM_16K) ? 8192 : 0);
            record->SaveSize[0] = 8192;
        }
    }
    mmc1ChrRam = nullptr;
    if (chrKiB == 0) {
        mmc1ChrRam = Mmc1ChrRamStore;
        std::memset(mmc1ChrRam, 0, 8192);
        Cart_DefineChrChip(CHIP_CHR_ROM, mmc1ChrRam, 8192, 1);
        State_AddExtra(mmc1ChrRam, 8192, 0, "CHRR");
    }
    State_AddExtra(&mmc1Regs, 4, 0, "DREG");
    record->Power = Mmc1_Power;
    StateRestoreHook = Mmc1_RestoreState;
    State_AddExtra(&mmc1LastResetWrite, 8, 1, "LRST");
    State_AddExtra(&mmc1ShiftValue, 1, 0, "SHFV");
    State_AddExtra(&mmc1ShiftCount, 1, 0, "SHFC");
}

// ---- iNES 1 and 155 --------------------------------------------------------------------

// Koei's strategy games on boards with 16 KiB of WRAM, known by their CRC-32.
static const uint32_t Mmc1Wram16KGames[] = {
    0x2225C20F, 0x29449BA9, 0x2B11E0B0, 0x4642DDA6, 0xC6182024,
};

void Board1_Init(BoardRecord *record)
{
    int wramKiB = 8;
    for (uint32_t crc : Mmc1Wram16KGames)
        if (record->RomCrc32 == crc) {
            Core_Message(" >8KB external WRAM present.  Use UNIF if you hack the ROM image.\n");
            wramKiB = 16;
        }
    Mmc1_InitBoard(record, 512, 256, wramKiB, record->Battery);
}

void Board155_Init(BoardRecord *record)
{
    Mmc1_InitBoard(record, 512, 256, 8, record->Battery);
    mmc1WramAlwaysEnabled = 1;
}

// ---- iNES 105: two 128 KiB halves and a timer --------------------------------------------

// Receives each CHR value the core would map, twice per CHR re-apply; after one,
// control105 holds the second value (chr0 | 1 in 8 KiB mode, chr1 in 4 KiB mode).
static void Board105_SetControl(uint32_t address, int32_t value)
{
    (void)address;
    if (value & 0x10) {
        timer105 = 0;
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
    }
    control105 = uint8_t(value);
    if (value & 0x08)
        Mmc1_SyncPrg();
    else
        Cart_MapPrg32K(0x8000, (value >> 1) & 3);
}

static void Board105_MapPrg(uint32_t address, int32_t bank)
{
    if (control105 & 0x08)
        Cart_MapPrg16K(address, (bank & 7) | 8);
    else
        Cart_MapPrg32K(0x8000, (control105 >> 1) & 3);
}

// Counting up from 0 the IRQ first fires when the timer reaches 570,425,344 cycles (the
// OR makes bits 26-28 count as set). It stays raised until a CHR value with bit 4 set.
static void Board105_ClockTimer(int32_t cycles)
{
    if (control105 & 0x10)
        return;
    timer105 += cycles;
    if ((uint32_t(timer105) | 0x1C000000u) > 0x3DFFFFFFu) {
        timer105 = 0;
        Cpu_RaiseIrq(IRQ_SRC_EXTERNAL);
    }
}

static void Board105_Power(void)
{
    Mmc1_Power();
    Cart_MapChrChip8K(CHIP_CHR_ROM, 0);      // the 8 KiB CHR RAM the loader provides
}

// Re-derives the mapping from the saved control byte without passing CHR values through
// the hook again, which would clear the timer and lower an IRQ the state holds.
static void Board105_Restore(int version)
{
    (void)version;
    Mmc1_SyncMirroring();
    Cart_MapChrChip8K(CHIP_CHR_ROM, 0);
    if (control105 & 0x08)
        Mmc1_SyncPrg();
    else
        Cart_MapPrg32K(0x8000, (control105 >> 1) & 3);
    mmc1LastResetWrite = 0;
}

void Board105_Init(BoardRecord *record)
{
    Mmc1_InitBoard(record, 256, 256, 8, 0);
    Mmc1ChrBankHook = Board105_SetControl;
    Mmc1PrgBankHook = Board105_MapPrg;
    CpuCycleHook = Board105_ClockTimer;
    record->Power = Board105_Power;
    control105 = 0;
    timer105 = 0;
    State_AddExtra(&control105, 1, 0, "C105");
    State_AddExtra(&timer105, 4, 1, "T105");
    StateRestoreHook = Board105_Restore;
}

// ---- UNIF boards -----------------------------------------------------------------------

// The battery column is the file's battery chunk (the record's Battery).
void Sarom_Init(BoardRecord *record)
{
    Mmc1_InitBoard(record, 128, 64, 8, record->Battery);
}

void Sbrom_Init(BoardRecord *record)
{
    Mmc1_InitBoard(record, 128, 64, 0, 0);
}

void Scrom_Init(BoardRecord *record)
{
    Mmc1_InitBoard(record, 128, 128, 0, 0);
}

void Serom_Init(BoardRecord *record)
{
    Mmc1_InitBoard(record, 32, 64, 0, 0);
}

void Sgrom_Init(BoardRecord *record)
{
    Mmc1_InitBoard(record, 256, 0, 0, 0);
}

void Skrom_Init(BoardRecord *record)
{
    Mmc1_InitBoard(record, 256, 64, 8, record->Battery);
}

void Slrom_Init(BoardRecord *record)
{
    Mmc1_InitBoard(record, 256, 128, 0, 0);
}

void Sl1rom_Init(BoardRecord *record)
{
    Mmc1_InitBoard(record, 128, 128, 0, 0);
}

void Snrom_Init(BoardRecord *record)
{
    Mmc1_InitBoard(record, 256, 0, 8, record->Battery);
}

void Sorom_Init(BoardRecord *record)
{
    Mmc1_InitBoard(record, 256, 0, 16, record->Battery);
}
