#pragma once
// Keyboard and joysticks in the codes of the DirectInput model the front end uses:
// keys by DIK code (set-1 scan code in bits 0-6, bit 7 for the extended keys), a
// 256-byte state with 0x80 for a key that is down; joysticks by a 16-byte instance id.

#include "platform/plat.h"

// A few codes the front end names.
enum {
    PLAT_DIK_ESCAPE = 0x01,
    PLAT_DIK_RETURN = 0x1C,
    PLAT_DIK_LCONTROL = 0x1D,
    PLAT_DIK_LSHIFT = 0x2A,
    PLAT_DIK_RSHIFT = 0x36,
    PLAT_DIK_LMENU = 0x38,                   // left Alt
    PLAT_DIK_F10 = 0x44,
    PLAT_DIK_SCROLL = 0x46,
    PLAT_DIK_RCONTROL = 0x9D,
    PLAT_DIK_RMENU = 0xB8,                   // right Alt
    PLAT_DIK_PAUSE = 0xC5,
};

// The keyboard device. Background: the state reads while the program is inactive too;
// in the foreground level a read while no window of the program has the focus, or
// while a text field of a dialog takes the keys, is PLAT_NOT_ACQUIRED. Open starts at
// the foreground level, not acquired.
PlatResult PlatKey_Open(void);
PlatResult PlatKey_SetBackground(bool background);
PlatResult PlatKey_Acquire(void);
void PlatKey_Unacquire(void);
void PlatKey_Close(void);
// The 256-byte state by DIK code.
PlatResult PlatKey_Read(uint8_t state[256]);
// True when Pause is down now or was pressed since the last call.
bool PlatKey_AsyncPause(void);
// The system's name of the key, at most size - 1 (15) characters; false for a code
// without a name.
bool PlatKey_Name(int dik, char *buf, int size);
// The DIK code of a backend scan code (SDL_Scancode numbering, which is the USB HID
// usage); 0 when the key has none.
int PlatKey_DikFromScancode(int scancode);

enum { PLAT_PAD_MAX = 32 };

// Calls the callback for every attached joystick (at most PLAT_PAD_MAX); the callback
// returns false to stop. Returns the number reported.
typedef bool (*PlatPadEnumFn)(const PlatGuid *guid, const char *name, void *user);
int PlatPad_Enumerate(PlatPadEnumFn fn, void *user);
// Opens the joystick with the instance id: a handle 0..PLAT_PAD_MAX-1, -1 when absent.
int PlatPad_Open(const PlatGuid *guid);
// foreground: read only while the program is active (else PLAT_NOT_ACQUIRED).
PlatResult PlatPad_SetWindow(int h, bool foreground);
// The range of axis 0 (x), 1 (y) or 2 (z). False for a bad handle or axis.
bool PlatPad_Range(int h, int axis, int32_t *min, int32_t *max);
PlatResult PlatPad_Acquire(int h);
PlatResult PlatPad_Unacquire(int h);
// PLAT_NOT_ACQUIRED before Acquire (or while inactive in the foreground level),
// PLAT_LOST when the device went away or was lost (reacquire it).
PlatResult PlatPad_Read(int h, PlatJoyState *state);
void PlatPad_Close(int h);
