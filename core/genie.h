#pragma once
// The Game Genie device: its code-entry program runs in front of the game at power-on
// while the game's own handlers and patterns are collected aside, then the chosen codes
// patch reads of up to three ROM addresses.

#include <cstdint>

// 0 off, 1 the device's menu is running, 2 the game runs under the device.
extern int32_t gameGenieMode;

// From Core_LoadGame for a non-NSF game with the setting on: loads the device image when
// it is not in memory yet and enters the menu (mode 1) on success.
void GameGenie_LoadRom(void);
// From Core_Power, after the cheat RAM map and before the RAM fill; nothing in mode 0.
void GameGenie_Power(void);
// From Core_CloseGame: mode 0, shadowed handlers committed, the game's pattern map live.
void GameGenie_Detach(void);
// From Core_Shutdown: releases the device image.
void GameGenie_FreeRom(void);
