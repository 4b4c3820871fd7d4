// The console cheat menu fed typed input, its output read back: the menu commands, the
// list with its pages, toggling, modifying and deleting, adding by address and by code,
// the RAM search and its results, bad entries and the end of input.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "core/cheat.h"
#include "core/cheat_menu.h"
#include "core/files/paths.h"
#include "core/ramsearch.h"
#include "support/test_rig.h"
#include "support/testroms.h"

namespace {

// A game with 8 KiB of work RAM (nrom_smoke) in a folder of its own.
class CheatMenuTest : public testing::Test {
protected:
    std::string folder;

    void SetUp() override
    {
        char dir[] = "/tmp/tolv_conmenu_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        folder = dir;
        mkdir((folder + "/cheats").c_str(), 0755);
        TestRig_Start();
        ASSERT_TRUE(Paths_SetBaseDir(folder.c_str()));
        ASSERT_TRUE(TestRig_LoadImage(Fixture_Path("nrom_smoke")));
        conSearchKind = 0;
        conSearchV1 = conSearchV2 = 0;
    }
    void TearDown() override
    {
        Cheat_SaveFile(nullptr, 1);
        TestRig_Close();
        std::string command = "rm -rf " + folder;
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    // Runs the menu on the typed text and returns everything it printed.
    static std::string Run(const std::string &typed)
    {
        std::string input = typed;
        FILE *in = fmemopen(input.empty() ? nullptr : &input[0], input.size(), "r");
        if (!in)
            in = std::fopen("/dev/null", "r");
        char *buffer = nullptr;
        size_t size = 0;
        FILE *out = open_memstream(&buffer, &size);
        ConCheat_RunOn(in, out);
        std::fclose(in);
        std::fclose(out);
        std::string text(buffer, size);
        std::free(buffer);
        return text;
    }
    static int Count(const std::string &text, const std::string &what)
    {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            n++;
        return n;
    }
    struct Row {
        std::string name;
        uint32_t address;
        uint8_t value;
        int32_t compare, enabled, substitute;
    };
    static Row Get(int index)
    {
        Row row{};
        const char *name = nullptr;
        EXPECT_TRUE(Cheat_Get(index, &name, &row.address, &row.value, &row.compare, &row.enabled,
                              &row.substitute));
        row.name = name ? name : "";
        return row;
    }
};

const char MAIN_MENU[] = "\n1) List Cheats\n2) New Cheats...\nD) Display Menu\n"
                         "X) Return to Previous\nCommand> ";

TEST_F(CheatMenuTest, EndOfInputEndsTheMenuAtEveryLevel)
{
    EXPECT_EQ(Run(""), MAIN_MENU);
    std::string out = Run("2\n");            // inside "New Cheats...": both menus end
    EXPECT_EQ(out.find(MAIN_MENU), 0u);
    EXPECT_NE(out.find("8) Add PAR Cheat\nD) Display Menu\nX) Return to Previous\nCommand> "),
              std::string::npos);
    EXPECT_EQ(Count(out, "Command> "), 3);   // the main menu lists itself again first

    // Half an entry adds nothing; a field then keeps its default, the question says No.
    out = Run("2\n1\nHalf\n$0300");
    EXPECT_NE(out.find("Add cheat \"Half\" for address $0300 with value 000?(Y/N)[N]: "),
              std::string::npos);
    EXPECT_EQ(Cheat_Count(), 0);
    Run("2\n3\n1\n7");                       // a search filter half entered does not run
    EXPECT_EQ(Search_Count(), 0);
}

TEST_F(CheatMenuTest, CommandPromptListsAgainRejectsBadEntriesAndSkipsEmptyLines)
{
    std::string out = Run("\n0\n3\nabc\n-1\nd\nD\nx\n");
    EXPECT_EQ(Count(out, "Invalid command.\n"), 4);
    EXPECT_EQ(Count(out, "1) List Cheats\n"), 3); // at the start and after each "d"
    EXPECT_EQ(Count(out, "Command> "), 8);       // the empty line asks again
    EXPECT_EQ(out.substr(out.size() - 9), "Command> ");
}

TEST_F(CheatMenuTest, AddsACheatByAddressOnlyWhenConfirmed)
{
    std::string longName(300, 'L');          // the rest of the line answers no prompt
    std::string out = Run("2\n1\nLives\n$0300\n5\ny\n"
                          "1\nNope\n6010\n9\nn\n"
                          "1\n" + longName + "\n6123\n300\nY\nx\n1\n\nx\n");
    EXPECT_NE(out.find("Name: Address [$0000]: Value [000]: "
                       "Add cheat \"Lives\" for address $0300 with value 005?(Y/N)[N]: "
                       "Cheat added.\n"),
              std::string::npos);
    EXPECT_EQ(Count(out, "Cheat added.\n"), 2);
    ASSERT_EQ(Cheat_Count(), 2);
    Row lives = Get(0);
    EXPECT_EQ(lives.name, "Lives");
    EXPECT_EQ(lives.address, 0x0300u);
    EXPECT_EQ(lives.value, 5);
    EXPECT_EQ(lives.compare, -1);
    EXPECT_EQ(lives.enabled, 1);
    EXPECT_EQ(lives.substitute, 0);
    Row second = Get(1);
    EXPECT_EQ(second.name, std::string(255, 'L'));
    EXPECT_EQ(second.address, 0x6123u);
    EXPECT_EQ(second.value, 300 & 0xFF);
    EXPECT_NE(out.find(" 1) *   $0300:005     - Lives\n 2) *   $6123:044     - LLL"),
              std::string::npos);
    EXPECT_NE(out.find(" <'Enter' to make no selection or enter a number.> "), std::string::npos);
}

TEST_F(CheatMenuTest, AddsGameGenieAndActionReplayCodes)
{
    std::string out = Run("2\n7\nJump\nSXIOPO\ny\n"
                          "7\nBad\nABCDE\ny\n"
                          "8\nRing\n12345678\ny\n"
                          "8\nShort\n1234\ny\n"
                          "7\nLater\nSXIOPO\n\nx\n1\n\nx\n");
    EXPECT_EQ(Count(out, "Invalid Game Genie code.\n"), 2);
    EXPECT_NE(out.find("Add cheat \"Jump\" for code \"SXIOPO\"?(Y/N)[N]: Cheat added.\n"),
              std::string::npos);
    ASSERT_EQ(Cheat_Count(), 2);
    Row jump = Get(0);
    EXPECT_EQ(jump.address, 0x91D9u);
    EXPECT_EQ(jump.value, 0xAD);
    EXPECT_EQ(jump.compare, -1);
    EXPECT_EQ(jump.substitute, 1);
    Row ring = Get(1);
    EXPECT_EQ(ring.address, 0x78D5u);        // (b3 << 8) | (b2 + $7F)
    EXPECT_EQ(ring.value, 0);
    EXPECT_EQ(ring.substitute, 1);
    EXPECT_NE(out.find(" 1) * S $91d9:173     - Jump\n 2) * S $78d5:000     - Ring\n"),
              std::string::npos);
}

TEST_F(CheatMenuTest, ListPagesBySixteenAndActsOnTheChosenCheat)
{
    for (int i = 0; i < 20; i++)
        ASSERT_TRUE(Cheat_Add(("c" + std::to_string(i + 1)).c_str(), 0x0300 + i, i, -1, 0));
    ASSERT_TRUE(Cheat_Add("cmp", 0x0400, 1, 2, 1));
    // Enter after the first page, then item 3 of the second: cheat 19.
    std::string out = Run("1\n\n3\nt\nx\n");
    EXPECT_NE(out.find("16) *   $030f:015     - c16\n"
                       " <'Enter' to continue, (S)top, or enter a number.> "
                       " 1) *   $0310:016     - c17\n"),
              std::string::npos);
    EXPECT_NE(out.find(" 4) *   $0313:019     - c20\n 5) * S $0400:001:002 - cmp\n"
                       " <'Enter' to make no selection or enter a number.> "
                       " <(T)oggle status, (M)odify, or (D)elete this cheat.> "
                       "Cheat 19 disabled.\n"),
              std::string::npos);
    EXPECT_EQ(Get(18).enabled, 0);
    EXPECT_NE(Run("1\n\n3\nT\nx\n").find("Cheat 19 enabled.\n"), std::string::npos);

    // "S" stops the list and chooses nothing; 0 asks again; a number on the first page
    // chooses from it.
    out = Run("1\nS\nx\n");
    EXPECT_EQ(out.find(" 1) *   $0310"), std::string::npos);
    EXPECT_EQ(out.find("(T)oggle"), std::string::npos);
    out = Run("1\n0\n5\nd\nx\n");
    EXPECT_EQ(Count(out, " <'Enter' to continue, (S)top, or enter a number.> "), 2);
    EXPECT_NE(out.find("Cheat has been deleted.\n"), std::string::npos);
    ASSERT_EQ(Cheat_Count(), 20);
    EXPECT_EQ(Get(4).name, "c6");
    // A number past the page goes on to the next page; none on the last page chooses none.
    out = Run("1\n40\nzz\nx\n");
    EXPECT_NE(out.find(" 4) * S $0400:001:002 - cmp\n"), std::string::npos);
    EXPECT_EQ(out.find("(T)oggle"), std::string::npos);
    // An answer other than T, M or D does nothing.
    Run("1\n1\nq\nx\n");
    EXPECT_EQ(Cheat_Count(), 20);
    EXPECT_EQ(Get(0).enabled, 1);
}

TEST_F(CheatMenuTest, ModifyAsksForEveryFieldAndKeepsWhatIsLeftEmpty)
{
    ASSERT_TRUE(Cheat_Add("Lives", 0x0300, 5, -1, 0));
    std::string out = Run("1\n1\nm\n\n\n\n\n\n\nx\n");
    EXPECT_NE(out.find("Name [Lives]: Address [$0300]: Value [005]: Compare [ -1]: "
                       "Type(0=Old Style, 1=Read Substitute) [0]: Enable [Y]: "),
              std::string::npos);
    Row kept = Get(0);
    EXPECT_EQ(kept.name, "Lives");
    EXPECT_EQ(kept.address, 0x0300u);
    EXPECT_EQ(kept.value, 5);
    EXPECT_EQ(kept.compare, -1);
    EXPECT_EQ(kept.enabled, 1);

    Run("1\n1\nM\nEnergy\n$6010\n200\n7\n1\nn\nx\n");
    Row changed = Get(0);
    EXPECT_EQ(changed.name, "Energy");
    EXPECT_EQ(changed.address, 0x6010u);
    EXPECT_EQ(changed.value, 200);
    EXPECT_EQ(changed.compare, 7);
    EXPECT_EQ(changed.substitute, 1);
    EXPECT_EQ(changed.enabled, 0);

    // The input ending halfway through leaves the cheat as it was.
    Run("1\n1\nm\nHalf\n0400");
    EXPECT_EQ(Get(0).name, "Energy");
    EXPECT_EQ(Get(0).address, 0x6010u);
}

TEST_F(CheatMenuTest, SearchNarrowsTheCandidatesAndAddsACheatForAResult)
{
    TestRig_Write(0x0300, 3);
    TestRig_Write(0x6123, 10);
    std::string out = Run("2\n2\nx\n");
    EXPECT_NE(out.find("Command> Done.\n"), std::string::npos);
    EXPECT_EQ(Search_Count(), 2048 + 8192);
    TestRig_Write(0x0300, 2);
    TestRig_Write(0x6123, 9);

    // A bad choice asks again, "d" lists again; "Value decreased" asks for no value.
    out = Run("2\n3\n9\nd\n5\nx\n");
    EXPECT_NE(out.find("\nSearch Filter:\n1) O==V1 && C==V2\n2) O==V1 && |O-C|==V2\n"
                       "3) |O-C|==V2\n4) O!=C\n5) Value decreased\n6) Value increased\n"
                       "D) Display List\n\nSelection [1]> Invalid selection.\n\nSelection [1]> "
                       "\nSearch Filter:\n"),
              std::string::npos);
    EXPECT_NE(out.find("Selection [1]> Search completed.\n"), std::string::npos);
    EXPECT_EQ(Search_Count(), 2);
    EXPECT_EQ(conSearchKind, 4);

    // The results; choosing one adds a cheat for its address.
    out = Run("2\n6\n1\nLives\n\n\ny\nx\n");
    EXPECT_NE(out.find(" 2 results:\n 1) $0300:003:002\n 2) $6123:010:009\n"
                       " <'Enter' to make no selection or enter a number.> "
                       "Name: Address [$0300]: Value [000]: "),
              std::string::npos);
    ASSERT_EQ(Cheat_Count(), 1);
    EXPECT_EQ(Get(0).address, 0x0300u);
    EXPECT_EQ(Get(0).value, 0);

    // Kind 1 (O == V1 and |O - C| == V2) asks for both values; Enter keeps the kind.
    out = Run("2\n3\n2\n3\n1\n3\n\n\n\nx\n");
    EXPECT_NE(out.find("Selection [5]> V1 [000]: V2 [000]: Search completed.\n"),
              std::string::npos);
    EXPECT_NE(out.find("Selection [2]> V1 [003]: V2 [001]: Search completed.\n"),
              std::string::npos);
    EXPECT_EQ(Search_Count(), 1);

    // Unhide Excluded brings every address back; after Set Original to Current,
    // "Value increased" finds nothing.
    Run("2\n5\nx\n");
    EXPECT_EQ(Search_Count(), 2048 + 8192);
    out = Run("2\n4\n3\n6\n6\nx\n");
    EXPECT_NE(out.find(" 0 results:\n"), std::string::npos);
    EXPECT_EQ(out.find(" 1) $"), std::string::npos);
}

} // namespace
