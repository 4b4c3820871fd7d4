#pragma once
// The SDL backend's UI layer (platform/sdl/ui_*.cpp): ImGui hosts (the main window and
// the dialogs' own windows), the frame that draws them, and the queue of the user's
// actions that reach the procedures after the frame.

#include <SDL.h>
#include <imgui.h>

#include <map>
#include <string>
#include <vector>

#include "platform/sdl/sdl_internal.h"
#include "platform/ui_internal.h"

// One window with its own renderer and ImGui context.
struct UiHost {
    SDL_Window *window;
    SDL_Renderer *renderer;
    ImGuiContext *ctx;
    bool own;                                // created by the UI (a dialog's window)
    // Keys that went down on the window since its last frame: the scan code, with
    // UI_KEY_REPEAT for an auto-repeat. Kept apart from ImGui's key state, which loses a
    // press and release that fall into one frame.
    std::vector<int> keys;
};

enum { UI_KEY_REPEAT = 0x10000 };

// True when the key went down on the host's window since its last frame (auto-repeats
// count when repeat is set).
bool UiSdl_KeyPressed(const UiHost *host, int scancode, bool repeat);

struct UiCanvasTexture {
    SDL_Texture *texture;
    unsigned version;
    int w, h;
};

// What the SDL layer keeps for one control between frames.
struct UiSdlControl {
    std::vector<char> buffer;                // edit: the text being typed
    unsigned textVersion = ~0u;
    unsigned scrollVersion = ~0u;
    unsigned selVersion = ~0u;
    bool comboOpen = false;
    bool sliderActive = false;
    std::map<std::pair<int, int>, UiCanvasTexture> textures; // by picture place
};

// What the SDL layer keeps for one dialog (PlatDlg::host).
struct UiSdlDialog {
    UiHost *own;                             // its own window, or null inside the main one
    unsigned serial;                         // ImGui id of its window
    std::vector<UiSdlControl> controls;      // parallel to PlatDlg::controls
    unsigned posVersion = ~0u;
    unsigned focusVersion = ~0u;
    std::string shownTitle;
    int lastX = PLAT_WIN_POS_NONE, lastY = PLAT_WIN_POS_NONE;
    int mouseX = -1, mouseY = -1;
    bool failed = false;                     // its window could not be made
};

// A user's action seen during a frame, handed to the model after the frame.
enum UiActionKind {
    UI_ACT_CLICK = 1,
    UI_ACT_TEXT,
    UI_ACT_KILLFOCUS,
    UI_ACT_SELECT,                           // index, code
    UI_ACT_SCROLL,                           // code, pos
    UI_ACT_COMMAND,                          // a notification with no model change: id, code
    UI_ACT_CLOSE,
    UI_ACT_KEY,                              // code = DIK
    UI_ACT_MOUSE,                            // PLAT_DLG_MOUSE or _RBUTTON in code2
    UI_ACT_MOVED,
    UI_ACT_ACTIVATE,                         // code 1 / 0
    UI_ACT_MENU,                             // id: a menu command
    UI_ACT_FOCUS,                            // id: the control that took the focus
};

struct UiAction {
    int kind;
    PlatDlg *dlg;
    int ctl;                                 // index in dlg->controls, -1 for the dialog
    int id, code, code2, pos, x, y;
    std::string text;
};

void UiSdl_Queue(const UiAction &action);

// Draws one dialog's contents into the current ImGui window (ui_controls.cpp).
void UiSdl_DrawDialog(PlatDlg *dlg, UiHost *host);
// Frees the textures a dialog made on its host's renderer.
void UiSdl_FreeDialogTextures(PlatDlg *dlg);

// The main host, or null before the main window exists.
UiHost *UiSdl_MainHost(void);
// One pass of the nested loops: waits up to ms for events, dispatches them, runs the UI
// frame, presents the main window.
void UiSdl_Step(int waitMs);

// The standard boxes drawn with ImGui (ui_boxes.cpp).
bool UiSdl_FileDialog(const PlatFileDlgSpec *spec, char *path, int max, bool folders,
                      const char *folderTitle);
