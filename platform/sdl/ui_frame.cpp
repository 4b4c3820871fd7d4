// The SDL backend's UI: the menu bar and the dialogs drawn with Dear ImGui, one ImGui
// context per window (the main window, and each dialog too large for it), one UI frame
// for all of them, and the user's actions handed to the procedures after the frame.
// The nested loops of modal dialogs and of the open menu run here too.
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/plat_gfx.h"
#include "platform/plat_input.h"
#include "platform/plat_internal.h"
#include "platform/plat_sys.h"
#include "platform/sdl/ui_sdl.h"

enum {
    UI_MENU_BAR_HEIGHT = 19,                 // the default font's 13 pixels and padding
    UI_TITLE_HEIGHT = 19,
    UI_PAD = 8,                              // window padding around a dialog's controls
};

static UiHost uiMainHost;                    // window and renderer belong to the window layer
static bool uiMainReady;
static std::vector<UiAction> uiActions;
static bool uiInFrame;
static int uiMenuLoopDepth;
static bool uiMenuOpen;                      // a popup of the bar was open in the last frame
static bool uiMenuJustOpened;
static int uiMenuOpenRequest = -1;           // popup index to open from the keyboard
static bool uiMenuCloseRequest;
static bool uiMainTakesKeys;
static unsigned uiDialogSerial;

void UiSdl_Queue(const UiAction &action)
{
    uiActions.push_back(action);
}

UiHost *UiSdl_MainHost(void)
{
    return uiMainReady ? &uiMainHost : nullptr;
}

// ---- Hosts ------------------------------------------------------------------------------

static ImGuiContext *UiSdl_NewContext(SDL_Window *window, SDL_Renderer *renderer)
{
    ImGuiContext *previous = ImGui::GetCurrentContext();
    ImGuiContext *ctx = ImGui::CreateContext();
    ImGui::SetCurrentContext(ctx);
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr;                // positions are the program's business
    io.LogFilename = nullptr;
    // The window layer owns the cursor (hidden in full screen): ImGui must not show it.
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    ImGui::StyleColorsLight();
    ImGuiStyle &style = ImGui::GetStyle();
    style.WindowRounding = 0;
    style.FrameBorderSize = 1;
    ImGui_ImplSDL2_InitForSDLRenderer(window);
    ImGui_ImplSDLRenderer_Init(renderer);
    ImGui::SetCurrentContext(previous);
    return ctx;
}

static void UiSdl_FreeContext(ImGuiContext *ctx)
{
    if (!ctx)
        return;
    ImGuiContext *previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(ctx);
    ImGui_ImplSDLRenderer_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(ctx);
    ImGui::SetCurrentContext(previous == ctx ? nullptr : previous);
}

static UiSdlDialog *UiSdl_Data(const PlatDlg *dlg)
{
    return dlg ? (UiSdlDialog *)dlg->host : nullptr;
}

// The outer size of a dialog drawn inside the main window (with its title bar).
static void UiSdl_FramedSize(const PlatDlg *dlg, int *w, int *h)
{
    *w = dlg->tpl->w + 2 * UI_PAD;
    *h = dlg->tpl->h + 2 * UI_PAD + UI_TITLE_HEIGHT;
}

static bool UiSdl_FitsInMain(const PlatDlg *dlg)
{
    SDL_Window *main = PlatSdl_MainWindow();
    if (!uiMainReady || !main)
        return false;
    uint32_t flags = SDL_GetWindowFlags(main);
    if (!(flags & SDL_WINDOW_SHOWN) || (flags & SDL_WINDOW_MINIMIZED))
        return false;
    int w, h, mw, mh;
    UiSdl_FramedSize(dlg, &w, &h);
    SDL_GetWindowSize(main, &mw, &mh);
    return w <= mw && h <= mh - PlatUiSdl_MenuBarHeight();
}

void UiBk_DialogShown(PlatDlg *dlg)
{
    UiSdlDialog *data = new UiSdlDialog();
    data->own = nullptr;
    data->serial = ++uiDialogSerial;
    data->controls.resize(dlg->controls.size());
    dlg->host = data;
    if (UiSdl_FitsInMain(dlg))
        return;
    int w = dlg->tpl->w + 2 * UI_PAD, h = dlg->tpl->h + 2 * UI_PAD;
    int x = dlg->x == PLAT_WIN_POS_NONE ? (int)SDL_WINDOWPOS_CENTERED : dlg->x;
    int y = dlg->y == PLAT_WIN_POS_NONE ? (int)SDL_WINDOWPOS_CENTERED : dlg->y;
    SDL_Window *window = SDL_CreateWindow(dlg->title.c_str(), x, y, w, h, SDL_WINDOW_SHOWN);
    SDL_Renderer *renderer = nullptr;
    if (window) {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
        if (!renderer)
            renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer) {
        std::fprintf(stderr, "SDL: dialog \"%s\": %s\n", PlatDlg_Name(dlg), SDL_GetError());
        if (window)
            SDL_DestroyWindow(window);
        data->failed = true;
        return;
    }
    data->own = new UiHost{window, renderer, UiSdl_NewContext(window, renderer), true, {}};
    data->shownTitle = dlg->title;
    data->posVersion = dlg->posVersion;
}

void UiBk_DialogGone(PlatDlg *dlg)
{
    UiSdlDialog *data = UiSdl_Data(dlg);
    if (!data)
        return;
    UiSdl_FreeDialogTextures(dlg);
    if (data->own) {
        UiSdl_FreeContext(data->own->ctx);
        SDL_DestroyRenderer(data->own->renderer);
        SDL_DestroyWindow(data->own->window);
        delete data->own;
    }
    // Actions already queued for it are dropped when they are applied (it is dead).
    delete data;
    dlg->host = nullptr;
}

static PlatDlg *UiSdl_DialogOfWindow(uint32_t windowId)
{
    for (PlatDlg *dlg : uiDialogs) {
        UiSdlDialog *data = UiSdl_Data(dlg);
        if (data && data->own && SDL_GetWindowID(data->own->window) == windowId)
            return dlg;
    }
    return nullptr;
}

// ---- The seam with the window layer ------------------------------------------------------

void PlatUiSdl_Init(void)
{
    if (uiMainReady || !PlatSdl_MainWindow() || !PlatSdl_MainRenderer())
        return;
    uiMainHost.window = PlatSdl_MainWindow();
    uiMainHost.renderer = PlatSdl_MainRenderer();
    uiMainHost.ctx = UiSdl_NewContext(uiMainHost.window, uiMainHost.renderer);
    uiMainHost.own = false;
    uiMainHost.keys.clear();
    uiMainReady = true;
}

void PlatUiSdl_Shutdown(void)
{
    // The main window goes at shut-down, and SDL soon after: dialogs still open lose
    // their windows and are no longer drawn; procedures and controls stay until destroyed.
    for (PlatDlg *dlg : uiDialogs) {
        UiSdlDialog *data = UiSdl_Data(dlg);
        if (!data)
            continue;
        UiSdl_FreeDialogTextures(dlg);
        if (data->own) {
            UiSdl_FreeContext(data->own->ctx);
            SDL_DestroyRenderer(data->own->renderer);
            SDL_DestroyWindow(data->own->window);
            delete data->own;
            data->own = nullptr;
        }
        data->failed = true;
    }
    if (!uiMainReady)
        return;
    UiSdl_FreeContext(uiMainHost.ctx);
    uiMainHost = UiHost{};
    uiMainReady = false;
    uiMenuOpen = false;
}

int PlatUiSdl_MenuBarHeight(void)
{
    return PlatMenu_IsAttached() ? UI_MENU_BAR_HEIGHT : 0;
}

int PlatUiSdl_MenuBarHeightShown(void)
{
    return UI_MENU_BAR_HEIGHT;
}

bool PlatUiSdl_WantsKeyboard(void)
{
    return uiMainTakesKeys || uiMenuLoopDepth > 0;
}

static uint32_t UiSdl_EventWindow(const SDL_Event *e, bool *input)
{
    *input = true;
    switch (e->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e->key.windowID;
    case SDL_TEXTINPUT: return e->text.windowID;
    case SDL_TEXTEDITING: return e->edit.windowID;
    case SDL_MOUSEMOTION: return e->motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e->button.windowID;
    case SDL_MOUSEWHEEL: return e->wheel.windowID;
    case SDL_WINDOWEVENT: *input = false; return e->window.windowID;
    default: *input = false; return 0;
    }
}

static void UiSdl_Feed(ImGuiContext *ctx, const SDL_Event *e)
{
    ImGuiContext *previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(ctx);
    ImGui_ImplSDL2_ProcessEvent(e);
    ImGui::SetCurrentContext(previous);
}

bool PlatUiSdl_HandleEvent(const SDL_Event *event)
{
    // The system closes an open menu when the program is asked to quit or loses the
    // focus; the menu loop then ends.
    if (uiMenuLoopDepth > 0) {
        bool mainWindow = event->type == SDL_WINDOWEVENT && PlatSdl_MainWindow() &&
                          event->window.windowID == SDL_GetWindowID(PlatSdl_MainWindow());
        if (event->type == SDL_QUIT ||
            (mainWindow && (event->window.event == SDL_WINDOWEVENT_CLOSE ||
                            event->window.event == SDL_WINDOWEVENT_FOCUS_LOST)))
            uiMenuCloseRequest = true;
    }
    bool input;
    uint32_t windowId = UiSdl_EventWindow(event, &input);
    if (windowId == 0)
        return false;
    if (PlatDlg *dlg = UiSdl_DialogOfWindow(windowId)) {
        UiSdlDialog *data = UiSdl_Data(dlg);
        UiSdl_Feed(data->own->ctx, event);
        if (event->type == SDL_KEYDOWN)
            data->own->keys.push_back(event->key.keysym.scancode |
                                      (event->key.repeat ? UI_KEY_REPEAT : 0));
        if (event->type == SDL_WINDOWEVENT) {
            UiAction action = {};
            action.dlg = dlg;
            action.ctl = -1;
            switch (event->window.event) {
            case SDL_WINDOWEVENT_CLOSE:
                action.kind = UI_ACT_CLOSE;
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
            case SDL_WINDOWEVENT_FOCUS_LOST:
                action.kind = UI_ACT_ACTIVATE;
                action.code = event->window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
                break;
            case SDL_WINDOWEVENT_MOVED:
                action.kind = UI_ACT_MOVED;
                action.x = event->window.data1;
                action.y = event->window.data2;
                break;
            default: break;
            }
            if (action.kind)
                UiSdl_Queue(action);
        }
        return true;
    }
    SDL_Window *main = PlatSdl_MainWindow();
    if (!uiMainReady || !main || windowId != SDL_GetWindowID(main))
        return false;                        // a window that is gone
    UiSdl_Feed(uiMainHost.ctx, event);
    if (event->type == SDL_KEYDOWN)
        uiMainHost.keys.push_back(event->key.keysym.scancode |
                                  (event->key.repeat ? UI_KEY_REPEAT : 0));
    if (!input)
        return false;                        // the window layer follows its own state
    // The main window takes no input while a modal dialog it owns runs, nor while the
    // menu is open, except through the UI drawn on it.
    if (uiMainDisabled > 0 || uiMenuLoopDepth > 0)
        return true;
    ImGuiContext *previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(uiMainHost.ctx);
    const ImGuiIO &io = ImGui::GetIO();
    bool taken = false;
    switch (event->type) {
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
        taken = io.WantCaptureMouse;
        break;
    default:
        taken = io.WantTextInput || uiMainTakesKeys;
        break;
    }
    ImGui::SetCurrentContext(previous);
    return taken;
}

// ---- The menu bar -----------------------------------------------------------------------

static void UiSdl_MenuItems(const std::vector<UiMenuNode> &nodes)
{
    for (size_t i = 0; i < nodes.size(); i++) {
        const UiMenuNode &node = nodes[i];
        ImGui::PushID((int)i);
        char label[512], shortcut[64];
        PlatMenu_DisplayText(node.text.c_str(), label, sizeof label, shortcut, sizeof shortcut);
        if (node.kind == PLAT_MENU_SEPARATOR) {
            ImGui::Separator();
        } else if (node.kind == PLAT_MENU_POPUP) {
            if (ImGui::BeginMenu(label, node.enabled)) {
                UiSdl_MenuItems(node.children);
                ImGui::EndMenu();
            }
        } else if (ImGui::MenuItem(label, shortcut[0] ? shortcut : nullptr, node.checked,
                                   node.enabled)) {
            UiAction action = {};
            action.kind = UI_ACT_MENU;
            action.id = node.id;
            UiSdl_Queue(action);
        }
        ImGui::PopID();
    }
}

static void UiSdl_DrawMenuBar(void)
{
    bool anyOpen = false;
    if (!PlatMenu_IsAttached() || PlatGfx_IsExclusive() || !uiMenu) {
        uiMenuOpen = false;
        uiMenuOpenRequest = -1;
        return;
    }
    ImGui::BeginDisabled(uiMainDisabled > 0);
    if (ImGui::BeginMainMenuBar()) {
        if (uiMenuCloseRequest) {
            if (ImGui::GetCurrentContext()->OpenPopupStack.Size > 0)
                ImGui::ClosePopupToLevel(0, true);
            uiMenuCloseRequest = false;
        }
        const std::vector<UiMenuNode> &bar = uiMenu->bar;
        for (size_t i = 0; i < bar.size(); i++) {
            const UiMenuNode &node = bar[i];
            ImGui::PushID((int)i);
            char label[512];
            PlatMenu_DisplayText(node.text.c_str(), label, sizeof label, nullptr, 0);
            if (node.kind == PLAT_MENU_POPUP) {
                if ((int)i == uiMenuOpenRequest) {
                    ImGui::OpenPopup(label);
                    uiMenuOpenRequest = -1;
                }
                if (ImGui::BeginMenu(label, node.enabled)) {
                    anyOpen = true;
                    UiSdl_MenuItems(node.children);
                    ImGui::EndMenu();
                }
            } else if (node.kind == PLAT_MENU_ITEM) {
                if (ImGui::MenuItem(label, nullptr, node.checked, node.enabled)) {
                    UiAction action = {};
                    action.kind = UI_ACT_MENU;
                    action.id = node.id;
                    UiSdl_Queue(action);
                }
            }
            ImGui::PopID();
        }
        ImGui::EndMainMenuBar();
    }
    ImGui::EndDisabled();
    uiMenuJustOpened = uiMenuJustOpened || (anyOpen && !uiMenuOpen);
    uiMenuOpen = anyOpen;
}

// ---- The frame ----------------------------------------------------------------------------

static void UiSdl_BeginHost(UiHost *host)
{
    ImGui::SetCurrentContext(host->ctx);
    ImGui_ImplSDLRenderer_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
}

// A dialog as a floating window inside the main window.
static void UiSdl_DrawHostedDialog(PlatDlg *dlg)
{
    UiSdlDialog *data = UiSdl_Data(dlg);
    int w, h;
    UiSdl_FramedSize(dlg, &w, &h);
    ImGui::SetNextWindowSize(ImVec2((float)w, (float)h));
    if (data->posVersion != dlg->posVersion || data->lastX == PLAT_WIN_POS_NONE) {
        float x = dlg->x == PLAT_WIN_POS_NONE ? 0 : (float)dlg->x;
        float y = dlg->y == PLAT_WIN_POS_NONE ? (float)PlatUiSdl_MenuBarHeight() : (float)dlg->y;
        if (dlg->x == PLAT_WIN_POS_NONE) {
            // Centred in the client area, as dialogs open over their owner.
            int mw, mh;
            SDL_GetWindowSize(uiMainHost.window, &mw, &mh);
            x = (float)std::max(0, (mw - w) / 2);
            y = (float)std::max(PlatUiSdl_MenuBarHeight(), (mh - h) / 2);
        }
        ImGui::SetNextWindowPos(ImVec2(x, y));
        data->posVersion = dlg->posVersion;
    }
    if (dlg->wantsFront) {
        ImGui::SetNextWindowFocus();
        dlg->wantsFront = false;
    }
    char name[600];
    std::snprintf(name, sizeof name, "%s###dlg%u", dlg->title.c_str(), data->serial);
    bool open = true;
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                             ImGuiWindowFlags_NoSavedSettings |
                             ImGuiWindowFlags_NoScrollbar;
    if (ImGui::Begin(name, &open, flags)) {
        UiSdl_DrawDialog(dlg, &uiMainHost);
        if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows))
            uiMainTakesKeys = true;
    }
    ImVec2 pos = ImGui::GetWindowPos();
    ImGui::End();
    int x = (int)pos.x, y = (int)pos.y;
    if (data->lastX != PLAT_WIN_POS_NONE && (x != data->lastX || y != data->lastY)) {
        UiAction action = {};
        action.kind = UI_ACT_MOVED;
        action.dlg = dlg;
        action.ctl = -1;
        action.x = x;
        action.y = y;
        UiSdl_Queue(action);
    }
    data->lastX = x;
    data->lastY = y;
    dlg->x = x;                              // PlatDlg_GetPos: where it is now
    dlg->y = y;
    if (!open) {
        UiAction action = {};
        action.kind = UI_ACT_CLOSE;
        action.dlg = dlg;
        action.ctl = -1;
        UiSdl_Queue(action);
    }
}

// Draws the last frame of a dialog's own window into its renderer (not presented).
static void UiSdl_RenderOwn(UiHost *host)
{
    SDL_SetRenderDrawColor(host->renderer, 240, 240, 240, 255);
    SDL_RenderClear(host->renderer);
    ImGuiContext *previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(host->ctx);
    if (ImDrawData *drawData = ImGui::GetDrawData())
        ImGui_ImplSDLRenderer_RenderDrawData(drawData);
    ImGui::SetCurrentContext(previous);
}

// A dialog filling its own window.
static void UiSdl_DrawOwnDialog(PlatDlg *dlg)
{
    UiSdlDialog *data = UiSdl_Data(dlg);
    UiHost *host = data->own;
    if (data->shownTitle != dlg->title) {
        SDL_SetWindowTitle(host->window, dlg->title.c_str());
        data->shownTitle = dlg->title;
    }
    if (data->posVersion != dlg->posVersion) {
        if (dlg->x != PLAT_WIN_POS_NONE && dlg->y != PLAT_WIN_POS_NONE)
            SDL_SetWindowPosition(host->window, dlg->x, dlg->y);
        data->posVersion = dlg->posVersion;
    }
    if (dlg->wantsFront) {
        SDL_RaiseWindow(host->window);
        dlg->wantsFront = false;
    }
    SDL_GetWindowPosition(host->window, &dlg->x, &dlg->y);
    UiSdl_BeginHost(host);
    const ImGuiIO &io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoSavedSettings |
                             ImGuiWindowFlags_NoBringToFrontOnFocus;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2((float)UI_PAD, (float)UI_PAD));
    if (ImGui::Begin("##dialog", nullptr, flags))
        UiSdl_DrawDialog(dlg, host);
    ImGui::End();
    ImGui::PopStyleVar();
    ImGui::Render();
    host->keys.clear();
    UiSdl_RenderOwn(host);
    SDL_RenderPresent(host->renderer);
}

static void UiSdl_ApplyActions(void);

// One UI frame for every window, then the actions of that frame reach the model.
static void UiSdl_RunFrame(void)
{
    if (uiInFrame)
        return;                              // frames never nest
    uiInFrame = true;
    ImGuiContext *previous = ImGui::GetCurrentContext();
    if (uiMainReady) {
        UiSdl_BeginHost(&uiMainHost);
        uiMainTakesKeys = false;
        UiSdl_DrawMenuBar();
        std::vector<PlatDlg *> snapshot = uiDialogs;
        for (PlatDlg *dlg : snapshot)
            if (UiSdl_Data(dlg) && !UiSdl_Data(dlg)->own && !UiSdl_Data(dlg)->failed)
                UiSdl_DrawHostedDialog(dlg);
        uiMainTakesKeys = uiMainTakesKeys || ImGui::GetIO().WantTextInput;
        ImGui::Render();                     // drawn by PlatUiSdl_DrawMain at the present
        uiMainHost.keys.clear();
    }
    std::vector<PlatDlg *> snapshot = uiDialogs;
    for (PlatDlg *dlg : snapshot)
        if (UiSdl_Data(dlg) && UiSdl_Data(dlg)->own)
            UiSdl_DrawOwnDialog(dlg);
    ImGui::SetCurrentContext(previous);
    uiInFrame = false;

    UiSdl_ApplyActions();
    Ui_DeliverPosted();
    Ui_RunTimers(PlatTime_Ticks());
    Ui_CollectGarbage();
}

static void UiSdl_RunMenuLoop(void);

void PlatUiSdl_Frame(void)
{
    UiSdl_RunFrame();
    if (uiMenuJustOpened)
        UiSdl_RunMenuLoop();
}

void PlatUiSdl_DrawMain(void)
{
    if (!uiMainReady || uiInFrame)
        return;
    ImGuiContext *previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(uiMainHost.ctx);
    if (ImDrawData *drawData = ImGui::GetDrawData())
        ImGui_ImplSDLRenderer_RenderDrawData(drawData);
    ImGui::SetCurrentContext(previous);
}

// The nested loops draw a frame at every step. While the user works a dialog or a menu
// that is 100 frames a second; once nothing has come for two seconds (the window shown,
// laid out and settled) a step waits up to 100 ms, or less when a dialog's timer falls
// due sooner. Any event, and any message posted to a dialog (which pushes one), ends the
// wait at once.
enum {
    UI_QUIET_AFTER_MS = 2000,
    UI_QUIET_WAIT_MS = 100,
};
static uint32_t uiLastStepEvent;             // ticks of the last event a step took

void UiBk_WakeForPost(void)
{
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0)
        return;
    SDL_Event wake = {};
    wake.type = SDL_USEREVENT;
    SDL_PushEvent(&wake);
}

void UiSdl_Step(int waitMs)
{
    uint32_t now = SDL_GetTicks();
    int wait = waitMs;
    if (now - uiLastStepEvent >= UI_QUIET_AFTER_MS)
        wait = Ui_MsUntilTimer(now, std::max(waitMs, (int)UI_QUIET_WAIT_MS));
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, wait)) {
        uiLastStepEvent = SDL_GetTicks();
        PlatSdl_DispatchEvent(&e);
        while (SDL_PollEvent(&e))
            PlatSdl_DispatchEvent(&e);
    }
    UiSdl_RunFrame();
    PlatSdl_PresentMain();
}

// The menu loop: the program is held while a popup of the bar is open, as the
// system's menu loop holds it; the chosen command is queued for after the loop.
static void UiSdl_RunMenuLoop(void)
{
    uiMenuJustOpened = false;
    if (uiMenuLoopDepth > 0)
        return;
    uiMenuLoopDepth++;
    Ui_MenuLoopBegin();
    // While a menu is open the arrow keys move through its items and Enter chooses one,
    // as in the system's menus; outside menus the keys belong to the game.
    ImGuiContext *previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(uiMainHost.ctx);
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    ImGui::SetCurrentContext(previous);
    uiLastStepEvent = SDL_GetTicks();
    while (uiMenuOpen && uiMainReady && PlatMenu_IsAttached()) {
        UiSdl_Step(10);
        uiMenuJustOpened = false;
    }
    if (uiMainReady) {
        previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(uiMainHost.ctx);
        ImGui::GetIO().ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
        ImGui::SetCurrentContext(previous);
    }
    // The keys that worked the menu (Escape, Enter, the arrows) were the menu's: still
    // held when it closes, they must not reach the game or its hot keys as new presses.
    PlatKeys_ReleaseAll();
    uiMenuLoopDepth--;
}

bool PlatMenu_OpenByKey(char letter)
{
    if (!uiMainReady || uiMainDisabled > 0 || uiInFrame)
        return false;
    int index = Ui_MenuPopupByMnemonic(letter);
    if (index < 0)
        return false;
    uiMenuOpenRequest = index;
    UiSdl_RunFrame();                        // opens it
    if (uiMenuJustOpened)
        UiSdl_RunMenuLoop();
    return true;
}

void UiBk_MenuChanged(bool barShownChanged)
{
    if (barShownChanged) {
        if (!PlatMenu_IsAttached())
            uiMenuCloseRequest = uiMenuOpen;
        PlatSdl_MenuBarChanged();
    }
}

// ---- Modal dialogs ------------------------------------------------------------------------

void UiBk_RunModal(PlatDlg *dlg)
{
    UiSdlDialog *data = UiSdl_Data(dlg);
    if (!data || data->failed) {
        PlatDlg_End(dlg, -1);
        return;
    }
    if (uiInFrame) {
        // Procedures run after frames only; a modal opened from inside one would nest.
        std::fprintf(stderr, "UI: modal dialog \"%s\" opened inside a frame\n",
                     PlatDlg_Name(dlg));
        PlatDlg_End(dlg, -1);
        return;
    }
    uiLastStepEvent = SDL_GetTicks();        // a new dialog: full rate while it settles
    while (PlatDlg_IsAlive(dlg) && !dlg->ended)
        UiSdl_Step(10);
}

// ---- Actions --------------------------------------------------------------------------------

static void UiSdl_ApplyActions(void)
{
    std::vector<UiAction> actions;
    actions.swap(uiActions);
    for (const UiAction &a : actions) {
        if (a.kind == UI_ACT_MENU) {
            if (uiMainDisabled == 0 && Ui_MenuItemReachable(a.id))
                Ui_MenuCommand(a.id);
            continue;
        }
        PlatDlg *dlg = a.dlg;
        if (!PlatDlg_IsAlive(dlg))
            continue;
        if (a.kind == UI_ACT_MOVED) {
            PlatDlgEvent event = {};
            event.kind = PLAT_DLG_MOVED;
            event.x = a.x;
            event.y = a.y;
            dlg->x = a.x;
            dlg->y = a.y;
            Ui_Dispatch(dlg, &event);
            continue;
        }
        if (a.kind == UI_ACT_ACTIVATE) {
            Ui_Send(dlg, PLAT_DLG_ACTIVATE, 0, a.code);
            continue;
        }
        if (!Ui_DialogAcceptsInput(dlg))
            continue;
        UiControl *ctl = nullptr;
        if (a.ctl >= 0) {
            if (a.ctl >= (int)dlg->controls.size())
                continue;
            ctl = &dlg->controls[(size_t)a.ctl];
            if (!ctl->enabled)
                continue;
        }
        switch (a.kind) {
        case UI_ACT_CLICK: Ui_UserClick(dlg, ctl); break;
        case UI_ACT_TEXT: Ui_UserSetText(dlg, ctl, a.text); break;
        case UI_ACT_KILLFOCUS:
            if (dlg->focusId == ctl->id)
                dlg->focusId = 0;
            Ui_Send(dlg, PLAT_DLG_COMMAND, ctl->id, PLAT_N_KILLFOCUS);
            break;
        case UI_ACT_FOCUS: dlg->focusId = ctl->id; break;
        case UI_ACT_SELECT: Ui_UserSelect(dlg, ctl, a.pos, a.code); break;
        case UI_ACT_SCROLL: Ui_UserScroll(dlg, ctl, a.code, a.pos); break;
        case UI_ACT_COMMAND: Ui_Send(dlg, PLAT_DLG_COMMAND, a.id, a.code, a.pos); break;
        case UI_ACT_CLOSE: Ui_Send(dlg, PLAT_DLG_CLOSE, 0, 0); break;
        case UI_ACT_KEY: Ui_Send(dlg, PLAT_DLG_KEY, 0, a.code, a.pos); break;
        case UI_ACT_MOUSE: {
            PlatDlgEvent event = {};
            event.kind = a.code2;
            event.code = a.code;
            event.x = a.x;
            event.y = a.y;
            Ui_Dispatch(dlg, &event);
            break;
        }
        default: break;
        }
    }
}

bool PlatDlg_SavePicture(const PlatDlg *dlg, const char *path)
{
    UiSdlDialog *data = PlatDlg_IsAlive(dlg) ? UiSdl_Data(dlg) : nullptr;
    if (!data || !data->own || !path || uiInFrame)
        return false;
    // The last frame is drawn again and read back before any present: the back buffer
    // is undefined after one, and reading every frame would stall the renderer.
    UiHost *host = data->own;
    ImGuiContext *previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(host->ctx);
    bool drawn = ImGui::GetDrawData() != nullptr;
    ImGui::SetCurrentContext(previous);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(host->renderer, &w, &h);
    if (!drawn || w <= 0 || h <= 0)
        return false;
    UiSdl_RenderOwn(host);
    std::vector<uint32_t> pixels((size_t)w * (size_t)h);
    if (SDL_RenderReadPixels(host->renderer, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(),
                             w * 4) != 0)
        return false;
    SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), w, h, 32, w * 4,
                                                              SDL_PIXELFORMAT_RGB888);
    if (!surface)
        return false;
    bool ok = SDL_SaveBMP(surface, path) == 0;
    SDL_FreeSurface(surface);
    return ok;
}
