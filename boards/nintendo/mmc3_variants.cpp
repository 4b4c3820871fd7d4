// boards/nintendo/mmc3_variants.cpp: Nintendo's MMC3 boards with a little extra logic.
// New-style rows: iNES 47 (NES-QJ two-game cartridge), 118 (TxSROM: nametables from CHR
//                 bank bit 7), 119 (TQROM: CHR ROM and CHR RAM); UNIF "TLSROM" "TKSROM"
//                 "TQROM".
// Each wraps the MMC3 core's hook slots and keeps its own registers in the core's
// extraRegs; the core's writers stay in place.

#include "boards/board.h"
#include "boards/nintendo/mmc3.h"
#include "core/cart.h"
#include "core/ppu/ppu.h"
#include "core/state.h"
#include "cpu/bus.h"

// ---- iNES 47: two games, the outer block in $6000-$7FFF --------------------------------

// X0 bit 0 picks the 128 KiB PRG and CHR block.
static void Board47_MapPrg(uint32_t address, int32_t bank)
{
    Cart_MapPrg8K(address, (bank & 0x0F) | (mmc3State.extraRegs[0] << 4));
}

static void Board47_MapChr(uint32_t address, int32_t bank)
{
    Cart_MapChr1K(address, (bank & 0x7F) | (mmc3State.extraRegs[0] << 7));
}

static void Board47_WriteOuter(uint32_t a, uint8_t v)
{
    (void)a;                                 // $6000-$7FFF
    mmc3State.extraRegs[0] = v & 1;
    Mmc3_SyncPrg(mmc3State.command);
    Mmc3_SyncChr(mmc3State.command);
}

// The register sits where the WRAM would answer: the 8 KiB the board keeps (and saves)
// can never be read back, its reads are open bus.
static void Board47_Power(void)
{
    mmc3State.extraRegs[0] = 0;
    Mmc3_Power();
    Bus_MapWriter(0x6000, 0x7FFF, Board47_WriteOuter);
    Bus_MapReader(0x6000, 0x7FFF, Bus_OpenBusRead);
}

void Board47_Init(BoardRecord *record)
{
    Mmc3_InitBoard(record, 512, 256, 8, record->Battery);
    Mmc3PrgBankHook = Board47_MapPrg;
    Mmc3ChrBankHook = Board47_MapChr;
    record->Power = Board47_Power;
    State_AddExtra(mmc3State.extraRegs, 1, 0, "EXPR");
}

// ---- iNES 118, TLSROM, TKSROM: nametables from CHR bank bit 7 ---------------------------

// Bit 7 of the bank last given to each 1 KiB pattern slot drives CIRAM A10 whenever the PPU
// fetches through that slot's number: a nametable fetch at $2000 + n x $400 uses slot n's
// bit. Rebuilt by every CHR re-application, so not saved.
static uint8_t ntBits[8];
static uint8_t ppuSlot;                      // the slot of the last PPU address; "PPUC"
// The mirroring code last set here (-1 none): every PPU fetch asks for the page, and only a
// change needs the nametables rearranged.
static int txsromShownPage = -1;

static void Txsrom_ShowPage(int page)
{
    if (page == txsromShownPage)
        return;
    txsromShownPage = page;
    Cart_SetMirroring(MIRROR_SINGLE_A + page);
}

static void Txsrom_MapChr(uint32_t address, int32_t bank)
{
    int slot = int(address >> 10) & 7;
    ntBits[slot] = uint8_t((bank >> 7) & 1);
    Cart_MapChr1K(address, bank & 0x7F);
    if (slot == ppuSlot)
        Txsrom_ShowPage(ntBits[slot]);
}

static void Txsrom_OnPpuAddress(uint32_t address)
{
    ppuSlot = uint8_t((address & 0x1FFF) >> 10);
    Txsrom_ShowPage(ntBits[ppuSlot]);
}

// The core's power sets vertical mirroring behind our back: forget the page shown.
static void Txsrom_Power(void)
{
    txsromShownPage = -1;
    Mmc3_Power();
}

static void Txsrom_Restore(int version)
{
    txsromShownPage = -1;
    Mmc3_RestoreState(version);
}

static void Txsrom_Setup(BoardRecord *record, int battery)
{
    Mmc3_InitBoard(record, 512, 256, 8, battery);
    Mmc3ChrBankHook = Txsrom_MapChr;
    Mmc3MirrorHook = Mmc3_RecordMirroring;  // $A000 has no wire to the nametables
    PpuAddressHook = Txsrom_OnPpuAddress;
    record->Power = Txsrom_Power;
    StateRestoreHook = Txsrom_Restore;
    ppuSlot = 0;
    txsromShownPage = -1;
    State_AddExtra(&ppuSlot, 1, 0, "PPUC");
}

void Board118_Init(BoardRecord *record)
{
    Txsrom_Setup(record, record->Battery);
}

void Tlsrom_Init(BoardRecord *record)
{
    Txsrom_Setup(record, 0);
}

void Tksrom_Init(BoardRecord *record)
{
    Txsrom_Setup(record, record->Battery);
}

// ---- iNES 119, TQROM: CHR ROM or CHR RAM per bank ---------------------------------------

// Bank bit 6 selects the 8 KiB CHR RAM (Pin-Bot and High Speed draw into it).
static void Tqrom_MapChr(uint32_t address, int32_t bank)
{
    if (bank & 0x40)
        Cart_MapChrChip1K(CHIP_BOARD_RAM, address, bank & 0x3F);
    else
        Cart_MapChr1K(address, bank);
}

void Tqrom_Init(BoardRecord *record)
{
    Mmc3_InitBoard(record, 512, 64, 0, 0);
    Mmc3_CreateChrRam(8192);
    Mmc3ChrBankHook = Tqrom_MapChr;
}
