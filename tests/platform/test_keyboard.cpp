// The keyboard in DirectInput codes: the scan-code table, key names, the state and
// its focus rules, the Pause latch, and key events.
#include <gtest/gtest.h>

#include <set>

#include "platform/plat.h"
#include "platform/plat_input.h"
#include "platform/plat_test.h"

// Every code the hot-key names cover must be reachable from some key.
static const int NamedCodes[] = {
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,
    0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C,
    0x1D, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A,
    0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38,
    0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46,
    0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0x53, 0x56,
    0x57, 0x58, 0x9C, 0x9D, 0xB5, 0xB7, 0xB8, 0xC5, 0xC7, 0xC8, 0xC9, 0xCB, 0xCD, 0xCF,
    0xD0, 0xD1, 0xD2, 0xD3, 0xDB, 0xDC, 0xDD,
};

// One expected translation; a dik of 0 means that the key has no code.
struct ScanCase {
    int usage;                               // SDL scan code (USB HID usage)
    int dik;
};

TEST(KeyCodes, ScanCodesMapToDirectInputCodes)
{
    // The last row checks both ends: usage 0 and a usage beyond the 256 tried below must give 0.
    static const ScanCase cases[] = {
        { 4, 0x1E },   { 20, 0x10 },  { 29, 0x2C },  // A, Q, Z
        { 30, 0x02 },  { 39, 0x0B },                 // 1, 0
        { 40, 0x1C },  { 41, 0x01 },  { 44, 0x39 },  // Enter, Escape, Space
        { 53, 0x29 },  { 49, 0x2B },  { 100, 0x56 }, // `, \, the extra ISO key
        { 58, 0x3B },  { 67, 0x44 },  { 68, 0x57 },  { 69, 0x58 },   // F1 F10 F11 F12
        { 71, 0x46 },  { 72, 0xC5 },  { 70, 0xB7 },  // Scroll Lock, Pause, Print Screen
        { 82, 0xC8 },  { 80, 0xCB },  { 75, 0xC9 },  { 78, 0xD1 },   // Up Left PgUp PgDn
        { 88, 0x9C },  { 84, 0xB5 },  { 85, 0x37 },  { 98, 0x52 },   // keypad
        { 224, 0x1D }, { 228, 0x9D }, { 226, 0x38 }, { 230, 0xB8 },  // Ctrl, Alt
        { 227, 0xDB }, { 101, 0xDD },
        { 0, 0 },      { 300, 0 },                   // none
    };
    for (const ScanCase &c : cases)
        EXPECT_EQ(PlatKey_DikFromScancode(c.usage), c.dik) << "usage " << c.usage;

    // This checks the opposite direction: it gathers every code that some usage produces, then
    // looks up each named code among them. A code missing here could be named but never pressed.
    std::set<int> reachable;
    for (int usage = 0; usage < 256; usage++)
        reachable.insert(PlatKey_DikFromScancode(usage));
    char name[16];
    for (int dik : NamedCodes) {
        EXPECT_TRUE(reachable.count(dik)) << std::hex << dik;
        EXPECT_TRUE(PlatKey_Name(dik, name, sizeof(name))) << std::hex << dik;
    }
}

TEST(KeyCodes, NamesFitTheCallersBuffer)
{
    char name[16];
    ASSERT_TRUE(PlatKey_Name(0xC8, name, sizeof(name)));
    EXPECT_STREQ(name, "Up");
    ASSERT_TRUE(PlatKey_Name(0x01, name, sizeof(name)));
    EXPECT_STREQ(name, "Esc");
    // The size counts the terminator, so 5 leaves room for four letters. Unlike the path
    // functions, this call shortens the text and still succeeds.
    ASSERT_TRUE(PlatKey_Name(0xD1, name, 5));
    EXPECT_STREQ(name, "Page");
    EXPECT_FALSE(PlatKey_Name(0x00, name, sizeof(name)));
    EXPECT_FALSE(PlatKey_Name(0xFF, name, sizeof(name)));
}

class Keyboard : public testing::Test {
protected:
    // The order matters: the reset clears what an earlier test left, and the keyboard must be open
    // before it can be acquired. Tests start with it readable.
    void SetUp() override
    {
        PlatTest_Reset();
        ASSERT_TRUE(PlatWin_Create("Tolvane", 256, 240));
        ASSERT_EQ(PlatKey_Open(), PLAT_OK);
        ASSERT_EQ(PlatKey_Acquire(), PLAT_OK);
    }
    void TearDown() override { Plat_Shutdown(); }
};

TEST_F(Keyboard, StateFollowsKeysAndTheForegroundRules)
{
    uint8_t state[256];
    // One key stays down and the other is released before the read. The state shows only what is
    // held at that moment, so the finished tap of 0xC8 leaves no trace.
    PlatTest_Key(0x1E, true);
    PlatTest_Key(0xC8, true);
    PlatTest_Key(0xC8, false);
    ASSERT_EQ(PlatKey_Read(state), PLAT_OK);
    EXPECT_EQ(state[0x1E], 0x80);
    EXPECT_EQ(state[0xC8], 0x00);

    // Foreground: no keys while another program is active, and none while a dialog's
    // text field takes them.
    PlatTest_SetTextInput(true);
    EXPECT_EQ(PlatKey_Read(state), PLAT_NOT_ACQUIRED);
    PlatTest_SetTextInput(false);
    PlatTest_SetActive(false);
    EXPECT_EQ(PlatKey_Read(state), PLAT_NOT_ACQUIRED);
    // Background mode is what makes a read possible while the program is inactive, and it takes
    // effect without another Acquire. The test never released 0x1E, so its zero comes from the
    // loss of focus.
    ASSERT_EQ(PlatKey_SetBackground(true), PLAT_OK);
    ASSERT_EQ(PlatKey_Read(state), PLAT_OK);
    EXPECT_EQ(state[0x1E], 0x00);            // keys held while leaving came up
}

TEST_F(Keyboard, InjectedLossNeedsAnAcquireAgain)
{
    uint8_t state[256];
    // The injected result applies to one call. The second read fails for another reason: the loss
    // also dropped the acquisition, which only a successful Acquire brings back.
    PlatTest_FailNext(PLAT_OP_KEY_READ, PLAT_LOST);
    EXPECT_EQ(PlatKey_Read(state), PLAT_LOST);
    EXPECT_EQ(PlatKey_Read(state), PLAT_NOT_ACQUIRED);
    PlatTest_FailNext(PLAT_OP_KEY_ACQUIRE, PLAT_FAIL);
    EXPECT_EQ(PlatKey_Acquire(), PLAT_FAIL);
    ASSERT_EQ(PlatKey_Acquire(), PLAT_OK);
    EXPECT_EQ(PlatKey_Read(state), PLAT_OK);
    // A closed keyboard gives plain failure, not the "not acquired" result that an Acquire could
    // cure.
    PlatKey_Close();
    EXPECT_EQ(PlatKey_Read(state), PLAT_FAIL);
    PlatTest_FailNext(PLAT_OP_KEY_OPEN, PLAT_FAIL);
    EXPECT_EQ(PlatKey_Open(), PLAT_FAIL);
}

TEST_F(Keyboard, PauseTappedBetweenTwoQueriesIsSeenOnce)
{
    PlatTest_Key(PLAT_DIK_PAUSE, true);
    PlatTest_Key(PLAT_DIK_PAUSE, false);
    // The key is already up at the first query, so the answer comes from the remembered press. The
    // query uses that up, and the second one returns false.
    EXPECT_TRUE(PlatKey_AsyncPause());
    EXPECT_FALSE(PlatKey_AsyncPause());
    PlatTest_Key(PLAT_DIK_PAUSE, true);      // held: true at every query
    EXPECT_TRUE(PlatKey_AsyncPause());
    EXPECT_TRUE(PlatKey_AsyncPause());
}

TEST_F(Keyboard, KeyEventsCarryRepeatAndSystemFlags)
{
    // The events wait in a queue while the keys are simulated and are compared in order
    // afterwards. A second press without a release between them is what marks a repeat.
    PlatTest_Key(0x1C, true);                // Enter
    PlatTest_Key(0x1C, true);                // auto-repeat
    PlatTest_Key(PLAT_DIK_LMENU, true);
    PlatTest_Key(0x1C, false);               // with Alt held
    PlatTest_Key(PLAT_DIK_LMENU, false);
    // Alt is up again by now, so F10 counts as a system key by itself, as it does in Windows key
    // messages.
    PlatTest_Key(PLAT_DIK_F10, true);
    struct Expect {
        int dik;
        bool down, repeat, system;
    };
    static const Expect expected[] = {
        { 0x1C, true, false, false },
        { 0x1C, true, true, false },
        { PLAT_DIK_LMENU, true, false, true },
        { 0x1C, false, false, true },
        { PLAT_DIK_LMENU, false, false, true },  // releasing Alt is a system key too
        { PLAT_DIK_F10, true, false, true },
    };
    PlatEvent event;
    for (const Expect &e : expected) {
        // Stopping at the first missing event keeps the checks below from reading an event that
        // was not filled in.
        ASSERT_TRUE(Plat_PollEvent(&event));
        ASSERT_EQ(event.kind, PLAT_EV_KEY);
        EXPECT_EQ(event.key.dik, e.dik);
        EXPECT_EQ(event.key.down, e.down);
        EXPECT_EQ(event.key.repeat, e.repeat);
        EXPECT_EQ(event.key.system, e.system);
    }
    // The queue must now be empty: six key calls gave exactly six events, and creating the window
    // added none.
    EXPECT_FALSE(Plat_PollEvent(&event));
}
