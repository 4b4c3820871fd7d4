// formats/unif.cpp: the UNIF loader and the game events of UNIF games.

#include "formats/unif.h"

#include <cstdio>
#include <cstring>

#include "core/battery.h"
#include "core/cart.h"
#include "core/driver.h"
#include "core/files/bytes.h"
#include "core/files/gamefile.h"
#include "core/files/md5.h"
#include "core/input/input.h"
#include "core/state.h"

uint8_t *UnifPrgChunks[16];
uint32_t UnifPrgSizes[16];
uint8_t *UnifChrChunks[16];
uint32_t UnifChrSizes[16];
const char *unifBoardName;
int32_t unifMirroring;
uint8_t UnifFourScreenRam[2048];
uint32_t unifChrRamSize;
BoardRecord unifBoardRecord;

static char *unifNameBuffer;                 // the MAPR chunk's text with its terminator

// The chunk being read: its ID and its length, checked against the rest of the file.
static uint8_t unifChunkId[4];
static uint32_t unifChunkLength;
// Bytes in the file, or -1 when the file layer cannot tell (then only the 16 MiB cap and
// the short reads guard the chunks).
static long unifFileSize;

// What the file's chunks may set in the loaded game, as it was before the load: a load
// that fails gives it back, so the next loader sees the user's choices.
static LoadedGame unifGameBefore;

static const char *const UNIF_PREFIXES[] = {"NES-", "UNL-", "HVC-", "BTL-", "BMC-"};

static const char *const UNIF_MONTHS[12] = {"January", "February", "March",     "April",
                                            "May",     "June",     "July",      "August",
                                            "September", "October", "November", "December"};

static const char *const UNIF_MIRRORING_NAMES[6] = {"Horizontal", "Vertical", "$2000",
                                                    "$2400", "\"Four-screen\"",
                                                    "Controlled by Mapper Hardware"};

uint32_t Unif_RoundUpSize(uint32_t size, uint32_t minimum)
{
    if (size < minimum)
        return minimum;
    uint32_t rounded = 1;
    while (rounded < size)
        rounded <<= 1;
    return rounded;
}

void Unif_Reset(void)
{
    for (int i = 0; i < 16; i++) {
        UnifPrgChunks[i] = nullptr;
        UnifPrgSizes[i] = 0;
        UnifChrChunks[i] = nullptr;
        UnifChrSizes[i] = 0;
    }
    unifBoardName = nullptr;
    unifNameBuffer = nullptr;
    unifMirroring = 0;
    unifChrRamSize = 0;
    std::memset(&unifBoardRecord, 0, sizeof unifBoardRecord);
    loaderChrRam = nullptr;
}

void Unif_Free(void)
{
    Mem_Free(loaderChrRam);
    loaderChrRam = nullptr;
    Mem_Free(unifNameBuffer);
    unifNameBuffer = nullptr;
    unifBoardName = nullptr;
    for (int i = 0; i < 16; i++) {
        Mem_Free(UnifPrgChunks[i]);
        UnifPrgChunks[i] = nullptr;
        Mem_Free(UnifChrChunks[i]);
        UnifChrChunks[i] = nullptr;
    }
}

// The chunk ID for messages: its four bytes, anything unprintable as '?'.
static const char *Unif_ChunkIdText(void)
{
    static char text[5];
    for (int i = 0; i < 4; i++)
        text[i] = (unifChunkId[i] >= 0x20 && unifChunkId[i] < 0x7F) ? char(unifChunkId[i]) : '?';
    text[4] = 0;
    return text;
}

// One byte of a fixed-size chunk, or -1 at the end of the file.
static int Unif_ReadByte(GameFile *file)
{
    return GameFile_GetByte(file);
}

static int Unif_ReadCtrl(GameFile *file)
{
    int b = Unif_ReadByte(file);
    if (b < 0)
        return 0;
    if (loadedGame) {
        loadedGame->port1Device = b & 1;
        loadedGame->port2Device = (b & 2) ? PORT_DEVICE_ZAPPER : (b & 1);
    }
    return 1;
}

static int Unif_ReadTvci(GameFile *file)
{
    static const char *const names[3] = {"NTSC", "PAL", "NTSC and PAL"};
    int b = Unif_ReadByte(file);
    if (b < 0)
        return 0;
    if (b > 2)
        return 1;
    if (loadedGame && b < 2)
        loadedGame->videoSystem = b == 0 ? VIDEO_SYSTEM_NTSC : VIDEO_SYSTEM_PAL;
    Core_Message(" TV Standard Compatibility: %s\n", names[b]);
    return 1;
}

static int Unif_ReadBatr(GameFile *file)
{
    Core_Message(" Battery-backed.\n");
    if (Unif_ReadByte(file) < 0)
        return 0;
    unifBoardRecord.Battery = 1;
    return 1;
}

static int Unif_ReadMirr(GameFile *file)
{
    int b = Unif_ReadByte(file);
    unifMirroring = b < 0 ? 255 : b;         // a cut-off byte leaves it to the board
    if (unifMirroring <= 5)
        Core_Message(" Name/Attribute Table Mirroring: %s\n",
                     UNIF_MIRRORING_NAMES[unifMirroring]);
    return 1;
}

// PRG and CHR chunks: the ID's fourth character is the chip number, 0-9 or A-F.
static int Unif_ChunkNumber(void)
{
    uint8_t c = unifChunkId[3];
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    Core_Message(" The chunk \"%s\" has no chip number 0-9 or A-F.\n", Unif_ChunkIdText());
    return -1;
}

// One ROM chunk into a buffer rounded up to a power of two (at least minimum bytes), the
// rest $FF; a repeated chunk replaces the earlier one. 0 when the chunk cannot be had.
static int Unif_ReadRomChunk(GameFile *file, bool chr)
{
    int n = Unif_ChunkNumber();
    if (n < 0)
        return 0;
    uint8_t **slot = chr ? &UnifChrChunks[n] : &UnifPrgChunks[n];
    uint32_t *slotSize = chr ? &UnifChrSizes[n] : &UnifPrgSizes[n];
    Core_Message(chr ? " CHR ROM %d size: %d" : " PRG ROM %d size: %d", n, int(unifChunkLength));
    if (*slot) {
        Core_Message(" (again: it replaces the earlier %s%X chunk)", chr ? "CHR" : "PRG", n);
        Mem_Free(*slot);
        *slot = nullptr;
        *slotSize = 0;
    }
    uint32_t size = Unif_RoundUpSize(unifChunkLength, chr ? 8192 : 2048);
    uint8_t *buffer = static_cast<uint8_t *>(Mem_Alloc(size));
    if (!buffer)
        return 0;
    std::memset(buffer + unifChunkLength, 0xFF, size - unifChunkLength);
    if (GameFile_Read(buffer, 1, unifChunkLength, file) != unifChunkLength) {
        Core_Message("Read Error!\n");
        Mem_Free(buffer);
        return 0;
    }
    Core_Message("\n");
    *slot = buffer;
    *slotSize = size;
    if (chr)
        Cart_DefineChrChip(n, buffer, size, 0);
    else
        Cart_DefinePrgChip(n, buffer, size, 0);
    return 1;
}

static int Unif_ReadPrg(GameFile *file)
{
    return Unif_ReadRomChunk(file, false);
}

static int Unif_ReadChr(GameFile *file)
{
    return Unif_ReadRomChunk(file, true);
}

// The game's name: up to and including a zero byte, or to the end of the file (the
// chunk length is not used: data after the zero byte is read as the next chunk).
static int Unif_ReadName(GameFile *file)
{
    uint32_t capacity = 64, length = 0;
    char *text = static_cast<char *>(Mem_Alloc(capacity));
    if (!text)
        return 0;
    for (;;) {
        int c = GameFile_GetByte(file);
        if (c <= 0)
            break;
        if (length + 1 == capacity) {
            // The file size caps the growth: every byte kept came from the file.
            char *grown = capacity < UNIF_MAX_CHUNK
                              ? static_cast<char *>(Mem_Alloc(capacity * 2))
                              : nullptr;
            if (!grown) {
                Mem_Free(text);
                return 0;
            }
            std::memcpy(grown, text, length);
            Mem_Free(text);
            text = grown;
            capacity *= 2;
        }
        text[length++] = char(c);
    }
    text[length] = 0;
    Core_Message(" Name: ");
    Core_Message("%.99s\n", text);
    if (loadedGame && !loadedGame->title)
        loadedGame->title = text;
    else
        Mem_Free(text);
    return 1;
}

static int Unif_ReadMapr(GameFile *file)
{
    char *name = static_cast<char *>(Mem_Alloc(unifChunkLength + 1));
    if (!name)
        return 0;
    if (GameFile_Read(name, 1, unifChunkLength, file) != unifChunkLength) {
        Mem_Free(name);
        return 0;
    }
    name[unifChunkLength] = 0;
    Core_Message(" Board name: %s\n", name);
    Mem_Free(unifNameBuffer);                // a second MAPR chunk replaces the first
    unifNameBuffer = name;
    unifBoardName = name;
    for (const char *prefix : UNIF_PREFIXES)
        if (std::strncmp(name, prefix, 4) == 0)
            unifBoardName = name + 4;
    return 1;
}

static int Unif_ReadDinf(GameFile *file)
{
    char dumper[100], agent[100];
    uint8_t date[4];
    if (GameFile_Read(dumper, 1, 100, file) != 100 || GameFile_Read(date, 1, 4, file) != 4 ||
        GameFile_Read(agent, 1, 100, file) != 100)
        return 0;
    dumper[99] = 0;
    agent[99] = 0;
    int day = date[0], month = date[1], year = date[2] | date[3] << 8;
    Core_Message(" Dumped by: %s\n", dumper);
    Core_Message(" Dumped with: %s\n", agent);
    Core_Message(" Dumped on: %s %d, %d\n",
                 month >= 1 && month <= 12 ? UNIF_MONTHS[month - 1] : "?", day, year);
    return 1;
}

struct UnifChunkHandler {
    const char *prefix;                      // compared with as many leading ID bytes
    int (*handler)(GameFile *file);          // 0 fails the load
};

// clang-format off
static const UnifChunkHandler UnifChunkTable[] = {
    // prefix  handler
    { "CTRL",  Unif_ReadCtrl },
    { "TVCI",  Unif_ReadTvci },
    { "BATR",  Unif_ReadBatr },
    { "MIRR",  Unif_ReadMirr },
    { "PRG",   Unif_ReadPrg },
    { "CHR",   Unif_ReadChr },
    { "NAME",  Unif_ReadName },
    { "MAPR",  Unif_ReadMapr },
    { "DINF",  Unif_ReadDinf },
};
// clang-format on

// A chunk may not promise more bytes than the file has left, nor more than 16 MiB:
// nothing is allocated or read for it then.
static int Unif_CheckLength(GameFile *file)
{
    if (unifChunkLength > UNIF_MAX_CHUNK) {
        Core_Message(" The \"%s\" chunk is %u bytes long, more than the 16 MiB a game "
                     "image may hold.\n",
                     Unif_ChunkIdText(), unifChunkLength);
        return 0;
    }
    long position = GameFile_Tell(file);
    if (unifFileSize < 0 || position < 0)
        return 1;
    long left = unifFileSize > position ? unifFileSize - position : 0;
    if (int64_t(unifChunkLength) > int64_t(left)) {
        Core_Message(" The \"%s\" chunk is %u bytes long, but only %ld bytes of the file "
                     "are left: the image is cut off or damaged.\n",
                     Unif_ChunkIdText(), unifChunkLength, left);
        return 0;
    }
    return 1;
}

int Unif_ReadChunks(GameFile *file)
{
    unifFileSize = GameFile_Size(file);
    for (;;) {
        size_t got = GameFile_Read(unifChunkId, 1, 4, file);
        if (got == 0)
            return 1;
        if (got < 4) {
            Core_Message(" The UNIF image ends inside a chunk ID.\n");
            return 0;
        }
        if (!GameFile_ReadLe32(&unifChunkLength, file)) {
            Core_Message(" The UNIF image ends inside the length of the \"%s\" chunk.\n",
                         Unif_ChunkIdText());
            return 0;
        }
        if (!Unif_CheckLength(file))
            return 0;
        const UnifChunkHandler *row = nullptr;
        for (const UnifChunkHandler &candidate : UnifChunkTable) {
            if (std::memcmp(unifChunkId, candidate.prefix, std::strlen(candidate.prefix)) == 0) {
                row = &candidate;
                break;
            }
        }
        if (row) {
            if (!row->handler(file)) {
                Core_Message(" The \"%s\" chunk could not be read.\n", Unif_ChunkIdText());
                return 0;
            }
        } else if (unifChunkLength &&
                   GameFile_Seek(file, long(unifChunkLength), SEEK_CUR) != 0) {
            Core_Message(" The \"%s\" chunk could not be skipped.\n", Unif_ChunkIdText());
            return 0;
        }
    }
}

// MD5 over the PRG chunks 0-15 and then the CHR chunks 0-15, each whole buffer with its
// $FF fill; into the record and the loaded game, and the log.
static void Unif_Digest(void)
{
    Md5Context md5;
    Md5_Init(&md5);
    for (int i = 0; i < 16; i++)
        if (UnifPrgChunks[i])
            Md5_Update(&md5, UnifPrgChunks[i], UnifPrgSizes[i]);
    for (int i = 0; i < 16; i++)
        if (UnifChrChunks[i])
            Md5_Update(&md5, UnifChrChunks[i], UnifChrSizes[i]);
    Md5_Final(&md5, unifBoardRecord.RomMd5);
    if (loadedGame)
        std::memcpy(loadedGame->romMd5, unifBoardRecord.RomMd5, 16);
    Core_Message(" ROM MD5:  0x");
    for (int i = 0; i < 16; i++)
        Core_Message("%02x", unifBoardRecord.RomMd5[i]);
    Core_Message("\n");
}

// Releases every buffer and forgets the chips, the state items and what the chunks set
// in the loaded game. Returns 0, the failed load's result.
static int Unif_Fail(void)
{
    State_ResetExtra(nullptr, nullptr);
    Cart_ResetMaps();
    Unif_Free();
    Unif_Reset();
    if (loadedGame) {
        if (loadedGame->title != unifGameBefore.title)
            Mem_Free(loadedGame->title);
        *loadedGame = unifGameBefore;
    }
    return 0;
}

// CHR RAM when the image has no CHR chunk 0 (its state item follows the init), the
// four-screen flag, then the nametables:
// 0-3 that arrangement, locked; 4 four-screen on the loader's 2 KiB, locked; 5 and above
// horizontal, left to the board. False when the CHR RAM could not be allocated.
static bool Unif_PrepareBoard(const UnifBoardEntry *row)
{
    if (!UnifChrChunks[0]) {
        unifChrRamSize = (row->flags & UNIF_CHR_RAM_16K) ? 16384 : 8192;
        loaderChrRam = static_cast<uint8_t *>(Mem_Alloc(unifChrRamSize));
        if (!loaderChrRam)
            return false;
        std::memset(loaderChrRam, 0, unifChrRamSize);
        Cart_DefineChrChip(0, loaderChrRam, unifChrRamSize, 1);
    }
    if (row->flags & UNIF_FOUR_SCREEN)
        unifMirroring = 4;
    if (unifMirroring >= 0 && unifMirroring <= 3) {
        Cart_SetMirroringExt(unifMirroring, 1, nullptr);
    } else if (unifMirroring == 4) {
        std::memset(UnifFourScreenRam, 0, sizeof UnifFourScreenRam);
        Cart_SetMirroringExt(4, 1, UnifFourScreenRam);
        State_AddExtra(UnifFourScreenRam, 2048, 0, "EXNR");
    } else {
        Cart_SetMirroringExt(MIRROR_HORIZONTAL, 0, nullptr);
    }
    return true;
}

int Unif_Load(const char *path, GameFile *file)
{
    (void)path;
    uint8_t magic[4];
    if (GameFile_Seek(file, 0, SEEK_SET) != 0 || GameFile_Read(magic, 1, 4, file) != 4 ||
        std::memcmp(magic, "UNIF", 4) != 0)
        return 0;

    Cart_ResetMaps();
    State_ResetExtra(nullptr, nullptr);
    Unif_Reset();
    if (loadedGame)
        unifGameBefore = *loadedGame;

    uint32_t revision = 0;
    if (!GameFile_ReadLe32(&revision, file) || GameFile_Seek(file, 32, SEEK_SET) != 0) {
        Core_Message(" The UNIF image is shorter than its 32-byte header.\n");
        return Unif_Fail();
    }
    if (!Unif_ReadChunks(file))
        return Unif_Fail();
    Unif_Digest();

    if (!unifBoardName) {
        // Not taken, and no error box of its own: the next loader may know the file.
        Core_Message(" The UNIF image names no board (it has no \"MAPR\" chunk).\n");
        return Unif_Fail();
    }
    const UnifBoardEntry *row = Board_FindUnif(unifBoardName);
    if (!row) {
        Core_Error("Board type not supported.");
        return Unif_Fail();
    }
    if (!UnifPrgChunks[0]) {
        Core_Message(" The UNIF image has no \"PRG0\" chunk: there is no program to run.\n");
        return Unif_Fail();
    }
    if (!Unif_PrepareBoard(row))
        return Unif_Fail();
    row->init(&unifBoardRecord);
    // The CHR RAM joins the state after the init: a board with CHR RAM of its own (SGROM,
    // TGROM ...) puts it in chip 0 and registers it as "CHRR" itself, and two "CHRR" items
    // of one size would load the saved pattern memory into the unused one.
    if (loaderChrRam && ChrChipSlots[0].data == loaderChrRam)
        State_AddExtra(loaderChrRam, int32_t(unifChrRamSize), 0, "CHRR");

    Cart_LoadBattery(&unifBoardRecord);
    GameEventHook = Unif_GameEvent;
    Core_Message("\n");
    return 1;
}

void Unif_GameEvent(int event)
{
    switch (event) {
    case GAME_EVENT_RESET:
        if (unifBoardRecord.Reset)
            unifBoardRecord.Reset();
        break;
    case GAME_EVENT_POWER:
        if (unifBoardRecord.Power)
            unifBoardRecord.Power();
        if (loaderChrRam)
            std::memset(loaderChrRam, 0, unifChrRamSize);
        break;
    case GAME_EVENT_CLOSE:
        Cart_SaveBattery(&unifBoardRecord);
        if (unifBoardRecord.Close)
            unifBoardRecord.Close();
        Unif_Free();
        break;
    default:
        break;
    }
}
