// AVI capture: a game captured through the program's menu and read back by a reader of
// its own (Python's standard library, tests/frontend/fixtures/avi_read.py) and by ffprobe
// where it is installed; the codec choice cancelled; a disk that fills up; captures past
// the RIFF size limit; the formats a capture takes from its start.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/apu/apu.h"
#include "core/driver.h"
#include "core/emucommand.h"
#include "core/host.h"
#include "cpu/cpu.h"
#include "frontend/app.h"
#include "frontend/avi.h"
#include "frontend/host_input.h"
#include "frontend/msglog.h"
#include "frontend/netplay.h"
#include "frontend/settings.h"
#include "frontend/window.h"
#include "platform/plat_menu.h"
#include "platform/plat_test.h"
#include "platform/plat_ui.h"
#include "support/spawn.h"
#include "support/testroms.h"
#include "support/window_rig.h"

namespace fs = std::filesystem;

namespace {

const std::string READER = std::string(TOLV_SOURCE_DIR) + "/tests/frontend/fixtures/avi_read.py";

// A homebrew game from the public folder, else the demo cartridge.
std::string Game(void)
{
    std::string game = TestRoms_Path("homebrew-games/lunarlimit/lunarlimit.nes");
    return game.empty() ? std::string(TOLV_DEMO_IMAGE) : game;
}

std::string Output(const std::string &command)
{
    std::string text;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    pclose(pipe);
    return text;
}

// What the reader found: its key=value lines ("error" when the file does not agree with
// itself).
typedef std::map<std::string, std::string> AviFacts;

AviFacts ReadAvi(const fs::path &file, const char *options = "")
{
    AviFacts facts;
    std::string text =
        Output("python3 '" + READER + "' " + options + " '" + file.string() + "' 2>&1");
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        size_t eq = line.find('=');
        if (eq != std::string::npos)
            facts[line.substr(0, eq)] = line.substr(eq + 1);
        else if (!line.empty())
            facts["error"] += line;
        start = end + 1;
    }
    return facts;
}

long Fact(const AviFacts &facts, const char *key)
{
    auto found = facts.find(key);
    return found == facts.end() ? -1 : std::atol(found->second.c_str());
}

std::string Describe(const AviFacts &facts)
{
    std::string text;
    for (const auto &fact : facts)
        if (fact.first != "chunk_ends")
            text += fact.first + "=" + fact.second + " ";
    return text;
}

#define SKIP_WITHOUT_PYTHON()                                                             \
    do {                                                                                  \
        if (FindProgram("python3").empty())                                               \
            GTEST_SKIP() << "python3 is not installed";                                   \
    } while (0)

// ffprobe's frame count of the video stream, or -1 when it cannot read the file.
long FfprobeFrames(const fs::path &file)
{
    std::string text = Output("ffprobe -v error -count_frames -select_streams v:0 "
                              "-show_entries stream=nb_read_frames -of csv=p=0 '" +
                              file.string() + "' 2>&1");
    char *end = nullptr;
    long frames = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str() ? frames : -1;
}

std::vector<std::string> FilesIn(const fs::path &dir)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    return names;
}

// ---- The whole program: File > Record AVI... --------------------------------------------

int menuFrames;
int startedAt;                               // the frame after which the capture ran
uint64_t cyclesAtStart, cyclesAtEnd;         // CPU cycles emulated by then
void (*menuScript)(int frame);

void MenuFrame(void)
{
    menuFrames++;
    if (menuScript)
        menuScript(menuFrames);
}

class AviProgramTest : public testing::Test {
protected:
    fs::path dir;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WindowRig_FreshHost("avi", &dir));
        NetClient_ResetSettings();
        menuFrames = 0;
        startedAt = -1;
        AppFrameHook = MenuFrame;
    }

    void TearDown() override
    {
        AppFrameHook = nullptr;
        menuScript = nullptr;
        PlatTest_OnFileDialog(nullptr);
        PlatTest_OnChooseCodec(nullptr);
        PlatTest_Reset();
        Host_InstallHeadless();
        Settings_ResetDefaults();
        fs::remove_all(dir);
    }

    int Run(const std::string &game)
    {
        char *argv[] = { (char *)"tolvane", (char *)game.c_str(), nullptr };
        return App_Main(2, argv);
    }
};

TEST_F(AviProgramTest, ThreeHundredFramesOfAGameReadBackWithTheirSound)
{
    SKIP_WITHOUT_PYTHON();
    static std::string target;
    target = (dir / "capture.avi").string();
    static PlatFileDlgSpec asked;
    PlatTest_OnFileDialog([](const PlatFileDlgSpec *spec, char *path, int max) {
        asked = *spec;
        std::snprintf(path, size_t(max), "%s", target.c_str());
        return true;
    });
    PlatTest_OnChooseCodec([](int *codec) {
        *codec = PLAT_CODEC_FULL_FRAMES;
        return true;
    });
    menuScript = [](int frame) {
        if (frame == 5)
            PlatTest_ChooseMenu(MENU_RECORD_AVI);
        if (startedAt < 0 && Avi_IsRecording()) {
            startedAt = frame;
            cyclesAtStart = cpuTimestampBase;
        }
        if (startedAt >= 0 && frame == startedAt + 300) {
            cyclesAtEnd = cpuTimestampBase;
            Main_RequestExit();              // the capture ends with the program
        }
    };
    ASSERT_EQ(Run(Game()), 0);
    ASSERT_GT(startedAt, 0);
    EXPECT_FALSE(Avi_IsRecording());
    EXPECT_TRUE(asked.save);
    EXPECT_TRUE(asked.overwritePrompt);
    ASSERT_EQ(asked.filterCount, 1);
    EXPECT_STREQ(asked.filters[0].label, "AVI Files (*.avi)");
    EXPECT_STREQ(asked.filters[0].patterns, "*.avi");
    EXPECT_STREQ(asked.defExt, "avi");
    EXPECT_EQ(PlatTest_MessageBoxCount(), 0);
    // Only the finished file: the temporary one took its name.
    std::vector<std::string> files;
    for (const std::string &name : FilesIn(dir))
        if (name.rfind("capture", 0) == 0)
            files.push_back(name);
    EXPECT_EQ(files, std::vector<std::string>{ "capture.avi" });

    AviFacts facts = ReadAvi(target);
    ASSERT_EQ(facts.count("error"), 0u) << facts["error"];
    EXPECT_EQ(Fact(facts, "riffs"), 1);
    EXPECT_EQ(facts["index"], "idx1");
    EXPECT_EQ(Fact(facts, "streams"), 2);
    EXPECT_EQ(Fact(facts, "width"), 256);
    EXPECT_EQ(Fact(facts, "height"), 224);   // lines 8-231
    EXPECT_EQ(Fact(facts, "bits"), 32);
    EXPECT_EQ(Fact(facts, "compression"), 0);
    EXPECT_EQ(Fact(facts, "rate"), 60);
    EXPECT_EQ(Fact(facts, "scale"), 1);
    EXPECT_EQ(Fact(facts, "frames"), 300);
    EXPECT_GT(Fact(facts, "last_frame_lit"), 0);
    EXPECT_EQ(Fact(facts, "fourth_bytes_zero"), 1);
    EXPECT_EQ(Fact(facts, "audio_tag"), 1);
    EXPECT_EQ(Fact(facts, "audio_channels"), 1);
    EXPECT_EQ(Fact(facts, "audio_rate"), 44100);
    EXPECT_EQ(Fact(facts, "audio_bits"), 16);
    EXPECT_EQ(Fact(facts, "audio_scale"), 2);
    EXPECT_EQ(Fact(facts, "audio_stream_rate"), 88200);
    EXPECT_EQ(Fact(facts, "audio_initial"), 1);
    // The sound of the emulated time of the 300 frames, and part of the frame before
    // them at most (the menu command runs while that frame's sound is being played). The
    // resampler's output runs 0.006% short of 44100 Hz of emulated time: 0.01% is allowed.
    double seconds = double(cyclesAtEnd - cyclesAtStart) / (CPU_CLOCK_RATIO_NTSC / 65536.0);
    double expected = seconds * 44100;
    double samples = double(Fact(facts, "audio_samples"));
    EXPECT_GE(samples, expected * 0.9999 - 2) << Describe(facts);
    EXPECT_LE(samples, expected * 1.0001 + 44100 / 60 + 2) << Describe(facts);

    if (FindProgram("ffprobe").empty()) {
        std::printf("ffprobe is not installed: its reading is not checked\n");
    } else {
        EXPECT_EQ(FfprobeFrames(target), 300);
    }
}

// "Stop AVI" is offered only while a capture runs and ends it; closing the game ends a
// capture too. The hot keys' rows reach the same commands.
TEST_F(AviProgramTest, StopAviAndClosingTheGameEndTheCapture)
{
    SKIP_WITHOUT_PYTHON();
    static std::string target;
    static bool stopOfferedIdle, stopOffered, stopOfferedAfter;
    static int stoppedAt, closedAt;
    PlatTest_OnFileDialog([](const PlatFileDlgSpec *, char *path, int max) {
        std::snprintf(path, size_t(max), "%s", target.c_str());
        return true;
    });
    PlatTest_OnChooseCodec([](int *codec) {
        *codec = PLAT_CODEC_FULL_FRAMES;
        return true;
    });
    target = (dir / "stopped.avi").string();
    stoppedAt = closedAt = -1;
    menuScript = [](int frame) {
        if (frame == 3)
            stopOfferedIdle = PlatTest_ChooseMenu(MENU_STOP_AVI);
        if (frame == 5)
            PlatTest_ChooseMenu(MENU_RECORD_AVI);
        if (frame == 20)
            stopOffered = PlatTest_ChooseMenu(MENU_STOP_AVI);
        if (frame > 20 && stoppedAt < 0 && !Avi_IsRecording())
            stoppedAt = frame;
        if (frame == 25) {
            stopOfferedAfter = PlatTest_ChooseMenu(MENU_STOP_AVI);
            target = target.substr(0, target.size() - 11) + "closed.avi";
            EmuCommandTable[EMU_CMD_RECORD_AVI].onPress();
        }
        if (frame == 40)
            PlatTest_ChooseMenu(MENU_CLOSE);
        if (frame > 40 && closedAt < 0 && !Avi_IsRecording())
            closedAt = frame;
        if (frame == 45)
            Main_RequestExit();
    };
    ASSERT_EQ(Run(Game()), 0);
    EXPECT_FALSE(stopOfferedIdle);
    EXPECT_TRUE(stopOffered);
    EXPECT_FALSE(stopOfferedAfter);
    EXPECT_GT(stoppedAt, 20);
    EXPECT_GT(closedAt, 40);
    for (const char *name : { "stopped.avi", "closed.avi" }) {
        AviFacts facts = ReadAvi(dir / name);
        EXPECT_EQ(facts.count("error"), 0u) << name << ": " << facts["error"];
        EXPECT_GE(Fact(facts, "frames"), 13) << name;
        EXPECT_LE(Fact(facts, "frames"), 16) << name;
    }
    EXPECT_EQ(PlatTest_MessageBoxCount(), 0);
}

// ---- The recorder on its own, on a headless core -------------------------------------------

class AviCaptureTest : public testing::Test {
protected:
    fs::path dir;
    int soundRate = 48000;
    int feedBytes = 2;                       // the sample width the sound arrives in
    uint64_t samplesRun = 0;

    void SetUp() override
    {
        PlatTest_Reset();
        Host_InstallHeadless();
        ASSERT_TRUE(Core_Init());
        char name[] = "/tmp/tolv-avi-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        PlatTest_OnChooseCodec([](int *codec) {
            *codec = PLAT_CODEC_FULL_FRAMES;
            return true;
        });
    }

    void TearDown() override
    {
        Avi_Stop();
        aviRiffLimitBytes = 0x40000000u;
        aviFailWritesPast = 0;
        Core_Shutdown();
        PlatTest_OnChooseCodec(nullptr);
        PlatTest_Reset();
        Host_InstallHeadless();
        fs::remove_all(dir);
    }

    void Load(bool pal = false)
    {
        Core_SetPalPreference(pal ? 1 : 0);
        Apu_SetRate(soundRate);
        ASSERT_NE(Core_LoadGame(Game().c_str()), nullptr);
        hostServices.Avi_WriteVideoFrame = Avi_WriteVideoFrame;
    }

    AviSetup Setup(int soundBits = 16)
    {
        AviSetup setup = {};
        int first = 0, last = 239;
        setup.pal = Core_GetRenderedLines(&first, &last);
        setup.firstLine = first;
        setup.endLine = last + 1;
        setup.soundRate = soundRate;
        setup.soundBits = soundRate ? soundBits : 0;
        return setup;
    }

    void Frames(int n)
    {
        for (int i = 0; i < n; i++) {
            uint8_t *pixels = nullptr;
            int32_t *samples = nullptr;
            int32_t count = 0;
            Core_EmulateFrame(&pixels, &samples, &count, 0);
            std::vector<uint8_t> block;
            for (int32_t k = 0; k < count; k++) {
                if (feedBytes == 2) {
                    block.push_back(uint8_t(samples[k]));
                    block.push_back(uint8_t(uint32_t(samples[k]) >> 8));
                } else {
                    block.push_back(uint8_t(((samples[k] >> 8) ^ 0x80) & 0xFF));
                }
            }
            Avi_WriteAudio(block.data(), count, feedBytes);
            samplesRun += uint64_t(count);
        }
    }

    bool Errored(void)
    {
        for (const std::string &error : headlessHost.errors)
            if (error == "Error writing AVI file")
                return true;
        return false;
    }
};

// Cancelling the codec choice leaves the file that was there. A new start ends the
// capture running first, which is then the file that stays.
TEST_F(AviCaptureTest, CancelKeepsTheFileThatWasThere)
{
    SKIP_WITHOUT_PYTHON();
    Load();
    fs::path target = dir / "kept.avi";
    std::ofstream(target) << "an older capture";
    PlatTest_OnChooseCodec([](int *) { return false; });
    AviSetup setup = Setup();
    EXPECT_EQ(Avi_StartCapture(target.c_str(), &setup), 0);
    EXPECT_FALSE(Avi_IsRecording());
    std::string contents;
    ASSERT_TRUE(Test_ReadFile(target.string(), &contents));
    EXPECT_EQ(contents, "an older capture");
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{ "kept.avi" });
    EXPECT_TRUE(headlessHost.errors.empty());

    PlatTest_OnChooseCodec([](int *codec) {
        *codec = PLAT_CODEC_FULL_FRAMES;
        return true;
    });
    ASSERT_EQ(Avi_StartCapture(target.c_str(), &setup), 1);
    Frames(10);
    PlatTest_OnChooseCodec([](int *) { return false; });
    EXPECT_EQ(Avi_StartCapture(target.c_str(), &setup), 0);
    EXPECT_FALSE(Avi_IsRecording());
    AviFacts facts = ReadAvi(target);
    EXPECT_EQ(facts.count("error"), 0u) << facts["error"];
    EXPECT_EQ(Fact(facts, "frames"), 10);
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{ "kept.avi" });
}

// While the capture runs, its temporary file reads as an AVI of the frames up to the
// last refresh of its sizes (once a second): what a crash would leave.
TEST_F(AviCaptureTest, TheTemporaryFileOfARunningCaptureReads)
{
    SKIP_WITHOUT_PYTHON();
    Load();
    fs::path target = dir / "running.avi";
    AviSetup setup = Setup();
    ASSERT_EQ(Avi_StartCapture(target.c_str(), &setup), 1);
    Frames(65);
    std::vector<std::string> files = FilesIn(dir);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].rfind("running.avi.", 0), 0u) << files[0];
    AviFacts facts = ReadAvi(dir / files[0], "--partial");
    EXPECT_EQ(facts.count("error"), 0u) << facts["error"];
    EXPECT_EQ(Fact(facts, "frames"), 60);
    EXPECT_FALSE(fs::exists(target));
    ASSERT_EQ(Avi_Stop(), 1);
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{ "running.avi" });
    EXPECT_EQ(ReadAvi(target)["frames"], "65");
}

struct FormatCase {
    bool pal;
    int soundRate, soundBits, feedBytes;
    long rate, streams, audioBits;
};
// clang-format off
const FormatCase FormatCases[] = {
    // pal   rate   bits feed  fps streams bits
    { false, 48000, 16,  2,    60, 2,      16 },
    { true,  0,     0,   2,    50, 1,      -1 },   // sound off: a video stream only
    { false, 22050, 8,   1,    60, 2,      8 },    // odd sizes: chunks padded
    { false, 22050, 8,   2,    60, 2,      8 },    // the output changed to 16 bits since
    { false, 44100, 16,  1,    60, 2,      16 },   // ... and to 8 bits
};
// clang-format on
class AviFormats : public AviCaptureTest, public testing::WithParamInterface<FormatCase> {};

TEST_P(AviFormats, TheStartFixesRateStreamsAndSampleWidth)
{
    SKIP_WITHOUT_PYTHON();
    const FormatCase &c = GetParam();
    soundRate = c.soundRate;
    feedBytes = c.feedBytes;
    Load(c.pal);
    fs::path target = dir / "format.avi";
    AviSetup setup = Setup(c.soundBits);
    EXPECT_EQ(setup.pal, c.pal ? 1 : 0);
    ASSERT_EQ(Avi_StartCapture(target.c_str(), &setup), 1);
    Frames(40);
    if (!c.soundRate) {
        static const uint8_t later[64] = {};
        Avi_WriteAudio(later, 32, 2);        // sound switched on during the capture
        Frames(1);
    }
    ASSERT_EQ(Avi_Stop(), 1);
    AviFacts facts = ReadAvi(target);
    ASSERT_EQ(facts.count("error"), 0u) << facts["error"];
    EXPECT_EQ(Fact(facts, "rate"), c.rate);
    EXPECT_EQ(Fact(facts, "streams"), c.streams);
    EXPECT_EQ(Fact(facts, "frames"), c.soundRate ? 40 : 41);
    EXPECT_EQ(Fact(facts, "height"), setup.endLine - setup.firstLine);
    EXPECT_EQ(Fact(facts, "audio_bits"), c.audioBits);
    if (c.streams == 2) {
        EXPECT_EQ(Fact(facts, "audio_samples"), long(samplesRun));
    }
}
INSTANTIATE_TEST_SUITE_P(Avi, AviFormats, testing::ValuesIn(FormatCases));

// A disk that fills up during the capture ends it with the message; the file keeps the
// frames that fit with their index. Failing just past a chunk leaves no room for the
// index there: frames are given up from the end to make it.
TEST_F(AviCaptureTest, AFullDiskEndsTheCaptureWithAReadableFile)
{
    SKIP_WITHOUT_PYTHON();
    Load();
    fs::path whole = dir / "whole.avi";
    AviSetup setup = Setup();
    ASSERT_EQ(Avi_StartCapture(whole.c_str(), &setup), 1);
    Frames(40);
    ASSERT_EQ(Avi_Stop(), 1);
    AviFacts facts = ReadAvi(whole);
    ASSERT_EQ(facts.count("error"), 0u) << facts["error"];
    std::vector<uint64_t> ends;
    std::string list = facts["chunk_ends"];
    for (size_t at = 0; at < list.size();) {
        ends.push_back(std::strtoull(list.c_str() + at, nullptr, 10));
        size_t comma = list.find(',', at);
        at = comma == std::string::npos ? list.size() : comma + 1;
    }
    ASSERT_EQ(ends.size(), 80u);

    struct {
        uint64_t failPast;
        long fewestFrames, mostFrames;
    } cases[] = {
        { ends[41] + 100000, 20, 21 },       // inside a picture: the partial chunk goes
        { ends[41] + 10, 15, 20 },           // just past a chunk: the index needs room
    };
    for (const auto &c : cases) {
        headlessHost.errors.clear();
        fs::path target = dir / "full.avi";
        ASSERT_EQ(Avi_StartCapture(target.c_str(), &setup), 1);
        aviFailWritesPast = c.failPast;
        Frames(40);
        aviFailWritesPast = 0;
        EXPECT_FALSE(Avi_IsRecording()) << c.failPast;
        EXPECT_TRUE(Errored()) << c.failPast;
        AviFacts full = ReadAvi(target);
        ASSERT_EQ(full.count("error"), 0u) << full["error"];
        EXPECT_GE(Fact(full, "frames"), c.fewestFrames) << Describe(full);
        EXPECT_LE(Fact(full, "frames"), c.mostFrames) << Describe(full);
        EXPECT_LE(fs::file_size(target), c.failPast);
        EXPECT_EQ(FilesIn(dir).size(), 2u);  // no temporary file left
    }

    // A disk with no room for the header: no capture, the old file stays.
    headlessHost.errors.clear();
    aviFailWritesPast = 100;
    EXPECT_EQ(Avi_StartCapture(whole.c_str(), &setup), 0);
    aviFailWritesPast = 0;
    EXPECT_TRUE(Errored());
    EXPECT_EQ(ReadAvi(whole)["frames"], "40");
    EXPECT_EQ(FilesIn(dir).size(), 2u);
}

// Past the RIFF limit the capture goes on in AVIX RIFFs with their indexes; every
// reader sees the whole capture.
TEST_F(AviCaptureTest, PastTheSizeLimitTheCaptureGoesOnInExtendedRiffs)
{
    SKIP_WITHOUT_PYTHON();
    Load();
    aviRiffLimitBytes = 1 << 20;
    fs::path target = dir / "long.avi";
    AviSetup setup = Setup();
    ASSERT_EQ(Avi_StartCapture(target.c_str(), &setup), 1);
    Frames(300);
    ASSERT_EQ(Avi_Stop(), 1);
    AviFacts facts = ReadAvi(target);
    ASSERT_EQ(facts.count("error"), 0u) << facts["error"];
    EXPECT_EQ(facts["index"], "odml");
    EXPECT_GE(Fact(facts, "riffs"), 60);     // four frames to a MiB
    EXPECT_EQ(Fact(facts, "frames"), 300);
    EXPECT_EQ(Fact(facts, "audio_samples"), long(samplesRun));
    if (!FindProgram("ffprobe").empty()) {
        EXPECT_EQ(FfprobeFrames(target), 300);
    }
}

// The super indexes have room for 256 RIFFs: the capture stops there, with the message,
// before any limit is passed.
TEST_F(AviCaptureTest, WhenTheIndexesAreFullTheCaptureStops)
{
    SKIP_WITHOUT_PYTHON();
    Load();
    aviRiffLimitBytes = 240000;              // one picture and its sound to a RIFF
    fs::path target = dir / "full.avi";
    AviSetup setup = Setup();
    ASSERT_EQ(Avi_StartCapture(target.c_str(), &setup), 1);
    Frames(300);
    EXPECT_FALSE(Avi_IsRecording());
    EXPECT_TRUE(Errored());
    AviFacts facts = ReadAvi(target);
    ASSERT_EQ(facts.count("error"), 0u) << facts["error"];
    EXPECT_EQ(Fact(facts, "riffs"), 256);
    EXPECT_EQ(Fact(facts, "frames"), 256);
}

// The headless runner captures a whole run, for checking a capture without a display.
TEST(AviRomRun, CapturesTheWholeRun)
{
    SKIP_WITHOUT_PYTHON();
    std::string romrun = std::string(TOLV_BINARY_DIR) + "/tools/romrun/romrun";
    char name[] = "/tmp/tolv-avi-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    fs::path dir = name;
    fs::path target = dir / "run.avi";
    std::string out = Output("'" + romrun + "' '" + Game() + "' --frames 30 --base-dir '" +
                             dir.string() + "' --avi '" + target.string() + "' 2>&1; echo exit=$?");
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out;
    AviFacts facts = ReadAvi(target);
    EXPECT_EQ(facts.count("error"), 0u) << facts["error"];
    EXPECT_EQ(Fact(facts, "frames"), 30);
    EXPECT_EQ(Fact(facts, "audio_rate"), 48000);
    fs::remove_all(dir);
}

} // namespace
