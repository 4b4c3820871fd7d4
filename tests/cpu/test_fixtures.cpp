// The processor's 6502 fixtures, each run in the fast loop and in the hooked loop (with
// only an instruction hook, and with read and write hooks, so every instruction is
// previewed first): all three must report the same result.
#include <string>

#include <gtest/gtest.h>

#include "cpu_rig.h"

using namespace cpurig;

enum LoopMode { LOOP_FAST, LOOP_INSTRUCTION_HOOK, LOOP_PREVIEW };

static void Fixture_NoteInstruction(CpuState *state)
{
    (void)state;
}

static uint8_t Fixture_ReadThrough(CpuState *state, uint32_t address)
{
    (void)state;
    return BusReadTable[address](address);
}

// A debugger's write hook: discards the preview's writes, performs the real ones.
static void Fixture_WriteThrough(CpuState *state, uint32_t address, uint8_t value)
{
    if (!state->previewing)
        BusWriteTable[address](address, value);
}

static void Fixture_SelectLoop(LoopMode mode)
{
    if (mode == LOOP_INSTRUCTION_HOOK)
        Cpu_SetHooks(Fixture_NoteInstruction, nullptr, nullptr);
    else if (mode == LOOP_PREVIEW)
        Cpu_SetHooks(Fixture_NoteInstruction, Fixture_ReadThrough, Fixture_WriteThrough);
}

static const char *const LoopNames[] = {"fast loop", "instruction hook", "preview"};

static bool Fixture_Power(const std::string &name)
{
    std::vector<uint8_t> image = Rig_ReadPrgOf(Fixture_Path(name));
    if (image.size() != 0x8000)
        return false;
    Rig_Power(image);
    return true;
}

struct FixtureCase {
    const char *name;
    int result;
};

// clang-format off
static const FixtureCase FixtureCases[] = {
    { "cpu_irq",     0 },
    { "cpu_nmi",     0 },
    { "cpu_brk",     0 },
    { "cpu_openbus", 0 },
    { "cpu_peek",    0 },
};
// clang-format on

class Fixtures : public testing::TestWithParam<FixtureCase> {};

TEST_P(Fixtures, ReportTheirResultInEveryLoop)
{
    const FixtureCase &c = GetParam();
    for (int mode = LOOP_FAST; mode <= LOOP_PREVIEW; mode++) {
        ASSERT_TRUE(Fixture_Power(c.name)) << Fixture_Path(c.name);
        Fixture_SelectLoop(LoopMode(mode));
        int result = Rig_RunToResult(10);
        Cpu_SetHooks(nullptr, nullptr, nullptr);
        EXPECT_EQ(result, c.result) << c.name << " in the " << LoopNames[mode];
    }
}

INSTANTIATE_TEST_SUITE_P(Cpu, Fixtures, testing::ValuesIn(FixtureCases),
                         [](const testing::TestParamInfo<FixtureCase> &param) {
                             return std::string(param.param.name);
                         });

// The fixtures' cycle counts also agree between the loops, to the cycle.
TEST(Fixtures, LoopsAgreeOnEveryClock)
{
    for (const FixtureCase &c : FixtureCases) {
        int32_t timestamp[3], budget[3];
        uint16_t pc[3];
        for (int mode = LOOP_FAST; mode <= LOOP_PREVIEW; mode++) {
            ASSERT_TRUE(Fixture_Power(c.name));
            Fixture_SelectLoop(LoopMode(mode));
            for (int slice = 0; slice < 300; slice++)
                Cpu_Run(113 + slice % 5);
            Cpu_SetHooks(nullptr, nullptr, nullptr);
            timestamp[mode] = cpuTimestamp;
            budget[mode] = cpuState.budget;
            pc[mode] = cpuState.pc;
        }
        for (int mode = LOOP_INSTRUCTION_HOOK; mode <= LOOP_PREVIEW; mode++) {
            EXPECT_EQ(timestamp[mode], timestamp[0]) << c.name << " " << LoopNames[mode];
            EXPECT_EQ(budget[mode], budget[0]) << c.name << " " << LoopNames[mode];
            EXPECT_EQ(pc[mode], pc[0]) << c.name << " " << LoopNames[mode];
        }
    }
}

// A jammed processor: IRQs ignored, NMIs held, time and the cycle hook keep going (257
// cycles per pass), and only a reset gets it out.
static int jamHookCalls;
static int32_t jamHookLast;
static void Jam_CycleHook(int32_t cycles)
{
    jamHookCalls++;
    jamHookLast = cycles;
}

TEST(Fixtures, JamHoldsUntilReset)
{
    for (int mode = LOOP_FAST; mode <= LOOP_PREVIEW; mode++) {
        ASSERT_TRUE(Fixture_Power("cpu_jam"));
        Fixture_SelectLoop(LoopMode(mode));
        EXPECT_EQ(Rig_RunToResult(3), -1) << LoopNames[mode];
        EXPECT_EQ(wram[0], 0x80) << LoopNames[mode];
        ASSERT_EQ(cpuState.jammed, 1) << LoopNames[mode];
        uint16_t jamAt = cpuState.pc;
        EXPECT_EQ(Rig_ReadPrg(jamAt), 0x02);
        EXPECT_NE(cpuState.pendingInterrupts & IRQ_SRC_EXTERNAL, 0);
        EXPECT_EQ(cpuState.pAtFetch & FLAG_I, 0);   // unmasked, and still not taken

        Cpu_RequestNmi();
        jamHookCalls = 0;
        CpuCycleHook = Jam_CycleHook;
        Rig_RunFrame();
        CpuCycleHook = nullptr;
        EXPECT_EQ(cpuState.pc, jamAt);
        EXPECT_NE(cpuState.pendingInterrupts & INT_NMI_PENDING, 0) << "the NMI stays pending";
        EXPECT_EQ(jamHookLast, 257);
        EXPECT_NEAR(jamHookCalls, 341 * 262 / 3 / 257, 2);
        EXPECT_EQ(wram[0], 0x80) << "no handler ran";

        Cpu_RequestReset();
        EXPECT_EQ(cpuState.pendingInterrupts, INT_RESET_PENDING);   // sources cleared too
        EXPECT_EQ(Rig_RunToResult(3), 0) << LoopNames[mode];
        EXPECT_EQ(cpuState.jammed, 0);
        Cpu_SetHooks(nullptr, nullptr, nullptr);
    }
}

// The trap over $0000-$01FF: reads give $EE, writes are counted and dropped.
static int trapReads, trapWrites;
static uint8_t Trap_Read(uint32_t address)
{
    (void)address;
    trapReads++;
    return 0xEE;
}

static void Trap_Write(uint32_t address, uint8_t value)
{
    (void)address;
    (void)value;
    trapWrites++;
}

TEST(Fixtures, ZeroPageAndStackBypassHandlersOnlyInTheFastLoop)
{
    struct {
        LoopMode mode;
        uint8_t seen[7];
    } const expected[] = {
        // abs   zp    zp,X  abs   pull  zp    (zp),Y
        {LOOP_FAST, {0xEE, 0x11, 0x11, 0xEE, 0x22, 0x11, 0x44}},
        // Everything reaches the trap: the pointer reads $EEEE, unprogrammed PRG ($FF).
        {LOOP_INSTRUCTION_HOOK, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xFF}},
    };
    for (const auto &e : expected) {
        ASSERT_TRUE(Fixture_Power("cpu_zeropage"));
        Bus_MapReader(0x0000, 0x01FF, Trap_Read);
        Bus_MapWriter(0x0000, 0x01FF, Trap_Write);
        trapReads = trapWrites = 0;
        Fixture_SelectLoop(e.mode);
        EXPECT_EQ(Rig_RunToResult(3), 0);
        Cpu_SetHooks(nullptr, nullptr, nullptr);
        for (int n = 0; n < 7; n++)
            EXPECT_EQ(wram[0x10 + n], e.seen[n]) << "value " << n << " in the " << LoopNames[e.mode];
        if (e.mode == LOOP_FAST) {
            EXPECT_EQ(trapReads, 2);             // lda $0010, lda $01FF
            EXPECT_EQ(trapWrites, 1);            // sta $0010
        }
    }
}
