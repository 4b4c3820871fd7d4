// The main window on the headless platform: the menu tree and its commands, the recent
// lists, the Open dialog, failed opens, the named state files, hiding the menu, Alt+Enter,
// sizing, the pointer sample and the option list.
#include <gtest/gtest.h>

#include "support/window_rig.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/debug.h"
#include "core/driver.h"
#include "core/host.h"
#include "core/movie.h"
#include "core/state_slots.h"
#include "frontend/app.h"
#include "frontend/display.h"
#include "frontend/host_input.h"
#include "frontend/msglog.h"
#include "frontend/settings.h"
#include "frontend/dialogs/netplay_dialog.h"
#include "frontend/window.h"
#include "platform/plat_gfx.h"
#include "platform/plat_input.h"
#include "platform/plat_menu.h"
#include "platform/plat_sys.h"
#include "platform/plat_test.h"
#include "platform/plat_ui.h"

namespace fs = std::filesystem;

namespace {

// Tests open these fixtures in place when the path does not matter. Where a test checks the
// folder, the name or files written beside the game, it first makes a copy in its own directory
// with CopyGame.
const std::string PROBE = std::string(TOLV_FIXTURE_DIR) + "/hotkeys_probe.nes";
const std::string BATTERY = std::string(TOLV_FIXTURE_DIR) + "/window_battery.nes";

// Every test gets its own rig and directory. The helpers below drive the window as a user would:
// pick a menu item, answer the file dialog it raises, run some frames, then read the log.
class WindowTest : public testing::Test {
protected:
    // Filled in by WindowRig_Start and handed back to WindowRig_Stop, so SetUp must run before a
    // test builds a path from it.
    fs::path dir;

    void SetUp() override
    {
        // A fatal assertion inside a helper returns only from that helper. The wrapper makes SetUp
        // stop too, so the menu is not touched after a failed start.
        ASSERT_NO_FATAL_FAILURE(WindowRig_Start("window", &dir));
        Menu_UpdateChecks();
    }

    void TearDown() override
    {
        WindowRig_Stop(dir);
    }

    // Picks the item, then pumps the messages so that the command's effects can be checked on the
    // next line. The ASSERT leaves only this helper, so a test carries on after a failed choice.
    void Choose(int id)
    {
        ASSERT_TRUE(PlatTest_ChooseMenu(id)) << "menu item " << id;
        Main_PumpMessages();
    }

    // Runs up to n frames and stops early if the game goes away; without a game it does nothing.
    // The samples are dropped, but the last picture stays in lastFrame, which the scaling test
    // blits.
    void Frames(int n)
    {
        for (int i = 0; i < n && currentGame; i++) {
            uint8_t *pixels = nullptr;
            int32_t *samples = nullptr;
            int32_t count = 0;
            Core_EmulateFrame(&pixels, &samples, &count, 0);
            lastFrame = pixels;
        }
    }

    // The file dialogs answer with this path (empty: cancelled) and note their specs.
    std::string answer;
    std::vector<PlatFileDlgSpec> specs;
    // Kept as strings because a copied spec holds only the initialDir pointer, whose text may have
    // changed by the time a test looks. A null pointer is stored as an empty string.
    std::vector<std::string> initialDirs;
    // The callback holds this and reads answer when a dialog opens, so a test installs it once and
    // then changes answer between commands. Returning false stands for Cancel.
    void AnswerFileDialogs()
    {
        PlatTest_OnFileDialog([this](const PlatFileDlgSpec *spec, char *path, int max) {
            specs.push_back(*spec);
            initialDirs.push_back(spec->initialDir ? spec->initialDir : "");
            // The length check leaves room for the terminating zero: with a max of 260, a path of
            // 259 characters fits and one of 260 counts as a cancel.
            if (answer.empty() || (int)answer.size() >= max)
                return false;
            std::strcpy(path, answer.c_str());
            return true;
        });
    }

    // The joined text goes through one static buffer, but the caller receives its own string, so a
    // later call does not alter an earlier result.
    std::string Log()
    {
        static char text[MSGLOG_TEXT_MAX];
        MsgLog_Join(text);
        return text;
    }

    // The name may include a subfolder, but that folder must already exist because copy_file does
    // not create it. A copy of the same name is overwritten.
    std::string CopyGame(const std::string &from, const std::string &name)
    {
        fs::path to = dir / name;
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        return to.string();
    }
};

TEST_F(WindowTest, TheMenuTreeHasEveryItemAndGreysTheGameItemsWithoutAGame)
{
    struct Row {
        int id;
        const char *text;
        bool needsGame;
    };
    // The flag marks the rows that must be grey until a game is loaded; the others must be usable
    // from the start.
    const Row rows[] = {
        { 100, "&Open...", false },           { 101, "&Close", true },
        { 111, "Load State From...", true },  { 110, "Save State As...", true },
        { 141, "Record Movie...", true },     { 142, "Replay Movie...", true },
        { 143, "Stop Movie", true },          { 151, "Record AVI...", true },
        { 152, "Stop AVI", true },            { 120, "Log &Sound As...", false },
        { 130, "E&xit\tF12", false },         { 200, "&Reset", true },
        { 201, "&Power", true },              { 204, "&Cheats...", true },
        { 203, "&Debugger...", true },        { 300, "Hide Menu", false },
        { 301, "Active While Focus Lost", false }, { 303, "Show Status Icon", false },
        { 310, "Game Genie", false },         { 311, "PAL Emulation", false },
        { 320, "&Directories...", false },    { 327, "&GUI...", false },
        { 321, "&Input...", false },          { 323, "&Network Play...", false },
        { 324, "&Palette...", false },        { 325, "&Sound...", false },
        { 322, "&Timing...", false },         { 326, "&Video...", false },
        { 328, "&Map Hotkeys...", false },    { 401, "&Message Log...", false },
        { 400, "&About...", false },
    };
    for (const Row &row : rows) {
        const char *text = PlatMenu_GetText(row.id);
        ASSERT_NE(text, nullptr) << row.id;
        EXPECT_STREQ(text, row.text);
        EXPECT_EQ(PlatMenu_IsEnabled(row.id), !row.needsGame) << row.id;
    }
    // The recent popups exist and are greyed while empty.
    EXPECT_EQ(PlatTest_MenuPopupTexts(MENU_RECENT_FILES, nullptr, 0), 0);
    EXPECT_FALSE(PlatMenu_IsEnabled(MENU_RECENT_FILES));
    EXPECT_TRUE(PlatMenu_IsChecked(MENU_BACKGROUND));   // the default "eoptions"
    EXPECT_TRUE(PlatMenu_IsChecked(MENU_STATUS_ICON));
    EXPECT_FALSE(PlatMenu_IsChecked(MENU_PAL));

    Game_OpenPath(PROBE.c_str());
    ASSERT_NE(currentGame, nullptr);
    // Loading a game enables all rows, even Stop Movie and Stop AVI with nothing recording. Those
    // two are greyed later, when a menu opens.
    for (const Row &row : rows)
        EXPECT_TRUE(PlatMenu_IsEnabled(row.id)) << row.id;
    // Opening a menu greys the two stop items while nothing records.
    PlatTest_ChooseMenu(MENU_RESET);
    // Checked before the messages are pumped, so the greying comes from opening the menu and not
    // from the reset command.
    EXPECT_FALSE(PlatMenu_IsEnabled(MENU_STOP_MOVIE));
    EXPECT_FALSE(PlatMenu_IsEnabled(MENU_STOP_AVI));
    Main_PumpMessages();

    Choose(MENU_CLOSE);
    EXPECT_EQ(currentGame, nullptr);
    EXPECT_EQ(loadedGame, nullptr);
    EXPECT_FALSE(PlatMenu_IsEnabled(MENU_CLOSE));
}

TEST_F(WindowTest, NetworkPlayOpensItsWindow)
{
    Game_OpenPath(PROBE.c_str());
    ASSERT_NE(currentGame, nullptr);
    // Network play has its window.
    int before = PlatTest_MessageBoxCount();
    PlatTest_ChooseMenu(MENU_NETPLAY);
    Main_PumpMessages();
    // Compared with the count taken after the game was opened, so only a box raised by the menu
    // command itself would fail here.
    EXPECT_EQ(PlatTest_MessageBoxCount(), before);
    EXPECT_NE(NetDlg_Show(), nullptr);
}

TEST_F(WindowTest, SettingItemsFlipTheirSettingsAndChecks)
{
    // Background and the status icon start switched on, so one choice turns each off; Game Genie
    // starts off, so one choice turns it on.
    Choose(MENU_BACKGROUND);
    EXPECT_FALSE(eoptions & EOPT_BACKGROUND);
    EXPECT_FALSE(PlatMenu_IsChecked(MENU_BACKGROUND));
    Choose(MENU_STATUS_ICON);
    EXPECT_EQ(sicon, 0);
    Choose(MENU_GAME_GENIE);
    EXPECT_EQ(genie, 1);
    EXPECT_TRUE(PlatMenu_IsChecked(MENU_GAME_GENIE));
    // PAL: 240 lines, and the window grows to show them.
    Game_OpenPath(PROBE.c_str());
    ASSERT_NE(currentGame, nullptr);
    int w0, h0, w1, h1;
    PlatWin_GetOuterSize(&w0, &h0);
    Choose(MENU_PAL);
    EXPECT_EQ(palyo, 1);
    EXPECT_EQ(drawnLineCount, 240);
    PlatWin_GetOuterSize(&w1, &h1);
    EXPECT_EQ(w1, w0);
    // The picture goes from 224 to 240 lines at a multiplier of 1, which adds 16 pixels of height
    // and nothing to the width.
    EXPECT_EQ(h1, h0 + 16);
}

TEST_F(WindowTest, TheOpenDialogRemembersItsFolderAndTheRecentListsFollow)
{
    AnswerFileDialogs();
    // The copy puts the game in the test's own directory, so the remembered folder and the recent
    // entries have known values.
    std::string game = CopyGame(PROBE, "PROBE.nes");
    answer = game;
    Choose(MENU_OPEN);
    ASSERT_NE(currentGame, nullptr) << Log();
    ASSERT_EQ(specs.size(), 1u);
    EXPECT_STREQ(specs[0].title, "Tolvane Open File...");
    EXPECT_TRUE(specs[0].mustExist);
    ASSERT_NE(gfsdir, nullptr);
    EXPECT_EQ(std::string(gfsdir), dir.string() + "/");
    ASSERT_NE(rdirs[0], nullptr);
    EXPECT_EQ(std::string(rdirs[0]), dir.string() + "/");
    ASSERT_NE(rfiles[0], nullptr);
    EXPECT_EQ(std::string(rfiles[0]), game);
    const char *texts[10];
    ASSERT_EQ(PlatTest_MenuPopupTexts(MENU_RECENT_FILES, texts, 10), 1);
    EXPECT_EQ(std::string(texts[0]), "&1. " + game);
    EXPECT_TRUE(PlatMenu_IsEnabled(MENU_RECENT_FILES));
    EXPECT_STREQ(PlatMenu_GetText(MENU_RECENT_FILES), "&Recent");

    // The next Open starts where the last one ended; a cancel changes nothing.
    answer.clear();
    Choose(MENU_OPEN);
    ASSERT_EQ(initialDirs.size(), 2u);
    EXPECT_EQ(initialDirs[1], dir.string() + "/");
    // The cancelled dialog must not close the game that is already running.
    EXPECT_NE(currentGame, nullptr);

    // A recent folder opens the dialog there and leaves the last folder alone.
    fs::create_directories(dir / "other");
    std::string other = CopyGame(PROBE, "other/OTHER.nes");
    answer = other;
    // The newest folder goes to the top of its list, which is the entry MENU_RECENT_DIR_FIRST
    // picks. The folder is not created on disk; only its path has to reach the dialog.
    RecentDirs_Add((dir / "elsewhere/").c_str());
    Choose(MENU_RECENT_DIR_FIRST);
    EXPECT_EQ(initialDirs.back(), (dir / "elsewhere/").string());
    // The chosen file lies in "other" and the dialog started in "elsewhere", yet the last folder
    // still dates from the first plain Open.
    EXPECT_EQ(std::string(gfsdir), dir.string() + "/");
    EXPECT_EQ(std::string(rfiles[0]), other);
    EXPECT_EQ(std::string(rfiles[1]), game);

    // The second recent file opens it and moves it to the top.
    Choose(MENU_RECENT_FILE_FIRST + 1);
    // Entry 1 was the first game, so opening it swaps the two: no duplicate appears and nothing
    // drops out.
    EXPECT_EQ(std::string(rfiles[0]), game);
    EXPECT_EQ(std::string(rfiles[1]), other);
}

TEST_F(WindowTest, RecentFilesKeepTenAndShowTheEndOfLongPaths)
{
    // Eleven additions to a list of ten push out game0. The newest comes first, so slot 0 holds
    // game10 and slot 9 holds game1, whose menu label uses the digit 0.
    for (int i = 0; i < 11; i++)
        RecentFiles_Add(("/games/game" + std::to_string(i) + ".nes").c_str());
    EXPECT_STREQ(rfiles[0], "/games/game10.nes");
    EXPECT_STREQ(rfiles[9], "/games/game1.nes");
    const char *texts[10];
    ASSERT_EQ(PlatTest_MenuPopupTexts(MENU_RECENT_FILES, texts, 10), 10);
    EXPECT_STREQ(texts[0], "&1. /games/game10.nes");
    EXPECT_STREQ(texts[9], "&0. /games/game1.nes");
    // game5 sits in slot 5. Moving it to the top shifts slots 0 to 4 down by one and leaves the
    // later ones alone, so game1 stays last.
    RecentFiles_Add("/games/game5.nes");                 // already there: to the top
    EXPECT_STREQ(rfiles[0], "/games/game5.nes");
    EXPECT_STREQ(rfiles[1], "/games/game10.nes");
    EXPECT_STREQ(rfiles[9], "/games/game1.nes");
    std::string longPath = "/" + std::string(199, 'x');
    RecentFiles_Add(longPath.c_str());
    PlatTest_MenuPopupTexts(MENU_RECENT_FILES, texts, 10);
    // The path is 200 characters long and the menu shows its last 127, so the first 73, including
    // the slash, are cut. The number prefix comes on top of that.
    EXPECT_EQ(std::string(texts[0]), "&1. " + longPath.substr(200 - 127));
}

TEST_F(WindowTest, AGameThatCannotBeOpenedSaysWhyAndKeepsTheOldGamesBatteryRam)
{
    std::string battery = CopyGame(BATTERY, "BATTERY.nes");
    Game_OpenPath(battery.c_str());
    ASSERT_NE(currentGame, nullptr) << Log();
    // The game needs some frames to run its own code before its battery RAM holds the two bytes
    // checked at the end.
    Frames(3);
    fs::path notGame = dir / "notes.nes";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // file is opened as a game.
    std::ofstream(notGame) << "these are not the bytes of a game";
    struct Case {
        std::string path;
        const char *reason;
    };
    const Case cases[] = {
        { (dir / "missing.nes").string(), "does not exist" },
        { dir.string(), "folder" },
        { notGame.string(), "not an iNES, UNIF, FDS or NSF" },
    };
    for (const Case &c : cases) {
        // The count before the attempt is also the index of the box the attempt should add. The
        // count is therefore asserted before that box is fetched.
        int before = PlatTest_MessageBoxCount();
        Game_OpenPath(c.path.c_str());
        // A failed open leaves no game at all: the first case closes the battery game, and the
        // later ones start with none.
        EXPECT_EQ(currentGame, nullptr);
        ASSERT_EQ(PlatTest_MessageBoxCount(), before + 1) << c.path << "\n" << Log();
        const PlatTestBox *box = PlatTest_MessageBoxAt(before);
        EXPECT_STREQ(box->title, "Tolvane Error");
        EXPECT_NE(std::strstr(box->text, c.reason), nullptr) << box->text;
        EXPECT_NE(Log().find(c.reason), std::string::npos);
        EXPECT_FALSE(PlatMenu_IsEnabled(MENU_CLOSE));
        EXPECT_TRUE(PlatMenu_IsEnabled(MENU_OPEN));
    }
    // The game that ran was closed with its battery RAM saved.
    std::ifstream save(dir / "sav" / "BATTERY.sav", std::ios::binary);
    ASSERT_TRUE(save.good()) << Log();
    char bytes[2] = {};
    save.read(bytes, 2);
    // Plain char may be signed, in which case 0xA5 would read as -91 and not match; the casts
    // prevent that. The zeroed array makes a short read fail as well.
    EXPECT_EQ((uint8_t)bytes[0], 0x5A);
    EXPECT_EQ((uint8_t)bytes[1], 0xA5);
    // A hidden menu comes back when no game is left.
    Game_OpenPath(PROBE.c_str());
    Choose(MENU_HIDE_MENU);
    EXPECT_FALSE(PlatMenu_IsAttached());
    // Opens the missing file again, this time with the menu hidden. Without a game or a menu the
    // user would have no Open item to reach.
    Game_OpenPath(cases[0].path.c_str());
    EXPECT_TRUE(PlatMenu_IsAttached());
}

TEST_F(WindowTest, StatesGoToAndComeFromNamedFiles)
{
    AnswerFileDialogs();
    Game_OpenPath(PROBE.c_str());
    Frames(10);
    std::string path = (dir / "named.qx5").string();
    // One answer serves both dialogs: the save writes this path and the load reads it back.
    answer = path;
    Choose(MENU_SAVE_STATE_AS);
    ASSERT_TRUE(fs::exists(path)) << Log();
    EXPECT_TRUE(specs.back().save);
    EXPECT_STREQ(specs.back().title, "Save State As...");
    EXPECT_STREQ(specs.back().filters[0].patterns, "*.qx?");
    Frames(10);
    Choose(MENU_LOAD_STATE_FROM);
    EXPECT_FALSE(specs.back().save);
    EXPECT_TRUE(specs.back().mustExist);
    EXPECT_EQ(stateLoadFailed, 0);
    // The same two through the hot-key commands' rows.
    fs::remove(path);
    // The file was removed just before, so its presence afterwards proves that this command wrote
    // it again. The dialog callback is still installed and supplies the same path.
    Command_SaveStateAs();
    EXPECT_TRUE(fs::exists(path));
}

TEST_F(WindowTest, HideMenuFullScreenAndBackKeepTheWindowSize)
{
    Game_OpenPath(PROBE.c_str());
    int w0, h0;
    PlatWin_GetOuterSize(&w0, &h0);
    int cw, ch;
    PlatWin_GetClientSize(&cw, &ch);
    EXPECT_EQ(cw, 256);
    EXPECT_EQ(ch, 224);
    // Only the outer height may shrink, by the space the menu took; the client area keeps its 224
    // lines.
    Command_HideMenuToggle();
    EXPECT_FALSE(PlatMenu_IsAttached());
    int w1, h1;
    PlatWin_GetOuterSize(&w1, &h1);
    EXPECT_EQ(w1, w0);
    EXPECT_LT(h1, h0);
    PlatWin_GetClientSize(&cw, &ch);
    EXPECT_EQ(ch, 224);
    Command_HideMenuToggle();
    EXPECT_TRUE(PlatMenu_IsAttached());

    // Alt+Enter: full screen and back; an auto-repeat does nothing.
    PlatEvent key = {};
    key.kind = PLAT_EV_KEY;
    key.key.dik = PLAT_DIK_RETURN;
    key.key.down = true;
    // The system flag is what marks Return as pressed together with Alt. The event goes straight
    // to MainWindow_Proc, so no pumping is needed before the checks.
    key.key.system = true;
    MainWindow_Proc(&key);
    EXPECT_EQ(fullscreen, 1);
    EXPECT_TRUE(PlatGfx_IsExclusive());
    EXPECT_FALSE(PlatMenu_IsAttached());
    // Holding the keys down sends repeats; if they counted, the window would flip between the two
    // modes for as long as the keys were held.
    key.key.repeat = true;
    MainWindow_Proc(&key);
    EXPECT_EQ(fullscreen, 1);
    key.key.repeat = false;
    MainWindow_Proc(&key);
    EXPECT_EQ(fullscreen, 0);
    EXPECT_TRUE(PlatMenu_IsAttached());
    int w2, h2;
    PlatWin_GetOuterSize(&w2, &h2);
    EXPECT_EQ(w2, w0);
    EXPECT_EQ(h2, h0);
    // The menu toggle does nothing in full screen.
    Display_EnterFullscreen();
    Command_HideMenuToggle();
    // Full screen detaches the menu by itself, so the check reads the stored choice, not whether
    // the menu is attached. It must stay 0 for the menu to count as shown in the window.
    EXPECT_EQ(mainWindow.menuHidden, 0);
}

TEST_F(WindowTest, DraggingTheFrameScalesThePictureToWholeMultipliers)
{
    Game_OpenPath(PROBE.c_str());
    int w0, h0;
    PlatWin_GetOuterSize(&w0, &h0);
    PlatEvent sizing = {};
    sizing.kind = PLAT_EV_SIZING;
    sizing.sizing.edge = PLAT_EDGE_RIGHT;
    // Ten pixels beyond double width must be dropped: the multiplier becomes exactly 2.0 and the
    // window 512 wide.
    sizing.sizing.outerW = w0 * 2 + 10;
    sizing.sizing.outerH = h0;
    MainWindow_Proc(&sizing);
    EXPECT_DOUBLE_EQ(winsizemulx, 2.0);
    EXPECT_DOUBLE_EQ(winsizemuly, 1.0);
    int w1, h1;
    PlatWin_GetOuterSize(&w1, &h1);
    EXPECT_EQ(w1, 512);
    EXPECT_EQ(h1, h0);
    sizing.sizing.edge = PLAT_EDGE_BOTTOMRIGHT;
    // 512 + 256 = 768, three times the 256-pixel picture.
    sizing.sizing.outerW = w1 + w1 / 2;                // 3 x
    sizing.sizing.outerH = h1 * 3;
    MainWindow_Proc(&sizing);
    EXPECT_DOUBLE_EQ(winsizemulx, 3.0);
    // The outer height also includes the menu, so three times that height does not map directly to
    // a multiplier. The test sets a lower bound here and works out the client height from the
    // value actually chosen.
    EXPECT_GE(winsizemuly, 2.0);
    int cw, ch;
    PlatWin_GetClientSize(&cw, &ch);
    EXPECT_EQ(cw, 768);
    EXPECT_EQ(ch, (int)(224 * winsizemuly));
    // The picture fills the new client area.
    Frames(2);
    Display_BlitFrame(lastFrame);
    Main_PumpMessages();
    const uint32_t *rgb;
    int sw, sh;
    PlatTest_Screen(&rgb, &sw, &sh);
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(sw, cw);
    EXPECT_EQ(sh, ch);
    // The index is that of the last pixel of the last row. Both corners show the backdrop colour,
    // and the check for a non-zero value rules out two pixels that match only because nothing was
    // drawn.
    EXPECT_EQ(rgb[(size_t)(sh - 1) * sw + sw - 1], rgb[0]) << "the backdrop reaches the corner";
    EXPECT_NE(rgb[0], 0u);
}

TEST_F(WindowTest, ThePointerSampleIsInConsolePixels)
{
    ZapperMouseSample sample = {};
    PlatEvent move = {};
    move.kind = PLAT_EV_MOUSE_MOVE;
    move.mouse.x = 100;
    move.mouse.y = 50;
    MainWindow_Proc(&move);
    // Set without resizing the window: the position is kept in window pixels and scaled when
    // sampled. So 100 / 2 gives x = 50, and 50 / 2 gives 25, plus 8 for the lines hidden above the
    // picture.
    winsizemulx = winsizemuly = 2.0;
    MainWindow_GetZapperMouse(&sample);
    EXPECT_EQ(sample.x, 50);
    EXPECT_EQ(sample.y, 25 + 8);
    EXPECT_EQ(sample.buttons, 0u);
    eoptions |= EOPT_CLIP_SIDES;
    MainWindow_GetZapperMouse(&sample);
    // Clipping the sides hides 8 columns at the left, so the same pointer position now means 50 +
    // 8.
    EXPECT_EQ(sample.x, 58);
    eoptions &= ~EOPT_CLIP_SIDES;
    PlatEvent button = {};
    button.kind = PLAT_EV_MOUSE_BUTTON;
    button.mouse.x = 100;
    button.mouse.y = 50;
    // Left gives 1 and right gives 2, but both together give 0. Shift held with the left button
    // makes no difference.
    for (auto [word, expected] : { std::pair<unsigned, unsigned>{ PLAT_MK_LBUTTON, 1 },
                                   { PLAT_MK_RBUTTON, 2 },
                                   { PLAT_MK_LBUTTON | PLAT_MK_RBUTTON, 0 },
                                   { PLAT_MK_LBUTTON | PLAT_MK_SHIFT, 1 } }) {
        button.mouse.buttons = word;
        MainWindow_Proc(&button);
        MainWindow_GetZapperMouse(&sample);
        EXPECT_EQ(sample.buttons, expected) << word;
    }
    // Maximised: the client area holds the whole picture.
    ismaximized = 1;
    MainWindow_ApplySize();
    int cw, ch;
    PlatWin_GetClientSize(&cw, &ch);
    // The centre of the client area must land on the centre of the picture whatever multipliers
    // maximising chose: 256 / 2 = 128 across and 224 / 2 + 8 = 120 down. The tolerance of 1
    // absorbs rounding.
    move.mouse.x = cw / 2;
    move.mouse.y = ch / 2;
    MainWindow_Proc(&move);
    MainWindow_GetZapperMouse(&sample);
    EXPECT_NEAR(sample.x, 128, 1);
    EXPECT_NEAR(sample.y, 112 + 8, 1);
}

TEST_F(WindowTest, TheTitleNamesTheGameAndCommandsWaitForTheDebugger)
{
    std::string game = CopyGame(PROBE, "Probe Game.nes");
    Game_OpenPath(game.c_str());
    ASSERT_NE(currentGame, nullptr);
    // The title takes the file name without its folder or extension and keeps the space.
    EXPECT_STREQ(PlatTest_WindowTitle(), "Tolvane - Probe Game");
    // While the debugger holds a frame, the core is still in the middle of it, so neither Close
    // nor Open may take the game away. The refused open also leaves lastGamePath alone and logs
    // the reason.
    debugHoldingFrame = 1;
    Choose(MENU_CLOSE);
    EXPECT_NE(currentGame, nullptr);
    Game_OpenPath(PROBE.c_str());
    EXPECT_EQ(std::string(lastGamePath), game);
    EXPECT_NE(Log().find("debugger"), std::string::npos);
    debugHoldingFrame = 0;
    Choose(MENU_CLOSE);
    EXPECT_EQ(currentGame, nullptr);
    EXPECT_STREQ(PlatTest_WindowTitle(), "Tolvane");
}

// Uses no fixture, because App_Main has to print the help and return 0 without a window having
// been created.
TEST(WindowOptions, HelpListsTheOptionsOneLineEachAndExits)
{
    for (const char *flag : { "--help", "-h" }) {
        // App_Main takes writable argument strings, hence the arrays and arg.data(). The closing
        // null follows the usual argv layout and is not counted in the 2.
        char program[] = "tolvane";
        std::string arg = flag;
        char *argv[] = { program, arg.data(), nullptr };
        testing::internal::CaptureStdout();
        EXPECT_EQ(App_Main(2, argv), 0);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(PlatWin_Exists());
        for (const char *option : { "-pal", "-noicon", "-gg", "-no8lim", "-clipsides",
                                    "-nothrottle", "-input1", "-input2", "-fcexp" }) {
            // The spaces on both sides make the whole option name match, so a longer option that
            // merely begins the same way would not satisfy the search.
            size_t at = out.find(std::string("  ") + option + " ");
            ASSERT_NE(at, std::string::npos) << option << "\n" << out;
        }
        int lines = 0;
        for (char c : out)
            lines += c == '\n';
        // Ten lines cover the nine options searched for above and one more line, so an option that
        // wrapped onto a second line would fail here.
        EXPECT_EQ(lines, 10) << out;
    }
}

}  // namespace
