// boards/nintendo/mmc3.cpp: the MMC3 core and the plain MMC3 boards.
// New-style rows: iNES 4; UNIF "HKROM" "TGROM" "TR1ROM" "TEROM" "TFROM" "TLROM" "TKROM"
//                 "TSROM" "TVROM".
// The scanline counter is clocked once per rendered line by the frame loop's line hook
// (dot 266, and the pre-render line), not by A12 edges: nothing here runs per dot, and a
// game that never enables rendering never clocks it.

#include "boards/nintendo/mmc3.h"

#include <cstring>

#include "core/cart.h"
#include "core/cheat.h"
#include "core/driver.h"
#include "core/ppu/ppu.h"
#include "core/state.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

Mmc3State mmc3State;
uint8_t Mmc3WramStore[8192];
uint8_t Mmc3ChrRamStore[8192];

void (*Mmc3PrgBankHook)(uint32_t address, int32_t bank);
void (*Mmc3ChrBankHook)(uint32_t address, int32_t bank);
void (*Mmc3MirrorHook)(uint8_t value);

static int32_t mmc3HeaderMirroring;          // iNES 4: the loader's mirroring, for power

// clang-format off
static StateEntry Mmc3StateTable[] = {
    { mmc3State.bankRegs,    8, "REGS" },
    { &mmc3State.command,    1, "CMD"  },
    { &mmc3State.a000,       1, "A000" },
    { &mmc3State.a001,       1, "A001" },
    { &mmc3State.irqReload,  1, "IRQR" },
    { &mmc3State.irqCounter, 1, "IRQC" },
    { &mmc3State.irqLatch,   1, "IRQL" },
    { &mmc3State.irqEnabled, 1, "IRQA" },
    { nullptr,               0, nullptr },
};
// clang-format on

// ---- Default hooks ---------------------------------------------------------------------

static void Mmc3_MapPrgDefault(uint32_t address, int32_t bank)
{
    Cart_MapPrg8K(address, bank & 0x3F);
}

static void Mmc3_MapChrDefault(uint32_t address, int32_t bank)
{
    Cart_MapChr1K(address, bank & 0xFF);
}

void Mmc3_SetMirroringDefault(uint8_t value)
{
    mmc3State.a000 = value;
    Cart_SetMirroring((value & 1) ^ 1);      // 0 vertical, 1 horizontal
}

void Mmc3_RecordMirroring(uint8_t value)
{
    mmc3State.a000 = value;
}

// ---- Banks -----------------------------------------------------------------------------

void Mmc3_SyncPrg(uint8_t commandValue)
{
    const uint8_t *r = mmc3State.bankRegs;
    if (commandValue & 0x40) {
        Mmc3PrgBankHook(0xC000, r[6]);
        Mmc3PrgBankHook(0x8000, 254);
    } else {
        Mmc3PrgBankHook(0x8000, r[6]);
        Mmc3PrgBankHook(0xC000, 254);
    }
    Mmc3PrgBankHook(0xA000, r[7]);
    Mmc3PrgBankHook(0xE000, 255);
}

void Mmc3_SyncChr(uint8_t commandValue)
{
    const uint8_t *r = mmc3State.bankRegs;
    uint32_t c = (commandValue & 0x80) ? 0x1000 : 0;
    Mmc3ChrBankHook(c, r[0] & 0xFE);
    Mmc3ChrBankHook(c ^ 0x400, r[0] | 1);
    Mmc3ChrBankHook(c ^ 0x800, r[1] & 0xFE);
    Mmc3ChrBankHook(c ^ 0xC00, r[1] | 1);
    Mmc3ChrBankHook(c ^ 0x1000, r[2]);
    Mmc3ChrBankHook(c ^ 0x1400, r[3]);
    Mmc3ChrBankHook(c ^ 0x1800, r[4]);
    Mmc3ChrBankHook(c ^ 0x1C00, r[5]);
}

// ---- Registers -------------------------------------------------------------------------

// Decoded by A & $E001: each register answers at every mirror in its 8 KiB.
void Mmc3_WriteBankRegister(uint32_t a, uint8_t v)
{
    switch (a & 0xE001) {
    case 0x8000: {
        uint8_t changed = v ^ mmc3State.command;
        if (changed & 0x40)
            Mmc3_SyncPrg(v);
        if (changed & 0x80)
            Mmc3_SyncChr(v);
        mmc3State.command = v;
        break;
    }
    case 0x8001: {
        uint8_t command = mmc3State.command;
        int index = command & 7;
        mmc3State.bankRegs[index] = v;
        uint32_t c = (command & 0x80) ? 0x1000 : 0;
        switch (index) {
        case 0:
            Mmc3ChrBankHook(c, v & 0xFE);
            Mmc3ChrBankHook(c ^ 0x400, v | 1);
            break;
        case 1:
            Mmc3ChrBankHook(c ^ 0x800, v & 0xFE);
            Mmc3ChrBankHook(c ^ 0xC00, v | 1);
            break;
        case 2:
        case 3:
        case 4:
        case 5:
            Mmc3ChrBankHook(c ^ (0x1000 + uint32_t(index - 2) * 0x400), v);
            break;
        case 6:
            Mmc3PrgBankHook((command & 0x40) ? 0xC000 : 0x8000, v);
            break;
        default:
            Mmc3PrgBankHook(0xA000, v);
            break;
        }
        break;
    }
    case 0xA000:
        if (Mmc3MirrorHook)
            Mmc3MirrorHook(v & 1);
        break;
    case 0xA001:
        mmc3State.a001 = v;
        break;
    default:
        break;
    }
}

void Mmc3_WriteIrqRegister(uint32_t a, uint8_t v)
{
    Ppu_BeforeClockWrite();
    switch (a & 0xE001) {
    case 0xC000:
        mmc3State.irqLatch = v;
        break;
    case 0xC001:
        mmc3State.irqReload = 1;             // the counter itself is not cleared
        break;
    case 0xE000:
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        mmc3State.irqEnabled = 0;
        break;
    case 0xE001:
        mmc3State.irqEnabled = 1;
        break;
    default:
        break;
    }
    Ppu_AfterClockWrite();
}

// ---- IRQ counter -----------------------------------------------------------------------

// A reload from 0 never raises the IRQ, even with a latch of 0; a reload to 0 from a
// non-zero counter does. The IRQ stays raised until $E000 is written.
void Mmc3_ClockIrqCounter(void)
{
    uint8_t old = mmc3State.irqCounter;
    if (old == 0 || mmc3State.irqReload) {
        mmc3State.irqCounter = mmc3State.irqLatch;
        mmc3State.irqReload = 0;
    } else {
        mmc3State.irqCounter = uint8_t(old - 1);
    }
    if (old != 0 && mmc3State.irqCounter == 0 && mmc3State.irqEnabled)
        Cpu_RaiseIrq(IRQ_SRC_EXTERNAL);
}

void Mmc3_LineIrq(void)
{
    Mmc3_ClockIrqCounter();
}

// Whether the clock, made now, would leave the IRQ as it is. Only where the board's
// $C000-$FFFF writes alone change the counter, and it is clocked once a line.
static bool Mmc3_LineIrqQuiet(void)
{
    if (LineIrqHook != Mmc3_LineIrq)
        return false;
    const uint8_t old = mmc3State.irqCounter;
    const uint8_t next = (old == 0 || mmc3State.irqReload) ? mmc3State.irqLatch : uint8_t(old - 1);
    return old == 0 || next != 0 || !mmc3State.irqEnabled;
}

void Mmc3_LineIrqTwiceAt238(void)
{
    Mmc3_ClockIrqCounter();
    if (currentScanline == 238)
        Mmc3_ClockIrqCounter();
}

void Mmc3_LineIrqTwiceAt240(void)
{
    Mmc3_ClockIrqCounter();
    if (currentScanline == 240)
        Mmc3_ClockIrqCounter();
}

// ---- Work RAM --------------------------------------------------------------------------

// Always readable and writable: $A001's protect bits are not wired on these boards.
uint8_t Mmc3_ReadWram(uint32_t address)
{
    return mmc3State.wram[(address - 0x6000) & 0x1FFF];
}

void Mmc3_WriteWram(uint32_t a, uint8_t v)
{
    mmc3State.wram[(a - 0x6000) & 0x1FFF] = v;
}

uint8_t Mmc3_ReadWram1K(uint32_t address)
{
    return mmc3State.wram[address & 0x3FF];
}

void Mmc3_WriteWram1K(uint32_t a, uint8_t v)
{
    mmc3State.wram[a & 0x3FF] = v;
}

// ---- Lifecycle -------------------------------------------------------------------------

void Mmc3_ResetRegisters(void)
{
    static const uint8_t PowerBanks[8] = {0, 2, 4, 5, 6, 7, 0, 1};
    mmc3State.command = 0;
    mmc3State.irqEnabled = 0;
    mmc3State.irqLatch = 0;
    mmc3State.irqCounter = 0;
    std::memcpy(mmc3State.bankRegs, PowerBanks, 8);
    Mmc3_SyncPrg(0);
    Mmc3_SyncChr(0);
}

void Mmc3_Power(void)
{
    Bus_MapWriter(0x8000, 0xBFFF, Mmc3_WriteBankRegister);
    Bus_MapWriter(0xC000, 0xFFFF, Mmc3_WriteIrqRegister);
    Bus_MapReader(0x8000, 0xFFFF, Cart_Read);
    mmc3State.a000 = 0;
    mmc3State.a001 = 0;
    Cart_SetMirroring(MIRROR_VERTICAL);
    if (mmc3State.wramFlags & MMC3_WRAM_PRESENT) {
        if (mmc3State.wramSize == 1024) {
            // $6000-$6FFF is left alone; the 1 KiB repeats over $7000-$7FFF.
            Cheat_AddRamPages(1, 0x7000, mmc3State.wram);
            Bus_MapPlainReader(0x7000, 0x7FFF, Mmc3_ReadWram1K, mmc3State.wram, 0x3FF);
            Bus_MapPlainWriter(0x7000, 0x7FFF, Mmc3_WriteWram1K, mmc3State.wram, 0x3FF);
        } else {
            Cheat_AddRamPages(int(mmc3State.wramSize / 1024), 0x6000, mmc3State.wram);
            int32_t last = int32_t(0x6000 + mmc3State.wramSize - 1);
            Bus_MapPlainReader(0x6000, last, Mmc3_ReadWram, mmc3State.wram, 0x1FFF);
            Bus_MapPlainWriter(0x6000, last, Mmc3_WriteWram, mmc3State.wram, 0x1FFF);
        }
        if (!(mmc3State.wramFlags & MMC3_WRAM_BATTERY))
            std::memset(mmc3State.wram, 0, mmc3State.wramSize);
    }
    Mmc3_ResetRegisters();
    if (mmc3State.chrRam)
        std::memset(mmc3State.chrRam, 0, mmc3State.chrRamSize);
}

// Four-screen and hard-wired images keep the loader's lock, so the mirroring call is
// then a no-op.
void Mmc3_PowerStandard(void)
{
    Mmc3_Power();
    mmc3State.a000 = uint8_t((mmc3HeaderMirroring ^ 1) & 1);
    Cart_SetMirroring(mmc3HeaderMirroring);
}

void Mmc3_Close(void)
{
    mmc3State.chrRam = nullptr;
    mmc3State.chrRamSize = 0;
    mmc3State.wram = nullptr;
    mmc3State.wramSize = 0;
    mmc3State.wramFlags = 0;
}

void Mmc3_RestoreState(int version)
{
    (void)version;
    if (Mmc3MirrorHook)
        Mmc3MirrorHook(mmc3State.a000 & 1);
    Mmc3_SyncPrg(mmc3State.command);
    Mmc3_SyncChr(mmc3State.command);
}

void Mmc3_InitBoard(BoardRecord *record, int prgKiB, int chrKiB, int wramKiB, int battery)
{
    (void)prgKiB;                            // the chips' own masks wrap the banks
    Mmc3PrgBankHook = Mmc3_MapPrgDefault;
    Mmc3ChrBankHook = Mmc3_MapChrDefault;
    Mmc3MirrorHook = Mmc3_SetMirroringDefault;

    mmc3State.wramSize = uint32_t(wramKiB) * 1024;
    mmc3State.wramFlags = 0;
    mmc3State.wram = nullptr;
    if (wramKiB > 0) {
        mmc3State.wramFlags = MMC3_WRAM_PRESENT;
        mmc3State.wram = Mmc3WramStore;
        std::memset(mmc3State.wram, 0, mmc3State.wramSize);
        State_AddExtra(mmc3State.wram, int32_t(mmc3State.wramSize), 0, "WRAM");
        if (battery) {
            mmc3State.wramFlags |= MMC3_WRAM_BATTERY;
            record->SaveArea[0] = mmc3State.wram;
            record->SaveSize[0] = mmc3State.wramSize;
        }
    }

    mmc3State.chrRam = nullptr;
    mmc3State.chrRamSize = 0;
    if (chrKiB == 0) {
        mmc3State.chrRam = Mmc3ChrRamStore;
        mmc3State.chrRamSize = 8192;
        std::memset(mmc3State.chrRam, 0, 8192);
        Cart_DefineChrChip(CHIP_CHR_ROM, mmc3State.chrRam, 8192, 1);
        State_AddExtra(mmc3State.chrRam, 8192, 0, "CHRR");
    }

    std::memset(mmc3State.extraRegs, 0, sizeof mmc3State.extraRegs);
    mmc3State.commandWritten = 0;
    State_AddExtra(Mmc3StateTable, -1, 0, nullptr);

    record->Power = Mmc3_Power;
    record->Reset = Mmc3_ResetRegisters;
    record->Close = Mmc3_Close;

    // Games whose raster effects need a second clock at the end of the picture.
    switch (record->RomCrc32) {
    case 0x5104833E:
    case 0x5A6860F1:
    case 0xAE280E20:
        LineIrqHook = Mmc3_LineIrqTwiceAt238;
        break;
    case 0xFCD772EB:
        LineIrqHook = Mmc3_LineIrqTwiceAt240;
        break;
    default:
        LineIrqHook = Mmc3_LineIrq;
        break;
    }
    StateRestoreHook = Mmc3_RestoreState;
}

void Mmc3_CreateChrRam(uint32_t size)
{
    mmc3State.chrRam = Mmc3ChrRamStore;
    mmc3State.chrRamSize = size;
    std::memset(mmc3State.chrRam, 0, size);
    Cart_DefineChrChip(CHIP_BOARD_RAM, mmc3State.chrRam, size, 1);
    // An image without CHR ROM already has the loader's CHR RAM saved as "CHRR"; two items
    // of one tag would load into the first alone.
    State_AddExtra(mmc3State.chrRam, int32_t(size), 0, loaderChrRam ? "BCHR" : "CHRR");
}

// ---- Boards ----------------------------------------------------------------------------

// The boards below change the counter through Mmc3_WriteIrqRegister alone: their clock
// may wait for the processor while it cannot raise the IRQ.
static void Mmc3_LetClockWait(void)
{
    if (LineIrqHook == Mmc3_LineIrq)
        LineIrqQuietHook = Mmc3_LineIrqQuiet;
}

void Mmc3_InitStandardBoard(BoardRecord *record)
{
    int wramKiB = 8;
    // Low G Man: its iNES images need the $6000 area unmapped to run.
    if (record->RomCrc32 == 0x93991433 || record->RomCrc32 == 0xAF65AA84) {
        Core_Message("Low-G-Man can not work normally in the iNES format.\nThis game has been "
                     "recognized by its CRC32 value, and the appropriate changes will be made "
                     "so it will run.\nIf you wish to hack this game, you should use the UNIF "
                     "format for your hack.\n\n");
        wramKiB = 0;
    }
    Mmc3_InitBoard(record, 512, 256, wramKiB, record->Battery);
    Mmc3_LetClockWait();
    record->Power = Mmc3_PowerStandard;
    mmc3HeaderMirroring = record->Mirroring;
}

// UNIF boards: the battery comes from the file's battery chunk where the board has one.
void Terom_Init(BoardRecord *record)
{
    Mmc3_InitBoard(record, 32, 32, 0, 0);
    Mmc3_LetClockWait();
}

void Tfrom_Init(BoardRecord *record)
{
    Mmc3_InitBoard(record, 512, 64, 0, 0);
    Mmc3_LetClockWait();
}

void Tgrom_Init(BoardRecord *record)
{
    Mmc3_InitBoard(record, 512, 0, 0, 0);
    Mmc3_LetClockWait();
}

void Tkrom_Init(BoardRecord *record)
{
    Mmc3_InitBoard(record, 512, 256, 8, record->Battery);
    Mmc3_LetClockWait();
}

void Tlrom_Init(BoardRecord *record)
{
    Mmc3_InitBoard(record, 512, 256, 0, 0);
    Mmc3_LetClockWait();
}

void Tsrom_Init(BoardRecord *record)
{
    Mmc3_InitBoard(record, 512, 256, 8, 0);
    Mmc3_LetClockWait();
}

void Hkrom_Init(BoardRecord *record)
{
    Mmc3_InitBoard(record, 512, 512, 1, record->Battery);
    Mmc3_LetClockWait();
}
