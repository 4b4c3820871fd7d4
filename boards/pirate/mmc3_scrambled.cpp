// boards/pirate/mmc3_scrambled.cpp: MMC3 boards behind a register interface of their own:
// bank-select values pass through a fixed permutation of the register index, the registers
// answer at other addresses, the IRQ counter is loaded directly, outer bank registers sit
// in $5000-$7FFF.
// New-style rows: iNES 114, 182, 215, 217; UNIF "8237" "H2288" "Super24in1SC03".
// Translated writes are fed into the core through its own writers at its own addresses
// ($8000 bank select, $8001 bank data). X0-X2 are the core's extraRegs ("EXPR").
//
// Where a board sets the mirroring itself instead of through the core's $A000, the code it
// set is kept under "AMIR" and applied again after a state load (the core's a000 would
// give a stale arrangement).

#include "boards/board.h"
#include "boards/nintendo/mmc3.h"
#include "core/cart.h"
#include "core/ppu/ppu.h"
#include "core/state.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

static uint8_t *const scrambledRegs = mmc3State.extraRegs;

// Register index -> MMC3 register number.
static const uint8_t Perm114[8] = {0, 3, 1, 5, 6, 7, 2, 4};   // 114, 182, H2288
static const uint8_t Perm215[8] = {0, 2, 5, 3, 6, 1, 7, 4};
static const uint8_t Perm217[8] = {0, 6, 3, 7, 5, 2, 4, 1};
static const uint8_t Perm8237[8] = {0, 2, 6, 1, 7, 3, 4, 5};

static uint8_t scrambledMirroring;           // the code last set; "AMIR"

static void Scrambled_SetMirroring(int code)
{
    scrambledMirroring = uint8_t(code);
    Cart_SetMirroring(code);
}

// The core's $A000 writer on boards that also reach it (215 and 217 in plain mode).
static void Scrambled_MirrorFromCore(uint8_t value)
{
    Mmc3_SetMirroringDefault(value);
    scrambledMirroring = uint8_t((value & 1) ^ 1);
}

// The core's restore hands a000 to the mirror hook, which may record it: keep the saved
// code.
static void Scrambled_Restore(int version)
{
    uint8_t saved = scrambledMirroring;
    Mmc3_RestoreState(version);
    Scrambled_SetMirroring(saved);
}

// Follows Mmc3_Power, which sets vertical mirroring.
static void Scrambled_PowerMirroring(void)
{
    scrambledMirroring = MIRROR_VERTICAL;
}

static void Scrambled_AddMirroringState(void)
{
    scrambledMirroring = MIRROR_VERTICAL;
    State_AddExtra(&scrambledMirroring, 1, 0, "AMIR");
    StateRestoreHook = Scrambled_Restore;
}

// A bank select through the permutation; the next data write is taken once.
static void Scrambled_Select(const uint8_t *perm, uint8_t v)
{
    Mmc3_WriteBankRegister(0x8000, uint8_t((v & 0xC0) | perm[v & 7]));
    mmc3State.commandWritten = 1;
}

// A data write without a preceding select is dropped.
static void Scrambled_Data(uint8_t v)
{
    if (!mmc3State.commandWritten)
        return;
    mmc3State.commandWritten = 0;
    Mmc3_WriteBankRegister(0x8001, v);
}

static void Scrambled_LowerIrq(void)
{
    Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
    mmc3State.irqEnabled = 0;
}

// Mirroring from bit 7 or bit 0 of the value (215 and 8237).
static int Scrambled_MirroringOf(uint8_t v)
{
    return ((v >> 7) | v) & 1 ? MIRROR_HORIZONTAL : MIRROR_VERTICAL;
}

// ---- iNES 114 -------------------------------------------------------------------------

// X0 bit 7: 16 KiB bank (bits 0-3) at both halves.
static void Board114_MapPrg(uint32_t address, int32_t bank)
{
    uint8_t outer = scrambledRegs[0];
    if (outer & 0x80) {
        Cart_MapPrg16K(0x8000, outer & 0x0F);
        Cart_MapPrg16K(0xC000, outer & 0x0F);
    } else {
        Cart_MapPrg8K(address, bank & 0x3F);
    }
}

// The counter is loaded directly at $E003 and, the latch never being written, counts down
// once from each value and then stays at 0.
static void Board114_Write(uint32_t a, uint8_t v)
{
    if (a == 0xE003) {
        mmc3State.irqEnabled = 1;
        mmc3State.irqCounter = v;
        return;
    }
    if (a == 0xE002) {
        Scrambled_LowerIrq();
        return;
    }
    switch (a & 0xE000) {
    case 0x8000:
        Scrambled_SetMirroring((v & 1) ^ 1);
        break;
    case 0xA000:
        Scrambled_Select(Perm114, v);
        break;
    case 0xC000:
        Scrambled_Data(v);
        break;
    default:
        break;
    }
}

static void Board114_WriteOuter(uint32_t a, uint8_t v)
{
    (void)a;                                 // $5000-$7FFF
    scrambledRegs[0] = v;
    Mmc3_SyncPrg(mmc3State.command);
}

static void Board114_Reset(void)
{
    scrambledRegs[0] = 0;
    Mmc3_ResetRegisters();
}

static void Board114_Power(void)
{
    Mmc3_Power();
    Scrambled_PowerMirroring();
    Bus_MapWriter(0x8000, 0xFFFF, Board114_Write);
    Bus_MapWriter(0x5000, 0x7FFF, Board114_WriteOuter);
}

void Board114_Init(BoardRecord *record)
{
    Mmc3_InitBoard(record, 256, 256, 0, 0);
    Mmc3PrgBankHook = Board114_MapPrg;
    record->Power = Board114_Power;
    record->Reset = Board114_Reset;
    State_AddExtra(scrambledRegs, 1, 0, "EXPR");
    State_AddExtra(&mmc3State.commandWritten, 1, 0, "CMDIN");
    Scrambled_AddMirroringState();
}

// ---- iNES 182 -------------------------------------------------------------------------

// The select drops bits 6-7 (PRG mode and CHR inversion stay 0) and needs no handshake.
static void Board182_Write(uint32_t a, uint8_t v)
{
    switch (a & 0xF003) {
    case 0x8001:
        Scrambled_SetMirroring((v & 1) ^ 1);
        break;
    case 0xA000:
        Mmc3_WriteBankRegister(0x8000, Perm114[v & 7]);
        break;
    case 0xC000:
        Mmc3_WriteBankRegister(0x8001, v);
        break;
    case 0xE003:
        mmc3State.irqCounter = v;
        mmc3State.irqEnabled = 1;
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        break;
    default:
        break;
    }
}

static void Board182_Power(void)
{
    Mmc3_Power();
    Scrambled_PowerMirroring();
    Bus_MapWriter(0x8000, 0xFFFF, Board182_Write);
}

void Board182_Init(BoardRecord *record)
{
    Mmc3_InitBoard(record, 256, 256, 0, 0);
    record->Power = Board182_Power;
    Scrambled_AddMirroringState();
}

// ---- iNES 215 -------------------------------------------------------------------------

// X0 PRG outer and 16 KiB mode (bit 7), X1 mode bits, X2 non-zero: the scrambled decoding.
static void Board215_MapPrg(uint32_t address, int32_t bank)
{
    uint8_t x0 = scrambledRegs[0], x1 = scrambledRegs[1];
    if (x0 & 0x80) {
        int bank16 = (x0 & 0x0F) | (x1 & 0x10);
        Cart_MapPrg16K(0x8000, bank16);
        Cart_MapPrg16K(0xC000, bank16);
    } else if (x1 & 8) {
        Cart_MapPrg8K(address, (bank & 0x1F) | 0x20);
    } else {
        Cart_MapPrg8K(address, (bank & 0x0F) | (x1 & 0x10));
    }
}

static void Board215_MapChr(uint32_t address, int32_t bank)
{
    uint8_t x1 = scrambledRegs[1];
    if (x1 & 4)
        Cart_MapChr1K(address, bank | 0x100);
    else
        Cart_MapChr1K(address, (bank & 0x7F) | ((x1 & 0x10) << 3));
}

static void Board215_WriteOuter(uint32_t a, uint8_t v)
{
    switch (a) {
    case 0x5000:
        scrambledRegs[0] = v;
        Mmc3_SyncPrg(mmc3State.command);
        break;
    case 0x5001:
        scrambledRegs[1] = v;
        Mmc3_SyncChr(mmc3State.command);
        break;
    case 0x5007:
        scrambledRegs[2] = v;
        Mmc3_ResetRegisters();
        break;
    default:
        break;
    }
}

static void Board215_Write(uint32_t a, uint8_t v)
{
    if (scrambledRegs[2] == 0) {
        if (a < 0xC000)
            Mmc3_WriteBankRegister(a, v);
        else
            Mmc3_WriteIrqRegister(a, v);
        return;
    }
    switch (a & 0xE001) {
    case 0x8001:
        Scrambled_Data(v);
        break;
    case 0xA000:
        Scrambled_Select(Perm215, v);
        break;
    case 0xC000:
        Scrambled_SetMirroring(Scrambled_MirroringOf(v));
        break;
    case 0xC001:
        mmc3State.irqEnabled = 1;
        break;
    case 0xE000:
        Scrambled_LowerIrq();
        break;
    case 0xE001:
        mmc3State.irqCounter = v;
        break;
    default:
        break;
    }
}

static void Board215_Power(void)
{
    scrambledRegs[0] = 0;
    scrambledRegs[1] = 0xFF;
    scrambledRegs[2] = 4;
    Mmc3_Power();
    Scrambled_PowerMirroring();
    Bus_MapWriter(0x8000, 0xFFFF, Board215_Write);
    Bus_MapWriter(0x5000, 0x7FFF, Board215_WriteOuter);
}

void Board215_Init(BoardRecord *record)
{
    Mmc3_InitBoard(record, 256, 256, 0, 0);
    Mmc3PrgBankHook = Board215_MapPrg;
    Mmc3ChrBankHook = Board215_MapChr;
    Mmc3MirrorHook = Scrambled_MirrorFromCore;
    record->Power = Board215_Power;
    State_AddExtra(scrambledRegs, 3, 0, "EXPR");
    State_AddExtra(&mmc3State.commandWritten, 1, 0, "CMDIN");
    Scrambled_AddMirroringState();
}

// ---- iNES 217 -------------------------------------------------------------------------

// X1 bits 0-1 the 256 KiB half, bit 3 the 256 KiB (unmasked) mode, bit 4 the 128 KiB half.
static void Board217_MapPrg(uint32_t address, int32_t bank)
{
    uint8_t x0 = scrambledRegs[0], x1 = scrambledRegs[1];
    if (x0 & 0x80) {
        int bank16 = (x0 & 0x0F) | ((x1 & 3) << 4);
        Cart_MapPrg16K(0x8000, bank16);
        Cart_MapPrg16K(0xC000, bank16);
    } else if (x1 & 8) {
        Cart_MapPrg8K(address, (bank & 0x1F) | ((x1 & 3) << 5));
    } else {
        Cart_MapPrg8K(address, (bank & 0x0F) | ((x1 & 3) << 5) | (x1 & 0x10));
    }
}

static void Board217_MapChr(uint32_t address, int32_t bank)
{
    uint8_t x1 = scrambledRegs[1];
    if (x1 & 8)
        Cart_MapChr1K(address, bank | ((x1 & 3) << 8));
    else
        Cart_MapChr1K(address, (bank & 0x7F) | ((x1 & 3) << 8) | ((x1 & 0x10) << 3));
}

// Both outer registers re-apply PRG only; $5007 just switches the decoding.
static void Board217_WriteOuter(uint32_t a, uint8_t v)
{
    switch (a) {
    case 0x5000:
        scrambledRegs[0] = v;
        Mmc3_SyncPrg(mmc3State.command);
        break;
    case 0x5001:
        scrambledRegs[1] = v;
        Mmc3_SyncPrg(mmc3State.command);
        break;
    case 0x5007:
        scrambledRegs[2] = v;
        break;
    default:
        break;
    }
}

static void Board217_Write(uint32_t a, uint8_t v)
{
    if (scrambledRegs[2] == 0) {
        if (a < 0xC000)
            Mmc3_WriteBankRegister(a, v);
        else
            Mmc3_WriteIrqRegister(a, v);
        return;
    }
    switch (a & 0xE001) {
    case 0x8000:
        mmc3State.irqCounter = v;
        break;
    case 0x8001:
        Scrambled_Select(Perm217, v);
        break;
    case 0xA000:
        Scrambled_Data(v);
        break;
    case 0xA001:
        Scrambled_SetMirroring((v & 1) ^ 1);
        break;
    case 0xC001:
        mmc3State.irqEnabled = 1;
        break;
    case 0xE000:
        Scrambled_LowerIrq();
        break;
    default:
        break;
    }
}

static void Board217_Power(void)
{
    scrambledRegs[0] = 0;
    scrambledRegs[1] = 0xFF;
    scrambledRegs[2] = 3;
    Mmc3_Power();
    Scrambled_PowerMirroring();
    Bus_MapWriter(0x8000, 0xFFFF, Board217_Write);
    Bus_MapWriter(0x5000, 0x7FFF, Board217_WriteOuter);
}

void Board217_Init(BoardRecord *record)
{
    Mmc3_InitBoard(record, 256, 256, 0, 0);
    Mmc3PrgBankHook = Board217_MapPrg;
    Mmc3ChrBankHook = Board217_MapChr;
    Mmc3MirrorHook = Scrambled_MirrorFromCore;
    record->Power = Board217_Power;
    State_AddExtra(scrambledRegs, 3, 0, "EXPR");
    State_AddExtra(&mmc3State.commandWritten, 1, 0, "CMDIN");
    Scrambled_AddMirroringState();
}

// ---- UNIF 8237 ------------------------------------------------------------------------

// X0 bit 7 off: MMC3 banking; on: 32 KiB bank (bits 1-3) when bit 5 is set, else 16 KiB
// bank (bits 0-4) at both halves.
static void Unl8237_MapPrg(uint32_t address, int32_t bank)
{
    uint8_t x0 = scrambledRegs[0];
    if (!(x0 & 0x80)) {
        Cart_MapPrg8K(address, bank & 0x3F);
    } else if (x0 & 0x20) {
        Cart_MapPrg32K(0x8000, (x0 >> 1) & 7);
    } else {
        Cart_MapPrg16K(0x8000, x0 & 0x1F);
        Cart_MapPrg16K(0xC000, x0 & 0x1F);
    }
}

static void Unl8237_MapChr(uint32_t address, int32_t bank)
{
    Cart_MapChr1K(address, bank | ((scrambledRegs[1] & 4) << 6));
}

static void Unl8237_WriteOuter(uint32_t a, uint8_t v)
{
    if (a == 0x5000) {
        scrambledRegs[0] = v;
        Mmc3_SyncPrg(mmc3State.command);
    } else if (a == 0x5001) {
        scrambledRegs[1] = v;
        Mmc3_SyncChr(mmc3State.command);
    }
}

// The counter is loaded only at $F000-$FFFF and counts down on the core's line hook; the
// board has no enable register.
static void Unl8237_Write(uint32_t a, uint8_t v)
{
    if ((a & 0xF000) == 0xF000) {
        mmc3State.irqCounter = v;
        return;
    }
    if ((a & 0xF000) == 0xE000) {
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        return;
    }
    switch (a & 0xE001) {
    case 0x8000:
        Scrambled_SetMirroring(Scrambled_MirroringOf(v));
        break;
    case 0xA000:
        Scrambled_Select(Perm8237, v);
        break;
    case 0xC000:
        Scrambled_Data(v);
        break;
    default:
        break;
    }
}

static void Unl8237_Power(void)
{
    scrambledRegs[0] = scrambledRegs[1] = 0;
    Mmc3_Power();
    Scrambled_PowerMirroring();
    mmc3State.irqEnabled = 1;
    Bus_MapWriter(0x8000, 0xFFFF, Unl8237_Write);
    Bus_MapWriter(0x5000, 0x7FFF, Unl8237_WriteOuter);
}

void Unl8237_Init(BoardRecord *record)
{
    Mmc3_InitBoard(record, 256, 256, 0, 0);
    Mmc3PrgBankHook = Unl8237_MapPrg;
    Mmc3ChrBankHook = Unl8237_MapChr;
    record->Power = Unl8237_Power;
    State_AddExtra(scrambledRegs, 3, 0, "EXPR");
    State_AddExtra(&mmc3State.commandWritten, 1, 0, "CMDIN");
    Scrambled_AddMirroringState();
}

// ---- UNIF H2288 -----------------------------------------------------------------------

// A protection read: bit 0 is 0 only at addresses with A8 set and A0 clear; the other
// bits float.
static uint8_t H2288_ReadProtection(uint32_t address)
{
    uint8_t low = ((address & 0x101) == 0x100) ? 0 : 1;
    return uint8_t((cpuState.dataBus & 0xFE) | low);
}

// Only $5800-$5FFF answer: A0 clear X0 (the PRG mode), set X1 (no further effect).
static void H2288_WriteOuter(uint32_t a, uint8_t v)
{
    if (!(a & 0x800))
        return;
    scrambledRegs[a & 1] = v;
    Mmc3_SyncPrg(mmc3State.command);
}

// $8000-$8FFF: the select through the permutation, at once; data as on the plain chip.
static void H2288_WriteSelect(uint32_t a, uint8_t v)
{
    if (a & 1)
        Mmc3_WriteBankRegister(0x8001, v);
    else
        Mmc3_WriteBankRegister(0x8000, uint8_t((v & 0xC0) | Perm114[v & 7]));
}

// X0 bit 6 set: 16 KiB (bit 1 clear) or 32 KiB banks from X0 bits 0, 3, 2 and 5.
static void H2288_MapPrg(uint32_t address, int32_t bank)
{
    uint8_t x0 = scrambledRegs[0];
    if (!(x0 & 0x40)) {
        Cart_MapPrg8K(address, bank & 0x3F);
        return;
    }
    int c = (x0 & 1) | (((x0 >> 3) & 1) << 1) | (((x0 >> 2) & 1) << 2) | (((x0 >> 5) & 1) << 3);
    if (x0 & 2) {
        Cart_MapPrg32K(0x8000, c >> 1);
    } else {
        Cart_MapPrg16K(0x8000, c);
        Cart_MapPrg16K(0xC000, c);
    }
}

static void H2288_Power(void)
{
    scrambledRegs[0] = scrambledRegs[1] = 0;
    Mmc3_Power();
    Bus_MapReader(0x5000, 0x5FFF, H2288_ReadProtection);
    Bus_MapReader(0x8000, 0xFFFF, Cart_Read);
    Bus_MapWriter(0x5000, 0x5FFF, H2288_WriteOuter);
    Bus_MapWriter(0x8000, 0x8FFF, H2288_WriteSelect);
}

void H2288_Init(BoardRecord *record)
{
    Mmc3_InitBoard(record, 256, 256, 0, 0);
    Mmc3PrgBankHook = H2288_MapPrg;
    record->Power = H2288_Power;
    State_AddExtra(scrambledRegs, 2, 0, "EXPR");
}

// ---- UNIF Super24in1SC03 --------------------------------------------------------------

// PRG and CHR spread over several UNIF chunks (PRG0, PRG1, ... as chips 0, 1, ... of
// 512 KiB each). X0: bits 0-2 the PRG size, bit 5 the CHR RAM; X1 the PRG outer bank; X2
// the CHR outer bank.
static uint8_t irqJustFired;                 // an IRQ fired on the last line; "IJFR"

static void Super24_MapPrg(uint32_t address, int32_t bank)
{
    static const int Masks[8] = {0x3F, 0x1F, 0x0F, 0x01, 0x03, 0, 0, 0};
    int c = (bank & Masks[scrambledRegs[0] & 7]) | (scrambledRegs[1] << 1);
    Cart_MapPrgChip8K(c >> 6, address, c);
}

static void Super24_MapChr(uint32_t address, int32_t bank)
{
    if (scrambledRegs[0] & 0x20) {
        Cart_MapChrChip1K(CHIP_BOARD_RAM, address, bank);
        return;
    }
    int c = bank | (scrambledRegs[2] << 3);
    Cart_MapChrChip1K(c >> 9, address, c);
}

static void Super24_WriteOuter(uint32_t a, uint8_t v)
{
    switch (a) {
    case 0x5FF0:
        scrambledRegs[0] = v;
        Mmc3_SyncPrg(mmc3State.command);
        Mmc3_SyncChr(mmc3State.command);
        break;
    case 0x5FF1:
        scrambledRegs[1] = v;
        Mmc3_SyncPrg(mmc3State.command);
        break;
    case 0x5FF2:
        scrambledRegs[2] = v;
        Mmc3_SyncChr(mmc3State.command);
        break;
    default:
        break;
    }
}

// Right after an IRQ the latch writes also reload the counter.
static void Super24_ReloadIfJustFired(void)
{
    if (irqJustFired)
        mmc3State.irqCounter = mmc3State.irqLatch;
}

static void Super24_WriteIrq(uint32_t a, uint8_t v)
{
    switch (a & 0xE001) {
    case 0xC000:
        mmc3State.irqLatch = v;
        Super24_ReloadIfJustFired();
        break;
    case 0xC001:
        irqJustFired = 1;
        mmc3State.irqCounter = mmc3State.irqLatch;
        break;
    case 0xE000:
        Scrambled_LowerIrq();
        Super24_ReloadIfJustFired();
        break;
    default:
        mmc3State.irqEnabled = 1;            // $E001
        Super24_ReloadIfJustFired();
        break;
    }
}

// The counter never reloads by itself.
static void Super24_LineIrq(void)
{
    if (mmc3State.irqCounter != 0) {
        mmc3State.irqCounter--;
        if (mmc3State.irqCounter == 0 && mmc3State.irqEnabled) {
            irqJustFired = 1;
            Cpu_RaiseIrq(IRQ_SRC_EXTERNAL);
            return;
        }
    }
    irqJustFired = 0;
}

static void Super24_Presets(void)
{
    scrambledRegs[0] = 0x24;
    scrambledRegs[1] = 0x9F;
    scrambledRegs[2] = 0;
}

static void Super24_Reset(void)
{
    Super24_Presets();
    Mmc3_ResetRegisters();
}

static void Super24_Power(void)
{
    Super24_Presets();
    Mmc3_Power();
    Bus_MapWriter(0x5000, 0x7FFF, Super24_WriteOuter);
    Bus_MapWriter(0xC000, 0xFFFF, Super24_WriteIrq);
    Bus_MapReader(0x8000, 0xFFFF, Cart_Read);
}

void Super24_Init(BoardRecord *record)
{
    Mmc3_InitBoard(record, 256, 256, 0, 0);
    record->Power = Super24_Power;
    record->Reset = Super24_Reset;
    record->Close = Mmc3_Close;              // drops the CHR RAM
    Mmc3PrgBankHook = Super24_MapPrg;
    Mmc3ChrBankHook = Super24_MapChr;
    Mmc3_CreateChrRam(8192);
    LineIrqHook = Super24_LineIrq;
    irqJustFired = 0;
    State_AddExtra(scrambledRegs, 3, 0, "BIG2");
    State_AddExtra(&irqJustFired, 1, 0, "IJFR");
}
