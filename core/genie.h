#pragma once
// The Game Genie device: its code-entry program (the user's "gg.rom") runs in front of the
// game at power-on while the game's own handlers and patterns are collected aside; its
// start command makes the game live and hooks the reads of up to three ROM addresses.

#include <cstdint>

// 0 off, 1 the device's menu is running, 2 the game runs under the device.
extern int32_t gameGenieMode;

// The device image in memory: bytes 0-4095 the program, 4096-5119 its 256-byte pattern
// block four times. Null until loaded.
extern uint8_t *GameGenieRom;
constexpr uint32_t GAME_GENIE_ROM_SIZE = 5120;

struct GameGenieCode {
    uint16_t address;                        // $8000-$FFFF: bit 7 of the high byte always set
    uint8_t compare;
    uint8_t replacement;
    uint8_t (*previous)(uint32_t address);   // the address's read handler when the game started
};
extern GameGenieCode GameGenieCodes[3];
// The complement of the last non-zero value written to $8000 (0 after 0x71 and at
// power-on): bit 4 + n enables code n, bit 1 + n makes code n replace without comparing.
extern uint8_t gameGenieControl;

// From Core_LoadGame for a non-NSF game with the setting on: loads the device image when
// it is not in memory yet and enters the menu (mode 1) on success.
void GameGenie_LoadRom(void);
// From Core_Power, after the cheat RAM map and before the RAM fill; nothing in mode 0.
void GameGenie_Power(void);
// From Core_CloseGame: mode 0, shadowed handlers committed, the game's pattern map live.
void GameGenie_Detach(void);
// From Core_Shutdown: releases the device image.
void GameGenie_FreeRom(void);

// The menu's handlers over $8000-$FFFF, and the start of the game (a write of 0 to $8000).
uint8_t GameGenie_ReadRom(uint32_t address);
void GameGenie_RegisterWrite(uint32_t address, uint8_t value);
void GameGenie_StartGame(void);
uint8_t GameGenie_PatchRead0(uint32_t address);
uint8_t GameGenie_PatchRead1(uint32_t address);
uint8_t GameGenie_PatchRead2(uint32_t address);
