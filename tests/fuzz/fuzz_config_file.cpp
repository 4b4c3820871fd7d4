// Config_Load on a configuration file of any bytes (the entry point lives beside the
// reader, in frontend/common/config_file.cpp, which this program compiles in: the fuzz
// programs link the console core only).

#include <string>

#include "frontend/common/config_file.cpp"
#include "fuzz/fuzz.h"

static void ConfigFile_AddRecord(std::vector<uint8_t> *file, const std::string &key,
                                 const void *value, uint32_t length)
{
    file->insert(file->end(), key.begin(), key.end());
    file->push_back(0);
    for (int i = 0; i < 4; i++)
        file->push_back((uint8_t)(length >> (8 * i)));
    const uint8_t *bytes = (const uint8_t *)value;
    file->insert(file->end(), bytes, bytes + length);
}

static void ConfigFile_Seeds(FuzzSeeds *seeds)
{
    int32_t five = 5, seven = 7;
    double half = 0.5;
    uint8_t twelve[12] = { 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0 };
    std::vector<uint8_t> whole;
    ConfigFile_AddRecord(&whole, "number", &five, 4);
    ConfigFile_AddRecord(&whole, "\"quoted\"", &seven, 4);
    ConfigFile_AddRecord(&whole, "ratio", &half, 8);
    ConfigFile_AddRecord(&whole, "bytes", twelve, 12);
    ConfigFile_AddRecord(&whole, "text", "/home/player/games", 19);
    ConfigFile_AddRecord(&whole, "other", "no terminator", 13);
    ConfigFile_AddRecord(&whole, "shared", &five, 4);
    ConfigFile_AddRecord(&whole, "\"secret\"", "", 1);
    std::vector<uint8_t> big(432, 0x5A);
    ConfigFile_AddRecord(&whole, "big", big.data(), 432);
    seeds->push_back(whole);

    std::vector<uint8_t> cut(whole.begin(), whole.end() - 3);
    seeds->push_back(cut);

    std::vector<uint8_t> wrongLength;
    ConfigFile_AddRecord(&wrongLength, "number", &half, 8);
    ConfigFile_AddRecord(&wrongLength, "number", &seven, 4);
    ConfigFile_AddRecord(&wrongLength, "number", &five, 2);
    seeds->push_back(wrongLength);

    std::vector<uint8_t> pastEnd;
    ConfigFile_AddRecord(&pastEnd, "text", "abc", 4);
    pastEnd[pastEnd.size() - 5] = 0x7F;      // the length's high byte
    seeds->push_back(pastEnd);

    seeds->push_back(std::vector<uint8_t>(300, 'k'));   // a key with no end
}

TOLV_FUZZ_TARGET(Fuzz_ConfigFile, ConfigFile_Seeds)
