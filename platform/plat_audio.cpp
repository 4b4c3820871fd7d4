// The sound ring: the looping buffer the device plays from, its play cursor and its
// locks. The device (SDL's audio callback on its own thread, or the headless virtual
// device driven by the clock) pulls bytes through PlatAudioRing_DeviceRead while
// holding the backend's audio lock; every change of the shared state here takes the
// same lock.
#include <atomic>
#include <cstring>
#include <vector>

#include "platform/plat_audio.h"
#include "platform/plat_internal.h"
#include "platform/plat_test.h"

// What PlatAudio_Caps reports, and the size PlatAudio_CreateRing gives a ring made on the primary.
// It has external linkage, so its values need not be the defaults set here.
PlatAudioCaps platAudioCaps = { false, true, true, PLAT_AUDIO_PRIMARY_BYTES };

// Atomic because the device side reads it in PlatAudioRing_DeviceRead while
// PlatAudioRing_SetActive stores it without the audio lock.
static std::atomic<bool> audioProgramActive{ true };

// One ring at most exists. `ring` points into the storage of `primary` or `secondary`, so neither
// vector may be resized while the device can still read. While a ring exists, playPos stays within
// 0..ringSize - 1.
static struct {
    bool open, levelSet, writePrimary, primaryCreated;
    int rate, bits;
    std::vector<uint8_t> primary;            // the primary's bytes (the ring in that mode)
    std::vector<uint8_t> secondary;
    uint8_t *ring;                           // null while no ring exists
    int ringSize;
    bool globalFocus;
    bool playing, lost, deviceOpen;
    int playPos;
    bool locked;
} audio;

// 8-bit samples are unsigned with their midpoint at 0x80; 16-bit samples are signed, so zero bytes
// are silent.
static uint8_t Audio_SilenceByte(void)
{
    return audio.bits == 8 ? 0x80 : 0x00;
}

void PlatAudioRing_SetActive(bool active)
{
    audioProgramActive.store(active);
}

// Fills out with exactly n bytes in every case. The cursor moves only while a ring exists, plays
// and is not lost. The caller already holds the audio lock, so none is taken here.
void PlatAudioRing_DeviceRead(uint8_t *out, int n)
{
    if (!audio.ring || !audio.playing || audio.lost) {
        std::memset(out, audio.ring ? Audio_SilenceByte() : 0, n);
        return;
    }
    // Without global focus the ring is heard only while the program is active; its
    // cursor moves on all the same.
    bool audible = audio.globalFocus || audioProgramActive.load();
    int size = audio.ringSize;
    int pos = audio.playPos;
    // Copies up to the ring's end, then goes on from its start, as often as n needs. With size
    // 65536, pos 65000 and n 1024, the chunks are 536 and 488 bytes and the cursor ends at 488.
    while (n > 0) {
        int chunk = size - pos < n ? size - pos : n;
        if (audible)
            std::memcpy(out, audio.ring + pos, chunk);
        else
            std::memset(out, Audio_SilenceByte(), chunk);
        out += chunk;
        n -= chunk;
        pos = (pos + chunk) % size;
    }
    audio.playPos = pos;
}

// Leaves `playing` as it is: `lost` alone silences the device and stops the cursor until
// PlatAudio_Restore clears both flags.
void PlatAudioRing_SetLost(void)
{
    PlatBk_AudioLock();
    if (audio.ring)
        audio.lost = true;
    PlatBk_AudioUnlock();
}

static void Audio_CloseDevice(void)
{
    if (audio.deviceOpen)
        PlatBk_AudioClose();
    audio.deviceOpen = false;
}

static bool Audio_OpenDevice(void)
{
    Audio_CloseDevice();
    audio.deviceOpen = PlatBk_AudioOpen(audio.rate, audio.bits);
    return audio.deviceOpen;
}

// The device is closed before the vectors are cleared, so its callback cannot read released
// storage. `locked` is cleared without releasing the audio lock, so a held lock must be given back
// first, as PlatAudio_Close does.
void PlatAudioRing_Reset(void)
{
    Audio_CloseDevice();
    audio.primary.clear();
    audio.secondary.clear();
    audio.ring = nullptr;
    audio.ringSize = 0;
    audio.open = audio.levelSet = audio.writePrimary = audio.primaryCreated = false;
    audio.rate = 44100;
    audio.bits = 16;
    audio.globalFocus = audio.playing = audio.lost = audio.locked = false;
    audio.playPos = 0;
    platAudioCaps = PlatAudioCaps{ false, true, true, PLAT_AUDIO_PRIMARY_BYTES };
    audioProgramActive.store(true);
}

PlatResult PlatAudio_Open(void)
{
    PlatResult r;
    // When PlatBk_Inject returns true, r holds the result to hand back and the call changes
    // nothing. The other calls here follow the same pattern.
    if (PlatBk_Inject(PLAT_OP_AUDIO_OPEN, &r))
        return r;
    if (!PlatBk_AudioAvailable())
        return PLAT_FAIL;
    // Opening again drops the ring, level and primary, so the set-up calls must be repeated in
    // order: level, primary, format, ring.
    if (audio.open)
        PlatAudio_Close();
    audio.open = true;
    audio.rate = 44100;
    audio.bits = 16;
    return PLAT_OK;
}

PlatResult PlatAudio_SetLevel(bool writePrimary)
{
    if (!audio.open)
        return PLAT_FAIL;
    PlatResult r;
    if (PlatBk_Inject(writePrimary ? PLAT_OP_AUDIO_LEVEL_PRIMARY : PLAT_OP_AUDIO_LEVEL, &r))
        return r;
    audio.levelSet = true;
    audio.writePrimary = writePrimary;
    return PLAT_OK;
}

void PlatAudio_Caps(bool *emulated, bool *primary16, bool *secondary16)
{
    if (emulated)
        *emulated = platAudioCaps.emulated;
    if (primary16)
        *primary16 = platAudioCaps.primary16;
    if (secondary16)
        *secondary16 = platAudioCaps.secondary16;
}

PlatResult PlatAudio_CreatePrimary(void)
{
    if (!audio.open || !audio.levelSet)
        return PLAT_FAIL;
    PlatResult r;
    if (PlatBk_Inject(PLAT_OP_AUDIO_PRIMARY, &r))
        return r;
    audio.primaryCreated = true;
    return PLAT_OK;
}

PlatResult PlatAudio_SetFormat(int rate, int bits)
{
    if (!audio.primaryCreated)
        return PLAT_FAIL;
    PlatResult r;
    if (PlatBk_Inject(PLAT_OP_AUDIO_FORMAT, &r))
        return r;
    if (rate < 8000 || rate > 192000 || (bits != 8 && bits != 16))
        return PLAT_FAIL;
    // An unchanged format leaves the device running without a gap.
    if (rate == audio.rate && bits == audio.bits)
        return PLAT_OK;
    bool reopen = audio.deviceOpen;
    if (reopen)
        Audio_CloseDevice();                 // the callback is gone: no lock needed
    audio.rate = rate;
    audio.bits = bits;
    if (reopen && !Audio_OpenDevice())
        return PLAT_FAIL;
    return PLAT_OK;
}

PlatResult PlatAudio_GetFormat(int *rate, int *bits)
{
    if (!audio.primaryCreated)
        return PLAT_FAIL;
    *rate = audio.rate;
    *bits = audio.bits;
    return PLAT_OK;
}

int PlatAudio_PrimarySize(void)
{
    return audio.primaryCreated ? platAudioCaps.primaryBytes : 0;
}

PlatResult PlatAudio_CreateRing(int bytes, bool globalFocus)
{
    if (!audio.primaryCreated)
        return PLAT_FAIL;
    PlatResult r;
    if (PlatBk_Inject(PLAT_OP_AUDIO_RING, &r))
        return r;
    // The caller still holds pointers into the ring, which assigning the buffer could invalidate.
    if (audio.locked)
        return PLAT_FAIL;
    if (bytes < 0 || bytes > (1 << 24) || (bytes == 0 && !audio.writePrimary))
        return PLAT_FAIL;                    // the primary is a ring only at write-primary
    if (bytes == 0 && platAudioCaps.primaryBytes <= 0)
        return PLAT_FAIL;
    // Closed before the buffer is refilled, since assign may move the storage the callback reads
    // from.
    Audio_CloseDevice();
    std::vector<uint8_t> &buffer = bytes ? audio.secondary : audio.primary;
    int size = bytes ? bytes : platAudioCaps.primaryBytes;
    buffer.assign(size, Audio_SilenceByte());
    audio.ring = buffer.data();
    audio.ringSize = size;
    audio.globalFocus = globalFocus;
    audio.playing = audio.lost = audio.locked = false;
    audio.playPos = 0;
    // Without a device there is no ring: clearing the pointer makes later Lock, Play and Restore
    // calls fail instead of working on a silent buffer.
    if (!Audio_OpenDevice()) {
        audio.ring = nullptr;
        audio.ringSize = 0;
        return PLAT_FAIL;
    }
    return PLAT_OK;
}

int PlatAudio_RingSize(void)
{
    return audio.ringSize;
}

void PlatAudio_Status(bool *playing, bool *lost)
{
    PlatBk_AudioLock();
    // A lost ring is reported as not playing, even though its `playing` flag may still be set.
    if (playing)
        *playing = audio.ring && audio.playing && !audio.lost;
    if (lost)
        *lost = audio.ring && audio.lost;
    PlatBk_AudioUnlock();
}

PlatResult PlatAudio_Restore(void)
{
    if (!audio.ring)
        return PLAT_FAIL;
    if (!audio.lost)
        return PLAT_OK;
    PlatResult r;
    if (PlatBk_Inject(PLAT_OP_AUDIO_RESTORE, &r))
        return r;
    // A lost device (unplugged, taken away) is opened again.
    if (!Audio_OpenDevice())
        return PLAT_FAIL;
    // Until this point `lost` is still set, so the reopened device gets silence. Contents and
    // flags then change together under the lock; the play cursor keeps its place, and
    // PlatAudio_Play is needed to start again.
    PlatBk_AudioLock();
    std::memset(audio.ring, Audio_SilenceByte(), audio.ringSize);
    audio.lost = false;
    audio.playing = false;                   // a restored buffer is stopped
    PlatBk_AudioUnlock();
    return PLAT_OK;
}

PlatResult PlatAudio_Play(void)
{
    if (!audio.ring)
        return PLAT_FAIL;
    PlatResult r;
    if (PlatBk_Inject(PLAT_OP_AUDIO_PLAY, &r))
        return r;
    if (audio.lost)
        return PLAT_LOST;
    PlatBk_AudioLock();
    audio.playing = true;
    PlatBk_AudioUnlock();
    return PLAT_OK;
}

void PlatAudio_Stop(void)
{
    PlatBk_AudioLock();
    audio.playing = false;
    PlatBk_AudioUnlock();
}

void PlatAudio_SetPlayPos(int offset)
{
    if (!audio.ring)
        return;
    PlatBk_AudioLock();
    // The second modulo brings negative offsets into range: with a ring of 65536 bytes, -100
    // becomes 65436.
    audio.playPos = ((offset % audio.ringSize) + audio.ringSize) % audio.ringSize;
    PlatBk_AudioUnlock();
}

int PlatAudio_PlayCursor(void)
{
    PlatBk_AudioLock();
    int pos = audio.ring ? audio.playPos : 0;
    PlatBk_AudioUnlock();
    return pos;
}

// On success the audio lock stays held until PlatAudio_Unlock, even for len 0, so each success
// needs its Unlock. Failure leaves both regions null with length 0 and holds no lock.
PlatResult PlatAudio_Lock(int offset, int len, void **p1, int *n1, void **p2, int *n2)
{
    *p1 = *p2 = nullptr;
    *n1 = *n2 = 0;
    if (!audio.ring || len < 0 || len > audio.ringSize || audio.locked)
        return PLAT_FAIL;
    PlatResult r;
    if (PlatBk_Inject(PLAT_OP_AUDIO_LOCK, &r)) {
        if (r == PLAT_LOST)
            PlatAudioRing_SetLost();
        return r;
    }
    if (audio.lost)
        return PLAT_LOST;
    int size = audio.ringSize;
    offset = ((offset % size) + size) % size;
    // With a ring of 65536 bytes, offset 65000 and len 1000, the first region has 536 bytes and
    // the second the remaining 464 from the ring's start.
    int first = size - offset < len ? size - offset : len;
    // The device stays out of the ring until Unlock: the caller writes between the two.
    PlatBk_AudioLock();
    audio.locked = true;
    *p1 = audio.ring + offset;
    *n1 = first;
    if (len > first) {
        *p2 = audio.ring;
        *n2 = len - first;
    }
    return PLAT_OK;
}

// The regions are not needed, because the caller wrote straight into the ring. Without a held lock
// the call does nothing, so the audio lock is never released twice.
void PlatAudio_Unlock(void *p1, int n1, void *p2, int n2)
{
    (void)p1, (void)n1, (void)p2, (void)n2;
    if (!audio.locked)
        return;
    audio.locked = false;
    PlatBk_AudioUnlock();
}

void PlatAudio_Close(void)
{
    // Must come before the reset, which would clear `locked` and leave the audio lock held.
    if (audio.locked)
        PlatAudio_Unlock(nullptr, 0, nullptr, 0);
    Audio_CloseDevice();
    PlatAudioCaps caps = platAudioCaps;
    PlatAudioRing_Reset();
    platAudioCaps = caps;                    // the device's facts outlive a close
}
