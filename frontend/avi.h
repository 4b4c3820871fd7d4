#pragma once
// Video capture into AVI files.
// Minimal body until this module is built: no capture ever runs.

#include <cstdint>

// Host service: one unpaused frame (256 x 240 palette indices) for a running capture.
void Avi_WriteVideoFrame(const uint8_t *frameBuffer);
// Non-zero while a capture runs.
int Avi_IsCapturing(void);
