// Minimal body until the UI layer is built.
#include "platform/sdl/sdl_internal.h"

bool PlatUiSdl_HandleEvent(const SDL_Event *event)
{
    (void)event;
    return false;
}

void PlatUiSdl_Frame(void) {}
void PlatUiSdl_DrawMain(void) {}
int PlatUiSdl_MenuBarHeight(void) { return 0; }
int PlatUiSdl_MenuBarHeightShown(void) { return 0; }
bool PlatUiSdl_WantsKeyboard(void) { return false; }
void PlatUiSdl_Init(void) {}
void PlatUiSdl_Shutdown(void) {}
