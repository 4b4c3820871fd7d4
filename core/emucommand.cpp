// The emulator commands and their dispatch.
#include "core/emucommand.h"

#include "core/driver.h"
#include "core/host.h"
#include "core/input/input.h"
#include "core/movie.h"
#include "core/ppu/video.h"
#include "core/state_slots.h"

int32_t currentCommandRow;

// ---- Movie entry points this version does not offer yet ---------------------------------
// Each is the one place where its command joins the movie module; until movies are built
// the command says so in the message log.

static void EmuCommand_MovieAbsent(void)
{
    Core_Message("\"%s\": movies are not available in this version.\n",
                 EmuCommandTable[currentCommandRow].name);
}

static void EmuCommand_MovieNextSlot(int direction)
{
    (void)direction;                         // Movie_NextSlot(direction)
    EmuCommand_MovieAbsent();
}

static void EmuCommand_MovieStartRecording(void)
{
    EmuCommand_MovieAbsent();                // Movie_StartRecording(null, 0, null)
}

static void EmuCommand_MovieStartPlayback(void)
{
    EmuCommand_MovieAbsent();                // Movie_StartPlayback(null, 0)
}

static void EmuCommand_MovieToggleReadOnly(void)
{
    EmuCommand_MovieAbsent();                // Movie_ToggleReadOnly()
}

static void EmuCommand_MovieToggleFrameDisplay(void)
{
    EmuCommand_MovieAbsent();                // Movie_ToggleFrameDisplay()
}

static void EmuCommand_MovieToggleInputDisplay(void)
{
    EmuCommand_MovieAbsent();                // Movie_ToggleInputDisplay()
}

// ---- The table -----------------------------------------------------------------------------

// Input_IssueEjectDisk returns whether it acted; the row wants a plain function.
static void EmuCommand_EjectDisk(void)
{
    Input_IssueEjectDisk();
}

#define SPEED EMU_CATEGORY_SPEED
#define STATE EMU_CATEGORY_STATE
#define MOVIE EMU_CATEGORY_MOVIE
#define MISC EMU_CATEGORY_MISC

// clang-format off
EmuCommand EmuCommandTable[EMU_COMMAND_COUNT] = {
    //  id  category              press                        release  last  name
    {   0, MISC,                  Input_IssuePower,             nullptr, 0, "Power" },
    {   1, MISC,                  Input_IssueReset,             nullptr, 0, "Reset" },
    {   2, MISC,                  Core_TogglePause,             nullptr, 0, "Pause" },
    {   3, MISC,                  Core_FrameAdvance,            nullptr, 0, "Frame Advance" },
    {   4, MISC,                  Video_RequestScreenshot,      nullptr, 0, "Screenshot" },
    {   5, MISC,                  nullptr,                      nullptr, 0, "Hide Menu Toggle" },     // front end
    {   6, SPEED,                 EmuCommand_Speed,             nullptr, 0, "Slowest Speed" },
    {   7, SPEED,                 EmuCommand_Speed,             nullptr, 0, "Speed Down" },
    {   8, SPEED,                 EmuCommand_Speed,             nullptr, 0, "Normal Speed" },
    {   9, SPEED,                 EmuCommand_Speed,             nullptr, 0, "Speed Up" },
    {  10, SPEED,                 EmuCommand_Speed,             nullptr, 0, "Fastest Speed" },
    {  11, SPEED,                 nullptr,                      nullptr, 0, "Turbo" },                // front end
    {  12, STATE,                 EmuCommand_SelectStateSlot,   nullptr, 0, "Savestate Slot 0" },
    {  13, STATE,                 EmuCommand_SelectStateSlot,   nullptr, 0, "Savestate Slot 1" },
    {  14, STATE,                 EmuCommand_SelectStateSlot,   nullptr, 0, "Savestate Slot 2" },
    {  15, STATE,                 EmuCommand_SelectStateSlot,   nullptr, 0, "Savestate Slot 3" },
    {  16, STATE,                 EmuCommand_SelectStateSlot,   nullptr, 0, "Savestate Slot 4" },
    {  17, STATE,                 EmuCommand_SelectStateSlot,   nullptr, 0, "Savestate Slot 5" },
    {  18, STATE,                 EmuCommand_SelectStateSlot,   nullptr, 0, "Savestate Slot 6" },
    {  19, STATE,                 EmuCommand_SelectStateSlot,   nullptr, 0, "Savestate Slot 7" },
    {  20, STATE,                 EmuCommand_SelectStateSlot,   nullptr, 0, "Savestate Slot 8" },
    {  21, STATE,                 EmuCommand_SelectStateSlot,   nullptr, 0, "Savestate Slot 9" },
    {  22, STATE,                 EmuCommand_SelectStateSlot,   nullptr, 0, "Next Savestate Slot" },
    {  23, STATE,                 EmuCommand_SelectStateSlot,   nullptr, 0, "Previous Savestate Slot" },
    {  24, STATE,                 EmuCommand_SaveState,         nullptr, 0, "Save State" },
    {  25, STATE,                 nullptr,                      nullptr, 0, "Save State As..." },     // front end
    {  26, STATE,                 EmuCommand_SaveState,         nullptr, 0, "Save State to Slot 0" },
    {  27, STATE,                 EmuCommand_SaveState,         nullptr, 0, "Save State to Slot 1" },
    {  28, STATE,                 EmuCommand_SaveState,         nullptr, 0, "Save State to Slot 2" },
    {  29, STATE,                 EmuCommand_SaveState,         nullptr, 0, "Save State to Slot 3" },
    {  30, STATE,                 EmuCommand_SaveState,         nullptr, 0, "Save State to Slot 4" },
    {  31, STATE,                 EmuCommand_SaveState,         nullptr, 0, "Save State to Slot 5" },
    {  32, STATE,                 EmuCommand_SaveState,         nullptr, 0, "Save State to Slot 6" },
    {  33, STATE,                 EmuCommand_SaveState,         nullptr, 0, "Save State to Slot 7" },
    {  34, STATE,                 EmuCommand_SaveState,         nullptr, 0, "Save State to Slot 8" },
    {  35, STATE,                 EmuCommand_SaveState,         nullptr, 0, "Save State to Slot 9" },
    {  36, STATE,                 EmuCommand_LoadState,         nullptr, 0, "Load State" },
    {  37, STATE,                 nullptr,                      nullptr, 0, "Load State From..." },   // front end
    {  38, STATE,                 EmuCommand_LoadState,         nullptr, 0, "Load State from Slot 0" },
    {  39, STATE,                 EmuCommand_LoadState,         nullptr, 0, "Load State from Slot 1" },
    {  40, STATE,                 EmuCommand_LoadState,         nullptr, 0, "Load State from Slot 2" },
    {  41, STATE,                 EmuCommand_LoadState,         nullptr, 0, "Load State from Slot 3" },
    {  42, STATE,                 EmuCommand_LoadState,         nullptr, 0, "Load State from Slot 4" },
    {  43, STATE,                 EmuCommand_LoadState,         nullptr, 0, "Load State from Slot 5" },
    {  44, STATE,                 EmuCommand_LoadState,         nullptr, 0, "Load State from Slot 6" },
    {  45, STATE,                 EmuCommand_LoadState,         nullptr, 0, "Load State from Slot 7" },
    {  46, STATE,                 EmuCommand_LoadState,         nullptr, 0, "Load State from Slot 8" },
    {  47, STATE,                 EmuCommand_LoadState,         nullptr, 0, "Load State from Slot 9" },
    {  48, MOVIE,                 EmuCommand_SelectMovieSlot,   nullptr, 0, "Movie Slot 0" },
    {  49, MOVIE,                 EmuCommand_SelectMovieSlot,   nullptr, 0, "Movie Slot 1" },
    {  50, MOVIE,                 EmuCommand_SelectMovieSlot,   nullptr, 0, "Movie Slot 2" },
    {  51, MOVIE,                 EmuCommand_SelectMovieSlot,   nullptr, 0, "Movie Slot 3" },
    {  52, MOVIE,                 EmuCommand_SelectMovieSlot,   nullptr, 0, "Movie Slot 4" },
    {  53, MOVIE,                 EmuCommand_SelectMovieSlot,   nullptr, 0, "Movie Slot 5" },
    {  54, MOVIE,                 EmuCommand_SelectMovieSlot,   nullptr, 0, "Movie Slot 6" },
    {  55, MOVIE,                 EmuCommand_SelectMovieSlot,   nullptr, 0, "Movie Slot 7" },
    {  56, MOVIE,                 EmuCommand_SelectMovieSlot,   nullptr, 0, "Movie Slot 8" },
    {  57, MOVIE,                 EmuCommand_SelectMovieSlot,   nullptr, 0, "Movie Slot 9" },
    {  58, MOVIE,                 EmuCommand_SelectMovieSlot,   nullptr, 0, "Next Movie Slot" },
    {  59, MOVIE,                 EmuCommand_SelectMovieSlot,   nullptr, 0, "Previous Movie Slot" },
    {  60, MOVIE,                 EmuCommand_RecordMovie,       nullptr, 0, "Record Movie" },
    {  61, MOVIE,                 nullptr,                      nullptr, 0, "Record Movie To..." },   // front end
    {  62, MOVIE,                 EmuCommand_RecordMovie,       nullptr, 0, "Record Movie to Slot 0" },
    {  63, MOVIE,                 EmuCommand_RecordMovie,       nullptr, 0, "Record Movie to Slot 1" },
    {  64, MOVIE,                 EmuCommand_RecordMovie,       nullptr, 0, "Record Movie to Slot 2" },
    {  65, MOVIE,                 EmuCommand_RecordMovie,       nullptr, 0, "Record Movie to Slot 3" },
    {  66, MOVIE,                 EmuCommand_RecordMovie,       nullptr, 0, "Record Movie to Slot 4" },
    {  67, MOVIE,                 EmuCommand_RecordMovie,       nullptr, 0, "Record Movie to Slot 5" },
    {  68, MOVIE,                 EmuCommand_RecordMovie,       nullptr, 0, "Record Movie to Slot 6" },
    {  69, MOVIE,                 EmuCommand_RecordMovie,       nullptr, 0, "Record Movie to Slot 7" },
    {  70, MOVIE,                 EmuCommand_RecordMovie,       nullptr, 0, "Record Movie to Slot 8" },
    {  71, MOVIE,                 EmuCommand_RecordMovie,       nullptr, 0, "Record Movie to Slot 9" },
    {  72, MOVIE,                 EmuCommand_ReplayMovie,       nullptr, 0, "Replay Movie" },
    {  73, MOVIE,                 nullptr,                      nullptr, 0, "Replay Movie From..." }, // front end
    {  74, MOVIE,                 EmuCommand_ReplayMovie,       nullptr, 0, "Replay Movie from Slot 0" },
    {  75, MOVIE,                 EmuCommand_ReplayMovie,       nullptr, 0, "Replay Movie from Slot 1" },
    {  76, MOVIE,                 EmuCommand_ReplayMovie,       nullptr, 0, "Replay Movie from Slot 2" },
    {  77, MOVIE,                 EmuCommand_ReplayMovie,       nullptr, 0, "Replay Movie from Slot 3" },
    {  78, MOVIE,                 EmuCommand_ReplayMovie,       nullptr, 0, "Replay Movie from Slot 4" },
    {  79, MOVIE,                 EmuCommand_ReplayMovie,       nullptr, 0, "Replay Movie from Slot 5" },
    {  80, MOVIE,                 EmuCommand_ReplayMovie,       nullptr, 0, "Replay Movie from Slot 6" },
    {  81, MOVIE,                 EmuCommand_ReplayMovie,       nullptr, 0, "Replay Movie from Slot 7" },
    {  82, MOVIE,                 EmuCommand_ReplayMovie,       nullptr, 0, "Replay Movie from Slot 8" },
    {  83, MOVIE,                 EmuCommand_ReplayMovie,       nullptr, 0, "Replay Movie from Slot 9" },
    {  84, MOVIE,                 nullptr,                      nullptr, 0, "Stop Movie" },           // front end
    {  85, MOVIE,                 EmuCommand_MovieToggleReadOnly,     nullptr, 0, "Toggle Read-Only" },
    {  86, MOVIE,                 EmuCommand_MovieToggleFrameDisplay, nullptr, 0, "Movie Frame Display Toggle" },
    {  87, MISC,                  EmuCommand_MovieToggleInputDisplay, nullptr, 0, "Toggle Input Display" },
    {  88, MISC,                  nullptr,                      nullptr, 0, "Toggle Status Icon" },   // front end
    {  89, EMU_CATEGORY_SOUND,    nullptr,                      nullptr, 0, "Sound Mute Toggle" },    // front end
    {  90, EMU_CATEGORY_SOUND,    EmuCommand_Volume,            nullptr, 0, "Sound Volume Up" },
    {  91, EMU_CATEGORY_SOUND,    EmuCommand_Volume,            nullptr, 0, "Sound Volume Down" },
    {  92, EMU_CATEGORY_SOUND,    EmuCommand_Volume,            nullptr, 0, "Sound Volume Normal" },
    {  93, EMU_CATEGORY_AVI,      nullptr,                      nullptr, 0, "Record AVI As..." },     // front end
    {  94, EMU_CATEGORY_AVI,      nullptr,                      nullptr, 0, "Stop AVI" },             // front end
    {  95, EMU_CATEGORY_FDS,      EmuCommand_EjectDisk,         nullptr, 0, "Eject or Insert FDS Disk" },
    {  96, EMU_CATEGORY_FDS,      Input_IssueSwitchDiskSide,    nullptr, 0, "Switch FDS Disk Side" },
    {  97, EMU_CATEGORY_VS,       Input_IssueInsertCoin,        nullptr, 0, "Insert Coin" },
    {  98, EMU_CATEGORY_VS,       EmuCommand_ToggleDip,         nullptr, 0, "Toggle Dipswitch 0" },
    {  99, EMU_CATEGORY_VS,       EmuCommand_ToggleDip,         nullptr, 0, "Toggle Dipswitch 1" },
    { 100, EMU_CATEGORY_VS,       EmuCommand_ToggleDip,         nullptr, 0, "Toggle Dipswitch 2" },
    { 101, EMU_CATEGORY_VS,       EmuCommand_ToggleDip,         nullptr, 0, "Toggle Dipswitch 3" },
    { 102, EMU_CATEGORY_VS,       EmuCommand_ToggleDip,         nullptr, 0, "Toggle Dipswitch 4" },
    { 103, EMU_CATEGORY_VS,       EmuCommand_ToggleDip,         nullptr, 0, "Toggle Dipswitch 5" },
    { 104, EMU_CATEGORY_VS,       EmuCommand_ToggleDip,         nullptr, 0, "Toggle Dipswitch 6" },
    { 105, EMU_CATEGORY_VS,       EmuCommand_ToggleDip,         nullptr, 0, "Toggle Dipswitch 7" },
    { 106, EMU_CATEGORY_VS,       EmuCommand_ToggleDip,         nullptr, 0, "Toggle Dipswitch 8" },
    { 107, EMU_CATEGORY_VS,       EmuCommand_ToggleDip,         nullptr, 0, "Toggle Dipswitch 9" },
};
// clang-format on

#undef SPEED
#undef STATE
#undef MOVIE
#undef MISC

const char *const EmuCommandCategoryNames[EMU_COMMAND_CATEGORY_COUNT] = {
    "Misc.", "Speed", "State", "Movie", "Sound", "AVI", "FDS", "VS Sys",
};

// ---- Dispatch ------------------------------------------------------------------------------

void EmuCommand_Poll(EmuCommandTest test)
{
    if (!test)
        return;
    for (int row = 0; row < EMU_COMMAND_COUNT; row++) {
        EmuCommand &command = EmuCommandTable[row];
        currentCommandRow = row;
        int32_t state = test(row);
        // Only an exact 0 -> 1 change presses and only 1 -> 0 releases: a result other
        // than 0 or 1 is remembered, so the 1 after it is no press.
        if (state == 1 && command.lastState == 0 && command.onPress)
            command.onPress();
        else if (state == 0 && command.lastState == 1 && command.onRelease)
            command.onRelease();
        command.lastState = state;
    }
}

void EmuCommand_ResetStates(void)
{
    for (EmuCommand &command : EmuCommandTable)
        command.lastState = 0;
}

void EmuCommand_InstallFrontEnd(const EmuCommandFrontEnd *functions)
{
    static const EmuCommandFrontEnd none = {};
    const EmuCommandFrontEnd &f = functions ? *functions : none;
    EmuCommandTable[EMU_CMD_HIDE_MENU].onPress = f.toggleMenu;
    EmuCommandTable[EMU_CMD_TURBO].onPress = f.turboOn;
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
    if (hostServices.Main_SetSpeed)
        hostServices.Main_SetSpeed(currentCommandRow - EMU_CMD_SLOWEST_SPEED);
}

void EmuCommand_SelectStateSlot(void)
{
    int row = currentCommandRow;
    if (row == EMU_CMD_NEXT_STATE_SLOT)
        State_NextSlot(1);
    else if (row == EMU_CMD_PREVIOUS_STATE_SLOT)
        State_NextSlot(-1);
    else
        State_SelectSlot(row - EMU_CMD_STATE_SLOT_0, 1);
}

// The "to slot n" rows work in slot n and leave the user's current slot as it was, with
// no slot bar either way.
void EmuCommand_SaveState(void)
{
    int row = currentCommandRow;
    if (row == EMU_CMD_SAVE_STATE) {
        State_Save(nullptr);
        return;
    }
    int previous = State_SelectSlot(row - EMU_CMD_SAVE_STATE_SLOT_0, 0);
    State_Save(nullptr);
    State_SelectSlot(previous, 0);
}

void EmuCommand_LoadState(void)
{
    int row = currentCommandRow;
    if (row == EMU_CMD_LOAD_STATE) {
        State_Load(nullptr);
        return;
    }
    int previous = State_SelectSlot(row - EMU_CMD_LOAD_STATE_SLOT_0, 0);
    State_Load(nullptr);
    State_SelectSlot(previous, 0);
}

void EmuCommand_SelectMovieSlot(void)
{
    int row = currentCommandRow;
    if (row == EMU_CMD_NEXT_MOVIE_SLOT)
        EmuCommand_MovieNextSlot(1);
    else if (row == EMU_CMD_PREVIOUS_MOVIE_SLOT)
        EmuCommand_MovieNextSlot(-1);
    else
        Movie_SelectSlot(row - EMU_CMD_MOVIE_SLOT_0, 1);
}

void EmuCommand_RecordMovie(void)
{
    int row = currentCommandRow;
    if (row == EMU_CMD_RECORD_MOVIE) {
        EmuCommand_MovieStartRecording();
        return;
    }
    int previous = Movie_SelectSlot(row - EMU_CMD_RECORD_MOVIE_SLOT_0, 0);
    EmuCommand_MovieStartRecording();
    Movie_SelectSlot(previous, 0);
}

void EmuCommand_ReplayMovie(void)
{
    int row = currentCommandRow;
    if (row == EMU_CMD_REPLAY_MOVIE) {
        EmuCommand_MovieStartPlayback();
        return;
    }
    int previous = Movie_SelectSlot(row - EMU_CMD_REPLAY_MOVIE_SLOT_0, 0);
    EmuCommand_MovieStartPlayback();
    Movie_SelectSlot(previous, 0);
}

void EmuCommand_Volume(void)
{
    static const int STEPS[3] = { 1, -1, 0 };   // up, down, normal
    int step = currentCommandRow - EMU_CMD_VOLUME_UP;
    if (step < 0 || step > 2)
        return;
    if (hostServices.Snd_ChangeVolume)
        hostServices.Snd_ChangeVolume(STEPS[step]);
}

// Rows 106 and 107 issue console commands 16 and 17, which have no action: a VS cabinet
// has eight switches.
void EmuCommand_ToggleDip(void)
{
    if (loadedGame && loadedGame->kind == GAME_KIND_VS)
        Input_IssueToggleDip(currentCommandRow - EMU_CMD_TOGGLE_DIP_0);
}
