// boards/taito/taito.cpp: Taito's bank chips.
// Legacy rows: iNES 33 (TC0190), 48 (TC0190V: a line counter and its own mirroring
//              register), 80 (X1-005), 207 (X1-005 choosing the name table by CHR bank
//              bit 7) and 82 (X1-017).
// The X1 chips' internal RAM and its write protection are not emulated: those games keep
// no battery saves.
//
// Banks go through the recording operations, whose records Legacy_RestoreState replays
// after a state load; what the records cannot hold (the X1 mirroring and name-table
// selects, the X1-017 CHR arrangement) is derived from the register file by each board's
// _Sync, which is the only place that maps it.

#include <cstring>

#include "boards/board.h"
#include "boards/legacy.h"
#include "core/cart.h"
#include "core/ppu/ppu.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

static uint8_t taito48Mode;                  // 1 on mapper 48: $8000 leaves the mirroring alone
static uint8_t taito207Flag;                 // 1 on mapper 207
static uint8_t Taito207NametableSelect[8];   // one-screen select per 1 KiB pattern page
static uint8_t taito207LastPage;             // the pattern page fetched last
static int taito207Applied = -1;             // the one-screen select applied last, -1 none

// ---- Mappers 33 and 48 ------------------------------------------------------------------

// Decoded by A & $F003. $C000 and $E000 stay on the second-last and last 8 KiB banks.
static void Taito_WriteBanks(uint32_t a, uint8_t v)
{
    switch (a & 0xF003) {
    case 0x8000:
        if (!taito48Mode)
            Legacy_SetMirroringInverted((v >> 6) & 1); // 0 vertical, 1 horizontal
        Legacy_SetPrg8K(0x8000, v);
        break;
    case 0x8001:
        Legacy_SetPrg8K(0xA000, v);
        break;
    case 0x8002:
        Legacy_SetChr2K(0x0000, v);
        break;
    case 0x8003:
        Legacy_SetChr2K(0x0800, v);
        break;
    case 0xA000:
    case 0xA001:
    case 0xA002:
    case 0xA003:
        Legacy_SetChr1K(0x1000 + (a & 3) * 0x400, v);
        break;
    default:
        break;
    }
}

void Board33_Init(void)
{
    taito48Mode = 0;
    Bus_MapWriter(0x8000, 0xFFFF, Taito_WriteBanks);
}

// The line counter: latch in reloadLatch, counter, control 1 while counting.
static void Board48_WriteIrq(uint32_t a, uint8_t v)
{
    switch (a & 0xF003) {
    case 0xC000:
        LegacyIrqState.reloadLatch = v;
        break;
    case 0xC001:
        LegacyIrqState.counter = LegacyIrqState.reloadLatch;
        break;
    case 0xC002:
        LegacyIrqState.control = 1;
        break;
    case 0xC003:
        LegacyIrqState.control = 0;
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        break;
    case 0xE000:
        Legacy_SetMirroringInverted((v >> 6) & 1);
        break;
    default:
        break;
    }
}

// Counts up once per rendered line; the step from 255 raises the IRQ and stops counting.
// The counter is not reloaded: a game writes $C001 again before the next IRQ.
static void Board48_ClockLine(void)
{
    if (LegacyIrqState.control != 1)
        return;
    int32_t before = LegacyIrqState.counter & 0xFF;
    LegacyIrqState.counter = (before + 1) & 0xFF;
    if (before == 255) {
        Cpu_RaiseIrq(IRQ_SRC_EXTERNAL);
        LegacyIrqState.control = 0;
    }
}

void Board48_Init(void)
{
    taito48Mode = 1;
    Bus_MapWriter(0x8000, 0xFFFF, Taito_WriteBanks);
    Bus_MapWriter(0xC000, 0xFFFF, Board48_WriteIrq);
    LineIrqHook = Board48_ClockLine;
}

// ---- Mappers 80 and 207: X1-005 -----------------------------------------------------------
// Register file: byte 0 the $7EF6 value (bit 0 mirroring), bytes 8-13 the $7EF0-$7EF5
// values (CHR registers; bit 7 the name-table select of mapper 207).

static void X1005_SetOneScreen(int select)
{
    Legacy_SetOneScreen(select);
    taito207Applied = select;
}

// Mapper 80: $7EF6 bit 0 (0 horizontal, 1 vertical). Mapper 207: the selects of the eight
// pattern pages from bit 7 of the CHR registers, and the screen of the page fetched last.
static void X1005_Sync(void)
{
    if (!taito207Flag) {
        Legacy_SetMirroring(LegacyRegisterFile[0] & 1);
        return;
    }
    for (int page = 0; page < 8; page++) {
        int reg = page < 4 ? 8 + page / 2 : 10 + (page - 4);
        Taito207NametableSelect[page] = (LegacyRegisterFile[reg] >> 7) & 1;
    }
    X1005_SetOneScreen(Taito207NametableSelect[taito207LastPage & 7]);
}

// Only these exact addresses act. Every write in $4020-$7FFF reaches the handler, so the
// work RAM can no longer be written.
static void X1005_WriteRegister(uint32_t a, uint8_t v)
{
    switch (a) {
    case 0x7EF0:
    case 0x7EF1:
        LegacyRegisterFile[8 + (a & 1)] = v;
        Legacy_SetChr2K((a & 1) * 0x800, (v >> 1) & 63);
        break;
    case 0x7EF2:
    case 0x7EF3:
    case 0x7EF4:
    case 0x7EF5:
        LegacyRegisterFile[8 + (a - 0x7EF0)] = v;
        Legacy_SetChr1K(0x1000 + (a - 0x7EF2) * 0x400, v);
        break;
    case 0x7EF6:
        LegacyRegisterFile[0] = v;
        break;
    case 0x7EFA:
    case 0x7EFB:
        Legacy_SetPrg8K(0x8000, v);
        return;
    case 0x7EFC:
    case 0x7EFD:
        Legacy_SetPrg8K(0xA000, v);
        return;
    case 0x7EFE:
    case 0x7EFF:
        Legacy_SetPrg8K(0xC000, v);
        return;
    default:
        return;
    }
    X1005_Sync();
}

// After a state load the hook's memory of the screen it applied is void: the name tables
// may have been anything when the state was loaded.
static void X1005_RestoreState(int version)
{
    (void)version;
    taito207Applied = -1;
    X1005_Sync();
}

// Mapper 207 switches on the pattern fetch: the page of every fetch below $2000 chooses
// the screen.
static void Board207_OnPpuAddress(uint32_t address)
{
    if (address > 0x1FFF)
        return;
    taito207LastPage = uint8_t(address >> 10);
    int select = Taito207NametableSelect[taito207LastPage];
    if (select != taito207Applied)
        X1005_SetOneScreen(select);
}

void Board80_Init(void)
{
    Bus_MapWriter(0x4020, 0x7FFF, X1005_WriteRegister);
    LegacyRestoreHook = X1005_RestoreState;
    taito207Flag = 0;
}

void Board207_Init(void)
{
    Board80_Init();
    taito207Flag = 1;
    taito207Applied = -1;
    taito207LastPage = 0;
    std::memset(Taito207NametableSelect, 0, sizeof Taito207NametableSelect);
    PpuAddressHook = Board207_OnPpuAddress;
}

// ---- Mapper 82: X1-017 ------------------------------------------------------------------
// Register file: bytes 0-5 the $7EF0-$7EF5 values, byte 6 the control (bit 1 exchanges the
// pattern halves, bit 0 mirroring), bytes 8-10 the PRG banks of $7EFA-$7EFC.

static void X1017_SyncChr(void)
{
    uint32_t twoK = (LegacyRegisterFile[6] & 2) ? 0x1000 : 0x0000;
    uint32_t oneK = twoK ^ 0x1000;
    Legacy_SetChr2K(twoK, LegacyRegisterFile[0] >> 1);
    Legacy_SetChr2K(twoK + 0x800, LegacyRegisterFile[1] >> 1);
    for (uint32_t i = 0; i < 4; i++)
        Legacy_SetChr1K(oneK + i * 0x400, LegacyRegisterFile[2 + i]);
}

static void X1017_WriteRegister(uint32_t a, uint8_t v)
{
    switch (a) {
    case 0x7EF0:
    case 0x7EF1:
    case 0x7EF2:
    case 0x7EF3:
    case 0x7EF4:
    case 0x7EF5:
        LegacyRegisterFile[a & 7] = v;
        X1017_SyncChr();
        break;
    case 0x7EF6:
        LegacyRegisterFile[6] = v & 3;
        Legacy_SetMirroring(v & 1);          // 0 horizontal, 1 vertical
        X1017_SyncChr();
        break;
    case 0x7EFA:
    case 0x7EFB:
    case 0x7EFC: {
        uint32_t slot = a - 0x7EFA;
        uint8_t bank = (v >> 2) & 63;
        LegacyRegisterFile[8 + slot] = bank;
        Legacy_SetPrg8K(0x8000 + slot * 0x2000, bank);
        break;
    }
    default:
        break;
    }
}

void Board82_Init(void)
{
    Legacy_SetPrg8K(0xE000, -1);
    Bus_MapWriter(0x7EF0, 0x7EFC, X1017_WriteRegister);
}
