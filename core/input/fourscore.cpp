// The Famicom 4-player adapter on the expansion port: pads 3 and 4 answer in bit 1 of
// $4016 and $4017 while the controller-port devices keep bit 0.

#include "core/input/input.h"
#include "cpu/bus.h"

const ExpansionDeviceOps FourPlayerDevice = {
    FourPlayer_Read, nullptr, FourPlayer_Strobe, nullptr, nullptr, nullptr,
};

uint8_t FourPlayer_Read(int port, uint8_t soFar)
{
    port &= 1;
    uint8_t count = FourPlayerReadCounters[port];
    uint8_t value = soFar & 1;
    if (count < 8) {
        value |= (PadBytes[port + 2] >> count & 1) << 1;
        if (!debugPeekActive)
            FourPlayerReadCounters[port] = static_cast<uint8_t>(count + 1);
    } else {
        value |= 2;                          // the counter stays at 8
    }
    return value;
}

void FourPlayer_Strobe(void)
{
    FourPlayerReadCounters[0] = FourPlayerReadCounters[1] = 0;
}

const ExpansionDeviceOps *FourPlayer_GetDevice(void)
{
    FourPlayer_Strobe();
    return &FourPlayerDevice;
}
