#pragma once
// The picture unit: its eight registers at $2000-$2007 (repeated up to $3FFF) and the
// sprite DMA port at $4014, its palette and sprite memories (pattern and nametable memory
// are reached through the cartridge page maps, core/cart.h), the frame loop that runs the
// processor in slices of PPU dots and calls the boards' hooks at fixed dots of each line,
// and the renderer that draws the background lazily, tile by tile, up to the processor's
// present time and the sprites once per line.
//
// Time: a line has dots 0-340; the rendering of line L begins at dot 325 of line L-1. A
// frame starts at line 240 (post-render), sets the vertical-blank flag 341 dots in and
// requests the NMI 12 dots later, ends its vertical blank at dot 0 of the pre-render line
// and renders lines 0-239.

#include <cstdint>

#include "core/state.h"
#include "cpu/cpu.h"

// The registers and the latches behind them. Save-state entries in section 3.
struct PpuState {
    uint8_t ctrl;                            // $2000: 0-1 nametable, 2 increment 32, 3 sprite
                                             // table $1000, 4 background table $1000, 5 8x16
                                             // sprites, 7 NMI at vertical blank
    uint8_t mask;                            // $2001: 0 greyscale, 1 background left 8, 2
                                             // sprites left 8, 3 background, 4 sprites, 5-7
                                             // emphasis
    uint8_t status;                          // 5 overflow, 6 sprite 0 hit, 7 vertical blank
    uint8_t oamAddr;                         // $2003
    uint8_t oamWriteCounter;                 // first writes after $2003 land in bytes 0-7
    uint16_t vramAddr;                       // v: 0-4 coarse X, 5-9 coarse Y, 10-11 nametable,
                                             // 12-14 fine Y (never masked: only these bits count)
    uint16_t tempAddr;                       // t, same layout
    uint8_t fineX;                           // 0-7
    uint8_t writeToggle;                     // 0: next $2005/$2006 write is the first of a pair
    uint8_t readBuffer;                      // $2007 read buffer
    uint8_t ioLatch;                         // last value written to any register, or the last
                                             // $2002/$2007 result (no decay)
    uint8_t emphasisSeen;                    // mask >> 5 of the last write with emphasis bits
    uint8_t oddFrame;                        // toggles every frame
    int32_t warmupFrames;                    // dead frames still to run after power or reset
};
extern PpuState ppuState;

// 32 six-bit colour numbers: 0-15 background palettes, 16-31 sprite palettes. Entries 0,
// 4, 8 and 12 always hold the backdrop; 16, 20, 24 and 28 are never written. Not readable
// by the processor. Save-state entry "PRAM".
extern uint8_t PaletteRam[32];
// 64 sprites of {Y, tile, attributes, X}. Save-state entry "SPRA".
extern uint8_t SpriteRam[256];

// Hook slots; each is null unless the loaded game's board or an input device needs it,
// and is tested before every call. Core_ClearGameHooks clears the first four.
//
// Every address the PPU puts on its bus: the new address of a second $2006 write, the
// address of a $2007 access (before and after a read, after a write), each background
// tile's name, pattern and next-name addresses (not on the MMC5 paths), each sprite
// fetch of the line evaluation (8 pairs of $2000 and a pattern address, dummies included)
// and the pre-render line's 42 pairs and copied address. Boards watch address lines (A12)
// with it.
extern void (*PpuAddressHook)(uint32_t address);
// Once per rendered line for scanline counters: dot 266 (dot 325 when set during the
// line), and at dot 256 of the pre-render line; not called while both pattern tables are
// at $1000 with 8x8 sprites.
extern void (*LineIrqHook)(void);
// Set with LineIrqHook by a board whose scanline clock may wait for the processor like the
// steps below (Ppu_TakeDueSteps): true while the clock, made now, could not raise the IRQ.
// The board's writes that change what the clock will do call Ppu_BeforeClockWrite first
// (a clock due by then goes before the write) and Ppu_AfterClockWrite after the change (a
// waiting clock that may now raise the IRQ ends the processor's slice at its cycle).
extern bool (*LineIrqQuietHook)(void);
void Ppu_BeforeClockWrite(void);
void Ppu_AfterClockWrite(void);
// Once per rendered line at the line's end (dot 325), and on the pre-render line.
extern void (*LineEndHook)(void);
// After each background catch-up and at each line start (then with nulls and zeros):
// the line's pixels, the sprite pixels of the line (or null), the line's start time in
// master units and the pixels drawn so far. Light guns sense the picture with it.
extern void (*InputLineHook)(uint8_t *line, uint8_t *spriteLine, int32_t lineStartTime,
                             int32_t pixelsDone);

// The visible line being drawn (0-239), 240 after the last one; boards and light guns
// read it.
extern int32_t currentScanline;
// 262 on NTSC, 312 on PAL (Ppu_SetVideoSystem).
extern int32_t linesPerFrame;
// Drawn lines per emphasis value of the current frame (entries 1-6 decide the frame's
// dominant partial emphasis and are reset every frame).
extern int32_t EmphasisLineCounts[8];

// What the MMC5 board publishes for the renderer and the frame loop. The paths that use
// it run only while `present` is set and the Game Genie menu is not running. The board
// fills it; Core_ClearGameHooks clears `present`, Cart_ResetMaps points both pattern maps
// at the unmapped page.
struct Mmc5PpuLinkRecord {
    int32_t present;
    uint8_t splitControl;                    // $5200: 7 split on, 6 split on the right, 0-4
                                             // boundary tile
    uint8_t splitRowOffset;                  // $5201 >> 3
    uint8_t splitBank;                       // $5202 & $3F, a 4 KiB bank of CHR chip 0
    uint8_t exramMode;                       // $5104 & 3; 1 = extended attributes
    uint8_t *exram;                          // 1 KiB
    uint8_t *chr0;                           // CHR chip 0
    uint32_t chr0Mask4K;                     // its 4 KiB bank mask
    // 1 KiB pattern pages for sprites and for the background: each entry points at the
    // page's first byte (index with address & $3FF).
    uint8_t *spritePatternMap[8];
    uint8_t *backgroundPatternMap[8];
};
extern Mmc5PpuLinkRecord Mmc5PpuLink;

// Save-state section 3: "NTAR" "PRAM" "SPRA" "PPUR" "KOOK" "DEAD" "PSPL" "XOFF" "VTOG"
// "RADD" "TADD" "VBUF" "PGEN"; ends with a null row. Ppu_BeforeStateSave fills the
// serialised copies, Ppu_AfterStateLoad takes them back (field by field, never by memory
// layout) and brings every value a state file may hold out of range back into the range
// the renderer and the frame loop rely on (the version is not needed yet).
extern StateEntry PpuStateEntries[];
void Ppu_BeforeStateSave(void);
void Ppu_AfterStateLoad(int version);

// Register handlers, installed by Ppu_Power at every address $2000-$3FFF (register =
// address & 7) and $4014. Every read and every write that can change the picture first
// catches the renderer up. The reads honour debugPeekActive.
uint8_t Ppu_ReadOpenBus(uint32_t a);          // $2000 $2001 $2003-$2006: the I/O latch
uint8_t Ppu_ReadStatus(uint32_t a);           // $2002
uint8_t Ppu_ReadData(uint32_t a);             // $2007
void Ppu_WriteCtrl(uint32_t a, uint8_t v);    // $2000
void Ppu_WriteMask(uint32_t a, uint8_t v);    // $2001
void Ppu_WriteStatus(uint32_t a, uint8_t v);  // $2002: only the latch
void Ppu_WriteOamAddr(uint32_t a, uint8_t v); // $2003
void Ppu_WriteOamData(uint32_t a, uint8_t v); // $2004
void Ppu_WriteScroll(uint32_t a, uint8_t v);  // $2005
void Ppu_WriteAddr(uint32_t a, uint8_t v);    // $2006
void Ppu_WriteData(uint32_t a, uint8_t v);    // $2007
// The handlers above by register ($2000 + n, mirrored every 8 bytes up to $3FFF).
extern const ReadHandler PpuRegisterReaders[8];
extern const WriteHandler PpuRegisterWriters[8];
void Ppu_SpriteDma(uint32_t a, uint8_t v);    // $4014: 256 DMA reads and $2004 writes

// Once at core start: the renderer's expansion tables.
void Ppu_Init(void);
// Every power-on: nametable, palette and sprite memory cleared, Ppu_Reset, handlers
// installed.
void Ppu_Power(void);
// Power-on and soft reset: registers and latches cleared, two warm-up frames.
void Ppu_Reset(void);
// Line count and the shown lines of the video system (pal non-zero: PAL).
void Ppu_SetVideoSystem(int pal);

// One frame, called once per frame by Core_EmulateFrame: 1 when drawn, 0 when skip is
// non-zero (warm-up and NSF frames follow skip too). Ends with Video_FinishFrame, or
// Video_SkipFrameOverlays when skipped.
int Ppu_RunFrame(int skip);
// Draws the current line's background up to the processor's present time, so that what
// is due is drawn with the state before a change. Every PPU register write that changes
// the picture, every character and nametable mapping change and every light-gun read
// calls it first. Nothing while debugPeekActive is set or between lines.
void Ppu_CatchUp(void);
// The same for a register read (`status` 1 for $2002): a read whose value cannot depend on
// how far the line is drawn (an open-bus register, or $2002 while sprite 0 cannot hit on
// the line) leaves the drawing to the next catch-up when nothing else can see it happen
// (no address hook, MMC5 or light gun). What such reads would have drawn is drawn before
// a $2007 write, the one change made without a catch-up of its own.
void Ppu_CatchUpForRead(int status);
void Ppu_DrawDeferred(void);
// Steps of the frame loop left waiting for the processor instead of ending a slice there
// (the emphasis count of dot 0, the line's work of dot 256 without a scanline counter, the
// horizontal reload of dot 262, a quiet scanline clock of dot 266): each is due from the
// first instruction fetched at or after its cycle, where the slice would have ended.
// Every access whose effect the steps depend on or change takes the due ones first: the
// $2000, $2001, $2004, $2005, $2006 and $2007 handlers, every catch-up (so every $2002 read
// that can see the line's work, every character and nametable mapping change) and the
// board's writes that change what its clock does; the frame loop takes the rest after the
// slice. ppuDueCycle is the earliest such cycle, INT32_MAX when nothing waits.
// In a frame without a scanline counter, line-end hook, light gun or picture unit viewer,
// whole lines wait: the processor runs the 240 lines in one slice, and every line's end
// (its sprites drawn, the next line begun) is a step too. currentScanline is then the
// renderer's line: a handler that looks at it takes the due steps first.
extern int32_t ppuDueCycle;
void Ppu_TakeDueSteps(void);
// The check those accesses make first.
inline void Ppu_StepsDue(void)
{
    if (cpuInstructionStart >= ppuDueCycle)
        Ppu_TakeDueSteps();
}
// Starts a line whose pixels go to the given frame buffer row, pendingDots dots before
// the processor's time plus what it has left to run (dots the frame loop has not handed
// to it yet).
void Ppu_BeginLine(uint8_t *line, int32_t pendingDots = 0);

// The current line's background up to the dot (dot 16 = pixel 0, 272 = the line's end).
void Ppu_RenderBackground(int32_t dot);
// Sprite 0 hit test for the pixels due by the dot.
void Ppu_CheckSprite0Hit(int32_t dot);
// The vertical increment of vramAddr (only while rendering is on).
void Ppu_IncrementVertical(void);
// Sprite limit per line: 64 when noLimit is non-zero, else 8.
void Ppu_SetSpriteLimit(int noLimit);
// For each argument: negative leaves the flag, 2 toggles it, other values set it to
// (value != 0).
void Ppu_SetLayerHiding(int hideSprites, int hideBackground);

// ---- Between the frame loop and the renderer (core/ppu/ppu_frame.cpp, core/ppu/ppu_render.cpp).

// One sprite found for the next line.
struct SpriteLineEntry {
    uint8_t low, high;                       // pattern bytes of the sprite's row
    uint8_t attributes;
    uint8_t x;
};

// The renderer's line state; not saved (a state is taken between frames).
struct PpuRenderState {
    uint8_t *lineBase;                       // frame buffer row being drawn
    uint8_t *output;                         // next pixel; null between a line's end and the
                                             // next line start (catch-ups then do nothing)
    int32_t lineStartTime;                   // master units: cpuTimestamp * 48 + budget
    int32_t tilesDone;                       // tile fetches done on this line (0-34)
    int32_t verticalPending;                 // the line's vertical increment is still due
    uint32_t shiftLow, shiftHigh;            // bits 8-15 the older of the last two tiles
    uint32_t attributePair;                  // bits 2-3 newest tile, 0-1 the one before
    int32_t busy;                            // a hooked background call is running
    SpriteLineEntry sprites[64];
    int32_t spriteCount;
    int32_t sprite0Listed;
    int32_t spriteLineValid;                 // spriteLine holds the current line's sprites
    int32_t sprite0X;                        // 256: no hit possible on this line
    uint8_t sprite0Mask;                     // opaque pixels of sprite 0, bit 7 leftmost
    int32_t spriteLimit;                     // 8, or 64 with the limit off
    int32_t hideSprites, hideBackground;
    uint32_t spriteRamVersion;               // changes with every write to sprite memory
                                             // through $2004 and at every frame start
    // 0x80 = no sprite pixel, else the colour with bit 6 set for behind-background; 8
    // spare bytes take the pixels of sprites past X = 248.
    alignas(8) uint8_t spriteLine[256 + 8];
};
extern PpuRenderState ppuRender;

// Rendering is on while the background or the sprites are shown.
inline bool Ppu_RenderingOn(void)
{
    return (ppuState.mask & 0x18) != 0;
}
// The MMC5 paths are used while the board is present and the Game Genie menu is not
// running.
bool Ppu_Mmc5PathsActive(void);
// Frame loop steps of the renderer: line finishing (hiding, sprite composition,
// greyscale, emphasis bits), sprite evaluation for the line after `line` at dot 256, and
// drawing the found sprites into the sprite line at dot 325.
void Ppu_FinishLine(void);
void Ppu_EvaluateSprites(int32_t line);
void Ppu_DrawSprites(void);
// Forgets the renderer's gathered copies of pattern tables whose pages lie apart (at every
// frame start and at every pattern write through $2007).
void Ppu_DropGatheredTables(void);
// The renderer's memory of whole background lines: forgotten when pattern memory is set
// from outside (power-on, a state load); $2007 writes to pattern pages are noted as they
// happen.
void Ppu_ForgetLines(void);
void Ppu_NotePatternWrite(void);
