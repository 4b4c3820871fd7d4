// Every iNES mapper number the board tables know (new-style rows, legacy entries and
// mapper 0, which runs on the legacy defaults) loads a synthetic image of a few sizes,
// with and without battery, runs 60 frames without a jam, and survives a state round
// trip: saved, run on, loaded back, it draws the same frames again. The list is read from
// the tables, so it grows as boards join them. One test prints how many of the 169 mapper
// numbers the finished system supports are covered today.

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boards/board.h"
#include "core/driver.h"
#include "core/host.h"
#include "core/state.h"
#include "cpu/cpu.h"
#include "support/board_images.h"

// The mapper numbers the supported set holds when every board is built.
constexpr int SUPPORTED_MAPPER_COUNT = 169;

static std::vector<int> Coverage_Mappers(void)
{
    std::set<int> mappers = { 0 };
    for (const InesBoardEntry *row = InesBoardTable; row->init; row++)
        mappers.insert(int(row->mapper));
    for (size_t m = 0; m < InesLegacyInitTable.size(); m++)
        if (InesLegacyInitTable[m])
            mappers.insert(int(m));
    return std::vector<int>(mappers.begin(), mappers.end());
}

// A bank-numbered image whose every 8 KiB PRG bank ends in the same small program, so
// whatever bank a board shows at $E000 after power-on, the processor finds its vectors
// and a loop there: rendering on, NMI on, then a jump to itself; the NMI returns at once.
static std::vector<uint8_t> Coverage_Image(int prgKiB, int chrKiB, int mapper, uint8_t flags6)
{
    std::vector<uint8_t> image = BoardImage(prgKiB, chrKiB, mapper, flags6);
    static const uint8_t program[] = {
        0xA9, 0x1E, 0x8D, 0x01, 0x20,        // $FFE0 LDA #$1E, STA $2001
        0xA9, 0x80, 0x8D, 0x00, 0x20,        // $FFE5 LDA #$80, STA $2000
        0x4C, 0xEA, 0xFF,                    // $FFEA JMP $FFEA
        0x40,                                // $FFED RTI
    };
    static const uint8_t vectors[] = { 0xED, 0xFF, 0xE0, 0xFF, 0xED, 0xFF };
    for (int bank = 0; bank < prgKiB / 8; bank++) {
        size_t base = 16 + size_t(bank) * 8192;
        std::copy(std::begin(program), std::end(program), image.begin() + base + 0x1FE0);
        std::copy(std::begin(vectors), std::end(vectors), image.begin() + base + 0x1FFA);
    }
    return image;
}

struct CoverageSize {
    int prgKiB, chrKiB;
    uint8_t flags6;
};
// clang-format off
static const CoverageSize CoverageSizes[] = {
    // PRG  CHR (0: CHR RAM)  flags
    {  32,    8, 0 },
    { 128,    0, INES_BATTERY },
    { 512,  256, INES_BATTERY | INES_VERTICAL },
};
// clang-format on

class BoardCoverage : public testing::TestWithParam<int> {};

TEST_P(BoardCoverage, SyntheticImagesLoadAndRunSixtyFrames)
{
    int mapper = GetParam();
    for (const CoverageSize &size : CoverageSizes) {
        SCOPED_TRACE("mapper " + std::to_string(mapper) + ", " + std::to_string(size.prgKiB) +
                     " KiB PRG, " + std::to_string(size.chrKiB) + " KiB CHR" +
                     ((size.flags6 & INES_BATTERY) ? ", battery" : ""));
        TestRig_Start();
        ASSERT_TRUE(BoardImage_Load(Coverage_Image(size.prgKiB, size.chrKiB, mapper, size.flags6)))
            << headlessHost.messages;
        EXPECT_TRUE(headlessHost.errors.empty()) << headlessHost.errors[0];
        EXPECT_EQ(TestRig_RunFrames(60), 60) << "the processor jammed";

        std::vector<uint8_t> state;
        ASSERT_TRUE(State_WriteMemory(&state));
        TestRig_RunFrames(10);
        std::string straight = TestRig_FrameHash();
        ASSERT_TRUE(State_ReadMemory(state.data(), state.size(), 1)) << headlessHost.messages;
        EXPECT_EQ(TestRig_RunFrames(10), 10) << "the processor jammed after the state load";
        EXPECT_EQ(TestRig_FrameHash(), straight) << "another picture after the state load";
        TestRig_Close();
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, BoardCoverage, testing::ValuesIn(Coverage_Mappers()),
                         [](const testing::TestParamInfo<int> &row) {
                             return "Mapper" + std::to_string(row.param);
                         });

TEST(BoardCoverageCount, PrintsHowManyMapperNumbersAreCovered)
{
    size_t covered = Coverage_Mappers().size();
    std::printf("board coverage: %zu of %d iNES mapper numbers\n", covered,
                SUPPORTED_MAPPER_COUNT);
    RecordProperty("covered", int(covered));
    EXPECT_LE(covered, size_t(SUPPORTED_MAPPER_COUNT));
}
