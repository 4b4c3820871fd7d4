// The board tables: iNES mapper numbers of new-style boards, the legacy init of each
// mapper number, and the UNIF board names. One row per board, each saying where its init
// lives; rows join as their boards are built.

#include "boards/board.h"

#include <array>
#include <cstring>

uint8_t BoardMemoryPool[BOARD_POOL_SIZE];
uint8_t *loaderChrRam;

// clang-format off
const InesBoardEntry InesBoardTable[] = {
    // mapper  init
    {   2,     Unrom_Init },                 // nintendo/discrete.cpp (bank mask of the real chip)
    {   3,     Cnrom_Init },                 // nintendo/discrete.cpp
    {  13,     Cprom_Init },                 // nintendo/discrete.cpp (16 KiB CHR RAM)
    {  19,     Namco163_InitBoard },         // namco/namco163.cpp: Namco 163 with its sound
    { 210,     Namco163_InitPlainBoard },    // namco/namco163.cpp: no nametables, IRQ or sound reads
    {   0,     nullptr },
};

// Mapper 0 has no entry: it runs on the legacy defaults alone.
static constexpr std::array<LegacyInit, 256> Board_BuildLegacyTable(void)
{
    std::array<LegacyInit, 256> table{};
    table[7] = Board7_Init;                 // nintendo/discrete.cpp: AxROM
    table[11] = Board11_Init;               // nintendo/discrete.cpp
    table[24] = Board24_Init;               // konami/vrc6.cpp: VRC6 with its sound
    table[26] = Board26_Init;               // konami/vrc6.cpp: VRC6, A0 and A1 swapped
    table[34] = Board34_Init;               // nintendo/discrete.cpp
    table[66] = Board66_Init;               // nintendo/discrete.cpp: GxROM
    table[70] = Board70_Init;               // nintendo/discrete.cpp
    table[78] = Board78_Init;               // nintendo/discrete.cpp
    table[87] = Board87_Init;               // nintendo/discrete.cpp
    table[93] = Board93_Init;               // nintendo/discrete.cpp
    table[94] = Board94_Init;               // nintendo/discrete.cpp
    table[96] = Board96_Init;               // nintendo/discrete.cpp: CHR RAM banked by name-table fetches
    table[107] = Board107_Init;             // nintendo/discrete.cpp
    table[140] = Board140_Init;             // nintendo/discrete.cpp
    table[144] = Board144_Init;             // nintendo/discrete.cpp: mapper 11 without $8000
    table[152] = Board152_Init;             // nintendo/discrete.cpp
    table[156] = Board156_Init;             // nintendo/discrete.cpp
    table[185] = Board185_Init;             // nintendo/discrete.cpp: CHR enable
    return table;
}
const std::array<LegacyInit, 256> InesLegacyInitTable = Board_BuildLegacyTable();

const UnifBoardEntry UnifBoardTable[] = {
    // name              init               flags
    { "CPROM",           Cprom_Init,        UNIF_CHR_RAM_16K },  // nintendo/discrete.cpp
    { "CNROM",           Cnrom_Init,        0 },                 // nintendo/discrete.cpp
    { "GNROM",           Gnrom_Init,        0 },                 // nintendo/discrete.cpp
    { "NROM",            Nrom256_Init,      0 },                 // nintendo/discrete.cpp
    { "RROM",            Nrom128_Init,      0 },                 // nintendo/discrete.cpp
    { "RROM-128",        Nrom128_Init,      0 },                 // nintendo/discrete.cpp
    { "NROM-128",        Nrom128_Init,      0 },                 // nintendo/discrete.cpp
    { "NROM-256",        Nrom256_Init,      0 },                 // nintendo/discrete.cpp
    { "MHROM",           Mhrom_Init,        0 },                 // nintendo/discrete.cpp
    { "UNROM",           Unrom_Init,        0 },                 // nintendo/discrete.cpp
    { nullptr,           nullptr,           0 },
};
// clang-format on

const InesBoardEntry *Board_FindInes(uint32_t mapper)
{
    for (const InesBoardEntry *row = InesBoardTable; row->init; row++)
        if (row->mapper == mapper)
            return row;
    return nullptr;
}

const UnifBoardEntry *Board_FindUnif(const char *name)
{
    for (const UnifBoardEntry *row = UnifBoardTable; row->name; row++)
        if (std::strcmp(row->name, name) == 0)
            return row;
    return nullptr;
}
