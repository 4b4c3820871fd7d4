// The emulator commands and their dispatch.
#include "core/emucommand.h"

#include "core/driver.h"
#include "core/host.h"
#include "core/input/input.h"
#include "core/movie.h"
#include "core/movie_info.h"
#include "core/ppu/video.h"
#include "core/state_slots.h"

// Turns polled key states into emulator actions. A table ties each command id, which is also its
// row number, to a press function, an optional release function and the key state last seen. The
// poll walks the table, stores the row here and calls the function when the state changes.
// Functions take no arguments, so a handler shared by several rows reads this variable and
// subtracts the first id of its group to get a slot, speed or switch number. The front end must
// install its own functions before its rows do anything.
int32_t currentCommandRow;

// ---- Movie commands ------------------------------------------------------------------------

// From the current movie slot: recording from now, without an author; playback not
// read-only.
static void EmuCommand_MovieStartRecording(void)
{
    // The current movie slot is read at the moment of this call, so EmuCommand_InSlot can redirect
    // the recording by switching the slot first.
    Movie_StartRecording(nullptr, 0, nullptr);
}

// Fixes the arguments so that playback has the plain no-argument shape that EmuCommand_InSlot
// takes as its action.
static void EmuCommand_MovieStartPlayback(void)
{
    Movie_StartPlayback(nullptr, 0);
}

// ---- The table -----------------------------------------------------------------------------

// Input_IssueEjectDisk returns whether it acted; the row wants a plain function.
static void EmuCommand_EjectDisk(void)
{
    Input_IssueEjectDisk();
}

// A row: no release function, no key state yet.
#define COMMAND(id, category, press, name) { id, EMU_CATEGORY_##category, press, nullptr, 0, name }

// clang-format off
EmuCommand EmuCommandTable[EMU_COMMAND_COUNT] = {
    //       id  category press                              name
    COMMAND(  0, MISC,  Input_IssuePower,                  "Power"),
    COMMAND(  1, MISC,  Input_IssueReset,                  "Reset"),
    COMMAND(  2, MISC,  Core_TogglePause,                  "Pause"),
    COMMAND(  3, MISC,  Core_FrameAdvance,                 "Frame Advance"),
    COMMAND(  4, MISC,  Video_RequestScreenshot,           "Screenshot"),
    COMMAND(  5, MISC,  nullptr,                           "Hide Menu Toggle"), // front end
    COMMAND(  6, SPEED, EmuCommand_Speed,                  "Slowest Speed"),
    COMMAND(  7, SPEED, EmuCommand_Speed,                  "Speed Down"),
    COMMAND(  8, SPEED, EmuCommand_Speed,                  "Normal Speed"),
    COMMAND(  9, SPEED, EmuCommand_Speed,                  "Speed Up"),
    COMMAND( 10, SPEED, EmuCommand_Speed,                  "Fastest Speed"),
    COMMAND( 11, SPEED, nullptr,                           "Turbo"), // front end
    COMMAND( 12, STATE, EmuCommand_SelectStateSlot,        "Savestate Slot 0"),
    COMMAND( 13, STATE, EmuCommand_SelectStateSlot,        "Savestate Slot 1"),
    COMMAND( 14, STATE, EmuCommand_SelectStateSlot,        "Savestate Slot 2"),
    COMMAND( 15, STATE, EmuCommand_SelectStateSlot,        "Savestate Slot 3"),
    COMMAND( 16, STATE, EmuCommand_SelectStateSlot,        "Savestate Slot 4"),
    COMMAND( 17, STATE, EmuCommand_SelectStateSlot,        "Savestate Slot 5"),
    COMMAND( 18, STATE, EmuCommand_SelectStateSlot,        "Savestate Slot 6"),
    COMMAND( 19, STATE, EmuCommand_SelectStateSlot,        "Savestate Slot 7"),
    COMMAND( 20, STATE, EmuCommand_SelectStateSlot,        "Savestate Slot 8"),
    COMMAND( 21, STATE, EmuCommand_SelectStateSlot,        "Savestate Slot 9"),
    COMMAND( 22, STATE, EmuCommand_SelectStateSlot,        "Next Savestate Slot"),
    COMMAND( 23, STATE, EmuCommand_SelectStateSlot,        "Previous Savestate Slot"),
    COMMAND( 24, STATE, EmuCommand_SaveState,              "Save State"),
    COMMAND( 25, STATE, nullptr,                           "Save State As..."), // front end
    COMMAND( 26, STATE, EmuCommand_SaveState,              "Save State to Slot 0"),
    COMMAND( 27, STATE, EmuCommand_SaveState,              "Save State to Slot 1"),
    COMMAND( 28, STATE, EmuCommand_SaveState,              "Save State to Slot 2"),
    COMMAND( 29, STATE, EmuCommand_SaveState,              "Save State to Slot 3"),
    COMMAND( 30, STATE, EmuCommand_SaveState,              "Save State to Slot 4"),
    COMMAND( 31, STATE, EmuCommand_SaveState,              "Save State to Slot 5"),
    COMMAND( 32, STATE, EmuCommand_SaveState,              "Save State to Slot 6"),
    COMMAND( 33, STATE, EmuCommand_SaveState,              "Save State to Slot 7"),
    COMMAND( 34, STATE, EmuCommand_SaveState,              "Save State to Slot 8"),
    COMMAND( 35, STATE, EmuCommand_SaveState,              "Save State to Slot 9"),
    COMMAND( 36, STATE, EmuCommand_LoadState,              "Load State"),
    COMMAND( 37, STATE, nullptr,                           "Load State From..."), // front end
    COMMAND( 38, STATE, EmuCommand_LoadState,              "Load State from Slot 0"),
    COMMAND( 39, STATE, EmuCommand_LoadState,              "Load State from Slot 1"),
    COMMAND( 40, STATE, EmuCommand_LoadState,              "Load State from Slot 2"),
    COMMAND( 41, STATE, EmuCommand_LoadState,              "Load State from Slot 3"),
    COMMAND( 42, STATE, EmuCommand_LoadState,              "Load State from Slot 4"),
    COMMAND( 43, STATE, EmuCommand_LoadState,              "Load State from Slot 5"),
    COMMAND( 44, STATE, EmuCommand_LoadState,              "Load State from Slot 6"),
    COMMAND( 45, STATE, EmuCommand_LoadState,              "Load State from Slot 7"),
    COMMAND( 46, STATE, EmuCommand_LoadState,              "Load State from Slot 8"),
    COMMAND( 47, STATE, EmuCommand_LoadState,              "Load State from Slot 9"),
    COMMAND( 48, MOVIE, EmuCommand_SelectMovieSlot,        "Movie Slot 0"),
    COMMAND( 49, MOVIE, EmuCommand_SelectMovieSlot,        "Movie Slot 1"),
    COMMAND( 50, MOVIE, EmuCommand_SelectMovieSlot,        "Movie Slot 2"),
    COMMAND( 51, MOVIE, EmuCommand_SelectMovieSlot,        "Movie Slot 3"),
    COMMAND( 52, MOVIE, EmuCommand_SelectMovieSlot,        "Movie Slot 4"),
    COMMAND( 53, MOVIE, EmuCommand_SelectMovieSlot,        "Movie Slot 5"),
    COMMAND( 54, MOVIE, EmuCommand_SelectMovieSlot,        "Movie Slot 6"),
    COMMAND( 55, MOVIE, EmuCommand_SelectMovieSlot,        "Movie Slot 7"),
    COMMAND( 56, MOVIE, EmuCommand_SelectMovieSlot,        "Movie Slot 8"),
    COMMAND( 57, MOVIE, EmuCommand_SelectMovieSlot,        "Movie Slot 9"),
    COMMAND( 58, MOVIE, EmuCommand_SelectMovieSlot,        "Next Movie Slot"),
    COMMAND( 59, MOVIE, EmuCommand_SelectMovieSlot,        "Previous Movie Slot"),
    COMMAND( 60, MOVIE, EmuCommand_RecordMovie,            "Record Movie"),
    COMMAND( 61, MOVIE, nullptr,                           "Record Movie To..."), // front end
    COMMAND( 62, MOVIE, EmuCommand_RecordMovie,            "Record Movie to Slot 0"),
    COMMAND( 63, MOVIE, EmuCommand_RecordMovie,            "Record Movie to Slot 1"),
    COMMAND( 64, MOVIE, EmuCommand_RecordMovie,            "Record Movie to Slot 2"),
    COMMAND( 65, MOVIE, EmuCommand_RecordMovie,            "Record Movie to Slot 3"),
    COMMAND( 66, MOVIE, EmuCommand_RecordMovie,            "Record Movie to Slot 4"),
    COMMAND( 67, MOVIE, EmuCommand_RecordMovie,            "Record Movie to Slot 5"),
    COMMAND( 68, MOVIE, EmuCommand_RecordMovie,            "Record Movie to Slot 6"),
    COMMAND( 69, MOVIE, EmuCommand_RecordMovie,            "Record Movie to Slot 7"),
    COMMAND( 70, MOVIE, EmuCommand_RecordMovie,            "Record Movie to Slot 8"),
    COMMAND( 71, MOVIE, EmuCommand_RecordMovie,            "Record Movie to Slot 9"),
    COMMAND( 72, MOVIE, EmuCommand_ReplayMovie,            "Replay Movie"),
    COMMAND( 73, MOVIE, nullptr,                           "Replay Movie From..."), // front end
    COMMAND( 74, MOVIE, EmuCommand_ReplayMovie,            "Replay Movie from Slot 0"),
    COMMAND( 75, MOVIE, EmuCommand_ReplayMovie,            "Replay Movie from Slot 1"),
    COMMAND( 76, MOVIE, EmuCommand_ReplayMovie,            "Replay Movie from Slot 2"),
    COMMAND( 77, MOVIE, EmuCommand_ReplayMovie,            "Replay Movie from Slot 3"),
    COMMAND( 78, MOVIE, EmuCommand_ReplayMovie,            "Replay Movie from Slot 4"),
    COMMAND( 79, MOVIE, EmuCommand_ReplayMovie,            "Replay Movie from Slot 5"),
    COMMAND( 80, MOVIE, EmuCommand_ReplayMovie,            "Replay Movie from Slot 6"),
    COMMAND( 81, MOVIE, EmuCommand_ReplayMovie,            "Replay Movie from Slot 7"),
    COMMAND( 82, MOVIE, EmuCommand_ReplayMovie,            "Replay Movie from Slot 8"),
    COMMAND( 83, MOVIE, EmuCommand_ReplayMovie,            "Replay Movie from Slot 9"),
    COMMAND( 84, MOVIE, nullptr,                           "Stop Movie"), // front end
    COMMAND( 85, MOVIE, Movie_ToggleReadOnly,              "Toggle Read-Only"),
    COMMAND( 86, MOVIE, Movie_ToggleFrameDisplay,          "Movie Frame Display Toggle"),
    COMMAND( 87, MISC,  Movie_ToggleInputDisplay,          "Toggle Input Display"),
    COMMAND( 88, MISC,  nullptr,                           "Toggle Status Icon"), // front end
    COMMAND( 89, SOUND, nullptr,                           "Sound Mute Toggle"), // front end
    COMMAND( 90, SOUND, EmuCommand_Volume,                 "Sound Volume Up"),
    COMMAND( 91, SOUND, EmuCommand_Volume,                 "Sound Volume Down"),
    COMMAND( 92, SOUND, EmuCommand_Volume,                 "Sound Volume Normal"),
    COMMAND( 93, AVI,   nullptr,                           "Record AVI As..."), // front end
    COMMAND( 94, AVI,   nullptr,                           "Stop AVI"), // front end
    COMMAND( 95, FDS,   EmuCommand_EjectDisk,              "Eject or Insert FDS Disk"),
    COMMAND( 96, FDS,   Input_IssueSwitchDiskSide,         "Switch FDS Disk Side"),
    COMMAND( 97, VS,    Input_IssueInsertCoin,             "Insert Coin"),
    COMMAND( 98, VS,    EmuCommand_ToggleDip,              "Toggle Dipswitch 0"),
    COMMAND( 99, VS,    EmuCommand_ToggleDip,              "Toggle Dipswitch 1"),
    COMMAND(100, VS,    EmuCommand_ToggleDip,              "Toggle Dipswitch 2"),
    COMMAND(101, VS,    EmuCommand_ToggleDip,              "Toggle Dipswitch 3"),
    COMMAND(102, VS,    EmuCommand_ToggleDip,              "Toggle Dipswitch 4"),
    COMMAND(103, VS,    EmuCommand_ToggleDip,              "Toggle Dipswitch 5"),
    COMMAND(104, VS,    EmuCommand_ToggleDip,              "Toggle Dipswitch 6"),
    COMMAND(105, VS,    EmuCommand_ToggleDip,              "Toggle Dipswitch 7"),
    COMMAND(106, VS,    EmuCommand_ToggleDip,              "Toggle Dipswitch 8"),
    COMMAND(107, VS,    EmuCommand_ToggleDip,              "Toggle Dipswitch 9"),
};
// clang-format on

#undef COMMAND

// Indexed by the EMU_CATEGORY_ values, so the order here must follow that enum: entry 3 is "Movie"
// because EMU_CATEGORY_MOVIE is 3.
const char *const EmuCommandCategoryNames[EMU_COMMAND_CATEGORY_COUNT] = {
    "Misc.", "Speed", "State", "Movie", "Sound", "AVI", "FDS", "VS Sys",
};

// ---- Dispatch ------------------------------------------------------------------------------

void EmuCommand_Poll(EmuCommandTest test)
{
    // Without a test nothing is polled and the remembered states stay as they are, so the next
    // real poll compares against the last one that had a test.
    if (!test)
        return;
    // Row order decides what happens when several keys go down in the same poll. Slot selection
    // (rows 12-23) comes before "Save State" (row 24), so pressing "Savestate Slot 3" and "Save
    // State" together selects slot 3 first and then saves.
    for (int row = 0; row < EMU_COMMAND_COUNT; row++) {
        EmuCommand &command = EmuCommandTable[row];
        // Must be set before the press or release function is called, since shared handlers have
        // no other way to know which row fired. It is not restored after the loop: once a full
        // poll ends it holds 107, so a shared handler called from elsewhere needs it set first.
        currentCommandRow = row;
        // The row is passed as the command id; the two are equal in every row of the table, and
        // reordering rows would break this.
        int32_t state = test(row);
        // Only an exact 0 -> 1 change presses and only 1 -> 0 releases: a result other
        // than 0 or 1 is remembered, so the 1 after it is no press.
        if (state == 1 && command.lastState == 0 && command.onPress)
            command.onPress();
        else if (state == 0 && command.lastState == 1 && command.onRelease)
            command.onRelease();
        // Stored for every row, with or without a function, and after the call. Results 0, 1, 1, 0
        // over four polls give one press at the second and one release at the fourth. If a handler
        // calls EmuCommand_ResetStates, this line still puts back the state of its own row, so the
        // key that is held does not press again at the next poll.
        command.lastState = state;
    }
}

// Only the memory of the keys is cleared; no release function runs. A row that was at 1 and tests
// 0 at the next poll therefore shows no change and gets no release call.
void EmuCommand_ResetStates(void)
{
    for (EmuCommand &command : EmuCommandTable)
        command.lastState = 0;
}

// Writes twelve pointers into eleven rows, Turbo taking two. Each call replaces the whole set, so
// a member left null removes a function installed earlier, and passing null removes them all. The
// pointers are copied, so the caller's struct need not outlive the call. Key states are untouched:
// a key already seen as held must go back to 0 before a newly installed function can be pressed.
void EmuCommand_InstallFrontEnd(const EmuCommandFrontEnd *functions)
{
    // The empty initializer makes every member null, so a null argument goes through the same
    // assignments as a real one.
    static const EmuCommandFrontEnd none = {};
    const EmuCommandFrontEnd &f = functions ? *functions : none;
    EmuCommandTable[EMU_CMD_HIDE_MENU].onPress = f.toggleMenu;
    EmuCommandTable[EMU_CMD_TURBO].onPress = f.turboOn;
    // Turbo acts for as long as the key is held, so it needs the end of the press as well as its
    // start.
    EmuCommandTable[EMU_CMD_TURBO].onRelease = f.turboOff;
    EmuCommandTable[EMU_CMD_SAVE_STATE_AS].onPress = f.saveStateAs;
    EmuCommandTable[EMU_CMD_LOAD_STATE_FROM].onPress = f.loadStateFrom;
    EmuCommandTable[EMU_CMD_RECORD_MOVIE_TO].onPress = f.recordMovieTo;
    EmuCommandTable[EMU_CMD_REPLAY_MOVIE_FROM].onPress = f.replayMovieFrom;
    EmuCommandTable[EMU_CMD_STOP_MOVIE].onPress = f.stopMovie;
    EmuCommandTable[EMU_CMD_STATUS_ICON].onPress = f.toggleStatusIcon;
    EmuCommandTable[EMU_CMD_SOUND_MUTE].onPress = f.toggleMute;
    EmuCommandTable[EMU_CMD_RECORD_AVI].onPress = f.recordAvi;
    EmuCommandTable[EMU_CMD_STOP_AVI].onPress = f.stopAvi;
}

// ---- Shared handlers -----------------------------------------------------------------------

void EmuCommand_Speed(void)
{
    // The speed service is optional; without it the key does nothing. Rows 6 to 10 become 0 to 4:
    // "Slowest Speed" passes 0, "Normal Speed" (row 8) passes 2 and "Fastest Speed" passes 4.
    if (hostServices.Main_SetSpeed)
        hostServices.Main_SetSpeed(currentCommandRow - EMU_CMD_SLOWEST_SPEED);
}

void EmuCommand_SelectStateSlot(void)
{
    int row = currentCommandRow;
    // The next and previous rows are sorted out before the subtraction, which would turn them into
    // slots 10 and 11. The direct rows give 0 to 9, for example row 15 - 12 = slot 3. The final 1
    // asks for the slot bar.
    if (row == EMU_CMD_NEXT_STATE_SLOT)
        State_NextSlot(1);
    else if (row == EMU_CMD_PREVIOUS_STATE_SLOT)
        State_NextSlot(-1);
    else
        State_SelectSlot(row - EMU_CMD_STATE_SLOT_0, 1);
}

// The "to slot n" rows work in slot n and leave the user's current slot as it was, with
// no slot bar either way.
static void EmuCommand_InSlot(int (*select)(int slot, int show), int slot, void (*action)(void))
{
    // Relies on select returning the slot that was current before the change. With slot 3 current,
    // "Save State to Slot 7" selects 7 and gets 3 back, runs the action in slot 7, then selects 3
    // again. State and movie slots share this helper because their select functions have the same
    // signature.
    int previous = select(slot, 0);
    action();
    // Runs whatever the action's outcome, since the action returns nothing. The borrowed slot is
    // current only during the action call, so the action has to settle its file before it returns.
    select(previous, 0);
}

// Saves to whichever slot is current when it runs, which lets the plain command and the numbered
// ones share it.
static void EmuCommand_SaveCurrentState(void)
{
    State_Save(nullptr);
}

static void EmuCommand_LoadCurrentState(void)
{
    State_Load(nullptr);
}

void EmuCommand_SaveState(void)
{
    int row = currentCommandRow;
    // Row 24 uses the current slot as it stands. The numbered rows count from 26, not 25, because
    // row 25 is the front end's "Save State As...": row 29 gives slot 3.
    if (row == EMU_CMD_SAVE_STATE)
        EmuCommand_SaveCurrentState();
    else
        EmuCommand_InSlot(State_SelectSlot, row - EMU_CMD_SAVE_STATE_SLOT_0,
                          EmuCommand_SaveCurrentState);
}

void EmuCommand_LoadState(void)
{
    int row = currentCommandRow;
    // Same layout as saving, twelve rows further on: row 36 loads the current slot, and rows 38 to
    // 47 give slots 0 to 9.
    if (row == EMU_CMD_LOAD_STATE)
        EmuCommand_LoadCurrentState();
    else
        EmuCommand_InSlot(State_SelectSlot, row - EMU_CMD_LOAD_STATE_SLOT_0,
                          EmuCommand_LoadCurrentState);
}

void EmuCommand_SelectMovieSlot(void)
{
    int row = currentCommandRow;
    // Rows 58 and 59 step through the movie slots and must be caught before the subtraction; rows
    // 48 to 57 select slots 0 to 9 directly. The movie slot is chosen separately from the
    // savestate slot.
    if (row == EMU_CMD_NEXT_MOVIE_SLOT)
        Movie_NextSlot(1);
    else if (row == EMU_CMD_PREVIOUS_MOVIE_SLOT)
        Movie_NextSlot(-1);
    else
        Movie_SelectSlot(row - EMU_CMD_MOVIE_SLOT_0, 1);
}

void EmuCommand_RecordMovie(void)
{
    int row = currentCommandRow;
    // Row 60 records in the current slot. Rows 62 to 71 borrow slots 0 to 9, and the user's slot
    // is back as soon as the start call returns, not when the recording ends.
    if (row == EMU_CMD_RECORD_MOVIE)
        EmuCommand_MovieStartRecording();
    else
        EmuCommand_InSlot(Movie_SelectSlot, row - EMU_CMD_RECORD_MOVIE_SLOT_0,
                          EmuCommand_MovieStartRecording);
}

void EmuCommand_ReplayMovie(void)
{
    int row = currentCommandRow;
    // Row 72 replays the current slot; rows 74 to 83 borrow slots 0 to 9 for the start call only,
    // so row 76 starts slot 2.
    if (row == EMU_CMD_REPLAY_MOVIE)
        EmuCommand_MovieStartPlayback();
    else
        EmuCommand_InSlot(Movie_SelectSlot, row - EMU_CMD_REPLAY_MOVIE_SLOT_0,
                          EmuCommand_MovieStartPlayback);
}

void EmuCommand_Volume(void)
{
    // Indexed by the distance from the "Sound Volume Up" row, so the order must match rows 90, 91
    // and 92. The 0 stands for back to normal, not for no change.
    static const int STEPS[3] = { 1, -1, 0 };   // up, down, normal
    int step = currentCommandRow - EMU_CMD_VOLUME_UP;
    // Keeps the array index within 0 to 2 if the handler runs while the current row is not a
    // volume row.
    if (step < 0 || step > 2)
        return;
    if (hostServices.Snd_ChangeVolume)
        hostServices.Snd_ChangeVolume(STEPS[step]);
}

// Rows 106 and 107 issue console commands 16 and 17, which have no action: a VS cabinet
// has eight switches.
void EmuCommand_ToggleDip(void)
{
    // The null test comes first because loadedGame is null while no game is loaded, and reading
    // its kind would then fail. For a VS game the row becomes a switch number: row 98 gives 0 and
    // row 105 gives 7, the last of the eight switches.
    if (loadedGame && loadedGame->kind == GAME_KIND_VS)
        Input_IssueToggleDip(currentCommandRow - EMU_CMD_TOGGLE_DIP_0);
}
