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

// Reads exactly size bytes; false on a short read.
static bool Ines_ReadAll(GameFile *file, uint8_t *dest, uint32_t size)
{
    return GameFile_Read(dest, 1, size, file) == size;
}

int Ines_Load(const char *path, GameFile *file)
{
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

    inesPrgRom = static_cast<uint8_t *>(Mem_Alloc(uint32_t(inesPrgBanks) * 16384));
    if (!inesPrgRom)
        return 0;
    std::memset(inesPrgRom, 0xFF, size_t(inesPrgBanks) * 16384);
    if (inesChrBanks) {
        inesChrRom = static_cast<uint8_t *>(Mem_Alloc(uint32_t(inesChrBanks) * 8192));
        if (!inesChrRom) {
            Ines_FreeBuffers();
            return 0;
        }
        std::memset(inesChrRom, 0xFF, size_t(inesChrBanks) * 8192);
    }

    // The header is outside input: data it promises must really be in the file.
    if (inesHeader[6] & 4) {
        inesTrainer = static_cast<uint8_t *>(Mem_Alloc(512));
        if (!inesTrainer) {
            Ines_FreeBuffers();
            return 0;
        }
        if (!Ines_ReadAll(file, inesTrainer, 512)) {
            Core_Error("The iNES image \"%s\" is shorter than its header says (trainer).", path);
            Ines_FreeBuffers();
            return 0;
        }
    }

    Cart_ResetMaps();
    State_ResetExtra(nullptr, nullptr);
    Cart_DefinePrgChip(0, inesPrgRom, uint32_t(inesPrgBanks) * 16384, 0);
    Cart_DefinePrgChip(1, BoardMemoryPool + POOL_WORK_RAM, 8192, 1);

    if (!Ines_ReadAll(file, inesPrgRom, uint32_t(prgUnits) * 16384) ||
        (inesChrBanks && !Ines_ReadAll(file, inesChrRom, uint32_t(chrUnits) * 8192))) {
        Core_Error("The iNES image \"%s\" is shorter than its header says: %d x 16 KiB of "
                   "PRG and %d x 8 KiB of CHR.",
                   path, prgUnits, chrUnits);
        Cart_ResetMaps();
        Ines_FreeBuffers();
        return 0;
    }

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

    for (const InesInputEntry *row = InesInputTable;
         row->port1Device >= 0 || row->port2Device >= 0 || row->expansionDevice >= 0; row++) {
        if (row->crc32 == crc) {
            loadedGame->port1Device = row->port1Device;
            loadedGame->port2Device = row->port2Device;
            loadedGame->expansionDevice = row->expansionDevice;
            break;
        }
    }

    uint64_t key = Ines_Md5Key(inesBoardRecord.RomMd5, 8);
    Ines_CheckBadDump(uint32_t(key), uint32_t(key >> 32));

    int report = 0;
    for (const InesFixEntry *row = InesFixTable; row->mapper >= 0 || row->mirroring >= 0; row++) {
        if (row->crc32 != crc)
            continue;
        if (row->mapper >= 0) {
            if ((row->mapper & 0x800) && inesChrBanks) {
                inesChrBanks = 0;
                Mem_Free(inesChrRom);
                inesChrRom = nullptr;
                report |= 8;
            }
            if ((row->mapper & 0xFF) != inesMapper) {
                inesMapper = row->mapper & 0xFF;
                report |= 1;
            }
        }
        if (row->mirroring == 8) {
            if (cartMirroring == 2) {
                cartMirroring = 0;
                report |= 2;
            }
        } else if (row->mirroring >= 0 && row->mirroring != cartMirroring) {
            int plain = row->mirroring & ~4;
            if (plain != cartMirroring && plain <= 2)
                report |= 2;
            cartMirroring = uint8_t(row->mirroring);
        }
        break;
    }

    for (const uint64_t *battery = InesBatteryTable; *battery; battery++) {
        if (*battery == key && !(inesHeader[6] & 2)) {
            inesHeader[6] |= 2;
            report |= 4;
            break;
        }
    }
    if ((inesMapper == 118 || inesMapper == 24 || inesMapper == 26) && cartMirroring == 2) {
        cartMirroring = 0;
        report |= 2;
    }
    if (inesMapper == 99)
        cartMirroring = 2;

    if (report) {
        char text[512];
        int n = std::snprintf(text, sizeof text,
                              "The iNES header contains incorrect information.  For now, the "
                              "information will be corrected in RAM.  ");
        if (report & 1)
            n += std::snprintf(text + n, sizeof text - size_t(n),
                               "The mapper number should be set to %d.  ", inesMapper);
        if (report & 2)
            n += std::snprintf(text + n, sizeof text - size_t(n),
                               "Mirroring should be set to \"%s\".  ",
                               Ines_MirroringName(cartMirroring & 3));
        if (report & 4)
            n += std::snprintf(text + n, sizeof text - size_t(n),
                               "The battery-backed bit should be set.  ");
        if (report & 8)
            n += std::snprintf(text + n, sizeof text - size_t(n),
                               "This game should not have any CHR ROM.  ");
        std::snprintf(text + n, sizeof text - size_t(n), "\n");
        Core_Message("%s", text);
    }

    uint64_t vsKey = Ines_Md5Key(inesBoardRecord.RomMd5, 0);
    Vs_IdentifyGame(uint32_t(vsKey), uint32_t(vsKey >> 32), &inesMapper, &cartMirroring);

    if (inesChrBanks)
        Cart_DefineChrChip(0, inesChrRom, uint32_t(inesChrBanks) * 8192, 0);

    int m = cartMirroring;
    if (m == 2)
        Cart_SetMirroringExt(4, 1, BoardMemoryPool + POOL_FOUR_SCREEN);
    else if (m <= 15)
        Cart_SetMirroringExt(m & 1, (m & 4) ? 1 : 0, nullptr);
    else
        Cart_SetMirroringExt((m & 1) + 2, 1, nullptr);

    inesBoardRecord.Battery = (inesHeader[6] & 2) ? 1 : 0;
    inesBoardRecord.Mirroring = cartMirroring;

    if (loadedGame->kind == GAME_KIND_VS)
        State_AddExtra(VsStateTable, -1, 0, nullptr);

    // A new-style board finds the pool zeroed, whatever the previous game left in it, so
    // a run never depends on what was loaded before (its battery file loads afterwards).
    std::memset(BoardMemoryPool, 0, BOARD_POOL_SIZE);
    const InesBoardEntry *board = Board_FindInes(uint32_t(inesMapper));
    if (board) {
        loaderChrRam = nullptr;
        if (!inesChrBanks) {
            uint32_t size = inesMapper == 13 ? 16384 : 8192;
            inesChrRom = static_cast<uint8_t *>(Mem_Alloc(size));
            if (!inesChrRom) {
                Cart_ResetMaps();
                Ines_FreeBuffers();
                return 0;
            }
            std::memset(inesChrRom, 0, size);
            loaderChrRam = inesChrRom;
            Cart_DefineChrChip(0, inesChrRom, size, 1);
            State_AddExtra(inesChrRom, int32_t(size), 0, "CHRR");
        }
        // Whenever the image ends up four-screen (header, correction table or the
        // mapper-99 rule), its extra nametables belong in the state.
        if (cartMirroring == 2)
            State_AddExtra(BoardMemoryPool + POOL_FOUR_SCREEN, 2048, 0, "EXNR");
        board->init(&inesBoardRecord);
    } else {
        inesBoardRecord.Power = Legacy_Power;
        if (inesHeader[6] & 2) {
            inesBoardRecord.SaveArea[0] = BoardMemoryPool + POOL_WORK_RAM;
            inesBoardRecord.SaveSize[0] = 8192;
        }
    }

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
