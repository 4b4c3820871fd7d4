// The "Debugger" window and the pause it holds inside the processor's run loop.
#include "frontend/dialogs/debugger.h"

#include <cstdio>
#include <cstring>

#include "core/debug.h"
#include "core/driver.h"
#include "core/input/input.h"
#include "frontend/app.h"
#include "frontend/msglog.h"
#include "frontend/sound.h"
#include "platform/plat_sys.h"

// Runs the debugger window from inside the processor's own execution. The step hook and the
// breakpoint callback both end in DebuggerDlg_Break, which redraws the window and, while
// debuggerRunState is 0, stays in a loop that pumps messages. The window procedure runs within
// that pump, so Step and Run do not advance the processor themselves: they change
// debuggerRunState, and the loop acts on it after the pump returns. Register edits go through
// debuggerCpu, which Break points at the state its caller passed, and they take effect only during
// a pause. debuggerWindow must be set before any of the drawing helpers can do their work, and
// closing clears it and resumes running.
int debuggerRunState = -1;
PlatDlg *debuggerWindow;
// Filled by DebuggerDlg_ShowCode and read when a code line is double-clicked, to turn the row into
// a new program counter.
uint16_t debuggerLineAddresses[DEBUGGER_LINES];
// The address minus 32768, which fits the bar's signed 16-bit range: $0000 is -32768, $8000 is 0
// and $C000 is 16384.
int debuggerScrollPos;
void (*DebuggerPauseHook)(void);

// The registers shown and edited: the live state at a step, the preview's backup at a
// breakpoint (the real pass then starts from it).
static CpuState *debuggerCpu = &cpuState;
// A breakpoint already paused the current instruction: the others that match it (and
// the second preview write of a read-modify-write) pass. Cleared at every instruction.
static bool debuggerBreakFlag;
// Inside the wait loop of a pause.
static bool debuggerPaused;

// clang-format off
static const PlatControl DebuggerControls[] = {
    // kind               id                text               x    y    w    h  style
    { PLAT_CTL_LISTBOX,   DBG_CODE,         "",                8,   8, 330, 440, 0 },
    { PLAT_CTL_SCROLLBAR, DBG_CODE_SCROLL,  "",              340,   8,  16, 440, PLAT_CS_VERT },
    { PLAT_CTL_BUTTON,    DBG_STEP,         "&Step",         366,   8,  64,  24, 0 },
    { PLAT_CTL_BUTTON,    DBG_RUN,          "&Run",          436,   8,  64,  24, 0 },
    { PLAT_CTL_BUTTON,    DBG_RESET,        "R&eset",        506,   8,  86,  24, 0 },
    { PLAT_CTL_BUTTON,    DBG_NMI,          "&NMI",          366,  38,  64,  24, 0 },
    { PLAT_CTL_BUTTON,    DBG_IRQ,          "&IRQ",          436,  38,  64,  24, 0 },
    { PLAT_CTL_BUTTON,    DBG_MEMORY,       "&Memory...",    506,  38,  86,  24, 0 },
    { PLAT_CTL_STATIC,    0,                "PC:",           366,  74,  26,  20, 0 },
    { PLAT_CTL_EDIT,      DBG_PC,           "",              394,  72,  48,  22, 0 },
    { PLAT_CTL_STATIC,    0,                "A:",            452,  74,  18,  20, 0 },
    { PLAT_CTL_EDIT,      DBG_A,            "",              472,  72,  32,  22, 0 },
    { PLAT_CTL_STATIC,    0,                "X:",            514,  74,  18,  20, 0 },
    { PLAT_CTL_EDIT,      DBG_X,            "",              534,  72,  32,  22, 0 },
    { PLAT_CTL_STATIC,    0,                "SP:",           366, 102,  26,  20, 0 },
    { PLAT_CTL_EDIT,      DBG_SP,           "",              394, 100,  32,  22, 0 },
    { PLAT_CTL_STATIC,    0,                "P:",            452, 102,  18,  20, 0 },
    { PLAT_CTL_EDIT,      DBG_P,            "",              472, 100,  32,  22, 0 },
    { PLAT_CTL_STATIC,    0,                "Y:",            514, 102,  18,  20, 0 },
    { PLAT_CTL_EDIT,      DBG_Y,            "",              534, 100,  32,  22, 0 },
    { PLAT_CTL_STATIC,    0,                "N V - - D I Z C", 366, 130, 226, 18, 0 },
    { PLAT_CTL_CHECK,     DBG_FLAG_N,       "N",             366, 148,  36,  20, 0 },
    { PLAT_CTL_CHECK,     DBG_FLAG_V,       "V",             402, 148,  36,  20, 0 },
    { PLAT_CTL_CHECK,     DBG_FLAG_D,       "D",             438, 148,  36,  20, 0 },
    { PLAT_CTL_CHECK,     DBG_FLAG_I,       "I",             474, 148,  36,  20, 0 },
    { PLAT_CTL_CHECK,     DBG_FLAG_Z,       "Z",             510, 148,  36,  20, 0 },
    { PLAT_CTL_CHECK,     DBG_FLAG_C,       "C",             546, 148,  36,  20, 0 },
    { PLAT_CTL_STATIC,    0,                "IRQ:",          366, 180,  36,  20, 0 },
    { PLAT_CTL_EDIT,      DBG_IRQ_VECTOR,   "",              404, 178,  48,  22, PLAT_CS_READONLY },
    { PLAT_CTL_STATIC,    0,                "NMI:",          462, 180,  36,  20, 0 },
    { PLAT_CTL_EDIT,      DBG_NMI_VECTOR,   "",              500, 178,  48,  22, PLAT_CS_READONLY },
    { PLAT_CTL_STATIC,    0,                "Reset:",        366, 208,  44,  20, 0 },
    { PLAT_CTL_EDIT,      DBG_RESET_VECTOR, "",              412, 206,  48,  22, PLAT_CS_READONLY },
    { PLAT_CTL_LISTBOX,   DBG_BREAKPOINTS,  "",              366, 238, 226, 118, 0 },
    { PLAT_CTL_EDIT,      DBG_BP_FIRST,     "",              366, 362,  48,  22, 0 },
    { PLAT_CTL_STATIC,    0,                "-",             420, 364,  10,  20, 0 },
    { PLAT_CTL_EDIT,      DBG_BP_LAST,      "",              434, 362,  48,  22, 0 },
    { PLAT_CTL_CHECK,     DBG_BP_READ,      "Read",          366, 390,  60,  20, 0 },
    { PLAT_CTL_CHECK,     DBG_BP_WRITE,     "Write",         430, 390,  64,  20, 0 },
    { PLAT_CTL_CHECK,     DBG_BP_PC_SAME,   "PC Same",       498, 390,  90,  20, 0 },
    { PLAT_CTL_BUTTON,    DBG_BP_ADD,       "Add",           366, 416,  64,  24, 0 },
    { PLAT_CTL_BUTTON,    DBG_BP_DELETE,    "Delete",        436, 416,  64,  24, 0 },
    { PLAT_CTL_BUTTON,    DBG_CLOSE,        "Close",         516, 446,  76,  24, 0 },
};
// clang-format on

const PlatDlgTemplate DebuggerTemplate = {
    "DEBUGGER", "Debugger", DebuggerControls,
    (int)(sizeof DebuggerControls / sizeof DebuggerControls[0]), 600, 478,
};

// The flag box of each bit of P that has one (bits 5 and 4 have none).
static const struct {
    // The table is used both ways: DebuggerDlg_ShowFlags walks it to set the boxes from P, and
    // Debugger_FlagBox searches it by id to find the bit a click changes.
    int id;
    uint8_t bit;
} DEBUGGER_FLAG_BOXES[] = {
    { DBG_FLAG_N, FLAG_N }, { DBG_FLAG_V, FLAG_V }, { DBG_FLAG_D, FLAG_D },
    { DBG_FLAG_I, FLAG_I }, { DBG_FLAG_Z, FLAG_Z }, { DBG_FLAG_C, FLAG_C },
};

// ---- Numbers -------------------------------------------------------------------------------

uint32_t DebuggerDlg_ParseHex4(const char *text)
{
    unsigned value = 0;
    if (!text || std::sscanf(text, "%4x", &value) != 1)
        return 0;
    // The width limits the characters read, not the value: "-1" scans as an unsigned number with
    // its high bits set, and the mask brings it to FFFF.
    return value & 0xFFFF;
}

uint32_t DebuggerDlg_ParseHex2(const char *text)
{
    unsigned value = 0;
    if (!text || std::sscanf(text, "%2x", &value) != 1)
        return 0;
    // As with four digits, "-1" gets through the scan, and the mask leaves FF.
    return value & 0xFF;
}

const char *DebuggerDlg_FormatWord(uint32_t value)
{
    static char text[8];
    std::snprintf(text, sizeof text, "%04X", (unsigned)(value & 0xFFFF));
    return text;
}

const char *DebuggerDlg_FormatByte(uint32_t value)
{
    // A buffer apart from the word formatter's, so one word text and one byte text can be held
    // together, but not two byte texts.
    static char text[4];
    std::snprintf(text, sizeof text, "%02X", (unsigned)(value & 0xFF));
    return text;
}

// The result cannot tell an empty field from one that holds 0. A caller that needs the difference
// has to look at the text itself, as Debugger_AddBreakpoint does for the last address.
static uint32_t Debugger_FieldHex4(int id)
{
    char text[64];
    PlatCtl_GetText(debuggerWindow, id, text, sizeof text);
    return DebuggerDlg_ParseHex4(text);
}

static uint32_t Debugger_FieldHex2(int id)
{
    char text[64];
    PlatCtl_GetText(debuggerWindow, id, text, sizeof text);
    return DebuggerDlg_ParseHex2(text);
}

// ---- What the window shows -----------------------------------------------------------------

void DebuggerDlg_ShowCode(uint32_t address)
{
    if (!debuggerWindow)
        return;
    PlatList_Clear(debuggerWindow, DBG_CODE);
    address &= 0xFFFF;
    // Stays -1, which leaves no row selected, when none of the listed instructions starts at the
    // program counter.
    int selected = -1;
    for (int line = 0; line < DEBUGGER_LINES; line++) {
        debuggerLineAddresses[line] = (uint16_t)address;
        char text[64];
        // The prefix takes six characters ("c000: "), so the disassembler is given the remaining
        // 58 bytes of the buffer.
        int n = std::snprintf(text, sizeof text, "%04x: ", (unsigned)address);
        // The return value is the address of the following instruction, and the list advances by
        // it. Starting in the middle of an instruction therefore decodes different lines and may
        // step over the program counter without matching it.
        uint32_t next = Debug_Disassemble(debuggerCpu, address, text + n, sizeof text - (size_t)n);
        PlatList_Add(debuggerWindow, DBG_CODE, text);
        if (address == debuggerCpu->pc && selected < 0)
            selected = line;
        // Wraps at the end of the address space: a one-byte instruction at $FFFF is followed by
        // the line for $0000.
        address = next & 0xFFFF;
    }
    PlatList_SetSel(debuggerWindow, DBG_CODE, selected);
}

void DebuggerDlg_ShowFlags(void)
{
    if (!debuggerWindow)
        return;
    uint8_t p = debuggerCpu->p;
    // Bits 4 and 5 are shown as 0 whatever they hold, so a P of $34 appears as "04".
    // Debugger_EditDone keeps those two bits when the field is written back.
    PlatCtl_SetText(debuggerWindow, DBG_P, DebuggerDlg_FormatByte(p & ~(FLAG_B | FLAG_U)));
    for (const auto &box : DEBUGGER_FLAG_BOXES)
        PlatCtl_SetCheck(debuggerWindow, box.id, (p & box.bit) != 0);
}

void DebuggerDlg_ShowRegisters(void)
{
    if (!debuggerWindow)
        return;
    PlatCtl_SetText(debuggerWindow, DBG_PC, DebuggerDlg_FormatWord(debuggerCpu->pc));
    PlatCtl_SetText(debuggerWindow, DBG_SP, DebuggerDlg_FormatByte(debuggerCpu->s));
    PlatCtl_SetText(debuggerWindow, DBG_A, DebuggerDlg_FormatByte(debuggerCpu->a));
    PlatCtl_SetText(debuggerWindow, DBG_X, DebuggerDlg_FormatByte(debuggerCpu->x));
    PlatCtl_SetText(debuggerWindow, DBG_Y, DebuggerDlg_FormatByte(debuggerCpu->y));
}

void DebuggerDlg_ShowVectors(void)
{
    if (!debuggerWindow)
        return;
    uint16_t reset = 0, irq = 0, nmi = 0;
    Cpu_PeekVectors(&reset, &irq, &nmi);
    PlatCtl_SetText(debuggerWindow, DBG_IRQ_VECTOR, DebuggerDlg_FormatWord(irq));
    PlatCtl_SetText(debuggerWindow, DBG_NMI_VECTOR, DebuggerDlg_FormatWord(nmi));
    PlatCtl_SetText(debuggerWindow, DBG_RESET_VECTOR, DebuggerDlg_FormatWord(reset));
}

void DebuggerDlg_EnableRun(void)
{
    // Needed after a change to or from -1. The countdown in DebuggerDlg_Break goes from 1 to 0 at
    // the lowest, so it never alters the button and makes no call.
    if (debuggerWindow)
        PlatCtl_Enable(debuggerWindow, DBG_RUN, debuggerRunState != -1);
}

int DebuggerDlg_AddBreakpointRow(uint32_t flags, uint32_t first, uint32_t last)
{
    char text[64];
    // Each flag keeps its own column, with a blank when it is off: read and write at $8000 alone
    // gives "RW  $8000 - $8000".
    std::snprintf(text, sizeof text, "%s%s%s $%04x - $%04x", (flags & BREAK_READ) ? "R" : " ",
                  (flags & BREAK_WRITE) ? "W" : " ", (flags & BREAK_PC_SAME) ? "P" : " ",
                  (unsigned)(first & 0xFFFF), (unsigned)(last & 0xFFFF));
    // The row number later serves as the breakpoint's index in Debugger_DeleteBreakpoint, so rows
    // must stay in the same order as the breakpoints themselves.
    PlatList_Add(debuggerWindow, DBG_BREAKPOINTS, text);
    return 1;
}

// Adapts the row helper to the signature Debug_ForEachBreakpoint calls. The callback is ignored,
// so a breakpoint is listed whichever code it reports to.
static void Debugger_AddRowOf(uint32_t flags, uint32_t first, uint32_t last,
                              BreakpointCallback callback)
{
    (void)callback;
    DebuggerDlg_AddBreakpointRow(flags, first, last);
}

// ---- The pause -----------------------------------------------------------------------------

bool DebuggerDlg_IsPaused(void)
{
    return debuggerPaused;
}

// Back to running for good: the frame goes on without stopping at this window again.
static void Debugger_Resume(void)
{
    debuggerRunState = -1;
    // The Run button sets -1 too but leaves the hook in place, so DebuggerDlg_OnStep goes on
    // clearing debuggerBreakFlag and later breakpoints can still pause. Removing the hook belongs
    // to closing and program exit only.
    Debug_SetStepHook(nullptr);
    DebuggerDlg_EnableRun();
}

// Returns at once when running, counts down when instructions remain, and otherwise blocks until
// the state leaves 0. With a state of 3 set during a pause, the loop makes it 2 and lets the held
// instruction run, the next two calls make it 1 and 0 and return, and the call after that waits:
// three instructions have run.
void DebuggerDlg_Break(CpuState *cpu)
{
    // Set before the early returns, so the window's handlers refer to the latest state even while
    // running.
    debuggerCpu = cpu;
    if (exitRequested) {
        Debugger_Resume();                   // the program ends: the frame runs out
        return;
    }
    // Comes before the countdown, so the window is redrawn for each counted instruction and not
    // just at the final stop.
    if (debuggerRunState != -1 && debuggerWindow) {
        PlatRange_Set(debuggerWindow, DBG_CODE_SCROLL, -32768, 32767, DEBUGGER_PAGE);
        // Brings the bar to the program counter: $C000 gives 49152 - 32768 = 16384.
        debuggerScrollPos = (int)cpu->pc - 32768;
        PlatRange_SetPos(debuggerWindow, DBG_CODE_SCROLL, debuggerScrollPos);
        DebuggerDlg_ShowFlags();
        DebuggerDlg_ShowRegisters();
        DebuggerDlg_ShowCode(cpu->pc);
        DebuggerDlg_ShowVectors();
        if (memViewWindow)
            MemViewDlg_Refresh(memViewLine);
    }
    if (debuggerRunState != 0) {
        if (debuggerRunState > 0)
            debuggerRunState--;
        return;
    }
    // The frame stands half run from here on: whatever would take the game away
    // under this instruction is refused or waits for the frame's end meanwhile.
    int32_t held = debugHoldingFrame;
    debugHoldingFrame = 1;
    // Opens the register, flag, scroll and double-click handlers, which refuse changes at other
    // times. It must be set before the first pump, because those handlers run inside it.
    debuggerPaused = true;
    for (;;) {
        Snd_Silence();
        // Delivers events to Debugger_Proc, so run state, registers and even debuggerWindow may
        // have changed when it returns. The checks below read the globals afresh for that reason.
        int going = Main_PumpMessages();
        if (DebuggerPauseHook)
            DebuggerPauseHook();
        // Tested before the run state, so that an exit request wins over a pause or a step chosen
        // in the same pass.
        if (!going || exitRequested) {
            Debugger_Resume();
            break;
        }
        // Reached after Run and after the window was closed, since both set -1.
        if (debuggerRunState == -1)
            break;
        if (debuggerRunState > 0) {
            debuggerRunState--;              // this instruction runs; the next may pause
            break;
        }
        // Keeps the wait from using a whole processor core; the price is that a click may take
        // about 50 ms to be noticed.
        PlatTime_Sleep(50);
    }
    // The ways out of the loop are all breaks, so these two restores run in each case. A return
    // placed inside the loop would leave the frame marked as held.
    debuggerPaused = false;
    debugHoldingFrame = held;
}

void DebuggerDlg_OnStep(CpuState *cpu)
{
    // Must come before the break, which may not return for a long time. A pause made here leaves
    // the flag clear, so a breakpoint met by the same instruction can still stop it.
    debuggerBreakFlag = false;
    DebuggerDlg_Break(cpu);
}

void DebuggerDlg_OnBreakpoint(CpuState *cpu, uint32_t flags, uint32_t address)
{
    (void)flags;
    (void)address;
    if (debuggerBreakFlag || !debuggerWindow)
        return;
    // Set before the wait, so that further matches of this instruction pass once the user lets it
    // go.
    debuggerBreakFlag = true;
    // Overrides both free running and a remaining step count, which makes the break below wait
    // instead of returning.
    debuggerRunState = 0;
    DebuggerDlg_EnableRun();
    DebuggerDlg_Break(cpu);
}

// ---- Commands ------------------------------------------------------------------------------

// Scroll bars could start one of the system's modal loops: the sound ring is silenced.
static void Debugger_SilenceOnModal(const PlatDlgEvent *event)
{
    // Only the kind is translated; the other fields stay zero. Events other than scrolling are
    // passed on as PLAT_EV_NONE.
    PlatEvent windowEvent = {};
    windowEvent.kind = event->kind == PLAT_DLG_SCROLL ? PLAT_EV_VSCROLL : PLAT_EV_NONE;
    Snd_SilenceOnModal(&windowEvent);
}

// Called when an edit field loses the focus, so a typed value takes effect on leaving the field.
// While running, the text changes no register and stays until the fields are next redrawn.
static void Debugger_EditDone(int id)
{
    if (!debuggerPaused)
        return;
    CpuState *cpu = debuggerCpu;
    switch (id) {
    case DBG_PC: {
        uint32_t pc = Debugger_FieldHex4(DBG_PC);
        // Losing the focus does not mean the text was edited. Without this test, just tabbing
        // through the field would move the code list back to the program counter.
        if (pc != cpu->pc) {
            cpu->pc = (uint16_t)pc;
            DebuggerDlg_ShowCode(cpu->pc);
            DebuggerDlg_ShowRegisters();
        }
        return;
    }
    case DBG_SP:
    case DBG_A:
    case DBG_X:
    case DBG_Y: {
        uint8_t value = (uint8_t)Debugger_FieldHex2(id);
        uint8_t *reg = id == DBG_SP ? &cpu->s : id == DBG_A ? &cpu->a : id == DBG_X ? &cpu->x
                                                                                   : &cpu->y;
        *reg = value;
        // Writes the value back in its normal form, so a typed "5" becomes "05" and unreadable
        // text becomes "00".
        DebuggerDlg_ShowRegisters();
        // The disassembler is given the register state, so the lines are made again after an edit.
        // They start from the scroll position, which keeps the user's place: 16384 + 32768 is
        // $C000.
        DebuggerDlg_ShowCode((uint32_t)(debuggerScrollPos + 32768));
        return;
    }
    case DBG_P: {
        uint8_t value = (uint8_t)Debugger_FieldHex2(DBG_P);
        // Bits 4 and 5 come from the old P and the rest from the text: with P at $34, typing "C3"
        // stores $30 | $C3 = $F3, which is shown again as "C3".
        cpu->p = (uint8_t)((cpu->p & (FLAG_B | FLAG_U)) | (value & ~(FLAG_B | FLAG_U)));
        DebuggerDlg_ShowFlags();
        DebuggerDlg_ShowCode((uint32_t)(debuggerScrollPos + 32768));
        return;
    }
    default:
        return;
    }
}

// Returns true for any flag box, even when running prevents the change, so the caller treats the
// click as handled and looks no further.
static bool Debugger_FlagBox(int id)
{
    for (const auto &box : DEBUGGER_FLAG_BOXES) {
        if (box.id != id)
            continue;
        if (debuggerPaused)
            debuggerCpu->p ^= box.bit;
        DebuggerDlg_ShowFlags();             // a box clicked while running keeps P's bit
        return true;
    }
    return false;
}

static void Debugger_AddBreakpoint(void)
{
    char last[64];
    PlatCtl_GetText(debuggerWindow, DBG_BP_LAST, last, sizeof last);
    uint32_t first = Debugger_FieldHex4(DBG_BP_FIRST);
    // The raw text is tested because an empty field parses to 0, which would otherwise be taken as
    // an end address of $0000. With $8000 first and nothing last, the range is $8000 to $8000.
    uint32_t end = last[0] ? DebuggerDlg_ParseHex4(last) : first;
    uint32_t flags = 0;
    if (PlatCtl_GetCheck(debuggerWindow, DBG_BP_READ))
        flags |= BREAK_READ;
    if (PlatCtl_GetCheck(debuggerWindow, DBG_BP_WRITE))
        flags |= BREAK_WRITE;
    if (PlatCtl_GetCheck(debuggerWindow, DBG_BP_PC_SAME))
        flags |= BREAK_PC_SAME;
    // The row is added only when the breakpoint was accepted, which keeps rows and breakpoints in
    // step.
    if (Debug_AddBreakpoint(flags, first, end, DebuggerDlg_OnBreakpoint))
        DebuggerDlg_AddBreakpointRow(flags, first, end);
}

static void Debugger_DeleteBreakpoint(void)
{
    int row = PlatList_GetSel(debuggerWindow, DBG_BREAKPOINTS);
    // The breakpoint goes first and the row only if that succeeded. The rows below then move up by
    // one, so an index read before the deletion must not be used again.
    if (row >= 0 && Debug_DeleteBreakpoint(row))
        PlatList_Delete(debuggerWindow, DBG_BREAKPOINTS, row);
}

// Line, page, top, bottom and thumb, only while paused; p shows code from p + 32768.
static void Debugger_Scroll(const PlatDlgEvent *event)
{
    if (!debuggerPaused) {
        // Puts the thumb back where it was, since the code list does not follow while running.
        PlatRange_SetPos(debuggerWindow, DBG_CODE_SCROLL, debuggerScrollPos);
        return;
    }
    int p = debuggerScrollPos;
    switch (event->code) {
    // A line step moves one byte, not one instruction, so it can land inside an instruction and
    // change how the list decodes. A page step moves 27 bytes.
    case PLAT_SB_LINEUP: p -= 1; break;
    case PLAT_SB_LINEDOWN: p += 1; break;
    case PLAT_SB_PAGEUP: p -= DEBUGGER_PAGE; break;
    case PLAT_SB_PAGEDOWN: p += DEBUGGER_PAGE; break;
    case PLAT_SB_TOP: p = -32768; break;
    case PLAT_SB_BOTTOM: p = 32767; break;
    case PLAT_SB_THUMBTRACK:
    // The cast reads the position as a signed 16-bit number, whether or not it arrives
    // sign-extended: $C000 becomes -16384, which shows code from $4000.
    case PLAT_SB_THUMBPOSITION: p = (int16_t)event->pos; break;
    default: return;
    }
    // Scrolling stops at the ends and does not wrap: a page up from -32768 stays there, with code
    // from $0000.
    p = p < -32768 ? -32768 : p > 32767 ? 32767 : p;
    debuggerScrollPos = p;
    PlatRange_SetPos(debuggerWindow, DBG_CODE_SCROLL, p);
    DebuggerDlg_ShowCode((uint32_t)(p + 32768));
}

static void Debugger_Init(PlatDlg *dlg)
{
    // Must come first, because the helpers called below draw through this global and not through
    // dlg.
    debuggerWindow = dlg;
    PlatCtl_LimitText(dlg, DBG_PC, 4);
    for (int id : { DBG_SP, DBG_P, DBG_A, DBG_X, DBG_Y })
        PlatCtl_LimitText(dlg, id, 2);
    PlatCtl_LimitText(dlg, DBG_BP_FIRST, 4);
    PlatCtl_LimitText(dlg, DBG_BP_LAST, 4);
    PlatRange_Set(dlg, DBG_CODE_SCROLL, -32768, 32767, DEBUGGER_PAGE);
    PlatRange_SetPos(dlg, DBG_CODE_SCROLL, debuggerScrollPos);
    DebuggerDlg_EnableRun();
    DebuggerDlg_ShowVectors();
    // The run state is left alone, so opening the window does not by itself stop a running game.
    // The registers and code are filled in at the first break.
    Debug_SetStepHook(DebuggerDlg_OnStep);
    PlatList_Clear(dlg, DBG_BREAKPOINTS);
    // Breakpoints are held outside the window, so those already set are listed again when it is
    // reopened.
    Debug_ForEachBreakpoint(Debugger_AddRowOf);
}

// "Close", the close box and the end of the program: running again, no step hook.
static void Debugger_Close(PlatDlg *dlg)
{
    // Cleared before the rest, so that the resume touches no control of a closing window and the
    // destroy event finds nothing left to do. If a pause is in progress, its loop sees -1 after
    // the pump and ends.
    debuggerWindow = nullptr;
    Debugger_Resume();
    PlatDlg_Destroy(dlg);
}

// Returns 1 for events it handled and 0 for the others. Focus loss and double clicks are sorted
// out before the click test, because they arrive as the same command event with a different code.
static intptr_t Debugger_Proc(PlatDlg *dlg, const PlatDlgEvent *event)
{
    Debugger_SilenceOnModal(event);
    switch (event->kind) {
    case PLAT_DLG_INIT:
        Debugger_Init(dlg);
        return 1;
    case PLAT_DLG_SCROLL:
        if (event->id == DBG_CODE_SCROLL)
            Debugger_Scroll(event);
        return 1;
    case PLAT_DLG_COMMAND:
        if (event->code == PLAT_N_KILLFOCUS) {
            Debugger_EditDone(event->id);
            return 1;
        }
        if (event->id == DBG_CODE && event->code == PLAT_N_DBLCLK) {
            // The row indexes debuggerLineAddresses, so it is checked against both ends. The
            // chosen address becomes the program counter, and the list is redrawn with it at the
            // top.
            if (debuggerPaused && event->pos >= 0 && event->pos < DEBUGGER_LINES) {
                debuggerCpu->pc = debuggerLineAddresses[event->pos];
                DebuggerDlg_ShowRegisters();
                DebuggerDlg_ShowCode(debuggerCpu->pc);
            }
            return 1;
        }
        if (event->code != PLAT_N_CLICKED)
            return 0;
        if (Debugger_FlagBox(event->id))
            return 1;
        switch (event->id) {
        case DBG_STEP:
            // During a pause this releases the held instruction and stops before the next. While
            // running, the next hook call counts 1 down to 0 and lets its instruction go, and the
            // one after it pauses.
            debuggerRunState = 1;
            DebuggerDlg_EnableRun();
            return 1;
        case DBG_RUN:
            debuggerRunState = -1;
            DebuggerDlg_EnableRun();
            return 1;
        case DBG_RESET:
            Input_IssueReset();
            // A paused or stepping game gets one instruction and then pauses again, while a
            // running one keeps running.
            if (debuggerRunState != -1)
                debuggerRunState = 1;
            DebuggerDlg_EnableRun();
            return 1;
        // The run state is not touched here or for the IRQ, so a paused game stays paused until it
        // is stepped or run.
        case DBG_NMI: Cpu_DebugNmi(); return 1;
        case DBG_IRQ: Cpu_DebugIrq(); return 1;
        case DBG_MEMORY: MemViewDlg_Show(); return 1;
        case DBG_BP_ADD: Debugger_AddBreakpoint(); return 1;
        case DBG_BP_DELETE: Debugger_DeleteBreakpoint(); return 1;
        case DBG_CLOSE: Debugger_Close(dlg); return 1;
        default: return 0;
        }
    case PLAT_DLG_CLOSE:
        Debugger_Close(dlg);
        return 1;
    case PLAT_DLG_DESTROY:
        // After Debugger_Close the handle is already null and this is skipped. It covers a window
        // destroyed by another route, which would otherwise leave the hook set and a pause
        // waiting.
        if (debuggerWindow == dlg) {
            debuggerWindow = nullptr;
            Debugger_Resume();
        }
        return 1;
    default:
        return 0;
    }
}

void DebuggerDlg_Show(void)
{
    if (debuggerWindow) {
        PlatDlg_Focus(debuggerWindow);
        return;
    }
    if (!loadedGame) {
        MsgLog_Error("You must have a game loaded before you can screw up a game.");
        return;
    }
    // The handle is not taken from this call: Debugger_Init stores it when the window procedure
    // receives its init event.
    PlatDlg_CreateModeless(&DebuggerTemplate, Debugger_Proc, nullptr, nullptr);
}

void DebugWindows_CloseAll(void)
{
    // Goes through the full close and not a bare destroy, so a pause in progress is released and
    // the step hook is removed.
    if (debuggerWindow)
        Debugger_Close(debuggerWindow);
    if (memViewWindow)
        PlatDlg_Destroy(memViewWindow);      // its DESTROY forgets the handle
}
