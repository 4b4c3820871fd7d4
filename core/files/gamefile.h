#pragma once
// The game-file layer: every game image and the Disk System's written-back disk are
// read through one GameFile, so the loaders need not know whether the image is a plain
// file, a gzip-compressed file or a member of a zip archive, or whether an IPS patch
// was applied when it was opened. The driver opens the game once and hands the same
// GameFile to each loader in turn, rewinding between them.
//
// Everything read here is outside input: a zip member or a patched image is capped at
// GAMEFILE_MAX_IMAGE bytes, sizes are taken from the bytes actually delivered (never
// from a header), and a damaged member (CRC error, truncated stream) fails the open.

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct gzFile_s;

// GameFile kinds.
constexpr int32_t GAMEFILE_PLAIN = 0;             // a C stream
constexpr int32_t GAMEFILE_GZIP = 1;              // a zlib gzip stream
constexpr int32_t GAMEFILE_ZIP_MEMORY = 2;        // a zip member read whole, patched or not
constexpr int32_t GAMEFILE_PATCHED_MEMORY = 3;    // a plain or gzip file read whole and patched

// The largest image a zip member, a patched image or an IPS patch may make: 16 MiB.
constexpr uint32_t GAMEFILE_MAX_IMAGE = 16u * 1024u * 1024u;

struct MemBuffer {
    uint8_t *data;                           // owned; Mem_Alloc'd
    uint32_t size;                           // bytes of valid data
    uint32_t position;                       // next byte to read; 0 after loading
    uint32_t capacity;                       // bytes allocated at data (>= size)
};

struct GameFile {
    // Exactly one of the three is set, according to kind.
    FILE *stream;                            // GAMEFILE_PLAIN
    gzFile_s *gz;                            // GAMEFILE_GZIP
    MemBuffer *memory;                       // GAMEFILE_ZIP_MEMORY, GAMEFILE_PATCHED_MEMORY
    int32_t kind;
};

// Opens a game file. path: the file (a zip archive, a gzip file or a plain image);
// ipsPath: an IPS patch to apply when it exists, or null; mode: a stream mode ("rb");
// memberExt: the 4-character extension (".nsf") a zip member must end with, or null
// for the game extensions. A zip with no member so named opens its first member, unless
// the file starts as a game image ("NES", "NESM", "FDS" with 0x1A, "UNIF", a bare disk
// side): then the archive is only appended and the whole file opens plain. Files open
// through hostServices.Driver_OpenFile. Returns null when the file cannot be opened or
// read; every stream it opened is then closed. A patch never makes the open fail.
GameFile *GameFile_Open(const char *path, const char *ipsPath, const char *mode,
                        const char *memberExt);

// Reads count items of size bytes; returns the whole items read. A memory file copies
// what is left when not all fit (the last, partial item included) and returns rest / size.
size_t GameFile_Read(void *dst, size_t size, size_t count, GameFile *file);
// Writes count items of size bytes; returns the whole items written (0 for memory files).
size_t GameFile_Write(const void *data, size_t size, size_t count, GameFile *file);
// whence SEEK_SET, SEEK_CUR or SEEK_END; 0 on success, -1 on failure. On a memory file
// the resulting position must lie inside the data: seeking to exactly the end with
// SEEK_SET fails (offset < size), SEEK_CUR may reach the end; any other whence fails.
int GameFile_Seek(GameFile *file, long offset, int whence);
long GameFile_Tell(GameFile *file);
void GameFile_Rewind(GameFile *file);
// Little-endian 16- and 32-bit values: 1 and the value, or 0 with *out unchanged.
int GameFile_ReadLe16(uint16_t *out, GameFile *file);
int GameFile_ReadLe32(uint32_t *out, GameFile *file);
// The next byte, or -1 at the end.
int GameFile_GetByte(GameFile *file);
// Size in bytes without moving the position; -1 when it cannot be found. A gzip stream
// is counted by decompressing it, and counting stops past GAMEFILE_MAX_IMAGE: a result
// above the cap means "too large", not an exact size.
long GameFile_Size(GameFile *file);
// 1 for a zip member, 0 otherwise.
int GameFile_IsZip(GameFile *file);
// Closes the stream or releases the data, then the GameFile itself; returns 1.
int GameFile_Close(GameFile *file);

// Module internals, open to the tests and the fuzz targets.

// Reads a whole stream into a new MemBuffer and closes the stream in every case.
// kind GAMEFILE_PLAIN: stream is a FILE*; GAMEFILE_GZIP: a gzFile; GAMEFILE_ZIP_MEMORY:
// an unzFile with its current member open (the member and the archive are closed).
// Null when the stream cannot be read whole, is damaged or exceeds GAMEFILE_MAX_IMAGE.
MemBuffer *MemBuffer_Load(void *stream, int32_t kind);
void MemBuffer_Free(MemBuffer *buffer);
// Applies an IPS patch to the buffer (growing it with zero bytes where a record lies
// beyond its end, never past GAMEFILE_MAX_IMAGE) and closes the patch stream. Logs its
// progress through Core_Message; what was applied before a bad record stays.
void Ips_Apply(FILE *patchStream, MemBuffer *buffer);
