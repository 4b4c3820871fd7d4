// Host input wiring: device types, the input buffers the core reads, the binding tables
// with their defaults, and the per-update input step.
#include "frontend/host_input.h"

#include <cstring>
#include <string>

#include "core/driver.h"
#include "core/emucommand.h"
#include "core/input/input.h"
#include "core/movie.h"
#include "frontend/app.h"
#include "frontend/hotkeys.h"
#include "frontend/msglog.h"
#include "frontend/settings.h"

// Connects the host's keyboard, joysticks and mouse to the emulated input devices. Binding tables
// say which host keys and buttons drive each emulated button, and HostInput_UpdateFrame turns them
// into small per-device buffers. The attach functions hand the addresses of those buffers to the
// core, so later updates only rewrite the contents in place. UsrInputType holds the user's choice
// and activeInputType the devices in use, which a loaded game may override. HostInput_Init has to
// run before updates, because it brings up the keyboard and joysticks and resolves the stored
// bindings.
int UsrInputType[3] = {PORT_DEVICE_GAMEPAD, PORT_DEVICE_GAMEPAD, EXP_DEVICE_NONE};
// Working copy of UsrInputType. A game's wishes are written here only, so the user's own choice
// survives and is what the configuration stores.
int activeInputType[3] = {PORT_DEVICE_GAMEPAD, PORT_DEVICE_GAMEPAD, EXP_DEVICE_NONE};

// The buffers from here to pointerSample have static storage because their addresses are
// registered with the core. They must neither move nor be replaced while a device is attached.
uint8_t GamepadWord[4];
uint32_t powerPadWords[2];
uint32_t familyTrainerWord;
uint8_t quizKingByte;
uint8_t hyperShotByte;
uint32_t mahjongWord;
uint8_t topRiderByte;
uint8_t familyKeyboardKeys[72];
uint8_t suborKeyboardKeys[96];
uint8_t barcodeCardText[16];
// One sample shared by every pointer device. A zapper on a port and a light gun on the expansion
// port see the same position and buttons.
ZapperMouseSample pointerSample;
int pointerAttribute;
int familyKeyboardEnabled;

void (*HostInputPointerPoll)(ZapperMouseSample *sample);

// In each binding table the index is the meaning: entry i drives bit i, or key i, of the matching
// buffer. Reordering entries changes which emulated button a stored binding presses. Entries 8 and
// 9 of a gamepad row are the exception: they are the turbo buttons and feed the A and B bits.
ButtonBinding GamePadConfig[4][GAMEPAD_BUTTONS];
ButtonBinding powerpadsc[2][12];
ButtonBinding FTrainerButtons[12];
ButtonBinding QuizKingButtons[6];
ButtonBinding HyperShotButtons[4];
ButtonBinding MahjongButtons[21];
ButtonBinding TopRiderButtons[8];
ButtonBinding fkbmap[72];
ButtonBinding suborkbmap[96];

// The input object stands for the platform's input facility, which needs no creation.
static int directInputCreated;

// Each entry gives the raw address and byte size of an array, so changing an array's length or the
// layout of ButtonBinding changes the size of the stored record. The null entry ends the table.
const ConfigEntry INPUT_CONFIG_TABLE[] = {
    {"UsrInputType", UsrInputType, sizeof UsrInputType},
    {"powerpadsc", powerpadsc, sizeof powerpadsc},
    {"QuizKingButtons", QuizKingButtons, sizeof QuizKingButtons},
    {"FTrainerButtons", FTrainerButtons, sizeof FTrainerButtons},
    {"HyperShotButtons", HyperShotButtons, sizeof HyperShotButtons},
    {"MahjongButtons", MahjongButtons, sizeof MahjongButtons},
    {"GamePadConfig", GamePadConfig, sizeof GamePadConfig},
    {"fkbmap", fkbmap, sizeof fkbmap},
    {"suborkbmap", suborkbmap, sizeof suborkbmap},
    {nullptr, nullptr, 0},
};

// With ARG_CALL the third field is a function rather than a variable. The cast to void * drops its
// type, so the compiler will not notice a handler whose signature differs from the others.
const ArgOption INPUT_OPTION_TABLE[] = {
    {"-input1", nullptr, (void *)HostInput_ParsePort1Option, ARG_CALL},
    {"-input2", nullptr, (void *)HostInput_ParsePort2Option, ARG_CALL},
    {"-fcexp", nullptr, (void *)HostInput_ParseExpansionOption, ARG_CALL},
    {nullptr, nullptr, nullptr, 0},
};

// ---- Defaults ----------------------------------------------------------------------------

// Power Pad and Family Trainer mat buttons 1-12: O P [ ] / K L ; ' / M , . /
static const uint8_t MAT_KEYS[12] = {0x18, 0x19, 0x1A, 0x1B, 0x25, 0x26,
                                     0x27, 0x28, 0x32, 0x33, 0x34, 0x35};
// Q W E R T Y U I
static const uint8_t QWERTY_KEYS[8] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
// Q W E R T, A S D F G H J K L, Z X C V B N M
static const uint8_t MAHJONG_KEYS[21] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x1E, 0x1F,
                                         0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26,
                                         0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
// Pad 1: A Left Alt, B Left Ctrl, Select Tab, Start Enter, then the arrow keys.
static const uint8_t PAD1_KEYS[8] = {0x38, 0x1D, 0x0F, 0x1C, 0xC8, 0xD0, 0xCB, 0xCD};

// clang-format off
// The Family Keyboard's keys in the order of its key array.
static const uint8_t FAMILY_KEYBOARD_KEYS[72] = {
    0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42,             // F1-F8
    0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, // 1-9, 0
    0x0C, 0x0D, 0x2B, 0x0E, 0x01,                               // - = \ Backspace Escape
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, // Q-P
    0x29, 0x1A, 0x1C, 0x1D,                                     // ` [ Enter Left Ctrl
    0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26,       // A-L
    0x27, 0x28, 0x1B, 0x52, 0x2A,                               // ; ' ] Numpad 0 Left Shift
    0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32,                   // Z-M
    0x33, 0x34, 0x35, 0xB8, 0x36, 0x38, 0x39,                   // , . / RAlt RShift LAlt Space
    0xD3, 0xCF, 0xD1, 0xC8, 0xCB, 0xCD, 0xD0,                   // Del End PgDn Up Left Right Down
};
// The Subor keyboard's keys; key 95 is unbound (0).
static const uint8_t SUBOR_KEYBOARD_KEYS[96] = {
    0x01, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x57, 0x58, // Esc F1-F12
    0x45, 0x29,                                                 // NumLock `
    0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, // 1-9, 0
    0x0C, 0x0D, 0x0E, 0xD2, 0xC7, 0xC9, 0xC5,                   // - = Backspace Ins Home PgUp Pause
    0xB5, 0x37, 0x4A, 0x0F,                                     // Numpad / * - Tab
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, // Q-P
    0x1A, 0x1B, 0x1C, 0xD3, 0xCA, 0xD1,                         // [ ] Enter Del 0xCA PgDn
    0x47, 0x48, 0x49, 0x4E, 0x3A,                               // Numpad 7 8 9 + Caps Lock
    0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26,       // A-L
    0x27, 0x28, 0x4B, 0x4C, 0x4D, 0x2A,                         // ; ' Numpad 4 5 6 Left Shift
    0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32,                   // Z-M
    0x33, 0x34, 0x35, 0x2B, 0xC8, 0x4F, 0x50, 0x51,             // , . / \ Up Numpad 1 2 3
    0x1D, 0x38, 0x39, 0xCB, 0xD0, 0xCD, 0x52, 0x53,             // LCtrl LAlt Space Left Down Right
                                                                // Numpad 0 Numpad .
    0x00,
};
// clang-format on

static void HostInput_FillKeys(ButtonBinding *table, const uint8_t *keys, int count)
{
    // The caller's count must not exceed the length of either array, since nothing here checks it.
    for (int i = 0; i < count; i++) {
        // Code 0 means no key, so the whole record is cleared instead of being bound to code 0.
        // The last Subor entry takes this path.
        if (keys[i])
            Binding_SetKey(&table[i], keys[i]);
        else
            std::memset(&table[i], 0, sizeof table[i]);
    }
}

// Overwrites the live tables and the user's types, but neither activeInputType nor the core's
// registration. A change of type takes effect only once the active types are rebuilt and attached.
void HostInput_LoadDefaults(void)
{
    UsrInputType[0] = PORT_DEVICE_GAMEPAD;
    UsrInputType[1] = PORT_DEVICE_GAMEPAD;
    UsrInputType[2] = EXP_DEVICE_NONE;
    // Clears all four pads first, because the next line fills only the first eight entries of pad
    // 1. Pads 2 to 4 and the turbo entries of pad 1 therefore start out unbound.
    std::memset(GamePadConfig, 0, sizeof GamePadConfig);
    HostInput_FillKeys(GamePadConfig[0], PAD1_KEYS, 8);
    HostInput_FillKeys(powerpadsc[0], MAT_KEYS, 12);
    // Both mats and the Family Trainer get the same twelve keys. With a mat on each port, one key
    // presses the same button on both until the user rebinds one of them.
    HostInput_FillKeys(powerpadsc[1], MAT_KEYS, 12);
    HostInput_FillKeys(FTrainerButtons, MAT_KEYS, 12);
    HostInput_FillKeys(QuizKingButtons, QWERTY_KEYS, 6);
    HostInput_FillKeys(HyperShotButtons, QWERTY_KEYS, 4);
    HostInput_FillKeys(TopRiderButtons, QWERTY_KEYS, 8);
    HostInput_FillKeys(MahjongButtons, MAHJONG_KEYS, 21);
    HostInput_FillKeys(fkbmap, FAMILY_KEYBOARD_KEYS, 72);
    HostInput_FillKeys(suborkbmap, SUBOR_KEYBOARD_KEYS, 96);
}

// The defaults are in place before the configuration is read.
static const struct HostInputDefaults {
    // Runs during static initialisation, before main. Whatever Binding_SetKey uses must therefore
    // not depend on another file's constructors having run. The key lists above are constant data
    // and are already in place.
    HostInputDefaults() { HostInput_LoadDefaults(); }
} hostInputDefaults;

// The stored tables, as (records, count).
struct BindingTableRef {
    ButtonBinding *records;
    int count;
};
// TopRiderButtons is absent because it is not read from the configuration. A new table that is
// stored needs an entry both here and in INPUT_CONFIG_TABLE, otherwise its loaded records are
// neither sanitised nor resolved. Two-dimensional tables are walked as one flat run, so
// GamePadConfig counts 4 * 10 = 40 records.
static const BindingTableRef STORED_TABLES[] = {
    {&GamePadConfig[0][0], 4 * GAMEPAD_BUTTONS},
    {&powerpadsc[0][0], 24},
    {FTrainerButtons, 12},
    {QuizKingButtons, 6},
    {HyperShotButtons, 4},
    {MahjongButtons, 21},
    {fkbmap, 72},
    {suborkbmap, 96},
};

// Can be called repeatedly: values already in range are left alone. It runs at start-up and again
// whenever the active types are reset, so a type changed in between is checked before it is used.
void HostInput_SanitizeSettings(void)
{
    for (const BindingTableRef &table : STORED_TABLES)
        for (int i = 0; i < table.count; i++)
            Binding_Sanitize(&table.records[i]);
    // The ports and the expansion port number their devices separately, so each is checked against
    // its own count.
    if (UsrInputType[0] < 0 || UsrInputType[0] >= PORT_DEVICE_TYPE_COUNT)
        UsrInputType[0] = PORT_DEVICE_GAMEPAD;
    if (UsrInputType[1] < 0 || UsrInputType[1] >= PORT_DEVICE_TYPE_COUNT)
        UsrInputType[1] = PORT_DEVICE_GAMEPAD;
    if (UsrInputType[2] < 0 || UsrInputType[2] >= EXP_DEVICE_TYPE_COUNT)
        UsrInputType[2] = EXP_DEVICE_NONE;
}

// ---- Start-up and shut-down ----------------------------------------------------------------

int HostInput_CreateDirectInput(void)
{
    directInputCreated = 1;
    return 1;
}

void HostInput_Init(void)
{
    // Comes first so that the records have been through Binding_Sanitize before Joy_ResolveBinding
    // works on them.
    HostInput_SanitizeSettings();
    Kbd_Init();
    Joy_Init();
    // Needs the joystick layer started above. Tables filled or reloaded after this point are not
    // resolved by this loop.
    for (const BindingTableRef &table : STORED_TABLES)
        for (int i = 0; i < table.count; i++)
            Joy_ResolveBinding(&table.records[i]);
}

void HostInput_Shutdown(void)
{
    // The flag set by HostInput_CreateDirectInput guards the shutdown, so a second call does
    // nothing. It also means that HostInput_Init alone is not enough for the shutdown to act.
    if (!directInputCreated)
        return;
    // Reverse of the start-up order: joysticks first, then the keyboard.
    Joy_Shutdown();
    Kbd_Shutdown();
    directInputCreated = 0;
}

// ---- Device types and registration -----------------------------------------------------------

void HostInput_ResetDeviceTypes(void)
{
    HostInput_SanitizeSettings();
    // Discards the previous game's overrides by copying all three types. The core is not told
    // here; that takes HostInput_AttachDevices.
    std::memcpy(activeInputType, UsrInputType, sizeof activeInputType);
}

// Each device field of the game overrides the user's type only when it is in range. A port1Device
// of -1, for example, leaves port 1 as the user set it. With a null game the types are reset but
// nothing is registered.
void HostInput_ApplyGameDefaults(const LoadedGame *game)
{
    HostInput_ResetDeviceTypes();
    if (!game)
        return;
    if (game->port1Device >= 0 && game->port1Device < PORT_DEVICE_TYPE_COUNT)
        activeInputType[0] = game->port1Device;
    if (game->port2Device >= 0 && game->port2Device < PORT_DEVICE_TYPE_COUNT)
        activeInputType[1] = game->port2Device;
    if (game->expansionDevice >= 0 && game->expansionDevice < EXP_DEVICE_TYPE_COUNT)
        activeInputType[2] = game->expansionDevice;
    HostInput_AttachDevices();
}

// Registers one port according to its active type. A type without a case keeps a null buffer and
// attribute 0, and is still passed on, so that the core learns the port's new type.
static void HostInput_AttachPort(int port)
{
    int type = activeInputType[port];
    DeviceInputData *data = nullptr;
    int attribute = 0;
    switch (type) {
    case PORT_DEVICE_GAMEPAD:
        // Both ports get the start of the same four-byte array, not a byte of their own.
        data = GamepadWord;
        break;
    case PORT_DEVICE_ZAPPER:
        data = &pointerSample;
        attribute = pointerAttribute;
        break;
    case PORT_DEVICE_POWERPAD_A:
    case PORT_DEVICE_POWERPAD_B:
        // Each port has its own word, so two mats can be read independently.
        data = &powerPadWords[port];
        break;
    case PORT_DEVICE_PADDLE:
        data = &pointerSample;
        break;
    default:
        break;
    }
    Input_SetPort(port, type, data, attribute);
}

// Counterpart of HostInput_AttachPort for the expansion port, with that port's own device
// numbering. The buffer chosen here must be the one HostInput_UpdateFrame fills for the same type.
static void HostInput_AttachExpansion(void)
{
    int type = activeInputType[2];
    DeviceInputData *data = nullptr;
    int attribute = 0;
    switch (type) {
    case EXP_DEVICE_PADDLE:
        data = &pointerSample;
        break;
    case EXP_DEVICE_LIGHTGUN:
    case EXP_DEVICE_OEKAKIDS:
        data = &pointerSample;
        attribute = pointerAttribute;
        break;
    case EXP_DEVICE_FAMILY_KEYBOARD:
        data = familyKeyboardKeys;
        break;
    case EXP_DEVICE_SUBOR_KEYBOARD:
        data = suborKeyboardKeys;
        break;
    case EXP_DEVICE_HYPERSHOT:
        data = &hyperShotByte;
        break;
    case EXP_DEVICE_MAHJONG:
        data = &mahjongWord;
        break;
    case EXP_DEVICE_QUIZKING:
        data = &quizKingByte;
        break;
    case EXP_DEVICE_FAMILY_TRAINER_A:
    case EXP_DEVICE_FAMILY_TRAINER_B:
        data = &familyTrainerWord;
        break;
    case EXP_DEVICE_TOPRIDER:
        data = &topRiderByte;
        break;
    case EXP_DEVICE_BARCODE_WORLD:
        data = barcodeCardText;
        break;
    default:                                 // none, four-player adapter
        break;
    }
    Input_SetExpansion(type, data, attribute);
}

void HostInput_AttachDevices(void)
{
    HostInput_AttachPort(0);
    HostInput_AttachPort(1);
    HostInput_AttachExpansion();
    // The option is read at each attach, so a change to eoptions reaches the core through this
    // function the next time it runs.
    Input_SetFourScoreDisabled(eoptions & EOPT_NO_FOUR_SCORE);
}

const char *HostInput_DeviceRefusal(int port, int type)
{
    // A negative port also picks the port count here, which does no harm because the next test
    // refuses it.
    int count = port < 2 ? (int)PORT_DEVICE_TYPE_COUNT : (int)EXP_DEVICE_TYPE_COUNT;
    if (port < 0 || port > 2 || type < 0 || type >= count)
        return "There is no such device for this port.";
    // Only a real device is refused: choosing none stays possible on a VS game. Without a loaded
    // game just the range test applies.
    if (port == 2 && type != EXP_DEVICE_NONE && currentGame && currentGame->kind == GAME_KIND_VS)
        return "A VS UniSystem game has no expansion port.";
    return nullptr;
}

void HostInput_SetZapperFullscreen(int fullScreen)
{
    // Stored even without a game, so that a later attach picks it up. With a game loaded the
    // attribute has already been passed to the core as a plain number, so the ports with a zapper
    // and an expansion light gun are registered again below.
    pointerAttribute = fullScreen;
    if (!currentGame)
        return;
    for (int port = 0; port < 2; port++)
        if (activeInputType[port] == PORT_DEVICE_ZAPPER)
            HostInput_AttachPort(port);
    if (activeInputType[2] == EXP_DEVICE_LIGHTGUN)
        HostInput_AttachExpansion();
}

// ---- The per-update step ---------------------------------------------------------------------

int HostInput_IsBindingActive(const ButtonBinding *binding)
{
    // A binding is a list of alternatives and any one of them is enough. Keyboard entries are
    // tried first and return at once; joystick entries are left to Joy_IsBindingActive. The mask
    // keeps the index within the 256 key codes.
    const uint8_t *held = Kbd_GetHeldView();
    uint32_t count = Binding_Count(binding);
    for (uint32_t i = 0; i < count; i++)
        if (binding->kind[i] == BINDING_KIND_KEYBOARD && held[binding->code[i] & 0xFF])
            return 1;
    return Joy_IsBindingActive(binding);
}

// Packs a table into a word, entry i becoming bit i. With entries 0 and 3 held the result is 0x01
// | 0x08 = 0x09. The count must stay at or below 32; the longest table used here has 21 entries,
// so its top bit is 20.
static uint32_t HostInput_BuildBits(const ButtonBinding *table, int count)
{
    uint32_t bits = 0;
    for (int i = 0; i < count; i++)
        if (HostInput_IsBindingActive(&table[i]))
            bits |= 1u << i;
    return bits;
}

// Writes every key on each call, so a released key goes back to 0 without a separate clear.
static void HostInput_BuildKeys(uint8_t *keys, const ButtonBinding *table, int count)
{
    for (int i = 0; i < count; i++)
        keys[i] = HostInput_IsBindingActive(&table[i]) ? 1 : 0;
}

void HostInput_UpdateFrame(void)
{
    // The poll must come before everything else: the hot-key test and the binding tests below all
    // read the key views it refreshes.
    Kbd_Poll();
    Joy_ClearPollFlags();
    // Hot keys run before the buffers are rebuilt, so the code below already sees any change a
    // command makes to the state it tests, such as the movie mode.
    EmuCommand_Poll(Hotkey_IsCommandActive);

    // Gamepads and pointers are only noted during the scan and handled once afterwards, since
    // several ports can share GamepadWord or pointerSample.
    bool gamepadUsed = false, pointerUsed = false;
    for (int port = 0; port < 2; port++) {
        switch (activeInputType[port]) {
        case PORT_DEVICE_GAMEPAD:
            gamepadUsed = true;
            break;
        case PORT_DEVICE_ZAPPER:
        case PORT_DEVICE_PADDLE:
            pointerUsed = true;
            break;
        case PORT_DEVICE_POWERPAD_A:
        case PORT_DEVICE_POWERPAD_B:
            powerPadWords[port] = HostInput_BuildBits(powerpadsc[port], 12);
            break;
        default:
            break;
        }
    }

    switch (activeInputType[2]) {
    case EXP_DEVICE_PADDLE:
    case EXP_DEVICE_LIGHTGUN:
    case EXP_DEVICE_OEKAKIDS:
        pointerUsed = true;
        break;
    case EXP_DEVICE_FAMILY_KEYBOARD:
        if (familyKeyboardEnabled)
            HostInput_BuildKeys(familyKeyboardKeys, fkbmap, 72);
        break;
    case EXP_DEVICE_SUBOR_KEYBOARD:
        if (familyKeyboardEnabled)
            HostInput_BuildKeys(suborKeyboardKeys, suborkbmap, 96);
        break;
    case EXP_DEVICE_HYPERSHOT:
        // The narrowing loses nothing: the tables behind the byte-sized buffers have at most eight
        // entries.
        hyperShotByte = uint8_t(HostInput_BuildBits(HyperShotButtons, 4));
        break;
    case EXP_DEVICE_MAHJONG:
        mahjongWord = HostInput_BuildBits(MahjongButtons, 21);
        break;
    case EXP_DEVICE_QUIZKING:
        quizKingByte = uint8_t(HostInput_BuildBits(QuizKingButtons, 6));
        break;
    case EXP_DEVICE_FAMILY_TRAINER_A:
    case EXP_DEVICE_FAMILY_TRAINER_B:
        familyTrainerWord = HostInput_BuildBits(FTrainerButtons, 12);
        break;
    case EXP_DEVICE_TOPRIDER:
        topRiderByte = uint8_t(HostInput_BuildBits(TopRiderButtons, 8));
        break;
    default:
        break;
    }

    // While Movie_GetMode is negative the host's pads are not read and GamepadWord keeps what it
    // holds. Removing the test would let live input overwrite it.
    if (gamepadUsed && Movie_GetMode() >= 0) {
        uint8_t pads[4];
        // All four pads are built even when only one port has a gamepad, because the buffer is
        // shared. Only the first eight entries map straight to bits; the turbo entries follow.
        for (int pad = 0; pad < 4; pad++) {
            uint8_t bits = uint8_t(HostInput_BuildBits(GamePadConfig[pad], 8));
            // Turbo buttons press on every other emulated frame.
            if (frameParity) {
                // Turbo is OR-ed in, so it can only add presses. If the normal A button is held as
                // well, its bit is set on both parities and A stays down without pulsing.
                if (HostInput_IsBindingActive(&GamePadConfig[pad][8]))
                    bits |= PAD_A;
                if (HostInput_IsBindingActive(&GamePadConfig[pad][9]))
                    bits |= PAD_B;
            }
            pads[pad] = bits;
        }
        std::memcpy(GamepadWord, pads, sizeof pads);
    }

    // Called at most once per update, however many pointer devices are attached.
    if (pointerUsed && HostInputPointerPoll)
        HostInputPointerPoll(&pointerSample);
}

// ---- Options -------------------------------------------------------------------------------

static const char *const PORT_OPTION_NAMES[] = {"none",      "gamepad",   "zapper",
                                                "powerpada", "powerpadb", "arkanoid"};
// The position of a word is the device number that gets stored, so both lists must follow the
// numbering of the PORT_DEVICE_ and EXP_DEVICE_ constants. New words go in at the matching index,
// and the counts 6 and 12 passed by the callers must grow with them.
static const char *const EXPANSION_OPTION_NAMES[] = {
    "none",      "arkanoid", "shadow",  "4player",   "fkb",       "suborkb",
    "hypershot", "mahjong",  "quizking", "ftrainera", "ftrainerb", "oekakids"};

static void HostInput_ParseOption(const char *option, const char *value,
                                  const char *const *names, int count, int *target)
{
    // An option without a value is ignored without a message.
    if (!value)
        return;
    for (int i = 0; i < count; i++) {
        // The match is exact, including case. For "-input2 zapper" the loop stops at i = 2 and
        // stores 2 in UsrInputType[1]; "Zapper" would match nothing and lead to the message below.
        if (std::strcmp(value, names[i]) == 0) {
            *target = i;
            return;
        }
    }
    // The value is the user's own text: it goes into the message, never into a format.
    std::string text = std::string(option) + ": \"" + value + "\" is not a device this port " +
                       "can take; it keeps the device it had. The devices are:";
    // The list is built from the same names that were searched, so the message cannot drift from
    // what is accepted.
    for (int i = 0; i < count; i++)
        text += std::string(" ") + names[i];
    text += ".";
    MsgLog_Add(text.c_str(), 1);
}

void HostInput_ParsePort1Option(const char *value)
{
    // Writes the user's type, not the active one, so it takes effect when the active types are
    // next reset.
    HostInput_ParseOption("-input1", value, PORT_OPTION_NAMES, 6, &UsrInputType[0]);
}

void HostInput_ParsePort2Option(const char *value)
{
    HostInput_ParseOption("-input2", value, PORT_OPTION_NAMES, 6, &UsrInputType[1]);
}

void HostInput_ParseExpansionOption(const char *value)
{
    // The expansion port has its own list, so a word shared with the ports can mean another
    // number: "arkanoid" is 1 here and 5 there.
    HostInput_ParseOption("-fcexp", value, EXPANSION_OPTION_NAMES, 12, &UsrInputType[2]);
}
