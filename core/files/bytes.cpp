/*
 * Integers are split into bytes and rebuilt with shifts, so their stored order is the same on any
 * host. The 32-bit stream functions go through the buffer pair Mem_WriteLe32 and Mem_ReadLe32,
 * while the 16-bit ones shift inline. Memory comes from malloc behind two wrappers, one ending the
 * process on failure and one returning null; string records use the second.
 */
#include "core/files/bytes.h"

#include <cstdlib>
#include <cstring>
#include <zlib.h>

#include "core/driver.h"

int File_WriteLe16(int32_t value, FILE *stream)
{
    // Bits above 15 are dropped silently: 0x12345 is stored as 45 23, and -2 as FE FF.
    uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
    return std::fwrite(bytes, 1, 2, stream) == 2 ? 2 : 0;
}

int File_WriteLe32(uint32_t value, FILE *stream)
{
    uint8_t bytes[4];
    Mem_WriteLe32(bytes, value);
    return std::fwrite(bytes, 1, 4, stream) == 4 ? 4 : 0;
}

int File_ReadLe16(void *dest, FILE *stream)
{
    uint8_t bytes[2];
    if (std::fread(bytes, 1, 2, stream) != 2)
        return 0;
    uint16_t value = uint16_t(bytes[0] | (bytes[1] << 8));
    // Copying bytewise lets dest have any alignment; the value lands in host order.
    std::memcpy(dest, &value, 2);
    return 2;
}

int File_ReadLe32(uint32_t *dest, FILE *stream)
{
    uint8_t bytes[4];
    if (std::fread(bytes, 1, 4, stream) != 4)
        return 0;
    *dest = Mem_ReadLe32(bytes);
    // A success flag, not a byte count; GameFile_ReadLe32 passes it on unchanged.
    return 1;
}

void Mem_WriteLe32(uint8_t *bytes, uint32_t value)
{
    bytes[0] = uint8_t(value);
    bytes[1] = uint8_t(value >> 8);
    bytes[2] = uint8_t(value >> 16);
    bytes[3] = uint8_t(value >> 24);
}

uint32_t Mem_ReadLe32(const uint8_t *bytes)
{
    // Widening before the shift matters: a uint8_t promotes to signed int, which cannot hold 0x80
    // << 24. Bytes 78 56 34 12 give 0x12345678.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

uint32_t Crc32_Update(uint32_t crc, const uint8_t *data, uint32_t length)
{
    return uint32_t(crc32(crc, data, length));
}

uint32_t Crc32_Calc(uint32_t crc, const uint8_t *data, uint32_t length)
{
    return Crc32_Update(crc, data, length);
}

void *Mem_AllocOrExit(int32_t size)
{
    // A negative size counts as a failed allocation. Zero asks for 1 byte, since malloc(0) may
    // return null and look like a failure.
    void *block = size >= 0 ? std::malloc(size_t(size) ? size_t(size) : 1) : nullptr;
    if (!block) {
        Core_Error("Error allocating memory!  Doing a hard exit.");
        std::exit(1);
    }
    return block;
}

void *Mem_Alloc(uint32_t size)
{
    void *block = std::malloc(size ? size : 1);
    if (!block)
        Core_Error("Error allocating memory!");
    return block;
}

void Mem_Free(void *block)
{
    std::free(block);
}

void Mem_Copy(void *dest, const void *source, uint32_t length)
{
    uintptr_t d = reinterpret_cast<uintptr_t>(dest);
    uintptr_t s = reinterpret_cast<uintptr_t>(source);
    // A low bit set in either address or the length survives the OR, so length 6 takes the byte
    // path. Both loops run upward, so dest must not overlap source from above.
    if (((d | s | length) & 3) == 0) {
        uint8_t *db = static_cast<uint8_t *>(dest);
        const uint8_t *sb = static_cast<const uint8_t *>(source);
        for (uint32_t i = 0; i < length; i += 4)
            std::memcpy(db + i, sb + i, 4);  // one 32-bit word at a time
    } else {
        uint8_t *db = static_cast<uint8_t *>(dest);
        const uint8_t *sb = static_cast<const uint8_t *>(source);
        for (uint32_t i = 0; i < length; i++)
            db[i] = sb[i];
    }
}

void Bytes_Reverse(uint8_t *bytes, int32_t length)
{
    if (length <= 0 || (length & 1))
        return;
    for (int32_t i = 0, j = length - 1; i < j; i++, j--) {
        uint8_t t = bytes[i];
        bytes[i] = bytes[j];
        bytes[j] = t;
    }
}

StringRecord *StringRecord_New(const char *text)
{
    size_t length = std::strlen(text);
    // Keeps length + 1 within int32_t; longer text gives null without a message.
    if (length > 0x7FFFFFFE)
        return nullptr;
    StringRecord *record = static_cast<StringRecord *>(Mem_Alloc(sizeof(StringRecord)));
    if (!record)
        return nullptr;
    record->text = static_cast<char *>(Mem_Alloc(uint32_t(length + 1)));
    if (!record->text) {
        Mem_Free(record);
        return nullptr;
    }
    std::memcpy(record->text, text, length + 1);
    record->length = int32_t(length);
    return record;
}

void StringRecord_Free(StringRecord *record)
{
    if (!record)
        return;
    // The text goes first because its pointer lives in the record.
    Mem_Free(record->text);
    Mem_Free(record);
}
