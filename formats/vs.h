#pragma once
// The VS UniSystem arcade variant: identification of the known VS games by the first
// half of their MD5, DIP switches, coins, the controller swap, the copy protection and
// the games' picture-unit quirks.

#include <cstdint>

#include "core/state.h"

// VsGameEntry flags.
constexpr uint8_t VS_FLAG_LIGHT_GUN = 0x01;           // Zapper on port 1, nothing on port 2
constexpr uint8_t VS_FLAG_SWAP_CONTROLLERS = 0x02;    // pads 1 and 2 exchanged (not Select/Start)
constexpr uint8_t VS_FLAG_DIP_DEFAULT = 0x10;         // the switches start at dipDefault

struct VsGameEntry {
    const char *title;                       // null ends the table
    uint64_t key;                            // MD5 bytes 0-7 read big-endian
    int32_t mapper;
    uint8_t mirroring;                       // 0 horizontal, 1 vertical, 2 four-screen
    int32_t ppuType;                         // 0-4 palette, 5 ordinary, 6-9 swapped $2000/$2001
                                             // (7-9 also fixed $2002 low bits)
    uint8_t flags;                           // VS_FLAG_
    uint8_t dipDefault;
};
extern const VsGameEntry VsGameTable[];

// The VS state items ("vsdp", "vscn", "vsin", "vsxv"), added by the loaders as a nested
// table for VS games.
extern StateEntry VsStateTable[];

// Called by the iNES loader with the MD5 key of bytes 0-7 as two 32-bit halves; on a
// match replaces the mapper number and the mirroring, chooses the palette and the input
// devices and makes the game a VS game. Without a match nothing changes.
void Vs_IdentifyGame(uint32_t keyLow, uint32_t keyHigh, int32_t *mapper, uint8_t *mirroring);
// At every power-on of a VS game, after the power event: the protection and picture-unit
// handlers go over the board's and the picture unit's.
void Vs_Power(void);
// Every frame, from the input step, for games whose row swaps the controllers.
void Vs_SwapControllers(uint8_t *pad1, uint8_t *pad2);
// Every frame, from the overlay step: the eight switches while vsShowDips is set.
void Vs_DrawDips(uint8_t *frameBuffer);
// Console commands 8-15 (switch n) and 7 (coin).
void Vs_ToggleDipSwitch(int n);
void Vs_InsertCoin(void);
void Vs_ToggleDipDisplay(void);
// Sets switch n to v through the console command, so movies and network play carry it.
void Vs_SetDipSwitch(int n, int v);
uint8_t Vs_ReadDipSwitches(void);

extern uint8_t vsDipSwitches;                // bit n = switch n
extern uint8_t vsCoinTimer;                  // frames the coin line stays active
extern uint8_t vsProtectionIndex;            // read position in the protection table
extern int32_t vsShowDips;
extern uint8_t vsXeviousFlag;                // "Super Xevious" protection toggle
extern const uint8_t *vsProtectionTable;     // 32 bytes read at $5E01, or null
extern int32_t vsPpuType;
extern const VsGameEntry *vsEntry;           // the matched row

// Tests only: when non-zero, the next Vs_IdentifyGame takes this key instead of the
// image's, so a small fixture can stand for a table row.
extern uint64_t vsTestKey;
