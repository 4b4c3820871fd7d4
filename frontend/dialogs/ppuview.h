#pragma once
// The PPU viewer window.
// Minimal body until this module is built: the viewer is never open.

// Host service: refreshes an open viewer.
void PpuView_Refresh(int redraw);
