#pragma once
// The program's start-up, main loop and shut-down. App_Main brings the console core
// and the platform up in a fixed order, runs the one loop in which window events and
// emulated frames alternate, and tears everything down again, writing tolv98.cfg on the
// way out. This module also owns the program folder, the default sub-folders, the
// drawn-line range, the exit request, the about box and the host services of file
// opening and the status icon.

#include <cstdint>
#include <cstdio>

struct LoadedGame;

// ---- Front-end globals (read across the front end) --------------------------------------

constexpr int APP_PATH_MAX = 2048;

extern LoadedGame *currentGame;              // the game being run; null when none
extern uint8_t *lastFrame;                   // the frame last returned by the core (256 x 240
                                             // palette indices); null while no game runs
extern int exitRequested;                    // set once; the main loop ends at its next pass
extern int windowInactive;                   // non-zero while the program is not active
extern char exeFolder[APP_PATH_MAX];         // the program's folder, no trailing "/"
// The folder of tolv98.cfg and, without "odbase", of the default sub-folders: exeFolder,
// or the user's data folder ("tolvane" under $XDG_DATA_HOME or ~/.local/share) when
// the program's folder cannot be written (an installed copy).
extern char dataFolder[APP_PATH_MAX];
extern char configPath[APP_PATH_MAX];        // the configuration file's path
extern int drawnFirstLine, drawnLastLine;    // console lines shown for the video system
extern int drawnLineCount;                   // drawnLastLine - drawnFirstLine + 1
extern int useHighResClock;                  // 1 when the performance counter exists
extern uint64_t clockFrequency;              // frame clock ticks per second << 16
extern int displayChanged;                   // the desktop's display mode changed
extern int modeChangeGuard;                  // non-zero while the display mode is changing

// Called after every emulated frame of the main loop, and once per pass while no game
// runs (null normally). Tests end a run from here with Main_RequestExit.
extern void (*AppFrameHook)(void);

// ---- Operations ------------------------------------------------------------------------

// The whole program; returns 0.
int App_Main(int argc, char **argv);
// Applies the options between the program name and the last argument and returns the
// last argument as the game to open; null without arguments.
const char *App_ParseCommandLine(int argc, char **argv);
// Sound (when on; off again when it fails), the display mode, the input devices. 1.
int App_InitOutput(void);
// The per-pass housekeeping: display change, window events, memory viewer, and the
// wait while another program is active (unless EOPT_BACKGROUND).
void App_IdleStep(void);
// Silences the sound and shows the Open dialog.
void App_OpenFileCommand(void);
// Fills hostServices, and the rows of the command table the front end supplies, with the
// front end's functions.
void App_InstallHostServices(void);

// Dispatches every waiting window event; 1 while exitRequested is clear.
int Main_PumpMessages(void);
// The exit request of menus, window close and system quit. With GOPT_CONFIRM_EXIT a
// Yes/No box asks first. Closes the running game.
void Main_RequestExit(void);
void Main_LocateExeFolder(void);
// dataFolder from exeFolder; the message log says once when it is the user's folder.
void Main_ChooseDataFolder(void);
// Creates (removes) the default sub-folders that have no override, under the base folder.
void Main_MakeDefaultFolders(void);
void Main_RemoveDefaultFolders(void);
// The snapshot naming, the five overrides and the base folder to the core.
void Main_ApplyDirectories(void);
// The four line limits to the core, then Main_UpdateDrawnLines.
void Main_ApplyRenderedLines(void);
void Main_UpdateDrawnLines(void);
// High or normal priority by EOPT_HIGH_PRIORITY; a failure is logged.
void Main_SetThreadPriority(void);
// The about box.
void Main_ShowVersionBox(void);
// The base folder: "odbase" when set, else dataFolder.
const char *Main_BaseFolder(void);

// ---- Host services owned here --------------------------------------------------------

FILE *Driver_OpenFile(const char *path, const char *mode);
int StatusIcon_IsShown(void);
// Press function of "Toggle Status Icon".
void Command_ToggleStatusIcon(void);
