// Palette files of any bytes. Palette_ParseFile on the bytes in memory and
// Palette_ReadFile on the same bytes as a stream must agree; then the bytes are the
// per-game palette file of a loaded game (Palette_LoadGameFile through the host's
// file-open service), and the host palette must hold the file's bytes followed, for a
// short file, by the rest of the default palette, with one line in the log and no error.

#include <cstring>

#include "core/driver.h"
#include "core/ppu/palette.h"
#include "core/files/paths.h"
#include "fuzz/fuzz.h"

static void PaletteFile_Check(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "palette-file promise broken: %s\n", what);
        std::abort();
    }
}

static void PaletteFile_Seeds(FuzzSeeds *seeds)
{
    std::vector<uint8_t> whole(PALETTE_FILE_BYTES);
    for (size_t i = 0; i < whole.size(); i++)
        whole[i] = (uint8_t)(i * 37 + 11);
    seeds->push_back(whole);
    seeds->push_back(std::vector<uint8_t>(whole.begin(), whole.end() - 1));   // one short
    seeds->push_back(std::vector<uint8_t>(100, 0x11));
    std::vector<uint8_t> longer = whole;
    longer.insert(longer.end(), 64, 0xEE);   // bytes past the palette are ignored
    seeds->push_back(longer);
    seeds->push_back(std::vector<uint8_t>(PALETTE_FILE_BYTES, 0xFF));
    seeds->push_back(std::vector<uint8_t>());
}

// Every palette file the core asks for is the fuzz input.
static const char *paletteFileInput;
static FILE *PaletteFile_Open(const char *path, const char *mode)
{
    size_t length = std::strlen(path);
    if (!paletteFileInput || length < 4 || std::strcmp(path + length - 4, ".pal") != 0)
        return nullptr;
    return std::fopen(paletteFileInput, mode);
}

int Fuzz_PaletteFile(const uint8_t *data, size_t size)
{
    Fuzz_ResetHost();
    const bool whole = size >= (size_t)PALETTE_FILE_BYTES;
    const int have = whole ? PALETTE_FILE_BYTES : (int)size;

    uint8_t parsed[PALETTE_FILE_BYTES];
    std::memset(parsed, 0xA5, sizeof parsed);
    int got = Palette_ParseFile(data, size, parsed);
    PaletteFile_Check(got == have, "at most 192 bytes are taken");
    for (int i = 0; i < PALETTE_FILE_BYTES; i++)
        PaletteFile_Check(parsed[i] == (i < got ? data[i] : 0xA5), "parsed bytes");

    paletteFileInput = Fuzz_MemoryFile(0, data, size);
    if (!paletteFileInput)
        return 0;
    FILE *stream = std::fopen(paletteFileInput, "rb");
    if (!stream)
        return 0;
    uint8_t streamed[PALETTE_FILE_BYTES];
    std::memset(streamed, 0xA5, sizeof streamed);
    int streamGot = Palette_ReadFile(stream, streamed);
    std::fclose(stream);
    PaletteFile_Check(streamGot == got, "stream and memory readers agree");
    PaletteFile_Check(std::memcmp(streamed, parsed, sizeof parsed) == 0, "same colours");

    static LoadedGame game;
    std::memset(&game, 0, sizeof game);
    game.kind = GAME_KIND_CART;
    loadedGame = &game;
    hostServices.Driver_OpenFile = PaletteFile_Open;
    Paths_SplitGamePath("/fuzz/game.nes");
    Palette_SetNtscParams(0, 56, 72);
    Palette_LoadGameFile();
    Palette_Select();
    const PaletteColor *current = Palette_Current();
    PaletteFile_Check(current != nullptr, "a cartridge game has colours");
    for (int i = 0; i < PALETTE_FILE_BYTES; i++) {
        const PaletteColor &d = PaletteDefault[i / 3];
        uint8_t fallback = i % 3 == 0 ? d.r : i % 3 == 1 ? d.g : d.b;
        uint8_t entry = headlessHost.palette[PALETTE_BLOCK_PLAIN + i / 3][i % 3];
        PaletteFile_Check(entry == (i < have ? data[i] : fallback), "plain block");
    }
    PaletteFile_Check(headlessHost.errors.empty(), "a short file is no error");
    PaletteFile_Check((headlessHost.messages.find("of 192 bytes") != std::string::npos) == !whole,
                      "a short file is logged");
    // The emphasis blocks scale whatever the file holds without leaving 0-255.
    Palette_SetEmphasis(whole ? (uint8_t)(data[0] % 7 + 1) : 1, 1);

    loadedGame = nullptr;
    paletteFileInput = nullptr;
    return 0;
}

TOLV_FUZZ_TARGET(Fuzz_PaletteFile, PaletteFile_Seeds)
