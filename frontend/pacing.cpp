// Frame pacing, frame skipping and the emulation speed.
#include "frontend/pacing.h"

#include "core/driver.h"
#include "core/ppu/video.h"
#include "frontend/app.h"
#include "frontend/display.h"
#include "frontend/host_input.h"
#include "frontend/settings.h"
#include "frontend/sound.h"
#include "platform/plat_sys.h"

int emulationSpeed = 256;
const int SPEED_TABLE[16] = {3, 3, 4, 8, 16, 32, 64, 128, 192, 256, 384, 512, 1024, 2048, 4096, 4096};
uint64_t desiredFrameRate;
int frameSkipCount;
int driverFlags;
int soundStarved;
uint64_t lastFrameTime;
void (*PacingBlitHook)(uint8_t *frame);

// The longest sleep of one throttled frame: a slower frame counts as late instead, so a
// very slow speed never freezes the window.
static constexpr uint64_t THROTTLE_SLEEP_MAX_MS = 100;

// Samples written per piece of a stretched frame.
static constexpr int STRETCH_PIECE = 512;

static void Pacing_Blit(uint8_t *frame)
{
    if (PacingBlitHook)
        PacingBlitHook(frame);
    else
        Display_BlitFrame(frame);
}

int Driver_FrameSkipLimit(void)
{
    if (driverFlags & DRIVER_TURBO)
        return 32;
    if (emulationSpeed > 256)
        return emulationSpeed >> 8;
    return 0;
}

// Writes `count` samples of a frame whose n samples cover `e` output samples, starting
// at output sample `from`. Below normal speed e exceeds n: each of the frame's samples
// is then repeated to fill the longer time, so nothing past the frame's own n samples is
// ever read. At or above normal speed output sample j is the frame's sample j.
static void Pacing_WriteStretched(const int32_t *samples, int n, int e, int from, int count)
{
    if (n <= 0 || count <= 0)
        return;
    if (e <= n) {
        Snd_WriteSamples(samples + from, count);
        return;
    }
    int32_t piece[STRETCH_PIECE];
    while (count > 0) {
        int k = count < STRETCH_PIECE ? count : STRETCH_PIECE;
        for (int i = 0; i < k; i++)
            piece[i] = samples[int64_t(from + i) * n / e];
        Snd_WriteSamples(piece, k);
        from += k;
        count -= k;
    }
}

static void Pacing_FrameWithSound(uint8_t *frame, int32_t *samples, int n, int e, int limit)
{
    int free = Snd_WritableSamples();
    if (free >= Snd_LatencySamples() && emulationSpeed <= 256)
        soundStarved = 1;
    int w;
    if (free <= e) {
        soundStarved = 0;
        w = free;
    } else {
        w = e;
    }
    Pacing_WriteStretched(samples, n, e, 0, w);
    int g = Snd_WritableSamples();

    // Turbo: while the ring still has most of a frame's room left after this write, the
    // frame is dropped whole (not drawn, the rest of its sound not written).
    if (emulationSpeed <= 256 && (double(g) >= 0.9 * double(e) || soundStarved) &&
        frameSkipCount < limit) {
        frameSkipCount++;
        return;
    }

    if (frame && frameSkipCount >= limit) {
        Pacing_Blit(frame);
        frameSkipCount = 0;
    } else {
        frameSkipCount++;
    }

    int r = e - w;
    if (r <= 0)
        return;
    if (driverFlags) {
        int room = Snd_WritableSamples();
        Pacing_WriteStretched(samples, n, e, w, r < room ? r : room);
        return;
    }
    // The waiting writes set the pace; the window and the input stay alive meanwhile.
    while (r > 0) {
        int k = r < n ? r : n;
        Pacing_WriteStretched(samples, n, e, w, k);
        w += k;
        App_IdleStep();
        HostInput_UpdateFrame();
        r -= n;
    }
}

static void Pacing_FrameWithoutSound(uint8_t *frame, int limit)
{
    int skipFlag = 0;
    bool noThrottle = ((eoptions & EOPT_NO_THROTTLE) && emulationSpeed == 256) || driverFlags ||
                      (soundon && (!windowInactive || (soundoptions & SOPT_SECONDARY_BUFFER)) &&
                       !Core_IsPaused());
    if (!desiredFrameRate)
        Main_UpdateFrameRate();
    if (!noThrottle && desiredFrameRate) {
        uint64_t per = clockFrequency / desiredFrameRate;
        uint64_t ticksPerSecond = clockFrequency >> 16;
        for (;;) {
            uint64_t now = Main_ReadClock();
            uint64_t elapsed = now - lastFrameTime;
            if (elapsed < per) {
                uint64_t ms = (per - elapsed) * 1000 / (ticksPerSecond ? ticksPerSecond : 1);
                if (ms > THROTTLE_SLEEP_MAX_MS) {
                    PlatTime_Sleep(int(THROTTLE_SLEEP_MAX_MS));
                    skipFlag = 1;
                    break;
                }
                PlatTime_Sleep(int(ms));
                continue;
            }
            if (elapsed >= 4 * clockFrequency / desiredFrameRate) {
                // Far behind (a dragged window, a debugger stop): start the clock again
                // from here rather than racing through the missed frames.
                lastFrameTime = now;
                skipFlag = 0;
            } else {
                lastFrameTime += per;
                skipFlag = now - lastFrameTime >= per;
            }
            break;
        }
    }
    if (frame) {
        if ((skipFlag || driverFlags) && frameSkipCount < limit) {
            frameSkipCount++;
        } else {
            Pacing_Blit(frame);
            frameSkipCount = 0;
        }
    }
}

void Driver_UpdateFrame(uint8_t *frame, int32_t *samples, int32_t count)
{
    int limit = Driver_FrameSkipLimit();
    int n = samples && count > 0 ? count : 0;
    int e = int(int64_t(n) * 256 / emulationSpeed);
    if (e > 0)
        Pacing_FrameWithSound(frame, samples, n, e, limit);
    else
        Pacing_FrameWithoutSound(frame, limit);
    App_IdleStep();
    HostInput_UpdateFrame();
}

// ---- Speed and clock ---------------------------------------------------------------------

void Main_UpdateFrameRate(void)
{
    desiredFrameRate = ((uint64_t(Core_GetFrameRate()) >> 8) * uint64_t(emulationSpeed)) >> 8;
}

void Main_SetSpeed(int kind)
{
    if (kind < 0 || kind > 4)
        return;
    if (kind == 0) {
        emulationSpeed = SPEED_TABLE[0];
    } else if (kind == 4) {
        emulationSpeed = SPEED_TABLE[15];
    } else if (kind == 2) {
        emulationSpeed = 256;
    } else {
        int i = 1;
        while (i < 15 && SPEED_TABLE[i] < emulationSpeed)
            i++;
        emulationSpeed = SPEED_TABLE[kind == 1 ? i - 1 : (i + 1 < 16 ? i + 1 : 15)];
    }
    Main_UpdateFrameRate();
    Video_ShowMessage("emulation speed %d%%", emulationSpeed * 100 >> 8);
}

uint64_t Main_ReadClock(void)
{
    return useHighResClock ? PlatTime_PerfCounter() : PlatTime_Ticks();
}

uint64_t Main_GetTicks(void)
{
    return Main_ReadClock();
}

uint64_t Main_GetTickFrequency(void)
{
    return clockFrequency >> 16;
}
