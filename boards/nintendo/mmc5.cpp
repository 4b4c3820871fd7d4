// Minimal body until this module is built.
#include "boards/nintendo/mmc5.h"

void Mmc5_ClockScanline(int line)
{
    (void)line;
}
