// State_Read on any bytes, with a game on a switching board loaded: a state either
// loads (and the machine then runs a frame on whatever it holds) or is refused, and a
// refused state leaves every byte of the machine as it was. After each input the machine
// goes back to the same starting state, so inputs do not depend on each other.
//
// Seeds: real states of several small games (a program on NROM, UNROM, CNROM, AxROM and
// GNROM that scrolls, plays sound and switches banks, taken at several frames), each
// also cut short, with hostile sizes and with hostile values; with TOLV_TESTROMS set,
// states of the homebrew games there too (made at seed time, never kept).

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/driver.h"
#include "core/files/bytes.h"
#include "core/files/paths.h"
#include "core/state.h"
#include "fuzz/fuzz.h"

namespace {

// A program that keeps every part busy: PPU scroll and address writes, a square tone,
// the sample channel, a bank switch through $8000 every frame, and RAM that changes.
std::vector<uint8_t> StateFile_Game(int mapper, int prg16, int chr8)
{
    std::vector<uint8_t> image = {'N', 'E', 'S', 0x1A, uint8_t(prg16), uint8_t(chr8),
                                  uint8_t((mapper & 0x0F) << 4), uint8_t(mapper & 0xF0),
                                  0, 0, 0, 0, 0, 0, 0, 0};
    size_t prg = size_t(prg16) * 16384;
    size_t start = image.size();
    image.resize(start + prg + size_t(chr8) * 8192, 0);
    // The same program in every 16 KiB, so every bank switch keeps it in view; it runs
    // from $C000 with its NMI handler at $C100.
    static const uint8_t program[] = {
        0x78, 0xD8, 0xA2, 0xFF, 0x9A,           // sei cld ldx #$FF txs
        0xA9, 0x80, 0x8D, 0x00, 0x20,           // lda #$80 sta $2000 (NMI on)
        0xA9, 0x1E, 0x8D, 0x01, 0x20,           // lda #$1E sta $2001
        0xA9, 0x0F, 0x8D, 0x15, 0x40,           // lda #$0F sta $4015
        0xA9, 0xBF, 0x8D, 0x00, 0x40,           // lda #$BF sta $4000
        0xA9, 0x40, 0x8D, 0x02, 0x40,           // lda #$40 sta $4002
        0x8D, 0x03, 0x40,                       // sta $4003
        0xE6, 0x10,                             // loop: inc $10
        0xA5, 0x10, 0x9D, 0x00, 0x03,           // lda $10 sta $0300,x
        0xE8, 0x4C, 0x21, 0xC0,                 // inx jmp loop ($C021)
    };
    static const uint8_t nmi[] = {
        0xE6, 0x11, 0xA5, 0x11,                 // inc $11 lda $11
        0x8D, 0x05, 0x20, 0x8D, 0x05, 0x20,     // sta $2005 sta $2005
        0x29, 0x03, 0x8D, 0x00, 0x80,           // and #3 sta $8000
        0xA9, 0x1F, 0x8D, 0x15, 0x40,           // lda #$1F sta $4015
        0x40,                                   // rti
    };
    static const uint8_t vectors[6] = {0x00, 0xC1, 0x00, 0xC0, 0x00, 0xC1};
    for (size_t block = start; block < start + prg; block += 16384) {
        std::memcpy(&image[block], program, sizeof program);
        std::memcpy(&image[block + 0x100], nmi, sizeof nmi);
        std::memcpy(&image[block + 16384 - 6], vectors, 6);
    }
    return image;
}

bool StateFile_Load(const std::vector<uint8_t> &image)
{
    const char *path = Fuzz_MemoryFile(1, image.data(), image.size());
    return path && Core_LoadGame(path);
}

void StateFile_RunFrames(int frames)
{
    uint8_t *pixels = nullptr;
    int32_t *samples = nullptr;
    int32_t count = 0;
    for (int i = 0; i < frames && loadedGame; i++)
        Core_EmulateFrame(&pixels, &samples, &count, 0);
}

void StateFile_Start(void)
{
    static bool started = false;
    if (started)
        return;
    Core_Init();
    // Battery saves go nowhere: the folder does not exist.
    Paths_SetBaseDir("/nonexistent-tolvane-fuzz");
    started = true;
}

// Damaged copies of a real state: cut short, sizes that lie, values out of range.
void StateFile_AddDamaged(FuzzSeeds *seeds, const std::vector<uint8_t> &state)
{
    seeds->push_back(std::vector<uint8_t>(state.begin(), state.begin() + state.size() / 3));
    std::vector<uint8_t> lying = state;
    Mem_WriteLe32(&lying[4], 0xFFFFFFF0u);
    seeds->push_back(lying);
    lying = state;
    Mem_WriteLe32(&lying[17], 0x7FFFFFFFu);  // the first section's size
    seeds->push_back(lying);
    // Every 4-byte field of the CPU timing section turned to its extremes.
    std::vector<uint8_t> wild = state;
    for (size_t i = 16; i + 4 < wild.size() && i < 16 + 2200 + 100; i++)
        if (std::memcmp(&wild[i], "ICou", 4) == 0 || std::memcmp(&wild[i], "ICoa", 4) == 0 ||
            std::memcmp(&wild[i], "IQLB", 4) == 0)
            Mem_WriteLe32(&wild[i + 8], 0x7FFFFFFFu);
    seeds->push_back(wild);
}

void StateFile_Seeds(FuzzSeeds *seeds)
{
    StateFile_Start();
    static const struct {
        int mapper, prg16, chr8;
    } games[] = {{0, 2, 1}, {2, 8, 0}, {3, 2, 4}, {7, 8, 0}, {66, 8, 4}};
    for (const auto &game : games) {
        if (!StateFile_Load(StateFile_Game(game.mapper, game.prg16, game.chr8)))
            continue;
        for (int frames : {3, 40}) {
            StateFile_RunFrames(frames);
            std::vector<uint8_t> state;
            if (State_WriteMemory(&state)) {
                seeds->push_back(state);
                if (frames == 40)
                    StateFile_AddDamaged(seeds, state);
            }
        }
    }
    // Homebrew games, when the public folder is named: states made now, kept nowhere.
    const char *testroms = std::getenv("TOLV_TESTROMS");
    if (testroms && *testroms) {
        for (const char *game : {"homebrew-games/fff/fff.nes", "homebrew-games/yun/yun.nes",
                                 "homebrew-games/lala/lala.nes",
                                 "homebrew-games/croom/croom.nes"}) {
            std::string path = std::string(testroms) + "/" + game;
            if (!std::filesystem::exists(path) || !Core_LoadGame(path.c_str()))
                continue;
            StateFile_RunFrames(200);
            std::vector<uint8_t> state;
            if (State_WriteMemory(&state))
                seeds->push_back(state);
        }
    }
    Core_CloseGame();
}

} // namespace

int Fuzz_StateFile(const uint8_t *data, size_t size)
{
    static std::vector<uint8_t> baseline;
    Fuzz_ResetHost();
    StateFile_Start();
    if (baseline.empty() || !loadedGame) {
        if (!StateFile_Load(StateFile_Game(2, 8, 0)))
            std::abort();
        StateFile_RunFrames(30);
        if (!State_WriteMemory(&baseline))
            std::abort();
    }
    const char *path = Fuzz_MemoryFile(0, data, size);
    if (!path)
        return 0;
    FILE *stream = std::fopen(path, "rb");
    if (!stream)
        return 0;
    int loaded = State_Read(stream, 1);
    std::fclose(stream);
    if (loaded) {
        StateFile_RunFrames(1);
    } else {
        // Refused: nothing of the machine may have changed.
        std::vector<uint8_t> now;
        if (!State_WriteMemory(&now) || now != baseline) {
            std::fprintf(stderr, "a refused state changed the machine\n");
            std::abort();
        }
    }
    if (!State_ReadMemory(baseline.data(), baseline.size(), 0))
        std::abort();
    return 0;
}
TOLV_FUZZ_TARGET(Fuzz_StateFile, StateFile_Seeds)
