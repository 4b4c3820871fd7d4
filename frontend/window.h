#pragma once
// The main window, its menus and its window procedure. The window carries the menu bar
// TOLVMENU (every item does its command, or says in a box that its feature is missing
// from this version), is sized from the window multipliers and the drawn picture,
// changes its style between windowed and full screen, keeps the recent files and
// folders as popup menus, opens games (Open dialog, recent lists, a dropped file, the
// command line), holds the "Save State As..." and "Load State From..." commands, and
// answers the window events that matter to emulation: activation, painting, sizing,
// Alt+Enter, the Family Keyboard's Scroll Lock, the screen saver and the pointer the
// light guns read.

#include "frontend/host_input.h"
#include "platform/plat.h"

// ---- Menu command ids ----------------------------------------------------------------------

enum {
    MENU_OPEN = 100,
    MENU_CLOSE = 101,
    MENU_RECENT_FILES = 102,
    MENU_RECENT_DIRS = 103,
    MENU_SAVE_STATE_AS = 110,
    MENU_LOAD_STATE_FROM = 111,
    MENU_LOG_SOUND = 120,
    MENU_EXIT = 130,
    MENU_RECORD_MOVIE = 141,
    MENU_REPLAY_MOVIE = 142,
    MENU_STOP_MOVIE = 143,
    MENU_RECORD_AVI = 151,
    MENU_STOP_AVI = 152,
    MENU_RESET = 200,
    MENU_POWER = 201,
    MENU_DEBUGGER = 203,
    MENU_CHEATS = 204,
    MENU_HIDE_MENU = 300,
    MENU_BACKGROUND = 301,
    MENU_STATUS_ICON = 303,
    MENU_GAME_GENIE = 310,
    MENU_PAL = 311,
    MENU_DIRECTORIES = 320,
    MENU_INPUT = 321,
    MENU_TIMING = 322,
    MENU_NETPLAY = 323,
    MENU_PALETTE = 324,
    MENU_SOUND = 325,
    MENU_VIDEO = 326,
    MENU_GUI = 327,
    MENU_HOTKEYS = 328,
    MENU_ABOUT = 400,
    MENU_MESSAGE_LOG = 401,
    MENU_RECENT_FILE_FIRST = 600,            // 600-609: the recent files
    MENU_RECENT_DIR_FIRST = 700,             // 700-709: the recent folders
};

// ---- Window state --------------------------------------------------------------------------

struct MainWindowState {
    int menuHidden;                          // the bar is removed in windowed mode
    int windowWidth, windowHeight;           // outer size last applied
    int windowRestoreX, windowRestoreY;      // windowed position saved for full screen;
                                             // PLAT_WIN_POS_NONE in X: none
    int pointerX, pointerY;                  // client coordinates of the last mouse move
    unsigned pointerButtons;                 // the PLAT_MK_ word of the last button event
};
extern MainWindowState mainWindow;

// ---- Operations ----------------------------------------------------------------------------

// Loads TOLVMENU with the recent popups, greys the game items, creates and sizes the
// window titled "Tolvane". 1, or 0 after reporting a failure.
int MainWindow_Create(void);
void MainWindow_Destroy(void);
// The outer size for the multipliers and the picture (256 columns, 240 with the sides
// clipped, by drawnLineCount lines), with the menu bar when it is shown.
void MainWindow_CalcWindowRect(int *outerW, int *outerH);
// Maximised when ismaximized; otherwise back at a stored position and at the size of
// MainWindow_CalcWindowRect. Nothing in full screen or without a window.
void MainWindow_ApplySize(void);
// Full screen: position stored, menu removed, no frame. Windowed: menu back unless
// hidden, frame back.
void MainWindow_SetFullscreenStyle(int fullScreen);
void MainWindow_ShowMenu(int hidden);
// Nothing in full screen; otherwise hides or shows the menu bar and sizes the window.
void MainWindow_ToggleMenu(void);
// The window procedure: every main-window event taken by Main_PumpMessages.
void MainWindow_Proc(const PlatEvent *event);
// One menu command, as the menu sends it.
void MainWindow_Command(int id);
// The title: "Tolvane", or "Tolvane - " and the game's name while one runs.
void MainWindow_UpdateTitle(void);

void Menu_EnableGameItems(const LoadedGame *game);
// The checks of the menu items that mirror settings.
void Menu_UpdateChecks(void);
// The recent popup on item `item`, ids firstId + k for entry k.
void RecentMenu_Rebuild(int item, char *const *list, int firstId);
void RecentFiles_Add(const char *path);
void RecentDirs_Add(const char *path);

// Opens the game at path as currentGame; a failure says why in a box and the log.
void Game_OpenPath(const char *path);
// The Open dialog, starting in folder (null: the folder last used); opens the choice.
void Game_ShowOpenDialog(const char *folder);
// Closes the game whose Close was chosen while the debugger held a frame; the main loop
// calls it after every frame.
void Game_FinishDeferredClose(void);
// After a movie reloaded the game (or failed to): currentGame follows the core.
void Game_FollowCore(void);

// The pointer in console pixels for the light guns (nothing while a movie plays back).
void MainWindow_GetZapperMouse(ZapperMouseSample *sample);

// Press functions of the commands "Hide Menu Toggle", "Save State As..." and
// "Load State From...", and menu items 300, 110 and 111.
void Command_HideMenuToggle(void);
void Command_SaveStateAs(void);
void Command_LoadStateFrom(void);
