// cpu/disasm.cpp: one line of disassembly for the debugger's code list: the bytes, the
// mnemonic and operand, and for memory operands the effective address and the byte there.
// Knows the documented opcodes and the undocumented immediate SBC ($EB); other bytes are
// data. Every read goes through the handlers with debugPeekActive set.

#include <cstdio>

#include "core/debug.h"
#include "cpu/bus.h"

namespace {

// Turns the bytes at one address into a line of text and tells the caller where the next
// instruction begins. A table grouped by mnemonic is inverted once into arrays indexed by opcode,
// so decoding is a single lookup giving the row and the addressing mode. The mode then sets how
// many operand bytes are read, how they are printed and how the effective address is formed. Text
// is appended piece by piece to the caller's buffer, cut short when it is full. The mode values
// also index the operand-length array, so the two must keep the same order.
enum DisasmMode {
    MODE_IMMEDIATE, MODE_RELATIVE, MODE_ZERO_PAGE, MODE_ZERO_PAGE_X, MODE_ZERO_PAGE_Y,
    MODE_ABSOLUTE, MODE_ABSOLUTE_X, MODE_ABSOLUTE_Y, MODE_INDIRECT, MODE_INDIRECT_X,
    MODE_INDIRECT_Y, MODE_IMPLIED,
};

// Indexed by DisasmMode: MODE_INDIRECT is 8 and takes two bytes, MODE_INDIRECT_X is 9 and takes
// one, and MODE_IMPLIED, the last, takes none.
const int DisasmOperandBytes[12] = {1, 1, 1, 1, 1, 2, 2, 2, 2, 1, 1, 0};

struct DisasmOpcode {
    uint8_t opcode;
    uint8_t mode;
};

// Slots a row leaves out are zero-filled, which reads as opcode 0 with MODE_IMMEDIATE; the lookup
// takes that pair as the end of the row. SBC, the longest row, fills nine of the ten slots.
struct DisasmRow {
    const char *mnemonic;
    // Matters only to modes with an effective address. Plain zero page and absolute show neither
    // address nor byte when it is false; indexed and indexed-indirect forms still show the
    // address, so a store lists where it writes but not the old byte.
    bool showsValue;                         // the instruction reads its operand
    DisasmOpcode opcodes[10];
};

// Short names to keep the table readable, undefined right after it so that they cannot replace
// identifiers further down.
#define I MODE_IMPLIED
#define M MODE_IMMEDIATE
#define R MODE_RELATIVE
#define Z MODE_ZERO_PAGE
#define ZX MODE_ZERO_PAGE_X
#define ZY MODE_ZERO_PAGE_Y
#define A MODE_ABSOLUTE
#define AX MODE_ABSOLUTE_X
#define AY MODE_ABSOLUTE_Y
#define N MODE_INDIRECT
#define NX MODE_INDIRECT_X
#define NY MODE_INDIRECT_Y
// clang-format off
const DisasmRow DisasmTable[] = {
    { "BRK", false, {{0x00, I}} },
    { "RTI", false, {{0x40, I}} },
    { "RTS", false, {{0x60, I}} },
    { "PHA", false, {{0x48, I}} },
    { "PHP", false, {{0x08, I}} },
    { "PLA", true,  {{0x68, I}} },
    { "PLP", true,  {{0x28, I}} },
    { "JMP", false, {{0x4C, A}, {0x6C, N}} },
    { "JSR", false, {{0x20, A}} },
    { "TAX", false, {{0xAA, I}} },
    { "TXA", false, {{0x8A, I}} },
    { "TAY", false, {{0xA8, I}} },
    { "TYA", false, {{0x98, I}} },
    { "TSX", false, {{0xBA, I}} },
    { "TXS", false, {{0x9A, I}} },
    { "DEX", false, {{0xCA, I}} },
    { "DEY", false, {{0x88, I}} },
    { "INX", false, {{0xE8, I}} },
    { "INY", false, {{0xC8, I}} },
    { "CLC", false, {{0x18, I}} },
    { "CLD", false, {{0xD8, I}} },
    { "CLI", false, {{0x58, I}} },
    { "CLV", false, {{0xB8, I}} },
    { "SEC", false, {{0x38, I}} },
    { "SED", false, {{0xF8, I}} },
    { "SEI", false, {{0x78, I}} },
    { "NOP", false, {{0xEA, I}} },
    { "ASL", true,  {{0x0A, I}, {0x06, Z}, {0x16, ZX}, {0x0E, A}, {0x1E, AX}} },
    { "DEC", true,  {{0xC6, Z}, {0xD6, ZX}, {0xCE, A}, {0xDE, AX}} },
    { "INC", true,  {{0xE6, Z}, {0xF6, ZX}, {0xEE, A}, {0xFE, AX}} },
    { "LSR", true,  {{0x4A, I}, {0x46, Z}, {0x56, ZX}, {0x4E, A}, {0x5E, AX}} },
    { "ROL", true,  {{0x2A, I}, {0x26, Z}, {0x36, ZX}, {0x2E, A}, {0x3E, AX}} },
    { "ROR", true,  {{0x6A, I}, {0x66, Z}, {0x76, ZX}, {0x6E, A}, {0x7E, AX}} },
    { "ADC", true,  {{0x69, M}, {0x65, Z}, {0x75, ZX}, {0x6D, A}, {0x7D, AX}, {0x79, AY}, {0x61, NX}, {0x71, NY}} },
    { "AND", true,  {{0x29, M}, {0x25, Z}, {0x35, ZX}, {0x2D, A}, {0x3D, AX}, {0x39, AY}, {0x21, NX}, {0x31, NY}} },
    { "BIT", true,  {{0x24, Z}, {0x2C, A}} },
    { "CMP", true,  {{0xC9, M}, {0xC5, Z}, {0xD5, ZX}, {0xCD, A}, {0xDD, AX}, {0xD9, AY}, {0xC1, NX}, {0xD1, NY}} },
    { "CPX", true,  {{0xE0, M}, {0xE4, Z}, {0xEC, A}} },
    { "CPY", true,  {{0xC0, M}, {0xC4, Z}, {0xCC, A}} },
    { "EOR", true,  {{0x49, M}, {0x45, Z}, {0x55, ZX}, {0x4D, A}, {0x5D, AX}, {0x59, AY}, {0x41, NX}, {0x51, NY}} },
    { "LDA", true,  {{0xA9, M}, {0xA5, Z}, {0xB5, ZX}, {0xAD, A}, {0xBD, AX}, {0xB9, AY}, {0xA1, NX}, {0xB1, NY}} },
    { "LDX", true,  {{0xA2, M}, {0xA6, Z}, {0xB6, ZY}, {0xAE, A}, {0xBE, AY}} },
    { "LDY", true,  {{0xA0, M}, {0xA4, Z}, {0xB4, ZX}, {0xAC, A}, {0xBC, AX}} },
    { "ORA", true,  {{0x09, M}, {0x05, Z}, {0x15, ZX}, {0x0D, A}, {0x1D, AX}, {0x19, AY}, {0x01, NX}, {0x11, NY}} },
    { "SBC", true,  {{0xEB, M}, {0xE9, M}, {0xE5, Z}, {0xF5, ZX}, {0xED, A}, {0xFD, AX}, {0xF9, AY}, {0xE1, NX}, {0xF1, NY}} },
    { "STA", false, {{0x85, Z}, {0x95, ZX}, {0x8D, A}, {0x9D, AX}, {0x99, AY}, {0x81, NX}, {0x91, NY}} },
    { "STX", false, {{0x86, Z}, {0x96, ZY}, {0x8E, A}} },
    { "STY", false, {{0x84, Z}, {0x94, ZX}, {0x8C, A}} },
    { "BCC", true,  {{0x90, R}} },
    { "BCS", true,  {{0xB0, R}} },
    { "BEQ", true,  {{0xF0, R}} },
    { "BNE", true,  {{0xD0, R}} },
    { "BMI", true,  {{0x30, R}} },
    { "BPL", true,  {{0x10, R}} },
    { "BVC", true,  {{0x50, R}} },
    { "BVS", true,  {{0x70, R}} },
};
// clang-format on
#undef I
#undef M
#undef R
#undef Z
#undef ZX
#undef ZY
#undef A
#undef AX
#undef AY
#undef N
#undef NX
#undef NY

// Opcode -> row and mode; row -1 for a data byte. Built once from the table (BRK, opcode
// 0, is the only entry whose opcode is 0, so an empty slot of a row is told apart by its
// position: only the first slot may hold opcode 0).
struct DisasmLookup {
    // Signed, so that -1 can mark a byte with no row.
    int16_t row[256];
    // Meaningful only where row is not negative.
    uint8_t mode[256];
    DisasmLookup()
    {
        for (int i = 0; i < 256; i++)
            row[i] = -1;
        for (int r = 0; r < int(sizeof DisasmTable / sizeof DisasmTable[0]); r++) {
            for (int k = 0; k < 10; k++) {
                const DisasmOpcode &op = DisasmTable[r].opcodes[k];
                // The slots after this one are empty too, so the row is done. BRK passes in slot
                // 0, and its mode is not 0 either.
                if (k > 0 && op.opcode == 0 && op.mode == 0)
                    break;
                // Were an opcode listed twice, its first entry in table order would win.
                if (row[op.opcode] < 0) {
                    row[op.opcode] = int16_t(r);
                    mode[op.opcode] = op.mode;
                }
            }
        }
    }
};
const DisasmLookup disasmLookup;

// Masking here lets callers pass address + 1 or + 2 unchecked: past $FFFF the read continues at
// $0000. The caller must have set debugPeekActive first.
uint8_t Disasm_Read(uint32_t address)
{
    address &= 0xFFFF;
    return BusReadTable[address](address);
}

// snprintf that keeps appending within the buffer.
struct DisasmLine {
    char *out;
    // used stays below size, leaving out + used on the terminator that the next Add overwrites.
    size_t size, used;
    template <typename... Args> void Add(const char *format, Args... args)
    {
        if (used >= size)
            return;
        // snprintf returns the length the full text would have had, not what fitted. With size 8,
        // used 5 and a 6-character piece, 11 does not fit, so used becomes 7, the terminator's
        // place, and later pieces add nothing.
        int n = std::snprintf(out + used, size - used, format, args...);
        if (n > 0)
            used = used + size_t(n) < size ? used + size_t(n) : size - 1;
    }
};

} // namespace

// Returns the address after the instruction, wrapped to 16 bits. Without a buffer nothing is
// decoded and the result is just address + 1, so such a call cannot measure an instruction. A null
// state is allowed: X and Y then count as 0.
uint32_t Debug_Disassemble(const CpuState *state, uint32_t address, char *out, size_t outSize)
{
    if (!out || outSize == 0)
        return (address + 1) & 0xFFFF;
    out[0] = 0;
    address &= 0xFFFF;
    // The earlier value is put back on each return below, so a caller that had already set the
    // flag keeps it; a new return path must do the same.
    int32_t savedPeek = debugPeekActive;
    debugPeekActive = 1;
    DisasmLine line{out, outSize, 0};
    uint8_t opcode = Disasm_Read(address);
    line.Add("%02X ", opcode);
    int row = disasmLookup.row[opcode];
    if (row < 0) {
        // The six spaces fill the columns of two absent operand bytes, three characters each,
        // keeping mnemonics aligned.
        line.Add("      .db $%02X", opcode);
        debugPeekActive = savedPeek;
        return (address + 1) & 0xFFFF;
    }
    const DisasmRow &entry = DisasmTable[row];
    int mode = disasmLookup.mode[opcode];
    int bytes = DisasmOperandBytes[mode];
    if (bytes == 0) {
        line.Add("      %s", entry.mnemonic);
        debugPeekActive = savedPeek;
        return (address + 1) & 0xFFFF;
    }
    uint32_t low = Disasm_Read(address + 1), operand = low;
    line.Add("%02X ", low);
    if (bytes == 2) {
        uint32_t high = Disasm_Read(address + 2);
        line.Add("%02X ", high);
        operand |= high << 8;
    } else {
        line.Add("   ");
    }
    // A three-byte instruction at $FFFE gives $0001.
    uint32_t next = (address + 1 + uint32_t(bytes)) & 0xFFFF;
    line.Add("%s ", entry.mnemonic);
    uint32_t x = state ? state->x : 0, y = state ? state->y : 0;
    uint32_t effective = 0;
    bool showAddress = false;
    // Zero-page operands print two digits fewer than absolute ones, so their cases use a prefix
    // two spaces longer to line up the addresses.
    const char *prefix = "  @ ";
    switch (mode) {
    case MODE_IMMEDIATE:
        line.Add("#$%02X", operand);
        break;
    case MODE_RELATIVE:
        // The offset is signed and counts from the next instruction: with next at $8002, operand
        // $FE is -2 and the target $8000.
        line.Add("$%04X", (next + uint32_t(int8_t(operand))) & 0xFFFF);
        break;
    case MODE_ZERO_PAGE:
        line.Add("$%02X", operand);
        effective = operand;
        showAddress = entry.showsValue;
        prefix = "    @ ";
        break;
    case MODE_ZERO_PAGE_X:
    case MODE_ZERO_PAGE_Y:
        line.Add(mode == MODE_ZERO_PAGE_X ? "$%02X,X" : "$%02X,Y", operand);
        // Indexing stays within the zero page: $F0 with X = $20 gives $10, not $110.
        effective = (operand + (mode == MODE_ZERO_PAGE_X ? x : y)) & 0xFF;
        showAddress = true;
        prefix = "    @ ";
        break;
    case MODE_ABSOLUTE:
        line.Add("$%04X", operand);
        effective = operand;
        showAddress = entry.showsValue;
        break;
    case MODE_ABSOLUTE_X:
    case MODE_ABSOLUTE_Y:
        line.Add(mode == MODE_ABSOLUTE_X ? "$%04X,X" : "$%04X,Y", operand);
        // Here the carry does reach the high byte, and only the 64 KiB end wraps: $FFF0 plus $20
        // is $0010.
        effective = (operand + (mode == MODE_ABSOLUTE_X ? x : y)) & 0xFFFF;
        showAddress = true;
        break;
    case MODE_INDIRECT: {
        // The target as read with carry into the high byte, not the processor's page wrap.
        uint32_t target = Disasm_Read(operand) | uint32_t(Disasm_Read((operand + 1) & 0xFFFF)) << 8;
        line.Add("($%04X) $%04X", operand, target);
        break;
    }
    case MODE_INDIRECT_X: {
        line.Add("($%02X,X)", operand);
        // X is added before the pointer is fetched, and both pointer bytes stay in the zero page:
        // $FE with X = 1 takes the low byte from $FF and the high byte from $00.
        uint32_t p = (operand + x) & 0xFF;
        effective = Disasm_Read(p) | uint32_t(Disasm_Read((p + 1) & 0xFF)) << 8;
        showAddress = true;
        break;
    }
    case MODE_INDIRECT_Y: {
        line.Add("($%02X),Y", operand);
        // Y is added after the fetch, so it may cross a page: a base of $20F0 with Y = $20 gives
        // $2110. A pointer at $FF takes its high byte from $00.
        uint32_t base = Disasm_Read(operand) | uint32_t(Disasm_Read((operand + 1) & 0xFF)) << 8;
        effective = (base + y) & 0xFFFF;
        showAddress = true;
        break;
    }
    default:
        break;
    }
    // Address and byte follow the registers and memory as they are now, which may differ once
    // execution reaches this line.
    if (showAddress) {
        line.Add("%s$%04X", prefix, effective);
        if (entry.showsValue)
            line.Add(" = $%02X", Disasm_Read(effective));
    }
    // Must stay after the value read above, which still needs the flag set.
    debugPeekActive = savedPeek;
    return next;
}
