// "DIRCONFIG": the folders that replace the default sub-folders of the base folder
// (cheats, gameinfo, sav, qxs, snaps) and the base folder itself, each typed or chosen
// with the folder browser, and the snapshot naming. On closing the default sub-folders
// follow the overrides (the unused ones go when empty, the needed ones are made), and
// the core gets the new folders. Override folders are the user's own: they are never
// created, and one that does not exist or cannot be written is refused with a message.
#include "frontend/dialogs/settings_dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/driver.h"
#include "core/files/paths.h"
#include "core/movie.h"
#include "core/state_slots.h"
#include "frontend/app.h"
#include "frontend/msglog.h"
#include "frontend/settings.h"
#include "platform/plat_sys.h"
#include "platform/plat_ui.h"

// clang-format off
static const PlatControl DirDlgControls[] = {
    // kind            id                      text                                                 x    y    w    h  style
    { PLAT_CTL_GROUP,  0,                      "Cheats",                                            8,   8, 504,  52, 0 },
    { PLAT_CTL_EDIT,   DIRDLG_CHEATS,          "",                                                 16,  28, 396,  22, 0 },
    { PLAT_CTL_BUTTON, DIRDLG_BROWSE_FIRST,    "Browse...",                                       420,  27,  84,  24, 0 },
    { PLAT_CTL_GROUP,  0,                      "Miscellaneous (movies, game palettes)",             8,  64, 504,  52, 0 },
    { PLAT_CTL_EDIT,   DIRDLG_MISC,            "",                                                 16,  84, 396,  22, 0 },
    { PLAT_CTL_BUTTON, DIRDLG_BROWSE_FIRST + 1, "Browse...",                                      420,  83,  84,  24, 0 },
    { PLAT_CTL_GROUP,  0,                      "Nonvolatile Game Data",                             8, 120, 504,  52, 0 },
    { PLAT_CTL_EDIT,   DIRDLG_NONVOL,          "",                                                 16, 140, 396,  22, 0 },
    { PLAT_CTL_BUTTON, DIRDLG_BROWSE_FIRST + 2, "Browse...",                                      420, 139,  84,  24, 0 },
    { PLAT_CTL_GROUP,  0,                      "Save States",                                       8, 176, 504,  52, 0 },
    { PLAT_CTL_EDIT,   DIRDLG_STATES,          "",                                                 16, 196, 396,  22, 0 },
    { PLAT_CTL_BUTTON, DIRDLG_BROWSE_FIRST + 3, "Browse...",                                      420, 195,  84,  24, 0 },
    { PLAT_CTL_GROUP,  0,                      "Screen Snapshots",                                  8, 232, 504,  80, 0 },
    { PLAT_CTL_EDIT,   DIRDLG_SNAPS,           "",                                                 16, 252, 396,  22, 0 },
    { PLAT_CTL_BUTTON, DIRDLG_BROWSE_FIRST + 4, "Browse...",                                      420, 251,  84,  24, 0 },
    { PLAT_CTL_CHECK,  DIRDLG_SNAPSHOT_NAMING, "Save screen snapshots as \"<filebase>-<x>.png\".", 16, 282, 488,  20, 0 },
    { PLAT_CTL_GROUP,  0,                      "Base Directory",                                    8, 316, 504,  52, 0 },
    { PLAT_CTL_EDIT,   DIRDLG_BASE,            "",                                                 16, 336, 396,  22, 0 },
    { PLAT_CTL_BUTTON, DIRDLG_BROWSE_FIRST + 5, "Browse...",                                      420, 335,  84,  24, 0 },
    { PLAT_CTL_BUTTON, SETDLG_CLOSE,           "Close",                                           436, 378,  76,  24, PLAT_CS_DEFAULT },
};
// clang-format on

const PlatDlgTemplate DirDlgTemplate = {
    "DIRCONFIG", "Directories Configuration", DirDlgControls,
    (int)(sizeof DirDlgControls / sizeof DirDlgControls[0]), 520, 410,
};

// The settings behind the fields 100-105 and the folder browser's titles, in field order.
static char **const DIR_SETTINGS[DIRDLG_FIELD_COUNT] = {
    &odcheats, &odmisc, &odnonvol, &odstates, &odsnaps, &odbase,
};
static const char *const DIR_TITLES[DIRDLG_FIELD_COUNT] = {
    "Cheats", "Miscellaneous", "Nonvolatile Game Data", "Save States", "Screen Snapshots",
    "Base Directory",
};

static void DirDlg_Init(PlatDlg *dlg)
{
    for (int i = 0; i < DIRDLG_FIELD_COUNT; i++) {
        PlatCtl_LimitText(dlg, DIRDLG_CHEATS + i, PATHS_BUFFER_SIZE - 1);
        PlatCtl_SetText(dlg, DIRDLG_CHEATS + i, *DIR_SETTINGS[i] ? *DIR_SETTINGS[i] : "");
    }
    PlatCtl_SetCheck(dlg, DIRDLG_SNAPSHOT_NAMING, (eoptions & EOPT_SNAPSHOT_NAMING) != 0);
}

static void DirDlg_Browse(PlatDlg *dlg, int field)
{
    char path[PATHS_BUFFER_SIZE];
    PlatCtl_GetText(dlg, DIRDLG_CHEATS + field, path, sizeof path);
    if (PlatUi_BrowseFolder(DIR_TITLES[field], path, sizeof path) && PlatDlg_IsAlive(dlg))
        PlatCtl_SetText(dlg, DIRDLG_CHEATS + field, path);
}

// Whether a folder typed for the field can be an override; reports why not.
static bool DirDlg_Acceptable(int field, const std::string &folder)
{
    char text[PATHS_BUFFER_SIZE + 256];
    const char *title = DIR_TITLES[field];
    if (folder.size() > (size_t)PATHS_BUFFER_SIZE - 1) {
        std::snprintf(text, sizeof text,
                      "The folder name given for \"%s\" is longer than %d characters; the "
                      "setting stays as it was.",
                      title, PATHS_BUFFER_SIZE - 1);
    } else if (!PlatFs_IsDir(folder.c_str())) {
        std::snprintf(text, sizeof text,
                      "The folder \"%s\" given for \"%s\" does not exist; the setting stays as "
                      "it was.",
                      folder.c_str(), title);
    } else if (!PlatFs_CanCreateIn(folder.c_str())) {
        std::snprintf(text, sizeof text,
                      "The folder \"%s\" given for \"%s\" cannot be written; the setting stays "
                      "as it was.",
                      folder.c_str(), title);
    } else {
        return true;
    }
    MsgLog_Error(text);
    return false;
}

// The six fields into their settings: an empty field clears its override, a changed one
// replaces it when the folder can be used. Every field is checked before any setting
// changes, since the core still holds the old strings until Main_ApplyDirectories.
// Returns true when the base folder changed.
static bool DirDlg_StoreFolders(const PlatDlg *dlg)
{
    std::string folders[DIRDLG_FIELD_COUNT];
    bool changed[DIRDLG_FIELD_COUNT] = {};
    for (int i = 0; i < DIRDLG_FIELD_COUNT; i++) {
        // One byte more than a setting may hold, so that a longer text is seen, not cut.
        std::string &folder = folders[i];
        folder.assign(PATHS_BUFFER_SIZE + 1, '\0');
        int length = PlatCtl_GetText(dlg, DIRDLG_CHEATS + i, folder.data(), (int)folder.size());
        folder.resize((size_t)length);
        const char *old = *DIR_SETTINGS[i] ? *DIR_SETTINGS[i] : "";
        // A field left as it was needs no check: only what the user changed is judged.
        changed[i] = folder != old && (folder.empty() || DirDlg_Acceptable(i, folder));
    }
    bool baseChanged = false;
    for (int i = 0; i < DIRDLG_FIELD_COUNT; i++) {
        if (!changed[i])
            continue;
        char **setting = DIR_SETTINGS[i];
        std::free(*setting);
        *setting = folders[i].empty() ? nullptr : strdup(folders[i].c_str());
        if (setting == &odbase)
            baseChanged = true;
    }
    return baseChanged;
}

static void DirDlg_Close(PlatDlg *dlg)
{
    if (PlatCtl_GetCheck(dlg, DIRDLG_SNAPSHOT_NAMING))
        eoptions |= EOPT_SNAPSHOT_NAMING;
    else
        eoptions &= ~EOPT_SNAPSHOT_NAMING;
    Main_RemoveDefaultFolders();
    bool baseChanged = DirDlg_StoreFolders(dlg);
    Main_MakeDefaultFolders();
    Main_ApplyDirectories();
    // The overrides rescan the game's state and movie slots as they are handed over, but
    // the base folder comes after them: a new base needs its own look at the slots.
    if (baseChanged && loadedGame) {
        State_ScanSlots();
        Movie_ScanSlots();
    }
    PlatDlg_End(dlg, 1);
}

intptr_t DirDlg_Proc(PlatDlg *dlg, const PlatDlgEvent *event)
{
    switch (event->kind) {
    case PLAT_DLG_INIT:
        DirDlg_Init(dlg);
        return 1;
    case PLAT_DLG_COMMAND:
        if (event->code != PLAT_N_CLICKED)
            return 0;
        if (event->id >= DIRDLG_BROWSE_FIRST && event->id < DIRDLG_BROWSE_FIRST + DIRDLG_FIELD_COUNT) {
            DirDlg_Browse(dlg, event->id - DIRDLG_BROWSE_FIRST);
            return 1;
        }
        if (event->id != SETDLG_CLOSE)
            return 0;
        DirDlg_Close(dlg);
        return 1;
    case PLAT_DLG_CLOSE:
        DirDlg_Close(dlg);
        return 1;
    default:
        return 0;
    }
}

void DirDlg_Show(void)
{
    PlatDlg_RunModal(&DirDlgTemplate, DirDlg_Proc, nullptr, nullptr);
}
