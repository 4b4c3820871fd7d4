// The run-loop skeleton: budget and slices, the clock invariant, the cycle notifications,
// power and reset, interrupt priorities and the save-state checks.
#include <vector>

#include <gtest/gtest.h>

#include "cpu_rig.h"

using namespace cpurig;

static std::vector<int32_t> hookCycles;
static void Timing_CycleHook(int32_t cycles)
{
    hookCycles.push_back(cycles);
}

// Powers a machine whose program at $8000 is the code, the NMI handler at $9000 and the
// IRQ handler at $A000 (both NOPs), stopped before its first instruction as a reset
// leaves it, with no budget.
static void Timing_Start(const std::vector<uint8_t> &code)
{
    Rig_Power(Rig_Program(code));
    cpuState.pendingInterrupts = 0;
    cpuState.pc = 0x8000;
    cpuState.p = cpuState.pAtFetch = FLAG_I;
    cpuState.s = 0xFD;
    hookCycles.clear();
}

TEST(Timing, RunWithoutCreditDoesNothing)
{
    Rig_Power(Rig_Program({}));
    Cpu_Run(0);
    EXPECT_EQ(cpuState.pendingInterrupts, INT_RESET_PENDING);   // not even the check ran
    EXPECT_EQ(cpuState.pc, 0);
    EXPECT_EQ(cpuTimestamp, 0);
}

TEST(Timing, PowerThenFirstRunResetsAndRunsInTheSameCall)
{
    Rig_Power(Rig_Program({0xA9, 0x42}));    // LDA #$42
    cpuState.a = 0x99;                       // kept through the reset
    Cpu_Power();
    cpuState.a = 0x17;
    CpuCycleHook = Timing_CycleHook;
    hookCycles.clear();
    Cpu_Run(1);
    CpuCycleHook = nullptr;
    EXPECT_EQ(cpuState.pendingInterrupts, 0);
    EXPECT_EQ(cpuState.p, 0x04);
    EXPECT_EQ(cpuState.s, 0x00);             // nothing pushed, S as power-on left it
    EXPECT_EQ(cpuState.a, 0x42);             // the first instruction ran
    EXPECT_EQ(cpuState.pc, 0x8002);
    EXPECT_EQ(cpuTimestamp, 2);              // the reset itself is free
    ASSERT_EQ(hookCycles.size(), 1u);
    EXPECT_EQ(hookCycles[0], 2);
}

TEST(Timing, SlicesAreWholeInstructionsAndTheOverdraftCarries)
{
    // LDA $1234 (4 cycles) forever: JMP back.
    Timing_Start({0xAD, 0x34, 0x12, 0x4C, 0x00, 0x80});
    cpuTimestamp = 0;
    cpuState.budget = 0;
    Cpu_Run(1);                              // 16 units buy one whole 4-cycle instruction
    EXPECT_EQ(cpuTimestamp, 4);
    EXPECT_EQ(cpuState.budget, 16 - 4 * 48);
    Cpu_Run(11);                             // 176 units: pays the overdraft, nothing runs
    EXPECT_EQ(cpuTimestamp, 4);
    EXPECT_EQ(cpuState.budget, 0);
    // PAL: 15 units per dot.
    Cpu_SetVideoSystem(1);
    Cpu_Run(100);
    Cpu_SetVideoSystem(0);
    EXPECT_EQ(cpuTimestamp * 48 + cpuState.budget, 4 * 48 + 1500);
    EXPECT_LE(cpuState.budget, 0);
    EXPECT_GT(cpuState.budget, -4 * 48);
}

// A handler reading the clock mid-instruction sees cpuTimestamp * 48 + Cpu_Budget()
// unchanged from the value at entry plus the credit.
static int64_t invariantSeen[4];
static int invariantCount;
static uint8_t Timing_ReadInvariant(uint32_t address)
{
    if (invariantCount < 4)
        invariantSeen[invariantCount++] = int64_t(cpuTimestamp) * 48 + Cpu_Budget();
    return uint8_t(address);
}

TEST(Timing, ClockInvariantHoldsInsideInstructionsAndDma)
{
    // LDA $4800,X crossing a page, then STA $4014 (a DMA-like handler), then NOPs.
    Timing_Start({0xBD, 0xF0, 0x47, 0x8D, 0x14, 0x40});
    Bus_MapReader(0x4700, 0x48FF, Timing_ReadInvariant);
    cpuState.x = 0x20;
    invariantCount = 0;
    int64_t before = int64_t(cpuTimestamp) * 48 + cpuState.budget;
    Cpu_Run(30);
    ASSERT_EQ(invariantCount, 2);            // the dummy read and the read
    EXPECT_EQ(invariantSeen[0], before + 30 * 16);
    EXPECT_EQ(invariantSeen[1], before + 30 * 16);
}

// Sprite DMA inside an instruction: 512 cycles reach the notifications at the next fetch.
static void Timing_SpriteDma(uint32_t address, uint8_t value)
{
    (void)address;
    for (int n = 0; n < 256; n++)
        Cpu_DmaWrite(0x2004, Cpu_DmaRead(uint32_t(value) << 8 | uint32_t(n)));
}

TEST(Timing, DmaCyclesReachTheNextFetch)
{
    Timing_Start({0x8D, 0x14, 0x40, 0xEA, 0xEA});   // STA $4014; NOP; NOP
    Bus_MapWriter(0x4014, 0x4014, Timing_SpriteDma);
    CpuCycleHook = Timing_CycleHook;
    int32_t start = cpuTimestamp;
    cpuState.budget = 0;
    Cpu_Run(1);                              // the STA and its DMA
    EXPECT_EQ(cpuState.extraCycles, 512);
    EXPECT_EQ(cpuTimestamp - start, 4 + 512);
    Cpu_Run(517 * 3);                        // repay and run the NOP
    CpuCycleHook = nullptr;
    ASSERT_GE(hookCycles.size(), 2u);
    EXPECT_EQ(hookCycles[0], 4);             // STA base cycles, before it ran
    EXPECT_EQ(hookCycles[1], 512 + 2);       // the DMA plus the NOP
}

TEST(Timing, InterruptEntryCyclesAndBranchesReportOneFetchLater)
{
    // CLI; NOP, and an IRQ pending: 7 entry cycles arrive with the handler's first fetch.
    Timing_Start({0x58, 0xEA, 0xEA});
    Cpu_RaiseIrq(IRQ_SRC_EXTERNAL);
    CpuCycleHook = Timing_CycleHook;
    for (int n = 0; n < 4; n++) {
        cpuState.budget = 0;
        Cpu_Run(1);
    }
    CpuCycleHook = nullptr;
    // The third slice ends after the entry (its budget is spent); the fourth runs the
    // handler's first instruction.
    ASSERT_EQ(hookCycles.size(), 3u);
    EXPECT_EQ(hookCycles[0], 2);             // CLI
    EXPECT_EQ(hookCycles[1], 2);             // NOP (the IRQ waits for it)
    EXPECT_EQ(hookCycles[2], 7 + 2);         // entry + the handler's NOP
    EXPECT_EQ(cpuState.pc, 0xA001);
}

TEST(Timing, InterruptWithTooLittleBudgetStopsBeforeTheHandler)
{
    Timing_Start({0xEA, 0xEA, 0xEA});
    cpuState.p = 0x00;
    cpuState.budget = 0;
    Cpu_Run(1);                              // one NOP, budget now 16 - 96
    Cpu_RaiseIrq(IRQ_SRC_EXTERNAL);
    cpuState.budget = 3 * 48;                // 3 cycles left: entry overdraws
    Cpu_Run(0);
    // Cpu_Run(0) with a positive budget still runs: the IRQ is taken and the loop stops.
    EXPECT_EQ(cpuState.pc, 0xA000);
    EXPECT_EQ(cpuState.budget, 3 * 48 - 7 * 48);
    EXPECT_EQ(cpuState.pAtFetch & FLAG_I, FLAG_I);
    // The next call cannot take the IRQ again (I set) and runs the handler's NOP, unless
    // an NMI came in meanwhile: that is taken first.
    Cpu_RequestNmi();
    cpuState.budget = 1;
    Cpu_Run(0);
    EXPECT_EQ(cpuState.pc, 0x9000);
    cpuState.budget = 1;
    Cpu_Run(0);
    EXPECT_EQ(cpuState.pc, 0x9001);
    EXPECT_EQ(InternalRam[0x100 + uint8_t(cpuState.s + 3)], 0xA0);   // NMI pushed $A000
}

// A write handler that ends the slice early, as the picture unit's waiting scanline clock
// does when a write lets it raise the IRQ.
static int32_t endSliceCycle;
static void Timing_EndSlice(uint32_t address, uint8_t value)
{
    (void)address;
    (void)value;
    Cpu_EndSliceAt(endSliceCycle);
}

TEST(Timing, ASliceEndedEarlyStopsAtTheFirstBoundaryAndKeepsItsBudget)
{
    struct Case {
        const char *what;
        std::vector<uint8_t> code;
        int32_t cycle;                       // asked for, from the slice's start at 0
        int32_t stop;                        // where the slice ends
    };
    // STA $5020 (4 cycles) then NOPs (2 each): boundaries at 4, 6, 8 ... A polling loop
    // (LDA $00 3, BEQ taken 3) from 4, in internal RAM, where its rounds are passed at
    // once: boundaries 7, 10, 13 ...
    const std::vector<uint8_t> nops = {0x8D, 0x20, 0x50};
    const std::vector<uint8_t> polling = {0x8D, 0x20, 0x50, 0xA5, 0x00, 0xF0, 0xFC};
    const Case cases[] = {
        {"on a boundary", nops, 10, 10},
        {"between boundaries", nops, 9, 10},
        {"inside the writing instruction", nops, 2, 4},
        {"after the slice's own end", nops, 40, 20},
        {"in passed polling rounds", polling, 13, 13},
        {"between polling rounds", polling, 14, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Timing_Start(c.code);
        if (c.code == polling) {
            std::memcpy(InternalRam + 0x300, polling.data(), polling.size());
            cpuState.pc = 0x0300;
        }
        Bus_MapWriter(0x5020, 0x5020, Timing_EndSlice);
        endSliceCycle = c.cycle;
        cpuTimestamp = 0;
        cpuState.budget = 0;
        Cpu_Run(60);                         // 20 cycles' budget
        EXPECT_EQ(cpuTimestamp, c.stop);
        EXPECT_EQ(cpuTimestamp * 48 + cpuState.budget, 60 * 16);
        // The rest of the budget runs in the next call, to the slice's own end.
        Cpu_Run(0);
        EXPECT_EQ(cpuTimestamp, c.code == polling ? 22 : 20);
        EXPECT_EQ(cpuTimestamp * 48 + cpuState.budget, 60 * 16);
    }
}

TEST(Timing, NmiBeatsIrqAndOneShotIrqIsDroppedWhenMasked)
{
    Timing_Start({0xEA, 0xEA, 0xEA, 0xEA});
    cpuState.p = 0x00;
    Cpu_RaiseIrq(IRQ_SRC_FRAME);
    Cpu_RequestNmi();
    cpuState.budget = 1;
    Cpu_Run(0);
    EXPECT_EQ(cpuState.pc, 0x9000);          // the NMI is taken
    EXPECT_NE(cpuState.pendingInterrupts & IRQ_SRC_FRAME, 0);
    for (uint16_t pc = 0x9001; pc <= 0x9002; pc++) {
        cpuState.budget = 1;
        Cpu_Run(0);
        EXPECT_EQ(cpuState.pc, pc);          // I is set now: no IRQ
    }

    // The debugger's one-shot IRQ under a set I is dropped at the next boundary.
    Timing_Start({0xEA, 0xEA, 0xEA, 0xEA});
    cpuState.p = FLAG_I;
    Cpu_DebugIrq();
    cpuState.budget = 1;
    Cpu_Run(0);
    EXPECT_EQ(cpuState.pendingInterrupts, 0);
    cpuState.p = 0;
    cpuState.budget = 1;
    Cpu_Run(0);
    cpuState.budget = 1;
    Cpu_Run(0);
    EXPECT_LT(cpuState.pc, 0x9000);          // never taken later
    // Unmasked it is taken once and is gone afterwards.
    Cpu_DebugIrq();
    cpuState.budget = 1;
    Cpu_Run(0);
    EXPECT_EQ(cpuState.pc, 0xA000);
    EXPECT_EQ(cpuState.pendingInterrupts, 0);
}

TEST(Timing, ResetRequestClearsEverySource)
{
    Timing_Start({0xEA});
    Cpu_RaiseIrq(IRQ_SRC_EXTERNAL | IRQ_SRC_FDS | IRQ_SRC_DMC | IRQ_SRC_FRAME);
    Cpu_RequestNmi();
    Cpu_RequestReset();
    EXPECT_EQ(cpuState.pendingInterrupts, INT_RESET_PENDING);
    Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
    EXPECT_EQ(cpuState.pendingInterrupts, INT_RESET_PENDING);
}

TEST(Timing, PeekVectorsKeepsTheLatchAndTheCallersPeekFlag)
{
    std::vector<uint8_t> image = Rig_Program({}, 0x9123, 0x8456, 0xA789);
    Rig_Power(image);
    cpuState.dataBus = 0x5C;
    uint16_t reset = 0, irq = 0, nmi = 0;
    debugPeekActive = 1;
    Cpu_PeekVectors(&reset, &irq, &nmi);
    EXPECT_EQ(debugPeekActive, 1);
    debugPeekActive = 0;
    Cpu_PeekVectors(&reset, &irq, &nmi);
    EXPECT_EQ(debugPeekActive, 0);
    EXPECT_EQ(reset, 0x8456);
    EXPECT_EQ(irq, 0xA789);
    EXPECT_EQ(nmi, 0x9123);
    EXPECT_EQ(cpuState.dataBus, 0x5C);
}

TEST(Timing, StateTablesAndLoadedStateChecks)
{
    const char *cpuTags[] = {"PC", "A", "P", "X", "Y", "S", "RAM"};
    const uint32_t cpuSizes[] = {2 | STATE_MULTIBYTE, 1, 1, 1, 1, 1, 2048};
    for (int n = 0; n < 7; n++) {
        EXPECT_STREQ(CpuStateEntries[n].tag, cpuTags[n]);
        EXPECT_EQ(CpuStateEntries[n].size, cpuSizes[n]);
    }
    EXPECT_EQ(CpuStateEntries[7].data, nullptr);
    const char *timingTags[] = {"JAMM", "IQLB", "ICoa", "ICou", "TSBS"};
    const uint32_t timingSizes[] = {1, 4 | STATE_MULTIBYTE, 4 | STATE_MULTIBYTE,
                                    4 | STATE_MULTIBYTE, 8 | STATE_MULTIBYTE};
    for (int n = 0; n < 5; n++) {
        EXPECT_STREQ(CpuTimingStateEntries[n].tag, timingTags[n]);
        EXPECT_EQ(CpuTimingStateEntries[n].size, timingSizes[n]);
    }
    EXPECT_EQ(CpuTimingStateEntries[5].data, nullptr);

    // A crafted budget or cycle count is refused; a sane state is accepted, its pending
    // word masked to the defined bits and pAtFetch taken from P.
    struct {
        int32_t budget, extra;
        int ok;
    } const checks[] = {
        {1 << 30, 0, 0}, {1, 0, 0}, {-48 * 1024 - 1, 0, 0}, {-100, 1025, 0}, {-100, -1, 0},
        {0, 0, 1}, {-48 * 1024, 1024, 1},
    };
    for (const auto &check : checks) {
        Rig_Power({});
        cpuState.budget = check.budget;
        cpuState.extraCycles = check.extra;
        cpuState.p = 0xC3;
        cpuState.pendingInterrupts = 0x7FFFFFFF;
        EXPECT_EQ(Cpu_CheckLoadedState(), check.ok) << check.budget << " " << check.extra;
        if (check.ok) {
            EXPECT_EQ(cpuState.pendingInterrupts, INT_DEFINED_BITS);
            EXPECT_EQ(cpuState.pAtFetch, 0xC3);
        }
    }
}
