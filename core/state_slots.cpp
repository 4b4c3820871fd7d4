// Minimal body until this module is built.
#include "core/state_slots.h"

void State_ScanSlots(void)
{
}
