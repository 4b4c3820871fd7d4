// Screenshots: numbering, the PNG layout (read back by an independent decoder: Python's
// zlib and struct), the palette chunk, and a failed write that leaves nothing behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/driver.h"
#include "core/host.h"
#include "core/files/paths.h"
#include "core/files/safefile.h"
#include "core/files/screenshot.h"
#include "core/ppu/video.h"

namespace {

// Checks signature, chunk order and CRCs, IHDR, PLTE and every row against the raw
// expectation files; prints "OK" or what differs.
const char *PNG_CHECK_SCRIPT = R"PY(
import struct, sys, zlib
png, rows_path, palette_path = sys.argv[1:4]
data = open(png, 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n', 'signature'
pos, chunks = 8, []
while pos < len(data):
    length, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    crc, = struct.unpack('>I', data[pos + 8 + length:pos + 12 + length])
    assert zlib.crc32(kind + body) & 0xffffffff == crc, 'crc of %s' % kind
    chunks.append((kind, body))
    pos += 12 + length
assert [k for k, _ in chunks] == [b'IHDR', b'PLTE', b'IDAT', b'IEND'], [k for k, _ in chunks]
w, h, depth, ctype, comp, filt, inter = struct.unpack('>IIBBBBB', chunks[0][1])
assert (depth, ctype, comp, filt, inter) == (8, 3, 0, 0, 0), 'header fields'
assert chunks[1][1] == open(palette_path, 'rb').read(), 'palette'
raw = zlib.decompress(chunks[2][1])
assert len(raw) == h * (w + 1), 'row bytes'
expected = open(rows_path, 'rb').read()
for y in range(h):
    assert raw[y * (w + 1)] == 0, 'filter byte of row %d' % y
    assert raw[y * (w + 1) + 1:(y + 1) * (w + 1)] == expected[y * w:(y + 1) * w], 'row %d' % y
print('OK %d %d' % (w, h))
)PY";

// Runs a shell command and returns what it printed. Trailing line ends are stripped so that
// callers can compare the result exactly. The exit status is dropped, so a failing command shows
// only through its text, and its error output only if the command redirects it.
std::string RunCommand(const std::string &command)
{
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "popen failed";
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

bool Exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Gives each test an empty snaps folder, numbering restarted at 0, and a known picture and
// palette. The paths, numbering and failure switch are globals, so SetUp sets them again each
// time.
class Screenshot : public testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        Host_InstallHeadless();
        char pattern[] = "/tmp/tolv_snapXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_EQ(mkdir((dir + "/snaps").c_str(), 0755), 0);
        Paths_SetBaseDir(dir.c_str());
        Paths_SetOverrideDir(DIR_OVERRIDE_SNAPS, nullptr);
        pathsSnapshotNaming = 0;
        snapshotLastNumber = 0;
        safeFileFailCommits = 0;
        ASSERT_EQ(Video_AllocBuffers(), 1);
        // Each row is the column number XORed with three times the row, cut to a byte: row 1
        // starts with 3, row 8 with 24. As 3 is odd, the first 256 rows all start differently, so
        // a picture shifted by a line does not match.
        for (int y = 0; y < FRAME_ROWS; y++)
            for (int x = 0; x < FRAME_STRIDE; x++)
                FrameBuffer[y * FRAME_STRIDE + x] = uint8_t(x ^ (y * 3));
        // The three channels follow different formulas so that swapped channels or entries show
        // up: entry 2 is (2, 253, 14), and blue wraps, so entry 40 has 280 - 256 = 24.
        for (int i = 0; i < 256; i++)
            hostServices.Display_SetPaletteEntry(uint8_t(i), uint8_t(i), uint8_t(255 - i),
                                                 uint8_t(i * 7));
        palFlag = 0;
        Core_SetRenderedLines(8, 231, 0, 239);
    }
    void TearDown() override
    {
        safeFileFailCommits = 0;
        RunCommand("rm -rf '" + dir + "'");
    }
    std::string Snap(int n) { return dir + "/snaps/" + std::to_string(n) + ".png"; }

    // Dumps the expected rows and palette to files and lets the Python script compare the PNG with
    // them. The script cuts the rows file by the PNG's own width, so the two agree only when that
    // width equals FRAME_STRIDE. FrameBuffer and the palette are read now, so they must not change
    // between the snapshot and this call. Joining the error output to the result puts a failed
    // assertion's text into the test message.
    std::string CheckPng(const std::string &png, int firstLine, int lines)
    {
        std::string rows = dir + "/rows.bin", palette = dir + "/palette.bin";
        std::ofstream(rows, std::ios::binary)
            .write(reinterpret_cast<const char *>(FrameBuffer + firstLine * FRAME_STRIDE),
                   lines * FRAME_STRIDE);
        std::string pal;
        for (int i = 0; i < 256; i++) {
            uint8_t r, g, b;
            hostServices.Display_GetPaletteEntry(uint8_t(i), &r, &g, &b);
            pal += char(r);
            pal += char(g);
            pal += char(b);
        }
        std::ofstream(palette, std::ios::binary).write(pal.data(), long(pal.size()));
        std::string script = dir + "/check_png.py";
        std::ofstream(script) << PNG_CHECK_SCRIPT;
        return RunCommand("python3 '" + script + "' '" + png + "' '" + rows + "' '" + palette +
                          "' 2>&1");
    }
};

TEST_F(Screenshot, ShownLinesBecomeA256By224PalettedPng)
{
    // The return value is the number plus one, which keeps 0 free to mean failure.
    EXPECT_EQ(Video_SaveSnapshot(), 1);      // number 0 written
    ASSERT_TRUE(Exists(Snap(0)));
    EXPECT_EQ(CheckPng(Snap(0), 8, 224), "OK 256 224");
}

TEST_F(Screenshot, PalHasAllTwoHundredFortyLines)
{
    palFlag = 1;
    Core_SetRenderedLines(8, 231, 0, 239);
    EXPECT_EQ(Video_SaveSnapshot(), 1);
    EXPECT_EQ(CheckPng(Snap(0), 0, 240), "OK 256 240");
    palFlag = 0;
}

TEST_F(Screenshot, NumbersContinueFromTheLastOneWithoutProbingBelowIt)
{
    std::ofstream(Snap(3)) << "x";           // an old file is skipped, not overwritten
    // The search for a free number starts here, so the three calls below write 2, 4 and 5.
    snapshotLastNumber = 2;
    EXPECT_EQ(Video_SaveSnapshot(), 3);      // number 2
    EXPECT_EQ(Video_SaveSnapshot(), 5);      // 3 exists: number 4
    std::remove(Snap(2).c_str());
    EXPECT_EQ(Video_SaveSnapshot(), 6);      // 2 is free again but lies below
    EXPECT_EQ(RunCommand("cat '" + Snap(3) + "'"), "x");
}

TEST_F(Screenshot, TheLastNumberIsOverwrittenWhenItExists)
{
    std::ofstream(Snap(99998)) << "old";
    snapshotLastNumber = 99998;
    EXPECT_EQ(Video_SaveSnapshot(), 99999);
    // A full check of the PNG shows that the old text was replaced, which the return value alone
    // would not.
    EXPECT_EQ(CheckPng(Snap(99998), 8, 224), "OK 256 224");
}

TEST_F(Screenshot, FailedWriteLeavesNoFileOfThatNumber)
{
    safeFileFailCommits = 1;
    EXPECT_EQ(Video_SaveSnapshot(), 0);
    EXPECT_FALSE(Exists(Snap(0)));
    EXPECT_EQ(RunCommand("ls '" + dir + "/snaps' | wc -l"), "0");   // no temporary left
    safeFileFailCommits = 0;
    // The failed attempt used up no number: the retry writes number 0 and returns 1.
    EXPECT_EQ(Video_SaveSnapshot(), 1);
}

TEST_F(Screenshot, MissingDirectoryFails)
{
    // rmdir succeeds because no snapshot has been written yet.
    RunCommand("rmdir '" + dir + "/snaps'");
    EXPECT_EQ(Video_SaveSnapshot(), 0);
}

// Writes two chunks in a row and compares the raw bytes. The length is big-endian and counts the
// data alone, while the CRC also covers the type.
TEST(PngChunk, LengthTypeDataAndCrcOfTypeAndData)
{
    FILE *stream = tmpfile();
    ASSERT_NE(stream, nullptr);
    const uint8_t data[3] = { 'a', 'b', 'c' };
    ASSERT_EQ(Png_WriteChunk(stream, 3, "tEXt", data), 1);
    ASSERT_EQ(Png_WriteChunk(stream, 0, "IEND", nullptr), 1);
    rewind(stream);
    uint8_t bytes[32];
    // Asking for 32 bytes and getting 27 shows that nothing follows the chunks: 4 + 4 + 3 + 4 = 15
    // for the first and 12 for the empty one.
    ASSERT_EQ(fread(bytes, 1, 32, stream), 27u);
    fclose(stream);
    const uint8_t expected[27] = {
        0, 0, 0, 3, 't', 'E', 'X', 't', 'a', 'b', 'c', 0xFC, 0x85, 0x9B, 0x88,
        0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82,   // every PNG's last chunk
    };
    for (int i = 0; i < 27; i++)
        EXPECT_EQ(bytes[i], expected[i]) << i;
}

} // namespace
