// The music NSF files of ../shared/testroms/nsf-music/ through the player and the headless
// runner: 20 seconds of each, written as a WAV file, hold sound and come out byte for
// byte the same on a second run. (SoundFx.nsf's first song is one short effect.)

#include <cstdio>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/testroms.h"
#include "tools/romrun/romrun.h"

namespace {

const char *const NsfMusicTable[] = {
    "nsf-music/pently/pently.nsf",
    "nsf-music/nesdoug-sfx/SoundFx.nsf",
};

class NsfMusic : public testing::TestWithParam<const char *> {};

TEST_P(NsfMusic, TwentySecondsSoundAndRepeatThemselves)
{
    SKIP_WITHOUT_TESTROMS();
    std::string path = TestRoms_Path(GetParam());
    if (path.empty())
        GTEST_SKIP() << GetParam() << " is not in the public test folder";
    std::string name = path.substr(path.find_last_of('/') + 1);
    // Each run in a child process started from this one's state: the output filter keeps
    // its state from one run to the next within a process.
    std::string wav[2];
    for (int run = 0; run < 2; run++) {
        std::string out = std::string(TOLV_BINARY_DIR) + "/" + name + "." + std::to_string(run) +
                          ".wav";
        std::fflush(nullptr);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RomRunOptions options;
            options.game = path;
            options.frames = 1202;           // 20 seconds at 60.1 frames a second
            options.soundRate = 48000;
            options.wavOut = out;
            RomRunResult result = RomRun_Run(options);
            int code = !result.loaded ? 2 : result.jammed ? 3 : result.frames != options.frames ? 4
                       : result.soundEnergy < result.soundSamples                     ? 5
                                                                                      : 0;
            _exit(code);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0)
            << "2: not loaded, 3: the processor jammed, 4: stopped early, 5: silent";
        ASSERT_TRUE(Test_ReadFile(out, &wav[run]));
    }
    EXPECT_GT(wav[0].size(), size_t(48000 * 2 * 19));
    EXPECT_TRUE(wav[0] == wav[1]) << "the two runs' sound differs";
}

std::string NsfMusic_Name(const testing::TestParamInfo<const char *> &info)
{
    std::string name = info.param;
    name = name.substr(name.find_last_of('/') + 1);
    for (char &c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(NsfFiles, NsfMusic, testing::ValuesIn(NsfMusicTable), NsfMusic_Name);

} // namespace
