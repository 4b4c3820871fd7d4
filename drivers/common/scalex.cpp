// Scale2x and Scale3x on 8-bit pixels.
#include "drivers/common/scalex.h"

void Scale2x_Scale(const uint8_t *, int, uint8_t *, int, int, int) {}
void Scale3x_Scale(const uint8_t *, int, uint8_t *, int, int, int) {}
