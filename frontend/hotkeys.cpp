// The hot-key map.
// Minimal body until this module is built.
#include "frontend/hotkeys.h"

#include <cstring>

uint32_t HotkeyMap[HOTKEY_COUNT];

const ConfigEntry HOTKEY_CONFIG_TABLE[] = {
    { "TOLVD_CommandMapping", HotkeyMap, sizeof HotkeyMap },
    { nullptr, nullptr, 0 },
};

static const uint32_t SHIFT = 0x30000, CTRL = 0xC0000, ALT = 0x300000;

// clang-format off
static const struct { int command; uint32_t word; } DEFAULT_HOTKEYS[] = {
    {  1, CTRL | 0x13 },                     // Reset: Ctrl + R
    {  2, 0xC5 },                            // Pause
    {  3, 0x2B },                            // Frame Advance: Backslash
    {  4, 0x58 },                            // Screenshot: F12
    {  5, 0x01 },                            // Hide Menu Toggle: Escape
    {  7, 0x0C },                            // Speed Down: Minus
    {  9, 0x0D },                            // Speed Up: Equals
    { 11, 0x0F },                            // Turbo: Tab
    { 12, 0x0B },                            // Savestate Slot 0: 0
    { 13, 0x02 }, { 14, 0x03 }, { 15, 0x04 }, { 16, 0x05 }, { 17, 0x06 },
    { 18, 0x07 }, { 19, 0x08 }, { 20, 0x09 }, { 21, 0x0A },   // Slots 1-9: 1-9
    { 24, CTRL | 0x3F },                     // Save State: Ctrl + F5
    { 36, CTRL | 0x41 },                     // Load State: Ctrl + F7
    { 26, SHIFT | 0x44 },                    // Save State to Slot 0: Shift + F10
    { 27, SHIFT | 0x3B }, { 28, SHIFT | 0x3C }, { 29, SHIFT | 0x3D }, { 30, SHIFT | 0x3E },
    { 31, SHIFT | 0x3F }, { 32, SHIFT | 0x40 }, { 33, SHIFT | 0x41 }, { 34, SHIFT | 0x42 },
    { 35, SHIFT | 0x43 },                    // Slots 1-9: Shift + F1-F9
    { 38, 0x44 },                            // Load State from Slot 0: F10
    { 39, 0x3B }, { 40, 0x3C }, { 41, 0x3D }, { 42, 0x3E }, { 43, 0x3F },
    { 44, 0x40 }, { 45, 0x41 }, { 46, 0x42 }, { 47, 0x43 },   // Slots 1-9: F1-F9
    { 48, ALT | 0x0B },                      // Movie Slot 0: Alt + 0
    { 49, ALT | 0x02 }, { 50, ALT | 0x03 }, { 51, ALT | 0x04 }, { 52, ALT | 0x05 },
    { 53, ALT | 0x06 }, { 54, ALT | 0x07 }, { 55, ALT | 0x08 }, { 56, ALT | 0x09 },
    { 57, ALT | 0x0A },                      // Movie Slots 1-9: Alt + 1-9
    { 60, ALT | 0x3F },                      // Record Movie: Alt + F5
    { 72, ALT | 0x41 },                      // Replay Movie: Alt + F7
    { 86, 0x34 },                            // Movie Frame Display Toggle: Period
    { 95, CTRL | 0x42 },                     // Eject or Insert FDS Disk: Ctrl + F8
    { 96, CTRL | 0x40 },                     // Switch FDS Disk Side: Ctrl + F6
    { 87, 0x33 },                            // Toggle Input Display: Comma
    { 85, SHIFT | 0x09 },                    // Toggle Read-Only: Shift + 8
};
// clang-format on

void Hotkey_LoadDefaults(void)
{
    std::memset(HotkeyMap, 0, sizeof HotkeyMap);
    for (const auto &pair : DEFAULT_HOTKEYS)
        HotkeyMap[pair.command] = pair.word;
}
