// boards/multicart/multicart.cpp: multi-game cartridges whose board is one or two latches
// taking bank numbers and mirroring from the address and/or the value of a write to
// $8000-$FFFF.
// Legacy rows: iNES 57, 58, 59, 60, 61, 62, 200, 201, 202, 203, 204, 212, 213, 214, 229
//              and 231.
//
// Every bank goes through the recording operations, so Legacy_RestoreState brings the
// selected game back after a state load. "16 KiB n" below is bank n at both halves.
// inv(x): 0 vertical, 1 horizontal; mir(x): 0 horizontal, 1 vertical.

#include "boards/board.h"
#include "boards/legacy.h"
#include "core/cart.h"
#include "core/state.h"
#include "cpu/bus.h"

// Turns a single processor write into a complete bank setup for one of the boards below. Each Init
// puts up starting banks where the board has them and maps one handler over $8000-$FFFF; that
// handler then picks PRG, CHR and mirroring out of the address or value bits. Most handlers keep
// no register of their own, so each write replaces the previous selection. Mapper 57 is different
// because its CHR number mixes two stored bytes, and mapper 59 because its reader consults the
// last address.
static void Multicart_Prg16KBoth(int32_t bank)
{
    Legacy_SetPrg16K(0x8000, bank);
    Legacy_SetPrg16K(0xC000, bank);
}

static uint32_t Bit(uint32_t a, int n)
{
    return (a >> n) & 1;
}

// ---- Mapper 57: register 0 at A & $8800 = $8800, register 1 elsewhere --------------------

static void Board57_WriteRegister(uint32_t a, uint8_t v)
{
    // Only register 0 touches PRG and mirroring; a write to register 1 can change nothing but CHR.
    if ((a & 0x8800) == 0x8800) {
        LegacyRegisterFile[0] = v;
        // With bit 7 set the shift already gives 2 or 3, so the 32 KiB mode reaches 16 KiB banks
        // 4-7, while the other mode reaches 0-3. For example $C0 gives 32 KiB bank 3 and $60 gives
        // 16 KiB bank 3 twice.
        if (v & 0x80)
            Legacy_SetPrg32K((v >> 6) | 2);
        else
            Multicart_Prg16KBoth((v >> 5) & 3);
        Legacy_SetMirroringInverted((v >> 3) & 1);
    } else {
        LegacyRegisterFile[1] = v;
    }
    // Both bytes are read back whichever one was written, since either can change the CHR bank.
    uint8_t r0 = LegacyRegisterFile[0], r1 = LegacyRegisterFile[1];
    // The low bits are ORed, not added: r0 = $15 and r1 = 2 give 2 | 5 | 8 = 15.
    Legacy_SetChr8K((r1 & 3) | (r0 & 7) | ((r0 & 0x10) >> 1));
}

void Board57_Init(void)
{
    Bus_MapWriter(0x8000, 0xFFFF, Board57_WriteRegister);
}

// ---- Mapper 58 ----------------------------------------------------------------------------

static void Board58_WriteRegister(uint32_t a, uint8_t v)
{
    // A0 counts only in 16 KiB mode. $8046 shows 16 KiB bank 6 twice; $8006 shows 32 KiB bank 3,
    // which is 16 KiB banks 6 and 7.
    if (a & 0x40)
        Multicart_Prg16KBoth(a & 7);
    else
        Legacy_SetPrg32K((a >> 1) & 3);
    Legacy_SetChr8K((a >> 3) & 7);
    // Mirroring is the one setting taken from the value here, and 1 means vertical.
    Legacy_SetMirroring((v >> 1) & 1);
}

void Board58_Init(void)
{
    Legacy_SetPrg32K(0);
    Legacy_SetChr8K(0);
    Bus_MapWriter(0x8000, 0xFFFF, Board58_WriteRegister);
}

// ---- Mapper 59: A8 of the last write locks every ROM read to 0 ----------------------------

static uint16_t board59Latch;                // the last written address; state entry "B59L"

static void Board59_WriteRegister(uint32_t a, uint8_t v)
{
    (void)v;
    // Kept whole for Board59_ReadRom. The banks below are switched even when this write sets the
    // lock.
    board59Latch = uint16_t(a);
    Legacy_SetPrg32K((a >> 4) & 7);
    Legacy_SetChr8K(a & 7);
    Legacy_SetMirroring(int(Bit(a, 3)));
}

static uint8_t Board59_ReadRom(uint32_t address)
{
    // Tested on each read, so the lock lasts until a write whose address has A8 clear.
    if (board59Latch & 0x100)
        return 0;
    return Cart_Read(address);
}

void Board59_Init(void)
{
    // Clears the lock, so ROM is readable before the first write.
    board59Latch = 0;
    Legacy_SetPrg32K(0);
    Bus_MapWriter(0x8000, 0xFFFF, Board59_WriteRegister);
    Bus_MapReader(0x8000, 0xFFFF, Board59_ReadRom);
    // The lock decides what the processor reads: a state saved while locked stays locked.
    State_AddExtra(&board59Latch, 2, 1, "B59L");
}

// ---- Mapper 60 ----------------------------------------------------------------------------

static void Board60_WriteRegister(uint32_t a, uint8_t v)
{
    (void)v;
    // A4 matters to PRG only when A7 is set: $80D0 gives 16 KiB bank 5 twice, $8050 gives 32 KiB
    // bank 2.
    if (a & 0x80)
        Multicart_Prg16KBoth((a >> 4) & 7);
    else
        Legacy_SetPrg32K((a >> 5) & 3);
    Legacy_SetChr8K(a & 7);
    Legacy_SetMirroringInverted(int(Bit(a, 3)));
}

void Board60_Init(void)
{
    Legacy_SetPrg32K(0);
    Bus_MapWriter(0x8000, 0xFFFF, Board60_WriteRegister);
}

// ---- Mapper 61 ----------------------------------------------------------------------------

static void Board61_WriteRegister(uint32_t a, uint8_t v)
{
    (void)v;
    uint32_t mode = a & 0x30;
    // A4 and A5 must differ for 16 KiB mode; when they are equal, A0-A3 are a 32 KiB bank, so
    // $8035 selects bank 5.
    if (mode == 0x10 || mode == 0x20)
        Multicart_Prg16KBoth(int32_t(((a & 15) * 2) | ((a >> 4) & 2)));
    else
        Legacy_SetPrg32K(a & 15);
    Legacy_SetMirroringInverted(int(Bit(a, 7)));
}

void Board61_Init(void)
{
    Bus_MapWriter(0x8000, 0xFFFF, Board61_WriteRegister);
}

// ---- Mapper 62 ----------------------------------------------------------------------------

static void Board62_WriteRegister(uint32_t a, uint8_t v)
{
    // A 7-bit count of 16 KiB banks: A8-A13 are bits 0-5 and A6 stays in place as bit 6. $8540
    // gives 64 + 5 = 69, and with A5 clear that becomes 32 KiB bank 34.
    uint32_t d = (a & 0x40) | ((a >> 8) & 63);
    if (a & 0x20)
        Multicart_Prg16KBoth(int32_t(d));
    else
        Legacy_SetPrg32K(int32_t(d >> 1));
    // A0-A4 choose a group of four banks and the value picks one inside it: $8543 with value 2
    // gives 14.
    Legacy_SetChr8K(int32_t(((a & 31) * 4) | (v & 3)));
    Legacy_SetMirroringInverted(int(Bit(a, 7)));
}

void Board62_Init(void)
{
    Legacy_SetPrg32K(0);
    Bus_MapWriter(0x8000, 0xFFFF, Board62_WriteRegister);
}

// ---- Mapper 200 ---------------------------------------------------------------------------

static void Board200_WriteRegister(uint32_t a, uint8_t v)
{
    (void)v;
    // PRG and CHR share A0-A2, so they always carry the same number.
    Multicart_Prg16KBoth(a & 7);
    Legacy_SetChr8K(a & 7);
    Legacy_SetMirroringInverted(int(Bit(a, 3)));
}

void Board200_Init(void)
{
    Bus_MapWriter(0x8000, 0xFFFF, Board200_WriteRegister);
}

// ---- Mapper 201 ---------------------------------------------------------------------------

static void Board201_WriteRegister(uint32_t a, uint8_t v)
{
    (void)v;
    // With A3 clear, A0 and A1 are ignored and bank 0 is shown; $800B selects bank 3.
    int32_t bank = (a & 8) ? int32_t(a & 3) : 0;
    Legacy_SetPrg32K(bank);
    Legacy_SetChr8K(bank);
}

void Board201_Init(void)
{
    Legacy_SetPrg32K(0);
    Legacy_SetChr8K(0);
    Bus_MapWriter(0x8000, 0xFFFF, Board201_WriteRegister);
}

// ---- Mapper 202: A2 and A3 together make the 32 KiB mode ----------------------------------

static void Board202_WriteRegister(uint32_t a, uint8_t v)
{
    (void)v;
    int32_t bank = int32_t((a >> 1) & 7);
    Legacy_SetPrg16K(0x8000, bank);
    // A2 and A3 are also the upper bits of the bank number, so this mode occurs only with bank 6
    // or 7. $800C shows 6 and 7.
    Legacy_SetPrg16K(0xC000, (a & 0x0C) == 0x0C ? bank + 1 : bank);
    Legacy_SetChr8K(bank);
    Legacy_SetMirroringInverted(int(a & 1));
}

void Board202_Init(void)
{
    Multicart_Prg16KBoth(0);
    Legacy_SetChr8K(0);
    Bus_MapWriter(0x8000, 0xFFFF, Board202_WriteRegister);
}

// ---- Mapper 203 ---------------------------------------------------------------------------

static void Board203_WriteRegister(uint32_t a, uint8_t v)
{
    (void)a;
    // The address is ignored: value $0D gives PRG bank 3 and CHR bank 1.
    Multicart_Prg16KBoth((v >> 2) & 3);
    Legacy_SetChr8K(v & 3);
}

void Board203_Init(void)
{
    Multicart_Prg16KBoth(0);
    Legacy_SetChr8K(0);
    Bus_MapWriter(0x8000, 0xFFFF, Board203_WriteRegister);
}

// ---- Mapper 204 ---------------------------------------------------------------------------

static void Board204_WriteRegister(uint32_t a, uint8_t v)
{
    (void)v;
    // A0 drops out when A1 and A2 are both set: $8006 and $8007 select the same banks.
    if ((a & 6) == 6) {
        Legacy_SetPrg16K(0x8000, 6);
        Legacy_SetPrg16K(0xC000, 7);
        Legacy_SetChr8K(6);
    } else {
        Multicart_Prg16KBoth(a & 7);
        Legacy_SetChr8K(a & 7);
    }
    Legacy_SetMirroringInverted(int(Bit(a, 4)));
}

void Board204_Init(void)
{
    Legacy_SetPrg32K(-1);
    Legacy_SetChr8K(-1);
    Bus_MapWriter(0x8000, 0xFFFF, Board204_WriteRegister);
}

// ---- Mapper 212 ---------------------------------------------------------------------------

static void Board212_WriteRegister(uint32_t a, uint8_t v)
{
    (void)v;
    // A14 is set for writes to $C000-$FFFF, so the half written to chooses the mode: $C006 gives
    // 32 KiB bank 3, $8006 gives 16 KiB bank 6 twice.
    if (a & 0x4000)
        Legacy_SetPrg32K((a >> 1) & 3);
    else
        Multicart_Prg16KBoth(a & 7);
    Legacy_SetChr8K(a & 7);
    Legacy_SetMirroringInverted(int(Bit(a, 3)));
}

void Board212_Init(void)
{
    Legacy_SetPrg32K(-1);
    Legacy_SetChr8K(-1);
    Bus_MapWriter(0x8000, 0xFFFF, Board212_WriteRegister);
}

// ---- Mapper 213 ---------------------------------------------------------------------------

static void Board213_WriteRegister(uint32_t a, uint8_t v)
{
    (void)v;
    // PRG and CHR use separate address bits: $802C gives PRG bank 2 and CHR bank 5.
    Legacy_SetPrg32K((a >> 1) & 3);
    Legacy_SetChr8K((a >> 3) & 7);
}

void Board213_Init(void)
{
    Legacy_SetPrg32K(0);
    Legacy_SetChr8K(0);
    Bus_MapWriter(0x8000, 0xFFFF, Board213_WriteRegister);
}

// ---- Mapper 214 ---------------------------------------------------------------------------

static void Board214_WriteRegister(uint32_t a, uint8_t v)
{
    (void)v;
    // $800E gives PRG bank 3 and CHR bank 2.
    Multicart_Prg16KBoth((a >> 2) & 3);
    Legacy_SetChr8K(a & 3);
}

void Board214_Init(void)
{
    Multicart_Prg16KBoth(0);
    Legacy_SetChr8K(0);
    Bus_MapWriter(0x8000, 0xFFFF, Board214_WriteRegister);
}

// ---- Mapper 229: the address is the CHR bank ----------------------------------------------

static void Board229_WriteRegister(uint32_t a, uint8_t v)
{
    (void)v;
    // A0 is left out of the test, so $8000 and $8001 both give 32 KiB bank 0, while $8002 gives 16
    // KiB bank 2 twice.
    if (a & 0x1E)
        Multicart_Prg16KBoth(a & 31);
    else
        Legacy_SetPrg32K(0);
    Legacy_SetChr8K(int32_t(a));             // reduced by the CHR size
    Legacy_SetMirroringInverted(int(Bit(a, 5)));
}

void Board229_Init(void)
{
    Bus_MapWriter(0x8000, 0xFFFF, Board229_WriteRegister);
}

// ---- Mapper 231 ---------------------------------------------------------------------------

static void Board231_WriteRegister(uint32_t a, uint8_t v)
{
    (void)v;
    int32_t bank = int32_t((a >> 1) & 15);
    // The number counts 32 KiB banks in both modes. $802A shows 16 KiB banks 10 and 11; $800A
    // shows bank 10 twice, so odd banks appear only with A5 set.
    if (a & 0x20)
        Legacy_SetPrg32K(bank);
    else
        Multicart_Prg16KBoth(bank * 2);
    Legacy_SetMirroringInverted(int(Bit(a, 7)));
}

void Board231_Init(void)
{
    Multicart_Prg16KBoth(0);
    Bus_MapWriter(0x8000, 0xFFFF, Board231_WriteRegister);
}
