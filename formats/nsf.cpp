// formats/nsf.cpp: the NSF loader, the player's machine (banking, its routine and
// registers, the expansion chip) and the player screen.

#include "formats/nsf.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "boards/board.h"
#include "boards/nintendo/mmc5.h"
#include "core/apu/apu.h"
#include "core/cart.h"
#include "core/driver.h"
#include "core/files/bytes.h"
#include "core/files/gamefile.h"
#include "core/files/paths.h"
#include "core/input/input.h"
#include "core/ppu/video.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "formats/fds_sound.h"

// Loads NSF music files and plays them on a small machine built around a 6502 routine of its own.
// Nsf_Load copies the data into whole 4 KiB pages and patches the file's init and play addresses
// into the routine; Nsf_Power then puts pages, RAM, control registers and one expansion chip on
// the bus, so it needs the buffers of a successful load. The routine reports its progress by
// writing to $3FF3-$3FF5, and Nsf_FrameNmi and Nsf_ReadVectors act on those reports. Song changes
// only set nsfSong and nsfSongReload; the routine picks them up at its next NMI. The screen code
// draws the sound output and takes the song keys.
uint8_t NsfHeader[NSF_HEADER_SIZE];
// Owned here, as is nsfRam; both are released by Nsf_Free. The file's first data byte sits at
// offset (load address & $FFF), so that mapping whole pages puts it at its exact address.
uint8_t *nsfData;
// Page count minus 1. The count is a power of two, so an AND brings any bank number into the
// buffer.
int32_t nsfPageMask;
int32_t nsfDataLength;
// 1 when at least one of the header's eight initial banks is nonzero. With 0, writes to the bank
// registers are ignored.
int32_t nsfBanked;
uint8_t *nsfRam;
// Counted from 1; INIT receives it less 1.
int32_t nsfSong;
// Nonzero asks the routine to run INIT for nsfSong. Reading $3FF0 clears it.
uint8_t nsfSongReload;
// Bit 0: the routine has reached its idle loop since power-on. Bit 1: PLAY has returned and the
// next NMI may call it again.
int32_t nsfDriverFlags;
// Makes Nsf_ReadVectors supply the routine's reset vector once; the read of its high byte at $FFFD
// clears it.
int32_t nsfPowerPending;
uint8_t nsfPrevButtons;
int32_t nsfVisualMode;
double nsfRotation;
int32_t nsfShowScreen = 1;
uint8_t NsfDriverCode[NSF_DRIVER_SIZE];

static const uint8_t NSF_MAGIC[5] = {'N', 'E', 'S', 'M', 0x1A};

// The player's routine. NMI entry $3800: acknowledge PLAY's start, reset the stack; when a
// song start is pending, reset the machine through $3FF1 (A = song - 1, X = PAL flag) and
// call INIT; then call PLAY with A, X, Y = 0, say it returned, and wait. RESET entry
// $3820 (also reached when PLAY returns with the carry set): say the idle loop is reached
// and wait for the NMI.
static const uint8_t NSF_DRIVER_CODE[NSF_DRIVER_SIZE] = {
    0x8D, 0xF4, 0x3F,                        // $3800 STA $3FF4
    0xA2, 0xFF,                              // $3803 LDX #$FF
    0x9A,                                    // $3805 TXS
    0xAD, 0xF0, 0x3F,                        // $3806 LDA $3FF0
    0xF0, 0x09,                              // $3809 BEQ $3814
    0xAD, 0xF1, 0x3F,                        // $380B LDA $3FF1
    0xAE, 0xF3, 0x3F,                        // $380E LDX $3FF3
    0x20, 0x00, 0x00,                        // $3811 JSR init
    0xA9, 0x00,                              // $3814 LDA #0
    0xAA,                                    // $3816 TAX
    0xA8,                                    // $3817 TAY
    0x20, 0x00, 0x00,                        // $3818 JSR play
    0x8D, 0xF5, 0x3F,                        // $381B STA $3FF5
    0x90, 0xFE,                              // $381E BCC $381E
    0x8D, 0xF3, 0x3F,                        // $3820 STA $3FF3
    0x18,                                    // $3823 CLC
    0x90, 0xFE,                              // $3824 BCC $3824
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

static const char *const NSF_CHIP_NAMES[6] = {
    "Konami VRCVI", "Konami VRCVII", "Nintendo FDS",
    "Nintendo MMC5", "Namco 106", "Sunsoft FME-07",
};

// $6000-$7FFF for ordinary files. With the Disk System chip the RAM spans $6000-$FFFF, because the
// file's data is copied into it too.
static const uint32_t NSF_RAM_SIZE = 0x2000;
static const uint32_t NSF_FDS_RAM_SIZE = 0xA000;

static uint16_t Nsf_Address(int offset)
{
    return uint16_t(NsfHeader[offset] | (NsfHeader[offset + 1] << 8));
}

static int Nsf_HasFds(void)
{
    return (NsfHeader[NSF_CHIPS] & NSF_CHIP_FDS) != 0;
}

static int Nsf_SongCount(void)
{
    return NsfHeader[NSF_SONG_COUNT];
}

static void Nsf_Free(void)
{
    // The pointers are cleared after the release because Nsf_DrawScreen uses nsfData as its sign
    // that a file is loaded.
    Mem_Free(nsfData);
    Mem_Free(nsfRam);
    nsfData = nullptr;
    nsfRam = nullptr;
}

// ---- Loading -----------------------------------------------------------------------------

// Says what of the header cannot work as written, and brings the song numbers into range.
static void Nsf_CheckHeader(uint16_t load)
{
    // The count is repaired before the starting song is checked against it. From here on there is
    // at least one song, which the clamping in Nsf_ChangeSong and the song keys relies on.
    if (NsfHeader[NSF_SONG_COUNT] == 0) {
        Core_Message(" The file names 0 songs: it is played as 1 song.\n");
        NsfHeader[NSF_SONG_COUNT] = 1;
    }
    int start = NsfHeader[NSF_START_SONG];
    if (start < 1 || start > Nsf_SongCount()) {
        Core_Message(" The starting song %d is not one of the %d songs: song 1 starts.\n",
                     start, Nsf_SongCount());
        NsfHeader[NSF_START_SONG] = 1;
    }
    // One past the last data address, in 64 bits since long data can pass $FFFF: load $C000 with
    // $5000 bytes gives $11000, so $1000 bytes are out of reach.
    int64_t end = int64_t(load) + nsfDataLength;
    if (!nsfBanked) {
        if (end > 0x10000)
            Core_Message(" The data runs %lld bytes past $FFFF: they are not reachable.\n",
                         (long long)(end - 0x10000));
        static const struct {
            int offset;
            const char *name;
        } entries[] = {{NSF_INIT_ADDRESS, "init"}, {NSF_PLAY_ADDRESS, "play"}};
        for (const auto &entry : entries) {
            uint16_t address = Nsf_Address(entry.offset);
            if (address < load || address >= end)
                Core_Message(" The %s address $%04x lies outside the file's data ($%04x-$%04x).\n",
                             entry.name, address, load,
                             unsigned(end > 0x10000 ? 0xFFFF : end - 1));
        }
    } else {
        // The part of the first page below the load address counts too: load $8100 with 5000 bytes
        // is 256 + 5000 = 5256 bytes, which makes 2 pages, so only banks 0 and 1 hold data.
        int64_t dataPages = ((load & 0xFFF) + int64_t(nsfDataLength) + 4095) / 4096;
        for (int i = 0; i < 8; i++)
            if (NsfHeader[NSF_INITIAL_BANKS + i] >= dataPages) {
                Core_Message(" The initial bank %d at $%04x lies beyond the file's %lld pages "
                             "of data: it reads as zeros or repeats earlier pages.\n",
                             NsfHeader[NSF_INITIAL_BANKS + i], 0x8000 + i * 0x1000,
                             (long long)dataPages);
                break;
            }
    }
}

int Nsf_Load(const char *path, GameFile *file)
{
    (void)path;
    if (GameFile_Seek(file, 0, SEEK_SET) != 0)
        return 0;
    size_t got = GameFile_Read(NsfHeader, 1, sizeof NsfHeader, file);
    // The length is tested first so that a tiny file is not compared against stale header bytes. A
    // file without the signature is declined silently; one with it but a short header is declined
    // with a message.
    if (got < sizeof NSF_MAGIC || std::memcmp(NsfHeader, NSF_MAGIC, sizeof NSF_MAGIC) != 0)
        return 0;
    if (got < sizeof NsfHeader) {
        Core_Message(" The NSF header is cut short: the file holds %u of its %d bytes.\n",
                     unsigned(got), NSF_HEADER_SIZE);
        return 0;
    }
    // The three texts are 32-byte fields that may arrive without a terminator. The log,
    // Nsf_CopyText and the strlen in Nsf_DrawCentred all depend on these zeros.
    NsfHeader[NSF_NAME + 31] = 0;
    NsfHeader[NSF_ARTIST + 31] = 0;
    NsfHeader[NSF_COPYRIGHT + 31] = 0;

    uint16_t load = Nsf_Address(NSF_LOAD_ADDRESS);
    // Nothing below $6000 can hold data: Nsf_PlacePage subtracts $6000 from the address to index
    // the RAM, and a lower one would wrap around.
    if (load < 0x6000) {
        Core_Error("Invalid load address.");
        return 0;
    }

    long size = GameFile_Size(file);
    // An unknown (negative) size and a file that is all header both count as no data.
    int64_t length = size > NSF_HEADER_SIZE ? int64_t(size) - NSF_HEADER_SIZE : 0;
    // The game-file layer caps images at 16 MiB: the page count fits 32 bits.
    int64_t pages = ((load & 0xFFF) + length + 4095) / 4096;
    // Rounding up is what lets nsfPageMask work as a mask. Load $8123 with $2000 bytes touches 3
    // pages and gets 4, so the mask is 3 and the fourth page stays zero.
    uint32_t pageCount = Math_RoundUpPow2(uint32_t(pages));
    // A file without data still gets one page of zeros to map.
    if (pageCount == 0)
        pageCount = 1;
    nsfDataLength = int32_t(length);
    nsfData = static_cast<uint8_t *>(Mem_Alloc(pageCount * NSF_PAGE_SIZE));
    if (!nsfData)
        return 0;
    std::memset(nsfData, 0, pageCount * NSF_PAGE_SIZE);
    if (GameFile_Seek(file, NSF_HEADER_SIZE, SEEK_SET) == 0 && length > 0) {
        size_t read = GameFile_Read(nsfData + (load & 0xFFF), 1, size_t(length), file);
        if (read < size_t(length)) {
            Core_Message(" The file gave %u of its %lld data bytes: the rest reads as zeros.\n",
                         unsigned(read), (long long)length);
        }
    }
    nsfPageMask = int32_t(pageCount) - 1;

    nsfBanked = 0;
    for (int i = 0; i < 8; i++)
        nsfBanked |= NsfHeader[NSF_INITIAL_BANKS + i] != 0;

    loadedGame->kind = GAME_KIND_NSF;
    loadedGame->port1Device = PORT_DEVICE_GAMEPAD;
    loadedGame->port2Device = PORT_DEVICE_GAMEPAD;
    loadedGame->inputHint = 4;
    if (NsfHeader[NSF_VIDEO_SYSTEM] == 0)
        loadedGame->videoSystem = VIDEO_SYSTEM_NTSC;
    else if (NsfHeader[NSF_VIDEO_SYSTEM] == 1)
        loadedGame->videoSystem = VIDEO_SYSTEM_PAL;

    // Copied afresh for every load, so the addresses patched in below never come from an earlier
    // file.
    std::memcpy(NsfDriverCode, NSF_DRIVER_CODE, sizeof NsfDriverCode);
    // The first $20 byte in the routine is the opcode of JSR init at $3811. JSR play follows 7
    // bytes later, which puts its operand at jsr[8] and jsr[9]. A change to the routine must keep
    // that distance and put no $20 byte ahead of the first JSR.
    uint8_t *jsr = static_cast<uint8_t *>(std::memchr(NsfDriverCode, 0x20, sizeof NsfDriverCode));
    jsr[1] = NsfHeader[NSF_INIT_ADDRESS];
    jsr[2] = NsfHeader[NSF_INIT_ADDRESS + 1];
    jsr[8] = NsfHeader[NSF_PLAY_ADDRESS];
    jsr[9] = NsfHeader[NSF_PLAY_ADDRESS + 1];

    GameEventHook = Nsf_GameEvent;

    Core_Message("NSF Loaded.  File information:\n\n");
    Core_Message(" Name:       %s\n Artist:     %s\n Copyright:  %s\n\n",
                 reinterpret_cast<const char *>(NsfHeader + NSF_NAME),
                 reinterpret_cast<const char *>(NsfHeader + NSF_ARTIST),
                 reinterpret_cast<const char *>(NsfHeader + NSF_COPYRIGHT));
    if (NsfHeader[NSF_CHIPS]) {
        // Only the lowest chip bit survives: $05 becomes $01. Nsf_Power and the close event
        // compare the whole byte with single chip values, so two bits left set would match none of
        // them.
        for (int bit = 0; bit < 6; bit++)
            if (NsfHeader[NSF_CHIPS] & (1 << bit)) {
                Core_Message(" Expansion hardware:  %s\n", NSF_CHIP_NAMES[bit]);
                NsfHeader[NSF_CHIPS] = uint8_t(1 << bit);
                break;
            }
    }
    if (nsfBanked)
        Core_Message(" Bank-switched.\n");
    Core_Message(" Load address:  $%04x\n Init address:  $%04x\n Play address:  $%04x\n", load,
                 Nsf_Address(NSF_INIT_ADDRESS), Nsf_Address(NSF_PLAY_ADDRESS));
    Core_Message(" %s\n", (NsfHeader[NSF_VIDEO_SYSTEM] & 1) ? "PAL" : "NTSC");
    Nsf_CheckHeader(load);
    Core_Message(" Starting song:  %d / %d\n\n", NsfHeader[NSF_START_SONG], Nsf_SongCount());

    uint32_t ramSize = Nsf_HasFds() ? NSF_FDS_RAM_SIZE : NSF_RAM_SIZE;
    nsfRam = static_cast<uint8_t *>(Mem_Alloc(ramSize));
    if (!nsfRam) {
        Nsf_Free();
        return 0;
    }
    std::memset(nsfRam, 0, ramSize);
    nsfShowScreen = 1;
    nsfPrevButtons = 0;
    return 1;
}

// ---- The machine -------------------------------------------------------------------------

// Shows data page bank at address ($6000-$F000): mapped, or with the Disk System chip
// copied into its RAM.
static void Nsf_PlacePage(uint32_t address, int32_t bank)
{
    // Bank numbers beyond the data wrap: with 4 pages (mask 3), bank 5 shows page 1.
    bank &= nsfPageMask;
    if (Nsf_HasFds())
        std::memcpy(nsfRam + (address - 0x6000), nsfData + uint32_t(bank) * NSF_PAGE_SIZE,
                    NSF_PAGE_SIZE);
    else
        Cart_MapPrg4K(address, bank);
}

static void Nsf_PlaceInitialBanks(void)
{
    for (int i = 0; i < 8; i++)
        Nsf_PlacePage(0x8000 + uint32_t(i) * 0x1000, NsfHeader[NSF_INITIAL_BANKS + i]);
}

static void Nsf_MapData(void)
{
    if (nsfBanked) {
        Nsf_PlaceInitialBanks();
        // With the Disk System chip $6000 and $7000 are banked as well, and start with the same
        // pages as $E000 and $F000.
        if (Nsf_HasFds()) {
            Nsf_PlacePage(0x6000, NsfHeader[NSF_INITIAL_BANKS + 6]);
            Nsf_PlacePage(0x7000, NsfHeader[NSF_INITIAL_BANKS + 7]);
        }
        return;
    }
    // Each 4 KiB of the data at its own address; the pages below the load address stay
    // empty. (The page is counted from the load address's own page, so a file of more
    // than 32 KiB still starts with its first page.)
    uint32_t first = Nsf_Address(NSF_LOAD_ADDRESS) & 0xF000;
    // Load $C100 gives first = $C000, so pages 0-3 go to $C000-$F000. Data of fewer pages repeats
    // through the mask in Nsf_PlacePage.
    for (uint32_t a = first; a <= 0xF000; a += 0x1000)
        Nsf_PlacePage(a, int32_t((a - first) >> 12));
}

void Nsf_Power(void)
{
    // Must be set before the CPU fetches its reset vector, or the fetch would return the file's
    // own bytes instead of $3820.
    nsfPowerPending = 1;
    Cart_ResetMaps();
    if (Nsf_HasFds()) {
        // The RAM takes the place of the ROM chip: its first 32 KiB appear at $6000-$DFFF and its
        // fifth 8 KiB at $E000. This matches the offset address - $6000 that Nsf_PlacePage copies
        // to.
        Cart_DefinePrgChip(CHIP_PRG_ROM, nsfRam, NSF_FDS_RAM_SIZE, 1);
        Cart_MapPrgChip32K(CHIP_PRG_ROM, 0x6000, 0);
        Cart_MapPrgChip8K(CHIP_PRG_ROM, 0xE000, 4);
        // Clearing has to come before Nsf_MapData, which copies the file's data into this same
        // RAM.
        std::memset(nsfRam, 0, NSF_FDS_RAM_SIZE);
        // Writes stop at $DFFF, so the program can change the data copied below $E000 but not what
        // lies above it.
        Bus_MapWriter(0x6000, 0xDFFF, Cart_Write);
        Bus_MapReader(0x6000, 0xFFFF, Cart_Read);
    } else {
        std::memset(nsfRam, 0, NSF_RAM_SIZE);
        Bus_MapReader(0x6000, 0x7FFF, Cart_Read);
        Bus_MapWriter(0x6000, 0x7FFF, Cart_Write);
        Cart_DefinePrgChip(CHIP_PRG_ROM, nsfData, uint32_t(nsfPageMask + 1) * NSF_PAGE_SIZE, 0);
        Cart_DefinePrgChip(CHIP_PRG_WRAM, nsfRam, NSF_RAM_SIZE, 1);
        Cart_MapPrgChip8K(CHIP_PRG_WRAM, 0x6000, 0);
        Bus_MapReader(0x8000, 0xFFFF, Cart_Read);
    }
    // Runs after the RAM is mapped, so that data loading at $6000 or $7000 is placed last.
    Nsf_MapData();

    // Laid over the cartridge reader set above, so it must follow it. In the same way the handlers
    // at $3FF0-$3FFF replace part of the wider picture-unit ranges and have to be mapped after
    // them.
    Bus_MapReader(0xFFFA, 0xFFFD, Nsf_ReadVectors);
    // The picture unit is unreachable.
    Bus_MapWriter(0x2000, 0x3FFF, Bus_IgnoreWrite);
    Bus_MapReader(0x2000, 0x37FF, Bus_OpenBusRead);
    Bus_MapReader(0x3836, 0x3FFF, Bus_OpenBusRead);
    Bus_MapReader(0x3800, 0x3835, Nsf_ReadDriver);
    Bus_MapWriter(0x5FF6, 0x5FFF, Nsf_WriteControl);
    Bus_MapWriter(0x3FF0, 0x3FFF, Nsf_WriteControl);
    Bus_MapReader(0x3FF0, 0x3FFF, Nsf_ReadControl);

    switch (NsfHeader[NSF_CHIPS]) {
    case NSF_CHIP_VRC6:
        Vrc6_InitNsfSound();
        break;
    case NSF_CHIP_VRC7:
        Vrc7_InitNsfSound();
        break;
    case NSF_CHIP_FDS:
        FdsSound_Power();
        break;
    case NSF_CHIP_MMC5:
        Mmc5_InitNsfSound();
        break;
    case NSF_CHIP_N163:
        Namco163_InitNsfSound();
        break;
    case NSF_CHIP_FME7:
        Fme7_InitNsfSound();
        break;
    default:
        break;
    }
    // The chips fill their render hooks for the current rate and quality (with sound
    // off they stay silent, as the sound unit's configuration leaves them).
    if (coreSettings.soundRate > 0 && ExpansionSoundHooks.OnRateChange)
        ExpansionSoundHooks.OnRateChange();

    // The first NMI will start a song, but with the flags at 0 none is requested until the routine
    // has passed through $3820 and written $3FF3.
    nsfSongReload = 0xFF;
    nsfDriverFlags = 0;
    nsfSong = NsfHeader[NSF_START_SONG];
}

void Nsf_GameEvent(int event)
{
    switch (event) {
    case GAME_EVENT_RESET:
    case GAME_EVENT_POWER:
        Nsf_Power();
        break;
    case GAME_EVENT_CLOSE:
        if (NsfHeader[NSF_CHIPS] == NSF_CHIP_MMC5)
            Mmc5_FreeNsfExRam();
        // No map may still lead into the buffers.
        Cart_ResetMaps();
        Nsf_Free();
        break;
    default:
        break;
    }
}

void Nsf_FrameNmi(void)
{
    // Asks for an NMI when PLAY has returned, or when a song start is pending and the idle loop
    // has been reached once. A PLAY that overruns is therefore not interrupted, while a new song
    // can break into an INIT or PLAY that never returns; the routine resets the stack for that
    // case.
    if (((nsfDriverFlags & 1) && nsfSongReload) || (nsfDriverFlags & 2))
        Cpu_RequestNmi();
}

// ---- Bus handlers ------------------------------------------------------------------------

uint8_t Nsf_ReadDriver(uint32_t address)
{
    return NsfDriverCode[(address - 0x3800) % NSF_DRIVER_SIZE];
}

uint8_t Nsf_ReadVectors(uint32_t address)
{
    // The same condition as in Nsf_FrameNmi, plus the power-on case: the two must agree, or a
    // requested NMI would jump through the file's bytes. The vectors lead to $3800 for NMI and
    // $3820 for reset; at other times the cartridge data shows through.
    if (((nsfDriverFlags & 1) && nsfSongReload) || (nsfDriverFlags & 2) || nsfPowerPending) {
        switch (address) {
        case 0xFFFA:
            return 0x00;
        case 0xFFFB:
            return 0x38;
        case 0xFFFC:
            return 0x20;
        default:
            // The CPU reads $FFFD last, so the reset fetch is complete here. A debugger's peek
            // must not use up the flag.
            if (!debugPeekActive)
                nsfPowerPending = 0;
            return 0x38;
        }
    }
    return Cart_Read(address);
}

// The machine as a song's INIT expects it: RAM cleared, sound registers silent, the
// initial banks back.
static void Nsf_ResetMachine(void)
{
    // This wipes the stack page too. That is harmless since the routine reads $3FF1 with an empty
    // stack, before its JSR to INIT.
    std::memset(InternalRam, 0, sizeof InternalRam);
    // The writes go through the bus table so that whichever handlers are installed see them.
    // Channels are switched off, $4000-$4013 zeroed, and then $0F enables the two pulses, triangle
    // and noise, leaving the sample channel off.
    BusWriteTable[0x4015](0x4015, 0);
    for (uint32_t a = 0x4000; a <= 0x4013; a++)
        BusWriteTable[a](a, 0);
    BusWriteTable[0x4015](0x4015, 0x0F);
    // The Disk System's RAM is not cleared because it holds the file's data.
    if (Nsf_HasFds()) {
        BusWriteTable[0x4017](0x4017, 0xC0);
        BusWriteTable[0x4089](0x4089, 0x80);
        BusWriteTable[0x408A](0x408A, 0xE8);
    } else {
        std::memset(nsfRam, 0, NSF_RAM_SIZE);
        BusWriteTable[0x4017](0x4017, 0xC0);
        BusWriteTable[0x4017](0x4017, 0xC0);
        BusWriteTable[0x4017](0x4017, 0x40);
    }
    if (nsfBanked)
        Nsf_PlaceInitialBanks();
}

uint8_t Nsf_ReadControl(uint32_t address)
{
    switch (address) {
    case 0x3FF0: {
        // The read hands over the request and clears it: $FF makes the routine's BEQ fall through
        // to INIT, and the next NMI reads 0 and goes straight to PLAY.
        uint8_t value = nsfSongReload;
        if (!debugPeekActive)
            nsfSongReload = 0;
        return value;
    }
    case 0x3FF1:
        // A real read resets the whole machine, which a debugger looking at memory must not cause.
        if (debugPeekActive)
            return palFlag ? 1 : 0;
        Nsf_ResetMachine();
        return uint8_t((nsfSong - 1) & 0xFF);
    case 0x3FF3:
        return palFlag ? 1 : 0;
    default:
        return 0;
    }
}

void Nsf_WriteControl(uint32_t address, uint8_t v)
{
    switch (address) {
    case 0x3FF3:
        nsfDriverFlags |= 1;
        return;
    case 0x3FF4:
        // Written first thing in the NMI, so no further NMI is requested for PLAY until $3FF5
        // reports its return.
        nsfDriverFlags &= ~2;
        return;
    case 0x3FF5:
        nsfDriverFlags |= 2;
        return;
    default:
        break;
    }
    if (address < 0x5FF6 || !nsfBanked)
        return;
    // The low digit of the register is the top digit of the address: $5FF8 sets $8000 and $5FFF
    // sets $F000. $5FF6 and $5FF7 set $6000 and $7000, with the Disk System chip only.
    if (address >= 0x5FF8)
        Nsf_PlacePage((address & 0xF) << 12, v);
    else if (Nsf_HasFds())
        Nsf_PlacePage((address & 0xF) << 12, v);
}

// ---- Songs and the screen ----------------------------------------------------------------

void Nsf_SetVisualization(int on)
{
    nsfShowScreen = on ? 1 : 0;
}

int Nsf_ChangeSong(int delta)
{
    // Clamps to 1..count and restarts even when the number stays the same, so a delta of 0 replays
    // the current song.
    int song = nsfSong + delta;
    if (song > Nsf_SongCount())
        song = Nsf_SongCount();
    if (song < 1)
        song = 1;
    nsfSong = song;
    nsfSongReload = 0xFF;
    return nsfSong;
}

static void Nsf_CopyText(char *out, int offset, int size)
{
    if (!out || size <= 0)
        return;
    // Cuts the text to size - 1 characters and terminates it; a null buffer is skipped, so callers
    // may ask for some of the texts only.
    std::snprintf(out, size_t(size), "%s", reinterpret_cast<const char *>(NsfHeader + offset));
}

int Nsf_GetInfo(char *name, char *artist, char *copyright, int size)
{
    Nsf_CopyText(name, NSF_NAME, size);
    Nsf_CopyText(artist, NSF_ARTIST, size);
    Nsf_CopyText(copyright, NSF_COPYRIGHT, size);
    return Nsf_SongCount();
}

// Plots colour 3 where the point lies in the picture (a loud sample lies far outside).
static void Nsf_Plot(uint8_t *frame, double x, double y)
{
    if (x >= 0 && x < 256 && y >= 0 && y < FRAME_PICTURE_ROWS)
        frame[int(y) * FRAME_STRIDE + int(x)] = 3;
}

static void Nsf_DrawSound(uint8_t *frame)
{
    int32_t *samples = nullptr;
    int n = Apu_GetOutput(&samples);
    int64_t volume = coreSettings.volumePercent;
    // Dividing by the volume cancels its effect on the height. At 100 percent in mode 0, scale is
    // 16384 and k is 120, so a sample of 16384 gives 120 rows; at 50 percent k is 240 and a sample
    // of 8192 gives the same 120. Volume 0 gives k = 0, a flat line, and avoids the division by
    // zero.
    int64_t scale = volume * (nsfVisualMode == 1 ? 1 << 13 : 1 << 14) / 100;
    int64_t k = scale > 0 ? 0x1E0000 / scale : 0;
    auto height = [&](int i) -> int64_t {
        if (n <= 0 || !samples)
            return 0;
        // Spreads the n samples over 256 steps: with n = 735, step 128 takes sample 367. Step 255
        // still falls below n.
        return (k * samples[(int64_t(i) * n) >> 8]) >> 14;
    };
    const double pi = 3.14159265358979323846;
    switch (nsfVisualMode) {
    case 0:
        for (int x = 0; x < 256; x++) {
            int64_t y = height(x) + 142;
            if (y >= 0 && y < FRAME_PICTURE_ROWS)
                frame[y * FRAME_STRIDE + x] = 3;
        }
        break;
    case 1:
        for (int i = 0; i < 256; i++) {
            double angle = 2 * pi * i / 256;
            double h = double(height(i));
            // The sample is the distance from the centre (128, 120), and points outside wrap back
            // in. The row goes through an unsigned value so that the remainder cannot be negative:
            // -1 becomes 4294967295, which leaves row 15.
            int x = int(int64_t(std::cos(angle) * h + 128) & 0xFF);
            int y = int(uint32_t(int64_t(std::sin(angle) * h + 120)) % 240);
            frame[y * FRAME_STRIDE + x] = 3;
        }
        break;
    default:
        for (int i = 0; i < 256; i++) {
            double h = double(height(i));
            // The trace of mode 0 turned about the centre. The left half is given mirrored, then
            // swung round by pi since atan only covers the right side: step 28 has px = 100, py =
            // -h and ends at x = -100, y = h before rotation.
            double px = i < 128 ? 128 - i : i - 128;
            double py = i < 128 ? -h : h;
            // Straight above or below the centre at the step with px = 0; the centre
            // itself when the sample is 0 as well.
            double a = px != 0 ? std::atan(py / px) : py > 0 ? pi / 2 : py < 0 ? -pi / 2 : 0;
            if (i < 128)
                a += pi;
            a += nsfRotation;
            double r = std::sqrt(px * px + py * py);
            Nsf_Plot(frame, std::trunc(std::cos(a) * r + 128), std::trunc(std::sin(a) * r + 120));
        }
        // Advances once per drawn frame, so a full turn takes 512 frames.
        nsfRotation += pi / 256;
        break;
    }
}

static void Nsf_DrawCentred(uint8_t *frame, int row, const char *text)
{
    // Each character counts as 8 pixels, half of that to the left of column 128. The longest
    // header text, 31 characters, starts at column 4, so the start cannot go negative.
    Video_DrawTextAt(frame, row, 128 - 4 * int(std::strlen(text)), text, 6);
}

static void Nsf_TakeSongKeys(void)
{
    uint8_t b = Input_AnyButton();
    // Only buttons that went down since the last call count, so holding one does not repeat. The
    // chain below performs one action per call, with right taking precedence.
    uint8_t pressed = b & ~nsfPrevButtons;
    int count = Nsf_SongCount();
    // Right and left do nothing at the ends of the list, whereas up and down clamp and restart
    // even there: from song 5 of 12, up goes to 12, and up again restarts 12.
    if (pressed & PAD_RIGHT) {
        if (nsfSong < count) {
            nsfSong++;
            nsfSongReload = 0xFF;
        }
    } else if (pressed & PAD_LEFT) {
        if (nsfSong > 1) {
            nsfSong--;
            nsfSongReload = 0xFF;
        }
    } else if (pressed & PAD_UP) {
        nsfSong = nsfSong + 10 > count ? count : nsfSong + 10;
        nsfSongReload = 0xFF;
    } else if (pressed & PAD_DOWN) {
        nsfSong = nsfSong - 10 < 1 ? 1 : nsfSong - 10;
        nsfSongReload = 0xFF;
    } else if (pressed & PAD_START) {
        nsfSongReload = 0xFF;
    } else if (pressed & PAD_A) {
        nsfVisualMode = (nsfVisualMode + 1) % 3;
    }
    nsfPrevButtons = b;
}

void Nsf_DrawScreen(uint8_t *frame)
{
    // Returning here also skips the song keys, so the pad changes songs only while the screen is
    // shown.
    if (!nsfShowScreen || !frame || !nsfData)
        return;
    std::memset(frame, 0, size_t(FRAME_STRIDE) * FRAME_PICTURE_ROWS);
    Nsf_DrawSound(frame);
    Nsf_DrawCentred(frame, 10, reinterpret_cast<const char *>(NsfHeader + NSF_NAME));
    Nsf_DrawCentred(frame, 26, reinterpret_cast<const char *>(NsfHeader + NSF_ARTIST));
    Nsf_DrawCentred(frame, 42, reinterpret_cast<const char *>(NsfHeader + NSF_COPYRIGHT));
    Video_DrawTextAt(frame, 70, 108, "Song:", 6);
    char song[32];
    std::snprintf(song, sizeof song, "<%d/%d>", nsfSong, Nsf_SongCount());
    Nsf_DrawCentred(frame, 82, song);
    // Taken after the text is drawn, so a new song number appears in the next frame.
    Nsf_TakeSongKeys();
}
