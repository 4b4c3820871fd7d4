// The J.Y. Company boards (iNES 90, 160, 209) on bank-numbered images (every 8 KiB of PRG
// and every 1 KiB of CHR holds its own bank number): PRG modes and the outer block, CHR
// sizes, the multiplier and the DIP value, the prescaled IRQ counter driven through the
// board's hooks, the ROM nametables of iNES 209, and save-state round trips.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/board_images.h"
#include "support/testroms.h"
#include "boards/board.h"
#include "boards/jycompany/jycompany.h"
#include "core/cart.h"
#include "core/driver.h"
#include "core/host.h"
#include "core/ppu/ppu.h"
#include "core/state.h"
#include "cpu/cpu.h"
#include "formats/ines.h"

static void Jy_Load(int mapper, int prgKiB = 2048, int chrKiB = 256)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(prgKiB, chrKiB, mapper)));
    ASSERT_TRUE(headlessHost.errors.empty()) << headlessHost.errors[0];
}

static std::vector<uint8_t> Jy_Save(void)
{
    std::vector<uint8_t> state;
    EXPECT_EQ(State_WriteMemory(&state), 1);
    return state;
}

static void Jy_Restore(const std::vector<uint8_t> &state)
{
    ASSERT_EQ(State_ReadMemory(state.data(), state.size(), 1), 1) << headlessHost.messages;
}

static bool Jy_IrqRaised(void)
{
    return (cpuState.pendingInterrupts & IRQ_SRC_EXTERNAL) != 0;
}

// The 8 KiB PRG bank number a bank-numbered image shows at an address: the byte holds
// the bank & $FF, so a 2 MiB image tells all 256 banks apart.
static int Jy_Prg(uint16_t address)
{
    return TestRig_Peek(address);
}

struct JyWrite {
    uint16_t address;
    uint8_t value;
};

struct JyPrgCase {
    const char *what;
    std::vector<JyWrite> writes;
    int prg6000, prg[4];                     // 8 KiB banks; prg6000 -1: not checked
};

// Outer block 0 ($D003 is $FF at power-on), PRG registers 4, 5, 6, 7 throughout.
static const std::vector<JyWrite> JyPrgRegs = {
    {0xD003, 0}, {0x8000, 4}, {0x8001, 5}, {0x8002, 6}, {0x8003, 7}};

// clang-format off
static const JyPrgCase JyPrgCases[] = {
    // what                                        writes (after the PRG registers)         $6000  $8000 ... $E000
    { "mode 0: four 8 KiB banks",                  {{0xD000, 0x00}},                          -1, {4, 5, 6, 7} },
    { "mode 3 is mode 0",                          {{0xD000, 0x03}},                          -1, {4, 5, 6, 7} },
    { "mode 1: 16 KiB banks from registers 0, 2",  {{0xD000, 0x01}},                          -1, {8, 9, 12, 13} },
    { "mode 2: the outer block's last at $E000",   {{0xD000, 0x02}},                          -1, {4, 5, 6, 63} },
    { "mode 2 with bit 2 is mode 0",               {{0xD000, 0x06}},                          -1, {4, 5, 6, 7} },
    { "mode 2 bit 7: register 3 at $6000",         {{0xD000, 0x82}},                           7, {4, 5, 6, 63} },
    { "outer block 3: $E000 shows bank $FF",       {{0xD000, 0x02}, {0xD003, 0x06}},        -1, {0xC4, 0xC5, 0xC6, 0xFF} },
    { "outer block 1 in mode 1",                   {{0xD000, 0x01}, {0xD003, 0x02}},        -1, {0x48, 0x49, 0x4C, 0x4D} },
    { "$8004-$8007 do nothing",                    {{0xD000, 0x00}, {0x8004, 9}, {0x8007, 9}}, -1, {4, 5, 6, 7} },
};
// clang-format on

void PrintTo(const JyPrgCase &row, std::ostream *out)
{
    *out << row.what;
}

class JyPrg : public testing::TestWithParam<JyPrgCase> {};

TEST_P(JyPrg, ModesMapTheRegistersAndComeBackFromAState)
{
    const JyPrgCase &c = GetParam();
    Jy_Load(90);
    for (const JyWrite &w : JyPrgRegs)
        TestRig_Write(w.address, w.value);
    for (const JyWrite &w : c.writes)
        TestRig_Write(w.address, w.value);
    auto expectBanks = [&](const char *when) {
        if (c.prg6000 >= 0) {
            EXPECT_EQ(Jy_Prg(0x6000), c.prg6000) << when;
        }
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(Jy_Prg(uint16_t(0x8000 + 0x2000 * i)), c.prg[i]) << when << " slot " << i;
    };
    expectBanks("after the writes");
    std::vector<uint8_t> state = Jy_Save();
    TestRig_Write(0xD003, 0x00);
    TestRig_Write(0xD000, 0x00);
    TestRig_Write(0x8000, 0x11);
    Jy_Restore(state);
    expectBanks("after a state load");
}

INSTANTIATE_TEST_SUITE_P(JyCompany, JyPrg, testing::ValuesIn(JyPrgCases));

struct JyChrCase {
    const char *what;
    uint8_t d000, d003;
    int chr[8];                              // 1 KiB banks at $0000-$1C00
};

// CHR registers i = low $10 + i, high 0.
// clang-format off
static const JyChrCase JyChrCases[] = {
    // what                                d000  d003   $0000 ... $1C00
    { "8 KiB from register 0",             0x00, 0x00, {0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87} },
    { "4 KiB from registers 0 and 4",      0x08, 0x00, {0x40, 0x41, 0x42, 0x43, 0x50, 0x51, 0x52, 0x53} },
    { "2 KiB from 0, 2, 4, 6",             0x10, 0x00, {0x20, 0x21, 0x24, 0x25, 0x28, 0x29, 0x2C, 0x2D} },
    { "1 KiB from each register",          0x18, 0x00, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17} },
};
// clang-format on

void PrintTo(const JyChrCase &row, std::ostream *out)
{
    *out << row.what;
}

class JyChr : public testing::TestWithParam<JyChrCase> {};

TEST_P(JyChr, SizesAndOuterBlockSelectBanks)
{
    const JyChrCase &c = GetParam();
    Jy_Load(90, 128, 256);
    for (int i = 0; i < 8; i++) {
        TestRig_Write(uint16_t(0x9000 + i), uint8_t(0x10 + i));
        TestRig_Write(uint16_t(0xA000 + i), 0);
    }
    TestRig_Write(0xD003, c.d003);
    TestRig_Write(0xD000, c.d000);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(TestRig_PatternByte(uint16_t(0x400 * i)), c.chr[i]) << "page " << i;
}

INSTANTIATE_TEST_SUITE_P(JyCompany, JyChr, testing::ValuesIn(JyChrCases));

TEST(JyCompany, OuterChrBlockAndSixteenBitBankNumbers)
{
    Jy_Load(90, 128, 1024);                  // 1024 banks of 1 KiB
    TestRig_Write(0x9000, 0x05);
    TestRig_Write(0xA000, 0x03);             // bank $305
    TestRig_Write(0xD000, 0x18);
    TestRig_Write(0xD003, 0x20);             // no outer block: all 16 bits
    EXPECT_EQ(ChrPageMap[0], inesChrRom + 0x305 * 1024);
    TestRig_Write(0xD003, 0x19);             // bits 0, 3, 4: block 7, wrapped to 3 by the chip
    EXPECT_EQ(ChrPageMap[0], inesChrRom + 0x305 * 1024);
    TestRig_Write(0xD003, 0x08);             // block 2: the high byte is dropped
    EXPECT_EQ(ChrPageMap[0], inesChrRom + 0x205 * 1024);
    TestRig_Write(0xD000, 0x08);             // 4 KiB: block 2 is $80 4 KiB banks in
    EXPECT_EQ(ChrPageMap[0], inesChrRom + (0x80 + 0x05) * 4096);
}

TEST(JyCompany, MultiplierScratchAndMirroring)
{
    Jy_Load(90);
    TestRig_Write(0x5800, 0x12);
    TestRig_Write(0x5801, 0x34);
    EXPECT_EQ(TestRig_Read(0x5800), 0xA8);
    EXPECT_EQ(TestRig_Read(0x5801), 0x03);
    TestRig_Write(0x5803, 0x5A);
    EXPECT_EQ(TestRig_Read(0x5803), 0x5A);
    EXPECT_EQ(TestRig_Read(0x5000), 0x00) << "the DIP value";
    struct {
        uint8_t v;
        int page1, page2;                    // halves shown at $2400 and $2800
    } const modes[] = {{0, 1, 0}, {1, 0, 1}, {2, 0, 0}, {3, 1, 1}};
    for (auto m : modes) {
        TestRig_Write(0xD001, m.v);
        EXPECT_EQ(NametableMap[1], NametableRam + 1024 * m.page1) << int(m.v);
        EXPECT_EQ(NametableMap[2], NametableRam + 1024 * m.page2) << int(m.v);
    }
}

TEST(JyCompany, SoftResetStepsTheDipValue)
{
    Jy_Load(160);
    TestRig_Write(0x8000, 3);
    TestRig_Write(0xD003, 0);
    TestRig_Write(0xD000, 0);
    EXPECT_EQ(Jy_Prg(0x8000), 3);
    const uint8_t expected[] = {0x40, 0x80, 0xC0, 0x00};
    const char *texts[] = {"tekker=0040\n", "tekker=0080\n", "tekker=00c0\n", "tekker=0000\n"};
    for (int i = 0; i < 4; i++) {
        headlessHost.messages.clear();
        Core_Reset();
        EXPECT_NE(headlessHost.messages.find(texts[i]), std::string::npos) << headlessHost.messages;
        EXPECT_EQ(TestRig_Read(0x5000), expected[i]);
        EXPECT_EQ(TestRig_Read(0x5123), expected[i]);
    }
    // The reset sets the PRG registers and the control bytes to $FF: mode 3 (as mode 0),
    // the last bank of the fourth outer block in every slot.
    for (uint16_t a : {0x8000, 0xA000, 0xC000, 0xE000})
        EXPECT_EQ(Jy_Prg(a), 0xFF);
}

TEST(JyCompany, XorMaskedCounterCountsUpOncePerLineWithTheSmallPrescaler)
{
    Jy_Load(90);
    ASSERT_NE(LineEndHook, nullptr);
    TestRig_Write(0xC006, 0x55);
    TestRig_Write(0xC005, 0x55);             // counter 0
    TestRig_Write(0xC004, 0x55);             // prescaler 0
    TestRig_Write(0xC001, 0x44);             // up, 3-bit prescaler, line source
    TestRig_Write(0xC003, 0);
    int lines = 0;
    while (!Jy_IrqRaised() && lines < 300) {
        LineEndHook();
        lines++;
    }
    EXPECT_EQ(lines, 256) << "one count per line; the IRQ at the wrap from $FF to 0";
    TestRig_Write(0xC002, 0);
    EXPECT_FALSE(Jy_IrqRaised()) << "$C002 disables and acknowledges";
}

TEST(JyCompany, DownCountWithTheFullPrescalerAndAddressSource)
{
    Jy_Load(90);
    ASSERT_NE(PpuAddressHook, nullptr);
    TestRig_Write(0xC005, 1);                // counter 1
    TestRig_Write(0xC004, 0);                // prescaler 0
    TestRig_Write(0xC001, 0x82);             // down, 8-bit prescaler, PPU address changes
    TestRig_Write(0xC000, 1);
    LineEndHook();
    EXPECT_EQ(jyCompany.irqPrescaler, 0) << "lines do not count with the address source";
    PpuAddressHook(0x1234);                  // 0 -> $FF: a counter step (1 -> 0)
    EXPECT_FALSE(Jy_IrqRaised());
    PpuAddressHook(0x1234);                  // the same address: nothing
    EXPECT_EQ(jyCompany.irqPrescaler, 0xFE);
    for (int i = 0; i < 127; i++)
        PpuAddressHook(uint32_t(i & 1));     // 254 steps: $FE -> 0
    EXPECT_FALSE(Jy_IrqRaised());
    PpuAddressHook(0x2000);                  // 0 -> $FF: the step from 0 fires
    EXPECT_TRUE(Jy_IrqRaised());

    // A state taken with the IRQ pending brings back the line, the prescaler and its
    // size apart, and the last PPU address.
    TestRig_Write(0xC007, 0x33);
    std::vector<uint8_t> state = Jy_Save();
    TestRig_Write(0xC000, 0);
    TestRig_Write(0xC004, 0x11);
    TestRig_Write(0xC007, 0x22);
    PpuAddressHook(0x0F00);
    ASSERT_FALSE(Jy_IrqRaised());
    Jy_Restore(state);
    EXPECT_TRUE(Jy_IrqRaised());
    EXPECT_EQ(jyCompany.irqEnabled, 1);
    EXPECT_EQ(jyCompany.irqPrescaler, 0xFE);
    EXPECT_EQ(jyCompany.irqPrescalerSize, 0x33);
    EXPECT_EQ(jyCompany.lastPpuAddress, 0x2000u);
    PpuAddressHook(0x2000);
    EXPECT_EQ(jyCompany.irqPrescaler, 0xFE) << "the same address as before the save";
}

TEST(JyCompany, RomNametablesOnlyOnBoard209)
{
    Jy_Load(209, 128, 256);
    TestRig_Write(0xB000, 0x80);             // page 0: CHR bank $80
    TestRig_Write(0xB001, 0x01);             // page 1: CIRAM B (bit 7 equals $D002's)
    TestRig_Write(0xD002, 0x00);
    TestRig_Write(0xD000, 0x20);
    EXPECT_EQ(TestRig_NametableByte(0x2000), 0x80);
    EXPECT_EQ(NametableMap[0], inesChrRom + 0x80 * 1024);
    EXPECT_EQ(nametableWritableMask & 1, 0) << "ROM nametables are read-only";
    EXPECT_EQ(NametableMap[1], NametableRam + 1024);
    EXPECT_NE(nametableWritableMask & 2, 0);
    TestRig_Write(0xD002, 0x80);             // polarity flipped: page 0 CIRAM A, page 1 ROM
    EXPECT_EQ(NametableMap[0], NametableRam);
    EXPECT_EQ(NametableMap[1], inesChrRom + 0x01 * 1024);
    TestRig_Write(0xD000, 0x60);             // bit 6: all four from ROM
    EXPECT_EQ(NametableMap[0], inesChrRom + 0x80 * 1024);
    TestRig_Write(0xB002, 0x2C);
    TestRig_Write(0xB006, 0x01);             // page 2: bank $12C wraps to $2C at 256 KiB
    EXPECT_EQ(NametableMap[2], inesChrRom + 0x2C * 1024);

    std::vector<uint8_t> state = Jy_Save();
    TestRig_Write(0xD001, 0x00);
    TestRig_Write(0xD000, 0x00);
    EXPECT_EQ(NametableMap[0], NametableRam);
    Jy_Restore(state);
    EXPECT_EQ(NametableMap[0], inesChrRom + 0x80 * 1024) << "after a state load";
    EXPECT_EQ(NametableMap[2], inesChrRom + 0x2C * 1024);

    Jy_Load(90, 128, 256);                   // the same writes: plain mirroring
    TestRig_Write(0xB000, 0x80);
    TestRig_Write(0xD001, 0x00);
    TestRig_Write(0xD000, 0x20);
    EXPECT_EQ(NametableMap[0], NametableRam);
    EXPECT_EQ(NametableMap[1], NametableRam + 1024);
}

// The fixture's cases and the IRQs each gives in one frame of the running console: 241
// line ends (the pre-render line's included) with eight prescaler steps each.
TEST(JyCompanyIrq, TheFrameLoopStepsThePrescalerEightTimesPerLine)
{
    TestRig_Start();
    ASSERT_TRUE(TestRig_LoadImage(Fixture_Path("jy_irq")));
    TestRig_RunFrames(20);
    ASSERT_EQ(TestRig_Peek(0x001F), 0xA5) << "the cases did not all run";
    EXPECT_EQ(TestRig_Peek(0x0010), 24) << "up, 3-bit prescaler, IRQ every 10 lines";
    EXPECT_EQ(TestRig_Peek(0x0011), 7) << "up, 8-bit prescaler: a count every 32 lines";
    EXPECT_EQ(TestRig_Peek(0x0012), 0) << "rendering off: no line ends";
    EXPECT_EQ(TestRig_Peek(0x0013), 24) << "down from 9: IRQ every 10 lines";
    EXPECT_EQ(TestRig_Peek(0x0014), 0) << "direction 0: stopped";
}
