#pragma once
// Stored pictures of the overlays. A case draws into a known frame and compares the result
// twice: with the MD5 of its 256 x 240 palette indices (kept in the test table), and with
// the picture in tests/core/ppu/data/<name>.png, which shows the frame through the default
// palette so that a reviewer can look at it. On a mismatch the picture drawn is written to
// <build>/golden/<name>.png. With TOLV_UPDATE_GOLDEN=1 in the environment the stored
// picture is rewritten and the new hash printed (then paste it into the table).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include "core/files/md5.h"
#include "core/ppu/palette.h"
#include "core/ppu/video.h"
#include "support/testroms.h"

// A frame every overlay shows against: diagonal bands of all 64 console colours in the
// plain block, with rows 240-255 set to a sentinel the overlays must never touch.
inline void Golden_FillKnownFrame(uint8_t *frame)
{
    for (int y = 0; y < FRAME_ROWS; y++)
        for (int x = 0; x < FRAME_STRIDE; x++)
            frame[y * FRAME_STRIDE + x] =
                y < FRAME_PICTURE_ROWS ? static_cast<uint8_t>(0x80 | (((x >> 3) + (y >> 3)) & 0x3F))
                                       : 0x3C;
}

inline bool Golden_SpareRowsUntouched(const uint8_t *frame)
{
    for (int i = FRAME_PICTURE_ROWS * FRAME_STRIDE; i < FRAME_BYTES; i++)
        if (frame[i] != 0x3C)
            return false;
    return true;
}

inline std::string Golden_FrameHash(const uint8_t *frame)
{
    Md5Context context;
    uint8_t digest[16];
    Md5_Init(&context);
    Md5_Update(&context, frame, FRAME_PICTURE_ROWS * FRAME_STRIDE);
    Md5_Final(&context, digest);
    static const char Hex[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : digest) {
        text += Hex[b >> 4];
        text += Hex[b & 15];
    }
    return text;
}

// The picture's RGB bytes, host indices shown through the interface colours, the default
// palette and its full-emphasis block (the partial-emphasis block as plain).
inline std::string Golden_FrameRgb(const uint8_t *frame)
{
    std::string rgb;
    for (int i = 0; i < FRAME_PICTURE_ROWS * FRAME_STRIDE; i++) {
        uint8_t index = frame[i];
        PaletteColor c = {0, 0, 0};
        if (index < PALETTE_INTERFACE_COLORS) {
            c = PaletteInterfaceColors[index];
        } else if (index >= 0x40) {
            c = PaletteDefault[index & 0x3F];
            if (index >= 0xC0) {
                c.r = static_cast<uint8_t>(c.r * 24576 >> 15);
                c.g = static_cast<uint8_t>(c.g * 24576 >> 15);
                c.b = static_cast<uint8_t>(c.b * 24576 >> 15);
            }
        }
        rgb += static_cast<char>(c.r);
        rgb += static_cast<char>(c.g);
        rgb += static_cast<char>(c.b);
    }
    return rgb;
}

inline void Golden_PutU32(std::string &out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>(v >> shift & 0xFF);
}

inline uint32_t Golden_GetU32(const std::string &in, size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; i++)
        v = v << 8 | static_cast<uint8_t>(in[at + i]);
    return v;
}

inline void Golden_PutChunk(std::string &out, const char *type, const std::string &data)
{
    Golden_PutU32(out, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    Golden_PutU32(out, static_cast<uint32_t>(
                           crc32(0, reinterpret_cast<const Bytef *>(body.data()),
                                 static_cast<uInt>(body.size()))));
}

// A 256 x 240 RGB PNG, rows unfiltered, in one IDAT chunk.
inline std::string Golden_EncodePng(const std::string &rgb)
{
    std::string raw;
    for (int y = 0; y < FRAME_PICTURE_ROWS; y++) {
        raw += '\0';
        raw += rgb.substr(static_cast<size_t>(y) * 768, 768);
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    compress2(reinterpret_cast<Bytef *>(&packed[0]), &packedSize,
              reinterpret_cast<const Bytef *>(raw.data()), static_cast<uLong>(raw.size()), 9);
    packed.resize(packedSize);
    std::string header;
    Golden_PutU32(header, 256);
    Golden_PutU32(header, 240);
    header += std::string("\x08\x02\x00\x00\x00", 5);
    std::string png = "\x89PNG\r\n\x1a\n";
    Golden_PutChunk(png, "IHDR", header);
    Golden_PutChunk(png, "IDAT", packed);
    Golden_PutChunk(png, "IEND", "");
    return png;
}

// The RGB bytes of a PNG written by Golden_EncodePng; "" for anything else.
inline std::string Golden_DecodePng(const std::string &png)
{
    std::string packed;
    for (size_t at = 8; at + 12 <= png.size();) {
        uint32_t length = Golden_GetU32(png, at);
        if (at + 12 + length > png.size())
            return "";
        if (png.compare(at + 4, 4, "IDAT") == 0)
            packed += png.substr(at + 8, length);
        at += 12 + length;
    }
    std::string raw(FRAME_PICTURE_ROWS * 769, '\0');
    uLongf rawSize = static_cast<uLongf>(raw.size());
    if (uncompress(reinterpret_cast<Bytef *>(&raw[0]), &rawSize,
                   reinterpret_cast<const Bytef *>(packed.data()),
                   static_cast<uLong>(packed.size())) != Z_OK ||
        rawSize != raw.size())
        return "";
    std::string rgb;
    for (int y = 0; y < FRAME_PICTURE_ROWS; y++) {
        if (raw[static_cast<size_t>(y) * 769] != 0)
            return "";
        rgb += raw.substr(static_cast<size_t>(y) * 769 + 1, 768);
    }
    return rgb;
}

inline bool Golden_WriteFile(const std::string &path, const std::string &data)
{
    FILE *file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = fwrite(data.data(), 1, data.size(), file) == data.size();
    return fclose(file) == 0 && ok;
}

inline void Golden_Check(const std::string &name, const uint8_t *frame, const char *expectedHash)
{
    std::string stored = std::string(TOLV_SOURCE_DIR) + "/tests/core/ppu/data/" + name + ".png";
    std::string picture = Golden_FrameRgb(frame);
    std::string hash = Golden_FrameHash(frame);
    const char *update = getenv("TOLV_UPDATE_GOLDEN");
    if (update && *update == '1') {
        ASSERT_TRUE(Golden_WriteFile(stored, Golden_EncodePng(picture))) << stored;
        printf("golden %s: %s\n", name.c_str(), hash.c_str());
        return;
    }
    std::string storedFile;
    bool havePicture = Test_ReadFile(stored, &storedFile);
    std::string expectedPicture = Golden_DecodePng(storedFile);
    bool same = hash == expectedHash && picture == expectedPicture;
    if (!same) {
        std::string dir = std::string(TOLV_BINARY_DIR) + "/golden";
        mkdir(dir.c_str(), 0755);
        Golden_WriteFile(dir + "/" + name + ".png", Golden_EncodePng(picture));
    }
    EXPECT_EQ(hash, expectedHash) << name << ": picture drawn is in <build>/golden/";
    EXPECT_TRUE(havePicture) << stored << " is missing";
    EXPECT_TRUE(picture == expectedPicture) << name << " differs from " << stored;
}
