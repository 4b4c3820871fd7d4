// boards/konami/vrc.cpp: the Konami VRC2, VRC4, VRC3 and VRC1 boards and two relatives.
// Legacy rows: iNES 21, 22, 23, 25 (VRC2 and VRC4 in their address-line variants), 27 (a
//              pirate VRC4 with a scanline counter), 73 (VRC3), 75 (VRC1), 151 (the VRC1
//              of the VS UniSystem).
//
// The VRC2 and VRC4 take their two register-select lines from different CPU address
// lines on each board. The boards of one mapper number differ in which lines they use, so
// each variant ORs all its candidate lines together ("folding") and decodes the result;
// one decoder serves the four mapper numbers through a row of wiring each.
//
// Register-file bytes ("MPBY"), VRC2/VRC4: 0 the last swap-mode value (bit 1: the $8000
// register maps $C000 and the second-last bank sits at $8000), 1 the enable-after-
// acknowledge bit, 2-4 the 8 KiB banks shown at $8000, $A000 and $C000 (board 27 too),
// 8-15 CHR registers 0-7. VRC3: 0 the 16 KiB bank at $8000. VRC1: 0 the last $9000 value,
// 2-4 the banks at $8000, $A000, $C000, 8 and 9 the low four bits of the CHR banks at
// $0000 and $1000, 10 and 11 the 4 KiB banks mapped there. VS VRC1: 2-4 PRG, 10 and 11 CHR.
// A bank switched by a write is recorded, so the common restore rebuilds the mapping
// after a state load.

#include <cstring>

#include "boards/board.h"
#include "boards/legacy.h"
#include "core/cart.h"
#include "core/ppu/ppu.h"
#include "core/state.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

// The VRC4 scanline prescaler; state entry "VRCP" (a save taken mid-line must resume the
// same distance from the next count).
int32_t vrcPrescaler;

// Board 27's CHR banks 0-7 (up to 12 bits each) and its swap-mode byte, and the last
// mirroring value it applied: state entries "K270" to "K278" and "K27M".
uint32_t board27Registers[9];
uint8_t board27Mirroring;

static uint8_t *const vrcRegs = LegacyRegisterFile;

constexpr int VRC_SWAP = 0, VRC_ACK_ENABLE = 1, VRC_PRG = 2, VRC_CHR = 8;

static void Vrc_RaiseIrq(void)
{
    Cpu_RaiseIrq(IRQ_SRC_EXTERNAL);
}

static void Vrc_LowerIrq(void)
{
    Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
}

// Mirroring values of the VRC2/VRC4 and the pirate copy: 0 vertical, 1 horizontal, 2
// one-screen low, 3 one-screen high.
static void Vrc_SetMirroring(uint8_t v)
{
    if ((v & 3) < 2)
        Legacy_SetMirroringInverted(v & 1);
    else
        Legacy_SetOneScreen(v & 1);
}

// ---- VRC2 / VRC4 (21, 22, 23, 25) -------------------------------------------------------

struct VrcWiring {
    uint32_t (*fold)(uint32_t a);           // the board's address lines, ORed into the select bits
    uint32_t mask;                           // applied after folding
    uint32_t oddBit;                         // selects the odd CHR register of a pair
    uint32_t highBit;                        // selects the high nibble
    uint32_t swapFirst, swapLast;            // the swap register's folded addresses; 0: none
    uint32_t latchLow, latchHigh, control, acknowledge; // 0: no IRQ
    int32_t step, period;                    // prescaler: step per CPU cycle, period
    bool latchLowersIrq;                     // board 23
    bool chrDropsLowBit;                     // board 22: the VRC2a ignores the lowest bank bit
    bool ignoresFF;                          // board 23 ignores $FF written to $9000
    bool mirrorAnywhere;                     // board 22: mirroring at any $9000-$9FFF
};

static uint32_t Vrc21_Fold(uint32_t a)
{
    return a | ((a >> 5) & 0xF);             // bit 1 = A1 | A6, bit 2 = A2 | A7
}

static uint32_t Vrc22_Fold(uint32_t a)
{
    return a;
}

static uint32_t Vrc23_Fold(uint32_t a)
{
    return a | (((a >> 2) | (a >> 4) | (a >> 6)) & 3);
}

static uint32_t Vrc25_Fold(uint32_t a)
{
    return (a & 0xF003) | ((a >> 2) & 3);    // bit 0 = A0 | A2, bit 1 = A1 | A3
}

// Each row: fold, mask, odd-register bit, high-nibble bit; the swap register's range;
// latch low, latch high, control, acknowledge; prescaler step and period; the latch writes
// lower the IRQ, CHR drops bit 0, $FF to $9000 ignored, mirroring at any $9000-$9FFF.
// clang-format off
static const VrcWiring VrcWiring21 = {
    Vrc21_Fold, 0xF006, 4, 2,
    0x9002, 0x9006,
    0xF000, 0xF002, 0xF004, 0xF006,
    4, 455,
    false, false, false, false,
};
static const VrcWiring VrcWiring22 = {
    Vrc22_Fold, 0xF003, 1, 2,
    0, 0,
    0, 0, 0, 0,
    0, 1,
    false, true, false, true,
};
static const VrcWiring VrcWiring23 = {
    Vrc23_Fold, 0xF003, 2, 1,
    0x9001, 0x9003,
    0xF000, 0xF001, 0xF002, 0xF003,
    3, 341,
    true, false, true, false,
};
static const VrcWiring VrcWiring25 = {
    Vrc25_Fold, 0xF003, 1, 2,
    0x9001, 0x9001,
    0xF000, 0xF002, 0xF001, 0xF003,
    3, 341,
    false, false, false, false,
};
// clang-format on

// The PRG slots are whole registers and always mapped together; a CHR register is
// written a nibble at a time and only the page it names is re-mapped (the others keep
// whatever the power-on or their own registers put there).
static void Vrc_SyncPrg(void)
{
    for (int slot = 0; slot < 3; slot++)
        Legacy_SetPrg8K(0x8000 + 0x2000 * uint32_t(slot), vrcRegs[VRC_PRG + slot]);
    Legacy_SetPrg8K(0xE000, -1);
}

static void Vrc_SyncChr(const VrcWiring &wiring, uint32_t index)
{
    uint8_t reg = vrcRegs[VRC_CHR + index];
    Legacy_SetChr1K(index * 0x400, wiring.chrDropsLowBit ? reg >> 1 : reg);
}

static void Vrc_Write(const VrcWiring &wiring, uint32_t a, uint8_t v)
{
    uint32_t f = wiring.fold(a) & wiring.mask;
    uint32_t top = a & 0xF000;
    if (top == 0x8000) {
        bool swapped = wiring.swapFirst && (vrcRegs[VRC_SWAP] & 2);
        vrcRegs[VRC_PRG + (swapped ? 2 : 0)] = v;
    } else if (top == 0xA000) {
        vrcRegs[VRC_PRG + 1] = v;
    } else if (top >= 0xB000 && top <= 0xE000) {
        uint32_t index = 2 * ((top >> 12) - 0xB) + ((f & wiring.oddBit) ? 1 : 0);
        uint8_t &reg = vrcRegs[VRC_CHR + index];
        if (f & wiring.highBit)
            reg = uint8_t((reg & 0x0F) | ((v & 0xF) << 4));
        else
            reg = uint8_t((reg & 0xF0) | (v & 0xF));
        Vrc_SyncChr(wiring, index);
        return;
    } else if (top == 0x9000 && (f == 0x9000 || wiring.mirrorAnywhere)) {
        if (!(wiring.ignoresFF && v == 0xFF))
            Vrc_SetMirroring(v);
        return;
    } else if (wiring.swapFirst && f >= wiring.swapFirst && f <= wiring.swapLast) {
        if ((v ^ vrcRegs[VRC_SWAP]) & 2) {
            uint8_t at8000 = vrcRegs[VRC_PRG], atC000 = vrcRegs[VRC_PRG + 2];
            vrcRegs[VRC_PRG] = atC000;
            vrcRegs[VRC_PRG + 2] = at8000;
        }
        vrcRegs[VRC_SWAP] = v;
    } else if (wiring.latchLow && f == wiring.latchLow) {
        LegacyIrqState.reloadLatch = (LegacyIrqState.reloadLatch & 0xF0) | (v & 0xF);
        if (wiring.latchLowersIrq)
            Vrc_LowerIrq();
        return;
    } else if (wiring.latchLow && f == wiring.latchHigh) {
        LegacyIrqState.reloadLatch = (LegacyIrqState.reloadLatch & 0x0F) | ((v & 0xF) << 4);
        if (wiring.latchLowersIrq)
            Vrc_LowerIrq();
        return;
    } else if (wiring.latchLow && f == wiring.control) {
        LegacyIrqState.counter = LegacyIrqState.reloadLatch;
        vrcPrescaler = 0;
        LegacyIrqState.control = v & 2;
        vrcRegs[VRC_ACK_ENABLE] = v & 1;
        Vrc_LowerIrq();
        return;
    } else if (wiring.latchLow && f == wiring.acknowledge) {
        LegacyIrqState.control = vrcRegs[VRC_ACK_ENABLE];
        Vrc_LowerIrq();
        return;
    } else {
        return;
    }
    Vrc_SyncPrg();
}

static void Vrc_ClockCycles(const VrcWiring &wiring, int32_t cycles)
{
    if (!LegacyIrqState.control)
        return;
    vrcPrescaler += cycles * wiring.step;
    while (vrcPrescaler >= wiring.period) {
        vrcPrescaler -= wiring.period;
        LegacyIrqState.counter++;
        if (LegacyIrqState.counter & 0x100) {
            Vrc_RaiseIrq();
            LegacyIrqState.counter = LegacyIrqState.reloadLatch;
        }
    }
}

// The PRG slots start at the banks the power-on mapped (8 KiB banks 0, 1 and the
// second-last); the CHR registers start at 0 while CHR 8 KiB bank 0 stays mapped.
static void Vrc_Init(const VrcWiring &wiring)
{
    vrcRegs[VRC_PRG] = 0;
    vrcRegs[VRC_PRG + 1] = 1;
    vrcRegs[VRC_PRG + 2] = 0xFE;
    vrcPrescaler = 0;
    if (wiring.latchLow)
        State_AddExtra(&vrcPrescaler, 4, 1, "VRCP");
}

// After a state load the common restore re-maps the recorded banks, which the registers
// put there; these boards need no restore of their own.
void Board21_WriteRegister(uint32_t a, uint8_t v)
{
    Vrc_Write(VrcWiring21, a, v);
}

void Board22_WriteRegister(uint32_t a, uint8_t v)
{
    Vrc_Write(VrcWiring22, a, v);
}

void Board23_WriteRegister(uint32_t a, uint8_t v)
{
    Vrc_Write(VrcWiring23, a, v);
}

void Board25_WriteRegister(uint32_t a, uint8_t v)
{
    Vrc_Write(VrcWiring25, a, v);
}

// Board 21 counts 4 per cycle against 455, not 3 against 341 like its siblings.
void Board21_ClockCycles(int32_t cycles)
{
    Vrc_ClockCycles(VrcWiring21, cycles);
}

void Board23_ClockCycles(int32_t cycles)
{
    Vrc_ClockCycles(VrcWiring23, cycles);
}

void Board25_ClockCycles(int32_t cycles)
{
    Vrc_ClockCycles(VrcWiring25, cycles);
}

void Board21_Init(void)
{
    Vrc_Init(VrcWiring21);
    Bus_MapWriter(0x8000, 0xFFFF, Board21_WriteRegister);
    CpuCycleHook = Board21_ClockCycles;
}

void Board22_Init(void)
{
    Vrc_Init(VrcWiring22);
    Bus_MapWriter(0x8000, 0xFFFF, Board22_WriteRegister);
}

void Board23_Init(void)
{
    Vrc_Init(VrcWiring23);
    Bus_MapWriter(0x8000, 0xFFFF, Board23_WriteRegister);
    CpuCycleHook = Board23_ClockCycles;
}

void Board25_Init(void)
{
    Vrc_Init(VrcWiring25);
    Bus_MapWriter(0x8000, 0xFFFF, Board25_WriteRegister);
    CpuCycleHook = Board25_ClockCycles;
}

// ---- Board 27: pirate VRC4 with a scanline counter ----------------------------------
//
// Registers are matched on A AND $F00F exactly: outside the CHR range an address with A2
// or A3 set is ignored, while A4-A11 do not matter. The PRG banks at $8000, $A000 and
// $C000 are register-file bytes 2-4: a $9002 write changes the mode without moving them,
// so the next $8000 write fills whichever slot the new mode names.

static void Board27_SyncChr(uint32_t index)
{
    Legacy_SetChr1K(index * 0x400, int32_t(board27Registers[index]));
}

// The mirroring is set straight on the name tables, so cartMirroring keeps the header's
// value; the board keeps its own copy for a state load.
static void Board27_ApplyMirroring(void)
{
    uint8_t v = board27Mirroring & 3;
    Cart_SetMirroring(v < 2 ? (v ^ 1) : 2 + (v & 1));
}

void Board27_WriteRegister(uint32_t a, uint8_t v)
{
    uint32_t m = a & 0xF00F;
    uint32_t &swap = board27Registers[8];
    if (m >= 0xB000 && m <= 0xE003) {
        uint32_t index = 2 * ((m >> 12) - 0xB) + ((m >> 1) & 1);
        uint32_t &reg = board27Registers[index];
        if (m & 1)
            reg = (uint32_t(v) << 4) | (reg & 0xF);
        else
            reg = (reg & 0xFF0) | (v & 0xF);
        Board27_SyncChr(index);
        return;
    } else if (m == 0x8000) {
        vrcRegs[VRC_PRG + ((swap & 2) ? 2 : 0)] = v;
    } else if (m == 0xA000) {
        vrcRegs[VRC_PRG + 1] = v;
    } else if (m == 0x9000) {
        board27Mirroring = v & 3;            // never 0xFF, which means none written
        Board27_ApplyMirroring();
        swap = v;
        return;
    } else if (m == 0x9002) {
        swap = v;
        return;
    } else if (m == 0xF000) {
        LegacyIrqState.reloadLatch = (LegacyIrqState.reloadLatch & 0xF0) | (v & 0xF);
        return;
    } else if (m == 0xF001) {
        LegacyIrqState.reloadLatch = (LegacyIrqState.reloadLatch & 0xF) | ((v & 0xF) << 4);
        return;
    } else if (m == 0xF002) {
        LegacyIrqState.control = v & 3;
        if (v & 2)
            LegacyIrqState.counter = LegacyIrqState.reloadLatch;
        Vrc_LowerIrq();
        return;
    } else if (m == 0xF003) {
        LegacyIrqState.control = (LegacyIrqState.control & 1) ? 3 : 0;
        Vrc_LowerIrq();
        return;
    } else {
        return;
    }
    Vrc_SyncPrg();
}

// After an IRQ the counter holds latch + 1, so the next one follows 255 - latch lines later.
void Board27_ClockLine(void)
{
    if (!(LegacyIrqState.control & 2))
        return;
    if (LegacyIrqState.counter == 255) {
        Vrc_RaiseIrq();
        LegacyIrqState.counter = LegacyIrqState.reloadLatch;
    }
    LegacyIrqState.counter++;
}

static void Board27_Restore(int version)
{
    (void)version;
    if (board27Mirroring != 0xFF)
        Board27_ApplyMirroring();
}

void Board27_Init(void)
{
    std::memset(board27Registers, 0, sizeof board27Registers);
    board27Mirroring = 0xFF;                 // none written: the header's stays
    vrcRegs[VRC_PRG] = 0;
    vrcRegs[VRC_PRG + 1] = 1;
    vrcRegs[VRC_PRG + 2] = 0xFE;
    LegacyIrqState.control = 0;
    LegacyIrqState.reloadLatch = 0;
    LegacyIrqState.counter = 0;
    static const char *const tags[9] = {"K270", "K271", "K272", "K273", "K274",
                                        "K275", "K276", "K277", "K278"};
    for (int i = 0; i < 9; i++)
        State_AddExtra(&board27Registers[i], 4, 1, tags[i]);
    State_AddExtra(&board27Mirroring, 1, 0, "K27M");
    Bus_MapWriter(0x8000, 0xFFFF, Board27_WriteRegister);
    LineIrqHook = Board27_ClockLine;
    LegacyRestoreHook = Board27_Restore;
}

// ---- Board 73: VRC3 ------------------------------------------------------------------
//
// The 16-bit counter is written a nibble at a time and counts up by CPU cycles; there is
// no separate reload value.

static void Board73_Sync(void)
{
    Legacy_SetPrg16K(0x8000, vrcRegs[0]);
}

void Board73_WriteRegister(uint32_t a, uint8_t v)
{
    Vrc_LowerIrq();
    uint32_t top = a & 0xF000;
    if (top <= 0xB000) {
        int shift = int((top - 0x8000) >> 10); // 0, 4, 8, 12
        int32_t counter = LegacyIrqState.counter & ~(0xF << shift);
        LegacyIrqState.counter = (counter | ((v & 0xF) << shift)) & 0xFFFF;
    } else if (top == 0xC000) {
        LegacyIrqState.control = v & 2;
    } else if (top == 0xF000) {
        vrcRegs[0] = v;
        Board73_Sync();
    }
}

void Board73_ClockCycles(int32_t cycles)
{
    if (!LegacyIrqState.control)
        return;
    LegacyIrqState.counter += cycles;
    if (LegacyIrqState.counter >= 0xFFFF) {
        LegacyIrqState.counter &= 0xFFFF;
        LegacyIrqState.control = 0;
        Vrc_RaiseIrq();
    }
}

static void Board73_Restore(int version)
{
    (void)version;
    Board73_Sync();
}

void Board73_Init(void)
{
    vrcRegs[0] = 0;
    Bus_MapWriter(0x8000, 0xFFFF, Board73_WriteRegister);
    CpuCycleHook = Board73_ClockCycles;
    LegacyRestoreHook = Board73_Restore;
}

// ---- Board 75: VRC1, and board 151: the VS UniSystem's VRC1 --------------------------

constexpr int VRC1_MODE = 0, VRC1_LOW0 = 8, VRC1_LOW1 = 9, VRC1_CHR = 10;

static void Vrc1_Sync(void)
{
    for (int slot = 0; slot < 3; slot++)
        Legacy_SetPrg8K(0x8000 + 0x2000 * uint32_t(slot), vrcRegs[VRC_PRG + slot]);
    Legacy_SetPrg8K(0xE000, -1);
    Legacy_SetChr4K(0x0000, vrcRegs[VRC1_CHR]);
    Legacy_SetChr4K(0x1000, vrcRegs[VRC1_CHR + 1]);
}

// The PRG writes of both boards: $8000, $A000 and $C000, each its 4 KiB range.
static bool Vrc1_WritePrg(uint32_t top, uint8_t v)
{
    if (top != 0x8000 && top != 0xA000 && top != 0xC000)
        return false;
    vrcRegs[VRC_PRG + ((top - 0x8000) >> 13)] = v;
    return true;
}

// $9000 bits 1 and 2 are bit 4 of the $0000 and the $1000 bank.
void Board75_WriteRegister(uint32_t a, uint8_t v)
{
    uint32_t top = a & 0xF000;
    uint8_t mode = vrcRegs[VRC1_MODE];
    if (Vrc1_WritePrg(top, v)) {
    } else if (top == 0x9000) {
        vrcRegs[VRC1_CHR] = uint8_t(vrcRegs[VRC1_LOW0] | ((v & 2) << 3));
        vrcRegs[VRC1_CHR + 1] = uint8_t(vrcRegs[VRC1_LOW1] | ((v & 4) << 2));
        vrcRegs[VRC1_MODE] = v;
        Legacy_SetMirroringInverted(v & 1);
    } else if (top == 0xE000) {
        vrcRegs[VRC1_LOW0] = v & 0xF;
        vrcRegs[VRC1_CHR] = uint8_t((v & 0xF) | ((mode & 2) << 3));
    } else if (top == 0xF000) {
        vrcRegs[VRC1_LOW1] = v & 0xF;
        vrcRegs[VRC1_CHR + 1] = uint8_t((v & 0xF) | ((mode & 4) << 2));
    } else {
        return;
    }
    Vrc1_Sync();
}

void Board151_WriteRegister(uint32_t a, uint8_t v)
{
    uint32_t top = a & 0xF000;
    if (Vrc1_WritePrg(top, v)) {
    } else if (top == 0xE000) {
        vrcRegs[VRC1_CHR] = v;
    } else if (top == 0xF000) {
        vrcRegs[VRC1_CHR + 1] = v;
    } else {
        return;
    }
    Vrc1_Sync();
}

static void Vrc1_Restore(int version)
{
    (void)version;
    Vrc1_Sync();
}

// The registers start at the power-on banks: 8 KiB banks 0, 1 and the second-last, 4 KiB
// CHR banks 0 and 1.
static void Vrc1_Init(void)
{
    vrcRegs[VRC_PRG] = 0;
    vrcRegs[VRC_PRG + 1] = 1;
    vrcRegs[VRC_PRG + 2] = 0xFE;
    vrcRegs[VRC1_CHR] = 0;
    vrcRegs[VRC1_CHR + 1] = 1;
    LegacyRestoreHook = Vrc1_Restore;
}

void Board75_Init(void)
{
    Vrc1_Init();
    Bus_MapWriter(0x8000, 0xFFFF, Board75_WriteRegister);
}

// The mirroring stays as the loader set it.
void Board151_Init(void)
{
    Vrc1_Init();
    Bus_MapWriter(0x8000, 0xFFFF, Board151_WriteRegister);
}
