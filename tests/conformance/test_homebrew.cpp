// Smoke tests of the free homebrew games on the boards built so far: each boots, runs
// 1200 frames with Start pressed now and then without jamming, shows a picture that is
// not blank, and gives the same frame hash on a second run.

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "support/testroms.h"
#include "tools/romrun/romrun.h"

struct HomebrewRow {
    const char *path;                        // under testroms/homebrew-games/
    const char *board;
};

// clang-format off
static const HomebrewRow HomebrewTable[] = {
    { "croom/croom.nes",                       "NROM-128" },
    { "dabg/dabg.nes",                         "NROM-128" },
    { "falling/falling.nes",                   "NROM-256" },
    { "lunarlimit/lunarlimit.nes",             "NROM-256" },
    { "robotfindskitten/robotfindskitten.nes", "NROM-256 with CHR RAM" },
    { "fff/fff.nes",                           "UNROM" },
    { "yun/yun.nes",                           "CNROM" },
    { "lala/lala.nes",                         "GNROM (mapper 66)" },
    { "novathesquirrel/novathesquirrel.nes",   "MMC1 with CHR RAM and battery" },
    { "bladebuster/BladeBuster.nes",           "MMC3 with battery" },
    { "nesdoug-hello-mmc3/hello_mmc3.nes",     "MMC3, scanline IRQ splits" },
};
// clang-format on

void PrintTo(const HomebrewRow &row, std::ostream *out)
{
    *out << row.path << " (" << row.board << ")";
}

static std::string Homebrew_Name(const testing::TestParamInfo<HomebrewRow> &info)
{
    std::string name = info.param.path;
    name = name.substr(0, name.find('/'));
    for (char &c : name)                     // test names take letters, digits and '_' only
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

class Homebrew : public testing::TestWithParam<HomebrewRow> {};

TEST_P(Homebrew, BootsRunsAndRepeatsItself)
{
    SKIP_WITHOUT_TESTROMS();
    std::string path = TestRoms_Path(std::string("homebrew-games/") + GetParam().path);
    if (path.empty())
        GTEST_SKIP() << GetParam().path << " is not in the public test folder";

    RomRunOptions options;
    options.game = path;
    options.frames = 1200;
    for (int frame : {180, 400, 620, 840, 1060}) {
        RomRunPress press;
        ASSERT_TRUE(RomRun_ParsePress("START@" + std::to_string(frame) + "-" +
                                          std::to_string(frame + 5),
                                      &press, nullptr));
        options.presses.push_back(press);
    }
    RomRunResult first = RomRun_Run(options);
    ASSERT_TRUE(first.loaded) << first.error;
    EXPECT_FALSE(first.jammed) << "jammed after " << first.frames << " frames";
    EXPECT_EQ(first.frames, 1200);
    std::set<uint8_t> colours(first.lastFrame.begin(), first.lastFrame.end());
    EXPECT_GT(colours.size(), 1u) << "blank picture after 1200 frames";

    RomRunResult second = RomRun_Run(options);
    EXPECT_EQ(second.frameHash, first.frameHash) << "two runs of the same input differ";
}

INSTANTIATE_TEST_SUITE_P(Games, Homebrew, testing::ValuesIn(HomebrewTable), Homebrew_Name);

// The fast loop passes whole rounds of polling loops at once; the hooked loop runs every
// instruction. Both must leave the same machine behind.
TEST_P(Homebrew, FastAndHookedLoopsAgree)
{
    SKIP_WITHOUT_TESTROMS();
    std::string path = TestRoms_Path(std::string("homebrew-games/") + GetParam().path);
    if (path.empty())
        GTEST_SKIP() << GetParam().path << " is not in the public test folder";
    RomRunOptions options;
    options.game = path;
    options.frames = 300;
    options.ramDumps.push_back({0x0000, 0x800});
    RomRunPress press;
    ASSERT_TRUE(RomRun_ParsePress("START@150-155", &press, nullptr));
    options.presses.push_back(press);
    RomRunResult fast = RomRun_Run(options);
    options.hookedLoop = true;
    RomRunResult hooked = RomRun_Run(options);
    ASSERT_TRUE(fast.loaded && hooked.loaded);
    EXPECT_EQ(fast.frameHash, hooked.frameHash);
    EXPECT_EQ(fast.ram, hooked.ram);
    // (Sound is not compared here: the output filter keeps its state from one run to the
    // next within a process.)
}
