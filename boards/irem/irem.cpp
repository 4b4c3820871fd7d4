// boards/irem/irem.cpp: Irem's boards.
// Legacy rows: iNES 32 (G-101), 65 (H-3001, with a CPU-cycle IRQ counter), 77 (a 2 KiB
//              CHR ROM bank beside 6 KiB of CHR RAM), 97 (TAM-S1).
//
// Every bank a write switches is recorded, so the common restore rebuilds the mapping
// after a state load.
//
// Register-file bytes ("MPBY"): mapper 32: 0 the PRG mode (0: the $8000 register maps
// $8000; 1: it maps $C000 and the second-last bank sits at $8000), 1 the $8000 register;
// mapper 77: 0 the last value written.

#include "boards/board.h"
#include "boards/legacy.h"
#include "core/cart.h"
#include "core/state.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

static uint8_t *const iremRegs = LegacyRegisterFile;

// ---- Mapper 32: G-101 ----------------------------------------------------------------

static void Board32_SyncPrg(void)
{
    bool high = iremRegs[0] & 1;
    Legacy_SetPrg8K(high ? 0xC000 : 0x8000, iremRegs[1]);
    Legacy_SetPrg8K(high ? 0x8000 : 0xC000, -2);
}

// Decoded by A >> 12; $C000-$FFFF are ignored and $E000 stays on the last bank.
void Board32_WriteRegister(uint32_t a, uint8_t v)
{
    switch (a >> 12) {
    case 0x8:
        iremRegs[1] = v;
        Board32_SyncPrg();
        break;
    case 0x9:                                // bit 1 PRG mode; bit 0 clear vertical, set horizontal
        iremRegs[0] = (v >> 1) & 1;
        Board32_SyncPrg();
        Legacy_SetMirroringInverted(v & 1);
        break;
    case 0xA:
        Legacy_SetPrg8K(0xA000, v);
        break;
    case 0xB:
        Legacy_SetChr1K((a & 7) * 0x400, v);
        break;
    default:
        break;
    }
}

void Board32_Init(void)
{
    Legacy_SetPrg16K(0x8000, 0);
    Legacy_SetPrg16K(0xC000, -1);
    Bus_MapWriter(0x8000, 0xFFFF, Board32_WriteRegister);
}

// ---- Mapper 65: H-3001 ---------------------------------------------------------------

// Only these exact addresses act; every other one is ignored.
void Board65_WriteRegister(uint32_t a, uint8_t v)
{
    switch (a) {
    case 0x8000:
    case 0xA000:
    case 0xC000:
        Legacy_SetPrg8K(a, v);
        break;
    case 0x9001:                             // bit 7 clear vertical, set horizontal
        Legacy_SetMirroringInverted(v >> 7);
        break;
    case 0x9003:
        LegacyIrqState.control = v & 0x80;
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        break;
    case 0x9004:                             // the IRQ line is not touched
        LegacyIrqState.counter = LegacyIrqState.reloadLatch;
        break;
    case 0x9005:
        LegacyIrqState.reloadLatch = (LegacyIrqState.reloadLatch & 0x00FF) | (v << 8);
        break;
    case 0x9006:
        LegacyIrqState.reloadLatch = (LegacyIrqState.reloadLatch & 0xFF00) | v;
        break;
    default:
        if (a >= 0xB000 && a <= 0xB007)
            Legacy_SetChr1K((a & 7) * 0x400, v);
        break;
    }
}

// One-shot: fires once the counter is below -4, then stops until control is written.
void Board65_ClockCycles(int32_t cycles)
{
    if (!LegacyIrqState.control)
        return;
    LegacyIrqState.counter -= cycles;
    if (LegacyIrqState.counter < -4) {
        Cpu_RaiseIrq(IRQ_SRC_EXTERNAL);
        LegacyIrqState.control = 0;
        LegacyIrqState.counter = 0xFFFF;
    }
}

void Board65_Init(void)
{
    CpuCycleHook = Board65_ClockCycles;
    Bus_MapWriter(0x8000, 0xFFFF, Board65_WriteRegister);
}

// ---- Mapper 77 -----------------------------------------------------------------------
//
// The 6 KiB of CHR RAM behind $0800-$1FFF are pages 2-7 of the legacy CHR RAM; they are
// saved as "C77R" (the legacy "CHRR" exists only for images without CHR ROM), or a state
// load would lose the tiles the game drew there.

static void Board77_Sync(void)
{
    Legacy_SetPrg32K(iremRegs[0] & 7);
    Legacy_SetChr2K(0x0000, (iremRegs[0] >> 4) & 15);
}

static void Board77_MapChrRam(void)
{
    for (uint32_t page = 2; page < 8; page++)
        Legacy_SetChrRam1K(page * 0x400, int32_t(page));
}

void Board77_WriteRegister(uint32_t a, uint8_t v)
{
    (void)a;                                 // every address in $6000-$FFFF
    iremRegs[0] = v;
    Board77_Sync();
}

// States newer than version 7199 hold the register: the banks are re-applied from it.
// The common restore has just mapped CHR ROM over $0800-$1FFF from the records, so the
// CHR RAM pages go back in every case.
void Board77_RestoreState(int version)
{
    if (version > 7199)
        Board77_Sync();
    Board77_MapChrRam();
}

// Writes to $6000-$7FFF reach the register, so the work RAM cannot be written.
void Board77_Init(void)
{
    Legacy_SetPrg32K(0);
    Board77_MapChrRam();
    State_AddExtra(BoardMemoryPool + POOL_CHR_RAM + 0x800, 6144, 0, "C77R");
    Bus_MapWriter(0x6000, 0xFFFF, Board77_WriteRegister);
    LegacyRestoreHook = Board77_RestoreState;
}

// ---- Mapper 97: TAM-S1 ---------------------------------------------------------------

// The 16 KiB at $C000 switched; bits 7-6: 01 horizontal, 10 vertical, 00 and 11 unchanged.
void Board97_WriteRegister(uint32_t a, uint8_t v)
{
    (void)a;                                 // every address in $8000-$FFFF
    Legacy_SetPrg16K(0xC000, v & 15);
    if ((v & 0xC0) == 0x40)
        Legacy_SetMirroring(0);
    else if ((v & 0xC0) == 0x80)
        Legacy_SetMirroring(1);
}

// Until the first write both halves show the last bank.
void Board97_Init(void)
{
    Legacy_SetPrg16K(0x8000, -1);
    Bus_MapWriter(0x8000, 0xFFFF, Board97_WriteRegister);
}
