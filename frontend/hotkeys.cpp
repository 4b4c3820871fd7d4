// The hot-key map, its key test and its dialogs.
#include "frontend/hotkeys.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/driver.h"
#include "core/movie.h"
#include "frontend/app.h"
#include "frontend/avi.h"
#include "frontend/dialogs/movie_dialogs.h"
#include "frontend/keyboard_joysticks.h"
#include "frontend/msglog.h"
#include "frontend/pacing.h"
#include "frontend/sound.h"
#include "frontend/window.h"

uint32_t HotkeyMap[HOTKEY_COUNT];

const ConfigEntry HOTKEY_CONFIG_TABLE[] = {
    { "TOLVD_CommandMapping", HotkeyMap, sizeof HotkeyMap },
    { nullptr, nullptr, 0 },
};
static_assert(sizeof HotkeyMap == 432, "TOLVD_CommandMapping holds 108 words");

// The modifier keys' own codes.
enum {
    KEY_LEFT_CTRL = 0x1D,
    KEY_LEFT_SHIFT = 0x2A,
    KEY_RIGHT_SHIFT = 0x36,
    KEY_LEFT_ALT = 0x38,
    KEY_RIGHT_CTRL = 0x9D,
    KEY_RIGHT_ALT = 0xB8,
};

static const uint32_t SHIFT = HOTKEY_SHIFT, CTRL = HOTKEY_CTRL, ALT = HOTKEY_ALT;

// clang-format off
const HotkeyDefault DEFAULT_HOTKEYS[HOTKEY_DEFAULT_COUNT] = {
    {  1, CTRL | 0x13 },                     // Reset: Ctrl + R
    {  2, 0xC5 },                            // Pause
    {  3, 0x2B },                            // Frame Advance: Backslash
    {  4, 0x58 },                            // Screenshot: F12
    {  5, 0x01 },                            // Hide Menu Toggle: Escape
    {  7, 0x0C },                            // Speed Down: Minus
    {  9, 0x0D },                            // Speed Up: Equals
    { 11, 0x0F },                            // Turbo: Tab (also pad 1's Select)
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

const char *const KEY_NAME_TABLE[256] = {
    "Key 0x00",        "Escape",          "1",               "2",   // 00
    "3",               "4",               "5",               "6",   // 04
    "7",               "8",               "9",               "0",   // 08
    "Minus",           "Equals",          "Backspace",       "Tab",   // 0C
    "Q",               "W",               "E",               "R",   // 10
    "T",               "Y",               "U",               "I",   // 14
    "O",               "P",               "[",               "]",   // 18
    "Enter",           "Left Ctrl",       "A",               "S",   // 1C
    "D",               "F",               "G",               "H",   // 20
    "J",               "K",               "L",               "Semicolon",   // 24
    "Apostrophe",      "Grave",           "Left Shift",      "Backslash",   // 28
    "Z",               "X",               "C",               "V",   // 2C
    "B",               "N",               "M",               "Comma",   // 30
    "Period",          "Slash",           "Right Shift",     "Numpad *",   // 34
    "Left Alt",        "Space",           "Caps Lock",       "F1",   // 38
    "F2",              "F3",              "F4",              "F5",   // 3C
    "F6",              "F7",              "F8",              "F9",   // 40
    "F10",             "NumLock",         "ScrollLock",      "Numpad 7",   // 44
    "Numpad 8",        "Numpad 9",        "Numpad Minus",    "Numpad 4",   // 48
    "Numpad 5",        "Numpad 6",        "Numpad Plus",     "Numpad 1",   // 4C
    "Numpad 2",        "Numpad 3",        "Numpad 0",        "Numpad Period",   // 50
    "Key 0x54",        "Key 0x55",        "Backslash",       "F11",   // 54
    "F12",             "Key 0x59",        "Key 0x5a",        "Key 0x5b",   // 58
    "Key 0x5c",        "Key 0x5d",        "Key 0x5e",        "Key 0x5f",   // 5C
    "Key 0x60",        "Key 0x61",        "Key 0x62",        "Key 0x63",   // 60
    "Key 0x64",        "Key 0x65",        "Key 0x66",        "Key 0x67",   // 64
    "Key 0x68",        "Key 0x69",        "Key 0x6a",        "Key 0x6b",   // 68
    "Key 0x6c",        "Key 0x6d",        "Key 0x6e",        "Key 0x6f",   // 6C
    "Key 0x70",        "Key 0x71",        "Key 0x72",        "Key 0x73",   // 70
    "Key 0x74",        "Key 0x75",        "Key 0x76",        "Key 0x77",   // 74
    "Key 0x78",        "Key 0x79",        "Key 0x7a",        "Key 0x7b",   // 78
    "Key 0x7c",        "Key 0x7d",        "Key 0x7e",        "Key 0x7f",   // 7C
    "Key 0x80",        "Key 0x81",        "Key 0x82",        "Key 0x83",   // 80
    "Key 0x84",        "Key 0x85",        "Key 0x86",        "Key 0x87",   // 84
    "Key 0x88",        "Key 0x89",        "Key 0x8a",        "Key 0x8b",   // 88
    "Key 0x8c",        "Key 0x8d",        "Key 0x8e",        "Key 0x8f",   // 8C
    "Key 0x90",        "Key 0x91",        "Key 0x92",        "Key 0x93",   // 90
    "Key 0x94",        "Key 0x95",        "Key 0x96",        "Key 0x97",   // 94
    "Key 0x98",        "Key 0x99",        "Key 0x9a",        "Key 0x9b",   // 98
    "Numpad Enter",    "Right Ctrl",      "Key 0x9e",        "Key 0x9f",   // 9C
    "Key 0xa0",        "Key 0xa1",        "Key 0xa2",        "Key 0xa3",   // A0
    "Key 0xa4",        "Key 0xa5",        "Key 0xa6",        "Key 0xa7",   // A4
    "Key 0xa8",        "Key 0xa9",        "Key 0xaa",        "Key 0xab",   // A8
    "Key 0xac",        "Key 0xad",        "Key 0xae",        "Key 0xaf",   // AC
    "Key 0xb0",        "Key 0xb1",        "Key 0xb2",        "Key 0xb3",   // B0
    "Key 0xb4",        "Numpad Divide",   "Key 0xb6",        "PrintScrn",   // B4
    "Right Alt",       "Key 0xb9",        "Key 0xba",        "Key 0xbb",   // B8
    "Key 0xbc",        "Key 0xbd",        "Key 0xbe",        "Key 0xbf",   // BC
    "Key 0xc0",        "Key 0xc1",        "Key 0xc2",        "Key 0xc3",   // C0
    "Key 0xc4",        "Pause",           "Key 0xc6",        "Home",   // C4
    "Up Arrow",        "PgUp",            "Key 0xca",        "Left Arrow",   // C8
    "Key 0xcc",        "Right Arrow",     "Key 0xce",        "End",   // CC
    "Down Arrow",      "PgDn",            "Ins",             "Del",   // D0
    "Key 0xd4",        "Key 0xd5",        "Key 0xd6",        "Key 0xd7",   // D4
    "Key 0xd8",        "Key 0xd9",        "Key 0xda",        "Left Win",   // D8
    "Right Win",       "AppMenu",         "Key 0xde",        "Key 0xdf",   // DC
    "Key 0xe0",        "Key 0xe1",        "Key 0xe2",        "Key 0xe3",   // E0
    "Key 0xe4",        "Key 0xe5",        "Key 0xe6",        "Key 0xe7",   // E4
    "Key 0xe8",        "Key 0xe9",        "Key 0xea",        "Key 0xeb",   // E8
    "Key 0xec",        "Key 0xed",        "Key 0xee",        "Key 0xef",   // EC
    "Key 0xf0",        "Key 0xf1",        "Key 0xf2",        "Key 0xf3",   // F0
    "Key 0xf4",        "Key 0xf5",        "Key 0xf6",        "Key 0xf7",   // F4
    "Key 0xf8",        "Key 0xf9",        "Key 0xfa",        "Key 0xfb",   // F8
    "Key 0xfc",        "Key 0xfd",        "Key 0xfe",        "Key 0xff",   // FC
};
// clang-format on

// ---- The map -------------------------------------------------------------------------------

void Hotkey_LoadDefaults(void)
{
    std::memset(HotkeyMap, 0, sizeof HotkeyMap);
    for (const HotkeyDefault &pair : DEFAULT_HOTKEYS)
        HotkeyMap[pair.command] = pair.word;
}

int Hotkey_CheckMap(void)
{
    for (uint32_t word : HotkeyMap) {
        if (word & ~HOTKEY_WORD_BITS) {
            MsgLog_Add("The hot keys stored in the configuration file are damaged: the default "
                       "hot keys are used.",
                       1);
            Hotkey_LoadDefaults();
            return 0;
        }
    }
    return 1;
}

// One modifier pair of the word against the held view. With a bit of the pair set, one
// of the keys whose bit is set must be down; with neither set, neither key may be down
// unless it is the word's key itself (a command bound to Left Ctrl alone).
static bool Hotkey_PairMatches(uint32_t word, const uint8_t *held, uint32_t leftBit,
                               int leftKey, uint32_t rightBit, int rightKey)
{
    int key = (int)(word & 0xFF);
    if (word & (leftBit | rightBit))
        return ((word & leftBit) && held[leftKey]) || ((word & rightBit) && held[rightKey]);
    return !(held[leftKey] && key != leftKey) && !(held[rightKey] && key != rightKey);
}

int Hotkey_IsCommandActive(int id)
{
    if (id < 0 || id >= HOTKEY_COUNT)
        return 0;
    uint32_t word = HotkeyMap[id];
    const uint8_t *held = Kbd_GetHeldView();
    // Frame Advance repeats while held, Turbo lasts while held (so that its release
    // function runs on release), every other command fires once per press.
    const uint8_t *view = id == EMU_CMD_FRAME_ADVANCE ? Kbd_GetRepeatView()
                          : id == EMU_CMD_TURBO       ? held
                                                      : Kbd_GetPulseView();
    if (!Hotkey_PairMatches(word, held, HOTKEY_LEFT_ALT, KEY_LEFT_ALT, HOTKEY_RIGHT_ALT,
                            KEY_RIGHT_ALT) ||
        !Hotkey_PairMatches(word, held, HOTKEY_LEFT_CTRL, KEY_LEFT_CTRL, HOTKEY_RIGHT_CTRL,
                            KEY_RIGHT_CTRL) ||
        !Hotkey_PairMatches(word, held, HOTKEY_LEFT_SHIFT, KEY_LEFT_SHIFT, HOTKEY_RIGHT_SHIFT,
                            KEY_RIGHT_SHIFT))
        return 0;
    // Code 0 is never down in any view: an unassigned command is never active.
    return view[word & 0xFF] != 0;
}

// "Ctrl + ", "Left Ctrl + ", "Right Ctrl + " or nothing, for one modifier pair.
static void Hotkey_DescribePair(char *out, size_t size, uint32_t word, uint32_t leftBit,
                                uint32_t rightBit, const char *name)
{
    uint32_t bits = word & (leftBit | rightBit);
    if (!bits)
        return;
    size_t used = std::strlen(out);
    const char *side = bits == (leftBit | rightBit) ? "" : bits == leftBit ? "Left " : "Right ";
    std::snprintf(out + used, size - used, "%s%s + ", side, name);
}

const char *Hotkey_DescribeKey(uint32_t word)
{
    static char text[80];
    text[0] = 0;
    if (!word)
        return text;
    Hotkey_DescribePair(text, sizeof text, word, HOTKEY_LEFT_CTRL, HOTKEY_RIGHT_CTRL, "Ctrl");
    Hotkey_DescribePair(text, sizeof text, word, HOTKEY_LEFT_ALT, HOTKEY_RIGHT_ALT, "Alt");
    Hotkey_DescribePair(text, sizeof text, word, HOTKEY_LEFT_SHIFT, HOTKEY_RIGHT_SHIFT, "Shift");
    size_t used = std::strlen(text);
    std::snprintf(text + used, sizeof text - used, "%s", KEY_NAME_TABLE[word & 0xFF]);
    return text;
}

// ---- The front end's commands ------------------------------------------------------------

void Hotkey_TurboOn(void)
{
    driverFlags |= DRIVER_TURBO;
}

void Hotkey_TurboOff(void)
{
    driverFlags &= ~DRIVER_TURBO;
}

void Hotkey_InstallCommands(void)
{
    EmuCommandFrontEnd functions = {};
    functions.toggleMenu = Command_HideMenuToggle;
    functions.turboOn = Hotkey_TurboOn;
    functions.turboOff = Hotkey_TurboOff;
    functions.saveStateAs = Command_SaveStateAs;
    functions.loadStateFrom = Command_LoadStateFrom;
    functions.recordMovieTo = Command_RecordMovieTo;
    functions.replayMovieFrom = Command_ReplayMovieFrom;
    functions.stopMovie = Movie_Stop;
    functions.toggleStatusIcon = Command_ToggleStatusIcon;
    functions.toggleMute = Snd_ToggleMute;
    functions.recordAvi = Command_RecordAviAs;
    functions.stopAvi = Command_StopAvi;
    EmuCommand_InstallFrontEnd(&functions);
}

// ---- "Enter New Input" -------------------------------------------------------------------

// A manual-reset event: once signalled it stays so.
struct HotkeyTickEvent {
    std::mutex mutex;
    std::condition_variable changed;
    bool signalled = false;
};

int Hotkey_TickThread(HotkeyTickArgs args)
{
    std::unique_lock<std::mutex> lock(args.event->mutex);
    for (;;) {
        if (args.event->changed.wait_for(lock, std::chrono::milliseconds(20),
                                         [&] { return args.event->signalled; }))
            return 0;
        lock.unlock();
        PlatDlg_Post(args.dialog, HOTKEY_TICK, 0);
        lock.lock();
    }
}

// One capture at a time: the dialog is modal over the map dialog.
static struct {
    HotkeyTickEvent *event;
    std::thread thread;
    uint32_t word;                           // the word captured so far
    intptr_t result;                         // what the dialog ends with
    uint8_t seen[256];                       // keys already taken while they stay down
    bool finishing;                          // HOTKEY_FINISH is on its way
    bool opened;                             // the dialog got as far as its INIT
} capture;

static uint32_t Hotkey_ModifierPair(int key)
{
    switch (key) {
    case KEY_LEFT_CTRL:
    case KEY_RIGHT_CTRL:
        return HOTKEY_CTRL;
    case KEY_LEFT_SHIFT:
    case KEY_RIGHT_SHIFT:
        return HOTKEY_SHIFT;
    case KEY_LEFT_ALT:
    case KEY_RIGHT_ALT:
        return HOTKEY_ALT;
    default:
        return 0;
    }
}

static void Hotkey_FinishCapture(PlatDlg *dlg, intptr_t result)
{
    if (capture.finishing)
        return;
    capture.finishing = true;
    capture.result = result;
    PlatDlg_Post(dlg, HOTKEY_FINISH, 0);
}

// Stops the ticker and waits for it, so that no tick can be posted to a dialog that is
// gone; the keyboard goes back to the foreground.
static void Hotkey_StopTicker(void)
{
    if (!capture.event)
        return;
    Kbd_SetBackground(0);
    {
        std::lock_guard<std::mutex> lock(capture.event->mutex);
        capture.event->signalled = true;
    }
    capture.event->changed.notify_all();
    if (capture.thread.joinable())
        capture.thread.join();
    delete capture.event;
    capture.event = nullptr;
}

// A combination is entered modifiers first and its key last; the capture ends when every
// key is up. Each step promotes only the modifier pressed just before the new key, and
// the promoted bits accumulate in the word.
static void Hotkey_CaptureTick(PlatDlg *dlg)
{
    if (capture.finishing)
        return;
    uint32_t modifiers = capture.word & ~0xFFu;
    modifiers |= Hotkey_ModifierPair((int)(capture.word & 0xFF));
    Kbd_Poll();
    const uint8_t *held = Kbd_GetHeldView();
    int newKey = -1;
    for (int code = 0; code < 256; code++) {
        if (!held[code]) {
            capture.seen[code] = 0;
        } else if (!capture.seen[code]) {
            capture.seen[code] = 1;
            newKey = code;
            break;
        }
    }
    if (newKey >= 0) {
        capture.word = (modifiers | (uint32_t)newKey) & ~Hotkey_ModifierPair(newKey);
        PlatCtl_SetText(dlg, HOTKEY_CAPTURE_TEXT, Hotkey_DescribeKey(capture.word));
        return;
    }
    for (int code = 0; code < 256; code++)
        if (held[code])
            return;
    if (capture.word)
        Hotkey_FinishCapture(dlg, (intptr_t)capture.word);
}

intptr_t Hotkey_CaptureProc(PlatDlg *dlg, const PlatDlgEvent *event)
{
    switch (event->kind) {
    case PLAT_DLG_INIT:
        Hotkey_StopTicker();                 // a capture left over cannot tick into this one
        capture.word = 0;
        capture.result = 0;
        capture.finishing = false;
        capture.opened = true;
        std::memset(capture.seen, 0, sizeof capture.seen);
        capture.event = new HotkeyTickEvent;
        capture.thread = std::thread(Hotkey_TickThread, HotkeyTickArgs{ capture.event, dlg });
        // The capture reads the keyboard while this dialog, not the main window, has the
        // focus.
        Kbd_SetBackground(1);
        PlatCtl_SetFocus(dlg, HOTKEY_CAPTURE_TEXT);
        return 1;
    case PLAT_DLG_USER:
        if (event->code == HOTKEY_TICK) {
            Hotkey_CaptureTick(dlg);
        } else if (event->code == HOTKEY_FINISH) {
            Hotkey_StopTicker();
            PlatDlg_End(dlg, capture.result);
        }
        return 1;
    case PLAT_DLG_COMMAND:
        if (event->id == HOTKEY_CAPTURE_CANCEL)
            Hotkey_FinishCapture(dlg, 0);
        else if (event->id == HOTKEY_CAPTURE_CLEAR)
            Hotkey_FinishCapture(dlg, -1);
        return 1;
    case PLAT_DLG_CLOSE:
        Hotkey_FinishCapture(dlg, 0);
        return 1;
    case PLAT_DLG_DESTROY:
        Hotkey_StopTicker();
        return 1;
    default:
        return 0;
    }
}

// clang-format off
static const PlatControl HotkeyCaptureControls[] = {
    // kind             id                     text      x    y    w    h  style
    { PLAT_CTL_STATIC,  0,                     "Press the modifiers first, then the key.",
                                                          8,   8, 344,  18, 0 },
    { PLAT_CTL_EDIT,    HOTKEY_CAPTURE_TEXT,   "",        8,  30, 344,  22, PLAT_CS_READONLY },
    { PLAT_CTL_BUTTON,  HOTKEY_CAPTURE_CLEAR,  "Clear", 196,  62,  76,  24, 0 },
    { PLAT_CTL_BUTTON,  HOTKEY_CAPTURE_CANCEL, "Cancel", 276, 62,  76,  24, 0 },
};
// clang-format on

const PlatDlgTemplate HotkeyCaptureTemplate = {
    "NEWINPUT", "Enter New Input", HotkeyCaptureControls,
    (int)(sizeof HotkeyCaptureControls / sizeof HotkeyCaptureControls[0]), 360, 94,
};

// ---- "Hotkeys" -----------------------------------------------------------------------------

static const char *const HOTKEY_FILTER_NAMES[HOTKEY_FILTER_COUNT] = {
    "None", "Misc.", "Speed", "State", "Movie", "Sound", "AVI", "FDS", "VS Sys",
    "Assigned", "Unassigned", "Conflicts",
};

static bool Hotkey_HasConflict(int id)
{
    uint32_t word = HotkeyMap[id];
    if (!word)
        return false;
    for (int other = 0; other < HOTKEY_COUNT; other++)
        if (other != id && HotkeyMap[other] == word)
            return true;
    return false;
}

static bool Hotkey_PassesFilter(int id, int filter)
{
    if (filter >= 1 && filter <= EMU_COMMAND_CATEGORY_COUNT)
        return EmuCommandTable[id].category == filter - 1;
    switch (filter) {
    case HOTKEY_FILTER_ASSIGNED:
        return HotkeyMap[id] != 0;
    case HOTKEY_FILTER_UNASSIGNED:
        return HotkeyMap[id] == 0;
    case HOTKEY_FILTER_CONFLICTS:
        return Hotkey_HasConflict(id);
    default:
        return true;
    }
}

static void Hotkey_FillList(PlatDlg *dlg)
{
    PlatLv_Clear(dlg, HOTKEY_MAP_LIST);
    int filter = PlatList_GetSel(dlg, HOTKEY_MAP_FILTER);
    for (int id = 0; id < HOTKEY_COUNT; id++) {
        if (!Hotkey_PassesFilter(id, filter))
            continue;
        const EmuCommand &command = EmuCommandTable[id];
        const char *cells[3] = { EmuCommandCategoryNames[command.category], command.name,
                                 Hotkey_DescribeKey(HotkeyMap[id]) };
        PlatLv_AddRow(dlg, HOTKEY_MAP_LIST, cells, 3, id);
    }
}

// A row was activated: capture a new key word for its command.
static void Hotkey_EditRow(PlatDlg *dlg, int row)
{
    if (row < 0 || row >= PlatLv_RowCount(dlg, HOTKEY_MAP_LIST))
        return;
    intptr_t id = PlatLv_RowData(dlg, HOTKEY_MAP_LIST, row);
    if (id < 0 || id >= HOTKEY_COUNT)
        return;
    capture.opened = false;
    intptr_t result = PlatDlg_RunModal(&HotkeyCaptureTemplate, Hotkey_CaptureProc, dlg, nullptr);
    // A dialog that could not be created also answers -1: that is no "Clear".
    if (result == 0 || !capture.opened)
        return;
    HotkeyMap[id] = result == -1 ? 0 : (uint32_t)result & HOTKEY_WORD_BITS;
    PlatLv_SetCell(dlg, HOTKEY_MAP_LIST, row, 2, Hotkey_DescribeKey(HotkeyMap[id]));
    PlatLv_AutoSize(dlg, HOTKEY_MAP_LIST, 2);   // a longer text than any at the opening
}

intptr_t Hotkey_MapProc(PlatDlg *dlg, const PlatDlgEvent *event)
{
    switch (event->kind) {
    case PLAT_DLG_INIT: {
        static const char *const columns[3] = { "Type", "Command", "Input" };
        static const int widths[3] = { 40, 180, 0 };
        PlatLv_SetColumns(dlg, HOTKEY_MAP_LIST, columns, widths, 3);
        for (const char *name : HOTKEY_FILTER_NAMES)
            PlatList_Add(dlg, HOTKEY_MAP_FILTER, name);
        PlatList_SetSel(dlg, HOTKEY_MAP_FILTER, HOTKEY_FILTER_NONE);
        Hotkey_FillList(dlg);
        PlatLv_AutoSize(dlg, HOTKEY_MAP_LIST, 2);
        return 1;
    }
    case PLAT_DLG_COMMAND:
        switch (event->id) {
        case HOTKEY_MAP_FILTER:
            if (event->code == PLAT_N_SELCHANGE)
                Hotkey_FillList(dlg);
            break;
        case HOTKEY_MAP_DEFAULTS:
            Hotkey_LoadDefaults();
            Hotkey_FillList(dlg);
            break;
        case HOTKEY_MAP_LIST:
            if (event->code == PLAT_N_ITEMACTIVATE)
                Hotkey_EditRow(dlg, event->pos);
            break;
        case HOTKEY_MAP_OK:
            PlatDlg_End(dlg, 1);
            break;
        case HOTKEY_MAP_CANCEL:
            PlatDlg_End(dlg, 0);
            break;
        default:
            break;
        }
        return 1;
    default:
        return 0;
    }
}

// clang-format off
static const PlatControl HotkeyMapControls[] = {
    // kind              id                    text                x    y    w    h  style
    { PLAT_CTL_STATIC,   0,                    "Filter:",          8,  11,  60,  18, 0 },
    { PLAT_CTL_COMBO,    HOTKEY_MAP_FILTER,    "",                72,   8, 140,  22, 0 },
    { PLAT_CTL_LISTVIEW, HOTKEY_MAP_LIST,      "",                 8,  38, 444, 330, 0 },
    { PLAT_CTL_BUTTON,   HOTKEY_MAP_DEFAULTS,  "Restore Defaults", 8, 378, 120,  24, 0 },
    { PLAT_CTL_BUTTON,   HOTKEY_MAP_OK,        "OK",             296, 378,  76,  24, PLAT_CS_DEFAULT },
    { PLAT_CTL_BUTTON,   HOTKEY_MAP_CANCEL,    "Cancel",         376, 378,  76,  24, 0 },
};
// clang-format on

const PlatDlgTemplate HotkeyMapTemplate = {
    "MAPINPUT", "Hotkeys", HotkeyMapControls,
    (int)(sizeof HotkeyMapControls / sizeof HotkeyMapControls[0]), 460, 410,
};

void Hotkey_ShowMapDialog(void)
{
    uint32_t saved[HOTKEY_COUNT];
    std::memcpy(saved, HotkeyMap, sizeof saved);
    intptr_t result = PlatDlg_RunModal(&HotkeyMapTemplate, Hotkey_MapProc, nullptr, nullptr);
    if (result == 0)
        std::memcpy(HotkeyMap, saved, sizeof saved);
}
