// The frame loop runs a processor that only polls memory in longer slices, doing the
// picture unit's work of the joined dots first, up to whole lines at a time. A board that
// watches the picture unit's fetches may raise an IRQ from that work, so while one is
// installed the slices stay as they are: the IRQ is taken at the same cycle as on the literal paths. The
// horizontal reload, the line's emphasis count and a scanline clock that cannot raise the
// IRQ wait for the processor instead of ending a slice: register accesses at every dot of
// the line see them as the literal paths do, and so do IRQ writes on either side of the
// clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "support/test_rig.h"
#include "boards/nintendo/mmc3.h"
#include "core/driver.h"
#include "core/ppu/ppu.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

namespace {

const std::string FIXTURE = std::string(TOLV_FIXTURE_DIR) + "/ppu_idle_irq.nes";

constexpr int32_t IRQ_LINE = 100;
bool irqRaised;
std::vector<int64_t> irqTaken;               // cycle of every probe read, from power-on

// Raises the cartridge IRQ at the first background fetch from $1000 on line 100.
void IdleIrq_AddressHook(uint32_t address)
{
    if (!irqRaised && currentScanline == IRQ_LINE && (address & 0x1000)) {
        irqRaised = true;
        Cpu_RaiseIrq(IRQ_SRC_EXTERNAL);
    }
}

uint8_t IdleIrq_Probe(uint32_t address)
{
    if (!debugPeekActive) {
        irqTaken.push_back(int64_t(cpuTimestampBase) + cpuTimestamp);
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
    }
    return uint8_t(address >> 8);
}

// The cycles at which the handler ran over six frames, each frame's IRQ raised anew.
std::vector<int64_t> IdleIrq_Run(bool literal)
{
    TestRig_Start();
    coreLiteralPaths = literal ? 1 : 0;
    EXPECT_TRUE(TestRig_LoadImage(FIXTURE));
    TestRig_RunFrames(4);                    // into the polling loop
    Bus_MapReader(0x5000, 0x5000, IdleIrq_Probe);
    PpuAddressHook = IdleIrq_AddressHook;
    irqTaken.clear();
    for (int frame = 0; frame < 6; frame++) {
        irqRaised = false;
        TestRig_RunFrames(1);
    }
    PpuAddressHook = nullptr;
    coreLiteralPaths = 0;
    TestRig_Close();
    return irqTaken;
}

TEST(PpuIdle, AnIrqFromTheFetchesOfAPollingGameComesAtTheLiteralCycle)
{
    std::vector<int64_t> literal = IdleIrq_Run(true);
    std::vector<int64_t> fast = IdleIrq_Run(false);
    ASSERT_EQ(literal.size(), 6u);
    EXPECT_EQ(fast, literal);
}

// The emphasis counts as every line ends (each line's count is in by then).
std::string emphasisCounts;
void HblankWrites_LineEnd(void)
{
    emphasisCounts.append(reinterpret_cast<const char *>(EmphasisLineCounts),
                          sizeof EmphasisLineCounts);
}

// Every frame's picture hash, emphasis counts, the address left after it and RAM.
std::vector<std::string> HblankWrites_Run(const std::string &fixture, bool literal)
{
    TestRig_Start();
    coreLiteralPaths = literal ? 1 : 0;
    EXPECT_TRUE(TestRig_LoadImage(std::string(TOLV_FIXTURE_DIR) + "/" + fixture + ".nes"));
    LineEndHook = HblankWrites_LineEnd;
    std::vector<std::string> frames;
    for (int frame = 0; frame < 10; frame++) {
        emphasisCounts.clear();
        TestRig_RunFrames(1);
        frames.push_back(TestRig_FrameHash() + emphasisCounts +
                         std::to_string(ppuState.vramAddr) +
                         std::string(reinterpret_cast<const char *>(InternalRam), 0x800));
    }
    LineEndHook = nullptr;
    coreLiteralPaths = 0;
    TestRig_Close();
    return frames;
}

TEST(PpuIdle, RegisterAccessesAtEveryDotSeeTheWaitingStepsAsTheLiteralPathsDo)
{
    for (const char *fixture :
         {"ppu_hblank_writes", "ppu_hblank_writes_mmc3", "ppu_hblank_sprites"}) {
        SCOPED_TRACE(fixture);
        std::vector<std::string> literal = HblankWrites_Run(fixture, true);
        std::vector<std::string> fast = HblankWrites_Run(fixture, false);
        ASSERT_EQ(literal.size(), 10u);
        for (size_t frame = 0; frame < literal.size(); frame++)
            EXPECT_EQ(fast[frame], literal[frame]) << "frame " << frame;
    }
}

// The scanline counter as every line ends.
std::string counterAtLineEnds;
void Mmc3IrqWrites_LineEnd(void)
{
    counterAtLineEnds.push_back(char(mmc3State.irqCounter));
}

// The cycles of the IRQs over thirty frames, and the frames' pictures and counters.
std::vector<int64_t> Mmc3IrqWrites_Run(bool literal, std::vector<std::string> *pictures)
{
    TestRig_Start();
    coreLiteralPaths = literal ? 1 : 0;
    EXPECT_TRUE(TestRig_LoadImage(std::string(TOLV_FIXTURE_DIR) + "/ppu_mmc3_irq_writes.nes"));
    Bus_MapReader(0x5000, 0x5000, IdleIrq_Probe);
    LineEndHook = Mmc3IrqWrites_LineEnd;
    irqTaken.clear();
    for (int frame = 0; frame < 30; frame++) {
        counterAtLineEnds.clear();
        TestRig_RunFrames(1);
        pictures->push_back(TestRig_FrameHash() + counterAtLineEnds);
    }
    LineEndHook = nullptr;
    coreLiteralPaths = 0;
    TestRig_Close();
    return irqTaken;
}

TEST(PpuIdle, IrqWritesAroundAWaitingScanlineClockTakeTheIrqAtTheLiteralCycle)
{
    std::vector<std::string> literalPictures, fastPictures;
    std::vector<int64_t> literal = Mmc3IrqWrites_Run(true, &literalPictures);
    std::vector<int64_t> fast = Mmc3IrqWrites_Run(false, &fastPictures);
    EXPECT_GE(literal.size(), 50u);   // about two a frame
    EXPECT_EQ(fast, literal);
    EXPECT_EQ(fastPictures, literalPictures);
}

// The line and cycle of every sample fetch from $F000-$F0FF, through a reader that is not
// the cartridge's. Like any handler that looks at the picture unit, it takes the steps due
// first (with the frame's lines waiting, the line begins there).
std::vector<std::pair<int32_t, int64_t>> sampleFetches;
uint8_t JoinedLines_SampleProbe(uint32_t address)
{
    (void)address;
    Ppu_StepsDue();
    if (!debugPeekActive)
        sampleFetches.push_back({currentScanline, int64_t(cpuTimestampBase) + cpuTimestamp});
    return 0xFF;
}

// The cycles of the IRQs over sixty frames, and the frames' pictures.
std::vector<int64_t> JoinedLines_Run(const std::string &fixture, bool literal,
                                     std::vector<std::string> *pictures,
                                     bool probeSamples = false)
{
    TestRig_Start();
    coreLiteralPaths = literal ? 1 : 0;
    EXPECT_TRUE(TestRig_LoadImage(std::string(TOLV_FIXTURE_DIR) + "/" + fixture + ".nes"));
    Bus_MapReader(0x5000, 0x5000, IdleIrq_Probe);
    if (probeSamples)
        Bus_MapReader(0xF000, 0xF0FF, JoinedLines_SampleProbe);
    irqTaken.clear();
    sampleFetches.clear();
    for (int frame = 0; frame < 60; frame++) {
        TestRig_RunFrames(1);
        pictures->push_back(TestRig_FrameHash());
    }
    coreLiteralPaths = 0;
    TestRig_Close();
    return irqTaken;
}

// No line-end hook here: with one the lines are not joined.
TEST(PpuIdle, AnIrqEndingJoinedLinesWritesAtTheLiteralDot)
{
    for (const char *fixture :
         {"ppu_joined_lines", "ppu_joined_lines_mmc3", "ppu_joined_lines_dmc"}) {
        SCOPED_TRACE(fixture);
        std::vector<std::string> literalPictures, fastPictures;
        std::vector<int64_t> literal = JoinedLines_Run(fixture, true, &literalPictures);
        std::vector<int64_t> fast = JoinedLines_Run(fixture, false, &fastPictures);
        EXPECT_GE(literal.size(), 50u);      // about one a frame
        EXPECT_EQ(fast, literal);
        EXPECT_EQ(fastPictures, literalPictures);
        // The background goes off mid-picture in some frames and not in others.
        std::vector<std::string> distinct = literalPictures;
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        EXPECT_GE(distinct.size(), 20u);
    }
}

// Backdrop writes through $2007 in the picture, each the first access of its line: where
// the line's drawing begins, and so which of its pixels show the colour before the write,
// is as on the literal paths, with the frame's lines waiting for the processor.
TEST(PpuIdle, DataWritesInTheMiddleOfLinesSplitThemAtTheLiteralDots)
{
    std::vector<std::string> literalPictures, fastPictures;
    JoinedLines_Run("ppu_data_writes", true, &literalPictures);
    JoinedLines_Run("ppu_data_writes", false, &fastPictures);
    EXPECT_EQ(fastPictures, literalPictures);
    std::vector<std::string> distinct = literalPictures;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_GE(distinct.size(), 12u);
}

// Lines the processor polls through are joined across the fetches of a sample, which
// take cycles from it and nothing else, while they are read from the cartridge: a fetch
// through another reader comes at the same moment of the picture as on the literal paths,
// also where a looping sample starts again there.
TEST(PpuIdle, SampleFetchesThroughAnotherReaderComeOnTheLiteralLine)
{
    for (const char *fixture : {"ppu_joined_lines_dmc", "ppu_joined_lines_dmc_loop"}) {
        SCOPED_TRACE(fixture);
        std::vector<std::string> literalPictures, fastPictures;
        std::vector<int64_t> literal = JoinedLines_Run(fixture, true, &literalPictures, true);
        std::vector<std::pair<int32_t, int64_t>> literalFetches = sampleFetches;
        std::vector<int64_t> fast = JoinedLines_Run(fixture, false, &fastPictures, true);
        EXPECT_GE(literalFetches.size(), 500u);
        EXPECT_EQ(sampleFetches, literalFetches);
        EXPECT_EQ(fast, literal);
        EXPECT_EQ(fastPictures, literalPictures);
    }
}

} // namespace
