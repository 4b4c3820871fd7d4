#pragma once
// Frame pacing, frame skipping and the emulation speed. After every emulated frame the
// main loop hands the frame and its sound here. With sound, the sound ring sets the
// pace: the samples are written into the ring, and the write waits while the ring is
// full. Without samples (sound off, or paused) the frame clock throttles. Frames are
// left undrawn only above normal speed or while Turbo is held.

#include <cstdint>

// Speed factor, 256 = 100 %; stepped over SPEED_TABLE; 256 at start (not saved).
extern int emulationSpeed;
// The speed steps; the doubled end values make the slower and faster steps stop there.
extern const int SPEED_TABLE[16];
// Frames per second in 16.16 fixed point at the current speed and video system.
extern uint64_t desiredFrameRate;
// Frames left undrawn in a row; carries over between frames and games.
extern int frameSkipCount;

// driverFlags bits. Either one removes throttling and vertical-sync waits.
constexpr int DRIVER_TURBO = 0x1;            // while the Turbo command is held
constexpr int DRIVER_NET_PENDING = 0x2;      // network-play data is already waiting
extern int driverFlags;

// Set when the ring had at least a whole latency of free room at the start of a frame,
// at normal speed or below.
extern int soundStarved;
// Clock reading at which the previous throttled frame was due (0 at start, so the
// first throttled frame resynchronises).
extern uint64_t lastFrameTime;

// Called by the main loop after every Core_EmulateFrame with the frame (null allowed),
// the frame's samples and their count: writes the sound, waits, draws or skips, then
// runs the idle step and the input update.
void Driver_UpdateFrame(uint8_t *frame, int32_t *samples, int32_t count);
// The frame-skip limit of the current frame: 32 with Turbo, speed / 256 above normal
// speed, else 0.
int Driver_FrameSkipLimit(void);

// Host service of the speed commands: 0 slowest, 1 slower, 2 normal, 3 faster,
// 4 fastest; other kinds do nothing. Shows "emulation speed %d%%".
void Main_SetSpeed(int kind);
// Recomputes desiredFrameRate (after a game opens, the PAL setting changes or the
// speed changes).
void Main_UpdateFrameRate(void);
// The frame clock: the performance counter when useHighResClock, else milliseconds.
uint64_t Main_ReadClock(void);
uint64_t Main_GetTicks(void);
// Ticks per second of the frame clock (clockFrequency >> 16).
uint64_t Main_GetTickFrequency(void);

// Null normally; when set, frames to be drawn go here instead of Display_BlitFrame
// (tests count the drawn frames through it).
extern void (*PacingBlitHook)(uint8_t *frame);
