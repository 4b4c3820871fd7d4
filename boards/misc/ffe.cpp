// boards/misc/ffe.cpp: the boards of images dumped from Front Fareast (FFE) disk copiers.
// Legacy rows: iNES 6 (F4xxx: 16 KiB PRG banks and four 8 KiB pages of CHR RAM), 8
//              (F3xxx: one register for a 16 KiB PRG and an 8 KiB CHR bank) and 17 (F8xxx:
//              8 KiB PRG and 1 KiB CHR registers in the $4500 area).
// Copier dumps usually carry a 512-byte trainer; the iNES loader places it at $7000 at
// every power-on, in the work RAM these boards keep there.
//
// The copier's registers of mappers 6 and 17 sit at exact addresses of $4020-$5FFF: the
// mirroring at $42FE/$42FF and a 16-bit cycle counter at $4501-$4503 that counts up and
// interrupts once when it passes $FFFF.

#include "boards/board.h"
#include "boards/legacy.h"
#include "core/cart.h"
#include "core/state.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "formats/ines.h"

// Mapper 6's pattern memory, all of it saved: the CHR mode ($42FE bit 7), and what the
// last $8000 write put on the eight pattern pages.
constexpr uint8_t FFE_CHR_DEFAULT = 0;       // the power-on pattern memory, as Legacy_Power left it
constexpr uint8_t FFE_CHR_RAM = 1;           // a CHR RAM page, named by the CHR bank records
constexpr uint8_t FFE_CHR_ROM = 2;           // the CHR ROM 8 KiB bank ffeChrBank
uint8_t ffeChrMode;                          // $80: $8000 selects a CHR ROM bank; "FFEM"
uint8_t ffeChrSource;                        // one of the three above; "FFES"
uint8_t ffeChrBank;                          // the CHR ROM bank of mode $80; "FFEB"

static uint8_t *const ffeChrRam = BoardMemoryPool + POOL_CHR_RAM;
static uint8_t *const ffeExtraRam = BoardMemoryPool + POOL_EXTRA_RAM;

// Counts the cycles up while the control is set; past $FFFF the IRQ is raised once and
// the counter stops at 0.
static void Ffe_ClockCycles(int32_t cycles)
{
    if (!LegacyIrqState.control)
        return;
    LegacyIrqState.counter += cycles;
    if (LegacyIrqState.counter > 0xFFFF) {
        Cpu_RaiseIrq(IRQ_SRC_EXTERNAL);
        LegacyIrqState.control = 0;
        LegacyIrqState.counter = 0;
    }
}

// The registers mappers 6 and 17 share (bit 4 of V is the mirroring bit). True when the
// address was one of them.
static bool Ffe_WriteShared(uint32_t a, uint8_t v)
{
    switch (a) {
    case 0x42FE:
        Legacy_SetOneScreen((v >> 4) & 1);
        return true;
    case 0x42FF:
        Legacy_SetMirroringInverted((v >> 4) & 1); // 0 vertical, 1 horizontal
        return true;
    case 0x4501:
        LegacyIrqState.control = 0;
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        return true;
    case 0x4502:
        LegacyIrqState.counter = (LegacyIrqState.counter & 0xFF00) | v;
        return true;
    case 0x4503:
        LegacyIrqState.counter = (LegacyIrqState.counter & 0x00FF) | (v << 8);
        LegacyIrqState.control = 1;
        return true;
    default:
        return false;
    }
}

// ---- Mapper 6: F4xxx --------------------------------------------------------------------
// CHR RAM page 0 is the legacy CHR RAM, pages 1-3 the second to fourth 8 KiB of the extra
// RAM ("MEXR"); the records hold the 1 KiB numbers 0-31 (page x 8 + slot).

// The 1 KiB of CHR RAM a record names: 0-7 the legacy CHR RAM, 8-31 the extra RAM.
static uint8_t *Board6_ChrRamFor(uint32_t record)
{
    if (record <= 7)
        return ffeChrRam + (record & 7) * 1024;
    return ffeExtraRam + (record & 31) * 1024;
}

// The pattern pages from the saved source. Only the restore calls it: the $8000 write maps
// its one page or bank itself, as it records.
static void Board6_Sync(void)
{
    switch (ffeChrSource) {
    case FFE_CHR_ROM:
        Cart_MapChr8K(ffeChrBank);
        break;
    case FFE_CHR_RAM:
        for (uint32_t page = 0; page < 8; page++)
            Cart_MapChrMemoryBank1K(Board6_ChrRamFor(BankRecordChr[page]), page * 0x400, 0);
        break;
    default:                                 // Legacy_RestoreState re-mapped CHR ROM
        if (!inesChrBanks)
            Cart_MapChrMemoryBank8K(ffeChrRam, 0);
        break;
    }
}

static void Board6_WriteRegister(uint32_t a, uint8_t v)
{
    if (a < 0x8000) {
        if (a == 0x42FE)
            ffeChrMode = v & 0x80;
        Ffe_WriteShared(a, v);               // every other address there is ignored
        return;
    }
    if (ffeChrMode == 0x80) {
        Cart_MapChr8K(v);                    // not recorded; nothing else changes
        if (ChrChipSlots[CHIP_CHR_ROM].data) {
            ffeChrBank = v;
            ffeChrSource = FFE_CHR_ROM;
        }
        return;
    }
    Legacy_SetPrg16K(0x8000, v >> 2);
    uint32_t page = v & 3;
    uint8_t *ram = page ? ffeExtraRam + page * 8192 : ffeChrRam;
    Cart_MapChrMemoryBank8K(ram, 0);
    for (uint32_t slot = 0; slot < 8; slot++)
        BankRecordChr[slot] = uint16_t(page * 8 + slot);
    ffeChrSource = FFE_CHR_RAM;
}

static void Board6_RestoreState(int version)
{
    (void)version;
    Board6_Sync();
}

void Board6_Init(void)
{
    ffeChrMode = 0;
    ffeChrSource = FFE_CHR_DEFAULT;
    ffeChrBank = 0;
    State_AddExtra(&ffeChrMode, 1, 0, "FFEM");
    State_AddExtra(&ffeChrSource, 1, 0, "FFES");
    State_AddExtra(&ffeChrBank, 1, 0, "FFEB");
    CpuCycleHook = Ffe_ClockCycles;
    Legacy_SetPrg16K(0xC000, 7);
    Bus_MapWriter(0x4020, 0x5FFF, Board6_WriteRegister);
    Bus_MapWriter(0x8000, 0xFFFF, Board6_WriteRegister);
    LegacyRestoreHook = Board6_RestoreState;
}

// ---- Mapper 8: F3xxx --------------------------------------------------------------------

// Any address: 16 KiB bank bits 3-7 at $8000, 8 KiB CHR bank bits 0-2. $C000 keeps the
// second half of 32 KiB bank 0.
static void Board8_WriteRegister(uint32_t a, uint8_t v)
{
    (void)a;
    Legacy_SetPrg16K(0x8000, (v >> 3) & 31);
    Legacy_SetChr8K(v & 7);
}

void Board8_Init(void)
{
    Legacy_SetPrg32K(0);
    Bus_MapWriter(0x8000, 0xFFFF, Board8_WriteRegister);
}

// ---- Mapper 17: F8xxx -------------------------------------------------------------------

// $4504-$4507: 8 KiB banks at $8000-$E000; $4510-$4517: 1 KiB CHR banks. Writes to
// $8000-$FFFF reach nothing.
static void Board17_WriteRegister(uint32_t a, uint8_t v)
{
    if (Ffe_WriteShared(a, v))
        return;
    if (a >= 0x4504 && a <= 0x4507)
        Legacy_SetPrg8K(0x8000 + (a - 0x4504) * 0x2000, v);
    else if (a >= 0x4510 && a <= 0x4517)
        Legacy_SetChr1K((a & 7) * 0x400, v);
}

void Board17_Init(void)
{
    CpuCycleHook = Ffe_ClockCycles;
    Bus_MapWriter(0x4020, 0x5FFF, Board17_WriteRegister);
}
