// The configuration file reader and writer.
#include "frontend/common/config_file.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/host.h"
#include "core/files/safefile.h"

// A configuration file is about 25 KiB; anything past this is not one of ours and is
// read no further (reported as damage at this offset).
static const size_t CONFIG_FILE_MAX = 16u << 20;

// One record of the file as found by the scan.
struct ConfigRecord {
    const char *key;                         // 0-terminated inside the file's bytes
    const uint8_t *value;
    uint32_t length;
};

// Splits the bytes into records, up to the first one that is not whole: a key without
// its 0 byte within CONFIG_KEY_MAX + 1 bytes, a length field cut off, or a value running
// past the end. Returns the offset where that record starts, or size when all are whole.
static size_t Config_ScanRecords(const uint8_t *data, size_t size,
                                 std::vector<ConfigRecord> *records)
{
    size_t offset = 0;
    while (offset < size) {
        size_t room = size - offset;
        size_t keyRoom = room < (size_t)CONFIG_KEY_MAX + 1 ? room : (size_t)CONFIG_KEY_MAX + 1;
        const void *end = std::memchr(data + offset, 0, keyRoom);
        if (!end)
            return offset;
        size_t keyLength = (size_t)((const uint8_t *)end - (data + offset));
        size_t lengthAt = offset + keyLength + 1;
        if (size - lengthAt < 4)
            return offset;
        uint32_t length = (uint32_t)data[lengthAt] | (uint32_t)data[lengthAt + 1] << 8 |
                          (uint32_t)data[lengthAt + 2] << 16 | (uint32_t)data[lengthAt + 3] << 24;
        size_t valueAt = lengthAt + 4;
        if (length > size - valueAt)
            return offset;
        records->push_back({ (const char *)(data + offset), data + valueAt, length });
        offset = valueAt + length;
    }
    return size;
}

// Applies every record named by one row, in file order (the last whole record of the
// right length wins).
static void Config_ApplyRow(const ConfigEntry *row, const std::vector<ConfigRecord> &records)
{
    for (const ConfigRecord &record : records) {
        if (std::strcmp(record.key, row->name) != 0)
            continue;
        if (row->size == CONFIG_SECRET)
            continue;                        // never taken from a file
        if (row->size == CONFIG_STRING) {
            char *copy = (char *)std::malloc((size_t)record.length + 1);
            if (!copy)
                continue;
            std::memcpy(copy, record.value, record.length);
            copy[record.length] = 0;         // a value without its 0 byte is cut at L
            char **string = (char **)row->variable;
            std::free(*string);
            *string = copy;
        } else if (record.length == row->size) {
            std::memcpy(row->variable, record.value, record.length);
        } else {
            // Never read past the record nor take part of it: the value stays as it was.
            char text[CONFIG_KEY_MAX + 160];
            std::snprintf(text, sizeof text,
                          "The configuration file's value of \"%s\" has %u bytes instead of %u: "
                          "it is not used.\n",
                          row->name, (unsigned)record.length, (unsigned)row->size);
            hostServices.MsgLog_Message(text);
        }
    }
}

static void Config_ApplyTable(const ConfigEntry *table, const std::vector<ConfigRecord> &records)
{
    for (const ConfigEntry *row = table; row->variable; row++) {
        if (!row->name)
            Config_ApplyTable((const ConfigEntry *)row->variable, records);
        else
            Config_ApplyRow(row, records);
    }
}

int Config_ReadTable(const ConfigEntry *table, FILE *stream, long *damagedAt)
{
    std::vector<uint8_t> bytes;
    uint8_t chunk[8192];
    bool tooLong = false;
    for (;;) {
        size_t got = std::fread(chunk, 1, sizeof chunk, stream);
        if (got == 0)
            break;
        if (bytes.size() + got > CONFIG_FILE_MAX) {
            bytes.insert(bytes.end(), chunk, chunk + (CONFIG_FILE_MAX - bytes.size()));
            tooLong = true;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    bool readError = std::ferror(stream) != 0;
    std::vector<ConfigRecord> records;
    size_t whole = Config_ScanRecords(bytes.data(), bytes.size(), &records);
    Config_ApplyTable(table, records);
    if (whole == bytes.size() && !tooLong && !readError)
        return 1;
    if (damagedAt)
        *damagedAt = (long)whole;
    return 0;
}

int Config_Load(const char *path, const ConfigEntry *table)
{
    FILE *stream = hostServices.Driver_OpenFile(path, "rb");
    if (!stream)
        return 0;
    long damagedAt = 0;
    if (!Config_ReadTable(table, stream, &damagedAt)) {
        char text[2304];
        std::snprintf(text, sizeof text,
                      "The configuration file \"%s\" is damaged from byte %ld on: the "
                      "settings stored from there keep their defaults.\n",
                      path, damagedAt);
        hostServices.MsgLog_Message(text);
    }
    std::fclose(stream);
    return 1;
}

int Config_WriteRecord(FILE *stream, const char *name, const void *value, uint32_t length)
{
    size_t keyLength = std::strlen(name);
    if (keyLength > (size_t)CONFIG_KEY_MAX)
        return 0;
    uint8_t lengthBytes[4] = { (uint8_t)length, (uint8_t)(length >> 8), (uint8_t)(length >> 16),
                               (uint8_t)(length >> 24) };
    if (std::fwrite(name, 1, keyLength + 1, stream) != keyLength + 1)
        return 0;
    if (std::fwrite(lengthBytes, 1, 4, stream) != 4)
        return 0;
    if (length && std::fwrite(value, 1, length, stream) != length)
        return 0;
    return 1;
}

int Config_WriteTable(const ConfigEntry *table, FILE *stream)
{
    int ok = 1;
    for (const ConfigEntry *row = table; row->variable; row++) {
        if (!row->name) {
            ok &= Config_WriteTable((const ConfigEntry *)row->variable, stream);
        } else if (row->size == CONFIG_SECRET) {
            ok &= Config_WriteRecord(stream, row->name, "", 1);
        } else if (row->size == CONFIG_STRING) {
            const char *string = *(char **)row->variable;
            if (string)
                ok &= Config_WriteRecord(stream, row->name, string,
                                         (uint32_t)std::strlen(string) + 1);
        } else {
            ok &= Config_WriteRecord(stream, row->name, row->variable, row->size);
        }
    }
    return ok;
}

int Config_Save(const char *path, const ConfigEntry *table)
{
    SafeFile *out = SafeFile_Begin(path);
    if (!out)
        return 0;
    if (!Config_WriteTable(table, SafeFile_Stream(out))) {
        SafeFile_Abort(out);
        return 0;
    }
    return SafeFile_Commit(out);
}

// ---- Fuzz entry ------------------------------------------------------------------------

namespace {
struct FuzzSettings {
    int number;
    int shared;
    double ratio;
    uint8_t bytes[12];
    uint8_t big[432];
    char *text;
    char *other;
    char *secret;
};
FuzzSettings fuzzSettings;

ConfigEntry FuzzSubTable[] = {
    { "shared", &fuzzSettings.shared, 4 },
    { "big", fuzzSettings.big, sizeof fuzzSettings.big },
    { "\"secret\"", &fuzzSettings.secret, CONFIG_SECRET },
    { nullptr, nullptr, 0 },
};
ConfigEntry FuzzTable[] = {
    { "number", &fuzzSettings.number, 4 },
    { "\"quoted\"", &fuzzSettings.shared, 4 },
    { "ratio", &fuzzSettings.ratio, 8 },
    { "bytes", fuzzSettings.bytes, sizeof fuzzSettings.bytes },
    { "text", &fuzzSettings.text, CONFIG_STRING },
    { "other", &fuzzSettings.other, CONFIG_STRING },
    { nullptr, FuzzSubTable, 0 },
    { nullptr, nullptr, 0 },
};
}

// The fuzz input, opened as the file the reader asked for.
static const uint8_t *fuzzData;
static size_t fuzzSize;

static FILE *Config_OpenFuzzInput(const char *path, const char *mode)
{
    (void)path;
    (void)mode;
    static const uint8_t empty[1] = { 0 };
    FILE *in = fmemopen((void *)(fuzzSize ? fuzzData : empty), fuzzSize ? fuzzSize : 1, "r");
    if (in && !fuzzSize)
        std::fgetc(in);                      // an empty file: the stream at its end
    return in;
}

int Fuzz_ConfigFile(const uint8_t *data, size_t size)
{
    Host_InstallHeadless();
    std::free(fuzzSettings.text);
    std::free(fuzzSettings.other);
    std::free(fuzzSettings.secret);
    std::memset(&fuzzSettings, 0, sizeof fuzzSettings);
    fuzzData = data;
    fuzzSize = size;
    hostServices.Driver_OpenFile = Config_OpenFuzzInput;
    Config_Load("fuzz input", FuzzTable);
    Host_InstallHeadless();
    // What was read must write back whole: strings are terminated, lengths are sizes.
    FILE *out = std::tmpfile();
    if (out) {
        Config_WriteTable(FuzzTable, out);
        std::fclose(out);
    }
    return 0;
}
