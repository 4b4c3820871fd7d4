// The movie dialogs "Replay input" and "Record input", and the three movie commands of
// the front end.
#include "frontend/dialogs/movie_dialogs.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/driver.h"
#include "core/files/bytes.h"
#include "core/files/md5.h"
#include "core/files/paths.h"
#include "core/movie.h"
#include "core/movie_info.h"
#include "core/state_slots.h"
#include "frontend/app.h"
#include "frontend/msglog.h"
#include "frontend/sound.h"
#include "frontend/window.h"
#include "platform/plat_sys.h"
#include "platform/plat_ui.h"

int32_t replayReadOnly;

static const char BROWSE_ENTRY[] = "Browse...";

// clang-format off
static const PlatControl ReplayDlgControls[] = {
    // kind            id                       text                 x    y    w    h  style
    { PLAT_CTL_STATIC, 0,                       "File:",              8,  11,  40,  20, 0 },
    { PLAT_CTL_COMBO,  REPLAYDLG_FILE,          "",                  56,   8, 356, 200, 0 },
    { PLAT_CTL_CHECK,  REPLAYDLG_READ_ONLY,     "Open Read-Only",    56,  38, 200,  20, 0 },
    { PLAT_CTL_STATIC, 0,                       "Length:",            8,  68, 120,  20, 0 },
    { PLAT_CTL_STATIC, REPLAYDLG_LENGTH,        "",                 136,  68, 276,  20, 0 },
    { PLAT_CTL_STATIC, 0,                       "Frames:",            8,  90, 120,  20, 0 },
    { PLAT_CTL_STATIC, REPLAYDLG_FRAMES,        "",                 136,  90, 276,  20, 0 },
    { PLAT_CTL_STATIC, 0,                       "Undo Count:",        8, 112, 120,  20, 0 },
    { PLAT_CTL_STATIC, REPLAYDLG_UNDO_COUNT,    "",                 136, 112, 276,  20, 0 },
    { PLAT_CTL_STATIC, 0,                       "Author Info:",       8, 134, 120,  20, 0 },
    { PLAT_CTL_STATIC, REPLAYDLG_AUTHOR,        "",                 136, 134, 276,  20, 0 },
    { PLAT_CTL_STATIC, 0,                       "ROM Used:",          8, 156, 120,  20, 0 },
    { PLAT_CTL_STATIC, REPLAYDLG_ROM_USED,      "",                 136, 156, 276,  20, 0 },
    { PLAT_CTL_STATIC, 0,                       "ROM Checksum:",      8, 178, 120,  20, 0 },
    { PLAT_CTL_STATIC, REPLAYDLG_ROM_SUM,       "",                 136, 178, 276,  20, 0 },
    { PLAT_CTL_STATIC, 0,                       "Recorded From:",     8, 200, 120,  20, 0 },
    { PLAT_CTL_STATIC, REPLAYDLG_RECORDED_FROM, "",                 136, 200, 276,  20, 0 },
    { PLAT_CTL_STATIC, 0,                       "Emulator Used:",     8, 222, 120,  20, 0 },
    { PLAT_CTL_STATIC, REPLAYDLG_EMULATOR,      "",                 136, 222, 276,  20, 0 },
    { PLAT_CTL_STATIC, 0,                       "Current ROM Sum:",   8, 244, 120,  20, 0 },
    { PLAT_CTL_STATIC, REPLAYDLG_CURRENT_SUM,   "",                 136, 244, 276,  20, 0 },
    { PLAT_CTL_BUTTON, MOVIEDLG_OK,             "OK",               236, 278,  84,  26,
      PLAT_CS_DEFAULT },
    { PLAT_CTL_BUTTON, MOVIEDLG_CANCEL,         "Cancel",           328, 278,  84,  26, 0 },
};

static const PlatControl RecordDlgControls[] = {
    // kind            id                 text            x    y    w    h  style
    { PLAT_CTL_STATIC, 0,                 "File:",        8,  11,  88,  20, 0 },
    { PLAT_CTL_EDIT,   RECORDDLG_FILE,    "",           100,   8, 272,  22, 0 },
    { PLAT_CTL_BUTTON, RECORDDLG_BROWSE,  "...",        378,   8,  34,  22, 0 },
    { PLAT_CTL_STATIC, 0,                 "Author Info:", 8,  41,  88,  20, 0 },
    { PLAT_CTL_EDIT,   RECORDDLG_AUTHOR,  "",           100,  38, 312,  22, 0 },
    { PLAT_CTL_STATIC, 0,                 "Record From:", 8,  71,  88,  20, 0 },
    { PLAT_CTL_COMBO,  RECORDDLG_FROM,    "",           100,  68, 312, 200, 0 },
    { PLAT_CTL_BUTTON, MOVIEDLG_OK,       "OK",         236, 104,  84,  26, PLAT_CS_DEFAULT },
    { PLAT_CTL_BUTTON, MOVIEDLG_CANCEL,   "Cancel",     328, 104,  84,  26, 0 },
};
// clang-format on

const PlatDlgTemplate ReplayDlgTemplate = {
    "IDD_REPLAYINP", "Replay input", ReplayDlgControls,
    (int)(sizeof ReplayDlgControls / sizeof ReplayDlgControls[0]), 420, 312,
};

const PlatDlgTemplate RecordDlgTemplate = {
    "IDD_RECORDINP", "Record input", RecordDlgControls,
    (int)(sizeof RecordDlgControls / sizeof RecordDlgControls[0]), 420, 138,
};

// ---- Small helpers -------------------------------------------------------------------------

// Takes over a Mem_Alloc'd text of the naming layer (null gives "").
static std::string MovieDlg_Take(char *text)
{
    std::string result = text ? text : "";
    Mem_Free(text);
    return result;
}

static const char *MovieDlg_FileName(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

static std::string MovieDlg_Join(const char *directory, const char *name)
{
    std::string joined = directory;
    if (joined.empty() || joined.back() != '/')
        joined += '/';
    return joined + name;
}

static bool MovieDlg_IsZeroDigest(const uint8_t digest[16])
{
    for (int i = 0; i < 16; i++)
        if (digest[i])
            return false;
    return true;
}

// The digest text of the loaded game (Md5_ToHex's buffer is overwritten by every call).
static std::string MovieDlg_GameSum(void)
{
    return loadedGame ? Md5_ToHex(loadedGame->romMd5) : "";
}

// The byte length of the UTF-8 sequence a lead byte starts, 0 for a byte that starts none.
static int MovieDlg_Utf8Length(uint8_t lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

static bool MovieDlg_IsUtf8(const char *text)
{
    for (const uint8_t *p = (const uint8_t *)text; *p;) {
        int length = MovieDlg_Utf8Length(*p);
        if (!length)
            return false;
        for (int i = 1; i < length; i++)
            if ((p[i] & 0xC0) != 0x80)
                return false;
        p += length;
    }
    return true;
}

// The author as the system's wide field held it: at most units - 1 UTF-16 units (a
// character beyond the basic plane takes two), cut before a character that does not fit.
static std::string MovieDlg_CutToUnits(const std::string &text, int units)
{
    size_t at = 0;
    int used = 0;
    while (at < text.size()) {
        int length = MovieDlg_Utf8Length((uint8_t)text[at]);
        if (!length || at + (size_t)length > text.size())
            length = 1;                      // a stray byte: one unit, passed on as it is
        int need = length == 4 ? 2 : 1;
        if (used + need > units - 1)
            break;
        used += need;
        at += (size_t)length;
    }
    return text.substr(0, at);
}

// Playing a movie, or recording one from power-on, loads the game afresh: the window
// follows the new record.
static void MovieDlg_FollowReload(void)
{
    if (currentGame != loadedGame) {
        currentGame = loadedGame;
        MainWindow_UpdateTitle();
    }
}

// ---- Replay input --------------------------------------------------------------------------

std::string ReplayDlg_MakeRelativePath(const char *path, const char *baseDirectory)
{
    if (!path)
        return "";
    if (!baseDirectory)
        return path;
    // Both texts are walked together; a "/", a "." or the end stands for a separator, and
    // the base directory's separators match only separators of the path.
    size_t last = 0;
    for (size_t i = 0;; i++) {
        char p = path[i], b = baseDirectory[i];
        bool pathSeparator = p == 0 || p == '/' || p == '.';
        bool baseSeparator = b == 0 || b == '/' || b == '.';
        if (baseSeparator) {
            if (!pathSeparator)
                return path;
            last = i + 1;
        } else if (pathSeparator ||
                   std::tolower((unsigned char)p) != std::tolower((unsigned char)b)) {
            return path;
        }
        if (p == 0 || b == 0)
            break;
    }
    if (last >= std::strlen(path))
        return path;
    // The case-blind walk, and a dot taken for a separator, can cut a path that lies
    // elsewhere ("tolvane.d/qxs" beside the base "tolvane"): such a form would open
    // another file, so the path stays whole.
    const char *relative = path + last;
    if (MovieDlg_Join(baseDirectory, relative) != path)
        return path;
    return relative;
}

std::string ReplayDlg_GetSelectedPath(PlatDlg *dlg)
{
    int selection = PlatList_GetSel(dlg, REPLAYDLG_FILE);
    int count = PlatList_Count(dlg, REPLAYDLG_FILE);
    if (selection < 0 || selection >= count - 1)      // none, or "Browse..." (the last)
        return "";
    const char *entry = PlatList_GetText(dlg, REPLAYDLG_FILE, selection);
    if (std::strlen(entry) >= (size_t)MOVIEDLG_PATH_MAX || !entry[0])
        return "";
    if (entry[0] == '/')
        return entry;
    // Entries are shown relative to the base directory; they are read back against it
    // by joining the texts, never by moving the process's working directory, which would
    // change what every other relative path (recent files, the command line's game) names.
    return MovieDlg_Join(baseDir, entry);
}

static std::string ReplayDlg_Length(uint32_t frames, bool pal)
{
    uint64_t t = (uint64_t)frames + (pal ? 25 : 30);
    unsigned hours, minutes, seconds;
    if (pal) {
        hours = (unsigned)(t / 180000);
        minutes = (unsigned)(t / 3000 % 60);
        seconds = (unsigned)(t / 50 % 60);
    } else {
        hours = (unsigned)(t / 216000);
        minutes = (unsigned)(t / 3600 % 60);
        seconds = (unsigned)(t / 60 % 60);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", hours, minutes, seconds);
    return text;
}

void ReplayDlg_ShowInfo(PlatDlg *dlg)
{
    if (PlatCtl_IsEnabled(dlg, REPLAYDLG_READ_ONLY))
        replayReadOnly = PlatCtl_GetCheck(dlg, REPLAYDLG_READ_ONLY) ? 1 : 0;
    std::string gameSum = MovieDlg_GameSum();
    std::string path = ReplayDlg_GetSelectedPath(dlg);
    char author[512] = "", romName[260] = "";
    MovieInfo info = {};
    info.author = author;
    info.authorSize = sizeof author;
    info.romName = romName;
    info.romNameSize = sizeof romName;
    if (!path.empty() && Movie_GetInfo(path.c_str(), &info)) {
        char text[64];
        std::snprintf(text, sizeof text, "%lu", (unsigned long)info.frames);
        PlatCtl_SetText(dlg, REPLAYDLG_FRAMES, text);
        bool pal = Core_GetRenderedLines(nullptr, nullptr) != 0;
        PlatCtl_SetText(dlg, REPLAYDLG_LENGTH, ReplayDlg_Length(info.frames, pal).c_str());
        std::snprintf(text, sizeof text, "%lu", (unsigned long)info.rerecords);
        PlatCtl_SetText(dlg, REPLAYDLG_UNDO_COUNT, text);
        // The author is outside text: shown only when it is whole UTF-8.
        PlatCtl_SetText(dlg, REPLAYDLG_AUTHOR, MovieDlg_IsUtf8(author) ? author : "");
        PlatCtl_Enable(dlg, REPLAYDLG_READ_ONLY, !info.readOnly);
        PlatCtl_SetCheck(dlg, REPLAYDLG_READ_ONLY, info.readOnly || replayReadOnly);
        PlatCtl_SetText(dlg, REPLAYDLG_RECORDED_FROM,
                        (info.flags & MOVIE_FROM_RESET) ? "Reset or Power-On" : "Savestate");
        if (info.version == 1) {
            PlatCtl_SetText(dlg, REPLAYDLG_ROM_USED, "unknown");
            PlatCtl_SetText(dlg, REPLAYDLG_ROM_SUM, "unknown");
            PlatCtl_SetText(dlg, REPLAYDLG_EMULATOR, "TOLV 0.98.10 (vask)");
        } else {
            uint32_t v = info.emulatorVersion;
            PlatCtl_SetText(dlg, REPLAYDLG_ROM_USED, romName);
            PlatCtl_SetText(dlg, REPLAYDLG_ROM_SUM, Md5_ToHex(info.romMd5));
            std::snprintf(text, sizeof text, "TOLV %d.%02d.%02d%s", (int)(v / 10000),
                          (int)(v / 100 % 100), (int)(v % 100),
                          v < 9813 ? " (vask)" : " (hemmora)");
            PlatCtl_SetText(dlg, REPLAYDLG_EMULATOR, text);
        }
        PlatCtl_SetText(dlg, REPLAYDLG_CURRENT_SUM, gameSum.c_str());
        PlatCtl_Enable(dlg, MOVIEDLG_OK, true);
    } else {
        for (int id = REPLAYDLG_LENGTH; id <= REPLAYDLG_EMULATOR; id++)
            PlatCtl_SetText(dlg, id, "");
        PlatCtl_SetText(dlg, REPLAYDLG_CURRENT_SUM, gameSum.c_str());
        PlatCtl_Enable(dlg, REPLAYDLG_READ_ONLY, false);
        PlatCtl_SetCheck(dlg, REPLAYDLG_READ_ONLY, false);
        PlatCtl_Enable(dlg, MOVIEDLG_OK, false);
    }
    // The game's sum in red warns of a movie made for another game.
    char movieSum[64];
    PlatCtl_GetText(dlg, REPLAYDLG_ROM_SUM, movieSum, sizeof movieSum);
    bool differs = movieSum[0] && std::strcmp(movieSum, "unknown") != 0 && gameSum != movieSum;
    PlatCtl_SetTextColor(dlg, REPLAYDLG_CURRENT_SUM, differs ? 0xFF0000 : -1);
}

struct ReplayListing {
    PlatDlg *dlg;
    int added;
};

// A movie fits the game by its digest; a movie without one (every version 1 movie) or a
// game without one fits by its file name: beginning with the game's name in any case, or
// holding it.
static bool ReplayDlg_Fits(const char *fileName, const MovieInfo &info)
{
    if (!loadedGame)
        return false;
    std::string movieSum = Md5_ToHex(info.romMd5);   // one static buffer serves both calls
    if (movieSum == MovieDlg_GameSum())
        return true;
    if (!MovieDlg_IsZeroDigest(info.romMd5) && !MovieDlg_IsZeroDigest(loadedGame->romMd5))
        return false;
    size_t n = std::min(std::strlen(fileName), std::strlen(gameBaseName));
    return strncasecmp(fileName, gameBaseName, n) == 0 ||
           std::strstr(fileName, std::string(gameBaseName, n).c_str()) != nullptr;
}

static void ReplayDlg_Found(const char *path, void *context)
{
    ReplayListing *listing = (ReplayListing *)context;
    if (PlatFs_IsDir(path))
        return;
    char author[512] = "", romName[260] = "";
    MovieInfo info = {};
    info.author = author;
    info.authorSize = sizeof author;
    info.romName = romName;
    info.romNameSize = sizeof romName;
    if (!Movie_GetInfo(path, &info) || !ReplayDlg_Fits(MovieDlg_FileName(path), info))
        return;
    PlatList_Add(listing->dlg, REPLAYDLG_FILE, ReplayDlg_MakeRelativePath(path, baseDir).c_str());
    listing->added++;
}

static void ReplayDlg_Init(PlatDlg *dlg)
{
    PlatCtl_SetCheck(dlg, REPLAYDLG_READ_ONLY, replayReadOnly != 0);
    std::string movieGlob = MovieDlg_Take(Paths_Make(PATH_MOVIE_GLOB, 0, nullptr));
    std::string baseGlob = MovieDlg_Take(Paths_Make(PATH_BASE_MOVIE_GLOB, 0, nullptr));
    ReplayListing listing = { dlg, 0 };
    if (!movieGlob.empty())
        Paths_ListMatches(movieGlob.c_str(), ReplayDlg_Found, &listing);
    // The base directory is searched too, unless it is the movie directory.
    if (!baseGlob.empty() && baseGlob != movieGlob)
        Paths_ListMatches(baseGlob.c_str(), ReplayDlg_Found, &listing);
    if (listing.added)
        PlatList_SetSel(dlg, REPLAYDLG_FILE, listing.added - 1);
    PlatList_Add(dlg, REPLAYDLG_FILE, BROWSE_ENTRY);
    ReplayDlg_ShowInfo(dlg);
    PlatCtl_SetFocus(dlg, REPLAYDLG_FILE);
}

// "Browse...": a movie chosen anywhere joins the list (or selects its entry) and stays
// selected; the dialog stays open.
static void ReplayDlg_Browse(PlatDlg *dlg)
{
    static const PlatFileFilter filters[] = { { "TOLV Movie File (*.qxm)", "*.qxm" } };
    std::string start = MovieDlg_Take(Paths_GetDir(PATH_MOVIE));
    PlatFileDlgSpec spec = {};
    spec.title = "Replay Movie from File";
    spec.filters = filters;
    spec.filterCount = 1;
    spec.defExt = "qxm";
    spec.initialDir = start.c_str();
    spec.hideReadOnly = true;
    spec.noChangeDir = true;
    char path[MOVIEDLG_PATH_MAX] = "";
    if (!PlatUi_FileDialog(&spec, path, sizeof path))
        return;
    std::string entry = ReplayDlg_MakeRelativePath(path, baseDir);
    int count = PlatList_Count(dlg, REPLAYDLG_FILE);
    int found = -1;
    // File names differ by case here, so an entry is the same file only when it reads
    // the same.
    for (int i = 0; i < count - 1 && found < 0; i++)
        if (entry == PlatList_GetText(dlg, REPLAYDLG_FILE, i))
            found = i;
    if (found < 0)
        found = PlatList_Insert(dlg, REPLAYDLG_FILE, count - 1, entry.c_str());
    PlatList_SetSel(dlg, REPLAYDLG_FILE, found);
    ReplayDlg_ShowInfo(dlg);
}

static void ReplayDlg_Ok(PlatDlg *dlg)
{
    int selection = PlatList_GetSel(dlg, REPLAYDLG_FILE);
    if (selection >= 0 && selection == PlatList_Count(dlg, REPLAYDLG_FILE) - 1) {
        ReplayDlg_Browse(dlg);
        return;
    }
    if (!PlatCtl_IsEnabled(dlg, MOVIEDLG_OK))
        return;
    std::string *result = (std::string *)PlatDlg_User(dlg);
    *result = ReplayDlg_GetSelectedPath(dlg);
    replayReadOnly = PlatCtl_GetCheck(dlg, REPLAYDLG_READ_ONLY) ? 1 : 0;
    PlatDlg_End(dlg, result->empty() ? 0 : 1);
}

intptr_t ReplayDlg_Proc(PlatDlg *dlg, const PlatDlgEvent *event)
{
    switch (event->kind) {
    case PLAT_DLG_INIT:
        ReplayDlg_Init(dlg);
        return 1;
    case PLAT_DLG_COMMAND:
        if (event->id == REPLAYDLG_FILE) {
            if (event->code == PLAT_N_SELCHANGE) {
                ReplayDlg_ShowInfo(dlg);
            } else if (event->code == PLAT_N_CLOSEUP) {
                int selection = PlatList_GetSel(dlg, REPLAYDLG_FILE);
                if (selection >= 0 && selection == PlatList_Count(dlg, REPLAYDLG_FILE) - 1)
                    ReplayDlg_Ok(dlg);
            }
            return 1;
        }
        if (event->id == MOVIEDLG_OK && event->code == PLAT_N_CLICKED) {
            ReplayDlg_Ok(dlg);
            return 1;
        }
        if (event->id == MOVIEDLG_CANCEL && event->code == PLAT_N_CLICKED) {
            PlatDlg_End(dlg, 0);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

void Command_ReplayMovieFrom(void)
{
    if (!loadedGame)
        return;
    Snd_Silence();
    std::string path;
    if (PlatDlg_RunModal(&ReplayDlgTemplate, ReplayDlg_Proc, nullptr, &path) == 1 &&
        !path.empty())
        Movie_StartPlayback(path.c_str(), replayReadOnly);
    MovieDlg_FollowReload();
}

// ---- Record input --------------------------------------------------------------------------

std::string RecordDlg_GetFilePath(PlatDlg *dlg)
{
    char text[MOVIEDLG_PATH_MAX + 1];
    int length = PlatCtl_GetText(dlg, RECORDDLG_FILE, text, sizeof text);
    if (length >= MOVIEDLG_PATH_MAX)
        return "";                           // a name that does not fit is never cut
    if (!std::strchr(text, '/'))
        return MovieDlg_Take(Paths_MovieDirFile(PATH_MOVIE, text));
    return text;
}

void RecordDlg_SetFileText(PlatDlg *dlg, const char *path)
{
    std::string directory = MovieDlg_Take(Paths_GetDir(PATH_MOVIE));
    const char *shown = path ? path : "";
    // A file right inside the movie directory is shown by its name, which reads back to
    // the same file; one in a folder below it, or in a folder whose name merely begins
    // like it, stays whole.
    if (!directory.empty() && path) {
        std::string prefix = directory.back() == '/' ? directory : directory + '/';
        if (std::strncmp(path, prefix.c_str(), prefix.size()) == 0 &&
            !std::strchr(path + prefix.size(), '/'))
            shown = path + prefix.size();
    }
    PlatCtl_SetText(dlg, RECORDDLG_FILE, shown);
}

void RecordDlg_Validate(PlatDlg *dlg)
{
    std::string path = RecordDlg_GetFilePath(dlg);
    // An existing movie that may be written is replaced: only "..." asks first.
    bool ok = !path.empty() && (!PlatFs_Exists(path.c_str()) || PlatFs_IsWritable(path.c_str()));
    int count = PlatList_Count(dlg, RECORDDLG_FROM);
    if (PlatList_GetSel(dlg, RECORDDLG_FROM) == count - 1)
        ok = false;                          // "Browse..." is no way to start
    PlatCtl_Enable(dlg, MOVIEDLG_OK, ok);
}

static void RecordDlg_FoundState(const char *path, void *context)
{
    PlatDlg *dlg = (PlatDlg *)context;
    const char *name = MovieDlg_FileName(path);
    size_t length = std::strlen(name);
    if (PlatFs_IsDir(path) || !PlatFs_IsWritable(path) || length <= 3)
        return;
    if (length >= 4 && strcasecmp(name + length - 4, ".qxm") == 0)
        return;                              // "*.qx?" takes the movies too
    PlatList_Add(dlg, RECORDDLG_FROM, name);
}

static void RecordDlg_Init(PlatDlg *dlg)
{
    RecordParams *params = (RecordParams *)PlatDlg_User(dlg);
    PlatCtl_LimitText(dlg, RECORDDLG_FILE, MOVIEDLG_PATH_MAX - 1);
    PlatCtl_LimitText(dlg, RECORDDLG_AUTHOR, 4 * (MOVIEDLG_AUTHOR_UNITS - 1));
    RecordDlg_SetFileText(dlg, params->moviePath.c_str());
    params->moviePath.clear();               // shown; OK stores the path anew
    for (const char *entry : { "Start", "Reset", "Now" })
        PlatList_Add(dlg, RECORDDLG_FROM, entry);
    std::string stateGlob = MovieDlg_Take(Paths_Make(PATH_STATE_GLOB, 0, nullptr));
    if (!stateGlob.empty())
        Paths_ListMatches(stateGlob.c_str(), RecordDlg_FoundState, dlg);
    PlatList_Add(dlg, RECORDDLG_FROM, BROWSE_ENTRY);
    PlatList_SetSel(dlg, RECORDDLG_FROM, RECORD_FROM_START);
    RecordDlg_Validate(dlg);
}

// "Browse..." of list 301: a state file chosen anywhere joins the list by its full path.
static void RecordDlg_BrowseState(PlatDlg *dlg)
{
    static const PlatFileFilter filters[] = { { "Tolvane Save State(*.qx?)", "*.qx?" } };
    PlatFileDlgSpec spec = {};
    spec.filters = filters;
    spec.filterCount = 1;
    spec.defExt = "qxs";
    spec.noChangeDir = true;
    char path[MOVIEDLG_PATH_MAX] = "";
    if (!PlatUi_FileDialog(&spec, path, sizeof path))
        return;
    int count = PlatList_Count(dlg, RECORDDLG_FROM);
    int index = PlatList_Insert(dlg, RECORDDLG_FROM, count - 1, path);
    PlatList_SetSel(dlg, RECORDDLG_FROM, index);
}

// "...": the movie's file, chosen with the save dialog (which asks before an existing one).
static void RecordDlg_BrowseMovie(PlatDlg *dlg)
{
    static const PlatFileFilter filters[] = {
        { "Tolvane Movie File(*.qxm)", "*.qxm" },
        { "All files(*.*)", "*.*" },
    };
    PlatFileDlgSpec spec = {};
    spec.save = true;
    spec.filters = filters;
    spec.filterCount = 2;
    spec.defExt = "qxm";
    spec.hideReadOnly = true;
    spec.overwritePrompt = true;
    spec.noChangeDir = true;
    char path[MOVIEDLG_PATH_MAX] = "";
    if (PlatUi_FileDialog(&spec, path, sizeof path))
        RecordDlg_SetFileText(dlg, path);
}

static void RecordDlg_Ok(PlatDlg *dlg)
{
    if (!PlatCtl_IsEnabled(dlg, MOVIEDLG_OK))
        return;
    RecordParams *params = (RecordParams *)PlatDlg_User(dlg);
    int selection = PlatList_GetSel(dlg, RECORDDLG_FROM);
    params->startKind = selection < 0 ? RECORD_FROM_START : selection;
    params->moviePath = RecordDlg_GetFilePath(dlg);
    char author[4 * MOVIEDLG_AUTHOR_UNITS];
    PlatCtl_GetText(dlg, RECORDDLG_AUTHOR, author, sizeof author);
    params->author = MovieDlg_CutToUnits(author, MOVIEDLG_AUTHOR_UNITS);
    params->statePath.clear();
    if (params->startKind >= RECORD_FROM_STATE) {
        const char *entry = PlatList_GetText(dlg, RECORDDLG_FROM, selection);
        if (std::strchr(entry, '/')) {
            params->statePath = entry;
        } else {
            std::string directory = MovieDlg_Take(Paths_GetDir(PATH_STATE));
            params->statePath = MovieDlg_Join(directory.c_str(), entry);
        }
    }
    PlatDlg_End(dlg, 1);
}

intptr_t RecordDlg_Proc(PlatDlg *dlg, const PlatDlgEvent *event)
{
    switch (event->kind) {
    case PLAT_DLG_INIT:
        RecordDlg_Init(dlg);
        return 1;
    case PLAT_DLG_COMMAND:
        switch (event->id) {
        case RECORDDLG_FILE:
            if (event->code == PLAT_N_CHANGE)
                RecordDlg_Validate(dlg);
            return 1;
        case RECORDDLG_FROM:
            if (event->code == PLAT_N_SELCHANGE) {
                if (PlatList_GetSel(dlg, RECORDDLG_FROM) < 0)
                    PlatList_SetSel(dlg, RECORDDLG_FROM, RECORD_FROM_START);
            } else if (event->code == PLAT_N_CLOSEUP) {
                int count = PlatList_Count(dlg, RECORDDLG_FROM);
                if (PlatList_GetSel(dlg, RECORDDLG_FROM) == count - 1)
                    RecordDlg_BrowseState(dlg);
            }
            RecordDlg_Validate(dlg);
            return 1;
        case RECORDDLG_BROWSE:
            if (event->code == PLAT_N_CLICKED)
                RecordDlg_BrowseMovie(dlg);
            return 1;
        case MOVIEDLG_OK:
            if (event->code == PLAT_N_CLICKED)
                RecordDlg_Ok(dlg);
            return 1;
        case MOVIEDLG_CANCEL:
            if (event->code == PLAT_N_CLICKED)
                PlatDlg_End(dlg, 0);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

void Command_RecordMovieTo(void)
{
    if (!loadedGame)
        return;
    RecordParams params;
    params.moviePath = MovieDlg_Take(Movie_MakePath(0));
    params.startKind = RECORD_FROM_START;
    Snd_Silence();
    if (PlatDlg_RunModal(&RecordDlgTemplate, RecordDlg_Proc, nullptr, &params) != 1)
        return;
    if (params.startKind >= RECORD_FROM_STATE) {
        State_Load(params.statePath.c_str());
        if (stateLoadFailed) {
            std::string text = "Failed to load save state \"" + params.statePath +
                               "\".\nRecording from current state instead...";
            MsgLog_Error(text.c_str());
        }
    }
    int flags = params.startKind == RECORD_FROM_START   ? MOVIE_FROM_POWER
                : params.startKind == RECORD_FROM_RESET ? MOVIE_FROM_RESET
                                                        : 0;
    Movie_StartRecording(params.moviePath.c_str(), flags, params.author.c_str());
    MovieDlg_FollowReload();
}

void Command_StopMovie(void)
{
    Movie_Stop();
}
