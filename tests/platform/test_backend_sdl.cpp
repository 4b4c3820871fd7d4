// The SDL backend under SDL's dummy video and audio drivers: a window with its
// renderer, the picture presented from a palettised full-screen surface, the audio
// device draining the ring, key and drop events through the pump, and a virtual
// joystick with its instance id and state.
#include <gtest/gtest.h>
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/plat.h"
#include "platform/plat_audio.h"
#include "platform/plat_gfx.h"
#include "platform/plat_input.h"
#include "platform/plat_internal.h"
#include "platform/plat_sys.h"
#include "platform/sdl/sdl_internal.h"

// Each test starts a fresh platform layer with a 256x240 window and shuts it down afterwards, so
// no window or queued event carries over to the next one. The tests call the backend through its
// Plat functions and feed it from the other side with raw SDL calls: pushed events, virtual
// joysticks and pixels read back from the renderer. Polling events is what moves SDL's input into
// the backend and also presents a changed picture, so a test polls or drains before it checks such
// a result.
class SdlBackend : public testing::Test {
protected:
    void SetUp() override
    {
        // SDL picks its drivers when it initialises, so both variables must be set before
        // Plat_Init. The final 1 overwrites a value already in the environment.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_TRUE(Plat_Init(0, nullptr));
        ASSERT_TRUE(PlatWin_Create("Tolvane", 256, 240));
    }
    void TearDown() override { Plat_Shutdown(); }

    // Throws away whatever is queued. Tests call it before pushing their own events, so that
    // start-up events are not counted, and also to make the pump run once.
    static void Drain(void)
    {
        PlatEvent event;
        while (Plat_PollEvent(&event)) {
        }
    }
};

TEST_F(SdlBackend, WindowRendererAndPresentation)
{
    ASSERT_NE(PlatSdl_MainWindow(), nullptr);
    ASSERT_NE(PlatSdl_MainRenderer(), nullptr);
    int w, h;
    PlatWin_GetClientSize(&w, &h);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 240);
    PlatWin_Show(false);

    ASSERT_EQ(PlatGfx_Open(false), PLAT_OK);
    PlatSurface *primary = PlatGfx_CreatePrimary(false);
    ASSERT_NE(primary, nullptr);
    PlatPixelFormat format;
    ASSERT_EQ(PlatSurf_Format(primary, &format), PLAT_OK);
    EXPECT_EQ(format.bpp, 32);
    PlatSurface *offscreen = PlatGfx_CreateSurface(256, 240);
    ASSERT_NE(offscreen, nullptr);
    void *pixels;
    int pitch;
    ASSERT_EQ(PlatSurf_Lock(offscreen, &pixels, &pitch), PLAT_OK);
    // The pitch is the length of a row in bytes, padding included, so pitch times height covers
    // the whole surface.
    std::memset(pixels, 0x40, (size_t)pitch * 240);
    PlatSurf_Unlock(offscreen);
    ASSERT_EQ(PlatGfx_Blit(primary, nullptr, offscreen, nullptr, false), PLAT_OK);
    Drain();
    EXPECT_FALSE(PlatGfx_PictureChanged());  // the pump presented it

    // Full screen is a desktop-sized window showing an 8-bit mode through the palette,
    // scaled to fit with black bars.
    PlatSurf_Release(offscreen);
    // Both windowed surfaces are released before the mode changes; the primary is then created
    // anew for full screen.
    PlatSurf_Release(primary);
    ASSERT_EQ(PlatGfx_SetExclusiveMode(320, 200, 8), PLAT_OK);
    primary = PlatGfx_CreatePrimary(true);
    ASSERT_NE(primary, nullptr);
    PlatPaletteEntry palette[256] = {};
    // Only entry 1 is white, the rest stay black. The back buffer is filled with index 1 below, so
    // white on screen proves that the palette was applied.
    palette[1] = { 255, 255, 255, 0 };
    ASSERT_EQ(PlatGfx_SetPalette(palette), PLAT_OK);
    PlatSurface *back = PlatGfx_BackBuffer();
    ASSERT_EQ(PlatSurf_Lock(back, &pixels, &pitch), PLAT_OK);
    std::memset(pixels, 1, (size_t)pitch * 200);
    PlatSurf_Unlock(back);
    EXPECT_EQ(PlatGfx_Flip(), PLAT_OK);
    // The dummy driver renders in software into the window's memory, so what was
    // presented can be read back.
    int ow, oh;
    // The output size is asked for, not assumed. On a 1024x768 output, for example, 320x200 grows
    // by 3.2 to 1024x640 and leaves 128 rows for the bars.
    ASSERT_EQ(SDL_GetRendererOutputSize(PlatSdl_MainRenderer(), &ow, &oh), 0);
    PlatRect fit;
    PlatGfx_FitRect(320, 200, ow, oh, &fit);
    ASSERT_TRUE(fit.l > 0 || fit.t > 0) << ow << "x" << oh;  // 16:10 on a 4:3 desktop
    // Both start as the opposite of the expected colour, so a read that stored nothing would fail
    // the checks below.
    uint32_t inside = 0, bar = 0xFFFFFFFF;
    SDL_Rect in = { (fit.l + fit.r) / 2, (fit.t + fit.b) / 2, 1, 1 };
    // One pixel from the middle of the left bar, or of the top bar if there is no left one. The
    // other coordinate is halfway along the output.
    SDL_Rect out = { fit.l > 0 ? fit.l / 2 : ow / 2, fit.t > 0 ? fit.t / 2 : oh / 2, 1, 1 };
    ASSERT_EQ(SDL_RenderReadPixels(PlatSdl_MainRenderer(), &in, SDL_PIXELFORMAT_RGB888,
                                   &inside, 4), 0);
    ASSERT_EQ(SDL_RenderReadPixels(PlatSdl_MainRenderer(), &out, SDL_PIXELFORMAT_RGB888,
                                   &bar, 4), 0);
    // RGB888 takes four bytes per pixel here and the top one carries no colour, so it is masked
    // off.
    EXPECT_EQ(inside & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(bar & 0xFFFFFF, 0u);
    ASSERT_EQ(PlatGfx_WaitVBlank(), PLAT_OK);
    PlatGfx_RestoreDesktopMode();
    PlatGfx_Close();
    Drain();
}

// The device takes a whole chunk from the ring at a time: the chunk must stay well
// below the shortest latency the sound settings allow (15 ms).
TEST(SdlAudioChunk, AtMostSixMillisecondsAtEveryRate)
{
    const struct { int rate, samples; } rows[] = {
        { 11025, 64 }, { 22050, 128 }, { 44100, 256 }, { 48000, 256 }, { 96000, 512 },
    };
    // 256 samples at 44100 Hz last 5.80 ms and at 48000 Hz 5.33 ms. The next power of two, 512,
    // would already take 10.7 ms at 48000 Hz.
    for (const auto &row : rows) {
        int samples = PlatAudioSdl_ChunkSamples(row.rate);
        EXPECT_EQ(samples, row.samples) << row.rate << " Hz";
        EXPECT_LE(samples * 1000.0 / row.rate, 5.9) << row.rate << " Hz";
    }
}

TEST_F(SdlBackend, AudioDeviceDrainsTheRing)
{
    ASSERT_EQ(PlatAudio_Open(), PLAT_OK);
    ASSERT_EQ(PlatAudio_SetLevel(false), PLAT_OK);
    ASSERT_EQ(PlatAudio_CreatePrimary(), PLAT_OK);
    ASSERT_EQ(PlatAudio_SetFormat(44100, 16), PLAT_OK);
    ASSERT_EQ(PlatAudio_CreateRing(PLAT_AUDIO_RING_BYTES, true), PLAT_OK);
    void *p1, *p2;
    int n1, n2;
    // The range crosses the end of the 65536-byte ring: 65000 + 536 reaches the end, and the
    // remaining 464 bytes continue at the start as the second part.
    ASSERT_EQ(PlatAudio_Lock(65000, 1000, &p1, &n1, &p2, &n2), PLAT_OK);
    EXPECT_EQ(n1, 536);
    EXPECT_EQ(n2, 464);
    PlatAudio_Unlock(p1, n1, p2, n2);
    ASSERT_EQ(PlatAudio_Play(), PLAT_OK);
    // The dummy driver runs the callback in real time: the cursor must move.
    int cursor = 0;
    // Waits at most 200 x 10 ms, about two seconds, and stops as soon as the cursor has moved.
    for (int i = 0; i < 200 && cursor == 0; i++) {
        PlatTime_Sleep(10);
        cursor = PlatAudio_PlayCursor();
    }
    EXPECT_GT(cursor, 0);
    bool playing, lost;
    PlatAudio_Status(&playing, &lost);
    EXPECT_TRUE(playing);
    EXPECT_FALSE(lost);
    PlatAudio_Close();
}

TEST_F(SdlBackend, KeysAndDropsArriveThroughThePump)
{
    ASSERT_EQ(PlatKey_Open(), PLAT_OK);
    ASSERT_EQ(PlatKey_SetBackground(true), PLAT_OK);   // the dummy window has no focus
    ASSERT_EQ(PlatKey_Acquire(), PLAT_OK);
    Drain();
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = SDL_KEYDOWN;
    e.key.windowID = SDL_GetWindowID(PlatSdl_MainWindow());
    e.key.keysym.scancode = SDL_SCANCODE_UP;
    // The held Alt is what makes the key arrive with its system flag set.
    e.key.keysym.mod = KMOD_LALT;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    std::memset(&e, 0, sizeof(e));
    e.type = SDL_DROPFILE;
    e.drop.windowID = SDL_GetWindowID(PlatSdl_MainWindow());
    // The receiver of a drop event frees the path with SDL_free, so it must come from SDL's
    // allocator. Each pushed event needs its own copy.
    e.drop.file = SDL_strdup("/tmp/a.nes");
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    e.drop.file = SDL_strdup("/tmp/b.nes");          // a second file of the same drop
    ASSERT_EQ(SDL_PushEvent(&e), 1);

    bool sawKey = false, sawDrop = false;
    int drops = 0;
    PlatEvent event;
    while (Plat_PollEvent(&event)) {
        if (event.kind == PLAT_EV_KEY) {
            sawKey = true;
            EXPECT_EQ(event.key.dik, 0xC8);
            EXPECT_TRUE(event.key.down);
            EXPECT_TRUE(event.key.system);
        } else if (event.kind == PLAT_EV_DROP_FILE) {
            sawDrop = true;
            drops++;
            EXPECT_STREQ(event.path, "/tmp/a.nes");
        }
    }
    EXPECT_TRUE(sawKey);
    EXPECT_TRUE(sawDrop);
    // Two files were pushed but only the first is reported.
    EXPECT_EQ(drops, 1);
    uint8_t state[256];
    ASSERT_EQ(PlatKey_Read(state), PLAT_OK);
    // The key table is indexed by the same code as the event, and 0x80 means held down.
    EXPECT_EQ(state[0xC8], 0x80);
}

TEST_F(SdlBackend, WindowEventsBecomeMainWindowEvents)
{
    ASSERT_EQ(PlatKey_Open(), PLAT_OK);
    ASSERT_EQ(PlatKey_Acquire(), PLAT_OK);
    Drain();
    uint32_t id = SDL_GetWindowID(PlatSdl_MainWindow());
    int outerW, outerH;
    PlatWin_GetOuterSize(&outerW, &outerH);
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = SDL_WINDOWEVENT_RESIZED;      // only the width changed
    // 44 wider at an unchanged height, which has to be reported as a drag of the right edge.
    e.window.data1 = outerW + 44;
    e.window.data2 = outerH;
    SDL_PushEvent(&e);
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;   // no window of ours keeps the focus
    SDL_PushEvent(&e);
    std::memset(&e, 0, sizeof(e));
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = id;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.state = SDL_PRESSED;
    e.button.x = 10;
    e.button.y = 20;
    SDL_PushEvent(&e);

    PlatEvent event;
    // Events come out in the order they were pushed, but the one resize yields two: the sizing
    // event, then the new size.
    ASSERT_TRUE(Plat_PollEvent(&event));
    ASSERT_EQ(event.kind, PLAT_EV_SIZING);
    EXPECT_EQ(event.sizing.edge, PLAT_EDGE_RIGHT);
    EXPECT_EQ(event.sizing.outerW, outerW + 44);
    ASSERT_TRUE(Plat_PollEvent(&event));
    EXPECT_EQ(event.kind, PLAT_EV_SIZE);
    EXPECT_EQ(event.size.state, PLAT_SIZE_RESTORED);
    ASSERT_TRUE(Plat_PollEvent(&event));
    EXPECT_EQ(event.kind, PLAT_EV_CLOSE);
    ASSERT_TRUE(Plat_PollEvent(&event));
    ASSERT_EQ(event.kind, PLAT_EV_MOUSE_BUTTON);
    EXPECT_EQ(event.mouse.button, PLAT_MOUSE_RIGHT);
    EXPECT_TRUE(event.mouse.down);
    EXPECT_EQ(event.mouse.buttons & 3u, (unsigned)PLAT_MK_RBUTTON);   // exactly right
    EXPECT_EQ(event.mouse.x, 10);
    ASSERT_TRUE(Plat_PollEvent(&event));
    EXPECT_EQ(event.kind, PLAT_EV_ACTIVATE);
    EXPECT_FALSE(event.activate.active);
    EXPECT_FALSE(PlatWin_IsActive());
    uint8_t state[256];
    // This test never asked for background input, so losing the focus also loses the keyboard.
    EXPECT_EQ(PlatKey_Read(state), PLAT_NOT_ACQUIRED);       // the foreground level
}

// Copies the first id into the PlatGuid that user points to; returning false ends the enumeration.
static bool FirstPad(const PlatGuid *guid, const char *name, void *user)
{
    (void)name;
    *(PlatGuid *)user = *guid;
    return false;
}

TEST_F(SdlBackend, VirtualJoystickReadsAxesHatsAndButtons)
{
    // Three axes, twelve buttons and one hat, so button 11 used below is the last one.
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 3, 12, 1);
    ASSERT_GE(index, 0) << SDL_GetError();
    PlatGuid guid;
    ASSERT_GE(PlatPad_Enumerate(FirstPad, &guid), 1);
    int h = PlatPad_Open(&guid);
    ASSERT_GE(h, 0);
    EXPECT_EQ(PlatPad_Open(&guid), h);                  // the same device, the same handle
    int32_t min, max;
    ASSERT_TRUE(PlatPad_Range(h, 0, &min, &max));
    EXPECT_EQ(min, -32768);
    EXPECT_EQ(max, 32767);
    ASSERT_EQ(PlatPad_Acquire(h), PLAT_OK);

    // SDL finds a joystick by instance id only once it has been opened, so this has to follow
    // PlatPad_Open.
    SDL_Joystick *js = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
    ASSERT_NE(js, nullptr);
    SDL_JoystickSetVirtualAxis(js, 0, -32768);
    SDL_JoystickSetVirtualHat(js, 0, SDL_HAT_RIGHTDOWN);
    SDL_JoystickSetVirtualButton(js, 11, 1);
    // The virtual values set above reach the joystick's readable state only with this update.
    SDL_JoystickUpdate();
    PlatJoyState state;
    ASSERT_EQ(PlatPad_Read(h, &state), PLAT_OK);
    EXPECT_EQ(state.x, -32768);
    // Hat directions are hundredths of a degree clockwise from up: right-down is 135 degrees, so
    // 13500. The pad has no second hat, and that slot reads as all ones.
    EXPECT_EQ(state.pov[0], 13500u);
    EXPECT_EQ(state.pov[1], 0xFFFFFFFFu);
    EXPECT_EQ(state.buttons[11], 0x80);
    EXPECT_EQ(state.buttons[10], 0x00);
    PlatPad_Close(h);
    SDL_JoystickDetachVirtual(index);
}

// Returning true keeps the enumeration going, so every id is appended to the vector behind user.
static bool AllPads(const PlatGuid *guid, const char *name, void *user)
{
    (void)name;
    ((std::vector<PlatGuid> *)user)->push_back(*guid);
    return true;
}

// Two pads of one model: each its own id, kept while it stays attached, even when the
// other goes away; the one that went reads as lost.
TEST_F(SdlBackend, EqualPadsKeepTheirOwnIdsWhileAttached)
{
    // Both pads are attached with the same type and layout, so nothing in their shape tells them
    // apart.
    int first = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 0);
    ASSERT_GE(first, 0) << SDL_GetError();
    ASSERT_GE(SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 0), 0);
    std::vector<PlatGuid> pads;
    ASSERT_EQ(PlatPad_Enumerate(AllPads, &pads), 2);
    ASSERT_NE(std::memcmp(pads[0].b, pads[1].b, 16), 0);
    int h0 = PlatPad_Open(&pads[0]), h1 = PlatPad_Open(&pads[1]);
    ASSERT_GE(h0, 0);
    ASSERT_GE(h1, 0);
    EXPECT_NE(h0, h1);
    ASSERT_EQ(PlatPad_Acquire(h0), PLAT_OK);

    ASSERT_EQ(SDL_JoystickDetachVirtual(first), 0);
    // The pump has to see the removal before the read below can report the pad as lost.
    Drain();
    PlatJoyState state;
    EXPECT_EQ(PlatPad_Read(h0, &state), PLAT_LOST);
    std::vector<PlatGuid> left;
    ASSERT_EQ(PlatPad_Enumerate(AllPads, &left), 1);
    EXPECT_EQ(std::memcmp(left[0].b, pads[1].b, 16), 0) << "the remaining pad took another id";
    // Opening the surviving id again must give the handle it already had, although its SDL device
    // index may have shifted.
    EXPECT_EQ(PlatPad_Open(&left[0]), h1);
    PlatPad_Close(h0);
    PlatPad_Close(h1);
    // Removing a device renumbers the rest, so index 0 is detached until none is left. A failed
    // detach ends the loop, which could otherwise spin forever.
    while (SDL_NumJoysticks() > 0 && SDL_JoystickDetachVirtual(0) == 0) {
    }
}
