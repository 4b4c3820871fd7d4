#pragma once
// Menus of the main window, kept as data: a template of items with command ids, texts
// with "&" mnemonics and "\t" shortcut texts (shown only: there is no accelerator
// table), popups and separators. The program has one menu: the operations below act on
// the menu loaded last, whether its bar is shown or not.
//
// Opening a menu of the bar starts the menu loop, as on the original system: the hook
// below runs first, then the program is held (no emulation frame) until the menu closes.
// A chosen item arrives afterwards as PLAT_EV_MENU_COMMAND, so every command runs
// between two frames.

#include "platform/plat.h"

enum PlatMenuKind {
    PLAT_MENU_END = 0,                       // ends the template
    PLAT_MENU_ITEM,                          // a command: id, text
    PLAT_MENU_SEPARATOR,
    PLAT_MENU_POPUP,                         // opens a popup: text; items follow
    PLAT_MENU_END_POPUP,                     // closes the innermost popup
};

struct PlatMenuItem {
    int kind;                                // PlatMenuKind
    int id;                                  // command id of an item (0 for the others)
    const char *text;                        // stored as given, "&" and "\t" included
};

struct PlatMenu;

// Builds a menu from a template ended by PLAT_MENU_END (the top level lists the popups
// of the bar). Null when the template is malformed (unbalanced popups).
PlatMenu *PlatMenu_Load(const PlatMenuItem *items);
// Shows the menu as the main window's bar, or removes the bar (null). The window keeps
// its outer size; the client area changes.
void PlatMenu_Attach(PlatMenu *menu);
// Frees the menu (removing it from the window first when attached).
void PlatMenu_Destroy(PlatMenu *menu);
bool PlatMenu_IsAttached(void);

// By command id, on the current menu; false when no item has the id.
bool PlatMenu_Enable(int id, bool enabled);
bool PlatMenu_Check(int id, bool checked);
bool PlatMenu_SetText(int id, const char *text);
bool PlatMenu_IsEnabled(int id);
bool PlatMenu_IsChecked(int id);
// The item's text as stored; null when no item has the id.
const char *PlatMenu_GetText(int id);

// Gives the item `ownerId` a popup holding n items (texts[k] with ids[k], in order),
// replacing the popup it had; greyed disables the owner item. n may be 0. False when no
// item has the id. The recent files and folders lists use this.
bool PlatMenu_SetPopup(int ownerId, const char *const *texts, const int *ids, int n,
                       bool greyed);

// Called when a menu loop begins, before the program is held: the front end silences
// the sound ring and enables the items that depend on the state (the system's
// enter-menu-loop message). When the slot is null, PLAT_EV_MENU_LOOP is queued instead
// (it then arrives after the loop).
extern void (*PlatMenuLoopHook)(void);

// Opens the popup of the bar whose mnemonic is `letter` (case-blind; 0 = the first
// popup) as the Alt and F10 keys do, and runs the menu loop. False when the bar is not
// shown or no popup has the mnemonic.
bool PlatMenu_OpenByKey(char letter);

// The text as shown: mnemonic marks removed ("&&" stays one "&"), the part after "\t"
// dropped into *shortcut (may be null).
void PlatMenu_DisplayText(const char *text, char *label, int labelMax, char *shortcut,
                          int shortcutMax);

// ---- Headless test hooks --------------------------------------------------------------

// Chooses the item as a user would: runs the menu loop hook (or queues PLAT_EV_MENU_LOOP),
// then queues PLAT_EV_MENU_COMMAND with the id. False (and nothing queued but the loop)
// when the bar is not shown, or the item or a popup above it is greyed or missing.
bool PlatTest_ChooseMenu(int id);
// The texts of the items of the popup that `ownerId` carries ("" for a separator), in
// order; the count. -1 when no item has the id.
int PlatTest_MenuPopupTexts(int ownerId, const char **texts, int max);
