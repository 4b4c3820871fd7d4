// The frame loop: runs the processor in slices of PPU dots, vertical blank and NMI, the
// visible lines and the hook slots at their dots. (Minimal bodies; being built.)
#include "core/ppu.h"

void (*PpuAddressHook)(uint32_t address);
void (*LineIrqHook)(void);
void (*LineEndHook)(void);
void (*InputLineHook)(uint8_t *line, uint8_t *spriteLine, int32_t lineStartTime,
                      int32_t pixelsDone);
int32_t currentScanline;
int32_t linesPerFrame = 262;
int32_t EmphasisLineCounts[8];
Mmc5PpuLinkRecord Mmc5PpuLink;

void Ppu_SetVideoSystem(int pal) { linesPerFrame = pal ? 312 : 262; }
int Ppu_RunFrame(int skip) { return skip ? 0 : 1; }
void Ppu_CatchUp(void) {}
void Ppu_BeginLine(uint8_t *line) { (void)line; }
