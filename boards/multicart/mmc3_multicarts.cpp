// boards/multicart/mmc3_multicarts.cpp: multicarts built on an MMC3 with outer bank
// registers.
// New-style rows: iNES 44 (seven games), 45 (four outer registers written in turn), 49
//                 (four games and a 32 KiB mode), 52 (one-time outer register), 205 (four
//                 blocks); UNIF "SuperHIK8in1" (as iNES 45).
// The outer registers are the core's extraRegs X0-X4 ("EXPR"); the PRG and CHR hooks read
// them on every call, so a write takes effect where the board re-applies the banks.

#include "boards/board.h"
#include "boards/nintendo/mmc3.h"
#include "core/cart.h"
#include "core/state.h"
#include "cpu/bus.h"

static uint8_t *const outerRegs = mmc3State.extraRegs;

static void Mmc3Multi_Resync(void)
{
    Mmc3_SyncPrg(mmc3State.command);
    Mmc3_SyncChr(mmc3State.command);
}

// ---- iNES 44: seven games; the block number at $A001 ----------------------------------

// Blocks 0-5 are 128 KiB of PRG and CHR; 6 and 7 share the last 256 KiB.
static void Board44_MapPrg(uint32_t address, int32_t bank)
{
    int block = outerRegs[0];
    int inner = block <= 5 ? (bank & 0x0F) : (bank & 0x1F);
    Cart_MapPrg8K(address, inner | (block << 4));
}

static void Board44_MapChr(uint32_t address, int32_t bank)
{
    int block = outerRegs[0];
    int inner = block <= 5 ? (bank & 0x7F) : bank;
    Cart_MapChr1K(address, inner | (block << 7));
}

static void Board44_WriteA000(uint32_t a, uint8_t v)
{
    if (!(a & 1)) {
        Mmc3_WriteBankRegister(a, v);        // mirroring, as on the plain chip
        return;
    }
    outerRegs[0] = v & 7;
    Mmc3Multi_Resync();
}

static void Board44_Power(void)
{
    outerRegs[0] = 0;
    Mmc3_Power();
    Bus_MapWriter(0xA000, 0xBFFF, Board44_WriteA000);
}

void Board44_Init(BoardRecord *record)
{
    Mmc3_InitBoard(record, 512, 256, 8, record->Battery);
    Mmc3PrgBankHook = Board44_MapPrg;
    Mmc3ChrBankHook = Board44_MapChr;
    record->Power = Board44_Power;
    State_AddExtra(outerRegs, 1, 0, "EXPR");
}

// ---- iNES 45, SuperHIK8in1: four outer registers through $6000 --------------------------

// X0 CHR outer low bits, X1 PRG outer bits, X2 CHR size (bits 0-2, on while bit 3) and high
// bits (4-7), X3 PRG mask (bits 0-5) and lock (bit 6), X4 the register the next write fills.
static void Board45_MapPrg(uint32_t address, int32_t bank)
{
    Cart_MapPrg8K(address, (bank & ((outerRegs[3] & 0x3F) ^ 0x3F)) | outerRegs[1]);
}

static void Board45_MapChr(uint32_t address, int32_t bank)
{
    int inner = 0;
    if (outerRegs[2] & 8)
        inner = bank & ((1 << ((outerRegs[2] & 7) + 1)) - 1);
    Cart_MapChr1K(address, ((outerRegs[2] & 0xF0) << 4) | outerRegs[0] | inner);
}

// Once the lock is set, the menu's register writes become plain WRAM writes.
static void Board45_WriteOuter(uint32_t a, uint8_t v)
{
    if (outerRegs[3] & 0x40) {
        if (mmc3State.wram)
            Mmc3_WriteWram(a, v);
        return;
    }
    outerRegs[outerRegs[4]] = v;
    outerRegs[4] = (outerRegs[4] + 1) & 3;
    Mmc3Multi_Resync();
}

// X0 keeps its value across a reset.
static void Board45_Reset(void)
{
    outerRegs[1] = outerRegs[2] = outerRegs[3] = outerRegs[4] = 0;
    Mmc3_ResetRegisters();
}

static void Board45_Power(void)
{
    Board45_Reset();
    Mmc3_Power();
    Bus_MapWriter(0x6000, 0x7FFF, Board45_WriteOuter);
}

static void Board45_Setup(BoardRecord *record)
{
    Mmc3_InitBoard(record, 512, 256, 8, record->Battery);
    Mmc3PrgBankHook = Board45_MapPrg;
    Mmc3ChrBankHook = Board45_MapChr;
    record->Power = Board45_Power;
    record->Reset = Board45_Reset;
    State_AddExtra(outerRegs, 5, 0, "EXPR");
}

void Board45_Init(BoardRecord *record)
{
    Board45_Setup(record);
}

void SuperHik8in1_Init(BoardRecord *record)
{
    Board45_Setup(record);
}

// ---- iNES 49: four games and a 32 KiB mode -------------------------------------------

// X0 bits 6-7 the 128 KiB block; bit 0 set: MMC3 banking inside it, clear: 32 KiB bank
// (bits 4-5) over the whole window.
static void Board49_MapPrg(uint32_t address, int32_t bank)
{
    uint8_t outer = outerRegs[0];
    if (outer & 1)
        Cart_MapPrg8K(address, ((outer >> 6) << 4) | (bank & 0x0F));
    else
        Cart_MapPrg32K(0x8000, (outer >> 4) & 3);
}

static void Board49_MapChr(uint32_t address, int32_t bank)
{
    Cart_MapChr1K(address, (bank & 0x7F) | ((outerRegs[0] >> 6) << 7));
}

// The register answers only while $A001 bit 7 (the chip's RAM enable) is set.
static void Board49_WriteOuter(uint32_t a, uint8_t v)
{
    (void)a;                                 // $6000-$7FFF
    if (!(mmc3State.a001 & 0x80))
        return;
    outerRegs[0] = v;
    Mmc3Multi_Resync();
}

static void Board49_Reset(void)
{
    outerRegs[0] = 0;
    Mmc3_ResetRegisters();
}

static void Board49_Power(void)
{
    Board49_Reset();
    Mmc3_Power();
    Bus_MapWriter(0x6000, 0x7FFF, Board49_WriteOuter);
    Bus_MapReader(0x6000, 0x7FFF, Bus_OpenBusRead);
}

void Board49_Init(BoardRecord *record)
{
    Mmc3_InitBoard(record, 512, 256, 0, 0);
    Mmc3PrgBankHook = Board49_MapPrg;
    Mmc3ChrBankHook = Board49_MapChr;
    record->Power = Board49_Power;
    record->Reset = Board49_Reset;
    State_AddExtra(outerRegs, 1, 0, "EXPR");
}

// ---- iNES 52: an outer register written once ------------------------------------------

// X0 the outer register, X1 its lock (set by the first write, cleared by a reset).
static void Board52_MapPrg(uint32_t address, int32_t bank)
{
    uint8_t outer = outerRegs[0];
    int mask = (outer & 8) ? 0x0F : 0x1F;
    int base = ((outer & 6) | ((outer >> 3) & outer & 1)) << 4;
    Cart_MapPrg8K(address, (bank & mask) | base);
}

static void Board52_MapChr(uint32_t address, int32_t bank)
{
    uint8_t outer = outerRegs[0];
    int inner = (outer & 0x40) ? (bank & 0x7F) : bank;
    int base = (((outer >> 5) & 1) << 2) | (((outer >> 2) & 1) << 1) |
               ((outer >> 6) & (outer >> 4) & 1);
    Cart_MapChr1K(address, inner | (base << 7));
}

static void Board52_WriteOuter(uint32_t a, uint8_t v)
{
    if (outerRegs[1]) {
        if (mmc3State.wram)
            Mmc3_WriteWram(a, v);
        return;
    }
    outerRegs[0] = v;
    outerRegs[1] = 1;
    Mmc3Multi_Resync();
}

static void Board52_Reset(void)
{
    outerRegs[0] = outerRegs[1] = 0;
    Mmc3_ResetRegisters();
}

static void Board52_Power(void)
{
    Board52_Reset();
    Mmc3_Power();
    Bus_MapWriter(0x6000, 0x7FFF, Board52_WriteOuter);
}

void Board52_Init(BoardRecord *record)
{
    Mmc3_InitBoard(record, 512, 256, 8, record->Battery);
    Mmc3PrgBankHook = Board52_MapPrg;
    Mmc3ChrBankHook = Board52_MapChr;
    record->Power = Board52_Power;
    record->Reset = Board52_Reset;
    State_AddExtra(outerRegs, 2, 0, "EXPR");
}

// ---- iNES 205: four blocks ----------------------------------------------------------

// X0 bits 0-1 the block; blocks 2 and 3 are 128 KiB of PRG, 0 and 1 256 KiB.
static void Board205_MapPrg(uint32_t address, int32_t bank)
{
    uint8_t outer = outerRegs[0];
    int base = (outer & 3) << 4;
    int inner = (outer & 2) ? (bank & 0x0F) : (bank & 0x1F);
    Cart_MapPrg8K(address, inner | base);
}

static void Board205_MapChr(uint32_t address, int32_t bank)
{
    Cart_MapChr1K(address, bank | ((outerRegs[0] & 3) << 7));
}

// The register decodes A11 and A13-A14 only; every write in the range re-applies the
// banks. The WRAM stays readable but this writer takes its writes.
static void Board205_WriteOuter(uint32_t a, uint8_t v)
{
    if ((a & 0x6800) == 0x6800)
        outerRegs[0] = v;
    Mmc3Multi_Resync();
}

static void Board205_Reset(void)
{
    outerRegs[0] = 0;
    Mmc3_ResetRegisters();
}

// Power keeps X0: only a reset returns to the menu's block.
static void Board205_Power(void)
{
    Mmc3_Power();
    Bus_MapWriter(0x4020, 0x7FFF, Board205_WriteOuter);
}

void Board205_Init(BoardRecord *record)
{
    Mmc3_InitBoard(record, 512, 256, 8, 0);
    Mmc3PrgBankHook = Board205_MapPrg;
    Mmc3ChrBankHook = Board205_MapChr;
    record->Power = Board205_Power;
    record->Reset = Board205_Reset;
    State_AddExtra(outerRegs, 1, 0, "EXPR");
}
