#pragma once
// A base folder of its own for the Disk System tests: the BIOS stand-in as disksys.rom
// (tests/formats/fixtures/fds_bios.s), an empty sav folder, and the game image beside
// them as game.fds. Restores the base folder and removes everything at the end.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/files/paths.h"
#include "core/files/safefile.h"
#include "core/host.h"
#include "formats/fds_images.h"
#include "support/test_rig.h"
#include "support/testroms.h"

inline std::vector<uint8_t> FdsTest_ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

inline void FdsTest_WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// <build>/fixtures/<name>.bin: the raw fixtures (the BIOS stand-in, disk programs).
inline std::string FdsTest_BinFixture(const std::string &name)
{
    return std::string(TOLV_FIXTURE_DIR) + "/" + name + ".bin";
}

class FdsEnv : public testing::Test {
protected:
    std::string dir;
    std::string savedBaseDir;

    void SetUp() override
    {
        TestRig_Start();
        savedBaseDir = baseDir;
        char pattern[] = "/tmp/tolv-fds-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_TRUE(Paths_SetBaseDir(dir.c_str()));
        ASSERT_EQ(mkdir((dir + "/sav").c_str(), 0700), 0);
    }

    void TearDown() override
    {
        TestRig_Close();
        safeFileFailCommits = 0;
        Paths_SetBaseDir(savedBaseDir.c_str());
        std::error_code error;
        std::filesystem::remove_all(dir, error);
    }

    void InstallBios()
    {
        std::vector<uint8_t> bios = FdsTest_ReadBytes(FdsTest_BinFixture("fds_bios"));
        ASSERT_EQ(bios.size(), 8192u);
        FdsTest_WriteBytes(dir + "/disksys.rom", bios);
    }

    std::string GamePath() const { return dir + "/game.fds"; }
    std::string SavePath() const { return dir + "/sav/game.fds"; }

    // Writes the image as game.fds and loads it (BIOS installed first).
    bool LoadDisk(const std::vector<uint8_t> &image)
    {
        FdsTest_WriteBytes(GamePath(), image);
        return TestRig_LoadImage(GamePath());
    }

    bool HasError(const std::string &text) const
    {
        for (const std::string &error : headlessHost.errors)
            if (error == text)
                return true;
        return false;
    }
};
