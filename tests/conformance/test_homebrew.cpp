// Smoke tests of the free homebrew games on the boards built so far: each boots, runs
// 1200 frames with Start pressed now and then without jamming, shows a picture that is
// not blank, and gives the same frame hash on a second run.

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/testroms.h"
#include "core/input/input.h"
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
    { "31in1realgame-multicart/31in1realgame-multicart.nes", "mapper 113 multicart" },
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

// The share of pixels two pictures have in common.
static double Homebrew_Likeness(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
{
    if (a.size() != b.size() || a.empty())
        return 0;
    size_t same = 0;
    for (size_t i = 0; i < a.size(); i++)
        same += a[i] == b[i];
    return double(same) / double(a.size());
}

// The 31-in-1 multicart (mapper 113): its menu, a game started from it with Start, and
// the menu again after the reset button. The pictures were checked by eye: the menu
// lists "SGT.HELMET'S COMMANDOW!" first, the game shows its title, then "STAGE: A"; the
// menu after the reset is the first one but for its twinkling stars.
TEST(HomebrewMulticart, MenuStartsAGameAndResetComesBackToTheMenu)
{
    SKIP_WITHOUT_TESTROMS();
    std::string path =
        TestRoms_Path("homebrew-games/31in1realgame-multicart/31in1realgame-multicart.nes");
    if (path.empty())
        GTEST_SKIP() << "the 31-in-1 multicart is not in the public test folder";
    RomRunOptions options;
    options.game = path;
    options.frames = 200;
    RomRunResult menu = RomRun_Run(options);
    ASSERT_TRUE(menu.loaded) << menu.error;

    RomRunPress start;
    ASSERT_TRUE(RomRun_ParsePress("START@200-205", &start, nullptr));
    options.presses.push_back(start);
    options.frames = 700;
    RomRunResult game = RomRun_Run(options);
    ASSERT_FALSE(game.jammed);
    EXPECT_LT(Homebrew_Likeness(game.lastFrame, menu.lastFrame), 0.8)
        << "Start did not leave the menu";

    options.diskCommands.push_back({700, CONSOLE_CMD_RESET});
    options.frames = 900;
    RomRunResult again = RomRun_Run(options);
    ASSERT_FALSE(again.jammed);
    double likeness = Homebrew_Likeness(again.lastFrame, menu.lastFrame);
    EXPECT_GT(likeness, 0.98) << "reset did not bring the menu back";
}
