// The standard gamepad (with the four-player extension of the four-player adapter that
// plugs into both controller ports) and its VS UniSystem wiring.

#include "core/input/input.h"
#include "cpu/bus.h"

const PortDeviceOps GamepadDevice = {
    Pad_ReadFourPlayer, nullptr, Pad_Strobe, nullptr, nullptr, nullptr,
};
const PortDeviceOps VsGamepadDevice = {
    Pad_ReadVs, nullptr, Pad_Strobe, nullptr, nullptr, nullptr,
};

uint8_t Pad_ReadFourPlayer(int port)
{
    port &= 1;
    uint8_t count = PadReadCounters[port];
    uint8_t bit;
    if (count < 8) {
        bit = PadBytes[port] >> count & 1;
    } else if (!fourScoreDisabled) {
        // Reads 8-15 shift out pad 3 (port 0) or pad 4 (port 1); reads 16-23 carry the
        // adapter's signature, %00010000 on port 0 and %00100000 on port 1 in read order,
        // so the single 1 comes at read 19 or 18.
        if (count < 16)
            bit = PadBytes[port + 2] >> (count - 8) & 1;
        else
            bit = count == 19 - port;
    } else {
        bit = 1;                             // a lone pad's shift register fills with 1s
    }
    // A byte counter without a cap: after 256 reads without a strobe it starts over.
    if (!debugPeekActive)
        PadReadCounters[port] = static_cast<uint8_t>(count + 1);
    return bit;
}

uint8_t Pad_ReadVs(int port)
{
    port &= 1;
    uint8_t count = PadReadCounters[port];
    if (count >= 8)
        return 1;                            // the counter stays at 8
    if (!debugPeekActive)
        PadReadCounters[port] = static_cast<uint8_t>(count + 1);
    return PadBytes[port] >> count & 1;
}

void Pad_Strobe(int port)
{
    PadReadCounters[port & 1] = 0;
}
