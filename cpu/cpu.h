#pragma once
// The console's 6502-family processor (no decimal arithmetic): registers, the
// pending-interrupt word through which every component requests interrupts, the time
// accounting that keeps the processor in step with the picture unit, the two run loops
// (a fast one and one with per-access debugger hooks; one instruction implementation
// serves both), reset and power-on, the bus cycles stolen by DMA, and the save-state
// entries.

#include <cstddef>
#include <cstdint>

#include "core/state.h"
#include "cpu/bus.h"

struct CpuState;

// Debugger hooks. The instruction hook runs before every instruction of the hooked loop;
// the read and write hooks perform every access of that loop (they test `previewing`
// through the state they are given).
typedef void (*CpuInstructionHook)(CpuState *state);
typedef uint8_t (*CpuReadHook)(CpuState *state, uint32_t address);
typedef void (*CpuWriteHook)(CpuState *state, uint32_t address, uint8_t value);

struct CpuState {
    int32_t extraCycles;                     // charged since the last fetch, not yet reported
    uint16_t pc;                             // between slices; the fast loop keeps its own
    uint8_t a, x, y;
    uint8_t s;                               // stack at $0100 + s
    uint8_t p;                               // C 01 Z 02 I 04 D 08 B 10 (bit 5) 20 V 40 N 80
    uint8_t pAtFetch;                        // p at the last opcode fetch: its I masks IRQs
    uint8_t jammed;                          // 1 after a jam opcode, until reset
    int32_t budget;                          // 1/48 cycle units; may be negative
    int32_t pendingInterrupts;               // the INT_ and IRQ_SRC_ bits below
    uint8_t dataBus;                         // byte of the most recent processor read
    int32_t previewing;                      // 1 only during the hooked loop's preview pass
    CpuInstructionHook instructionHook;
    CpuReadHook readHook;
    CpuWriteHook writeHook;
};

// The processor. Components read registers from it; only the processor, the debugger and
// the state loader write them.
extern CpuState cpuState;
// The state before the instruction being previewed; breakpoint callbacks get a pointer
// to it and may edit it (the real pass starts from it).
extern CpuState cpuPreviewBackup;

// Status bits.
constexpr uint8_t FLAG_C = 0x01;
constexpr uint8_t FLAG_Z = 0x02;
constexpr uint8_t FLAG_I = 0x04;
constexpr uint8_t FLAG_D = 0x08;
constexpr uint8_t FLAG_B = 0x10;
constexpr uint8_t FLAG_U = 0x20;
constexpr uint8_t FLAG_V = 0x40;
constexpr uint8_t FLAG_N = 0x80;

// Pending-interrupt word. IRQ sources are levels: taking the IRQ does not clear them,
// their owner lowers its bit when the game acknowledges. Every bit but the reset and NMI
// bits is an IRQ request.
constexpr int32_t IRQ_SRC_EXTERNAL = 0x001;   // cartridge boards; the disk system's timer
constexpr int32_t IRQ_SRC_FDS = 0x002;        // the disk system's transfer logic
constexpr int32_t INT_RESET_PENDING = 0x020;  // Cpu_RequestReset
constexpr int32_t INT_NMI_DELAYED = 0x040;    // becomes INT_NMI_PENDING at the next check
constexpr int32_t INT_NMI_PENDING = 0x080;
constexpr int32_t IRQ_SRC_DMC = 0x100;        // sound unit's sample channel
constexpr int32_t IRQ_SRC_FRAME = 0x200;      // sound unit's frame counter
constexpr int32_t INT_ONE_SHOT_IRQ = 0x800;   // debugger's IRQ button; dropped at every check
constexpr int32_t INT_DEFINED_BITS = 0xBE3;   // every bit above

// Time: one CPU cycle costs 48 budget units, one PPU dot earns 16 (NTSC) or 15 (PAL).
constexpr int32_t CPU_CYCLE_UNITS = 48;
constexpr int32_t DOT_UNITS_NTSC = 16;
constexpr int32_t DOT_UNITS_PAL = 15;
constexpr int32_t INTERRUPT_ENTRY_CYCLES = 7;
constexpr int32_t JAM_EXTRA_CYCLES = 255;

// CPU cycles elapsed in the current frame. Within one call of Cpu_Run,
// cpuTimestamp * 48 + Cpu_Budget() is constant, so the picture unit can place the
// current cycle on a dot in the middle of an instruction. Zeroed by Cpu_Power; the core
// driver folds it into cpuTimestampBase at every frame end.
extern int32_t cpuTimestamp;
// The budget left at this moment. Between calls of Cpu_Run and in the hooked loop it is
// cpuState.budget; the fast loop moves only cpuTimestamp at each charge and brings
// cpuState.budget and cpuState.extraCycles up to date when its slice ends, so a handler
// that needs the budget in the middle of a slice asks here.
int32_t Cpu_Budget(void);
// The first cycle at which a slice ending at `units` (cpuTimestamp * 48 + budget, above 0)
// has no budget left: the budget is above 0 while cpuTimestamp * 48 < units. No
// instruction starts at or after it in that slice.
inline int32_t Cpu_EndCycle(int32_t units)
{
    return int32_t(uint32_t(units - 1) / uint32_t(CPU_CYCLE_UNITS)) + 1;
}
// The cycle at which the instruction now executing was fetched: where a slice ending
// before it would have ended. Set at every fetch, in both loops.
extern int32_t cpuInstructionStart;
// CPU cycles of all finished frames since power-on; save-state entry "TSBS".
extern uint64_t cpuTimestampBase;

// Base cycles per opcode, charged at the fetch (dummy reads of stores and
// read-modify-write instructions included; page crossings and taken branches add more).
extern const uint8_t CPU_CYCLE_TABLE[256];
// N and Z for a result byte: entry 0 is Z, entry n is n & 0x80. Built by Cpu_Init.
extern uint8_t NZ_FLAG_TABLE[256];

// Called at each opcode fetch, before the instruction executes, with the base cycles of
// that instruction plus the extra cycles charged since the previous fetch (page
// crossings, taken branches, DMA, interrupt entry, jam); Apu_CpuCycles follows it with
// the same count. Set by boards and the disk system that count cycles; null otherwise.
extern void (*CpuCycleHook)(int32_t cycles);

// Runs instructions for the given number of PPU dots: the credit is added to the budget
// and whole instructions run while it is positive (the last one may overdraw). Points to
// Cpu_RunFast, or to Cpu_RunHooked while any debugger hook is set. The picture unit's
// frame loop is the only caller.
extern void (*Cpu_Run)(int32_t dots);
void Cpu_RunFast(int32_t dots);
void Cpu_RunHooked(int32_t dots);
// Whether the next Cpu_Run(dots) would be spent entirely in the polling loop or the jump
// onto itself passed last (plain reads of RAM or cartridge memory), with no interrupt, no
// cycle hook, no handler and no sound-unit event on the way: the processor then cannot
// see anything the picture unit does during those dots, and the frame loop may join the
// slice to the next one. Always false in the hooked loop.
bool Cpu_IdlesThrough(int32_t dots);
// From a handler during a slice of the fast loop (only there): the slice ends before the
// first instruction that would start at or after `cycle`, when that comes before its own
// end.
// The budget left stays; the next Cpu_Run, of 0 dots if need be, runs it.
void Cpu_EndSliceAt(int32_t cycle);
// For the picture unit's lines waiting through one slice: where slices ending at each of
// the cycles (ascending, INT32_MAX after the last) would have ended. During the fast loop's
// slices that follow, found[i] gets the first boundary at or after cycles[i] (the end of an
// instruction or of an interrupt's entry) as soon as the processor passes it: always
// before an instruction that starts at or after cycles[i] reaches the bus. The arrays stay
// in use until Cpu_EndBoundaryWatch, which gives the cycles not passed yet the processor's
// present time and stops the watch.
void Cpu_WatchBoundaries(const int32_t *cycles, int32_t *found);
void Cpu_EndBoundaryWatch(void);

// Whether the fast loop runs translated code where it can (on by default where the host
// can run it; the results are the same either way).
void Cpu_UseTranslation(int on);
// Once at core start-up: zero the state, build NZ_FLAG_TABLE, select the fast loop.
void Cpu_Init(void);
// Registers, budget, extra cycles, data bus, pending word and cpuTimestamp to 0, then a
// reset request; the reset itself (P = $04, S kept, PC from $FFFC) happens at the next
// interrupt check. Near the end of every power-on.
void Cpu_Power(void);
// The pending word becomes exactly INT_RESET_PENDING (every IRQ source is cleared too).
void Cpu_RequestReset(void);
// Masks used by the system: IRQ_SRC_EXTERNAL, IRQ_SRC_FDS, IRQ_SRC_DMC, IRQ_SRC_FRAME.
void Cpu_RaiseIrq(int32_t mask);
void Cpu_LowerIrq(int32_t mask);
// NMI at the next boundary (start of vertical blank; the NSF player).
void Cpu_RequestNmi(void);
// NMI after one more instruction (NMI enabled by a control write during vertical blank).
void Cpu_RequestDelayedNmi(void);
// The debugger's NMI and IRQ buttons; the IRQ is dropped at the next boundary when masked.
void Cpu_DebugNmi(void);
void Cpu_DebugIrq(void);

// Bus accesses that steal one CPU cycle each (sprite DMA, sample fetches, the trainer
// check). The cycle is charged before the access, so the handler already sees
// cpuTimestamp advanced. Always through the bus tables, never the debugger hooks; a DMA
// read updates the data-bus latch, a DMA write does not.
uint8_t Cpu_DmaRead(uint32_t address);
void Cpu_DmaWrite(uint32_t address, uint8_t value);
// Cycles stolen by DMA accesses that nothing could see one by one, charged at once.
void Cpu_DmaCharge(int32_t cycles);

// Reads the three vectors through the bus tables with debugPeekActive set (restored to
// its previous value afterwards); the data-bus latch is left unchanged.
void Cpu_PeekVectors(uint16_t *reset, uint16_t *irq, uint16_t *nmi);

// Stores the three debugger hooks (each nullable) and selects the loop for the next call
// of Cpu_Run: the hooked loop when any hook is set.
void Cpu_SetHooks(CpuInstructionHook instructionHook, CpuReadHook readHook,
                  CpuWriteHook writeHook);

// The video system's dot credit: 15 budget units per dot when pal is non-zero, else 16.
// The core driver calls it whenever it applies the video system.
void Cpu_SetVideoSystem(int pal);
extern int32_t cpuDotUnits;
// The whole dots in `units` budget units (each system's divisor a constant, so no division
// instruction is needed).
inline uint32_t Cpu_DotsIn(uint32_t units)
{
    return cpuDotUnits == DOT_UNITS_NTSC ? units / uint32_t(DOT_UNITS_NTSC)
                                         : units / uint32_t(DOT_UNITS_PAL);
}

// Save-state sections: CPU (type 1: "PC" "A" "P" "X" "Y" "S" "RAM") and CPU timing
// (type 2: "JAMM" "IQLB" "ICoa" "ICou" "TSBS"); each table ends with a null row.
extern StateEntry CpuStateEntries[];
extern StateEntry CpuTimingStateEntries[];
// Called by the state loader after both sections were read: refuses (returns 0) a budget
// above 0 or below -48 * 1024 or extra cycles outside 0..1024, which would make one
// Cpu_Run last millions of cycles; otherwise masks the pending word to its defined bits,
// copies p into pAtFetch and returns 1.
int Cpu_CheckLoadedState(void);

// One line of the nestest log's layout for the instruction at cpuState.pc (operand bytes
// read with debugPeekActive set, the data-bus latch untouched), cycle count `cycles`:
// "C000  4C F5 C5  JMP $C5F5   ...  A:00 X:00 Y:00 P:24 SP:FD CYC:7". The status is shown
// as the processor has it, B clear and bit 5 set (neither exists outside the stack).
// Writes at most size bytes including the terminator; returns the length of the line.
int Cpu_FormatTrace(char *buffer, size_t size, uint64_t cycles);
