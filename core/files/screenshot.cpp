// Screenshots as 8-bit paletted PNG files: signature, IHDR, PLTE with the 256 host
// palette entries, one IDAT with the zlib-compressed rows (filter byte 0 before each
// 256-byte line), IEND. The file is written under a temporary name and renamed only when
// complete, so a failure never leaves a broken picture under the snapshot's number.

#include "core/files/screenshot.h"

#include <cstring>
#include <zlib.h>

#include "core/files/bytes.h"
#include "core/driver.h"
#include "core/host.h"
#include "core/files/paths.h"
#include "core/files/safefile.h"
#include "core/ppu/video.h"

// Where the search for a free number starts; it is 0 at program start, so the first snapshot steps
// past pictures left by earlier runs.
uint32_t snapshotLastNumber;

constexpr uint32_t SNAPSHOT_LAST_NUMBER = 99998;

static void Png_PutBe32(uint8_t *bytes, uint32_t value)
{
    bytes[0] = uint8_t(value >> 24);
    bytes[1] = uint8_t(value >> 16);
    bytes[2] = uint8_t(value >> 8);
    bytes[3] = uint8_t(value);
}

// Writes one chunk as length, type, data and CRC. A length of 0 never touches data, which is why
// IEND can pass null.
int Png_WriteChunk(FILE *stream, uint32_t length, const char *type, const uint8_t *data)
{
    uint8_t word[4];
    Png_PutBe32(word, length);
    if (std::fwrite(word, 1, 4, stream) != 4)
        return 0;
    if (std::fwrite(type, 1, 4, stream) != 4)
        return 0;
    if (length && std::fwrite(data, 1, length, stream) != length)
        return 0;
    // The CRC runs over the type and the data but not over the length word.
    uint32_t crc = Crc32_Update(0, reinterpret_cast<const uint8_t *>(type), 4);
    if (length)
        crc = Crc32_Update(crc, data, length);
    Png_PutBe32(word, crc);
    return std::fwrite(word, 1, 4, stream) == 4;
}

// The next free number from the last one used, and its file name (Mem_Free it).
static char *Snapshot_NextName(uint32_t *number)
{
    uint32_t n = snapshotLastNumber;
    char *name = nullptr;
    for (;;) {
        Mem_Free(name);
        name = Paths_Make(PATH_SNAPSHOT, int(n), "png");
        if (!name)
            return nullptr;
        // A name that opens for reading counts as taken. The last number used is tried again
        // first, so a picture deleted since then has its number reused.
        FILE *existing = hostServices.Driver_OpenFile(name, "rb");
        if (!existing)
            break;
        std::fclose(existing);
        if (n >= SNAPSHOT_LAST_NUMBER)
            break;                           // the last number is overwritten
        n++;
    }
    *number = n;
    return name;
}

static int Snapshot_Write(FILE *stream, int firstLine, int lines, uint8_t *rows,
                          uint8_t *packed, uLongf packedSize)
{
    static const uint8_t SIGNATURE[8] = { 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A };
    if (std::fwrite(SIGNATURE, 1, 8, stream) != 8)
        return 0;

    uint8_t header[13];
    Png_PutBe32(header, 256);
    Png_PutBe32(header + 4, uint32_t(lines));
    header[8] = 8;                           // bits per index
    header[9] = 3;                           // paletted
    header[10] = header[11] = header[12] = 0;
    if (!Png_WriteChunk(stream, 13, "IHDR", header))
        return 0;

    uint8_t palette[768];
    for (int i = 0; i < 256; i++)
        hostServices.Display_GetPaletteEntry(uint8_t(i), &palette[i * 3], &palette[i * 3 + 1],
                                             &palette[i * 3 + 2]);
    if (!Png_WriteChunk(stream, 768, "PLTE", palette))
        return 0;

    for (int line = 0; line < lines; line++) {
        // Each row takes 257 bytes: the filter byte and 256 palette indices.
        uint8_t *row = rows + line * 257;
        row[0] = 0;                          // filter: none
        std::memcpy(row + 1, FrameBuffer + (firstLine + line) * FRAME_STRIDE, 256);
    }
    // packedSize goes in as the room in packed and comes back as the compressed length, which is
    // what the IDAT chunk must be given.
    if (compress(packed, &packedSize, rows, uLong(lines) * 257) != Z_OK)
        return 0;
    if (!Png_WriteChunk(stream, uint32_t(packedSize), "IDAT", packed))
        return 0;
    return Png_WriteChunk(stream, 0, "IEND", nullptr);
}

int Video_SaveSnapshot(void)
{
    if (!FrameBuffer)
        return 0;
    int firstLine = 0, lastLine = 0;
    Core_GetRenderedLines(&firstLine, &lastLine);
    // The driver's range is clamped to the picture, so the row copies stay inside those lines.
    if (firstLine < 0)
        firstLine = 0;
    if (lastLine > FRAME_PICTURE_ROWS - 1)
        lastLine = FRAME_PICTURE_ROWS - 1;
    int lines = lastLine - firstLine + 1;
    if (lines <= 0)
        return 0;

    // Incompressible data grows slightly under zlib, so each 257-byte row gets 263 bytes, plus 12
    // overall. For 224 rows that is 58924 bytes for 57568 of input.
    uLongf packedSize = uLongf(lines) * 263 + 12;
    uint8_t *packed = static_cast<uint8_t *>(Mem_Alloc(uint32_t(packedSize)));
    if (!packed)
        return 0;
    uint32_t number = 0;
    char *name = Snapshot_NextName(&number);
    if (!name) {
        Mem_Free(packed);
        return 0;
    }
    // Recorded before the file is written. If the save fails on a free number, no file takes that
    // name and the next call finds it free again.
    snapshotLastNumber = number;

    int ok = 0;
    uint8_t *rows = static_cast<uint8_t *>(Mem_Alloc(uint32_t(lines) * 257));
    SafeFile *out = rows ? SafeFile_Begin(name) : nullptr;
    if (out) {
        if (Snapshot_Write(SafeFile_Stream(out), firstLine, lines, rows, packed, packedSize))
            ok = SafeFile_Commit(out);
        else
            SafeFile_Abort(out);
    }
    Mem_Free(rows);
    Mem_Free(packed);
    Mem_Free(name);
    // One is added so that picture 0 returns 1 and stays distinct from the 0 of a failure.
    return ok ? int(number) + 1 : 0;
}
