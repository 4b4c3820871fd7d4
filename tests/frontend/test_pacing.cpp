// Frame pacing against the virtual clock and the virtual sound device: frames per second
// of emulated time at each speed with and without sound, the frames drawn, Turbo, the
// throttle's limits, slow speeds that stretch a frame's sound, and the speed command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/driver.h"
#include "core/host.h"
#include "core/ppu/video.h"
#include "frontend/app.h"
#include "frontend/pacing.h"
#include "frontend/settings.h"
#include "frontend/sound.h"
#include "platform/plat.h"
#include "platform/plat_sys.h"
#include "platform/plat_test.h"

static int framesDrawn;

static void CountDraw(uint8_t *frame)
{
    (void)frame;
    framesDrawn++;
}

// Output samples of one NTSC frame at 44100 Hz.
static constexpr int FRAME_SAMPLES = 734;
static constexpr double NTSC_FPS = double(CORE_FRAME_RATE_NTSC) / double(1 << 24);

class PacingTest : public testing::Test {
protected:
    void SetUp() override
    {
        Snd_Shutdown();
        PlatTest_Reset();
        Host_InstallHeadless();
        Settings_ResetDefaults();
        ASSERT_TRUE(PlatWin_Create("Tolvane", 256, 240));
        windowInactive = 0;
        pauseState = 0;
        useHighResClock = 1;
        clockFrequency = PlatTime_PerfFrequency() << 16;
        emulationSpeed = 256;
        Main_UpdateFrameRate();
        frameSkipCount = 0;
        driverFlags = 0;
        soundStarved = 0;
        lastFrameTime = 0;
        framesDrawn = 0;
        PacingBlitHook = CountDraw;
        samples.assign(FRAME_SAMPLES, 0);
    }
    void TearDown() override
    {
        PacingBlitHook = nullptr;
        Snd_Shutdown();
        soundon = 1;
        emulationSpeed = 256;
        driverFlags = 0;
        pauseState = 0;
        PlatWin_Destroy();
    }

    void SetSpeed(int speed)
    {
        emulationSpeed = speed;
        Main_UpdateFrameRate();
    }
    void SoundOn(void)
    {
        soundon = Snd_Init();
        ASSERT_EQ(soundon, 1);
    }
    // Runs frames and returns the virtual seconds they took.
    double Run(int frames, bool withSound)
    {
        uint64_t start = PlatTime_PerfCounter();
        for (int i = 0; i < frames; i++)
            Driver_UpdateFrame(frame, withSound ? samples.data() : nullptr,
                               withSound ? int32_t(samples.size()) : 0);
        return double(PlatTime_PerfCounter() - start) / 1e6;
    }

    uint8_t frame[256 * 240] = {};
    std::vector<int32_t> samples;
};

struct SpeedCase {
    int speed;
    double fps;                              // emulated frames per second of real time
};

TEST_F(PacingTest, WithoutSoundTheClockThrottlesToTheSpeed)
{
    soundon = 0;
    const SpeedCase cases[] = {
        {64, NTSC_FPS / 4}, {128, NTSC_FPS / 2}, {192, NTSC_FPS * 0.75},
        {256, NTSC_FPS},    {384, NTSC_FPS * 1.5}, {1024, NTSC_FPS * 4},
        {4096, NTSC_FPS * 16},
    };
    for (const SpeedCase &c : cases) {
        SetSpeed(c.speed);
        Run(2, false);                       // the first frame resynchronises the clock
        framesDrawn = 0;
        int frames = int(c.fps * 2);
        double seconds = Run(frames, false);
        EXPECT_NEAR(frames / seconds, c.fps, c.fps * 0.01) << "speed " << c.speed;
        EXPECT_EQ(framesDrawn, frames) << "speed " << c.speed;
    }
}

// At speed 3 a frame would last 1.4 s: each waits 100 ms at most and counts as late.
TEST_F(PacingTest, WithoutSoundTheSlowestSpeedRunsAboutTenFramesASecond)
{
    soundon = 0;
    SetSpeed(3);
    double seconds = Run(20, false);
    EXPECT_NEAR(20 / seconds, 10.0, 0.5);
    EXPECT_EQ(framesDrawn, 20);
}

TEST_F(PacingTest, WithSoundTheRingSetsThePaceAndAboveNormalFramesAreSkipped)
{
    SoundOn();
    for (int speed : {128, 256, 384, 1024, 4096}) {
        SetSpeed(speed);
        int e = FRAME_SAMPLES * 256 / speed;
        double fps = 44100.0 / e;            // the ring takes e samples per frame
        Run(60, true);                       // fill the ring to its latency
        framesDrawn = 0;
        frameSkipCount = 0;
        int frames = 17 * 20;
        double seconds = Run(frames, true);
        EXPECT_NEAR(frames / seconds, fps, fps * 0.02) << "speed " << speed;
        // One frame drawn in limit + 1: all at normal speed and below, every other one
        // at 150 %, one in 17 at 1600 %.
        int limit = Driver_FrameSkipLimit();
        EXPECT_EQ(framesDrawn, frames / (limit + 1)) << "speed " << speed;
    }
}

// Below normal speed a frame's few samples cover a long time: they are repeated to fill
// it, and nothing past the frame's own samples is read (ASan watches the vector).
TEST_F(PacingTest, SlowestSpeedStretchesTheFrameSoundWithoutReadingPastIt)
{
    SoundOn();
    SetSpeed(3);
    samples.resize(2560);
    for (int i = 0; i < 2560; i++)
        samples[size_t(i)] = 1000 + i;
    std::vector<uint8_t> played(4 << 20);
    for (int f = 0; f < 3; f++) {
        double seconds = Run(1, true);
        EXPECT_NEAR(seconds, 2560.0 * 256 / 3 / 44100, 0.2);
        int n = PlatTest_AudioOut(played.data(), int(played.size()));
        int last = 0, seen = 0;
        for (int i = 0; i + 1 < n; i += 2) {
            int v = int16_t(played[size_t(i)] | played[size_t(i) + 1] << 8);
            if (v == 0)
                continue;                    // the ring's silence before the first write
            ASSERT_GE(v, 1000);
            ASSERT_LT(v, 1000 + 2560);
            if (v < last)
                last = 0;                    // the next frame starts again
            ASSERT_GE(v, last);
            last = v;
            seen++;
        }
        EXPECT_GT(seen, 100000);
    }
}

TEST_F(PacingTest, SoundOffButNoThrottleRunsEveryFrameAtOnce)
{
    soundon = 0;
    eoptions |= EOPT_NO_THROTTLE;
    double seconds = Run(100, false);
    EXPECT_LT(seconds, 0.01);
    EXPECT_EQ(framesDrawn, 100);
    // Not at other speeds.
    SetSpeed(128);
    Run(2, false);
    seconds = Run(30, false);
    EXPECT_NEAR(seconds, 1.0, 0.05);
}

TEST_F(PacingTest, TurboSkipsUpTo32FramesWithoutWaiting)
{
    SoundOn();
    Run(30, true);
    driverFlags = DRIVER_TURBO;
    framesDrawn = 0;
    frameSkipCount = 0;
    double seconds = Run(33 * 10, true);
    EXPECT_LT(seconds, 0.05);
    EXPECT_EQ(framesDrawn, 10);
    // Turbo while the ring has room: the frame is dropped whole.
    driverFlags = DRIVER_TURBO;
    frameSkipCount = 0;
    PlatTest_Advance(200000);                    // the ring drained
    framesDrawn = 0;
    Run(3, true);
    EXPECT_EQ(framesDrawn, 0);
    EXPECT_EQ(frameSkipCount, 3);
}

TEST_F(PacingTest, PausedFramesAreThrottledAndDrawnEvenWithSoundOn)
{
    SoundOn();
    pauseState = PAUSE_PAUSED;
    Run(2, false);
    framesDrawn = 0;
    double seconds = Run(60, false);
    EXPECT_NEAR(60 / seconds, NTSC_FPS, 0.6);
    EXPECT_EQ(framesDrawn, 60);
}

// A frame without samples while sound is on is not waited for while the ring can set the
// pace: the core runs and the window is active, or the secondary ring plays on anyway.
TEST_F(PacingTest, FramesWithoutSamplesWhileSoundIsOnFollowTheForegroundRule)
{
    struct Case {
        int inactive, options, paused;
        bool throttled;
    };
    const Case cases[] = {
        {0, 0, 0, false},
        {1, 0, 0, true},
        {1, SOPT_SECONDARY_BUFFER, 0, false},
        {0, SOPT_SECONDARY_BUFFER, 1, true},
    };
    soundon = 1;
    for (const Case &c : cases) {
        windowInactive = c.inactive;
        soundoptions = c.options;
        pauseState = c.paused ? PAUSE_PAUSED : 0;
        Run(2, false);
        double seconds = Run(30, false);
        if (c.throttled)
            EXPECT_NEAR(seconds, 30 / NTSC_FPS, 0.02) << c.inactive << c.options << c.paused;
        else
            EXPECT_LT(seconds, 0.005) << c.inactive << c.options << c.paused;
    }
    windowInactive = 0;
}

TEST_F(PacingTest, ALongStallResynchronisesInsteadOfRacing)
{
    soundon = 0;
    Run(10, false);
    PlatTest_Advance(1000000);                   // a dragged window
    double seconds = Run(11, false);
    // The first frame after the stall starts the clock again, the next ten keep time.
    EXPECT_NEAR(seconds, 10 / NTSC_FPS, 0.01);
}

TEST_F(PacingTest, SpeedCommandStepsThroughTheTable)
{
    struct Case {
        int start, kind, result;
        const char *message;
    };
    const Case cases[] = {
        {256, 3, 384, "emulation speed 150%"},   {256, 1, 192, "emulation speed 75%"},
        {4096, 3, 4096, "emulation speed 1600%"}, {3, 1, 3, "emulation speed 1%"},
        {256, 0, 3, "emulation speed 1%"},       {256, 4, 4096, "emulation speed 1600%"},
        {384, 2, 256, "emulation speed 100%"},   {200, 3, 384, "emulation speed 150%"},
        {4, 1, 3, "emulation speed 1%"},
    };
    for (const Case &c : cases) {
        emulationSpeed = c.start;
        Main_SetSpeed(c.kind);
        EXPECT_EQ(emulationSpeed, c.result) << c.start << " kind " << c.kind;
        int frames = 0;
        EXPECT_STREQ(Video_CurrentMessage(&frames), c.message);
        EXPECT_EQ(desiredFrameRate,
                  ((uint64_t(CORE_FRAME_RATE_NTSC) >> 8) * uint64_t(c.result)) >> 8);
    }
    Video_ClearMessage();
    emulationSpeed = 512;
    Main_SetSpeed(5);
    Main_SetSpeed(-1);
    EXPECT_EQ(emulationSpeed, 512);
    int frames = 0;
    EXPECT_STREQ(Video_CurrentMessage(&frames), "");
}

TEST_F(PacingTest, FrameSkipLimits)
{
    struct Case {
        int speed, flags, limit;
    };
    const Case cases[] = {
        {4096, 0, 16}, {384, 0, 1}, {512, 0, 2}, {256, 0, 0}, {3, 0, 0},
        {256, DRIVER_TURBO, 32}, {4096, DRIVER_TURBO, 32}, {256, DRIVER_NET_PENDING, 0},
    };
    for (const Case &c : cases) {
        emulationSpeed = c.speed;
        driverFlags = c.flags;
        EXPECT_EQ(Driver_FrameSkipLimit(), c.limit) << c.speed << " " << c.flags;
    }
}
