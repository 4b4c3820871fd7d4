// Minimal body until this module is built.
#include "core/genie.h"

#include "core/cart.h"
#include "cpu/bus.h"

int32_t gameGenieMode;

void GameGenie_LoadRom(void)
{
}

void GameGenie_Power(void)
{
}

void GameGenie_Detach(void)
{
    gameGenieMode = 0;
    Bus_CommitShadow();
    activeChrPageMap = ChrPageMap;
}

void GameGenie_FreeRom(void)
{
}
