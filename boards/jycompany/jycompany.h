#pragma once
// The J.Y. Company chip's registers (boards/jycompany/jycompany.cpp), for the debugger
// and the tests. The boards' inits are declared in boards/board.h.

#include <cstdint>

struct JyCompanyState {
    uint8_t irqMode;                         // $C001: bits 0-1 clock source (2 PPU address
                                             // changes, else lines), bit 2 3-bit prescaler,
                                             // bits 6-7 direction (1 up, 2 down, else stopped)
    uint8_t irqPrescaler;                    // $C004
    uint8_t irqPrescalerSize;                // $C007, only stored
    uint8_t irqCounter;                      // $C005
    uint8_t irqXor;                          // $C006
    uint8_t irqEnabled;                      // $C000, $C002, $C003
    uint8_t mulOperands[2];                  // $5800, $5801
    uint8_t scratch;                         // $5803
    uint8_t control[4];                      // $D000-$D003
    uint8_t prgRegs[4];                      // $8000-$8003
    uint8_t chrLow[8];                       // $9000-$9007
    uint8_t chrHigh[8];                      // $A000-$A007
    uint16_t ntRegs[4];                      // $B000-$B003 low bytes, $B004-$B007 high bytes
    uint8_t tekker;                          // DIP value, bits 6-7
    uint32_t lastPpuAddress;                 // the PPU address hook's last value
};
extern JyCompanyState jyCompany;
