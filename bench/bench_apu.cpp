// Frames per second of the sound path alone (renderers, mixer, resampler, output stage)
// at each quality and rate, NTSC and PAL, headless. The processor is replaced by a loop
// that advances the sound unit in 3-cycle steps and writes the registers a busy game
// would write (new notes, volume changes, sample-channel levels), so the renderers run
// on every write as they do in a game. One CSV line per run.
//   bench_apu [FRAMES]      (default 3000)

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/apu/apu.h"
#include "core/driver.h"
#include "core/host.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

namespace {

uint8_t BenchSampleRead(uint32_t address)
{
    return uint8_t(address * 0x9D);
}

void BenchPower(int pal, int rate, int quality)
{
    Host_InstallHeadless();
    Cpu_Init();
    Bus_MapReader(0, 0xFFFF, nullptr);
    Bus_MapWriter(0, 0xFFFF, nullptr);
    Bus_MapReader(0x8000, 0xFFFF, BenchSampleRead);
    palFlag = pal;
    coreSettings.volumePercent = 100;
    coreSettings.soundRate = rate;
    coreSettings.soundQuality = quality;
    Apu_Configure();
    Apu_SetPowerStart();
    Apu_Power();
    BusWriteTable[0x4015](0x4015, 0x1F);
    BusWriteTable[0x4017](0x4017, 0x40);
}

void BenchWrite(uint32_t address, uint8_t value)
{
    BusWriteTable[address](address, value);
}

// One frame of music: every channel keyed once, volumes and levels changed throughout.
void BenchFrame(int frame, int cycles)
{
    static const uint8_t notes[8] = { 0xFD, 0xE1, 0xC9, 0xBD, 0xA9, 0x96, 0x86, 0x7E };
    int writes = 0;
    for (int t = 0; t < cycles; t += 3) {
        cpuTimestamp += 3;
        Apu_CpuCycles(3);
        if (t % 1500 == 0) {
            int k = (frame + writes++) & 7;
            switch (writes & 7) {
            case 0: BenchWrite(0x4000, uint8_t(0xB0 | (k + 8))); break;
            case 1: BenchWrite(0x4002, notes[k]); BenchWrite(0x4003, 0x08); break;
            case 2: BenchWrite(0x4004, uint8_t(0x70 | (15 - k))); break;
            case 3: BenchWrite(0x4006, uint8_t(notes[k] >> 1)); BenchWrite(0x4007, 0x09); break;
            case 4:
                BenchWrite(0x4008, 0xFF);
                BenchWrite(0x400A, notes[k]);
                BenchWrite(0x400B, 0x08);
                break;
            case 5:
                BenchWrite(0x400C, uint8_t(0x30 | k));
                BenchWrite(0x400E, uint8_t(k + 4));
                break;
            case 6: BenchWrite(0x4011, uint8_t(k * 12)); break;
            default: BenchWrite(0x400F, 0x08); break;
            }
        }
    }
    if ((frame & 31) == 0) {                 // a sample now and then
        BenchWrite(0x4010, 0x0E);
        BenchWrite(0x4012, 0x00);
        BenchWrite(0x4013, 0x10);
        BenchWrite(0x4015, 0x1F);
    }
    Apu_FlushFrame();
    cpuTimestampBase += uint64_t(cpuTimestamp);
    cpuTimestamp = 0;
}

} // namespace

int main(int argc, char **argv)
{
    int frames = argc > 1 ? std::atoi(argv[1]) : 3000;
    if (frames <= 0)
        frames = 3000;
    struct Run {
        int pal, rate, quality;
    };
    static const Run runs[] = {
        { 0, 44100, 0 }, { 0, 44100, 1 }, { 0, 44100, 2 }, { 0, 48000, 2 }, { 0, 96000, 2 },
        { 1, 48000, 0 }, { 1, 48000, 1 }, { 1, 48000, 2 }, { 0, 0, 0 },
    };
    std::printf("what,frames,seconds,fps\n");
    for (const Run &run : runs) {
        BenchPower(run.pal, run.rate, run.quality);
        int cycles = run.pal ? 33248 : 29781;
        auto start = std::chrono::steady_clock::now();
        for (int frame = 0; frame < frames; frame++)
            BenchFrame(frame, cycles);
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("sound %s %d Hz q%d,%d,%.3f,%.1f\n", run.pal ? "PAL" : "NTSC", run.rate,
                    run.quality, frames, seconds, frames / seconds);
        std::fflush(stdout);
    }
    return 0;
}
