// Polling loops in the fast loop: the rounds it passes at once, and the rest of a slice
// it steps without running the loop, must leave the machine exactly as running every
// instruction leaves it, also when the loop's code is switched away while the processor
// waits in it.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "core/apu/apu.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "support/test_rig.h"
#include "support/testroms.h"

static void Polling_NoteInstruction(CpuState *state)
{
    (void)state;
}

// The processor as each frame leaves it.
struct PollingFrame {
    uint64_t clock;
    int32_t budget, extraCycles, pending;
    int32_t frameCountdown, dmcCountdown;      // the sound unit moved as the fetches report
    uint16_t pc;
    uint8_t a, p, dataBus, pAtFetch;
    uint8_t flag, count, frames;
    bool operator==(const PollingFrame &) const = default;
};

static std::vector<PollingFrame> Polling_Run(bool hooked, int frames,
                                             const char *fixture = "cpu_polling")
{
    std::vector<PollingFrame> seen;
    TestRig_Start();
    if (!TestRig_LoadImage(Fixture_Path(fixture)))
        return seen;
    if (hooked)
        Cpu_SetHooks(Polling_NoteInstruction, nullptr, nullptr);
    for (int frame = 0; frame < frames; frame++) {
        TestRig_RunFrames(1);
        const CpuState &c = cpuState;
        seen.push_back({cpuTimestampBase + uint64_t(int64_t(cpuTimestamp)), c.budget,
                        c.extraCycles, c.pendingInterrupts, apuState.frameCountdown,
                        apuState.dmcCountdown, c.pc, c.a, c.p, c.dataBus, c.pAtFetch, InternalRam[0],
                        InternalRam[1], InternalRam[2]});
    }
    Cpu_SetHooks(nullptr, nullptr, nullptr);
    TestRig_Close();
    return seen;
}

TEST(PollingLoop, FastLoopLeavesEveryFrameAsRunningEveryInstruction)
{
    std::vector<PollingFrame> fast = Polling_Run(false, 40);
    std::vector<PollingFrame> hooked = Polling_Run(true, 40);
    ASSERT_EQ(fast.size(), 40u);
    ASSERT_EQ(hooked.size(), 40u);
    for (size_t frame = 0; frame < fast.size(); frame++) {
        const PollingFrame &f = fast[frame], &h = hooked[frame];
        EXPECT_TRUE(f == h) << "frame " << frame << ": clock " << f.clock << "/" << h.clock
                            << " pc " << f.pc << "/" << h.pc << " budget " << f.budget << "/"
                            << h.budget << " bus " << int(f.dataBus) << "/" << int(h.dataBus)
                            << " count " << int(f.count) << "/" << int(h.count);
    }
    // Both loops were waited in, and bank 1's code ran after the switch.
    EXPECT_EQ(fast[15].flag, 1);
    EXPECT_EQ(fast[15].count, 0);
    EXPECT_NE(fast.back().count, 0);
}

TEST(PollingLoop, WaitLoopsThroughASubroutineLeaveEveryFrameAsRunningEveryInstruction)
{
    std::vector<PollingFrame> fast = Polling_Run(false, 48, "cpu_wait_loop");
    std::vector<PollingFrame> hooked = Polling_Run(true, 48, "cpu_wait_loop");
    ASSERT_EQ(fast.size(), 48u);
    ASSERT_EQ(hooked.size(), 48u);
    for (size_t frame = 0; frame < fast.size(); frame++) {
        const PollingFrame &f = fast[frame], &h = hooked[frame];
        EXPECT_TRUE(f == h) << "frame " << frame << ": clock " << f.clock << "/" << h.clock
                            << " pc " << f.pc << "/" << h.pc << " bus " << int(f.dataBus) << "/"
                            << int(h.dataBus) << " count " << int(f.count) << "/" << int(h.count);
    }
    // Both loops were waited in and left: five times the first, then the second.
    EXPECT_EQ(fast[23].count, 5);
    EXPECT_GT(fast.back().count, 8);
}
