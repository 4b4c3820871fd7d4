#pragma once
// Little-endian integers on streams and in buffers, the CRC-32 entry point, the two
// allocation wrappers that report failure, and a few small utilities. Every binary
// file the core writes goes through the little-endian routines, so the formats do not
// depend on the host's byte order.

#include <cstdint>
#include <cstdio>

// Writes the low 16 bits, low byte first. Returns 2, or 0 when fewer bytes were written.
int File_WriteLe16(int32_t value, FILE *stream);
// Writes 4 bytes, low byte first. Returns 4, or 0 when fewer bytes were written.
int File_WriteLe32(uint32_t value, FILE *stream);
// Reads a little-endian 16-bit value into 2 bytes at dest. Returns 2, or 0 on a short
// read (dest is then unchanged).
int File_ReadLe16(void *dest, FILE *stream);
// Reads a little-endian 32-bit value. Returns 1 and stores it, or 0 on a short read
// with dest unchanged.
int File_ReadLe32(uint32_t *dest, FILE *stream);

void Mem_WriteLe32(uint8_t *bytes, uint32_t value);
uint32_t Mem_ReadLe32(const uint8_t *bytes);

// zlib's crc32 continued from the running value (start with 0).
uint32_t Crc32_Update(uint32_t crc, const uint8_t *data, uint32_t length);
uint32_t Crc32_Calc(uint32_t crc, const uint8_t *data, uint32_t length);

// On failure reports "Error allocating memory!  Doing a hard exit." and ends the
// process with exit code 1. For callers that cannot recover.
void *Mem_AllocOrExit(int32_t size);
// On failure reports "Error allocating memory!" and returns null.
void *Mem_Alloc(uint32_t size);
// Releases a block from either wrapper; null is ignored.
void Mem_Free(void *block);
// Copies 32-bit words when both addresses and the length are multiples of 4, else bytes.
void Mem_Copy(void *dest, const void *source, uint32_t length);
// Reverses the bytes in place when the length is even and not 0; else leaves them.
void Bytes_Reverse(uint8_t *bytes, int32_t length);

struct StringRecord {
    char *text;                              // owned copy with its terminator
    int32_t length;                          // characters without the terminator
};
// Null when the allocation fails (reported through Mem_Alloc).
StringRecord *StringRecord_New(const char *text);
void StringRecord_Free(StringRecord *record);
