#pragma once
// The hot-key map: one key word per emulator command, its defaults and its
// configuration sub-table.
// Minimal body until this module is built: the map, its defaults and its table.

#include <cstdint>

#include "frontend/common/config_file.h"

constexpr int HOTKEY_COUNT = 108;

// Word i for command id i: bits 0-7 the DirectInput key code (0 unassigned), then the
// modifier bits 0x10000 left Shift, 0x20000 right Shift, 0x40000 left Ctrl, 0x80000
// right Ctrl, 0x100000 left Alt, 0x200000 right Alt (both bits of a pair: either side).
extern uint32_t HotkeyMap[HOTKEY_COUNT];

// TOLVD_CommandMapping, the 432 bytes of HotkeyMap.
extern const ConfigEntry HOTKEY_CONFIG_TABLE[];

// Every word zero, then the default keys.
void Hotkey_LoadDefaults(void);
