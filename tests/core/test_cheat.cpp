// Cheats, the RAM search and the Game Genie device: the cheat file's lines, RAM patches
// and read substitutions, the code decoders, the search filters, and a stand-in device
// program that enters codes and starts a game.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/cart.h"
#include "core/cheat.h"
#include "core/driver.h"
#include "core/files/paths.h"
#include "core/files/safefile.h"
#include "core/genie.h"
#include "core/host.h"
#include "core/ramsearch.h"
#include "cpu/bus.h"
#include "support/test_rig.h"
#include "support/testroms.h"

namespace {

// A loaded game (nrom_smoke, 8 KiB of work RAM at $6000) in a folder of its own.
class CheatTest : public testing::Test {
protected:
    // The game is loaded here, before any cheat file exists in the folder, so each test starts
    // with an empty list. Fixture bytes are copied to quest.nes because the cheat file takes its
    // name from the game.
    void SetUp() override
    {
        char dir[] = "/tmp/tolv_cheat_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        folder = dir;
        mkdir((folder + "/cheats").c_str(), 0755);
        TestRig_Start();
        ASSERT_TRUE(Paths_SetBaseDir(folder.c_str()));
        game = folder + "/quest.nes";
        std::string image;
        ASSERT_TRUE(Test_ReadFile(Fixture_Path("nrom_smoke"), &image));
        WriteFile(game, image);
        ASSERT_TRUE(TestRig_LoadImage(game));
        cheatFile = folder + "/cheats/quest.cht";
    }
    void TearDown() override
    {
        // Both switches are global and would carry over into the next test. They are cleared
        // before the close, which may still write files.
        safeFileFailCommits = 0;
        coreSettings.gameGenieEnabled = 0;
        TestRig_Close();
        GameGenie_FreeRom();
        // Tests leave different files behind, such as gg.rom, so the whole folder is removed, and
        // only after the close has finished with it.
        std::string command = "rm -rf " + folder;
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    static void WriteFile(const std::string &path, const std::string &bytes)
    {
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    }
    // The result of the read is ignored: a file that cannot be read gives empty text, and the
    // comparison in the test then fails.
    static std::string ReadText(const std::string &path)
    {
        std::string text;
        Test_ReadFile(path, &text);
        return text;
    }
    // The list written to a memory stream.
    static std::string ListText(void)
    {
        char *buffer = nullptr;
        size_t size = 0;
        FILE *f = open_memstream(&buffer, &size);
        // Saving to a stream also empties the list, so a test that wants to go on with the same
        // cheats has to load the text again.
        Cheat_SaveFile(f, 0);
        // open_memstream sets the buffer and size reliably once the stream is flushed or closed,
        // so the text is copied after this. The buffer then belongs to the caller, hence the free.
        std::fclose(f);
        std::string text(buffer, size);
        std::free(buffer);
        return text;
    }
    static void LoadText(const std::string &text)
    {
        // The cast just meets fmemopen's parameter type; the stream is opened for reading, so the
        // text is not changed.
        FILE *f = fmemopen(const_cast<char *>(text.data()), text.size(), "rb");
        Cheat_LoadFile(f);
        std::fclose(f);
    }
    std::string folder, game, cheatFile;
};

TEST_F(CheatTest, FileLinesReadAndWriteBack)
{
    headlessHost.messages.clear();
    // S marks a read substitution and C says that a compare byte follows the value. A colon before
    // the address marks the cheat as disabled, so the first line gives address $0300, value 5,
    // compare 2, off. The second has no prefix and is an enabled RAM patch. The carriage return on
    // the last cheat does not become part of its name.
    LoadText("SC:0300:05:02:Lives\n0300:05:x\nzz\n:0a01:7f:Hidden energy\r\n\n");
    ASSERT_EQ(Cheat_Count(), 3);
    // The damaged line is said in the log; the blank last line is not.
    EXPECT_EQ(headlessHost.messages,
              "Cheats: line 3 of the cheat file is not a cheat and was skipped.\n");
    const char *name;
    uint32_t address;
    uint8_t value;
    int32_t compare, enabled, substitute;
    ASSERT_TRUE(Cheat_Get(0, &name, &address, &value, &compare, &enabled, &substitute));
    EXPECT_STREQ(name, "Lives");
    EXPECT_EQ(address, 0x300u);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(compare, 2);
    EXPECT_EQ(enabled, 0);
    EXPECT_EQ(substitute, 1);
    // Outputs the caller does not want may be null.
    ASSERT_TRUE(Cheat_Get(1, &name, nullptr, nullptr, &compare, &enabled, &substitute));
    EXPECT_STREQ(name, "x");
    EXPECT_EQ(compare, -1);
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(substitute, 0);
    // Loading does not count as a change; otherwise closing would rewrite a file nobody edited.
    EXPECT_EQ(cheatsModified, 0);
    EXPECT_EQ(ListText(), "SC:0300:05:02:Lives\n0300:05:x\n:0a01:7f:Hidden energy\n");
    EXPECT_EQ(Cheat_Count(), 0);                 // saving always empties the list
}

TEST_F(CheatTest, NamesNeverBreakALine)
{
    // The newline, the control byte and $FF each become one space, which is why the saved name
    // ends in two. A raw newline would split the cheat into two lines on the next load.
    ASSERT_TRUE(Cheat_Add("two\nlines\x01\xff", 0x0010, 3, -1, 0));
    std::string text = ListText();
    EXPECT_EQ(text, "0010:03:two lines  \n");
    LoadText(text);
    EXPECT_EQ(Cheat_Count(), 1);
    std::string longName(5000, 'n');
    ASSERT_TRUE(Cheat_Add(longName.c_str(), 0x0011, 3, -1, 0));
    text = ListText();                           // the first cheat and the long one
    size_t newline = text.find('\n');
    // What follows the first newline is the long cheat's line with its own newline, and that has
    // to stay below 2048 bytes.
    EXPECT_LT(text.size() - newline - 1, 2048u);  // the long line fits a line
    // Loading the text twice over must give exactly four cheats; a long line that spilled over
    // would be read as an extra line or damage the next one.
    LoadText(text + text);
    EXPECT_EQ(Cheat_Count(), 4);
    // A second argument of 1 discards the list without writing it.
    Cheat_SaveFile(nullptr, 1);
    // A line longer than a line holds keeps its cheat, with its name cut, and says so.
    headlessHost.messages.clear();
    // The rest of the overlong line has to be skipped as well, or it would be parsed as a line of
    // its own before the next cheat.
    LoadText("0300:05:" + longName + "\n0301:06:next\n");
    ASSERT_EQ(Cheat_Count(), 2);
    const char *name;
    ASSERT_TRUE(Cheat_Get(0, &name, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_LT(std::strlen(name), 2048u);
    EXPECT_EQ(headlessHost.messages, "Cheats: line 1 of the cheat file is longer than 2047 "
                                     "characters; its name was cut.\n");
    Cheat_SaveFile(nullptr, 1);
}

TEST_F(CheatTest, ListOperationsAndBadIndexes)
{
    ASSERT_TRUE(Cheat_Add("a", 0x10, 1, -1, 0));
    ASSERT_TRUE(Cheat_Add("b", 0x11, 2, 7, 1));
    EXPECT_EQ(cheatsModified, 1);
    // Returns the new state, here 0 for off, and -1 for an index outside the list.
    EXPECT_EQ(Cheat_ToggleEnabled(0), 0);
    EXPECT_EQ(Cheat_ToggleEnabled(5), -1);
    // The list holds two cheats, so index 2 is the first one past the end.
    EXPECT_FALSE(Cheat_Delete(2));
    EXPECT_FALSE(Cheat_Modify(-1, "x", 1, 1, -1, 1, 0));
    EXPECT_FALSE(Cheat_Get(2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    // A null name and -1 for address, value or enabled keep what is there. Compare is different:
    // -1 is a real value meaning no compare, so the 7 given above is removed.
    ASSERT_TRUE(Cheat_Modify(1, nullptr, -1, 9, -1, -1, 0));
    uint32_t address;
    uint8_t value;
    int32_t compare, substitute;
    ASSERT_TRUE(Cheat_Get(1, nullptr, &address, &value, &compare, nullptr, &substitute));
    EXPECT_EQ(address, 0x11u);
    EXPECT_EQ(value, 9);
    EXPECT_EQ(compare, -1);
    EXPECT_EQ(substitute, 0);
    ASSERT_TRUE(Cheat_Delete(0));
    // Deleting the head and then adding shows that the list is still joined at both ends.
    ASSERT_TRUE(Cheat_Add("c", 0x12, 3, -1, 0));   // the tail follows the deletion
    std::vector<std::string> names;
    // The callback is a plain function pointer, so the lambda cannot capture and the vector
    // travels through the user argument.
    Cheat_ForEach(
        [](const char *name, uint32_t, uint8_t, int32_t, int32_t, int32_t, void *user) {
            static_cast<std::vector<std::string> *>(user)->push_back(name);
            return 1;
        },
        &names);
    EXPECT_EQ(names, (std::vector<std::string>{"b", "c"}));
    Cheat_SaveFile(nullptr, 1);
}

TEST_F(CheatTest, RamPatchesWriteCheatableRamOnly)
{
    ASSERT_TRUE(Cheat_Add("first", 0x0042, 1, -1, 0));
    // RAM patches are written in list order, so the last one for an address stays. Its compare of
    // 9 does not hold it back, because compares apply to read substitutions.
    ASSERT_TRUE(Cheat_Add("second", 0x0042, 2, 9, 0)); // later wins; compare unused
    ASSERT_TRUE(Cheat_Add("wram", 0x6123, 3, -1, 0));
    ASSERT_TRUE(Cheat_Add("rom", 0x8000, 4, -1, 0));
    uint8_t rom = TestRig_Peek(0x8000);
    // Patches reach memory while a frame runs, not when the cheat is added.
    TestRig_RunFrames(1);
    EXPECT_EQ(TestRig_Peek(0x0042), 2);
    EXPECT_EQ(TestRig_Peek(0x6123), 3);
    EXPECT_EQ(TestRig_Peek(0x8000), rom);
    Cheat_SaveFile(nullptr, 1);
}

TEST_F(CheatTest, SubstitutesHookReadsFirstCheatWins)
{
    uint8_t rom9000 = TestRig_Read(0x9000);
    // Kept to check at the end that emptying the list puts this very handler back.
    ReadHandler original = Bus_GetReader(0x9000);
    ASSERT_TRUE(Cheat_Add("one", 0x9000, 0x11, -1, 1));
    ASSERT_TRUE(Cheat_Add("two", 0x9000, 0x22, -1, 1));
    EXPECT_EQ(TestRig_Read(0x9000), 0x11);
    // Flipping one bit of the ROM byte guarantees a mismatch. The read then gives the ROM byte and
    // not $22: the first enabled cheat owns the address even when its compare fails, the reverse
    // of the order for RAM patches.
    ASSERT_TRUE(Cheat_Modify(0, nullptr, -1, -1, rom9000 ^ 1, -1, 1));  // compare fails
    EXPECT_EQ(TestRig_Read(0x9000), rom9000);
    ASSERT_TRUE(Cheat_Modify(0, nullptr, -1, -1, rom9000, -1, 1));      // compare holds
    EXPECT_EQ(TestRig_Read(0x9000), 0x11);
    // Switching the first cheat off releases the address, and the second one takes over at once.
    EXPECT_EQ(Cheat_ToggleEnabled(0), 0);                                // the second now
    EXPECT_EQ(TestRig_Read(0x9000), 0x22);
    // Power-on reinstalls the substitutions over the fresh handlers.
    Core_Power();
    EXPECT_EQ(TestRig_Read(0x9000), 0x22);
    Cheat_SaveFile(nullptr, 1);
    EXPECT_EQ(Bus_GetReader(0x9000), original);
    EXPECT_EQ(TestRig_Read(0x9000), rom9000);
}

TEST_F(CheatTest, SubstitutesBeyondTheTableAreIgnoredAndSaidOnce)
{
    // The ten extra cheats are still accepted into the list; they just get no row in the
    // substitution table.
    for (uint32_t i = 0; i < CHEAT_SUBSTITUTE_ROWS + 10; i++)
        ASSERT_TRUE(Cheat_Add("s", 0x8000 + i, 0x5A, -1, 1));
    // The last address that fits is ROWS - 1 past $8000; the one after it must keep its own
    // reader.
    EXPECT_EQ(TestRig_Read(0x8000 + CHEAT_SUBSTITUTE_ROWS - 1), 0x5A);
    EXPECT_NE(Bus_GetReader(0x8000 + CHEAT_SUBSTITUTE_ROWS), Cheat_SubstituteRead);
    EXPECT_NE(headlessHost.messages.find("256"), std::string::npos);
    Cheat_SaveFile(nullptr, 1);
}

TEST_F(CheatTest, GameFileIsWrittenWholeOrKeptAndDeletedWhenEmpty)
{
    ASSERT_TRUE(Cheat_Add("lives", 0x0300, 9, -1, 0));
    // A null stream means the game's own cheat file. The save empties the list, which is why it is
    // loaded again before each of the next steps.
    Cheat_SaveFile(nullptr, 0);
    EXPECT_EQ(ReadText(cheatFile), "0300:09:lives\n");
    Cheat_LoadFile(nullptr);
    ASSERT_EQ(Cheat_Count(), 1);
    ASSERT_TRUE(Cheat_Add("more", 0x0301, 1, -1, 0));
    // The new cheat marks the list as modified, so this save does try to write. The failed commit
    // must report one error and leave the earlier line on disk.
    safeFileFailCommits = 1;
    headlessHost.errors.clear();
    Cheat_SaveFile(nullptr, 0);
    safeFileFailCommits = 0;
    ASSERT_EQ(headlessHost.errors.size(), 1u);
    EXPECT_EQ(headlessHost.errors[0], "Error saving cheats.");
    EXPECT_EQ(ReadText(cheatFile), "0300:09:lives\n");
    // Unmodified: nothing written; discarded: nothing written.
    Cheat_LoadFile(nullptr);
    Cheat_SaveFile(nullptr, 0);
    EXPECT_EQ(ReadText(cheatFile), "0300:09:lives\n");
    // An emptied list deletes the file.
    Cheat_LoadFile(nullptr);
    // Removing the one cheat counts as a modification, so the save acts on the empty list instead
    // of skipping it.
    ASSERT_TRUE(Cheat_Delete(0));
    Cheat_SaveFile(nullptr, 0);
    EXPECT_NE(access(cheatFile.c_str(), F_OK), 0);
}

TEST_F(CheatTest, CodeDecoders)
{
    uint32_t address;
    uint8_t value;
    int32_t compare, substitute;
    // The letters stand for 13, 10, 5, 9, 1 and 9, and their bits are scattered over the result.
    // For the address, $8000 gains $1000 and $0008 from the fourth letter, $0100 from the sixth,
    // $0050 from the third, $0080 from the second and $0001 from the fifth, giving $91D9. The
    // value collects $80 and $05 from the first letter, $20 from the second and $08 from the
    // sixth: $AD.
    ASSERT_TRUE(Cheat_DecodeGameGenie("SXIOPO", &address, &value, &compare));
    EXPECT_EQ(address, 0x91D9u);
    EXPECT_EQ(value, 0xAD);
    EXPECT_EQ(compare, -1);
    // Lower-case letters decode to the same result.
    ASSERT_TRUE(Cheat_DecodeGameGenie("sxiopo", &address, &value, &compare));
    EXPECT_EQ(address, 0x91D9u);
    // Eight letters add a compare byte: all 'N' (15) gives every field's bits.
    ASSERT_TRUE(Cheat_DecodeGameGenie("NNNNNNNN", &address, &value, &compare));
    EXPECT_EQ(address, 0xFFFFu);
    EXPECT_EQ(value, 0xFF);
    EXPECT_EQ(compare, 0xFF);
    // Codes have six or eight letters; five and seven are refused.
    EXPECT_FALSE(Cheat_DecodeGameGenie("SXIOP", &address, &value, &compare));
    EXPECT_FALSE(Cheat_DecodeGameGenie("SXIOPOA", &address, &value, &compare));
    ASSERT_TRUE(Cheat_DecodeActionReplay("00000312", &address, &value, &compare, &substitute));
    EXPECT_EQ(address, 0x1282u);            // $12 << 8 | ($03 + $7F)
    EXPECT_EQ(value, 0);
    EXPECT_EQ(compare, -1);
    EXPECT_EQ(substitute, 1);
    // The same sum as above with other digits: $00 << 8 | ($10 + $7F) = $008F. This code becomes a
    // RAM patch and not a substitution.
    ASSERT_TRUE(Cheat_DecodeActionReplay("ffff1000", &address, &value, &compare, &substitute));
    EXPECT_EQ(address, 0x008Fu);
    EXPECT_EQ(substitute, 0);
    // Anything but eight hexadecimal digits is refused: seven digits here, then a letter outside
    // the range.
    EXPECT_FALSE(Cheat_DecodeActionReplay("0000031", &address, &value, &compare, &substitute));
    EXPECT_FALSE(Cheat_DecodeActionReplay("0000031g", &address, &value, &compare, &substitute));
}

TEST_F(CheatTest, RamSearchNarrowsTheCandidates)
{
    // There is no candidate table until the first reset builds it.
    EXPECT_EQ(Search_Count(), 0);
    Search_Reset();
    // The console's 2 KiB of RAM plus the game's 8 KiB of work RAM.
    EXPECT_EQ(Search_Count(), 2048 + 8192);
    TestRig_Write(0x0400, 3);
    TestRig_Write(0x0401, 7);
    // The second reset takes 3 and 7 as the remembered values that the filters compare with.
    Search_Reset();
    TestRig_Write(0x0400, 2);                    // 3 -> 2
    TestRig_Write(0x0401, 9);                    // 7 -> 9
    Search_Filter(SEARCH_DECREASED, 0, 0);
    EXPECT_EQ(Search_Count(), 1);
    // Asks for a difference of 1. It still finds $0400 because the previous filter kept the
    // remembered 3; a refresh to 2 would have made the difference 0.
    Search_Filter(SEARCH_DIFFERENCE, 0, 1);
    EXPECT_EQ(Search_Count(), 1);
    // Kind 4 left the remembered value as it was.
    std::vector<int> seen;
    Search_ForEach(
        [](uint32_t address, uint8_t remembered, uint8_t current, void *user) {
            auto *out = static_cast<std::vector<int> *>(user);
            out->insert(out->end(), {int(address), remembered, current});
            return 1;
        },
        &seen);
    EXPECT_EQ(seen, (std::vector<int>{0x400, 3, 2}));
    Search_Filter(SEARCH_INCREASED, 0, 0);
    EXPECT_EQ(Search_Count(), 0);
    // Brings back the excluded addresses without touching their remembered values. $0401 still
    // remembers 7, so the next filter sees 7 -> 9 as an increase.
    Search_ClearExclusions();
    EXPECT_EQ(Search_Count(), 2048 + 8192);
    Search_Filter(SEARCH_INCREASED, 0, 0);
    seen.clear();
    Search_ForEach(
        [](uint32_t address, uint8_t remembered, uint8_t current, void *user) {
            static_cast<std::vector<int> *>(user)->insert(
                static_cast<std::vector<int> *>(user)->end(), {int(address), remembered, current});
            return 1;
        },
        &seen);
    EXPECT_EQ(seen, (std::vector<int>{0x401, 9, 9}));   // refreshed after kind 5
    Search_ClearExclusions();
    // This callback has no user argument, and a lambda without captures can still reach a static.
    // It is zeroed separately because a static keeps its value if the test is run again in the
    // same process.
    static int visited;
    visited = 0;
    // Both ends of the range count, so 0 to 23 makes 24 calls.
    Search_GetRange(0, 23, [](uint32_t, uint8_t, uint8_t) {
        visited++;
        return 1;
    });
    EXPECT_EQ(visited, 24);
    Cheat_SaveFile(nullptr, 1);                  // releases the table
    EXPECT_EQ(Search_Count(), 0);
}

// ---- Game Genie --------------------------------------------------------------------------------

TEST_F(CheatTest, GameGenieRegisters)
{
    GameGenie_RegisterWrite(0x8000, 0x71);
    EXPECT_EQ(gameGenieControl, 0);
    // The control value is stored inverted: $8C becomes $73. The $71 written before it is a
    // special case that gives 0, where plain inversion would give $8E.
    GameGenie_RegisterWrite(0x8000, 0x8C);
    EXPECT_EQ(gameGenieControl, 0x73);
    // The high byte gets bit 7 set, so $12 is stored as $92 and a code points into $8000-$FFFF.
    GameGenie_RegisterWrite(0x8001, 0x12);
    EXPECT_EQ(GameGenieCodes[0].address >> 8, 0x92);
    // Each code has four registers from $8001 on: high address, low address, compare and
    // replacement. $800A is offset 9 from there, so it is the low address of code 2; $800C is the
    // last register of that code.
    GameGenie_RegisterWrite(0x800A, 0x34);
    EXPECT_EQ(GameGenieCodes[2].address & 0xFF, 0x34);
    GameGenie_RegisterWrite(0x800B, 0x05);
    GameGenie_RegisterWrite(0x800C, 0x09);
    EXPECT_EQ(GameGenieCodes[2].compare, 0x05);
    EXPECT_EQ(GameGenieCodes[2].replacement, 0x09);
    GameGenie_RegisterWrite(0x800D, 0xEE);       // nothing
    EXPECT_EQ(GameGenieCodes[2].replacement, 0x09);
}

// A read handler receives just the address, so the byte it returns has to come from a variable
// outside the function.
static uint8_t genieRomByte;
static uint8_t Genie_TestRom(uint32_t)
{
    return genieRomByte;
}

TEST_F(CheatTest, GameGeniePatchComparesWithTheRomByte)
{
    // The reader is installed before the game starts, because starting puts the patch over
    // whatever handler the address has at that moment.
    Bus_MapReader(0x9000, 0x9000, Genie_TestRom);
    GameGenieCodes[0] = GameGenieCode{0x9000, 0x05, 0x09, nullptr};
    gameGenieControl = 0x10;                     // code 0 on, comparing
    GameGenie_StartGame();
    genieRomByte = 0x05;
    EXPECT_EQ(TestRig_Read(0x9000), 0x09);
    // The byte was changed after the start, so this shows that the compare is made on each read
    // and that a mismatch passes the original byte through.
    genieRomByte = 0x06;
    EXPECT_EQ(TestRig_Read(0x9000), 0x06);
    gameGenieMode = 0;
}

TEST_F(CheatTest, GameGenieImageErrors)
{
    coreSettings.gameGenieEnabled = 1;
    headlessHost.errors.clear();
    GameGenie_LoadRom();                         // no gg.rom
    ASSERT_EQ(headlessHost.errors.size(), 1u);
    EXPECT_EQ(headlessHost.errors[0], "Error opening Game Genie ROM image!");
    EXPECT_EQ(GameGenieRom, nullptr);
    // One byte short of the 4352 needed: 4096 of program plus 256 of patterns. A short image is an
    // error and leaves no partly filled ROM behind.
    WriteFile(folder + "/gg.rom", std::string(4351, 'x'));
    GameGenie_LoadRom();
    ASSERT_EQ(headlessHost.errors.size(), 2u);
    EXPECT_EQ(headlessHost.errors[1], "Error reading from Game Genie ROM image!");
    EXPECT_EQ(GameGenieRom, nullptr);
    // The raw form: the program, then the pattern block, repeated four times.
    std::string raw(4352, 'p');
    raw.replace(4096, 256, std::string(256, 't'));
    WriteFile(folder + "/gg.rom", raw);
    GameGenie_LoadRom();
    ASSERT_NE(GameGenieRom, nullptr);
    EXPECT_EQ(gameGenieMode, 1);
    EXPECT_EQ(GameGenieRom[4095], 'p');
    // Four pattern copies take 1024 bytes after the program, so index 5119 is the last byte of the
    // fourth copy.
    EXPECT_EQ(GameGenieRom[4096 + 3 * 256 + 255], 't');
    gameGenieMode = 0;
}

TEST_F(CheatTest, WithoutTheImageTheGameRunsWithoutTheDevice)
{
    TestRig_Close();
    // The rig is closed first because the setting takes effect when a game is loaded, and SetUp
    // has already loaded one without the device.
    coreSettings.gameGenieEnabled = 1;
    headlessHost.errors.clear();
    // Loading succeeds in spite of the error; the device is left out and the game starts directly.
    ASSERT_TRUE(TestRig_LoadImage(game));
    ASSERT_EQ(headlessHost.errors.size(), 1u);
    EXPECT_EQ(headlessHost.errors[0], "Error opening Game Genie ROM image!");
    EXPECT_EQ(gameGenieMode, 0);
    // Waits at most 30 frames for the result that the game's own program reports.
    TestRigResult result = TestRig_RunUntilResult(30);
    EXPECT_EQ(result.status, 0) << TestRig_Describe(result);
}

TEST_F(CheatTest, StandInDeviceEntersCodesAndStartsTheGame)
{
    std::string device;
    ASSERT_TRUE(Test_ReadFile(Fixture_Path("genie_standin"), &device));
    // The image has to be in the base folder before the game is loaded, since that is when it is
    // read.
    WriteFile(folder + "/gg.rom", device);
    TestRig_Close();
    coreSettings.gameGenieEnabled = 1;
    ASSERT_TRUE(TestRig_LoadImage(game));
    EXPECT_EQ(gameGenieMode, 1);
    // The device's tiles are shown while its menu runs.
    EXPECT_EQ(TestRig_PatternByte(0x1C00), 0xA5);
    TestRigResult result = TestRig_RunUntilResult(30);
    EXPECT_EQ(result.status, 0) << TestRig_Describe(result);   // the game's own program ran
    // The mode goes from 1, the device's menu, to 2 once the game has been started with the codes.
    EXPECT_EQ(gameGenieMode, 2);
    EXPECT_EQ(TestRig_Read(0x9000), 0x42);       // $FF in the game's ROM: compare holds
    EXPECT_EQ(TestRig_Read(0x9001), 0x24);       // replaces whatever is there
    EXPECT_NE(TestRig_PatternByte(0x0000), 0xA5);  // the game's own patterns are live
    // A reset keeps the device's codes; closing the game leaves the device off.
    Core_Reset();
    // A game that had fallen back to the menu, or lost its codes, would show after these frames.
    TestRig_RunFrames(2);
    EXPECT_EQ(TestRig_Read(0x9000), 0x42);
    TestRig_Close();
    EXPECT_EQ(gameGenieMode, 0);
}

} // namespace
