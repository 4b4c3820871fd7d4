#pragma once
// Debugger support: breakpoints on address ranges tested in the hooked loop's preview
// pass (so they stop the processor before the instruction acts), the step hook, reads
// without side effects, pokes through the bus or straight into cartridge pages, and raw
// memory dumps (".dmp": no header, byte i is address first + i).

#include <cstdint>

#include "cpu/cpu.h"

// Non-zero while a breakpoint or a step holds emulation inside a frame (the processor is
// in the middle of Cpu_Run). Commands that close or load a game, power, reset or change
// the video system are refused meanwhile.
extern int32_t debugHoldingFrame;
int Debug_IsHoldingFrame(void);

// Breakpoint flags; the debugger window shows them as "R", "W" and "P".
constexpr uint32_t BREAK_READ = 0x1;
constexpr uint32_t BREAK_WRITE = 0x2;
constexpr uint32_t BREAK_PC_SAME = 0x4;      // only an access to the instruction's own address

// Called with cpuPreviewBackup (the registers as the instruction started), the node's
// flags and the accessed address.
typedef void (*BreakpointCallback)(CpuState *state, uint32_t flags, uint32_t address);

struct BreakpointNode {
    BreakpointNode *next;
    BreakpointCallback callback;
    uint32_t first, last;                    // inclusive; first > last never fires
    uint32_t flags;
};
struct BreakpointListHead {
    BreakpointNode *head, *tail;
};
extern BreakpointListHead BreakpointList;
extern CpuInstructionHook DebugStepHook;

// 1, or 0 when the node cannot be allocated. Installs the read and write hooks.
int Debug_AddBreakpoint(uint32_t flags, uint32_t first, uint32_t last, BreakpointCallback callback);
// Indexes count from 0 at the head; past the end: 0 and nothing changes. Deleting the last
// node removes the read and write hooks and keeps the step hook.
int Debug_DeleteBreakpoint(int index);
int Debug_SetBreakpoint(int index, uint32_t flags, uint32_t first, uint32_t last,
                        BreakpointCallback callback);
int Debug_GetBreakpoint(int index, uint32_t *flags, uint32_t *first, uint32_t *last,
                        BreakpointCallback *callback);
int Debug_ForEachBreakpoint(void (*visitor)(uint32_t flags, uint32_t first, uint32_t last,
                                            BreakpointCallback callback));
void Debug_SetStepHook(CpuInstructionHook hook);
// The first matching node fires; 1 when one did.
int Debug_CheckBreakpoints(CpuState *state, uint32_t access, uint32_t address);
uint8_t Debug_ReadHook(CpuState *state, uint32_t address);
void Debug_WriteHook(CpuState *state, uint32_t address, uint8_t value);

// Reads through the handlers with debugPeekActive set; dataBus untouched.
uint8_t Debug_Peek(uint32_t address);
// count bytes from first, wrapping from $FFFF to $0000.
void Debug_PeekRange(uint32_t first, uint32_t count, void (*visitor)(uint32_t address, uint8_t value));
// direct: into the cartridge page that maps the address (ROM too), nothing where no page
// or the shared unmapped page is; otherwise through the write handler.
void Debug_Poke(uint32_t address, uint8_t value, int direct);
// The dumps are written whole (temporary file, then rename). 1 on success, 0 when the
// file cannot be written or read (nothing changed); the caller reports.
int Debug_DumpCpuMemory(const char *path, uint32_t first, uint32_t last);
// Stores the file's bytes from first on, as Debug_Poke does, stopping after $FFFF.
int Debug_LoadCpuMemory(const char *path, uint32_t first, int direct);
// Pattern memory (first & $1FFF) to (last & $1FFF).
int Debug_DumpPatternMemory(const char *path, uint32_t first, uint32_t last);

// One line of disassembly of the instruction at address into out (outSize bytes, at most
// 37 characters are needed plus the NUL; a smaller buffer gets a cut line), using the
// state's X and Y for effective addresses. Returns the next instruction's address.
uint32_t Debug_Disassemble(const CpuState *state, uint32_t address, char *out, size_t outSize);
