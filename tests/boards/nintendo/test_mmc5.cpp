// The MMC5 board: banking on bank-numbered images (every 8 KiB of PRG and every 1 KiB of
// CHR holds its own bank number), work RAM and its protection, ExRAM, fill mode, the
// scanline counter and the multiplier through the bus; the split, the extended attributes
// and the IRQ through small programs; the sound channels through the sound unit's output
// at both qualities.

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boards/board.h"
#include "boards/nintendo/mmc5.h"
#include "core/apu/apu.h"
#include "core/cart.h"
#include "core/driver.h"
#include "core/host.h"
#include "core/ppu/ppu.h"
#include "core/state.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "formats/ines.h"
#include "support/board_images.h"
#include "support/testroms.h"

// Drives the board through bus writes and checks the result where a game would notice it: CPU
// reads, pattern and nametable maps, pending interrupts, rendered frames and audio samples.
// Register-level cases begin with Mmc5_Load, which builds and loads a new image; cases that need a
// running program load a fixture instead. The board state (mmc5, Mmc5PpuLink, cpuState) is global,
// so each case has to load before it writes. Work RAM takes writes only after $5102 = 2 and $5103
// = 1, which is why that pair comes first wherever RAM is filled. Restoring is tested both by
// damaging the derived maps and calling the hook, and by a full state written to memory.
static void Mmc5_Load(int prgKiB = 128, int chrKiB = 128, uint8_t flags6 = 0, uint32_t crc = 0)
{
    TestRig_Start();
    std::vector<uint8_t> image = BoardImage(prgKiB, chrKiB, 5, flags6);
    // Zero stands for no forced CRC, so the image keeps its natural checksum.
    if (crc)
        BoardImage_ForceCrc(image, crc);
    // ASSERT macros return from the function they stand in, so this helper has to return void.
    ASSERT_TRUE(BoardImage_Load(image)) << headlessHost.messages;
    // The streamed text is evaluated only when the assertion fails, so errors[0] is not touched
    // while the list is empty.
    ASSERT_TRUE(headlessHost.errors.empty()) << headlessHost.errors[0] << headlessHost.messages;
    ASSERT_EQ(Mmc5PpuLink.present, 1);
}

// The bank number the sprite and background maps show at a pattern page.
static int SpritePage(int page)
{
    // Each map entry points at the start of its own 1 KiB page, and the image fills that page with
    // its bank number, so the first byte identifies the bank.
    return Mmc5PpuLink.spritePatternMap[page][0];
}
static int BackgroundPage(int page)
{
    return Mmc5PpuLink.backgroundPatternMap[page][0];
}

// A state load re-derives every map from the registers: scramble the maps, then restore.
static void Mmc5_ScrambleAndRestore(void)
{
    // Only derived maps are damaged here; the registers in mmc5 stay as the test left them. After
    // this the PRG windows read banks 0, 1, 2, 3 until the restore rebuilds them.
    Cart_MapPrg32K(0x8000, 0);
    Cart_MapChr8K(0);
    for (int i = 0; i < 8; i++)
        Mmc5PpuLink.spritePatternMap[i] = Mmc5PpuLink.backgroundPatternMap[i] = UnmappedPage;
    // All four quadrants go to the first CIRAM page, so a quadrant on fill, ExRAM or the second
    // page shows again only if the restore derives it from its register.
    NametableMap[0] = NametableMap[1] = NametableMap[2] = NametableMap[3] = NametableRam;
    // The hook must be this board's own before it is called directly. No state data is read: the
    // call only rebuilds what follows from the registers, as after loading a state of the current
    // format.
    ASSERT_EQ(StateRestoreHook, Mmc5_RestoreState);
    StateRestoreHook(STATE_FORMAT_VERSION);
}

// ---- Banking ---------------------------------------------------------------------------

struct Mmc5Write {
    uint16_t address;
    uint8_t value;
};
struct Mmc5BankCase {
    const char *what;
    // Applied in order, and the order counts for the common map. In CHR mode 0, $5127 = 2 followed
    // by $512B = 3 leaves the background set as the last written, so $0000 shows bank 3 x 8 = 24.
    std::vector<Mmc5Write> writes;
    // Bit 7 is not part of the bank number, and the number wraps at 16 banks: $93 gives $13 = 19,
    // which shows as bank 3.
    int prg[4];                              // 8 KiB banks at $8000 $A000 $C000 $E000
    // Register values count in units of the mode's bank size: in mode 1 (4 KiB) the value 2 starts
    // at 1 KiB bank 8. Numbers wrap at 128, so 200 in mode 3 shows as 72.
    int sprite[8];                           // 1 KiB banks of the sprite map (-1 unchecked)
    // This set has only the four registers $5128-$512B, so outside mode 0 the second 4 KiB repeats
    // the first.
    int background[8];                       // and of the background map
    int common0;                             // the common map at $0000 (-1 unchecked)
};

// 128 KiB PRG (16 banks of 8 KiB) and 128 KiB CHR (128 banks of 1 KiB).
// clang-format off
static const Mmc5BankCase Mmc5BankCases[] = {
    { "power-on: mode 3, every register $FF",
      {},
      { 15, 15, 15, 15 }, { 127, 127, 127, 127, 127, 127, 127, 127 },
      { 127, 127, 127, 127, 127, 127, 127, 127 }, 127 },
    { "PRG mode 0 takes its 32 KiB bank from $5115",
      { { 0x5100, 0 }, { 0x5115, 0x84 }, { 0x5117, 0x8F } },
      { 4, 5, 6, 7 }, { -1, -1, -1, -1, -1, -1, -1, -1 }, { -1, -1, -1, -1, -1, -1, -1, -1 }, -1 },
    { "PRG mode 1: two 16 KiB banks",
      { { 0x5100, 1 }, { 0x5115, 0x86 }, { 0x5117, 0x85 } },
      { 6, 7, 4, 5 }, { -1, -1, -1, -1, -1, -1, -1, -1 }, { -1, -1, -1, -1, -1, -1, -1, -1 }, -1 },
    { "PRG mode 2: 16 KiB and two 8 KiB",
      { { 0x5100, 2 }, { 0x5115, 0x86 }, { 0x5116, 0x89 }, { 0x5117, 0x8A } },
      { 6, 7, 9, 10 }, { -1, -1, -1, -1, -1, -1, -1, -1 }, { -1, -1, -1, -1, -1, -1, -1, -1 }, -1 },
    { "PRG mode 3: four 8 KiB banks, wrapped at the chip",
      { { 0x5114, 0x81 }, { 0x5115, 0x82 }, { 0x5116, 0x93 }, { 0x5117, 0x04 } },
      { 1, 2, 3, 4 }, { -1, -1, -1, -1, -1, -1, -1, -1 }, { -1, -1, -1, -1, -1, -1, -1, -1 }, -1 },
    { "CHR mode 0: 8 KiB per set, the set written last owns the common map",
      { { 0x5101, 0 }, { 0x5127, 2 }, { 0x512B, 3 } },
      { 15, 15, 15, 15 }, { 16, 17, 18, 19, 20, 21, 22, 23 }, { 24, 25, 26, 27, 28, 29, 30, 31 }, 24 },
    { "CHR mode 1: 4 KiB, the background set repeats B3",
      { { 0x5101, 1 }, { 0x512B, 5 }, { 0x5123, 1 }, { 0x5127, 2 } },
      { 15, 15, 15, 15 }, { 4, 5, 6, 7, 8, 9, 10, 11 }, { 20, 21, 22, 23, 20, 21, 22, 23 }, 4 },
    { "CHR mode 2: 2 KiB, the background set B1 B3 B1 B3",
      { { 0x5101, 2 }, { 0x5121, 1 }, { 0x5123, 2 }, { 0x5125, 3 }, { 0x5127, 4 },
        { 0x5129, 5 }, { 0x512B, 6 } },
      { 15, 15, 15, 15 }, { 2, 3, 4, 5, 6, 7, 8, 9 }, { 10, 11, 12, 13, 10, 11, 12, 13 }, 10 },
    { "CHR mode 3: 1 KiB, the background set B0-B3 twice",
      { { 0x5128, 20 }, { 0x5129, 21 }, { 0x512A, 22 }, { 0x512B, 23 }, { 0x5120, 10 },
        { 0x5121, 11 }, { 0x5122, 12 }, { 0x5123, 13 }, { 0x5124, 14 }, { 0x5125, 15 },
        { 0x5126, 16 }, { 0x5127, 200 } },
      { 15, 15, 15, 15 }, { 10, 11, 12, 13, 14, 15, 16, 72 }, { 20, 21, 22, 23, 20, 21, 22, 23 }, 10 },
    { "a $5101 write re-applies both sets, the last written last",
      { { 0x5101, 0 }, { 0x5127, 2 }, { 0x512B, 3 }, { 0x5101, 0 } },
      { 15, 15, 15, 15 }, { 16, -1, -1, -1, -1, -1, -1, -1 }, { 24, -1, -1, -1, -1, -1, -1, -1 }, 24 },
};
// clang-format on

void PrintTo(const Mmc5BankCase &row, std::ostream *out)
{
    *out << row.what;
}

class Mmc5Banking : public testing::TestWithParam<Mmc5BankCase> {};

// Checks every window twice: first as the writes left it, then after the maps were scrambled and
// rebuilt. A map that is updated on a write but forgotten in the restore fails only in the second
// pass.
TEST_P(Mmc5Banking, WritesSelectBanksAndAStateLoadKeepsThem)
{
    const Mmc5BankCase &c = GetParam();
    Mmc5_Load();
    for (const Mmc5Write &w : c.writes)
        TestRig_Write(w.address, w.value);
    for (int pass = 0; pass < 2; pass++) {
        const char *when = pass ? "after a state load" : "";
        // One byte per window is enough, because each 8 KiB of PRG is filled with its bank number.
        for (int w = 0; w < 4; w++)
            EXPECT_EQ(TestRig_Peek(uint16_t(0x8000 + w * 0x2000)), c.prg[w]) << "window " << w << when;
        for (int p = 0; p < 8; p++) {
            if (c.sprite[p] >= 0) {
                EXPECT_EQ(SpritePage(p), c.sprite[p]) << "sprite page " << p << when;
            }
            if (c.background[p] >= 0) {
                EXPECT_EQ(BackgroundPage(p), c.background[p]) << "background page " << p << when;
            }
        }
        // The common map is read through the pattern address space instead of through Mmc5PpuLink,
        // since it is separate from the sprite and background maps.
        if (c.common0 >= 0) {
            EXPECT_EQ(TestRig_PatternByte(0x0000), c.common0) << when;
        }
        Mmc5_ScrambleAndRestore();
    }
}

// Cases are numbered by their place in the table, so a row inserted in the middle renumbers those
// after it.
INSTANTIATE_TEST_SUITE_P(Mmc5, Mmc5Banking, testing::ValuesIn(Mmc5BankCases));

// ---- Work RAM --------------------------------------------------------------------------

struct ProtectCase {
    uint8_t r5102, r5103;
    bool writable;
};
// clang-format off
static const ProtectCase ProtectCases[] = {
    { 0x02, 0x01, true },
    { 0xFE, 0x05, true },                    // only the low two bits count
    { 0xFF, 0xFF, false },                   // power-on
    { 0x02, 0x00, false },
    { 0x01, 0x02, false },
    { 0x00, 0x01, false },
    { 0x03, 0x01, false },
};
// clang-format on

TEST(Mmc5WorkRam, WritesLandOnlyWith5102Is2And5103Is1)
{
    // Every row needs a new load: the $5A stored by a writable row would otherwise still be there
    // when a locked row expects $00.
    for (const ProtectCase &c : ProtectCases) {
        Mmc5_Load();
        TestRig_Write(0x5102, c.r5102);
        TestRig_Write(0x5103, c.r5103);
        TestRig_Write(0x6123, 0x5A);
        EXPECT_EQ(TestRig_Peek(0x6123), c.writable ? 0x5A : 0x00)
            << "$5102=" << int(c.r5102) << " $5103=" << int(c.r5103);
    }
}

// Walks one window through ROM, RAM and an unmapped page in a single run, so later steps rely on
// the $44 stored earlier.
TEST(Mmc5WorkRam, RamWindowsInProgramSpaceAndRomWindowsIgnoreWrites)
{
    Mmc5_Load();
    // Writes are enabled first, so the ignored write to $8000 shows the effect of the ROM window
    // and not of the protection.
    TestRig_Write(0x5102, 2);
    TestRig_Write(0x5103, 1);
    TestRig_Write(0x8000, 0x33);             // a ROM window: ignored
    EXPECT_EQ(TestRig_Peek(0x8000), 15);
    // A clear bit 7 in $5114 selects RAM. Pages 0 to 3 all lead to the same 8 KiB here, so the
    // byte written at $8010 must also appear at $6010.
    TestRig_Write(0x5114, 0x02);             // RAM page 2: the one 8 KiB bank again
    TestRig_Write(0x8010, 0x44);
    EXPECT_EQ(TestRig_Peek(0x8010), 0x44);
    EXPECT_EQ(TestRig_Peek(0x6010), 0x44);
    TestRig_Write(0x5114, 0x04);             // page 4 has no RAM on an 8 KiB board
    // An unmapped window returns whatever was last on the data bus; planting $A7 makes that
    // recognisable.
    cpuState.dataBus = 0xA7;
    EXPECT_EQ(TestRig_Peek(0x8010), 0xA7);
    // The write to the unmapped window must go nowhere, so the $44 in the only RAM bank has to
    // survive.
    TestRig_Write(0x8010, 0x99);
    EXPECT_EQ(TestRig_Peek(0x6010), 0x44);
    TestRig_Write(0x5100, 1);                // mode 1: $8000-$BFFF as pages 2 and 3
    TestRig_Write(0x5115, 0x02);
    EXPECT_EQ(TestRig_Peek(0x8010), 0x44);
    EXPECT_EQ(TestRig_Peek(0xA010), 0x44);
    TestRig_Write(0x5116, 0x00);             // mode 1 ignores $5116
    // $5117 still holds $FF from power-on, which in mode 1 puts the last 16 KiB, banks 14 and 15,
    // at $C000.
    EXPECT_EQ(TestRig_Peek(0xC000), 14);
}

struct WramSizeCase {
    const char *what;
    uint32_t crc;
    int kib;
    // Bytes registered for the battery file, which can be fewer than the RAM on the board.
    uint32_t batterySize;
};
// clang-format off
static const WramSizeCase WramSizeCases[] = {
    { "no match: 8 KiB",    0,           8,  8192 },
    { "16 KiB by CRC-32",   0x9C18762B, 16,  8192 },    // only the first 8 KiB is kept
    { "32 KiB by CRC-32",   0xF540677B, 32, 32768 },
};
// clang-format on

TEST(Mmc5WorkRam, SizeComesFromTheCrcAndDecidesWhatPagesShow)
{
    for (const WramSizeCase &c : WramSizeCases) {
        SCOPED_TRACE(c.what);
        Mmc5_Load(128, 128, INES_BATTERY, c.crc);
        EXPECT_EQ(PrgChipSlots[CHIP_BOARD_RAM].size, uint32_t(c.kib) * 1024);
        EXPECT_EQ(inesBoardRecord.SaveSize[0], c.batterySize);
        // The message is expected exactly when the board has more than 8 KiB.
        EXPECT_EQ(headlessHost.messages.find(">8KB external WRAM present") != std::string::npos,
                  c.kib > 8);
        TestRig_Write(0x5102, 2);
        TestRig_Write(0x5103, 1);
        // Mark each page as far as it is RAM, then read every page back.
        for (int page = 7; page >= 0; page--) {
            // Pages are marked from 7 down to 0 because several can share one RAM bank and the
            // last write wins. With 16 KiB, pages 7 to 4 share the second bank, which ends with
            // page 4's $14, and pages 3 to 0 share the first, which ends with $10.
            TestRig_Write(0x5113, uint8_t(page));
            TestRig_Write(0x6000, uint8_t(0x10 + page));
        }
        for (int page = 0; page < 8; page++) {
            TestRig_Write(0x5113, uint8_t(page));
            cpuState.dataBus = 0xEE;           // what an unmapped page reads
            // The table gives the 8 KiB bank behind each page, with $FF for a page that has no
            // RAM: 32 KiB maps pages 0-3 to banks 0-3 and leaves 4-7 at $FF.
            int bank = mmc5.wramPageTable[page];
            int seen = TestRig_Peek(0x6000);
            if (c.kib == 8)
                EXPECT_EQ(seen, page < 4 ? 0x10 : 0xEE) << "page " << page;
            else if (c.kib == 16)
                EXPECT_EQ(seen, page < 4 ? 0x10 : 0x14) << "page " << page;
            else
                EXPECT_EQ(seen, page < 4 ? 0x10 + page : 0xEE) << "page " << page;
            EXPECT_EQ(bank, c.kib == 8 ? (page < 4 ? 0 : 0xFF)
                            : c.kib == 16 ? page / 4
                                          : (page < 4 ? page : 0xFF));
        }
        TestRig_Close();                     // the rig has no folder for the battery file
    }
}

// Power resets the bank registers but must leave the contents of both memories alone. Both are
// read back without setting up protection or ExRAM mode again.
TEST(Mmc5WorkRam, PowerKeepsWorkRamExRamAndThePage)
{
    Mmc5_Load();
    TestRig_Write(0x5102, 2);
    TestRig_Write(0x5103, 1);
    TestRig_Write(0x6001, 0x77);
    TestRig_Write(0x5104, 2);
    TestRig_Write(0x5C01, 0x66);
    Core_Power();
    EXPECT_EQ(TestRig_Peek(0x6001), 0x77);
    EXPECT_EQ(TestRig_Peek(0x5C01), 0x66);
}

// ---- Nametables, ExRAM -----------------------------------------------------------------

static void Ppu_WriteVram(uint16_t address, uint8_t value)
{
    // Reading $2002 resets the PPU's write toggle, so the next $2006 write is taken as the high
    // address byte whatever was written before.
    TestRig_Read(0x2002);
    TestRig_Write(0x2006, uint8_t(address >> 8));
    TestRig_Write(0x2006, uint8_t(address & 0xFF));
    TestRig_Write(0x2007, value);
}

TEST(Mmc5Nametables, FillModeShowsOneTileAndAttributeAndDropsWrites)
{
    Mmc5_Load();
    // Two bits per quadrant, and the value 3 means fill, so $FF puts all four on fill.
    TestRig_Write(0x5105, 0xFF);
    TestRig_Write(0x5106, 0x20);
    TestRig_Write(0x5107, 2);
    for (uint16_t base = 0x2000; base < 0x3000; base += 0x400) {
        EXPECT_EQ(TestRig_NametableByte(base + 0x155), 0x20);
        // Offsets from $3C0 up are attribute bytes. The value 2 is repeated in all four 2-bit
        // fields: binary 10101010 = $AA.
        EXPECT_EQ(TestRig_NametableByte(base + 0x3C7), 0xAA);
    }
    // The quadrant is write-protected; if the write landed, tile $01 would replace the shared fill
    // tile.
    Ppu_WriteVram(0x2155, 0x01);
    EXPECT_EQ(TestRig_NametableByte(0x2155), 0x20);
    TestRig_Write(0x5107, 0x07);             // the whole byte goes into the pattern
    EXPECT_EQ(TestRig_NametableByte(0x23C0), 0xFF);
    Mmc5_ScrambleAndRestore();               // the buffer and the quadrants come back
    EXPECT_EQ(TestRig_NametableByte(0x2C00), 0x20);
    EXPECT_EQ(TestRig_NametableByte(0x2FC0), 0xFF);
}

TEST(Mmc5Nametables, QuadrantsPointAtCiramExRamOrFill)
{
    Mmc5_Load();
    // $E4 is binary 11 10 01 00, and the lowest pair belongs to the quadrant at $2000.
    TestRig_Write(0x5105, 0xE4);             // A, B, ExRAM, fill
    TestRig_Write(0x5106, 0x31);
    EXPECT_EQ(NametableMap[0], NametableRam);
    EXPECT_EQ(NametableMap[1], NametableRam + 1024);
    EXPECT_EQ(NametableMap[2], Mmc5PpuLink.exram);
    // One bit per quadrant: the two CIRAM pages and ExRAM take writes, the fill quadrant does not,
    // which gives binary 0111.
    EXPECT_EQ(nametableWritableMask & 0x0F, 0x07);
    Ppu_WriteVram(0x2812, 0x5B);             // into ExRAM through $2007
    EXPECT_EQ(TestRig_Peek(0x5C12), 0x5B);
    // The opposite direction: a CPU write at $5C13 shows at the same offset in the ExRAM quadrant.
    TestRig_Write(0x5C13, 0x6C);
    EXPECT_EQ(TestRig_NametableByte(0x2813), 0x6C);
    EXPECT_EQ(TestRig_NametableByte(0x2C13), 0x31);
}

TEST(Mmc5ExRam, ModeThreeIsReadOnlyAndModeOneIsPublished)
{
    Mmc5_Load();
    for (int mode = 0; mode < 4; mode++) {
        // The high bits are set on purpose; only the low two may reach exramMode.
        TestRig_Write(0x5104, uint8_t(0xF0 | mode));
        EXPECT_EQ(Mmc5PpuLink.exramMode, mode);
        TestRig_Write(0x5FFF, uint8_t(0x40 + mode));
        // The loop has no reload, so in mode 3 the rejected $43 leaves the $42 that mode 2 stored.
        // Changing the mode order changes this expectation.
        EXPECT_EQ(TestRig_Peek(0x5FFF), mode == 3 ? 0x42 : 0x40 + mode) << "mode " << mode;
    }
}

// ---- Scanline counter, multiplier -------------------------------------------------------

TEST(Mmc5Irq, TheEleventhLineFiresForTargetTenAndReadingAcknowledges)
{
    Mmc5_Load();
    TestRig_Write(0x5203, 10);
    TestRig_Write(0x5204, 0x80);
    Mmc5_ClockScanline(240);
    EXPECT_EQ(TestRig_Peek(0x5204), 0x40);
    for (int line = 0; line < 10; line++)
        Mmc5_ClockScanline(line);
    EXPECT_EQ(cpuState.pendingInterrupts & IRQ_SRC_EXTERNAL, 0);
    Mmc5_ClockScanline(10);
    EXPECT_NE(cpuState.pendingInterrupts & IRQ_SRC_EXTERNAL, 0);
    EXPECT_EQ(TestRig_Peek(0x5204), 0xC0);   // a peek acknowledges nothing
    EXPECT_NE(cpuState.pendingInterrupts & IRQ_SRC_EXTERNAL, 0);
    // The read returns the status from before its own acknowledgement, $80 pending plus $40 in
    // frame; the next read has only $40 left.
    EXPECT_EQ(TestRig_Read(0x5204), 0xC0);
    EXPECT_EQ(cpuState.pendingInterrupts & IRQ_SRC_EXTERNAL, 0);
    EXPECT_EQ(TestRig_Read(0x5204), 0x40);
    for (int line = 11; line < 240; line++)
        Mmc5_ClockScanline(line);
    EXPECT_EQ(TestRig_Peek(0x5204), 0x00);   // out of frame after line 239
    Mmc5_ClockScanline(240);                 // even with no line calls before it
    EXPECT_EQ(TestRig_Peek(0x5204), 0x40);
}

TEST(Mmc5Irq, TargetZeroFiresOnLineZeroAndDisabledOnlySetsTheStatus)
{
    Mmc5_Load();
    TestRig_Write(0x5203, 0);
    Mmc5_ClockScanline(240);
    Mmc5_ClockScanline(0);
    // The pending bit is set even though $5204 never enabled the interrupt; only the CPU line
    // depends on the enable bit.
    EXPECT_EQ(TestRig_Peek(0x5204), 0xC0);
    EXPECT_EQ(cpuState.pendingInterrupts & IRQ_SRC_EXTERNAL, 0);
    TestRig_Write(0x5204, 0x80);             // enabling later does not raise it
    EXPECT_EQ(cpuState.pendingInterrupts & IRQ_SRC_EXTERNAL, 0);
}

// The checks run inside the fixture program, which reports status 0 when they pass.
TEST(Mmc5Irq, ProgramSeesOneIrqPerFrameAndTheMultiplier)
{
    TestRig_Start();
    ASSERT_TRUE(TestRig_LoadImage(Fixture_Path("mmc5_irq")));
    TestRigResult result = TestRig_RunUntilResult(60);
    EXPECT_EQ(result.status, 0) << TestRig_Describe(result);
}

TEST(Mmc5Multiplier, ProductOfTheTwoOperands)
{
    Mmc5_Load();
    const int cases[][2] = { { 200, 100 }, { 255, 255 }, { 0, 77 }, { 1, 1 } };
    for (const auto &c : cases) {
        TestRig_Write(0x5205, uint8_t(c[0]));
        TestRig_Write(0x5206, uint8_t(c[1]));
        // $5205 and $5206 take the operands when written and return the product's low and high
        // bytes when read: 200 x 100 = 20000 = $4E20, so $20 and then $4E.
        EXPECT_EQ(TestRig_Read(0x5205), (c[0] * c[1]) & 0xFF);
        EXPECT_EQ(TestRig_Read(0x5206), (c[0] * c[1]) >> 8);
    }
}

// ---- State entries ---------------------------------------------------------------------

TEST(Mmc5State, EntriesInTheirOrderAndModesSurviveALoad)
{
    Mmc5_Load();
    std::vector<std::string> tags;
    const StateEntry *nested = nullptr;
    for (int i = 0; i < stateExtraCount; i++) {
        // A nested entry holds a pointer to a further table, which is walked separately; the
        // others contribute their own tag.
        if (StateExtraRegistry[i].size == STATE_NESTED)
            nested = static_cast<const StateEntry *>(StateExtraRegistry[i].data);
        else
            tags.push_back(StateExtraRegistry[i].tag);
    }
    ASSERT_NE(nested, nullptr);
    std::string order;
    // The nested table has no count; an entry with null data ends it.
    for (const StateEntry *e = nested; e->data; e++)
        order += std::string(e->tag) + " ";
    EXPECT_EQ(order, "PRGB CHRA CHRB WRMP WRME ABMD IRQS IRQE CHRM NTAM NTFL ATFL SDW0 SDW1 "
                     "SDEV SDEN SDRU SDRW SDRC ");
    std::set<std::string> all(tags.begin(), tags.end());
    for (const StateEntry *e = nested; e->data; e++)
        EXPECT_TRUE(all.insert(e->tag).second) << "duplicate tag " << e->tag;
    // 19 is the number of tags in the order string above. Comparing sizes also catches duplicates
    // among the outer tags, which building the set from the vector silently drops. Adding a nested
    // entry means changing both the string and this number.
    EXPECT_EQ(all.size(), tags.size() + 19) << "duplicate tags";
    for (const char *tag : { "WRAM", "ERAM", "SPLM", "SPLS", "SPLP", "M5PM", "M5CM", "M5IS",
                             "M5LC", "M5MA", "M5MB" })
        EXPECT_EQ(all.count(tag), 1u) << tag;

    // The period is 11 bits wide, so the restore has to bring $FFFF down to $7FF.
    mmc5.pulsePeriod[0] = 0xFFFF;            // as a crafted state file could hold it
    Mmc5_ScrambleAndRestore();
    EXPECT_EQ(mmc5.pulsePeriod[0], 0x7FF);
}

// A state saved in PRG mode 1 and CHR mode 1 after a fresh load, loaded while the game
// is back in the power-on modes, brings its own banks, IRQ state and operands back.
TEST(Mmc5State, RoundTripKeepsModesCounterAndOperands)
{
    Mmc5_Load();
    TestRig_Write(0x5100, 1);
    TestRig_Write(0x5115, 0x86);
    TestRig_Write(0x5117, 0x85);
    TestRig_Write(0x5101, 1);
    TestRig_Write(0x5123, 1);
    TestRig_Write(0x5127, 2);
    // Scroll value $48 = 72 pixels, or 72 / 8 = 9 tile rows, the splitRowOffset expected after the
    // load.
    TestRig_Write(0x5201, 0x48);
    TestRig_Write(0x5205, 200);
    TestRig_Write(0x5206, 100);
    Mmc5_ClockScanline(240);
    Mmc5_ClockScanline(0);
    Mmc5_ClockScanline(1);
    std::vector<uint8_t> state;
    ASSERT_TRUE(State_WriteMemory(&state));

    // Everything saved has to differ before the load, or a load that did nothing would pass; the
    // $5201 and $5205 writes below make sure of it for those two.
    Core_Power();                            // modes 3, every bank register $FF
    TestRig_Write(0x5201, 0);
    TestRig_Write(0x5205, 1);
    ASSERT_EQ(TestRig_Peek(0x8000), 15);
    ASSERT_TRUE(State_ReadMemory(state.data(), state.size(), 1)) << headlessHost.messages;
    // Bank 6 here also proves that mode 1 came back, since in mode 3 $5115 would control $A000
    // instead of $8000.
    EXPECT_EQ(TestRig_Peek(0x8000), 6);
    EXPECT_EQ(TestRig_Peek(0xA000), 7);
    EXPECT_EQ(TestRig_Peek(0xC000), 4);
    // CHR mode 1 counts in 4 KiB: $5123 = 1 starts at bank 4, and $5127 = 2 starts at bank 8 on
    // page 4.
    EXPECT_EQ(SpritePage(0), 4);
    EXPECT_EQ(SpritePage(4), 8);
    EXPECT_EQ(Mmc5PpuLink.splitRowOffset, 9);
    EXPECT_EQ(TestRig_Peek(0x5205), 0x20);
    EXPECT_EQ(TestRig_Peek(0x5204), 0xC0);   // target 0 fired on line 0, in frame
    EXPECT_EQ(mmc5.lineCounter, 2);
}

// ---- Pictures --------------------------------------------------------------------------

struct Mmc5PictureCase {
    const char *fixture;
    int frames;
    // Hash of the picture after exactly that many frames; a new frame count needs a new hash.
    const char *md5;
};
// clang-format off
static const Mmc5PictureCase Mmc5PictureCases[] = {
    { "mmc5_split",  20, "2c02faa65d90323d9dc0970d2804437a" },
    { "mmc5_exattr", 20, "a70acc8200cad81d1bc0c1d0d26eb9d8" },
};
// clang-format on

class Mmc5Picture : public testing::TestWithParam<Mmc5PictureCase> {};

// Any changed pixel changes the hash without saying where, so the failure text gives the command
// that writes the frame to an image.
TEST_P(Mmc5Picture, FrameMatchesTheStoredHash)
{
    const Mmc5PictureCase &c = GetParam();
    TestRig_Start();
    ASSERT_TRUE(TestRig_LoadImage(Fixture_Path(c.fixture)));
    ASSERT_EQ(TestRig_RunFrames(c.frames), c.frames);
    EXPECT_EQ(TestRig_FrameHash(), c.md5)
        << c.fixture << ": look at it with romrun " << Fixture_Path(c.fixture) << " --frames "
        << c.frames << " --frame-out shot.png";
    TestRig_Close();
}

INSTANTIATE_TEST_SUITE_P(Mmc5, Mmc5Picture, testing::ValuesIn(Mmc5PictureCases));

// ---- Sound -----------------------------------------------------------------------------

// The output stage leaves a level of about one unit on a silent channel set.
constexpr int64_t QUIET = 2000;

// Runs frames and returns the sum of |sample| over the last one (about 800 samples).
static int64_t Mmc5_SoundOfFrames(int frames)
{
    TestRig_RunFrames(frames);
    // The sound unit hands out its own buffer through this pointer, so the samples are summed at
    // once and not kept across another run.
    int32_t *samples = nullptr;
    int count = Apu_GetOutput(&samples);
    int64_t energy = 0;
    for (int i = 0; i < count; i++)
        energy += std::abs(samples[i]);
    return energy;
}

// The parameter is the sound quality, so each test of this fixture runs once for every value
// listed at the instantiation.
class Mmc5Sound : public testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        TestRig_Start();
        // A failed ASSERT in SetUp also skips the test body, so no sound check runs without the
        // fixture program.
        ASSERT_TRUE(TestRig_LoadImage(Fixture_Path("mmc5_irq")));
        ASSERT_EQ(TestRig_RunUntilResult(60).status, 0);   // then it idles
        Apu_SetRate(48000);
        Apu_SetQuality(GetParam());
        ASSERT_EQ(apuQuality, GetParam());
        // These frames are thrown away so that the output stage settles before the first silence
        // check.
        Mmc5_SoundOfFrames(20);
    }
    void TearDown() override
    {
        TestRig_Close();
        // The quality setting is global and outlives the test, so it goes back to 0 for whatever
        // runs next.
        Apu_SetQuality(0);
    }
    // A pulse at full volume, half duty, of the given period.
    static void StartPulse(int pulse, int period)
    {
        // The pulses are four registers apart: $5000 for pulse 0 and $5004 for pulse 1.
        uint16_t base = uint16_t(0x5000 + pulse * 4);
        // The top two bits, value 2, choose the duty and the low four, value 15, the volume.
        TestRig_Write(base, 0x8F);
        TestRig_Write(uint16_t(base + 2), uint8_t(period & 0xFF));
        // The high byte goes last because this write starts the channel, and by then the volume
        // and the low byte are in place. Period $100 is sent as $00 and then $01.
        TestRig_Write(uint16_t(base + 3), uint8_t(period >> 8));
    }
};

// One run whose steps build on each other: the energy measured at period $100 is the yardstick for
// the later checks, which keeps them valid at both qualities despite different absolute levels.
TEST_P(Mmc5Sound, PulsesSoundFromPeriodSevenAndStopWithTheEnableRegister)
{
    EXPECT_LT(Mmc5_SoundOfFrames(2), QUIET) << "silence before any write";
    StartPulse(0, 6);
    EXPECT_LT(Mmc5_SoundOfFrames(2), QUIET) << "period 6 is silent";
    StartPulse(0, 0x100);
    int64_t tone = Mmc5_SoundOfFrames(2);
    EXPECT_GT(tone, 100000) << "period $100 sounds";
    StartPulse(0, 7);
    EXPECT_GT(Mmc5_SoundOfFrames(2), 1000) << "period 7 sounds";

    TestRig_Write(0x5015, 0);
    Mmc5_SoundOfFrames(30);                  // the output stage settles
    EXPECT_LT(Mmc5_SoundOfFrames(1), tone / 100) << "$5015 = 0 stops it";
    TestRig_Write(0x5015, 3);
    EXPECT_LT(Mmc5_SoundOfFrames(1), tone / 100) << "$5015 = 3 alone does not restart it";
    // The low byte still holds 7, so the period becomes $107, close enough to $100 to compare the
    // loudness with the first tone.
    TestRig_Write(0x5003, 0x01);
    EXPECT_GT(Mmc5_SoundOfFrames(2), tone / 2) << "a $5003 write restarts it";

    // Pulse 0 has to be silent and settled again, otherwise its sound would be counted with the
    // second channel's.
    TestRig_Write(0x5015, 0);
    Mmc5_SoundOfFrames(30);
    // $5015 is still 0, so the sound expected here comes from the channel's own register writes
    // alone.
    StartPulse(1, 0x100);                    // the second channel sounds alike
    int64_t second = Mmc5_SoundOfFrames(2);
    EXPECT_GT(second, tone / 2);
    EXPECT_LT(second, tone * 2);
}

TEST_P(Mmc5Sound, PcmLevelChangesAreHeardUnlessBitSixIsSet)
{
    TestRig_Write(0x5010, 0x40);
    TestRig_Write(0x5011, 0xC0);
    EXPECT_LT(Mmc5_SoundOfFrames(1), QUIET);
    // $5011 is not written again: the level stored while bit 6 was set must take effect once the
    // bit is cleared, and the jump is what is heard.
    TestRig_Write(0x5010, 0x00);
    EXPECT_GT(Mmc5_SoundOfFrames(1), 10000);
}

INSTANTIATE_TEST_SUITE_P(Mmc5, Mmc5Sound, testing::Values(0, 2),
                         [](const testing::TestParamInfo<int> &row) {
                             // Test names may hold only letters, digits and underscores, so the
                             // cases become Quality0 and Quality2.
                             return "Quality" + std::to_string(row.param);
                         });

// Both qualities mix the chip at about the same level.
TEST(Mmc5SoundLevels, LowAndHighQualityAgree)
{
    int64_t energy[2];
    for (int q = 0; q < 2; q++) {
        TestRig_Start();
        ASSERT_TRUE(TestRig_LoadImage(Fixture_Path("mmc5_irq")));
        ASSERT_EQ(TestRig_RunUntilResult(60).status, 0);
        Apu_SetRate(48000);
        Apu_SetQuality(q * 2);
        // The same tone as StartPulse(0, $100), written out because that helper is a protected
        // member of the fixture and this is a plain test.
        TestRig_Write(0x5000, 0x8F);
        TestRig_Write(0x5002, 0x00);
        TestRig_Write(0x5003, 0x01);
        energy[q] = Mmc5_SoundOfFrames(10);
        TestRig_Close();
    }
    Apu_SetQuality(0);
    // The bounds allow a factor of 1.5 either way: 300000 at low quality accepts anything between
    // 200000 and 450000 at high quality.
    EXPECT_GT(energy[1], energy[0] * 2 / 3);
    EXPECT_LT(energy[1], energy[0] * 3 / 2);
}
