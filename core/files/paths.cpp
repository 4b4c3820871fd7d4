/*
 * Builds the core's file names from shared global texts: baseDir, the override directories and the
 * three parts of the loaded game's path. Paths_SetBaseDir and Paths_SplitGamePath fill those texts
 * and must run before the names that use them are asked for. Paths_Make then picks a layout by
 * kind and formats it through Paths_Format, which allocates the result or refuses it. The glob
 * kinds produce patterns whose directory part is literal, which is how Paths_ListMatches reads
 * them.
 */
#include "core/files/paths.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fnmatch.h>
#include <string>
#include <vector>

#include "core/files/bytes.h"
#include "core/driver.h"
#include "core/movie.h"
#include "core/state_slots.h"

// Empty until Paths_SetBaseDir runs; a name built from it before then starts at the root, as in
// "/sav/game.sav".
char baseDir[PATHS_BUFFER_SIZE];
const char *OverrideDirs[DIR_OVERRIDE_COUNT];
char gameDir[PATHS_BUFFER_SIZE];
char gameBaseName[PATHS_BUFFER_SIZE];
char gameExtension[PATHS_BUFFER_SIZE];
int pathsSnapshotNaming;

// One byte of each buffer is kept for the terminator.
static const int PATHS_MAX_LENGTH = PATHS_BUFFER_SIZE - 1;

int Paths_SetBaseDir(const char *dir)
{
    if (!dir)
        dir = "";
    size_t length = std::strlen(dir);
    if (length > (size_t)PATHS_MAX_LENGTH) {
        Core_Error("The base directory is longer than %d characters.", PATHS_MAX_LENGTH);
        return 0;
    }
    // Copied only after the length check, so a refused directory leaves the old one whole; the
    // extra byte is the terminator.
    std::memcpy(baseDir, dir, length + 1);
    return 1;
}

void Paths_SetOverrideDir(int slot, const char *dir)
{
    if (slot < 0 || slot >= DIR_OVERRIDE_COUNT)
        return;
    // Stored before the rescans below, so names built from here on already use the new directory.
    OverrideDirs[slot] = dir;
    // The slot flags tell which of the game's state and movie files exist: they follow
    // the directory.
    if (!loadedGame)
        return;
    if (slot == DIR_OVERRIDE_STATES)
        State_ScanSlots();
    else if (slot == DIR_OVERRIDE_MISC)
        Movie_ScanSlots();
}

int Paths_SplitGamePath(const char *path)
{
    // Cleared before any check, so a failed split never leaves parts of the previous game behind.
    gameDir[0] = gameBaseName[0] = gameExtension[0] = 0;
    if (!path)
        return 0;
    size_t length = std::strlen(path);
    if (length > (size_t)PATHS_MAX_LENGTH) {
        Core_Error("The file name is longer than %d characters.", PATHS_MAX_LENGTH);
        return 0;
    }
    const char *backslash = std::strrchr(path, '\\');
    const char *slash = std::strrchr(path, '/');
    // Both separators count, whatever the platform: "C:\roms/game.nes" splits at the "/".
    const char *separator = backslash > slash ? backslash : slash;
    const char *name = path;
    if (separator) {
        // The separator is not copied. "/game.nes" therefore leaves gameDir empty, and PATH_IPS
        // puts the slash back: "/game.nes.ips".
        std::memcpy(gameDir, path, (size_t)(separator - path));
        gameDir[separator - path] = 0;
        name = separator + 1;
    } else {
        std::strcpy(gameDir, ".");
    }
    // The last dot of the whole path; one inside the directory, or a leading dot of the
    // name (".nes"), leaves the name without an extension.
    const char *dot = std::strrchr(path, '.');
    // "roms/a.b.nes" gives "a.b" and ".nes"; "v1.2/game" has its last dot before the name and
    // gives "game" with no extension. No part can overflow, since each is at most as long as the
    // checked path.
    if (dot && dot > name) {
        std::memcpy(gameBaseName, name, (size_t)(dot - name));
        gameBaseName[dot - name] = 0;
        std::strcpy(gameExtension, dot);
    } else {
        std::strcpy(gameBaseName, name);
    }
    return 1;
}

// Unlike Paths_Format, this keeps a text that was cut, so the caller has to compare the result
// with the buffer size.
int Str_AllocPrintf(char **text, const char *format, ...)
{
    *text = (char *)Mem_Alloc(PATHS_BUFFER_SIZE);
    if (!*text)
        return -1;
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(*text, PATHS_BUFFER_SIZE, format, args);
    va_end(args);
    // The buffer stays allocated here and holds an empty text, so the caller still has to release
    // it although the result is -1.
    if (length < 0) {
        (*text)[0] = 0;
        return -1;
    }
    return length;
}

// Formats a file name; an over-long one is refused with a report instead of being cut,
// so that no file of another name is ever read or written in its place.
static char *Paths_Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
static char *Paths_Format(const char *format, ...)
{
    char *text = (char *)Mem_Alloc(PATHS_BUFFER_SIZE);
    if (!text)
        return nullptr;
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(text, PATHS_BUFFER_SIZE, format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have, so 2047 still fits with its
    // terminator and 2048 does not.
    if (length < 0 || length > PATHS_MAX_LENGTH) {
        Core_Error("The file name \"%.64s...\" is longer than %d characters.", text,
                   PATHS_MAX_LENGTH);
        // Released only after the report, which quotes the text's first 64 characters.
        Mem_Free(text);
        return nullptr;
    }
    return text;
}

// gameBaseName with the glob characters escaped, so that a game named "a[1]" matches
// only its own files.
static std::string Paths_EscapedBaseName(void)
{
    std::string escaped;
    for (const char *c = gameBaseName; *c; c++) {
        // The backslash is escaped too, because fnmatch is called without FNM_NOESCAPE and reads
        // it as an escape: "a[1]" becomes "a\[1\]".
        if (*c == '[' || *c == ']' || *c == '*' || *c == '?' || *c == '\\')
            escaped += '\\';
        escaped += *c;
    }
    return escaped;
}

// The slot is not range-checked; callers pass the DIR_OVERRIDE constants.
static const char *Paths_Override(int slot)
{
    return OverrideDirs[slot];
}

// An override directory replaces baseDir together with its sub-directory: slot 3 of "game" is
// "<baseDir>/qxs/game.qx3" by default and "<override>/game.qx3" otherwise. n and ext matter only
// to the kinds that format them.
char *Paths_Make(int kind, int n, const char *ext)
{
    if (!ext)
        ext = "";
    const char *name = gameBaseName;
    const char *dir;
    switch (kind) {
    case PATH_STATE:
        if ((dir = Paths_Override(DIR_OVERRIDE_STATES)))
            return Paths_Format("%s/%s.qx%d", dir, name, n);
        return Paths_Format("%s/qxs/%s.qx%d", baseDir, name, n);
    case PATH_SNAPSHOT:
        // Without the game name, all games share one series of picture numbers in the directory.
        if (pathsSnapshotNaming) {
            if ((dir = Paths_Override(DIR_OVERRIDE_SNAPS)))
                return Paths_Format("%s/%s-%d.%s", dir, name, n, ext);
            return Paths_Format("%s/snaps/%s-%d.%s", baseDir, name, n, ext);
        }
        if ((dir = Paths_Override(DIR_OVERRIDE_SNAPS)))
            return Paths_Format("%s/%d.%s", dir, n, ext);
        return Paths_Format("%s/snaps/%d.%s", baseDir, n, ext);
    case PATH_BATTERY:
        if ((dir = Paths_Override(DIR_OVERRIDE_NONVOL)))
            return Paths_Format("%s/%s.%s", dir, name, ext);
        return Paths_Format("%s/sav/%s.%s", baseDir, name, ext);
    case PATH_CHEATS:
        if ((dir = Paths_Override(DIR_OVERRIDE_CHEATS)))
            return Paths_Format("%s/%s.cht", dir, name);
        return Paths_Format("%s/cheats/%s.cht", baseDir, name);
    case PATH_DISK_BIOS:
        return Paths_Format("%s/disksys.rom", baseDir);
    case PATH_GAME_PALETTE:
        if ((dir = Paths_Override(DIR_OVERRIDE_MISC)))
            return Paths_Format("%s/%s.pal", dir, name);
        return Paths_Format("%s/gameinfo/%s.pal", baseDir, name);
    case PATH_GENIE_ROM:
        return Paths_Format("%s/gg.rom", baseDir);
    case PATH_IPS:
        // Beside the game, named after the whole file name: game.nes.ips.
        return Paths_Format("%s/%s%s.ips", gameDir, name, gameExtension);
    case PATH_DISK_SAVE:
        if ((dir = Paths_Override(DIR_OVERRIDE_NONVOL)))
            return Paths_Format("%s/%s.fds", dir, name);
        return Paths_Format("%s/sav/%s.fds", baseDir, name);
    case PATH_MOVIE:
        // Slot 2 gives "game.2.qxm", a negative n "game.qxm".
        if (n >= 0) {
            if ((dir = Paths_Override(DIR_OVERRIDE_MISC)))
                return Paths_Format("%s/%s.%d.qxm", dir, name, n);
            return Paths_Format("%s/qxs/%s.%d.qxm", baseDir, name, n);
        }
        if ((dir = Paths_Override(DIR_OVERRIDE_MISC)))
            return Paths_Format("%s/%s.qxm", dir, name);
        return Paths_Format("%s/qxs/%s.qxm", baseDir, name);
    case PATH_NET_TEMP:
        // A fixed temporary name was shared by the state undo and network play; both
        // take their own tmpfile() streams instead.
        return nullptr;
    case PATH_MOVIE_GLOB:
        if ((dir = Paths_Override(DIR_OVERRIDE_MISC)))
            return Paths_Format("%s/*.qxm", dir);
        return Paths_Format("%s/qxs/*.qxm", baseDir);
    case PATH_STATE_GLOB: {
        // Only the game name is escaped; the "*" and "?" in the format must stay wildcards. The
        // directory needs no escaping because Paths_ListMatches never matches it as a pattern.
        std::string escaped = Paths_EscapedBaseName();
        if ((dir = Paths_Override(DIR_OVERRIDE_STATES)))
            return Paths_Format("%s/%s*.qx?", dir, escaped.c_str());
        return Paths_Format("%s/qxs/%s*.qx?", baseDir, escaped.c_str());
    }
    case PATH_BASE_MOVIE_GLOB:
        return Paths_Format("%s/*.qxm", baseDir);
    default:
        return nullptr;
    }
}

char *Paths_GetDir(int kind)
{
    const char *dir;
    if (kind == PATH_STATE) {
        if ((dir = Paths_Override(DIR_OVERRIDE_STATES)))
            return Paths_Format("%s", dir);
        return Paths_Format("%s/qxs", baseDir);
    }
    if (kind == PATH_MOVIE) {
        if ((dir = Paths_Override(DIR_OVERRIDE_MISC)))
            return Paths_Format("%s", dir);
        return Paths_Format("%s/qxs", baseDir);
    }
    return nullptr;
}

char *Paths_MovieDirFile(int kind, const char *fileName)
{
    if (kind != PATH_MOVIE || !fileName)
        return nullptr;
    const char *dir;
    if ((dir = Paths_Override(DIR_OVERRIDE_MISC)))
        return Paths_Format("%s/%s", dir, fileName);
    return Paths_Format("%s/qxs/%s", baseDir, fileName);
}

int Paths_ListMatches(const char *pattern, void (*found)(const char *path, void *context),
                      void *context)
{
    if (!pattern)
        return -1;
    const char *slash = std::strrchr(pattern, '/');
    // The directory is taken literally; only the last component is a pattern.
    std::string dir(".");
    // The prefix keeps the slash that dir lacks, so an entry name can be appended to it directly.
    std::string prefix("./");
    if (slash) {
        dir.assign(pattern, (size_t)(slash - pattern));
        prefix.assign(pattern, (size_t)(slash - pattern) + 1);
        if (slash == pattern)
            dir.push_back('/');
    }
    const char *glob = slash ? slash + 1 : pattern;
    DIR *listing = opendir(dir.c_str());
    if (!listing)
        return -1;
    std::vector<std::string> names;
    while (struct dirent *entry = readdir(listing)) {
        // A pattern of "*" would match these two entries as well.
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if (fnmatch(glob, entry->d_name, FNM_CASEFOLD) == 0)
            names.emplace_back(entry->d_name);
    }
    closedir(listing);
    // readdir promises no order. The sort compares bytes, so "game10" comes before "game2".
    std::sort(names.begin(), names.end());
    // The directory is already closed and the names collected, so found may create or delete files
    // there. The path it receives is a temporary and must be copied if it is kept. A null found
    // just counts.
    if (found) {
        for (const std::string &name : names)
            found((prefix + name).c_str(), context);
    }
    return (int)names.size();
}

uint32_t Math_RoundUpPow2(uint32_t value)
{
    // The highest set bit decides: 5 has bit 2 as its highest and gives 8, while 4 equals its own
    // power and stays 4. Above 0x80000000 the doubled power no longer fits and the result is 0.
    for (int bit = 31; bit >= 0; bit--) {
        uint32_t power = 1u << bit;
        if (value & power)
            return value == power ? power : power << 1;
    }
    return 0;
}
