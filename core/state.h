#pragma once
// Save-state items. Every component describes its state as tables of StateEntry rows;
// the loaded board, the loaders and the Disk System add theirs to the extra registry
// when they are set up. (The state file writer and reader grow here.)

#include <cstdint>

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

// The board's table of extra items: at most 63 entries and the terminating row.
extern StateEntry StateExtraRegistry[STATE_EXTRA_MAX + 1];
extern int stateExtraCount;

// After a state load, with the state's version: the board re-derives its mapping.
extern void (*StateRestoreHook)(int version);
extern void (*StatePreSaveHook)(void);
extern void (*StatePostSaveHook)(void);

// Empties the registry and sets the pre- and post-save hooks (null, null at load/close).
void State_ResetExtra(void (*preSave)(void), void (*postSave)(void));
// Adds an item: size in bytes, multiByte non-zero for a little-endian number; size -1
// with no tag adds a nested table. A full registry refuses the item with a report.
void State_AddExtra(void *data, int32_t size, int multiByte, const char *tag);
