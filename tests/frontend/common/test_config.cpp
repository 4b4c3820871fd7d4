// The configuration file: its record layout, the main table with its sub-tables, the
// reader's tolerance of odd and damaged files, and the writer's safety.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/files/safefile.h"
#include "frontend/common/config_file.h"
#include "frontend/host_input.h"
#include "frontend/hotkeys.h"
#include "frontend/netplay.h"
#include "frontend/settings.h"

namespace {

// Checks saving and loading of the settings through MAIN_CONFIG_TABLE, using files built byte by
// byte as well as files from the writer, so that the two sides are not tested only against each
// other. AddRecord and AddInt assemble the input, the fixture puts it in a temporary folder,
// Config_Load applies it, and the checks read the global settings and the text in
// headlessHost.messages. Because those settings outlive a test, the fixture puts them back to
// their defaults before each one. Odd and damaged files run as a list of build and check function
// pairs.
typedef std::vector<uint8_t> Bytes;

// One record as the file stores it.
void AddRecord(Bytes *file, const std::string &key, const void *value, uint32_t length)
{
    // The key goes in without a terminator, which the next line adds, so key.size() + 5 bytes
    // precede the value. On a little-endian host an int fs of 1 becomes f s 00 04 00 00 00 01 00
    // 00 00.
    file->insert(file->end(), key.begin(), key.end());
    file->push_back(0);
    // Shifting sends the low byte first whatever the host's byte order: 2016 is 0x7E0 and is
    // stored as E0 07 00 00.
    for (int i = 0; i < 4; i++)
        file->push_back((uint8_t)(length >> (8 * i)));
    const uint8_t *bytes = (const uint8_t *)value;
    // Copies exactly length bytes, so the caller decides whether a string's 0 byte is part of the
    // record.
    file->insert(file->end(), bytes, bytes + length);
}

void AddInt(Bytes *file, const std::string &key, int32_t value)
{
    // The value is copied as it lies in memory, while the length in front of it is put in order by
    // shifting.
    AddRecord(file, key, &value, 4);
}

// Every named row of a table, sub-tables at their links, in walk order.
void CollectRows(const ConfigEntry *table, std::vector<const ConfigEntry *> *rows)
{
    // The end of a table is a null variable, not a null name, because a null name marks a link.
    for (const ConfigEntry *row = table; row->variable; row++) {
        // A link's variable is the address of another table. Recursing on the spot puts the
        // sub-table's rows at the link's position, which is the order the first test compares.
        if (!row->name)
            CollectRows((const ConfigEntry *)row->variable, rows);
        else
            rows->push_back(row);
    }
}

class ConfigFileTest : public testing::Test {
protected:
    std::filesystem::path dir;
    std::string path;

    void SetUp() override
    {
        Host_InstallHeadless();
        Settings_ResetDefaults();
        NetClient_ResetSettings();
        HostInput_LoadDefaults();
        Hotkey_LoadDefaults();
        // mkdtemp writes the final name over the X characters, so this has to be a writable array.
        char name[] = "/tmp/tolv-config-XXXXXX";
        // A fatal failure in SetUp skips the test body, which would otherwise work with an empty
        // path.
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        path = (dir / "tolv98.cfg").string();
    }

    void TearDown() override
    {
        // A count left set would make a save in a later test fail.
        safeFileFailCommits = 0;
        Settings_ResetDefaults();
        NetClient_ResetSettings();
        std::filesystem::remove_all(dir);
    }

    void WriteFile(const Bytes &bytes)
    {
        // Binary mode keeps the bytes as given, and the stream's destructor flushes and closes the
        // file on return, so a load can follow at once.
        std::ofstream out(path, std::ios::binary);
        out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
    }

    Bytes ReadFile()
    {
        std::ifstream in(path, std::ios::binary);
        // Reads to the end of the file without skipping white space, and gives an empty vector
        // when the file cannot be opened.
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

// The stored keys are the file's contract with every earlier file: exact bytes (quotes
// included) in this order.
TEST_F(ConfigFileTest, MainTableHasEveryKeyInFileOrder)
{
    std::vector<std::string> expected;
    // Together with the ten rdirs rows these put ntsccol at index 20.
    for (int i = 0; i < 10; i++)
        expected.push_back("rfiles[" + std::to_string(i) + "]");
    for (int i = 0; i < 10; i++)
        expected.push_back("rdirs[" + std::to_string(i) + "]");
    const char *rest[] = {
        "ntsccol", "ntsctint", "ntschue", "\"palyo\"", "\"genie\"", "\"fs\"", "\"vgamode\"",
        "\"sound\"", "\"sicon\"", "gfsdir", "\"odcheats\"", "\"odmisc\"", "\"odnonvol\"",
        "\"odstates\"", "\"odsnaps\"", "\"odbase\"", "winspecial", "winsizemulx", "winsizemuly",
        "\"saspectw987\"", "\"saspecth987\"", "soundrate", "soundbuftime", "soundoptions",
        "soundquality", "soundvolume", "goptions", "\"eoptions\"", "\"cpalette\"",
        "\"InputType\"", "\"vmcx\"", "\"vmcy\"", "\"vmcb\"", "\"vmcf\"", "\"vmcxs\"",
        "\"vmcys\"", "\"vmspecial\"", "\"srendline\"", "\"erendline\"", "\"srendlinep\"",
        "\"erendlinep\"", "disvaccel", "winsync", "\"988fssync\"", "ismaximized",
        "maxconbskip", "ffbskip",
        // the network sub-table
        "remotetport", "netlocalplayers", "netgamekey", "netplayhost", "netplaynick",
        "netpassword",
        // the input sub-table
        "UsrInputType", "powerpadsc", "QuizKingButtons", "FTrainerButtons", "HyperShotButtons",
        "MahjongButtons", "GamePadConfig", "fkbmap", "suborkbmap",
        // the hot-key sub-table
        "TOLVD_CommandMapping",
    };
    expected.insert(expected.end(), std::begin(rest), std::end(rest));

    std::vector<const ConfigEntry *> rows;
    CollectRows(MAIN_CONFIG_TABLE, &rows);
    // Fatal on a mismatch, because the loop below indexes both lists with the same i.
    ASSERT_EQ(rows.size(), expected.size());
    // The right side is a std::string, so this compares characters and not pointers.
    for (size_t i = 0; i < rows.size(); i++)
        EXPECT_EQ(rows[i]->name, expected[i]) << "row " << i;

    // Sizes the file format fixes.
    struct { const char *key; uint32_t size; } sizes[] = {
        { "winsizemulx", 8 }, { "\"cpalette\"", 192 }, { "\"InputType\"", 12 },
        { "UsrInputType", 12 }, { "powerpadsc", 2016 }, { "QuizKingButtons", 504 },
        { "FTrainerButtons", 1008 }, { "HyperShotButtons", 336 }, { "MahjongButtons", 1764 },
        { "GamePadConfig", 3360 }, { "fkbmap", 6048 }, { "suborkbmap", 8064 },
        { "TOLVD_CommandMapping", 432 }, { "\"988fssync\"", 4 }, { "rfiles[3]", CONFIG_STRING },
    };
    // Rows are looked up by key, as the size list is not in table order. The found flag makes a
    // key that matches no row fail instead of passing unchecked.
    for (const auto &size : sizes) {
        bool found = false;
        for (const ConfigEntry *row : rows)
            if (std::strcmp(row->name, size.key) == 0) {
                EXPECT_EQ(row->size, size.size) << size.key;
                found = true;
            }
        EXPECT_TRUE(found) << size.key;
    }
}

// Every variable of every row is written and read back; the password alone is not.
TEST_F(ConfigFileTest, RoundTripRestoresEveryVariable)
{
    std::vector<const ConfigEntry *> rows;
    CollectRows(MAIN_CONFIG_TABLE, &rows);
    std::vector<Bytes> saved(rows.size());
    for (size_t i = 0; i < rows.size(); i++) {
        const ConfigEntry *row = rows[i];
        // These two sizes are markers and not byte counts: the variable is then a pointer to a
        // heap string and needs its own handling.
        if (row->size == CONFIG_STRING || row->size == CONFIG_SECRET) {
            char **text = (char **)row->variable;
            // The old string is freed and the new one comes from strdup, so a later free of the
            // variable stays valid.
            std::free(*text);
            *text = strdup(("value of " + std::string(row->name)).c_str());
        } else {
            uint8_t *bytes = (uint8_t *)row->variable;
            // The pattern depends on row and offset, so swapped rows or shifted bytes show up. Row
            // 20, ntsccol, gets 20 * 7 + 1 = 141, then 154, 167 and 180.
            for (uint32_t b = 0; b < row->size; b++)
                bytes[b] = (uint8_t)(i * 7 + b * 13 + 1);
        }
    }
    // Rows sharing a variable ("InputType", UsrInputType) hold the later fill.
    for (size_t i = 0; i < rows.size(); i++) {
        const ConfigEntry *row = rows[i];
        if (row->size == CONFIG_STRING || row->size == CONFIG_SECRET) {
            const char *text = *(char **)row->variable;
            // The + 1 keeps the terminating 0 in the copy, as the comparison after the load does.
            saved[i].assign(text, text + std::strlen(text) + 1);
        } else {
            const uint8_t *bytes = (const uint8_t *)row->variable;
            saved[i].assign(bytes, bytes + row->size);
        }
    }
    ASSERT_EQ(Config_Save(path.c_str(), MAIN_CONFIG_TABLE), 1);

    // Wipe every variable, then read the file back.
    for (const ConfigEntry *row : rows) {
        if (row->size == CONFIG_STRING || row->size == CONFIG_SECRET) {
            char **text = (char **)row->variable;
            // The pointer is set to null after the free, because the checks below tell a restored
            // string from a missing one by that null.
            std::free(*text);
            *text = nullptr;
        } else {
            // Zeros cannot pass for the fill pattern, whose neighbouring bytes differ by 13.
            std::memset(row->variable, 0, row->size);
        }
    }
    ASSERT_EQ(Config_Load(path.c_str(), MAIN_CONFIG_TABLE), 1);
    for (size_t i = 0; i < rows.size(); i++) {
        const ConfigEntry *row = rows[i];
        if (row->size == CONFIG_SECRET) {
            // Still null after the wipe, since the saved record carries no text to restore.
            EXPECT_EQ(*(char **)row->variable, nullptr) << row->name;
        } else if (row->size == CONFIG_STRING) {
            const char *text = *(char **)row->variable;
            ASSERT_NE(text, nullptr) << row->name;
            EXPECT_EQ(Bytes(text, text + std::strlen(text) + 1), saved[i]) << row->name;
        } else {
            const uint8_t *bytes = (const uint8_t *)row->variable;
            EXPECT_EQ(Bytes(bytes, bytes + row->size), saved[i]) << row->name;
        }
    }
    // Neither the save nor the load may report anything about an intact file.
    EXPECT_EQ(headlessHost.messages, "");

    // The password left no byte in the file: its record is one 0 byte.
    Bytes file = ReadFile();
    // A std::string holds 0 bytes as well, so find searches the whole file and not just the part
    // before the first 0.
    std::string text(file.begin(), file.end());
    EXPECT_EQ(text.find("value of netpassword"), std::string::npos);
    // The explicit count of 4 is needed, as the string would otherwise end at the first 0 byte of
    // the length.
    std::string record = std::string("netpassword") + '\0' + std::string("\x01\0\0\0", 4) + '\0';
    EXPECT_NE(text.find(record), std::string::npos);
}

// Compares saved defaults with bytes built by hand. A layout change made alike in reader and
// writer would survive the round trip but fails here.
TEST_F(ConfigFileTest, RecordLayoutIsKeyLengthValue)
{
    ASSERT_EQ(Config_Save(path.c_str(), MAIN_CONFIG_TABLE), 1);
    Bytes file = ReadFile();
    // With every string unset the file starts at ntsccol: no record for an unset string.
    Bytes expected;
    // The two records take 16 and 17 bytes, so the first 33 bytes of the file are compared.
    AddInt(&expected, "ntsccol", 0);
    AddInt(&expected, "ntsctint", 56);
    // Keeps the range below from running past the end of a file that is too short.
    ASSERT_GE(file.size(), expected.size());
    EXPECT_EQ(Bytes(file.begin(), file.begin() + (long)expected.size()), expected);
    std::string text(file.begin(), file.end());
    EXPECT_EQ(text.find("rfiles["), std::string::npos);
    // A double is its eight IEEE 754 bytes, little-endian.
    const uint8_t one[8] = { 0, 0, 0, 0, 0, 0, 0xF0, 0x3F };
    Bytes mul;
    AddRecord(&mul, "winsizemulx", one, 8);
    EXPECT_NE(text.find(std::string(mul.begin(), mul.end())), std::string::npos);
}

// One input file and its expected effect. build appends records to an empty buffer, and check
// looks at the settings after the load. Both are plain function pointers, so the lambdas in the
// list may not capture anything.
struct ReadCase {
    const char *what;
    void (*build)(Bytes *file);
    void (*check)(void);
    bool damaged;                            // the log reports a damaged file
};

const ReadCase ReadCases[] = {
    { "only soundrate: the rest keeps its defaults",
      [](Bytes *f) { AddInt(f, "soundrate", 22050); },
      [] {
          // The one value stored in the file; the other four checks are defaults set by the
          // fixture.
          EXPECT_EQ(soundrate, 22050);
          EXPECT_EQ(soundbuftime, 50);
          EXPECT_EQ(eoptions, 0x4001);
          EXPECT_EQ(winsizemulx, 1.0);
          EXPECT_EQ(remotetport, 4046);
      },
      false },
    { "a record of the wrong length is skipped",
      [](Bytes *f) {
          // On a little-endian host the first four bytes read as the int 1, so a reader that
          // ignored the length and copied four would set fullscreen and fail the check.
          int64_t eight = 1;
          AddRecord(f, "\"fs\"", &eight, 8);
      },
      [] { EXPECT_EQ(fullscreen, 0); }, false },
    { "fs without its quotes is another key",
      [](Bytes *f) { AddInt(f, "fs", 1); },
      [] { EXPECT_EQ(fullscreen, 0); }, false },
    { "the later of two records wins",
      [](Bytes *f) {
          AddInt(f, "\"vgamode\"", 3);
          AddInt(f, "\"vgamode\"", 5);
      },
      [] { EXPECT_EQ(vgamode, 5); }, false },
    { "a later record of the wrong length does not undo an earlier one",
      [](Bytes *f) {
          AddInt(f, "\"vgamode\"", 3);
          // Two bytes cannot fill the four-byte variable, so the record is dropped and the 3
          // stays.
          AddRecord(f, "\"vgamode\"", "ab", 2);
      },
      [] { EXPECT_EQ(vgamode, 3); }, false },
    { "records in any order: the first record is found by a late row",
      [](Bytes *f) {
          // ntsccol precedes ffbskip in the table. A reader that only moved forward through the
          // file would find ntsccol and then miss the record before it.
          AddInt(f, "ffbskip", 7);
          AddInt(f, "ntsccol", 1);
      },
      [] {
          EXPECT_EQ(ffbskip, 7);
          EXPECT_EQ(ntsccol, 1);
      },
      false },
    { "UsrInputType wins over \"InputType\" whatever the file order",
      [](Bytes *f) {
          // Both rows share one variable. The old record lies later in the file, so applying
          // records in file order would leave 0, 2, 1; the later table row decides instead and
          // gives 2, 0, 5.
          int32_t user[3] = { 2, 0, 5 }, old[3] = { 0, 2, 1 };
          AddRecord(f, "UsrInputType", user, 12);
          AddRecord(f, "\"InputType\"", old, 12);
      },
      [] {
          EXPECT_EQ(UsrInputType[0], 2);
          EXPECT_EQ(UsrInputType[1], 0);
          EXPECT_EQ(UsrInputType[2], 5);
      },
      false },
    { "a string without its 0 byte is cut at its length",
      [](Bytes *f) {
          // Six bytes cover the text without a terminator, so the reader has to supply one. The
          // soundrate record behind it shows that reading goes on at the right place.
          AddRecord(f, "gfsdir", "/games", 6);
          AddInt(f, "soundrate", 48000);
      },
      [] {
          ASSERT_NE(gfsdir, nullptr);
          EXPECT_STREQ(gfsdir, "/games");
          EXPECT_EQ(soundrate, 48000);
      },
      false },
    { "a stored password is ignored",
      [](Bytes *f) { AddRecord(f, "netpassword", "hunter2", 8); },
      [] { EXPECT_EQ(netpassword, nullptr); }, false },
    { "unknown keys are skipped",
      [](Bytes *f) {
          AddRecord(f, "somethingelse", "xyz", 3);
          AddInt(f, "soundvolume", 80);
      },
      [] { EXPECT_EQ(soundvolume, 80); }, false },
    { "a truncated last record keeps what came before",
      [](Bytes *f) {
          AddInt(f, "soundrate", 22050);
          AddInt(f, "soundvolume", 70);
          // The record still announces four value bytes but only two remain, so soundvolume stays
          // at its default of 100 and is not half written.
          f->pop_back();
          f->pop_back();
      },
      [] {
          EXPECT_EQ(soundrate, 22050);
          EXPECT_EQ(soundvolume, 100);
      },
      true },
    { "a length past the end of the file ends the scan",
      [](Bytes *f) {
          AddInt(f, "soundrate", 22050);
          AddRecord(f, "gfsdir", "/g", 3);
          (*f)[f->size() - 4] = 0xFF;        // gfsdir's length: high byte
      },
      [] {
          EXPECT_EQ(soundrate, 22050);
          EXPECT_EQ(gfsdir, nullptr);
      },
      true },
    { "a key of 256 bytes without its 0 byte ends the scan",
      [](Bytes *f) {
          AddInt(f, "soundrate", 22050);
          f->insert(f->end(), 300, 'k');
      },
      [] { EXPECT_EQ(soundrate, 22050); }, true },
};

// Adds parameters through WithParamInterface, because TestWithParam would bring in a second
// testing::Test base. SetUp thus gives each case its own folder and fresh defaults.
class ConfigReadCases : public ConfigFileTest, public testing::WithParamInterface<ReadCase> {};

TEST_P(ConfigReadCases, ReadsWhatTheFileHolds)
{
    Bytes file;
    GetParam().build(&file);
    WriteFile(file);
    // Damage does not make a load fail: 1 comes back for each case, and the log tells damaged
    // files from intact ones.
    EXPECT_EQ(Config_Load(path.c_str(), MAIN_CONFIG_TABLE), 1);
    GetParam().check();
    bool reported = headlessHost.messages.find("is damaged") != std::string::npos;
    // Comparing the two flags also catches a damage report for an intact file.
    EXPECT_EQ(reported, GetParam().damaged) << headlessHost.messages;
}

// Cases are numbered by position, so the first runs as
// Config/ConfigReadCases.ReadsWhatTheFileHolds/0 and inserting one renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Config, ConfigReadCases, testing::ValuesIn(ReadCases));

TEST_F(ConfigFileTest, MissingFileChangesNothing)
{
    soundrate = 1234;
    // A missing file gives 0, unlike a damaged one, so a caller can tell that there was nothing to
    // read.
    EXPECT_EQ(Config_Load((dir / "none.cfg").c_str(), MAIN_CONFIG_TABLE), 0);
    EXPECT_EQ(soundrate, 1234);
}

TEST_F(ConfigFileTest, FailedSaveKeepsTheOldFile)
{
    Bytes old;
    AddInt(&old, "soundrate", 22050);
    WriteFile(old);
    // Makes the save fail at its commit, with the old file already in place to be compared.
    safeFileFailCommits = 1;
    EXPECT_EQ(Config_Save(path.c_str(), MAIN_CONFIG_TABLE), 0);
    EXPECT_EQ(ReadFile(), old);
    safeFileFailCommits = 0;
    // Nothing left behind beside it.
    int entries = 0;
    // The bool adds 1 for a regular file, so the total of 1 is tolv98.cfg itself and a leftover
    // temporary file would make it 2.
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        entries += entry.is_regular_file();
    EXPECT_EQ(entries, 1);
    // The failure switch is off again here; this save fails because the parent folders do not
    // exist.
    EXPECT_EQ(Config_Save((dir / "no" / "such" / "x.cfg").c_str(), MAIN_CONFIG_TABLE), 0);
}

TEST_F(ConfigFileTest, FuzzEntryTakesDamagedInput)
{
    Bytes file;
    // The records cover a number, a text without its 0 byte and a quoted key. None of the three
    // keys is in the main table.
    AddInt(&file, "number", 5);
    AddRecord(&file, "text", "abc", 3);
    AddRecord(&file, "\"secret\"", "pw", 3);
    // Drops one byte, so the last record announces three value bytes and has two.
    Bytes cut(file.begin(), file.end() - 1);
    EXPECT_EQ(Fuzz_ConfigFile(file.data(), file.size()), 0);
    EXPECT_EQ(Fuzz_ConfigFile(cut.data(), cut.size()), 0);
    // A valid pointer with length 0 plays the part of an empty file.
    EXPECT_EQ(Fuzz_ConfigFile(file.data(), 0), 0);
}

}  // namespace
