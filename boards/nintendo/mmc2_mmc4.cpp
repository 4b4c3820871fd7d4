// boards/nintendo/mmc2_mmc4.cpp: the MMC2 (Punch-Out!!) and MMC4 (Fire Emblem) boards.
// Legacy rows: iNES 9 (MMC2), 10 (MMC4).
//
// Each 4 KiB half of the pattern space has a latch that the PPU flips by fetching tile
// $FD or $FE from that half; the half then shows the bank written for that latch value.
// The PPU calls the address hook before it reads the pattern bytes, so the trigger tile
// itself already comes from the new bank (the chip switches after it).
//
// Register-file bytes ("MPBY"): 0 and 1 the banks at $0000 for latch 0 = $FD and $FE,
// 2 and 3 those at $1000 for latch 1 = $FD and $FE, 8 and 9 the latches, 16 the last PRG
// value (8 KiB at $8000 on the MMC2, 16 KiB on the MMC4).

#include "boards/board.h"
#include "boards/legacy.h"
#include "core/cart.h"
#include "core/ppu/ppu.h"
#include "cpu/bus.h"

static uint8_t *const mmc24Regs = LegacyRegisterFile;

constexpr int MMC24_LATCH0 = 8, MMC24_LATCH1 = 9, MMC24_PRG = 16;

// Maps half 0 ($0000) or 1 ($1000) from the bank its latch selects. A bank register whose
// latch value is not the current one is only stored, so the half keeps what it shows
// (after power-on CHR 8 KiB bank 0: 4 KiB bank 1 at $1000 until the game writes there).
static void Mmc24_SyncHalf(int half)
{
    int latch = mmc24Regs[MMC24_LATCH0 + half];
    Legacy_SetChr4K(uint32_t(half) * 0x1000, mmc24Regs[half * 2 + (latch == 0xFD ? 0 : 1)]);
}

void Mmc2_WritePrg(uint32_t a, uint8_t v)
{
    (void)a;                                 // $A000-$AFFF
    mmc24Regs[MMC24_PRG] = v;
    Legacy_SetPrg8K(0x8000, v);
}

void Mmc4_WritePrg(uint32_t a, uint8_t v)
{
    (void)a;                                 // $A000-$AFFF
    mmc24Regs[MMC24_PRG] = v;
    Legacy_SetPrg16K(0x8000, v);
}

// $B000 and $C000: the banks at $0000 for latch 0 = $FD and $FE; $D000 and $E000 those
// at $1000; $F000: mirroring, bit 0 clear vertical, set horizontal.
void Mmc24_WriteRegister(uint32_t a, uint8_t v)
{
    uint32_t top = a & 0xF000;
    if (top == 0xF000) {
        Legacy_SetMirroringInverted(v & 1);
        return;
    }
    int reg = int((top - 0xB000) >> 12);
    int half = reg >> 1;
    mmc24Regs[reg] = v;
    if ((mmc24Regs[MMC24_LATCH0 + half] == 0xFD) == ((reg & 1) == 0))
        Mmc24_SyncHalf(half);
}

// Fetches of either plane of tile $FD or $FE ($0FD0-$0FEF, $1FD0-$1FEF) switch the latch
// of their half and re-map it, also when the latch already held the value.
void Mmc24_OnPpuAddress(uint32_t address)
{
    if (address > 0x1FFF || (address & 0x0F00) != 0x0F00)
        return;
    uint32_t tile = (address >> 4) & 0xF;
    if (tile != 0xD && tile != 0xE)
        return;
    int half = (address & 0x1000) ? 1 : 0;
    mmc24Regs[MMC24_LATCH0 + half] = uint8_t(0xF0 | tile);
    Mmc24_SyncHalf(half);
}

// After a state load the common restore re-maps the recorded banks, which match the
// latches at the moment of saving.
static void Mmc24_Init(void)
{
    mmc24Regs[MMC24_LATCH0] = 0xFE;
    mmc24Regs[MMC24_LATCH1] = 0xFE;
    Bus_MapWriter(0xB000, 0xFFFF, Mmc24_WriteRegister);
    PpuAddressHook = Mmc24_OnPpuAddress;
}

// PRG: the 8 KiB at $8000 switched, the last three banks fixed at $A000-$FFFF.
void Mmc2_Init(void)
{
    Mmc24_Init();
    Legacy_SetPrg8K(0xA000, -3);
    Bus_MapWriter(0xA000, 0xAFFF, Mmc2_WritePrg);
}

// PRG: 16 KiB at $8000 switched, the last 16 KiB fixed at $C000 (the power-on banks).
void Mmc4_Init(void)
{
    Mmc24_Init();
    Bus_MapWriter(0xA000, 0xAFFF, Mmc4_WritePrg);
}
