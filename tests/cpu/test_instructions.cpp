// Instruction semantics: the exact bus accesses (dummy reads, double writes, what the fast
// loop keeps off the bus), cycle counts, and the results of the arithmetic and
// undocumented opcodes nestest does not reach.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cpu_rig.h"

using namespace cpurig;

// Every access that reaches the bus tables, as "R1234" and "W1234=5A".
static std::string accessLog;
// The handlers that were in the bus tables before logging was installed, one per address, so that
// a logged access still reaches the real RAM, program image or open bus.
static ReadHandler loggedReaders[0x10000];
static WriteHandler loggedWriters[0x10000];

// Forwards the read to the saved handler, then appends its address to the log. The separating
// space is added only when the log already holds an entry, because the tests compare the finished
// string exactly, for example "R8000 R8001".
static uint8_t Log_Read(uint32_t address)
{
    // This must go through the saved table: BusReadTable now points back to this function and
    // would recurse without end.
    uint8_t v = loggedReaders[address](address);
    char entry[16];
    std::snprintf(entry, sizeof entry, "%sR%04X", accessLog.empty() ? "" : " ", address);
    accessLog += entry;
    return v;
}

// Logs address and value before forwarding, so both writes of a read-modify-write instruction
// appear in order: INC $2000 gives "W2000=20 W2000=21".
static void Log_Write(uint32_t address, uint8_t value)
{
    char entry[16];
    std::snprintf(entry, sizeof entry, "%sW%04X=%02X", accessLog.empty() ? "" : " ", address,
                  value);
    accessLog += entry;
    loggedWriters[address](address, value);
}

// Puts the loggers in front of the whole address space. It needs tables that do not hold the
// loggers yet, which is why Step_Run powers the machine first; otherwise the loggers would be
// saved as their own targets and call themselves forever.
static void Log_Install(void)
{
    // Both copies must come before the mapping below, which overwrites the handlers being saved.
    std::memcpy(loggedReaders, BusReadTable, sizeof loggedReaders);
    std::memcpy(loggedWriters, BusWriteTable, sizeof loggedWriters);
    Bus_MapReader(0x0000, 0xFFFF, Log_Read);
    Bus_MapWriter(0x0000, 0xFFFF, Log_Write);
}

// Does nothing: installing it is what selects the hooked loop. With the read and write hooks left
// null there is no preview pass, so the log shows each access once.
static void Log_NoteInstruction(CpuState *state)
{
    (void)state;
}

// Starting state for one instruction. The tables fill it by position, so the register order a, x,
// y, p, s must not change.
struct StepSetup {
    uint16_t pc;
    std::vector<uint8_t> code;
    uint8_t a, x, y, p, s;
};

// An extra byte for Step_PokeMemory to place in RAM, passed through globals. Address 0 means none,
// so $0000 itself cannot be chosen. The values stay in force for later Step_Run calls, so a test
// that sets them must zero the address when it is done.
static uint16_t resultPokeAddress;
static uint8_t resultPokeValue;

// Writes straight into the RAM array, so nothing here passes through the bus tables. It has to run
// after Rig_Power and before the code is placed.
static void Step_PokeMemory(void)
{
    // The pointer at $FF/$00 leads to $3000 and the one at $40/$41 to $2FFF (unmapped:
    // open bus); $0100 would give a wrong high byte for the first.
    InternalRam[0xFF] = 0x00;
    // Also serves JMP ($10FF): $10FF and $1000 are mirrors of $00FF and $0000, so the low byte $00
    // and high byte $30 give $3000.
    InternalRam[0x00] = 0x30;
    // With Y = 1 this pointer crosses a page: $2FFF + 1 is $3000, after a dummy read at $2F00.
    // Nothing answers at either address, so the pointer's high byte $2F stays on the bus, and DCP
    // reads $2F at $3000, writes it back, then writes $2E.
    InternalRam[0x40] = 0xFF;
    InternalRam[0x41] = 0x2F;
    // RTS with S = $FE pulls its high byte from here after wrapping: $34 from $01FF and $40 from
    // $0100 make $4034, and execution resumes at $4035.
    InternalRam[0x100] = 0x40;
    // Comes last so that a case's own byte wins over the common ones.
    if (resultPokeAddress)
        InternalRam[resultPokeAddress & 0x7FF] = resultPokeValue;
}

// Places the code at its address (RAM or program image) and the registers, then runs
// exactly one instruction (a budget of 0 plus one dot's credit buys one) with every bus
// access logged. Returns the cycles it took.
static int Step_Run(const StepSetup &setup, bool hooked)
{
    // Each run starts from a newly powered machine, so cases do not depend on their order. The BRK
    // result case also relies on what this leaves in the vector at $FFFE, since it expects to land
    // on $EAEA.
    Rig_Power({});
    cpuState.pendingInterrupts = 0;          // no reset sequence
    Step_PokeMemory();
    for (size_t n = 0; n < setup.code.size(); n++) {
        // RAM addresses are folded onto the 2 KB array: the branch case at $10FD has its bytes
        // stored at $00FD and $00FE, while the processor still fetches them from $10FD and $10FE.
        uint32_t address = uint32_t(setup.pc + n) & 0xFFFF;
        if (address >= 0x8000)
            prg[address - 0x8000] = setup.code[n];
        else
            InternalRam[address & 0x7FF] = setup.code[n];
    }
    cpuState.pc = setup.pc;
    cpuState.a = setup.a;
    cpuState.x = setup.x;
    cpuState.y = setup.y;
    cpuState.p = setup.p;
    cpuState.s = setup.s;
    // One dot is worth 16 units and a cycle costs 48. Cpu_Run(1) therefore starts with 16, and a
    // 4-cycle load leaves 16 - 192 = -176, which ends the slice after that one instruction.
    // Leftover credit here could let a second instruction run.
    cpuState.budget = 0;
    // A jam leaves 255 here, so the field is cleared before each case.
    cpuState.extraCycles = 0;
    Log_Install();
    if (hooked)
        Cpu_SetHooks(Log_NoteInstruction, nullptr, nullptr);
    // Emptied just before the run so that the log holds only what the instruction itself does.
    accessLog.clear();
    int32_t before = cpuTimestamp;
    Cpu_Run(1);
    int32_t cycles = cpuTimestamp - before;
    // Unhooks so that the next run can use the fast loop. Registers, RAM and accessLog are left as
    // they are for the caller to inspect.
    Cpu_SetHooks(nullptr, nullptr, nullptr);
    return cycles;
}

// One instruction with its expected bus traffic and cycles. For LDA $12F0,X with X = $20 the low
// byte wraps first, giving a dummy read at $1210, then the real one at $1310, and 5 cycles instead
// of 4.
struct AccessCase {
    const char *what;
    StepSetup setup;
    // Zero page and stack data are missing from this list because the fast loop goes to RAM
    // directly: INC $10 shows only its two fetches here, while the hooked list adds R0010 and
    // W0010=01.
    const char *fast;                        // accesses in the fast loop
    const char *hooked;                      // in the hooked loop; null: the same
    // Shared by both loops: bypassing the bus must not change the timing.
    int cycles;
};

// clang-format off
static const AccessCase AccessCases[] = {
    { "LDA abs,X crossing a page",  {0x8000, {0xBD, 0xF0, 0x12}, 0, 0x20, 0, 0x20, 0xFD},
      "R8000 R8001 R8002 R1210 R1310", nullptr, 5 },
    { "LDA abs,X within the page",  {0x8000, {0xBD, 0xF0, 0x12}, 0, 0x0F, 0, 0x20, 0xFD},
      "R8000 R8001 R8002 R12FF", nullptr, 4 },
    { "LDA abs,X wrapping at $FFFF", {0x8000, {0xBD, 0xF0, 0xFF}, 0, 0x20, 0, 0x20, 0xFD},
      "R8000 R8001 R8002 RFF10 R0010", nullptr, 5 },
    { "STA abs,X always reads first", {0x8000, {0x9D, 0x00, 0x12}, 0x77, 0x0F, 0, 0x20, 0xFD},
      "R8000 R8001 R8002 R120F W120F=77", nullptr, 5 },
    { "STA abs,X crossing",         {0x8000, {0x9D, 0xF0, 0x12}, 0x77, 0x20, 0, 0x20, 0xFD},
      "R8000 R8001 R8002 R1210 W1310=77", nullptr, 5 },
    { "INC abs writes old then new", {0x8000, {0xEE, 0x00, 0x20}, 0, 0, 0, 0x20, 0xFD},
      "R8000 R8001 R8002 R2000 W2000=20 W2000=21", nullptr, 6 },
    { "INC zp: one read, one write", {0x8000, {0xE6, 0x10}, 0, 0, 0, 0x20, 0xFD},
      "R8000 R8001", "R8000 R8001 R0010 W0010=01", 5 },
    { "DCP (zp),Y is read-modify-write", {0x8000, {0xD3, 0x40}, 0, 0, 0x01, 0x20, 0xFD},
      "R8000 R8001 R2F00 R3000 W3000=2F W3000=2E",
      "R8000 R8001 R0040 R0041 R2F00 R3000 W3000=2F W3000=2E", 8 },
    { "JMP ($10FF) wraps in the page", {0x8000, {0x6C, 0xFF, 0x10}, 0, 0, 0, 0x20, 0xFD},
      "R8000 R8001 R8002 R10FF R1000", nullptr, 5 },
    { "LDA ($FF),Y pointer wraps",  {0x8000, {0xB1, 0xFF}, 0, 0, 0, 0x20, 0xFD},
      "R8000 R8001 R3000", "R8000 R8001 R00FF R0000 R3000", 5 },
    { "LDA ($FE,X) pointer wraps",  {0x8000, {0xA1, 0xFE}, 0, 1, 0, 0x20, 0xFD},
      "R8000 R8001 R3000", "R8000 R8001 R00FF R0000 R3000", 6 },
    { "LDA ($40),Y crossing",       {0x8000, {0xB1, 0x40}, 0, 0, 0x01, 0x20, 0xFD},
      "R8000 R8001 R2F00 R3000", "R8000 R8001 R0040 R0041 R2F00 R3000", 6 },
    { "branch not taken: offset unread", {0x8000, {0xD0, 0x05}, 0, 0, 0, 0x22, 0xFD},
      "R8000", nullptr, 2 },
    { "branch taken in the page",   {0x8000, {0xD0, 0x05}, 0, 0, 0, 0x20, 0xFD},
      "R8000 R8001", nullptr, 3 },
    { "branch taken across a page", {0x10FD, {0xD0, 0x05}, 0, 0, 0, 0x20, 0xFD},
      "R10FD R10FE", nullptr, 4 },
    { "NOP zp: operand unread",     {0x8000, {0x04, 0x44}, 0, 0, 0, 0x20, 0xFD},
      "R8000", nullptr, 3 },
    { "NOP abs reads the address",  {0x8000, {0x0C, 0x34, 0x12}, 0, 0, 0, 0x20, 0xFD},
      "R8000 R8001 R8002 R1234", nullptr, 4 },
    { "NOP abs,X crossing",         {0x8000, {0x1C, 0xF0, 0x12}, 0, 0x20, 0, 0x20, 0xFD},
      "R8000 R8001 R8002 R1210 R1310", nullptr, 5 },
    { "SHA abs,Y stores A&X&(H+1)", {0x8000, {0x9F, 0xF0, 0x12}, 0xFF, 0xFF, 0x20, 0x20, 0xFD},
      "R8000 R8001 R8002 R1210 W1310=13", nullptr, 5 },
    { "SHA abs,Y with H=$FF stores 0", {0x8000, {0x9F, 0x00, 0xFF}, 0xFF, 0xFF, 0x20, 0x20, 0xFD},
      "R8000 R8001 R8002 RFF20 WFF20=00", nullptr, 5 },
    { "SHX abs,Y",                  {0x8000, {0x9E, 0xF0, 0x12}, 0, 0xFF, 0x20, 0x20, 0xFD},
      "R8000 R8001 R8002 R1210 W1310=13", nullptr, 5 },
    { "SHY abs,X",                  {0x8000, {0x9C, 0xF0, 0x12}, 0, 0x20, 0xFF, 0x20, 0xFD},
      "R8000 R8001 R8002 R1210 W1310=13", nullptr, 5 },
    { "SHA (zp),Y",                 {0x8000, {0x93, 0x40}, 0xFF, 0xFF, 0x01, 0x20, 0xFD},
      "R8000 R8001 R2F00 W3000=30", "R8000 R8001 R0040 R0041 R2F00 W3000=30", 6 },
    { "TAS abs,Y",                  {0x8000, {0x9B, 0xF0, 0x12}, 0x0F, 0xFF, 0x20, 0x20, 0xFD},
      "R8000 R8001 R8002 R1210 W1310=03", nullptr, 5 },
    { "JSR: no dummy reads",        {0x8000, {0x20, 0x00, 0x90}, 0, 0, 0, 0x20, 0xFD},
      "R8000 R8001 R8002", "R8000 R8001 W01FD=80 W01FC=02 R8002", 6 },
    { "RTS with S=$FE wraps",       {0x8000, {0x60}, 0, 0, 0, 0x20, 0xFE},
      "R8000", "R8000 R01FF R0100", 6 },
    { "PHP",                        {0x8000, {0x08}, 0, 0, 0, 0x04, 0xFF},
      "R8000", "R8000 W01FF=34", 3 },
    { "BRK",                        {0x8000, {0x00, 0xEA}, 0, 0, 0, 0x20, 0xFD},
      "R8000 RFFFE RFFFF", "R8000 W01FD=80 W01FC=02 W01FB=30 RFFFE RFFFF", 7 },
    { "jam",                        {0x8000, {0x02}, 0, 0, 0, 0x20, 0xFD},
      "R8000", nullptr, 257 },
};
// clang-format on

class Accesses : public testing::TestWithParam<AccessCase> {};


// Runs the case in the fast loop, then in the hooked one. Step_Run rebuilds the whole state, so
// the second pass sees nothing of the first.
TEST_P(Accesses, BusSequenceAndCycles)
{
    const AccessCase &c = GetParam();
    for (int hooked = 0; hooked < 2; hooked++) {
        int cycles = Step_Run(c.setup, hooked != 0);
        const char *expected = hooked && c.hooked ? c.hooked : c.fast;
        EXPECT_EQ(accessLog, expected) << c.what << (hooked ? " (hooked loop)" : " (fast loop)");
        EXPECT_EQ(cycles, c.cycles) << c.what;
    }
}

// No name generator is given, so the cases are numbered: their descriptions contain spaces and
// punctuation, which test names do not allow. The description appears in the failure message
// instead.
INSTANTIATE_TEST_SUITE_P(Cpu, Accesses, testing::ValuesIn(AccessCases));

// One instruction with the state it must leave behind. Y is not compared.
struct ResultCase {
    const char *what;
    StepSetup setup;
    uint16_t pokeAddress;                    // 0: none (after the common pokes)
    uint8_t pokeValue;
    // Expected registers. P is compared as a whole byte, so flags that should stay untouched are
    // checked too: $7F + $01 gives $80 and sets N and V, turning P from $20 into $E0.
    uint8_t a, x, p, s;
    // Wider than 16 bits so that -1 cannot be mistaken for an address; memoryAddress works the
    // same way, which leaves $0000 usable.
    int32_t pc;                              // -1: not checked
    int32_t memoryAddress;                   // -1: not checked
    uint8_t memoryValue;
};

// clang-format off
static const ResultCase ResultCases[] = {
    // what                               pc      code                a     x     y  p     s       poke          a     x     p     s     pc      memory
    { "ADC overflow into the sign",       {0x8000, {0x69, 0x01},      0x7F, 0,    0, 0x20, 0xFD}, 0, 0,          0x80, 0,    0xE0, 0xFD, 0x8002, -1, 0 },
    { "SBC borrow",                       {0x8000, {0xE9, 0x01},      0x00, 0,    0, 0x21, 0xFD}, 0, 0,          0xFF, 0,    0xA0, 0xFD, 0x8002, -1, 0 },
    { "ADC ignores decimal mode",         {0x8000, {0x69, 0x09},      0x09, 0,    0, 0x28, 0xFD}, 0, 0,          0x12, 0,    0x28, 0xFD, -1, -1, 0 },
    { "PLP takes all eight bits",         {0x8000, {0x28},            0,    0,    0, 0x20, 0xFD}, 0x01FE, 0xFF,  0,    0,    0xFF, 0xFE, -1, -1, 0 },
    { "CMP keeps V",                      {0x8000, {0xC9, 0x80},      0x7F, 0,    0, 0x60, 0xFD}, 0, 0,          0x7F, 0,    0xE0, 0xFD, -1, -1, 0 },
    { "BIT takes N and V from memory",    {0x8000, {0x24, 0x10},      0x00, 0,    0, 0x20, 0xFD}, 0x0010, 0xC0,  0,    0,    0xE2, 0xFD, -1, -1, 0 },
    { "TXS sets no flags",                {0x8000, {0x9A},            0,    0,    0, 0x20, 0xFD}, 0, 0,          0,    0,    0x20, 0x00, -1, -1, 0 },
    { "ANE uses the constant $EE",        {0x8000, {0x8B, 0xFF},      0x00, 0xFF, 0, 0x20, 0xFD}, 0, 0,          0xEE, 0xFF, 0xA0, 0xFD, -1, -1, 0 },
    { "LXA uses the constant $EE",        {0x8000, {0xAB, 0xFF},      0x11, 0,    0, 0x20, 0xFD}, 0, 0,          0xFF, 0xFF, 0xA0, 0xFD, -1, -1, 0 },
    { "ANC copies N into C",              {0x8000, {0x0B, 0x80},      0xFF, 0,    0, 0x20, 0xFD}, 0, 0,          0x80, 0,    0xA1, 0xFD, -1, -1, 0 },
    { "ANC (2B)",                         {0x8000, {0x2B, 0x7F},      0xFF, 0,    0, 0x21, 0xFD}, 0, 0,          0x7F, 0,    0x20, 0xFD, -1, -1, 0 },
    { "ALR",                              {0x8000, {0x4B, 0x03},      0xFF, 0,    0, 0x20, 0xFD}, 0, 0,          0x01, 0,    0x21, 0xFD, -1, -1, 0 },
    { "ARR with carry in",                {0x8000, {0x6B, 0xFF},      0xC0, 0,    0, 0x21, 0xFD}, 0, 0,          0xE0, 0,    0xA1, 0xFD, -1, -1, 0 },
    { "ARR sets V from bits 6 and 7",     {0x8000, {0x6B, 0xFF},      0x40, 0,    0, 0x20, 0xFD}, 0, 0,          0x20, 0,    0x60, 0xFD, -1, -1, 0 },
    { "SBX borrow",                       {0x8000, {0xCB, 0x01},      0xF0, 0x0F, 0, 0x20, 0xFD}, 0, 0,          0xF0, 0xFF, 0xA0, 0xFD, -1, -1, 0 },
    { "SBX keeps V",                      {0x8000, {0xCB, 0x03},      0x05, 0x07, 0, 0x60, 0xFD}, 0, 0,          0x05, 0x02, 0x61, 0xFD, -1, -1, 0 },
    { "LAS",                              {0x8000, {0xBB, 0x00, 0x03}, 0,   0,    0, 0x20, 0xF0}, 0x0300, 0x3C,  0x30, 0x30, 0x20, 0x30, -1, -1, 0 },
    { "TAS sets S to A&X",                {0x8000, {0x9B, 0x00, 0x03}, 0x3C, 0xF0, 0, 0x20, 0xFD}, 0, 0,         0x3C, 0xF0, 0x20, 0x30, -1, 0x0300, 0x00 },
    { "JMP ($10FF) high byte from $1000", {0x8000, {0x6C, 0xFF, 0x10}, 0,   0,    0, 0x20, 0xFD}, 0, 0,          0,    0,    0x20, 0xFD, 0x3000, -1, 0 },
    { "RTS with S=$FE",                   {0x8000, {0x60},            0,    0,    0, 0x20, 0xFE}, 0x01FF, 0x34,  0,    0,    0x20, 0x00, 0x4035, -1, 0 },
    { "JSR pushes its last byte",         {0x8000, {0x20, 0x00, 0x90}, 0,   0,    0, 0x20, 0xFD}, 0, 0,          0,    0,    0x20, 0xFB, 0x9000, 0x01FC, 0x02 },
    { "BRK pushes P|$30 and sets I",      {0x8000, {0x00, 0xEA},      0,    0,    0, 0x01, 0xFD}, 0, 0,          0,    0,    0x05, 0xFA, 0xEAEA, 0x01FB, 0x31 },
    { "PHP pushes P|$30",                 {0x8000, {0x08},            0,    0,    0, 0x04, 0xFF}, 0, 0,          0,    0,    0x04, 0xFE, -1, 0x01FF, 0x34 },
    { "jam stays on the opcode",          {0x8000, {0x02},            0,    0,    0, 0x20, 0xFD}, 0, 0,          0,    0,    0x20, 0xFD, 0x8000, -1, 0 },
};
// clang-format on

class Results : public testing::TestWithParam<ResultCase> {};

// Checks results only; the cycle count returned by Step_Run is ignored because the Accesses cases
// cover timing.
TEST_P(Results, RegistersFlagsAndMemory)
{
    const ResultCase &c = GetParam();
    for (int hooked = 0; hooked < 2; hooked++) {
        // Must be set before Step_Run, which applies the poke while it prepares the machine.
        resultPokeAddress = c.pokeAddress;
        resultPokeValue = c.pokeValue;
        Step_Run(c.setup, hooked != 0);
        const char *loop = hooked ? " (hooked loop)" : " (fast loop)";
        EXPECT_EQ(cpuState.a, c.a) << c.what << loop;
        EXPECT_EQ(cpuState.x, c.x) << c.what << loop;
        EXPECT_EQ(cpuState.p, c.p) << c.what << loop;
        EXPECT_EQ(cpuState.s, c.s) << c.what << loop;
        if (c.pc >= 0) {
            EXPECT_EQ(cpuState.pc, c.pc) << c.what << loop;
        }
        if (c.memoryAddress >= 0) {
            // Looks in the RAM array itself, where a stack push ends up in either loop. BRK with P
            // = $01 must leave $31 at $01FB.
            EXPECT_EQ(InternalRam[c.memoryAddress & 0x7FF], c.memoryValue) << c.what << loop;
        }
    }
    // Without this, the last case's byte would also be poked into the machines of later tests in
    // the same process.
    resultPokeAddress = 0;
}

INSTANTIATE_TEST_SUITE_P(Cpu, Results, testing::ValuesIn(ResultCases));

// Covers two effects that the Results table does not compare, in the fast loop only.
TEST(Instructions, BrkSetsTheMaskAtOnceAndJamSetsTheFlag)
{
    Step_Run({0x8000, {0x00, 0xEA}, 0, 0, 0, 0x20, 0xFD}, false);
    EXPECT_EQ(cpuState.pAtFetch & FLAG_I, FLAG_I);
    Step_Run({0x8000, {0x02}, 0, 0, 0, 0x20, 0xFD}, false);
    EXPECT_EQ(cpuState.jammed, 1);
}

// The data-bus latch after instructions whose last read is unusual.
TEST(Instructions, DataBusHoldsTheLastByteRead)
{
    Step_Run({0x8000, {0x04, 0x44}, 0, 0, 0, 0x20, 0xFD}, false);
    // The operand $44 differs from the opcode, so a stray operand fetch would show up here.
    EXPECT_EQ(cpuState.dataBus, 0x04);       // NOP zp never reads its operand
    InternalRam[0x234] = 0x66;
    // Step_Run powers the machine before it runs, so the byte has to be supplied through the poke.
    // $1234 & $7FF is $0234, the RAM cell behind the mirror.
    resultPokeAddress = 0x0234;
    resultPokeValue = 0x66;
    Step_Run({0x8000, {0x0C, 0x34, 0x12}, 0, 0, 0, 0x20, 0xFD}, false);
    EXPECT_EQ(cpuState.dataBus, 0x66);       // NOP abs reads $1234 (a RAM mirror)
    resultPokeAddress = 0;
    // LDA $4800: nothing answers, so A gets the operand's high byte from the bus.
    Step_Run({0x8000, {0xAD, 0x00, 0x48}, 0, 0, 0, 0x20, 0xFD}, false);
    EXPECT_EQ(cpuState.a, 0x48);
    // A write never changes the latch: STA $4800 leaves the high operand byte there.
    Step_Run({0x8000, {0x8D, 0x00, 0x48}, 0x99, 0, 0, 0x20, 0xFD}, false);
    // A holds $99, so a latch that followed writes would read $99 instead of $48.
    EXPECT_EQ(cpuState.dataBus, 0x48);
}

// Every opcode that does not change the flow of control advances pc by its length (as
// the trace formatter lays out its bytes) and costs its base cycles, with operands
// chosen so that no index crosses a page.
TEST(Instructions, EveryOpcodeHasItsLengthAndBaseCycles)
{
    for (int opcode = 0; opcode < 256; opcode++) {
        // Leaves out the eight conditional branches, BRK, JSR, RTI, RTS, both JMPs and the twelve
        // jams, for which pc does not simply move past the instruction. $82, $C2 and $E2 share a
        // column with some jams but are two-byte NOPs, so they are tested.
        bool flow = (opcode & 0x1F) == 0x10 || opcode == 0x00 || opcode == 0x20 ||
                    opcode == 0x40 || opcode == 0x60 || opcode == 0x4C || opcode == 0x6C ||
                    ((opcode & 0x1F) == 0x12) || opcode == 0x02 || opcode == 0x22 ||
                    opcode == 0x42 || opcode == 0x62;
        if (flow)
            continue;
        // With X and Y zero, absolute operands mean $0210 and zero page ones $10, so reads and
        // writes land in RAM and indexing adds nothing to the address.
        StepSetup setup = {0x8000, {uint8_t(opcode), 0x10, 0x02}, 0, 0, 0, 0x20, 0xFD};
        // This machine only serves the trace formatter; Step_Run powers a new one before executing
        // the opcode.
        Rig_Power({});
        cpuState.pc = 0x8000;
        char line[128];
        prg[0] = setup.code[0];
        prg[1] = setup.code[1];
        prg[2] = setup.code[2];
        Cpu_FormatTrace(line, sizeof line, 0);
        // In the trace line the second and third instruction bytes start at columns 9 and 12, and
        // a blank there means the byte is absent. $AD fills both, giving 3; a one-byte opcode
        // fills neither, giving 1.
        int length = 1 + (line[9] != ' ') + (line[12] != ' ');
        int cycles = Step_Run(setup, false);
        EXPECT_EQ(cpuState.pc, 0x8000 + length) << std::hex << "opcode " << opcode;
        EXPECT_EQ(cycles, CPU_CYCLE_TABLE[opcode]) << std::hex << "opcode " << opcode;
    }
}
