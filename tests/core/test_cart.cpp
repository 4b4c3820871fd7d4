// Cartridge page maps: bank wrapping, empty and unmapped pages, writability, character
// and nametable mapping with their picture catch-ups, and a randomised bounds check.
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/cart.h"
#include "cpu/cpu.h"

namespace {

// A chip whose every byte says where it is: byte i holds i / 1024 in the low byte pattern
// plus a per-chip tag, so a read tells which 1 KiB of which chip is mapped.
struct TestChip {
    // Allocated at exactly the requested size, with no padding, so that a sanitizer notices the
    // first byte past the end.
    std::unique_ptr<uint8_t[]> data;
    uint32_t size;
    explicit TestChip(uint32_t bytes) : data(new uint8_t[bytes]), size(bytes)
    {
        // The tag is one byte, so it repeats after 256 KiB; the tests that compare tags use chips
        // of 64 KiB or less.
        for (uint32_t i = 0; i < bytes; i++)
            data[i] = uint8_t(i >> 10);
    }
};

class CartTest : public testing::Test {
protected:
    // The maps are globals that outlive a test, while its chips are locals freed when the test
    // body ends. Resetting on both sides gives a known start and drops the pointers to freed chips
    // before the next test.
    void SetUp() override
    {
        Cart_ResetMaps();
        activeChrPageMap = ChrPageMap;
    }
    void TearDown() override { Cart_ResetMaps(); }
};

// Which 1 KiB of the chip a CPU address shows (its fill byte).
uint8_t KiBAt(uint32_t address)
{
    return Cart_Read(address);
}

TEST_F(CartTest, ResetMapsShowsZerosEverywhereAndTakesNoWrites)
{
    // The chip is writable and mapped, and mirroring is locked on a single page, so each check
    // below fails if the reset leaves that piece of state behind.
    TestChip rom(32768);
    Cart_DefinePrgChip(0, rom.data.get(), rom.size, 1);
    Cart_MapPrg32K(0x8000, 0);
    Cart_SetMirroringExt(MIRROR_SINGLE_B, 1, nullptr);
    Cart_ResetMaps();

    for (uint32_t a = 0; a < 0x10000; a++) {
        // Writing before reading shows that the write was dropped, not merely that the page began
        // as zero.
        Cart_Write(a, 0xAA);
        ASSERT_EQ(Cart_Read(a), 0) << std::hex << a;
    }
    for (int page = 0; page < 8; page++)
        EXPECT_EQ(ChrPageMap[page], UnmappedPage);
    EXPECT_EQ(chrPageWritableMask, 0);
    EXPECT_EQ(PrgChipSlots[0].data, nullptr);
    // Nametables back on the console's own memory, vertical, writable, unlocked.
    EXPECT_EQ(NametableMap[0], NametableRam);
    EXPECT_EQ(NametableMap[1], NametableRam + 1024);
    EXPECT_EQ(NametableMap[2], NametableRam);
    EXPECT_EQ(NametableMap[3], NametableRam + 1024);
    EXPECT_EQ(nametableWritableMask, 0x0F);
    EXPECT_EQ(mirroringLock, 0);
    EXPECT_EQ(Cart_CpuBytePointer(0x8000), nullptr);
}

// One row of the bank table: a chip of chipSize bytes is mapped at $8000 by map with the given
// bank. The unit must equal the window size of map, because the test uses it both to walk the
// window and to find the first address after it.
struct PrgCase {
    const char *what;
    uint32_t chipSize;
    void (*map)(uint32_t address, int32_t bank);
    uint32_t unit;
    // Negative banks count back from the end of the chip.
    int32_t bank;
    uint8_t expectedKiB[32];                 // fill byte of each 1 KiB of the window
};

// clang-format off
const PrgCase PRG_CASES[] = {
    { "2 KiB chip as 8 KiB is seen four times", 2048, Cart_MapPrg8K, 8192, 0,
      { 0, 1, 0, 1, 0, 1, 0, 1 } },
    { "16 KiB chip, 8 KiB bank 3 is the second half", 16384, Cart_MapPrg8K, 8192, 3,
      { 8, 9, 10, 11, 12, 13, 14, 15 } },
    { "bank -1 is the last bank", 65536, Cart_MapPrg16K, 16384, -1,
      { 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63 } },
    { "bank -2 of 8 KiB", 32768, Cart_MapPrg8K, 8192, -2,
      { 16, 17, 18, 19, 20, 21, 22, 23 } },
    { "bank beyond the chip wraps", 32768, Cart_MapPrg16K, 16384, 5,
      { 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31 } },
    { "16 KiB chip as 32 KiB repeats", 16384, Cart_MapPrg32K, 32768, 7,
      { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
        0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 } },
    { "2 KiB chip mapped 4 KiB stays inside the chip", 2048, Cart_MapPrg4K, 4096, 1,
      { 0, 1, 0, 1 } },
    { "1 KiB chip repeats inside a 2 KiB page", 1024, Cart_MapPrg2K, 2048, 3,
      { 0, 0 } },
    { "24 KiB chip: 8 KiB bank 3 wraps to bank 0", 24576, Cart_MapPrg8K, 8192, 3,
      { 0, 1, 2, 3, 4, 5, 6, 7 } },
    { "24 KiB chip: 8 KiB bank -1 is the last", 24576, Cart_MapPrg8K, 8192, -1,
      { 16, 17, 18, 19, 20, 21, 22, 23 } },
};
// clang-format on

class PrgMapping : public CartTest, public testing::WithParamInterface<PrgCase> {};

// The bank wraps by the number of units in the chip, also when that is no power of two. A 16 KiB
// chip has two 8 KiB banks, so bank 3 becomes 1 and shows KiB 8-15. A 24 KiB chip has three, so
// bank 3 becomes 0 and bank -1 becomes 2, which starts at KiB 16. A chip smaller than the window
// repeats inside it.
TEST_P(PrgMapping, WindowShowsTheWrappedBank)
{
    const PrgCase &c = GetParam();
    TestChip rom(c.chipSize);
    Cart_DefinePrgChip(0, rom.data.get(), rom.size, 0);
    c.map(0x8000, c.bank);
    for (uint32_t k = 0; k < c.unit / 1024; k++)
        EXPECT_EQ(KiBAt(0x8000 + k * 1024), c.expectedKiB[k]) << c.what << ", KiB " << k;
    // Only the window changed.
    EXPECT_EQ(Cart_Read(0x7FFF), 0);
    // A 32 KiB window ends at $10000, where there is no next address to look at.
    if (0x8000 + c.unit < 0x10000) {
        EXPECT_EQ(Cart_Read(0x8000 + c.unit), 0);
    }
}

// Each row runs as a test of its own, so the maps are reset between rows.
INSTANTIATE_TEST_SUITE_P(Cart, PrgMapping, testing::ValuesIn(PRG_CASES));

TEST_F(CartTest, SlotWithoutDataEmptiesTheWindowToOpenBus)
{
    TestChip ram(8192);
    Cart_DefinePrgChip(1, ram.data.get(), ram.size, 1);
    // RAM is mapped here first so that the empty slot has something to replace. If the second call
    // left the window alone, the reads would return the chip's tags.
    Cart_MapPrgChip8K(1, 0x6000, 0);
    Cart_MapPrgChip8K(5, 0x6000, 0);         // slot 5 holds nothing
    // Differs from the zero of a reset page and from the chip's tags 0-7, so a read of $5A can
    // come from nowhere but the bus.
    cpuState.dataBus = 0x5A;
    // The odd step visits 29 addresses at varying offsets instead of hitting the same spot in each
    // page.
    for (uint32_t a = 0x6000; a < 0x8000; a += 0x123) {
        EXPECT_EQ(Cart_Read(a), 0x5A);
        EXPECT_EQ(Cart_ReadOrOpenBus(a), 0x5A);
        Cart_Write(a, 0x11);
    }
    // $11 is not among the tags 0-7, so a write that still reached the chip would show up here.
    for (uint32_t i = 0; i < ram.size; i++)
        ASSERT_EQ(ram.data[i], uint8_t(i >> 10));
}

// The last argument of Cart_DefinePrgChip decides writability, and it belongs to the slot, not to
// the address. Both writes use offset $123 of their chip, where the tag is 0, so the two results
// differ by that flag alone.
TEST_F(CartTest, WritesReachOnlyWritableSlots)
{
    TestChip rom(32768), ram(8192);
    Cart_DefinePrgChip(0, rom.data.get(), rom.size, 0);
    Cart_DefinePrgChip(1, ram.data.get(), ram.size, 1);
    Cart_MapPrg32K(0x8000, 0);
    Cart_MapPrgChip8K(1, 0x6000, 0);
    Cart_Write(0x8123, 0xEE);
    Cart_Write(0x6123, 0xEE);
    EXPECT_EQ(Cart_Read(0x8123), 0);
    EXPECT_EQ(Cart_Read(0x6123), 0xEE);
    EXPECT_EQ(ram.data[0x123], 0xEE);
    EXPECT_EQ(Cart_CpuBytePointer(0x6123), &ram.data[0x123]);
}

TEST_F(CartTest, WindowPastTheTopOfTheAddressSpaceIsCut)
{
    TestChip rom(65536);
    Cart_DefinePrgChip(0, rom.data.get(), rom.size, 0);
    // Bank 1 of 16 KiB starts at KiB 16. The first four KiB of it fit below $10000, so $F000 shows
    // 16 and $FFFF shows 19; the other twelve are dropped.
    Cart_MapPrg16K(0xF000, 1);               // only $F000-$FFFF exist: pages 30 and 31
    EXPECT_EQ(Cart_Read(0xF000), 16);
    EXPECT_EQ(Cart_Read(0xFFFF), 19);
    EXPECT_EQ(Cart_Read(0x0000), 0);         // nothing wrapped round to page 0
}

// ---- Character mapping ---------------------------------------------------------------

TEST_F(CartTest, ChrSlotWithoutDataChangesNothingAndDoesNotCatchUp)
{
    TestChip chr(8192);
    Cart_DefineChrChip(0, chr.data.get(), chr.size, 1);
    Cart_MapChr8K(0);
    uint8_t *before[8];
    std::memcpy(before, ChrPageMap, sizeof before);
    uint8_t maskBefore = chrPageWritableMask;
    // Sampled after the mapping above, which counts as a catch-up itself.
    uint32_t catchUps = cartCatchUpCount;

    // Empty character slots differ from empty program slots: the call is ignored and the old pages
    // stay, where a program window would turn to open bus.
    Cart_MapChrChip1K(7, 0x0400, 3);
    Cart_MapChrChip8K(9, 0);

    EXPECT_EQ(cartCatchUpCount, catchUps);
    EXPECT_EQ(std::memcmp(before, ChrPageMap, sizeof before), 0);
    EXPECT_EQ(chrPageWritableMask, maskBefore);
}

TEST_F(CartTest, ChrMappingCatchesUpFirstAndFollowsRamFlag)
{
    TestChip rom(16384), ram(8192);
    Cart_DefineChrChip(0, rom.data.get(), rom.size, 0);
    Cart_DefineChrChip(16, ram.data.get(), ram.size, 1);

    uint32_t catchUps = cartCatchUpCount;
    // Sets all eight writable bits, one per 1 KiB page, so that the ROM mappings below have bits
    // to clear.
    Cart_MapChrChip8K(16, 0);
    EXPECT_EQ(chrPageWritableMask, 0xFF);
    Cart_MapChr2K(0x0800, 5);                // ROM over pages 2-3, 5 & 7 = 5
    // Pages 2 and 3 lose their bits: $FF without $0C is $F3. The ROM pages hold KiB 10 and 11,
    // since 2 KiB bank 5 starts at 5 * 2.
    EXPECT_EQ(chrPageWritableMask, 0xF3);
    EXPECT_EQ(ChrPageMap[2][0], 10);
    EXPECT_EQ(ChrPageMap[3][0x3FF], 11);
    Cart_MapChr8K(1);
    EXPECT_EQ(chrPageWritableMask, 0x00);    // $2007 writes to ROM pattern pages ignored
    EXPECT_EQ(ChrPageMap[0][0], 8);
    // One catch-up for each of the three character mappings, whether the slot was RAM or ROM.
    EXPECT_EQ(cartCatchUpCount, catchUps + 3);

    catchUps = cartCatchUpCount;
    TestChip prg(32768);
    Cart_DefinePrgChip(0, prg.data.get(), prg.size, 0);
    Cart_MapPrg16K(0x8000, 1);
    EXPECT_EQ(cartCatchUpCount, catchUps);   // program changes never catch up
}

TEST_F(CartTest, ChrChipSmallerThanTheUnitStaysInside)
{
    // The two sizes take different paths. The 2 KiB chip fills whole 1 KiB pages and repeats in
    // pairs, so even pages show its first half and odd pages its second.
    TestChip small(2048), tiny(512);
    Cart_DefineChrChip(0, small.data.get(), small.size, 1);
    Cart_MapChr8K(-1);
    for (int page = 0; page < 8; page++)
        EXPECT_EQ(ChrPageMap[page], small.data.get() + (page & 1) * 1024);
    Cart_DefineChrChip(1, tiny.data.get(), tiny.size, 1);
    // A 512-byte chip cannot back a 1 KiB page. Pages 4-7 therefore fall back to the unmapped page
    // and lose their writable bits, although the slot was defined as writable.
    Cart_MapChrChip4K(1, 0x1000, 0);
    for (int page = 4; page < 8; page++) {
        EXPECT_EQ(ChrPageMap[page], UnmappedPage);
        EXPECT_FALSE(chrPageWritableMask & (1 << page));
    }
}

TEST_F(CartTest, CallerMemoryMapsAreWritable)
{
    std::vector<uint8_t> memory(16384);
    uint32_t catchUps = cartCatchUpCount;
    // Mapping caller memory as a whole does not catch up, while the banked call further down does.
    Cart_MapChrMemory8K(memory.data());
    EXPECT_EQ(cartCatchUpCount, catchUps);
    EXPECT_EQ(chrPageWritableMask, 0xFF);
    // No size is passed, so the bank cannot be wrapped: bank 9 starts at byte 9216 and the
    // caller's buffer has to reach that far. Address $1C00 selects page 7.
    Cart_MapChrMemoryBank1K(memory.data(), 0x1C00, 9);
    EXPECT_EQ(ChrPageMap[7], memory.data() + 9 * 1024);
    EXPECT_EQ(cartCatchUpCount, catchUps + 1);
}

// ---- Nametables ----------------------------------------------------------------------

TEST_F(CartTest, MirroringCodesArrangeThePages)
{
    // Each entry of halves says which KiB of the console's nametable memory one of the four
    // nametables shows.
    struct { int code; int halves[4]; } cases[] = {
        { 0, {0, 0, 1, 1} }, { 1, {0, 1, 0, 1} }, { 2, {0, 0, 0, 0} }, { 3, {1, 1, 1, 1} },
    };
    for (const auto &c : cases) {
        Cart_SetMirroring(c.code);
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(NametableMap[k], NametableRam + c.halves[k] * 1024) << c.code;
    }
}

TEST_F(CartTest, UnknownCodeKeepsPagesButMakesThemWritable)
{
    // Points all four nametables at the second KiB, so the pages that an unknown code must keep
    // differ from those after a reset.
    Cart_SetMirroring(MIRROR_SINGLE_B);
    // Puts the first KiB on page 2 as read-only, which clears bit 2: $0F becomes $0B.
    Cart_SetNametablePage(NametableRam, 0, 2);
    EXPECT_EQ(nametableWritableMask, 0x0B);
    Cart_SetMirroring(7);
    EXPECT_EQ(NametableMap[0], NametableRam + 1024);
    EXPECT_EQ(NametableMap[2], NametableRam);
    EXPECT_EQ(nametableWritableMask, 0x0F);
}

// The second argument of Cart_SetMirroringExt sets or clears the lock. While it is set,
// Cart_SetMirroring leaves the pages alone but still counts a catch-up, and the Ext call itself is
// not held back by it.
TEST_F(CartTest, LockKeepsPagesButStillCatchesUp)
{
    Cart_SetMirroringExt(MIRROR_HORIZONTAL, 1, nullptr);
    uint32_t catchUps = cartCatchUpCount;
    Cart_SetMirroring(MIRROR_VERTICAL);
    EXPECT_EQ(cartCatchUpCount, catchUps + 1);
    EXPECT_EQ(NametableMap[1], NametableRam);          // still horizontal
    Cart_SetMirroringExt(MIRROR_VERTICAL, 0, nullptr); // the loader's own call unlocks
    EXPECT_EQ(NametableMap[1], NametableRam + 1024);
}

TEST_F(CartTest, FourScreenUsesCallerMemoryForPagesTwoAndThree)
{
    std::vector<uint8_t> extra(2048);
    // Moves page 0 to the second KiB first, so the four-screen call has to put pages 0 and 1 back
    // on console memory and not just fill in 2 and 3.
    Cart_SetMirroring(MIRROR_SINGLE_B);
    Cart_SetMirroringExt(MIRROR_FOUR_SCREEN, 1, extra.data());
    EXPECT_EQ(NametableMap[0], NametableRam);
    EXPECT_EQ(NametableMap[1], NametableRam + 1024);
    EXPECT_EQ(NametableMap[2], extra.data());
    EXPECT_EQ(NametableMap[3], extra.data() + 1024);
    EXPECT_EQ(nametableWritableMask, 0x0F);
    EXPECT_EQ(mirroringLock, 1);
    Cart_SetMirroring(MIRROR_HORIZONTAL);              // a board's write: locked out
    EXPECT_EQ(NametableMap[2], extra.data());
}

// The arguments are the halves for pages 0-3 in order; 3 and 2 act as 1 and 0, so the pattern 1, 0
// repeats.
TEST_F(CartTest, SetNametablesPicksHalves)
{
    Cart_SetNametables(1, 0, 3, 2);                    // only bit 0 counts
    EXPECT_EQ(NametableMap[0], NametableRam + 1024);
    EXPECT_EQ(NametableMap[1], NametableRam);
    EXPECT_EQ(NametableMap[2], NametableRam + 1024);
    EXPECT_EQ(NametableMap[3], NametableRam);
}

// ---- Bounds under random use -----------------------------------------------------------

// Random chip sizes (powers of two, odd sizes, chips smaller than a page), random units,
// banks and addresses; after each mapping every CPU address and every pattern byte is
// read and written. The chips are allocated at their exact size, so the sanitizers catch
// any access past one; for power-of-two chips at least one unit large the byte must be
// exactly the masked bank's.
TEST_F(CartTest, RandomMappingsNeverLeaveTheChip)
{
    // The seed is fixed so that a failing round can be repeated.
    std::mt19937 random(20261226);
    auto pickSize = [&](void) -> uint32_t {
        switch (random() % 4) {
        case 0: return 1u << (random() % 21);                    // 1 B - 1 MiB
        case 1: return 1024u * (1 + random() % 300);             // whole KiB, any count
        case 2: return 1 + random() % 5000;                      // odd and tiny
        default: return 2048u << (random() % 8);
        }
    };
    // Ordered so that entry i maps 2048 << i bytes; the expected offset below relies on it.
    void (*const PRG_CHIP_MAPS[])(int, uint32_t, int32_t) = {
        Cart_MapPrgChip2K, Cart_MapPrgChip4K, Cart_MapPrgChip8K, Cart_MapPrgChip16K,
        Cart_MapPrgChip32K,
    };
    // The 8 KiB call takes no address, so it does not fit this table and is handled apart as unit
    // 3.
    void (*const CHR_CHIP_MAPS[])(int, uint32_t, int32_t) = {
        Cart_MapChrChip1K, Cart_MapChrChip2K, Cart_MapChrChip4K,
    };
    // A third of the banks are small, a third are -1 to -64, and the rest are any 32-bit value, so
    // the wrap meets both signs and extremes.
    auto pickBank = [&](void) -> int32_t {
        switch (random() % 3) {
        case 0: return int32_t(random() % 64);
        case 1: return -int32_t(random() % 64) - 1;
        default: return int32_t(random());
        }
    };

    for (int round = 0; round < 150; round++) {
        TestChip prg(pickSize()), chr(pickSize());
        // The maps still point at the chips of the previous round, which were freed when it ended,
        // so they are reset before the new ones are defined.
        Cart_ResetMaps();
        Cart_DefinePrgChip(3, prg.data.get(), prg.size, 1);
        Cart_DefineChrChip(3, chr.data.get(), chr.size, 1);
        // Six mappings in a row let windows of different units overlap before the sweep.
        for (int m = 0; m < 6; m++) {
            int unit = int(random() % 5);
            int32_t bank = pickBank();
            uint32_t address = random() & 0xFFFF;
            PRG_CHIP_MAPS[unit](3, address, bank);
            uint32_t unitBytes = 2048u << unit;
            // Elsewhere the wrap is no simple mask, or the chip repeats inside the window, so
            // those cases rely on the sweep alone.
            if (prg.size >= unitBytes && (prg.size & (prg.size - 1)) == 0) {
                uint32_t mask = prg.size / unitBytes - 1;
                // A window starts at its address rounded down to 2 KiB: $8A34 gives $8800. That
                // page exists even when the rest of the window runs past $FFFF.
                uint32_t first = (address & 0xFFFF) & ~0x7FFu;
                // The unsigned conversion lets negative banks wrap too. With a 64 KiB chip and 8
                // KiB units the mask is 7, so bank -1 becomes 7 and the offset 57344.
                uint32_t expect = (uint32_t(bank) & mask) * unitBytes;
                ASSERT_EQ(Cart_CpuBytePointer(first), prg.data.get() + expect)
                    << "size " << prg.size << " unit " << unitBytes << " bank " << bank;
            }
            int chrUnit = int(random() % 4);
            if (chrUnit == 3)
                Cart_MapChrChip8K(3, pickBank());
            else
                CHR_CHIP_MAPS[chrUnit](3, random() & 0x1FFF, pickBank());
        }
        for (uint32_t a = 0; a < 0x10000; a++) {
            Cart_Write(a, uint8_t(a));
            (void)Cart_Read(a);
        }
        // Goes through the page pointers directly, so the test has to respect the writable bits
        // itself before it stores anything.
        for (uint32_t a = 0; a < 0x2000; a++) {
            uint8_t *page = ChrPageMap[a >> 10];
            if (chrPageWritableMask & (1u << (a >> 10)))
                page[a & 0x3FF] = uint8_t(a);
            (void)page[a & 0x3FF];
        }
        // This page is shared by unmapped character pages, so one stray write would appear in
        // every place that shows it.
        for (uint8_t byte : UnmappedPage)
            ASSERT_EQ(byte, 0) << "a write reached the unmapped page";
    }
}

} // namespace
