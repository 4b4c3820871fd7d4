// 6502 fixtures on the whole console (processor, driver, picture unit): the frame's
// timing measured in processor cycles, frames with mid-frame and mid-line changes
// compared with stored frame hashes, and the sprite flags as a program sees them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/palette.h"
#include "core/ppu.h"
#include "core/video.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "support/test_rig.h"
#include "support/testroms.h"

namespace {

// ---- Timing in processor cycles

struct FrameStart {
    uint64_t cycle;                          // cpuTimestampBase when the frame began
    int32_t budget;                          // the processor's budget then (<= 0)
    int odd;                                 // the frame's pre-render line is one dot short
};
struct Access {
    int frame;
    int32_t cycle;                           // cpuTimestamp inside the access
    uint8_t value;
};
std::vector<FrameStart> frames;
std::vector<Access> statusReads, nmiMarks;

uint8_t RecordStatusRead(uint32_t address)
{
    uint8_t value = Ppu_ReadStatus(address);
    statusReads.push_back({ (int)frames.size() - 1, cpuTimestamp, value });
    return value;
}
void RecordNmiMark(uint32_t address, uint8_t value)
{
    (void)address;
    (void)value;
    nmiMarks.push_back({ (int)frames.size() - 1, cpuTimestamp, 0 });
}

// Master units from the frame's start to the start of the instruction that ended at the
// cycle (cycles are charged at the opcode fetch).
int64_t UnitsIntoFrame(int frame, int32_t cycle)
{
    return (int64_t)cycle * CPU_CYCLE_UNITS - frames[frame].budget;
}

class PpuTiming : public testing::Test {
protected:
    void SetUp() override
    {
        frames.clear();
        statusReads.clear();
        nmiMarks.clear();
        ASSERT_TRUE(TestRig_LoadImage(Fixture_Path("ppu_vbl_timing")));
        Bus_MapReader(0x2002, 0x2002, RecordStatusRead);
        Bus_MapWriter(0x5000, 0x5000, RecordNmiMark);
        for (int i = 0; i < 12; i++) {
            frames.push_back({ cpuTimestampBase, cpuState.budget, ppuState.oddFrame & 1 });
            ASSERT_EQ(TestRig_RunFrames(1), 1);
        }
        frames.push_back({ cpuTimestampBase, cpuState.budget, 0 });
    }
    void TearDown() override { TestRig_Close(); }

    // The $2002 read pair around a change of the given status bit within a frame: the
    // first read that shows `to` after one that showed the other value.
    static bool FindChange(int frame, uint8_t bit, bool to, const Access **before,
                           const Access **after)
    {
        const Access *previous = nullptr;
        for (const Access &read : statusReads) {
            if (read.frame != frame)
                continue;
            if (previous && ((previous->value & bit) != 0) != to &&
                ((read.value & bit) != 0) == to) {
                *before = previous;
                *after = &read;
                return true;
            }
            previous = &read;
        }
        return false;
    }
};

constexpr int LDA_ABSOLUTE = 4;
constexpr int STA_ABSOLUTE = 4;
constexpr int JMP_ABSOLUTE = 3;

TEST_F(PpuTiming, FramesLast89342And89341DotsInTurnAfterTwoWarmUpFrames)
{
    for (int k = 0; k < 12; k++) {
        int64_t start = (int64_t)frames[k].cycle * CPU_CYCLE_UNITS + frames[k].budget;
        int64_t next = (int64_t)frames[k + 1].cycle * CPU_CYCLE_UNITS + frames[k + 1].budget;
        int64_t dots = k < 2 ? 89342 : 89342 - frames[k].odd;
        EXPECT_EQ(next - start, dots * DOT_UNITS_NTSC) << "frame " << k;
        if (k >= 3) {
            EXPECT_NE(frames[k].odd, frames[k - 1].odd);
        }
    }
    // In processor cycles: two frames are exactly 59,561 cycles.
    int64_t a = (int64_t)frames[4].cycle * 48 + frames[4].budget;
    int64_t b = (int64_t)frames[6].cycle * 48 + frames[6].budget;
    EXPECT_EQ(b - a, 59561 * 48);
}

TEST_F(PpuTiming, WarmUpFramesRaiseNoVerticalBlankAndNoNmi)
{
    for (const Access &read : statusReads) {
        if (read.frame < 2) {
            ASSERT_EQ(read.value & 0xE0, 0) << "frame " << read.frame;
        }
    }
    for (const Access &mark : nmiMarks)
        EXPECT_GE(mark.frame, 2);
}

TEST_F(PpuTiming, VerticalBlankFlagIsSeenFromDot341)
{
    for (int frame = 3; frame < 12; frame++) {
        const Access *before, *after;
        ASSERT_TRUE(FindChange(frame, 0x80, true, &before, &after)) << frame;
        // The reading instruction began at or after dot 341, the one before it earlier.
        EXPECT_GE(UnitsIntoFrame(frame, after->cycle - LDA_ABSOLUTE), 341 * 16) << frame;
        EXPECT_LT(UnitsIntoFrame(frame, before->cycle - LDA_ABSOLUTE), 341 * 16) << frame;
    }
}

TEST_F(PpuTiming, NmiIsTakenAtDot353)
{
    int checked = 0;
    for (const Access &mark : nmiMarks) {
        if (mark.frame < 3)
            continue;
        // The handler's first store ends 7 entry cycles and its own 4 after the boundary.
        int32_t boundary = mark.cycle - STA_ABSOLUTE - INTERRUPT_ENTRY_CYCLES;
        const Access *last = nullptr;
        for (const Access &read : statusReads)
            if (read.frame == mark.frame && read.cycle <= boundary)
                last = &read;
        ASSERT_NE(last, nullptr);
        // The instruction before the entry: the loop's read when it ended there, else
        // the jump back to it.
        int32_t previousStart =
            last->cycle == boundary ? boundary - LDA_ABSOLUTE : boundary - JMP_ABSOLUTE;
        EXPECT_GE(UnitsIntoFrame(mark.frame, boundary), 353 * 16) << mark.frame;
        EXPECT_LT(UnitsIntoFrame(mark.frame, previousStart), 353 * 16) << mark.frame;
        // 12 dots after the flag: 4 cycles.
        checked++;
    }
    EXPECT_EQ(checked, 9);
}

TEST_F(PpuTiming, PreRenderLineClearsTheFlagsAndLine0SetsOverflowAtDot256)
{
    for (int frame = 3; frame < 12; frame++) {
        const Access *before, *after;
        ASSERT_TRUE(FindChange(frame, 0x20, false, &before, &after)) << frame;
        const int64_t preRender = 21 * 341;
        EXPECT_GE(UnitsIntoFrame(frame, after->cycle - LDA_ABSOLUTE), preRender * 16) << frame;
        EXPECT_LT(UnitsIntoFrame(frame, before->cycle - LDA_ABSOLUTE), preRender * 16) << frame;

        ASSERT_TRUE(FindChange(frame, 0x20, true, &before, &after)) << frame;
        const int64_t line0Dot256 = preRender + 341 - frames[frame].odd + 256;
        EXPECT_GE(UnitsIntoFrame(frame, after->cycle - LDA_ABSOLUTE), line0Dot256 * 16) << frame;
        EXPECT_LT(UnitsIntoFrame(frame, before->cycle - LDA_ABSOLUTE), line0Dot256 * 16) << frame;
    }
}

} // namespace
