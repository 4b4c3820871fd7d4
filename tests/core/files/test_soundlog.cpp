// The WAV sound log, read back by Python's wave module: header fields, sizes, a file
// left by a killed process, and the ways a log ends on its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/files/soundlog.h"
#include "core/apu/test_apu_support.h"

using namespace aputest;

namespace {

// Prints channels, sample width, rate, frame count, the RIFF size field and the file
// size, then the first four samples.
const char *WAV_READ_SCRIPT = R"PY(
import os, struct, sys, wave
path = sys.argv[1]
w = wave.open(path, 'rb')
frames = w.readframes(w.getnframes())
riff, = struct.unpack('<I', open(path, 'rb').read()[4:8])
first = struct.unpack('<4h', frames[:8]) if len(frames) >= 8 else ()
print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes(), riff,
      os.path.getsize(path), *first)
)PY";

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
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

class SoundLog : public testing::Test {
protected:
    std::string dir, script;
    void SetUp() override
    {
        char pattern[] = "/tmp/tolv_wavXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        script = dir + "/read_wav.py";
        std::ofstream(script) << WAV_READ_SCRIPT;
        PowerUp(44100, 0);
        wavMaxDataBytes = 0xFFFFFFFFu - 45u;
    }
    void TearDown() override
    {
        Wav_End();
        wavMaxDataBytes = 0xFFFFFFFFu - 45u;
        RunCommand("rm -rf '" + dir + "'");
    }
    std::string ReadWav(const std::string &path)
    {
        return RunCommand("python3 '" + script + "' '" + path + "' 2>&1");
    }
    // Names in the folder other than the reader script.
    std::string Listing()
    {
        return RunCommand("ls '" + dir + "' | grep -v read_wav.py | tr '\\n' ' '");
    }
};

TEST_F(SoundLog, OneNtscFrameAt44100HasAbout1470DataBytesAndRightSizes)
{
    std::string path = dir + "/one.wav";
    ASSERT_EQ(Wav_Begin(path.c_str()), 1);
    Write(0x4015, 0x01);
    Write(0x4000, 0xBF);
    Write(0x4002, 0xFD);
    Write(0x4003, 0x00);
    int count = RunFrame();
    ASSERT_TRUE(count == 733 || count == 734);
    EXPECT_EQ(Listing().rfind("one.wav.", 0), 0u);  // only the temporary file so far
    EXPECT_EQ(Wav_End(), 1);
    // channels, width, rate, frames, RIFF size = file - 8, file size, samples
    std::string fields = ReadWav(path);
    char expected[64];
    std::snprintf(expected, sizeof expected, "1 2 44100 %d %d %d", count, 36 + count * 2,
                  44 + count * 2);
    EXPECT_EQ(fields.substr(0, std::string(expected).size()), expected) << fields;
    int first = 0;
    ASSERT_EQ(std::sscanf(fields.c_str() + std::string(expected).size(), " %d", &first), 1);
    EXPECT_EQ(first, int16_t(SoundOutput[0]));
}

TEST_F(SoundLog, EndWithoutLogDoesNothingAndSoundOffIsRefused)
{
    EXPECT_EQ(Wav_End(), 0);
    Apu_SetRate(0);
    std::string path = dir + "/off.wav";
    EXPECT_EQ(Wav_Begin(path.c_str()), 0);
    EXPECT_EQ(headlessHost.errors.size(), 1u);
    EXPECT_EQ(Listing(), "");
    EXPECT_EQ(Wav_Begin((dir + "/missing/x.wav").c_str()), 0);
}

TEST_F(SoundLog, KilledAfter300FramesLeavesAReadableTemporaryFile)
{
    std::string path = dir + "/killed.wav";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!Wav_Begin(path.c_str()))
            _exit(2);
        for (int frame = 0; frame < 300; frame++)
            RunFrame();
        _exit(0);                            // no Wav_End, no stdio flush: a crash
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string left = Listing();
    ASSERT_EQ(left.rfind("killed.wav.", 0), 0u) << left;   // only the temporary file
    std::string temp = dir + "/" + left.substr(0, left.find(' '));
    int channels = 0, width = 0, rate = 0, frames = 0;
    std::string fields = ReadWav(temp);
    ASSERT_EQ(std::sscanf(fields.c_str(), "%d %d %d %d", &channels, &width, &rate, &frames), 4)
        << fields;
    EXPECT_EQ(rate, 44100);
    // 300 frames are 5 seconds; the sizes were last refreshed within the last second.
    EXPECT_GE(frames, 4 * 44100 - 1000);
    EXPECT_LE(frames, 300 * 734);
}

TEST_F(SoundLog, RateChangeAndSizeLimitEndTheLogWithAMessageAndKeepIt)
{
    std::string path = dir + "/rate.wav";
    ASSERT_EQ(Wav_Begin(path.c_str()), 1);
    RunFrame();
    Apu_SetRate(48000);
    RunFrame();
    EXPECT_EQ(Wav_IsLogging(), 0);
    EXPECT_NE(headlessHost.messages.find("rate changed"), std::string::npos);
    EXPECT_EQ(ReadWav(path).substr(0, 9), "1 2 44100");

    std::string capped = dir + "/capped.wav";
    wavMaxDataBytes = 3000;
    ASSERT_EQ(Wav_Begin(capped.c_str()), 1);
    RunFrame();
    RunFrame();                              // would pass the limit: ends instead
    EXPECT_EQ(Wav_IsLogging(), 0);
    int rate = 0, frames = 0, channels = 0, width = 0;
    ASSERT_EQ(std::sscanf(ReadWav(capped).c_str(), "%d %d %d %d", &channels, &width, &rate,
                          &frames), 4);
    EXPECT_EQ(rate, 48000);
    EXPECT_GT(frames, 700);
    EXPECT_LE(frames * 2, 3000);
}

} // namespace
