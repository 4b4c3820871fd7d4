// The board tables: iNES mapper numbers of new-style boards, the legacy init of each
// mapper number, and the UNIF board names. One row per board, each saying where its init
// lives; rows join as their boards are built.

#include "boards/board.h"
#include "boards/nintendo/mmc3.h"

#include <array>
#include <cstring>

uint8_t BoardMemoryPool[BOARD_POOL_SIZE];
uint8_t *loaderChrRam;

// clang-format off
const InesBoardEntry InesBoardTable[] = {
    // mapper  init
    {   1,     Board1_Init },                // nintendo/mmc1.cpp (16 KiB WRAM for five games)
    {   2,     Unrom_Init },                 // nintendo/discrete.cpp (bank mask of the real chip)
    {   3,     Cnrom_Init },                 // nintendo/discrete.cpp
    {   4,     Mmc3_InitStandardBoard },     // nintendo/mmc3.cpp
    {   5,     Mmc5_InitInes },              // nintendo/mmc5.cpp (work RAM by CRC-32)
    {  12,     Board12_Init },               // pirate/mmc3_pirate.cpp (CHR A18 per pattern half)
    {  13,     Cprom_Init },                 // nintendo/discrete.cpp (16 KiB CHR RAM)
    {  19,     Namco163_InitBoard },         // namco/namco163.cpp: Namco 163 with its sound
    {  44,     Board44_Init },               // multicart/mmc3_multicarts.cpp
    {  45,     Board45_Init },               // multicart/mmc3_multicarts.cpp
    {  47,     Board47_Init },               // nintendo/mmc3_variants.cpp (NES-QJ)
    {  49,     Board49_Init },               // multicart/mmc3_multicarts.cpp
    {  52,     Board52_Init },               // multicart/mmc3_multicarts.cpp
    {  74,     Board74_Init },               // pirate/mmc3_pirate.cpp (4 KiB CHR RAM)
    {  90,     JyCompany_InitBoard },        // jycompany/jycompany.cpp
    {  95,     Board95_Init },               // namco/namco.cpp: name table by CHR bank bits
    { 105,     Board105_Init },              // nintendo/mmc1.cpp (two halves and a timer)
    { 112,     Board112_Init },              // misc/misc.cpp (8 KiB WRAM)
    { 114,     Board114_Init },              // pirate/mmc3_scrambled.cpp
    { 115,     Board115_Init },              // pirate/mmc3_pirate.cpp
    { 116,     Board116_Init },              // pirate/mmc3_pirate.cpp
    { 118,     Board118_Init },              // nintendo/mmc3_variants.cpp (TxSROM)
    { 119,     Tqrom_Init },                 // nintendo/mmc3_variants.cpp (TQROM)
    { 133,     Sa72008_Init },               // sachen/sachen.cpp: SA-72008
    { 137,     Sachen8259d_Init },           // sachen/sachen.cpp: 8259D
    { 138,     Sachen8259b_Init },           // sachen/sachen.cpp: 8259B
    { 139,     Sachen8259c_Init },           // sachen/sachen.cpp: 8259C
    { 141,     Sachen8259a_Init },           // sachen/sachen.cpp: 8259A
    { 143,     SaNrom_Init },                // sachen/sachen.cpp: SA-NROM, protection port
    { 145,     Sa72007_Init },               // sachen/sachen.cpp: SA-72007
    { 146,     Sa0161m_Init },               // sachen/sachen.cpp: SA-016-1M
    { 147,     TcU01_Init },                 // sachen/sachen.cpp: TC-U01-1.5M
    { 148,     Sa0037_Init },                // sachen/sachen.cpp: SA-0037
    { 149,     Sa0036_Init },                // sachen/sachen.cpp: SA-0036
    { 150,     Sachen74ls374n_Init },        // sachen/sachen.cpp: 74LS374N
    { 155,     Board155_Init },              // nintendo/mmc1.cpp (WRAM never disabled)
    { 160,     JyCompany_InitBoard },        // jycompany/jycompany.cpp (the same board as 90)
    { 163,     Board163_Init },              // misc/misc.cpp
    { 164,     Board164_Init },              // misc/misc.cpp
    { 165,     Board165_Init },              // pirate/mmc3_pirate.cpp (CHR latch)
    { 182,     Board182_Init },              // pirate/mmc3_scrambled.cpp
    { 183,     Board183_Init },              // misc/misc.cpp (line counter)
    { 186,     Board186_Init },              // misc/misc.cpp (32 KiB banked WRAM)
    { 187,     Board187_Init },              // pirate/protection.cpp: fixed answers at $5000
    { 188,     Board188_Init },              // misc/misc.cpp
    { 191,     Board191_Init },              // pirate/mmc3_pirate.cpp (2 KiB CHR RAM)
    { 205,     Board205_Init },              // multicart/mmc3_multicarts.cpp
    { 206,     Board206_Init },              // misc/misc.cpp
    { 208,     Board208_Init },              // pirate/protection.cpp: XOR table at $5800
    { 209,     JyCompany_InitBoardRomNametables }, // jycompany/jycompany.cpp (ROM nametables)
    { 210,     Namco163_InitPlainBoard },    // namco/namco163.cpp: no nametables, IRQ or sound reads
    { 215,     Board215_Init },              // pirate/mmc3_scrambled.cpp
    { 216,     Board216_Init },              // misc/misc.cpp (serial port at $5000)
    { 217,     Board217_Init },              // pirate/mmc3_scrambled.cpp
    { 243,     Sachen74ls374na_Init },       // sachen/sachen.cpp: 74LS374NA
    { 245,     Board245_Init },              // pirate/mmc3_pirate.cpp
    { 249,     Board249_Init },              // pirate/mmc3_pirate.cpp (scrambled banks)
    { 250,     Board250_Init },              // pirate/mmc3_pirate.cpp
    { 254,     Board254_Init },              // pirate/mmc3_pirate.cpp
    {   0,     nullptr },
};

// Mapper 0 has no entry: it runs on the legacy defaults alone.
static constexpr std::array<LegacyInit, 256> Board_BuildLegacyTable(void)
{
    std::array<LegacyInit, 256> table{};
    table[6] = Board6_Init;                 // misc/ffe.cpp: FFE F4xxx
    table[7] = Board7_Init;                 // nintendo/discrete.cpp: AxROM
    table[8] = Board8_Init;                 // misc/ffe.cpp: FFE F3xxx
    table[9] = Mmc2_Init;                   // nintendo/mmc2_mmc4.cpp: MMC2, CHR latches
    table[10] = Mmc4_Init;                  // nintendo/mmc2_mmc4.cpp: MMC4, CHR latches
    table[11] = Board11_Init;               // nintendo/discrete.cpp
    table[15] = Board15_Init;               // multicart/mode_multicarts.cpp: four banking modes
    table[16] = Board16_Init;               // bandai/bandai.cpp
    table[17] = Board17_Init;               // misc/ffe.cpp: FFE F8xxx
    table[18] = Board18_Init;               // jaleco/jaleco.cpp: SS88006
    table[21] = Board21_Init;               // konami/vrc.cpp: VRC4a/VRC4c
    table[22] = Board22_Init;               // konami/vrc.cpp: VRC2a
    table[23] = Board23_Init;               // konami/vrc.cpp: VRC2b/VRC4e
    table[24] = Board24_Init;               // konami/vrc6.cpp: VRC6 with its sound
    table[25] = Board25_Init;               // konami/vrc.cpp: VRC2c/VRC4b/VRC4d
    table[26] = Board26_Init;               // konami/vrc6.cpp: VRC6, A0 and A1 swapped
    table[27] = Board27_Init;               // konami/vrc.cpp: pirate VRC4, scanline counter
    table[32] = Board32_Init;               // irem/irem.cpp: G-101
    table[33] = Board33_Init;               // taito/taito.cpp: TC0190
    table[34] = Board34_Init;               // nintendo/discrete.cpp
    table[40] = Board40_Init;               // misc/disk_conversions.cpp
    table[41] = Board41_Init;               // multicart/mode_multicarts.cpp: the address is the data
    table[42] = Board42_Init;               // misc/disk_conversions.cpp
    table[43] = Board43_Init;               // misc/disk_conversions.cpp
    table[46] = Board46_Init;               // multicart/mode_multicarts.cpp: outer and inner registers
    table[48] = Board48_Init;               // taito/taito.cpp: TC0190V
    table[50] = Board50_Init;               // misc/disk_conversions.cpp
    table[51] = Board51_Init;               // multicart/mode_multicarts.cpp: ROM at $6000
    table[57] = Board57_Init;               // multicart/multicart.cpp
    table[58] = Board58_Init;               // multicart/multicart.cpp
    table[59] = Board59_Init;               // multicart/multicart.cpp: ROM lock
    table[60] = Board60_Init;               // multicart/multicart.cpp
    table[61] = Board61_Init;               // multicart/multicart.cpp
    table[62] = Board62_Init;               // multicart/multicart.cpp
    table[64] = Board64_Init;               // tengen/rambo1.cpp: RAMBO-1
    table[65] = Board65_Init;               // irem/irem.cpp: H-3001
    table[66] = Board66_Init;               // nintendo/discrete.cpp: GxROM
    table[67] = Board67_Init;               // sunsoft/sunsoft.cpp: Sunsoft-3
    table[68] = Board68_Init;               // sunsoft/sunsoft.cpp: Sunsoft-4
    table[69] = Board69_Init;               // sunsoft/fme7.cpp: FME-7 with its sound
    table[70] = Board70_Init;               // nintendo/discrete.cpp
    table[71] = Board71_Init;               // misc/other.cpp: Camerica
    table[72] = Board72_Init;               // jaleco/jaleco.cpp: JF-17
    table[73] = Board73_Init;               // konami/vrc.cpp: VRC3
    table[75] = Board75_Init;               // konami/vrc.cpp: VRC1
    table[76] = Board76_Init;               // namco/namco.cpp
    table[77] = Board77_Init;               // irem/irem.cpp: CHR ROM and CHR RAM
    table[78] = Board78_Init;               // nintendo/discrete.cpp
    table[79] = Board79_Init;               // misc/other.cpp: AVE NINA-03/06
    table[80] = Board80_Init;               // taito/taito.cpp: X1-005
    table[82] = Board82_Init;               // taito/taito.cpp: X1-017
    table[83] = Board83_Init;               // pirate/pirate.cpp: Cony/Yoko
    table[85] = Board85_Init;               // konami/vrc7.cpp: VRC7 with its FM chip
    table[86] = Board86_Init;               // jaleco/jaleco.cpp: JF-13
    table[87] = Board87_Init;               // nintendo/discrete.cpp
    table[88] = Board88_Init;               // namco/namco.cpp: Namco 118
    table[89] = Board89_Init;               // sunsoft/sunsoft.cpp: Sunsoft-2
    table[91] = Board91_Init;               // pirate/pirate.cpp
    table[92] = Board92_Init;               // jaleco/jaleco.cpp: JF-19
    table[93] = Board93_Init;               // nintendo/discrete.cpp
    table[94] = Board94_Init;               // nintendo/discrete.cpp
    table[96] = Board96_Init;               // nintendo/discrete.cpp: CHR RAM banked by name-table fetches
    table[97] = Board97_Init;               // irem/irem.cpp: TAM-S1
    table[99] = Board99_Init;               // misc/other.cpp: VS UniSystem strobe bank switch
    table[107] = Board107_Init;             // nintendo/discrete.cpp
    table[113] = Board113_Init;             // multicart/mode_multicarts.cpp
    table[117] = Board117_Init;             // pirate/pirate.cpp
    table[140] = Board140_Init;             // nintendo/discrete.cpp
    table[144] = Board144_Init;             // nintendo/discrete.cpp: mapper 11 without $8000
    table[151] = Board151_Init;             // konami/vrc.cpp: VS UniSystem VRC1
    table[152] = Board152_Init;             // nintendo/discrete.cpp
    table[153] = Board153_Init;             // bandai/bandai.cpp: 512 KiB PRG
    table[154] = Board154_Init;             // namco/namco.cpp: Namco 118, one screen
    table[156] = Board156_Init;             // nintendo/discrete.cpp
    table[157] = Board157_Init;             // bandai/bandai.cpp: Datach, barcode reader
    table[158] = Board158_Init;             // tengen/rambo1.cpp: RAMBO-1, nametables from CHR bank bit 7
    table[166] = Board166_Init;             // misc/misc.cpp
    table[167] = Board167_Init;             // misc/misc.cpp
    table[180] = Board180_Init;             // misc/other.cpp: 16 KiB bank at $C000
    table[184] = Board184_Init;             // sunsoft/sunsoft.cpp: Sunsoft-1
    table[185] = Board185_Init;             // nintendo/discrete.cpp: CHR enable
    table[189] = Board189_Init;             // pirate/pirate.cpp
    table[193] = Board193_Init;             // pirate/pirate.cpp
    table[200] = Board200_Init;             // multicart/multicart.cpp
    table[201] = Board201_Init;             // multicart/multicart.cpp
    table[202] = Board202_Init;             // multicart/multicart.cpp
    table[203] = Board203_Init;             // multicart/multicart.cpp
    table[204] = Board204_Init;             // multicart/multicart.cpp
    table[207] = Board207_Init;             // taito/taito.cpp: X1-005, name table by CHR bit 7
    table[211] = Board211_Init;             // pirate/pirate.cpp: multiplier, DIP, CHR ROM name tables
    table[212] = Board212_Init;             // multicart/multicart.cpp
    table[213] = Board213_Init;             // multicart/multicart.cpp
    table[214] = Board214_Init;             // multicart/multicart.cpp
    table[225] = Board225_Init;             // multicart/mode_multicarts.cpp: RAM cells at $5800
    table[226] = Board226_Init;             // multicart/mode_multicarts.cpp: CHR RAM protection
    table[227] = Board227_Init;             // multicart/mode_multicarts.cpp: the address is the register
    table[228] = Board228_Init;             // multicart/mode_multicarts.cpp
    table[229] = Board229_Init;             // multicart/multicart.cpp
    table[230] = Board230_Init;             // multicart/mode_multicarts.cpp: reset chooses the game
    table[231] = Board231_Init;             // multicart/multicart.cpp
    table[232] = Board232_Init;             // multicart/mode_multicarts.cpp
    table[234] = Board234_Init;             // multicart/mode_multicarts.cpp: registers set by reads
    table[235] = Board235_Init;             // multicart/mode_multicarts.cpp: four 1 MiB PRG chips
    table[240] = Board240_Init;             // pirate/pirate.cpp
    table[241] = Board241_Init;             // pirate/pirate.cpp: $4020-$5FFF read $50
    table[242] = Board242_Init;             // pirate/pirate.cpp
    table[244] = Board244_Init;             // pirate/pirate.cpp
    table[246] = Board246_Init;             // pirate/pirate.cpp
    table[255] = Board255_Init;             // multicart/mode_multicarts.cpp: mapper 225's board
    return table;
}
const std::array<LegacyInit, 256> InesLegacyInitTable = Board_BuildLegacyTable();

const UnifBoardEntry UnifBoardTable[] = {
    // name              init               flags
    { "TC-U01-1.5M",     TcU01_Init,        0 },                 // sachen/sachen.cpp
    { "Sachen-8259A",    Sachen8259a_Init,  0 },                 // sachen/sachen.cpp
    { "Sachen-8259B",    Sachen8259b_Init,  0 },                 // sachen/sachen.cpp
    { "Sachen-8259C",    Sachen8259c_Init,  0 },                 // sachen/sachen.cpp
    { "Sachen-8259D",    Sachen8259d_Init,  0 },                 // sachen/sachen.cpp
    { "Sachen-74LS374N", Sachen74ls374n_Init, 0 },               // sachen/sachen.cpp
    { "Sachen-74LS374NA", Sachen74ls374na_Init, 0 },             // sachen/sachen.cpp
    { "SA-016-1M",       Sa0161m_Init,      0 },                 // sachen/sachen.cpp
    { "SA-72007",        Sa72007_Init,      0 },                 // sachen/sachen.cpp
    { "SA-72008",        Sa72008_Init,      0 },                 // sachen/sachen.cpp
    { "SA-0036",         Sa0036_Init,       0 },                 // sachen/sachen.cpp
    { "SA-0037",         Sa0037_Init,       0 },                 // sachen/sachen.cpp
    { "SA-NROM",         SaNrom_Init,       0 },                 // sachen/sachen.cpp
    { "H2288",           H2288_Init,        0 },                 // pirate/mmc3_scrambled.cpp
    { "8237",            Unl8237_Init,      0 },                 // pirate/mmc3_scrambled.cpp
    { "HKROM",           Hkrom_Init,        0 },                 // nintendo/mmc3.cpp (1 KiB WRAM)
    { "EWROM",           Ewrom_Init,        0 },                 // nintendo/mmc5.cpp (32 KiB WRAM)
    { "EKROM",           Ekrom_Init,        0 },                 // nintendo/mmc5.cpp (8 KiB WRAM)
    { "ELROM",           Elrom_Init,        0 },                 // nintendo/mmc5.cpp (no WRAM)
    { "ETROM",           Etrom_Init,        0 },                 // nintendo/mmc5.cpp (16 KiB WRAM)
    { "SAROM",           Sarom_Init,        0 },                 // nintendo/mmc1.cpp
    { "SBROM",           Sbrom_Init,        0 },                 // nintendo/mmc1.cpp
    { "SCROM",           Scrom_Init,        0 },                 // nintendo/mmc1.cpp
    { "SEROM",           Serom_Init,        0 },                 // nintendo/mmc1.cpp
    { "SGROM",           Sgrom_Init,        0 },                 // nintendo/mmc1.cpp
    { "SKROM",           Skrom_Init,        0 },                 // nintendo/mmc1.cpp
    { "SLROM",           Slrom_Init,        0 },                 // nintendo/mmc1.cpp
    { "SL1ROM",          Sl1rom_Init,       0 },                 // nintendo/mmc1.cpp
    { "SNROM",           Snrom_Init,        0 },                 // nintendo/mmc1.cpp
    { "SOROM",           Sorom_Init,        0 },                 // nintendo/mmc1.cpp (16 KiB WRAM)
    { "TGROM",           Tgrom_Init,        0 },                 // nintendo/mmc3.cpp (CHR RAM)
    { "TR1ROM",          Tfrom_Init,        UNIF_FOUR_SCREEN },  // nintendo/mmc3.cpp
    { "TEROM",           Terom_Init,        0 },                 // nintendo/mmc3.cpp
    { "TFROM",           Tfrom_Init,        0 },                 // nintendo/mmc3.cpp
    { "TLROM",           Tlrom_Init,        0 },                 // nintendo/mmc3.cpp
    { "TKROM",           Tkrom_Init,        0 },                 // nintendo/mmc3.cpp
    { "TSROM",           Tsrom_Init,        0 },                 // nintendo/mmc3.cpp
    { "TLSROM",          Tlsrom_Init,       0 },                 // nintendo/mmc3_variants.cpp
    { "TKSROM",          Tksrom_Init,       0 },                 // nintendo/mmc3_variants.cpp
    { "TQROM",           Tqrom_Init,        0 },                 // nintendo/mmc3_variants.cpp
    { "TVROM",           Tlrom_Init,        UNIF_FOUR_SCREEN },  // nintendo/mmc3.cpp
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
    { "MARIO1-MALEE2",   Mario1Malee2_Init, 0 },                 // misc/unif_boards.cpp
    { "CC-21",           Cc21_Init,         0 },                 // misc/unif_boards.cpp
    { "8157",            Board8157_Init,    0 },                 // misc/unif_boards.cpp
    { "Supervision16in1", Supervision16in1_Init, 0 },            // misc/unif_boards.cpp
    { "NovelDiamond9999999in1", NovelDiamond_Init, 0 },          // misc/unif_boards.cpp
    { "Super24in1SC03",  Super24_Init,      0 },                 // pirate/mmc3_scrambled.cpp
    { "SuperHIK8in1",    SuperHik8in1_Init, 0 },                 // multicart/mmc3_multicarts.cpp
    { "DREAMTECH01",     Dreamtech01_Init,  0 },                 // misc/unif_boards.cpp
    { "KONAMI-QTAI",     KonamiQtai_Init,   0 },                 // misc/unif_boards.cpp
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
