// Sound output through the platform's sound ring, the mute and volume commands, the sound
// log's file dialog and the sound settings dialog.
#include "frontend/sound.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/apu/apu.h"
#include "core/files/soundlog.h"
#include "core/ppu/video.h"
#include "frontend/avi.h"
#include "frontend/msglog.h"
#include "frontend/settings.h"
#include "platform/plat_audio.h"
#include "platform/plat_dlg.h"
#include "platform/plat_sys.h"
#include "platform/plat_ui.h"

// Converts the emulator's 32-bit samples to 8 or 16 bits and copies them into the platform's sound
// ring, keeping the write position up to one latency ahead of the play cursor. Snd_Init settles
// format, ring size and latency in soundState; Snd_WriteSamples then converts in pieces, and
// Snd_WriteBytes asks Snd_GetWriteSpace for room and sleeps until there is some, which holds the
// caller to the speed of the sound. The settings dialog edits the shared settings variables:
// format, rate and buffer changes restart the output, while latency, volume and quality apply
// without a restart.
SoundState soundState;
int soundMuted;
PlatDlg *soundDlg;

// A writer that finds no room for this long is facing a ring that does not play (a
// device that stopped and cannot be restarted): it gives up instead of hanging the
// program, and the frame's remaining sound is lost.
static constexpr int SND_STALL_LIMIT_MS = 500;

// Two bytes per sample cover the 16-bit case; 8-bit output uses only the first half. Being shared,
// it allows one Snd_WriteSamples call at a time.
static uint8_t convertBuffer[SND_CONVERT_SAMPLES * 2];

// 16-bit samples are signed and rest at 0; 8-bit samples are unsigned and rest at the middle,
// 0x80.
static uint8_t Snd_SilenceByte(void)
{
    return soundState.sampleShift ? 0x00 : 0x80;
}

static int Snd_Bits(void)
{
    return 8 << soundState.sampleShift;
}

// Needs sampleShift and ringSize to be final, so Snd_Init calls it after creating the ring. The
// shift comes after the division to keep whole samples: 44100 Hz and 50 ms give 2205 samples, or
// 4410 bytes at 16 bits.
void Snd_UpdateLatency(void)
{
    if (soundbuftime < 15 || soundbuftime > 200)
        soundbuftime = 50;
    int bytes = int(int64_t(soundrate) * soundbuftime / 1000) << soundState.sampleShift;
    // The write-space test tells a wrapped target by a distance of half the ring, so
    // the latency must stay below that (a fast rate with a long latency in the small
    // primary ring would pass it).
    if (soundState.ringSize > 0) {
        // Rounded down to an even count so that a 16-bit sample is never split. A ring of 8192
        // bytes allows 4094, which would cut those 4410 bytes short.
        int most = (soundState.ringSize / 2 - 2) & ~1;
        if (bytes > most)
            bytes = most;
    }
    soundState.latencyBytes = bytes;
}

// Returns 1 with the ring ready or 0 with the device closed; callers store the result in soundon.
// It may rewrite soundrate and soundoptions to what the device accepts, so the dialog has to be
// refreshed afterwards.
int Snd_Init(void)
{
    if (soundrate < 8000 || soundrate > 192000)
        soundrate = 44100;
    // Also clears lockFailReported, so a locking error can be reported once more after a restart.
    soundState = SoundState{};
    soundState.sampleShift = 1;

    if (PlatAudio_Open() != PLAT_OK) {
        MsgLog_Error("DirectSound: Error creating DirectSound object.");
        return 0;
    }
    // Set before the remaining steps because Snd_Shutdown closes the device only when this flag is
    // on, and the failure paths below rely on that.
    soundState.open = 1;
    bool levelSet = false;
    // Without the secondary-buffer option the primary buffer is tried first. If that level is
    // refused, the option bit is switched on for good, and the normal level is requested below as
    // levelSet is still false.
    if (!(soundoptions & SOPT_SECONDARY_BUFFER)) {
        if (PlatAudio_SetLevel(true) == PLAT_OK) {
            levelSet = true;
        } else {
            MsgLog_Error("DirectSound: Error setting cooperative level to DDSCL_WRITEPRIMARY.  "
                         "Forcing use of secondary sound buffer and trying again...");
            soundoptions |= SOPT_SECONDARY_BUFFER;
        }
    }
    if (!levelSet && PlatAudio_SetLevel(false) != PLAT_OK) {
        MsgLog_Error("DirectSound: Error setting cooperative level to DDSCL_PRIORITY.");
        Snd_Shutdown();
        return 0;
    }

    bool emulated = false, primary16 = true, secondary16 = true;
    PlatAudio_Caps(&emulated, &primary16, &secondary16);
    if (emulated)
        MsgLog_Error("DirectSound: Sound device is being emulated through waveform-audio "
                     "functions.  Sound quality will most likely be awful.  Try to update "
                     "your sound device's sound drivers.");

    if (PlatAudio_CreatePrimary() != PLAT_OK) {
        MsgLog_Error("DirectSound: Error creating primary buffer.");
        Snd_Shutdown();
        return 0;
    }

    // Read only now, since the fallback above may have switched the option on. The 16-bit test
    // below then looks at the capability of the buffer kind actually used.
    bool secondary = (soundoptions & SOPT_SECONDARY_BUFFER) != 0;
    if (soundoptions & SOPT_FORCE_8BIT) {
        soundState.sampleShift = 0;
    } else if (!(secondary ? secondary16 : primary16)) {
        MsgLog_Error("DirectSound: 16-bit sound is not supported.  Forcing 8-bit sound.");
        soundoptions |= SOPT_FORCE_8BIT;
        soundState.sampleShift = 0;
    }

    if (PlatAudio_SetFormat(soundrate, Snd_Bits()) != PLAT_OK) {
        MsgLog_Error("DirectSound: Error setting primary buffer format.");
        Snd_Shutdown();
        return 0;
    }
    // The device may have settled on another format than the one requested. Taking over its rate
    // and width keeps the conversion, the latency and the sound core in step with what is really
    // played.
    int rate = 0, bits = 0;
    if (PlatAudio_GetFormat(&rate, &bits) == PLAT_OK && (bits == 8 || bits == 16)) {
        soundState.sampleShift = bits == 16 ? 1 : 0;
        if (rate > 0)
            soundrate = rate;
    }

    // A secondary ring has a size chosen here; in primary mode the device dictates the size, and
    // anything under 8192 bytes is refused.
    if (secondary) {
        if (PlatAudio_CreateRing(PLAT_AUDIO_RING_BYTES,
                                 (soundoptions & SOPT_GLOBAL_FOCUS) != 0) != PLAT_OK) {
            MsgLog_Error("DirectSound: Error creating secondary buffer.");
            Snd_Shutdown();
            return 0;
        }
        PlatAudio_SetPlayPos(0);
    } else {
        int size = PlatAudio_PrimarySize();
        if (size <= 0) {
            MsgLog_Error("DirectSound: Error getting buffer capabilities.");
            Snd_Shutdown();
            return 0;
        }
        if (size < 8192) {
            MsgLog_Error("DirectSound: Primary buffer size is too small!");
            Snd_Shutdown();
            return 0;
        }
        if (PlatAudio_CreateRing(0, true) != PLAT_OK) {
            MsgLog_Error("DirectSound: Error getting buffer capabilities.");
            Snd_Shutdown();
            return 0;
        }
    }
    // The order matters: the latency limit needs the ring size, and the sound core gets its rate
    // last, when soundrate can no longer change.
    soundState.ringSize = PlatAudio_RingSize();
    soundState.writePos = 0;
    Snd_UpdateLatency();
    Apu_SetRate(soundrate);
    return 1;
}

// Works after a partial start and when called twice, as the device is closed only while open is
// set. Zeroing open and ringSize makes the ring functions return early until the next Snd_Init.
void Snd_Shutdown(void)
{
    Apu_SetRate(0);
    if (soundState.open) {
        PlatAudio_Stop();
        PlatAudio_Close();
    }
    soundState.open = 0;
    soundState.ringSize = 0;
}

// Called before each space query, so a lost or stopped ring is revived during normal writing. A
// restart puts the write position back to 0, so a position read before this call may be stale.
void Snd_EnsurePlaying(void)
{
    if (!soundState.open || soundState.ringSize <= 0)
        return;
    bool playing = false, lost = false;
    PlatAudio_Status(&playing, &lost);
    if (lost) {
        PlatAudio_Restore();
        PlatAudio_Status(&playing, &lost);
    }
    if (!playing) {
        soundState.writePos = 0;
        PlatAudio_SetFormat(soundrate, Snd_Bits());
        PlatAudio_Play();
    }
}

// Returns how many bytes fit before the writer is a full latency ahead of the play cursor. With a
// ring of 32768, a latency of 4410 and the cursor at 1000, the target is 5410; a writer at 4000
// gets 1410 bytes. The call can restart the ring and move writePos, so it is more than a query.
int Snd_GetWriteSpace(void)
{
    if (!soundState.open || soundState.ringSize <= 0)
        return 0;
    Snd_EnsurePlaying();
    uint32_t size = uint32_t(soundState.ringSize);
    uint32_t writePos = uint32_t(soundState.writePos);
    uint32_t latency = uint32_t(soundState.latencyBytes);
    uint32_t target = (uint32_t(PlatAudio_PlayCursor()) + latency) % size;
    // Undoes the wrap of the target. With the cursor at 30000 the target wraps to 1642; a writer
    // at 32000 is 30358 beyond it, more than half the ring, so the target becomes 34410 and 2410
    // bytes are free.
    if (int32_t(writePos - target) >= int32_t(size / 2))
        target += size;
    if (writePos >= target)
        return 0;
    if (target - writePos > latency) {
        // The ring ran dry: the writer starts again a latency ahead of the cursor. When
        // that target lies past the ring's end, the whole ring is free.
        writePos = target % size;
        soundState.writePos = int(writePos);
    }
    // After a dry ring this is 0 when the target lies inside the ring, because the writer was just
    // moved onto it. Room appears on a later call, once the cursor has advanced.
    return int(target - writePos);
}

// Gives 0 both when sound is off and when the ring is full, so callers cannot tell the two apart
// from the result alone.
int Snd_WritableSamples(void)
{
    if (!soundon || !soundState.open)
        return 0;
    return Snd_GetWriteSpace() >> soundState.sampleShift;
}

int Snd_LatencySamples(void)
{
    return soundState.latencyBytes >> soundState.sampleShift;
}

// Blanks the whole ring, including sound queued but not yet heard. The write position stays, so
// later writes carry on from the same place.
void Snd_Silence(void)
{
    if (!soundState.open || soundState.ringSize <= 0)
        return;
    void *p1 = nullptr, *p2 = nullptr;
    int n1 = 0, n2 = 0;
    if (PlatAudio_Lock(0, soundState.ringSize, &p1, &n1, &p2, &n2) != PLAT_OK)
        return;
    if (p1)
        std::memset(p1, Snd_SilenceByte(), size_t(n1));
    if (p2)
        std::memset(p2, Snd_SilenceByte(), size_t(n2));
    PlatAudio_Unlock(p1, n1, p2, n2);
}

// Blocks until all bytes are in the ring and then returns 1. It returns 0 without a ring, after a
// failed lock or after a stall; bytes already copied stay in the ring and the rest are dropped.
int Snd_WriteBytes(const uint8_t *data, int count)
{
    if (!soundState.open || soundState.ringSize <= 0)
        return 0;
    Snd_EnsurePlaying();
    int stalled = 0;
    while (count > 0) {
        int space = Snd_GetWriteSpace();
        if (space == 0) {
            // Counts one-millisecond sleeps rather than measured time, so the wait can last longer
            // than the limit. Any free room resets the count.
            if (++stalled > SND_STALL_LIMIT_MS)
                return 0;
            PlatTime_Sleep(1);
            continue;
        }
        stalled = 0;
        int len = space < count ? space : count;
        void *p1 = nullptr, *p2 = nullptr;
        int n1 = 0, n2 = 0;
        if (PlatAudio_Lock(soundState.writePos, len, &p1, &n1, &p2, &n2) != PLAT_OK) {
            if (!soundState.lockFailReported) {
                soundState.lockFailReported = 1;
                MsgLog_Message("DirectSound: Error locking the sound buffer.\n");
            }
            return 0;
        }
        // Muting writes silence instead of skipping the write, so the write position and the
        // waiting go on and the emulation keeps its pace.
        if (soundMuted) {
            if (p1)
                std::memset(p1, Snd_SilenceByte(), size_t(n1));
            if (p2)
                std::memset(p2, Snd_SilenceByte(), size_t(n2));
        } else {
            if (p1)
                std::memcpy(p1, data, size_t(n1));
            // A locked region that crosses the ring's end comes in two parts. Writing 1410 bytes
            // at 32000 in a ring of 32768 puts 768 at the end and the other 642 at the start,
            // which is also the new write position.
            if (p2)
                std::memcpy(p2, data + n1, size_t(n2));
        }
        PlatAudio_Unlock(p1, n1, p2, n2);
        data += len;
        soundState.writePos = (soundState.writePos + len) % soundState.ringSize;
        count -= len;
        if (count > 0)
            PlatTime_Sleep(1);
    }
    return 1;
}

// The AVI writer gets the converted samples whatever Snd_WriteBytes returned, and muting happens
// only inside that function, so a mute or a stalled device does not alter what is passed to the
// recording.
void Snd_WriteSamples(const int32_t *samples, int count)
{
    while (count > 0) {
        int piece = count < SND_CONVERT_SAMPLES ? count : SND_CONVERT_SAMPLES;
        int bytes;
        if (soundState.sampleShift) {
            for (int i = 0; i < piece; i++) {
                // Keeps the low 16 bits, low byte first, without clamping, so samples must already
                // lie within the signed 16-bit range. For example, -2 becomes FE FF.
                uint16_t v = uint16_t(samples[i]);
                convertBuffer[2 * i] = uint8_t(v);
                convertBuffer[2 * i + 1] = uint8_t(v >> 8);
            }
            bytes = piece * 2;
        } else {
            // Takes the high byte and flips its sign bit to get unsigned samples: -32768 gives 0,
            // 0 gives 0x80 and 32767 gives 0xFF.
            for (int i = 0; i < piece; i++)
                convertBuffer[i] = uint8_t(((samples[i] >> 8) ^ 0x80) & 0xFF);
            bytes = piece;
        }
        Snd_WriteBytes(convertBuffer, bytes);
        Avi_WriteAudio(convertBuffer, piece, 1 << soundState.sampleShift);
        samples += piece;
        count -= piece;
    }
}

// ---- Commands ------------------------------------------------------------------------------

void Snd_ToggleMute(void)
{
    // Switching mute on also blanks the ring, otherwise the sound already queued would still be
    // heard. Switching it off needs nothing more, as the next write carries real samples again.
    if (soundMuted) {
        soundMuted = 0;
        Video_ShowMessage("Sound mute off.");
    } else {
        soundMuted = 1;
        Snd_Silence();
        Video_ShowMessage("Sound mute on.");
    }
}

// Steps of 10 are held within 0 to 150, so 145 rises to 150. Any other step value leaves the
// volume as it is, but every call lifts the mute.
void Snd_ChangeVolume(int step)
{
    if (step == -1) {
        soundvolume = soundvolume - 10 < 0 ? 0 : soundvolume - 10;
    } else if (step == 0) {
        soundvolume = 100;
    } else if (step == 1) {
        soundvolume = soundvolume + 10 > 150 ? 150 : soundvolume + 10;
    }
    soundMuted = 0;
    Apu_SetVolume(soundvolume);
    Video_ShowMessage("Sound volume %d.", soundvolume);
}

// These events can begin a modal loop during which no new samples arrive, so the ring is blanked
// to keep old sound from playing on.
void Snd_SilenceOnModal(const PlatEvent *event)
{
    switch (event->kind) {
    case PLAT_EV_NONCLIENT_BUTTON:
    case PLAT_EV_VSCROLL:
    case PLAT_EV_MENU_LOOP:
        Snd_Silence();
        break;
    default:
        break;
    }
}

// A running log is closed before the dialog opens, so cancelling leaves no log active. Returns 0
// on cancel, otherwise the result of Wav_Begin.
int Snd_LogAs(void)
{
    Wav_End();
    static const PlatFileFilter filters[] = {{"MS WAVE(*.wav)", "*.wav"}};
    PlatFileDlgSpec spec = {};
    spec.save = true;
    spec.title = "Log Sound As...";
    spec.filters = filters;
    spec.filterCount = 1;
    spec.hideReadOnly = true;
    spec.noChangeDir = true;
    char path[256] = "";
    Snd_Silence();
    if (!PlatUi_FileDialog(&spec, path, sizeof path))
        return 0;
    return Wav_Begin(path);
}

void Snd_EndLog(void)
{
    Wav_End();
}

// ---- The sound settings dialog ----------------------------------------------------------

enum {
    SOUNDDLG_CLOSE = 1,
    SOUNDDLG_FORCE_8BIT = 122,
    SOUNDDLG_SECONDARY = 123,
    SOUNDDLG_GLOBAL_FOCUS = 124,
    SOUNDDLG_ENABLED = 126,
    SOUNDDLG_LATENCY = 128,
    SOUNDDLG_QUALITY = 129,
    SOUNDDLG_RATE = 200,
    SOUNDDLG_VOLUME = 500,
    SOUNDDLG_LATENCY_TEXT = 666,
};

// clang-format off
static const PlatControl SoundDlgControls[] = {
    // kind              id                     text                               x    y    w    h   style
    { PLAT_CTL_CHECK,    SOUNDDLG_ENABLED,      "Sound enabled.",                  10,  10, 200,  20, 0 },
    { PLAT_CTL_CHECK,    SOUNDDLG_FORCE_8BIT,   "Force 8-bit sound.",              10,  34, 200,  20, 0 },
    { PLAT_CTL_CHECK,    SOUNDDLG_SECONDARY,    "Use secondary sound buffer...",   10,  58, 200,  20, 0 },
    { PLAT_CTL_CHECK,    SOUNDDLG_GLOBAL_FOCUS, "...with global focus.",           30,  82, 180,  20, 0 },
    { PLAT_CTL_STATIC,   0,                     "Quality:",                        10, 112,  60,  20, 0 },
    { PLAT_CTL_COMBO,    SOUNDDLG_QUALITY,      "",                                80, 110, 130,  22, 0 },
    { PLAT_CTL_STATIC,   0,                     "Rate:",                           10, 140,  60,  20, 0 },
    { PLAT_CTL_COMBO,    SOUNDDLG_RATE,         "",                                80, 138, 130,  22, 0 },
    { PLAT_CTL_STATIC,   0,                     "Buffering length (ms):",          10, 170, 160,  20, 0 },
    { PLAT_CTL_STATIC,   SOUNDDLG_LATENCY_TEXT, "",                               170, 170,  40,  20, 0 },
    { PLAT_CTL_TRACKBAR, SOUNDDLG_LATENCY,      "",                                10, 192, 200,  24, 0 },
    { PLAT_CTL_STATIC,   0,                     "Volume",                         230,  10,  60,  20, 0 },
    { PLAT_CTL_TRACKBAR, SOUNDDLG_VOLUME,       "",                               240,  34,  30, 180, PLAT_CS_VERT },
    { PLAT_CTL_BUTTON,   SOUNDDLG_CLOSE,        "Close",                          210, 226,  76,  24, PLAT_CS_DEFAULT },
};
// clang-format on

static const PlatDlgTemplate SoundDlgTemplate = {
    "SOUNDCONFIG", "Sound Configuration", SoundDlgControls,
    int(sizeof SoundDlgControls / sizeof SoundDlgControls[0]), 296, 260,
};

// The order must match the names added to the rate list in SoundDlg_Proc and the index chosen in
// SoundDlg_UpdateControls.
static const int SOUND_RATES[5] = {11025, 22050, 44100, 48000, 96000};

// While sound is off the new settings just wait for the next Snd_Init. A failed restart clears
// soundon but not soundchoice, and the refresh shows any options Snd_Init had to change.
static void SoundDlg_RestartSound(PlatDlg *dialog)
{
    if (soundon) {
        Snd_Shutdown();
        soundon = Snd_Init();
    }
    SoundDlg_UpdateControls(dialog);
}

void SoundDlg_UpdateControls(PlatDlg *dialog)
{
    PlatCtl_SetCheck(dialog, SOUNDDLG_ENABLED, soundon != 0);
    PlatCtl_SetCheck(dialog, SOUNDDLG_FORCE_8BIT, (soundoptions & SOPT_FORCE_8BIT) != 0);
    PlatCtl_SetCheck(dialog, SOUNDDLG_SECONDARY, (soundoptions & SOPT_SECONDARY_BUFFER) != 0);
    PlatCtl_SetCheck(dialog, SOUNDDLG_GLOBAL_FOCUS, (soundoptions & SOPT_GLOBAL_FOCUS) != 0);
    PlatList_SetSel(dialog, SOUNDDLG_QUALITY, soundquality >= 0 && soundquality <= 2 ? soundquality : 0);
    // A rate missing from the list, such as one imposed by the device, shows as the first entry;
    // soundrate itself is not altered.
    int rateIndex = soundrate == 22050 ? 1 : soundrate == 44100 ? 2 : soundrate == 48000 ? 3
                  : soundrate == 96000 ? 4 : 0;
    PlatList_SetSel(dialog, SOUNDDLG_RATE, rateIndex);
}

static void SoundDlg_ShowLatency(PlatDlg *dialog)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", soundbuftime);
    PlatCtl_SetText(dialog, SOUNDDLG_LATENCY_TEXT, text);
}

intptr_t SoundDlg_Proc(PlatDlg *dialog, const PlatDlgEvent *event)
{
    switch (event->kind) {
    case PLAT_DLG_INIT:
        PlatRange_Set(dialog, SOUNDDLG_VOLUME, 0, 150, 25);
        PlatRange_SetTicFreq(dialog, SOUNDDLG_VOLUME, 25);
        // A vertical trackbar has its minimum at the top, so the position is mirrored to put loud
        // at the top: volume 100 sits at position 50. The scroll handler mirrors it back.
        PlatRange_SetPos(dialog, SOUNDDLG_VOLUME, 150 - soundvolume);
        PlatRange_Set(dialog, SOUNDDLG_LATENCY, 15, 200, 1);
        PlatRange_SetTicFreq(dialog, SOUNDDLG_LATENCY, 1);
        PlatRange_SetPos(dialog, SOUNDDLG_LATENCY, soundbuftime);
        SoundDlg_ShowLatency(dialog);
        for (const char *name : {"Low", "High", "Highest"})
            PlatList_Add(dialog, SOUNDDLG_QUALITY, name);
        for (const char *name : {"11025", "22050", "44100", "48000", "96000"})
            PlatList_Add(dialog, SOUNDDLG_RATE, name);
        // Must follow the filling of both lists, since it selects entries by index.
        SoundDlg_UpdateControls(dialog);
        return 1;
    case PLAT_DLG_COMMAND:
        switch (event->id) {
        case SOUNDDLG_FORCE_8BIT:
        case SOUNDDLG_SECONDARY:
        case SOUNDDLG_GLOBAL_FOCUS: {
            int bit = event->id == SOUNDDLG_FORCE_8BIT ? SOPT_FORCE_8BIT
                    : event->id == SOUNDDLG_SECONDARY  ? SOPT_SECONDARY_BUFFER
                                                       : SOPT_GLOBAL_FOCUS;
            // Buffer kind and sample width are settled only in Snd_Init, hence the full restart.
            // If the device refuses the new choice, Snd_Init may set the bit again and the box
            // returns to its old state.
            soundoptions ^= bit;
            SoundDlg_RestartSound(dialog);
            return 1;
        }
        case SOUNDDLG_ENABLED:
            // The box is the user's choice: ticked, sound stays wanted even when the
            // device fails to start.
            if (soundon) {
                Snd_Shutdown();
                soundon = soundchoice = 0;
            } else {
                soundchoice = 1;
                soundon = Snd_Init();
            }
            SoundDlg_UpdateControls(dialog);
            return 1;
        case SOUNDDLG_QUALITY:
            if (event->code == PLAT_N_SELENDOK) {
                int selection = PlatList_GetSel(dialog, SOUNDDLG_QUALITY);
                // Rates below 44100 allow only the lowest quality; the refresh below then moves
                // the list back to "Low".
                soundquality = selection < 0 || selection > 2 || soundrate <= 44099 ? 0 : selection;
                Apu_SetQuality(soundquality);
                SoundDlg_UpdateControls(dialog);
            }
            return 1;
        case SOUNDDLG_RATE:
            if (event->code == PLAT_N_SELENDOK) {
                int selection = PlatList_GetSel(dialog, SOUNDDLG_RATE);
                if (selection < 0 || selection > 4)
                    return 1;
                int rate = SOUND_RATES[selection];
                // Picking the current rate again does nothing, which avoids a needless break in
                // the sound.
                if (rate != soundrate) {
                    soundrate = rate;
                    if (rate <= 44099) {
                        soundquality = 0;
                        Apu_SetQuality(0);
                        SoundDlg_UpdateControls(dialog);
                    }
                    SoundDlg_RestartSound(dialog);
                }
            }
            return 1;
        case SOUNDDLG_CLOSE:
            PlatDlg_Destroy(dialog);
            return 1;
        default:
            return 0;
        }
    case PLAT_DLG_SCROLL:
        // Both sliders act on the running output: the latency only changes how far ahead the
        // writer may go. Unlike Snd_ChangeVolume, moving the volume slider leaves the mute as it
        // is.
        if (event->id == SOUNDDLG_LATENCY) {
            soundbuftime = PlatRange_GetPos(dialog, SOUNDDLG_LATENCY);
            SoundDlg_ShowLatency(dialog);
            Snd_UpdateLatency();
        } else if (event->id == SOUNDDLG_VOLUME) {
            soundvolume = 150 - PlatRange_GetPos(dialog, SOUNDDLG_VOLUME);
            Apu_SetVolume(soundvolume);
        }
        return 1;
    case PLAT_DLG_CLOSE:
        PlatDlg_Destroy(dialog);
        return 1;
    case PLAT_DLG_DESTROY:
        // Cleared only if it still refers to this window, so a late destroy event cannot wipe the
        // pointer to a newer dialog.
        if (soundDlg == dialog)
            soundDlg = nullptr;
        return 0;
    default:
        return 0;
    }
}

// The dialog is modeless, so emulation can go on while it is open; a second request brings the
// existing window forward instead of creating another.
void SoundDlg_Show(void)
{
    if (soundDlg && PlatDlg_IsAlive(soundDlg)) {
        PlatDlg_Focus(soundDlg);
        return;
    }
    soundDlg = PlatDlg_CreateModeless(&SoundDlgTemplate, SoundDlg_Proc, nullptr, nullptr);
}
