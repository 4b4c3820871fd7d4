// boards/discrete.cpp: boards with no mapper chip or a single latch.
// New-style rows: iNES 2, 3, 13; UNIF "CPROM" "CNROM" "GNROM" "NROM" "NROM-128" "NROM-256"
//                 "RROM" "RROM-128" "MHROM" "UNROM".
// Legacy rows:    iNES 7, 11, 34, 66, 70, 78, 87, 93, 94, 96, 107, 140, 144, 152, 156, 185.
// None of them models bus conflicts: the value the CPU writes is used as it is.

#include <cstring>

#include "boards/board.h"
#include "boards/legacy.h"
#include "core/cart.h"
#include "core/ppu/ppu.h"
#include "core/state.h"
#include "cpu/bus.h"

uint8_t discreteLatch;                       // new-style boards' register; state entry "LATC"
uint8_t latchByte;                           // legacy boards' last write; state entry "LATC"
uint8_t board96NtBits;                       // mapper 96's name-table quarter; state entry "LAVA"

static void Discrete_InstallReader(void)
{
    Bus_MapReader(0x8000, 0xFFFF, Cart_Read);
}

static void Discrete_AddLatch(void)
{
    State_AddExtra(&discreteLatch, 1, 0, "LATC");
}

// ---- CPROM: 16 KiB CHR RAM, the upper 4 KiB switched -----------------------------------

static void Cprom_Write(uint32_t a, uint8_t v)
{
    (void)a;
    discreteLatch = v & 3;
    Cart_MapChr4K(0x1000, v & 3);
}

static void Cprom_Power(void)
{
    Discrete_InstallReader();
    Bus_MapWriter(0x8000, 0xFFFF, Cprom_Write);
    Cart_MapPrg32K(0x8000, 0);
    Cart_MapChr8K(0);                        // the latch keeps its value
}

static void Cprom_Restore(int version)
{
    (void)version;
    Cart_MapChr4K(0x1000, discreteLatch);
}

void Cprom_Init(BoardRecord *record)
{
    record->Power = Cprom_Power;
    Discrete_AddLatch();
    StateRestoreHook = Cprom_Restore;
}

// ---- CNROM: 8 KiB CHR switched -------------------------------------------------------

static void Cnrom_Write(uint32_t a, uint8_t v)
{
    (void)a;
    discreteLatch = v & 3;
    Cart_MapChr8K(v & 3);
}

// CHR bank 0 is mapped at power-on, like the other boards here, so a game that reads
// patterns before its first register write sees its first bank rather than filler.
static void Cnrom_Power(void)
{
    Discrete_InstallReader();
    Bus_MapWriter(0x8000, 0xFFFF, Cnrom_Write);
    Cart_MapPrg16K(0x8000, 0);
    Cart_MapPrg16K(0xC000, 1);
    Cart_MapChr8K(0);                        // the latch keeps its value
}

static void Cnrom_Restore(int version)
{
    (void)version;
    Cart_MapChr8K(discreteLatch);
}

void Cnrom_Init(BoardRecord *record)
{
    record->Power = Cnrom_Power;
    Discrete_AddLatch();
    StateRestoreHook = Cnrom_Restore;
}

// ---- NROM-128 and NROM-256 -----------------------------------------------------------

static void Nrom128_Power(void)
{
    Discrete_InstallReader();
    Cart_MapPrg16K(0x8000, 0);
    Cart_MapPrg16K(0xC000, 0);
    Cart_MapChr8K(0);
}

void Nrom128_Init(BoardRecord *record)
{
    record->Power = Nrom128_Power;
}

static void Nrom256_Power(void)
{
    Discrete_InstallReader();
    Cart_MapPrg16K(0x8000, 0);
    Cart_MapPrg16K(0xC000, 1);
    Cart_MapChr8K(0);
}

void Nrom256_Init(BoardRecord *record)
{
    record->Power = Nrom256_Power;
}

// ---- MHROM: at most two 32 KiB PRG banks and two CHR banks: bit 4 and bit 0 ----------

static void Mhrom_Write(uint32_t a, uint8_t v)
{
    (void)a;
    Cart_MapPrg32K(0x8000, (v >> 4) & 1);
    Cart_MapChr8K(v & 1);
    discreteLatch = v;
}

static void Mhrom_Power(void)
{
    Discrete_InstallReader();
    Bus_MapWriter(0x8000, 0xFFFF, Mhrom_Write);
    Cart_MapPrg32K(0x8000, 0);
    Cart_MapChr8K(0);
    discreteLatch = 0;
}

static void Mhrom_Restore(int version)
{
    (void)version;
    Cart_MapPrg32K(0x8000, (discreteLatch >> 4) & 1);
    Cart_MapChr8K(discreteLatch & 1);
}

void Mhrom_Init(BoardRecord *record)
{
    record->Power = Mhrom_Power;
    Discrete_AddLatch();
    StateRestoreHook = Mhrom_Restore;
}

// ---- UNROM: 16 KiB at $8000 switched, the last bank fixed at $C000 -------------------

static void Unrom_Write(uint32_t a, uint8_t v)
{
    (void)a;
    Cart_MapPrg16K(0x8000, v);
    discreteLatch = v;
}

static void Unrom_Power(void)
{
    Discrete_InstallReader();
    Bus_MapWriter(0x8000, 0xFFFF, Unrom_Write);
    Cart_MapPrg16K(0x8000, 0);
    Cart_MapPrg16K(0xC000, -1);
    Cart_MapChr8K(0);
    discreteLatch = 0;
}

static void Unrom_Restore(int version)
{
    (void)version;
    Cart_MapPrg16K(0x8000, discreteLatch);
}

// The bank is reduced by the chip's real size (not to 3 bits), so the 256 KiB images of
// the larger UNROM boards boot with their last bank at $C000.
void Unrom_Init(BoardRecord *record)
{
    record->Power = Unrom_Power;
    Discrete_AddLatch();
    StateRestoreHook = Unrom_Restore;
}

// ---- GNROM ---------------------------------------------------------------------------

static void Gnrom_Sync(void)
{
    Cart_MapChr8K(discreteLatch & 3);
    Cart_MapPrg32K(0x8000, (discreteLatch >> 4) & 3);
}

static void Gnrom_Write(uint32_t a, uint8_t v)
{
    (void)a;
    discreteLatch = v & 0x33;
    Gnrom_Sync();
}

static void Gnrom_Power(void)
{
    Discrete_InstallReader();
    Bus_MapWriter(0x8000, 0xFFFF, Gnrom_Write);
    discreteLatch = 0;
    Gnrom_Sync();
}

static void Gnrom_Restore(int version)
{
    (void)version;
    Gnrom_Sync();
}

void Gnrom_Init(BoardRecord *record)
{
    record->Power = Gnrom_Power;
    Discrete_AddLatch();
    StateRestoreHook = Gnrom_Restore;
}

// ---- Legacy latch boards -------------------------------------------------------------

static void Latch_AddState(void)
{
    State_AddExtra(&latchByte, 1, 0, "LATC");
}

static void Board7_Write(uint32_t a, uint8_t v)
{
    (void)a;
    Legacy_SetPrg32K(v & 0xF);
    Legacy_SetOneScreen((v >> 4) & 1);
    latchByte = v;
}

void Board7_Init(void)
{
    Legacy_SetOneScreen(0);
    Legacy_SetPrg32K(0);
    Bus_MapWriter(0x8000, 0xFFFF, Board7_Write);
    Latch_AddState();
}

static void Board11_Write(uint32_t a, uint8_t v)
{
    (void)a;
    Legacy_SetPrg32K(v & 0xF);
    Legacy_SetChr8K((v >> 4) & 0xF);
    latchByte = v;
}

void Board11_Init(void)
{
    Legacy_SetPrg32K(0);
    Bus_MapWriter(0x8000, 0xFFFF, Board11_Write);
    Latch_AddState();
}

void Board144_Init(void)
{
    Legacy_SetPrg32K(0);
    Bus_MapWriter(0x8001, 0xFFFF, Board11_Write);
    Latch_AddState();
}

static void Board34_Write(uint32_t a, uint8_t v)
{
    switch (a) {
    case 0x7FFD:
        Legacy_SetPrg32K(v);
        break;
    case 0x7FFE:
        Legacy_SetChr4K(0x0000, v);
        break;
    case 0x7FFF:
        Legacy_SetChr4K(0x1000, v);
        break;
    default:
        if (a >= 0x8000)
            Legacy_SetPrg32K(v);
        break;
    }
}

void Board34_Init(void)
{
    Legacy_SetPrg32K(0);
    Bus_MapWriter(0x7FFD, 0xFFFF, Board34_Write);
}

static void Board66_Write(uint32_t a, uint8_t v)
{
    (void)a;
    Legacy_SetChr8K(v & 0xF);
    Legacy_SetPrg32K((v >> 4) & 0xF);
    latchByte = v;
}

void Board66_Init(void)
{
    Legacy_SetPrg32K(0);
    Bus_MapWriter(0x6000, 0xFFFF, Board66_Write);
    Latch_AddState();
}

static void Board70_Write(uint32_t a, uint8_t v)
{
    (void)a;
    Legacy_SetPrg16K(0x8000, v >> 4);
    Legacy_SetChr8K(v & 0xF);
    latchByte = v;
}

void Board70_Init(void)
{
    Bus_MapWriter(0x6000, 0xFFFF, Board70_Write);
    Latch_AddState();
}

static void Board78_Write(uint32_t a, uint8_t v)
{
    (void)a;
    Legacy_SetPrg16K(0x8000, v & 7);
    Legacy_SetChr8K(v >> 4);
    Legacy_SetOneScreen((v >> 3) & 1);
    latchByte = v;
}

void Board78_Init(void)
{
    Bus_MapWriter(0x8000, 0xFFFF, Board78_Write);
    Latch_AddState();
}

static void Board87_Write(uint32_t a, uint8_t v)
{
    (void)a;
    Legacy_SetChr8K((v >> 1) & 0x7F);
    latchByte = v;
}

void Board87_Init(void)
{
    Bus_MapWriter(0x6000, 0xFFFF, Board87_Write);
    Latch_AddState();
}

// Bit 0 clear: vertical; set: horizontal.
static void Board93_Write(uint32_t a, uint8_t v)
{
    (void)a;
    Legacy_SetPrg16K(0x8000, v >> 4);
    Legacy_SetMirroringInverted(v & 1);
    latchByte = v;
}

void Board93_Init(void)
{
    Bus_MapWriter(0x8000, 0xFFFF, Board93_Write);
    Latch_AddState();
}

static void Board94_Write(uint32_t a, uint8_t v)
{
    (void)a;
    Legacy_SetPrg16K(0x8000, (v >> 2) & 0x3F);
    latchByte = v;
}

void Board94_Init(void)
{
    Bus_MapWriter(0x8000, 0xFFFF, Board94_Write);
    Latch_AddState();
}

// Mapper 96: 32 KiB of CHR RAM in the pool's extra RAM. The 4 KiB at $0000 follows the
// quarter of the name table being fetched; $1000 shows the last 4 KiB of the 16 KiB half
// chosen by latch bit 2. The banks are not recorded: Board96_Sync is the restore.
static void Board96_Sync(void)
{
    Cart_MapPrg32K(0x8000, latchByte & 3);
    Cart_MapChrChip4K(CHIP_BOARD_RAM, 0x0000, (latchByte & 4) | board96NtBits);
    Cart_MapChrChip4K(CHIP_BOARD_RAM, 0x1000, (latchByte & 4) | 3);
}

static void Board96_Restore(int version)
{
    (void)version;
    Board96_Sync();
}

static void Board96_Write(uint32_t a, uint8_t v)
{
    (void)a;
    latchByte = v;
    Board96_Sync();
}

static void Board96_OnPpuAddress(uint32_t address)
{
    if ((address & 0x3000) != 0x2000)
        return;
    board96NtBits = (address >> 8) & 3;
    Cart_MapChrChip4K(CHIP_BOARD_RAM, 0x0000, (latchByte & 4) | board96NtBits);
}

void Board96_Init(void)
{
    Bus_MapWriter(0x8000, 0xFFFF, Board96_Write);
    PpuAddressHook = Board96_OnPpuAddress;
    State_AddExtra(&latchByte, 1, 0, "LATC");
    State_AddExtra(&board96NtBits, 1, 0, "LAVA");
    Cart_DefineChrChip(CHIP_BOARD_RAM, BoardMemoryPool + POOL_EXTRA_RAM, 32768, 1);
    board96NtBits = 0;
    latchByte = 0;
    Board96_Sync();
    Cart_SetMirroring(2);
    StateRestoreHook = Board96_Restore;
}

static void Board107_Write(uint32_t a, uint8_t v)
{
    (void)a;
    Legacy_SetPrg32K((v >> 1) & 3);
    Legacy_SetChr8K(v & 7);
}

void Board107_Init(void)
{
    Bus_MapWriter(0x8000, 0xFFFF, Board107_Write);
}

static void Board140_Write(uint32_t a, uint8_t v)
{
    (void)a;
    Legacy_SetChr8K(v & 0xF);
    Legacy_SetPrg32K((v >> 4) & 0xF);
}

void Board140_Init(void)
{
    Legacy_SetPrg32K(0);
    Bus_MapWriter(0x6000, 0x7FFF, Board140_Write);
}

static void Board152_Write(uint32_t a, uint8_t v)
{
    (void)a;
    Legacy_SetPrg16K(0x8000, (v >> 4) & 7);
    Legacy_SetChr8K(v & 0xF);
    Legacy_SetOneScreen((v >> 7) & 1);
    latchByte = v;
}

void Board152_Init(void)
{
    Legacy_SetOneScreen(0);
    Bus_MapWriter(0x6000, 0xFFFF, Board152_Write);
    Latch_AddState();
}

static void Board156_Write(uint32_t a, uint8_t v)
{
    if (a <= 0xC003)
        Legacy_SetChr1K((a & 3) * 0x400, v);
    else if (a >= 0xC008 && a <= 0xC00B)
        Legacy_SetChr1K(0x1000 + (a & 3) * 0x400, v);
    else if (a == 0xC010)
        Legacy_SetPrg16K(0x8000, v);
}

void Board156_Init(void)
{
    Legacy_SetOneScreen(0);
    Bus_MapWriter(0xC000, 0xC010, Board156_Write);
}

// Mapper 185: CHR is shown only while the register's low two bits are not 0; otherwise
// the PPU sees a bank of 0xFF bytes.
static void Board185_Sync(void)
{
    if (LegacyRegisterFile[0] & 3)
        Cart_MapChr8K(0);
    else
        Cart_MapChrChip8K(CHIP_BOARD_RAM, 0);
}

static void Board185_Restore(int version)
{
    (void)version;
    Board185_Sync();
}

static void Board185_Write(uint32_t a, uint8_t v)
{
    (void)a;
    LegacyRegisterFile[0] = v;
    Board185_Sync();
}

void Board185_Init(void)
{
    std::memset(BoardMemoryPool + POOL_EXTRA_RAM, 0xFF, 8192);
    LegacyRegisterFile[0] = 0;
    LegacyRestoreHook = Board185_Restore;
    Cart_DefineChrChip(CHIP_BOARD_RAM, BoardMemoryPool + POOL_EXTRA_RAM, 8192, 0);
    Board185_Sync();
    Bus_MapWriter(0x8000, 0xFFFF, Board185_Write);
}
