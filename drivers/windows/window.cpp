// The main window, its menus and its window procedure.
// Minimal body until this module is built.
#include "drivers/windows/window.h"

#include <cstring>

#include "core/driver.h"
#include "drivers/windows/app.h"
#include "drivers/windows/display.h"
#include "drivers/windows/host_input.h"
#include "drivers/windows/msglog.h"
#include "drivers/windows/pacing.h"
#include "drivers/windows/settings.h"
#include "drivers/windows/sound.h"
#include "platform/plat_ui.h"

int MainWindow_Create(void)
{
    // A multiplier outside 1 to 8, NaN included, falls back to 1. With 2.5 the width is 256 x 2.5
    // = 640; the casts below drop fractions.
    double mulX = winsizemulx >= 1.0 && winsizemulx <= 8.0 ? winsizemulx : 1.0;
    double mulY = winsizemuly >= 1.0 && winsizemuly <= 8.0 ? winsizemuly : 1.0;
    int lines = drawnLineCount > 0 ? drawnLineCount : 240;
    if (!PlatWin_Create("Tolvane", (int)(256 * mulX), (int)(lines * mulY))) {
        MsgLog_Error("Error creating the main window.");
        return 0;
    }
    PlatWin_Show(ismaximized != 0);
    return 1;
}

void MainWindow_Destroy(void)
{
    PlatWin_Destroy();
}

void MainWindow_Proc(const PlatEvent *event)
{
    // Runs before the switch, so the sound code sees even the events ignored here.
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
        // Repaints from the last frame without emulating a new one; null means there is nothing to
        // draw.
        if (lastFrame)
            Display_BlitFrame(lastFrame);
        break;
    case PLAT_EV_DISPLAY_CHANGED:
        displayChanged = 1;
        break;
    case PLAT_EV_SIZE:
        // Minimizing leaves ismaximized as it was, so the earlier state is kept.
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
    // The result replaces currentGame even when loading fails, and is then null.
    currentGame = Core_LoadGame(path);
    if (currentGame) {
        Main_UpdateDrawnLines();
        Main_UpdateFrameRate();
        if (eoptions & EOPT_FULLSCREEN_ON_LOAD)
            Display_EnterFullscreen();
    } else {
        Snd_Silence();
    }
    // Reached on both paths, so the callee gets null after a failed load.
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
    // Only a null folder selects gfsdir; an empty string is passed on.
    spec.initialDir = folder ? folder : gfsdir;
    spec.mustExist = true;
    spec.hideReadOnly = true;
    spec.noChangeDir = true;
    // Room for 256 characters and the terminator.
    char path[257] = "";
    // If the dialog returns false, the current game stays untouched.
    if (PlatUi_FileDialog(&spec, path, sizeof path))
        Game_OpenPath(path);
}
