// Core_LoadGame on an NSF file of any bytes: the header, the data placement and the
// banks, then three frames of the player (its routine calls the file's INIT and PLAY,
// whatever they hold), the song keys and every visualisation, a song change, a reset,
// and close.

#include <algorithm>
#include <cstring>

#include "core/driver.h"
#include "core/files/paths.h"
#include "core/input/input.h"
#include "core/ppu/video.h"
#include "formats/nsf.h"
#include "fuzz/fuzz.h"

// Loads arbitrary bytes as an NSF file and, if the core accepts them, drives the player through
// button presses, a song change and a reset before closing it. The builder makes small files with
// a header, a short 6502 program and padding, and the seeds vary the load address, banks, chips
// and data size around it. The core is initialised once per process and shared by later inputs, so
// a loaded game must be closed before returning.
static std::vector<uint8_t> NsfFile_Make(uint16_t load, int songs, uint8_t chips,
                                         const uint8_t banks[8], size_t dataSize)
{
    std::vector<uint8_t> file(NSF_HEADER_SIZE, 0);
    std::memcpy(file.data(), "NESM\x1A", 5);
    file[5] = 1;
    file[NSF_SONG_COUNT] = uint8_t(songs);
    file[NSF_START_SONG] = 1;
    file[NSF_LOAD_ADDRESS] = uint8_t(load);
    file[NSF_LOAD_ADDRESS + 1] = uint8_t(load >> 8);
    file[NSF_INIT_ADDRESS] = uint8_t(load);
    file[NSF_INIT_ADDRESS + 1] = uint8_t(load >> 8);
    // INIT is three 3-byte stores and a 1-byte RTS, so PLAY starts 10 bytes in; this offset must
    // follow any change to the code below.
    uint16_t play = uint16_t(load + 10);
    file[NSF_PLAY_ADDRESS] = uint8_t(play);
    file[NSF_PLAY_ADDRESS + 1] = uint8_t(play >> 8);
    std::memcpy(&file[NSF_NAME], "Fuzz", 4);
    if (banks)
        std::memcpy(&file[NSF_INITIAL_BANKS], banks, 8);
    file[NSF_CHIPS] = chips;
    // INIT writes the bank registers and the sound chips' ports, PLAY counts.
    static const uint8_t code[] = {
        0x8D, 0xF8, 0x5F,                    // STA $5FF8
        0x8D, 0x00, 0x90,                    // STA $9000
        0x8D, 0x00, 0x60,                    // STA $6000
        0x60,                                // RTS
        0xEE, 0x01, 0x60,                    // PLAY: INC $6001
        0x60,                                // RTS
    };
    // 0x60 is RTS, so a call that lands in the padding returns at once.
    std::vector<uint8_t> data(dataSize, 0x60);
    // Data shorter than the program gets only its first bytes, and empty data gets none.
    if (dataSize)
        std::memcpy(data.data(), code, std::min(dataSize, sizeof code));
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

static void NsfFile_Seeds(FuzzSeeds *seeds)
{
    // With 3 * 4096 + 10 bytes of data, banks 0-2 are full, bank 3 holds 10 bytes and bank 9 lies
    // past the end.
    static const uint8_t banked[8] = {0, 1, 2, 3, 0, 1, 2, 9};
    static const uint8_t chipBits[] = {0, NSF_CHIP_VRC6, NSF_CHIP_VRC7, NSF_CHIP_FDS,
                                       NSF_CHIP_MMC5, NSF_CHIP_N163, NSF_CHIP_FME7, 0x24};
    for (uint8_t chips : chipBits)
        seeds->push_back(NsfFile_Make(0x8000, 3, chips, nullptr, 64));
    seeds->push_back(NsfFile_Make(0x8000, 2, 0, banked, 3 * 4096 + 10));
    seeds->push_back(NsfFile_Make(0x8000, 2, NSF_CHIP_FDS, banked, 3 * 4096 + 10));
    // The load address is off a 4 KB boundary, and the song count is 0 while the start song is 1.
    seeds->push_back(NsfFile_Make(0xC123, 0, 0, nullptr, 100));
    seeds->push_back(NsfFile_Make(0x6000, 1, 0, nullptr, 40000));
    // Only 16 bytes fit below $10000, so the other 84 of the 100 run past the address space.
    seeds->push_back(NsfFile_Make(0xFFF0, 1, 0, nullptr, 100));
    seeds->push_back(NsfFile_Make(0x8000, 1, 0, nullptr, 0));
    std::vector<uint8_t> cut = NsfFile_Make(0x8000, 1, 0, nullptr, 0);
    // Ends the file inside its 128-byte header.
    cut.resize(50);
    seeds->push_back(cut);
}

int Fuzz_NsfFile(const uint8_t *data, size_t size)
{
    static bool started = false;
    Fuzz_ResetHost();
    if (!started) {
        Core_Init();
        Paths_SetBaseDir("/nonexistent-tolvane-fuzz");
        started = true;
    }
    const char *path = Fuzz_MemoryFile(0, data, size);
    if (!path)
        return 0;
    if (Core_LoadGame(path)) {
        uint8_t *pixels = nullptr;
        int32_t *samples = nullptr;
        int32_t count = 0;
        // One entry for each frame of the loop; PAD_A stays down across the last two.
        static const uint8_t keys[] = {PAD_RIGHT, PAD_UP, PAD_A, PAD_A};
        for (int frame = 0; frame < 4; frame++) {
            PadBytes[0] = keys[frame];
            Core_EmulateFrame(&pixels, &samples, &count, 0);
        }
        // PadBytes outlives this call, so a button left set would carry into the next input.
        PadBytes[0] = 0;
        Nsf_ChangeSong(-3);
        Core_Reset();
        Core_EmulateFrame(&pixels, &samples, &count, 0);
        Core_CloseGame();
    }
    return 0;
}
TOLV_FUZZ_TARGET(Fuzz_NsfFile, NsfFile_Seeds)
