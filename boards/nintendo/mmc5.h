#pragma once
// The MMC5 board and its sound. It publishes Mmc5PpuLink (core/ppu/ppu.h) for the renderer;
// the frame loop clocks its line counter. The NSF player uses the sound, the ExRAM and the
// multiplier alone.

#include <cstdint>

#include "boards/board.h"

// The board's registers, one global record. The fields up to pcmControl are the nested
// state table, in its order; the rest are not in it (the four after the split entries are
// saved under tags of their own, see Mmc5_InitBoard).
struct Mmc5Registers {
    uint8_t prgRegs[4];                      // $5114-$5117; "PRGB"
    uint8_t chrRegsA[8];                     // $5120-$5127, the sprite set; "CHRA"
    uint8_t chrRegsB[4];                     // $5128-$512B, the background set; "CHRB"
    uint8_t wramPage;                        // $5113; "WRMP"
    uint8_t wramProtect[2];                  // $5102, $5103; "WRME"
    uint8_t lastChrSet;                      // 0 set A written last, 1 set B; "ABMD"
    uint8_t irqTarget;                       // $5203; "IRQS"
    uint8_t irqEnable;                       // $5204, bit 7 only; "IRQE"
    uint8_t exramControl;                    // $5104; "CHRM"
    uint8_t nametableMap;                    // $5105; "NTAM"
    uint8_t fillTile;                        // $5106; "NTFL"
    uint8_t fillAttribute;                   // $5107; "ATFL"
    uint16_t pulsePeriod[2];                 // $5002/$5003, $5006/$5007 (11 bits); "SDW0" "SDW1"
    uint8_t pulseControl[2];                 // $5000, $5004; "SDEV"
    uint8_t soundEnable;                     // $5015; "SDEN"
    uint8_t pulseRunning;                    // bit n: pulse n; "SDRU"
    uint8_t pcmValue;                        // $5011; "SDRW"
    uint8_t pcmControl;                      // $5010; "SDRC"

    uint8_t prgMode;                         // $5100; "M5PM"
    uint8_t chrMode;                         // $5101; "M5CM"
    uint8_t irqStatus;                       // bit 7 IRQ pending, bit 6 in frame; "M5IS"
    uint8_t lineCounter;                     // "M5LC"
    uint8_t multiplicand;                    // $5205; "M5MA"
    uint8_t multiplier;                      // $5206; "M5MB"
    uint8_t windowMapped[5];                 // $6000, $8000, $A000, $C000, $E000: readable
    uint8_t windowIsRom[4];                  // $8000-$E000: writes ignored
    uint8_t wramPageTable[8];                // 8 KiB bank of the WRAM per $5113 value, $FF none
};
extern Mmc5Registers mmc5;

// Set-up shared by every member of the family: wramKiB 0, 8, 16 or 32.
void Mmc5_InitBoard(BoardRecord *record, int wramKiB, int battery);
// The iNES work-RAM size in KiB by the CRC-32 of the ROM data: 16 or 32 for the games
// known to have more than 8 KiB (said in the log), else 8.
int Mmc5_DetectWramSize(uint32_t crc32);

void Mmc5_Power(void);
void Mmc5_RestoreState(int version);

// $4020-$5BFF (and $5205-$5206 installed again over the sound range).
void Mmc5_WriteRegister(uint32_t address, uint8_t value);
uint8_t Mmc5_ReadRegister(uint32_t address);
// $5C00-$5FFF.
void Mmc5_WriteExRam(uint32_t address, uint8_t value);
uint8_t Mmc5_ReadExRam(uint32_t address);
// $6000-$FFFF.
void Mmc5_WriteCpu(uint32_t address, uint8_t value);
uint8_t Mmc5_ReadCpu(uint32_t address);

// The only places that map: registers to page maps.
void Mmc5_SyncPrg(void);
void Mmc5_SyncSpriteChr(void);
void Mmc5_SyncBackgroundChr(void);
void Mmc5_MapWramPage(uint32_t window, int page);
void Mmc5_ResyncAll(void);

// From the frame loop for every visible line while rendering is on (0-239), and once at
// the end of every frame with 240.
void Mmc5_ClockScanline(int line);

// Sound: $5000-$5015. Mmc5_ResetSound picks the renderers for the sound unit's rate and
// quality (it is the OnRateChange hook).
void Mmc5_WriteSound(uint32_t address, uint8_t value);
void Mmc5_ResetSound(void);

// For the NSF player: the sound registers, the ExRAM ($5C00-$5FEF) and the multiplier.
void Mmc5_InitNsfSound(void);
void Mmc5_FreeNsfExRam(void);
