// The Bandai boards on bank-numbered images (every 8 KiB of PRG and every 1 KiB of CHR
// holds its own bank number): register decode, the one-shot cycle counter, mapper 153's
// outer PRG half, and the Datach barcode port with its encoder.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/board_images.h"
#include "boards/board.h"
#include "boards/legacy.h"
#include "core/cart.h"
#include "core/driver.h"
#include "core/host.h"
#include "core/state.h"
#include "cpu/cpu.h"
#include "formats/ines.h"

extern uint8_t datachStream[256];

static void Bandai_Load(int mapper, int prgKiB = 256, int chrKiB = 256)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(prgKiB, chrKiB, mapper)));
    ASSERT_TRUE(headlessHost.errors.empty()) << headlessHost.errors[0];
}

static bool Bandai_IrqRaised(void)
{
    return (cpuState.pendingInterrupts & IRQ_SRC_EXTERNAL) != 0;
}

struct BandaiCase {
    const char *what;
    uint16_t address;
    uint8_t value;
    uint16_t probe;                          // a CPU ($8000+) or pattern (below $2000) address
    int bank;                                // the bank number seen there
};

// clang-format off
static const BandaiCase BandaiCases[] = {
    // what                              address value  probe   bank
    { "CHR register 0 at $6000",          0x6000, 0x21, 0x0000, 0x21 },
    { "CHR register 5 at $8005",          0x8005, 0x33, 0x1400, 0x33 },
    { "CHR register 7 at a mirror",       0xFFF7, 0x44, 0x1C00, 0x44 },
    { "PRG at $6008",                     0x6008, 0x03, 0x8000, 6 },
    { "PRG at $8008",                     0x8008, 0x05, 0x8000, 10 },
    { "PRG leaves $C000 on the last",     0x8008, 0x05, 0xC000, 30 },
    { "PRG wraps past the chip",          0x8008, 0x12, 0x8000, 4 },
    { "$600D is ignored",                 0x600D, 0x05, 0x8000, 0 },
    { "$600D leaves CHR alone",           0x600D, 0x05, 0x0400, 1 },
};
// clang-format on

void PrintTo(const BandaiCase &row, std::ostream *out)
{
    *out << row.what;
}

class BandaiDecode : public testing::TestWithParam<BandaiCase> {};

TEST_P(BandaiDecode, WriteSelectsTheBankAndSurvivesAStateLoad)
{
    const BandaiCase &c = GetParam();
    for (int mapper : {16, 157}) {
        SCOPED_TRACE(mapper);
        Bandai_Load(mapper);
        TestRig_Write(c.address, c.value);
        for (int pass = 0; pass < 2; pass++) {
            SCOPED_TRACE(pass ? "after a state load" : "");
            int seen = c.probe >= 0x8000 ? TestRig_Peek(c.probe) : TestRig_PatternByte(c.probe);
            EXPECT_EQ(seen, c.bank);
            Cart_MapPrg32K(0x8000, 1);
            Cart_MapChr8K(3);
            StateRestoreHook(STATE_FORMAT_VERSION);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bandai, BandaiDecode, testing::ValuesIn(BandaiCases));

TEST(Bandai, MirroringAndWorkRamUnderTheRegisters)
{
    Bandai_Load(16);
    TestRig_Write(0x8009, 0);
    EXPECT_EQ(cartMirroring, 1);             // vertical
    TestRig_Write(0x8009, 1);
    EXPECT_EQ(cartMirroring, 0);             // horizontal
    TestRig_Write(0x6009, 2);
    EXPECT_EQ(cartMirroring, 0x10);
    TestRig_Write(0x6009, 3);
    EXPECT_EQ(cartMirroring, 0x11);
    TestRig_Write(0x6100, 0x5A);             // a register write, not a RAM store
    EXPECT_EQ(TestRig_Peek(0x6100), 0x00);   // reads still see the work RAM
}

TEST(Bandai, CounterFiresOnceAfterMoreThanItsCount)
{
    for (int mapper : {16, 153, 157}) {
        SCOPED_TRACE(mapper);
        Bandai_Load(mapper, 256, mapper == 153 ? 0 : 256);
        ASSERT_NE(CpuCycleHook, nullptr);
        TestRig_Write(0x800B, 0x2C);
        TestRig_Write(0x800C, 0x01);         // latch $012C = 300
        TestRig_Write(0x800A, 0x01);
        CpuCycleHook(300);
        EXPECT_FALSE(Bandai_IrqRaised());
        CpuCycleHook(1);
        EXPECT_TRUE(Bandai_IrqRaised());
        EXPECT_EQ(LegacyIrqState.control, 0);
        EXPECT_EQ(LegacyIrqState.counter, 0xFFFF);
        TestRig_Write(0x800A, 0x00);         // lowered; counting off
        EXPECT_FALSE(Bandai_IrqRaised());
        CpuCycleHook(100000);
        EXPECT_FALSE(Bandai_IrqRaised());

        TestRig_Write(0x800B, 0x00);         // counter 0: the next call fires
        TestRig_Write(0x800C, 0x00);
        TestRig_Write(0x800A, 0x01);
        CpuCycleHook(2);
        EXPECT_TRUE(Bandai_IrqRaised());
    }
}

TEST(Bandai, Mapper153OuterHalfInRegisterZero)
{
    Bandai_Load(153, 512, 0);
    EXPECT_EQ(TestRig_Peek(0x8000), 0);      // the power-on banks until the first write
    EXPECT_EQ(TestRig_Peek(0xC000), 62);
    TestRig_Write(0x8000, 0x01);
    TestRig_Write(0x8008, 0x03);
    EXPECT_EQ(TestRig_Peek(0x8000), 38);     // 16 KiB bank 19
    EXPECT_EQ(TestRig_Peek(0xC000), 62);     // 16 KiB bank 31
    TestRig_Write(0x8000, 0x00);
    EXPECT_EQ(TestRig_Peek(0xC000), 30);
    TestRig_Write(0x6000, 0x01);             // $6000-$7FFF is the work RAM here
    EXPECT_EQ(TestRig_Peek(0x6000), 0x01);
    EXPECT_EQ(TestRig_Peek(0xC000), 30);
    Cart_MapPrg32K(0x8000, 0);
    StateRestoreHook(STATE_FORMAT_VERSION);
    EXPECT_EQ(TestRig_Peek(0x8000), 6);
    EXPECT_EQ(TestRig_Peek(0xC000), 30);
}

// ---- Datach ----------------------------------------------------------------------------

static std::string Datach_Modules(int from, int count)
{
    std::string text;
    for (int i = from; i < from + count; i++)
        text += char('0' + datachStream[i]);
    return text;
}

static int Datach_Length(void)
{
    int n = 0;
    while (n < 256 && datachStream[n] != 255)
        n++;
    return n;
}

TEST(Datach, EncoderWritesEanModules)
{
    Bandai_Load(157);
    EXPECT_EQ(loadedGame->inputHint, 1);
    EXPECT_EQ(TestRig_Read(0x6000), 0);      // empty stream
    ASSERT_EQ(Datach_EncodeBarcode("590123412345"), 1);
    EXPECT_EQ(Datach_Length(), 159);
    EXPECT_EQ(Datach_Modules(0, 35), std::string(32, '0') + "101");
    // First digit 5: L G G L L G for 9 0 1 2 3 4.
    EXPECT_EQ(Datach_Modules(35, 42), "0001011" "0100111" "0110011" "0010011" "0111101" "0011101");
    EXPECT_EQ(Datach_Modules(77, 5), "01010");
    // 1 2 3 4 5 and the computed check digit 7 in the R code.
    EXPECT_EQ(Datach_Modules(82, 42), "1100110" "1101100" "1000010" "1011100" "1001110" "1000100");
    EXPECT_EQ(Datach_Modules(124, 35), "101" + std::string(32, '0'));

    ASSERT_EQ(Datach_EncodeBarcode("5901234123450"), 1); // a wrong 13th digit is ignored
    EXPECT_EQ(Datach_Modules(82, 42).substr(35), "1000100");

    ASSERT_EQ(Datach_EncodeBarcode("9638507"), 1);
    EXPECT_EQ(Datach_Length(), 131);
    // EAN-8 9638507, check digit 4: 3x(9+3+5+7) + (6+8+0) = 86.
    EXPECT_EQ(Datach_Modules(35, 28), "0001011" "0101111" "0111101" "0110111");
    EXPECT_EQ(Datach_Modules(68, 28), "1001110" "1110010" "1000100" "1011100");

    std::vector<uint8_t> before(datachStream, datachStream + 256);
    for (const char *bad : {"12345", "59012341234X", "", "123456789", "96385O7"})
        EXPECT_EQ(Datach_EncodeBarcode(bad), 0) << bad;
    EXPECT_EQ(Datach_EncodeBarcode(nullptr), 0);
    EXPECT_EQ(std::vector<uint8_t>(datachStream, datachStream + 256), before);
    EXPECT_EQ(Datach_EncodeBarcode("12345678901234"), 1) << "reading stops after 13 digits";
}

TEST(Datach, PortPresentsOneModuleEvery1000Cycles)
{
    Bandai_Load(157);
    ASSERT_EQ(Datach_EncodeBarcode("9638507"), 1);
    EXPECT_EQ(TestRig_Read(0x7ABC), 8);      // after encoding
    std::string seen;
    for (int i = 0; i < 140; i++) {
        CpuCycleHook(999);
        CpuCycleHook(1);
        uint8_t port = TestRig_Read(0x6000);
        ASSERT_TRUE(port == 0 || port == 8);
        seen += port ? '0' : '1';            // bit 3 set for a 0 module
    }
    EXPECT_EQ(seen.substr(0, 131), Datach_Modules(0, 131));
    EXPECT_EQ(TestRig_Read(0x6000), 0);      // the end: the output stays 0
}
