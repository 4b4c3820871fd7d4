#pragma once
// The controller ports $4016/$4017 and the devices behind them: one device on each of
// the two controller ports and one on the Famicom expansion port. Holds the four gamepad
// bytes the front end fills every frame, the standard gamepad with its four-player
// extension, the VS UniSystem port wiring, the per-frame input step and the console
// commands that hot keys, movies and network play carry.

#include <cstdint>

// A buffer owned by the host and registered with a device; its layout belongs to the
// device (GamepadWord for the gamepad: 4 bytes, byte k = pad k+1, bits 0-7 = A, B,
// Select, Start, Up, Down, Left, Right). The core reads it in each device's Update step.
using DeviceInputData = void;

// A controller-port device (port 0 or 1). A null slot takes no part in that step.
struct PortDeviceOps {
    // The bits the device drives on a read of its port.
    uint8_t (*Read)(int port);
    // Bit 0 of each $4016 write.
    void (*Write)(uint8_t value);
    // The strobe line fell (1 -> 0).
    void (*Strobe)(int port);
    // Once per frame with the host's current input.
    void (*Update)(int port, DeviceInputData *data, int attribute);
    // After each rendered line piece: the line's pixels, its sprite pixels (or null), the
    // line's start time and the pixels already drawn.
    void (*ScanlineHook)(int port, uint8_t *line, uint8_t *spriteLine, int32_t lineStartTime,
                         int32_t pixelsDone);
    // At the end of each drawn frame (cursors).
    void (*Draw)(int port, uint8_t *frame, int attribute);
};

// An expansion-port device, same slot order.
struct ExpansionDeviceOps {
    // Receives what the port device produced and returns the complete value.
    uint8_t (*Read)(int port, uint8_t soFar);
    // Bits 0-2 of each $4016 write.
    void (*Write)(uint8_t value);
    void (*Strobe)(void);
    void (*Update)(DeviceInputData *data, int attribute);
    void (*ScanlineHook)(uint8_t *line, uint8_t *spriteLine, int32_t lineStartTime,
                         int32_t pixelsDone);
    void (*Draw)(uint8_t *frame, int attribute);
};

// PortDeviceType.
enum {
    PORT_DEVICE_NONE = 0,
    PORT_DEVICE_GAMEPAD = 1,
    PORT_DEVICE_ZAPPER = 2,
    PORT_DEVICE_POWERPAD_A = 3,
    PORT_DEVICE_POWERPAD_B = 4,
    PORT_DEVICE_PADDLE = 5,
    PORT_DEVICE_TYPE_COUNT = 6,
};

// ExpansionDeviceType.
enum {
    EXP_DEVICE_NONE = 0,
    EXP_DEVICE_PADDLE = 1,
    EXP_DEVICE_LIGHTGUN = 2,
    EXP_DEVICE_FOURPLAYER = 3,
    EXP_DEVICE_FAMILY_KEYBOARD = 4,
    EXP_DEVICE_SUBOR_KEYBOARD = 5,
    EXP_DEVICE_HYPERSHOT = 6,
    EXP_DEVICE_MAHJONG = 7,
    EXP_DEVICE_QUIZKING = 8,
    EXP_DEVICE_FAMILY_TRAINER_A = 9,
    EXP_DEVICE_FAMILY_TRAINER_B = 10,
    EXP_DEVICE_OEKAKIDS = 11,
    EXP_DEVICE_BARCODE_WORLD = 12,
    EXP_DEVICE_TOPRIDER = 13,
    EXP_DEVICE_TYPE_COUNT = 14,
};

// ConsoleCommand codes carried by hot keys, movies and network play.
enum {
    CONSOLE_CMD_RESET = 1,
    CONSOLE_CMD_POWER = 2,
    CONSOLE_CMD_INSERT_COIN = 7,
    CONSOLE_CMD_DIP_0 = 8,                   // DIP switch n toggles with 8 + n (n = 0-7)
    CONSOLE_CMD_EJECT_DISK = 24,
    CONSOLE_CMD_NEXT_DISK_SIDE = 26,
};

// Gamepad bits of a PadBytes byte.
enum {
    PAD_A = 0x01,
    PAD_B = 0x02,
    PAD_SELECT = 0x04,
    PAD_START = 0x08,
    PAD_UP = 0x10,
    PAD_DOWN = 0x20,
    PAD_LEFT = 0x40,
    PAD_RIGHT = 0x80,
};

// Input core state (the first three are saved: "JYRB", "JOYS", "LSTS").
extern uint8_t PadBytes[4];
extern uint8_t PadReadCounters[2];
extern uint8_t lastStrobeBit;
extern uint8_t FourPlayerReadCounters[2];
extern const PortDeviceOps *PortDevices[2];  // never null
extern int PortDeviceTypes[2];
extern DeviceInputData *PortInputData[2];
extern int PortAttributes[2];
extern const ExpansionDeviceOps *currentExpansionDevice;  // null: none
extern int expansionDeviceType;
extern DeviceInputData *expansionInputData;
extern int expansionAttribute;
extern int fourScoreDisabled;

// The state items of section "input", in file order, ended by a null row (StateEntry of
// core/state.h).
struct StateEntry;
extern StateEntry InputStateEntries[];

// The device records defined by the input core.
extern const PortDeviceOps NullPortDevice;
extern const PortDeviceOps GamepadDevice;
extern const PortDeviceOps VsGamepadDevice;
extern const ExpansionDeviceOps FourPlayerDevice;

// Front end. A type the core does not know or has no device for is refused with a
// message and the port keeps its type, device, data and attribute.
void Input_SetPort(int port, int type, DeviceInputData *data, int attribute);
void Input_SetExpansion(int type, DeviceInputData *data, int attribute);
void Input_SetFourScoreDisabled(int disabled);
// Names of the device types, for messages and menus ("" past the table).
const char *Input_PortDeviceName(int type);
const char *Input_ExpansionDeviceName(int type);

// Core.
void Input_Power(void);
void Input_StartFrame(void);
void Input_DrawOverlays(uint8_t *frame);
uint8_t Input_AnyButton(void);
void Input_SelectPortDevice(int port);
void Input_SelectExpansionDevice(void);
void Input_UpdateLineHook(void);
void Input_ForwardLineToDevices(uint8_t *line, uint8_t *spriteLine, int32_t lineStartTime,
                                int32_t pixelsDone);

// Bus handlers.
uint8_t Input_ReadPort(uint32_t a);
uint8_t Input_ReadVsPort0(uint32_t a);
uint8_t Input_ReadVsPort1(uint32_t a);
void Input_WriteStrobe(uint32_t a, uint8_t v);

// Gamepad and four-player adapter (core/input/gamepad.cpp, core/input/fourscore.cpp).
uint8_t Pad_ReadFourPlayer(int port);
uint8_t Pad_ReadVs(int port);
void Pad_Strobe(int port);
uint8_t FourPlayer_Read(int port, uint8_t soFar);
void FourPlayer_Strobe(void);
const ExpansionDeviceOps *FourPlayer_GetDevice(void);

// Console commands.
void Input_ExecuteCommand(int code);
void Input_IssueCommand(int code);
void Input_IssueReset(void);
void Input_IssuePower(void);
void Input_IssueInsertCoin(void);
void Input_IssueToggleDip(int n);
int Input_IssueEjectDisk(void);
void Input_IssueSwitchDiskSide(void);
