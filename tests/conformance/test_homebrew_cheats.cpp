// A cheat on a free homebrew game: "Falling" keeps its lives at $0017. Left alone after
// Start, the falling player loses them all (3 by frame 400, 1 by frame 800, then "GAME
// OVER" on a red sky); a RAM cheat in the game's cheat file, read when the game is loaded,
// keeps them at 5 and the game goes on.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/testroms.h"
#include "tools/romrun/romrun.h"

namespace fs = std::filesystem;

namespace {

class HomebrewCheat : public testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_TESTROMS();
        std::string falling = TestRoms_Path("homebrew-games/falling/falling.nes");
        if (falling.empty())
            GTEST_SKIP() << "falling.nes is not in the public test folder";
        char name[] = "/tmp/tolv-homebrew-cheat-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        fs::create_directories(dir / "cheats");
        fs::copy_file(falling, dir / "falling.nes");
    }
    void TearDown() override
    {
        if (!dir.empty())
            fs::remove_all(dir);
    }
    RomRunResult Run(int frames)
    {
        RomRunOptions options;
        options.game = (dir / "falling.nes").string();
        options.baseDir = dir.string();
        options.frames = frames;
        options.soundRate = 0;
        RomRunPress start;
        EXPECT_TRUE(RomRun_ParsePress("START@180-185", &start, nullptr));
        options.presses.push_back(start);
        options.ramDumps.push_back({0x0017, 1});
        RomRunResult result = RomRun_Run(options);
        EXPECT_TRUE(result.loaded) << result.error;
        EXPECT_FALSE(result.jammed);
        return result;
    }
    fs::path dir;
};

// The colour most of the picture shows.
static uint8_t MostCommonColour(const std::vector<uint8_t> &frame)
{
    size_t count[256] = {};
    for (uint8_t index : frame)
        count[index]++;
    size_t best = 0;
    for (size_t i = 1; i < 256; i++)
        if (count[i] > count[best])
            best = i;
    return uint8_t(best);
}

TEST_F(HomebrewCheat, LivesStayAndTheGameGoesOn)
{
    RomRunResult plain = Run(3000);
    ASSERT_EQ(plain.ram.size(), 1u);
    EXPECT_EQ(plain.ram[0][0], 0) << "the game without cheats lost every life";

    std::string file = (dir / "cheats" / "falling.cht").string();
    FILE *f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("0017:05:Lives\n", f);
    ASSERT_EQ(std::fclose(f), 0);

    RomRunResult cheated = Run(3000);
    ASSERT_EQ(cheated.ram.size(), 1u);
    EXPECT_EQ(cheated.ram[0][0], 5);
    EXPECT_NE(cheated.frameHash, plain.frameHash);
    // "GAME OVER" turns the sky red; with the cheat the sky stays as it was.
    EXPECT_NE(MostCommonColour(cheated.lastFrame), MostCommonColour(plain.lastFrame))
        << "the cheated game shows the same picture";
    std::string text;
    ASSERT_TRUE(Test_ReadFile(file, &text));
    EXPECT_EQ(text, "0017:05:Lives\n") << "an unchanged list leaves its file alone";
}

} // namespace
