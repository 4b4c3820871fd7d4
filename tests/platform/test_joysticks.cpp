// Joysticks of the headless backend: enumeration by instance id, axis ranges,
// acquisition, the foreground rule, unplugging, and the 32-device limit.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/plat.h"
#include "platform/plat_input.h"
#include "platform/plat_test.h"

// Plugs simulated pads into the headless backend and uses them as a program would: enumerate, open
// by id, acquire, read. Guid turns a small number into a distinct id, and AddPad registers a pad
// under it and returns a slot. The slot changes the simulated device, while the handle from
// PlatPad_Open reads it, so the tests keep both. The fixture resets the backend before each test,
// so every test starts without pads.
static PlatGuid Guid(int n)
{
    PlatGuid g;
    std::memset(g.b, 0, 16);
    g.b[0] = (uint8_t)n;
    g.b[15] = 0xA5;
    return g;
}

// Minimum and maximum in pairs, one pair per axis: axis 1 runs from -1000 to 1000, and axis 3 is
// already past the end.
static const int32_t Ranges[6] = { 0, 65535, -1000, 1000, 0, 0 };

static int AddPad(int n, const char *name)
{
    PlatGuid g = Guid(n);
    return PlatTest_AddPad(&g, name, Ranges);
}

class Joysticks : public testing::Test {
protected:
    void SetUp() override { PlatTest_Reset(); }
};

static bool Collect(const PlatGuid *guid, const char *name, void *user)
{
    (void)name;
    ((std::vector<PlatGuid> *)user)->push_back(*guid);
    return true;
}

TEST_F(Joysticks, OpenByInstanceIdReadAfterAcquire)
{
    int slotA = AddPad(1, "Pad A");
    int slotB = AddPad(2, "Pad B");
    ASSERT_GE(slotA, 0);
    ASSERT_GE(slotB, 0);
    std::vector<PlatGuid> found;
    EXPECT_EQ(PlatPad_Enumerate(Collect, &found), 2);
    ASSERT_EQ(found.size(), 2u);
    // Pads are enumerated in the order they were added, so the second entry is Pad B.
    EXPECT_EQ(found[1].b[0], 2);

    PlatGuid absent = Guid(9);
    EXPECT_EQ(PlatPad_Open(&absent), -1);
    int h = PlatPad_Open(&found[1]);
    ASSERT_GE(h, 0);
    int32_t min, max;
    ASSERT_TRUE(PlatPad_Range(h, 1, &min, &max));
    EXPECT_EQ(min, -1000);
    EXPECT_EQ(max, 1000);
    EXPECT_FALSE(PlatPad_Range(h, 3, &min, &max));

    PlatJoyState set;
    std::memset(&set, 0, sizeof(set));
    set.x = 123;
    set.pov[0] = 9000;
    set.pov[1] = set.pov[2] = set.pov[3] = 0xFFFFFFFF;
    set.buttons[127] = 0x80;
    PlatTest_SetPad(slotB, &set);
    PlatJoyState got;
    EXPECT_EQ(PlatPad_Read(h, &got), PLAT_NOT_ACQUIRED);
    ASSERT_EQ(PlatPad_Acquire(h), PLAT_OK);
    ASSERT_EQ(PlatPad_Read(h, &got), PLAT_OK);
    EXPECT_EQ(got.x, 123);
    EXPECT_EQ(got.pov[0], 9000u);
    EXPECT_EQ(got.buttons[127], 0x80);

    // Once this is set, losing the foreground blocks reading only for that time: the pad reads
    // again without a new Acquire. The injected failure below does need one.
    ASSERT_EQ(PlatPad_SetWindow(h, true), PLAT_OK);
    PlatTest_SetActive(false);
    EXPECT_EQ(PlatPad_Read(h, &got), PLAT_NOT_ACQUIRED);
    PlatTest_SetActive(true);
    EXPECT_EQ(PlatPad_Read(h, &got), PLAT_OK);

    PlatTest_FailNext(PLAT_OP_PAD_READ, PLAT_NOT_ACQUIRED);
    EXPECT_EQ(PlatPad_Read(h, &got), PLAT_NOT_ACQUIRED);
    EXPECT_EQ(PlatPad_Read(h, &got), PLAT_NOT_ACQUIRED);     // until acquired again
    ASSERT_EQ(PlatPad_Acquire(h), PLAT_OK);
    EXPECT_EQ(PlatPad_Read(h, &got), PLAT_OK);
}

TEST_F(Joysticks, UnpluggedPadReadsLostAndCannotBeAcquired)
{
    int slot = AddPad(1, "Pad");
    PlatGuid g = Guid(1);
    int h = PlatPad_Open(&g);
    ASSERT_EQ(PlatPad_Acquire(h), PLAT_OK);
    PlatTest_RemovePad(slot);
    PlatJoyState got;
    // The handle outlives the device: it reports the loss until it is closed, and only then plain
    // failure.
    EXPECT_EQ(PlatPad_Read(h, &got), PLAT_LOST);
    EXPECT_EQ(PlatPad_Acquire(h), PLAT_FAIL);
    EXPECT_EQ(PlatPad_Enumerate(nullptr, nullptr), 0);
    PlatPad_Close(h);
    EXPECT_EQ(PlatPad_Read(h, &got), PLAT_FAIL);
}

TEST_F(Joysticks, AtMostThirtyTwoPads)
{
    for (int i = 0; i < PLAT_PAD_MAX; i++)
        ASSERT_GE(AddPad(i, "Pad"), 0);
    // 99 is an unused id, so the refusal comes from the limit and not from a duplicate.
    EXPECT_EQ(AddPad(99, "Pad"), -1);
    EXPECT_EQ(PlatPad_Enumerate(nullptr, nullptr), PLAT_PAD_MAX);
}
