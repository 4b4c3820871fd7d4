// Joysticks of the headless backend: attached, moved and removed by tests.
#include <cstring>
#include <string>

#include "platform/plat_input.h"
#include "platform/plat_internal.h"
#include "platform/plat_test.h"

// Keeps a fixed table of virtual joysticks whose index is both the test's slot and the program's
// handle. Tests attach, move and remove pads, while the program enumerates, opens, acquires and
// reads them. A read gives the state only if the pad is open, attached and acquired, and, for a
// foreground pad, if the program is active. PlatBk_Inject can make opening, window setting,
// acquiring and reading fail before the pad changes.
static struct HlPad {
    bool attached, open, acquired, foreground;
    PlatGuid guid;
    std::string name;
    // Pairs of minimum and maximum: axis 1 has them at ranges[2] and ranges[3].
    int32_t ranges[6];
    PlatJoyState state;
} hlPads[PLAT_PAD_MAX];

// Does not test attached: the handle of a removed pad stays valid, and each caller decides what to
// answer.
static HlPad *Pad_Handle(int h)
{
    if (h < 0 || h >= PLAT_PAD_MAX || !hlPads[h].open)
        return nullptr;
    return &hlPads[h];
}

void PlatPads_Reset(void)
{
    for (HlPad &pad : hlPads)
        pad = HlPad();
}

int PlatPad_Enumerate(PlatPadEnumFn fn, void *user)
{
    int count = 0;
    for (const HlPad &pad : hlPads) {
        if (!pad.attached)
            continue;
        count++;
        // The pad at which fn stops is already counted: a stop at the second of three pads returns
        // 2. A null fn just counts.
        if (fn && !fn(&pad.guid, pad.name.c_str(), user))
            break;
    }
    return count;
}

int PlatPad_Open(const PlatGuid *guid)
{
    PlatResult r;
    if (!guid || PlatBk_Inject(PLAT_OP_PAD_OPEN, &r))
        return -1;
    for (int i = 0; i < PLAT_PAD_MAX; i++) {
        HlPad &pad = hlPads[i];
        // Of two pads with the same id the lower slot is opened. Opening an open pad again gives
        // the same handle and drops its acquisition.
        if (pad.attached && std::memcmp(pad.guid.b, guid->b, 16) == 0) {
            pad.open = true;
            pad.acquired = false;
            return i;
        }
    }
    return -1;
}

PlatResult PlatPad_SetWindow(int h, bool foreground)
{
    HlPad *pad = Pad_Handle(h);
    if (!pad)
        return PLAT_FAIL;
    PlatResult r;
    if (PlatBk_Inject(PLAT_OP_PAD_SETWINDOW, &r))
        return r;
    pad->foreground = foreground;
    return PLAT_OK;
}

bool PlatPad_Range(int h, int axis, int32_t *min, int32_t *max)
{
    HlPad *pad = Pad_Handle(h);
    if (!pad || axis < 0 || axis > 2)
        return false;
    *min = pad->ranges[axis * 2];
    *max = pad->ranges[axis * 2 + 1];
    return true;
}

PlatResult PlatPad_Acquire(int h)
{
    HlPad *pad = Pad_Handle(h);
    if (!pad)
        return PLAT_FAIL;
    PlatResult r;
    if (PlatBk_Inject(PLAT_OP_PAD_ACQUIRE, &r))
        return r;
    if (!pad->attached)
        return PLAT_FAIL;
    pad->acquired = true;
    return PLAT_OK;
}

PlatResult PlatPad_Unacquire(int h)
{
    HlPad *pad = Pad_Handle(h);
    if (!pad)
        return PLAT_FAIL;
    pad->acquired = false;
    return PLAT_OK;
}

PlatResult PlatPad_Read(int h, PlatJoyState *state)
{
    HlPad *pad = Pad_Handle(h);
    if (!pad)
        return PLAT_FAIL;
    PlatResult r;
    // An injected loss also drops the acquisition, so later reads fail until PlatPad_Acquire
    // succeeds; other injected results leave it.
    if (PlatBk_Inject(PLAT_OP_PAD_READ, &r)) {
        if (r == PLAT_LOST || r == PLAT_NOT_ACQUIRED)
            pad->acquired = false;
        return r;
    }
    if (!pad->attached) {
        pad->acquired = false;
        return PLAT_LOST;
    }
    if (!pad->acquired)
        return PLAT_NOT_ACQUIRED;
    // acquired stays set, so reading works again on return without a new acquire.
    if (pad->foreground && !PlatBk_IsActive())
        return PLAT_NOT_ACQUIRED;
    *state = pad->state;
    return PLAT_OK;
}

void PlatPad_Close(int h)
{
    HlPad *pad = Pad_Handle(h);
    if (pad)
        pad->open = pad->acquired = false;
}

int PlatTest_AddPad(const PlatGuid *guid, const char *name, const int32_t ranges[6])
{
    for (int i = 0; i < PLAT_PAD_MAX; i++) {
        HlPad &pad = hlPads[i];
        // A removed pad that is still open keeps its slot; otherwise the old handle would start to
        // read the new pad.
        if (pad.attached || pad.open)
            continue;
        pad = HlPad();
        pad.attached = true;
        pad.guid = *guid;
        pad.name = name ? name : "";
        std::memcpy(pad.ranges, ranges, sizeof(pad.ranges));
        std::memset(&pad.state, 0, sizeof(pad.state));
        for (uint32_t &pov : pad.state.pov)
            pov = 0xFFFFFFFF;
        return i;
    }
    return -1;
}

void PlatTest_RemovePad(int slot)
{
    if (slot >= 0 && slot < PLAT_PAD_MAX)
        hlPads[slot].attached = false;       // an open handle now reads as lost
}

void PlatTest_SetPad(int slot, const PlatJoyState *state)
{
    if (slot >= 0 && slot < PLAT_PAD_MAX)
        hlPads[slot].state = *state;
}
