// The main window, its menus and its window procedure.
// Minimal body until this module is built.
#include "frontend/window.h"

#include <cstring>

#include "core/driver.h"
#include "frontend/app.h"
#include "frontend/display.h"
#include "frontend/host_input.h"
#include "frontend/msglog.h"
#include "frontend/pacing.h"
#include "frontend/settings.h"
#include "frontend/sound.h"
#include "platform/plat_menu.h"
#include "platform/plat_ui.h"

int MainWindow_Create(void)
{
    int w, h;
    Display_WindowClientSize(&w, &h);
    if (!PlatWin_Create("Tolvane", w, h)) {
        MsgLog_Error("Error creating the main window.");
        return 0;
    }
    PlatWin_Show(ismaximized != 0);
    return 1;
}

void MainWindow_ApplySize(void)
{
    if (!PlatWin_Exists() || fullscreen)
        return;
    if (ismaximized) {
        PlatWin_Show(true);
        return;
    }
    int w, h, outerW, outerH;
    Display_WindowClientSize(&w, &h);
    PlatWin_AdjustRect(w, h, PlatMenu_IsAttached(), &outerW, &outerH);
    PlatWin_SetOuterSize(outerW, outerH);
    PlatWin_Show(false);
}

void MainWindow_Destroy(void)
{
    PlatWin_Destroy();
}

void MainWindow_Proc(const PlatEvent *event)
{
    Snd_SilenceOnModal(event);
    switch (event->kind) {
    case PLAT_EV_QUIT:
    case PLAT_EV_CLOSE:
        Main_RequestExit();
        break;
    case PLAT_EV_ACTIVATE:
        windowInactive = !event->activate.active;
        break;
    case PLAT_EV_PAINT:
        if (lastFrame)
            Display_BlitFrame(lastFrame);
        break;
    case PLAT_EV_DISPLAY_CHANGED:
        displayChanged = 1;
        break;
    case PLAT_EV_SIZE:
        if (event->size.state != PLAT_SIZE_MINIMIZED)
            ismaximized = event->size.state == PLAT_SIZE_MAXIMIZED;
        break;
    case PLAT_EV_DROP_FILE:
        Game_OpenPath(event->path);
        break;
    default:
        break;
    }
}

void Menu_UpdateChecks(void) {}

void Game_OpenPath(const char *path)
{
    currentGame = Core_LoadGame(path);
    if (currentGame) {
        Main_UpdateDrawnLines();
        MainWindow_ApplySize();              // a PAL game shows 240 lines
        Main_UpdateFrameRate();
        if (eoptions & EOPT_FULLSCREEN_ON_LOAD)
            Display_EnterFullscreen();
    } else {
        Snd_Silence();
    }
    HostInput_ApplyGameDefaults(currentGame);
}

void Game_ShowOpenDialog(const char *folder)
{
    static const PlatFileFilter filters[] = {
        { "All usable files(*.nes,*.nsf,*.fds,*.unf,*.zip,*.gz)",
          "*.nes;*.nsf;*.fds;*.unf;*.zip;*.gz" },
        { "All non-compressed usable files(*.nes,*.nsf,*.fds,*.unf)", "*.nes;*.nsf;*.fds;*.unf" },
        { "All files (*.*)", "*.*" },
    };
    PlatFileDlgSpec spec = {};
    spec.title = "Tolvane Open File...";
    spec.filters = filters;
    spec.filterCount = 3;
    spec.initialDir = folder ? folder : gfsdir;
    spec.mustExist = true;
    spec.hideReadOnly = true;
    spec.noChangeDir = true;
    char path[257] = "";
    if (PlatUi_FileDialog(&spec, path, sizeof path))
        Game_OpenPath(path);
}
