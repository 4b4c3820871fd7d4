// Dialogs and controls kept as data, driven by id through the headless backend.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/plat_dlg.h"
#include "platform/plat_sys.h"
#include "platform/plat_test.h"
#include "platform/ui_internal.h"

namespace {

// clang-format off
const PlatControl SettingsControls[] = {
    // kind             id   text                 x    y    w    h   style
    { PLAT_CTL_CHECK,    101, "Throttle",          8,   8, 200,  20, 0 },
    { PLAT_CTL_RADIO,    110, "One",               8,  30, 60,  20, PLAT_CS_GROUP },
    { PLAT_CTL_RADIO,    111, "Two",              70,  30, 60,  20, 0 },
    { PLAT_CTL_RADIO,    112, "Three",           130,  30, 60,  20, 0 },
    { PLAT_CTL_RADIO,    120, "Value increased.",  8,  52, 150, 20, PLAT_CS_GROUP },
    { PLAT_CTL_RADIO,    121, "Value decreased.",  8,  74, 150, 20, 0 },
    { PLAT_CTL_SCROLLBAR,120, "",                220,   8, 16, 120, PLAT_CS_VERT },
    { PLAT_CTL_EDIT,     200, "",                  8,  96, 80,  20, 0 },
    { PLAT_CTL_EDIT,     201, "",                 90,  96, 80,  20, PLAT_CS_NUMBER },
    { PLAT_CTL_COMBO,    300, "",                  8, 120, 120, 20, 0 },
    { PLAT_CTL_LISTBOX,  301, "",                  8, 144, 120, 60, 0 },
    { PLAT_CTL_TRACKBAR, 400, "",                  8, 206, 200, 24, 0 },
    { PLAT_CTL_BUTTON,   500, "Greyed",            8, 232, 60,  24, PLAT_CS_DISABLED },
    { PLAT_CTL_BUTTON,   1,   "Close",           150, 232, 60,  24, PLAT_CS_DEFAULT },
};
// clang-format on
const PlatDlgTemplate SettingsTemplate = {
    "SETTINGS", "Settings", SettingsControls,
    (int)(sizeof SettingsControls / sizeof SettingsControls[0]), 260, 260};

// Every event the procedure saw, as short text.
std::vector<std::string> trace;
// Counts the timer events that reach SettingsProc, over all dialogs that use it. It is kept apart
// from the trace, which tests clear midway.
int timerFires;

// Tests compare these strings exactly, so a change of wording here breaks their expected traces.
// Numbers are printed in decimal: a posted 0x1D shows up as 29.
std::string Describe(const PlatDlgEvent *e)
{
    switch (e->kind) {
    case PLAT_DLG_INIT: return "init";
    case PLAT_DLG_COMMAND: return "cmd " + std::to_string(e->id) + "/" + std::to_string(e->code);
    case PLAT_DLG_SCROLL:
        return "scroll " + std::to_string(e->id) + "/" + std::to_string(e->code) + "@" +
               std::to_string(e->pos);
    case PLAT_DLG_TIMER: return "timer " + std::to_string(e->id);
    case PLAT_DLG_USER: return "user " + std::to_string(e->code) + ":" + std::to_string(e->wparam);
    case PLAT_DLG_CLOSE: return "close";
    case PLAT_DLG_DESTROY: return "destroy";
    case PLAT_DLG_KEY: return "key " + std::to_string(e->code);
    default: return "other";
    }
}

// A settings dialog: Close (1) or Cancel (2) ends it with the id; the close box is left
// to the default (Cancel).
intptr_t SettingsProc(PlatDlg *dlg, const PlatDlgEvent *e)
{
    // Recorded before anything is acted on, so a command that ends the dialog stands in the trace
    // ahead of the destroy it causes.
    trace.push_back(Describe(e));
    if (e->kind == PLAT_DLG_TIMER)
        timerFires++;
    // Close gives 100 with box 101 clear and 101 with it checked, while Cancel gives 2, so the
    // result alone tells how the dialog ended and what the box held.
    if (e->kind == PLAT_DLG_COMMAND && (e->id == 1 || e->id == 2))
        PlatDlg_End(dlg, e->id == 1 ? 100 + PlatCtl_GetCheck(dlg, 101) : 2);
    // Zero leaves the event to the default handling, which is what turns an unanswered close box
    // into Cancel.
    return 0;
}

class DialogTest : public testing::Test {
protected:
    // The trace and the counter are globals shared by all tests, so what one test leaves behind
    // would spoil the next one's expectations. No window or graphics are opened, as dialogs run
    // here without them.
    void SetUp() override
    {
        PlatTest_Reset();
        trace.clear();
        timerFires = 0;
    }
};

TEST_F(DialogTest, ModalScriptClicksAndTheResultComesBack)
{
    // The script is registered under the template's name before the dialog exists. It runs inside
    // PlatDlg_RunModal, after the init event, and takes the place of the user.
    PlatTest_OnModal("SETTINGS", [](PlatDlg *d) {
        EXPECT_STREQ(PlatDlg_GetTitle(d), "Settings");
        EXPECT_TRUE(PlatTest_Click(d, 101));
        EXPECT_TRUE(PlatTest_Click(d, 1));
    });
    // The click on 101 has checked the box by itself, since the procedure does nothing for that
    // id, so the result is 100 + 1.
    EXPECT_EQ(PlatDlg_RunModal(&SettingsTemplate, SettingsProc, nullptr, nullptr), 101);
    std::vector<std::string> expect = {"init", "cmd 101/0", "cmd 1/0", "destroy"};
    EXPECT_EQ(trace, expect);
    EXPECT_EQ(PlatTest_DialogCount(), 0);
}

TEST_F(DialogTest, UnhandledCloseBoxBecomesCancel)
{
    PlatTest_OnModal("SETTINGS", [](PlatDlg *d) { EXPECT_TRUE(PlatTest_CloseBox(d)); });
    EXPECT_EQ(PlatDlg_RunModal(&SettingsTemplate, SettingsProc, nullptr, nullptr), 2);
    // The template has no control with id 2. The command is made up by the default handling after
    // the procedure returned 0 for the close event.
    std::vector<std::string> expect = {"init", "close", "cmd 2/0", "destroy"};
    EXPECT_EQ(trace, expect);
}

// A script that leaves the dialog open cannot hang a test: it gets the close box.
TEST_F(DialogTest, ModalWithoutScriptIsClosedNotLeftHanging)
{
    // 2 is the procedure's answer to Cancel, so the dialog ended through its normal path and was
    // not torn down from outside.
    EXPECT_EQ(PlatDlg_RunModal(&SettingsTemplate, SettingsProc, nullptr, nullptr), 2);
}

TEST_F(DialogTest, GreyedControlsAndOwnersTakeNoInput)
{
    PlatDlg *d = PlatDlg_CreateModeless(&SettingsTemplate, SettingsProc, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(PlatTest_Click(d, 500));    // disabled by its style
    // The style only sets the starting state; a control can be enabled later at run time.
    PlatCtl_Enable(d, 500, true);
    EXPECT_TRUE(PlatTest_Click(d, 500));
    PlatCtl_Enable(d, 101, false);
    EXPECT_FALSE(PlatTest_Click(d, 101));
    EXPECT_FALSE(PlatTest_Click(d, 999));    // no such control
    EXPECT_FALSE(PlatTest_Click(d, 200));    // an edit field is not clicked

    // While a modal dialog owned by it runs, the owner takes nothing.
    PlatTest_OnModal("SETTINGS", [d](PlatDlg *child) {
        EXPECT_FALSE(PlatTest_Click(d, 500));
        EXPECT_TRUE(PlatTest_Click(child, 1));
    });
    // Passing d as the owner is what blocks it. The block ends with the modal dialog, as the click
    // on the next line shows.
    PlatDlg_RunModal(&SettingsTemplate, SettingsProc, d, nullptr);
    EXPECT_TRUE(PlatTest_Click(d, 500));
    // Disabling the dialog as a whole stops input even to control 500, which is itself still
    // enabled.
    PlatDlg_Enable(d, false);
    EXPECT_FALSE(PlatTest_Click(d, 500));
    PlatDlg_Destroy(d);
    // A handle may still be asked about after its dialog is destroyed.
    EXPECT_FALSE(PlatDlg_IsAlive(d));
}

TEST_F(DialogTest, RadioGroupsAndTheRepeatedId)
{
    PlatDlg *d = PlatDlg_CreateModeless(&SettingsTemplate, SettingsProc, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    // Takes the first and last id of the range and then the one to check.
    PlatCtl_CheckRadio(d, 110, 112, 111);
    EXPECT_TRUE(PlatCtl_GetCheck(d, 111));
    // A group runs from a control with PLAT_CS_GROUP up to the next control that has it, so 110 to
    // 112 belong together and 120 starts a new group.
    EXPECT_TRUE(PlatTest_Click(d, 112));     // clicking moves the check within the group
    EXPECT_FALSE(PlatCtl_GetCheck(d, 111));
    EXPECT_TRUE(PlatCtl_GetCheck(d, 112));
    EXPECT_TRUE(PlatTest_Click(d, 120));     // another group: the first one keeps its check
    EXPECT_TRUE(PlatCtl_GetCheck(d, 112));
    EXPECT_TRUE(PlatCtl_GetCheck(d, 120));

    // Id 120 is both a radio button and a scroll bar: each call finds its own kind.
    PlatRange_Set(d, 120, 0, 255, 16);
    PlatRange_SetPos(d, 120, 300);
    // 255 - 16 + 1 = 240, so the 300 asked for is cut to 240.
    EXPECT_EQ(PlatRange_GetPos(d, 120), 240); // kept within max - page + 1
    EXPECT_TRUE(PlatCtl_GetCheck(d, 120));
    trace.clear();
    // The backend moves the position by one page, 240 - 16 = 224, before the procedure hears of
    // it, so the event already carries the new value.
    EXPECT_TRUE(PlatTest_Scroll(d, 120, PLAT_SB_PAGEUP, 0));
    EXPECT_EQ(PlatRange_GetPos(d, 120), 224);
    EXPECT_TRUE(PlatTest_Scroll(d, 120, PLAT_SB_THUMBTRACK, 40000));
    // 40000 does not fit a signed 16-bit value and arrives as 40000 - 65536 = -25536.
    std::vector<std::string> expect = {"scroll 120/2@224", "scroll 120/5@-25536"};
    EXPECT_EQ(trace, expect);                // the thumb position travels as 16 bits
    PlatDlg_Destroy(d);
}

TEST_F(DialogTest, EditFieldsLimitTypingAndScanNumbers)
{
    PlatDlg *d = PlatDlg_CreateModeless(&SettingsTemplate, SettingsProc, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    PlatCtl_LimitText(d, 200, 3);
    trace.clear();
    // Typing past the limit still counts as accepted: the first three characters stay and the rest
    // are dropped.
    EXPECT_TRUE(PlatTest_Type(d, 200, "12345"));
    char buf[16];
    EXPECT_EQ(PlatCtl_GetText(d, 200, buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "123");
    // The whole text brings one change notice, not one for each character.
    EXPECT_EQ(trace, std::vector<std::string>{"cmd 200/5"});
    // Room for 2 means one character and the terminator. The return value is the number of
    // characters copied, not the length of the field.
    EXPECT_EQ(PlatCtl_GetText(d, 200, buf, 2), 1); // cut to the room given
    EXPECT_STREQ(buf, "1");
    EXPECT_FALSE(PlatTest_Type(d, 201, "12a")); // a number field takes digits only

    // One text and what each of the four readers must make of it. Only the unsigned reader reports
    // failure; the scanners give 0 when they find no number.
    struct Case {
        const char *text;
        unsigned uint;
        bool uintOk;
        int scanInt;
        unsigned hex4;
        double dbl;
    };
    // The unsigned reader skips leading blanks but wants the whole rest to be a number in range:
    // "1.5" and "99999999999" give 0 and false. The scanners stop at the first character that does
    // not fit, so "1.5" scans as 1. The hex scanner turns "-5" into the unsigned form of minus
    // five, 0xFFFFFFFB.
    const Case cases[] = {
        {"4660", 4660, true, 4660, 0x4660, 4660},
        {"  12", 12, true, 12, 0x12, 12},
        {"c0de1", 0, false, 0, 0xC0DE, 0},   // "%4x" reads four digits
        {"-5", 0, false, -5, 0xFFFFFFFB, -5}, // as the scanner reads a sign
        {"1.5", 0, false, 1, 1, 1.5},
        {"", 0, false, 0, 0, 0},
        {"99999999999", 0, false, INT32_MAX, 0x9999, 99999999999.0}, // saturates
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        PlatCtl_SetText(d, 200, c.text);     // set by the program: not cut by the limit
        // Starts as true, so a failing read passes only if it really writes false.
        bool ok = true;
        EXPECT_EQ(PlatCtl_GetUInt(d, 200, &ok), c.uint);
        EXPECT_EQ(ok, c.uintOk);
        EXPECT_EQ(PlatCtl_ScanInt(d, 200), c.scanInt);
        EXPECT_EQ(PlatCtl_ScanHex(d, 200, 4), c.hex4);
        EXPECT_DOUBLE_EQ(PlatCtl_ScanDouble(d, 200), c.dbl);
    }
    // The program's own change of a single-line field is reported too.
    trace.clear();
    PlatCtl_SetText(d, 200, "x");
    EXPECT_EQ(trace, std::vector<std::string>{"cmd 200/5"});
    PlatDlg_Destroy(d);
}

TEST_F(DialogTest, ListsComboOrderAndPrefixSearch)
{
    PlatDlg *d = PlatDlg_CreateModeless(&SettingsTemplate, SettingsProc, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    for (const char *s : {"Start", "Reset", "Now", "Browse..."})
        PlatList_Add(d, 300, s);
    // The entry goes in before "Browse...", which moves from index 3 to 4.
    EXPECT_EQ(PlatList_Insert(d, 300, 3, "game.qxs"), 3);
    EXPECT_STREQ(PlatList_GetText(d, 300, 4), "Browse...");
    // A start of -1 searches from the top, and case is ignored.
    EXPECT_EQ(PlatList_FindPrefix(d, 300, -1, "GAME"), 3);
    // The search begins after the given index and comes back round to it last, so a sole match
    // finds itself.
    EXPECT_EQ(PlatList_FindPrefix(d, 300, 3, "game"), 3); // wraps to itself
    EXPECT_EQ(PlatList_FindPrefix(d, 300, -1, "nope"), -1);
    PlatList_SetSel(d, 300, 1);
    PlatList_Delete(d, 300, 0);              // the selection follows its entry
    // "Reset" was selected at index 1 and slides to 0 when "Start" goes. Keeping the bare number
    // would have selected "Now".
    EXPECT_EQ(PlatList_GetSel(d, 300), 0);
    // An index past the end gives an empty string, not null, so callers can use the result
    // directly.
    EXPECT_STREQ(PlatList_GetText(d, 300, 9), "");

    trace.clear();
    // Four entries are left, so 3 is the last valid index. Asking for the close-up plays the whole
    // sequence a user would cause, not just the final notice.
    EXPECT_TRUE(PlatTest_Select(d, 300, 3, PLAT_N_CLOSEUP));
    std::vector<std::string> expect = {"cmd 300/2", "cmd 300/3", "cmd 300/4"};
    EXPECT_EQ(trace, expect);                // change, choice, close-up
    EXPECT_FALSE(PlatTest_Select(d, 300, 9, PLAT_N_SELCHANGE));

    PlatList_Add(d, 301, "a");
    PlatList_Add(d, 301, "b");
    PlatList_SetData(d, 301, 1, 77);
    trace.clear();
    EXPECT_TRUE(PlatTest_Select(d, 301, 1, PLAT_N_DBLCLK));
    // A double click first selects the entry, so the change notice comes before it and a handler
    // can rely on the selection.
    expect = {"cmd 301/2", "cmd 301/1"};
    EXPECT_EQ(trace, expect);
    EXPECT_EQ(PlatList_GetData(d, 301, PlatList_GetSel(d, 301)), 77);
    PlatDlg_Destroy(d);
}

TEST_F(DialogTest, ListViewRowsCellsAndActivation)
{
    // The control array and the template are locals that stay in place until after the dialog is
    // destroyed.
    const PlatControl controls[] = {{PLAT_CTL_LISTVIEW, 1003, "", 0, 0, 300, 200, 0}};
    const PlatDlgTemplate tpl = {"MAPINPUT", "Hotkeys", controls, 1, 300, 200};
    PlatDlg *d = PlatDlg_CreateModeless(&tpl, SettingsProc, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    const char *names[] = {"Type", "Command", "Input"};
    // The third column starts at width 0 and gets its real width from PlatLv_AutoSize.
    const int widths[] = {40, 180, 0};
    PlatLv_SetColumns(d, 1003, names, widths, 3);
    const char *row0[] = {"Misc.", "Reset", "Ctrl + R"};
    const char *row1[] = {"Misc.", "Pause", "Pause"};
    // Returns the index of the new row. The last argument is a number kept with the row, read back
    // later through PlatLv_RowData.
    EXPECT_EQ(PlatLv_AddRow(d, 1003, row0, 3, 1), 0);
    EXPECT_EQ(PlatLv_AddRow(d, 1003, row1, 3, 2), 1);
    PlatLv_AutoSize(d, 1003, 2);
    // Only a lower bound, half of the 40 given to column 0, since the exact width depends on how
    // text is measured.
    EXPECT_GT(PlatLv_ColumnWidth(d, 1003, 2), PlatLv_ColumnWidth(d, 1003, 0) / 2);
    trace.clear();
    EXPECT_TRUE(PlatTest_Select(d, 1003, 1, PLAT_N_ITEMACTIVATE));
    // Activation sends a single event here, with no separate selection notice as the list box has,
    // yet the row is selected by the time it is read.
    EXPECT_EQ(trace, std::vector<std::string>{"cmd 1003/7"});
    EXPECT_EQ(PlatLv_RowData(d, 1003, PlatLv_GetSel(d, 1003)), 2);
    PlatLv_SetCell(d, 1003, 1, 2, "F12");
    EXPECT_STREQ(PlatLv_GetCell(d, 1003, 1, 2), "F12");
    EXPECT_STREQ(PlatLv_GetCell(d, 1003, 5, 2), "");
    PlatLv_Clear(d, 1003);
    EXPECT_EQ(PlatLv_RowCount(d, 1003), 0);
    PlatDlg_Destroy(d);
}

TEST_F(DialogTest, TimersFollowTheVirtualClockAndPostsArriveAfterTheFrame)
{
    PlatDlg *d = PlatDlg_CreateModeless(&SettingsTemplate, SettingsProc, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    PlatDlg_SetTimer(d, 666, 25);
    // A loop waiting for events waits no longer than the timer's next firing.
    EXPECT_EQ(Ui_MsUntilTimer(PlatTime_Ticks(), 100), 25);
    // The answer is the smaller of the time left and the caller's own limit: with 25 ms to go, a
    // limit of 10 wins.
    EXPECT_EQ(Ui_MsUntilTimer(PlatTime_Ticks(), 10), 10);
    EXPECT_EQ(Ui_MsUntilTimer(PlatTime_Ticks() + 40, 100), 0);   // overdue
    PlatEvent ev;
    // The clock is advanced in microseconds while timers count milliseconds: this is 10 ms of the
    // 25. The next step brings the total to 30 ms and the timer fires once.
    PlatTest_Advance(10000);
    // Timers fire from the event pump, so advancing the clock alone runs no procedure.
    Plat_PollEvent(&ev);
    EXPECT_EQ(timerFires, 0);
    PlatTest_Advance(20000);
    Plat_PollEvent(&ev);
    EXPECT_EQ(timerFires, 1);
    // Fires the timer by hand, whatever the clock says, but only while it is set.
    EXPECT_TRUE(PlatTest_Tick(d, 666));
    EXPECT_EQ(timerFires, 2);
    PlatDlg_KillTimer(d, 666);
    // With no timer left, the caller's limit comes back unchanged.
    EXPECT_EQ(Ui_MsUntilTimer(PlatTime_Ticks(), 100), 100);
    EXPECT_FALSE(PlatTest_Tick(d, 666));     // a timer nobody set cannot fire
    PlatTest_Advance(100000);
    Plat_PollEvent(&ev);
    EXPECT_EQ(timerFires, 2);

    // Posts from another thread wait for the UI thread's next frame.
    trace.clear();
    std::thread poster([d] { PlatDlg_Post(d, 666, 0x1D); });
    // Joining first means the post has certainly been made, so an empty trace shows that it is
    // waiting and not merely late.
    poster.join();
    EXPECT_TRUE(trace.empty());
    PlatTest_PumpDialogs();
    EXPECT_EQ(trace, std::vector<std::string>{"user 666:29"});
    PlatDlg_Destroy(d);
}

// A procedure may destroy its own dialog while handling an event, and open a modal
// dialog from any event.
intptr_t SelfDestroyProc(PlatDlg *dlg, const PlatDlgEvent *e)
{
    trace.push_back(Describe(e));
    if (e->kind == PLAT_DLG_COMMAND && e->id == 500) {
        // The script is set just before the modal dialog that uses it. The child's events go to
        // SettingsProc, which writes to the same trace.
        PlatTest_OnModal("SETTINGS", [](PlatDlg *child) { PlatTest_Click(child, 1); });
        // Runs a nested loop inside this handler and returns once the child is gone, so the owner
        // is destroyed only after its modal dialog has ended.
        PlatDlg_RunModal(&SettingsTemplate, SettingsProc, dlg, nullptr);
        PlatDlg_Destroy(dlg);
        PlatCtl_SetText(dlg, 200, "after");  // a dead handle is ignored
    }
    return 0;
}

TEST_F(DialogTest, ProcedureOpensModalThenDestroysItself)
{
    PlatDlg *d = PlatDlg_CreateModeless(&SettingsTemplate, SelfDestroyProc, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    PlatCtl_Enable(d, 500, true);
    // The click reports success although the dialog no longer exists when it returns: the backend
    // must not touch the dialog after the procedure has destroyed it.
    EXPECT_TRUE(PlatTest_Click(d, 500));
    EXPECT_FALSE(PlatDlg_IsAlive(d));
    EXPECT_EQ(PlatTest_DialogCount(), 0);
    // The child's own destroy came earlier, so this last one belongs to the outer dialog.
    EXPECT_EQ(trace.back(), "destroy");
}

TEST_F(DialogTest, DestroyingAnOwnerTakesItsDialogsWithIt)
{
    PlatDlg *owner = PlatDlg_CreateModeless(&SettingsTemplate, SettingsProc, nullptr, nullptr);
    PlatDlg *child = PlatDlg_CreateModeless(&SettingsTemplate, SettingsProc, owner, nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(PlatTest_Click(owner, 101)); // a modeless child does not grey its owner
    // Both dialogs use the same template name; the search gives the one created later.
    EXPECT_EQ(PlatTest_FindDialog("SETTINGS"), child);
    PlatDlg_Destroy(owner);
    EXPECT_FALSE(PlatDlg_IsAlive(child));
    EXPECT_EQ(PlatTest_DialogCount(), 0);
}

TEST_F(DialogTest, CanvasKeepsOnePicturePerPlace)
{
    const PlatControl controls[] = {{PLAT_CTL_CANVAS, 1, "", 0, 0, 530, 400, 0}};
    const PlatDlgTemplate tpl = {"PPUVIEW", "PPU Viewer", controls, 1, 530, 400};
    PlatDlg *d = PlatDlg_CreateModeless(&tpl, SettingsProc, nullptr, nullptr);
    // Three bytes a pixel, each buffer filled with its own value, so one byte is enough to tell
    // the pictures apart.
    std::vector<uint8_t> left(128 * 128 * 3, 1), right(128 * 128 * 3, 2);
    PlatCanvas_Draw(d, 1, left.data(), 128, 128, 10, 15, 2);
    // At scale 2 the first picture covers 128 * 2 = 256 pixels from x = 10, up to 265, so this one
    // starts clear of it.
    PlatCanvas_Draw(d, 1, right.data(), 128, 128, 267, 15, 2);
    int w = 0, h = 0, scale = 0;
    // Pictures are looked up by the exact position they were drawn at. The size that comes back is
    // that of the source, before scaling.
    const uint8_t *p = PlatTest_CanvasPicture(d, 1, 267, 15, &w, &h, &scale);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 2);
    EXPECT_EQ(w, 128);
    EXPECT_EQ(scale, 2);
    // The size and scale pointers may be null when only the pixels matter.
    EXPECT_EQ(PlatTest_CanvasPicture(d, 1, 10, 15, nullptr, nullptr, nullptr)[0], 1);
    EXPECT_EQ(PlatTest_CanvasPicture(d, 1, 0, 0, nullptr, nullptr, nullptr), nullptr);
    PlatDlg_Destroy(d);
}

// A capture window over a disabled owner, run by its own loop until it destroys
// itself: the keys reach it as KEY events, the fourth different key ends it.
std::vector<int> captured;
intptr_t CaptureProc(PlatDlg *dlg, const PlatDlgEvent *e)
{
    if (e->kind == PLAT_DLG_KEY) {
        captured.push_back(e->code);
        // Tests for exactly four, so captured must be empty when a run begins; leftovers from an
        // earlier run would end the dialog too soon or not at all.
        if (captured.size() == 4)
            PlatDlg_Destroy(dlg);
    }
    return 0;
}

TEST_F(DialogTest, ModelessLoopRunsUntilTheDialogIsGone)
{
    const PlatControl controls[] = {{PLAT_CTL_STATIC, 100, "", 0, 0, 200, 20, 0},
                                    {PLAT_CTL_BUTTON, 200, "Clear", 0, 30, 60, 24, 0},
                                    {PLAT_CTL_BUTTON, 201, "Close", 70, 30, 60, 24, 0}};
    const PlatDlgTemplate tpl = {"DWBDIALOG", "DWB!", controls, 3, 200, 60};
    PlatDlg *grid = PlatDlg_CreateModeless(&SettingsTemplate, SettingsProc, nullptr, nullptr);
    PlatDlg *capture = PlatDlg_CreateModeless(&tpl, CaptureProc, grid, nullptr);
    ASSERT_NE(capture, nullptr);
    // A modeless child does not block its owner, so the owner is disabled by hand here and must be
    // enabled again by hand afterwards.
    PlatDlg_Enable(grid, false);
    captured.clear();
    // The script is found by template name for this loop too, although the dialog is modeless.
    PlatTest_OnModal("DWBDIALOG", [grid](PlatDlg *d) {
        EXPECT_FALSE(PlatTest_Click(grid, 101));
        // Five keys are sent and the fourth destroys the window. The fifth goes to a dead handle
        // and must add nothing to captured.
        for (int dik : {0x2C, 0xC8, 0x1E, 0x1F, 0x20})
            PlatTest_DlgKey(d, dik);        // the last finds the window gone
    });
    PlatDlg_RunUntilGone(capture);
    EXPECT_FALSE(PlatDlg_IsAlive(capture));
    EXPECT_EQ(captured, (std::vector<int>{0x2C, 0xC8, 0x1E, 0x1F}));
    PlatDlg_Enable(grid, true);
    EXPECT_TRUE(PlatTest_Click(grid, 101));
    PlatDlg_Destroy(grid);
}

} // namespace
