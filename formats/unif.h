#pragma once
// The UNIF loader: reads an image's tagged chunks (up to 16 PRG and 16 CHR chunks, the
// board name, mirroring, battery, controllers, TV system, name and dump information),
// hashes the ROM data, finds the board by name in UnifBoardTable, supplies CHR RAM and
// the mirroring the file prescribes and sets the board up once. Its game-event function
// serves power, reset and close.
//
// The image is outside input: every chunk length is checked against the bytes left in
// the file (and the 16 MiB cap on images) before anything is allocated or read, so a
// damaged image fails with a line in the message log and leaves nothing allocated.

#include <cstdint>

#include "boards/board.h"

struct GameFile;

// 1 when the file was taken as a UNIF image, else 0: not UNIF (nothing changed), or a
// damaged image, an image without board name or PRG data, or a board no row has
// ("Board type not supported." in an error box); every failure releases the buffers.
int Unif_Load(const char *path, GameFile *file);
// The GameEventHook of UNIF games.
void Unif_GameEvent(int event);
// Reads the chunk list from the file's position to its end: 1 when it ended cleanly,
// else 0 (the reason in the message log).
int Unif_ReadChunks(GameFile *file);
// Forgets every buffer pointer (releasing nothing), the board name and mirroring; zeroes
// the record and loaderChrRam.
void Unif_Reset(void);
// Releases loaderChrRam, the board-name buffer and every chunk buffer, and nulls them.
void Unif_Free(void);
// minimum when size is below it, else the smallest power of two not below size. size
// must not exceed 2^31 (the loader never asks for more than UNIF_MAX_CHUNK).
uint32_t Unif_RoundUpSize(uint32_t size, uint32_t minimum);

// Largest chunk the loader accepts: the 16 MiB cap on game images.
constexpr uint32_t UNIF_MAX_CHUNK = 16u << 20;

// Loader state, valid while a UNIF game is loaded.
extern uint8_t *UnifPrgChunks[16];           // null = absent; sizes rounded up, $FF-filled
extern uint32_t UnifPrgSizes[16];
extern uint8_t *UnifChrChunks[16];
extern uint32_t UnifChrSizes[16];
extern const char *unifBoardName;            // behind a "NES-" (...) prefix; null = no MAPR
// 0-3 the mirroring code, locked; 4 four-screen; 5 and above left to the board.
extern int32_t unifMirroring;
extern uint8_t UnifFourScreenRam[2048];
extern uint32_t unifChrRamSize;              // 0 when the image has CHR data
extern BoardRecord unifBoardRecord;
