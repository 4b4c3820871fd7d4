// The input devices beyond the gamepad, read as a game reads them through $4016/$4017:
// the light guns' sensing and trigger, the Power Pad's wiring, the paddle's knob, the
// keyboards' matrices, the game controllers, the tablet, the barcode reader and the two
// cursors.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/driver.h"
#include "core/host.h"
#include "core/input/devices.h"
#include "core/input/input.h"
#include "core/ppu/ppu.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "support/test_rig.h"
#include "support/testroms.h"

namespace {

LoadedGame testGame;
PointerInput pointer;

// Input on an otherwise empty console: no game runs, the devices are read directly.
class DeviceTest : public testing::Test {
protected:
    void SetUp() override
    {
        Host_InstallHeadless();
        memset(&testGame, 0, sizeof testGame);
        testGame.kind = GAME_KIND_CART;
        loadedGame = &testGame;
        debugPeekActive = 0;
        cpuState.dataBus = 0;
        pointer = PointerInput{};
        Input_SetExpansion(EXP_DEVICE_NONE, nullptr, 0);
        Input_SetPort(0, PORT_DEVICE_NONE, nullptr, 0);
        Input_SetPort(1, PORT_DEVICE_NONE, nullptr, 0);
        Input_Power();
    }
    void TearDown() override
    {
        Input_SetExpansion(EXP_DEVICE_NONE, nullptr, 0);
        Input_SetPort(0, PORT_DEVICE_GAMEPAD, nullptr, 0);
        Input_SetPort(1, PORT_DEVICE_GAMEPAD, nullptr, 0);
        debugPeekActive = 0;
        loadedGame = nullptr;
    }
    static void Strobe(void)
    {
        Input_WriteStrobe(0x4016, 1);
        Input_WriteStrobe(0x4016, 0);
    }
    // Bit `bit` of n reads of a port, as '0'/'1'.
    static std::string ReadBits(uint32_t address, int n, int bit)
    {
        std::string bits;
        for (int i = 0; i < n; i++)
            bits += static_cast<char>('0' + (Input_ReadPort(address) >> bit & 1));
        return bits;
    }
};

TEST_F(DeviceTest, PaddleSendsTheComplementedKnobMostSignificantBitFirst)
{
    EXPECT_EQ(Paddle_KnobValue(0), 98u);
    EXPECT_EQ(Paddle_KnobValue(255), 242u);
    EXPECT_EQ(Paddle_KnobValue(-40), 98u);       // a pointer left of the window
    Input_SetPort(1, PORT_DEVICE_PADDLE, &pointer, 0);
    struct Case {
        int32_t x;
        const char *bits;                        // the complement of the knob value, then 1s
    } cases[] = {{0, "1001110111"}, {255, "0000110111"}};
    for (const Case &c : cases) {
        pointer.x = c.x;
        Input_StartFrame();
        Strobe();
        EXPECT_EQ(ReadBits(0x4017, 10, 4), c.bits) << c.x;
    }
    // Bit 3 is the button; on the expansion port the knob is bit 1 of $4017.
    pointer.buttons = 1;
    Input_StartFrame();
    Strobe();
    EXPECT_EQ(Input_ReadPort(0x4017) & 0x08, 0x08);
    Input_SetPort(1, PORT_DEVICE_NONE, nullptr, 0);
    Input_SetExpansion(EXP_DEVICE_PADDLE, &pointer, 0);
    pointer.x = 0;
    Input_StartFrame();
    Strobe();
    EXPECT_EQ(Input_ReadPort(0x4016) & 0x02, 0x02);
    debugPeekActive = 1;                         // a peek does not move the knob's bits
    EXPECT_EQ(ReadBits(0x4017, 3, 1), "111");
    debugPeekActive = 0;
    EXPECT_EQ(ReadBits(0x4017, 10, 1), "1001110111");
}

TEST_F(DeviceTest, PowerPadSidesWireTheMatButtonsDifferently)
{
    uint32_t mat = 1;                            // mat button 0 only
    Input_SetPort(0, PORT_DEVICE_POWERPAD_A, &mat, 0);
    Input_StartFrame();
    Strobe();
    // Side A: button 0 is internal bit 8, sent in bit 4 of read 0.
    EXPECT_EQ(ReadBits(0x4016, 9, 4), "100011111");
    Strobe();
    EXPECT_EQ(ReadBits(0x4016, 9, 3), "000000001");
    Input_SetPort(0, PORT_DEVICE_POWERPAD_B, &mat, 0);
    EXPECT_EQ(powerPadSide, 'B');
    Input_StartFrame();
    Strobe();
    // Side B: button 0 is internal bit 1, bit 3 of read 1.
    EXPECT_EQ(ReadBits(0x4016, 9, 3), "010000001");
}

TEST_F(DeviceTest, ZapperTriggerLastsFiveFramesOncePerPress)
{
    Input_SetPort(0, PORT_DEVICE_ZAPPER, &pointer, 0);
    pointer.buttons = 1;
    std::string trigger;
    for (int frame = 0; frame < 8; frame++) {
        Input_StartFrame();
        trigger += char('0' + (Input_ReadPort(0x4016) >> 4 & 1));
    }
    EXPECT_EQ(trigger, "11111000");              // held: still one pull
    pointer.buttons = 0;
    Input_StartFrame();
    pointer.buttons = 2;                          // the second button pulls too
    Input_StartFrame();
    EXPECT_EQ(Input_ReadPort(0x4016) & 0x10, 0x10);
}

TEST_F(DeviceTest, VsZapperIsReadSerially)
{
    testGame.kind = GAME_KIND_VS;
    Input_Power();
    Input_SetPort(0, PORT_DEVICE_ZAPPER, &pointer, 0);
    pointer.buttons = 1;
    Input_StartFrame();
    ZapperStates[0].lightTime = 0;
    Strobe();
    // 1 at read 4, the light (none) at read 6, the trigger at read 7.
    EXPECT_EQ(ReadBits(0x4016, 10, 0), "0000100100");
    debugPeekActive = 1;
    Strobe();
    EXPECT_EQ(ReadBits(0x4016, 5, 0), "00000");   // a peek stays at read 0
    debugPeekActive = 0;
    testGame.kind = GAME_KIND_CART;
}

TEST_F(DeviceTest, FamilyKeyboardWalksRowsAndColumns)
{
    uint8_t keys[72] = {};
    Input_SetExpansion(EXP_DEVICE_FAMILY_KEYBOARD, keys, 0);
    keys[7 - 1] = 1;                             // key 7: row 1, group 0, first entry
    Input_StartFrame();
    Input_WriteStrobe(0x4016, 5);                // strobe: row 0
    Input_WriteStrobe(0x4016, 4);
    EXPECT_EQ(Input_ReadPort(0x4017) & 0x1E, 0x1E);   // row 0: nothing pressed
    Input_WriteStrobe(0x4016, 6);                // enable, column 1
    Input_WriteStrobe(0x4016, 4);                // column 0: the next row
    EXPECT_EQ(Input_ReadPort(0x4017) & 0x1E, 0x1C);   // key 7 reads 0 in bit 1
    // Seven more rows reach row 8, one more wraps to row 0.
    for (int row = 2; row <= 9; row++) {
        Input_WriteStrobe(0x4016, 6);
        Input_WriteStrobe(0x4016, 4);
    }
    keys[8 - 1] = 1;                             // key 8: row 0, group 0
    Input_StartFrame();
    EXPECT_EQ(Input_ReadPort(0x4017) & 0x1E, 0x1C);

    // The Subor keyboard has 13 rows.
    uint8_t subor[96] = {};
    subor[19 - 1] = 1;                           // row 0, group 0, first entry
    Input_SetExpansion(EXP_DEVICE_SUBOR_KEYBOARD, subor, 0);
    Input_StartFrame();
    Input_WriteStrobe(0x4016, 5);
    Input_WriteStrobe(0x4016, 4);
    for (int row = 1; row <= 13; row++) {
        EXPECT_EQ(Input_ReadPort(0x4017) & 0x02, row == 1 ? 0 : 0x02) << row;
        Input_WriteStrobe(0x4016, 6);
        Input_WriteStrobe(0x4016, 4);
    }
    EXPECT_EQ(Input_ReadPort(0x4017) & 0x02, 0);  // back at row 0
}

TEST_F(DeviceTest, GameControllers)
{
    uint32_t mahjong = 1u << 14;
    Input_SetExpansion(EXP_DEVICE_MAHJONG, &mahjong, 0);
    Input_StartFrame();
    Input_WriteStrobe(0x4016, 6);                // select 3
    EXPECT_EQ(ReadBits(0x4017, 8, 1), "00000001");

    uint8_t hyperShot = 0x0A;
    Input_SetExpansion(EXP_DEVICE_HYPERSHOT, &hyperShot, 0);
    Input_StartFrame();
    Strobe();
    EXPECT_EQ(Input_ReadPort(0x4017) & 0x1E, 0x14);

    uint8_t quiz = 0x3F;                         // six buzzers
    Input_SetExpansion(EXP_DEVICE_QUIZKING, &quiz, 0);
    Input_StartFrame();
    Strobe();
    Input_WriteStrobe(0x4016, 4);                // fill with 0x28
    EXPECT_EQ(Input_ReadPort(0x4017) & 0x1C, 0x1C);   // buzzers 1-3
    EXPECT_EQ(Input_ReadPort(0x4017) & 0x1C, 0x1C);   // buzzers 4-6
    EXPECT_EQ(Input_ReadPort(0x4017) & 0x1C, 0x14);   // the fill

    uint32_t trainer = 0x001;                    // button 1 (bit 0), in the last row
    Input_SetExpansion(EXP_DEVICE_FAMILY_TRAINER_A, &trainer, 0);
    Input_StartFrame();
    Input_WriteStrobe(0x4016, 3);                // bits 0-1 set, bit 2 clear: buttons 0-3
    EXPECT_EQ(Input_ReadPort(0x4017) & 0x1E, 0x1C);
    Input_SetExpansion(EXP_DEVICE_FAMILY_TRAINER_B, &trainer, 0);
    Input_StartFrame();
    Input_WriteStrobe(0x4016, 3);
    EXPECT_EQ(Input_ReadPort(0x4017) & 0x1E, 0x0E);  // the four lines in reverse order

    uint8_t rider = 0x05;
    Input_SetExpansion(EXP_DEVICE_TOPRIDER, &rider, 0);
    Input_StartFrame();
    Input_WriteStrobe(0x4016, 0);
    EXPECT_EQ(ReadBits(0x4017, 8, 3), "10100000");
}

TEST_F(DeviceTest, OekaKidsSendsItsWordInvertedFromTheTop)
{
    Input_SetExpansion(EXP_DEVICE_OEKAKIDS, &pointer, 0);
    Input_StartFrame();                          // pen at (0, 0), no button
    Input_WriteStrobe(0x4016, 0);                // latch: X' = 8, Y' = 0: 0x2000
    // Bit 17 first: the word's bits 17-0 are 0x2000's, sent inverted.
    std::string bits;
    for (int i = 0; i < 18; i++) {
        Input_WriteStrobe(0x4016, 1);
        Input_WriteStrobe(0x4016, 3);
        bits += char('0' + (Input_ReadPort(0x4017) >> 3 & 1));
    }
    EXPECT_EQ(bits, "111101111111111111");
    Input_WriteStrobe(0x4016, 1);
    EXPECT_EQ(Input_ReadPort(0x4017) & 0x0C, 0x04);
}

TEST_F(DeviceTest, BarcodeCardTakes201Reads)
{
    uint8_t card[1 + BARCODE_CARD_DIGITS] = {1};
    std::memcpy(card + 1, "4901234567894", BARCODE_CARD_DIGITS);
    Input_SetExpansion(EXP_DEVICE_BARCODE_WORLD, card, 0);
    Input_StartFrame();
    EXPECT_EQ(card[0], 0);                       // taken once
    std::string bits = ReadBits(0x4017, 201, 2);
    // Start, byte start, '4' = 0x34 inverted and least significant bit first, stop.
    EXPECT_EQ(bits.substr(0, 11), "11" "11010011" "0");
    EXPECT_EQ(bits.back(), '0');
    // After the card the reader is quiet.
    EXPECT_EQ(Input_ReadPort(0x4017) & 0x04, 0);
    Input_StartFrame();
    EXPECT_EQ(Input_ReadPort(0x4017) & 0x04, 0);
}

TEST_F(DeviceTest, CursorsAreClippedOnEverySide)
{
    std::vector<uint8_t> guarded(256 * 240 + 2 * 4096, 0x99);
    uint8_t *frame = guarded.data() + 4096;
    Cursor_DrawCrosshair(frame, 3, 3);
    // The crosshair's top-left is (-4, -4): only its lower right part is in the frame.
    EXPECT_EQ(frame[0 * 256 + 2], 0x99);         // row 4 is empty
    EXPECT_EQ(frame[1 * 256 + 2], 0xBF - (0x99 & 0x3F));   // the centre inverted
    EXPECT_EQ(frame[2 * 256 + 3], 0xBF - (0x99 & 0x3F));
    EXPECT_EQ(frame[2 * 256 + 5], 0x01);         // the right arm
    EXPECT_EQ(frame[2 * 256 + 8], 0x00);
    EXPECT_EQ(frame[5 * 256 + 2], 0x01);         // the lower bar
    EXPECT_EQ(frame[8 * 256 + 2], 0x00);
    Cursor_DrawCrosshair(frame, -20, -5);
    Cursor_DrawPointer(frame, -20, -5);
    Cursor_DrawPointer(frame, 250, 230);
    Cursor_DrawPointer(frame, 256, 10);          // nothing
    EXPECT_EQ(frame[230 * 256 + 250], 0x80);
    EXPECT_EQ(frame[239 * 256 + 251], 0x81);
    for (int i = 0; i < 4096; i++) {
        EXPECT_EQ(guarded[size_t(i)], 0x99);
        EXPECT_EQ(guarded[guarded.size() - 1 - size_t(i)], 0x99);
    }
    // A pointer outside the window is clamped by the device, so its cursor stays inside.
    Input_SetExpansion(EXP_DEVICE_LIGHTGUN, &pointer, 1);
    pointer.x = -20;
    pointer.y = -5;
    Input_StartFrame();
    EXPECT_EQ(lightGunExpState.x, 0);
    EXPECT_EQ(lightGunExpState.y, 0);
}

} // namespace

// The light guns on a running console: the picture unit's line hook feeds them each
// line, and the light is seen for a while after the beam passed a bright pixel near the
// aim.
class LightGunTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestRig_Start();
        ASSERT_TRUE(TestRig_LoadImage(Fixture_Path("nrom_smoke")));
        TestRig_RunFrames(1);                    // the palette is chosen
        pointer = PointerInput{100, 50, 0};
    }
    void TearDown() override
    {
        Input_SetPort(0, PORT_DEVICE_GAMEPAD, nullptr, 0);
        Input_SetExpansion(EXP_DEVICE_NONE, nullptr, 0);
        TestRig_Close();
    }
    // One line at scanline `line` whose pixels 0-255 are `background`, with an optional
    // sprite line, fed to the line hook; the clock is then set to `readAt` cycles.
    static void FeedLine(int32_t line, uint8_t background, const uint8_t *sprites)
    {
        static uint8_t pixels[256];
        std::memset(pixels, background, sizeof pixels);
        cpuTimestampBase = 0;
        cpuTimestamp = 0;
        currentScanline = line;
        InputLineHook(nullptr, nullptr, 0, 0);
        InputLineHook(pixels, const_cast<uint8_t *>(sprites), 0, 256);
    }
};

TEST_F(LightGunTest, ZapperSeesLightForAHundredCyclesAfterTheBeam)
{
    Input_SetPort(0, PORT_DEVICE_ZAPPER, &pointer, 0);
    Input_StartFrame();
    ASSERT_NE(InputLineHook, nullptr);
    // White (0x30) everywhere: the first pixel within 4 of the aim is x = 96, lit at
    // (96 + 16) dots of 16 units = 37 cycles.
    FeedLine(53, 0x30, nullptr);
    ASSERT_EQ(ZapperStates[0].lightTime, 37u);
    cpuTimestamp = 137;
    EXPECT_EQ(TestRig_Read(0x4016) & 0x08, 0x00);
    cpuTimestamp = 138;
    EXPECT_EQ(TestRig_Read(0x4016) & 0x08, 0x08);

    // Pointing away from the screen never sees light.
    pointer.buttons = 2;
    Input_StartFrame();
    FeedLine(50, 0x30, nullptr);
    cpuTimestamp = 40;
    EXPECT_EQ(TestRig_Read(0x4016) & 0x08, 0x08);
    pointer.buttons = 0;
    Input_StartFrame();

    // Too far from the aim, or dark: nothing.
    ZapperStates[0].lightTime = 0;
    FeedLine(55, 0x30, nullptr);
    FeedLine(50, 0x0F, nullptr);
    EXPECT_EQ(ZapperStates[0].lightTime, 0u);

    // A white sprite in front of a black background is light; behind an opaque
    // background it is not.
    uint8_t sprites[256];
    std::memset(sprites, 0x80, sizeof sprites);  // no sprite pixel
    sprites[101] = 0x30;
    FeedLine(50, 0x0F, sprites);
    EXPECT_EQ(ZapperStates[0].lightTime, (uint64_t(101 + 16) * 16) / 48);
    ZapperStates[0].lightTime = 0;
    sprites[101] = 0x30 | 0x40;                  // behind
    FeedLine(50, 0x0F, sprites);
    EXPECT_EQ(ZapperStates[0].lightTime, 0u);
}

TEST_F(LightGunTest, ExpansionLightGunSeesLightForTenCycles)
{
    Input_SetExpansion(EXP_DEVICE_LIGHTGUN, &pointer, 0);
    Input_StartFrame();
    FeedLine(50, 0x30, nullptr);
    cpuTimestamp = 47;
    EXPECT_EQ(TestRig_Read(0x4017) & 0x08, 0x00);
    cpuTimestamp = 48;
    EXPECT_EQ(TestRig_Read(0x4017) & 0x08, 0x08);
}
