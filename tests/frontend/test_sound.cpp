// Sound output: start-up and its failures, sample conversion through the ring to the
// virtual device, the write space and latency, silence, mute, volume, and the dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/apu/apu.h"
#include "core/driver.h"
#include "core/host.h"
#include "core/ppu/video.h"
#include "frontend/msglog.h"
#include "frontend/settings.h"
#include "frontend/sound.h"
#include "platform/plat.h"
#include "platform/plat_audio.h"
#include "platform/plat_dlg.h"
#include "platform/plat_sys.h"
#include "platform/plat_test.h"
#include "platform/plat_ui.h"

class SoundTest : public testing::Test {
protected:
    void SetUp() override
    {
        Snd_Shutdown();
        PlatTest_Reset();
        Host_InstallHeadless();
        Settings_ResetDefaults();
        soundMuted = 0;
        ASSERT_TRUE(PlatWin_Create("Tolvane", 256, 240));
    }
    void TearDown() override
    {
        Snd_Shutdown();
        PlatWin_Destroy();
    }

    static std::vector<uint8_t> Played(void)
    {
        std::vector<uint8_t> out(1 << 20);
        out.resize(size_t(PlatTest_AudioOut(out.data(), int(out.size()))));
        return out;
    }
    static std::string LastBox(void)
    {
        int n = PlatTest_MessageBoxCount();
        return n ? PlatTest_MessageBoxAt(n - 1)->text : "";
    }
};

TEST_F(SoundTest, StartsWithTheSecondaryRingAndSetsTheCoreRate)
{
    ASSERT_EQ(Snd_Init(), 1);
    EXPECT_EQ(soundState.ringSize, 65536);
    EXPECT_EQ(soundState.sampleShift, 1);
    EXPECT_EQ(soundState.latencyBytes, 44100 * 50 / 1000 * 2);
    EXPECT_EQ(Snd_LatencySamples(), 2205);
    EXPECT_EQ(apuRate, 44100);
    EXPECT_EQ(Snd_WritableSamples(), 2205);
    EXPECT_EQ(PlatTest_MessageBoxCount(), 0);
    Snd_Shutdown();
    EXPECT_EQ(apuRate, 0);
}

TEST_F(SoundTest, EachStartFailureIsReportedAndLeavesSoundOff)
{
    struct Case {
        int op;
        int options;
        const char *text;
    };
    const Case cases[] = {
        {PLAT_OP_AUDIO_OPEN, 6, "DirectSound: Error creating DirectSound object."},
        {PLAT_OP_AUDIO_LEVEL, 6, "DirectSound: Error setting cooperative level to DDSCL_PRIORITY."},
        {PLAT_OP_AUDIO_PRIMARY, 6, "DirectSound: Error creating primary buffer."},
        {PLAT_OP_AUDIO_FORMAT, 6, "DirectSound: Error setting primary buffer format."},
        {PLAT_OP_AUDIO_RING, 6, "DirectSound: Error creating secondary buffer."},
    };
    for (const Case &c : cases) {
        PlatTest_Reset();
        ASSERT_TRUE(PlatWin_Create("Tolvane", 256, 240));
        soundoptions = c.options;
        PlatTest_FailNext(c.op, PLAT_FAIL);
        EXPECT_EQ(Snd_Init(), 0) << c.text;
        EXPECT_EQ(LastBox(), c.text);
        EXPECT_EQ(apuRate, 0) << c.text;
        EXPECT_EQ(soundState.open, 0) << c.text;
        // Everything opened was released: a new start succeeds.
        EXPECT_EQ(Snd_Init(), 1) << c.text;
        Snd_Shutdown();
    }
}

TEST_F(SoundTest, DeviceLimitsChangeTheSettingsOrRefuseSound)
{
    // Write-primary refused: the secondary ring from now on (the setting is kept).
    soundoptions = 0;
    PlatTest_FailNext(PLAT_OP_AUDIO_LEVEL_PRIMARY, PLAT_FAIL);
    ASSERT_EQ(Snd_Init(), 1);
    EXPECT_EQ(LastBox(), "DirectSound: Error setting cooperative level to DDSCL_WRITEPRIMARY.  "
                         "Forcing use of secondary sound buffer and trying again...");
    EXPECT_TRUE(soundoptions & SOPT_SECONDARY_BUFFER);
    EXPECT_EQ(soundState.ringSize, 65536);
    Snd_Shutdown();

    // No 16-bit secondary buffer: 8-bit output.
    PlatTest_SetAudioDevice(false, true, false, 16384);
    soundoptions = SOPT_SECONDARY_BUFFER;
    ASSERT_EQ(Snd_Init(), 1);
    EXPECT_EQ(LastBox(), "DirectSound: 16-bit sound is not supported.  Forcing 8-bit sound.");
    EXPECT_TRUE(soundoptions & SOPT_FORCE_8BIT);
    EXPECT_EQ(soundState.sampleShift, 0);
    Snd_Shutdown();

    // The primary as the ring, too small.
    PlatTest_SetAudioDevice(false, true, true, 4096);
    soundoptions = 0;
    EXPECT_EQ(Snd_Init(), 0);
    EXPECT_EQ(LastBox(), "DirectSound: Primary buffer size is too small!");
    EXPECT_EQ(apuRate, 0);

    // The primary as the ring, big enough.
    PlatTest_SetAudioDevice(true, true, true, 16384);
    ASSERT_EQ(Snd_Init(), 1);
    EXPECT_NE(LastBox().find("Sound device is being emulated"), std::string::npos);
    EXPECT_EQ(soundState.ringSize, 16384);
}

TEST_F(SoundTest, SamplesArriveConvertedInOrder)
{
    const int32_t samples[] = {-32768, -1, 0, 1, 32767, 0x1234};
    soundoptions = SOPT_SECONDARY_BUFFER | SOPT_FORCE_8BIT;
    ASSERT_EQ(Snd_Init(), 1);
    Snd_WriteSamples(samples, 6);
    PlatTest_Advance(1000);                      // 44 samples' time
    std::vector<uint8_t> out = Played();
    ASSERT_GE(out.size(), 6u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 6),
              (std::vector<uint8_t>{0x00, 0x7F, 0x80, 0x80, 0xFF, 0x92}));
    EXPECT_EQ(out[6], 0x80);                     // then the ring's silence
    Snd_Shutdown();

    soundoptions = SOPT_SECONDARY_BUFFER;
    ASSERT_EQ(Snd_Init(), 1);
    Played();
    Snd_WriteSamples(samples, 6);
    PlatTest_Advance(1000);
    out = Played();
    ASSERT_GE(out.size(), 12u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 12),
              (std::vector<uint8_t>{0x00, 0x80, 0xFF, 0xFF, 0, 0, 1, 0, 0xFF, 0x7F, 0x34, 0x12}));
}

// More samples than the conversion buffer holds go out in pieces, every one in order.
TEST_F(SoundTest, LongWritesAreConvertedInPiecesAndWaitForRoom)
{
    ASSERT_EQ(Snd_Init(), 1);
    std::vector<int32_t> samples(10000);
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] = int32_t(i);
    uint64_t before = PlatTime_PerfCounter();
    Snd_WriteSamples(samples.data(), int(samples.size()));
    // The writer never runs more than the latency ahead, so it waited about the time
    // of the samples beyond the first latency.
    uint64_t waitedUs = PlatTime_PerfCounter() - before;
    EXPECT_NEAR(double(waitedUs), (10000.0 - 2205.0) / 44100.0 * 1e6, 3000.0);
    PlatTest_Advance(300000);
    std::vector<uint8_t> out = Played();
    ASSERT_GE(out.size(), 20000u);
    for (int i = 0; i < 10000; i++) {
        int v = out[2 * i] | out[2 * i + 1] << 8;
        ASSERT_EQ(v, i) << "sample " << i;
    }
}

TEST_F(SoundTest, SmallestLatencyAtTheLowestRate)
{
    soundrate = 11025;
    soundbuftime = 15;
    ASSERT_EQ(Snd_Init(), 1);
    EXPECT_EQ(Snd_LatencySamples(), 165);
    EXPECT_EQ(soundState.latencyBytes, 330);
    std::vector<int32_t> samples(1000, 100);
    Snd_WriteSamples(samples.data(), 1000);
    EXPECT_LE(Snd_WritableSamples(), 165);
}

// A ring that played dry (the program was busy) takes the writer back to a latency ahead
// of the play cursor instead of writing into what already played.
TEST_F(SoundTest, ADryRingPutsTheWriterBackALatencyAhead)
{
    ASSERT_EQ(Snd_Init(), 1);
    std::vector<int32_t> samples(2205, 7);
    Snd_WriteSamples(samples.data(), 2205);
    PlatTest_Advance(2000000);                   // two seconds of nothing
    Snd_GetWriteSpace();
    int expected = (PlatAudio_PlayCursor() + soundState.latencyBytes) % soundState.ringSize;
    EXPECT_EQ(soundState.writePos, expected);
}

// A writer that fell behind the play cursor starts again a latency ahead of it; the room
// it then has is none, or the whole ring when that point lies past the ring's end.
TEST_F(SoundTest, ADryRingOffersNoRoomOrTheWholeRingWhenItsTargetWrapped)
{
    struct Case {
        int cursorBytes;                         // where the play cursor is taken to
        int space;
    };
    const Case cases[] = {{30000, 0}, {63000, 65536}};
    for (const Case &c : cases) {
        ASSERT_EQ(Snd_Init(), 1);
        Snd_GetWriteSpace();                     // starts the ring at position 0
        PlatTest_Advance(uint64_t(c.cursorBytes / 2) * 1000000 / 44100);
        int play = PlatAudio_PlayCursor();
        ASSERT_GT(play, c.cursorBytes - 100);
        soundState.writePos = play - 2000;       // already played: the ring ran dry
        int target = (play + soundState.latencyBytes) % soundState.ringSize;
        EXPECT_EQ(Snd_GetWriteSpace(), c.space) << c.cursorBytes;
        EXPECT_EQ(soundState.writePos, target) << c.cursorBytes;
        Snd_Shutdown();
    }
}

TEST_F(SoundTest, AFailedLockIsReportedOnceAndTheWriteFails)
{
    ASSERT_EQ(Snd_Init(), 1);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    PlatTest_FailNext(PLAT_OP_AUDIO_LOCK, PLAT_FAIL, 2);
    EXPECT_EQ(Snd_WriteBytes(bytes, 4), 0);
    EXPECT_EQ(Snd_WriteBytes(bytes, 4), 0);
    EXPECT_EQ(Snd_WriteBytes(bytes, 4), 1);
    int reports = 0;
    for (int i = 0; i < messageLog.count && i < MSGLOG_SLOTS; i++)
        if (messageLog.slots[i] && std::string(messageLog.slots[i]).find("locking") != std::string::npos)
            reports++;
    EXPECT_EQ(reports, 1);
}

TEST_F(SoundTest, SilenceAndMuteFillTheRingWithSilence)
{
    ASSERT_EQ(Snd_Init(), 1);
    std::vector<int32_t> loud(2205, 0x4000);
    Snd_WriteSamples(loud.data(), 2205);
    Snd_ToggleMute();
    EXPECT_EQ(soundMuted, 1);
    int frames = 0;
    EXPECT_STREQ(Video_CurrentMessage(&frames), "Sound mute on.");
    PlatTest_Advance(40000);
    for (uint8_t b : Played())
        ASSERT_EQ(b, 0);
    int before = soundState.writePos;
    Snd_WriteSamples(loud.data(), 100);          // still moves on, storing silence
    EXPECT_EQ(soundState.writePos, before + 200);
    PlatTest_Advance(100000);
    for (uint8_t b : Played())
        ASSERT_EQ(b, 0);
    Snd_ToggleMute();
    EXPECT_EQ(soundMuted, 0);
    EXPECT_STREQ(Video_CurrentMessage(&frames), "Sound mute off.");
}

TEST_F(SoundTest, VolumeStepsStayWithinTheirRangeAndUnmute)
{
    struct Case {
        int start, step, result;
    };
    const Case cases[] = {
        {100, 1, 110}, {145, 1, 150}, {150, 1, 150}, {5, -1, 0}, {0, -1, 0},
        {70, 0, 100}, {70, 2, 70},
    };
    for (const Case &c : cases) {
        soundvolume = c.start;
        soundMuted = 1;
        Snd_ChangeVolume(c.step);
        EXPECT_EQ(soundvolume, c.result);
        EXPECT_EQ(coreSettings.volumePercent, c.result);
        EXPECT_EQ(soundMuted, 0);
        int frames = 0;
        EXPECT_EQ(std::string(Video_CurrentMessage(&frames)),
                  "Sound volume " + std::to_string(c.result) + ".");
    }
}

TEST_F(SoundTest, ModalLoopsSilenceTheRing)
{
    ASSERT_EQ(Snd_Init(), 1);
    std::vector<int32_t> loud(2205, 0x4000);
    for (int kind : {PLAT_EV_NONCLIENT_BUTTON, PLAT_EV_VSCROLL, PLAT_EV_MENU_LOOP, PLAT_EV_PAINT}) {
        Snd_WriteSamples(loud.data(), 2205);
        PlatEvent event = {};
        event.kind = kind;
        Snd_SilenceOnModal(&event);
        PlatTest_Advance(20000);
        std::vector<uint8_t> out = Played();
        ASSERT_FALSE(out.empty());
        bool silent = true;
        for (uint8_t b : out)
            silent = silent && b == 0;
        EXPECT_EQ(silent, kind != PLAT_EV_PAINT) << "event " << kind;
    }
}

TEST_F(SoundTest, DialogRateBelow44100ForcesLowQuality)
{
    soundon = Snd_Init();
    ASSERT_EQ(soundon, 1);
    soundquality = 1;
    SoundDlg_Show();
    PlatDlg *dialog = PlatTest_FindDialog("SOUNDCONFIG");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(PlatList_GetSel(dialog, 129), 1);
    EXPECT_EQ(PlatList_GetSel(dialog, 200), 2);
    ASSERT_TRUE(PlatTest_Select(dialog, 200, 1, PLAT_N_SELENDOK));   // 22050
    EXPECT_EQ(soundrate, 22050);
    EXPECT_EQ(soundquality, 0);
    EXPECT_EQ(PlatList_GetSel(dialog, 129), 0);
    EXPECT_EQ(apuRate, 22050);                   // sound restarted at the new rate
    ASSERT_TRUE(PlatTest_Select(dialog, 129, 2, PLAT_N_SELENDOK));   // "Highest" refused
    EXPECT_EQ(soundquality, 0);

    ASSERT_TRUE(PlatTest_Scroll(dialog, 500, PLAT_SB_THUMBPOSITION, 30));
    EXPECT_EQ(soundvolume, 120);
    ASSERT_TRUE(PlatTest_Scroll(dialog, 128, PLAT_SB_THUMBPOSITION, 100));
    EXPECT_EQ(soundbuftime, 100);
    EXPECT_EQ(soundState.latencyBytes, 22050 / 10 * 2);

    ASSERT_TRUE(PlatTest_Click(dialog, 126));    // sound off
    EXPECT_EQ(soundon, 0);
    EXPECT_EQ(apuRate, 0);
    ASSERT_TRUE(PlatTest_Click(dialog, 1));
    EXPECT_EQ(soundDlg, nullptr);
    EXPECT_EQ(PlatTest_FindDialog("SOUNDCONFIG"), nullptr);
}

// The "Sound enabled." box is the user's choice, which tolv98.cfg keeps: a device that
// fails to start leaves it wanted (the next start tries again), only unticking stores
// it off.
TEST_F(SoundTest, AFailedStartKeepsSoundWanted)
{
    soundon = 0;                                 // as after a start without a device
    soundchoice = 1;
    SoundDlg_Show();
    PlatDlg *dialog = PlatTest_FindDialog("SOUNDCONFIG");
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(PlatCtl_GetCheck(dialog, 126));

    PlatTest_FailNext(PLAT_OP_AUDIO_OPEN, PLAT_FAIL);
    ASSERT_TRUE(PlatTest_Click(dialog, 126));    // on, but the device is busy
    EXPECT_EQ(soundon, 0);
    EXPECT_EQ(soundchoice, 1);
    EXPECT_FALSE(PlatCtl_GetCheck(dialog, 126));
    ASSERT_TRUE(PlatTest_Click(dialog, 126));    // on again: the device is free now
    EXPECT_EQ(soundon, 1);
    EXPECT_EQ(apuRate, 44100);

    PlatTest_FailNext(PLAT_OP_AUDIO_OPEN, PLAT_FAIL);
    ASSERT_TRUE(PlatTest_Click(dialog, 122));    // 8-bit: the restart fails
    EXPECT_EQ(soundon, 0);
    EXPECT_EQ(soundchoice, 1);
    soundoptions &= ~SOPT_FORCE_8BIT;

    soundon = Snd_Init();
    ASSERT_TRUE(PlatTest_Click(dialog, 126));    // off: that is stored
    EXPECT_EQ(soundon, 0);
    EXPECT_EQ(soundchoice, 0);
    ASSERT_TRUE(PlatTest_Click(dialog, 1));
}
