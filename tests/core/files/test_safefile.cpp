/*
 * Checks that a file rewritten through a SafeFile changes only when the write is committed. Each
 * test starts with a fresh temporary folder holding a target with known contents, opens a SafeFile
 * on it, and looks at the disk afterwards. The global safeFileFailCommits makes a commit fail on
 * demand.
 */
#include "core/files/safefile.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/testroms.h"

class SafeFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/tolv_safefile_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        folder = dir;
        target = folder + "/game.sav";
        FILE *f = std::fopen(target.c_str(), "wb");
        std::fputs("old save", f);
        std::fclose(f);
    }
    void TearDown() override
    {
        // The switch is global, so a test that stops early must not leave it set for the next one.
        // rmdir removes only an empty folder, so tests delete their own extra files.
        safeFileFailCommits = 0;
        unlink(target.c_str());
        rmdir(folder.c_str());
    }
    std::string Read()
    {
        std::string contents;
        Test_ReadFile(target, &contents);
        return contents;
    }
    std::string folder, target;
};

TEST_F(SafeFileTest, CommitReplacesTheTarget)
{
    SafeFile *out = SafeFile_Begin(target.c_str());
    ASSERT_NE(out, nullptr);
    std::fputs("new save", SafeFile_Stream(out));
    EXPECT_EQ(Read(), "old save");               // untouched until the commit
    EXPECT_EQ(SafeFile_Commit(out), 1);
    EXPECT_EQ(Read(), "new save");
}

TEST_F(SafeFileTest, ReplacementKeepsTheTargetsModeAndNewFilesGetTheUsualOne)
{
    chmod(target.c_str(), 0640);
    SafeFile *out = SafeFile_Begin(target.c_str());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(SafeFile_Commit(out), 1);
    struct stat info;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    std::string fresh = folder + "/fresh.sav";
    // The mask belongs to the whole process, so it is fixed here and put back afterwards: 0666
    // without 022 leaves 0644.
    mode_t mask = umask(022);
    out = SafeFile_Begin(fresh.c_str());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(SafeFile_Commit(out), 1);
    umask(mask);
    ASSERT_EQ(stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    unlink(fresh.c_str());
}

TEST_F(SafeFileTest, FailedCommitOrAbortKeepsTheOldFileAndLeavesNoTemporary)
{
    safeFileFailCommits = 1;
    SafeFile *out = SafeFile_Begin(target.c_str());
    ASSERT_NE(out, nullptr);
    // Copied while the handle is still open, because the path is needed after the commit to look
    // for the file.
    std::string temp = SafeFile_TempPath(out);
    std::fputs("half", SafeFile_Stream(out));
    EXPECT_EQ(SafeFile_Commit(out), 0);
    EXPECT_EQ(Read(), "old save");
    EXPECT_NE(access(temp.c_str(), F_OK), 0);

    safeFileFailCommits = 0;
    out = SafeFile_Begin(target.c_str());
    temp = SafeFile_TempPath(out);
    SafeFile_Abort(out);
    EXPECT_EQ(Read(), "old save");
    EXPECT_NE(access(temp.c_str(), F_OK), 0);

    EXPECT_EQ(SafeFile_Begin("/nonexistent-folder/x.sav"), nullptr);
}
