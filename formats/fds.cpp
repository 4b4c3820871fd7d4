// formats/fds.cpp: the Disk System loader, its drive and adapter registers, the written-
// back disk and the disk commands. The sound channel lives in formats/fds_sound.cpp.

#include "formats/fds.h"

#include <cstdio>
#include <cstring>

#include "boards/board.h"
#include "core/cart.h"
#include "core/driver.h"
#include "core/files/bytes.h"
#include "core/files/gamefile.h"
#include "core/files/md5.h"
#include "core/files/paths.h"
#include "core/files/safefile.h"
#include "core/host.h"
#include "core/ppu/video.h"
#include "core/state.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "formats/fds_sound.h"

// Holds an emulated floppy in memory and lets the running program read and change it one byte at a
// time through memory-mapped registers. Loading fills three parallel buffers per side: the current
// bytes, an untouched copy and their XOR, which is what states store. Fds_Load installs
// Fds_GameEvent, whose power event connects the bus handlers and the per-cycle hook. From then on
// the handlers and the hook share one position, one transfer timer and the register copies, and
// each byte moved restarts the timer that can raise the next interrupt. The close event saves a
// written disk before the buffers are freed.
uint8_t *FdsSides[FDS_MAX_SIDES];
uint8_t *FdsPristineSides[FDS_MAX_SIDES];
uint8_t *FdsSideDiffs[FDS_MAX_SIDES];
uint32_t fdsSideCount;
uint8_t fdsSelectedSide;
uint8_t fdsInsertedSide = FDS_NO_SIDE;
int32_t fdsDiskPosition;
int32_t fdsTransferTimer;
uint8_t fdsWriteSkip;
uint8_t fdsDiskWritten;
uint8_t FdsRegisters[6];
int32_t fdsIrqLatch;
int32_t fdsIrqCounter;
uint8_t fdsIrqControl;
uint8_t fdsDataLatch;
uint8_t FdsBios[8192];

static const char FDS_HEADER_MAGIC[4] = {'F', 'D', 'S', 0x1A};
static const char FDS_DISK_MAGIC[14] = {'*', 'N', 'I', 'N', 'T', 'E', 'N', 'D',
                                        'O', '-', 'H', 'V', 'C', '*'};

// States written by versions up to this one hold the sides themselves, later ones their
// differences from the image.
static const int FDS_LAST_RAW_SIDE_VERSION = 9809;

// $4031 reads advance the position up to here and then return the same byte.
static const int32_t FDS_LAST_READ_POSITION = 64999;

// The adapter's memory in the shared pool: 32 KiB program RAM, then 8 KiB CHR RAM.
static uint8_t *const FdsRam = BoardMemoryPool;
static uint8_t *const FdsChrRam = BoardMemoryPool + POOL_FDS_CHR_RAM;
static const uint32_t FDS_RAM_SIZE = 0x8000;
static const uint32_t FDS_CHR_RAM_SIZE = 0x2000;

// The state entry of each side's differences.
static const char *const FDS_SIDE_TAGS[FDS_MAX_SIDES] = {"DDT0", "DDT1", "DDT2", "DDT3",
                                                         "DDT4", "DDT5", "DDT6", "DDT7"};

// Walks all eight slots rather than fdsSideCount of them, because a load that fails halfway has
// buffers in place before the count is set. Nulling the slots makes a second call harmless.
static void Fds_FreeSet(uint8_t **set)
{
    for (int i = 0; i < FDS_MAX_SIDES; i++) {
        Mem_Free(set[i]);
        set[i] = nullptr;
    }
}

// Leaves fdsSideCount alone, so a caller that is not about to read another image must reset the
// count itself, as Fds_FreeAll does.
void Fds_FreeSides(void)
{
    Fds_FreeSet(FdsSides);
}

static void Fds_FreeAll(void)
{
    Fds_FreeSet(FdsSides);
    Fds_FreeSet(FdsPristineSides);
    Fds_FreeSet(FdsSideDiffs);
    // With the count at zero, Fds_InsertedSide returns null and the disk commands refuse to run,
    // so nothing reaches the freed buffers.
    fdsSideCount = 0;
}

// Every use of the position goes through here: a $4025 stop at 0 or 1 or a state could
// otherwise point outside the side.
static inline int32_t Fds_Position(void)
{
    int32_t p = fdsDiskPosition;
    return p < 0 ? 0 : p > FDS_SIDE_SIZE - 1 ? FDS_SIDE_SIZE - 1 : p;
}

// The side in the drive, or null when it is empty.
static inline uint8_t *Fds_InsertedSide(void)
{
    // FDS_NO_SIDE is 255, larger than any side count, so the empty drive needs no test of its own.
    if (fdsInsertedSide >= fdsSideCount || fdsInsertedSide >= FDS_MAX_SIDES)
        return nullptr;
    return FdsSides[fdsInsertedSide];
}

// ---- Images ------------------------------------------------------------------------------

int Fds_ReadImage(GameFile *file)
{
    // Sixteen bytes serve both forms: the header with its side count in byte 4, or the start of a
    // bare side, whose 14-byte mark occupies bytes 1 to 14.
    uint8_t header[16];
    if (GameFile_Read(header, 1, sizeof header, file) != sizeof header)
        return 0;
    long fileSize = GameFile_Size(file);
    int64_t dataStart = 0;
    int64_t named;
    if (std::memcmp(header, FDS_HEADER_MAGIC, 4) == 0) {
        named = header[4];
        dataStart = 16;
        if (named == 0)
            Core_Message(" The disk image's header names 0 sides: it is read as 1 side.\n");
    } else if (std::memcmp(header + 1, FDS_DISK_MAGIC, 14) == 0) {
        // The division rounds down: a bare file of 131,016 bytes gives 2 sides and leaves 16 bytes
        // over. A file shorter than one side is raised to one full side first, so it gives 1 and
        // not 0.
        int64_t size = fileSize < FDS_SIDE_SIZE ? FDS_SIDE_SIZE : fileSize;
        named = size / FDS_SIDE_SIZE;
        // Without a header the 16 bytes just read belong to side 0, so the file is rewound before
        // the sides are read.
        if (GameFile_Seek(file, 0, SEEK_SET) != 0)
            return 0;
    } else {
        return 0;
    }
    if (named > FDS_MAX_SIDES)
        Core_Message(" The disk image has %d sides: only the first %d are read.\n", int(named),
                     FDS_MAX_SIDES);
    // Clamps the count to the slots available: 0 becomes 1, 2 stays 2 and 200 becomes 8.
    uint32_t count = named < 1 ? 1 : named > FDS_MAX_SIDES ? FDS_MAX_SIDES : uint32_t(named);

    Md5Context md5;
    Md5_Init(&md5);
    int reportedShort = 0;
    for (uint32_t i = 0; i < count; i++) {
        FdsSides[i] = static_cast<uint8_t *>(Mem_Alloc(FDS_SIDE_SIZE));
        if (!FdsSides[i]) {
            // Sides allocated by earlier passes are released here, which is why the caller has
            // nothing to clean up after a 0.
            Fds_FreeSides();
            return 0;
        }
        // What the file does not supply reads as zeros, never as old memory.
        std::memset(FdsSides[i], 0, FDS_SIDE_SIZE);
        size_t got = GameFile_Read(FdsSides[i], 1, FDS_SIDE_SIZE, file);
        if (got < size_t(FDS_SIDE_SIZE) && !reportedShort) {
            Core_Message(" The disk image is cut short: side %u holds %u of its %d bytes; "
                         "the rest of the disk reads as zeros.\n",
                         i, unsigned(got), FDS_SIDE_SIZE);
            reportedShort = 1;
        }
        // The digest covers whole side buffers and not the file, so the same disk gives the same
        // value with or without a header, and missing bytes count as zeros.
        Md5_Update(&md5, FdsSides[i], FDS_SIDE_SIZE);
    }
    int64_t used = dataStart + int64_t(count) * FDS_SIDE_SIZE;
    if (fileSize > used && !reportedShort)
        Core_Message(" The disk image holds %lld bytes past its %u sides: they are not read.\n",
                     (long long)(fileSize - used), count);
    fdsSideCount = count;
    uint8_t digest[16];
    Md5_Final(&md5, digest);
    if (loadedGame)
        std::memcpy(loadedGame->romMd5, digest, sizeof digest);
    return 1;
}

// XOR undoes itself, so the pristine byte recovers the disk byte. With pristine 0x3C and disk 0x3F
// the difference is 0x03, and 0x03 ^ 0x3C is 0x3F again. All three buffers of the side must exist.
static void Fds_RefreshDiff(int side)
{
    const uint8_t *disk = FdsSides[side];
    const uint8_t *pristine = FdsPristineSides[side];
    uint8_t *diff = FdsSideDiffs[side];
    for (int i = 0; i < FDS_SIDE_SIZE; i++)
        diff[i] = disk[i] ^ pristine[i];
}

// Reads the written-back disk in place of the image's sides. 1 when there is none or it
// was read; 0 (reported, everything freed) when it cannot be used.
static int Fds_LoadWrittenBack(void)
{
    char *savePath = Paths_Make(PATH_DISK_SAVE, 0, nullptr);
    if (!savePath)
        return 1;                            // the naming layer has said why
    GameFile *saved = GameFile_Open(savePath, nullptr, "rb", nullptr);
    if (!saved) {
        Mem_Free(savePath);
        return 1;
    }
    // The count is remembered because Fds_ReadImage overwrites it. The old sides are freed first
    // because that function stores new pointers without releasing what the slots held.
    uint32_t imageSides = fdsSideCount;
    Fds_FreeSides();
    int ok = Fds_ReadImage(saved);
    GameFile_Close(saved);
    // Every side needs its pristine copy: the state differences are taken against it.
    if (!ok || fdsSideCount != imageSides) {
        Core_Error("Error reading auxillary FDS file.");
        if (ok)
            Core_Message(" The written-back disk \"%s\" has %u sides where the image has %u; "
                         "it is left as it is.\n",
                         savePath, fdsSideCount, imageSides);
        Mem_Free(savePath);
        Fds_FreeAll();
        return 0;
    }
    Mem_Free(savePath);
    // The disk already differs from the image file in principle, so it counts as written and close
    // saves it again even if this session changes nothing.
    fdsDiskWritten = 1;
    return 1;
}

int Fds_Load(const char *path, GameFile *file)
{
    (void)path;
    if (GameFile_Seek(file, 0, SEEK_SET) != 0 || !Fds_ReadImage(file))
        return 0;

    char *biosPath = Paths_Make(PATH_DISK_BIOS, 0, nullptr);
    // A path that could not be built takes the same route as a file that could not be opened: both
    // end as a missing BIOS.
    FILE *bios = biosPath ? hostServices.Driver_OpenFile(biosPath, "rb") : nullptr;
    Mem_Free(biosPath);
    if (!bios) {
        Core_Error("FDS BIOS ROM image missing!");
        Fds_FreeAll();
        return 0;
    }
    // A shorter file is refused, while bytes beyond the first 8 KiB of a longer one are simply not
    // read.
    if (std::fread(FdsBios, 1, sizeof FdsBios, bios) != sizeof FdsBios) {
        std::fclose(bios);
        Fds_FreeAll();
        Core_Error("Error reading FDS BIOS ROM image.");
        return 0;
    }
    std::fclose(bios);

    // The copies must be taken now, while FdsSides still holds the image file's bytes. Once
    // Fds_LoadWrittenBack has replaced the sides, the reference for every difference would be
    // gone.
    for (uint32_t i = 0; i < fdsSideCount; i++) {
        FdsPristineSides[i] = static_cast<uint8_t *>(Mem_Alloc(FDS_SIDE_SIZE));
        FdsSideDiffs[i] = static_cast<uint8_t *>(Mem_Alloc(FDS_SIDE_SIZE));
        if (!FdsPristineSides[i] || !FdsSideDiffs[i]) {
            Fds_FreeAll();
            return 0;
        }
        std::memcpy(FdsPristineSides[i], FdsSides[i], FDS_SIDE_SIZE);
    }

    fdsDiskWritten = 0;
    if (!Fds_LoadWrittenBack())
        return 0;
    // The differences are computed only after the written-back disk is in place, so they already
    // include what earlier sessions wrote.
    for (uint32_t i = 0; i < fdsSideCount; i++)
        Fds_RefreshDiff(int(i));

    loadedGame->kind = GAME_KIND_FDS;
    GameEventHook = Fds_GameEvent;
    fdsSelectedSide = 0;
    fdsInsertedSide = FDS_NO_SIDE;

    State_ResetExtra(Fds_DiffSides, nullptr);
    FdsSound_AddStateEntries();
    // The entries point at the difference buffers themselves. Those buffers must therefore stay at
    // the same address while the game is loaded, and Fds_RefreshDiff rewrites them in place.
    for (uint32_t i = 0; i < fdsSideCount; i++)
        State_AddExtra(FdsSideDiffs[i], FDS_SIDE_SIZE, 0, FDS_SIDE_TAGS[i]);
    State_AddExtra(FdsRam, FDS_RAM_SIZE, 0, "FDSR");
    State_AddExtra(FdsRegisters, sizeof FdsRegisters, 0, "FREG");
    State_AddExtra(FdsChrRam, FDS_CHR_RAM_SIZE, 0, "CHRR");
    State_AddExtra(&fdsIrqCounter, 4, 1, "IRQC");
    State_AddExtra(&fdsIrqLatch, 4, 1, "IQL1");
    State_AddExtra(&fdsIrqControl, 1, 0, "IRQA");
    State_AddExtra(&fdsWriteSkip, 1, 0, "WSKI");
    State_AddExtra(&fdsDiskPosition, 4, 1, "DPTR");
    State_AddExtra(&fdsTransferTimer, 4, 1, "DSIR");
    State_AddExtra(&fdsSelectedSide, 1, 0, "SELD");
    State_AddExtra(&fdsInsertedSide, 1, 0, "INDI");
    State_AddExtra(&fdsDiskWritten, 1, 0, "DSKW");
    // $4031 returns this byte while the drive is empty.
    State_AddExtra(&fdsDataLatch, 1, 0, "FDLB");

    Cart_ResetMaps();
    Cart_DefineChrChip(CHIP_CHR_ROM, FdsChrRam, FDS_CHR_RAM_SIZE, 1);
    Cart_SetMirroringExt(MIRROR_HORIZONTAL, 0, nullptr);
    std::memset(FdsChrRam, 0, FDS_CHR_RAM_SIZE);
    std::memset(FdsRam, 0, FDS_RAM_SIZE);

    Core_Message(" Sides: %u\n\n", fdsSideCount);
    return 1;
}

// Writes the whole disk, or keeps the previous file and says so.
static void Fds_SaveDisk(void)
{
    char *path = Paths_Make(PATH_DISK_SAVE, 0, nullptr);
    if (!path) {
        Core_Error("Error saving FDS image!");
        return;
    }
    // The new contents go through a SafeFile, and the existing file is replaced only at the
    // commit. The loop stops at the first short write.
    SafeFile *out = SafeFile_Begin(path);
    bool ok = out != nullptr;
    for (uint32_t i = 0; ok && i < fdsSideCount; i++)
        ok = std::fwrite(FdsSides[i], 1, FDS_SIDE_SIZE, SafeFile_Stream(out)) ==
             size_t(FDS_SIDE_SIZE);
    // The comma expression runs the abort and then yields false, so an incomplete disk is never
    // committed and still reaches the error message below.
    if (out)
        ok = ok ? SafeFile_Commit(out) == 1 : (SafeFile_Abort(out), false);
    if (!ok) {
        Core_Error("Error saving FDS image!");
        Core_Message("The disk could not be written to \"%s\"; what that file held before "
                     "is kept.\n",
                     path);
    }
    Mem_Free(path);
}

// ---- Game events -------------------------------------------------------------------------

static void Fds_InstallHandlers(void)
{
    // Each handler computes its index from the full CPU address, so a changed range here needs a
    // matching change in the handler's subtraction or mask.
    Bus_MapWriter(0x4020, 0x4025, Fds_WriteRegister);
    Bus_MapReader(0x4030, 0x4030, Fds_ReadStatus);
    Bus_MapReader(0x4031, 0x4031, Fds_ReadData);
    Bus_MapReader(0x4032, 0x4032, Fds_ReadDriveStatus);
    Bus_MapReader(0x4033, 0x4033, Fds_ReadExtPort);
    Bus_MapReader(0x6000, 0xDFFF, Fds_ReadRam);
    Bus_MapWriter(0x6000, 0xDFFF, Fds_WriteRam);
    Bus_MapReader(0xE000, 0xFFFF, Fds_ReadBios);
}

void Fds_GameEvent(int event)
{
    switch (event) {
    case GAME_EVENT_POWER:
        // Power clears the drive and timer state but leaves the side buffers and fdsDiskWritten
        // alone, so what the game wrote to its disk survives a power cycle and is still saved at
        // close.
        fdsWriteSkip = 0;
        std::memset(FdsRegisters, 0, sizeof FdsRegisters);
        fdsTransferTimer = 0;
        fdsDiskPosition = 0;
        Cart_SetMirroring(MIRROR_VERTICAL);
        // No program chip: the handlers serve $6000-$FFFF, the page map stays empty.
        Cart_MapPrgChip8K(CHIP_PRG_ROM, 0x6000, 0);
        Cart_MapPrgChip32K(CHIP_PRG_ROM, 0x8000, 0);
        Cart_MapChr8K(0);
        StateRestoreHook = Fds_AfterStateLoad;
        CpuCycleHook = Fds_CpuHook;
        Fds_InstallHandlers();
        fdsIrqLatch = 0;
        fdsIrqControl = 0;
        fdsIrqCounter = 0;
        FdsSound_Power();
        // Every power-on starts with disk 0 side A in the drive.
        fdsInsertedSide = 0;
        fdsSelectedSide = 0;
        break;
    case GAME_EVENT_CLOSE:
        // Saving has to come before Fds_FreeAll, which releases the sides and zeroes the count
        // that Fds_SaveDisk loops over.
        if (fdsDiskWritten)
            Fds_SaveDisk();
        Fds_FreeAll();
        fdsInsertedSide = FDS_NO_SIDE;
        break;
    default:
        break;                               // reset: the adapter keeps its state
    }
}

// ---- Registers ---------------------------------------------------------------------------

void Fds_WriteRegister(uint32_t address, uint8_t v)
{
    // Maps $4020-$4025 to 0-5, the slots of FdsRegisters. Indexes 6 and 7 return early in the
    // default case and so never reach the store at the end.
    uint32_t index = (address - 0x4020) & 7;
    switch (index) {
    case 0:
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        // The two latch writes each replace one half: 0x34 to $4020 and 0x12 to $4021 give 0x1234.
        // The running counter is not affected until $4022 is written or a repeating timer reloads.
        fdsIrqLatch = (fdsIrqLatch & 0xFF00) | v;
        break;
    case 1:
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        fdsIrqLatch = (v << 8) | (fdsIrqLatch & 0xFF);
        break;
    case 2:
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        // The counter is reloaded even when the enable bit is clear. A latch of 0 leaves the timer
        // idle, because Fds_CpuHook ignores a zero counter.
        fdsIrqCounter = fdsIrqLatch;
        fdsIrqControl = v & 3;
        break;
    case 3:
        break;                               // bit 0 enables disk writes (see $4024)
    case 4: {
        uint8_t *side = Fds_InsertedSide();
        // A byte is stored only with a disk in the drive, $4025 bit 2 clear (write mode) and $4023
        // bit 0 set. A refused write still updates the register copy, since the break leads to the
        // store below.
        if (!side || (FdsRegisters[5] & 0x04) || !(FdsRegisters[3] & 0x01) ||
            fdsDiskPosition > FDS_SIDE_SIZE - 1)
            break;
        if (fdsWriteSkip) {
            fdsWriteSkip--;                  // the gap and start mark never reach the disk
            break;
        }
        // Writing does not move the position; $4031 reads do. If a read accompanies each write,
        // the two skipped bytes leave the position two ahead of the data: starting at 100, the
        // third write sees 102 and lands at 100. Positions 0 and 1 have no target and store
        // nothing.
        int32_t position = Fds_Position();
        if (position >= 2) {
            int32_t at = position - 2;
            side[at] = v;
            // The difference is updated together with the side, because Fds_AfterStateLoad relies
            // on the two agreeing to tell whether a state brought new data.
            FdsSideDiffs[fdsInsertedSide][at] = v ^ FdsPristineSides[fdsInsertedSide][at];
            fdsDiskWritten = 1;
        }
        break;
    }
    case 5:
        Cpu_LowerIrq(IRQ_SRC_FDS);
        if (Fds_InsertedSide()) {
            // Stopping a block steps back over the two CRC bytes the image does not hold.
            if (!(v & 0x40) && (FdsRegisters[5] & 0x40) && !(v & 0x10)) {
                // Runs when bit 6 falls from 1 to 0 with bit 4 clear: position 1000 becomes 998,
                // while 0 and 1 end at 0.
                fdsDiskPosition = Fds_Position() - 2;
                if (fdsDiskPosition < 0)
                    fdsDiskPosition = 0;
                fdsTransferTimer = 200;
            }
            // Every $4025 write in write mode arms the skip again, so the next two $4024 bytes
            // that pass the checks are dropped.
            if (!(v & 0x04))
                fdsWriteSkip = 2;
            // Tested after the step back, so a write that asks for both ends at position 0.
            if (v & 0x02) {
                fdsDiskPosition = 0;
                fdsTransferTimer = 200;
            }
            if (v & 0x40)
                fdsTransferTimer = 200;
        }
        // Mirroring shares this register with the drive and is applied even when no disk is
        // inserted.
        Cart_SetMirroring((v & 0x08) ? MIRROR_HORIZONTAL : MIRROR_VERTICAL);
        break;
    default:
        return;
    }
    // Stored last because the $4025 case compares the new value with the previous one to notice
    // bit 6 falling.
    FdsRegisters[index] = v;
}

uint8_t Fds_ReadStatus(uint32_t address)
{
    (void)address;
    // The pending sources are captured before they are lowered, since the read itself acknowledges
    // both. With timer and disk pending the result is 3. A debugger peek reports the same value
    // without acknowledging anything.
    int32_t pending = cpuState.pendingInterrupts;
    uint8_t status = uint8_t(((pending & IRQ_SRC_EXTERNAL) ? 1 : 0) |
                             ((pending & IRQ_SRC_FDS) ? 2 : 0));
    if (!debugPeekActive)
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL | IRQ_SRC_FDS);
    return status;
}

uint8_t Fds_ReadData(uint32_t address)
{
    (void)address;
    const uint8_t *side = Fds_InsertedSide();
    if (!side)
        return fdsDataLatch;
    int32_t position = Fds_Position();
    // A peek returns the byte under the head without moving it, restarting the timer or lowering
    // the interrupt, so inspecting memory does not disturb a transfer.
    if (debugPeekActive)
        return side[position];
    fdsDataLatch = side[position];
    // At 64998 the read returns that byte and moves on to 64999; every further read returns byte
    // 64999. The timer restarts there too, so byte interrupts continue at the end of the side.
    if (position < FDS_LAST_READ_POSITION)
        position++;
    fdsDiskPosition = position;
    fdsTransferTimer = 150;
    Cpu_LowerIrq(IRQ_SRC_FDS);
    return fdsDataLatch;
}

uint8_t Fds_ReadDriveStatus(uint32_t address)
{
    (void)address;
    uint8_t status;
    if (!Fds_InsertedSide())
        status = 7;                          // no disk, not ready, write-protected
    else if (!(FdsRegisters[5] & 0x01) || (FdsRegisters[5] & 0x02))
        status = 2;                          // not ready
    else
        status = 0;
    // Only the low three bits are driven and the rest keep what was last on the data bus: with
    // 0x40 there, an empty drive reads as 0x47. Ready needs $4025 bit 0 set and bit 1 clear.
    return uint8_t((cpuState.dataBus & 0xF8) | status);
}

uint8_t Fds_ReadExtPort(uint32_t address)
{
    (void)address;
    return 0x80;
}

uint8_t Fds_ReadRam(uint32_t address)
{
    // $6000 maps to offset 0 and $DFFF to 0x7FFF, so the mapped range covers the 32 KiB exactly
    // and the mask keeps the index inside it.
    return FdsRam[(address - 0x6000) & 0x7FFF];
}

void Fds_WriteRam(uint32_t address, uint8_t v)
{
    FdsRam[(address - 0x6000) & 0x7FFF] = v;
}

uint8_t Fds_ReadBios(uint32_t address)
{
    // $E000 maps to offset 0 and $FFFC to 0x1FFC, so the CPU's reset and interrupt vectors come
    // from the BIOS.
    return FdsBios[address & 0x1FFF];
}

// ---- Timers ------------------------------------------------------------------------------

void Fds_CpuHook(int32_t cycles)
{
    if ((fdsIrqControl & 2) && fdsIrqCounter != 0) {
        // Reaching zero or passing it fires once: a counter of 5 and 7 cycles leave -2. The
        // overshoot is not carried over, so a repeating timer starts again from the full latch.
        int32_t left = fdsIrqCounter - cycles;
        if (left <= 0) {
            if (fdsIrqControl & 1) {
                fdsIrqCounter = fdsIrqLatch;
            } else {
                // A one-shot timer clears its latch and its enable bit as well, so the program has
                // to set it up again before it can fire another time.
                fdsIrqLatch = 0;
                fdsIrqCounter = 0;
                fdsIrqControl &= ~2;
            }
            Cpu_RaiseIrq(IRQ_SRC_EXTERNAL);
        } else {
            fdsIrqCounter = left;
        }
    }
    if (fdsTransferTimer > 0) {
        // The timer may end below zero: from 150 in steps of 4 it stops at -2, and the outer test
        // then keeps it idle. It expires even with $4025 bit 7 clear, but raises no interrupt, so
        // setting that bit later does not bring the missed one back.
        fdsTransferTimer -= cycles;
        // Not reloaded here: the next $4031 read or $4025 write restarts it.
        if (fdsTransferTimer <= 0 && (FdsRegisters[5] & 0x80))
            Cpu_RaiseIrq(IRQ_SRC_FDS);
    }
}

// ---- Save states -------------------------------------------------------------------------

void Fds_DiffSides(void)
{
    // Recomputes every side in full, so the saved differences are right whatever changed the sides
    // since the last refresh.
    for (uint32_t i = 0; i < fdsSideCount; i++)
        Fds_RefreshDiff(int(i));
}

void Fds_AfterStateLoad(int version)
{
    // The mirroring setting is derived from the $4025 copy, which the state has just replaced, so
    // it has to be applied again.
    Cart_SetMirroring((FdsRegisters[5] & 0x08) ? MIRROR_HORIZONTAL : MIRROR_VERTICAL);
    for (uint32_t s = 0; s < fdsSideCount; s++) {
        uint8_t *disk = FdsSides[s];
        const uint8_t *pristine = FdsPristineSides[s];
        const uint8_t *diff = FdsSideDiffs[s];
        if (version > FDS_LAST_RAW_SIDE_VERSION) {
            // The differences always match the disk until a state brings new ones, so a
            // side whose entry the state did not hold comes out as it was.
            for (int i = 0; i < FDS_SIDE_SIZE; i++)
                disk[i] = diff[i] ^ pristine[i];
        } else {
            // The entry holds the side itself, when the state had one: an entry still
            // equal to the differences was not loaded.
            bool loaded = false;
            // One differing byte is enough to show that the state filled this entry, so the scan
            // stops at the first.
            for (int i = 0; i < FDS_SIDE_SIZE && !loaded; i++)
                loaded = diff[i] != (disk[i] ^ pristine[i]);
            if (loaded)
                std::memcpy(disk, diff, FDS_SIDE_SIZE);
            // The buffer may still hold raw side bytes here, and it must hold differences again
            // before the next disk write or save.
            Fds_RefreshDiff(int(s));
        }
    }
    // A state is outside input (it may come from a network server): bring every number
    // that leads into the disk or the timers back into range.
    if (fdsSelectedSide >= fdsSideCount)
        fdsSelectedSide = 0;
    // The empty drive is a valid state and is kept; any other number without a side behind it is
    // turned into an empty drive.
    if (fdsInsertedSide != FDS_NO_SIDE && fdsInsertedSide >= fdsSideCount)
        fdsInsertedSide = FDS_NO_SIDE;
    fdsDiskPosition = Fds_Position();
    // 200 cycles is the longest delay that the register code sets. Zero and negative values mean
    // an expired timer and can stay.
    if (fdsTransferTimer > 200)
        fdsTransferTimer = 200;
    fdsIrqLatch &= 0xFFFF;
    // A negative counter is stopped at 0 and a larger one is cut to 16 bits: 0x12345 becomes
    // 0x2345.
    fdsIrqCounter = fdsIrqCounter < 0 ? 0 : fdsIrqCounter & 0xFFFF;
    fdsIrqControl &= 3;
    if (fdsWriteSkip > 2)
        fdsWriteSkip = 2;
    fdsDiskWritten = fdsDiskWritten != 0;
    FdsSound_AfterStateLoad();
}

// ---- Commands ----------------------------------------------------------------------------

static bool Fds_GameLoaded(void)
{
    // The tests run left to right, so kind is read only when a game is loaded. Requiring at least
    // one side also protects the modulo in Fds_SelectNextSide from dividing by zero.
    return loadedGame && loadedGame->kind == GAME_KIND_FDS && fdsSideCount > 0;
}

void Fds_ToggleDisk(void)
{
    if (!Fds_GameLoaded()) {
        Video_ShowMessage("Not FDS; can't eject disk.");
        return;
    }
    // Sides are numbered in pairs, two to a disk and counted from zero: side 3 is shown as disk 1,
    // side B.
    const char *sideName = (fdsSelectedSide & 1) ? "B" : "A";
    if (fdsInsertedSide != FDS_NO_SIDE) {
        Video_ShowMessage("Disk %d Side %s Ejected", fdsSelectedSide >> 1, sideName);
        fdsInsertedSide = FDS_NO_SIDE;
    } else {
        Video_ShowMessage("Disk %d Side %s Inserted", fdsSelectedSide >> 1, sideName);
        // Inserting does not rewind: fdsDiskPosition keeps its value until a $4025 write or a read
        // moves it.
        fdsInsertedSide = fdsSelectedSide;
    }
}

void Fds_SelectNextSide(void)
{
    if (!Fds_GameLoaded()) {
        Video_ShowMessage("Not FDS; can't select disk.");
        return;
    }
    // Selection is refused while a disk is in, which keeps the selected side equal to the inserted
    // one, so the eject message can name it from fdsSelectedSide.
    if (fdsInsertedSide != FDS_NO_SIDE) {
        Video_ShowMessage("Eject disk before selecting.");
        return;
    }
    // With two sides, 1 wraps back to 0; with a single side the selection stays at 0.
    fdsSelectedSide = uint8_t((fdsSelectedSide + 1) % fdsSideCount);
    Video_ShowMessage("Disk %d Side %c Selected", fdsSelectedSide >> 1,
                      'A' + (fdsSelectedSide & 1));
}
