/*
 * Defines the shared speed, frame-rate and frame-skip state, along with the pacing calls.
 */
#include "drivers/windows/pacing.h"

// Minimal bodies until the pacing is built.
int emulationSpeed = 256;
// Ascending, with the starting speed 256 at index 9. Both end values appear twice, so a step
// outward from index 1 or 14 keeps the speed.
const int SPEED_TABLE[16] = {3, 3, 4, 8, 16, 32, 64, 128, 192, 256, 384, 512, 1024, 2048, 4096, 4096};
uint64_t desiredFrameRate;
int frameSkipCount;
int driverFlags;
int soundStarved;
uint64_t lastFrameTime;
void (*PacingBlitHook)(uint8_t *frame);

void Driver_UpdateFrame(uint8_t *frame, int32_t *samples, int32_t count) { (void)frame; (void)samples; (void)count; }
int Driver_FrameSkipLimit(void) { return 0; }
void Main_SetSpeed(int kind) { (void)kind; }
void Main_UpdateFrameRate(void) {}
uint64_t Main_ReadClock(void) { return 0; }
uint64_t Main_GetTicks(void) { return 0; }
uint64_t Main_GetTickFrequency(void) { return 1; }
