// The hot keys: the key test with its views and exact modifiers, the key texts, the
// defaults, the "Hotkeys" and "Enter New Input" dialogs driven through the headless
// platform, and the map in the configuration file.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/emucommand.h"
#include "core/host.h"
#include "frontend/common/config_file.h"
#include "frontend/hotkeys.h"
#include "frontend/keyboard_joysticks.h"
#include "frontend/msglog.h"
#include "frontend/pacing.h"
#include "frontend/settings.h"
#include "platform/plat.h"
#include "platform/plat_dlg.h"
#include "platform/plat_input.h"
#include "platform/plat_test.h"

namespace {

// Hot keys are followed from a key press to the command it runs, then through the dialogs that
// edit them and the file that stores them. HotkeyMap has one word per command id, with the scan
// code in the low byte and modifier bits above it; 0 means unassigned. Kbd_Poll refreshes the
// keyboard, after which EmuCommand_Poll asks Hotkey_IsCommandActive about the commands and calls
// their handlers. For dialogs, a test registers a callback under the template's name, and that
// callback plays the user when the dialog opens. The map, command table and driver flags are
// globals, so the fixtures reset them around each test.
enum {
    KEY_R = 0x13,
    KEY_TAB = 0x0F,
    KEY_BACKSLASH = 0x2B,
    KEY_F1 = 0x3B,
    KEY_F5 = 0x3F,
    KEY_F12 = 0x58,
    KEY_LCTRL = 0x1D,
    KEY_RCTRL = 0x9D,
    KEY_LSHIFT = 0x2A,
    KEY_LALT = 0x38,
};

// Presses counted per command row since SetUp.
int presses[EMU_COMMAND_COUNT];

void CountPress(void)
{
    // One handler serves all counted rows, so it depends on the dispatcher setting
    // currentCommandRow before the call.
    presses[currentCommandRow]++;
}

class HotkeyTest : public testing::Test {
protected:
    // The whole command table as it was before the test, since CountPresses overwrites its
    // handlers.
    EmuCommand saved[EMU_COMMAND_COUNT];
    void SetUp() override
    {
        PlatTest_Reset();
        Host_InstallHeadless();
        ASSERT_TRUE(PlatWin_Create("Tolvane", 256, 240));
        Kbd_Shutdown();
        keyboardViews = KeyboardViews{};
        ASSERT_EQ(Kbd_Init(), 1);
        Hotkey_LoadDefaults();
        // The copy has to be taken before a test calls CountPresses, or TearDown would restore the
        // counting handlers.
        std::memcpy(saved, EmuCommandTable, sizeof saved);
        EmuCommand_ResetStates();
        std::memset(presses, 0, sizeof presses);
        driverFlags = 0;
    }
    void TearDown() override
    {
        // The callbacks capture local variables of the test by reference, so they must be gone
        // before another test opens the same dialog.
        PlatTest_OnModal("MAPINPUT", nullptr);
        PlatTest_OnModal("NEWINPUT", nullptr);
        std::memcpy(EmuCommandTable, saved, sizeof saved);
        driverFlags = 0;
        Kbd_Shutdown();
        PlatWin_Destroy();
    }
    // Every row counts its presses; Turbo keeps its own functions.
    void CountPresses()
    {
        // Turbo is left out because its own handlers switch DRIVER_TURBO in driverFlags, which the
        // tests read.
        for (int row = 0; row < EMU_COMMAND_COUNT; row++)
            if (row != EMU_CMD_TURBO)
                EmuCommandTable[row].onPress = CountPress;
        // Installing the commands may give rows their real handlers, so the loop below sets the
        // counter again and has the last word.
        Hotkey_InstallCommands();
        for (int row = 0; row < EMU_COMMAND_COUNT; row++)
            if (row != EMU_CMD_TURBO)
                EmuCommandTable[row].onPress = CountPress;
    }
    // One input update: the keyboard, then the dispatcher with the key test.
    void Update()
    {
        // The poll comes first because the key test reads the state it refreshes; the other way
        // round, a press would be seen one update late.
        Kbd_Poll();
        EmuCommand_Poll(Hotkey_IsCommandActive);
    }
};

// ---- Key test ------------------------------------------------------------------------------

TEST_F(HotkeyTest, TurboLastsWhileTabIsHeld)
{
    CountPresses();
    PlatTest_Key(KEY_TAB, true);
    // Forty polls run well past the point where a repeating command starts again (poll 26 in the
    // next test), so a flag that flickered would show up.
    for (int poll = 0; poll < 40; poll++) {
        Update();
        EXPECT_EQ(driverFlags & DRIVER_TURBO, DRIVER_TURBO) << "poll " << poll;
    }
    PlatTest_Key(KEY_TAB, false);
    Update();
    EXPECT_EQ(driverFlags & DRIVER_TURBO, 0);
}

TEST_F(HotkeyTest, FrameAdvanceRepeatsWhileOtherCommandsFireOncePerPress)
{
    CountPresses();
    HotkeyMap[0] = KEY_F5;                   // a key bound twice runs both commands
    PlatTest_Key(KEY_BACKSLASH, true);
    PlatTest_Key(KEY_F5, true);              // "Load State from Slot 5"
    std::vector<int> steps;
    // The steps expected below are the press at poll 1, a wait of 25 polls, then a repeat on every
    // second poll: 26, 28, 30. Poll 31 shows that no step falls on an odd poll in between.
    for (int poll = 1; poll <= 31; poll++) {
        int before = presses[EMU_CMD_FRAME_ADVANCE];
        Update();
        if (presses[EMU_CMD_FRAME_ADVANCE] != before)
            steps.push_back(poll);
    }
    EXPECT_EQ(steps, (std::vector<int>{ 1, 26, 28, 30 }));
    // F5 was held for all 31 polls, yet both of its commands ran just once.
    EXPECT_EQ(presses[EMU_CMD_LOAD_STATE_SLOT_0 + 5], 1);
    EXPECT_EQ(presses[0], 1);
    PlatTest_Key(KEY_F5, false);
    // The release needs an update of its own. Without it, the dispatcher would see one long hold
    // and not a second press.
    Update();
    PlatTest_Key(KEY_F5, true);
    Update();
    EXPECT_EQ(presses[EMU_CMD_LOAD_STATE_SLOT_0 + 5], 2) << "a new press fires again";
}

TEST_F(HotkeyTest, ModifiersAreMatchedExactly)
{
    HotkeyMap[0] = KEY_R;                                    // plain R
    HotkeyMap[4] = HOTKEY_LEFT_CTRL | KEY_R;                 // Left Ctrl + R only
    HotkeyMap[6] = KEY_LCTRL;                                // Left Ctrl alone
    HotkeyMap[8] = HOTKEY_CTRL | HOTKEY_SHIFT | KEY_R;       // Ctrl + Shift + R
    HotkeyMap[10] = HOTKEY_ALT | KEY_F1;                     // Alt + F1
    struct Case {
        std::vector<int> keys;
        std::vector<int> active;             // the ids of the test above that are active
    };
    // Modifiers must match the word exactly, while other held keys do not matter. Left Ctrl + R
    // thus fires 1 (either Ctrl), 4 (left only) and also 6, as R is no modifier. Adding Shift
    // rules out all three, since their words lack it, and leaves only 8.
    const Case cases[] = {
        { { KEY_R }, { 0 } },
        { { KEY_LCTRL, KEY_R }, { 1, 4, 6 } },                // 1 is the default Ctrl + R
        { { KEY_RCTRL, KEY_R }, { 1 } },
        { { KEY_LCTRL, KEY_LSHIFT, KEY_R }, { 8 } },
        { { KEY_LCTRL }, { 6 } },
        { { KEY_LCTRL, KEY_LALT }, {} },                      // Alt spoils Left Ctrl alone
        { { KEY_F1 }, { EMU_CMD_LOAD_STATE_SLOT_0 + 1 } },
        { { KEY_LSHIFT, KEY_F1 }, { EMU_CMD_SAVE_STATE_SLOT_0 + 1 } },
        { { KEY_LALT, KEY_F1 }, { 10 } },
        { { 0xB8, KEY_F1 }, { 10 } },                         // right Alt: either side
    };
    const int watched[] = { 0, 1, 4, 6, 8, 10, EMU_CMD_LOAD_STATE_SLOT_0 + 1,
                            EMU_CMD_SAVE_STATE_SLOT_0 + 1 };
    for (const Case &c : cases) {
        // Everything is released and polled first, so that no key of the previous case is still
        // held.
        for (int code = 0; code < 256; code++)
            PlatTest_Key(code, false);
        Kbd_Poll();
        for (int key : c.keys)
            PlatTest_Key(key, true);
        Kbd_Poll();
        std::string keys;
        for (int key : c.keys)
            keys += std::string(KEY_NAME_TABLE[key]) + " ";
        // All watched ids are tested in each case, so a command that fires when it should not is
        // found as well as one that stays silent.
        for (int id : watched) {
            bool expected = false;
            for (int a : c.active)
                expected |= a == id;
            EXPECT_EQ(Hotkey_IsCommandActive(id), expected ? 1 : 0)
                << "keys " << keys << "command " << id;
        }
    }
    // Pause, the default key of command 2, is not held. The next two ids lie just outside the map
    // on either side and must give 0.
    EXPECT_EQ(Hotkey_IsCommandActive(2), 0);
    EXPECT_EQ(Hotkey_IsCommandActive(-1), 0);
    EXPECT_EQ(Hotkey_IsCommandActive(EMU_COMMAND_COUNT), 0);
    HotkeyMap[0] = 0;
    EXPECT_EQ(Hotkey_IsCommandActive(0), 0) << "an unassigned command is never active";
}

// ---- Texts and defaults --------------------------------------------------------------------

TEST(HotkeyText, DescribesModifiersInTheirOrderAndNamesEveryKey)
{
    struct Case {
        uint32_t word;
        const char *text;
    };
    // 0xC0013 is R (0x13) with both Ctrl bits (0xC0000), and 0xF0013 adds both Shift bits
    // (0x30000). A side is named only if the word has just that side's bit. The order is Ctrl,
    // Alt, Shift, then the key, and a code without a name is shown in hexadecimal.
    const Case cases[] = {
        { 0, "" },
        { 0xC0013, "Ctrl + R" },
        { 0xF0013, "Ctrl + Shift + R" },
        { HOTKEY_ALT | 0x05, "Alt + 4" },
        { HOTKEY_RIGHT_SHIFT | 0x3B, "Right Shift + F1" },
        { HOTKEY_LEFT_CTRL | HOTKEY_RIGHT_ALT | HOTKEY_SHIFT | 0x0B, "Left Ctrl + Right Alt + Shift + 0" },
        { 0x54, "Key 0x54" },
        { 0xFF, "Key 0xff" },
        { 0xC5, "Pause" },
        { 0x1D, "Left Ctrl" },
        { 0x56, "Backslash" },
        { 0x30009, "Shift + 8" },
    };
    for (const Case &c : cases)
        EXPECT_STREQ(Hotkey_DescribeKey(c.word), c.text) << std::hex << c.word;
    int named = 0;
    for (int code = 0; code < 256; code++) {
        char generic[16];
        // A code counts as named when its table text differs from this fallback, so the format
        // here must be the same as the table's: two lower-case digits.
        std::snprintf(generic, sizeof generic, "Key 0x%.2x", code);
        named += std::strcmp(KEY_NAME_TABLE[code], generic) != 0;
    }
    EXPECT_EQ(named, 105);
}

TEST(HotkeyDefaults, FiftySevenKeysOverAnEmptyMap)
{
    // Command 100 has no default key. The stray word shows that loading the defaults also clears
    // such rows and does not merely write the assigned ones.
    HotkeyMap[100] = 0x1234;
    Hotkey_LoadDefaults();
    int assigned = 0;
    for (uint32_t word : HotkeyMap)
        assigned += word != 0;
    EXPECT_EQ(assigned, HOTKEY_DEFAULT_COUNT);
    EXPECT_EQ(HotkeyMap[100], 0u);
    struct Pair {
        int command;
        uint32_t word;
    };
    // The last two pairs are commands without a default key.
    const Pair spot[] = {
        { 1, 0xC0013 },  { 2, 0xC5 },     { 3, 0x2B },      { 11, 0x0F },     { 12, 0x0B },
        { 13, 0x02 },    { 21, 0x0A },    { 24, 0xC003F },  { 26, 0x30044 },  { 27, 0x3003B },
        { 35, 0x30043 }, { 36, 0xC0041 }, { 38, 0x44 },     { 47, 0x43 },     { 48, 0x30000B },
        { 57, 0x30000A }, { 60, 0x30003F }, { 72, 0x300041 }, { 85, 0x30009 }, { 86, 0x34 },
        { 87, 0x33 },    { 95, 0xC0042 }, { 96, 0xC0040 },  { 0, 0 },         { 6, 0 },
    };
    for (const Pair &p : spot)
        EXPECT_EQ(HotkeyMap[p.command], p.word) << EmuCommandTable[p.command].name;
}

// ---- "Enter New Input" ---------------------------------------------------------------------

struct KeyStep {
    int dik;
    bool down;
};

// Runs the capture dialog over the script of key changes, with one tick after each and
// ticks at the end until it finishes. Returns its result; *shown gets the text it showed.
intptr_t Capture(const std::vector<KeyStep> &steps, std::string *shown,
                 int buttonAtEnd = 0)
{
    // The callback only runs once PlatDlg_RunModal below opens the dialog, so the references it
    // captures are still valid then.
    PlatTest_OnModal("NEWINPUT", [&](PlatDlg *d) {
        auto tick = [d] {
            // The posted message takes the place of the dialog's timer, and pumping handles it at
            // once. Each key change is therefore seen by exactly one tick before the next change.
            PlatDlg_Post(d, HOTKEY_TICK, 0);
            PlatTest_PumpDialogs();
        };
        for (const KeyStep &step : steps) {
            PlatTest_Key(step.dik, step.down);
            tick();
            char text[64] = "";
            // The text is read after each step and overwrites the previous one, so the caller gets
            // what was shown after the last key change.
            PlatCtl_GetText(d, HOTKEY_CAPTURE_TEXT, text, sizeof text);
            *shown = text;
        }
        if (buttonAtEnd)
            PlatTest_Click(d, buttonAtEnd);
        // The capture ends by closing the dialog, so it must be checked before each further tick.
        // The limit of four keeps a capture that never ends from hanging the test.
        for (int i = 0; i < 4 && PlatDlg_IsAlive(d); i++)
            tick();
    });
    return PlatDlg_RunModal(&HotkeyCaptureTemplate, Hotkey_CaptureProc, nullptr, nullptr);
}

TEST_F(HotkeyTest, CaptureTakesModifiersFirstAndTheKeyLast)
{
    struct Case {
        const char *what;
        std::vector<KeyStep> steps;
        intptr_t result;
        const char *shown;
    };
    // Modifiers already held join the key that goes down last. In the second case that last key is
    // Ctrl itself, and the earlier R is no modifier and is dropped, leaving plain 0x1D.
    const Case cases[] = {
        { "Ctrl, then R, then both up",
          { { KEY_LCTRL, true }, { KEY_R, true }, { KEY_R, false }, { KEY_LCTRL, false } },
          0xC0013, "Ctrl + R" },
        { "R, then Ctrl: Ctrl alone",
          { { KEY_R, true }, { KEY_LCTRL, true }, { KEY_LCTRL, false }, { KEY_R, false } },
          0x1D, "Left Ctrl" },
        { "Ctrl, Shift, R",
          { { KEY_LCTRL, true }, { KEY_LSHIFT, true }, { KEY_R, true }, { KEY_R, false },
            { KEY_LSHIFT, false }, { KEY_LCTRL, false } },
          0xF0013, "Ctrl + Shift + R" },
        { "Right Ctrl stands for both Ctrl keys",
          { { KEY_RCTRL, true }, { KEY_F12, true }, { KEY_F12, false }, { KEY_RCTRL, false } },
          HOTKEY_CTRL | KEY_F12, "Ctrl + F12" },
        { "a single key", { { 0xC8, true }, { 0xC8, false } }, 0xC8, "Up Arrow" },
    };
    for (const Case &c : cases) {
        std::string shown;
        EXPECT_EQ(Capture(c.steps, &shown), c.result) << c.what;
        EXPECT_EQ(shown, c.shown) << c.what;
    }
}

TEST_F(HotkeyTest, CaptureCancelAndClear)
{
    std::string shown;
    // Cancel gives 0 and Clear gives -1, so the caller can tell the two buttons apart. R is
    // released between the runs because the simulated keyboard outlives the dialog.
    EXPECT_EQ(Capture({ { KEY_R, true } }, &shown, HOTKEY_CAPTURE_CANCEL), 0);
    PlatTest_Key(KEY_R, false);
    EXPECT_EQ(Capture({ { KEY_R, true } }, &shown, HOTKEY_CAPTURE_CLEAR), -1);
    PlatTest_Key(KEY_R, false);
    // The close box cancels, and the ticker stops with the dialog either way.
    EXPECT_EQ(Capture({}, &shown), 0);
    EXPECT_EQ(PlatTest_DialogCount(), 0);
}

TEST_F(HotkeyTest, CaptureReadsTheKeyboardWhileTheDialogHasTheFocus)
{
    // The foreground level reads nothing while a dialog's field takes the keys; the
    // capture switches to the background level for as long as it runs.
    PlatTest_SetTextInput(true);
    std::string shown;
    EXPECT_EQ(Capture({ { KEY_R, true }, { KEY_R, false } }, &shown), KEY_R);
    // Tab stays down from here on. Turbo must stay off while text input has the keys and come on
    // at the first update after it ends, without a new press.
    PlatTest_Key(KEY_TAB, true);
    CountPresses();
    Update();
    EXPECT_EQ(driverFlags & DRIVER_TURBO, 0) << "back at the foreground level afterwards";
    PlatTest_SetTextInput(false);
    Update();
    EXPECT_EQ(driverFlags & DRIVER_TURBO, DRIVER_TURBO);
}

// ---- "Hotkeys" -----------------------------------------------------------------------------

// The rows the list shows now: command ids.
std::vector<int> Rows(PlatDlg *d)
{
    std::vector<int> ids;
    // Each list row carries its command id as row data. That is how a row can be identified when a
    // filter changes its position.
    for (int row = 0; row < PlatLv_RowCount(d, HOTKEY_MAP_LIST); row++)
        ids.push_back((int)PlatLv_RowData(d, HOTKEY_MAP_LIST, row));
    return ids;
}

int RowOf(PlatDlg *d, int id)
{
    std::vector<int> ids = Rows(d);
    for (size_t i = 0; i < ids.size(); i++)
        if (ids[i] == id)
            return (int)i;
    // The current filter hides this command.
    return -1;
}

TEST_F(HotkeyTest, MapDialogListsFiltersAndEditsOverASavedCopy)
{
    std::string shown;
    // Activating a row opens the capture dialog inside the map dialog, so its script has to be
    // registered beforehand. It presses F12, lets one tick see it, releases it and ticks until the
    // capture closes.
    PlatTest_OnModal("NEWINPUT", [&](PlatDlg *d) {
        PlatTest_Key(KEY_F12, true);
        PlatDlg_Post(d, HOTKEY_TICK, 0);
        PlatTest_PumpDialogs();
        PlatTest_Key(KEY_F12, false);
        for (int i = 0; i < 3 && PlatDlg_IsAlive(d); i++) {
            PlatDlg_Post(d, HOTKEY_TICK, 0);
            PlatTest_PumpDialogs();
        }
    });
    // Shows that the callback ran at all; if the dialog never opened, its checks would be skipped
    // without a failure.
    bool ran = false;
    PlatTest_OnModal("MAPINPUT", [&](PlatDlg *d) {
        ran = true;
        ASSERT_EQ(PlatLv_RowCount(d, HOTKEY_MAP_LIST), 108);
        EXPECT_STREQ(PlatLv_GetCell(d, HOTKEY_MAP_LIST, 1, 0), "Misc.");
        EXPECT_STREQ(PlatLv_GetCell(d, HOTKEY_MAP_LIST, 1, 1), "Reset");
        EXPECT_STREQ(PlatLv_GetCell(d, HOTKEY_MAP_LIST, 1, 2), "Ctrl + R");
        EXPECT_STREQ(PlatLv_GetCell(d, HOTKEY_MAP_LIST, 0, 2), "");
        EXPECT_EQ(PlatLv_ColumnWidth(d, HOTKEY_MAP_LIST, 0), 40);
        EXPECT_EQ(PlatLv_ColumnWidth(d, HOTKEY_MAP_LIST, 1), 180);
        ASSERT_EQ(PlatList_Count(d, HOTKEY_MAP_FILTER), 12);
        EXPECT_STREQ(PlatList_GetText(d, HOTKEY_MAP_FILTER, 0), "None");
        EXPECT_STREQ(PlatList_GetText(d, HOTKEY_MAP_FILTER, 8), "VS Sys");
        EXPECT_STREQ(PlatList_GetText(d, HOTKEY_MAP_FILTER, 11), "Conflicts");

        auto filter = [d](int index) {
            // The selection is sent with its notification, which makes the dialog refill the list
            // before the rows are read.
            PlatTest_Select(d, HOTKEY_MAP_FILTER, index, PLAT_N_SELCHANGE);
            return Rows(d);
        };
        EXPECT_EQ(filter(2), (std::vector<int>{ 6, 7, 8, 9, 10, 11 }));   // Speed
        // Assigned and unassigned must add up to the whole list: 57 + 51 = 108.
        EXPECT_EQ(filter(HOTKEY_FILTER_ASSIGNED).size(), 57u);
        EXPECT_EQ(filter(HOTKEY_FILTER_UNASSIGNED).size(), 51u);
        EXPECT_TRUE(filter(HOTKEY_FILTER_CONFLICTS).empty());

        // Binding "Power" to F12 (the key of "Screenshot") makes both conflicts; the row
        // shows its new key in place.
        filter(1);                                                         // Misc.
        // The position under this filter need not be the command id, so it is looked up.
        int power = RowOf(d, 0);
        ASSERT_GE(power, 0);
        EXPECT_TRUE(PlatTest_Select(d, HOTKEY_MAP_LIST, power, PLAT_N_ITEMACTIVATE));
        EXPECT_EQ(HotkeyMap[0], (uint32_t)KEY_F12);
        EXPECT_STREQ(PlatLv_GetCell(d, HOTKEY_MAP_LIST, power, 2), "F12");
        // Both holders of the key are listed, not just the one edited last.
        EXPECT_EQ(filter(HOTKEY_FILTER_CONFLICTS), (std::vector<int>{ 0, 4 }));

        PlatTest_Click(d, HOTKEY_MAP_DEFAULTS);
        // The defaults leave "Power" without a key. That also ends the conflict, so the list under
        // the active filter becomes empty.
        EXPECT_EQ(HotkeyMap[0], 0u);
        EXPECT_TRUE(Rows(d).empty()) << "the list is refilled with the same filter";
        // The map is changed behind the dialog's back, so Cancel can only undo this from the copy
        // saved at opening.
        HotkeyMap[0] = KEY_F12;
        PlatTest_Click(d, HOTKEY_MAP_CANCEL);
    });
    Hotkey_ShowMapDialog();
    EXPECT_TRUE(ran);
    EXPECT_EQ(HotkeyMap[0], 0u) << "Cancel brings the saved map back";
    EXPECT_EQ(HotkeyMap[4], (uint32_t)KEY_F12);

    // OK keeps the edits.
    PlatTest_OnModal("MAPINPUT", [&](PlatDlg *d) {
        // Row 0 is command 0 here because the dialog opens again without a filter. The capture
        // script registered above still answers with F12.
        EXPECT_TRUE(PlatTest_Select(d, HOTKEY_MAP_LIST, 0, PLAT_N_ITEMACTIVATE));
        PlatTest_Click(d, HOTKEY_MAP_OK);
    });
    Hotkey_ShowMapDialog();
    EXPECT_EQ(HotkeyMap[0], (uint32_t)KEY_F12);
}

TEST_F(HotkeyTest, CaptureResultsTouchOnlyTheActivatedCommand)
{
    uint32_t before[HOTKEY_COUNT];
    std::memcpy(before, HotkeyMap, sizeof before);
    // Every key of the keyboard down at once, released in one go: the word is still one
    // key with modifier bits, and only the last row's word changes.
    PlatTest_OnModal("NEWINPUT", [&](PlatDlg *d) {
        // Rounds 0 to 255 each press one more key, round 256 releases them all, and the remaining
        // rounds give the capture ticks to finish. The loop ends early once the dialog is gone.
        for (int round = 0; round < 300 && PlatDlg_IsAlive(d); round++) {
            if (round < 256)
                PlatTest_Key(round, true);
            if (round == 256)
                for (int code = 0; code < 256; code++)
                    PlatTest_Key(code, false);
            PlatDlg_Post(d, HOTKEY_TICK, 0);
            PlatTest_PumpDialogs();
        }
    });
    PlatTest_OnModal("MAPINPUT", [&](PlatDlg *d) {
        int last = PlatLv_RowCount(d, HOTKEY_MAP_LIST) - 1;
        EXPECT_TRUE(PlatTest_Select(d, HOTKEY_MAP_LIST, last, PLAT_N_ITEMACTIVATE));
        // This names a row past the end of the list. Its result is not checked; what counts is
        // that no word of the map changes because of it.
        PlatTest_Select(d, HOTKEY_MAP_LIST, last + 5, PLAT_N_ITEMACTIVATE);
        PlatTest_Click(d, HOTKEY_MAP_OK);
    });
    Hotkey_ShowMapDialog();
    for (int id = 0; id < HOTKEY_COUNT - 1; id++)
        EXPECT_EQ(HotkeyMap[id], before[id]) << id;
    EXPECT_NE(HotkeyMap[107], 0u);
    // No bit may be set outside those a hot key word can have.
    EXPECT_EQ(HotkeyMap[107] & ~HOTKEY_WORD_BITS, 0u);
}

// ---- The configuration file ------------------------------------------------------------

class HotkeyConfig : public testing::Test {
protected:
    std::filesystem::path path;
    void SetUp() override
    {
        Host_InstallHeadless();
        // The process id in the name keeps test programs running at the same time from sharing one
        // file.
        path = std::filesystem::temp_directory_path() /
               ("tolv-hotkeys-" + std::to_string(getpid()) + ".cfg");
        Hotkey_LoadDefaults();
    }
    void TearDown() override
    {
        std::filesystem::remove(path);
        Hotkey_LoadDefaults();
    }
    void WriteMapping(const void *value, uint32_t length)
    {
        // Writes a new file holding just this record. The length is a parameter so that a test can
        // store a value of the wrong size.
        FILE *file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(Config_WriteRecord(file, "TOLVD_CommandMapping", value, length), 1);
        // Closing flushes the buffered bytes, so the load that follows sees the whole record.
        std::fclose(file);
    }
    std::string Log()
    {
        // Messages can end up with the headless host or in the message log, so both are joined for
        // searching. The log's count can exceed its slots, hence the second limit, and empty slots
        // are skipped.
        std::string text = headlessHost.messages;
        for (int k = 0; k < messageLog.count && k < MSGLOG_SLOTS; k++)
            if (messageLog.slots[k])
                text += messageLog.slots[k];
        return text;
    }
};

TEST_F(HotkeyConfig, TheMapSurvivesARestart)
{
    // One word is changed, one cleared and one left alone, so a cleared key must also come back as
    // cleared and not as its default.
    HotkeyMap[0] = HOTKEY_CTRL | KEY_F12;
    HotkeyMap[1] = 0;
    ASSERT_EQ(Config_Save(path.c_str(), MAIN_CONFIG_TABLE), 1);
    // Putting the defaults back in between proves that the values checked below come from the file
    // and not from memory.
    Hotkey_LoadDefaults();
    ASSERT_EQ(Config_Load(path.c_str(), MAIN_CONFIG_TABLE), 1);
    EXPECT_EQ(Hotkey_CheckMap(), 1);
    EXPECT_EQ(HotkeyMap[0], HOTKEY_CTRL | KEY_F12);
    EXPECT_EQ(HotkeyMap[1], 0u);
    EXPECT_EQ(HotkeyMap[2], 0xC5u);
}

TEST_F(HotkeyConfig, ADamagedOrShortValueLeavesTheDefaultsAndSaysSo)
{
    uint8_t bytes[440];
    // The right size is 108 words x 4 bytes = 432, so this buffer covers both lengths used below.
    std::memset(bytes, 0x11, sizeof bytes);
    // 431 bytes: one short. The map keeps the defaults; the log names the value.
    WriteMapping(bytes, 431);
    // The load as a whole still succeeds; only the value of the wrong size is passed over.
    ASSERT_EQ(Config_Load(path.c_str(), HOTKEY_CONFIG_TABLE), 1);
    EXPECT_EQ(HotkeyMap[1], 0xC0013u);
    EXPECT_NE(headlessHost.messages.find("TOLVD_CommandMapping"), std::string::npos)
        << headlessHost.messages;
    EXPECT_EQ(HotkeyMap[3], 0x2Bu);

    // 432 bytes, but words no key makes: the defaults replace them.
    WriteMapping(bytes, 432);
    ASSERT_EQ(Config_Load(path.c_str(), HOTKEY_CONFIG_TABLE), 1);
    // Loading checks the size but not the words, so the bad ones do reach the map. Hotkey_CheckMap
    // has to run afterwards: it returns 0 and restores the defaults.
    EXPECT_EQ(HotkeyMap[1], 0x11111111u);
    EXPECT_EQ(Hotkey_CheckMap(), 0);
    EXPECT_EQ(HotkeyMap[1], 0xC0013u);
    EXPECT_EQ(HotkeyMap[0], 0u);
    EXPECT_NE(Log().find("hot keys stored in the configuration file are damaged"),
              std::string::npos);

    // A value cut off by the end of the file is never read.
    headlessHost.messages.clear();
    WriteMapping(bytes, 432);
    // The record still claims 432 bytes, but the file now ends 100 bytes early.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 100);
    ASSERT_EQ(Config_Load(path.c_str(), HOTKEY_CONFIG_TABLE), 1);
    // These are the defaults that Hotkey_CheckMap restored above; a partial read would have left
    // 0x11111111 here.
    EXPECT_EQ(HotkeyMap[1], 0xC0013u);
    EXPECT_NE(headlessHost.messages.find("is damaged"), std::string::npos);
}

}  // namespace
