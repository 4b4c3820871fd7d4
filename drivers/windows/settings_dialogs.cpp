// The settings dialogs.
// Minimal body until this module is built.
#include "drivers/windows/settings_dialogs.h"

#include "core/ppu.h"
#include "drivers/windows/app.h"
#include "drivers/windows/settings.h"

void VideoDlg_ApplyEmulationOptions(void)
{
    Ppu_SetSpriteLimit(eoptions & EOPT_NO_SPRITE_LIMIT);
    Main_ApplyRenderedLines();
}

void Timing_ApplyPriority(void)
{
    Main_SetThreadPriority();
}
