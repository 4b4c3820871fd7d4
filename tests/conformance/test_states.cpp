// Save states of the free homebrew games on the boards built so far: a state saved at
// frame F and loaded into a fresh process gives, 300 frames later, the same picture, the
// same RAM and the same whole machine (processor, picture unit, sound unit with its
// counters and sample channel, board, frame copy: the state written then is byte for
// byte the same) as the run that never stopped; and the same inside one process with
// another game loaded in between. The sound output itself is not compared: the
// renderers' phases and the output filter are not part of a state, so the samples after
// a load are not bit-identical, and neither is the noise channel's shift register, which
// its renderer clocks (what the game can see and the frames are).
// Battery saves of every run go to a folder of its own.

#include <cctype>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "core/apu/apu.h"
#include "core/driver.h"
#include "core/files/paths.h"
#include "core/host.h"
#include "core/input/input.h"
#include "core/ppu/video.h"
#include "core/state.h"
#include "cpu/bus.h"
#include "support/testroms.h"
#include "tools/romrun/romrun.h"

struct StateGameRow {
    const char *path;                        // under testroms/homebrew-games/
    const char *board;
};

// clang-format off
static const StateGameRow StateGameTable[] = {
    { "croom/croom.nes",                       "NROM-128" },
    { "dabg/dabg.nes",                         "NROM-128" },
    { "falling/falling.nes",                   "NROM-256" },
    { "lunarlimit/lunarlimit.nes",             "NROM-256" },
    { "robotfindskitten/robotfindskitten.nes", "NROM-256 with CHR RAM" },
    { "fff/fff.nes",                           "UNROM" },
    { "yun/yun.nes",                           "CNROM" },
    { "lala/lala.nes",                         "GNROM (mapper 66)" },
    { "novathesquirrel/novathesquirrel.nes",   "MMC1" },
    { "bladebuster/BladeBuster.nes",           "MMC3" },
    { "nesdoug-hello-mmc3/hello_mmc3.nes",     "MMC3" },
    { "31in1realgame-multicart/31in1realgame-multicart.nes", "mapper 113 multicart" },
};
// clang-format on

void PrintTo(const StateGameRow &row, std::ostream *out)
{
    *out << row.path << " (" << row.board << ")";
}

namespace {

const int SAVE_FRAME = 400;                  // Start pressed before it, at 180
const int LATER_FRAMES = 300;                // Start pressed again 100 frames after it

typedef std::vector<uint8_t> Bytes;

std::string GamePath(const StateGameRow &row)
{
    return TestRoms_Path(std::string("homebrew-games/") + row.path);
}

std::string TempDir(const std::string &what)
{
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("tolv-states-" + std::to_string(getpid()) + "-" + what);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

Bytes ReadBytes(const std::string &path)
{
    std::string text;
    Test_ReadFile(path, &text);
    return Bytes(text.begin(), text.end());
}

// Runs the romrun program and returns its "frame_hash" and "ram" lines; "" when it
// failed.
std::string RomRun_Lines(const std::string &arguments)
{
    std::string command = std::string(TOLV_BINARY_DIR) + "/tools/romrun/romrun " + arguments +
                          " 2>/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "";
    std::string lines;
    char line[8192];
    while (std::fgets(line, sizeof line, pipe))
        if (std::strncmp(line, "frame_hash:", 11) == 0 || std::strncmp(line, "ram ", 4) == 0)
            lines += line;
    return pclose(pipe) == 0 ? lines : "";
}

// The state with what is no part of the machine's course blanked: the noise channel's
// shift register ("NREG" of the sound unit), which the low-quality renderer clocks by
// its own unsaved phase, the MMC1's last reset-write time ("LRST", which a load sets to 0
// by design: CPU time restarts its comparison), and the spare rows 240-255 of the frame
// copy, where the background renderer's overrun of earlier frames stays behind.
Bytes Comparable(Bytes state)
{
    size_t at = STATE_HEADER_BYTES;
    while (at + 5 <= state.size()) {
        uint32_t size = uint32_t(state[at + 1] | state[at + 2] << 8 | state[at + 3] << 16 |
                                 uint32_t(state[at + 4]) << 24);
        if (state[at] == STATE_SECTION_SOUND || state[at] == STATE_SECTION_EXTRA) {
            const char *blank = state[at] == STATE_SECTION_SOUND ? "NREG" : "LRST";
            for (size_t e = at + 5; e + 8 <= at + 5 + size && e + 8 <= state.size();) {
                uint32_t bytes = uint32_t(state[e + 4] | state[e + 5] << 8);
                if (std::memcmp(&state[e], blank, 4) == 0)
                    std::fill(state.begin() + long(e + 8), state.begin() + long(e + 8 + bytes), 0);
                e += 8 + bytes;
            }
        }
        if (state[at] == STATE_SECTION_FRAME && at + 5 + size <= state.size() &&
            size > FRAME_PICTURE_ROWS * FRAME_STRIDE)
            std::fill(state.begin() + long(at + 5 + FRAME_PICTURE_ROWS * FRAME_STRIDE),
                      state.begin() + long(at + 5 + size), 0);
        at += 5 + size;
    }
    return state;
}

std::string Quoted(const std::string &text)
{
    return "'" + text + "'";
}

std::string StateGame_Name(const testing::TestParamInfo<StateGameRow> &info)
{
    std::string name = info.param.path;
    name = name.substr(0, name.find('/'));
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

} // namespace

class HomebrewStates : public testing::TestWithParam<StateGameRow> {};

TEST_P(HomebrewStates, AStateLoadedInAFreshProcessRunsOnAsTheUnbrokenRun)
{
    SKIP_WITHOUT_TESTROMS();
    std::string game = GamePath(GetParam());
    if (game.empty())
        GTEST_SKIP() << GetParam().path << " is not in the public test folder";
    std::string dir = TempDir(StateGame_Name({GetParam(), 0}) + "-fresh");
    std::string later = std::to_string(SAVE_FRAME + 100) + "-" + std::to_string(SAVE_FRAME + 105);

    // Each run keeps its battery saves to itself.
    std::string straight = RomRun_Lines(
        Quoted(game) + " --base-dir " + dir + "/a --frames " +
        std::to_string(SAVE_FRAME + LATER_FRAMES) + " --press START@180-185 --press START@" +
        later + " --ram 0000:2048 --save-state " +
        std::to_string(SAVE_FRAME + LATER_FRAMES) + ":" + dir + "/straight.qxs");
    ASSERT_NE(straight, "") << "romrun failed on " << game;
    ASSERT_NE(RomRun_Lines(Quoted(game) + " --base-dir " + dir + "/b --frames " +
                           std::to_string(SAVE_FRAME) + " --press START@180-185 --save-state " +
                           std::to_string(SAVE_FRAME) + ":" + dir + "/saved.qxs"),
              "");
    std::string loaded = RomRun_Lines(
        Quoted(game) + " --base-dir " + dir + "/c --load-state " + dir + "/saved.qxs --frames " +
        std::to_string(LATER_FRAMES) + " --press START@100-105 --ram 0000:2048 --save-state " +
        std::to_string(LATER_FRAMES) + ":" + dir + "/loaded.qxs");
    ASSERT_NE(loaded, "") << "romrun could not load the state";

    EXPECT_EQ(loaded, straight) << "frame hash or RAM differ";
    Bytes a = ReadBytes(dir + "/straight.qxs"), b = ReadBytes(dir + "/loaded.qxs");
    ASSERT_FALSE(a.empty());
    EXPECT_TRUE(Comparable(a) == Comparable(b))
        << "the machines differ " << LATER_FRAMES << " frames after the load";
    std::filesystem::remove_all(dir);
}

namespace {

uint32_t statePads;

bool StateGame_Load(const std::string &path)
{
    Input_SetPort(0, PORT_DEVICE_GAMEPAD, &statePads, 0);
    Input_SetPort(1, PORT_DEVICE_GAMEPAD, &statePads, 0);
    return Core_LoadGame(path.c_str()) != nullptr;
}

// Runs frames with Start held over the given frames of this stretch.
void StateGame_Run(int frames, int pressFirst, int pressLast)
{
    uint8_t *pixels = nullptr;
    int32_t *samples = nullptr;
    int32_t count = 0;
    for (int frame = 0; frame < frames && loadedGame; frame++) {
        statePads = frame >= pressFirst && frame <= pressLast ? PAD_START : 0;
        Core_EmulateFrame(&pixels, &samples, &count, 0);
    }
    statePads = 0;
}

struct StateGameEnd {
    uint64_t frameHash;
    Bytes ram;
    Bytes state;
};

StateGameEnd StateGame_End(void)
{
    StateGameEnd end;
    end.frameHash = RomRun_HashFrame(FrameBuffer);
    end.ram.assign(InternalRam, InternalRam + 2048);
    State_WriteMemory(&end.state);
    return end;
}

} // namespace

TEST_P(HomebrewStates, AStateLoadedAfterAnotherGameRunsOnAsTheUnbrokenRun)
{
    SKIP_WITHOUT_TESTROMS();
    std::string game = GamePath(GetParam());
    size_t row = 0;
    while (row + 1 < std::size(StateGameTable) &&
           std::strcmp(StateGameTable[row].path, GetParam().path) != 0)
        row++;
    std::string other = GamePath(StateGameTable[(row + 1) % std::size(StateGameTable)]);
    if (game.empty() || other.empty())
        GTEST_SKIP() << "a game of the table is not in the public test folder";
    std::string dir = TempDir(StateGame_Name({GetParam(), 0}) + "-within");

    Host_InstallHeadless();
    static bool started = false;
    if (!started) {
        ASSERT_TRUE(Core_Init());
        started = true;
    }
    Paths_SetBaseDir(dir.c_str());
    std::filesystem::create_directories(dir + "/sav");
    Apu_SetRate(48000);
    Apu_SetQuality(0);

    ASSERT_TRUE(StateGame_Load(game));
    StateGame_Run(SAVE_FRAME, 180, 185);
    Bytes saved;
    ASSERT_EQ(State_WriteMemory(&saved), 1);
    StateGame_Run(LATER_FRAMES, 100, 105);
    StateGameEnd straight = StateGame_End();

    ASSERT_TRUE(StateGame_Load(other));
    StateGame_Run(250, 100, 105);

    ASSERT_TRUE(StateGame_Load(game));
    ASSERT_EQ(State_ReadMemory(saved.data(), saved.size(), 1), 1) << headlessHost.messages;
    StateGame_Run(LATER_FRAMES, 100, 105);
    StateGameEnd loaded = StateGame_End();
    Core_CloseGame();
    Paths_SetBaseDir("");

    EXPECT_EQ(loaded.frameHash, straight.frameHash);
    EXPECT_TRUE(loaded.ram == straight.ram);
    EXPECT_TRUE(Comparable(loaded.state) == Comparable(straight.state))
        << "the machines differ after the load";
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Games, HomebrewStates, testing::ValuesIn(StateGameTable),
                         StateGame_Name);
