// The RAMBO-1 boards (iNES 64 and 158) on bank-numbered images (every 8 KiB of PRG and
// every 1 KiB of CHR holds its own bank number): register decode, both IRQ counter modes
// driven through the board's hooks, the nametables of iNES 158, and save-state round
// trips through the whole state file.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/board_images.h"
#include "support/testroms.h"
#include "boards/board.h"
#include "core/cart.h"
#include "core/host.h"
#include "core/ppu/ppu.h"
#include "core/state.h"
#include "cpu/cpu.h"

static void Rambo1_Load(int mapper, int prgKiB = 256, int chrKiB = 256)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(prgKiB, chrKiB, mapper)));
    ASSERT_TRUE(headlessHost.errors.empty()) << headlessHost.errors[0];
}

static std::vector<uint8_t> Rambo1_Save(void)
{
    std::vector<uint8_t> state;
    EXPECT_EQ(State_WriteMemory(&state), 1);
    return state;
}

static void Rambo1_Restore(const std::vector<uint8_t> &state)
{
    ASSERT_EQ(State_ReadMemory(state.data(), state.size(), 1), 1) << headlessHost.messages;
}

static bool Rambo1_IrqRaised(void)
{
    return (cpuState.pendingInterrupts & IRQ_SRC_EXTERNAL) != 0;
}

struct Rambo1Write {
    uint16_t address;
    uint8_t value;
};

struct Rambo1Case {
    const char *what;
    std::vector<Rambo1Write> writes;
    int chr[8];                              // 1 KiB banks at $0000-$1C00
    int prg[4];                              // 8 KiB banks at $8000-$E000
};

// clang-format off
static const Rambo1Case Rambo1Cases[] = {
    // what                                   writes
    //                                         CHR $0000 ... $1C00                  PRG $8000 ... $E000
    { "power-on: every register $FF",           {},
                                               {254, 255, 254, 255, 255, 255, 255, 255}, {31, 31, 31, 31} },
    { "2 KiB mode: R0 and R1 in pairs",         {{0x8000, 0}, {0x8001, 5}, {0x8000, 1}, {0x8001, 8}},
                                               {4, 5, 8, 9, 255, 255, 255, 255},  {31, 31, 31, 31} },
    { "1 KiB mode: R8 at $0400, R9 at $0C00",   {{0x8000, 0x28}, {0x8001, 5}, {0x8000, 0x20}, {0x8001, 2},
                                                {0x8000, 0x21}, {0x8001, 7}, {0x8000, 0x29}, {0x8001, 9}},
                                               {2, 5, 7, 9, 255, 255, 255, 255},  {31, 31, 31, 31} },
    { "bit 5 clear: $0400 shows R0 | 1",        {{0x8000, 0x08}, {0x8001, 5}, {0x8000, 0x00}, {0x8001, 2}},
                                               {2, 3, 254, 255, 255, 255, 255, 255}, {31, 31, 31, 31} },
    { "R2-R5 at $1000-$1C00",                   {{0x8000, 2}, {0x8001, 10}, {0x8000, 3}, {0x8001, 11},
                                                {0x8000, 4}, {0x8001, 12}, {0x8000, 5}, {0x8001, 13}},
                                               {254, 255, 254, 255, 10, 11, 12, 13}, {31, 31, 31, 31} },
    { "R6, R7, R15 at $8000, $A000, $C000",     {{0x8000, 6}, {0x8001, 3}, {0x8000, 7}, {0x8001, 4},
                                                {0x8000, 15}, {0x8001, 5}},
                                               {254, 255, 254, 255, 255, 255, 255, 255}, {3, 4, 5, 31} },
    { "index 12 stores nothing",                {{0x8000, 12}, {0x8001, 3}},
                                               {254, 255, 254, 255, 255, 255, 255, 255}, {31, 31, 31, 31} },
    { "command bits 6 and 7 change nothing",    {{0x8000, 0xC6}, {0x8001, 3}},
                                               {254, 255, 254, 255, 255, 255, 255, 255}, {3, 31, 31, 31} },
    { "banks wrap at the chip's size",          {{0x8000, 6}, {0x8001, 0x45}},
                                               {254, 255, 254, 255, 255, 255, 255, 255}, {5, 31, 31, 31} },
};
// clang-format on

void PrintTo(const Rambo1Case &row, std::ostream *out)
{
    *out << row.what;
}

class Rambo1Decode : public testing::TestWithParam<Rambo1Case> {};

TEST_P(Rambo1Decode, WritesSelectBanksThatComeBackFromAState)
{
    const Rambo1Case &c = GetParam();
    Rambo1_Load(64);
    for (const Rambo1Write &w : c.writes)
        TestRig_Write(w.address, w.value);
    auto expectBanks = [&](const char *when) {
        for (int i = 0; i < 8; i++)
            EXPECT_EQ(TestRig_PatternByte(uint16_t(0x400 * i)), c.chr[i]) << when << " CHR " << i;
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(TestRig_Peek(uint16_t(0x8000 + 0x2000 * i)), c.prg[i]) << when << " PRG " << i;
    };
    expectBanks("after the writes");
    std::vector<uint8_t> state = Rambo1_Save();
    TestRig_Write(0x8000, 0x26);
    TestRig_Write(0x8001, 0);
    TestRig_Write(0x8000, 0x22);
    TestRig_Write(0x8001, 0);
    Rambo1_Restore(state);
    expectBanks("after a state load");
}

INSTANTIATE_TEST_SUITE_P(Rambo1, Rambo1Decode, testing::ValuesIn(Rambo1Cases));

TEST(Rambo1, MirroringIsVerticalAtPowerAndFollowsA000)
{
    Rambo1_Load(64);
    EXPECT_EQ(NametableMap[1], NametableRam + 1024);          // vertical: A B A B
    TestRig_Write(0xA000, 1);
    EXPECT_EQ(NametableMap[1], NametableRam);                 // horizontal: A A B B
    EXPECT_EQ(NametableMap[2], NametableRam + 1024);
    std::vector<uint8_t> state = Rambo1_Save();
    TestRig_Write(0xA000, 0);
    Rambo1_Restore(state);
    EXPECT_EQ(NametableMap[1], NametableRam) << "the mirroring comes back with the state";
}

// Line clocks until the IRQ line rises; -1 when none within the limit.
static int Rambo1_LinesToIrq(int limit)
{
    currentScanline = 10;
    for (int n = 1; n <= limit; n++) {
        LineIrqHook();
        if (Rambo1_IrqRaised())
            return n;
    }
    return -1;
}

TEST(Rambo1, LineCounterOfNFiresOnTheLineAfterItReachesZero)
{
    Rambo1_Load(64);
    ASSERT_NE(LineIrqHook, nullptr);
    TestRig_Write(0xC000, 2);
    TestRig_Write(0xC001, 0);
    TestRig_Write(0xE001, 0);
    EXPECT_EQ(Rambo1_LinesToIrq(10), 3) << "counter 2, 1, 0, then the step from 0 fires";

    // No automatic reload: after the wrap the counter runs on from $FF.
    LineIrqHook();                           // $FF -> $FE; the next writes no longer reload
    TestRig_Write(0xE000, 0);
    EXPECT_FALSE(Rambo1_IrqRaised()) << "$E000 acknowledges";
    TestRig_Write(0xE001, 0);
    EXPECT_EQ(Rambo1_LinesToIrq(300), 255);

    // The pre-render line does not clock.
    TestRig_Write(0xC000, 0);
    TestRig_Write(0xC001, 0);
    TestRig_Write(0xE000, 0);
    TestRig_Write(0xE001, 0);
    currentScanline = 240;
    LineIrqHook();
    EXPECT_FALSE(Rambo1_IrqRaised());
    currentScanline = 0;
    LineIrqHook();
    EXPECT_TRUE(Rambo1_IrqRaised());
}

TEST(Rambo1, WritesRightAfterAFiringLineReloadTheCounter)
{
    Rambo1_Load(64);
    TestRig_Write(0xC000, 0);
    TestRig_Write(0xC001, 0);
    TestRig_Write(0xE001, 0);
    ASSERT_EQ(Rambo1_LinesToIrq(2), 1);      // fires: the flag stays set
    TestRig_Write(0xC000, 4);                // still before the next line: reloads to 4
    TestRig_Write(0xE000, 0);
    TestRig_Write(0xE001, 0);
    EXPECT_EQ(Rambo1_LinesToIrq(10), 5);
    // A line that does not fire clears the flag: a later latch write only sets the latch.
    TestRig_Write(0xE000, 0);                // acknowledge, and reload 4 again
    TestRig_Write(0xE001, 0);
    currentScanline = 3;
    LineIrqHook();                           // 4 -> 3, no IRQ
    TestRig_Write(0xC000, 1);
    EXPECT_EQ(Rambo1_LinesToIrq(300), 4) << "3, 2, 1, 0, then the step from 0";
}

TEST(Rambo1, CycleModeCountsEveryFourCyclesAndIgnoresLines)
{
    Rambo1_Load(64);
    ASSERT_NE(CpuCycleHook, nullptr);
    TestRig_Write(0xC000, 0);
    TestRig_Write(0xC001, 1);
    TestRig_Write(0xE001, 0);
    CpuCycleHook(3);
    EXPECT_FALSE(Rambo1_IrqRaised()) << "3 cycles do not count";
    currentScanline = 5;
    LineIrqHook();
    EXPECT_FALSE(Rambo1_IrqRaised()) << "lines do not count in cycle mode";
    CpuCycleHook(1);
    EXPECT_TRUE(Rambo1_IrqRaised()) << "the fourth cycle steps from 0";
}

TEST(Rambo1, StateKeepsAPendingIrqAndThePrescalerPhase)
{
    Rambo1_Load(64);
    TestRig_Write(0xC000, 1);
    TestRig_Write(0xC001, 1);                // cycle mode, counter 1
    TestRig_Write(0xE001, 0);
    CpuCycleHook(6);                         // one count (1 -> 0), two cycles left over
    EXPECT_FALSE(Rambo1_IrqRaised());
    std::vector<uint8_t> state = Rambo1_Save();
    CpuCycleHook(1);
    EXPECT_FALSE(Rambo1_IrqRaised());
    CpuCycleHook(1);
    EXPECT_TRUE(Rambo1_IrqRaised()) << "two more cycles finish the count from 0";

    Rambo1_Restore(state);
    EXPECT_FALSE(Rambo1_IrqRaised());
    CpuCycleHook(1);
    EXPECT_FALSE(Rambo1_IrqRaised()) << "the leftover cycles came back";
    CpuCycleHook(1);
    ASSERT_TRUE(Rambo1_IrqRaised());

    std::vector<uint8_t> pending = Rambo1_Save();
    TestRig_Write(0xE000, 0);
    TestRig_Write(0xC001, 0);
    EXPECT_FALSE(Rambo1_IrqRaised());
    Rambo1_Restore(pending);
    EXPECT_TRUE(Rambo1_IrqRaised()) << "the pending IRQ comes back";
    // The enable came back too: with the line lowered, the next step from 0 fires again.
    Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
    TestRig_Write(0xC000, 0);
    TestRig_Write(0xC001, 1);
    CpuCycleHook(4);
    EXPECT_TRUE(Rambo1_IrqRaised());
    TestRig_Write(0xE000, 0);
    EXPECT_FALSE(Rambo1_IrqRaised());
}

TEST(Rambo1, Board158TakesNametablesFromCharacterBankBit7)
{
    Rambo1_Load(158, 128, 128);
    ASSERT_NE(PpuAddressHook, nullptr);
    TestRig_Write(0x8000, 0);
    TestRig_Write(0x8001, 0x80);             // 2 KiB mode: slots 0 and 1 get bit 7
    TestRig_Write(0x8000, 1);
    TestRig_Write(0x8001, 0x00);             // slots 2 and 3 clear
    EXPECT_EQ(TestRig_PatternByte(0x0000), 0) << "the chip's size drops bit 7";
    PpuAddressHook(0x2000);
    EXPECT_EQ(NametableMap[0], NametableRam + 1024) << "$2000 from slot 0: page B";
    PpuAddressHook(0x2400);
    EXPECT_EQ(NametableMap[1], NametableRam + 1024);
    PpuAddressHook(0x2800);
    EXPECT_EQ(NametableMap[2], NametableRam) << "$2800 from slot 2: page A";
    TestRig_Write(0xA000, 0);                // only stored on this board
    EXPECT_EQ(NametableMap[2], NametableRam);

    std::vector<uint8_t> state = Rambo1_Save();
    TestRig_Write(0x8000, 0);
    TestRig_Write(0x8001, 0x00);
    PpuAddressHook(0x2000);
    EXPECT_EQ(NametableMap[0], NametableRam);
    Rambo1_Restore(state);
    PpuAddressHook(0x2000);
    EXPECT_EQ(NametableMap[0], NametableRam + 1024) << "the bits are rebuilt after a load";
}

// The board's entries sit beside the legacy interface's common ones ("IRQA" among them):
// no tag may be stored twice with the same size, or the second would load into the first.
TEST(Rambo1, NoStateTagIsRegisteredTwice)
{
    for (int mapper : {64, 158}) {
        SCOPED_TRACE(mapper);
        Rambo1_Load(mapper);
        std::vector<std::string> keys;
        std::function<void(const StateEntry *)> walk = [&](const StateEntry *table) {
            for (const StateEntry *e = table; e->data; e++) {
                if (e->size == STATE_NESTED) {
                    walk(static_cast<const StateEntry *>(e->data));
                    continue;
                }
                uint8_t tag[4];
                State_TagBytes(e->tag, tag);
                std::string key(reinterpret_cast<const char *>(tag), 4);
                key += "/" + std::to_string(e->size & ~STATE_MULTIBYTE);
                EXPECT_EQ(std::count(keys.begin(), keys.end(), key), 0) << key;
                keys.push_back(key);
            }
        };
        walk(StateExtraRegistry);
        EXPECT_EQ(std::count(keys.begin(), keys.end(), std::string("RPRE/4", 6)), 1)
            << "the prescaler is saved";
    }
}

// The fixture's cases and the IRQs each gives in one frame of the running console.
TEST(Rambo1Irq, TheFrameLoopAndTheProcessorClockTheCounter)
{
    TestRig_Start();
    ASSERT_TRUE(TestRig_LoadImage(Fixture_Path("rambo1_irq")));
    TestRigResult result = TestRig_RunUntilResult(120);
    ASSERT_EQ(result.status, 0) << TestRig_Describe(result);
    EXPECT_EQ(TestRig_Peek(0x6100), 11) << "latch 20: 240 line clocks, one IRQ every 21";
    EXPECT_EQ(TestRig_Peek(0x6101), 0) << "IRQ disabled";
    EXPECT_EQ(TestRig_Peek(0x6102), 240) << "latch 0: every rendered line, not the pre-render line";
    EXPECT_EQ(TestRig_Peek(0x6103), 0) << "rendering off: no line clocks";
    // About 29,700 cycles from the setup to the next vertical blank; each period is 256
    // counts of 4 cycles plus the counts the handler takes to reach its reload.
    EXPECT_EQ(TestRig_Peek(0x6104), 28) << "cycle mode counts with rendering off";
}
