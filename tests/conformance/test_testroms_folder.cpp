// The public test folder is optional: with it, its README is there; without it, every
// conformance program skips.
#include <gtest/gtest.h>

#include "support/testroms.h"

TEST(TestRomsFolder, IsPresentOrSkipped)
{
    SKIP_WITHOUT_TESTROMS();
    EXPECT_FALSE(TestRoms_Path("README.md").empty());
}
