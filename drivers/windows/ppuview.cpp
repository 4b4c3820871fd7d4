// The PPU viewer window.
// Minimal body until this module is built.
#include "drivers/windows/ppuview.h"

void PpuView_Refresh(int redraw)
{
    (void)redraw;
}
