#pragma once
// The processor's memory bus: every one of the 65,536 CPU addresses has exactly one read
// handler and one write handler in two flat tables indexed by the address. Components
// take part by installing handlers over address ranges; a component that must see an
// address another one already serves fetches the current handler first, installs its own
// and calls the kept one from it (so the order of installation matters; the core driver
// fixes it at power-on).
//
// The fast run loop reads and writes the zero page and the stack page ($0000-$01FF)
// straight in InternalRam, so a handler installed there is reached only by accesses with
// an absolute address (and by every access of the debugger-hooked loop). RAM cheats rely
// on that.

#include <cstdint>

// A read handler serves every address it is installed on (always 0-$FFFF) and tells them
// apart by the address it is given.
typedef uint8_t (*ReadHandler)(uint32_t address);
typedef void (*WriteHandler)(uint32_t address, uint8_t value);

// Never null once the console has been powered: the defaults cover the whole space.
extern ReadHandler BusReadTable[0x10000];
extern WriteHandler BusWriteTable[0x10000];
// Changes whenever a handler or a cartridge page of the processor's address space may
// have changed: what the fast loop has learnt about code it read stays true while this
// stays the same. Install handlers through Bus_MapReader / Bus_MapWriter only (the
// tables below follow them).
extern uint32_t busMapGeneration;
// For each page of 256 addresses whose read handlers are all Cart_Read on a fully mapped
// cartridge page, or all internal RAM handlers: the value b such that the byte at
// b + address is the byte the handler returns. 0 where a handler must be called. The
// fast loop reads through it.
extern uintptr_t BusDirectReadBias[256];
// For each page of 256 addresses below $8000 whose write handlers are all one installed
// by Bus_MapPlainWriter, or all internal RAM handlers: the value b such that the handler
// stores into b + address. 0 where a handler must be called. The fast loop writes through
// it.
extern uintptr_t BusDirectWriteBias[256];
// Works the direct reads of pages first..last out again from the handlers and the
// cartridge's page map.
void Bus_RefreshDirectReads(uint32_t firstPage, uint32_t lastPage);
// The same after the cartridge changed its 2 KiB page index (handlers unchanged).
void Bus_CartPageChanged(uint32_t index);
// The same for count pages from first (first + count <= 32) that all changed to one
// biased address (CpuPageBias equal over them).
void Bus_CartPagesChanged(uint32_t first, uint32_t count);

// While a Game Genie screen is shown, installs over $8000-$FFFF collect here (entry n
// stands for $8000 + n) and the live handlers keep serving the processor.
struct BusShadowTables {
    int32_t active;                          // 0 or 1
    ReadHandler *read;                       // 32,768 entries while active, else null
    WriteHandler *write;
};
extern BusShadowTables busShadow;

// The console's 2 KiB work RAM, $0000-$07FF, mirrored up to $1FFF. Page 0 is the zero
// page, page 1 the stack. Save-state entry "RAM".
extern uint8_t InternalRam[0x800];

// 1 while memory is read for display or for the debugger's preview of an instruction.
// A read handler with a side effect (a status flag cleared by the read, a data port or a
// shift register that advances, a timer acknowledge) returns the byte it would return
// and changes nothing while this is 1. Set only by the processor's vector peek, the
// preview pass, the debugger's peek and dump, and the disassembler.
extern int32_t debugPeekActive;

// Installs the handler over first..last inclusive (nothing when last < first); null
// installs the default (Bus_OpenBusRead, Bus_IgnoreWrite). While shadowing, addresses
// above $7FFF go to the shadow table.
void Bus_MapReader(int32_t first, int32_t last, ReadHandler handler);
void Bus_MapWriter(int32_t first, int32_t last, WriteHandler handler);
// The same for handlers of plain memory below $8000 (a board's work RAM): the reader
// returns base[(address - first) & mask] and the writer stores there, and neither does
// anything else, so the fast loop reads and writes those pages directly (the hooked loop
// still calls the handlers). first is a multiple of 256, mask + 1 a multiple of 256.
// Installing another handler over a page (a cheat's, say) ends it for that page.
void Bus_MapPlainReader(int32_t first, int32_t last, ReadHandler handler, uint8_t *base,
                        uint32_t mask);
void Bus_MapPlainWriter(int32_t first, int32_t last, WriteHandler handler, uint8_t *base,
                        uint32_t mask);
// The handler installed for the address: while shadowing, the shadow entry for
// $8000-$FFFF, else the live entry.
ReadHandler Bus_GetReader(uint32_t address);
WriteHandler Bus_GetWriter(uint32_t address);

// Starts shadowing $8000-$FFFF. The shadow tables start as copies of the live entries,
// so committing at once changes nothing. Returns 1, or 0 when memory ran out ("Error
// allocating memory!" reported, shadowing stays off, nothing leaks).
int Bus_BeginShadow(void);
// Moves the shadowed handlers into the live tables and ends shadowing; nothing when
// shadowing is not active.
void Bus_CommitShadow(void);

// Default handlers: open bus returns the data-bus latch (the byte of the most recent
// processor read) and changes nothing; ignored writes do nothing.
uint8_t Bus_OpenBusRead(uint32_t address);
void Bus_IgnoreWrite(uint32_t address, uint8_t value);

// Internal RAM: the plain pair is installed only on $0000-$07FF and uses the address as
// it comes; the mirror pair masks to 11 bits and is installed on $0800-$1FFF.
uint8_t Ram_Read(uint32_t address);
void Ram_Write(uint32_t address, uint8_t value);
uint8_t Ram_ReadMirror(uint32_t address);
void Ram_WriteMirror(uint32_t address, uint8_t value);
