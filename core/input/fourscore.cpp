#include "core/input.h"

// Minimal bodies; the adapter follows.
const ExpansionDeviceOps FourPlayerDevice = {FourPlayer_Read, nullptr, FourPlayer_Strobe, nullptr, nullptr, nullptr};
uint8_t FourPlayer_Read(int port, uint8_t soFar)
{
    (void)port;
    return soFar & 1;
}
void FourPlayer_Strobe(void) { FourPlayerReadCounters[0] = FourPlayerReadCounters[1] = 0; }
const ExpansionDeviceOps *FourPlayer_GetDevice(void)
{
    FourPlayer_Strobe();
    return &FourPlayerDevice;
}
