#pragma once
// The instruction set, written once and instantiated per access policy, so the fast loop,
// the hooked loop's real pass and its preview pass run the same instruction code and
// cannot drift apart. Private to cpu/: included by cpu.cpp (fast loop) and
// run_hooked.cpp (hooked loop).
//
// An access policy is a struct of static functions, each given the register set R the
// instruction runs on (see below):
//   Read(r, address) / Write(r, address, value)  every access through the bus (or hooks)
//   ReadZp / WriteZp (0-$FF), ReadStack / WriteStack ($100-$1FF)
//   TightLoop(r, start, branchEnd, extra)        a taken branch back to the instruction
//                                                right before it (may pass whole rounds)
//   JumpLoop(r, address)                         a jump onto itself (the same)
//   WaitLoop(r, start, branchEnd, extra)         a taken branch back over a few more
//                                                instructions (the same)
//   Charge(r, cycles)                            cycles taken by the instruction itself
//                                                (a page crossing, a taken branch, an
//                                                interrupt entry, a jam)
//   MaskMayClear()                               CLI, PLP or RTI ran: an IRQ masked until
//                                                now may be taken at a coming boundary
// Reads store their byte in the data-bus latch; writes never touch it. The fast policy
// reaches the zero page and the stack in InternalRam directly; the hooked policies send
// them through the hooks like everything else.
//
// The program counter lives in a local of the caller and is passed by reference, and so
// is the register set R (fields a, x, y, s, p, dataBus): the fast loop keeps part of it,
// with its clocks, in a local context that its policy stores into cpuState before anything
// else can look; the hooked loop uses cpuState itself, where the debugger's hooks see and
// edit it. pAtFetch, jammed and the pending interrupts always live in cpuState.

#include "cpu/cpu.h"

#if defined(__GNUC__)
#define CPU_INLINE inline __attribute__((always_inline))
#else
#define CPU_INLINE inline
#endif

// Charges k cycles at once to every clock: the invariant cpuTimestamp * 48 + budget
// stays constant, and the next fetch reports them to the cycle hooks.
static CPU_INLINE void Cpu_Charge(int32_t cycles)
{
    cpuState.extraCycles += cycles;
    cpuTimestamp += cycles;
    cpuState.budget -= cycles * CPU_CYCLE_UNITS;
}

template <class R> static CPU_INLINE void Cpu_SetNz(R &r, uint8_t value)
{
    r.p = uint8_t((r.p & ~(FLAG_N | FLAG_Z)) | NZ_FLAG_TABLE[value]);
}

// ---- Operations on a value already read --------------------------------------------

template <class R> static CPU_INLINE void Op_Ora(R &r, uint8_t m)
{
    r.a |= m;
    Cpu_SetNz(r, r.a);
}

template <class R> static CPU_INLINE void Op_And(R &r, uint8_t m)
{
    r.a &= m;
    Cpu_SetNz(r, r.a);
}

template <class R> static CPU_INLINE void Op_Eor(R &r, uint8_t m)
{
    r.a ^= m;
    Cpu_SetNz(r, r.a);
}

// Binary only: the D flag never changes the arithmetic on this processor.
template <class R> static CPU_INLINE void Op_Adc(R &r, uint8_t m)
{
    uint32_t a = r.a;
    uint32_t t = a + m + (r.p & FLAG_C);
    uint8_t p = uint8_t(r.p & ~(FLAG_C | FLAG_V | FLAG_N | FLAG_Z));
    p |= uint8_t(t >> 8);                             // carry out
    p |= uint8_t((~(a ^ m) & (a ^ t) & 0x80) >> 1);  // V
    r.a = uint8_t(t);
    r.p = uint8_t(p | NZ_FLAG_TABLE[uint8_t(t)]);
}

template <class R> static CPU_INLINE void Op_Sbc(R &r, uint8_t m)
{
    uint32_t a = r.a;
    uint32_t t = a - m - (1 - (r.p & FLAG_C));
    uint8_t p = uint8_t(r.p & ~(FLAG_C | FLAG_V | FLAG_N | FLAG_Z));
    p |= uint8_t(((t >> 8) & 1) ^ 1);                // no borrow
    p |= uint8_t(((a ^ t) & (a ^ m) & 0x80) >> 1);
    r.a = uint8_t(t);
    r.p = uint8_t(p | NZ_FLAG_TABLE[uint8_t(t)]);
}

template <class R> static CPU_INLINE void Op_Compare(R &r, uint8_t reg, uint8_t m)
{
    uint32_t t = uint32_t(reg) - m;
    r.p = uint8_t((r.p & ~(FLAG_C | FLAG_N | FLAG_Z)) | (((t >> 8) & 1) ^ 1) |
                         NZ_FLAG_TABLE[uint8_t(t)]);
}

template <class R> static CPU_INLINE void Op_Cmp(R &r, uint8_t m)
{
    Op_Compare(r, r.a, m);
}

template <class R> static CPU_INLINE void Op_Bit(R &r, uint8_t m)
{
    r.p = uint8_t((r.p & ~(FLAG_N | FLAG_V | FLAG_Z)) | (m & (FLAG_N | FLAG_V)) |
                         ((r.a & m) ? 0 : FLAG_Z));
}

template <class R> static CPU_INLINE void Op_Lda(R &r, uint8_t m)
{
    r.a = m;
    Cpu_SetNz(r, m);
}

template <class R> static CPU_INLINE void Op_Ldx(R &r, uint8_t m)
{
    r.x = m;
    Cpu_SetNz(r, m);
}

template <class R> static CPU_INLINE void Op_Ldy(R &r, uint8_t m)
{
    r.y = m;
    Cpu_SetNz(r, m);
}

template <class R> static CPU_INLINE void Op_Lax(R &r, uint8_t m)
{
    r.a = r.x = m;
    Cpu_SetNz(r, m);
}

template <class R> static CPU_INLINE void Op_Las(R &r, uint8_t m)
{
    uint8_t v = uint8_t(m & r.s);
    r.a = r.x = r.s = v;
    Cpu_SetNz(r, v);
}

template <class R> static CPU_INLINE void Op_Nop(R &r, uint8_t m)
{
    (void)r;
    (void)m;
}

// Read-modify-write operations: take the old value, return the new one.
template <class R> static CPU_INLINE uint8_t Op_Asl(R &r, uint8_t m)
{
    r.p = uint8_t((r.p & ~FLAG_C) | (m >> 7));
    m = uint8_t(m << 1);
    Cpu_SetNz(r, m);
    return m;
}

template <class R> static CPU_INLINE uint8_t Op_Lsr(R &r, uint8_t m)
{
    r.p = uint8_t((r.p & ~FLAG_C) | (m & 1));
    m >>= 1;
    Cpu_SetNz(r, m);
    return m;
}

template <class R> static CPU_INLINE uint8_t Op_Rol(R &r, uint8_t m)
{
    uint8_t result = uint8_t((m << 1) | (r.p & FLAG_C));
    r.p = uint8_t((r.p & ~FLAG_C) | (m >> 7));
    Cpu_SetNz(r, result);
    return result;
}

template <class R> static CPU_INLINE uint8_t Op_Ror(R &r, uint8_t m)
{
    uint8_t result = uint8_t((m >> 1) | ((r.p & FLAG_C) << 7));
    r.p = uint8_t((r.p & ~FLAG_C) | (m & 1));
    Cpu_SetNz(r, result);
    return result;
}

template <class R> static CPU_INLINE uint8_t Op_Inc(R &r, uint8_t m)
{
    m++;
    Cpu_SetNz(r, m);
    return m;
}

template <class R> static CPU_INLINE uint8_t Op_Dec(R &r, uint8_t m)
{
    m--;
    Cpu_SetNz(r, m);
    return m;
}

template <class R> static CPU_INLINE uint8_t Op_Slo(R &r, uint8_t m)
{
    r.p = uint8_t((r.p & ~FLAG_C) | (m >> 7));
    m = uint8_t(m << 1);
    Op_Ora(r, m);
    return m;
}

template <class R> static CPU_INLINE uint8_t Op_Rla(R &r, uint8_t m)
{
    uint8_t result = uint8_t((m << 1) | (r.p & FLAG_C));
    r.p = uint8_t((r.p & ~FLAG_C) | (m >> 7));
    Op_And(r, result);
    return result;
}

template <class R> static CPU_INLINE uint8_t Op_Sre(R &r, uint8_t m)
{
    r.p = uint8_t((r.p & ~FLAG_C) | (m & 1));
    m >>= 1;
    Op_Eor(r, m);
    return m;
}

template <class R> static CPU_INLINE uint8_t Op_Rra(R &r, uint8_t m)
{
    uint8_t result = uint8_t((m >> 1) | ((r.p & FLAG_C) << 7));
    r.p = uint8_t((r.p & ~FLAG_C) | (m & 1));  // carry into the ADC
    Op_Adc(r, result);
    return result;
}

template <class R> static CPU_INLINE uint8_t Op_Dcp(R &r, uint8_t m)
{
    m--;
    Op_Compare(r, r.a, m);
    return m;
}

template <class R> static CPU_INLINE uint8_t Op_Isc(R &r, uint8_t m)
{
    m++;
    Op_Sbc(r, m);
    return m;
}

// ---- Addressing -------------------------------------------------------------------

template <class Access, class R> struct Cpu_Modes {
    static CPU_INLINE uint8_t Fetch(R &r, uint16_t &pc)
    {
        uint8_t v = Access::Read(r, pc);
        pc++;
        return v;
    }

    // The low byte, then the high byte (the policy may read both at once where nothing
    // can tell the difference).
    static CPU_INLINE uint32_t Absolute(R &r, uint16_t &pc)
    {
        return Access::FetchWord(r, pc);
    }

    static CPU_INLINE uint32_t ZeroPageIndexed(R &r, uint16_t &pc, uint8_t index)
    {
        return uint8_t(Fetch(r, pc) + index);
    }

    // Indexed read: the un-carried address is read (and a cycle charged) only when the
    // index carries into the high byte.
    static CPU_INLINE uint32_t IndexedRead(R &r, uint32_t base, uint8_t index)
    {
        uint32_t target = base + index;
        if (__builtin_expect(((base ^ target) & 0x100) != 0, 0)) {
            Access::Read(r, (base & 0xFF00) | (target & 0xFF));
            Access::Charge(r, 1);
        }
        return target & 0xFFFF;
    }

    // Indexed store or read-modify-write: the un-carried address is always read first;
    // its cycle is part of the base count.
    static CPU_INLINE uint32_t IndexedWrite(R &r, uint32_t base, uint8_t index)
    {
        uint32_t target = base + index;
        Access::Read(r, (base & 0xFF00) | (target & 0xFF));
        return target & 0xFFFF;
    }

    // The pointer of (zp,X) and (zp),Y wraps within the zero page.
    static CPU_INLINE uint32_t ZeroPagePointer(R &r, uint32_t zp)
    {
        uint32_t lo = Access::ReadZp(r, zp);
        uint32_t hi = Access::ReadZp(r, (zp + 1) & 0xFF);
        return lo | (hi << 8);
    }

    static CPU_INLINE uint32_t IndirectX(R &r, uint16_t &pc)
    {
        return ZeroPagePointer(r, uint8_t(Fetch(r, pc) + r.x));
    }

    static CPU_INLINE uint32_t IndirectYBase(R &r, uint16_t &pc)
    {
        return ZeroPagePointer(r, Fetch(r, pc));
    }

    // Read-modify-write through the bus: the unchanged value is written back before the
    // result (registers with side effects see both writes).
    template <uint8_t (*Op)(R &, uint8_t)>
    static CPU_INLINE void ModifyBus(R &r, uint32_t address)
    {
        uint8_t m = Access::Read(r, address);
        Access::Write(r, address, m);
        Access::Write(r, address, Op(r, m));
    }

    // On the zero page there is one read and one write.
    template <uint8_t (*Op)(R &, uint8_t)>
    static CPU_INLINE void ModifyZp(R &r, uint32_t address)
    {
        uint8_t m = Access::ReadZp(r, address);
        Access::WriteZp(r, address, Op(r, m));
    }

    static CPU_INLINE void Push(R &r, uint8_t value)
    {
        Access::WriteStack(r, 0x100u | r.s, value);
        r.s--;
    }

    static CPU_INLINE uint8_t Pull(R &r)
    {
        r.s++;
        return Access::ReadStack(r, 0x100u | r.s);
    }

    static CPU_INLINE void Branch(R &r, uint16_t &pc, bool taken)
    {
        if (!taken) {
            pc++;                            // the offset byte is not read
            return;
        }
        int8_t offset = int8_t(Fetch(r, pc));
        uint16_t target = uint16_t(pc + offset);
        int32_t extra = ((target ^ pc) & 0xFF00) ? 2 : 1;
        Access::Charge(r, extra);
        // A branch back over one 2- or 3-byte instruction may close a polling loop, one
        // back over a few more a loop waiting through a subroutine.
        if (__builtin_expect(uint32_t(offset + 5) <= 1u, 0))
            Access::TightLoop(r, target, pc, extra);
        else if (__builtin_expect(uint32_t(offset + 24) <= 18u, 0))
            Access::WaitLoop(r, target, pc, extra);
        pc = target;
    }

    // NMI and IRQ entry: 7 cycles, no dummy reads, B clear and bit 5 set in the pushed
    // status.
    static CPU_INLINE void EnterInterrupt(R &r, uint16_t &pc, uint32_t vector)
    {
        Access::Charge(r, INTERRUPT_ENTRY_CYCLES);
        Push(r, uint8_t(pc >> 8));
        Push(r, uint8_t(pc));
        Push(r, uint8_t((r.p & ~FLAG_B) | FLAG_U));
        r.p |= FLAG_I;
        uint32_t lo = Access::Read(r, vector);
        uint32_t hi = Access::Read(r, vector + 1);
        pc = uint16_t(lo | (hi << 8));
    }

    // The interrupt check of one instruction boundary. Returns true when a reset or an
    // interrupt was taken.
    static CPU_INLINE bool CheckInterrupts(R &r, uint16_t &pc)
    {
        int32_t pending = cpuState.pendingInterrupts;
        bool taken = false;
        if (pending & INT_RESET_PENDING) {
            // No pushes and no cycles; S, A, X, Y keep their values.
            uint32_t lo = Access::Read(r, 0xFFFC);
            uint32_t hi = Access::Read(r, 0xFFFD);
            pc = uint16_t(lo | (hi << 8));
            cpuState.jammed = 0;
            r.p = FLAG_I;
            cpuState.pAtFetch = FLAG_I;
            cpuState.pendingInterrupts &= ~INT_RESET_PENDING;
            taken = true;
        } else if (pending & INT_NMI_DELAYED) {
            cpuState.pendingInterrupts = (pending & ~INT_NMI_DELAYED) | INT_NMI_PENDING;
        } else if (pending & INT_NMI_PENDING) {
            if (!cpuState.jammed) {
                EnterInterrupt(r, pc, 0xFFFA);
                cpuState.pendingInterrupts &= ~INT_NMI_PENDING;
                taken = true;
            }
        } else if (!(cpuState.pAtFetch & FLAG_I) && !cpuState.jammed) {
            EnterInterrupt(r, pc, 0xFFFE);
            taken = true;
        }
        cpuState.pendingInterrupts &= ~INT_ONE_SHOT_IRQ;
        return taken;
    }
};

// Executes one fetched opcode; pc points past the opcode on entry and at the next
// instruction on return.
template <class Access, class R>
static CPU_INLINE void Cpu_Execute(R &r, uint8_t opcode, uint16_t &pc)
{
    typedef Cpu_Modes<Access, R> M;

// Operand values of the reading modes.
#define IMM() M::Fetch(r, pc)
#define ZP() Access::ReadZp(r, M::Fetch(r, pc))
#define ZPX() Access::ReadZp(r, M::ZeroPageIndexed(r, pc, r.x))
#define ZPY() Access::ReadZp(r, M::ZeroPageIndexed(r, pc, r.y))
#define ABS() Access::Read(r, M::Absolute(r, pc))
#define ABSX() Access::Read(r, M::IndexedRead(r, M::Absolute(r, pc), r.x))
#define ABSY() Access::Read(r, M::IndexedRead(r, M::Absolute(r, pc), r.y))
#define INDX() Access::Read(r, M::IndirectX(r, pc))
#define INDY() Access::Read(r, M::IndexedRead(r, M::IndirectYBase(r, pc), r.y))
// Effective addresses of the storing and read-modify-write modes.
#define EA_ZP() M::Fetch(r, pc)
#define EA_ZPX() M::ZeroPageIndexed(r, pc, r.x)
#define EA_ZPY() M::ZeroPageIndexed(r, pc, r.y)
#define EA_ABS() M::Absolute(r, pc)
#define EA_ABSX() M::IndexedWrite(r, M::Absolute(r, pc), r.x)
#define EA_ABSY() M::IndexedWrite(r, M::Absolute(r, pc), r.y)
#define EA_INDX() M::IndirectX(r, pc)
#define EA_INDY() M::IndexedWrite(r, M::IndirectYBase(r, pc), r.y)
// The seven modes of an undocumented read-modify-write instruction.
#define RMW7(zp, zpx, abs, absx, absy, indx, indy, Op)                                        \
    case zp: M::template ModifyZp<Op<R>>(r, EA_ZP()); break;                                          \
    case zpx: M::template ModifyZp<Op<R>>(r, EA_ZPX()); break;                                        \
    case abs: M::template ModifyBus<Op<R>>(r, EA_ABS()); break;                                       \
    case absx: M::template ModifyBus<Op<R>>(r, EA_ABSX()); break;                                     \
    case absy: M::template ModifyBus<Op<R>>(r, EA_ABSY()); break;                                     \
    case indx: M::template ModifyBus<Op<R>>(r, EA_INDX()); break;                                     \
    case indy: M::template ModifyBus<Op<R>>(r, EA_INDY()); break;
// The four modes of a documented one (accumulator form separate).
#define RMW4(zp, zpx, abs, absx, Op)                                                          \
    case zp: M::template ModifyZp<Op<R>>(r, EA_ZP()); break;                                          \
    case zpx: M::template ModifyZp<Op<R>>(r, EA_ZPX()); break;                                        \
    case abs: M::template ModifyBus<Op<R>>(r, EA_ABS()); break;                                       \
    case absx: M::template ModifyBus<Op<R>>(r, EA_ABSX()); break;
// The eight modes of an accumulator read instruction.
#define READ8(imm, zp, zpx, abs, absx, absy, indx, indy, Op)                                  \
    case imm: Op(r, IMM()); break;                                                                 \
    case zp: Op(r, ZP()); break;                                                                   \
    case zpx: Op(r, ZPX()); break;                                                                 \
    case abs: Op(r, ABS()); break;                                                                 \
    case absx: Op(r, ABSX()); break;                                                               \
    case absy: Op(r, ABSY()); break;                                                               \
    case indx: Op(r, INDX()); break;                                                               \
    case indy: Op(r, INDY()); break;

    switch (opcode) {
        // clang-format off
        READ8(0x09, 0x05, 0x15, 0x0D, 0x1D, 0x19, 0x01, 0x11, Op_Ora)
        READ8(0x29, 0x25, 0x35, 0x2D, 0x3D, 0x39, 0x21, 0x31, Op_And)
        READ8(0x49, 0x45, 0x55, 0x4D, 0x5D, 0x59, 0x41, 0x51, Op_Eor)
        READ8(0x69, 0x65, 0x75, 0x6D, 0x7D, 0x79, 0x61, 0x71, Op_Adc)
        READ8(0xA9, 0xA5, 0xB5, 0xAD, 0xBD, 0xB9, 0xA1, 0xB1, Op_Lda)
        READ8(0xC9, 0xC5, 0xD5, 0xCD, 0xDD, 0xD9, 0xC1, 0xD1, Op_Cmp)
        READ8(0xE9, 0xE5, 0xF5, 0xED, 0xFD, 0xF9, 0xE1, 0xF1, Op_Sbc)
    case 0xEB: Op_Sbc(r, IMM()); break;                        // undocumented copy of E9

    case 0xA2: Op_Ldx(r, IMM()); break;
    case 0xA6: Op_Ldx(r, ZP()); break;
    case 0xB6: Op_Ldx(r, ZPY()); break;
    case 0xAE: Op_Ldx(r, ABS()); break;
    case 0xBE: Op_Ldx(r, ABSY()); break;
    case 0xA0: Op_Ldy(r, IMM()); break;
    case 0xA4: Op_Ldy(r, ZP()); break;
    case 0xB4: Op_Ldy(r, ZPX()); break;
    case 0xAC: Op_Ldy(r, ABS()); break;
    case 0xBC: Op_Ldy(r, ABSX()); break;
    case 0xE0: Op_Compare(r, r.x, IMM()); break;
    case 0xE4: Op_Compare(r, r.x, ZP()); break;
    case 0xEC: Op_Compare(r, r.x, ABS()); break;
    case 0xC0: Op_Compare(r, r.y, IMM()); break;
    case 0xC4: Op_Compare(r, r.y, ZP()); break;
    case 0xCC: Op_Compare(r, r.y, ABS()); break;
    case 0x24: Op_Bit(r, ZP()); break;
    case 0x2C: Op_Bit(r, ABS()); break;

    case 0xA7: Op_Lax(r, ZP()); break;
    case 0xB7: Op_Lax(r, ZPY()); break;
    case 0xAF: Op_Lax(r, ABS()); break;
    case 0xBF: Op_Lax(r, ABSY()); break;
    case 0xA3: Op_Lax(r, INDX()); break;
    case 0xB3: Op_Lax(r, INDY()); break;
    case 0xBB: Op_Las(r, ABSY()); break;

    // Stores.
    case 0x85: Access::WriteZp(r, EA_ZP(), r.a); break;
    case 0x95: Access::WriteZp(r, EA_ZPX(), r.a); break;
    case 0x8D: Access::Write(r, EA_ABS(), r.a); break;
    case 0x9D: Access::Write(r, EA_ABSX(), r.a); break;
    case 0x99: Access::Write(r, EA_ABSY(), r.a); break;
    case 0x81: Access::Write(r, EA_INDX(), r.a); break;
    case 0x91: Access::Write(r, EA_INDY(), r.a); break;
    case 0x86: Access::WriteZp(r, EA_ZP(), r.x); break;
    case 0x96: Access::WriteZp(r, EA_ZPY(), r.x); break;
    case 0x8E: Access::Write(r, EA_ABS(), r.x); break;
    case 0x84: Access::WriteZp(r, EA_ZP(), r.y); break;
    case 0x94: Access::WriteZp(r, EA_ZPX(), r.y); break;
    case 0x8C: Access::Write(r, EA_ABS(), r.y); break;
    case 0x87: Access::WriteZp(r, EA_ZP(), uint8_t(r.a & r.x)); break;
    case 0x97: Access::WriteZp(r, EA_ZPY(), uint8_t(r.a & r.x)); break;
    case 0x8F: Access::Write(r, EA_ABS(), uint8_t(r.a & r.x)); break;
    case 0x83: Access::Write(r, EA_INDX(), uint8_t(r.a & r.x)); break;
        // clang-format on

    // The high-byte stores: the value is ANDed with the base's high byte + 1 and goes to
    // the carried address (no address corruption on a page crossing).
    case 0x9F: {                                            // SHA abs,Y
        uint32_t base = M::Absolute(r, pc);
        uint32_t address = M::IndexedWrite(r, base, r.y);
        Access::Write(r, address, uint8_t(r.a & r.x & ((base >> 8) + 1)));
        break;
    }
    case 0x93: {                                            // SHA (zp),Y
        uint32_t base = M::IndirectYBase(r, pc);
        uint32_t address = M::IndexedWrite(r, base, r.y);
        Access::Write(r, address, uint8_t(r.a & r.x & ((base >> 8) + 1)));
        break;
    }
    case 0x9E: {                                            // SHX abs,Y
        uint32_t base = M::Absolute(r, pc);
        uint32_t address = M::IndexedWrite(r, base, r.y);
        Access::Write(r, address, uint8_t(r.x & ((base >> 8) + 1)));
        break;
    }
    case 0x9C: {                                            // SHY abs,X
        uint32_t base = M::Absolute(r, pc);
        uint32_t address = M::IndexedWrite(r, base, r.x);
        Access::Write(r, address, uint8_t(r.y & ((base >> 8) + 1)));
        break;
    }
    case 0x9B: {                                            // TAS abs,Y
        uint32_t base = M::Absolute(r, pc);
        uint32_t address = M::IndexedWrite(r, base, r.y);
        r.s = uint8_t(r.a & r.x);
        Access::Write(r, address, uint8_t(r.s & ((base >> 8) + 1)));
        break;
    }

        // clang-format off
    // Read-modify-write.
    case 0x0A: r.a = Op_Asl(r, r.a); break;
    case 0x4A: r.a = Op_Lsr(r, r.a); break;
    case 0x2A: r.a = Op_Rol(r, r.a); break;
    case 0x6A: r.a = Op_Ror(r, r.a); break;
        RMW4(0x06, 0x16, 0x0E, 0x1E, Op_Asl)
        RMW4(0x46, 0x56, 0x4E, 0x5E, Op_Lsr)
        RMW4(0x26, 0x36, 0x2E, 0x3E, Op_Rol)
        RMW4(0x66, 0x76, 0x6E, 0x7E, Op_Ror)
        RMW4(0xE6, 0xF6, 0xEE, 0xFE, Op_Inc)
        RMW4(0xC6, 0xD6, 0xCE, 0xDE, Op_Dec)
        RMW7(0x07, 0x17, 0x0F, 0x1F, 0x1B, 0x03, 0x13, Op_Slo)
        RMW7(0x27, 0x37, 0x2F, 0x3F, 0x3B, 0x23, 0x33, Op_Rla)
        RMW7(0x47, 0x57, 0x4F, 0x5F, 0x5B, 0x43, 0x53, Op_Sre)
        RMW7(0x67, 0x77, 0x6F, 0x7F, 0x7B, 0x63, 0x73, Op_Rra)
        RMW7(0xC7, 0xD7, 0xCF, 0xDF, 0xDB, 0xC3, 0xD3, Op_Dcp)
        RMW7(0xE7, 0xF7, 0xEF, 0xFF, 0xFB, 0xE3, 0xF3, Op_Isc)

    // Undocumented immediates. ANE and LXA use the constant $EE for the unstable bits.
    case 0x0B:
    case 0x2B: Op_And(r, IMM()); r.p = uint8_t((r.p & ~FLAG_C) | (r.a >> 7)); break;   // ANC
    case 0x4B: {                                                                     // ALR
        uint8_t t = uint8_t(r.a & IMM());
        r.p = uint8_t((r.p & ~FLAG_C) | (t & 1));
        Op_Lda(r, uint8_t(t >> 1));
        break;
    }
    case 0x6B: {                                                                     // ARR
        uint8_t t = uint8_t(r.a & IMM());
        uint8_t result = uint8_t((t >> 1) | ((r.p & FLAG_C) << 7));
        uint8_t v = uint8_t(((t >> 7) ^ (t >> 6)) & 1);
        r.p = uint8_t((r.p & ~(FLAG_C | FLAG_V)) | (t >> 7) | (v << 6));
        Op_Lda(r, result);
        break;
    }
    case 0x8B: Op_Lda(r, uint8_t((r.a | 0xEE) & r.x & IMM())); break;                  // ANE
    case 0xAB: Op_Lax(r, uint8_t((r.a | 0xEE) & IMM())); break;                         // LXA
    case 0xCB: {                                                                     // SBX
        uint32_t t = uint32_t(r.a & r.x) - IMM();
        r.x = uint8_t(t);
        r.p = uint8_t((r.p & ~(FLAG_C | FLAG_N | FLAG_Z)) | (((t >> 8) & 1) ^ 1) |
                      NZ_FLAG_TABLE[r.x]);
        break;
    }

    // Implied.
    case 0xAA: Op_Ldx(r, r.a); break;                          // TAX
    case 0xA8: Op_Ldy(r, r.a); break;                          // TAY
    case 0x8A: Op_Lda(r, r.x); break;                          // TXA
    case 0x98: Op_Lda(r, r.y); break;                          // TYA
    case 0xBA: Op_Ldx(r, r.s); break;                          // TSX
    case 0x9A: r.s = r.x; break;                            // TXS: no flags
    case 0xE8: Op_Ldx(r, uint8_t(r.x + 1)); break;             // INX
    case 0xC8: Op_Ldy(r, uint8_t(r.y + 1)); break;             // INY
    case 0xCA: Op_Ldx(r, uint8_t(r.x - 1)); break;             // DEX
    case 0x88: Op_Ldy(r, uint8_t(r.y - 1)); break;             // DEY
    case 0x18: r.p &= uint8_t(~FLAG_C); break;
    case 0x38: r.p |= FLAG_C; break;
    case 0x58:                                              // acts on IRQs one instruction late
        r.p &= uint8_t(~FLAG_I);
        Access::MaskMayClear();
        break;
    case 0x78: r.p |= FLAG_I; break;
    case 0xB8: r.p &= uint8_t(~FLAG_V); break;
    case 0xD8: r.p &= uint8_t(~FLAG_D); break;
    case 0xF8: r.p |= FLAG_D; break;

    case 0x1A: case 0x3A: case 0x5A: case 0x7A: case 0xDA: case 0xEA: case 0xFA:
        break;                                              // NOP
    case 0x80: case 0x82: case 0x89: case 0xC2: case 0xE2:
    case 0x04: case 0x44: case 0x64:
    case 0x14: case 0x34: case 0x54: case 0x74: case 0xD4: case 0xF4:
        pc++;                                               // NOP: operand stepped over, unread
        break;
    case 0x0C: Op_Nop(r, ABS()); break;
    case 0x1C: case 0x3C: case 0x5C: case 0x7C: case 0xDC: case 0xFC:
        Op_Nop(r, ABSX());
        break;

    // Stack.
    case 0x48: M::Push(r, r.a); break;                                   // PHA
    case 0x08: M::Push(r, uint8_t(r.p | FLAG_B | FLAG_U)); break;        // PHP
    case 0x68: Op_Lda(r, M::Pull(r)); break;                              // PLA
    case 0x28:                                              // PLP: all 8 bits
        r.p = M::Pull(r);
        Access::MaskMayClear();
        break;

    // Flow.
    case 0x10: M::Branch(r, pc, !(r.p & FLAG_N)); break;
    case 0x30: M::Branch(r, pc, (r.p & FLAG_N) != 0); break;
    case 0x50: M::Branch(r, pc, !(r.p & FLAG_V)); break;
    case 0x70: M::Branch(r, pc, (r.p & FLAG_V) != 0); break;
    case 0x90: M::Branch(r, pc, !(r.p & FLAG_C)); break;
    case 0xB0: M::Branch(r, pc, (r.p & FLAG_C) != 0); break;
    case 0xD0: M::Branch(r, pc, !(r.p & FLAG_Z)); break;
    case 0xF0: M::Branch(r, pc, (r.p & FLAG_Z) != 0); break;
        // clang-format on

    case 0x4C: {                                            // JMP abs
        uint16_t target = uint16_t(M::Absolute(r, pc));
        if (__builtin_expect(target == uint16_t(pc - 3), 0))
            Access::JumpLoop(r, target);     // a jump onto itself: waiting for an interrupt
        pc = target;
        break;
    }
    case 0x6C: {                                            // JMP (ind): no page carry
        uint32_t pointer = M::Absolute(r, pc);
        uint32_t lo = Access::Read(r, pointer);
        uint32_t hi = Access::Read(r, (pointer & 0xFF00) | ((pointer + 1) & 0xFF));
        pc = uint16_t(lo | (hi << 8));
        break;
    }
    case 0x20: {                                            // JSR
        uint32_t lo = M::Fetch(r, pc);
        M::Push(r, uint8_t(pc >> 8));                          // pc is on JSR's last byte
        M::Push(r, uint8_t(pc));
        uint32_t hi = Access::Read(r, pc);
        pc = uint16_t(lo | (hi << 8));
        break;
    }
    case 0x60: {                                            // RTS
        uint32_t lo = M::Pull(r);
        uint32_t hi = M::Pull(r);
        pc = uint16_t((lo | (hi << 8)) + 1);
        break;
    }
    case 0x40: {                                            // RTI: the mask acts at once
        r.p = M::Pull(r);
        cpuState.pAtFetch = r.p;
        Access::MaskMayClear();
        uint32_t lo = M::Pull(r);
        uint32_t hi = M::Pull(r);
        pc = uint16_t(lo | (hi << 8));
        break;
    }
    case 0x00: {                                            // BRK: skips its padding byte
        pc++;
        M::Push(r, uint8_t(pc >> 8));
        M::Push(r, uint8_t(pc));
        M::Push(r, uint8_t(r.p | FLAG_B | FLAG_U));
        r.p |= FLAG_I;
        cpuState.pAtFetch |= FLAG_I;
        uint32_t lo = Access::Read(r, 0xFFFE);
        uint32_t hi = Access::Read(r, 0xFFFF);
        pc = uint16_t(lo | (hi << 8));
        break;
    }

    // Jam: the processor stays on the opcode, fetching it again at every boundary, until
    // a reset; 2 base + 255 extra cycles per pass keep time moving.
    case 0x02: case 0x12: case 0x22: case 0x32: case 0x42: case 0x52:
    case 0x62: case 0x72: case 0x92: case 0xB2: case 0xD2: case 0xF2:
        pc--;
        cpuState.jammed = 1;
        Access::Charge(r, JAM_EXTRA_CYCLES);
        break;
    }

#undef IMM
#undef ZP
#undef ZPX
#undef ZPY
#undef ABS
#undef ABSX
#undef ABSY
#undef INDX
#undef INDY
#undef EA_ZP
#undef EA_ZPX
#undef EA_ZPY
#undef EA_ABS
#undef EA_ABSX
#undef EA_ABSY
#undef EA_INDX
#undef EA_INDY
#undef RMW7
#undef RMW4
#undef READ8
}
