// The frame buffer and the overlays: stored pictures of each overlay, the message timer,
// the order of the end-of-frame steps, and drawing that stays inside the buffer whatever
// the line settings are.

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include "core/driver.h"
#include "core/host.h"
#include "core/ppu/palette.h"
#include "core/files/paths.h"
#include "core/files/screenshot.h"
#include "core/ppu/video.h"
#include "core/input/devices.h"
#include "formats/vs.h"
#include "tests/core/ppu/test_video_golden.h"

namespace {

// Stands in for the loaded game through the loadedGame pointer, which the fixture sets before each
// test and clears afterwards. The tests share it along with other global state: the frame buffers,
// the pause flag, the current message and the headless host's record. A typical test starts from
// the known frame, draws directly or through Video_FinishFrame, and then inspects pixels. The
// known frame uses 0x80 to 0xBF in its picture rows, so a smaller value there is overlay colour
// and one from 0xC0 up is a dimmed pixel.
LoadedGame testGame;

class VideoTest : public testing::Test {
protected:
    void SetUp() override
    {
        Host_InstallHeadless();
        // A failed assertion here ends SetUp and makes gtest skip the test body, so nothing draws
        // without buffers.
        ASSERT_EQ(Video_AllocBuffers(), 1);
        Golden_FillKnownFrame(FrameBuffer);
        memset(&testGame, 0, sizeof testGame);
        testGame.kind = GAME_KIND_CART;
        loadedGame = &testGame;
        Core_SetRenderedLines(8, 231, 0, 239);
        // The pause state outlives a test and can only be toggled here, so it is read first; an
        // unconditional toggle would pause a running core.
        if (Core_IsPaused())
            Core_TogglePause();
        Video_ClearMessage();
    }
    void TearDown() override
    {
        if (Core_IsPaused())
            Core_TogglePause();
        loadedGame = nullptr;
        Video_FreeBuffers();
    }
    // Rows of the picture that hold text colour 4, as a count of such pixels.
    static int CountColour(uint8_t colour, int firstRow = 0, int lastRow = 239)
    {
        // Both row bounds are inclusive, and the defaults cover the 240 picture rows without the
        // spare rows. Each matching comparison adds 1.
        int count = 0;
        for (int y = firstRow; y <= lastRow; y++)
            for (int x = 0; x < 256; x++)
                count += FrameBuffer[y * 256 + x] == colour;
        return count;
    }
};

TEST_F(VideoTest, BuffersStartAsColourZeroAndFrameBufferIsAligned)
{
    // SetUp has already painted the known frame, so the buffers are allocated afresh to see their
    // initial contents.
    Video_FreeBuffers();
    ASSERT_EQ(Video_AllocBuffers(), 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(FrameBuffer) % 4, 0u);
    for (int i = 0; i < FRAME_BYTES; i++) {
        // 0x80 is colour 0 of the plain block. The loop runs to FRAME_BYTES, so the spare rows
        // below the picture must start with it too.
        ASSERT_EQ(FrameBuffer[i], 0x80) << i;
        ASSERT_EQ(FrameBufferBackup[i], 0x80) << i;
    }
}

// The name serves three times: as the suffix of the gtest name, as the base name of the stored PNG
// and as the label in failures. It must therefore be unique and hold only letters, digits and
// underscores. The hash is the MD5 of the 256 x 240 palette indices after draw has run on the
// known frame.
struct GoldenCase {
    const char *name;
    std::function<void()> draw;
    const char *hash;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of GoldenCase.
// Without it a failure would show the parameter as raw bytes.
void PrintTo(const GoldenCase &c, std::ostream *out)
{
    *out << c.name;
}

class VideoGolden : public VideoTest, public testing::WithParamInterface<GoldenCase> {};

// Indexed by slot number: slots 0, 1, 3, 6 and 9 count as used.
static const int SlotsUsed[10] = {1, 1, 0, 1, 0, 0, 1, 0, 0, 1};

// clang-format off
static const GoldenCase GoldenCases[] = {
    // A 5-character message in its dimmed box above line 231: text from column 108.
    {"video_message", [] { Video_ShowMessage("Hello"); Video_FinishFrame(); },
     "38aed62114bff1467ec1591415be4da5"},
    // The longest message (87 characters) runs past both edges and is clipped there.
    {"video_message_long", [] { Video_ShowMessage("%s", std::string(100, 'W').c_str());
                                Video_FinishFrame(); },
     "856f21ccc51068994010cf2e2d5db70e"},
    {"video_icon_playing", [] { Video_DrawIcon(FrameBuffer, VIDEO_ICON_PLAYING); },
     "fe858895b63dad32dd637fbc36ccb1be"},
    {"video_icon_recording", [] { Video_DrawIcon(FrameBuffer, VIDEO_ICON_RECORDING); },
     "60d0457cede4db404013fa73c89373bd"},
    {"video_icon_paused", [] { Video_DrawIcon(FrameBuffer, VIDEO_ICON_PAUSED); },
     "6b3eb8e66b5a6b5c2ac550682b48f41e"},
    // Used slots in colour 3, empty ones showing the picture dimmed, slot 3 framed.
    {"video_slot_bar", [] { Video_DrawSlotBar(FrameBuffer, SlotsUsed, 3); },
     "d83c08cb7fef89c1f56787990c69ec60"},
    // Slot 0 is the tenth cell.
    {"video_slot_bar_slot0", [] { Video_DrawSlotBar(FrameBuffer, SlotsUsed, 0); },
     "a953421cefb7d61953722c25764709ed"},
    {"video_font", [] {
         char line[33];
         for (int row = 0; row < 8; row++) {
             // Code 0 would end the string at once, so the first cell of row 0 shows code 1
             // instead, and code 1 appears twice. In later rows the codes run straight on: row 1
             // starts at 32, row 7 ends at 255. Thirty-two cells of 8 pixels fill the 256-pixel
             // width exactly.
             for (int i = 0; i < 32; i++)
                 line[i] = static_cast<char>(row * 32 + i ? row * 32 + i : 1);
             line[32] = 0;
             Video_DrawText(FrameBuffer + (16 + row * 12) * 256, 256, line, 1);
         }
     },
     "0da0c443190396b9fa2e19cb57b5e1d1"},
};
// clang-format on

TEST_P(VideoGolden, MatchesStoredPicture)
{
    GetParam().draw();
    // The hash and the picture catch different changes. The stored picture shows 0x56 and 0x96 as
    // the same RGB colour, so a wrong palette block can pass there but alters the hash.
    Golden_Check(GetParam().name, FrameBuffer, GetParam().hash);
    // The hash and the PNG stop at row 239, so a write into the rows below needs this separate
    // check.
    EXPECT_TRUE(Golden_SpareRowsUntouched(FrameBuffer));
}

INSTANTIATE_TEST_SUITE_P(Overlays, VideoGolden, testing::ValuesIn(GoldenCases),
                         [](const testing::TestParamInfo<GoldenCase> &param) {
                             // Gives readable names such as
                             // Overlays/VideoGolden.MatchesStoredPicture/video_icon_paused in
                             // place of running numbers.
                             return std::string(param.param.name);
                         });

TEST_F(VideoTest, MessageStartsAtColumn128MinusFourPerCharacter)
{
    Video_ShowMessage("Hello");
    Video_FinishFrame();
    // Box top 231 - 16 = 215, text rows 218-225.
    int leftmost = 256;
    // Five characters start at 128 - 4 * 5 = 108, and the first cell spans columns 108 to 115. The
    // glyph may leave its own left columns blank, so a range is checked rather than 108 itself. If
    // no text is found, leftmost stays 256 and the upper bound fails.
    for (int y = 218; y < 226; y++)
        for (int x = 0; x < 256; x++)
            if (FrameBuffer[y * 256 + x] == 4 && x < leftmost)
                leftmost = x;
    EXPECT_GE(leftmost, 108);
    EXPECT_LT(leftmost, 116);
    EXPECT_EQ(CountColour(4, 0, 217), 0);
}

TEST_F(VideoTest, MessageShowsOnExactly180FramesCountingSkippedOnes)
{
    Video_ShowMessage("Saved");
    int shown = 0;
    for (int frame = 0; frame < 200; frame++) {
        // Every third frame is skipped. Nothing is drawn on it, so the time left before the skip
        // tells whether the message would have shown. Of the first 180 frames 60 are skipped and
        // 120 drawn, and together they must use up the timer; the last 20 frames must add nothing.
        if (frame % 3 == 1) {
            int before;
            Video_CurrentMessage(&before);
            Video_SkipFrameOverlays();
            shown += before > 0;
            continue;
        }
        // Without the repaint, text from an earlier frame would stay in the buffer and be counted
        // after the message had expired.
        Golden_FillKnownFrame(FrameBuffer);
        Video_FinishFrame();
        shown += CountColour(4) > 0;
    }
    EXPECT_EQ(shown, 180);
    int left;
    Video_CurrentMessage(&left);
    // Twenty frames past the end the timer still reads 0, so it must not run below zero.
    EXPECT_EQ(left, 0);
}

TEST_F(VideoTest, NewMessageReplacesTheOneShowingAndRestartsTheTimer)
{
    Video_ShowMessage("first");
    // Uses up 100 of the 180 frames, so a timer that carried on would show 80 below.
    for (int i = 0; i < 100; i++)
        Video_SkipFrameOverlays();
    Video_ShowMessage("second %d", 2);
    int left;
    EXPECT_STREQ(Video_CurrentMessage(&left), "second 2");
    EXPECT_EQ(left, 180);
    // Text longer than the message can hold is cut to 87 characters.
    Video_ShowMessage("%s", std::string(200, 'x').c_str());
    EXPECT_EQ(strlen(Video_CurrentMessage(nullptr)), 87u);
}

TEST_F(VideoTest, NoBoxAboveTooFewLinesButTheTimerStillRunsOut)
{
    Core_SetRenderedLines(0, 15, 0, 15);
    Video_ShowMessage("Hidden");
    for (int i = 0; i < 180; i++) {
        Golden_FillKnownFrame(FrameBuffer);
        Video_FinishFrame();
        ASSERT_EQ(CountColour(4), 0);
        // The known frame goes no higher than 0xBF, so a value of 0xC0 or more means that a box
        // was dimmed even though no text was found.
        for (int p = 0; p < 240 * 256; p++)
            ASSERT_LT(FrameBuffer[p], 0xC0) << "dimmed pixel at " << p;
    }
    int left;
    Video_CurrentMessage(&left);
    EXPECT_EQ(left, 0);
}

TEST_F(VideoTest, CleanPictureGoesToAviAndBackupBeforeOverlays)
{
    Video_ShowMessage("Overlay");
    headlessHost.statusIconShown = 1;
    uint8_t clean[FRAME_BYTES];
    memcpy(clean, FrameBuffer, FRAME_BYTES);
    Video_FinishFrame();
    EXPECT_EQ(headlessHost.videoFramesSeen, 1);
    // The message is already in FrameBuffer at this point, so the call must keep the copy made
    // before the overlay and not take the frame as it now stands.
    Video_KeepCleanFrame();
    EXPECT_EQ(memcmp(FrameBufferBackup, clean, FRAME_BYTES), 0);
    EXPECT_NE(memcmp(FrameBuffer, clean, FRAME_BYTES), 0);
}

// A frame no overlay is drawn over keeps its clean picture in FrameBuffer; whatever
// draws over it first leaves the picture in the clean copy.
TEST_F(VideoTest, EveryOverlayKeepsTheCleanPictureBeforeDrawingOverIt)
{
    std::vector<std::pair<const char *, std::function<void()>>> overlays;
    // Reusing the golden table means that an overlay added there is covered here as well.
    for (const GoldenCase &c : GoldenCases)
        overlays.push_back({c.name, c.draw});
    overlays.push_back({"crosshair", [] { Cursor_DrawCrosshair(FrameBuffer, 100, 100); }});
    overlays.push_back({"pointer", [] { Cursor_DrawPointer(FrameBuffer, 100, 100); }});
    overlays.push_back({"vs_dips", [] {
                            // The switch is global, so it is put back at once and does not leak
                            // into later frames or tests.
                            vsShowDips = 1;
                            Vs_DrawDips(FrameBuffer);
                            vsShowDips = 0;
                        }});
    std::vector<uint8_t> clean(FrameBuffer, FrameBuffer + FRAME_BYTES);
    for (const auto &overlay : overlays) {
        SCOPED_TRACE(overlay.first);
        // Otherwise a message left by the previous overlay would be drawn by the Video_FinishFrame
        // below, and the frame would not start out clean.
        Video_ClearMessage();
        memcpy(FrameBuffer, clean.data(), FRAME_BYTES);
        // 0x85 is a marker: the clean picture begins with 0x80, so byte 0 tells whether a copy has
        // been made.
        memset(FrameBufferBackup, 0x85, FRAME_BYTES);
        Video_FinishFrame();                 // nothing over it: the copy is not made yet
        EXPECT_EQ(FrameBufferBackup[0], 0x85);
        overlay.second();
        // Shows that the overlay really drew something. With an untouched frame, the clean-copy
        // check below would pass without proving anything.
        EXPECT_NE(memcmp(FrameBuffer, clean.data(), FRAME_BYTES), 0);
        Video_KeepCleanFrame();
        EXPECT_EQ(memcmp(FrameBufferBackup, clean.data(), FRAME_BYTES), 0);
    }
}

TEST_F(VideoTest, PausedFrameShowsPausedIconWithoutAviFrameOrNewCleanCopy)
{
    headlessHost.statusIconShown = 1;
    Video_FinishFrame();
    ASSERT_EQ(headlessHost.videoFramesSeen, 1);
    uint8_t backup[FRAME_BYTES];
    // Makes the copy hold the running frame, which gives the paused frame a known picture to leave
    // alone.
    Video_KeepCleanFrame();
    memcpy(backup, FrameBufferBackup, FRAME_BYTES);

    Core_TogglePause();
    memset(FrameBuffer, 0x81, 240 * 256);    // something the clean copy must not take
    Video_FinishFrame();
    EXPECT_EQ(headlessHost.videoFramesSeen, 1);
    EXPECT_EQ(memcmp(FrameBufferBackup, backup, FRAME_BYTES), 0);
    // The paused icon's bars: row L - 28 + 0, columns 242-245 and 249-252, colour 4.
    int row = 231 - 28;
    // Columns 242 and 249 lie in the two bars. Column 247 lies in the gap between them and must
    // keep the 0x81 painted above.
    EXPECT_EQ(FrameBuffer[row * 256 + 242], 4);
    EXPECT_EQ(FrameBuffer[row * 256 + 247], 0x81);
    EXPECT_EQ(FrameBuffer[row * 256 + 249], 4);
}

// The palette indices of the rows of a PNG written by the screenshot writer (filter byte
// dropped), or empty when it cannot be read.
static std::string PngRows(const std::string &path, int lines)
{
    std::ifstream in(path, std::ios::binary);
    std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string idat;
    // Walks the chunks after the 8-byte signature. Each takes 12 bytes besides its data: length,
    // type and CRC. A file that cannot be opened leaves png empty, so the loop does not run and
    // the result is "".
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint8_t *p = reinterpret_cast<const uint8_t *>(png.data() + at);
        size_t length = size_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
        if (png.compare(at + 4, 4, "IDAT") == 0)
            idat += png.substr(at + 8, length);
        at += 12 + length;
    }
    // A row is one filter byte and 256 indices, so 224 lines unpack to 224 * 257 = 57568 bytes.
    // Too many rows make uncompress fail, and too few leave rawSize short, so a wrong line count
    // also gives "". The filter byte is not looked at: the result equals the pixels only for
    // unfiltered rows.
    std::string raw(size_t(lines) * 257, '\0');
    uLongf rawSize = raw.size();
    if (idat.empty() || uncompress(reinterpret_cast<Bytef *>(&raw[0]), &rawSize,
                                   reinterpret_cast<const Bytef *>(idat.data()),
                                   idat.size()) != Z_OK ||
        rawSize != raw.size())
        return "";
    std::string rows;
    for (int y = 0; y < lines; y++)
        rows += raw.substr(size_t(y) * 257 + 1, 256);
    return rows;
}

// A screenshot requested while paused, with a message and the paused icon showing, holds
// the clean picture of the shown lines; the request is honoured once and reported.
TEST_F(VideoTest, RequestedScreenshotHoldsTheCleanPictureAndIsReported)
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/tolv_video_snapXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dir = pattern;
    ASSERT_EQ(mkdir((dir + "/snaps").c_str(), 0755), 0);
    ASSERT_EQ(Paths_SetBaseDir(dir.c_str()), 1);
    // Clears any override, so that snapshots go to the snaps directory under the base directory
    // set above.
    Paths_SetOverrideDir(DIR_OVERRIDE_SNAPS, nullptr);
    // Plain numbering from 0 gives the file names 0.png and 1.png that the checks below look for.
    pathsSnapshotNaming = 0;
    snapshotLastNumber = 0;
    headlessHost.statusIconShown = 1;
    Core_TogglePause();
    Video_ShowMessage("Overlay");
    std::string clean(reinterpret_cast<char *>(FrameBuffer) + 8 * 256, 224 * 256);

    Video_RequestScreenshot();
    Video_FinishFrame();
    EXPECT_EQ(PngRows(dir + "/snaps/0.png", 224), clean);
    EXPECT_STREQ(Video_CurrentMessage(nullptr), "Screen snapshot 0 saved.");
    // The buffer does carry overlays by now, so the match above shows that the file was made from
    // the clean picture.
    EXPECT_NE(std::string(reinterpret_cast<char *>(FrameBuffer) + 8 * 256, 224 * 256), clean);
    Video_FinishFrame();
    EXPECT_NE(access((dir + "/snaps/1.png").c_str(), F_OK), 0);   // the request was cleared

    // Removes the test's files and also sets up the failure case: with the directory gone, the
    // next request cannot be saved and must report an error.
    ASSERT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
    Video_RequestScreenshot();
    Video_FinishFrame();
    EXPECT_STREQ(Video_CurrentMessage(nullptr), "Error saving screen snapshot.");
}

TEST_F(VideoTest, NsfFrameGetsTheMessageButNoCaptureCleanCopyOrIcon)
{
    testGame.kind = GAME_KIND_NSF;
    headlessHost.statusIconShown = 1;
    // Paused with status icons enabled, a cartridge game would get the paused icon, so its absence
    // here is due to the NSF kind.
    Core_TogglePause();
    uint8_t backup[FRAME_BYTES];
    memcpy(backup, FrameBufferBackup, FRAME_BYTES);
    Video_ShowMessage("Song");
    Video_FinishFrame();
    EXPECT_EQ(headlessHost.videoFramesSeen, 0);
    EXPECT_EQ(memcmp(FrameBufferBackup, backup, FRAME_BYTES), 0);
    // The message box starts at row 215 and the paused icon would start at row 203, so splitting
    // the count at 215 tells the two apart.
    EXPECT_GT(CountColour(4, 215, 231), 0);  // the message
    EXPECT_EQ(CountColour(4, 0, 214), 0);    // no paused icon above it
}

TEST_F(VideoTest, NoStatusIconWhenTheHostHidesIt)
{
    headlessHost.statusIconShown = 0;
    Core_TogglePause();
    Video_FinishFrame();
    EXPECT_EQ(CountColour(4), 0);
}

// Every overlay at every line setting stays inside rows 0-239 of the buffer (ASan
// catches a write before the allocation; the spare rows catch one past the picture).
TEST_F(VideoTest, OverlaysStayInsideTheBufferForAnyLineSetting)
{
    // Pairs on either side of the limits: 15 and 16 put the message box top at -1 and 0, 27 and 28
    // do the same for the icon, and 34 and 35 are the last line without a slot bar and the first
    // with one.
    static const int LastLines[] = {0, 1, 10, 15, 16, 27, 28, 34, 35, 200, 239};
    headlessHost.statusIconShown = 1;
    Core_TogglePause();
    for (int last : LastLines) {
        SCOPED_TRACE(last);
        Core_SetRenderedLines(0, last, 0, last);
        // Repaints the spare rows' sentinel too, so each line setting is judged by its own
        // drawing.
        Golden_FillKnownFrame(FrameBuffer);
        Video_ShowMessage("%s", std::string(87, '#').c_str());
        Video_FinishFrame();
        for (int icon = 1; icon <= 3; icon++)
            Video_DrawIcon(FrameBuffer, icon);
        Video_DrawSlotBar(FrameBuffer, SlotsUsed, 5);
        Video_DrawTextAt(FrameBuffer, last - 4, 250, "clipped", 4);
        Video_DrawTextAt(FrameBuffer, -3, -5, "clipped", 4);
        // Here the position is given only by the pointer: row 236, column 240. The 8-line glyphs
        // would reach row 243, and 23 characters run far past column 255, so unclipped text would
        // hit the sentinel rows.
        Video_DrawText(FrameBuffer + 236 * 256 + 240, 256, "clipped past the corner", 4);
        EXPECT_TRUE(Golden_SpareRowsUntouched(FrameBuffer));
    }
}

TEST_F(VideoTest, IconAndSlotBarAreLeftOutWithoutRoomAboveTheLastLine)
{
    Core_SetRenderedLines(0, 27, 0, 27);
    Video_DrawIcon(FrameBuffer, VIDEO_ICON_RECORDING);
    // Neither 4 nor 0 occurs in the known frame, so a sum of zero means that nothing was drawn in
    // these colours.
    EXPECT_EQ(CountColour(4) + CountColour(0), 0);
    Core_SetRenderedLines(0, 34, 0, 34);
    Video_DrawSlotBar(FrameBuffer, SlotsUsed, 1);
    EXPECT_EQ(CountColour(4) + CountColour(0), 0);
    Core_SetRenderedLines(0, 35, 0, 35);
    Video_DrawSlotBar(FrameBuffer, SlotsUsed, 1);
    EXPECT_GT(CountColour(4), 0);
}

TEST_F(VideoTest, TextDrawsOnlySetGlyphBitsAndLengthIsModulo256)
{
    uint8_t buffer[16 * 8];
    memset(buffer, 0xAA, sizeof buffer);
    Video_DrawText(buffer, 16, "A ", 5);
    // Space leaves its cell alone; 'A' sets only its glyph's bits.
    for (int j = 0; j < 8; j++)
        for (int k = 0; k < 16; k++) {
            // A glyph is 8 bytes, one per row from the top, with bit 0 as the leftmost pixel. 'A'
            // is code 65, so its rows are bytes 520 to 527. Columns 8 to 15 belong to the space
            // and must keep 0xAA.
            bool set = k < 8 && (VideoFont['A' * 8 + j] >> k & 1);
            EXPECT_EQ(buffer[j * 16 + k], set ? 5 : 0xAA) << j << "," << k;
        }
    // The length wraps at 256, so 256 characters count as 0 and the buffer must stay untouched.
    std::string text(256, 'A');
    memset(buffer, 0xAA, sizeof buffer);
    Video_DrawText(buffer, 16, text.c_str(), 5);   // 256 characters: none drawn
    for (uint8_t b : buffer)
        EXPECT_EQ(b, 0xAA);
}

TEST_F(VideoTest, FontHasBlankCodesZeroSpaceAnd255AndAShapeForEveryOther)
{
    for (int code = 0; code < 256; code++) {
        // Collects the set bits of all eight rows, so it stays 0 only for a completely blank
        // glyph.
        int bits = 0;
        for (int j = 0; j < 8; j++)
            bits |= VideoFont[code * 8 + j];
        bool blank = code == 0 || code == 32 || code == 255;
        EXPECT_EQ(bits == 0, blank) << code;
    }
}

TEST_F(VideoTest, DimmedBoxKeepsTheHueAtFullEmphasis)
{
    FrameBuffer[100 * 256 + 128] = 0x96;
    FrameBuffer[100 * 256 + 10] = 0x96;      // outside the rounded top row's margin (81)
    Video_DimMessageBox(100);
    // Dimming keeps the low four bits, the hue, and replaces the rest with 0xC0: 0x96 has hue 6
    // and becomes 0xC6.
    EXPECT_EQ(FrameBuffer[100 * 256 + 128], 0xC6);
    EXPECT_EQ(FrameBuffer[100 * 256 + 10], 0x96);
    // Row 6 of the box has no margin: column 0 of the known frame, 0x80 | 106 >> 3, dims.
    EXPECT_EQ(FrameBuffer[106 * 256 + 0], 0xC0 | ((106 >> 3) & 0x0F));
}

}  // namespace
