// Minimal body until this module is built.
#include "core/debug.h"

int Debug_IsHoldingFrame(void)
{
    return 0;
}
