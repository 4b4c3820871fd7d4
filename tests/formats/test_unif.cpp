// The UNIF loader: images built from the fixtures show the same picture as the iNES image
// of the same program; every row of the board table loads and survives a state round
// trip; the chunks' effects (mirroring, battery, controllers, TV system, name, dump
// information, chip numbers, rounding, the MD5); and damaged images, which fail with
// their reason in the log and leave nothing behind.

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boards/board.h"
#include "core/cart.h"
#include "core/driver.h"
#include "core/files/md5.h"
#include "core/host.h"
#include "core/state.h"
#include "cpu/cpu.h"
#include "formats/unif.h"
#include "support/test_rig.h"
#include "support/testroms.h"
#include "support/unif_writer.h"

// A file that cannot be read gives an empty vector, which the caller must check for. The string
// holds raw bytes, so zero bytes in the image survive the copy.
static std::vector<uint8_t> UnifTest_ReadFile(const std::string &path)
{
    std::string contents;
    if (!Test_ReadFile(path, &contents))
        return {};
    return std::vector<uint8_t>(contents.begin(), contents.end());
}

// A frame hash and the console RAM after the frames, for one image.
struct UnifRun {
    // Stays false when the loader refuses the image. The hash and RAM are then empty, and two
    // refused runs would compare equal, so callers assert this flag before comparing anything.
    bool loaded = false;
    std::string hash;
    std::vector<uint8_t> ram;
};

// Loads one image into a freshly started rig, runs it for the given frames and takes the results
// before the rig is closed. A refused image returns early, and the caller then prints the log to
// show the reason.
static UnifRun UnifTest_Run(const std::vector<uint8_t> &image, int frames)
{
    UnifRun run;
    TestRig_Start();
    run.loaded = TestRig_LoadImageBytes(image);
    if (!run.loaded)
        return run;
    TestRig_RunFrames(frames);
    run.hash = TestRig_FrameHash();
    // $0000-$07FF is the console's 2 KiB of internal RAM. It is peeked rather than read, so that
    // collecting it does not disturb the machine.
    for (uint16_t a = 0; a < 0x800; a++)
        run.ram.push_back(TestRig_Peek(a));
    TestRig_Close();
    return run;
}

// ---- The same program as iNES and as UNIF -------------------------------------------------

struct UnifFixtureRow {
    // Names the fixture file and also becomes the suffix of the test's name, so it must be unique
    // in the table and hold only letters, digits and underscores.
    const char *fixture;
    const char *board;                       // as the MAPR chunk says it
    int mirroring;                           // MIRR value, -1 from the iNES header
};
// clang-format off
static const UnifFixtureRow UnifFixtureRows[] = {
    // fixture             board            MIRR
    { "ppu_split_scroll",  "NROM-256",       -1 },
    { "ppu_sprite_flags",  "NES-NROM-256",   -1 },
    { "cpu_polling",       "UNL-UNROM",      -1 },
    { "mmc1_serial",       "NES-SKROM",       5 },   // the mapper chip sets the mirroring
    { "mmc3_irq",          "NES-TKROM",       5 },
    { "mmc5_split",        "NES-EKROM",       5 },
    { "mmc5_exattr",       "EKROM",           5 },
};
// clang-format on

class UnifFixture : public testing::TestWithParam<UnifFixtureRow> {};

// The same program goes through both loaders and must end in the same state. The RAM is compared
// as well as the picture, because a program can take another path without it showing on the
// screen.
TEST_P(UnifFixture, ShowsThePictureOfTheInesImage)
{
    std::vector<uint8_t> ines = UnifTest_ReadFile(Fixture_Path(GetParam().fixture));
    ASSERT_FALSE(ines.empty()) << Fixture_Path(GetParam().fixture);
    // Both runs must have the same number of frames, as the hash and the RAM are taken at the end
    // of the run.
    UnifRun expected = UnifTest_Run(ines, 120);
    ASSERT_TRUE(expected.loaded) << headlessHost.messages;
    UnifRun got =
        UnifTest_Run(UnifWriter_FromInes(ines, GetParam().board, GetParam().mirroring), 120);
    ASSERT_TRUE(got.loaded) << headlessHost.messages;
    EXPECT_EQ(got.hash, expected.hash);
    EXPECT_EQ(got.ram, expected.ram);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, UnifFixture, testing::ValuesIn(UnifFixtureRows),
                         [](const testing::TestParamInfo<UnifFixtureRow> &row) {
                             return std::string(row.param.fixture);
                         });

// ---- Every board name of the table -------------------------------------------------------

// A chip of 8 KiB banks, each ending in a small program (rendering and NMI on, then a
// loop) with its vectors, so whatever bank a board shows at $E000 the processor runs.
static std::vector<uint8_t> UnifTest_ProgramChip(int kib, uint8_t fill)
{
    // Copied to offset $1FE0 of each 8 KiB bank, which is $FFE0 when the bank sits at $E000. The
    // JMP goes to its own address, so the program never leaves the bank it started in.
    static const uint8_t program[] = {
        0xA9, 0x1E, 0x8D, 0x01, 0x20,        // $FFE0 LDA #$1E, STA $2001
        0xA9, 0x80, 0x8D, 0x00, 0x20,        // $FFE5 LDA #$80, STA $2000
        0x4C, 0xEA, 0xFF,                    // $FFEA JMP $FFEA
        0x40,                                // $FFED RTI
    };
    // Low byte first: NMI at $FFED, RESET at $FFE0, IRQ at $FFED. Both interrupts go straight to
    // the RTI, so an unexpected IRQ from a board does no harm to the loop.
    static const uint8_t vectors[] = {0xED, 0xFF, 0xE0, 0xFF, 0xED, 0xFF};
    std::vector<uint8_t> chip;
    // The size is taken in whole banks: 256 KiB gives 32 of them and 32 KiB gives 4. A remainder
    // below 8 KiB would be dropped.
    for (int bank = 0; bank < kib / 8; bank++) {
        std::vector<uint8_t> part(8192, uint8_t(fill + bank));
        std::copy(std::begin(program), std::end(program), part.begin() + 0x1FE0);
        // The vectors fill the last six bytes of the bank, $1FFA-$1FFF, seen by the processor at
        // $FFFA-$FFFF.
        std::copy(std::begin(vectors), std::end(vectors), part.begin() + 0x1FFA);
        chip.insert(chip.end(), part.begin(), part.end());
    }
    return chip;
}

// PRG0 of 256 KiB and PRG1-PRG4 of 32 KiB (boards that address chips directly find
// them), CHR0 of 64 KiB or none, the board's name, MIRR 5.
static std::vector<uint8_t> UnifTest_BoardImage(const std::string &name, bool chrRom,
                                                bool battery)
{
    std::vector<UnifChunk> chunks = {UnifWriter_Text("MAPR", name, true),
                                     UnifWriter_Chunk("PRG0", UnifTest_ProgramChip(256, 0))};
    // The fill value tells the chips apart: PRG1 starts at $40, PRG2 at $80 and PRG3 at $C0. For
    // PRG4 the product is $100, which wraps to 0 in a byte, so its banks carry the same numbers as
    // the first four of PRG0.
    for (int n = 1; n <= 4; n++)
        chunks.push_back(UnifWriter_Chunk("PRG" + std::to_string(n),
                                          UnifTest_ProgramChip(32, uint8_t(n * 0x40))));
    if (chrRom) {
        std::vector<uint8_t> chr;
        // Every 1 KiB bank holds its own number, 0 to 63, so banks switched differently after a
        // state load can show up as another picture.
        for (int bank = 0; bank < 64; bank++)
            chr.insert(chr.end(), 1024, uint8_t(bank));
        chunks.push_back(UnifWriter_Chunk("CHR0", chr));
    }
    // With the value 5 the file leaves the mirroring to the board, so a board's own mirroring
    // control stays in play during the run.
    chunks.push_back(UnifWriter_Byte("MIRR", 5));
    // The chunk's presence marks the battery, not its value: a BATR byte of 0 still sets the
    // battery flag.
    if (battery)
        chunks.push_back(UnifWriter_Byte("BATR", 0));
    return UnifWriter_Image(chunks);
}

static std::vector<std::string> UnifTest_TableNames(void)
{
    std::vector<std::string> names;
    // The table has no count; a row with a null name ends it. Every row before that becomes a
    // test, so a new board is covered as soon as it has a row.
    for (const UnifBoardEntry *row = UnifBoardTable; row->name; row++)
        names.push_back(row->name);
    return names;
}

class UnifTableRow : public testing::TestWithParam<std::string> {};

// Each board runs twice, once with CHR ROM and no battery and once with CHR RAM and a battery, so
// two loads cover both settings of each.
TEST_P(UnifTableRow, LoadsRunsAndSurvivesAStateRoundTrip)
{
    for (bool chrRom : {true, false}) {
        SCOPED_TRACE(GetParam() + (chrRom ? " with CHR ROM" : " with CHR RAM"));
        TestRig_Start();
        ASSERT_TRUE(TestRig_LoadImageBytes(UnifTest_BoardImage(GetParam(), chrRom, !chrRom)))
            << headlessHost.messages;
        // The message after << is evaluated only when the check fails, so errors[0] is not touched
        // while the list is empty.
        EXPECT_TRUE(headlessHost.errors.empty()) << headlessHost.errors[0];
        // The loader's own event handler must still be installed once the board has been set up.
        EXPECT_EQ(GameEventHook, Unif_GameEvent);
        EXPECT_EQ(TestRig_RunFrames(60), 60) << "the processor jammed";

        std::vector<uint8_t> state;
        // The state is saved at frame 60. The machine then runs on to frame 70, goes back to the
        // saved state and runs to frame 70 again. If the state lacked something the picture
        // depends on, the two hashes could differ.
        ASSERT_TRUE(State_WriteMemory(&state));
        TestRig_RunFrames(10);
        std::string straight = TestRig_FrameHash();
        ASSERT_TRUE(State_ReadMemory(state.data(), state.size(), 1)) << headlessHost.messages;
        EXPECT_EQ(TestRig_RunFrames(10), 10);
        EXPECT_EQ(TestRig_FrameHash(), straight) << "another picture after the state load";

        // No tag twice in the registry: the loader's items and the board's stay apart.
        std::vector<std::string> tags;
        // Entries without a tag are passed over, and tags are compared by their first four
        // characters. Sorting puts equal tags next to each other, which is what adjacent_find
        // needs to see them.
        for (int i = 0; i < stateExtraCount; i++)
            if (StateExtraRegistry[i].tag)
                tags.push_back(std::string(StateExtraRegistry[i].tag).substr(0, 4));
        std::sort(tags.begin(), tags.end());
        EXPECT_EQ(std::adjacent_find(tags.begin(), tags.end()), tags.end());
        TestRig_Close();
        // Closing the game must release the loader's CHR RAM and clear the pointer. The pass
        // without CHR ROM is the one where there is some to release.
        EXPECT_EQ(loaderChrRam, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, UnifTableRow, testing::ValuesIn(UnifTest_TableNames()),
                         [](const testing::TestParamInfo<std::string> &row) {
                             // GoogleTest allows only letters, digits and underscores in a test
                             // name, so NROM-256 becomes NROM_256. Two boards that differ only in
                             // punctuation would end up with the same name, which GoogleTest
                             // rejects.
                             std::string name = row.param;
                             for (char &c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// ---- What the chunks do --------------------------------------------------------------------

// A 32 KiB NROM image as chunks, with room for more.
static std::vector<UnifChunk> UnifTest_Nrom(const std::string &board = "NROM-256")
{
    std::vector<uint8_t> chr(8192, 0x11);
    // The order is relied on by the tests below: index 0 is MAPR, index 1 is PRG0, and CHR0 comes
    // last so that pop_back removes it.
    return {UnifWriter_Text("MAPR", board, true),
            UnifWriter_Chunk("PRG0", UnifTest_ProgramChip(32, 0)), UnifWriter_Chunk("CHR0", chr)};
}

// Starts the rig again on every call, so one test can load several images in a row.
static bool UnifTest_Load(const std::vector<UnifChunk> &chunks)
{
    TestRig_Start();
    return TestRig_LoadImageBytes(UnifWriter_Image(chunks));
}

TEST(UnifChunks, MirroringIsLockedUnlessTheFileLeavesItToTheBoard)
{
    // CC-21 selects one-screen page B on a write to $8003.
    std::vector<UnifChunk> chunks = UnifTest_Nrom("CC-21");
    ASSERT_TRUE(UnifTest_Load(chunks)) << headlessHost.messages;
    // The same write is made in both halves of the test. Here it must have no effect; with MIRR 5
    // or 255 it must switch the page.
    TestRig_Write(0x8003, 0);
    // One-screen page B would put the second KiB here, so this check fails if the board's write
    // gets through. The next one rules out vertical mirroring, where slot 2 shows the first KiB.
    EXPECT_EQ(NametableMap[0], NametableRam);           // no MIRR: horizontal, locked
    EXPECT_EQ(NametableMap[2], NametableRam + 1024);
    for (int value : {5, 255}) {
        chunks = UnifTest_Nrom("CC-21");
        chunks.push_back(UnifWriter_Byte("MIRR", uint8_t(value)));
        ASSERT_TRUE(UnifTest_Load(chunks)) << headlessHost.messages;
        TestRig_Write(0x8003, 0);
        for (int page = 0; page < 4; page++)
            EXPECT_EQ(NametableMap[page], NametableRam + 1024) << value;
    }
    chunks = UnifTest_Nrom();
    // The value 3 fixes all four slots to the second KiB and sets the lock, although NROM has no
    // mirroring control of its own.
    chunks.push_back(UnifWriter_Byte("MIRR", 3));
    ASSERT_TRUE(UnifTest_Load(chunks));
    EXPECT_EQ(NametableMap[0], NametableRam + 1024);
    EXPECT_TRUE(mirroringLock);
    EXPECT_NE(headlessHost.messages.find(" Name/Attribute Table Mirroring: $2400\n"),
              std::string::npos);
}

TEST(UnifChunks, FourScreenFromTheFileOrTheBoardFlag)
{
    std::vector<UnifChunk> chunks = UnifTest_Nrom();
    chunks.push_back(UnifWriter_Byte("MIRR", 4));
    ASSERT_TRUE(UnifTest_Load(chunks));
    // The console has only 2 KiB of nametable RAM, so the third and fourth screens need the
    // loader's extra 2 KiB.
    EXPECT_EQ(NametableMap[2], UnifFourScreenRam);
    EXPECT_EQ(NametableMap[3], UnifFourScreenRam + 1024);

    // There is no MIRR chunk in this image. That would normally mean horizontal mirroring, but the
    // board's own flag takes precedence.
    chunks = UnifTest_Nrom("TVROM");                    // four-screen by its row
    ASSERT_TRUE(UnifTest_Load(chunks));
    EXPECT_EQ(NametableMap[3], UnifFourScreenRam + 1024);
    TestRig_Write(0xA000, 0);                           // MMC3 mirroring: locked out
    EXPECT_EQ(NametableMap[2], UnifFourScreenRam);
    bool saved = false;
    // The entry is found by its data pointer rather than its tag, so the check holds whatever the
    // item is called.
    for (int i = 0; i < stateExtraCount; i++)
        saved |= StateExtraRegistry[i].data == UnifFourScreenRam;
    EXPECT_TRUE(saved) << "the extra nametables are in the state";
}

TEST(UnifChunks, ChrRamOfEightOrSixteenKibWhenTheImageHasNoChrChunk)
{
    std::vector<UnifChunk> chunks = UnifTest_Nrom();
    // Drops CHR0, the last chunk in the list.
    chunks.pop_back();
    ASSERT_TRUE(UnifTest_Load(chunks));
    ASSERT_NE(loaderChrRam, nullptr);
    EXPECT_EQ(ChrChipSlots[0].data, loaderChrRam);
    EXPECT_EQ(ChrChipSlots[0].size, 8192u);
    EXPECT_TRUE(ChrChipSlots[0].isRam);

    // The list still lacks CHR0; only the board name changes, and with it the size of the RAM.
    chunks[0] = UnifWriter_Text("MAPR", "CPROM", true);
    ASSERT_TRUE(UnifTest_Load(chunks));
    EXPECT_EQ(ChrChipSlots[0].size, 16384u);
    // Offset $3000 is 12288, past the first 8 KiB, so this also checks that the clearing reaches
    // the second half of the 16 KiB.
    loaderChrRam[0x3000] = 0x5A;                        // power clears it again
    Core_Power();
    EXPECT_EQ(loaderChrRam[0x3000], 0);
}

TEST(UnifChunks, ControllersTvSystemBatteryAndName)
{
    std::vector<UnifChunk> chunks = UnifTest_Nrom();
    // One byte describes both ports: 3 gives a gamepad in the first and a Zapper in the second,
    // while 0 further down leaves both at device 0.
    chunks.push_back(UnifWriter_Byte("CTRL", 3));
    chunks.push_back(UnifWriter_Byte("TVCI", 1));
    chunks.push_back(UnifWriter_Byte("BATR", 0));
    chunks.push_back(UnifWriter_Text("NAME", "Test Game", true));
    chunks.push_back(UnifWriter_Text("NAME", "Second Name", true));   // the first one stays
    ASSERT_TRUE(UnifTest_Load(chunks)) << headlessHost.messages;
    EXPECT_EQ(loadedGame->port1Device, 1);              // gamepad
    EXPECT_EQ(loadedGame->port2Device, 2);              // Zapper
    EXPECT_EQ(loadedGame->videoSystem, VIDEO_SYSTEM_PAL);
    EXPECT_EQ(unifBoardRecord.Battery, 1);
    ASSERT_NE(loadedGame->title, nullptr);
    EXPECT_STREQ(loadedGame->title, "Test Game");
    for (const char *line : {" TV Standard Compatibility: PAL\n", " Battery-backed.\n",
                             " Name: Test Game\n", " Board name: NROM-256\n"})
        EXPECT_NE(headlessHost.messages.find(line), std::string::npos) << line;

    // The second image has neither NAME nor BATR. The title must go back to null and the battery
    // flag to 0, so nothing of the first image may carry over.
    chunks = UnifTest_Nrom();
    chunks.push_back(UnifWriter_Byte("CTRL", 0));
    chunks.push_back(UnifWriter_Byte("TVCI", 2));
    ASSERT_TRUE(UnifTest_Load(chunks));
    EXPECT_EQ(loadedGame->port1Device, 0);
    EXPECT_EQ(loadedGame->port2Device, 0);
    EXPECT_EQ(loadedGame->videoSystem, VIDEO_SYSTEM_EITHER);
    EXPECT_EQ(loadedGame->title, nullptr);
    EXPECT_EQ(unifBoardRecord.Battery, 0);
}

TEST(UnifChunks, NameIgnoresItsLengthSoItsTailIsReadAsTheNextChunk)
{
    // "Hi", its zero byte, then a whole MIRR chunk (vertical) inside the NAME data.
    std::vector<uint8_t> data = {'H', 'i', 0, 'M', 'I', 'R', 'R', 1, 0, 0, 0, 1};
    // The loader stops reading the name at its zero byte, after 3 of the 12 bytes, and looks for
    // the next chunk right there. It finds MIRR with length 1 and value 1.
    std::vector<UnifChunk> chunks = UnifTest_Nrom();
    chunks.push_back(UnifWriter_Chunk("NAME", data));
    ASSERT_TRUE(UnifTest_Load(chunks)) << headlessHost.messages;
    // Without the inner chunk the mirroring would be horizontal, with slot 1 on the first KiB and
    // slot 2 on the second, so both checks tell the two cases apart.
    EXPECT_EQ(NametableMap[1], NametableRam + 1024);    // vertical
    EXPECT_EQ(NametableMap[2], NametableRam);
}

TEST(UnifChunks, DumpInformationWithMonthsInAndOutOfRange)
{
    struct Case {
        int month;
        const char *line;
    };
    // Month 3 is in range; 0 and 13 lie just outside either end and must print a question mark
    // rather than index past the month names.
    for (const Case &c : {Case{3, " Dumped on: March 14, 2004\n"},
                          Case{0, " Dumped on: ? 14, 2004\n"},
                          Case{13, " Dumped on: ? 14, 2004\n"}}) {
        // The layout is 100 bytes for the person, then the day, the month, the year in two bytes
        // and 100 bytes for the software, 204 in all. Starting from zeros gives the second text
        // its terminator.
        std::vector<uint8_t> data(204, 0);
        std::memcpy(data.data(), "Someone", 7);
        std::fill(data.begin() + 7, data.begin() + 100, 'x');   // no terminator: cut at 99
        data[100] = 14;
        data[101] = uint8_t(c.month);
        // The year is stored low byte first: 2004 is $07D4, so $D4 and then $07.
        data[102] = 2004 & 0xFF;
        data[103] = 2004 >> 8;
        std::memcpy(data.data() + 104, "Copier", 6);
        std::vector<UnifChunk> chunks = UnifTest_Nrom();
        chunks.push_back(UnifWriter_Chunk("DINF", data));
        ASSERT_TRUE(UnifTest_Load(chunks)) << headlessHost.messages;
        EXPECT_NE(headlessHost.messages.find(c.line), std::string::npos) << headlessHost.messages;
        // "Someone" has 7 characters and 92 x's make 99. The x in byte 99, the last of the field,
        // is lost to the terminator.
        EXPECT_NE(headlessHost.messages.find(" Dumped by: Someone" + std::string(92, 'x') + "\n"),
                  std::string::npos);
        EXPECT_NE(headlessHost.messages.find(" Dumped with: Copier\n"), std::string::npos);
    }
}

TEST(UnifChunks, ChipNumbersRoundingAndTheMd5)
{
    // PRGA becomes PRG chip 10; a 40960-byte chunk a 65536-byte chip ending in $FF.
    std::vector<uint8_t> odd(40960, 0x42);
    std::vector<UnifChunk> chunks = UnifTest_Nrom();
    chunks.push_back(UnifWriter_Chunk("PRGA", odd));
    // 100 bytes are padded to the 8 KiB minimum for a CHR chip.
    chunks.push_back(UnifWriter_Chunk("CHR3", std::vector<uint8_t>(100, 0x33)));
    chunks.push_back(UnifWriter_Chunk("XTRA", std::vector<uint8_t>(77, 0)));   // skipped
    ASSERT_TRUE(UnifTest_Load(chunks)) << headlessHost.messages;
    // An ASSERT, because the lines below read up to byte 65535 and a smaller chip would be read
    // past its end.
    ASSERT_EQ(PrgChipSlots[10].size, 65536u);
    EXPECT_EQ(PrgChipSlots[10].data[40959], 0x42);
    EXPECT_EQ(PrgChipSlots[10].data[40960], 0xFF);
    EXPECT_EQ(PrgChipSlots[10].data[65535], 0xFF);
    EXPECT_EQ(ChrChipSlots[3].size, 8192u);
    EXPECT_FALSE(PrgChipSlots[10].writable);

    // PRG 0-15 and then CHR 0-15, each with its fill.
    std::vector<uint8_t> all = UnifTest_ProgramChip(32, 0);
    // Repeats the loader's padding: 40960 bytes of data and 24576 bytes of $FF. The digest covers
    // the padded chips, not the bytes of the chunks.
    odd.resize(65536, 0xFF);
    all.insert(all.end(), odd.begin(), odd.end());
    // CHR0 comes after PRG chip 10 here although it precedes it in the file, so a digest made in
    // file order would not match.
    all.insert(all.end(), 8192, 0x11);
    std::vector<uint8_t> chr3(8192, 0xFF);
    std::fill(chr3.begin(), chr3.begin() + 100, 0x33);
    all.insert(all.end(), chr3.begin(), chr3.end());
    Md5Context md5;
    uint8_t digest[16];
    Md5_Init(&md5);
    Md5_Update(&md5, all.data(), uint32_t(all.size()));
    Md5_Final(&md5, digest);
    EXPECT_EQ(std::memcmp(unifBoardRecord.RomMd5, digest, 16), 0);
    EXPECT_EQ(std::memcmp(loadedGame->romMd5, digest, 16), 0);
    // Two digits for each of 16 bytes and a terminator. Each snprintf writes its own terminator,
    // which the next one overwrites.
    char hex[33];
    for (int i = 0; i < 16; i++)
        std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    EXPECT_NE(headlessHost.messages.find(std::string(" ROM MD5:  0x") + hex + "\n"),
              std::string::npos);
    // The UNIF loader gives an MD5 only, and the CRC field stays at 0.
    EXPECT_EQ(unifBoardRecord.RomCrc32, 0u);
}

TEST(UnifChunks, RepeatedChunksReplaceTheEarlierOnes)
{
    std::vector<UnifChunk> chunks = UnifTest_Nrom("NOSUCHBOARD");
    chunks.push_back(UnifWriter_Chunk("CHR0", std::vector<uint8_t>(8192, 0x77)));
    chunks.push_back(UnifWriter_Text("MAPR", "NES-CNROM", true));
    // The first board name is unknown and would be refused by itself, so a successful load already
    // shows that the later MAPR chunk counts.
    ASSERT_TRUE(UnifTest_Load(chunks)) << headlessHost.messages;
    EXPECT_STREQ(unifBoardName, "CNROM");
    // The earlier CHR0 was filled with $11; $77 comes from the replacement.
    EXPECT_EQ(TestRig_PatternByte(0x0000), 0x77);
    EXPECT_NE(headlessHost.messages.find("it replaces the earlier CHR0 chunk"),
              std::string::npos);
}

TEST(UnifChunks, PrefixesAreDroppedAndNamesCompareExactly)
{
    for (const char *name : {"NROM-256", "NES-NROM-256", "UNL-NROM-256", "HVC-NROM-256",
                             "BTL-NROM-256", "BMC-NROM-256"}) {
        ASSERT_TRUE(UnifTest_Load(UnifTest_Nrom(name))) << name;
        EXPECT_STREQ(unifBoardName, "NROM-256");
    }
    // Only the case differs from a name that loads above, so the comparison must be
    // case-sensitive.
    EXPECT_FALSE(UnifTest_Load(UnifTest_Nrom("nrom-256")));
    ASSERT_FALSE(headlessHost.errors.empty());
    EXPECT_EQ(headlessHost.errors[0], "Board type not supported.");
}

// ---- Damaged images --------------------------------------------------------------------------

struct UnifBadCase {
    const char *what;
    std::vector<uint8_t> image;
    const char *message;                     // in the log
    bool boardError;                         // "Board type not supported." in a box
};

static std::vector<UnifBadCase> UnifTest_BadCases(void)
{
    std::vector<UnifBadCase> cases;
    // Appends the damaged chunk to an image that is otherwise complete, so the failure can only
    // come from that chunk.
    auto withChunk = [](UnifChunk extra) {
        std::vector<UnifChunk> chunks = UnifTest_Nrom();
        chunks.push_back(extra);
        return UnifWriter_Image(chunks);
    };
    UnifChunk longPrg = UnifWriter_Chunk("PRG1", std::vector<uint8_t>(100, 0));
    // Only the length field is changed and the data stays at 100 bytes, so the header promises one
    // byte more than the file holds.
    longPrg.length = 101;
    cases.push_back({"PRG chunk one byte longer than the file", withChunk(longPrg),
                     "The \"PRG1\" chunk is 101 bytes long, but only 100 bytes of the file are "
                     "left",
                     false});
    UnifChunk hugeChr = UnifWriter_Chunk("CHR1", {});
    // As a signed 32-bit number this length would be negative and could slip past a simple upper
    // limit.
    hugeChr.length = 0x80000001;
    cases.push_back({"CHR chunk above 2^31", withChunk(hugeChr),
                     "more than the 16 MiB a game image may hold", false});
    UnifChunk hugeName = UnifWriter_Chunk("MAPR", {'A', 'B'});
    // One more than this wraps to 0 in 32 bits, so a buffer size worked out as the length plus a
    // terminator would come out as nothing.
    hugeName.length = 0xFFFFFFFF;
    cases.push_back({"MAPR length 0xFFFFFFFF", withChunk(hugeName), "MAPR", false});
    UnifChunk skipped = UnifWriter_Chunk("WXYZ", std::vector<uint8_t>(10, 0));
    // A chunk the loader does not know is skipped, but its length is still held against what is
    // left of the file, here 10 bytes.
    skipped.length = 5000;
    cases.push_back({"unknown chunk longer than the file", withChunk(skipped),
                     "The \"WXYZ\" chunk is 5000 bytes long", false});
    // Chip numbers are the digits 0-9 and A-F, so G is the first letter past the range. The next
    // case shows that a lower-case a is not accepted either.
    cases.push_back({"chip number G", withChunk(UnifWriter_Chunk("PRGG", {1, 2})),
                     "The chunk \"PRGG\" has no chip number", false});
    cases.push_back({"lower-case chip number", withChunk(UnifWriter_Chunk("CHRa", {1, 2})),
                     "The chunk \"CHRa\" has no chip number", false});
    std::vector<uint8_t> cutId = UnifWriter_Image(UnifTest_Nrom());
    cutId.insert(cutId.end(), {'M', 'I'});
    cases.push_back({"two bytes of a chunk ID at the end", cutId, "ends inside a chunk ID",
                     false});
    std::vector<uint8_t> cutLength = UnifWriter_Image(UnifTest_Nrom());
    // The ID is whole, but only two of the four length bytes follow.
    cutLength.insert(cutLength.end(), {'M', 'I', 'R', 'R', 1, 0});
    cases.push_back({"chunk length cut off", cutLength, "ends inside the length", false});
    std::vector<uint8_t> cutByte = UnifWriter_Image(UnifTest_Nrom());
    // The length is a complete 0 and the file ends there, so there is no controller byte to read.
    cutByte.insert(cutByte.end(), {'C', 'T', 'R', 'L', 0, 0, 0, 0});
    cases.push_back({"CTRL chunk without its byte", cutByte,
                     "The \"CTRL\" chunk could not be read", false});
    std::vector<uint8_t> cutDinf = withChunk(UnifWriter_Chunk("DINF", std::vector<uint8_t>(150, 0)));
    cases.push_back({"DINF chunk of 150 bytes", cutDinf, "The \"DINF\" chunk could not be read",
                     false});
    cases.push_back({"header only", UnifWriter_Image({}), "names no board", false});
    // The four letters are there, so the loader takes the file as its own and must report the
    // short header rather than pass it on.
    std::vector<uint8_t> shortHeader = {'U', 'N', 'I', 'F', 1, 0};
    cases.push_back({"header cut off", shortHeader, "shorter than its 32-byte header", false});
    std::vector<UnifChunk> noMapr = UnifTest_Nrom();
    noMapr.erase(noMapr.begin());
    cases.push_back({"no MAPR chunk", UnifWriter_Image(noMapr), "names no board", false});
    std::vector<UnifChunk> noPrg = UnifTest_Nrom();
    // PRG0 is at index 1. A PRG1 chunk takes its place, so the image still has program data and
    // only the missing first chip is at fault.
    noPrg.erase(noPrg.begin() + 1);
    noPrg.push_back(UnifWriter_Chunk("PRG1", std::vector<uint8_t>(32768, 0)));
    cases.push_back({"no PRG0 chunk", UnifWriter_Image(noPrg), "has no \"PRG0\" chunk", false});
    cases.push_back({"unknown board", UnifWriter_Image(UnifTest_Nrom("NES-FOOROM")),
                     " Board name: NES-FOOROM\n", true});
    cases.push_back({"empty board name", UnifWriter_Image(UnifTest_Nrom("")), " Board name: \n",
                     true});
    return cases;
}

// Checks the loader's globals after every failure. The cases run one after another in the same
// process, so a chunk or name left behind would reach the next load.
TEST(UnifDamaged, FailsWithItsReasonAndLeavesNothingBehind)
{
    for (const UnifBadCase &c : UnifTest_BadCases()) {
        SCOPED_TRACE(c.what);
        TestRig_Start();
        EXPECT_FALSE(TestRig_LoadImageBytes(c.image));
        EXPECT_EQ(loadedGame, nullptr);
        EXPECT_NE(headlessHost.messages.find(c.message), std::string::npos)
            << headlessHost.messages;
        // Compared in both directions: the box must appear for an unknown board and must not
        // appear for the other kinds of damage.
        bool boardError = std::find(headlessHost.errors.begin(), headlessHost.errors.end(),
                                    "Board type not supported.") != headlessHost.errors.end();
        EXPECT_EQ(boardError, c.boardError);
        EXPECT_EQ(loaderChrRam, nullptr);
        EXPECT_EQ(unifBoardName, nullptr);
        // One entry for each possible chip number, 0 to F.
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(UnifPrgChunks[i], nullptr);
        EXPECT_EQ(stateExtraCount, 0);
    }
}

TEST(UnifDamaged, ANonUnifFileIsLeftToTheOtherLoaders)
{
    TestRig_Start();
    // Differs from the signature only in the fourth letter. The load fails, but the UNIF loader
    // must not write to the log about a file that is not its own.
    std::vector<uint8_t> notUnif = {'U', 'N', 'I', 'X', 0, 0, 0, 0};
    EXPECT_FALSE(TestRig_LoadImageBytes(notUnif));
    EXPECT_EQ(headlessHost.messages.find("UNIF"), std::string::npos);
}

TEST(UnifRoundUp, SizesBelowTheMinimumAndPowersOfTwo)
{
    // The result is the smallest power of two that holds the size, but never below the minimum: 0
    // gives 2048, and 2049 goes up to 4096.
    EXPECT_EQ(Unif_RoundUpSize(0, 2048), 2048u);
    EXPECT_EQ(Unif_RoundUpSize(2049, 2048), 4096u);
    EXPECT_EQ(Unif_RoundUpSize(40960, 8192), 65536u);
    // 16 MiB is already a power of two and must come back unchanged, not doubled.
    EXPECT_EQ(Unif_RoundUpSize(16u << 20, 8192), 16u << 20);
}
