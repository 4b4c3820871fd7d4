// The Power Pad mat on a controller port, side A or B: twelve buttons sent as two serial
// streams, bit 3 and bit 4 of each read.

#include "core/input/devices.h"

#include "cpu/bus.h"

PowerPadState PowerPadStates[2];
char powerPadSide = 'A';

// clang-format off
// Internal bit of each mat button j = 0-11, per side.
static const uint8_t PowerPadWiringA[12] = { 8, 9, 0, 1, 11, 7, 4, 2, 10, 6, 5, 3 };
static const uint8_t PowerPadWiringB[12] = { 1, 0, 9, 8, 2, 4, 7, 11, 3, 5, 6, 10 };
// clang-format on

static uint8_t PowerPad_Read(int port)
{
    PowerPadState &pad = PowerPadStates[port & 1];
    uint32_t c = pad.readCounter;
    uint8_t value;
    if (c < 4)
        value = uint8_t((pad.word >> c & 1) << 3 | (pad.word >> (c + 8) & 1) << 4);
    else if (c < 8)
        value = uint8_t((pad.word >> c & 1) << 3 | 0x10);
    else
        value = 0x18;
    if (!debugPeekActive)
        pad.readCounter = c + 1;
    return value;
}

static void PowerPad_Strobe(int port)
{
    PowerPadStates[port & 1].readCounter = 0;
}

static void PowerPad_Update(int port, DeviceInputData *data, int attribute)
{
    (void)attribute;
    if (!data)
        return;
    uint32_t buttons = *static_cast<const uint32_t *>(data);
    const uint8_t *wiring = powerPadSide == 'B' ? PowerPadWiringB : PowerPadWiringA;
    uint32_t word = 0;
    for (int j = 0; j < 12; j++)
        if (buttons >> j & 1)
            word |= 1u << wiring[j];
    PowerPadStates[port & 1].word = word;
}

static const PortDeviceOps PowerPadDevice = {
    PowerPad_Read, nullptr, PowerPad_Strobe, PowerPad_Update, nullptr, nullptr,
};

static const PortDeviceOps *PowerPad_GetDevice(int port, char side)
{
    powerPadSide = side;
    PowerPadStates[port & 1] = PowerPadState{};
    return &PowerPadDevice;
}

const PortDeviceOps *PowerPad_GetDeviceA(int port)
{
    return PowerPad_GetDevice(port, 'A');
}

const PortDeviceOps *PowerPad_GetDeviceB(int port)
{
    return PowerPad_GetDevice(port, 'B');
}
