// Minimal body until this module is built.
#include "core/netplay.h"

int NetPlay_IsActive(void)
{
    return 0;
}
