#pragma once
// Debugger support: breakpoints, the step hook, side-effect-free memory reads, pokes and
// memory dumps.

#include <cstdint>

// Non-zero while a breakpoint or a step holds emulation inside a frame (the processor is
// in the middle of Cpu_Run). Commands that close or load a game, power, reset or change
// the video system are refused meanwhile.
extern int32_t debugHoldingFrame;
int Debug_IsHoldingFrame(void);
