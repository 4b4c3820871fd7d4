// Movies: the file as it is laid out, recording and playback through the input step,
// re-recording and read-only moves through states, the slots, the frame counter and
// input display, the header reader, and every refusal leaving the machine as it was.
// The game is movie_pads.nes, which shows pad 1 as its backdrop and keeps the pads it
// read in RAM and battery-backed work RAM.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "core/battery.h"
#include "core/driver.h"
#include "core/files/bytes.h"
#include "core/files/paths.h"
#include "core/host.h"
#include "core/input/input.h"
#include "core/movie.h"
#include "core/ppu/video.h"
#include "core/state.h"
#include "core/state_slots.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "support/test_rig.h"
#include "tools/romrun/romrun.h"

// GCC 12 sees a negative length in vector fills it cannot follow (a known false alarm).
#pragma GCC diagnostic ignored "-Wstringop-overflow"

namespace {

typedef std::vector<uint8_t> Bytes;

// SetUp gives its address to both ports, so a value stored here before a frame is what the game
// reads in it. Pad 1 is the low byte and pad 2 the next, hence PAD_START << 8 for Start on pad 2.
uint32_t moviePadWord;                       // the host's gamepad word, pads 1-4

// A missing file gives an empty result, just like a file with no bytes, so tests check the size or
// contents before they index into it.
Bytes ReadFile(const std::string &path)
{
    Bytes bytes;
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    // An int, because in a char the byte 0xFF could not be told from EOF.
    int c;
    while ((c = std::fgetc(file)) != EOF)
        bytes.push_back(uint8_t(c));
    std::fclose(file);
    return bytes;
}

void WriteFile(const std::string &path, const Bytes &bytes)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // An empty vector may have a null data pointer, so the write is skipped. The file is still
    // created with no bytes, as the "empty file" case needs.
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// What a frame shows of the machine: the clean picture and the RAM.
struct FrameSeen {
    uint64_t picture;
    // The first 0x20 bytes of the console's RAM, as copied by Run. They catch a difference that
    // the picture does not show.
    Bytes ram;
    bool operator==(const FrameSeen &other) const
    {
        return picture == other.picture && ram == other.ram;
    }
};

// Every test gets a directory, a copy of the game and released pads of its own. Movies, slot files
// and battery files all go below that directory, so tests do not see each other's files.
class MovieTest : public testing::Test {
protected:
    std::string dir, game;

    void SetUp() override
    {
        TestRig_Start();
        dir = (std::filesystem::temp_directory_path() /
               ("tolv-movie-" + std::to_string(getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name()))
                  .string();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir + "/qxs");
        std::filesystem::create_directories(dir + "/sav");
        game = dir + "/movie_pads.nes";
        // The copy keeps the name movie_pads, which the movie header, the slot files and the
        // battery file all take up.
        std::filesystem::copy_file(TOLV_FIXTURE_DIR "/movie_pads.nes", game);
        Paths_SetBaseDir(dir.c_str());
        movieCurrentSlot = 1;
        moviePadWord = 0;
        // Both ports share one word: port 0 takes pad 1 from it and port 1 takes pad 2.
        Input_SetPort(0, PORT_DEVICE_GAMEPAD, &moviePadWord, 0);
        Input_SetPort(1, PORT_DEVICE_GAMEPAD, &moviePadWord, 0);
        ASSERT_TRUE(TestRig_LoadImage(game));
    }

    void TearDown() override
    {
        // Closing can write the battery file, so it comes before the base directory is reset and
        // the test's directory is deleted.
        TestRig_Close();
        // These calls are toggles, so they may only run when the display is on; otherwise they
        // would switch it on for the next test.
        if (movieFrameDisplay)
            Movie_ToggleFrameDisplay();
        if (movieInputDisplay)
            Movie_ToggleInputDisplay();
        Paths_SetBaseDir("");
        // Entries can only be deleted from a directory that is writable, so its permission is set
        // before the removal.
        chmod(dir.c_str(), 0755);
        std::filesystem::remove_all(dir);
    }

    // Runs frames; pads(frame) gives the host's gamepad word of each. Returns what each
    // frame showed.
    template <typename Pads> std::vector<FrameSeen> Run(int frames, Pads pads)
    {
        std::vector<FrameSeen> seen;
        uint8_t *pixels;
        int32_t *samples, count;
        for (int frame = 0; frame < frames; frame++) {
            // Set before the frame is emulated, because the input step inside that frame reads it.
            moviePadWord = pads(frame);
            Core_EmulateFrame(&pixels, &samples, &count, 0);
            // The hash is taken from the clean copy, since messages and slot bars are drawn into
            // FrameBuffer and would make equal machines look different.
            Video_KeepCleanFrame();
            seen.push_back(FrameSeen{RomRun_HashFrame(FrameBufferBackup),
                                     Bytes(InternalRam, InternalRam + 0x20)});
        }
        // Released afterwards, so frames emulated outside Run do not see a button still held.
        moviePadWord = 0;
        return seen;
    }
    std::vector<FrameSeen> RunIdle(int frames)
    {
        return Run(frames, [](int) { return 0u; });
    }

    std::string Path(const char *name) { return dir + "/" + name; }

    // The stream bytes of a movie file.
    static Bytes Stream(const Bytes &file)
    {
        // The header has the stream's offset from the start of the file at 28 and its length in
        // bytes at 20. The caller must pass a complete movie, since nothing is checked here.
        uint32_t offset = Mem_ReadLe32(&file[28]), length = Mem_ReadLe32(&file[20]);
        return Bytes(file.begin() + offset, file.begin() + offset + length);
    }

    // A state taken in memory serves two purposes: loading it later, and comparing the whole
    // machine before and after a refusal. Taken while a movie runs, it carries the movie's
    // position and stream as well.
    Bytes Machine(void)
    {
        Bytes state;
        EXPECT_EQ(State_WriteMemory(&state), 1);
        return state;
    }
};

// Pad 1 presses and releases buttons over 300 frames; pad 2 now and then.
uint32_t Script(int frame)
{
    uint32_t word = 0;
    // The two periods, 37 and 53 frames, do not line up within a test, so buttons overlap in
    // changing ways. At frame 41, for example, 41 % 37 = 4 and 41 % 53 = 41, so A, Right and B are
    // all down.
    if (frame % 37 < 11)
        word |= PAD_A;
    if (frame % 53 > 40)
        word |= PAD_RIGHT | PAD_B;
    if (frame >= 100 && frame < 104)
        word |= PAD_START << 8;
    return word;
}

// Left and Select are never pressed by Script. If the host's pads leaked into a playback of a
// Script movie, its frames would no longer match.
uint32_t OtherScript(int frame)
{
    return frame % 19 < 5 ? PAD_LEFT | PAD_SELECT : 0;
}

TEST_F(MovieTest, TheFileHoldsTheHeaderTheStateAndTheRecordsAsRecorded)
{
    std::string path = Path("layout.qxm");
    Movie_StartRecording(path.c_str(), 0, "someone");
    EXPECT_EQ(Movie_GetMode(), movieCurrentSlot + 1);
    EXPECT_STREQ(Video_CurrentMessage(nullptr), "Movie recording started.");
    Run(300, [](int frame) -> uint32_t {
        uint32_t word = frame >= 10 && frame < 15 ? PAD_A : 0;   // pad 1: A at 10, off at 15
        if (frame >= 20 && frame < 30)
            word |= (PAD_A | PAD_B) << 8;                        // pad 2: A and B together
        if (frame == 292)
            word |= PAD_START;
        return word;
    });
    // Issued between two frames, so it has to appear in the stream as a command with its own delta
    // and not as a change of a pad.
    Input_IssueReset();                      // one command record, after frame 300
    Run(100, [](int) { return 0u; });
    Movie_Stop();
    EXPECT_STREQ(Video_CurrentMessage(nullptr), "Movie recording stopped.");
    EXPECT_EQ(Movie_GetMode(), 0);

    Bytes file = ReadFile(path);
    ASSERT_GE(file.size(), 64u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{'Q', 'X', 'M', 0x1A}));
    EXPECT_EQ(Mem_ReadLe32(&file[4]), 2u);
    EXPECT_EQ(file[8], 0);                   // from now, NTSC
    EXPECT_EQ(Bytes(file.begin() + 9, file.begin() + 12), Bytes(3, 0));
    // The count covers both runs, 300 + 100 frames.
    EXPECT_EQ(Mem_ReadLe32(&file[12]), 400u);
    EXPECT_EQ(Mem_ReadLe32(&file[16]), 0u);
    EXPECT_EQ(0, std::memcmp(&file[32], loadedGame->romMd5, 16));
    EXPECT_EQ(Mem_ReadLe32(&file[48]), 9813u);
    EXPECT_STREQ(reinterpret_cast<const char *>(&file[52]), "movie_pads");
    // The author follows the game's name directly: "movie_pads" takes 10 bytes and its terminator
    // one more.
    EXPECT_STREQ(reinterpret_cast<const char *>(&file[52 + 11]), "someone");
    uint32_t stateOffset = Mem_ReadLe32(&file[24]), streamOffset = Mem_ReadLe32(&file[28]);
    EXPECT_EQ(stateOffset, 72u);             // 52 + 11 + 8, up to a multiple of 4
    EXPECT_EQ(std::memcmp(&file[stateOffset], "QXS", 3), 0);
    EXPECT_EQ(streamOffset % 4, 0u);
    // The state is a 16-byte header plus the length stored at its byte 4. Adding 3 before the
    // division rounds up to a multiple of 4: 101 becomes 104, while 100 stays 100.
    EXPECT_EQ(streamOffset, (stateOffset + 16 + Mem_ReadLe32(&file[stateOffset + 4]) + 3) / 4 * 4);
    // The stream fills the rest of the file. In the records compared below, bits 5 and 6 of the
    // first byte count the delta bytes and bit 7 marks a command. The delta is stored low byte
    // first, so 0x43 0x06 0x01 waits 0x0106 = 262 frames, from frame 30 to frame 292.
    EXPECT_EQ(file.size(), streamOffset + Mem_ReadLe32(&file[20]));

    // clang-format off
    EXPECT_EQ(Stream(file), (Bytes{
        0x20, 0x0A,                          // pad 1 A on, 10 frames in
        0x20, 0x05,                          // off 5 frames later
        0x28, 0x05, 0x09,                    // pad 2 A, then B in the same frame
        0x28, 0x0A, 0x09,                    // both off
        0x43, 0x06, 0x01,                    // pad 1 Start at frame 292: 262 frames on
        0x23, 0x01,                          // off the next frame
        0xA1, 0x07,                          // the reset, after frame 300
        0xA0, 0x64,                          // the stop, 100 frames on
    }));
    // clang-format on
    std::remove(path.c_str());
}

TEST_F(MovieTest, AGapOf16777215FramesIsBridgedByACommandZeroRecord)
{
    // Recording from a state whose counter stands just below the limit.
    std::string path = Path("gap.qxm");
    Movie_StartRecording(path.c_str(), 0, nullptr);
    // Running over sixteen million frames would take far too long, so the frame counter is patched
    // in a state taken from the recording and that state is loaded back.
    Bytes state = Machine();
    uint8_t tag[4];
    State_TagBytes("FTS ", tag);
    // The search starts behind the 16-byte state header and moves one byte at a time, without
    // following the sections. A match needs the tag and a length of 4, which makes a chance hit in
    // other data unlikely; the value itself is 8 bytes after the tag.
    for (size_t at = 16; at + 12 <= state.size(); at++)
        if (std::memcmp(&state[at], tag, 4) == 0 && Mem_ReadLe32(&state[at + 4]) == 4) {
            Mem_WriteLe32(&state[at + 8], 0xFFFFFE);
            break;
        }
    ASSERT_EQ(State_ReadMemory(state.data(), state.size(), 1), 1) << headlessHost.messages;
    // Loading a state during a recording counts as a re-record, even though nothing has been
    // recorded yet.
    EXPECT_EQ(Movie_GetRerecordCount(), 1u);
    // The first frame brings the counter from 0xFFFFFE to 0xFFFFFF, the largest delta three bytes
    // can hold, and forces the bridging record. The second leaves a delta of 1 for the stop
    // record, 0xA0 0x01.
    RunIdle(2);
    Movie_Stop();
    EXPECT_EQ(Stream(ReadFile(path)), (Bytes{0xE0, 0xFF, 0xFF, 0xFF, 0xA0, 0x01}));
}

TEST_F(MovieTest, APlaybackInAnotherRunShowsEveryFrameAsRecordedAndThenStops)
{
    std::string path = Path("replay.qxm");
    Movie_StartRecording(path.c_str(), MOVIE_FROM_POWER, nullptr);
    std::vector<FrameSeen> recorded = Run(300, Script);
    Movie_Stop();
    Bytes file = ReadFile(path);
    EXPECT_EQ(file[8], MOVIE_FROM_RESET);    // from power-on: the stream begins with power
    // 0x82 is command 2 with no delta bytes, so it takes effect before the first frame.
    EXPECT_EQ(Stream(file)[0], 0x82);

    // Something else runs in between, then the movie replays it all.
    Run(77, OtherScript);
    Movie_StartPlayback(path.c_str(), 0);
    ASSERT_TRUE(Movie_IsPlaying());
    EXPECT_STREQ(Video_CurrentMessage(nullptr), "Movie playback started.");
    std::vector<FrameSeen> played = Run(300, OtherScript);   // the host's pads are ignored
    EXPECT_TRUE(played == recorded);
    // All 300 frames have been shown and the movie is still playing: the closing record is only
    // reached in the input step of the next frame.
    EXPECT_EQ(Movie_GetFrameCount(), 300u);
    Run(1, OtherScript);                     // the closing record ends it
    EXPECT_FALSE(Movie_IsPlaying());
    EXPECT_STREQ(Video_CurrentMessage(nullptr), "Movie playback stopped.");
    // Up is in neither script, so finding it in RAM shows that the value came from the host's pad.
    std::vector<FrameSeen> after = Run(60, [](int) { return uint32_t(PAD_UP); });
    EXPECT_EQ(after.back().ram[0x10], PAD_UP);  // the host's pads count again
}

TEST_F(MovieTest, ALoadedStateReRecordsFromItsFrameInACopyAndKeepsTheOldFileTillTheEnd)
{
    std::string path = Path("rerecord.qxm");
    Movie_StartRecording(path.c_str(), MOVIE_FROM_POWER, nullptr);
    std::vector<FrameSeen> first = Run(150, Script);
    // Taken in the middle of the recording, so it holds the first 150 frames of input along with
    // the machine.
    Bytes middle = Machine();
    // Run counts from 0 each time, so 150 is added to carry the script on from where the first run
    // stopped.
    Run(150, [](int frame) { return Script(frame + 150); });
    Movie_Stop();
    Bytes original = ReadFile(path);

    // Played read+write, the state takes the movie back to frame 150 and records on.
    Movie_StartPlayback(path.c_str(), 0);
    // Playback goes past frame 150 first, so that loading the state has to move the movie back.
    RunIdle(220);
    ASSERT_EQ(State_ReadMemory(middle.data(), middle.size(), 1), 1) << headlessHost.messages;
    EXPECT_TRUE(Movie_IsRecording());
    EXPECT_EQ(Movie_GetRerecordCount(), 1u);
    EXPECT_EQ(Movie_GetFrameCount(), 150u);
    std::vector<FrameSeen> second = Run(100, OtherScript);
    EXPECT_EQ(ReadFile(path), original) << "the old movie stays until recording ends";
    Movie_Stop();
    Bytes rerecorded = ReadFile(path);
    // 150 frames kept from the first recording plus the 100 recorded after the state was loaded;
    // the old frames 150 to 299 are gone.
    EXPECT_EQ(Mem_ReadLe32(&rerecorded[12]), 250u);
    EXPECT_EQ(Mem_ReadLe32(&rerecorded[16]), 1u);

    Movie_StartPlayback(path.c_str(), 0);
    std::vector<FrameSeen> played = Run(250, [](int) { return 0u; });
    // The replay must join both parts without a seam: the old frames up to 150, then the ones
    // recorded with the other script.
    EXPECT_TRUE(std::vector<FrameSeen>(played.begin(), played.begin() + 150) == first);
    EXPECT_TRUE(std::vector<FrameSeen>(played.begin() + 150, played.end()) == second);
}

TEST_F(MovieTest, ReadOnlyAStateMovesWithinTheMovieAndEndsARecording)
{
    std::string path = Path("readonly.qxm");
    Movie_StartRecording(path.c_str(), MOVIE_FROM_POWER, nullptr);
    Run(100, Script);
    Bytes at100 = Machine();
    std::vector<FrameSeen> rest = Run(100, [](int frame) { return Script(frame + 100); });
    // Read-only while recording: the state at frame 100 ends the recording there, and the
    // movie plays on from the state with what was recorded after it.
    Movie_ToggleReadOnly();
    EXPECT_STREQ(Video_CurrentMessage(nullptr), "Movie is now Read-Only.");
    ASSERT_EQ(State_ReadMemory(at100.data(), at100.size(), 1), 1) << headlessHost.messages;
    EXPECT_TRUE(Movie_IsPlaying());
    Bytes file = ReadFile(path);
    ASSERT_FALSE(file.empty()) << "the recording was written when it ended";
    // The file has all 200 frames, although the state that ended the recording stands at frame
    // 100.
    EXPECT_EQ(Mem_ReadLe32(&file[12]), 200u);
    // Playback goes on at frame 100 with the recorded input, so it repeats the second hundred
    // frames whatever the host's pads do.
    std::vector<FrameSeen> played = Run(100, OtherScript);
    EXPECT_TRUE(played == rest);

    // Playing read-only, a state moves back without touching the file.
    Movie_StartPlayback(path.c_str(), 1);
    // Runs to frame 150, beyond the state's frame 100, so the load is a move back within the
    // movie.
    Run(150, [](int) { return 0u; });
    ASSERT_EQ(State_ReadMemory(at100.data(), at100.size(), 1), 1);
    EXPECT_TRUE(Movie_IsPlaying());
    EXPECT_EQ(Movie_GetFrameCount(), 100u);
    EXPECT_TRUE(Run(100, OtherScript) == rest);
    EXPECT_EQ(ReadFile(path), file);
    EXPECT_EQ(Movie_GetRerecordCount(), 0u);

    // A file that cannot be written stays read-only.
    chmod(path.c_str(), 0444);
    // A superuser may write to the file whatever its mode says. Playback would then not be forced
    // to read-only, so this part is skipped.
    if (access(path.c_str(), W_OK) != 0) {
        Movie_StartPlayback(path.c_str(), 0);
        // Playback asked for read+write, but the file decides. The value 2 marks a movie that
        // cannot be written, and unlike 1 it cannot be toggled away.
        EXPECT_EQ(movieReadOnly, 2);
        Movie_ToggleReadOnly();
        EXPECT_STREQ(Video_CurrentMessage(nullptr), "Movie file is Read-Only.");
        EXPECT_EQ(movieReadOnly, 2);
    }
    Movie_Stop();
}

TEST_F(MovieTest, ARecordPendingWhenAStateWasSavedIsReadAgainFromItsHead)
{
    std::string path = Path("pending.qxm");
    Movie_StartRecording(path.c_str(), 0, nullptr);
    // B first goes down at frame 256, one more than a single delta byte can hold, so the record
    // needs two.
    auto script = [](int frame) { return frame >= 256 && frame < 300 ? uint32_t(PAD_B) : 0u; };
    std::vector<FrameSeen> recorded = Run(320, script);
    Movie_Stop();
    Bytes stream = Stream(ReadFile(path));
    ASSERT_GE(stream.size(), 3u);
    EXPECT_EQ(Bytes(stream.begin(), stream.begin() + 3),
              (Bytes{0x41, 0x00, 0x01}));    // delta 256: two delta bytes

    Movie_StartPlayback(path.c_str(), 1);
    RunIdle(100);                            // the 256-frame record is pending now
    // At frame 100 the record's head has been read but 156 of its frames are still to wait. A load
    // that went on from behind the head would lose the press or misplace it.
    Bytes pending = Machine();
    // Stops at frame 220, still before the press, so the same record is pending when the state is
    // loaded.
    RunIdle(120);
    ASSERT_EQ(State_ReadMemory(pending.data(), pending.size(), 1), 1);
    // 220 frames from frame 100 end at 320, which takes in both the press at 256 and the release
    // at 300.
    std::vector<FrameSeen> played = RunIdle(220);
    EXPECT_TRUE(played == std::vector<FrameSeen>(recorded.begin() + 100, recorded.end()));
}

TEST_F(MovieTest, AStatePastTheStreamOrWithoutTheMovieIsRefusedAndUndone)
{
    std::string path = Path("refuse.qxm");
    Movie_StartRecording(path.c_str(), 0, nullptr);
    Run(50, Script);
    Bytes state = Machine();
    Bytes plain;                             // a state taken with no movie running
    Movie_Stop();
    // Taken after the recording has stopped, so it has no movie section. Such a state is fine by
    // itself but must be refused while a movie plays.
    ASSERT_EQ(State_WriteMemory(&plain), 1);

    Movie_StartPlayback(path.c_str(), 0);
    RunIdle(10);
    // Reference for the comparison below: both refused loads must leave the machine and the
    // playback position exactly here.
    Bytes before = Machine();
    // FPTR past the section's bytes.
    Bytes bad = state;
    uint8_t tag[4];
    State_TagBytes("FPTR", tag);
    for (size_t at = 16; at + 12 <= bad.size(); at++)
        if (std::memcmp(&bad[at], tag, 4) == 0) {
            // The largest signed 32-bit value, so the position lies far past any stream and is
            // still not negative.
            Mem_WriteLe32(&bad[at + 8], 0x7FFFFFFF);
            break;
        }
    EXPECT_EQ(State_ReadMemory(bad.data(), bad.size(), 1), 0);
    EXPECT_EQ(State_ReadMemory(plain.data(), plain.size(), 1), 0);
    EXPECT_TRUE(Movie_IsPlaying());
    // Compares complete states, so a refused load that had already changed something and not
    // undone it would show here.
    EXPECT_EQ(Machine(), before);
    Movie_Stop();
}

// A recording written now, for the refusal table to damage.
Bytes GoodMovie(const std::string &path)
{
    Movie_StartRecording(path.c_str(), MOVIE_FROM_RESET, "a");
    uint8_t *pixels;
    int32_t *samples, count;
    for (int i = 0; i < 30; i++) {
        // Bit 3 of the counter holds A for frames 8 to 15 and 24 to 29, which gives the stream
        // several records to damage.
        moviePadWord = i & 8 ? PAD_A : 0;
        Core_EmulateFrame(&pixels, &samples, &count, 0);
    }
    moviePadWord = 0;
    Movie_Stop();
    return ReadFile(path);
}

// Each case damages one thing in a fresh copy of a good movie. The function gets the vector itself
// because some cases cut it short.
struct DamageCase {
    const char *what;
    void (*damage)(Bytes *file);
};

// clang-format off
const DamageCase DamageCases[] = {
    { "empty file",            [](Bytes *f) { f->clear(); } },
    { "another magic",         [](Bytes *f) { (*f)[3] = 0x1B; } },
    { "version 3",             [](Bytes *f) { Mem_WriteLe32(&(*f)[4], 3); } },
    { "header cut at 40",      [](Bytes *f) { f->resize(40); } },
    { "cut inside the state",  [](Bytes *f) { f->resize(Mem_ReadLe32(&(*f)[24]) + 100); } },
    { "cut inside the stream", [](Bytes *f) { f->resize(f->size() - 1); } },
    { "state offset past end", [](Bytes *f) { Mem_WriteLe32(&(*f)[24], 0xFFFFFFF0u); } },
    { "state offset in header",[](Bytes *f) { Mem_WriteLe32(&(*f)[24], 8); } },
    { "stream length huge",    [](Bytes *f) { Mem_WriteLe32(&(*f)[20], 0xFFFFFFFFu); } },
    { "stream inside state",   [](Bytes *f) { Mem_WriteLe32(&(*f)[28], Mem_ReadLe32(&(*f)[24]) + 20); } },
    { "state total huge",      [](Bytes *f) { Mem_WriteLe32(&(*f)[Mem_ReadLe32(&(*f)[24]) + 4], 0x7FFFFFF0u); } },
    { "state refused",         [](Bytes *f) {
          // A processor budget no frame can pay: the machine refuses the state.
          for (size_t at = Mem_ReadLe32(&(*f)[24]); at + 12 < f->size(); at++)
              if (std::memcmp(&(*f)[at], "ICou", 4) == 0)
                  Mem_WriteLe32(&(*f)[at + 8], 1u << 30);
      } },
};
// clang-format on

TEST_F(MovieTest, ADamagedOrHostileFileIsRefusedWithAReportAndChangesNothing)
{
    std::string goodPath = Path("good.qxm");
    Bytes good = GoodMovie(goodPath);
    ASSERT_FALSE(good.empty());
    // Moves the machine away from the movie's starting point, so a start state that was loaded and
    // not undone would change the comparison.
    Run(40, Script);
    for (const DamageCase &c : DamageCases) {
        SCOPED_TRACE(c.what);
        Bytes damaged = good;
        c.damage(&damaged);
        std::string path = Path("damaged.qxm");
        WriteFile(path, damaged);
        Bytes before = Machine();
        // The count is kept because the list grows from case to case; a new entry shows that this
        // file was reported, not an earlier one.
        size_t errors = headlessHost.errors.size();
        Movie_StartPlayback(path.c_str(), 0);
        EXPECT_EQ(Movie_GetMode(), 0);
        ASSERT_GT(headlessHost.errors.size(), errors);
        EXPECT_NE(headlessHost.errors.back().find("cannot be played"), std::string::npos)
            << headlessHost.errors.back();
        // This matters most for the "state refused" case, where the file's layout is sound and the
        // refusal only comes while the state is being loaded.
        EXPECT_EQ(Machine(), before);
    }
    // A running movie goes on when the file to play is refused before anything starts.
    Movie_StartPlayback(goodPath.c_str(), 0);
    ASSERT_TRUE(Movie_IsPlaying());
    Movie_StartPlayback(Path("missing.qxm").c_str(), 0);
    EXPECT_TRUE(Movie_IsPlaying());
    Movie_Stop();
}

TEST_F(MovieTest, ARecordingThatCannotBeWrittenSaysSoAndLeavesNoMovie)
{
    size_t errors = headlessHost.errors.size();
    // The directories do not exist, so no file can be created and the recording must not start.
    Movie_StartRecording(Path("no/such/dir/x.qxm").c_str(), 0, nullptr);
    EXPECT_EQ(Movie_GetMode(), 0);
    ASSERT_GT(headlessHost.errors.size(), errors);
    EXPECT_NE(headlessHost.errors.back().find("cannot be written"), std::string::npos);
}

TEST_F(MovieTest, TheAuthorIsCutTo511BytesAtACharacterBoundary)
{
    std::string ascii(600, 'x'), wide;
    for (int i = 0; i < 200; i++)
        wide += "\xE2\x82\xAC";              // the euro sign, 3 bytes
    // Larger than the 511 bytes that are kept, so the reader's buffer is not what limits the text.
    char author[1024], name[260];
    const std::string texts[2] = {ascii, wide};
    // 511 / 3 leaves one byte over, and keeping it would split a character; 170 * 3 = 510 is the
    // last whole one.
    const size_t kept[2] = {511, 510};       // 170 whole characters of 3 bytes
    for (int i = 0; i < 2; i++) {
        const std::string &text = texts[i];
        std::string path = Path("author.qxm");
        Movie_StartRecording(path.c_str(), 0, text.c_str());
        Movie_Stop();
        MovieInfo info{};
        info.author = author;
        info.authorSize = sizeof author;
        info.romName = name;
        info.romNameSize = sizeof name;
        ASSERT_EQ(Movie_GetInfo(path.c_str(), &info), 1);
        EXPECT_EQ(std::string(author), text.substr(0, kept[i]));
    }
}

TEST_F(MovieTest, TheHeaderReaderGivesTheFieldsAndRefusesTextsThatDoNotFit)
{
    std::string path = Path("info.qxm");
    Movie_StartRecording(path.c_str(), MOVIE_FROM_POWER, "me");
    RunIdle(90);
    char author[512], name[260];
    MovieInfo info{};
    info.author = author;
    info.authorSize = sizeof author;
    info.romName = name;
    info.romNameSize = sizeof name;
    // While recording, the counts are those of now.
    ASSERT_EQ(Movie_GetInfo(path.c_str(), &info), 1);
    EXPECT_EQ(info.frames, 90u);
    RunIdle(10);
    Movie_Stop();
    // Cleared so that values left from the first call cannot pass for results of this one; the
    // buffers then have to be set again.
    info = MovieInfo{};
    info.author = author;
    info.authorSize = sizeof author;
    info.romName = name;
    info.romNameSize = sizeof name;
    ASSERT_EQ(Movie_GetInfo(path.c_str(), &info), 1);
    EXPECT_EQ(info.version, 2);
    EXPECT_EQ(info.frames, 100u);
    EXPECT_EQ(info.rerecords, 0u);
    // The movie was started with MOVIE_FROM_POWER, but the file holds the reset flag, with the
    // power command at the head of the stream.
    EXPECT_EQ(info.flags, uint32_t(MOVIE_FROM_RESET));
    EXPECT_EQ(info.emulatorVersion, 9813u);
    EXPECT_EQ(info.md5Valid, 1);
    EXPECT_EQ(0, std::memcmp(info.romMd5, loadedGame->romMd5, 16));
    EXPECT_STREQ(name, "movie_pads");
    EXPECT_STREQ(author, "me");
    EXPECT_EQ(info.readOnly, 0);
    // "movie_pads" needs 11 bytes with its terminator.
    info.romNameSize = 10;
    EXPECT_EQ(Movie_GetInfo(path.c_str(), &info), 0);
    info.romNameSize = 11;
    EXPECT_EQ(Movie_GetInfo(path.c_str(), &info), 1);
    // The size is large enough by now, so the refusal comes from the missing buffer alone.
    info.romName = nullptr;
    EXPECT_EQ(Movie_GetInfo(path.c_str(), &info), 0);
    EXPECT_EQ(Movie_GetInfo(Path("missing.qxm").c_str(), &info), 0);

    // Version 1: UTF-16 author from 32 to the state; a pair of surrogates is one
    // character, a lone one U+FFFD; an offset inside the header gives no author.
    Bytes v1(32, 0);
    std::memcpy(v1.data(), "QXM\x1A", 4);
    Mem_WriteLe32(&v1[4], 1);
    v1[8] = 0x06;
    Mem_WriteLe32(&v1[12], 1234);
    Mem_WriteLe32(&v1[16], 5);
    // The units are written low byte first. 0xD83D with 0xDE00 is U+1F600, four bytes in UTF-8,
    // while the 0xDC00 after it has no partner and becomes U+FFFD, EF BF BD.
    for (uint16_t unit : {uint16_t('H'), uint16_t(0x00E9), uint16_t(0xD83D), uint16_t(0xDE00),
                          uint16_t(0xDC00), uint16_t(0x20AC)}) {
        v1.push_back(uint8_t(unit));
        v1.push_back(uint8_t(unit >> 8));
    }
    // Version 1 stores no length for the author: the text ends where the state begins, here at 32
    // + 6 * 2 = 44.
    Mem_WriteLe32(&v1[24], uint32_t(v1.size()));
    v1.insert(v1.end(), 16, 0);
    std::string v1Path = Path("old.qxm");
    WriteFile(v1Path, v1);
    info = MovieInfo{};
    info.author = author;
    info.authorSize = sizeof author;
    info.romName = name;
    info.romNameSize = sizeof name;
    ASSERT_EQ(Movie_GetInfo(v1Path.c_str(), &info), 1);
    EXPECT_EQ(info.version, 1);
    EXPECT_EQ(info.frames, 1234u);
    EXPECT_EQ(info.rerecords, 5u);
    EXPECT_EQ(info.flags, 6u);
    // Version 1 has no emulator version, checksum or game name, so these come back as 0 or empty
    // and the call still succeeds.
    EXPECT_EQ(info.emulatorVersion, 0u);
    EXPECT_EQ(info.md5Valid, 0);
    EXPECT_STREQ(name, "");
    EXPECT_STREQ(author, "H\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD\xE2\x82\xAC");
    // 20 lies inside the 32-byte header, leaving no room for an author. The other fields stay
    // readable, so this is not an error.
    Mem_WriteLe32(&v1[24], 20);
    WriteFile(v1Path, v1);
    ASSERT_EQ(Movie_GetInfo(v1Path.c_str(), &info), 1);
    EXPECT_STREQ(author, "");
    Mem_WriteLe32(&v1[4], 3);
    WriteFile(v1Path, v1);
    EXPECT_EQ(Movie_GetInfo(v1Path.c_str(), &info), 0);
}

TEST_F(MovieTest, TenSlotsWithTheirFilesTheSlotBarAndTheMessages)
{
    EXPECT_EQ(Movie_SelectSlot(3, 1), 1);
    EXPECT_STREQ(Video_CurrentMessage(nullptr), "-select movie-");
    EXPECT_EQ(movieSlotBarTimer, MOVIE_SLOT_BAR_FRAMES);
    EXPECT_EQ(stateSlotBarTimer, 0);
    // With 1 the path carries the current slot number, with 0 it does not. The caller owns the
    // string and frees it with Mem_Free.
    char *name = Movie_MakePath(1);
    EXPECT_EQ(std::string(name), dir + "/qxs/movie_pads.3.qxm");
    Mem_Free(name);
    name = Movie_MakePath(0);
    EXPECT_EQ(std::string(name), dir + "/qxs/movie_pads.qxm");
    Mem_Free(name);

    // A null path means the current slot, and the message then names the slot instead of the
    // general start text.
    Movie_StartRecording(nullptr, 0, nullptr);
    EXPECT_STREQ(Video_CurrentMessage(nullptr), "-recording movie 3-");
    EXPECT_EQ(Movie_GetMode(), 4);
    // The flag stays 0 during the recording, because the movie only appears under its slot name
    // when the recording ends.
    EXPECT_EQ(MovieSlotExists[3], 0);
    RunIdle(20);
    Movie_Stop();
    EXPECT_EQ(MovieSlotExists[3], 1);
    EXPECT_TRUE(std::filesystem::exists(dir + "/qxs/movie_pads.3.qxm"));
    Movie_StartPlayback(nullptr, 0);
    EXPECT_EQ(Movie_GetMode(), ~3);
    EXPECT_STREQ(Video_CurrentMessage(nullptr), "-playing movie 3-");
    Movie_Stop();

    // Replaying the slot being recorded finishes the recording and plays it.
    Movie_StartRecording(nullptr, 0, nullptr);
    RunIdle(7);
    Movie_StartPlayback(nullptr, 0);
    EXPECT_EQ(Movie_GetMode(), ~3);
    RunIdle(7);
    EXPECT_TRUE(Movie_IsPlaying());
    // The eighth frame reaches the closing record of the 7-frame movie.
    RunIdle(1);
    EXPECT_FALSE(Movie_IsPlaying()) << "the new 7-frame movie, not the old 20-frame one";

    // A named file leaves the slot flags alone.
    Movie_SelectSlot(5, 0);
    Movie_StartRecording(Path("named.qxm").c_str(), 0, nullptr);
    Movie_Stop();
    EXPECT_EQ(MovieSlotExists[5], 0);

    Movie_NextSlot(1);
    EXPECT_EQ(movieCurrentSlot, 6);
    Movie_SelectSlot(9, 0);
    // The slots form a ring: one forward from 9 is 0, and one back from 0 is 9.
    Movie_NextSlot(1);
    EXPECT_EQ(movieCurrentSlot, 0);
    Movie_NextSlot(-1);
    EXPECT_EQ(movieCurrentSlot, 9);
    // Scanning sets the flags again from the files on disk: slot 3 has one, slot 9 does not.
    Movie_ScanSlots();
    EXPECT_EQ(MovieSlotExists[3], 1);
    EXPECT_EQ(MovieSlotExists[9], 0);
    // Slot -1 is answered with 0 and takes the bar off the screen.
    EXPECT_EQ(Movie_SelectSlot(-1, 0), 0);
    EXPECT_EQ(movieSlotBarTimer, 0);

    // The bar is drawn while its timer runs, and the state bar hides it.
    RunIdle(2);
    Movie_SelectSlot(3, 0);
    uint8_t *pixels;
    int32_t *samples, count;
    Core_EmulateFrame(&pixels, &samples, &count, 0);
    // Each emulated frame takes one off the timer.
    EXPECT_EQ(movieSlotBarTimer, MOVIE_SLOT_BAR_FRAMES - 1);
    Core_EmulateFrame(&pixels, &samples, &count, 0);
    Video_KeepCleanFrame();
    // The clean copy is kept free of anything drawn over the picture, so a difference between the
    // two buffers means something was drawn on top.
    EXPECT_NE(Bytes(FrameBuffer, FrameBuffer + FRAME_BYTES),
              Bytes(FrameBufferBackup, FrameBufferBackup + FRAME_BYTES));
    State_SelectSlot(2, 1);
    EXPECT_EQ(movieSlotBarTimer, 0);
    // Takes the state bar down, so it does not stay on for the next test.
    State_SelectSlot(-1, 0);
    Core_EmulateFrame(&pixels, &samples, &count, 0);
    Video_ClearMessage();
}

TEST_F(MovieTest, TheFrameCounterAndInputDisplayShowWhatChanged)
{
    // Input display alone, no movie: Start on pad 1.
    Movie_ToggleInputDisplay();
    Run(1, [](int) { return uint32_t(PAD_START); });
    EXPECT_STREQ(Video_CurrentMessage(nullptr), "Input:       S ");
    int left = 0;
    Run(1, [](int) { return uint32_t(PAD_START); });
    Video_CurrentMessage(&left);
    // The text was set in the first frame and two frames have passed. Had the second frame shown
    // it again, only one would be missing.
    EXPECT_EQ(left, VIDEO_MESSAGE_FRAMES - 2) << "the same input is shown once";

    // Both during playback at frame 120: Right and A on pad 1, pad 2 idle.
    std::string path = Path("display.qxm");
    Movie_StartRecording(path.c_str(), 0, nullptr);
    // Index 119 is the 120th frame, so the buttons belong to the text shown when the counter reads
    // 120.
    Run(130, [](int frame) { return frame == 119 ? uint32_t(PAD_RIGHT | PAD_A) : 0u; });
    Movie_Stop();
    Movie_StartPlayback(path.c_str(), 0);
    Movie_ToggleFrameDisplay();
    RunIdle(120);
    EXPECT_STREQ(Video_CurrentMessage(nullptr), "Playing 120   > A   ");
    // Switches the input display off and leaves the counter on, so the text changes to the form
    // without buttons.
    Movie_ToggleInputDisplay();
    RunIdle(1);
    EXPECT_STREQ(Video_CurrentMessage(nullptr), "Playing frame 121");
    // Pad 2 joins the text once it holds a button.
    char text[20];
    // Pad 2 is shifted up by one byte as in the host's word. Pad 1's unused places stay as spaces,
    // so each button keeps its column.
    Movie_FormatInput(uint32_t(PAD_UP) | uint32_t(PAD_B | PAD_SELECT) << 8, text);
    EXPECT_EQ(std::string(text), " ^" + std::string(12, ' ') + "B s");
    Movie_ToggleFrameDisplay();
    Video_CurrentMessage(&left);
    EXPECT_EQ(left, 0) << "both displays off clear the message";
    Movie_Stop();
}

TEST_F(MovieTest, BatteryRamOfTheUserSurvivesRecordingPlaybackAndClose)
{
    // A normal session writes the user's battery file.
    Run(60, [](int) { return uint32_t(PAD_UP); });
    // Closing is what writes the battery file, so it is read only after this.
    TestRig_Close();
    std::string sav = dir + "/sav/movie_pads.sav";
    Bytes users = ReadFile(sav);
    ASSERT_EQ(users.size(), 8192u);

    ASSERT_TRUE(TestRig_LoadImage(game));
    std::string path = Path("battery.qxm");
    // The movie starts from power-on and the game writes its own pad values into work RAM. None of
    // that may reach the user's file.
    Movie_StartRecording(path.c_str(), MOVIE_FROM_POWER, nullptr);
    Run(100, Script);
    Movie_Stop();
    Movie_StartPlayback(path.c_str(), 0);
    // 20 frames more than the movie has, so it ends by itself and the game runs on. Closing must
    // leave the user's file alone even then.
    RunIdle(120);
    TestRig_Close();
    EXPECT_EQ(ReadFile(sav), users);

    // The next normal load saves again.
    ASSERT_TRUE(TestRig_LoadImage(game));
    // Down instead of the Up of the first session, so that a file written now has to differ.
    Run(60, [](int) { return uint32_t(PAD_DOWN); });
    TestRig_Close();
    EXPECT_NE(ReadFile(sav), users);
}

TEST_F(MovieTest, ARecordingCutOffLeavesATemporaryFileThatPlaysUpToItsLastSecond)
{
    std::string path = Path("crash.qxm");
    Movie_StartRecording(path.c_str(), MOVIE_FROM_POWER, nullptr);
    std::vector<FrameSeen> recorded = Run(300, Script);
    const char *temp = Movie_RecordingFileFor(path.c_str());
    ASSERT_NE(temp, nullptr);
    // Read before Movie_Stop, which completes the recording; afterwards the unfinished contents
    // could no longer be seen.
    Bytes leftBehind = ReadFile(temp);       // what a crash now would leave
    EXPECT_FALSE(std::filesystem::exists(path));
    Movie_Stop();

    // A copy under another name keeps the leftover apart from the finished movie in crash.qxm.
    std::string copy = Path("crash-copy.qxm");
    WriteFile(copy, leftBehind);
    Movie_StartPlayback(copy.c_str(), 1);
    ASSERT_TRUE(Movie_IsPlaying());
    int frames = 0;
    std::vector<FrameSeen> played;
    // The limit of 400 ends the loop if playback never stops.
    while (Movie_IsPlaying() && frames < 400) {
        std::vector<FrameSeen> one = RunIdle(1);
        // The frame in which playback ends already runs without the movie's input, so it is not
        // compared.
        if (Movie_IsPlaying())
            played.push_back(one[0]);
        frames++;
    }
    // At about 60 frames a second, 240 of 300 frames means that no more than the last second is
    // lost.
    EXPECT_GE(played.size(), 240u);
    EXPECT_LE(played.size(), 300u);
    EXPECT_TRUE(played == std::vector<FrameSeen>(recorded.begin(), recorded.begin() +
                                                                      long(played.size())));
}

} // namespace

namespace {

// Runs the romrun program; true when it exits 0.
bool RomRunProgram(const std::string &arguments)
{
    std::string command = std::string(TOLV_BINARY_DIR) + "/tools/romrun/romrun " + arguments +
                          " >/dev/null 2>&1";
    // The output is thrown away, so the exit code is the only result. If the program is missing,
    // the shell itself returns a nonzero code, which counts as a failure too.
    return std::system(command.c_str()) == 0;
}

} // namespace

// Recording and playback are separate processes, so the movie file is all that carries the input
// from one to the other.
TEST_F(MovieTest, RomrunRecordsThePressesAndPlaysThemBackFrameForFrame)
{
    std::string movie = Path("romrun.qxm");
    std::string common = "'" + game + "' --base-dir " + dir + " --frames 200 ";
    ASSERT_TRUE(RomRunProgram(common + "--press A@10-40 --press RIGHT+B@60-120 --movie-record " +
                              movie + " --frame-log " + Path("recorded.log")));
    // No --press here: every button in this run has to come from the movie.
    ASSERT_TRUE(RomRunProgram(common + "--movie-play " + movie + " --frame-log " +
                              Path("played.log")));
    Bytes recorded = ReadFile(Path("recorded.log")), played = ReadFile(Path("played.log"));
    EXPECT_EQ(std::count(recorded.begin(), recorded.end(), '\n'), 200);   // a line a frame
    EXPECT_EQ(played, recorded);
    // Without the movie the same run shows other frames.
    ASSERT_TRUE(RomRunProgram(common + "--frame-log " + Path("plain.log")));
    // Shows that the frame log depends on the input at all; otherwise the match above would prove
    // nothing.
    EXPECT_NE(ReadFile(Path("plain.log")), recorded);
    EXPECT_FALSE(RomRunProgram(common + "--movie-play " + Path("missing.qxm")));
}
