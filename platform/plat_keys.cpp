// The keyboard in DirectInput codes: the scan-code table, the key names, the state
// the pumps keep, and the device with its acquisition and focus rules.
#include <cstdio>
#include <cstring>

#include "platform/plat_input.h"
#include "platform/plat_internal.h"
#include "platform/plat_test.h"

// SDL scan codes are USB HID usages; the index is that usage, the value the DIK code.
// clang-format off
static const uint8_t DikFromUsage[256] = {
    /* 0x00 */ 0,    0,    0,    0,    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26,
    /* 0x10 */ 0x32, 0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x02, 0x03,
    /* 0x20 */ 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x1C, 0x01, 0x0E, 0x0F, 0x39, 0x0C, 0x0D, 0x1A,
    /* 0x30 */ 0x1B, 0x2B, 0x2B, 0x27, 0x28, 0x29, 0x33, 0x34, 0x35, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40,
    /* 0x40 */ 0x41, 0x42, 0x43, 0x44, 0x57, 0x58, 0xB7, 0x46, 0xC5, 0xD2, 0xC7, 0xC9, 0xD3, 0xCF, 0xD1, 0xCD,
    /* 0x50 */ 0xCB, 0xD0, 0xC8, 0x45, 0xB5, 0x37, 0x4A, 0x4E, 0x9C, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47,
    /* 0x60 */ 0x48, 0x49, 0x52, 0x53, 0x56, 0xDD, 0,    0x8D, 0x64, 0x65, 0x66, 0,    0,    0,    0,    0,
    /* 0x70 */ 0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    /* 0x80 */ 0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    /* 0x90 */ 0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    /* 0xA0 */ 0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    /* 0xB0 */ 0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    /* 0xC0 */ 0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    /* 0xD0 */ 0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    /* 0xE0 */ 0x1D, 0x2A, 0x38, 0xDB, 0x9D, 0x36, 0xB8, 0xDC, 0,    0,    0,    0,    0,    0,    0,    0,
    /* 0xF0 */ 0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
};
// clang-format on

struct KeyNameRow {
    // The extended keys carry bit 7 here as in the state array, so Enter (0x1C) and Num Enter
    // (0x9C) have separate rows.
    uint8_t dik;
    const char *name;
};

// The names the system's keyboard layout gives the keys (a US layout).
static const KeyNameRow KeyNames[] = {
    { 0x01, "Esc" },       { 0x02, "1" },          { 0x03, "2" },           { 0x04, "3" },
    { 0x05, "4" },         { 0x06, "5" },          { 0x07, "6" },           { 0x08, "7" },
    { 0x09, "8" },         { 0x0A, "9" },          { 0x0B, "0" },           { 0x0C, "-" },
    { 0x0D, "=" },         { 0x0E, "Backspace" },  { 0x0F, "Tab" },         { 0x10, "Q" },
    { 0x11, "W" },         { 0x12, "E" },          { 0x13, "R" },           { 0x14, "T" },
    { 0x15, "Y" },         { 0x16, "U" },          { 0x17, "I" },           { 0x18, "O" },
    { 0x19, "P" },         { 0x1A, "[" },          { 0x1B, "]" },           { 0x1C, "Enter" },
    { 0x1D, "Ctrl" },      { 0x1E, "A" },          { 0x1F, "S" },           { 0x20, "D" },
    { 0x21, "F" },         { 0x22, "G" },          { 0x23, "H" },           { 0x24, "J" },
    { 0x25, "K" },         { 0x26, "L" },          { 0x27, ";" },           { 0x28, "'" },
    { 0x29, "`" },         { 0x2A, "Shift" },      { 0x2B, "\\" },          { 0x2C, "Z" },
    { 0x2D, "X" },         { 0x2E, "C" },          { 0x2F, "V" },           { 0x30, "B" },
    { 0x31, "N" },         { 0x32, "M" },          { 0x33, "," },           { 0x34, "." },
    { 0x35, "/" },         { 0x36, "Right Shift" },{ 0x37, "Num *" },       { 0x38, "Alt" },
    { 0x39, "Space" },     { 0x3A, "Caps Lock" },  { 0x3B, "F1" },          { 0x3C, "F2" },
    { 0x3D, "F3" },        { 0x3E, "F4" },         { 0x3F, "F5" },          { 0x40, "F6" },
    { 0x41, "F7" },        { 0x42, "F8" },         { 0x43, "F9" },          { 0x44, "F10" },
    { 0x45, "Num Lock" },  { 0x46, "Scroll Lock" },{ 0x47, "Num 7" },       { 0x48, "Num 8" },
    { 0x49, "Num 9" },     { 0x4A, "Num -" },      { 0x4B, "Num 4" },       { 0x4C, "Num 5" },
    { 0x4D, "Num 6" },     { 0x4E, "Num +" },      { 0x4F, "Num 1" },       { 0x50, "Num 2" },
    { 0x51, "Num 3" },     { 0x52, "Num 0" },      { 0x53, "Num Del" },     { 0x56, "\\" },
    { 0x57, "F11" },       { 0x58, "F12" },        { 0x64, "F13" },         { 0x65, "F14" },
    { 0x66, "F15" },       { 0x8D, "Num =" },      { 0x9C, "Num Enter" },   { 0x9D, "Right Ctrl" },
    { 0xB5, "Num /" },     { 0xB7, "Prnt Scrn" },  { 0xB8, "Right Alt" },   { 0xC5, "Pause" },
    { 0xC7, "Home" },      { 0xC8, "Up" },         { 0xC9, "Page Up" },     { 0xCB, "Left" },
    { 0xCD, "Right" },     { 0xCF, "End" },        { 0xD0, "Down" },        { 0xD1, "Page Down" },
    { 0xD2, "Insert" },    { 0xD3, "Delete" },     { 0xDB, "Left Windows" },{ 0xDC, "Right Windows" },
    { 0xDD, "Application" },
};

// One state serves two sides: the PlatKeys_ functions record what the pumps see, and the PlatKey_
// functions apply the device's rules when it is read. Recording does not depend on the device
// being open or acquired, so a key already held when the device is acquired shows as down in the
// first successful read.
static struct {
    // Indexed by DIK code. Entry 0 stays 0, because PlatKeys_Event turns code 0 away.
    uint8_t down[256];                       // 0x80 while down
    bool pauseLatch;                         // Pause pressed since the last query
    // Reads need both open and acquired; background only decides whether the focus matters as
    // well.
    bool open, acquired, background;
} keyboard;

// Example: scan code 0x28 is row 0x20, column 8 of the table, which gives 0x1C, the Return key.
// The mapping cannot be reversed, since usages 0x31 and 0x32 both give 0x2B.
int PlatKey_DikFromScancode(int scancode)
{
    // SDL numbers some keys above 255, past the end of the table; those count as keys without a
    // code.
    if (scancode < 0 || scancode > 255)
        return 0;
    return DikFromUsage[scancode];
}

// Searches the table row by row; the codes are unique, so the first match is the answer.
bool PlatKey_Name(int dik, char *buf, int size)
{
    if (!buf || size <= 0)
        return false;
    // A code without a name leaves an empty string in the buffer as well as returning false.
    buf[0] = 0;
    for (const KeyNameRow &row : KeyNames) {
        if (row.dik == dik) {
            // Cuts a name that does not fit and still ends it with a zero: with size 5, "Enter"
            // becomes "Ente".
            std::snprintf(buf, size, "%s", row.name);
            return true;
        }
    }
    return false;
}

void PlatKeys_Event(int dik, bool down)
{
    // Code 0 is what PlatKey_DikFromScancode returns for a key without a code, so its result can
    // be passed here unchecked.
    if (dik <= 0 || dik > 255)
        return;
    keyboard.down[dik] = down ? 0x80 : 0;
    if (down && dik == PLAT_DIK_PAUSE)
        keyboard.pauseLatch = true;          // press and release may share one pump
}

// Clears the held keys only. The Pause latch stays, so a press made before the release is still
// reported by the next PlatKey_AsyncPause, and the device keeps its open and acquired flags.
void PlatKeys_ReleaseAll(void)
{
    std::memset(keyboard.down, 0, sizeof(keyboard.down));
}

// Reads the pumps' record directly, whatever the device's level or acquisition. Codes outside 1 to
// 255 count as up.
bool PlatKeys_IsDown(int dik)
{
    return dik > 0 && dik < 256 && keyboard.down[dik];
}

// Unlike PlatKeys_ReleaseAll this also drops the Pause latch and closes the device, so
// PlatKey_Open and PlatKey_Acquire are needed before the next read.
void PlatKeys_Reset(void)
{
    std::memset(&keyboard, 0, sizeof(keyboard));
}

// A tap that began and ended between two calls gives true once, from the latch, then false. A key
// still held gives true on each call, from its down entry. The device need not be open.
bool PlatKey_AsyncPause(void)
{
    bool pressed = keyboard.pauseLatch || keyboard.down[PLAT_DIK_PAUSE];
    keyboard.pauseLatch = false;
    return pressed;
}

PlatResult PlatKey_Open(void)
{
    PlatResult r;
    // Asked before anything changes, so a failed open leaves the earlier state as it was.
    if (PlatBk_Inject(PLAT_OP_KEY_OPEN, &r))
        return r;
    keyboard.open = true;
    keyboard.acquired = false;
    keyboard.background = false;             // a new device starts at the foreground level
    return PLAT_OK;
}

// PlatKey_Read looks at the level on each call, so a change counts from the next read without
// acquiring again.
PlatResult PlatKey_SetBackground(bool background)
{
    if (!keyboard.open)
        return PLAT_FAIL;
    PlatResult r;
    if (PlatBk_Inject(PLAT_OP_KEY_LEVEL, &r))
        return r;
    keyboard.background = background;
    return PLAT_OK;
}

// The focus is not checked here: acquiring succeeds while the program is inactive, and a
// foreground read then reports PLAT_NOT_ACQUIRED until the focus is back.
PlatResult PlatKey_Acquire(void)
{
    if (!keyboard.open)
        return PLAT_FAIL;
    PlatResult r;
    if (PlatBk_Inject(PLAT_OP_KEY_ACQUIRE, &r))
        return r;
    keyboard.acquired = true;
    return PLAT_OK;
}

void PlatKey_Unacquire(void)
{
    keyboard.acquired = false;
}

// The recorded keys and the level are left alone; the next PlatKey_Open sets the level back to
// foreground.
void PlatKey_Close(void)
{
    keyboard.open = false;
    keyboard.acquired = false;
}

// The caller's array is written only when the result is PLAT_OK; on every other result it keeps
// its old contents.
PlatResult PlatKey_Read(uint8_t state[256])
{
    if (!keyboard.open)
        return PLAT_FAIL;
    if (!keyboard.acquired)
        return PLAT_NOT_ACQUIRED;
    PlatResult r;
    if (PlatBk_Inject(PLAT_OP_KEY_READ, &r)) {
        // Any other injected failure leaves the keyboard acquired, so the caller may simply read
        // again.
        if (r == PLAT_LOST || r == PLAT_NOT_ACQUIRED)
            keyboard.acquired = false;       // as the device does: acquire again
        return r;
    }
    // The foreground level loses the keyboard with the focus, and a text field of a
    // dialog keeps the keys for itself.
    if (!keyboard.background && (!PlatBk_IsActive() || PlatBk_KeyboardTaken()))
        return PLAT_NOT_ACQUIRED;
    // The focus test above does not clear the acquired flag, so reads work again once the focus
    // returns, with no new PlatKey_Acquire.
    std::memcpy(state, keyboard.down, 256);
    return PLAT_OK;
}
