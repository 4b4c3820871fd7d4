// boards/pirate/mmc3_pirate.cpp: unlicensed boards that are an MMC3 plus a little logic:
// wider CHR banks, CHR RAM beside the CHR ROM, a latch-switched CHR layout, scrambled bank
// numbers, data on the address lines and read-protected WRAM.
// New-style rows: iNES 12, 74, 115, 116, 165, 191, 245, 249, 250, 254.
// The extra registers are the core's extraRegs X0-X4 ("EXPR"); the hooks read them on
// every call.

#include "boards/board.h"
#include "boards/nintendo/mmc3.h"
#include "core/cart.h"
#include "core/ppu/ppu.h"
#include "core/state.h"
#include "cpu/bus.h"

static uint8_t *const pirateRegs = mmc3State.extraRegs;

// ---- iNES 12: CHR A18 per pattern half ------------------------------------------------

static void Board12_MapChr(uint32_t address, int32_t bank)
{
    Cart_MapChr1K(address, bank + 256 * pirateRegs[(address & 0x1000) >> 12]);
}

// Nothing is re-applied: the new high bits show from the next CHR register write.
static void Board12_WriteHigh(uint32_t a, uint8_t v)
{
    (void)a;                                 // $4100-$5FFF
    pirateRegs[0] = v & 1;
    pirateRegs[1] = (v >> 4) & 1;
}

static void Board12_Power(void)
{
    pirateRegs[0] = pirateRegs[1] = 0;
    Mmc3_Power();
    Bus_MapWriter(0x4100, 0x5FFF, Board12_WriteHigh);
}

void Board12_Init(BoardRecord *record)
{
    Mmc3_InitBoard(record, 512, 256, 8, record->Battery);
    Mmc3ChrBankHook = Board12_MapChr;
    record->Power = Board12_Power;
    State_AddExtra(pirateRegs, 2, 0, "EXPR");
}

// ---- iNES 74: CHR RAM in banks 0-3 ----------------------------------------------------

static void Board74_MapChr(uint32_t address, int32_t bank)
{
    if (bank <= 3)
        Cart_MapChrChip1K(CHIP_BOARD_RAM, address, bank);
    else
        Cart_MapChr1K(address, bank);
}

void Board74_Init(BoardRecord *record)
{
    Mmc3_InitBoard(record, 512, 256, 8, record->Battery);
    Mmc3_CreateChrRam(4096);
    Mmc3ChrBankHook = Board74_MapChr;
}

// ---- iNES 115: a 16 KiB override and CHR A17 --------------------------------------------

static void Board115_MapPrg(uint32_t address, int32_t bank)
{
    Cart_MapPrg8K(address, bank);
    if (pirateRegs[0] & 0x80)
        Cart_MapPrg16K(0x8000, pirateRegs[0] & 7);
}

static void Board115_MapChr(uint32_t address, int32_t bank)
{
    Cart_MapChr1K(address, bank | ((pirateRegs[1] & 1) << 8));
}

// $6000 PRG override, $6001 CHR high bit; every write re-applies PRG, none CHR.
static void Board115_WriteOuter(uint32_t a, uint8_t v)
{
    if (a == 0x6000)
        pirateRegs[0] = v;
    else if (a == 0x6001)
        pirateRegs[1] = v;
    Mmc3_SyncPrg(mmc3State.command);
}

static void Board115_Power(void)
{
    Mmc3_Power();
    Bus_MapWriter(0x4100, 0x7FFF, Board115_WriteOuter);
    Bus_MapReader(0x4100, 0x7FFF, Bus_OpenBusRead);
}

void Board115_Init(BoardRecord *record)
{
    Mmc3_InitBoard(record, 128, 512, 0, 0);
    Mmc3PrgBankHook = Board115_MapPrg;
    Mmc3ChrBankHook = Board115_MapChr;
    record->Power = Board115_Power;
    State_AddExtra(pirateRegs, 2, 0, "EXPR");
}

// ---- iNES 116: CHR A18 at $4100 -------------------------------------------------------

static void Board116_MapChr(uint32_t address, int32_t bank)
{
    Cart_MapChr1K(address, bank | ((pirateRegs[0] & 4) << 6));
}

static void Board116_WriteOuter(uint32_t a, uint8_t v)
{
    (void)a;                                 // $4100 only
    pirateRegs[0] = v;
    Mmc3_SyncPrg(mmc3State.command);
    Mmc3_SyncChr(mmc3State.command);
}

static void Board116_Power(void)
{
    Mmc3_Power();
    Bus_MapWriter(0x4100, 0x4100, Board116_WriteOuter);
}

void Board116_Init(BoardRecord *record)
{
    Mmc3_InitBoard(record, 128, 512, 0, 0);
    Mmc3ChrBankHook = Board116_MapChr;
    record->Power = Board116_Power;
    State_AddExtra(pirateRegs, 4, 0, "EXPR");
}

// ---- iNES 165: MMC3 with an MMC2-style latch, 4 KiB CHR --------------------------------

// X0 is the latch ($FD or $FE), flipped by the PPU fetching tile $FD or $FE of the upper
// pattern table. Latch $FD shows R0 at $0000 and R2 at $1000, latch $FE R1 and R4; a
// register value of 0 shows the 4 KiB CHR RAM instead of CHR ROM.
static void Board165_Put(uint32_t address, uint8_t value)
{
    if (value == 0)
        Cart_MapChrChip4K(CHIP_BOARD_RAM, address, 0);
    else
        Cart_MapChr4K(address, value >> 2);
}

static void Board165_ApplyFd(void)
{
    if (pirateRegs[0] != 0xFD)
        return;
    Board165_Put(0x0000, mmc3State.bankRegs[0]);
    Board165_Put(0x1000, mmc3State.bankRegs[2]);
}

static void Board165_ApplyFe(void)
{
    if (pirateRegs[0] != 0xFE)
        return;
    Board165_Put(0x0000, mmc3State.bankRegs[1]);
    Board165_Put(0x1000, mmc3State.bankRegs[4]);
}

// Only the registers the latch shows matter; the core's arguments are not used.
static void Board165_MapChr(uint32_t address, int32_t bank)
{
    (void)address;
    (void)bank;
    switch (mmc3State.command & 7) {
    case 0:
    case 2:
        Board165_ApplyFd();
        break;
    case 1:
    case 4:
        Board165_ApplyFe();
        break;
    default:
        break;
    }
}

static void Board165_OnPpuAddress(uint32_t address)
{
    switch (address & 0x1FF0) {
    case 0x1FD0:
        pirateRegs[0] = 0xFD;
        Board165_ApplyFd();
        break;
    case 0x1FE0:
        pirateRegs[0] = 0xFE;
        Board165_ApplyFe();
        break;
    default:
        break;
    }
}

static void Board165_Power(void)
{
    pirateRegs[0] = 0xFD;
    Mmc3_Power();
}

// The core's CHR re-application goes through the hook with the saved command, which maps
// nothing when its register index is 3, 5, 6 or 7: apply the latch's own set as well.
static void Board165_Restore(int version)
{
    Mmc3_RestoreState(version);
    Board165_ApplyFd();
    Board165_ApplyFe();
}

void Board165_Init(BoardRecord *record)
{
    Mmc3_InitBoard(record, 512, 128, 8, record->Battery);
    Mmc3_CreateChrRam(4096);
    Mmc3ChrBankHook = Board165_MapChr;
    PpuAddressHook = Board165_OnPpuAddress;
    record->Power = Board165_Power;
    StateRestoreHook = Board165_Restore;
    State_AddExtra(pirateRegs, 4, 0, "EXPR");
}

// ---- iNES 191: 2 KiB of CHR RAM at bank bit 7 -----------------------------------------

static void Board191_MapChr(uint32_t address, int32_t bank)
{
    if (bank & 0x80)
        Cart_MapChrChip1K(CHIP_BOARD_RAM, address, bank);   // the 2 KiB keep bit 0
    else
        Cart_MapChr1K(address, bank);
}

void Board191_Init(BoardRecord *record)
{
    Mmc3_InitBoard(record, 256, 256, 8, record->Battery);
    Mmc3_CreateChrRam(2048);
    Mmc3ChrBankHook = Board191_MapChr;
}

// ---- iNES 245: PRG A19 from the CHR registers ------------------------------------------

// Set while a state load re-applies CHR: the saved X0 is the outer bit, not the bank the
// re-application passes last.
static bool board245Restoring;

static void Board245_MapPrg(uint32_t address, int32_t bank)
{
    Cart_MapPrg8K(address, (bank & 0x3F) | ((pirateRegs[0] & 2) << 5));
}

// The CHR is 8 KiB (RAM on most boards); every bank value passed here also drives PRG A19.
static void Board245_MapChr(uint32_t address, int32_t bank)
{
    Cart_MapChr1K(address, bank & 7);
    if (board245Restoring)
        return;
    pirateRegs[0] = uint8_t(bank);
    Mmc3_SyncPrg(mmc3State.command);
}

static void Board245_Power(void)
{
    pirateRegs[0] = 0;
    Mmc3_Power();
}

static void Board245_Restore(int version)
{
    board245Restoring = true;
    Mmc3_RestoreState(version);
    board245Restoring = false;
}

void Board245_Init(BoardRecord *record)
{
    Mmc3_InitBoard(record, 512, 256, 8, record->Battery);
    Mmc3PrgBankHook = Board245_MapPrg;
    Mmc3ChrBankHook = Board245_MapChr;
    record->Power = Board245_Power;
    StateRestoreHook = Board245_Restore;
    board245Restoring = false;
    State_AddExtra(pirateRegs, 1, 0, "EXPR");
}

// ---- iNES 249: bit-scrambled banks ----------------------------------------------------

// Output bit n of a scrambled number takes input bit order[n].
static int Board249_Permute(int value, const int *order, int bits)
{
    int result = 0;
    for (int n = 0; n < bits; n++)
        result |= ((value >> order[n]) & 1) << n;
    return result;
}

static const int Board249LowPrgOrder[5] = {0, 4, 3, 1, 2};
static const int Board249Order[8] = {0, 1, 3, 7, 6, 2, 4, 5};

static void Board249_MapPrg(uint32_t address, int32_t bank)
{
    if (pirateRegs[0] & 2) {
        if (bank < 0x20)
            bank = Board249_Permute(bank, Board249LowPrgOrder, 5);
        else
            bank = Board249_Permute(bank - 0x20, Board249Order, 8);
    }
    Cart_MapPrg8K(address, bank);
}

static void Board249_MapChr(uint32_t address, int32_t bank)
{
    if (pirateRegs[0] & 2)
        bank = Board249_Permute(bank, Board249Order, 8);
    Cart_MapChr1K(address, bank);
}

static void Board249_WriteMode(uint32_t a, uint8_t v)
{
    (void)a;                                 // $5000 only
    pirateRegs[0] = v;
    Mmc3_SyncPrg(mmc3State.command);
    Mmc3_SyncChr(mmc3State.command);
}

static void Board249_Power(void)
{
    pirateRegs[0] = 0;
    Mmc3_Power();
    Bus_MapWriter(0x5000, 0x5000, Board249_WriteMode);
}

void Board249_Init(BoardRecord *record)
{
    Mmc3_InitBoard(record, 512, 256, 8, record->Battery);
    Mmc3PrgBankHook = Board249_MapPrg;
    Mmc3ChrBankHook = Board249_MapChr;
    record->Power = Board249_Power;
    State_AddExtra(pirateRegs, 1, 0, "EXPR");
}

// ---- iNES 250: data on the address lines ----------------------------------------------

// The written byte is ignored: A0-A7 carry the value and A10 the register's A0.
static uint32_t Board250_Register(uint32_t a)
{
    return (a & 0xE000) | ((a >> 10) & 1);
}

static void Board250_WriteBank(uint32_t a, uint8_t v)
{
    (void)v;
    Mmc3_WriteBankRegister(Board250_Register(a), uint8_t(a & 0xFF));
}

static void Board250_WriteIrq(uint32_t a, uint8_t v)
{
    (void)v;
    Mmc3_WriteIrqRegister(Board250_Register(a), uint8_t(a & 0xFF));
}

static void Board250_Power(void)
{
    Mmc3_Power();
    Bus_MapWriter(0x8000, 0xBFFF, Board250_WriteBank);
    Bus_MapWriter(0xC000, 0xFFFF, Board250_WriteIrq);
}

void Board250_Init(BoardRecord *record)
{
    Mmc3_InitBoard(record, 512, 256, 8, record->Battery);
    record->Power = Board250_Power;
}

// ---- iNES 254: WRAM read protection ---------------------------------------------------

// X0 is set by the first $8000 write; until then WRAM reads come back XORed with the last
// $A001 value (X1). Power clears neither.
static void Board254_WriteBank(uint32_t a, uint8_t v)
{
    if (a == 0x8000)
        pirateRegs[0] = 0xFF;
    else if (a == 0xA001)
        pirateRegs[1] = v;
    Mmc3_WriteBankRegister(a, v);
}

static uint8_t Board254_ReadWram(uint32_t address)
{
    uint8_t value = Mmc3_ReadWram(address);
    return pirateRegs[0] ? value : uint8_t(value ^ pirateRegs[1]);
}

static void Board254_Power(void)
{
    Mmc3_Power();
    Bus_MapWriter(0x8000, 0xBFFF, Board254_WriteBank);
    Bus_MapReader(0x6000, 0x7FFF, Board254_ReadWram);
}

void Board254_Init(BoardRecord *record)
{
    Mmc3_InitBoard(record, 128, 128, 8, record->Battery);
    record->Power = Board254_Power;
    State_AddExtra(pirateRegs, 2, 0, "EXPR");
}
