// The message log ring, its window and the error box, on the headless backend. The log
// is part of the front end (frontend/).
#include "frontend/msglog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/display.h"
#include "frontend/settings.h"
#include "platform/plat_test.h"
#include "platform/plat_ui.h"

namespace {

// The front end's own hooks, as the log starts with them.
bool (*const frontFullscreen)(void) = MsgLogFullscreenHook;
void (*const frontShowCursor)(bool) = MsgLogShowCursorHook;
void (*const frontModal)(const PlatDlgEvent *) = MsgLogModalHook;

class MsgLogTest : public testing::Test {
protected:
    void TearDown() override
    {
        MsgLogFullscreenHook = frontFullscreen;
        MsgLogShowCursorHook = frontShowCursor;
        MsgLogModalHook = frontModal;
    }
    void SetUp() override
    {
        PlatTest_Reset();
        for (char *&slot : messageLog.slots) {
            std::free(slot);
            slot = nullptr;
        }
        messageLog.count = 0;
        msgLogWindow = nullptr;
        MsgLogFullscreenHook = nullptr;
        MsgLogShowCursorHook = nullptr;
        MsgLogModalHook = nullptr;
    }

    static std::string WindowText()
    {
        std::vector<char> buf(MSGLOG_TEXT_MAX + 16);
        PlatCtl_GetText(msgLogWindow, 100, buf.data(), (int)buf.size());
        return buf.data();
    }
};

TEST_F(MsgLogTest, LineEndsBecomeCarriageReturnLineFeed)
{
    MsgLog_Message("a\nb");
    EXPECT_STREQ(messageLog.slots[0], "a\r\nb");
    MsgLog_Error("a\nb");
    EXPECT_STREQ(messageLog.slots[1], "a\r\nb\r\n");
    EXPECT_EQ(messageLog.count, 2);
}

TEST_F(MsgLogTest, ErrorShowsTopmostBoxTitledTolvaneError)
{
    MsgLog_Error("Bad thing.");
    ASSERT_EQ(PlatTest_MessageBoxCount(), 1);
    const PlatTestBox *box = PlatTest_MessageBoxAt(0);
    EXPECT_STREQ(box->title, "Tolvane Error");
    EXPECT_STREQ(box->text, "Bad thing.");
    EXPECT_EQ(box->buttons, PLAT_MB_OK);
    EXPECT_EQ(box->icon, PLAT_MB_ICON_ERROR);
    EXPECT_TRUE(box->topmost);
    MsgLog_Message("quiet\n");
    EXPECT_EQ(PlatTest_MessageBoxCount(), 1);
}

// In full screen the cursor shows while the box is up and hides again afterwards.
TEST_F(MsgLogTest, FullScreenShowsCursorOnlyDuringTheBox)
{
    static std::string trace;
    trace.clear();
    MsgLogFullscreenHook = [] { return true; };
    MsgLogShowCursorHook = [](bool show) { trace += show ? "show," : "hide,"; };
    PlatTest_OnMessageBox([](const char *, const char *, int, int) {
        trace += "box,";
        return 1;
    });
    MsgLog_Error("x");
    EXPECT_EQ(trace, "show,box,hide,");
    MsgLogFullscreenHook = [] { return false; };
    trace.clear();
    MsgLog_Error("y");
    EXPECT_EQ(trace, "box,");
}

// The same through the front end's own hooks: the "fs" setting and the display's cursor.
TEST_F(MsgLogTest, FrontEndHooksUseTheFullScreenSettingAndTheDisplayCursor)
{
    MsgLogFullscreenHook = frontFullscreen;
    MsgLogShowCursorHook = frontShowCursor;
    MsgLogModalHook = frontModal;
    int savedFullscreen = fullscreen, savedHidden = cursorHidden;
    static int hiddenDuringBox;
    PlatTest_OnMessageBox([](const char *, const char *, int, int) {
        hiddenDuringBox = cursorHidden;
        return 1;
    });
    fullscreen = 1;
    cursorHidden = -1;
    MsgLog_Error("full screen");
    EXPECT_EQ(hiddenDuringBox, 0);
    EXPECT_EQ(cursorHidden, -1);
    fullscreen = 0;
    MsgLog_Error("windowed");
    EXPECT_EQ(hiddenDuringBox, -1);          // windowed: the cursor is left alone
    fullscreen = savedFullscreen;
    cursorHidden = savedHidden;
    MsgLog_Show();                           // its events pass the sound's test harmlessly
    EXPECT_NE(msgLogWindow, nullptr);
}

TEST_F(MsgLogTest, SixtyFifthMessageReplacesTheFirst)
{
    for (int k = 1; k <= 65; k++)
        MsgLog_Message(("m" + std::to_string(k) + "\n").c_str());
    EXPECT_EQ(messageLog.count, 65);
    EXPECT_STREQ(messageLog.slots[0], "m65\r\n");
    MsgLog_Show();
    ASSERT_NE(msgLogWindow, nullptr);
    std::string expect;
    for (int k = 2; k <= 65; k++)
        expect += "m" + std::to_string(k) + "\r\n";
    EXPECT_EQ(WindowText(), expect);
}

TEST_F(MsgLogTest, WindowOpensOnceFollowsNewMessagesAndCloses)
{
    MsgLog_Message("first\n");
    MsgLog_Show();
    PlatDlg *window = msgLogWindow;
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(PlatDlg_GetTitle(window), "Message Log");
    MsgLog_Show();
    EXPECT_EQ(PlatTest_DialogCount(), 1);
    EXPECT_EQ(msgLogWindow, window);

    MsgLog_Message("second\n");
    EXPECT_EQ(WindowText(), "first\r\nsecond\r\n");
    // Scrolled down by 200 lines: the last line of the text is the first shown.
    EXPECT_EQ(PlatCtl_FirstVisibleLine(window, 100), 2);

    EXPECT_TRUE(PlatTest_Click(window, 1));
    EXPECT_EQ(msgLogWindow, nullptr);
    EXPECT_EQ(PlatTest_DialogCount(), 0);
    MsgLog_Message("third\n");               // nothing to refresh

    MsgLog_Show();                           // again, with the current contents
    ASSERT_NE(msgLogWindow, nullptr);
    EXPECT_EQ(WindowText(), "first\r\nsecond\r\nthird\r\n");
    EXPECT_TRUE(PlatTest_CloseBox(msgLogWindow)); // the close box closes it too
    EXPECT_EQ(msgLogWindow, nullptr);

    MsgLog_Show();
    PlatTest_Reset();                        // the window goes, and its handle with it
    EXPECT_EQ(msgLogWindow, nullptr);
}

// 64 messages of 2,000 bytes need 128,000 bytes: the text keeps the newest whole
// messages that fit, never more than the buffer.
TEST_F(MsgLogTest, JoinedTextIsCutAtTheBufferWithTheNewestKept)
{
    for (int k = 0; k < 64; k++) {
        std::string text(1998, (char)('A' + k % 26));
        MsgLog_Add(text.c_str(), 1);
    }
    std::vector<char> out(MSGLOG_TEXT_MAX + 1, '#');
    int n = MsgLog_Join(out.data());
    EXPECT_LE(n, MSGLOG_TEXT_MAX - 1);
    EXPECT_EQ(out[(size_t)n], 0);
    EXPECT_EQ(out[MSGLOG_TEXT_MAX], '#');    // nothing written past the buffer
    EXPECT_EQ(n % 2000, 0);                  // whole messages only
    EXPECT_EQ(n, 32 * 2000);
    EXPECT_EQ(out[(size_t)n - 3], (char)('A' + 63 % 26));
    EXPECT_EQ(out[0], (char)('A' + 32 % 26));

    // One message longer than the buffer on its own keeps its end.
    std::string huge(MSGLOG_TEXT_MAX + 500, 'x');
    huge.back() = 'z';
    MsgLog_Message(huge.c_str());
    n = MsgLog_Join(out.data());
    EXPECT_EQ(n, MSGLOG_TEXT_MAX - 1);
    EXPECT_EQ(out[(size_t)n - 1], 'z');
    MsgLog_Show();
    EXPECT_EQ(WindowText().size(), (size_t)MSGLOG_TEXT_MAX - 1);
}

TEST_F(MsgLogTest, EveryWindowEventPassesTheModalHookFirst)
{
    static int seen;
    seen = 0;
    MsgLogModalHook = [](const PlatDlgEvent *) { seen++; };
    MsgLog_Show();
    EXPECT_GE(seen, 1);                      // the opening
    int before = seen;
    PlatTest_Click(msgLogWindow, 1);
    EXPECT_GT(seen, before);
}

} // namespace
