// The processor's view of the picture unit: registers, palette and sprite memory, sprite
// DMA, power, reset and the save-state items. (Minimal bodies; being built.)
#include "core/ppu.h"

PpuState ppuState;
uint8_t PaletteRam[32];
uint8_t SpriteRam[256];

StateEntry PpuStateEntries[] = {
    { nullptr, 0, nullptr },
};

void Ppu_BeforeStateSave(void) {}
void Ppu_AfterStateLoad(void) {}

uint8_t Ppu_ReadOpenBus(uint32_t a) { (void)a; return ppuState.ioLatch; }
uint8_t Ppu_ReadStatus(uint32_t a) { (void)a; return ppuState.status; }
uint8_t Ppu_ReadData(uint32_t a) { (void)a; return ppuState.readBuffer; }
void Ppu_WriteCtrl(uint32_t a, uint8_t v) { (void)a; ppuState.ctrl = v; }
void Ppu_WriteMask(uint32_t a, uint8_t v) { (void)a; ppuState.mask = v; }
void Ppu_WriteStatus(uint32_t a, uint8_t v) { (void)a; ppuState.ioLatch = v; }
void Ppu_WriteOamAddr(uint32_t a, uint8_t v) { (void)a; ppuState.oamAddr = v; }
void Ppu_WriteOamData(uint32_t a, uint8_t v) { (void)a; (void)v; }
void Ppu_WriteScroll(uint32_t a, uint8_t v) { (void)a; (void)v; }
void Ppu_WriteAddr(uint32_t a, uint8_t v) { (void)a; (void)v; }
void Ppu_WriteData(uint32_t a, uint8_t v) { (void)a; (void)v; }
void Ppu_SpriteDma(uint32_t a, uint8_t v) { (void)a; (void)v; }

void Ppu_Power(void) { Ppu_Reset(); }
void Ppu_Reset(void) { ppuState = PpuState{}; ppuState.warmupFrames = 2; }
