// The processor's view of the picture unit: the eight registers at $2000-$2007 (repeated
// every 8 bytes up to $3FFF), sprite DMA at $4014, palette and sprite memory, power,
// reset and the save-state items of section 3.
#include "core/ppu/ppu.h"

#include <cstring>

#include "core/cart.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

PpuState ppuState;
uint8_t PaletteRam[32];
uint8_t SpriteRam[256];

// Serialised copies for the state items that are not single bytes of PpuState: "PPUR"
// holds ctrl, mask, status and oamAddr in that order, "DEAD" the low byte of
// warmupFrames, "RADD" and "TADD" the two addresses little-endian. Filled field by field
// before a save and taken back after a load, so the file never depends on the layout.
static uint8_t ppuRegisterBytes[4];
static uint8_t ppuWarmupByte;
static uint16_t ppuVramAddrCopy;
static uint16_t ppuTempAddrCopy;

// clang-format off
StateEntry PpuStateEntries[] = {
    { NametableRam,                 2048,                  "NTAR" },
    { PaletteRam,                   32,                    "PRAM" },
    { SpriteRam,                    256,                   "SPRA" },
    { ppuRegisterBytes,             4,                     "PPUR" },
    { &ppuState.oddFrame,           1,                     "KOOK" },
    { &ppuWarmupByte,               1,                     "DEAD" },
    { &ppuState.oamWriteCounter,    1,                     "PSPL" },
    { &ppuState.fineX,              1,                     "XOFF" },
    { &ppuState.writeToggle,        1,                     "VTOG" },
    { &ppuVramAddrCopy,             2 | STATE_MULTIBYTE,   "RADD" },
    { &ppuTempAddrCopy,             2 | STATE_MULTIBYTE,   "TADD" },
    { &ppuState.readBuffer,         1,                     "VBUF" },
    { &ppuState.ioLatch,            1,                     "PGEN" },
    { nullptr,                      0,                     nullptr },
};
// clang-format on

void Ppu_BeforeStateSave(void)
{
    ppuRegisterBytes[0] = ppuState.ctrl;
    ppuRegisterBytes[1] = ppuState.mask;
    ppuRegisterBytes[2] = ppuState.status;
    ppuRegisterBytes[3] = ppuState.oamAddr;
    ppuWarmupByte = (uint8_t)(ppuState.warmupFrames < 0     ? 0
                              : ppuState.warmupFrames > 255 ? 255
                                                            : ppuState.warmupFrames);
    ppuVramAddrCopy = ppuState.vramAddr;
    ppuTempAddrCopy = ppuState.tempAddr;
}

void Ppu_AfterStateLoad(int version)
{
    (void)version;
    ppuState.ctrl = ppuRegisterBytes[0];
    ppuState.mask = ppuRegisterBytes[1];
    ppuState.status = ppuRegisterBytes[2] & 0xE0;   // the low five bits are never set
    ppuState.oamAddr = ppuRegisterBytes[3];
    // Never more dead frames than a reset starts.
    ppuState.warmupFrames = ppuWarmupByte > 2 ? 2 : ppuWarmupByte;
    ppuState.vramAddr = ppuVramAddrCopy;
    ppuState.tempAddr = ppuTempAddrCopy;
    // A state is outside input: keep every value inside the range the renderer and the
    // frame loop rely on (fine X is a shift count, the odd-frame dot a slice length).
    ppuState.fineX &= 7;
    ppuState.writeToggle &= 1;
    ppuState.oddFrame &= 1;
    for (int i = 0; i < 32; i++)
        PaletteRam[i] &= 0x3F;
    Ppu_ForgetLines();
}

// The PPU's 14-bit bus seen through the page maps. Palette addresses read the nametable
// byte at the same offset: palette memory is never returned.
static inline uint8_t Ppu_ReadVram(uint32_t address)
{
    if (address < 0x2000)
        return ChrPageMap[address >> 10][address & 0x3FF];
    return NametableMap[(address >> 10) & 3][address & 0x3FF];
}

static inline void Ppu_AdvanceAddress(void)
{
    ppuState.vramAddr = (uint16_t)(ppuState.vramAddr + ((ppuState.ctrl & 0x04) ? 32 : 1));
}

uint8_t Ppu_ReadOpenBus(uint32_t a)
{
    (void)a;
    Ppu_CatchUpForRead(0);
    return ppuState.ioLatch;                 // $2004 too: sprite memory is not readable
}

uint8_t Ppu_ReadStatus(uint32_t a)
{
    (void)a;
    Ppu_CatchUpForRead(1);
    uint8_t result = (uint8_t)(ppuState.status | (ppuState.ioLatch & 0x1F));
    if (!debugPeekActive) {
        ppuState.writeToggle = 0;
        ppuState.status &= 0x7F;
        ppuState.ioLatch = result;
    }
    return result;
}

uint8_t Ppu_ReadData(uint32_t a)
{
    (void)a;
    Ppu_StepsDue();
    uint32_t address = ppuState.vramAddr & 0x3FFF;
    Ppu_CatchUp();
    uint8_t result = ppuState.readBuffer;
    if (debugPeekActive)
        return result;
    if (PpuAddressHook)
        PpuAddressHook(address);
    ppuState.ioLatch = result;
    ppuState.readBuffer = Ppu_ReadVram(address);
    Ppu_AdvanceAddress();
    if (PpuAddressHook)
        PpuAddressHook(ppuState.vramAddr & 0x3FFF);
    return result;
}

void Ppu_WriteCtrl(uint32_t a, uint8_t v)
{
    (void)a;
    Ppu_StepsDue();
    ppuState.ioLatch = v;
    Ppu_CatchUp();
    // Enabling the NMI while the vertical-blank flag is up fires it after one more
    // instruction.
    if (!(ppuState.ctrl & 0x80) && (v & 0x80) && (ppuState.status & 0x80))
        Cpu_RequestDelayedNmi();
    ppuState.ctrl = v;
    ppuState.tempAddr = (uint16_t)((ppuState.tempAddr & 0xF3FF) | ((v & 3) << 10));
}

void Ppu_WriteMask(uint32_t a, uint8_t v)
{
    (void)a;
    Ppu_StepsDue();
    ppuState.ioLatch = v;
    Ppu_CatchUp();
    ppuState.mask = v;
    if (v & 0xE0)
        ppuState.emphasisSeen = v >> 5;
}

void Ppu_WriteStatus(uint32_t a, uint8_t v)
{
    (void)a;
    ppuState.ioLatch = v;
}

void Ppu_WriteOamAddr(uint32_t a, uint8_t v)
{
    (void)a;
    ppuState.ioLatch = v;
    ppuState.oamAddr = v;
    ppuState.oamWriteCounter = v & 7;
}

// The first writes after a $2003 write land in bytes 0-7 (from the address's low three
// bits on); with an address of 8 or more the later writes go to the address itself, and
// writes that wrap into 0-7 are dropped. Sprite DMA goes through here too.
void Ppu_WriteOamData(uint32_t a, uint8_t v)
{
    (void)a;
    Ppu_StepsDue();
    ppuState.ioLatch = v;
    if (ppuState.oamWriteCounter <= 7)
        SpriteRam[ppuState.oamWriteCounter] = v;
    else if (ppuState.oamAddr > 7)
        SpriteRam[ppuState.oamAddr] = v;
    ppuRender.spriteRamVersion++;
    ppuState.oamAddr++;
    ppuState.oamWriteCounter++;
}

void Ppu_WriteScroll(uint32_t a, uint8_t v)
{
    (void)a;
    Ppu_StepsDue();
    ppuState.ioLatch = v;
    Ppu_CatchUp();
    if (ppuState.writeToggle == 0) {
        ppuState.tempAddr = (uint16_t)((ppuState.tempAddr & 0xFFE0) | (v >> 3));
        ppuState.fineX = v & 7;
    } else {
        ppuState.tempAddr =
            (uint16_t)((ppuState.tempAddr & 0x8C1F) | ((v & 0xF8) << 2) | ((v & 7) << 12));
    }
    ppuState.writeToggle ^= 1;
}

void Ppu_WriteAddr(uint32_t a, uint8_t v)
{
    (void)a;
    Ppu_StepsDue();
    ppuState.ioLatch = v;
    Ppu_CatchUp();
    if (ppuState.writeToggle == 0) {
        ppuState.tempAddr = (uint16_t)(((v & 0x3F) << 8) | (ppuState.tempAddr & 0xFF));
    } else {
        ppuState.tempAddr = (uint16_t)((ppuState.tempAddr & 0xFF00) | v);
        ppuState.vramAddr = ppuState.tempAddr;
        if (PpuAddressHook)
            PpuAddressHook(ppuState.vramAddr);
    }
    ppuState.writeToggle ^= 1;
}

// No catch-up: data writes during rendering are not modelled.
void Ppu_WriteData(uint32_t a, uint8_t v)
{
    (void)a;
    Ppu_StepsDue();
    Ppu_DrawDeferred();
    ppuState.ioLatch = v;
    uint32_t address = ppuState.vramAddr & 0x3FFF;
    if (address >= 0x3F00) {
        uint32_t entry = ppuState.vramAddr & 0x1F;
        if ((ppuState.vramAddr & 0x0F) == 0) {
            // $3F00 and $3F10 (and their repeats) are the one backdrop entry.
            PaletteRam[0] = PaletteRam[4] = PaletteRam[8] = PaletteRam[12] = v & 0x3F;
        } else if ((ppuState.vramAddr & 3) != 0) {
            PaletteRam[entry] = v & 0x3F;
        }
        // $3F04, $3F08, $3F0C and their sprite twins are not stored.
    } else if (address < 0x2000) {
        if (chrPageWritableMask & (1u << (address >> 10))) {
            ChrPageMap[address >> 10][address & 0x3FF] = v;
            // A page written may be one that the mapper shows read-only again later.
            Ppu_DropGatheredTables();
            Ppu_NotePatternWrite();
        }
    } else {
        uint32_t page = (ppuState.vramAddr & 0xF00) >> 10;
        if (nametableWritableMask & (1u << page))
            NametableMap[page][ppuState.vramAddr & 0x3FF] = v;
    }
    Ppu_AdvanceAddress();
    if (PpuAddressHook)
        PpuAddressHook(ppuState.vramAddr & 0x3FFF);
}

// 256 reads and 256 writes of one stolen cycle each; every byte goes through whatever
// handler sits at $2004.
void Ppu_SpriteDma(uint32_t a, uint8_t v)
{
    (void)a;
    uint32_t base = (uint32_t)v << 8;
    uintptr_t bias = BusDirectReadBias[v];
    if (bias && BusWriteTable[0x2004] == Ppu_WriteOamData) {
        // From plain memory into sprite memory: nothing sees the bytes go one by one, so
        // the stolen cycles are charged at once, and the bytes land as 256 calls of
        // Ppu_WriteOamData would leave them (no time passes between those: the steps
        // due are taken once, before the first).
        const uint8_t *source = reinterpret_cast<const uint8_t *>(bias + base);
        Ppu_StepsDue();
        uint8_t address = ppuState.oamAddr, counter = ppuState.oamWriteCounter;
        if (address == counter) {
            // Every byte lands at the address (the first eight writes too): a copy
            // starting there.
            std::memcpy(SpriteRam + address, source, 256u - address);
            std::memcpy(SpriteRam, source + (256u - address), address);
        } else {
            for (uint32_t i = 0; i < 256; i++, address++, counter++) {
                if (counter <= 7)
                    SpriteRam[counter] = source[i];
                else if (address > 7)
                    SpriteRam[address] = source[i];
            }
        }
        ppuState.ioLatch = source[255];
        ppuRender.spriteRamVersion += 256;
        cpuState.dataBus = source[255];
        Cpu_DmaCharge(512);
        return;
    }
    for (uint32_t i = 0; i < 256; i++) {
        uint8_t value = Cpu_DmaRead(base + i);
        Cpu_DmaWrite(0x2004, value);
    }
}

// clang-format off
const ReadHandler PpuRegisterReaders[8] = {
    Ppu_ReadOpenBus,  // $2000
    Ppu_ReadOpenBus,  // $2001
    Ppu_ReadStatus,   // $2002
    Ppu_ReadOpenBus,  // $2003
    Ppu_ReadOpenBus,  // $2004
    Ppu_ReadOpenBus,  // $2005
    Ppu_ReadOpenBus,  // $2006
    Ppu_ReadData,     // $2007
};
const WriteHandler PpuRegisterWriters[8] = {
    Ppu_WriteCtrl,    // $2000
    Ppu_WriteMask,    // $2001
    Ppu_WriteStatus,  // $2002
    Ppu_WriteOamAddr, // $2003
    Ppu_WriteOamData, // $2004
    Ppu_WriteScroll,  // $2005
    Ppu_WriteAddr,    // $2006
    Ppu_WriteData,    // $2007
};
// clang-format on

void Ppu_Power(void)
{
    memset(NametableRam, 0, sizeof(NametableRam));
    memset(PaletteRam, 0, sizeof(PaletteRam));
    memset(SpriteRam, 0, sizeof(SpriteRam));
    Ppu_ForgetLines();
    // A reset keeps fine X, but a power-on must not inherit it from the previous game:
    // a movie recorded from power-on replays the same whatever ran before.
    ppuState.fineX = 0;
    ppuState.emphasisSeen = 0;
    Ppu_Reset();
    for (uint32_t address = 0x2000; address < 0x4000; address++) {
        BusReadTable[address] = PpuRegisterReaders[address & 7];
        BusWriteTable[address] = PpuRegisterWriters[address & 7];
    }
    BusWriteTable[0x4014] = Ppu_SpriteDma;
    // Installed by hand for speed: tell the bus what now serves these pages.
    busMapGeneration++;
    Bus_RefreshDirectReads(0x20, 0x3F);
}

void Ppu_Reset(void)
{
    ppuState.tempAddr = 0;
    ppuState.vramAddr = 0;
    ppuState.warmupFrames = 2;
    ppuState.oamAddr = 0;
    ppuState.status = 0;
    ppuState.mask = 0;
    ppuState.ctrl = 0;
    ppuState.readBuffer = 0;
    ppuState.oamWriteCounter = 0;
    ppuState.ioLatch = 0;
    ppuState.writeToggle = 0;
    ppuState.oddFrame = 0;
}
