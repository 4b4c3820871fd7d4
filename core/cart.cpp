// Cartridge memory mapping: chip slots, the program, pattern and nametable page maps,
// and the cartridge bus handlers.
//
// Every mapping is built from whole pages of the chip (2 KiB for program pages, 1 KiB for
// pattern pages): page i of a window of unit U at bank b shows page (b x U/page + i) of
// the chip, wrapped at the chip's real page count. For a power-of-two chip of at least
// the unit that is exactly "bank AND mask, times U" (a negative bank counts from the last
// bank); a smaller chip is seen repeated, and no page ever reaches past the chip's end.
#include "core/cart.h"

#include <cstring>

#include "core/ppu/ppu.h"
#include "cpu/cpu.h"

CartPrgChip PrgChipSlots[CART_CHIP_SLOTS];
CartChrChip ChrChipSlots[CART_CHIP_SLOTS];

uint8_t UnmappedPage[2048];
uint8_t NametableRam[2048];

// clang-format off
#define CART_UNMAPPED_CPU_PAGE { UnmappedPage, 0x7FF, 0 }
#define CART_UNMAPPED_CPU_PAGES4                                                       \
    CART_UNMAPPED_CPU_PAGE, CART_UNMAPPED_CPU_PAGE, CART_UNMAPPED_CPU_PAGE,            \
    CART_UNMAPPED_CPU_PAGE
CartCpuPage CpuPageMap[32] = {
    CART_UNMAPPED_CPU_PAGES4, CART_UNMAPPED_CPU_PAGES4, CART_UNMAPPED_CPU_PAGES4,
    CART_UNMAPPED_CPU_PAGES4, CART_UNMAPPED_CPU_PAGES4, CART_UNMAPPED_CPU_PAGES4,
    CART_UNMAPPED_CPU_PAGES4, CART_UNMAPPED_CPU_PAGES4,
};
#undef CART_UNMAPPED_CPU_PAGES4
#undef CART_UNMAPPED_CPU_PAGE
uintptr_t CpuPageBias[32];

// Sets CPU page index and its biased address. Games write their bank registers far more
// often than they change a bank: a page set to what it shows already changes nothing.
static void Cart_SetCpuPage(uint32_t index, const CartCpuPage &page)
{
    uintptr_t bias = (page.base && page.mask == 0x7FF)
                         ? reinterpret_cast<uintptr_t>(page.base) - index * 2048
                         : 0;
    CartCpuPage &old = CpuPageMap[index];
    if (old.base == page.base && old.mask == page.mask && old.writable == page.writable &&
        CpuPageBias[index] == bias)
        return;
    busMapGeneration++;
    old = page;
    CpuPageBias[index] = bias;
    Bus_CartPageChanged(index);
}

uint8_t *ChrPageMap[8] = {
    UnmappedPage, UnmappedPage, UnmappedPage, UnmappedPage,
    UnmappedPage, UnmappedPage, UnmappedPage, UnmappedPage,
};
uint8_t *GameGenieChrPageMap[8] = {
    UnmappedPage, UnmappedPage, UnmappedPage, UnmappedPage,
    UnmappedPage, UnmappedPage, UnmappedPage, UnmappedPage,
};
uint8_t *NametableMap[4] = {
    NametableRam, NametableRam + 1024, NametableRam, NametableRam + 1024,
};
// clang-format on
uint8_t **activeChrPageMap = ChrPageMap;
uint8_t chrPageWritableMask;
uint8_t nametableWritableMask = 0x0F;
int32_t mirroringLock;
uint32_t cartCatchUpCount;

// Every character and nametable change lets the picture unit draw what is due first.
static void Cart_CatchUp(void)
{
    cartCatchUpCount++;
    Ppu_CatchUp();
}

// ---- Chips ---------------------------------------------------------------------------

// (size >> shift) - 1 on the unsigned size, as boards expect to read it.
static uint32_t Cart_SizeMask(uint32_t size, int shift)
{
    return (size >> shift) - 1u;
}

uint32_t cartPrgChipSerial;

void Cart_DefinePrgChip(int slot, uint8_t *data, uint32_t size, int writable)
{
    cartPrgChipSerial++;
    if (slot < 0 || slot >= CART_CHIP_SLOTS)
        return;
    CartPrgChip &chip = PrgChipSlots[slot];
    if (!data || size == 0) {
        chip = CartPrgChip{};
        return;
    }
    chip.data = data;
    chip.size = size;
    chip.mask2K = Cart_SizeMask(size, 11);
    chip.mask4K = Cart_SizeMask(size, 12);
    chip.mask8K = Cart_SizeMask(size, 13);
    chip.mask16K = Cart_SizeMask(size, 14);
    chip.mask32K = Cart_SizeMask(size, 15);
    chip.writable = writable != 0;
}

void Cart_DefineChrChip(int slot, uint8_t *data, uint32_t size, int isRam)
{
    if (slot < 0 || slot >= CART_CHIP_SLOTS)
        return;
    CartChrChip &chip = ChrChipSlots[slot];
    if (!data || size == 0) {
        chip = CartChrChip{};
        return;
    }
    chip.data = data;
    chip.size = size;
    chip.mask1K = Cart_SizeMask(size, 10);
    chip.mask2K = Cart_SizeMask(size, 11);
    chip.mask4K = Cart_SizeMask(size, 12);
    chip.mask8K = Cart_SizeMask(size, 13);
    chip.isRam = isRam != 0;
}

// The chip page shown by window page `index` of bank `bank` in windows of `pagesPerUnit`
// pages, for a chip of `count` pages (count > 0): a power-of-two count masks (so
// negative banks count from the end), any other count wraps by floor modulo.
static uint32_t Cart_WrapPage(int32_t bank, uint32_t pagesPerUnit, uint32_t index,
                              uint32_t count)
{
    int64_t page = int64_t(bank) * int64_t(pagesPerUnit) + int64_t(index);
    if ((count & (count - 1)) == 0)
        return uint32_t(uint64_t(page) & (count - 1));
    int64_t wrapped = page % int64_t(count);
    if (wrapped < 0)
        wrapped += count;
    return uint32_t(wrapped);
}

// The largest power of two not above value (value > 0).
static uint32_t Cart_FloorPow2(uint32_t value)
{
    uint32_t result = 1;
    while (result <= value / 2)
        result <<= 1;
    return result;
}

void Cart_ResetMaps(void)
{
    for (int i = 0; i < 32; i++)
        Cart_SetCpuPage(uint32_t(i), CartCpuPage{UnmappedPage, 0x7FF, 0});
    for (int j = 0; j < 8; j++) {
        ChrPageMap[j] = UnmappedPage;
        GameGenieChrPageMap[j] = UnmappedPage;
        Mmc5PpuLink.spritePatternMap[j] = UnmappedPage;
        Mmc5PpuLink.backgroundPatternMap[j] = UnmappedPage;
    }
    chrPageWritableMask = 0;
    for (int slot = 0; slot < CART_CHIP_SLOTS; slot++) {
        PrgChipSlots[slot] = CartPrgChip{};
        ChrChipSlots[slot] = CartChrChip{};
    }
    // The previous game's nametable memory (four-screen RAM, a board's ExRAM) is freed
    // after this: nothing may keep pointing there.
    NametableMap[0] = NametableRam;
    NametableMap[1] = NametableRam + 1024;
    NametableMap[2] = NametableRam;
    NametableMap[3] = NametableRam + 1024;
    nametableWritableMask = 0x0F;
    mirroringLock = 0;
}

uint8_t *Cart_CpuBytePointer(uint32_t address)
{
    const CartCpuPage &page = CpuPageMap[(address >> 11) & 31];
    if (!page.base || page.base == UnmappedPage)
        return nullptr;
    return page.base + (address & page.mask);
}

// ---- Bus handlers ----------------------------------------------------------------------

uint8_t Cart_Read(uint32_t address)
{
    return Cart_ReadDirect(address);
}

void Cart_Write(uint32_t address, uint8_t value)
{
    const CartCpuPage &page = CpuPageMap[(address >> 11) & 31];
    if (page.writable && page.base)
        page.base[address & page.mask] = value;
}

uint8_t Cart_ReadOrOpenBus(uint32_t address)
{
    return Cart_Read(address);
}

// ---- Program mapping -------------------------------------------------------------------

// The usual bank switch: a window of a power-of-two chip at least as large, inside the
// processor's space. Its pages lie side by side in the chip, so they share one biased
// address; the whole window is compared, stored and told to the bus at once.
static bool Cart_MapPrgWindowWhole(const CartPrgChip &chip, uint32_t first, int32_t bank,
                                   uint32_t unitPages)
{
    const uint32_t chipPages = chip.size >> 11;
    if (chipPages < unitPages || (chipPages & (chipPages - 1)) != 0 || first + unitPages > 32)
        return false;
    uint8_t *base = chip.data + size_t(Cart_WrapPage(bank, unitPages, 0, chipPages)) * 2048;
    const uintptr_t bias = reinterpret_cast<uintptr_t>(base) - first * 2048;
    const uint8_t writable = uint8_t(chip.writable);
    bool same = true;
    for (uint32_t i = 0; i < unitPages; i++) {
        const CartCpuPage &old = CpuPageMap[first + i];
        same = same && old.base == base + i * 2048 && old.mask == 0x7FF &&
               old.writable == writable && CpuPageBias[first + i] == bias;
    }
    if (same)
        return true;
    busMapGeneration++;
    for (uint32_t i = 0; i < unitPages; i++) {
        CpuPageMap[first + i] = CartCpuPage{base + i * 2048, 0x7FF, writable};
        CpuPageBias[first + i] = bias;
    }
    Bus_CartPagesChanged(first, unitPages);
    return true;
}

static void Cart_MapPrgWindow(int slot, uint32_t address, int32_t bank, uint32_t unitPages)
{
    uint32_t first = (address & 0xFFFF) >> 11;
    const CartPrgChip *chip = (slot >= 0 && slot < CART_CHIP_SLOTS) ? &PrgChipSlots[slot]
                                                                     : nullptr;
    if (chip && chip->data && Cart_MapPrgWindowWhole(*chip, first, bank, unitPages))
        return;
    for (uint32_t i = 0; i < unitPages && first + i < 32; i++) {
        if (!chip || !chip->data) {
            Cart_SetCpuPage(first + i, CartCpuPage{nullptr, 0x7FF, 0});
            continue;
        }
        uint32_t chipPages = chip->size >> 11;
        if (chipPages == 0) {
            // Smaller than one page: the chip repeats inside the page.
            Cart_SetCpuPage(first + i, CartCpuPage{chip->data, Cart_FloorPow2(chip->size) - 1,
                                                   uint8_t(chip->writable)});
            continue;
        }
        uint32_t chipPage = Cart_WrapPage(bank, unitPages, i, chipPages);
        Cart_SetCpuPage(first + i, CartCpuPage{chip->data + size_t(chipPage) * 2048, 0x7FF,
                                               uint8_t(chip->writable)});
    }
}

void Cart_MapPrgChip2K(int slot, uint32_t address, int32_t bank)
{
    Cart_MapPrgWindow(slot, address, bank, 1);
}

void Cart_MapPrgChip4K(int slot, uint32_t address, int32_t bank)
{
    Cart_MapPrgWindow(slot, address, bank, 2);
}

void Cart_MapPrgChip8K(int slot, uint32_t address, int32_t bank)
{
    Cart_MapPrgWindow(slot, address, bank, 4);
}

void Cart_MapPrgChip16K(int slot, uint32_t address, int32_t bank)
{
    Cart_MapPrgWindow(slot, address, bank, 8);
}

void Cart_MapPrgChip32K(int slot, uint32_t address, int32_t bank)
{
    Cart_MapPrgWindow(slot, address, bank, 16);
}

void Cart_MapPrg2K(uint32_t address, int32_t bank)
{
    Cart_MapPrgWindow(0, address, bank, 1);
}

void Cart_MapPrg4K(uint32_t address, int32_t bank)
{
    Cart_MapPrgWindow(0, address, bank, 2);
}

void Cart_MapPrg8K(uint32_t address, int32_t bank)
{
    Cart_MapPrgWindow(0, address, bank, 4);
}

void Cart_MapPrg16K(uint32_t address, int32_t bank)
{
    Cart_MapPrgWindow(0, address, bank, 8);
}

void Cart_MapPrg32K(uint32_t address, int32_t bank)
{
    Cart_MapPrgWindow(0, address, bank, 16);
}

// ---- Character mapping -----------------------------------------------------------------

static void Cart_MapChrWindow(int slot, uint32_t address, int32_t bank, uint32_t unitPages)
{
    if (slot < 0 || slot >= CART_CHIP_SLOTS || !ChrChipSlots[slot].data)
        return;
    const CartChrChip &chip = ChrChipSlots[slot];
    Cart_CatchUp();
    uint32_t first = (address & 0x1FFF) >> 10;
    uint32_t chipPages = chip.size >> 10;
    for (uint32_t i = 0; i < unitPages && first + i < 8; i++) {
        uint32_t bit = 1u << (first + i);
        if (chipPages == 0) {
            // A chip smaller than a pattern page cannot be shown without reading past
            // it: the page shows zeros and takes no writes.
            activeChrPageMap[first + i] = UnmappedPage;
            chrPageWritableMask = uint8_t(chrPageWritableMask & ~bit);
            continue;
        }
        uint32_t chipPage = Cart_WrapPage(bank, unitPages, i, chipPages);
        activeChrPageMap[first + i] = chip.data + size_t(chipPage) * 1024;
        if (chip.isRam)
            chrPageWritableMask = uint8_t(chrPageWritableMask | bit);
        else
            chrPageWritableMask = uint8_t(chrPageWritableMask & ~bit);
    }
}

void Cart_MapChrChip1K(int slot, uint32_t address, int32_t bank)
{
    Cart_MapChrWindow(slot, address, bank, 1);
}

void Cart_MapChrChip2K(int slot, uint32_t address, int32_t bank)
{
    Cart_MapChrWindow(slot, address, bank, 2);
}

void Cart_MapChrChip4K(int slot, uint32_t address, int32_t bank)
{
    Cart_MapChrWindow(slot, address, bank, 4);
}

void Cart_MapChrChip8K(int slot, int32_t bank)
{
    Cart_MapChrWindow(slot, 0, bank, 8);
}

void Cart_MapChr1K(uint32_t address, int32_t bank)
{
    Cart_MapChrWindow(0, address, bank, 1);
}

void Cart_MapChr2K(uint32_t address, int32_t bank)
{
    Cart_MapChrWindow(0, address, bank, 2);
}

void Cart_MapChr4K(uint32_t address, int32_t bank)
{
    Cart_MapChrWindow(0, address, bank, 4);
}

void Cart_MapChr8K(int32_t bank)
{
    Cart_MapChrWindow(0, 0, bank, 8);
}

static void Cart_MapChrMemoryWindow(uint8_t *memory, uint32_t address, uint32_t offset,
                                    uint32_t unitPages)
{
    if (!memory)
        return;
    uint32_t first = (address & 0x1FFF) >> 10;
    for (uint32_t i = 0; i < unitPages && first + i < 8; i++) {
        activeChrPageMap[first + i] = memory + size_t(offset) + size_t(i) * 1024;
        chrPageWritableMask = uint8_t(chrPageWritableMask | (1u << (first + i)));
    }
}

// The caller's memory holds the bank; a negative bank would point before it.
static uint32_t Cart_MemoryBankOffset(int32_t bank, uint32_t unit)
{
    return bank < 0 ? 0 : uint32_t(bank) * unit;
}

void Cart_MapChrMemory8K(uint8_t *memory)
{
    Cart_MapChrMemoryWindow(memory, 0, 0, 8);
}

void Cart_MapChrMemory4K(uint32_t address, uint8_t *memory)
{
    Cart_MapChrMemoryWindow(memory, address, 0, 4);
}

void Cart_MapChrMemoryBank1K(uint8_t *memory, uint32_t address, int32_t bank)
{
    Cart_CatchUp();
    Cart_MapChrMemoryWindow(memory, address, Cart_MemoryBankOffset(bank, 1024), 1);
}

void Cart_MapChrMemoryBank2K(uint8_t *memory, uint32_t address, int32_t bank)
{
    Cart_CatchUp();
    Cart_MapChrMemoryWindow(memory, address, Cart_MemoryBankOffset(bank, 2048), 2);
}

void Cart_MapChrMemoryBank4K(uint8_t *memory, uint32_t address, int32_t bank)
{
    Cart_CatchUp();
    Cart_MapChrMemoryWindow(memory, address, Cart_MemoryBankOffset(bank, 4096), 4);
}

void Cart_MapChrMemoryBank8K(uint8_t *memory, int32_t bank)
{
    Cart_CatchUp();
    Cart_MapChrMemoryWindow(memory, 0, Cart_MemoryBankOffset(bank, 8192), 8);
}

// ---- Nametables ------------------------------------------------------------------------

void Cart_SetNametablePage(uint8_t *memory, int writable, int index)
{
    Cart_CatchUp();
    index &= 3;
    NametableMap[index] = memory ? memory : NametableRam;
    if (writable)
        nametableWritableMask = uint8_t(nametableWritableMask | (1u << index));
    else
        nametableWritableMask = uint8_t(nametableWritableMask & ~(1u << index));
}

void Cart_SetNametables(int a, int b, int c, int d)
{
    Cart_CatchUp();
    NametableMap[0] = NametableRam + (a & 1) * 1024;
    NametableMap[1] = NametableRam + (b & 1) * 1024;
    NametableMap[2] = NametableRam + (c & 1) * 1024;
    NametableMap[3] = NametableRam + (d & 1) * 1024;
}

// clang-format off
static const uint8_t MIRRORING_HALVES[4][4] = {
    { 0, 0, 1, 1 },                          // horizontal
    { 0, 1, 0, 1 },                          // vertical
    { 0, 0, 0, 0 },                          // one-screen A
    { 1, 1, 1, 1 },                          // one-screen B
};
// clang-format on

void Cart_SetMirroring(int code)
{
    Cart_CatchUp();
    if (mirroringLock)
        return;
    if (code >= 0 && code < 4) {
        for (int k = 0; k < 4; k++)
            NametableMap[k] = NametableRam + MIRRORING_HALVES[code][k] * 1024;
    }
    nametableWritableMask = 0x0F;
}

void Cart_SetMirroringExt(int code, int lock, uint8_t *memory)
{
    if (code < 4) {
        mirroringLock = 0;
        Cart_SetMirroring(code);
    } else {
        NametableMap[0] = NametableRam;
        NametableMap[1] = NametableRam + 1024;
        NametableMap[2] = memory ? memory : NametableRam;
        NametableMap[3] = memory ? memory + 1024 : NametableRam + 1024;
        nametableWritableMask = 0x0F;
    }
    mirroringLock = lock != 0;
}
