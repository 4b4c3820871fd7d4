// 6502 fixtures on the whole console (processor, driver, picture unit): the frame's
// timing measured in processor cycles, frames with mid-frame and mid-line changes
// compared with stored frame hashes, and the sprite flags as a program sees them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/ppu/palette.h"
#include "core/ppu/ppu.h"
#include "core/ppu/video.h"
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

// ---- Sprite flags as a program reads them

TEST(PpuSpriteFlags, HitAndOverflowPerCase)
{
    ASSERT_TRUE(TestRig_LoadImage(Fixture_Path("ppu_sprite_flags")));
    TestRigResult result = TestRig_RunUntilResult(200);
    ASSERT_EQ(result.status, 0) << TestRig_Describe(result);
    // $2002 AND $60 after each case's frame: $40 hit, $20 overflow.
    const uint8_t expected[] = {
        0x40,                                // over the pattern
        0x00,                                // over blank rows
        0x40,                                // only pixel 255 on screen
        0x40,                                // sprites clipped: the hit ignores it
        0x00,                                // background clipped
        0x60,                                // nine on a line
        0x40,                                // eight on a line
        0x00,                                // the line below the picture: no hit on line 0
        0x40,                                // 8x16 flipped, solid half over the pattern
        0x00,                                // solid half over blank rows
        0x40,                                // behind the background
        0x00,                                // sprites off
    };
    for (size_t i = 0; i < sizeof expected; i++)
        EXPECT_EQ(TestRig_Peek((uint16_t)(0x6010 + i)), expected[i]) << "case " << i;
    TestRig_Close();
}

// The mask fixture shows red emphasis (1) for about 30 lines and full emphasis (7, not a
// partial one) for 30: the host palette's $40 block must be the red one.
TEST(PpuEmphasis, DominantPartialEmphasisOfTheFrameFillsTheEmphasisBlock)
{
    ASSERT_TRUE(TestRig_LoadImage(Fixture_Path("ppu_mask_effects")));
    ASSERT_EQ(TestRig_RunFrames(12), 12);
    uint8_t shown[64][3];
    memcpy(shown, headlessHost.palette[0x40], sizeof shown);
    Palette_SetEmphasis(2, 1);
    EXPECT_NE(0, memcmp(shown, headlessHost.palette[0x40], sizeof shown));
    Palette_SetEmphasis(1, 1);
    EXPECT_EQ(0, memcmp(shown, headlessHost.palette[0x40], sizeof shown));
    TestRig_Close();
}

// ---- Pictures compared by hash

// The picture as a binary PPM through the host palette the core set.
bool WritePpm(const std::string &path)
{
    FILE *file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    fprintf(file, "P6\n256 240\n255\n");
    for (int i = 0; i < 256 * 240; i++)
        fwrite(headlessHost.palette[FrameBuffer[i]], 1, 3, file);
    return fclose(file) == 0;
}

struct PictureCase {
    const char *fixture;
    int frames;                              // frames run before the hash is taken
    const char *md5;                         // of rows 0-239; tests/core/ppu/data/<fixture>.png
                                             // shows the expected picture
};
// clang-format off
const PictureCase PictureCases[] = {
    { "ppu_split_scroll", 12, "d821984ce871f1840204b5044141ce49" },
    { "ppu_mask_effects", 12, "b5d90a072530c101ba63409bb3c54661" },
};
// clang-format on

class PpuPicture : public testing::TestWithParam<PictureCase> {};

TEST_P(PpuPicture, FrameMatchesTheStoredHash)
{
    const PictureCase &c = GetParam();
    ASSERT_TRUE(TestRig_LoadImage(Fixture_Path(c.fixture)));
    ASSERT_EQ(TestRig_RunFrames(c.frames), c.frames);
    std::string hash = TestRig_FrameHash();
    // TOLV_PPU_FRAMES=<dir> writes every picture there; a mismatch always leaves the
    // picture in the build directory for a look.
    if (const char *dir = getenv("TOLV_PPU_FRAMES"))
        WritePpm(std::string(dir) + "/" + c.fixture + ".ppm");
    if (hash != c.md5) {
        std::string actual = std::string(TOLV_BINARY_DIR) + "/" + c.fixture + "_actual.ppm";
        WritePpm(actual);
        ADD_FAILURE() << c.fixture << ": frame " << hash << ", expected " << c.md5
                      << "; picture written to " << actual;
    }
    TestRig_Close();
}

std::string PictureName(const testing::TestParamInfo<PictureCase> &row)
{
    return row.param.fixture;
}
INSTANTIATE_TEST_SUITE_P(Fixtures, PpuPicture, testing::ValuesIn(PictureCases), PictureName);

} // namespace
