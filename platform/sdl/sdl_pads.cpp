// Joysticks through SDL. SDL's GUID names a model, not a device, so two equal pads
// would share it: the instance id is the model GUID with its last byte mixed with an
// ordinal among the attached pads of that model (the first keeps the model GUID). A
// pad keeps its ordinal while it stays attached, whatever comes and goes around it, so
// the settings stored for one pad never pass to its twin.
#include <cstring>
#include <vector>

#include "platform/plat_input.h"
#include "platform/plat_internal.h"
#include "platform/sdl/sdl_internal.h"

static struct SdlPad {
    SDL_Joystick *joystick;                  // null: the slot is free
    SDL_JoystickID instance;
    bool acquired, foreground;
} sdlPads[PLAT_PAD_MAX];

struct PadIdentity {
    SDL_JoystickID instance;
    SDL_JoystickGUID model;
    int ordinal;
};
static std::vector<PadIdentity> padIdentities;

// Forgets the pads no longer attached, then gives each new one the lowest ordinal its
// model has free.
static void Pad_RefreshIdentities(void)
{
    int n = SDL_NumJoysticks();
    std::vector<SDL_JoystickID> attached;
    for (int i = 0; i < n; i++)
        attached.push_back(SDL_JoystickGetDeviceInstanceID(i));
    std::vector<PadIdentity> kept;
    for (const PadIdentity &known : padIdentities)
        for (SDL_JoystickID id : attached)
            if (id == known.instance) {
                kept.push_back(known);
                break;
            }
    padIdentities.swap(kept);
    for (int i = 0; i < n; i++) {
        bool known = false;
        for (const PadIdentity &p : padIdentities)
            known |= p.instance == attached[i];
        if (known)
            continue;
        PadIdentity fresh = { attached[i], SDL_JoystickGetDeviceGUID(i), 0 };
        for (bool taken = true; taken; ) {
            taken = false;
            for (const PadIdentity &p : padIdentities)
                if (p.ordinal == fresh.ordinal &&
                    std::memcmp(p.model.data, fresh.model.data, 16) == 0)
                    taken = true;
            if (taken)
                fresh.ordinal++;
        }
        padIdentities.push_back(fresh);
    }
}

// The instance id of the pad at a device index (after Pad_RefreshIdentities).
static void Pad_InstanceGuid(int index, PlatGuid *out)
{
    SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(index);
    for (const PadIdentity &p : padIdentities) {
        if (p.instance == instance) {
            std::memcpy(out->b, p.model.data, 16);
            out->b[15] ^= (uint8_t)p.ordinal;
            return;
        }
    }
    SDL_JoystickGUID model = SDL_JoystickGetDeviceGUID(index);
    std::memcpy(out->b, model.data, 16);
}

int PlatPad_Enumerate(PlatPadEnumFn fn, void *user)
{
    if (!SDL_WasInit(SDL_INIT_JOYSTICK))
        return 0;
    Pad_RefreshIdentities();
    int n = SDL_NumJoysticks();
    int count = 0;
    for (int i = 0; i < n && count < PLAT_PAD_MAX; i++) {
        PlatGuid guid;
        Pad_InstanceGuid(i, &guid);
        const char *name = SDL_JoystickNameForIndex(i);
        count++;
        if (fn && !fn(&guid, name ? name : "", user))
            break;
    }
    return count;
}

int PlatPad_Open(const PlatGuid *guid)
{
    if (!guid || !SDL_WasInit(SDL_INIT_JOYSTICK))
        return -1;
    Pad_RefreshIdentities();
    int n = SDL_NumJoysticks();
    for (int i = 0; i < n; i++) {
        PlatGuid candidate;
        Pad_InstanceGuid(i, &candidate);
        if (std::memcmp(candidate.b, guid->b, 16) != 0)
            continue;
        SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(i);
        for (int h = 0; h < PLAT_PAD_MAX; h++)
            if (sdlPads[h].joystick && sdlPads[h].instance == instance)
                return h;                    // already open: the same handle
        for (int h = 0; h < PLAT_PAD_MAX; h++) {
            if (sdlPads[h].joystick)
                continue;
            SDL_Joystick *joystick = SDL_JoystickOpen(i);
            if (!joystick)
                return -1;
            sdlPads[h] = SdlPad{ joystick, instance, false, false };
            return h;
        }
        return -1;
    }
    return -1;
}

static SdlPad *Pad_Handle(int h)
{
    if (h < 0 || h >= PLAT_PAD_MAX || !sdlPads[h].joystick)
        return nullptr;
    return &sdlPads[h];
}

PlatResult PlatPad_SetWindow(int h, bool foreground)
{
    SdlPad *pad = Pad_Handle(h);
    if (!pad)
        return PLAT_FAIL;
    pad->foreground = foreground;
    return PLAT_OK;
}

bool PlatPad_Range(int h, int axis, int32_t *min, int32_t *max)
{
    if (!Pad_Handle(h) || axis < 0 || axis > 2)
        return false;
    *min = -32768;
    *max = 32767;
    return true;
}

PlatResult PlatPad_Acquire(int h)
{
    SdlPad *pad = Pad_Handle(h);
    if (!pad || !SDL_JoystickGetAttached(pad->joystick))
        return PLAT_FAIL;
    pad->acquired = true;
    return PLAT_OK;
}

PlatResult PlatPad_Unacquire(int h)
{
    SdlPad *pad = Pad_Handle(h);
    if (!pad)
        return PLAT_FAIL;
    pad->acquired = false;
    return PLAT_OK;
}

static uint32_t Pad_Pov(Uint8 hat)
{
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return 0xFFFFFFFF;
    }
}

PlatResult PlatPad_Read(int h, PlatJoyState *state)
{
    SdlPad *pad = Pad_Handle(h);
    if (!pad)
        return PLAT_FAIL;
    if (!SDL_JoystickGetAttached(pad->joystick)) {
        pad->acquired = false;
        return PLAT_LOST;
    }
    if (!pad->acquired)
        return PLAT_NOT_ACQUIRED;
    if (pad->foreground && !PlatBk_IsActive())
        return PLAT_NOT_ACQUIRED;
    SDL_Joystick *js = pad->joystick;
    std::memset(state, 0, sizeof(*state));
    int axes = SDL_JoystickNumAxes(js);
    state->x = axes > 0 ? SDL_JoystickGetAxis(js, 0) : 0;
    state->y = axes > 1 ? SDL_JoystickGetAxis(js, 1) : 0;
    state->z = axes > 2 ? SDL_JoystickGetAxis(js, 2) : 0;
    int hats = SDL_JoystickNumHats(js);
    for (int i = 0; i < 4; i++)
        state->pov[i] = i < hats ? Pad_Pov(SDL_JoystickGetHat(js, i)) : 0xFFFFFFFF;
    int buttons = SDL_JoystickNumButtons(js);
    for (int i = 0; i < buttons && i < 128; i++)
        state->buttons[i] = SDL_JoystickGetButton(js, i) ? 0x80 : 0;
    return PLAT_OK;
}

void PlatPad_Close(int h)
{
    SdlPad *pad = Pad_Handle(h);
    if (!pad)
        return;
    SDL_JoystickClose(pad->joystick);
    *pad = SdlPad{};
}

void PlatPads_Reset(void)
{
    for (int h = 0; h < PLAT_PAD_MAX; h++)
        PlatPad_Close(h);
}

void PlatPadsSdl_Event(const SDL_Event *event)
{
    // A removed pad stays open: its reads say LOST until the front end closes it.
    (void)event;
}

void PlatPadsSdl_Shutdown(void)
{
    PlatPads_Reset();
    padIdentities.clear();
}
