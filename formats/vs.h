#pragma once
// The VS UniSystem arcade variant: identification of the known VS games by the first
// half of their MD5, DIP switches, coins, the controller swap and the games' picture-unit
// quirks. (Until its game table is built, no image is identified as a VS game, so every
// entry below does nothing.)

#include <cstdint>

#include "core/state.h"

// The VS state items, added by the loaders as a nested table.
extern StateEntry VsStateTable[];

// Called by the iNES loader with the MD5 key of bytes 0-7 as two 32-bit halves; on a
// match replaces the mapper number and the mirroring and makes the game a VS game.
void Vs_IdentifyGame(uint32_t keyLow, uint32_t keyHigh, int32_t *mapper, uint8_t *mirroring);
// At every power-on of a VS game, after the power event.
void Vs_Power(void);
// Every frame, from the input step.
void Vs_SwapControllers(uint8_t *pad1, uint8_t *pad2);
// Every frame, from the overlay step.
void Vs_DrawDips(uint8_t *frameBuffer);
// Console commands 8-15 and 7.
void Vs_ToggleDipSwitch(int n);
void Vs_InsertCoin(void);
void Vs_ToggleDipDisplay(void);
uint8_t Vs_ReadDipSwitches(void);

extern uint8_t vsDipSwitches;
extern int32_t vsCoinTimer;
extern int32_t vsShowDips;
