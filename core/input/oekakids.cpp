// The Oeka Kids drawing tablet on the Famicom expansion port: the pen's position and
// button are latched as an 18-bit word by one kind of $4016 write and clocked out, most
// significant bit first and inverted, by rising edges of bit 1 of the next ones.

#include "core/input/devices.h"

static int32_t oekaKidsX, oekaKidsY, oekaKidsButtons;
static uint32_t oekaKidsWord;
static uint8_t oekaKidsOutput, oekaKidsLastWrite;

static uint8_t OekaKids_Read(int port, uint8_t soFar)
{
    return port == 0 ? soFar : uint8_t(soFar | oekaKidsOutput);
}

static void OekaKids_Write(uint8_t v)
{
    if (!(v & 1)) {
        oekaKidsOutput = 0;
        int32_t pressed = oekaKidsButtons & 1;
        int32_t y = oekaKidsY * 256 / 240 - 12;
        y = y < 0 ? 0 : y > 255 ? 255 : y;
        int32_t x = oekaKidsX * 240 / 256 + 8;
        x = x > 255 ? 255 : x;
        oekaKidsWord = uint32_t(pressed) | uint32_t(pressed || oekaKidsY > 47) << 1 |
                       uint32_t(y) << 2 | uint32_t(x) << 10;
    } else {
        if ((v & 2) && !(oekaKidsLastWrite & 2))
            oekaKidsWord <<= 1;
        if (!(v & 2))
            oekaKidsOutput = 4;
        else
            oekaKidsOutput = (oekaKidsWord & (1u << 18)) ? 0 : 8;
    }
    oekaKidsLastWrite = v;
}

static void OekaKids_Update(DeviceInputData *data, int attribute)
{
    (void)attribute;
    if (!data)
        return;
    const PointerInput *input = static_cast<const PointerInput *>(data);
    oekaKidsX = input->x < 0 ? 0 : input->x > 255 ? 255 : input->x;
    oekaKidsY = input->y < 0 ? 0 : input->y > 239 ? 239 : input->y;
    oekaKidsButtons = input->buttons;
}

static void OekaKids_Draw(uint8_t *frame, int attribute)
{
    if (attribute && oekaKidsY <= 43)
        Cursor_DrawPointer(frame, oekaKidsX, oekaKidsY);
}

static const ExpansionDeviceOps OekaKidsDevice = {
    OekaKids_Read, OekaKids_Write, nullptr, OekaKids_Update, nullptr, OekaKids_Draw,
};

const ExpansionDeviceOps *OekaKids_GetDevice(void)
{
    oekaKidsOutput = 0;                      // the pen and the word are kept
    return &OekaKidsDevice;
}
