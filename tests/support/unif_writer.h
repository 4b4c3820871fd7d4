#pragma once
// Building UNIF images for the tests: a 32-byte header and a list of chunks (4-byte ID,
// little-endian 32-bit length, data), written exactly as given, so a test can also write
// lengths that lie, cut-off chunks or repeated ones. UnifWriter_FromInes turns an iNES
// image (a homebrew game, a fixture) into the UNIF image of the same game.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct UnifChunk {
    std::string id;                          // 4 characters (more are cut, fewer padded 0)
    std::vector<uint8_t> data;
    int64_t length = -1;                     // -1: the data's size; else written as is
};

inline void UnifWriter_PutLe32(std::vector<uint8_t> *out, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        out->push_back(uint8_t(value >> (8 * i)));
}

inline UnifChunk UnifWriter_Chunk(const std::string &id, const std::vector<uint8_t> &data)
{
    UnifChunk chunk;
    chunk.id = id;
    chunk.data = data;
    return chunk;
}
inline UnifChunk UnifWriter_Text(const std::string &id, const std::string &text, bool zero)
{
    std::vector<uint8_t> data(text.begin(), text.end());
    if (zero)
        data.push_back(0);
    return UnifWriter_Chunk(id, data);
}
inline UnifChunk UnifWriter_Byte(const std::string &id, uint8_t value)
{
    return UnifWriter_Chunk(id, {value});
}

inline std::vector<uint8_t> UnifWriter_Image(const std::vector<UnifChunk> &chunks,
                                             uint32_t revision = 7)
{
    std::vector<uint8_t> image = {'U', 'N', 'I', 'F'};
    UnifWriter_PutLe32(&image, revision);
    image.resize(32, 0);
    for (const UnifChunk &chunk : chunks) {
        for (size_t i = 0; i < 4; i++)
            image.push_back(i < chunk.id.size() ? uint8_t(chunk.id[i]) : 0);
        UnifWriter_PutLe32(&image, chunk.length < 0 ? uint32_t(chunk.data.size())
                                                    : uint32_t(chunk.length));
        image.insert(image.end(), chunk.data.begin(), chunk.data.end());
    }
    return image;
}

// The chunks of an iNES image: "MAPR" with the board name, "PRG0", "CHR0" (when the image
// has CHR ROM), "MIRR" from the header (vertical, horizontal or four-screen), "BATR" when
// the header has the battery bit. mirroring >= 0 is written in place of the header's (5:
// the board's mapper chip sets it, as the iNES loader leaves it to MMC1 and MMC3 boards).
// No trainer support (the homebrew games have none).
inline std::vector<UnifChunk> UnifWriter_ChunksFromInes(const std::vector<uint8_t> &ines,
                                                        const std::string &board,
                                                        int mirroring = -1)
{
    std::vector<UnifChunk> chunks;
    if (ines.size() < 16 || std::memcmp(ines.data(), "NES\x1A", 4) != 0)
        return chunks;
    size_t prg = size_t(ines[4] ? ines[4] : 256) * 16384, chr = size_t(ines[5]) * 8192;
    size_t start = 16 + ((ines[6] & 4) ? 512 : 0);
    auto slice = [&](size_t from, size_t size) {
        std::vector<uint8_t> out(size, 0xFF);
        for (size_t i = 0; i < size && from + i < ines.size(); i++)
            out[i] = ines[from + i];
        return out;
    };
    chunks.push_back(UnifWriter_Text("MAPR", board, true));
    chunks.push_back(UnifWriter_Chunk("PRG0", slice(start, prg)));
    if (chr)
        chunks.push_back(UnifWriter_Chunk("CHR0", slice(start + prg, chr)));
    chunks.push_back(UnifWriter_Byte(
        "MIRR", mirroring >= 0 ? uint8_t(mirroring) : (ines[6] & 8) ? 4 : (ines[6] & 1)));
    if (ines[6] & 2)
        chunks.push_back(UnifWriter_Byte("BATR", 0));
    return chunks;
}

inline std::vector<uint8_t> UnifWriter_FromInes(const std::vector<uint8_t> &ines,
                                                const std::string &board, int mirroring = -1)
{
    return UnifWriter_Image(UnifWriter_ChunksFromInes(ines, board, mirroring));
}
