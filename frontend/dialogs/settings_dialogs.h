#pragma once
// The settings dialogs (video, palette, timing, GUI, directories) and the operations
// other modules share with them.
// Minimal body until this module is built: the shared operations only.

// The sprite limit ("eoptions" EOPT_NO_SPRITE_LIMIT) and the drawn lines to the core.
void VideoDlg_ApplyEmulationOptions(void);
// The thread priority of EOPT_HIGH_PRIORITY.
void Timing_ApplyPriority(void);
