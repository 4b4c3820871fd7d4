#pragma once
// Stored pictures of blitter output. A case's output bytes are compared with the MD5 in
// its test table, and the picture they show (decoded through the case's pixel format)
// with tests/frontend/common/data/<name>.png, which a reviewer can look at. On a mismatch the
// picture drawn is written to <build>/golden/<name>.png. With TOLV_UPDATE_GOLDEN=1 in the
// environment the stored picture is rewritten and the new hash printed.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

#include <gtest/gtest.h>

#include "core/files/md5.h"

inline std::string BlitGolden_Md5(const uint8_t *data, size_t size)
{
    Md5Context context;
    uint8_t digest[16];
    Md5_Init(&context);
    Md5_Update(&context, data, (uint32_t)size);
    Md5_Final(&context, digest);
    static const char Hex[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : digest) {
        text += Hex[b >> 4];
        text += Hex[b & 15];
    }
    return text;
}

inline void BlitGolden_PutU32(std::string &out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += (char)(v >> shift & 0xFF);
}

inline void BlitGolden_PutChunk(std::string &out, const char *type, const std::string &data)
{
    BlitGolden_PutU32(out, (uint32_t)data.size());
    std::string body = std::string(type, 4) + data;
    out += body;
    BlitGolden_PutU32(out, (uint32_t)crc32(0, (const Bytef *)body.data(), (uInt)body.size()));
}

// A w x h RGB PNG (rgb holds w * h * 3 bytes), rows unfiltered, one IDAT chunk.
inline std::string BlitGolden_EncodePng(const std::string &rgb, int w, int h)
{
    std::string raw;
    for (int y = 0; y < h; y++) {
        raw += '\0';
        raw += rgb.substr((size_t)y * w * 3, (size_t)w * 3);
    }
    uLongf packedSize = compressBound((uLong)raw.size());
    std::string packed(packedSize, '\0');
    compress2((Bytef *)&packed[0], &packedSize, (const Bytef *)raw.data(), (uLong)raw.size(), 9);
    packed.resize(packedSize);
    std::string header;
    BlitGolden_PutU32(header, (uint32_t)w);
    BlitGolden_PutU32(header, (uint32_t)h);
    header += std::string("\x08\x02\x00\x00\x00", 5);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    BlitGolden_PutChunk(png, "IHDR", header);
    BlitGolden_PutChunk(png, "IDAT", packed);
    BlitGolden_PutChunk(png, "IEND", "");
    return png;
}

inline std::string BlitGolden_ReadFile(const std::string &path)
{
    std::string data;
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return data;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        data.append(buffer, n);
    std::fclose(file);
    return data;
}

inline bool BlitGolden_WriteFile(const std::string &path, const std::string &data)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    return std::fclose(file) == 0 && ok;
}

// Checks the output's hash and its picture (w x h pixels as RGB) against the stored ones.
inline void BlitGolden_Check(const std::string &name, const std::string &expectedMd5,
                             const uint8_t *output, size_t outputSize, const std::string &rgb,
                             int w, int h)
{
    std::string png = BlitGolden_EncodePng(rgb, w, h);
    std::string stored = std::string(TOLV_SOURCE_DIR) + "/tests/frontend/common/data/" + name + ".png";
    std::string md5 = BlitGolden_Md5(output, outputSize);
    const char *update = std::getenv("TOLV_UPDATE_GOLDEN");
    if (update && update[0] == '1') {
        BlitGolden_WriteFile(stored, png);
        std::printf("golden %s: %s\n", name.c_str(), md5.c_str());
        return;
    }
    bool same = md5 == expectedMd5 && BlitGolden_ReadFile(stored) == png;
    if (!same) {
        std::string dir = std::string(TOLV_BINARY_DIR) + "/golden";
        mkdir(dir.c_str(), 0755);
        BlitGolden_WriteFile(dir + "/" + name + ".png", png);
    }
    EXPECT_EQ(md5, expectedMd5) << name << ": output differs (picture drawn in "
                                << TOLV_BINARY_DIR << "/golden/" << name << ".png)";
    EXPECT_EQ(BlitGolden_ReadFile(stored), png) << name << ": picture differs from " << stored;
}
