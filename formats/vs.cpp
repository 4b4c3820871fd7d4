// formats/vs.cpp: the VS UniSystem. The 35 known VS games, found by the first half of
// their MD5; a match fixes the board, the palette, the input devices and the DIP defaults,
// and Vs_Power puts the game's copy protection and picture-unit quirks over the board.

#include "formats/vs.h"

#include <cstring>

#include "core/driver.h"
#include "core/input/input.h"
#include "core/ppu/palette.h"
#include "core/ppu/video.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

// clang-format off
const VsGameEntry VsGameTable[] = {
    // title                        key                    mapper mirr ppu flags  dip
    { "Baseball",                   0x691D4200EA42BE45ull, 99,    2,   1,  0x00,  0x00 },
    { "Battle City",                0x8540949D74C4D0EBull, 99,    2,   1,  0x00,  0x00 },
    { "Battle City(Bootleg)",       0x8093CBE7137AC031ull, 99,    2,   1,  0x00,  0x00 },
    { "Clu Clu Land",               0x1B8123218F62B1EEull, 99,    2,   4,  0x02,  0x00 },
    { "Dr Mario",                   0xE1AF09C477DC0081ull,  1,    0,   3,  0x02,  0x00 },
    { "Duck Hunt",                  0x47735D1E5F1205BBull, 99,    2,   5,  0x01,  0x00 },
    { "Excitebike",                 0x3DCD1401BCAFDE77ull, 99,    2,   3,  0x00,  0x00 },
    { "Excitebike (J)",             0x7EA51C9D007375F0ull, 99,    2,   4,  0x00,  0x00 },
    { "Freedom Force",              0xED96436BD1B5E688ull,  4,    0,   1,  0x01,  0x00 },
    { "Stroke and Match Golf",      0x612325606E82BC66ull, 99,    2,   2,  0x12,  0x01 },
    { "Goonies",                    0x3B0085C4FF29098Eull, 151,   1,   3,  0x00,  0x00 },
    { "Gradius",                    0x50687AE63BDAD976ull, 151,   1,   1,  0x02,  0x00 },
    { "Gumshoe",                    0xB8500780BF69CE29ull, 99,    2,   8,  0x01,  0x00 },
    { "Hogan's Alley",              0xD78B7F0BB621FB45ull, 99,    2,   1,  0x01,  0x00 },
    { "Ice Climber",                0xD21E999513435E2Aull, 99,    2,   4,  0x02,  0x00 },
    { "Ladies Golf",                0x781B24BE57EF6785ull, 99,    2,   2,  0x12,  0x01 },
    { "Mach Rider",                 0x015672618AF06441ull, 99,    2,   2,  0x00,  0x00 },
    { "Mach Rider (J)",             0xA625AFB399811A8Aull, 99,    2,   1,  0x00,  0x00 },
    { "Mighty Bomb Jack",           0xE6A89F4873FAC37Bull,  0,    2,   7,  0x00,  0x00 },
    { "Ninja Jajamaru Kun",         0xB26A2C31474099C0ull, 99,    2,   6,  0x02,  0x00 },
    { "Pinball",                    0xC5F49D3DE7F2E9B8ull, 99,    2,   1,  0x10,  0x01 },
    { "Pinball (J)",                0x66AB1A3828CC901Cull, 99,    2,   5,  0x10,  0x01 },
    { "Platoon",                    0x160F237351C19F1Full, 68,    1,   1,  0x00,  0x00 },
    { "RBI Baseball",               0x6A02D345812938AFull,  4,    1,   1,  0x02,  0x00 },
    { "Soccer",                     0xD4E7A9058780EDA3ull, 99,    2,   3,  0x02,  0x00 },
    { "Star Luster",                0x8360E134B316D94Cull, 99,    2,   5,  0x00,  0x00 },
    { "Stroke and Match Golf (J)",  0x869BB83E02509747ull, 99,    2,   5,  0x12,  0x01 },
    { "Super Sky Kid",              0x78D04C1DD4EC0101ull,  4,    1,   5,  0x12,  0x20 },
    { "Super Xevious",              0x2D396247CF58F9FAull, 206,   0,   1,  0x00,  0x00 },
    { "Tetris",                     0x531A5E8EEA4CE157ull, 99,    2,   5,  0x10,  0x20 },
    { "Top Gun",                    0xF1DEA36E6A7B531Dull,  2,    0,   9,  0x00,  0x00 },
    { "VS Castlevania",             0x92FD6909C81305B9ull,  2,    1,   2,  0x00,  0x00 },
    { "VS Slalom",                  0x4889B5A50A623215ull,  0,    1,   2,  0x00,  0x00 },
    { "VS Super Mario Bros",        0x39D8CFA788E20B6Cull, 99,    2,   4,  0x00,  0x00 },
    { "VS TKO Boxing",              0x6E1EE06171D8CE3Aull,  4,    1,   3,  0x10,  0x00 },
    { nullptr,                      0,                      0,    0,   0,  0x00,  0x00 },
};

// Read one byte a time at $5E01 after a $5E00 read restarts the sequence.
static const uint8_t VsProtectionTko[32] = {          // "VS TKO Boxing"
    0xFF, 0xBF, 0xB7, 0x97, 0x97, 0x17, 0x57, 0x4F, 0x6F, 0x6B, 0xEB, 0xA9, 0xB1, 0x90, 0x94, 0x14,
    0x56, 0x4E, 0x6F, 0x6B, 0xEB, 0xA9, 0xB1, 0x90, 0xD4, 0x5C, 0x3E, 0x26, 0x87, 0x83, 0x13, 0x00,
};
static const uint8_t VsProtectionRbi[32] = {          // "RBI Baseball"
    0x00, 0x00, 0x00, 0x00, 0xB4, 0x00, 0x00, 0x00, 0x00, 0x6F, 0x00, 0x00, 0x00, 0x00, 0x94, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};
// clang-format on

static constexpr uint64_t VS_KEY_TKO_BOXING = 0x6E1EE06171D8CE3Aull;
static constexpr uint64_t VS_KEY_RBI_BASEBALL = 0x6A02D345812938AFull;
static constexpr uint64_t VS_KEY_SUPER_XEVIOUS = 0x2D396247CF58F9FAull;

uint8_t vsDipSwitches;
uint8_t vsCoinTimer;
uint8_t vsProtectionIndex;
int32_t vsShowDips;
uint8_t vsXeviousFlag;
const uint8_t *vsProtectionTable;
int32_t vsPpuType;
static uint64_t vsKey;                  // key of the matched row
const VsGameEntry *vsEntry;
uint64_t vsTestKey;

static ReadHandler vsSavedStatusReader;
static WriteHandler vsSavedCtrlWriter;       // $2000
static WriteHandler vsSavedMaskWriter;       // $2001

// The Xevious toggle is saved too ("vsxv"): without it a state loaded in the middle of the
// protection sequence takes the other branch.
StateEntry VsStateTable[] = {
    {&vsDipSwitches,     1, "vsdp"},
    {&vsCoinTimer,       1, "vscn"},
    {&vsProtectionIndex, 1, "vsin"},
    {&vsXeviousFlag,     1, "vsxv"},
    {nullptr,            0, nullptr},
};

void Vs_IdentifyGame(uint32_t keyLow, uint32_t keyHigh, int32_t *mapper, uint8_t *mirroring)
{
    uint64_t key = uint64_t(keyHigh) << 32 | keyLow;
    if (vsTestKey) {
        key = vsTestKey;
        vsTestKey = 0;
    }
    for (const VsGameEntry *row = VsGameTable; row->title; row++) {
        if (row->key != key)
            continue;
        if (row->ppuType >= 0 && row->ppuType <= 4)
            Palette_SetBuiltinChoice(row->ppuType);
        *mapper = row->mapper;
        *mirroring = row->mirroring;
        vsKey = row->key;
        if (loadedGame) {
            loadedGame->kind = GAME_KIND_VS;
            loadedGame->inputHint = 3;
            loadedGame->expansionDevice = EXP_DEVICE_NONE;
        }
        vsPpuType = row->ppuType;
        if (row->key == VS_KEY_TKO_BOXING)
            vsProtectionTable = VsProtectionTko;
        else if (row->key == VS_KEY_RBI_BASEBALL)
            vsProtectionTable = VsProtectionRbi;
        else
            vsProtectionTable = nullptr;
        vsDipSwitches = (row->flags & VS_FLAG_DIP_DEFAULT) ? row->dipDefault : 0;
        if (loadedGame) {
            if (row->flags & VS_FLAG_LIGHT_GUN) {
                loadedGame->port1Device = PORT_DEVICE_ZAPPER;
                loadedGame->port2Device = PORT_DEVICE_NONE;
            } else {
                loadedGame->port1Device = PORT_DEVICE_GAMEPAD;
                loadedGame->port2Device = PORT_DEVICE_GAMEPAD;
            }
        }
        vsEntry = row;
        return;
    }
}

static uint8_t Vs_ReadProtection(uint32_t a)
{
    // A debugger peek sees the byte without moving the sequence.
    if (a == 0x5E00) {
        if (!debugPeekActive)
            vsProtectionIndex = 0;
        return cpuState.dataBus;
    }
    uint8_t v = vsProtectionTable ? vsProtectionTable[vsProtectionIndex & 31] : 0;
    if (!debugPeekActive)
        vsProtectionIndex++;
    return v;
}

static uint8_t Vs_ReadXeviousProtection(uint32_t a)
{
    switch (a) {
    case 0x54FF:
        return 0x05;
    case 0x5678:
        return vsXeviousFlag ? 0 : 1;
    case 0x578F:
        return vsXeviousFlag ? 0xD1 : 0x89;
    case 0x5567:
        if (debugPeekActive)
            return vsXeviousFlag ? 0x3E : 0x37;  // what the next real read gives
        vsXeviousFlag = !vsXeviousFlag;
        return vsXeviousFlag ? 0x37 : 0x3E;
    default:
        return cpuState.dataBus;
    }
}

// Some arcade picture units give fixed low bits in the status register.
static uint8_t Vs_ReadPpuStatusType7(uint32_t a)
{
    return uint8_t((vsSavedStatusReader(a) & 0xC0) | 0x3D);
}

static uint8_t Vs_ReadPpuStatusType8(uint32_t a)
{
    return uint8_t((vsSavedStatusReader(a) & 0xC0) | 0x1C);
}

static uint8_t Vs_ReadPpuStatusType9(uint32_t a)
{
    return uint8_t((vsSavedStatusReader(a) & 0xC0) | 0x1B);
}

// Picture units of types 6-9 have $2000 and $2001 exchanged.
static void Vs_WriteSwappedCtrlMask(uint32_t a, uint8_t v)
{
    if ((a & 1) == 0)
        vsSavedMaskWriter(0x2001, v);
    else
        vsSavedCtrlWriter(0x2000, v);
}

void Vs_Power(void)
{
    vsCoinTimer = 0;
    vsProtectionIndex = 0;
    if (vsProtectionTable)
        Bus_MapReader(0x5E00, 0x5E01, Vs_ReadProtection);
    if (vsPpuType >= 7 && vsPpuType <= 9) {
        vsSavedStatusReader = Bus_GetReader(0x2002);
        Bus_MapReader(0x2002, 0x2002,
                      vsPpuType == 9   ? Vs_ReadPpuStatusType9
                      : vsPpuType == 8 ? Vs_ReadPpuStatusType8
                                       : Vs_ReadPpuStatusType7);
    }
    if (vsPpuType >= 6 && vsPpuType <= 9) {
        vsSavedCtrlWriter = Bus_GetWriter(0x2000);
        vsSavedMaskWriter = Bus_GetWriter(0x2001);
        Bus_MapWriter(0x2000, 0x2001, Vs_WriteSwappedCtrlMask);
    }
    if (vsKey == VS_KEY_SUPER_XEVIOUS)
        Bus_MapReader(0x5400, 0x57FF, Vs_ReadXeviousProtection);
}

void Vs_SwapControllers(uint8_t *pad1, uint8_t *pad2)
{
    if (!vsEntry || !(vsEntry->flags & VS_FLAG_SWAP_CONTROLLERS))
        return;
    // Select and Start (bits 2 and 3) stay with their own pad.
    uint8_t p1 = *pad1, p2 = *pad2;
    *pad1 = uint8_t((p1 & 0x0C) | (p2 & 0xF3));
    *pad2 = uint8_t((p2 & 0x0C) | (p1 & 0xF3));
}

static void Vs_FillBox(uint8_t *frame, int x, int y, int width, int height, uint8_t colour)
{
    for (int line = y; line < y + height; line++)
        std::memset(frame + line * 256 + x, colour, size_t(width));
}

void Vs_DrawDips(uint8_t *frameBuffer)
{
    if (!vsShowDips)
        return;
    Video_FrameWillChange(frameBuffer);
    Vs_FillBox(frameBuffer, 164, 12, 72, 24, 0);
    for (int i = 0; i < 8; i++) {
        int x = 170 + 8 * i;
        Vs_FillBox(frameBuffer, x, 16, 4, 16, 1);
        Vs_FillBox(frameBuffer, x, (vsDipSwitches >> i) & 1 ? 17 : 27, 4, 4, 0);
    }
}

void Vs_ToggleDipSwitch(int n)
{
    vsDipSwitches ^= uint8_t(1u << (n & 7));
}

void Vs_SetDipSwitch(int n, int v)
{
    if (((vsDipSwitches >> (n & 7)) & 1) != (v ? 1 : 0))
        Input_IssueToggleDip(n & 7);
}

void Vs_InsertCoin(void)
{
    vsCoinTimer = 6;
}

void Vs_ToggleDipDisplay(void)
{
    vsShowDips = !vsShowDips;
}

uint8_t Vs_ReadDipSwitches(void)
{
    return vsDipSwitches;
}
