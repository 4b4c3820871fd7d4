/*
 * Defines the shared keyboard and joystick state and the calls made on it. The three view getters
 * hand out the views held in the one keyboardViews, without copying; the other calls leave both
 * tables as they are and give fixed results.
 */
#include "drivers/windows/dinput.h"

// Minimal bodies until the keyboard and joysticks are built.
KeyboardViews keyboardViews;
JoystickTable joystickTable;

int Kbd_Init(void) { return 1; }
void Kbd_Shutdown(void) {}
void Kbd_Poll(void) {}
int Kbd_SetBackground(int background) { (void)background; return 0; }
const uint8_t *Kbd_GetHeldView(void) { return keyboardViews.held; }
const uint8_t *Kbd_GetRepeatView(void) { return keyboardViews.repeat; }
const uint8_t *Kbd_GetPulseView(void) { return keyboardViews.pulse; }
void Binding_Sanitize(ButtonBinding *binding) { (void)binding; }
void Binding_SetKey(ButtonBinding *binding, uint16_t dik) { (void)binding; (void)dik; }
int Joy_Init(void) { return 1; }
int Joy_Shutdown(void) { return 1; }
void Joy_ClearPollFlags(void) {}
int Joy_IsBindingActive(const ButtonBinding *binding) { (void)binding; return 0; }
void Joy_ResolveBinding(ButtonBinding *binding) { (void)binding; }
void Joy_BeginCapture(void) {}
// The result 0 comes with guid, joystick and code left unwritten, so a caller must not read them
// after it.
int Joy_PollCapture(PlatGuid *guid, uint8_t *joystick, uint16_t *code) { (void)guid; (void)joystick; (void)code; return 0; }
void Joy_EndCapture(void) {}
int Joy_PovDirection(int32_t value, int mode) { (void)value; (void)mode; return POV_CENTRED; }
int64_t Joy_AxisPosition(int32_t value, int32_t min, int32_t max) { (void)value; (void)min; (void)max; return 0; }
// Both outputs are written unconditionally, so neither pointer may be null.
void Joy_GetAxisRange(int handle, int axis, int32_t *min, int32_t *max) { (void)handle; (void)axis; *min = *max = 0; }
int Joy_Reacquire(PlatResult result, int handle) { (void)result; (void)handle; return 0; }
