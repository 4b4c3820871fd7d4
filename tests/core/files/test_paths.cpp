/*
 * Checks how paths for saves, snapshots, movies and other game files are built from a base
 * directory, the current game's name and optional override directories. These settings are global:
 * Paths_SetBaseDir, Paths_SplitGamePath and Paths_SetOverrideDir store them, and Paths_Make,
 * Paths_GetDir and Paths_MovieDirFile combine them into an allocated string or return null. Tests
 * therefore set the base and the game first and ask for paths afterwards. The string, rounding and
 * file listing helpers are covered too.
 */
#include "core/files/paths.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "core/files/bytes.h"
#include "core/host.h"

// Takes a Mem_Alloc'd name; "(null)" for null, so a table can expect it.
static std::string Take(char *text)
{
    // Building a std::string from a null pointer is not allowed, so null gets a text of its own.
    if (!text)
        return "(null)";
    std::string s = text;
    // The text is copied before it is freed, so the caller owns only the std::string.
    Mem_Free(text);
    return s;
}

class PathsTest : public testing::Test {
protected:
    void SetUp() override
    {
        Host_InstallHeadless();
        // Overrides, snapshot naming and base directory are globals that outlast a test, so each
        // is put back here. Without this a result would depend on which tests ran before in the
        // same process.
        for (int slot = 0; slot < DIR_OVERRIDE_COUNT; slot++)
            Paths_SetOverrideDir(slot, nullptr);
        pathsSnapshotNaming = 0;
        ASSERT_EQ(Paths_SetBaseDir("/b"), 1);
    }
};

struct SplitCase {
    const char *path, *dir, *base, *ext, *ips;
};
// Both kinds of slash separate, and the last one decides where the name starts, so the dot in
// "my.dir" is not taken for an extension. A dot at the start of the name does not begin one
// either: ".nes" is all base name. For "/x.nes" the directory is empty, and joining it with a
// slash still gives "/x.nes.ips".
static const SplitCase SplitCases[] = {
    { "C:\\roms/smb.nes", "C:\\roms", "smb", ".nes", "C:\\roms/smb.nes.ips" },
    { "/home/p/roms\\smb.nes", "/home/p/roms", "smb", ".nes", "/home/p/roms/smb.nes.ips" },
    { "game", ".", "game", "", "./game.ips" },
    { "C:\\my.dir\\game", "C:\\my.dir", "game", "", "C:\\my.dir/game.ips" },
    { "/games/my.dir/game", "/games/my.dir", "game", "", "/games/my.dir/game.ips" },
    { ".nes", ".", ".nes", "", "./.nes.ips" },
    { "/roms/Zelda (U) [!].nes.zip", "/roms", "Zelda (U) [!].nes", ".zip",
      "/roms/Zelda (U) [!].nes.zip.ips" },
    { "/x.nes", "", "x", ".nes", "/x.nes.ips" },
};
class PathsSplit : public PathsTest, public testing::WithParamInterface<SplitCase> {};

TEST_P(PathsSplit, SplitsDirectoryNameAndExtension)
{
    const SplitCase &c = GetParam();
    ASSERT_EQ(Paths_SplitGamePath(c.path), 1);
    EXPECT_STREQ(gameDir, c.dir) << c.path;
    EXPECT_STREQ(gameBaseName, c.base) << c.path;
    EXPECT_STREQ(gameExtension, c.ext) << c.path;
    // The patch name is put together from all three parts, so this also shows that they join up
    // again; the separator becomes a forward slash even where the input had a backslash there.
    EXPECT_EQ(Take(Paths_Make(PATH_IPS, 0, nullptr)), c.ips) << c.path;
}
INSTANTIATE_TEST_SUITE_P(Paths, PathsSplit, testing::ValuesIn(SplitCases));

struct MakeCase {
    // n is the slot or sequence number, as in "smb.qx3" for 3. For a movie, -1 leaves the number
    // out.
    int kind, n;
    const char *ext;
    const char *plain;                       // no override
    const char *overridden;                  // every override set to /o<slot>
};
// Base directory /b, game /g/smb.nes.
static const MakeCase MakeCases[] = {
    { PATH_NONE, 0, nullptr, "(null)", "(null)" },
    { PATH_STATE, 3, nullptr, "/b/qxs/smb.qx3", "/o0/smb.qx3" },
    { PATH_SNAPSHOT, 7, "png", "/b/snaps/7.png", "/o1/7.png" },
    { PATH_BATTERY, 0, "sav", "/b/sav/smb.sav", "/o2/smb.sav" },
    { PATH_CHEATS, 0, nullptr, "/b/cheats/smb.cht", "/o3/smb.cht" },
    { PATH_DISK_BIOS, 0, nullptr, "/b/disksys.rom", "/b/disksys.rom" },
    { PATH_GAME_PALETTE, 0, nullptr, "/b/gameinfo/smb.pal", "/o4/smb.pal" },
    { PATH_GENIE_ROM, 0, nullptr, "/b/gg.rom", "/b/gg.rom" },
    { PATH_IPS, 0, nullptr, "/g/smb.nes.ips", "/g/smb.nes.ips" },
    { PATH_DISK_SAVE, 0, nullptr, "/b/sav/smb.fds", "/o2/smb.fds" },
    { PATH_MOVIE, 2, nullptr, "/b/qxs/smb.2.qxm", "/o4/smb.2.qxm" },
    { PATH_MOVIE, -1, nullptr, "/b/qxs/smb.qxm", "/o4/smb.qxm" },
    { PATH_NET_TEMP, 0, nullptr, "(null)", "(null)" },
    { PATH_MOVIE_GLOB, 0, nullptr, "/b/qxs/*.qxm", "/o4/*.qxm" },
    { PATH_STATE_GLOB, 0, nullptr, "/b/qxs/smb*.qx?", "/o0/smb*.qx?" },
    { PATH_BASE_MOVIE_GLOB, 0, nullptr, "/b/*.qxm", "/b/*.qxm" },
    { 15, 0, nullptr, "(null)", "(null)" },
    { -1, 0, nullptr, "(null)", "(null)" },
};
// Some kinds share a slot: battery and disk saves both use 2, palettes and movies both use 4. The
// BIOS, the Genie ROM, the patch and the base movie pattern have the same path in both columns
// because no override applies to them.
class PathsMake : public PathsTest, public testing::WithParamInterface<MakeCase> {};

TEST_P(PathsMake, BuildsEachKindWithAndWithoutOverride)
{
    const MakeCase &c = GetParam();
    // The position in the list is the slot number, so it needs an entry for each slot below
    // DIR_OVERRIDE_COUNT.
    static const char *const overrides[] = { "/o0", "/o1", "/o2", "/o3", "/o4" };
    ASSERT_EQ(Paths_SplitGamePath("/g/smb.nes"), 1);
    EXPECT_EQ(Take(Paths_Make(c.kind, c.n, c.ext)), c.plain) << "kind " << c.kind;
    // The overrides go in after the plain path has been checked, since only SetUp clears them
    // again.
    for (int slot = 0; slot < DIR_OVERRIDE_COUNT; slot++)
        Paths_SetOverrideDir(slot, overrides[slot]);
    EXPECT_EQ(Take(Paths_Make(c.kind, c.n, c.ext)), c.overridden) << "kind " << c.kind;
}
INSTANTIATE_TEST_SUITE_P(Paths, PathsMake, testing::ValuesIn(MakeCases));

TEST_F(PathsTest, SnapshotNamingCarriesTheGameName)
{
    Paths_SplitGamePath("/g/smb.nes");
    // With this set the file is called "smb-4.png" and no longer just "4.png", so a game has to be
    // split first to supply the name.
    pathsSnapshotNaming = 1;
    EXPECT_EQ(Take(Paths_Make(PATH_SNAPSHOT, 4, "png")), "/b/snaps/smb-4.png");
    Paths_SetOverrideDir(DIR_OVERRIDE_SNAPS, "/shots");
    EXPECT_EQ(Take(Paths_Make(PATH_SNAPSHOT, 4, "png")), "/shots/smb-4.png");
}

TEST_F(PathsTest, StateAndMovieDirectories)
{
    EXPECT_EQ(Take(Paths_GetDir(PATH_STATE)), "/b/qxs");
    EXPECT_EQ(Take(Paths_GetDir(PATH_MOVIE)), "/b/qxs");
    // Only the state and movie kinds are answered with a directory here; cheats get null, and
    // MovieDirFile likewise refuses the state kind.
    EXPECT_EQ(Take(Paths_GetDir(PATH_CHEATS)), "(null)");
    EXPECT_EQ(Take(Paths_MovieDirFile(PATH_MOVIE, "run.qxm")), "/b/qxs/run.qxm");
    EXPECT_EQ(Take(Paths_MovieDirFile(PATH_STATE, "run.qxm")), "(null)");
    // Without overrides both kinds share "/b/qxs". They use different slots, so setting both
    // separates them.
    Paths_SetOverrideDir(DIR_OVERRIDE_STATES, "/st");
    Paths_SetOverrideDir(DIR_OVERRIDE_MISC, "/mv");
    EXPECT_EQ(Take(Paths_GetDir(PATH_STATE)), "/st");
    EXPECT_EQ(Take(Paths_GetDir(PATH_MOVIE)), "/mv");
    EXPECT_EQ(Take(Paths_MovieDirFile(PATH_MOVIE, "run.qxm")), "/mv/run.qxm");
}

TEST_F(PathsTest, OverLongNamesAreRefusedNotCut)
{
    // The lengths are chosen around the limit of 2047 characters: 2040 plus the 12 of
    // "/disksys.rom" is 2052 and refused, 2040 plus the 7 of "/gg.rom" is 2047 and fits.
    std::string longDir = "/" + std::string(2039, 'd');            // 2040 characters
    ASSERT_EQ(Paths_SetBaseDir(longDir.c_str()), 1);
    Paths_SplitGamePath("/g/smb.nes");
    EXPECT_EQ(Take(Paths_Make(PATH_DISK_BIOS, 0, nullptr)), "(null)");  // 2052 characters
    // This has to stop the test when no error was recorded, because the next line reads the first
    // entry.
    ASSERT_EQ(headlessHost.errors.size(), 1u);
    EXPECT_NE(headlessHost.errors[0].find("longer than 2047"), std::string::npos);
    EXPECT_EQ(Take(Paths_Make(PATH_GENIE_ROM, 0, nullptr)).size(), 2047u);  // just fits

    std::string tooLong(2048, 'x');
    // The two setters treat a refusal differently: the base directory keeps its old value, while a
    // failed split leaves the game name empty.
    EXPECT_EQ(Paths_SetBaseDir(tooLong.c_str()), 0);
    EXPECT_EQ(std::string(baseDir), longDir);                          // unchanged
    EXPECT_EQ(Paths_SplitGamePath(tooLong.c_str()), 0);
    EXPECT_STREQ(gameBaseName, "");
    EXPECT_EQ(Paths_SplitGamePath(std::string(2047, 'y').c_str()), 1);
}

TEST(PathsUtil, StrAllocPrintfCutsAtTheBufferAndSaysSo)
{
    char *text = nullptr;
    EXPECT_EQ(Str_AllocPrintf(&text, "%s-%d", "slot", 3), 6);
    EXPECT_STREQ(text, "slot-3");
    Mem_Free(text);
    std::string big(3000, 'a');
    // As with snprintf, the result is the full length of the formatted text, 3000, although only
    // 2047 characters were kept. A result above the length of the text is how a caller notices the
    // cut.
    EXPECT_EQ(Str_AllocPrintf(&text, "%s", big.c_str()), 3000);
    EXPECT_EQ(std::string(text).size(), 2047u);
    Mem_Free(text);
}

TEST(PathsUtil, RoundUpPow2)
{
    // Powers of two and 0 come back unchanged. The last value, 0x80000000, is the largest power of
    // two that 32 bits can hold.
    const uint32_t cases[][2] = {
        { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 4 }, { 24576, 32768 }, { 32768, 32768 },
        { 32769, 65536 }, { 0x7FFFFFFF, 0x80000000 }, { 0x80000000, 0x80000000 },
    };
    for (const auto &c : cases)
        EXPECT_EQ(Math_RoundUpPow2(c[0]), c[1]) << c[0];
}

// The listing passes context through untyped, so the caller has to hand over a pointer to exactly
// this vector type.
static void CollectName(const char *path, void *context)
{
    static_cast<std::vector<std::string> *>(context)->push_back(path);
}

TEST_F(PathsTest, StateGlobListsOnlyTheGamesOwnStates)
{
    char dir[] = "/tmp/tolv_paths_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string base = dir;
    ASSERT_EQ(mkdir((base + "/qxs").c_str(), 0700), 0);
    // Square brackets are pattern characters: left as they are, "a[1]*" would match "a1.qx0" and
    // miss the game's own "a[1].qx0". The other names test case, a longer name with the same
    // beginning, a wrong extension and a different game.
    const char *files[] = { "a[1].qx0", "A[1].QX3", "a[1]b.qx9", "a1.qx0", "a[1].sav", "b.qx0" };
    for (const char *name : files) {
        FILE *f = std::fopen((base + "/qxs/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    Paths_SetBaseDir(base.c_str());
    Paths_SplitGamePath("/roms/a[1].nes");
    std::string pattern = Take(Paths_Make(PATH_STATE_GLOB, 0, nullptr));
    // The brackets of the game name are escaped, while the star and the question mark that belong
    // to the pattern stay active.
    EXPECT_EQ(pattern, base + "/qxs/a\\[1\\]*.qx?");
    std::vector<std::string> found;
    EXPECT_EQ(Paths_ListMatches(pattern.c_str(), CollectName, &found), 3);
    // Three names match. Letter case is ignored in matching but not in the order, so "A[1].QX3"
    // comes first. "a[1]b.qx9" is listed as well, because the star also takes the "b".
    std::vector<std::string> expected = { base + "/qxs/A[1].QX3", base + "/qxs/a[1].qx0",
                                          base + "/qxs/a[1]b.qx9" };
    EXPECT_EQ(found, expected);
    // A directory that does not exist gives -1, which keeps it apart from one without matches.
    EXPECT_EQ(Paths_ListMatches((base + "/none/*.qxm").c_str(), CollectName, &found), -1);

    // The files go first, then the inner directory and then the outer one, as rmdir works only on
    // empty directories.
    for (const char *name : files)
        unlink((base + "/qxs/" + name).c_str());
    rmdir((base + "/qxs").c_str());
    rmdir(dir);
}
