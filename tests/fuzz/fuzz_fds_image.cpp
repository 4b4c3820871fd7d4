// Core_LoadGame on a Disk System image of any bytes, optionally with a written-back disk
// of any bytes beside it, then two frames of a small BIOS that drives every register of
// the drive and the sound channel, the disk commands, the state hooks, and close.
//
// Input: byte 0 flags (bit 0: a written-back disk follows), bytes 1-3 the image length
// (little-endian) when bit 0 is set; then the image, then the written-back disk.

#include <cstring>
#include <string>
#include <sys/stat.h>

#include "core/driver.h"
#include "core/files/paths.h"
#include "core/files/safefile.h"
#include "core/state.h"
#include "formats/fds.h"
#include "formats/fds_images.h"
#include "fuzz/fuzz.h"

// A BIOS for the fuzz runs only: it reads and writes the disk in a loop while cycling
// $4025 and the modulation table through every value.
static const uint8_t FUZZ_BIOS_CODE[] = {
    0xA2, 0x00,             // E000 LDX #0
    0xA9, 0x01,             // E002 LDA #1
    0x8D, 0x23, 0x40,       // E004 STA $4023
    0xAD, 0x31, 0x40,       // E007 LDA $4031
    0x8D, 0x24, 0x40,       // E00A STA $4024
    0xAD, 0x30, 0x40,       // E00D LDA $4030
    0x8E, 0x25, 0x40,       // E010 STX $4025
    0x8E, 0x88, 0x40,       // E013 STX $4088
    0xE8,                   // E016 INX
    0x4C, 0x07, 0xE0,       // E017 JMP $E007
    0x40,                   // E01A RTI
};

static std::string fuzzDir;

static void FdsImage_RemoveDir(void)
{
    std::error_code error;
    std::filesystem::remove_all(fuzzDir, error);
}

static bool FdsImage_Start(void)
{
    char pattern[] = "/tmp/tolv-fuzz-fds-XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    fuzzDir = pattern;
    std::atexit(FdsImage_RemoveDir);
    std::string sav = fuzzDir + "/sav";
    if (mkdir(sav.c_str(), 0700) != 0)
        return false;
    uint8_t bios[8192];
    std::memset(bios, 0xEA, sizeof bios);
    std::memcpy(bios, FUZZ_BIOS_CODE, sizeof FUZZ_BIOS_CODE);
    const uint8_t vectors[6] = {0x1A, 0xE0, 0x00, 0xE0, 0x1A, 0xE0};
    std::memcpy(bios + 8192 - 6, vectors, 6);
    FILE *f = std::fopen((fuzzDir + "/disksys.rom").c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bios, 1, sizeof bios, f) == sizeof bios;
    return std::fclose(f) == 0 && ok;
}

static std::vector<uint8_t> FdsImage_Input(const std::vector<uint8_t> &image,
                                           const std::vector<uint8_t> *writtenBack)
{
    std::vector<uint8_t> input;
    if (!writtenBack) {
        input.push_back(0);
        input.insert(input.end(), image.begin(), image.end());
        return input;
    }
    uint32_t length = uint32_t(image.size());
    input = {1, uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16)};
    input.insert(input.end(), image.begin(), image.end());
    input.insert(input.end(), writtenBack->begin(), writtenBack->end());
    return input;
}

static void FdsImage_Seeds(FuzzSeeds *seeds)
{
    std::vector<uint8_t> side = FdsTest_Side({FdsTest_DataFile()});
    std::vector<uint8_t> blank = FdsTest_BlankSide();
    std::vector<uint8_t> twoSides = FdsTest_Image({side, blank}, true);
    seeds->push_back(FdsImage_Input(twoSides, nullptr));
    seeds->push_back(FdsImage_Input(FdsTest_Image({side}, false), nullptr));
    seeds->push_back(FdsImage_Input(FdsTest_Image({blank}, true, 12), nullptr));
    std::vector<uint8_t> cut = FdsTest_Image({side, blank}, true);
    cut.resize(70000);
    seeds->push_back(FdsImage_Input(cut, nullptr));
    std::vector<uint8_t> writtenBack = FdsTest_Image({blank, side}, false);
    seeds->push_back(FdsImage_Input(twoSides, &writtenBack));
    std::vector<uint8_t> shortBack(writtenBack.begin(), writtenBack.begin() + 65600);
    seeds->push_back(FdsImage_Input(twoSides, &shortBack));
}

int Fuzz_FdsImage(const uint8_t *data, size_t size)
{
    static bool started = false;
    Fuzz_ResetHost();
    if (!started) {
        Core_Init();
        if (!FdsImage_Start())
            return 0;
        Paths_SetBaseDir(fuzzDir.c_str());
        started = true;
    }
    if (size < 1)
        return 0;
    size_t imageStart = 1, imageSize = size - 1;
    bool hasWrittenBack = (data[0] & 1) != 0;
    if (hasWrittenBack) {
        if (size < 4)
            return 0;
        imageStart = 4;
        size_t length = size_t(data[1]) | size_t(data[2]) << 8 | size_t(data[3]) << 16;
        imageSize = length < size - 4 ? length : size - 4;
    }
    const char *path = Fuzz_MemoryFile(0, data + imageStart, imageSize);
    if (!path)
        return 0;
    std::string name = path;
    std::string savePath = fuzzDir + "/sav/" + name.substr(name.rfind('/') + 1) + ".fds";
    std::remove(savePath.c_str());
    if (hasWrittenBack) {
        FILE *f = std::fopen(savePath.c_str(), "wb");
        if (!f)
            return 0;
        size_t rest = size - imageStart - imageSize;
        if (rest)
            std::fwrite(data + imageStart + imageSize, 1, rest, f);
        std::fclose(f);
    }
    if (Core_LoadGame(path)) {
        uint8_t *pixels = nullptr;
        int32_t *samples = nullptr;
        int32_t count = 0;
        Core_EmulateFrame(&pixels, &samples, &count, 0);
        Fds_ToggleDisk();
        Fds_SelectNextSide();
        Fds_ToggleDisk();
        if (StatePreSaveHook)
            StatePreSaveHook();
        if (StateRestoreHook)
            StateRestoreHook(data[0] & 2 ? 9809 : STATE_FORMAT_VERSION);
        Core_EmulateFrame(&pixels, &samples, &count, 0);
        // The close writes a written disk back: let the commit fail, so no run leaves a
        // file for the next one (the failure path is exercised as well).
        safeFileFailCommits = 1;
        Core_CloseGame();
        safeFileFailCommits = 0;
    }
    std::remove(savePath.c_str());
    return 0;
}
TOLV_FUZZ_TARGET(Fuzz_FdsImage, FdsImage_Seeds)
