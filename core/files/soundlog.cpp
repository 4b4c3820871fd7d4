// The sound log: a 16-bit mono PCM WAV file fed with every frame's samples. It is
// written into a temporary file beside the target, its two size fields refreshed about
// once a second (so the temporary file of a crashed run still reads as a WAV file), and
// renamed over the target when the log ends.

#include "core/files/soundlog.h"

#include <cstring>

#include "core/apu/apu.h"
#include "core/files/bytes.h"
#include "core/driver.h"
#include "core/files/safefile.h"

static SafeFile *wavFile;
static uint32_t wavDataBytes;
static uint32_t wavRate;
static uint32_t wavBytesSinceRefresh;

// The RIFF size fields are 32 bits: the log stops before the file would pass 4 GiB.
uint32_t wavMaxDataBytes = 0xFFFFFFFFu - 44u - 1u;

constexpr long WAV_RIFF_SIZE_OFFSET = 4;
constexpr long WAV_DATA_SIZE_OFFSET = 40;
constexpr uint32_t WAV_HEADER_BYTES = 44;

static void Wav_PutLe16(uint8_t *bytes, uint32_t value)
{
    bytes[0] = uint8_t(value);
    bytes[1] = uint8_t(value >> 8);
}

// Writes both size fields for what has been written so far and returns to the end.
static int Wav_WriteSizes(SafeFile *file)
{
    FILE *stream = SafeFile_Stream(file);
    uint8_t word[4];
    Mem_WriteLe32(word, WAV_HEADER_BYTES - 8 + wavDataBytes);
    if (std::fseek(stream, WAV_RIFF_SIZE_OFFSET, SEEK_SET) != 0 ||
        std::fwrite(word, 1, 4, stream) != 4)
        return 0;
    Mem_WriteLe32(word, wavDataBytes);
    if (std::fseek(stream, WAV_DATA_SIZE_OFFSET, SEEK_SET) != 0 ||
        std::fwrite(word, 1, 4, stream) != 4)
        return 0;
    if (std::fseek(stream, 0, SEEK_END) != 0)
        return 0;
    return std::fflush(stream) == 0;
}

int Wav_Begin(const char *path)
{
    Wav_End();
    if (apuRate <= 0) {
        Core_Error("Sound logging needs sound output: turn sound on first.");
        return 0;
    }
    SafeFile *file = SafeFile_Begin(path);
    if (!file) {
        Core_Error("Error creating the sound log \"%s\".", path ? path : "");
        return 0;
    }
    uint8_t header[WAV_HEADER_BYTES];
    std::memcpy(header, "RIFF", 4);
    Mem_WriteLe32(header + 4, WAV_HEADER_BYTES - 8);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    Mem_WriteLe32(header + 16, 16);
    Wav_PutLe16(header + 20, 1);             // PCM
    Wav_PutLe16(header + 22, 1);             // mono
    Mem_WriteLe32(header + 24, uint32_t(apuRate));
    Mem_WriteLe32(header + 28, uint32_t(apuRate) * 2);
    Wav_PutLe16(header + 32, 2);
    Wav_PutLe16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    Mem_WriteLe32(header + 40, 0);
    if (std::fwrite(header, 1, WAV_HEADER_BYTES, SafeFile_Stream(file)) != WAV_HEADER_BYTES ||
        std::fflush(SafeFile_Stream(file)) != 0) {
        SafeFile_Abort(file);
        Core_Error("Error creating the sound log \"%s\".", path ? path : "");
        return 0;
    }
    wavFile = file;
    wavDataBytes = 0;
    wavRate = uint32_t(apuRate);
    wavBytesSinceRefresh = 0;
    return 1;
}

void Wav_Write(const int32_t *samples, int count)
{
    if (!wavFile || count <= 0)
        return;
    if (uint32_t(apuRate) != wavRate) {
        Wav_End();
        Core_Message("Sound log ended: the output rate changed.\n");
        return;
    }
    if (count > APU_MAX_SAMPLES)
        count = APU_MAX_SAMPLES;
    uint32_t bytes = uint32_t(count) * 2;
    if (bytes > wavMaxDataBytes - wavDataBytes) {
        Wav_End();
        Core_Message("Sound log ended: a WAV file cannot grow past 4 GiB.\n");
        return;
    }
    uint8_t block[APU_MAX_SAMPLES * 2];
    for (int i = 0; i < count; i++)
        Wav_PutLe16(block + i * 2, uint32_t(samples[i]));
    size_t written = std::fwrite(block, 1, size_t(count) * 2, SafeFile_Stream(wavFile));
    wavDataBytes += uint32_t(written);
    wavBytesSinceRefresh += uint32_t(written);
    if (written != size_t(count) * 2) {
        SafeFile_Abort(wavFile);
        wavFile = nullptr;
        Core_Error("Error writing the sound log: logging stopped.");
        return;
    }
    if (wavBytesSinceRefresh >= wavRate * 2) {
        wavBytesSinceRefresh = 0;
        if (!Wav_WriteSizes(wavFile)) {
            SafeFile_Abort(wavFile);
            wavFile = nullptr;
            Core_Error("Error writing the sound log: logging stopped.");
        }
    }
}

int Wav_End(void)
{
    if (!wavFile)
        return 0;
    SafeFile *file = wavFile;
    wavFile = nullptr;
    if (!Wav_WriteSizes(file)) {
        SafeFile_Abort(file);
        Core_Error("Error writing the sound log: logging stopped.");
        return 1;
    }
    if (!SafeFile_Commit(file))
        Core_Error("Error saving the sound log.");
    return 1;
}

int Wav_IsLogging(void)
{
    return wavFile != nullptr;
}
