#pragma once
// Host input wiring: the user's device types and those in use for the loaded game, one
// input buffer per emulated device (the core keeps pointers to them and reads them at
// the start of every frame), the binding tables with their defaults, and the per-update
// step that polls the keyboard and joysticks, runs the hot keys and rebuilds the buffers.

#include <cstdint>

#include "frontend/common/config_file.h"
#include "frontend/common/options.h"
#include "frontend/keyboard_joysticks.h"

struct LoadedGame;

// ---- Device types --------------------------------------------------------------------

// Port 1, port 2, expansion port; {1, 1, 0}; stored as "InputType" and UsrInputType.
extern int UsrInputType[3];
// The types registered with the core for the loaded game.
extern int activeInputType[3];

// ---- Input buffers (the layouts the core's devices read) --------------------------------

// Byte k = pad k + 1; bits 0-7 A, B, Select, Start, Up, Down, Left, Right.
extern uint8_t GamepadWord[4];
extern uint32_t powerPadWords[2];            // per port, bit i = mat button i + 1
extern uint32_t familyTrainerWord;           // bit i = mat button i + 1
extern uint8_t quizKingByte;                 // bits 0-5 = buzzers 1-6
extern uint8_t hyperShotByte;                // bits 0-3
extern uint32_t mahjongWord;                 // bits 0-20
extern uint8_t topRiderByte;                 // bits 0-7
extern uint8_t familyKeyboardKeys[72];       // 1 = key down
extern uint8_t suborKeyboardKeys[96];
extern uint8_t barcodeCardText[16];          // never filled by the front end

// The mouse as the pointer devices (zapper, paddle, light gun, tablet) read it.
struct ZapperMouseSample {
    int32_t x, y;                            // console pixels
    uint32_t buttons;                        // bit 0 left, bit 1 right
};
extern ZapperMouseSample pointerSample;
// The display's full-screen flag, the attribute of the zapper, light gun and tablet.
extern int pointerAttribute;
// Set while Scroll Lock lets the keyboard reach an emulated Family or Subor keyboard
// (the main window toggles it); while clear their key arrays keep their contents.
extern int familyKeyboardEnabled;

// Filled by the front end; a null slot is skipped.
// Refreshes the pointer sample from the mouse while a pointer device is in use.
extern void (*HostInputPointerPoll)(ZapperMouseSample *sample);

// ---- Binding tables ------------------------------------------------------------------------

constexpr int GAMEPAD_BUTTONS = 10;          // A B Select Start Up Down Left Right TurboA TurboB
extern ButtonBinding GamePadConfig[4][GAMEPAD_BUTTONS];
extern ButtonBinding powerpadsc[2][12];
extern ButtonBinding FTrainerButtons[12];
extern ButtonBinding QuizKingButtons[6];
extern ButtonBinding HyperShotButtons[4];
extern ButtonBinding MahjongButtons[21];
extern ButtonBinding TopRiderButtons[8];     // built in, never stored
extern ButtonBinding fkbmap[72];
extern ButtonBinding suborkbmap[96];

// UsrInputType and the eight stored binding tables, linked from the main table.
extern const ConfigEntry INPUT_CONFIG_TABLE[];
// "-input1", "-input2", "-fcexp".
extern const ArgOption INPUT_OPTION_TABLE[];

// Every binding table and the user types back to their defaults.
void HostInput_LoadDefaults(void);
// Bindings read from the configuration made safe (count, codes); types out of range
// back to their defaults.
void HostInput_SanitizeSettings(void);

// ---- Operations ------------------------------------------------------------------------

// The input object; 1 ok, 0 failure ("DirectInput: Error creating DirectInput object.").
int HostInput_CreateDirectInput(void);
// Keyboard, joysticks, then the joystick alternatives of every stored binding resolved.
void HostInput_Init(void);
void HostInput_Shutdown(void);
// Active types = user types, then the game's wanted devices; registered with a game.
void HostInput_ApplyGameDefaults(const LoadedGame *game);
void HostInput_ResetDeviceTypes(void);
// Registers the buffers of the active types with the core.
void HostInput_AttachDevices(void);
// Why the loaded game cannot take a device of that type on the port (0, 1; 2 the
// expansion port), as a sentence for the user; null when it can. A type outside the
// port's list is refused on every game, an expansion device on a VS UniSystem game
// (whose ports have no expansion connector).
const char *HostInput_DeviceRefusal(int port, int type);
void HostInput_SetZapperFullscreen(int fullScreen);
// Keyboard alternatives against the held view, then the joystick ones.
int HostInput_IsBindingActive(const ButtonBinding *binding);
// The per-update step: poll, hot keys, rebuild the buffers.
void HostInput_UpdateFrame(void);
// A word outside the option's list changes nothing and says so in the message log.
void HostInput_ParsePort1Option(const char *value);
void HostInput_ParsePort2Option(const char *value);
void HostInput_ParseExpansionOption(const char *value);
