// The movie readers on any bytes, with a small game loaded: the header reader
// (Movie_GetInfo) and playback start (Movie_StartPlayback). A movie either starts (and
// then plays some frames, moves back read-only through a state taken on the way and
// stops) or is refused, and a refused movie leaves every byte of the machine as it was.
// After each input the machine goes back to the same starting state.
//
// Seeds: movies recorded now on that game (from power-on, from a reset and from now,
// with button changes, long gaps and console commands), the same as version 1 files,
// and damaged copies: cut short, offsets and lengths that lie, another version.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/driver.h"
#include "core/files/bytes.h"
#include "core/files/paths.h"
#include "core/input/input.h"
#include "core/movie.h"
#include "core/state.h"
#include "fuzz/fuzz.h"

namespace {

uint32_t fuzzPads;

// Reads the pads every frame and makes the backdrop pad 1's byte; counts frames in RAM.
std::vector<uint8_t> MovieFile_Game(void)
{
    std::vector<uint8_t> image = {'N', 'E', 'S', 0x1A, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    image.resize(16 + 32768 + 8192, 0);
    static const uint8_t program[] = {
        0x78, 0xD8, 0xA2, 0xFF, 0x9A,           // sei cld ldx #$FF txs
        0xA9, 0x80, 0x8D, 0x00, 0x20,           // lda #$80 sta $2000 (NMI on)
        0xA9, 0x0A, 0x8D, 0x01, 0x20,           // lda #$0A sta $2001
        0x4C, 0x0F, 0x80,                       // loop: jmp loop ($800F)
    };
    static const uint8_t nmi[] = {
        0xA9, 0x01, 0x8D, 0x16, 0x40,           // lda #1 sta $4016
        0xA9, 0x00, 0x8D, 0x16, 0x40,           // lda #0 sta $4016
        0xA2, 0x08,                             // ldx #8
        0xAD, 0x16, 0x40, 0x4A, 0x66, 0x10,     // read: lda $4016 lsr a ror $10
        0xCA, 0xD0, 0xF7,                       // dex bne read
        0xA9, 0x3F, 0x8D, 0x06, 0x20,           // lda #$3F sta $2006
        0xA9, 0x00, 0x8D, 0x06, 0x20,           // lda #0 sta $2006
        0xA5, 0x10, 0x29, 0x3F, 0x8D, 0x07, 0x20,   // lda $10 and #$3F sta $2007
        0xE6, 0x11,                             // inc $11
        0x40,                                   // rti
    };
    std::memcpy(&image[16], program, sizeof program);
    std::memcpy(&image[16 + 0x100], nmi, sizeof nmi);
    static const uint8_t vectors[6] = {0x00, 0x81, 0x00, 0x80, 0x00, 0x81};
    std::memcpy(&image[16 + 32768 - 6], vectors, 6);
    return image;
}

void MovieFile_RunFrames(int frames, uint32_t (*pads)(int))
{
    uint8_t *pixels = nullptr;
    int32_t *samples = nullptr;
    int32_t count = 0;
    for (int i = 0; i < frames && loadedGame; i++) {
        fuzzPads = pads ? pads(i) : 0;
        Core_EmulateFrame(&pixels, &samples, &count, 0);
    }
    fuzzPads = 0;
}

void MovieFile_Start(void)
{
    static bool started = false;
    if (started)
        return;
    Core_Init();
    // Battery saves go nowhere: the folder does not exist.
    Paths_SetBaseDir("/nonexistent-tolvane-fuzz");
    Input_SetPort(0, PORT_DEVICE_GAMEPAD, &fuzzPads, 0);
    Input_SetPort(1, PORT_DEVICE_GAMEPAD, &fuzzPads, 0);
    started = true;
}

bool MovieFile_LoadGame(void)
{
    static std::vector<uint8_t> image = MovieFile_Game();
    const char *path = Fuzz_MemoryFile(1, image.data(), image.size());
    return path && Core_LoadGame(path);
}

std::vector<uint8_t> MovieFile_Read(const std::string &path)
{
    std::vector<uint8_t> bytes;
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    int c;
    while ((c = std::fgetc(file)) != EOF)
        bytes.push_back(uint8_t(c));
    std::fclose(file);
    return bytes;
}

// The same movie as a version 1 file: no digest, name or version fields, the author in
// UTF-16 up to the state.
std::vector<uint8_t> MovieFile_AsVersion1(const std::vector<uint8_t> &v2)
{
    uint32_t stateOffset = Mem_ReadLe32(&v2[24]), streamOffset = Mem_ReadLe32(&v2[28]);
    std::vector<uint8_t> v1(v2.begin(), v2.begin() + 32);
    Mem_WriteLe32(&v1[4], 1);
    for (uint16_t unit : {uint16_t('v'), uint16_t(0x00E9), uint16_t(0xD83D), uint16_t(0xDE00)}) {
        v1.push_back(uint8_t(unit));
        v1.push_back(uint8_t(unit >> 8));
    }
    uint32_t newState = uint32_t(v1.size());
    v1.insert(v1.end(), v2.begin() + stateOffset, v2.begin() + streamOffset);
    Mem_WriteLe32(&v1[24], newState);
    Mem_WriteLe32(&v1[28], uint32_t(newState + streamOffset - stateOffset));
    v1.insert(v1.end(), v2.begin() + streamOffset, v2.end());
    return v1;
}

void MovieFile_AddDamaged(FuzzSeeds *seeds, const std::vector<uint8_t> &movie)
{
    seeds->push_back(std::vector<uint8_t>(movie.begin(), movie.begin() + 40));
    seeds->push_back(std::vector<uint8_t>(movie.begin(), movie.end() - 3));
    std::vector<uint8_t> lying = movie;
    Mem_WriteLe32(&lying[20], 0xFFFFFFF0u);  // stream length
    seeds->push_back(lying);
    lying = movie;
    Mem_WriteLe32(&lying[24], Mem_ReadLe32(&lying[24]) + 4);  // state offset
    seeds->push_back(lying);
    lying = movie;
    Mem_WriteLe32(&lying[28], Mem_ReadLe32(&lying[24]) + 8);  // stream inside the state
    seeds->push_back(lying);
    lying = movie;
    Mem_WriteLe32(&lying[4], 3);
    seeds->push_back(lying);
}

uint32_t MovieFile_Script(int frame)
{
    return (frame % 7 < 3 ? PAD_A : 0) | (frame % 11 < 2 ? PAD_LEFT << 8 : 0) |
           (frame > 40 && frame < 45 ? PAD_START : 0);
}

void MovieFile_Seeds(FuzzSeeds *seeds)
{
    MovieFile_Start();
    if (!MovieFile_LoadGame())
        return;
    char folder[] = "/tmp/tolv-fuzz-movie-XXXXXX";
    if (!mkdtemp(folder))
        return;
    std::string path = std::string(folder) + "/seed.qxm";
    for (int flags : {MOVIE_FROM_POWER, MOVIE_FROM_RESET, 0}) {
        Movie_StartRecording(path.c_str(), flags, flags ? "fuzz" : nullptr);
        MovieFile_RunFrames(60, MovieFile_Script);
        if (flags == MOVIE_FROM_RESET)
            Input_IssueReset();
        MovieFile_RunFrames(300, nullptr);   // a gap of 300 frames: two delta bytes
        Movie_Stop();
        std::vector<uint8_t> movie = MovieFile_Read(path);
        if (movie.size() < 64)
            continue;
        seeds->push_back(movie);
        seeds->push_back(MovieFile_AsVersion1(movie));
        if (flags == MOVIE_FROM_POWER)
            MovieFile_AddDamaged(seeds, movie);
    }
    std::filesystem::remove_all(folder);
    Core_CloseGame();
}

} // namespace

int Fuzz_MovieFile(const uint8_t *data, size_t size)
{
    static std::vector<uint8_t> baseline;
    Fuzz_ResetHost();
    MovieFile_Start();
    if (baseline.empty() || !loadedGame) {
        if (!MovieFile_LoadGame())
            std::abort();
        MovieFile_RunFrames(10, nullptr);
        if (!State_WriteMemory(&baseline))
            std::abort();
    }
    const char *path = Fuzz_MemoryFile(0, data, size);
    if (!path)
        return 0;

    char author[512], name[260];
    MovieInfo info{};
    info.author = author;
    info.authorSize = sizeof author;
    info.romName = name;
    info.romNameSize = sizeof name;
    if (Movie_GetInfo(path, &info) && (std::strlen(author) >= sizeof author ||
                                       std::strlen(name) >= sizeof name))
        std::abort();

    Movie_StartPlayback(path, 0);
    if (Movie_IsPlaying()) {
        MovieFile_RunFrames(20, MovieFile_Script);
        std::vector<uint8_t> state;
        if (Movie_IsPlaying() && State_WriteMemory(&state)) {
            MovieFile_RunFrames(20, nullptr);
            movieReadOnly = 1;
            State_ReadMemory(state.data(), state.size(), 1);
            MovieFile_RunFrames(30, nullptr);
        }
        Movie_Stop();
    } else {
        // Refused: nothing of the machine may have changed.
        std::vector<uint8_t> now;
        if (!State_WriteMemory(&now) || now != baseline) {
            std::fprintf(stderr, "a refused movie changed the machine\n");
            std::abort();
        }
    }
    if (!loadedGame && !MovieFile_LoadGame())
        std::abort();
    if (!State_ReadMemory(baseline.data(), baseline.size(), 0))
        std::abort();
    return 0;
}
TOLV_FUZZ_TARGET(Fuzz_MovieFile, MovieFile_Seeds)
