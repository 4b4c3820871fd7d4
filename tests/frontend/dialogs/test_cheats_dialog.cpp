// The "Add Cheat" dialog driven headless by control id: the cheat side (add, edit, toggle,
// delete, Game Genie codes, the fields' numbers), the RAM search with its filter kinds and
// scrolling results, a cheat added from a result, and the list kept in the game's cheat
// file across a close and a new load.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/cheat.h"
#include "core/driver.h"
#include "core/files/paths.h"
#include "core/host.h"
#include "core/ramsearch.h"
#include "frontend/dialogs/cheats_dialog.h"
#include "frontend/msglog.h"
#include "frontend/window.h"
#include "platform/plat_test.h"
#include "platform/plat_ui.h"
#include "support/test_rig.h"
#include "support/testroms.h"

namespace {

// Drives the cheat dialog through its control ids by typing, clicking, selecting and scrolling,
// and checks what the controls show against the cheat list and the emulated memory. A test hands a
// script to Open, which hooks it to the modal dialog and issues the menu command, so the script
// runs while the dialog is up. Cheats, Rows and Text turn the cheat list, a list box and a field
// into values that can be compared. The search kind and values are globals that outlast the
// dialog, so the fixture clears them, and it gives the game a temporary folder that it later
// removes.
struct CheatRow {
    std::string name;
    uint32_t address;
    // Wider than the byte they mostly hold, so that compare can be -1 for a cheat without a
    // compare value.
    int value, compare, enabled, substitute;
    bool operator==(const CheatRow &o) const
    {
        return name == o.name && address == o.address && value == o.value &&
               compare == o.compare && enabled == o.enabled && substitute == o.substitute;
    }
};

// googletest finds this by argument type and uses it when a comparison fails, so a row prints as
// readable fields and not as raw bytes.
void PrintTo(const CheatRow &r, std::ostream *out)
{
    *out << "{" << r.name << " " << std::hex << r.address << std::dec << " v" << r.value
         << " c" << r.compare << " e" << r.enabled << " s" << r.substitute << "}";
}

std::vector<CheatRow> Cheats(void)
{
    std::vector<CheatRow> rows;
    for (int i = 0;; i++) {
        const char *name;
        uint32_t address;
        uint8_t value;
        int32_t compare, enabled, substitute;
        // The list has no count here; the first index that Cheat_Get refuses marks its end, and an
        // empty list gives an empty vector.
        if (!Cheat_Get(i, &name, &address, &value, &compare, &enabled, &substitute))
            return rows;
        // The name is copied into a std::string, so the row stays usable after the cheat is
        // renamed or deleted.
        rows.push_back({name, address, value, compare, enabled, substitute});
    }
}

std::vector<std::string> Rows(PlatDlg *d, int id)
{
    std::vector<std::string> rows;
    for (int i = 0; i < PlatList_Count(d, id); i++)
        rows.push_back(PlatList_GetText(d, id, i));
    return rows;
}

std::string Text(PlatDlg *d, int id)
{
    // Large enough for the longest field tested, the name with its 256 characters.
    char text[1024];
    PlatCtl_GetText(d, id, text, sizeof text);
    return text;
}

// A game with 8 KiB of work RAM (2,048 + 8,192 searchable bytes) in a folder of its own.
class CheatDialog : public testing::Test {
protected:
    void SetUp() override
    {
        PlatTest_Reset();
        TestRig_Start();
        char dir[] = "/tmp/tolv_cheatdlg_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        folder = dir;
        // The cheat file of the game is written to this subfolder, so it has to exist before a
        // game is closed.
        ASSERT_EQ(std::system(("mkdir -p " + folder + "/cheats").c_str()), 0);
        ASSERT_TRUE(Paths_SetBaseDir(folder.c_str()));
        // The name matters: quest.nes leads to cheats/quest.cht, which the last dialog test reads.
        game = folder + "/quest.nes";
        std::string image;
        ASSERT_TRUE(Test_ReadFile(Fixture_Path("nrom_smoke"), &image));
        // Works on a copy of the fixture ROM, so the files a game leaves behind land in the
        // temporary folder.
        FILE *f = std::fopen(game.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(image.data(), 1, image.size(), f), image.size());
        std::fclose(f);
        ASSERT_TRUE(TestRig_LoadImage(game));
        // A search left over from another test would open the dialog with a different radio button
        // checked and other values in V1 and V2.
        cheatDlgSearchKind = 0;
        cheatDlgV1 = cheatDlgV2 = 0;
    }
    void TearDown() override
    {
        // The hooks refer to local variables of the finished test, so they are taken out before
        // anything else happens.
        PlatTest_OnModal("ADDCHEAT", nullptr);
        PlatTest_OnMessageBox(nullptr);
        Cheat_SaveFile(nullptr, 1);
        TestRig_Close();
        PlatTest_Reset();
        // Comes after TestRig_Close, because closing the game saves its cheat list into this
        // folder.
        ASSERT_EQ(std::system(("rm -rf " + folder).c_str()), 0);
    }
    // Opens the dialog from the main window's menu item and runs the script in it.
    void Open(const std::function<void(PlatDlg *)> &script)
    {
        bool ran = false;
        // The hook must be in place before the menu command, which opens the dialog and runs the
        // script inside it.
        PlatTest_OnModal("ADDCHEAT", [&](PlatDlg *d) {
            // Set before the script starts, so a failed assertion in the script is not also
            // reported as a dialog that did not open.
            ran = true;
            script(d);
        });
        MainWindow_Command(MENU_CHEATS);
        EXPECT_TRUE(ran) << "the dialog did not open";
    }
    // Candidates that changed: the first n bytes from $0500 on, after a reset search.
    static void ChangeBytes(int n)
    {
        // Flipping all eight bits gives a different value whatever the byte was, so exactly n
        // candidates count as changed.
        for (int i = 0; i < n; i++)
            TestRig_Write(uint16_t(0x0500 + i), uint8_t(TestRig_Peek(uint16_t(0x0500 + i)) ^ 0xFF));
    }
    std::string folder, game;
};

TEST_F(CheatDialog, RefusedWithoutAGameAndForNsf)
{
    struct Case { bool nsf; const char *text; };
    for (const Case c : { Case{ false, "You must have a game loaded before you can manipulate cheats." },
                          Case{ true, "Sorry, you can't cheat with NSFs." } }) {
        // The count before the call is also the index of the next box, so MessageBoxAt(boxes) is
        // the one this case raises.
        int boxes = PlatTest_MessageBoxCount();
        bool opened = false;
        PlatTest_OnModal("ADDCHEAT", [&](PlatDlg *) { opened = true; });
        // Kept in a local pointer, because one case sets loadedGame to null and the kind must
        // still be restored through it.
        LoadedGame *loaded = loadedGame;
        int32_t kind = loaded->kind;
        if (c.nsf)
            loaded->kind = GAME_KIND_NSF;
        else
            loadedGame = nullptr;
        CheatDlg_Show(nullptr);
        // Both changes are undone before the first check, so a fatal failure below cannot leave
        // TearDown without its game.
        loadedGame = loaded;
        loaded->kind = kind;
        EXPECT_FALSE(opened);
        ASSERT_EQ(PlatTest_MessageBoxCount(), boxes + 1);
        EXPECT_STREQ(PlatTest_MessageBoxAt(boxes)->title, "Tolvane Error");
        EXPECT_STREQ(PlatTest_MessageBoxAt(boxes)->text, c.text);
    }
}

TEST_F(CheatDialog, AddEditToggleAndDelete)
{
    Open([](PlatDlg *d) {
        EXPECT_STREQ(PlatDlg_GetTitle(d), "Add Cheat");
        EXPECT_FALSE(PlatCtl_IsEnabled(d, CHEATDLG_UPDATE));
        EXPECT_FALSE(PlatCtl_IsEnabled(d, CHEATDLG_DELETE));
        PlatTest_Type(d, CHEATDLG_NAME, "Lives");
        // Addresses are read as hexadecimal and values as decimal: 3a0 is 0x03A0, while the 300
        // below is three hundred.
        PlatTest_Type(d, CHEATDLG_ADDRESS, "3a0");
        PlatTest_Type(d, CHEATDLG_VALUE, "300");        // the low byte: 44
        ASSERT_TRUE(PlatTest_Click(d, CHEATDLG_ADD));
        PlatTest_Type(d, CHEATDLG_NAME, "Energy");
        PlatTest_Type(d, CHEATDLG_ADDRESS, "6123");
        PlatTest_Type(d, CHEATDLG_VALUE, "9");
        PlatTest_Type(d, CHEATDLG_COMPARE, "2");
        PlatTest_Click(d, CHEATDLG_SUBSTITUTE);
        ASSERT_TRUE(PlatTest_Click(d, CHEATDLG_ADD));
        // The prefix shows the state, + for enabled and - for disabled. A new cheat starts out
        // enabled.
        EXPECT_EQ(Rows(d, CHEATDLG_CHEATS), (std::vector<std::string>{ "+ Lives", "+ Energy" }));
        // Lives was added with an empty compare field and so has -1; Energy has its 2 and the
        // substitute flag.
        EXPECT_EQ(Cheats(), (std::vector<CheatRow>{ { "Lives", 0x03A0, 44, -1, 1, 0 },
                                                    { "Energy", 0x6123, 9, 2, 1, 1 } }));

        // Selecting shows the cheat in the fields.
        ASSERT_TRUE(PlatTest_Select(d, CHEATDLG_CHEATS, 1, PLAT_N_SELCHANGE));
        EXPECT_TRUE(PlatCtl_IsEnabled(d, CHEATDLG_UPDATE));
        EXPECT_EQ(Text(d, CHEATDLG_NAME), "Energy");
        EXPECT_EQ(Text(d, CHEATDLG_ADDRESS), "6123");
        // Values are padded to three digits and addresses to four, while the compare value appears
        // as it is.
        EXPECT_EQ(Text(d, CHEATDLG_VALUE), "009");
        EXPECT_EQ(Text(d, CHEATDLG_COMPARE), "2");
        EXPECT_TRUE(PlatCtl_GetCheck(d, CHEATDLG_SUBSTITUTE));
        ASSERT_TRUE(PlatTest_Select(d, CHEATDLG_CHEATS, 0, PLAT_N_SELCHANGE));
        EXPECT_EQ(Text(d, CHEATDLG_ADDRESS), "03A0");
        EXPECT_EQ(Text(d, CHEATDLG_VALUE), "044");
        // No compare value shows as an empty field, not as -1 or 0.
        EXPECT_EQ(Text(d, CHEATDLG_COMPARE), "");
        EXPECT_FALSE(PlatCtl_GetCheck(d, CHEATDLG_SUBSTITUTE));

        // Update: a compare value typed and cleared again is none; disabled stays disabled.
        ASSERT_TRUE(PlatTest_Select(d, CHEATDLG_CHEATS, 1, PLAT_N_DBLCLK));
        // The double click on row 1 switched Energy off and left it selected, so the edits that
        // follow apply to it.
        EXPECT_EQ(Rows(d, CHEATDLG_CHEATS), (std::vector<std::string>{ "+ Lives", "- Energy" }));
        EXPECT_EQ(PlatList_GetSel(d, CHEATDLG_CHEATS), 1);
        PlatTest_Type(d, CHEATDLG_NAME, "Energy max");
        PlatTest_Type(d, CHEATDLG_COMPARE, "");
        ASSERT_TRUE(PlatTest_Click(d, CHEATDLG_UPDATE));
        // Name and compare value are new, the address and value come back from their fields, and
        // enabled stays 0.
        EXPECT_EQ(Cheats()[1], (CheatRow{ "Energy max", 0x6123, 9, -1, 0, 1 }));
        EXPECT_EQ(PlatList_GetSel(d, CHEATDLG_CHEATS), 1);
        EXPECT_EQ(Rows(d, CHEATDLG_CHEATS)[1], "- Energy max");

        ASSERT_TRUE(PlatTest_Click(d, CHEATDLG_DELETE));
        EXPECT_EQ(Rows(d, CHEATDLG_CHEATS), (std::vector<std::string>{ "+ Lives" }));
        EXPECT_EQ(Cheats().size(), 1u);
        // Deleting leaves no row selected, which also empties the fields and disables Update and
        // Delete.
        EXPECT_EQ(PlatList_GetSel(d, CHEATDLG_CHEATS), -1);
        for (int id : { CHEATDLG_NAME, CHEATDLG_ADDRESS, CHEATDLG_VALUE, CHEATDLG_COMPARE })
            EXPECT_EQ(Text(d, id), "") << id;
        EXPECT_FALSE(PlatCtl_GetCheck(d, CHEATDLG_SUBSTITUTE));
        // A click on a disabled control returns false and has no effect, as the unchanged cheat
        // count below confirms.
        EXPECT_FALSE(PlatTest_Click(d, CHEATDLG_UPDATE)) << "greyed without a selection";
        EXPECT_FALSE(PlatTest_Click(d, CHEATDLG_DELETE));
        EXPECT_EQ(Cheats().size(), 1u);
        ASSERT_TRUE(PlatTest_Click(d, CHEATDLG_CLOSE));
    });
    EXPECT_EQ(PlatTest_DialogCount(), 0);
    // The RAM cheat writes its byte before each frame.
    TestRig_RunFrames(1);
    // Energy is gone, so only Lives is applied, with 44 as the low byte of the 300 typed above.
    EXPECT_EQ(TestRig_Peek(0x03A0), 44);
}

TEST_F(CheatDialog, GameGenieCodesAndFieldsThatDoNotFit)
{
    Open([](PlatDlg *d) {
        // A code of the wrong length, or no code at all, adds nothing.
        for (const char *bad : { "SXIOPOA", "SXIOP", "" }) {
            PlatTest_Type(d, CHEATDLG_NAME, bad);
            ASSERT_TRUE(PlatTest_Click(d, CHEATDLG_ADD_GENIE));
            EXPECT_EQ(PlatList_Count(d, CHEATDLG_CHEATS), 0) << bad;
        }
        // Six letters carry an address and a value but no compare value, hence the -1 in the first
        // row.
        PlatTest_Type(d, CHEATDLG_NAME, "SXIOPO");
        ASSERT_TRUE(PlatTest_Click(d, CHEATDLG_ADD_GENIE));
        // N is the highest letter value, 15, so eight of them set every bit: address 0xFFFF, value
        // 0xFF and compare 0xFF.
        PlatTest_Type(d, CHEATDLG_NAME, "NNNNNNNN");
        ASSERT_TRUE(PlatTest_Click(d, CHEATDLG_ADD_GENIE));
        EXPECT_EQ(Cheats(), (std::vector<CheatRow>{ { "SXIOPO", 0x91D9, 0xAD, -1, 1, 1 },
                                                    { "NNNNNNNN", 0xFFFF, 0xFF, 0xFF, 1, 1 } }));
        EXPECT_EQ(TestRig_Read(0x91D9), 0xAD);          // substitutes the ROM's byte

        // The fields take 256, 4 and 3 characters; what does not parse counts as 0.
        std::string longName(300, 'n');
        PlatTest_Type(d, CHEATDLG_NAME, longName.c_str());
        PlatTest_Type(d, CHEATDLG_ADDRESS, "123456");
        PlatTest_Type(d, CHEATDLG_VALUE, "-1");
        // The field keeps 100 of the 1000, so the compare value is 100. The address keeps 1234 in
        // the same way, and -1 as a value becomes 0xFF.
        PlatTest_Type(d, CHEATDLG_COMPARE, "1000");
        ASSERT_TRUE(PlatTest_Click(d, CHEATDLG_ADD));
        PlatTest_Type(d, CHEATDLG_NAME, "x");
        PlatTest_Type(d, CHEATDLG_ADDRESS, "zz");
        PlatTest_Type(d, CHEATDLG_VALUE, "v");
        // Text that is not a number still counts as a compare value, 0, whereas an empty field
        // means none.
        PlatTest_Type(d, CHEATDLG_COMPARE, "c");
        ASSERT_TRUE(PlatTest_Click(d, CHEATDLG_ADD));
        std::vector<CheatRow> rows = Cheats();
        // Fatal, because rows 2 and 3 are read next; the first two are the Game Genie cheats.
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows[2], (CheatRow{ std::string(256, 'n'), 0x1234, 0xFF, 100, 1, 0 }));
        EXPECT_EQ(rows[3], (CheatRow{ "x", 0x0000, 0, 0, 1, 0 }));
    });
    EXPECT_EQ(PlatTest_MessageBoxCount(), 0) << "the dialog reports nothing of its own";
}

TEST_F(CheatDialog, SearchKindsNarrowTheResultsAndAResultBecomesACheat)
{
    // Written before the dialog's reset, so 3 and 7 become the original values that the search
    // compares with.
    TestRig_Write(0x0400, 3);
    TestRig_Write(0x0401, 7);
    Open([](PlatDlg *d) {
        EXPECT_EQ(PlatList_Count(d, CHEATDLG_RESULTS), 0) << "no search yet";
        // The radio buttons follow the search kinds from id 115 on: 115 is kind 0, 116 kind 1 and
        // 118 kind 3.
        EXPECT_TRUE(PlatCtl_GetCheck(d, 115));
        ASSERT_TRUE(PlatTest_Click(d, CHEATDLG_RESET));
        // The list box holds one page of 24 rows, while Search_Count gives all 10,240 candidates.
        EXPECT_EQ(PlatList_Count(d, CHEATDLG_RESULTS), CHEATDLG_ROWS);
        EXPECT_EQ(Search_Count(), 2048 + 8192);
        TestRig_Write(0x0400, 2);                        // 3 -> 2
        TestRig_Write(0x0401, 9);                        // 7 -> 9
        ASSERT_TRUE(PlatTest_Click(d, 119));             // "Value decreased."
        ASSERT_TRUE(PlatTest_Click(d, CHEATDLG_SEARCH));
        // A row reads address, original value, current value. $0401 rose from 7 to 9 and is
        // filtered out.
        EXPECT_EQ(Rows(d, CHEATDLG_RESULTS), (std::vector<std::string>{ "0400:003:002" }));

        // Kind 0 with V1 and V2 after the excluded come back.
        ASSERT_TRUE(PlatTest_Click(d, CHEATDLG_UNHIDE));
        // Unhiding brings candidates back but does not take new originals, so the 7 of $0401 can
        // still be searched for.
        EXPECT_EQ(Search_Count(), 2048 + 8192);
        PlatTest_Type(d, CHEATDLG_V1, "263");            // the low byte: 7
        PlatTest_Type(d, CHEATDLG_V2, "9");
        ASSERT_TRUE(PlatTest_Click(d, 115));
        ASSERT_TRUE(PlatTest_Click(d, CHEATDLG_SEARCH));
        // Kind 0 keeps bytes whose original is V1 and whose current value is V2, here 7 and 9.
        EXPECT_EQ(Rows(d, CHEATDLG_RESULTS), (std::vector<std::string>{ "0401:007:009" }));

        // "Set Original to Current", then kind 3 finds nothing changed.
        ASSERT_TRUE(PlatTest_Click(d, CHEATDLG_REMEMBER));
        // The candidate stays in the list although it no longer fits the last filter; a new search
        // has to remove it.
        EXPECT_EQ(Rows(d, CHEATDLG_RESULTS), (std::vector<std::string>{ "0401:009:009" }));
        ASSERT_TRUE(PlatTest_Click(d, 118));
        ASSERT_TRUE(PlatTest_Click(d, CHEATDLG_SEARCH));
        EXPECT_EQ(PlatList_Count(d, CHEATDLG_RESULTS), 0);

        // Back to the decreased byte: selecting it fills "Address:", and "Add" makes it a cheat.
        ASSERT_TRUE(PlatTest_Click(d, CHEATDLG_UNHIDE));
        ASSERT_TRUE(PlatTest_Click(d, 116));             // O == V1 and |O - C| == V2
        PlatTest_Type(d, CHEATDLG_V1, "3");
        PlatTest_Type(d, CHEATDLG_V2, "1");
        // The original is 3 and the difference 3 - 2 is 1, so $0400 matches V1 and V2.
        ASSERT_TRUE(PlatTest_Click(d, CHEATDLG_SEARCH));
        ASSERT_EQ(Rows(d, CHEATDLG_RESULTS), (std::vector<std::string>{ "0400:003:002" }));
        ASSERT_TRUE(PlatTest_Select(d, CHEATDLG_RESULTS, 0, PLAT_N_SELCHANGE));
        EXPECT_EQ(Text(d, CHEATDLG_ADDRESS), "0400");
        PlatTest_Type(d, CHEATDLG_NAME, "Lives");
        PlatTest_Type(d, CHEATDLG_VALUE, "99");
        ASSERT_TRUE(PlatTest_Click(d, CHEATDLG_ADD));
        EXPECT_EQ(Cheats(), (std::vector<CheatRow>{ { "Lives", 0x0400, 99, -1, 1, 0 } }));
    });
    // The kind and the values are kept for the next opening.
    EXPECT_EQ(cheatDlgSearchKind, 1);
    EXPECT_EQ(cheatDlgV1, 3);
    Open([](PlatDlg *d) {
        EXPECT_TRUE(PlatCtl_GetCheck(d, 116));
        EXPECT_FALSE(PlatCtl_GetCheck(d, 115));
        EXPECT_EQ(Text(d, CHEATDLG_V1), "003");
        // The candidates outlive the dialog as well: the result of the last search is there
        // without a new one.
        EXPECT_EQ(Rows(d, CHEATDLG_RESULTS), (std::vector<std::string>{ "0400:003:002" }));
    });
    TestRig_RunFrames(1);
    // The cheat's 99 has replaced the 2 that the test wrote.
    EXPECT_EQ(TestRig_Peek(0x0400), 99);
}

// The results' scroll bar and keys, with n changed candidates: the first row shown after
// "bottom", and the rows then shown.
struct ScrollCase { int candidates, bottomFirst, rows; };
void PrintTo(const ScrollCase &c, std::ostream *out)
{
    *out << c.candidates << " candidates";
}
// Takes the fixture from CheatDialog and adds the parameter, so each candidate count starts with
// its own game and folder.
class CheatDialogScroll : public CheatDialog, public testing::WithParamInterface<ScrollCase> {};

TEST_P(CheatDialogScroll, BottomShowsTheLastPage)
{
    const ScrollCase c = GetParam();
    Open([&](PlatDlg *d) {
        ASSERT_TRUE(PlatTest_Click(d, CHEATDLG_RESET));
        // Has to follow the reset, which records the originals; bytes changed before it would not
        // count as changed.
        ChangeBytes(c.candidates);
        ASSERT_TRUE(PlatTest_Click(d, 118));             // O != C
        ASSERT_TRUE(PlatTest_Click(d, CHEATDLG_SEARCH));
        ASSERT_TRUE(PlatTest_Scroll(d, CHEATDLG_SCROLL, PLAT_SB_BOTTOM, 0));
        ASSERT_EQ(PlatList_Count(d, CHEATDLG_RESULTS), c.rows);
        char first[8];
        // The changed bytes are consecutive, so row and address move together: with 100 candidates
        // the last page starts at row 100 - 24 = 76, which is $054C.
        std::snprintf(first, sizeof first, "%04X", 0x0500 + c.bottomFirst);
        EXPECT_EQ(Rows(d, CHEATDLG_RESULTS)[0].substr(0, 4), first);
        ASSERT_TRUE(PlatTest_Scroll(d, CHEATDLG_SCROLL, PLAT_SB_LINEDOWN, 0));
        EXPECT_EQ(Rows(d, CHEATDLG_RESULTS)[0].substr(0, 4), first) << "already at the bottom";
        // The bar's range begins at -32768, so its position is the first row shown minus 32768:
        // row 76 is -32692.
        EXPECT_EQ(PlatRange_GetPos(d, CHEATDLG_SCROLL), -32768 + c.bottomFirst);
    });
}
INSTANTIATE_TEST_SUITE_P(Candidates, CheatDialogScroll,
                         testing::Values(ScrollCase{ 23, 0, 23 },   // the bar does nothing
                                         ScrollCase{ 24, 0, 24 },   // a single position
                                         ScrollCase{ 100, 76, 24 }),
                         [](const testing::TestParamInfo<ScrollCase> &row) {
                             // Names each test after its candidate count, so the counts in the
                             // list have to differ.
                             return std::to_string(row.param.candidates);
                         });

TEST_F(CheatDialog, ResultsScrollByLinePageThumbAndKeys)
{
    Open([](PlatDlg *d) {
        ASSERT_TRUE(PlatTest_Click(d, CHEATDLG_RESET));   // $0000-$07FF, $6000-$7FFF
        // The first four characters of a row are its address, which is enough to follow the
        // scrolling.
        auto firstShown = [&] { return Rows(d, CHEATDLG_RESULTS)[0].substr(0, 4); };
        auto lastShown = [&] { return Rows(d, CHEATDLG_RESULTS)[CHEATDLG_ROWS - 1].substr(0, 4); };
        PlatTest_Scroll(d, CHEATDLG_SCROLL, PLAT_SB_BOTTOM, 0);
        // The last page holds 24 rows, and $7FFF - 23 is $7FE8.
        EXPECT_EQ(firstShown(), "7FE8");
        EXPECT_EQ(lastShown(), "7FFF");
        PlatTest_Scroll(d, CHEATDLG_SCROLL, PLAT_SB_LINEUP, 0);
        EXPECT_EQ(firstShown(), "7FE7");
        EXPECT_EQ(lastShown(), "7FFE");
        PlatTest_Scroll(d, CHEATDLG_SCROLL, PLAT_SB_TOP, 0);
        EXPECT_EQ(firstShown(), "0000");
        PlatTest_Scroll(d, CHEATDLG_SCROLL, PLAT_SB_LINEUP, 0);
        // A step up from the first row is held there and does not wrap round to the end.
        EXPECT_EQ(firstShown(), "0000");
        PlatTest_Scroll(d, CHEATDLG_SCROLL, PLAT_SB_PAGEDOWN, 0);
        // A page is 24 rows, 0x18, so no row is shown twice.
        EXPECT_EQ(firstShown(), "0018");
        PlatTest_Scroll(d, CHEATDLG_SCROLL, PLAT_SB_LINEDOWN, 0);
        EXPECT_EQ(firstShown(), "0019");
        EXPECT_EQ(lastShown(), "0030");
        PlatTest_Scroll(d, CHEATDLG_SCROLL, PLAT_SB_THUMBTRACK, -32768 + 2040);
        EXPECT_EQ(firstShown(), "07F8");
        // Row 2040 is $07F8. Eight rows reach $07FF, and the other sixteen run from $6000 to
        // $600F.
        EXPECT_EQ(lastShown(), "600F");                   // over the gap to the work RAM
        EXPECT_EQ(PlatRange_GetPos(d, CHEATDLG_SCROLL), -32768 + 2040);

        // Keys while the list has the focus.
        PlatCtl_SetFocus(d, CHEATDLG_RESULTS);
        PlatTest_DlgKey(d, 0xC7);                        // Home
        EXPECT_EQ(firstShown(), "0000");
        PlatTest_Select(d, CHEATDLG_RESULTS, 5, PLAT_N_SELCHANGE);
        EXPECT_EQ(Text(d, CHEATDLG_ADDRESS), "0005");
        PlatTest_DlgKey(d, 0xC8);                        // Up moves the selection
        EXPECT_EQ(PlatList_GetSel(d, CHEATDLG_RESULTS), 4);
        // Moving the selection by key updates the address field just as a click does.
        EXPECT_EQ(Text(d, CHEATDLG_ADDRESS), "0004");
        // Selects the last visible row, so that Down has no row left to move to and must scroll
        // the list by one.
        PlatTest_Select(d, CHEATDLG_RESULTS, CHEATDLG_ROWS - 1, PLAT_N_SELCHANGE);
        PlatTest_DlgKey(d, 0xD0);                        // Down on the last row scrolls
        EXPECT_EQ(firstShown(), "0001");
        EXPECT_EQ(lastShown(), "0018");
        PlatTest_DlgKey(d, 0xD1);                        // Page Down
        // The first row goes from 1 to 1 + 24 = 25, which is $0019.
        EXPECT_EQ(firstShown(), "0019");
        PlatTest_DlgKey(d, 0xC9);                        // Page Up
        EXPECT_EQ(firstShown(), "0001");
        PlatTest_DlgKey(d, 0xCF);                        // End
        EXPECT_EQ(lastShown(), "7FFF");
        PlatTest_DlgKey(d, 0x1E);                        // A: swallowed
        EXPECT_EQ(lastShown(), "7FFF");
        EXPECT_EQ(PlatList_Count(d, CHEATDLG_RESULTS), CHEATDLG_ROWS);
    });
}

TEST_F(CheatDialog, ListIsWrittenToTheGameFileAndReadBackAtTheNextLoad)
{
    Open([](PlatDlg *d) {
        PlatTest_Type(d, CHEATDLG_NAME, "Lives");
        PlatTest_Type(d, CHEATDLG_ADDRESS, "0300");
        PlatTest_Type(d, CHEATDLG_VALUE, "5");
        PlatTest_Type(d, CHEATDLG_COMPARE, "2");
        PlatCtl_SetCheck(d, CHEATDLG_SUBSTITUTE, true);
        PlatTest_Click(d, CHEATDLG_ADD);
        PlatTest_Type(d, CHEATDLG_NAME, "Hidden energy");
        PlatTest_Type(d, CHEATDLG_ADDRESS, "a01");
        PlatTest_Type(d, CHEATDLG_VALUE, "127");
        // Cleared explicitly, so the second cheat does not depend on what the field holds after
        // the first one is added.
        PlatTest_Type(d, CHEATDLG_COMPARE, "");
        PlatCtl_SetCheck(d, CHEATDLG_SUBSTITUTE, false);
        PlatTest_Click(d, CHEATDLG_ADD);
        // The double click disables Lives, so that the file has a disabled cheat to store.
        PlatTest_Select(d, CHEATDLG_CHEATS, 0, PLAT_N_DBLCLK);
    });
    TestRig_Close();                                     // closing the game saves the list
    std::string text;
    ASSERT_TRUE(Test_ReadFile(folder + "/cheats/quest.cht", &text));
    // In the first line S stands for substitute, C for a compare value and the colon after them
    // for disabled. Lives then has its address, value and compare value in hexadecimal. The second
    // cheat needs no marks, and its 127 is stored as 7f.
    EXPECT_EQ(text, "SC:0300:05:02:Lives\n0a01:7f:Hidden energy\n");
    ASSERT_TRUE(TestRig_LoadImage(game));
    Open([](PlatDlg *d) {
        // The list is filled by loading the game, before the dialog opens, and the disabled state
        // came back with it.
        EXPECT_EQ(Rows(d, CHEATDLG_CHEATS),
                  (std::vector<std::string>{ "- Lives", "+ Hidden energy" }));
    });
    EXPECT_EQ(Cheats(), (std::vector<CheatRow>{ { "Lives", 0x0300, 5, 2, 0, 1 },
                                                { "Hidden energy", 0x0A01, 127, -1, 1, 0 } }));
}

TEST(CheatDialogHelpers, NumbersAndTheConfirmedAdd)
{
    struct Case { const char *text; uint16_t hex4; uint8_t byte; int integer; };
    // Each text goes through all three parsers. 12345 keeps four hex digits, 0x1234, but as a byte
    // it is decimal 0x3039, cut to 0x39. The last text saturates at 2147483647, whose low byte is
    // 0xFF.
    for (const Case c : { Case{ "300", 0x0300, 44, 300 }, Case{ "-1", 0xFFFF, 0xFF, -1 },
                          Case{ "12345", 0x1234, 0x39, 12345 }, Case{ "x1", 0, 0, 0 },
                          Case{ "", 0, 0, 0 }, Case{ "99999999999", 0x9999, 0xFF, 2147483647 } }) {
        EXPECT_EQ(CheatDlg_ParseHex4(c.text), c.hex4) << c.text;
        EXPECT_EQ(CheatDlg_ParseByte(c.text), c.byte) << c.text;
        EXPECT_EQ(CheatDlg_ParseInt(c.text), c.integer) << c.text;
    }
    EXPECT_STREQ(CheatDlg_FormatByte(7), "007");

    PlatTest_Reset();
    // This test does not use the fixture, so it starts the rig itself and loads no game; adding a
    // cheat works without one.
    TestRig_Start();
    int boxes = PlatTest_MessageBoxCount();
    // The added cheat is enabled, has no compare value and does not substitute, and the message
    // box confirms it.
    EXPECT_EQ(CheatDlg_AddAndConfirm(nullptr, "Found", 0x0123, 4), 1);
    ASSERT_EQ(PlatTest_MessageBoxCount(), boxes + 1);
    EXPECT_STREQ(PlatTest_MessageBoxAt(boxes)->title, "Cheat Added");
    EXPECT_STREQ(PlatTest_MessageBoxAt(boxes)->text, "Cheat Added");
    EXPECT_EQ(Cheats(), (std::vector<CheatRow>{ { "Found", 0x0123, 4, -1, 1, 0 } }));
    Cheat_SaveFile(nullptr, 1);
    PlatTest_Reset();
}

} // namespace
