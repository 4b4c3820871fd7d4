// Files and folders: the program's path, folder creation and removal, and listings
// with case-insensitive wildcards and the attributes the callers read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/plat_sys.h"
#include "platform/plat_test.h"

// Exercises the file functions on a real temporary folder, which SetUp creates after resetting the
// platform's test state and TearDown deletes. The fixture tests build their paths from dir, make
// empty files with Touch and compare what the PlatFs calls report with what is on disk. Listings
// hand each entry to the Record callback, which stores it in a map by name, so the checks do not
// depend on the order in which a folder is read. The wildcard table works on strings alone and
// therefore runs without the fixture.
class Files : public testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        PlatTest_Reset();
        // mkdtemp replaces the X characters in place, so this must be a writable array and dir can
        // be set only after the call.
        char tmpl[] = "/tmp/tolv_platfs_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        // Write permission comes back first, because rm cannot empty a folder that its owner may
        // not write to.
        std::string cmd = "chmod -R u+w '" + dir + "' && rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    // The name may lead through a subfolder, which must already exist. A failed ASSERT returns
    // from Touch only; the calling test carries on with the failure recorded.
    void Touch(const std::string &name)
    {
        FILE *f = std::fopen((dir + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
};

TEST_F(Files, ProgramPathIsTheRunningExecutableOrTheTestFolder)
{
    char path[2048];
    ASSERT_TRUE(PlatFs_ExePath(path, sizeof(path)));
    EXPECT_NE(std::string(path).find("platform_test_files"), std::string::npos) << path;
    char tiny[4];
    EXPECT_FALSE(PlatFs_ExePath(tiny, sizeof(tiny)));        // never a cut-off path

    // The override replaces only the folder: the program name is appended, and no such file has to
    // exist there.
    PlatTest_SetExeFolder(dir.c_str());
    ASSERT_TRUE(PlatFs_ExePath(path, sizeof(path)));
    EXPECT_EQ(std::string(path), dir + "/tolvane");
}

TEST_F(Files, FoldersAreCreatedOnceAndRemovedOnlyWhenEmpty)
{
    std::string sub = dir + "/snaps";
    EXPECT_TRUE(PlatFs_MakeDir(sub.c_str()));
    EXPECT_TRUE(PlatFs_MakeDir(sub.c_str()));                // existing: no error
    EXPECT_TRUE(PlatFs_IsDir(sub.c_str()));
    Touch("snaps/a.png");
    // The refused removal must also leave the contents alone, so the file is looked up again
    // before it is deleted and the folder goes.
    EXPECT_FALSE(PlatFs_RemoveDir(sub.c_str()));
    EXPECT_TRUE(PlatFs_Exists((sub + "/a.png").c_str()));
    std::remove((sub + "/a.png").c_str());
    EXPECT_TRUE(PlatFs_RemoveDir(sub.c_str()));
    EXPECT_FALSE(PlatFs_Exists(sub.c_str()));
    Touch("file");
    EXPECT_FALSE(PlatFs_MakeDir((dir + "/file").c_str()));   // a file is in the way
}

struct MatchCase {
    const char *pattern, *name;
    bool match;
};

TEST(FileNames, WildcardsAreOnlyStarAndQuestionMark)
{
    // A question mark takes exactly one character and the match must use up the whole name:
    // "game.qx" has nothing left for it, "game.qx12" has one character too many. "Game U.qx0"
    // would match if [USA] were a set, so that row proves the brackets are literal.
    static const MatchCase cases[] = {
        { "*.qx?", "Game.QX3", true },
        { "*.qx?", "game.qx", false },
        { "*.qx?", "game.qx12", false },
        { "Game [USA]*.qx?", "game [usa] (rev 1).qx0", true },   // '[' is no set
        { "Game [USA]*.qx?", "Game U.qx0", false },
        { "a\\*b", "a*b", true },          // an escaped star is a star
        { "a\\*b", "axxb", false },
        { "*.*", "README", true },           // the finder's "every file"
        { "*", "", true },
        { "?", "", false },
        { "**x", "abx", true },
    };
    for (const MatchCase &c : cases)
        EXPECT_EQ(PlatFs_Match(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

struct Seen {
    bool isDir, readOnly;
};

// user must point to a std::map<std::string, Seen>. The key is a copy of the name in its spelling
// on disk, so lookups in the tests are case-sensitive although the matching is not.
static bool Record(const char *name, bool isDir, bool readOnly, void *user)
{
    (*(std::map<std::string, Seen> *)user)[name] = Seen{ isDir, readOnly };
    return true;
}

TEST_F(Files, ListingMatchesWildcardsWithoutCase)
{
    Touch("Game.QX0");
    Touch("game.qx9");
    Touch("game.qxm");
    Touch("game.qx10");
    Touch("other.txt");
    ASSERT_TRUE(PlatFs_MakeDir((dir + "/dir.QXS").c_str()));
    ASSERT_EQ(chmod((dir + "/game.qx9").c_str(), 0444), 0);

    std::map<std::string, Seen> seen;
    // The three are Game.QX0, game.qx9 and game.qxm; game.qx10 has two characters where the
    // pattern allows one.
    EXPECT_EQ(PlatFs_List(dir.c_str(), "game.qx?", Record, &seen), 3);
    EXPECT_EQ(seen.count("Game.QX0"), 1u);
    EXPECT_EQ(seen.count("game.qx10"), 0u);
    if (geteuid() != 0) {                    // root writes read-only files anyway
        EXPECT_TRUE(seen["game.qx9"].readOnly);
    }
    // Indexing the map would add a missing name with false flags, so it is the count check above
    // that proves this entry was listed.
    EXPECT_FALSE(seen["Game.QX0"].readOnly);

    seen.clear();
    EXPECT_EQ(PlatFs_List(dir.c_str(), "*.qxs", Record, &seen), 1);
    EXPECT_TRUE(seen["dir.QXS"].isDir);
    seen.clear();
    // Five files and one folder make six; the folder's own "." entry is not among them.
    EXPECT_EQ(PlatFs_List(dir.c_str(), "*.*", Record, &seen), 6);
    EXPECT_EQ(seen.count("."), 0u);
    // A folder that cannot be listed gives -1, which keeps it apart from an empty one, which gives
    // 0.
    EXPECT_EQ(PlatFs_List((dir + "/absent").c_str(), "*", Record, &seen), -1);
}

// The user's data folder follows XDG_DATA_HOME when it is an absolute path, else the
// home folder's .local/share; without either there is none.
TEST_F(Files, UserDataFolderAndTheWriteProbe)
{
    std::string oldXdg = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    // A null xdg or home means the variable is unset, and a null want means the call must fail.
    struct Case {
        const char *xdg, *home, *want;
    };
    const Case cases[] = {
        { "/data", "/home/u", "/data/tolvane" },
        { "relative", "/home/u", "/home/u/.local/share/tolvane" },
        { "", "/home/u", "/home/u/.local/share/tolvane" },
        { nullptr, "/home/u", "/home/u/.local/share/tolvane" },
        { nullptr, nullptr, nullptr },
    };
    for (const Case &c : cases) {
        c.xdg ? setenv("XDG_DATA_HOME", c.xdg, 1) : unsetenv("XDG_DATA_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        // The junk shows that a failing call clears the buffer: the last case expects an empty
        // string, not the old text.
        char path[2048] = "junk";
        EXPECT_EQ(PlatFs_UserDataDir("tolvane", path, sizeof path), c.want != nullptr);
        EXPECT_EQ(std::string(path), c.want ? c.want : "");
    }
    char tiny[8];
    // "/data/tolvane" needs 14 bytes with its terminator, and the buffer has 8.
    setenv("XDG_DATA_HOME", "/data", 1);
    EXPECT_FALSE(PlatFs_UserDataDir("tolvane", tiny, sizeof tiny));   // never cut off
    // The checks since the variables were saved are EXPECTs, so a failure cannot return early and
    // leave the altered environment to later tests.
    oldXdg.empty() ? unsetenv("XDG_DATA_HOME") : setenv("XDG_DATA_HOME", oldXdg.c_str(), 1);
    oldHome.empty() ? unsetenv("HOME") : setenv("HOME", oldHome.c_str(), 1);

    // The probe leaves nothing behind; a path through a regular file cannot be written.
    EXPECT_TRUE(PlatFs_CanCreateIn(dir.c_str()));
    EXPECT_EQ(PlatFs_List(dir.c_str(), "*", [](const char *, bool, bool, void *) { return true; },
                          nullptr),
              0);
    Touch("file");
    EXPECT_FALSE(PlatFs_CanCreateIn((dir + "/file").c_str()));
    EXPECT_FALSE(PlatFs_CanCreateIn((dir + "/missing").c_str()));
    // Neither a nor a/b exists yet, so the call has to create the parents as well.
    EXPECT_TRUE(PlatFs_MakeDirs((dir + "/a/b/c").c_str()));
    EXPECT_TRUE(PlatFs_IsDir((dir + "/a/b/c").c_str()));
    EXPECT_FALSE(PlatFs_MakeDirs((dir + "/file/sub").c_str()));
}
