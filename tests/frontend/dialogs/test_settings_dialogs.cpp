// The settings dialogs on the headless platform, opened from the Config menu and driven
// by control id: what each control sets, what the display, palette, core and folders then
// do, the values refused or clamped on the way in, and the settings after tolv98.cfg is
// written and read again.
#include <gtest/gtest.h>

#include "support/window_rig.h"

#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/driver.h"
#include "core/files/paths.h"
#include "core/host.h"
#include "core/ppu/palette.h"
#include "core/ppu/ppu.h"
#include "core/state_slots.h"
#include "frontend/app.h"
#include "frontend/common/blit.h"
#include "frontend/display.h"
#include "frontend/host_input.h"
#include "frontend/msglog.h"
#include "frontend/settings.h"
#include "frontend/dialogs/settings_dialogs.h"
#include "frontend/window.h"
#include "platform/plat_dlg.h"
#include "platform/plat_gfx.h"
#include "platform/plat_menu.h"
#include "platform/plat_sys.h"
#include "platform/plat_test.h"
#include "platform/plat_ui.h"

namespace fs = std::filesystem;

namespace {

// Tests each dialog by registering a script under its name, choosing the menu item that opens it,
// and checking the program's global settings afterwards. A modal dialog runs inside the menu
// command, so its script must be in place before the item is chosen. The palette and sound windows
// are modeless: the command returns with them open and the test finds them by name. Settings,
// handlers and core state are globals that outlive a test, so the fixture clears handlers, folder
// overrides and a leftover palette window. Persistence is checked by saving, resetting to defaults
// and loading again, so a value missing from the file comes back as its default.
const std::string PROBE = std::string(TOLV_FIXTURE_DIR) + "/hotkeys_probe.nes";

// Fixture for all the tests here, including the parameterised scaling ones. Its helpers use fatal
// assertions, which only leave the helper itself: a test carries on after a failed Choose,
// OpenGame or SaveAndReload.
class SettingsDialogs : public testing::Test {
protected:
    fs::path dir;

    void SetUp() override
    {
        // A fatal failure inside the rig only returns from the rig's own function. The wrapper
        // turns it into a return from here too, so the options below are not applied without a
        // window.
        ASSERT_NO_FATAL_FAILURE(WindowRig_Start("settings", &dir));
        VideoDlg_ApplyEmulationOptions();
        Menu_UpdateChecks();
    }

    void TearDown() override
    {
        // The palette window is modeless, so a test that stops at a failed assertion leaves it
        // open.
        if (paletteDlgWindow)
            PlatDlg_Destroy(paletteDlgWindow);
        // Handlers are kept by dialog name and may capture a test's local variables, so none may
        // remain once the test has returned. The full-screen test registers one by hand and relies
        // on this loop to drop it.
        for (const char *name : { "VIDEOCONFIG", "TIMINGCONFIG", "GUICONFIG", "DIRCONFIG" })
            PlatTest_OnModal(name, nullptr);
        // The directories test registers a handler that refers to its own locals, which are gone
        // by now.
        PlatTest_OnBrowseFolder(nullptr);
        // Overrides belong to the core, not to this object, and would otherwise still point into
        // this test's folder when the next test starts.
        for (int slot = 0; slot < DIR_OVERRIDE_COUNT; slot++)
            Paths_SetOverrideDir(slot, nullptr);
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        WindowRig_Stop(dir);
    }

    void Choose(int id)
    {
        ASSERT_TRUE(PlatTest_ChooseMenu(id)) << "menu item " << id;
        // Pumping lets the command run. RunModal depends on this: it removes its script as soon as
        // Choose returns, so a modal dialog must have opened and closed by then.
        Main_PumpMessages();
    }

    // Opens a modal dialog from its menu item and lets the script drive it; the script
    // presses Close itself or leaves the dialog to its close box.
    void RunModal(int menuId, const char *name, std::function<void(PlatDlg *)> script)
    {
        // Set by the handler, so a menu item that opens nothing is reported instead of passing
        // with none of the script's checks run.
        bool ran = false;
        PlatTest_OnModal(name, [&](PlatDlg *dlg) {
            ran = true;
            script(dlg);
        });
        Choose(menuId);
        // The handler holds references to the local flag and script, so it has to go before this
        // function returns.
        PlatTest_OnModal(name, nullptr);
        EXPECT_TRUE(ran) << name << " did not open";
    }

    void OpenGame()
    {
        Game_OpenPath(PROBE.c_str());
        ASSERT_NE(currentGame, nullptr);
    }

    // tolv98.cfg written, every setting back to its default, and the file read again: what a
    // restart of the program sees.
    void SaveAndReload()
    {
        // The path is built from the test's folder and not from the current base folder, so the
        // file stays in one place even when a test has moved the base.
        std::string path = (dir / "tolv98.cfg").string();
        ASSERT_EQ(Config_Save(path.c_str(), MAIN_CONFIG_TABLE), 1);
        // Clears what the core still holds; otherwise an override that was missing from the file
        // would seem to have survived the reload.
        for (int slot = 0; slot < DIR_OVERRIDE_COUNT; slot++)
            Paths_SetOverrideDir(slot, nullptr);
        Settings_ResetDefaults();
        ASSERT_EQ(Config_Load(path.c_str(), MAIN_CONFIG_TABLE), 1);
        // Loading fills only the settings variables; this hands the folder settings on to the
        // core, which keeps its own copies.
        Main_ApplyDirectories();
    }

    static std::string LastBoxText()
    {
        // With no message box shown the index would be -1, so that case gives an empty string. The
        // text is returned as a copy.
        int n = PlatTest_MessageBoxCount();
        return n ? PlatTest_MessageBoxAt(n - 1)->text : "";
    }
};

// ---- VIDEOCONFIG ---------------------------------------------------------------------------

TEST_F(SettingsDialogs, VideoDialogOpensWithTheSettingsAndTheFullScreenBoxClear)
{
    // The bits are added to the defaults, not assigned, because the script also expects integer
    // scaling to be ticked by default, and the check on the rounded multiplier at the end depends
    // on it.
    eoptions |= EOPT_CLIP_SIDES | EOPT_FORCE_ASPECT;
    vgamode = 7;
    vmcb = 24;
    vmspecial = FILTER_HQ3X;
    winspecial = FILTER_HQ2X;
    winsizemulx = 2.5;
    fssync988 = 3;
    fullscreen = 1;                          // only the variable: the display stays windowed
    RunModal(MENU_VIDEO, "VIDEOCONFIG", [](PlatDlg *dlg) {
        EXPECT_TRUE(PlatCtl_GetCheck(dlg, VIDEODLG_CLIP_SIDES));
        EXPECT_TRUE(PlatCtl_GetCheck(dlg, VIDEODLG_FORCE_ASPECT));
        EXPECT_TRUE(PlatCtl_GetCheck(dlg, VIDEODLG_INTEGER_SCALE));   // the default "eoptions"
        EXPECT_FALSE(PlatCtl_GetCheck(dlg, VIDEODLG_FULLSCREEN));
        EXPECT_TRUE(PlatCtl_GetCheck(dlg, VIDEODLG_SCALE));
        EXPECT_EQ(PlatList_Count(dlg, VIDEODLG_MODE), VIDEO_MODE_COUNT);
        EXPECT_STREQ(PlatList_GetText(dlg, VIDEODLG_MODE, 5), "640x480 \"4 per 1\"");
        EXPECT_EQ(PlatList_GetSel(dlg, VIDEODLG_MODE), 7);
        // The depth list works by position: 24 bits is entry 2, and the next test picks entry 3 to
        // get 32.
        EXPECT_EQ(PlatList_GetSel(dlg, VIDEODLG_CUSTOM_BPP), 2);
        EXPECT_EQ(PlatList_GetSel(dlg, VIDEODLG_CUSTOM_FILTER), FILTER_HQ3X);
        EXPECT_EQ(PlatList_GetSel(dlg, VIDEODLG_WIN_FILTER), FILTER_HQ2X);
        // Both filter lists hold the same names in the same order, and a list position is stored
        // directly as the filter number. A reordered list would change the meaning of saved
        // settings.
        for (int id : { VIDEODLG_CUSTOM_FILTER, VIDEODLG_WIN_FILTER }) {
            ASSERT_EQ(PlatList_Count(dlg, id), 5);
            EXPECT_STREQ(PlatList_GetText(dlg, id, 0), "<none>");
            EXPECT_STREQ(PlatList_GetText(dlg, id, 1), "hq2x");
            EXPECT_STREQ(PlatList_GetText(dlg, id, 2), "Scale2x");
            EXPECT_STREQ(PlatList_GetText(dlg, id, 3), "hq3x");
            EXPECT_STREQ(PlatList_GetText(dlg, id, 4), "Scale3x");
        }
        // Double buffering is offered for full screen alone, so the windowed list is one entry
        // shorter and a full-screen value of 3 has no windowed counterpart.
        EXPECT_EQ(PlatList_Count(dlg, VIDEODLG_WIN_SYNC), 3);
        EXPECT_EQ(PlatList_Count(dlg, VIDEODLG_FS_SYNC), 4);
        EXPECT_STREQ(PlatList_GetText(dlg, VIDEODLG_FS_SYNC, 3), "Double Buffering");
        EXPECT_EQ(PlatList_GetSel(dlg, VIDEODLG_FS_SYNC), 3);
        char text[32];
        PlatCtl_GetText(dlg, VIDEODLG_MUL_X, text, sizeof text);
        // The multiplier is shown with six decimals, eight characters in all. Reading it back
        // takes only the first seven, here 2.50000, which is the same number.
        EXPECT_STREQ(text, "2.500000");
        PlatCtl_GetText(dlg, VIDEODLG_NTSC_LAST, text, sizeof text);
        EXPECT_STREQ(text, "231");
        // Left to its close box: closing that way applies the controls too.
    });
    // The box opened clear although the variable was 1, and closing stores the box, so the
    // variable falls back into line with the windowed display.
    EXPECT_EQ(fullscreen, 0);
    EXPECT_EQ(display.fullScreen, 0);
    EXPECT_EQ(vgamode, 7);
    EXPECT_EQ(winspecial, FILTER_HQ2X);
    EXPECT_DOUBLE_EQ(winsizemulx, 3.0);      // integer scaling: 2.5 goes up
}

TEST_F(SettingsDialogs, VideoDialogStoresEveryControlAndTheDisplayFollows)
{
    // The game is opened before the script ticks full screen on load, so this load is not affected
    // by that option and the window stays windowed.
    OpenGame();
    RunModal(MENU_VIDEO, "VIDEOCONFIG", [](PlatDlg *dlg) {
        PlatTest_Click(dlg, VIDEODLG_CLIP_SIDES);
        PlatTest_Click(dlg, VIDEODLG_NO_SPRITE_LIMIT);
        PlatTest_Type(dlg, VIDEODLG_NTSC_FIRST, "16");
        PlatTest_Type(dlg, VIDEODLG_NTSC_LAST, "223");
        PlatTest_Type(dlg, VIDEODLG_PAL_FIRST, "8");
        PlatTest_Type(dlg, VIDEODLG_PAL_LAST, "231");
        PlatTest_Click(dlg, VIDEODLG_STRETCH);
        // Picks a fixed mode, not the custom entry 0. The custom size, depth, scales and filter
        // typed below must be stored all the same.
        PlatTest_Select(dlg, VIDEODLG_MODE, 6, PLAT_N_SELENDOK);
        PlatTest_Type(dlg, VIDEODLG_CUSTOM_WIDTH, "800");
        PlatTest_Type(dlg, VIDEODLG_CUSTOM_HEIGHT, "600");
        PlatTest_Select(dlg, VIDEODLG_CUSTOM_BPP, 3, PLAT_N_SELENDOK);
        PlatTest_Type(dlg, VIDEODLG_CUSTOM_XSCALE, "2");
        PlatTest_Type(dlg, VIDEODLG_CUSTOM_YSCALE, "3");
        PlatTest_Select(dlg, VIDEODLG_CUSTOM_FILTER, FILTER_HQ3X, PLAT_N_SELENDOK);
        PlatTest_Select(dlg, VIDEODLG_WIN_FILTER, FILTER_SCALE2X, PLAT_N_SELENDOK);
        PlatTest_Click(dlg, VIDEODLG_NO_ACCEL_WINDOWED);
        PlatTest_Click(dlg, VIDEODLG_NO_ACCEL_FULLSCREEN);
        PlatTest_Click(dlg, VIDEODLG_FULLSCREEN_ON_LOAD);
        PlatTest_Type(dlg, VIDEODLG_MUL_X, "2.4");   // integer scaling (the default) is on
        PlatTest_Type(dlg, VIDEODLG_MUL_Y, "3.6");
        PlatTest_Type(dlg, VIDEODLG_ASPECT_W, "8");
        PlatTest_Type(dlg, VIDEODLG_ASPECT_H, "7");
        PlatTest_Select(dlg, VIDEODLG_WIN_SYNC, 2, PLAT_N_SELENDOK);
        PlatTest_Select(dlg, VIDEODLG_FS_SYNC, 3, PLAT_N_SELENDOK);
        EXPECT_TRUE(PlatTest_Click(dlg, SETDLG_CLOSE));
    });
    // Run twice, once on the live settings and once after the reload, so that every control is
    // also proven to reach the file.
    auto expectStored = [] {
        EXPECT_EQ(eoptions & (EOPT_CLIP_SIDES | EOPT_NO_SPRITE_LIMIT | EOPT_FULLSCREEN_ON_LOAD),
                  EOPT_CLIP_SIDES | EOPT_NO_SPRITE_LIMIT | EOPT_FULLSCREEN_ON_LOAD);
        EXPECT_EQ(srendline, 16);
        EXPECT_EQ(erendline, 223);
        EXPECT_EQ(srendlinep, 8);
        EXPECT_EQ(erendlinep, 231);
        EXPECT_EQ(vmcf & VMODE_STRETCH, VMODE_STRETCH);
        EXPECT_EQ(vgamode, 6);
        EXPECT_EQ(vmcx, 800);
        EXPECT_EQ(vmcy, 600);
        EXPECT_EQ(vmcb, 32);
        EXPECT_EQ(vmcxs, 2);
        EXPECT_EQ(vmcys, 3);
        EXPECT_EQ(vmspecial, FILTER_HQ3X);
        EXPECT_EQ(winspecial, FILTER_SCALE2X);
        // The two acceleration boxes share one variable, a bit each: 1 + 2 = 3.
        EXPECT_EQ(disvaccel, 3);
        EXPECT_EQ(fullscreen, 0);
        // Integer scaling rounds to the nearest whole number: 2.4 goes down to 2 and 3.6 up to 4.
        EXPECT_DOUBLE_EQ(winsizemulx, 2.0);
        EXPECT_DOUBLE_EQ(winsizemuly, 4.0);
        EXPECT_DOUBLE_EQ(saspectw987, 8.0);
        EXPECT_DOUBLE_EQ(saspecth987, 7.0);
        EXPECT_EQ(winsync, 2);
        EXPECT_EQ(fssync988, 3);
    };
    expectStored();
    // The core draws without the sprite limit and shows lines 16-223; the window shows
    // 240 columns at 2x and 208 lines at 4x, through Scale2x.
    EXPECT_EQ(ppuRender.spriteLimit, 64);
    EXPECT_EQ(drawnFirstLine, 16);
    EXPECT_EQ(drawnLastLine, 223);
    int w = 0, h = 0;
    PlatWin_GetClientSize(&w, &h);
    EXPECT_EQ(w, 480);
    EXPECT_EQ(h, 832);
    // The offscreen picture ignores clipping and the window multipliers: it is the whole 256 x 240
    // frame at the filter's own factor of 2.
    PlatSurf_Size(display.offscreen, &w, &h);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(Display_ActiveFilter(), FILTER_SCALE2X);

    SaveAndReload();
    expectStored();
}

TEST_F(SettingsDialogs, VideoDialogFullScreenBoxSetsTheModeUp)
{
    vgamode = 3;
    RunModal(MENU_VIDEO, "VIDEOCONFIG", [](PlatDlg *dlg) {
        PlatTest_Click(dlg, VIDEODLG_FULLSCREEN);
        PlatTest_Click(dlg, SETDLG_CLOSE);
    });
    EXPECT_EQ(fullscreen, 1);
    EXPECT_EQ(display.fullScreen, 1);
    // Checked next to the variable and the display's flag because those two could agree while the
    // platform had not switched.
    EXPECT_TRUE(PlatGfx_IsExclusive());
    // Opened again (full screen has no menu bar: through the command), the box is clear
    // and closing goes back to the window.
    PlatTest_OnModal("VIDEOCONFIG", [](PlatDlg *dlg) {
        EXPECT_FALSE(PlatCtl_GetCheck(dlg, VIDEODLG_FULLSCREEN));
        PlatTest_Click(dlg, SETDLG_CLOSE);
    });
    // RunModal cannot be used here since it goes through the menu bar, so the script is registered
    // by hand and the command is sent directly.
    MainWindow_Command(MENU_VIDEO);
    EXPECT_EQ(fullscreen, 0);
    EXPECT_EQ(display.fullScreen, 0);
    EXPECT_FALSE(PlatGfx_IsExclusive());
}

// One row of typed values and the results expected after closing. With forced aspect, height =
// width x 256 / 240 x 0.75 x aspect width / aspect height: 2 at 1:1 gives 1.6, and at 8:7 about
// 1.83. An aspect of 0 is raised to 0.01 on both sides, which is 1:1 again, so width 1 gives 0.8.
struct ScalingCase {
    const char *what;
    bool forceAspect, integerScale;
    // The position in the filter list. A filter sets a floor under both multipliers, equal to its
    // own factor, so Scale3x turns 1 x 1 into 3 x 3.
    int filter;
    const char *mx, *my, *aw, *ah;           // as typed
    // Multipliers end up between 0.1 and 100: 250 becomes 100, and unreadable text counts as 0 and
    // becomes 0.1. With integer scaling the floor is 1, so 0.3 does not round away to 0.
    double wantX, wantY, wantAw, wantAh;
};
// clang-format off
const ScalingCase SCALING_CASES[] = {
    { "aspect 1:1 follows the width",  true,  false, 0, "2", "1", "1", "1",       2, 1.6, 1, 1 },
    { "aspect 8:7 stays",              true,  false, 0, "2", "1", "8", "7",       2, 2 * 256.0 / 240 * 0.75 * 8 / 7, 8, 7 },
    { "extreme aspect falls to 1:1",   true,  false, 0, "2", "1", "1000", "1",    2, 1.6, 1000, 1000 },
    { "halves go up",                  false, true,  0, "1.5", "1.4", "1", "1",   2, 1, 1, 1 },
    { "integer 0.3 becomes 1",         false, true,  0, "0.3", "0.3", "1", "1",   1, 1, 1, 1 },
    { "Scale3x needs 3 x 3",           false, false, 4, "1", "1", "1", "1",       3, 3, 1, 1 },
    { "hq2x needs 2 x 2",              false, false, 1, "1", "1.5", "1", "1",     2, 2, 1, 1 },
    { "250 becomes 100",               false, false, 0, "250", "250", "1", "1",   100, 100, 1, 1 },
    { "unreadable counts as 0",        false, false, 0, "abc", "-5", "1", "1",    0.1, 0.1, 1, 1 },
    { "nan and inf are unreadable",    false, false, 0, "nan", "inf", "1", "1",   0.1, 0.1, 1, 1 },
    { "zero aspect is raised",         true,  false, 0, "1", "1", "x", "0",       1, 0.8, 0.01, 0.01 },
    // A typed 0 with a filter and forced aspect has no proportion to keep (0 / 0).
    { "zero under a filter",           true,  false, 2, "0", "0", "1", "1",       2, 2, 1, 1 },
    { "only 7 characters are read",    false, false, 0, "1.25000009", "2", "1", "1", 1.25, 2, 1, 1 },
};
// clang-format on

class VideoScaling : public SettingsDialogs, public testing::WithParamInterface<ScalingCase> {};

// Runs each row through the dialog. The rules are applied on closing, so the order in which the
// fields are filled does not matter.
TEST_P(VideoScaling, ClosingAppliesTheMultiplierRules)
{
    const ScalingCase &c = GetParam();
    RunModal(MENU_VIDEO, "VIDEOCONFIG", [&c](PlatDlg *dlg) {
        // Sets the box to a given state where a click would only toggle it. Integer scaling starts
        // ticked, so a click would give the opposite of what the row asks for.
        PlatCtl_SetCheck(dlg, VIDEODLG_FORCE_ASPECT, c.forceAspect);
        PlatCtl_SetCheck(dlg, VIDEODLG_INTEGER_SCALE, c.integerScale);
        PlatTest_Select(dlg, VIDEODLG_WIN_FILTER, c.filter, PLAT_N_SELENDOK);
        PlatTest_Type(dlg, VIDEODLG_MUL_X, c.mx);
        PlatTest_Type(dlg, VIDEODLG_MUL_Y, c.my);
        PlatTest_Type(dlg, VIDEODLG_ASPECT_W, c.aw);
        PlatTest_Type(dlg, VIDEODLG_ASPECT_H, c.ah);
        PlatTest_Click(dlg, SETDLG_CLOSE);
    });
    // A tolerance is needed because ratios such as 8 / 7 have no exact binary value.
    EXPECT_NEAR(winsizemulx, c.wantX, 1e-9);
    EXPECT_NEAR(winsizemuly, c.wantY, 1e-9);
    EXPECT_NEAR(saspectw987, c.wantAw, 1e-9);
    EXPECT_NEAR(saspecth987, c.wantAh, 1e-9);
    // The window has the size the multipliers give (while it fits on the display).
    if (winsizemulx <= 4 && winsizemuly <= 4) {
        // The window is 256 columns by the default 224 lines, with fractions cut off: a height
        // multiplier of 1.6 gives 358.4, so 358. The row that ends at 100 would ask for 25600
        // columns, hence the limit above.
        int w = 0, h = 0;
        PlatWin_GetClientSize(&w, &h);
        EXPECT_EQ(w, (int)(256 * winsizemulx));
        EXPECT_EQ(h, (int)(224 * winsizemuly));
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, VideoScaling, testing::ValuesIn(SCALING_CASES),
                         [](const testing::TestParamInfo<ScalingCase> &param) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so other characters become underscores: "hq2x needs 2 x 2"
                             // becomes hq2x_needs_2_x_2. Two rows must not end up with the same
                             // name.
                             std::string name;
                             for (const char *c = param.param.what; *c; c++)
                                 name += std::isalnum((unsigned char)*c) ? *c : '_';
                             return name;
                         });

TEST_F(SettingsDialogs, VideoDialogClampsTheDrawnLines)
{
    struct Case {
        const char *ntscFirst, *ntscLast, *palFirst, *palLast;
        // In the order NTSC first, NTSC last, PAL first, PAL last.
        int want[4];
    };
    // Lines are kept within 0 to 239, and a first line beyond the last is pulled down to it: 200
    // and 100 give 100 and 100. Text that is no number counts as 0, and so do numbers too large
    // for 32 bits, while 300 is readable and becomes 239.
    const Case cases[] = {
        { "200", "100", "0", "300", { 100, 100, 0, 239 } },
        { "abc", "231", "5", "4", { 0, 231, 4, 4 } },
        { "4294967296", "99999999999", "-1", "239", { 0, 0, 0, 239 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ntscFirst);
        // Set as text, as a paste would: the fields take only digits from the keyboard.
        RunModal(MENU_VIDEO, "VIDEOCONFIG", [&c](PlatDlg *dlg) {
            PlatCtl_SetText(dlg, VIDEODLG_NTSC_FIRST, c.ntscFirst);
            PlatCtl_SetText(dlg, VIDEODLG_NTSC_LAST, c.ntscLast);
            PlatCtl_SetText(dlg, VIDEODLG_PAL_FIRST, c.palFirst);
            PlatCtl_SetText(dlg, VIDEODLG_PAL_LAST, c.palLast);
            PlatTest_Click(dlg, SETDLG_CLOSE);
        });
        EXPECT_EQ(srendline, c.want[0]);
        EXPECT_EQ(erendline, c.want[1]);
        EXPECT_EQ(srendlinep, c.want[2]);
        EXPECT_EQ(erendlinep, c.want[3]);
        // The core follows the NTSC pair here. Equal first and last lines still draw one line: 100
        // - 100 + 1 = 1.
        EXPECT_EQ(drawnFirstLine, c.want[0]);
        EXPECT_EQ(drawnLineCount, c.want[1] - c.want[0] + 1);
    }
}

// Each windowed filter chosen in the dialog is the one the window then shows: a picture
// the filter's factor larger, each filter drawing a diagonal edge its own way.
TEST_F(SettingsDialogs, VideoDialogFilterChoiceReachesTheWindowedPicture)
{
    // The picture is 256 bytes to a row. On row y the pixels from column y onwards get the second
    // colour, which makes a diagonal for the filters to smooth in different ways.
    std::vector<uint8_t> frame(256 * 256, 0x80);
    for (int y = 0; y < 240; y++)
        for (int x = y; x < 256; x++)
            frame[y * 256 + x] = 0x81;       // a staircase edge
    Display_SetPaletteEntry(0x80, 0x10, 0x20, 0x30);
    Display_SetPaletteEntry(0x81, 0xF0, 0xE0, 0xD0);
    std::vector<std::vector<uint32_t>> pictures;
    for (int filter = 0; filter < FILTER_COUNT; filter++) {
        SCOPED_TRACE(filter);
        RunModal(MENU_VIDEO, "VIDEOCONFIG", [filter](PlatDlg *dlg) {
            PlatTest_Select(dlg, VIDEODLG_WIN_FILTER, filter, PLAT_N_SELENDOK);
            // Three is the smallest multiplier that satisfies every filter, as Scale3x would raise
            // 2 to 3. All pictures then have one size, and a difference between them comes from
            // the filter.
            PlatTest_Type(dlg, VIDEODLG_MUL_X, "3");
            PlatTest_Type(dlg, VIDEODLG_MUL_Y, "3");
            PlatTest_Click(dlg, SETDLG_CLOSE);
        });
        ASSERT_EQ(Display_ActiveFilter(), filter);
        Display_BlitFrame(frame.data());
        PlatEvent event;
        // Events left over from the resize are taken before presenting, so the screen is read at
        // its new size.
        while (Plat_PollEvent(&event)) {
        }
        PlatGfx_Present();
        const uint32_t *rgb = nullptr;
        int w = 0, h = 0;
        PlatTest_Screen(&rgb, &w, &h);
        ASSERT_NE(rgb, nullptr);
        // 256 x 3 = 768 columns and 224 x 3 = 672 lines.
        ASSERT_EQ(w, 768);
        ASSERT_EQ(h, 672);
        // Copied because the next round draws to the screen again, while the comparison at the end
        // needs all the pictures side by side.
        pictures.emplace_back(rgb, rgb + (size_t)w * h);
        EXPECT_EQ(pictures.back()[0], 0x102030u);
        EXPECT_EQ(pictures.back()[767], 0xF0E0D0u);
    }
    // Compares each pair once. A choice that silently fell back to another filter would give two
    // equal pictures.
    for (int a = 0; a < FILTER_COUNT; a++)
        for (int b = a + 1; b < FILTER_COUNT; b++)
            EXPECT_NE(pictures[a], pictures[b]) << "filters " << a << " and " << b;
}

// A custom mode the display cannot use is reported when it is set up, and the program
// stays in its window.
TEST_F(SettingsDialogs, VideoDialogCustomModeThatCannotWorkFallsBackToTheWindow)
{
    RunModal(MENU_VIDEO, "VIDEOCONFIG", [](PlatDlg *dlg) {
        PlatTest_Click(dlg, VIDEODLG_FULLSCREEN);
        // Entry 0 is the custom mode, the one that uses the size and filter set below. Scale3x
        // makes 256 columns 768 wide, more than the 640 typed.
        PlatTest_Select(dlg, VIDEODLG_MODE, 0, PLAT_N_SELENDOK);
        PlatTest_Type(dlg, VIDEODLG_CUSTOM_WIDTH, "640");
        PlatTest_Type(dlg, VIDEODLG_CUSTOM_HEIGHT, "480");
        PlatTest_Select(dlg, VIDEODLG_CUSTOM_FILTER, FILTER_SCALE3X, PLAT_N_SELENDOK);
        PlatTest_Click(dlg, SETDLG_CLOSE);
    });
    EXPECT_EQ(LastBoxText(), "Scaled width is out of range.");
    EXPECT_EQ(display.fullScreen, 0);
    // The failed switch must leave a working windowed display behind, not merely a cleared
    // full-screen flag.
    EXPECT_TRUE(display.ready);
}

// ---- PALCONFIG -----------------------------------------------------------------------------

TEST_F(SettingsDialogs, PaletteWindowChangesTheColoursAtOnceAndLoadsAPaletteFile)
{
    OpenGame();
    Choose(MENU_PALETTE);
    PlatDlg *dlg = PlatTest_FindDialog("PALCONFIG");
    ASSERT_NE(dlg, nullptr);
    Choose(MENU_PALETTE);                    // one window: the second choice focuses it
    EXPECT_EQ(PlatTest_FindDialog("PALCONFIG"), dlg);
    EXPECT_EQ(PlatTest_DialogCount(), 1);
    EXPECT_FALSE(PlatCtl_GetCheck(dlg, PALDLG_NTSC_ENABLED));
    EXPECT_EQ(PlatRange_GetPos(dlg, PALDLG_TINT), 56);
    EXPECT_EQ(PlatRange_GetPos(dlg, PALDLG_HUE), 72);
    EXPECT_FALSE(PlatCtl_IsEnabled(dlg, PALDLG_RESET));
    // Reads the colour the display is given, packed as 0xRRGGBB, so the checks below cover the
    // result on screen and not just the settings.
    auto hostColour = [](int index) {
        const HostColor &c = HostPalette[PALETTE_BLOCK_PLAIN + index];
        return (uint32_t)c.r << 16 | (uint32_t)c.g << 8 | c.b;
    };
    uint32_t plain = hostColour(0x21);

    EXPECT_TRUE(PlatTest_Click(dlg, PALDLG_NTSC_ENABLED));
    EXPECT_EQ(ntsccol, 1);
    uint32_t ntsc = hostColour(0x21);
    EXPECT_NE(ntsc, plain);
    // Thumb tracking is the drag still in progress, so the colours must follow the slider before
    // it is released.
    EXPECT_TRUE(PlatTest_Scroll(dlg, PALDLG_TINT, PLAT_SB_THUMBTRACK, 30));
    EXPECT_TRUE(PlatTest_Scroll(dlg, PALDLG_HUE, PLAT_SB_THUMBTRACK, 100));
    EXPECT_EQ(ntsctint, 30);
    EXPECT_EQ(ntschue, 100);
    int tint = 0, hue = 0;
    Palette_GetNtscParams(&tint, &hue);
    EXPECT_EQ(tint, 30);
    EXPECT_EQ(hue, 100);
    EXPECT_NE(hostColour(0x21), ntsc);
    EXPECT_TRUE(PlatTest_Click(dlg, PALDLG_NTSC_ENABLED));
    EXPECT_EQ(ntsccol, 0);
    EXPECT_EQ(hostColour(0x21), plain);

    // A whole palette file: every colour; a short one: only the colours it holds.
    std::vector<uint8_t> whole(192), part(6, 0xEE);
    for (int i = 0; i < 192; i++)
        whole[i] = (uint8_t)(i + 1);
    std::ofstream((dir / "whole.pal").string(), std::ios::binary)
        .write((const char *)whole.data(), 192);
    std::ofstream((dir / "part.pal").string(), std::ios::binary).write((const char *)part.data(), 6);
    // The file dialog handler reads this by reference, so the test picks the next file by
    // assigning it. Left empty, it stands for a cancelled dialog.
    std::string answer;
    std::string title;
    PlatTest_OnFileDialog([&](const PlatFileDlgSpec *spec, char *path, int max) {
        title = spec->title;
        EXPECT_TRUE(spec->mustExist);
        if (answer.empty())
            return false;
        std::snprintf(path, (size_t)max, "%s", answer.c_str());
        return true;
    });
    answer = (dir / "whole.pal").string();
    EXPECT_TRUE(PlatTest_Click(dlg, PALDLG_LOAD));
    EXPECT_EQ(title, "Tolvane Open Palette File...");
    EXPECT_EQ(std::memcmp(cpalette, whole.data(), 192), 0);
    EXPECT_TRUE(eoptions & EOPT_CUSTOM_PALETTE);
    EXPECT_TRUE(PlatCtl_IsEnabled(dlg, PALDLG_RESET));
    // Byte i of the file holds i + 1, so colour n is 3n + 1, 3n + 2, 3n + 3. For $21, which is 33,
    // that is 100, 101, 102.
    EXPECT_EQ(hostColour(0x21), (uint32_t)(0x21 * 3 + 1) << 16 | (0x21 * 3 + 2) << 8 | (0x21 * 3 + 3));
    answer = (dir / "part.pal").string();
    EXPECT_TRUE(PlatTest_Click(dlg, PALDLG_LOAD));
    EXPECT_EQ(std::memcmp(cpalette, part.data(), 6), 0);
    // The short file replaces the first six bytes and leaves the other 192 - 6 = 186 from the file
    // before it, so colour 2 is still 7, 8, 9.
    EXPECT_EQ(std::memcmp(cpalette + 6, whole.data() + 6, 186), 0);
    EXPECT_EQ(hostColour(1), 0xEEEEEEu);
    EXPECT_EQ(hostColour(2), 0x070809u);

    // A folder opens but cannot be read: an error, and the colours stay.
    answer = dir.string();
    int boxes = PlatTest_MessageBoxCount();
    EXPECT_TRUE(PlatTest_Click(dlg, PALDLG_LOAD));
    ASSERT_EQ(PlatTest_MessageBoxCount(), boxes + 1);
    EXPECT_STREQ(PlatTest_MessageBoxAt(boxes)->title, "Tolvane Error");
    EXPECT_EQ(LastBoxText(), "Error reading palette file!");
    // The failed read must not have touched the colours it was about to replace.
    EXPECT_EQ(std::memcmp(cpalette, part.data(), 6), 0);
    answer.clear();                          // cancelled: nothing changes
    EXPECT_TRUE(PlatTest_Click(dlg, PALDLG_LOAD));
    EXPECT_EQ(PlatTest_MessageBoxCount(), boxes + 1);

    // NTSC colours are switched off at this point, yet the slider still stores its value, and the
    // reload has to bring it back.
    PlatTest_Scroll(dlg, PALDLG_TINT, PLAT_SB_THUMBTRACK, 40);
    SaveAndReload();
    EXPECT_EQ(ntsctint, 40);
    EXPECT_EQ(ntschue, 100);
    EXPECT_EQ(ntsccol, 0);
    EXPECT_TRUE(eoptions & EOPT_CUSTOM_PALETTE);
    EXPECT_EQ(std::memcmp(cpalette + 6, whole.data() + 6, 186), 0);

    // Back to the built-in colours.
    EXPECT_TRUE(PlatTest_Click(dlg, PALDLG_RESET));
    EXPECT_FALSE(eoptions & EOPT_CUSTOM_PALETTE);
    EXPECT_FALSE(PlatCtl_IsEnabled(dlg, PALDLG_RESET));
    // The tint and hue changed above have no effect on this, since NTSC colours are off.
    EXPECT_EQ(hostColour(0x21), plain);
    EXPECT_TRUE(PlatTest_Click(dlg, SETDLG_CLOSE));
    EXPECT_EQ(PlatTest_FindDialog("PALCONFIG"), nullptr);
    EXPECT_EQ(paletteDlgWindow, nullptr);
    Choose(MENU_PALETTE);                    // and a new one after closing
    EXPECT_NE(PlatTest_FindDialog("PALCONFIG"), nullptr);
    EXPECT_TRUE(PlatTest_CloseBox(paletteDlgWindow));
    // Both ways of closing must clear the pointer. The menu item uses it to decide between
    // focusing and opening, and TearDown would destroy a window that is gone.
    EXPECT_EQ(paletteDlgWindow, nullptr);
}

// ---- TIMINGCONFIG and GUICONFIG ------------------------------------------------------------

TEST_F(SettingsDialogs, TimingAndGuiBoxesSetTheirBitsAndSurviveARestart)
{
    struct Box {
        int menuId;
        const char *dialog;
        int id;
        // Points at the options word the box belongs to, as the boxes are spread over two of them.
        int *word;
        int bit;
    };
    const Box boxes[] = {
        { MENU_TIMING, "TIMINGCONFIG", TIMINGDLG_NO_THROTTLE, &eoptions, EOPT_NO_THROTTLE },
        { MENU_TIMING, "TIMINGCONFIG", TIMINGDLG_HIGH_PRIORITY, &eoptions, EOPT_HIGH_PRIORITY },
        { MENU_GUI, "GUICONFIG", GUIDLG_OPEN_AT_START, &eoptions, EOPT_OPEN_AT_START },
        { MENU_GUI, "GUICONFIG", GUIDLG_HIDE_MENU_ON_LOAD, &eoptions, EOPT_HIDE_MENU_ON_LOAD },
        { MENU_GUI, "GUICONFIG", GUIDLG_CONFIRM_EXIT, &goptions, GOPT_CONFIRM_EXIT },
        { MENU_GUI, "GUICONFIG", GUIDLG_BLOCK_SCREENSAVER, &goptions, GOPT_BLOCK_SCREENSAVER },
    };
    for (const Box &box : boxes) {
        SCOPED_TRACE(box.id);
        // A click toggles, so the test notes the state first and expects the opposite afterwards;
        // this holds whether an option is on or off by default.
        bool before = (*box.word & box.bit) != 0;
        RunModal(box.menuId, box.dialog, [&](PlatDlg *dlg) {
            EXPECT_EQ(PlatCtl_GetCheck(dlg, box.id), before);
            EXPECT_TRUE(PlatTest_Click(dlg, box.id));
            EXPECT_TRUE(PlatTest_Click(dlg, SETDLG_CLOSE));
        });
        EXPECT_EQ((*box.word & box.bit) != 0, !before);
    }
    EXPECT_EQ(maxconbskip, 0);               // the timing dialog clears the unused limits
    EXPECT_EQ(ffbskip, 0);
    int e = eoptions, g = goptions;
    SaveAndReload();
    EXPECT_EQ(eoptions, e);
    EXPECT_EQ(goptions, g);
    EXPECT_EQ(maxconbskip, 0);
}

// ---- DIRCONFIG -----------------------------------------------------------------------------

TEST_F(SettingsDialogs, DirectoriesDialogSetsTheOverridesAndTheDefaultFoldersFollow)
{
    fs::path states = dir / "my states", snaps = dir / "my snaps", base = dir / "base";
    fs::create_directories(states);
    fs::create_directories(snaps);
    fs::create_directories(base);
    ASSERT_TRUE(fs::is_directory(dir / "qxs"));
    std::vector<std::string> titles;
    // Answers the folder chooser. The title is noted first, so its count tells which browse this
    // is: the first returns a folder with a trailing slash, the second is cancelled.
    PlatTest_OnBrowseFolder([&](const char *title, char *path, int max) {
        titles.push_back(title);
        if (titles.size() == 2)
            return false;                    // the second browse is cancelled
        std::snprintf(path, (size_t)max, "%s/", snaps.c_str());
        return true;
    });
    RunModal(MENU_DIRECTORIES, "DIRCONFIG", [&](PlatDlg *dlg) {
        // Relies on the ids of the folder fields being consecutive from cheats to base.
        for (int id = DIRDLG_CHEATS; id <= DIRDLG_BASE; id++) {
            // Filled beforehand, so a call that wrote nothing would not pass for an empty field.
            char text[16] = "x";
            PlatCtl_GetText(dlg, id, text, sizeof text);
            EXPECT_STREQ(text, "");
        }
        EXPECT_TRUE(PlatTest_Type(dlg, DIRDLG_STATES, states.c_str()));
        EXPECT_TRUE(PlatTest_Click(dlg, DIRDLG_BROWSE_FIRST + 4));   // snapshots
        EXPECT_TRUE(PlatTest_Click(dlg, DIRDLG_BROWSE_FIRST + 5));   // base: cancelled
        char text[512];
        PlatCtl_GetText(dlg, DIRDLG_SNAPS, text, sizeof text);
        // The slash at the end of the chosen path has been removed.
        EXPECT_EQ(std::string(text), snaps.string());
        PlatCtl_GetText(dlg, DIRDLG_BASE, text, sizeof text);
        EXPECT_STREQ(text, "");
        EXPECT_TRUE(PlatTest_Click(dlg, DIRDLG_SNAPSHOT_NAMING));
        EXPECT_TRUE(PlatTest_Click(dlg, SETDLG_CLOSE));
    });
    EXPECT_EQ(titles, (std::vector<std::string>{ "Screen Snapshots", "Base Directory" }));
    ASSERT_NE(odstates, nullptr);
    EXPECT_EQ(std::string(odstates), states.string());
    ASSERT_NE(odsnaps, nullptr);
    EXPECT_EQ(std::string(odsnaps), snaps.string());
    // The cancelled browse left the base field empty, and an empty field is stored as a null
    // pointer, not as an empty string.
    EXPECT_EQ(odbase, nullptr);
    EXPECT_TRUE(eoptions & EOPT_SNAPSHOT_NAMING);
    EXPECT_NE(pathsSnapshotNaming, 0);
    // The setting and the core's override are separate copies; this checks that closing the dialog
    // passed the value on.
    ASSERT_NE(OverrideDirs[DIR_OVERRIDE_STATES], nullptr);
    EXPECT_EQ(std::string(OverrideDirs[DIR_OVERRIDE_STATES]), states.string());
    // The defaults that now have an override are gone (they were empty); the rest stay.
    EXPECT_FALSE(fs::exists(dir / "qxs"));
    EXPECT_FALSE(fs::exists(dir / "snaps"));
    EXPECT_TRUE(fs::is_directory(dir / "sav"));

    // A new base folder gets the default sub-folders the overrides leave; emptying a field
    // clears its override.
    RunModal(MENU_DIRECTORIES, "DIRCONFIG", [&](PlatDlg *dlg) {
        char text[512];
        PlatCtl_GetText(dlg, DIRDLG_STATES, text, sizeof text);
        EXPECT_EQ(std::string(text), states.string());
        PlatTest_Type(dlg, DIRDLG_SNAPS, "");
        PlatTest_Type(dlg, DIRDLG_BASE, base.c_str());
        PlatTest_Click(dlg, SETDLG_CLOSE);
    });
    EXPECT_EQ(odsnaps, nullptr);
    EXPECT_EQ(std::string(baseDir), base.string());
    for (const char *sub : { "cheats", "gameinfo", "sav", "snaps" })
        EXPECT_TRUE(fs::is_directory(base / sub)) << sub;
    // States still have an override, so the new base gets no state folder. Snapshots lost theirs
    // in this round and therefore do get one.
    EXPECT_FALSE(fs::exists(base / "qxs"));
    // The default folder under the old base was empty and is removed when the base moves.
    EXPECT_FALSE(fs::exists(dir / "sav"));

    SaveAndReload();
    ASSERT_NE(odstates, nullptr);
    EXPECT_EQ(std::string(odstates), states.string());
    ASSERT_NE(odbase, nullptr);
    EXPECT_EQ(std::string(odbase), base.string());
    EXPECT_EQ(odsnaps, nullptr);
    EXPECT_TRUE(eoptions & EOPT_SNAPSHOT_NAMING);

    // Emptying the base field passes no base override to the core.
    RunModal(MENU_DIRECTORIES, "DIRCONFIG", [](PlatDlg *dlg) {
        PlatTest_Type(dlg, DIRDLG_BASE, "");
        PlatTest_CloseBox(dlg);              // the close box applies as Close does
    });
    EXPECT_EQ(odbase, nullptr);
    EXPECT_EQ(std::string(baseDir), std::string(dataFolder));
}

TEST_F(SettingsDialogs, DirectoriesDialogRefusesAFolderThatIsMissingOrCannotBeWritten)
{
    fs::path good = dir / "good";
    fs::create_directories(good);
    std::ofstream((dir / "a file").string()) << "x";
    struct Case {
        std::string folder;
        const char *says;
    };
    const Case cases[] = {
        { (dir / "missing").string(), "does not exist" },
        { (dir / "a file").string(), "does not exist" },
        // Nothing can be created there, not even by the administrator.
        { "/proc", "cannot be written" },
        { std::string(3000, 'a'), "is longer than 2047 characters" },
    };
    // The setting holds heap memory, so it gets a copy of its own. With a valid folder in place, a
    // refusal can be told apart from a cleared setting.
    odcheats = strdup(good.c_str());
    Main_ApplyDirectories();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.says);
        int boxes = PlatTest_MessageBoxCount();
        RunModal(MENU_DIRECTORIES, "DIRCONFIG", [&](PlatDlg *dlg) {
            // Set as text: the keyboard could not type past the field's limit.
            PlatCtl_SetText(dlg, DIRDLG_CHEATS, c.folder.c_str());
            PlatCtl_SetText(dlg, DIRDLG_STATES, c.folder.c_str());
            PlatTest_Type(dlg, DIRDLG_SNAPS, good.c_str());   // a good field still counts
            PlatTest_Click(dlg, SETDLG_CLOSE);
        });
        // The cheats and states fields are both refused, in that order, and the valid snapshot
        // folder causes no message.
        ASSERT_EQ(PlatTest_MessageBoxCount(), boxes + 2);   // one for each refused field
        EXPECT_STREQ(PlatTest_MessageBoxAt(boxes)->title, "Tolvane Error");
        std::string text = PlatTest_MessageBoxAt(boxes)->text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_NE(text.find("\"Cheats\""), std::string::npos) << text;
        EXPECT_NE(text.find("stays as it was"), std::string::npos) << text;
        ASSERT_NE(odcheats, nullptr);
        EXPECT_EQ(std::string(odcheats), good.string());
        // States had no override before, so staying as it was means staying null, while cheats
        // keeps its earlier folder.
        EXPECT_EQ(odstates, nullptr);
        ASSERT_NE(odsnaps, nullptr);
        EXPECT_EQ(std::string(odsnaps), good.string());
        EXPECT_FALSE(fs::exists(dir / "missing"));   // never created
        // Undoes the one field that was accepted, so the next case has to set it again for its
        // check to pass.
        free(odsnaps);
        odsnaps = nullptr;
        Main_ApplyDirectories();
    }
}

TEST_F(SettingsDialogs, DirectoriesDialogRescansTheSlotsOfTheLoadedGame)
{
    OpenGame();
    fs::path states = dir / "states", base = dir / "base";
    fs::create_directories(states);
    fs::create_directories(base / "qxs");
    // The slot number is the last character of the extension and the name is that of the game. The
    // content is no real state: the scan needs only the file to be there.
    std::ofstream((states / "hotkeys_probe.qx3").string()) << "state";
    std::ofstream((base / "qxs" / "hotkeys_probe.qx5").string()) << "state";
    // The file is already in place, but in a folder the program does not use yet.
    EXPECT_EQ(StateSlotExists[3], 0);
    RunModal(MENU_DIRECTORIES, "DIRCONFIG", [&](PlatDlg *dlg) {
        PlatTest_Type(dlg, DIRDLG_STATES, states.c_str());
        PlatTest_Click(dlg, SETDLG_CLOSE);
    });
    EXPECT_NE(StateSlotExists[3], 0);
    // The file for slot 5 lies under the future base folder and must not count before the base is
    // set.
    EXPECT_EQ(StateSlotExists[5], 0);
    // A new base folder moves the default state folder with it.
    RunModal(MENU_DIRECTORIES, "DIRCONFIG", [&](PlatDlg *dlg) {
        PlatTest_Type(dlg, DIRDLG_STATES, "");
        PlatTest_Type(dlg, DIRDLG_BASE, base.c_str());
        PlatTest_Click(dlg, SETDLG_CLOSE);
    });
    // Slot 3 has to be cleared as well: a rescan replaces the old results and does not add to
    // them.
    EXPECT_EQ(StateSlotExists[3], 0);
    EXPECT_NE(StateSlotExists[5], 0);
}

// ---- SOUNDCONFIG ---------------------------------------------------------------------------

TEST_F(SettingsDialogs, SoundItemOpensTheSoundWindow)
{
    Choose(MENU_SOUND);
    PlatDlg *dlg = PlatTest_FindDialog("SOUNDCONFIG");
    ASSERT_NE(dlg, nullptr);
    EXPECT_STREQ(PlatDlg_GetTitle(dlg), "Sound Configuration");
    // Closed here because TearDown looks after the palette window but not this one.
    EXPECT_TRUE(PlatTest_CloseBox(dlg));
    EXPECT_EQ(PlatTest_FindDialog("SOUNDCONFIG"), nullptr);
}

} // namespace
