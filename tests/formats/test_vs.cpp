// The VS UniSystem: a small NROM fixture stands for a row of the VS game table (the
// loader is told the key), and the test checks what the game then sees: the board and
// palette fixes, the DIP switches and coin at $4016/$4017, the protection reads, the
// picture-unit quirks, the controller swap and the DIP display.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "core/driver.h"
#include "core/host.h"
#include "core/input/input.h"
#include "core/ppu/palette.h"
#include "core/ppu/ppu.h"
#include "core/ppu/video.h"
#include "cpu/bus.h"
#include "formats/vs.h"
#include "support/test_rig.h"
#include "support/testroms.h"

static const VsGameEntry *Vs_Row(const char *title)
{
    for (const VsGameEntry *row = VsGameTable; row->title; row++)
        if (std::strcmp(row->title, title) == 0)
            return row;
    return nullptr;
}

// Loads the fixture as the row's game (mapper 0 or 2 rows: boards that exist).
static bool Vs_LoadAs(const char *title)
{
    const VsGameEntry *row = Vs_Row(title);
    if (!row)
        return false;
    TestRig_Start();
    vsTestKey = row->key;
    return TestRig_LoadImage(Fixture_Path("nrom_smoke"));
}

// Identifies a row without loading (for rows whose boards are built elsewhere): the
// loaded fixture's record takes the changes.
static void Vs_Identify(const char *title, int32_t *mapper, uint8_t *mirroring)
{
    const VsGameEntry *row = Vs_Row(title);
    ASSERT_NE(row, nullptr) << title;
    vsTestKey = row->key;
    Vs_IdentifyGame(0, 0, mapper, mirroring);
}

static uint8_t Vs_ReadPort(uint16_t address)
{
    TestRig_Write(0x4016, 1);
    TestRig_Write(0x4016, 0);
    return TestRig_Read(address);
}

TEST(VsUniSystem, TableHasTheThirtyFiveGames)
{
    int rows = 0;
    for (const VsGameEntry *row = VsGameTable; row->title; row++)
        rows++;
    EXPECT_EQ(rows, 35);
    EXPECT_EQ(Vs_Row("Baseball"), &VsGameTable[0]);
    EXPECT_EQ(std::strcmp(VsGameTable[34].title, "VS TKO Boxing"), 0);
}

TEST(VsUniSystem, ImageIsTakenForItsRowAndPowered)
{
    ASSERT_TRUE(Vs_LoadAs("VS Slalom"));
    ASSERT_NE(loadedGame, nullptr);
    EXPECT_EQ(loadedGame->kind, GAME_KIND_VS);
    EXPECT_EQ(loadedGame->inputHint, 3);
    EXPECT_EQ(loadedGame->port1Device, PORT_DEVICE_GAMEPAD);
    EXPECT_EQ(loadedGame->port2Device, PORT_DEVICE_GAMEPAD);
    EXPECT_EQ(vsEntry, Vs_Row("VS Slalom"));
    // PPU type 2: the second arcade palette, in the host palette.
    EXPECT_EQ(paletteBuiltinChoice, 2);
    EXPECT_EQ(TestRig_RunFrames(3), 3);
    const PaletteColor &c = PaletteVs[1][0x21];
    EXPECT_EQ(headlessHost.palette[0x80 + 0x21][0], c.r);
    EXPECT_EQ(headlessHost.palette[0x80 + 0x21][1], c.g);
    EXPECT_EQ(headlessHost.palette[0x80 + 0x21][2], c.b);
    TestRig_Close();

    // Without a test key the same image is an ordinary cartridge.
    TestRig_Start();
    ASSERT_TRUE(TestRig_LoadImage(Fixture_Path("nrom_smoke")));
    EXPECT_EQ(loadedGame->kind, GAME_KIND_CART);
    EXPECT_EQ(paletteBuiltinChoice, 0);
    TestRig_Close();
}

TEST(VsUniSystem, RowsFixBoardDevicesAndSwitches)
{
    ASSERT_TRUE(Vs_LoadAs("VS Slalom"));
    struct Case {
        const char *title;
        int32_t mapper;
        uint8_t mirroring;
        int port1, port2;
        uint8_t dips;
    } cases[] = {
        {"Duck Hunt", 99, 2, PORT_DEVICE_ZAPPER, PORT_DEVICE_NONE, 0x00},
        {"Tetris", 99, 2, PORT_DEVICE_GAMEPAD, PORT_DEVICE_GAMEPAD, 0x20},
        {"Dr Mario", 1, 0, PORT_DEVICE_GAMEPAD, PORT_DEVICE_GAMEPAD, 0x00},
        {"Stroke and Match Golf", 99, 2, PORT_DEVICE_GAMEPAD, PORT_DEVICE_GAMEPAD, 0x01},
        {"Super Xevious", 206, 0, PORT_DEVICE_GAMEPAD, PORT_DEVICE_GAMEPAD, 0x00},
    };
    for (const Case &c : cases) {
        int32_t mapper = 3;
        uint8_t mirroring = 1;
        vsDipSwitches = 0xFF;
        Vs_Identify(c.title, &mapper, &mirroring);
        EXPECT_EQ(mapper, c.mapper) << c.title;
        EXPECT_EQ(mirroring, c.mirroring) << c.title;
        EXPECT_EQ(loadedGame->port1Device, c.port1) << c.title;
        EXPECT_EQ(loadedGame->port2Device, c.port2) << c.title;
        EXPECT_EQ(vsDipSwitches, c.dips) << c.title;
    }
    // "Duck Hunt" keeps the ordinary palette (type 5): the choice stays where it was.
    Palette_SetBuiltinChoice(0);
    int32_t mapper = 0;
    uint8_t mirroring = 0;
    Vs_Identify("Duck Hunt", &mapper, &mirroring);
    EXPECT_EQ(paletteBuiltinChoice, 0);
    // An unknown key changes nothing.
    mapper = 7;
    mirroring = 1;
    Vs_IdentifyGame(0x12345678, 0x9ABCDEF0, &mapper, &mirroring);
    EXPECT_EQ(mapper, 7);
    EXPECT_EQ(mirroring, 1);
    TestRig_Close();
}

TEST(VsUniSystem, DipSwitchesAndCoinReachThePorts)
{
    ASSERT_TRUE(Vs_LoadAs("VS Slalom"));
    // $4016: bit 2 coin, bits 3-4 switches 0-1; $4017: bits 2-7 switches 2-7.
    for (int n : {0, 1, 4, 7})
        Input_IssueToggleDip(n);
    EXPECT_EQ(vsDipSwitches, 0x93);
    EXPECT_EQ(Vs_ReadPort(0x4016) & 0x1C, 0x18);
    EXPECT_EQ(Vs_ReadPort(0x4017) & 0xFC, 0x90);
    Input_IssueToggleDip(7);
    Input_IssueToggleDip(7);
    EXPECT_EQ(vsDipSwitches, 0x93);
    // Setting a switch to what it is issues nothing; to the other value, one toggle.
    Vs_SetDipSwitch(0, 1);
    EXPECT_EQ(vsDipSwitches, 0x93);
    Vs_SetDipSwitch(0, 0);
    EXPECT_EQ(vsDipSwitches, 0x92);

    // The coin line is active for six frames.
    Input_IssueInsertCoin();
    EXPECT_EQ(Vs_ReadPort(0x4016) & 0x04, 0x04);
    TestRig_RunFrames(5);
    EXPECT_EQ(Vs_ReadPort(0x4016) & 0x04, 0x04);
    TestRig_RunFrames(1);
    EXPECT_EQ(Vs_ReadPort(0x4016) & 0x04, 0x00);
    TestRig_Close();
}

TEST(VsUniSystem, TypeNinePictureUnitFixesStatusBitsAndSwapsRegisters)
{
    ASSERT_TRUE(Vs_LoadAs("Top Gun"));                 // UNROM, PPU type 9
    ppuState.status = 0x80;
    EXPECT_EQ(TestRig_Read(0x2002), 0x9B);
    TestRig_Write(0x2000, 0x1E);                        // reaches the mask register
    EXPECT_EQ(ppuState.mask, 0x1E);
    TestRig_Write(0x2001, 0x80);                        // and this the control register
    EXPECT_EQ(ppuState.ctrl, 0x80);
    TestRig_Close();

    ASSERT_TRUE(Vs_LoadAs("Mighty Bomb Jack"));        // type 7
    ppuState.status = 0x40;
    EXPECT_EQ(TestRig_Read(0x2002), 0x7D);
    TestRig_Close();

    ASSERT_TRUE(Vs_LoadAs("VS Castlevania"));          // type 2: the plain registers
    TestRig_Write(0x2000, 0x80);
    EXPECT_EQ(ppuState.ctrl, 0x80);
    TestRig_Close();
}

TEST(VsUniSystem, ProtectionReads)
{
    // The protection handlers go on at power-on; the rows' own boards come with their
    // issues, so the fixture stands in for them and Vs_Power is called again.
    ASSERT_TRUE(Vs_LoadAs("VS Slalom"));
    int32_t mapper;
    uint8_t mirroring;
    Vs_Identify("VS TKO Boxing", &mapper, &mirroring);
    Vs_Power();
    TestRig_Read(0x5E00);
    EXPECT_EQ(TestRig_Read(0x5E01), 0xFF);
    EXPECT_EQ(TestRig_Read(0x5E01), 0xBF);
    // A debugger peek shows the next byte without taking it.
    EXPECT_EQ(TestRig_Peek(0x5E01), 0xB7);
    EXPECT_EQ(TestRig_Read(0x5E01), 0xB7);
    for (int i = 3; i < 32; i++)
        TestRig_Read(0x5E01);
    EXPECT_EQ(TestRig_Read(0x5E01), 0xFF);             // the 33rd read wraps
    TestRig_Read(0x5E00);
    EXPECT_EQ(TestRig_Read(0x5E01), 0xFF);             // $5E00 restarts

    Vs_Identify("RBI Baseball", &mapper, &mirroring);
    Vs_Power();
    TestRig_Read(0x5E00);
    uint8_t seen[16];
    for (uint8_t &b : seen)
        b = TestRig_Read(0x5E01);
    EXPECT_EQ(seen[4], 0xB4);
    EXPECT_EQ(seen[9], 0x6F);
    EXPECT_EQ(seen[14], 0x94);
    EXPECT_EQ(seen[0], 0x00);

    Vs_Identify("Super Xevious", &mapper, &mirroring);
    Vs_Power();
    vsXeviousFlag = 0;
    EXPECT_EQ(TestRig_Read(0x54FF), 0x05);
    EXPECT_EQ(TestRig_Read(0x5678), 0x01);
    EXPECT_EQ(TestRig_Read(0x578F), 0x89);
    EXPECT_EQ(TestRig_Peek(0x5567), 0x37);             // a peek does not toggle
    EXPECT_EQ(TestRig_Read(0x5567), 0x37);
    EXPECT_EQ(TestRig_Read(0x5678), 0x00);
    EXPECT_EQ(TestRig_Read(0x578F), 0xD1);
    EXPECT_EQ(TestRig_Read(0x5567), 0x3E);
    EXPECT_EQ(TestRig_Read(0x54FF), 0x05);
    TestRig_Close();
}

TEST(VsUniSystem, ControllerSwapKeepsSelectAndStart)
{
    ASSERT_TRUE(Vs_LoadAs("VS Slalom"));
    uint8_t p1 = 0xFF, p2 = 0x00;
    Vs_SwapControllers(&p1, &p2);                       // no swap flag
    EXPECT_EQ(p1, 0xFF);
    int32_t mapper;
    uint8_t mirroring;
    Vs_Identify("Dr Mario", &mapper, &mirroring);
    p1 = PAD_A | PAD_START | PAD_RIGHT;
    p2 = PAD_B | PAD_SELECT;
    Vs_SwapControllers(&p1, &p2);
    EXPECT_EQ(p1, PAD_B | PAD_START);
    EXPECT_EQ(p2, PAD_A | PAD_SELECT | PAD_RIGHT);
    TestRig_Close();
}

TEST(VsUniSystem, DipDisplayShowsEachSwitch)
{
    uint8_t frame[256 * 240];
    std::memset(frame, 0x90, sizeof frame);
    vsShowDips = 0;
    Vs_DrawDips(frame);
    EXPECT_EQ(frame[12 * 256 + 164], 0x90);
    vsShowDips = 1;
    vsDipSwitches = 0x01;                               // switch 0 on, the rest off
    Vs_DrawDips(frame);
    vsShowDips = 0;
    EXPECT_EQ(frame[12 * 256 + 164], 0);                // box corners
    EXPECT_EQ(frame[35 * 256 + 235], 0);
    EXPECT_EQ(frame[36 * 256 + 235], 0x90);
    EXPECT_EQ(frame[12 * 256 + 236], 0x90);
    EXPECT_EQ(frame[16 * 256 + 170], 1);                // switch 0: knob up
    EXPECT_EQ(frame[17 * 256 + 170], 0);
    EXPECT_EQ(frame[27 * 256 + 170], 1);
    EXPECT_EQ(frame[17 * 256 + 178], 1);                // switch 1: knob down
    EXPECT_EQ(frame[27 * 256 + 178], 0);
    EXPECT_EQ(frame[30 * 256 + 181], 0);
    EXPECT_EQ(frame[31 * 256 + 181], 1);
}
