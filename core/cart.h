#pragma once
// Cartridge memory mapping. Boards do not copy memory around: they describe which bank
// of which chip is visible where. This module holds that description (page maps for the
// processor's program space and the picture unit's pattern and nametable spaces, 32
// program and 32 character chip slots), the operations that map a bank of a chip, the
// nametable arrangement, and the three cartridge bus handlers boards install.
//
// Every page map entry points at the byte seen at the page's first address; the byte of
// an address is entry[address & (page size - 1)] (CPU pages also carry a mask for chips
// smaller than a page). Only the Cart_ operations write the maps: boards, loaders and the
// Game Genie device go through them, readers (the picture unit, debugger, viewers) index
// them directly.
//
// Bank numbers are reduced by the chip's real size: numbers beyond the chip wrap, and a
// negative number counts from the last bank. No mapping ever shows memory outside its
// chip, whatever the chip size and the unit.

#include <cstdint>

#include "cpu/cpu.h"

// ---- Chip slots ------------------------------------------------------------------------

constexpr int CART_CHIP_SLOTS = 32;

// Slot conventions of the loaders and boards: program slot 0 the program ROM; program
// slot 1 the iNES loader's 8 KiB work RAM (or the NSF player's RAM); UNIF chunks n in
// slots n (0-15); slot 16 a board's own extra RAM; character slot 0 the character ROM, or
// the character RAM of an image without one.
constexpr int CHIP_PRG_ROM = 0;
constexpr int CHIP_PRG_WRAM = 1;
constexpr int CHIP_CHR_ROM = 0;
constexpr int CHIP_BOARD_RAM = 16;

struct CartPrgChip {
    uint8_t *data;                           // null: no chip
    uint32_t size;                           // bytes
    // (size >> log2(unit)) - 1 on the unsigned size: a true bank mask only for a
    // power-of-two chip of at least the unit (all ones for a smaller chip). Kept for
    // boards that read them; the mapping operations wrap at the real size instead.
    uint32_t mask2K, mask4K, mask8K, mask16K, mask32K;
    int32_t writable;                        // 0 or 1
};
struct CartChrChip {
    uint8_t *data;
    uint32_t size;
    uint32_t mask1K, mask2K, mask4K, mask8K;
    int32_t isRam;                           // 0 or 1: pattern writes ($2007) accepted
};
extern CartPrgChip PrgChipSlots[CART_CHIP_SLOTS];
extern CartChrChip ChrChipSlots[CART_CHIP_SLOTS];

// Fill a slot (0-31; other slots are ignored). The memory stays the caller's and must
// outlive every mapping of it (the loaders and boards free it at close, after
// Cart_ResetMaps). A null data pointer or a size of 0 empties the slot.
void Cart_DefinePrgChip(int slot, uint8_t *data, uint32_t size, int writable);
// Moves on at every Cart_DefinePrgChip: code translated from program memory is dropped.
extern uint32_t cartPrgChipSerial;
void Cart_DefineChrChip(int slot, uint8_t *data, uint32_t size, int isRam);

// ---- Page maps -------------------------------------------------------------------------

// One 2 KiB page of processor space. The byte of address a is base[a & mask]; mask is
// $7FF, or less for a chip smaller than 2 KiB (which then repeats within the page). A
// null base is an empty page: both read handlers return the data-bus latch and writes are
// ignored.
struct CartCpuPage {
    uint8_t *base;
    uint32_t mask;
    uint8_t writable;                        // Cart_Write may store into the page
};
extern CartCpuPage CpuPageMap[32];
// The same pages as biased addresses for the processor's fast reads: entry + address is
// the address of the byte; 0 for an empty page, a page repeating a chip smaller than
// itself, or one not mapped since start-up. Kept in step with CpuPageMap by the Cart_
// operations.
extern uintptr_t CpuPageBias[32];

// 1 KiB pattern pages $0000-$1FFF, read by the picture unit as
// ChrPageMap[a >> 10][a & $3FF]; never null.
extern uint8_t *ChrPageMap[8];
// Collects the game's character mapping while the Game Genie menu shows its own patterns.
extern uint8_t *GameGenieChrPageMap[8];
// The array every character mapping operation writes: ChrPageMap, or GameGenieChrPageMap
// while the Game Genie menu runs.
extern uint8_t **activeChrPageMap;
// Bit n set: pattern page n accepts picture-unit data writes.
extern uint8_t chrPageWritableMask;

// 1 KiB nametable pages at PPU $2000, $2400, $2800, $2C00 ($3000-$3EFF repeat them);
// never null.
extern uint8_t *NametableMap[4];
// Bit n (0-3) set: nametable page n accepts picture-unit data writes.
extern uint8_t nametableWritableMask;
// The console's nametable memory: half A (first 1 KiB) and half B.
extern uint8_t NametableRam[2048];
// While set, Cart_SetMirroring changes nothing (the loader fixed the mirroring).
extern int32_t mirroringLock;

// Picture catch-ups requested by the character and nametable operations since start.
extern uint32_t cartCatchUpCount;

// What every page shows after Cart_ResetMaps: 2 KiB of zeros, never written.
extern uint8_t UnmappedPage[2048];

// Every CPU page and every pattern page (both pattern maps, and the MMC5 pattern maps)
// show UnmappedPage, nothing writable; all chip slots emptied; nametables vertical on
// NametableRam, all writable; mirroring unlocked. Nothing of a previous game stays
// reachable. The loaders call it before they define chips; the driver at every close.
void Cart_ResetMaps(void);

// The byte behind a CPU address in the program map, or null when the page is empty or
// shows UnmappedPage. The debugger's direct poke and the viewers use it.
uint8_t *Cart_CpuBytePointer(uint32_t address);

// ---- Bus handlers ----------------------------------------------------------------------

// Installed by boards on $6000-$FFFF (or parts of it). Cart_Read and Cart_ReadOrOpenBus
// both return the data-bus latch on an empty page; Cart_Write stores only into a
// writable, non-empty page.
uint8_t Cart_Read(uint32_t address);
void Cart_Write(uint32_t address, uint8_t value);
uint8_t Cart_ReadOrOpenBus(uint32_t address);

// Cart_Read's body. The processor's fast loop reads through it directly wherever
// Cart_Read is the installed handler, saving the indirect call.
inline __attribute__((always_inline)) uint8_t Cart_ReadDirect(uint32_t address)
{
    uintptr_t bias = CpuPageBias[(address >> 11) & 31];
    if (__builtin_expect(bias != 0, 1))
        return *reinterpret_cast<const uint8_t *>(bias + address);
    const CartCpuPage &page = CpuPageMap[(address >> 11) & 31];
    if (!page.base)
        return cpuState.dataBus;
    return page.base[address & page.mask];
}

// ---- Program mapping (no picture catch-up) --------------------------------------------

// Maps a bank of a program chip at a CPU address: the unit's 2 KiB pages from page
// (address & $FFFF) >> 11 on; pages past $FFFF are dropped. The window takes the slot's
// writable flag. A slot without data empties the window (open bus, not writable). A chip
// smaller than the unit is pieced from its 2 KiB units (a 2 KiB chip mapped as 8 KiB is
// seen four times).
void Cart_MapPrgChip2K(int slot, uint32_t address, int32_t bank);
void Cart_MapPrgChip4K(int slot, uint32_t address, int32_t bank);
void Cart_MapPrgChip8K(int slot, uint32_t address, int32_t bank);
void Cart_MapPrgChip16K(int slot, uint32_t address, int32_t bank);
void Cart_MapPrgChip32K(int slot, uint32_t address, int32_t bank);
// The same for slot 0.
void Cart_MapPrg2K(uint32_t address, int32_t bank);
void Cart_MapPrg4K(uint32_t address, int32_t bank);
void Cart_MapPrg8K(uint32_t address, int32_t bank);
void Cart_MapPrg16K(uint32_t address, int32_t bank);
void Cart_MapPrg32K(uint32_t address, int32_t bank);

// ---- Character mapping (picture caught up first) --------------------------------------

// Maps a bank of a character chip at a pattern address (taken & $1FFF; pages past $1FFF
// are dropped). A slot without data changes nothing at all (and does not catch up).
// Otherwise the picture unit is caught up, so the pixels already due keep the old bank;
// the pages become writable when the slot is RAM, read-only otherwise. A chip smaller
// than the unit is pieced from its 1 KiB units; a chip smaller than 1 KiB shows zeros,
// read-only.
void Cart_MapChrChip1K(int slot, uint32_t address, int32_t bank);
void Cart_MapChrChip2K(int slot, uint32_t address, int32_t bank);
void Cart_MapChrChip4K(int slot, uint32_t address, int32_t bank);
void Cart_MapChrChip8K(int slot, int32_t bank);
// The same for slot 0.
void Cart_MapChr1K(uint32_t address, int32_t bank);
void Cart_MapChr2K(uint32_t address, int32_t bank);
void Cart_MapChr4K(uint32_t address, int32_t bank);
void Cart_MapChr8K(int32_t bank);

// Caller memory as pattern pages, writable (the bits are added to the writable mask).
// The caller's memory must hold the bank: bank x unit + unit bytes; bank must not be
// negative. The Bank forms catch the picture unit up; the two plain forms (load-time
// set-up) do not.
void Cart_MapChrMemory8K(uint8_t *memory);
void Cart_MapChrMemory4K(uint32_t address, uint8_t *memory);
void Cart_MapChrMemoryBank1K(uint8_t *memory, uint32_t address, int32_t bank);
void Cart_MapChrMemoryBank2K(uint8_t *memory, uint32_t address, int32_t bank);
void Cart_MapChrMemoryBank4K(uint8_t *memory, uint32_t address, int32_t bank);
void Cart_MapChrMemoryBank8K(uint8_t *memory, int32_t bank);

// ---- Nametables (picture caught up first) ----------------------------------------------

// Mirroring codes.
constexpr int MIRROR_HORIZONTAL = 0;         // A A B B
constexpr int MIRROR_VERTICAL = 1;           // A B A B
constexpr int MIRROR_SINGLE_A = 2;           // A A A A
constexpr int MIRROR_SINGLE_B = 3;           // B B B B
constexpr int MIRROR_FOUR_SCREEN = 4;        // A B and 2 KiB of caller memory (4 and above)

// One nametable page (index & 3) shows 1 KiB of caller memory (null: half A).
void Cart_SetNametablePage(uint8_t *memory, int writable, int index);
// The four pages show the 1 KiB units a, b, c, d of NametableRam (0 half A, 1 half B;
// only bit 0 counts). The writable mask is untouched.
void Cart_SetNametables(int a, int b, int c, int d);
// Arranges the four pages by mirroring code 0-3 and makes all four writable; any other
// code keeps the pages but makes them writable. Catches up even while mirroringLock is
// set, and then changes nothing.
void Cart_SetMirroring(int code);
// Code below 4: unlock, then Cart_SetMirroring(code). Code 4 or more: four-screen, pages
// A, B, memory, memory + 1024 (memory must hold 2 KiB; null gives A B A B), all writable,
// no catch-up. Either way mirroringLock = lock afterwards.
void Cart_SetMirroringExt(int code, int lock, uint8_t *memory);
