// Game Genie images ("gg.rom") of any bytes. A raw image (first byte not "N") loads when it
// holds the 4,096-byte program and the 256-byte pattern block; an iNES image when it holds
// its header, the program, the 12,288 bytes skipped and the pattern block. A loaded image
// holds exactly those bytes with the pattern block four times and enters the device's
// menu; any other image is refused with one error and leaves the device off.

#include <cstring>

#include "core/driver.h"
#include "core/files/paths.h"
#include "core/genie.h"
#include "fuzz/fuzz.h"

static void GenieRom_Check(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "Game Genie image promise broken: %s\n", what);
        std::abort();
    }
}

static void GenieRom_Seeds(FuzzSeeds *seeds)
{
    std::vector<uint8_t> raw(4352);
    for (size_t i = 0; i < raw.size(); i++)
        raw[i] = uint8_t(i * 13 + 1);
    raw[0] = 0x78;                           // SEI: not "N"
    seeds->push_back(raw);
    seeds->push_back(std::vector<uint8_t>(raw.begin(), raw.end() - 1));   // one short
    std::vector<uint8_t> ines(16 + 16384 + 8192, 0xEA);
    std::memcpy(ines.data(), "NES\x1a\x01\x01", 6);
    seeds->push_back(ines);
    seeds->push_back(std::vector<uint8_t>(ines.begin(), ines.begin() + 16 + 4096 + 12288 + 255));
    seeds->push_back(std::vector<uint8_t>(ines.begin(), ines.begin() + 20));
    seeds->push_back(std::vector<uint8_t>());
}

static const char *genieRomInput;
static FILE *GenieRom_Open(const char *path, const char *mode)
{
    size_t length = std::strlen(path);
    if (!genieRomInput || length < 6 || std::strcmp(path + length - 6, "gg.rom") != 0)
        return nullptr;
    return std::fopen(genieRomInput, mode);
}

int Fuzz_GenieRom(const uint8_t *data, size_t size)
{
    Fuzz_ResetHost();
    genieRomInput = Fuzz_MemoryFile(0, data, size);
    if (!genieRomInput)
        return 0;
    hostServices.Driver_OpenFile = GenieRom_Open;
    Paths_SetBaseDir("/fuzz");
    GameGenie_FreeRom();
    gameGenieMode = 0;
    GameGenie_LoadRom();

    const bool ines = size > 0 && data[0] == 'N';
    const size_t program = ines ? 16 : 0, pattern = ines ? 16 + 4096 + 12288 : 4096;
    const bool whole = size >= pattern + 256;
    GenieRom_Check((GameGenieRom != nullptr) == whole, "an image loads when it is whole");
    GenieRom_Check(gameGenieMode == (whole ? 1 : 0), "a loaded image enters the menu");
    GenieRom_Check(headlessHost.errors.size() == (whole ? 0u : 1u), "a short image is one error");
    if (whole) {
        GenieRom_Check(std::memcmp(GameGenieRom, data + program, 4096) == 0, "the program");
        for (int copy = 0; copy < 4; copy++)
            GenieRom_Check(std::memcmp(GameGenieRom + 4096 + copy * 256, data + pattern, 256) == 0,
                           "the pattern block four times");
    } else {
        GenieRom_Check(headlessHost.errors[0] == "Error reading from Game Genie ROM image!",
                       "the reading error");
    }
    GameGenie_FreeRom();
    gameGenieMode = 0;
    genieRomInput = nullptr;
    return 0;
}

TOLV_FUZZ_TARGET(Fuzz_GenieRom, GenieRom_Seeds)
