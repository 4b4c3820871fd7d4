#pragma once
// The MMC5 board and its sound. It publishes Mmc5PpuLink (core/ppu/ppu.h) for the renderer.

// From the frame loop for every visible line while rendering is on (0-239), and once at
// the end of every frame with 240.
void Mmc5_ClockScanline(int line);
