// The menu as data and the standard boxes, on the headless backend.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/plat_sys.h"
#include "platform/plat_test.h"
#include "platform/plat_ui.h"

namespace {

// clang-format off
const PlatMenuItem TestMenu[] = {
    { PLAT_MENU_POPUP,     0,   "&File" },
    { PLAT_MENU_ITEM,      100, "&Open..." },
    { PLAT_MENU_ITEM,      101, "&Close" },
    { PLAT_MENU_ITEM,      102, "&Recent" },
    { PLAT_MENU_SEPARATOR, 0,   nullptr },
    { PLAT_MENU_ITEM,      120, "Log &Sound As..." },
    { PLAT_MENU_ITEM,      130, "E&xit\tF12" },
    { PLAT_MENU_END_POPUP, 0,   nullptr },
    { PLAT_MENU_POPUP,     0,   "&Config" },
    { PLAT_MENU_ITEM,      310, "Game Genie" },
    { PLAT_MENU_END_POPUP, 0,   nullptr },
    { PLAT_MENU_END,       0,   nullptr },
};
// clang-format on

int loopHookCalls;

// Each test starts with TestMenu loaded and attached. The pointer stays in the fixture so that a
// test can detach the bar with a null and later attach the same menu again.
class MenuTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes before the load because the tests compare exact event counts, which a
        // leftover from an earlier test would upset.
        PlatTest_Reset();
        loopHookCalls = 0;
        menu = PlatMenu_Load(TestMenu);
        // A fatal failure in SetUp keeps gtest from running the test body, so the tests use menu
        // without checking it again.
        ASSERT_NE(menu, nullptr);
        PlatMenu_Attach(menu);
    }
    PlatMenu *menu = nullptr;

    // Polls until the queue reports nothing more and returns the events in arrival order. Some
    // tests call it only to empty the queue and drop the result.
    static std::vector<PlatEvent> Drain()
    {
        std::vector<PlatEvent> out;
        PlatEvent ev;
        while (Plat_PollEvent(&ev))
            out.push_back(ev);
        return out;
    }
};

// Without a hook, a choice queues two events, and their order matters: the loop entry comes first,
// then the command with the item's id.
TEST_F(MenuTest, ChosenItemArrivesAfterTheMenuLoop)
{
    EXPECT_TRUE(PlatTest_ChooseMenu(130));
    std::vector<PlatEvent> events = Drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, PLAT_EV_MENU_LOOP);
    EXPECT_EQ(events[1].kind, PLAT_EV_MENU_COMMAND);
    EXPECT_EQ(events[1].command.id, 130);

    // With the hook set, the loop entry runs it first and queues only the command.
    PlatMenuLoopHook = [] {
        loopHookCalls++;
        PlatMenu_Enable(101, false);         // the state is fixed before the choice
    };
    // The hook greys 101 before the choice is judged, so the choice is refused. The queue then
    // stays empty: the hook replaces the loop event, and a refused item sends no command.
    EXPECT_FALSE(PlatTest_ChooseMenu(101));
    EXPECT_EQ(loopHookCalls, 1);
    EXPECT_TRUE(Drain().empty());
}

TEST_F(MenuTest, GreyedHiddenOrMissingItemsCannotBeChosen)
{
    // The result tells whether the id was found, not the new state: greying 101 gives true, while
    // enabling the unknown 999 gives false.
    EXPECT_TRUE(PlatMenu_Enable(101, false));
    EXPECT_FALSE(PlatMenu_IsEnabled(101));
    EXPECT_FALSE(PlatTest_ChooseMenu(101));
    EXPECT_FALSE(PlatTest_ChooseMenu(999));
    EXPECT_FALSE(PlatMenu_Enable(999, true));
    PlatMenu_Attach(nullptr);                // "Hide Menu"
    EXPECT_FALSE(PlatMenu_IsAttached());
    EXPECT_FALSE(PlatTest_ChooseMenu(100));
    EXPECT_TRUE(PlatMenu_Enable(100, false)); // the hidden menu is still the menu
    PlatMenu_Attach(menu);
    // Item 100 was greyed while the bar was detached. It is still refused once the bar is back, so
    // the state belongs to the menu and not to its attachment.
    EXPECT_FALSE(PlatTest_ChooseMenu(100));
    Drain();
}

TEST_F(MenuTest, ChecksTextsAndTheShownLabel)
{
    EXPECT_TRUE(PlatMenu_Check(310, true));
    EXPECT_TRUE(PlatMenu_IsChecked(310));
    EXPECT_TRUE(PlatMenu_SetText(120, "Stop Sound Logging"));
    EXPECT_STREQ(PlatMenu_GetText(120), "Stop Sound Logging");
    char label[64], shortcut[16];
    // The tab splits the text in two: "E&xit\tF12" gives the label "Exit", without its mnemonic
    // mark, and the shortcut "F12".
    PlatMenu_DisplayText(PlatMenu_GetText(130), label, sizeof label, shortcut, sizeof shortcut);
    EXPECT_STREQ(label, "Exit");
    EXPECT_STREQ(shortcut, "F12");
    // A doubled ampersand stands for one literal character, while a single one only marks the
    // mnemonic and vanishes. A caller that wants no shortcut passes null and a size of 0.
    PlatMenu_DisplayText("Fish && &Chips", label, sizeof label, nullptr, 0);
    EXPECT_STREQ(label, "Fish & Chips");
    // A size of 8 leaves room for seven characters and the terminator, so the label is cut to "1.
    // /a/v". With no tab in the text, the shortcut is set to empty, which clears the "F12" left in
    // the buffer above.
    PlatMenu_DisplayText("&1. /a/very/long/name", label, 8, shortcut, sizeof shortcut);
    EXPECT_STREQ(label, "1. /a/v");
    EXPECT_STREQ(shortcut, "");
}

// The recent lists: a popup on item 102 rebuilt with new items; greyed when empty.
TEST_F(MenuTest, RecentPopupIsReplacedAndItsItemsAreCommands)
{
    const char *texts[] = {"&1. /games/b.nes", "&2. /games/a.nes"};
    const int ids[] = {600, 601};
    EXPECT_TRUE(PlatMenu_SetPopup(102, texts, ids, 2, false));
    const char *got[4];
    ASSERT_EQ(PlatTest_MenuPopupTexts(102, got, 4), 2);
    EXPECT_STREQ(got[0], "&1. /games/b.nes");
    EXPECT_FALSE(PlatTest_ChooseMenu(102)); // the owner opens its popup, sends nothing
    EXPECT_TRUE(PlatTest_ChooseMenu(601));
    std::vector<PlatEvent> events = Drain();
    ASSERT_FALSE(events.empty());
    // Only the last event is checked, because menu loop entries may be queued ahead of the
    // command.
    EXPECT_EQ(events.back().command.id, 601);

    // The count limits both parallel arrays: with 1, only text 0 and id 600 are used, so 601 no
    // longer names an item.
    EXPECT_TRUE(PlatMenu_SetPopup(102, texts, ids, 1, false));
    EXPECT_EQ(PlatTest_MenuPopupTexts(102, got, 4), 1);
    EXPECT_FALSE(PlatMenu_IsEnabled(601)); // gone with the old popup
    // An empty list may come with null arrays. Item 102 stays in the menu as the owner, but 600
    // went with the old popup and can't be chosen.
    EXPECT_TRUE(PlatMenu_SetPopup(102, nullptr, nullptr, 0, true));
    EXPECT_FALSE(PlatTest_ChooseMenu(600));
    EXPECT_FALSE(PlatMenu_SetPopup(103, texts, ids, 2, false)); // the template has no 103
    Drain();
}

TEST_F(MenuTest, KeyboardOpensAPopupByItsMnemonic)
{
    EXPECT_TRUE(PlatMenu_OpenByKey('c'));    // "&Config", case-blind
    EXPECT_TRUE(PlatMenu_OpenByKey(0));      // Alt alone: the first popup
    EXPECT_FALSE(PlatMenu_OpenByKey('z'));
    std::vector<PlatEvent> events = Drain();
    // Two of the three key presses opened a popup and queued one event each; the unmatched 'z'
    // added nothing.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, PLAT_EV_MENU_LOOP);
    PlatMenu_Attach(nullptr);
    EXPECT_FALSE(PlatMenu_OpenByKey('f'));   // no bar, no menu
}

TEST_F(MenuTest, MalformedTemplateIsRefused)
{
    // The popup is still open when the end marker comes, as PLAT_MENU_END_POPUP is left out.
    const PlatMenuItem unbalanced[] = {{PLAT_MENU_POPUP, 0, "&File"},
                                       {PLAT_MENU_ITEM, 1, "x"},
                                       {PLAT_MENU_END, 0, nullptr}};
    EXPECT_EQ(PlatMenu_Load(unbalanced), nullptr);
    EXPECT_TRUE(PlatMenu_IsEnabled(100));    // the loaded menu stays
}

TEST_F(MenuTest, ModalDialogHoldsTheMenu)
{
    const PlatControl ok[] = {{PLAT_CTL_BUTTON, 1, "OK", 0, 0, 60, 24, 0}};
    const PlatDlgTemplate tpl = {"ABOUT", "About", ok, 1, 100, 40};
    // The handler is registered before the dialog starts, since PlatDlg_RunModal returns only
    // after the dialog has ended. It tries the menu while the dialog is up, then clicks button 1,
    // which reaches the procedure below as a command and ends the dialog.
    PlatTest_OnModal("ABOUT", [](PlatDlg *d) {
        EXPECT_FALSE(PlatTest_ChooseMenu(100));
        PlatTest_Click(d, 1);
    });
    PlatDlg_RunModal(&tpl, [](PlatDlg *d, const PlatDlgEvent *e) -> intptr_t {
        if (e->kind == PLAT_DLG_COMMAND)
            PlatDlg_End(d, e->id);
        return 0;
    }, nullptr, nullptr);
    // The same choice that was refused inside the dialog works again once it has closed.
    EXPECT_TRUE(PlatTest_ChooseMenu(100));
    Drain();
}

// ---- Standard boxes ---------------------------------------------------------------------

class BoxTest : public testing::Test {
protected:
    void SetUp() override
    {
        PlatTest_Reset();
        // mkdtemp writes the unique name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/tolv_ui_boxes_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        existing = dir + "/game.nes";
        // Opening for writing and closing at once leaves an empty file; the tests need only its
        // existence.
        FILE *f = std::fopen(existing.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    void TearDown() override
    {
        // The file goes first, because rmdir removes only an empty directory.
        std::remove(existing.c_str());
        rmdir(dir.c_str());
    }
    std::string dir, existing;
};

TEST_F(BoxTest, MessageBoxDefaultsNeverBlock)
{
    // With no handler set, an OK box answers 1 and a Yes/No box answers 0, meaning No, so a test
    // never waits for a user.
    EXPECT_EQ(PlatUi_MessageBox("About Tolvane", "text", PLAT_MB_OK, PLAT_MB_ICON_INFO, false), 1);
    EXPECT_EQ(PlatUi_MessageBox("Exit Tolvane?", "q", PLAT_MB_YESNO, PLAT_MB_ICON_QUESTION, false),
              0);
    PlatTest_OnMessageBox([](const char *title, const char *, int, int) {
        return std::strcmp(title, "Exit Tolvane?") == 0;
    });
    EXPECT_EQ(PlatUi_MessageBox("Exit Tolvane?", "q", PLAT_MB_YESNO, PLAT_MB_ICON_QUESTION, false),
              1);
    // Boxes answered by default are counted too. The three have indexes 0 to 2, so index 1 is the
    // first exit question and index 3 gives null.
    ASSERT_EQ(PlatTest_MessageBoxCount(), 3);
    EXPECT_STREQ(PlatTest_MessageBoxAt(1)->title, "Exit Tolvane?");
    EXPECT_EQ(PlatTest_MessageBoxAt(3), nullptr);
}

TEST_F(BoxTest, FileDialogAppliesItsChecks)
{
    const PlatFileFilter filters[] = {{"Tolvane Movie File(*.qxm)", "*.qxm"},
                                      {"All files(*.*)", "*.*"}};
    // Zeroing the whole structure first leaves save and overwritePrompt off until the second half
    // of the test turns them on.
    PlatFileDlgSpec spec = {};
    spec.title = "Replay Movie from File";
    spec.filters = filters;
    spec.filterCount = 2;
    spec.defExt = "qxm";
    spec.initialDir = dir.c_str();
    spec.mustExist = true;

    char path[260] = "";
    EXPECT_FALSE(PlatUi_FileDialog(&spec, path, sizeof path)); // no answer: cancelled

    // The string is static so that the lambda below can read it without a capture; the test
    // changes it between calls to steer the dialog.
    static std::string answer;
    PlatTest_OnFileDialog([](const PlatFileDlgSpec *s, char *p, int max) {
        EXPECT_STREQ(s->title, "Replay Movie from File");
        std::snprintf(p, (size_t)max, "%s", answer.c_str());
        return true;
    });
    answer = dir + "/missing";
    EXPECT_FALSE(PlatUi_FileDialog(&spec, path, sizeof path)); // must exist (as missing.qxm)
    answer = existing;
    EXPECT_TRUE(PlatUi_FileDialog(&spec, path, sizeof path));
    EXPECT_EQ(std::string(path), existing);
    EXPECT_FALSE(PlatUi_FileDialog(&spec, path, 8)); // does not fit the caller's room

    // Saving: the default extension is added, and an existing file needs a Yes.
    spec.save = true;
    // A new name could not be saved while the file must exist, so this check is switched off.
    spec.mustExist = false;
    spec.overwritePrompt = true;
    answer = dir + "/new";
    EXPECT_TRUE(PlatUi_FileDialog(&spec, path, sizeof path));
    EXPECT_EQ(std::string(path), dir + "/new.qxm");
    // new.qxm does not exist yet, so no overwrite question was asked.
    EXPECT_EQ(PlatTest_MessageBoxCount(), 0);
    answer = existing;
    EXPECT_FALSE(PlatUi_FileDialog(&spec, path, sizeof path)); // the default answer is No
    EXPECT_EQ(PlatTest_MessageBoxCount(), 1);
    // The overwrite question goes through the ordinary message box, so this handler's 1 counts as
    // Yes and the choice refused just before is now accepted.
    PlatTest_OnMessageBox([](const char *, const char *, int, int) { return 1; });
    EXPECT_TRUE(PlatUi_FileDialog(&spec, path, sizeof path));
}

TEST_F(BoxTest, FolderBrowserAndCodecChoice)
{
    char path[256] = "";
    EXPECT_FALSE(PlatUi_BrowseFolder("Select Directory", path, sizeof path));
    static std::string answer;
    PlatTest_OnBrowseFolder([](const char *, char *p, int max) {
        std::snprintf(p, (size_t)max, "%s", answer.c_str());
        return true;
    });
    answer = dir + "/";
    EXPECT_TRUE(PlatUi_BrowseFolder("Select Directory", path, sizeof path));
    EXPECT_EQ(std::string(path), dir);       // no trailing separator
    answer = existing;                       // a file is no folder
    EXPECT_FALSE(PlatUi_BrowseFolder("Select Directory", path, sizeof path));

    int codec = -1;
    // As with the folder browser, no handler means the choice was cancelled.
    EXPECT_FALSE(PlatUi_ChooseVideoCodec(&codec));
    PlatTest_OnChooseCodec([](int *c) {
        *c = PLAT_CODEC_FULL_FRAMES;
        return true;
    });
    EXPECT_TRUE(PlatUi_ChooseVideoCodec(&codec));
    EXPECT_EQ(codec, PLAT_CODEC_FULL_FRAMES);
}

TEST(UiFilter, PatternListsMatchCaseBlind)
{
    struct Case {
        const char *patterns, *name;
        bool accepts;
    };
    // One matching pattern in the list is enough, but it must cover the whole name: "game.nes.bak"
    // has text left after "*.nes", and "game.qxm1" has two characters where "?" takes one. "*.*"
    // accepts even a name without a dot, and an empty list accepts nothing.
    const Case cases[] = {
        {"*.nes;*.nsf;*.fds;*.unf;*.zip;*.gz", "Game.NES", true},
        {"*.nes;*.nsf;*.fds;*.unf;*.zip;*.gz", "game.gz", true},
        {"*.nes;*.nsf", "game.nes.bak", false},
        {"*.qx?", "game.qx3", true},
        {"*.qx?", "game.qxm1", false},
        {"*.*", "README", true},
        {"", "a", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PlatUi_FilterAccepts(c.patterns, c.name), c.accepts)
            << c.patterns << " " << c.name;

    // The name has 8 characters, the extension with its dot adds 4 and the terminator 1: 13 bytes
    // fit in 16 here, but not in the 10 of the tight buffer below.
    char path[16] = "/d/movie";
    PlatUi_AddDefaultExt(path, sizeof path, "qxm");
    EXPECT_STREQ(path, "/d/movie.qxm");
    PlatUi_AddDefaultExt(path, sizeof path, "qxm"); // has one already
    EXPECT_STREQ(path, "/d/movie.qxm");
    char tight[10] = "/d/movie";
    PlatUi_AddDefaultExt(tight, sizeof tight, "qxm"); // would not fit: unchanged
    EXPECT_STREQ(tight, "/d/movie");
    char dotted[32] = "/a.b/movie";
    PlatUi_AddDefaultExt(dotted, sizeof dotted, "qxm"); // a dot in a folder does not count
    EXPECT_STREQ(dotted, "/a.b/movie.qxm");
}

} // namespace
