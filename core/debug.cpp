// Minimal body until this module is built.
#include "core/debug.h"

int32_t debugHoldingFrame;

int Debug_IsHoldingFrame(void)
{
    return debugHoldingFrame != 0;
}
