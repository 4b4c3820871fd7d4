#pragma once
// The movie dialogs: "Replay input" (IDD_REPLAYINP), which lists the movies that fit the
// loaded game with their header, and "Record input" (IDD_RECORDINP), which takes the
// movie's file, an author and the way the recording starts. Both are modal over the main
// window and hand over to the movie engine (core/movie.h). The File menu's movie items
// and the command rows "Record Movie To...", "Replay Movie From..." and "Stop Movie" run
// the three commands below.

#include <cstdint>
#include <string>

#include "platform/plat_dlg.h"

enum {
    // Both dialogs.
    MOVIEDLG_OK = 1,
    MOVIEDLG_CANCEL = 2,
    // Replay input.
    REPLAYDLG_FILE = 200,                    // drop-down list: the movies, then "Browse..."
    REPLAYDLG_READ_ONLY = 201,               // "Open Read-Only"
    REPLAYDLG_LENGTH = 300,                  // "%02d:%02d:%02d"
    REPLAYDLG_FRAMES = 301,
    REPLAYDLG_UNDO_COUNT = 302,              // the rerecord count
    REPLAYDLG_AUTHOR = 303,
    REPLAYDLG_ROM_USED = 304,
    REPLAYDLG_ROM_SUM = 305,                 // the movie's digest, or "unknown"
    REPLAYDLG_RECORDED_FROM = 306,           // "Reset or Power-On" / "Savestate"
    REPLAYDLG_EMULATOR = 307,
    REPLAYDLG_CURRENT_SUM = 308,             // the loaded game's digest; red when it differs
    // Record input.
    RECORDDLG_FILE = 200,                    // the movie's file
    RECORDDLG_BROWSE = 201,                  // "...": the save-file dialog
    RECORDDLG_AUTHOR = 300,
    RECORDDLG_FROM = 301,                    // "Start", "Reset", "Now", the states, "Browse..."
};

// The longest path the dialogs take (the system's 260 characters with the terminator).
constexpr int MOVIEDLG_PATH_MAX = 260;
// The author field: 512 UTF-16 units with the terminator.
constexpr int MOVIEDLG_AUTHOR_UNITS = 512;

// The start kinds of the record dialog (the entries of list 301 by index).
enum {
    RECORD_FROM_START = 0,                   // from power-on
    RECORD_FROM_RESET = 1,
    RECORD_FROM_NOW = 2,
    RECORD_FROM_STATE = 3,                   // 3 and above: a save state of the list
};

// What the record dialog is given and fills in on OK.
struct RecordParams {
    std::string moviePath;                   // in: the default; out: the movie's file
    int startKind;                           // RECORD_FROM_*
    std::string statePath;                   // start kind 3 and above
    std::string author;                      // UTF-8, at most 511 UTF-16 units' worth
};

extern const PlatDlgTemplate ReplayDlgTemplate;
extern const PlatDlgTemplate RecordDlgTemplate;

// The replay read-only choice: kept for the whole run (0 at start); the "Open Read-Only"
// box shows it and OK stores it.
extern int32_t replayReadOnly;

// The replay dialog; with a movie chosen, Movie_StartPlayback of it with the read-only
// choice. Nothing without a game.
void Command_ReplayMovieFrom(void);
// The record dialog; on OK the chosen save state is loaded (a failed load records from
// the current state, after an error box) and Movie_StartRecording begins. Nothing
// without a game.
void Command_RecordMovieTo(void);
void Command_StopMovie(void);

// The dialog procedures; both end with 1 for OK and 0 for Cancel. The replay dialog's
// user pointer is a std::string that OK fills with the movie's full path; the record
// dialog's is its RecordParams.
intptr_t ReplayDlg_Proc(PlatDlg *dlg, const PlatDlgEvent *event);
intptr_t RecordDlg_Proc(PlatDlg *dlg, const PlatDlgEvent *event);

// The full path of the selected entry of list 200: an entry relative to the base
// directory is joined to it (the working directory is never changed). Empty for no
// selection, "Browse..." or an entry of 260 characters or more.
std::string ReplayDlg_GetSelectedPath(PlatDlg *dlg);
// Fills fields 300-308, the read-only box and OK for the selected entry.
void ReplayDlg_ShowInfo(PlatDlg *dlg);
// The path relative to baseDirectory when it lies inside it, else the whole path. Letters
// are compared without case and a "/" or "." of either text stands for a separator (so
// "qxs/game.qxm" for a movie in the base directory's qxs folder); a relative form that
// would not name the same file again, joined to baseDirectory, gives the whole path.
std::string ReplayDlg_MakeRelativePath(const char *path, const char *baseDirectory);

// The movie path of field 200: a bare file name lies in the movie directory. Empty when
// the text does not fit in 260 characters.
std::string RecordDlg_GetFilePath(PlatDlg *dlg);
// Shows path in field 200: a file right inside the movie directory by its name alone.
void RecordDlg_SetFileText(PlatDlg *dlg, const char *path);
// Enables OK when the movie path does not exist yet or is writable and list 301 does not
// stand on "Browse...".
void RecordDlg_Validate(PlatDlg *dlg);
