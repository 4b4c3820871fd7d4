// Processor speed: runs the CPU-bound fixture cpu_bench on a bare machine (RAM, the
// program at $8000, the sound unit that follows every fetch) in frame-sized slices for a fixed number of
// instructions, and prints one CSV line:
//   what,instructions,seconds,instructions_per_second,cycles_per_second
// Usage: bench_cpu [instructions [fast|hooked [image]]]   (default 100000000 instructions
// of the fast loop; "hooked" measures the debugger-hooked loop with an instruction hook
// only; the image defaults to the fixture assembled by a build with tests)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/apu/apu.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

static std::vector<uint8_t> benchPrg;
static const uint8_t *benchPrgData;
static uint32_t benchPrgMask;

// As cheap as a cartridge read through the page maps: one mask, one load.
static uint8_t Bench_ReadPrg(uint32_t address)
{
    return benchPrgData[address & benchPrgMask];
}

static uint64_t benchInstructions;
static void Bench_CountInstruction(int32_t cycles)
{
    (void)cycles;
    benchInstructions++;
}

static void Bench_NoteInstruction(CpuState *state)
{
    (void)state;
}

static bool Bench_LoadPrg(const char *path)
{
    FILE *file = std::fopen(path, "rb");
    if (!file)
        return false;
    uint8_t header[16];
    bool ok = std::fread(header, 1, 16, file) == 16 && std::memcmp(header, "NES\x1A", 4) == 0 &&
              header[4] > 0;
    if (ok) {
        benchPrg.resize(size_t(header[4]) * 0x4000);
        ok = std::fread(benchPrg.data(), 1, benchPrg.size(), file) == benchPrg.size();
    }
    std::fclose(file);
    // The image is 16 or 32 KiB (a power of two): mirrored by masking.
    ok = ok && (benchPrg.size() & (benchPrg.size() - 1)) == 0;
    if (ok) {
        benchPrgData = benchPrg.data();
        benchPrgMask = uint32_t(benchPrg.size() - 1);
    }
    return ok;
}

int main(int argc, char **argv)
{
    uint64_t wanted = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000000ull;
    bool hooked = argc > 2 && std::strcmp(argv[2], "hooked") == 0;
    std::string path = argc > 3 ? argv[3] : std::string(TOLV_FIXTURE_DIR) + "/cpu_bench.nes";
    if (!Bench_LoadPrg(path.c_str())) {
        std::fprintf(stderr, "bench_cpu: cannot read %s\n", path.c_str());
        return 1;
    }

    Cpu_Init();
    Bus_MapReader(0x0000, 0xFFFF, nullptr);
    Bus_MapWriter(0x0000, 0xFFFF, nullptr);
    Bus_MapReader(0x0000, 0x07FF, Ram_Read);
    Bus_MapWriter(0x0000, 0x07FF, Ram_Write);
    Bus_MapReader(0x0800, 0x1FFF, Ram_ReadMirror);
    Bus_MapWriter(0x0800, 0x1FFF, Ram_WriteMirror);
    Bus_MapReader(0x8000, 0xFFFF, Bench_ReadPrg);
    Apu_Power();
    Apu_WriteFrameCounter(0x4017, 0x40);     // as the game would: no frame IRQ
    std::memset(InternalRam, 0, sizeof InternalRam);
    Cpu_Power();
    // Boards that count cycles set this hook; it also counts the instructions here.
    CpuCycleHook = Bench_CountInstruction;
    if (hooked)
        Cpu_SetHooks(Bench_NoteInstruction, nullptr, nullptr);

    uint64_t cycles = 0;
    auto start = std::chrono::steady_clock::now();
    while (benchInstructions < wanted) {
        Cpu_Run(341 * 262);                  // one NTSC frame of dots
        cycles += uint64_t(cpuTimestamp);
        cpuTimestamp = 0;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s,%llu,%.3f,%.0f,%.0f\n", hooked ? "cpu_bench_hooked" : "cpu_bench",
                (unsigned long long)benchInstructions, seconds,
                double(benchInstructions) / seconds, double(cycles) / seconds);
    return 0;
}
