#pragma once
// Disk System images for the tests and the fuzz target: sides of 65,500 bytes holding
// the blocks as the drive delivers them (no gaps, no CRC bytes): the disk info block,
// the file count, then each file's header block and data block.

#include <cstdint>
#include <cstring>
#include <vector>

struct FdsTestFile {
    uint8_t id;                              // $80: the BIOS stand-in runs it as a program
    const char *name;                        // 8 characters
    uint16_t load;                           // load address
    std::vector<uint8_t> data;
};

constexpr size_t FDS_TEST_SIDE = 65500;
constexpr size_t FDS_TEST_INFO_BLOCK = 56;   // block 1 with its code

// One side with the files in order; the rest of the side is zeros.
inline std::vector<uint8_t> FdsTest_Side(const std::vector<FdsTestFile> &files)
{
    std::vector<uint8_t> side(FDS_TEST_SIDE, 0);
    size_t at = 0;
    side[at] = 0x01;
    std::memcpy(&side[at + 1], "*NINTENDO-HVC*", 14);
    std::memcpy(&side[at + 16], "TST ", 4);
    at += FDS_TEST_INFO_BLOCK;
    side[at++] = 0x02;
    side[at++] = uint8_t(files.size());
    for (size_t n = 0; n < files.size(); n++) {
        const FdsTestFile &file = files[n];
        side[at] = 0x03;
        side[at + 1] = uint8_t(n);
        side[at + 2] = file.id;
        std::memcpy(&side[at + 3], file.name, 8);
        side[at + 11] = uint8_t(file.load);
        side[at + 12] = uint8_t(file.load >> 8);
        side[at + 13] = uint8_t(file.data.size());
        side[at + 14] = uint8_t(file.data.size() >> 8);
        side[at + 15] = 0;                   // program data
        at += 16;
        side[at++] = 0x04;
        std::memcpy(&side[at], file.data.data(), file.data.size());
        at += file.data.size();
    }
    return side;
}

// A blank side B: the disk info block only.
inline std::vector<uint8_t> FdsTest_BlankSide(void)
{
    return FdsTest_Side({});
}

// The sides one after another, after a 16-byte "FDS\x1A" header naming headerSides
// sides (-1: the real count) when header is set.
inline std::vector<uint8_t> FdsTest_Image(const std::vector<std::vector<uint8_t>> &sides,
                                          bool header, int headerSides = -1)
{
    std::vector<uint8_t> image;
    if (header) {
        image = {'F', 'D', 'S', 0x1A,
                 uint8_t(headerSides < 0 ? int(sides.size()) : headerSides),
                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    }
    for (const std::vector<uint8_t> &side : sides)
        image.insert(image.end(), side.begin(), side.end());
    return image;
}

// The data file the drive test reads: 256 bytes i * 7 + 3, loaded at $7000.
inline FdsTestFile FdsTest_DataFile(void)
{
    FdsTestFile file{0x00, "TESTDATA", 0x7000, std::vector<uint8_t>(256)};
    for (size_t i = 0; i < file.data.size(); i++)
        file.data[i] = uint8_t(i * 7 + 3);
    return file;
}
