// core/genie.cpp: the Game Genie device, run from the user's image of it.
//   $8000       v != 0: control = ~v (0 after 0x71); v = 0: start the game
//   $8001-$8004 code 0: address high (| 0x80), address low, compare, replacement
//   $8005-$8008 code 1, $8009-$800C code 2

#include "core/genie.h"

#include <cstdio>
#include <cstring>

#include "core/cart.h"
#include "core/driver.h"
#include "core/files/bytes.h"
#include "core/files/paths.h"
#include "core/host.h"
#include "core/ppu/ppu.h"
#include "cpu/bus.h"

int32_t gameGenieMode;
uint8_t *GameGenieRom;
GameGenieCode GameGenieCodes[3];
uint8_t gameGenieControl;

static constexpr uint32_t GENIE_PROGRAM_SIZE = 4096;
static constexpr uint32_t GENIE_PATTERN_BLOCK = 256;

// Reads the image: raw (program, then the pattern block) or iNES (the first 4 KiB of PRG,
// the pattern block at the start of CHR). 1, or 0 after reporting the error.
static int GameGenie_ReadImage(FILE *file, uint8_t *rom)
{
    // The first byte decides the format: an iNES header starts with 'N', while any other value is
    // taken as program data that already sits in its final place in rom.
    if (std::fread(rom, 1, 16, file) != 16)
        return 0;
    if (rom[0] != 'N') {
        // For a raw image 4096 + 256 - 16 = 4336 bytes remain, and one read fills program and
        // pattern block because they are adjacent in both file and buffer.
        size_t rest = GENIE_PROGRAM_SIZE + GENIE_PATTERN_BLOCK - 16;
        return std::fread(rom + 16, 1, rest, file) == rest;
    }
    // Reading to the start of rom again overwrites the 16 header bytes, which are not part of the
    // program.
    if (std::fread(rom, 1, GENIE_PROGRAM_SIZE, file) != GENIE_PROGRAM_SIZE)
        return 0;
    // 4096 + 12288 = 16384, so the skip ends where CHR begins in an image with one 16 KiB PRG
    // bank.
    if (std::fseek(file, 12288, SEEK_CUR) != 0)
        return 0;
    return std::fread(rom + GENIE_PROGRAM_SIZE, 1, GENIE_PATTERN_BLOCK, file) ==
           GENIE_PATTERN_BLOCK;
}

void GameGenie_LoadRom(void)
{
    // An image already in memory is reused; the file is not read again until GameGenie_FreeRom has
    // dropped it.
    if (GameGenieRom) {
        gameGenieMode = 1;
        return;
    }
    // The image stays in a local buffer until it is complete, so a failure on the way leaves
    // GameGenieRom null and the mode unchanged.
    uint8_t *rom = static_cast<uint8_t *>(Mem_Alloc(GAME_GENIE_ROM_SIZE));
    if (!rom)
        return;
    char *path = Paths_Make(PATH_GENIE_ROM, 0, nullptr);
    FILE *file = path ? hostServices.Driver_OpenFile(path, "rb") : nullptr;
    Mem_Free(path);
    if (!file) {
        Core_Error("Error opening Game Genie ROM image!");
        Mem_Free(rom);
        return;
    }
    int ok = GameGenie_ReadImage(file, rom);
    std::fclose(file);
    if (!ok) {
        Core_Error("Error reading from Game Genie ROM image!");
        Mem_Free(rom);
        return;
    }
    for (uint32_t copy = 1; copy < 4; copy++)
        std::memcpy(rom + GENIE_PROGRAM_SIZE + copy * GENIE_PATTERN_BLOCK,
                    rom + GENIE_PROGRAM_SIZE, GENIE_PATTERN_BLOCK);
    GameGenieRom = rom;
    gameGenieMode = 1;
}

uint8_t GameGenie_ReadRom(uint32_t address)
{
    // The 4 KiB program repeats through the 32 KiB range: $FFFC, for example, reads offset 0xFFC.
    return GameGenieRom[address & 0xFFF];
}

void GameGenie_RegisterWrite(uint32_t address, uint8_t value)
{
    address &= 0xFFFF;
    if (address == 0x8000) {
        // A written 0xED is stored as 0x12: bit 4 enables code 0 and bit 1 makes it replace
        // without comparing.
        if (value == 0)
            GameGenie_StartGame();
        else
            gameGenieControl = value == 0x71 ? 0 : uint8_t(~value);
        return;
    }
    if (address > 0x800C)
        return;
    // Each code has four registers: $8006 gives offset 5, so code 5 / 4 = 1 and field 5 % 4 = 1,
    // the low address byte.
    GameGenieCode &code = GameGenieCodes[(address - 0x8001) / 4];
    switch ((address - 0x8001) % 4) {
    case 0:
        // Only the high byte changes here and only the low byte in the next case, so the two
        // halves can arrive in either order.
        code.address = uint16_t((code.address & 0x00FF) | (value | 0x80) << 8);
        break;
    case 1:
        code.address = uint16_t((code.address & 0xFF00) | value);
        break;
    case 2:
        code.compare = value;
        break;
    default:
        code.replacement = value;
        break;
    }
}

void GameGenie_Power(void)
{
    if (gameGenieMode == 0 || !GameGenieRom)
        return;
    // A power cycle during the game (mode 2) returns to the device's menu with all codes cleared.
    gameGenieMode = 1;
    for (GameGenieCode &code : GameGenieCodes)
        code = GameGenieCode{0xFFFF, 0xFF, 0xFF, nullptr};
    gameGenieControl = 0;
    // The device's handlers go in before the shadow begins, so they stay live while the game's
    // later installs are collected aside.
    Bus_MapWriter(0x8000, 0xFFFF, GameGenie_RegisterWrite);
    Bus_MapReader(0x8000, 0xFFFF, GameGenie_ReadRom);
    for (int page = 0; page < 8; page++)
        ChrPageMap[page] = GameGenieRom + GENIE_PROGRAM_SIZE;
    if (!Bus_BeginShadow()) {
        // The game's installs replace the device's handlers: it runs without the device.
        gameGenieMode = 2;
        return;
    }
    activeChrPageMap = GameGenieChrPageMap;
}

static uint8_t GameGenie_Patch(int n, uint32_t address)
{
    const GameGenieCode &code = GameGenieCodes[n];
    // The game's own handler runs on each read, even when its value is then replaced, so its side
    // effects still happen.
    uint8_t value = code.previous(address);
    if ((gameGenieControl >> (1 + n) & 1) || value == code.compare)
        return code.replacement;
    return value;
}

// A read handler receives only the address, so each code needs a function of its own to supply its
// index.
uint8_t GameGenie_PatchRead0(uint32_t address)
{
    return GameGenie_Patch(0, address);
}

uint8_t GameGenie_PatchRead1(uint32_t address)
{
    return GameGenie_Patch(1, address);
}

uint8_t GameGenie_PatchRead2(uint32_t address)
{
    return GameGenie_Patch(2, address);
}

void GameGenie_StartGame(void)
{
    static ReadHandler const Patches[3] = {GameGenie_PatchRead0, GameGenie_PatchRead1,
                                           GameGenie_PatchRead2};
    gameGenieMode = 2;
    Ppu_CatchUp();                           // the pixels already due keep the device's tiles
    std::memcpy(ChrPageMap, GameGenieChrPageMap, sizeof ChrPageMap);
    activeChrPageMap = ChrPageMap;
    // The game's handlers must be live before the loop below: Bus_GetReader would otherwise hand a
    // code the device's reader as its previous handler.
    Bus_CommitShadow();
    for (int n = 0; n < 3; n++) {
        if (!(gameGenieControl >> (4 + n) & 1))
            continue;
        GameGenieCode &code = GameGenieCodes[n];
        // Saved before the patch is mapped, since the patch calls it. If codes 0 and 1 share an
        // address, code 1 saves code 0's patch and works on its result.
        code.previous = Bus_GetReader(code.address);
        Bus_MapReader(code.address, code.address, Patches[n]);
    }
}

void GameGenie_Detach(void)
{
    gameGenieMode = 0;
    Bus_CommitShadow();
    activeChrPageMap = ChrPageMap;
}

void GameGenie_FreeRom(void)
{
    // The menu's read handler and pattern pages point into this image, so they must be out of use
    // before it is released.
    Mem_Free(GameGenieRom);
    GameGenieRom = nullptr;
}
