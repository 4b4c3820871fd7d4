// The SDL sound device: mono at the ring's rate and width, fed from the ring by SDL's
// callback thread. The device chunk stays small (about 6 ms), otherwise the short
// latencies the sound settings allow could not be met.
#include "platform/plat_internal.h"
#include "platform/sdl/sdl_internal.h"

static SDL_AudioDeviceID audioDevice;
static bool audioSubsystem;

static void SDLCALL Audio_Callback(void *user, Uint8 *stream, int len)
{
    (void)user;
    PlatAudioRing_DeviceRead(stream, len);
}

int PlatAudioSdl_ChunkSamples(int rate)
{
    // The largest power of two that lasts at most 1/172 s (5.8 ms): 256 samples at
    // 44,100 Hz. A chunk must stay well below the shortest latency (15 ms), since the
    // device takes a whole chunk from the ring at a time.
    int samples = 64;
    while (samples * 2 * 172 <= rate)
        samples *= 2;
    return samples;
}

bool PlatBk_AudioAvailable(void)
{
    if (!audioSubsystem)
        audioSubsystem = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    return audioSubsystem;
}

bool PlatBk_AudioOpen(int rate, int bits)
{
    if (!PlatBk_AudioAvailable())
        return false;
    PlatBk_AudioClose();
    SDL_AudioSpec want, have;
    SDL_zero(want);
    want.freq = rate;
    want.format = bits == 8 ? AUDIO_U8 : AUDIO_S16SYS;
    want.channels = 1;
    want.samples = (Uint16)PlatAudioSdl_ChunkSamples(rate);
    want.callback = Audio_Callback;
    // No changes allowed: SDL converts to the hardware's format itself, so the ring's
    // bytes are exactly the samples we play.
    audioDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!audioDevice)
        return false;
    SDL_PauseAudioDevice(audioDevice, 0);
    return true;
}

void PlatBk_AudioClose(void)
{
    if (audioDevice)
        SDL_CloseAudioDevice(audioDevice);
    audioDevice = 0;
}

void PlatBk_AudioLock(void)
{
    if (audioDevice)
        SDL_LockAudioDevice(audioDevice);
}

void PlatBk_AudioUnlock(void)
{
    if (audioDevice)
        SDL_UnlockAudioDevice(audioDevice);
}

void PlatAudioSdl_Event(const SDL_Event *event)
{
    if (event->type == SDL_AUDIODEVICEREMOVED && !event->adevice.iscapture &&
        event->adevice.which == audioDevice)
        PlatAudioRing_SetLost();             // Restore opens a device again
}

void PlatAudioSdl_Shutdown(void)
{
    PlatBk_AudioClose();
    if (audioSubsystem)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioSubsystem = false;
}
