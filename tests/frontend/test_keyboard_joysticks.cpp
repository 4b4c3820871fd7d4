// Joysticks: the table of open devices, axis and hat decoding, the binding test with its
// GUID resolution, joystick bindings reaching the pad bytes, and capture.
#include <gtest/gtest.h>

#include <cstring>

#include "core/host.h"
#include "core/input/input.h"
#include "frontend/keyboard_joysticks.h"
#include "frontend/host_input.h"
#include "platform/plat.h"
#include "platform/plat_input.h"
#include "platform/plat_test.h"

// Puts fake pads into the platform test layer and checks what the joystick code makes of them,
// from raw hat and axis values to bindings, capture and the pad bytes. Pads are added before
// Joy_Init, which fills joystickTable. A binding names its pad by GUID and must be resolved to a
// table index before it is read. The table is global, so the fixture closes the joysticks around
// each test.
static PlatGuid Guid(uint8_t id)
{
    PlatGuid guid = {};
    guid.b[0] = 0xA5;
    guid.b[15] = id;
    return guid;
}

// The same ids with an address, for the calls that take a pointer.
static const PlatGuid *GuidAt(uint8_t id)
{
    // Static, with one entry per id, so a returned pointer stays valid and two ids can be in use
    // at once.
    static PlatGuid guids[256];
    guids[id] = Guid(id);
    return &guids[id];
}

static const int32_t RANGES_0_65535[6] = {0, 65535, 0, 65535, 0, 65535};

static PlatJoyState Centred(void)
{
    // 32768 lies just past the middle of 0..65535. The hats need an explicit all-ones value,
    // because a zeroed hat would read as direction 0, up.
    PlatJoyState state = {};
    state.x = state.y = state.z = 32768;
    for (uint32_t &pov : state.pov)
        pov = 0xFFFFFFFFu;
    return state;
}

// The code selects the input: a plain number is a button, 0x2000 | hat << 4 | direction is a hat,
// and 0x8000 | axis is an axis, with 0x4000 added for its negative side. The device index stays 0
// until the binding is resolved.
static ButtonBinding JoyBinding(const PlatGuid &guid, uint16_t code)
{
    ButtonBinding b = {};
    b.kind[0] = BINDING_KIND_JOYSTICK;
    b.code[0] = code;
    b.guid[0] = guid;
    b.count = 1;
    return b;
}

class JoystickTest : public testing::Test {
protected:
    void SetUp() override
    {
        PlatTest_Reset();
        Host_InstallHeadless();
        ASSERT_TRUE(PlatWin_Create("Tolvane", 256, 240));
        Joy_Shutdown();
    }
    void TearDown() override
    {
        Joy_Shutdown();
        PlatWin_Destroy();
    }

    // Reads the binding as a fresh input update would.
    static int Active(const ButtonBinding &b)
    {
        // Clears the flags first so that a state set since the last call is read from the device.
        Joy_ClearPollFlags();
        return Joy_IsBindingActive(&b);
    }
};

TEST(JoystickDecoding, PovDirections)
{
    // Values are hundredths of a degree; directions run 0 up, 1 right, 2 down, 3 left. Mode -1
    // picks the nearest one, with 4500 going to 1. Modes 0 and 1 pick the lower and upper
    // neighbour of a diagonal, so 3000 gives 0 in one and 1 in the other.
    struct Case {
        int32_t value;
        int mode;
        int direction;
    };
    const Case cases[] = {
        {4500, -1, 1},  {31500, -1, 0}, {0, -1, 0},    {13500, -1, 2}, {22500, -1, 3},
        {3000, 0, 0},   {3000, 1, 1},   {2249, 1, 0},  {6751, 0, 1},   {27000, 0, 3},
        {33000, 1, 0},  {-1, -1, POV_CENTRED},         {0x0000FFFF, 0, POV_CENTRED},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Joy_PovDirection(c.value, c.mode), c.direction)
            << "value " << c.value << " mode " << c.mode;
}

TEST(JoystickDecoding, AxisPositionSpansPlusMinus131072)
{
    EXPECT_EQ(Joy_AxisPosition(0, 0, 65535), -131072);
    EXPECT_EQ(Joy_AxisPosition(65535, 0, 65535), 131072);
    // 16383 * 262144 / 65535 truncates to 65532, and less 131072 that is -65540. 16384 gives 65537
    // and so -65535. The two straddle -65536, half of the travel.
    EXPECT_EQ(Joy_AxisPosition(16383, 0, 65535), -65540);
    EXPECT_EQ(Joy_AxisPosition(16384, 0, 65535), -65535);
    EXPECT_EQ(Joy_AxisPosition(-32768, -32768, 32767), -131072);
    // A range of zero width gives the centre.
    EXPECT_EQ(Joy_AxisPosition(5, 7, 7), 0);
}

TEST_F(JoystickTest, AxisHatAndButtonCodesFollowTheState)
{
    int slot = PlatTest_AddPad(GuidAt(1), "pad", RANGES_0_65535);
    ASSERT_GE(slot, 0);
    ASSERT_EQ(Joy_Init(), 1);
    ASSERT_EQ(joystickTable.count, 1);
    EXPECT_EQ(joystickTable.joy[0].rangeMax[0], 65535);

    ButtonBinding left = JoyBinding(Guid(1), 0xC000), right = JoyBinding(Guid(1), 0x8000);
    ButtonBinding hatRight = JoyBinding(Guid(1), 0x2001), button = JoyBinding(Guid(1), 100);
    ButtonBinding zDown = JoyBinding(Guid(1), 0xC002);
    for (ButtonBinding *b : {&left, &right, &hatRight, &button, &zDown})
        Joy_ResolveBinding(b);
    EXPECT_EQ(left.device[0], 0);

    struct Case {
        int32_t x;
        int leftActive, rightActive;
    };
    // An axis counts as pressed from about half deflection: 16383 and 49152 are the first active
    // values on either side.
    const Case axisCases[] = {
        {0, 1, 0}, {16383, 1, 0}, {16384, 0, 0}, {32768, 0, 0}, {49151, 0, 0},
        {49152, 0, 1}, {65535, 0, 1},
    };
    PlatJoyState state = Centred();
    for (const Case &c : axisCases) {
        state.x = c.x;
        PlatTest_SetPad(slot, &state);
        EXPECT_EQ(Active(left), c.leftActive) << "x " << c.x;
        EXPECT_EQ(Active(right), c.rightActive) << "x " << c.x;
    }

    state = Centred();
    state.pov[0] = 4500;                         // up-right: both neighbours match
    state.buttons[100] = 0x80;
    state.z = 0;
    PlatTest_SetPad(slot, &state);
    EXPECT_EQ(Active(hatRight), 1);
    EXPECT_EQ(Active(button), 1);
    EXPECT_EQ(Active(zDown), 1);
    state.pov[0] = 18000;
    state.buttons[100] = 0x7F;                   // bit 7 clear: up
    PlatTest_SetPad(slot, &state);
    EXPECT_EQ(Active(hatRight), 0);
    EXPECT_EQ(Active(button), 0);
}

// Both bindings use button 3, so only the GUID tells them apart. The absent one must not fall back
// to a pad that happens to be open.
TEST_F(JoystickTest, BindingsFollowTheirJoystickWhateverThePlugOrder)
{
    int second = PlatTest_AddPad(GuidAt(2), "two", RANGES_0_65535);
    PlatTest_AddPad(GuidAt(1), "one", RANGES_0_65535);
    ASSERT_EQ(Joy_Init(), 1);
    ButtonBinding b = JoyBinding(Guid(2), 3);
    ButtonBinding absent = JoyBinding(Guid(9), 3);
    Joy_ResolveBinding(&b);
    Joy_ResolveBinding(&absent);
    EXPECT_EQ(absent.device[0], JOY_DEVICE_ABSENT);
    PlatJoyState state = Centred();
    state.buttons[3] = 0x80;
    PlatTest_SetPad(second, &state);
    EXPECT_EQ(Active(b), 1);
    EXPECT_EQ(Active(absent), 0);
}

TEST_F(JoystickTest, AnUnreadableJoystickReadsInactive)
{
    int slot = PlatTest_AddPad(GuidAt(1), "pad", RANGES_0_65535);
    ASSERT_EQ(Joy_Init(), 1);
    ButtonBinding b = JoyBinding(Guid(1), 0);
    Joy_ResolveBinding(&b);
    PlatJoyState state = Centred();
    state.buttons[0] = 0x80;
    PlatTest_SetPad(slot, &state);
    // The button is down throughout, so a 0 here can come only from the failed read.
    PlatTest_FailNext(PLAT_OP_PAD_READ, PLAT_FAIL);
    EXPECT_EQ(Active(b), 0);
    // A lost device is acquired again and read.
    PlatTest_FailNext(PLAT_OP_PAD_READ, PLAT_LOST);
    EXPECT_EQ(Active(b), 1);
    PlatTest_RemovePad(slot);
    EXPECT_EQ(Active(b), 0);
}

// One pad more than the table holds: the extra one is left out and Joy_Init still succeeds.
TEST_F(JoystickTest, AtMost32JoysticksAreOpened)
{
    for (int i = 0; i < 33; i++)
        PlatTest_AddPad(GuidAt(uint8_t(i)), "pad", RANGES_0_65535);
    ASSERT_EQ(Joy_Init(), 1);
    EXPECT_EQ(joystickTable.count, JOY_MAX);
}

TEST_F(JoystickTest, CaptureReportsButtonsHatsAndCentredAxes)
{
    int slot = PlatTest_AddPad(GuidAt(7), "pad", RANGES_0_65535);
    PlatJoyState state = Centred();
    state.x = 60000;                             // resting off centre
    PlatTest_SetPad(slot, &state);
    ASSERT_EQ(Joy_Init(), 1);
    Joy_BeginCapture();
    PlatGuid guid;
    // Starts at a value no pad here has, so the later 0 shows that the call wrote it.
    uint8_t number = 99;
    uint16_t code = 0;
    EXPECT_EQ(Joy_PollCapture(&guid, &number, &code), 0);   // never armed: not reported

    state.buttons[5] = 0x80;
    PlatTest_SetPad(slot, &state);
    ASSERT_EQ(Joy_PollCapture(&guid, &number, &code), 1);
    EXPECT_EQ(code, 5);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(std::memcmp(&guid, GuidAt(7), sizeof guid), 0);
    EXPECT_EQ(Joy_PollCapture(&guid, &number, &code), 0);   // still held: nothing new

    // X arms only inside 24576..40959 (|p| <= 32768), then reports its deflection.
    state.x = 40960;
    PlatTest_SetPad(slot, &state);
    EXPECT_EQ(Joy_PollCapture(&guid, &number, &code), 0);
    state.x = 0;
    PlatTest_SetPad(slot, &state);
    // 40960 maps to 32770, just over the arming limit, so this full deflection goes unreported.
    // 40959 maps to 32766 and arms the axis.
    EXPECT_EQ(Joy_PollCapture(&guid, &number, &code), 0);
    state.x = 40959;
    PlatTest_SetPad(slot, &state);
    EXPECT_EQ(Joy_PollCapture(&guid, &number, &code), 0);
    state.x = 0;
    PlatTest_SetPad(slot, &state);
    ASSERT_EQ(Joy_PollCapture(&guid, &number, &code), 1);
    EXPECT_EQ(code, 0xC000);

    // X is still deflected and button 5 still down, but both were already reported, so the hat is
    // the next new input.
    state.pov[2] = 27000;
    PlatTest_SetPad(slot, &state);
    ASSERT_EQ(Joy_PollCapture(&guid, &number, &code), 1);
    EXPECT_EQ(code, 0x2000 | 2 << 4 | 3);
    Joy_EndCapture();
}

// A joystick bound to a pad button presses it in the gamepad word and the pad bytes.
TEST_F(JoystickTest, JoystickBindingsReachThePadBytes)
{
    int slot = PlatTest_AddPad(GuidAt(3), "pad", RANGES_0_65535);
    // The defaults are loaded first because they would otherwise replace the bindings set below.
    HostInput_Shutdown();
    HostInput_LoadDefaults();
    GamePadConfig[1][0] = JoyBinding(Guid(3), 0);       // pad 2 A: button 0
    GamePadConfig[1][7] = JoyBinding(Guid(3), 0x8000);  // pad 2 Right: X positive
    HostInput_CreateDirectInput();
    HostInput_Init();
    HostInput_ResetDeviceTypes();
    HostInput_AttachDevices();
    PlatJoyState state = Centred();
    state.buttons[0] = 0x80;
    state.x = 65535;
    PlatTest_SetPad(slot, &state);
    // Control passes in two steps: this call fills GamepadWord from the devices, then
    // Input_StartFrame carries it into PadBytes.
    HostInput_UpdateFrame();
    EXPECT_EQ(GamepadWord[1], PAD_A | PAD_RIGHT);
    Input_StartFrame();
    EXPECT_EQ(PadBytes[1], PAD_A | PAD_RIGHT);
    HostInput_Shutdown();
}
