// The command line: the main option table applied over the settings, the game named
// last, and the reports of options the parser cannot use.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/host.h"
#include "frontend/common/options.h"
#include "frontend/app.h"
#include "frontend/settings.h"

namespace {

// Runs argument lists through App_ParseCommandLine and compares the returned game name, four
// global settings and the number of logged messages with a table of expected results. A second
// test drives Args_Parse and Args_ParseOne with a small option table of its own, covering value
// kinds, seen flags, a linked table and a handler call. The settings and the handler's text are
// globals, so each test sets its starting values before it parses.
struct CommandLineCase {
    const char *what;
    std::vector<const char *> args;          // after the program name
    const char *game;                        // expected result, null for none
    int palyo, genie, sicon, eoptions;       // the settings afterwards
    int reports;                             // messages about unusable arguments
};

// Settings before each case: palyo 0, genie 1, sicon 1, eoptions 0x4001 | 0x100.
const CommandLineCase CommandLineCases[] = {
    { "no arguments", {}, nullptr, 0, 1, 1, 0x4101, 0 },
    { "a game only", { "game.nes" }, "game.nes", 0, 1, 1, 0x4101, 0 },
    { "-pal 1 and a game", { "-pal", "1", "game.nes" }, "game.nes", 1, 1, 1, 0x4101, 0 },
    { "-pal 1 alone: the 1 is the game", { "-pal", "1" }, "1", 0, 1, 1, 0x4101, 1 },
    { "bit options: 0 clears, any other number sets",
      { "-clipsides", "0", "-no8lim", "5", "g.nes" }, "g.nes", 0, 1, 1, 0x4009, 0 },
    { "-gg 0 switches Game Genie off", { "-gg", "0", "g.nes" }, "g.nes", 0, 0, 1, 0x4101, 0 },
    { "-noicon stores its value as it is", { "-noicon", "0", "g.nes" }, "g.nes", 0, 1, 0,
      0x4101, 0 },
    { "-nothrottle", { "-nothrottle", "1", "g.nes" }, "g.nes", 0, 1, 1, 0x4181, 0 },
    { "the input module's device options are understood too", { "-input1", "zapper", "g.nes" },
      "g.nes", 0, 1, 1, 0x4101, 0 },
    { "an unknown option is reported and ignored", { "-fast", "g.nes" }, "g.nes", 0, 1, 1,
      0x4101, 1 },
    { "options are case-sensitive", { "-PAL", "1", "g.nes" }, "g.nes", 0, 1, 1, 0x4101, 2 },
    { "a value that is an option name is that option too", { "-pal", "-gg", "0", "g.nes" },
      "g.nes", 0, 0, 1, 0x4101, 0 },
    { "a number that does not parse is 0", { "-pal", "x", "-gg", "3z", "g.nes" }, "g.nes", 0,
      3, 1, 0x4101, 0 },
    { "the last argument is the game even when it looks like an option", { "-pal", "1", "-gg" },
      "-gg", 1, 1, 1, 0x4101, 0 },
};

class CommandLine : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, AppliesOptionsAndNamesTheGame)
{
    Host_InstallHeadless();
    Settings_ResetDefaults();
    // Both starting values are there so that clearing shows: -gg 0 takes genie from 1 to 0, and
    // -clipsides 0 has the 0x100 bit to remove.
    genie = 1;
    eoptions |= EOPT_CLIP_SIDES;
    const CommandLineCase &c = GetParam();
    // Element 0 is the program name and not an option. The list has no closing null, so the count
    // passed below is its only bound.
    std::vector<char *> argv = { (char *)"tolvane" };
    for (const char *arg : c.args)
        argv.push_back((char *)arg);
    // The last argument is the game even if an option wants it as its value. With -pal 1 alone the
    // 1 is used up that way, so palyo stays 0 and one message is logged.
    const char *game = App_ParseCommandLine((int)argv.size(), argv.data());
    if (c.game)
        EXPECT_STREQ(game, c.game);
    else
        EXPECT_EQ(game, nullptr);
    EXPECT_EQ(palyo, c.palyo);
    // Digits count up to the first character that does not fit, so -gg 3z gives 3.
    EXPECT_EQ(genie, c.genie);
    EXPECT_EQ(sicon, c.sicon);
    // From 0x4101, -clipsides 0 removes 0x100 and -no8lim 5 adds 0x8, which gives 0x4009. The 5
    // switches one bit on and is not stored itself.
    EXPECT_EQ(eoptions, c.eoptions);
    size_t reports = 0;
    // Counts line ends as messages. The at++ steps past the newline just found; without it find
    // would return the same place forever.
    for (size_t at = 0; (at = headlessHost.messages.find("\n", at)) != std::string::npos; at++)
        reports++;
    EXPECT_EQ((int)reports, c.reports) << headlessHost.messages;
    // The fixture has no TearDown, so the globals are put back here.
    Settings_ResetDefaults();
}

INSTANTIATE_TEST_SUITE_P(Options, CommandLine, testing::ValuesIn(CommandLineCases));

// The value kinds and the table mechanics the main table does not use.
std::string handled;
void Handler(const char *value)
{
    // Appends instead of assigning, so a second call would show up as abcabc.
    handled += value;
}

TEST(Options, KindsLinksAndSeenFlags)
{
    Host_InstallHeadless();
    int seenNumber = 0, seenFlag = 0, number = 0;
    double ratio = 0;
    // On the heap, because the ARG_ALLOC option replaces this pointer with an allocated string,
    // and the test frees whatever it holds at the end.
    char *owned = strdup("old");
    char buffer[ARG_STRING_MAX] = "";
    handled.clear();
    ArgOption inner[] = {
        { "-ratio", nullptr, &ratio, ARG_DOUBLE },
        { "-call", nullptr, (void *)Handler, ARG_CALL },
        { nullptr, nullptr, nullptr, 0 },
    };
    // The row with a null name and a non-null second field links to inner, and the row of nulls
    // ends the table. The -flag row has no variable, so it takes no value and the -ratio after it
    // is still read as an option.
    ArgOption table[] = {
        { "-n", &seenNumber, &number, ARG_INT },
        { "-flag", &seenFlag, nullptr, ARG_INT },
        { "-name", nullptr, &owned, ARG_STRING | ARG_ALLOC },
        { "-buf", nullptr, buffer, ARG_STRING },
        { nullptr, inner, nullptr, 0 },
        { nullptr, nullptr, nullptr, 0 },
    };
    const char *args[] = { "-n", "99999999999", "-flag", "-ratio", "2.5", "-call", "abc",
                           "-name", "new", "-buf", "text", "-n" };
    EXPECT_EQ(Args_Parse(12, (char **)args, table), 1);   // the last "-n" has no value
    EXPECT_EQ(number, 2147483647);           // saturated, not undefined
    EXPECT_EQ(seenNumber, 1);
    EXPECT_EQ(seenFlag, 1);
    EXPECT_EQ(ratio, 2.5);
    EXPECT_EQ(handled, "abc");
    EXPECT_STREQ(owned, "new");
    EXPECT_STREQ(buffer, "text");

    // An option without its value leaves its seen flag alone.
    seenNumber = 0;
    const char *last[] = { "-n" };
    // Index 0 with a count of 1 leaves nothing after -n that could be its value.
    EXPECT_EQ(Args_ParseOne(0, 1, (char **)last, table), ARG_NO_VALUE);
    EXPECT_EQ(seenNumber, 0);
    std::free(owned);
}

}  // namespace
