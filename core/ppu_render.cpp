// The renderer: background by catch-up, sprites once per line. (Minimal bodies.)
#include "core/ppu.h"

void Ppu_Init(void) {}
void Ppu_RenderBackground(int32_t dot) { (void)dot; }
void Ppu_CheckSprite0Hit(int32_t dot) { (void)dot; }
void Ppu_IncrementVertical(void) {}
void Ppu_SetSpriteLimit(int noLimit) { (void)noLimit; }
void Ppu_SetLayerHiding(int hideSprites, int hideBackground) { (void)hideSprites; (void)hideBackground; }
void Ppu_GetLayerHiding(int *hideSprites, int *hideBackground)
{
    if (hideSprites) *hideSprites = 0;
    if (hideBackground) *hideBackground = 0;
}
