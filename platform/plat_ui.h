#pragma once
// The standard boxes: message boxes, the open and save file dialogs, the folder
// browser and the video-codec choice of the AVI capture. Menus: plat_menu.h; dialogs
// and controls: plat_dlg.h.
//
// Every box is modal and returns when it has been answered. The SDL backend shows
// message boxes with the system's own box (they work before the main window exists and
// fall back to standard error without a display) and draws the others with ImGui. The
// headless backend never blocks: scripted answers (below), else a default answer.

#include <functional>

#include "platform/plat.h"
#include "platform/plat_dlg.h"
#include "platform/plat_menu.h"

enum {
    PLAT_MB_OK = 0,                          // one "OK" button
    PLAT_MB_YESNO = 1,                       // "Yes" and "No"
};

enum {
    PLAT_MB_ICON_NONE = 0,
    PLAT_MB_ICON_INFO,
    PLAT_MB_ICON_QUESTION,
    PLAT_MB_ICON_WARNING,
    PLAT_MB_ICON_ERROR,
};

// Returns 1 for OK or Yes, 0 for No or a box closed otherwise. topmost: above every
// window and brought to the front (the error box). Title and text are shown as given.
int PlatUi_MessageBox(const char *title, const char *text, int buttons, int icon,
                      bool topmost);

// One filter of a file dialog: its label and its patterns, "*.nes;*.nsf".
struct PlatFileFilter {
    const char *label;
    const char *patterns;
};

struct PlatFileDlgSpec {
    bool save;                               // the save dialog (else open)
    const char *title;                       // null: "Open" / "Save As"
    const PlatFileFilter *filters;
    int filterCount;
    const char *defExt;                      // added (with ".") to a name without one; null
    const char *initialDir;                  // null or "": the current directory
    bool mustExist;                          // the chosen file must exist
    bool overwritePrompt;                    // save: ask before choosing an existing file
    bool hideReadOnly;                       // no "read-only" box (ours never has one)
    bool noChangeDir;                        // leave the current directory alone (always)
};

// path: in, an initial file name (or ""); out, the chosen path when true. max: the
// room of path; a choice that does not fit is refused with a message box and the
// dialog stays. False when cancelled.
bool PlatUi_FileDialog(const PlatFileDlgSpec *spec, char *path, int max);
// The folder browser: file-system folders only. path: in, a folder to start at (or
// ""); out, the chosen folder without a trailing "/". False when cancelled.
bool PlatUi_BrowseFolder(const char *title, char *path, int max);

enum {
    PLAT_CODEC_FULL_FRAMES = 0,              // "Full Frames (Uncompressed)"
};
// The video codec choice of the AVI capture; *codec gets the choice. False: cancelled.
bool PlatUi_ChooseVideoCodec(int *codec);

// True while a file pattern list "*.a;*.b" accepts the name (case-blind; "*.*" and "*"
// accept every name).
bool PlatUi_FilterAccepts(const char *patterns, const char *name);
// Appends "." and defExt to path when its file name has no extension and it fits.
void PlatUi_AddDefaultExt(char *path, int max, const char *defExt);

// ---- Headless test hooks (tolvplat_headless only) --------------------------------------

// Answers of the boxes. Without a script: message boxes answer 1 for OK boxes and 0 for
// Yes/No boxes; file dialogs, the folder browser and the codec choice are cancelled.
void PlatTest_OnMessageBox(std::function<int(const char *title, const char *text,
                                             int buttons, int icon)> answer);
// The answer writes the chosen path (at most max bytes) and returns true, or false to
// cancel. The dialog's own checks still apply: the default extension is added; a missing
// file with mustExist, or a name too long for max, counts as a cancel; an existing file
// with overwritePrompt asks through a Yes/No message box first.
void PlatTest_OnFileDialog(std::function<bool(const PlatFileDlgSpec *spec, char *path,
                                              int max)> answer);
void PlatTest_OnBrowseFolder(std::function<bool(const char *title, char *path, int max)>
                                 answer);
void PlatTest_OnChooseCodec(std::function<bool(int *codec)> answer);

// What the message boxes showed, oldest first (kept until PlatTest_Reset).
struct PlatTestBox {
    char title[256];
    char text[2048];
    int buttons, icon;
    bool topmost;
};
int PlatTest_MessageBoxCount(void);
const PlatTestBox *PlatTest_MessageBoxAt(int index);
