// The PPU viewer window.
// Minimal body until this module is built.
#include "frontend/dialogs/ppuview.h"

void PpuView_Refresh(int redraw)
{
    (void)redraw;
}
