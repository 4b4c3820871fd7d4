#pragma once
// Reading the sound a run wrote into its WAV log, and measuring a stretch of it: its
// loudness (RMS about the mean) and its pitch (rising crossings of the mean per second).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/testroms.h"

// The 16-bit mono samples of the WAV file's data chunk (none when it cannot be read).
inline std::vector<int16_t> Wav_Read(const std::string &path)
{
    std::string bytes;
    std::vector<int16_t> samples;
    if (!Test_ReadFile(path, &bytes) || bytes.size() < 12)
        return samples;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (bytes.compare(at, 4, "data") == 0) {
            size_t count = std::min<size_t>(size, bytes.size() - at - 8) / 2;
            samples.resize(count);
            std::memcpy(samples.data(), bytes.data() + at + 8, count * 2);
            break;
        }
        at += 8 + size + (size & 1);
    }
    return samples;
}

struct Tone {
    double rms;
    double pitch;                            // rising crossings of the mean per second
};

inline Tone Wav_Measure(const std::vector<int16_t> &samples, int rate, double from, double to)
{
    size_t a = size_t(from * rate), b = std::min(samples.size(), size_t(to * rate));
    Tone tone{0, 0};
    if (b <= a)
        return tone;
    double mean = 0;
    for (size_t i = a; i < b; i++)
        mean += samples[i];
    mean /= double(b - a);
    double energy = 0;
    for (size_t i = a; i < b; i++)
        energy += (samples[i] - mean) * (samples[i] - mean);
    tone.rms = std::sqrt(energy / double(b - a));
    int rises = 0, side = 0;
    double hysteresis = tone.rms * 0.3;
    for (size_t i = a; i < b; i++) {
        double v = samples[i] - mean;
        if (v > hysteresis) {
            rises += side < 0;
            side = 1;
        } else if (v < -hysteresis) {
            side = -1;
        }
    }
    tone.pitch = rises * double(rate) / double(b - a);
    return tone;
}
