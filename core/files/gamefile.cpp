#include "core/files/gamefile.h"

#include <cerrno>
#include <cstring>
#include <strings.h>
#include <unistd.h>

#include <unzip.h>
#include <zlib.h>

#include "core/files/bytes.h"
#include "core/driver.h"
#include "core/host.h"

// ---------------------------------------------------------------------------------------
// minizip reads the archive through the host's file-open service.

static voidpf ZCALLBACK Zip_OpenFile(voidpf opaque, const void *filename, int mode)
{
    (void)opaque;
    if (!filename || (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ)
        return nullptr;
    return hostServices.Driver_OpenFile((const char *)filename, "rb");
}

static uLong ZCALLBACK Zip_ReadFile(voidpf opaque, voidpf stream, void *buf, uLong size)
{
    (void)opaque;
    return (uLong)std::fread(buf, 1, size, (FILE *)stream);
}

static uLong ZCALLBACK Zip_WriteFile(voidpf opaque, voidpf stream, const void *buf, uLong size)
{
    (void)opaque;
    (void)stream;
    (void)buf;
    (void)size;
    return 0;                                // archives are only read
}

static ZPOS64_T ZCALLBACK Zip_TellFile(voidpf opaque, voidpf stream)
{
    (void)opaque;
    off_t position = ftello((FILE *)stream);
    return position < 0 ? (ZPOS64_T)-1 : (ZPOS64_T)position;
}

static long ZCALLBACK Zip_SeekFile(voidpf opaque, voidpf stream, ZPOS64_T offset, int origin)
{
    (void)opaque;
    int whence;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: whence = SEEK_SET; break;
    case ZLIB_FILEFUNC_SEEK_CUR: whence = SEEK_CUR; break;
    case ZLIB_FILEFUNC_SEEK_END: whence = SEEK_END; break;
    default: return -1;
    }
    return fseeko((FILE *)stream, (off_t)offset, whence) == 0 ? 0 : -1;
}

static int ZCALLBACK Zip_CloseFile(voidpf opaque, voidpf stream)
{
    (void)opaque;
    return std::fclose((FILE *)stream);
}

static int ZCALLBACK Zip_TestError(voidpf opaque, voidpf stream)
{
    (void)opaque;
    return std::ferror((FILE *)stream);
}

static unzFile Zip_Open(const char *path)
{
    zlib_filefunc64_def functions = {};
    functions.zopen64_file = Zip_OpenFile;
    functions.zread_file = Zip_ReadFile;
    functions.zwrite_file = Zip_WriteFile;
    functions.ztell64_file = Zip_TellFile;
    functions.zseek64_file = Zip_SeekFile;
    functions.zclose_file = Zip_CloseFile;
    functions.zerror_file = Zip_TestError;
    return unzOpen2_64(path, &functions);
}

// ---------------------------------------------------------------------------------------
// Memory buffers.

void MemBuffer_Free(MemBuffer *buffer)
{
    if (!buffer)
        return;
    Mem_Free(buffer->data);
    Mem_Free(buffer);
}

static MemBuffer *MemBuffer_New(uint32_t capacity)
{
    MemBuffer *buffer = (MemBuffer *)Mem_Alloc(sizeof(MemBuffer));
    if (!buffer)
        return nullptr;
    buffer->data = (uint8_t *)Mem_Alloc(capacity);
    if (!buffer->data) {
        Mem_Free(buffer);
        return nullptr;
    }
    buffer->size = 0;
    buffer->position = 0;
    buffer->capacity = capacity;
    return buffer;
}

// Makes room for at least `needed` bytes (never more than the image cap), doubling so
// that a stream read in pieces costs linear time. 0 when the memory is not there.
static int MemBuffer_Reserve(MemBuffer *buffer, uint32_t needed)
{
    if (needed <= buffer->capacity)
        return 1;
    if (needed > GAMEFILE_MAX_IMAGE)
        return 0;
    uint64_t capacity = buffer->capacity ? buffer->capacity : 1;
    while (capacity < needed)
        capacity *= 2;
    if (capacity > GAMEFILE_MAX_IMAGE)
        capacity = GAMEFILE_MAX_IMAGE;
    uint8_t *data = (uint8_t *)Mem_Alloc((uint32_t)capacity);
    if (!data)
        return 0;
    if (buffer->size)
        std::memcpy(data, buffer->data, buffer->size);
    Mem_Free(buffer->data);
    buffer->data = data;
    buffer->capacity = (uint32_t)capacity;
    return 1;
}

// Reads up to length bytes: the count, 0 at the end, -1 on an error of the stream.
typedef long (*StreamReader)(void *stream, uint8_t *dest, uint32_t length);

static long MemBuffer_ReadPlain(void *stream, uint8_t *dest, uint32_t length)
{
    size_t got = std::fread(dest, 1, length, (FILE *)stream);
    if (got == 0 && std::ferror((FILE *)stream))
        return -1;
    return (long)got;
}

static long MemBuffer_ReadGzip(void *stream, uint8_t *dest, uint32_t length)
{
    int got = gzread((gzFile)stream, dest, length);
    int error = Z_OK;
    gzerror((gzFile)stream, &error);
    // A truncated stream delivers what it had and then sets Z_BUF_ERROR ("unexpected end
    // of file"); a bad check value sets Z_DATA_ERROR. Both are damage, not an end.
    if (got < 0 || error != Z_OK)
        return -1;
    return got;
}

static long MemBuffer_ReadZip(void *stream, uint8_t *dest, uint32_t length)
{
    int got = unzReadCurrentFile((unzFile)stream, dest, length);
    return got < 0 ? -1 : got;
}

// Reads the stream to its end into a buffer first sized by the hint. The size is what
// the stream delivered; more than the image cap fails.
static MemBuffer *MemBuffer_ReadAll(void *stream, StreamReader reader, uint64_t hint,
                                    const char *what)
{
    const uint32_t CHUNK = 64 * 1024;
    uint32_t capacity = hint == 0 ? CHUNK : hint > GAMEFILE_MAX_IMAGE ? GAMEFILE_MAX_IMAGE
                                                                      : (uint32_t)hint;
    MemBuffer *buffer = MemBuffer_New(capacity);
    if (!buffer)
        return nullptr;
    for (;;) {
        if (buffer->size == buffer->capacity) {
            if (buffer->size == GAMEFILE_MAX_IMAGE) {
                uint8_t probe;
                long more = reader(stream, &probe, 1);
                if (more == 0)
                    break;
                if (more < 0)
                    Core_Message(" The %s data is damaged.\n", what);
                else
                    Core_Message(" The %s data is larger than %u bytes.\n", what,
                                 GAMEFILE_MAX_IMAGE);
                MemBuffer_Free(buffer);
                return nullptr;
            }
            if (!MemBuffer_Reserve(buffer, buffer->size + 1)) {
                MemBuffer_Free(buffer);
                return nullptr;
            }
        }
        uint32_t room = buffer->capacity - buffer->size;
        long got = reader(stream, buffer->data + buffer->size, room < CHUNK ? room : CHUNK);
        if (got < 0) {
            Core_Message(" The %s data is damaged.\n", what);
            MemBuffer_Free(buffer);
            return nullptr;
        }
        if (got == 0)
            break;
        buffer->size += (uint32_t)got;
    }
    return buffer;
}

MemBuffer *MemBuffer_Load(void *stream, int32_t kind)
{
    if (!stream)
        return nullptr;
    MemBuffer *buffer = nullptr;
    if (kind == GAMEFILE_PLAIN) {
        FILE *file = (FILE *)stream;
        uint64_t hint = 0;
        off_t start = ftello(file);
        if (start >= 0 && fseeko(file, 0, SEEK_END) == 0) {
            off_t end = ftello(file);
            if (end > start)
                hint = (uint64_t)(end - start);
            fseeko(file, start, SEEK_SET);
        }
        buffer = MemBuffer_ReadAll(file, MemBuffer_ReadPlain, hint, "file");
        std::fclose(file);
    } else if (kind == GAMEFILE_GZIP) {
        gzFile gz = (gzFile)stream;
        buffer = MemBuffer_ReadAll(gz, MemBuffer_ReadGzip, 0, "gzip");
        gzclose(gz);
    } else if (kind == GAMEFILE_ZIP_MEMORY) {
        unzFile zip = (unzFile)stream;
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK) {
            // The declared size is only a hint for the first allocation, and a small one:
            // a header can lie, and the buffer grows with what really arrives.
            uint64_t hint = info.uncompressed_size < (1u << 20) ? info.uncompressed_size
                                                                : (1u << 20);
            buffer = MemBuffer_ReadAll(zip, MemBuffer_ReadZip, hint, "zip");
            if (buffer && Crc32_Calc(0, buffer->data, buffer->size) != (uint32_t)info.crc) {
                Core_Message(" The zip member is damaged (CRC error).\n");
                MemBuffer_Free(buffer);
                buffer = nullptr;
            }
        }
        unzCloseCurrentFile(zip);
        unzClose(zip);
    }
    return buffer;
}

// ---------------------------------------------------------------------------------------
// IPS patches.

// Grows the buffer to end bytes, zeroing the new ones. 0 past the image cap or without
// memory.
static int Ips_Grow(MemBuffer *buffer, uint32_t end)
{
    if (end <= buffer->size)
        return 1;
    if (!MemBuffer_Reserve(buffer, end))
        return 0;
    std::memset(buffer->data + buffer->size, 0, end - buffer->size);
    buffer->size = end;
    return 1;
}

void Ips_Apply(FILE *patchStream, MemBuffer *buffer)
{
    if (!patchStream)
        return;
    if (!buffer) {
        std::fclose(patchStream);
        return;
    }
    Core_Message(" Applying IPS...\n");
    uint8_t header[5];
    if (std::fread(header, 1, 5, patchStream) != 5 || std::memcmp(header, "PATCH", 5) != 0) {
        std::fclose(patchStream);
        return;
    }
    for (int record = 0;; record++) {
        uint8_t head[3];
        if (std::fread(head, 1, 3, patchStream) != 3) {
            Core_Message(" Hard IPS end!\n");
            break;
        }
        if (std::memcmp(head, "EOF", 3) == 0) {
            Core_Message(" IPS EOF:  Did %d patches\n\n", record);
            break;
        }
        uint32_t offset = (uint32_t)head[0] << 16 | (uint32_t)head[1] << 8 | head[2];
        uint8_t lengthBytes[2];
        if (std::fread(lengthBytes, 1, 2, patchStream) != 2) {
            Core_Message(" IPS patch %d is cut short.\n", record);
            break;
        }
        uint32_t length = (uint32_t)lengthBytes[0] << 8 | lengthBytes[1];
        if (length != 0) {
            if (!Ips_Grow(buffer, offset + length)) {
                Core_Message("  Oops.  IPS patch %d(type normal) goes beyond end of file.  "
                             "Could not allocate memory.\n", record);
                break;
            }
            size_t got = std::fread(buffer->data + offset, 1, length, patchStream);
            if (got != length) {
                // The bytes the patch lacks keep what was there (zeros where it grew).
                Core_Message(" IPS patch %d is cut short.\n", record);
                break;
            }
        } else {
            uint8_t run[3];
            if (std::fread(run, 1, 3, patchStream) != 3) {
                Core_Message(" IPS patch %d is cut short.\n", record);
                break;
            }
            uint32_t count = (uint32_t)run[0] << 8 | run[1];
            // A run of count 0 writes nothing and does not grow the image.
            if (count && !Ips_Grow(buffer, offset + count)) {
                Core_Message("  Oops.  IPS patch %d(type RLE) goes beyond end of file.  "
                             "Could not allocate memory.\n", record);
                break;
            }
            if (count)
                std::memset(buffer->data + offset, run[2], count);
        }
    }
    std::fclose(patchStream);
}

// ---------------------------------------------------------------------------------------
// Opening.

static const char *const GAME_MEMBER_EXTENSIONS[] = { ".nes", ".fds", ".nsf", ".unf", ".nez" };

static int Zip_IsChosenMember(const char *name, const char *memberExt)
{
    size_t length = std::strlen(name);
    if (length > 3) {
        const char *last4 = name + length - 4;
        if (memberExt) {
            if (strcasecmp(last4, memberExt) == 0)
                return 1;
        } else {
            for (const char *ext : GAME_MEMBER_EXTENSIONS)
                if (strcasecmp(last4, ext) == 0)
                    return 1;
        }
    }
    return length > 4 && strcasecmp(name + length - 5, ".unif") == 0;
}

// Moves to the first member chosen by name: 1 when there is one, 0 when none is (the
// archive is then left anywhere), -1 when the archive has no member.
static int Zip_FindChosenMember(unzFile zip, const char *memberExt)
{
    if (unzGoToFirstFile(zip) != UNZ_OK)
        return -1;
    do {
        char name[512] = {};
        unz_file_info64 info;
        // Names are only compared, never used as paths; 511 characters are kept.
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name - 1, nullptr, 0, nullptr,
                                    0) != UNZ_OK)
            break;
        name[sizeof name - 1] = 0;
        if (Zip_IsChosenMember(name, memberExt))
            return 1;
    } while (unzGoToNextFile(zip) == UNZ_OK);
    return 0;
}

// The current member of an open archive read into memory; closes the archive.
static MemBuffer *Zip_LoadMember(unzFile zip)
{
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        Core_Message(" The zip member cannot be opened.\n");
        unzClose(zip);
        return nullptr;
    }
    return MemBuffer_Load(zip, GAMEFILE_ZIP_MEMORY);
}

// Whether the file starts as a game image does: "NES", "NESM", "FDS" with 0x1A, "UNIF",
// or a bare Disk System side ("*NINTENDO-HVC*" at offset 1). Some test programs carry
// their sources as a zip archive appended to the image; the image is the game.
static int GameFile_StartsAsGame(const char *path)
{
    FILE *stream = hostServices.Driver_OpenFile(path, "rb");
    if (!stream)
        return 0;
    uint8_t head[16] = {};
    size_t got = std::fread(head, 1, sizeof head, stream);
    std::fclose(stream);
    return (got >= 4 && std::memcmp(head, "NES\x1A", 4) == 0) ||
           (got >= 5 && std::memcmp(head, "NESM\x1A", 5) == 0) ||
           (got >= 4 && std::memcmp(head, "UNIF", 4) == 0) ||
           (got >= 4 && std::memcmp(head, "FDS\x1A", 4) == 0) ||
           (got >= 15 && std::memcmp(head + 1, "*NINTENDO-HVC*", 14) == 0);
}

// Opens a gzip stream on a duplicate of the stream's descriptor. The stream is closed in
// every case, before the duplicate is sought to 0 (closing a read stream may set the
// shared file offset to the stream's own position). Null when there is no descriptor or
// gzdopen refuses it.
static gzFile Gzip_OpenOnStream(FILE *stream, const char *mode)
{
    int fd = fileno(stream);
    int duplicate = fd >= 0 ? dup(fd) : -1;
    std::fclose(stream);
    if (duplicate < 0)
        return nullptr;
    if (lseek(duplicate, 0, SEEK_SET) != 0) {
        close(duplicate);
        return nullptr;
    }
    gzFile gz = gzdopen(duplicate, mode);
    if (!gz)
        close(duplicate);
    return gz;
}

GameFile *GameFile_Open(const char *path, const char *ipsPath, const char *mode,
                        const char *memberExt)
{
    if (!path || !mode)
        return nullptr;
    GameFile *file = (GameFile *)Mem_Alloc(sizeof(GameFile));
    if (!file)
        return nullptr;
    std::memset(file, 0, sizeof *file);

    FILE *patch = nullptr;
    if (std::strchr(mode, 'r') && ipsPath)
        patch = hostServices.Driver_OpenFile(ipsPath, "rb");

    unzFile zip = Zip_Open(path);
    if (zip) {
        // No member named as a game: the first is taken, unless the file itself is a
        // game image with the archive appended.
        int chosen = Zip_FindChosenMember(zip, memberExt);
        if (chosen <= 0 && GameFile_StartsAsGame(path)) {
            unzClose(zip);
            zip = nullptr;
        } else if (chosen < 0 || (chosen == 0 && unzGoToFirstFile(zip) != UNZ_OK)) {
            unzClose(zip);
            if (patch)
                std::fclose(patch);
            Mem_Free(file);
            return nullptr;
        }
    }
    if (zip) {
        file->memory = Zip_LoadMember(zip);
        if (!file->memory) {
            if (patch)
                std::fclose(patch);
            Mem_Free(file);
            return nullptr;
        }
        file->kind = GAMEFILE_ZIP_MEMORY;
        Ips_Apply(patch, file->memory);
        return file;
    }

    FILE *stream = hostServices.Driver_OpenFile(path, "rb");
    if (stream) {
        int b0 = std::fgetc(stream), b1 = std::fgetc(stream), b2 = std::fgetc(stream);
        // gzip, deflate. zlib reads the header only at the first read, so a header whose
        // reserved flag bits are set (no gzip data after all) is told here and the file
        // taken as plain, as one that gzdopen refuses.
        int flags = std::fgetc(stream);
        if (b0 == 0x1F && b1 == 0x8B && b2 == 0x08 && flags >= 0 && (flags & 0xE0) == 0) {
            gzFile gz = Gzip_OpenOnStream(stream, mode);
            stream = nullptr;
            if (gz) {
                if (!patch) {
                    file->gz = gz;
                    file->kind = GAMEFILE_GZIP;
                    return file;
                }
                file->memory = MemBuffer_Load(gz, GAMEFILE_GZIP);
                if (!file->memory) {
                    std::fclose(patch);
                    Mem_Free(file);
                    return nullptr;
                }
                file->kind = GAMEFILE_PATCHED_MEMORY;
                Ips_Apply(patch, file->memory);
                return file;
            }
        }
        if (stream)
            std::fclose(stream);
    }

    stream = hostServices.Driver_OpenFile(path, mode);
    if (!stream || std::fseek(stream, 0, SEEK_SET) != 0) {
        if (stream)
            std::fclose(stream);
        if (patch)
            std::fclose(patch);
        Mem_Free(file);
        return nullptr;
    }
    if (!patch) {
        file->stream = stream;
        file->kind = GAMEFILE_PLAIN;
        return file;
    }
    file->memory = MemBuffer_Load(stream, GAMEFILE_PLAIN);
    if (!file->memory) {
        std::fclose(patch);
        Mem_Free(file);
        return nullptr;
    }
    file->kind = GAMEFILE_PATCHED_MEMORY;
    Ips_Apply(patch, file->memory);
    return file;
}

// ---------------------------------------------------------------------------------------
// Operations.

static int GameFile_IsMemory(const GameFile *file)
{
    return file->kind == GAMEFILE_ZIP_MEMORY || file->kind == GAMEFILE_PATCHED_MEMORY;
}

// gzread takes an unsigned length: large requests go in pieces. Returns the bytes read.
static size_t Gzip_ReadBytes(gzFile gz, uint8_t *dest, size_t bytes)
{
    size_t total = 0;
    while (total < bytes) {
        size_t piece = bytes - total;
        if (piece > (1u << 30))
            piece = 1u << 30;
        int got = gzread(gz, dest + total, (unsigned)piece);
        if (got <= 0)
            break;
        total += (size_t)got;
    }
    return total;
}

size_t GameFile_Read(void *dst, size_t size, size_t count, GameFile *file)
{
    if (!file || !dst || size == 0 || count == 0)
        return 0;
    size_t bytes;
    int overflow = __builtin_mul_overflow(size, count, &bytes);
    switch (file->kind) {
    case GAMEFILE_PLAIN:
        return std::fread(dst, size, count, file->stream);
    case GAMEFILE_GZIP:
        if (overflow)
            bytes = SIZE_MAX;
        return Gzip_ReadBytes(file->gz, (uint8_t *)dst, bytes) / size;
    default: {
        MemBuffer *memory = file->memory;
        if (memory->position >= memory->size)
            return 0;
        uint32_t rest = memory->size - memory->position;
        if (!overflow && bytes <= rest) {
            std::memcpy(dst, memory->data + memory->position, bytes);
            memory->position += (uint32_t)bytes;
            return count;
        }
        std::memcpy(dst, memory->data + memory->position, rest);
        memory->position = memory->size;
        return rest / size;
    }
    }
}

size_t GameFile_Write(const void *data, size_t size, size_t count, GameFile *file)
{
    if (!file || !data || size == 0 || count == 0)
        return 0;
    if (file->kind == GAMEFILE_PLAIN)
        return std::fwrite(data, size, count, file->stream);
    if (file->kind == GAMEFILE_GZIP) {
        size_t bytes;
        if (__builtin_mul_overflow(size, count, &bytes) || bytes > (1u << 30))
            return 0;
        int put = gzwrite(file->gz, data, (unsigned)bytes);
        return put > 0 ? (size_t)put / size : 0;
    }
    return 0;
}

int GameFile_Seek(GameFile *file, long offset, int whence)
{
    if (!file)
        return -1;
    if (file->kind == GAMEFILE_PLAIN)
        return std::fseek(file->stream, offset, whence) == 0 ? 0 : -1;
    if (file->kind == GAMEFILE_GZIP)
        return gzseek(file->gz, offset, whence) >= 0 ? 0 : -1;
    MemBuffer *memory = file->memory;
    int64_t target;
    switch (whence) {
    case SEEK_SET:
        // Seeking to exactly the end fails here, as the loaders expect.
        if (offset < 0 || (uint64_t)offset >= memory->size)
            return -1;
        memory->position = (uint32_t)offset;
        return 0;
    case SEEK_CUR:
        target = (int64_t)memory->position + offset;
        break;
    case SEEK_END:
        target = (int64_t)memory->size + offset;
        break;
    default:
        return -1;
    }
    if (target < 0 || target > (int64_t)memory->size)
        return -1;
    memory->position = (uint32_t)target;
    return 0;
}

long GameFile_Tell(GameFile *file)
{
    if (!file)
        return -1;
    if (file->kind == GAMEFILE_PLAIN)
        return std::ftell(file->stream);
    if (file->kind == GAMEFILE_GZIP)
        return (long)gztell(file->gz);
    return (long)file->memory->position;
}

void GameFile_Rewind(GameFile *file)
{
    if (!file)
        return;
    if (file->kind == GAMEFILE_PLAIN)
        std::fseek(file->stream, 0, SEEK_SET);
    else if (file->kind == GAMEFILE_GZIP) {
        gzclearerr(file->gz);                // the next loader starts afresh after damage
        gzrewind(file->gz);
    } else
        file->memory->position = 0;
}

// n bytes for the little-endian readers: 1 when all arrived.
static int GameFile_ReadExact(GameFile *file, uint8_t *bytes, uint32_t n)
{
    if (file->kind == GAMEFILE_PLAIN)
        return std::fread(bytes, 1, n, file->stream) == n;
    if (file->kind == GAMEFILE_GZIP)
        return gzread(file->gz, bytes, n) == (int)n;
    MemBuffer *memory = file->memory;
    if ((uint64_t)memory->position + n > memory->size)
        return 0;
    std::memcpy(bytes, memory->data + memory->position, n);
    memory->position += n;
    return 1;
}

int GameFile_ReadLe16(uint16_t *out, GameFile *file)
{
    uint8_t bytes[2];
    if (!file || !out || !GameFile_ReadExact(file, bytes, 2))
        return 0;
    *out = (uint16_t)(bytes[0] | bytes[1] << 8);
    return 1;
}

int GameFile_ReadLe32(uint32_t *out, GameFile *file)
{
    if (!file || !out)
        return 0;
    if (file->kind == GAMEFILE_PLAIN)
        return File_ReadLe32(out, file->stream);
    uint8_t bytes[4];
    if (!GameFile_ReadExact(file, bytes, 4))
        return 0;
    *out = Mem_ReadLe32(bytes);
    return 1;
}

int GameFile_GetByte(GameFile *file)
{
    if (!file)
        return -1;
    if (file->kind == GAMEFILE_PLAIN)
        return std::fgetc(file->stream);
    if (file->kind == GAMEFILE_GZIP)
        return gzgetc(file->gz);
    MemBuffer *memory = file->memory;
    if (memory->position >= memory->size)
        return -1;
    return memory->data[memory->position++];
}

long GameFile_Size(GameFile *file)
{
    if (!file)
        return -1;
    if (file->kind == GAMEFILE_PLAIN) {
        long position = std::ftell(file->stream);
        if (position < 0 || std::fseek(file->stream, 0, SEEK_END) != 0)
            return -1;
        long size = std::ftell(file->stream);
        std::fseek(file->stream, position, SEEK_SET);
        return size;
    }
    if (file->kind == GAMEFILE_GZIP) {
        // Counted by decompressing; a stream bigger than any image stops the count.
        z_off_t position = gztell(file->gz);
        gzclearerr(file->gz);
        if (position < 0 || gzrewind(file->gz) != 0)
            return -1;
        uint8_t scratch[16 * 1024];
        long size = 0;
        while (size <= (long)GAMEFILE_MAX_IMAGE) {
            int got = gzread(file->gz, scratch, sizeof scratch);
            if (got <= 0)
                break;
            size += got;
        }
        // A damaged stream leaves an error that gzrewind and gzseek refuse to pass.
        gzclearerr(file->gz);
        gzrewind(file->gz);
        if (position > 0)
            gzseek(file->gz, position, SEEK_SET);
        return size;
    }
    return (long)file->memory->size;
}

int GameFile_IsZip(GameFile *file)
{
    return file && file->kind == GAMEFILE_ZIP_MEMORY;
}

int GameFile_Close(GameFile *file)
{
    if (!file)
        return 0;
    if (file->kind == GAMEFILE_PLAIN)
        std::fclose(file->stream);
    else if (file->kind == GAMEFILE_GZIP)
        gzclose(file->gz);
    else if (GameFile_IsMemory(file))
        MemBuffer_Free(file->memory);
    Mem_Free(file);
    return 1;
}
