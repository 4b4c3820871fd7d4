#pragma once
// The seam between the headless backend's pump (hl_*.cpp) and its UI layer (ui_*.cpp).

#include "platform/plat.h"

// ---- Provided by the UI layer (ui_*.cpp) ------------------------------------------

// Called by every Plat_PollEvent: the dialogs receive their queued events and due timers.
void PlatUiHeadless_Frame(void);
// The height of the menu bar while shown (0 while hidden) and when shown.
int PlatUiHeadless_MenuBarHeight(void);
int PlatUiHeadless_MenuBarHeightShown(void);
// True while a dialog's text field takes the keyboard (see PlatTest_SetTextInput).
bool PlatUiHeadless_WantsKeyboard(void);
// PlatTest_Reset calls it: forget every dialog, menu and script.
void PlatUiHeadless_Reset(void);

// ---- Provided by the window and pump (hl_*.cpp) -----------------------------------

// Tells the window layer the menu bar was shown, hidden or changed height (the window
// keeps its outer size; the client area changes).
void PlatHl_MenuBarChanged(void);
