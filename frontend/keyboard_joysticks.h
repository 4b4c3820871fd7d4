#pragma once
// The keyboard and the joysticks, read in DirectInput's terms through the platform
// layer: the keyboard's 256-byte state by DIK code turned into three views (held,
// repeat, pulse) that the hot-key test and the input update read; a table of open
// joysticks with their axis ranges and last states; ButtonBinding, the record that binds
// one emulated button to up to four host inputs; and the capture of the first new
// joystick input while a binding is being chosen.

#include <cstdint>

#include "platform/plat.h"

// ---- Keyboard ----------------------------------------------------------------------------

// held: 0 while a key is up, else a press counter (1 at the first poll of a press; past
// 255 it alternates 254, 255). repeat: held, but odd values above 23 read 0 (auto-repeat
// every second poll after 23). pulse: 1-4 during the first four polls of a press, then 0.
struct KeyboardViews {
    int open;                                // the keyboard device exists
    uint8_t held[256];
    uint8_t repeat[256];
    uint8_t pulse[256];
    uint8_t latch[256];                      // the press has used up its pulse
};
extern KeyboardViews keyboardViews;

// 1 ok (also when already open), 0 failure (reported).
int Kbd_Init(void);
void Kbd_Shutdown(void);
// Reads the keyboard (the Pause key from its asynchronous state) and updates the views.
void Kbd_Poll(void);
// Background (non-zero) or foreground level; 1 ok, 0 failure (reported) or no device.
int Kbd_SetBackground(int background);
const uint8_t *Kbd_GetHeldView(void);
const uint8_t *Kbd_GetRepeatView(void);
const uint8_t *Kbd_GetPulseView(void);

// ---- Joystick input codes and bindings ---------------------------------------------------

// JoystickInputCode: axis (bit 15; bits 0-1 axis 0 X, 1 Y, 2 Z; bit 14 towards the
// minimum), hat (bit 13; bits 4-5 hat 0-3; bits 0-1 direction 0 up, 1 right, 2 down,
// 3 left), otherwise button 0-127 in bits 0-6.
constexpr uint16_t JOY_CODE_AXIS = 0x8000;
constexpr uint16_t JOY_CODE_AXIS_NEGATIVE = 0x4000;
constexpr uint16_t JOY_CODE_HAT = 0x2000;

constexpr int BINDING_KIND_KEYBOARD = 0;
constexpr int BINDING_KIND_JOYSTICK = 1;
constexpr int BINDING_MAX_ALTERNATIVES = 4;
constexpr uint8_t JOY_DEVICE_ABSENT = 255;
constexpr int JOY_MAX = 32;
constexpr int POV_CENTRED = 16;

// One emulated button bound to up to four host inputs; 84 bytes, stored byte for byte
// (little-endian) in the configuration file's binding arrays.
struct ButtonBinding {
    uint8_t kind[BINDING_MAX_ALTERNATIVES];      // BINDING_KIND_*
    uint8_t device[BINDING_MAX_ALTERNATIVES];    // joystick number or JOY_DEVICE_ABSENT;
                                                 // 0 for keyboard alternatives
    uint16_t code[BINDING_MAX_ALTERNATIVES];     // DIK code or JoystickInputCode
    uint32_t count;                              // alternatives in use, 0-4
    PlatGuid guid[BINDING_MAX_ALTERNATIVES];     // joystick of each joystick alternative
};
static_assert(sizeof(ButtonBinding) == 84, "ButtonBinding is stored raw in tolv98.cfg");

// The alternatives in use: the stored count, but never more than the four there is room
// for (a binding read from a file may claim any count).
uint32_t Binding_Count(const ButtonBinding *binding);
// Makes a binding read from a file safe to use: the count is cut to 4, alternatives of
// an unknown kind or with a code no device has (axis above 2, hat above 3, button above
// 127, keyboard code above 255) are dropped.
void Binding_Sanitize(ButtonBinding *binding);
// One keyboard alternative: the binding's whole content becomes that key.
void Binding_SetKey(ButtonBinding *binding, uint16_t dik);

// ---- Joysticks ---------------------------------------------------------------------------

struct JoystickEntry {
    int handle;                              // the platform's handle
    PlatGuid guid;                           // instance id as enumerated
    int32_t rangeMin[3], rangeMax[3];        // X, Y, Z; 0, 0 when unreadable
    PlatJoyState state;                      // last state read
    int polled;                              // read during the current input update
    int armed[3];                            // capture: axis seen near centre (Z unused)
};
struct JoystickTable {
    JoystickEntry joy[JOY_MAX];
    int count;
};
extern JoystickTable joystickTable;

// Opens every attached joystick (at most 32) at the foreground level. 1.
int Joy_Init(void);
int Joy_Shutdown(void);
// Start of every input update.
void Joy_ClearPollFlags(void);
// 1 when one of the binding's joystick alternatives is active (each joystick read at
// most once per update).
int Joy_IsBindingActive(const ButtonBinding *binding);
// Each joystick alternative's device number from its GUID (255 when not attached).
void Joy_ResolveBinding(ButtonBinding *binding);
// Capture: the current states become the reference; a poll step reports the first new
// button press, axis deflection (after the axis was seen near centre) or hat direction.
void Joy_BeginCapture(void);
int Joy_PollCapture(PlatGuid *guid, uint8_t *joystick, uint16_t *code);
void Joy_EndCapture(void);
// POV value to 0-3 (up, right, down, left) or POV_CENTRED; mode -1 nearest, 0 and 1 the
// two neighbours of a diagonal.
int Joy_PovDirection(int32_t value, int mode);
// Axis position -131072 .. +131072 of value within min .. max (0 for an empty range).
int64_t Joy_AxisPosition(int32_t value, int32_t min, int32_t max);
void Joy_GetAxisRange(int handle, int axis, int32_t *min, int32_t *max);
// After a read result of lost or not acquired: acquire again. 1 when that worked.
int Joy_Reacquire(PlatResult result, int handle);
