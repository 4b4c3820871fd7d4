#pragma once
// The NSF player: a music file's code run as a music box. The file's data is mapped into
// $8000-$FFFF (in 4 KiB banks when the file asks for it), the picture unit is cut off
// from the processor, and a 54-byte routine of the player's own at $3800 calls the
// file's INIT when a song starts and its PLAY once per frame. One expansion sound chip
// can join. The screen shows the sound as a line or a circle, the file's texts and the
// song number; the pad selects the song.
//
// The player's registers (read by its routine): $3FF0 song-start request (cleared by
// the read), $3FF1 resets the machine and returns song - 1, $3FF3 the PAL flag; writes to
// $3FF3 (idle loop reached), $3FF4 (PLAY called) and $3FF5 (PLAY returned). Bank
// registers at $5FF8-$5FFF ($8000-$F000), with the Disk System chip also $5FF6-$5FF7
// ($6000, $7000).

#include <cstdint>

struct GameFile;

constexpr int NSF_HEADER_SIZE = 128;
constexpr int NSF_DRIVER_SIZE = 54;          // $3800-$3835
constexpr uint32_t NSF_PAGE_SIZE = 4096;

// Header offsets and the expansion-chip bits of byte 123.
constexpr int NSF_SONG_COUNT = 6;
constexpr int NSF_START_SONG = 7;
constexpr int NSF_LOAD_ADDRESS = 8;
constexpr int NSF_INIT_ADDRESS = 10;
constexpr int NSF_PLAY_ADDRESS = 12;
constexpr int NSF_NAME = 14;
constexpr int NSF_ARTIST = 46;
constexpr int NSF_COPYRIGHT = 78;
constexpr int NSF_INITIAL_BANKS = 112;
constexpr int NSF_VIDEO_SYSTEM = 122;
constexpr int NSF_CHIPS = 123;
constexpr uint8_t NSF_CHIP_VRC6 = 0x01;
constexpr uint8_t NSF_CHIP_VRC7 = 0x02;
constexpr uint8_t NSF_CHIP_FDS = 0x04;
constexpr uint8_t NSF_CHIP_MMC5 = 0x08;
constexpr uint8_t NSF_CHIP_N163 = 0x10;
constexpr uint8_t NSF_CHIP_FME7 = 0x20;

// ---- Player state ------------------------------------------------------------------------

// The header as loaded: the texts end at their byte 31, byte 123 keeps only the chosen
// chip's bit, bytes 6-7 are brought into range (see Nsf_Load).
extern uint8_t NsfHeader[NSF_HEADER_SIZE];
// nsfPageMask + 1 pages of 4 KiB: the data at offset (load address & $FFF), zeros
// elsewhere. Null while no NSF is loaded.
extern uint8_t *nsfData;
extern int32_t nsfPageMask;                  // page count - 1 (a power of two - 1)
extern int32_t nsfDataLength;                // file size - 128
extern int32_t nsfBanked;                    // any initial bank byte is not 0
// 8 KiB at $6000-$7FFF, or 40 KiB at $6000-$FFFF with the Disk System chip (its program
// RAM holds the music code).
extern uint8_t *nsfRam;
extern int32_t nsfSong;                      // current song, 1-based
extern uint8_t nsfSongReload;                // $FF: (re)start nsfSong at the next NMI
extern int32_t nsfDriverFlags;               // bit 0 idle loop reached, bit 1 PLAY returned
extern int32_t nsfPowerPending;              // until the RESET vector's high byte is read
extern uint8_t nsfPrevButtons;
extern int32_t nsfVisualMode;                // 0 wave line, 1 circle, 2 rotating line
extern double nsfRotation;                   // of visualisation 2, radians
extern int32_t nsfShowScreen;                // draw the screen and take the song keys
// The player's routine, with the file's INIT and PLAY addresses patched in.
extern uint8_t NsfDriverCode[NSF_DRIVER_SIZE];

// ---- Loader and game events --------------------------------------------------------------

// 1 when the file was taken. 0 when it is no NSF file (no message) or cannot be played
// (said in the log: a header cut short, "Invalid load address." in an error box, no
// memory).
int Nsf_Load(const char *path, GameFile *file);
// Reset and power build the machine (Nsf_Power); close frees the data and the RAM.
void Nsf_GameEvent(int event);
void Nsf_Power(void);

// From the frame loop at the start of vertical blank for NSF games, in place of the NMI:
// an NMI when the routine is idle with a song start pending, or PLAY returned in time.
void Nsf_FrameNmi(void);
// From the overlay step of every frame of an NSF game: the player screen and the song
// keys (while nsfShowScreen is set and a file is loaded).
void Nsf_DrawScreen(uint8_t *frame);
void Nsf_SetVisualization(int on);
// nsfSong += delta within 1 .. song count, and a song start requested; the new song.
int Nsf_ChangeSong(int delta);
// The three texts into buffers of size bytes each (cut to fit, always terminated); the
// song count.
int Nsf_GetInfo(char *name, char *artist, char *copyright, int size);

// ---- Bus handlers ------------------------------------------------------------------------

uint8_t Nsf_ReadDriver(uint32_t address);              // $3800-$3835
uint8_t Nsf_ReadControl(uint32_t address);             // $3FF0-$3FFF
void Nsf_WriteControl(uint32_t address, uint8_t v);    // $3FF0-$3FFF, $5FF6-$5FFF
uint8_t Nsf_ReadVectors(uint32_t address);             // $FFFA-$FFFD
