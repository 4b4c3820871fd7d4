#pragma once
// Registers of the boards only UNIF images name (boards/misc/unif_boards.cpp), open to the
// tests. Their inits are declared with the other boards in boards/board.h.

#include <cstdint>

// KONAMI-QTAI: R[(A >> 8) & $0F] for every write to $8000-$FFFF; R12 and R13 read back at
// $DC00 and $DD00. R2-R4 the 8 KiB banks at $8000-$DFFF (bit 6 the PRG chip), R5 the
// pattern arrangement, R10 the mirroring. The memories are allocated by the init and
// freed at close (null otherwise).
struct QtaiState {
    uint8_t regs[16];                        // state entry "REGS"
    uint8_t lowPage;                         // CHR RAM page shown at $0000; "QTLO"
    uint8_t *ramA;                           // 4 KiB at $6000-$6FFF, the battery area; "QTRA"
    uint8_t *ramB;                           // 4 KiB at $7000-$7FFF; "WRAM"
    uint8_t *chrRam;                         // 8 KiB, CHR chip CHIP_BOARD_RAM; "CHRRAM"
};
extern QtaiState qtaiState;

extern uint8_t dreamtechLatch;               // DREAMTECH01; "LATCH"
extern uint16_t board8157Latch;              // 8157: the last written address; "CMDREG"
extern uint16_t cc21Latch;                   // CC-21: the last written address; "ALATC"
extern uint8_t novelDiamondLatch;            // NovelDiamond9999999in1; "L1"
extern uint8_t supervisionL1, supervisionL2; // Supervision16in1; "L1", "L2"
