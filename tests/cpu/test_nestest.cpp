// nestest in automation mode: started at $C000 instead of the reset vector, its trace
// must equal the reference log line by line (address, bytes, registers, cycle count),
// undocumented opcodes included, and it reports no failed test in $02/$03.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cpu_rig.h"

using namespace cpurig;

static std::vector<std::string> nestestTrace;
static size_t nestestWanted;

static void Nestest_Trace(CpuState *state)
{
    (void)state;
    if (nestestTrace.size() >= nestestWanted)
        return;
    char line[128];
    Cpu_FormatTrace(line, sizeof line, cpuTimestampBase + uint64_t(cpuTimestamp));
    nestestTrace.push_back(line);
}

// The fields the log pins: address and bytes, the instruction as written (without the
// log's memory annotations after " @ " or " = "; the log spells ISC "ISB"), the
// registers, the cycle count.
static std::string Nestest_Fields(const std::string &line)
{
    size_t regs = line.find("A:");
    size_t cyc = line.find("CYC:");
    if (regs == std::string::npos || cyc == std::string::npos || line.size() < 48)
        return "unparsable: " + line;
    std::string text = line.substr(15, 33);
    for (const char *annotation : {" @ ", " = "})
        if (text.find(annotation) != std::string::npos)
            text.erase(text.find(annotation));
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    if (text.compare(0, 4, "*ISB") == 0)
        text.replace(0, 4, "*ISC");
    return line.substr(0, 14) + " | " + text + " | " + line.substr(regs, 25) + " | " +
           line.substr(cyc);
}

static void Nestest_Start(const std::vector<uint8_t> &prgImage)
{
    Rig_Power(prgImage);
    cpuState.pendingInterrupts = 0;          // automation mode: no reset sequence
    cpuState.pc = 0xC000;
    cpuState.s = 0xFD;
    cpuState.p = 0x24;
    cpuState.a = cpuState.x = cpuState.y = 0;
    cpuState.budget = 0;
    cpuState.extraCycles = 0;
    cpuTimestamp = 7;                        // the log counts the reset sequence
    cpuTimestampBase = 0;
}

TEST(Nestest, TraceMatchesTheReferenceLog)
{
    SKIP_WITHOUT_TESTROMS();
    std::string rom = TestRoms_Path("nes-test-roms/nestest/nestest.nes");
    std::string logPath = TestRoms_Path("nes-test-roms/nestest/nestest.log");
    if (rom.empty() || logPath.empty())
        GTEST_SKIP() << "nestest folder absent";
    std::vector<std::string> reference;
    {
        std::ifstream in(logPath);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!line.empty())
                reference.push_back(line);
        }
    }
    ASSERT_GT(reference.size(), 8000u);
    std::vector<uint8_t> image = Rig_ReadPrgOf(rom);
    ASSERT_EQ(image.size(), 0x4000u);

    Nestest_Start(image);
    nestestTrace.clear();
    nestestWanted = reference.size();
    Cpu_SetHooks(Nestest_Trace, nullptr, nullptr);
    for (int slice = 0; slice < 1000 && nestestTrace.size() < nestestWanted; slice++)
        Cpu_Run(341);
    Cpu_SetHooks(nullptr, nullptr, nullptr);

    ASSERT_EQ(nestestTrace.size(), reference.size());
    for (size_t n = 0; n < reference.size(); n++) {
        ASSERT_EQ(Nestest_Fields(nestestTrace[n]), Nestest_Fields(reference[n]))
            << "first difference at log line " << n + 1 << "\n ours: " << nestestTrace[n]
            << "\n  log: " << reference[n];
    }
    EXPECT_EQ(InternalRam[2], 0) << "official opcode test failed";
    EXPECT_EQ(InternalRam[3], 0) << "unofficial opcode test failed";
}

// The fast loop runs the same instruction code: for the same slices it leaves every
// register, clock and memory byte exactly as the hooked loop (with every hook set,
// preview pass included) does.
static uint8_t Nestest_ReadThrough(CpuState *state, uint32_t address)
{
    (void)state;
    return BusReadTable[address](address);
}

static void Nestest_WriteThrough(CpuState *state, uint32_t address, uint8_t value)
{
    if (!state->previewing)
        BusWriteTable[address](address, value);
}

static void Nestest_Nothing(CpuState *state)
{
    (void)state;
}

TEST(Nestest, FastAndHookedLoopsEndInTheSameState)
{
    SKIP_WITHOUT_TESTROMS();
    std::string rom = TestRoms_Path("nes-test-roms/nestest/nestest.nes");
    if (rom.empty())
        GTEST_SKIP() << "nestest folder absent";
    std::vector<uint8_t> image = Rig_ReadPrgOf(rom);
    ASSERT_EQ(image.size(), 0x4000u);

    struct Snapshot {
        CpuState state;
        int32_t timestamp;
        uint8_t ram[0x800];
    } results[2];
    for (int hooked = 0; hooked < 2; hooked++) {
        Nestest_Start(image);
        if (hooked)
            Cpu_SetHooks(Nestest_Nothing, Nestest_ReadThrough, Nestest_WriteThrough);
        for (int slice = 0; slice < 240; slice++)
            Cpu_Run(337 + slice % 7);        // uneven slices: whole instructions, overdrafts
        Cpu_SetHooks(nullptr, nullptr, nullptr);
        results[hooked].state = cpuState;
        results[hooked].timestamp = cpuTimestamp;
        std::memcpy(results[hooked].ram, InternalRam, sizeof InternalRam);
    }
    const CpuState &f = results[0].state, &h = results[1].state;
    EXPECT_GT(results[0].timestamp, 26000);  // the whole log ran
    EXPECT_EQ(results[0].timestamp, results[1].timestamp);
    EXPECT_EQ(f.pc, h.pc);
    EXPECT_EQ(f.a, h.a);
    EXPECT_EQ(f.x, h.x);
    EXPECT_EQ(f.y, h.y);
    EXPECT_EQ(f.s, h.s);
    EXPECT_EQ(f.p, h.p);
    EXPECT_EQ(f.pAtFetch, h.pAtFetch);
    EXPECT_EQ(f.jammed, h.jammed);
    EXPECT_EQ(f.budget, h.budget);
    EXPECT_EQ(f.extraCycles, h.extraCycles);
    EXPECT_EQ(f.dataBus, h.dataBus);
    EXPECT_EQ(f.pendingInterrupts, h.pendingInterrupts);
    EXPECT_EQ(0, std::memcmp(results[0].ram, results[1].ram, sizeof InternalRam));
}
