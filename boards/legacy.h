#pragma once
// The legacy board interface: about two thirds of the iNES mapper numbers. Legacy_Power
// rebuilds the board at every power-on: common defaults (PRG at $8000-$FFFF, 8 KiB work
// RAM at $6000-$7FFF, CHR ROM or CHR RAM, IRQ state cleared), a common set of state
// entries, then the board's init from InesLegacyInitTable. Boards switch banks through
// the recording operations below, so one common restore rebuilds the mapping after a
// state load.

#include <cstdint>

// 32 bytes of BoardMemoryPool whose meaning is the board's (state entry "MPBY").
extern uint8_t *const LegacyRegisterFile;
// The 8 KiB PRG bank shown at $8000, $A000, $C000 and $E000 (state entry "PBL").
extern uint8_t *const BankRecordPrg;
// The 1 KiB CHR bank of each pattern page (state entries "CBL0".."CBL7").
extern uint16_t BankRecordChr[8];

struct LegacyIrqStateRecord {
    int32_t counter;                         // "IRQC"
    int32_t reloadLatch;                     // "IQL1"
    uint8_t control;                         // "IRQA", bits decided by the board
};
extern LegacyIrqStateRecord LegacyIrqState;

// Hook slots, all cleared at every power-on.
extern void (*LegacyResetHook)(void);        // soft reset, before the record's Reset
extern void (*LegacyCloseHook)(void);        // at close, after the ROM buffers are released
extern void (*LegacyRestoreHook)(int version); // after the recorded banks are re-applied

// The Power of every legacy iNES game.
void Legacy_Power(void);
// The StateRestoreHook Legacy_Power installs; a board may replace it.
void Legacy_RestoreState(int version);

// Recording mappings: map through the cartridge operations, then record the bank.
void Legacy_SetPrg8K(uint32_t address, int32_t bank);
void Legacy_SetPrg16K(uint32_t address, int32_t bank);
void Legacy_SetPrg32K(int32_t bank);         // always at $8000
void Legacy_SetChr1K(uint32_t address, int32_t bank);
void Legacy_SetChr2K(uint32_t address, int32_t bank);
void Legacy_SetChr4K(uint32_t address, int32_t bank);
void Legacy_SetChr8K(int32_t bank);
// The legacy CHR RAM: 1 KiB page (0-7) or 4 KiB half (0-1) at a pattern address. They
// write the page map directly, without a PPU catch-up.
void Legacy_SetChrRam1K(uint32_t address, int32_t page);
void Legacy_SetChrRam4K(uint32_t address, int32_t half);

// Mirroring; all do nothing on a four-screen image.
void Legacy_SetOneScreen(int n);             // n above 1 counts as 1
void Legacy_SetMirroring(int code);
void Legacy_SetMirroringInverted(int code);

uint8_t Legacy_ReadWram(uint32_t address);
void Legacy_SetWram(uint32_t address, uint8_t value);
