#pragma once
// The UI layer's model of menus, dialogs and controls (platform/ui_*.cpp), shared by
// its two backends (platform/sdl/ui_*.cpp draws it with ImGui, platform/headless/ui_*.cpp
// lets tests drive it). Not for the front end.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/plat_dlg.h"
#include "platform/plat_menu.h"
#include "platform/plat_ui.h"

// ---- Controls and dialogs -------------------------------------------------------------

struct UiListItem {
    std::string text;
    intptr_t data;
};

struct UiColumn {
    std::string name;
    int width;
};

struct UiRow {
    std::vector<std::string> cells;
    intptr_t data;
};

struct UiPicture {
    int dstX, dstY, w, h, scale;
    std::vector<uint8_t> bgr;                // w * h * 3
    unsigned version;                        // bumped at every draw (backends re-upload)
};

struct UiControl {
    int kind, id;
    int x, y, w, h;
    unsigned style;
    std::string text;
    bool checked = false;
    bool enabled = true;
    int limit = 0;                           // edit: typing limit (0 = 32767)
    int32_t color = -1;                      // static: 0x00RRGGBB or -1
    std::vector<UiListItem> items;           // list box, combo
    int sel = -1;                            // list box, combo, list view
    std::vector<UiColumn> columns;           // list view
    std::vector<UiRow> rows;
    int min = 0, max = 100, page = 0, tic = 1, pos = 0; // track and scroll bars
    std::vector<UiPicture> pictures;         // canvas
    int firstLine = 0;                       // multi-line edit: first line shown
    unsigned textVersion = 0;                // bumped when the program sets the text
    unsigned scrollVersion = 0;              // bumped when the program scrolls
    unsigned selVersion = 0;                 // bumped when the program selects
};

struct UiTimer {
    int id, ms;
    uint32_t next;                           // PlatTime_Ticks when due
};

struct UiPosted {
    int n;
    intptr_t wparam;
};

struct PlatDlg {
    const PlatDlgTemplate *tpl;
    std::string title;
    PlatDlgProc proc;
    void *user;
    PlatDlg *owner;
    bool modal;
    bool ended;                              // modal: PlatDlg_End was called
    intptr_t result;
    bool alive;
    bool enabled = true;                     // PlatDlg_Enable
    int disabledBy = 0;                      // modal dialogs it owns that are open
    int x = PLAT_WIN_POS_NONE, y = PLAT_WIN_POS_NONE;
    unsigned posVersion = 0;                 // bumped when the program moves it
    std::vector<UiControl> controls;
    std::vector<UiTimer> timers;
    std::mutex postLock;
    std::vector<UiPosted> posted;
    int focusId = 0;
    unsigned focusVersion = 0;               // bumped by PlatCtl_SetFocus / PlatDlg_Focus
    bool wantsFront = false;                 // PlatDlg_Focus: raise it
    void *host = nullptr;                    // the backend's own data
};

// Every live dialog, oldest first.
extern std::vector<PlatDlg *> uiDialogs;
// The number of modal dialogs owned by the main window (its input is dropped meanwhile).
extern int uiMainDisabled;

// Hands an event to the dialog's procedure (nothing for a dead dialog). An unhandled
// CLOSE (result 0) becomes COMMAND id 2, as the system's default dialog procedure does.
intptr_t Ui_Dispatch(PlatDlg *dlg, const PlatDlgEvent *event);
intptr_t Ui_Send(PlatDlg *dlg, int kind, int id, int code, int pos = 0);
// True while the user may act on the dialog: alive, enabled, and no dialog it owns holds
// it. Controls must be enabled too (Ui_ControlAcceptsInput).
bool Ui_DialogAcceptsInput(const PlatDlg *dlg);
bool Ui_ControlAcceptsInput(const PlatDlg *dlg, const UiControl *ctl);
// The control by id (see plat_dlg.h for repeated ids). rangeFirst: prefer a track or
// scroll bar.
UiControl *Ui_FindControl(const PlatDlg *dlg, int id, bool rangeFirst = false);
// Delivers posted messages, then the timers that are due at `now` (PlatTime_Ticks).
void Ui_DeliverPosted(void);
void Ui_RunTimers(uint32_t now);
// Milliseconds from now until the first timer of a live dialog is due (0 when one is due
// already), at most most.
int Ui_MsUntilTimer(uint32_t now, int most);
// Frees dead dialogs once no procedure runs (backends call it after each frame).
void Ui_CollectGarbage(void);
// Moves a range control as a scroll code says and returns the new position.
int Ui_ApplyScroll(UiControl *ctl, int code, int pos);
// Clamps a position into the control's range.
int Ui_ClampRange(const UiControl *ctl, int pos);
// The number of lines of a text ("a\r\nb" has 2).
int Ui_LineCount(const std::string &text);
// The user changed a control: the model is updated and the procedure notified.
void Ui_UserSetText(PlatDlg *dlg, UiControl *ctl, const std::string &text);
void Ui_UserClick(PlatDlg *dlg, UiControl *ctl);
void Ui_UserSelect(PlatDlg *dlg, UiControl *ctl, int index, int code);
void Ui_UserScroll(PlatDlg *dlg, UiControl *ctl, int code, int pos);
// Destroys every dialog (each gets DESTROY), as a reset of the headless backend does.
void Ui_ForgetAll(void);

// ---- Provided by each backend -----------------------------------------------------------

// A dialog was created (after INIT) / is going (after DESTROY): show / remove it.
void UiBk_DialogShown(PlatDlg *dlg);
void UiBk_DialogGone(PlatDlg *dlg);
// Runs the nested loop of a modal dialog until it has ended or died; of a modeless one
// (PlatDlg_RunUntilGone) until it died.
void UiBk_RunModal(PlatDlg *dlg);
// The menu bar was shown, hidden or changed.
void UiBk_MenuChanged(bool barShownChanged);
// A message was posted to a dialog, maybe from another thread: a loop waiting for events
// must wake to deliver it.
void UiBk_WakeForPost(void);
// The standard boxes.
int UiBk_MessageBox(const char *title, const char *text, int buttons, int icon,
                    bool topmost);
bool UiBk_FileDialog(const PlatFileDlgSpec *spec, char *path, int max);
bool UiBk_BrowseFolder(const char *title, char *path, int max);
bool UiBk_ChooseVideoCodec(int *codec);

// ---- Menus ------------------------------------------------------------------------------

struct UiMenuNode {
    int kind;                                // PLAT_MENU_ITEM, _SEPARATOR or _POPUP
    int id;
    std::string text;
    bool enabled = true;
    bool checked = false;
    std::vector<UiMenuNode> children;        // popups, and items given a popup
};

struct PlatMenu {
    std::vector<UiMenuNode> bar;
};

extern PlatMenu *uiMenu;                     // the menu loaded last
extern bool uiMenuAttached;

UiMenuNode *Ui_FindMenuItem(int id);
// True when the item exists, it and every popup above it are enabled.
bool Ui_MenuItemReachable(int id);
// The menu loop begins (hook or PLAT_EV_MENU_LOOP) / a command was chosen.
void Ui_MenuLoopBegin(void);
void Ui_MenuCommand(int id);
// The index in the bar of the popup with that mnemonic (0: the first popup); -1 none.
int Ui_MenuPopupByMnemonic(char letter);
