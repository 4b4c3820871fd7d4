// The MMC3 core and the plain MMC3 boards, on bank-numbered images (every 8 KiB of PRG
// and every 1 KiB of CHR holds its own bank number, so a read says what is mapped) and
// through a fixture that counts scanline IRQs in the real frame loop.

#include <cstring>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "boards/board.h"
#include "boards/nintendo/mmc3.h"
#include "core/cart.h"
#include "core/driver.h"
#include "core/files/paths.h"
#include "core/host.h"
#include "core/ppu/ppu.h"
#include "core/state.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "formats/ines.h"
#include "support/board_images.h"
#include "support/testroms.h"

// The tags of the extra registry in order, nested tables flattened.
static std::vector<std::string> Mmc3Test_Tags(void)
{
    // Only leaf entries yield a tag. The entry that points to a nested table is replaced by that
    // table's rows, so its own tag never shows up in the result.
    std::vector<std::string> tags;
    for (int i = 0; i < stateExtraCount; i++) {
        const StateEntry &entry = StateExtraRegistry[i];
        // STATE_NESTED in the size field marks data as a pointer to another StateEntry table,
        // which ends at the first row with null data. One level of nesting is followed.
        if (entry.size == STATE_NESTED) {
            for (const StateEntry *row = static_cast<const StateEntry *>(entry.data); row->data;
                 row++)
                tags.push_back(row->tag);
        } else {
            tags.push_back(entry.tag);
        }
    }
    return tags;
}

// Each call starts the rig again, so one test can load several images in turn. The result is
// whether the load worked; callers assert it before they touch any board state.
static bool Mmc3Test_Load(int prgKiB, int chrKiB, uint8_t flags6 = 0)
{
    TestRig_Start();
    return BoardImage_Load(BoardImage(prgKiB, chrKiB, 4, flags6));
}

static bool Mmc3Test_IrqRaised(void)
{
    // Other interrupt sources may be pending in the same word, so only the external bit is looked
    // at.
    return (cpuState.pendingInterrupts & IRQ_SRC_EXTERNAL) != 0;
}

// The 8 KiB PRG banks at $8000, $A000, $C000, $E000 and the 1 KiB CHR banks of the eight
// pattern pages.
struct Mmc3Banks {
    // Entry i is the window at $8000 + i * $2000.
    int prg[4];
    // Entry i is the pattern page at i * $400.
    int chr[8];
};

// One byte per window is enough, because a bank is filled with its own number. The result is a
// copy, so later writes to the board do not change it.
static Mmc3Banks Mmc3Test_Banks(void)
{
    Mmc3Banks banks;
    for (int i = 0; i < 4; i++)
        banks.prg[i] = TestRig_Peek(uint16_t(0x8000 + i * 0x2000));
    for (int i = 0; i < 8; i++)
        banks.chr[i] = TestRig_PatternByte(uint16_t(i * 0x400));
    return banks;
}

// The expected banks are references to arrays of fixed size, so a list with too many entries does
// not compile. The checks are EXPECTs, so one wrong window does not hide the others.
static void Mmc3Test_ExpectBanks(const Mmc3Banks &banks, const int (&prg)[4], const int (&chr)[8],
                                 const char *when)
{
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(banks.prg[i], prg[i]) << when << ": PRG at $" << std::hex << 0x8000 + i * 0x2000;
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(banks.chr[i], chr[i]) << when << ": CHR at $" << std::hex << i * 0x400;
}

// ---- Banking -------------------------------------------------------------------------

struct Mmc3BankCase {
    const char *what;
    // Address and value, written in this order. The order matters: $8001 stores into the register
    // that the last $8000 write selected.
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    // Bank numbers after wrapping at 32 banks: R6 = $25 is 37, and 37 - 32 gives 5.
    int prg[4];
    // Bank numbers in 1 KiB units, also for the 2 KiB registers: R0 = $21 loses bit 0 and shows as
    // $20 and $21.
    int chr[8];
};

// 256 KiB PRG (32 banks of 8 KiB) and 256 KiB CHR.
// clang-format off
static const Mmc3BankCase Mmc3BankCases[] = {
    { "power-on", {},
      { 0, 1, 30, 31 }, { 0, 1, 2, 3, 4, 5, 6, 7 } },
    { "R6 and R7", { { 0x8000, 6 }, { 0x8001, 9 }, { 0x8000, 7 }, { 0x8001, 12 } },
      { 9, 12, 30, 31 }, { 0, 1, 2, 3, 4, 5, 6, 7 } },
    { "PRG mode 1: R6 at $C000", { { 0x8000, 6 }, { 0x8001, 9 }, { 0x8000, 0x46 } },
      { 30, 1, 9, 31 }, { 0, 1, 2, 3, 4, 5, 6, 7 } },
    { "R6 written in PRG mode 1", { { 0x8000, 0x46 }, { 0x8001, 17 } },
      { 30, 1, 17, 31 }, { 0, 1, 2, 3, 4, 5, 6, 7 } },
    { "2 KiB banks ignore bit 0",
      { { 0x8000, 0 }, { 0x8001, 0x21 }, { 0x8000, 1 }, { 0x8001, 0x40 } },
      { 0, 1, 30, 31 }, { 0x20, 0x21, 0x40, 0x41, 4, 5, 6, 7 } },
    { "1 KiB banks R2-R5", { { 0x8000, 2 }, { 0x8001, 0x90 }, { 0x8000, 5 }, { 0x8001, 0xF3 } },
      { 0, 1, 30, 31 }, { 0, 1, 2, 3, 0x90, 5, 6, 0xF3 } },
    { "CHR A12 inversion", { { 0x8000, 0x80 } },
      { 0, 1, 30, 31 }, { 4, 5, 6, 7, 0, 1, 2, 3 } },
    { "R0 written while inverted", { { 0x8000, 0x80 }, { 0x8001, 0x10 } },
      { 0, 1, 30, 31 }, { 4, 5, 6, 7, 0x10, 0x11, 2, 3 } },
    { "registers answer at every mirror", { { 0x9FFE, 7 }, { 0x9FFF, 3 } },
      { 0, 3, 30, 31 }, { 0, 1, 2, 3, 4, 5, 6, 7 } },
    { "PRG banks wrap at the chip", { { 0x8000, 6 }, { 0x8001, 0x25 } },
      { 5, 1, 30, 31 }, { 0, 1, 2, 3, 4, 5, 6, 7 } },
};
// clang-format on

void PrintTo(const Mmc3BankCase &row, std::ostream *out)
{
    *out << row.what;
}

class Mmc3Banking : public testing::TestWithParam<Mmc3BankCase> {};

// Runs a row's writes on a fresh board and compares all twelve windows, then spoils the maps and
// expects the restore hook to rebuild the same picture from the registers alone.
TEST_P(Mmc3Banking, WritesSelectBanksAndAStateLoadRestoresThem)
{
    const Mmc3BankCase &c = GetParam();
    ASSERT_TRUE(Mmc3Test_Load(256, 256)) << headlessHost.messages;
    EXPECT_TRUE(headlessHost.errors.empty());
    for (const auto &write : c.writes)
        TestRig_Write(write.first, write.second);
    Mmc3Test_ExpectBanks(Mmc3Test_Banks(), c.prg, c.chr, "after the writes");

    // The maps are not saved: scramble them and let the restore hook re-derive them.
    Cart_MapPrg32K(0x8000, 3);
    // 8 KiB bank 9 is 1 KiB banks 72 to 79, and the 32 KiB bank above is PRG banks 12 to 15. No
    // row expects any of these in the same window, so a window the hook skips will fail.
    Cart_MapChr8K(9);
    ASSERT_EQ(StateRestoreHook, Mmc3_RestoreState);
    StateRestoreHook(STATE_FORMAT_VERSION);
    Mmc3Test_ExpectBanks(Mmc3Test_Banks(), c.prg, c.chr, "after a state load");
}

INSTANTIATE_TEST_SUITE_P(Mmc3, Mmc3Banking, testing::ValuesIn(Mmc3BankCases));

// A $8000 write is compared with the previous command, and only the side whose mode bit changed is
// mapped again. Banks mapped behind the board's back act as markers: they survive on the side that
// was left alone.
TEST(Mmc3, ChangingOneModeBitRemapsOnlyItsOwnSide)
{
    ASSERT_TRUE(Mmc3Test_Load(256, 256));
    Cart_MapChr8K(9);                        // stands for "not touched since"
    // The command was 0, so only bit 6 changes. R6, still 0, moves to $C000, while CHR keeps the
    // marker: 9 * 8 = 72.
    TestRig_Write(0x8000, 0x40);
    EXPECT_EQ(TestRig_Peek(0xC000), 0);
    EXPECT_EQ(TestRig_PatternByte(0x0000), 72);

    Cart_MapPrg32K(0x8000, 3);
    // From $40 to $C0 only bit 7 changes. R2, still 4, now shows at $0000, and PRG keeps the
    // marker: 32 KiB bank 3 starts at 8 KiB bank 12.
    TestRig_Write(0x8000, 0xC0);
    EXPECT_EQ(TestRig_Peek(0x8000), 12);     // PRG untouched
    EXPECT_EQ(TestRig_PatternByte(0x0000), 4);

    TestRig_Write(0x8000, 0xC6);             // only the register index changes
    EXPECT_EQ(TestRig_Peek(0x8000), 12);
    EXPECT_EQ(TestRig_PatternByte(0x0000), 4);
}

TEST(Mmc3, ResetRestoresThePowerBanksButKeepsMirroring)
{
    ASSERT_TRUE(Mmc3Test_Load(128, 128));
    // $C6 sets both mode bits and selects R6, so the next write puts bank 3 at $C000. After the
    // reset that window must show 14, the second last of the 16 banks.
    TestRig_Write(0x8000, 0xC6);
    TestRig_Write(0x8001, 3);
    TestRig_Write(0xA000, 1);
    TestRig_Write(0xC000, 9);
    TestRig_Write(0xE001, 0);
    // A reset, not a power cycle: the command, the IRQ registers and the banks go back to their
    // start values, but a000 stays.
    Core_Reset();
    EXPECT_EQ(mmc3State.command, 0);
    EXPECT_EQ(mmc3State.irqEnabled, 0);
    EXPECT_EQ(mmc3State.irqLatch, 0);
    EXPECT_EQ(mmc3State.a000, 1);
    EXPECT_EQ(TestRig_Peek(0x8000), 0);
    EXPECT_EQ(TestRig_Peek(0xC000), 14);
    EXPECT_EQ(NametableMap[0], NametableMap[1]);   // still horizontal
}

// ---- IRQ counter -----------------------------------------------------------------------

TEST(Mmc3Irq, CountsDownFromTheLatchAndFiresAtZero)
{
    ASSERT_TRUE(Mmc3Test_Load(32, 8));
    // Latch, reload request, enable. The reload request does not load the counter by itself; that
    // waits for the next clock.
    TestRig_Write(0xC000, 5);
    TestRig_Write(0xC001, 0);
    TestRig_Write(0xE001, 0);
    Mmc3_ClockIrqCounter();
    EXPECT_EQ(mmc3State.irqCounter, 5);      // the first clock loads the latch
    EXPECT_FALSE(Mmc3Test_IrqRaised());
    // Clocks two to five give 4, 3, 2, 1 with no IRQ.
    for (int expected = 4; expected >= 1; expected--) {
        Mmc3_ClockIrqCounter();
        EXPECT_EQ(mmc3State.irqCounter, expected);
        EXPECT_FALSE(Mmc3Test_IrqRaised());
    }
    // The sixth clock reaches zero and fires, so a latch of N fires after N + 1 clocks when a
    // reload was requested.
    Mmc3_ClockIrqCounter();
    EXPECT_EQ(mmc3State.irqCounter, 0);
    EXPECT_TRUE(Mmc3Test_IrqRaised());
    Mmc3_ClockIrqCounter();                  // reloads; the line stays raised
    EXPECT_EQ(mmc3State.irqCounter, 5);
    EXPECT_TRUE(Mmc3Test_IrqRaised());
    TestRig_Write(0xE000, 0);                // acknowledge and disable
    EXPECT_FALSE(Mmc3Test_IrqRaised());
    // Six clocks are a whole period for a latch of 5, so the counter passes zero once wherever it
    // starts.
    for (int i = 0; i < 6; i++)
        Mmc3_ClockIrqCounter();
    EXPECT_FALSE(Mmc3Test_IrqRaised());      // disabled: counts but never fires
}

TEST(Mmc3Irq, ALatchOfZeroFiresOnlyWhenReloadedFromNonZero)
{
    ASSERT_TRUE(Mmc3Test_Load(32, 8));
    TestRig_Write(0xE001, 0);
    // Brings the counter to 3 first, so that the later reload with 0 starts from a non-zero value.
    TestRig_Write(0xC000, 3);
    TestRig_Write(0xC001, 0);
    Mmc3_ClockIrqCounter();
    ASSERT_EQ(mmc3State.irqCounter, 3);
    TestRig_Write(0xC000, 0);
    TestRig_Write(0xC001, 0);                // the counter itself stays 3
    EXPECT_EQ(mmc3State.irqCounter, 3);
    // The reload takes the counter from 3 straight to 0. That counts as reaching zero, so it fires
    // without any counting down.
    Mmc3_ClockIrqCounter();
    EXPECT_EQ(mmc3State.irqCounter, 0);
    EXPECT_TRUE(Mmc3Test_IrqRaised());
    // Disabling drops the raised line and enabling arms it again. Without this pair the check
    // below would still see the old IRQ.
    TestRig_Write(0xE000, 0);
    TestRig_Write(0xE001, 0);
    for (int i = 0; i < 10; i++)
        Mmc3_ClockIrqCounter();
    EXPECT_FALSE(Mmc3Test_IrqRaised());      // from 0 to 0: never again
}

TEST(Mmc3Irq, GamesKnownByTheirCrcGetASecondClockAtTheEndOfThePicture)
{
    // The hook expected for an image with this CRC, and the line on which it clocks twice. -1
    // matches none of the lines tried, so the plain hook must clock once on all of them.
    struct {
        uint32_t crc;
        void (*hook)(void);
        int line;
    } rows[] = {
        { 0x12345678, Mmc3_LineIrq, -1 },
        { 0x5104833E, Mmc3_LineIrqTwiceAt238, 238 },
        { 0xFCD772EB, Mmc3_LineIrqTwiceAt240, 240 },
    };
    for (const auto &row : rows) {
        TestRig_Start();
        std::vector<uint8_t> image = BoardImage(32, 8, 4);
        // Makes the image carry the listed CRC while it stays an ordinary mapper 4 image, so the
        // choice of hook can depend on nothing but the CRC.
        BoardImage_ForceCrc(image, row.crc);
        ASSERT_TRUE(BoardImage_Load(image));
        ASSERT_EQ(LineIrqHook, row.hook) << std::hex << row.crc;
        for (int line : {100, 238, 240}) {
            // With no reload pending and a counter of 10, one clock leaves 9 and two leave 8. The
            // latch of 50 would show up at once if the counter were reloaded instead.
            mmc3State.irqLatch = 50;
            mmc3State.irqCounter = 10;
            mmc3State.irqReload = 0;
            // The hook takes no argument; it reads the line from this global, so it has to be set
            // before the call.
            currentScanline = line;
            LineIrqHook();
            EXPECT_EQ(mmc3State.irqCounter, line == row.line ? 8 : 9) << "line " << line;
        }
    }
}

// The fixture's cases and the IRQs each gives in one frame.
TEST(Mmc3Irq, TheFrameLoopClocksOncePerRenderedLine)
{
    TestRig_Start();
    ASSERT_TRUE(TestRig_LoadImage(Fixture_Path("mmc3_irq")));
    TestRigResult result = TestRig_RunUntilResult(120);
    ASSERT_EQ(result.status, 0) << TestRig_Describe(result);
    static const struct {
        const char *what;
        // A latch of N gives one IRQ every N + 1 clocks. With 241 clocks in a frame, latch 20
        // gives 241 / 21 = 11 and latch 1 gives 241 / 2 = 120, both rounded down.
        int irqs;
    } cases[] = {
        { "latch 20: 241 clocks, one IRQ every 21", 11 },
        { "latch 20, IRQ disabled", 0 },
        { "latch 0 reloaded from a non-zero counter", 1 },
        { "latch 0 with the counter at 0", 0 },
        { "both pattern tables at $1000 with 8x8 sprites", 0 },
        { "rendering off", 0 },
        { "latch 1: every second line", 120 },
        { "8x16 sprites with both tables at $1000", 11 },
    };
    // The fixture leaves one count per case from $6100 on, so the rows above must stay in the
    // order in which the fixture runs them.
    for (size_t i = 0; i < std::size(cases); i++)
        EXPECT_EQ(TestRig_Peek(uint16_t(0x6100 + i)), cases[i].irqs) << cases[i].what;
}

// ---- Mirroring, work RAM, CHR RAM ------------------------------------------------------

TEST(Mmc3, MirroringFollowsA000UnlessTheHeaderFixesIt)
{
    ASSERT_TRUE(Mmc3Test_Load(32, 8, INES_VERTICAL));
    EXPECT_EQ(mmc3State.a000, 0);
    EXPECT_EQ(NametableMap[0], NametableMap[2]);   // vertical from the header
    TestRig_Write(0xA000, 1);
    EXPECT_EQ(NametableMap[0], NametableMap[1]);   // horizontal
    // Rules out a map that shows one page everywhere, which would pass the check above as well.
    EXPECT_NE(NametableMap[0], NametableMap[2]);
    // $FE has every bit set except bit 0, so vertical mirroring here shows that the upper bits are
    // ignored.
    TestRig_Write(0xBFFE, 0xFE);                   // bit 0 only, at a mirror
    EXPECT_EQ(NametableMap[0], NametableMap[2]);
    EXPECT_EQ(mmc3State.a000, 0);

    ASSERT_TRUE(Mmc3Test_Load(32, 8));             // horizontal header
    EXPECT_EQ(mmc3State.a000, 1);
    EXPECT_EQ(NametableMap[0], NametableMap[1]);

    ASSERT_TRUE(Mmc3Test_Load(32, 8, INES_FOUR_SCREEN));
    // With four screens the header decides: the pages are noted before the writes, and neither
    // value of $A000 may move them.
    uint8_t *pages[4] = {NametableMap[0], NametableMap[1], NametableMap[2], NametableMap[3]};
    TestRig_Write(0xA000, 1);
    TestRig_Write(0xA000, 0);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(NametableMap[i], pages[i]) << "page " << i;
}

TEST(Mmc3, AStateLoadHandsTheSavedMirroringToTheMirrorHook)
{
    ASSERT_TRUE(Mmc3Test_Load(32, 8));
    // Static, because a lambda that becomes a plain function pointer cannot capture a local
    // variable.
    static uint8_t seen;
    // A value the hook would not be given here, so a hook that is never called fails the check.
    seen = 0xEE;
    Mmc3MirrorHook = [](uint8_t value) { seen = value; };
    // Set directly and not through $A000, so that the only call to the hook comes from the state
    // load.
    mmc3State.a000 = 1;
    StateRestoreHook(STATE_FORMAT_VERSION);
    EXPECT_EQ(seen, 1);
    // The hook is a global and outlives this test, so the default is put back.
    Mmc3MirrorHook = Mmc3_SetMirroringDefault;
}

TEST(Mmc3, WorkRamIsAlwaysOpenAndClearedAtPowerWithoutBattery)
{
    ASSERT_TRUE(Mmc3Test_Load(32, 8));
    TestRig_Write(0xA001, 0x00);             // the protect bits are not wired
    TestRig_Write(0x6000, 0x12);
    TestRig_Write(0x7FFF, 0x34);
    EXPECT_EQ(TestRig_Peek(0x6000), 0x12);
    EXPECT_EQ(TestRig_Peek(0x7FFF), 0x34);
    TestRig_Write(0xA001, 0x40);
    EXPECT_EQ(TestRig_Peek(0x6000), 0x12);
    // The value is still stored, though it has no effect on access to the RAM.
    EXPECT_EQ(mmc3State.a001, 0x40);
    Core_Power();
    EXPECT_EQ(TestRig_Peek(0x6000), 0);
    EXPECT_EQ(TestRig_Peek(0x7FFF), 0);
}

TEST(Mmc3, LowGMansImagesGetNoWorkRam)
{
    TestRig_Start();
    std::vector<uint8_t> image = BoardImage(32, 8, 4);
    // This CRC alone turns the work RAM off; the same board image with its own CRC gets it.
    BoardImage_ForceCrc(image, 0x93991433);
    ASSERT_TRUE(BoardImage_Load(image));
    EXPECT_NE(headlessHost.messages.find("Low-G-Man can not work normally in the iNES format.\n"),
              std::string::npos);
    EXPECT_EQ(mmc3State.wram, nullptr);
    EXPECT_EQ(BusReadTable[0x6000], Bus_OpenBusRead);   // open bus, as the default
    // A board without the RAM must not register it either, or the state code would be handed an
    // entry with no memory behind it.
    for (const std::string &tag : Mmc3Test_Tags())
        EXPECT_NE(tag, "WRAM");
}

TEST(Mmc3, ImagesWithoutChrRomRunOnTheLoadersChrRam)
{
    ASSERT_TRUE(Mmc3Test_Load(64, 0));
    ASSERT_NE(loaderChrRam, nullptr);
    // The board allocates no CHR RAM of its own here; it banks the chip that the loader made.
    EXPECT_EQ(mmc3State.chrRam, nullptr);
    // The RAM holds no bank numbers, so one byte is planted at the start of 1 KiB bank 5. R2 = 5
    // must then show it at $1000.
    loaderChrRam[5 * 1024] = 0x55;
    TestRig_Write(0x8000, 2);
    TestRig_Write(0x8001, 5);
    EXPECT_EQ(TestRig_PatternByte(0x1000), 0x55);
}

// ---- Save state entries ----------------------------------------------------------------

TEST(Mmc3, StateEntriesAreRegisteredInTheirOrder)
{
    // Without CHR ROM the image runs on CHR RAM, which is why CHRR is in the list.
    ASSERT_TRUE(Mmc3Test_Load(32, 0));
    std::vector<std::string> expected = {"CHRR", "WRAM", "REGS", "CMD", "A000",
                                         "A001", "IRQR", "IRQC", "IRQL", "IRQA"};
    EXPECT_EQ(Mmc3Test_Tags(), expected);
}

// Fills the registered items through their data pointers, as a state load does, and then calls the
// hook. This shows that the entries point at the live registers the mapping is computed from.
TEST(Mmc3, RestoredRegistersDriveTheMapping)
{
    ASSERT_TRUE(Mmc3Test_Load(256, 256));
    // What a state file would have put back into the registered items.
    for (int i = 0; i < stateExtraCount; i++) {
        // The registers sit in a nested table; flat entries such as the memories are passed over.
        if (StateExtraRegistry[i].size != STATE_NESTED)
            continue;
        for (StateEntry *row = static_cast<StateEntry *>(StateExtraRegistry[i].data); row->data;
             row++) {
            if (std::string(row->tag) == "REGS") {
                // R0 to R7 in order. With command $C0 both modes are on: R6 = 7 goes to $C000 and
                // bank 30 to $8000, R2 to R5 fill the lower pattern half, and R0 and R1 the upper
                // half.
                const uint8_t regs[8] = {0x10, 0x20, 0x30, 0x31, 0x32, 0x33, 7, 8};
                std::memcpy(row->data, regs, 8);
            } else if (std::string(row->tag) == "CMD") {
                *static_cast<uint8_t *>(row->data) = 0xC0;
            } else if (std::string(row->tag) == "A000") {
                *static_cast<uint8_t *>(row->data) = 0;
            }
        }
    }
    StateRestoreHook(STATE_FORMAT_VERSION);
    Mmc3Test_ExpectBanks(Mmc3Test_Banks(), {30, 8, 7, 31},
                         {0x30, 0x31, 0x32, 0x33, 0x10, 0x11, 0x20, 0x21}, "restored");
    EXPECT_EQ(NametableMap[0], NametableMap[2]);   // a000 = 0: vertical
}

// ---- UNIF boards -----------------------------------------------------------------------

// Sets a UNIF board up on the loaded iNES image's chips, as the UNIF loader will: the
// record zeroed with the battery chunk's flag, the registry emptied, the init, power.
static void Mmc3Test_RunUnifInit(const char *name, int battery)
{
    const UnifBoardEntry *row = Board_FindUnif(name);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_NE(row, nullptr) << name;
    // The previous board is closed before its record is wiped, because wiping also loses the Close
    // pointer.
    if (inesBoardRecord.Close)
        inesBoardRecord.Close();
    inesBoardRecord = BoardRecord{};
    inesBoardRecord.Battery = battery;
    // Must come before the init, which registers its entries anew. Otherwise those of the previous
    // board would stay in the list.
    State_ResetExtra(nullptr, nullptr);
    row->init(&inesBoardRecord);
    Core_Power();
}

// Some names share an init and differ only in the flag: TR1ROM is TFROM with four screens, and
// TVROM is TLROM with four screens.
TEST(Mmc3Unif, BoardsHaveTheirRowsAndFlags)
{
    static const struct {
        const char *name;
        BoardInit init;
        uint32_t flags;
    } rows[] = {
        { "HKROM", Hkrom_Init, 0 }, { "TGROM", Tgrom_Init, 0 },
        { "TR1ROM", Tfrom_Init, UNIF_FOUR_SCREEN }, { "TEROM", Terom_Init, 0 },
        { "TFROM", Tfrom_Init, 0 }, { "TLROM", Tlrom_Init, 0 }, { "TKROM", Tkrom_Init, 0 },
        { "TSROM", Tsrom_Init, 0 }, { "TVROM", Tlrom_Init, UNIF_FOUR_SCREEN },
    };
    for (const auto &expected : rows) {
        const UnifBoardEntry *row = Board_FindUnif(expected.name);
        ASSERT_NE(row, nullptr) << expected.name;
        EXPECT_EQ(row->init, expected.init) << expected.name;
        EXPECT_EQ(row->flags, expected.flags) << expected.name;
    }
    // Names are matched with their case.
    EXPECT_EQ(Board_FindUnif("tlrom"), nullptr);
    ASSERT_NE(Board_FindInes(4), nullptr);
    EXPECT_EQ(Board_FindInes(4)->init, Mmc3_InitStandardBoard);
}

TEST(Mmc3Unif, HkromRepeatsOneKibOfWorkRamOverTheUpperHalf)
{
    ASSERT_TRUE(Mmc3Test_Load(128, 128));
    Mmc3Test_RunUnifInit("HKROM", 0);
    TestRig_Write(0x7400, 0x5C);
    // The four addresses are 1 KiB apart, so they all fall on the byte written at $7400.
    for (uint16_t address : {0x7000, 0x7400, 0x7800, 0x7C00})
        EXPECT_EQ(TestRig_Peek(address), 0x5C) << std::hex << address;
    EXPECT_EQ(BusReadTable[0x6000], Bus_OpenBusRead);   // $6000-$6FFF left alone
    EXPECT_EQ(inesBoardRecord.SaveArea[0], nullptr);
}

// Sets up several boards one after another on the same loaded image. The battery flag alone does
// not give a save area: the board must also have work RAM that it keeps.
TEST(Mmc3Unif, BoardsWithoutWorkRamOrWithTheirOwnChrRam)
{
    ASSERT_TRUE(Mmc3Test_Load(128, 128));
    Mmc3Test_RunUnifInit("TLROM", 1);
    EXPECT_EQ(BusReadTable[0x6000], Bus_OpenBusRead);
    EXPECT_EQ(inesBoardRecord.SaveArea[0], nullptr);   // no WRAM, nothing to keep

    Mmc3Test_RunUnifInit("TKROM", 1);
    EXPECT_EQ(inesBoardRecord.SaveArea[0], mmc3State.wram);
    EXPECT_EQ(inesBoardRecord.SaveSize[0], 8192u);
    Mmc3Test_RunUnifInit("TSROM", 1);         // WRAM without battery
    EXPECT_EQ(inesBoardRecord.SaveArea[0], nullptr);

    Mmc3Test_RunUnifInit("TGROM", 0);
    ASSERT_NE(mmc3State.chrRam, nullptr);
    // The board's RAM takes chip slot 0, although the loaded image has 128 KiB of CHR ROM.
    EXPECT_EQ(ChrChipSlots[0].data, mmc3State.chrRam);
    EXPECT_TRUE(ChrChipSlots[0].isRam);
    // Marks 1 KiB bank 3 of the RAM, which R3 then shows at $1400.
    mmc3State.chrRam[3 * 1024] = 0x33;
    TestRig_Write(0x8000, 3);
    TestRig_Write(0x8001, 3);
    EXPECT_EQ(TestRig_PatternByte(0x1400), 0x33);
    // The chip has 8 banks of 1 KiB, so 11 wraps to 11 - 8 = 3 and the same byte shows.
    TestRig_Write(0x8001, 11);                // the 8 KiB chip wraps the bank
    EXPECT_EQ(TestRig_PatternByte(0x1400), 0x33);
    std::vector<std::string> tags = Mmc3Test_Tags();
    EXPECT_EQ(tags.front(), "CHRR");
}

// ---- Battery ---------------------------------------------------------------------------

class Mmc3Battery : public testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char dir[] = "/tmp/tolv_mmc3_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        folder = dir;
        mkdir((folder + "/sav").c_str(), 0755);
        TestRig_Start();
        ASSERT_TRUE(Paths_SetBaseDir(folder.c_str()));
    }
    void TearDown() override
    {
        // Closing comes first, since it can still write a save file. After that the files go
        // before the folders, because rmdir removes only empty ones.
        TestRig_Close();
        // Some of these may not exist, lost.sav for one. unlink then just fails, and the result is
        // ignored.
        for (const char *name : {"/sav/kept.sav", "/sav/lost.sav", "/kept.nes", "/lost.nes"})
            unlink((folder + name).c_str());
        rmdir((folder + "/sav").c_str());
        rmdir(folder.c_str());
    }
    // Writes a small mapper 4 image and returns its path. The name matters: the save file is
    // called after it, so kept.nes goes with sav/kept.sav.
    std::string Write(const char *name, uint8_t flags6)
    {
        std::string path = folder + "/" + name + ".nes";
        std::vector<uint8_t> image = BoardImage(32, 8, 4, flags6);
        FILE *f = std::fopen(path.c_str(), "wb");
        std::fwrite(image.data(), 1, image.size(), f);
        std::fclose(f);
        return path;
    }
    std::string folder;
};

TEST_F(Mmc3Battery, WorkRamIsKeptAcrossAReloadOnlyWhenTheHeaderSaysBattery)
{
    // The two images differ only in the battery flag, so any difference in what survives comes
    // from the header.
    std::string kept = Write("kept", INES_BATTERY), lost = Write("lost", 0);
    for (const std::string &game : {kept, lost}) {
        ASSERT_TRUE(TestRig_LoadImage(game));
        // The first and last byte of the 8 KiB, so a save that is cut short is noticed.
        TestRig_Write(0x6000, 0xA5);
        TestRig_Write(0x7FFF, 0x5A);
        // The save file is written on closing, so this has to happen before the folder is checked
        // and the game loaded again.
        TestRig_Close();
    }
    EXPECT_EQ(access((folder + "/sav/lost.sav").c_str(), F_OK), -1);

    // The RAM was released with the close above, so these values can only come from the save file.
    ASSERT_TRUE(TestRig_LoadImage(kept));
    EXPECT_EQ(TestRig_Peek(0x6000), 0xA5);
    EXPECT_EQ(TestRig_Peek(0x7FFF), 0x5A);
    Core_Power();                             // battery-backed: power keeps it
    EXPECT_EQ(TestRig_Peek(0x6000), 0xA5);

    ASSERT_TRUE(TestRig_LoadImage(lost));
    EXPECT_EQ(TestRig_Peek(0x6000), 0);
}
