#pragma once
// Cheats: a per-game list of byte values for CPU addresses, kept in the game's cheat file.
// An ordinary cheat writes its value into cheatable RAM once per frame, before the frame
// runs; a read-substitute cheat hooks the read handler of its address. Also the map of
// cheatable RAM pages that the RAM search shares, and the Game Genie and 8-digit code
// decoders of the cheat dialogs.

#include <cstdint>
#include <cstdio>

// One cheat; a singly linked list in file and insertion order.
struct CheatEntry {
    char *name;                              // owned; printable characters only
    uint16_t address;
    uint8_t value;
    int32_t compare;                         // a byte, or -1 for none
    int32_t substitute;                      // 0 RAM write each frame, 1 read substitution
    int32_t enabled;                         // 0 or 1
    CheatEntry *next;
};

// Set by every change through the operations below, cleared by loading the file.
extern int32_t cheatsModified;
// One pointer per 1 KiB page of the CPU address space: the page's memory, or null when it
// is not cheatable.
extern uint8_t *CheatRamMap[64];

// The most read substitutions at once; further substitute cheats are ignored (said once
// in the log).
constexpr int CHEAT_SUBSTITUTE_ROWS = 256;

// Null: the game's cheat file, opened through the host (a missing file is no cheats); a
// given stream is read and left open. Appends the file's cheats, clears cheatsModified and
// rebuilds the substitutions.
void Cheat_LoadFile(FILE *stream);
// With a stream, or when discard is 0 and the list was modified: writes the list (to the
// stream, or whole to the game's cheat file; an empty list deletes that file). Always
// leaves the list empty and releases the RAM search.
void Cheat_SaveFile(FILE *stream, int discard);

// 1 on success, 0 when the name cannot be copied (reported) or the index is outside.
int Cheat_Add(const char *name, uint32_t address, uint8_t value, int32_t compare,
              int32_t substitute);
int Cheat_Delete(int index);
// name null, address/value/enabled -1: kept. compare and substitute are always stored.
int Cheat_Modify(int index, const char *name, int32_t address, int32_t value, int32_t compare,
                 int32_t enabled, int32_t substitute);
// The new enabled state, or -1 for a bad index.
int Cheat_ToggleEnabled(int index);
// Every out-parameter may be null; the name stays owned by the list.
int Cheat_Get(int index, const char **name, uint32_t *address, uint8_t *value,
              int32_t *compare, int32_t *enabled, int32_t *substitute);
// Calls visitor for each cheat in list order until it returns 0.
void Cheat_ForEach(int (*visitor)(const char *name, uint32_t address, uint8_t value,
                                  int32_t compare, int32_t enabled, int32_t substitute,
                                  void *user),
                   void *user);
// Number of cheats in the list.
int Cheat_Count(void);

// 6 or 8 letters of "APZLGITYEOXUKSVN" (any case); 0 for another length.
int Cheat_DecodeGameGenie(const char *code, uint32_t *address, uint8_t *value,
                          int32_t *compare);
// 8 hexadecimal digits b0 b1 b2 b3: address (b3 << 8) | (b2 + 0x7F), value 0, no compare,
// a substitution above $00FF; 0 for another length or a non-hex code.
int Cheat_DecodeActionReplay(const char *code, uint32_t *address, uint8_t *value,
                             int32_t *compare, int32_t *substitute);

// Power-on: forget every RAM page, then declare count 1 KiB pages from address onward
// (page k maps address + k x 1024 to memory + k x 1024).
void Cheat_ClearRamMap(void);
void Cheat_AddRamPages(int count, uint32_t address, uint8_t *memory);
// Once per frame before the frame runs: the enabled RAM patches are stored (a later cheat
// for the same address wins; the compare byte plays no part).
void Cheat_ApplyRamPatches(void);
// After every list change and load: the first enabled substitute cheat of each address
// hooks its read handler.
void Cheat_RebuildSubstitutes(void);
// End of every power-on, after all read handlers were installed.
void Cheat_ReinstallSubstitutes(void);
// The read handler of substituted addresses.
uint8_t Cheat_SubstituteRead(uint32_t address);
