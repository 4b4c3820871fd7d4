// boards/namco/namco.cpp: boards on Namco's 108/109/118 bank chip (a command register at
// even addresses, a data register at odd ones).
// Legacy rows:    iNES 76 (2 KiB CHR banks), 88 (CHR split into a lower and an upper
//                 64 KiB), 154 (88 with one-screen mirroring).
// New-style rows: iNES 95 (the name table chosen by CHR bank bits).
//
// The legacy boards switch banks through the recording operations, whose records
// Legacy_RestoreState replays; mapper 95 keeps its registers and maps only in its _Sync.

#include <cstring>

#include "boards/board.h"
#include "boards/legacy.h"
#include "core/cart.h"
#include "core/ppu/ppu.h"
#include "core/state.h"
#include "cpu/bus.h"

uint8_t board76Command;                      // the last command byte; state entry "NCMD"
static uint8_t namco118OneScreen;            // 1 on mapper 154

// ---- Mapper 76 ------------------------------------------------------------------------------

// Decoded by A & $E001.
static void Board76_WriteRegister(uint32_t a, uint8_t v)
{
    switch (a & 0xE001) {
    case 0x8000:
        board76Command = v;
        break;
    case 0x8001:
        switch (board76Command & 7) {
        case 2:
        case 3:
        case 4:
        case 5:
            Legacy_SetChr2K(((board76Command & 7) - 2) * 0x800, v);
            break;
        case 6:
            Legacy_SetPrg8K((board76Command & 0x40) ? 0xC000 : 0x8000, v);
            break;
        case 7:
            Legacy_SetPrg8K(0xA000, v);
            break;
        default:
            break;
        }
        break;
    case 0xA000:
        Legacy_SetMirroringInverted(v & 1);  // 0 vertical, 1 horizontal
        break;
    default:
        break;
    }
}

// The command byte selects what the next data write does, so it is part of the state.
void Board76_Init(void)
{
    board76Command = 0;
    State_AddExtra(&board76Command, 1, 0, "NCMD");
    Bus_MapWriter(0x8000, 0xFFFF, Board76_WriteRegister);
}

// ---- Mappers 88 and 154: Namco 118 ------------------------------------------------------
// Register file byte 0: the last command.

// Decoded by A & $8001: the whole of $8000-$FFFF by A0. $C000 and $E000 stay on the
// second-last and last 8 KiB banks.
static void Namco118_WriteRegister(uint32_t a, uint8_t v)
{
    if (!(a & 1)) {
        LegacyRegisterFile[0] = v;
        if (namco118OneScreen)
            Legacy_SetOneScreen((v >> 6) & 1);
        return;
    }
    uint32_t command = LegacyRegisterFile[0] & 7;
    switch (command) {
    case 0:
    case 1:
        Legacy_SetChr2K(command * 0x800, (v >> 1) & 127);
        break;
    case 2:
    case 3:
    case 4:
    case 5:
        Legacy_SetChr1K(0x1000 + (command - 2) * 0x400, v | 0x40); // the upper 64 KiB
        break;
    default:
        Legacy_SetPrg8K(0x8000 + (command - 6) * 0x2000, v);
        break;
    }
}

void Board88_Init(void)
{
    namco118OneScreen = 0;
    Bus_MapWriter(0x8000, 0xFFFF, Namco118_WriteRegister);
}

void Board154_Init(void)
{
    namco118OneScreen = 1;
    Bus_MapWriter(0x8000, 0xFFFF, Namco118_WriteRegister);
}

// ---- Mapper 95 ------------------------------------------------------------------------------

// Registers 0 and 1 the 2 KiB banks, 2-5 the 6-bit values written for the 1 KiB banks,
// 6 and 7 those for the PRG banks.
uint8_t Board95Registers[8];
uint8_t board95Command;
uint8_t board95LastPage;                     // the 1 KiB pattern page fetched last
static uint8_t Board95NametableSelect[8];    // one-screen select per pattern page
static int board95Applied = -1;              // the one-screen select applied last, -1 none

static StateEntry Board95StateTable[] = {
    {Board95Registers, 8, "DREG"},
    {&board95Command, 1, "CMD"},
    {&board95LastPage, 1, "LAST"},
    {nullptr, 0, nullptr},
};

static void Board95_SetOneScreen(int select)
{
    Legacy_SetOneScreen(select);
    board95Applied = select;
}

// Pages 0-1 from bit 4 of register 0, pages 2-3 from bit 4 of register 1, pages 4-7 from
// bit 5 of registers 2-5; the screen of the page fetched last is applied at once.
static void Board95_SyncNametables(void)
{
    for (int page = 0; page < 4; page++)
        Board95NametableSelect[page] = (Board95Registers[page / 2] >> 4) & 1;
    for (int page = 4; page < 8; page++)
        Board95NametableSelect[page] = (Board95Registers[page - 2] >> 5) & 1;
    Board95_SetOneScreen(Board95NametableSelect[board95LastPage & 7]);
}

static void Board95_SyncAll(void)
{
    Cart_MapChr2K(0x0000, Board95Registers[0]);
    Cart_MapChr2K(0x0800, Board95Registers[1]);
    for (uint32_t i = 0; i < 4; i++)
        Cart_MapChr1K(0x1000 + i * 0x400, Board95Registers[2 + i] & 31);
    Cart_MapPrg8K(0x8000, Board95Registers[6]);
    Cart_MapPrg8K(0xA000, Board95Registers[7]);
    Cart_MapPrg8K(0xC000, 62);               // the last two banks of smaller images
    Cart_MapPrg8K(0xE000, 63);
    Board95_SyncNametables();
}

// Only A & $F001 = $8000 (command) and $8001 (data) act.
static void Board95_WriteRegister(uint32_t a, uint8_t v)
{
    if ((a & 0xF001) == 0x8000) {
        board95Command = v;
        return;
    }
    if ((a & 0xF001) != 0x8001)
        return;
    uint32_t command = board95Command & 7;
    if (command <= 1)
        Board95Registers[command] = (v >> 1) & 31;
    else
        Board95Registers[command] = v & 63;
    Board95_SyncAll();
}

// Pattern fetches choose the screen: the page of each fetch below $2000.
static void Board95_OnPpuAddress(uint32_t address)
{
    if (address > 0x1FFF)
        return;
    board95LastPage = uint8_t(address >> 10);
    int select = Board95NametableSelect[board95LastPage];
    if (select != board95Applied)
        Board95_SetOneScreen(select);
}

static void Board95_Power(void)
{
    std::memset(Board95Registers, 0x3F, sizeof Board95Registers);
    Board95Registers[0] = 31;
    Board95Registers[1] = 31;
    board95Applied = -1;
    Board95_SyncAll();
    Bus_MapReader(0x8000, 0xFFFF, Cart_Read);
    Bus_MapWriter(0x8000, 0xFFFF, Board95_WriteRegister);
}

static void Board95_RestoreState(int version)
{
    (void)version;
    board95Applied = -1;                     // the screen shown before the load is unknown
    Board95_SyncAll();
}

void Board95_Init(BoardRecord *record)
{
    record->Power = Board95_Power;
    State_AddExtra(Board95StateTable, -1, 0, nullptr);
    PpuAddressHook = Board95_OnPpuAddress;
    StateRestoreHook = Board95_RestoreState;
    board95Command = 0;
    board95LastPage = 0;
}
