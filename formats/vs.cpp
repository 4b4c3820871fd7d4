// formats/vs.cpp: the VS UniSystem. Minimal body until this module is built: the game
// table is empty, so no image becomes a VS game and the per-frame entries do nothing.

#include "formats/vs.h"

uint8_t vsDipSwitches;
int32_t vsCoinTimer;
int32_t vsShowDips;

StateEntry VsStateTable[] = {
    {&vsDipSwitches, 1, "DIPS"},
    {&vsCoinTimer, 4 | STATE_MULTIBYTE, "COIN"},
    {nullptr, 0, nullptr},
};

void Vs_IdentifyGame(uint32_t keyLow, uint32_t keyHigh, int32_t *mapper, uint8_t *mirroring)
{
    (void)keyLow;
    (void)keyHigh;
    (void)mapper;
    (void)mirroring;
}

void Vs_Power(void) {}

void Vs_SwapControllers(uint8_t *pad1, uint8_t *pad2)
{
    (void)pad1;
    (void)pad2;
}

void Vs_DrawDips(uint8_t *frameBuffer)
{
    (void)frameBuffer;
}

void Vs_ToggleDipSwitch(int n)
{
    vsDipSwitches ^= uint8_t(1u << (n & 7));
}

void Vs_InsertCoin(void)
{
    vsCoinTimer = 6;
}

void Vs_ToggleDipDisplay(void)
{
    vsShowDips = !vsShowDips;
}

uint8_t Vs_ReadDipSwitches(void)
{
    return vsDipSwitches;
}
