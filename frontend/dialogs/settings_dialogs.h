#pragma once
// The settings dialogs and the operations other modules share with them:
//   "VIDEOCONFIG"  video modes, filters, multipliers, sync (video_dialog.cpp; run by
//                  Display_ShowConfigDialog),
//   "PALCONFIG"    the NTSC colour generator and the user palette (palette_dialog.cpp;
//                  modeless, one window),
//   "TIMINGCONFIG" throttling and thread priority, "GUICONFIG" the interface options
//                  (both here),
//   "DIRCONFIG"    the five folder overrides and the base folder (directories_dialog.cpp).
// The modal ones have a single "Close" button (id 1) and no cancel: Close, the close box
// and a quit all apply every control. Every setting they change is a variable of
// frontend/settings.h, so tolv98.cfg keeps it.

#include <cstdint>

#include "platform/plat_dlg.h"

constexpr int SETDLG_CLOSE = 1;              // the "Close" button of every settings dialog

// ---- VIDEOCONFIG -------------------------------------------------------------------------

enum {
    VIDEODLG_MODE = 100,                     // "Video Mode:" list, row of VIDEO_MODE_TABLE
    VIDEODLG_FULLSCREEN = 101,               // "Full Screen" (opens unchecked)
    VIDEODLG_FULLSCREEN_ON_LOAD = 102,
    VIDEODLG_WIN_SYNC = 104,                 // windowed "Sync Method:"
    VIDEODLG_FS_SYNC = 105,                  // full-screen "Sync Method:"
    VIDEODLG_CLIP_SIDES = 106,
    VIDEODLG_NO_ACCEL_WINDOWED = 130,
    VIDEODLG_NO_ACCEL_FULLSCREEN = 131,
    VIDEODLG_CUSTOM_WIDTH = 200,
    VIDEODLG_CUSTOM_HEIGHT = 201,
    VIDEODLG_CUSTOM_BPP = 202,               // "8", "16", "24", "32"
    VIDEODLG_SCALE = 300,                    // radio "Scale dimensions by:"
    VIDEODLG_STRETCH = 301,                  // radio "Stretch to Fill Screen"
    VIDEODLG_CUSTOM_XSCALE = 302,
    VIDEODLG_CUSTOM_YSCALE = 303,
    VIDEODLG_CUSTOM_FILTER = 304,            // "Special scaler:"
    VIDEODLG_MUL_X = 400,                    // "Size Multiplier:" X, Y
    VIDEODLG_MUL_Y = 401,
    VIDEODLG_INTEGER_SCALE = 402,
    VIDEODLG_FORCE_ASPECT = 403,
    VIDEODLG_ASPECT_W = 404,                 // "Current Pixel Aspect Ratio:"
    VIDEODLG_ASPECT_H = 405,
    VIDEODLG_WIN_FILTER = 406,               // the windowed filter
    VIDEODLG_NTSC_FIRST = 500,               // drawn lines: NTSC first, last; PAL first, last
    VIDEODLG_NTSC_LAST = 501,
    VIDEODLG_PAL_FIRST = 502,
    VIDEODLG_PAL_LAST = 503,
    VIDEODLG_NO_SPRITE_LIMIT = 600,
};

extern const PlatDlgTemplate VideoDlgTemplate;
intptr_t VideoDlg_Proc(PlatDlg *dlg, const PlatDlgEvent *event);

// The window multipliers (winsizemulx, winsizemuly) and the pixel aspect after a change,
// by the aspect, filter, minimum, integer and maximum rules, stored back into the four
// settings. heightLeads: 1 when the height multiplier was changed (the width follows it
// under forced aspect), 0 for the width. Called by the video dialog on closing and while
// the main window's frame is dragged. Numbers that are not finite count as 1.
void VideoDlg_FixScaling(int heightLeads);
// The sprite limit ("eoptions" EOPT_NO_SPRITE_LIMIT) and the drawn lines to the core; at
// start-up and after the video dialog.
void VideoDlg_ApplyEmulationOptions(void);
// A double into an edit field as "%.6f"; read back from at most 7 characters with "%lf",
// 0.0 when nothing (or no finite number) can be read.
void VideoDlg_SetDoubleText(PlatDlg *dlg, int id, double value);
double VideoDlg_GetDoubleText(const PlatDlg *dlg, int id);

// ---- PALCONFIG ---------------------------------------------------------------------------

enum {
    PALDLG_NTSC_ENABLED = 100,               // "Enabled": the NTSC colour generator
    PALDLG_LOAD = 200,                       // "&Load Palette..."
    PALDLG_RESET = 201,                      // "&Reset to Default Palette"
    PALDLG_TINT = 500,                       // track bars 0-128
    PALDLG_HUE = 501,
};

extern const PlatDlgTemplate PaletteDlgTemplate;
// The one palette window while it is open, else null.
extern PlatDlg *paletteDlgWindow;
// Creates the window, or focuses it when it is open; returns it (null on failure).
PlatDlg *PaletteDlg_Show(void);
intptr_t PaletteDlg_Proc(PlatDlg *dlg, const PlatDlgEvent *event);
// The open-file dialog for a palette file; up to 192 bytes of it replace as many bytes
// of "cpalette", which then becomes the user palette (EOPT_CUSTOM_PALETTE). 1 loaded, 0
// cancelled or failed (reported).
int PaletteDlg_LoadFile(void);

// ---- TIMINGCONFIG and GUICONFIG ------------------------------------------------------------

enum {
    TIMINGDLG_NO_THROTTLE = 101,
    TIMINGDLG_HIGH_PRIORITY = 105,
};
enum {
    GUIDLG_OPEN_AT_START = 102,
    GUIDLG_HIDE_MENU_ON_LOAD = 104,
    GUIDLG_CONFIRM_EXIT = 110,
    GUIDLG_BLOCK_SCREENSAVER = 111,
};

extern const PlatDlgTemplate TimingDlgTemplate;
extern const PlatDlgTemplate GuiDlgTemplate;
intptr_t TimingDlg_Proc(PlatDlg *dlg, const PlatDlgEvent *event);
intptr_t GuiDlg_Proc(PlatDlg *dlg, const PlatDlgEvent *event);
// The modal dialogs, owned by the main window. The caller applies the priority after the
// timing dialog (Timing_ApplyPriority) and the screen-saver choice after the GUI one.
void TimingDlg_Show(void);
void GuiDlg_Show(void);
// The thread priority of EOPT_HIGH_PRIORITY; at start-up and after the timing dialog.
void Timing_ApplyPriority(void);

// ---- DIRCONFIG ---------------------------------------------------------------------------

enum {
    DIRDLG_CHEATS = 100,                     // edit fields 100-105, in the order of
    DIRDLG_MISC = 101,                       // "odcheats", "odmisc", "odnonvol", "odstates",
    DIRDLG_NONVOL = 102,                     // "odsnaps", "odbase"; empty: no override
    DIRDLG_STATES = 103,
    DIRDLG_SNAPS = 104,
    DIRDLG_BASE = 105,
    DIRDLG_BROWSE_FIRST = 200,               // "Browse..." 200-205 fill field (id - 100)
    DIRDLG_SNAPSHOT_NAMING = 300,
};
constexpr int DIRDLG_FIELD_COUNT = 6;

extern const PlatDlgTemplate DirDlgTemplate;
intptr_t DirDlg_Proc(PlatDlg *dlg, const PlatDlgEvent *event);
// The modal dialog, owned by the main window.
void DirDlg_Show(void);
