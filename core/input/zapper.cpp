// The light guns: the Zapper on a controller port (with the serial form the VS UniSystem
// reads) and the light gun of the Famicom expansion port. Both sense the picture as the
// beam draws it: a bright pixel near the aim marks the moment the gun saw light.

#include "core/input/devices.h"

#include <cstring>

#include "core/driver.h"
#include "core/ppu/palette.h"
#include "core/ppu/ppu.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

ZapperState ZapperStates[2];
ZapperState lightGunExpState;

static void Zapper_ClampPointer(const PointerInput *input, ZapperState *gun)
{
    // A mouse outside the window gives coordinates outside the picture.
    gun->x = input->x < 0 ? 0 : input->x > 255 ? 255 : input->x;
    gun->y = input->y < 0 ? 0 : input->y > 239 ? 239 : input->y;
    gun->buttons = input->buttons;
}

// The light sensing of both guns, after each piece of a rendered line.
static void Zapper_SenseLight(ZapperState *gun, uint8_t *line, uint8_t *spriteLine,
                              int32_t lineStartTime, int32_t pixelsDone)
{
    if (!line) {
        gun->pixelsExamined = 0;             // a new line begins
        return;
    }
    if (currentScanline >= gun->y - 4 && currentScanline <= gun->y + 4) {
        const PaletteColor *palette = Palette_Current();
        int32_t end = pixelsDone < 256 ? pixelsDone : 256;
        int32_t first = gun->pixelsExamined > gun->x - 4 ? gun->pixelsExamined : gun->x - 4;
        int32_t last = end - 1 < gun->x + 4 ? end - 1 : gun->x + 4;
        for (int32_t px = first < 0 ? 0 : first; palette && px <= last; px++) {
            uint8_t pixel = line[px];
            if (spriteLine) {
                uint8_t sprite = spriteLine[px];
                // A sprite pixel shows when it is in front or the background is transparent.
                if (sprite < 0x80 && (!(sprite & 0x40) || (pixel & 0x40)))
                    pixel = sprite;
            }
            const PaletteColor &c = palette[pixel & 0x3F];
            if (c.r + c.g + c.b > 299) {
                gun->lightTime = cpuTimestampBase +
                                 uint64_t(lineStartTime + (px + 16) * cpuDotUnits) /
                                     CPU_CYCLE_UNITS;
                break;
            }
        }
    }
    gun->pixelsExamined = pixelsDone;
}

// Whether the gun sees light now: at most `window` CPU cycles after the beam lit a pixel
// near the aim.
static int Zapper_SeesLight(const ZapperState *gun, uint64_t window)
{
    Ppu_CatchUp();
    uint64_t now = cpuTimestampBase + uint64_t(int64_t(cpuTimestamp));
    return gun->lightTime != 0 && now <= gun->lightTime + window;
}

static void Zapper_StartTrigger(ZapperState *gun, int32_t pressed, int32_t wasPressed)
{
    if (gun->triggerTimer)
        gun->triggerTimer--;
    if (pressed && !wasPressed)
        gun->triggerTimer = 5;
}

// ---- The Zapper ----------------------------------------------------------------------------

static uint8_t Zapper_Read(int port)
{
    ZapperState &gun = ZapperStates[port & 1];
    uint8_t value = gun.triggerTimer ? 0x10 : 0x00;
    // Pointing away from the screen (button 1) never sees light.
    if (!(Zapper_SeesLight(&gun, 100) && !(gun.buttons & 2)))
        value |= 0x08;
    return value;
}

// The VS UniSystem reads the gun serially: 1 at read 4, the light at read 6, the trigger
// at read 7.
static uint8_t Zapper_ReadVs(int port)
{
    ZapperState &gun = ZapperStates[port & 1];
    uint8_t value = 0;
    switch (gun.vsReadCounter) {
    case 4:
        value = 1;
        break;
    case 6:
        value = Zapper_SeesLight(&gun, 100) && !(gun.buttons & 2) ? 1 : 0;
        break;
    case 7:
        value = gun.triggerTimer ? 1 : 0;
        break;
    default:
        break;
    }
    if (!debugPeekActive)
        gun.vsReadCounter++;
    return value;
}

static void Zapper_StrobeVs(int port)
{
    ZapperStates[port & 1].vsReadCounter = 0;
}

static void Zapper_Update(int port, DeviceInputData *data, int attribute)
{
    (void)attribute;
    if (!data)
        return;
    ZapperState &gun = ZapperStates[port & 1];
    const PointerInput *input = static_cast<const PointerInput *>(data);
    Zapper_StartTrigger(&gun, input->buttons & 3, gun.buttons & 3);
    Zapper_ClampPointer(input, &gun);
}

static void Zapper_ScanlineHook(int port, uint8_t *line, uint8_t *spriteLine,
                                int32_t lineStartTime, int32_t pixelsDone)
{
    Zapper_SenseLight(&ZapperStates[port & 1], line, spriteLine, lineStartTime, pixelsDone);
}

static void Zapper_Draw(int port, uint8_t *frame, int attribute)
{
    if (attribute)
        Cursor_DrawCrosshair(frame, ZapperStates[port & 1].x, ZapperStates[port & 1].y);
}

static const PortDeviceOps ZapperDevice = {
    Zapper_Read, nullptr, nullptr, Zapper_Update, Zapper_ScanlineHook, Zapper_Draw,
};
static const PortDeviceOps ZapperVsDevice = {
    Zapper_ReadVs, nullptr, Zapper_StrobeVs, Zapper_Update, Zapper_ScanlineHook, Zapper_Draw,
};

const PortDeviceOps *Zapper_GetDevice(int port)
{
    std::memset(&ZapperStates[port & 1], 0, sizeof ZapperStates[0]);
    return loadedGame && loadedGame->kind == GAME_KIND_VS ? &ZapperVsDevice : &ZapperDevice;
}

// ---- The expansion-port light gun -----------------------------------------------------------

static uint8_t LightGunExp_Read(int port, uint8_t soFar)
{
    if (port == 0)
        return uint8_t((soFar & ~0x02) | (soFar & 1) << 1);
    uint8_t value = soFar & ~0x18;
    if (lightGunExpState.triggerTimer)
        value |= 0x10;
    if (!Zapper_SeesLight(&lightGunExpState, 10))
        value |= 0x08;
    return value;
}

static void LightGunExp_Strobe(void)
{
    lightGunExpState.vsReadCounter = 0;      // a counter nothing reads
}

static void LightGunExp_Update(DeviceInputData *data, int attribute)
{
    (void)attribute;
    if (!data)
        return;
    const PointerInput *input = static_cast<const PointerInput *>(data);
    // Only the trigger (button 0) fires this gun.
    Zapper_StartTrigger(&lightGunExpState, input->buttons & 1, lightGunExpState.buttons & 1);
    Zapper_ClampPointer(input, &lightGunExpState);
}

static void LightGunExp_ScanlineHook(uint8_t *line, uint8_t *spriteLine, int32_t lineStartTime,
                                     int32_t pixelsDone)
{
    Zapper_SenseLight(&lightGunExpState, line, spriteLine, lineStartTime, pixelsDone);
}

static void LightGunExp_Draw(uint8_t *frame, int attribute)
{
    if (attribute)
        Cursor_DrawPointer(frame, lightGunExpState.x, lightGunExpState.y);
}

static const ExpansionDeviceOps LightGunExpDevice = {
    LightGunExp_Read,         nullptr,         LightGunExp_Strobe, LightGunExp_Update,
    LightGunExp_ScanlineHook, LightGunExp_Draw,
};

const ExpansionDeviceOps *LightGunExp_GetDevice(void)
{
    std::memset(&lightGunExpState, 0, sizeof lightGunExpState);
    return &LightGunExpDevice;
}
