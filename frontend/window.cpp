// The main window, its menus and its window procedure.
#include "frontend/window.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/debug.h"
#include "core/driver.h"
#include "core/host.h"
#include "core/input/input.h"
#include "core/movie.h"
#include "core/ppu/video.h"
#include "core/state_slots.h"
#include "frontend/app.h"
#include "frontend/avi.h"
#include "frontend/display.h"
#include "frontend/dialogs/cheats_dialog.h"
#include "frontend/dialogs/debugger.h"
#include "frontend/dialogs/input_dialogs.h"
#include "frontend/dialogs/movie_dialogs.h"
#include "frontend/dialogs/netplay_dialog.h"
#include "frontend/dialogs/settings_dialogs.h"
#include "frontend/hotkeys.h"
#include "frontend/msglog.h"
#include "frontend/pacing.h"
#include "frontend/settings.h"
#include "frontend/sound.h"
#include "platform/plat_gfx.h"
#include "platform/plat_input.h"
#include "platform/plat_menu.h"
#include "platform/plat_sys.h"
#include "platform/plat_ui.h"

// Shared by the sizing, menu and pointer code below. PLAT_WIN_POS_NONE means that no window
// position waits to be restored; MainWindow_ApplySize puts it back after using a saved one.
MainWindowState mainWindow = { 0, 0, 0, PLAT_WIN_POS_NONE, PLAT_WIN_POS_NONE, 0, 0, 0 };

// Loaded in MainWindow_Create and freed in MainWindow_Destroy. Hiding the bar or going full screen
// only detaches it, so the same menu can be attached again later.
static PlatMenu *mainMenu;

// These macros build the flat rows of the menu table. Nesting comes from the order alone: each
// POPUP needs its own END_POPUP, and a PLAT_MENU_END row closes the table. Rows without a command
// carry id 0.
#define ITEM(id, text) { PLAT_MENU_ITEM, id, text }
#define SEPARATOR { PLAT_MENU_SEPARATOR, 0, nullptr }
#define POPUP(text) { PLAT_MENU_POPUP, 0, text }
#define END_POPUP { PLAT_MENU_END_POPUP, 0, nullptr }

// clang-format off
static const PlatMenuItem TOLVMENU[] = {
    POPUP("&File"),
        ITEM(MENU_OPEN, "&Open..."),
        ITEM(MENU_CLOSE, "&Close"),
        ITEM(MENU_RECENT_FILES, "&Recent"),
        ITEM(MENU_RECENT_DIRS, "Recent &Folders"),
        SEPARATOR,
        ITEM(MENU_LOAD_STATE_FROM, "Load State From..."),
        ITEM(MENU_SAVE_STATE_AS, "Save State As..."),
        SEPARATOR,
        ITEM(MENU_RECORD_MOVIE, "Record Movie..."),
        ITEM(MENU_REPLAY_MOVIE, "Replay Movie..."),
        ITEM(MENU_STOP_MOVIE, "Stop Movie"),
        SEPARATOR,
        ITEM(MENU_RECORD_AVI, "Record AVI..."),
        ITEM(MENU_STOP_AVI, "Stop AVI"),
        SEPARATOR,
        ITEM(MENU_LOG_SOUND, "Log &Sound As..."),
        SEPARATOR,
        ITEM(MENU_EXIT, "E&xit\tF12"),
    END_POPUP,
    POPUP("&NES"),
        ITEM(MENU_RESET, "&Reset"),
        ITEM(MENU_POWER, "&Power"),
        SEPARATOR,
        ITEM(MENU_CHEATS, "&Cheats..."),
        ITEM(MENU_DEBUGGER, "&Debugger..."),
    END_POPUP,
    POPUP("&Config"),
        ITEM(MENU_HIDE_MENU, "Hide Menu"),
        ITEM(MENU_BACKGROUND, "Active While Focus Lost"),
        ITEM(MENU_STATUS_ICON, "Show Status Icon"),
        SEPARATOR,
        ITEM(MENU_GAME_GENIE, "Game Genie"),
        ITEM(MENU_PAL, "PAL Emulation"),
        SEPARATOR,
        ITEM(MENU_DIRECTORIES, "&Directories..."),
        ITEM(MENU_GUI, "&GUI..."),
        ITEM(MENU_INPUT, "&Input..."),
        ITEM(MENU_NETPLAY, "&Network Play..."),
        ITEM(MENU_PALETTE, "&Palette..."),
        ITEM(MENU_SOUND, "&Sound..."),
        ITEM(MENU_TIMING, "&Timing..."),
        ITEM(MENU_VIDEO, "&Video..."),
        ITEM(MENU_HOTKEYS, "&Map Hotkeys..."),
    END_POPUP,
    POPUP("&Help"),
        ITEM(MENU_MESSAGE_LOG, "&Message Log..."),
        SEPARATOR,
        ITEM(MENU_ABOUT, "&About..."),
    END_POPUP,
    { PLAT_MENU_END, 0, nullptr },
};
// clang-format on

// The items that need a game.
static const int GAME_ITEMS[] = {
    MENU_CLOSE, MENU_LOAD_STATE_FROM, MENU_SAVE_STATE_AS, MENU_RESET, MENU_POWER,
    MENU_CHEATS, MENU_DEBUGGER, MENU_RECORD_MOVIE, MENU_REPLAY_MOVIE, MENU_STOP_MOVIE,
    MENU_RECORD_AVI, MENU_STOP_AVI,
};

// ---- Small helpers -------------------------------------------------------------------------

static int Window_PictureWidth(void)
{
    // Clipping drops 8 pixels on each side: 256 - 2 * 8 = 240. MainWindow_GetZapperMouse adds the
    // left 8 back.
    return (eoptions & EOPT_CLIP_SIDES) ? 240 : 256;
}


// While the debugger holds emulation inside a frame the game cannot go away under the
// running instruction: such commands are refused with a word in the log.
static int Window_RefuseWhileDebugging(const char *what)
{
    // Returns 1 when the command was refused, and the caller must then stop before touching the
    // game. The text starts the sentence, as in "Opening a game is not possible while...".
    if (!Debug_IsHoldingFrame())
        return 0;
    char text[256];
    std::snprintf(text, sizeof text,
                  "%s is not possible while the debugger is stopped inside a frame.", what);
    MsgLog_Add(text, 1);
    return 1;
}

// The screen saver is held off only while a game is loaded and the option is set. Code that
// changes either of the two calls this again, as loading, closing and the GUI dialog do.
static void Window_UpdateScreenSaver(void)
{
    if (PlatWin_Exists())
        PlatWin_AllowScreenSaver(!(currentGame && (goptions & GOPT_BLOCK_SCREENSAVER)));
}

// The copy comes from malloc because its owners, the recent lists and gfsdir, release their
// strings with std::free. Returns null when memory runs out, so callers must accept that.
static char *Window_Strdup(const char *text)
{
    size_t n = std::strlen(text) + 1;
    char *copy = (char *)std::malloc(n);
    if (copy)
        std::memcpy(copy, text, n);
    return copy;
}

// ---- Title ---------------------------------------------------------------------------------

void MainWindow_UpdateTitle(void)
{
    if (!PlatWin_Exists())
        return;
    if (!currentGame) {
        PlatWin_SetTitle("Tolvane");
        return;
    }
    // The game's own title wins. Without one the file name is used, cut after the last slash and
    // before the last dot: "/games/a.b.nes" gives "a.b".
    std::string name;
    if (currentGame->title && currentGame->title[0]) {
        name = currentGame->title;
    } else {
        name = lastGamePath;
        size_t slash = name.find_last_of('/');
        if (slash != std::string::npos)
            name.erase(0, slash + 1);
        size_t dot = name.find_last_of('.');
        // A dot in first place is no extension: a file called ".nes" keeps its whole name instead
        // of ending up with an empty one.
        if (dot != std::string::npos && dot > 0)
            name.erase(dot);
    }
    // Titles from outside data are shown as text only; control characters become blanks.
    for (char &c : name)
        if ((unsigned char)c < 0x20)
            c = ' ';
    std::string title = "Tolvane - " + name;
    PlatWin_SetTitle(title.c_str());
}

// ---- Menus ---------------------------------------------------------------------------------

void Menu_EnableGameItems(const LoadedGame *game)
{
    // Enables by the presence of a game only. The stop items for movie and AVI are narrowed
    // further each time the menu loop starts.
    for (int id : GAME_ITEMS)
        PlatMenu_Enable(id, game != nullptr);
}

// The check marks are copies of the settings and do not follow them by themselves, so code that
// flips one of these settings has to call this afterwards.
void Menu_UpdateChecks(void)
{
    PlatMenu_Check(MENU_GAME_GENIE, genie != 0);
    PlatMenu_Check(MENU_PAL, palyo != 0);
    PlatMenu_Check(MENU_STATUS_ICON, sicon != 0);
    PlatMenu_Check(MENU_BACKGROUND, (eoptions & EOPT_BACKGROUND) != 0);
}

// While the debugger holds a frame the items that would load a game or a state, power,
// reset or switch the video system under the half-run instruction are greyed (Close
// stays: the game closes when the frame has ended); afterwards they come back as the
// game and the recent lists have them.
static const int DEBUGGER_HELD_ITEMS[] = {
    MENU_OPEN, MENU_RECENT_FILES, MENU_RECENT_DIRS, MENU_LOAD_STATE_FROM, MENU_SAVE_STATE_AS,
    MENU_RECORD_MOVIE, MENU_REPLAY_MOVIE, MENU_RESET, MENU_POWER, MENU_PAL,
};
// Remembers that the last menu loop greyed the items. Without it every menu opening would enable
// them again, even when the debugger had never held a frame.
static bool menuGreyedForDebugger;

static void Menu_EnableForDebugger(void)
{
    bool held = Debug_IsHoldingFrame() != 0;
    if (held) {
        for (int id : DEBUGGER_HELD_ITEMS)
            PlatMenu_Enable(id, false);
    } else if (menuGreyedForDebugger) {
        PlatMenu_Enable(MENU_OPEN, true);
        // Recent_Add puts the newest path in slot 0, so an empty first slot means an empty list.
        PlatMenu_Enable(MENU_RECENT_FILES, rfiles[0] != nullptr);
        PlatMenu_Enable(MENU_RECENT_DIRS, rdirs[0] != nullptr);
        PlatMenu_Enable(MENU_PAL, true);
        // Brings back the state, movie, reset and power items of the list above, which depend on a
        // game being loaded.
        Menu_EnableGameItems(currentGame);
    }
    menuGreyedForDebugger = held;
}

// The menu loop begins: the ring is silenced, the stop items follow what runs.
static void Menu_LoopEntered(void)
{
    Snd_Silence();
    Menu_EnableForDebugger();
    // Must come after Menu_EnableForDebugger, which may just have enabled all game items, these
    // two included. Here they are cut down to what is really running.
    PlatMenu_Enable(MENU_STOP_MOVIE, currentGame && Movie_GetMode() != 0);
    PlatMenu_Enable(MENU_STOP_AVI, currentGame && Avi_IsRecording());
}

// Builds one popup from a recent list. The arrays hold only the filled slots, packed together,
// while number and id keep the slot index k, so a gap in the list does not shift what a command id
// refers to.
void RecentMenu_Rebuild(int item, char *const *list, int firstId)
{
    std::string texts[RECENT_COUNT];
    const char *pointers[RECENT_COUNT];
    int ids[RECENT_COUNT];
    int n = 0;
    for (int k = 0; k < RECENT_COUNT; k++) {
        if (!list[k])
            continue;
        const char *path = list[k];
        size_t length = std::strlen(path);
        // Keeps the last 127 bytes: for a path of 200 bytes the first 73 are skipped. Only the
        // menu text is shortened; the list keeps the full path for opening.
        if (length > 127)
            path += length - 127;            // the end of a long path tells it apart
        char number[8];
        // The digit after & is the access key. The modulo keeps it to one digit: slot 0 shows "1",
        // slot 9 shows "0".
        std::snprintf(number, sizeof number, "&%d. ", (k + 1) % 10);
        texts[n] = std::string(number) + path;
        // The pointer refers to the string inside texts, which must therefore stay in place and
        // alive until PlatMenu_SetPopup has been called.
        pointers[n] = texts[n].c_str();
        ids[n] = firstId + k;
        n++;
    }
    // The last argument is true for an empty list, judged by slot 0 as in Menu_EnableForDebugger.
    PlatMenu_SetPopup(item, pointers, ids, n, list[0] == nullptr);
}

// Moves a path to the front of a list whose strings it owns. A known path reuses its string, so
// there are no duplicates: adding C to A, B, C gives C, A, B. A new path pushes out the last slot.
static void Recent_Add(char **list, const char *path)
{
    if (!path)
        return;
    int found = -1;
    for (int k = 0; k < RECENT_COUNT; k++)
        if (list[k] && std::strcmp(list[k], path) == 0)
            found = k;
    char *entry;
    if (found >= 0) {
        entry = list[found];
    } else {
        // Copied before anything is freed: when memory runs out the list stays as it was.
        entry = Window_Strdup(path);
        if (!entry)
            return;
        found = RECENT_COUNT - 1;
        // The last slot is about to be overwritten, so its string is released here. It may be null
        // while the list is not full, which std::free accepts.
        std::free(list[found]);
    }
    // Runs downwards so that no entry is overwritten before it has moved. Slots behind the found
    // one stay untouched.
    for (int k = found; k > 0; k--)
        list[k] = list[k - 1];
    list[0] = entry;
}

void RecentFiles_Add(const char *path)
{
    Recent_Add(rfiles, path);
    RecentMenu_Rebuild(MENU_RECENT_FILES, rfiles, MENU_RECENT_FILE_FIRST);
}

void RecentDirs_Add(const char *path)
{
    Recent_Add(rdirs, path);
    RecentMenu_Rebuild(MENU_RECENT_DIRS, rdirs, MENU_RECENT_DIR_FIRST);
}

// ---- Size and style ------------------------------------------------------------------------

void MainWindow_CalcWindowRect(int *outerW, int *outerH)
{
    // The outer size depends on whether the menu bar is attached at this moment, so attach or
    // detach the menu first and ask for the size afterwards.
    int w, h;
    Display_WindowClientSize(&w, &h);
    PlatWin_AdjustRect(w, h, PlatMenu_IsAttached(), outerW, outerH);
}

void MainWindow_ApplySize(void)
{
    // In exclusive mode the window's size is not this function's to set. A saved position stays
    // saved until a later call finds the window out of that mode.
    if (!PlatWin_Exists() || PlatGfx_IsExclusive())
        return;
    // A maximized window keeps the size it has: that size is read back into mainWindow instead of
    // being computed from the multipliers.
    if (ismaximized) {
        PlatWin_GetOuterSize(&mainWindow.windowWidth, &mainWindow.windowHeight);
        PlatWin_Show(true);
        return;
    }
    // Set by MainWindow_SetFullscreenStyle on the way to full screen. It is used once and then
    // cleared, so later size changes do not pull a window the user has moved back to the old
    // place.
    if (mainWindow.windowRestoreX != PLAT_WIN_POS_NONE) {
        PlatWin_SetPos(mainWindow.windowRestoreX, mainWindow.windowRestoreY);
        mainWindow.windowRestoreX = PLAT_WIN_POS_NONE;
    }
    int w, h;
    MainWindow_CalcWindowRect(&w, &h);
    PlatWin_SetOuterSize(w, h);
    // Window_Sizing divides by these values, so they must hold the outer size that was set last.
    mainWindow.windowWidth = w;
    mainWindow.windowHeight = h;
    PlatWin_Show(false);
}

void MainWindow_SetFullscreenStyle(int fullScreen)
{
    if (!PlatWin_Exists())
        return;
    if (fullScreen) {
        // The position is saved only while the window is not yet exclusive. A second call during
        // exclusive mode would otherwise replace the windowed position with the full-screen one.
        if (!PlatGfx_IsExclusive())
            PlatWin_GetPos(&mainWindow.windowRestoreX, &mainWindow.windowRestoreY);
        PlatMenu_Attach(nullptr);
    } else if (!mainWindow.menuHidden) {
        PlatMenu_Attach(mainMenu);
    }
    PlatWin_SetFullscreenStyle(fullScreen != 0);
}

// The argument is the hidden state, so non-zero takes the bar away. mainWindow.menuHidden is not
// changed here; MainWindow_ToggleMenu keeps the two in step.
void MainWindow_ShowMenu(int hidden)
{
    PlatMenu_Attach(hidden ? nullptr : mainMenu);
}

void MainWindow_ToggleMenu(void)
{
    // In full screen the bar is detached anyway, and toggling would only change what returns
    // afterwards. The request is dropped and menuHidden keeps its value.
    if (fullscreen)
        return;
    mainWindow.menuHidden = !mainWindow.menuHidden;
    MainWindow_ShowMenu(mainWindow.menuHidden);
    // The outer size is computed with or without the bar, so it is set anew after each change and
    // the picture area keeps its size.
    MainWindow_ApplySize();
}

void Command_HideMenuToggle(void)
{
    MainWindow_ToggleMenu();
}

// ---- Creation --------------------------------------------------------------------------------

int MainWindow_Create(void)
{
    // The menu is loaded before the recent popups are filled and the game items greyed, since
    // those calls address its items by id.
    mainMenu = PlatMenu_Load(TOLVMENU);
    mainWindow.menuHidden = 0;
    mainWindow.windowRestoreX = mainWindow.windowRestoreY = PLAT_WIN_POS_NONE;
    RecentMenu_Rebuild(MENU_RECENT_FILES, rfiles, MENU_RECENT_FILE_FIRST);
    RecentMenu_Rebuild(MENU_RECENT_DIRS, rdirs, MENU_RECENT_DIR_FIRST);
    Menu_EnableGameItems(nullptr);
    PlatMenuLoopHook = Menu_LoopEntered;
    HostInputPointerPoll = MainWindow_GetZapperMouse;
    int w, h;
    Display_WindowClientSize(&w, &h);
    if (!PlatWin_Create("Tolvane", w, h)) {
        MsgLog_Error("Error creating the main window.");
        // No window took the menu over, so it is released here; the null pointer keeps a later
        // MainWindow_Destroy from using the freed menu.
        PlatMenu_Destroy(mainMenu);
        mainMenu = nullptr;
        return 0;
    }
    PlatMenu_Attach(mainMenu);
    // Runs after the menu is attached because the bar counts in the outer size. It also shows the
    // window.
    MainWindow_ApplySize();
    Window_UpdateScreenSaver();
    return 1;
}

void MainWindow_Destroy(void)
{
    // Each hook is cleared only if it still points to this window's function, so a hook that
    // something else has installed since survives.
    if (PlatMenuLoopHook == Menu_LoopEntered)
        PlatMenuLoopHook = nullptr;
    if (HostInputPointerPoll == MainWindow_GetZapperMouse)
        HostInputPointerPoll = nullptr;
    PlatMenu_Destroy(mainMenu);
    mainMenu = nullptr;
    PlatWin_Destroy();
}

// ---- Games -----------------------------------------------------------------------------------

// Errors of the core during a load are gathered into one box that also says why.
static std::string loadErrors;
static int loadErrorCount;

static void Window_CollectLoadError(const char *text)
{
    MsgLog_Add(text ? text : "", 1);
    // Messages are joined with a line break between them, none before the first. The count lets
    // Game_OpenPath tell a single message from several.
    if (!loadErrors.empty())
        loadErrors += "\n";
    loadErrors += text ? text : "";
    loadErrorCount++;
}

// Why a file that the core could not open cannot be opened.
static std::string Window_OpenFailureReason(const char *path)
{
    if (std::strlen(path) > (size_t)CORE_PATH_MAX)
        return "The path is too long.";
    // Asked before fopen, since on some systems a folder can be opened for reading and would then
    // be reported as a readable file.
    if (PlatFs_IsDir(path))
        return "This is a folder, not a file.";
    FILE *file = std::fopen(path, "rb");
    if (!file) {
        // errno is looked at straight after the failed fopen; a library call in between could
        // replace it.
        if (errno == ENOENT)
            return "The file does not exist.";
        if (errno == EACCES)
            return "The file may not be read (permission denied).";
        return std::string("The file cannot be read: ") + std::strerror(errno) + ".";
    }
    std::fclose(file);
    return "The file can be read, but holds no game image.";
}

// Loads a game and brings window, menus and title in line with the outcome. On failure no game
// remains, even if one was running before. Null paths and calls while the debugger holds a frame
// change nothing.
void Game_OpenPath(const char *path)
{
    if (!path || Window_RefuseWhileDebugging("Opening a game"))
        return;
    std::string wanted = path;               // the path may live in a list the load changes
    loadErrors.clear();
    loadErrorCount = 0;
    Avi_Stop();                              // the game being closed ends its capture
    void (*shownError)(const char *) = hostServices.MsgLog_Error;
    // The core's error service is redirected for this one call only and put back directly after
    // it, so that errors from later steps take their usual way.
    hostServices.MsgLog_Error = Window_CollectLoadError;
    currentGame = Core_LoadGame(wanted.c_str());
    hostServices.MsgLog_Error = shownError;
    if (currentGame) {
        Main_UpdateDrawnLines();
        MainWindow_ApplySize();
        // Only paths that loaded enter the recent list; a failed one leaves it as it was.
        RecentFiles_Add(wanted.c_str());
        Main_UpdateFrameRate();
        // Has to come before full screen is entered: MainWindow_ToggleMenu does nothing there, and
        // the bar would be back on return to the window. The test of menuHidden keeps the toggle
        // from showing a bar that is already hidden.
        if ((eoptions & EOPT_HIDE_MENU_ON_LOAD) && !mainWindow.menuHidden)
            MainWindow_ToggleMenu();
        if (eoptions & EOPT_FULLSCREEN_ON_LOAD)
            Display_EnterFullscreen();
    } else {
        Snd_Silence();
        // The core names the step that failed; the reason is added when the core's own
        // words do not give it.
        bool notOpened = loadErrors.find("Error opening") != std::string::npos ||
                         PlatFs_IsDir(wanted.c_str());
        if (notOpened ||
            (loadErrorCount == 1 && loadErrors.find("An error occurred") != std::string::npos)) {
            std::string reason = notOpened ? Window_OpenFailureReason(wanted.c_str())
                                           : std::string("The file is not an iNES, UNIF, FDS or "
                                                         "NSF image (nor one inside a zip or "
                                                         "gzip file).");
            MsgLog_Add(reason.c_str(), 1);
            loadErrors += "\n\n" + reason;
        }
        // Without a game the menu is the only way on: a hidden bar comes back.
        if (mainWindow.menuHidden && !fullscreen)
            MainWindow_ToggleMenu();
    }
    // Tests the collected text and not the result, so messages from a load that succeeded are
    // shown as well.
    if (!loadErrors.empty()) {
        // The mode is noted once, so that showing and hiding the cursor around the box stay
        // paired.
        bool full = fullscreen != 0;
        if (full)
            Display_ShowCursor(1);
        PlatUi_MessageBox("Tolvane Error", loadErrors.c_str(), PLAT_MB_OK, PLAT_MB_ICON_ERROR,
                          true);
        if (full)
            Display_ShowCursor(0);
        loadErrors.clear();
    }
    // From here on both outcomes share the same steps, and currentGame may be null in each of
    // these calls.
    HostInput_ApplyGameDefaults(currentGame);
    Menu_EnableGameItems(currentGame);
    MainWindow_UpdateTitle();
    Window_UpdateScreenSaver();
    if (!currentGame)
        PlatWin_Invalidate(true);
}

// With a null folder the dialog starts in gfsdir, and the folder of the chosen file becomes the
// new gfsdir. With a folder given, as from the recent folders, gfsdir stays unchanged.
void Game_ShowOpenDialog(const char *folder)
{
    static const PlatFileFilter filters[] = {
        { "All usable files(*.nes,*.nsf,*.fds,*.unf,*.zip,*.gz)",
          "*.nes;*.nsf;*.fds;*.unf;*.zip;*.gz" },
        { "All non-compressed usable files(*.nes,*.nsf,*.fds,*.unf)", "*.nes;*.nsf;*.fds;*.unf" },
        { "All files (*.*)", "*.*" },
    };
    // A copy, so that replacing gfsdir below cannot affect the start folder. With neither folder
    // nor gfsdir it is empty.
    std::string start = folder ? folder : (gfsdir ? gfsdir : "");
    PlatFileDlgSpec spec = {};
    spec.title = "Tolvane Open File...";
    spec.filters = filters;
    spec.filterCount = 3;
    spec.initialDir = start.c_str();
    spec.mustExist = true;
    spec.hideReadOnly = true;
    spec.noChangeDir = true;
    char path[257] = "";
    if (!PlatUi_FileDialog(&spec, path, sizeof path))
        return;
    const char *slash = std::strrchr(path, '/');
    if (slash) {
        // The + 1 keeps the closing slash: "/games/a.nes" gives "/games/". Folders are compared as
        // plain text in the recent list, so they need one fixed form.
        std::string dir(path, (size_t)(slash - path + 1));
        RecentDirs_Add(dir.c_str());
        if (!folder) {
            std::free(gfsdir);
            gfsdir = Window_Strdup(dir.c_str());
        }
    }
    Game_OpenPath(path);
}

// Close chosen while the debugger held a frame: done when the frame has ended.
static int gameCloseDeferred;

// Closes the game at once, or only marks it for closing when the debugger still holds a frame. In
// that case currentGame stays valid until Game_FinishDeferredClose comes through.
static void Game_Close(void)
{
    if (!currentGame)
        return;
    // Done before the check below: a held frame can end only once the debugger's windows have let
    // go of it.
    DebugWindows_CloseAll();
    if (Debug_IsHoldingFrame()) {
        // With the debugger's windows gone the frame runs out; the game closes after it.
        gameCloseDeferred = 1;
        MsgLog_Add("The game will be closed when the debugger has let the frame finish.", 1);
        return;
    }
    gameCloseDeferred = 0;
    // The core closes first, then the pointer is cleared, so that the menu, title and screen saver
    // updates below see no game.
    Core_Close();
    currentGame = nullptr;
    Avi_Stop();                              // a capture ends with its game
    Menu_EnableGameItems(nullptr);
    MainWindow_UpdateTitle();
    Window_UpdateScreenSaver();
}

// Carries out a close that Game_Close put off. It can be called at any time: without a mark, or
// while the frame is still held, it does nothing.
void Game_FinishDeferredClose(void)
{
    if (!gameCloseDeferred || Debug_IsHoldingFrame())
        return;
    gameCloseDeferred = 0;
    Game_Close();
}

// Playing a movie, or recording one from power-on, loads the game afresh from its file
// (or, when that fails, leaves no game): the window follows the core's new record.
void Game_FollowCore(void)
{
    // Compares the records' addresses. When they match, the core still has the game the window
    // shows and nothing needs updating.
    if (currentGame == loadedGame)
        return;
    currentGame = loadedGame;
    Menu_EnableGameItems(currentGame);
    MainWindow_UpdateTitle();
    Window_UpdateScreenSaver();
}

// ---- States in named files --------------------------------------------------------------------

// The state folder, where the state dialogs start.
static std::string Window_StateFolder(void)
{
    // A folder set by the user comes first; a null or empty setting falls back to "qxs" below the
    // base folder.
    if (odstates && odstates[0])
        return odstates;
    return std::string(Main_BaseFolder()) + "/qxs";
}

// Returns true with the chosen file in path. Callers pass path in as an empty string, and must
// leave the state alone on false.
static bool Window_StateDialog(bool save, char *path, int max)
{
    static const PlatFileFilter filters[] = { { "Tolvane Save State(*.qx?)", "*.qx?" } };
    std::string start = Window_StateFolder();
    PlatFileDlgSpec spec = {};
    spec.save = save;
    spec.title = save ? "Save State As..." : "Load State From...";
    spec.filters = filters;
    spec.filterCount = 1;
    spec.initialDir = start.c_str();
    // Loading needs an existing file, while saving may name a new one.
    spec.mustExist = !save;
    spec.hideReadOnly = true;
    spec.noChangeDir = true;
    return PlatUi_FileDialog(&spec, path, max);
}

void Command_SaveStateAs(void)
{
    Snd_Silence();
    char path[257] = "";
    if (Window_StateDialog(true, path, sizeof path))
        State_Save(path);
}

void Command_LoadStateFrom(void)
{
    // Silenced before the refusal check, so this happens even when the command is then turned
    // down.
    Snd_Silence();
    if (Window_RefuseWhileDebugging("Loading a state"))
        return;
    char path[257] = "";
    if (Window_StateDialog(false, path, sizeof path))
        State_Load(path);
}

// ---- The pointer -------------------------------------------------------------------------------

void MainWindow_GetZapperMouse(ZapperMouseSample *sample)
{
    // With a negative movie mode the sample is left exactly as the caller passed it.
    if (Movie_GetMode() < 0)
        return;
    // 64-bit, so that the products below cannot overflow before they are divided.
    int64_t x = mainWindow.pointerX, y = mainWindow.pointerY;
    if (!fullscreen) {
        if (ismaximized) {
            int w = 0, h = 0;
            PlatWin_GetClientSize(&w, &h);
            // Scales the client position to picture pixels: at a client width of 1024, x = 512
            // gives 512 * 256 / 1024 = 128. With clipped sides it is 120, and the 8 added below
            // makes it 128 again. A client size of 0 gives 0 instead of a division by zero.
            x = w > 0 ? x * Window_PictureWidth() / w : 0;
            y = h > 0 ? y * drawnLineCount / h : 0;
        } else {
            // An unset or zero multiplier counts as 1, which avoids dividing by zero. At a
            // multiplier of 2, x = 300 becomes 150.
            double mx = winsizemulx > 0 ? winsizemulx : 1.0;
            double my = winsizemuly > 0 ? winsizemuly : 1.0;
            x = (int64_t)(x / mx);
            y = (int64_t)(y / my);
        }
        if (eoptions & EOPT_CLIP_SIDES)
            x += 8;
    }
    sample->x = (int32_t)x;
    // The pointer counts from the first line shown, the core from the top of its picture, so the
    // lines cut off above are added. This holds in full screen too, where x and y are otherwise
    // passed on unscaled.
    sample->y = (int32_t)(y + drawnFirstLine);
    unsigned buttons = mainWindow.pointerButtons & (PLAT_MK_LBUTTON | PLAT_MK_RBUTTON |
                                                    PLAT_MK_MBUTTON);
    // A button counts only when pressed alone: left gives 1, right gives 2. The middle button or a
    // combination gives 0. Other bits were masked off first, as they would spoil the comparison.
    sample->buttons = buttons == PLAT_MK_LBUTTON ? 1 : buttons == PLAT_MK_RBUTTON ? 2 : 0;
}

// ---- Commands ----------------------------------------------------------------------------------

void MainWindow_Command(int id)
{
    // Menu ids from this range map straight to list slots, the reverse of firstId + k in
    // RecentMenu_Rebuild. The slot may have become empty, hence the null check.
    if (id >= MENU_RECENT_FILE_FIRST && id < MENU_RECENT_FILE_FIRST + RECENT_COUNT) {
        const char *path = rfiles[id - MENU_RECENT_FILE_FIRST];
        if (path)
            Game_OpenPath(path);
        return;
    }
    if (id >= MENU_RECENT_DIR_FIRST && id < MENU_RECENT_DIR_FIRST + RECENT_COUNT) {
        const char *dir = rdirs[id - MENU_RECENT_DIR_FIRST];
        if (dir) {
            // Copied because the dialog adds the chosen folder to the same list, which can free
            // the string the pointer refers to.
            std::string folder = dir;
            Snd_Silence();
            Game_ShowOpenDialog(folder.c_str());
        }
        return;
    }
    switch (id) {
    case MENU_OPEN:
        Snd_Silence();
        Game_ShowOpenDialog(nullptr);
        break;
    case MENU_CLOSE: Game_Close(); break;
    case MENU_SAVE_STATE_AS: Command_SaveStateAs(); break;
    case MENU_LOAD_STATE_FROM: Command_LoadStateFrom(); break;
    case MENU_LOG_SOUND:
        Snd_Silence();
        PlatMenu_SetText(MENU_LOG_SOUND, Snd_LogAs() ? "Stop Sound Logging" : "Log &Sound As...");
        break;
    case MENU_EXIT: Main_RequestExit(); break;
    case MENU_RECORD_MOVIE: Command_RecordMovieTo(); break;
    case MENU_REPLAY_MOVIE: Command_ReplayMovieFrom(); break;
    case MENU_STOP_MOVIE: Command_StopMovie(); break;
    case MENU_RECORD_AVI: Command_RecordAviAs(); break;
    case MENU_STOP_AVI: Command_StopAvi(); break;
    case MENU_RESET: Input_IssueReset(); break;
    case MENU_POWER: Input_IssuePower(); break;
    case MENU_DEBUGGER: DebuggerDlg_Show(); break;
    case MENU_CHEATS: CheatDlg_Show(nullptr); break;
    case MENU_HIDE_MENU: MainWindow_ToggleMenu(); break;
    case MENU_BACKGROUND:
        eoptions ^= EOPT_BACKGROUND;
        Menu_UpdateChecks();
        break;
    case MENU_STATUS_ICON:
        sicon = !sicon;
        Menu_UpdateChecks();
        break;
    case MENU_GAME_GENIE:
        genie = !genie;
        Core_SetGameGenieEnabled(genie);
        Menu_UpdateChecks();
        break;
    case MENU_PAL:
        if (Window_RefuseWhileDebugging("Changing the video system"))
            break;
        // The preference reaches the core before frame rate, drawn lines and window size are
        // worked out again, since those follow from the video system.
        palyo = !palyo;
        Core_SetPalPreference(palyo);
        Main_UpdateFrameRate();
        Menu_UpdateChecks();
        Main_UpdateDrawnLines();
        MainWindow_ApplySize();
        break;
    case MENU_DIRECTORIES:
        Snd_Silence();
        DirDlg_Show();
        break;
    case MENU_INPUT:
        Snd_Silence();
        InputDlg_Show(nullptr);
        break;
    case MENU_TIMING:
        TimingDlg_Show();
        // Applied after the dialog call, so that a priority changed there takes effect.
        Timing_ApplyPriority();
        break;
    case MENU_NETPLAY: NetDlg_Show(); break;
    case MENU_PALETTE:
        Snd_Silence();
        PaletteDlg_Show();
        break;
    case MENU_SOUND:
        Snd_Silence();
        SoundDlg_Show();
        break;
    case MENU_VIDEO: Display_ShowConfigDialog(); break;
    case MENU_GUI:
        Snd_Silence();
        GuiDlg_Show();
        // The dialog may have changed the option that blocks the screen saver.
        Window_UpdateScreenSaver();
        break;
    case MENU_HOTKEYS: Hotkey_ShowMapDialog(); break;
    case MENU_ABOUT:
        Snd_Silence();
        Main_ShowVersionBox();
        break;
    case MENU_MESSAGE_LOG: MsgLog_Show(); break;
    default: break;
    }
}

// ---- The window procedure ----------------------------------------------------------------------

static bool Window_FamilyKeyboardActive(void)
{
    return currentGame && activeInputType[2] == EXP_DEVICE_FAMILY_KEYBOARD;
}

// The letter a key stands for on the keyboard's letter rows, or 0.
static char Window_KeyLetter(int dik)
{
    static const char top[] = "qwertyuiop", middle[] = "asdfghjkl", bottom[] = "zxcvbnm";
    if (dik >= 0x10 && dik <= 0x19)
        return top[dik - 0x10];
    if (dik >= 0x1E && dik <= 0x26)
        return middle[dik - 0x1E];
    if (dik >= 0x2C && dik <= 0x32)
        return bottom[dik - 0x2C];
    return 0;
}

static void Window_ToggleFullscreen(void)
{
    Menu_UpdateChecks();
    // While the guard is set MainWindow_Proc ignores size and display-change events, which the
    // switch itself can cause. They would otherwise alter ismaximized or be taken for a change
    // from outside.
    modeChangeGuard = 1;
    // Fixed before the attempt, since Display_SetMode may change fullscreen. If the wanted mode
    // fails, the opposite one, in use until now, is set again.
    int wanted = !fullscreen;
    if (!Display_SetMode(wanted))
        Display_SetMode(!wanted);
    modeChangeGuard = 0;
}

static void Window_KeyDown(const PlatEvent *event)
{
    int dik = event->key.dik;
    bool familyKeys = Window_FamilyKeyboardActive();
    // Plain keys matter here only for Scroll Lock, which switches the emulated keyboard on and
    // off. Auto-repeat is ignored, or holding the key would flip it again and again.
    if (!event->key.system) {
        if (familyKeys && dik == PLAT_DIK_SCROLL && !event->key.repeat) {
            familyKeyboardEnabled = !familyKeyboardEnabled;
            Video_ShowMessage("Family Keyboard %sabled.", familyKeyboardEnabled ? "en" : "dis");
        }
        return;
    }
    if (familyKeys && familyKeyboardEnabled)
        return;                              // the keys belong to the emulated keyboard
    // Alt+Enter. The repeats are swallowed too, so a held key switches the mode once.
    if (dik == PLAT_DIK_RETURN) {
        if (!event->key.repeat)
            Window_ToggleFullscreen();
        return;
    }
    if (dik == PLAT_DIK_F10 || dik == PLAT_DIK_LMENU || dik == PLAT_DIK_RMENU)
        return;
    // The keyboard menu: Alt and a popup's letter open it, while the bar is shown.
    char letter = Window_KeyLetter(dik);
    if (letter && !event->key.repeat && !fullscreen && !mainWindow.menuHidden)
        PlatMenu_OpenByKey(letter);
}

// The frame is dragged: the multipliers follow the edge, then snap to the display's rules.
static void Window_Sizing(const PlatEvent *event)
{
    int edge = event->sizing.edge;
    // Corner drags count as both horizontal and vertical; only a pure top or bottom drag leaves
    // the width alone, and only a pure left or right drag the height.
    bool horizontal = edge != PLAT_EDGE_TOP && edge != PLAT_EDGE_BOTTOM;
    bool vertical = edge != PLAT_EDGE_LEFT && edge != PLAT_EDGE_RIGHT;
    // The multiplier grows by the ratio of new to last outer width: from 512 to 640 a multiplier
    // of 2.0 becomes 2.5. The zero check covers a window whose size has not been recorded yet.
    if (horizontal && mainWindow.windowWidth > 0)
        winsizemulx *= (double)event->sizing.outerW / mainWindow.windowWidth;
    if (vertical && mainWindow.windowHeight > 0)
        winsizemuly *= (double)event->sizing.outerH / mainWindow.windowHeight;
    // The argument is 1 when only the height was dragged, otherwise 0, which tells the rules which
    // direction the user was changing.
    VideoDlg_FixScaling(!horizontal ? 1 : 0);
    int w, h;
    MainWindow_CalcWindowRect(&w, &h);
    // The snapped size is stored, not the dragged one, so the next event's ratio starts from the
    // size that the multipliers stand for.
    mainWindow.windowWidth = w;
    mainWindow.windowHeight = h;
    PlatWin_SetOuterSize(w, h);
}

void MainWindow_Proc(const PlatEvent *event)
{
    Snd_SilenceOnModal(event);
    switch (event->kind) {
    case PLAT_EV_QUIT:
    case PLAT_EV_CLOSE:
        Main_RequestExit();
        break;
    case PLAT_EV_SIZE:
        // Only a restored or maximized window is of interest. Any other state leaves ismaximized
        // and the size as they are.
        if (fullscreen || modeChangeGuard)
            break;
        if (event->size.state == PLAT_SIZE_RESTORED)
            ismaximized = 0;
        else if (event->size.state == PLAT_SIZE_MAXIMIZED)
            ismaximized = 1;
        else
            break;
        MainWindow_ApplySize();
        break;
    case PLAT_EV_SIZING:
        if (!fullscreen && !modeChangeGuard && !ismaximized)
            Window_Sizing(event);
        break;
    case PLAT_EV_PAINT:
        // Before the first frame there is nothing to draw.
        if (lastFrame)
            Display_BlitFrame(lastFrame);
        break;
    case PLAT_EV_ACTIVATE:
        windowInactive = !event->activate.active;
        break;
    case PLAT_EV_DISPLAY_CHANGED:
        // Only noted here; the event handler itself does not rebuild the display.
        if (!fullscreen && !modeChangeGuard)
            displayChanged = 1;
        break;
    case PLAT_EV_KEY:
        if (event->key.down)
            Window_KeyDown(event);
        break;
    case PLAT_EV_SCREENSAVE:
        Window_UpdateScreenSaver();
        break;
    case PLAT_EV_MOUSE_MOVE:
        // Stored as raw client coordinates. The conversion to picture pixels waits until the core
        // polls through MainWindow_GetZapperMouse, so it uses the scaling in force at that time.
        mainWindow.pointerX = event->mouse.x;
        mainWindow.pointerY = event->mouse.y;
        break;
    case PLAT_EV_MOUSE_BUTTON:
        mainWindow.pointerX = event->mouse.x;
        mainWindow.pointerY = event->mouse.y;
        mainWindow.pointerButtons = event->mouse.buttons;
        break;
    case PLAT_EV_MENU_LOOP:
        // The same steps as the PlatMenuLoopHook call; running them twice does no harm, as they
        // only set states anew.
        Menu_LoopEntered();
        break;
    case PLAT_EV_DROP_FILE:
        if (event->path[0])
            Game_OpenPath(event->path);
        break;
    case PLAT_EV_MENU_COMMAND:
        MainWindow_Command(event->command.id);
        break;
    default:
        break;
    }
}
