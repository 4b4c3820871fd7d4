#include "core/screenshot.h"

// Minimal bodies until this module is built.
uint32_t snapshotLastNumber;
int Video_SaveSnapshot(void) { return 0; }
int Png_WriteChunk(FILE *stream, uint32_t length, const char *type, const uint8_t *data)
{
    (void)stream; (void)length; (void)type; (void)data; return 0;
}
