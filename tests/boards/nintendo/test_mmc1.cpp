// The MMC1 boards on bank-numbered images (every 8 KiB of PRG and every 1 KiB of CHR
// holds its own bank number, so a read says what is mapped), and a fixture whose serial
// writes come from real instructions.

#include <cstring>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "boards/board.h"
#include "core/cart.h"
#include "core/driver.h"
#include "core/files/paths.h"
#include "core/host.h"
#include "core/state.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "formats/ines.h"
#include "support/board_images.h"
#include "support/testroms.h"

// The registered items by tag, in order.
static std::vector<const StateEntry *> Mmc1Test_Entries(void)
{
    std::vector<const StateEntry *> entries;
    for (int i = 0; i < stateExtraCount; i++)
        entries.push_back(&StateExtraRegistry[i]);
    return entries;
}

static uint8_t *Mmc1Test_Item(const char *tag)
{
    for (const StateEntry *entry : Mmc1Test_Entries())
        if (entry->tag && std::string(entry->tag) == tag)
            return static_cast<uint8_t *>(entry->data);
    return nullptr;
}

// Writes are a few cycles apart, as from real instructions: the time moves on by 4
// cycles before each one.
static void Mmc1Test_WriteAt(uint16_t address, uint8_t value)
{
    cpuTimestampBase += 4;
    TestRig_Write(address, value);
}

// The five serial writes of a register value, bit 0 first.
static void Mmc1Test_Serial(uint16_t address, uint8_t value)
{
    for (int bit = 0; bit < 5; bit++)
        Mmc1Test_WriteAt(address, (value >> bit) & 1);
}

static bool Mmc1Test_Load(int prgKiB, int chrKiB, int mapper = 1, uint8_t flags6 = 0)
{
    TestRig_Start();
    return BoardImage_Load(BoardImage(prgKiB, chrKiB, mapper, flags6));
}

// Which CIRAM halves the four nametable pages show: "ABAB" and so on.
static std::string Mmc1Test_Nametables(void)
{
    std::string pages;
    for (int i = 0; i < 4; i++)
        pages += NametableMap[i] == NametableRam          ? 'A'
                 : NametableMap[i] == NametableRam + 1024 ? 'B'
                                                          : '?';
    return pages;
}

// ---- Banking -------------------------------------------------------------------------

struct Mmc1BankCase {
    const char *what;
    int prgKiB;
    uint8_t control, chr0, chr1, prg;        // written in this order
    int prg8000, prgC000;                    // 8 KiB bank numbers seen there
    int chr0000, chr1000;                    // 1 KiB bank numbers seen there
    const char *nametables;
};

// clang-format off
static const Mmc1BankCase Mmc1BankCases[] = {
    // what                          prg  control chr0  chr1  prg   $8000 $C000 $0000 $1000 pages
    { "power-on values",             256, 0x1F, 0x00, 0x00, 0x00,    0,   30,    0,    0, "AABB" },
    { "32 KiB mode drops bit 0",     256, 0x00, 0x00, 0x00, 0x05,    8,   10,    0,    4, "AAAA" },
    { "32 KiB mode, the other one",  256, 0x05, 0x00, 0x00, 0x05,    8,   10,    0,    4, "BBBB" },
    { "first bank fixed at $8000",   256, 0x0A, 0x00, 0x00, 0x05,    0,   10,    0,    4, "ABAB" },
    { "last bank fixed at $C000",    256, 0x0F, 0x00, 0x00, 0x05,   10,   30,    0,    4, "AABB" },
    { "8 KiB CHR ignores bit 0",     256, 0x0C, 0x05, 0x09, 0x00,    0,   30,   16,   20, "AAAA" },
    { "4 KiB CHR",                   256, 0x1C, 0x05, 0x09, 0x00,    0,   30,   20,   36, "AAAA" },
    { "outer bit on 512 KiB",        512, 0x1C, 0x10, 0x00, 0x03,   38,   62,   64,    0, "AAAA" },
    { "outer bit wraps on 256 KiB",  256, 0x1C, 0x10, 0x00, 0x03,    6,   30,   64,    0, "AAAA" },
    { "bank 0x13 on 512 KiB",        512, 0x0C, 0x00, 0x00, 0x13,   38,   30,    0,    4, "AAAA" },
};
// clang-format on

void PrintTo(const Mmc1BankCase &row, std::ostream *out)
{
    *out << row.what;
}

class Mmc1Banking : public testing::TestWithParam<Mmc1BankCase> {};

TEST_P(Mmc1Banking, SerialWritesSelectBanksAndAStateLoadRestoresThem)
{
    const Mmc1BankCase &c = GetParam();
    ASSERT_TRUE(Mmc1Test_Load(c.prgKiB, 128)) << headlessHost.messages;
    EXPECT_TRUE(headlessHost.errors.empty());
    if (std::string(c.what) != "power-on values") {
        Mmc1Test_Serial(0x8000, c.control);
        Mmc1Test_Serial(0xA000, c.chr0);
        Mmc1Test_Serial(0xC000, c.chr1);
        Mmc1Test_Serial(0xE000, c.prg);
    }
    for (int pass = 0; pass < 2; pass++) {
        const char *when = pass ? "after a state load" : "after the writes";
        EXPECT_EQ(TestRig_Peek(0x8000), c.prg8000) << when;
        EXPECT_EQ(TestRig_Peek(0xA000), c.prg8000 + 1) << when;
        EXPECT_EQ(TestRig_Peek(0xC000), c.prgC000) << when;
        EXPECT_EQ(TestRig_PatternByte(0x0000), c.chr0000) << when;
        EXPECT_EQ(TestRig_PatternByte(0x1000), c.chr1000) << when;
        EXPECT_EQ(Mmc1Test_Nametables(), c.nametables) << when;
        Cart_MapPrg32K(0x8000, 1);           // the maps are not saved
        Cart_MapChr8K(7);
        Cart_SetMirroring(MIRROR_VERTICAL);
        ASSERT_NE(StateRestoreHook, nullptr);
        StateRestoreHook(STATE_FORMAT_VERSION);
    }
}

INSTANTIATE_TEST_SUITE_P(Mmc1, Mmc1Banking, testing::ValuesIn(Mmc1BankCases));

// ---- The serial register ---------------------------------------------------------------

TEST(Mmc1Serial, AResetWriteFixesTheLastBankAtOnceAndLeavesTheRestAlone)
{
    ASSERT_TRUE(Mmc1Test_Load(256, 128));
    Mmc1Test_Serial(0x8000, 0x00);           // 32 KiB, 8 KiB CHR, one-screen A
    Mmc1Test_Serial(0xE000, 0x04);
    ASSERT_EQ(TestRig_Peek(0xC000), 10);
    Cart_MapChr8K(3);
    Mmc1Test_WriteAt(0x8000, 0x00);          // two bits under way
    Mmc1Test_WriteAt(0x8000, 0x01);
    Mmc1Test_WriteAt(0xFFFF, 0x80);
    EXPECT_EQ(TestRig_Peek(0x8000), 8);      // mode $0C: bank 4 at $8000
    EXPECT_EQ(TestRig_Peek(0xC000), 30);     // the last bank at $C000
    EXPECT_EQ(TestRig_PatternByte(0x0000), 24);   // CHR not re-applied
    EXPECT_EQ(Mmc1Test_Nametables(), "AAAA");
    EXPECT_EQ(*Mmc1Test_Item("SHFC"), 0);    // the sequence starts over
    EXPECT_EQ(Mmc1Test_Item("DREG")[0], 0x0C);
}

TEST(Mmc1Serial, WritesWithinTwoCyclesOfAResetWriteAreDropped)
{
    ASSERT_TRUE(Mmc1Test_Load(256, 128));
    uint8_t *count = Mmc1Test_Item("SHFC");
    uint64_t *last = reinterpret_cast<uint64_t *>(Mmc1Test_Item("LRST"));
    ASSERT_NE(count, nullptr);
    ASSERT_NE(last, nullptr);

    cpuTimestampBase += 100;
    TestRig_Write(0x8000, 0x80);
    uint64_t resetTime = *last;
    EXPECT_EQ(resetTime, cpuTimestampBase + uint64_t(cpuTimestamp));
    cpuTimestampBase += 1;
    TestRig_Write(0x8000, 0x80);             // a second reset one cycle later
    EXPECT_EQ(*last, resetTime);
    TestRig_Write(0xE000, 0x01);             // a data write in the same cycle
    EXPECT_EQ(*count, 0);
    cpuTimestampBase += 1;                   // two cycles after the accepted reset
    TestRig_Write(0xE000, 0x01);
    EXPECT_EQ(*count, 1);
}

// Each check's bank number, as the fixture stores it.
TEST(Mmc1Serial, TheSecondWriteOfAReadModifyWriteInstructionIsDropped)
{
    TestRig_Start();
    ASSERT_TRUE(TestRig_LoadImage(Fixture_Path("mmc1_serial")));
    TestRigResult result = TestRig_RunUntilResult(60);
    ASSERT_EQ(result.status, 0) << TestRig_Describe(result);
    EXPECT_EQ(TestRig_Peek(0x6100), 3) << "five plain writes";
    EXPECT_EQ(TestRig_Peek(0x6101), 5) << "after INC of a $FF byte";
    EXPECT_EQ(TestRig_Peek(0x6102), 6) << "a reset write in the middle of a sequence";
}

// ---- Work RAM --------------------------------------------------------------------------

TEST(Mmc1Wram, PrgBit4DisablesWorkRamExceptOnMapper155)
{
    for (int mapper : {1, 155}) {
        ASSERT_TRUE(Mmc1Test_Load(512, 128, mapper));
        TestRig_Write(0x6000, 0x42);
        TestRig_Write(0x7FFF, 0x24);
        Mmc1Test_Serial(0xE000, 0x13);
        EXPECT_EQ(TestRig_Peek(0x8000), 38) << "mapper " << mapper;
        cpuState.dataBus = 0x77;
        TestRig_Write(0x6000, 0x99);
        if (mapper == 1) {
            EXPECT_EQ(TestRig_Peek(0x6000), 0x77);   // open bus
            EXPECT_EQ(TestRig_Peek(0x7FFF), 0x77);
        } else {
            EXPECT_EQ(TestRig_Peek(0x6000), 0x99);
        }
        Mmc1Test_Serial(0xE000, 0x03);
        EXPECT_EQ(TestRig_Peek(0x6000), mapper == 1 ? 0x42 : 0x99) << "mapper " << mapper;
        EXPECT_EQ(TestRig_Peek(0x7FFF), 0x24);
    }
}

class Mmc1Battery : public testing::Test {
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/tolv_mmc1_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        folder = dir;
        mkdir((folder + "/sav").c_str(), 0755);
        TestRig_Start();
        ASSERT_TRUE(Paths_SetBaseDir(folder.c_str()));
    }
    void TearDown() override
    {
        TestRig_Close();
        for (const std::string &name : files)
            unlink((folder + name).c_str());
        rmdir((folder + "/sav").c_str());
        rmdir(folder.c_str());
    }
    std::string Write(const std::string &name, std::vector<uint8_t> image)
    {
        std::string path = folder + "/" + name + ".nes";
        FILE *f = std::fopen(path.c_str(), "wb");
        std::fwrite(image.data(), 1, image.size(), f);
        std::fclose(f);
        files.push_back("/" + name + ".nes");
        files.push_back("/sav/" + name + ".sav");
        return path;
    }
    std::string folder;
    std::vector<std::string> files;
};

TEST_F(Mmc1Battery, WorkRamIsKeptAcrossAReloadOnlyWhenTheHeaderSaysBattery)
{
    std::string kept = Write("kept", BoardImage(256, 0, 1, INES_BATTERY));
    std::string lost = Write("lost", BoardImage(256, 0, 1));
    for (const std::string &game : {kept, lost}) {
        ASSERT_TRUE(TestRig_LoadImage(game));
        TestRig_Write(0x6000, 0xA5);
        TestRig_Write(0x7FFF, 0x5A);
        TestRig_Close();
    }
    EXPECT_EQ(access((folder + "/sav/lost.sav").c_str(), F_OK), -1);
    ASSERT_TRUE(TestRig_LoadImage(kept));
    EXPECT_EQ(TestRig_Peek(0x6000), 0xA5);
    EXPECT_EQ(TestRig_Peek(0x7FFF), 0x5A);
    Core_Power();
    EXPECT_EQ(TestRig_Peek(0x7FFF), 0x5A);
    ASSERT_TRUE(TestRig_LoadImage(lost));
    EXPECT_EQ(TestRig_Peek(0x6000), 0);
}

// Five games get 16 KiB; its second half is the battery-backed one, selected by chr0 bit
// 3 in 8 KiB CHR mode and by bit 4 in 4 KiB mode.
TEST_F(Mmc1Battery, SixteenKibOfWorkRamPagedByTheChrRegister)
{
    for (uint8_t flags : {uint8_t(INES_BATTERY), uint8_t(0)}) {
        std::vector<uint8_t> image = BoardImage(256, 128, 1, flags);
        BoardImage_ForceCrc(image, 0x2225C20F);
        std::string game = Write(flags ? "koei" : "koei_plain", image);
        headlessHost.messages.clear();
        ASSERT_TRUE(TestRig_LoadImage(game));
        EXPECT_NE(headlessHost.messages.find(" >8KB external WRAM present.  Use UNIF if you hack "
                                             "the ROM image.\n"),
                  std::string::npos);
        EXPECT_EQ(Mmc1Test_Item("WRAM") != nullptr, true);
        TestRig_Write(0x6000, 0xA1);         // page 0 after power
        Mmc1Test_Serial(0x8000, 0x0C);       // 8 KiB CHR mode
        Mmc1Test_Serial(0xA000, 0x08);
        EXPECT_EQ(TestRig_Peek(0x6000), 0x00);
        TestRig_Write(0x6000, 0xB2);
        if (flags) {
            EXPECT_EQ(inesBoardRecord.SaveArea[0], Mmc1Test_Item("WRAM") + 8192);
            EXPECT_EQ(inesBoardRecord.SaveSize[0], 8192u);
            EXPECT_EQ(inesBoardRecord.SaveArea[0][0], 0xB2);
        } else {
            EXPECT_EQ(inesBoardRecord.SaveArea[0], nullptr);
        }
        Mmc1Test_Serial(0x8000, 0x1C);       // 4 KiB mode: bit 4 decides
        EXPECT_EQ(TestRig_Peek(0x6000), 0xA1);
        Mmc1Test_Serial(0xA000, 0x10);
        EXPECT_EQ(TestRig_Peek(0x6000), 0xB2);

        // Power clears the first half always, the battery half only without battery.
        Core_Power();
        Mmc1Test_Serial(0xA000, 0x10);
        EXPECT_EQ(TestRig_Peek(0x6000), flags ? 0xB2 : 0x00);
        Mmc1Test_Serial(0xA000, 0x00);
        EXPECT_EQ(TestRig_Peek(0x6000), 0x00);
        TestRig_Close();
    }
}

// ---- Save state entries ----------------------------------------------------------------

TEST(Mmc1State, EntriesAreRegisteredInTheirOrder)
{
    ASSERT_TRUE(Mmc1Test_Load(256, 0));
    std::vector<std::string> tags;
    for (const StateEntry *entry : Mmc1Test_Entries())
        tags.push_back(entry->tag);
    std::vector<std::string> expected = {"CHRR", "WRAM", "DREG", "LRST", "SHFV", "SHFC"};
    EXPECT_EQ(tags, expected);
    EXPECT_EQ(StateExtraRegistry[3].size, 8u | STATE_MULTIBYTE);
}

// A state taken in the middle of a five-write sequence finishes it after a load.
TEST(Mmc1State, AStateTakenMidSequenceFinishesTheSequence)
{
    ASSERT_TRUE(Mmc1Test_Load(256, 128));
    std::map<std::string, std::vector<uint8_t>> saved;
    Mmc1Test_WriteAt(0xE000, 1);             // 0b101 = 5: three bits of five
    Mmc1Test_WriteAt(0xE000, 0);
    Mmc1Test_WriteAt(0xE000, 1);
    for (const StateEntry *entry : Mmc1Test_Entries()) {
        const uint8_t *data = static_cast<const uint8_t *>(entry->data);
        saved[entry->tag].assign(data, data + (entry->size & 0x7FFFFFFF));
    }
    Mmc1Test_Serial(0xE000, 0x09);           // the game goes on
    Mmc1Test_WriteAt(0xE000, 1);
    for (const StateEntry *entry : Mmc1Test_Entries())
        std::memcpy(entry->data, saved[entry->tag].data(), saved[entry->tag].size());
    StateRestoreHook(STATE_FORMAT_VERSION);
    EXPECT_EQ(*reinterpret_cast<uint64_t *>(Mmc1Test_Item("LRST")), 0u);
    EXPECT_EQ(TestRig_Peek(0x8000), 0);
    Mmc1Test_WriteAt(0xE000, 0);
    Mmc1Test_WriteAt(0xE000, 0);
    EXPECT_EQ(TestRig_Peek(0x8000), 10);     // bank 5
}

// ---- iNES 105 --------------------------------------------------------------------------

TEST(Mmc1Board105, TimerFiresAfterItsPeriodUnlessHeldByChrBit4)
{
    ASSERT_TRUE(Mmc1Test_Load(256, 0, 105));
    ASSERT_NE(CpuCycleHook, nullptr);
    auto irq = [] { return (cpuState.pendingInterrupts & IRQ_SRC_EXTERNAL) != 0; };
    EXPECT_EQ(TestRig_Peek(0x8000), 0);      // 32 KiB bank 0 of the first half
    EXPECT_EQ(TestRig_Peek(0xE000), 3);

    Mmc1Test_Serial(0x8000, 0x0C);           // 8 KiB CHR mode: both values carry bit 4
    Mmc1Test_Serial(0xA000, 0x10);
    CpuCycleHook(600000000);
    EXPECT_FALSE(irq());
    Mmc1Test_Serial(0xA000, 0x00);           // released: counts from 0
    CpuCycleHook(570425343);
    EXPECT_FALSE(irq());
    CpuCycleHook(1);
    EXPECT_TRUE(irq());
    CpuCycleHook(1000);
    EXPECT_TRUE(irq());                      // stays raised
    Mmc1Test_Serial(0xA000, 0x10);
    EXPECT_FALSE(irq());
}

TEST(Mmc1Board105, ChrValuesChooseBetweenTheFirstHalfAndTheMmc1BankedSecondHalf)
{
    ASSERT_TRUE(Mmc1Test_Load(256, 0, 105));
    Mmc1Test_Serial(0x8000, 0x0C);
    Mmc1Test_Serial(0xA000, 0x04);           // values 4 and 5: 32 KiB bank 2
    EXPECT_EQ(TestRig_Peek(0x8000), 8);
    EXPECT_EQ(TestRig_Peek(0xE000), 11);
    Mmc1Test_Serial(0xA000, 0x08);           // bit 3: the second half, MMC1 banking
    Mmc1Test_Serial(0xE000, 0x02);
    EXPECT_EQ(TestRig_Peek(0x8000), 20);     // 16 KiB bank 2 | 8
    EXPECT_EQ(TestRig_Peek(0xC000), 30);     // bank 15

    // The timer and its control byte come back with a state, and the restore clears
    // neither the timer nor a raised IRQ.
    Mmc1Test_Serial(0xA000, 0x00);
    CpuCycleHook(570425344);
    ASSERT_TRUE(cpuState.pendingInterrupts & IRQ_SRC_EXTERNAL);
    CpuCycleHook(1234);
    uint8_t *timer = Mmc1Test_Item("T105");
    ASSERT_NE(timer, nullptr);
    ASSERT_NE(Mmc1Test_Item("C105"), nullptr);
    int32_t before;
    std::memcpy(&before, timer, 4);
    EXPECT_EQ(before, 1234);
    Cart_MapPrg32K(0x8000, 3);
    StateRestoreHook(STATE_FORMAT_VERSION);
    EXPECT_EQ(TestRig_Peek(0x8000), 0);      // control byte 1: 32 KiB bank 0
    EXPECT_TRUE(cpuState.pendingInterrupts & IRQ_SRC_EXTERNAL);
    int32_t after;
    std::memcpy(&after, timer, 4);
    EXPECT_EQ(after, 1234);
}

// ---- UNIF boards -----------------------------------------------------------------------

// Sets a UNIF board up on the loaded iNES image's chips, as the UNIF loader will.
static void Mmc1Test_RunUnifInit(const char *name, int battery)
{
    const UnifBoardEntry *row = Board_FindUnif(name);
    ASSERT_NE(row, nullptr) << name;
    if (inesBoardRecord.Close)
        inesBoardRecord.Close();
    inesBoardRecord = BoardRecord{};
    inesBoardRecord.Battery = battery;
    State_ResetExtra(nullptr, nullptr);
    row->init(&inesBoardRecord);
    Core_Power();
}

TEST(Mmc1Unif, BoardsHaveTheirRowsAndTheirMemory)
{
    static const struct {
        const char *name;
        BoardInit init;
        bool wram, chrRam, battery;
    } rows[] = {
        // name     init         WRAM   CHR RAM battery area
        { "SAROM",  Sarom_Init,  true,  false, true },
        { "SBROM",  Sbrom_Init,  false, false, false },
        { "SCROM",  Scrom_Init,  false, false, false },
        { "SEROM",  Serom_Init,  false, false, false },
        { "SGROM",  Sgrom_Init,  false, true,  false },
        { "SKROM",  Skrom_Init,  true,  false, true },
        { "SLROM",  Slrom_Init,  false, false, false },
        { "SL1ROM", Sl1rom_Init, false, false, false },
        { "SNROM",  Snrom_Init,  true,  true,  true },
        { "SOROM",  Sorom_Init,  true,  true,  true },
    };
    ASSERT_TRUE(Mmc1Test_Load(256, 128));
    for (const auto &expected : rows) {
        const UnifBoardEntry *row = Board_FindUnif(expected.name);
        ASSERT_NE(row, nullptr) << expected.name;
        EXPECT_EQ(row->init, expected.init) << expected.name;
        EXPECT_EQ(row->flags, 0u) << expected.name;
        Mmc1Test_RunUnifInit(expected.name, 1);
        EXPECT_EQ(Mmc1Test_Item("WRAM") != nullptr, expected.wram) << expected.name;
        EXPECT_EQ(Mmc1Test_Item("CHRR") != nullptr, expected.chrRam) << expected.name;
        EXPECT_EQ(inesBoardRecord.SaveArea[0] != nullptr, expected.battery) << expected.name;
        EXPECT_EQ(BusReadTable[0x6000] != Bus_OpenBusRead, expected.wram) << expected.name;
        EXPECT_EQ(TestRig_Peek(0xC000), 30) << expected.name;
    }
    Mmc1Test_RunUnifInit("SOROM", 1);
    EXPECT_EQ(inesBoardRecord.SaveArea[0], Mmc1Test_Item("WRAM") + 8192);
    Mmc1Test_RunUnifInit("SGROM", 0);         // nothing left to save at close
    Mmc1Test_Item("CHRR")[0x1400] = 0x6C;
    Mmc1Test_Serial(0xA000, 0x01);            // 4 KiB bank 1 of the board's 8 KiB
    EXPECT_EQ(TestRig_PatternByte(0x0400), 0x6C);
    for (uint32_t mapper : {1u, 105u, 155u})
        EXPECT_NE(Board_FindInes(mapper), nullptr) << mapper;
}
