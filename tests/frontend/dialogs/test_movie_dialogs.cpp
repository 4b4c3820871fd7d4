// The movie dialogs on the headless platform, driven by control id: which movies the
// replay dialog lists for the game and what it shows of each, playing one with the
// read-only choice, refusing damaged movies and those of other games, recording with an
// author and each way of starting (a save state of the list included), the movie file
// field's checks, the menu items and command rows that open them, and the working
// directory left alone. The game is movie_pads.nes (it keeps the pads it reads in RAM).
#include <gtest/gtest.h>

#include "support/window_rig.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/driver.h"
#include "core/emucommand.h"
#include "core/files/bytes.h"
#include "core/files/md5.h"
#include "core/files/paths.h"
#include "core/host.h"
#include "core/input/input.h"
#include "core/movie.h"
#include "core/movie_info.h"
#include "core/state.h"
#include "core/state_slots.h"
#include "cpu/bus.h"
#include "frontend/app.h"
#include "frontend/dialogs/movie_dialogs.h"
#include "frontend/display.h"
#include "frontend/host_input.h"
#include "frontend/hotkeys.h"
#include "frontend/msglog.h"
#include "frontend/settings.h"
#include "frontend/window.h"
#include "platform/plat_dlg.h"
#include "platform/plat_menu.h"
#include "platform/plat_test.h"
#include "platform/plat_ui.h"
#include "platform/ui_internal.h"

namespace fs = std::filesystem;

namespace {

typedef std::vector<uint8_t> Bytes;

// Each test copies this game under a name of its own choosing, since the dialogs pick movies and
// states by the game's base name. SetUp makes it PROBE, and the working directory test adds a
// second copy called CWD.
const std::string PADS_GAME = std::string(TOLV_FIXTURE_DIR) + "/movie_pads.nes";

// Replaces any file already at the path. The folder has to exist beforehand, as opening the stream
// creates none.
void WriteFile(const fs::path &path, const Bytes &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

// The + 1 takes the terminating zero along, so texts appended one after another stay separate and
// an empty text still takes up one byte.
void Append(Bytes *bytes, const char *text)
{
    bytes->insert(bytes->end(), text, text + std::strlen(text) + 1);
}

// A version 2 header with its texts; a few zero bytes stand for the state and stream.
Bytes V2Movie(const uint8_t md5[16], uint32_t frames, uint32_t rerecords, uint8_t flags,
              uint32_t emulatorVersion, const char *romName, const char *author)
{
    // The fixed part is 52 bytes and the two texts follow it directly. With "PROBE" and an empty
    // author they take 6 + 1 bytes, so the size goes from 52 to 59 and is padded to 60. Offset 24
    // then holds 60, offset 28 holds 76, and the file ends at 76.
    Bytes bytes(52, 0);
    std::memcpy(bytes.data(), "QXM\x1A", 4);
    Mem_WriteLe32(&bytes[4], 2);
    bytes[8] = flags;
    Mem_WriteLe32(&bytes[12], frames);
    Mem_WriteLe32(&bytes[16], rerecords);
    std::memcpy(&bytes[32], md5, 16);
    Mem_WriteLe32(&bytes[48], emulatorVersion);
    Append(&bytes, romName);
    Append(&bytes, author);
    while (bytes.size() % 4)
        bytes.push_back(0);
    // Both offsets are taken from the padded size before the tail is added, so this has to stay
    // between the padding and the resize. The second offset equals the final file size.
    Mem_WriteLe32(&bytes[24], (uint32_t)bytes.size());
    Mem_WriteLe32(&bytes[28], (uint32_t)bytes.size() + 16);
    bytes.resize(bytes.size() + 16, 0);
    return bytes;
}

// A version 1 header: the author in UTF-16 (ASCII here) up to the state offset.
Bytes V1Movie(uint32_t frames, uint8_t flags, const char *author)
{
    // The fixed part is 32 bytes here, and the author follows it without a terminator, so its
    // length can only be told from the state offset. "Bo" takes 4 bytes, which puts 36 at offset
    // 24 and 52 at offset 28. No digest, game name or emulator version is stored.
    Bytes bytes(32, 0);
    std::memcpy(bytes.data(), "QXM\x1A", 4);
    Mem_WriteLe32(&bytes[4], 1);
    bytes[8] = flags;
    Mem_WriteLe32(&bytes[12], frames);
    for (const char *c = author; *c; c++) {
        // Low byte first, then a zero high byte. This is right for ASCII alone; a UTF-8 sequence
        // would be split into separate wrong characters.
        bytes.push_back((uint8_t)*c);
        bytes.push_back(0);
    }
    Mem_WriteLe32(&bytes[24], (uint32_t)bytes.size());
    Mem_WriteLe32(&bytes[28], (uint32_t)bytes.size() + 16);
    bytes.resize(bytes.size() + 16, 0);
    return bytes;
}

std::string Text(PlatDlg *dlg, int id)
{
    char text[1024];
    PlatCtl_GetText(dlg, id, text, sizeof text);
    return text;
}

std::vector<std::string> Entries(PlatDlg *dlg, int id)
{
    std::vector<std::string> entries;
    for (int i = 0; i < PlatList_Count(dlg, id); i++)
        entries.push_back(PlatList_GetText(dlg, id, i));
    return entries;
}

// A control that does not exist gives -2, which keeps it apart from the -1 that the tests expect
// of a sum not marked red. A wrong id therefore fails the check rather than passing as uncoloured.
int32_t Colour(PlatDlg *dlg, int id)
{
    const UiControl *control = Ui_FindControl(dlg, id);
    return control ? control->color : -2;
}

// Gives each test a scratch folder with PROBE.nes loaded from it. The scratch folder serves as the
// base folder and its qxs subfolder as the movie folder. The tests install a handler for a dialog,
// which acts as the user while the dialog is open, then open the dialog by command or menu and
// check what was left behind.
class MovieDialogTest : public testing::Test {
protected:
    fs::path dir;
    std::string game;
    std::string oldCwd;

    void SetUp() override
    {
        // A fatal assertion inside a helper returns from that helper alone; the wrapper makes such
        // a failure end SetUp too, before anything relies on the folder.
        ASSERT_NO_FATAL_FAILURE(WindowRig_Start("moviedlg", &dir));
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        oldCwd = cwd;
        Hotkey_InstallCommands();
        // These are globals that a test in the same process may have changed. With the read-only
        // choice cleared, the replay dialog's box starts unticked, which the playing test relies
        // on.
        replayReadOnly = 0;
        movieCurrentSlot = 1;
        game = (dir / "PROBE.nes").string();
        fs::copy_file(PADS_GAME, game);
        // Opening the game through its path in the scratch folder is what makes PROBE the base
        // name used for default file names and for the lists.
        Game_OpenPath(game.c_str());
        ASSERT_NE(loadedGame, nullptr) << Log();
    }

    void TearDown() override
    {
        // Goes back first, because a test may have moved into the scratch folder that the rig is
        // about to be stopped with.
        ASSERT_EQ(chdir(oldCwd.c_str()), 0);
        // The handlers hold references to local variables of the test that has just ended, so they
        // must be gone before a dialog of these names opens again.
        PlatTest_OnModal("IDD_REPLAYINP", nullptr);
        PlatTest_OnModal("IDD_RECORDINP", nullptr);
        WindowRig_Stop(dir);
    }

    std::string Log()
    {
        // The buffer is shared by all calls, but the caller gets a copy, so an earlier result
        // stays as it was when Log is called again.
        static char text[MSGLOG_TEXT_MAX];
        MsgLog_Join(text);
        return text;
    }

    // Runs frames with pad 1 as pads(frame); returns pad 1 as the game read it in each.
    std::vector<uint8_t> Frames(int n, std::function<uint8_t(int)> pads = nullptr)
    {
        std::vector<uint8_t> seen;
        // Stops early if the game goes away, so the result can be shorter than n. Comparing it
        // with a full recording then fails instead of reading on without a game.
        for (int i = 0; i < n && currentGame; i++) {
            // The host's pad is set before the frame runs, and the value is read back from the
            // game's RAM afterwards. While a movie plays the two can differ, and that difference
            // is how a test tells whose pads the game received.
            GamepadWord[0] = pads ? pads(i) : 0;
            uint8_t *pixels = nullptr;
            int32_t *samples = nullptr;
            int32_t count = 0;
            Core_EmulateFrame(&pixels, &samples, &count, 0);
            lastFrame = pixels;
            seen.push_back(InternalRam[0x10]);
        }
        // Releases the pad, so the last scripted buttons do not stay held for whatever runs next.
        GamepadWord[0] = 0;
        return seen;
    }

    // The file dialogs answer with these paths in turn (empty: cancelled) and keep their
    // specs.
    std::vector<std::string> answers;
    std::vector<PlatFileDlgSpec> specs;      // titles and filters are the dialogs' own texts
    // Kept as text of its own, because a spec holds just a pointer to the start folder and the
    // tests compare it after the dialog has closed.
    std::vector<std::string> initialDirs;
    void AnswerFileDialogs()
    {
        PlatTest_OnFileDialog([this](const PlatFileDlgSpec *spec, char *path, int max) {
            specs.push_back(*spec);
            initialDirs.push_back(spec->initialDir ? spec->initialDir : "");
            // Running out of answers counts as a cancel too, so a dialog that was not expected
            // changes no file choice, while its spec still shows up in the count.
            if (answers.empty())
                return false;
            std::string answer = answers.front();
            // Taken off before it is looked at, so an empty answer uses up its turn and the next
            // dialog gets the one after it.
            answers.erase(answers.begin());
            // An answer as long as max is turned down as well, since strcpy also writes the
            // terminating zero.
            if (answer.empty() || (int)answer.size() >= max)
                return false;
            std::strcpy(path, answer.c_str());
            return true;
        });
    }

    std::string GameSum() { return Md5_ToHex(loadedGame->romMd5); }

    // The whole machine as a save state in memory. Two of these being equal shows that nothing a
    // state covers has changed in between.
    Bytes Machine()
    {
        Bytes state;
        EXPECT_EQ(State_WriteMemory(&state), 1);
        return state;
    }

    // Holds A in the first 7 of every 23 frames and Right in the last 10 of every 41. The periods
    // differ, so the buttons overlap in changing ways: frame 0 has A alone, frame 31 Right alone
    // and frame 72 both. A playback that slips by a frame shows up in the comparison.
    static uint8_t Script(int frame)
    {
        return (uint8_t)((frame % 23 < 7 ? PAD_A : 0) | (frame % 41 > 30 ? PAD_RIGHT : 0));
    }

    // A movie of this game recorded from now, 120 frames of Script.
    std::vector<uint8_t> Record(const fs::path &path, const char *author)
    {
        // The author may be null. Recording moves the machine on by 120 frames, so a test that
        // needs the starting moment must save it beforehand. The returned pads are what a later
        // playback has to reproduce.
        Movie_StartRecording(path.c_str(), 0, author);
        EXPECT_TRUE(Movie_IsRecording());
        std::vector<uint8_t> seen = Frames(120, Script);
        Movie_Stop();
        return seen;
    }
};

// ---- The replay dialog ---------------------------------------------------------------------

TEST(ReplayDlgRelativePath, APathInsideTheBaseDirectoryIsShownFromItAndNoOtherIs)
{
    struct Case {
        const char *path, *base, *shown;
    };
    // "/b/tolvane" begins with the letters of "/b/tolv" but is another folder, so comparing the
    // start of the text is not enough: a separator has to follow the base. The base by itself has
    // nothing behind it to show and stays whole.
    const Case cases[] = {
        { "/b/tolv/qxs/g.qxm", "/b/tolv", "qxs/g.qxm" },
        { "/b/tolv/g.qxm", "/b/tolv", "g.qxm" },
        { "/h/u/.local/share/tolvane/qxs/g.qxm", "/h/u/.local/share/tolvane", "qxs/g.qxm" },
        { "/elsewhere/g.qxm", "/b/tolv", "/elsewhere/g.qxm" },
        { "/b/tolvane/g.qxm", "/b/tolv", "/b/tolvane/g.qxm" },
        { "/b/tolv", "/b/tolv", "/b/tolv" },
        // The walk takes a dot for a separator and ignores case: neither form would name
        // the same file again, so the paths stay whole.
        { "/b/tolv.d/qxs/g.qxm", "/b/tolv", "/b/tolv.d/qxs/g.qxm" },
        { "/b/Tolv/qxs/g.qxm", "/b/tolv", "/b/Tolv/qxs/g.qxm" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReplayDlg_MakeRelativePath(c.path, c.base), c.shown) << c.path;
}

// Each file tests one rule of the list. The game's name must occur in the file name with the same
// case, the header must be readable, and a stored digest must be the game's own. A digest of all
// zeros, or a version 1 header that has none, does not keep a movie out.
TEST_F(MovieDialogTest, TheReplayListHoldsTheMoviesOfThisGameWithTheirHeaders)
{
    static const uint8_t zeros[16] = {}, other[16] = { 1, 2, 3 };
    fs::path qxs = dir / "qxs";
    Record(qxs / "PROBE.1.qxm", "Ann");
    WriteFile(qxs / "PROBE-v1.qxm", V1Movie(3599, 0, "Bo"));       // begins with the name
    WriteFile(qxs / "my PROBE run.qxm", V1Movie(10, 0, ""));       // holds it
    WriteFile(qxs / "my probe run.qxm", V1Movie(10, 0, ""));       // neither
    WriteFile(qxs / "other.qxm", V1Movie(10, 0, ""));
    WriteFile(qxs / "PROBE-other.qxm", V2Movie(other, 5, 0, 0, 9813, "PROBE", ""));
    // Forty bytes that lack the signature at the start, so the matching name is not enough to list
    // it.
    WriteFile(qxs / "PROBE-bad.qxm", Bytes(40, 0x5A));
    // A folder whose name would pass both the name and the extension check.
    fs::create_directories(qxs / "PROBE-dir.qxm");
    WriteFile(dir / "PROBE-base.qxm", V2Movie(zeros, 3569, 7, 2, 9812, "PROBE", "Cy"));

    std::vector<std::string> listed;
    int selected = -1;
    struct Shown {
        std::string length, frames, undo, author, rom, sum, from, emulator, current;
        int32_t colour;
        bool okEnabled, readOnlyEnabled;
    };
    std::vector<Shown> shown;
    auto show = [&](PlatDlg *d) {
        // The ids 300 to 308 are read in the order of the text members of Shown; 1 is the OK
        // button and 201 the read-only box. A change in the order of the members has to be made
        // here too.
        shown.push_back({ Text(d, 300), Text(d, 301), Text(d, 302), Text(d, 303), Text(d, 304),
                          Text(d, 305), Text(d, 306), Text(d, 307), Text(d, 308),
                          Colour(d, 308), PlatCtl_IsEnabled(d, 1), PlatCtl_IsEnabled(d, 201) });
    };
    // No button is pressed, so the dialog closes once the handler returns, and nothing may be
    // playing afterwards.
    PlatTest_OnModal("IDD_REPLAYINP", [&](PlatDlg *d) {
        EXPECT_STREQ(PlatDlg_GetTitle(d), "Replay input");
        listed = Entries(d, REPLAYDLG_FILE);
        selected = PlatList_GetSel(d, REPLAYDLG_FILE);
        EXPECT_EQ(PlatCtl_GetFocus(d), REPLAYDLG_FILE);
        show(d);
        // The first snapshot shows the entry selected on opening, so these three become shown[1]
        // to shown[3]: the version 1 movie, the recorded one and "Browse...". The selection change
        // only refreshes the fields; the file dialog would need the list to close on "Browse...".
        for (int entry : { 0, 1, 4 }) {
            PlatTest_Select(d, REPLAYDLG_FILE, entry, PLAT_N_SELCHANGE);
            show(d);
        }
    });
    Command_ReplayMovieFrom();
    EXPECT_EQ(Movie_GetMode(), 0) << "closing the dialog plays nothing";

    // The movie folder comes first and the base folder after it. Within the movie folder the names
    // are in byte order: '-' sorts before '.', and capitals before small letters.
    const std::vector<std::string> expected = {
        "qxs/PROBE-v1.qxm", "qxs/PROBE.1.qxm", "qxs/my PROBE run.qxm", "PROBE-base.qxm",
        "Browse...",
    };
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(selected, 3) << "the last movie found is selected";
    ASSERT_EQ(shown.size(), 4u);
    std::string sum = GameSum();
    // A movie with an unset digest, from a reset, by an older version; the game's sum is
    // red beside the movie's other sum.
    EXPECT_EQ(shown[0].length, "00:00:59");  // 3569 + 30 frames: 59 whole seconds
    EXPECT_EQ(shown[0].frames, "3569");
    EXPECT_EQ(shown[0].undo, "7");
    EXPECT_EQ(shown[0].author, "Cy");
    EXPECT_EQ(shown[0].rom, "PROBE");
    EXPECT_EQ(shown[0].sum, std::string(32, '0'));
    EXPECT_EQ(shown[0].from, "Reset or Power-On");
    // The stored 9812 is split into 98 and 12 for display.
    EXPECT_EQ(shown[0].emulator, "TOLV 0.98.12 (vask)");
    EXPECT_EQ(shown[0].current, sum);
    EXPECT_EQ(shown[0].colour, 0xFF0000);
    EXPECT_TRUE(shown[0].okEnabled);
    // Version 1: no digest to compare.
    EXPECT_EQ(shown[1].length, "00:01:00");  // 3599 + 30 frames make a minute
    EXPECT_EQ(shown[1].author, "Bo");
    EXPECT_EQ(shown[1].rom, "unknown");
    EXPECT_EQ(shown[1].sum, "unknown");
    EXPECT_EQ(shown[1].from, "Savestate");
    // V1Movie stores no emulator version, so this text does not come from the file's bytes but
    // from the header being version 1.
    EXPECT_EQ(shown[1].emulator, "TOLV 0.98.10 (vask)");
    EXPECT_EQ(shown[1].colour, -1);
    // This game's own movie.
    EXPECT_EQ(shown[2].frames, "120");
    EXPECT_EQ(shown[2].undo, "0");
    EXPECT_EQ(shown[2].author, "Ann");
    EXPECT_EQ(shown[2].rom, "PROBE");
    EXPECT_EQ(shown[2].sum, sum);
    EXPECT_EQ(shown[2].emulator, "TOLV 0.98.13 (hemmora)");
    // The recorded movie carries this game's digest, so both sums agree and the red is gone again
    // after the first entry had set it.
    EXPECT_EQ(shown[2].colour, -1);
    EXPECT_TRUE(shown[2].readOnlyEnabled);
    // "Browse..." has no header: the fields empty but the game's sum, OK greyed.
    for (const std::string *field : { &shown[3].length, &shown[3].frames, &shown[3].author,
                                      &shown[3].sum, &shown[3].emulator })
        EXPECT_EQ(*field, "");
    EXPECT_EQ(shown[3].current, sum);
    EXPECT_FALSE(shown[3].okEnabled);
    EXPECT_FALSE(shown[3].readOnlyEnabled);
}

TEST_F(MovieDialogTest, WithTheMovieFolderInTheBaseFolderEachMovieIsListedOnce)
{
    // The movie folder and the base folder are now the same, so the search meets PROBE.qxm in both
    // places, and the second find must not add a second entry.
    Paths_SetOverrideDir(DIR_OVERRIDE_MISC, dir.c_str());
    Record(dir / "PROBE.qxm", nullptr);
    std::vector<std::string> listed;
    PlatTest_OnModal("IDD_REPLAYINP", [&](PlatDlg *d) { listed = Entries(d, REPLAYDLG_FILE); });
    Command_ReplayMovieFrom();
    // Taken back because the override is a global setting, which would otherwise still point to
    // this test's folder in the next one.
    Paths_SetOverrideDir(DIR_OVERRIDE_MISC, nullptr);
    EXPECT_EQ(listed, (std::vector<std::string>{ "PROBE.qxm", "Browse..." }));
}

TEST_F(MovieDialogTest, OnPalTheLengthCountsFiftyFramesASecond)
{
    WriteFile(dir / "qxs" / "PROBE.qxm", V1Movie(3569, 0, ""));
    MainWindow_Command(MENU_PAL);
    // Checks that the menu command really switched the system. Otherwise the length would be
    // worked out at 60 frames a second and come to 59 seconds.
    ASSERT_NE(Core_GetRenderedLines(nullptr, nullptr), 0);
    std::string length;
    PlatTest_OnModal("IDD_REPLAYINP", [&](PlatDlg *d) { length = Text(d, REPLAYDLG_LENGTH); });
    Command_ReplayMovieFrom();
    // 3594 frames divided by 50 give 71 whole seconds, shown as one minute and eleven.
    EXPECT_EQ(length, "00:01:11");           // 3569 + 25 frames at 50 a second
}

TEST_F(MovieDialogTest, OkPlaysTheChosenMovieWithTheReadOnlyChoiceWhichIsKept)
{
    fs::path path = dir / "qxs" / "PROBE.1.qxm";
    Frames(5);
    // Taken after a few frames so that the recording begins in the middle of a run, not at
    // power-on.
    Bytes start = Machine();
    std::vector<uint8_t> recorded = Record(path, "Ann");
    ASSERT_EQ(State_ReadMemory(start.data(), start.size(), 0), 1);   // not where it ended

    // The folder holds one movie and the dialog selects it on opening, so the handler can go
    // straight to the box and OK.
    PlatTest_OnModal("IDD_REPLAYINP", [&](PlatDlg *d) {
        EXPECT_FALSE(PlatCtl_GetCheck(d, REPLAYDLG_READ_ONLY));
        EXPECT_TRUE(PlatTest_Click(d, REPLAYDLG_READ_ONLY));
        EXPECT_TRUE(PlatTest_Click(d, MOVIEDLG_OK));
    });
    ASSERT_TRUE(PlatTest_ChooseMenu(MENU_REPLAY_MOVIE));
    // The menu choice arrives as a message, so the dialog and the start of playback are over only
    // once the messages have been pumped.
    Main_PumpMessages();
    ASSERT_TRUE(Movie_IsPlaying()) << Log();
    // Two separate values: the first belongs to the movie being played, the second is the choice
    // kept for the next time the dialog opens.
    EXPECT_EQ(movieReadOnly, 1);
    EXPECT_EQ(replayReadOnly, 1);
    // Frames holds no buttons here, so getting the scripted pads back means they came from the
    // movie.
    EXPECT_EQ(Frames(120), recorded) << "the movie's pads, not the host's";

    // The box shows the choice the next time; cleared, the movie plays read+write.
    bool ticked = false;
    PlatTest_OnModal("IDD_REPLAYINP", [&](PlatDlg *d) {
        ticked = PlatCtl_GetCheck(d, REPLAYDLG_READ_ONLY);
        // A click toggles the box, and since it opens ticked this one clears it.
        PlatTest_Click(d, REPLAYDLG_READ_ONLY);
        PlatTest_Click(d, MOVIEDLG_OK);
    });
    Command_ReplayMovieFrom();
    EXPECT_TRUE(ticked);
    ASSERT_TRUE(Movie_IsPlaying());
    EXPECT_EQ(movieReadOnly, 0);
    EXPECT_EQ(replayReadOnly, 0);
    Command_StopMovie();
    EXPECT_EQ(Movie_GetMode(), 0);

    // Cancel plays nothing.
    PlatTest_OnModal("IDD_REPLAYINP", [&](PlatDlg *d) { PlatTest_Click(d, MOVIEDLG_CANCEL); });
    Command_ReplayMovieFrom();
    EXPECT_EQ(Movie_GetMode(), 0);

    // A file that cannot be written shows the box ticked and greyed (not as root, who
    // writes any file).
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
    // Asks the system whether the file can be written instead of trusting the permission bits, so
    // the part is skipped where they do not bind the user.
    if (access(path.c_str(), W_OK) != 0) {
        bool enabled = true;
        ticked = false;
        PlatTest_OnModal("IDD_REPLAYINP", [&](PlatDlg *d) {
            enabled = PlatCtl_IsEnabled(d, REPLAYDLG_READ_ONLY);
            ticked = PlatCtl_GetCheck(d, REPLAYDLG_READ_ONLY);
            PlatTest_Click(d, MOVIEDLG_OK);
        });
        Command_ReplayMovieFrom();
        EXPECT_FALSE(enabled);
        EXPECT_TRUE(ticked);
        // 2 marks a movie whose file cannot be written, as distinct from the 1 that the user's own
        // tick gives.
        EXPECT_EQ(movieReadOnly, 2);
    }
}

TEST_F(MovieDialogTest, ADamagedMovieOrOneOfAnotherGameChangesNothing)
{
    static const uint8_t other[16] = { 9, 9, 9 };
    fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(elsewhere);
    WriteFile(elsewhere / "junk.qxm", Bytes(64, 0x33));
    // A header of another game (any name) with no state behind it.
    WriteFile(elsewhere / "theirs.qxm", V2Movie(other, 600, 2, 0, 9813, "THEIRS", "Di"));
    // Moves the machine away from power-on, so a reset caused by the refused movie would show in
    // the final comparison.
    Frames(20, Script);
    Bytes before = Machine();
    int boxes = PlatTest_MessageBoxCount();

    AnswerFileDialogs();
    // One answer for each time "Browse..." is used. The second file is given twice to see that it
    // is selected again and not added again.
    answers = { (elsewhere / "junk.qxm").string(), (elsewhere / "theirs.qxm").string(),
                (elsewhere / "theirs.qxm").string() };
    std::vector<std::string> listed;
    bool okAfterJunk = true, junkClicked = true;
    int32_t colour = 0;
    PlatTest_OnModal("IDD_REPLAYINP", [&](PlatDlg *d) {
        // Neither file is in a folder that the dialog searches, so the list starts with
        // "Browse..." alone. Each chosen file goes in before it, which moves "Browse..." from 0 to
        // 1 and then to 2.
        EXPECT_EQ(Entries(d, REPLAYDLG_FILE), (std::vector<std::string>{ "Browse..." }));
        // "Browse..." closing the list acts as OK: the file dialog, and the dialog stays.
        PlatTest_Select(d, REPLAYDLG_FILE, 0, PLAT_N_CLOSEUP);
        okAfterJunk = PlatCtl_IsEnabled(d, MOVIEDLG_OK);
        junkClicked = PlatTest_Click(d, MOVIEDLG_OK);
        PlatTest_Select(d, REPLAYDLG_FILE, 1, PLAT_N_CLOSEUP);        // "Browse..." again
        colour = Colour(d, REPLAYDLG_CURRENT_SUM);
        PlatTest_Select(d, REPLAYDLG_FILE, 2, PLAT_N_CLOSEUP);        // the same file again
        listed = Entries(d, REPLAYDLG_FILE);
        EXPECT_EQ(PlatList_GetSel(d, REPLAYDLG_FILE), 1);
        EXPECT_EQ(Text(d, REPLAYDLG_AUTHOR), "Di");
        // OK can be pressed in spite of the red sum: another game's movie is only warned about in
        // the dialog, and refused when it is started.
        EXPECT_TRUE(PlatTest_Click(d, MOVIEDLG_OK));
    });
    Command_ReplayMovieFrom();
    ASSERT_EQ(specs.size(), 3u);
    EXPECT_STREQ(specs[0].title, "Replay Movie from File");
    EXPECT_STREQ(specs[0].filters[0].label, "TOLV Movie File (*.qxm)");
    EXPECT_STREQ(specs[0].defExt, "qxm");
    EXPECT_EQ(initialDirs[0], (dir / "qxs").string());
    EXPECT_FALSE(okAfterJunk) << "a damaged header cannot be played";
    EXPECT_FALSE(junkClicked);
    EXPECT_EQ(colour, 0xFF0000) << "the game's sum warns of another game's movie";
    EXPECT_EQ(listed, (std::vector<std::string>{ "elsewhere/junk.qxm", "elsewhere/theirs.qxm",
                                                 "Browse..." }));
    // The other game's movie was refused when it would not start, with a word.
    EXPECT_EQ(Movie_GetMode(), 0);
    EXPECT_GT(PlatTest_MessageBoxCount(), boxes) << Log();
    // The refusal has to come before the machine is touched, so the state must match byte for
    // byte.
    EXPECT_EQ(Machine(), before);
}

TEST_F(MovieDialogTest, TheReplayDialogLeavesTheWorkingDirectoryAlone)
{
    // A recent game named relative to the folder the program was started in.
    fs::path start = dir / "start";
    fs::create_directories(start);
    fs::copy_file(PADS_GAME, start / "CWD.nes");
    ASSERT_EQ(chdir(start.c_str()), 0);
    // Stored just as given, so it can be opened only while the working directory is still the
    // folder it was named from.
    RecentFiles_Add("CWD.nes");
    Record(dir / "qxs" / "PROBE.2.qxm", nullptr);
    PlatTest_OnModal("IDD_REPLAYINP", [&](PlatDlg *d) { PlatTest_Click(d, MOVIEDLG_OK); });
    Command_ReplayMovieFrom();
    ASSERT_TRUE(Movie_IsPlaying()) << Log();
    EXPECT_EQ(fs::current_path(), start);
    ASSERT_STREQ(rfiles[0], "CWD.nes");
    MainWindow_Command(MENU_RECENT_FILE_FIRST);
    ASSERT_NE(loadedGame, nullptr) << Log();
    // A game still being loaded proves little, as PROBE would remain after a failed open. The name
    // shows that the relative entry was found.
    EXPECT_STREQ(gameBaseName, "CWD");
}

// ---- The record dialog ---------------------------------------------------------------------

TEST_F(MovieDialogTest, RecordStartsAsChosenWithTheAuthorAndReplacesAnEarlierMovie)
{
    fs::path path = dir / "qxs" / "PROBE.qxm";
    // Not a readable movie, so reading its header afterwards succeeds only if the recording
    // replaced it. From the second round on, the file being replaced is the movie of the round
    // before.
    WriteFile(path, Bytes(100, 0x11));      // an earlier file of the default name
    // The bit in the header's flags is set when playback begins from a reset and clear when it
    // begins from a stored state. "Start" and "Reset" both set it.
    struct Case {
        int kind;
        uint32_t flagBit;
    };
    const Case cases[] = { { RECORD_FROM_START, 2 }, { RECORD_FROM_RESET, 2 },
                           { RECORD_FROM_NOW, 0 } };
    for (const Case &c : cases) {
        std::vector<std::string> from;
        std::string shown;
        PlatTest_OnModal("IDD_RECORDINP", [&](PlatDlg *d) {
            EXPECT_STREQ(PlatDlg_GetTitle(d), "Record input");
            shown = Text(d, RECORDDLG_FILE);
            from = Entries(d, RECORDDLG_FROM);
            // Checked in every round, so it also shows that the way of starting chosen last time
            // is not kept.
            EXPECT_EQ(PlatList_GetSel(d, RECORDDLG_FROM), RECORD_FROM_START);
            EXPECT_TRUE(PlatCtl_IsEnabled(d, MOVIEDLG_OK)) << "an existing movie is replaced";
            // The author holds a character outside ASCII, given as two UTF-8 bytes, and must come
            // back from the file as the same two bytes.
            PlatTest_Type(d, RECORDDLG_AUTHOR, "Eve \xC3\xA9");
            PlatTest_Select(d, RECORDDLG_FROM, c.kind, PLAT_N_CLOSEUP);
            EXPECT_TRUE(PlatTest_Click(d, MOVIEDLG_OK));
        });
        ASSERT_TRUE(PlatTest_ChooseMenu(MENU_RECORD_MOVIE));
        Main_PumpMessages();
        ASSERT_TRUE(Movie_IsRecording()) << c.kind << Log();
        EXPECT_EQ(shown, "PROBE.qxm") << "the default name in the movie folder";
        EXPECT_EQ(from, (std::vector<std::string>{ "Start", "Reset", "Now", "Browse..." }));
        Frames(30, Script);
        ASSERT_TRUE(PlatTest_ChooseMenu(MENU_STOP_MOVIE));
        Main_PumpMessages();
        EXPECT_EQ(Movie_GetMode(), 0);

        char author[512] = "", romName[260] = "";
        MovieInfo info = {};
        // The caller owns the text buffers and states their sizes; the header reader fills them
        // in.
        info.author = author;
        info.authorSize = sizeof author;
        info.romName = romName;
        info.romNameSize = sizeof romName;
        ASSERT_EQ(Movie_GetInfo(path.c_str(), &info), 1) << c.kind;
        EXPECT_EQ(info.flags & 2, c.flagBit) << c.kind;
        // Just the frames run after the start are counted, whichever way the recording began.
        EXPECT_EQ(info.frames, 30u);
        EXPECT_STREQ(author, "Eve \xC3\xA9");
        EXPECT_STREQ(romName, "PROBE");
    }
}

TEST_F(MovieDialogTest, RecordFromAStateOfTheListOrAChosenOneAndSayWhenOneFailsToLoad)
{
    fs::path qxs = dir / "qxs";
    Frames(40, Script);
    State_Save((qxs / "PROBE.qx3").c_str());
    ASSERT_TRUE(fs::exists(qxs / "PROBE.qx3")) << Log();
    // The game's frame counter tells where the machine stands.
    auto counter = [] { return InternalRam[0x12] | InternalRam[0x13] << 8; };
    int saved = counter();
    WriteFile(qxs / "PROBE.qx4", Bytes(50, 0x77));                   // not a state
    WriteFile(qxs / "PROBE.qxm", Bytes(10, 0));                      // a movie, not listed
    fs::create_directories(qxs / "PROBE.qx5");                       // a folder
    WriteFile(qxs / "OTHER.qx1", Bytes(10, 0));                      // another game's
    fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(elsewhere);
    // A good state outside the movie folder, under another name, so the list cannot hold it until
    // it is chosen through the file dialog.
    fs::copy_file(qxs / "PROBE.qx3", elsewhere / "kept.qx7");
    // Runs on past the saved moment, so the counter returns to its saved value only if the state
    // is really loaded.
    Frames(40);

    // The entry is a position in the list: 0 to 2 are the fixed ways of starting, the states
    // follow, and "Browse..." is last. The handler refers to this function's parameters, which
    // works because it runs within the command called below.
    auto recordFrom = [&](int entry, std::vector<std::string> *from) {
        PlatTest_OnModal("IDD_RECORDINP", [&](PlatDlg *d) {
            if (from)
                *from = Entries(d, RECORDDLG_FROM);
            PlatTest_Select(d, RECORDDLG_FROM, entry, PLAT_N_CLOSEUP);
            PlatTest_Click(d, MOVIEDLG_OK);
        });
        Command_RecordMovieTo();
    };
    std::vector<std::string> from;
    recordFrom(3, &from);
    EXPECT_EQ(from, (std::vector<std::string>{ "Start", "Reset", "Now", "PROBE.qx3",
                                               "PROBE.qx4", "Browse..." }));
    ASSERT_TRUE(Movie_IsRecording()) << Log();
    EXPECT_EQ(stateLoadFailed, 0);
    EXPECT_EQ(counter(), saved) << "recorded from the saved moment";
    Command_StopMovie();
    Bytes file;
    {
        std::ifstream in(qxs / "PROBE.qxm", std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Guards the read of the flags byte, and a version 2 header is at least this long.
    ASSERT_GE(file.size(), 52u);
    EXPECT_EQ(file[8] & 2, 0) << "no reset begins it";

    // A state that does not load: the error, and the recording starts from here.
    Frames(10);
    int boxes = PlatTest_MessageBoxCount();
    recordFrom(4, nullptr);
    // The new box has the old count as its index, so exactly one more must exist before it is
    // read.
    ASSERT_EQ(PlatTest_MessageBoxCount(), boxes + 1);
    std::string expected = "Failed to load save state \"" + (qxs / "PROBE.qx4").string() +
                           "\".\nRecording from current state instead...";
    EXPECT_EQ(std::string(PlatTest_MessageBoxAt(boxes)->text), expected);
    EXPECT_TRUE(Movie_IsRecording());
    // Ten frames were run after the last recording, which had begun at the saved moment. Without
    // them the counter could still equal the saved value and this would prove nothing.
    EXPECT_NE(counter(), saved);
    Command_StopMovie();

    // "Browse..." of the list: a state chosen anywhere joins it by its full path.
    Frames(40);
    AnswerFileDialogs();
    answers = { (elsewhere / "kept.qx7").string() };
    PlatTest_OnModal("IDD_RECORDINP", [&](PlatDlg *d) {
        // Entry 5 is "Browse..." at first. The chosen state takes its place at 5 and is selected,
        // and "Browse..." moves on to 6.
        PlatTest_Select(d, RECORDDLG_FROM, 5, PLAT_N_CLOSEUP);
        EXPECT_EQ(PlatList_GetSel(d, RECORDDLG_FROM), 5);
        EXPECT_EQ(std::string(PlatList_GetText(d, RECORDDLG_FROM, 5)),
                  (elsewhere / "kept.qx7").string());
        EXPECT_EQ(std::string(PlatList_GetText(d, RECORDDLG_FROM, 6)), "Browse...");
        EXPECT_TRUE(PlatTest_Click(d, MOVIEDLG_OK));
    });
    Command_RecordMovieTo();
    ASSERT_EQ(specs.size(), 1u);
    EXPECT_STREQ(specs[0].filters[0].patterns, "*.qx?");
    EXPECT_STREQ(specs[0].defExt, "qxs");
    ASSERT_TRUE(Movie_IsRecording());
    EXPECT_EQ(stateLoadFailed, 0);
    EXPECT_EQ(counter(), saved);
    Command_StopMovie();
}

TEST_F(MovieDialogTest, TheMovieFileFieldDecidesWhetherOkCanBePressed)
{
    fs::path qxs = dir / "qxs";
    fs::create_directories(qxs / "sub");
    // Its path starts with the letters of the movie folder's path without lying inside it, which a
    // plain comparison of the start would get wrong.
    fs::create_directories(dir / "qxsmore");
    WriteFile(dir / "locked.qxm", Bytes(10, 0));
    fs::permissions(dir / "locked.qxm", fs::perms::owner_read | fs::perms::group_read);
    bool lockedIsReadOnly = access((dir / "locked.qxm").c_str(), W_OK) != 0;   // not as root

    AnswerFileDialogs();
    // One path for each press of the "..." button: right in the movie folder, in a subfolder of
    // it, and in the folder with the similar name.
    answers = { (qxs / "mine.qxm").string(), (qxs / "sub" / "deep.qxm").string(),
                (dir / "qxsmore" / "x.qxm").string() };
    struct Seen {
        std::string text;
        bool ok;
    };
    std::vector<Seen> seen;
    auto note = [&](PlatDlg *d) {
        seen.push_back({ Text(d, RECORDDLG_FILE), PlatCtl_IsEnabled(d, MOVIEDLG_OK) });
    };
    PlatTest_OnModal("IDD_RECORDINP", [&](PlatDlg *d) {
        PlatTest_Type(d, RECORDDLG_FILE, "fresh.qxm");               // 0: not there yet
        note(d);
        PlatTest_Type(d, RECORDDLG_FILE, (dir / "locked.qxm").c_str()); // 1
        note(d);
        PlatTest_Type(d, RECORDDLG_FILE, "fresh.qxm");
        // The game has no states here, so "Browse..." is entry 3. Only the selection changes, so
        // no file dialog opens, but OK is greyed because that entry is no way of starting.
        PlatTest_Select(d, RECORDDLG_FROM, 3, PLAT_N_SELCHANGE);     // 2: on "Browse..."
        note(d);
        // Back to "Now", so that OK depends on the movie file alone in the notes that follow.
        PlatTest_Select(d, RECORDDLG_FROM, 2, PLAT_N_SELCHANGE);
        for (int i = 0; i < 3; i++) {                                // 3-5: "..."
            PlatTest_Click(d, RECORDDLG_BROWSE);
            note(d);
        }
        PlatTest_Click(d, MOVIEDLG_CANCEL);
    });
    Command_RecordMovieTo();
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_TRUE(seen[0].ok);
    EXPECT_EQ(seen[1].ok, !lockedIsReadOnly) << "a file that cannot be written";
    EXPECT_FALSE(seen[2].ok);
    EXPECT_EQ(seen[3].text, "mine.qxm");
    EXPECT_TRUE(seen[3].ok);
    // Only a file right in the movie folder is shown by its name alone.
    EXPECT_EQ(seen[4].text, (qxs / "sub" / "deep.qxm").string());
    EXPECT_EQ(seen[5].text, (dir / "qxsmore" / "x.qxm").string());
    // All three come from the "..." button; resting on "Browse..." in the list opened none.
    ASSERT_EQ(specs.size(), 3u);
    EXPECT_TRUE(specs[0].save);
    EXPECT_TRUE(specs[0].overwritePrompt);
    EXPECT_STREQ(specs[0].defExt, "qxm");
    ASSERT_EQ(specs[0].filterCount, 2);
    EXPECT_STREQ(specs[0].filters[0].label, "Tolvane Movie File(*.qxm)");
    EXPECT_STREQ(specs[0].filters[1].patterns, "*.*");
    // Cancel starts nothing and leaves no file.
    EXPECT_EQ(Movie_GetMode(), 0);
    EXPECT_FALSE(fs::exists(qxs / "fresh.qxm"));
    EXPECT_FALSE(fs::exists(qxs / "mine.qxm"));
    EXPECT_FALSE(fs::exists(qxs / "PROBE.qxm"));
}

TEST_F(MovieDialogTest, TheCommandRowsOpenTheDialogsAndNeedAGame)
{
    int replays = 0, records = 0;
    PlatTest_OnModal("IDD_REPLAYINP", [&](PlatDlg *) { replays++; });
    PlatTest_OnModal("IDD_RECORDINP", [&](PlatDlg *) { records++; });
    // Goes through the command table as a hotkey would. The handlers only count and press nothing,
    // so no recording or playback starts between the two calls.
    EmuCommandTable[EMU_CMD_RECORD_MOVIE_TO].onPress();
    EmuCommandTable[EMU_CMD_REPLAY_MOVIE_FROM].onPress();
    EXPECT_EQ(records, 1);
    EXPECT_EQ(replays, 1);
    EXPECT_EQ(Log().find("not available"), std::string::npos) << Log();
    MainWindow_Command(MENU_CLOSE);
    ASSERT_EQ(loadedGame, nullptr);
    // The handlers are still installed and would count a dialog that opened, so unchanged counts
    // show that both commands return early without a game.
    Command_RecordMovieTo();
    Command_ReplayMovieFrom();
    EXPECT_EQ(records, 1);
    EXPECT_EQ(replays, 1);
}

} // namespace
