/*
 * Checks on a real file in a fresh temporary folder that new contents reach the target only at a
 * successful commit, while a forced commit failure or an abort keeps the old contents and leaves
 * no temporary file.
 */
#include "core/safefile.h"

#include <cstdio>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/testroms.h"

class SafeFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Must be a writable array, because mkdtemp puts the real name in place of the X
        // characters.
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
        // The switch is global and would otherwise make commits in later tests fail too.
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

TEST_F(SafeFileTest, FailedCommitOrAbortKeepsTheOldFileAndLeavesNoTemporary)
{
    safeFileFailCommits = 1;
    SafeFile *out = SafeFile_Begin(target.c_str());
    ASSERT_NE(out, nullptr);
    // Copied while the handle is still open, as the path is checked after the commit has ended it.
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
