#pragma once
// The RAM search: remembers every cheatable RAM byte and narrows the candidate addresses
// of a game variable with comparisons between the remembered (O) and current (C) values.
// Works on the cheatable pages of CheatRamMap; the cheat dialogs drive it.

#include <cstdint>

// Filter kinds of Search_Filter.
enum {
    SEARCH_EQUAL_BOTH = 0,                   // O == V1 and C == V2
    SEARCH_EQUAL_DIFFERENCE = 1,             // O == V1 and |O - C| == V2
    SEARCH_DIFFERENCE = 2,                   // |O - C| == V2
    SEARCH_CHANGED = 3,                      // O != C
    SEARCH_DECREASED = 4,                    // C < O
    SEARCH_INCREASED = 5,                    // C > O, then remember the current values
};

// A new search: every address on a cheatable page is a candidate with O = C.
void Search_Reset(void);
// Excludes the candidates that fail the kind's test; kind 5 and kinds above it then
// remember the current values.
void Search_Filter(int kind, uint8_t v1, uint8_t v2);
void Search_RememberCurrent(void);
void Search_ClearExclusions(void);
// Candidates on cheatable pages (0 before the first search).
int Search_Count(void);
// Candidates on cheatable pages in address order until the visitor returns 0.
void Search_ForEach(int (*visitor)(uint32_t address, uint8_t remembered, uint8_t current,
                                   void *user),
                    void *user);
// Candidates numbered first to last (from 0, in address order).
void Search_GetRange(int first, int last,
                     int (*visitor)(uint32_t address, uint8_t remembered, uint8_t current));
// Frees the table (when a game closes, from Cheat_SaveFile).
void Search_Release(void);
