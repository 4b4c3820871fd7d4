#pragma once
// The iNES loader: recognises an image, reads PRG and CHR into buffers rounded up to
// powers of two, identifies the image by CRC-32 and MD5, repairs known header faults
// from the per-game tables, and sets the board up through the board tables or the legacy
// interface. Its game-event function serves power (with the trainer), reset and close.

#include <cstdint>

#include "boards/board.h"

struct GameFile;

// 1 when the file was taken as an iNES image, 0 otherwise (not iNES, or a buffer could
// not be allocated: reported). A file shorter than its header says is taken: the missing
// PRG and CHR bytes read as $FF, missing trainer bytes as 0, and the log says so in one
// line. Reads only through GameFile_Read, never more than the header promises.
int Ines_Load(const char *path, GameFile *file);
// The GameEventHook of iNES games.
void Ines_GameEvent(int event);
// Read handler of $7000-$71FF when the trainer could not be placed in the board's RAM.
uint8_t Ines_ReadTrainer(uint32_t address);
// Reports the image as a known bad copy when its MD5 key (bytes 8-15) is in the table.
void Ines_CheckBadDump(uint32_t keyLow, uint32_t keyHigh);

// Loader state, valid while an iNES game is loaded.
extern uint8_t inesHeader[16];
extern int32_t inesPrgBanks;                 // 16 KiB banks after rounding
extern int32_t inesChrBanks;                 // 8 KiB banks after rounding; 0 = no CHR ROM
extern int32_t inesMapper;
// 0 horizontal, 1 vertical, 2 four-screen; from the correction table bit 2 = hard-wired
// and 16 and above = one-screen. The legacy interface keeps it up to date.
extern uint8_t cartMirroring;
extern uint8_t *inesPrgRom;
extern uint8_t *inesChrRom;
extern uint8_t *inesTrainer;
extern BoardRecord inesBoardRecord;

// Per-game tables (formats/ines_tables.cpp).
struct InesInputEntry {
    uint32_t crc32;
    int32_t port1Device;                     // negative: no preference
    int32_t port2Device;
    int32_t expansionDevice;                 // the row with all three negative ends the table
};
struct InesBadDumpEntry {
    uint64_t md5Key;                         // MD5 bytes 8-15 as a big-endian number
    const char *title;                       // null ends the table
};
struct InesFixEntry {
    uint32_t crc32;
    int32_t mapper;                          // -1 keep; low 8 bits the mapper; 0x800 no CHR ROM
    int32_t mirroring;                       // -1 keep; 8 not four-screen; else stored as is
};
extern const InesInputEntry InesInputTable[];
extern const InesBadDumpEntry InesBadDumpTable[];
extern const uint64_t InesBatteryTable[];    // MD5 keys (bytes 8-15); 0 ends it
extern const InesFixEntry InesFixTable[];

// Largest image the loader accepts: 16 MiB of PRG and CHR together.
constexpr uint64_t INES_MAX_IMAGE = 16u << 20;
