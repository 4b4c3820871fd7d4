/*
 * Keeps the read and write handler of each CPU address and derives from them, per 256-byte page, a
 * bias that lets the fast loop reach memory without a call. Installing handlers updates the live
 * or shadow table, then works the biases of the touched pages out again from the live tables. Bank
 * switches leave the handlers alone, so they only copy new cartridge biases, relying on the page
 * kinds recorded at the last refresh. Shadowing diverts installs above $7FFF until
 * Bus_CommitShadow copies them over.
 */
#include "cpu/bus.h"

#include <cstring>

#include "core/files/bytes.h"
#include "core/cart.h"
#include "cpu/cpu.h"

ReadHandler BusReadTable[0x10000];
uint32_t busMapGeneration;
WriteHandler BusWriteTable[0x10000];
BusShadowTables busShadow;
uint8_t InternalRam[0x800];
int32_t debugPeekActive;
uintptr_t BusDirectReadBias[256];
uintptr_t BusDirectWriteBias[256];

// What serves each page's reads: one of these for all its 256 addresses, or neither.
enum { BUS_PAGE_HANDLERS, BUS_PAGE_CART, BUS_PAGE_RAM, BUS_PAGE_PLAIN };
// Zero is BUS_PAGE_HANDLERS, so a page not yet examined goes through its handlers.
static uint8_t busPageKind[256];
// The plain-memory handlers installed on each page by Bus_MapPlainReader / Writer, with
// their biases; null once something else is installed there.
static ReadHandler busPlainReader[256];
static uintptr_t busPlainReadBias[256];
static WriteHandler busPlainWriter[256];
static uintptr_t busPlainWriteBias[256];
// Whether all eight pages of a 2 KiB cartridge page are served by Cart_Read.
static bool busCartPageWhole[32];

constexpr int32_t SHADOW_BASE = 0x8000;
constexpr int32_t SHADOW_ENTRIES = 0x8000;

void Bus_MapReader(int32_t first, int32_t last, ReadHandler handler)
{
    if (!handler)
        handler = Bus_OpenBusRead;
    if (first < 0)
        first = 0;
    if (last > 0xFFFF)
        last = 0xFFFF;
    busMapGeneration++;
    // The index is signed because a range starting at 0 ends the loop at -1.
    for (int32_t address = last; address >= first; address--) {
        if (busShadow.active && address >= SHADOW_BASE)
            busShadow.read[address - SHADOW_BASE] = handler;
        else
            BusReadTable[address] = handler;
    }
    if (first > last)
        return;
    // This must precede the refresh, or a page could be matched against a plain mapping that has
    // just been replaced.
    for (int32_t page = first >> 8; page <= (last >> 8); page++)
        busPlainReader[page] = nullptr;
    Bus_RefreshDirectReads(uint32_t(first) >> 8, uint32_t(last) >> 8);
}

// The bias of page of a plain mapping, or 0 where the mapping cannot be read page by page.
static uintptr_t Bus_PlainBias(int32_t first, uint32_t page, uint8_t *base, uint32_t mask)
{
    if (!base || (first & 0xFF) != 0 || ((mask + 1) & 0xFF) != 0 || page >= 0x80)
        return 0;
    // With first $6000, mask $7FF and page $69, the offset is $900 & $7FF = $100. The bias is then
    // base + $100 - $6900, so address $6912 lands on base + $112, as the handler's own formula
    // gives.
    uint32_t offset = ((page << 8) - uint32_t(first)) & mask;
    return reinterpret_cast<uintptr_t>(base + offset) - (page << 8);
}

void Bus_MapPlainReader(int32_t first, int32_t last, ReadHandler handler, uint8_t *base,
                        uint32_t mask)
{
    // Bus_MapReader clears the page's plain record, so the record is written after it and the
    // biases are then refreshed a second time.
    Bus_MapReader(first, last, handler);
    if (first < 0 || last > 0x7FFF || first > last || !handler)
        return;
    for (int32_t page = first >> 8; page <= (last >> 8); page++) {
        uintptr_t bias = Bus_PlainBias(first, uint32_t(page), base, mask);
        busPlainReader[page] = bias ? handler : nullptr;
        busPlainReadBias[page] = bias;
    }
    Bus_RefreshDirectReads(uint32_t(first) >> 8, uint32_t(last) >> 8);
}

// Whether every write handler of the page stores into internal RAM at address & $7FF:
// the mirrors' handler, or (in the first 2 KiB, where the address needs no mask) either.
static bool Bus_PageWritesRam(uint32_t page)
{
    const WriteHandler *handlers = &BusWriteTable[page << 8];
    for (uint32_t i = 0; i < 256; i++) {
        if (handlers[i] != Ram_WriteMirror && !(page < 8 && handlers[i] == Ram_Write))
            return false;
    }
    return true;
}

// Gives a page a direct write bias only when all 256 of its handlers agree; a single foreign
// handler, such as one hooked onto one address, sends the whole page back to calls.
static void Bus_RefreshDirectWrites(uint32_t firstPage, uint32_t lastPage)
{
    for (uint32_t page = firstPage; page <= lastPage && page < 256; page++) {
        WriteHandler plain = busPlainWriter[page];
        const WriteHandler *handlers = &BusWriteTable[page << 8];
        bool whole = plain != nullptr;
        for (uint32_t i = 0; i < 256 && whole; i++)
            whole = handlers[i] == plain;
        uintptr_t bias = whole ? busPlainWriteBias[page] : 0;
        // For page $0A the subtracted part is $0800, so a write to $0A34 stores into
        // InternalRam[$234], just as masking with $7FF would.
        if (!plain && page < 0x80 && Bus_PageWritesRam(page))
            bias = reinterpret_cast<uintptr_t>(InternalRam) - ((page << 8) & 0xF800);
        BusDirectWriteBias[page] = bias;
    }
}

void Bus_MapPlainWriter(int32_t first, int32_t last, WriteHandler handler, uint8_t *base,
                        uint32_t mask)
{
    Bus_MapWriter(first, last, handler);
    if (first < 0 || last > 0x7FFF || first > last || !handler)
        return;
    for (int32_t page = first >> 8; page <= (last >> 8); page++) {
        uintptr_t bias = Bus_PlainBias(first, uint32_t(page), base, mask);
        busPlainWriter[page] = bias ? handler : nullptr;
        busPlainWriteBias[page] = bias;
    }
    Bus_RefreshDirectWrites(uint32_t(first) >> 8, uint32_t(last) >> 8);
}

static void Bus_SetDirectRead(uint32_t page)
{
    uintptr_t bias = 0;
    // Cartridge biases are kept per 2 KiB, eight of these pages, hence the shift by 3. A cartridge
    // bias of 0 passes through and leaves the page to its handler.
    if (busPageKind[page] == BUS_PAGE_CART)
        bias = CpuPageBias[page >> 3];
    else if (busPageKind[page] == BUS_PAGE_RAM)  // both RAM handlers read InternalRam[a & $7FF]
        bias = reinterpret_cast<uintptr_t>(InternalRam) - ((page << 8) & 0xF800);
    else if (busPageKind[page] == BUS_PAGE_PLAIN)
        bias = busPlainReadBias[page];
    BusDirectReadBias[page] = bias;
}

// The first handler of a page proposes its kind and the other 255 must confirm it. Plain and
// mirror RAM handlers may mix, as both reach the same byte below $2000.
void Bus_RefreshDirectReads(uint32_t firstPage, uint32_t lastPage)
{
    for (uint32_t page = firstPage; page <= lastPage && page < 256; page++) {
        const ReadHandler *handlers = &BusReadTable[page << 8];
        uint8_t kind = BUS_PAGE_HANDLERS;
        if (handlers[0] == Cart_Read)
            kind = BUS_PAGE_CART;
        else if (page < 0x20 && (handlers[0] == Ram_Read || handlers[0] == Ram_ReadMirror))
            kind = BUS_PAGE_RAM;
        else if (busPlainReader[page] && handlers[0] == busPlainReader[page])
            kind = BUS_PAGE_PLAIN;
        for (uint32_t i = 1; i < 256 && kind != BUS_PAGE_HANDLERS; i++) {
            bool same = kind == BUS_PAGE_CART    ? handlers[i] == Cart_Read
                        : kind == BUS_PAGE_PLAIN ? handlers[i] == busPlainReader[page]
                                                 : (handlers[i] == Ram_Read ||
                                                    handlers[i] == Ram_ReadMirror);
            if (!same)
                kind = BUS_PAGE_HANDLERS;
        }
        busPageKind[page] = kind;
        Bus_SetDirectRead(page);
    }
    // Each 2 KiB group touched is judged over all eight of its pages, including those outside the
    // given range, whose kinds still stand from earlier refreshes.
    const uint32_t lastIndex = (lastPage > 0xFF ? 0xFFu : lastPage) >> 3;
    for (uint32_t index = (firstPage & 0xFF) >> 3; index <= lastIndex; index++) {
        bool whole = true;
        for (uint32_t page = index * 8; page < index * 8 + 8; page++)
            whole = whole && busPageKind[page] == BUS_PAGE_CART;
        busCartPageWhole[index] = whole;
    }
}

void Bus_CartPageChanged(uint32_t index)
{
    index &= 31;
    if (busCartPageWhole[index]) {
        // Games switch banks many times a frame: the common case in eight stores.
        uintptr_t bias = CpuPageBias[index];
        for (uint32_t page = index * 8; page < index * 8 + 8; page++)
            BusDirectReadBias[page] = bias;
        return;
    }
    // In a mixed group, pages with other handlers must keep their own bias, so each is set by its
    // recorded kind.
    for (uint32_t page = index * 8; page < index * 8 + 8; page++)
        Bus_SetDirectRead(page);
}

void Bus_CartPagesChanged(uint32_t first, uint32_t count)
{
    bool whole = true;
    for (uint32_t index = first; index < first + count; index++)
        whole = whole && busCartPageWhole[index];
    // One mixed group is enough to send the whole range down the slower path, where every group
    // reads its own CpuPageBias.
    if (!whole) {
        for (uint32_t index = first; index < first + count; index++)
            Bus_CartPageChanged(index);
        return;
    }
    const uintptr_t bias = CpuPageBias[first];
    for (uint32_t page = first * 8; page < (first + count) * 8; page++)
        BusDirectReadBias[page] = bias;
}

void Bus_MapWriter(int32_t first, int32_t last, WriteHandler handler)
{
    if (!handler)
        handler = Bus_IgnoreWrite;
    if (first < 0)
        first = 0;
    if (last > 0xFFFF)
        last = 0xFFFF;
    busMapGeneration++;
    for (int32_t address = last; address >= first; address--) {
        if (busShadow.active && address >= SHADOW_BASE)
            busShadow.write[address - SHADOW_BASE] = handler;
        else
            BusWriteTable[address] = handler;
    }
    if (first > last)
        return;
    for (int32_t page = first >> 8; page <= (last >> 8); page++)
        busPlainWriter[page] = nullptr;
    Bus_RefreshDirectWrites(uint32_t(first) >> 8, uint32_t(last) >> 8);
}

// Reading through the shadow lets a component that wraps an existing handler find the one
// installed during shadowing, not the live one it will replace.
ReadHandler Bus_GetReader(uint32_t address)
{
    address &= 0xFFFF;
    if (busShadow.active && address >= uint32_t(SHADOW_BASE))
        return busShadow.read[address - SHADOW_BASE];
    return BusReadTable[address];
}

WriteHandler Bus_GetWriter(uint32_t address)
{
    address &= 0xFFFF;
    if (busShadow.active && address >= uint32_t(SHADOW_BASE))
        return busShadow.write[address - SHADOW_BASE];
    return BusWriteTable[address];
}

int Bus_BeginShadow(void)
{
    // A second call keeps the tables already collecting, with whatever has been installed in them.
    if (busShadow.active)
        return 1;
    ReadHandler *read = (ReadHandler *)Mem_Alloc(SHADOW_ENTRIES * sizeof(ReadHandler));
    if (!read)
        return 0;
    WriteHandler *write = (WriteHandler *)Mem_Alloc(SHADOW_ENTRIES * sizeof(WriteHandler));
    if (!write) {
        Mem_Free(read);
        return 0;
    }
    // Start from the live handlers: an entry nothing is installed over during shadowing
    // must not commit garbage into the live table.
    std::memcpy(read, &BusReadTable[SHADOW_BASE], SHADOW_ENTRIES * sizeof(ReadHandler));
    std::memcpy(write, &BusWriteTable[SHADOW_BASE], SHADOW_ENTRIES * sizeof(WriteHandler));
    // The tables are published only once both are allocated and filled, with active set last, so a
    // failure above leaves the bus as it was.
    busShadow.read = read;
    busShadow.write = write;
    busShadow.active = 1;
    return 1;
}

void Bus_CommitShadow(void)
{
    if (!busShadow.active)
        return;
    busMapGeneration++;
    std::memcpy(&BusReadTable[SHADOW_BASE], busShadow.read,
                SHADOW_ENTRIES * sizeof(ReadHandler));
    std::memcpy(&BusWriteTable[SHADOW_BASE], busShadow.write,
                SHADOW_ENTRIES * sizeof(WriteHandler));
    // This has to follow the copy, as it reads the live table. Writes need no such step: plain
    // writers end at $7FFF and the RAM case stops below page $80, so upper pages have no direct
    // write bias.
    Bus_RefreshDirectReads(SHADOW_BASE >> 8, 0xFF);
    Mem_Free(busShadow.read);
    Mem_Free(busShadow.write);
    busShadow.read = nullptr;
    busShadow.write = nullptr;
    busShadow.active = 0;
}

uint8_t Bus_OpenBusRead(uint32_t address)
{
    (void)address;
    // Reads the latch without changing it, so repeated open-bus reads give the same byte until
    // something else drives the bus.
    return cpuState.dataBus;
}

void Bus_IgnoreWrite(uint32_t address, uint8_t value)
{
    (void)address;
    (void)value;
}

uint8_t Ram_Read(uint32_t address)
{
    // There is no mask here, so the address must be below $800; mirrored addresses need
    // Ram_ReadMirror.
    return InternalRam[address];
}

void Ram_Write(uint32_t address, uint8_t value)
{
    InternalRam[address] = value;
}

uint8_t Ram_ReadMirror(uint32_t address)
{
    return InternalRam[address & 0x7FF];
}

void Ram_WriteMirror(uint32_t address, uint8_t value)
{
    // Keeps the low 11 bits, so $0805, $1005 and $1805 all store into InternalRam[5].
    InternalRam[address & 0x7FF] = value;
}
