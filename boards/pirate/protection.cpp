// boards/pirate/protection.cpp: two pirate boards that copy the MMC3's register layout
// ($8000 command, $8001 data, $C000/$C001 IRQ latch and reload, $E000/$E001 IRQ off and
// on) and add registers in the $5000 area whose answers the game programs read back and
// test. The answers are fixed by the cartridges' hardware.
// New-style rows: iNES 187 (fixed answers at $5000-$5FFF, a PRG register at $5000) and
//                 208 (a 256-entry XOR table at $5800-$5FFF, a 32 KiB PRG register at
//                 $4800).
//
// Both count lines by name-table fetches: an entry into name-table space (an address with
// A13 set after one without) is counted, and every 42nd entry (34 background tiles and 8
// sprite slots make a rendered line) clocks the IRQ counter. $2006/$2007 traffic counts
// too, and skipped frames stop it (kept as the boards always did).
//
// Every register, the fetch count and the IRQ state are part of a save state and cleared
// at every load, so neither a loaded state nor the previous game leaves its registers
// behind. A power cycle resets almost nothing, as on the cartridges.

#include <cstring>

#include "boards/board.h"
#include "boards/legacy.h"
#include "core/apu/apu.h"
#include "core/cart.h"
#include "core/ppu/ppu.h"
#include "core/state.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "formats/ines.h"

// The fetch-counted IRQ of both boards (counter, latch and enable in LegacyIrqState).
struct FetchCounter {
    int32_t fetchCount;
    uint32_t previousAddress;
};

static void FetchCounter_OnPpuAddress(FetchCounter *counter, uint32_t address)
{
    bool entry = (address & 0x2000) && !(counter->previousAddress & 0x2000);
    counter->previousAddress = address;
    if (!entry || ++counter->fetchCount < 42)
        return;
    counter->fetchCount = 0;
    if (!LegacyIrqState.control || LegacyIrqState.counter < 0)
        return;
    if (--LegacyIrqState.counter < 0)
        Cpu_RaiseIrq(IRQ_SRC_EXTERNAL);
}

// $C000-$FFFF of both boards, by A & $E001 ($8000-$BFFF is the caller's).
static void FetchCounter_Write(FetchCounter *counter, uint32_t reg, uint8_t v)
{
    switch (reg) {
    case 0xC000:
        LegacyIrqState.counter = v;
        LegacyIrqState.reloadLatch = v;
        break;
    case 0xC001:
        LegacyIrqState.counter = LegacyIrqState.reloadLatch;
        counter->fetchCount = 0;
        counter->previousAddress = 0;
        break;
    case 0xE000:
        LegacyIrqState.control = 0;
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        break;
    case 0xE001:
        LegacyIrqState.control = 1;
        break;
    default:
        break;
    }
}

// The name tables the loader settled on, for a state load before the game set its own.
static void Protection_LoaderMirroring(void)
{
    int32_t m = inesBoardRecord.Mirroring;
    if (m == 2)
        return;                              // four screens, locked by the loader
    Cart_SetMirroring(m <= 15 ? (m & 1) : (m & 1) + 2);
}

// ---- Mapper 187 ---------------------------------------------------------------------------

static uint8_t board187Expansion;            // the $5000 register
static uint8_t board187Command;
static uint8_t Board187Registers[8];
static uint8_t board187CommandPending;       // a $8000 write came and no $8001 yet
static uint8_t board187Protection;           // the $8003 value
static uint8_t board187LastWrite;            // the value of the latest $5000-$FFFF write
static uint8_t board187Mirroring;            // the last $A000 bit 0, $FF before the first
static uint8_t board187Override;             // the protection value whose bank is mapped, or 0
static FetchCounter board187Fetch;

static StateEntry Board187StateTable[] = {
    {&board187Expansion, 1, "B7EX"},
    {&board187Command, 1, "B7CM"},
    {Board187Registers, 8, "B7RG"},
    {&board187CommandPending, 1, "B7PD"},
    {&board187Protection, 1, "B7PR"},
    {&board187LastWrite, 1, "B7LW"},
    {&board187Mirroring, 1, "B7MI"},
    {&board187Override, 1, "B7OV"},
    {&board187Fetch.fetchCount, 4 | STATE_MULTIBYTE, "B7FC"},
    {&board187Fetch.previousAddress, 4 | STATE_MULTIBYTE, "B7PA"},
    {&LegacyIrqState.counter, 4 | STATE_MULTIBYTE, "B7IC"},
    {&LegacyIrqState.reloadLatch, 4 | STATE_MULTIBYTE, "B7IL"},
    {&LegacyIrqState.control, 1, "B7IA"},
    {nullptr, 0, nullptr},
};

// A $8001 write while $8003 holds $28 or $2A maps one more bank over the others.
static void Board187_ApplyOverride(void)
{
    if (board187Override == 0x28)
        Cart_MapPrg8K(0xC000, 23);
    else if (board187Override == 0x2A)
        Cart_MapPrg8K(0xA000, 15);
}

// CHR from the upper 256 KiB for the 2 KiB banks; no PRG swap mode. Maps directly.
static void Board187_Sync(void)
{
    board187Override = 0;
    uint32_t h = (board187Command & 0x80) ? 0x1000 : 0;
    Cart_MapChr2K(h, (Board187Registers[0] + 256) >> 1);
    Cart_MapChr2K(h ^ 0x800, (Board187Registers[1] + 256) >> 1);
    for (uint32_t i = 0; i < 4; i++)
        Cart_MapChr1K((h ^ 0x1000) + i * 0x400, Board187Registers[2 + i]);
    if (board187Expansion & 0x80) {
        if (board187Expansion & 0x20) {
            Cart_MapPrg32K(0x8000, (board187Expansion >> 1) & 15);
        } else {
            Cart_MapPrg16K(0x8000, board187Expansion & 31);
            Cart_MapPrg16K(0xC000, board187Expansion & 31);
        }
    } else {
        Cart_MapPrg8K(0x8000, Board187Registers[6]);
        Cart_MapPrg8K(0xA000, Board187Registers[7]);
        Cart_MapPrg8K(0xC000, -2);
        Cart_MapPrg8K(0xE000, -1);
    }
}

static void Board187_WriteLow(uint32_t a, uint8_t v)
{
    board187LastWrite = v;
    if (a == 0x5000)
        board187Expansion = v;
    Board187_Sync();
}

static void Board187_WriteHigh(uint32_t a, uint8_t v)
{
    board187LastWrite = v;
    switch (a) {
    case 0x8000:
        board187Protection = 0;
        board187Command = v;
        board187CommandPending = 1;
        break;
    case 0x8001:
        if (board187CommandPending) {
            Board187Registers[board187Command & 7] = v;
            Board187_Sync();
            board187CommandPending = 0;
        }
        if (board187Protection == 0x28 || board187Protection == 0x2A) {
            board187Override = board187Protection;
            Board187_ApplyOverride();
        }
        break;
    case 0x8003:
        board187Protection = v;
        break;
    case 0xA000:
        board187Mirroring = v & 1;
        Legacy_SetMirroringInverted(v & 1);
        break;
    case 0xC000:
    case 0xC001:
    case 0xE000:
    case 0xE001:
        FetchCounter_Write(&board187Fetch, a, v);
        break;
    default:
        break;
    }
}

static uint8_t Board187_ReadProtection(uint32_t address)
{
    (void)address;
    static const uint8_t Answers[4] = {0x83, 0x83, 0x42, 0x00};
    return Answers[board187LastWrite & 3];
}

static void Board187_OnPpuAddress(uint32_t address)
{
    FetchCounter_OnPpuAddress(&board187Fetch, address);
}

static void Board187_Power(void)
{
    Apu_WriteFrameCounter(0x4017, 0x40);     // frame IRQ inhibited
    Bus_MapWriter(0x5000, 0x7FFF, Board187_WriteLow);
    Bus_MapWriter(0x8000, 0xFFFF, Board187_WriteHigh);
    Bus_MapReader(0x5000, 0x5FFF, Board187_ReadProtection);
    Bus_MapReader(0x8000, 0xFFFF, Cart_Read);
    Board187_Sync();
}

static void Board187_Restore(int version)
{
    (void)version;
    uint8_t applied = board187Override;
    Board187_Sync();
    board187Override = applied;
    Board187_ApplyOverride();
    if (board187Mirroring <= 1)
        Legacy_SetMirroringInverted(board187Mirroring);
    else
        Protection_LoaderMirroring();
}

void Board187_Init(BoardRecord *record)
{
    board187Expansion = 0;
    board187Command = 0;
    std::memset(Board187Registers, 0, sizeof Board187Registers);
    board187CommandPending = 0;
    board187Protection = 0;
    board187LastWrite = 0;
    board187Mirroring = 0xFF;
    board187Override = 0;
    board187Fetch = FetchCounter{};
    LegacyIrqState = LegacyIrqStateRecord{};
    record->Power = Board187_Power;
    PpuAddressHook = Board187_OnPpuAddress;
    StateRestoreHook = Board187_Restore;
    State_AddExtra(Board187StateTable, -1, 0, nullptr);
}

// ---- Mapper 208 ---------------------------------------------------------------------------

static uint8_t board208Prg;                  // the 32 KiB bank
static uint8_t board208Index;                // the last value written to $5000-$57FF
static uint8_t Board208Protection[4];
static uint8_t board208Command;
static uint8_t Board208ChrRegisters[8];
static FetchCounter board208Fetch;

static StateEntry Board208StateTable[] = {
    {&board208Prg, 1, "B8PR"},
    {&board208Index, 1, "B8IX"},
    {Board208Protection, 4, "B8PT"},
    {&board208Command, 1, "B8CM"},
    {Board208ChrRegisters, 8, "B8CR"},
    {&board208Fetch.fetchCount, 4 | STATE_MULTIBYTE, "B8FC"},
    {&board208Fetch.previousAddress, 4 | STATE_MULTIBYTE, "B8PA"},
    {&LegacyIrqState.counter, 4 | STATE_MULTIBYTE, "B8IC"},
    {&LegacyIrqState.reloadLatch, 4 | STATE_MULTIBYTE, "B8IL"},
    {&LegacyIrqState.control, 1, "B8IA"},
    {nullptr, 0, nullptr},
};

// Row = high nibble of the index, column = low nibble.
// clang-format off
static const uint8_t Board208XorTable[256] = {
    //  0     1     2     3     4     5     6     7     8     9     A     B     C     D     E     F
    0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x49, 0x19, 0x09, 0x59, 0x49, 0x19, 0x09, // 0x
    0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x51, 0x41, 0x11, 0x01, 0x51, 0x41, 0x11, 0x01, // 1x
    0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x49, 0x19, 0x09, 0x59, 0x49, 0x19, 0x09, // 2x
    0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x51, 0x41, 0x11, 0x01, 0x51, 0x41, 0x11, 0x01, // 3x
    0x00, 0x10, 0x40, 0x50, 0x00, 0x10, 0x40, 0x50, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 4x
    0x08, 0x18, 0x48, 0x58, 0x08, 0x18, 0x48, 0x58, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 5x
    0x00, 0x10, 0x40, 0x50, 0x00, 0x10, 0x40, 0x50, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 6x
    0x08, 0x18, 0x48, 0x58, 0x08, 0x18, 0x48, 0x58, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 7x
    0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x58, 0x48, 0x18, 0x08, 0x58, 0x48, 0x18, 0x08, // 8x
    0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x50, 0x40, 0x10, 0x00, 0x50, 0x40, 0x10, 0x00, // 9x
    0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x58, 0x48, 0x18, 0x08, 0x58, 0x48, 0x18, 0x08, // Ax
    0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x50, 0x40, 0x10, 0x00, 0x50, 0x40, 0x10, 0x00, // Bx
    0x01, 0x11, 0x41, 0x51, 0x01, 0x11, 0x41, 0x51, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // Cx
    0x09, 0x19, 0x49, 0x59, 0x09, 0x19, 0x49, 0x59, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // Dx
    0x01, 0x11, 0x41, 0x51, 0x01, 0x11, 0x41, 0x51, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // Ex
    0x09, 0x19, 0x49, 0x59, 0x09, 0x19, 0x49, 0x59, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // Fx
};
// clang-format on

static void Board208_Sync(void)
{
    Cart_MapPrg32K(0x8000, board208Prg);
    Cart_MapChr2K(0x0000, Board208ChrRegisters[0] >> 1);
    Cart_MapChr2K(0x0800, Board208ChrRegisters[1] >> 1);
    for (uint32_t i = 0; i < 4; i++)
        Cart_MapChr1K(0x1000 + i * 0x400, Board208ChrRegisters[2 + i]);
}

static void Board208_WritePrg(uint32_t a, uint8_t v)
{
    (void)a;
    board208Prg = uint8_t((v & 1) | ((v >> 3) & 2));
    Cart_MapPrg32K(0x8000, board208Prg);
}

static void Board208_WriteProtection(uint32_t a, uint8_t v)
{
    if (a < 0x5800)
        board208Index = v;
    else
        Board208Protection[a & 3] = v ^ Board208XorTable[board208Index];
}

static uint8_t Board208_ReadProtection(uint32_t a)
{
    return Board208Protection[a & 3];
}

// $A000 has no function: the mirroring stays as the loader set it.
static void Board208_WriteHigh(uint32_t a, uint8_t v)
{
    uint32_t reg = a & 0xE001;
    switch (reg) {
    case 0x8000:
        board208Command = v;
        break;
    case 0x8001:
        Board208ChrRegisters[board208Command & 7] = v;   // 6 and 7 are stored only
        Board208_Sync();
        break;
    default:
        FetchCounter_Write(&board208Fetch, reg, v);
        break;
    }
}

static void Board208_OnPpuAddress(uint32_t address)
{
    FetchCounter_OnPpuAddress(&board208Fetch, address);
}

static void Board208_Power(void)
{
    board208Prg = 3;
    Board208_Sync();
    Bus_MapWriter(0x4800, 0x4FFF, Board208_WritePrg);
    Bus_MapWriter(0x5000, 0x5FFF, Board208_WriteProtection);
    Bus_MapWriter(0x8000, 0xFFFF, Board208_WriteHigh);
    Bus_MapReader(0x5800, 0x5FFF, Board208_ReadProtection);
    Bus_MapReader(0x8000, 0xFFFF, Cart_Read);
}

static void Board208_Restore(int version)
{
    (void)version;
    Board208_Sync();
    Protection_LoaderMirroring();
}

void Board208_Init(BoardRecord *record)
{
    board208Prg = 3;
    board208Index = 0;
    std::memset(Board208Protection, 0, sizeof Board208Protection);
    board208Command = 0;
    std::memset(Board208ChrRegisters, 0, sizeof Board208ChrRegisters);
    board208Fetch = FetchCounter{};
    LegacyIrqState = LegacyIrqStateRecord{};
    record->Power = Board208_Power;
    PpuAddressHook = Board208_OnPpuAddress;
    StateRestoreHook = Board208_Restore;
    State_AddExtra(Board208StateTable, -1, 0, nullptr);
}
