// One line per instruction in the layout of the widely used CPU trace logs (the nestest
// log): address, instruction bytes, mnemonic with operand, registers and the cycle count.
// The headless runner's --trace and the CPU tests write it, so a diff against a
// reference log finds the first instruction that differs.

#include <cstdio>

#include "cpu/cpu.h"

// Turns the instruction at the current pc into one line of text without executing it. The opcode
// byte indexes a 256-entry table of mnemonics and addressing modes, and the mode then decides how
// many bytes are read and how the operand is printed. All bytes are read first, with
// debugPeekActive set; that flag and the data bus latch are put back before any text is built. The
// registers come straight from cpuState, so a call made before the instruction runs shows the
// values it starts with.
enum Cpu_TraceMode : uint8_t {
    // CpuTraceModeBytes is indexed by these values, so its entries must stay in this order: M_ABX
    // is 7, and entry 7 there gives 3 bytes. A new mode also needs a case in the operand switch.
    M_IMP, M_ACC, M_IMM, M_ZP, M_ZPX, M_ZPY, M_ABS, M_ABX, M_ABY, M_IND, M_INX, M_INY, M_REL,
};

// The position in the table is the opcode, with two rows of eight for each high digit. Opcode $6C
// is the fifth entry of the second 6x row: JMP with M_IND.
struct Cpu_TraceOpcode {
    const char *name;                        // '*' marks an undocumented opcode
    // Sets the instruction length as well as the operand text. BRK is M_IMP, so its line shows one
    // byte although the 6502 also skips the byte after it.
    Cpu_TraceMode mode;
};

// clang-format off
static const Cpu_TraceOpcode CpuTraceOpcodes[256] = {
    {"BRK", M_IMP}, {"ORA", M_INX}, {"*JAM", M_IMP}, {"*SLO", M_INX}, {"*NOP", M_ZP}, {"ORA", M_ZP}, {"ASL", M_ZP}, {"*SLO", M_ZP},
    {"PHP", M_IMP}, {"ORA", M_IMM}, {"ASL", M_ACC}, {"*ANC", M_IMM}, {"*NOP", M_ABS}, {"ORA", M_ABS}, {"ASL", M_ABS}, {"*SLO", M_ABS}, /* 0x */
    {"BPL", M_REL}, {"ORA", M_INY}, {"*JAM", M_IMP}, {"*SLO", M_INY}, {"*NOP", M_ZPX}, {"ORA", M_ZPX}, {"ASL", M_ZPX}, {"*SLO", M_ZPX},
    {"CLC", M_IMP}, {"ORA", M_ABY}, {"*NOP", M_IMP}, {"*SLO", M_ABY}, {"*NOP", M_ABX}, {"ORA", M_ABX}, {"ASL", M_ABX}, {"*SLO", M_ABX}, /* 1x */
    {"JSR", M_ABS}, {"AND", M_INX}, {"*JAM", M_IMP}, {"*RLA", M_INX}, {"BIT", M_ZP}, {"AND", M_ZP}, {"ROL", M_ZP}, {"*RLA", M_ZP},
    {"PLP", M_IMP}, {"AND", M_IMM}, {"ROL", M_ACC}, {"*ANC", M_IMM}, {"BIT", M_ABS}, {"AND", M_ABS}, {"ROL", M_ABS}, {"*RLA", M_ABS}, /* 2x */
    {"BMI", M_REL}, {"AND", M_INY}, {"*JAM", M_IMP}, {"*RLA", M_INY}, {"*NOP", M_ZPX}, {"AND", M_ZPX}, {"ROL", M_ZPX}, {"*RLA", M_ZPX},
    {"SEC", M_IMP}, {"AND", M_ABY}, {"*NOP", M_IMP}, {"*RLA", M_ABY}, {"*NOP", M_ABX}, {"AND", M_ABX}, {"ROL", M_ABX}, {"*RLA", M_ABX}, /* 3x */
    {"RTI", M_IMP}, {"EOR", M_INX}, {"*JAM", M_IMP}, {"*SRE", M_INX}, {"*NOP", M_ZP}, {"EOR", M_ZP}, {"LSR", M_ZP}, {"*SRE", M_ZP},
    {"PHA", M_IMP}, {"EOR", M_IMM}, {"LSR", M_ACC}, {"*ALR", M_IMM}, {"JMP", M_ABS}, {"EOR", M_ABS}, {"LSR", M_ABS}, {"*SRE", M_ABS}, /* 4x */
    {"BVC", M_REL}, {"EOR", M_INY}, {"*JAM", M_IMP}, {"*SRE", M_INY}, {"*NOP", M_ZPX}, {"EOR", M_ZPX}, {"LSR", M_ZPX}, {"*SRE", M_ZPX},
    {"CLI", M_IMP}, {"EOR", M_ABY}, {"*NOP", M_IMP}, {"*SRE", M_ABY}, {"*NOP", M_ABX}, {"EOR", M_ABX}, {"LSR", M_ABX}, {"*SRE", M_ABX}, /* 5x */
    {"RTS", M_IMP}, {"ADC", M_INX}, {"*JAM", M_IMP}, {"*RRA", M_INX}, {"*NOP", M_ZP}, {"ADC", M_ZP}, {"ROR", M_ZP}, {"*RRA", M_ZP},
    {"PLA", M_IMP}, {"ADC", M_IMM}, {"ROR", M_ACC}, {"*ARR", M_IMM}, {"JMP", M_IND}, {"ADC", M_ABS}, {"ROR", M_ABS}, {"*RRA", M_ABS}, /* 6x */
    {"BVS", M_REL}, {"ADC", M_INY}, {"*JAM", M_IMP}, {"*RRA", M_INY}, {"*NOP", M_ZPX}, {"ADC", M_ZPX}, {"ROR", M_ZPX}, {"*RRA", M_ZPX},
    {"SEI", M_IMP}, {"ADC", M_ABY}, {"*NOP", M_IMP}, {"*RRA", M_ABY}, {"*NOP", M_ABX}, {"ADC", M_ABX}, {"ROR", M_ABX}, {"*RRA", M_ABX}, /* 7x */
    {"*NOP", M_IMM}, {"STA", M_INX}, {"*NOP", M_IMM}, {"*SAX", M_INX}, {"STY", M_ZP}, {"STA", M_ZP}, {"STX", M_ZP}, {"*SAX", M_ZP},
    {"DEY", M_IMP}, {"*NOP", M_IMM}, {"TXA", M_IMP}, {"*ANE", M_IMM}, {"STY", M_ABS}, {"STA", M_ABS}, {"STX", M_ABS}, {"*SAX", M_ABS}, /* 8x */
    {"BCC", M_REL}, {"STA", M_INY}, {"*JAM", M_IMP}, {"*SHA", M_INY}, {"STY", M_ZPX}, {"STA", M_ZPX}, {"STX", M_ZPY}, {"*SAX", M_ZPY},
    {"TYA", M_IMP}, {"STA", M_ABY}, {"TXS", M_IMP}, {"*TAS", M_ABY}, {"*SHY", M_ABX}, {"STA", M_ABX}, {"*SHX", M_ABY}, {"*SHA", M_ABY}, /* 9x */
    {"LDY", M_IMM}, {"LDA", M_INX}, {"LDX", M_IMM}, {"*LAX", M_INX}, {"LDY", M_ZP}, {"LDA", M_ZP}, {"LDX", M_ZP}, {"*LAX", M_ZP},
    {"TAY", M_IMP}, {"LDA", M_IMM}, {"TAX", M_IMP}, {"*LXA", M_IMM}, {"LDY", M_ABS}, {"LDA", M_ABS}, {"LDX", M_ABS}, {"*LAX", M_ABS}, /* Ax */
    {"BCS", M_REL}, {"LDA", M_INY}, {"*JAM", M_IMP}, {"*LAX", M_INY}, {"LDY", M_ZPX}, {"LDA", M_ZPX}, {"LDX", M_ZPY}, {"*LAX", M_ZPY},
    {"CLV", M_IMP}, {"LDA", M_ABY}, {"TSX", M_IMP}, {"*LAS", M_ABY}, {"LDY", M_ABX}, {"LDA", M_ABX}, {"LDX", M_ABY}, {"*LAX", M_ABY}, /* Bx */
    {"CPY", M_IMM}, {"CMP", M_INX}, {"*NOP", M_IMM}, {"*DCP", M_INX}, {"CPY", M_ZP}, {"CMP", M_ZP}, {"DEC", M_ZP}, {"*DCP", M_ZP},
    {"INY", M_IMP}, {"CMP", M_IMM}, {"DEX", M_IMP}, {"*SBX", M_IMM}, {"CPY", M_ABS}, {"CMP", M_ABS}, {"DEC", M_ABS}, {"*DCP", M_ABS}, /* Cx */
    {"BNE", M_REL}, {"CMP", M_INY}, {"*JAM", M_IMP}, {"*DCP", M_INY}, {"*NOP", M_ZPX}, {"CMP", M_ZPX}, {"DEC", M_ZPX}, {"*DCP", M_ZPX},
    {"CLD", M_IMP}, {"CMP", M_ABY}, {"*NOP", M_IMP}, {"*DCP", M_ABY}, {"*NOP", M_ABX}, {"CMP", M_ABX}, {"DEC", M_ABX}, {"*DCP", M_ABX}, /* Dx */
    {"CPX", M_IMM}, {"SBC", M_INX}, {"*NOP", M_IMM}, {"*ISC", M_INX}, {"CPX", M_ZP}, {"SBC", M_ZP}, {"INC", M_ZP}, {"*ISC", M_ZP},
    {"INX", M_IMP}, {"SBC", M_IMM}, {"NOP", M_IMP}, {"*SBC", M_IMM}, {"CPX", M_ABS}, {"SBC", M_ABS}, {"INC", M_ABS}, {"*ISC", M_ABS}, /* Ex */
    {"BEQ", M_REL}, {"SBC", M_INY}, {"*JAM", M_IMP}, {"*ISC", M_INY}, {"*NOP", M_ZPX}, {"SBC", M_ZPX}, {"INC", M_ZPX}, {"*ISC", M_ZPX},
    {"SED", M_IMP}, {"SBC", M_ABY}, {"*NOP", M_IMP}, {"*ISC", M_ABY}, {"*NOP", M_ABX}, {"SBC", M_ABX}, {"INC", M_ABX}, {"*ISC", M_ABX}, /* Fx */
};
// clang-format on

static const uint8_t CpuTraceModeBytes[] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 2, 2, 2};

// Reads without side effects: the handlers honour debugPeekActive, and the latch stays.
static uint8_t Cpu_TracePeek(uint32_t address)
{
    // Goes to the bus table directly, so a debugger read hook is not called for trace reads. The
    // mask keeps both the table index and the handler's argument within 64 KB.
    return BusReadTable[address & 0xFFFF](address & 0xFFFF);
}

// Returns what snprintf returns: the full line length without the terminator, so a result of size
// or more means the text was cut short. The cycle count is only printed, never compared with the
// processor's clocks.
int Cpu_FormatTrace(char *buffer, size_t size, uint64_t cycles)
{
    const CpuState &c = cpuState;
    // The old value is kept because a caller may already be peeking, as during the debugger's
    // preview pass; clearing the flag on exit would let the rest of that pass read with side
    // effects.
    int32_t wasPeeking = debugPeekActive;
    uint8_t dataBus = c.dataBus;
    debugPeekActive = 1;
    uint8_t bytes[3] = {0, 0, 0};
    bytes[0] = Cpu_TracePeek(c.pc);
    const Cpu_TraceOpcode &op = CpuTraceOpcodes[bytes[0]];
    int count = CpuTraceModeBytes[op.mode];
    // Only bytes belonging to the instruction are read; the others stay zero. The address wraps,
    // so an operand after an opcode at $FFFF comes from $0000.
    for (int n = 1; n < count; n++)
        bytes[n] = Cpu_TracePeek(uint32_t(c.pc + n) & 0xFFFF);
    cpuState.dataBus = dataBus;
    debugPeekActive = wasPeeking;

    // Three bytes take eight characters and a terminator, which fits.
    char hex[10];
    if (count == 1)
        std::snprintf(hex, sizeof hex, "%02X", bytes[0]);
    else if (count == 2)
        std::snprintf(hex, sizeof hex, "%02X %02X", bytes[0], bytes[1]);
    else
        std::snprintf(hex, sizeof hex, "%02X %02X %02X", bytes[0], bytes[1], bytes[2]);

    // Operands are stored low byte first: F5 C5 becomes $C5F5. For a one-byte instruction this is
    // 0 and goes unused.
    unsigned word = count == 3 ? unsigned(bytes[1] | (bytes[2] << 8)) : bytes[1];
    char operand[16] = "";
    // Only the notation is produced; no effective address is worked out and no operand memory is
    // read.
    switch (op.mode) {
    case M_IMP: break;
    case M_ACC: std::snprintf(operand, sizeof operand, "A"); break;
    case M_IMM: std::snprintf(operand, sizeof operand, "#$%02X", word); break;
    case M_ZP: std::snprintf(operand, sizeof operand, "$%02X", word); break;
    case M_ZPX: std::snprintf(operand, sizeof operand, "$%02X,X", word); break;
    case M_ZPY: std::snprintf(operand, sizeof operand, "$%02X,Y", word); break;
    case M_ABS: std::snprintf(operand, sizeof operand, "$%04X", word); break;
    case M_ABX: std::snprintf(operand, sizeof operand, "$%04X,X", word); break;
    case M_ABY: std::snprintf(operand, sizeof operand, "$%04X,Y", word); break;
    case M_IND: std::snprintf(operand, sizeof operand, "($%04X)", word); break;
    case M_INX: std::snprintf(operand, sizeof operand, "($%02X,X)", word); break;
    case M_INY: std::snprintf(operand, sizeof operand, "($%02X),Y", word); break;
    case M_REL:
        // The offset is signed and counts from the next instruction, two bytes on. At $C000,
        // offset $05 gives $C007 and $FE (-2) gives $C000, a branch to itself. The cast wraps the
        // target to 16 bits.
        std::snprintf(operand, sizeof operand, "$%04X",
                      unsigned(uint16_t(c.pc + 2 + int8_t(bytes[1]))));
        break;
    }

    // The undocumented marker takes the last column of the byte field, as in the logs.
    const char *name = op.name;
    char marker = ' ';
    if (name[0] == '*') {
        marker = '*';
        name++;
    }
    char text[40];
    // With no operand a trailing space remains, which the padding of the final line absorbs.
    std::snprintf(text, sizeof text, "%s %s", name, operand);

    // B and bit 5 exist only in pushed copies of the status: shown clear and set.
    uint8_t p = uint8_t((c.p & ~FLAG_B) | FLAG_U);
    // The fixed widths keep the registers in the same column for every instruction length, which a
    // line-by-line diff relies on. The cast matches %llu on platforms where uint64_t is a
    // different type.
    return std::snprintf(buffer, size,
                         "%04X  %-9s%c%-31s A:%02X X:%02X Y:%02X P:%02X SP:%02X CYC:%llu",
                         c.pc, hex, marker, text, c.a, c.x, c.y, p, c.s,
                         (unsigned long long)cycles);
}
