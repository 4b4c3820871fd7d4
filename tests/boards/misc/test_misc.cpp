// The miscellaneous boards (iNES 112, 163, 164, 166, 167, 183, 186, 188, 206, 216) on
// bank-numbered images (every 8 KiB of PRG and every 1 KiB of CHR holds its own bank
// number): one table of writes and the banks they select, each row also brought back
// from a save state; then each board's own port, RAM or counter.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/board_images.h"
#include "boards/board.h"
#include "core/cart.h"
#include "core/driver.h"
#include "core/host.h"
#include "core/ppu/ppu.h"
#include "core/state.h"
#include "cpu/cpu.h"

// With the default sizes there are 32 PRG banks of 8 KiB (0-31) and 128 CHR banks of 1 KiB
// (0-127). The assertions need a void function, and a failed one leaves only this helper, not the
// test that called it. errors[0] is read only when the list is not empty.
static void Misc_Load(int mapper, int prgKiB = 256, int chrKiB = 128)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(prgKiB, chrKiB, mapper)));
    ASSERT_TRUE(headlessHost.errors.empty()) << headlessHost.errors[0];
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. Each call fills a
// buffer of its own, so later writes to the board do not change a state already taken.
static std::vector<uint8_t> Misc_Save(void)
{
    std::vector<uint8_t> state;
    EXPECT_EQ(State_WriteMemory(&state), 1);
    return state;
}

static void Misc_Restore(const std::vector<uint8_t> &state)
{
    ASSERT_EQ(State_ReadMemory(state.data(), state.size(), 1), 1) << headlessHost.messages;
}

// Reads the level of the external line, which stays up until a register write, a state load or
// Cpu_LowerIrq changes it. The loops that call LineIrqHook poll it after each line.
static bool Misc_IrqRaised(void)
{
    return (cpuState.pendingInterrupts & IRQ_SRC_EXTERNAL) != 0;
}

// The order of the writes matters on boards with a command and a data register: on 206, $8000
// picks the register that the following $8001 write fills.
struct MiscWrite {
    uint16_t address;
    uint8_t value;
};

// One row: the writes made after power-on and the bank numbers then read. The list of writes has
// its own length, so it needs no end marker and may be empty, which checks the power-on banks.
struct MiscCase {
    const char *what;
    int mapper;
    std::vector<MiscWrite> writes;
    // The bytes expected at the start of each window, which are the bank numbers themselves. A 32
    // KiB bank n gives 4n to 4n + 3: on 164, low 2 and high 1 make bank $12 = 18, so 72 to 75.
    int prg[4];                              // 8 KiB banks at $8000-$E000
    // On 206 a 2 KiB register drops bit 0 of its value: $2B = 43 gives the pair 42, 43.
    int chr[8];                              // 1 KiB banks; chr[0] -1: not checked
    // Rows that reach bank numbers above 31 need a larger image; the 163 and 164 rows use 1024
    // KiB, which is 128 banks.
    int prgKiB = 256;
};

// clang-format off
static const MiscCase MiscCases[] = {
    // what                                  mapper writes                                 PRG $8000-$E000   CHR $0000-$1C00
    { "216 power-on",                          216, {},                                     {0, 1, 2, 3},     {0, 1, 2, 3, 4, 5, 6, 7} },
    { "216 $8005: PRG 1, CHR 2, any value",    216, {{0x8005, 0x00}},                       {4, 5, 6, 7},     {16, 17, 18, 19, 20, 21, 22, 23} },
    { "216 $FFFE: PRG 0, CHR 7",               216, {{0xFFFE, 0xFF}},                       {0, 1, 2, 3},     {56, 57, 58, 59, 60, 61, 62, 63} },
    { "206 power-on: banks 14, 15 at $C000",   206, {},                                     {0, 0, 14, 15},   {0, 1, 0, 1, 0, 0, 0, 0} },
    { "206 command 0 halves the 2 KiB bank",   206, {{0x8000, 0}, {0x8001, 0x2B}},          {0, 0, 14, 15},   {42, 43, 0, 1, 0, 0, 0, 0} },
    { "206 commands 2-7",                      206, {{0x8000, 2}, {0x8001, 0x7F}, {0x8000, 5}, {0x8001, 9},
                                                     {0x8000, 6}, {0x8001, 0x1C}, {0x8000, 7}, {0x9FFF, 3}},
                                                                                            {12, 3, 14, 15},  {0, 1, 0, 1, 63, 0, 0, 9} },
    { "188 latch 0: bank 7",                   188, {},                                     {14, 15, 14, 15}, {-1} },
    { "188 latch $05: bank 13",                188, {{0x8000, 0x05}},                       {26, 27, 14, 15}, {-1} },
    { "188 latch $15: bank 5",                 188, {{0xC000, 0x15}},                       {10, 11, 14, 15}, {-1} },
    { "112 registers at exact addresses",      112, {{0x8000, 0}, {0xA000, 5}, {0x8000, 1}, {0xA000, 6},
                                                     {0x8000, 2}, {0xA000, 9}, {0x8000, 7}, {0xA000, 33}},
                                                                                            {5, 6, 30, 31},   {8, 9, 0, 1, 0, 0, 0, 33} },
    { "112 ignores $8001 and $A001",           112, {{0x8000, 0}, {0x8001, 5}, {0xA001, 7}},
                                                                                            {0, 0, 30, 31},   {0, 1, 0, 1, 0, 0, 0, 0} },
    { "164 power-on: 32 KiB bank 15",          164, {},                                     {60, 61, 62, 63}, {-1}, 1024 },
    { "164 $5000 low, $5100 high",             164, {{0x5000, 0x02}, {0x5100, 0x01}},       {72, 73, 74, 75}, {-1}, 1024 },
    { "164 ignores $5200",                     164, {{0x5000, 0x01}, {0x5200, 0x01}},       {4, 5, 6, 7},     {-1}, 1024 },
    { "164 $D000 decodes as $5000",            164, {{0xD000, 0x02}},                       {8, 9, 10, 11},   {-1}, 1024 },
    { "163 $5200 is the high register",        163, {{0x5000, 0x01}, {0x5200, 0x01}},       {68, 69, 70, 71}, {-1}, 1024 },
    { "163 ignores $5100",                     163, {{0x5000, 0x03}, {0x5100, 0x01}},       {12, 13, 14, 15}, {-1}, 1024 },
    { "183 PRG P0-P2, CHR nibbles",            183, {{0x8800, 3}, {0xA800, 4}, {0xA000, 5},
                                                     {0xB000, 0x0A}, {0xB004, 0x01}, {0xE00C, 0x02}, {0xE008, 0x07}},
                                                                                            {3, 4, 5, 31},    {0x1A, 0, 0, 0, 0, 0, 0, 0x27} },
    { "186 R1 at $8000, bank 0 at $C000",      186, {{0x4201, 3}},                          {6, 7, 0, 1},     {0, 1, 2, 3, 4, 5, 6, 7} },
    { "166 after power",                       166, {},                                     {0, 1, 14, 15},   {-1} },
    { "167 after power: $C000 bank 32",        167, {},                                     {0, 1, 0, 1},     {-1} },
    { "166 bit 3: a 32 KiB pair",              166, {{0xA000, 0x08}, {0xE000, 0x06}},       {12, 13, 14, 15}, {-1} },
    { "167 bit 3: the pair the other way",     167, {{0xA000, 0x08}, {0xE000, 0x06}},       {14, 15, 12, 13}, {-1} },
    { "166 bit 2: bank 31 at $8000",           166, {{0xA000, 0x04}, {0xC000, 0x03}},       {30, 31, 6, 7},   {-1} },
    { "166 bit 4 XOR gives the high bank",     166, {{0x8000, 0x10}, {0xC000, 0x01}},       {2, 3, 14, 15},   {-1} },
};
// clang-format on

void PrintTo(const MiscCase &row, std::ostream *out)
{
    *out << row.what;
}

class MiscDecode : public testing::TestWithParam<MiscCase> {};

// Checks the same expectations twice: after the row's writes, and after a state load that follows
// writes meant to move the banks away. The second pass shows that the banks are worked out again
// from saved registers.
TEST_P(MiscDecode, WritesSelectBanksThatComeBackFromAState)
{
    const MiscCase &c = GetParam();
    Misc_Load(c.mapper, c.prgKiB);
    for (const MiscWrite &w : c.writes)
        TestRig_Write(w.address, w.value);
    auto expectBanks = [&](const char *when) {
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(TestRig_Peek(uint16_t(0x8000 + 0x2000 * i)), c.prg[i]) << when << " PRG " << i;
        // Rows with {-1} leave the other seven entries at 0, so the whole CHR check has to be
        // skipped, not just the first bank.
        if (c.chr[0] >= 0) {
            for (int i = 0; i < 8; i++)
                EXPECT_EQ(TestRig_PatternByte(uint16_t(0x400 * i)), c.chr[i]) << when << " CHR " << i;
        }
    };
    expectBanks("after the writes");
    std::vector<uint8_t> state = Misc_Save();
    // One list for all the boards, touching their different register addresses with $11; a board
    // ignores those it does not decode.
    for (uint16_t a : {0x4201, 0x5000, 0x5100, 0x5200, 0x8000, 0x8801, 0xA000, 0xA800, 0xB000,
                       0xC000, 0xE000})
        TestRig_Write(a, 0x11);
    // Must follow the $8000 write in the list, so that boards with a command and data pair get
    // their data after a command.
    TestRig_Write(0x8001, 0x11);
    Misc_Restore(state);
    expectBanks("after a state load");
}

INSTANTIATE_TEST_SUITE_P(Misc, MiscDecode, testing::ValuesIn(MiscCases));

// Writing 0 to $5000 starts the transfer from the first byte. Each byte takes ten reads: eight
// data bits from bit 0 up, shown in bit 6, then the parity in bit 0, then one more read.
TEST(Misc, Board216SerialPortSendsBitsParityAndAnEnd)
{
    Misc_Load(216);
    TestRig_Write(0x5000, 0);
    std::vector<int> first;
    for (int i = 0; i < 10; i++)
        first.push_back(TestRig_Read(0x5000));
    // The bits of $10 from bit 0, in bit 6; then the parity of the running sum
    // (8 + 4 + 2 + 1 = 15: odd); then the start of the next byte.
    EXPECT_EQ(first, (std::vector<int>{0, 0, 0, 0, 0x40, 0, 0, 0, 1, 0}));

    // The whole transfer of $80 bytes and the one past the table's end, then $60 for good.
    TestRig_Write(0x5000, 0);
    // reads counts from 1 and includes the read that returns $60; bits gathers the current byte
    // and lastByte keeps the latest complete one.
    int reads = 0, lastByte = -1, bits = 0;
    // The limit ends the loop should $60 never come; the count below then does not match.
    while (reads < 20000) {
        int v = TestRig_Read(0x5000);
        reads++;
        if (v == 0x60)
            break;
        // Reads 1, 11, 21 and so on carry bit 0 of a new byte.
        if (reads % 10 == 1)
            bits = 0;
        // Moves bit 6 of the answer to its place in the byte: for the first byte, $10, the fifth
        // read gives $40, and ($40 >> 6) << 4 = $10. The ninth and tenth reads carry no data and
        // are left out.
        if (reads % 10 >= 1 && reads % 10 <= 8)
            bits |= (v >> 6) << ((reads % 10) - 1);
        if (reads % 10 == 8)
            lastByte = bits;
    }
    // The last byte gives 1289 reads with its parity, and the $60 takes the place of its tenth:
    // 1290.
    EXPECT_EQ(reads, 129 * 10 - 1 + 1) << "129 bytes of ten reads, the last without its step";
    EXPECT_EQ(lastByte, 0) << "the byte after $AA reads 0";
    EXPECT_EQ(TestRig_Read(0x5000), 0x60);

    // A control value with bit 5 or 6 answers ((c << 1) XOR c) & $40 instead, and keeps it.
    TestRig_Write(0x5000, 0x20);
    // ($40 XOR $20) & $40 = $40. The second read shows that reading does not use the answer up.
    EXPECT_EQ(TestRig_Read(0x5000), 0x40);
    EXPECT_EQ(TestRig_Read(0x5000), 0x40);
    TestRig_Write(0x5000, 0x60);
    EXPECT_EQ(TestRig_Read(0x5000), 0x00);   // ($C0 XOR $60) & $40
}

TEST(Misc, Board188AnswersThreeAtWorkRamAddresses)
{
    Misc_Load(188);
    EXPECT_EQ(TestRig_Read(0x6000), 3);
    // A value other than 3, so that a stored write would show in the next read.
    TestRig_Write(0x7123, 0x99);
    EXPECT_EQ(TestRig_Read(0x7123), 3);
}

TEST(Misc, Board112WorkRamAndMirroringSurviveAState)
{
    Misc_Load(112);
    TestRig_Write(0x6000, 0x12);
    TestRig_Write(0x7FFF, 0x34);
    TestRig_Write(0xE000, 1);                // horizontal
    // In horizontal mirroring the first two nametable pages share the first KiB; in vertical
    // mirroring page 1 is the second KiB, as checked further down.
    EXPECT_EQ(NametableMap[1], NametableRam);
    // The value 0 would select vertical mirroring if this address were decoded.
    TestRig_Write(0xE001, 0);                // not a register
    EXPECT_EQ(NametableMap[1], NametableRam);
    std::vector<uint8_t> state = Misc_Save();
    // Both the RAM and the mirroring must differ from the saved state before the load, or the
    // checks after it would prove nothing.
    TestRig_Write(0x6000, 0);
    TestRig_Write(0xE000, 0);
    EXPECT_EQ(NametableMap[1], NametableRam + 1024);
    Misc_Restore(state);
    EXPECT_EQ(TestRig_Read(0x6000), 0x12);
    EXPECT_EQ(TestRig_Read(0x7FFF), 0x34);
    EXPECT_EQ(NametableMap[1], NametableRam);
}

TEST(Misc, Board163RamIsClearedAtPowerAndKeptInStates)
{
    Misc_Load(163);
    TestRig_Write(0x6000, 0x5A);
    TestRig_Write(0x7FFF, 0xA5);
    EXPECT_EQ(TestRig_Read(0x6000), 0x5A);
    std::vector<uint8_t> state = Misc_Save();
    TestRig_Write(0x6000, 0);
    Misc_Restore(state);
    EXPECT_EQ(TestRig_Read(0x6000), 0x5A);
    EXPECT_EQ(TestRig_Read(0x7FFF), 0xA5);
    // The load has just put nonzero bytes at both ends of the RAM, so the zeros read next come
    // from the power-on.
    Core_Power();
    EXPECT_EQ(TestRig_Read(0x6000), 0x00);
    EXPECT_EQ(TestRig_Read(0x7FFF), 0x00);
}

// The counter goes up by one per LineIrqHook call, and the interrupt comes when counter minus
// offset is 238. The hook is called directly, so no picture has to be drawn.
TEST(Misc, Board183LineCounterFiresAtItsOffset)
{
    Misc_Load(183);
    ASSERT_NE(LineIrqHook, nullptr);
    TestRig_Write(0xF00C, 0);                // offset 16
    TestRig_Write(0xF008, 1);                // enabled, counter 0
    int lines = 0;
    // The limit of 300 ends the loop if the interrupt never comes.
    while (!Misc_IrqRaised() && lines < 300) {
        LineIrqHook();
        lines++;
    }
    EXPECT_EQ(lines, 254) << "254 - 16 = 238";

    // With the IRQ pending and the counter set through its nibbles, a state round trip.
    TestRig_Write(0xF000, 0x0C);
    TestRig_Write(0xF004, 0x0E);             // counter $EC; offset 16 stays
    std::vector<uint8_t> state = Misc_Save();
    TestRig_Write(0xF008, 0);                // off, offset 0, IRQ lowered
    EXPECT_FALSE(Misc_IrqRaised());
    Misc_Restore(state);
    EXPECT_TRUE(Misc_IrqRaised());
    // Lowered without touching $F008, since writing 0 there would also clear the offset that the
    // load brought back.
    Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
    LineIrqHook();                           // $ED
    EXPECT_FALSE(Misc_IrqRaised());
    // $ED + 16 = $FD, and 253 - 16 = 237, one short. The loop also passes $EE = 238, where a lost
    // offset would already have fired.
    for (int i = 0; i < 16; i++)
        LineIrqHook();                       // up to $FD
    EXPECT_FALSE(Misc_IrqRaised());
    LineIrqHook();
    EXPECT_TRUE(Misc_IrqRaised()) << "counter $FE - 16 = 238 after the load";

    // $F008 = 0 clears the offset: then 238 itself fires.
    TestRig_Write(0xF008, 0);
    TestRig_Write(0xF000, 0x0D);
    TestRig_Write(0xF004, 0x0E);             // $ED
    // Enabling keeps the counter just set, so one line takes it from $ED to $EE.
    TestRig_Write(0xF008, 1);
    LineIrqHook();
    EXPECT_TRUE(Misc_IrqRaised()) << "$EE = 238";
}

TEST(Misc, Board183MirroringComesBackFromAState)
{
    Misc_Load(183);
    TestRig_Write(0x9800, 1);                // horizontal
    EXPECT_EQ(NametableMap[1], NametableRam);
    std::vector<uint8_t> state = Misc_Save();
    // Value 3 puts page 0 on the second KiB, so the check of page 0 after the load cannot pass on
    // what was left there.
    TestRig_Write(0x9800, 3);
    EXPECT_EQ(NametableMap[0], NametableRam + 1024);
    Misc_Restore(state);
    EXPECT_EQ(NametableMap[0], NametableRam);
    // Page 0 on the first KiB and page 2 on the second together rule out a single-screen layout.
    EXPECT_EQ(NametableMap[2], NametableRam + 1024);
    EXPECT_EQ(TestRig_Peek(0x6000), 0) << "ROM bank 0 at $6000";
}

TEST(Misc, Board186PortsRamAndAllFourWorkRamPages)
{
    Misc_Load(186);
    EXPECT_EQ(TestRig_Read(0x4202), 0x40);
    EXPECT_EQ(TestRig_Read(0x4200), 0x00);
    EXPECT_EQ(TestRig_Read(0x4203), 0x00);
    EXPECT_EQ(TestRig_Read(0x4204), 0xFF);
    TestRig_Write(0x4400, 0x11);
    TestRig_Write(0x4EFF, 0x22);
    EXPECT_EQ(TestRig_Read(0x4400), 0x11);
    EXPECT_EQ(TestRig_Read(0x4EFF), 0x22);

    // Page 3 reaches the last 384 bytes too ($7E80-$7FFF).
    for (int page = 0; page < 4; page++) {
        // The page number sits in bits 6 and 7: page 3 is written as $C0. Each page and address
        // gets its own value, and all are written before any is read back, so two pages sharing
        // memory would show.
        TestRig_Write(0x4200, uint8_t(page << 6));
        TestRig_Write(0x6000, uint8_t(0xA0 + page));
        TestRig_Write(0x7E80, uint8_t(0xB0 + page));
        TestRig_Write(0x7FFF, uint8_t(0xC0 + page));
    }
    // Taken with page 3 selected, the last one of the loop.
    std::vector<uint8_t> state = Misc_Save();
    // Spoils page 3 while it is still mapped; only then does the next write switch to page 0.
    TestRig_Write(0x7FFF, 0);
    TestRig_Write(0x4200, 0);
    TestRig_Write(0x4EFF, 0);
    Misc_Restore(state);
    EXPECT_EQ(TestRig_Read(0x4EFF), 0x22);
    // Has to be read before the loop below writes $4200: $C3 shows that both the selection and the
    // content came back, as page 0 would give $C0.
    EXPECT_EQ(TestRig_Read(0x7FFF), 0xC3) << "page 3 is selected again";
    for (int page = 0; page < 4; page++) {
        TestRig_Write(0x4200, uint8_t(page << 6));
        EXPECT_EQ(TestRig_Read(0x6000), 0xA0 + page) << page;
        EXPECT_EQ(TestRig_Read(0x7E80), 0xB0 + page) << page;
        EXPECT_EQ(TestRig_Read(0x7FFF), 0xC0 + page) << page;
    }
}
