// boards/jaleco/jaleco.cpp: Jaleco's boards.
// Legacy rows: iNES 18 (the SS88006: nibble-wide bank registers and a CPU-cycle IRQ
//              counter), 72 (JF-17), 86 (JF-13), 92 (JF-19).
//
// The speech chips of these boards are silent. Every bank a write switches is recorded,
// so the common restore rebuilds the mapping after a state load.
//
// Register-file bytes ("MPBY"): mapper 18: 8-15 CHR registers 0-7, 16-18 PRG registers 0-2
// (8 bits each, written a nibble at a time); mapper 72: 0 the last value written.

#include "boards/board.h"
#include "boards/legacy.h"
#include "core/cart.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

static uint8_t *const jalecoRegs = LegacyRegisterFile;

constexpr int SS88006_CHR = 8, SS88006_PRG = 16;

// ---- Mapper 18: SS88006 --------------------------------------------------------------

// Register index 0-7 CHR, 8-10 PRG: maps the bank that register names.
static void Board18_Sync(int index)
{
    if (index < 8)
        Legacy_SetChr1K(uint32_t(index) * 0x400, jalecoRegs[SS88006_CHR + index]);
    else
        Legacy_SetPrg8K(0x8000 + 0x2000 * uint32_t(index - 8), jalecoRegs[SS88006_PRG + index - 8]);
}

// Decoded by A AND $F003: A0 chooses the nibble (0 bits 0-3, 1 bits 4-7), A1 the odd
// register of a pair. The counter-width bits of the real chip are not used: the counter
// is always 16 bits.
void Board18_WriteRegister(uint32_t a, uint8_t v)
{
    uint32_t m = a & 0xF003;
    uint32_t top = m >> 12;
    int index = -1;
    if (top == 0x8 || (top == 0x9 && !(m & 2)))
        index = 8 + int((top - 0x8) * 2 + ((m >> 1) & 1));
    else if (top >= 0xA && top <= 0xD)
        index = int(2 * (top - 0xA) + ((m >> 1) & 1));
    if (index >= 0) {
        uint8_t &reg =
            index < 8 ? jalecoRegs[SS88006_CHR + index] : jalecoRegs[SS88006_PRG + index - 8];
        if (m & 1)
            reg = uint8_t((reg & 0x0F) | ((v & 0xF) << 4));
        else
            reg = uint8_t((reg & 0xF0) | (v & 0xF));
        Board18_Sync(index);
        return;
    }
    switch (m) {
    case 0xE000:
    case 0xE001:
    case 0xE002:
    case 0xE003: {
        int shift = int(m & 3) * 4;
        int32_t latch = LegacyIrqState.reloadLatch & ~(0xF << shift);
        LegacyIrqState.reloadLatch = (latch | ((v & 0xF) << shift)) & 0xFFFF;
        break;
    }
    case 0xF000:
        LegacyIrqState.counter = LegacyIrqState.reloadLatch;
        break;
    case 0xF001:
        LegacyIrqState.control = v & 1;
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        break;
    case 0xF002:                             // 0 horizontal, 1 vertical; 2 and 3 one-screen low
        Legacy_SetMirroring(v & 1);
        if (v & 2)
            Legacy_SetOneScreen(0);
        break;
    default:
        break;
    }
}

// A counter of 0 never fires; the IRQ is one-shot.
void Board18_ClockCycles(int32_t cycles)
{
    if (!LegacyIrqState.control || !LegacyIrqState.counter)
        return;
    LegacyIrqState.counter -= cycles;
    if (LegacyIrqState.counter <= 0) {
        Cpu_RaiseIrq(IRQ_SRC_EXTERNAL);
        LegacyIrqState.control = 0;
        LegacyIrqState.counter = 0;
    }
}

void Board18_Init(void)
{
    Bus_MapWriter(0x8000, 0xFFFF, Board18_WriteRegister);
    CpuCycleHook = Board18_ClockCycles;
}

// ---- Mapper 72: JF-17 ----------------------------------------------------------------

// Bit 7 loads the PRG bank and bit 6 the CHR bank from bits 0-3; with neither the write
// is only stored.
void Board72_WriteRegister(uint32_t a, uint8_t v)
{
    (void)a;                                 // every address in $6000-$FFFF
    jalecoRegs[0] = v;
    if (v & 0x80)
        Legacy_SetPrg16K(0x8000, v & 0xF);
    if (v & 0x40)
        Legacy_SetChr8K(v & 0xF);
}

// Writes to the work RAM reach the register instead.
void Board72_Init(void)
{
    Bus_MapWriter(0x6000, 0xFFFF, Board72_WriteRegister);
}

// ---- Mapper 86: JF-13 ----------------------------------------------------------------

void Board86_WriteRegister(uint32_t a, uint8_t v)
{
    if (a < 0x6000 || a > 0x6FFF)
        return;
    Legacy_SetChr8K((v & 3) | ((v >> 4) & 4));
    Legacy_SetPrg32K((v >> 4) & 3);
}

// Every write in $4020-$FFFF reaches the board; only $6000-$6FFF acts, so the work RAM at
// $7000-$7FFF cannot be written.
void Board86_Init(void)
{
    Bus_MapWriter(0x6000, 0x6FFF, Board86_WriteRegister);
    Bus_MapWriter(0x4020, 0xFFFF, Board86_WriteRegister);
}

// ---- Mapper 92: JF-19 ----------------------------------------------------------------

// The value is not used: the command is address bits 4-7, the bank address bits 0-3.
void Board92_WriteRegister(uint32_t a, uint8_t v)
{
    (void)v;
    uint32_t command = (a >> 4) & 0xF;
    int32_t bank = int32_t(a & 0xF);
    uint32_t prgCommand = a < 0x9000 ? 0xB : 0xD;
    uint32_t chrCommand = a < 0x9000 ? 0x7 : 0xE;
    if (command == prgCommand)
        Legacy_SetPrg16K(0xC000, bank);
    else if (command == chrCommand)
        Legacy_SetChr8K(bank);
}

void Board92_Init(void)
{
    Bus_MapWriter(0x8000, 0xFFFF, Board92_WriteRegister);
}
