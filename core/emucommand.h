#pragma once
// The emulator commands: every action the user can bind to a hot key is one row of
// EmuCommandTable (108 rows in 8 categories), with a press function, an optional
// release function and the key state seen at the previous poll. Once per input update
// the front end hands EmuCommand_Poll its key test, and key transitions become calls: a
// command runs once per key press, on the poll at which the test first reports the key.
//
// Eleven rows belong to the front end (window, file dialogs, movie dialogs, status
// icon, sound mute, video capture, Turbo); their functions are null here until the front
// end installs them with EmuCommand_InstallFrontEnd.

#include <cstdint>

constexpr int EMU_COMMAND_COUNT = 108;
constexpr int EMU_COMMAND_CATEGORY_COUNT = 8;

// Categories.
enum {
    EMU_CATEGORY_MISC = 0,
    EMU_CATEGORY_SPEED = 1,
    EMU_CATEGORY_STATE = 2,
    EMU_CATEGORY_MOVIE = 3,
    EMU_CATEGORY_SOUND = 4,
    EMU_CATEGORY_AVI = 5,
    EMU_CATEGORY_FDS = 6,
    EMU_CATEGORY_VS = 7,
};

// Command ids the front end names (the id is the row).
enum {
    EMU_CMD_POWER = 0,
    EMU_CMD_RESET = 1,
    EMU_CMD_PAUSE = 2,
    EMU_CMD_FRAME_ADVANCE = 3,
    EMU_CMD_SCREENSHOT = 4,
    EMU_CMD_HIDE_MENU = 5,
    EMU_CMD_SLOWEST_SPEED = 6,
    EMU_CMD_TURBO = 11,
    EMU_CMD_STATE_SLOT_0 = 12,
    EMU_CMD_NEXT_STATE_SLOT = 22,
    EMU_CMD_PREVIOUS_STATE_SLOT = 23,
    EMU_CMD_SAVE_STATE = 24,
    EMU_CMD_SAVE_STATE_AS = 25,
    EMU_CMD_SAVE_STATE_SLOT_0 = 26,
    EMU_CMD_LOAD_STATE = 36,
    EMU_CMD_LOAD_STATE_FROM = 37,
    EMU_CMD_LOAD_STATE_SLOT_0 = 38,
    EMU_CMD_MOVIE_SLOT_0 = 48,
    EMU_CMD_NEXT_MOVIE_SLOT = 58,
    EMU_CMD_PREVIOUS_MOVIE_SLOT = 59,
    EMU_CMD_RECORD_MOVIE = 60,
    EMU_CMD_RECORD_MOVIE_TO = 61,
    EMU_CMD_RECORD_MOVIE_SLOT_0 = 62,
    EMU_CMD_REPLAY_MOVIE = 72,
    EMU_CMD_REPLAY_MOVIE_FROM = 73,
    EMU_CMD_REPLAY_MOVIE_SLOT_0 = 74,
    EMU_CMD_STOP_MOVIE = 84,
    EMU_CMD_TOGGLE_READ_ONLY = 85,
    EMU_CMD_MOVIE_FRAME_DISPLAY = 86,
    EMU_CMD_INPUT_DISPLAY = 87,
    EMU_CMD_STATUS_ICON = 88,
    EMU_CMD_SOUND_MUTE = 89,
    EMU_CMD_VOLUME_UP = 90,
    EMU_CMD_VOLUME_DOWN = 91,
    EMU_CMD_VOLUME_NORMAL = 92,
    EMU_CMD_RECORD_AVI = 93,
    EMU_CMD_STOP_AVI = 94,
    EMU_CMD_EJECT_DISK = 95,
    EMU_CMD_SWITCH_DISK_SIDE = 96,
    EMU_CMD_INSERT_COIN = 97,
    EMU_CMD_TOGGLE_DIP_0 = 98,
};

struct EmuCommand {
    int32_t id;                              // the row, 0-107
    int32_t category;                        // EMU_CATEGORY_*
    void (*onPress)(void);                   // null: nothing on a press
    void (*onRelease)(void);                 // null: nothing on a release (only Turbo has one)
    int32_t lastState;                       // the key test's result at the previous poll
    const char *name;
};

extern EmuCommand EmuCommandTable[EMU_COMMAND_COUNT];
// "Misc.", "Speed", "State", "Movie", "Sound", "AVI", "FDS", "VS Sys".
extern const char *const EmuCommandCategoryNames[EMU_COMMAND_CATEGORY_COUNT];

// The row being polled; the handlers that serve several rows read it.
extern int32_t currentCommandRow;

// The front end's key test: command id -> 1 active, 0 not (other results are stored but
// neither press nor release).
typedef int (*EmuCommandTest)(int id);

// Once per input update: for every row in order, a 0 -> 1 change of the test's result
// calls onPress, a 1 -> 0 change calls onRelease.
void EmuCommand_Poll(EmuCommandTest test);

// The functions of the front end's rows. A null member leaves its row without a press
// function (the row does nothing).
struct EmuCommandFrontEnd {
    void (*toggleMenu)(void);                // 5 "Hide Menu Toggle"
    void (*turboOn)(void);                   // 11 "Turbo", press
    void (*turboOff)(void);                  // 11 "Turbo", release
    void (*saveStateAs)(void);               // 25 "Save State As..."
    void (*loadStateFrom)(void);             // 37 "Load State From..."
    void (*recordMovieTo)(void);             // 61 "Record Movie To..."
    void (*replayMovieFrom)(void);           // 73 "Replay Movie From..."
    void (*stopMovie)(void);                 // 84 "Stop Movie"
    void (*toggleStatusIcon)(void);          // 88 "Toggle Status Icon"
    void (*toggleMute)(void);                // 89 "Sound Mute Toggle"
    void (*recordAvi)(void);                 // 93 "Record AVI As..."
    void (*stopAvi)(void);                   // 94 "Stop AVI"
};
void EmuCommand_InstallFrontEnd(const EmuCommandFrontEnd *functions);

// Every row's lastState back to 0 (keys held now press their commands at the next poll).
void EmuCommand_ResetStates(void);

// The shared handlers (each reads currentCommandRow).
void EmuCommand_Speed(void);                 // rows 6-10: Main_SetSpeed(row - 6)
void EmuCommand_SelectStateSlot(void);       // rows 12-23
void EmuCommand_SaveState(void);             // rows 24, 26-35
void EmuCommand_LoadState(void);             // rows 36, 38-47
void EmuCommand_SelectMovieSlot(void);       // rows 48-59
void EmuCommand_RecordMovie(void);           // rows 60, 62-71
void EmuCommand_ReplayMovie(void);           // rows 72, 74-83
void EmuCommand_Volume(void);                // rows 90-92: +1, -1, 0
void EmuCommand_ToggleDip(void);             // rows 98-107, VS UniSystem games only
