// The frame loop's timing: the slices it runs the processor in, the dots at which the
// flags change and the hooks are called, warm-up and skipped frames. The processor is
// scripted (test_ppu_support.h), so every position is exact.
#include <gtest/gtest.h>

#include "test_ppu_support.h"

using namespace pputest;

namespace {

class PpuFrame : public testing::Test {
protected:
    void SetUp() override { PowerUp(); }
};

// Frame dots of the fixed points (the frame starts at line 240).
constexpr int64_t VBLANK_DOT = 341;
constexpr int64_t NMI_DOT = 353;
constexpr int64_t PRERENDER_DOT = 21 * 341;  // post-render line + 20 lines of vertical blank

// First CPU cycle of the frame at which `test` holds, watching every cycle.
template <class Test>
int32_t FirstCycleWhere(Test test, int32_t lastCycle = 40000)
{
    int32_t found = -1;
    for (int32_t c = 1; c <= lastCycle; c++)
        script.actions.emplace(c, [c, &found, test] {
            if (found < 0 && test())
                found = c;
        });
    RunFrame();
    script.actions.clear();
    return found;
}

TEST_F(PpuFrame, FramesAlternateByOneDotOnBothSystems)
{
    for (int pal = 0; pal < 2; pal++) {
        PowerUp();
        Ppu_SetVideoSystem(pal);
        Cpu_SetVideoSystem(pal);
        int64_t full = pal ? 106392 : 89342;
        RunFrame();
        EXPECT_EQ(script.dotsGiven, full) << pal;
        RunFrame();
        EXPECT_EQ(script.dotsGiven, full - 1) << pal;
        ppuState.mask = 0x18;                // with rendering on as well
        RunFrame();
        EXPECT_EQ(script.dotsGiven, full) << pal;
        RunFrame();
        EXPECT_EQ(script.dotsGiven, full - 1) << pal;
    }
    Ppu_SetVideoSystem(0);
    Cpu_SetVideoSystem(0);
}

void RecordIrq(void);

// The slices of one drawn frame: post-render line, 12 dots to the NMI, the rest of the
// vertical blank, the pre-render line to dots 256 and 325 and its short or full end, then
// per line dot 256, 262, (266,) 325 and the line's end.
std::vector<int32_t> ExpectedSlices(int odd, bool lineHook)
{
    std::vector<int32_t> slices = { 341, 12, 6808, 256, 69, 16 - odd };
    for (int line = 0; line < 240; line++) {
        if (lineHook)
            slices.insert(slices.end(), { 256, 6, 4, 59, 16 });
        else
            slices.insert(slices.end(), { 256, 6, 63, 16 });
    }
    return slices;
}

TEST_F(PpuFrame, ProcessorRunsInTheFixedSlices)
{
    ppuState.oddFrame = 1;
    RunFrame();
    EXPECT_EQ(script.slices, ExpectedSlices(1, false));
    LineIrqHook = RecordIrq;
    ppuState.mask = 0x08;
    RunFrame();
    EXPECT_EQ(script.slices, ExpectedSlices(0, true));
    LineIrqHook = nullptr;
    ppuState.warmupFrames = 1;
    RunFrame();
    EXPECT_EQ(script.slices, std::vector<int32_t>{ 262 * 341 });
}

TEST_F(PpuFrame, VerticalBlankFlagAt341DotsAndNmi12DotsLater)
{
    ppuState.ctrl = 0x80;
    int32_t flag = FirstCycleWhere([] { return (ppuState.status & 0x80) != 0; });
    ppuState.status = 0;
    cpuState.pendingInterrupts = 0;
    int32_t nmi =
        FirstCycleWhere([] { return (cpuState.pendingInterrupts & INT_NMI_PENDING) != 0; });
    // Seen by the first cycle after the slice that reaches the dot.
    EXPECT_EQ(flag, CycleOfDot(VBLANK_DOT) + 1);
    EXPECT_EQ(nmi, CycleOfDot(NMI_DOT) + 1);
    EXPECT_EQ(flag, 115);                    // 341 dots = 113.7 cycles
    EXPECT_EQ(nmi, 119);
}

TEST_F(PpuFrame, PreRenderLineClearsTheThreeFlags)
{
    int32_t cleared = FirstCycleWhere([] {
        if (cpuTimestamp < 200)
            ppuState.status |= 0xE0;         // keep them up during vertical blank
        return cpuTimestamp >= 200 && (ppuState.status & 0xE0) == 0;
    });
    EXPECT_EQ(cleared, CycleOfDot(PRERENDER_DOT) + 1);
}

TEST_F(PpuFrame, WarmUpFramesShowNothingAndRaiseNoNmi)
{
    ppuState.warmupFrames = 2;
    ppuState.ctrl = 0x80;
    ppuState.mask = 0x18;
    memset(FrameBuffer, 0x11, FRAME_BYTES);
    for (int frame = 0; frame < 2; frame++) {
        RunFrame();
        EXPECT_EQ(script.dotsGiven, 89342);  // no odd-frame dot
        EXPECT_EQ(ppuState.status & 0x80, 0);
        EXPECT_EQ(cpuState.pendingInterrupts & INT_NMI_PENDING, 0);
        for (int i = 0; i < FRAME_PICTURE_ROWS * FRAME_STRIDE; i++)
            ASSERT_EQ(FrameBuffer[i], 0x80) << i;
    }
    EXPECT_EQ(ppuState.warmupFrames, 0);
    RunFrame();
    EXPECT_TRUE(cpuState.pendingInterrupts & INT_NMI_PENDING);
}

// Hook calls with the frame dot at which they happen.
std::vector<int64_t> irqDots, endDots;
void RecordIrq(void)
{
    irqDots.push_back(FrameDot());
}
void RecordEnd(void)
{
    endDots.push_back(FrameDot());
}

TEST_F(PpuFrame, LineHooksAtTheirDots)
{
    irqDots.clear();
    endDots.clear();
    LineIrqHook = RecordIrq;
    LineEndHook = RecordEnd;
    ppuState.mask = 0x18;
    ppuState.oddFrame = 1;                   // this frame's pre-render line is short
    RunFrame();
    ASSERT_EQ(irqDots.size(), 241u);
    ASSERT_EQ(endDots.size(), 241u);
    EXPECT_EQ(irqDots[0], PRERENDER_DOT + 256);
    EXPECT_EQ(endDots[0], PRERENDER_DOT + 256);
    for (int line = 0; line < 240; line++) {
        ASSERT_EQ(irqDots[line + 1], LineStartDot(line, 1) + 266) << line;
        ASSERT_EQ(endDots[line + 1], LineStartDot(line, 1) + 325) << line;
    }
}

TEST_F(PpuFrame, LineIrqHookSkipsLinesWithBothTablesHighAnd8x8Sprites)
{
    irqDots.clear();
    LineIrqHook = RecordIrq;
    ppuState.mask = 0x18;
    ppuState.ctrl = 0x18;
    RunFrame();
    EXPECT_TRUE(irqDots.empty());
    ppuState.ctrl = 0x38;                    // 8x16 sprites: A12 falls again
    RunFrame();
    EXPECT_EQ(irqDots.size(), 241u);
    ppuState.ctrl = 0x00;
    ppuState.mask = 0x00;                    // rendering off: no clocks
    irqDots.clear();
    RunFrame();
    EXPECT_TRUE(irqDots.empty());
}

TEST_F(PpuFrame, HookInstalledDuringALineIsCalledAtDot325)
{
    irqDots.clear();
    ppuState.mask = 0x18;
    ppuState.oddFrame = 0;
    // Install at dot 280 of line 10, after the dot-256 test of the line.
    int32_t cycle = CycleOfDot(LineStartDot(10, 0) + 280);
    script.actions.emplace(cycle, [] { LineIrqHook = RecordIrq; });
    RunFrame();
    ASSERT_GE(irqDots.size(), 2u);
    EXPECT_EQ(irqDots[0], LineStartDot(10, 0) + 325);
    EXPECT_EQ(irqDots[1], LineStartDot(11, 0) + 266);
}

std::vector<uint32_t> addresses;
void RecordAddress(uint32_t address)
{
    addresses.push_back(address);
}

TEST_F(PpuFrame, PreRenderLineFetchesAndCopiesTheAddress)
{
    PpuAddressHook = RecordAddress;
    ppuState.mask = 0x08;
    ppuState.tempAddr = 0x2345;
    // Stop recording at line 0's first fetches.
    script.actions.emplace(CycleOfDot(PRERENDER_DOT + 300), [] { addresses.clear(); });
    addresses.clear();
    script.actions.emplace(CycleOfDot(PRERENDER_DOT + 330), [] { PpuAddressHook = nullptr; });
    RunFrame();
    ASSERT_GE(addresses.size(), 1u);
    EXPECT_EQ(addresses[0], 0x2345u);        // the copy at dot 325

    PowerUp();
    PpuAddressHook = RecordAddress;
    ppuState.mask = 0x08;
    addresses.clear();
    script.actions.emplace(CycleOfDot(PRERENDER_DOT + 300), [] { PpuAddressHook = nullptr; });
    RunFrame();
    ASSERT_EQ(addresses.size(), 84u);        // 42 pairs at dot 256
    for (size_t i = 0; i < addresses.size(); i++)
        EXPECT_EQ(addresses[i], (i & 1) ? 0u : 0x2000u) << i;
}

TEST_F(PpuFrame, SkippedFrameForcesOverflowAndPlacesTheHitAtLineYPlusOne)
{
    SpriteRam[0] = 100;
    ppuState.mask = 0x18;
    ppuState.oddFrame = 0;
    int32_t hit = -1;
    for (int32_t c = 2000; c < 30000; c++)
        script.actions.emplace(c, [c, &hit] {
            if (hit < 0 && (ppuState.status & 0x40))
                hit = c;
        });
    RunFrame(1);
    EXPECT_EQ(ppuState.status & 0x20, 0x20);
    EXPECT_EQ(hit, CycleOfDot(LineStartDot(0, 0) + 101 * 341) + 1);
    EXPECT_EQ(script.dotsGiven, 89342);

    // Sprites off: overflow still forced, no hit; and with a line hook the hit comes at
    // the same line.
    script.actions.clear();
    ppuState.mask = 0x08;
    RunFrame(1);
    EXPECT_EQ(ppuState.status & 0x60, 0x20);
    irqDots.clear();
    LineIrqHook = RecordIrq;
    ppuState.mask = 0x18;
    EXPECT_EQ(RunFrame(1), 0);
    EXPECT_EQ(ppuState.status & 0x60, 0x60);
    ASSERT_EQ(irqDots.size(), 241u);         // pre-render, then dot 256 of each line
    EXPECT_EQ(irqDots[0], PRERENDER_DOT + 256);
    EXPECT_EQ(irqDots[1], LineStartDot(0, 0) + 256);
    EXPECT_EQ(irqDots[240], LineStartDot(239, 0) + 256);
    EXPECT_EQ(script.dotsGiven, 89342);
}

TEST_F(PpuFrame, NsfFrameRendersNoLinesAndLeavesTheNmiToThePlayer)
{
    LoadedGame nsf{};
    nsf.kind = GAME_KIND_NSF;
    loadedGame = &nsf;
    ppuState.ctrl = 0x80;
    ppuState.mask = 0x18;
    irqDots.clear();
    LineIrqHook = RecordIrq;
    memset(FrameBuffer + 256, 0x11, 256 * 239);
    RunFrame();
    loadedGame = nullptr;
    EXPECT_EQ(cpuState.pendingInterrupts & INT_NMI_PENDING, 0);
    EXPECT_EQ(irqDots.size(), 1u);           // the pre-render line only
    EXPECT_EQ(FrameBuffer[100 * 256 + 7], 0x11);
    EXPECT_EQ(script.dotsGiven, 89342);
}

// The light-gun line hook's calls: the CPU cycle, the line given, its start time and the
// pixels done.
struct LinePiece {
    int32_t cycle;
    uint8_t *line;
    int32_t start, done;
    bool operator==(const LinePiece &) const = default;
};
std::vector<LinePiece> linePieces;
void RecordLinePiece(uint8_t *line, uint8_t *spriteLine, int32_t start, int32_t done)
{
    (void)spriteLine;
    linePieces.push_back({ cpuTimestamp, line, start, done });
}

// Line 0 is open in every frame: a catch-up in a skipped or NSF frame renders it as in a
// drawn frame, with the same fetches and the same calls of the light-gun hook, and the
// rest of line 0 comes with a later catch-up instead of at dot 256.
TEST_F(PpuFrame, SkippedAndNsfFramesRenderLineZeroByCatchUpAsADrawnFrameDoes)
{
    enum { DRAWN, SKIPPED, NSF };
    std::vector<LinePiece> pieces[3];
    std::vector<uint32_t> fetches[3];
    for (int mode = DRAWN; mode <= NSF; mode++) {
        PowerUp();
        LoadedGame nsf{};
        nsf.kind = GAME_KIND_NSF;
        loadedGame = mode == NSF ? &nsf : nullptr;
        ppuState.mask = 0x08;
        ppuState.oddFrame = 0;
        linePieces.clear();
        addresses.clear();
        InputLineHook = RecordLinePiece;
        AtLineDot(0, 0, 90, [] { PpuAddressHook = RecordAddress; });
        AtLineDot(0, 0, 100, [] { Read(0x2002); });
        AtLineDot(0, 0, 110, [] { PpuAddressHook = nullptr; });
        AtLineDot(3, 0, 50, [] { Read(0x2002); });
        RunFrame(mode == SKIPPED);
        loadedGame = nullptr;
        pieces[mode] = linePieces;
        fetches[mode] = addresses;
    }
    ASSERT_GE(pieces[DRAWN].size(), 3u);
    EXPECT_EQ(pieces[DRAWN][0].line, nullptr);   // line 0 begins at pre-render dot 325
    EXPECT_EQ(pieces[DRAWN][1].line, FrameBuffer);
    EXPECT_LT(pieces[DRAWN][1].done, 256);
    EXPECT_FALSE(fetches[DRAWN].empty());
    for (int mode = SKIPPED; mode <= NSF; mode++) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(pieces[mode].size(), 3u);
        EXPECT_EQ(pieces[mode][0], pieces[DRAWN][0]);
        EXPECT_EQ(pieces[mode][1], pieces[DRAWN][1]);
        EXPECT_EQ(fetches[mode], fetches[DRAWN]);
        // The line 3 read finishes line 0, and only line 0.
        EXPECT_EQ(pieces[mode][2].line, FrameBuffer);
        EXPECT_EQ(pieces[mode][2].start, pieces[DRAWN][1].start);
        EXPECT_EQ(pieces[mode][2].done, 256);
    }

    // A line 0 no catch-up reached ends with its frame: the next frame's vertical blank
    // renders nothing.
    PowerUp();
    ppuState.mask = 0x08;
    RunFrame(1);
    linePieces.clear();
    InputLineHook = RecordLinePiece;
    script.actions.emplace(300, [] { Read(0x2002); });
    RunFrame(1);
    ASSERT_FALSE(linePieces.empty());
    EXPECT_EQ(linePieces[0].line, nullptr);
    EXPECT_GT(linePieces[0].cycle, CycleOfDot(PRERENDER_DOT));
}

// The open PPU viewer is refreshed once per drawn frame, at the start of its chosen line.
std::vector<int64_t> refreshDots;
void RecordRefresh(int redraw)
{
    EXPECT_EQ(redraw, 1);
    EXPECT_EQ(currentScanline, 100);
    refreshDots.push_back(FrameDot());
}

TEST_F(PpuFrame, OpenPpuViewerIsRefreshedAtItsLineOfDrawnFrames)
{
    hostServices.PpuView_Refresh = RecordRefresh;
    ppuViewRefreshLine = 100;
    ppuState.oddFrame = 0;
    refreshDots.clear();
    RunFrame();
    EXPECT_TRUE(refreshDots.empty());        // viewer closed
    ppuViewVisible = 1;
    RunFrame();                              // this frame's pre-render line is short
    RunFrame(1);                             // skipped: nothing
    ppuViewVisible = 0;
    ppuViewRefreshLine = 0;
    ASSERT_EQ(refreshDots.size(), 1u);
    EXPECT_EQ(refreshDots[0], LineStartDot(100, 1));
}

TEST_F(PpuFrame, DrawnFrameReportsDrawnAndLeavesTheScanlineAt240)
{
    EXPECT_EQ(RunFrame(0), 1);
    EXPECT_EQ(currentScanline, 240);
    EXPECT_EQ(ppuRender.output, nullptr);    // no catch-up between frames
}

TEST_F(PpuFrame, ShownLinesFollowTheVideoSystem)
{
    coreSettings.ntscFirstLine = 8;
    coreSettings.ntscLastLine = 231;
    coreSettings.palFirstLine = 0;
    coreSettings.palLastLine = 239;
    Ppu_SetVideoSystem(1);
    EXPECT_EQ(linesPerFrame, 312);
    EXPECT_EQ(coreSettings.firstLine, 0);
    EXPECT_EQ(coreSettings.lastLine, 239);
    Ppu_SetVideoSystem(0);
    EXPECT_EQ(linesPerFrame, 262);
    EXPECT_EQ(coreSettings.firstLine, 8);
    EXPECT_EQ(coreSettings.lastLine, 231);
}

} // namespace
