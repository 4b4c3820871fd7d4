// Core_LoadGame on a UNIF image of any bytes: the chunk reader, the board table and the
// board set-up, then one frame on whatever board the image names, a state round trip,
// and close.

#include <string>
#include <vector>

#include "boards/board.h"
#include "core/driver.h"
#include "core/files/paths.h"
#include "core/state.h"
#include "fuzz/fuzz.h"
#include "support/unif_writer.h"

// A PRG chip of 8 KiB banks, each ending in a loop that writes every register range.
static std::vector<uint8_t> UnifImage_Program(int kib)
{
    static const uint8_t program[] = {0xA9, 0x13, 0x8D, 0x00, 0x80, 0x8D, 0x20, 0x50,
                                      0x8D, 0x00, 0x60, 0x8D, 0x24, 0x81, 0x8D, 0x00,
                                      0xC0, 0x4C, 0xE0, 0xFF};   // ... JMP $FFE0
    std::vector<uint8_t> chip;
    for (int bank = 0; bank < kib / 8; bank++) {
        std::vector<uint8_t> part(8192, uint8_t(bank));
        std::copy(std::begin(program), std::end(program), part.begin() + 0x1FE0);
        part[0x1FFC] = 0xE0;                 // reset at $FFE0
        part[0x1FFD] = 0xFF;
        chip.insert(chip.end(), part.begin(), part.end());
    }
    return chip;
}

static void UnifImage_Seeds(FuzzSeeds *seeds)
{
    // One image per board name of the table, some with extra chunks and no CHR.
    int row = 0;
    for (const UnifBoardEntry *entry = UnifBoardTable; entry->name; entry++, row++) {
        std::vector<UnifChunk> chunks = {UnifWriter_Text("MAPR", entry->name, true),
                                         UnifWriter_Chunk("PRG0", UnifImage_Program(32)),
                                         UnifWriter_Chunk("PRG1", UnifImage_Program(16))};
        if (row % 2)
            chunks.push_back(UnifWriter_Chunk("CHR0", std::vector<uint8_t>(8192, 0x55)));
        chunks.push_back(UnifWriter_Byte("MIRR", uint8_t(row % 7)));
        if (row % 3 == 0) {
            chunks.push_back(UnifWriter_Byte("BATR", 0));
            chunks.push_back(UnifWriter_Byte("CTRL", 3));
            chunks.push_back(UnifWriter_Byte("TVCI", 1));
            chunks.push_back(UnifWriter_Text("NAME", "Fuzz", true));
            chunks.push_back(UnifWriter_Chunk("DINF", std::vector<uint8_t>(204, 'a')));
        }
        seeds->push_back(UnifWriter_Image(chunks));
    }
    // Damaged: a cut-off chunk, a length past the file, no board.
    std::vector<uint8_t> cut = seeds->front();
    cut.resize(cut.size() / 2);
    seeds->push_back(cut);
    UnifChunk lying = UnifWriter_Chunk("PRG0", std::vector<uint8_t>(16, 0));
    lying.length = 0x7FFFFFFF;
    seeds->push_back(UnifWriter_Image({UnifWriter_Text("MAPR", "NROM", true), lying}));
    seeds->push_back(UnifWriter_Image({UnifWriter_Chunk("PRG0", UnifImage_Program(8))}));
}

int Fuzz_UnifImage(const uint8_t *data, size_t size)
{
    static bool started = false;
    Fuzz_ResetHost();
    if (!started) {
        Core_Init();
        // Battery saves of fuzzed images go nowhere: the folder does not exist.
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
        Core_EmulateFrame(&pixels, &samples, &count, 0);
        std::vector<uint8_t> state;
        if (State_WriteMemory(&state))
            State_ReadMemory(state.data(), state.size(), 1);
        Core_CloseGame();
    }
    return 0;
}
TOLV_FUZZ_TARGET(Fuzz_UnifImage, UnifImage_Seeds)
