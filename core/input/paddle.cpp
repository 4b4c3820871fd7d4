// The Arkanoid paddle: a knob sent as eight serial bits, most significant first and
// complemented, and one button. On a controller port it answers in bits 4 (knob) and 3
// (button); on the Famicom expansion port in bit 1 of $4017 (knob) and $4016 (button).

#include "core/input/devices.h"

#include "cpu/bus.h"

PaddleState PaddlePortStates[2];
PaddleState paddleExpansionState;

uint32_t Paddle_KnobValue(int32_t x)
{
    if (x < 0)
        x = 0;
    if (x > 255)
        x = 255;
    uint32_t v = uint32_t(x) * 144 / 240 + 98;
    return v < 242 ? v : 242;
}

static void Paddle_Update(PaddleState *paddle, DeviceInputData *data)
{
    if (!data)
        return;
    const PointerInput *input = static_cast<const PointerInput *>(data);
    paddle->knob = ~Paddle_KnobValue(input->x);
    paddle->button = input->buttons != 0;
}

// Bit (7 - c) of the knob for reads 0-7, then 1 with the counter kept.
static uint32_t Paddle_NextKnobBit(PaddleState *paddle)
{
    if (paddle->readCounter >= 8)
        return 1;
    uint32_t bit = paddle->knob >> (7 - paddle->readCounter) & 1;
    if (!debugPeekActive)
        paddle->readCounter++;
    return bit;
}

// ---- Controller port -----------------------------------------------------------------------

static uint8_t Paddle_ReadPort(int port)
{
    PaddleState &paddle = PaddlePortStates[port & 1];
    return uint8_t(Paddle_NextKnobBit(&paddle) << 4 | (paddle.button & 1) << 3);
}

static void Paddle_StrobePort(int port)
{
    PaddlePortStates[port & 1].readCounter = 0;
}

static void Paddle_UpdatePort(int port, DeviceInputData *data, int attribute)
{
    (void)attribute;
    Paddle_Update(&PaddlePortStates[port & 1], data);
}

static const PortDeviceOps PaddlePortDevice = {
    Paddle_ReadPort, nullptr, Paddle_StrobePort, Paddle_UpdatePort, nullptr, nullptr,
};

const PortDeviceOps *Paddle_GetPortDevice(int port)
{
    // 98, not complemented until the first update.
    PaddlePortStates[port & 1] = PaddleState{98, 0, 0};
    return &PaddlePortDevice;
}

// ---- Expansion port ------------------------------------------------------------------------

static uint8_t Paddle_ReadExpansion(int port, uint8_t soFar)
{
    PaddleState &paddle = paddleExpansionState;
    uint32_t bit = port == 0 ? paddle.button & 1 : Paddle_NextKnobBit(&paddle);
    return uint8_t((soFar & ~0x02) | bit << 1);
}

static void Paddle_StrobeExpansion(void)
{
    paddleExpansionState.readCounter = 0;
}

static void Paddle_UpdateExpansion(DeviceInputData *data, int attribute)
{
    (void)attribute;
    Paddle_Update(&paddleExpansionState, data);
}

static const ExpansionDeviceOps PaddleExpansionDevice = {
    Paddle_ReadExpansion, nullptr, Paddle_StrobeExpansion, Paddle_UpdateExpansion, nullptr, nullptr,
};

const ExpansionDeviceOps *Paddle_GetExpansionDevice(void)
{
    paddleExpansionState = PaddleState{98, 0, 0};
    return &PaddleExpansionDevice;
}
