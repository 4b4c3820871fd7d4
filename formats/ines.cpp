// formats/ines.cpp: the iNES loader and the game events of iNES games.

#include "formats/ines.h"

#include <cstring>

#include "boards/legacy.h"
#include "core/battery.h"
#include "core/files/bytes.h"
#include "core/cart.h"
#include "core/driver.h"
#include "core/files/gamefile.h"
#include "core/files/md5.h"
#include "core/files/paths.h"
#include "core/state.h"
#include "formats/vs.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

uint8_t inesHeader[16];
int32_t inesPrgBanks;
int32_t inesChrBanks;
int32_t inesMapper;
uint8_t cartMirroring;
uint8_t *inesPrgRom;
uint8_t *inesChrRom;
uint8_t *inesTrainer;
BoardRecord inesBoardRecord;

// Junk that some dumping tools left in the unused header bytes.
static const char INES_JUNK_AT_7_SHORT[] = "DiskDude";    // 8 characters at byte 7
static const char INES_JUNK_AT_7_LONG[] = "demiforce";    // 9 characters at byte 7
static const char INES_JUNK_AT_10[] = "Ni03";             // 4 characters at byte 10

static void Ines_FreeBuffers(void)
{
    Mem_Free(inesPrgRom);
    inesPrgRom = nullptr;
    Mem_Free(inesChrRom);
    inesChrRom = nullptr;
    Mem_Free(inesTrainer);
    inesTrainer = nullptr;
}

static void Ines_CleanJunk(uint8_t *header)
{
    if (std::memcmp(header + 7, INES_JUNK_AT_7_SHORT, 8) == 0 ||
        std::memcmp(header + 7, INES_JUNK_AT_7_LONG, 9) == 0) {
        std::memset(header + 7, 0, 9);
    } else if (std::memcmp(header + 10, INES_JUNK_AT_10, 4) == 0) {
        if (std::memcmp(header + 7, INES_JUNK_AT_7_SHORT, 3) == 0)
            std::memset(header + 7, 0, 9);
        else
            std::memset(header + 10, 0, 6);
    }
}

// MD5 bytes [first, first + 8) as a big-endian number.
static uint64_t Ines_Md5Key(const uint8_t *md5, int first)
{
    uint64_t key = 0;
    for (int i = 0; i < 8; i++)
        key = key << 8 | md5[first + i];
    return key;
}

void Ines_CheckBadDump(uint32_t keyLow, uint32_t keyHigh)
{
    uint64_t key = uint64_t(keyHigh) << 32 | keyLow;
    for (const InesBadDumpEntry *row = InesBadDumpTable; row->title; row++) {
        if (row->md5Key == key) {
            Core_Error("The copy game you have loaded, \"%s\", is bad, and will not work "
                       "properly on Tolvane.",
                       row->title);
            return;
        }
    }
}

static const char *Ines_MirroringName(int code)
{
    static const char *const names[4] = {"Horizontal", "Vertical", "Four-screen", "Vertical"};
    return names[code & 3];
}

// What the header promised and what the file held. Many real dumps are a few bytes
// short; they load with the missing bytes filled and one line in the log.
struct InesReadCounts {
    uint32_t trainerWanted, trainerRead;
    uint32_t prgWanted, prgRead;
    uint32_t chrWanted, chrRead;
};

// Reads up to size bytes into dest and adds what was wanted and what came to the counts.
// The rest of dest keeps its fill.
static void Ines_ReadPart(GameFile *file, uint8_t *dest, uint32_t size, uint32_t *wanted,
                          uint32_t *read)
{
    *wanted += size;
    *read += uint32_t(GameFile_Read(dest, 1, size, file));
}

// PRG and CHR buffers of whole rounded banks, filled with $FF: a short file and the banks
// added by the rounding read as $FF, and both enter the digests. False when an allocation
// failed (reported by Mem_Alloc); nothing is left allocated then.
static bool Ines_AllocRom(void)
{
    inesPrgRom = static_cast<uint8_t *>(Mem_Alloc(uint32_t(inesPrgBanks) * 16384));
    if (!inesPrgRom)
        return false;
    std::memset(inesPrgRom, 0xFF, size_t(inesPrgBanks) * 16384);
    if (inesChrBanks) {
        inesChrRom = static_cast<uint8_t *>(Mem_Alloc(uint32_t(inesChrBanks) * 8192));
        if (!inesChrRom) {
            Ines_FreeBuffers();
            return false;
        }
        std::memset(inesChrRom, 0xFF, size_t(inesChrBanks) * 8192);
    }
    return true;
}

// The 512 trainer bytes when the header has the trainer bit. Bytes a short file does not
// supply are 0. False when the buffer could not be allocated (the ROM buffers are
// released then).
static bool Ines_LoadTrainer(GameFile *file, InesReadCounts *counts)
{
    if (!(inesHeader[6] & 4))
        return true;
    inesTrainer = static_cast<uint8_t *>(Mem_Alloc(512));
    if (!inesTrainer) {
        Ines_FreeBuffers();
        return false;
    }
    std::memset(inesTrainer, 0, 512);
    Ines_ReadPart(file, inesTrainer, 512, &counts->trainerWanted, &counts->trainerRead);
    return true;
}

// PRG chip 0 is the ROM, PRG chip 1 the pool's 8 KiB of work RAM.
static void Ines_DefineChips(void)
{
    Cart_ResetMaps();
    State_ResetExtra(nullptr, nullptr);
    Cart_DefinePrgChip(0, inesPrgRom, uint32_t(inesPrgBanks) * 16384, 0);
    Cart_DefinePrgChip(1, BoardMemoryPool + POOL_WORK_RAM, 8192, 1);
}

// The header's counts of PRG and CHR units (before rounding); a short file leaves the fill.
static void Ines_ReadRom(GameFile *file, int32_t prgUnits, int32_t chrUnits,
                         InesReadCounts *counts)
{
    Ines_ReadPart(file, inesPrgRom, uint32_t(prgUnits) * 16384, &counts->prgWanted,
                  &counts->prgRead);
    if (inesChrBanks)
        Ines_ReadPart(file, inesChrRom, uint32_t(chrUnits) * 8192, &counts->chrWanted,
                      &counts->chrRead);
}

// MD5 and CRC-32 over the whole buffers, fill included (movies, network play and the VS
// table know games by these); into the record and the loaded game. Returns the CRC-32.
static uint32_t Ines_Digest(void)
{
    Md5Context md5;
    Md5_Init(&md5);
    Md5_Update(&md5, inesPrgRom, uint32_t(inesPrgBanks) * 16384);
    uint32_t crc = Crc32_Update(0, inesPrgRom, uint32_t(inesPrgBanks) * 16384);
    if (inesChrBanks) {
        Md5_Update(&md5, inesChrRom, uint32_t(inesChrBanks) * 8192);
        crc = Crc32_Update(crc, inesChrRom, uint32_t(inesChrBanks) * 8192);
    }
    Md5_Final(&md5, inesBoardRecord.RomMd5);
    std::memcpy(loadedGame->romMd5, inesBoardRecord.RomMd5, 16);
    inesBoardRecord.RomCrc32 = crc;
    return crc;
}

// The load report: the header's counts as stored, the digests, mapper, mirroring, battery
// and trainer, and one line when the file held less than the header promised.
static void Ines_ReportImage(const uint8_t *header, uint32_t crc, const InesReadCounts &counts)
{
    Core_Message(" PRG ROM:  %3d x 16KiB\n CHR ROM:  %3d x  8KiB\n ROM CRC32:  0x%08lx\n",
                 header[4], header[5], (unsigned long)crc);
    char md5Text[40];
    for (int i = 0; i < 16; i++)
        std::snprintf(md5Text + i * 2, 3, "%02x", inesBoardRecord.RomMd5[i]);
    Core_Message(" ROM MD5:  0x%s\n", md5Text);
    Core_Message(" Mapper:  %d\n Mirroring: %s\n", inesMapper,
                 cartMirroring == 2 ? "None(Four-screen)"
                                    : (cartMirroring ? "Vertical" : "Horizontal"));
    if (inesHeader[6] & 2)
        Core_Message(" Battery-backed.\n");
    if (inesHeader[6] & 4)
        Core_Message(" Trained.\n");

    if (counts.trainerRead == counts.trainerWanted && counts.prgRead == counts.prgWanted &&
        counts.chrRead == counts.chrWanted)
        return;
    char trainer[64] = "";
    if (counts.trainerWanted)
        std::snprintf(trainer, sizeof trainer, ", %u of %u bytes of trainer (the rest 0)",
                      counts.trainerRead, counts.trainerWanted);
    Core_Message(" The image is shorter than its header says: %u of %u bytes of PRG, %u of %u "
                 "bytes of CHR%s; missing ROM bytes read as $FF.\n",
                 counts.prgRead, counts.prgWanted, counts.chrRead, counts.chrWanted, trainer);
}

// Copier dumps carry a 512-byte trainer, and a header that is wrong about it shifts all
// the data by 512 bytes. The image loads as its header says; the log says which way the
// header is likely wrong.
static void Ines_ReportTrainerSize(GameFile *file, const uint8_t *header, int32_t prgUnits)
{
    long size = GameFile_Size(file);
    if (size < 0)
        return;
    bool trainer = (header[6] & 4) != 0;
    int64_t expected = 16 + (trainer ? 512 : 0) + int64_t(prgUnits) * 16384 +
                       int64_t(header[5]) * 8192;
    if (trainer && size == expected - 512)
        Core_Message(" The header has the trainer bit, but the file is 512 bytes short of it: "
                     "the image probably has no trainer, so its data was read 512 bytes "
                     "late.\n");
    else if (!trainer && size == expected + 512)
        Core_Message(" The file holds 512 bytes more than its header says, the size of a "
                     "trainer: the header probably lacks the trainer bit, so its data was "
                     "read 512 bytes early.\n");
}

// The input devices the game wants, by CRC-32; a negative value leaves the user's choice.
static void Ines_ApplyInputTable(uint32_t crc)
{
    for (const InesInputEntry *row = InesInputTable;
         row->port1Device >= 0 || row->port2Device >= 0 || row->expansionDevice >= 0; row++) {
        if (row->crc32 == crc) {
            loadedGame->port1Device = row->port1Device;
            loadedGame->port2Device = row->port2Device;
            loadedGame->expansionDevice = row->expansionDevice;
            return;
        }
    }
}

// Report bits of the header corrections.
constexpr int INES_FIXED_MAPPER = 1, INES_FIXED_MIRRORING = 2, INES_FIXED_BATTERY = 4,
              INES_FIXED_NO_CHR = 8;

// The first correction row with the CRC-32: mapper number, dropped CHR ROM, mirroring.
static int Ines_ApplyFixTable(uint32_t crc)
{
    int report = 0;
    for (const InesFixEntry *row = InesFixTable; row->mapper >= 0 || row->mirroring >= 0; row++) {
        if (row->crc32 != crc)
            continue;
        if (row->mapper >= 0) {
            if ((row->mapper & 0x800) && inesChrBanks) {
                inesChrBanks = 0;
                Mem_Free(inesChrRom);
                inesChrRom = nullptr;
                report |= INES_FIXED_NO_CHR;
            }
            if ((row->mapper & 0xFF) != inesMapper) {
                inesMapper = row->mapper & 0xFF;
                report |= INES_FIXED_MAPPER;
            }
        }
        if (row->mirroring == 8) {
            if (cartMirroring == 2) {
                cartMirroring = 0;
                report |= INES_FIXED_MIRRORING;
            }
        } else if (row->mirroring >= 0 && row->mirroring != cartMirroring) {
            int plain = row->mirroring & ~4;
            if (plain != cartMirroring && plain <= 2)
                report |= INES_FIXED_MIRRORING;
            cartMirroring = uint8_t(row->mirroring);
        }
        break;
    }
    return report;
}

// Games known to have battery-backed RAM whose header does not say so.
static int Ines_ApplyBatteryTable(uint64_t key)
{
    for (const uint64_t *battery = InesBatteryTable; *battery; battery++) {
        if (*battery == key && !(inesHeader[6] & 2)) {
            inesHeader[6] |= 2;
            return INES_FIXED_BATTERY;
        }
    }
    return 0;
}

// Boards that cannot be four-screen, and mapper 99 (VS boards), which always is.
static int Ines_ApplyMapperRules(void)
{
    int report = 0;
    if ((inesMapper == 118 || inesMapper == 24 || inesMapper == 26) && cartMirroring == 2) {
        cartMirroring = 0;
        report |= INES_FIXED_MIRRORING;
    }
    if (inesMapper == 99)
        cartMirroring = 2;
    return report;
}

static void Ines_ReportCorrections(int report)
{
    if (!report)
        return;
    char text[512];
    int n = std::snprintf(text, sizeof text,
                          "The iNES header contains incorrect information.  For now, the "
                          "information will be corrected in RAM.  ");
    if (report & INES_FIXED_MAPPER)
        n += std::snprintf(text + n, sizeof text - size_t(n),
                           "The mapper number should be set to %d.  ", inesMapper);
    if (report & INES_FIXED_MIRRORING)
        n += std::snprintf(text + n, sizeof text - size_t(n),
                           "Mirroring should be set to \"%s\".  ",
                           Ines_MirroringName(cartMirroring & 3));
    if (report & INES_FIXED_BATTERY)
        n += std::snprintf(text + n, sizeof text - size_t(n),
                           "The battery-backed bit should be set.  ");
    if (report & INES_FIXED_NO_CHR)
        n += std::snprintf(text + n, sizeof text - size_t(n),
                           "This game should not have any CHR ROM.  ");
    std::snprintf(text + n, sizeof text - size_t(n), "\n");
    Core_Message("%s", text);
}

// CHR ROM as chip 0, and the nametables as the settled mirroring byte says: four-screen
// with the pool's 2 KiB, hard-wired when bit 2 is set, one-screen from 16 on.
static void Ines_MapCharacterAndMirroring(void)
{
    if (inesChrBanks)
        Cart_DefineChrChip(0, inesChrRom, uint32_t(inesChrBanks) * 8192, 0);
    int m = cartMirroring;
    if (m == 2)
        Cart_SetMirroringExt(4, 1, BoardMemoryPool + POOL_FOUR_SCREEN);
    else if (m <= 15)
        Cart_SetMirroringExt(m & 1, (m & 4) ? 1 : 0, nullptr);
    else
        Cart_SetMirroringExt((m & 1) + 2, 1, nullptr);
}

// A board of InesBoardTable is set up now, with CHR RAM when the image has no CHR ROM;
// any other mapper gets the legacy interface, which sets the board up at every power-on.
// False when the CHR RAM could not be allocated (the load fails; everything is released).
static bool Ines_SetUpBoard(void)
{
    // A new-style board finds the pool zeroed, whatever the previous game left in it, so
    // a run never depends on what was loaded before (its battery file loads afterwards).
    std::memset(BoardMemoryPool, 0, BOARD_POOL_SIZE);
    const InesBoardEntry *board = Board_FindInes(uint32_t(inesMapper));
    if (!board) {
        inesBoardRecord.Power = Legacy_Power;
        if (inesHeader[6] & 2) {
            inesBoardRecord.SaveArea[0] = BoardMemoryPool + POOL_WORK_RAM;
            inesBoardRecord.SaveSize[0] = 8192;
        }
        return true;
    }
    loaderChrRam = nullptr;
    if (!inesChrBanks) {
        uint32_t size = inesMapper == 13 ? 16384 : 8192;
        inesChrRom = static_cast<uint8_t *>(Mem_Alloc(size));
        if (!inesChrRom) {
            Cart_ResetMaps();
            Ines_FreeBuffers();
            return false;
        }
        std::memset(inesChrRom, 0, size);
        loaderChrRam = inesChrRom;
        Cart_DefineChrChip(0, inesChrRom, size, 1);
        State_AddExtra(inesChrRom, int32_t(size), 0, "CHRR");
    }
    // Whenever the image ends up four-screen (header, correction table or the mapper-99
    // rule), its extra nametables belong in the state.
    if (cartMirroring == 2)
        State_AddExtra(BoardMemoryPool + POOL_FOUR_SCREEN, 2048, 0, "EXNR");
    board->init(&inesBoardRecord);
    return true;
}

int Ines_Load(const char *path, GameFile *file)
{
    (void)path;
    uint8_t header[16];
    if (GameFile_Read(header, 1, 16, file) != 16 || std::memcmp(header, "NES\x1A", 4) != 0)
        return 0;
    std::memcpy(inesHeader, header, 16);
    std::memset(&inesBoardRecord, 0, sizeof inesBoardRecord);
    Ines_CleanJunk(inesHeader);

    int32_t prgUnits = inesHeader[4] ? inesHeader[4] : 256;
    int32_t chrUnits = inesHeader[5];
    inesPrgBanks = int32_t(Math_RoundUpPow2(uint32_t(prgUnits)));
    inesChrBanks = chrUnits ? int32_t(Math_RoundUpPow2(uint32_t(chrUnits))) : 0;
    inesMapper = (inesHeader[6] >> 4) | (inesHeader[7] & 0xF0);
    cartMirroring = (inesHeader[6] & 8) ? 2 : (inesHeader[6] & 1);

    InesReadCounts counts{};
    if (!Ines_AllocRom() || !Ines_LoadTrainer(file, &counts))
        return 0;
    Ines_DefineChips();
    Ines_ReadRom(file, prgUnits, chrUnits, &counts);
    uint32_t crc = Ines_Digest();
    Ines_ReportImage(header, crc, counts);
    Ines_ReportTrainerSize(file, header, prgUnits);

    Ines_ApplyInputTable(crc);
    uint64_t key = Ines_Md5Key(inesBoardRecord.RomMd5, 8);
    Ines_CheckBadDump(uint32_t(key), uint32_t(key >> 32));
    int report = Ines_ApplyFixTable(crc);
    report |= Ines_ApplyBatteryTable(key);
    report |= Ines_ApplyMapperRules();
    Ines_ReportCorrections(report);
    uint64_t vsKey = Ines_Md5Key(inesBoardRecord.RomMd5, 0);
    Vs_IdentifyGame(uint32_t(vsKey), uint32_t(vsKey >> 32), &inesMapper, &cartMirroring);

    Ines_MapCharacterAndMirroring();
    inesBoardRecord.Battery = (inesHeader[6] & 2) ? 1 : 0;
    inesBoardRecord.Mirroring = cartMirroring;
    if (loadedGame->kind == GAME_KIND_VS)
        State_AddExtra(VsStateTable, -1, 0, nullptr);
    if (!Ines_SetUpBoard())
        return 0;

    Cart_LoadBattery(&inesBoardRecord);
    GameEventHook = Ines_GameEvent;
    Core_Message("\n");
    return 1;
}

uint8_t Ines_ReadTrainer(uint32_t address)
{
    return inesTrainer ? inesTrainer[address & 0x1FF] : 0;
}

void Ines_GameEvent(int event)
{
    switch (event) {
    case GAME_EVENT_RESET:
        if (LegacyResetHook)
            LegacyResetHook();
        if (inesBoardRecord.Reset)
            inesBoardRecord.Reset();
        break;
    case GAME_EVENT_POWER:
        if (inesBoardRecord.Power)
            inesBoardRecord.Power();
        if (inesTrainer) {
            // A board with RAM at $7000 receives the trainer in it; one without shows
            // the trainer as read-only memory.
            for (uint32_t i = 0; i < 512; i++) {
                Cpu_DmaWrite(0x7000 + i, inesTrainer[i]);
                if (Cpu_DmaRead(0x7000 + i) != inesTrainer[i]) {
                    Bus_MapReader(0x7000, 0x71FF, Ines_ReadTrainer);
                    break;
                }
            }
        }
        break;
    case GAME_EVENT_CLOSE:
        Cart_SaveBattery(&inesBoardRecord);
        if (inesBoardRecord.Close)
            inesBoardRecord.Close();
        Mem_Free(inesPrgRom);
        inesPrgRom = nullptr;
        if (loaderChrRam == inesChrRom)
            loaderChrRam = nullptr;
        Mem_Free(inesChrRom);
        inesChrRom = nullptr;
        if (LegacyCloseHook)
            LegacyCloseHook();
        Mem_Free(inesTrainer);
        inesTrainer = nullptr;
        break;
    default:
        break;
    }
}
