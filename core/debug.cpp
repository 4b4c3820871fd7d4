// core/debug.cpp: the console side of the debugger: breakpoints, the step hook, peeks,
// pokes and memory dumps.

#include "core/debug.h"

#include <cstdio>

#include "core/cart.h"
#include "core/files/bytes.h"
#include "core/files/safefile.h"
#include "core/host.h"
#include "cpu/bus.h"

int32_t debugHoldingFrame;
BreakpointListHead BreakpointList;
CpuInstructionHook DebugStepHook;

// Narrows the counter to 0 or 1, so callers may compare or store the result as a plain yes or no.
int Debug_IsHoldingFrame(void)
{
    return debugHoldingFrame != 0;
}

// Walks the links from the head, so the cost grows with the index. A negative index and one past
// the end both give null, which lets the callers refuse either with a single test.
static BreakpointNode *Debug_NodeAt(int index)
{
    if (index < 0)
        return nullptr;
    BreakpointNode *node = BreakpointList.head;
    for (int i = 0; node && i < index; i++)
        node = node->next;
    return node;
}

// The step hook is passed in both branches because Cpu_SetHooks takes all three at once. The read
// and write hooks are handed over only while the list has a node.
static void Debug_InstallHooks(void)
{
    if (BreakpointList.head)
        Cpu_SetHooks(DebugStepHook, Debug_ReadHook, Debug_WriteHook);
    else
        Cpu_SetHooks(DebugStepHook, nullptr, nullptr);
}

int Debug_AddBreakpoint(uint32_t flags, uint32_t first, uint32_t last, BreakpointCallback callback)
{
    BreakpointNode *node = static_cast<BreakpointNode *>(Mem_Alloc(sizeof(BreakpointNode)));
    if (!node)
        return 0;
    *node = BreakpointNode{nullptr, callback, first, last, flags};
    // Appends at the tail, so nodes keep the order they were added in. That order matters:
    // Debug_CheckBreakpoints stops at the first match. In an empty list head and tail both end up
    // at the new node.
    if (BreakpointList.tail)
        BreakpointList.tail->next = node;
    else
        BreakpointList.head = node;
    BreakpointList.tail = node;
    Debug_InstallHooks();
    return 1;
}

int Debug_DeleteBreakpoint(int index)
{
    BreakpointNode *node = Debug_NodeAt(index);
    if (!node)
        return 0;
    // Index 0 has no predecessor, so the head itself moves on.
    BreakpointNode *previous = index > 0 ? Debug_NodeAt(index - 1) : nullptr;
    if (previous)
        previous->next = node->next;
    else
        BreakpointList.head = node->next;
    // Must run before the node is freed. Deleting the sole node leaves previous null, so head and
    // tail both become null.
    if (BreakpointList.tail == node)
        BreakpointList.tail = previous;
    Mem_Free(node);
    if (!BreakpointList.head)
        Debug_InstallHooks();
    return 1;
}

// Overwrites the node in place and keeps its link and position. The list stays non-empty, so the
// hooks need no change.
int Debug_SetBreakpoint(int index, uint32_t flags, uint32_t first, uint32_t last,
                        BreakpointCallback callback)
{
    BreakpointNode *node = Debug_NodeAt(index);
    if (!node)
        return 0;
    node->flags = flags;
    node->first = first;
    node->last = last;
    node->callback = callback;
    return 1;
}

// Each output pointer may be null when the caller does not want that value.
int Debug_GetBreakpoint(int index, uint32_t *flags, uint32_t *first, uint32_t *last,
                        BreakpointCallback *callback)
{
    const BreakpointNode *node = Debug_NodeAt(index);
    if (!node)
        return 0;
    if (flags)
        *flags = node->flags;
    if (first)
        *first = node->first;
    if (last)
        *last = node->last;
    if (callback)
        *callback = node->callback;
    return 1;
}

int Debug_ForEachBreakpoint(void (*visitor)(uint32_t flags, uint32_t first, uint32_t last,
                                            BreakpointCallback callback))
{
    // The link is read after the visitor returns, so a visitor must not delete the node it is
    // being shown.
    for (const BreakpointNode *node = BreakpointList.head; node; node = node->next)
        visitor(node->flags, node->first, node->last, node->callback);
    return 1;
}

void Debug_SetStepHook(CpuInstructionHook hook)
{
    DebugStepHook = hook;
    Debug_InstallHooks();
}

int Debug_CheckBreakpoints(CpuState *state, uint32_t access, uint32_t address)
{
    for (BreakpointNode *node = BreakpointList.head; node; node = node->next) {
        // One shared bit is enough: flags 3 match a read (1) and a write (2). Flags of 4 alone
        // match neither.
        if (!(node->flags & access))
            continue;
        if ((node->flags & BREAK_PC_SAME) && address != state->pc)
            continue;
        if (address < node->first || address > node->last)
            continue;
        // The callback may change the list: nothing here touches a node after it.
        node->callback(state, node->flags, address);
        return 1;
    }
    return 0;
}

uint8_t Debug_ReadHook(CpuState *state, uint32_t address)
{
    // Breakpoints are tested only in the preview pass, so the real pass does not fire them again
    // for the same access. The read itself goes through the bus table in both passes.
    if (state->previewing)
        Debug_CheckBreakpoints(&cpuPreviewBackup, BREAK_READ, address);
    return BusReadTable[address & 0xFFFF](address & 0xFFFF);
}

void Debug_WriteHook(CpuState *state, uint32_t address, uint8_t value)
{
    if (state->previewing) {
        Debug_CheckBreakpoints(&cpuPreviewBackup, BREAK_WRITE, address);
        return;                              // the preview's writes are discarded
    }
    BusWriteTable[address & 0xFFFF](address & 0xFFFF, value);
}

// ---- Memory --------------------------------------------------------------------------------

uint8_t Debug_Peek(uint32_t address)
{
    address &= 0xFFFF;
    // The old value is put back rather than 0, so a peek made while the flag is already set does
    // not clear it.
    int32_t saved = debugPeekActive;
    debugPeekActive = 1;
    uint8_t v = BusReadTable[address](address);
    debugPeekActive = saved;
    return v;
}

void Debug_PeekRange(uint32_t first, uint32_t count, void (*visitor)(uint32_t address, uint8_t value))
{
    for (uint32_t i = 0; i < count; i++) {
        // With first $FFFE and count 4 the visitor gets $FFFE, $FFFF, $0000 and $0001.
        uint32_t address = (first + i) & 0xFFFF;
        visitor(address, Debug_Peek(address));
    }
}

void Debug_Poke(uint32_t address, uint8_t value, int direct)
{
    address &= 0xFFFF;
    if (direct) {
        // Not into the shared page every unmapped address shows.
        uint8_t *byte = Cart_CpuBytePointer(address);
        if (byte)
            *byte = value;
        return;
    }
    BusWriteTable[address](address, value);
}

// Writes read(first)..read(last) whole: temporary file, then rename.
static int Debug_DumpRange(const char *path, uint32_t first, uint32_t last,
                           uint8_t (*read)(uint32_t address))
{
    SafeFile *out = SafeFile_Begin(path);
    if (!out)
        return 0;
    FILE *file = SafeFile_Stream(out);
    int ok = 1;
    // The counter is wider than 16 bits, so a range ending at $FFFF stops at $10000 instead of
    // wrapping for ever. When first is above last the loop does not run and an empty file is
    // committed.
    for (uint32_t address = first; ok && address <= last; address++)
        ok = std::fputc(read(address), file) != EOF;
    if (!ok) {
        SafeFile_Abort(out);
        return 0;
    }
    return SafeFile_Commit(out) == 1;
}

int Debug_DumpCpuMemory(const char *path, uint32_t first, uint32_t last)
{
    return Debug_DumpRange(path, first & 0xFFFF, last & 0xFFFF, Debug_Peek);
}

int Debug_LoadCpuMemory(const char *path, uint32_t first, int direct)
{
    FILE *file = hostServices.Driver_OpenFile(path, "rb");
    if (!file)
        return 0;
    int c;
    // The address is tested before the next byte is fetched. Keeping c an int tells a stored $FF
    // apart from EOF.
    for (uint32_t address = first & 0xFFFF; address <= 0xFFFF && (c = std::fgetc(file)) != EOF;
         address++)
        Debug_Poke(address, uint8_t(c), direct);
    std::fclose(file);
    return 1;
}

static uint8_t Debug_PatternByte(uint32_t address)
{
    // Pages are 1 KB: address $1234 is offset $234 in page 4. The callers' mask of $1FFF keeps the
    // page index within 0 to 7.
    return ChrPageMap[address >> 10][address & 0x3FF];
}

int Debug_DumpPatternMemory(const char *path, uint32_t first, uint32_t last)
{
    return Debug_DumpRange(path, first & 0x1FFF, last & 0x1FFF, Debug_PatternByte);
}
