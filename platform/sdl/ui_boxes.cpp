// The standard boxes of the SDL backend: message boxes through SDL's own box (standard
// error when there is no display), and the file dialogs, folder browser and codec
// choice as dialogs of the UI model, drawn like every other dialog.
// g++ 12 reports a false -Wrestrict overlap inside std::string at -O3 (a known
// compiler fault in its inlined char_traits copy); nothing here overlaps.
#pragma GCC diagnostic ignored "-Wrestrict"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <strings.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "platform/plat_sys.h"
#include "platform/sdl/ui_sdl.h"

// ---- Message boxes ------------------------------------------------------------------------

static bool UiSdl_HaveDisplay(void)
{
    // A null driver means SDL's video is not initialised yet, so the driver asked for in the
    // environment stands in for it.
    const char *driver = SDL_GetCurrentVideoDriver();
    if (!driver)
        driver = std::getenv("SDL_VIDEODRIVER");
    // These two drivers open no visible window, so a box on them would wait for an answer the user
    // cannot give.
    if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0))
        return false;
    if (SDL_GetCurrentVideoDriver())
        return true;
    // Before video starts, a display server is presumed from either variable, but only when it is
    // not empty: DISPLAY=":0" counts, DISPLAY="" does not.
    const char *x = std::getenv("DISPLAY"), *wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && x[0]) || (wayland && wayland[0]);
}

// A box drawn by the UI as a modal dialog: its nested loop keeps the main window drawn and
// answering the window manager while the user reads.
struct UiBoxState {
    // The PLAT_MB_* set of the box. The procedure needs it because button 2 means "No" only on a
    // yes/no box.
    int buttons;
};

static intptr_t UiBox_Proc(PlatDlg *dlg, const PlatDlgEvent *e)
{
    const UiBoxState *st = (const UiBoxState *)PlatDlg_User(dlg);
    if (e->kind == PLAT_DLG_INIT) {
        PlatDlg_Focus(dlg);
        return 1;
    }
    // Id 2 ends a yes/no box with 0 but an OK box with 1; id 1 gives 1 on both.
    if (e->kind == PLAT_DLG_COMMAND && (e->id == 1 || e->id == 2)) {
        // Escape on a box with only "OK" is OK, as on the system's boxes.
        PlatDlg_End(dlg, e->id == 1 || st->buttons != PLAT_MB_YESNO ? 1 : 0);
        return 1;
    }
    return 0;
}

// Sizes the box by treating the text as a grid of fixed character cells, then runs it modally. The
// result is 1 or 0 from UiBox_Proc; the caller takes a negative one to mean that the box could not
// run.
static int UiBox_Run(const char *title, const char *text, int buttons)
{
    const int CHAR_W = 7, LINE_H = 13, WRAP = 72, BUTTON_W = 76, BUTTON_H = 24;
    int lines = 0, widest = 0, column = 0;
    // The terminator is handled like a newline before the loop ends, so the last line is counted
    // and an empty text still takes one line.
    for (const char *p = text;; p++) {
        if (*p == '\n' || !*p) {
            // Rounds up to whole rows of 72 columns: 72 columns give 143 / 72 = 1 row, 100 give
            // 171 / 72 = 2. An empty line would come out as 0 rows, hence its own case.
            int wrapped = column == 0 ? 1 : (column + WRAP - 1) / WRAP;
            lines += wrapped;
            widest = std::max(widest, std::min(column, WRAP));
            column = 0;
            if (!*p)
                break;
        } else {
            column++;
        }
    }
    // The lower bound keeps room for two buttons whatever the text: 10 columns need only 77, so
    // the width becomes 2 * 76 + 16 = 168, with "Yes" at x = 8 and "No" at x = 92.
    int textW = std::max(widest * CHAR_W + CHAR_W, 2 * BUTTON_W + 16);
    int textH = lines * LINE_H + 4;
    // The buttons sit 12 below the text: two lines give textH = 30, buttons at y = 42 and h = 66.
    int w = textW, h = textH + 12 + BUTTON_H;
    int y = textH + 12;
    // "No" must stay last, because the template drops it from an OK box by passing a count of 2
    // instead of 3.
    PlatControl controls[3] = {
        { PLAT_CTL_STATIC, 10, text, 0, 0, textW, textH, 0 },
        { PLAT_CTL_BUTTON, 1, buttons == PLAT_MB_YESNO ? "Yes" : "OK",
          buttons == PLAT_MB_YESNO ? w - 2 * BUTTON_W - 8 : w - BUTTON_W, y, BUTTON_W, BUTTON_H,
          PLAT_CS_DEFAULT },
        { PLAT_CTL_BUTTON, 2, "No", w - BUTTON_W, y, BUTTON_W, BUTTON_H, 0 },
    };
    // The template, its controls and the state are locals, and the strings belong to the caller.
    // That holds because the modal run ends before this function returns.
    PlatDlgTemplate tpl = { "PLAT_MESSAGEBOX", title, controls,
                            buttons == PLAT_MB_YESNO ? 3 : 2, w, h };
    UiBoxState st = { buttons };
    return (int)PlatDlg_RunModal(&tpl, UiBox_Proc, nullptr, &st);
}

// Tries three ways in turn: the UI's own dialog, SDL's message box, then standard error. Returns 1
// for OK or Yes and 0 for No. The icon and topmost arguments affect SDL's box only.
int UiBk_MessageBox(const char *title, const char *text, int buttons, int icon, bool topmost)
{
    if (UiSdl_MainHost() && UiSdl_HaveDisplay()) {
        int answer = UiBox_Run(title ? title : "", text ? text : "", buttons);
        if (answer >= 0)
            return answer;                   // else (inside a UI frame) the system's box
    }
    if (UiSdl_HaveDisplay()) {
        SDL_MessageBoxButtonData choices[2];
        int count;
        if (buttons == PLAT_MB_YESNO) {
            // The button ids double as the answers, so the id SDL reports needs no translation
            // table. Return picks Yes and Escape picks No.
            choices[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"};
            choices[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"};
            count = 2;
        } else {
            // The only button takes both keys, so Return and Escape both give 1.
            choices[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT |
                              SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                          1, "OK"};
            count = 1;
        }
        uint32_t flags = icon == PLAT_MB_ICON_ERROR     ? SDL_MESSAGEBOX_ERROR
                         : icon == PLAT_MB_ICON_WARNING ? SDL_MESSAGEBOX_WARNING
                                                        : SDL_MESSAGEBOX_INFORMATION;
        SDL_MessageBoxData box = {};
        box.flags = flags;
        // The error box has no owner, so it shows even before (or without) the window.
        box.window = topmost ? nullptr : PlatSdl_MainWindow();
        box.title = title;
        box.message = text;
        box.numbuttons = count;
        box.buttons = choices;
        // Stays distinct from both button ids, so a box closed without a button press reads as 0
        // below.
        int hit = -1;
        if (SDL_ShowMessageBox(&box, &hit) == 0) {
            // A topmost box had no parent window, so the main window is brought forward again once
            // it closes.
            if (topmost && PlatSdl_MainWindow())
                SDL_RaiseWindow(PlatSdl_MainWindow());
            return hit == 1 ? 1 : 0;
        }
    }
    // Reached without a display or when SDL's box fails. A question the user never saw is answered
    // No, so nothing is confirmed by default; a plain notice counts as acknowledged.
    std::fprintf(stderr, "%s: %s\n", title, text);
    return buttons == PLAT_MB_YESNO ? 0 : 1;
}

// ---- File dialogs and the folder browser -----------------------------------------------

enum {
    // Ids 1 and 2 are the accept and cancel buttons in each of the layouts below, so the other
    // controls start at 10.
    FD_LOOKIN_LABEL = 10,
    FD_FOLDER = 11,
    FD_UP = 12,
    FD_LIST = 20,
    FD_NAME_LABEL = 30,
    FD_NAME = 31,
    FD_TYPE_LABEL = 40,
    FD_TYPE = 41,
};

// clang-format off
static const PlatControl FileDlgControls[] = {
    // kind             id               text             x    y    w    h   style
    { PLAT_CTL_STATIC,  FD_LOOKIN_LABEL, "Look in:",      0,   3,  60,  20, 0 },
    { PLAT_CTL_EDIT,    FD_FOLDER,       "",             64,   0, 330,  20, 0 },
    { PLAT_CTL_BUTTON,  FD_UP,           "Up",          400,   0,  60,  20, 0 },
    { PLAT_CTL_LISTBOX, FD_LIST,         "",              0,  28, 460, 220, PLAT_CS_ARROWKEYS },
    { PLAT_CTL_STATIC,  FD_NAME_LABEL,   "File name:",    0, 259,  80,  20, 0 },
    { PLAT_CTL_EDIT,    FD_NAME,         "",             90, 256, 370,  20, 0 },
    { PLAT_CTL_STATIC,  FD_TYPE_LABEL,   "Files of type:", 0, 285, 90,  20, 0 },
    { PLAT_CTL_COMBO,   FD_TYPE,         "",             90, 282, 370,  20, 0 },
    { PLAT_CTL_BUTTON,  1,               "Open",        300, 312,  76,  24, PLAT_CS_DEFAULT },
    { PLAT_CTL_BUTTON,  2,               "Cancel",      384, 312,  76,  24, 0 },
};
// This layout has no name or type controls, so code shared with the file dialogs must check
// FileDlgState::folders before using FD_NAME or FD_TYPE. The list is 50 taller to fill their
// place, and the buttons keep their position.
static const PlatControl FolderDlgControls[] = {
    { PLAT_CTL_STATIC,  FD_LOOKIN_LABEL, "Folder:",       0,   3,  60,  20, 0 },
    { PLAT_CTL_EDIT,    FD_FOLDER,       "",             64,   0, 330,  20, 0 },
    { PLAT_CTL_BUTTON,  FD_UP,           "Up",          400,   0,  60,  20, 0 },
    { PLAT_CTL_LISTBOX, FD_LIST,         "",              0,  28, 460, 270, PLAT_CS_ARROWKEYS },
    { PLAT_CTL_BUTTON,  1,               "OK",          300, 312,  76,  24, PLAT_CS_DEFAULT },
    { PLAT_CTL_BUTTON,  2,               "Cancel",      384, 312,  76,  24, 0 },
};
// Ids and geometry match FileDlgControls and only the labels differ, which lets FileDlg_Proc serve
// both.
static const PlatControl SaveDlgControls[] = {
    { PLAT_CTL_STATIC,  FD_LOOKIN_LABEL, "Save in:",      0,   3,  60,  20, 0 },
    { PLAT_CTL_EDIT,    FD_FOLDER,       "",             64,   0, 330,  20, 0 },
    { PLAT_CTL_BUTTON,  FD_UP,           "Up",          400,   0,  60,  20, 0 },
    { PLAT_CTL_LISTBOX, FD_LIST,         "",              0,  28, 460, 220, PLAT_CS_ARROWKEYS },
    { PLAT_CTL_STATIC,  FD_NAME_LABEL,   "File name:",    0, 259,  80,  20, 0 },
    { PLAT_CTL_EDIT,    FD_NAME,         "",             90, 256, 370,  20, 0 },
    { PLAT_CTL_STATIC,  FD_TYPE_LABEL,   "Save as type:", 0, 285,  90,  20, 0 },
    { PLAT_CTL_COMBO,   FD_TYPE,         "",             90, 282, 370,  20, 0 },
    { PLAT_CTL_BUTTON,  1,               "Save",        300, 312,  76,  24, PLAT_CS_DEFAULT },
    { PLAT_CTL_BUTTON,  2,               "Cancel",      384, 312,  76,  24, 0 },
};
// clang-format on

#define UI_COUNT(a) ((int)(sizeof(a) / sizeof((a)[0])))

// Lives on the stack of UiSdl_FileDialog for the length of the modal run and reaches the procedure
// through PlatDlg_User.
struct FileDlgState {
    // Not null even for the folder browser, which gets a zeroed spec.
    const PlatFileDlgSpec *spec;
    bool folders;
    // Work buffer: holds the suggested file name when the dialog opens and the full chosen path
    // once it ends with 1.
    char *out;
    // Size of the caller's path buffer, terminator included; a result must fit this, not just the
    // work buffer.
    int max;
    // The folder being shown. FileDlg_Enter keeps it without a trailing slash, except for the root
    // "/".
    std::string dir;
    std::vector<std::string> entries;        // shown names; folders end with "/"
    // Row of the type combo and index into spec->filters. A value outside that range, such as -1
    // for no selection, lists files of every type.
    int filter;
};

// An absolute name replaces the folder, so a full path can be typed as a file name. Otherwise "/a"
// and "b" give "/a/b", and "/" and "b" give "/b" without a doubled slash.
static std::string FileDlg_Join(const std::string &dir, const std::string &name)
{
    if (!name.empty() && name[0] == '/')
        return name;
    if (dir.empty() || dir.back() == '/')
        return dir + name;
    return dir + "/" + name;
}

// Reads st->dir again and rebuilds the list box, folders first. A folder that cannot be read gives
// an empty list rather than an error.
static void FileDlg_Fill(PlatDlg *dlg, FileDlgState *st)
{
    namespace fs = std::filesystem;
    std::vector<std::string> dirs, files;
    std::error_code ec;
    const char *patterns = nullptr;
    if (!st->folders && st->spec->filters && st->filter >= 0 && st->filter < st->spec->filterCount)
        patterns = st->spec->filters[st->filter].patterns;
    // Both the constructor and increment report through ec instead of throwing. A failure midway
    // ends the loop and keeps the names read so far.
    for (fs::directory_iterator it(st->dir, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        // Names starting with a dot are left out, though they can still be typed.
        if (name.empty() || name[0] == '.')
            continue;
        // Kept apart from ec so that one entry whose type cannot be read does not end the whole
        // listing; it is then treated as a file.
        std::error_code typeError;
        if (it->is_directory(typeError))
            dirs.push_back(name + "/");
        else if (!st->folders && (!patterns || PlatUi_FilterAccepts(patterns, name.c_str())))
            files.push_back(name);
    }
    auto caseBlind = [](const std::string &a, const std::string &b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    };
    std::sort(dirs.begin(), dirs.end(), caseBlind);
    std::sort(files.begin(), files.end(), caseBlind);
    st->entries = dirs;
    st->entries.insert(st->entries.end(), files.begin(), files.end());
    PlatList_Clear(dlg, FD_LIST);
    for (const std::string &entry : st->entries)
        PlatList_Add(dlg, FD_LIST, entry.c_str());
    PlatCtl_SetText(dlg, FD_FOLDER, st->dir.c_str());
}

// Every change of folder goes through here, so the stored path, the list and the folder field stay
// in step. Dot parts and links are resolved where possible: "/a/b/.." becomes "/a". If that fails,
// the path is taken as given.
static void FileDlg_Enter(PlatDlg *dlg, FileDlgState *st, const std::string &dir)
{
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(dir, ec);
    st->dir = ec ? dir : canonical.string();
    // With a slash left at the end, parent_path() of "/a/sub/" would be "/a/sub" and the Up button
    // would go nowhere. The size test spares the root.
    if (st->dir.size() > 1 && st->dir.back() == '/')
        st->dir.pop_back();
    FileDlg_Fill(dlg, st);
}

// The terminator counts, so a path of 10 bytes needs max to be at least 11. On failure the user is
// told here, and the caller just returns, leaving the dialog open.
static bool FileDlg_Fits(const std::string &path, int max)
{
    if (path.size() + 1 <= (size_t)max)
        return true;
    PlatUi_MessageBox("File name", "The file name is too long.", PLAT_MB_OK,
                      PLAT_MB_ICON_WARNING, false);
    return false;
}

// OK: a folder typed or selected is entered; a file passes the dialog's checks.
static void FileDlg_Accept(PlatDlg *dlg, FileDlgState *st)
{
    int sel = PlatList_GetSel(dlg, FD_LIST);
    std::string selected = sel >= 0 ? PlatList_GetText(dlg, FD_LIST, sel) : "";
    if (st->folders) {
        // A selected folder wins over the one being shown: in "/a", selecting "sub/" yields
        // "/a/sub" after the slash is trimmed, and no selection yields "/a".
        std::string chosen = !selected.empty() ? FileDlg_Join(st->dir, selected) : st->dir;
        while (chosen.size() > 1 && chosen.back() == '/')
            chosen.pop_back();
        if (!FileDlg_Fits(chosen, st->max))
            return;
        std::memcpy(st->out, chosen.c_str(), chosen.size() + 1);
        PlatDlg_End(dlg, 1);
        return;
    }
    char typed[PLAT_PATH_MAX];
    PlatCtl_GetText(dlg, FD_NAME, typed, sizeof typed);
    std::string name = typed;
    // With no name, OK can only step into a selected folder; otherwise it does nothing and the
    // dialog stays open.
    if (name.empty()) {
        if (!selected.empty() && selected.back() == '/')
            FileDlg_Enter(dlg, st, FileDlg_Join(st->dir, selected));
        return;
    }
    std::string path = FileDlg_Join(st->dir, name);
    // Tested before the default extension is added, so that a folder's name is looked up as typed.
    // The name field is cleared, or the next OK would join the same name to the new folder.
    if (PlatFs_IsDir(path.c_str())) {
        PlatCtl_SetText(dlg, FD_NAME, "");
        FileDlg_Enter(dlg, st, path);
        return;
    }
    // The extension is added in place, so the copy gets 64 spare bytes. They start as zeros, which
    // also terminates the copied path.
    std::vector<char> withExt(path.size() + 64, 0);
    std::memcpy(withExt.data(), path.c_str(), path.size());
    PlatUi_AddDefaultExt(withExt.data(), (int)withExt.size(), st->spec->defExt);
    path = withExt.data();
    // The length and existence checks come after the extension is added, because they must judge
    // the path that will be returned.
    if (!FileDlg_Fits(path, st->max))
        return;
    const char *title = st->spec->title ? st->spec->title : (st->spec->save ? "Save As" : "Open");
    bool exists = PlatFs_Exists(path.c_str());
    if (st->spec->mustExist && !exists) {
        std::string text = path + "\nFile not found.\nCheck the file name and try again.";
        PlatUi_MessageBox(title, text.c_str(), PLAT_MB_OK, PLAT_MB_ICON_WARNING, false);
        return;
    }
    // Answering No returns without ending the dialog, so the user can pick another name.
    if (st->spec->save && st->spec->overwritePrompt && exists) {
        std::string text = path + " already exists.\nDo you want to replace it?";
        if (!PlatUi_MessageBox(title, text.c_str(), PLAT_MB_YESNO, PLAT_MB_ICON_WARNING, false))
            return;
    }
    std::memcpy(st->out, path.c_str(), path.size() + 1);
    PlatDlg_End(dlg, 1);
}

static intptr_t FileDlg_Proc(PlatDlg *dlg, const PlatDlgEvent *e)
{
    FileDlgState *st = (FileDlgState *)PlatDlg_User(dlg);
    switch (e->kind) {
    case PLAT_DLG_INIT: {
        if (!st->folders) {
            // Rows are added in the order of spec->filters, so the selected row serves directly as
            // st->filter.
            for (int i = 0; i < st->spec->filterCount; i++)
                PlatList_Add(dlg, FD_TYPE, st->spec->filters[i].label);
            PlatList_SetSel(dlg, FD_TYPE, st->spec->filterCount > 0 ? 0 : -1);
            const char *slash = std::strrchr(st->out, '/');
            PlatCtl_SetText(dlg, FD_NAME, slash ? slash + 1 : st->out);
        }
        // Normalises the starting folder and fills the list for the first time.
        FileDlg_Enter(dlg, st, st->dir);
        PlatCtl_SetFocus(dlg, st->folders ? FD_LIST : FD_NAME);
        return 1;
    }
    case PLAT_DLG_COMMAND:
        switch (e->id) {
        case 1:
            FileDlg_Accept(dlg, st);
            return 1;
        case 2:
            PlatDlg_End(dlg, 0);
            return 1;
        case FD_UP:
            // At the root, parent_path() gives "/" again, so Up simply lists it once more.
            FileDlg_Enter(dlg, st, std::filesystem::path(st->dir).parent_path().string());
            return 1;
        case FD_FOLDER:
            // A typed folder takes effect when the field loses focus, not at each keystroke. Text
            // that names no folder is replaced by the current one.
            if (e->code == PLAT_N_KILLFOCUS) {
                char typed[PLAT_PATH_MAX];
                PlatCtl_GetText(dlg, FD_FOLDER, typed, sizeof typed);
                if (PlatFs_IsDir(typed))
                    FileDlg_Enter(dlg, st, typed);
                else
                    PlatCtl_SetText(dlg, FD_FOLDER, st->dir.c_str());
            }
            return 1;
        case FD_TYPE:
            if (e->code == PLAT_N_SELCHANGE) {
                st->filter = PlatList_GetSel(dlg, FD_TYPE);
                FileDlg_Fill(dlg, st);
            }
            return 1;
        case FD_LIST: {
            int sel = PlatList_GetSel(dlg, FD_LIST);
            if (sel < 0)
                return 1;
            std::string entry = PlatList_GetText(dlg, FD_LIST, sel);
            bool isDir = !entry.empty() && entry.back() == '/';
            // A folder shows too, so that Enter goes into it.
            if (e->code == PLAT_N_SELCHANGE && !st->folders)
                PlatCtl_SetText(dlg, FD_NAME, entry.c_str());
            // A double click on a file relies on the selection change having put its name into
            // FD_NAME, which FileDlg_Accept reads. The folder browser lists only folders, so there
            // a double click goes into one and does not choose it.
            if (e->code == PLAT_N_DBLCLK) {
                if (isDir)
                    FileDlg_Enter(dlg, st, FileDlg_Join(st->dir, entry));
                else
                    FileDlg_Accept(dlg, st);
            }
            return 1;
        }
        default:
            return 0;
        }
    default:
        return 0;
    }
}

// Runs the open, save or folder dialog. The path is both the suggestion and the result, and is
// written only when the user accepts. A null spec is allowed only with folders set, since the file
// branches read it directly.
bool UiSdl_FileDialog(const PlatFileDlgSpec *spec, char *path, int max, bool folders,
                      const char *folderTitle)
{
    PlatFileDlgSpec none = {};
    FileDlgState st;
    st.spec = spec ? spec : &none;
    st.folders = folders;
    st.max = max;
    st.filter = 0;
    // The dialog works on a copy, so cancelling leaves the caller's path as it was.
    std::vector<char> work((size_t)std::max(max, (int)PLAT_PATH_MAX) + 1, 0);
    std::snprintf(work.data(), work.size(), "%s", path);
    st.out = work.data();
    // The starting folder is the spec's own if given, then for the browser the path itself if it
    // is a folder, then the folder part of the path.
    if (!folders && spec->initialDir && spec->initialDir[0]) {
        st.dir = spec->initialDir;
    } else if (folders && path[0] && PlatFs_IsDir(path)) {
        st.dir = path;
    } else if (const char *slash = std::strrchr(path, '/')) {
        // "/a/b.txt" starts in "/a". For "/b.txt" the part before the slash is empty, which stands
        // for the root.
        st.dir.assign(path, (size_t)(slash - path));
        if (st.dir.empty())
            st.dir = "/";
    }
    // Covers a path without any slash as well as a folder that does not exist: the current
    // directory is used, or the root if that cannot be had.
    if (st.dir.empty() || !PlatFs_IsDir(st.dir.c_str())) {
        char cwd[PLAT_PATH_MAX];
        st.dir = getcwd(cwd, sizeof cwd) ? cwd : "/";
    }
    // The name shown at first is the file part of the path given.
    if (!folders) {
        const char *slash = std::strrchr(path, '/');
        std::snprintf(work.data(), work.size(), "%s", slash ? slash + 1 : path);
    }
    PlatDlgTemplate tpl;
    if (folders)
        tpl = {"PLAT_BROWSEFOLDER", folderTitle, FolderDlgControls, UI_COUNT(FolderDlgControls),
               460, 336};
    else if (spec->save)
        tpl = {"PLAT_SAVEFILE", spec->title ? spec->title : "Save As", SaveDlgControls,
               UI_COUNT(SaveDlgControls), 460, 336};
    else
        tpl = {"PLAT_OPENFILE", spec->title ? spec->title : "Open", FileDlgControls,
               UI_COUNT(FileDlgControls), 460, 336};
    // Cancel gives 0, and any result other than 1 counts as no choice.
    if (PlatDlg_RunModal(&tpl, FileDlg_Proc, nullptr, &st) != 1)
        return false;
    // Fits the caller's buffer because FileDlg_Accept ends with 1 only after FileDlg_Fits has
    // checked the path against max.
    std::memcpy(path, work.data(), std::strlen(work.data()) + 1);
    return true;
}

bool UiBk_FileDialog(const PlatFileDlgSpec *spec, char *path, int max)
{
    return UiSdl_FileDialog(spec, path, max, false, nullptr);
}

bool UiBk_BrowseFolder(const char *title, char *path, int max)
{
    return UiSdl_FileDialog(nullptr, path, max, true, title);
}

// ---- The codec choice of the AVI capture ---------------------------------------------------

// clang-format off
static const PlatControl CodecControls[] = {
    { PLAT_CTL_STATIC, 10,  "Compressor:",  0,  3,  80, 20, 0 },
    { PLAT_CTL_COMBO,  100, "",            84,  0, 216, 20, 0 },
    { PLAT_CTL_BUTTON, 1,   "OK",         140, 36,  76, 24, PLAT_CS_DEFAULT },
    { PLAT_CTL_BUTTON, 2,   "Cancel",     224, 36,  76, 24, 0 },
};
// clang-format on
static const PlatDlgTemplate CodecTemplate = {"PLAT_VIDEOCODEC", "Video Compression",
                                              CodecControls, UI_COUNT(CodecControls), 300, 60};

static intptr_t Codec_Proc(PlatDlg *dlg, const PlatDlgEvent *e)
{
    if (e->kind == PLAT_DLG_INIT) {
        PlatList_Add(dlg, 100, "Full Frames (Uncompressed)");
        PlatList_SetData(dlg, 100, 0, PLAT_CODEC_FULL_FRAMES);
        PlatList_SetSel(dlg, 100, 0);
        return 1;
    }
    if (e->kind == PLAT_DLG_COMMAND && (e->id == 1 || e->id == 2)) {
        int sel = PlatList_GetSel(dlg, 100);
        // The codec value is shifted up by one so that 0 stays free for Cancel, or for OK with
        // nothing selected; a codec value of 0 would end the dialog with 1.
        PlatDlg_End(dlg, e->id == 1 && sel >= 0 ? 1 + PlatList_GetData(dlg, 100, sel) : 0);
        return 1;
    }
    return 0;
}

bool UiBk_ChooseVideoCodec(int *codec)
{
    intptr_t result = PlatDlg_RunModal(&CodecTemplate, Codec_Proc, nullptr, nullptr);
    // Cancel leaves *codec unchanged; otherwise the shift made in Codec_Proc is undone.
    if (result < 1)
        return false;
    *codec = (int)(result - 1);
    return true;
}
