// boards/nintendo/mmc5.cpp: the MMC5 board and its sound.
// Rows: iNES 5 (Mmc5_InitInes); UNIF "EKROM" "ELROM" "ETROM" "EWROM" (Ekrom_Init,
//       Elrom_Init, Etrom_Init, Ewrom_Init, waiting for the UNIF loader).
//
// Four PRG banking modes with work RAM that can appear in any 8 KiB window below $E000,
// two CHR bank sets (sprites and background), 1 KiB of ExRAM, a fill-mode nametable, the
// vertical split, a scanline IRQ counter, an 8 x 8 bit multiplier, and two pulse channels
// plus a raw PCM channel. The board does not render: it fills Mmc5PpuLink, which the
// picture unit reads for the split, the extended attributes and the two CHR maps.
//
// The maps are re-derived from the registers in one place each (the _Sync functions), so
// power, the register writes and a state load cannot drift apart.

#include "boards/nintendo/mmc5.h"

#include <cstring>

#include "core/apu/apu.h"
#include "core/cart.h"
#include "core/cheat.h"
#include "core/driver.h"
#include "core/ppu/ppu.h"
#include "core/state.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

Mmc5Registers mmc5;

// The memories. They are the board's own static blocks rather than allocations: a load
// then cannot fail half-way for want of memory, and nothing is left to free.
static uint8_t mmc5WramMemory[32768];
static uint8_t mmc5ExRamMemory[1024];
static uint8_t mmc5FillBuffer[1024];         // 960 tile bytes, 64 attribute bytes
static uint8_t *mmc5Wram;                    // null: no work RAM
static uint8_t *mmc5ExRam;                   // null: not set up (NSF close)

// clang-format off
static StateEntry Mmc5StateTable[] = {
    { mmc5.prgRegs,         4,                    "PRGB" },
    { mmc5.chrRegsA,        8,                    "CHRA" },
    { mmc5.chrRegsB,        4,                    "CHRB" },
    { &mmc5.wramPage,       1,                    "WRMP" },
    { mmc5.wramProtect,     2,                    "WRME" },
    { &mmc5.lastChrSet,     1,                    "ABMD" },
    { &mmc5.irqTarget,      1,                    "IRQS" },
    { &mmc5.irqEnable,      1,                    "IRQE" },
    { &mmc5.exramControl,   1,                    "CHRM" },
    { &mmc5.nametableMap,   1,                    "NTAM" },
    { &mmc5.fillTile,       1,                    "NTFL" },
    { &mmc5.fillAttribute,  1,                    "ATFL" },
    { &mmc5.pulsePeriod[0], 2 | STATE_MULTIBYTE,  "SDW0" },
    { &mmc5.pulsePeriod[1], 2 | STATE_MULTIBYTE,  "SDW1" },
    { mmc5.pulseControl,    2,                    "SDEV" },
    { &mmc5.soundEnable,    1,                    "SDEN" },
    { &mmc5.pulseRunning,   1,                    "SDRU" },
    { &mmc5.pcmValue,       1,                    "SDRW" },
    { &mmc5.pcmControl,     1,                    "SDRC" },
    { nullptr,              0,                    nullptr },
};

// Games whose boards carry more than 8 KiB of work RAM, by the CRC-32 of their ROM data
// (an iNES header cannot say). Size in 8 KiB units.
struct Mmc5WramRow {
    uint32_t crc32;
    uint8_t size8K;
};
static const Mmc5WramRow Mmc5WramTable[] = {
    // CRC-32       size   (the games of the 16 KiB ETROM and 32 KiB EWROM boards)
    { 0x9C18762B,   2 },
    { 0x26533405,   2 },
    { 0x6396B988,   2 },
    { 0xACA15643,   2 },
    { 0xFE3488D1,   2 },
    { 0x15FE6D0F,   2 },
    { 0x39F2CE4B,   2 },
    { 0x8CE478DB,   2 },
    { 0xEEE9A682,   2 },
    { 0x1CED086F,   2 },
    { 0xF540677B,   4 },
    { 0x6F4E4312,   4 },
    { 0xF011E490,   4 },
    { 0x184C2124,   4 },
};
// clang-format on

int Mmc5_DetectWramSize(uint32_t crc32)
{
    for (const Mmc5WramRow &row : Mmc5WramTable) {
        if (row.crc32 == crc32) {
            Core_Message(" >8KB external WRAM present.  Use UNIF if you hack the ROM image.\n");
            return row.size8K * 8;
        }
    }
    return 8;
}

// ---- Program space ---------------------------------------------------------------------

void Mmc5_MapWramPage(uint32_t window, int page)
{
    uint32_t slot = (window - 0x6000) >> 13;
    uint8_t bank = mmc5.wramPageTable[page & 7];
    if (bank == 0xFF) {
        mmc5.windowMapped[slot] = 0;         // the old mapping stays, unreachable
        return;
    }
    Cart_MapPrgChip8K(CHIP_BOARD_RAM, window, bank);
    mmc5.windowMapped[slot] = 1;
}

// An 8 KiB window $8000-$C000 from a bank register: bit 7 ROM, else a work-RAM page.
static void Mmc5_MapWindow8K(uint32_t window, uint8_t value)
{
    int w = int((window - 0x8000) >> 13);
    if (value & 0x80) {
        Cart_MapPrg8K(window, value & 0x7F);
        mmc5.windowIsRom[w] = 1;
        mmc5.windowMapped[w + 1] = 1;
    } else {
        mmc5.windowIsRom[w] = 0;
        Mmc5_MapWramPage(window, value & 7);
    }
}

static void Mmc5_MapRom(int firstWindow, int windows)
{
    for (int w = firstWindow; w < firstWindow + windows; w++) {
        mmc5.windowIsRom[w] = 1;
        mmc5.windowMapped[w + 1] = 1;
    }
}

// $8000-$BFFF in modes 1 and 2: 16 KiB of ROM, or two work-RAM pages.
static void Mmc5_MapLow16K(uint8_t value)
{
    if (value & 0x80) {
        Cart_MapPrg16K(0x8000, value >> 1);
        Mmc5_MapRom(0, 2);
    } else {
        mmc5.windowIsRom[0] = mmc5.windowIsRom[1] = 0;
        Mmc5_MapWramPage(0x8000, value & 6);
        Mmc5_MapWramPage(0xA000, (value & 6) + 1);
    }
}

void Mmc5_SyncPrg(void)
{
    const uint8_t *p = mmc5.prgRegs;
    switch (mmc5.prgMode & 3) {
    case 0:                                  // one 32 KiB bank, taken from $5115
        Cart_MapPrg32K(0x8000, (p[1] & 0x7F) >> 2);
        Mmc5_MapRom(0, 4);
        break;
    case 1:
        Mmc5_MapLow16K(p[1]);
        Cart_MapPrg16K(0xC000, (p[3] & 0x7F) >> 1);
        Mmc5_MapRom(2, 2);
        break;
    case 2:
        Mmc5_MapLow16K(p[1]);
        Mmc5_MapWindow8K(0xC000, p[2]);
        Cart_MapPrg8K(0xE000, p[3] & 0x7F);
        Mmc5_MapRom(3, 1);
        break;
    default:
        Mmc5_MapWindow8K(0x8000, p[0]);
        Mmc5_MapWindow8K(0xA000, p[1]);
        Mmc5_MapWindow8K(0xC000, p[2]);
        Cart_MapPrg8K(0xE000, p[3] & 0x7F);
        Mmc5_MapRom(3, 1);
        break;
    }
}

uint8_t Mmc5_ReadCpu(uint32_t address)
{
    if (!mmc5.windowMapped[((address & 0xFFFF) - 0x6000) >> 13])
        return cpuState.dataBus;
    const CartCpuPage &page = CpuPageMap[(address >> 11) & 31];
    if (!page.base)
        return cpuState.dataBus;
    return page.base[address & page.mask];
}

void Mmc5_WriteCpu(uint32_t address, uint8_t value)
{
    uint32_t slot = ((address & 0xFFFF) - 0x6000) >> 13;
    if (slot > 0 && mmc5.windowIsRom[slot - 1])
        return;
    if (!mmc5.windowMapped[slot])
        return;
    // Writable only with $5102 = 2 and $5103 = 1 in their low bits.
    if (((mmc5.wramProtect[0] & 3) | ((mmc5.wramProtect[1] & 3) << 2)) != 6)
        return;
    const CartCpuPage &page = CpuPageMap[(address >> 11) & 31];
    if (page.base && page.writable)
        page.base[address & page.mask] = value;
}

// ---- Pattern space ---------------------------------------------------------------------

// The private map entries of a bank of `kib` KiB at pattern page `first` of CHR chip 0,
// wrapped at the chip's size like the common map.
static void Mmc5_FillPrivateMap(uint8_t **map, int first, int kib, int bank)
{
    const CartChrChip &chip = ChrChipSlots[CHIP_CHR_ROM];
    if (!chip.data)
        return;
    uint32_t pages = chip.size >> 10;
    for (int i = 0; i < kib; i++) {
        if (pages == 0) {
            map[first + i] = UnmappedPage;
            continue;
        }
        uint32_t page = (uint32_t(bank) * uint32_t(kib) + uint32_t(i)) % pages;
        map[first + i] = chip.data + size_t(page) * 1024;
    }
}

static void Mmc5_MapChr(uint8_t **map, int page, int kib, int bank)
{
    uint32_t address = uint32_t(page) << 10;
    switch (kib) {
    case 8:
        Cart_MapChr8K(bank);
        break;
    case 4:
        Cart_MapChr4K(address, bank);
        break;
    case 2:
        Cart_MapChr2K(address, bank);
        break;
    default:
        Cart_MapChr1K(address, bank);
        break;
    }
    Mmc5_FillPrivateMap(map, page, kib, bank);
}

void Mmc5_SyncSpriteChr(void)
{
    const uint8_t *a = mmc5.chrRegsA;
    uint8_t **map = Mmc5PpuLink.spritePatternMap;
    switch (mmc5.chrMode & 3) {
    case 0:
        Mmc5_MapChr(map, 0, 8, a[7]);
        break;
    case 1:
        Mmc5_MapChr(map, 0, 4, a[3]);
        Mmc5_MapChr(map, 4, 4, a[7]);
        break;
    case 2:
        for (int i = 0; i < 4; i++)
            Mmc5_MapChr(map, i * 2, 2, a[i * 2 + 1]);
        break;
    default:
        for (int i = 0; i < 8; i++)
            Mmc5_MapChr(map, i, 1, a[i]);
        break;
    }
}

void Mmc5_SyncBackgroundChr(void)
{
    const uint8_t *b = mmc5.chrRegsB;
    uint8_t **map = Mmc5PpuLink.backgroundPatternMap;
    switch (mmc5.chrMode & 3) {
    case 0:
        Mmc5_MapChr(map, 0, 8, b[3]);
        break;
    case 1:
        Mmc5_MapChr(map, 0, 4, b[3]);
        Mmc5_MapChr(map, 4, 4, b[3]);
        break;
    case 2:
        Mmc5_MapChr(map, 0, 2, b[1]);
        Mmc5_MapChr(map, 2, 2, b[3]);
        Mmc5_MapChr(map, 4, 2, b[1]);
        Mmc5_MapChr(map, 6, 2, b[3]);
        break;
    default:
        for (int i = 0; i < 8; i++)
            Mmc5_MapChr(map, i, 1, b[i & 3]);
        break;
    }
}

// Both sets, the one written last applied last (it owns the common map).
static void Mmc5_SyncChr(void)
{
    if (mmc5.lastChrSet) {
        Mmc5_SyncSpriteChr();
        Mmc5_SyncBackgroundChr();
    } else {
        Mmc5_SyncBackgroundChr();
        Mmc5_SyncSpriteChr();
    }
}

// ---- Nametables, fill mode -------------------------------------------------------------

// Each quadrant straight from $5105 (no catch-up): CIRAM A, CIRAM B, the ExRAM, or the
// fill buffer, which $2007 cannot write.
static void Mmc5_SyncNametables(void)
{
    uint8_t writable = nametableWritableMask;
    for (int n = 0; n < 4; n++) {
        int source = (mmc5.nametableMap >> (n * 2)) & 3;
        uint8_t *memory = source == 0   ? NametableRam
                          : source == 1 ? NametableRam + 1024
                          : source == 2 ? mmc5ExRam
                                        : mmc5FillBuffer;
        if (!memory)
            memory = NametableRam;
        NametableMap[n] = memory;
        if (source == 3)
            writable = uint8_t(writable & ~(1u << n));
        else
            writable = uint8_t(writable | (1u << n));
    }
    nametableWritableMask = writable;
}

static void Mmc5_FillTiles(void)
{
    std::memset(mmc5FillBuffer, mmc5.fillTile, 960);
}

static void Mmc5_FillAttributes(void)
{
    uint32_t v = mmc5.fillAttribute;
    std::memset(mmc5FillBuffer + 960, int((v | v << 2 | v << 4 | v << 6) & 0xFF), 64);
}

void Mmc5_ResyncAll(void)
{
    Mmc5_SyncPrg();
    Mmc5_SyncNametables();
    Mmc5_MapWramPage(0x6000, mmc5.wramPage & 7);
    Mmc5_SyncChr();
    Mmc5_FillTiles();
    Mmc5_FillAttributes();
    Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
    Mmc5PpuLink.exramMode = mmc5.exramControl & 3;
}

// ---- Registers -------------------------------------------------------------------------

void Mmc5_WriteRegister(uint32_t address, uint8_t value)
{
    address &= 0xFFFF;
    if (address >= 0x5114 && address <= 0x5117) {
        mmc5.prgRegs[address & 3] = value;
        Mmc5_SyncPrg();
        return;
    }
    if (address >= 0x5120 && address <= 0x5127) {
        mmc5.lastChrSet = 0;
        mmc5.chrRegsA[address & 7] = value;
        Mmc5_SyncSpriteChr();
        return;
    }
    if (address >= 0x5128 && address <= 0x512B) {
        mmc5.lastChrSet = 1;
        mmc5.chrRegsB[address & 3] = value;
        Mmc5_SyncBackgroundChr();
        return;
    }
    switch (address) {
    case 0x5100:
        mmc5.prgMode = value;
        Mmc5_SyncPrg();
        break;
    case 0x5101:
        mmc5.chrMode = value;
        Mmc5_SyncChr();
        break;
    case 0x5102:
    case 0x5103:
        mmc5.wramProtect[address & 1 ? 1 : 0] = value;
        break;
    case 0x5104:
        mmc5.exramControl = value;
        Mmc5PpuLink.exramMode = value & 3;
        break;
    case 0x5105:
        mmc5.nametableMap = value;
        Mmc5_SyncNametables();
        break;
    case 0x5106:
        if (value != mmc5.fillTile) {
            mmc5.fillTile = value;
            Mmc5_FillTiles();
        }
        break;
    case 0x5107:
        if (value != mmc5.fillAttribute) {
            mmc5.fillAttribute = value;
            Mmc5_FillAttributes();
        }
        break;
    case 0x5113:
        mmc5.wramPage = value;
        Mmc5_MapWramPage(0x6000, value & 7);
        break;
    case 0x5200:
        Mmc5PpuLink.splitControl = value;
        break;
    case 0x5201:
        Mmc5PpuLink.splitRowOffset = value >> 3;
        break;
    case 0x5202:
        Mmc5PpuLink.splitBank = value & 0x3F;
        break;
    case 0x5203:
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        mmc5.irqTarget = value;
        break;
    case 0x5204:
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        mmc5.irqEnable = value & 0x80;
        break;
    case 0x5205:
        mmc5.multiplicand = value;
        break;
    case 0x5206:
        mmc5.multiplier = value;
        break;
    default:
        break;
    }
}

uint8_t Mmc5_ReadRegister(uint32_t address)
{
    switch (address & 0xFFFF) {
    case 0x5204: {
        uint8_t status = mmc5.irqStatus;
        if (!debugPeekActive) {              // a debugger's look acknowledges nothing
            Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
            mmc5.irqStatus &= 0x40;
        }
        return status;
    }
    case 0x5205:
        return uint8_t((mmc5.multiplicand * mmc5.multiplier) & 0xFF);
    case 0x5206:
        return uint8_t((mmc5.multiplicand * mmc5.multiplier) >> 8);
    default:
        return cpuState.dataBus;
    }
}

void Mmc5_WriteExRam(uint32_t address, uint8_t value)
{
    if (mmc5ExRam && Mmc5PpuLink.exramMode != 3)
        mmc5ExRam[address & 0x3FF] = value;
}

uint8_t Mmc5_ReadExRam(uint32_t address)
{
    return mmc5ExRam ? mmc5ExRam[address & 0x3FF] : cpuState.dataBus;
}

// ---- Scanline counter ------------------------------------------------------------------

// The in-frame bit runs from the end of a frame to line 239; a target of 0 fires on line 0.
void Mmc5_ClockScanline(int line)
{
    if (line == 240) {
        mmc5.lineCounter = 0;
        mmc5.irqStatus = 0x40;
        return;
    }
    if (mmc5.lineCounter < 240) {
        if (mmc5.lineCounter == mmc5.irqTarget) {
            mmc5.irqStatus |= 0x80;
            if (mmc5.irqEnable & 0x80)
                Cpu_RaiseIrq(IRQ_SRC_EXTERNAL);
        }
        mmc5.lineCounter++;
    }
    if (mmc5.lineCounter == 240)
        mmc5.irqStatus = 0;
}

// ---- Sound -----------------------------------------------------------------------------

// Two pulse channels without envelope, length counter or sweep, and an 8-bit PCM level.
// Positions are CPU-cycle indices into ApuCycleBuffer (high quality) or sixteenths of an
// output sample into ApuSampleSums (low quality), like the sound unit's own channels.

static const uint8_t MMC5_DUTY_STEPS[4] = { 1, 2, 4, 6 };

struct Mmc5PulsePhase {
    uint8_t step;                            // 0-7
    int32_t countdown;                       // CPU cycles, or cycles x 2^17 at low quality
};
static Mmc5PulsePhase mmc5Phase[2];
static int32_t mmc5SoundPosition[3];         // pulse 0, pulse 1, PCM

// The render-up-to-now functions chosen by Mmc5_ResetSound; null while sound is off.
static void (*mmc5RenderPulse)(int pulse);
static void (*mmc5RenderPcm)(void);

static inline bool Mmc5_PulseSounds(int pulse)
{
    return ((mmc5.pulseRunning >> pulse) & 1) && mmc5.pulsePeriod[pulse] >= 7;
}

static void Mmc5_RenderPulseHq(int pulse)
{
    int32_t end = Apu_NowCycle();
    int32_t i = mmc5SoundPosition[pulse];
    if (end <= i)
        return;
    mmc5SoundPosition[pulse] = end;
    if (!Mmc5_PulseSounds(pulse))
        return;
    uint8_t control = mmc5.pulseControl[pulse];
    uint32_t add = uint32_t(control & 15) << 8;
    int duty = MMC5_DUTY_STEPS[control >> 6];
    int32_t reload = 2 * (int32_t(mmc5.pulsePeriod[pulse]) + 1);
    Mmc5PulsePhase &ph = mmc5Phase[pulse];
    int32_t countdown = ph.countdown;
    uint8_t step = ph.step;
    while (i < end) {
        int32_t run = countdown < 1 ? 1 : countdown;
        if (run > end - i)
            run = end - i;
        if (step < duty && add) {
            uint32_t *word = ApuCycleBuffer + i;
            for (int32_t k = 0; k < run; k++)
                word[k] += add;
        }
        i += run;
        countdown -= run;
        if (countdown <= 0) {
            countdown = reload;
            step = (step + 1) & 7;
        }
    }
    ph.countdown = countdown;
    ph.step = step;
}

static void Mmc5_RenderPulseLq(int pulse)
{
    int32_t end = Apu_NowSixteenth();
    int32_t t = mmc5SoundPosition[pulse];
    if (end <= t)
        return;
    mmc5SoundPosition[pulse] = end;
    if (!Mmc5_PulseSounds(pulse))
        return;
    uint8_t control = mmc5.pulseControl[pulse];
    int32_t add = int32_t(control & 15) << 4;
    int duty = MMC5_DUTY_STEPS[control >> 6];
    int32_t reload = (int32_t(mmc5.pulsePeriod[pulse]) + 1) << 18;
    int32_t fall = int32_t(apuCounterStep);
    Mmc5PulsePhase &ph = mmc5Phase[pulse];
    int32_t countdown = ph.countdown;
    uint8_t step = ph.step;
    for (; t < end; t++) {
        if (step < duty)
            ApuSampleSums[t >> 4] += add;
        countdown -= fall;
        while (countdown <= 0) {
            step = (step + 1) & 7;
            countdown += reload;
        }
    }
    ph.countdown = countdown;
    ph.step = step;
}

static inline bool Mmc5_PcmSounds(void)
{
    return !(mmc5.pcmControl & 0x40) && mmc5.pcmValue != 0;
}

static void Mmc5_RenderPcmHq(void)
{
    int32_t end = Apu_NowCycle();
    int32_t i = mmc5SoundPosition[2];
    if (end <= i)
        return;
    mmc5SoundPosition[2] = end;
    if (!Mmc5_PcmSounds())
        return;
    uint32_t add = uint32_t(mmc5.pcmValue) * 32;
    for (; i < end; i++)
        ApuCycleBuffer[i] += add;
}

static void Mmc5_RenderPcmLq(void)
{
    int32_t end = Apu_NowSixteenth();
    int32_t t = mmc5SoundPosition[2];
    if (end <= t)
        return;
    mmc5SoundPosition[2] = end;
    if (!Mmc5_PcmSounds())
        return;
    int32_t add = int32_t(mmc5.pcmValue) * 2;
    for (; t < end; t++)
        ApuSampleSums[t >> 4] += add;
}

// The sound unit's hook slots.
static void Mmc5_FlushLowQuality(int newStart)
{
    Mmc5_RenderPulseLq(0);
    Mmc5_RenderPulseLq(1);
    Mmc5_RenderPcmLq();
    for (int32_t &position : mmc5SoundPosition)
        position = newStart;
}

static void Mmc5_FlushHighQuality(void)
{
    Mmc5_RenderPulseHq(0);
    Mmc5_RenderPulseHq(1);
    Mmc5_RenderPcmHq();
}

static void Mmc5_RestartHighQuality(int newStart)
{
    for (int32_t &position : mmc5SoundPosition)
        position = newStart;
}

void Mmc5_ResetSound(void)
{
    if (apuRate == 0) {
        mmc5RenderPulse = nullptr;
        mmc5RenderPcm = nullptr;
    } else if (apuQuality == 0) {
        mmc5RenderPulse = Mmc5_RenderPulseLq;
        mmc5RenderPcm = Mmc5_RenderPcmLq;
    } else {
        mmc5RenderPulse = Mmc5_RenderPulseHq;
        mmc5RenderPcm = Mmc5_RenderPcmHq;
    }
    ExpansionSoundHooks.OnRateChange = Mmc5_ResetSound;
    ExpansionSoundHooks.RestartHighQuality = Mmc5_RestartHighQuality;
    for (int32_t &position : mmc5SoundPosition)
        position = 0;
    mmc5Phase[0].countdown = mmc5Phase[1].countdown = 0;
}

static void Mmc5_RenderPulseNow(int pulse)
{
    if (mmc5RenderPulse)
        mmc5RenderPulse(pulse);
}

static void Mmc5_RenderPcmNow(void)
{
    if (mmc5RenderPcm)
        mmc5RenderPcm();
}

void Mmc5_WriteSound(uint32_t address, uint8_t value)
{
    ExpansionSoundHooks.RenderLowQuality = Mmc5_FlushLowQuality;
    ExpansionSoundHooks.RenderHighQuality = Mmc5_FlushHighQuality;
    switch (address & 0xFFFF) {
    case 0x5000:
    case 0x5004: {
        int pulse = (address >> 2) & 1;
        Mmc5_RenderPulseNow(pulse);
        mmc5.pulseControl[pulse] = value;
        break;
    }
    case 0x5002:
    case 0x5006: {
        int pulse = (address >> 2) & 1;
        Mmc5_RenderPulseNow(pulse);
        mmc5.pulsePeriod[pulse] = uint16_t((mmc5.pulsePeriod[pulse] & 0x700) | value);
        break;
    }
    case 0x5003:
    case 0x5007: {
        int pulse = (address >> 2) & 1;
        mmc5.pulsePeriod[pulse] = uint16_t((mmc5.pulsePeriod[pulse] & 0xFF) | ((value & 7) << 8));
        mmc5.pulseRunning |= uint8_t(1 << pulse);
        break;
    }
    case 0x5010:
        Mmc5_RenderPcmNow();
        mmc5.pcmControl = value;
        break;
    case 0x5011:
        Mmc5_RenderPcmNow();
        mmc5.pcmValue = value;
        break;
    case 0x5015:
        Mmc5_RenderPulseNow(0);
        Mmc5_RenderPulseNow(1);
        mmc5.pulseRunning &= value;
        mmc5.soundEnable = value;
        break;
    default:
        break;
    }
}

// ---- NSF player --------------------------------------------------------------------------

void Mmc5_InitNsfSound(void)
{
    std::memset(mmc5.pulsePeriod, 0, sizeof mmc5.pulsePeriod);
    std::memset(mmc5.pulseControl, 0, sizeof mmc5.pulseControl);
    mmc5.soundEnable = mmc5.pulseRunning = mmc5.pcmValue = mmc5.pcmControl = 0;
    std::memset(mmc5Phase, 0, sizeof mmc5Phase);
    mmc5.multiplicand = mmc5.multiplier = 0;
    mmc5ExRam = mmc5ExRamMemory;
    std::memset(mmc5ExRam, 0, 1024);
    Mmc5_ResetSound();
    Bus_MapWriter(0x5C00, 0x5FEF, Mmc5_WriteExRam);
    Bus_MapReader(0x5C00, 0x5FEF, Mmc5_ReadExRam);
    Mmc5PpuLink.exramMode = 2;
    Bus_MapWriter(0x5000, 0x5015, Mmc5_WriteSound);
    Bus_MapWriter(0x5205, 0x5206, Mmc5_WriteRegister);
    Bus_MapReader(0x5205, 0x5206, Mmc5_ReadRegister);
}

void Mmc5_FreeNsfExRam(void)
{
    mmc5ExRam = nullptr;
}

// ---- Life cycle ------------------------------------------------------------------------

void Mmc5_Power(void)
{
    std::memset(mmc5.prgRegs, 0xFF, sizeof mmc5.prgRegs);
    std::memset(mmc5.chrRegsA, 0xFF, sizeof mmc5.chrRegsA);
    std::memset(mmc5.chrRegsB, 0xFF, sizeof mmc5.chrRegsB);
    mmc5.wramProtect[0] = mmc5.wramProtect[1] = 0xFF;
    mmc5.chrMode = 3;
    mmc5.prgMode = 3;
    mmc5.exramControl = 0;
    mmc5.fillAttribute = mmc5.fillTile = mmc5.nametableMap = 0xFF;
    Mmc5_ResyncAll();

    Bus_MapWriter(0x4020, 0x5BFF, Mmc5_WriteRegister);
    Bus_MapReader(0x4020, 0x5BFF, Mmc5_ReadRegister);
    Bus_MapWriter(0x5C00, 0x5FFF, Mmc5_WriteExRam);
    Bus_MapReader(0x5C00, 0x5FFF, Mmc5_ReadExRam);
    Bus_MapWriter(0x6000, 0xFFFF, Mmc5_WriteCpu);
    Bus_MapReader(0x6000, 0xFFFF, Mmc5_ReadCpu);
    Bus_MapWriter(0x5000, 0x5015, Mmc5_WriteSound);
    Bus_MapWriter(0x5205, 0x5206, Mmc5_WriteRegister);
    Bus_MapReader(0x5205, 0x5206, Mmc5_ReadRegister);

    if (mmc5Wram)
        Cheat_AddRamPages(8, 0x6000, mmc5Wram);
    Cheat_AddRamPages(1, 0x5C00, mmc5ExRam);
}

void Mmc5_RestoreState(int version)
{
    (void)version;
    // A state file is outside data: the periods are 11 bits wherever they came from.
    mmc5.pulsePeriod[0] &= 0x7FF;
    mmc5.pulsePeriod[1] &= 0x7FF;
    Mmc5_ResyncAll();
}

static void Mmc5_Close(void)
{
    mmc5Wram = nullptr;
    mmc5ExRam = nullptr;
    Cart_DefinePrgChip(CHIP_BOARD_RAM, nullptr, 0, 0);
}

void Mmc5_InitBoard(BoardRecord *record, int wramKiB, int battery)
{
    wramKiB = wramKiB >= 32 ? 32 : wramKiB >= 16 ? 16 : wramKiB >= 8 ? 8 : 0;
    mmc5 = Mmc5Registers{};
    mmc5Wram = nullptr;
    if (wramKiB > 0) {
        mmc5Wram = mmc5WramMemory;
        std::memset(mmc5Wram, 0, size_t(wramKiB) * 1024);
        Cart_DefinePrgChip(CHIP_BOARD_RAM, mmc5Wram, uint32_t(wramKiB) * 1024, 1);
        State_AddExtra(mmc5Wram, wramKiB * 1024, 0, "WRAM");
    }
    std::memset(mmc5FillBuffer, 0, sizeof mmc5FillBuffer);
    mmc5ExRam = mmc5ExRamMemory;
    std::memset(mmc5ExRam, 0, 1024);

    State_AddExtra(Mmc5StateTable, -1, 0, nullptr);
    State_AddExtra(mmc5ExRam, 1024, 0, "ERAM");
    State_AddExtra(&Mmc5PpuLink.splitControl, 1, 0, "SPLM");
    State_AddExtra(&Mmc5PpuLink.splitRowOffset, 1, 0, "SPLS");
    State_AddExtra(&Mmc5PpuLink.splitBank, 1, 0, "SPLP");
    // The banking modes, the IRQ counter and the multiplier operands, so that a state of
    // a game in another mode than the power-on one loads with its own banks.
    State_AddExtra(&mmc5.prgMode, 1, 0, "M5PM");
    State_AddExtra(&mmc5.chrMode, 1, 0, "M5CM");
    State_AddExtra(&mmc5.irqStatus, 1, 0, "M5IS");
    State_AddExtra(&mmc5.lineCounter, 1, 0, "M5LC");
    State_AddExtra(&mmc5.multiplicand, 1, 0, "M5MA");
    State_AddExtra(&mmc5.multiplier, 1, 0, "M5MB");

    for (int page = 0; page < 8; page++) {
        uint8_t bank = 0xFF;
        if (wramKiB == 8)
            bank = page < 4 ? 0 : 0xFF;
        else if (wramKiB == 16)
            bank = page < 4 ? 0 : 1;
        else if (wramKiB == 32)
            bank = page < 4 ? uint8_t(page) : 0xFF;
        mmc5.wramPageTable[page] = bank;
    }

    record->Power = Mmc5_Power;
    record->Close = Mmc5_Close;
    StateRestoreHook = Mmc5_RestoreState;
    if (battery && wramKiB > 0) {
        // Only the first 8 KiB of a 16 KiB board is battery-backed.
        record->SaveArea[0] = mmc5Wram;
        record->SaveSize[0] = wramKiB <= 16 ? 8192 : 32768;
    }

    const CartChrChip &chr = ChrChipSlots[CHIP_CHR_ROM];
    Mmc5PpuLink.exramMode = 0;
    Mmc5PpuLink.splitControl = 0;
    Mmc5PpuLink.splitRowOffset = 0;
    Mmc5PpuLink.splitBank = 0;
    Mmc5PpuLink.exram = mmc5ExRam;
    // The split and the extended attributes fetch whole 4 KiB banks of chip 0: a smaller
    // chip leaves them off (the renderer then takes the plain MMC5 path).
    Mmc5PpuLink.chr0 = chr.data && chr.size >= 4096 ? chr.data : nullptr;
    Mmc5PpuLink.chr0Mask4K = chr.size >= 4096 ? (chr.size >> 12) - 1 : 0;
    Mmc5PpuLink.present = 1;
    Mmc5_ResetSound();
}

// ---- Table rows ------------------------------------------------------------------------

void Mmc5_InitInes(BoardRecord *record)
{
    Mmc5_InitBoard(record, Mmc5_DetectWramSize(record->RomCrc32), record->Battery);
}

void Ekrom_Init(BoardRecord *record)
{
    Mmc5_InitBoard(record, 8, 1);
}

void Elrom_Init(BoardRecord *record)
{
    Mmc5_InitBoard(record, 0, 0);
}

void Etrom_Init(BoardRecord *record)
{
    Mmc5_InitBoard(record, 16, 1);
}

void Ewrom_Init(BoardRecord *record)
{
    Mmc5_InitBoard(record, 32, 1);
}
