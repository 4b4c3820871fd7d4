#include "cpu/jit.h"

#include <cstring>
#include <utility>
#include <unordered_map>
#include <vector>

#include "cpu/bus.h"
#include "cpu/cpu.h"

JitIO jitIO;
uint8_t JitRoom[0x10000];
uint32_t jitTranslationCount;

#if defined(__x86_64__) && defined(__linux__)

#include <sys/mman.h>

namespace {

// Host registers. The translated code keeps the processor in fixed registers; it calls
// out only through the step and handler stubs, which store and take back what the calls
// may use.
enum Reg {
    RAX = 0, RCX = 1, RDX = 2, RBX = 3, RSP = 4, RBP = 5, RSI = 6, RDI = 7,
    R8 = 8, R9 = 9, R10 = 10, R11 = 11, R12 = 12, R13 = 13, R14 = 14, R15 = 15,
};
constexpr int NO_INDEX = -1;
// The processor's registers and clocks. RAX, RCX and RDX are scratch.
constexpr int REG_A = R12, REG_X = R13, REG_Y = R14, REG_P = R15, REG_S = RBX;
constexpr int REG_TIME = RBP;                // cpuTimestamp
constexpr int REG_FETCH = R11;               // the moment the last fetch charged up to
constexpr int REG_BUS = R10;                 // the data-bus latch
constexpr int REG_RAM = RDI;                 // InternalRam
constexpr int REG_BIAS = RSI;                // BusDirectReadBias
constexpr int REG_NZ = R8;                   // NZ_FLAG_TABLE
constexpr int REG_LIMIT = R9;                // jitIO.limit

enum Cond { CC_O = 0, CC_NO = 1, CC_B = 2, CC_AE = 3, CC_E = 4, CC_NE = 5, CC_BE = 6,
            CC_A = 7, CC_S = 8, CC_NS = 9, CC_L = 0xC, CC_GE = 0xD, CC_LE = 0xE, CC_G = 0xF };
enum Alu { ALU_ADD = 0, ALU_OR = 1, ALU_ADC = 2, ALU_SBB = 3, ALU_AND = 4, ALU_SUB = 5,
           ALU_XOR = 6, ALU_CMP = 7 };

// A small x86-64 assembler: only the forms the translator uses. Memory operands are
// [base + index * scale + displacement] or an absolute place reached RIP-relative (the
// code buffer is mapped within 2 GiB of the program's data).
struct Emitter {
    uint8_t *p;

    void B(uint8_t b) { *p++ = b; }
    void D(uint32_t d)
    {
        std::memcpy(p, &d, 4);
        p += 4;
    }
    void Q(uint64_t q)
    {
        std::memcpy(p, &q, 8);
        p += 8;
    }
    void Rex(bool w, int reg, int index, int base, bool byteRegs)
    {
        uint8_t rex = uint8_t(0x40 | (w ? 8 : 0) | ((reg >> 3) & 1) << 2 |
                              ((index >> 3) & 1) << 1 | ((base >> 3) & 1));
        // SPL, BPL, SIL and DIL exist only with a REX prefix; without one, 4-7 name AH-BH.
        bool needed = byteRegs && ((reg & 15) >= 4 || (base & 15) >= 4);
        if (rex != 0x40 || needed)
            B(rex);
    }
    void Ops(const uint8_t *op, int n)
    {
        for (int i = 0; i < n; i++)
            B(op[i]);
    }
    // reg, rm both registers (ModRM mod 11).
    void RR(const uint8_t *op, int n, int reg, int rm, bool w = false, bool byteRegs = false)
    {
        Rex(w, reg, 0, rm, byteRegs);
        Ops(op, n);
        B(uint8_t(0xC0 | (reg & 7) << 3 | (rm & 7)));
    }
    void RM(const uint8_t *op, int n, int reg, int base, int index, int scale, int32_t disp,
            bool w = false, bool byteReg = false)
    {
        Rex(w, reg, index < 0 ? 0 : index, base, byteReg && (reg & 15) >= 4 && reg < 8);
        Ops(op, n);
        // No displacement where the base allows it (RBP and R13 always take one), else a
        // byte or four; a SIB byte for an index or an RSP or R12 base.
        int mod = disp == 0 && (base & 7) != 5 ? 0 : disp >= -128 && disp <= 127 ? 1 : 2;
        bool sib = index >= 0 || (base & 7) == 4;
        B(uint8_t(mod << 6 | (reg & 7) << 3 | (sib ? 4 : (base & 7))));
        if (sib) {
            int ss = scale == 1 ? 0 : scale == 2 ? 1 : scale == 4 ? 2 : 3;
            B(uint8_t(ss << 6 | ((index < 0 ? 4 : index) & 7) << 3 | (base & 7)));
        }
        if (mod == 1)
            B(uint8_t(disp));
        else if (mod == 2)
            D(uint32_t(disp));
    }
    void Rip(const uint8_t *op, int n, int reg, const void *target, bool w = false,
             bool byteReg = false, int immBytes = 0)
    {
        Rex(w, reg, 0, 0, byteReg && (reg & 15) >= 4 && reg < 8);
        Ops(op, n);
        B(uint8_t(0x05 | (reg & 7) << 3));
        intptr_t disp = reinterpret_cast<const uint8_t *>(target) - (p + 4 + immBytes);
        D(uint32_t(int32_t(disp)));
    }

    // mov r32, r32 / r64, r64
    void Mov(int dst, int src, bool w = false)
    {
        static const uint8_t op[] = {0x8B};
        RR(op, 1, dst, src, w);
    }
    void Load32(int dst, int base, int index, int scale, int32_t disp)
    {
        static const uint8_t op[] = {0x8B};
        RM(op, 1, dst, base, index, scale, disp);
    }
    void Load64(int dst, int base, int index, int scale, int32_t disp)
    {
        static const uint8_t op[] = {0x8B};
        RM(op, 1, dst, base, index, scale, disp, true);
    }
    void LoadByte(int dst, int base, int index, int scale, int32_t disp)   // movzx r32, m8
    {
        static const uint8_t op[] = {0x0F, 0xB6};
        RM(op, 2, dst, base, index, scale, disp);
    }
    void StoreByte(int base, int index, int scale, int32_t disp, int src)
    {
        static const uint8_t op[] = {0x88};
        RM(op, 1, src, base, index, scale, disp, false, true);
    }
    void StoreByteImm(int base, int index, int scale, int32_t disp, uint8_t imm)
    {
        static const uint8_t op[] = {0xC6};
        RM(op, 1, 0, base, index, scale, disp);
        B(imm);
    }
    void ZeroExtendByte(int dst, int src)                              // movzx r32, r8
    {
        static const uint8_t op[] = {0x0F, 0xB6};
        RR(op, 2, dst, src, false, true);
    }
    void MovImm(int dst, uint32_t imm)
    {
        Rex(false, 0, 0, dst, false);
        B(uint8_t(0xB8 + (dst & 7)));
        D(imm);
    }
    void MovImm64(int dst, uint64_t imm)
    {
        Rex(true, 0, 0, dst, false);
        B(uint8_t(0xB8 + (dst & 7)));
        Q(imm);
    }
    void AluImm(int alu, int reg, int32_t imm, bool w = false)
    {
        if (imm >= -128 && imm <= 127) {
            static const uint8_t op[] = {0x83};
            RR(op, 1, alu, reg, w);
            B(uint8_t(imm));
        } else {
            static const uint8_t op[] = {0x81};
            RR(op, 1, alu, reg, w);
            D(uint32_t(imm));
        }
    }
    // op r/m32, r32 (dst is the r/m operand).
    void AluReg(int alu, int dst, int src, bool w = false)
    {
        const uint8_t op[] = {uint8_t(alu * 8 + 1)};
        RR(op, 1, src, dst, w);
    }
    // op r/m8, r8
    void AluReg8(int alu, int dst, int src)
    {
        const uint8_t op[] = {uint8_t(alu * 8)};
        RR(op, 1, src, dst, false, true);
    }
    void CmpMemImm64(int base, int index, int scale, int32_t disp, int8_t imm)
    {
        static const uint8_t op[] = {0x83};
        RM(op, 1, ALU_CMP, base, index, scale, disp, true);
        B(uint8_t(imm));
    }
    void CmpMemImm8(int base, int index, int scale, int32_t disp, uint8_t imm)
    {
        static const uint8_t op[] = {0x80};
        RM(op, 1, ALU_CMP, base, index, scale, disp);
        B(imm);
    }
    void Test(int a, int b, bool w = false)
    {
        static const uint8_t op[] = {0x85};
        RR(op, 1, b, a, w);
    }
    void TestImm(int reg, uint32_t imm)
    {
        static const uint8_t op[] = {0xF7};
        RR(op, 1, 0, reg);
        D(imm);
    }
    void Shift(int ext, int reg, uint8_t count)                        // 4 shl, 5 shr
    {
        static const uint8_t op[] = {0xC1};
        RR(op, 1, ext, reg);
        B(count);
    }
    void Shl(int reg, uint8_t count) { Shift(4, reg, count); }
    void Shr(int reg, uint8_t count) { Shift(5, reg, count); }
    void Lea(int dst, int base, int32_t disp)                          // 32-bit result
    {
        static const uint8_t op[] = {0x8D};
        RM(op, 1, dst, base, NO_INDEX, 1, disp);
    }
    void LeaIndex(int dst, int base, int index, int32_t disp, bool w)
    {
        static const uint8_t op[] = {0x8D};
        RM(op, 1, dst, base, index, 1, disp, w);
    }
    void LeaRip(int dst, const void *target)
    {
        static const uint8_t op[] = {0x8D};
        Rip(op, 1, dst, target, true);
    }
    void Setcc(int cc, int reg)
    {
        const uint8_t op[] = {0x0F, uint8_t(0x90 + cc)};
        RR(op, 2, 0, reg, false, true);
    }
    void Bt(int reg, uint8_t bit)
    {
        static const uint8_t op[] = {0x0F, 0xBA};
        RR(op, 2, 4, reg);
        B(bit);
    }
    void IncByte(int reg)
    {
        static const uint8_t op[] = {0xFE};
        RR(op, 1, 0, reg, false, true);
    }
    void DecByte(int reg)
    {
        static const uint8_t op[] = {0xFE};
        RR(op, 1, 1, reg, false, true);
    }
    uint8_t *Jcc(int cc)
    {
        B(0x0F);
        B(uint8_t(0x80 + cc));
        D(0);
        return p - 4;
    }
    uint8_t *Jmp(void)
    {
        B(0xE9);
        D(0);
        return p - 4;
    }
    void JmpTo(const uint8_t *target)
    {
        B(0xE9);
        D(uint32_t(int32_t(target - (p + 4))));
    }
    void CallTo(const uint8_t *target)
    {
        B(0xE8);
        D(uint32_t(int32_t(target - (p + 4))));
    }
    void JccTo(int cc, const uint8_t *target)
    {
        B(0x0F);
        B(uint8_t(0x80 + cc));
        D(uint32_t(int32_t(target - (p + 4))));
    }
    static void Bind(uint8_t *patch, const uint8_t *target)
    {
        int32_t rel = int32_t(target - (patch + 4));
        std::memcpy(patch, &rel, 4);
    }
    void Bind(uint8_t *patch) { Bind(patch, p); }
    void JmpMem(int base, int index, int scale, int32_t disp)
    {
        static const uint8_t op[] = {0xFF};
        RM(op, 1, 4, base, index, scale, disp);
    }
    void Push(int reg)
    {
        Rex(false, 0, 0, reg, false);
        B(uint8_t(0x50 + (reg & 7)));
    }
    void Pop(int reg)
    {
        Rex(false, 0, 0, reg, false);
        B(uint8_t(0x58 + (reg & 7)));
    }
    void LoadByteRip(int dst, const void *target)                     // movzx r32, m8
    {
        static const uint8_t op[] = {0x0F, 0xB6};
        Rip(op, 2, dst, target);
    }
    void LoadRip32(int dst, const void *target)
    {
        static const uint8_t op[] = {0x8B};
        Rip(op, 1, dst, target);
    }
    void LoadRip64(int dst, const void *target)
    {
        static const uint8_t op[] = {0x8B};
        Rip(op, 1, dst, target, true);
    }
    void StoreRip32(const void *target, int src)
    {
        static const uint8_t op[] = {0x89};
        Rip(op, 1, src, target);
    }
    void StoreRip8(const void *target, int src)
    {
        static const uint8_t op[] = {0x88};
        Rip(op, 1, src, target, false, true);
    }
    void StoreRipImm8(const void *target, uint8_t imm)
    {
        static const uint8_t op[] = {0xC6};
        Rip(op, 1, 0, target, false, false, 1);
        B(imm);
    }
    void StoreRipImm32(const void *target, uint32_t imm)
    {
        static const uint8_t op[] = {0xC7};
        Rip(op, 1, 0, target, false, false, 4);
        D(imm);
    }
    void CmpRip64(int reg, const void *target)                         // cmp r64, m64
    {
        static const uint8_t op[] = {0x3B};
        Rip(op, 1, reg, target, true);
    }
    void CmpRip32(int reg, const void *target)
    {
        static const uint8_t op[] = {0x3B};
        Rip(op, 1, reg, target);
    }
};

constexpr size_t CODE_SIZE = 16u << 20;
constexpr size_t CODE_RESERVE = 64u << 10;   // a flush comes before a block could overrun
constexpr uint32_t TABLE_SLOTS = 4096;       // by program counter
constexpr int CHAIN_MAX = 8;                 // translations kept per slot
constexpr int BLOCK_MAX_INSTRUCTIONS = 32;
constexpr int EXIT_ROOM = 6 * BLOCK_MAX_INSTRUCTIONS;  // no instruction takes more than 8

uint8_t *codeStart;
uint8_t *codeFree;                           // blocks, from blocksStart up to codeCold
uint8_t *codeCold;                           // their exits, from here to the end
uint8_t *coldFree;
uint8_t *blocksStart;                        // after the shared stubs
// Entry points: each translation starts by checking that it is for this pc and page, and
// passes on to the next translation of its slot (the older one) when not; the last of a
// slot passes on to the miss exit.
uint8_t *jitTable[TABLE_SLOTS];
// The jumps of translated code to each program counter, linked to its newest translation.
struct JitLinkSite {
    uint8_t *patch;
    uintptr_t bias;                          // of the jumping block's page, when the target
                                             // lies in the same page; else 0
};
std::unordered_map<uint32_t, std::vector<JitLinkSite>> jitLinkSites;
// Every translation by the host address of its first instruction and its program counter
// (a bank mapped in two windows has the same bytes at two addresses): its entry, and its
// body past the checks of pc and page (where a jump from the same page, mapped alike, may
// go).
struct JitBlock {
    uint8_t *entry;
    uint8_t *body;
};
std::unordered_map<uint64_t, JitBlock> jitBlocks;
// Host addresses fit in 48 bits.
uint64_t Jit_BlockKey(uintptr_t bias, uint32_t pc)
{
    return uint64_t(bias + pc) | uint64_t(pc) << 48;
}
uint8_t jitChainLength[TABLE_SLOTS];
void (*jitEnter)(void);
uint8_t *exitMiss;
uint8_t *exitStop;
uint8_t *stepStub;
uint8_t *boundaryStub;
uint8_t *dispatch;
JitLinks links;
// The addresses the translated code compares write handlers with.
struct {
    WriteHandler ramWrite;
    WriteHandler ramWriteMirror;
} handlerConstants;

// Within 2 GiB of every datum the code reaches RIP-relative (all in this program's data).
bool Jit_MapCode(void)
{
    uintptr_t anchor = reinterpret_cast<uintptr_t>(&jitIO) & ~uintptr_t(0xFFFFF);
    static const intptr_t offsets[] = {
        -(256ll << 20), -(512ll << 20), -(768ll << 20), -(1024ll << 20),
        (256ll << 20), (512ll << 20), (768ll << 20), (1024ll << 20),
    };
    for (intptr_t offset : offsets) {
        void *hint = reinterpret_cast<void *>(anchor + offset);
        void *m = mmap(hint, CODE_SIZE, PROT_READ | PROT_WRITE | PROT_EXEC,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED)
            continue;
        intptr_t d = reinterpret_cast<intptr_t>(m) - intptr_t(anchor);
        if (d < 0)
            d = -d;
        if (d + intptr_t(CODE_SIZE) < (1ll << 31) - (256ll << 20)) {
            codeStart = static_cast<uint8_t *>(m);
            return true;
        }
        munmap(m, CODE_SIZE);
    }
    return false;
}

// The processor's state from the registers into the fast loop's (cpuState, the clocks; the
// program counter, which eax holds, into jitIO), and back.
void Jit_EmitStore(Emitter &e)
{
    e.StoreRip32(&jitIO.pc, RAX);
    e.StoreRip8(&cpuState.a, REG_A);
    e.StoreRip8(&cpuState.x, REG_X);
    e.StoreRip8(&cpuState.y, REG_Y);
    e.StoreRip8(&cpuState.p, REG_P);
    e.StoreRip8(&cpuState.s, REG_S);
    e.StoreRip8(&cpuState.dataBus, REG_BUS);
    e.StoreRip32(&cpuTimestamp, REG_TIME);
    e.StoreRip32(links.fetchTime, REG_FETCH);
}

void Jit_EmitLoad(Emitter &e)
{
    e.LoadByteRip(REG_A, &cpuState.a);
    e.LoadByteRip(REG_X, &cpuState.x);
    e.LoadByteRip(REG_Y, &cpuState.y);
    e.LoadByteRip(REG_P, &cpuState.p);
    e.LoadByteRip(REG_S, &cpuState.s);
    e.LoadByteRip(REG_BUS, &cpuState.dataBus);
    e.LoadRip32(REG_TIME, &cpuTimestamp);
    e.LoadRip32(REG_FETCH, links.fetchTime);
    e.LoadRip32(REG_LIMIT, &jitIO.limit);
    e.LeaRip(REG_RAM, InternalRam);
    e.LeaRip(REG_BIAS, BusDirectReadBias);
    e.LeaRip(REG_NZ, NZ_FLAG_TABLE);
    e.LoadRip32(RAX, &jitIO.pc);
}

// The shared stubs: entry, the two exits, the step and the dispatcher.
void Jit_EmitStubs(void)
{
    Emitter e{codeStart};
    // Exits: eax holds the program counter.
    auto exitBody = [&](uint32_t stop) {
        uint8_t *at = e.p;
        e.StoreRipImm32(&jitIO.stop, stop);
        Jit_EmitStore(e);
        e.AluImm(ALU_ADD, RSP, 8, true);
        e.Pop(R15);
        e.Pop(R14);
        e.Pop(R13);
        e.Pop(R12);
        e.Pop(RBP);
        e.Pop(RBX);
        e.B(0xC3);
        return at;
    };
    exitMiss = exitBody(JIT_MISS);
    exitStop = exitBody(JIT_STOP);
    // The dispatcher: eax holds the program counter.
    dispatch = e.p;
    e.Mov(RCX, RAX);
    e.AluImm(ALU_AND, RCX, TABLE_SLOTS - 1);
    e.LeaRip(RDX, jitTable);
    e.JmpMem(RDX, RCX, 8, 0);
    // The step: the fast loop's own code runs the instruction at eax, then the dispatcher
    // goes on from where it left the program counter. The stack is 16-byte aligned here.
    stepStub = e.p;
    Jit_EmitStore(e);
    e.MovImm64(RAX, reinterpret_cast<uint64_t>(links.step));
    e.B(0xFF);
    e.B(0xD0);                               // call rax
    Jit_EmitLoad(e);
    e.JmpTo(dispatch);
    // A watched boundary's moment passed by a fetch (ebp past its base cycles, or at its
    // start, as jitIO.baseCycles says): noted by the fast loop's code, with every register
    // the translated code may hold kept, and the new limit taken. Called from the code, so
    // the stack is 8 bytes off its 16-byte alignment here.
    boundaryStub = e.p;
    for (int reg : {RAX, RCX, RDX, RSI, RDI, R8, R10, R11})
        e.Push(reg);
    e.AluImm(ALU_SUB, RSP, 8, true);
    e.Mov(RDI, REG_TIME);
    e.MovImm64(RAX, reinterpret_cast<uint64_t>(links.boundary));
    e.B(0xFF);
    e.B(0xD0);                               // call rax
    e.Mov(REG_LIMIT, RAX);
    e.AluImm(ALU_ADD, RSP, 8, true);
    for (int reg : {R11, R10, R8, RDI, RSI, RDX, RCX, RAX})
        e.Pop(reg);
    e.B(0xC3);                               // ret
    // Entry.
    jitEnter = reinterpret_cast<void (*)(void)>(e.p);
    e.Push(RBX);
    e.Push(RBP);
    e.Push(R12);
    e.Push(R13);
    e.Push(R14);
    e.Push(R15);
    e.AluImm(ALU_SUB, RSP, 8, true);
    Jit_EmitLoad(e);
    e.JmpTo(dispatch);
    blocksStart = e.p;
}

// ---- Decoding ----------------------------------------------------------------------------

enum Mode : uint8_t { M_IMP, M_ACC, M_IMM, M_ZP, M_ZPX, M_ZPY, M_ABS, M_ABSX, M_ABSY, M_INDX,
                      M_INDY, M_REL };
enum Kind : uint8_t {
    K_NONE, K_LDA, K_LDX, K_LDY, K_STA, K_STX, K_STY, K_ORA, K_AND, K_EOR, K_ADC, K_SBC,
    K_CMP, K_CPX, K_CPY, K_BIT, K_ASL, K_LSR, K_ROL, K_ROR, K_INC, K_DEC, K_INX, K_INY,
    K_DEX, K_DEY, K_TAX, K_TAY, K_TXA, K_TYA, K_TSX, K_TXS, K_CLC, K_SEC, K_CLV, K_CLD,
    K_SED, K_SEI, K_NOP, K_PHA, K_PHP, K_PLA, K_BRANCH, K_JMP, K_JSR, K_RTS,
    // Undocumented: LAX, a NOP that reads its operand, one that steps over it unread,
    // SAX, SBX, ALR, ANC.
    K_LAX, K_NOP_READ, K_NOP_SKIP, K_SAX, K_SBX, K_ALR, K_ANC,
};
struct OpInfo {
    Kind kind;
    Mode mode;
};
OpInfo opInfo[256];

void Jit_DefineOps(void)
{
    auto set = [](int op, Kind k, Mode m) { opInfo[op] = OpInfo{k, m}; };
    auto read8 = [&](int base, Kind k) {
        set(base + 0x09, k, M_IMM);
        set(base + 0x05, k, M_ZP);
        set(base + 0x15, k, M_ZPX);
        set(base + 0x0D, k, M_ABS);
        set(base + 0x1D, k, M_ABSX);
        set(base + 0x19, k, M_ABSY);
        set(base + 0x01, k, M_INDX);
        set(base + 0x11, k, M_INDY);
    };
    read8(0x00, K_ORA);
    read8(0x20, K_AND);
    read8(0x40, K_EOR);
    read8(0x60, K_ADC);
    read8(0xA0, K_LDA);
    read8(0xC0, K_CMP);
    read8(0xE0, K_SBC);
    set(0xA2, K_LDX, M_IMM); set(0xA6, K_LDX, M_ZP); set(0xB6, K_LDX, M_ZPY);
    set(0xAE, K_LDX, M_ABS); set(0xBE, K_LDX, M_ABSY);
    set(0xA0, K_LDY, M_IMM); set(0xA4, K_LDY, M_ZP); set(0xB4, K_LDY, M_ZPX);
    set(0xAC, K_LDY, M_ABS); set(0xBC, K_LDY, M_ABSX);
    set(0xE0, K_CPX, M_IMM); set(0xE4, K_CPX, M_ZP); set(0xEC, K_CPX, M_ABS);
    set(0xC0, K_CPY, M_IMM); set(0xC4, K_CPY, M_ZP); set(0xCC, K_CPY, M_ABS);
    set(0x24, K_BIT, M_ZP); set(0x2C, K_BIT, M_ABS);
    set(0x85, K_STA, M_ZP); set(0x95, K_STA, M_ZPX); set(0x8D, K_STA, M_ABS);
    set(0x9D, K_STA, M_ABSX); set(0x99, K_STA, M_ABSY); set(0x81, K_STA, M_INDX);
    set(0x91, K_STA, M_INDY);
    set(0x86, K_STX, M_ZP); set(0x96, K_STX, M_ZPY); set(0x8E, K_STX, M_ABS);
    set(0x84, K_STY, M_ZP); set(0x94, K_STY, M_ZPX); set(0x8C, K_STY, M_ABS);
    auto rmw = [&](int base, Kind k) {
        set(base + 0x06, k, M_ZP);
        set(base + 0x16, k, M_ZPX);
        set(base + 0x0E, k, M_ABS);
        set(base + 0x1E, k, M_ABSX);
    };
    rmw(0x00, K_ASL);
    rmw(0x40, K_LSR);
    rmw(0x20, K_ROL);
    rmw(0x60, K_ROR);
    rmw(0xE0, K_INC);
    rmw(0xC0, K_DEC);
    set(0x0A, K_ASL, M_ACC); set(0x4A, K_LSR, M_ACC);
    set(0x2A, K_ROL, M_ACC); set(0x6A, K_ROR, M_ACC);
    set(0xE8, K_INX, M_IMP); set(0xC8, K_INY, M_IMP);
    set(0xCA, K_DEX, M_IMP); set(0x88, K_DEY, M_IMP);
    set(0xAA, K_TAX, M_IMP); set(0xA8, K_TAY, M_IMP); set(0x8A, K_TXA, M_IMP);
    set(0x98, K_TYA, M_IMP); set(0xBA, K_TSX, M_IMP); set(0x9A, K_TXS, M_IMP);
    set(0x18, K_CLC, M_IMP); set(0x38, K_SEC, M_IMP); set(0xB8, K_CLV, M_IMP);
    set(0xD8, K_CLD, M_IMP); set(0xF8, K_SED, M_IMP); set(0x78, K_SEI, M_IMP);
    set(0xEA, K_NOP, M_IMP);
    set(0x48, K_PHA, M_IMP); set(0x08, K_PHP, M_IMP); set(0x68, K_PLA, M_IMP);
    for (int op : {0x10, 0x30, 0x50, 0x70, 0x90, 0xB0, 0xD0, 0xF0})
        set(op, K_BRANCH, M_REL);
    set(0xA7, K_LAX, M_ZP); set(0xB7, K_LAX, M_ZPY); set(0xAF, K_LAX, M_ABS);
    set(0xBF, K_LAX, M_ABSY); set(0xA3, K_LAX, M_INDX); set(0xB3, K_LAX, M_INDY);
    for (int op : {0x1A, 0x3A, 0x5A, 0x7A, 0xDA, 0xFA})
        set(op, K_NOP, M_IMP);
    for (int op : {0x80, 0x82, 0x89, 0xC2, 0xE2, 0x04, 0x44, 0x64, 0x14, 0x34, 0x54, 0x74,
                   0xD4, 0xF4})
        set(op, K_NOP_SKIP, M_IMM);
    set(0x0C, K_NOP_READ, M_ABS);
    for (int op : {0x1C, 0x3C, 0x5C, 0x7C, 0xDC, 0xFC})
        set(op, K_NOP_READ, M_ABSX);
    set(0x87, K_SAX, M_ZP); set(0x97, K_SAX, M_ZPY);
    set(0xCB, K_SBX, M_IMM);
    set(0x4B, K_ALR, M_IMM);
    set(0x0B, K_ANC, M_IMM); set(0x2B, K_ANC, M_IMM);
    set(0x4C, K_JMP, M_ABS);
    set(0x20, K_JSR, M_ABS);
    set(0x60, K_RTS, M_IMP);
}

// The kinds whose indexed forms read the operand (and take a cycle more when the index
// carries).
bool Jit_ReadsOperand(Kind kind)
{
    switch (kind) {
    case K_LDA: case K_LDX: case K_LDY: case K_ORA: case K_AND: case K_EOR: case K_ADC:
    case K_SBC: case K_CMP: case K_CPX: case K_CPY: case K_BIT: case K_LAX: case K_NOP_READ:
        return true;
    default:
        return false;
    }
}

int Jit_Length(Mode m)
{
    switch (m) {
    case M_IMP:
    case M_ACC: return 1;
    case M_ABS:
    case M_ABSX:
    case M_ABSY: return 3;
    default: return 2;
    }
}

// ---- Translation -------------------------------------------------------------------------

struct Translator {
    Emitter e;
    Emitter cold;                            // exits and handler calls, apart from the rest
    // The side exits of the block: before the instruction at pc, with the latch as given.
    struct SideExit {
        uint8_t *patch;
        uint32_t pc;
        int32_t bus;                         // -1: in REG_BUS already
        uint8_t cycles;                      // the instruction's base cycles
        bool charged;                        // taken back before the exit (a limit exit)
        // A limit exit's way back into the code, where the limit passed was only a
        // watched boundary's moment; whether the instruction ends with its fetch.
        uint8_t *resume = nullptr;
        bool endsWithFetch = false;
        bool atStart = false;                // a handler's call: ebp the start, eax the
                                             // fetch's end, of boundaryCycles base cycles
        uint8_t boundaryCycles = 0;
    };
    SideExit exits[EXIT_ROOM];
    int exitCount;
    uint8_t opcode;                          // of the instruction being translated
    // The latch as this point of the code has it: a byte the code read (known when
    // translating), or -1 when REG_BUS holds it.
    int32_t bus;
    uint32_t pc;                             // of the instruction being translated
    int32_t busAtStart;

    // To the fast loop's code for this instruction (when it may still start).
    void SideExitIf(int cc)
    {
        exits[exitCount++] = SideExit{e.Jcc(cc), pc, busAtStart, CPU_CYCLE_TABLE[opcode], false};
    }
    void SideExitNow(void)
    {
        exits[exitCount++] = SideExit{e.Jmp(), pc, busAtStart, CPU_CYCLE_TABLE[opcode], false};
    }
    // Back to the fast loop before this instruction, its base cycles charged already.
    void LimitExitIf(int cc, uint8_t cycles)
    {
        uint8_t *patch = e.Jcc(cc);
        exits[exitCount++] = SideExit{patch, pc, busAtStart, cycles, true, e.p, endsWithFetch};
    }
    void SetBusKnown(uint8_t v) { bus = v; }
    void SetBusFrom(int reg)
    {
        e.Mov(REG_BUS, reg);
        bus = -1;
    }
    void MaterializeBus(void)
    {
        if (bus >= 0)
            e.MovImm(REG_BUS, uint32_t(bus));
        bus = -1;
    }
    // N and Z from the byte in reg (0-255), the other flags kept.
    void SetNz(int reg)
    {
        e.AluImm(ALU_AND, REG_P, 0x7D);
        e.LoadByte(RCX, REG_NZ, reg, 1, 0);
        e.AluReg(ALU_OR, REG_P, RCX);
    }
    // N and Z into a status whose N and Z are already clear.
    void OrNz(int reg)
    {
        e.LoadByte(RCX, REG_NZ, reg, 1, 0);
        e.AluReg(ALU_OR, REG_P, RCX);
    }
    // The fetch: the instruction's base cycles charged. The fast loop runs an instruction
    // only while it starts before the run limit and its fetch does not pass the moment the
    // cycle hook or the sound unit must hear of it: the limit register holds the earlier
    // of the two (less one for the run limit), so the fetch's end is compared. Past it,
    // the fast loop takes over at this instruction.
    //
    // Once the instruction runs, what outside looks at after the last instruction run
    // (the status at its fetch, its start) is stored where it may be the last: at the end
    // of the block, a branch, a read whose index may carry (its cycle comes after the
    // fetch and may end the slice).
    void Charge(uint8_t op)
    {
        e.AluImm(ALU_ADD, REG_TIME, CPU_CYCLE_TABLE[op]);
        e.AluReg(ALU_CMP, REG_TIME, REG_LIMIT);
        LimitExitIf(CC_G, CPU_CYCLE_TABLE[op]);
        if (markLast) {
            e.StoreRip8(&cpuState.pAtFetch, REG_P);
            e.Lea(REG_FETCH, REG_TIME, -int32_t(CPU_CYCLE_TABLE[op]));
            e.StoreRip32(&cpuInstructionStart, REG_FETCH);
        }
        e.Mov(REG_FETCH, REG_TIME);
    }
    bool markLast;
    bool endsWithFetch;                      // no page crossing or taken branch to add

    // Where a handler must be called: to the fast loop's code for the instruction, or with
    // handler set to handlerPatch (the caller translates the call). Nothing is changed
    // before either.
    void ExitOrHandler(bool handler)
    {
        if (handler)
            handlerPatch = e.Jcc(CC_E);
        else
            SideExitIf(CC_E);
    }
    // Reads the byte at the constant address into eax.
    void ReadConst(uint32_t address, bool handler = false)
    {
        e.Load64(RAX, REG_BIAS, NO_INDEX, 1, int32_t((address >> 8) * 8));
        e.Test(RAX, RAX, true);
        ExitOrHandler(handler);
        e.LoadByte(RAX, RAX, NO_INDEX, 1, int32_t(address));
    }
    // eax = the byte at the address in the register address (0-$FFFF), read through its
    // page's bias, which the register scratch takes.
    void ReadThrough(int address, int scratch, bool handler = false)
    {
        e.Mov(scratch, address);
        e.Shr(scratch, 8);
        e.Load64(scratch, REG_BIAS, scratch, 8, 0);
        e.Test(scratch, scratch, true);
        ExitOrHandler(handler);
        e.LoadByte(RAX, scratch, address, 1, 0);
    }
    // The same for the address in ecx; rdx is used.
    void ReadEcx(bool handler = false) { ReadThrough(RCX, RDX, handler); }
    uint8_t *handlerPatch;
    bool handlerCarry;                       // edx says whether the index carried
    uint32_t page;
    uintptr_t pageBias;

    // A handler's read or write in the middle of this instruction, as the fast loop calls
    // it: the instruction is started (the run limit and the fetch check as at its fetch),
    // the context stored with the clocks past the fetch, the access made by the fast
    // loop's own bus code; the context is then taken back (DMA moves the clocks and the
    // latch, and the limit may have changed). The latch before the access is already in
    // cpuState. edi holds the address, esi the value of a write.
    void CallHandler(void *function)
    {
        e.Lea(RAX, REG_TIME, CPU_CYCLE_TABLE[opcode]);
        e.AluReg(ALU_CMP, RAX, REG_LIMIT);
        // Past a watched boundary's moment only, the boundary is noted and the call made.
        uint8_t *patch = e.Jcc(CC_G);
        exits[exitCount++] =
            SideExit{patch, pc, busAtStart, 0, true, e.p, false, true, CPU_CYCLE_TABLE[opcode]};
        e.StoreRip32(&cpuTimestamp, RAX);
        e.StoreRip32(links.fetchTime, RAX);
        e.StoreRip32(&cpuInstructionStart, REG_TIME);
        e.StoreRip8(&cpuState.pAtFetch, REG_P);
        e.StoreRip8(&cpuState.p, REG_P);
        e.StoreRip8(&cpuState.a, REG_A);
        e.StoreRip8(&cpuState.x, REG_X);
        e.StoreRip8(&cpuState.y, REG_Y);
        e.StoreRip8(&cpuState.s, REG_S);
        e.MovImm64(RAX, reinterpret_cast<uint64_t>(function));
        e.B(0xFF);
        e.B(0xD0);                           // call rax
        e.LoadRip32(REG_TIME, &cpuTimestamp);
        e.LoadRip32(REG_FETCH, links.fetchTime);
        e.LoadByteRip(REG_BUS, &cpuState.dataBus);
        e.LoadRip32(REG_LIMIT, &jitIO.limit);
        e.LeaRip(REG_RAM, InternalRam);
        e.LeaRip(REG_BIAS, BusDirectReadBias);
        e.LeaRip(REG_NZ, NZ_FLAG_TABLE);
        bus = -1;
    }
    // After a handler: the block goes on while its page is mapped as it was.
    void AfterHandler(uint32_t next)
    {
        e.Load64(RDX, REG_BIAS, NO_INDEX, 1, int32_t((page >> 8) * 8));
        e.MovImm64(RCX, pageBias);
        e.AluReg(ALU_CMP, RDX, RCX, true);
        uint8_t *same = e.Jcc(CC_E);
        e.MovImm(RAX, next & 0xFFFF);
        JumpToEax();
        e.Bind(same);
    }
    // Back to the fast loop before this instruction (nothing of it done yet).
    void StopExitIf(int cc)
    {
        exits[exitCount++] = SideExit{e.Jcc(cc), pc, busAtStart, 0, true};
    }
    // rdx = the host byte a write to the address in ecx stores into: a directly written
    // page (internal RAM, a board's work RAM), or internal RAM where a page mixes its
    // handlers; ExitOrHandler where a handler must be called. The small page table comes
    // first: the handler table is large, and its line is seldom in the cache. rax is used.
    void WritePointer(bool handler = false)
    {
        e.Mov(RAX, RCX);
        e.Shr(RAX, 8);
        e.LeaRip(RDX, BusDirectWriteBias);
        e.Load64(RDX, RDX, RAX, 8, 0);
        e.Test(RDX, RDX, true);
        uint8_t *direct = e.Jcc(CC_NE);
        e.LeaRip(RAX, BusWriteTable);
        e.Load64(RAX, RAX, RCX, 8, 0);
        e.CmpRip64(RAX, &handlerConstants.ramWrite);
        uint8_t *ram1 = e.Jcc(CC_E);
        e.CmpRip64(RAX, &handlerConstants.ramWriteMirror);
        uint8_t *ram2 = e.Jcc(CC_E);
        e.Test(RDX, RDX, true);              // rdx is 0 here: always taken
        ExitOrHandler(handler);
        e.Bind(ram1);
        e.Bind(ram2);
        e.Mov(RDX, RCX);
        e.AluImm(ALU_AND, RDX, 0x7FF);
        e.AluReg(ALU_ADD, RDX, REG_RAM, true);
        uint8_t *done = e.Jmp();
        e.Bind(direct);
        e.AluReg(ALU_ADD, RDX, RCX, true);
        e.Bind(done);
    }
    // ecx = the zero-page pointer at zp (wrapping within the zero page); rax is used.
    void PointerAt(uint8_t zp)
    {
        e.LoadByte(RCX, REG_RAM, NO_INDEX, 1, zp);
        e.LoadByte(RAX, REG_RAM, NO_INDEX, 1, uint8_t(zp + 1));
        e.Shl(RAX, 8);
        e.AluReg(ALU_OR, RCX, RAX);
    }
    // The same for (zp,X): the pointer's place is zp + X within the zero page.
    void PointerAtX(uint8_t zp)
    {
        e.Lea(RDX, REG_X, zp);
        e.ZeroExtendByte(RDX, RDX);
        e.LoadByte(RCX, REG_RAM, RDX, 1, 0);
        e.AluImm(ALU_ADD, RDX, 1);
        e.ZeroExtendByte(RDX, RDX);
        e.LoadByte(RAX, REG_RAM, RDX, 1, 0);
        e.Shl(RAX, 8);
        e.AluReg(ALU_OR, RCX, RAX);
    }

    // The operand of a reading instruction into eax; the latch follows the reads. Cycles
    // are charged here (the base at the fetch, a page crossing after).
    void ReadOperand(uint8_t op, Mode mode, uint32_t operand)
    {
        uint8_t lo = uint8_t(operand), hi = uint8_t(operand >> 8);
        switch (mode) {
        case M_IMM:
            Charge(op);
            e.MovImm(RAX, lo);
            SetBusKnown(lo);
            break;
        case M_ZP:
            Charge(op);
            e.LoadByte(RAX, REG_RAM, NO_INDEX, 1, lo);
            SetBusFrom(RAX);
            break;
        case M_ZPX:
        case M_ZPY:
            Charge(op);
            e.Lea(RCX, mode == M_ZPX ? REG_X : REG_Y, lo);
            e.ZeroExtendByte(RCX, RCX);
            e.LoadByte(RAX, REG_RAM, RCX, 1, 0);
            SetBusFrom(RAX);
            break;
        case M_ABS:
            ReadConst(operand, true);
            Charge(op);
            SetBusFrom(RAX);
            break;
        case M_ABSX:
        case M_ABSY: {
            // The un-carried address is read first when the index carries; a direct
            // page reads without a side effect, and the real read sets the latch.
            e.Lea(RCX, mode == M_ABSX ? REG_X : REG_Y, int32_t(operand));
            if (operand + 255 > 0xFFFF)
                e.AluImm(ALU_AND, RCX, 0xFFFF);
            if (lo != 0) {
                e.Lea(RDX, mode == M_ABSX ? REG_X : REG_Y, lo);
                e.Shr(RDX, 8);
                uint8_t *same = e.Jcc(CC_E);
                e.CmpMemImm64(REG_BIAS, NO_INDEX, 1, int32_t(hi * 8), 0);
                SideExitIf(CC_E);
                e.Bind(same);
                // rdx (the carry) is kept: the read below uses rax.
                ReadThrough(RCX, RAX, true);
                handlerCarry = true;
                Charge(op);
                e.AluReg(ALU_ADD, REG_TIME, RDX);
            } else {
                ReadEcx(true);
                Charge(op);
            }
            SetBusFrom(RAX);
            break;
        }
        case M_INDX:
            PointerAtX(lo);
            ReadEcx(true);
            Charge(op);
            SetBusFrom(RAX);
            break;
        case M_INDY: {
            PointerAt(lo);
            // edx = low byte + Y: above 255 when the index carries, and then the
            // un-carried address (in the base's page) is read first.
            e.ZeroExtendByte(RDX, RCX);
            e.AluReg(ALU_ADD, RDX, REG_Y);
            e.AluImm(ALU_CMP, RDX, 0x100);
            uint8_t *same = e.Jcc(CC_B);
            e.Shr(RAX, 8);                   // the base's page (rax = high byte << 8)
            e.CmpMemImm64(REG_BIAS, RAX, 8, 0, 0);
            SideExitIf(CC_E);
            e.Bind(same);
            e.AluReg(ALU_ADD, RCX, REG_Y);
            e.AluImm(ALU_AND, RCX, 0xFFFF);
            ReadThrough(RCX, RAX);
            Charge(op);
            e.Shr(RDX, 8);
            e.AluReg(ALU_ADD, REG_TIME, RDX);
            SetBusFrom(RAX);
            break;
        }
        default:
            break;
        }
    }

    // A store of the register src; the latch follows the dummy read of indexed modes.
    void Store(uint8_t op, Mode mode, uint32_t operand, int src)
    {
        uint8_t lo = uint8_t(operand);
        switch (mode) {
        case M_ZP:
            Charge(op);
            e.StoreByte(REG_RAM, NO_INDEX, 1, lo, src);
            SetBusKnown(lo);
            break;
        case M_ZPX:
        case M_ZPY:
            e.Lea(RCX, mode == M_ZPX ? REG_X : REG_Y, lo);
            e.ZeroExtendByte(RCX, RCX);
            Charge(op);
            e.StoreByte(REG_RAM, RCX, 1, 0, src);
            SetBusKnown(lo);
            break;
        case M_ABS:
            e.MovImm(RCX, operand);
            WritePointer(true);
            Charge(op);
            e.StoreByte(RDX, NO_INDEX, 1, 0, src);
            SetBusKnown(uint8_t(operand >> 8));
            break;
        case M_ABSX:
        case M_ABSY: {
            // The un-carried address is always read first (its cycle is in the base).
            uint32_t basePage = operand & 0xFF00;
            e.Lea(RCX, mode == M_ABSX ? REG_X : REG_Y, int32_t(operand));
            if (operand + 255 > 0xFFFF)
                e.AluImm(ALU_AND, RCX, 0xFFFF);
            WritePointer();
            e.Load64(RAX, REG_BIAS, NO_INDEX, 1, int32_t((basePage >> 8) * 8));
            e.Test(RAX, RAX, true);
            SideExitIf(CC_E);
            e.ZeroExtendByte(RCX, RCX);
            e.LoadByte(RAX, RAX, RCX, 1, int32_t(basePage));
            Charge(op);
            SetBusFrom(RAX);
            e.StoreByte(RDX, NO_INDEX, 1, 0, src);
            break;
        }
        case M_INDX:
            // The latch keeps the pointer's high byte (the store may overwrite it).
            PointerAtX(lo);
            e.StoreRip32(&spill, RAX);
            WritePointer();
            Charge(op);
            e.StoreByte(RDX, NO_INDEX, 1, 0, src);
            e.LoadRip32(REG_BUS, &spill);
            e.Shr(REG_BUS, 8);
            bus = -1;
            break;
        case M_INDY: {
            PointerAt(lo);
            // The un-carried address: the base's page with the carried low byte.
            e.ZeroExtendByte(RAX, RCX);
            e.AluReg(ALU_ADD, RAX, REG_Y);
            e.ZeroExtendByte(RAX, RAX);
            e.Mov(RDX, RCX);
            e.AluImm(ALU_AND, RDX, 0xFF00);
            e.AluReg(ALU_OR, RAX, RDX);
            e.StoreRip32(&spill, RAX);
            e.AluReg(ALU_ADD, RCX, REG_Y);
            e.AluImm(ALU_AND, RCX, 0xFFFF);
            WritePointer();
            e.LoadRip32(RAX, &spill);
            ReadThrough(RAX, RCX);
            Charge(op);
            SetBusFrom(RAX);
            e.StoreByte(RDX, NO_INDEX, 1, 0, src);
            break;
        }
        default:
            break;
        }
    }
    static uint32_t spill;

    // Code in internal RAM may be rewritten at any moment (games patch the operands of a
    // routine before calling it): every instruction checks when run that its bytes are
    // still those translated, or reads its operand bytes then. What does not hold goes
    // to the fast loop before the instruction.
    bool ram;
    void RamCheckByte(uint32_t offset, uint8_t value)
    {
        e.CmpMemImm8(REG_RAM, NO_INDEX, 1, int32_t((pc + offset) & 0x7FF), value);
        StopExitIf(CC_NE);
    }
    void RamOperandByte(int dst, uint32_t offset)
    {
        e.LoadByte(dst, REG_RAM, NO_INDEX, 1, int32_t((pc + offset) & 0x7FF));
    }
    // rcx = the absolute operand as it is now; rax = its high byte << 8.
    void RamAbsolute(void)
    {
        RamOperandByte(RCX, 1);
        RamOperandByte(RAX, 2);
        e.Shl(RAX, 8);
        e.AluReg(ALU_OR, RCX, RAX);
    }
    // The immediate operand of SBX, ALR and ANC: the byte translated, or in RAM code -1
    // with the byte as it is now in edx.
    int32_t Immediate(uint32_t operand)
    {
        if (!ram)
            return int32_t(uint8_t(operand));
        RamOperandByte(RDX, 1);
        return -1;
    }
    void SetBusImmediate(int32_t imm)
    {
        if (imm < 0)
            SetBusFrom(RDX);
        else
            SetBusKnown(uint8_t(imm));
    }
    // The operands the loads and stores of RAM code (and SBX, ALR and ANC) read when run.
    static bool RamOperandRead(Kind kind, Mode mode)
    {
        if (kind == K_SBX || kind == K_ALR || kind == K_ANC)
            return true;
        bool store = kind == K_STA || kind == K_STX || kind == K_STY;
        bool load = Jit_ReadsOperand(kind);
        if (store)
            return mode == M_ZP || mode == M_ZPX || mode == M_ZPY || mode == M_ABS;
        return load && (mode == M_IMM || mode == M_ZP || mode == M_ZPX || mode == M_ZPY ||
                        mode == M_ABS || mode == M_ABSX || mode == M_ABSY);
    }
    // ReadOperand with the operand read now; a read a handler serves goes to the fast loop.
    void RamReadOperand(uint8_t op, Mode mode)
    {
        const int index = mode == M_ZPY || mode == M_ABSY ? REG_Y : REG_X;
        switch (mode) {
        case M_IMM:
            Charge(op);
            RamOperandByte(RAX, 1);
            SetBusFrom(RAX);
            break;
        case M_ZP:
        case M_ZPX:
        case M_ZPY:
            RamOperandByte(RCX, 1);
            if (mode != M_ZP) {
                e.AluReg(ALU_ADD, RCX, index);
                e.ZeroExtendByte(RCX, RCX);
            }
            Charge(op);
            e.LoadByte(RAX, REG_RAM, RCX, 1, 0);
            SetBusFrom(RAX);
            break;
        case M_ABS:
            RamAbsolute();
            ReadEcx();
            Charge(op);
            SetBusFrom(RAX);
            break;
        case M_ABSX:
        case M_ABSY: {
            // edx = low byte + index: above 255 when the index carries, and then the
            // un-carried address (in the operand's page) is read first.
            RamOperandByte(RCX, 1);
            e.LeaIndex(RDX, RCX, index, 0, false);
            RamOperandByte(RAX, 2);
            e.Shl(RAX, 8);
            e.AluReg(ALU_OR, RCX, RAX);
            e.AluReg(ALU_ADD, RCX, index);
            e.AluImm(ALU_AND, RCX, 0xFFFF);
            e.Shr(RDX, 8);
            uint8_t *same = e.Jcc(CC_E);
            e.Shr(RAX, 8);
            e.CmpMemImm64(REG_BIAS, RAX, 8, 0, 0);
            SideExitIf(CC_E);
            e.Bind(same);
            ReadThrough(RCX, RAX);
            Charge(op);
            e.AluReg(ALU_ADD, REG_TIME, RDX);
            SetBusFrom(RAX);
            break;
        }
        default:
            break;
        }
    }
    // Store with the operand read now; a write a handler takes goes to the fast loop.
    void RamStore(uint8_t op, Mode mode, int src)
    {
        switch (mode) {
        case M_ZP:
        case M_ZPX:
        case M_ZPY:
            RamOperandByte(RAX, 1);          // the latch keeps the operand byte
            e.Mov(RCX, RAX);
            if (mode != M_ZP) {
                e.AluReg(ALU_ADD, RCX, mode == M_ZPX ? REG_X : REG_Y);
                e.ZeroExtendByte(RCX, RCX);
            }
            Charge(op);
            e.StoreByte(REG_RAM, RCX, 1, 0, src);
            SetBusFrom(RAX);
            break;
        case M_ABS:
            RamAbsolute();
            WritePointer();
            Charge(op);
            RamOperandByte(REG_BUS, 2);      // before the store, which may rewrite it
            bus = -1;
            e.StoreByte(RDX, NO_INDEX, 1, 0, src);
            break;
        default:
            break;
        }
    }

    // eax = op(eax) for the read-modify-write operations; only rax and rcx are used.
    void Modify(Kind kind)
    {
        switch (kind) {
        case K_ASL:
            e.Mov(RCX, RAX);
            e.Shr(RCX, 7);
            e.AluImm(ALU_AND, REG_P, 0xFE);
            e.AluReg(ALU_OR, REG_P, RCX);
            e.AluReg(ALU_ADD, RAX, RAX);
            e.ZeroExtendByte(RAX, RAX);
            break;
        case K_LSR:
            e.Mov(RCX, RAX);
            e.AluImm(ALU_AND, RCX, 1);
            e.AluImm(ALU_AND, REG_P, 0xFE);
            e.AluReg(ALU_OR, REG_P, RCX);
            e.Shr(RAX, 1);
            break;
        case K_ROL:
            e.Mov(RCX, REG_P);
            e.AluImm(ALU_AND, RCX, 1);
            e.AluImm(ALU_AND, REG_P, 0xFE);
            e.AluReg(ALU_ADD, RAX, RAX);
            e.AluReg(ALU_OR, RAX, RCX);
            e.Mov(RCX, RAX);
            e.Shr(RCX, 8);
            e.AluReg(ALU_OR, REG_P, RCX);
            e.ZeroExtendByte(RAX, RAX);
            break;
        case K_ROR:
            e.Mov(RCX, REG_P);
            e.AluImm(ALU_AND, RCX, 1);
            e.Shl(RCX, 8);
            e.AluReg(ALU_OR, RAX, RCX);
            e.Mov(RCX, RAX);
            e.AluImm(ALU_AND, RCX, 1);
            e.AluImm(ALU_AND, REG_P, 0xFE);
            e.AluReg(ALU_OR, REG_P, RCX);
            e.Shr(RAX, 1);
            break;
        case K_INC:
            e.AluImm(ALU_ADD, RAX, 1);
            e.ZeroExtendByte(RAX, RAX);
            break;
        case K_DEC:
            e.AluImm(ALU_SUB, RAX, 1);
            e.ZeroExtendByte(RAX, RAX);
            break;
        default:
            break;
        }
        SetNz(RAX);
    }

    void ModifyMemory(uint8_t op, Kind kind, Mode mode, uint32_t operand)
    {
        uint8_t lo = uint8_t(operand);
        switch (mode) {
        case M_ZP:
            Charge(op);
            e.LoadByte(RAX, REG_RAM, NO_INDEX, 1, lo);
            SetBusFrom(RAX);
            Modify(kind);
            e.StoreByte(REG_RAM, NO_INDEX, 1, lo, RAX);
            break;
        case M_ZPX:
            Charge(op);
            e.Lea(RDX, REG_X, lo);
            e.ZeroExtendByte(RDX, RDX);
            e.LoadByte(RAX, REG_RAM, RDX, 1, 0);
            SetBusFrom(RAX);
            Modify(kind);
            e.StoreByte(REG_RAM, RDX, 1, 0, RAX);
            break;
        case M_ABS:
        case M_ABSX: {
            // Read, the old value written back, the new one written: to plain memory
            // only the last write shows.
            if (mode == M_ABS) {
                e.MovImm(RCX, operand);
            } else {
                e.Lea(RCX, REG_X, int32_t(operand));
                if (operand + 255 > 0xFFFF)
                    e.AluImm(ALU_AND, RCX, 0xFFFF);
                // The un-carried address is read first: a direct page has no side effect.
                e.CmpMemImm64(REG_BIAS, NO_INDEX, 1, int32_t((operand >> 8) * 8), 0);
                SideExitIf(CC_E);
            }
            WritePointer();
            ReadThrough(RCX, RAX);
            Charge(op);
            SetBusFrom(RAX);
            Modify(kind);
            e.StoreByte(RDX, NO_INDEX, 1, 0, RAX);
            break;
        }
        default:
            break;
        }
    }

    void Alu(Kind kind)
    {
        switch (kind) {
        case K_LDA:
            e.Mov(REG_A, RAX);
            SetNz(REG_A);
            break;
        case K_LAX:
            e.Mov(REG_A, RAX);
            e.Mov(REG_X, RAX);
            SetNz(REG_A);
            break;
        case K_NOP_READ:
            break;
        case K_LDX:
            e.Mov(REG_X, RAX);
            SetNz(REG_X);
            break;
        case K_LDY:
            e.Mov(REG_Y, RAX);
            SetNz(REG_Y);
            break;
        case K_ORA:
            e.AluReg(ALU_OR, REG_A, RAX);
            SetNz(REG_A);
            break;
        case K_AND:
            e.AluReg(ALU_AND, REG_A, RAX);
            SetNz(REG_A);
            break;
        case K_EOR:
            e.AluReg(ALU_XOR, REG_A, RAX);
            SetNz(REG_A);
            break;
        case K_ADC:
        case K_SBC:
            // Binary only; the host's carry and overflow are the processor's (with the
            // carry inverted for a subtraction).
            e.Bt(REG_P, 0);
            if (kind == K_SBC)
                e.B(0xF5);                   // cmc
            e.AluReg8(kind == K_ADC ? ALU_ADC : ALU_SBB, REG_A, RAX);
            e.Setcc(kind == K_ADC ? CC_B : CC_AE, RAX);
            e.Setcc(CC_O, RCX);
            e.AluImm(ALU_AND, REG_P, 0x3C);
            e.ZeroExtendByte(RAX, RAX);
            e.AluReg(ALU_OR, REG_P, RAX);
            e.ZeroExtendByte(RCX, RCX);
            e.Shl(RCX, 6);
            e.AluReg(ALU_OR, REG_P, RCX);
            OrNz(REG_A);
            break;
        case K_CMP:
        case K_CPX:
        case K_CPY:
            e.Mov(RCX, kind == K_CMP ? REG_A : kind == K_CPX ? REG_X : REG_Y);
            e.AluReg8(ALU_SUB, RCX, RAX);
            e.Setcc(CC_AE, RAX);
            e.ZeroExtendByte(RAX, RAX);
            e.ZeroExtendByte(RCX, RCX);
            e.AluImm(ALU_AND, REG_P, 0x7C);
            e.AluReg(ALU_OR, REG_P, RAX);
            OrNz(RCX);
            break;
        case K_BIT:
            e.Mov(RCX, RAX);
            e.AluImm(ALU_AND, RCX, 0xC0);
            e.AluImm(ALU_AND, REG_P, 0x3D);
            e.AluReg(ALU_OR, REG_P, RCX);
            e.Test(RAX, REG_A);
            e.Setcc(CC_E, RAX);
            e.ZeroExtendByte(RAX, RAX);
            e.AluReg(ALU_ADD, RAX, RAX);
            e.AluReg(ALU_OR, REG_P, RAX);
            break;
        default:
            break;
        }
    }

    // A jump to the translation of pc: straight to the translations of its slot (each
    // checks its pc and page); linked again when a translation for pc is made. Within a
    // page of ROM straight to the body of a known one; in RAM always through the checks
    // of the entries, which find the translation of the code there now.
    void JumpTo(uint32_t target)
    {
        target &= 0xFFFF;
        MaterializeBus();
        e.MovImm(RAX, target);
        bool samePage = (target & 0xFF00) == page && !ram;
        auto known = samePage ? jitBlocks.find(Jit_BlockKey(pageBias, target)) : jitBlocks.end();
        if (known != jitBlocks.end())
            e.JmpTo(known->second.body);
        else
            e.JmpTo(jitTable[target & (TABLE_SLOTS - 1)]);
        jitLinkSites[target].push_back(JitLinkSite{e.p - 4, samePage ? pageBias : 0});
    }
    // A jump to the program counter in eax, through the table.
    void JumpToEax(void)
    {
        e.Mov(RCX, RAX);
        e.AluImm(ALU_AND, RCX, TABLE_SLOTS - 1);
        e.LeaRip(RDX, jitTable);
        e.JmpMem(RDX, RCX, 8, 0);
    }
};
uint32_t Translator::spill;

}  // namespace

static bool jitReady;

bool Jit_Init(const JitLinks &l)
{
    if (jitReady)
        return true;
    if (!Jit_MapCode())
        return false;
    links = l;
    handlerConstants.ramWrite = Ram_Write;
    handlerConstants.ramWriteMirror = Ram_WriteMirror;
    Jit_DefineOps();
    Jit_EmitStubs();
    jitReady = true;
    Jit_Flush();
    return true;
}

void Jit_Flush(void)
{
    if (!jitReady)
        return;
    codeFree = blocksStart;
    codeCold = codeStart + CODE_SIZE / 2;
    coldFree = codeCold;
    jitLinkSites.clear();
    jitBlocks.clear();
    for (uint32_t i = 0; i < TABLE_SLOTS; i++) {
        jitTable[i] = exitMiss;
        jitChainLength[i] = 0;
    }
    std::memset(JitRoom, 0, sizeof JitRoom);
}

void Jit_Run(void)
{
    jitEnter();
}

// Where a new entry of the slot passes on to when it is not for the pc or page: the
// slot's newest entry, or the miss exit once the slot holds CHAIN_MAX (the older ones
// stay reachable from the jumps linked to them).
static uint8_t *Jit_SlotNext(uint32_t slot)
{
    if (jitChainLength[slot] >= CHAIN_MAX) {
        jitChainLength[slot] = 0;
        return exitMiss;
    }
    return jitTable[slot];
}

// The check every entry starts with: this pc (in eax), its page mapped from this bias,
// and in internal RAM the opcode still the one translated (a routine copied over another
// finds its own translation, or none); else on to next.
static void Jit_EmitEntryCheck(Emitter &e, uint32_t pc, uintptr_t bias, uint8_t *next,
                               bool ram, uint8_t opcode)
{
    e.AluImm(ALU_CMP, RAX, int32_t(pc));
    e.JccTo(CC_NE, next);
    e.Load64(RDX, REG_BIAS, NO_INDEX, 1, int32_t((pc >> 8) * 8));
    e.MovImm64(RCX, bias);
    e.AluReg(ALU_CMP, RDX, RCX, true);
    e.JccTo(CC_NE, next);
    if (ram) {
        e.CmpMemImm8(REG_RAM, NO_INDEX, 1, int32_t(pc & 0x7FF), opcode);
        e.JccTo(CC_NE, next);
    }
}

// A new way into translated code at pc: known from now on, and the jumps waiting for
// pc linked to it.
static void Jit_Register(uint32_t pc, uintptr_t bias, uint8_t *entry, uint8_t *body,
                         uint8_t opcode)
{
    jitBlocks[Jit_BlockKey(bias, pc)] = JitBlock{entry, body};
    auto sites = jitLinkSites.find(pc);
    if (sites != jitLinkSites.end()) {
        for (const JitLinkSite &site : sites->second)
            Emitter::Bind(site.patch, site.bias == bias ? body : entry);
    }
    JitRoom[pc] = CPU_CYCLE_TABLE[opcode];
}

void Jit_Translate(uint32_t startPc, uintptr_t bias)
{
    startPc &= 0xFFFF;
    jitTranslationCount++;
    if (size_t(codeCold - codeFree) < CODE_RESERVE ||
        size_t(codeStart + CODE_SIZE - coldFree) < CODE_RESERVE)
        Jit_Flush();
    const uint8_t *code = reinterpret_cast<const uint8_t *>(bias);
    const uint32_t page = startPc & 0xFF00;
    const uint32_t slot = startPc & (TABLE_SLOTS - 1);
    uint8_t *next = Jit_SlotNext(slot);

    // Which instructions: within the page, up to the first change of flow. An
    // instruction translated code does not do itself (or one running into the next page)
    // is left to the fast loop's code, and ends the block.
    struct Insn {
        uint32_t pc;
        uint8_t opcode;
        bool step;
        uint32_t operand;
    } insns[BLOCK_MAX_INSTRUCTIONS];
    int count = 0;
    uint32_t pc = startPc;
    bool ends = false;
    while (count < BLOCK_MAX_INSTRUCTIONS && !ends) {
        if (count > 0 && jitBlocks.count(Jit_BlockKey(bias, pc)))
            break;                           // joins another translation
        uint8_t opcode = code[pc];
        OpInfo info = opInfo[opcode];
        int length = info.kind == K_NONE ? 1 : Jit_Length(info.mode);
        bool step = info.kind == K_NONE || (pc & 0xFF) + length > 0x100;
        uint32_t operand = 0;
        if (!step && length >= 2)
            operand = code[pc + 1];
        if (!step && length == 3)
            operand |= uint32_t(code[pc + 2]) << 8;
        // A jump onto itself is the fast loop's to pass.
        if (info.kind == K_JMP && operand == pc)
            step = true;
        insns[count++] = Insn{pc, opcode, step, operand};
        pc += length;
        ends = step || info.kind == K_JMP || info.kind == K_JSR || info.kind == K_RTS ||
               pc > page + 0xFF;
    }

    Translator t{};
    t.e.p = codeFree;
    t.cold.p = coldFree;
    Emitter &e = t.e;
    const bool ram = Jit_RamCode(startPc, bias);
    uint8_t *entry = e.p;
    Jit_EmitEntryCheck(e, startPc, bias, next, ram, insns[0].opcode);
    uint8_t *body = e.p;

    t.bus = -1;
    t.page = page;
    t.pageBias = bias;
    t.ram = ram;
    // Every instruction of the block can be entered (a slice may begin at any of them, a
    // branch may land there): before each the latch is in its register.
    uint8_t *bodyAt[BLOCK_MAX_INSTRUCTIONS];
    for (int i = 0; i < count; i++) {
        const Insn &in = insns[i];
        OpInfo info = opInfo[in.opcode];
        if (i > 0)
            t.MaterializeBus();
        // Out of room for more exits: this instruction ends the block.
        if (t.exitCount > EXIT_ROOM - 16)
            count = i + 1;
        bodyAt[i] = e.p;
        t.pc = in.pc;
        t.busAtStart = t.bus;
        t.opcode = in.opcode;
        bool last = i == count - 1;
        if (t.ram) {
            t.RamCheckByte(0, in.opcode);
            if (!in.step && !Translator::RamOperandRead(info.kind, info.mode)) {
                for (int k = 1; k < Jit_Length(info.mode); k++)
                    t.RamCheckByte(uint32_t(k), uint8_t(in.operand >> (8 * (k - 1))));
            }
        }
        if (in.step) {
            t.MaterializeBus();
            e.MovImm(RAX, in.pc);
            e.Lea(RCX, REG_TIME, CPU_CYCLE_TABLE[in.opcode]);
            e.CmpRip32(RCX, &jitIO.runLimit);   // the step notes a boundary
            e.JccTo(CC_G, exitStop);
            e.JmpTo(stepStub);
            break;
        }
        const uint32_t after = in.pc + Jit_Length(info.mode);
        // A read whose index may carry adds its cycle after the fetch, and may so end
        // the slice as the last instruction run.
        const bool mayCarry = (info.mode == M_ABSX || info.mode == M_ABSY ||
                               info.mode == M_INDY) && Jit_ReadsOperand(info.kind);
        t.markLast = last || mayCarry || info.kind == K_BRANCH;
        t.endsWithFetch = !mayCarry && info.kind != K_BRANCH;
        // Reads of the operand bytes: the latch keeps the last one.
        switch (info.kind) {
        case K_LDA:
        case K_LDX:
        case K_LDY:
        case K_ORA:
        case K_AND:
        case K_EOR:
        case K_ADC:
        case K_SBC:
        case K_CMP:
        case K_CPX:
        case K_CPY:
        case K_BIT:
        case K_LAX:
        case K_NOP_READ:
            t.handlerPatch = nullptr;
            t.handlerCarry = false;
            if (t.ram && Translator::RamOperandRead(info.kind, info.mode))
                t.RamReadOperand(in.opcode, info.mode);
            else
                t.ReadOperand(in.opcode, info.mode, in.operand);
            t.Alu(info.kind);
            if (t.handlerPatch) {
                uint8_t *join = e.p;
                std::swap(t.e, t.cold);
                e.Bind(t.handlerPatch);
                if (info.mode == M_ABS) {
                    e.StoreRipImm8(&cpuState.dataBus, uint8_t(in.operand >> 8));
                    e.MovImm(RDI, in.operand);
                } else if (info.mode == M_ABSX || info.mode == M_ABSY) {
                    // Without a carry the read follows the operand's high byte; with one
                    // the un-carried address is read first: the fast loop's code does it.
                    if (t.handlerCarry) {
                        e.Test(RDX, RDX);
                        t.SideExitIf(CC_NE);
                    }
                    e.StoreRipImm8(&cpuState.dataBus, uint8_t(in.operand >> 8));
                    e.Mov(RDI, RCX);
                } else {
                    // (zp,X): the latch holds the pointer's high byte (rax = it << 8).
                    e.Shr(RAX, 8);
                    e.StoreRip8(&cpuState.dataBus, RAX);
                    e.Mov(RDI, RCX);
                }
                t.CallHandler(reinterpret_cast<void *>(links.read));
                t.Alu(info.kind);
                t.AfterHandler(after);
                e.JmpTo(join);
                std::swap(t.e, t.cold);
            }
            break;
        case K_STA:
        case K_STX:
        case K_STY: {
            int src = info.kind == K_STA ? REG_A : info.kind == K_STX ? REG_X : REG_Y;
            t.handlerPatch = nullptr;
            if (t.ram && Translator::RamOperandRead(info.kind, info.mode))
                t.RamStore(in.opcode, info.mode, src);
            else
                t.Store(in.opcode, info.mode, in.operand, src);
            if (t.handlerPatch) {
                t.MaterializeBus();
                uint8_t *join = e.p;
                std::swap(t.e, t.cold);
                e.Bind(t.handlerPatch);
                e.StoreRipImm8(&cpuState.dataBus, uint8_t(in.operand >> 8));
                e.LoadRip64(RDI, &BusWriteTable[in.operand]);
                e.MovImm(RSI, in.operand);
                e.Mov(RDX, src);
                t.CallHandler(reinterpret_cast<void *>(links.callWriter));
                t.AfterHandler(after);
                e.JmpTo(join);
                std::swap(t.e, t.cold);
            }
            break;
        }
        case K_ASL:
        case K_LSR:
        case K_ROL:
        case K_ROR:
        case K_INC:
        case K_DEC:
            if (info.mode == M_ACC) {
                t.Charge(in.opcode);
                e.Mov(RAX, REG_A);
                t.Modify(info.kind);
                e.Mov(REG_A, RAX);
            } else {
                t.ModifyMemory(in.opcode, info.kind, info.mode, in.operand);
            }
            break;
        case K_INX:
        case K_INY:
        case K_DEX:
        case K_DEY: {
            int reg = info.kind == K_INX || info.kind == K_DEX ? REG_X : REG_Y;
            t.Charge(in.opcode);
            if (info.kind == K_INX || info.kind == K_INY)
                e.IncByte(reg);
            else
                e.DecByte(reg);
            t.SetNz(reg);
            break;
        }
        case K_TAX:
        case K_TAY:
        case K_TXA:
        case K_TYA:
        case K_TSX: {
            int dst = info.kind == K_TAX || info.kind == K_TSX ? REG_X
                      : info.kind == K_TAY                     ? REG_Y
                                                               : REG_A;
            int src = info.kind == K_TAX || info.kind == K_TAY ? REG_A
                      : info.kind == K_TXA                     ? REG_X
                      : info.kind == K_TYA                     ? REG_Y
                                                               : REG_S;
            t.Charge(in.opcode);
            e.Mov(dst, src);
            t.SetNz(dst);
            break;
        }
        case K_TXS:
            t.Charge(in.opcode);
            e.Mov(REG_S, REG_X);
            break;
        case K_CLC:
        case K_SEC:
        case K_CLV:
        case K_CLD:
        case K_SED:
        case K_SEI: {
            t.Charge(in.opcode);
            if (info.kind == K_CLC)
                e.AluImm(ALU_AND, REG_P, 0xFE);
            else if (info.kind == K_SEC)
                e.AluImm(ALU_OR, REG_P, FLAG_C);
            else if (info.kind == K_CLV)
                e.AluImm(ALU_AND, REG_P, 0xBF);
            else if (info.kind == K_CLD)
                e.AluImm(ALU_AND, REG_P, 0xF7);
            else if (info.kind == K_SED)
                e.AluImm(ALU_OR, REG_P, FLAG_D);
            else
                e.AluImm(ALU_OR, REG_P, FLAG_I);
            break;
        }
        case K_NOP:
            t.Charge(in.opcode);
            break;
        case K_NOP_SKIP:
            t.Charge(in.opcode);
            t.SetBusKnown(in.opcode);        // the operand is not read
            break;
        case K_SAX:
            if (info.mode == M_ZP) {
                t.Charge(in.opcode);
            } else {
                e.Lea(RCX, REG_Y, uint8_t(in.operand));
                e.ZeroExtendByte(RCX, RCX);
                t.Charge(in.opcode);
            }
            e.Mov(RAX, REG_A);
            e.AluReg(ALU_AND, RAX, REG_X);
            if (info.mode == M_ZP)
                e.StoreByte(REG_RAM, NO_INDEX, 1, uint8_t(in.operand), RAX);
            else
                e.StoreByte(REG_RAM, RCX, 1, 0, RAX);
            t.SetBusKnown(uint8_t(in.operand));
            break;
        case K_SBX: {
            // X = (A & X) - operand, the carry as a compare's.
            t.Charge(in.opcode);
            int32_t imm = t.Immediate(in.operand);
            e.Mov(RAX, REG_A);
            e.AluReg(ALU_AND, RAX, REG_X);
            if (imm < 0)
                e.Mov(RCX, RDX);
            else
                e.MovImm(RCX, uint32_t(imm));
            e.AluReg8(ALU_SUB, RAX, RCX);
            e.Setcc(CC_AE, RCX);
            e.ZeroExtendByte(REG_X, RAX);
            e.ZeroExtendByte(RCX, RCX);
            e.AluImm(ALU_AND, REG_P, 0x7C);
            e.AluReg(ALU_OR, REG_P, RCX);
            t.OrNz(REG_X);
            t.SetBusImmediate(imm);
            break;
        }
        case K_ALR:
        case K_ANC: {
            t.Charge(in.opcode);
            int32_t imm = t.Immediate(in.operand);
            if (imm < 0)
                e.AluReg(ALU_AND, REG_A, RDX);
            else
                e.AluImm(ALU_AND, REG_A, imm);
            if (info.kind == K_ANC) {
                t.SetNz(REG_A);
                e.Mov(RCX, REG_A);
                e.Shr(RCX, 7);
                e.AluImm(ALU_AND, REG_P, 0xFE);
                e.AluReg(ALU_OR, REG_P, RCX);
                t.SetBusImmediate(imm);
                break;
            }
            e.Mov(RCX, REG_A);
            e.AluImm(ALU_AND, RCX, 1);
            e.AluImm(ALU_AND, REG_P, 0xFE);
            e.AluReg(ALU_OR, REG_P, RCX);
            e.Shr(REG_A, 1);
            t.SetNz(REG_A);
            t.SetBusImmediate(imm);
            break;
        }
        case K_PHA:
        case K_PHP:
            t.Charge(in.opcode);
            if (info.kind == K_PHA) {
                e.StoreByte(REG_RAM, REG_S, 1, 0x100, REG_A);
            } else {
                e.Mov(RAX, REG_P);
                e.AluImm(ALU_OR, RAX, FLAG_B | FLAG_U);
                e.StoreByte(REG_RAM, REG_S, 1, 0x100, RAX);
            }
            e.DecByte(REG_S);
            break;
        case K_PLA:
            t.Charge(in.opcode);
            e.IncByte(REG_S);
            e.LoadByte(REG_A, REG_RAM, REG_S, 1, 0x100);
            t.SetBusFrom(REG_A);
            t.SetNz(REG_A);
            break;
        case K_BRANCH: {
            static const uint8_t flagOf[8] = {FLAG_N, FLAG_N, FLAG_V, FLAG_V,
                                              FLAG_C, FLAG_C, FLAG_Z, FLAG_Z};
            int which = in.opcode >> 5;
            bool takenWhenSet = (in.opcode & 0x20) != 0;
            int8_t offset = int8_t(in.operand);
            uint32_t target = (after + offset) & 0xFFFF;
            int32_t extra = ((target ^ after) & 0xFF00) ? 2 : 1;
            e.TestImm(REG_P, flagOf[which]);
            uint8_t *notTaken = e.Jcc(takenWhenSet ? CC_E : CC_NE);
            // Taken. A branch back over one instruction may close a polling loop, one back
            // over a few more a wait loop: those are the fast loop's to look at, unless it
            // has already found the branch closes none.
            if (uint32_t(offset + 5) <= 1u) {
                e.LoadRip32(RCX, links.notPollingStart);
                e.AluImm(ALU_CMP, RCX, int32_t(target));
                t.SideExitIf(CC_NE);
                e.LoadRip32(RCX, links.notPollingEnd);
                e.AluImm(ALU_CMP, RCX, int32_t(after));
                t.SideExitIf(CC_NE);
                e.LoadRip32(RCX, links.notPollingGeneration);
                e.CmpRip32(RCX, &busMapGeneration);
                t.SideExitIf(CC_NE);
            } else if (uint32_t(offset + 24) <= 18u) {
                const uint32_t way = after & 63;
                e.LoadRip32(RCX, &links.notWaitingEnd[way]);
                e.AluImm(ALU_CMP, RCX, int32_t(after));
                t.SideExitIf(CC_NE);
                e.LoadRip32(RCX, &links.notWaitingGeneration[way]);
                e.CmpRip32(RCX, &busMapGeneration);
                t.SideExitIf(CC_NE);
            }
            t.Charge(in.opcode);
            e.AluImm(ALU_ADD, REG_TIME, extra);
            int32_t busBefore = t.bus;
            t.SetBusKnown(uint8_t(in.operand));
            t.JumpTo(target);
            e.Bind(notTaken);
            t.bus = busBefore;
            t.Charge(in.opcode);
            t.SetBusKnown(in.opcode);        // the offset byte is not read
            break;
        }
        case K_JMP:
            t.Charge(in.opcode);
            t.SetBusKnown(uint8_t(in.operand >> 8));
            t.JumpTo(in.operand);
            break;
        case K_JSR: {
            // The return address is that of JSR's last byte, pushed before the high
            // byte of the target is read.
            uint32_t ret = (in.pc + 2) & 0xFFFF;
            t.Charge(in.opcode);
            e.StoreByteImm(REG_RAM, REG_S, 1, 0x100, uint8_t(ret >> 8));
            e.DecByte(REG_S);
            e.StoreByteImm(REG_RAM, REG_S, 1, 0x100, uint8_t(ret));
            e.DecByte(REG_S);
            t.SetBusKnown(uint8_t(in.operand >> 8));
            t.JumpTo(in.operand);
            break;
        }
        case K_RTS:
            t.Charge(in.opcode);
            e.IncByte(REG_S);
            e.LoadByte(RAX, REG_RAM, REG_S, 1, 0x100);
            e.IncByte(REG_S);
            e.LoadByte(RCX, REG_RAM, REG_S, 1, 0x100);
            e.Mov(REG_BUS, RCX);
            t.bus = -1;
            e.Shl(RCX, 8);
            e.AluReg(ALU_OR, RAX, RCX);
            e.AluImm(ALU_ADD, RAX, 1);
            e.AluImm(ALU_AND, RAX, 0xFFFF);
            t.JumpToEax();
            break;
        default:
            break;
        }
        if (last && info.kind != K_JMP && info.kind != K_JSR && info.kind != K_RTS)
            t.JumpTo(after);
    }
    // Side exits: the state before their instruction, which the fast loop's code runs.
    codeFree = e.p;
    std::swap(t.e, t.cold);
    for (int i = 0; i < t.exitCount; i++) {
        const Translator::SideExit &x = t.exits[i];
        e.Bind(x.patch);
        if (x.resume) {
            // Only a watched boundary's moment passed: noted, and the code runs on.
            e.CmpRip32(x.atStart ? RAX : REG_TIME, &jitIO.runLimit);
            uint8_t *limited = e.Jcc(CC_G);
            e.StoreRipImm32(&jitIO.baseCycles,
                            x.atStart ? x.boundaryCycles | JIT_TIME_AT_START
                                      : x.cycles | (x.endsWithFetch ? JIT_ENDS_WITH_FETCH : 0));
            e.CallTo(boundaryStub);
            e.JmpTo(x.resume);
            e.Bind(limited);
        }
        if (x.charged && x.cycles)
            e.AluImm(ALU_SUB, REG_TIME, x.cycles);
        if (x.bus >= 0)
            e.MovImm(REG_BUS, uint32_t(x.bus));
        e.MovImm(RAX, x.pc);
        if (!x.charged) {
            e.Lea(RCX, REG_TIME, x.cycles);
            e.CmpRip32(RCX, &jitIO.runLimit);   // the step notes a boundary
            e.JccTo(CC_G, exitStop);
            e.JmpTo(stepStub);
        } else {
            e.JmpTo(exitStop);
        }
    }
    jitTable[slot] = entry;
    jitChainLength[slot]++;
    Jit_Register(startPc, bias, entry, body, insns[0].opcode);
    // The entries into the rest of the block, where nothing else is translated yet.
    for (int i = 1; i < count; i++) {
        const uint32_t at = insns[i].pc;
        if (jitBlocks.count(Jit_BlockKey(bias, at)))
            continue;
        const uint32_t atSlot = at & (TABLE_SLOTS - 1);
        uint8_t *atNext = Jit_SlotNext(atSlot);
        uint8_t *stub = e.p;
        Jit_EmitEntryCheck(e, at, bias, atNext, ram, insns[i].opcode);
        e.JmpTo(bodyAt[i]);
        jitTable[atSlot] = stub;
        jitChainLength[atSlot]++;
        Jit_Register(at, bias, stub, bodyAt[i], insns[i].opcode);
    }
    coldFree = e.p;
}

#else

bool Jit_Init(const JitLinks &)
{
    return false;
}
void Jit_Run(void) {}
void Jit_Translate(uint32_t, uintptr_t) {}
void Jit_Flush(void) {}

#endif
