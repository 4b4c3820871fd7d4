// boards/multicart/mode_multicarts.cpp: multi-game cartridges with more than a bank
// latch: 8/16/32 KiB banking modes, registers in the $5800 or $6000 area, registers set by
// reads, CHR RAM write protection, or a game chosen by the reset button.
// Legacy rows: iNES 15, 41, 46, 51, 113, 225, 226, 227, 228, 230, 232, 234, 235 and 255.
//
// Registers live in LegacyRegisterFile ("MPBY"). Mappers 15, 226, 227 and 234 restore a
// state through their own re-synchronisation in place of Legacy_RestoreState; mappers 51
// and 235 re-derive what the bank records cannot hold after Legacy_RestoreState.
// inv(x): 0 vertical, 1 horizontal (Legacy_SetMirroringInverted); mir(x): 0 horizontal,
// 1 vertical (Legacy_SetMirroring).

#include <algorithm>

#include "boards/board.h"
#include "boards/legacy.h"
#include "core/cart.h"
#include "core/state.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "formats/ines.h"

static uint8_t *const modeRegs = LegacyRegisterFile;

// CHR RAM write protection of mappers 226 and 227. An image with CHR ROM keeps its
// pattern pages read-only whatever the game writes: the protection bit must not open ROM.
static void Mode_SetChrWritable(bool writable)
{
    if (!inesChrBanks)
        chrPageWritableMask = writable ? 0xFF : 0x00;
}

static void Mode_Prg16KBoth(int32_t bank)
{
    Legacy_SetPrg16K(0x8000, bank);
    Legacy_SetPrg16K(0xC000, bank);
}

// ---- Mapper 15: four banking modes, mapped directly -------------------------------------
// Byte 0 the last value, byte 1 the mode (A & 3).

static void Board15_Sync(void)
{
    uint8_t v = modeRegs[0];
    int32_t p = v & 0x7F, b = v >> 7;
    Cart_SetMirroring((v & 0x40) ? MIRROR_HORIZONTAL : MIRROR_VERTICAL);
    for (int32_t i = 0; i < 4; i++) {
        int32_t bank;
        switch (modeRegs[1] & 3) {
        case 0:
            bank = (i + 2 * p) ^ b;
            break;
        case 1:
            bank = (i & 1) + (i < 2 ? (2 * p) ^ b : 254 ^ b);
            break;
        case 2:
            bank = 2 * p + b;
            break;
        default:
            bank = (i & 1) + ((2 * p) ^ b);
            break;
        }
        Cart_MapPrg8K(0x8000 + uint32_t(i) * 0x2000, bank);
    }
}

static void Board15_RestoreState(int version)
{
    (void)version;
    Board15_Sync();
}

static void Board15_WriteRegister(uint32_t a, uint8_t v)
{
    modeRegs[0] = v;
    modeRegs[1] = uint8_t(a & 3);
    Board15_Sync();
}

void Board15_Init(void)
{
    modeRegs[0] = 0;
    modeRegs[1] = 0;
    Board15_Sync();
    StateRestoreHook = Board15_RestoreState;
    Bus_MapWriter(0x8000, 0xFFFF, Board15_WriteRegister);
}

// ---- Mapper 41: the address is the data ---------------------------------------------------
// Byte 0 the low byte of the last $6000-$67FF address, byte 1 the CHR bank (4 bits).

static void Board41_WriteRegister(uint32_t a, uint8_t v)
{
    (void)v;
    if (a < 0x8000) {
        Legacy_SetPrg32K(a & 7);
        Legacy_SetMirroringInverted(int((a >> 5) & 1));
        modeRegs[0] = uint8_t(a & 0xFF);
        modeRegs[1] = uint8_t((modeRegs[1] & 3) | ((a >> 1) & 0x0C));
        Legacy_SetChr8K(modeRegs[1]);
        return;
    }
    if (!(modeRegs[0] & 4))                  // the inner CHR bits answer only in this mode
        return;
    modeRegs[1] = uint8_t((modeRegs[1] & 0x0C) | (a & 3));
    Legacy_SetChr8K(modeRegs[1]);
}

static void Board41_Reset(void)
{
    modeRegs[0] = 0;
    modeRegs[1] = 0;
}

void Board41_Init(void)
{
    LegacyResetHook = Board41_Reset;
    Legacy_SetPrg32K(0);
    Bus_MapWriter(0x8000, 0xFFFF, Board41_WriteRegister);
    Bus_MapWriter(0x6000, 0x67FF, Board41_WriteRegister);
}

// ---- Mapper 46: outer register at $6000-$7FFF, inner at $8000-$FFFF ------------------------

static void Board46_Sync(void)
{
    Legacy_SetPrg32K(((modeRegs[0] * 2) & 0x1E) | (modeRegs[1] & 1));
    Legacy_SetChr8K(((modeRegs[1] >> 4) & 7) | ((modeRegs[0] >> 4) * 8));
}

static void Board46_WriteOuter(uint32_t a, uint8_t v)
{
    (void)a;
    modeRegs[0] = v;
    Board46_Sync();
}

static void Board46_WriteInner(uint32_t a, uint8_t v)
{
    (void)a;
    modeRegs[1] = v;
    Board46_Sync();
}

void Board46_Init(void)
{
    Legacy_SetMirroring(MIRROR_VERTICAL);
    Legacy_SetPrg32K(0);
    Bus_MapWriter(0x8000, 0xFFFF, Board46_WriteInner);
    Bus_MapWriter(0x6000, 0x7FFF, Board46_WriteOuter);
}

// ---- Mapper 51: ROM at $6000 too ----------------------------------------------------------
// Byte 0 the mode (0-3), byte 1 the bank (0-15).

static void Board51_Sync(void)
{
    uint8_t mode = modeRegs[0], bank = modeRegs[1];
    Legacy_SetMirroring(mode == 3 ? MIRROR_HORIZONTAL : MIRROR_VERTICAL);
    for (uint32_t s = 3; s <= 7; s++) {
        int32_t n = int32_t((bank * 4u) | (s & 1));
        if ((s == 3 || s == 6 || s == 7) && !(mode & 1))
            n |= 0x0C;
        if (s == 3)
            n |= 0x20;
        n |= mode == 2 ? 2 : int32_t(s & 2);
        Legacy_SetPrg8K(s << 13, n);         // the $6000 slot is outside the bank record
    }
}

static void Board51_WriteRegister(uint32_t a, uint8_t v)
{
    if (a & 0x8000)
        modeRegs[1] = v & 15;
    else
        modeRegs[0] = uint8_t((modeRegs[0] & 2) | ((v >> 1) & 1));
    if (a & 0x4000)
        modeRegs[0] = uint8_t((modeRegs[0] & 1) | ((v >> 3) & 2));
    Board51_Sync();
}

// The bank records hold $8000-$FFFF only: the $6000 ROM bank comes back from the registers.
static void Board51_Restore(int version)
{
    (void)version;
    Board51_Sync();
}

void Board51_Init(void)
{
    Bus_MapWriter(0x6000, 0xFFFF, Board51_WriteRegister);
    Bus_MapReader(0x6000, 0xFFFF, Cart_Read);
    LegacyRestoreHook = Board51_Restore;
    modeRegs[0] = 1;
    modeRegs[1] = 0;
    Board51_Sync();
}

// ---- Mapper 113 ---------------------------------------------------------------------------

static void Board113_WriteLow(uint32_t a, uint8_t v)
{
    (void)a;
    Legacy_SetPrg32K((v >> 3) & 7);
    Legacy_SetChr8K(((v >> 3) & 8) | (v & 7));
}

static void Board113_WriteHigh(uint32_t a, uint8_t v)
{
    switch (a) {
    case 0x8008:
    case 0x8009: {
        int32_t c = (v >> 3) & 31;
        Legacy_SetPrg32K(c);
        Legacy_SetChr8K((c & 8) | (v & 7));
        break;
    }
    case 0x8E66:
    case 0x8E67:
        Legacy_SetChr8K((v & 7) == 0 ? 1 : 0);
        break;
    case 0xE00A:
        // Records code 2, which refuses every later mirroring change of the legacy
        // operations (kept as the board always did).
        Legacy_SetMirroring(2);
        break;
    default:
        break;
    }
}

// After $E00A "MIRR" holds 2, which Legacy_RestoreState leaves alone (it means four
// screens): show the one screen again. A real four-screen image keeps the loader's lock,
// under which this changes nothing.
static void Board113_Restore(int version)
{
    (void)version;
    if (cartMirroring == 2)
        Cart_SetMirroring(MIRROR_SINGLE_A);
}

void Board113_Init(void)
{
    LegacyRestoreHook = Board113_Restore;
    Legacy_SetPrg32K(0);
    Bus_MapWriter(0x4020, 0x7FFF, Board113_WriteLow);
    Bus_MapWriter(0x8000, 0xFFFF, Board113_WriteHigh);
}

// ---- Mappers 225 and 255: four 4-bit RAM cells at $5800-$5FFF ----------------------------

static void Board225_WriteRegister(uint32_t a, uint8_t v)
{
    (void)v;
    int32_t h = int32_t((a >> 14) & 1);
    Legacy_SetMirroringInverted(int((a >> 13) & 1));
    Legacy_SetChr8K(int32_t(a & 63) + 64 * h);
    if (a & 0x1000)
        Mode_Prg16KBoth(int32_t((a >> 6) & 63) + 64 * h);
    else
        Legacy_SetPrg32K(int32_t((a >> 7) & 31) + 32 * h);
}

static void Board225_WriteCell(uint32_t a, uint8_t v)
{
    modeRegs[a & 3] = v & 15;
}

static uint8_t Board225_ReadCell(uint32_t a)
{
    return modeRegs[a & 3];
}

void Board225_Init(void)
{
    Bus_MapWriter(0x8000, 0xFFFF, Board225_WriteRegister);
    Bus_MapWriter(0x5800, 0x5FFF, Board225_WriteCell);
    Bus_MapReader(0x5800, 0x5FFF, Board225_ReadCell);
}

void Board255_Init(void)
{
    Board225_Init();
    modeRegs[0] = 15;
    modeRegs[1] = 15;
    Legacy_SetPrg32K(0);
    Legacy_SetChr8K(0);
}

// ---- Mapper 226: two registers, CHR RAM write protection --------------------------------

static void Board226_SyncPrg(void)
{
    uint8_t r0 = modeRegs[0], r1 = modeRegs[1];
    int32_t b = ((r0 >> 1) & 15) + ((r0 >> 3) & 16) + (r1 & 1) * 32;
    if (r0 & 0x20)
        Mode_Prg16KBoth(b * 2 + (r0 & 1));
    else
        Legacy_SetPrg32K(b);
}

static void Board226_SyncProtection(void)
{
    Mode_SetChrWritable(!(modeRegs[1] & 2));
}

static void Board226_WriteRegister(uint32_t a, uint8_t v)
{
    modeRegs[a & 1] = v;
    Board226_SyncPrg();
    if (a & 1)
        Board226_SyncProtection();
    else
        Legacy_SetMirroring((v >> 6) & 1);
}

static void Board226_Reset(void)
{
    modeRegs[0] = 0;
    modeRegs[1] = 0;
    Board226_SyncPrg();
    Mode_SetChrWritable(true);
    Legacy_SetMirroring(0);
}

static void Board226_RestoreState(int version)
{
    (void)version;
    Board226_SyncPrg();
    Board226_SyncProtection();
    Legacy_SetMirroring((modeRegs[0] >> 6) & 1);
}

void Board226_Init(void)
{
    Bus_MapWriter(0x8000, 0xFFFF, Board226_WriteRegister);
    LegacyResetHook = Board226_Reset;
    StateRestoreHook = Board226_RestoreState;
    Board226_Reset();
}

// ---- Mapper 227: the address is the register ----------------------------------------------
// Bytes 0 and 1 the 16-bit word (low, high).

static void Board227_Apply(void)
{
    uint32_t w = modeRegs[0] | uint32_t(modeRegs[1]) << 8;
    Legacy_SetMirroringInverted(int((w >> 1) & 1));
    int32_t p = int32_t(((w >> 8) & 1) * 16 + ((w >> 3) & 15));
    if (w & 1)
        Legacy_SetPrg32K(p);
    else
        Mode_Prg16KBoth(2 * p + int32_t((w >> 2) & 1));
    if (w & 0x80) {
        Mode_SetChrWritable(false);
        return;
    }
    Mode_SetChrWritable(true);
    Legacy_SetPrg16K(0xC000, (w & 0x200) ? (2 * p) | 7 : (2 * p) & ~7);
}

static void Board227_WriteRegister(uint32_t a, uint8_t v)
{
    (void)v;
    modeRegs[0] = uint8_t(a & 0xFF);
    modeRegs[1] = uint8_t(a >> 8);
    Board227_Apply();
}

static void Board227_Reset(void)
{
    modeRegs[0] = 0;
    modeRegs[1] = 0;
    Board227_Apply();
}

static void Board227_RestoreState(int version)
{
    (void)version;
    Board227_Apply();
}

void Board227_Init(void)
{
    Bus_MapWriter(0x6000, 0xFFFF, Board227_WriteRegister);
    LegacyResetHook = Board227_Reset;
    StateRestoreHook = Board227_RestoreState;
    Board227_Reset();
}

// ---- Mapper 228 ---------------------------------------------------------------------------

static void Board228_WriteRegister(uint32_t a, uint8_t v)
{
    Legacy_SetMirroringInverted(int((a >> 13) & 1));
    int32_t p = int32_t((a >> 7) & 63);
    int32_t b = 2 * p + ((a & 0x60) == 0x60 ? 1 : 0) - ((a & 0x1800) == 0x1800 ? 32 : 0);
    Legacy_SetPrg16K(0x8000, b);
    Legacy_SetPrg16K(0xC000, (a & 0x20) ? b : b + 1);
    Legacy_SetChr8K(int32_t((a & 15) * 4 + (v & 3)));
}

static void Board228_Reset(void)
{
    Board228_WriteRegister(0, 0);
}

void Board228_Init(void)
{
    LegacyResetHook = Board228_Reset;
    Board228_Reset();
    Bus_MapWriter(0x8000, 0xFFFF, Board228_WriteRegister);
}

// ---- Mapper 230: the reset button chooses between the first game and the multicart --------
// Byte 0: 1 first-game mode, 0 multicart mode.

static void Board230_WriteRegister(uint32_t a, uint8_t v)
{
    (void)a;
    if (modeRegs[0]) {
        Legacy_SetPrg16K(0x8000, v & 7);
        return;
    }
    if (v & 0x20)
        Mode_Prg16KBoth((v & 31) + 8);
    else
        Legacy_SetPrg32K(((v >> 1) & 15) + 4);
    Legacy_SetMirroring((v >> 6) & 1);
}

static void Board230_Reset(void)
{
    modeRegs[0] ^= 1;
    if (modeRegs[0]) {
        Legacy_SetPrg16K(0x8000, 0);
        Legacy_SetPrg16K(0xC000, 7);
    } else {
        Legacy_SetPrg16K(0x8000, 8);
        Legacy_SetPrg16K(0xC000, 39);
    }
    Legacy_SetMirroring(MIRROR_VERTICAL);
}

void Board230_Init(void)
{
    Legacy_SetPrg16K(0x8000, 0);
    Legacy_SetPrg16K(0xC000, 7);
    Bus_MapWriter(0x8000, 0xFFFF, Board230_WriteRegister);
    modeRegs[0] = 1;
    LegacyResetHook = Board230_Reset;
}

// ---- Mapper 232: outer register at $6000-$9FFF, inner at $A000-$FFFF ----------------------

static void Board232_Sync(void)
{
    int32_t outer = (modeRegs[0] & 0x18) >> 1;
    Legacy_SetPrg16K(0x8000, (modeRegs[1] & 3) | outer);
    Legacy_SetPrg16K(0xC000, outer | 3);
}

static void Board232_WriteRegister(uint32_t a, uint8_t v)
{
    modeRegs[a < 0xA000 ? 0 : 1] = v;
    Board232_Sync();
}

static void Board232_Reset(void)
{
    modeRegs[0] = 0x18;
    Board232_Sync();
}

void Board232_Init(void)
{
    Bus_MapWriter(0x6000, 0xFFFF, Board232_WriteRegister);
    LegacyResetHook = Board232_Reset;
    Board232_Reset();
}

// ---- Mapper 234: registers set by reads as well as writes ---------------------------------
// Byte 0 register 0 (locked once non-zero until reset), byte 1 register 1.

static void Board234_Sync(void)
{
    uint8_t r0 = modeRegs[0], r1 = modeRegs[1];
    if (r0 & 0x40) {
        Legacy_SetPrg32K((r0 & 0x0E) | (r1 & 1));
        Legacy_SetChr8K(((r0 & 0x0E) * 4) | ((r1 >> 4) & 7));
    } else {
        Legacy_SetPrg32K(r0 & 15);
        Legacy_SetChr8K(((r0 * 4) & 63) | ((r1 >> 4) & 3));
    }
}

static void Board234_SetRegister0(uint8_t value)
{
    if (modeRegs[0])
        return;
    modeRegs[0] = value;
    Legacy_SetMirroringInverted((value >> 7) & 1);
    Board234_Sync();
}

static void Board234_SetRegister1(uint8_t value)
{
    modeRegs[1] = value;
    Board234_Sync();
}

static void Board234_WriteRegister0(uint32_t a, uint8_t v)
{
    (void)a;
    Board234_SetRegister0(v);
}

static void Board234_WriteRegister1(uint32_t a, uint8_t v)
{
    (void)a;
    Board234_SetRegister1(v);
}

// The ROM byte read is the value taken; a debugger peek sets nothing.
static uint8_t Board234_ReadRegister0(uint32_t address)
{
    uint8_t value = Cart_Read(address);
    if (!debugPeekActive)
        Board234_SetRegister0(value);
    return value;
}

static uint8_t Board234_ReadRegister1(uint32_t address)
{
    uint8_t value = Cart_Read(address);
    if (!debugPeekActive)
        Board234_SetRegister1(value);
    return value;
}

static void Board234_Reset(void)
{
    modeRegs[0] = 0;
    modeRegs[1] = 0;
    Board234_Sync();
    Legacy_SetMirroringInverted(0);
}

static void Board234_RestoreState(int version)
{
    (void)version;
    Board234_Sync();
    Legacy_SetMirroringInverted((modeRegs[0] >> 7) & 1);
}

void Board234_Init(void)
{
    Bus_MapWriter(0xFF80, 0xFF9F, Board234_WriteRegister0);
    Bus_MapReader(0xFF80, 0xFF9F, Board234_ReadRegister0);
    Bus_MapWriter(0xFFE8, 0xFFF7, Board234_WriteRegister1);
    Bus_MapReader(0xFFE8, 0xFFF7, Board234_ReadRegister1);
    Bus_MapReader(0x6000, 0x7FFF, Bus_OpenBusRead);
    Bus_MapWriter(0x6000, 0x7FFF, Bus_IgnoreWrite);
    Board234_Reset();
    StateRestoreHook = Board234_RestoreState;
    LegacyResetHook = Board234_Reset;
}

// ---- Mapper 235: up to four PRG chips of 1 MiB -------------------------------------------
// Chip 16 the first 1 MiB of the program ROM, chip 18 the rest of a larger one; 17 and 19
// stay empty and read as open bus. The mapping is direct, so the last written address is
// kept ("B235") and re-applied after a state load.

static uint16_t board235Address;             // the last write's address; 0 before the first

static void Board235_Apply(uint32_t a)
{
    if (a & 0x400)
        Legacy_SetOneScreen(0);
    else
        Cart_SetMirroring((a & 0x2000) ? MIRROR_HORIZONTAL : MIRROR_VERTICAL);
    int chip = 16 + int((a >> 8) & 3);
    if (a & 0x800) {
        int32_t bank = int32_t((a & 31) * 2 + ((a >> 12) & 1));
        Cart_MapPrgChip16K(chip, 0x8000, bank);
        Cart_MapPrgChip16K(chip, 0xC000, bank);
    } else {
        Cart_MapPrgChip32K(chip, 0x8000, int32_t(a & 31));
    }
}

static void Board235_WriteRegister(uint32_t a, uint8_t v)
{
    (void)v;
    board235Address = uint16_t(a);
    Board235_Apply(a);
}

static void Board235_Restore(int version)
{
    (void)version;
    if (board235Address)
        Board235_Apply(board235Address);
    else
        Cart_MapPrgChip32K(16, 0x8000, 0);
}

void Board235_Init(void)
{
    const CartPrgChip &rom = PrgChipSlots[CHIP_PRG_ROM];
    uint32_t first = std::min<uint32_t>(rom.size, 0x100000);
    Cart_DefinePrgChip(16, rom.data, first, 0);
    Cart_DefinePrgChip(17, nullptr, 0, 0);
    Cart_DefinePrgChip(18, rom.size > first ? rom.data + first : nullptr, rom.size - first, 0);
    Cart_DefinePrgChip(19, nullptr, 0, 0);
    board235Address = 0;
    Cart_MapPrgChip32K(16, 0x8000, 0);
    Bus_MapReader(0x8000, 0xFFFF, Cart_ReadOrOpenBus);
    Bus_MapWriter(0x8000, 0xFFFF, Board235_WriteRegister);
    State_AddExtra(&board235Address, 2, 1, "B235");
    LegacyRestoreHook = Board235_Restore;
}
