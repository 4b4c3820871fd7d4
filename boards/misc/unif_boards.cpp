// boards/misc/unif_boards.cpp: small boards that only UNIF images name. Their images
// often split PRG over several chunks, which the UNIF loader defines as PRG chips 0-15,
// and several of these boards address those chips directly.
// Rows: UNIF "MARIO1-MALEE2" "CC-21" "8157" "Supervision16in1" "NovelDiamond9999999in1"
//       "DREAMTECH01" "KONAMI-QTAI".
// All are new-style boards: set up once at load, banks re-derived after a state load.

#include "boards/misc/unif_boards.h"

#include <cstring>

#include "boards/board.h"
#include "core/cart.h"
#include "core/files/bytes.h"
#include "core/state.h"
#include "cpu/bus.h"

// ---- DREAMTECH01: a 3-bit latch at $5020 selects the 16 KiB bank at $8000 ---------------

uint8_t dreamtechLatch;                      // state entry "LATCH" (stored "LATC")

static void Dreamtech_Sync(void)
{
    Cart_MapPrg16K(0x8000, dreamtechLatch);
    Cart_MapPrg16K(0xC000, 8);
}

static void Dreamtech_Write(uint32_t a, uint8_t v)
{
    (void)a;                                 // $5020 only
    dreamtechLatch = v & 7;
    Dreamtech_Sync();
}

static void Dreamtech_Power(void)
{
    dreamtechLatch = 0;
    Bus_MapReader(0x8000, 0xFFFF, Cart_Read);
    Bus_MapWriter(0x5020, 0x5020, Dreamtech_Write);
    Cart_MapChr8K(0);
    Dreamtech_Sync();
}

static void Dreamtech_Restore(int version)
{
    (void)version;
    Dreamtech_Sync();
}

void Dreamtech01_Init(BoardRecord *record)
{
    record->Power = Dreamtech_Power;
    dreamtechLatch = 0;
    State_AddExtra(&dreamtechLatch, 1, 0, "LATCH");
    StateRestoreHook = Dreamtech_Restore;
}

// ---- KONAMI-QTAI: sixteen registers, 8 KiB PRG banks of two chips, CHR RAM and ROM ------

QtaiState qtaiState;

static StateEntry QtaiStateTable[3];

// With R5 bit 6 set only $1000-$1FFF changes (to CHR ROM), and $0000-$0FFF keeps the
// RAM page shown last; lowPage remembers it, so a state load brings that page back.
static void Qtai_Sync(void)
{
    const uint8_t *r = qtaiState.regs;
    if (r[5] & 0x40) {
        Cart_MapChrChip4K(CHIP_BOARD_RAM, 0x0000, qtaiState.lowPage);
        Cart_MapChrChip4K(CHIP_CHR_ROM, 0x1000, r[5] & 0x3F);
    } else {
        qtaiState.lowPage = r[5] & 1;        // the 8 KiB RAM keeps one page bit
        Cart_MapChrChip4K(CHIP_BOARD_RAM, 0x0000, r[5]);
        Cart_MapChrChip4K(CHIP_BOARD_RAM, 0x1000, r[5] ^ 1);
    }
    Cart_MapPrgChip8K((r[2] >> 6) & 1, 0x8000, r[2] & 0x3F);
    Cart_MapPrgChip8K((r[3] >> 6) & 1, 0xA000, r[3] & 0x3F);
    Cart_MapPrgChip8K((r[4] >> 6) & 1, 0xC000, r[4] & 0x3F);
    Cart_MapPrgChip8K(1, 0xE000, -1);
    Cart_SetMirroring(r[10] & 3);
}

static void Qtai_Write(uint32_t a, uint8_t v)
{
    qtaiState.regs[(a >> 8) & 0x0F] = v;
    Qtai_Sync();
}

static uint8_t Qtai_ReadRegister(uint32_t address)
{
    return qtaiState.regs[(address >> 8) & 0x0F];   // $DC00: R12, $DD00: R13
}

static uint8_t Qtai_ReadRam(uint32_t address)
{
    return (address & 0x1000 ? qtaiState.ramB : qtaiState.ramA)[address & 0x0FFF];
}

static void Qtai_WriteRam(uint32_t a, uint8_t v)
{
    (a & 0x1000 ? qtaiState.ramB : qtaiState.ramA)[a & 0x0FFF] = v;
}

static void Qtai_Power(void)
{
    Cart_MapChrMemory8K(qtaiState.chrRam);
    qtaiState.lowPage = 0;
    Bus_MapReader(0x8000, 0xFFFF, Cart_Read);
    Bus_MapWriter(0x8000, 0xFFFF, Qtai_Write);
    Bus_MapReader(0xDC00, 0xDC00, Qtai_ReadRegister);
    Bus_MapReader(0xDD00, 0xDD00, Qtai_ReadRegister);
    Bus_MapReader(0x6000, 0x7FFF, Qtai_ReadRam);
    Bus_MapWriter(0x6000, 0x7FFF, Qtai_WriteRam);
    Qtai_Sync();
}

static void Qtai_Restore(int version)
{
    (void)version;
    Qtai_Sync();
}

static void Qtai_Close(void)
{
    Mem_Free(qtaiState.chrRam);
    Mem_Free(qtaiState.ramA);
    Mem_Free(qtaiState.ramB);
    qtaiState.chrRam = qtaiState.ramA = qtaiState.ramB = nullptr;
}

void KonamiQtai_Init(BoardRecord *record)
{
    std::memset(qtaiState.regs, 0, sizeof qtaiState.regs);
    qtaiState.lowPage = 0;
    qtaiState.chrRam = static_cast<uint8_t *>(Mem_AllocOrExit(8192));
    qtaiState.ramA = static_cast<uint8_t *>(Mem_AllocOrExit(4096));
    qtaiState.ramB = static_cast<uint8_t *>(Mem_AllocOrExit(4096));
    std::memset(qtaiState.chrRam, 0, 8192);
    std::memset(qtaiState.ramA, 0, 4096);
    std::memset(qtaiState.ramB, 0, 4096);
    Cart_DefineChrChip(CHIP_BOARD_RAM, qtaiState.chrRam, 8192, 1);
    record->Power = Qtai_Power;
    record->Close = Qtai_Close;
    if (record->Battery) {
        record->SaveArea[0] = qtaiState.ramA;
        record->SaveSize[0] = 4096;
    }
    // "CHRRAM" is stored as "CHRR", the UNIF loader's own tag for the CHR RAM of an image
    // without CHR data: then the board's RAM takes a tag of its own, so neither loads
    // into the other.
    State_AddExtra(qtaiState.chrRam, 8192, 0, loaderChrRam ? "QTCR" : "CHRRAM");
    QtaiStateTable[0] = StateEntry{qtaiState.regs, 16, "REGS"};
    QtaiStateTable[1] = StateEntry{qtaiState.ramB, 4096, "WRAM"};
    QtaiStateTable[2] = StateEntry{nullptr, 0, nullptr};
    State_AddExtra(QtaiStateTable, -1, 0, nullptr);
    State_AddExtra(qtaiState.ramA, 4096, 0, "QTRA");
    State_AddExtra(&qtaiState.lowPage, 1, 0, "QTLO");
    StateRestoreHook = Qtai_Restore;
}

// ---- 8157: the written address is the register ------------------------------------------

// Bits 5-6 the PRG chip, 2-4 its 16 KiB bank at $8000, bit 9 the last bank (else bank 0)
// at $C000, bit 1 clear vertical, bit 8 set: the ROM reads as $FF.
uint16_t board8157Latch;                     // state entry "CMDREG"
static StateEntry Board8157StateTable[] = {
    {&board8157Latch, 2 | STATE_MULTIBYTE, "CMDREG"},
    {nullptr, 0, nullptr},
};

static void Board8157_Sync(void)
{
    int chip = (board8157Latch >> 5) & 3;
    Cart_MapPrgChip16K(chip, 0x8000, (board8157Latch >> 2) & 7);
    Cart_MapPrgChip16K(chip, 0xC000, (board8157Latch & 0x200) ? -1 : 0);
    Cart_SetMirroring(((board8157Latch >> 1) & 1) ^ 1);
}

static void Board8157_Write(uint32_t a, uint8_t v)
{
    (void)v;
    board8157Latch = uint16_t(a);
    Board8157_Sync();
}

static uint8_t Board8157_Read(uint32_t address)
{
    return (board8157Latch & 0x100) ? 0xFF : Cart_Read(address);
}

static void Board8157_Reset(void)
{
    board8157Latch = 0;
    Board8157_Sync();
}

static void Board8157_Power(void)
{
    Cart_MapChr8K(0);
    Bus_MapWriter(0x8000, 0xFFFF, Board8157_Write);
    Bus_MapReader(0x8000, 0xFFFF, Board8157_Read);
    Board8157_Reset();
}

static void Board8157_Restore(int version)
{
    (void)version;
    Board8157_Sync();
}

void Board8157_Init(BoardRecord *record)
{
    record->Power = Board8157_Power;
    record->Reset = Board8157_Reset;
    board8157Latch = 0;
    State_AddExtra(Board8157StateTable, -1, 0, nullptr);
    StateRestoreHook = Board8157_Restore;
}

// ---- CC-21: the written address picks the CHR bank (bit 0) and the screen (bit 1) -------

uint16_t cc21Latch;                          // state entry "ALATC"

static void Cc21_Sync(void)
{
    Cart_MapChr8K(cc21Latch & 1);
    Cart_SetMirroring(MIRROR_SINGLE_A + ((cc21Latch >> 1) & 1));
}

static void Cc21_Write(uint32_t a, uint8_t v)
{
    (void)v;
    cc21Latch = uint16_t(a);
    Cc21_Sync();
}

static void Cc21_Power(void)
{
    Cart_MapPrg32K(0x8000, 0);
    Cart_MapChr8K(0);
    Bus_MapReader(0x8000, 0xFFFF, Cart_Read);
    Bus_MapWriter(0x8000, 0xFFFF, Cc21_Write);
}

static void Cc21_Restore(int version)
{
    (void)version;
    Cc21_Sync();
}

void Cc21_Init(BoardRecord *record)
{
    record->Power = Cc21_Power;
    cc21Latch = 0;
    State_AddExtra(&cc21Latch, 2, 1, "ALATC");
    StateRestoreHook = Cc21_Restore;
}

// ---- MARIO1-MALEE2: fixed banks, 2 KiB of RAM at $7000 and PRG chip 1 at $6000 ----------

static uint8_t *malee2Ram;                   // 2 KiB, PRG chip CHIP_BOARD_RAM; "RAM"

static void Malee2_Map(void)
{
    Cart_MapPrgChip2K(CHIP_BOARD_RAM, 0x7000, 0);
    Cart_MapPrgChip2K(1, 0x6000, 0);
    Cart_MapPrgChip32K(0, 0x8000, 0);
    Cart_MapChr8K(0);
}

static void Malee2_Power(void)
{
    Malee2_Map();
    Bus_MapReader(0x8000, 0xFFFF, Cart_Read);
    Bus_MapReader(0x6000, 0x67FF, Cart_Read);
    Bus_MapReader(0x7000, 0x77FF, Cart_Read);
    Bus_MapWriter(0x7000, 0x77FF, Cart_Write);
}

static void Malee2_Restore(int version)
{
    (void)version;
    Malee2_Map();
}

static void Malee2_Close(void)
{
    Mem_Free(malee2Ram);
    malee2Ram = nullptr;
}

void Mario1Malee2_Init(BoardRecord *record)
{
    malee2Ram = static_cast<uint8_t *>(Mem_AllocOrExit(2048));
    std::memset(malee2Ram, 0, 2048);
    Cart_DefinePrgChip(CHIP_BOARD_RAM, malee2Ram, 2048, 1);
    record->Power = Malee2_Power;
    record->Close = Malee2_Close;
    State_AddExtra(malee2Ram, 2048, 0, "RAM");
    StateRestoreHook = Malee2_Restore;
}

// ---- NovelDiamond9999999in1: the written address's low byte picks both banks ------------

uint8_t novelDiamondLatch;                   // state entry "L1"

static void NovelDiamond_Sync(void)
{
    Cart_MapPrg32K(0x8000, novelDiamondLatch & 3);
    Cart_MapChr8K(novelDiamondLatch & 7);
}

static void NovelDiamond_Write(uint32_t a, uint8_t v)
{
    (void)v;
    novelDiamondLatch = uint8_t(a);
    NovelDiamond_Sync();
}

static void NovelDiamond_Power(void)
{
    Bus_MapWriter(0x8000, 0xFFFF, NovelDiamond_Write);
    Bus_MapReader(0x8000, 0xFFFF, Cart_Read);
    Cart_MapPrg32K(0x8000, 0);               // the latch keeps its value
    Cart_MapChr8K(0);
}

static void NovelDiamond_Restore(int version)
{
    (void)version;
    NovelDiamond_Sync();
}

void NovelDiamond_Init(BoardRecord *record)
{
    record->Power = NovelDiamond_Power;
    novelDiamondLatch = 0;
    State_AddExtra(&novelDiamondLatch, 1, 0, "L1");
    StateRestoreHook = NovelDiamond_Restore;
}

// ---- Supervision16in1: a menu in PRG chip 4, games in chips 0-3 --------------------------

// L1 ($6000-$7FFF, locked once bit 4 is set): bits 0-1 the 128 KiB block, 2-3 the PRG
// chip, 4 game mode, 5 horizontal mirroring. L2 ($8000-$FFFF): the 16 KiB bank within the
// block.
uint8_t supervisionL1;                       // state entry "L1"
uint8_t supervisionL2;                       // state entry "L2"

static void Supervision_Sync(void)
{
    int chip = (supervisionL1 >> 2) & 3;
    int block = supervisionL1 & 3;
    Cart_MapPrgChip8K(chip, 0x6000, block * 16 + 15);
    if (supervisionL1 & 0x10) {
        Cart_MapPrgChip16K(chip, 0x8000, (block << 3) | (supervisionL2 & 7));
        Cart_MapPrgChip16K(chip, 0xC000, block * 8 + 7);
    } else {
        Cart_MapPrgChip32K(4, 0x8000, 0);
    }
    Cart_SetMirroring((supervisionL1 & 0x20) ? MIRROR_HORIZONTAL : MIRROR_VERTICAL);
}

static void Supervision_WriteLow(uint32_t a, uint8_t v)
{
    (void)a;
    if (supervisionL1 & 0x10)
        return;
    supervisionL1 = v;
    Supervision_Sync();
}

static void Supervision_WriteHigh(uint32_t a, uint8_t v)
{
    (void)a;
    supervisionL2 = v;
    Supervision_Sync();
}

static void Supervision_Power(void)
{
    Bus_MapReader(0x6000, 0xFFFF, Cart_Read);
    Bus_MapWriter(0x6000, 0x7FFF, Supervision_WriteLow);
    Bus_MapWriter(0x8000, 0xFFFF, Supervision_WriteHigh);
    supervisionL1 = supervisionL2 = 0;
    Cart_MapPrgChip32K(4, 0x8000, 0);
    Cart_MapChr8K(0);
}

static void Supervision_Restore(int version)
{
    (void)version;
    Supervision_Sync();
}

void Supervision16in1_Init(BoardRecord *record)
{
    record->Power = Supervision_Power;
    supervisionL1 = supervisionL2 = 0;
    State_AddExtra(&supervisionL1, 1, 0, "L1");
    State_AddExtra(&supervisionL2, 1, 0, "L2");
    StateRestoreHook = Supervision_Restore;
}
