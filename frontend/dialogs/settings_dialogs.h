#pragma once
// The settings dialogs (video, palette, timing, GUI, directories) and the operations
// other modules share with them.
// Minimal body until this module is built: the shared operations only.

// The sprite limit ("eoptions" EOPT_NO_SPRITE_LIMIT) and the drawn lines to the core.
void VideoDlg_ApplyEmulationOptions(void);
// The thread priority of EOPT_HIGH_PRIORITY.
void Timing_ApplyPriority(void);
// The window multipliers after a change, by the aspect, filter, integer and range rules;
// heightLeads: the height multiplier was changed (else the width one).
void VideoDlg_FixScaling(int heightLeads);
