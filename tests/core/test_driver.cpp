// The core driver: the order of loading, power-on and reset (recorded through
// CoreStepHook), failed loads, pause and frame advance, the video system.
#include "core/driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "core/cart.h"
#include "core/debug.h"
#include "core/files/gamefile.h"
#include "core/host.h"
#include "core/ppu/video.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "support/test_rig.h"
#include "support/testroms.h"

namespace {

// The core reports each step by name through CoreStepHook, and RecordStep keeps the names in
// order. Tests clear the list just before the action they examine and then mostly compare all of
// it, so an extra, missing or swapped step fails.
std::vector<std::string> steps;

void RecordStep(const char *step)
{
    steps.push_back(step);
}

// What the fake game saw when it was told to power its board.
struct PowerObservation {
    bool seen = false;
    bool ramPattern = false;
    bool defaultHandlers = false;
    int32_t pendingBeforeCpuPower = -1;
};
// Filled in by FakeGameEvent during power-on and read by the test afterwards, since the state it
// describes exists only at that moment.
PowerObservation powerSeen;

// A fake loader's game: the board work it does is only noting what it saw.
void FakeGameEvent(int event)
{
    if (event != GAME_EVENT_POWER)
        return;
    powerSeen.seen = true;
    powerSeen.ramPattern = true;
    // Bit 2 of the index picks the half of each group of eight: index 3 expects $00 and index 4
    // expects $FF.
    for (int i = 0; i < 2048; i++)
        if (InternalRam[i] != ((i & 4) ? 0xFF : 0x00))
            powerSeen.ramPattern = false;
    // The default handlers have to be in place before the board is powered; installed later, they
    // would replace the ones a board sets. The sample covers both ends of the cartridge area, the
    // 2 KiB of RAM and its mirrors up to $1FFF.
    powerSeen.defaultHandlers =
        BusReadTable[0x8000] == Bus_OpenBusRead && BusWriteTable[0xFFFF] == Bus_IgnoreWrite &&
        BusReadTable[0x07FF] == Ram_Read && BusWriteTable[0x0000] == Ram_Write &&
        BusReadTable[0x0800] == Ram_ReadMirror && BusWriteTable[0x1FFF] == Ram_WriteMirror;
    // The processor is powered after the board.
    powerSeen.pendingBeforeCpuPower = cpuState.pendingInterrupts;
}

// Loaders that refuse or take the file; each checks that the file was rewound for it.
int fakeKind = GAME_KIND_CART;
// A test sets this and fakeKind before Core_LoadGame, and TakingLoad copies them into the loaded
// game.
int fakeVideoSystem = VIDEO_SYSTEM_EITHER;

// Has to be a loader's first read, because it takes whatever byte is at the current position. A
// failed read, as at the end of the file, gives -1, which can never equal 'F'.
int RewoundFirstByte(GameFile *file)
{
    uint8_t byte = 0;
    return GameFile_Read(&byte, 1, 1, file) == 1 ? byte : -1;
}

// Together with the first byte, the three skipped ones use up all four bytes of "FAKE". Without a
// rewind the next loader would find the end of the file. Returning 0 passes the file on to the
// next entry.
int RefusingLoad(const char *path, GameFile *file)
{
    (void)path;
    EXPECT_EQ(RewoundFirstByte(file), 'F');
    uint8_t skip[3];
    GameFile_Read(skip, 1, 3, file);         // moves on, so the next loader needs a rewind
    return 0;
}

// Writes through loadedGame, so the core must have set that pointer before it calls a loader. The
// event hook installed here is what lets FakeGameEvent see the power-on. Returning 1 ends the
// search.
int TakingLoad(const char *path, GameFile *file)
{
    (void)path;
    EXPECT_EQ(RewoundFirstByte(file), 'F');
    loadedGame->kind = fakeKind;
    loadedGame->videoSystem = fakeVideoSystem;
    GameEventHook = FakeGameEvent;
    return 1;
}

// clang-format off
const GameLoader FAKE_LOADERS[] = {
    { "fake iNES",    RefusingLoad },
    { "fake NSF",     RefusingLoad },
    { "fake UNIF",    RefusingLoad },
    { "fake disk",    TakingLoad },
    { nullptr,        nullptr },
};
// Its one loader refuses, so a load gets as far as opening the file and then fails. The null entry
// ends the table.
const GameLoader NO_LOADERS[] = {
    { "fake iNES",    RefusingLoad },
    { nullptr,        nullptr },
};
// clang-format on

class DriverTest : public testing::Test {
protected:
    // mkstemp replaces the X characters in place, so this has to be a writable array and not a
    // literal.
    char path[32] = "/tmp/tolv_driver_XXXXXX";

    void SetUp() override
    {
        TestRig_Start();
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "FAKE", 4), 4);
        close(fd);
        // Set after TestRig_Start, which puts the core's own loaders back.
        coreLoaders = FAKE_LOADERS;
        fakeKind = GAME_KIND_CART;
        fakeVideoSystem = VIDEO_SYSTEM_EITHER;
        powerSeen = PowerObservation{};
        powerRecordSuppressed = 0;
        Core_SetPalPreference(0);
        steps.clear();
        // Hooked up last, so nothing done during set-up appears in the list.
        CoreStepHook = RecordStep;
    }
    void TearDown() override
    {
        // Unhooked before the rig closes the game, so the closing steps are not recorded.
        CoreStepHook = nullptr;
        TestRig_Start();                     // closes the game, restores the core's loaders
        unlink(path);
    }
};

// Three loaders refuse and the fourth takes the file. The comparison then fixes the whole sequence
// from the video system through power-on to the per-game files.
TEST_F(DriverTest, LoadTriesLoadersInOrderAndPowersInTheFixedOrder)
{
    ASSERT_NE(Core_LoadGame(path), nullptr);
    const std::vector<std::string> expected = {
        "fake iNES", "fake NSF", "fake UNIF", "fake disk",
        "Core_ApplyVideoSystem",
        // power-on
        "Movie_RecordCommand(2)", "Apu_SetPowerStart", "Cheat_ClearRamMap",
        "Cheat_AddRamPages", "GameGenie_Power", "Core_FillRamPattern", "default handlers",
        "Input_Power", "Apu_Power", "Ppu_Power", "GAME_EVENT_POWER", "Cpu_Power",
        "Cheat_ReinstallSubstitutes",
        // after power-on
        "State_ScanSlots", "Movie_ScanSlots", "Palette_LoadGameFile", "Cheat_LoadFile",
        "Palette_Select",
    };
    EXPECT_EQ(steps, expected);
    EXPECT_TRUE(powerSeen.seen);
    EXPECT_TRUE(powerSeen.ramPattern);
    EXPECT_TRUE(powerSeen.defaultHandlers);
    // Powering the processor leaves only the reset request pending, to be served once it runs.
    EXPECT_EQ(cpuState.pendingInterrupts, INT_RESET_PENDING);
    EXPECT_STREQ(lastGamePath, path);
    EXPECT_NE(headlessHost.messages.find(std::string("Loading ") + path + "...\n\n"),
              std::string::npos);
}

TEST_F(DriverTest, VsGamesPowerTheirVsPartAfterTheBoard)
{
    fakeKind = GAME_KIND_VS;
    ASSERT_NE(Core_LoadGame(path), nullptr);
    // Drops the steps of the load, which powers the game too, so that only those of the explicit
    // Core_Power remain.
    steps.clear();
    Core_Power();
    const std::vector<std::string> expected = {
        "Movie_RecordCommand(2)", "Apu_SetPowerStart", "Cheat_ClearRamMap",
        "Cheat_AddRamPages", "GameGenie_Power", "Core_FillRamPattern", "default handlers",
        "Input_Power", "Apu_Power", "Ppu_Power", "GAME_EVENT_POWER", "Vs_Power", "Cpu_Power",
        "Cheat_ReinstallSubstitutes",
    };
    EXPECT_EQ(steps, expected);
}

TEST_F(DriverTest, NsfGamesSkipCheatsAndThePerGamePalette)
{
    // Besides the two files skipped on loading, the close sequence below has no Cheat_SaveFile,
    // unlike that of a cartridge game.
    fakeKind = GAME_KIND_NSF;
    ASSERT_NE(Core_LoadGame(path), nullptr);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "Cheat_LoadFile"), 0);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "Palette_LoadGameFile"), 0);
    steps.clear();
    Core_CloseGame();
    const std::vector<std::string> expected = {
        "Movie_Stop", "GAME_EVENT_CLOSE", "State_ResetExtra", "GameGenie_Detach",
        "Cart_ResetMaps",
    };
    EXPECT_EQ(steps, expected);
}

TEST_F(DriverTest, ResetOrderAndCloseOrder)
{
    ASSERT_NE(Core_LoadGame(path), nullptr);
    steps.clear();
    Core_Reset();
    const std::vector<std::string> reset = {
        "Movie_RecordCommand(1)", "GAME_EVENT_RESET", "Apu_Reset", "Ppu_Reset",
        "Cpu_RequestReset",
    };
    EXPECT_EQ(steps, reset);
    // The reset is only requested at this point. Unlike power-on, the steps above neither refill
    // RAM nor reinstall the default handlers.
    EXPECT_EQ(cpuState.pendingInterrupts, INT_RESET_PENDING);

    steps.clear();
    Core_CloseGame();
    // Cheats are saved before the game receives its close event, and the cartridge maps are reset
    // last.
    const std::vector<std::string> close = {
        "Movie_Stop", "Cheat_SaveFile", "GAME_EVENT_CLOSE", "State_ResetExtra",
        "GameGenie_Detach", "Cart_ResetMaps",
    };
    EXPECT_EQ(steps, close);
    EXPECT_EQ(loadedGame, nullptr);
}

TEST_F(DriverTest, PowerAndResetWithoutAGameOnlyRecordTheirCommand)
{
    // The movie command, 2 for power and 1 for reset, is recorded before the check for a loaded
    // game, so it appears even when nothing else happens.
    Core_Power();
    Core_Reset();
    EXPECT_EQ(steps, (std::vector<std::string>{"Movie_RecordCommand(2)",
                                               "Movie_RecordCommand(1)"}));
    steps.clear();
    powerRecordSuppressed = 1;               // the movie code reloading a game
    Core_Power();
    EXPECT_TRUE(steps.empty());
}

TEST_F(DriverTest, FailedLoadsLeaveNoGameLoaded)
{
    struct {
        const char *what;
        std::string path;
        const GameLoader *loaders;
        std::string error;
    } cases[] = {
        { "missing file", "/nonexistent/game.nes", FAKE_LOADERS,
          "Error opening \"/nonexistent/game.nes\"!" },
        { "no loader takes it", path, NO_LOADERS, "An error occurred while loading the file." },
        { "path too long to keep", "/tmp/" + std::string(3000, 'p'), FAKE_LOADERS, "" },
    };
    for (const auto &c : cases) {
        coreLoaders = FAKE_LOADERS;
        // Each case starts from a game that loaded well. That gives the failing load something to
        // close, and gives lastGamePath a known value to keep.
        ASSERT_NE(Core_LoadGame(path), nullptr) << c.what;
        // Emptied after the good load, so the count of one below belongs to the failing load
        // alone.
        headlessHost.errors.clear();
        coreLoaders = c.loaders;
        EXPECT_EQ(Core_LoadGame(c.path.c_str()), nullptr) << c.what;
        EXPECT_EQ(loadedGame, nullptr) << c.what;
        ASSERT_EQ(headlessHost.errors.size(), 1u) << c.what;
        if (!c.error.empty())
            EXPECT_EQ(headlessHost.errors[0], c.error) << c.what;
        else
            EXPECT_EQ(headlessHost.errors[0].rfind("Error opening \"", 0), 0u) << c.what;
        EXPECT_STREQ(lastGamePath, path) << c.what;  // still the last good one
    }
}

TEST_F(DriverTest, NothingPullsTheGameAwayWhileTheDebuggerHoldsTheFrame)
{
    ASSERT_NE(Core_LoadGame(path), nullptr);
    LoadedGame *game = loadedGame;
    steps.clear();
    debugHoldingFrame = 1;
    Core_Power();
    Core_Reset();
    Core_CloseGame();
    EXPECT_EQ(Core_LoadGame(path), nullptr);
    // Released before the checks, because the tear-down has to be able to close the game even if
    // one of them fails.
    debugHoldingFrame = 0;
    // Empty means the refusal comes before the movie command is recorded, so a refused power-on or
    // reset leaves no trace in a movie.
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(loadedGame, game);
    EXPECT_NE(headlessHost.messages.find("not possible while the debugger is stopped"),
              std::string::npos);
}

// ---- Pause and frame advance ---------------------------------------------------------

struct FrameResult {
    uint8_t *pixels;
    int32_t *samples;
    int32_t count;
    bool ran;
};

// Runs one call of Core_EmulateFrame and judges by the recorded steps whether a frame was really
// emulated. It clears the list first, so callers can also check the steps of just that call.
FrameResult RunFrame(int skip)
{
    steps.clear();
    FrameResult r{};
    // Starts at -1, so a count of 0 proves the core wrote it.
    r.count = -1;
    Core_EmulateFrame(&r.pixels, &r.samples, &r.count, skip);
    r.ran = std::find(steps.begin(), steps.end(), "Ppu_RunFrame") != steps.end();
    return r;
}

TEST_F(DriverTest, FrameRunsItsStepsAndTogglesParity)
{
    ASSERT_NE(Core_LoadGame(path), nullptr);
    int parity = frameParity;
    FrameResult r = RunFrame(0);
    // RAM cheats are applied before the frame runs, so the game sees the patched values throughout
    // it; sound is flushed at the end.
    EXPECT_EQ(steps, (std::vector<std::string>{"Input_StartFrame", "Cheat_ApplyRamPatches",
                                               "Ppu_RunFrame", "Apu_FlushFrame"}));
    EXPECT_EQ(frameParity, parity ^ 1);
    EXPECT_EQ(r.pixels, FrameBuffer);
    EXPECT_EQ(RunFrame(1).pixels, nullptr);  // skipped frames hand back no picture
    // The processor's time counter is back at zero once a frame is finished.
    EXPECT_EQ(cpuTimestamp, 0);
}

TEST_F(DriverTest, PausedFramesRunNothingAndShowTheLastUnpausedPicture)
{
    ASSERT_NE(Core_LoadGame(path), nullptr);
    RunFrame(0);
    Core_TogglePause();
    ASSERT_TRUE(Core_IsPaused());
    // The two buffers get different values, so a $85 found in FrameBuffer afterwards can only have
    // been copied from the backup.
    std::memset(FrameBufferBackup, 0x85, FRAME_ALLOC_BYTES);
    std::memset(FrameBuffer, 0x01, FRAME_BYTES);
    int parity = frameParity;

    FrameResult r = RunFrame(1);             // skip asked: the picture comes anyway
    EXPECT_FALSE(r.ran);
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(frameParity, parity);
    EXPECT_EQ(r.pixels, FrameBuffer);
    // A paused call hands out no sound samples.
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(FrameBuffer[120 * FRAME_STRIDE + 3], 0x85);

    Core_TogglePause();
    EXPECT_FALSE(Core_IsPaused());
    EXPECT_TRUE(RunFrame(0).ran);
}

TEST_F(DriverTest, FrameAdvanceRunsExactlyOneFrameWithoutSound)
{
    ASSERT_NE(Core_LoadGame(path), nullptr);
    Core_TogglePause();
    EXPECT_FALSE(RunFrame(0).ran);

    Core_FrameAdvance();
    FrameResult advanced = RunFrame(0);
    EXPECT_TRUE(advanced.ran);
    EXPECT_EQ(advanced.count, 0);
    EXPECT_TRUE(Core_IsPaused());
    // Compared for equality and not just tested for the pause bit, so a leftover advance request
    // would fail here.
    EXPECT_EQ(pauseState, PAUSE_PAUSED);
    EXPECT_FALSE(RunFrame(0).ran);

    Core_FrameAdvance();
    // A request is used up by one frame: the first call runs and the next one stays paused.
    EXPECT_TRUE(RunFrame(0).ran);
    EXPECT_FALSE(RunFrame(0).ran);

    // Un-pausing cancels a pending advance.
    Core_FrameAdvance();
    Core_TogglePause();
    // Zero means neither paused nor waiting to advance.
    EXPECT_EQ(pauseState, 0);
    Core_FrameAdvance();                     // and from running it pauses after one frame
    Core_TogglePause();
    EXPECT_EQ(pauseState, 0);
}

TEST_F(DriverTest, FrameAdvanceFromRunningPausesAfterOneFrame)
{
    ASSERT_NE(Core_LoadGame(path), nullptr);
    Core_FrameAdvance();
    // The request made while running still lets this frame through, and the pause takes hold from
    // the next call.
    EXPECT_TRUE(RunFrame(0).ran);
    EXPECT_FALSE(RunFrame(0).ran);
}

// ---- Video system ----------------------------------------------------------------------

TEST_F(DriverTest, VideoSystemFollowsTheGameElseThePreference)
{
    // The preference counts only for a game that suits either system: an NTSC game stays NTSC with
    // the preference at 1, and a PAL game stays PAL with it at 0.
    struct { int videoSystem; int preference; int pal; } cases[] = {
        { VIDEO_SYSTEM_NTSC,   1, 0 },
        { VIDEO_SYSTEM_PAL,    0, 1 },
        { VIDEO_SYSTEM_EITHER, 0, 0 },
        { VIDEO_SYSTEM_EITHER, 1, 1 },
    };
    // The first pair is the NTSC range and the second the PAL range. They differ at both ends, so
    // a mix-up shows in either line number.
    Core_SetRenderedLines(8, 231, 1, 238);
    for (const auto &c : cases) {
        fakeVideoSystem = c.videoSystem;
        Core_SetPalPreference(c.preference);
        ASSERT_NE(Core_LoadGame(path), nullptr);
        int first = -1, last = -1;
        EXPECT_EQ(Core_GetRenderedLines(&first, &last), c.pal) << c.videoSystem;
        EXPECT_EQ(first, c.pal ? 1 : 8);
        EXPECT_EQ(last, c.pal ? 238 : 231);
        EXPECT_EQ(Core_GetFrameRate(), c.pal ? CORE_FRAME_RATE_PAL : CORE_FRAME_RATE_NTSC);
        EXPECT_EQ(cpuDotUnits, c.pal ? DOT_UNITS_PAL : DOT_UNITS_NTSC);
    }
    // Changing the preference while a game for either system runs applies it at once.
    fakeVideoSystem = VIDEO_SYSTEM_EITHER;
    Core_SetPalPreference(0);
    ASSERT_NE(Core_LoadGame(path), nullptr);
    // Both pointers may be null when only the returned system, 0 for NTSC or 1 for PAL, is wanted.
    EXPECT_EQ(Core_GetRenderedLines(nullptr, nullptr), 0);
    Core_SetPalPreference(5);
    // The 5 is stored as 1, so the setting can be compared with 0 and 1 directly.
    EXPECT_EQ(coreSettings.palPreference, 1);
    EXPECT_EQ(Core_GetRenderedLines(nullptr, nullptr), 1);
    EXPECT_EQ(Core_GetFrameRate(), CORE_FRAME_RATE_PAL);
    Core_SetPalPreference(0);
    EXPECT_EQ(Core_GetFrameRate(), CORE_FRAME_RATE_NTSC);
}

TEST(DriverRam, PowerOnPatternIsFourZerosThenFourOnes)
{
    uint8_t ram[2048];
    // $55 is neither of the two pattern values, so a byte left unfilled is noticed.
    std::memset(ram, 0x55, sizeof ram);
    Core_FillRamPattern(ram, sizeof ram);
    const uint8_t head[12] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(ram, head, sizeof head), 0);
    // The pattern holds to the very end: 2047 is 7 modulo 8 and falls in the $FF half, while 2043
    // is 3 modulo 8 and falls in the zero half.
    EXPECT_EQ(ram[2047], 0xFF);
    EXPECT_EQ(ram[2043], 0x00);
}

// ---- Close leaves nothing of the game behind ------------------------------------------

TEST(DriverClose, FourScreenGameThenNromGame)
{
    TestRig_Start();
    // Four-screen: the rig gives pages 2 and 3 its own 2 KiB, freed at close.
    ASSERT_TRUE(TestRig_LoadImageBytes(TestRig_BankedImage(32, 8, 0, 0x08)));
    EXPECT_NE(NametableMap[2], NametableRam);
    TestRig_Close();
    // The maps must point back into the console's own nametable memory, because the game's extra 2
    // KiB no longer exists. A pointer left behind would be read by the loop below.
    EXPECT_EQ(NametableMap[2], NametableRam);
    EXPECT_EQ(NametableMap[3], NametableRam + 1024);
    // One bit for each of the four nametable pages, all writable again.
    EXPECT_EQ(nametableWritableMask, 0x0F);
    EXPECT_EQ(mirroringLock, 0);
    unsigned sum = 0;
    // Covers the four pages from $2000 to $2FFF. The sum only gives the reads a use.
    for (uint16_t a = 0x2000; a < 0x3000; a++)  // the viewer's path, under ASan
        sum += TestRig_NametableByte(a);
    (void)sum;
    for (uint32_t a = 0; a < 0x10000; a++)
        ASSERT_EQ(Cart_Read(a), 0) << std::hex << a;   // every page on the unmapped zeros
    // No handler of the closed board is left on the bus.
    EXPECT_EQ(BusReadTable[0x6000], Bus_OpenBusRead);
    EXPECT_EQ(BusReadTable[0xFFFC], Bus_OpenBusRead);
    EXPECT_EQ(BusWriteTable[0x8000], Bus_IgnoreWrite);

    ASSERT_TRUE(TestRig_LoadImageBytes(TestRig_BankedImage(16, 8, 0, 0x00)));
    EXPECT_EQ(NametableMap[0], NametableMap[1]);          // horizontal from the header
    EXPECT_EQ(NametableMap[2], NametableRam + 1024);
    // The first byte of each 8 KiB bank is its number. $C000 lies 16 KiB above $8000 and shows
    // bank 0 again, and $E000 shows bank 1.
    EXPECT_EQ(TestRig_Peek(0xC000), 0);      // 16 KiB PRG repeats at $C000
    EXPECT_EQ(TestRig_Peek(0xE000), 1);
    // Pattern memory is numbered in 1 KiB steps: $1C00 / $400 is 7.
    EXPECT_EQ(TestRig_PatternByte(0x1C00), 7);
    TestRig_Close();
}

// ---- The rig on a real fixture ---------------------------------------------------------

TEST(DriverRig, SmokeFixtureLoadsAndPowers)
{
    TestRig_Start();
    ASSERT_TRUE(TestRig_LoadImage(Fixture_Path("nrom_smoke")));
    ASSERT_NE(loadedGame, nullptr);
    // The reset vector is stored low byte first, and a usable one points into the ROM from $8000
    // up.
    uint16_t reset = uint16_t(TestRig_Peek(0xFFFC) | (TestRig_Peek(0xFFFD) << 8));
    EXPECT_GE(reset, 0x8000);
    TestRig_Write(0x6010, 0x42);             // the rig's work RAM
    EXPECT_EQ(TestRig_Peek(0x6010), 0x42);
    TestRig_Write(0x8000, 0x42);             // ROM ignores writes
    EXPECT_NE(TestRig_Peek(0x8000), 0x42);
    EXPECT_EQ(TestRig_FrameHash().size(), 32u);
    TestRig_Close();
}

} // namespace
