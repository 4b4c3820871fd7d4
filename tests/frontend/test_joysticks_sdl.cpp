// A virtual SDL joystick bound to pad 1 presses its buttons in the gamepad word.
#include <gtest/gtest.h>
#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "core/host.h"
#include "core/input/input.h"
#include "frontend/keyboard_joysticks.h"
#include "frontend/host_input.h"
#include "platform/plat.h"
#include "platform/plat_input.h"

// Expects user to point to a PlatGuid and copies the GUID there by value, so the caller keeps it
// after the callback returns.
static bool FirstPad(const PlatGuid *guid, const char *name, void *user)
{
    (void)name;
    *(PlatGuid *)user = *guid;
    return false;
}

TEST(JoystickSdl, VirtualJoystickPressesPadButtons)
{
    // SDL reads both variables when its video and audio subsystems start, so they must be set
    // before Plat_Init; the 1 replaces a value already in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(Plat_Init(0, nullptr));
    Host_InstallHeadless();
    ASSERT_TRUE(PlatWin_Create("Tolvane", 256, 240));
    PlatWin_Show(false);

    SDL_VirtualJoystickDesc desc;
    std::memset(&desc, 0, sizeof desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = 2;
    desc.nbuttons = 8;
    desc.nhats = 1;
    desc.name = "Tolvane test pad";
    int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    PlatGuid guid;
    ASSERT_GE(PlatPad_Enumerate(FirstPad, &guid), 1);

    HostInput_LoadDefaults();
    // A reference, so the device number checked further down is read from the live table. Entry 0
    // keeps its default key and the joystick goes in entry 1, hence a count of 2.
    ButtonBinding &a = GamePadConfig[0][0];
    a.kind[1] = BINDING_KIND_JOYSTICK;
    a.code[1] = 2;                               // button 2, beside Left Alt
    a.guid[1] = guid;
    a.count = 2;
    ButtonBinding &left = GamePadConfig[0][6];
    // Clearing the binding drops its defaults, leaving the hat as the only source for this button.
    left = ButtonBinding{};
    left.kind[0] = BINDING_KIND_JOYSTICK;
    left.code[0] = 0x2003;                       // hat 0 left
    left.guid[0] = guid;
    left.count = 1;
    ButtonBinding &down = GamePadConfig[0][5];
    down = ButtonBinding{};
    down.kind[0] = BINDING_KIND_JOYSTICK;
    down.code[0] = 0x8001;                       // Y towards its maximum
    down.guid[0] = guid;
    down.count = 1;
    ASSERT_EQ(HostInput_CreateDirectInput(), 1);
    HostInput_Init();
    ASSERT_GE(joystickTable.count, 1);
    EXPECT_EQ(a.device[1], 0);
    HostInput_ResetDeviceTypes();
    HostInput_AttachDevices();

    // SDL finds a joystick by instance ID only once it has been opened, so this lookup must follow
    // the device setup above.
    SDL_Joystick *js = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
    ASSERT_NE(js, nullptr);
    SDL_JoystickSetVirtualButton(js, 2, 1);
    // A diagonal: the left binding has to match although the up bit is set too, and up must not
    // appear in the word.
    SDL_JoystickSetVirtualHat(js, 0, SDL_HAT_LEFTUP);
    SDL_JoystickSetVirtualAxis(js, 1, 32767);
    // The setters only store the new values; this update carries them into the joystick's state.
    SDL_JoystickUpdate();
    PlatEvent event;
    while (Plat_PollEvent(&event)) {
    }
    HostInput_UpdateFrame();
    EXPECT_EQ(GamepadWord[0], PAD_A | PAD_LEFT | PAD_DOWN);
    Input_StartFrame();
    EXPECT_EQ(PadBytes[0], PAD_A | PAD_LEFT | PAD_DOWN);

    // Letting go of all three inputs must bring the word back to 0, so no press is latched.
    SDL_JoystickSetVirtualButton(js, 2, 0);
    SDL_JoystickSetVirtualHat(js, 0, SDL_HAT_CENTERED);
    SDL_JoystickSetVirtualAxis(js, 1, 0);
    SDL_JoystickUpdate();
    HostInput_UpdateFrame();
    EXPECT_EQ(GamepadWord[0], 0);

    HostInput_Shutdown();
    Input_SetPort(0, PORT_DEVICE_NONE, nullptr, 0);
    Input_SetPort(1, PORT_DEVICE_NONE, nullptr, 0);
    SDL_JoystickDetachVirtual(index);
    PlatWin_Destroy();
    Plat_Shutdown();
}
