// The build assembles the 6502 fixtures into iNES images.
#include <string>

#include <gtest/gtest.h>

#include "support/testroms.h"

TEST(Fixtures, AssembledImagesHaveTheirHeaderAndSize)
{
    for (const std::string &path : {Fixture_Path("nrom_smoke"), std::string(TOLV_DEMO_IMAGE)}) {
        std::string image;
        ASSERT_TRUE(Test_ReadFile(path, &image)) << path;
        ASSERT_EQ(image.size(), 16u + 32768u + 8192u) << path;
        EXPECT_EQ(image.substr(0, 4), std::string("NES\x1A"));
        EXPECT_EQ(uint8_t(image[4]), 2);         // 2 x 16 KiB PRG
        EXPECT_EQ(uint8_t(image[5]), 1);         // 1 x 8 KiB CHR
        // The reset vector points into PRG.
        size_t vectors = 16 + 0x7FFA;
        unsigned resetVector = uint8_t(image[vectors + 2]) | uint8_t(image[vectors + 3]) << 8;
        EXPECT_GE(resetVector, 0x8000u) << path;
    }
}
