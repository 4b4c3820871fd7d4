// Host input wiring: default bindings reaching the gamepad word and the core's pad bytes,
// turbo buttons on alternate frames, the other devices' buffers, device types and options.
#include <gtest/gtest.h>

#include <cstring>

#include "core/driver.h"
#include "core/host.h"
#include "core/input/input.h"
#include "frontend/keyboard_joysticks.h"
#include "frontend/host_input.h"
#include "platform/plat.h"
#include "platform/plat_input.h"
#include "platform/plat_test.h"

// Simulated key presses go through the host input layer, and the tests compare the device buffers
// that come out. A test presses scan codes with PlatTest_Key, and HostInput_UpdateFrame then
// rebuilds the pad words and the buffers of the other active devices from the bindings. Bindings,
// device types and buffers are globals, so SetUp puts them into a known state: host and window
// first, then default bindings, the keyboard, and the attached devices. The table test at the end
// needs no fixture, as it only compares names and sizes of configuration entries.
class HostInputTest : public testing::Test {
protected:
    void SetUp() override
    {
        PlatTest_Reset();
        Host_InstallHeadless();
        ASSERT_TRUE(PlatWin_Create("Tolvane", 256, 240));
        HostInput_Shutdown();
        // The views are global and would otherwise carry key states from one test into the next.
        keyboardViews = KeyboardViews{};
        HostInput_LoadDefaults();
        ASSERT_EQ(HostInput_CreateDirectInput(), 1);
        HostInput_Init();
        HostInput_ResetDeviceTypes();
        HostInput_AttachDevices();
        // These globals are set by hand because tests compare or change them; parity 0 is the
        // phase in which turbo buttons are up.
        std::memset(GamepadWord, 0, sizeof GamepadWord);
        frameParity = 0;
        familyKeyboardEnabled = 0;
    }
    void TearDown() override
    {
        HostInput_Shutdown();
        PlatWin_Destroy();
        // Both ports and the expansion slot go back to no device, so a later test in the same
        // process does not inherit those attached here.
        Input_SetPort(0, PORT_DEVICE_NONE, nullptr, 0);
        Input_SetPort(1, PORT_DEVICE_NONE, nullptr, 0);
        Input_SetExpansion(EXP_DEVICE_NONE, nullptr, 0);
    }
};

TEST_F(HostInputTest, DefaultKeysPressPadOneButtonsAndReachThePadBytes)
{
    struct Case {
        int dik;
        uint8_t bit;
    };
    // The codes are DirectInput scan codes: Left Alt, Left Ctrl, Tab, Enter and the four arrows.
    const Case cases[] = {
        {0x38, PAD_A},     {0x1D, PAD_B},    {0x0F, PAD_SELECT}, {0x1C, PAD_START},
        {0xC8, PAD_UP},    {0xD0, PAD_DOWN}, {0xCB, PAD_LEFT},   {0xCD, PAD_RIGHT},
    };
    for (const Case &c : cases) {
        PlatTest_Key(c.dik, true);
        HostInput_UpdateFrame();
        // Comparing the whole word, not one bit, also proves that no other button is pressed. That
        // is why each key is released before the next round.
        EXPECT_EQ(GamepadWord[0], c.bit) << "key " << c.dik;
        EXPECT_EQ(GamepadWord[1] | GamepadWord[2] | GamepadWord[3], 0);
        // The core copies the word into its pad registers at the start of a frame.
        Input_StartFrame();
        EXPECT_EQ(PadBytes[0], c.bit) << "key " << c.dik;
        PlatTest_Key(c.dik, false);
    }
    HostInput_UpdateFrame();
    EXPECT_EQ(GamepadWord[0], 0);
}

TEST_F(HostInputTest, TurboButtonsPressOnAlternateFramesOnly)
{
    Binding_SetKey(&GamePadConfig[0][8], 0x2C);   // Turbo A: Z
    Binding_SetKey(&GamePadConfig[0][9], 0x2D);   // Turbo B: X
    PlatTest_Key(0x2C, true);
    PlatTest_Key(0x2D, true);
    for (int frame = 0; frame < 6; frame++) {
        // Parity is 0 on frames 0, 2 and 4, which must give an empty word, and 1 on frames 1, 3
        // and 5, which must give A and B together.
        frameParity = frame & 1;
        HostInput_UpdateFrame();
        EXPECT_EQ(GamepadWord[0], frameParity ? (PAD_A | PAD_B) : 0) << "frame " << frame;
    }
    // A held with Turbo A: A every frame.
    PlatTest_Key(0x38, true);
    for (int frame = 0; frame < 4; frame++) {
        frameParity = frame & 1;
        HostInput_UpdateFrame();
        // Only the A bit is tested: Turbo B is still held, so B comes and goes in the same word.
        EXPECT_TRUE(GamepadWord[0] & PAD_A) << "frame " << frame;
    }
}

TEST_F(HostInputTest, SeveralAlternativesAndPadsAreTestedIndependently)
{
    ButtonBinding &start2 = GamePadConfig[1][3];
    Binding_SetKey(&start2, 0x39);               // pad 2 Start: Space, or ...
    // The second alternative is written straight into slot 1, and count tells the input code to
    // look at both slots.
    start2.kind[1] = BINDING_KIND_KEYBOARD;
    start2.code[1] = 0x1C;                       // ... Enter (also pad 1's Start)
    start2.count = 2;
    PlatTest_Key(0x1C, true);
    HostInput_UpdateFrame();
    EXPECT_EQ(GamepadWord[0], PAD_START);
    EXPECT_EQ(GamepadWord[1], PAD_START);
    PlatTest_Key(0x1C, false);
    PlatTest_Key(0x39, true);
    HostInput_UpdateFrame();
    // Space is bound on pad 2 alone, so pad 1 goes quiet while pad 2 keeps Start through its other
    // alternative.
    EXPECT_EQ(GamepadWord[0], 0);
    EXPECT_EQ(GamepadWord[1], PAD_START);
}

TEST_F(HostInputTest, KeysTypedIntoADialogLeaveThePadAlone)
{
    PlatTest_SetTextInput(true);
    PlatTest_Key(0x1C, true);
    HostInput_UpdateFrame();
    EXPECT_EQ(GamepadWord[0], 0);
}

TEST_F(HostInputTest, ExpansionDevicesRebuildTheirBuffers)
{
    // Index 2 is the expansion slot. The user's choice takes effect only through
    // HostInput_ResetDeviceTypes. Buzzer 3 is bit 2, hence 1 << 2 = 0x04.
    UsrInputType[2] = EXP_DEVICE_QUIZKING;
    HostInput_ResetDeviceTypes();
    PlatTest_Key(0x12, true);                    // E: buzzer 3
    HostInput_UpdateFrame();
    EXPECT_EQ(quizKingByte, 0x04);

    // The Family Keyboard follows the keys only while Scroll Lock lets it.
    UsrInputType[2] = EXP_DEVICE_FAMILY_KEYBOARD;
    HostInput_ResetDeviceTypes();
    std::memset(familyKeyboardKeys, 0, sizeof familyKeyboardKeys);
    HostInput_UpdateFrame();
    EXPECT_EQ(familyKeyboardKeys[25], 0);        // E is key 25 (after F1-F8, 1-0, 5 keys, Q W)
    familyKeyboardEnabled = 1;
    HostInput_UpdateFrame();
    EXPECT_EQ(familyKeyboardKeys[25], 1);
    familyKeyboardEnabled = 0;
    PlatTest_Key(0x12, false);
    HostInput_UpdateFrame();
    EXPECT_EQ(familyKeyboardKeys[25], 1);        // kept while disabled
}

// A Power Pad mat reads the twelve bindings of its own port.
TEST_F(HostInputTest, PowerPadWordsFollowTheirPortsBindings)
{
    // The active types are set directly, without HostInput_ResetDeviceTypes, which would put the
    // user's types back.
    activeInputType[0] = PORT_DEVICE_POWERPAD_A;
    activeInputType[1] = PORT_DEVICE_POWERPAD_B;
    Binding_SetKey(&powerpadsc[1][11], 0x39);    // port 2 button 12: Space
    PlatTest_Key(0x18, true);                    // O: button 1 on port 1 only
    PlatTest_Key(0x39, true);
    HostInput_UpdateFrame();
    EXPECT_EQ(powerPadWords[0], 0x001u);
    // Button n is bit n - 1. Space gives bit 11 (0x800) on port 2, and O gives bit 0 on both
    // ports, so this word is 0x800 | 0x001 = 0x801.
    EXPECT_EQ(powerPadWords[1], 0x801u);
    PlatTest_Key(0x18, false);
    PlatTest_Key(0x39, false);
    HostInput_UpdateFrame();
    EXPECT_EQ(powerPadWords[0] | powerPadWords[1], 0u);
}

TEST_F(HostInputTest, GameWantsItsDevicesAndTheNextGameGetsTheUsersAgain)
{
    LoadedGame game = {};
    // -1 means that the game asks for no particular device, so the user's type stays in force.
    game.port1Device = -1;
    game.port2Device = PORT_DEVICE_ZAPPER;
    game.expansionDevice = -1;
    HostInput_ApplyGameDefaults(&game);
    EXPECT_EQ(activeInputType[0], PORT_DEVICE_GAMEPAD);
    EXPECT_EQ(activeInputType[1], PORT_DEVICE_ZAPPER);
    // The game's wish changes the active type only. Because UsrInputType is untouched, the second
    // call can return to it.
    EXPECT_EQ(UsrInputType[1], PORT_DEVICE_GAMEPAD);
    game.port2Device = -1;
    HostInput_ApplyGameDefaults(&game);
    EXPECT_EQ(activeInputType[1], PORT_DEVICE_GAMEPAD);
    EXPECT_EQ(PortDeviceTypes[0], PORT_DEVICE_GAMEPAD);
}

TEST_F(HostInputTest, OptionsSetTheUserTypesByName)
{
    HostInput_ParsePort1Option("zapper");
    EXPECT_EQ(UsrInputType[0], PORT_DEVICE_ZAPPER);
    HostInput_ParsePort1Option("joystick");      // no such name: unchanged
    EXPECT_EQ(UsrInputType[0], PORT_DEVICE_ZAPPER);
    HostInput_ParsePort2Option("powerpadb");
    EXPECT_EQ(UsrInputType[1], PORT_DEVICE_POWERPAD_B);
    HostInput_ParseExpansionOption("oekakids");
    EXPECT_EQ(UsrInputType[2], EXP_DEVICE_OEKAKIDS);
    HostInput_ParseExpansionOption("4player");
    EXPECT_EQ(UsrInputType[2], EXP_DEVICE_FOURPLAYER);
}

// Bindings come from the configuration file as raw bytes.
TEST_F(HostInputTest, BadStoredBindingsAndTypesAreMadeSafe)
{
    ButtonBinding &b = GamePadConfig[0][0];
    std::memset(&b, 0, sizeof b);
    // The count claims more alternatives than are usable, and only slot 1 holds a valid one.
    // Cleaning drops the others and moves the survivor down to slot 0, so the count becomes 1.
    b.count = 9;
    b.kind[0] = BINDING_KIND_JOYSTICK;
    b.code[0] = 0x8005;                          // axis 5: no such axis
    b.kind[1] = BINDING_KIND_KEYBOARD;
    b.code[1] = 0x38;
    b.kind[2] = BINDING_KIND_JOYSTICK;
    b.code[2] = 0x2043;                          // hat 4: no such hat
    b.kind[3] = 7;                               // no such kind
    UsrInputType[0] = 40;
    UsrInputType[2] = -3;
    HostInput_SanitizeSettings();
    EXPECT_EQ(b.count, 1u);
    EXPECT_EQ(b.kind[0], BINDING_KIND_KEYBOARD);
    EXPECT_EQ(b.code[0], 0x38);
    EXPECT_EQ(UsrInputType[0], PORT_DEVICE_GAMEPAD);
    EXPECT_EQ(UsrInputType[2], EXP_DEVICE_NONE);
    // The repaired binding must also work: Left Alt still presses A from its new slot.
    PlatTest_Key(0x38, true);
    HostInput_UpdateFrame();
    EXPECT_EQ(GamepadWord[0], PAD_A);
}

TEST(HostInputTables, StoredSizesMatchTheFileLayout)
{
    struct Row {
        const char *name;
        uint32_t size;
    };
    // UsrInputType is three 4-byte integers. The other sizes are multiples of 84, the bytes of one
    // binding: powerpadsc is 2 ports x 12 buttons x 84 = 2016, GamePadConfig 4 pads x 10 buttons x
    // 84 = 3360.
    const Row rows[] = {
        {"UsrInputType", 12},     {"powerpadsc", 2016},     {"QuizKingButtons", 504},
        {"FTrainerButtons", 1008}, {"HyperShotButtons", 336}, {"MahjongButtons", 1764},
        {"GamePadConfig", 3360},  {"fkbmap", 6048},         {"suborkbmap", 8064},
    };
    int i = 0;
    for (const Row &row : rows) {
        // The rows must come in the same order as the table. Stopping at a null name keeps the
        // loop from running past the end of a table that is too short.
        ASSERT_NE(INPUT_CONFIG_TABLE[i].name, nullptr);
        EXPECT_STREQ(INPUT_CONFIG_TABLE[i].name, row.name);
        EXPECT_EQ(INPUT_CONFIG_TABLE[i].size, row.size) << row.name;
        i++;
    }
    // After the nine rows the closing entry must follow, so an added table entry fails here until
    // it gets a row.
    EXPECT_EQ(INPUT_CONFIG_TABLE[i].variable, nullptr);
}
