#pragma once
// Screenshots: the shown lines of the clean frame (before overlays) as an 8-bit paletted
// PNG in the snapshot directory, under the next free number.

#include <cstdint>
#include <cstdio>

// Writes the snapshot; returns the number of the file written + 1, or 0 on failure (no
// file of that number is left behind, an older file of that name stays as it was).
// Numbers continue from the last one used in this run without probing below it; when
// number 99,998 exists it is overwritten.
int Video_SaveSnapshot(void);
// One PNG chunk: big-endian length, the 4-byte type, the data (when length is not 0) and
// the CRC-32 of type and data. Returns 1, or 0 as soon as a write fails.
int Png_WriteChunk(FILE *stream, uint32_t length, const char *type, const uint8_t *data);
// The last snapshot number used (0 at start-up).
extern uint32_t snapshotLastNumber;
