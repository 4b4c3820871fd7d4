// The two keyboards of the Famicom expansion port, the Family Keyboard (9 rows, 72 keys)
// and the Subor keyboard (13 rows, 96 keys). Writes to $4016 walk the rows and choose
// one of two column groups; $4017 bits 1-4 show the group's four keys, a pressed key as 0.

#include "core/input/devices.h"

#include <cstring>

// clang-format off
// Key numbers (the host's key byte k is key k + 1; 0 is no key), row by row, group 0 then
// group 1.
static const uint8_t FamilyKeyboardMatrix[9][8] = {
    {  8, 36, 35, 49,   50, 63, 21, 22 },
    {  7, 34, 48, 47,   62, 61, 19, 20 },
    {  6, 32, 46, 45,   60, 59, 33, 18 },
    {  5, 31, 30, 44,   58, 57, 17, 16 },
    {  4, 29, 42, 43,   56, 55, 15, 14 },
    {  3, 28, 27, 40,   41, 54, 13, 12 },
    {  2, 25, 39, 38,   53, 52, 26, 11 },
    {  1, 23, 24, 37,   51, 64,  9, 10 },
    { 66, 69, 71, 70,   72, 65, 68, 67 },
};

// Row 9 has no keys; key 90 sits twice.
static const uint8_t SuborKeyboardMatrix[13][8] = {
    { 19, 62, 61, 75,    3, 39, 20, 76 },
    { 17, 60, 59, 51,    2, 38, 18, 74 },
    { 29, 28, 52, 93,    9, 31, 50, 30 },
    { 24, 44, 66, 80,    6, 45, 25, 81 },
    { 48, 49, 84, 91,    8, 47, 83, 92 },
    { 37, 57, 73, 36,    1, 58, 16, 88 },
    { 22, 42, 65, 79,    5, 43, 23, 64 },
    { 26, 67, 68, 82,    7, 46, 27, 72 },
    { 41, 63, 78, 90,    4, 40, 21, 77 },
    {  0,  0,  0,  0,    0,  0,  0,  0 },
    { 89, 69, 53, 12,   13, 85, 86, 54 },
    { 35, 56, 34, 55,   11, 70, 33, 32 },
    { 15, 71, 14, 90,   10, 87, 95, 94 },
};
// clang-format on

struct KeyboardState {
    uint8_t keys[97];                        // by key number; keys[0] is never pressed
    uint32_t row;
    uint8_t last;                            // bits 1-2 of the last write, shifted down
};

struct KeyboardKind {
    const uint8_t (*matrix)[8];
    uint32_t rows;
    uint32_t keyCount;
    KeyboardState *state;
};

static KeyboardState familyKeyboard, suborKeyboard;
static const KeyboardKind FamilyKeyboardKind = {FamilyKeyboardMatrix, 9, 72, &familyKeyboard};
static const KeyboardKind SuborKeyboardKind = {SuborKeyboardMatrix, 13, 96, &suborKeyboard};

static void Keyboard_Write(const KeyboardKind &kind, uint8_t v)
{
    KeyboardState &k = *kind.state;
    uint8_t b = v >> 1;                      // bit 0 column group, bit 1 enable
    // The row advances when the column line falls with the keyboard enabled.
    if ((b & 2) && (k.last & 1) && !(b & 1))
        k.row = (k.row + 1) % kind.rows;
    k.last = b;
}

static uint8_t Keyboard_Read(const KeyboardKind &kind, int port, uint8_t soFar)
{
    if (port == 0)
        return soFar;
    const KeyboardState &k = *kind.state;
    uint8_t bits = 0;
    for (int i = 0; i < 4; i++) {
        uint8_t key = kind.matrix[k.row][4 * (k.last & 1) + i];
        if (key && k.keys[key])
            bits |= uint8_t(1 << (i + 1));
    }
    return uint8_t((soFar & ~0x1E) | (bits ^ 0x1E));
}

static void Keyboard_Strobe(const KeyboardKind &kind)
{
    kind.state->row = 0;
    kind.state->last = 0;
}

static void Keyboard_Update(const KeyboardKind &kind, DeviceInputData *data)
{
    if (!data)
        return;
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    for (uint32_t k = 0; k < kind.keyCount; k++)
        kind.state->keys[k + 1] = bytes[k] != 0;
}

static void Keyboard_Reset(const KeyboardKind &kind)
{
    std::memset(kind.state, 0, sizeof *kind.state);
}

// ---- Family Keyboard -------------------------------------------------------------------------

static uint8_t FamilyKeyboard_Read(int port, uint8_t soFar)
{
    return Keyboard_Read(FamilyKeyboardKind, port, soFar);
}
static void FamilyKeyboard_Write(uint8_t v)
{
    Keyboard_Write(FamilyKeyboardKind, v);
}
static void FamilyKeyboard_Strobe(void)
{
    Keyboard_Strobe(FamilyKeyboardKind);
}
static void FamilyKeyboard_Update(DeviceInputData *data, int attribute)
{
    (void)attribute;
    Keyboard_Update(FamilyKeyboardKind, data);
}

static const ExpansionDeviceOps FamilyKeyboardDevice = {
    FamilyKeyboard_Read, FamilyKeyboard_Write, FamilyKeyboard_Strobe, FamilyKeyboard_Update,
    nullptr, nullptr,
};

const ExpansionDeviceOps *FamilyKeyboard_GetDevice(void)
{
    Keyboard_Reset(FamilyKeyboardKind);
    return &FamilyKeyboardDevice;
}

// ---- Subor keyboard --------------------------------------------------------------------------

static uint8_t SuborKeyboard_Read(int port, uint8_t soFar)
{
    return Keyboard_Read(SuborKeyboardKind, port, soFar);
}
static void SuborKeyboard_Write(uint8_t v)
{
    Keyboard_Write(SuborKeyboardKind, v);
}
static void SuborKeyboard_Strobe(void)
{
    Keyboard_Strobe(SuborKeyboardKind);
}
static void SuborKeyboard_Update(DeviceInputData *data, int attribute)
{
    (void)attribute;
    Keyboard_Update(SuborKeyboardKind, data);
}

static const ExpansionDeviceOps SuborKeyboardDevice = {
    SuborKeyboard_Read, SuborKeyboard_Write, SuborKeyboard_Strobe, SuborKeyboard_Update,
    nullptr, nullptr,
};

const ExpansionDeviceOps *SuborKeyboard_GetDevice(void)
{
    Keyboard_Reset(SuborKeyboardKind);
    return &SuborKeyboardDevice;
}
