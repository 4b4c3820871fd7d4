// Translated code: a program going through every instruction kind the translator makes
// itself, and every place where it hands an instruction back, in ROM and in RAM it
// rewrites, must leave every frame and every slice as the fast loop's own code and the
// hooked loop leave them.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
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

TranslationFrame Translation_State(void)
{
    const CpuState &c = cpuState;
    TranslationFrame f{cpuTimestampBase + uint64_t(int64_t(cpuTimestamp)),
                       c.budget, c.extraCycles, c.pendingInterrupts,
                       apuState.frameCountdown, apuState.dmcCountdown,
                       c.pc, c.a, c.x, c.y, c.s, c.p, c.dataBus, c.pAtFetch, {}};
    std::memcpy(f.ram, InternalRam, sizeof f.ram);
    return f;
}

std::string Translation_Describe(const TranslationFrame &f)
{
    char text[200];
    std::snprintf(text, sizeof text,
                  "clock %llu budget %d extra %d pending %d frame %d dmc %d pc %04X a %02X "
                  "x %02X y %02X s %02X p %02X bus %02X p at fetch %02X",
                  (unsigned long long)f.clock, f.budget, f.extraCycles, f.pending,
                  f.frameCountdown, f.dmcCountdown, f.pc, f.a, f.x, f.y, f.s, f.p, f.dataBus,
                  f.pAtFetch);
    return text;
}

constexpr int FRAMES = 60;
constexpr int SLICES = 3000;

// The state after each of the frames, then after each of the slices of a few dots that
// follow, run outside the frame loop: most of those end in the middle of what translated
// code runs, where it must stop at the very instruction where the fast loop would.
std::vector<TranslationFrame> Translation_Run(TranslationLoop loop)
{
    std::vector<TranslationFrame> seen;
    Cpu_UseTranslation(loop == TRANSLATED);
    TestRig_Start();
    if (!TestRig_LoadImage(Fixture_Path("cpu_translation")))
        return seen;
    if (loop == HOOKED)
        Cpu_SetHooks(Translation_NoteInstruction, nullptr, nullptr);
    for (int frame = 0; frame < FRAMES; frame++) {
        TestRig_RunFrames(1);
        seen.push_back(Translation_State());
    }
    for (int slice = 0; slice < SLICES; slice++) {
        Cpu_Run(1 + (slice * 37) % 61);
        seen.push_back(Translation_State());
    }
    Cpu_SetHooks(nullptr, nullptr, nullptr);
    TestRig_Close();
    Cpu_UseTranslation(1);
    return seen;
}

TEST(Translation, EveryFrameAndSliceIsAsTheFastLoopAndTheHookedLoopLeaveIt)
{
    const uint32_t translationsBefore = jitTranslationCount;
    std::vector<TranslationFrame> translated = Translation_Run(TRANSLATED);
    const uint32_t translations = jitTranslationCount - translationsBefore;
    const uint8_t ramRoutine = JitRoom[0x0500];
    std::vector<TranslationFrame> fast = Translation_Run(FAST);
    std::vector<TranslationFrame> hooked = Translation_Run(HOOKED);
    const size_t states = FRAMES + SLICES;
    ASSERT_EQ(translated.size(), states);
    ASSERT_EQ(fast.size(), states);
    ASSERT_EQ(hooked.size(), states);
    int differ = 0;
    for (size_t i = 0; i < states && differ < 10; i++) {
        const TranslationFrame &t = translated[i], &f = fast[i];
        const std::string at = i < FRAMES ? "frame " + std::to_string(i)
                                          : "slice " + std::to_string(i - FRAMES);
        const bool sameRam = std::memcmp(t.ram, f.ram, sizeof t.ram) == 0;
        EXPECT_TRUE(t == f) << at << ": translated " << Translation_Describe(t) << "; fast "
                            << Translation_Describe(f) << (sameRam ? "" : "; RAM differs");
        EXPECT_TRUE(f == hooked[i]) << at;
        differ += !(t == f) || !(f == hooked[i]);
    }
    // The program ran its rounds, took NMIs and frame IRQs, and (on a host that runs
    // translated code) was translated, its routine in RAM too.
    const TranslationFrame &last = translated[FRAMES - 1];
    EXPECT_GT(last.ram[5], 0) << "rounds";
    EXPECT_GT(last.ram[6], 30) << "NMIs";
    EXPECT_GT(last.ram[7], 0) << "IRQs";
#if defined(__x86_64__) && defined(__linux__)
    EXPECT_GT(translations, 0u);
    EXPECT_NE(ramRoutine, 0) << "the routine in RAM was translated";
    EXPECT_NE(ramRoutine, JIT_ROOM_NONE);
#endif
}

}  // namespace
