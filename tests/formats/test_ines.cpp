// The iNES loader: what it takes, the header cleaning, the per-game corrections, images
// shorter than their header and the trainer.

#include "formats/ines.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "support/board_images.h"
#include "core/cart.h"
#include "core/driver.h"
#include "core/host.h"

TEST(InesLoader, TakesOnlyImagesWithTheMagic)
{
    TestRig_Start();
    std::vector<uint8_t> image = BoardImage(16, 8, 0);
    image.resize(15);
    EXPECT_FALSE(BoardImage_Load(image));
    image = BoardImage(16, 8, 0);
    image[3] = 0x00;                         // "NES" and 0x00
    EXPECT_FALSE(BoardImage_Load(image));
}

TEST(InesLoader, RoundsBanksUpWithFillAndLogsTheHeaderCounts)
{
    TestRig_Start();
    std::vector<uint8_t> image = BoardImage(48, 24, 0);   // 3 x 16 KiB, 3 x 8 KiB
    ASSERT_TRUE(BoardImage_Load(image));
    EXPECT_EQ(GameEventHook, Ines_GameEvent);   // the rig loads through the real loader
    EXPECT_EQ(inesPrgBanks, 4);
    EXPECT_EQ(inesChrBanks, 4);
    EXPECT_EQ(TestRig_Peek(0x8000), 0);      // first 16 KiB
    EXPECT_EQ(TestRig_Peek(0xC000), 0xFF);   // the last 16 KiB is fill
    EXPECT_EQ(TestRig_PatternByte(0x0000), 0);
    EXPECT_NE(headlessHost.messages.find(" PRG ROM:    3 x 16KiB\n CHR ROM:    3 x  8KiB\n"),
              std::string::npos)
        << headlessHost.messages;
    EXPECT_TRUE(headlessHost.errors.empty());
}

TEST(InesLoader, CleansKnownJunkFromTheHeader)
{
    TestRig_Start();
    std::vector<uint8_t> image = BoardImage(32, 8, 0);
    std::memcpy(&image[7], "DiskDude!", 9);  // byte 7 would add 0x40 to the mapper
    ASSERT_TRUE(BoardImage_Load(image));
    EXPECT_EQ(inesMapper, 0);

    image = BoardImage(32, 8, 0);
    image[7] = 0x40;                         // a real high nibble survives
    std::memcpy(&image[10], "Ni03", 4);
    ASSERT_TRUE(BoardImage_Load(image));
    EXPECT_EQ(inesMapper, 0x40);
    EXPECT_EQ(inesHeader[10], 0);
}

TEST(InesLoader, CorrectionTableFixesMirroringAndCharacterRom)
{
    TestRig_Start();
    // A four-screen mapper-4 image listed as "not four-screen" loads horizontal.
    std::vector<uint8_t> image = BoardImage(32, 8, 4, INES_FOUR_SCREEN);
    BoardImage_ForceCrc(image, 0x15141401);
    ASSERT_TRUE(BoardImage_Load(image));
    EXPECT_EQ(cartMirroring, 0);
    EXPECT_NE(headlessHost.messages.find("Mirroring should be set to \"Horizontal\".  "),
              std::string::npos);

    // Row A912B064 drops the CHR ROM and corrects the mapper to 51.
    TestRig_Start();
    image = BoardImage(32, 8, 0);
    BoardImage_ForceCrc(image, 0xA912B064);
    ASSERT_TRUE(BoardImage_Load(image));
    EXPECT_EQ(inesMapper, 51);
    EXPECT_EQ(inesChrBanks, 0);
    EXPECT_NE(headlessHost.messages.find("The mapper number should be set to 51.  "),
              std::string::npos);
    EXPECT_NE(headlessHost.messages.find("This game should not have any CHR ROM.  "),
              std::string::npos);
}

TEST(InesLoader, UnsupportedMapperLoadsAndReportsAtEveryPowerOn)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(32, 8, 81)));
    ASSERT_EQ(headlessHost.errors.size(), 1u);
    EXPECT_EQ(headlessHost.errors[0], "iNES mapper #81 is not supported at all.");
    Core_Power();
    EXPECT_EQ(headlessHost.errors.size(), 2u);
    EXPECT_EQ(TestRig_Peek(0x8000), 0);      // the defaults stay in force
    EXPECT_EQ(TestRig_Peek(0xC000), 2);
}

// Many real dumps are a few bytes short of what their header says: they load with the
// missing ROM bytes read as $FF (and missing trainer bytes as 0), exactly as the same image
// padded out would, and say so in one line of the log.
struct ShortImageCase {
    const char *what;
    int prgKiB, chrKiB;
    bool trainer;
    size_t fileSize;                         // the image is cut to this many bytes
    const char *line;                        // the log line
};
static const ShortImageCase ShortImageCases[] = {
    { "CHR short by 100 bytes", 32, 8, false, 16 + 32768 + 8092,
      " The image is shorter than its header says: 32768 of 32768 bytes of PRG, 8092 of "
      "8192 bytes of CHR; missing ROM bytes read as $FF.\n" },
    { "PRG cut, no CHR at all", 32, 8, false, 16 + 20000,
      " The image is shorter than its header says: 20000 of 32768 bytes of PRG, 0 of 8192 "
      "bytes of CHR; missing ROM bytes read as $FF.\n" },
    { "trainer cut", 16, 0, true, 16 + 300,
      " The image is shorter than its header says: 0 of 16384 bytes of PRG, 0 of 0 bytes of "
      "CHR, 300 of 512 bytes of trainer (the rest 0); missing ROM bytes read as $FF.\n" },
};

struct LoadedView {
    std::vector<uint8_t> cpu;                // $6000-$FFFF
    std::vector<uint8_t> patterns;           // $0000-$1FFF
    uint32_t crc;
    std::vector<uint8_t> md5;
};
static LoadedView LoadedView_Take(void)
{
    LoadedView view;
    for (uint32_t a = 0x6000; a <= 0xFFFF; a++)
        view.cpu.push_back(TestRig_Peek(uint16_t(a)));
    for (uint32_t a = 0; a < 0x2000; a++)
        view.patterns.push_back(TestRig_PatternByte(uint16_t(a)));
    view.crc = inesBoardRecord.RomCrc32;
    view.md5.assign(loadedGame->romMd5, loadedGame->romMd5 + 16);
    return view;
}

TEST(InesLoader, ShortImageLoadsAsIfPaddedAndSaysSoOnce)
{
    for (const ShortImageCase &c : ShortImageCases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> image = BoardImage(c.prgKiB, c.chrKiB, 0);
        size_t romStart = 16;
        if (c.trainer) {
            image[6] |= INES_TRAINER;
            image.insert(image.begin() + 16, 512, 0x5A);
            romStart += 512;
        }
        std::vector<uint8_t> padded = image;
        for (size_t i = c.fileSize; i < padded.size(); i++)
            padded[i] = i < romStart ? 0x00 : 0xFF;
        image.resize(c.fileSize);

        TestRig_Start();
        ASSERT_TRUE(BoardImage_Load(padded));
        LoadedView whole = LoadedView_Take();
        EXPECT_EQ(headlessHost.messages.find("shorter than its header"), std::string::npos);

        TestRig_Start();
        ASSERT_TRUE(BoardImage_Load(image));
        EXPECT_TRUE(headlessHost.errors.empty());
        const std::string &log = headlessHost.messages;
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        size_t lines = 0;
        for (size_t at = log.find("shorter than its header"); at != std::string::npos;
             at = log.find("shorter than its header", at + 1))
            lines++;
        EXPECT_EQ(lines, 1u);
        EXPECT_NE(log.find(" PRG ROM:  "), std::string::npos);   // the counts as stored

        LoadedView cut = LoadedView_Take();
        EXPECT_EQ(cut.crc, whole.crc);
        EXPECT_EQ(cut.md5, whole.md5);
        EXPECT_EQ(cut.cpu, whole.cpu);
        EXPECT_EQ(cut.patterns, whole.patterns);
    }
    EXPECT_EQ(TestRig_Peek(0x7000 + 299), 0x5A);   // the trainer's last byte in the file
    EXPECT_EQ(TestRig_Peek(0x7000 + 300), 0x00);
    EXPECT_EQ(TestRig_Peek(0x8000), 0xFF);
}

TEST(InesLoader, TrainerLandsInWorkRam)
{
    TestRig_Start();
    std::vector<uint8_t> image = BoardImage(16, 8, 0);
    std::vector<uint8_t> trainer(512);
    for (size_t i = 0; i < trainer.size(); i++)
        trainer[i] = uint8_t(i * 7 + 1);
    image[6] |= INES_TRAINER;
    image.insert(image.begin() + 16, trainer.begin(), trainer.end());
    ASSERT_TRUE(BoardImage_Load(image));
    EXPECT_EQ(TestRig_Peek(0x7000), trainer[0]);
    EXPECT_EQ(TestRig_Peek(0x71FF), trainer[511]);
    TestRig_Write(0x7000, 0x5A);             // work RAM: later contents win
    EXPECT_EQ(TestRig_Peek(0x7000), 0x5A);
}

TEST(InesLoader, KnownBadCopyIsReportedByItsKey)
{
    TestRig_Start();
    Ines_CheckBadDump(0xD3EA0AB6, 0x60936436);
    ASSERT_EQ(headlessHost.errors.size(), 1u);
    EXPECT_EQ(headlessHost.errors[0], "The copy game you have loaded, \"Crisis Force\", is bad, "
                                      "and will not work properly on Tolvane.");
    Ines_CheckBadDump(1, 2);
    EXPECT_EQ(headlessHost.errors.size(), 1u);
}

TEST(InesLoader, TablesHaveTheirRowCounts)
{
    int input = 0, bad = 0, battery = 0, fix = 0;
    for (const InesInputEntry *row = InesInputTable;
         row->port1Device >= 0 || row->port2Device >= 0 || row->expansionDevice >= 0; row++)
        input++;
    for (const InesBadDumpEntry *row = InesBadDumpTable; row->title; row++)
        bad++;
    for (const uint64_t *key = InesBatteryTable; *key; key++)
        battery++;
    for (const InesFixEntry *row = InesFixTable; row->mapper >= 0 || row->mirroring >= 0; row++)
        fix++;
    EXPECT_EQ(input, 59);
    EXPECT_EQ(bad, 37);
    EXPECT_EQ(battery, 30);
    EXPECT_EQ(fix, 160);
}
