// The debugger-hooked run loop: the same instructions as the fast loop (cpu/opcodes.h),
// with every access through the debugger's read and write hooks (or the bus tables when
// a hook is null, the zero page and stack included), an instruction hook before every
// instruction, and, while a read or write hook is set, a side-effect-free preview of
// each instruction so that breakpoints fire before it has done anything.

#include "core/apu/apu.h"
#include "cpu/cpu.h"
#include "cpu/opcodes.h"

// Hooks are looked up at every access, so a change made from a callback acts at once. The
// register set given to every access is cpuState itself.
struct Cpu_HookedAccess {
    static CPU_INLINE uint8_t Read(CpuState &r, uint32_t address)
    {
        CpuReadHook hook = r.readHook;
        uint8_t v = hook ? hook(&r, address) : BusReadTable[address](address);
        r.dataBus = v;
        return v;
    }
    static CPU_INLINE uint32_t FetchWord(CpuState &r, uint16_t &pc)
    {
        uint32_t lo = Read(r, pc++);
        uint32_t hi = Read(r, pc++);
        return lo | (hi << 8);
    }
    static CPU_INLINE void Write(CpuState &r, uint32_t address, uint8_t value)
    {
        CpuWriteHook hook = r.writeHook;
        if (hook)
            hook(&r, address, value);
        else
            BusWriteTable[address](address, value);
    }
    static CPU_INLINE uint8_t ReadZp(CpuState &r, uint32_t address)
    {
        return Read(r, address);
    }
    static CPU_INLINE void WriteZp(CpuState &r, uint32_t address, uint8_t value)
    {
        Write(r, address, value);
    }
    static CPU_INLINE uint8_t ReadStack(CpuState &r, uint32_t address)
    {
        return Read(r, address);
    }
    static CPU_INLINE void WriteStack(CpuState &r, uint32_t address, uint8_t value)
    {
        Write(r, address, value);
    }
    // Every instruction reaches the hooks: no rounds are passed.
    static CPU_INLINE void TightLoop(CpuState &r, uint32_t start, uint32_t branchEnd, int32_t extra)
    {
        (void)r;
        (void)start;
        (void)branchEnd;
        (void)extra;
    }
    static CPU_INLINE void JumpLoop(CpuState &r, uint32_t address)
    {
        (void)r;
        (void)address;
    }
    static CPU_INLINE void WaitLoop(CpuState &r, uint32_t start, uint32_t branchEnd, int32_t extra)
    {
        TightLoop(r, start, branchEnd, extra);
    }
    static CPU_INLINE void Charge(CpuState &r, int32_t cycles)
    {
        (void)r;
        Cpu_Charge(cycles);
    }
    static CPU_INLINE void MaskMayClear(void)
    {
    }
};

// The preview pass: reads as in the real pass (with debugPeekActive set, so handlers that
// honour it change nothing); writes reach the write hook, which discards them, and are
// dropped when no write hook is set. Never performed on the bus. Everything else is the
// real pass's.
struct Cpu_PreviewAccess : Cpu_HookedAccess {
    static CPU_INLINE void Write(CpuState &r, uint32_t address, uint8_t value)
    {
        CpuWriteHook hook = r.writeHook;
        if (hook)
            hook(&r, address, value);
    }
    static CPU_INLINE void WriteZp(CpuState &r, uint32_t address, uint8_t value)
    {
        Write(r, address, value);
    }
    static CPU_INLINE void WriteStack(CpuState &r, uint32_t address, uint8_t value)
    {
        Write(r, address, value);
    }
};

// Runs the instruction at pc without leaving a trace in the processor: everything it did
// to the registers, the latch and the clocks is undone. What the debugger changed during
// it survives: edits made to cpuPreviewBackup (the state callbacks see), and interrupt
// requests and hook changes made in the live state.
static void Cpu_Preview(void)
{
    cpuPreviewBackup = cpuState;
    int32_t timestamp = cpuTimestamp;
    debugPeekActive = 1;
    cpuState.previewing = 1;

    uint16_t pc = cpuState.pc;
    uint8_t opcode = Cpu_PreviewAccess::Read(cpuState, pc);
    pc++;
    Cpu_Execute<Cpu_PreviewAccess>(cpuState, opcode, pc);

    cpuPreviewBackup.pendingInterrupts = cpuState.pendingInterrupts;
    cpuPreviewBackup.instructionHook = cpuState.instructionHook;
    cpuPreviewBackup.readHook = cpuState.readHook;
    cpuPreviewBackup.writeHook = cpuState.writeHook;
    cpuState = cpuPreviewBackup;
    cpuTimestamp = timestamp;
    debugPeekActive = 0;
}

void Cpu_RunHooked(int32_t dots)
{
    CpuState &c = cpuState;
    c.budget += dots * cpuDotUnits;
    while (c.budget > 0) {
        if (c.pendingInterrupts) {
            uint16_t pc = c.pc;
            bool taken = Cpu_Modes<Cpu_HookedAccess, CpuState>::CheckInterrupts(c, pc);
            c.pc = pc;
            if (taken && c.budget <= 0) {
                c.pAtFetch = c.p;
                return;
            }
        }
        if (c.instructionHook)
            c.instructionHook(&c);
        if (c.readHook || c.writeHook)
            Cpu_Preview();

        c.pAtFetch = c.p;
        cpuInstructionStart = cpuTimestamp;
        uint16_t pc = c.pc;
        uint8_t opcode = Cpu_HookedAccess::Read(c, pc);
        int32_t base = CPU_CYCLE_TABLE[opcode];
        int32_t cycles = c.extraCycles + base;
        c.extraCycles = 0;
        cpuTimestamp += base;
        c.budget -= base * CPU_CYCLE_UNITS;
        if (CpuCycleHook)
            CpuCycleHook(cycles);
        Apu_CpuCycles(cycles);
        pc++;
        Cpu_Execute<Cpu_HookedAccess>(c, opcode, pc);
        c.pc = pc;
    }
}
