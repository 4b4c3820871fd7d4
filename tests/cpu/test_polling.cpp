// Polling loops in the fast loop: the rounds it passes at once must leave the machine as
// running every instruction leaves it, also when the loop's code is switched away while
// the processor waits in it.
#include <gtest/gtest.h>

#include "support/testroms.h"
#include "tools/romrun/romrun.h"

static RomRunResult Polling_Run(bool hooked, int frames)
{
    RomRunOptions options;
    options.game = Fixture_Path("cpu_polling");
    options.frames = frames;
    options.soundRate = 0;
    options.hookedLoop = hooked;
    options.ramDumps.push_back({0x0000, 0x200});
    return RomRun_Run(options);
}

TEST(PollingLoop, CodeSwitchedAwayUnderTheLoopRunsAsWritten)
{
    for (int frames : {10, 21, 25, 40}) {
        RomRunResult fast = Polling_Run(false, frames);
        RomRunResult hooked = Polling_Run(true, frames);
        ASSERT_TRUE(fast.loaded) << fast.error;
        ASSERT_TRUE(hooked.loaded) << hooked.error;
        ASSERT_EQ(fast.ram.size(), 1u);
        EXPECT_EQ(fast.ram, hooked.ram) << "after " << frames << " frames";
        const std::vector<uint8_t> &ram = fast.ram[0];
        EXPECT_GT(ram[2], 0) << "no frame counted";
        if (frames < 20) {
            EXPECT_EQ(ram[1], 0) << "bank 1's loop ran before it was selected";
        }
    }
    // Long enough after the switch, bank 1's loop has counted.
    EXPECT_NE(Polling_Run(false, 40).ram[0][1], 0);
}
