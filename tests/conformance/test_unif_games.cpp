// The free homebrew games as UNIF images: each game's iNES image is rewritten as UNIF
// chunks under the board name of its board, and both run 600 frames to the same picture
// and the same console RAM.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/host.h"
#include "formats/unif.h"
#include "support/test_rig.h"
#include "support/testroms.h"
#include "support/unif_writer.h"

// Turns each row of the table into one parameterised test that plays the same game twice in one
// process on the shared test rig. The first run takes the bytes of the file as they are and serves
// as the reference; the second takes the image UnifWriter_FromInes builds from those bytes with
// the row's board name and mirroring. Both go through UnifGame_Run, so the container is the only
// thing that differs between them.
struct UnifGameRow {
    const char *path;                        // under testroms/homebrew-games/
    const char *board;                       // the MAPR chunk
    int mirroring;                           // MIRR, -1 from the iNES header
};

// clang-format off
static const UnifGameRow UnifGameTable[] = {
    // game                                     board            MIRR
    { "croom/croom.nes",                        "NES-NROM-128",   -1 },
    { "dabg/dabg.nes",                          "RROM-128",       -1 },
    { "falling/falling.nes",                    "NROM",           -1 },
    { "lunarlimit/lunarlimit.nes",              "NROM-256",       -1 },
    { "robotfindskitten/robotfindskitten.nes",  "NES-NROM-256",   -1 },   // CHR RAM
    { "fff/fff.nes",                            "NES-UNROM",      -1 },
    { "yun/yun.nes",                            "NES-CNROM",      -1 },
    { "lala/lala.nes",                          "NES-GNROM",      -1 },
    { "novathesquirrel/novathesquirrel.nes",    "NES-SNROM",       5 },
    { "bladebuster/BladeBuster.nes",            "NES-TKROM",       5 },
    { "nesdoug-hello-mmc3/hello_mmc3.nes",      "NES-TSROM",       5 },
};
// clang-format on

void PrintTo(const UnifGameRow &row, std::ostream *out)
{
    *out << row.path << " as " << row.board;
}

// The hash and RAM stay empty when loading fails, so two failed runs would compare equal; check
// loaded before comparing.
struct UnifGameRun {
    bool loaded = false;
    std::string hash;
    std::vector<uint8_t> ram;
};

static UnifGameRun UnifGame_Run(const std::vector<uint8_t> &image)
{
    UnifGameRun run;
    TestRig_Start();
    run.loaded = TestRig_LoadImageBytes(image);
    if (!run.loaded)
        return run;
    TestRig_RunFrames(600);
    // The picture and RAM are taken while the game is still loaded, before the rig closes it.
    run.hash = TestRig_FrameHash();
    // Covers the 2,048 bytes at $0000-$07FF.
    for (uint16_t a = 0; a < 0x800; a++)
        run.ram.push_back(TestRig_Peek(a));
    TestRig_Close();
    return run;
}

class UnifGame : public testing::TestWithParam<UnifGameRow> {};

TEST_P(UnifGame, RunsLikeItsInesImage)
{
    SKIP_WITHOUT_TESTROMS();
    std::string path = TestRoms_Path(std::string("homebrew-games/") + GetParam().path);
    // A game absent from the folder skips its own row only; the other rows still run.
    if (path.empty())
        GTEST_SKIP() << GetParam().path << " is not in the public test folder";
    std::string contents;
    ASSERT_TRUE(Test_ReadFile(path, &contents));
    std::vector<uint8_t> ines(contents.begin(), contents.end());

    UnifGameRun expected = UnifGame_Run(ines);
    // Stops here if the reference itself does not load, so that failure is not blamed on the UNIF
    // image.
    ASSERT_TRUE(expected.loaded) << headlessHost.messages;
    UnifGameRun got = UnifGame_Run(UnifWriter_FromInes(ines, GetParam().board, GetParam().mirroring));
    ASSERT_TRUE(got.loaded) << headlessHost.messages;
    EXPECT_EQ(got.hash, expected.hash);
    EXPECT_EQ(got.ram, expected.ram);
}

INSTANTIATE_TEST_SUITE_P(Games, UnifGame, testing::ValuesIn(UnifGameTable),
                         [](const testing::TestParamInfo<UnifGameRow> &row) {
                             std::string name = row.param.path;
                             // Test names must be unique and hold only letters, digits and
                             // underscores, so each row needs a folder of its own:
                             // "nesdoug-hello-mmc3/hello_mmc3.nes" becomes "nesdoug_hello_mmc3".
                             name = name.substr(0, name.find('/'));
                             for (char &c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });
