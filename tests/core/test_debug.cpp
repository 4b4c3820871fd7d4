// Debugger support and the disassembler: breakpoints that stop before an instruction
// acts, the hooks they install, peeks and pokes, memory dumps, and disassembled lines.

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/debug.h"
#include "core/ppu/ppu.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "support/test_rig.h"
#include "support/testroms.h"

namespace {

// Debug_TestRecord appends one entry for each breakpoint hit. The tests run whole frames first and
// check the collected list afterwards. The list lives at file level because the callback receives
// only the processor state, the flags and the address.
struct Fired {
    uint32_t flags, address;
    uint16_t pc;
};
std::vector<Fired> fired;

// pc is copied at the moment of the call, while it still points at the instruction about to run,
// so a test can look up the opcode there later.
void Debug_TestRecord(CpuState *state, uint32_t flags, uint32_t address)
{
    fired.push_back({flags, address, state->pc});
}

// The body is empty because only its address matters: the hook test compares it with
// cpuState.instructionHook.
void Debug_TestStep(CpuState *state)
{
    (void)state;
}

class DebugTest : public testing::Test {
protected:
    void SetUp() override
    {
        fired.clear();
        TestRig_Start();
        ASSERT_TRUE(TestRig_LoadImage(Fixture_Path("debug_breaks")));
    }
    void TearDown() override
    {
        // Index 0 is deleted until the call returns false, because the remaining breakpoints move
        // down after each deletion. The hooks sit in the global cpuState and would otherwise reach
        // the next test.
        while (Debug_DeleteBreakpoint(0)) {
        }
        Debug_SetStepHook(nullptr);
        TestRig_Close();
    }
    // Works on a copy of cpuState, so x and y can be chosen for the indexed modes without changing
    // the processor itself. When asked for, next receives the address following the instruction.
    static std::string Line(uint32_t address, uint32_t *next = nullptr, uint8_t x = 0, uint8_t y = 0)
    {
        CpuState state = cpuState;
        state.x = x;
        state.y = y;
        char out[64];
        uint32_t n = Debug_Disassemble(&state, address, out, sizeof out);
        if (next)
            *next = n;
        return out;
    }
    // Stores straight into InternalRam, past the bus and its hooks. The mask wraps addresses
    // within the 2 KiB.
    static void Ram(uint32_t address, std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes)
            InternalRam[address++ & 0x7FF] = b;
    }
};

TEST_F(DebugTest, ReadBreakpointStopsBeforeTheInstructionWhichThenReadsAsUsual)
{
    // The same loop without the breakpoint, for the values it stores.
    TestRig_RunFrames(3);
    std::vector<uint8_t> plain(InternalRam, InternalRam + 0x800);
    TestRig_Close();
    ASSERT_TRUE(TestRig_LoadImage(Fixture_Path("debug_breaks")));
    ASSERT_TRUE(Debug_AddBreakpoint(BREAK_READ, 0x2002, 0x2002, Debug_TestRecord));
    TestRig_RunFrames(3);
    ASSERT_FALSE(fired.empty());
    for (const Fired &f : fired) {
        EXPECT_EQ(f.address, 0x2002u);
        EXPECT_EQ(TestRig_Peek(f.pc), 0xAD);     // stopped at the LDA $2002 itself
    }
    // Reading $2002 clears the vertical blank flag. If the check made before the instruction did a
    // real read, the LDA would see the flag already gone and the stored values would differ from
    // the plain run.
    EXPECT_EQ(std::vector<uint8_t>(InternalRam, InternalRam + 0x800), plain);
}

TEST_F(DebugTest, ReadModifyWriteFiresTheReadOnceAndTheWriteTwice)
{
    TestRig_RunFrames(1);                        // past the set-up's own store to $0300
    ASSERT_TRUE(Debug_AddBreakpoint(BREAK_READ, 0x0300, 0x0300, Debug_TestRecord));
    ASSERT_TRUE(Debug_AddBreakpoint(BREAK_WRITE, 0x0300, 0x0300, Debug_TestRecord));
    ASSERT_TRUE(Debug_AddBreakpoint(BREAK_READ | BREAK_WRITE, 0x0301, 0x0300, Debug_TestRecord));
    ASSERT_TRUE(Debug_AddBreakpoint(BREAK_PC_SAME, 0x0000, 0xFFFF, Debug_TestRecord));
    TestRig_RunFrames(1);
    size_t reads = 0, writes = 0;
    for (const Fired &f : fired) {
        // Anything that is not exactly BREAK_READ is counted as a write, so a hit with unexpected
        // flags would upset the ratio checked below.
        EXPECT_EQ(f.address, 0x0300u);           // first > last and PC-only never fire
        (f.flags == BREAK_READ ? reads : writes)++;
    }
    EXPECT_GT(reads, 10u);
    // The 6502 writes the old value back before it writes the new one, so each read-modify-write
    // instruction makes one read and two writes: 11 reads go with 22 writes.
    EXPECT_EQ(writes, 2 * reads);
}

TEST_F(DebugTest, BreakpointListAndHooks)
{
    ASSERT_TRUE(Debug_AddBreakpoint(BREAK_READ, 1, 2, Debug_TestRecord));
    ASSERT_TRUE(Debug_AddBreakpoint(BREAK_WRITE, 3, 4, Debug_TestRecord));
    ASSERT_TRUE(Debug_AddBreakpoint(BREAK_READ | BREAK_PC_SAME, 5, 6, Debug_TestRecord));
    EXPECT_EQ(cpuState.readHook, Debug_ReadHook);
    // Three breakpoints occupy indexes 0 to 2, so 5, 3 and -1 must each be refused.
    EXPECT_FALSE(Debug_DeleteBreakpoint(5));
    EXPECT_FALSE(Debug_SetBreakpoint(3, 0, 0, 0, nullptr));
    EXPECT_FALSE(Debug_GetBreakpoint(-1, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(Debug_SetBreakpoint(1, BREAK_READ, 7, 8, Debug_TestRecord));
    ASSERT_TRUE(Debug_DeleteBreakpoint(2));      // the tail
    ASSERT_TRUE(Debug_AddBreakpoint(BREAK_WRITE, 9, 10, Debug_TestRecord));
    ASSERT_TRUE(Debug_DeleteBreakpoint(0));      // the head
    // Static because the lambda is passed as a plain function pointer and so cannot capture a
    // local.
    static std::vector<uint32_t> firsts;
    firsts.clear();
    Debug_ForEachBreakpoint([](uint32_t, uint32_t first, uint32_t, BreakpointCallback) {
        firsts.push_back(first);
    });
    // The first addresses go 1,3,5, then 1,7,5 after the change, 1,7 without the tail, 1,7,9 after
    // the addition and 7,9 without the head. Adding right after removing the tail shows that the
    // tail pointer had moved back.
    EXPECT_EQ(firsts, (std::vector<uint32_t>{7, 9}));
    // The last breakpoint gone with the step hook set: hooked loop, no preview hooks.
    Debug_SetStepHook(Debug_TestStep);
    ASSERT_TRUE(Debug_DeleteBreakpoint(0));
    ASSERT_TRUE(Debug_DeleteBreakpoint(0));
    // With no breakpoints left, the step function is installed directly and the read and write
    // previews are gone.
    EXPECT_EQ(cpuState.instructionHook, Debug_TestStep);
    EXPECT_EQ(cpuState.readHook, nullptr);
    EXPECT_EQ(cpuState.writeHook, nullptr);
    Debug_SetStepHook(nullptr);
    EXPECT_EQ(cpuState.instructionHook, nullptr);
    EXPECT_EQ(BreakpointList.head, nullptr);
    EXPECT_EQ(BreakpointList.tail, nullptr);
}

TEST_F(DebugTest, PeeksPokesAndDumps)
{
    static std::vector<uint32_t> visited;
    visited.clear();
    Debug_PeekRange(0xFFFE, 4, [](uint32_t address, uint8_t) { visited.push_back(address); });
    // The address wraps at 16 bits, so four bytes from $FFFE end at $0001.
    EXPECT_EQ(visited, (std::vector<uint32_t>{0xFFFE, 0xFFFF, 0x0000, 0x0001}));

    // Direct pokes change ROM, and nothing where no page is mapped.
    Debug_Poke(0x9000, 0x77, 1);
    // A last argument of 1 writes into the mapped page itself, which is why even ROM changes; with
    // 0 the write takes the handler's route.
    EXPECT_EQ(TestRig_Peek(0x9000), 0x77);
    uint8_t open = TestRig_Peek(0x4800);
    Debug_Poke(0x4800, 0x12, 1);
    EXPECT_EQ(TestRig_Peek(0x4800), open);
    Debug_Poke(0x0010, 0x34, 0);                 // through the handler
    EXPECT_EQ(InternalRam[0x10], 0x34);

    char dir[] = "/tmp/tolv_debug_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string folder = dir;
    std::string file = folder + "/load.dmp";
    FILE *f = std::fopen(file.c_str(), "wb");
    std::vector<uint8_t> bytes(100, 0xAB);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    // Cleared so that a load wrapping past $FFFF would show up here as $AB. Of the 100 bytes only
    // 16 fit between $FFF0 and $FFFF.
    InternalRam[0] = 0;
    ASSERT_TRUE(Debug_LoadCpuMemory(file.c_str(), 0xFFF0, 1));
    EXPECT_EQ(TestRig_Peek(0xFFF0), 0xAB);
    EXPECT_EQ(TestRig_Peek(0xFFFF), 0xAB);
    EXPECT_EQ(InternalRam[0], 0);                 // stopped after $FFFF

    // A dump of the picture unit's registers reads them without side effects.
    ppuState.status = 0x80;
    // A real read of $2002 would clear both bit 7 of the status and this toggle, so both are set
    // before the dump.
    ppuState.writeToggle = 1;
    std::string dump = folder + "/ppu.dmp";
    ASSERT_TRUE(Debug_DumpCpuMemory(dump.c_str(), 0x2000, 0x2007));
    std::string text;
    ASSERT_TRUE(Test_ReadFile(dump, &text));
    EXPECT_EQ(text.size(), 8u);
    EXPECT_EQ(ppuState.status & 0x80, 0x80);
    EXPECT_EQ(ppuState.writeToggle, 1);
    std::string patterns = folder + "/chr.dmp";
    ASSERT_TRUE(Debug_DumpPatternMemory(patterns.c_str(), 0x3FF0, 0x3FFF));
    ASSERT_TRUE(Test_ReadFile(patterns, &text));
    ASSERT_EQ(text.size(), 16u);
    // Pattern addresses wrap at 8 KiB: $3FF0 & $1FFF is $1FF0.
    EXPECT_EQ(uint8_t(text[0]), TestRig_PatternByte(0x1FF0));
    // Files that cannot be written or read change nothing and say so to the caller.
    EXPECT_FALSE(Debug_DumpCpuMemory((folder + "/missing/x.dmp").c_str(), 0, 15));
    EXPECT_FALSE(Debug_DumpPatternMemory((folder + "/missing/x.dmp").c_str(), 0, 15));
    EXPECT_FALSE(Debug_LoadCpuMemory((folder + "/missing.dmp").c_str(), 0, 0));
    std::string command = "rm -rf " + folder;
    ASSERT_EQ(std::system(command.c_str()), 0);
}

TEST_F(DebugTest, DisassembledLines)
{
    // In the indexed and indirect rows the part after @ is the effective address, and a value
    // follows it only for loads. LDA $10,X with X = 5 gives $0015, which holds $3C. An opcode
    // without a mnemonic becomes a one-byte .db line.
    struct Case {
        std::initializer_list<uint8_t> bytes;
        uint8_t x;
        const char *line;
    } cases[] = {
        {{0xA9, 0x05}, 0, "A9 05    LDA #$05"},
        {{0x8D, 0x00, 0x20}, 0, "8D 00 20 STA $2000"},
        {{0x8D, 0x07, 0x20}, 0, "8D 07 20 STA $2007"},
        {{0x9D, 0x07, 0x20}, 1, "9D 07 20 STA $2007,X  @ $2008"},
        {{0xB5, 0x10}, 5, "B5 10    LDA $10,X    @ $0015 = $3C"},
        {{0xA5, 0x15}, 0, "A5 15    LDA $15    @ $0015 = $3C"},
        {{0x85, 0x15}, 0, "85 15    STA $15"},
        {{0xEA}, 0, "EA       NOP"},
        {{0x02}, 0, "02       .db $02"},
        {{0x6C, 0xFF, 0x04}, 0, "6C FF 04 JMP ($04FF) $1234"},
        {{0xB1, 0x20}, 0, "B1 20    LDA ($20),Y  @ $0150 = $99"},
        {{0xEB, 0x01}, 0, "EB 01    SBC #$01"},
    };
    Ram(0x15, {0x3C});
    Ram(0x4FF, {0x34});
    Ram(0x500, {0x12});                          // the indirect target's high byte, with carry
    // The pointer at $20 is stored low byte first, giving $0150; Y is 0, so the load reads the $99
    // placed there.
    Ram(0x20, {0x50, 0x01});
    Ram(0x150, {0x99});
    for (const Case &c : cases) {
        Ram(0x600, c.bytes);
        uint32_t next;
        EXPECT_EQ(Line(0x600, &next, c.x), c.line);
        EXPECT_EQ(next, 0x600 + c.bytes.size());
    }
    // Reading a register shows its byte without its side effect.
    ppuState.status = 0x80;
    Ram(0x600, {0xAD, 0x02, 0x20});
    EXPECT_EQ(Line(0x600).substr(0, 30), "AD 02 20 LDA $2002  @ $2002 = ");
    EXPECT_EQ(ppuState.status & 0x80, 0x80);
    // Branch targets wrap in 16 bits; the last address takes its operand from $0000.
    Ram(0x000, {0xD0, 0x80});
    // The offset counts from the following instruction: $0000 + 2 - 128 is $FF82. In the case
    // after it, $FFF0 + 2 + 127 passes the top and becomes $0071.
    EXPECT_EQ(Line(0x0000), "D0 80    BNE $FF82");
    Debug_Poke(0xFFF0, 0xD0, 1);
    Debug_Poke(0xFFF1, 0x7F, 1);
    EXPECT_EQ(Line(0xFFF0), "D0 7F    BNE $0071");
    Debug_Poke(0xFFFF, 0xAD, 1);
    Ram(0x000, {0x02, 0x20});
    uint32_t next;
    EXPECT_EQ(Line(0xFFFF, &next).substr(0, 18), "AD 02 20 LDA $2002");
    EXPECT_EQ(next, 0x0002u);
}

TEST_F(DebugTest, EveryOpcodeFitsItsBufferAndCutsSafely)
{
    int documented = 0;
    for (int opcode = 0; opcode < 256; opcode++) {
        // With the opcode at $FFFE, a three-byte instruction takes its last byte from $0000, so
        // the loop covers the wrap as well.
        Debug_Poke(0xFFFE, uint8_t(opcode), 1);
        char line[38];
        Debug_Disassemble(&cpuState, 0xFFFE, line, sizeof line);
        EXPECT_LE(std::strlen(line), 37u) << opcode;
        documented += std::strstr(line, ".db") == nullptr;
        char small[8];
        Debug_Disassemble(&cpuState, 0xFFFE, small, sizeof small);
        // A buffer of 8 holds seven characters and the terminator, and those seven must match the
        // start of the full line.
        EXPECT_EQ(std::strncmp(small, line, 7), 0) << opcode;
    }
    // The 151 official opcodes plus $EB, which is shown as SBC.
    EXPECT_EQ(documented, 152);
}

} // namespace
