// The keyboard views (held, repeat, pulse), the Pause key and the foreground rule.
#include <gtest/gtest.h>

#include <vector>

#include "core/host.h"
#include "frontend/keyboard_joysticks.h"
#include "platform/plat.h"
#include "platform/plat_input.h"
#include "platform/plat_test.h"
#include "platform/plat_ui.h"

class KeyboardViewsTest : public testing::Test {
protected:
    void SetUp() override
    {
        PlatTest_Reset();
        Host_InstallHeadless();
        ASSERT_TRUE(PlatWin_Create("Tolvane", 256, 240));
        Kbd_Shutdown();
        keyboardViews = KeyboardViews{};
        ASSERT_EQ(Kbd_Init(), 1);
    }
    void TearDown() override
    {
        Kbd_Shutdown();
        PlatWin_Destroy();
    }

    // Polls `polls` times with the key held and returns what one view read each time.
    std::vector<int> Hold(int dik, int polls, const uint8_t *view)
    {
        std::vector<int> seen;
        PlatTest_Key(dik, true);
        for (int i = 0; i < polls; i++) {
            Kbd_Poll();
            seen.push_back(view[dik]);
        }
        return seen;
    }
};

TEST_F(KeyboardViewsTest, RepeatViewReadsTheFirst23PollsThenEverySecondOne)
{
    std::vector<int> seen = Hold(0x1E, 30, Kbd_GetRepeatView());
    for (int poll = 1; poll <= 30; poll++) {
        bool expectOn = poll <= 23 || poll % 2 == 0;
        EXPECT_EQ(seen[poll - 1] != 0, expectOn) << "poll " << poll;
    }
}

TEST_F(KeyboardViewsTest, PulseViewCountsFourPollsOncePerPress)
{
    std::vector<int> seen = Hold(0x1E, 10, Kbd_GetPulseView());
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 0, 0, 0, 0, 0, 0}));
    PlatTest_Key(0x1E, false);
    Kbd_Poll();
    EXPECT_EQ(Kbd_GetPulseView()[0x1E], 0);
    EXPECT_EQ(Kbd_GetHeldView()[0x1E], 0);
    seen = Hold(0x1E, 2, Kbd_GetPulseView());
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST_F(KeyboardViewsTest, HeldCounterSaturatesAlternating254And255)
{
    std::vector<int> seen = Hold(0x1E, 300, Kbd_GetHeldView());
    EXPECT_EQ(seen[0], 1);
    EXPECT_EQ(seen[254], 255);
    for (int i = 255; i < 300; i++)
        EXPECT_EQ(seen[i], (i % 2) ? 254 : 255) << "poll " << i + 1;
}

TEST_F(KeyboardViewsTest, PauseTappedBetweenPollsReadsAsHeld)
{
    PlatTest_Key(PLAT_DIK_PAUSE, true);
    PlatTest_Key(PLAT_DIK_PAUSE, false);
    Kbd_Poll();
    EXPECT_EQ(Kbd_GetHeldView()[PLAT_DIK_PAUSE], 1);
    EXPECT_EQ(Kbd_GetPulseView()[PLAT_DIK_PAUSE], 1);
    Kbd_Poll();
    EXPECT_EQ(Kbd_GetHeldView()[PLAT_DIK_PAUSE], 0);
}

// A dialog's text field takes the keys: nothing typed reaches the views, the repeat view
// goes quiet, and the keyboard reads again once the field lets go.
TEST_F(KeyboardViewsTest, TypingInADialogPressesNothing)
{
    PlatTest_SetTextInput(true);
    PlatTest_Key(0x1E, true);
    Kbd_Poll();
    EXPECT_EQ(Kbd_GetHeldView()[0x1E], 0);
    EXPECT_EQ(Kbd_GetRepeatView()[0x1E], 0);
    PlatTest_Key(0x1E, false);
    PlatTest_SetTextInput(false);
    PlatTest_Key(0x1F, true);
    Kbd_Poll();
    EXPECT_EQ(Kbd_GetHeldView()[0x1F], 1);
    EXPECT_EQ(Kbd_GetHeldView()[0x1E], 0);
}

TEST_F(KeyboardViewsTest, ReadFailuresKeepHeldAndClearRepeat)
{
    PlatTest_Key(0x1E, true);
    Kbd_Poll();
    Kbd_Poll();
    PlatTest_FailNext(PLAT_OP_KEY_READ, PLAT_LOST);
    Kbd_Poll();
    EXPECT_EQ(Kbd_GetHeldView()[0x1E], 2);
    EXPECT_EQ(Kbd_GetRepeatView()[0x1E], 0);
    Kbd_Poll();                              // acquired again after the loss
    EXPECT_EQ(Kbd_GetHeldView()[0x1E], 3);
}

TEST(KeyboardSetup, FailuresAreReported)
{
    PlatTest_Reset();
    Host_InstallHeadless();
    Kbd_Shutdown();
    PlatTest_FailNext(PLAT_OP_KEY_OPEN, PLAT_FAIL);
    EXPECT_EQ(Kbd_Init(), 0);
    ASSERT_EQ(PlatTest_MessageBoxCount(), 1);
    EXPECT_STREQ(PlatTest_MessageBoxAt(0)->text, "DirectInput: Error creating keyboard device.");
    // Without a device a poll does nothing and the level cannot be set.
    Kbd_Poll();
    EXPECT_EQ(Kbd_SetBackground(1), 0);
}
