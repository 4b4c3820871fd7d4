// Pirate boards (83, 91, 117, 189, 193, 211, 240, 241, 242, 244, 246) on bank-numbered
// images: register decode, banks and mirroring, the counters, mapper 211's multiplier, DIP
// byte and name tables, and state round trips after a bank switch and with an IRQ pending.

#include <gtest/gtest.h>

#include "boards/legacy.h"
#include "boards/misc/board_case.h"
#include "boards/pirate/irq_case.h"
#include "core/ppu/ppu.h"

// clang-format off
static const BoardCase PirateCases[] = {
    { "83: $25 maps 16 KiB 37 and 47",          83, 1024, 256, {{0x8000, 0x25}},
      {{0x8000, 74}, {0xA000, 75}, {0xC000, 94}, {0xE000, 95}}, -1 },
    { "83: power-on 8 KiB 30 and 31 at $C000",  83,  512, 256, {},
      {{0xC000, 30}, {0xE000, 31}}, -1 },
    { "83: $8300-$8302 8 KiB banks",            83,  512, 256, {{0x8300, 5}, {0x8301, 6}, {0x8302, 7}},
      {{0x8000, 5}, {0xA000, 6}, {0xC000, 7}}, -1 },
    { "83: $B0FF is the mode register too",     83,  512, 256, {{0xB0FF, 0x02}}, {{0x8000, 4}}, -1 },
    { "83: $8313 CHR register 3",               83,  512, 256, {{0x8313, 9}}, {{0x0C00, 9}}, -1 },
    { "83: $8100 3 one-screen high",            83,  512, 256, {{0x8100, 3}}, {}, 0x11 },
    { "83: $8100 1 horizontal",                 83,  512, 256, {{0x8100, 1}}, {}, 0 },
    { "91: CHR at A & $F007, PRG at $7001",     91,  128, 128, {{0x6FF9, 2}, {0x6002, 3}, {0x7001, 9}},
      {{0x0800, 4}, {0x1000, 6}, {0xA000, 9}}, -1 },
    { "117: 8 KiB and 1 KiB banks",            117,  128, 128, {{0x8002, 5}, {0xA007, 12}},
      {{0xC000, 5}, {0x1C00, 12}}, -1 },
    { "189: $4120 and $6100 32 KiB banks",     189,  128, 128, {{0x4120, 0x20}}, {{0x8000, 8}}, -1 },
    { "189: $6100 takes V & 3",                189,  128, 128, {{0x6100, 0x07}}, {{0x8000, 12}}, -1 },
    { "189: command 2 maps 1 KiB at $1000",    189,  128, 128, {{0x8000, 2}, {0x8001, 0x10}},
      {{0x1000, 16}}, -1 },
    { "189: command 1 maps 2 KiB at $0800",    189,  128, 128, {{0x8000, 1}, {0x8001, 0x0B}},
      {{0x0800, 10}, {0x0C00, 11}}, -1 },
    { "189: $A000 1 horizontal",               189,  128, 128, {{0xA000, 1}}, {}, 0 },
    { "193: A & 3 decodes CHR and PRG",        193,  128, 128,
      {{0x6000, 0x08}, {0x6001, 0x0A}, {0x7FFA, 0x0C}, {0x4023, 4}},
      {{0x0000, 8}, {0x0C00, 11}, {0x1000, 10}, {0x1800, 12}, {0x8000, 4}, {0xA000, 13},
       {0xE000, 15}}, -1 },
    { "211: PRG mode 2, 8 KiB banks",          211,  128, 128,
      {{0xD000, 0x02}, {0x8000, 3}, {0x8001, 4}, {0x8002, 5}},
      {{0x8000, 3}, {0xA000, 4}, {0xC000, 5}, {0xE000, 15}}, -1 },
    { "211: PRG mode 1, 16 KiB banks",         211,  128, 128, {{0xD000, 0x01}, {0x8002, 2}, {0x8000, 1}},
      {{0x8000, 2}, {0xA000, 3}, {0xC000, 4}}, -1 },
    { "211: CHR mode 3, 1 KiB banks",          211,  128, 128, {{0xD000, 0x18}, {0x9003, 7}},
      {{0x0C00, 7}}, -1 },
    { "211: CHR mode 2, 2 KiB banks",          211,  128, 128, {{0xD000, 0x10}, {0x9006, 7}},
      {{0x1800, 14}}, -1 },
    { "240: $4020 maps PRG and CHR",           240,  512, 128, {{0x4020, 0x23}, {0x8000, 0x10}},
      {{0x8000, 8}, {0x0000, 24}}, -1 },
    { "241: $8000 maps 32 KiB, $4020 reads $50", 241, 512,  8, {{0x8000, 2}, {0x5000, 0}},
      {{0x8000, 8}, {0x4020, 0x50}, {0x5FFF, 0x50}}, -1 },
    { "242: $8048 maps 32 KiB 9, one-screen high", 242, 512, 8, {{0x8048, 3}}, {{0x8000, 36}}, 0x11 },
    { "242: V 1 horizontal",                   242,  512,   8, {{0x8000, 1}}, {}, 0 },
    { "244: $8067 PRG 2, $80AA CHR 5",         244,  128,  64, {{0x8067, 0xFF}, {0x80AA, 0}},
      {{0x8000, 8}, {0x0000, 40}}, -1 },
    { "246: $6001 PRG, $6006 CHR, $8000 nothing", 246, 128, 128,
      {{0x6001, 7}, {0x6006, 3}, {0x8000, 1}, {0x6800, 0x77}},
      {{0xA000, 7}, {0x1000, 6}, {0x8000, 0}, {0x6800, 0x77}}, -1 },
};
// clang-format on

class PirateBoards : public testing::TestWithParam<BoardCase> {};

TEST_P(PirateBoards, RegistersMapAndSurviveAStateLoad)
{
    BoardCase_Run(GetParam());
}

// Instantiated rows run in the suite Pirate/PirateBoards, while the plain TEST cases below
// register as PirateBoards with the default fixture. A test filter of PirateBoards.* therefore
// picks up only the latter.
INSTANTIATE_TEST_SUITE_P(Pirate, PirateBoards, testing::ValuesIn(PirateCases));

// Returns void because the ASSERT macros leave the function with a bare return. The streamed
// messages are evaluated only on failure, so errors[0] is read only when the list holds an entry.
static void Pirate_Load(int mapper, int prgKiB = 128, int chrKiB = 128)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(prgKiB, chrKiB, mapper))) << headlessHost.messages;
    ASSERT_TRUE(headlessHost.errors.empty()) << headlessHost.errors[0];
}

// The CHR register is written before the mode register, so bank 517 shows that a mode write also
// re-applies CHR banks set earlier. The 0x20 in mode value 0x25, times 16, gives the 512 that is
// added: register 3 shows 512 + 5, and the unwritten register 0 shows 512. The 1 MiB of CHR has
// 1024 banks of 1 KiB, so neither number wraps.
TEST(PirateBoards, Mapper83AddsTheModeBitsToEveryChrBank)
{
    Pirate_Load(83, 1024, 1024);
    TestRig_Write(0x8313, 5);
    TestRig_Write(0x8000, 0x25);
    EXPECT_EQ(BankRecordChr[3], 512 + 5);
    EXPECT_EQ(BankRecordChr[0], 512);
    EXPECT_EQ(LegacyRegisterFile[1], 15);
    TestRig_Write(0x5102, 0x9C);             // scratch RAM
    EXPECT_EQ(TestRig_Read(0x5102), 0x9C);
}

TEST(PirateBoards, Mapper83CountsCyclesDownAndStopsAtTheInterrupt)
{
    Pirate_Load(83);
    ASSERT_NE(CpuCycleHook, nullptr);
    TestRig_Write(0x8200, 0);
    TestRig_Write(0x8201, 0);                // counter 0, running
    CpuCycleHook(1);                         // the next call takes it below 0
    EXPECT_TRUE(IrqCase_Pending());
    EXPECT_EQ(LegacyIrqState.control, 0);
    // The 16-bit counter went from 0 to -1 and is left there, with control cleared by the same
    // step.
    EXPECT_EQ(LegacyIrqState.counter, 0xFFFF);
    TestRig_Write(0x8200, 10);               // lowers the IRQ
    EXPECT_FALSE(IrqCase_Pending());
    TestRig_Write(0x8201, 0);
    // Ten cycles take the counter from 10 to exactly 0, which does not fire yet; the eleventh
    // takes it below.
    CpuCycleHook(10);
    EXPECT_FALSE(IrqCase_Pending());
    CpuCycleHook(1);
    EXPECT_TRUE(IrqCase_Pending());

    // This write also lowers the IRQ still pending from the step above. IrqCase_RoundTrip needs
    // the line low on entry: a raised line would make its count end at the first clock and would
    // still be pending after the load.
    TestRig_Write(0x8200, 0x00);
    TestRig_Write(0x8201, 0x01);             // 256 cycles
    // 256 - 100 leaves 156, so the IRQ is due on clock 157 of the round trip, well inside its
    // limit of 1000.
    CpuCycleHook(100);
    IrqCase_RoundTrip([] { CpuCycleHook(1); }, 1000);
}

TEST(PirateBoards, Mapper91RaisesOnTheEighthLineAndRestsAtEight)
{
    Pirate_Load(91);
    TestRig_Write(0x7003, 0);
    for (int line = 1; line <= 7; line++)
        LineIrqHook();
    EXPECT_FALSE(IrqCase_Pending());
    LineIrqHook();
    EXPECT_TRUE(IrqCase_Pending());
    // Lowered at the CPU rather than through a board register, so the counter keeps its 8 and the
    // next line can show that a resting counter does not raise again.
    Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
    LineIrqHook();
    EXPECT_FALSE(IrqCase_Pending());
    EXPECT_EQ(LegacyIrqState.counter, 8);
    TestRig_Write(0x7002, 0);
    EXPECT_EQ(LegacyIrqState.counter, 0);
    TestRig_Write(0x7003, 0);
    // Two of the eight lines are used up before the save, so the round trip must count six both
    // times; a counter lost by the load would give another number.
    LineIrqHook();
    LineIrqHook();
    IrqCase_RoundTrip([] { LineIrqHook(); }, 20);
}

TEST(PirateBoards, Mapper117CountsOnlyWhileEnabledAndArmed)
{
    Pirate_Load(117);
    TestRig_Write(0xC001, 3);
    TestRig_Write(0xE000, 1);                // enabled, not armed
    LineIrqHook();
    EXPECT_EQ(LegacyIrqState.counter, 0);
    TestRig_Write(0xC003, 0);                // armed: counter = latch
    LineIrqHook();
    LineIrqHook();
    EXPECT_FALSE(IrqCase_Pending());
    LineIrqHook();
    EXPECT_TRUE(IrqCase_Pending());
    // Firing drops the armed state but keeps the enable, so $C003 alone is enough to start the
    // next count below.
    EXPECT_EQ(LegacyIrqState.control, 1);
    LineIrqHook();                           // disarmed: no more counting
    EXPECT_EQ(LegacyIrqState.counter, 0);
    TestRig_Write(0xC002, 0);
    EXPECT_FALSE(IrqCase_Pending());
    TestRig_Write(0xC003, 0);
    // One of the three lines is spent here, leaving two for the round trip.
    LineIrqHook();
    IrqCase_RoundTrip([] { LineIrqHook(); }, 20);
}

// On this board $8001 feeds both the bank chosen by the command and the IRQ latch: the one value
// 0x10 selects CHR bank 16 and makes the IRQ come on the 16th line.
TEST(PirateBoards, Mapper189CommandWritesAlsoSetTheLatch)
{
    Pirate_Load(189);
    TestRig_Write(0x8000, 2);
    TestRig_Write(0x8001, 0x10);
    EXPECT_EQ(LegacyIrqState.reloadLatch, 0x10);
    EXPECT_EQ(TestRig_PatternByte(0x1000), 0x10);
    TestRig_Write(0xC001, 0);
    TestRig_Write(0xE001, 0);
    for (int line = 1; line < 16; line++)
        LineIrqHook();
    EXPECT_FALSE(IrqCase_Pending());
    LineIrqHook();
    EXPECT_TRUE(IrqCase_Pending());
    Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
    LineIrqHook();                           // not reloaded
    EXPECT_FALSE(IrqCase_Pending());
    // $E001 is not written again, so this count relies on the enable surviving the first IRQ. With
    // latch 6 and one line spent, five remain for the round trip.
    TestRig_Write(0xC000, 6);
    TestRig_Write(0xC001, 0);
    LineIrqHook();
    IrqCase_RoundTrip([] { LineIrqHook(); }, 20);
    // The round trip ends with the IRQ pending, which gives this acknowledge something to lower.
    TestRig_Write(0xE000, 0);
    EXPECT_FALSE(IrqCase_Pending());
}

TEST(PirateBoards, Mapper211MultipliesAndFlipsItsDipByteAtReset)
{
    Pirate_Load(211);
    TestRig_Write(0x5800, 0x12);
    TestRig_Write(0x5801, 0x34);
    // 0x12 * 0x34 is 18 * 52 = 936 = 0x3A8: the low byte reads at $5800, the high byte at $5801.
    EXPECT_EQ(TestRig_Read(0x5800), 0xA8);
    EXPECT_EQ(TestRig_Read(0x5801), 0x03);
    TestRig_Write(0x5803, 0x5A);
    EXPECT_EQ(TestRig_Read(0x5803), 0x5A);
    EXPECT_EQ(TestRig_Read(0x5000), 0xFF);
    ASSERT_NE(LegacyResetHook, nullptr);
    LegacyResetHook();
    EXPECT_EQ(TestRig_Read(0x5000), 0x00);
    // The multiplier, the scratch byte and the DIP byte come back through a state file.
    std::vector<uint8_t> state;
    ASSERT_EQ(State_WriteMemory(&state), 1);
    // One zero factor is enough to spoil the product. Together with the cleared scratch byte and
    // the flipped DIP byte, each value differs from the saved one, so the reads after the load can
    // match only if the load restored them.
    TestRig_Write(0x5800, 0);
    TestRig_Write(0x5803, 0);
    LegacyResetHook();
    ASSERT_EQ(State_ReadMemory(state.data(), state.size(), 0), 1);
    EXPECT_EQ(TestRig_Read(0x5800), 0xA8);
    EXPECT_EQ(TestRig_Read(0x5803), 0x5A);
    EXPECT_EQ(TestRig_Read(0x5000), 0x00);
    // Flipping once more shows that the next reset works from the restored byte: 0x00 becomes
    // 0xFF.
    LegacyResetHook();
    EXPECT_EQ(TestRig_Read(0x5000), 0xFF);
}

TEST(PirateBoards, Mapper211CountsDownAndRaisesAtOne)
{
    Pirate_Load(211);
    TestRig_Write(0xC005, 2);                // latch and counter 2
    TestRig_Write(0xC003, 0);                // enabled, counter = latch
    LineIrqHook();
    EXPECT_FALSE(IrqCase_Pending());
    LineIrqHook();                           // was 1
    EXPECT_TRUE(IrqCase_Pending());
    EXPECT_EQ(LegacyIrqState.control, 0);
    TestRig_Write(0xC002, 0);
    // A count of 5 fires on the fifth line; one is spent before the save, so four remain for the
    // round trip.
    TestRig_Write(0xC005, 5);
    TestRig_Write(0xC004, 0);
    LineIrqHook();
    IrqCase_RoundTrip([] { LineIrqHook(); }, 20);
}

TEST(PirateBoards, Mapper211ShowsCharacterRomNameTablesAndKeepsThemThroughAState)
{
    Pirate_Load(211, 128, 128);
    TestRig_Write(0xB000, 5);
    TestRig_Write(0xB001, 0x86);
    TestRig_Write(0xB002, 0x00);
    TestRig_Write(0xB003, 0x01);
    // With bit 7 clear here, only $B001 = 0x86 has a differing bit 7, so page 1 alone comes from
    // CHR ROM. Its bank is 134 % 128 = 6.
    TestRig_Write(0xD001, 0x00);             // bit 7 against each register's bit 7
    EXPECT_EQ(TestRig_NametableByte(0x2400), 0x86 % 128);   // masked by the CHR size
    EXPECT_EQ(NametableMap[0], NametableRam + 1024);   // register 5: RAM half B
    EXPECT_EQ(NametableMap[2], NametableRam);
    // 0x0D is binary 1101: page 1 shows ROM and is not writable, the three RAM pages are.
    EXPECT_EQ(nametableWritableMask & 0x0F, 0x0D);
    TestRig_Write(0xD000, 0x40);             // every page from CHR ROM
    EXPECT_EQ(TestRig_NametableByte(0x2000), 5);
    EXPECT_EQ(TestRig_NametableByte(0x2C00), 1);
    EXPECT_EQ(nametableWritableMask & 0x0F, 0);
    // The lambda turns the all-ROM mode off and puts 2 in register 0, so reading 5 at $2000
    // afterwards needs both the mode and the register back from the state.
    BoardCase_RoundTrip([] {
        TestRig_Write(0xD000, 0x00);
        TestRig_Write(0xB000, 0x02);
    });
    EXPECT_EQ(TestRig_NametableByte(0x2000), 5);
}

// Without CHR ROM, the mode that took every page from ROM above changes nothing: the pages stay in
// console RAM and writable, and bit 0 of register value 3 still picks the second 1 KiB half for
// page 0.
TEST(PirateBoards, Mapper211WithCharacterRamKeepsTheConsoleNameTables)
{
    Pirate_Load(211, 128, 0);
    TestRig_Write(0xB000, 0x03);
    TestRig_Write(0xD000, 0x40);
    for (int n = 0; n < 4; n++) {
        EXPECT_TRUE(NametableMap[n] == NametableRam || NametableMap[n] == NametableRam + 1024);
    }
    EXPECT_EQ(NametableMap[0], NametableRam + 1024);
    EXPECT_EQ(nametableWritableMask & 0x0F, 0x0F);
}
