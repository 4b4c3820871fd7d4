#pragma once
// The input devices besides the gamepad and the 4-player adapter: on the controller ports
// the Zapper (and its VS UniSystem form), the Power Pad and the Arkanoid paddle; on the
// Famicom expansion port the paddle, a light gun, two keyboards, a drawing tablet, a
// barcode reader and game-specific controllers; and the two cursors the pointing devices
// draw. Each device offers its descriptor through a GetDevice function, which resets it.
// Devices read the host's buffer only in Update (once per frame).

#include <cstdint>

#include "core/input/input.h"

// The host's pointer sample (Zapper, paddle, light gun, tablet): x 0-255, y 0-239 (values
// outside are clamped by the devices), buttons bit 0 trigger or main button, bit 1 the
// second button (for the Zapper: pointing away from the screen).
struct PointerInput {
    int32_t x, y;
    int32_t buttons;
};

// ---- Cursors -----------------------------------------------------------------------------

// The 13 x 13 crosshair with its top-left pixel at (x - 7, y - 7), in interface colours 0
// and 1 and inverted console colours; clipped to the frame on every side.
void Cursor_DrawCrosshair(uint8_t *frame, int32_t x, int32_t y);
// The 11 x 19 arrow with its tip at (x, y), in console colours 0x00 and 0x01; nothing when
// x > 255 or y > 239; clipped to the frame on every side.
void Cursor_DrawPointer(uint8_t *frame, int32_t x, int32_t y);

// ---- Controller-port devices ---------------------------------------------------------------

const PortDeviceOps *Zapper_GetDevice(int port);      // the VS form for a VS game
const PortDeviceOps *PowerPad_GetDeviceA(int port);
const PortDeviceOps *PowerPad_GetDeviceB(int port);
const PortDeviceOps *Paddle_GetPortDevice(int port);

// What the games see, one per port.
struct ZapperState {
    int32_t x, y, buttons;                   // as last updated
    int32_t vsReadCounter;
    int32_t triggerTimer;                    // frames bit 4 (or the VS trigger bit) stays set
    int32_t pixelsExamined;                  // of the current line
    uint64_t lightTime;                      // CPU cycles since power-on; 0 never
};
extern ZapperState ZapperStates[2];

struct PowerPadState {
    uint32_t word;                           // the 12 mat buttons in the pad's wiring order
    uint32_t readCounter;
};
extern PowerPadState PowerPadStates[2];
extern char powerPadSide;                    // 'A' or 'B', shared by both ports

struct PaddleState {
    uint32_t knob;                           // complemented knob value (98 before the first update)
    uint32_t button;
    uint32_t readCounter;
};
extern PaddleState PaddlePortStates[2];
extern PaddleState paddleExpansionState;

// v = min(x * 144 / 240 + 98, 242): the knob value sent for a pointer at x (0-255).
uint32_t Paddle_KnobValue(int32_t x);

// ---- Expansion-port devices ----------------------------------------------------------------

const ExpansionDeviceOps *Paddle_GetExpansionDevice(void);
const ExpansionDeviceOps *LightGunExp_GetDevice(void);
const ExpansionDeviceOps *FamilyKeyboard_GetDevice(void);
const ExpansionDeviceOps *SuborKeyboard_GetDevice(void);
const ExpansionDeviceOps *HyperShotPads_GetDevice(void);
const ExpansionDeviceOps *Mahjong_GetDevice(void);
const ExpansionDeviceOps *QuizKing_GetDevice(void);
const ExpansionDeviceOps *FamilyTrainer_GetDeviceA(void);
const ExpansionDeviceOps *FamilyTrainer_GetDeviceB(void);
const ExpansionDeviceOps *OekaKids_GetDevice(void);
const ExpansionDeviceOps *BarcodeWorld_GetDevice(void);
const ExpansionDeviceOps *TopRider_GetDevice(void);

// The expansion light gun: the Zapper's state, one instance.
extern ZapperState lightGunExpState;

// Barcode World: the card record the host fills is byte 0 a new-card flag, then 13 digit
// characters.
constexpr int BARCODE_CARD_DIGITS = 13;
