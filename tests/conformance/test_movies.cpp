// Movies of the free homebrew games on the boards built so far, each run of romrun in a
// fresh process: 1,200 frames of scripted input recorded from power-on replay in another
// process with the same picture and the same sound on every frame; a movie re-recorded
// from a state taken in the middle (other input from there) replays with the first
// take's frames up to the state and the second take's pictures after it, and two
// replays of it agree bit for bit. (After the state load of the second take its sound
// is not compared: the sound renderers' phases are not part of a state.)
// Battery saves of every run go to a folder of its own.

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/testroms.h"

struct MovieGameRow {
    const char *path;                        // under testroms/homebrew-games/
    const char *board;
};

// clang-format off
static const MovieGameRow MovieGameTable[] = {
    { "croom/croom.nes",                       "NROM-128" },
    { "dabg/dabg.nes",                         "NROM-128" },
    { "falling/falling.nes",                   "NROM-256" },
    { "lunarlimit/lunarlimit.nes",             "NROM-256" },
    { "robotfindskitten/robotfindskitten.nes", "NROM-256 with CHR RAM" },
    { "fff/fff.nes",                           "UNROM" },
    { "yun/yun.nes",                           "CNROM" },
    { "lala/lala.nes",                         "GNROM (mapper 66)" },
    { "novathesquirrel/novathesquirrel.nes",   "MMC1" },
    { "bladebuster/BladeBuster.nes",           "MMC3" },
    { "nesdoug-hello-mmc3/hello_mmc3.nes",     "MMC3" },
};
// clang-format on

void PrintTo(const MovieGameRow &row, std::ostream *out)
{
    *out << row.path << " (" << row.board << ")";
}

namespace {

const int FRAMES = 1200;
const int MIDDLE = 600;

// The first take: Start to leave the title, then walking, jumping and firing.
const char *const FirstTake =
    "--press START@180-185 --press START@300-305 --press RIGHT@320-560 --press A@350-365 "
    "--press B@400-420 --press A@500-530 --press LEFT@620-700 --press START@640-645 "
    "--press A+RIGHT@720-800 --press DOWN@850-900 --press B@910-1000 --press UP@1050-1100";
// The second take from the middle, counted from the state.
const char *const SecondTake =
    "--press LEFT@10-120 --press A@30-60 --press START@100-105 --press RIGHT@200-400 "
    "--press B@250-300 --press SELECT@450-455";

// One line per frame: picture hash, sample count, samples' hash.
struct FrameLine {
    std::string picture, sound;
};

std::vector<FrameLine> ReadLog(const std::string &path)
{
    std::vector<FrameLine> lines;
    FILE *file = std::fopen(path.c_str(), "r");
    if (!file)
        return lines;
    char picture[32], sound[64];
    int count;
    while (std::fscanf(file, "%31s %d %63s", picture, &count, sound) == 3)
        lines.push_back(FrameLine{picture, std::to_string(count) + " " + sound});
    std::fclose(file);
    return lines;
}

// Runs romrun; returns its "movie:" line, or "" when it failed.
std::string RomRun(const std::string &arguments)
{
    std::string command = std::string(TOLV_BINARY_DIR) + "/tools/romrun/romrun " + arguments +
                          " 2>/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "";
    std::string movie;
    char line[512];
    while (std::fgets(line, sizeof line, pipe))
        if (std::strncmp(line, "movie:", 6) == 0)
            movie = line;
    return pclose(pipe) == 0 ? movie : "";
}

// The first frame where the two logs differ ("" when they agree), compared by picture
// only or by picture and sound, from frame first of a and first of b on.
std::string FirstDifference(const std::vector<FrameLine> &a, size_t aFirst,
                            const std::vector<FrameLine> &b, size_t bFirst, size_t frames,
                            bool withSound)
{
    if (a.size() < aFirst + frames || b.size() < bFirst + frames)
        return "a log is short: " + std::to_string(a.size()) + " and " +
               std::to_string(b.size()) + " frames";
    for (size_t i = 0; i < frames; i++) {
        const FrameLine &x = a[aFirst + i], &y = b[bFirst + i];
        if (x.picture != y.picture)
            return "picture of frame " + std::to_string(aFirst + i);
        if (withSound && x.sound != y.sound)
            return "sound of frame " + std::to_string(aFirst + i);
    }
    return "";
}

std::string MovieGame_Name(const testing::TestParamInfo<MovieGameRow> &info)
{
    std::string name = info.param.path;
    name = name.substr(0, name.find('/'));
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

} // namespace

class HomebrewMovies : public testing::TestWithParam<MovieGameRow> {};

TEST_P(HomebrewMovies, RecordedInOneProcessReplaysInAnotherAndReRecordsFromAState)
{
    SKIP_WITHOUT_TESTROMS();
    std::string game = TestRoms_Path(std::string("homebrew-games/") + GetParam().path);
    if (game.empty())
        GTEST_SKIP() << GetParam().path << " is not in the public test folder";
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("tolv-movies-" + std::to_string(getpid()) + "-" +
                                    MovieGame_Name({GetParam(), 0}));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::string dir = folder.string();
    std::string quoted = "'" + game + "'";
    std::string frames = std::to_string(FRAMES);

    // The first take, with a state taken in the middle.
    std::string recorded = RomRun(quoted + " --base-dir " + dir + "/a --frames " + frames + " " +
                                  FirstTake + " --movie-record " + dir + "/first.qxm" +
                                  " --frame-log " + dir + "/a.log --save-state " +
                                  std::to_string(MIDDLE) + ":" + dir + "/middle.qxs");
    ASSERT_EQ(recorded, "movie: recording " + frames + " frames 0 rerecords\n");
    std::string played = RomRun(quoted + " --base-dir " + dir + "/p --frames " + frames +
                                " --movie-play " + dir + "/first.qxm --frame-log " + dir +
                                "/p.log");
    ASSERT_EQ(played, "movie: playing " + frames + " frames 0 rerecords\n");
    std::vector<FrameLine> a = ReadLog(dir + "/a.log"), p = ReadLog(dir + "/p.log");
    EXPECT_EQ(FirstDifference(a, 0, p, 0, FRAMES, true), "") << "the replay differs";

    // The second take: the movie played read+write, the middle state loaded into it.
    std::filesystem::copy_file(dir + "/first.qxm", dir + "/second.qxm");
    std::string rerecorded =
        RomRun(quoted + " --base-dir " + dir + "/b --movie-play " + dir +
               "/second.qxm --load-state " + dir + "/middle.qxs --frames " +
               std::to_string(FRAMES - MIDDLE) + " " + SecondTake + " --frame-log " + dir +
               "/b.log");
    ASSERT_EQ(rerecorded, "movie: recording " + frames + " frames 1 rerecords\n");
    std::string c1 = RomRun(quoted + " --base-dir " + dir + "/c --frames " + frames +
                            " --movie-play " + dir + "/second.qxm --frame-log " + dir + "/c.log");
    std::string c2 = RomRun(quoted + " --base-dir " + dir + "/d --frames " + frames +
                            " --movie-play " + dir + "/second.qxm --frame-log " + dir + "/d.log");
    ASSERT_EQ(c1, "movie: playing " + frames + " frames 1 rerecords\n");
    ASSERT_EQ(c2, c1);
    std::vector<FrameLine> b = ReadLog(dir + "/b.log"), c = ReadLog(dir + "/c.log"),
                           d = ReadLog(dir + "/d.log");
    EXPECT_EQ(FirstDifference(a, 0, c, 0, MIDDLE, true), "") << "the first take differs";
    EXPECT_EQ(FirstDifference(c, MIDDLE, b, 0, FRAMES - MIDDLE, false), "")
        << "the second take differs";
    EXPECT_EQ(FirstDifference(c, 0, d, 0, FRAMES, true), "") << "two replays differ";
    std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Games, HomebrewMovies, testing::ValuesIn(MovieGameTable),
                         MovieGame_Name);
