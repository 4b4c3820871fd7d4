/*
 * Defines the sound-channel interface with bodies that ignore their arguments and keep no state,
 * so register writes, cycle counts and resets leave apuState as it was.
 */
#include "core/apu.h"

// Minimal bodies until this module is built.
ApuState apuState;
// An array needs at least one element, so this one holds a single null, zero-size entry.
StateEntry ApuStateEntries[] = { { nullptr, 0, nullptr } };
const uint8_t APU_LENGTH_TABLE[32] = {};
void Apu_WriteReg(uint32_t a, uint8_t v) { (void)a; (void)v; }
void Apu_WriteDmcReg(uint32_t a, uint8_t v) { (void)a; (void)v; }
void Apu_WriteEnable(uint32_t a, uint8_t v) { (void)a; (void)v; }
void Apu_WriteFrameCounter(uint32_t a, uint8_t v) { (void)a; (void)v; }
uint8_t Apu_ReadStatus(uint32_t a) { (void)a; return 0; }
void Apu_CpuCycles(int cycles) { (void)cycles; }
void Apu_FrameStep(void) {}
void Apu_WriteSquareLength(int square, uint8_t v) { (void)square; (void)v; }
// Any period and sweep value gives 1, so callers testing the result take the nonzero branch.
int Apu_SquareSweepOk(int32_t period, uint8_t sweepRegister) { (void)period; (void)sweepRegister; return 1; }
void Apu_SetDmcPeriod(int index) { (void)index; }
void Apu_StartDmc(void) {}
void Apu_InstallHandlers(void) {}
void Apu_SetPowerStart(void) {}
void Apu_Power(void) {}
void Apu_Reset(void) {}
void Apu_BeforeStateSave(void) {}
void Apu_AfterStateLoad(int version) { (void)version; }
