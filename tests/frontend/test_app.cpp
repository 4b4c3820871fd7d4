// The whole program on the headless platform: start-up, frames of the demo cartridge in
// the window, shut-down, and what start-up and shut-down do with the configuration
// file, the default folders and the exit question.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/driver.h"
#include "core/host.h"
#include "core/movie.h"
#include "core/files/bytes.h"
#include "core/files/paths.h"
#include "core/files/safefile.h"
#include "frontend/app.h"
#include "frontend/host_input.h"
#include "frontend/hotkeys.h"
#include "frontend/msglog.h"
#include "frontend/netplay.h"
#include "frontend/settings.h"
#include "platform/plat_dlg.h"
#include "platform/plat_gfx.h"
#include "platform/plat_sys.h"
#include "platform/plat_test.h"
#include "platform/plat_ui.h"
#include "support/window_rig.h"

namespace {

int framesRun;
int exitAfterFrames;
void (*frameCheck)(int frame);

void CountFrames(void)
{
    framesRun++;
    if (frameCheck)
        frameCheck(framesRun);
    if (framesRun >= exitAfterFrames)
        Main_RequestExit();
}

typedef std::vector<uint8_t> Bytes;

void AddInt(Bytes *file, const std::string &key, int32_t value)
{
    file->insert(file->end(), key.begin(), key.end());
    file->push_back(0);
    for (int i = 0; i < 4; i++)
        file->push_back((uint8_t)(4 >> (8 * i)));
    for (int i = 0; i < 4; i++)
        file->push_back((uint8_t)(value >> (8 * i)));
}

class AppTest : public testing::Test {
protected:
    std::filesystem::path dir;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WindowRig_FreshHost("app", &dir));
        NetClient_ResetSettings();
        framesRun = 0;
        exitAfterFrames = 5;
        frameCheck = nullptr;
        AppFrameHook = CountFrames;
    }

    void TearDown() override
    {
        AppFrameHook = nullptr;
        safeFileFailCommits = 0;
        PlatTest_OnMessageBox(nullptr);
        PlatTest_OnFileDialog(nullptr);
        PlatTest_Reset();
        Host_InstallHeadless();
        Settings_ResetDefaults();
        std::filesystem::remove_all(dir);
    }

    int Run(std::vector<const char *> args)
    {
        std::vector<char *> argv = { (char *)"tolvane" };
        for (const char *arg : args)
            argv.push_back((char *)arg);
        argv.push_back(nullptr);
        return App_Main((int)argv.size() - 1, argv.data());
    }

    std::string Log()
    {
        static char text[MSGLOG_TEXT_MAX];
        MsgLog_Join(text);
        return text;
    }

    void WriteConfig(const Bytes &bytes)
    {
        std::ofstream out(dir / "tolv98.cfg", std::ios::binary);
        out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
    }
};

// A movie recorded from power-on (the default Alt+F5 records into the current slot so)
// loads the game afresh in the middle of the main loop: the window follows the new record
// and the loop runs on with it, with nothing left pointing at the old one.
TEST_F(AppTest, AMovieThatReloadsTheGameLeavesTheWindowOnTheNewRecord)
{
    static bool followed;
    static int framesAfter;
    followed = false;
    framesAfter = 0;
    exitAfterFrames = 12;
    frameCheck = [](int frame) {
        if (frame == 3)
            Movie_StartRecording(nullptr, MOVIE_FROM_POWER, "");
        if (frame == 4)
            followed = currentGame != nullptr && currentGame == loadedGame;
        if (frame > 4 && currentGame == loadedGame)
            framesAfter++;
        if (frame == 11)
            Movie_Stop();
    };
    EXPECT_EQ(Run({ TOLV_DEMO_IMAGE }), 0);
    EXPECT_TRUE(followed) << "the window's game is the core's after the reload";
    EXPECT_EQ(framesAfter, 8);
    EXPECT_EQ(currentGame, nullptr);
}

TEST_F(AppTest, RunsTheGameInTheWindowAndShutsDown)
{
    exitAfterFrames = 30;
    EXPECT_EQ(Run({ TOLV_DEMO_IMAGE }), 0);
    EXPECT_EQ(framesRun, 30);
    EXPECT_EQ(currentGame, nullptr);
    EXPECT_EQ(loadedGame, nullptr);
    EXPECT_FALSE(PlatWin_Exists());
    // The frames reached the screen, and they were not blank.
    EXPECT_GT(PlatTest_PresentCount(), 0);
    // The configuration went to the program's folder, the default folders beside it.
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "tolv98.cfg"));
    for (const char *folder : { "cheats", "gameinfo", "sav", "qxs", "snaps" })
        EXPECT_TRUE(std::filesystem::is_directory(dir / folder)) << folder;
    EXPECT_EQ(PlatTest_MessageBoxCount(), 0) << Log();

    // The directories dialog's clean-up removes the empty default folders only.
    std::ofstream(dir / "sav" / "game.sav") << "battery";
    Main_RemoveDefaultFolders();
    for (const char *folder : { "cheats", "gameinfo", "qxs", "snaps" })
        EXPECT_FALSE(std::filesystem::exists(dir / folder)) << folder;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "sav" / "game.sav"));
}

// The picture a person would see: lit pixels in the window while the game runs.
TEST_F(AppTest, TheWindowShowsTheGame)
{
    exitAfterFrames = 60;
    static bool lit;
    lit = false;
    frameCheck = [](int frame) {
        if (frame < 50)
            return;
        const uint32_t *rgb = nullptr;
        int w = 0, h = 0;
        PlatTest_Screen(&rgb, &w, &h);
        if (!rgb)
            return;
        for (int i = 0; i < w * h; i++)
            lit |= (rgb[i] & 0xFFFFFF) != 0;
    };
    EXPECT_EQ(Run({ TOLV_DEMO_IMAGE }), 0);
    EXPECT_TRUE(lit);
}

TEST_F(AppTest, SettingsOfTheCommandLineSurviveARestart)
{
    EXPECT_EQ(Run({ "-pal", "1", "-gg", "0", TOLV_DEMO_IMAGE }), 0);
    Settings_ResetDefaults();
    genie = 1;
    framesRun = 0;
    EXPECT_EQ(Run({ TOLV_DEMO_IMAGE }), 0);
    EXPECT_EQ(palyo, 1);
    EXPECT_EQ(genie, 0);
}

// The window fits the picture of the game it runs: a PAL game shows all 240 lines, the
// clipped sides leave 240 columns.
TEST_F(AppTest, TheWindowTakesThePicturesSizeWhenTheGameOpens)
{
    static int clientW, clientH;
    clientW = clientH = 0;
    frameCheck = [](int frame) {
        if (frame == 2)
            PlatWin_GetClientSize(&clientW, &clientH);
    };
    EXPECT_EQ(Run({ "-pal", "1", "-clipsides", "1", TOLV_DEMO_IMAGE }), 0);
    EXPECT_EQ(clientW, 240);
    EXPECT_EQ(clientH, 240);
}

TEST_F(AppTest, WithoutAGameStartsWindowedWithStoredFlagsReduced)
{
    Bytes config;
    AddInt(&config, "\"fs\"", 1);
    AddInt(&config, "\"palyo\"", 2);
    AddInt(&config, "\"genie\"", 3);
    AddInt(&config, "\"sound\"", 2);
    WriteConfig(config);
    static int dialogs;
    dialogs = 0;
    PlatTest_OnFileDialog([](const PlatFileDlgSpec *, char *, int) {
        dialogs++;
        return false;
    });
    static int fullAtFrame;
    fullAtFrame = -1;
    frameCheck = [](int frame) {
        if (frame == 1)
            fullAtFrame = PlatGfx_IsExclusive() ? 1 : 0;
    };
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(framesRun, 5);                 // five passes of the loop without a game
    EXPECT_EQ(loadedGame, nullptr);
    EXPECT_EQ(fullAtFrame, 0);
    EXPECT_EQ(fullscreen, 0);
    EXPECT_EQ(palyo, 0);
    EXPECT_EQ(genie, 1);
    EXPECT_EQ(soundon, 0);
    EXPECT_EQ(dialogs, 0);

    // With "open at start" the Open dialog comes first.
    Settings_ResetDefaults();
    eoptions |= EOPT_OPEN_AT_START;
    Bytes open;
    AddInt(&open, "\"eoptions\"", 0x4001 | EOPT_OPEN_AT_START);
    WriteConfig(open);
    framesRun = 0;
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(dialogs, 1);
}

void AddString(Bytes *file, const std::string &key, const std::string &value)
{
    file->insert(file->end(), key.begin(), key.end());
    file->push_back(0);
    uint32_t length = (uint32_t)value.size() + 1;
    for (int i = 0; i < 4; i++)
        file->push_back((uint8_t)(length >> (8 * i)));
    file->insert(file->end(), value.begin(), value.end());
    file->push_back(0);
}

TEST_F(AppTest, AnOverriddenFolderIsNotCreated)
{
    std::filesystem::path mine = dir / "mine";
    std::filesystem::create_directory(mine);
    Bytes config;
    AddString(&config, "\"odnonvol\"", mine.string());
    WriteConfig(config);
    EXPECT_EQ(Run({ TOLV_DEMO_IMAGE }), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "sav"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "qxs"));
    ASSERT_NE(odnonvol, nullptr);
    EXPECT_EQ(std::string(odnonvol), mine.string());
}

// A base-folder override moves the default folders, not the configuration file.
TEST_F(AppTest, TheBaseOverrideHoldsTheDefaultFolders)
{
    std::filesystem::path base = dir / "base";
    std::filesystem::create_directory(base);
    Bytes config;
    AddString(&config, "\"odbase\"", base.string());
    WriteConfig(config);
    EXPECT_EQ(Run({ TOLV_DEMO_IMAGE }), 0);
    for (const char *folder : { "cheats", "gameinfo", "sav", "qxs", "snaps" }) {
        EXPECT_TRUE(std::filesystem::is_directory(base / folder)) << folder;
        EXPECT_FALSE(std::filesystem::exists(dir / folder)) << folder;
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "tolv98.cfg"));
    EXPECT_FALSE(std::filesystem::exists(base / "tolv98.cfg"));
}

// An environment variable set for one scope, restored after.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value) : name_(name)
    {
        const char *old = std::getenv(name);
        had_ = old != nullptr;
        if (old)
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char *name_;
    bool had_;
    std::string old_;
};

size_t Count(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

// An installed copy: nothing can be created in the program's folder (here it lies below
// a regular file, which holds for every user, root included). The settings and the
// default folders then live in the user's data folder, the log says so once, and the
// next run finds the settings there.
TEST_F(AppTest, AnUnwritableProgramFolderKeepsEverythingInTheUsersFolder)
{
    std::ofstream(dir / "installed") << "a file, not a folder";
    std::filesystem::path program = dir / "installed" / "bin";
    PlatTest_SetExeFolder(program.c_str());
    ScopedEnv xdg("XDG_DATA_HOME", (dir / "xdg").c_str());
    std::filesystem::path user = dir / "xdg" / "tolvane";
    static std::string batteryPath;
    batteryPath.clear();
    frameCheck = [](int frame) {
        if (frame == 1) {
            char *path = Paths_Make(PATH_BATTERY, 0, "sav");
            batteryPath = path ? path : "";
            Mem_Free(path);
        }
    };
    EXPECT_EQ(Run({ "-noicon", "0", TOLV_DEMO_IMAGE }), 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(user / "tolv98.cfg"));
    for (const char *folder : { "cheats", "gameinfo", "sav", "qxs", "snaps" })
        EXPECT_TRUE(std::filesystem::is_directory(user / folder)) << folder;
    EXPECT_EQ(batteryPath.rfind((user / "sav").string() + "/", 0), 0u) << batteryPath;
    std::string log = Log();
    EXPECT_EQ(Count(log, "cannot be written"), 1u) << log;
    EXPECT_NE(log.find("\"" + user.string() + "\""), std::string::npos) << log;
    EXPECT_EQ(PlatTest_MessageBoxCount(), 0) << log;

    Settings_ResetDefaults();
    framesRun = 0;
    EXPECT_EQ(Run({ TOLV_DEMO_IMAGE }), 0);
    EXPECT_EQ(sicon, 0);                     // the setting came back from the user's folder

    // Without XDG_DATA_HOME the user's folder is ~/.local/share/tolvane, made whole.
    {
        ScopedEnv noXdg("XDG_DATA_HOME", nullptr);
        ScopedEnv home("HOME", (dir / "home").c_str());
        framesRun = 0;
        EXPECT_EQ(Run({ TOLV_DEMO_IMAGE }), 0);
        EXPECT_TRUE(std::filesystem::is_regular_file(dir / "home" / ".local" / "share" /
                                                     "tolvane" / "tolv98.cfg"));
    }

    // A program folder that can be written is used as ever, the user's folder untouched.
    std::filesystem::remove_all(dir / "xdg");
    PlatTest_SetExeFolder(dir.c_str());
    for (char *&slot : messageLog.slots) {
        std::free(slot);
        slot = nullptr;
    }
    messageLog.count = 0;
    framesRun = 0;
    EXPECT_EQ(Run({ TOLV_DEMO_IMAGE }), 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "tolv98.cfg"));
    EXPECT_FALSE(std::filesystem::exists(dir / "xdg"));
    EXPECT_EQ(Log().find("cannot be written"), std::string::npos) << Log();
}

// When the user's folder cannot be made either, the loss is said, not silent.
TEST_F(AppTest, NoWritableFolderAtAllIsReported)
{
    std::ofstream(dir / "installed") << "a file, not a folder";
    PlatTest_SetExeFolder((dir / "installed" / "bin").c_str());
    ScopedEnv xdg("XDG_DATA_HOME", (dir / "installed" / "share").c_str());
    EXPECT_EQ(Run({ TOLV_DEMO_IMAGE }), 0);
    EXPECT_EQ(Count(Log(), "cannot be saved"), 1u) << Log();
    EXPECT_GE(PlatTest_MessageBoxCount(), 1);
}

TEST_F(AppTest, ExitQuestionAnsweredNoKeepsTheGameRunning)
{
    Bytes config;
    AddInt(&config, "goptions", GOPT_BLOCK_SCREENSAVER | GOPT_CONFIRM_EXIT);
    WriteConfig(config);
    static int asked;
    asked = 0;
    PlatTest_OnMessageBox([](const char *title, const char *text, int buttons, int) {
        EXPECT_STREQ(title, "Exit Tolvane?");
        EXPECT_EQ(buttons, PLAT_MB_YESNO);
        static const char *texts[] = {
            "Are you sure you want to leave?  I'll become lonely!",
            "If you exit, I'll... EAT YOUR MOUSE.",
            "You can never really exit, you know.",
            "E-x-i-t?",
        };
        bool known = false;
        for (const char *t : texts)
            known |= std::strcmp(t, text) == 0;
        EXPECT_TRUE(known) << text;
        return asked++ == 0 ? 0 : 1;         // No the first time, then Yes
    });
    static bool runningAfterNo;
    runningAfterNo = false;
    exitAfterFrames = 8;
    frameCheck = [](int frame) {
        if (frame == 3) {
            Main_RequestExit();
            runningAfterNo = !exitRequested && currentGame && loadedGame;
        }
    };
    EXPECT_EQ(Run({ TOLV_DEMO_IMAGE }), 0);
    EXPECT_TRUE(runningAfterNo);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(framesRun, 8);
}

TEST_F(AppTest, ClosingTheGameLeavesTheLoopIdling)
{
    exitAfterFrames = 1000;
    static uint32_t closedAt;
    frameCheck = [](int frame) {
        if (frame == 3) {
            Core_Close();
            currentGame = nullptr;
            closedAt = PlatTime_Ticks();
            PlatEvent close = {};
            close.kind = PLAT_EV_CLOSE;
            PlatTest_PushEvent(&close);
        }
    };
    EXPECT_EQ(Run({ TOLV_DEMO_IMAGE }), 0);
    EXPECT_EQ(framesRun, 4);                 // three frames, then one pass without the game
    EXPECT_GE(PlatTime_Ticks() - closedAt, 50u);   // one idle pass of 50 ms
}

// Without a game the loop waits 50 ms a pass while main-window events come, 250 ms once
// none has come for two seconds (an idle window then draws four frames a second instead
// of twenty), and the next event brings the short waits back at once.
TEST_F(AppTest, WithoutAGameAQuietWindowWaitsLonger)
{
    exitAfterFrames = 1000;
    static std::vector<uint32_t> passes;
    static size_t movedAt;
    passes.clear();
    movedAt = 0;
    frameCheck = [](int) {
        passes.push_back(PlatTime_Ticks());
        size_t n = passes.size();
        if (!movedAt && n >= 2 && passes[n - 1] - passes[n - 2] == 250) {
            PlatEvent move = {};
            move.kind = PLAT_EV_MOUSE_MOVE;
            move.mouse.x = 10;
            move.mouse.y = 10;
            PlatTest_PushEvent(&move);
            movedAt = n;
        } else if (movedAt && n == movedAt + 3) {
            PlatEvent close = {};
            close.kind = PLAT_EV_CLOSE;
            PlatTest_PushEvent(&close);
        }
    };
    EXPECT_EQ(Run({}), 0);
    ASSERT_GT(movedAt, 2u) << "the waits never grew";
    EXPECT_EQ(passes[1] - passes[0], 50u);
    // The quiet began with the last event before the long waits: two seconds before them.
    EXPECT_GE(passes[movedAt - 1] - passes[0], 2000u);
    // The pass that pushed the move still waits long; the one that handled it waits 50 ms.
    ASSERT_GE(passes.size(), movedAt + 2);
    EXPECT_EQ(passes[movedAt] - passes[movedAt - 1], 250u);
    EXPECT_EQ(passes[movedAt + 1] - passes[movedAt], 50u);
}

// Without EOPT_BACKGROUND another program's activation stops the emulation until the
// program is active again. A dialog's timer, which runs on the virtual clock while the
// loop waits, plays the user who comes back after 400 ms.
TEST_F(AppTest, AnInactiveWindowStopsEmulationUntilActiveAgain)
{
    static int framesWhenBack;
    static uint32_t backAt, resumedAt;
    framesWhenBack = -1;
    backAt = resumedAt = 0;
    exitAfterFrames = 8;
    frameCheck = [](int frame) {
        if (frame == 4 && backAt)
            resumedAt = PlatTime_Ticks();
        if (frame != 3)
            return;
        eoptions &= ~EOPT_BACKGROUND;
        static const PlatDlgTemplate user = { "TESTUSER", "user", nullptr, 0, 10, 10 };
        PlatDlg *dlg = PlatDlg_CreateModeless(
            &user,
            [](PlatDlg *d, const PlatDlgEvent *event) -> intptr_t {
                if (event->kind == PLAT_DLG_INIT)
                    PlatDlg_SetTimer(d, 1, 400);
                if (event->kind == PLAT_DLG_TIMER) {
                    framesWhenBack = framesRun;
                    backAt = PlatTime_Ticks();
                    PlatDlg_KillTimer(d, 1);
                    PlatTest_SetActive(true);
                }
                return 0;
            },
            nullptr, nullptr);
        ASSERT_NE(dlg, nullptr);
        PlatTest_SetActive(false);
    };
    EXPECT_EQ(Run({ TOLV_DEMO_IMAGE }), 0);
    EXPECT_EQ(framesWhenBack, 3);            // no frame ran while another program was active
    EXPECT_EQ(framesRun, 8);                 // and emulation went on afterwards
    EXPECT_GE(resumedAt, backAt);
    EXPECT_LE(resumedAt - backAt, 75u + 50u) << "resumed within one wait and one frame";
}

// A start-up that fails after the settings are read still ends through the whole
// shut-down: the settings of the command line are kept.
TEST_F(AppTest, AFailedWindowEndsThroughTheNormalShutDown)
{
    PlatTest_FailNext(PLAT_OP_WIN_CREATE, PLAT_FAIL);
    EXPECT_EQ(Run({ "-gg", "1", TOLV_DEMO_IMAGE }), 0);
    EXPECT_EQ(framesRun, 0);
    EXPECT_EQ(currentGame, nullptr);
    EXPECT_NE(Log().find("Error creating the main window."), std::string::npos) << Log();
    Settings_ResetDefaults();
    ASSERT_EQ(Config_Load((dir / "tolv98.cfg").c_str(), MAIN_CONFIG_TABLE), 1);
    EXPECT_EQ(genie, 1);
}

// One run without a sound device runs silent, but the next run has sound again.
TEST_F(AppTest, ASoundDeviceThatFailsSilencesOnlyThatRun)
{
    static int soundAtFrame;
    soundAtFrame = -1;
    frameCheck = [](int frame) {
        if (frame == 1)
            soundAtFrame = soundon;
    };
    PlatTest_FailNext(PLAT_OP_AUDIO_OPEN, PLAT_FAIL);
    EXPECT_EQ(Run({ TOLV_DEMO_IMAGE }), 0);
    EXPECT_EQ(soundAtFrame, 0);
    EXPECT_NE(Log().find("Error creating DirectSound object."), std::string::npos) << Log();
    Settings_ResetDefaults();
    soundchoice = 0;
    ASSERT_EQ(Config_Load((dir / "tolv98.cfg").c_str(), MAIN_CONFIG_TABLE), 1);
    EXPECT_EQ(soundchoice, 1);

    Settings_ResetDefaults();
    framesRun = 0;
    EXPECT_EQ(Run({ TOLV_DEMO_IMAGE }), 0);
    EXPECT_EQ(soundAtFrame, 1);
}

TEST_F(AppTest, AFailedSaveIsReported)
{
    safeFileFailCommits = 1;
    EXPECT_EQ(Run({ TOLV_DEMO_IMAGE }), 0);
    EXPECT_NE(Log().find("Error saving the configuration file"), std::string::npos) << Log();
    ASSERT_GE(PlatTest_MessageBoxCount(), 1);
    EXPECT_STREQ(PlatTest_MessageBoxAt(PlatTest_MessageBoxCount() - 1)->title, "Tolvane Error");
    EXPECT_FALSE(std::filesystem::exists(dir / "tolv98.cfg"));
}

TEST_F(AppTest, ADamagedConfigurationLoadsWhatItCanAndSaysSo)
{
    Bytes config;
    AddInt(&config, "soundvolume", 70);
    AddInt(&config, "soundrate", 22050);
    config.resize(config.size() - 3);
    WriteConfig(config);
    EXPECT_EQ(Run({ TOLV_DEMO_IMAGE }), 0);
    EXPECT_EQ(soundvolume, 70);
    EXPECT_EQ(soundrate, 44100);
    EXPECT_NE(Log().find("is damaged from byte 20"), std::string::npos) << Log();
}

TEST_F(AppTest, OutOfRangeValuesStartWithTheDefaults)
{
    Bytes config;
    AddInt(&config, "soundvolume", 900);
    AddInt(&config, "soundquality", 7);
    AddInt(&config, "\"srendline\"", 300);
    AddInt(&config, "\"erendlinep\"", -4);
    AddInt(&config, "ntsctint", 5000);
    WriteConfig(config);
    EXPECT_EQ(Run({ TOLV_DEMO_IMAGE }), 0);
    EXPECT_EQ(soundvolume, 100);
    EXPECT_EQ(soundquality, 0);
    EXPECT_EQ(srendline, 8);
    EXPECT_EQ(erendline, 231);
    EXPECT_EQ(srendlinep, 0);
    EXPECT_EQ(erendlinep, 239);
    EXPECT_EQ(ntsctint, 56);
    EXPECT_EQ(drawnFirstLine, 8);
    EXPECT_EQ(drawnLineCount, 224);
}

}  // namespace

namespace {

TEST(AppHost, TheCoreReachesTheFrontEndsServices)
{
    PlatTest_Reset();
    Settings_ResetDefaults();
    App_InstallHostServices();
    EXPECT_EQ(hostServices.StatusIcon_IsShown(), 1);
    Command_ToggleStatusIcon();
    EXPECT_EQ(sicon, 0);
    EXPECT_EQ(hostServices.StatusIcon_IsShown(), 0);
    EXPECT_EQ(hostServices.Driver_OpenFile("/no/such/file", "rb"), nullptr);
    FILE *demo = hostServices.Driver_OpenFile(TOLV_DEMO_IMAGE, "rb");
    ASSERT_NE(demo, nullptr);
    std::fclose(demo);
    int before = messageLog.count;
    hostServices.MsgLog_Message("hello\n");
    EXPECT_EQ(messageLog.count, before + 1);

    Main_ShowVersionBox();
    ASSERT_EQ(PlatTest_MessageBoxCount(), 1);
    const PlatTestBox *box = PlatTest_MessageBoxAt(0);
    EXPECT_STREQ(box->title, "About Tolvane");
    EXPECT_EQ(std::string(box->text).rfind("Tolvane ", 0), 0u) << box->text;
    EXPECT_EQ(box->buttons, PLAT_MB_OK);
    Host_InstallHeadless();
    Settings_ResetDefaults();
    PlatTest_Reset();
}

}  // namespace
