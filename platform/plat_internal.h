#pragma once
// What the shared platform code (platform/*.cpp) and the two backends ask of each
// other. Not for the front end.

#include <cstdint>

#include "platform/plat.h"

// ---- Provided by each backend -------------------------------------------------------

// Failure injection: true (with *result) when the next call of op must fail. The SDL
// backend never injects.
bool PlatBk_Inject(int op, PlatResult *result);
// True while any window of the program has the focus.
bool PlatBk_IsActive(void);
// True while the keyboard is kept from the emulation: another window of ours (a
// dialog) has the focus, or a UI text field takes the keys.
bool PlatBk_KeyboardTaken(void);
// The desktop: its pixel format (windowed primary), size and refresh rate.
void PlatBk_DesktopFormat(PlatPixelFormat *format);
void PlatBk_DesktopSize(int *w, int *h);
int PlatBk_RefreshHz(void);
bool PlatBk_HasHwStretch(bool emulationOnly);
// Full screen: the window covers the desktop and shows a w x h picture scaled to fit;
// leaving returns the window to its style and size.
bool PlatBk_EnterExclusive(int w, int h);
void PlatBk_LeaveExclusive(void);
// Presents a composed picture (0x00RRGGBB, w x h, pitch w). Null: nothing to show
// (the client area is black).
void PlatBk_Present(const uint32_t *rgb, int w, int h);
// The sound device: opened at rate/bits (mono); its callback calls
// PlatAudioRing_DeviceRead. Lock/Unlock keep the callback out.
bool PlatBk_AudioAvailable(void);
bool PlatBk_AudioOpen(int rate, int bits);
void PlatBk_AudioClose(void);
void PlatBk_AudioLock(void);
void PlatBk_AudioUnlock(void);

// ---- Provided by the shared code ---------------------------------------------------

// The device plays n bytes: copies them from the ring at the play cursor and advances
// it (looping), or silence while stopped, lost, or inactive without global focus.
void PlatAudioRing_DeviceRead(uint8_t *out, int n);
// The device went away (PLAT_LOST until restored).
void PlatAudioRing_SetLost(void);
void PlatAudioRing_Reset(void);

// Keyboard state fed by the pumps.
void PlatKeys_Event(int dik, bool down);
void PlatKeys_ReleaseAll(void);
bool PlatKeys_IsDown(int dik);
void PlatKeys_Reset(void);

// Event queue.
bool PlatEvents_Pop(PlatEvent *event);
void PlatEvents_Clear(void);

// Display: the picture changed since the last presentation; present it.
bool PlatGfx_PictureChanged(void);
void PlatGfx_Reset(void);
// The windowed primary follows the client area: the window layer calls this when the
// client size changed.
void PlatGfx_ClientResized(void);
// Clears the windowed primary to black (an erase of the client area).
void PlatGfx_EraseClient(void);
// Maps a window point into exclusive-mode coordinates (the picture is letterboxed in
// the desktop-sized window); unchanged while windowed.
void PlatGfx_WindowToMode(int winW, int winH, int *x, int *y);
// The letterbox rectangle of a w x h picture in a winW x winH window.
void PlatGfx_FitRect(int w, int h, int winW, int winH, PlatRect *out);

// Files: the folder PlatFs_ExePath reports instead of the real one ("" = real).
extern char platExeFolderOverride[PLAT_PATH_MAX];

// Waits until the performance counter reaches `counter` (headless: sets the virtual
// clock there).
void PlatBk_WaitUntil(uint64_t counter);

// The sound device's capabilities and the size of its primary buffer (headless tests
// change them).
struct PlatAudioCaps {
    bool emulated, primary16, secondary16;
    int primaryBytes;
};
extern PlatAudioCaps platAudioCaps;
// The program's activation as the sound device sees it (read on the device's thread).
void PlatAudioRing_SetActive(bool active);

// Every surface becomes lost (another program took the display).
void PlatGfx_LoseAll(void);
// Joysticks: close and forget every device.
void PlatPads_Reset(void);
