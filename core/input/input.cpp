/*
 * Routes the console's two input ports to whichever devices the host has plugged in, through
 * tables of function pointers indexed by device type. The host registers a type and a buffer,
 * Input_Power maps the bus handlers and picks the device records, and Input_StartFrame brings the
 * host's buffers into the core once a frame. The game then writes $4016 to strobe the devices and
 * reads $4016 and $4017 to shift their bits out, so both sides meet in PadBytes and the read
 * counters. Console commands take a separate path: Input_IssueCommand sends or records a code and
 * Input_ExecuteCommand acts on it.
 */
#include "core/input/input.h"

#include "core/driver.h"
#include "core/input/devices.h"
#include "core/movie.h"
#include "core/netplay.h"
#include "core/ppu/ppu.h"
#include "core/state.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "formats/fds.h"
#include "formats/vs.h"

// Pads 1 to 4; port p reads entry p for its own pad and entry p + 2 for the extra one.
uint8_t PadBytes[4];
// The index of the next bit each port's pad will send, set back to 0 by a strobe.
uint8_t PadReadCounters[2];
uint8_t lastStrobeBit;
// Separate from PadReadCounters because the expansion adapter shifts pads 3 and 4 out alongside
// the port pads, on the same reads.
uint8_t FourPlayerReadCounters[2];
const PortDeviceOps NullPortDevice = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
// Starting with the empty record lets callers test a slot such as Read without first testing the
// pointer, even before a device is selected.
const PortDeviceOps *PortDevices[2] = {&NullPortDevice, &NullPortDevice};
int PortDeviceTypes[2];
// Only the pointer is kept, so the host's buffer must stay valid as long as it is registered.
DeviceInputData *PortInputData[2];
int PortAttributes[2];
const ExpansionDeviceOps *currentExpansionDevice;
int expansionDeviceType;
DeviceInputData *expansionInputData;
int expansionAttribute;
// Nonzero makes pad reads after the eighth return 1 instead of pads 3 and 4 and the signature.
int fourScoreDisabled;

// Sizes are in bytes and must follow the variables above if those change.
StateEntry InputStateEntries[] = {
    {PadReadCounters, 2, "JYRB"},
    {PadBytes, 4, "JOYS"},
    {&lastStrobeBit, 1, "LSTS"},
    {nullptr, 0, nullptr},
};

static int Input_GameIsVs(void)
{
    return loadedGame && loadedGame->kind == GAME_KIND_VS;
}

// Device tables by type number; every row has its GetDevice function.
struct PortDeviceRow {
    const char *name;
    const PortDeviceOps *(*GetDevice)(int port);
};

struct ExpansionDeviceRow {
    const char *name;
    const ExpansionDeviceOps *(*GetDevice)(void);
};

static const PortDeviceOps *Input_GetNoPortDevice(int port)
{
    (void)port;
    return &NullPortDevice;
}

static const PortDeviceOps *Input_GetGamepad(int port)
{
    (void)port;
    // The VS UniSystem reads its pads through its own port wiring, without the
    // four-player signature.
    return Input_GameIsVs() ? &VsGamepadDevice : &GamepadDevice;
}

// Null is allowed here, unlike on the controller ports, because users of currentExpansionDevice
// test the pointer before its slots.
static const ExpansionDeviceOps *Input_GetNoExpansionDevice(void)
{
    return nullptr;
}

// clang-format off
static const PortDeviceRow PortDeviceTable[PORT_DEVICE_TYPE_COUNT] = {
    // name                     device
    {"no device",               Input_GetNoPortDevice},   // 0
    {"gamepad",                 Input_GetGamepad},        // 1
    {"Zapper",                  Zapper_GetDevice},        // 2
    {"Power Pad (side A)",      PowerPad_GetDeviceA},     // 3
    {"Power Pad (side B)",      PowerPad_GetDeviceB},     // 4
    {"Arkanoid paddle",         Paddle_GetPortDevice},    // 5
};

// The type number is the row index in both tables, so rows must keep the order of the enums in
// input.h. A row left out at the end would have a null GetDevice, which the select functions call
// without a test.
static const ExpansionDeviceRow ExpansionDeviceTable[EXP_DEVICE_TYPE_COUNT] = {
    // name                     device
    {"no device",               Input_GetNoExpansionDevice},  // 0
    {"Arkanoid paddle",         Paddle_GetExpansionDevice},   // 1
    {"light gun",               LightGunExp_GetDevice},       // 2
    {"4-player adapter",        FourPlayer_GetDevice},        // 3
    {"Family Keyboard",         FamilyKeyboard_GetDevice},    // 4
    {"Subor keyboard",          SuborKeyboard_GetDevice},     // 5
    {"HyperShot pads",          HyperShotPads_GetDevice},     // 6
    {"Mahjong controller",      Mahjong_GetDevice},           // 7
    {"Quiz King buzzers",       QuizKing_GetDevice},          // 8
    {"Family Trainer (side A)", FamilyTrainer_GetDeviceA},    // 9
    {"Family Trainer (side B)", FamilyTrainer_GetDeviceB},    // 10
    {"Oeka Kids tablet",        OekaKids_GetDevice},          // 11
    {"Barcode World reader",    BarcodeWorld_GetDevice},      // 12
    {"Top Rider",               TopRider_GetDevice},          // 13
};
// clang-format on

const char *Input_PortDeviceName(int type)
{
    return type >= 0 && type < PORT_DEVICE_TYPE_COUNT ? PortDeviceTable[type].name : "";
}

const char *Input_ExpansionDeviceName(int type)
{
    return type >= 0 && type < EXP_DEVICE_TYPE_COUNT ? ExpansionDeviceTable[type].name : "";
}

// The port must already be known to be 0 or 1, since the refusal message looks up the type now in
// that port.
static int Input_CheckPortType(int port, int type)
{
    if (type < 0 || type >= PORT_DEVICE_TYPE_COUNT) {
        Core_Message("Input: device type %d for port %d is unknown; the port keeps its %s.\n",
                     type, port + 1, Input_PortDeviceName(PortDeviceTypes[port]));
        return 0;
    }
    return 1;
}

static int Input_CheckExpansionType(int type)
{
    if (type < 0 || type >= EXP_DEVICE_TYPE_COUNT) {
        Core_Message("Input: expansion device type %d is unknown; the expansion port keeps "
                     "its %s.\n",
                     type, Input_ExpansionDeviceName(expansionDeviceType));
        return 0;
    }
    return 1;
}

void Input_SetPort(int port, int type, DeviceInputData *data, int attribute)
{
    if (port < 0 || port > 1) {
        Core_Message("Input: there is no controller port %d.\n", port + 1);
        return;
    }
    // Both checks come before the first store, so a refused call leaves the port as it was.
    if (!Input_CheckPortType(port, type))
        return;
    PortDeviceTypes[port] = type;
    PortInputData[port] = data;
    PortAttributes[port] = attribute;
    Input_SelectPortDevice(port);
}

void Input_SetExpansion(int type, DeviceInputData *data, int attribute)
{
    if (!Input_CheckExpansionType(type))
        return;
    expansionDeviceType = type;
    expansionInputData = data;
    expansionAttribute = attribute;
    Input_SelectExpansionDevice();
}

void Input_SetFourScoreDisabled(int disabled)
{
    fourScoreDisabled = disabled;
}

// Looks up the record for the stored type. GetDevice may do more than return a pointer: a gamepad
// is chosen by the kind of game loaded, so the port must be selected again when that changes.
void Input_SelectPortDevice(int port)
{
    if (port < 0 || port > 1)
        return;
    int type = PortDeviceTypes[port];
    if (type >= 0 && type < PORT_DEVICE_TYPE_COUNT)
        PortDevices[port] = PortDeviceTable[type].GetDevice(port);
    Input_UpdateLineHook();
}

// Selecting again can also clear a device's state; the 4-player adapter, for one, zeroes its read
// counters in GetDevice.
void Input_SelectExpansionDevice(void)
{
    int type = expansionDeviceType;
    if (type >= 0 && type < EXP_DEVICE_TYPE_COUNT)
        currentExpansionDevice = ExpansionDeviceTable[type].GetDevice();
    Input_UpdateLineHook();
}

// Installs the line forwarder if at least one plugged-in device wants lines, and removes it
// otherwise. It must run after each change of device, or the hook would reflect the old set.
void Input_UpdateLineHook(void)
{
    int wanted = PortDevices[0]->ScanlineHook || PortDevices[1]->ScanlineHook ||
                 (currentExpansionDevice && currentExpansionDevice->ScanlineHook);
    InputLineHook = wanted ? Input_ForwardLineToDevices : nullptr;
}

void Input_ForwardLineToDevices(uint8_t *line, uint8_t *spriteLine, int32_t lineStartTime,
                                int32_t pixelsDone)
{
    // The hook is shared, so one device wanting lines brings the others here too and each slot
    // needs its own test.
    for (int port = 0; port < 2; port++)
        if (PortDevices[port]->ScanlineHook)
            PortDevices[port]->ScanlineHook(port, line, spriteLine, lineStartTime, pixelsDone);
    if (currentExpansionDevice && currentExpansionDevice->ScanlineHook)
        currentExpansionDevice->ScanlineHook(line, spriteLine, lineStartTime, pixelsDone);
}

// The game must be loaded before this runs, because its kind decides both the read handlers and
// the gamepad record.
void Input_Power(void)
{
    PadReadCounters[0] = PadReadCounters[1] = 0;
    PadBytes[0] = PadBytes[1] = PadBytes[2] = PadBytes[3] = 0;
    lastStrobeBit = 0;
    if (Input_GameIsVs()) {
        Bus_MapReader(0x4016, 0x4016, Input_ReadVsPort0);
        Bus_MapReader(0x4017, 0x4017, Input_ReadVsPort1);
    } else {
        Bus_MapReader(0x4016, 0x4017, Input_ReadPort);
    }
    Bus_MapWriter(0x4016, 0x4016, Input_WriteStrobe);
    Input_SelectPortDevice(0);
    Input_SelectPortDevice(1);
    Input_SelectExpansionDevice();
}

// The order matters: host input first, then the network exchange, then the movie step, and the VS
// swap last. The network and the movie thus work on the bytes before the swap, while the game
// reads them after it.
void Input_StartFrame(void)
{
    // During movie playback the host's buffers are not read, so live input cannot disturb the pads
    // or the other devices.
    if (!Movie_IsPlaying()) {
        for (int port = 0; port < 2; port++) {
            if (PortDeviceTypes[port] == PORT_DEVICE_GAMEPAD) {
                // GamepadWord: port 0 carries pads 1 and 3, port 1 pads 2 and 4.
                const uint8_t *word = static_cast<const uint8_t *>(PortInputData[port]);
                // Without a buffer the pad bytes keep their previous values.
                if (word) {
                    PadBytes[port] = word[port];
                    PadBytes[port + 2] = word[port + 2];
                }
            } else if (PortDevices[port]->Update) {
                PortDevices[port]->Update(port, PortInputData[port], PortAttributes[port]);
            }
        }
        if (currentExpansionDevice && currentExpansionDevice->Update)
            currentExpansionDevice->Update(expansionInputData, expansionAttribute);
    }
    // The coin bit in Input_ReadVsPort0 stays set while this timer is nonzero, so the timer's
    // value is the pulse length in frames.
    if (Input_GameIsVs() && vsCoinTimer > 0)
        vsCoinTimer--;
    if (NetPlay_IsActive())
        NetPlay_Exchange(PadBytes);
    Movie_ProcessFrame(PadBytes);
    if (Input_GameIsVs())
        Vs_SwapControllers(&PadBytes[0], &PadBytes[1]);
}

void Input_DrawOverlays(uint8_t *frame)
{
    if (!frame)
        return;
    for (int port = 0; port < 2; port++)
        if (PortDevices[port]->Draw)
            PortDevices[port]->Draw(port, frame, PortAttributes[port]);
    if (currentExpansionDevice && currentExpansionDevice->Draw)
        currentExpansionDevice->Draw(frame, expansionAttribute);
}

// The buttons of all four pads merged: A on pad 1 (0x01) with Start on pad 3 (0x08) gives 0x09,
// and 0 means nothing is pressed.
uint8_t Input_AnyButton(void)
{
    return PadBytes[0] | PadBytes[1] | PadBytes[2] | PadBytes[3];
}

uint8_t Input_ReadPort(uint32_t a)
{
    int port = a & 1;
    uint8_t value = 0;
    if (PortDevices[port]->Read)
        value = PortDevices[port]->Read(port);
    // The expansion device's result replaces the value, so its Read must pass on the port bits it
    // wants to keep.
    if (currentExpansionDevice && currentExpansionDevice->Read)
        value = currentExpansionDevice->Read(port, value);
    // Bits 6-7 are not driven: they keep the last byte on the data bus (the address's high
    // byte $40 for an absolute read).
    return static_cast<uint8_t>(value | (cpuState.dataBus & 0xC0));
}

// Bit 0 is the pad, bit 2 the coin and bits 3-4 DIP switches 0 and 1. With both switches on, no
// coin and no button pressed the result is 0x18. The expansion device takes no part in VS reads.
uint8_t Input_ReadVsPort0(uint32_t a)
{
    (void)a;
    uint8_t value = 0;
    if (PortDevices[0]->Read)
        value = PortDevices[0]->Read(0) & 1;
    if (vsCoinTimer)
        value |= 0x04;
    value |= (vsDipSwitches & 0x03) << 3;
    return value;
}

uint8_t Input_ReadVsPort1(uint32_t a)
{
    (void)a;
    uint8_t value = 0;
    if (PortDevices[1]->Read)
        value = PortDevices[1]->Read(1) & 1;
    // Switches 2-7 already sit at their bit positions, so they need no shift, and the mask leaves
    // bit 0 to the pad.
    value |= vsDipSwitches & 0xFC;
    return value;
}

void Input_WriteStrobe(uint32_t a, uint8_t v)
{
    (void)a;
    // Write runs before Strobe, so when one write both moves a keyboard to its next row and drops
    // the strobe, the reset to row 0 wins.
    if (currentExpansionDevice && currentExpansionDevice->Write)
        currentExpansionDevice->Write(v & 7);
    for (int port = 0; port < 2; port++)
        if (PortDevices[port]->Write)
            PortDevices[port]->Write(v & 1);
    // The devices latch their buttons while the strobe is high and start shifting when it
    // falls; 1 then 1, or 0 then 0, does nothing.
    if (lastStrobeBit == 1 && !(v & 1)) {
        for (int port = 0; port < 2; port++)
            if (PortDevices[port]->Strobe)
                PortDevices[port]->Strobe(port);
        if (currentExpansionDevice && currentExpansionDevice->Strobe)
            currentExpansionDevice->Strobe();
    }
    // Stored last, because the test for a falling strobe needs the bit from the previous write.
    lastStrobeBit = v & 1;
}

// Acts at once, without sending or recording; user actions should enter through
// Input_IssueCommand.
void Input_ExecuteCommand(int code)
{
    switch (code) {
    case CONSOLE_CMD_RESET:
        Core_Reset();
        break;
    case CONSOLE_CMD_POWER:
        Core_Power();
        break;
    case CONSOLE_CMD_INSERT_COIN:
        Vs_InsertCoin();
        break;
    case CONSOLE_CMD_DIP_0 + 0:
    case CONSOLE_CMD_DIP_0 + 1:
    case CONSOLE_CMD_DIP_0 + 2:
    case CONSOLE_CMD_DIP_0 + 3:
    case CONSOLE_CMD_DIP_0 + 4:
    case CONSOLE_CMD_DIP_0 + 5:
    case CONSOLE_CMD_DIP_0 + 6:
    case CONSOLE_CMD_DIP_0 + 7:
        // Codes 8-15 become switches 0-7, so code 10 toggles switch 2.
        Vs_ToggleDipSwitch(code - CONSOLE_CMD_DIP_0);
        break;
    case CONSOLE_CMD_EJECT_DISK:
        Fds_ToggleDisk();
        break;
    case CONSOLE_CMD_NEXT_DISK_SIDE:
        Fds_SelectNextSide();
        break;
    default:
        break;                               // codes without an action
    }
}

// In network play nothing is executed or recorded here; otherwise the command is recorded, if a
// movie is recording, and then run.
void Input_IssueCommand(int code)
{
    if (NetPlay_IsActive()) {
        // The server returns the command to every player, this one included.
        NetPlay_SendCommand(code, 0);        // a console command carries no payload
        return;
    }
    // Reset and power record themselves inside Core_Reset and Core_Power.
    if (Movie_IsRecording() && code != CONSOLE_CMD_RESET && code != CONSOLE_CMD_POWER)
        Movie_RecordCommand(code);
    Input_ExecuteCommand(code);
}

void Input_IssueReset(void)
{
    Input_IssueCommand(CONSOLE_CMD_RESET);
}

void Input_IssuePower(void)
{
    Input_IssueCommand(CONSOLE_CMD_POWER);
}

void Input_IssueInsertCoin(void)
{
    Input_IssueCommand(CONSOLE_CMD_INSERT_COIN);
}

// n must be 0-7, since the sum is itself the command code: 3 becomes 11.
void Input_IssueToggleDip(int n)
{
    Input_IssueCommand(CONSOLE_CMD_DIP_0 + n);
}

int Input_IssueEjectDisk(void)
{
    Input_IssueCommand(CONSOLE_CMD_EJECT_DISK);
    // The 1 does not report what happened to the disk; in network play the command has only been
    // sent by now.
    return 1;
}

void Input_IssueSwitchDiskSide(void)
{
    Input_IssueCommand(CONSOLE_CMD_NEXT_DISK_SIDE);
}
