// The controller ports: what games read from $4016/$4017 (shift order, strobe edge, the
// four-player signature, open-bus bits, debugger peeks), device selection, the per-frame
// copy of the host's pads, and the VS UniSystem wiring.

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "core/driver.h"
#include "core/host.h"
#include "core/input/input.h"
#include "core/ppu/ppu.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

namespace {

LoadedGame testGame;
uint8_t hostPads[4];

class InputTest : public testing::Test {
protected:
    void SetUp() override
    {
        Host_InstallHeadless();
        memset(&testGame, 0, sizeof testGame);
        testGame.kind = GAME_KIND_CART;
        loadedGame = &testGame;
        debugPeekActive = 0;
        cpuState.dataBus = 0x40;
        Input_SetFourScoreDisabled(0);
        Input_SetExpansion(EXP_DEVICE_NONE, nullptr, 0);
        Input_SetPort(0, PORT_DEVICE_GAMEPAD, hostPads, 0);
        Input_SetPort(1, PORT_DEVICE_GAMEPAD, hostPads, 0);
        Input_Power();
        // Pads 1-4 as the host's GamepadWord: byte k is pad k + 1.
        hostPads[0] = 0xA5;
        hostPads[1] = 0x3C;
        hostPads[2] = 0x5A;
        hostPads[3] = 0xC3;
        Input_StartFrame();
    }
    void TearDown() override
    {
        debugPeekActive = 0;
        loadedGame = nullptr;
    }
    static void Strobe(void)
    {
        Input_WriteStrobe(0x4016, 1);
        Input_WriteStrobe(0x4016, 0);
    }
    // Bit 0 (and bit 1 with mask 3) of n reads of a port.
    static std::string ReadBits(uint32_t address, int n, uint8_t mask = 1)
    {
        std::string bits;
        for (int i = 0; i < n; i++)
            bits += static_cast<char>('0' + (Input_ReadPort(address) & mask));
        return bits;
    }
};

TEST_F(InputTest, FourPlayerReadsGivePadThenPartnerPadThenSignature)
{
    Strobe();
    // Pad 1 $A5 and pad 3 $5A LSB first, then the signature with its 1 at read 19.
    EXPECT_EQ(ReadBits(0x4016, 24), "10100101" "01011010" "00010000");
    // Pad 2 $3C and pad 4 $C3, the signature's 1 at read 18.
    EXPECT_EQ(ReadBits(0x4017, 24), "00111100" "11000011" "00100000");
    EXPECT_EQ(ReadBits(0x4016, 8), "00000000");
}

TEST_F(InputTest, WithoutFourPlayerEveryReadAfterTheEighthIsOne)
{
    Input_SetFourScoreDisabled(1);
    Strobe();
    EXPECT_EQ(ReadBits(0x4016, 12), "10100101" "1111");
    EXPECT_EQ(ReadBits(0x4017, 12), "00111100" "1111");
}

TEST_F(InputTest, ReadCounterIsAByteThatWrapsWithoutAStrobe)
{
    Strobe();
    ReadBits(0x4016, 256);
    EXPECT_EQ(ReadBits(0x4016, 3), "101");
}

TEST_F(InputTest, OnlyAFallingStrobeRestartsTheShift)
{
    struct Case {
        uint8_t first, second;
        bool restarts;
    };
    static const Case Cases[] = {{1, 0, true}, {1, 1, false}, {0, 0, false}, {0, 1, false}};
    for (const Case &c : Cases) {
        Strobe();
        ReadBits(0x4016, 3);
        Input_WriteStrobe(0x4016, c.first);
        Input_WriteStrobe(0x4016, c.second);
        // Read 3 of $A5 is 0, read 0 is 1.
        EXPECT_EQ(ReadBits(0x4016, 1), c.restarts ? "1" : "0")
            << int(c.first) << " then " << int(c.second);
    }
}

TEST_F(InputTest, OpenBusBitsComeFromTheDataBusLatch)
{
    Strobe();
    cpuState.dataBus = 0x40;
    EXPECT_EQ(Input_ReadPort(0x4016), 0x41);
    cpuState.dataBus = 0xFF;
    EXPECT_EQ(Input_ReadPort(0x4016), 0xC0);
    cpuState.dataBus = 0x3F;
    EXPECT_EQ(Input_ReadPort(0x4016), 0x01);
}

TEST_F(InputTest, DebuggerPeekReturnsTheNextBitWithoutConsumingIt)
{
    Strobe();
    debugPeekActive = 1;
    EXPECT_EQ(ReadBits(0x4016, 3), "111");
    debugPeekActive = 0;
    EXPECT_EQ(ReadBits(0x4016, 2), "10");
    // The same for the VS wiring and the four-player adapter.
    Input_SetExpansion(EXP_DEVICE_FOURPLAYER, nullptr, 0);
    Strobe();
    debugPeekActive = 1;
    EXPECT_EQ(ReadBits(0x4016, 3, 3), "111");
    debugPeekActive = 0;
    EXPECT_EQ(ReadBits(0x4016, 2, 3), "12");
}

TEST_F(InputTest, FourPlayerAdapterPutsPads3And4OnBit1)
{
    Input_SetFourScoreDisabled(1);
    Input_SetExpansion(EXP_DEVICE_FOURPLAYER, nullptr, 0);
    Strobe();
    std::string port0, port1;
    for (int i = 0; i < 10; i++) {
        port0 += static_cast<char>('0' + (Input_ReadPort(0x4016) >> 1 & 1));
        port1 += static_cast<char>('0' + (Input_ReadPort(0x4017) >> 1 & 1));
    }
    EXPECT_EQ(port0, "01011010" "11");       // pad 3, then 1s
    EXPECT_EQ(port1, "11000011" "11");       // pad 4
}

TEST_F(InputTest, FrameStepCopiesPortBytesIntoTheirPads)
{
    uint8_t other[4] = {1, 2, 3, 4};
    Input_SetPort(1, PORT_DEVICE_GAMEPAD, other, 0);
    hostPads[0] = 0x11;
    Input_StartFrame();
    // Port 0 feeds pads 1 and 3 from its word, port 1 pads 2 and 4 from its own.
    EXPECT_EQ(PadBytes[0], 0x11);
    EXPECT_EQ(PadBytes[1], 2);
    EXPECT_EQ(PadBytes[2], 0x5A);
    EXPECT_EQ(PadBytes[3], 4);
    EXPECT_EQ(Input_AnyButton(), 0x11 | 2 | 0x5A | 4);
}

TEST_F(InputTest, UnknownDeviceTypesAreRefusedAndThePadKeepsWorking)
{
    static const int Types[] = {9, -1, PORT_DEVICE_TYPE_COUNT};
    for (int type : Types) {
        headlessHost.messages.clear();
        uint8_t unused[16] = {};
        Input_SetPort(0, type, unused, 1);
        EXPECT_FALSE(headlessHost.messages.empty()) << type;
        EXPECT_EQ(PortDeviceTypes[0], PORT_DEVICE_GAMEPAD);
        EXPECT_EQ(PortDevices[0], &GamepadDevice);
        hostPads[0] = 0x81;
        Input_StartFrame();
        Strobe();
        EXPECT_EQ(ReadBits(0x4016, 8), "10000001") << type;
    }
    headlessHost.messages.clear();
    Input_SetExpansion(42, nullptr, 0);
    EXPECT_NE(headlessHost.messages.find("42"), std::string::npos);
    EXPECT_EQ(expansionDeviceType, EXP_DEVICE_NONE);
    EXPECT_EQ(currentExpansionDevice, nullptr);
}

TEST_F(InputTest, NoDeviceReadsZeroBitsAndNeedsNoLineHook)
{
    Input_SetPort(0, PORT_DEVICE_NONE, nullptr, 0);
    Input_SetPort(1, PORT_DEVICE_NONE, nullptr, 0);
    EXPECT_EQ(PortDevices[0], &NullPortDevice);
    EXPECT_EQ(InputLineHook, nullptr);
    Strobe();
    EXPECT_EQ(ReadBits(0x4016, 8), "00000000");
    Input_StartFrame();                      // no Update: nothing to call
}

TEST_F(InputTest, PowerInstallsThePortHandlersForTheGameKind)
{
    EXPECT_EQ(Bus_GetReader(0x4016), Input_ReadPort);
    EXPECT_EQ(Bus_GetReader(0x4017), Input_ReadPort);
    EXPECT_EQ(Bus_GetWriter(0x4016), Input_WriteStrobe);
    EXPECT_EQ(PadBytes[0], 0xA5);
    Input_Power();
    EXPECT_EQ(PadBytes[0], 0);               // cleared until the next frame step
    testGame.kind = GAME_KIND_VS;
    Input_Power();
    EXPECT_EQ(Bus_GetReader(0x4016), Input_ReadVsPort0);
    EXPECT_EQ(Bus_GetReader(0x4017), Input_ReadVsPort1);
    EXPECT_EQ(PortDevices[0], &VsGamepadDevice);
}

TEST_F(InputTest, VsPortsCarryOnlyBit0OfThePadAndStopAtOne)
{
    testGame.kind = GAME_KIND_VS;
    Input_Power();
    Input_StartFrame();
    Input_WriteStrobe(0x4016, 1);
    Input_WriteStrobe(0x4016, 0);
    std::string bits;
    for (int i = 0; i < 10; i++)
        bits += static_cast<char>('0' + Input_ReadVsPort0(0x4016));
    EXPECT_EQ(bits, "10100101" "11");
    cpuState.dataBus = 0xFF;                 // no open-bus bits on the VS ports
    EXPECT_EQ(Input_ReadVsPort1(0x4017), 0);
}

}  // namespace

// ---- A program reading the ports through the bus, in a running console ----------------

#include "support/test_rig.h"
#include "support/testroms.h"

namespace {

uint8_t rigPads[4];

class InputProgram : public testing::Test {
protected:
    void SetUp() override
    {
        TestRig_Start();
        rigPads[0] = 0xA5;
        rigPads[1] = 0x3C;
        rigPads[2] = 0x5A;
        rigPads[3] = 0xC3;
        // The registrations survive loads: power-on reselects these devices.
        Input_SetFourScoreDisabled(0);
        Input_SetExpansion(EXP_DEVICE_NONE, nullptr, 0);
        Input_SetPort(0, PORT_DEVICE_GAMEPAD, rigPads, 0);
        Input_SetPort(1, PORT_DEVICE_GAMEPAD, rigPads, 0);
    }
    void TearDown() override { TestRig_Close(); }

    // Bit `bit` of the n bytes the program stored from `first` on.
    static std::string Bits(int first, int n, int bit = 0)
    {
        std::string bits;
        for (int i = 0; i < n; i++) {
            uint8_t stored = TestRig_Peek(static_cast<uint16_t>(first + i));
            bits += static_cast<char>('0' + (stored >> bit & 1));
        }
        return bits;
    }
    void RunPortsProgram()
    {
        ASSERT_TRUE(TestRig_LoadImage(Fixture_Path("input_ports")));
        TestRigResult result = TestRig_RunUntilResult(30);
        ASSERT_EQ(result.status, 0) << TestRig_Describe(result);
    }
};

TEST_F(InputProgram, GameSeesPadsSignatureStrobeEdgesAndOpenBus)
{
    RunPortsProgram();
    EXPECT_EQ(Bits(0x6010, 24), "10100101" "01011010" "00010000");
    EXPECT_EQ(Bits(0x6030, 24), "00111100" "11000011" "00100000");
    // Every read: bits 6-7 from the data bus ($40, the address's high byte), 1-5 clear.
    for (int i = 0; i < 24; i++) {
        EXPECT_EQ(TestRig_Peek(static_cast<uint16_t>(0x6010 + i)) & 0xFE, 0x40) << i;
        EXPECT_EQ(TestRig_Peek(static_cast<uint16_t>(0x6030 + i)) & 0xFE, 0x40) << i;
    }
    EXPECT_EQ(TestRig_Peek(0x6050), 0x40);   // 1 then 1: read 3 of $A5, no restart
    EXPECT_EQ(TestRig_Peek(0x6051), 0x41);   // 1 -> 0: read 0 again
    EXPECT_EQ(TestRig_Peek(0x6052), 0x40);   // 0 then 0: read 1, no restart
    EXPECT_EQ(TestRig_Peek(0x6053), 0x41);   // 256 reads later: read 2 again
    EXPECT_EQ(TestRig_Peek(0x6054), 0x41);   // indexed read, same open-bus bits
}

TEST_F(InputProgram, WithoutFourPlayerTheNinthReadOnIsOne)
{
    Input_SetFourScoreDisabled(1);
    RunPortsProgram();
    EXPECT_EQ(Bits(0x6010, 24), "10100101" "1111111111111111");
    EXPECT_EQ(Bits(0x6030, 24), "00111100" "1111111111111111");
}

TEST_F(InputProgram, FamicomAdapterAddsPads3And4OnBit1)
{
    Input_SetFourScoreDisabled(1);
    Input_SetExpansion(EXP_DEVICE_FOURPLAYER, nullptr, 0);
    RunPortsProgram();
    EXPECT_EQ(Bits(0x6010, 10, 1), "01011010" "11");   // pad 3, then 1s
    EXPECT_EQ(Bits(0x6030, 10, 1), "11000011" "11");   // pad 4
    EXPECT_EQ(Bits(0x6010, 10, 0), "10100101" "11");   // pad 1 still on bit 0
}

TEST_F(InputProgram, PadBytesReachTheGameAtTheStartOfTheNextFrame)
{
    ASSERT_TRUE(TestRig_LoadImage(Fixture_Path("input_ports")));
    rigPads[0] = 0x00;
    TestRig_RunFrames(1);
    EXPECT_EQ(PadBytes[0], 0x00);
    rigPads[0] = 0x81;                       // changed between frames, seen from the next
    EXPECT_EQ(PadBytes[0], 0x00);
    TestRig_RunFrames(1);
    EXPECT_EQ(PadBytes[0], 0x81);
}

TEST_F(InputProgram, ConsoleCommandsResetAndPowerTheConsole)
{
    ASSERT_TRUE(TestRig_LoadImage(Fixture_Path("input_ports")));
    ASSERT_EQ(TestRig_RunUntilResult(30).status, 0);
    // Power fills RAM with its pattern and clears the pads until the next frame step;
    // commands without an action change nothing.
    TestRig_Write(0x0004, 0x12);
    Input_IssueCommand(0);
    Input_IssueCommand(25);
    Input_IssueCommand(200);
    EXPECT_EQ(TestRig_Peek(0x0004), 0x12);
    Input_IssuePower();
    EXPECT_EQ(TestRig_Peek(0x0004), 0xFF);
    EXPECT_EQ(PadBytes[0], 0);
    Input_IssueReset();
    EXPECT_EQ(TestRig_Peek(0x0004), 0xFF);   // reset leaves RAM alone
}

}  // namespace

namespace {

// The public program that reads $4016 while sample DMA steals cycles. It counts the reads
// of a plain pad (no buttons, four-player signature off) until the first 1, five times.
// On the console a DMA landing on a read clocks the pad twice and one count comes out 07;
// that double read is not emulated (kept on purpose), so the program sees 08 every time:
// an expected failure that must keep failing the same way.
TEST(InputPublicProgram, DmaDuring4016ReadIsAnExpectedFailure)
{
    SKIP_WITHOUT_TESTROMS();
    std::string path = TestRoms_Path("nes-test-roms/dmc_dma_during_read4/dma_4016_read.nes");
    ASSERT_FALSE(path.empty());
    static uint8_t noButtons[4];
    TestRig_Start();
    Input_SetFourScoreDisabled(1);
    Input_SetExpansion(EXP_DEVICE_NONE, nullptr, 0);
    Input_SetPort(0, PORT_DEVICE_GAMEPAD, noButtons, 0);
    Input_SetPort(1, PORT_DEVICE_GAMEPAD, noButtons, 0);
    ASSERT_TRUE(TestRig_LoadImage(path));
    // The result is on screen only: read the text console from the nametable.
    std::string screen;
    for (int frame = 0; frame < 600 && screen.find("Passed") == std::string::npos &&
                        screen.find("Failed") == std::string::npos;
         frame += 30) {
        TestRig_RunFrames(30);
        screen.clear();
        for (int i = 0; i < 30 * 32; i++) {
            uint8_t b = TestRig_NametableByte(static_cast<uint16_t>(0x2000 + i));
            screen += b >= 32 && b < 127 ? static_cast<char>(b) : '.';
        }
    }
    TestRig_Close();
    Input_SetFourScoreDisabled(0);
    EXPECT_EQ(screen.find("08 08 07 08 08"), std::string::npos)
        << "now passes: make it a pass row\n" << screen;
    EXPECT_NE(screen.find("08 08 08 08 08"), std::string::npos) << screen;
}

}  // namespace
