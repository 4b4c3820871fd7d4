// Start-up, the main loop and shut-down.
#include "frontend/app.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/apu/apu.h"
#include "core/debug.h"
#include "core/driver.h"
#include "core/host.h"
#include "core/ppu/palette.h"
#include "core/files/paths.h"
#include "core/files/soundlog.h"
#include "frontend/avi.h"
#include "frontend/dialogs/debugger.h"
#include "frontend/display.h"
#include "frontend/host_input.h"
#include "frontend/hotkeys.h"
#include "frontend/msglog.h"
#include "frontend/netplay.h"
#include "frontend/pacing.h"
#include "frontend/dialogs/ppuview.h"
#include "frontend/settings.h"
#include "frontend/dialogs/settings_dialogs.h"
#include "frontend/sound.h"
#include "frontend/window.h"
#include "platform/plat.h"
#include "platform/plat_sys.h"
#include "platform/plat_ui.h"

static const char APP_VERSION[] = "0.1";

// The compiler's name and version, for the about box.
#if defined(__clang__)
static const char APP_COMPILER[] = "clang " __clang_version__;
#elif defined(__GNUC__)
static const char APP_COMPILER[] = "gcc " __VERSION__;
#else
static const char APP_COMPILER[] = "an unknown compiler";
#endif

LoadedGame *currentGame;
uint8_t *lastFrame;
int exitRequested;
int windowInactive;
char exeFolder[APP_PATH_MAX];
char dataFolder[APP_PATH_MAX];
char configPath[APP_PATH_MAX];
int drawnFirstLine = 8, drawnLastLine = 231;
int drawnLineCount = 224;
int useHighResClock;
uint64_t clockFrequency = 1000ull << 16;
int displayChanged;
int modeChangeGuard;
void (*AppFrameHook)(void);

// The default sub-folders in the order of their overrides, which is also the order in
// which they are made.
struct DefaultFolder {
    char **override;
    const char *name;
    int coreSlot;
};
// clang-format off
static const DefaultFolder DEFAULT_FOLDERS[5] = {
    // override    name         core override slot
    { &odcheats,   "cheats",    DIR_OVERRIDE_CHEATS },
    { &odmisc,     "gameinfo",  DIR_OVERRIDE_MISC },
    { &odnonvol,   "sav",       DIR_OVERRIDE_NONVOL },
    { &odstates,   "qxs",       DIR_OVERRIDE_STATES },
    { &odsnaps,    "snaps",     DIR_OVERRIDE_SNAPS },
};
// clang-format on

static const char *const EXIT_QUESTIONS[4] = {
    "Are you sure you want to leave?  I'll become lonely!",
    "If you exit, I'll... EAT YOUR MOUSE.",
    "You can never really exit, you know.",
    "E-x-i-t?",
};

// An override counts only when it names a folder: an empty string is as good as none.
static const char *App_Override(const char *dir)
{
    return dir && *dir ? dir : nullptr;
}

// ---- Host services -------------------------------------------------------------------------

FILE *Driver_OpenFile(const char *path, const char *mode)
{
    if (!path || !mode)
        return nullptr;
    return std::fopen(path, mode);
}

int StatusIcon_IsShown(void)
{
    return sicon;
}

void Command_ToggleStatusIcon(void)
{
    sicon = !sicon;
    Menu_UpdateChecks();
}

void App_InstallHostServices(void)
{
    hostServices.Driver_OpenFile = Driver_OpenFile;
    hostServices.MsgLog_Message = MsgLog_Message;
    hostServices.MsgLog_Error = MsgLog_Error;
    hostServices.Display_SetPaletteEntry = Display_SetPaletteEntry;
    hostServices.Display_GetPaletteEntry = Display_GetPaletteEntry;
    hostServices.Main_SetSpeed = Main_SetSpeed;
    hostServices.Snd_ChangeVolume = Snd_ChangeVolume;
    hostServices.StatusIcon_IsShown = StatusIcon_IsShown;
    hostServices.Avi_WriteVideoFrame = Avi_WriteVideoFrame;
    hostServices.PpuView_Refresh = PpuView_Refresh;
    hostServices.Net_Disconnect = Net_Disconnect;
    hostServices.Net_ShowText = Net_ShowText;
    hostServices.Net_Send = Net_Send;
    hostServices.Net_Recv = Net_Recv;
    Hotkey_InstallCommands();
}

// ---- Folders ---------------------------------------------------------------------------------

void Main_LocateExeFolder(void)
{
    if (!PlatFs_ExePath(exeFolder, sizeof exeFolder)) {
        // Without its own path the program keeps its files in the working folder.
        MsgLog_Add("The program's own folder could not be found; using the current folder.", 1);
        std::strcpy(exeFolder, ".");
        return;
    }
    for (size_t i = std::strlen(exeFolder); i-- > 0;) {
        if (exeFolder[i] == '/' || exeFolder[i] == '\\') {
            exeFolder[i] = 0;
            break;
        }
    }
}

// An installed copy lives in a folder only the administrator may write: settings and
// saved files then go to the user's own folder rather than being lost at every save.
void Main_ChooseDataFolder(void)
{
    std::snprintf(dataFolder, sizeof dataFolder, "%s", exeFolder);
    if (PlatFs_CanCreateIn(exeFolder))
        return;
    char userFolder[APP_PATH_MAX] = "";
    char text[2 * APP_PATH_MAX + 256];
    if (PlatFs_UserDataDir("tolvane", userFolder, sizeof userFolder) &&
        PlatFs_MakeDirs(userFolder) && PlatFs_CanCreateIn(userFolder)) {
        std::snprintf(dataFolder, sizeof dataFolder, "%s", userFolder);
        std::snprintf(text, sizeof text,
                      "The program's folder \"%s\" cannot be written; settings, battery RAM, "
                      "states, movies and screenshots are kept in \"%s\".",
                      exeFolder, dataFolder);
        MsgLog_Add(text, 1);
        return;
    }
    if (!userFolder[0])
        std::snprintf(userFolder, sizeof userFolder, "~/.local/share/tolvane");
    std::snprintf(text, sizeof text,
                  "Neither the program's folder \"%s\" nor \"%s\" can be written: settings, "
                  "battery RAM, states, movies and screenshots cannot be saved.",
                  exeFolder, userFolder);
    MsgLog_Error(text);
}

const char *Main_BaseFolder(void)
{
    const char *base = App_Override(odbase);
    return base ? base : dataFolder;
}

// "<base>/<name>" into configPath; 0 (reported) when it does not fit.
static int App_BuildFolderPath(const char *name)
{
    int length = std::snprintf(configPath, sizeof configPath, "%s/%s", Main_BaseFolder(), name);
    if (length < 0 || length >= (int)sizeof configPath) {
        char text[256];
        std::snprintf(text, sizeof text, "The path of the folder \"%s\" is too long.", name);
        MsgLog_Add(text, 1);
        configPath[0] = 0;
        return 0;
    }
    return 1;
}

void Main_MakeDefaultFolders(void)
{
    for (const DefaultFolder &folder : DEFAULT_FOLDERS)
        if (!App_Override(*folder.override) && App_BuildFolderPath(folder.name))
            PlatFs_MakeDir(configPath);
}

void Main_RemoveDefaultFolders(void)
{
    for (const DefaultFolder &folder : DEFAULT_FOLDERS)
        if (!App_Override(*folder.override) && App_BuildFolderPath(folder.name))
            PlatFs_RemoveDir(configPath);
}

void Main_ApplyDirectories(void)
{
    Core_SetSnapshotNaming(eoptions & EOPT_SNAPSHOT_NAMING);
    for (const DefaultFolder &folder : DEFAULT_FOLDERS)
        Paths_SetOverrideDir(folder.coreSlot, App_Override(*folder.override));
    Paths_SetBaseDir(Main_BaseFolder());
}

// ---- Lines, priority, about box ------------------------------------------------------

// A pair of line limits the core can show (0-239, first not after last), else the
// defaults of the pair.
static void App_CheckLinePair(int *first, int *last, int defaultFirst, int defaultLast)
{
    if (*first < 0 || *first > 239 || *last < 0 || *last > 239 || *first > *last) {
        *first = defaultFirst;
        *last = defaultLast;
    }
}

void Main_ApplyRenderedLines(void)
{
    App_CheckLinePair(&srendline, &erendline, 8, 231);
    App_CheckLinePair(&srendlinep, &erendlinep, 0, 239);
    Core_SetRenderedLines(srendline, erendline, srendlinep, erendlinep);
    Main_UpdateDrawnLines();
}

void Main_UpdateDrawnLines(void)
{
    Core_GetRenderedLines(&drawnFirstLine, &drawnLastLine);
    drawnLineCount = drawnLastLine - drawnFirstLine + 1;
}

void Main_SetThreadPriority(void)
{
    bool high = (eoptions & EOPT_HIGH_PRIORITY) != 0;
    if (!Plat_SetHighPriority(high))
        MsgLog_Add(high ? "Error setting thread priority to THREAD_PRIORITY_HIGHEST."
                        : "Error setting thread priority to THREAD_PRIORITY_NORMAL.",
                   1);
}

void Main_ShowVersionBox(void)
{
    char text[512];
    std::snprintf(text, sizeof text, "Tolvane %s\n\n%s\n%s\n%s", APP_VERSION, __TIME__, __DATE__,
                  APP_COMPILER);
    PlatUi_MessageBox("About Tolvane", text, PLAT_MB_OK, PLAT_MB_ICON_INFO, false);
}

// ---- Exit ------------------------------------------------------------------------------------

void Main_RequestExit(void)
{
    if (exitRequested)
        return;
    Snd_Silence();
    if (goptions & GOPT_CONFIRM_EXIT) {
        const char *question = EXIT_QUESTIONS[std::rand() & 3];
        if (PlatUi_MessageBox("Exit Tolvane?", question, PLAT_MB_YESNO, PLAT_MB_ICON_QUESTION,
                              false) != 1)
            return;
    }
    exitRequested = 1;
    // Inside a frame held by the debugger the game cannot be closed: the debugger lets
    // the frame finish on seeing exitRequested, and the main loop closes it after.
    if (currentGame && !Debug_IsHoldingFrame()) {
        Core_Close();
        currentGame = nullptr;
        MainWindow_UpdateTitle();
    }
}

// ---- Loop ------------------------------------------------------------------------------------

// Main-window events handled so far: the loop without a game waits longer once they stop.
static uint32_t appEventCount;

int Main_PumpMessages(void)
{
    PlatEvent event;
    while (Plat_PollEvent(&event)) {
        appEventCount++;
        MainWindow_Proc(&event);
    }
    return !exitRequested;
}

void App_IdleStep(void)
{
    if (displayChanged && !fullscreen && !modeChangeGuard && !windowInactive) {
        Display_SetMode(0);
        displayChanged = 0;
    }
    Main_PumpMessages();
    MemViewDlg_Update();
    if (!(eoptions & EOPT_BACKGROUND)) {
        while (windowInactive && !exitRequested) {
            Snd_Silence();
            PlatTime_Sleep(75);
            Main_PumpMessages();
        }
    }
}

void App_OpenFileCommand(void)
{
    Snd_Silence();
    Game_ShowOpenDialog(nullptr);
}

const char *App_ParseCommandLine(int argc, char **argv)
{
    if (argc < 2)
        return nullptr;
    // The input module's device options are read beside the main table.
    static const ArgOption COMMAND_LINE_TABLE[] = {
        { nullptr, (void *)MAIN_OPTION_TABLE, nullptr, 0 },
        { nullptr, (void *)INPUT_OPTION_TABLE, nullptr, 0 },
        { nullptr, nullptr, nullptr, 0 },
    };
    Args_Parse(argc - 2, argv + 1, COMMAND_LINE_TABLE);
    return argv[argc - 1];
}

int App_InitOutput(void)
{
    if (soundon)
        soundon = Snd_Init();
    Display_SetMode(fullscreen);
    HostInput_Init();
    return 1;
}

// The wait of a pass without a game. Nothing moves in the window then but what the user
// does, and every pass draws the menu bar and the dialogs again (the pump runs a frame of
// the interface when one is due), so an idle window would draw 20 frames a second for
// nothing. While main-window events keep coming (the pointer over the window, keys, menu
// commands) a pass waits 50 ms; after two seconds without one the waits grow to 250 ms,
// and the next event brings them back at once.
static uint32_t appEventsSeen;
static uint32_t appQuietSince;               // ticks of the last main-window event

static void App_WaitWithoutGame(void)
{
    uint32_t now = PlatTime_Ticks();
    if (appEventCount != appEventsSeen) {
        appEventsSeen = appEventCount;
        appQuietSince = now;
    }
    PlatTime_Sleep(now - appQuietSince < 2000 ? 50 : 250);
}

static void App_RunLoop(void)
{
    appEventsSeen = appEventCount;
    appQuietSince = PlatTime_Ticks();
    do {
        App_IdleStep();
        if (currentGame) {
            while (currentGame) {
                uint8_t *pixels = nullptr;
                int32_t *samples = nullptr;
                int32_t count = 0;
                Core_EmulateFrame(&pixels, &samples, &count, 0);
                lastFrame = pixels;
                Driver_UpdateFrame(pixels, samples, count);
                Game_FollowCore();           // a movie's hot key may have reloaded the game
                if (AppFrameHook)
                    AppFrameHook();
                Game_FinishDeferredClose();  // a Close chosen while the debugger held it
                if (exitRequested && currentGame) {
                    Core_Close();            // an exit asked for while the debugger held it
                    currentGame = nullptr;
                }
                if (currentGame && Core_IsPaused()) {
                    Snd_Silence();
                    PlatTime_Sleep(5);
                }
            }
            lastFrame = nullptr;
            PlatWin_Invalidate(true);
            Snd_Silence();
            appQuietSince = PlatTime_Ticks();    // the game just closed: not quiet yet
        }
        if (!currentGame && !exitRequested && AppFrameHook)
            AppFrameHook();                  // a pass without a game
        App_WaitWithoutGame();
    } while (!exitRequested);
}

// The configuration's path: "<dataFolder>/tolv98.cfg", the same at start and at exit.
static int App_BuildConfigPath(void)
{
    int length = std::snprintf(configPath, sizeof configPath, "%s/tolv98.cfg", dataFolder);
    if (length < 0 || length >= (int)sizeof configPath) {
        MsgLog_Error("The path of the configuration file is too long; settings are neither "
                     "read nor saved.");
        configPath[0] = 0;
        return 0;
    }
    return 1;
}

// Values read from the file that the core cannot take go back to their defaults.
static void App_CheckSoundSettings(void)
{
    if (soundvolume < 0 || soundvolume > 150)
        soundvolume = 100;
    if (soundquality < 0 || soundquality > 2)
        soundquality = 0;
}

static void App_Shutdown(int coreStarted)
{
    if (coreStarted) {
        if (currentGame) {
            Core_Close();
            currentGame = nullptr;
        }
        if (App_BuildConfigPath() && !Config_Save(configPath, MAIN_CONFIG_TABLE)) {
            char text[APP_PATH_MAX + 128];
            std::snprintf(text, sizeof text,
                          "Error saving the configuration file \"%s\": the settings of this "
                          "run are lost.",
                          configPath);
            MsgLog_Error(text);
        }
    }
    HostInput_Shutdown();
    Display_Reset();
    if (soundon)
        Snd_Shutdown();
    Wav_End();
    Avi_Stop();
    if (PlatWin_Exists())
        MainWindow_Destroy();
    PlatTime_EndPeriod1ms();
    Core_Shutdown();
}

// What each option of the main table sets, for the option list.
static const char *App_OptionHelp(const char *name)
{
    static const struct {
        const char *name, *help;
    } HELP[] = {
        { "-pal", "PAL emulation, 0 or 1" },
        { "-noicon", "the status icon: 0 hides it, 1 shows it" },
        { "-gg", "Game Genie, 0 or 1" },
        { "-no8lim", "more than 8 sprites per line, 0 or 1" },
        { "-clipsides", "leave out 8 columns on each side, 0 or 1" },
        { "-nothrottle", "no speed throttling while sound is off, 0 or 1" },
        { "-input1", "port 1: none gamepad zapper powerpada powerpadb arkanoid" },
        { "-input2", "port 2: the same devices" },
        { "-fcexp", "expansion port: none arkanoid shadow 4player fkb suborkb hypershot "
                    "mahjong quizking ftrainera ftrainerb oekakids" },
    };
    for (const auto &row : HELP)
        if (std::strcmp(row.name, name) == 0)
            return row.help;
    return "";
}

// "--help" or "-h": the options, one line each.
static bool App_PrintHelp(int argc, char **argv)
{
    bool asked = false;
    for (int i = 1; i < argc; i++)
        asked |= std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0;
    if (!asked)
        return false;
    std::printf("Usage: tolvane [OPTION VALUE]... [GAME]\n");
    for (const ArgOption *table : { MAIN_OPTION_TABLE, INPUT_OPTION_TABLE })
        for (const ArgOption *row = table; row->seen || row->target; row++)
            if (row->name)
                std::printf("  %-12s VALUE  %s\n", row->name, App_OptionHelp(row->name));
    return true;
}

int App_Main(int argc, char **argv)
{
    if (App_PrintHelp(argc, argv))
        return 0;
    exitRequested = 0;
    currentGame = nullptr;
    lastFrame = nullptr;
    if (!Plat_Init(argc, argv)) {
        std::fprintf(stderr, "Tolvane: the display and sound system could not be started.\n");
        return 1;
    }
    App_InstallHostServices();

    if (!PlatTime_BeginPeriod1ms())
        MsgLog_Add("Error setting timer granularity to 1ms.", 1);
    if (!Core_Init()) {
        App_Shutdown(0);
        Plat_Shutdown();
        return 0;
    }
    Hotkey_LoadDefaults();
    std::srand(PlatTime_Ticks());
    Main_LocateExeFolder();
    Main_ChooseDataFolder();

    int coreTint = 56, coreHue = 72;
    Palette_GetNtscParams(&coreTint, &coreHue);
    ntsctint = coreTint;
    ntschue = coreHue;
    if (App_BuildConfigPath())
        Config_Load(configPath, MAIN_CONFIG_TABLE);
    HostInput_SanitizeSettings();
    Hotkey_CheckMap();
    if (ntsctint < 0 || ntsctint > 128)
        ntsctint = coreTint;
    if (ntschue < 0 || ntschue > 128)
        ntschue = coreHue;
    Palette_SetNtscParams(ntsccol, ntsctint, ntschue);

    const char *game = App_ParseCommandLine(argc, argv);

    palyo &= 1;
    Core_SetPalPreference(palyo);
    genie &= 1;
    Core_SetGameGenieEnabled(genie);
    fullscreen &= 1;
    soundchoice &= 1;
    soundon = soundchoice;
    App_CheckSoundSettings();
    Apu_SetVolume(soundvolume);
    Apu_SetQuality(soundquality);
    HostInput_ApplyGameDefaults(nullptr);
    Main_MakeDefaultFolders();
    Main_ApplyDirectories();
    VideoDlg_ApplyEmulationOptions();
    Timing_ApplyPriority();
    if (eoptions & EOPT_CUSTOM_PALETTE)
        Palette_SetUserPalette(cpalette);
    if (!game)
        fullscreen = 0;

    if (MainWindow_Create() && HostInput_CreateDirectInput() && App_InitOutput()) {
        uint64_t frequency = PlatTime_PerfFrequency();
        useHighResClock = frequency != 0;
        if (!frequency)
            frequency = 1000;
        clockFrequency = frequency << 16;
        Menu_UpdateChecks();

        if (game)
            Game_OpenPath(game);
        else if (eoptions & EOPT_OPEN_AT_START)
            Game_ShowOpenDialog(nullptr);
        App_RunLoop();
    }

    App_Shutdown(1);
    Plat_Shutdown();
    return 0;
}
