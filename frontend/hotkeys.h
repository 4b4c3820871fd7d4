#pragma once
// The hot keys: one keyboard key with modifiers for each of the 108 emulator commands
// (core/emucommand.h), the defaults, the key test the command dispatcher calls once per
// input update, the names of keys and key words, the "Hotkeys" dialog that lists and
// edits the map and the "Enter New Input" dialog that captures one key word, and the
// press and release functions of "Turbo".

#include <cstdint>

#include "core/emucommand.h"
#include "frontend/common/config_file.h"
#include "platform/plat_dlg.h"

constexpr int HOTKEY_COUNT = EMU_COMMAND_COUNT;

// Modifier bits of a key word; both bits of a pair mean either side.
constexpr uint32_t HOTKEY_LEFT_SHIFT = 0x10000;
constexpr uint32_t HOTKEY_RIGHT_SHIFT = 0x20000;
constexpr uint32_t HOTKEY_LEFT_CTRL = 0x40000;
constexpr uint32_t HOTKEY_RIGHT_CTRL = 0x80000;
constexpr uint32_t HOTKEY_LEFT_ALT = 0x100000;
constexpr uint32_t HOTKEY_RIGHT_ALT = 0x200000;
constexpr uint32_t HOTKEY_SHIFT = HOTKEY_LEFT_SHIFT | HOTKEY_RIGHT_SHIFT;
constexpr uint32_t HOTKEY_CTRL = HOTKEY_LEFT_CTRL | HOTKEY_RIGHT_CTRL;
constexpr uint32_t HOTKEY_ALT = HOTKEY_LEFT_ALT | HOTKEY_RIGHT_ALT;
// Every bit a key word can hold.
constexpr uint32_t HOTKEY_WORD_BITS = 0xFF | HOTKEY_SHIFT | HOTKEY_CTRL | HOTKEY_ALT;

// Word i for command id i: bits 0-7 the DirectInput key code (0 unassigned), then the
// modifier bits above.
extern uint32_t HotkeyMap[HOTKEY_COUNT];

struct HotkeyDefault {
    int command;
    uint32_t word;
};
constexpr int HOTKEY_DEFAULT_COUNT = 57;
// Applied over an all-zero map.
extern const HotkeyDefault DEFAULT_HOTKEYS[HOTKEY_DEFAULT_COUNT];

// The name of every DirectInput key code; codes without a name of their own read
// "Key 0x%.2x".
extern const char *const KEY_NAME_TABLE[256];

// TOLVD_CommandMapping, the 432 bytes of HotkeyMap, little-endian.
extern const ConfigEntry HOTKEY_CONFIG_TABLE[];

// Every word zero, then the default keys (at start-up before the configuration is read,
// and by "Restore Defaults").
void Hotkey_LoadDefaults(void);
// After the configuration was read: a map holding a word no key word can be (bits
// outside HOTKEY_WORD_BITS) is damaged; the defaults replace it and the message log
// says so. 1 when the map was kept.
int Hotkey_CheckMap(void);

// The key test of EmuCommand_Poll: 1 when command id's key is down in its view of the
// keyboard (Frame Advance: repeat, Turbo: held, every other command: pulse) with exactly
// the word's modifiers held (from the held view); else 0, also for an id out of range.
int Hotkey_IsCommandActive(int id);

// The display text of a key word ("" for 0), such as "Ctrl + Shift + R", in one static
// buffer that every call reuses.
const char *Hotkey_DescribeKey(uint32_t word);

// Fills the eleven rows of the command table that the front end supplies.
void Hotkey_InstallCommands(void);
// "Turbo": set and clear DRIVER_TURBO.
void Hotkey_TurboOn(void);
void Hotkey_TurboOff(void);

// ---- Dialogs ---------------------------------------------------------------------------

// "Hotkeys" (MAPINPUT) over a saved copy of the map: Cancel puts the copy back.
void Hotkey_ShowMapDialog(void);
intptr_t Hotkey_MapProc(PlatDlg *dlg, const PlatDlgEvent *event);
// "Enter New Input" (NEWINPUT): ends with 0 (Cancel), -1 (Clear) or the captured word.
intptr_t Hotkey_CaptureProc(PlatDlg *dlg, const PlatDlgEvent *event);

// The ticker of a capture: until the event is signalled, a tick (PLAT_DLG_USER with code
// HOTKEY_TICK) is posted to the dialog every 20 ms. It touches nothing else.
struct HotkeyTickEvent;
struct HotkeyTickArgs {
    HotkeyTickEvent *event;
    PlatDlg *dialog;
};
int Hotkey_TickThread(HotkeyTickArgs args);

enum {
    HOTKEY_TICK = 0,                         // WM_USER: one tick of the capture
    HOTKEY_FINISH = 1,                       // WM_USER + 1: the capture is over
};

// Control ids.
enum {
    HOTKEY_MAP_LIST = 1003,
    HOTKEY_MAP_FILTER = 300,
    HOTKEY_MAP_DEFAULTS = 200,
    HOTKEY_MAP_OK = 1,
    HOTKEY_MAP_CANCEL = 2,
    HOTKEY_CAPTURE_TEXT = 100,
    HOTKEY_CAPTURE_CLEAR = 200,
    HOTKEY_CAPTURE_CANCEL = 202,
};

// Filter entries of the map dialog: 0 all, 1-8 a category, then these.
enum {
    HOTKEY_FILTER_NONE = 0,
    HOTKEY_FILTER_ASSIGNED = 9,
    HOTKEY_FILTER_UNASSIGNED = 10,
    HOTKEY_FILTER_CONFLICTS = 11,
    HOTKEY_FILTER_COUNT = 12,
};

extern const PlatDlgTemplate HotkeyMapTemplate;
extern const PlatDlgTemplate HotkeyCaptureTemplate;
