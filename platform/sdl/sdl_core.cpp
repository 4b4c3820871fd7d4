// The SDL backend: start-up, time, the main window, the event pump and the
// presentation of the picture. The renderer never waits for the display's refresh:
// the program paces itself by the sound ring, and a present that blocked would fight
// that pacing.
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/plat_audio.h"
#include "platform/plat_gfx.h"
#include "platform/plat_input.h"
#include "platform/plat_internal.h"
#include "platform/plat_sys.h"
#include "platform/sdl/sdl_internal.h"

enum {
    UI_FRAME_MS = 16,                        // at most one UI frame per display refresh
    DISPLAY_POLL_MS = 500,                   // how often the desktop mode is compared
};

static struct {
    bool started;
    uint64_t startNs;
    SDL_Window *window;
    SDL_Renderer *renderer;
    bool software;
    SDL_Texture *texture;
    int texW, texH;
    bool hasPicture;
    int lastW, lastH;                        // outer size, to tell which edge was dragged
    bool exclusive;
    bool fullStyle;                          // PlatWin_SetFullscreenStyle's last request
    int savedW, savedH, savedX, savedY;
    bool active, focusEventSeen;
    bool mainFocused;                        // the main window has the keyboard focus
    bool preferSoftware;
    unsigned mouseButtons;                   // PLAT_MK_ button bits
    bool dropTaken;                          // the first file of this drop was reported
    uint32_t lastUiFrame, lastDisplayPoll, lastPresent;
    SDL_DisplayMode desktopMode;
} sdl;

// ---- Time ---------------------------------------------------------------------------

static uint64_t Sdl_NowNs(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

bool PlatTime_BeginPeriod1ms(void)
{
    return true;                             // Linux sleeps are already fine-grained
}

void PlatTime_EndPeriod1ms(void) {}

// Microseconds: fine enough for frame pacing, and small enough that callers may
// multiply differences by 1000 without overflow.
uint64_t PlatTime_PerfFrequency(void)
{
    return 1000000ull;
}

uint64_t PlatTime_PerfCounter(void)
{
    return Sdl_NowNs() / 1000ull;
}

uint32_t PlatTime_Ticks(void)
{
    return (uint32_t)((Sdl_NowNs() - sdl.startNs) / 1000000ull);
}

void PlatTime_Sleep(int ms)
{
    if (ms <= 0) {
        sched_yield();
        return;
    }
    struct timespec ts = { ms / 1000, (long)(ms % 1000) * 1000000L };
    while (nanosleep(&ts, &ts) != 0) {
    }
}

void PlatBk_WaitUntil(uint64_t counter)
{
    for (;;) {
        uint64_t now = PlatTime_PerfCounter();
        if (now >= counter)
            return;
        // Sleep while more than 2 ms remain, then yield: a sleep can overshoot by a
        // scheduler tick.
        if (counter - now > 2000ull)
            PlatTime_Sleep(1);
        else
            sched_yield();
    }
}

// ---- Start-up -----------------------------------------------------------------------

bool Plat_Init(int argc, char **argv)
{
    (void)argc, (void)argv;
    if (sdl.started)
        return true;
    sdl.startNs = Sdl_NowNs();
    // Closing the main window is a request the program answers, not a quit; pads keep
    // reporting in the background (the foreground rule is ours); the screen saver
    // stays allowed until a game asks otherwise.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return false;
    }
    SDL_InitSubSystem(SDL_INIT_JOYSTICK);    // no joysticks is no error
    SDL_EnableScreenSaver();
    SDL_GetDesktopDisplayMode(0, &sdl.desktopMode);
    sdl.active = true;
    sdl.started = true;
    return true;
}

void Plat_Shutdown(void)
{
    if (!sdl.started)
        return;
    PlatAudio_Close();
    PlatAudioSdl_Shutdown();
    PlatGfx_Close();
    PlatKey_Close();
    PlatPadsSdl_Shutdown();
    PlatWin_Destroy();
    SDL_Quit();
    sdl.started = false;
}

// ---- Backend services ---------------------------------------------------------------

bool PlatBk_Inject(int op, PlatResult *result)
{
    (void)op, (void)result;
    return false;
}

bool PlatBk_IsActive(void)
{
    return sdl.active;
}

bool PlatBk_KeyboardTaken(void)
{
    // The keyboard belongs to the main window: a dialog holding the focus, or a text
    // field taking the keys, keeps it from the emulation.
    return !sdl.mainFocused || PlatUiSdl_WantsKeyboard();
}

void PlatBk_DesktopFormat(PlatPixelFormat *format)
{
    // The renderer converts whatever we hand it; the desktop is presented as 32-bit.
    *format = PlatPixelFormat{ 32, 0xFF0000, 0x00FF00, 0x0000FF };
}

void PlatBk_DesktopSize(int *w, int *h)
{
    *w = sdl.desktopMode.w > 0 ? sdl.desktopMode.w : 1024;
    *h = sdl.desktopMode.h > 0 ? sdl.desktopMode.h : 768;
}

int PlatBk_RefreshHz(void)
{
    return sdl.desktopMode.refresh_rate > 0 ? sdl.desktopMode.refresh_rate : 60;
}

void PlatGfx_PreferSoftware(bool software)
{
    sdl.preferSoftware = software;
}

bool PlatGfx_SetVSync(bool on)
{
    return sdl.renderer && SDL_RenderSetVSync(sdl.renderer, on ? 1 : 0) == 0;
}

bool PlatBk_HasHwStretch(bool emulationOnly)
{
    return !emulationOnly && sdl.renderer && !sdl.software;
}

static void Sdl_ApplyStyle(void);

bool PlatBk_EnterExclusive(int w, int h)
{
    (void)w, (void)h;
    if (!sdl.window)
        return false;
    if (!sdl.exclusive) {
        SDL_GetWindowSize(sdl.window, &sdl.savedW, &sdl.savedH);
        SDL_GetWindowPosition(sdl.window, &sdl.savedX, &sdl.savedY);
        // Full screen is a request to the window manager; without one (a bare X server)
        // nobody grants it, while SDL draws for the whole desktop all the same and only
        // the window's old corner would show. So the window covers the display by
        // itself first, which every X server carries out, and then asks.
        SDL_Rect bounds;
        int display = SDL_GetWindowDisplayIndex(sdl.window);
        if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) {
            bounds.x = bounds.y = 0;
            PlatBk_DesktopSize(&bounds.w, &bounds.h);
        }
        SDL_SetWindowPosition(sdl.window, bounds.x, bounds.y);
        SDL_SetWindowSize(sdl.window, bounds.w, bounds.h);
    }
    if (SDL_SetWindowFullscreen(sdl.window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        if (!sdl.exclusive) {
            SDL_SetWindowSize(sdl.window, sdl.savedW, sdl.savedH);
            SDL_SetWindowPosition(sdl.window, sdl.savedX, sdl.savedY);
        }
        return false;
    }
    sdl.exclusive = true;
    return true;
}

void PlatBk_LeaveExclusive(void)
{
    if (!sdl.window || !sdl.exclusive)
        return;
    SDL_SetWindowFullscreen(sdl.window, 0);
    Sdl_ApplyStyle();
    SDL_SetWindowSize(sdl.window, sdl.savedW, sdl.savedH);
    SDL_SetWindowPosition(sdl.window, sdl.savedX, sdl.savedY);
    SDL_GetWindowSize(sdl.window, &sdl.lastW, &sdl.lastH);
    sdl.exclusive = false;
}

void PlatBk_Present(const uint32_t *rgb, int w, int h)
{
    sdl.hasPicture = false;
    if (!sdl.renderer)
        return;
    if (rgb && w > 0 && h > 0) {
        if (!sdl.texture || sdl.texW != w || sdl.texH != h) {
            if (sdl.texture)
                SDL_DestroyTexture(sdl.texture);
            sdl.texture = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_RGB888,
                                            SDL_TEXTUREACCESS_STREAMING, w, h);
            sdl.texW = w;
            sdl.texH = h;
        }
        if (sdl.texture && SDL_UpdateTexture(sdl.texture, nullptr, rgb, w * 4) == 0)
            sdl.hasPicture = true;
    }
    PlatSdl_PresentMain();
}

// ---- The seam with the UI layer -----------------------------------------------------

SDL_Window *PlatSdl_MainWindow(void)
{
    return sdl.window;
}

SDL_Renderer *PlatSdl_MainRenderer(void)
{
    return sdl.renderer;
}

static int Sdl_MenuHeight(void)
{
    return sdl.exclusive ? 0 : PlatUiSdl_MenuBarHeight();
}

void PlatSdl_PresentMain(void)
{
    if (!sdl.renderer)
        return;
    SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
    SDL_RenderClear(sdl.renderer);
    if (sdl.hasPicture) {
        SDL_Rect dst;
        if (sdl.exclusive) {
            int ow, oh;
            SDL_GetRendererOutputSize(sdl.renderer, &ow, &oh);
            PlatRect fit;
            PlatGfx_FitRect(sdl.texW, sdl.texH, ow, oh, &fit);
            dst = SDL_Rect{ fit.l, fit.t, fit.r - fit.l, fit.b - fit.t };
        } else {
            dst = SDL_Rect{ 0, Sdl_MenuHeight(), sdl.texW, sdl.texH };
        }
        SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, &dst);
    }
    PlatUiSdl_DrawMain();
    SDL_RenderPresent(sdl.renderer);
    sdl.lastPresent = SDL_GetTicks();
}

void PlatSdl_MenuBarChanged(void)
{
    PlatGfx_ClientResized();
}

// ---- The main window ----------------------------------------------------------------

bool PlatWin_Create(const char *title, int clientW, int clientH)
{
    if (!sdl.started || sdl.window)
        return false;
    sdl.window = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_UNDEFINED,
                                  SDL_WINDOWPOS_UNDEFINED, std::max(clientW, 1),
                                  std::max(clientH, 1) + PlatUiSdl_MenuBarHeight(),
                                  SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (!sdl.window) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return false;
    }
    sdl.renderer = nullptr;
    if (!sdl.preferSoftware)
        sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_ACCELERATED);
    sdl.software = false;
    if (!sdl.renderer) {
        sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_SOFTWARE);
        sdl.software = true;
    }
    if (!sdl.renderer) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        SDL_DestroyWindow(sdl.window);
        sdl.window = nullptr;
        return false;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(sdl.renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE))
        sdl.software = true;
    SDL_GetWindowSize(sdl.window, &sdl.lastW, &sdl.lastH);
    sdl.exclusive = false;
    sdl.fullStyle = false;
    sdl.hasPicture = false;
    sdl.active = true;
    sdl.mainFocused = true;                  // until the system says otherwise
    PlatUiSdl_Init();
    return true;
}

void PlatWin_Destroy(void)
{
    if (!sdl.window)
        return;
    PlatUiSdl_Shutdown();
    if (sdl.texture)
        SDL_DestroyTexture(sdl.texture);
    sdl.texture = nullptr;
    SDL_DestroyRenderer(sdl.renderer);
    sdl.renderer = nullptr;
    SDL_DestroyWindow(sdl.window);
    sdl.window = nullptr;
    sdl.exclusive = false;
    sdl.hasPicture = false;
}

bool PlatWin_Exists(void)
{
    return sdl.window != nullptr;
}

void PlatWin_SetTitle(const char *title)
{
    if (sdl.window)
        SDL_SetWindowTitle(sdl.window, title ? title : "");
}

// SDL leaves the frame and resizing of a full-screen window alone, so the style asked
// for while in full screen is applied again when full screen ends.
static void Sdl_ApplyStyle(void)
{
    SDL_SetWindowBordered(sdl.window, sdl.fullStyle ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowResizable(sdl.window, sdl.fullStyle ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowAlwaysOnTop(sdl.window, SDL_FALSE);
}

void PlatWin_SetFullscreenStyle(bool fullScreen)
{
    if (!sdl.window)
        return;
    sdl.fullStyle = fullScreen;
    Sdl_ApplyStyle();
}

void PlatWin_AdjustRect(int clientW, int clientH, bool menu, int *outerW, int *outerH)
{
    *outerW = clientW;
    *outerH = clientH + (menu ? PlatUiSdl_MenuBarHeightShown() : 0);
}

void PlatWin_SetOuterSize(int outerW, int outerH)
{
    if (!sdl.window || sdl.exclusive)
        return;
    SDL_SetWindowSize(sdl.window, std::max(outerW, 1), std::max(outerH, 1));
    SDL_GetWindowSize(sdl.window, &sdl.lastW, &sdl.lastH);
    PlatGfx_ClientResized();
}

void PlatWin_GetOuterSize(int *outerW, int *outerH)
{
    *outerW = *outerH = 0;
    if (sdl.window)
        SDL_GetWindowSize(sdl.window, outerW, outerH);
}

void PlatWin_GetClientSize(int *w, int *h)
{
    *w = *h = 0;
    if (!sdl.window)
        return;
    SDL_GetWindowSize(sdl.window, w, h);
    *h = std::max(*h - Sdl_MenuHeight(), 0);
}

void PlatWin_GetPos(int *x, int *y)
{
    *x = *y = 0;
    if (sdl.window)
        SDL_GetWindowPosition(sdl.window, x, y);
}

void PlatWin_SetPos(int x, int y)
{
    if (sdl.window && x != PLAT_WIN_POS_NONE && y != PLAT_WIN_POS_NONE)
        SDL_SetWindowPosition(sdl.window, x, y);
}

void PlatWin_Show(bool maximised)
{
    if (!sdl.window)
        return;
    SDL_ShowWindow(sdl.window);
    if (maximised)
        SDL_MaximizeWindow(sdl.window);
    else if (SDL_GetWindowFlags(sdl.window) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED))
        SDL_RestoreWindow(sdl.window);       // shown "normal" is restored
}

bool PlatWin_IsMaximised(void)
{
    return sdl.window && (SDL_GetWindowFlags(sdl.window) & SDL_WINDOW_MAXIMIZED);
}

bool PlatWin_ClientOriginOnScreen(int *x, int *y)
{
    if (!sdl.window)
        return false;
    *x = *y = 0;
    return true;
}

void PlatWin_ShowCursor(bool show)
{
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void PlatWin_AllowScreenSaver(bool allow)
{
    if (allow)
        SDL_EnableScreenSaver();
    else
        SDL_DisableScreenSaver();
}

void PlatWin_Invalidate(bool erase)
{
    if (!sdl.window)
        return;
    PlatEvent event{};
    if (erase) {
        PlatGfx_EraseClient();
        event.kind = PLAT_EV_ERASE;
        Plat_PushEvent(&event);
    }
    event.kind = PLAT_EV_PAINT;
    Plat_PushEvent(&event);
}

bool PlatWin_IsActive(void)
{
    return sdl.active;
}

// ---- The event pump -----------------------------------------------------------------

static bool Sdl_IsMainWindow(uint32_t windowId)
{
    return sdl.window && (windowId == 0 || windowId == SDL_GetWindowID(sdl.window));
}

static unsigned Sdl_ButtonWord(void)
{
    unsigned word = sdl.mouseButtons;
    SDL_Keymod mod = SDL_GetModState();
    if (mod & KMOD_SHIFT)
        word |= PLAT_MK_SHIFT;
    if (mod & KMOD_CTRL)
        word |= PLAT_MK_CONTROL;
    return word;
}

// Client coordinates: below the menu bar, or in the mode's pixels in full screen.
static void Sdl_ClientPoint(int wx, int wy, int *x, int *y)
{
    *x = wx;
    *y = wy - Sdl_MenuHeight();
    if (sdl.exclusive && sdl.renderer) {
        int ow, oh;
        SDL_GetWindowSize(sdl.window, &ow, &oh);
        PlatGfx_WindowToMode(ow, oh, x, y);
    }
}

// What the pump follows whether or not the UI takes the event.
static void Sdl_TrackState(const SDL_Event *e)
{
    switch (e->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (!e->key.repeat)
            PlatKeys_Event(PlatKey_DikFromScancode(e->key.keysym.scancode),
                           e->type == SDL_KEYDOWN);
        break;
    case SDL_WINDOWEVENT:
        if (e->window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
            e->window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            sdl.focusEventSeen = true;
            if (sdl.window && e->window.windowID == SDL_GetWindowID(sdl.window))
                sdl.mainFocused = e->window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        unsigned bit = e->button.button == SDL_BUTTON_LEFT     ? PLAT_MK_LBUTTON
                       : e->button.button == SDL_BUTTON_RIGHT  ? PLAT_MK_RBUTTON
                       : e->button.button == SDL_BUTTON_MIDDLE ? PLAT_MK_MBUTTON
                                                               : 0;
        if (e->type == SDL_MOUSEBUTTONDOWN)
            sdl.mouseButtons |= bit;
        else
            sdl.mouseButtons &= ~bit;
        break;
    }
    case SDL_AUDIODEVICEREMOVED:
        PlatAudioSdl_Event(e);
        break;
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
        PlatPadsSdl_Event(e);
        break;
    default:
        break;
    }
}

void PlatSdl_HandleMainEvent(const SDL_Event *e)
{
    PlatEvent event{};
    switch (e->type) {
    case SDL_QUIT:
        event.kind = PLAT_EV_QUIT;
        break;
    case SDL_WINDOWEVENT:
        if (!Sdl_IsMainWindow(e->window.windowID))
            return;
        switch (e->window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            event.kind = PLAT_EV_CLOSE;
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            event.kind = PLAT_EV_PAINT;
            break;
        case SDL_WINDOWEVENT_RESIZED: {
            // The user dragged the frame. SDL does not say which edge: the dimension
            // that changed names it (both: the corner).
            int w = e->window.data1, h = e->window.data2;
            bool dw = w != sdl.lastW, dh = h != sdl.lastH;
            sdl.lastW = w;
            sdl.lastH = h;
            PlatGfx_ClientResized();
            // Going full screen or maximised resizes the window too, but nobody dragged.
            if ((!dw && !dh) || sdl.exclusive || PlatWin_IsMaximised())
                return;
            event.kind = PLAT_EV_SIZING;
            event.sizing.edge = dw && dh ? PLAT_EDGE_BOTTOMRIGHT
                                : dw     ? PLAT_EDGE_RIGHT
                                         : PLAT_EDGE_BOTTOM;
            event.sizing.outerW = w;
            event.sizing.outerH = h;
            Plat_PushEvent(&event);
            event = PlatEvent{};
            event.kind = PLAT_EV_SIZE;
            event.size.state = PlatWin_IsMaximised() ? PLAT_SIZE_MAXIMIZED : PLAT_SIZE_RESTORED;
            break;
        }
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            PlatGfx_ClientResized();
            return;
        case SDL_WINDOWEVENT_MAXIMIZED:
            event.kind = PLAT_EV_SIZE;
            event.size.state = PLAT_SIZE_MAXIMIZED;
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            event.kind = PLAT_EV_SIZE;
            event.size.state = PLAT_SIZE_MINIMIZED;
            break;
        case SDL_WINDOWEVENT_RESTORED:
            event.kind = PLAT_EV_SIZE;
            event.size.state = PLAT_SIZE_RESTORED;
            break;
        default:
            return;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        if (!Sdl_IsMainWindow(e->key.windowID))
            return;
        int dik = PlatKey_DikFromScancode(e->key.keysym.scancode);
        if (!dik)
            return;
        event.kind = PLAT_EV_KEY;
        event.key.dik = dik;
        event.key.down = e->type == SDL_KEYDOWN;
        event.key.repeat = e->key.repeat != 0;
        event.key.system = (e->key.keysym.mod & KMOD_ALT) || dik == PLAT_DIK_F10 ||
                           dik == PLAT_DIK_LMENU || dik == PLAT_DIK_RMENU;
        break;
    }
    case SDL_MOUSEMOTION:
        if (!Sdl_IsMainWindow(e->motion.windowID))
            return;
        event.kind = PLAT_EV_MOUSE_MOVE;
        Sdl_ClientPoint(e->motion.x, e->motion.y, &event.mouse.x, &event.mouse.y);
        event.mouse.buttons = Sdl_ButtonWord();
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (!Sdl_IsMainWindow(e->button.windowID))
            return;
        int button = e->button.button == SDL_BUTTON_LEFT     ? PLAT_MOUSE_LEFT
                     : e->button.button == SDL_BUTTON_RIGHT  ? PLAT_MOUSE_RIGHT
                     : e->button.button == SDL_BUTTON_MIDDLE ? PLAT_MOUSE_MIDDLE
                                                             : 0;
        if (!button)
            return;
        event.kind = PLAT_EV_MOUSE_BUTTON;
        Sdl_ClientPoint(e->button.x, e->button.y, &event.mouse.x, &event.mouse.y);
        if (event.mouse.y < 0 && !sdl.exclusive)
            return;                          // on the menu bar, which the UI did not take
        event.mouse.button = button;
        event.mouse.down = e->type == SDL_MOUSEBUTTONDOWN;
        event.mouse.buttons = Sdl_ButtonWord();
        break;
    }
    case SDL_DROPBEGIN:
        sdl.dropTaken = false;
        return;
    case SDL_DROPCOMPLETE:
        sdl.dropTaken = false;
        return;
    case SDL_DROPFILE:
        if (sdl.dropTaken || !e->drop.file)
            return;                          // only the first file of a drop counts
        sdl.dropTaken = true;
        event.kind = PLAT_EV_DROP_FILE;
        std::snprintf(event.path, sizeof(event.path), "%s", e->drop.file);
        break;
    default:
        return;
    }
    Plat_PushEvent(&event);
}

bool PlatSdl_DispatchEvent(SDL_Event *e)
{
    Sdl_TrackState(e);
    bool consumed = PlatUiSdl_HandleEvent(e);
    if (!consumed)
        PlatSdl_HandleMainEvent(e);
    if ((e->type == SDL_DROPFILE || e->type == SDL_DROPTEXT) && e->drop.file) {
        SDL_free(e->drop.file);
        e->drop.file = nullptr;
    }
    return consumed;
}

static void Sdl_CheckActivation(void)
{
    if (!sdl.focusEventSeen)
        return;
    sdl.focusEventSeen = false;
    // Application-level activation: any of our windows holding the focus counts, so a
    // focus move from the main window to a dialog is no deactivation.
    bool active = SDL_GetKeyboardFocus() != nullptr;
    if (active == sdl.active)
        return;
    sdl.active = active;
    PlatAudioRing_SetActive(active);
    if (!active)
        PlatKeys_ReleaseAll();
    PlatEvent event{};
    event.kind = PLAT_EV_ACTIVATE;
    event.activate.active = active;
    Plat_PushEvent(&event);
}

static void Sdl_CheckDisplayMode(uint32_t now)
{
    if (now - sdl.lastDisplayPoll < DISPLAY_POLL_MS)
        return;
    sdl.lastDisplayPoll = now;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return;
    if (mode.w == sdl.desktopMode.w && mode.h == sdl.desktopMode.h &&
        mode.format == sdl.desktopMode.format && mode.refresh_rate == sdl.desktopMode.refresh_rate)
        return;
    sdl.desktopMode = mode;
    PlatEvent event{};
    event.kind = PLAT_EV_DISPLAY_CHANGED;
    Plat_PushEvent(&event);
}

bool Plat_PollEvent(PlatEvent *event)
{
    if (sdl.started) {
        bool uiDue = false;
        SDL_Event e;
        while (SDL_PollEvent(&e))
            uiDue |= PlatSdl_DispatchEvent(&e);
        Sdl_CheckActivation();
        uint32_t now = SDL_GetTicks();
        Sdl_CheckDisplayMode(now);
        bool present = false;
        if (sdl.window && (uiDue || now - sdl.lastUiFrame >= UI_FRAME_MS)) {
            sdl.lastUiFrame = now;
            PlatUiSdl_Frame();
            present = true;
        }
        if (PlatGfx_PictureChanged())
            PlatGfx_Present();               // draws the UI on top as well
        else if (present && (uiDue || now - sdl.lastPresent >= UI_FRAME_MS))
            PlatSdl_PresentMain();           // the UI changed, or nothing showed it lately
    }
    return PlatEvents_Pop(event);
}
