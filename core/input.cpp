/*
 * Holds the input state of the two controller ports and the expansion port, and gives the input
 * calls their simplest answers. Port reads return 0, device names are empty strings, and the
 * power, frame, strobe and command calls change nothing. Only Input_SetFourScoreDisabled stores
 * its argument, and only Input_AnyButton computes its result from the state, namely from PadBytes.
 */
#include "core/input.h"

#include "core/state.h"

// Minimal bodies; the ports and the frame step follow.
uint8_t PadBytes[4];
uint8_t PadReadCounters[2];
uint8_t lastStrobeBit;
uint8_t FourPlayerReadCounters[2];
const PortDeviceOps NullPortDevice = {};
// Both ports start at an empty descriptor rather than at null, so the pointer itself can be
// followed; its members are all zero. The expansion device below does start as null and needs a
// check first.
const PortDeviceOps *PortDevices[2] = {&NullPortDevice, &NullPortDevice};
int PortDeviceTypes[2];
DeviceInputData *PortInputData[2];
int PortAttributes[2];
const ExpansionDeviceOps *currentExpansionDevice;
int expansionDeviceType;
DeviceInputData *expansionInputData;
int expansionAttribute;
int fourScoreDisabled;

// Each entry gives an address, a size in bytes and a tag; the null entry ends the list and must
// stay last.
StateEntry InputStateEntries[] = {
    {PadReadCounters, 2, "JYRB"},
    {PadBytes, 4, "JOYS"},
    {&lastStrobeBit, 1, "LSTS"},
    {nullptr, 0, nullptr},
};

void Input_SetPort(int port, int type, DeviceInputData *data, int attribute)
{
    (void)port;
    (void)type;
    (void)data;
    (void)attribute;
}
void Input_SetExpansion(int type, DeviceInputData *data, int attribute)
{
    (void)type;
    (void)data;
    (void)attribute;
}
void Input_SetFourScoreDisabled(int disabled) { fourScoreDisabled = disabled; }
const char *Input_PortDeviceName(int type)
{
    (void)type;
    return "";
}
const char *Input_ExpansionDeviceName(int type)
{
    (void)type;
    return "";
}
void Input_Power(void) {}
void Input_StartFrame(void) {}
void Input_DrawOverlays(uint8_t *frame) { (void)frame; }
// A bit is set when at least one of the four pads has it set: 0x01 and 0x80 on two pads give 0x81,
// and 0 means no button at all.
uint8_t Input_AnyButton(void) { return PadBytes[0] | PadBytes[1] | PadBytes[2] | PadBytes[3]; }
void Input_SelectPortDevice(int port) { (void)port; }
void Input_SelectExpansionDevice(void) {}
void Input_UpdateLineHook(void) {}
void Input_ForwardLineToDevices(uint8_t *line, uint8_t *spriteLine, int32_t lineStartTime,
                                int32_t pixelsDone)
{
    (void)line;
    (void)spriteLine;
    (void)lineStartTime;
    (void)pixelsDone;
}
uint8_t Input_ReadPort(uint32_t a)
{
    (void)a;
    return 0;
}
uint8_t Input_ReadVsPort0(uint32_t a)
{
    (void)a;
    return 0;
}
uint8_t Input_ReadVsPort1(uint32_t a)
{
    (void)a;
    return 0;
}
void Input_WriteStrobe(uint32_t a, uint8_t v)
{
    (void)a;
    (void)v;
}
void Input_ExecuteCommand(int code) { (void)code; }
void Input_IssueCommand(int code) { (void)code; }
void Input_IssueReset(void) {}
void Input_IssuePower(void) {}
void Input_IssueInsertCoin(void) {}
void Input_IssueToggleDip(int n) { (void)n; }
int Input_IssueEjectDisk(void) { return 1; }
void Input_IssueSwitchDiskSide(void) {}
