// Save states with every input device attached: a state saved and loaded while a device
// is on its port leaves that device, its input buffer and its attribute in place, and the
// game goes on reading it (the devices' own registers are not part of a state: a game
// that reads a light gun, a mat or a keyboard sees the host's input of the moment).
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/host.h"
#include "core/input/devices.h"
#include "core/input/input.h"
#include "core/state.h"
#include "support/test_rig.h"

namespace {

// The Zapper target of the front end's tests: it reads $4017 all the time, and $0300
// says whether the last frame saw light, $0304 counts its frames.
const std::string TARGET = std::string(TOLV_FIXTURE_DIR) + "/zapper_probe.nes";

PointerInput pointer;
uint8_t pads[4];
uint32_t word;
uint8_t byteInput;
uint8_t keys[96];
uint8_t card[16];

struct DeviceCase {
    bool expansion;
    int type;
    void *data;
    int attribute;
};

class DeviceStateTest : public testing::TestWithParam<DeviceCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(TARGET)) << TARGET;
        TestRig_Start();
        ASSERT_TRUE(TestRig_LoadImage(TARGET));
        Host_InstallHeadless();
    }
    void TearDown() override
    {
        Input_SetPort(0, PORT_DEVICE_NONE, nullptr, 0);
        Input_SetPort(1, PORT_DEVICE_NONE, nullptr, 0);
        Input_SetExpansion(EXP_DEVICE_NONE, nullptr, 0);
        TestRig_Close();
    }
};

TEST_P(DeviceStateTest, TheDeviceStaysAttachedAcrossAStateLoad)
{
    const DeviceCase &c = GetParam();
    pointer = PointerInput{64, 120, 0};      // on the white half of the target
    if (c.expansion) {
        Input_SetPort(1, PORT_DEVICE_NONE, nullptr, 0);
        Input_SetExpansion(c.type, c.data, c.attribute);
    } else {
        Input_SetPort(1, c.type, c.data, c.attribute);
    }
    TestRig_RunFrames(4);
    std::vector<uint8_t> state;
    ASSERT_EQ(State_WriteMemory(&state), 1);
    uint8_t framesAtSave = TestRig_Peek(0x304);
    TestRig_RunFrames(5);
    ASSERT_EQ(State_ReadMemory(state.data(), state.size(), 0), 1);
    EXPECT_EQ(TestRig_Peek(0x304), framesAtSave) << "the game is back where it was saved";
    if (c.expansion) {
        EXPECT_EQ(expansionDeviceType, c.type);
        EXPECT_EQ(expansionInputData, c.data);
        EXPECT_EQ(expansionAttribute, c.attribute);
    } else {
        EXPECT_EQ(PortDeviceTypes[1], c.type);
        EXPECT_EQ(PortInputData[1], c.data);
        EXPECT_EQ(PortAttributes[1], c.attribute);
    }
    TestRig_RunFrames(3);
    EXPECT_EQ(uint8_t(TestRig_Peek(0x304) - framesAtSave), 3) << "the game runs on";
    if (!c.expansion && c.type == PORT_DEVICE_ZAPPER) {
        EXPECT_EQ(TestRig_Peek(0x300), 1) << "the Zapper still sees the white under its aim";
        pointer.x = 192;
        TestRig_RunFrames(2);
        EXPECT_EQ(TestRig_Peek(0x300), 0) << "and not the black";
    }
}

// clang-format off
const DeviceCase DeviceCases[] = {
    // expansion  type                          buffer     attribute
    { false,      PORT_DEVICE_GAMEPAD,          pads,      0 },
    { false,      PORT_DEVICE_ZAPPER,           &pointer,  0 },
    { false,      PORT_DEVICE_ZAPPER,           &pointer,  1 },   // drawing its cursor
    { false,      PORT_DEVICE_POWERPAD_A,       &word,     0 },
    { false,      PORT_DEVICE_POWERPAD_B,       &word,     0 },
    { false,      PORT_DEVICE_PADDLE,           &pointer,  0 },
    { true,       EXP_DEVICE_PADDLE,            &pointer,  0 },
    { true,       EXP_DEVICE_LIGHTGUN,          &pointer,  1 },
    { true,       EXP_DEVICE_FOURPLAYER,        nullptr,   0 },
    { true,       EXP_DEVICE_FAMILY_KEYBOARD,   keys,      0 },
    { true,       EXP_DEVICE_SUBOR_KEYBOARD,    keys,      0 },
    { true,       EXP_DEVICE_HYPERSHOT,         &byteInput, 0 },
    { true,       EXP_DEVICE_MAHJONG,           &word,     0 },
    { true,       EXP_DEVICE_QUIZKING,          &byteInput, 0 },
    { true,       EXP_DEVICE_FAMILY_TRAINER_A,  &word,     0 },
    { true,       EXP_DEVICE_FAMILY_TRAINER_B,  &word,     0 },
    { true,       EXP_DEVICE_OEKAKIDS,          &pointer,  1 },
    { true,       EXP_DEVICE_BARCODE_WORLD,     card,      0 },
    { true,       EXP_DEVICE_TOPRIDER,          &byteInput, 0 },
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Devices, DeviceStateTest, testing::ValuesIn(DeviceCases));

}  // namespace
