#pragma once
// Save states: the whole machine at a frame boundary in one file. Every component
// describes its state as tables of StateEntry rows; the file is a 16-byte header and a
// list of typed sections, each (but the raw ones) a list of tagged entries. Reading
// matches entries by tag and exact size, so a state stays loadable when components add,
// drop or reorder entries. The loaded board, the loaders and the Disk System add theirs
// to the extra registry when they are set up and re-derive their mapping afterwards
// through StateRestoreHook. The ten slots, the slot bar and the named-file commands are
// in core/state_slots.h.
//
// File layout (numbers little-endian):
//   0  "QXS"            magic
//   3  0xFF             the version is in the field at 8 (else version = byte x 100)
//   4  u32 total        bytes of every section that follows, each with its 5-byte head
//   8  u32 version      9813
//   12 u32 0
//   16 sections: type byte, u32 body size, body. Types 1-6 and 16 hold entries (4 tag
//      bytes, u32 size, data); 7 the movie stream, 8 the 65,544-byte clean frame copy.
// Sections in the order written: 1 CPU, 2 CPU timing, 3 PPU, 4 input, 5 sound unit,
// 6 movie counters, 7 movie stream (while a movie records or plays), 8 frame copy,
// 16 the extra registry.
//
// A state is outside input (slot files, the network server, downloaded movies): the
// reader takes the whole state into memory and checks its every length before anything
// is applied, and a state refused after that (values the processor or the movie cannot
// take) is undone from a copy kept in memory, so a failed read leaves the machine
// exactly as it was.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// One save-state item. A row whose data is null ends a table.
struct StateEntry {
    void *data;                              // the bytes, or a nested StateEntry table
    uint32_t size;                           // bits 0-30 bytes; see the flags below
    const char *tag;                         // first 4 bytes stored and compared (zero-padded)
};

// Size flag: a multi-byte number stored little-endian.
constexpr uint32_t STATE_MULTIBYTE = 0x80000000u;
// Size value: data points to a nested table whose rows stand in place of this one.
constexpr uint32_t STATE_NESTED = 0xFFFFFFFFu;

constexpr int STATE_EXTRA_MAX = 63;
constexpr int STATE_FORMAT_VERSION = 9813;
constexpr int STATE_HEADER_BYTES = 16;
// Section 8: the clean copy of the last frame, FrameBufferBackup.
constexpr uint32_t STATE_FRAME_COPY_BYTES = 65544;

// Section types.
constexpr int STATE_SECTION_CPU = 1;
constexpr int STATE_SECTION_CPU_TIMING = 2;
constexpr int STATE_SECTION_PPU = 3;
constexpr int STATE_SECTION_INPUT = 4;
constexpr int STATE_SECTION_SOUND = 5;
constexpr int STATE_SECTION_MOVIE = 6;
constexpr int STATE_SECTION_MOVIE_STREAM = 7;
constexpr int STATE_SECTION_FRAME = 8;
constexpr int STATE_SECTION_EXTRA = 16;

// The board's table of extra items: at most 63 entries and the terminating row.
extern StateEntry StateExtraRegistry[STATE_EXTRA_MAX + 1];
extern int stateExtraCount;

// After a state load, with the state's version: the board re-derives its mapping (banks,
// mirroring, values derived from registers). Cleared by Core_ClearGameHooks.
extern void (*StateRestoreHook)(int version);
// Around the writing of section 16, set through State_ResetExtra by a game whose saved
// data must be prepared first (none does today: the Disk System keeps its sides'
// differences up to date as the disk is written).
extern void (*StatePreSaveHook)(void);
extern void (*StatePostSaveHook)(void);

// Empties the registry and sets the pre- and post-save hooks (null, null at load/close).
void State_ResetExtra(void (*preSave)(void), void (*postSave)(void));
// Adds an item: size in bytes, multiByte non-zero for a little-endian number; size -1
// with no tag adds a nested table. A full registry refuses the item with a report.
void State_AddExtra(void *data, int32_t size, int multiByte, const char *tag);

// ---- Writing and reading -------------------------------------------------------------

// Writes a whole state at the stream's position (the PPU and the sound unit store their
// live values first). 1 when every byte was written, 0 otherwise (also while the
// debugger holds emulation inside a frame: states are taken between frames only).
int State_Write(FILE *stream);
// The same state into memory (replacing what out held). 1, or 0 as above.
int State_WriteMemory(std::vector<uint8_t> *out);
// Reads a state from the stream's position: exactly its header and the bytes its total
// names. 1 when loaded; 0 when not, with the reason in the message log and the machine
// as it was. undo is kept for the callers that ask for it: every failed read is undone.
int State_Read(FILE *stream, int undo);
// The same from memory; the bytes after the state's total are ignored.
int State_ReadMemory(const uint8_t *data, size_t size, int undo);

// One section: the type byte, the body size and the entries of the table (nested tables
// walked in place). Returns the section's length including its 5-byte head, or 0 when
// it could not be written.
uint32_t State_WriteSection(FILE *stream, int type, const StateEntry *table);
// The entries of one section body of size bytes at the stream's position into the
// table: a found entry (State_FindEntry) receives its data, others are skipped. 1 when
// the body was read whole and its last entry ends exactly at its end; 0 otherwise (the
// table is then unchanged: the body is checked before any entry is taken).
int State_ReadSection(FILE *stream, const StateEntry *table, uint32_t size);
// The first row (nested tables searched in place) whose 4 tag bytes equal tag and
// whose size (bits 0-30) equals size; null when none.
const StateEntry *State_FindEntry(const StateEntry *table, uint32_t size,
                                  const uint8_t tag[4]);
// The 4 stored bytes of a tag: its first 4 characters, zero-padded.
void State_TagBytes(const char *tag, uint8_t out[4]);
