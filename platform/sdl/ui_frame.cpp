// Minimal body until the UI layer is built.
#include "platform/sdl/sdl_internal.h"
#include "platform/ui_internal.h"

#include <cstdio>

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

void UiBk_DialogShown(PlatDlg *dlg) { (void)dlg; }
void UiBk_DialogGone(PlatDlg *dlg) { (void)dlg; }
void UiBk_RunModal(PlatDlg *dlg) { PlatDlg_End(dlg, 0); }
void UiBk_MenuChanged(bool barShownChanged) { (void)barShownChanged; }
int UiBk_MessageBox(const char *title, const char *text, int buttons, int icon, bool topmost)
{
    (void)buttons, (void)icon, (void)topmost;
    std::fprintf(stderr, "%s: %s\n", title, text);
    return buttons == PLAT_MB_OK;
}
bool UiBk_FileDialog(const PlatFileDlgSpec *spec, char *path, int max)
{
    (void)spec, (void)path, (void)max;
    return false;
}
bool UiBk_BrowseFolder(const char *title, char *path, int max)
{
    (void)title, (void)path, (void)max;
    return false;
}
bool UiBk_ChooseVideoCodec(int *codec)
{
    *codec = PLAT_CODEC_FULL_FRAMES;
    return true;
}
bool PlatMenu_OpenByKey(char letter)
{
    (void)letter;
    return false;
}
