// Translated code: a program going through every instruction kind the translator makes
// itself, and every place where it hands an instruction back, in ROM and in RAM it
// rewrites, must leave every frame as the fast loop's own code and the hooked loop leave
// it.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "core/apu/apu.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "cpu/jit.h"
#include "support/test_rig.h"
#include "support/testroms.h"

namespace {

void Translation_NoteInstruction(CpuState *state)
{
    (void)state;
}

// The processor and the machine as each frame leaves them.
struct TranslationFrame {
    uint64_t clock;
    int32_t budget, extraCycles, pending;
    int32_t frameCountdown, dmcCountdown;
    uint16_t pc;
    uint8_t a, x, y, s, p, dataBus, pAtFetch;
    uint8_t ram[0x800];
    bool operator==(const TranslationFrame &) const = default;
};

enum TranslationLoop { TRANSLATED, FAST, HOOKED };

std::vector<TranslationFrame> Translation_Run(TranslationLoop loop, int frames)
{
    std::vector<TranslationFrame> seen;
    Cpu_UseTranslation(loop == TRANSLATED);
    TestRig_Start();
    if (!TestRig_LoadImage(Fixture_Path("cpu_translation")))
        return seen;
    if (loop == HOOKED)
        Cpu_SetHooks(Translation_NoteInstruction, nullptr, nullptr);
    for (int frame = 0; frame < frames; frame++) {
        TestRig_RunFrames(1);
        const CpuState &c = cpuState;
        TranslationFrame f{cpuTimestampBase + uint64_t(int64_t(cpuTimestamp)),
                           c.budget, c.extraCycles, c.pendingInterrupts,
                           apuState.frameCountdown, apuState.dmcCountdown,
                           c.pc, c.a, c.x, c.y, c.s, c.p, c.dataBus, c.pAtFetch, {}};
        std::memcpy(f.ram, InternalRam, sizeof f.ram);
        seen.push_back(f);
    }
    Cpu_SetHooks(nullptr, nullptr, nullptr);
    TestRig_Close();
    Cpu_UseTranslation(1);
    return seen;
}

TEST(Translation, EveryFrameIsAsTheFastLoopAndTheHookedLoopLeaveIt)
{
    const uint32_t translationsBefore = jitTranslationCount;
    std::vector<TranslationFrame> translated = Translation_Run(TRANSLATED, 60);
    const uint32_t translations = jitTranslationCount - translationsBefore;
    const uint8_t ramRoutine = JitRoom[0x0500];
    std::vector<TranslationFrame> fast = Translation_Run(FAST, 60);
    std::vector<TranslationFrame> hooked = Translation_Run(HOOKED, 60);
    ASSERT_EQ(translated.size(), 60u);
    ASSERT_EQ(fast.size(), 60u);
    ASSERT_EQ(hooked.size(), 60u);
    for (size_t frame = 0; frame < translated.size(); frame++) {
        const TranslationFrame &t = translated[frame], &f = fast[frame];
        EXPECT_TRUE(t == f) << "frame " << frame << ": clock " << t.clock << "/" << f.clock
                            << " pc " << t.pc << "/" << f.pc << " a " << int(t.a) << "/"
                            << int(f.a) << " p " << int(t.p) << "/" << int(f.p) << " bus "
                            << int(t.dataBus) << "/" << int(f.dataBus) << " ram "
                            << (std::memcmp(t.ram, f.ram, sizeof t.ram) == 0 ? "same" : "differs");
        EXPECT_TRUE(f == hooked[frame]) << "frame " << frame;
    }
    // The program ran its rounds, took NMIs and frame IRQs, and (on a host that runs
    // translated code) was translated.
    EXPECT_GT(translated.back().ram[5], 0) << "rounds";
    EXPECT_GT(translated.back().ram[6], 30) << "NMIs";
    EXPECT_GT(translated.back().ram[7], 0) << "IRQs";
#if defined(__x86_64__) && defined(__linux__)
    EXPECT_GT(translations, 0u);
    EXPECT_NE(ramRoutine, 0) << "the routine in RAM was translated";
    EXPECT_NE(ramRoutine, JIT_ROOM_NONE);
#endif
}

}  // namespace
