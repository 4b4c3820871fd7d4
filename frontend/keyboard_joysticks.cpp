// The keyboard and the joysticks: their devices, the keyboard views, the joystick table,
// the binding test and the capture of a new joystick input.
#include "frontend/keyboard_joysticks.h"

#include <cstring>

#include "core/driver.h"
#include "frontend/msglog.h"
#include "platform/plat_input.h"

// Turns raw device reads into per-key counters and into button, axis and hat tests. Kbd_Poll
// rewrites the keyboard views, which callers read through pointers. Enumeration fills a joystick
// table whose index is the device number in a binding; Joy_ResolveBinding finds that number by
// GUID, and Joy_IsBindingActive reuses a successful read until Joy_ClearPollFlags allows a new
// one. Capture works on the same last states, taking them as the baseline that a new press must
// differ from, so Joy_BeginCapture has to come before Joy_PollCapture.
KeyboardViews keyboardViews;
JoystickTable joystickTable;

static constexpr int DIK_PAUSE = 0xC5;

// ---- Keyboard ----------------------------------------------------------------------------

int Kbd_Init(void)
{
    // A repeated call succeeds without opening the device again.
    if (keyboardViews.open)
        return 1;
    if (PlatKey_Open() != PLAT_OK) {
        MsgLog_Error("DirectInput: Error creating keyboard device.");
        return 0;
    }
    if (PlatKey_SetBackground(false) != PLAT_OK) {
        MsgLog_Error("DirectInput: Error setting keyboard cooperative level.");
        PlatKey_Close();
        return 0;
    }
    // The data format of the 256-byte state is the platform's only keyboard format.
    PlatKey_Acquire();
    // Set last, so a failed start leaves the flag clear and the other keyboard functions do
    // nothing.
    keyboardViews.open = 1;
    return 1;
}

void Kbd_Shutdown(void)
{
    if (!keyboardViews.open)
        return;
    PlatKey_Unacquire();
    PlatKey_Close();
    keyboardViews.open = 0;
}

// The views count polls, not time, so the length of a pulse and the speed of a repeat follow how
// often this is called.
void Kbd_Poll(void)
{
    if (!keyboardViews.open)
        return;
    uint8_t state[256] = {};
    PlatResult result = PlatKey_Read(state);
    // Pause sends its press and release together, so the device state rarely sees it
    // down; the asynchronous state remembers a press since the last query.
    if (PlatKey_AsyncPause())
        state[DIK_PAUSE] = 0x80;
    if (result == PLAT_OK) {
        for (int code = 0; code < 256; code++) {
            uint8_t &held = keyboardViews.held[code];
            uint8_t &pulse = keyboardViews.pulse[code];
            uint8_t &latch = keyboardViews.latch[code];
            if (state[code]) {
                // Going back to 254 keeps the count nonzero while the key is down and keeps its
                // parity alternating, which the repeat view needs; a plain increment would wrap to
                // 0 and read as released.
                held = held == 255 ? 254 : held + 1;
                if (!latch) {
                    // A held key gives pulse 1, 2, 3, 4 on its first four polls, then 0 with the
                    // latch set. The latch blocks a second pulse until a poll sees the key up.
                    if (pulse == 4) {
                        pulse = 0;
                        latch = 1;
                    } else {
                        pulse++;
                    }
                }
            } else {
                held = 0;
                pulse = 0;
                latch = 0;
            }
            uint8_t repeat = held;
            // The first 23 polls pass straight through; after that odd counts read 0, so a held
            // key gives 23, 24, 0, 26, 0 and so on, down on every other poll.
            if (repeat > 23 && (repeat & 1))
                repeat = 0;
            keyboardViews.repeat[code] = repeat;
        }
    } else if (result == PLAT_LOST || result == PLAT_NOT_ACQUIRED) {
        // Losing the device stops repeats at once, while held, pulse and latch keep their values
        // until a read succeeds. The acquire serves the next poll; this one is not read again.
        std::memset(keyboardViews.repeat, 0, sizeof keyboardViews.repeat);
        PlatKey_Acquire();
    }
}

int Kbd_SetBackground(int background)
{
    if (!keyboardViews.open)
        return 0;
    // DirectInput refuses a change of cooperative level while the device is acquired, hence the
    // release first.
    PlatKey_Unacquire();
    if (PlatKey_SetBackground(background != 0) != PLAT_OK) {
        MsgLog_Error("DirectInput: Error setting keyboard cooperative level.");
        return 0;
    }
    PlatKey_Acquire();
    return 1;
}

// Points at the live array, not a copy: the next Kbd_Poll changes what the caller sees.
const uint8_t *Kbd_GetHeldView(void)
{
    return keyboardViews.held;
}

const uint8_t *Kbd_GetRepeatView(void)
{
    return keyboardViews.repeat;
}

const uint8_t *Kbd_GetPulseView(void)
{
    return keyboardViews.pulse;
}

// ---- Bindings ----------------------------------------------------------------------------

static bool Binding_CodeIsValid(uint8_t kind, uint16_t code)
{
    if (kind == BINDING_KIND_KEYBOARD)
        return code <= 0xFF;
    if (kind != BINDING_KIND_JOYSTICK)
        return false;
    // The axis bit is tested before the hat bit, in the same order as Joy_IsBindingActive, so both
    // read a code the same way. What remains is the axis number, 0 to 2.
    if (code & JOY_CODE_AXIS)
        return (code & ~(JOY_CODE_AXIS | JOY_CODE_AXIS_NEGATIVE)) <= 2;
    // Mask 0x33 leaves bits 4-5 for the hat and bits 0-1 for the direction; low bits 0x21 mean hat
    // 2, direction 1.
    if (code & JOY_CODE_HAT)
        return (code & ~(JOY_CODE_HAT | 0x33)) == 0;
    return code <= 127;
}

uint32_t Binding_Count(const ButtonBinding *binding)
{
    return binding->count > BINDING_MAX_ALTERNATIVES ? BINDING_MAX_ALTERNATIVES : binding->count;
}

// Drops invalid alternatives and closes the gaps in place, keeping the order. As kept never passes
// i, no entry is overwritten before it is read.
void Binding_Sanitize(ButtonBinding *binding)
{
    uint32_t count = Binding_Count(binding);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; i++) {
        if (!Binding_CodeIsValid(binding->kind[i], binding->code[i]))
            continue;
        binding->kind[kept] = binding->kind[i];
        binding->device[kept] = binding->device[i];
        binding->code[kept] = binding->code[i];
        binding->guid[kept] = binding->guid[i];
        kept++;
    }
    binding->count = kept;
}

// Clears the whole binding first, so earlier alternatives, devices and GUIDs do not survive. The
// key code is stored unchecked; Binding_Sanitize would drop one above 0xFF.
void Binding_SetKey(ButtonBinding *binding, uint16_t dik)
{
    std::memset(binding, 0, sizeof *binding);
    binding->kind[0] = BINDING_KIND_KEYBOARD;
    binding->code[0] = dik;
    binding->count = 1;
}

// ---- Joysticks ---------------------------------------------------------------------------

void Joy_GetAxisRange(int handle, int axis, int32_t *min, int32_t *max)
{
    if (!PlatPad_Range(handle, axis, min, max)) {
        *min = 0;
        *max = 0;
    }
}

// Enumeration callback: true asks for the next device, false stops. A device that fails is skipped
// without using a slot, because count grows only at the end, so table indexes stay contiguous.
static bool Joy_OnDeviceFound(const PlatGuid *guid, const char *name, void *user)
{
    (void)name;
    (void)user;
    if (joystickTable.count >= JOY_MAX)
        return false;
    int handle = PlatPad_Open(guid);
    if (handle < 0) {
        Core_Message("Device creation of a joystick failed during init.\n");
        return true;
    }
    if (PlatPad_SetWindow(handle, true) != PLAT_OK) {
        Core_Message("Cooperative level set of a joystick failed during init.\n");
        PlatPad_Close(handle);
        return true;
    }
    // The extended state (three axes, four hats, 128 buttons) is the platform's only
    // joystick format, so there is no data format to refuse.
    JoystickEntry &joy = joystickTable.joy[joystickTable.count];
    std::memset(&joy, 0, sizeof joy);
    joy.handle = handle;
    joy.guid = *guid;
    for (int axis = 0; axis < 3; axis++)
        Joy_GetAxisRange(handle, axis, &joy.rangeMin[axis], &joy.rangeMax[axis]);
    // The cleared entry would read as angle 0, which is direction 0 held; all ones reads as
    // centred.
    for (uint32_t &pov : joy.state.pov)
        pov = 0xFFFFFFFFu;
    PlatPad_Acquire(handle);
    joystickTable.count++;
    return joystickTable.count < JOY_MAX;
}

// Appends to the table, so a second call needs Joy_Shutdown first. Finding no joystick also
// returns 1.
int Joy_Init(void)
{
    PlatPad_Enumerate(Joy_OnDeviceFound, nullptr);
    return 1;
}

int Joy_Shutdown(void)
{
    for (int i = 0; i < joystickTable.count; i++) {
        PlatPad_Unacquire(joystickTable.joy[i].handle);
        PlatPad_Close(joystickTable.joy[i].handle);
    }
    joystickTable.count = 0;
    return 1;
}

void Joy_ClearPollFlags(void)
{
    for (int i = 0; i < joystickTable.count; i++)
        joystickTable.joy[i].polled = 0;
}

// 1 means that reading again is worthwhile: the device was lost or not acquired and the acquire
// worked. Other errors give 0 without touching the device.
int Joy_Reacquire(PlatResult result, int handle)
{
    if (result != PLAT_LOST && result != PLAT_NOT_ACQUIRED)
        return 0;
    return PlatPad_Acquire(handle) == PLAT_OK;
}

// Reads joystick i into its last state, re-acquiring while the device asks for it.
// False when it cannot be read (the caller then treats it as inactive).
static bool Joy_Read(int i, PlatJoyState *state)
{
    int handle = joystickTable.joy[i].handle;
    // A device that keeps losing itself right after each acquire would spin here: a few
    // retries are as good as forever for a joystick that is being unplugged.
    for (int attempt = 0; attempt < 8; attempt++) {
        PlatResult result = PlatPad_Read(handle, state);
        if (result == PLAT_OK)
            return true;
        if (!Joy_Reacquire(result, handle))
            return false;
    }
    return false;
}

// Maps min..max onto -131072..131072 with the middle at 0. With a range of -1000..1000, value 500
// gives 1500 * 262144 / 2000 - 131072 = 65536, half of the way out. The 64-bit steps keep the
// product from overflowing, and an empty range gives 0 instead of a division by zero.
int64_t Joy_AxisPosition(int32_t value, int32_t min, int32_t max)
{
    if (min == max)
        return 0;
    return ((int64_t(value) - min) * (int64_t(1) << 18)) / (int64_t(max) - min) -
           (int64_t(1) << 17);
}

// Turns an angle in hundredths of a degree, clockwise from up, into direction 0 to 3. Mode -1
// picks one direction, a diagonal going to the clockwise side: 4500 gives 1, 31500 gives 0. Modes
// 0 and 1 differ only between the main directions, where 0 picks the lower neighbour and 1 the
// next: 4500 gives 0 and 1.
int Joy_PovDirection(int32_t value, int mode)
{
    if ((uint32_t(value) & 0xFFFF) == 0xFFFF)
        return POV_CENTRED;
    uint32_t angle = uint32_t(value);
    if (mode == -1) {
        uint32_t q = angle / 4500;
        return int((q / 2 + q % 2) % 4);
    }
    uint32_t q = angle / 9000, r = angle % 9000;
    if (r <= 2249)
        return int(q % 4);
    if (r > 6750)
        return int((q + 1) % 4);
    return int(mode == 0 ? q % 4 : (q + 1) % 4);
}

static int32_t Joy_AxisValue(const PlatJoyState &state, int axis)
{
    return axis == 0 ? state.x : axis == 1 ? state.y : state.z;
}

int Joy_IsBindingActive(const ButtonBinding *binding)
{
    uint32_t count = Binding_Count(binding);
    for (uint32_t i = 0; i < count; i++) {
        if (binding->kind[i] != BINDING_KIND_JOYSTICK)
            continue;
        // The index is checked against the current table, since a binding can name a joystick that
        // is not there; such an alternative is passed over.
        int device = binding->device[i];
        if (device == JOY_DEVICE_ABSENT || device >= joystickTable.count)
            continue;
        JoystickEntry &joy = joystickTable.joy[device];
        // Bindings on the same joystick share one device read per round, and so see the same
        // state, until Joy_ClearPollFlags is called.
        if (!joy.polled) {
            if (!Joy_Read(device, &joy.state))
                return 0;
            joy.polled = 1;
        }
        uint16_t code = binding->code[i];
        if (code & JOY_CODE_AXIS) {
            int axis = code & 3;
            if (axis > 2)
                continue;
            int64_t p = Joy_AxisPosition(Joy_AxisValue(joy.state, axis), joy.rangeMin[axis],
                                         joy.rangeMax[axis]);
            if (joy.rangeMin[axis] == joy.rangeMax[axis])
                continue;
            // An axis counts as pressed from half of its travel between the middle and the end, on
            // the side that the code names.
            if ((code & JOY_CODE_AXIS_NEGATIVE) ? p <= -65536 : p >= 65536)
                return 1;
        } else if (code & JOY_CODE_HAT) {
            int hat = (code >> 4) & 3, direction = code & 3;
            int32_t pov = int32_t(joy.state.pov[hat]);
            // Asking both modes makes a diagonal satisfy two bindings: 4500 matches direction 0
            // and direction 1.
            if (Joy_PovDirection(pov, 0) == direction || Joy_PovDirection(pov, 1) == direction)
                return 1;
        } else if (joy.state.buttons[code & 0x7F] & 0x80) {
            return 1;
        }
    }
    return 0;
}

void Joy_ResolveBinding(ButtonBinding *binding)
{
    uint32_t count = Binding_Count(binding);
    for (uint32_t i = 0; i < count; i++) {
        if (binding->kind[i] != BINDING_KIND_JOYSTICK)
            continue;
        // Marked absent first, so a joystick without a match in the table is ignored by the
        // binding test. With equal GUIDs the first entry wins.
        binding->device[i] = JOY_DEVICE_ABSENT;
        for (int j = 0; j < joystickTable.count; j++) {
            if (std::memcmp(&binding->guid[i], &joystickTable.joy[j].guid, sizeof(PlatGuid)) == 0) {
                binding->device[i] = uint8_t(j);
                break;
            }
        }
    }
}

// ---- Capture -----------------------------------------------------------------------------

void Joy_BeginCapture(void)
{
    for (int i = 0; i < joystickTable.count; i++) {
        JoystickEntry &joy = joystickTable.joy[i];
        // No axis starts armed, so a stick already pushed, or a control that rests at one end, is
        // not captured until it has been near the middle.
        std::memset(joy.armed, 0, sizeof joy.armed);
        PlatPad_Unacquire(joy.handle);
        PlatPad_SetWindow(joy.handle, true);
        PlatPad_Acquire(joy.handle);
        // The state read here is the baseline: a button or hat already held must be released
        // before it can be reported.
        if (!Joy_Read(i, &joy.state)) {
            for (uint32_t &pov : joy.state.pov)
                pov = 0xFFFFFFFFu;
        }
    }
}

// Returns 1 with the first new input found, joysticks in table order, then buttons, axes 0 and 1,
// and hats. Otherwise the current state becomes the baseline, which is how a release gets noticed.
int Joy_PollCapture(PlatGuid *guid, uint8_t *joystick, uint16_t *code)
{
    for (int i = 0; i < joystickTable.count; i++) {
        JoystickEntry &joy = joystickTable.joy[i];
        PlatJoyState now;
        if (!Joy_Read(i, &now))
            return 0;
        auto report = [&](uint16_t found) {
            *guid = joy.guid;
            *joystick = uint8_t(i);
            *code = found;
            return 1;
        };
        for (int b = 0; b < 128; b++) {
            if ((now.buttons[b] & 0x80) && !(joy.state.buttons[b] & 0x80)) {
                // Only the buttons are taken over, so a hat moved in the same poll still differs
                // from the baseline next time.
                std::memcpy(joy.state.buttons, now.buttons, sizeof now.buttons);
                return report(uint16_t(b));
            }
        }
        for (int axis = 0; axis < 2; axis++) {
            if (joy.rangeMin[axis] == joy.rangeMax[axis])
                continue;
            int64_t p = Joy_AxisPosition(Joy_AxisValue(now, axis), joy.rangeMin[axis],
                                         joy.rangeMax[axis]);
            if ((p >= 65536 || p <= -65536) && joy.armed[axis]) {
                joy.armed[axis] = 0;
                joy.state = now;
                return report(uint16_t((p < 0 ? 0xC000 : 0x8000) | axis));
            }
            // Arming needs a position within a quarter of the travel, reporting needs half. With a
            // range of -1000..1000 that is 250 against 500, so jitter around the reporting point
            // cannot report twice.
            if (p >= -32768 && p <= 32768)
                joy.armed[axis] = 1;
        }
        for (int hat = 0; hat < 4; hat++) {
            int direction = Joy_PovDirection(int32_t(now.pov[hat]), -1);
            // Only a move out of the centre counts; rolling from one direction to another reports
            // nothing.
            if (direction != POV_CENTRED &&
                Joy_PovDirection(int32_t(joy.state.pov[hat]), -1) == POV_CENTRED) {
                joy.state = now;
                return report(uint16_t(JOY_CODE_HAT | hat << 4 | direction));
            }
        }
        joy.state = now;
    }
    return 0;
}

// Leaves the joysticks unacquired; Joy_Read acquires one again when its read reports that state.
void Joy_EndCapture(void)
{
    for (int i = 0; i < joystickTable.count; i++) {
        PlatPad_Unacquire(joystickTable.joy[i].handle);
        PlatPad_SetWindow(joystickTable.joy[i].handle, true);
    }
}
