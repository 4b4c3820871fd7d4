// boards/misc/other.cpp: four small boards of no family.
// Legacy rows: iNES 71 (Camerica: a 16 KiB bank register and one-screen mirroring), 79
//              (AVE NINA-03/06: a register in the $4100 area), 99 (the VS UniSystem's own
//              bank switch on the controller strobe port) and 180 (a switchable 16 KiB
//              bank at $C000).
// Every bank goes through the recording operations; Legacy_RestoreState brings them back.

#include "boards/board.h"
#include "boards/legacy.h"
#include "cpu/bus.h"

// ---- Mapper 71 ----------------------------------------------------------------------------

// Decoded by A & $F000. Every write of $4020-$FFFF reaches it, so the work RAM can no
// longer be written.
static void Board71_WriteRegister(uint32_t a, uint8_t v)
{
    uint32_t area = a & 0xF000;
    if (area == 0x9000)
        Legacy_SetOneScreen((v >> 4) & 1);
    else if (area >= 0xC000)
        Legacy_SetPrg16K(0x8000, v);
}

void Board71_Init(void)
{
    Bus_MapWriter(0x4020, 0xFFFF, Board71_WriteRegister);
}

// ---- Mapper 79 ----------------------------------------------------------------------------

// Only exactly $4100 selects the PRG bank; every write it receives selects the CHR bank.
static void Board79_WriteRegister(uint32_t a, uint8_t v)
{
    if (a == 0x4100)
        Legacy_SetPrg32K((v >> 3) & 1);
    Legacy_SetChr8K(v);
}

void Board79_Init(void)
{
    Legacy_SetPrg32K(-1);
    Bus_MapWriter(0x8000, 0xFFFF, Board79_WriteRegister);
    Bus_MapWriter(0x4020, 0x5FFF, Board79_WriteRegister);
}

// ---- Mapper 99: bit 2 of the controller strobe switches CHR and the first 8 KiB ----------

static WriteHandler board99StrobeWriter;     // the $4016 handler found at power-on

static void Board99_WriteStrobe(uint32_t a, uint8_t v)
{
    int32_t b = (v >> 2) & 1;
    Legacy_SetChr8K(b);
    if (board99StrobeWriter)
        board99StrobeWriter(a, v);           // the pads still see the strobe
    Legacy_SetPrg8K(0x8000, 4 * b);
}

void Board99_Init(void)
{
    Legacy_SetPrg32K(0);
    WriteHandler current = Bus_GetWriter(0x4016);
    if (current != Board99_WriteStrobe)
        board99StrobeWriter = current;
    Bus_MapWriter(0x4016, 0x4016, Board99_WriteStrobe);
}

// ---- Mapper 180 ---------------------------------------------------------------------------

static void Board180_WriteRegister(uint32_t a, uint8_t v)
{
    (void)a;
    Legacy_SetPrg16K(0xC000, v);
}

void Board180_Init(void)
{
    Bus_MapWriter(0x8000, 0xFFFF, Board180_WriteRegister);
}
