/*
 * Tests how a game file is opened and read when it is plain, gzip-compressed, a member of a zip
 * archive or changed by an IPS patch. The fixture writes bytes built by the GameFileFixture
 * functions into a temporary directory, GameFile_Open turns the path into a GameFile, and ReadAll
 * or the single read calls compare the content with what was put in. The reasons for failed opens
 * are looked up in headlessHost.messages, so the headless host has to be installed before a file
 * is opened. The IPS table skips the file layer and runs Ips_Apply on a memory buffer.
 */
#include "core/files/gamefile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/host.h"
#include "fuzz/gamefile_fixtures.h"

// Each test gets its own directory and a newly installed headless host. Write records the paths it
// creates, and TearDown depends on that list to empty the directory, so a test that makes a file
// by other means must remove it itself.
class GameFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        Host_InstallHeadless();
        // mkdtemp replaces the six X characters in place, so the template has to be a writable
        // array and not a pointer to a literal.
        char dir[] = "/tmp/tolv_gamefile_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        folder = dir;
    }
    void TearDown() override
    {
        // rmdir removes only an empty directory, so the recorded files have to go first.
        for (const std::string &path : written)
            unlink(path.c_str());
        rmdir(folder.c_str());
    }
    std::string Write(const std::string &name, const Bytes &bytes)
    {
        std::string path = folder + "/" + name;
        FILE *f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        // data() of an empty vector may be null, so fwrite is skipped; the file is still created,
        // with length 0.
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        written.push_back(path);
        return path;
    }
    // The whole content through GameFile_Read, in odd-sized pieces.
    static Bytes ReadAll(GameFile *f)
    {
        Bytes all;
        // Seven does not divide the round image sizes used here, so the last piece comes back
        // partly filled and the reads straddle any power-of-two buffer edges.
        uint8_t piece[7];
        size_t got;
        // With an item size of 1 the result is a byte count, so a short last piece is kept whole.
        // 300 bytes arrive as 42 pieces of 7 and one of 6, and the 0 after that ends the loop.
        // Reading starts at the current position, so callers rewind first if they have already
        // moved.
        while ((got = GameFile_Read(piece, 1, sizeof piece, f)) > 0)
            all.insert(all.end(), piece, piece + got);
        return all;
    }
    std::string folder;
    std::vector<std::string> written;
};

TEST_F(GameFileTest, PlainFileReadsSeeksAndSizes)
{
    Bytes image = GameFileFixture_Pattern(300);
    std::string path = Write("game.nes", image);
    GameFile *f = GameFile_Open(path.c_str(), nullptr, "rb", nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->kind, GAMEFILE_PLAIN);
    EXPECT_EQ(GameFile_IsZip(f), 0);
    EXPECT_EQ(GameFile_Size(f), 300);
    EXPECT_EQ(GameFile_Tell(f), 0);
    uint16_t v16 = 0;
    uint32_t v32 = 0;
    // The next three reads follow on from each other: two bytes from offset 0, four from offset 2,
    // then the single byte at offset 6. A read that took too much or too little would show up in
    // the value after it.
    ASSERT_EQ(GameFile_ReadLe16(&v16, f), 1);
    EXPECT_EQ(v16, image[0] | image[1] << 8);
    ASSERT_EQ(GameFile_ReadLe32(&v32, f), 1);
    // The shifts are done in int, where a high bit in image[5] gives a negative value; the cast
    // makes the comparison unsigned.
    EXPECT_EQ(v32, uint32_t(image[2] | image[3] << 8 | image[4] << 16 | image[5] << 24));
    EXPECT_EQ(GameFile_GetByte(f), image[6]);
    EXPECT_EQ(GameFile_Seek(f, 299, SEEK_SET), 0);
    // Only one byte is left at offset 299, so the two-byte read fails. On a plain file it still
    // uses that byte up, which is why GetByte then reports the end with -1. A memory file behaves
    // differently and keeps its position, as MemoryFileEdges shows.
    EXPECT_EQ(GameFile_ReadLe16(&v16, f), 0);
    EXPECT_EQ(GameFile_GetByte(f), -1);
    GameFile_Rewind(f);
    EXPECT_EQ(ReadAll(f), image);
    EXPECT_EQ(GameFile_Close(f), 1);
}

TEST_F(GameFileTest, MissingOrOverLongPathFailsToOpen)
{
    EXPECT_EQ(GameFile_Open((folder + "/absent.nes").c_str(), nullptr, "rb", nullptr), nullptr);
    // One name of 5000 characters is far beyond the 255 bytes that the usual Linux file systems
    // allow, and the patch path is longer still. The result has to be a plain null for both.
    std::string longPath = folder + "/" + std::string(5000, 'n') + ".nes";
    EXPECT_EQ(GameFile_Open(longPath.c_str(), (longPath + ".ips").c_str(), "rb", nullptr),
              nullptr);
}

// Memory files (here a zip member) follow their own rules at the edges.
TEST_F(GameFileTest, MemoryFileEdges)
{
    Bytes image = GameFileFixture_Pattern(100);
    // The member is expanded into memory, so the size and the positions below count its 100 bytes
    // and not those of the archive.
    std::string path = Write("game.zip", GameFileFixture_Zip({ { "game.nes", image } }));
    GameFile *f = GameFile_Open(path.c_str(), nullptr, "rb", nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->kind, GAMEFILE_ZIP_MEMORY);
    EXPECT_EQ(GameFile_IsZip(f), 1);
    EXPECT_EQ(GameFile_Size(f), 100);

    EXPECT_EQ(GameFile_Seek(f, 100, SEEK_SET), -1);      // exactly the end fails
    EXPECT_EQ(GameFile_Seek(f, -1, SEEK_SET), -1);
    // From 99 a relative step of 1 lands on 100, the end, which an absolute seek has just been
    // refused. One step more would be 101 and fails.
    EXPECT_EQ(GameFile_Seek(f, 99, SEEK_SET), 0);
    EXPECT_EQ(GameFile_Seek(f, 1, SEEK_CUR), 0);         // SEEK_CUR may reach the end
    EXPECT_EQ(GameFile_Seek(f, 0, SEEK_CUR), 0);
    EXPECT_EQ(GameFile_Tell(f), 100);
    EXPECT_EQ(GameFile_Seek(f, 1, SEEK_CUR), -1);
    // The offset is added to the size, 100 - 16 = 84. The two refused seeks that follow must leave
    // the position at 84.
    EXPECT_EQ(GameFile_Seek(f, -16, SEEK_END), 0);
    EXPECT_EQ(GameFile_Tell(f), 84);
    EXPECT_EQ(GameFile_Seek(f, 1, SEEK_END), -1);
    EXPECT_EQ(GameFile_Seek(f, 0, 7), -1);               // no such whence: no move
    EXPECT_EQ(GameFile_Tell(f), 84);

    // 16 x 3 wanted with 40 left: the 40 bytes are copied, 2 whole items counted.
    ASSERT_EQ(GameFile_Seek(f, 60, SEEK_SET), 0);
    uint8_t dst[48] = {};
    EXPECT_EQ(GameFile_Read(dst, 16, 3, f), 2u);
    EXPECT_EQ(Bytes(dst, dst + 40), Bytes(image.begin() + 60, image.end()));
    // The read above also moved past the 8 bytes that did not make a whole item (40 - 2 x 16), so
    // the position is 100 and not 92, and nothing is left.
    EXPECT_EQ(GameFile_Read(dst, 1, 1, f), 0u);
    EXPECT_EQ(GameFile_GetByte(f), -1);

    // Three bytes remain, 97 to 99. The four-byte read fails without consuming them, so the
    // two-byte read that follows still gets bytes 97 and 98.
    ASSERT_EQ(GameFile_Seek(f, 97, SEEK_SET), 0);
    uint32_t v32 = 0xDEADBEEF;
    EXPECT_EQ(GameFile_ReadLe32(&v32, f), 0);
    EXPECT_EQ(v32, 0xDEADBEEFu);                         // unchanged on a short read
    EXPECT_EQ(GameFile_Tell(f), 97);
    uint16_t v16 = 0;
    EXPECT_EQ(GameFile_ReadLe16(&v16, f), 1);
    EXPECT_EQ(v16, image[97] | image[98] << 8);
    // Writing to a memory file stores nothing and reports 0 items; the full read after the rewind
    // confirms that the image is unchanged.
    EXPECT_EQ(GameFile_Write(dst, 1, 4, f), 0u);
    GameFile_Rewind(f);
    EXPECT_EQ(ReadAll(f), image);
    GameFile_Close(f);
}

// One archive layout and the member expected from it. memberExt goes to GameFile_Open as its last
// argument; null leaves the choice to the built-in game extensions.
struct MemberCase {
    const char *label;
    std::vector<const char *> names;
    const char *memberExt;
    int expected;                            // index of the member that opens
};
// The first member in archive order with an accepted extension is chosen, in upper or lower case,
// and member 0 is the fallback when none qualifies. Giving ".nsf" stops "a.nes" from counting, but
// "x.unif" at index 1 is still taken ahead of "b.nsf" at index 2. The last two rows pin the length
// limits: a name that consists of the bare extension text without a dot is not a match.
static const MemberCase MemberCases[] = {
    { "game extension wins over an earlier text", { "readme.txt", "game.NES" }, nullptr, 1 },
    { "no game member: the first member", { "a.txt", "b.bin" }, nullptr, 0 },
    { "every game extension counts", { "x.txt", "d.FdS" }, nullptr, 1 },
    { "first chosen wins", { "a.nsf", "b.nes" }, nullptr, 0 },
    { "extension given", { "a.nes", "b.NSF" }, ".nsf", 1 },
    { "extension given, .unif still chosen", { "a.nes", "x.unif", "b.nsf" }, ".nsf", 1 },
    { "3-character names skip the extension test", { "nes", "b.nes" }, nullptr, 1 },
    { "4-character names skip the .unif test", { "unif", "x.UNIF" }, nullptr, 1 },
};
class GameFileMembers : public GameFileTest, public testing::WithParamInterface<MemberCase> {};

TEST_P(GameFileMembers, ChoosesMemberByExtension)
{
    const MemberCase &c = GetParam();
    std::vector<ZipMemberSpec> members;
    // Length and seed both depend on the index, so the content alone tells which member was
    // opened: member 0 has 50 bytes, member 1 has 51. The flag i & 1 alternates stored and
    // compressed members, which runs both ways of extracting through the same table.
    for (size_t i = 0; i < c.names.size(); i++)
        members.push_back({ c.names[i], GameFileFixture_Pattern(50 + i, uint8_t(i)), int(i & 1) });
    std::string path = Write("multi.zip", GameFileFixture_Zip(members));
    GameFile *f = GameFile_Open(path.c_str(), nullptr, "rb", c.memberExt);
    ASSERT_NE(f, nullptr) << c.label;
    EXPECT_EQ(ReadAll(f), members[c.expected].data) << c.label;
    GameFile_Close(f);
}
INSTANTIATE_TEST_SUITE_P(Zip, GameFileMembers, testing::ValuesIn(MemberCases));

// A game image with a zip archive appended (a test program carrying its sources) is
// the game when no member is named as one; with a game member, the member is.
struct AppendedZipCase {
    const char *label;
    Bytes head;
    std::vector<const char *> members;
    int opens;                               // the member that opens; -1: the whole file
};
// Builds 64 pattern bytes with the magic laid over them at the given offset. The length is passed
// explicitly so that the literal's terminating zero stays out, and at + length must not exceed 64;
// the longest use here ends at 1 + 14 = 15.
static Bytes AppendedZip_Head(const char *magic, size_t length, size_t at = 0)
{
    Bytes head = GameFileFixture_Pattern(64, 3);
    std::copy(magic, magic + length, head.begin() + at);
    return head;
}
// The -1 rows cover each kind of recognised head, the disk side being the one whose mark starts at
// offset 1. The last row changes only the fourth magic byte, from 1A to 1B, so the head no longer
// counts as a game and the ordinary member rule opens member 0.
static const AppendedZipCase AppendedZipCases[] = {
    { "iNES", AppendedZip_Head("NES\x1A", 4), { "src/main.s", "readme.txt" }, -1 },
    { "NSF", AppendedZip_Head("NESM\x1A", 5), { "readme.txt" }, -1 },
    { "UNIF", AppendedZip_Head("UNIF", 4), { "readme.txt" }, -1 },
    { "FDS", AppendedZip_Head("FDS\x1A", 4), { "readme.txt" }, -1 },
    { "bare disk side", AppendedZip_Head("*NINTENDO-HVC*", 14, 1), { "readme.txt" }, -1 },
    { "an empty archive", AppendedZip_Head("NES\x1A", 4), {}, -1 },
    { "a game member wins", AppendedZip_Head("NES\x1A", 4), { "readme.txt", "b.nes" }, 1 },
    { "no game magic: the first member", AppendedZip_Head("NES\x1B", 4), { "readme.txt" }, 0 },
};
class GameFileAppendedZip : public GameFileTest,
                            public testing::WithParamInterface<AppendedZipCase> {};

TEST_P(GameFileAppendedZip, OpensTheImageOrTheMember)
{
    const AppendedZipCase &c = GetParam();
    std::vector<ZipMemberSpec> members;
    for (size_t i = 0; i < c.members.size(); i++)
        members.push_back({ c.members[i], GameFileFixture_Pattern(40 + i, uint8_t(9 + i)), 1 });
    // The archive is built without regard to the 64 bytes that go in front of it, so its internal
    // offsets count from its own start and not from the start of the file.
    Bytes whole = c.head;
    Bytes zip = GameFileFixture_Zip(members);
    whole.insert(whole.end(), zip.begin(), zip.end());
    // The name is the same for each row, so the difference in outcome can come only from the head
    // and the member names.
    std::string path = Write("appended.nes", whole);
    GameFile *f = GameFile_Open(path.c_str(), nullptr, "rb", nullptr);
    ASSERT_NE(f, nullptr) << c.label;
    // When the image wins, the appended archive is not trimmed off: the plain file still reads as
    // the head followed by all of the zip bytes.
    if (c.opens < 0) {
        EXPECT_EQ(f->kind, GAMEFILE_PLAIN) << c.label;
        EXPECT_EQ(ReadAll(f), whole) << c.label;
    } else {
        EXPECT_EQ(f->kind, GAMEFILE_ZIP_MEMORY) << c.label;
        EXPECT_EQ(ReadAll(f), members[c.opens].data) << c.label;
    }
    GameFile_Close(f);
}
INSTANTIATE_TEST_SUITE_P(Zip, GameFileAppendedZip, testing::ValuesIn(AppendedZipCases));

// One archive member whose header fields may disagree with its data.
struct HostileZipCase {
    const char *label;
    ZipMemberSpec member;
    // A plain yes or no here, 1 if the member has to open and 0 if the open has to fail; it is not
    // an index as in AppendedZipCase.
    int opens;
    const char *message;                     // logged on failure
};
// After the name, the data and the compression flag, a member may carry a false expanded size, CRC
// and compressed size, with -1 for a field that is left alone. A size claim that is too large is
// harmless because the 1000 bytes that arrive decide, while a claim of 600 cuts the data and so
// fails the CRC. The last row claims 0x100000 compressed bytes, 1 MiB, in an archive of little
// more than 1000.
static const HostileZipCase HostileZipCases[] = {
    { "header claims 2 GiB: size is what arrives",
      { "big.nes", GameFileFixture_Pattern(1000), 1, 0x80000000ll }, 1, nullptr },
    { "header claims 2 GiB, stored",
      { "big.nes", GameFileFixture_Pattern(1000), 0, 0x80000000ll }, 1, nullptr },
    { "header claims less than the data: CRC error",
      { "cut.nes", GameFileFixture_Pattern(1000), 1, 600 }, 0, "CRC error" },
    { "wrong CRC", { "crc.nes", GameFileFixture_Pattern(1000), 1, -1, 0x12345678 }, 0,
      "CRC error" },
    { "compressed size runs past the archive",
      { "past.nes", GameFileFixture_Pattern(1000), 0, -1, -1, 0x100000 }, 0, "damaged" },
};
class GameFileHostileZip : public GameFileTest,
                           public testing::WithParamInterface<HostileZipCase> {};

TEST_P(GameFileHostileZip, FailsCleanlyOrTrustsOnlyTheData)
{
    const HostileZipCase &c = GetParam();
    std::string path = Write("hostile.zip", GameFileFixture_Zip({ c.member }));
    GameFile *f = GameFile_Open(path.c_str(), nullptr, "rb", nullptr);
    if (!c.opens) {
        EXPECT_EQ(f, nullptr) << c.label;
        // A row with opens set to 0 must supply a message, since it is searched for here without a
        // null check; rows that open leave it null.
        EXPECT_NE(headlessHost.messages.find(c.message), std::string::npos)
            << c.label << ": " << headlessHost.messages;
        // The expectations above do not stop the test, so a file that opened against expectation
        // still has to be closed.
        if (f)
            GameFile_Close(f);
        return;
    }
    ASSERT_NE(f, nullptr) << c.label;
    EXPECT_EQ(GameFile_Size(f), (long)c.member.data.size());
    // The bound is 1 MiB for 1000 bytes of data. Room for growing in steps is allowed, but a
    // buffer sized by the 2 GiB claim would be 2048 times over it.
    EXPECT_LE(f->memory->capacity, 1u << 20) << "allocation follows the data, not the header";
    EXPECT_EQ(ReadAll(f), c.member.data);
    GameFile_Close(f);
}
INSTANTIATE_TEST_SUITE_P(Zip, GameFileHostileZip, testing::ValuesIn(HostileZipCases));

TEST_F(GameFileTest, ZipMemberBeyond16MiBFails)
{
    // The zeros compress to a small archive, so the limit has to be applied to the expanded bytes
    // and not to the size of the file on disk.
    ZipMemberSpec member = { "huge.nes", Bytes(GAMEFILE_MAX_IMAGE + 1, 0), 1 };
    std::string path = Write("huge.zip", GameFileFixture_Zip({ member }));
    EXPECT_EQ(GameFile_Open(path.c_str(), nullptr, "rb", nullptr), nullptr);
    EXPECT_NE(headlessHost.messages.find("larger than"), std::string::npos);

    member.data.pop_back();                  // exactly the cap still opens
    path = Write("cap.zip", GameFileFixture_Zip({ member }));
    GameFile *f = GameFile_Open(path.c_str(), nullptr, "rb", nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(GameFile_Size(f), (long)GAMEFILE_MAX_IMAGE);
    GameFile_Close(f);
}

TEST_F(GameFileTest, GzipStreamReadsSeeksAndSizes)
{
    Bytes image = GameFileFixture_Pattern(5000);
    std::string path = Write("game.nes.gz", GameFileFixture_Gzip(image));
    GameFile *f = GameFile_Open(path.c_str(), nullptr, "rb", nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->kind, GAMEFILE_GZIP);
    EXPECT_EQ(GameFile_IsZip(f), 0);
    // The size is asked for in the middle of the stream. It has to be the expanded length, 5000,
    // and reading has to carry on at 1000: one byte there, then four from 1001.
    ASSERT_EQ(GameFile_Seek(f, 1000, SEEK_SET), 0);
    EXPECT_EQ(GameFile_Size(f), 5000);
    EXPECT_EQ(GameFile_Tell(f), 1000);                   // Size leaves the position
    EXPECT_EQ(GameFile_GetByte(f), image[1000]);
    uint32_t v32 = 0;
    ASSERT_EQ(GameFile_ReadLe32(&v32, f), 1);
    EXPECT_EQ(v32, uint32_t(image[1001] | image[1002] << 8 | image[1003] << 16 |
                            image[1004] << 24));
    // One byte is left, so the two-byte read fails and the variable must keep its earlier value.
    ASSERT_EQ(GameFile_Seek(f, 4999, SEEK_SET), 0);
    uint16_t v16 = 0x1234;
    EXPECT_EQ(GameFile_ReadLe16(&v16, f), 0);
    EXPECT_EQ(v16, 0x1234);
    GameFile_Rewind(f);
    EXPECT_EQ(ReadAll(f), image);
    GameFile_Close(f);
}

TEST_F(GameFileTest, DamagedGzip)
{
    Bytes image = GameFileFixture_Pattern(5000);
    Bytes gz = GameFileFixture_Gzip(image);
    // The first half keeps the gzip header, so the file is still recognised as gzip, but the rest
    // of the data and the trailer with its check value are gone.
    Bytes cut(gz.begin(), gz.begin() + gz.size() / 2);
    std::string cutPath = Write("cut.nes.gz", cut);
    std::string ipsPath = Write("cut.nes.gz.ips", GameFileFixture_Ips({}));

    // Streamed: the reads come up short, nothing more.
    GameFile *f = GameFile_Open(cutPath.c_str(), nullptr, "rb", nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->kind, GAMEFILE_GZIP);
    Bytes all = ReadAll(f);
    // How many bytes come out before the damage depends on the compression, so no exact count is
    // expected, only that it is short and a true prefix of the image.
    EXPECT_LT(all.size(), image.size());
    EXPECT_EQ(all, Bytes(image.begin(), image.begin() + all.size()));
    // After the damage, Size keeps the position and a rewind lets the next loader start.
    long at = GameFile_Tell(f);
    // For a damaged stream the size is the number of bytes that can be read, not the length the
    // image once had.
    EXPECT_EQ(GameFile_Size(f), (long)all.size());
    EXPECT_EQ(GameFile_Tell(f), at);
    GameFile_Rewind(f);
    EXPECT_EQ(GameFile_Tell(f), 0);
    EXPECT_EQ(GameFile_GetByte(f), image[0]);
    GameFile_Close(f);

    // Read whole for a patch: the open fails with the reason logged.
    EXPECT_EQ(GameFile_Open(cutPath.c_str(), ipsPath.c_str(), "rb", nullptr), nullptr);
    // The patch has no records and would change nothing. Its presence alone makes the open read
    // the whole image into memory, where damage is an error and not just a short read.
    EXPECT_NE(headlessHost.messages.find("gzip data is damaged"), std::string::npos);

    // A bad check value is damage too.
    Bytes badCrc = gz;
    // A gzip file ends with a four-byte CRC and a four-byte length, so size - 8 is the first byte
    // of the CRC. Flipping its bits leaves the compressed data itself intact, and only the check
    // can notice.
    badCrc[badCrc.size() - 8] ^= 0xFF;
    std::string badPath = Write("crc.nes.gz", badCrc);
    EXPECT_EQ(GameFile_Open(badPath.c_str(), ipsPath.c_str(), "rb", nullptr), nullptr);
}

TEST_F(GameFileTest, GzipSignatureOnOtherDataOpensPlain)
{
    // The first three bytes are the gzip signature and the deflate method, but the flag byte FF
    // sets bits that the gzip format reserves as zero. The open has to fall back to the raw 12
    // bytes.
    Bytes fake = { 0x1F, 0x8B, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02 };
    std::string path = Write("fake.nes", fake);
    GameFile *f = GameFile_Open(path.c_str(), nullptr, "rb", nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->kind, GAMEFILE_PLAIN);
    EXPECT_EQ(ReadAll(f), fake);
    GameFile_Close(f);
}

TEST_F(GameFileTest, PatchBesideTheImageIsAppliedForEveryKind)
{
    Bytes image = GameFileFixture_Pattern(0x100);
    // The first record overwrites two bytes inside the image. The second starts at 0x100, just
    // past the last byte, and adds 16, so the size becomes 0x110.
    Bytes patch = GameFileFixture_Ips({ { 0x10, { 0xAA, 0xBB } }, { 0x100, Bytes(16, 0xCC) } });
    Bytes expected = image;
    expected[0x10] = 0xAA;
    expected[0x11] = 0xBB;
    expected.insert(expected.end(), 16, 0xCC);

    // Plain and gzip files change kind because a patch forces them into memory. A zip member is in
    // memory already and keeps its own kind.
    struct { const char *name; Bytes file; int32_t kind; } kinds[] = {
        { "plain.nes", image, GAMEFILE_PATCHED_MEMORY },
        { "gzip.nes.gz", GameFileFixture_Gzip(image), GAMEFILE_PATCHED_MEMORY },
        { "zip.zip", GameFileFixture_Zip({ { "g.nes", image } }), GAMEFILE_ZIP_MEMORY },
    };
    for (auto &k : kinds) {
        std::string path = Write(k.name, k.file);
        std::string ips = Write(std::string(k.name) + ".ips", patch);
        GameFile *f = GameFile_Open(path.c_str(), ips.c_str(), "rb", nullptr);
        ASSERT_NE(f, nullptr) << k.name;
        EXPECT_EQ(f->kind, k.kind) << k.name;
        EXPECT_EQ(GameFile_Size(f), 0x110) << k.name;
        EXPECT_EQ(ReadAll(f), expected) << k.name;
        GameFile_Close(f);
    }
    // The log is searched after the loop, so this shows that the text with the count of two
    // appeared, not that it did so for each kind.
    EXPECT_NE(headlessHost.messages.find(" Applying IPS...\n IPS EOF:  Did 2 patches\n\n"),
              std::string::npos);

    // No patch file there: the plain stream as it is.
    std::string plain = folder + "/plain.nes";
    GameFile *f = GameFile_Open(plain.c_str(), (folder + "/none.ips").c_str(), "rb", nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->kind, GAMEFILE_PLAIN);
    GameFile_Close(f);
}

// One patch run on an image of imageSize bytes. An empty bytes list checks only the size, and a
// null message skips the look at the log.
struct IpsCase {
    const char *label;
    uint32_t imageSize;
    Bytes patch;
    uint32_t size;                           // after patching
    std::vector<std::pair<uint32_t, uint8_t>> bytes;   // offsets and the values expected
    const char *message;
};
static Bytes IpsCutShort()
{
    // The second argument 0 leaves out the end mark, so the last bytes of the patch are record
    // data and the cut falls inside them.
    Bytes p = GameFileFixture_Ips({ { 0x100, Bytes(16, 0x55) } }, 0);
    p.resize(p.size() - 10);                 // 6 of the 16 data bytes remain
    return p;
}
// A record lists its offset and data, or for a run an empty data list, the flag 1, the count and
// the value. Untouched bytes hold 7 times their offset, cut to 8 bits: at 0xFF that is 0x6F9, so
// 0xF9. The 16 MiB limit applies to the end of a record: offset 0xFFFFFF with one byte ends
// exactly on it, and with two bytes is refused. A refusal also ends the patching, so in that row
// byte 1 keeps its 7 although a later record would set it.
static const IpsCase IpsCases[] = {
    { "normal record grows the image", 0x100, GameFileFixture_Ips({ { 0x100, Bytes(16, 0x77) } }),
      0x110, { { 0xFF, 0xFF & (0xFF * 7 + 0 + 0) }, { 0x100, 0x77 }, { 0x10F, 0x77 } },
      " IPS EOF:  Did 1 patches\n\n" },
    { "run record past the end zero-fills the gap", 0x100,
      GameFileFixture_Ips({ { 0x200, {}, 1, 4, 0xE5 } }), 0x204,
      { { 0x100, 0 }, { 0x1FF, 0 }, { 0x200, 0xE5 }, { 0x203, 0xE5 } },
      " IPS EOF:  Did 1 patches\n\n" },
    { "run record inside the image", 0x100, GameFileFixture_Ips({ { 0x20, {}, 1, 3, 0x11 } }),
      0x100, { { 0x1F, 0xFF & (0x1F * 7) }, { 0x20, 0x11 }, { 0x22, 0x11 } }, nullptr },
    { "run of count 0 writes nothing", 0x100,
      GameFileFixture_Ips({ { 0x80, {}, 1, 0, 0x99 }, { 0x300, {}, 1, 0, 0x99 } }), 0x100,
      { { 0x80, 0xFF & (0x80 * 7) } }, " IPS EOF:  Did 2 patches\n\n" },
    { "EOF first: no patches", 0x100, Bytes{ 'P', 'A', 'T', 'C', 'H', 'E', 'O', 'F', 0, 0, 1 },
      0x100, {}, " IPS EOF:  Did 0 patches\n\n" },
    { "no EOF mark", 0x100, GameFileFixture_Ips({ { 0, { 1 } } }, 0), 0x100, { { 0, 1 } },
      " Hard IPS end!\n" },
    { "not a patch", 0x100, Bytes{ 'P', 'A', 'T', 'C', 'X', 0, 0, 0, 0, 1, 9 }, 0x100,
      { { 0, 0 } }, " Applying IPS...\n" },
    { "record data cut short keeps the zero fill", 0x100, IpsCutShort(), 0x110,
      { { 0x105, 0x55 }, { 0x106, 0 }, { 0x10F, 0 } }, " IPS patch 0 is cut short.\n" },
    { "record past 16 MiB is refused, earlier ones stay", 0x100,
      GameFileFixture_Ips({ { 0x00, { 0x42 } }, { 0xFFFFFF, Bytes(2, 1) }, { 0x01, { 0x43 } } }),
      0x100, { { 0, 0x42 }, { 1, 0xFF & 7 } },
      "  Oops.  IPS patch 1(type normal) goes beyond end of file.  Could not allocate memory.\n" },
    { "run past 16 MiB is refused", 0x100,
      GameFileFixture_Ips({ { 0xFFFFFF, {}, 1, 0xFFFF, 1 } }), 0x100, {},
      "  Oops.  IPS patch 0(type RLE) goes beyond end of file.  Could not allocate memory.\n" },
    { "record ending exactly at 16 MiB is applied", 0x100,
      GameFileFixture_Ips({ { 0xFFFFFF, { 0x3C } } }), GAMEFILE_MAX_IMAGE,
      { { 0xFFFFFE, 0 }, { 0xFFFFFF, 0x3C } }, " IPS EOF:  Did 1 patches\n\n" },
};
class GameFileIps : public testing::TestWithParam<IpsCase> {};

TEST_P(GameFileIps, AppliesRecordsWithinBounds)
{
    const IpsCase &c = GetParam();
    // This suite does not derive from GameFileTest, so it installs the host itself; the messages
    // searched below come from there.
    Host_InstallHeadless();
    Bytes image = GameFileFixture_Pattern(c.imageSize);
    for (size_t i = 0; i < image.size(); i++)
        image[i] = uint8_t(i * 7);
    // Size and capacity both start at the image length, so the first record that reaches past the
    // end makes the buffer grow. That may move the block, so the checks and the free below go
    // through buffer.data and not through a saved pointer.
    MemBuffer buffer = { (uint8_t *)std::malloc(image.size()), (uint32_t)image.size(), 0,
                         (uint32_t)image.size() };
    std::copy(image.begin(), image.end(), buffer.data);
    // The table row is const and fmemopen takes a writable pointer, hence the copy. It has to live
    // as long as the stream reads from it.
    Bytes patch = c.patch;
    FILE *stream = fmemopen(patch.data(), patch.size(), "rb");
    ASSERT_NE(stream, nullptr);
    Ips_Apply(stream, &buffer);
    EXPECT_EQ(buffer.size, c.size) << c.label;
    EXPECT_GE(buffer.capacity, buffer.size);
    for (auto [offset, value] : c.bytes) {
        // This check comes before the access and stops the test, so an image that came out too
        // small is not read past its end.
        ASSERT_LT(offset, buffer.size) << c.label;
        EXPECT_EQ(buffer.data[offset], value) << c.label << " at " << offset;
    }
    if (c.message) {
        EXPECT_NE(headlessHost.messages.find(c.message), std::string::npos)
            << c.label << ": " << headlessHost.messages;
    }
    std::free(buffer.data);
}
INSTANTIATE_TEST_SUITE_P(Ips, GameFileIps, testing::ValuesIn(IpsCases));

// Kept at file scope because the host service is a plain function pointer and has no argument that
// could carry the list.
static std::vector<std::string> hostOpens;
static FILE *Test_CountingOpen(const char *path, const char *mode)
{
    hostOpens.push_back(std::string(path) + " " + mode);
    return std::fopen(path, mode);
}

// Every file, the zip archive and the patch included, opens through the host service.
TEST_F(GameFileTest, FilesOpenThroughTheHost)
{
    std::string zip = Write("g.zip", GameFileFixture_Zip({ { "g.nes", Bytes(20, 1) } }));
    std::string gz = Write("g.nes.gz", GameFileFixture_Gzip(Bytes(20, 2)));
    std::string ips = Write("g.ips", GameFileFixture_Ips({}));
    // Set only after the files exist and SetUp has installed the standard services. The reinstall
    // at the end of the test takes the counting function out again, so that it does not stay
    // behind for later tests.
    hostServices.Driver_OpenFile = Test_CountingOpen;
    for (const std::string &path : { zip, gz }) {
        hostOpens.clear();
        GameFile *f = GameFile_Open(path.c_str(), ips.c_str(), "rb", nullptr);
        ASSERT_NE(f, nullptr) << path;
        GameFile_Close(f);
        // The list is searched, not compared as a whole, so a file may be opened more than once,
        // for example to probe its type. What counts is that both paths went through the service
        // in mode "rb".
        EXPECT_NE(std::find(hostOpens.begin(), hostOpens.end(), ips + " rb"), hostOpens.end());
        EXPECT_NE(std::find(hostOpens.begin(), hostOpens.end(), path + " rb"), hostOpens.end());
    }
    Host_InstallHeadless();
}
