#pragma once
// Drives every operation of an open GameFile the way the loaders do, checks the results
// that must hold whatever the data, and closes it. A broken promise aborts, so the fuzzer
// keeps the input.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/files/gamefile.h"

inline void GameFileFuzz_Check(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "game-file promise broken: %s\n", what);
        std::abort();
    }
}

inline void GameFileFuzz_Exercise(GameFile *file)
{
    long size = GameFile_Size(file);
    int memory = file->kind == GAMEFILE_ZIP_MEMORY || file->kind == GAMEFILE_PATCHED_MEMORY;
    if (memory)
        GameFileFuzz_Check(size >= 0 && size <= (long)GAMEFILE_MAX_IMAGE, "memory size");
    GameFileFuzz_Check(GameFile_Tell(file) == 0, "Size keeps the position");

    uint8_t header[16];
    size_t items = GameFile_Read(header, 4, 4, file);
    GameFileFuzz_Check(items <= 4, "whole items");
    uint16_t v16;
    uint32_t v32;
    GameFile_ReadLe16(&v16, file);
    GameFile_ReadLe32(&v32, file);
    GameFile_GetByte(file);
    GameFile_Seek(file, size / 2, SEEK_SET);
    GameFile_Seek(file, -3, SEEK_CUR);
    GameFile_Seek(file, -5, SEEK_END);
    if (memory) {
        long at = GameFile_Tell(file);
        GameFileFuzz_Check(at >= 0 && at <= size, "memory position inside the data");
    }
    GameFile_Rewind(file);

    // Read to the end in odd pieces; the total never exceeds the size.
    uint8_t piece[4099];
    long total = 0;
    size_t got;
    while ((got = GameFile_Read(piece, 1, sizeof piece, file)) > 0) {
        total += (long)got;
        if (total > (long)GAMEFILE_MAX_IMAGE + (long)sizeof piece)
            break;
    }
    if (memory)
        GameFileFuzz_Check(total == size, "reading delivers the size");
    GameFileFuzz_Check(GameFile_GetByte(file) == -1, "end after the last read");
    GameFile_Write(piece, 1, 1, file);
    GameFileFuzz_Check(GameFile_Close(file) == 1, "close");
}
