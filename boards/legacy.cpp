// boards/legacy.cpp: the legacy board interface. Every legacy iNES game's Power; the
// defaults, the shared registers and bank records, and the restore that rebuilds the
// mapping from the records after a state load.

#include "boards/legacy.h"

#include <cstdio>
#include <cstring>

#include "boards/board.h"
#include "formats/ines.h"
#include "core/cart.h"
#include "core/cheat.h"
#include "core/driver.h"
#include "core/state.h"
#include "formats/vs.h"
#include "cpu/bus.h"

// Keeps the mapping of a legacy board reproducible: the Legacy_Set functions apply a bank to the
// cartridge and also note it in BankRecordPrg, BankRecordChr or cartMirroring. Legacy_Power clears
// this shared state, maps the defaults, registers the state entries and then runs the board's
// init. After a state load Legacy_RestoreState maps the banks again from the records. A bank
// mapped past these setters leaves no record, so a board doing that needs a restore of its own.
uint8_t *const LegacyRegisterFile = BoardMemoryPool + POOL_REGISTER_FILE;
uint8_t *const BankRecordPrg = BoardMemoryPool + POOL_BANK_RECORD_PRG;
uint16_t BankRecordChr[8];
LegacyIrqStateRecord LegacyIrqState;

void (*LegacyResetHook)(void);
void (*LegacyCloseHook)(void);
void (*LegacyRestoreHook)(int version);

static uint8_t *const legacyWorkRam = BoardMemoryPool + POOL_WORK_RAM;
static uint8_t *const legacyChrRam = BoardMemoryPool + POOL_CHR_RAM;

static const char *const LegacyChrRecordTags[8] = {"CBL0", "CBL1", "CBL2", "CBL3",
                                                   "CBL4", "CBL5", "CBL6", "CBL7"};

uint8_t Legacy_ReadWram(uint32_t address)
{
    return legacyWorkRam[(address - 0x6000) & 0x1FFF];
}

void Legacy_SetWram(uint32_t address, uint8_t value)
{
    legacyWorkRam[(address - 0x6000) & 0x1FFF] = value;
}

void Legacy_Power(void)
{
    int m = inesMapper;
    Bus_MapReader(0x8000, 0xFFFF, Cart_Read);

    // Cleared so that hooks of the previous game can't run for this one. The default restore is
    // set here, before init, because a board may replace it, as Board85_Init does.
    LegacyCloseHook = nullptr;
    LegacyResetHook = nullptr;
    LegacyRestoreHook = nullptr;
    StateRestoreHook = Legacy_RestoreState;

    Cart_MapPrgChip8K(1, 0x6000, 0);
    Bus_MapReader(0x6000, 0x7FFF, Legacy_ReadWram);
    Bus_MapWriter(0x6000, 0x7FFF, Legacy_SetWram);
    Cheat_AddRamPages(8, 0x6000, legacyWorkRam);

    LegacyIrqState.control = 0;
    LegacyIrqState.reloadLatch = 0;
    LegacyIrqState.counter = 0;

    // Every legacy board starts with zeroed registers, records, CHR RAM and extra RAM;
    // battery-backed work RAM, just loaded from its file, survives.
    if (inesHeader[6] & 2)
        std::memset(BoardMemoryPool + 0x2000, 0, BOARD_POOL_SIZE - 0x2000);
    else
        std::memset(BoardMemoryPool, 0, BOARD_POOL_SIZE);
    // This array lies outside BoardMemoryPool, so the memset above doesn't reach it.
    std::memset(BankRecordChr, 0, sizeof BankRecordChr);

    // Must follow the memset: BankRecordPrg lies in the pool, and clearing it now would lose the
    // records 0xFE and 0xFF that bank -1 leaves for $C000 and $E000.
    Legacy_SetPrg16K(0x8000, 0);
    Legacy_SetPrg16K(0xC000, -1);
    if (inesChrBanks)
        Legacy_SetChr8K(0);
    else
        Cart_MapChrMemory8K(legacyChrRam);

    State_ResetExtra(nullptr, nullptr);
    if (loadedGame && loadedGame->kind == GAME_KIND_VS)
        State_AddExtra(VsStateTable, -1, 0, nullptr);

    State_AddExtra(legacyWorkRam, 8192, 0, "WRAM");
    if (m == 6 || m == 69 || m == 85 || m == 96)
        State_AddExtra(BoardMemoryPool + POOL_EXTRA_RAM, 32768, 0, "MEXR");
    if ((!inesChrBanks || m == 6) && m != 96)
        State_AddExtra(legacyChrRam, 8192, 0, "CHRR");
    if (cartMirroring == 2)                  // four-screen by header, table or rule
        State_AddExtra(BoardMemoryPool + POOL_FOUR_SCREEN, 2048, 0, "EXNR");
    if (m != 0 && m != 96) {
        State_AddExtra(LegacyRegisterFile, 32, 0, "MPBY");
        State_AddExtra(&cartMirroring, 1, 0, "MIRR");
        State_AddExtra(&LegacyIrqState.counter, 4, 1, "IRQC");
        State_AddExtra(&LegacyIrqState.reloadLatch, 4, 1, "IQL1");
        State_AddExtra(&LegacyIrqState.control, 1, 0, "IRQA");
        State_AddExtra(BankRecordPrg, 4, 0, "PBL");
        for (int page = 0; page < 8; page++)
            State_AddExtra(&BankRecordChr[page], 2, 1, LegacyChrRecordTags[page]);
    }

    // Runs last, so a board can override every default above and append its own state entries. A
    // number outside 0-255 gives null instead of indexing past the table; mapper 0 may go without
    // an init, any other number then reports an error.
    LegacyInit init = m >= 0 && m < 256 ? InesLegacyInitTable[size_t(m)] : nullptr;
    if (init)
        init();
    else if (m != 0)
        Core_Error("iNES mapper #%d is not supported at all.", m);
}

void Legacy_RestoreState(int version)
{
    // Legacy_Power saves no bank records for mapper 0, so there is nothing loaded to apply.
    if (inesMapper == 0)
        return;
    for (uint32_t i = 0; i < 4; i++)
        Cart_MapPrg8K(0x8000 + 0x2000 * i, BankRecordPrg[i]);
    // Without CHR ROM the records aren't replayed here; the CHR mapping stays unless
    // LegacyRestoreHook changes it.
    if (inesChrBanks)
        for (uint32_t i = 0; i < 8; i++)
            Cart_MapChr1K(0x400 * i, BankRecordChr[i]);
    // "MIRR" is part of the state: re-apply it, or a loaded state could show the
    // nametables of the moment before the load. The lock still protects hard-wired images.
    if (cartMirroring != 2) {
        // One-screen is kept as 0x10 or 0x11 but passed on as 2 or 3: 0x11 gives 2 + 1 = 3.
        if (cartMirroring & 0x10)
            Cart_SetMirroring(2 + (cartMirroring & 1));
        else
            Cart_SetMirroring(cartMirroring);
    }
    // Comes after the default mapping so that the board has the last word.
    if (LegacyRestoreHook)
        LegacyRestoreHook(version);
}

void Legacy_SetPrg8K(uint32_t address, int32_t bank)
{
    Cart_MapPrg8K(address, bank);
    // One record per 8 KiB: $C000 gives 0x4000 >> 13 = 2. A bank below $8000 is mapped but not
    // recorded; without the test $6000 would wrap round to slot 3 and overwrite the record of
    // $E000.
    if (address >= 0x8000)
        BankRecordPrg[((address - 0x8000) >> 13) & 3] = uint8_t(bank);
}

// Recorded as two 8 KiB banks: bank 3 at $C000 puts 6 and 7 in slots 2 and 3.
void Legacy_SetPrg16K(uint32_t address, int32_t bank)
{
    Cart_MapPrg16K(address, bank);
    if (address >= 0x8000) {
        uint32_t first = ((address - 0x8000) >> 13) & 3;
        BankRecordPrg[first] = uint8_t(bank * 2);
        // At $E000 the second half has no slot left.
        if (first + 1 < 4)
            BankRecordPrg[first + 1] = uint8_t(bank * 2 + 1);
    }
}

void Legacy_SetPrg32K(int32_t bank)
{
    Cart_MapPrg32K(0x8000, bank);
    for (int i = 0; i < 4; i++)
        BankRecordPrg[i] = uint8_t(bank * 4 + i);
}

// Splits a bank of any size into 1 KiB records, since the restore maps 1 KiB at a time. A 4 KiB
// bank 3 at $1000 fills entries 4-7 with 12-15; pages beyond entry 7 are dropped.
static void Legacy_RecordChr(uint32_t address, int32_t bank, int pages)
{
    uint32_t first = (address >> 10) & 7;
    for (int i = 0; i < pages && first + uint32_t(i) < 8; i++)
        BankRecordChr[first + uint32_t(i)] = uint16_t(bank * pages + i);
}

void Legacy_SetChr1K(uint32_t address, int32_t bank)
{
    Cart_MapChr1K(address, bank);
    Legacy_RecordChr(address, bank, 1);
}

void Legacy_SetChr2K(uint32_t address, int32_t bank)
{
    Cart_MapChr2K(address, bank);
    Legacy_RecordChr(address, bank, 2);
}

void Legacy_SetChr4K(uint32_t address, int32_t bank)
{
    Cart_MapChr4K(address, bank);
    Legacy_RecordChr(address, bank, 4);
}

void Legacy_SetChr8K(int32_t bank)
{
    Cart_MapChr8K(bank);
    Legacy_RecordChr(0, bank, 8);
}

void Legacy_SetChrRam1K(uint32_t address, int32_t page)
{
    // Wraps the page within the 8 KiB of CHR RAM.
    page &= 7;
    Cart_MapChrMemoryBank1K(legacyChrRam, address & 0x1C00, page);
    BankRecordChr[(address >> 10) & 7] = uint16_t(page);
}

void Legacy_SetChrRam4K(uint32_t address, int32_t half)
{
    half &= 1;
    Cart_MapChrMemory4K(address & 0x1000, legacyChrRam + half * 0x1000);
    Legacy_RecordChr(address & 0x1000, half, 4);
}

void Legacy_SetOneScreen(int n)
{
    if (cartMirroring == 2)
        return;
    if (n > 1)
        n = 1;
    // Not stored as 2 + n, because 2 in cartMirroring means four-screen and would block every
    // later change.
    cartMirroring = uint8_t(0x10 | n);
    Cart_SetMirroring(2 + n);
}

void Legacy_SetMirroring(int code)
{
    if (cartMirroring == 2)
        return;
    cartMirroring = uint8_t(code);
    Cart_SetMirroring(code);
}

void Legacy_SetMirroringInverted(int code)
{
    if (cartMirroring == 2)
        return;
    // For boards whose bit has the opposite sense: 0 is stored and applied as 1, and 1 as 0.
    cartMirroring = uint8_t(code ^ 1);
    Cart_SetMirroring(code ^ 1);
}
