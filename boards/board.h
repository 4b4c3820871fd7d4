#pragma once
// What a loader and a board owe each other: the record the board fills, the tables that
// turn an iNES mapper number or a UNIF board name into the board's set-up function, and
// the shared block of static memory the loaders and the legacy interface carve up.
//
// New-style boards (InesBoardTable, UnifBoardTable) are set up once at load by an init
// that takes the record; legacy boards (InesLegacyInitTable) are rebuilt by Legacy_Power
// at every power-on.

#include <array>
#include <cstdint>

#include "core/cart.h"

struct BoardRecord {
    void (*Power)(void);                     // every power-on; may be null
    void (*Reset)(void);                     // every soft reset; may be null
    void (*Close)(void);                     // at close, after the battery save; may be null
    uint8_t *SaveArea[4];                    // battery-backed areas, saved in order; null = none
    uint32_t SaveSize[4];
    int32_t Mirroring;                       // in: the loader's mirroring (0 H, 1 V, 2 four-screen...)
    int32_t Battery;                         // in: the image declares battery-backed memory
    uint8_t RomMd5[16];                      // in: MD5 of the ROM data
    uint32_t RomCrc32;                       // in: CRC-32 of the ROM data (iNES only)
};

typedef void (*BoardInit)(BoardRecord *record);
typedef void (*LegacyInit)(void);

struct InesBoardEntry {
    uint32_t mapper;
    BoardInit init;                          // null ends the table
};

// Flag bits of UnifBoardEntry.
constexpr uint32_t UNIF_FOUR_SCREEN = 1;     // four-screen with 2 KiB of extra nametable memory
constexpr uint32_t UNIF_CHR_RAM_16K = 2;     // 16 KiB of CHR RAM when the image has no CHR data

struct UnifBoardEntry {
    const char *name;                        // null ends the table; compared exactly
    BoardInit init;
    uint32_t flags;
};

extern const InesBoardEntry InesBoardTable[];
extern const std::array<LegacyInit, 256> InesLegacyInitTable;
extern const UnifBoardEntry UnifBoardTable[];

// The first row of InesBoardTable for the mapper, or null.
const InesBoardEntry *Board_FindInes(uint32_t mapper);
// The first row of UnifBoardTable whose name equals the given one exactly, or null.
const UnifBoardEntry *Board_FindUnif(const char *name);

// 128 KiB of static memory shared by whichever loader is active. Offsets:
constexpr uint32_t POOL_WORK_RAM = 0x0000;   // 8 KiB iNES work RAM at $6000 (PRG chip 1)
constexpr uint32_t POOL_EXTRA_RAM = 0x2000;  // 32 KiB extra RAM of legacy mappers 6, 69, 85, 96
constexpr uint32_t POOL_FDS_CHR_RAM = 0x8000;
constexpr uint32_t POOL_CHR_RAM = 0xA000;    // 8 KiB legacy CHR RAM
constexpr uint32_t POOL_FOUR_SCREEN = 0xC000; // 2 KiB four-screen nametable memory
constexpr uint32_t POOL_BANK_RECORD_PRG = 0xC800;
constexpr uint32_t POOL_REGISTER_FILE = 0xC804;
constexpr uint32_t BOARD_POOL_SIZE = 0x20000;
extern uint8_t BoardMemoryPool[BOARD_POOL_SIZE];

// CHR RAM a loader allocated for an image without CHR data, else null.
extern uint8_t *loaderChrRam;

// Discrete and latch boards (boards/nintendo/discrete.cpp).
void Cprom_Init(BoardRecord *record);
void Cnrom_Init(BoardRecord *record);
void Nrom128_Init(BoardRecord *record);
void Nrom256_Init(BoardRecord *record);
void Mhrom_Init(BoardRecord *record);
void Unrom_Init(BoardRecord *record);
void Gnrom_Init(BoardRecord *record);
void Board7_Init(void);
void Board11_Init(void);
void Board144_Init(void);
void Board34_Init(void);
void Board66_Init(void);
void Board70_Init(void);
void Board78_Init(void);
void Board87_Init(void);
void Board93_Init(void);
void Board94_Init(void);
void Board96_Init(void);
void Board107_Init(void);
void Board140_Init(void);
void Board152_Init(void);
void Board156_Init(void);
void Board185_Init(void);

// FFE copier boards (boards/misc/ffe.cpp).
void Board6_Init(void);
void Board8_Init(void);
void Board17_Init(void);

// Taito boards (boards/taito/taito.cpp).
void Board33_Init(void);
void Board48_Init(void);
void Board80_Init(void);
void Board82_Init(void);
void Board207_Init(void);

// Disk-game conversion boards (boards/misc/disk_conversions.cpp).
void Board40_Init(void);
void Board42_Init(void);
void Board43_Init(void);
void Board50_Init(void);

// Sunsoft boards other than the FME-7 (boards/sunsoft/sunsoft.cpp).
void Board67_Init(void);
void Board68_Init(void);
void Board89_Init(void);
void Board184_Init(void);

// Namco 108-family boards (boards/namco/namco.cpp).
void Board76_Init(void);
void Board88_Init(void);
void Board95_Init(BoardRecord *record);
void Board154_Init(void);

// Bandai boards (boards/bandai/bandai.cpp).
void Board16_Init(void);
void Board153_Init(void);
void Board157_Init(void);
// Rebuilds the Datach barcode stream from 7, 8, 12 or 13 digits (the EAN-8 or EAN-13
// check digit is always computed, a last digit given is ignored): 1 when accepted, 0 for
// any other string (null included), which leaves the stream as it was.
int Datach_EncodeBarcode(const char *digits);

// Jaleco boards (boards/jaleco/jaleco.cpp).
void Board18_Init(void);
void Board72_Init(void);
void Board86_Init(void);
void Board92_Init(void);

// Konami VRC boards (boards/konami/vrc.cpp).
void Board21_Init(void);
void Board22_Init(void);
void Board23_Init(void);
void Board25_Init(void);
void Board27_Init(void);
void Board73_Init(void);
void Board75_Init(void);
void Board151_Init(void);

// Irem boards (boards/irem/irem.cpp).
void Board32_Init(void);
void Board65_Init(void);
void Board77_Init(void);
void Board97_Init(void);

// MMC2 and MMC4 boards (boards/nintendo/mmc2_mmc4.cpp).
void Mmc2_Init(void);
void Mmc4_Init(void);

// Sunsoft FME-7 (boards/sunsoft/fme7.cpp). Fme7_InitNsfSound: the sound generator alone,
// for the NSF player ($C000-$DFFF address, $E000-$FFFF data).
void Board69_Init(void);
void Fme7_InitNsfSound(void);

// Konami VRC7 (boards/konami/vrc7.cpp). Vrc7_InitNsfSound: the FM chip alone, for the NSF
// player (ports at $9010-$901F and $9030-$903F). Vrc7Sound_RenderLowQuality renders the
// chip up to now at low quality (nothing calls it: the chip renders at the frame flush).
void Board85_Init(void);
void Vrc7_InitNsfSound(void);
// The board's FM chip: null before the first power-on, after close, and when it could not
// be created (the data port then drops its writes and nothing is rendered).
struct FmChip;
extern FmChip *vrc7Fm;
void Vrc7Sound_RenderLowQuality(void);

// MMC1 boards (boards/nintendo/mmc1.cpp).
void Board1_Init(BoardRecord *record);
void Board105_Init(BoardRecord *record);
void Board155_Init(BoardRecord *record);
void Sarom_Init(BoardRecord *record);
void Sbrom_Init(BoardRecord *record);
void Scrom_Init(BoardRecord *record);
void Serom_Init(BoardRecord *record);
void Sgrom_Init(BoardRecord *record);
void Skrom_Init(BoardRecord *record);
void Slrom_Init(BoardRecord *record);
void Sl1rom_Init(BoardRecord *record);
void Snrom_Init(BoardRecord *record);
void Sorom_Init(BoardRecord *record);
// Tengen RAMBO-1 boards (boards/tengen/rambo1.cpp).
void Board64_Init(void);
void Board158_Init(void);

// J.Y. Company boards (boards/jycompany/jycompany.cpp): iNES 90 and 160; iNES 209 with its
// nametables from CHR ROM.
void JyCompany_InitBoard(BoardRecord *record);
void JyCompany_InitBoardRomNametables(BoardRecord *record);

// Sachen boards (boards/sachen/sachen.cpp).
void Sachen74ls374n_Init(BoardRecord *record);
void Sachen74ls374na_Init(BoardRecord *record);
void Sachen8259a_Init(BoardRecord *record);
void Sachen8259b_Init(BoardRecord *record);
void Sachen8259c_Init(BoardRecord *record);
void Sachen8259d_Init(BoardRecord *record);
void Sa0161m_Init(BoardRecord *record);
void Sa72007_Init(BoardRecord *record);
void Sa72008_Init(BoardRecord *record);
void Sa0036_Init(BoardRecord *record);
void Sa0037_Init(BoardRecord *record);
void TcU01_Init(BoardRecord *record);
void SaNrom_Init(BoardRecord *record);

// Miscellaneous boards (boards/misc/misc.cpp).
void Board112_Init(BoardRecord *record);
void Board163_Init(BoardRecord *record);
void Board164_Init(BoardRecord *record);
void Board166_Init(void);
void Board167_Init(void);
void Board183_Init(BoardRecord *record);
void Board186_Init(BoardRecord *record);
void Board188_Init(BoardRecord *record);
void Board206_Init(BoardRecord *record);
void Board216_Init(BoardRecord *record);

// The plain MMC3 boards' inits are declared with the core (boards/nintendo/mmc3.h).

// MMC5 boards (boards/nintendo/mmc5.cpp): iNES 5 (work-RAM size from the game's CRC-32),
// and the UNIF boards EKROM (8 KiB, battery), ELROM (none), ETROM (16 KiB, battery) and
// EWROM (32 KiB, battery).
void Mmc5_InitInes(BoardRecord *record);
void Ekrom_Init(BoardRecord *record);
void Elrom_Init(BoardRecord *record);
void Etrom_Init(BoardRecord *record);
void Ewrom_Init(BoardRecord *record);

// Namco 163 (boards/namco/namco163.cpp). Namco163_InitNsfSound: the sound unit alone, for
// the NSF player (address port $F800-$FFFF, data port $4800-$4FFF). The NSF player also
// reaches the sound through Namco163_WriteRegister, Namco163_ReadSoundData,
// Namco163_MixLowQuality (output sample position, sample count) and
// Namco163_MixHighQuality (up to now).
void Namco163_InitBoard(BoardRecord *record);
void Namco163_InitPlainBoard(BoardRecord *record);
void Namco163_InitNsfSound(void);
void Namco163_WriteRegister(uint32_t a, uint8_t v);
uint8_t Namco163_ReadSoundData(uint32_t address);
void Namco163_MixLowQuality(int32_t position, int32_t count);
void Namco163_MixHighQuality(void);

// Konami VRC6 (boards/konami/vrc6.cpp). Vrc6_InitNsfSound: the sound generator alone, for
// the NSF player (Vrc6_WriteSound over $8000-$BFFF). Vrc6Sound_Init (re)starts the
// generator and fills ExpansionSoundHooks; it is also their OnRateChange.
void Board24_Init(void);
void Board26_Init(void);
void Vrc6_InitNsfSound(void);
void Vrc6_WriteSound(uint32_t a, uint8_t v);
void Vrc6Sound_Init(void);

// Nintendo's MMC3 variants (boards/nintendo/mmc3_variants.cpp): iNES 47, 118 and UNIF
// TLSROM, TKSROM; iNES 119 and UNIF TQROM share Tqrom_Init.
void Board47_Init(BoardRecord *record);
void Board118_Init(BoardRecord *record);
void Tlsrom_Init(BoardRecord *record);
void Tksrom_Init(BoardRecord *record);
void Tqrom_Init(BoardRecord *record);

// MMC3 multicarts (boards/multicart/mmc3_multicarts.cpp).
void Board44_Init(BoardRecord *record);
void Board45_Init(BoardRecord *record);
void SuperHik8in1_Init(BoardRecord *record);
void Board49_Init(BoardRecord *record);
void Board52_Init(BoardRecord *record);
void Board205_Init(BoardRecord *record);

// Unlicensed MMC3 variants (boards/pirate/mmc3_pirate.cpp).
void Board12_Init(BoardRecord *record);
void Board74_Init(BoardRecord *record);
void Board115_Init(BoardRecord *record);
void Board116_Init(BoardRecord *record);
void Board165_Init(BoardRecord *record);
void Board191_Init(BoardRecord *record);
void Board245_Init(BoardRecord *record);
void Board249_Init(BoardRecord *record);
void Board250_Init(BoardRecord *record);
void Board254_Init(BoardRecord *record);

// MMC3 boards with rearranged registers (boards/pirate/mmc3_scrambled.cpp).
void Board114_Init(BoardRecord *record);
void Board182_Init(BoardRecord *record);
void Board215_Init(BoardRecord *record);
void Board217_Init(BoardRecord *record);
void Unl8237_Init(BoardRecord *record);
void H2288_Init(BoardRecord *record);
void Super24_Init(BoardRecord *record);

// Boards that only UNIF images name (boards/misc/unif_boards.cpp): "MARIO1-MALEE2",
// "CC-21", "8157", "Supervision16in1", "NovelDiamond9999999in1", "DREAMTECH01" and
// "KONAMI-QTAI".
void Mario1Malee2_Init(BoardRecord *record);
void Cc21_Init(BoardRecord *record);
void Board8157_Init(BoardRecord *record);
void Supervision16in1_Init(BoardRecord *record);
void NovelDiamond_Init(BoardRecord *record);
void Dreamtech01_Init(BoardRecord *record);
void KonamiQtai_Init(BoardRecord *record);

// Pirate boards (boards/pirate/pirate.cpp).
void Board83_Init(void);
void Board91_Init(void);
void Board117_Init(void);
void Board189_Init(void);
void Board193_Init(void);
void Board211_Init(void);
void Board240_Init(void);
void Board241_Init(void);
void Board242_Init(void);
void Board244_Init(void);
void Board246_Init(void);

// Pirate boards with protection registers (boards/pirate/protection.cpp).
void Board187_Init(BoardRecord *record);
void Board208_Init(BoardRecord *record);

// Multicart latch boards (boards/multicart/multicart.cpp).
void Board57_Init(void);
void Board58_Init(void);
void Board59_Init(void);
void Board60_Init(void);
void Board61_Init(void);
void Board62_Init(void);
void Board200_Init(void);
void Board201_Init(void);
void Board202_Init(void);
void Board203_Init(void);
void Board204_Init(void);
void Board212_Init(void);
void Board213_Init(void);
void Board214_Init(void);
void Board229_Init(void);
void Board231_Init(void);

// Multicart boards with mode registers (boards/multicart/mode_multicarts.cpp).
void Board15_Init(void);
void Board41_Init(void);
void Board46_Init(void);
void Board51_Init(void);
void Board113_Init(void);
void Board225_Init(void);
void Board226_Init(void);
void Board227_Init(void);
void Board228_Init(void);
void Board230_Init(void);
void Board232_Init(void);
void Board234_Init(void);
void Board235_Init(void);
void Board255_Init(void);

// Other boards (boards/misc/other.cpp).
void Board71_Init(void);
void Board79_Init(void);
void Board99_Init(void);
void Board180_Init(void);
