// The pixel blitter.
#include "drivers/common/blit.h"

BlitState blitState;

int Blit_FilterFactor(int filter)
{
    // An index outside 0 to FILTER_COUNT - 1 must not reach the table, so the range test comes
    // first: filter 3 gives 3, while -1 or FILTER_COUNT gives 1.
    static const int factors[FILTER_COUNT] = {1, 2, 2, 3, 3};
    return filter >= 0 && filter < FILTER_COUNT ? factors[filter] : 1;
}

int Blit_Init(int, uint32_t, uint32_t, uint32_t, int, int) { return 0; }
void Blit_Shutdown(void) {}
void Blit_SetPalette(const HostColor *) {}
void Blit_Indexed(const uint8_t *, uint8_t *, int, int, int, int, int, int, int) {}
void Blit_TrueColor(const uint8_t *, uint8_t *, int, int, int, int, int) {}
void Blit_MaskShifts(const uint32_t *, int *, int *) {}
