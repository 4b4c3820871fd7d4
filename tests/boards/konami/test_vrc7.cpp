// The VRC7 board (mapper 85) on bank-numbered images: its two address-line wirings, the
// restore from registers (and from the records of old states), the cycle-driven IRQ, the
// two FM ports and the chip mixed into the sound at every quality.

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "boards/board.h"
#include "boards/konami/fm_synth.h"
#include "boards/legacy.h"
#include "core/apu/apu.h"
#include "core/cart.h"
#include "core/driver.h"
#include "core/host.h"
#include "core/state.h"
#include "cpu/cpu.h"
#include "formats/ines.h"
#include "support/board_images.h"

namespace {

void Vrc7_Load(int chrKiB = 128)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(256, chrKiB, 85))) << headlessHost.messages;
    EXPECT_TRUE(headlessHost.errors.empty());
}

void Vrc7_LoadWithSound(int quality, int chrKiB = 128)
{
    coreSettings.soundRate = 48000;
    coreSettings.soundQuality = quality;
    Vrc7_Load(chrKiB);
    Apu_SetRate(48000);
    Apu_SetQuality(quality);
    cpuTimestamp = 0;
}

void Vrc7_Fm(uint16_t addressPort, uint8_t reg, uint8_t value)
{
    TestRig_Write(addressPort, reg);
    TestRig_Write(0x9030, value);
}

struct Vrc7BankCase {
    const char *what;
    uint16_t address;
    uint8_t value;
    uint16_t seenAt;                         // CPU address, or pattern address when chr
    bool chr;
};

// clang-format off
const Vrc7BankCase Vrc7BankCases[] = {
    // what                              address value  seen at  chr
    { "$8000: PRG at $8000",              0x8000,   5,   0x8000, false },
    { "$8010: PRG at $A000",              0x8010,   6,   0xA000, false },
    { "$8008 acts as $8010",              0x8008,   7,   0xA000, false },
    { "$9000: PRG at $C000",              0x9000,   9,   0xC000, false },
    { "$A000: CHR page 0",                0xA000,  40,   0x0000, true },
    { "$A008: CHR page 1 (A3 wiring)",    0xA008,  41,   0x0400, true },
    { "$A010: CHR page 1 (A4 wiring)",    0xA010,  42,   0x0400, true },
    { "$C000: CHR page 4",                0xC000,  43,   0x1000, true },
    { "$DFF8: CHR page 7 at a mirror",    0xDFF8, 127,   0x1C00, true },
};
// clang-format on

void PrintTo(const Vrc7BankCase &row, std::ostream *out)
{
    *out << row.what;
}

class Vrc7Banking : public testing::TestWithParam<Vrc7BankCase> {};

TEST_P(Vrc7Banking, WriteMapsTheBankAndAStateLoadKeepsIt)
{
    const Vrc7BankCase &c = GetParam();
    Vrc7_Load();
    TestRig_Write(c.address, c.value);
    for (int pass = 0; pass < 2; pass++) {
        int seen = c.chr ? TestRig_PatternByte(c.seenAt) : TestRig_Peek(c.seenAt);
        EXPECT_EQ(seen, c.value) << (pass ? "after a state load" : "");
        EXPECT_EQ(TestRig_Peek(0xE000), 31);  // the last bank stays
        Cart_MapPrg8K(0x8000, 30);
        Cart_MapPrg8K(0xA000, 30);
        Cart_MapPrg8K(0xC000, 30);
        Cart_MapChr8K(15);
        ASSERT_NE(StateRestoreHook, nullptr);
        StateRestoreHook(STATE_FORMAT_VERSION);
    }
}

INSTANTIATE_TEST_SUITE_P(Vrc7, Vrc7Banking, testing::ValuesIn(Vrc7BankCases));

TEST(Vrc7Board, MirroringAndTheRestoreOfOldStates)
{
    Vrc7_Load();
    TestRig_Write(0xE000, 0x01);
    EXPECT_EQ(NametableMap[1], NametableMap[0]);          // horizontal
    EXPECT_NE(NametableMap[2], NametableMap[0]);
    TestRig_Write(0xE000, 0x03);
    EXPECT_EQ(NametableMap[0], NametableRam + 1024);      // one-screen high
    TestRig_Write(0xE008, 0x55);                          // $E008 acts as $E010: the latch
    EXPECT_EQ(LegacyIrqState.reloadLatch, 0x55);

    // A state of version 7000 kept the banks in the legacy records and the mirroring in
    // cartMirroring (horizontal here).
    for (int i = 0; i < 8; i++)
        BankRecordChr[i] = uint16_t(10 + i);
    BankRecordPrg[0] = 3;
    BankRecordPrg[1] = 4;
    BankRecordPrg[2] = 5;
    cartMirroring = MIRROR_HORIZONTAL;
    StateRestoreHook(7000);
    EXPECT_EQ(TestRig_Peek(0x8000), 3);
    EXPECT_EQ(TestRig_Peek(0xC000), 5);
    EXPECT_EQ(TestRig_PatternByte(0x1C00), 17);
    EXPECT_EQ(NametableMap[0], NametableRam);
    EXPECT_EQ(NametableMap[1], NametableRam);
    EXPECT_EQ(NametableMap[2], NametableRam + 1024);
}

TEST(Vrc7Board, ChrRamIsBankedLikeRom)
{
    Vrc7_Load(0);
    uint8_t *ram = BoardMemoryPool + POOL_CHR_RAM;
    for (int page = 0; page < 8; page++)
        ram[page * 1024] = uint8_t(0x70 + page);
    TestRig_Write(0xA000, 5);
    EXPECT_EQ(TestRig_PatternByte(0x0000), 0x75);
}

TEST(Vrc7Board, IrqCountsScanlinesOfCpuCycles)
{
    Vrc7_Load();
    ASSERT_NE(CpuCycleHook, nullptr);
    TestRig_Write(0xE010, 0xFF);             // latch $FF: an IRQ every 341 / 3 cycles
    TestRig_Write(0xF000, 0x03);
    CpuCycleHook(113);
    EXPECT_FALSE(cpuState.pendingInterrupts & IRQ_SRC_EXTERNAL);
    CpuCycleHook(1);
    EXPECT_TRUE(cpuState.pendingInterrupts & IRQ_SRC_EXTERNAL);
    EXPECT_EQ(LegacyIrqState.counter, 0xFF);
    TestRig_Write(0xF010, 0);                // acknowledge: bit 0 was set, counting goes on
    EXPECT_FALSE(cpuState.pendingInterrupts & IRQ_SRC_EXTERNAL);
    EXPECT_NE(LegacyIrqState.control, 0);

    TestRig_Write(0xF000, 0x02);             // counting, but not after an acknowledge
    CpuCycleHook(114);
    EXPECT_TRUE(cpuState.pendingInterrupts & IRQ_SRC_EXTERNAL);
    TestRig_Write(0xF010, 0);
    EXPECT_EQ(LegacyIrqState.control, 0);
    CpuCycleHook(10000);
    EXPECT_FALSE(cpuState.pendingInterrupts & IRQ_SRC_EXTERNAL);

    bool saved = false;
    for (int i = 0; i < stateExtraCount; i++)
        saved |= StateExtraRegistry[i].tag && std::string(StateExtraRegistry[i].tag) == "V7PS";
    EXPECT_TRUE(saved) << "the prescaler decides the next IRQ: it is part of a state";
}

TEST(Vrc7Sound, OnlyExactly9030WritesData)
{
    Vrc7_LoadWithSound(1);
    ASSERT_NE(vrc7Fm, nullptr);
    EXPECT_EQ(ExpansionSoundHooks.MixIntoOutput, nullptr);
    Vrc7_Fm(0x9010, 0x10, 0x55);
    EXPECT_EQ(vrc7Fm->fnumLow[0], 0x55);
    EXPECT_NE(ExpansionSoundHooks.MixIntoOutput, nullptr);
    TestRig_Write(0x9038, 0x11);             // the address port (A3 wiring), twice: no
    TestRig_Write(0x9038, 0x66);             // data is written
    EXPECT_EQ(vrc7Fm->fnumLow[1], 0);
    Vrc7_Fm(0x9018, 0x11, 0x77);
    EXPECT_EQ(vrc7Fm->fnumLow[1], 0x77);
    EXPECT_EQ(vrc7Fm->fnumLow[0], 0x55);
}

TEST(Vrc7Sound, WritesWhileSoundIsOffAreDropped)
{
    coreSettings.soundRate = 0;
    Vrc7_Load();
    Apu_SetRate(0);
    ASSERT_NE(vrc7Fm, nullptr);              // made for 44,100 Hz
    Vrc7_Fm(0x9010, 0x10, 0x55);
    EXPECT_EQ(ExpansionSoundHooks.MixIntoOutput, nullptr);
    Apu_SetRate(48000);
    EXPECT_EQ(vrc7Fm->fnumLow[0], 0);        // not replayed
}

TEST(Vrc7Sound, WithoutAChipTheDataPortAndTheFlushDoNothing)
{
    fmCreateFailures = 1;
    Vrc7_LoadWithSound(0);
    fmCreateFailures = 0;
    EXPECT_EQ(vrc7Fm, nullptr);
    Vrc7_Fm(0x9010, 0x30, 0x30);
    Vrc7_Fm(0x9010, 0x20, 0x18);
    EXPECT_EQ(ExpansionSoundHooks.RenderLowQuality, nullptr);
    cpuTimestamp = 29781;
    EXPECT_GT(Apu_FlushFrame(), 700);
    cpuTimestamp = 0;
    TestRig_Close();                         // the release slot copes with no chip
}

// A note on channel 0 (instrument 3, full volume), ten frames flushed by hand.
int32_t Vrc7_PeakToPeak(int quality)
{
    Vrc7_LoadWithSound(quality);
    Vrc7_Fm(0x9010, 0x30, 0x30);
    Vrc7_Fm(0x9010, 0x10, 0x20);
    Vrc7_Fm(0x9010, 0x20, 0x19);             // key on, block 4
    int count = 0;
    for (int frame = 0; frame < 10; frame++) {
        cpuTimestamp = 29781;
        count = Apu_FlushFrame();
        cpuTimestamp = 0;
    }
    EXPECT_GT(count, 700);
    int32_t low = 0, high = 0;
    for (int i = 0; i < count; i++) {
        low = SoundOutput[i] < low ? SoundOutput[i] : low;
        high = SoundOutput[i] > high ? SoundOutput[i] : high;
    }
    return high - low;
}

TEST(Vrc7Sound, TheChipSoundsAtEveryQualityWithTheSameScale)
{
    int32_t q0 = Vrc7_PeakToPeak(0), q1 = Vrc7_PeakToPeak(1), q2 = Vrc7_PeakToPeak(2);
    EXPECT_GT(q0, 1000);
    EXPECT_NEAR(q1, q0, q0 / 4);
    EXPECT_NEAR(q2, q0, q0 / 4);
}

} // namespace
