#pragma once
// The main window, its menus and its window procedure.
// Minimal body until this module is built: a plain window without menus that opens a
// game, answers close and activation, and repaints the last frame.

#include "platform/plat.h"

// Creates and shows the main window titled "Tolvane". 1, or 0 after reporting a failure.
int MainWindow_Create(void);
void MainWindow_Destroy(void);
// Sizes the window for the picture: the multipliers times 256 columns (240 with the
// sides clipped) by drawnLineCount lines, or shown maximised. Nothing in full screen.
void MainWindow_ApplySize(void);
// The window procedure: every main-window event taken by Main_PumpMessages.
void MainWindow_Proc(const PlatEvent *event);
// The checks of the menu items that mirror settings.
void Menu_UpdateChecks(void);
// Opens the game at path as currentGame (the core reports a failure).
void Game_OpenPath(const char *path);
// The Open dialog, starting in folder (null: the folder last used); opens the choice.
void Game_ShowOpenDialog(const char *folder);
