// The picture unit's registers, palette and sprite memory as the processor sees them.
#include <gtest/gtest.h>

#include <vector>

#include "test_ppu_support.h"

using namespace pputest;

namespace {

class PpuRegisters : public testing::Test {
protected:
    void SetUp() override { PowerUp(); }
};

std::vector<uint32_t> hookAddresses;
void RecordAddress(uint32_t address)
{
    hookAddresses.push_back(address);
}

TEST_F(PpuRegisters, StatusReadCarriesLowBitsOfLastWriteAndClearsFlagAndToggle)
{
    ppuState.status = 0xC0;
    Write(0x2005, 0x3B);                     // any register write sets the latch
    EXPECT_EQ(ppuState.writeToggle, 1);
    EXPECT_EQ(Read(0x2002), 0xC0 | 0x1B);
    EXPECT_EQ(ppuState.status, 0x40);        // vertical blank cleared, hit kept
    EXPECT_EQ(ppuState.writeToggle, 0);
    EXPECT_EQ(ppuState.ioLatch, 0xDB);       // the result becomes the latch
    // The other registers read back the latch; $2004 does not reach sprite memory.
    SpriteRam[0] = 0x77;
    EXPECT_EQ(Read(0x2004), 0xDB);
    EXPECT_EQ(Read(0x3FFC), 0xDB);           // $2004 repeated at $3FFC
}

TEST_F(PpuRegisters, NmiEnableDuringVerticalBlankRequestsDelayedNmiOnce)
{
    ppuState.status = 0x80;
    Write(0x2000, 0x80);
    EXPECT_TRUE(cpuState.pendingInterrupts & INT_NMI_DELAYED);
    cpuState.pendingInterrupts = 0;
    Write(0x2000, 0x80);                     // already on: no second request
    EXPECT_EQ(cpuState.pendingInterrupts, 0);
    Write(0x2000, 0x00);
    ppuState.status = 0x00;
    Write(0x2000, 0x80);                     // no vertical blank: nothing
    EXPECT_EQ(cpuState.pendingInterrupts, 0);
}

TEST_F(PpuRegisters, PaletteWritesShareTheBackdropAndDropTheUnusedEntries)
{
    SetAddress(0x3F10);
    Write(0x2007, 0x21);
    for (int entry : { 0, 4, 8, 12 })
        EXPECT_EQ(PaletteRam[entry], 0x21) << entry;
    EXPECT_EQ(PaletteRam[16], 0);            // never written
    SetAddress(0x3F04);
    Write(0x2007, 0x15);
    EXPECT_EQ(PaletteRam[4], 0x21);          // ignored
    SetAddress(0x3F15);
    Write(0x2007, 0xFF);
    EXPECT_EQ(PaletteRam[21], 0x3F);         // six bits kept
    SetAddress(0x3FE1);                      // a repeat of $3F01
    Write(0x2007, 0x05);
    EXPECT_EQ(PaletteRam[1], 0x05);
}

TEST_F(PpuRegisters, DataReadsGoThroughTheBufferAndPaletteReadsSeeNametables)
{
    static const uint8_t bytes[] = { 0x11, 0x22, 0x33 };
    WriteVram(0x2400, bytes, 3);
    NametableRam[0x300] = 0x9A;              // $2F00 with vertical mirroring is half B + $300
    NametableRam[0x700] = 0x9B;
    SetAddress(0x3F00);
    Write(0x2007, 0x2C);                     // palette entry 0
    SetAddress(0x2400);
    Read(0x2007);                            // fills the buffer
    EXPECT_EQ(Read(0x2007), 0x11);
    EXPECT_EQ(Read(0x2007), 0x22);
    SetAddress(0x3F00);
    Read(0x2007);
    EXPECT_EQ(Read(0x2007), NametableRam[0x700]);   // $3F00 read fills from $2F00, not $2C
    EXPECT_EQ(ppuState.vramAddr, 0x3F02);
}

struct OamCase {
    uint8_t start;
    int writes;
    std::vector<int> landed;                 // sprite memory index of each write, -1 dropped
};
class PpuOamWrites : public testing::TestWithParam<OamCase> {
protected:
    void SetUp() override { PowerUp(); }
};

TEST_P(PpuOamWrites, FirstWritesAfterAddressLandInTheFirstEightBytes)
{
    const OamCase &c = GetParam();
    memset(SpriteRam, 0xEE, sizeof SpriteRam);
    Write(0x2003, c.start);
    for (int i = 0; i < c.writes; i++)
        Write(0x2004, (uint8_t)i);
    uint8_t expected[256];
    memset(expected, 0xEE, sizeof expected);
    for (int i = 0; i < c.writes; i++)
        if (c.landed[i] >= 0)
            expected[c.landed[i]] = (uint8_t)i;
    EXPECT_EQ(0, memcmp(expected, SpriteRam, 256));
}

std::vector<int> Range(int first, int count)
{
    std::vector<int> v;
    for (int i = 0; i < count; i++)
        v.push_back(first + i);
    return v;
}
std::vector<int> Join(std::vector<int> a, const std::vector<int> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PpuOamWrites,
    testing::Values(OamCase{ 0x05, 4, { 5, 6, 7, 8 } },
                    OamCase{ 0x28, 16, Join(Range(0, 8), Range(0x30, 8)) },
                    OamCase{ 0x00, 256, Range(0, 256) },
                    // from $FC: 4 writes to 4-7, then 0xFC+4 = $00.. wraps: dropped
                    OamCase{ 0xFC, 8, Join(Range(4, 4), { -1, -1, -1, -1 }) }));

TEST_F(PpuRegisters, DataWriteStepsBy32AndReportsTheNewAddress)
{
    PpuAddressHook = RecordAddress;
    hookAddresses.clear();
    Write(0x2000, 0x04);
    SetAddress(0x2041);
    Write(0x2007, 0x5A);
    EXPECT_EQ(NametableRam[0x41], 0x5A);
    EXPECT_EQ(ppuState.vramAddr, 0x2061);
    ASSERT_EQ(hookAddresses.size(), 2u);
    EXPECT_EQ(hookAddresses[0], 0x2041u);    // second $2006 write
    EXPECT_EQ(hookAddresses[1], 0x2061u);
    hookAddresses.clear();
    Read(0x2007);                            // before and after the access
    EXPECT_EQ(hookAddresses, (std::vector<uint32_t>{ 0x2061, 0x2081 }));
}

TEST_F(PpuRegisters, WritesHonourTheWritablePages)
{
    Cart_SetNametablePage(NametableRam, 0, 0);  // page 0 read-only
    SetAddress(0x2005);
    Write(0x2007, 0x42);
    EXPECT_EQ(NametableRam[5], 0);
    static uint8_t rom[8192];
    Cart_DefineChrChip(0, rom, sizeof rom, 0);
    Cart_MapChr8K(0);
    SetAddress(0x0010);
    Write(0x2007, 0x42);
    EXPECT_EQ(rom[0x10], 0);
}

TEST_F(PpuRegisters, ScrollAndAddressWritesFillTheTemporaryAddress)
{
    Write(0x2000, 0x03);
    EXPECT_EQ(ppuState.tempAddr, 0x0C00);
    Write(0x2005, 0x7D);                     // coarse X 15, fine X 5
    Write(0x2005, 0x5E);                     // coarse Y 11, fine Y 6
    EXPECT_EQ(ppuState.fineX, 5);
    EXPECT_EQ(ppuState.tempAddr, 0x6C00 | (11 << 5) | 15);
    EXPECT_EQ(ppuState.vramAddr, 0);         // scroll writes leave v alone
    Write(0x2006, 0xFF);                     // bits 6-7 dropped, bit 14 cleared
    EXPECT_EQ(ppuState.tempAddr, 0x3F00 | ((11 << 5 | 15) & 0xFF));
    Write(0x2006, 0x12);
    EXPECT_EQ(ppuState.vramAddr, 0x3F12);
}

TEST_F(PpuRegisters, PeeksChangeNothing)
{
    ppuState.status = 0x80;
    SetAddress(0x2000);
    Write(0x2006, 0x21);                     // first half of a pair: toggle 1
    NametableRam[0] = 0x66;
    ppuState.readBuffer = 0x55;
    uint8_t latch = ppuState.ioLatch;
    PpuAddressHook = RecordAddress;          // a board watching the bus sees no peek
    hookAddresses.clear();
    debugPeekActive = 1;
    EXPECT_EQ(Read(0x2002) & 0x80, 0x80);
    EXPECT_EQ(Read(0x2007), 0x55);
    EXPECT_EQ(Read(0x2002) & 0x80, 0x80);
    debugPeekActive = 0;
    PpuAddressHook = nullptr;
    EXPECT_TRUE(hookAddresses.empty());
    EXPECT_EQ(ppuState.ioLatch, latch);
    EXPECT_EQ(ppuState.status, 0x80);
    EXPECT_EQ(ppuState.vramAddr, 0x2000);
    EXPECT_EQ(ppuState.readBuffer, 0x55);
    EXPECT_EQ(ppuState.writeToggle, 1);      // not reset by the peek
}

TEST_F(PpuRegisters, SpriteDmaCopiesAPageThroughTheDataPortIn512Cycles)
{
    for (int i = 0; i < 256; i++)
        InternalRam[0x300 + i] = (uint8_t)(255 - i);
    Bus_MapReader(0, 0x7FF, Ram_Read);
    Write(0x2003, 0x00);
    int32_t before = cpuTimestamp;
    Write(0x4014, 0x03);
    EXPECT_EQ(cpuTimestamp - before, 512);
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(SpriteRam[i], 255 - i) << i;
    EXPECT_EQ(cpuState.dataBus, 0);          // the last byte read

    // From a page with a handler every byte is read through it, at its own cycle.
    static std::vector<int32_t> readAt;
    readAt.clear();
    Bus_MapReader(0x5000, 0x50FF, [](uint32_t address) {
        readAt.push_back(cpuTimestamp);
        return (uint8_t)(address & 0xFF);
    });
    before = cpuTimestamp;
    Write(0x4014, 0x50);
    EXPECT_EQ(cpuTimestamp - before, 512);
    ASSERT_EQ(readAt.size(), 256u);
    EXPECT_EQ(readAt[0], before + 1);
    EXPECT_EQ(readAt[255], before + 511);
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(SpriteRam[i], i) << i;
    EXPECT_EQ(cpuState.dataBus, 0xFF);
}

// A page copied by DMA from plain memory lands as 256 writes to $2004 would: from any
// address, with the first-eight-bytes rule where the writes since $2003 are not the
// address.
TEST(PpuSpriteDma, LandsAsTheDataPortWritesWould)
{
    struct Start {
        uint8_t address;
        int writesBefore;                    // to $2004 after $2003
    };
    for (Start start : {Start{0x00, 0}, Start{0x00, 0x10}, Start{0x05, 0}, Start{0xFC, 3},
                        Start{0x28, 300}}) {
        uint8_t byPort[256], byDma[256];
        uint8_t address[2], counter[2], latch[2];
        for (int dma = 0; dma < 2; dma++) {
            PowerUp();
            Bus_MapReader(0, 0x7FF, Ram_Read);
            for (int i = 0; i < 256; i++)
                InternalRam[0x300 + i] = (uint8_t)(i * 7 + 1);
            memset(SpriteRam, 0xEE, 256);
            Write(0x2003, start.address);
            for (int i = 0; i < start.writesBefore; i++)
                Write(0x2004, 0xA0);
            if (dma) {
                Write(0x4014, 0x03);
            } else {
                for (int i = 0; i < 256; i++)
                    Write(0x2004, InternalRam[0x300 + i]);
            }
            memcpy(dma ? byDma : byPort, SpriteRam, 256);
            address[dma] = ppuState.oamAddr;
            counter[dma] = ppuState.oamWriteCounter;
            latch[dma] = ppuState.ioLatch;
        }
        SCOPED_TRACE(testing::Message() << "from $" << std::hex << int(start.address) << " after "
                                        << std::dec << start.writesBefore << " writes");
        EXPECT_EQ(0, memcmp(byPort, byDma, 256));
        EXPECT_EQ(address[0], address[1]);
        EXPECT_EQ(counter[0], counter[1]);
        EXPECT_EQ(latch[0], latch[1]);
    }
}

TEST_F(PpuRegisters, ResetClearsTheRegistersAndStartsTwoWarmUpFrames)
{
    ppuState.ctrl = 0x80;
    ppuState.vramAddr = 0x1234;
    ppuState.oddFrame = 1;
    PaletteRam[3] = 9;
    Ppu_Reset();
    EXPECT_EQ(ppuState.ctrl, 0);
    EXPECT_EQ(ppuState.vramAddr, 0);
    EXPECT_EQ(ppuState.oddFrame, 0);
    EXPECT_EQ(ppuState.warmupFrames, 2);
    EXPECT_EQ(PaletteRam[3], 9);             // memories survive a reset
    Ppu_Power();
    EXPECT_EQ(PaletteRam[3], 0);
}

// Section 3 of a state, item by item: the bytes written for a known register set.
TEST_F(PpuRegisters, StateItemsSerialiseFieldByField)
{
    ppuState.ctrl = 0x12;
    ppuState.mask = 0x34;
    ppuState.status = 0xA0;
    ppuState.oamAddr = 0x56;
    ppuState.warmupFrames = 2;
    ppuState.vramAddr = 0x2345;
    ppuState.tempAddr = 0x0ABC;
    ppuState.fineX = 3;
    Ppu_BeforeStateSave();
    struct Expect {
        const char *tag;
        uint32_t size;
        std::vector<uint8_t> bytes;          // empty: not compared
    };
    const Expect expected[] = {
        { "NTAR", 2048, {} },
        { "PRAM", 32, {} },
        { "SPRA", 256, {} },
        { "PPUR", 4, { 0x12, 0x34, 0xA0, 0x56 } },
        { "KOOK", 1, { 0 } },
        { "DEAD", 1, { 2 } },
        { "PSPL", 1, { 0 } },
        { "XOFF", 1, { 3 } },
        { "VTOG", 1, { 0 } },
        { "RADD", 2 | STATE_MULTIBYTE, { 0x45, 0x23 } },  // little-endian on this host
        { "TADD", 2 | STATE_MULTIBYTE, { 0xBC, 0x0A } },
        { "VBUF", 1, { 0 } },
        { "PGEN", 1, { 0 } },
    };
    int i = 0;
    for (const Expect &e : expected) {
        const StateEntry &entry = PpuStateEntries[i++];
        ASSERT_STREQ(entry.tag, e.tag);
        EXPECT_EQ(entry.size, e.size) << e.tag;
        if (!e.bytes.empty()) {
            EXPECT_EQ(0, memcmp(entry.data, e.bytes.data(), e.bytes.size())) << e.tag;
        }
    }
    EXPECT_EQ(PpuStateEntries[i].data, nullptr);

    // A load takes the copies back and keeps every value in range.
    ppuState = PpuState{};
    memset(PpuStateEntries[7].data, 0xFF, 1);    // fine X 255
    memset(PpuStateEntries[4].data, 0xFF, 1);    // odd frame 255
    Ppu_AfterStateLoad(STATE_FORMAT_VERSION);
    EXPECT_EQ(ppuState.warmupFrames, 2);
    memset(PpuStateEntries[5].data, 0xFF, 1);    // 255 dead frames: at most two
    Ppu_AfterStateLoad(STATE_FORMAT_VERSION);
    EXPECT_EQ(ppuState.ctrl, 0x12);
    EXPECT_EQ(ppuState.oamAddr, 0x56);
    EXPECT_EQ(ppuState.warmupFrames, 2);
    EXPECT_EQ(ppuState.vramAddr, 0x2345);
    EXPECT_EQ(ppuState.tempAddr, 0x0ABC);
    EXPECT_EQ(ppuState.fineX, 7);
    EXPECT_EQ(ppuState.oddFrame, 1);
}

} // namespace
