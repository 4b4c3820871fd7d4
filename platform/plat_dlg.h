#pragma once
// Dialogs kept as data: a template names the dialog and lists its controls with ids;
// a dialog procedure receives the dialog's events and reads and writes its controls by
// id. The SDL backend draws the templates with Dear ImGui (inside the main window when
// the dialog fits in its client area, else in a window of its own); the headless
// backend keeps them in memory, where tests drive them by id (PlatTest_* below).
//
// The events of one UI frame reach the procedures only after that frame has ended, so
// a procedure may open a modal dialog (a nested loop) or a standard box at any event.

#include <cstdint>
#include <functional>

#include "platform/plat.h"

// ---------------------------------------------------------------------------------
// Templates
// ---------------------------------------------------------------------------------

enum PlatCtlKind {
    PLAT_CTL_BUTTON = 1,                     // push button: text is its caption
    PLAT_CTL_CHECK,                          // check box
    PLAT_CTL_RADIO,                          // radio button; PLAT_CS_GROUP starts a group
    PLAT_CTL_EDIT,                           // edit field (PLAT_CS_NUMBER, _PASSWORD, ...)
    PLAT_CTL_STATIC,                         // static text (may change at run time)
    PLAT_CTL_GROUP,                          // group box: a frame with a caption
    PLAT_CTL_COMBO,                          // drop-down list (no typing)
    PLAT_CTL_LISTBOX,                        // list box
    PLAT_CTL_LISTVIEW,                       // report list: columns, rows, cells
    PLAT_CTL_TRACKBAR,                       // track bar (horizontal unless PLAT_CS_VERT)
    PLAT_CTL_SCROLLBAR,                      // stand-alone scroll bar (PLAT_CS_VERT: vertical)
    PLAT_CTL_CANVAS,                         // a picture drawn with PlatCanvas_Draw
};

// Styles (bits of PlatControl::style).
enum {
    PLAT_CS_GROUP = 0x0001,                  // radio: first of a group
    PLAT_CS_NUMBER = 0x0002,                 // edit: digits only
    PLAT_CS_PASSWORD = 0x0004,               // edit: shown as stars
    PLAT_CS_MULTILINE = 0x0008,              // edit: several lines, scrolls
    PLAT_CS_READONLY = 0x0010,               // edit: cannot be typed into
    PLAT_CS_VERT = 0x0020,                   // track bar, scroll bar: vertical
    PLAT_CS_DEFAULT = 0x0040,                // button: Enter presses it
    PLAT_CS_DISABLED = 0x0080,               // starts greyed
    PLAT_CS_RED = 0x0100,                    // static: starts drawn in red
    PLAT_CS_NOTIFY = 0x0200,                 // list box: the key presses reach the procedure
    // List box: Up, Down, Page Up and Page Down move its selection (SELCHANGE) wherever
    // the focus is in the dialog, a single-line field included (the file dialogs' list).
    PLAT_CS_ARROWKEYS = 0x0400,
};

struct PlatControl {
    int kind;                                // PlatCtlKind
    int id;                                  // may repeat across kinds (see below)
    const char *text;                        // caption or initial text (null = "")
    int x, y, w, h;                          // pixels in the dialog's client area
    unsigned style;                          // PLAT_CS_*
};

struct PlatDlgTemplate {
    const char *name;                        // the dialog's resource name, "MESSAGELOG"
    const char *caption;                     // its title, "Message Log"
    const PlatControl *controls;
    int count;
    int w, h;                                // client size in pixels
};

// ---------------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------------

enum PlatDlgEventKind {
    PLAT_DLG_INIT = 1,                       // after the controls exist, before showing
    PLAT_DLG_COMMAND,                        // id, code = PLAT_N_*
    PLAT_DLG_SCROLL,                         // id (track or scroll bar), code = PLAT_SB_*, pos
    PLAT_DLG_KEY,                            // code = DIK of a key going down, pos = 1 repeat
    PLAT_DLG_TIMER,                          // id = timer id
    PLAT_DLG_USER,                           // code = n of PlatDlg_Post, wparam
    PLAT_DLG_CLOSE,                          // the close box (not handled: Cancel, id 2)
    PLAT_DLG_MOUSE,                          // mouse move: x, y in dialog pixels, code = MK
    PLAT_DLG_RBUTTON,                        // right button down: x, y; code 1 = double click
    PLAT_DLG_MOVED,                          // the dialog was moved: x, y its new position
    PLAT_DLG_ACTIVATE,                       // code 1 = gained focus, 0 = lost it
    PLAT_DLG_DESTROY,                        // last event before the dialog goes
};

// Notification codes of PLAT_DLG_COMMAND.
enum {
    PLAT_N_CLICKED = 0,                      // button, check, radio (also menu-like commands)
    PLAT_N_DBLCLK,                           // list box double click
    PLAT_N_SELCHANGE,                        // list box or combo selection changed
    PLAT_N_SELENDOK,                         // combo: a choice was made
    PLAT_N_CLOSEUP,                          // combo: the drop-down closed
    PLAT_N_CHANGE,                           // edit: the text changed
    PLAT_N_KILLFOCUS,                        // edit: the field lost the focus
    PLAT_N_ITEMACTIVATE,                     // list view: a row was activated; pos = row
    PLAT_N_KEY,                              // list box with PLAT_CS_NOTIFY: pos = DIK
};

// Scroll codes of PLAT_DLG_SCROLL (the system's numbers).
enum {
    PLAT_SB_LINEUP = 0,
    PLAT_SB_LINEDOWN = 1,
    PLAT_SB_PAGEUP = 2,
    PLAT_SB_PAGEDOWN = 3,
    PLAT_SB_THUMBPOSITION = 4,
    PLAT_SB_THUMBTRACK = 5,
    PLAT_SB_TOP = 6,
    PLAT_SB_BOTTOM = 7,
    PLAT_SB_ENDSCROLL = 8,
};

struct PlatDlgEvent {
    int kind;                                // PlatDlgEventKind
    int id;                                  // control or timer id
    int code;                                // notification, scroll code, key, ...
    int pos;                                 // scroll position (signed 16 bits), row
    intptr_t wparam;                         // PLAT_DLG_USER: as posted
    int x, y;                                // mouse and move events
};

struct PlatDlg;
// The result is kept only for PLAT_DLG_CLOSE: 0 lets the dialog receive Cancel (id 2).
typedef intptr_t (*PlatDlgProc)(PlatDlg *dlg, const PlatDlgEvent *event);

// ---------------------------------------------------------------------------------
// Dialogs
// ---------------------------------------------------------------------------------

// Runs a modal dialog: a nested loop that ends when the procedure calls PlatDlg_End.
// The owner (a dialog, or null for the main window) takes no input meanwhile; other
// windows are still drawn and the main window's events are queued. Returns the value
// given to PlatDlg_End (-1 when the dialog cannot be created).
intptr_t PlatDlg_RunModal(const PlatDlgTemplate *tpl, PlatDlgProc proc, PlatDlg *owner,
                          void *user);
// Creates a modeless dialog and returns at once (after its INIT event); null on failure
// or when INIT destroyed it. The owner stays usable (PlatDlg_Enable greys it); dialogs
// go when their owner goes.
PlatDlg *PlatDlg_CreateModeless(const PlatDlgTemplate *tpl, PlatDlgProc proc,
                                PlatDlg *owner, void *user);
// Runs the nested loop for a modeless dialog until it is destroyed, as a front end's
// own message loop does for a capture window over a disabled owner. The headless
// backend runs the dialog's PlatTest_OnModal script, then its close box, then destroys
// it if it still stays.
void PlatDlg_RunUntilGone(PlatDlg *dlg);
// Ends a modal dialog with the result (its loop returns after the current event).
void PlatDlg_End(PlatDlg *dlg, intptr_t result);
// Destroys a modeless dialog (a modal one is ended with 0). The handle is invalid
// afterwards; the procedure gets PLAT_DLG_DESTROY first.
void PlatDlg_Destroy(PlatDlg *dlg);
// True while the handle names a live dialog.
bool PlatDlg_IsAlive(const PlatDlg *dlg);

void PlatDlg_Focus(PlatDlg *dlg);
void PlatDlg_SetTitle(PlatDlg *dlg, const char *title);
const char *PlatDlg_GetTitle(const PlatDlg *dlg);
const char *PlatDlg_Name(const PlatDlg *dlg);
// Position of the dialog on the desktop (inside the main window: of the window).
void PlatDlg_GetPos(const PlatDlg *dlg, int *x, int *y);
void PlatDlg_SetPos(PlatDlg *dlg, int x, int y);
void *PlatDlg_User(const PlatDlg *dlg);
// Greys the whole dialog (the system's EnableWindow on a dialog).
void PlatDlg_Enable(PlatDlg *dlg, bool enabled);
// Writes the dialog as last drawn in its own window to a BMP file. False when it has no
// picture (the headless backend draws nothing; a dialog inside the main window is part
// of that window's picture) or the file cannot be written.
bool PlatDlg_SavePicture(const PlatDlg *dlg, const char *path);

// Queues PLAT_DLG_USER with code n and wparam for the dialog (WM_USER + n). May be
// called from any thread while the dialog exists (a posting thread stops before its
// dialog ends); delivered by the UI thread's next frame, lost if the dialog goes first.
void PlatDlg_Post(PlatDlg *dlg, int n, intptr_t wparam);
// A timer: PLAT_DLG_TIMER with the id every ms milliseconds (at most once a frame).
// Setting an existing id restarts it.
void PlatDlg_SetTimer(PlatDlg *dlg, int id, int ms);
void PlatDlg_KillTimer(PlatDlg *dlg, int id);

// ---------------------------------------------------------------------------------
// Controls, by id. Calls for an id the dialog lacks do nothing (getters give 0 or "").
// When an id is used twice, the range calls find the track or scroll bar and the other
// calls find the first control that is neither.
// ---------------------------------------------------------------------------------

bool PlatCtl_Exists(const PlatDlg *dlg, int id);
// Sets a caption or a field's text. A single-line edit field then sends CHANGE to the
// procedure at once, as the system's fields do; a multi-line one does not.
void PlatCtl_SetText(PlatDlg *dlg, int id, const char *text);
// Copies at most max - 1 bytes and a 0; returns the length copied.
int PlatCtl_GetText(const PlatDlg *dlg, int id, char *buf, int max);
// The text as an unsigned decimal number (leading blanks skipped, digits to the end);
// *ok (may be null) false when the text is not such a number.
unsigned PlatCtl_GetUInt(const PlatDlg *dlg, int id, bool *ok);
// The text scanned like "%d", "%x" and "%lf": text that does not parse counts as 0.
// maxDigits (ScanHex) limits the digits read, as "%4x" and "%2x" do (0 = no limit).
int PlatCtl_ScanInt(const PlatDlg *dlg, int id);
unsigned PlatCtl_ScanHex(const PlatDlg *dlg, int id, int maxDigits);
double PlatCtl_ScanDouble(const PlatDlg *dlg, int id);
// Edit fields: at most n characters can be typed (0 = the default, 32767). Text set
// by the program is not cut, as on the original system.
void PlatCtl_LimitText(PlatDlg *dlg, int id, int n);
void PlatCtl_SetCheck(PlatDlg *dlg, int id, bool checked);
bool PlatCtl_GetCheck(const PlatDlg *dlg, int id);
// Checks `id` and unchecks the other radio buttons with ids first..last.
void PlatCtl_CheckRadio(PlatDlg *dlg, int first, int last, int id);
void PlatCtl_Enable(PlatDlg *dlg, int id, bool enabled);
bool PlatCtl_IsEnabled(const PlatDlg *dlg, int id);
void PlatCtl_SetFocus(PlatDlg *dlg, int id);
// The control that has the focus (0: none).
int PlatCtl_GetFocus(const PlatDlg *dlg);
// 0x00RRGGBB text colour of a static text; -1 restores the normal colour.
void PlatCtl_SetTextColor(PlatDlg *dlg, int id, int32_t rgb);
// Multi-line edit: scrolls by n lines (positive: down), clamped to the text.
void PlatCtl_ScrollLines(PlatDlg *dlg, int id, int n);
// The first line shown by a multi-line edit.
int PlatCtl_FirstVisibleLine(const PlatDlg *dlg, int id);

// List boxes and combo boxes alike. Indices from 0; -1 = none.
void PlatList_Clear(PlatDlg *dlg, int id);
int PlatList_Add(PlatDlg *dlg, int id, const char *text);            // index
int PlatList_Insert(PlatDlg *dlg, int id, int index, const char *text); // -1: at the end
void PlatList_Delete(PlatDlg *dlg, int id, int index);
int PlatList_Count(const PlatDlg *dlg, int id);
int PlatList_GetSel(const PlatDlg *dlg, int id);
void PlatList_SetSel(PlatDlg *dlg, int id, int index);                // -1 clears
// The entry's text; "" for an index out of range. Valid until the list changes.
const char *PlatList_GetText(const PlatDlg *dlg, int id, int index);
// The first entry from `start + 1` on (wrapping; -1 = from the top) whose text begins
// with prefix, compared without regard to case; -1 when none.
int PlatList_FindPrefix(const PlatDlg *dlg, int id, int start, const char *prefix);
void PlatList_SetData(PlatDlg *dlg, int id, int index, intptr_t data);
intptr_t PlatList_GetData(const PlatDlg *dlg, int id, int index);

// The report list view.
void PlatLv_SetColumns(PlatDlg *dlg, int id, const char *const *names, const int *widths,
                       int n);
int PlatLv_AddRow(PlatDlg *dlg, int id, const char *const *cells, int n, intptr_t data);
void PlatLv_SetCell(PlatDlg *dlg, int id, int row, int col, const char *text);
const char *PlatLv_GetCell(const PlatDlg *dlg, int id, int row, int col);
void PlatLv_DeleteRow(PlatDlg *dlg, int id, int row);
void PlatLv_Clear(PlatDlg *dlg, int id);
int PlatLv_RowCount(const PlatDlg *dlg, int id);
intptr_t PlatLv_RowData(const PlatDlg *dlg, int id, int row);
int PlatLv_GetSel(const PlatDlg *dlg, int id);
void PlatLv_SetSel(PlatDlg *dlg, int id, int row);
// Widens the column to its header and its cells.
void PlatLv_AutoSize(PlatDlg *dlg, int id, int col);
int PlatLv_ColumnWidth(const PlatDlg *dlg, int id, int col);

// Track bars and scroll bars. page: a scroll bar's page (thumb) size, or a track bar's
// page step. Positions are kept within min .. max (scroll bars: max - page + 1).
void PlatRange_Set(PlatDlg *dlg, int id, int min, int max, int page);
void PlatRange_SetTicFreq(PlatDlg *dlg, int id, int freq);
void PlatRange_SetPos(PlatDlg *dlg, int id, int pos);
int PlatRange_GetPos(const PlatDlg *dlg, int id);

// A canvas shows a 24-bit picture (bytes blue, green, red per pixel, rows top first, w
// x h) scaled by `scale` at dstX, dstY of the canvas. Several pictures may share one
// canvas at different places: each (dstX, dstY) keeps its own picture.
void PlatCanvas_Draw(PlatDlg *dlg, int id, const uint8_t *bgr24, int w, int h, int dstX,
                     int dstY, int scale);

// ---------------------------------------------------------------------------------
// Headless test hooks (tolvplat_headless only)
// ---------------------------------------------------------------------------------

// Runs when a modal dialog of that name opens (after its INIT). The script drives the
// dialog; when it returns and the dialog is still open, the dialog is sent CLOSE, and
// ended with 0 if it still stays. Null removes the script.
void PlatTest_OnModal(const char *name, std::function<void(PlatDlg *)> script);
// The newest live dialog of that name (modal or modeless), or null.
PlatDlg *PlatTest_FindDialog(const char *name);
// The number of live dialogs.
int PlatTest_DialogCount(void);

// User actions, delivered at once. False (and nothing happens) when the control is
// missing, greyed, or its dialog is greyed or waits for a modal dialog it owns.
bool PlatTest_Click(PlatDlg *dlg, int id);                 // buttons, checks, radios
bool PlatTest_Type(PlatDlg *dlg, int id, const char *text); // replaces the text: CHANGE
bool PlatTest_KillFocus(PlatDlg *dlg, int id);              // KILLFOCUS of an edit
// List box / combo / list view selection. code: PLAT_N_SELCHANGE, or for a combo also
// the PLAT_N_SELENDOK and PLAT_N_CLOSEUP that follow; PLAT_N_DBLCLK on a list box;
// PLAT_N_ITEMACTIVATE on a list view.
bool PlatTest_Select(PlatDlg *dlg, int id, int index, int code);
// A scroll action on a track or scroll bar: the position moves as the code says (the
// thumb codes take pos) and the procedure gets SCROLL with the code and position.
bool PlatTest_Scroll(PlatDlg *dlg, int id, int code, int pos);
bool PlatTest_DlgKey(PlatDlg *dlg, int dik);                // a key press in the dialog
bool PlatTest_Tick(PlatDlg *dlg, int timerId);              // fires a timer now
bool PlatTest_CloseBox(PlatDlg *dlg);                       // the close box
bool PlatTest_Mouse(PlatDlg *dlg, int kind, int x, int y, int code); // MOUSE or RBUTTON
// Delivers the posted messages and the due timers of every dialog now.
void PlatTest_PumpDialogs(void);
// The picture shown by a canvas at dstX, dstY (bgr24, w x h), null when none.
const uint8_t *PlatTest_CanvasPicture(const PlatDlg *dlg, int id, int dstX, int dstY,
                                      int *w, int *h, int *scale);
