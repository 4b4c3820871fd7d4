#pragma once
// The seam between the SDL backend's window, event pump and presentation (sdl_*.cpp)
// and its UI layer (ImGui menus and dialogs, ui_*.cpp). Only the SDL backend includes it.

#include <SDL.h>

#include "platform/plat.h"

// ---- Provided by the UI layer (ui_*.cpp) ------------------------------------------

// Called by the pump before the main window sees each SDL event. True when the UI
// consumed it (the pump then does not translate it into a PlatEvent). Events of
// dialog windows go here too. Key state, activation, quit and device changes are
// tracked by the pump whatever the answer, and the pump frees a dropped file's name
// afterwards (the UI must not).
bool PlatUiSdl_HandleEvent(const SDL_Event *event);
// Called by the pump when a UI frame is due (every pump at most once per 1/60 s, and
// at once after an event reached the UI): NewFrame ... Render for every UI window,
// then the dialog procedures receive the events of that frame.
void PlatUiSdl_Frame(void);
// Called by the presentation of the main window after the picture has been copied to
// the renderer and before SDL_RenderPresent: draws the main window's UI (menu bar).
void PlatUiSdl_DrawMain(void);
// The height in window pixels of the menu bar while it is shown (0 while hidden). The
// client area starts that far below the window's top. Both heights may be asked before
// PlatUiSdl_Init (PlatWin_Create sizes the window with the bar a menu attached
// beforehand would take).
int PlatUiSdl_MenuBarHeight(void);
// The height the menu bar would take when shown (for PlatWin_AdjustRect with menu).
int PlatUiSdl_MenuBarHeightShown(void);
// True while a UI text field takes the keyboard: the foreground keyboard then reads
// as not acquired, so typing fires no hot keys.
bool PlatUiSdl_WantsKeyboard(void);
// The SDL backend starts and ends (after the main window exists / before it goes).
void PlatUiSdl_Init(void);
void PlatUiSdl_Shutdown(void);

// ---- Provided by the window and pump (sdl_*.cpp) ------------------------------------

// The main window and its renderer; null before PlatWin_Create and after destroy.
SDL_Window *PlatSdl_MainWindow(void);
SDL_Renderer *PlatSdl_MainRenderer(void);
// Everything the pump does with one SDL event: tracks key state, activation and
// devices, offers it to PlatUiSdl_HandleEvent, translates it into main-window events
// (queued) when the UI did not consume it, and frees a dropped file's name. Nested
// loops (modal dialogs, the menu loop) call it for every event they take with
// SDL_PollEvent, so key state, activation and quit stay current. True when the UI
// consumed it.
bool PlatSdl_DispatchEvent(SDL_Event *event);
// Only the translation into main-window events (no tracking, no UI).
void PlatSdl_HandleMainEvent(const SDL_Event *event);
// The events the SDL backend's other facilities follow (audio device removal,
// joysticks attached or removed).
void PlatAudioSdl_Event(const SDL_Event *event);
void PlatPadsSdl_Event(const SDL_Event *event);
void PlatPadsSdl_Shutdown(void);
void PlatAudioSdl_Shutdown(void);
// The device chunk in samples at a rate: a power of two lasting at most 5.8 ms (at
// least 64 samples).
int PlatAudioSdl_ChunkSamples(int rate);

// Draws the main window again now: the picture, then PlatUiSdl_DrawMain, then present.
void PlatSdl_PresentMain(void);
// Tells the window layer the menu bar was shown or hidden or changed height. The
// window keeps its outer size and the client area changes, as on the original system;
// the front end sizes the window again itself when it wants a client size.
void PlatSdl_MenuBarChanged(void);
