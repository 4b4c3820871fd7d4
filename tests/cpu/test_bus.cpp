// The memory bus: range installs, defaults, RAM mirrors, open bus and shadowing.
#include <gtest/gtest.h>

#include <cstring>

#include "core/cart.h"
#include "cpu_rig.h"

using namespace cpurig;

static uint8_t Bus_ReadA1(uint32_t address)
{
    (void)address;
    return 0xA1;
}

static uint8_t Bus_ReadB2(uint32_t address)
{
    (void)address;
    return 0xB2;
}

static int busWrites;
static void Bus_CountWrite(uint32_t address, uint8_t value)
{
    (void)address;
    (void)value;
    busWrites++;
}

static uint8_t Bus_Read(uint32_t address)
{
    return BusReadTable[address](address);
}

TEST(Bus, RangesDefaultsAndMirrors)
{
    Rig_Power({});
    // An empty range installs nothing; a null handler restores the default.
    Bus_MapReader(0x8000, 0x7FFF, Bus_ReadA1);
    EXPECT_EQ(BusReadTable[0x8000], Rig_ReadPrg);
    EXPECT_EQ(BusReadTable[0x7FFF], Rig_ReadWram);
    Bus_MapReader(0x4020, 0x402F, Bus_ReadA1);
    EXPECT_EQ(BusReadTable[0x401F], Bus_OpenBusRead);
    EXPECT_EQ(Bus_Read(0x4020), 0xA1);
    EXPECT_EQ(Bus_Read(0x402F), 0xA1);
    EXPECT_EQ(BusReadTable[0x4030], Bus_OpenBusRead);
    Bus_MapReader(0x4020, 0x402F, nullptr);
    EXPECT_EQ(BusReadTable[0x4025], Bus_OpenBusRead);
    Bus_MapWriter(0x4020, 0x4020, Bus_CountWrite);
    Bus_MapWriter(0x4020, 0x4020, nullptr);
    EXPECT_EQ(BusWriteTable[0x4020], Bus_IgnoreWrite);

    // The mirrors of internal RAM.
    for (uint32_t mirror : {0x0800u, 0x1000u, 0x1800u}) {
        BusWriteTable[mirror](mirror, uint8_t(mirror >> 8));
        EXPECT_EQ(InternalRam[0], uint8_t(mirror >> 8));
        EXPECT_EQ(Bus_Read(0), uint8_t(mirror >> 8));
    }
    InternalRam[0x7FF] = 0x5A;
    EXPECT_EQ(Bus_Read(0x1FFF), 0x5A);
}

TEST(Bus, OpenBusIsTheLastByteReadAndWritesLeaveIt)
{
    Rig_Power({});
    cpuState.dataBus = 0x3C;
    EXPECT_EQ(Bus_Read(0x4800), 0x3C);
    BusWriteTable[0x4800](0x4800, 0x99);     // nothing there: no effect on RAM or latch
    EXPECT_EQ(Bus_Read(0x4800), 0x3C);
    // A DMA read updates the latch (and costs a cycle), a DMA write does not.
    InternalRam[0x10] = 0x77;
    int32_t before = cpuTimestamp;
    EXPECT_EQ(Cpu_DmaRead(0x0010), 0x77);
    EXPECT_EQ(Bus_Read(0x4800), 0x77);
    Cpu_DmaWrite(0x0011, 0x12);
    EXPECT_EQ(InternalRam[0x11], 0x12);
    EXPECT_EQ(Bus_Read(0x4800), 0x77);
    EXPECT_EQ(cpuTimestamp, before + 2);
    EXPECT_EQ(cpuState.extraCycles, 2);
    EXPECT_EQ(cpuState.budget, -2 * CPU_CYCLE_UNITS);
}

TEST(Bus, ShadowKeepsTheLiveHandlersServingUntilCommit)
{
    Rig_Power({});
    Bus_CommitShadow();                      // not shadowing: nothing changes
    EXPECT_EQ(BusReadTable[0x9000], Rig_ReadPrg);
    EXPECT_EQ(busShadow.active, 0);

    // Begun and committed at once: every address reads as before.
    ASSERT_EQ(Bus_BeginShadow(), 1);
    Bus_CommitShadow();
    for (uint32_t address = 0x8000; address <= 0xFFFF; address++)
        ASSERT_EQ(BusReadTable[address], Rig_ReadPrg) << std::hex << address;
    EXPECT_EQ(BusWriteTable[0xC000], Bus_IgnoreWrite);

    ASSERT_EQ(Bus_BeginShadow(), 1);
    Bus_MapReader(0x6000, 0x9FFF, Bus_ReadB2);
    Bus_MapWriter(0x8000, 0x8000, Bus_CountWrite);
    EXPECT_EQ(Bus_GetReader(0x9000), Bus_ReadB2);
    EXPECT_EQ(Bus_GetWriter(0x8000), Bus_CountWrite);
    EXPECT_EQ(BusReadTable[0x9000], Rig_ReadPrg);    // the processor still sees the old one
    EXPECT_EQ(BusWriteTable[0x8000], Bus_IgnoreWrite);
    EXPECT_EQ(Bus_GetReader(0x7000), Bus_ReadB2);    // below $8000 installs go live
    EXPECT_EQ(BusReadTable[0x7000], Bus_ReadB2);
    Bus_CommitShadow();
    EXPECT_EQ(busShadow.active, 0);
    EXPECT_EQ(busShadow.read, nullptr);
    EXPECT_EQ(BusReadTable[0x9000], Bus_ReadB2);
    EXPECT_EQ(BusReadTable[0xA000], Rig_ReadPrg);
    EXPECT_EQ(BusWriteTable[0x8000], Bus_CountWrite);
    EXPECT_EQ(BusWriteTable[0x8001], Bus_IgnoreWrite);
}

// The fast loop reads whole pages of cartridge memory and RAM without calling their
// handlers: what it reads must follow bank switches and handlers installed over part of
// a page, as the handlers themselves would.
TEST(Bus, FastLoopReadsFollowBanksAndHandlers)
{
    // Two 32 KiB banks with the same code; the byte at $C123 tells them apart.
    static const uint8_t Code[] = {
        0xAD, 0x23, 0xC1, 0x8D, 0x00, 0x03,  // LDA $C123, STA $0300
        0xAD, 0x23, 0x09, 0x8D, 0x01, 0x03,  // LDA $0923 (a RAM mirror), STA $0301
        0x4C, 0x00, 0x80,                    // JMP $8000
    };
    std::vector<uint8_t> chip;
    for (int bank = 0; bank < 2; bank++) {
        std::vector<uint8_t> image = Rig_Program({Code, Code + sizeof Code});
        image[0x4123] = uint8_t(0x11 * (bank + 1));
        chip.insert(chip.end(), image.begin(), image.end());
    }
    Rig_Power({});
    Cart_DefinePrgChip(0, chip.data(), uint32_t(chip.size()), 0);
    Cart_MapPrgChip32K(0, 0x8000, 0);
    Bus_MapReader(0x8000, 0xFFFF, Cart_Read);
    ASSERT_EQ(Cpu_Run, Cpu_RunFast);
    InternalRam[0x123] = 0x5C;
    Cpu_Run(600);
    EXPECT_EQ(InternalRam[0x300], 0x11);
    EXPECT_EQ(InternalRam[0x301], 0x5C);

    Cart_MapPrgChip32K(0, 0x8000, 1);
    InternalRam[0x123] = 0x6D;
    Cpu_Run(300);
    EXPECT_EQ(InternalRam[0x300], 0x22);
    EXPECT_EQ(InternalRam[0x301], 0x6D);

    Bus_MapReader(0xC123, 0xC123, Bus_ReadA1);
    Bus_MapReader(0x0923, 0x0923, Bus_ReadB2);
    Cpu_Run(300);
    EXPECT_EQ(InternalRam[0x300], 0xA1);
    EXPECT_EQ(InternalRam[0x301], 0xB2);

    // Back to bank 0 with the handler in place: the page under it stays with the handler,
    // the rest of its 2 KiB and of the window is read from bank 0 directly.
    Cart_MapPrgChip32K(0, 0x8000, 0);
    EXPECT_EQ(BusDirectReadBias[0xC1], 0u);
    EXPECT_EQ(BusDirectReadBias[0xC0] + 0xC000, reinterpret_cast<uintptr_t>(&chip[0x4000]));
    EXPECT_EQ(BusDirectReadBias[0x80] + 0x8000, reinterpret_cast<uintptr_t>(&chip[0]));
    EXPECT_EQ(BusDirectReadBias[0xFF] + 0xFF00, reinterpret_cast<uintptr_t>(&chip[0x7F00]));
    Cpu_Run(300);
    EXPECT_EQ(InternalRam[0x300], 0xA1);
    Cart_ResetMaps();
}

// Work RAM installed as plain memory: the fast loop reads and writes it directly and
// sees what the handlers would, also through a repeating window; a handler installed
// over a page (a cheat's) takes that page back, and addresses the handlers were not given
// plainly (above $7FFF, an unaligned start) stay with the handlers.
// Internal RAM pages are written straight through the page table, in the fast loop and in
// translated code alike, until a handler covers a byte of one: that page then goes back
// to the handlers, its mirrors stay direct.
TEST(Bus, InternalRamIsWrittenDirectlyUntilAHandlerCoversPartOfAPage)
{
    static const uint8_t Code[] = {
        0xA2, 0xC8,                          // LDX #200
        0xA9, 0x11, 0x9D, 0x00, 0x04,        // loop: LDA #$11, STA $0400,X
        0xA9, 0x22, 0x8D, 0x05, 0x0B,        // LDA #$22, STA $0B05 (= $0305)
        0x8D, 0x40, 0x03,                    // STA $0340
        0xCA, 0xD0, 0xF0,                    // DEX, BNE loop
        0x4C, 0x12, 0x80,                    // JMP itself
    };
    Rig_Power(Rig_Program({Code, Code + sizeof Code}));
    EXPECT_EQ(BusDirectWriteBias[0x03] + 0x0305, reinterpret_cast<uintptr_t>(InternalRam + 0x305));
    EXPECT_EQ(BusDirectWriteBias[0x0B] + 0x0B05, reinterpret_cast<uintptr_t>(InternalRam + 0x305));
    EXPECT_EQ(BusDirectWriteBias[0x20], 0u);
    Bus_MapWriter(0x0340, 0x0340, Bus_CountWrite);
    EXPECT_EQ(BusDirectWriteBias[0x03], 0u);
    EXPECT_NE(BusDirectWriteBias[0x0B], 0u);
    busWrites = 0;
    Cpu_Run(20000);
    EXPECT_EQ(busWrites, 200);
    EXPECT_EQ(InternalRam[0x340], 0);
    EXPECT_EQ(InternalRam[0x305], 0x22);
    EXPECT_EQ(InternalRam[0x401], 0x11);
    EXPECT_EQ(InternalRam[0x4C8], 0x11);
}

static uint8_t plainStore[0x400];
static int plainHandlerCalls;
static uint8_t Bus_ReadPlainStore(uint32_t address)
{
    plainHandlerCalls++;
    return plainStore[(address - 0x6000) & 0x3FF];
}
static void Bus_WritePlainStore(uint32_t address, uint8_t value)
{
    plainHandlerCalls++;
    plainStore[(address - 0x6000) & 0x3FF] = value;
}

TEST(Bus, PlainWorkRamIsReadAndWrittenDirectly)
{
    static const uint8_t Code[] = {
        0xAD, 0x10, 0x60,                    // LDA $6010
        0x8D, 0x00, 0x03,                    // STA $0300
        0xAD, 0x20, 0x6C,                    // LDA $6C20 (the window repeats every 1 KiB)
        0x8D, 0x01, 0x03,                    // STA $0301
        0xA9, 0x77, 0x8D, 0xFF, 0x63,        // LDA #$77, STA $63FF
        0xA9, 0x66, 0x8D, 0x05, 0x7E,        // LDA #$66, STA $7E05 (= $6205)
        0x4C, 0x00, 0x80,                    // JMP $8000
    };
    Rig_Power(Rig_Program({Code, Code + sizeof Code}));
    std::memset(plainStore, 0, sizeof plainStore);
    plainStore[0x010] = 0x3C;
    plainStore[0x020] = 0x4D;
    Bus_MapPlainReader(0x6000, 0x7FFF, Bus_ReadPlainStore, plainStore, 0x3FF);
    Bus_MapPlainWriter(0x6000, 0x7FFF, Bus_WritePlainStore, plainStore, 0x3FF);
    EXPECT_EQ(BusDirectReadBias[0x6C] + 0x6C20, reinterpret_cast<uintptr_t>(plainStore + 0x20));
    EXPECT_EQ(BusDirectWriteBias[0x7E] + 0x7E05, reinterpret_cast<uintptr_t>(plainStore + 0x205));
    plainHandlerCalls = 0;
    Cpu_Run(600);
    EXPECT_EQ(InternalRam[0x300], 0x3C);
    EXPECT_EQ(InternalRam[0x301], 0x4D);
    EXPECT_EQ(plainStore[0x3FF], 0x77);
    EXPECT_EQ(plainStore[0x205], 0x66);
    EXPECT_EQ(plainHandlerCalls, 0);

    // A handler over one byte of $6000-$60FF: that page goes back to the handlers, the
    // others stay direct.
    Bus_MapReader(0x6010, 0x6010, Bus_ReadA1);
    Bus_MapWriter(0x63FF, 0x63FF, Bus_CountWrite);
    EXPECT_EQ(BusDirectReadBias[0x60], 0u);
    EXPECT_NE(BusDirectReadBias[0x6C], 0u);
    EXPECT_EQ(BusDirectWriteBias[0x63], 0u);
    EXPECT_NE(BusDirectWriteBias[0x7E], 0u);
    busWrites = 0;
    plainStore[0x3FF] = 0;
    Cpu_Run(300);
    EXPECT_EQ(InternalRam[0x300], 0xA1);
    EXPECT_GT(busWrites, 0);
    EXPECT_EQ(plainStore[0x3FF], 0);
    // Installed again as an ordinary handler, it is an ordinary handler.
    Bus_MapReader(0x6000, 0x7FFF, Bus_ReadPlainStore);
    EXPECT_EQ(BusDirectReadBias[0x6C], 0u);

    // Not plain where a page cannot be read page by page or lies above $7FFF.
    Bus_MapPlainReader(0x6080, 0x60FF, Bus_ReadPlainStore, plainStore, 0x3FF);
    EXPECT_EQ(BusDirectReadBias[0x60], 0u);
    Bus_MapPlainWriter(0x8000, 0x80FF, Bus_WritePlainStore, plainStore, 0x3FF);
    EXPECT_EQ(BusDirectWriteBias[0x80], 0u);
    Cart_ResetMaps();
}
