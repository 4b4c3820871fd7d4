#pragma once
// The "Debugger" (DEBUGGER) and "Memory Viewer" (MEMVIEW) windows, modeless and one of
// each at most, with no owner; the main window's NES > Debugger... opens the first, its
// "&Memory..." button the second.
//
// The debugger shows 25 disassembled lines from the program counter, the registers and
// flags, the three vectors and the breakpoint list; it steps, runs, resets, raises NMI or
// IRQ, edits registers and adds or deletes breakpoints. It pauses the emulation from
// inside the processor's per-instruction hook (or a breakpoint's callback, in the preview
// pass before the instruction acts): the pause is a wait loop that pumps every window's
// events itself while the frame stands half run. Meanwhile debugHoldingFrame is set, so
// that loading, closing, power, reset, state loads and the video system change are
// refused or wait for the frame's end; an exit request resumes the frame at once.
//
// The memory viewer shows 256 bytes of the processor's address space, read without side
// effects, and pokes (through the bus, or straight into the mapped page, ROM included),
// dumps and loads memory (".dmp" files).

#include <cstdint>

#include "cpu/cpu.h"
#include "platform/plat_dlg.h"

// Debugger controls.
enum {
    DBG_CLOSE = 1,
    DBG_CODE = 100,                          // list box of the 25 lines
    DBG_CODE_SCROLL = 101,                   // position p shows code from p + 32768
    DBG_PC = 200,
    DBG_SP = 201,
    DBG_P = 202,
    DBG_A = 210,
    DBG_X = 211,
    DBG_Y = 212,
    DBG_IRQ_VECTOR = 220,
    DBG_NMI_VECTOR = 221,
    DBG_RESET_VECTOR = 222,
    DBG_STEP = 300,
    DBG_RUN = 301,
    DBG_NMI = 302,
    DBG_IRQ = 303,
    DBG_RESET = 310,
    DBG_MEMORY = 311,
    DBG_FLAG_C = 400,                        // the flag box of bit n of P is 400 + n
    DBG_FLAG_Z = 401,
    DBG_FLAG_I = 402,
    DBG_FLAG_D = 403,
    DBG_FLAG_V = 406,
    DBG_FLAG_N = 407,
    DBG_BREAKPOINTS = 510,
    DBG_BP_FIRST = 520,
    DBG_BP_LAST = 521,                       // empty: a one-address breakpoint
    DBG_BP_READ = 530,
    DBG_BP_WRITE = 531,
    DBG_BP_PC_SAME = 532,
    DBG_BP_DELETE = 540,
    DBG_BP_ADD = 541,
};

// Memory viewer controls.
enum {
    MEMVIEW_CLOSE = 1,
    MEMVIEW_TEXT = 100,                      // 16 lines of 16 bytes
    MEMVIEW_SCROLL = 103,                    // the line position, 0-4095
    MEMVIEW_POKE_ADDRESS = 200,
    MEMVIEW_POKE_VALUE = 201,
    MEMVIEW_POKE = 202,                      // "Poke Me!": through the write handler
    MEMVIEW_HL_STORE = 203,                  // straight into the mapped page, ROM too
    MEMVIEW_DUMP_FIRST = 210,
    MEMVIEW_DUMP_LAST = 211,
    MEMVIEW_DUMP = 212,
    MEMVIEW_LOAD_ADDRESS = 220,
    MEMVIEW_LOAD = 222,
};

constexpr int DEBUGGER_LINES = 25;           // lines of the code list
constexpr int DEBUGGER_PAGE = 27;            // the code scroll bar's page
constexpr int MEMVIEW_LAST_LINE = 4095;      // line k shows 16k .. 16k + 255 (wrapping)

extern const PlatDlgTemplate DebuggerTemplate;
extern const PlatDlgTemplate MemViewTemplate;

// -1 running; 0 paused (or pausing before the next instruction); n > 0: n more
// instructions, then pause.
extern int debuggerRunState;
extern PlatDlg *debuggerWindow;              // null when closed
extern PlatDlg *memViewWindow;               // null when closed
extern int memViewLine;                      // the viewer's first line, 0-4095
// The addresses of the code list's lines, and the scroll position of the code.
extern uint16_t debuggerLineAddresses[DEBUGGER_LINES];
extern int debuggerScrollPos;

// Called at every pass of the pause's wait loop, after the events (null normally).
// Tests act on the paused debugger from here.
extern void (*DebuggerPauseHook)(void);

// Focuses an open debugger; without a game, the error box "You must have a game loaded
// before you can screw up a game."; else opens the window.
void DebuggerDlg_Show(void);
// Closes both windows as their "Close" buttons do (the debugger's resumes running and
// removes the step hook). Called when the game is closed.
void DebugWindows_CloseAll(void);
// Refreshes an open memory viewer; once per main-loop pass.
void MemViewDlg_Update(void);

// The step hook of an open debugger window: clears the breakpoint flag, then breaks.
void DebuggerDlg_OnStep(CpuState *cpu);
// The callback of every breakpoint added here. Ignored when a breakpoint already paused
// this instruction or no debugger window exists; else pauses and breaks.
void DebuggerDlg_OnBreakpoint(CpuState *cpu, uint32_t flags, uint32_t address);
// Shows the state (unless running) and waits while paused. cpu: the registers shown and
// edited (the live state, or the preview's backup at a breakpoint).
void DebuggerDlg_Break(CpuState *cpu);
// True while the pause's wait loop runs (the frame stands half run).
bool DebuggerDlg_IsPaused(void);

void DebuggerDlg_ShowCode(uint32_t address);
void DebuggerDlg_ShowFlags(void);
void DebuggerDlg_ShowRegisters(void);
void DebuggerDlg_ShowVectors(void);
void DebuggerDlg_EnableRun(void);
// Adds "%s%s%s $%04x - $%04x" ("R" or " ", "W" or " ", "P" or " ") to the list. 1.
int DebuggerDlg_AddBreakpointRow(uint32_t flags, uint32_t first, uint32_t last);

// Opens the viewer, or focuses it when open.
void MemViewDlg_Show(void);
// Shows lines line .. line + 15.
void MemViewDlg_Refresh(int line);
// The save dialog "Dump Memory As...", then the dump of first..last. 1 done (or failed
// with a message), 0 cancelled.
int MemViewDlg_DumpAs(uint32_t first, uint32_t last);
// The open dialog "Load Memory...", then the load from address on through the write
// handlers. 1 done (or failed with a message), 0 cancelled.
int MemViewDlg_LoadFrom(uint32_t address);

// "%4x" to 16 bits and "%2x" to 8 bits, 0 when unreadable; "%04X" and "%02X" into
// static buffers (valid until the next call).
uint32_t DebuggerDlg_ParseHex4(const char *text);
uint32_t DebuggerDlg_ParseHex2(const char *text);
const char *DebuggerDlg_FormatWord(uint32_t value);
const char *DebuggerDlg_FormatByte(uint32_t value);
