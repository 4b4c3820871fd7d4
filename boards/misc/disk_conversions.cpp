// boards/misc/disk_conversions.cpp: cartridge conversions of Disk System games.
// Legacy rows: iNES 40, 42, 43 and 50.
// They share a layout: program ROM instead of work RAM at $6000-$7FFF, mostly fixed banks,
// one switchable 8 KiB bank, and a cycle-counting IRQ timer that stands in for the disk
// drive's timer. None of them has the disk unit's sound.
//
// Banks at $8000-$FFFF go through the recording operations, which Legacy_RestoreState
// replays; a switched bank at $6000 is outside the records, so the boards that switch it
// keep its number in a register and re-map it in their restore hook.

#include "boards/board.h"
#include "boards/legacy.h"
#include "core/cart.h"
#include "core/state.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

uint8_t board43Bank6000;                     // mapper 43's $6000 bank; state entry "B43P"

// The one-shot timer of mappers 40 and 50: the test comes before the addition, so the IRQ
// is raised at the first call after the counter has passed 4095.
static void Conversion_ClockOneShot(int32_t cycles)
{
    if (!LegacyIrqState.control)
        return;
    if (LegacyIrqState.counter > 4095) {
        LegacyIrqState.control = 0;
        Cpu_RaiseIrq(IRQ_SRC_EXTERNAL);
    } else {
        LegacyIrqState.counter += cycles;
    }
}

// ---- Mapper 40 ------------------------------------------------------------------------------

static void Board40_WriteRegister(uint32_t a, uint8_t v)
{
    switch (a & 0xE000) {
    case 0x8000:                             // acknowledge and stop
        LegacyIrqState.counter = 0;
        LegacyIrqState.control = 0;
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        break;
    case 0xA000:
        LegacyIrqState.control = 1;
        break;
    case 0xE000:
        Legacy_SetPrg8K(0xC000, v & 7);
        break;
    default:
        break;
    }
}

static void Board40_ClockCycles(int32_t cycles)
{
    Conversion_ClockOneShot(cycles);
}

void Board40_Init(void)
{
    Cart_MapPrg8K(0x6000, -2);
    Legacy_SetPrg8K(0x8000, -4);
    Legacy_SetPrg8K(0xA000, -3);
    Legacy_SetPrg8K(0xC000, -2);
    Legacy_SetPrg8K(0xE000, -1);
    Bus_MapWriter(0x8000, 0xFFFF, Board40_WriteRegister);
    Bus_MapReader(0x6000, 0x7FFF, Cart_Read);
    CpuCycleHook = Board40_ClockCycles;
}

// ---- Mapper 42 ------------------------------------------------------------------------------
// Register file byte 0: the last $E000 value ($6000 bank in bits 0-3).

static void Board42_Sync(void)
{
    Cart_MapPrg8K(0x6000, LegacyRegisterFile[0] & 15);
}

// Decoded by A & $E003. The handler covers $6000-$7FFF as well, so the ROM there cannot be
// written (and no decoded register lies there).
static void Board42_WriteRegister(uint32_t a, uint8_t v)
{
    switch (a & 0xE003) {
    case 0x8000:
        Legacy_SetChr8K(v);
        break;
    case 0xE000:
        LegacyRegisterFile[0] = v;
        Board42_Sync();
        break;
    case 0xE001:
        Legacy_SetMirroringInverted((v >> 3) & 1); // 0 vertical, 1 horizontal
        break;
    case 0xE002:
        LegacyIrqState.control = v & 2;
        if (!(v & 2))
            LegacyIrqState.counter = 0;
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        break;
    default:
        break;
    }
}

// A 15-bit counter; the IRQ line is held during the last quarter of each 32768 cycles.
static void Board42_ClockCycles(int32_t cycles)
{
    if (!LegacyIrqState.control)
        return;
    LegacyIrqState.counter += cycles;
    if (LegacyIrqState.counter >= 0x8000)
        LegacyIrqState.counter -= 0x8000;
    if (LegacyIrqState.counter > 0x5FFF)
        Cpu_RaiseIrq(IRQ_SRC_EXTERNAL);
    else
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
}

static void Board42_RestoreState(int version)
{
    (void)version;
    Board42_Sync();
}

void Board42_Init(void)
{
    Board42_Sync();                          // the register file is 0 at power-on: bank 0
    Legacy_SetPrg32K(-1);
    Bus_MapWriter(0x6000, 0xFFFF, Board42_WriteRegister);
    Bus_MapReader(0x6000, 0x7FFF, Cart_Read);
    LegacyRestoreHook = Board42_RestoreState;
    CpuCycleHook = Board42_ClockCycles;
}

// ---- Mapper 43 ------------------------------------------------------------------------------

static void Board43_Sync(void)
{
    Cart_MapPrg8K(0x6000, board43Bank6000);
}

// Only A & $F0FF = $4022 acts (A8-A11 are not decoded): the $6000 bank from a table.
static void Board43_WritePrg(uint32_t a, uint8_t v)
{
    static const uint8_t Banks[8] = {4, 3, 2, 3, 4, 7, 5, 6};
    if ((a & 0xF0FF) != 0x4022)
        return;
    board43Bank6000 = Banks[v & 7];
    Board43_Sync();
}

// Every address with A & $8122 = $8122 acknowledges; bit 1 then starts or stops (and
// clears) the counter.
static void Board43_WriteIrq(uint32_t a, uint8_t v)
{
    if ((a & 0x8122) != 0x8122)
        return;
    Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
    if (v & 2) {
        LegacyIrqState.control = 1;
    } else {
        LegacyIrqState.control = 0;
        LegacyIrqState.counter = 0;
    }
}

// The counter runs whether enabled or not; while enabled and past 4095 the IRQ is raised
// at every call, until a write stops it.
static void Board43_ClockCycles(int32_t cycles)
{
    LegacyIrqState.counter += cycles;
    if (LegacyIrqState.control && LegacyIrqState.counter > 4095)
        Cpu_RaiseIrq(IRQ_SRC_EXTERNAL);
}

// The $6000 bank is outside the bank records: without its own entry a state load would
// keep whatever bank was mapped when the state was loaded.
static void Board43_RestoreState(int version)
{
    (void)version;
    Board43_Sync();
}

void Board43_Init(void)
{
    Cart_MapPrg4K(0x5000, 16);
    board43Bank6000 = 2;
    Board43_Sync();
    Legacy_SetPrg8K(0x8000, 1);
    Legacy_SetPrg8K(0xA000, 0);
    Legacy_SetPrg8K(0xC000, 4);
    Legacy_SetPrg8K(0xE000, 9);
    State_AddExtra(&board43Bank6000, 1, 0, "B43P");
    Bus_MapWriter(0x8000, 0xFFFF, Board43_WriteIrq);
    Bus_MapWriter(0x4020, 0x7FFF, Board43_WritePrg);
    Bus_MapReader(0x5000, 0xFFFF, Cart_Read);
    CpuCycleHook = Board43_ClockCycles;
    LegacyRestoreHook = Board43_RestoreState;
}

// ---- Mapper 50 ------------------------------------------------------------------------------
// Register file byte 0: the current $C000 bank.

static void Board50_Sync(void)
{
    Legacy_SetPrg8K(0xC000, LegacyRegisterFile[0]);
}

// Only A & $D060 = $4020 acts. A8 set (the $4120 group): the timer; A8 clear (the $4020
// group): the $C000 bank, its bits wired in the order 2 0 1 (bank bit 0 is V bit 1, bit 1
// V bit 2, bit 2 V bit 0, bit 3 V bit 3).
static void Board50_WriteRegister(uint32_t a, uint8_t v)
{
    if ((a & 0xD060) != 0x4020)
        return;
    if (a & 0x100) {
        LegacyIrqState.control = v & 1;
        if (!LegacyIrqState.control)
            LegacyIrqState.counter = 0;
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        return;
    }
    LegacyRegisterFile[0] = uint8_t((v & 8) | ((v & 1) << 2) | ((v >> 1) & 3));
    Board50_Sync();
}

static void Board50_ClockCycles(int32_t cycles)
{
    Conversion_ClockOneShot(cycles);
}

static void Board50_RestoreState(int version)
{
    (void)version;
    Board50_Sync();
}

void Board50_Init(void)
{
    Cart_MapPrg8K(0x6000, 15);
    Legacy_SetPrg8K(0x8000, 8);
    Legacy_SetPrg8K(0xA000, 9);
    LegacyRegisterFile[0] = 0;
    Board50_Sync();
    Legacy_SetPrg8K(0xE000, 11);
    Bus_MapWriter(0x4020, 0x5FFF, Board50_WriteRegister);
    Bus_MapReader(0x6000, 0xFFFF, Cart_Read);
    CpuCycleHook = Board50_ClockCycles;
    LegacyRestoreHook = Board50_RestoreState;
}
