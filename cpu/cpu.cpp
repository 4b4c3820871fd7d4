#include "cpu/cpu.h"

#include <cstring>

#include "core/apu/apu.h"
#include "core/cart.h"
#include "core/input/input.h"
#include "core/ppu/ppu.h"
#include "cpu/jit.h"
#include "cpu/opcodes.h"

CpuState cpuState;
CpuState cpuPreviewBackup;
int32_t cpuTimestamp;
int32_t cpuInstructionStart;
uint64_t cpuTimestampBase;
uint8_t NZ_FLAG_TABLE[256];
void (*CpuCycleHook)(int32_t cycles);
void (*Cpu_Run)(int32_t dots) = Cpu_RunFast;
int32_t cpuDotUnits = DOT_UNITS_NTSC;

// Base cycles, charged at the fetch. Stores and read-modify-write instructions include
// their dummy read; page crossings of indexed reads and taken branches are charged at
// execution. Jam opcodes count 2 here and charge the rest when they run.
// clang-format off
const uint8_t CPU_CYCLE_TABLE[256] = {
    // 0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F
       7, 6, 2, 8, 3, 3, 5, 5, 3, 2, 2, 2, 4, 4, 6, 6,   /* 0x */
       2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,   /* 1x */
       6, 6, 2, 8, 3, 3, 5, 5, 4, 2, 2, 2, 4, 4, 6, 6,   /* 2x */
       2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,   /* 3x */
       6, 6, 2, 8, 3, 3, 5, 5, 3, 2, 2, 2, 3, 4, 6, 6,   /* 4x */
       2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,   /* 5x */
       6, 6, 2, 8, 3, 3, 5, 5, 4, 2, 2, 2, 5, 4, 6, 6,   /* 6x */
       2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,   /* 7x */
       2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4,   /* 8x */
       2, 6, 2, 6, 4, 4, 4, 4, 2, 5, 2, 5, 5, 5, 5, 5,   /* 9x */
       2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4,   /* Ax */
       2, 5, 2, 5, 4, 4, 4, 4, 2, 4, 2, 4, 4, 4, 4, 4,   /* Bx */
       2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6,   /* Cx */
       2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,   /* Dx */
       2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6,   /* Ex */
       2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,   /* Fx */
};
// clang-format on

// clang-format off
StateEntry CpuStateEntries[] = {
    { &cpuState.pc,                2 | STATE_MULTIBYTE, "PC"   },
    { &cpuState.a,                 1,                   "A"    },
    { &cpuState.p,                 1,                   "P"    },
    { &cpuState.x,                 1,                   "X"    },
    { &cpuState.y,                 1,                   "Y"    },
    { &cpuState.s,                 1,                   "S"    },
    { InternalRam,                 0x800,               "RAM"  },
    { nullptr,                     0,                   nullptr },
};

StateEntry CpuTimingStateEntries[] = {
    { &cpuState.jammed,            1,                   "JAMM" },
    { &cpuState.pendingInterrupts, 4 | STATE_MULTIBYTE, "IQLB" },
    { &cpuState.extraCycles,       4 | STATE_MULTIBYTE, "ICoa" },
    { &cpuState.budget,            4 | STATE_MULTIBYTE, "ICou" },
    { &cpuTimestampBase,           8 | STATE_MULTIBYTE, "TSBS" },
    { nullptr,                     0,                   nullptr },
};
// clang-format on

static void Cpu_PassLoopRounds(uint32_t start, uint32_t branchEnd, int32_t extra);
static void Cpu_PassJumpRounds(uint32_t address);
static void Cpu_PassWaitRounds(uint32_t start, uint32_t branchEnd, int32_t extra);
// Branches found not to close a wait loop (see Cpu_PassWaitRounds), by the end of the
// branch, while the bus map is as it was then: rejected in line, before anything is stored.
static constexpr uint32_t NOT_WAITING_WAYS = 64;
static uint32_t notWaitingEnd[NOT_WAITING_WAYS];
static uint32_t notWaitingGeneration[NOT_WAITING_WAYS];

// A register set for working out what an instruction would do, without touching cpuState.
struct Cpu_FastRegisters {
    uint8_t a, x, y, s, p;
};

// The sound unit's two countdowns move lazily in the fast loop. apuSyncTime is the
// cpuTimestamp up to which fetches have reported their cycles to it; apuDueTime lies
// Apu_QuietCycles later, the last moment up to which nothing can fall due. Fetches before
// it leave the countdowns alone; they are moved only when something could look at them
// (before every handler call and cycle hook, and when the slice ends), and the fetch
// past it reports its own cycles through Apu_CpuCycles as before. Cycles charged during
// an instruction are reported by the next fetch, so what has been reported at any moment
// is cpuTimestamp less cpuState.extraCycles. Between slices the sound unit is exact.
static int32_t apuSyncTime;
static int32_t apuDueTime;
// The fetches past this moment look at the cycle hook and the sound unit: apuDueTime, or
// every fetch while a cycle hook is installed. One comparison per fetch serves both.
// Worked out again wherever apuDueTime is, which covers every way a hook can come or go
// (handlers, the hook itself, the sound unit's sample fetches, between slices).
static int32_t fetchCheckTime;
// The same without the watched boundaries below: translated code notes those itself.
static int32_t jitCheckTime;

// The boundaries watched for (Cpu_WatchBoundaries): the next cycle asked about (INT32_MAX
// after the last) and where the first boundary at or after it goes. A fetch ending past
// boundaryCheck looks: boundaryCheck is that cycle, or the end of a fetch that crossed it
// (the instruction's own end is then the boundary, seen at the next fetch).
static const int32_t noBoundaries = INT32_MAX;
static const int32_t *boundaryCycles = &noBoundaries;
static int32_t *boundaryFound;
static int32_t boundaryCheck = INT32_MAX;

// During a slice of the fast loop two of the clocks are kept as moments instead of
// counts, which saves moving them at every fetch: fastFetchTime is cpuTimestamp right
// after the last fetch charged its base cycles (cpuState.extraCycles is cpuTimestamp less
// it), fastEndUnits is cpuTimestamp * 48 + cpuState.budget, constant for the slice
// (cpuState.budget is it less cpuTimestamp * 48), and the slice runs while cpuTimestamp
// is below fastEndCycle, the first cycle at which that budget is no longer above 0 (or an
// earlier one set by Cpu_EndSliceAt). cpuState.budget and cpuState.extraCycles are stale
// until the slice ends, when they are worked out again; Cpu_Charge, called by DMA from
// handlers, still moves all three, and only its move of cpuTimestamp counts.
static int32_t fastFetchTime;
static int32_t fastEndUnits;
static int32_t fastEndCycle;
static bool inFastSlice;
// The fast loop runs instructions back to back while cpuTimestamp is below this: the
// slice's end, or INT32_MIN while an interrupt may be taken at a coming boundary, so that
// the boundary after every instruction checks it. Every request lowers it at once (the
// processor may be in the middle of a slice), and so do CLI, PLP and RTI, which can unmask
// a pending IRQ. While only IRQ sources are pending and the I flag is set, the checks it
// skips would all have found nothing to take.
static int32_t fastRunLimit;

// Whether the interrupt check of the next boundary, or of any boundary after it that no
// request, CLI, PLP or RTI comes before, may take something (or drop the debugger's
// one-shot IRQ): at those fetches pAtFetch will be p as it is now.
static CPU_INLINE bool Cpu_InterruptMayCome(uint8_t p)
{
    int32_t pending = cpuState.pendingInterrupts;
    return (pending & (INT_RESET_PENDING | INT_NMI_DELAYED | INT_NMI_PENDING | INT_ONE_SHOT_IRQ)) ||
           (pending && !(p & FLAG_I));
}

static CPU_INLINE int32_t Cpu_FastBudget(void)
{
    return fastEndUnits - cpuTimestamp * CPU_CYCLE_UNITS;
}

static CPU_INLINE void Cpu_SettleApu(void)
{
    int32_t reported = fastFetchTime;
    if (reported != apuSyncTime) {
        Apu_PassQuietCycles(reported - apuSyncTime, cpuTimestamp - reported);
        apuSyncTime = reported;
    }
}

// Before a cycle hook: up to the moment before the fetch that charged cycles, which no
// fetch has reported yet. Passing them as quiet would step over whatever falls due in them.
static CPU_INLINE void Cpu_SettleApuBefore(int32_t cycles)
{
    int32_t reported = cpuTimestamp - cycles;
    if (reported != apuSyncTime) {
        Apu_PassQuietCycles(reported - apuSyncTime, cycles);
        apuSyncTime = reported;
    }
}

// The fetch check from the sound unit's moment and the next watched boundary's.
static CPU_INLINE void Cpu_SetFetchCheck(void)
{
    fetchCheckTime = boundaryCheck < jitCheckTime ? boundaryCheck : jitCheckTime;
}

// After a handler or hook: it may have changed what can fall due.
static CPU_INLINE void Cpu_MeasureApuRoom(void)
{
    apuDueTime = apuSyncTime + Apu_QuietCycles();
    jitCheckTime = CpuCycleHook ? INT32_MIN : apuDueTime;
    Cpu_SetFetchCheck();
}

// A boundary at `at` (an instruction's start, or one before an interrupt's entry): every
// watched cycle up to it has its first boundary there. A fetch ending at `fetched` past the
// next cycle asked about crosses it: the boundary is then the instruction's end, looked for
// at the next fetch.
static void Cpu_NoteBoundary(int32_t at, int32_t fetched)
{
    while (*boundaryCycles <= at) {
        *boundaryFound++ = at;
        boundaryCycles++;
    }
    const int32_t next = *boundaryCycles;
    boundaryCheck = next == INT32_MAX ? INT32_MAX : fetched > next ? fetched : next;
}

// The same where the instruction is known to end with its fetch (nothing it does adds
// cycles): its end is the next boundary.
static void Cpu_NoteBoundaryEnding(int32_t at, int32_t fetched)
{
    Cpu_NoteBoundary(at, fetched);
    if (boundaryCheck == fetched)
        Cpu_NoteBoundary(fetched, fetched);
}

// The fetch at which something may fall due, right after charging its cycles.
static void Cpu_ApuDue(int32_t cycles)
{
    Apu_PassQuietCycles(cpuTimestamp - cycles - apuSyncTime, cycles);
    Apu_CpuCycles(cycles);
    // A sample fetch charges its cycles as it happens; the next fetch reports them.
    apuSyncTime = fastFetchTime;
    Cpu_MeasureApuRoom();
}

// The fast loop keeps the accumulator, the status, the data-bus latch and two of its clocks
// in a local context, so they stay in machine registers from one instruction to the next
// (X, Y and S stay in cpuState, reached through references: with them too the compiler
// runs out of registers and the loop gets slower). Whenever something outside the loop
// may look at them (a handler, the cycle hook, the sound unit's sample fetches, the loop
// passes below), they are stored into cpuState, cpuTimestamp and fastFetchTime first;
// afterwards the latch and the clocks are taken back (DMA moves them). Nothing outside the
// processor changes A or P in the middle of a slice (the debugger edits them in the hooked
// loop only), so those are not.
struct Cpu_FastContext {
    uint8_t a;
    uint8_t &x = cpuState.x;
    uint8_t &y = cpuState.y;
    uint8_t &s = cpuState.s;
    uint8_t p;
    uint8_t dataBus;
    int32_t time;                            // cpuTimestamp
    int32_t fetchTime;                       // fastFetchTime
};

static CPU_INLINE void Cpu_StoreContext(const Cpu_FastContext &r)
{
    cpuState.p = r.p;
    cpuState.a = r.a;
    cpuState.dataBus = r.dataBus;
    cpuTimestamp = r.time;
    fastFetchTime = r.fetchTime;
}

static CPU_INLINE void Cpu_TakeBackContext(Cpu_FastContext &r)
{
    r.dataBus = cpuState.dataBus;
    r.time = cpuTimestamp;
    r.fetchTime = fastFetchTime;
}

static CPU_INLINE void Cpu_LoadContext(Cpu_FastContext &r)
{
    r.p = cpuState.p;
    r.a = cpuState.a;
    Cpu_TakeBackContext(r);
}

// Handler calls, out of line: the instruction code stays small. A handler that may look at
// the sound unit or change what falls due there has it brought up to date first and its room
// measured again afterwards, in a function of its own, so that the calls which need neither
// are passed on at once.
static __attribute__((noinline)) uint8_t Cpu_CallReaderSettled(ReadHandler handler,
                                                               uint32_t address)
{
    Cpu_SettleApu();
    uint8_t v = handler(address);
    Cpu_MeasureApuRoom();
    return v;
}

static __attribute__((noinline)) uint8_t Cpu_CallReader(ReadHandler handler, uint32_t address)
{
    // The controller ports neither look at the sound unit nor change what falls due there:
    // it is left where it is (a game may read them hundreds of times a frame).
    if (handler == Input_ReadPort)
        return Input_ReadPort(address);
    // Nor do the picture unit's registers (a game may wait on $2002 hundreds of times a
    // frame, and writes $2006 and $2007 as often).
    if ((address & 0xE000) == 0x2000 && handler == PpuRegisterReaders[address & 7])
        return handler(address);
    return Cpu_CallReaderSettled(handler, address);
}

static __attribute__((noinline)) void Cpu_CallWriterSettled(WriteHandler handler,
                                                            uint32_t address, uint8_t value)
{
    Cpu_SettleApu();
    handler(address, value);
    Cpu_MeasureApuRoom();
}

static __attribute__((noinline)) void Cpu_CallWriter(WriteHandler handler, uint32_t address,
                                                     uint8_t value)
{
    if ((address & 0xE000) == 0x2000 && handler == PpuRegisterWriters[address & 7])
        return handler(address, value);
    Cpu_CallWriterSettled(handler, address, value);
}

// The fast loop's bus: tables for everything but the zero page and the stack page, which
// are read and written in InternalRam directly.
struct Cpu_FastAccess {
    // Cartridge memory (where Cart_Read serves the address) and internal RAM are read in
    // line: the same byte the handler would return.
    static CPU_INLINE uint8_t Read(Cpu_FastContext &r, uint32_t address)
    {
        uint8_t v;
        uintptr_t bias = BusDirectReadBias[address >> 8];
        if (__builtin_expect(bias != 0, 1)) {
            v = *reinterpret_cast<const uint8_t *>(bias + address);
            r.dataBus = v;
            return v;
        }
        ReadHandler handler = BusReadTable[address];
        if (handler == Cart_Read) {
            // Cart_ReadDirect, with the latch of this loop for open bus.
            uintptr_t pageBias = CpuPageBias[(address >> 11) & 31];
            const CartCpuPage &page = CpuPageMap[(address >> 11) & 31];
            if (pageBias)
                v = *reinterpret_cast<const uint8_t *>(pageBias + address);
            else
                v = page.base ? page.base[address & page.mask] : r.dataBus;
        } else if (handler == Ram_Read || handler == Ram_ReadMirror) {
            v = InternalRam[address & 0x7FF];
        } else {
            Cpu_StoreContext(r);
            v = Cpu_CallReader(handler, address);
            Cpu_TakeBackContext(r);
        }
        r.dataBus = v;
        return v;
    }
    // The two bytes of an absolute operand: from a directly read page that holds both, in
    // one load (the latch keeps the high byte, as after two reads).
    static CPU_INLINE uint32_t FetchWord(Cpu_FastContext &r, uint16_t &pc)
    {
        uintptr_t bias = BusDirectReadBias[pc >> 8];
        if (__builtin_expect(bias != 0 && (pc & 0xFF) != 0xFF, 1)) {
            const uint8_t *code = reinterpret_cast<const uint8_t *>(bias + pc);
            pc = uint16_t(pc + 2);
            r.dataBus = code[1];
            return code[0] | (uint32_t(code[1]) << 8);
        }
        uint32_t lo = Read(r, pc++);
        uint32_t hi = Read(r, pc++);
        return lo | (hi << 8);
    }
    static CPU_INLINE void Write(Cpu_FastContext &r, uint32_t address, uint8_t value)
    {
        // Pages of internal RAM and of a board's work RAM first, through the small table:
        // the handler table is large, and its line is seldom in the cache.
        if (uintptr_t bias = BusDirectWriteBias[(address >> 8) & 0xFF]) {
            *reinterpret_cast<uint8_t *>(bias + address) = value;
            return;
        }
        WriteHandler handler = BusWriteTable[address];
        if (handler == Ram_Write || handler == Ram_WriteMirror) {
            InternalRam[address & 0x7FF] = value;
            return;
        }
        Cpu_StoreContext(r);
        Cpu_CallWriter(handler, address, value);
        Cpu_TakeBackContext(r);
    }
    static CPU_INLINE uint8_t ReadZp(Cpu_FastContext &r, uint32_t address)
    {
        uint8_t v = InternalRam[address];
        r.dataBus = v;
        return v;
    }
    static CPU_INLINE void WriteZp(Cpu_FastContext &r, uint32_t address, uint8_t value)
    {
        (void)r;
        InternalRam[address] = value;
    }
    static CPU_INLINE uint8_t ReadStack(Cpu_FastContext &r, uint32_t address)
    {
        return ReadZp(r, address);
    }
    static CPU_INLINE void WriteStack(Cpu_FastContext &r, uint32_t address, uint8_t value)
    {
        WriteZp(r, address, value);
    }
    static CPU_INLINE void TightLoop(Cpu_FastContext &r, uint32_t start, uint32_t branchEnd,
                                     int32_t extra)
    {
        Cpu_StoreContext(r);
        Cpu_PassLoopRounds(start, branchEnd, extra);
        Cpu_TakeBackContext(r);
    }
    static CPU_INLINE void JumpLoop(Cpu_FastContext &r, uint32_t address)
    {
        Cpu_StoreContext(r);
        Cpu_PassJumpRounds(address);
        Cpu_TakeBackContext(r);
    }
    static CPU_INLINE void WaitLoop(Cpu_FastContext &r, uint32_t start, uint32_t branchEnd,
                                    int32_t extra)
    {
        const uint32_t way = branchEnd & (NOT_WAITING_WAYS - 1);
        if (notWaitingEnd[way] == branchEnd && notWaitingGeneration[way] == busMapGeneration)
            return;
        Cpu_StoreContext(r);
        Cpu_PassWaitRounds(start, branchEnd, extra);
        Cpu_TakeBackContext(r);
    }
    static CPU_INLINE void Charge(Cpu_FastContext &r, int32_t cycles)
    {
        r.time += cycles;                    // the budget and the extra cycles follow
    }
    static CPU_INLINE void MaskMayClear(void)
    {
        fastRunLimit = INT32_MIN;
    }
};

// Reads a byte the way the fast loop would, but only where that read has no side effect
// and its byte does not depend on the moment: cartridge memory on a mapped page, internal
// RAM. Returns false for every other address.
static CPU_INLINE bool Cpu_PeekPlain(uint32_t address, uint8_t *value)
{
    address &= 0xFFFF;
    ReadHandler handler = BusReadTable[address];
    if (handler == Cart_Read) {
        if (!CpuPageMap[address >> 11].base)
            return false;                    // open bus: the byte of the read before
        *value = Cart_ReadDirect(address);
    } else if (handler == Ram_Read || handler == Ram_ReadMirror) {
        *value = InternalRam[address & 0x7FF];
    } else {
        return false;
    }
    return true;
}

// Polling loops. A taken branch back to the instruction right before it closes a loop of
// two instructions. When that instruction is a plain load, compare or bit test of the
// zero page or internal RAM, when running it again would leave every register and flag as
// they are now, and when no interrupt, cycle hook or sound event can come, every further
// round repeats the last one exactly: the same reads of unchanged bytes, the same data-bus
// byte at its end, the same cycles, the branch taken again. Such rounds are passed at once
// (time, budget and the sound unit's countdowns move as they would have), as many as leave
// the budget above 0 and the sound unit quiet; the loop then runs on normally.

// Rounds of a loop repeat themselves only while no interrupt can be taken at a boundary
// (anything pending but IRQ sources masked by the I flag, which cannot change in the
// loop) and no cycle hook must see the fetches.
static CPU_INLINE bool Cpu_LoopUndisturbed(void)
{
    return !(Cpu_InterruptMayCome(cpuState.p) || CpuCycleHook);
}

// The cycles that rounds of an undisturbed loop may take at once: as many as leave the
// budget above 0 and the sound unit quiet; none when the budget does not hold more than
// least cycles (the shortest round asked about). trailing: the cycles a round charges
// after its last fetch (a taken branch's), which stay unreported after the rounds. What
// is unreported now beyond them (cycles a sample fetch stole during the last fetch) is
// reported by the first fetch of the first round, so the sound unit hears of it there:
// the rounds may only take the room up to the moment due less that.
static CPU_INLINE int32_t Cpu_QuietLoopCycles(int32_t least, int32_t trailing,
                                           int32_t check = fetchCheckTime)
{
    // The cycles that leave the budget above 0, (budget - 1) / 48 rounded down (the
    // slice's end cycle says it without a division), or fewer when the slice ends early.
    int32_t budgetCycles = fastEndCycle - 1 - cpuTimestamp;
    if (budgetCycles < least)
        return 0;
    int32_t cycles = check - (cpuTimestamp - trailing);
    return budgetCycles < cycles ? budgetCycles : cycles;
}

// The same for any loop: none also when it may be disturbed.
static CPU_INLINE int32_t Cpu_LoopCycles(int32_t least, int32_t trailing,
                                      int32_t check = fetchCheckTime)
{
    return Cpu_LoopUndisturbed() ? Cpu_QuietLoopCycles(least, trailing, check) : 0;
}

// A loop of two instructions passed from the boundary `from` up to now, a round taking
// `round` cycles, its first boundary `first` cycles in: the watched cycles passed get
// their boundaries worked out from the rounds, which may so run past them (the rounds of
// these loops come back to the same boundaries; wait loops stop at the watched cycles).
static void Cpu_NoteLoopBoundaries(int32_t from, int32_t round, int32_t first)
{
    while (*boundaryCycles <= cpuTimestamp) {
        const int32_t cycle = *boundaryCycles;
        int32_t at = from;
        if (cycle > from) {
            const int32_t into = (cycle - from) % round;
            at = cycle - into + (into == 0 ? 0 : into <= first ? first : round);
        }
        *boundaryFound++ = at;
        boundaryCycles++;
    }
    boundaryCheck = *boundaryCycles;
    Cpu_SetFetchCheck();
}

// Passes cycles of a loop at once: time and budget move as the fetches would have moved
// them (the sound unit's countdowns follow from the time, see apuSyncTime), and of the
// cycles charged since the last fetch only the rounds' trailing ones stay unreported.
static CPU_INLINE void Cpu_PassCycles(int32_t cycles, int32_t trailing)
{
    if (cycles <= 0)
        return;
    cpuTimestamp += cycles;
    fastFetchTime = cpuTimestamp - trailing;
}

// Passes the whole rounds of round cycles within cycles.
static CPU_INLINE void Cpu_PassRounds(int32_t cycles, int32_t round, int32_t trailing)
{
    cycles -= cycles % round;
    Cpu_PassCycles(cycles, trailing);
}

// The same with the round's reciprocal (Cpu_Reciprocal) in place of a division.
static CPU_INLINE void Cpu_PassRoundsBy(int32_t cycles, int32_t round, uint32_t reciprocal,
                                        int32_t trailing)
{
    int32_t rounds = int32_t((uint64_t(uint32_t(cycles)) * reciprocal) >> 32);
    Cpu_PassCycles(rounds * round, trailing);
}

// floor(2^32 / round) + 1: (x * it) >> 32 is x / round for every x below 2^32 / round.
static uint32_t Cpu_Reciprocal(int32_t round)
{
    return uint32_t(0xFFFFFFFFu / uint32_t(round)) + 1;
}

// The polling loop passed last. The processor mostly is still in it when the next slice
// starts, so the slice passes its rounds at once, before running any of it, and a branch
// closing it again skips reading and decoding its code. That holds while no handler or
// cartridge page has changed since (its code is read-only cartridge memory, so its bytes
// are those decoded), and while its registers and the byte it reads are those it was
// found with (a state that repeats itself).
struct Cpu_PollingLoop {
    uint32_t start = 0x10000;                // none
    uint32_t branch = 0x10000;               // the branch closing it
    uint32_t branchEnd = 0x10000;
    uint32_t operand = 0;                    // the byte it reads
    uint32_t generation = 0;                 // busMapGeneration when found
    int32_t round = 0;                       // cycles a round
    uint32_t roundReciprocal = 0;            // Cpu_Reciprocal(round)
    int32_t firstCycles = 0;                 // the base cycles of its first instruction
    int32_t branchCycles = 0;                // and of its branch,
    int32_t extra = 0;                       // which is taken with these more
    uint8_t zeroPage = 0;
    uint8_t offset = 0;                      // the branch's offset byte
    uint8_t a = 0, x = 0, y = 0, p = 0, m = 0;
};
static Cpu_PollingLoop pollingLoop;

static CPU_INLINE bool Cpu_ReadOnlyCartCode(uint32_t address)
{
    address &= 0xFFFF;
    return BusReadTable[address] == Cart_Read && CpuPageBias[address >> 11] &&
           !CpuPageMap[address >> 11].writable;
}

static CPU_INLINE bool Cpu_PollingLoopHolds(const Cpu_PollingLoop &loop)
{
    const CpuState &c = cpuState;
    if (loop.generation != busMapGeneration || c.a != loop.a || c.x != loop.x ||
        c.y != loop.y || c.p != loop.p)
        return false;
    uint8_t m;
    if (loop.zeroPage)
        m = InternalRam[loop.operand];
    else if (!Cpu_PeekPlain(loop.operand, &m))
        return false;
    return m == loop.m;
}

// At the start of a slice, with the program counter on the remembered loop's first
// instruction or on its branch: a round from either place is the same two instructions,
// and the instruction run after the rounds sets the data bus as the last round would.
// What is left of the slice after the whole rounds (less than one) is then stepped here,
// an instruction at a time, leaving clocks, budget, fetch bookkeeping, data bus and
// program counter exactly as running them would, until the budget is spent or a fetch
// would reach the moment something falls due in the sound unit (which is left to the
// loop proper).
static __attribute__((noinline)) void Cpu_PassPollingLoop(uint16_t &pc)
{
    CpuState &c = cpuState;
    const Cpu_PollingLoop &loop = pollingLoop;
    if (!Cpu_LoopUndisturbed() || !Cpu_PollingLoopHolds(loop))
        return;
    // From the first instruction a round ends with the taken branch, from the branch it
    // ends with the first instruction.
    int32_t trailing = pc == loop.start ? loop.extra : 0;
    int32_t cycles = Cpu_QuietLoopCycles(loop.round, trailing, jitCheckTime);
    if (cycles >= loop.round) {
        const int32_t from = cpuTimestamp;
        Cpu_PassRoundsBy(cycles, loop.round, loop.roundReciprocal, trailing);
        Cpu_NoteLoopBoundaries(from, loop.round,
                               pc == loop.start ? loop.firstCycles
                                                : loop.branchCycles + loop.extra);
    }
    while (cpuTimestamp < fastEndCycle) {
        bool first = pc == loop.start;
        int32_t base = first ? loop.firstCycles : loop.branchCycles;
        if (cpuTimestamp + base > fetchCheckTime)
            return;
        c.pAtFetch = c.p;
        c.pc = pc;
        cpuTimestamp += base;
        fastFetchTime = cpuTimestamp;
        if (first) {
            c.dataBus = loop.m;              // its last read
            pc = uint16_t(loop.branch);
        } else {
            c.dataBus = loop.offset;
            cpuTimestamp += loop.extra;      // taken
            pc = uint16_t(loop.start);
        }
    }
}

// The tight loop found last not to be a polling loop for a reason that stays while the
// bus map does: its code, all read-only cartridge memory, is not a plain load, compare or
// bit test, or what it reads is not plain memory (a game polling $2002 meets this at every
// round).
static uint32_t notPollingStart = 0x10000;
static uint32_t notPollingEnd = 0x10000;
static uint32_t notPollingGeneration;

static bool Cpu_ReadOnlyCartCodeRange(uint32_t start, uint32_t end)
{
    for (uint32_t address = start; address != end; address = (address + 1) & 0xFFFF) {
        if (!Cpu_ReadOnlyCartCode(address))
            return false;
    }
    return true;
}

// Remembers that the loop from start to branchEnd is no polling loop, when that holds
// while the bus map does.
static void Cpu_NotPollingLoop(uint32_t start, uint32_t branchEnd)
{
    if (Cpu_ReadOnlyCartCodeRange(start, branchEnd)) {
        notPollingStart = start & 0xFFFF;
        notPollingEnd = branchEnd & 0xFFFF;
        notPollingGeneration = busMapGeneration;
    }
}

static void Cpu_PassLoopRounds(uint32_t start, uint32_t branchEnd, int32_t extra)
{
    CpuState &c = cpuState;
    if (start == notPollingStart && branchEnd == notPollingEnd &&
        busMapGeneration == notPollingGeneration)
        return;
    int32_t cycles = Cpu_LoopCycles(8, extra, jitCheckTime);
    if (cycles < 8)                          // not even one round of the shortest loop
        return;
    const int32_t from = cpuTimestamp;       // at the loop's first instruction
    if (start == pollingLoop.start && branchEnd == pollingLoop.branchEnd) {
        if (Cpu_PollingLoopHolds(pollingLoop)) {
            Cpu_PassRoundsBy(cycles, pollingLoop.round, pollingLoop.roundReciprocal, extra);
            Cpu_NoteLoopBoundaries(from, pollingLoop.round, pollingLoop.firstCycles);
            return;
        }
        pollingLoop.start = pollingLoop.branch = 0x10000;
    }
    uint32_t length = (branchEnd - 2 - start) & 0xFFFF;  // 2 (zero page) or 3 (absolute)
    uint8_t opcode, low, high = 0, branch;
    if (!Cpu_PeekPlain(start, &opcode) || !Cpu_PeekPlain(start + 1, &low))
        return;
    uint8_t m;
    uint32_t operand = 0;
    if (length == 2) {
        if ((opcode & 0x0C) != 0x04 || !Cpu_PeekPlain(start + 2, &branch))
            return Cpu_NotPollingLoop(start, branchEnd);
        operand = low;
        m = InternalRam[low];
    } else {
        if ((opcode & 0x0C) != 0x0C || !Cpu_PeekPlain(start + 2, &high) ||
            !Cpu_PeekPlain(start + 3, &branch) ||
            !Cpu_PeekPlain(operand = low | (uint32_t(high) << 8), &m))
            return Cpu_NotPollingLoop(start, branchEnd);
    }
    // The branch's offset byte too must come from plain memory, or the next round could
    // read something else there.
    uint8_t offset;
    if (!Cpu_PeekPlain(branchEnd - 1, &offset))
        return;
    Cpu_FastRegisters after = {c.a, c.x, c.y, c.s, c.p};
    switch (opcode) {
    case 0xA5: case 0xAD: Op_Lda(after, m); break;
    case 0xA6: case 0xAE: Op_Ldx(after, m); break;
    case 0xA4: case 0xAC: Op_Ldy(after, m); break;
    case 0xC5: case 0xCD: Op_Cmp(after, m); break;
    case 0xE4: case 0xEC: Op_Compare(after, after.x, m); break;
    case 0xC4: case 0xCC: Op_Compare(after, after.y, m); break;
    case 0x24: case 0x2C: Op_Bit(after, m); break;
    default: return Cpu_NotPollingLoop(start, branchEnd);
    }
    if (after.a != c.a || after.x != c.x || after.y != c.y || after.p != c.p)
        return;
    // The branch sees the same flags, so it is taken again, with the same extra cycles.
    int32_t round = CPU_CYCLE_TABLE[opcode] + CPU_CYCLE_TABLE[branch] + extra;
    Cpu_PassRounds(cycles, round, extra);
    Cpu_NoteLoopBoundaries(from, round, CPU_CYCLE_TABLE[opcode]);

    // Remembered only when all its code is read-only cartridge memory.
    if (!Cpu_ReadOnlyCartCodeRange(start, branchEnd))
        return;
    Cpu_PollingLoop &loop = pollingLoop;
    loop.start = start & 0xFFFF;
    loop.branchEnd = branchEnd & 0xFFFF;
    loop.branch = (branchEnd - 2) & 0xFFFF;
    loop.operand = operand;
    loop.zeroPage = length == 2;
    loop.generation = busMapGeneration;
    loop.round = round;
    loop.roundReciprocal = Cpu_Reciprocal(round);
    loop.firstCycles = CPU_CYCLE_TABLE[opcode];
    loop.branchCycles = CPU_CYCLE_TABLE[branch];
    loop.extra = extra;
    loop.offset = offset;
    loop.a = c.a;
    loop.x = c.x;
    loop.y = c.y;
    loop.p = c.p;
    loop.m = m;
}

// The jump onto itself passed last, while its code is read-only cartridge memory and
// busMapGeneration is as it was then.
static uint32_t jumpLoopAddress = 0x10000;
static uint32_t jumpLoopGeneration;

// A jump onto itself (a game waiting for its interrupt handler) repeats itself exactly
// while its three bytes come from plain memory: 3 cycles a round, the data bus left on
// its high byte, nothing else touched.
static void Cpu_PassJumpRounds(uint32_t address)
{
    int32_t cycles = Cpu_LoopCycles(3, 0, jitCheckTime);
    if (cycles < 3)
        return;
    uint8_t code[3];
    for (uint32_t i = 0; i < 3; i++) {
        if (!Cpu_PeekPlain(address + i, &code[i]))
            return;
    }
    const int32_t from = cpuTimestamp;
    Cpu_PassRounds(cycles, CPU_CYCLE_TABLE[0x4C], 0);
    Cpu_NoteLoopBoundaries(from, CPU_CYCLE_TABLE[0x4C], CPU_CYCLE_TABLE[0x4C]);
    if ((address != jumpLoopAddress || jumpLoopGeneration != busMapGeneration) &&
        Cpu_ReadOnlyCartCode(address) && Cpu_ReadOnlyCartCode(address + 1) &&
        Cpu_ReadOnlyCartCode(address + 2)) {
        jumpLoopAddress = address & 0xFFFF;
        jumpLoopGeneration = busMapGeneration;
    }
}

// Wait loops. A game written in a high-level language often waits for its next frame in a
// loop of a few instructions that calls a subroutine reading a counter the NMI handler
// moves ("while (frame == last)"). A loop closed by a taken branch back over at most 22
// bytes repeats itself exactly when one round, worked out from the present registers,
// comes back to the branch with the same registers and flags, every instruction is a load,
// compare, bit test, transfer, immediate logic operation, no-op, not-taken branch or a
// JSR/RTS pair within the round, every byte read is plain memory (the stack bytes that JSR
// writes already hold what it writes, as after the round before), and all its code is
// read-only cartridge memory: the same reads of unchanged bytes, the same cycles, the same
// data-bus byte at the end (the branch's offset). Such rounds are passed at once, as the
// polling loops above.
struct Cpu_WaitLoop {
    uint32_t start = 0x10000;
    uint32_t branchEnd = 0x10000;
    uint32_t generation = 0;
    int32_t round = 0;
    uint32_t roundReciprocal = 0;
    uint8_t a = 0, x = 0, y = 0, s = 0, p = 0;
    int readCount = 0;
    uint16_t readAddress[8] = {};
    uint8_t readValue[8] = {};
};
static Cpu_WaitLoop waitLoop;

static void Cpu_NotWaitingLoop(uint32_t branchEnd)
{
    const uint32_t way = branchEnd & (NOT_WAITING_WAYS - 1);
    notWaitingEnd[way] = branchEnd;
    notWaitingGeneration[way] = busMapGeneration;
}

static bool Cpu_WaitLoopHolds(const Cpu_WaitLoop &loop)
{
    const CpuState &c = cpuState;
    if (loop.generation != busMapGeneration || c.a != loop.a || c.x != loop.x ||
        c.y != loop.y || c.s != loop.s || c.p != loop.p)
        return false;
    for (int i = 0; i < loop.readCount; i++) {
        uint8_t m;
        if (!Cpu_PeekPlain(loop.readAddress[i], &m) || m != loop.readValue[i])
            return false;
    }
    return true;
}

// One round from start, on a copy of the registers; false when it is not a wait loop's
// (notWaiting: for a reason that stays while the bus map does).
static bool Cpu_WorkOutWaitRound(uint32_t start, uint32_t branchEnd, int32_t extra,
                                 Cpu_WaitLoop &loop, bool &notWaiting)
{
    const CpuState &c = cpuState;
    Cpu_FastRegisters r = {c.a, c.x, c.y, c.s, c.p};
    uint32_t pc = start;
    int32_t cycles = 0;
    loop.readCount = 0;
    notWaiting = true;
    auto code = [](uint32_t address, uint8_t *value) {
        return Cpu_ReadOnlyCartCode(address) && Cpu_PeekPlain(address, value);
    };
    auto read = [&](uint32_t address, uint8_t *value) {
        if (loop.readCount == 8 || !Cpu_PeekPlain(address, value))
            return false;
        loop.readAddress[loop.readCount] = uint16_t(address);
        loop.readValue[loop.readCount++] = *value;
        return true;
    };
    for (int n = 0; n < 24; n++) {
        uint8_t opcode, low = 0, high = 0, m = 0;
        if (!code(pc, &opcode))
            return false;
        cycles += CPU_CYCLE_TABLE[opcode];
        const uint32_t modes = opcode & 0x1F;
        // Operand bytes of the opcodes below: immediate, zero page and relative one,
        // absolute and JSR two, the transfers, NOP and RTS none.
        bool two = opcode == 0x20 || modes == 0x0C || modes == 0x0D || modes == 0x0E;
        bool one = !two && opcode != 0x60 &&
                   (modes == 0x00 || modes == 0x02 || modes == 0x04 || modes == 0x05 ||
                    modes == 0x06 || modes == 0x09 || modes == 0x10);
        if ((one || two) && !code(pc + 1, &low))
            return false;
        if (two && !code(pc + 2, &high))
            return false;
        const uint32_t address = low | (uint32_t(high) << 8);
        const uint32_t next = (pc + 1 + (one ? 1 : 0) + (two ? 2 : 0)) & 0xFFFF;
        switch (opcode) {
        case 0xA9: Op_Lda(r, low); break;
        case 0xA2: Op_Ldx(r, low); break;
        case 0xA0: Op_Ldy(r, low); break;
        case 0xC9: Op_Cmp(r, low); break;
        case 0xE0: Op_Compare(r, r.x, low); break;
        case 0xC0: Op_Compare(r, r.y, low); break;
        case 0x29: Op_And(r, low); break;
        case 0x09: Op_Ora(r, low); break;
        case 0x49: Op_Eor(r, low); break;
        case 0xAA: r.x = r.a; Cpu_SetNz(r, r.x); break;
        case 0xA8: r.y = r.a; Cpu_SetNz(r, r.y); break;
        case 0x8A: r.a = r.x; Cpu_SetNz(r, r.a); break;
        case 0x98: r.a = r.y; Cpu_SetNz(r, r.a); break;
        case 0xEA: break;
        case 0xA5: case 0xAD: case 0xA6: case 0xAE: case 0xA4: case 0xAC:
        case 0xC5: case 0xCD: case 0xE4: case 0xEC: case 0xC4: case 0xCC:
        case 0x24: case 0x2C:
            if (!read(address, &m))
                return false;                  // a register, open bus or too many reads
            switch (opcode) {
            case 0xA5: case 0xAD: Op_Lda(r, m); break;
            case 0xA6: case 0xAE: Op_Ldx(r, m); break;
            case 0xA4: case 0xAC: Op_Ldy(r, m); break;
            case 0xC5: case 0xCD: Op_Cmp(r, m); break;
            case 0xE4: case 0xEC: Op_Compare(r, r.x, m); break;
            case 0xC4: case 0xCC: Op_Compare(r, r.y, m); break;
            default: Op_Bit(r, m); break;
            }
            break;
        case 0x20: {                                        // JSR: the bytes already there
            const uint32_t back = (pc + 2) & 0xFFFF;
            if (InternalRam[0x100 | r.s] != uint8_t(back >> 8) ||
                InternalRam[0x100 | uint8_t(r.s - 1)] != uint8_t(back))
                return notWaiting = false;
            r.s = uint8_t(r.s - 2);
            pc = address;
            continue;
        }
        case 0x60: {                                        // RTS
            uint32_t back = InternalRam[0x100 | uint8_t(r.s + 1)] |
                            (uint32_t(InternalRam[0x100 | uint8_t(r.s + 2)]) << 8);
            r.s = uint8_t(r.s + 2);
            pc = (back + 1) & 0xFFFF;
            continue;
        }
        case 0x10: case 0x30: case 0x50: case 0x70:
        case 0x90: case 0xB0: case 0xD0: case 0xF0: {
            static const uint8_t FlagOf[4] = {FLAG_N, FLAG_V, FLAG_C, FLAG_Z};
            bool taken = ((r.p & FlagOf[opcode >> 6]) != 0) == ((opcode & 0x20) != 0);
            if (!taken) {
                pc = next;
                continue;
            }
            if (next != (branchEnd & 0xFFFF) || ((next + int8_t(low)) & 0xFFFF) != (start & 0xFFFF))
                return false;                               // not the branch closing the loop
            if (r.a != c.a || r.x != c.x || r.y != c.y || r.s != c.s || r.p != c.p)
                return notWaiting = false;                  // the registers move
            loop.round = cycles + extra;
            return true;
        }
        default:
            return false;
        }
        pc = next;
    }
    return false;
}

static void Cpu_PassWaitRounds(uint32_t start, uint32_t branchEnd, int32_t extra)
{
    start &= 0xFFFF;
    branchEnd &= 0xFFFF;
    if (!Cpu_ReadOnlyCartCode(start) || !Cpu_ReadOnlyCartCode(branchEnd - 1))
        return Cpu_NotWaitingLoop(branchEnd);  // code in RAM (or the branch's) may change
    int32_t cycles = Cpu_LoopCycles(12, extra);
    if (cycles < 12)
        return;
    Cpu_WaitLoop &loop = waitLoop;
    if (start != loop.start || branchEnd != loop.branchEnd || !Cpu_WaitLoopHolds(loop)) {
        Cpu_WaitLoop found;
        bool notWaiting;
        if (!Cpu_WorkOutWaitRound(start, branchEnd, extra, found, notWaiting)) {
            if (notWaiting)
                Cpu_NotWaitingLoop(branchEnd);
            loop.start = 0x10000;
            return;
        }
        const CpuState &c = cpuState;
        loop = found;
        loop.start = start;
        loop.branchEnd = branchEnd;
        loop.generation = busMapGeneration;
        loop.roundReciprocal = Cpu_Reciprocal(loop.round);
        loop.a = c.a;
        loop.x = c.x;
        loop.y = c.y;
        loop.s = c.s;
        loop.p = c.p;
    }
    if (cycles >= loop.round)
        Cpu_PassRoundsBy(cycles, loop.round, loop.roundReciprocal, extra);
}

// The last time Cpu_IdlesThrough found the processor in a loop that holds, and the cycle it
// found the sound unit quiet up to. Everything that went into it stays as it was until the
// processor runs again (every Cpu_RunFast counts as a run, as do a state load, a power-on,
// new hooks and another video system), unless an interrupt is requested, a cycle hook comes
// or goes or the bus map changes, which do not need the processor: the frame loop asks
// line after line while it joins lines, with only the dots growing.
static uint64_t cpuRunSerial;
static struct {
    uint64_t serial;
    int32_t pending;
    uint32_t generation;
    void (*hook)(int32_t cycles);
    int32_t due;
} idleFound = { ~0ull, 0, 0, nullptr, 0 };

// A fetch past fetchCheckTime, its context stored. Out of line, so that what it calls
// leaves the loop's registers alone.
static __attribute__((noinline)) void Cpu_PastFetchCheck(int32_t cycles)
{
    if (cpuTimestamp > boundaryCheck) {
        Cpu_NoteBoundary(cpuInstructionStart, cpuTimestamp);
        Cpu_MeasureApuRoom();
    }
    if (CpuCycleHook) {
        // The hook hears of this fetch's cycles before the sound unit does, as in the
        // hooked loop: the sound unit is brought up to the moment before the fetch only,
        // and the fetch reports its cycles to it below.
        Cpu_SettleApuBefore(cycles);
        CpuCycleHook(cycles);
        Cpu_MeasureApuRoom();
    }
    if (cpuTimestamp > apuDueTime)
        Cpu_ApuDue(cycles);
}

// The head of an instruction in the fast loop: the opcode fetched and its base cycles
// charged (the cycle hook and the sound unit told where the fetch passes their moment);
// pc is left past the opcode.
static CPU_INLINE uint8_t Cpu_FastFetch(Cpu_FastContext &r, uint16_t &pc)
{
    cpuState.pAtFetch = r.p;
    cpuInstructionStart = r.time;
    uint8_t opcode = Cpu_FastAccess::Read(r, pc);
    int32_t fetched = r.time + CPU_CYCLE_TABLE[opcode];
    int32_t cycles = fetched - r.fetchTime;
    r.time = fetched;
    r.fetchTime = fetched;
    if (__builtin_expect(fetched > fetchCheckTime, 0)) {
        Cpu_StoreContext(r);
        Cpu_PastFetchCheck(cycles);
        Cpu_TakeBackContext(r);
    }
    pc++;
    return opcode;
}

// Translated code runs where the fast loop would run the same instructions itself (see
// cpu/jit.h); off where this host cannot run it, or when switched off.
static bool jitOn;
// The opcodes after which the fast loop may start a translation (changes of flow).
static uint8_t jitHeadAfter[256];
// How often the fast loop came to each start of code not translated yet (halved every
// 4096 slices, a slice of the whole picture counting as one for each of its lines): only
// code run often is translated.
static uint8_t jitHeat[0x10000];
static constexpr uint8_t JIT_HOT = 32;
static constexpr int32_t JIT_PICTURE_DOTS = 240 * 341;
static uint32_t jitHeatSlices;
static bool jitAvailable;
static uint32_t jitChipSerial;

// The limit translated code runs to: no fetch past the moment the cycle hook or the sound
// unit must hear of it, no instruction started at the run limit.
static int32_t Cpu_JitLimitBy(int32_t check)
{
    int32_t limit = fastRunLimit;
    return limit == INT32_MIN ? INT32_MIN : limit - 1 < check ? limit - 1 : check;
}

static int32_t Cpu_JitLimit(void)
{
    return Cpu_JitLimitBy(fetchCheckTime);
}

// The limit and the one without the watched boundaries, into jitIO.
static void Cpu_SetJitLimits(void)
{
    jitIO.limit = Cpu_JitLimit();
    jitIO.runLimit = Cpu_JitLimitBy(jitCheckTime);
}

// A fetch of translated code past a watched boundary's moment (not past the run limit or
// the sound unit's moment): noted as the fast loop's fetch would note it.
static int32_t Cpu_JitBoundary(int32_t time)
{
    const int32_t base = int32_t(jitIO.baseCycles & 0xFF);
    const int32_t at = (jitIO.baseCycles & JIT_TIME_AT_START) ? time : time - base;
    const int32_t fetched = at + base;
    if (jitIO.baseCycles & JIT_ENDS_WITH_FETCH)
        Cpu_NoteBoundaryEnding(at, fetched);
    else
        Cpu_NoteBoundary(at, fetched);
    Cpu_SetFetchCheck();
    // Only the boundary moved: the run limit stays.
    jitIO.limit = Cpu_JitLimit();
    return jitIO.limit;
}

// Runs translated code from pc, the context stored; returns the program counter it
// stopped at, where the fast loop runs the next instruction itself.
static __attribute__((noinline)) uint16_t Cpu_RunTranslated(uint16_t pc)
{
    if (jitChipSerial != cartPrgChipSerial) {
        Jit_Flush();
        jitChipSerial = cartPrgChipSerial;
    }
    JitIO &io = jitIO;
    io.pc = pc;
    Cpu_SetJitLimits();
    for (int tries = 0; tries < 4; tries++) {
        Jit_Run();
        if (io.stop != JIT_MISS)
            break;
        uint32_t at = io.pc;
        uintptr_t bias = BusDirectReadBias[at >> 8];
        // Read-only cartridge memory, or internal RAM (whose translations check the code
        // as they run it).
        bool ram = Jit_RamCode(at, bias);
        if (!bias || !(ram || Cpu_ReadOnlyCartCode(at))) {
            JitRoom[at] = JIT_ROOM_NONE;
            break;
        }
        if (jitHeat[at] < JIT_HOT) {
            jitHeat[at]++;
            break;
        }
        Jit_Translate(at, bias);
        // Code rewritten in RAM is translated anew only once it has run often again: a
        // game writing ever new code there does not fill the translations' memory.
        if (ram)
            jitHeat[at] = 0;
    }
    return uint16_t(io.pc);
}

// The instruction at jitIO.pc, run for translated code that leaves it to this loop's own
// code: as the loop would run it, from the loop's head.
static void Cpu_JitStep(void)
{
    JitIO &io = jitIO;
    Cpu_FastContext r;
    Cpu_LoadContext(r);
    uint16_t pc = uint16_t(io.pc);
    uint8_t opcode = Cpu_FastFetch(r, pc);
    Cpu_Execute<Cpu_FastAccess>(r, opcode, pc);
    Cpu_StoreContext(r);
    io.pc = pc;
    Cpu_SetJitLimits();
}

// A read translated code leaves to the fast loop's bus code (a handler's page), the
// context stored by the translated code.
static uint32_t Cpu_JitRead(uint32_t address)
{
    Cpu_FastContext r;
    Cpu_LoadContext(r);
    uint8_t v = Cpu_FastAccess::Read(r, address);
    Cpu_StoreContext(r);
    Cpu_SetJitLimits();
    return v;
}

// A write handler's call from translated code, the context stored by it.
static void Cpu_JitCallWriter(WriteHandler handler, uint32_t address, uint32_t value)
{
    Cpu_CallWriter(handler, address, uint8_t(value));
    Cpu_SetJitLimits();
}

void Cpu_UseTranslation(int on)
{
    jitOn = on && jitAvailable;
    std::memset(jitHeadAfter, 0, sizeof jitHeadAfter);
    if (jitOn) {
        for (int op : {0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x90, 0xB0, 0xD0, 0xF0,
                       0x4C, 0x6C})
            jitHeadAfter[op] = 1;
    }
}

// The program counter is a local too, stored when the slice ends (nothing reached from
// the fast loop reads cpuState.pc: the debugger's hooks, the trace and the breakpoints
// run in the hooked loop).
// The loop proper, out of line: a slice spent entirely in a polling loop does not pay
// for setting it up. Its head starts a 64-byte line: where it fell otherwise moved with
// every change elsewhere in the program, and the loop ran up to 7 % slower or faster.
static __attribute__((noinline, aligned(64), optimize("align-loops=64"))) void
Cpu_RunFastFrom(uint16_t pc)
{
    CpuState &c = cpuState;
    typedef Cpu_Modes<Cpu_FastAccess, Cpu_FastContext> Modes;
    Cpu_FastContext r;
    Cpu_LoadContext(r);
    // The opcode run last: translations start where the code was jumped to (or an
    // interrupt entered), not wherever a slice happened to begin.
    uint8_t lastOpcode = 0x4C;
    for (;;) {
        if (__builtin_expect(c.pendingInterrupts != 0, 0)) {
            // The boundary before an interrupt's entry is one of its own.
            if (__builtin_expect(r.time >= *boundaryCycles, 0)) {
                Cpu_StoreContext(r);
                Cpu_NoteBoundary(r.time, r.time);
                Cpu_MeasureApuRoom();
            }
            bool taken = Modes::CheckInterrupts(r, pc);
            if (taken)
                lastOpcode = 0x4C;
            if (taken && r.time >= fastEndCycle) {
                c.pAtFetch = r.p;
                break;
            }
        }
        fastRunLimit = Cpu_InterruptMayCome(r.p) ? INT32_MIN : fastEndCycle;
        do {
            // Translated code is looked for where the code was jumped to (a slice's start
            // counts), not at every instruction.
            if (__builtin_expect(jitHeadAfter[lastOpcode], 0)) {
                uint8_t room = JitRoom[pc];
                lastOpcode = 0xEA;
                if (room != JIT_ROOM_NONE) {
                    int32_t limit = fastRunLimit;
                    if (room == 0 && jitHeat[pc] < JIT_HOT) {
                        jitHeat[pc]++;
                    } else if (limit != INT32_MIN && r.time + room < limit &&
                               r.time + room <= jitCheckTime) {
                        Cpu_StoreContext(r);
                        pc = Cpu_RunTranslated(pc);
                        Cpu_LoadContext(r);
                        continue;
                    }
                }
            }
            uint8_t opcode = Cpu_FastFetch(r, pc);
            lastOpcode = opcode;
            Cpu_Execute<Cpu_FastAccess>(r, opcode, pc);
        } while (r.time < fastRunLimit);
        if (r.time >= fastEndCycle)
            break;
    }
    Cpu_StoreContext(r);
    c.pc = pc;
}

void Cpu_RunFast(int32_t dots)
{
    CpuState &c = cpuState;
    cpuRunSerial++;
    jitHeatSlices += dots >= JIT_PICTURE_DOTS ? 240 : 1;
    if (jitHeatSlices >= 4096 && jitOn) {
        jitHeatSlices = 0;
        for (uint32_t i = 0; i < 0x10000; i++)
            jitHeat[i] >>= 1;
    }
    c.budget += dots * cpuDotUnits;
    if (c.budget <= 0)
        return;
    fastEndUnits = cpuTimestamp * CPU_CYCLE_UNITS + c.budget;
    fastEndCycle = Cpu_EndCycle(fastEndUnits);
    fastFetchTime = cpuTimestamp - c.extraCycles;
    apuSyncTime = fastFetchTime;
    Cpu_MeasureApuRoom();
    inFastSlice = true;
    uint16_t pc = c.pc;
    if (pc == pollingLoop.start || pc == pollingLoop.branch) {
        Cpu_PassPollingLoop(pc);
        if (cpuTimestamp >= fastEndCycle)
            c.pc = pc;
        else
            Cpu_RunFastFrom(pc);
    } else {
        Cpu_RunFastFrom(pc);
    }
    Cpu_SettleApu();
    inFastSlice = false;
    c.budget = Cpu_FastBudget();
    c.extraCycles = cpuTimestamp - fastFetchTime;
}

bool Cpu_IdlesThrough(int32_t dots)
{
    const CpuState &c = cpuState;
    int32_t due;
    if (idleFound.serial == cpuRunSerial && idleFound.pending == c.pendingInterrupts &&
        idleFound.generation == busMapGeneration && idleFound.hook == CpuCycleHook &&
        Cpu_Run == Cpu_RunFast) {
        due = idleFound.due;
    } else {
        const uint32_t pc = c.pc;
        bool polling = pc == pollingLoop.start || pc == pollingLoop.branch;
        if (!polling && pc != jumpLoopAddress)
            return false;
        if (Cpu_Run != Cpu_RunFast || !Cpu_LoopUndisturbed())
            return false;
        if (polling ? !Cpu_PollingLoopHolds(pollingLoop)
                    : jumpLoopGeneration != busMapGeneration)
            return false;
        due = cpuTimestamp - c.extraCycles + Apu_CyclesWithoutInterrupt();
        idleFound = { cpuRunSerial, c.pendingInterrupts, busMapGeneration, CpuCycleHook, due };
    }
    // Every fetch of the slice starts before the cycle the credit reaches and charges at
    // most 7 cycles (a branch and the taken branch's 2 more are less); the slice stays in
    // the loop when nothing the sound unit does before that reaches it but the cycles its
    // sample fetches take (the sound unit is exact between slices). A fetch stops the
    // passing of rounds, and the loop proper takes it, as in any slice.
    int32_t endUnits = cpuTimestamp * CPU_CYCLE_UNITS + c.budget + dots * cpuDotUnits;
    if (endUnits <= 0)
        return true;                         // nothing runs (time 0, no budget)
    int32_t endCycle = Cpu_EndCycle(endUnits);
    return endCycle + 7 <= due;
}

void Cpu_WatchBoundaries(const int32_t *cycles, int32_t *found)
{
    boundaryCycles = cycles;
    boundaryFound = found;
    boundaryCheck = *cycles;
}

void Cpu_EndBoundaryWatch(void)
{
    // Cycles no fetch has passed yet: the processor stands at a boundary past them.
    while (*boundaryCycles != INT32_MAX) {
        *boundaryFound++ = cpuTimestamp;
        boundaryCycles++;
    }
    boundaryCycles = &noBoundaries;
    boundaryCheck = INT32_MAX;
}

void Cpu_EndSliceAt(int32_t cycle)
{
    if (cycle < fastEndCycle) {
        fastEndCycle = cycle;
        fastRunLimit = INT32_MIN;            // the boundary after this instruction looks
    }
}

int32_t Cpu_Budget(void)
{
    return inFastSlice ? Cpu_FastBudget() : cpuState.budget;
}

void Cpu_Init(void)
{
    std::memset(&cpuState, 0, sizeof cpuState);
    for (int n = 0; n < 256; n++) {
        NZ_FLAG_TABLE[n] = n ? uint8_t(n & 0x80) : FLAG_Z;
    }
    Cpu_SetHooks(nullptr, nullptr, nullptr);
    jitAvailable = Jit_Init(JitLinks{notWaitingEnd, notWaitingGeneration, Cpu_JitStep, Cpu_JitRead,
                                     Cpu_JitCallWriter, &fastFetchTime, &notPollingStart,
                                     &notPollingEnd, &notPollingGeneration,
                                     Cpu_JitBoundary});
    Cpu_UseTranslation(1);
}

void Cpu_Power(void)
{
    CpuState &c = cpuState;
    c.pc = 0;
    c.a = c.x = c.y = c.s = c.p = 0;
    c.pAtFetch = 0;
    c.jammed = 0;
    c.dataBus = 0;
    c.budget = 0;
    c.extraCycles = 0;
    c.pendingInterrupts = 0;
    cpuTimestamp = 0;
    cpuRunSerial++;
    Cpu_RequestReset();
}

void Cpu_RequestReset(void)
{
    fastRunLimit = INT32_MIN;
    cpuState.pendingInterrupts = INT_RESET_PENDING;
}

void Cpu_RaiseIrq(int32_t mask)
{
    fastRunLimit = INT32_MIN;
    cpuState.pendingInterrupts |= mask;
}

void Cpu_LowerIrq(int32_t mask)
{
    cpuState.pendingInterrupts &= ~mask;
}

void Cpu_RequestNmi(void)
{
    fastRunLimit = INT32_MIN;
    cpuState.pendingInterrupts |= INT_NMI_PENDING;
}

void Cpu_RequestDelayedNmi(void)
{
    fastRunLimit = INT32_MIN;
    cpuState.pendingInterrupts |= INT_NMI_DELAYED;
}

void Cpu_DebugNmi(void)
{
    fastRunLimit = INT32_MIN;
    cpuState.pendingInterrupts |= INT_NMI_PENDING;
}

void Cpu_DebugIrq(void)
{
    fastRunLimit = INT32_MIN;
    cpuState.pendingInterrupts |= INT_ONE_SHOT_IRQ;
}

uint8_t Cpu_DmaRead(uint32_t address)
{
    address &= 0xFFFF;
    Cpu_Charge(1);
    uint8_t v = BusReadTable[address](address);
    cpuState.dataBus = v;
    return v;
}

void Cpu_DmaCharge(int32_t cycles)
{
    Cpu_Charge(cycles);
}

void Cpu_DmaWrite(uint32_t address, uint8_t value)
{
    address &= 0xFFFF;
    Cpu_Charge(1);
    BusWriteTable[address](address, value);
}

void Cpu_PeekVectors(uint16_t *reset, uint16_t *irq, uint16_t *nmi)
{
    // A caller that already peeks keeps its protection: the flag is restored, not cleared.
    int32_t wasPeeking = debugPeekActive;
    uint8_t dataBus = cpuState.dataBus;
    debugPeekActive = 1;
    // Reset, NMI, IRQ, each low byte first: handlers may see the order.
    static const uint32_t Vectors[3] = {0xFFFC, 0xFFFA, 0xFFFE};
    uint16_t *results[3] = {reset, nmi, irq};
    for (int n = 0; n < 3; n++) {
        uint32_t lo = BusReadTable[Vectors[n]](Vectors[n]);
        uint32_t hi = BusReadTable[Vectors[n] + 1](Vectors[n] + 1);
        *results[n] = uint16_t(lo | (hi << 8));
    }
    cpuState.dataBus = dataBus;
    debugPeekActive = wasPeeking;
}

void Cpu_SetHooks(CpuInstructionHook instructionHook, CpuReadHook readHook,
                  CpuWriteHook writeHook)
{
    cpuState.instructionHook = instructionHook;
    cpuState.readHook = readHook;
    cpuState.writeHook = writeHook;
    Cpu_Run = (instructionHook || readHook || writeHook) ? Cpu_RunHooked : Cpu_RunFast;
    cpuRunSerial++;
}

void Cpu_SetVideoSystem(int pal)
{
    cpuDotUnits = pal ? DOT_UNITS_PAL : DOT_UNITS_NTSC;
    cpuRunSerial++;
}

int Cpu_CheckLoadedState(void)
{
    cpuRunSerial++;
    // A budget is a small overdraft at most (one instruction plus DMA); anything else
    // would make one slice run for millions of cycles and overflow cpuTimestamp * 48.
    if (cpuState.budget > 0 || cpuState.budget < -CPU_CYCLE_UNITS * 1024)
        return 0;
    if (cpuState.extraCycles < 0 || cpuState.extraCycles > 1024)
        return 0;
    cpuState.jammed = cpuState.jammed ? 1 : 0;
    cpuState.pendingInterrupts &= INT_DEFINED_BITS;
    cpuState.pAtFetch = cpuState.p;
    return 1;
}
