#pragma once
// Translation of the game's program-ROM code into host machine code (x86-64 Linux hosts;
// elsewhere the fast loop runs everything itself). The fast loop runs translated code in
// place of its own instruction code where that changes nothing: the translated code does
// what the fast loop would do, read for read and cycle for cycle. It calls the handlers
// of the picture and sound units and the boards through the fast loop's own bus code,
// hands every instruction it does not make itself back to the fast loop's code for that
// one instruction, and stops before the first instruction that would start at the run
// limit or whose fetch would pass the moment the cycle hook or the sound unit must hear
// of it, with every register, clock and the data-bus latch as the fast loop would have
// them there.
//
// Only code in read-only cartridge memory or internal RAM is translated, and only code
// the fast loop comes to often. A translation is known by the program counter and the
// host address its page is read from (ROM never changes while its chip is defined), so
// bank switches keep the translations of every bank; all of them are dropped when a
// program chip is defined. Code in internal RAM may change at any moment: its
// translations check each instruction's bytes as they run it, or read its operand bytes
// then, and leave an instruction whose code changed to the fast loop. Every instruction
// of a translation can be entered, so a slice may begin anywhere in it.

#include <cstdint>

#include "cpu/bus.h"

// What the fast loop hands over and gets back besides its state, which translated code
// takes from and leaves in cpuState, cpuTimestamp and the fast loop's fetch moment (see
// JitLinks::fetchTime).
struct JitIO {
    uint32_t pc;
    // No fetch may end past this cycle and no instruction may start past it.
    int32_t limit;
    uint32_t stop;                           // JIT_MISS or JIT_STOP
    // The same limit without the boundaries the picture unit watches for (see
    // Cpu_WatchBoundaries): a fetch past limit but not past this one runs on once the
    // boundary is noted (JitLinks::boundary).
    int32_t runLimit;
    // Of the instruction whose fetch noted it: its base cycles, with JIT_ENDS_WITH_FETCH
    // where nothing it does adds cycles.
    uint32_t baseCycles;
};
constexpr uint32_t JIT_ENDS_WITH_FETCH = 0x100;
// The time handed to JitLinks::boundary is the instruction's start, not its fetch's end.
constexpr uint32_t JIT_TIME_AT_START = 0x200;
constexpr uint32_t JIT_MISS = 0;             // no translation for pc (with its page mapped so)
constexpr uint32_t JIT_STOP = 1;             // the fast loop must run the instruction at pc
extern JitIO jitIO;

// By program counter: 0 nothing translated there yet, JIT_ROOM_NONE never translated
// (neither read-only cartridge memory nor internal RAM), else the base cycles of the
// instruction there: the fast loop calls in only when its fetch may still run.
constexpr uint8_t JIT_ROOM_NONE = 255;
extern uint8_t JitRoom[0x10000];

// What the translated code reaches in the fast loop: its record of branches that close no
// wait loop (64 ways, by branch end), and the rest below.
struct JitLinks {
    const uint32_t *notWaitingEnd;
    const uint32_t *notWaitingGeneration;
    // Runs the instruction at jitIO.pc with the fast loop's own code (leaving the next
    // program counter and a new limit in jitIO): for what translated code leaves to it.
    void (*step)(void);
    // A read or write through the fast loop's bus code, the context in cpuState (and the
    // fetch moment in *fetchTime); leaves the new limit in jitIO.limit.
    uint32_t (*read)(uint32_t address);
    // The write handler's call as the fast loop makes it, the context already stored.
    void (*callWriter)(WriteHandler handler, uint32_t address, uint32_t value);
    int32_t *fetchTime;
    // The fast loop's record of the last loop found to be no polling loop.
    const uint32_t *notPollingStart;
    const uint32_t *notPollingEnd;
    const uint32_t *notPollingGeneration;
    // A fetch ending at `time` (or starting there, see jitIO.baseCycles) passed a watched
    // boundary's moment: noted, and the new limit returned (and left in jitIO.limit).
    int32_t (*boundary)(int32_t time);
};

// Sets the translator up; false when this host cannot run translated code (then nothing
// else here may be called).
bool Jit_Init(const JitLinks &links);
// Runs translated code from jitIO.pc until it stops (jitIO.stop says why; the state is
// then that before the instruction at jitIO.pc).
void Jit_Run(void);
// Whether code at pc, its page read through bias, is internal RAM as translations take it
// (below $0800, where its bytes are InternalRam's own).
inline bool Jit_RamCode(uint32_t pc, uintptr_t bias)
{
    return pc < 0x800 && bias == reinterpret_cast<uintptr_t>(InternalRam);
}
// Translates the code from pc, read through the page's direct-read bias (the page must be
// read-only cartridge memory or internal RAM, see Jit_RamCode).
void Jit_Translate(uint32_t pc, uintptr_t bias);
// Drops every translation.
void Jit_Flush(void);
// Translations made since start-up (for the tests).
extern uint32_t jitTranslationCount;
