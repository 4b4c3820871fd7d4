// A board's cycle hook must not change what the sound unit does: with a do-nothing hook
// installed, the fast loop and the hooked loop give the frame interrupts, sound and
// machine state of a run without one, frame after frame.
#include <cstdint>
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "core/apu/apu.h"
#include "core/driver.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "support/test_rig.h"
#include "support/testroms.h"

static int cycleHookCalls;
static int64_t cycleHookCycles;

static void CycleHook_Count(int32_t cycles)
{
    cycleHookCalls++;
    cycleHookCycles += cycles;
}

static void CycleHook_NoteInstruction(CpuState *state)
{
    (void)state;
}

struct CycleHookFrame {
    uint64_t clock;
    int32_t pending, frameCountdown, dmcCountdown;
    uint8_t irqs, nmis, counterLow, counterHigh;
    std::vector<int32_t> samples;
    bool operator==(const CycleHookFrame &) const = default;
};

enum CycleHookRun { NO_HOOK, FAST_WITH_HOOK, HOOKED_WITH_HOOK };

static std::vector<CycleHookFrame> CycleHook_Run(CycleHookRun run, int frames, int quality = 1)
{
    std::vector<CycleHookFrame> seen;
    TestRig_Start();
    coreSettings.soundRate = 48000;
    coreSettings.soundQuality = quality;
    if (!TestRig_LoadImage(Fixture_Path("cpu_cycle_hook_apu")))
        return seen;
    cycleHookCalls = 0;
    cycleHookCycles = 0;
    if (run != NO_HOOK)
        CpuCycleHook = CycleHook_Count;
    if (run == HOOKED_WITH_HOOK)
        Cpu_SetHooks(CycleHook_NoteInstruction, nullptr, nullptr);
    for (int frame = 0; frame < frames; frame++) {
        uint8_t *pixels;
        int32_t *samples;
        int32_t count;
        Core_EmulateFrame(&pixels, &samples, &count, 0);
        seen.push_back({cpuTimestampBase + uint64_t(int64_t(cpuTimestamp)),
                        cpuState.pendingInterrupts, apuState.frameCountdown,
                        apuState.dmcCountdown, InternalRam[0x10], InternalRam[0x11],
                        InternalRam[0x12], InternalRam[0x13],
                        std::vector<int32_t>(samples, samples + count)});
    }
    CpuCycleHook = nullptr;
    Cpu_SetHooks(nullptr, nullptr, nullptr);
    TestRig_Close();
    return seen;
}

TEST(CycleHook, SoundUnitRunsAsWithoutTheHookInBothLoops)
{
    // Both renderers: the low-quality one takes the sample channel's level changes later,
    // as events of its own.
    for (int quality = 0; quality <= 1; quality++) {
        SCOPED_TRACE(quality ? "high quality" : "low quality");
        const int frames = 600;
        // The sound output stage is never reset between games: a first run leaves it as each
        // of the compared runs leaves it for the next.
        CycleHook_Run(NO_HOOK, frames, quality);
        std::vector<CycleHookFrame> plain = CycleHook_Run(NO_HOOK, frames, quality);
        std::vector<CycleHookFrame> fast = CycleHook_Run(FAST_WITH_HOOK, frames, quality);
        int64_t fastHookCycles = cycleHookCycles;
        std::vector<CycleHookFrame> hooked = CycleHook_Run(HOOKED_WITH_HOOK, frames, quality);
        ASSERT_EQ(plain.size(), size_t(frames));
        ASSERT_EQ(fast.size(), size_t(frames));
        ASSERT_EQ(hooked.size(), size_t(frames));

        // The fixture really exercises the sound unit: frame IRQs taken, sound produced.
        EXPECT_GT(plain[200].irqs, 100);       // the counters wrap at 256
        EXPECT_GT(plain[200].nmis, 100);
        int64_t energy = 0;
        for (const CycleHookFrame &f : plain)
            for (int32_t s : f.samples)
                energy += s < 0 ? -s : s;
        EXPECT_GT(energy, 0);

        for (int frame = 0; frame < frames; frame++) {
            const CycleHookFrame &p = plain[frame], &f = fast[frame], &h = hooked[frame];
            ASSERT_TRUE(f == p) << "fast loop with hook, frame " << frame << ": irqs "
                                << int(f.irqs) << "/" << int(p.irqs) << " frame countdown "
                                << f.frameCountdown << "/" << p.frameCountdown << " clock "
                                << f.clock << "/" << p.clock << " dmc " << f.dmcCountdown << "/"
                                << p.dmcCountdown << " pending " << f.pending << "/" << p.pending
                                << " counter " << int(f.counterLow) << "/" << int(p.counterLow)
                                << " samples " << f.samples.size() << "/" << p.samples.size()
                                << " equal " << (f.samples == p.samples) << " first "
                                << (std::mismatch(f.samples.begin(), f.samples.end(), p.samples.begin()).first - f.samples.begin());
            ASSERT_TRUE(h == p) << "hooked loop with hook, frame " << frame << ": irqs "
                                << int(h.irqs) << "/" << int(p.irqs) << " frame countdown "
                                << h.frameCountdown << "/" << p.frameCountdown;
        }
        // Both hooked runs heard of every cycle, and of the same ones.
        EXPECT_EQ(fastHookCycles, cycleHookCycles);
        EXPECT_GT(cycleHookCalls, frames * 1000);
    }
}

// The hook hears of a fetch's cycles before the sound unit does, in both loops: what the
// hook sees of the sound unit's countdowns is the same, call by call.
static std::vector<int64_t> hookSaw;

static void CycleHook_Record(int32_t cycles)
{
    hookSaw.push_back(int64_t(apuState.dmcCountdown) << 32 | uint32_t(apuState.frameCountdown));
    hookSaw.push_back(cycles);
}

static std::vector<int64_t> CycleHook_Seen(bool hooked)
{
    hookSaw.clear();
    TestRig_Start();
    if (!TestRig_LoadImage(Fixture_Path("cpu_cycle_hook_apu")))
        return hookSaw;
    TestRig_RunFrames(3);
    CpuCycleHook = CycleHook_Record;
    if (hooked)
        Cpu_SetHooks(CycleHook_NoteInstruction, nullptr, nullptr);
    TestRig_RunFrames(2);
    CpuCycleHook = nullptr;
    Cpu_SetHooks(nullptr, nullptr, nullptr);
    TestRig_Close();
    return hookSaw;
}

TEST(CycleHook, HookSeesTheSoundUnitAsTheHookedLoopShowsIt)
{
    std::vector<int64_t> fast = CycleHook_Seen(false);
    std::vector<int64_t> hooked = CycleHook_Seen(true);
    ASSERT_GT(fast.size(), 2000u);
    ASSERT_EQ(fast.size(), hooked.size());
    for (size_t i = 0; i < fast.size(); i++)
        ASSERT_EQ(fast[i], hooked[i]) << "hook call " << i / 2;
}
