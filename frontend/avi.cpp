// Video capture into AVI files.
// Minimal body until this module is built.
#include "frontend/avi.h"

void Avi_WriteVideoFrame(const uint8_t *frameBuffer)
{
    (void)frameBuffer;
}

int Avi_IsCapturing(void)
{
    return 0;
}
