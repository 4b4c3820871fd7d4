#include "core/input.h"

// Minimal bodies; the gamepad follows.
const PortDeviceOps GamepadDevice = {Pad_ReadFourPlayer, nullptr, Pad_Strobe, nullptr, nullptr, nullptr};
const PortDeviceOps VsGamepadDevice = {Pad_ReadVs, nullptr, Pad_Strobe, nullptr, nullptr, nullptr};
uint8_t Pad_ReadFourPlayer(int port)
{
    (void)port;
    return 0;
}
uint8_t Pad_ReadVs(int port)
{
    (void)port;
    return 0;
}
void Pad_Strobe(int port) { PadReadCounters[port & 1] = 0; }
