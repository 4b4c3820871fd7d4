// core/ramsearch.cpp: one 16-bit cell per CPU address: bit 15 not searchable, bit 14
// excluded by a filter, bits 0-7 the remembered value.

#include "core/ramsearch.h"

#include <cstdlib>

#include "core/cheat.h"
#include "core/files/bytes.h"
#include "core/host.h"

// Narrows down a game variable's address by keeping a remembered byte per CPU address and ruling
// out those that fail successive comparisons with live memory. Search_Reset takes the snapshot,
// Search_Filter marks failures in the shared table, and the count and visitor functions report
// what is left. A filter run before a reset finds no candidates, since a fresh table holds nothing
// searchable.
static uint16_t *SearchCells;

static constexpr uint16_t CELL_UNSEARCHABLE = 0x8000;
static constexpr uint16_t CELL_EXCLUDED = 0x4000;

// The table, allocated on first use with nothing searchable; null when out of memory
// (reported).
static uint16_t *Search_Table(void)
{
    if (SearchCells)
        return SearchCells;
    SearchCells = static_cast<uint16_t *>(Mem_Alloc(65536 * sizeof(uint16_t)));
    if (!SearchCells) {
        hostServices.MsgLog_Error("Error allocating memory for cheat data.");
        return nullptr;
    }
    for (uint32_t a = 0; a < 65536; a++)
        SearchCells[a] = CELL_UNSEARCHABLE;
    return SearchCells;
}

// Pages are 1 KB: address 0x0812 gives page 2, offset 0x012. A null page is not cheatable, so test
// it before calling Search_Current.
static const uint8_t *Search_Page(uint32_t address)
{
    return CheatRamMap[address >> 10];
}

static uint8_t Search_Current(uint32_t address)
{
    return Search_Page(address)[address & 0x3FF];
}

// Reads SearchCells unchecked, so callers make sure the table exists. The page is tested again
// because its mapping may differ from when the cell was filled.
static int Search_IsCandidate(uint32_t address)
{
    return !(SearchCells[address] & (CELL_UNSEARCHABLE | CELL_EXCLUDED)) && Search_Page(address);
}

void Search_Reset(void)
{
    if (!Search_Table())
        return;
    for (uint32_t a = 0; a < 65536; a++)
        SearchCells[a] = Search_Page(a) ? Search_Current(a) : CELL_UNSEARCHABLE;
}

void Search_RememberCurrent(void)
{
    if (!SearchCells)
        return;
    for (uint32_t a = 0; a < 65536; a++) {
        // Excluded cells keep their older value, which is what they are compared with if
        // Search_ClearExclusions brings them back.
        if (SearchCells[a] & (CELL_UNSEARCHABLE | CELL_EXCLUDED))
            continue;
        SearchCells[a] = Search_Page(a) ? Search_Current(a) : CELL_UNSEARCHABLE;
    }
}

void Search_Filter(int kind, uint8_t v1, uint8_t v2)
{
    if (!Search_Table())
        return;
    for (uint32_t a = 0; a < 65536; a++) {
        // Skipping excluded cells makes successive filters cumulative.
        if (!Search_IsCandidate(a))
            continue;
        int o = SearchCells[a] & 0xFF, c = Search_Current(a);
        // A plain distance without byte wraparound: 250 to 4 is 246, not 10.
        int difference = std::abs(o - c);
        int keep = 1;
        switch (kind) {
        case SEARCH_EQUAL_BOTH:
            keep = o == v1 && c == v2;
            break;
        case SEARCH_EQUAL_DIFFERENCE:
            keep = o == v1 && difference == v2;
            break;
        case SEARCH_DIFFERENCE:
            keep = difference == v2;
            break;
        case SEARCH_CHANGED:
            keep = o != c;
            break;
        case SEARCH_DECREASED:
            keep = c < o;
            break;
        case SEARCH_INCREASED:
            keep = c > o;
            break;
        default:
            break;
        }
        if (!keep)
            SearchCells[a] |= CELL_EXCLUDED;
    }
    // The other kinds leave the remembered values alone, so repeated filters compare against the
    // same snapshot.
    if (kind >= SEARCH_INCREASED)
        Search_RememberCurrent();
}

void Search_ClearExclusions(void)
{
    if (!SearchCells)
        return;
    for (uint32_t a = 0; a < 65536; a++)
        SearchCells[a] &= uint16_t(~CELL_EXCLUDED);
}

int Search_Count(void)
{
    if (!SearchCells)
        return 0;
    int count = 0;
    for (uint32_t a = 0; a < 65536; a++)
        count += Search_IsCandidate(a);
    return count;
}

void Search_ForEach(int (*visitor)(uint32_t address, uint8_t remembered, uint8_t current,
                                   void *user),
                    void *user)
{
    if (!Search_Table())
        return;
    for (uint32_t a = 0; a < 65536; a++)
        if (Search_IsCandidate(a) &&
            !visitor(a, uint8_t(SearchCells[a]), Search_Current(a), user))
            return;
}

void Search_GetRange(int first, int last,
                     int (*visitor)(uint32_t address, uint8_t remembered, uint8_t current))
{
    if (!Search_Table())
        return;
    int number = 0;
    // Only candidates advance number: first 2 and last 3 visit the third and fourth, then the scan
    // stops.
    for (uint32_t a = 0; a < 65536 && number <= last; a++) {
        if (!Search_IsCandidate(a))
            continue;
        if (number >= first && !visitor(a, uint8_t(SearchCells[a]), Search_Current(a)))
            return;
        number++;
    }
}

void Search_Release(void)
{
    Mem_Free(SearchCells);
    // The null makes a later search allocate a new table instead of using freed memory.
    SearchCells = nullptr;
}
