// boards/tengen/rambo1.cpp: Tengen's RAMBO-1, an MMC3-like chip with three more CHR
// registers, a third switchable 8 KiB PRG window and an IRQ counter that counts either
// rendered lines or CPU cycles (one step per 4 cycles).
// Legacy rows: iNES 64 (the plain board), 158 (nametables chosen by bit 7 of the CHR
//              banks, one 1 KiB CHR slot per nametable page).
//
// The banks are not recorded in the legacy bank records: the board's own restore
// re-applies them from the registers. $E000 keeps the last 8 KiB the legacy power-on put
// there.

#include "boards/board.h"
#include "boards/legacy.h"
#include "core/cart.h"
#include "core/ppu/ppu.h"
#include "core/state.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

struct Rambo1State {
    uint8_t command;                         // $8000: bits 0-3 register index, bit 5 1 KiB
                                             // CHR mode for $0000-$0FFF
    uint8_t mirrorBit;                       // $A000 bit 0
    uint8_t irqJustFired;                    // set by $C001 and a firing line clock
    uint8_t irqCycleMode;                    // $C001 bit 0: count CPU cycles
    uint8_t irqCounter;
    uint8_t irqLatch;
    uint8_t regs[11];                        // R0-R9, then R15
    int32_t prescaler;                       // CPU cycles not yet counted in cycle mode
};
Rambo1State rambo1;

// The IRQ enable lives in the legacy IRQ record's control byte: the common entries
// already save that byte as "IRQA", and a second "IRQA" of the same size would take the
// first one's value at every load.
static uint8_t &rambo1IrqEnabled = LegacyIrqState.control;

// iNES 158: bit 7 of the last bank given to each 1 KiB CHR slot, and the slot of the last
// PPU address. Re-derived from the registers after a load.
static uint8_t board158NtBits[8];
static uint32_t board158PpuSlot;

static void (*rambo1MapChr)(uint32_t address, int32_t bank);
static int rambo1NtControl;                  // 1: the CHR banks choose the nametables

// Saved in this order; the prescaler has a tag of its own so that a state taken between
// two counts resumes the same distance from the next one.
static StateEntry Rambo1StateTable[] = {
    {&rambo1.command, 1, "CMD"},
    {&rambo1.mirrorBit, 1, "MIR"},
    {&rambo1.irqJustFired, 1, "RMOD"},
    {&rambo1.irqCycleMode, 1, "IRQM"},
    {&rambo1.irqCounter, 1, "IRQC"},
    {&rambo1.irqLatch, 1, "IRQL"},
    {rambo1.regs, 11, "DREG"},
    {&rambo1.prescaler, 4 | STATE_MULTIBYTE, "RPRE"},
    {nullptr, 0, nullptr},
};

static void Board158_MapChr(uint32_t address, int32_t bank)
{
    uint32_t slot = (address >> 10) & 7;
    board158NtBits[slot] = (bank >> 7) & 1;
    if (slot == board158PpuSlot)
        Cart_SetMirroring(MIRROR_SINGLE_A + board158NtBits[slot]);
    Cart_MapChr1K(address, bank);            // the chip's size drops bit 7 where it is absent
}

// A name-table fetch at $2000 + n x $400 selects CIRAM page A or B from CHR slot n.
static void Board158_OnPpuAddress(uint32_t address)
{
    uint32_t slot = (address & 0x1FFF) >> 10;
    board158PpuSlot = slot;
    Cart_SetMirroring(MIRROR_SINGLE_A + board158NtBits[slot]);
}

static void Rambo1_SyncBanks(void)
{
    const uint8_t *r = rambo1.regs;
    if (rambo1.command & 0x20) {
        rambo1MapChr(0x0000, r[0]);
        rambo1MapChr(0x0800, r[1]);
        rambo1MapChr(0x0400, r[8]);
        rambo1MapChr(0x0C00, r[9]);
    } else {
        rambo1MapChr(0x0000, r[0] & 0xFE);
        rambo1MapChr(0x0400, r[0] | 1);
        rambo1MapChr(0x0800, r[1] & 0xFE);
        rambo1MapChr(0x0C00, r[1] | 1);
    }
    for (uint32_t i = 0; i < 4; i++)
        rambo1MapChr(0x1000 + 0x400 * i, r[2 + i]);
    Cart_MapPrg8K(0x8000, r[6]);
    Cart_MapPrg8K(0xA000, r[7]);
    Cart_MapPrg8K(0xC000, r[10]);            // R15
}

static void Rambo1_ReloadIfJustFired(void)
{
    if (rambo1.irqJustFired)
        rambo1.irqCounter = rambo1.irqLatch;
}

static void Rambo1_WriteRegister(uint32_t a, uint8_t v)
{
    switch (a & 0xF001) {
    case 0x8000:
        rambo1.command = v;
        break;
    case 0x8001: {
        uint32_t index = rambo1.command & 0x0F;
        if (index <= 9)
            rambo1.regs[index] = v;
        else if (index == 15)
            rambo1.regs[10] = v;
        Rambo1_SyncBanks();                  // 10-14 store nothing but re-apply all
        break;
    }
    case 0xA000:
        rambo1.mirrorBit = v & 1;
        if (!rambo1NtControl)
            Cart_SetMirroring(rambo1.mirrorBit ^ 1);
        break;
    case 0xC000:
        rambo1.irqLatch = v;
        Rambo1_ReloadIfJustFired();
        break;
    case 0xC001:
        rambo1.irqJustFired = 1;
        rambo1.irqCycleMode = v & 1;
        rambo1.irqCounter = rambo1.irqLatch; // the prescaler runs on
        break;
    case 0xE000:
        rambo1IrqEnabled = 0;
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        Rambo1_ReloadIfJustFired();
        break;
    case 0xE001:
        rambo1IrqEnabled = 1;
        Rambo1_ReloadIfJustFired();
        break;
    default:
        break;
    }
}

// Cycle mode: one count per 4 CPU cycles, no automatic reload; the step from 0 fires.
static void Rambo1_ClockCycles(int32_t cycles)
{
    if (!rambo1.irqCycleMode)
        return;
    rambo1.prescaler += cycles;
    while (rambo1.prescaler > 3) {
        rambo1.prescaler -= 4;
        uint8_t before = rambo1.irqCounter--;
        if (before == 0 && rambo1IrqEnabled)
            Cpu_RaiseIrq(IRQ_SRC_EXTERNAL);
    }
}

// Line mode: no clock on the pre-render line; a counter loaded with N fires on the
// (N + 1)th line.
static void Rambo1_ClockScanline(void)
{
    if (rambo1.irqCycleMode || currentScanline == 240)
        return;
    uint8_t before = rambo1.irqCounter--;
    if (before == 0 && rambo1IrqEnabled) {
        rambo1.irqJustFired = 1;
        Cpu_RaiseIrq(IRQ_SRC_EXTERNAL);
    } else {
        rambo1.irqJustFired = 0;
    }
}

static void Rambo1_RestoreState(int version)
{
    (void)version;
    Rambo1_SyncBanks();                      // for iNES 158 this rebuilds the nametable bits
    if (!rambo1NtControl)
        Cart_SetMirroring(rambo1.mirrorBit ^ 1);
    else
        Cart_SetMirroring(MIRROR_SINGLE_A + board158NtBits[board158PpuSlot]);
}

// At close the IRQ fields and the prescaler go back to 0, so the next game starts with
// them cleared whatever this one left.
static void Rambo1_Close(void)
{
    rambo1 = Rambo1State{};
}

// At every power-on, after the legacy defaults. The IRQ fields and the prescaler keep
// their values (zero when the game was loaded).
static void Rambo1_Power(void)
{
    for (uint8_t &reg : rambo1.regs)
        reg = 0xFF;
    rambo1.mirrorBit = 0;
    rambo1.command = 0;
    if (!rambo1NtControl)
        Cart_SetMirroring(MIRROR_VERTICAL);
    Rambo1_SyncBanks();
    CpuCycleHook = Rambo1_ClockCycles;
    LineIrqHook = Rambo1_ClockScanline;
    StateRestoreHook = Rambo1_RestoreState;
    LegacyCloseHook = Rambo1_Close;
    Bus_MapWriter(0x8000, 0xFFFF, Rambo1_WriteRegister);
    State_AddExtra(Rambo1StateTable, -1, 0, nullptr);
}

void Board64_Init(void)
{
    rambo1MapChr = Cart_MapChr1K;
    rambo1NtControl = 0;
    Rambo1_Power();
}

void Board158_Init(void)
{
    rambo1MapChr = Board158_MapChr;
    rambo1NtControl = 1;
    board158PpuSlot = 0;
    PpuAddressHook = Board158_OnPpuAddress;
    Rambo1_Power();
}
