/*
 * Defines the input settings and device state as globals, so other modules work on the same
 * variables. Storage without an initialiser starts as zero, which leaves the two poll hooks null.
 * The two tables describe settings by name and address for code that walks them.
 */
#include "drivers/windows/host_input.h"

// Minimal bodies until the input wiring is built.
int UsrInputType[3] = {1, 1, 0};
int activeInputType[3] = {1, 1, 0};
uint8_t GamepadWord[4];
uint32_t powerPadWords[2];
uint32_t familyTrainerWord;
uint8_t quizKingByte;
uint8_t hyperShotByte;
uint32_t mahjongWord;
uint8_t topRiderByte;
uint8_t familyKeyboardKeys[72];
uint8_t suborKeyboardKeys[96];
uint8_t barcodeCardText[16];
ZapperMouseSample pointerSample;
int pointerAttribute;
int familyKeyboardEnabled;
// Null until something is assigned, so test either hook before calling through it.
void (*HostInputCommandPoll)(void);
void (*HostInputPointerPoll)(ZapperMouseSample *sample);
ButtonBinding GamePadConfig[4][GAMEPAD_BUTTONS];
ButtonBinding powerpadsc[2][12];
ButtonBinding FTrainerButtons[12];
ButtonBinding QuizKingButtons[6];
ButtonBinding HyperShotButtons[4];
ButtonBinding MahjongButtons[21];
ButtonBinding TopRiderButtons[8];
ButtonBinding fkbmap[72];
ButtonBinding suborkbmap[96];
// Each entry gives a name, an address and a size in bytes; sizeof takes in all three ints of
// UsrInputType. The null row marks the end and must stay last.
const ConfigEntry INPUT_CONFIG_TABLE[] = {
    {"UsrInputType", UsrInputType, sizeof UsrInputType},
    {nullptr, nullptr, 0},
};
// Holds the end row alone, so a walk that stops at a null name finds no options.
const ArgOption INPUT_OPTION_TABLE[] = {
    {nullptr, nullptr, nullptr, 0},
};

void HostInput_LoadDefaults(void) {}
void HostInput_SanitizeSettings(void) {}
int HostInput_CreateDirectInput(void) { return 1; }
void HostInput_Init(void) {}
void HostInput_Shutdown(void) {}
void HostInput_ApplyGameDefaults(const LoadedGame *game) { (void)game; }
void HostInput_ResetDeviceTypes(void) {}
void HostInput_AttachDevices(void) {}
// Stores the flag unchanged as the pointer attribute.
void HostInput_SetZapperFullscreen(int fullScreen) { pointerAttribute = fullScreen; }
int HostInput_IsBindingActive(const ButtonBinding *binding) { (void)binding; return 0; }
void HostInput_UpdateFrame(void) {}
void HostInput_ParsePort1Option(const char *value) { (void)value; }
void HostInput_ParsePort2Option(const char *value) { (void)value; }
void HostInput_ParseExpansionOption(const char *value) { (void)value; }
