/*
 * Checks how the headless host answers the core: reports land in its log and error list, palette
 * entries read back as set, files open through the C library, and a speed request is kept. Each
 * test installs the headless host first.
 */
#include "core/host.h"

#include <string>

#include <gtest/gtest.h>

#include "core/driver.h"

TEST(HostServices, ReportsReachTheLogAndTheErrorBox)
{
    Host_InstallHeadless();
    Core_Message("Loading %s...\n\n", "game.nes");
    Core_Error("Error opening \"%s\"!", "missing.nes");
    // The error goes to the log too, with a newline added; the message keeps its own line ends.
    EXPECT_EQ(headlessHost.messages, "Loading game.nes...\n\nError opening \"missing.nes\"!\n");
    ASSERT_EQ(headlessHost.errors.size(), 1u);
    EXPECT_EQ(headlessHost.errors[0], "Error opening \"missing.nes\"!");
}

TEST(HostServices, LongReportsAreCutAt2047Characters)
{
    Host_InstallHeadless();
    std::string title(3000, 'T');
    Core_Error("Bad copy \"%s\"", title.c_str());
    ASSERT_EQ(headlessHost.errors.size(), 1u);
    // Uncut, the text would have 10 + 3000 + 1 = 3011 characters.
    EXPECT_EQ(headlessHost.errors[0].size(), 2047u);
    EXPECT_EQ(headlessHost.errors[0].substr(0, 10), "Bad copy \"");
}

TEST(HostServices, HeadlessPaletteFilesAndSpeed)
{
    Host_InstallHeadless();
    hostServices.Display_SetPaletteEntry(0x80, 1, 2, 3);
    uint8_t r, g, b;
    hostServices.Display_GetPaletteEntry(0x80, &r, &g, &b);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(g, 2);
    EXPECT_EQ(b, 3);

    EXPECT_EQ(hostServices.Driver_OpenFile("/nonexistent/tolvane.sav", "rb"), nullptr);
    FILE *f = hostServices.Driver_OpenFile("/dev/null", "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);

    hostServices.Main_SetSpeed(3);
    hostServices.Main_SetSpeed(9);               // other kinds are ignored
    EXPECT_EQ(headlessHost.lastSpeedKind, 3);
    EXPECT_EQ(hostServices.Net_Send(reinterpret_cast<const uint8_t *>("x"), 1), 0);
}
