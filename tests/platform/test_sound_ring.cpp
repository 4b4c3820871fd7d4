// The sound ring of the headless backend: locks of one or two regions, the play
// cursor moving at the sample rate, looping over stale contents, silence rules and
// the injected failures the sound code tells apart.
#include <gtest/gtest.h>

#include <vector>

#include "platform/plat_audio.h"
#include "platform/plat_sys.h"
#include "platform/plat_test.h"

class SoundRing : public testing::Test {
protected:
    void SetUp() override { PlatTest_Reset(); }
    void TearDown() override { PlatAudio_Close(); }

    // The sequence the sound set-up uses: device, level, primary, format, ring.
    void Open(int rate, int bits, int ringBytes, bool globalFocus)
    {
        ASSERT_EQ(PlatAudio_Open(), PLAT_OK);
        ASSERT_EQ(PlatAudio_SetLevel(ringBytes == 0), PLAT_OK);
        ASSERT_EQ(PlatAudio_CreatePrimary(), PLAT_OK);
        ASSERT_EQ(PlatAudio_SetFormat(rate, bits), PLAT_OK);
        ASSERT_EQ(PlatAudio_CreateRing(ringBytes, globalFocus), PLAT_OK);
    }

    // Fills the whole ring with bytes 0, 1, 2, ... (mod 251, so the period differs
    // from every power of two).
    void FillPattern(void)
    {
        void *p1, *p2;
        int n1, n2;
        ASSERT_EQ(PlatAudio_Lock(0, PlatAudio_RingSize(), &p1, &n1, &p2, &n2), PLAT_OK);
        for (int i = 0; i < n1; i++)
            ((uint8_t *)p1)[i] = (uint8_t)(i % 251);
        PlatAudio_Unlock(p1, n1, p2, n2);
    }
};

struct RingLockCase {
    int offset, len;
    int n1, n2;
};

TEST_F(SoundRing, LockGivesASecondRegionAtTheStartWhenTheSpanWraps)
{
    Open(44100, 16, PLAT_AUDIO_RING_BYTES, true);
    ASSERT_EQ(PlatAudio_RingSize(), 65536);
    static const RingLockCase cases[] = {
        { 0, 65536, 65536, 0 },              // the whole ring in one region
        { 65000, 1000, 536, 464 },           // wraps: the rest comes from the start
        { 65536 + 10, 20, 20, 0 },           // offsets are taken modulo the ring size
        { 65535, 2, 1, 1 },
        { 100, 0, 0, 0 },
    };
    void *p1, *p2;
    int n1, n2;
    ASSERT_EQ(PlatAudio_Lock(0, 1, &p1, &n1, &p2, &n2), PLAT_OK);
    uint8_t *ringStart = (uint8_t *)p1;
    PlatAudio_Unlock(p1, n1, p2, n2);
    for (const RingLockCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " len " << c.len);
        ASSERT_EQ(PlatAudio_Lock(c.offset, c.len, &p1, &n1, &p2, &n2), PLAT_OK);
        EXPECT_EQ(n1, c.n1);
        EXPECT_EQ(n2, c.n2);
        EXPECT_EQ((uint8_t *)p1, ringStart + c.offset % 65536);
        EXPECT_EQ(p2, c.n2 ? (void *)ringStart : nullptr);
        PlatAudio_Unlock(p1, n1, p2, n2);
    }
    EXPECT_EQ(PlatAudio_Lock(0, 65537, &p1, &n1, &p2, &n2), PLAT_FAIL);
    ASSERT_EQ(PlatAudio_Lock(0, 10, &p1, &n1, &p2, &n2), PLAT_OK);
    void *q1, *q2;
    EXPECT_EQ(PlatAudio_Lock(0, 10, &q1, &n1, &q2, &n2), PLAT_FAIL);   // already locked
    PlatAudio_Unlock(p1, 10, p2, 0);
}

TEST_F(SoundRing, CursorMovesAtTheSampleRateAndTheRingLoopsOverStaleContents)
{
    Open(44100, 16, PLAT_AUDIO_RING_BYTES, true);
    FillPattern();
    ASSERT_EQ(PlatAudio_Play(), PLAT_OK);
    PlatTime_Sleep(1000);                    // one second: 44,100 samples, 88,200 bytes
    EXPECT_EQ(PlatAudio_PlayCursor(), 88200 % 65536);
    std::vector<uint8_t> out(200000);
    int n = PlatTest_AudioOut(out.data(), (int)out.size());
    ASSERT_EQ(n, 88200);
    for (int i = 0; i < n; i++) {
        // Nobody wrote after the first pass: the device plays the old bytes again.
        ASSERT_EQ(out[i], (uint8_t)((i % 65536) % 251)) << "byte " << i;
    }
    bool playing, lost;
    PlatAudio_Status(&playing, &lost);
    EXPECT_TRUE(playing);
    EXPECT_FALSE(lost);

    PlatAudio_Stop();
    PlatAudio_SetPlayPos(0);
    PlatTime_Sleep(10);
    EXPECT_EQ(PlatAudio_PlayCursor(), 0);    // a stopped ring keeps its cursor
}

TEST_F(SoundRing, StoppedRingsAndUnfocusedRingsSoundSilent)
{
    // 8-bit output: silence is 0x80.
    Open(22050, 8, PLAT_AUDIO_RING_BYTES, false);
    FillPattern();
    std::vector<uint8_t> out(100000);
    PlatTime_Sleep(100);
    int n = PlatTest_AudioOut(out.data(), (int)out.size());
    ASSERT_EQ(n, 2205);
    for (int i = 0; i < n; i++)
        ASSERT_EQ(out[i], 0x80);

    ASSERT_EQ(PlatAudio_Play(), PLAT_OK);
    PlatTest_SetActive(false);               // no global focus: heard only while active
    PlatTime_Sleep(100);
    n = PlatTest_AudioOut(out.data(), (int)out.size());
    ASSERT_EQ(n, 2205);
    for (int i = 0; i < n; i++)
        ASSERT_EQ(out[i], 0x80);
    EXPECT_EQ(PlatAudio_PlayCursor(), 2205); // the cursor moves on all the same

    PlatTest_SetActive(true);
    PlatTime_Sleep(100);
    n = PlatTest_AudioOut(out.data(), (int)out.size());
    ASSERT_EQ(n, 2205);
    EXPECT_EQ(out[0], (uint8_t)(2205 % 251));
}

TEST_F(SoundRing, GlobalFocusKeepsPlayingWhileInactive)
{
    Open(11025, 16, PLAT_AUDIO_RING_BYTES, true);
    FillPattern();
    ASSERT_EQ(PlatAudio_Play(), PLAT_OK);
    PlatTest_SetActive(false);
    PlatTime_Sleep(100);
    std::vector<uint8_t> out(10000);
    int n = PlatTest_AudioOut(out.data(), (int)out.size());
    ASSERT_EQ(n, 2 * 1102);
    EXPECT_EQ(out[7], 7);
}

TEST_F(SoundRing, ALostRingIsRestoredSilentAndStopped)
{
    Open(44100, 16, PLAT_AUDIO_RING_BYTES, true);
    FillPattern();
    ASSERT_EQ(PlatAudio_Play(), PLAT_OK);
    PlatTest_FailNext(PLAT_OP_AUDIO_LOCK, PLAT_LOST);
    void *p1, *p2;
    int n1, n2;
    EXPECT_EQ(PlatAudio_Lock(0, 16, &p1, &n1, &p2, &n2), PLAT_LOST);
    bool playing, lost;
    PlatAudio_Status(&playing, &lost);
    EXPECT_FALSE(playing);
    EXPECT_TRUE(lost);
    EXPECT_EQ(PlatAudio_Lock(0, 16, &p1, &n1, &p2, &n2), PLAT_LOST);   // until restored
    EXPECT_EQ(PlatAudio_Play(), PLAT_LOST);

    ASSERT_EQ(PlatAudio_Restore(), PLAT_OK);
    PlatAudio_Status(&playing, &lost);
    EXPECT_FALSE(playing);
    EXPECT_FALSE(lost);
    ASSERT_EQ(PlatAudio_Lock(0, 65536, &p1, &n1, &p2, &n2), PLAT_OK);
    EXPECT_EQ(((uint8_t *)p1)[300], 0);      // restored contents are 16-bit silence
    PlatAudio_Unlock(p1, n1, p2, n2);
    EXPECT_EQ(PlatAudio_Play(), PLAT_OK);
}

TEST_F(SoundRing, WritePrimaryRefusedAndThePrimaryAsTheRing)
{
    ASSERT_EQ(PlatAudio_Open(), PLAT_OK);
    PlatTest_FailNext(PLAT_OP_AUDIO_LEVEL_PRIMARY, PLAT_FAIL);
    EXPECT_EQ(PlatAudio_SetLevel(true), PLAT_FAIL);
    ASSERT_EQ(PlatAudio_SetLevel(false), PLAT_OK);
    ASSERT_EQ(PlatAudio_CreatePrimary(), PLAT_OK);
    EXPECT_EQ(PlatAudio_CreateRing(0, false), PLAT_FAIL);   // the primary needs write-primary
    PlatAudio_Close();

    PlatTest_SetAudioDevice(true, false, true, 4096);
    ASSERT_EQ(PlatAudio_Open(), PLAT_OK);
    bool emulated, primary16, secondary16;
    PlatAudio_Caps(&emulated, &primary16, &secondary16);
    EXPECT_TRUE(emulated);
    EXPECT_FALSE(primary16);
    EXPECT_TRUE(secondary16);
    ASSERT_EQ(PlatAudio_SetLevel(true), PLAT_OK);
    ASSERT_EQ(PlatAudio_CreatePrimary(), PLAT_OK);
    EXPECT_EQ(PlatAudio_PrimarySize(), 4096);
    EXPECT_EQ(PlatAudio_SetFormat(44100, 12), PLAT_FAIL);
    ASSERT_EQ(PlatAudio_SetFormat(48000, 8), PLAT_OK);
    int rate, bits;
    ASSERT_EQ(PlatAudio_GetFormat(&rate, &bits), PLAT_OK);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(bits, 8);
    ASSERT_EQ(PlatAudio_CreateRing(0, false), PLAT_OK);
    EXPECT_EQ(PlatAudio_RingSize(), 4096);
}
