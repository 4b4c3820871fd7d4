#pragma once
// The MMC3 core: bank-select and bank-data registers, mirroring, the scanline IRQ
// counter, optional work RAM and optional CHR RAM, shared by the plain TxROM boards
// (iNES 4 and the UNIF T*ROM / HKROM names) and by every MMC3 variant. A variant calls
// Mmc3_InitBoard, then replaces some of the three mapping hook slots, the record's
// power or reset, or the core's write handlers, and keeps its own registers in
// extraRegs. The core never maps a bank itself: every PRG, CHR and mirroring change goes
// through the hook slots.

#include <cstdint>

#include "boards/board.h"

struct Mmc3State {
    uint8_t bankRegs[8];                     // R0-R7; state "REGS"
    uint8_t command;                         // last $8000 value: 0-2 register index, 6 PRG
                                             // mode, 7 CHR A12 inversion; state "CMD"
    uint8_t a000;                            // last mirroring value (bit 0); state "A000"
    uint8_t a001;                            // last $A001 value, only stored; state "A001"
    uint8_t irqReload;                       // $C001 written: reload at the next clock; "IRQR"
    uint8_t irqCounter;                      // "IRQC"
    uint8_t irqLatch;                        // $C000; "IRQL"
    uint8_t irqEnabled;                      // $E001 sets, $E000 clears; "IRQA"
    uint8_t extraRegs[5];                    // the variants' registers (their "EXPR")
    uint8_t commandWritten;                  // a variant's flag (its "CMDIN")
    uint8_t wramFlags;                       // bit 0 WRAM present, bit 1 battery-backed
    uint32_t wramSize;                       // bytes (1024 or 8192), 0 without WRAM
    uint8_t *wram;                           // null without WRAM
    uint32_t chrRamSize;                     // board-owned CHR RAM in bytes, 0 without
    uint8_t *chrRam;                         // board-owned CHR RAM, or null
};
extern Mmc3State mmc3State;

constexpr uint8_t MMC3_WRAM_PRESENT = 1;
constexpr uint8_t MMC3_WRAM_BATTERY = 2;

// Storage behind wram and chrRam: the board's memory is static, so setting a board up
// never fails for want of memory. A variant that needs CHR RAM of its own (up to 8 KiB)
// points chrRam into Mmc3ChrRamStore.
extern uint8_t Mmc3WramStore[8192];
extern uint8_t Mmc3ChrRamStore[8192];

// Mapping hook slots, set to the defaults by Mmc3_InitBoard and replaced by variants.
// PRG: one 8 KiB bank at $8000/$A000/$C000/$E000; the core passes the register value
// (or 254/255 for the second-last and last bank). Default: Cart_MapPrg8K(bank & $3F).
extern void (*Mmc3PrgBankHook)(uint32_t address, int32_t bank);
// CHR: one 1 KiB bank at a pattern address; default Cart_MapChr1K with the 8-bit bank.
extern void (*Mmc3ChrBankHook)(uint32_t address, int32_t bank);
// A $A000 write with the value's bit 0 (also called by the state restore with a000).
// Null: $A000 does nothing.
extern void (*Mmc3MirrorHook)(uint8_t value);

// The shared init. prgKiB and chrKiB describe the board (chrKiB 0: 8 KiB CHR RAM of the
// board's own, as CHR chip 0) and do not limit bank numbers: the chips' masks wrap them.
// wramKiB 0, 1 (at $7000-$7FFF, repeated four times) or 8 (at $6000-$7FFF); battery
// non-zero makes the WRAM the record's first battery area. Sets the hooks to their
// defaults, registers "WRAM", "CHRR" and the core's nested table, the record's Power,
// Reset and Close, the line hook (by the record's CRC-32) and the state-restore hook.
void Mmc3_InitBoard(BoardRecord *record, int prgKiB, int chrKiB, int wramKiB, int battery);

// For a variant's init, after Mmc3_InitBoard: a board-owned CHR RAM of size bytes (up to
// 8 KiB, in Mmc3ChrRamStore) as CHR chip CHIP_BOARD_RAM, registered as "CHRR" ("BCHR" when
// the loader's CHR RAM of an image without CHR ROM holds that tag). Power zero-fills it,
// close drops it.
void Mmc3_CreateChrRam(uint32_t size);

// iNES 4.
void Mmc3_InitStandardBoard(BoardRecord *record);
// UNIF TxROM boards: TEROM; TFROM and TR1ROM; TGROM; TKROM; TLROM and TVROM; TSROM;
// HKROM. (TLSROM, TKSROM and TQROM are MMC3 variants.)
void Terom_Init(BoardRecord *record);
void Tfrom_Init(BoardRecord *record);
void Tgrom_Init(BoardRecord *record);
void Tkrom_Init(BoardRecord *record);
void Tlrom_Init(BoardRecord *record);
void Tsrom_Init(BoardRecord *record);
void Hkrom_Init(BoardRecord *record);

// Power: installs the register writers over $8000-$FFFF and Cart_Read, mirroring
// vertical (directly, not through the hook), the WRAM handlers (zero-filled unless
// battery-backed), the registers reset, the board-owned CHR RAM zero-filled.
void Mmc3_Power(void);
// Mmc3_Power, then the header's mirroring (iNES 4).
void Mmc3_PowerStandard(void);
// Also the record's Reset: command, IRQ enable, latch and counter 0; R0-R7 = 0, 2, 4, 5,
// 6, 7, 0, 1; PRG and CHR re-applied. a000, a001 and irqReload stay.
void Mmc3_ResetRegisters(void);
void Mmc3_Close(void);
// StateRestoreHook: the mirror hook with a000, then PRG and CHR from command and R0-R7.
void Mmc3_RestoreState(int version);

// Handler of $8000-$BFFF (decoded by A & $E001). Variants also call it with a made-up
// address ($8000, $8001, $A000, $A001) to feed a translated value into the core.
void Mmc3_WriteBankRegister(uint32_t a, uint8_t v);
// Handler of $C000-$FFFF (decoded by A & $E001); also called by variants.
void Mmc3_WriteIrqRegister(uint32_t a, uint8_t v);

// Re-apply all PRG (bit 6 of the given command value) or all CHR banks (bit 7) through
// the hooks from the current bankRegs.
void Mmc3_SyncPrg(uint8_t commandValue);
void Mmc3_SyncChr(uint8_t commandValue);

// One step of the IRQ counter: reload from the latch when it is 0 or a reload is pending,
// else count down; reaching 0 from a non-zero value raises the IRQ when enabled.
void Mmc3_ClockIrqCounter(void);

// Line hooks (LineIrqHook): one clock per rendered line; two on line 238 or 240 for the
// games that need it.
void Mmc3_LineIrq(void);
void Mmc3_LineIrqTwiceAt238(void);
void Mmc3_LineIrqTwiceAt240(void);

// Mirroring hooks: the default stores a000 and sets vertical (0) or horizontal (1);
// Mmc3_RecordMirroring only stores a000, for boards whose nametables are chosen otherwise.
void Mmc3_SetMirroringDefault(uint8_t value);
void Mmc3_RecordMirroring(uint8_t value);

// WRAM handlers: index address - $6000, or address & $3FF for a 1 KiB WRAM.
uint8_t Mmc3_ReadWram(uint32_t address);
void Mmc3_WriteWram(uint32_t a, uint8_t v);
uint8_t Mmc3_ReadWram1K(uint32_t address);
void Mmc3_WriteWram1K(uint32_t a, uint8_t v);
