// The movie dialogs in the real program under Xvfb: a movie recorded through "Record
// input" (an author typed, Enter for OK) while the keyboard plays, then replayed through
// "Replay input"; a state saved during the replay matches, byte for byte, the same movie
// played in this process up to that frame.
//
// Alt + F5 and Alt + F7 are by default "Record Movie" and "Replay Movie", which work in
// the current slot without a dialog; the user here has moved them to "Record Movie To..."
// and "Replay Movie From..." (and Alt + F6 to "Stop Movie") in tolv98.cfg.
//
// Needs what tests/support/xvfb.h needs; skips without it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/driver.h"
#include "core/emucommand.h"
#include "core/host.h"
#include "core/input/input.h"
#include "core/movie.h"
#include "core/movie_info.h"
#include "core/state_slots.h"
#include "cpu/bus.h"
#include "frontend/hotkeys.h"
#include "support/test_rig.h"
#include "support/xvfb.h"

namespace fs = std::filesystem;

namespace {

const uint32_t KEY_F5 = 0x3F, KEY_F6 = 0x40, KEY_F7 = 0x41;

// The hot-key map record of tolv98.cfg: the defaults with the three movie keys moved.
void WriteConfig(const fs::path &path)
{
    Hotkey_LoadDefaults();
    HotkeyMap[EMU_CMD_RECORD_MOVIE] = 0;
    HotkeyMap[EMU_CMD_REPLAY_MOVIE] = 0;
    HotkeyMap[EMU_CMD_RECORD_MOVIE_TO] = HOTKEY_ALT | KEY_F5;
    HotkeyMap[EMU_CMD_REPLAY_MOVIE_FROM] = HOTKEY_ALT | KEY_F7;
    HotkeyMap[EMU_CMD_STOP_MOVIE] = HOTKEY_ALT | KEY_F6;
    std::FILE *config = std::fopen(path.c_str(), "wb");
    ASSERT_NE(config, nullptr);
    const char key[] = "TOLVD_CommandMapping";
    uint32_t length = sizeof HotkeyMap;
    std::fwrite(key, 1, sizeof key, config);
    std::fwrite(&length, 4, 1, config);
    for (uint32_t word : HotkeyMap) {
        uint8_t bytes[4] = { (uint8_t)word, (uint8_t)(word >> 8), (uint8_t)(word >> 16),
                             (uint8_t)(word >> 24) };
        std::fwrite(bytes, 1, 4, config);
    }
    std::fclose(config);
    Hotkey_LoadDefaults();
}

// Clicks the middle of a control of a dialog in a window of its own (8 pixels of padding
// around the controls).
void ClickControl(XvfbSession &s, XWindow dialog, int x, int y, int w, int h)
{
    int dx = 0, dy = 0, dw = 0, dh = 0;
    ASSERT_TRUE(s.x.Geometry(dialog, &dx, &dy, &dw, &dh));
    s.x.Click(dx + 8 + x + w / 2, dy + 8 + y + h / 2);
}

TEST(MovieDialogsXvfb, AMovieRecordedAndReplayedThroughTheDialogsPlaysBitForBit)
{
    XvfbSession s;
    if (std::string why = s.Missing(); !why.empty())
        GTEST_SKIP() << why;
    std::string image = std::string(TOLV_FIXTURE_DIR) + "/movie_pads.nes";
    ASSERT_TRUE(fs::exists(image)) << image;
    ASSERT_TRUE(s.Start("xvfb-movie", 800, 600, 150)) << s.error;
    fs::path game = s.AddFile(image, "PROBE.nes");
    WriteConfig(s.folder / "tolv98.cfg");
    ASSERT_TRUE(s.Run({ game.string() }));
    std::string title;
    XWindow main = 0;
    ASSERT_TRUE(s.WaitFor([&] {
        main = s.x.FindMain(&title);
        return title == "Tolvane - PROBE";
    }, 30)) << "program output " << s.log;
    Sleep(700);
    s.Focus(main);

    // Alt + F5: "Record input", the author typed into its field, Enter for OK (from
    // "Start": power-on).
    s.x.Tap({ XK_ALT_L, XK_F(5) });
    XWindow record = s.WaitForTitled("Record input", 10);
    ASSERT_NE(record, 0u) << "Alt + F5 opened no record dialog (program output " << s.log << ")";
    Sleep(400);
    s.Focus(record);
    ClickControl(s, record, 100, 38, 312, 22);                       // "Author Info:"
    Sleep(200);
    s.x.Type("Tester");
    s.x.Tap({ XK_RETURN });
    ASSERT_TRUE(s.WaitFor([&] { return s.x.FindTitled("Record input") == 0; }, 10))
        << "Enter closed the dialog";

    // The keyboard plays pad 1 for a while (Right, then Down), and Alt + F6 stops.
    s.Focus(main);
    Sleep(300);
    s.x.Tap({ XK_RIGHT }, 400);
    Sleep(300);
    s.x.Tap({ XK_DOWN }, 300);
    Sleep(3500);
    fs::path movie = s.folder / "qxs" / "PROBE.qxm";
    s.x.Tap({ XK_ALT_L, XK_F(6) });
    ASSERT_TRUE(s.WaitFor([&] { return fs::exists(movie); }, 10))
        << "the movie was written when it stopped (program output " << s.log << ")";
    Sleep(200);
    char author[512] = "", romName[260] = "";
    MovieInfo info = {};
    info.author = author;
    info.authorSize = sizeof author;
    info.romName = romName;
    info.romNameSize = sizeof romName;
    ASSERT_EQ(Movie_GetInfo(movie.c_str(), &info), 1);
    EXPECT_STREQ(author, "Tester");
    EXPECT_STREQ(romName, "PROBE");
    EXPECT_EQ(info.flags & MOVIE_FROM_RESET, (uint32_t)MOVIE_FROM_RESET) << "from power-on";
    EXPECT_GT(info.frames, 60u);

    // Alt + F7: "Replay input" with the movie selected; Enter plays it. A state saved
    // while it plays (Shift + F1) carries the movie's place in it. The state is saved
    // long before the movie's end: a movie that has played to its end has stopped, and a
    // state saved then holds none of it (on a loaded machine the recording may have run
    // slower than the replay).
    s.x.Tap({ XK_ALT_L, XK_F(7) });
    XWindow replay = s.WaitForTitled("Replay input", 10);
    ASSERT_NE(replay, 0u) << "Alt + F7 opened no replay dialog (program output " << s.log << ")";
    Sleep(400);
    s.Focus(replay);
    s.x.Tap({ XK_RETURN });
    ASSERT_TRUE(s.WaitFor([&] { return s.x.FindTitled("Replay input") == 0; }, 10));
    s.Focus(main);
    Sleep(900);
    fs::path state = s.folder / "qxs" / "PROBE.qx1";
    s.x.Tap({ XK_SHIFT_L, XK_F(1) });
    ASSERT_TRUE(s.WaitFor([&] { return fs::exists(state); }, 10)) << "program output " << s.log;
    Sleep(200);
    s.Finish();

    // In this process: the state loaded into the movie (read-only) says how far it had
    // played; the same movie played that far from its start gives the same machine.
    uint8_t pads[4] = {};
    TestRig_Start();
    Host_InstallHeadless();
    ASSERT_TRUE(TestRig_LoadImage(game.string()));
    Input_SetPort(0, PORT_DEVICE_GAMEPAD, pads, 0);
    Input_SetPort(1, PORT_DEVICE_GAMEPAD, pads, 0);
    Movie_StartPlayback(movie.c_str(), 1);
    ASSERT_TRUE(Movie_IsPlaying());
    ASSERT_EQ(State_Load(state.c_str()), 0) << "the state holds the playing movie";
    uint32_t frames = Movie_GetFrameCount();
    std::vector<uint8_t> saved(InternalRam, InternalRam + sizeof InternalRam);
    Movie_Stop();

    ASSERT_TRUE(TestRig_LoadImage(game.string()));
    Input_SetPort(0, PORT_DEVICE_GAMEPAD, pads, 0);
    Input_SetPort(1, PORT_DEVICE_GAMEPAD, pads, 0);
    Movie_StartPlayback(movie.c_str(), 1);
    ASSERT_TRUE(Movie_IsPlaying());
    uint8_t *pixels;
    int32_t *samples, count;
    for (uint32_t i = 0; i < frames; i++)
        Core_EmulateFrame(&pixels, &samples, &count, 0);
    std::vector<uint8_t> played(InternalRam, InternalRam + sizeof InternalRam);
    Movie_Stop();
    TestRig_Close();
    EXPECT_GT(frames, 10u);
    EXPECT_NE(saved[0x14], 0) << "the recorded pads reached the game (the running sum)";
    EXPECT_TRUE(saved == played) << "the replay in the program followed the movie to frame "
                                 << frames;
    if (!HasFailure())
        fs::remove_all(s.folder);
}

} // namespace
