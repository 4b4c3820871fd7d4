#pragma once
// The configuration file: a flat run of self-describing records with no header, one
// per setting, each the key's bytes and a 0 byte, a 32-bit little-endian length L and
// L bytes of value. The settings are plain variables named by rows of a table; a row
// without a name links a sub-table that another module contributes, walked at that
// point (depth first). Missing keys keep their defaults and keys no row names are
// skipped, so one reader and writer serve every module and every file version.
//
// Host-neutral: files are opened through hostServices.Driver_OpenFile and written
// through core/files/safefile.h (temporary file renamed over the target).

#include <cstddef>
#include <cstdint>
#include <cstdio>

// One row of a configuration table.
//   name      the key, stored exactly (some keys carry double-quote characters);
//             null for a link row
//   variable  the variable; for a link row the sub-table; null ends the table
//   size      bytes of the value: 4 an int, 8 a double, the array's size for byte
//             arrays; CONFIG_STRING for a heap string (variable is a char *, null when
//             unset); CONFIG_SECRET for a string that is never stored (below)
struct ConfigEntry {
    const char *name;
    void *variable;
    uint32_t size;
};

constexpr uint32_t CONFIG_STRING = 0;
// A secret kept in memory only (the variable is a char *): the row keeps its place in
// the file, written as an empty string (one 0 byte), and whatever a file holds there is
// ignored on reading.
constexpr uint32_t CONFIG_SECRET = 0xFFFFFFFFu;

// Keys longer than this are not keys: their scan stops.
constexpr int CONFIG_KEY_MAX = 255;

// Reads the file into the table's variables. 0 (nothing changed) when it cannot be
// opened, else 1. A damaged or truncated file still fills what its intact records hold,
// and the message log says from which byte on the file could not be read. A record whose
// length is not its row's size is skipped, and the log names it.
int Config_Load(const char *path, const ConfigEntry *table);
// Writes every row of the table into a temporary file renamed over path. 1 when the
// file now holds the table; 0 on any failure (the old file is left as it was; no
// message: the caller reports).
int Config_Save(const char *path, const ConfigEntry *table);

// The walks behind Load and Save, on an open stream. ReadTable returns 1 when every
// record of the stream was intact, 0 when it met a damaged one (a key without its 0
// byte within 256 bytes, a length past the end of the file); *damagedAt (may be null)
// then gets the record's offset. WriteTable returns 0 when a write failed.
int Config_ReadTable(const ConfigEntry *table, FILE *stream, long *damagedAt = nullptr);
int Config_WriteTable(const ConfigEntry *table, FILE *stream);
// One record: the key with its 0 byte, the 4-byte length, the value. 0 on a failed write.
int Config_WriteRecord(FILE *stream, const char *name, const void *value, uint32_t length);

// Fuzz entry of the reader: the bytes as a configuration file, read by Config_Load into
// a table of every row kind (ints, a double, byte arrays, strings, a secret, a link
// row, one variable under two keys), then written back. Installs the headless host
// services (core/host.h). Always returns 0.
int Fuzz_ConfigFile(const uint8_t *data, size_t size);
