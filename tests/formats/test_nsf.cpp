// The NSF player: header cases and their messages, banking, the player's routine calling
// INIT and PLAY, song selection with the pad and the player screen. The files are built
// here; their INIT and PLAY are a few bytes of 6502 that leave traces in the RAM at $6000.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/apu/apu.h"
#include "core/driver.h"
#include "core/host.h"
#include "core/input/input.h"
#include "core/ppu/video.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "formats/nsf.h"
#include "support/test_rig.h"

namespace {

struct NsfSpec {
    int songs = 3;
    int start = 1;
    uint16_t load = 0x8000, init = 0x8000, play = 0x8007;
    uint8_t banks[8] = {};
    uint8_t video = 0;
    uint8_t chips = 0;
    const char *name = "Tune";
    const char *artist = "Someone";
    const char *copyright = "2026 Someone";
};

// INIT at $8000 keeps A and X at $6010/$6011; PLAY at $8007 counts its calls at $6012.
const std::vector<uint8_t> TRACE_CODE = {
    0x8D, 0x10, 0x60,                        // $8000 STA $6010
    0x8E, 0x11, 0x60,                        // $8003 STX $6011
    0x60,                                    // $8006 RTS
    0xEE, 0x12, 0x60,                        // $8007 INC $6012
    0x60,                                    // $800A RTS
};

std::vector<uint8_t> Nsf_Image(const NsfSpec &spec, const std::vector<uint8_t> &data)
{
    std::vector<uint8_t> image(NSF_HEADER_SIZE, 0);
    std::memcpy(image.data(), "NESM\x1A", 5);
    image[5] = 1;
    image[NSF_SONG_COUNT] = uint8_t(spec.songs);
    image[NSF_START_SONG] = uint8_t(spec.start);
    auto put16 = [&](int at, uint16_t v) {
        image[at] = uint8_t(v);
        image[at + 1] = uint8_t(v >> 8);
    };
    put16(NSF_LOAD_ADDRESS, spec.load);
    put16(NSF_INIT_ADDRESS, spec.init);
    put16(NSF_PLAY_ADDRESS, spec.play);
    std::strncpy(reinterpret_cast<char *>(&image[NSF_NAME]), spec.name, 32);
    std::strncpy(reinterpret_cast<char *>(&image[NSF_ARTIST]), spec.artist, 32);
    std::strncpy(reinterpret_cast<char *>(&image[NSF_COPYRIGHT]), spec.copyright, 32);
    std::memcpy(&image[NSF_INITIAL_BANKS], spec.banks, 8);
    image[NSF_VIDEO_SYSTEM] = spec.video;
    image[NSF_CHIPS] = spec.chips;
    image.insert(image.end(), data.begin(), data.end());
    return image;
}

// Pages of 4 KiB, each holding its number in every byte.
std::vector<uint8_t> Nsf_NumberedPages(int pages)
{
    std::vector<uint8_t> data;
    for (int p = 0; p < pages; p++)
        data.insert(data.end(), NSF_PAGE_SIZE, uint8_t(p));
    return data;
}

class NsfTest : public testing::Test {
protected:
    void SetUp() override { TestRig_Start(); }
    void TearDown() override
    {
        std::memset(PadBytes, 0, sizeof PadBytes);
        TestRig_Close();
    }
    bool Load(const NsfSpec &spec, const std::vector<uint8_t> &data)
    {
        return TestRig_LoadImageBytes(Nsf_Image(spec, data));
    }
};

// ---- Header cases ------------------------------------------------------------------------

TEST_F(NsfTest, LoadReportsTheFileAndPatchesTheRoutine)
{
    NsfSpec spec;
    spec.init = 0x8123;
    spec.play = 0x8456;
    spec.video = 1;
    std::vector<uint8_t> data = TRACE_CODE;
    data.resize(0x500);                      // INIT and PLAY lie in the data
    ASSERT_TRUE(Load(spec, data));
    EXPECT_EQ(loadedGame->kind, GAME_KIND_NSF);
    EXPECT_EQ(loadedGame->videoSystem, VIDEO_SYSTEM_PAL);
    EXPECT_EQ(loadedGame->port1Device, PORT_DEVICE_GAMEPAD);
    EXPECT_EQ(loadedGame->port2Device, PORT_DEVICE_GAMEPAD);
    EXPECT_EQ(loadedGame->inputHint, 4);
    const std::string &log = headlessHost.messages;
    EXPECT_NE(log.find("NSF Loaded.  File information:\n\n Name:       Tune\n Artist:     "
                       "Someone\n Copyright:  2026 Someone\n\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" Load address:  $8000\n Init address:  $8123\n Play address:  $8456\n"
                       " PAL\n Starting song:  1 / 3\n\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Bank-switched"), std::string::npos);
    // JSR init at $3811, JSR play at $3818, as the processor reads them.
    EXPECT_EQ(TestRig_Peek(0x3811), 0x20);
    EXPECT_EQ(TestRig_Peek(0x3812), 0x23);
    EXPECT_EQ(TestRig_Peek(0x3813), 0x81);
    EXPECT_EQ(TestRig_Peek(0x3818), 0x20);
    EXPECT_EQ(TestRig_Peek(0x3819), 0x56);
    EXPECT_EQ(TestRig_Peek(0x381A), 0x84);
    EXPECT_EQ(TestRig_Peek(0x3835), 0x00);
}

TEST_F(NsfTest, TitlesAreCutAtTheir32ndByte)
{
    NsfSpec spec;
    std::vector<uint8_t> image = Nsf_Image(spec, TRACE_CODE);
    std::memset(&image[NSF_NAME], 'N', 96);  // no terminator in any of the three texts
    ASSERT_TRUE(TestRig_LoadImageBytes(image));
    char name[64], artist[64], copyright[64];
    EXPECT_EQ(Nsf_GetInfo(name, artist, copyright, sizeof name), 3);
    EXPECT_EQ(std::string(name), std::string(31, 'N'));
    EXPECT_EQ(std::string(artist), std::string(31, 'N'));
    Nsf_GetInfo(name, artist, copyright, 8);
    EXPECT_EQ(std::string(copyright), std::string(7, 'N'));
}

TEST_F(NsfTest, ExpansionChipIsTheLowestBitAndLogged)
{
    struct {
        uint8_t chips;
        uint8_t kept;
        const char *logged;
    } cases[] = {
        {0x24, NSF_CHIP_FDS, " Expansion hardware:  Nintendo FDS\n"},
        {0x21, NSF_CHIP_VRC6, " Expansion hardware:  Konami VRCVI\n"},
        {0x10, NSF_CHIP_N163, " Expansion hardware:  Namco 106\n"},
        {0x20, NSF_CHIP_FME7, " Expansion hardware:  Sunsoft FME-07\n"},
        {0xC0, 0xC0, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.chips));
        TestRig_Start();
        NsfSpec spec;
        spec.chips = c.chips;
        ASSERT_TRUE(Load(spec, TRACE_CODE));
        EXPECT_EQ(NsfHeader[NSF_CHIPS], c.kept);
        if (c.logged)
            EXPECT_NE(headlessHost.messages.find(c.logged), std::string::npos);
        else
            EXPECT_EQ(headlessHost.messages.find("Expansion"), std::string::npos);
        TestRig_Close();
    }
}

// Every header the player cannot take as written: refused with its message, or played
// in a defined way with a message.
TEST_F(NsfTest, BadHeadersGetTheirMessage)
{
    struct Case {
        const char *what;
        std::vector<uint8_t> image;
        bool loads;
        const char *said;                    // in the log or an error box
    };
    NsfSpec low;
    low.load = 0x5FFF;
    NsfSpec noSongs;
    noSongs.songs = 0;
    noSongs.start = 0;
    NsfSpec badStart;
    badStart.start = 9;
    NsfSpec outside;
    outside.play = 0x9000;
    NsfSpec pastEnd;
    pastEnd.load = 0xFFF0;
    pastEnd.init = pastEnd.play = 0xFFF0;
    NsfSpec farBanks;
    farBanks.banks[0] = 0;
    farBanks.banks[3] = 7;
    std::vector<uint8_t> cut = Nsf_Image(NsfSpec{}, {});
    cut.resize(50);
    std::vector<Case> cases = {
        {"header of 50 bytes", cut, false,
         "The NSF header is cut short: the file holds 50 of its 128 bytes."},
        {"load address below $6000", Nsf_Image(low, TRACE_CODE), false, "Invalid load address."},
        {"no songs", Nsf_Image(noSongs, TRACE_CODE), true,
         "The file names 0 songs: it is played as 1 song."},
        {"starting song past the count", Nsf_Image(badStart, TRACE_CODE), true,
         "The starting song 9 is not one of the 3 songs: song 1 starts."},
        {"play address past the data", Nsf_Image(outside, TRACE_CODE), true,
         "The play address $9000 lies outside the file's data ($8000-$800a)."},
        {"data past $FFFF", Nsf_Image(pastEnd, std::vector<uint8_t>(40, 0x60)), true,
         "The data runs 24 bytes past $FFFF: they are not reachable."},
        {"bank past the data", Nsf_Image(farBanks, Nsf_NumberedPages(2)), true,
         "The initial bank 7 at $b000 lies beyond the file's 2 pages of data"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestRig_Start();
        EXPECT_EQ(TestRig_LoadImageBytes(c.image), c.loads);
        std::string all = headlessHost.messages;
        for (const std::string &e : headlessHost.errors)
            all += e;
        EXPECT_NE(all.find(c.said), std::string::npos) << all;
        if (c.loads) {
            EXPECT_GE(nsfSong, 1);
            EXPECT_LE(nsfSong, NsfHeader[NSF_SONG_COUNT]);
            EXPECT_EQ(TestRig_RunFrames(10), 10);
        }
        TestRig_Close();
    }
}

TEST_F(NsfTest, FileWithoutDataPlaysOnePageOfZeros)
{
    NsfSpec spec;
    ASSERT_TRUE(Load(spec, {}));
    EXPECT_EQ(nsfPageMask, 0);
    for (uint32_t a = 0x8000; a < 0x10000; a += 0x800)
        EXPECT_EQ(TestRig_Peek(uint16_t(a)), 0) << a;
    // INIT at a page of zeros is a BRK into the player's own vectors: the machine keeps
    // running.
    EXPECT_EQ(TestRig_RunFrames(5), 5);
}

// ---- Banking -----------------------------------------------------------------------------

TEST_F(NsfTest, UnbankedDataSitsAtItsLoadAddressAndRepeats)
{
    // 10000 bytes at $8000: 4 pages, seen at $8000-$BFFF and again at $C000-$FFFF.
    std::vector<uint8_t> data(10000);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = uint8_t(i * 7 + 1);
    ASSERT_TRUE(Load(NsfSpec{}, data));
    EXPECT_EQ(nsfPageMask, 3);
    for (uint32_t i = 0; i < data.size(); i += 997) {
        EXPECT_EQ(TestRig_Peek(uint16_t(0x8000 + i)), data[i]) << i;
        EXPECT_EQ(TestRig_Peek(uint16_t(0xC000 + i)), data[i]) << i;
    }
    TestRig_Close();

    // At $C123 the data starts there and $8000-$BFFF stay empty.
    NsfSpec late;
    late.load = 0xC123;
    late.init = 0xC123;
    late.play = 0xC123;
    ASSERT_TRUE(Load(late, {0xAA, 0xBB}));
    EXPECT_EQ(TestRig_Peek(0xC123), 0xAA);
    EXPECT_EQ(TestRig_Peek(0xC124), 0xBB);
    EXPECT_EQ(TestRig_Peek(0xC122), 0x00);
    EXPECT_EQ(TestRig_Peek(0x8123), 0x00);
    TestRig_Close();

    // More than 32 KiB unbanked: still the first page at $8000.
    ASSERT_TRUE(Load(NsfSpec{}, Nsf_NumberedPages(9)));
    EXPECT_EQ(nsfPageMask, 15);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(TestRig_Peek(uint16_t(0x8000 + i * 0x1000)), i);
}

TEST_F(NsfTest, BankRegistersMapFourKiBPages)
{
    NsfSpec spec;
    const uint8_t banks[8] = {0, 1, 2, 3, 4, 4, 1, 9};
    std::memcpy(spec.banks, banks, 8);
    ASSERT_TRUE(Load(spec, Nsf_NumberedPages(5)));
    EXPECT_NE(headlessHost.messages.find(" Bank-switched.\n"), std::string::npos);
    EXPECT_EQ(nsfPageMask, 7);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(TestRig_Peek(uint16_t(0x8FFF + i * 0x1000)), i == 7 ? 1 : banks[i]) << i;
    // $5FF8-$5FFF place a bank (wrapped by the page count); zeros past the data.
    TestRig_Write(0x5FF8, 4);
    TestRig_Write(0x5FFF, 0x0A);
    TestRig_Write(0x5FFB, 6);
    EXPECT_EQ(TestRig_Peek(0x8000), 4);
    EXPECT_EQ(TestRig_Peek(0xF000), 2);
    EXPECT_EQ(TestRig_Peek(0xB000), 0);
    // $5FF6 does nothing without the Disk System chip; the RAM stays at $6000.
    TestRig_Write(0x6000, 0x5A);
    TestRig_Write(0x5FF6, 3);
    EXPECT_EQ(TestRig_Peek(0x6000), 0x5A);
    // Song INIT brings the initial banks back.
    Nsf_ChangeSong(1);
    TestRig_RunFrames(3);
    EXPECT_EQ(TestRig_Peek(0x8000), 0);
    EXPECT_EQ(TestRig_Peek(0xF000), 1);
}

TEST_F(NsfTest, UnbankedWritesToTheBankRegistersChangeNothing)
{
    ASSERT_TRUE(Load(NsfSpec{}, Nsf_NumberedPages(2)));
    TestRig_Write(0x5FF8, 1);
    EXPECT_EQ(TestRig_Peek(0x8000), 0);
}

TEST_F(NsfTest, DiskSystemChipRunsTheDataFromItsRam)
{
    NsfSpec spec;
    spec.chips = NSF_CHIP_FDS;
    const uint8_t banks[8] = {0, 1, 0, 1, 0, 1, 2, 3};
    std::memcpy(spec.banks, banks, 8);
    ASSERT_TRUE(Load(spec, Nsf_NumberedPages(4)));
    // The chip's two extra pages start with banks 6 and 7.
    EXPECT_EQ(TestRig_Peek(0x6000), 2);
    EXPECT_EQ(TestRig_Peek(0x7000), 3);
    EXPECT_EQ(TestRig_Peek(0x9000), 1);
    // The program area is RAM up to $DFFF.
    TestRig_Write(0x8000, 0x77);
    EXPECT_EQ(TestRig_Peek(0x8000), 0x77);
    EXPECT_EQ(TestRig_Peek(0xE000), 2);      // bank 2, the initial bank of $E000
    TestRig_Write(0xE000, 0x77);
    EXPECT_EQ(TestRig_Peek(0xE000), 2);
    // Bank writes copy pages, also to $6000 and $7000.
    TestRig_Write(0x5FF6, 3);
    TestRig_Write(0x5FFE, 1);
    EXPECT_EQ(TestRig_Peek(0x6000), 3);
    EXPECT_EQ(TestRig_Peek(0xE000), 1);
}

// ---- The routine -------------------------------------------------------------------------

TEST_F(NsfTest, RoutineCallsInitWithTheSongAndPlayEveryFrame)
{
    NsfSpec spec;
    spec.start = 2;
    ASSERT_TRUE(Load(spec, TRACE_CODE));
    ASSERT_EQ(TestRig_RunFrames(30), 30);
    EXPECT_EQ(TestRig_Peek(0x6010), 1);      // A = song - 1
    EXPECT_EQ(TestRig_Peek(0x6011), 0);      // X = 0 on NTSC
    int plays = TestRig_Peek(0x6012);
    EXPECT_GE(plays, 27);
    EXPECT_LE(plays, 30);

    // A song change restarts the machine: the RAM is cleared and INIT gets the new song.
    InternalRam[0x300] = 0x55;
    EXPECT_EQ(Nsf_ChangeSong(1), 3);
    TestRig_RunFrames(5);
    EXPECT_EQ(TestRig_Peek(0x6010), 2);
    EXPECT_LE(TestRig_Peek(0x6012), 5);
    EXPECT_EQ(InternalRam[0x300], 0);
    EXPECT_EQ(Nsf_ChangeSong(5), 3);
    EXPECT_EQ(Nsf_ChangeSong(-9), 1);

    // A reset rebuilds the machine like a power-on and restarts the song.
    Core_Reset();
    TestRig_RunFrames(5);
    EXPECT_EQ(TestRig_Peek(0x6010), 1);
}

TEST_F(NsfTest, PalFileGetsXOfOne)
{
    NsfSpec spec;
    spec.video = 1;
    ASSERT_TRUE(Load(spec, TRACE_CODE));
    TestRig_RunFrames(5);
    EXPECT_EQ(TestRig_Peek(0x6011), 1);
}

TEST_F(NsfTest, PlayLongerThanAFrameSkipsTheNextNmi)
{
    // PLAY counts, then spends about 1.4 frames in a delay loop.
    std::vector<uint8_t> code = TRACE_CODE;
    code.resize(7);
    const uint8_t slowPlay[] = {
        0xEE, 0x12, 0x60,                    // $8007 INC $6012
        0xA2, 0x20,                          // LDX #32
        0xA0, 0x00,                          // outer: LDY #0
        0x88,                                // inner: DEY
        0xD0, 0xFD,                          // BNE inner
        0xCA,                                // DEX
        0xD0, 0xF8,                          // BNE outer
        0x60,                                // RTS
    };
    code.insert(code.end(), slowPlay, slowPlay + sizeof slowPlay);
    ASSERT_TRUE(Load(NsfSpec{}, code));
    ASSERT_EQ(TestRig_RunFrames(60), 60);
    int plays = TestRig_Peek(0x6012);
    EXPECT_GE(plays, 25);
    EXPECT_LE(plays, 32);
}

TEST_F(NsfTest, DebuggerReadsChangeNothing)
{
    ASSERT_TRUE(Load(NsfSpec{}, TRACE_CODE));
    TestRig_RunFrames(3);
    InternalRam[0x300] = 0x55;
    Nsf_ChangeSong(1);
    EXPECT_EQ(TestRig_Peek(0x3FF1), 0);      // the PAL flag, no machine reset
    EXPECT_EQ(TestRig_Peek(0x3FF0), 0xFF);
    EXPECT_EQ(nsfSongReload, 0xFF);
    EXPECT_EQ(InternalRam[0x300], 0x55);
    // Before the first RESET fetch the vectors are the player's, and a peek leaves them so.
    TestRig_Close();
    ASSERT_TRUE(Load(NsfSpec{}, TRACE_CODE));
    nsfPowerPending = 1;
    EXPECT_EQ(TestRig_Peek(0xFFFD), 0x38);
    EXPECT_EQ(nsfPowerPending, 1);
    EXPECT_EQ(TestRig_Read(0xFFFD), 0x38);
    EXPECT_EQ(nsfPowerPending, 0);
    // Idle with nothing pending: the file's own bytes.
    nsfDriverFlags = 1;
    nsfSongReload = 0;
    EXPECT_EQ(TestRig_Peek(0xFFFC), 0x00);
}

// ---- Song keys and the screen ------------------------------------------------------------

TEST_F(NsfTest, PadSelectsTheSong)
{
    NsfSpec spec;
    spec.songs = 100;
    ASSERT_TRUE(Load(spec, TRACE_CODE));
    struct {
        int from;
        uint8_t buttons;
        int to;
        bool restart;
    } cases[] = {
        {100, PAD_RIGHT, 100, false}, {4, PAD_RIGHT, 5, true},  {1, PAD_LEFT, 1, false},
        {4, PAD_LEFT, 3, true},       {95, PAD_UP, 100, true},  {50, PAD_UP, 60, true},
        {7, PAD_DOWN, 1, true},       {50, PAD_DOWN, 40, true}, {9, PAD_START, 9, true},
        {9, PAD_A, 9, false},         {9, PAD_B, 9, false},
        {9, PAD_RIGHT | PAD_LEFT, 10, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " buttons " << int(c.buttons));
        nsfSong = c.from;
        nsfSongReload = 0;
        nsfPrevButtons = 0;
        int mode = nsfVisualMode;
        PadBytes[2] = c.buttons;
        Nsf_DrawScreen(FrameBuffer);
        EXPECT_EQ(nsfSong, c.to);
        EXPECT_EQ(nsfSongReload, c.restart ? 0xFF : 0);
        EXPECT_EQ(nsfVisualMode, c.buttons == PAD_A ? (mode + 1) % 3 : mode);
        // Held: nothing more.
        nsfSongReload = 0;
        Nsf_DrawScreen(FrameBuffer);
        EXPECT_EQ(nsfSong, c.to);
        EXPECT_EQ(nsfSongReload, 0);
        PadBytes[2] = 0;
        Nsf_DrawScreen(FrameBuffer);
    }
    // Hidden screen: keys are not taken.
    Nsf_SetVisualization(0);
    nsfSong = 4;
    PadBytes[0] = PAD_RIGHT;
    Nsf_DrawScreen(FrameBuffer);
    EXPECT_EQ(nsfSong, 4);
}

TEST_F(NsfTest, ScreenShowsTheTextsAndTheSongNumber)
{
    NsfSpec spec;
    spec.songs = 12;
    spec.start = 7;
    ASSERT_TRUE(Load(spec, TRACE_CODE));
    nsfVisualMode = 0;
    TestRig_RunFrames(2);
    std::vector<uint8_t> expected(FRAME_STRIDE * FRAME_PICTURE_ROWS, 0);
    auto centred = [&](int row, const char *text) {
        Video_DrawTextAt(expected.data(), row, 128 - 4 * int(std::strlen(text)), text, 6);
    };
    centred(10, "Tune");
    centred(26, "Someone");
    centred(42, "2026 Someone");
    Video_DrawTextAt(expected.data(), 70, 108, "Song:", 6);
    centred(82, "<7/12>");
    // The texts' rows: nothing but the texts (the sound is drawn lower down).
    for (int row = 0; row < 100; row++)
        for (int x = 0; x < 256; x++)
            ASSERT_EQ(FrameBuffer[row * FRAME_STRIDE + x], expected[row * FRAME_STRIDE + x])
                << "row " << row << " column " << x;
    // Silence in visualisation 0 is the straight line at row 142.
    for (int x = 0; x < 256; x++)
        EXPECT_EQ(FrameBuffer[142 * FRAME_STRIDE + x], 3) << x;
}

TEST_F(NsfTest, EveryVisualisationStaysInThePicture)
{
    int rate = coreSettings.soundRate;
    Apu_SetRate(48000);
    ASSERT_TRUE(Load(NsfSpec{}, TRACE_CODE));
    TestRig_RunFrames(2);
    int32_t *samples = nullptr;
    int n = Apu_GetOutput(&samples);
    ASSERT_GT(n, 0);
    // The loudest samples there are, either way.
    for (int i = 0; i < n; i++)
        samples[i] = (i & 1) ? 0x7FFFFFFF : -0x7FFFFFFF;
    uint8_t *spare = FrameBuffer + FRAME_STRIDE * FRAME_PICTURE_ROWS;
    const size_t spareBytes = size_t(FRAME_BYTES - FRAME_STRIDE * FRAME_PICTURE_ROWS);
    std::memset(spare, 0x55, spareBytes);
    for (int volume : {0, 1, 100, 150}) {
        coreSettings.volumePercent = volume;
        for (int mode = 0; mode < 3; mode++) {
            nsfVisualMode = mode;
            Nsf_DrawScreen(FrameBuffer);
        }
    }
    for (size_t i = 0; i < spareBytes; i++)
        ASSERT_EQ(spare[i], 0x55) << "spare byte " << i;
    coreSettings.volumePercent = 100;
    Apu_SetRate(rate);
}

} // namespace
