// The headless backend: a virtual machine in memory. Its clock moves only when the
// program sleeps (or a test advances it), the sound device consumes the ring at the
// sample rate of that clock, the window is a record of sizes and flags, and every
// result the front end tells apart can be injected.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/headless/headless_internal.h"
#include "platform/plat_audio.h"
#include "platform/plat_gfx.h"
#include "platform/plat_input.h"
#include "platform/plat_internal.h"
#include "platform/plat_sys.h"
#include "platform/plat_test.h"

// Keeps a whole machine in one static record, hl, so the front end runs without a display or a
// sound card. Apart from a reset, PlatTest_Advance is the one place where the clock moves: sleeps
// and waits end there, and it runs the sound device right after. Events pushed by the test hooks
// or by an invalidation wait until Plat_PollEvent pops them, after it has run the dialogs and
// presented a changed picture. Injected results sit in counters, one per operation, that
// PlatBk_Inject uses up call by call.
enum { AUDIO_CAPTURE_MAX = 4 << 20 };

static struct {
    uint64_t clockUs;
    // count is how many more calls of the operation get result; at zero, result is stale and is
    // not read.
    struct { int count; PlatResult result; } inject[PLAT_OP_COUNT];
    PlatPixelFormat desktop;
    int desktopW, desktopH, refreshHz;
    // The window.
    bool exists, shown, maximised, fullStyle, cursorShown, screenSaver, exclusive;
    int outerW, outerH, x, y;               // the menu bar takes its height from outerH
    char title[256];
    bool active, textInput;
    // The picture last presented.
    std::vector<uint32_t> screen;
    // screen holds screenW * screenH packed pixels; a presentCount of 0 means that there is no
    // picture yet.
    int screenW, screenH, presentCount;
    // The sound device.
    bool audioOpen;
    int audioRate, audioBits;
    // The clock at the open and the samples consumed since then; Hl_RunAudio works out from both
    // how many are due.
    uint64_t audioStartUs, audioSamplesPlayed;
    std::vector<uint8_t> audioOut;
} hl;

// The audio rate, sample size and start time need no reset: they are read only while audioOpen is
// set, and PlatBk_AudioOpen writes them first.
static void Hl_ResetState(void)
{
    hl.clockUs = 0;
    for (auto &slot : hl.inject)
        slot.count = 0;
    hl.desktop = PlatPixelFormat{ 32, 0xFF0000, 0x00FF00, 0x0000FF };
    hl.desktopW = 1920;
    hl.desktopH = 1080;
    hl.refreshHz = 60;
    hl.exists = hl.shown = hl.maximised = hl.fullStyle = hl.exclusive = false;
    hl.cursorShown = true;
    hl.screenSaver = true;
    hl.outerW = hl.outerH = 0;
    hl.x = hl.y = PLAT_WIN_POS_NONE;
    hl.title[0] = 0;
    hl.active = true;
    hl.textInput = false;
    hl.screen.clear();
    hl.screenW = hl.screenH = hl.presentCount = 0;
    hl.audioOpen = false;
    hl.audioOut.clear();
}

// ---- Backend services ---------------------------------------------------------------

bool PlatBk_Inject(int op, PlatResult *result)
{
    // After PlatTest_FailNext(op, r, 2) the next two calls return true with r, and the third
    // returns false and leaves *result alone.
    if (op < 0 || op >= PLAT_OP_COUNT || hl.inject[op].count <= 0)
        return false;
    hl.inject[op].count--;
    *result = hl.inject[op].result;
    return true;
}

bool PlatBk_IsActive(void)
{
    return hl.active;
}

// PlatUiHeadless_WantsKeyboard returns false in this backend, so the flag set by
// PlatTest_SetTextInput decides.
bool PlatBk_KeyboardTaken(void)
{
    return hl.textInput || PlatUiHeadless_WantsKeyboard();
}

void PlatBk_DesktopFormat(PlatPixelFormat *format)
{
    *format = hl.desktop;
}

void PlatBk_DesktopSize(int *w, int *h)
{
    *w = hl.desktopW;
    *h = hl.desktopH;
}

int PlatBk_RefreshHz(void)
{
    return hl.refreshHz;
}

void PlatGfx_PreferSoftware(bool software)
{
    (void)software;
}

bool PlatGfx_SetVSync(bool on)
{
    (void)on;
    return true;
}

bool PlatBk_HasHwStretch(bool emulationOnly)
{
    (void)emulationOnly;
    return false;
}

bool PlatBk_EnterExclusive(int w, int h)
{
    (void)w, (void)h;
    hl.exclusive = true;
    return true;
}

void PlatBk_LeaveExclusive(void)
{
    hl.exclusive = false;
}

void PlatBk_Present(const uint32_t *rgb, int w, int h)
{
    hl.presentCount++;
    if (!rgb) {
        // No primary: the client area shows black.
        PlatWin_GetClientSize(&w, &h);
        // The caller's w and h were just replaced by the client size, so screenW and screenH below
        // describe the black area. Without a window it is 0 by 0 and the vector is empty.
        hl.screen.assign((size_t)std::max(w, 0) * std::max(h, 0), 0);
    } else {
        hl.screen.assign(rgb, rgb + (size_t)w * h);
    }
    hl.screenW = w;
    hl.screenH = h;
}

// Counting starts at the present clock, so time before the open owes no samples. bits must be at
// least 8, because Hl_RunAudio divides by bits / 8.
bool PlatBk_AudioOpen(int rate, int bits)
{
    hl.audioOpen = true;
    hl.audioRate = rate;
    hl.audioBits = bits;
    hl.audioStartUs = hl.clockUs;
    hl.audioSamplesPlayed = 0;
    return true;
}

void PlatBk_AudioClose(void)
{
    hl.audioOpen = false;
}

bool PlatBk_AudioAvailable(void)
{
    return true;
}

void PlatBk_AudioLock(void) {}
void PlatBk_AudioUnlock(void) {}

// The virtual device plays every sample due by the clock.
static void Hl_RunAudio(void)
{
    if (!hl.audioOpen)
        return;
    // Counted from the open and not from the last call, so the rounding does not add up: at 44100
    // Hz, 100 microseconds give 4 samples (4.41) and 200 give 8 (8.82).
    uint64_t due = (hl.clockUs - hl.audioStartUs) * (uint64_t)hl.audioRate / 1000000;
    int bytesPerSample = hl.audioBits / 8;
    uint8_t chunk[4096];
    while (hl.audioSamplesPlayed < due) {
        // One pass moves at most 4096 samples of 8 bits or 2048 of 16 bits; 5000 samples of 16
        // bits take passes of 2048, 2048 and 904.
        uint64_t samples = std::min<uint64_t>(due - hl.audioSamplesPlayed,
                                              sizeof(chunk) / bytesPerSample);
        int n = (int)samples * bytesPerSample;
        PlatAudioRing_DeviceRead(chunk, n);
        hl.audioOut.insert(hl.audioOut.end(), chunk, chunk + n);
        hl.audioSamplesPlayed += samples;
    }
    // The oldest bytes go first. The trim comes after the loop, so one long advance can hold more
    // than the limit for a while.
    if (hl.audioOut.size() > AUDIO_CAPTURE_MAX)
        hl.audioOut.erase(hl.audioOut.begin(),
                          hl.audioOut.begin() + (hl.audioOut.size() - AUDIO_CAPTURE_MAX));
}

// counter is in microseconds, as PlatTime_PerfCounter gives it; a moment already past returns at
// once.
void PlatBk_WaitUntil(uint64_t counter)
{
    if (counter > hl.clockUs)
        PlatTest_Advance(counter - hl.clockUs);
}

// ---- Start-up and the pump ----------------------------------------------------------

bool Plat_Init(int argc, char **argv)
{
    (void)argc, (void)argv;
    return true;
}

void Plat_Shutdown(void)
{
    PlatAudio_Close();
    PlatGfx_Close();
    PlatKey_Close();
    PlatWin_Destroy();
}

bool Plat_PollEvent(PlatEvent *event)
{
    // The dialogs and their timers run before the present and the pop, so what they draw or queue
    // can be seen in this same call.
    PlatUiHeadless_Frame();
    if (PlatGfx_PictureChanged())
        PlatGfx_Present();
    return PlatEvents_Pop(event);
}

// ---- Time ---------------------------------------------------------------------------

bool PlatTime_BeginPeriod1ms(void)
{
    return true;
}

void PlatTime_EndPeriod1ms(void) {}

uint64_t PlatTime_PerfFrequency(void)
{
    return 1000000;
}

uint64_t PlatTime_PerfCounter(void)
{
    return hl.clockUs;
}

uint32_t PlatTime_Ticks(void)
{
    // The cast wraps to 0 after 2^32 milliseconds, about 49.7 days of virtual time, so differences
    // must be taken unsigned.
    return (uint32_t)(hl.clockUs / 1000);
}

void PlatTime_Sleep(int ms)
{
    // A yield still lets a little time pass, so that polling loops end.
    PlatTest_Advance(ms > 0 ? (uint64_t)ms * 1000 : 100);
}

// ---- The main window ----------------------------------------------------------------

bool PlatWin_Create(const char *title, int clientW, int clientH)
{
    PlatResult r;
    // The injection is asked first, so a pending failure is used up even when a window already
    // exists.
    if (PlatBk_Inject(PLAT_OP_WIN_CREATE, &r) || hl.exists)
        return false;
    hl.exists = true;
    hl.shown = hl.maximised = hl.fullStyle = false;
    hl.outerW = std::max(clientW, 1);
    // The caller gives a client size but hl keeps the outer one: 512 by 480 with the 20-line menu
    // bar attached is stored as 512 by 500, and PlatWin_GetClientSize takes the bar off again.
    hl.outerH = std::max(clientH, 1) + PlatUiHeadless_MenuBarHeight();
    PlatWin_SetTitle(title);
    return true;
}

// Title, position and sizes stay in hl; the size getters answer 0 while exists is false.
void PlatWin_Destroy(void)
{
    hl.exists = false;
    hl.shown = false;
}

bool PlatWin_Exists(void)
{
    return hl.exists;
}

const char *PlatTest_WindowTitle(void)
{
    return hl.title;
}

void PlatWin_SetTitle(const char *title)
{
    std::snprintf(hl.title, sizeof(hl.title), "%s", title ? title : "");
}

void PlatWin_SetFullscreenStyle(bool fullScreen)
{
    hl.fullStyle = fullScreen;
}

// Uses the height the bar has when shown, not its present one, so a caller can work out the size
// before the bar is attached.
void PlatWin_AdjustRect(int clientW, int clientH, bool menu, int *outerW, int *outerH)
{
    *outerW = clientW;
    *outerH = clientH + (menu ? PlatUiHeadless_MenuBarHeightShown() : 0);
}

static int Hl_MenuHeight(void)
{
    return PlatUiHeadless_MenuBarHeight();
}

void PlatWin_SetOuterSize(int outerW, int outerH)
{
    if (!hl.exists)
        return;
    // Stored before PlatGfx_ClientResized is called, so a size query made from there gets the new
    // values.
    hl.outerW = std::max(outerW, 1);
    hl.outerH = std::max(outerH, 1);
    PlatGfx_ClientResized();
}

void PlatWin_GetOuterSize(int *outerW, int *outerH)
{
    *outerW = hl.exists ? hl.outerW : 0;
    *outerH = hl.exists ? hl.outerH : 0;
}

// In exclusive mode the client area is the whole desktop, with no menu bar taken off. A window
// lower than its bar has height 0, not a negative one.
void PlatWin_GetClientSize(int *w, int *h)
{
    if (!hl.exists) {
        *w = *h = 0;
    } else if (hl.exclusive) {
        *w = hl.desktopW;
        *h = hl.desktopH;
    } else {
        *w = hl.outerW;
        *h = std::max(hl.outerH - Hl_MenuHeight(), 0);
    }
}

void PlatWin_GetPos(int *x, int *y)
{
    *x = hl.x == PLAT_WIN_POS_NONE ? 0 : hl.x;
    *y = hl.y == PLAT_WIN_POS_NONE ? 0 : hl.y;
}

void PlatWin_SetPos(int x, int y)
{
    // The position changes as a pair: if either value is PLAT_WIN_POS_NONE, both old values stay.
    if (x != PLAT_WIN_POS_NONE && y != PLAT_WIN_POS_NONE) {
        hl.x = x;
        hl.y = y;
    }
}

// Only the flags change; a maximised window keeps its outer size in hl.
void PlatWin_Show(bool maximised)
{
    hl.shown = true;
    hl.maximised = maximised;
}

bool PlatWin_IsMaximised(void)
{
    return hl.maximised;
}

// The origin is 0, 0 whatever PlatWin_SetPos stored, so client and screen coordinates are equal
// here.
bool PlatWin_ClientOriginOnScreen(int *x, int *y)
{
    if (!hl.exists)
        return false;
    *x = *y = 0;
    return true;
}

void PlatWin_ShowCursor(bool show)
{
    hl.cursorShown = show;
}

void PlatWin_AllowScreenSaver(bool allow)
{
    hl.screenSaver = allow;
}

void PlatWin_Invalidate(bool erase)
{
    if (!hl.exists)
        return;
    PlatEvent event{};
    if (erase) {
        // The area is erased at once, not when the event is taken, and the erase event is queued
        // ahead of the paint event.
        PlatGfx_EraseClient();
        event.kind = PLAT_EV_ERASE;
        Plat_PushEvent(&event);
    }
    event.kind = PLAT_EV_PAINT;
    Plat_PushEvent(&event);
}

bool PlatWin_IsActive(void)
{
    return hl.active;
}

void PlatHl_MenuBarChanged(void)
{
    PlatGfx_ClientResized();
}

// ---- Test hooks ---------------------------------------------------------------------

void PlatTest_Reset(void)
{
    PlatAudioRing_Reset();
    PlatGfx_Reset();
    PlatKeys_Reset();
    PlatEvents_Clear();
    PlatPads_Reset();
    PlatUiHeadless_Reset();
    platExeFolderOverride[0] = 0;
    // Last, so that anything the resets above leave in hl gives way to the start-up values.
    Hl_ResetState();
}

void PlatTest_SetExeFolder(const char *path)
{
    std::snprintf(platExeFolderOverride, sizeof(platExeFolderOverride), "%s", path ? path : "");
}

void PlatTest_SetDesktop(int bpp, uint32_t rMask, uint32_t gMask, uint32_t bMask)
{
    hl.desktop = PlatPixelFormat{ bpp, rMask, gMask, bMask };
}

void PlatTest_SetDisplay(int w, int h, int hz)
{
    hl.desktopW = w;
    hl.desktopH = h;
    hl.refreshHz = hz;
}

void PlatTest_SetAudioDevice(bool emulated, bool primary16, bool secondary16, int primaryBytes)
{
    platAudioCaps = PlatAudioCaps{ emulated, primary16, secondary16, primaryBytes };
}

// Replaces what was pending for the operation instead of adding to it; a count of 0 cancels it.
void PlatTest_FailNext(int op, PlatResult result, int count)
{
    if (op < 0 || op >= PLAT_OP_COUNT)
        return;
    hl.inject[op].count = count;
    hl.inject[op].result = result;
}

void PlatTest_LoseAudio(void)
{
    PlatAudioRing_SetLost();
}

// The pointer leads into hl.screen, so it holds only until the next present or reset.
void PlatTest_Screen(const uint32_t **rgb, int *w, int *h)
{
    *rgb = hl.presentCount ? hl.screen.data() : nullptr;
    *w = hl.screenW;
    *h = hl.screenH;
}

int PlatTest_PresentCount(void)
{
    return hl.presentCount;
}

// The whole step passes before the ring is read, so the program cannot refill it in between; a
// test that needs refills must advance in small steps.
void PlatTest_Advance(uint64_t microseconds)
{
    hl.clockUs += microseconds;
    Hl_RunAudio();
}

void PlatTest_PushEvent(const PlatEvent *event)
{
    Plat_PushEvent(event);
}

void PlatTest_Key(int dik, bool down)
{
    // Read before PlatKeys_Event changes it: a second press without a release between them is told
    // as a repeat by this old state.
    bool wasDown = PlatKeys_IsDown(dik);
    PlatKeys_Event(dik, down);
    PlatEvent event{};
    event.kind = PLAT_EV_KEY;
    event.key.dik = dik;
    event.key.down = down;
    event.key.repeat = down && wasDown;
    // As the system sends them: with Alt held, for Alt itself (down and up), and F10.
    event.key.system = PlatKeys_IsDown(PLAT_DIK_LMENU) || PlatKeys_IsDown(PLAT_DIK_RMENU) ||
                       dik == PLAT_DIK_LMENU || dik == PLAT_DIK_RMENU || dik == PLAT_DIK_F10;
    Plat_PushEvent(&event);
}

void PlatTest_SetActive(bool active)
{
    if (active == hl.active)
        return;
    // PlatBk_IsActive answers with the new state from here on, while the front end learns of it
    // only when it takes the event.
    hl.active = active;
    PlatAudioRing_SetActive(active);
    if (!active)
        PlatKeys_ReleaseAll();               // keys held while leaving come up
    PlatEvent event{};
    event.kind = PLAT_EV_ACTIVATE;
    event.activate.active = active;
    Plat_PushEvent(&event);
}

void PlatTest_SetTextInput(bool active)
{
    hl.textInput = active;
}

// The capture is emptied even when part of it did not fit: with 1000 bytes held and max 400, the
// last 400 are copied and the first 600 are lost. A negative max counts as 0.
int PlatTest_AudioOut(uint8_t *buf, int max)
{
    int n = (int)std::min<size_t>(hl.audioOut.size(), (size_t)std::max(max, 0));
    // The newest bytes are kept when the caller's buffer is smaller.
    size_t from = hl.audioOut.size() - n;
    std::memcpy(buf, hl.audioOut.data() + from, n);
    hl.audioOut.clear();
    return n;
}

void PlatTest_LoseSurfaces(void)
{
    PlatGfx_LoseAll();
}

// The virtual machine starts in the state PlatTest_Reset gives it.
static const bool hlStarted = (Hl_ResetState(), true);
