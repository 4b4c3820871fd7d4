// Minimal body until this module is built.
#include "core/netplay.h"

int NetPlay_IsActive(void)
{
    return 0;
}

int NetPlay_SendFile(int command, FILE *stream)
{
    (void)command;
    (void)stream;
    return 0;
}
