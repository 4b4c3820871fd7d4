#pragma once
// File naming: one routine builds the name of every file the core reads or writes for
// the loaded game (states, snapshots, battery RAM, cheats, palettes, movies, the IPS
// patch, the Disk System files) from the base directory, five optional override
// directories and the loaded game's path split into directory, base name and
// extension. "/" is the separator of every name built here; a name that would not fit
// its 2048-byte buffer is refused with a report, never cut.
//
// Also here: printf into a new buffer, the power-of-two rounding of the loaders, and a
// directory listing by glob pattern that stands in for a wildcard file finder.

#include <cstdint>

constexpr int PATHS_BUFFER_SIZE = 2048;        // every text here: at most 2047 characters

enum PathKind : int {
    PATH_NONE = 0,
    PATH_STATE = 1,             // n: slot 0-9
    PATH_SNAPSHOT = 2,          // n: picture number, ext: "png"
    PATH_BATTERY = 3,           // ext: "sav"
    PATH_CHEATS = 4,
    PATH_DISK_BIOS = 5,
    PATH_GAME_PALETTE = 6,
    PATH_GENIE_ROM = 7,
    PATH_IPS = 8,               // beside the game, named after the whole file name
    PATH_DISK_SAVE = 9,
    PATH_MOVIE = 10,            // n: slot, or < 0 for the movie without a number
    PATH_NET_TEMP = 11,         // no fixed name any more: gives null, use tmpfile()
    PATH_MOVIE_GLOB = 12,       // glob patterns for Paths_ListMatches
    PATH_STATE_GLOB = 13,
    PATH_BASE_MOVIE_GLOB = 14,
};

enum DirOverrideSlot : int {
    DIR_OVERRIDE_STATES = 0,    // states; default baseDir/qxs
    DIR_OVERRIDE_SNAPS = 1,     // snapshots; default baseDir/snaps
    DIR_OVERRIDE_NONVOL = 2,    // battery RAM, Disk System saves; default baseDir/sav
    DIR_OVERRIDE_CHEATS = 3,    // cheats; default baseDir/cheats
    DIR_OVERRIDE_MISC = 4,      // palettes (default baseDir/gameinfo), movies (baseDir/qxs)
    DIR_OVERRIDE_COUNT = 5,
};

// The program's folder unless the settings name another.
extern char baseDir[PATHS_BUFFER_SIZE];
// Null: the default sub-directory of baseDir. Not copied: the caller keeps the texts
// alive while they are set.
extern const char *OverrideDirs[DIR_OVERRIDE_COUNT];
// The loaded game's path, split by Paths_SplitGamePath. gameBaseName is also the ROM
// name movies record. gameExtension keeps its dot (".nes") or is empty.
extern char gameDir[PATHS_BUFFER_SIZE];
extern char gameBaseName[PATHS_BUFFER_SIZE];
extern char gameExtension[PATHS_BUFFER_SIZE];

// Screenshot names carry the game name while non-zero (the core setting of
// Core_SetSnapshotNaming, which stores it here).
extern int pathsSnapshotNaming;

// Copies dir (at most 2047 characters). Returns 1, or 0 with a report when it is longer;
// baseDir then stays as it was.
int Paths_SetBaseDir(const char *dir);
// Stores the pointer (null: use the default). When a game is loaded, slot 0 rescans the
// state slots and slot 4 the movie slots.
void Paths_SetOverrideDir(int slot, const char *dir);
// Splits a game path at the later of its last "\" and "/" (no separator: directory
// ".") and at the last dot, when that lies after the name's first character. Returns 1,
// or 0 with a report when the path is longer than 2047 characters; the three parts are
// then empty.
int Paths_SplitGamePath(const char *path);

// The file name of one kind (see PathKind); a new Mem_Alloc'd text the caller releases
// with Mem_Free, or null for an unknown kind or a name longer than 2047 characters (the
// latter reported). The glob kinds escape the glob characters of gameBaseName.
char *Paths_Make(int kind, int n, const char *ext);
// PATH_STATE: the state directory, PATH_MOVIE: the movie directory; null for other kinds.
char *Paths_GetDir(int kind);
// PATH_MOVIE only: fileName inside the movie directory.
char *Paths_MovieDirFile(int kind, const char *fileName);

// Calls found for every directory entry whose name matches the last component of
// pattern (fnmatch, case-blind as the wildcard finder was), in the directory that
// pattern's earlier components name literally. Returns the number of matches, or -1
// when the directory cannot be read.
int Paths_ListMatches(const char *pattern, void (*found)(const char *path, void *context),
                      void *context);

// Formats into a new 2048-byte buffer (at most 2047 characters, always terminated) and
// stores its address in *text, or null when the allocation fails. Returns the length the
// whole result would have (more than 2047: it was cut), or -1 on failure.
int Str_AllocPrintf(char **text, const char *format, ...) __attribute__((format(printf, 2, 3)));

// The smallest power of two not below value; 0 gives 0; defined up to 0x80000000.
uint32_t Math_RoundUpPow2(uint32_t value);
