// The emulator commands: the table's rows, names and categories, the dispatcher's
// press and release rule, and the shared handlers on a loaded game.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/driver.h"
#include "core/emucommand.h"
#include "core/files/bytes.h"
#include "core/files/paths.h"
#include "core/host.h"
#include "core/movie.h"
#include "core/ppu/video.h"
#include "core/state_slots.h"
#include "formats/vs.h"
#include "support/test_rig.h"

namespace {

// The rows are written as literal numbers here, not as the EMU_CMD constants, so a row that moves
// fails even if its constant moves with it.
TEST(EmuCommandTable, RowsNamesAndCategories)
{
    for (int row = 0; row < EMU_COMMAND_COUNT; row++) {
        // A row's id equals its index, so a command's constant can index the table directly, as
        // Run in the Handlers fixture does.
        EXPECT_EQ(EmuCommandTable[row].id, row);
        EXPECT_GE(EmuCommandTable[row].category, 0);
        EXPECT_LT(EmuCommandTable[row].category, EMU_COMMAND_CATEGORY_COUNT);
        // This must be an ASSERT: the set below builds a std::string from each name, which is
        // undefined for a null pointer.
        ASSERT_NE(EmuCommandTable[row].name, nullptr);
    }
    // A set drops repeats, so two commands sharing a name would bring its size below 108.
    std::set<std::string> names;
    for (const EmuCommand &command : EmuCommandTable)
        names.insert(command.name);
    EXPECT_EQ(names.size(), 108u) << "every name is its command's own";

    // The digit in a ranged name is the row minus the range's first row.
    struct Range {
        int first;
        const char *prefix;
    };
    // Each range covers ten rows. With 26 as the first row, digit 3 is row 29, which must read
    // "Save State to Slot 3".
    const Range ranges[] = {
        { 12, "Savestate Slot " },       { 26, "Save State to Slot " },
        { 38, "Load State from Slot " }, { 48, "Movie Slot " },
        { 62, "Record Movie to Slot " }, { 74, "Replay Movie from Slot " },
        { 98, "Toggle Dipswitch " },
    };
    for (const Range &range : ranges)
        for (int digit = 0; digit < 10; digit++)
            EXPECT_EQ(EmuCommandTable[range.first + digit].name,
                      std::string(range.prefix) + std::to_string(digit));

    struct Named {
        int row;
        const char *name;
        int category;
    };
    // Spot checks of rows outside the ranges above, with the category number each belongs to;
    // those numbers index the category names checked below.
    const Named named[] = {
        { 0, "Power", 0 },           { 5, "Hide Menu Toggle", 0 },
        { 6, "Slowest Speed", 1 },   { 10, "Fastest Speed", 1 },
        { 11, "Turbo", 1 },          { 22, "Next Savestate Slot", 2 },
        { 23, "Previous Savestate Slot", 2 },
        { 25, "Save State As...", 2 },
        { 37, "Load State From...", 2 },
        { 59, "Previous Movie Slot", 3 },
        { 84, "Stop Movie", 3 },     { 85, "Toggle Read-Only", 3 },
        { 86, "Movie Frame Display Toggle", 3 },
        { 87, "Toggle Input Display", 0 },
        { 88, "Toggle Status Icon", 0 },
        { 89, "Sound Mute Toggle", 4 },
        { 92, "Sound Volume Normal", 4 },
        { 93, "Record AVI As...", 5 }, { 94, "Stop AVI", 5 },
        { 95, "Eject or Insert FDS Disk", 6 },
        { 96, "Switch FDS Disk Side", 6 },
        { 97, "Insert Coin", 7 },
    };
    for (const Named &n : named) {
        EXPECT_STREQ(EmuCommandTable[n.row].name, n.name);
        EXPECT_EQ(EmuCommandTable[n.row].category, n.category) << n.name;
    }
    const char *categories[8] = { "Misc.", "Speed", "State", "Movie", "Sound", "AVI", "FDS",
                                  "VS Sys" };
    for (int i = 0; i < 8; i++)
        EXPECT_STREQ(EmuCommandCategoryNames[i], categories[i]);
}

// ---- Dispatch ------------------------------------------------------------------------------

int presses[EMU_COMMAND_COUNT];
int releases[EMU_COMMAND_COUNT];
int scripted[EMU_COMMAND_COUNT];             // what the key test answers per row

// One function serves as the press handler of every row in the Dispatch tests. It can only tell
// them apart by currentCommandRow, so the dispatcher must set that before it calls a handler.
void CountPress(void)
{
    presses[currentCommandRow]++;
}

void CountRelease(void)
{
    releases[currentCommandRow]++;
}

// The dispatcher hands over the command's id, which the table test shows to be its row, so the
// answers can be indexed by row.
int ScriptedTest(int id)
{
    return scripted[id];
}

// The command table is global and these tests overwrite its handlers in place, so the fixture
// keeps a whole copy and puts it back after each test.
class Dispatch : public testing::Test {
protected:
    EmuCommand saved[EMU_COMMAND_COUNT];
    void SetUp() override
    {
        // The copy has to come before the front end is installed and the counters are hooked in; a
        // later copy would save the test's own handlers.
        std::memcpy(saved, EmuCommandTable, sizeof saved);
        // Zeroed first, so the front-end callbacks other than the two for Turbo are null.
        EmuCommandFrontEnd frontEnd = {};
        frontEnd.turboOn = CountPress;
        frontEnd.turboOff = CountRelease;
        EmuCommand_InstallFrontEnd(&frontEnd);
        // Turbo is left out because its two counters come through the front end above. Its counts
        // therefore also show that EmuCommand_InstallFrontEnd reaches the table.
        for (int row = 0; row < EMU_COMMAND_COUNT; row++)
            if (row != EMU_CMD_TURBO)
                EmuCommandTable[row].onPress = CountPress;
        // A press needs a stored 0 before the 1, so a state left over from earlier polling would
        // swallow a test's first press.
        EmuCommand_ResetStates();
        std::memset(presses, 0, sizeof presses);
        std::memset(releases, 0, sizeof releases);
        std::memset(scripted, 0, sizeof scripted);
    }
    void TearDown() override
    {
        std::memcpy(EmuCommandTable, saved, sizeof saved);
    }
};

TEST_F(Dispatch, AHeldKeyPressesOnceAndOnlyTurboHasARelease)
{
    // Rows 2 and 40 stand for ordinary commands beside Turbo. Ten polls answering 1 are one held
    // key: the first is the change from 0 to 1, the other nine change nothing.
    scripted[2] = scripted[EMU_CMD_TURBO] = scripted[40] = 1;
    for (int poll = 0; poll < 10; poll++)
        EmuCommand_Poll(ScriptedTest);
    EXPECT_EQ(presses[2], 1);
    EXPECT_EQ(presses[EMU_CMD_TURBO], 1);
    EXPECT_EQ(presses[40], 1);
    // The first of the three polls is the change from 1 to 0, and the other two must not release
    // Turbo again.
    scripted[2] = scripted[EMU_CMD_TURBO] = scripted[40] = 0;
    for (int poll = 0; poll < 3; poll++)
        EmuCommand_Poll(ScriptedTest);
    EXPECT_EQ(releases[EMU_CMD_TURBO], 1);
    // Summing over the whole table also catches a handler called for a row whose key was never
    // down: three presses in all, one for each scripted row.
    int others = 0, pressed = 0;
    for (int row = 0; row < EMU_COMMAND_COUNT; row++) {
        if (row != EMU_CMD_TURBO)
            others += releases[row];
        pressed += presses[row];
    }
    EXPECT_EQ(others, 0);
    EXPECT_EQ(pressed, 3);
}

TEST_F(Dispatch, ResultsOtherThanZeroAndOneAreStoredButNeverPressOrRelease)
{
    const int row = 7;
    // answer, presses and releases of Turbo and of row 7 after that poll
    struct Step {
        // The counts are running totals since the start of the test, so pressed stays 1 from the
        // fifth step on: the 1 that follows -1 adds nothing.
        int answer, pressed, released;
    };
    const Step steps[] = {
        { 2, 0, 0 },                         // 0 -> 2: no press
        { 1, 0, 0 },                         // 2 -> 1: no press, only a 0 before a 1 does
        { 5, 0, 0 },                         // 1 -> 5: no release
        { 0, 0, 0 },                         // 5 -> 0: no release either
        { 1, 1, 0 },                         // 0 -> 1: the press
        { -1, 1, 0 },                        // 1 -> -1: no release
        { 1, 1, 0 },
        { 0, 1, 1 },                         // 1 -> 0: Turbo's release
    };
    for (const Step &step : steps) {
        // Both rows get the same answers, so a command with a release and one without go through
        // the same sequence.
        scripted[row] = scripted[EMU_CMD_TURBO] = step.answer;
        EmuCommand_Poll(ScriptedTest);
        // An answer that triggers nothing is still stored, and that is why the 1 after a 2 is no
        // press.
        EXPECT_EQ(EmuCommandTable[row].lastState, step.answer);
        EXPECT_EQ(presses[row], step.pressed) << "after answer " << step.answer;
        EXPECT_EQ(presses[EMU_CMD_TURBO], step.pressed);
        EXPECT_EQ(releases[EMU_CMD_TURBO], step.released);
    }
}

TEST_F(Dispatch, EveryRowIsPolledInOrderWithItsOwnRowCurrent)
{
    std::vector<int> order;
    // The key test is passed as a plain function pointer, so the lambda cannot capture the vector
    // and reaches it through a static pointer instead.
    static std::vector<int> *seen;
    seen = &order;
    EmuCommand_Poll([](int id) {
        // Packs both numbers into one: row 42 polled with its own row current gives 42042. Rows
        // stay below 1000, so the two halves cannot run into each other.
        seen->push_back(id * 1000 + currentCommandRow);
        return 0;
    });
    // The loop below indexes the vector by row, so a short one must end the test here.
    ASSERT_EQ(order.size(), 108u);
    for (int row = 0; row < EMU_COMMAND_COUNT; row++)
        EXPECT_EQ(order[row], row * 1000 + row);
}

// ---- Handlers on a loaded game ---------------------------------------------------------

int lastSpeed, lastVolume, volumeCalls;

// Runs the real handlers on a loaded game, with files going to a directory of the test's own and
// the speed and volume services replaced by recorders.
class Handlers : public testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override
    {
        TestRig_Start();
        ASSERT_TRUE(TestRig_LoadImage(TOLV_DEMO_IMAGE));
        TestRig_RunFrames(5);
        // The process id and the test name keep the directories of tests running side by side
        // apart.
        dir = std::filesystem::temp_directory_path() /
              ("tolv-commands-" + std::to_string(getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "qxs");
        Paths_SetBaseDir(dir.c_str());
        // Scanned only after the base directory has changed, so the slot flags describe the new
        // empty directory and not the one used before.
        State_ScanSlots();
        headlessHost.messages.clear();
        // No row passes -99, so a call with 0 can be told from no call at all.
        lastSpeed = lastVolume = -99;
        volumeCalls = 0;
        // The services are function pointers, so these lambdas cannot capture and write to
        // file-level variables.
        hostServices.Main_SetSpeed = [](int kind) { lastSpeed = kind; };
        hostServices.Snd_ChangeVolume = [](int step) {
            lastVolume = step;
            volumeCalls++;
        };
    }
    void TearDown() override
    {
        // The game is closed while the base directory still points at the test's directory, so
        // that files written on closing land there and are removed with it.
        TestRig_Close();
        Paths_SetBaseDir("");
        std::filesystem::remove_all(dir);
        Host_InstallHeadless();
    }
    // Does what the dispatcher does for a press, without the key states. The row has to be current
    // before the call, since a handler shared by several rows learns from it which one was
    // pressed.
    void Run(int row)
    {
        currentCommandRow = row;
        // A failed ASSERT leaves only this helper; the calling test carries on after it.
        ASSERT_NE(EmuCommandTable[row].onPress, nullptr) << row;
        EmuCommandTable[row].onPress();
    }
    std::filesystem::path SlotFile(int slot)
    {
        // The caller owns the returned string, so it is copied into the path and then freed.
        char *name = Paths_Make(PATH_STATE, slot, nullptr);
        std::filesystem::path path = name;
        Mem_Free(name);
        return path;
    }
};

TEST_F(Handlers, SpeedAndVolumeRowsPassTheirKinds)
{
    // Rows 6 to 10 pass kinds 0 to 4; row 8, for example, passes 2.
    for (int row = 6; row <= 10; row++) {
        Run(row);
        EXPECT_EQ(lastSpeed, row - 6);
    }
    const int steps[3] = { 1, -1, 0 };
    for (int row = 90; row <= 92; row++) {
        Run(row);
        EXPECT_EQ(lastVolume, steps[row - 90]);
    }
    EXPECT_EQ(volumeCalls, 3) << "Sound Volume Normal is a call with 0, not no call";
}

TEST_F(Handlers, SavingToAnotherSlotKeepsTheCurrentSlotAndShowsNoBar)
{
    State_SelectSlot(7, 0);
    // Cleared by hand so that a bar seen after the save could only come from the save.
    stateSlotBarTimer = 0;
    Run(EMU_CMD_SAVE_STATE_SLOT_0 + 3);
    EXPECT_TRUE(std::filesystem::exists(SlotFile(3)));
    // Slot 7 must still have no file here, or finding one at the end would prove nothing about
    // "Save State".
    EXPECT_FALSE(std::filesystem::exists(SlotFile(7)));
    EXPECT_EQ(stateCurrentSlot, 7);
    EXPECT_EQ(stateSlotBarTimer, 0);
    EXPECT_EQ(StateSlotExists[3], 1);

    // Loading from slot 3 brings the machine back and leaves slot 7 current too.
    TestRig_RunFrames(3);
    Run(EMU_CMD_LOAD_STATE_SLOT_0 + 3);
    EXPECT_EQ(stateLoadFailed, 0);
    EXPECT_EQ(stateCurrentSlot, 7);
    EXPECT_EQ(stateSlotBarTimer, 0);

    // "Save State" uses the current slot.
    Run(EMU_CMD_SAVE_STATE);
    EXPECT_TRUE(std::filesystem::exists(SlotFile(7)));
}

TEST_F(Handlers, SlotRowsSelectWithTheBarAndStepWrapping)
{
    Run(EMU_CMD_STATE_SLOT_0 + 9);
    EXPECT_EQ(stateCurrentSlot, 9);
    EXPECT_EQ(stateSlotBarTimer, STATE_SLOT_BAR_FRAMES);
    // Slot 9 is the last, so the next one is 0.
    Run(EMU_CMD_NEXT_STATE_SLOT);
    EXPECT_EQ(stateCurrentSlot, 0);
    // Two steps back from 0 go through 9 to 8, which covers the wrap in the other direction.
    Run(EMU_CMD_PREVIOUS_STATE_SLOT);
    Run(EMU_CMD_PREVIOUS_STATE_SLOT);
    EXPECT_EQ(stateCurrentSlot, 8);
}

TEST_F(Handlers, DipSwitchesToggleOnlyOnVsGames)
{
    ASSERT_NE(loadedGame, nullptr);
    int32_t kind = loadedGame->kind;
    ASSERT_NE(kind, GAME_KIND_VS);
    vsDipSwitches = 0;
    Run(EMU_CMD_TOGGLE_DIP_0 + 2);
    EXPECT_EQ(vsDipSwitches, 0) << "not a VS UniSystem game: nothing happens";
    // Only the kind changes, so the different result of the same row can come from nothing else.
    loadedGame->kind = GAME_KIND_VS;
    Run(EMU_CMD_TOGGLE_DIP_0 + 2);
    // The digit is the bit number: switch 2 is 1 << 2, or 0x04.
    EXPECT_EQ(vsDipSwitches, 0x04);
    Run(EMU_CMD_TOGGLE_DIP_0 + 8);           // console command 16: no switch of a cabinet
    Run(EMU_CMD_TOGGLE_DIP_0 + 9);
    EXPECT_EQ(vsDipSwitches, 0x04);
    // The true kind goes back before TearDown closes the game.
    loadedGame->kind = kind;
    vsDipSwitches = 0;
}

TEST_F(Handlers, MovieCommandsRecordReplayAndToggleThroughTheMovieModule)
{
    movieCurrentSlot = 1;
    Run(58);                                 // Next Movie Slot
    EXPECT_EQ(movieCurrentSlot, 2);
    EXPECT_STREQ(Video_CurrentMessage(nullptr), "-select movie-");
    Run(65);                                 // Record Movie to Slot 3: slot 2 stays current
    // The mode carries the slot: n + 1 while recording, ~n while playing and 0 when idle. Slot 3
    // gives 4 and -4, and slot 0 still differs from idle with 1 and -1.
    EXPECT_EQ(Movie_GetMode(), 3 + 1);
    EXPECT_EQ(movieCurrentSlot, 2);
    TestRig_RunFrames(10);
    Movie_Stop();                            // "Stop Movie" is the front end's
    EXPECT_EQ(MovieSlotExists[3], 1);
    Run(77);                                 // Replay Movie from Slot 3
    EXPECT_EQ(Movie_GetMode(), ~3);
    EXPECT_EQ(movieCurrentSlot, 2);
    Run(85);                                 // Toggle Read-Only
    EXPECT_EQ(movieReadOnly, 1);
    Run(86);                                 // Movie Frame Display Toggle
    Run(87);                                 // Toggle Input Display
    EXPECT_EQ(movieFrameDisplay, 1);
    EXPECT_EQ(movieInputDisplay, 1);
    // Both displays are toggled off again, since their flags are global and would carry over into
    // later tests.
    Run(86);
    Run(87);
    // Rows 60 and 72 have no digit, so they use slot 2, which stayed current while slot 3 was
    // recorded and replayed.
    Run(60);                                 // Record Movie, in the current slot 2
    EXPECT_EQ(Movie_GetMode(), 2 + 1);
    Movie_Stop();
    Run(72);                                 // Replay Movie
    EXPECT_EQ(Movie_GetMode(), ~2);
    Movie_Stop();
}

TEST_F(Handlers, PauseAndFrameAdvanceRunThroughTheDriver)
{
    // The row is a toggle, so the checks below only mean something if the game starts out running.
    ASSERT_FALSE(Core_IsPaused());
    Run(EMU_CMD_PAUSE);
    EXPECT_TRUE(Core_IsPaused());
    Run(EMU_CMD_PAUSE);
    EXPECT_FALSE(Core_IsPaused());
}

}  // namespace
