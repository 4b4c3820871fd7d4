// The settings dialogs.
// Minimal body until this module is built.
#include "frontend/dialogs/settings_dialogs.h"

#include "core/ppu/ppu.h"
#include "frontend/app.h"
#include "frontend/settings.h"

void VideoDlg_ApplyEmulationOptions(void)
{
    Ppu_SetSpriteLimit(eoptions & EOPT_NO_SPRITE_LIMIT);
    Main_ApplyRenderedLines();
}

void Timing_ApplyPriority(void)
{
    Main_SetThreadPriority();
}
