#pragma once
// The Famicom Disk System: an adapter in the cartridge slot with 32 KiB of program RAM
// ($6000-$DFFF), 8 KiB of CHR RAM, the user's BIOS ROM ($E000-$FFFF, the first 8 KiB of
// "disksys.rom" in the base folder), a timer IRQ, a disk drive driven through $4020-$4033
// and a wavetable sound channel (formats/fds_sound.h).
//
// A disk image holds up to eight sides of 65,500 bytes, with or without the 16-byte
// "FDS\x1A" header. When the game writes to its disk, the whole disk is written back at
// close into the battery folder ("sav/<game>.fds", headerless) and read instead of the
// image's sides at the next load. States store each side as its difference (XOR) from
// the side as the image file holds it, so a state of an unwritten disk holds zeros.

#include <cstdint>

struct GameFile;

constexpr int FDS_SIDE_SIZE = 65500;
constexpr int FDS_MAX_SIDES = 8;
constexpr uint8_t FDS_NO_SIDE = 255;         // fdsInsertedSide: the drive is empty

// ---- Drive state (state entry tags in brackets) -----------------------------------------

// The disk in its current state, one 65,500-byte buffer per side ("DDT0".."DDT7" hold
// their differences); null past fdsSideCount.
extern uint8_t *FdsSides[FDS_MAX_SIDES];
// The sides as the image file holds them; not saved.
extern uint8_t *FdsPristineSides[FDS_MAX_SIDES];
// Each side XOR its pristine copy, kept up to date with every disk write: the "DDT"
// state entries point here.
extern uint8_t *FdsSideDiffs[FDS_MAX_SIDES];
extern uint32_t fdsSideCount;                // 1-8
extern uint8_t fdsSelectedSide;              // side for the next insertion ("SELD")
extern uint8_t fdsInsertedSide;              // side in the drive, FDS_NO_SIDE none ("INDI")
extern int32_t fdsDiskPosition;              // byte on the inserted side, 0-65499 ("DPTR")
extern int32_t fdsTransferTimer;             // CPU cycles to the next byte IRQ ("DSIR")
extern uint8_t fdsWriteSkip;                 // $4024 writes still ignored ("WSKI")
extern uint8_t fdsDiskWritten;               // written since the image was loaded ("DSKW")
extern uint8_t FdsRegisters[6];              // last values written to $4020-$4025 ("FREG")
extern int32_t fdsIrqLatch;                  // timer reload, 16 bits ("IQL1")
extern int32_t fdsIrqCounter;                // timer counter ("IRQC")
extern uint8_t fdsIrqControl;                // bit 0 repeat, bit 1 enabled ("IRQA")
// The last byte read from the disk: what $4031 returns with the drive empty ("FDLB").
extern uint8_t fdsDataLatch;
extern uint8_t FdsBios[8192];

// ---- Loader and game events --------------------------------------------------------------

// 1 when the file was taken as a disk image; 0 when it is not one (no message) or when
// it could not be loaded (reported: no BIOS, a damaged written-back disk, no memory).
int Fds_Load(const char *path, GameFile *file);
// The GameEventHook of Disk System games: power builds the adapter and inserts disk 0
// side A; close writes the disk back when it was written, then frees the sides.
void Fds_GameEvent(int event);
// Reads an image (either form) from the file's current position into new side buffers
// (zero-filled where the file supplies less), sets fdsSideCount and the MD5 of all sides
// in loadedGame. 1, or 0 when the file is no disk image or memory runs out (nothing is
// left allocated then). What is cut short, too long or out of range is said in the log.
int Fds_ReadImage(GameFile *file);
// Releases the buffers of FdsSides and nulls them (the pristine copies and differences
// stay).
void Fds_FreeSides(void);

// ---- Console commands (24 and 26) --------------------------------------------------------

// Ejects the inserted side, or inserts the selected one; says which on screen.
void Fds_ToggleDisk(void);
// With the drive empty: selects the next side (wrapping).
void Fds_SelectNextSide(void);

// ---- Hooks -------------------------------------------------------------------------------

// CpuCycleHook: the timer and the byte transfer.
void Fds_CpuHook(int32_t cycles);
// StateRestoreHook: mirroring from $4025, the sides back from their differences (states
// of version 9809 and below hold the sides themselves), every loaded position, side
// number and register brought into range.
void Fds_AfterStateLoad(int version);
// Pre-save hook: refreshes FdsSideDiffs from the sides (the sides themselves are never
// touched by a save, so a failed save cannot leave them scrambled).
void Fds_DiffSides(void);

// ---- Bus handlers ------------------------------------------------------------------------

void Fds_WriteRegister(uint32_t address, uint8_t v);   // $4020-$4025
uint8_t Fds_ReadStatus(uint32_t address);              // $4030
uint8_t Fds_ReadData(uint32_t address);                // $4031
uint8_t Fds_ReadDriveStatus(uint32_t address);         // $4032
uint8_t Fds_ReadExtPort(uint32_t address);             // $4033
uint8_t Fds_ReadRam(uint32_t address);                 // $6000-$DFFF
void Fds_WriteRam(uint32_t address, uint8_t v);        // $6000-$DFFF
uint8_t Fds_ReadBios(uint32_t address);                // $E000-$FFFF
