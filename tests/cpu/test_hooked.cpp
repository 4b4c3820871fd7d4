// The debugger-hooked loop: hooks see every access, the preview pass runs each
// instruction without effects first, and what the debugger changes during the preview
// survives it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cpu_rig.h"

using namespace cpurig;

struct HookAccess {
    char kind;                               // 'R' or 'W'
    uint32_t address;
    uint8_t value;
    int32_t previewing;
};
static std::vector<HookAccess> hookAccesses;
static int instructionCalls;
static void (*onPreviewRead)(uint32_t address);

static void Hooked_Instruction(CpuState *state)
{
    (void)state;
    instructionCalls++;
}

static uint8_t Hooked_Read(CpuState *state, uint32_t address)
{
    uint8_t v = BusReadTable[address](address);
    hookAccesses.push_back({'R', address, v, state->previewing});
    if (state->previewing && onPreviewRead)
        onPreviewRead(address);
    return v;
}

static void Hooked_Write(CpuState *state, uint32_t address, uint8_t value)
{
    hookAccesses.push_back({'W', address, value, state->previewing});
    if (!state->previewing)
        BusWriteTable[address](address, value);
}

static int registerWrites;
static void Hooked_Register(uint32_t address, uint8_t value)
{
    (void)address;
    (void)value;
    registerWrites++;
}

// Machine with the code at $8000, stopped before its first instruction, hooks cleared.
static void Hooked_Start(const std::vector<uint8_t> &code)
{
    Rig_Power(Rig_Program(code));
    cpuState.pendingInterrupts = 0;
    cpuState.pc = 0x8000;
    cpuState.p = cpuState.pAtFetch = FLAG_I;
    cpuState.s = 0xFD;
    hookAccesses.clear();
    instructionCalls = 0;
    onPreviewRead = nullptr;
    registerWrites = 0;
}

static void Hooked_Step(void)
{
    cpuState.budget = 0;
    Cpu_Run(1);
}

TEST(Hooked, InstructionHookAloneRunsEachInstructionOnce)
{
    // LDA $5010 three times: the counter advances three times, the hook runs three times.
    Hooked_Start({0xAD, 0x10, 0x50, 0xAD, 0x10, 0x50, 0xAD, 0x10, 0x50});
    Cpu_SetHooks(Hooked_Instruction, nullptr, nullptr);
    EXPECT_EQ(Cpu_Run, Cpu_RunHooked);
    for (int n = 0; n < 3; n++)
        Hooked_Step();
    Cpu_SetHooks(nullptr, nullptr, nullptr);
    EXPECT_EQ(Cpu_Run, Cpu_RunFast);
    EXPECT_EQ(instructionCalls, 3);
    EXPECT_EQ(readCounter, 3);
    EXPECT_EQ(cpuState.a, 2);
}

TEST(Hooked, PreviewSeesTheWriteFirstAndTheRealPassPerformsItOnce)
{
    Hooked_Start({0xA9, 0x12, 0x8D, 0x06, 0x20});   // LDA #$12; STA $2006
    Bus_MapWriter(0x2006, 0x2006, Hooked_Register);
    Cpu_SetHooks(nullptr, Hooked_Read, Hooked_Write);
    Hooked_Step();
    hookAccesses.clear();
    Hooked_Step();
    Cpu_SetHooks(nullptr, nullptr, nullptr);
    std::vector<std::string> writes;
    for (const HookAccess &access : hookAccesses)
        if (access.kind == 'W')
            writes.push_back(std::to_string(access.address) + (access.previewing ? "p" : "r"));
    EXPECT_EQ(writes, (std::vector<std::string>{"8198p", "8198r"}));
    EXPECT_EQ(registerWrites, 1);
    // Reads: the preview's 3, then the real pass's 3, all through the hook.
    EXPECT_EQ(hookAccesses.size(), 8u);
}

TEST(Hooked, JamInThePreviewLeavesNoTrace)
{
    Hooked_Start({0x02});
    Cpu_SetHooks(nullptr, Hooked_Read, Hooked_Write);
    Hooked_Step();
    Cpu_SetHooks(nullptr, nullptr, nullptr);
    // One preview fetch, one real fetch; the clocks show only the real pass.
    ASSERT_EQ(hookAccesses.size(), 2u);
    EXPECT_EQ(hookAccesses[0].previewing, 1);
    EXPECT_EQ(hookAccesses[1].previewing, 0);
    EXPECT_EQ(cpuState.jammed, 1);
    EXPECT_EQ(cpuTimestamp, 257);
    EXPECT_EQ(cpuState.budget, 16 - 257 * 48);
    EXPECT_EQ(cpuState.extraCycles, 255);
}

static int jammedAtRealFetch = -1;
static uint8_t Hooked_ReadJam(CpuState *state, uint32_t address)
{
    if (!state->previewing && address == 0x8000)
        jammedAtRealFetch = state->jammed;
    return BusReadTable[address](address);
}

TEST(Hooked, JamFlagIsRestoredBeforeTheRealPass)
{
    Hooked_Start({0x02});
    Cpu_SetHooks(nullptr, Hooked_ReadJam, nullptr);
    Hooked_Step();
    Cpu_SetHooks(nullptr, nullptr, nullptr);
    EXPECT_EQ(jammedAtRealFetch, 0);
    EXPECT_EQ(cpuState.jammed, 1);
}

// A breakpoint callback edits the state it is given (the backup): the instruction being
// previewed has not run, so the processor goes on at the new address.
static void Hooked_MovePc(uint32_t address)
{
    if (address == 0x8000)
        cpuPreviewBackup.pc = 0x8100;
}

TEST(Hooked, EditingTheStoppedStateRedirectsTheInstruction)
{
    std::vector<uint8_t> code(0x102, 0xEA);
    code[0] = 0xA9;                          // $8000: LDA #$01
    code[1] = 0x01;
    code[0x100] = 0xA9;                      // $8100: LDA #$02
    code[0x101] = 0x02;
    Hooked_Start(code);
    Cpu_SetHooks(nullptr, Hooked_Read, Hooked_Write);
    onPreviewRead = Hooked_MovePc;
    Hooked_Step();
    Cpu_SetHooks(nullptr, nullptr, nullptr);
    EXPECT_EQ(cpuState.a, 2);
    EXPECT_EQ(cpuState.pc, 0x8102);
}

// The NMI button pressed while stopped in the preview: the stopped instruction executes,
// then the NMI is taken at the next boundary.
static void Hooked_PressNmi(uint32_t address)
{
    if (address == 0x8000)
        Cpu_DebugNmi();
}

TEST(Hooked, NmiRequestedDuringTheStopIsTakenAfterTheInstruction)
{
    Hooked_Start({0xA9, 0x07, 0xEA});
    Cpu_SetHooks(nullptr, Hooked_Read, Hooked_Write);
    onPreviewRead = Hooked_PressNmi;
    Hooked_Step();
    EXPECT_EQ(cpuState.a, 7);
    EXPECT_EQ(cpuState.pc, 0x8002);
    EXPECT_NE(cpuState.pendingInterrupts & INT_NMI_PENDING, 0);
    onPreviewRead = nullptr;
    cpuState.budget = 1;
    Cpu_Run(0);
    Cpu_SetHooks(nullptr, nullptr, nullptr);
    EXPECT_EQ(cpuState.pc, 0x9000);
}

TEST(Hooked, StackZeroPageAndInterruptEntryPassThroughTheHooks)
{
    // PHA; LDA $10; PLA, then an IRQ with I clear.
    Hooked_Start({0x48, 0xA5, 0x10, 0x68, 0xEA});
    cpuState.s = 0xFF;
    Cpu_SetHooks(nullptr, Hooked_Read, Hooked_Write);
    for (int n = 0; n < 3; n++)
        Hooked_Step();
    cpuState.p = cpuState.pAtFetch = 0;
    Cpu_RaiseIrq(IRQ_SRC_EXTERNAL);
    Hooked_Step();
    Cpu_SetHooks(nullptr, nullptr, nullptr);
    std::string seen;
    for (const HookAccess &access : hookAccesses) {
        if (access.address < 0x200) {
            char entry[16];
            std::snprintf(entry, sizeof entry, "%c%03X%s ", access.kind, access.address,
                          access.previewing ? "p" : "");
            seen += entry;
        }
    }
    EXPECT_EQ(seen, "W1FFp W1FF R010p R010 R1FFp R1FF W1FF W1FE W1FD ");
}

// Removing every hook from inside a slice: the slice ends in the hooked loop without
// previews, and the next call runs the fast loop.
static void Hooked_RemoveAll(CpuState *state)
{
    (void)state;
    instructionCalls++;
    Cpu_SetHooks(nullptr, nullptr, nullptr);
}

TEST(Hooked, HooksRemovedMidSliceTakeEffectAtOnce)
{
    Hooked_Start({0xAD, 0x10, 0x50, 0xAD, 0x10, 0x50, 0xAD, 0x10, 0x50});
    Cpu_SetHooks(Hooked_RemoveAll, Hooked_Read, Hooked_Write);
    cpuState.budget = 0;
    Cpu_Run(30);                             // 480 units: the three 4-cycle loads
    EXPECT_EQ(instructionCalls, 1);
    EXPECT_EQ(Cpu_Run, Cpu_RunFast);
    EXPECT_EQ(readCounter, 3);
    EXPECT_TRUE(hookAccesses.empty());       // removed before the first preview
}
