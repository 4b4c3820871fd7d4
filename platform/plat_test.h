#pragma once
// Hooks of the headless backend for tests (they exist only in tolvplat_headless).
// Dialog, menu and standard-box hooks are declared with those facilities.

#include "platform/plat.h"

// Returns the virtual machine to its start: clock 0, no window, no surfaces, no
// sound, no keys, no pads, no injected failures, desktop 32 bpp.
void PlatTest_Reset(void);

// The folder PlatFs_ExePath reports ("" for the real one).
void PlatTest_SetExeFolder(const char *path);
// The desktop's format (8 bpp may be faked to test its refusal).
void PlatTest_SetDesktop(int bpp, uint32_t rMask, uint32_t gMask, uint32_t bMask);
// Desktop size (full-screen window) and refresh rate of the virtual display.
void PlatTest_SetDisplay(int w, int h, int hz);

// The sound device's capabilities and the size of its primary buffer (default: not
// emulated, 16-bit everywhere, 16,384 bytes).
void PlatTest_SetAudioDevice(bool emulated, bool primary16, bool secondary16, int primaryBytes);

// Operations whose next call fails with the given result.
enum PlatTestOp {
    PLAT_OP_GFX_OPEN,
    PLAT_OP_GFX_EXCLUSIVE,
    PLAT_OP_GFX_WINDOWED,
    PLAT_OP_GFX_PRIMARY,
    PLAT_OP_GFX_SURFACE,
    PLAT_OP_GFX_CLIPPER,
    PLAT_OP_GFX_PALETTE,
    PLAT_OP_GFX_LOCK,
    PLAT_OP_GFX_BLIT,                        // the asynchronous form only (wait = false)
    PLAT_OP_GFX_BLIT_WAIT,                   // the waiting form
    PLAT_OP_GFX_FLIP,
    PLAT_OP_GFX_VBLANK,
    PLAT_OP_GFX_FORMAT,
    PLAT_OP_AUDIO_OPEN,
    PLAT_OP_AUDIO_LEVEL_PRIMARY,             // SetLevel(true): write-primary refused
    PLAT_OP_AUDIO_LEVEL,                     // SetLevel(false)
    PLAT_OP_AUDIO_PRIMARY,
    PLAT_OP_AUDIO_FORMAT,
    PLAT_OP_AUDIO_RING,
    PLAT_OP_AUDIO_LOCK,
    PLAT_OP_AUDIO_PLAY,
    PLAT_OP_KEY_OPEN,
    PLAT_OP_KEY_ACQUIRE,
    PLAT_OP_KEY_READ,
    PLAT_OP_PAD_OPEN,
    PLAT_OP_PAD_ACQUIRE,
    PLAT_OP_PAD_READ,
    PLAT_OP_WIN_CREATE,
    PLAT_OP_KEY_LEVEL,                       // PlatKey_SetBackground
    PLAT_OP_PAD_SETWINDOW,
    PLAT_OP_AUDIO_RESTORE,
    PLAT_OP_GFX_RESTORE,
    PLAT_OP_COUNT,
};
// The next `count` calls of op fail with result (PLAT_LOST, PLAT_NOT_ACQUIRED or
// PLAT_FAIL; calls that return bool or a pointer fail with false or null).
void PlatTest_FailNext(int op, PlatResult result, int count = 1);
// Every surface (and the sound ring) becomes lost, as when another program takes the
// display or the sound device.
void PlatTest_LoseSurfaces(void);
void PlatTest_LoseAudio(void);

// The picture last presented: 0x00RRGGBB pixels, w x h (the client area, or the
// mode's size in full screen). Null before the first presentation. presentCount
// counts presentations.
void PlatTest_Screen(const uint32_t **rgb, int *w, int *h);
int PlatTest_PresentCount(void);

// The main window's title as last set ("" without a window).
const char *PlatTest_WindowTitle(void);

// Advances the virtual clock (and the sound device) without sleeping.
void PlatTest_Advance(uint64_t microseconds);

// Events and input.
void PlatTest_PushEvent(const PlatEvent *event);
// A key going down or up: updates the state and queues the key event.
void PlatTest_Key(int dik, bool down);
// Focus of the program (activation events are queued).
void PlatTest_SetActive(bool active);
// Makes the keyboard not acquired in the foreground level, as while a dialog's text
// field takes the keys.
void PlatTest_SetTextInput(bool active);

// Joysticks. A pad with the id and the axis ranges (min, max for x, y, z); returns
// its slot or -1 when PLAT_PAD_MAX are attached.
int PlatTest_AddPad(const PlatGuid *guid, const char *name, const int32_t ranges[6]);
void PlatTest_RemovePad(int slot);
void PlatTest_SetPad(int slot, const PlatJoyState *state);

// The bytes the virtual sound device played, oldest first, since the last call (at
// most the last max bytes are kept). Returns the count copied.
int PlatTest_AudioOut(uint8_t *buf, int max);
