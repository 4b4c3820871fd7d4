// The frame loop: runs the processor in slices of PPU dots, raises the vertical blank
// and the NMI, renders the 240 visible lines (background by catch-up, sprites at fixed
// dots) and calls the boards' and the input devices' hook slots at their dots.
//
// A frame starts at line 240 (post-render) and lasts linesPerFrame x 341 dots, one dot
// less every other frame (the pre-render line's odd-frame dot, skipped on both systems
// and whether or not rendering is on).
#include <cstring>

#include "boards/nintendo/mmc5.h"
#include "formats/nsf.h"
#include "core/driver.h"
#include "core/genie.h"
#include "core/host.h"
#include "core/ppu/palette.h"
#include "core/ppu/ppu.h"
#include "core/ppu/video.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

void (*PpuAddressHook)(uint32_t address);
void (*LineIrqHook)(void);
bool (*LineIrqQuietHook)(void);
void (*LineEndHook)(void);
void (*InputLineHook)(uint8_t *line, uint8_t *spriteLine, int32_t lineStartTime,
                      int32_t pixelsDone);
int32_t currentScanline = 240;
int32_t linesPerFrame = 262;
int32_t EmphasisLineCounts[8];
Mmc5PpuLinkRecord Mmc5PpuLink;

// The vertical blank ends at dot 0 of the pre-render line: the frame's dots minus the
// post-render line, the 12 dots before the NMI and the 241 lines from pre-render to the
// end of line 239 (82,534 = 242 x 341 + 12).
static constexpr int32_t VBLANK_TAIL_DOTS = 82534;
static constexpr int32_t VISIBLE_DOTS = 240 * 341;

bool Ppu_Mmc5PathsActive(void)
{
    return Mmc5PpuLink.present && gameGenieMode != 1;
}

void Ppu_SetVideoSystem(int pal)
{
    linesPerFrame = pal ? 312 : 262;
    coreSettings.firstLine = pal ? coreSettings.palFirstLine : coreSettings.ntscFirstLine;
    coreSettings.lastLine = pal ? coreSettings.palLastLine : coreSettings.ntscLastLine;
}

void Ppu_CatchUp(void)
{
    // A waiting step due by now goes first (the line's work may be one).
    Ppu_StepsDue();
    if (debugPeekActive || !ppuRender.output)
        return;
    uint32_t elapsed = (uint32_t)(cpuTimestamp * CPU_CYCLE_UNITS - ppuRender.lineStartTime);
    uint32_t dot = Cpu_DotsIn(elapsed);
    // Everything past the line's end renders the same.
    Ppu_RenderBackground(dot > 272 ? 272 : (int32_t)dot);
}

// The dot up to which reads left the current line's drawing to the next catch-up; -1
// when none did.
static int32_t ppuDeferredDot = -1;

void Ppu_CatchUpForRead(int status)
{
    // Steps due go first here too: with lines waiting, the line the renderer is on may
    // lie well behind the processor (or be finished, with the next one not begun).
    Ppu_StepsDue();
    if (debugPeekActive || !ppuRender.output)
        return;
    const PpuRenderState &r = ppuRender;
    if (!coreLiteralPaths && !PpuAddressHook && !Mmc5PpuLink.present && !InputLineHook &&
        (!status || r.sprite0X == 256 || (ppuState.status & 0x40))) {
        uint32_t elapsed = (uint32_t)(cpuTimestamp * CPU_CYCLE_UNITS - r.lineStartTime);
        uint32_t dot = Cpu_DotsIn(elapsed);
        if (dot < 256) {
            if ((int32_t)dot > ppuDeferredDot)
                ppuDeferredDot = (int32_t)dot;
            return;
        }
    }
    Ppu_CatchUp();
}

void Ppu_DrawDeferred(void)
{
    if (ppuDeferredDot >= 0 && !debugPeekActive) {
        Ppu_RenderBackground(ppuDeferredDot);
        ppuDeferredDot = -1;
    }
}

// A line's start at `startTime` (master units), nothing drawn yet.
static void Ppu_StartLine(uint8_t *line, int32_t startTime)
{
    ppuDeferredDot = -1;
    PpuRenderState &r = ppuRender;
    // 0xFF carries the backdrop bit: pixels not drawn yet can never make a sprite 0 hit.
    for (int i = 0; i < 256; i++)
        line[i] = 0xFF;
    if (InputLineHook)
        InputLineHook(nullptr, nullptr, 0, 0);
    r.lineBase = line;
    r.output = line;
    r.tilesDone = 0;
    r.lineStartTime = startTime;
}

void Ppu_BeginLine(uint8_t *line, int32_t pendingDots)
{
    PpuRenderState &r = ppuRender;
    const int32_t owed = cpuState.budget + pendingDots * cpuDotUnits;
    Ppu_StartLine(line, cpuTimestamp * CPU_CYCLE_UNITS + owed);
    r.verticalPending = 0;
    // The processor's time lies -owed past the line start; tiles are due there only when
    // it overdrew by eight dots or more (an instruction, usually a sprite DMA). With dots
    // still to run it has not reached the line. Tiles due within the line's first 256 dots
    // are left to the next catch-up where a read's would be, so that the line is still
    // drawn in one call (and found in the line memory) when nothing comes between.
    if (owed < 0 && 0u - (uint32_t)owed >= 8u * (uint32_t)cpuDotUnits)
        Ppu_CatchUpForRead(0);
    r.verticalPending = 1;
}

static inline bool Ppu_LineIrqWanted(void)
{
    // Both pattern tables at $1000 with 8x8 sprites: A12 never falls, no scanline clock.
    return LineIrqHook && Ppu_RenderingOn() && (ppuState.ctrl & 0x38) != 0x18;
}

static int Ppu_FinishFrame(int skip)
{
    if (skip) {
        Video_SkipFrameOverlays();
        return 0;
    }
    Video_FinishFrame();
    return 1;
}

static void Ppu_RunSkippedLines(void)
{
    // No line is drawn here (line 0 only by catch-up): the flags are set where a drawn
    // frame would most likely set them.
    ppuState.status |= 0x20;
    int32_t y = SpriteRam[0] + 1;
    if (LineIrqHook) {
        Cpu_Run(256);
        currentScanline = 0;
        for (int32_t line = 0; line < 240; line++) {
            if (Ppu_RenderingOn() && LineIrqHook)
                LineIrqHook();
            if (line == y && (ppuState.mask & 0x10))
                ppuState.status |= 0x40;
            Cpu_Run(line == 239 ? 85 : 341);
            currentScanline++;
        }
    } else if (y > 239) {
        Cpu_Run(VISIBLE_DOTS);
    } else {
        Cpu_Run(y * 341);
        if (ppuState.mask & 0x10)
            ppuState.status |= 0x40;
        Cpu_Run((240 - y) * 341);
    }
}

// Whether the frame loop may join the next slice of `dots` to the one after it, doing
// what lies between them first: the processor would spend the slice in a polling loop that
// sees nothing of the picture unit, and no board acts on what is done there (the MMC5 at
// line starts, a board watching the picture unit's fetches, whose counters may raise an
// IRQ at dot 256).
static inline bool Ppu_CpuIdlesThrough(int32_t dots)
{
    return !coreLiteralPaths && !Mmc5PpuLink.present && !PpuAddressHook &&
           Cpu_IdlesThrough(dots);
}

int32_t ppuDueCycle = INT32_MAX;
static int32_t ppuLineWorkCycle = INT32_MAX, ppuReloadCycle = INT32_MAX;
static int32_t ppuClockCycle = INT32_MAX, ppuCountCycle = INT32_MAX;
// With all of the frame's lines waiting (Ppu_RunLinesWaiting): dot 325 of the line the
// renderer is on, and the master units at line 0's dot 325, where line 1 begins (all the
// lines' dots follow from it).
static int32_t ppuLineEndCycle = INT32_MAX;
static int32_t ppuLinesStart;
// The cycles where lines 1-239 begin (INT32_MAX after them), and the processor's time
// where the slices ending there would have ended (Cpu_WatchBoundaries).
static int32_t ppuLineStartCycles[240];
static int32_t ppuLineStartTimes[239];
// The waiting clock is the line's only when the line's work, waiting before it, finds the
// counters clocked (Ppu_LineIrqWanted at dot 256); ppuClockWanted is what it found.
static bool ppuClockUndecided, ppuClockWanted;

// Whether the frame loop may leave a step waiting: not on the literal paths, not in the
// hooked loop (whose hooks may look at the registers at any instruction), and no board
// that follows the picture unit's addresses or lines.
static inline bool Ppu_StepsMayWait(void)
{
    return !coreLiteralPaths && !Mmc5PpuLink.present && !PpuAddressHook &&
           Cpu_Run == Cpu_RunFast;
}

// Whether the line's scanline clock may wait too: the board says the clock cannot raise
// the IRQ as things stand.
static inline bool Ppu_LineClockQuiet(void)
{
    return LineIrqQuietHook && LineIrqQuietHook();
}

// Whether the work of dot 256 may wait as well: no scanline counter, or one whose clock
// cannot raise the IRQ as things stand; no light gun following the drawing and no picture
// unit viewer.
static inline bool Ppu_LineWorkMayWait(void)
{
    return Ppu_StepsMayWait() && !InputLineHook && !ppuViewVisible &&
           (!LineIrqHook || Ppu_LineClockQuiet());
}

// The first cycle at which an instruction would start after the next Cpu_Run(dots): it
// runs instructions while the budget is above 0.
static inline int32_t Ppu_CycleAfter(int32_t dots)
{
    int32_t units = cpuTimestamp * CPU_CYCLE_UNITS + cpuState.budget + dots * cpuDotUnits;
    return units <= 0 ? 0 : Cpu_EndCycle(units);
}

static inline void Ppu_ReloadHorizontal(void)
{
    if (Ppu_RenderingOn())
        ppuState.vramAddr =
            (uint16_t)((ppuState.vramAddr & 0xFBE0) | (ppuState.tempAddr & 0x041F));
}

static inline void Ppu_CountEmphasis(void)
{
    EmphasisLineCounts[ppuState.emphasisSeen & 7]++;
}

// Dot 256: the rest of the line's background, the vertical increment, the sprite 0 hit
// test, the finished line and the next line's sprites.
static __attribute__((noinline, flatten)) void Ppu_LineWork(void)
{
    PpuRenderState &r = ppuRender;
    Ppu_RenderBackground(272);
    if (r.verticalPending) {
        Ppu_IncrementVertical();
        r.verticalPending = 0;
    }
    Ppu_CheckSprite0Hit(272);
    r.output = nullptr;
    Ppu_FinishLine();
    if (Ppu_RenderingOn())
        Ppu_EvaluateSprites(currentScanline);
    if (ppuClockUndecided) {
        ppuClockUndecided = false;
        ppuClockWanted = Ppu_LineIrqWanted();
        if (!ppuClockWanted)
            ppuClockCycle = INT32_MAX;
    }
}

// The cycle of the dot `dots` after line 0's dot 325 as Ppu_CycleAfter gives it, in a
// frame whose lines all wait.
static inline int32_t Ppu_WaitingLineCycle(int32_t dots)
{
    const int32_t units = ppuLinesStart + dots * cpuDotUnits;
    return units <= 0 ? 0 : Cpu_EndCycle(units);
}

// Dot 325 of a line in a frame whose lines all wait: what the frame loop does there (the
// sprites drawn for the next line, which begins), and the next line's own steps left
// waiting, at the dots where the frame loop's slices would have ended.
static void Ppu_EndWaitingLine(void)
{
    if (ppuState.mask & 0x10)
        Ppu_DrawSprites();
    currentScanline++;
    if (currentScanline > 239)
        return;
    // Line n >= 1 begins 341 x (n - 1) dots after dot 325 of line 0; its dot 0 (the emphasis
    // count) comes 16 dots later, dot 256 at 272, 262 at 278 and its own dot 325 at 341.
    const int32_t start = 341 * (currentScanline - 1);
    const int32_t startTime = ppuLinesStart + start * cpuDotUnits;
    Ppu_StartLine(FrameBuffer + currentScanline * FRAME_STRIDE, startTime);
    // As Ppu_BeginLine at the end of a slice: tiles due by the processor's time there, when
    // it overdrew by eight dots or more, are drawn, or left to the next catch-up as a
    // read's would be (the reads' conditions hold while lines wait).
    PpuRenderState &r = ppuRender;
    r.verticalPending = 0;
    const uint32_t overdrawn =
        (uint32_t)(ppuLineStartTimes[currentScanline - 1] * CPU_CYCLE_UNITS - startTime);
    if ((int32_t)overdrawn >= 8 * cpuDotUnits) {
        const int32_t dot = (int32_t)Cpu_DotsIn(overdrawn);
        if (dot < 256)
            ppuDeferredDot = dot;
        else
            Ppu_RenderBackground(dot > 272 ? 272 : dot);
    }
    r.verticalPending = 1;
    ppuCountCycle = Ppu_WaitingLineCycle(start + 16);
    ppuLineWorkCycle = Ppu_WaitingLineCycle(start + 272);
    ppuReloadCycle = Ppu_WaitingLineCycle(start + 278);
    // Its dot 325 is where the next line begins (past the table for line 239).
    ppuLineEndCycle = currentScanline < 239 ? ppuLineStartCycles[currentScanline]
                                            : Ppu_WaitingLineCycle(start + 341);
}

// The waiting steps due by cycle `by`, in their order.
static inline __attribute__((always_inline)) void Ppu_TakeStepsBy(int32_t by)
{
    for (;;) {
        if (ppuCountCycle <= by) {
            ppuCountCycle = INT32_MAX;
            Ppu_CountEmphasis();
        }
        if (ppuLineWorkCycle <= by) {
            ppuLineWorkCycle = INT32_MAX;
            Ppu_LineWork();
        }
        if (ppuReloadCycle <= by) {
            ppuReloadCycle = INT32_MAX;
            Ppu_ReloadHorizontal();
        }
        if (ppuClockCycle <= by) {
            ppuClockCycle = INT32_MAX;
            if (LineIrqHook)
                LineIrqHook();
        }
        if (__builtin_expect(ppuLineEndCycle > by, 1))
            break;
        ppuLineEndCycle = INT32_MAX;
        Ppu_EndWaitingLine();
    }
    int32_t due = ppuLineWorkCycle < ppuReloadCycle ? ppuLineWorkCycle : ppuReloadCycle;
    due = due < ppuClockCycle ? due : ppuClockCycle;
    due = due < ppuLineEndCycle ? due : ppuLineEndCycle;
    ppuDueCycle = due < ppuCountCycle ? due : ppuCountCycle;
}

void Ppu_TakeDueSteps(void)
{
    if (!debugPeekActive)
        Ppu_TakeStepsBy(cpuInstructionStart);
}

void Ppu_BeforeClockWrite(void)
{
    Ppu_StepsDue();
}

// A waiting clock that may now raise the IRQ ends the processor's slice at its cycle
// (where the line's work, due before it, decides first whether it comes).
void Ppu_AfterClockWrite(void)
{
    if (ppuClockCycle != INT32_MAX && !Ppu_LineClockQuiet())
        Cpu_EndSliceAt(ppuClockCycle);
}

// After the slice: a step no register access took is taken now, as at its dot. The same
// as Ppu_TakeStepsBy(INT32_MAX - 1) without working out a next due cycle (this runs after
// every slice, where that costs as much as the rest).
static inline void Ppu_TakeWaitingSteps(void)
{
    if (ppuDueCycle == INT32_MAX)
        return;
    ppuDueCycle = INT32_MAX;
    do {
        if (ppuCountCycle != INT32_MAX) {
            ppuCountCycle = INT32_MAX;
            Ppu_CountEmphasis();
        }
        if (ppuLineWorkCycle != INT32_MAX) {
            ppuLineWorkCycle = INT32_MAX;
            Ppu_LineWork();
        }
        if (ppuReloadCycle != INT32_MAX) {
            ppuReloadCycle = INT32_MAX;
            Ppu_ReloadHorizontal();
        }
        if (ppuClockCycle != INT32_MAX) {
            ppuClockCycle = INT32_MAX;
            if (LineIrqHook)
                LineIrqHook();
        }
        if (ppuLineEndCycle == INT32_MAX)
            break;
        ppuLineEndCycle = INT32_MAX;
        Ppu_EndWaitingLine();
    } while (true);
}

// A slice with the scanline clock waiting: a write that lets the clock raise the IRQ ends
// the slice at the clock's cycle, which is then taken before the rest of the slice runs.
static void Ppu_RunWithClockWaiting(int32_t dots)
{
    Cpu_Run(dots);
    while (cpuState.budget > 0) {            // ended early
        Ppu_TakeStepsBy(cpuTimestamp);
        Cpu_Run(0);
    }
    Ppu_TakeWaitingSteps();
}

// From dot 256 to dot 325, the line's work done: the horizontal reload at dot 262; the
// scanline counters see A12 rise at dot 266. A reload left waiting is taken by the first
// register access that needs it, and so is a clock that cannot raise the IRQ.
static inline __attribute__((always_inline)) void Ppu_FinishLineEnd(bool whole)
{
    if (!whole && Ppu_LineIrqWanted() && Ppu_StepsMayWait() && Ppu_LineClockQuiet()) {
        ppuDueCycle = ppuReloadCycle = Ppu_CycleAfter(6);
        ppuClockCycle = Ppu_CycleAfter(10);
        Ppu_RunWithClockWaiting(69);     // dot 325
    } else if (!whole && Ppu_LineIrqWanted()) {
        if (Ppu_StepsMayWait()) {
            ppuDueCycle = ppuReloadCycle = Ppu_CycleAfter(6);
            Cpu_Run(10);
            Ppu_TakeWaitingSteps();
        } else {
            Cpu_Run(6);
            Ppu_ReloadHorizontal();
            Cpu_Run(4);
        }
        if (LineIrqHook)
            LineIrqHook();
        Cpu_Run(59);                     // dot 325
    } else if (!whole && Ppu_StepsMayWait()) {
        ppuDueCycle = ppuReloadCycle = Ppu_CycleAfter(6);
        Cpu_Run(69);                     // dot 325
        Ppu_TakeWaitingSteps();
        if (Ppu_LineIrqWanted())
            LineIrqHook();
    } else {
        // Likewise the reload, when the processor polls memory up to it.
        bool joined = whole || Ppu_CpuIdlesThrough(6);
        if (!joined)
            Cpu_Run(6);
        Ppu_ReloadHorizontal();
        if (!whole)
            Cpu_Run(joined ? 69 : 63);   // dot 325
        // A hook installed during the line still gets this line's call.
        if (Ppu_LineIrqWanted())
            LineIrqHook();
    }
}

// Whether a line the processor idles through (polling memory) may leave its slice to the
// next line's: nothing done at the line's end looks at the processor's time or can raise
// an interrupt (a board's line-end hook, the light gun, the picture unit viewer), and a
// line follows in this loop. The joined slice runs the lines' cycles at once, after their
// picture work, which the polling loop cannot see.
static inline bool Ppu_MayJoinLine(int32_t line)
{
    return line < 239 && !LineEndHook && !InputLineHook && !ppuViewVisible;
}

// Whether all of the frame's lines may wait for the processor, which then runs them in one
// slice: every step of the frame loop may wait (see Ppu_StepsMayWait), and there is no
// scanline counter, no board acting at line ends, no light gun and no picture unit viewer.
// Every access that sees or changes what the lines' steps do takes the due ones first, as
// with one line's steps; nothing else can see when they are taken.
static inline bool Ppu_LinesMayWait(void)
{
    return Ppu_StepsMayWait() && !LineIrqHook && !LineEndHook && !InputLineHook &&
           !ppuViewVisible;
}

// The 240 lines in one slice of the processor, their steps left waiting: each line's end
// (dot 325) begins the next line and leaves its steps waiting in turn, at the cycles where
// the frame loop's slices line by line would have ended.
static void Ppu_RunLinesWaiting(void)
{
    Ppu_CountEmphasis();                     // line 0's dot 0
    // Line 0 runs 325 dots to its dot 325; its dot 325 is then where line 1 begins.
    ppuLinesStart = cpuTimestamp * CPU_CYCLE_UNITS + cpuState.budget + 325 * cpuDotUnits;
    ppuLineWorkCycle = Ppu_WaitingLineCycle(256 - 325);
    ppuReloadCycle = Ppu_WaitingLineCycle(262 - 325);
    ppuLineEndCycle = Ppu_WaitingLineCycle(0);
    ppuDueCycle = ppuLineWorkCycle;
    for (int32_t line = 1; line <= 239; line++)
        ppuLineStartCycles[line - 1] = Ppu_WaitingLineCycle(341 * (line - 1));
    ppuLineStartCycles[239] = INT32_MAX;
    Cpu_WatchBoundaries(ppuLineStartCycles, ppuLineStartTimes);
    Cpu_Run(VISIBLE_DOTS);
    Cpu_EndBoundaryWatch();
    Ppu_TakeWaitingSteps();
}

// The lines in slices of at most one line each, the steps that may wait left waiting
// within a line.
static void Ppu_RunLinesInSlices(void)
{
    int32_t carried = 0;                     // dots not run yet: joined to the next slice
    for (int32_t line = 0; line < 240; line++) {
        if (ppuCountCycle == INT32_MAX)
            Ppu_CountEmphasis();
        if (ppuViewVisible && line == ppuViewRefreshLine && hostServices.PpuView_Refresh)
            hostServices.PpuView_Refresh(1);
        if (Mmc5PpuLink.present && Ppu_RenderingOn())
            Mmc5_ClockScanline(line);

        // While the processor only polls memory, nothing done at dots 256, 262 and 266
        // can reach it (when the scanline clock cannot raise the IRQ): it runs to dot 325
        // in one slice, and they are done after it.
        const bool whole = Ppu_CpuIdlesThrough(carried + 325) &&
                           (!Ppu_LineIrqWanted() || Ppu_LineClockQuiet());
        if (!whole && Ppu_LineWorkMayWait()) {
            // Otherwise the work of dot 256, the horizontal reload of dot 262 and a clock
            // of dot 266 that cannot raise the IRQ may wait for the processor too: the
            // line runs to dot 325 in one slice.
            ppuLineWorkCycle = Ppu_CycleAfter(carried + 256);
            ppuReloadCycle = Ppu_CycleAfter(carried + 262);
            if (ppuLineWorkCycle < ppuDueCycle)
                ppuDueCycle = ppuLineWorkCycle;
            if (LineIrqHook) {
                // The clock of dot 266, if the line's work finds the counters clocked.
                ppuClockCycle = Ppu_CycleAfter(carried + 266);
                ppuClockUndecided = true;
                Ppu_RunWithClockWaiting(carried + 325);  // dot 325
                // Counters not clocked at dot 256 see the line's end when they are now.
                if (!ppuClockWanted && Ppu_LineIrqWanted())
                    LineIrqHook();
            } else {
                Cpu_Run(carried + 325);      // dot 325
                Ppu_TakeWaitingSteps();
            }
            carried = 0;
        } else {
            if (whole && Ppu_MayJoinLine(line)) {
                carried += 325;              // dot 325, run with the next line
            } else {
                Cpu_Run(carried + (whole ? 325 : 256));  // dot 256 (325)
                carried = 0;
            }
            Ppu_TakeWaitingSteps();
            Ppu_LineWork();
            Ppu_FinishLineEnd(whole);
        }

        if (ppuState.mask & 0x10)
            Ppu_DrawSprites();
        if (LineEndHook && Ppu_RenderingOn())
            LineEndHook();

        currentScanline++;
        if (currentScanline <= 239)
            Ppu_BeginLine(FrameBuffer + currentScanline * FRAME_STRIDE, carried);
        // Dot 0 of the next line; joined to its first slice while the processor only
        // polls memory, or with the line's emphasis count left waiting.
        if (line < 239 && Ppu_StepsMayWait() && !ppuViewVisible) {
            ppuDueCycle = ppuCountCycle = Ppu_CycleAfter(carried + 16);
            carried += 16;
        } else if (line < 239 && Ppu_CpuIdlesThrough(carried + 16)) {
            carried += 16;
        } else {
            Cpu_Run(carried + 16);
            carried = 0;
        }
    }
}

static void Ppu_RunDrawnLines(void)
{
    currentScanline = 0;
    ppuState.emphasisSeen = ppuState.mask >> 5;
    if (Ppu_LinesMayWait() && ppuCountCycle == INT32_MAX && ppuDueCycle == INT32_MAX)
        Ppu_RunLinesWaiting();
    else
        Ppu_RunLinesInSlices();

    if (Mmc5PpuLink.present && Ppu_RenderingOn())
        Mmc5_ClockScanline(240);
    // The frame's dominant partial emphasis picks the host palette's $40 block.
    int32_t emphasis = 0, best = 0;
    for (int32_t e = 1; e <= 6; e++) {
        if (EmphasisLineCounts[e] > best) {
            best = EmphasisLineCounts[e];
            emphasis = e;
        }
    }
    for (int32_t e = 0; e < 8; e++)
        EmphasisLineCounts[e] = 0;
    Palette_SetEmphasis((uint8_t)emphasis, 0);
}

int Ppu_RunFrame(int skip)
{
    PpuRenderState &r = ppuRender;
    Video_BeginFrame(skip || Cpu_Run != Cpu_RunFast);
    Ppu_DropGatheredTables();
    if (ppuState.warmupFrames > 0) {
        // Dead frames after power-on and reset: registers take writes, but there is no
        // vertical blank, no NMI and no picture.
        memset(FrameBuffer, 0x80, FRAME_PICTURE_ROWS * FRAME_STRIDE);
        Cpu_Run(linesPerFrame * 341);
        ppuState.warmupFrames--;
        return Ppu_FinishFrame(skip);
    }

    Cpu_Run(341);                            // line 240

    ppuState.status |= 0x80;
    ppuState.oamAddr = 0;
    ppuState.oamWriteCounter = 0;
    Cpu_Run(12);
    const bool nsf = loadedGame && loadedGame->kind == GAME_KIND_NSF;
    if (nsf)
        Nsf_FrameNmi();
    else if (ppuState.ctrl & 0x80)
        Cpu_RequestNmi();
    Cpu_Run(linesPerFrame * 341 - VBLANK_TAIL_DOTS);

    // Pre-render line.
    ppuState.status &= 0x1F;
    Cpu_Run(256);
    if (Ppu_RenderingOn()) {
        if (Ppu_LineIrqWanted())
            LineIrqHook();
        for (int i = 0; i < 42 && PpuAddressHook; i++) {
            PpuAddressHook(0x2000);
            if (PpuAddressHook)
                PpuAddressHook(0);
        }
        if (LineEndHook)
            LineEndHook();
    }
    Cpu_Run(69);                             // dot 325
    if (Ppu_RenderingOn()) {
        ppuState.vramAddr = ppuState.tempAddr;
        if (PpuAddressHook)
            PpuAddressHook(ppuState.vramAddr & 0x3FFF);
    }
    // Line 0 shows no sprites (that includes no sprite 0 hit from a sprite found for the
    // line below the picture).
    r.spriteCount = 0;
    r.sprite0Listed = 0;
    r.spriteLineValid = 0;
    r.sprite0X = 256;
    // Sprite memory may have been set directly between frames (power-on, a state load).
    r.spriteRamVersion++;
    // Line 0 begins in every frame. A skipped or NSF frame draws no line itself, but line 0
    // stays open, so the first catch-up renders it (its fetches, the light gun's look at
    // it) as in a drawn frame.
    Ppu_BeginLine(FrameBuffer);
    Cpu_Run(16 - (ppuState.oddFrame & 1));
    ppuState.oddFrame ^= 1;

    if (nsf) {
        Cpu_Run(VISIBLE_DOTS);
    } else if (skip) {
        Ppu_RunSkippedLines();
    } else {
        Ppu_RunDrawnLines();
    }
    // Deliberate: a line still open (line 0 of a skipped or NSF frame) ends with its frame
    // instead of at the next frame's line start. The driver folds the frame's time away
    // right after this, so a catch-up in the next vertical blank would find no dot of its
    // own: it would render line 0's remaining tiles there, calling the address hook with
    // fetches no PPU makes in vertical blank and handing the light gun line 0's pixels
    // against a time base that is gone.
    r.output = nullptr;
    return Ppu_FinishFrame(skip);
}
