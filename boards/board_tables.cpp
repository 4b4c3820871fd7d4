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
    {  95,     Board95_Init },               // namco/namco.cpp: name table by CHR bank bits
    {   0,     nullptr },
};

// Mapper 0 has no entry: it runs on the legacy defaults alone.
static constexpr std::array<LegacyInit, 256> Board_BuildLegacyTable(void)
{
    std::array<LegacyInit, 256> table{};
    table[6] = Board6_Init;                 // misc/ffe.cpp: FFE F4xxx
    table[7] = Board7_Init;                 // nintendo/discrete.cpp: AxROM
    table[8] = Board8_Init;                 // misc/ffe.cpp: FFE F3xxx
    table[11] = Board11_Init;               // nintendo/discrete.cpp
    table[17] = Board17_Init;               // misc/ffe.cpp: FFE F8xxx
    table[33] = Board33_Init;               // taito/taito.cpp: TC0190
    table[34] = Board34_Init;               // nintendo/discrete.cpp
    table[40] = Board40_Init;               // misc/disk_conversions.cpp
    table[42] = Board42_Init;               // misc/disk_conversions.cpp
    table[43] = Board43_Init;               // misc/disk_conversions.cpp
    table[48] = Board48_Init;               // taito/taito.cpp: TC0190V
    table[50] = Board50_Init;               // misc/disk_conversions.cpp
    table[66] = Board66_Init;               // nintendo/discrete.cpp: GxROM
    table[67] = Board67_Init;               // sunsoft/sunsoft.cpp: Sunsoft-3
    table[68] = Board68_Init;               // sunsoft/sunsoft.cpp: Sunsoft-4
    table[70] = Board70_Init;               // nintendo/discrete.cpp
    table[76] = Board76_Init;               // namco/namco.cpp
    table[78] = Board78_Init;               // nintendo/discrete.cpp
    table[80] = Board80_Init;               // taito/taito.cpp: X1-005
    table[82] = Board82_Init;               // taito/taito.cpp: X1-017
    table[87] = Board87_Init;               // nintendo/discrete.cpp
    table[88] = Board88_Init;               // namco/namco.cpp: Namco 118
    table[89] = Board89_Init;               // sunsoft/sunsoft.cpp: Sunsoft-2
    table[93] = Board93_Init;               // nintendo/discrete.cpp
    table[94] = Board94_Init;               // nintendo/discrete.cpp
    table[96] = Board96_Init;               // nintendo/discrete.cpp: CHR RAM banked by name-table fetches
    table[107] = Board107_Init;             // nintendo/discrete.cpp
    table[140] = Board140_Init;             // nintendo/discrete.cpp
    table[144] = Board144_Init;             // nintendo/discrete.cpp: mapper 11 without $8000
    table[152] = Board152_Init;             // nintendo/discrete.cpp
    table[154] = Board154_Init;             // namco/namco.cpp: Namco 118, one screen
    table[156] = Board156_Init;             // nintendo/discrete.cpp
    table[184] = Board184_Init;             // sunsoft/sunsoft.cpp: Sunsoft-1
    table[185] = Board185_Init;             // nintendo/discrete.cpp: CHR enable
    table[207] = Board207_Init;             // taito/taito.cpp: X1-005, name table by CHR bit 7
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
