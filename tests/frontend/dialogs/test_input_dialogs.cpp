// The input configuration dialogs on the headless platform: device choice per port and
// for the expansion port, the button grids each device opens, the capture of a binding
// from keys and joystick inputs, the bindings and types kept in tolv98.cfg, a device the
// game cannot take, and the device options of the command line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/driver.h"
#include "core/host.h"
#include "core/input/input.h"
#include "frontend/app.h"
#include "frontend/common/config_file.h"
#include "frontend/dialogs/input_dialogs.h"
#include "frontend/host_input.h"
#include "frontend/keyboard_joysticks.h"
#include "frontend/msglog.h"
#include "frontend/settings.h"
#include "frontend/window.h"
#include "platform/plat.h"
#include "platform/plat_dlg.h"
#include "platform/plat_input.h"
#include "platform/plat_test.h"
#include "platform/plat_ui.h"

namespace {

// Scan codes as the bindings store them, so the constant sent to a dialog as a key press is also
// the code expected in the binding afterwards.
enum {
    KEY_Q = 0x10,
    KEY_W = 0x11,
    KEY_E = 0x12,
    KEY_R = 0x13,
    KEY_Z = 0x2C,
    KEY_X = 0x2D,
    KEY_UP = 0xC8,
};

// Minimum and maximum for each of three axes. The 32768 that Centred() uses lies in the middle of
// this range and 0 is one end of it, which is why a test pushes an axis by writing 0.
const int32_t RANGES_0_65535[6] = {0, 65535, 0, 65535, 0, 65535};

// A pad at rest. Zeroing the state alone would not do: with a range of 0 to 65535 an axis at 0 is
// pushed fully to one side, so the axes are moved to the middle.
PlatJoyState Centred(void)
{
    PlatJoyState state = {};
    state.x = state.y = state.z = 32768;
    // All bits set is the DirectInput value for a centred hat; 0 would mean the hat is pushed up.
    for (uint32_t &pov : state.pov)
        pov = 0xFFFFFFFFu;
    return state;
}

// Reads a control's text as a std::string, so EXPECT_EQ compares characters and not pointers. The
// buffer starts as an empty string, so the result is well defined even if nothing is written into
// it.
std::string Text(PlatDlg *dlg, int id)
{
    char text[256] = "";
    PlatCtl_GetText(dlg, id, text, sizeof text);
    return text;
}

// The description comes back as a heap string that the caller must free, so it is copied first. A
// null result becomes "(null)", because building a std::string from a null pointer is undefined;
// free accepts null.
std::string Describe(const ButtonBinding &binding)
{
    char *text = InputDlg_DescribeBinding(&binding);
    std::string copy = text ? text : "(null)";
    std::free(text);
    return copy;
}

// Builds a keyboard binding whose alternatives are in the order given; an empty list gives a
// binding with count 0. Nothing here checks the length, so the list must fit the binding's arrays.
// Device and GUID stay zero.
ButtonBinding Keys(std::initializer_list<uint16_t> codes)
{
    ButtonBinding b = {};
    for (uint16_t code : codes) {
        b.kind[b.count] = BINDING_KIND_KEYBOARD;
        b.code[b.count] = code;
        b.count++;
    }
    return b;
}

// The dialogs work on global state: the user and active device types, the binding tables,
// eoptions, currentGame and the core's ports. SetUp brings these to a known start for each test.
// The user's part is played by scripts registered under a dialog's template name, which run while
// that dialog is open.
class InputDialogTest : public testing::Test {
protected:
    // A member and not a local of the tests, because currentGame may point at it; TearDown clears
    // that pointer before the fixture is destroyed.
    LoadedGame game = {};

    void SetUp() override
    {
        PlatTest_Reset();
        Host_InstallHeadless();
        ASSERT_TRUE(PlatWin_Create("Tolvane", 256, 240));
        // Shutting down first drops whatever input state is left over, so that the creation below
        // starts afresh and can be required to return 1. The window already exists by then, and
        // the default bindings are loaded before the device types are reset.
        HostInput_Shutdown();
        keyboardViews = KeyboardViews{};
        HostInput_LoadDefaults();
        ASSERT_EQ(HostInput_CreateDirectInput(), 1);
        HostInput_Init();
        HostInput_ResetDeviceTypes();
        eoptions &= ~EOPT_NO_FOUR_SCORE;
        currentGame = nullptr;
        game.kind = GAME_KIND_CART;
        // With -1 in all three fields the game asks for no device, and HostInput_ApplyGameDefaults
        // hands the user's own types to the core. The test of choices without a game depends on
        // this.
        game.port1Device = game.port2Device = game.expansionDevice = -1;
        // The core is given gamepads directly, without the dialogs. A later check that port 2 is
        // still a gamepad therefore shows that a choice has not yet reached the core.
        Input_SetPort(0, PORT_DEVICE_GAMEPAD, GamepadWord, 0);
        Input_SetPort(1, PORT_DEVICE_GAMEPAD, GamepadWord, 0);
        Input_SetExpansion(EXP_DEVICE_NONE, nullptr, 0);
    }
    void TearDown() override
    {
        // The scripts capture locals of the tests by reference, and a failed ASSERT returns from a
        // test before its own unregistering line. Clearing every name here keeps a later test from
        // running a script whose locals are gone.
        for (const char *name : {"INPUTCONFIG", "GAMEPADDIALOG", "POWERPADDIALOG",
                                 "QUIZKINGDIALOG", "FKBDIALOG", "SUBORKBDIALOG", "DWBDIALOG"})
            PlatTest_OnModal(name, nullptr);
        PlatTest_OnMessageBox(nullptr);
        currentGame = nullptr;
        HostInput_Shutdown();
        PlatWin_Destroy();
        HostInput_LoadDefaults();
        Input_SetPort(0, PORT_DEVICE_NONE, nullptr, 0);
        Input_SetPort(1, PORT_DEVICE_NONE, nullptr, 0);
        Input_SetExpansion(EXP_DEVICE_NONE, nullptr, 0);
    }

    // Runs INPUTCONFIG with the script.
    void Show(std::function<void(PlatDlg *)> script)
    {
        // The script must be registered before the dialog opens, as InputDlg_Show returns only
        // once the dialog is over. That is also why scripts may capture the caller's locals by
        // reference. A script need not click Close; several tests simply let it return.
        PlatTest_OnModal("INPUTCONFIG", std::move(script));
        InputDlg_Show(nullptr);
        PlatTest_OnModal("INPUTCONFIG", nullptr);
    }

    // Runs the capture of one binding with the script.
    void Capture(ButtonBinding *binding, std::function<void(PlatDlg *)> script,
                 const char *title = "A")
    {
        // The dialog edits the caller's binding in place, so a script can look at the binding's
        // count between two inputs while the capture is still open.
        PlatTest_OnModal("DWBDIALOG", std::move(script));
        InputDlg_CaptureBinding(nullptr, title, binding);
        PlatTest_OnModal("DWBDIALOG", nullptr);
    }
};

// ---- INPUTCONFIG -------------------------------------------------------------------------------

TEST_F(InputDialogTest, OpensWithTheUserTypesAndTheNamesOfTheActiveOnes)
{
    // The two tables are made to disagree on port 2 to show which one feeds what: the list's
    // selection follows the user type (Gamepad), while the label and the Configure button follow
    // the active type (Zapper, which has no grid, so the button is disabled).
    UsrInputType[1] = PORT_DEVICE_GAMEPAD;
    activeInputType[1] = PORT_DEVICE_ZAPPER;     // the game asked for a zapper
    activeInputType[2] = EXP_DEVICE_TOPRIDER;    // and a Top Rider
    bool ran = false;
    Show([&](PlatDlg *d) {
        ran = true;
        EXPECT_STREQ(PlatDlg_GetTitle(d), "Input Configuration");
        ASSERT_EQ(PlatList_Count(d, INPUTDLG_PORT1_LIST), 6);
        const char *ports[6] = {"<none>", "Gamepad", "Zapper", "Power Pad A", "Power Pad B",
                                "Arkanoid Paddle"};
        for (int i = 0; i < 6; i++)
            EXPECT_STREQ(PlatList_GetText(d, INPUTDLG_PORT2_LIST, i), ports[i]);
        // The expansion list offers 0-12: the Top Rider is not among them.
        ASSERT_EQ(PlatList_Count(d, INPUTDLG_EXPANSION_LIST), 13);
        EXPECT_STREQ(PlatList_GetText(d, INPUTDLG_EXPANSION_LIST, 2), "Hyper Shot gun");
        EXPECT_STREQ(PlatList_GetText(d, INPUTDLG_EXPANSION_LIST, 12), "Barcode World");
        EXPECT_EQ(PlatList_GetSel(d, INPUTDLG_PORT2_LIST), PORT_DEVICE_GAMEPAD);
        EXPECT_EQ(Text(d, INPUTDLG_PORT2_LABEL), "Zapper");
        EXPECT_EQ(Text(d, INPUTDLG_EXPANSION_LABEL), "Top Rider");
        EXPECT_TRUE(PlatCtl_IsEnabled(d, INPUTDLG_PORT1_CONFIGURE));
        EXPECT_FALSE(PlatCtl_IsEnabled(d, INPUTDLG_PORT2_CONFIGURE));
        EXPECT_FALSE(PlatCtl_IsEnabled(d, INPUTDLG_EXPANSION_CONFIGURE));
        PlatTest_Click(d, INPUTDLG_CLOSE);
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(PlatTest_DialogCount(), 0);
}

TEST_F(InputDialogTest, AChoiceBecomesTheUserAndActiveTypeAndReachesTheCoreWithAGame)
{
    struct Case {
        int list, index, port, configure, label;
        const char *name;
        bool configurable;
    };
    const Case cases[] = {
        {INPUTDLG_PORT1_LIST, PORT_DEVICE_POWERPAD_B, 0, INPUTDLG_PORT1_CONFIGURE,
         INPUTDLG_PORT1_LABEL, "Power Pad B", true},
        {INPUTDLG_PORT2_LIST, PORT_DEVICE_ZAPPER, 1, INPUTDLG_PORT2_CONFIGURE,
         INPUTDLG_PORT2_LABEL, "Zapper", false},
        {INPUTDLG_EXPANSION_LIST, EXP_DEVICE_QUIZKING, 2, INPUTDLG_EXPANSION_CONFIGURE,
         INPUTDLG_EXPANSION_LABEL, "Quiz King Buzzers", true},
        {INPUTDLG_EXPANSION_LIST, EXP_DEVICE_MAHJONG, 2, INPUTDLG_EXPANSION_CONFIGURE,
         INPUTDLG_EXPANSION_LABEL, "Mahjong", false},
    };
    for (const Case &c : cases) {
        // Going back to the defaults in each round keeps the cases independent. The check after
        // PLAT_N_SELCHANGE needs a user type that differs from the case's index, or it could not
        // tell that nothing was changed.
        HostInput_LoadDefaults();
        HostInput_ResetDeviceTypes();
        Show([&](PlatDlg *d) {
            // Moving through the list changes nothing; the choice is the one that ends.
            ASSERT_TRUE(PlatTest_Select(d, c.list, c.index, PLAT_N_SELCHANGE));
            EXPECT_NE(UsrInputType[c.port], c.index);
            ASSERT_TRUE(PlatTest_Select(d, c.list, c.index, PLAT_N_SELENDOK));
            EXPECT_EQ(Text(d, c.label), c.name);
            EXPECT_EQ(PlatCtl_IsEnabled(d, c.configure), c.configurable) << c.name;
        });
        EXPECT_EQ(UsrInputType[c.port], c.index) << c.name;
        EXPECT_EQ(activeInputType[c.port], c.index) << c.name;
    }

    // Without a game the core is told at the next load; with one, at once.
    HostInput_LoadDefaults();
    HostInput_ResetDeviceTypes();
    auto zapperOnPort2 = [](PlatDlg *d) {
        PlatTest_Select(d, INPUTDLG_PORT2_LIST, PORT_DEVICE_ZAPPER, PLAT_N_SELENDOK);
    };
    Show(zapperOnPort2);
    EXPECT_EQ(PortDeviceTypes[1], PORT_DEVICE_GAMEPAD);
    HostInput_ApplyGameDefaults(&game);
    EXPECT_EQ(PortDeviceTypes[1], PORT_DEVICE_ZAPPER);
    EXPECT_EQ(PortInputData[1], &pointerSample);

    // Port 2 goes back to a gamepad in both the settings and the core. Otherwise the core would
    // still hold the zapper from the step above, and the last check would pass even if the dialog
    // did nothing.
    UsrInputType[1] = PORT_DEVICE_GAMEPAD;
    HostInput_ApplyGameDefaults(&game);
    currentGame = &game;
    Show(zapperOnPort2);
    EXPECT_EQ(PortDeviceTypes[1], PORT_DEVICE_ZAPPER);
}

TEST_F(InputDialogTest, ADeviceTheGameCannotTakeIsRefusedAndThePreviousOneStays)
{
    game.kind = GAME_KIND_VS;
    HostInput_ApplyGameDefaults(&game);
    currentGame = &game;
    std::string shown;
    PlatTest_OnMessageBox([&](const char *, const char *text, int, int) {
        shown = text;
        return 1;
    });
    Show([&](PlatDlg *d) {
        ASSERT_TRUE(PlatTest_Select(d, INPUTDLG_EXPANSION_LIST, EXP_DEVICE_FAMILY_KEYBOARD,
                                    PLAT_N_SELENDOK));
        // The script has already put the refused device in the list, so the dialog has to move the
        // selection back itself. Label and Configure button must agree with the restored type.
        EXPECT_EQ(PlatList_GetSel(d, INPUTDLG_EXPANSION_LIST), EXP_DEVICE_NONE);
        EXPECT_EQ(Text(d, INPUTDLG_EXPANSION_LABEL), "<none>");
        EXPECT_FALSE(PlatCtl_IsEnabled(d, INPUTDLG_EXPANSION_CONFIGURE));
        // The controller ports still take their devices.
        ASSERT_TRUE(PlatTest_Select(d, INPUTDLG_PORT1_LIST, PORT_DEVICE_ZAPPER, PLAT_N_SELENDOK));
    });
    EXPECT_EQ(shown, "Family Keyboard cannot be attached: A VS UniSystem game has no expansion "
                     "port. The expansion port keeps <none>.");
    // The refusal is logged as well as shown. The log is a ring whose count keeps growing, so the
    // newest message is at (count - 1) modulo MSGLOG_SLOTS; with a count of 1 that is slot 0.
    EXPECT_NE(std::string(messageLog.slots[(messageLog.count - 1) % MSGLOG_SLOTS]).find(
                  "VS UniSystem"),
              std::string::npos);
    EXPECT_EQ(UsrInputType[2], EXP_DEVICE_NONE);
    EXPECT_EQ(activeInputType[2], EXP_DEVICE_NONE);
    EXPECT_EQ(expansionDeviceType, EXP_DEVICE_NONE);
    EXPECT_EQ(UsrInputType[0], PORT_DEVICE_ZAPPER);
    EXPECT_EQ(PortDeviceTypes[0], PORT_DEVICE_ZAPPER);

    // A type outside a port's list is refused for every game.
    EXPECT_NE(HostInput_DeviceRefusal(0, EXP_DEVICE_MAHJONG), nullptr);
    EXPECT_NE(HostInput_DeviceRefusal(2, -1), nullptr);
    game.kind = GAME_KIND_CART;
    EXPECT_EQ(HostInput_DeviceRefusal(2, EXP_DEVICE_FAMILY_KEYBOARD), nullptr);
}

// ---- Configure: the grid each device opens -----------------------------------------------------

TEST_F(InputDialogTest, ConfigureOpensTheDevicesGrid)
{
    struct Case {
        int port, type;
        const char *dialog, *title;
        int buttons;
        const char *first, *last;            // captions of the first and last buttons
    };
    const Case cases[] = {
        {0, PORT_DEVICE_GAMEPAD, "GAMEPADDIALOG", "Gamepad", 20, "A", "Turbo B"},
        {1, PORT_DEVICE_POWERPAD_A, "POWERPADDIALOG", "Power Pad A", 12, "1", "12"},
        {2, EXP_DEVICE_FAMILY_KEYBOARD, "FKBDIALOG", "Family Keyboard", 72, "F1", "DOWN"},
        {2, EXP_DEVICE_SUBOR_KEYBOARD, "SUBORKBDIALOG", "Subor Keyboard", 96, "ESC", "Key 95"},
        {2, EXP_DEVICE_QUIZKING, "QUIZKINGDIALOG", "Quiz King Buzzers", 6, "1", "6"},
        {2, EXP_DEVICE_FAMILY_TRAINER_B, "POWERPADDIALOG", "Family Trainer B", 12, "1", "12"},
    };
    const int configure[3] = {INPUTDLG_PORT1_CONFIGURE, INPUTDLG_PORT2_CONFIGURE,
                              INPUTDLG_EXPANSION_CONFIGURE};
    for (const Case &c : cases) {
        // The type is set directly and then made active, since the active type decides whether
        // Configure is enabled and which grid it opens.
        UsrInputType[c.port] = c.type;
        HostInput_ResetDeviceTypes();
        bool opened = false;
        // This script runs nested inside the click on Configure, while the INPUTCONFIG script is
        // still waiting. The flag is needed because a grid that never opened would otherwise skip
        // all its checks silently.
        PlatTest_OnModal(c.dialog, [&](PlatDlg *g) {
            opened = true;
            EXPECT_STREQ(PlatDlg_GetTitle(g), c.title);
            EXPECT_EQ(Text(g, INPUTDLG_GRID_FIRST), c.first);
            // Grid buttons have consecutive ids from INPUTDLG_GRID_FIRST. For the gamepad's 20
            // buttons the last is first + 19, and first + 20 must not exist, which pins the exact
            // size of the template.
            EXPECT_EQ(Text(g, INPUTDLG_GRID_FIRST + c.buttons - 1), c.last);
            EXPECT_FALSE(PlatCtl_Exists(g, INPUTDLG_GRID_FIRST + c.buttons)) << c.dialog;
            PlatTest_Click(g, INPUTDLG_CLOSE);
        });
        Show([&](PlatDlg *d) { PlatTest_Click(d, configure[c.port]); });
        PlatTest_OnModal(c.dialog, nullptr);
        EXPECT_TRUE(opened) << c.title;
        HostInput_LoadDefaults();
    }
}

TEST_F(InputDialogTest, TheFamilyKeyboardGridShowsItsKeysAndItsReminder)
{
    bool opened = false;
    PlatTest_OnModal("FKBDIALOG", [&](PlatDlg *g) {
        opened = true;
        // Each pair of backslashes in the literal is one character, so the caption read back is
        // three backslashes.
        EXPECT_EQ(Text(g, INPUTDLG_GRID_FIRST + 20), "\\\\\\");   // the yen key
        EXPECT_EQ(Text(g, INPUTDLG_GRID_FIRST + 21), "STP");
        EXPECT_EQ(Text(g, INPUTDLG_GRID_FIRST + 33), "@");
        EXPECT_EQ(Text(g, INPUTDLG_GRID_FIRST + 49), "KANA");
        EXPECT_EQ(Text(g, INPUTDLG_GRID_FIRST + 61), "");          // right of "/"
        EXPECT_EQ(Text(g, INPUTDLG_GRID_FIRST + 64), "SPACE");
    });
    InputDlg_ShowButtonGrid(nullptr, "Family Keyboard", "FKBDIALOG", fkbmap, 72);
    PlatTest_OnModal("FKBDIALOG", nullptr);
    EXPECT_TRUE(opened);
}

TEST_F(InputDialogTest, AGridWithoutATemplateShowsNothingAndChangesNothing)
{
    // The whole table is compared byte by byte with a copy taken before the call, so a change to
    // any field of the six bindings would show.
    ButtonBinding before[6];
    std::memcpy(before, QuizKingButtons, sizeof before);
    InputDlg_ShowButtonGrid(nullptr, "Quiz", "NOSUCHDIALOG", QuizKingButtons, 6);
    EXPECT_EQ(PlatTest_DialogCount(), 0);
    EXPECT_EQ(std::memcmp(before, QuizKingButtons, sizeof before), 0);
}

// Three dialogs nest here: Configure of port 2 opens the pad grid, and its buttons open the
// capture. Port 2's grid edits virtual gamepads 2 and 4, stored in GamePadConfig[1] and
// GamePadConfig[3].
TEST_F(InputDialogTest, TheGamepadGridEditsPadsOneAndThreeAndTheFourScoreBox)
{
    std::vector<std::string> titles;
    PlatTest_OnModal("DWBDIALOG", [&](PlatDlg *c) {
        titles.push_back(PlatDlg_GetTitle(c));
        // The title is added before the size is read, so the first capture sees 1 and presses Z,
        // and the second sees 2 and presses X.
        PlatTest_DlgKey(c, titles.size() == 1 ? KEY_Z : KEY_X);
        PlatTest_Click(c, INPUTDLG_CAPTURE_CLOSE);
    });
    PlatTest_OnModal("GAMEPADDIALOG", [&](PlatDlg *g) {
        EXPECT_EQ(Text(g, INPUTDLG_GAMEPAD_GROUP1), "Virtual Gamepad 2");
        EXPECT_EQ(Text(g, INPUTDLG_GAMEPAD_GROUP2), "Virtual Gamepad 4");
        EXPECT_FALSE(PlatCtl_GetCheck(g, INPUTDLG_NO_FOUR_SCORE));
        PlatTest_Click(g, INPUTDLG_GRID_FIRST + 3);               // pad 2 Start
        // Each group has ten buttons, so the id offset is 10 times the group plus the button:
        // offset 3 reaches GamePadConfig[1][3], and offset 18 reaches GamePadConfig[3][8].
        PlatTest_Click(g, INPUTDLG_GRID_FIRST + 10 + 8);          // pad 4 Turbo A
        PlatTest_Click(g, INPUTDLG_NO_FOUR_SCORE);
        PlatTest_CloseBox(g);                                     // applies the box too
    });
    currentGame = &game;
    Show([&](PlatDlg *d) { PlatTest_Click(d, INPUTDLG_PORT2_CONFIGURE); });
    EXPECT_EQ(titles, (std::vector<std::string>{"Start", "Turbo A"}));
    EXPECT_EQ(GamePadConfig[1][3].count, 1u);
    EXPECT_EQ(GamePadConfig[1][3].code[0], KEY_Z);
    EXPECT_EQ(GamePadConfig[3][8].count, 1u);
    EXPECT_EQ(GamePadConfig[3][8].code[0], KEY_X);
    EXPECT_EQ(GamePadConfig[0][3].code[0], 0x1C) << "pad 1 keeps Enter";
    EXPECT_TRUE(eoptions & EOPT_NO_FOUR_SCORE);
    EXPECT_TRUE(fourScoreDisabled) << "registered with the core as the dialog ends";
    eoptions &= ~EOPT_NO_FOUR_SCORE;
}

// ---- DWBDIALOG -----------------------------------------------------------------------------------

TEST_F(InputDialogTest, CaptureCollectsKeys)
{
    struct Case {
        const char *what;
        ButtonBinding before;
        std::vector<int> keys;               // pressed in turn
        int clickAtEnd;                      // 0: none
        std::vector<uint16_t> after;
        bool closedByInput;                  // the window went before the script ended
    };
    // The rules behind the cases: the first input replaces the old binding, later ones are
    // appended, and the window closes by itself when the fourth is stored or when the input just
    // taken comes again, which is not stored twice. So Q, W, E followed by Z, Z ends as Z alone.
    const Case cases[] = {
        {"the first key replaces a binding of three; the same key again closes",
         Keys({KEY_Q, KEY_W, KEY_E}), {KEY_Z, KEY_Z}, 0, {KEY_Z}, true},
        {"four different keys fill four alternatives and close",
         {}, {KEY_Q, KEY_W, KEY_E, KEY_R}, 0, {KEY_Q, KEY_W, KEY_E, KEY_R}, true},
        {"three keys, then Close", {}, {KEY_Q, KEY_W, KEY_E}, INPUTDLG_CAPTURE_CLOSE,
         {KEY_Q, KEY_W, KEY_E}, false},
        {"Clear, then Close, leaves it empty", Keys({KEY_Q}), {}, INPUTDLG_CAPTURE_CLEAR, {},
         false},
        {"Escape and Enter are keys like any other", {}, {PLAT_DIK_ESCAPE, PLAT_DIK_RETURN,
         PLAT_DIK_RETURN}, 0, {PLAT_DIK_ESCAPE, PLAT_DIK_RETURN}, true},
    };
    for (const Case &c : cases) {
        ButtonBinding b = c.before;
        bool closed = false;
        Capture(&b, [&](PlatDlg *d) {
            for (int key : c.keys)
                PlatTest_DlgKey(d, key);
            // Sampled before any click, so it is true only if the keys themselves closed the
            // window.
            closed = !PlatDlg_IsAlive(d);
            if (c.clickAtEnd) {
                PlatTest_Click(d, c.clickAtEnd);
                if (c.clickAtEnd == INPUTDLG_CAPTURE_CLEAR) {
                    EXPECT_EQ(Text(d, INPUTDLG_CAPTURE_TEXT), "") << c.what;
                }
                PlatTest_Click(d, INPUTDLG_CAPTURE_CLOSE);
            }
        });
        EXPECT_EQ(closed, c.closedByInput) << c.what;
        ASSERT_EQ(b.count, c.after.size()) << c.what;
        for (size_t i = 0; i < c.after.size(); i++) {
            EXPECT_EQ(b.kind[i], BINDING_KIND_KEYBOARD) << c.what;
            EXPECT_EQ(b.code[i], c.after[i]) << c.what;
        }
        EXPECT_EQ(PlatTest_DialogCount(), 0) << c.what;
    }
}

// The texts are collected at three moments: the old binding, Up in place of Q, then a second key
// appended. A key without a name is shown as a three-digit decimal number, so 0x54 reads 084.
TEST_F(InputDialogTest, CaptureShowsTheTitleAndTheBindingAsItGrows)
{
    ButtonBinding b = Keys({KEY_Q});
    std::vector<std::string> shown;
    Capture(&b, [&](PlatDlg *d) {
        EXPECT_STREQ(PlatDlg_GetTitle(d), "Select");
        shown.push_back(Text(d, INPUTDLG_CAPTURE_TEXT));
        PlatTest_DlgKey(d, KEY_UP);
        shown.push_back(Text(d, INPUTDLG_CAPTURE_TEXT));
        PlatTest_DlgKey(d, 0x54);                                // a key without a name
        shown.push_back(Text(d, INPUTDLG_CAPTURE_TEXT));
    }, "Select");
    char up[16] = "";
    // The expected name is asked from the platform, so the test does not depend on how it spells
    // the key.
    ASSERT_TRUE(PlatKey_Name(KEY_UP, up, sizeof up));
    EXPECT_EQ(shown, (std::vector<std::string>{"KB: Q", std::string("KB: ") + up,
                                               std::string("KB: ") + up + ", KB: 084"}));
    EXPECT_EQ(b.code[0], 0xC8) << "Up Arrow carries the extended flag in bit 7";
}

TEST_F(InputDialogTest, DescriptionsOfJoystickInputs)
{
    ButtonBinding b = {};
    // Bit 15 marks an axis, bit 14 its minus direction and the low bits its number: 0xC000 is x-,
    // 0x8001 is y+. Bit 13 marks a hat, with the hat's number above the low four bits and the
    // direction in them, so 0x2023 reads 2:3. A plain 5 is button 5.
    const uint16_t codes[4] = {0xC000, 0x8001, 0x2000 | (2 << 4) | 3, 5};
    for (int i = 0; i < 4; i++) {
        b.kind[i] = BINDING_KIND_JOYSTICK;
        b.device[i] = uint8_t(i == 3 ? JOY_DEVICE_ABSENT : 1);
        b.code[i] = codes[i];
    }
    b.count = 4;
    EXPECT_EQ(Describe(b), "JS 1 axis x-, JS 1 axis y+, JS 1 hat 2:3, JS 255 button 5");
    b.kind[1] = 7;                                               // neither kind: only ", "
    EXPECT_EQ(Describe(b), "JS 1 axis x-, , JS 1 hat 2:3, JS 255 button 5");
    EXPECT_EQ(Describe(ButtonBinding{}), "");
}

TEST_F(InputDialogTest, CaptureTakesJoystickInputsAndAnAxisOnlyAfterItWasCentred)
{
    static const PlatGuid guid = {{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6}};
    int slot = PlatTest_AddPad(&guid, "pad", RANGES_0_65535);
    ASSERT_GE(slot, 0);
    // The pad was added after SetUp had already started input, so the joystick layer is restarted
    // to find it.
    Joy_Shutdown();
    ASSERT_EQ(Joy_Init(), 1);
    PlatJoyState held = Centred();
    held.x = 0;                                                  // pushed left at the opening
    PlatTest_SetPad(slot, &held);

    // Starting with two keys makes "nothing taken yet" visible: the count stays 2 until the first
    // accepted input replaces both.
    ButtonBinding b = Keys({KEY_Q, KEY_W});
    Capture(&b, [&](PlatDlg *d) {
        // The capture looks at the pad only on its timer, so a new pad state has no effect until
        // the next tick.
        auto tick = [&] { ASSERT_TRUE(PlatTest_Tick(d, INPUTDLG_CAPTURE_TIMER)); };
        tick();
        EXPECT_EQ(b.count, 2u) << "an axis resting off-centre is not taken";
        // One tick with the axis centred is what arms it; the same push to 0 that was ignored at
        // the opening is then taken as x-.
        PlatJoyState state = Centred();
        PlatTest_SetPad(slot, &state);
        tick();
        state.x = 0;
        PlatTest_SetPad(slot, &state);
        tick();
        ASSERT_EQ(b.count, 1u);
        EXPECT_EQ(b.code[0], 0xC000);
        // The axis is still held at 0 during this tick, yet only the button is added: an input
        // that stays held is not taken again.
        state.buttons[3] = 0x80;
        PlatTest_SetPad(slot, &state);
        tick();
        EXPECT_EQ(Text(d, INPUTDLG_CAPTURE_TEXT), "JS 0 axis x-, JS 0 button 3");
        PlatTest_DlgKey(d, KEY_Z);                               // keys join in
        // The button has to be seen released before it can count as a new press. It is already the
        // second entry, but Z came in between, so it is stored again as the fourth instead of
        // ending the capture as a direct repeat.
        state.buttons[3] = 0;
        PlatTest_SetPad(slot, &state);
        tick();
        state.buttons[3] = 0x80;
        PlatTest_SetPad(slot, &state);
        tick();                                                  // the fourth input closes
        EXPECT_FALSE(PlatDlg_IsAlive(d));
    });
    ASSERT_EQ(b.count, 4u);
    EXPECT_EQ(b.kind[1], BINDING_KIND_JOYSTICK);
    EXPECT_EQ(b.code[1], 3);
    EXPECT_EQ(b.device[1], 0);
    EXPECT_EQ(std::memcmp(&b.guid[1], &guid, sizeof guid), 0);
    EXPECT_EQ(b.kind[2], BINDING_KIND_KEYBOARD);
    EXPECT_EQ(b.code[2], KEY_Z);
    // The capture bound what the input update now sees.
    PlatJoyState pressed = Centred();
    // With the axis centred and no key pressed, button 3 alone must make the binding active, as
    // any one of its alternatives is enough.
    pressed.buttons[3] = 0x80;
    PlatTest_SetPad(slot, &pressed);
    Joy_ClearPollFlags();
    EXPECT_EQ(HostInput_IsBindingActive(&b), 1);
}

// ---- tolv98.cfg and the command line -------------------------------------------------------------

TEST_F(InputDialogTest, ChoicesAndBindingsSurviveARestart)
{
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/tolv-inputdlg-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/tolv98.cfg";

    PlatTest_OnModal("QUIZKINGDIALOG", [](PlatDlg *g) {
        PlatTest_OnModal("DWBDIALOG", [](PlatDlg *c) {
            // The first X replaces the default binding and the second, a direct repeat, closes the
            // capture.
            PlatTest_DlgKey(c, KEY_X);
            PlatTest_DlgKey(c, KEY_X);
        });
        PlatTest_Click(g, INPUTDLG_GRID_FIRST + 5);
    });
    Show([](PlatDlg *d) {
        PlatTest_Select(d, INPUTDLG_PORT1_LIST, PORT_DEVICE_PADDLE, PLAT_N_SELENDOK);
        PlatTest_Select(d, INPUTDLG_EXPANSION_LIST, EXP_DEVICE_QUIZKING, PLAT_N_SELENDOK);
        PlatTest_Click(d, INPUTDLG_EXPANSION_CONFIGURE);
    });
    ASSERT_EQ(QuizKingButtons[5].code[0], KEY_X);
    ASSERT_EQ(Config_Save(path.c_str(), MAIN_CONFIG_TABLE), 1);

    HostInput_LoadDefaults();                                    // a new run
    // The default must be back before the file is loaded; only then does finding X afterwards
    // prove that it came from the file.
    ASSERT_EQ(QuizKingButtons[5].code[0], 0x15);
    ASSERT_EQ(Config_Load(path.c_str(), MAIN_CONFIG_TABLE), 1);
    HostInput_SanitizeSettings();
    EXPECT_EQ(UsrInputType[0], PORT_DEVICE_PADDLE);
    EXPECT_EQ(UsrInputType[2], EXP_DEVICE_QUIZKING);
    EXPECT_EQ(QuizKingButtons[5].count, 1u);
    EXPECT_EQ(QuizKingButtons[5].code[0], KEY_X);
    EXPECT_EQ(QuizKingButtons[4].code[0], 0x14) << "the others keep their keys";
    std::filesystem::remove_all(dir);
}

TEST_F(InputDialogTest, TheCommandLineChoosesDevices)
{
    const char *argv[] = {"tolvane", "-input2", "zapper", "-fcexp", "fkb", "-input1", "fkb",
                          "game.nes"};
    // The count before the call is also the index of the next message, so the slot checked below
    // is that of the one message expected. The other two options are accepted without logging
    // anything.
    int before = messageLog.count;
    EXPECT_STREQ(App_ParseCommandLine(8, (char **)argv), "game.nes");
    EXPECT_EQ(UsrInputType[0], PORT_DEVICE_GAMEPAD) << "a port takes no keyboard";
    EXPECT_EQ(UsrInputType[1], PORT_DEVICE_ZAPPER);
    EXPECT_EQ(UsrInputType[2], EXP_DEVICE_FAMILY_KEYBOARD);
    ASSERT_EQ(messageLog.count, before + 1);
    EXPECT_NE(std::string(messageLog.slots[before % MSGLOG_SLOTS]).find("-input1: \"fkb\""),
              std::string::npos);
}

TEST_F(InputDialogTest, TheMenuItemOpensTheDialog)
{
    bool opened = false;
    // The flag is the only evidence that the menu command reached the dialog, as the script does
    // nothing else and the dialog ends when it returns.
    PlatTest_OnModal("INPUTCONFIG", [&](PlatDlg *) { opened = true; });
    MainWindow_Command(MENU_INPUT);
    PlatTest_OnModal("INPUTCONFIG", nullptr);
    EXPECT_TRUE(opened);
}

} // namespace
