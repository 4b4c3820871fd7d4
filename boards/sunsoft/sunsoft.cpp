// boards/sunsoft/sunsoft.cpp: Sunsoft's bank chips other than the FME-7.
// Legacy rows: iNES 67 (Sunsoft-3: 2 KiB CHR banks, a 16-bit cycle counter), 68
//              (Sunsoft-4: name tables taken from CHR ROM), 89 (Sunsoft-2 on the Sunsoft-3
//              board) and 184 (Sunsoft-1).
//
// Banks go through the recording operations, whose records Legacy_RestoreState replays;
// mapper 68's name tables, which the records cannot hold, come from Board68_Sync alone.

#include "boards/board.h"
#include "boards/legacy.h"
#include "core/cart.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "formats/ines.h"

// The mirroring of the Sunsoft-3 and -4 control values: 0 vertical, 1 horizontal, 2 and 3
// one screen.
static void Sunsoft_SetMirroring(int code)
{
    code &= 3;
    if (code >= 2)
        Legacy_SetOneScreen(code - 2);
    else
        Legacy_SetMirroringInverted(code);
}

// ---- Mapper 67: Sunsoft-3 -----------------------------------------------------------------
// Register file byte 0: the counter's write toggle (0: the next write sets the high byte).

static void Board67_WriteRegister(uint32_t a, uint8_t v)
{
    switch (a & 0xF800) {
    case 0x8800:
    case 0x9800:
    case 0xA800:
    case 0xB800:
        Legacy_SetChr2K(((a >> 12) & 3) * 0x800, v);
        break;
    case 0xC000:
    case 0xC800:
        if (LegacyRegisterFile[0] == 0)
            LegacyIrqState.counter = (LegacyIrqState.counter & 0x00FF) | (v << 8);
        else
            LegacyIrqState.counter = (LegacyIrqState.counter & 0xFF00) | v;
        LegacyRegisterFile[0] ^= 1;
        break;
    case 0xD800:
        LegacyRegisterFile[0] = 0;
        LegacyIrqState.control = v & 0x10;
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        break;
    case 0xE800:
        Sunsoft_SetMirroring(v);
        break;
    case 0xF800:
        Legacy_SetPrg16K(0x8000, v);
        break;
    default:                                 // A11 clear, and $D000
        break;
    }
}

// Counts down by the cycles; at 0 or below the IRQ is raised once and the counter stops
// at $FFFF.
static void Board67_ClockCycles(int32_t cycles)
{
    if (!LegacyIrqState.control)
        return;
    LegacyIrqState.counter -= cycles;
    if (LegacyIrqState.counter <= 0) {
        Cpu_RaiseIrq(IRQ_SRC_EXTERNAL);
        LegacyIrqState.control = 0;
        LegacyIrqState.counter = 0xFFFF;
    }
}

void Board67_Init(void)
{
    Bus_MapWriter(0x8000, 0xFFFF, Board67_WriteRegister);
    CpuCycleHook = Board67_ClockCycles;
}

// ---- Mapper 68: Sunsoft-4 -----------------------------------------------------------------
// Register file: bytes 0 and 1 the name-table ROM banks of $C000 and $D000, byte 8 the
// $E000 control (bits 0-1 mirroring, bit 4 name tables from CHR ROM).

// Each name-table page shows a 1 KiB bank of CHR ROM from the upper 128 KiB, read-only.
static void Board68_SyncNametables(void)
{
    static const uint8_t Layout[4][4] = {
        {0, 1, 0, 1},                        // vertical
        {0, 0, 1, 1},                        // horizontal
        {0, 0, 0, 0},
        {1, 1, 1, 1},
    };
    const CartChrChip &chip = ChrChipSlots[CHIP_CHR_ROM];
    const uint8_t *layout = Layout[LegacyRegisterFile[8] & 3];
    for (int page = 0; page < 4; page++) {
        uint32_t bank = (uint32_t(LegacyRegisterFile[layout[page]]) | 0x80) & chip.mask1K;
        Cart_SetNametablePage(chip.data + bank * 1024, 0, page);
    }
}

// The name tables from the control byte: CHR ROM pages (when there is CHR ROM) while bit 4
// is set, else the console's RAM in the mirroring of bits 0-1.
static void Board68_Sync(void)
{
    if (LegacyRegisterFile[8] & 0x10) {
        if (inesChrBanks)
            Board68_SyncNametables();
    } else {
        Sunsoft_SetMirroring(LegacyRegisterFile[8]);
    }
}

static void Board68_WriteRegister(uint32_t a, uint8_t v)
{
    switch (a & 0xF000) {
    case 0x8000:
    case 0x9000:
    case 0xA000:
    case 0xB000:
        Legacy_SetChr2K(((a >> 12) & 3) * 0x800, v);
        break;
    case 0xC000:
    case 0xD000:
        LegacyRegisterFile[(a >> 12) & 1] = v;
        if (inesChrBanks && (LegacyRegisterFile[8] & 0x10))
            Board68_SyncNametables();
        break;
    case 0xE000:
        LegacyRegisterFile[8] = v;
        Board68_Sync();
        break;
    case 0xF000:
        Legacy_SetPrg16K(0x8000, v);
        break;
    default:
        break;
    }
}

static void Board68_RestoreState(int version)
{
    (void)version;
    Board68_Sync();
}

void Board68_Init(void)
{
    Bus_MapWriter(0x8000, 0xFFFF, Board68_WriteRegister);
    LegacyRestoreHook = Board68_RestoreState;
}

// ---- Mapper 89: Sunsoft-2 on the Sunsoft-3 board ------------------------------------------

// CHR bank bits 0-2 from V bits 0-2 and bit 3 from V bit 7; PRG from bits 4-6; bit 3 the
// screen.
static void Board89_WriteRegister(uint32_t a, uint8_t v)
{
    (void)a;
    Legacy_SetChr8K((v & 7) | ((v >> 4) & 8));
    Legacy_SetPrg16K(0x8000, (v >> 4) & 7);
    Legacy_SetOneScreen((v >> 3) & 1);
}

// The board has no four-screen wiring: a header that claims it must not block the
// one-screen choice.
void Board89_Init(void)
{
    cartMirroring = 0;
    Bus_MapWriter(0x8000, 0xFFFF, Board89_WriteRegister);
}

// ---- Mapper 184: Sunsoft-1 ----------------------------------------------------------------

// The whole value goes to the $0000 bank (the mapping wraps it by the CHR size), the high
// nibble to $1000.
static void Board184_WriteRegister(uint32_t a, uint8_t v)
{
    (void)a;
    Legacy_SetChr4K(0x0000, v);
    Legacy_SetChr4K(0x1000, v >> 4);
}

// The register answers in $6000-$7FFF too: the work RAM can no longer be written.
void Board184_Init(void)
{
    Bus_MapWriter(0x6000, 0xFFFF, Board184_WriteRegister);
}
