#pragma once
// The platform layer: the services the front end needs from the machine it runs on
// (window and events, display surfaces, the sound ring, keyboard, joysticks, sockets,
// time and files). Two backends implement every call: platform/sdl/ (a real window,
// renderer and audio device) and platform/headless/ (the same calls in memory, with a
// virtual clock and test hooks, see plat_test.h). Which one runs is decided by the
// library the program links: tolvplat_sdl or tolvplat_headless.
//
// Everything here runs on the main thread. The SDL audio callback is the only other
// thread; the sound ring hides it behind its lock.
//
// This header holds the shared types, start-up, the main window and the event pump.
// The other facilities: plat_sys.h (time, priority, files), plat_gfx.h (display),
// plat_audio.h (sound ring), plat_input.h (keyboard, joysticks), plat_sock.h (TCP),
// plat_test.h (headless hooks). Menus, dialogs and standard boxes: plat_ui.h,
// plat_menu.h, plat_dlg.h.

#include <cstdint>

// The result classes the front end tells apart.
enum PlatResult {
    PLAT_OK = 0,
    PLAT_LOST,                               // surface or buffer lost: restore, then retry
    PLAT_NOT_ACQUIRED,                       // input device not acquired (or lost focus)
    PLAT_FAIL,                               // any other failure, including "refused"
};

struct PlatRect {
    int l, t, r, b;                          // right and bottom are exclusive
};

struct PlatPixelFormat {
    int bpp;                                 // 8 (palettised), 15, 16, 24 or 32
    uint32_t rMask, gMask, bMask;            // 0 for 8 bpp
};

struct PlatPaletteEntry {
    uint8_t r, g, b, spare;
};

// A 16-byte device identity, stable per device for as long as it stays attached.
struct PlatGuid {
    uint8_t b[16];
};

// One joystick reading. Axes in the device's range (see PlatPad_Range); POV in
// hundredths of a degree clockwise from up, 0xFFFFFFFF when centred; a button is down
// when its byte has bit 7 set.
struct PlatJoyState {
    int32_t x, y, z;
    uint32_t pov[4];
    uint8_t buttons[128];
};

// ---------------------------------------------------------------------------------
// Events of the main window
// ---------------------------------------------------------------------------------

enum PlatEventKind {
    PLAT_EV_NONE = 0,
    PLAT_EV_QUIT,                            // the system asks the program to end
    PLAT_EV_CLOSE,                           // the main window's close button
    PLAT_EV_ACTIVATE,                        // activate.active: the program gained/lost focus
    PLAT_EV_PAINT,                           // the client area must be drawn again
    PLAT_EV_ERASE,                           // the client area was cleared to black
    PLAT_EV_DISPLAY_CHANGED,                 // the desktop mode changed
    PLAT_EV_SIZE,                            // size.state: PLAT_SIZE_*
    PLAT_EV_SIZING,                          // sizing: the user drags an edge
    PLAT_EV_KEY,                             // key: a key went down or up
    PLAT_EV_MOUSE_MOVE,                      // mouse: x, y in client pixels, buttons
    PLAT_EV_MOUSE_BUTTON,                    // mouse: button, down, x, y, buttons
    PLAT_EV_DROP_FILE,                       // path: the first file dropped on the window
    PLAT_EV_MENU_COMMAND,                    // command.id: a menu item was chosen
    PLAT_EV_MENU_LOOP,                       // a menu was opened (the modal menu loop)
    PLAT_EV_NONCLIENT_BUTTON,                // a press on the frame or title bar
    PLAT_EV_VSCROLL,                         // a scroll bar of the window is used
    PLAT_EV_SCREENSAVE,                      // the screen saver wants to start
};

enum {
    PLAT_SIZE_RESTORED = 0,
    PLAT_SIZE_MINIMIZED = 1,
    PLAT_SIZE_MAXIMIZED = 2,
};

// The edge being dragged, as the window sizing message names it.
enum {
    PLAT_EDGE_LEFT = 1,
    PLAT_EDGE_RIGHT = 2,
    PLAT_EDGE_TOP = 3,
    PLAT_EDGE_TOPLEFT = 4,
    PLAT_EDGE_TOPRIGHT = 5,
    PLAT_EDGE_BOTTOM = 6,
    PLAT_EDGE_BOTTOMLEFT = 7,
    PLAT_EDGE_BOTTOMRIGHT = 8,
};

// The mouse state word.
enum {
    PLAT_MK_LBUTTON = 0x01,
    PLAT_MK_RBUTTON = 0x02,
    PLAT_MK_SHIFT = 0x04,
    PLAT_MK_CONTROL = 0x08,
    PLAT_MK_MBUTTON = 0x10,
};

enum {
    PLAT_MOUSE_LEFT = 1,
    PLAT_MOUSE_RIGHT = 2,
    PLAT_MOUSE_MIDDLE = 3,
};

enum { PLAT_PATH_MAX = 2048 };

struct PlatEvent {
    int kind;                                // PlatEventKind
    union {
        struct { bool active; } activate;
        struct { int state; } size;
        // The window is being resized by the edge `edge` to the proposed outer size.
        // The receiver may snap the size with PlatWin_SetOuterSize.
        struct { int edge; int outerW, outerH; } sizing;
        // dik: the key's DirectInput code (set-1 scan code, bit 7 = extended key).
        // repeat: auto-repeat of a key already down. system: Alt was held, or F10
        // (the keys the system treats as menu keys).
        struct { int dik; bool down, repeat, system; } key;
        struct { int x, y; unsigned buttons; int button; bool down; } mouse;
        struct { int id; } command;
    };
    char path[PLAT_PATH_MAX];                // PLAT_EV_DROP_FILE only
};

// Starts the backend. The SDL backend initialises SDL's video, audio, joystick and
// events (no window yet); the headless one resets its virtual machine. False when the
// backend cannot start. argc/argv may be 0/null.
bool Plat_Init(int argc, char **argv);
void Plat_Shutdown(void);

// Non-blocking. Pumps the system's events, hands them to the UI layer (which may
// consume them), runs one UI frame when one is due, presents a picture drawn since the
// last call, and returns the next main-window event. False when none is waiting.
bool Plat_PollEvent(PlatEvent *event);

// Queues an event as if the system had sent it (the menu layer posts its commands
// this way). Events beyond the queue's room (256) are dropped.
void Plat_PushEvent(const PlatEvent *event);

// ---------------------------------------------------------------------------------
// The main window
// ---------------------------------------------------------------------------------

// Creates the main window with the title and client size (hidden until PlatWin_Show).
bool PlatWin_Create(const char *title, int clientW, int clientH);
void PlatWin_Destroy(void);
bool PlatWin_Exists(void);

// Full-screen style: no frame, no menu bar, not resizable. Changing it keeps the
// window where it is and does not raise it.
void PlatWin_SetFullscreenStyle(bool fullScreen);

// The outer size for a client size: with the frame (none on these systems: the
// window manager draws it outside) and the menu bar when `menu` is set.
void PlatWin_AdjustRect(int clientW, int clientH, bool menu, int *outerW, int *outerH);
void PlatWin_SetOuterSize(int outerW, int outerH);
void PlatWin_GetOuterSize(int *outerW, int *outerH);
// The client area: the window below the menu bar.
void PlatWin_GetClientSize(int *w, int *h);

// PLAT_WIN_POS_NONE (0x40000000) for either coordinate keeps the system's choice.
enum { PLAT_WIN_POS_NONE = 0x40000000 };
void PlatWin_GetPos(int *x, int *y);
void PlatWin_SetPos(int x, int y);
void PlatWin_Show(bool maximised);
bool PlatWin_IsMaximised(void);

// The client origin in the coordinates of the windowed primary surface (plat_gfx.h),
// which spans the client area: always 0, 0 while the window exists; false without it.
bool PlatWin_ClientOriginOnScreen(int *x, int *y);

void PlatWin_ShowCursor(bool show);
void PlatWin_AllowScreenSaver(bool allow);
// Asks for a PLAT_EV_PAINT (and, with erase, clears the client area to black first
// and sends PLAT_EV_ERASE).
void PlatWin_Invalidate(bool erase);
// True while any window of the program has the input focus.
bool PlatWin_IsActive(void);
void PlatWin_SetTitle(const char *title);
