#include "core/movie.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/battery.h"
#include "core/driver.h"
#include "core/files/bytes.h"
#include "core/files/paths.h"
#include "core/files/safefile.h"
#include "core/host.h"
#include "core/input/input.h"
#include "core/ppu/video.h"
#include "core/state_slots.h"

int32_t movieMode;
int32_t movieReadOnly;
int32_t movieCurrentSlot = 1;
int32_t MovieSlotExists[MOVIE_SLOT_COUNT];
int32_t movieSlotBarTimer;
int32_t movieSuppressStop;

// The counters a state carries (section 6).
static uint8_t moviePads[4];                 // the pad bytes as the movie has them
static uint32_t movieFramesSince;            // frames since the last record
static uint32_t moviePendingDelta;           // delta of the record read, not yet executed
static int32_t moviePendingRecord = -1;      // its head byte; -1 none
static uint32_t moviePosition;               // next byte to read, or bytes written
static uint32_t movieFrameCount;
static uint32_t movieRerecords;              // not in states

// clang-format off
StateEntry MovieStateEntries[] = {
    { moviePads,           4,                    "JOOP" },
    { &movieFramesSince,   4 | STATE_MULTIBYTE,  "FTS " },
    { &moviePendingDelta,  4 | STATE_MULTIBYTE,  "NXTS" },
    { &moviePendingRecord, 4 | STATE_MULTIBYTE,  "NXTD" },
    { &moviePosition,      4 | STATE_MULTIBYTE,  "FPTR" },
    { &movieFrameCount,    4 | STATE_MULTIBYTE,  "FCNT" },
    { nullptr,             0,                    nullptr },
};
// clang-format on

// The active movie. While playing, the stream holds the whole stream of the file
// (its capacity); while recording, exactly the bytes recorded (moviePosition of them).
static std::vector<uint8_t> movieStream;
// The file's bytes before the stream (header, state, padding): a re-record writes them
// again into the new copy.
static std::vector<uint8_t> moviePrefix;
static std::string moviePath;                // the movie's file (the rename target)
static bool movieIsSlotFile;                 // started without a path: a slot's file
static SafeFile *movieOut;                   // the temporary file being recorded into
static int movieRefreshTimer;

// What a state load is about to overwrite, for a recording that a read-only load ends.
static uint32_t movieFramesSinceBefore, movieFrameCountBefore;
static int movieStateSeen;

// Header offsets.
static const long MOVIE_COUNTS_OFFSET = 12;  // frame count, rerecords, stream length
static const uint32_t MOVIE_V1_HEADER_BYTES = 32;
static const uint32_t MOVIE_V2_HEADER_BYTES = 52;
static const size_t MOVIE_AUTHOR_MAX = 511;
// The counts are refreshed in the file being recorded about once a second.
static const int MOVIE_REFRESH_FRAMES = 60;
// Larger files are refused before they are read: a state is at most 64 MiB and a stream
// of a day's play a few MiB.
static const size_t MOVIE_FILE_MAX = 256u << 20;
static const size_t MOVIE_READ_CHUNK = 64 << 10;
// 24 bits of delta: at this many frames without a change a command-0 record is written.
static const uint32_t MOVIE_DELTA_MAX = 0xFFFFFF;

int Movie_GetMode(void)
{
    return movieMode;
}

int Movie_IsPlaying(void)
{
    return movieMode < 0;
}

int Movie_IsRecording(void)
{
    return movieMode > 0;
}

uint32_t Movie_GetFrameCount(void)
{
    return movieMode ? movieFrameCount : 0;
}

uint32_t Movie_GetRerecordCount(void)
{
    return movieMode ? movieRerecords : 0;
}

static int Movie_Slot(void)
{
    return movieMode > 0 ? movieMode - 1 : ~movieMode;
}

static void Movie_Forget(void)
{
    movieMode = 0;
    std::vector<uint8_t>().swap(movieStream);
    std::vector<uint8_t>().swap(moviePrefix);
    moviePath.clear();
}

// ---- The record stream ---------------------------------------------------------------

// Delta bytes the recorder writes for a delta: the fewest that hold it.
static int Movie_DeltaBytes(uint32_t delta)
{
    return delta == 0 ? 0 : delta < 0x100 ? 1 : delta < 0x10000 ? 2 : 3;
}

// A record's bytes: head (without the count bits) and delta; returns the length.
static int Movie_EncodeRecord(uint8_t out[4], uint8_t head, uint32_t delta)
{
    int n = Movie_DeltaBytes(delta);
    out[0] = uint8_t(head | n << 5);
    for (int i = 0; i < n; i++)
        out[1 + i] = uint8_t(delta >> (8 * i));
    return 1 + n;
}

// Appends bytes to the stream and to the file being recorded. Write errors show at the
// next refresh or at the end (the stream's error flag), where recording then stops.
static void Movie_PutBytes(const uint8_t *bytes, int length)
{
    movieStream.insert(movieStream.end(), bytes, bytes + length);
    if (movieOut)
        std::fwrite(bytes, 1, size_t(length), SafeFile_Stream(movieOut));
}

// Movie_WriteRecord: one record with the frames since the previous one, which then start
// again from 0. A command code c is written as pad (c >> 3) & 3, bit c & 7.
static void Movie_WriteRecord(int pad, int bit, bool isCommand)
{
    uint8_t bytes[4];
    uint8_t head = uint8_t((isCommand ? 0x80 : 0) | (pad & 3) << 3 | (bit & 7));
    int length = Movie_EncodeRecord(bytes, head, movieFramesSince);
    Movie_PutBytes(bytes, length);
    moviePosition = uint32_t(movieStream.size());
    movieFramesSince = 0;
}

// Movie_ReadByte: the next stream byte, or -1 at the end of the stream.
static int Movie_ReadByte(void)
{
    if (moviePosition >= movieStream.size())
        return -1;
    return movieStream[moviePosition++];
}

// The length a pending record had in the stream: its head, its delta bytes and the
// reader's extension byte when the delta needed it.
static uint32_t Movie_PendingLength(int32_t head, uint32_t delta)
{
    int n = (head >> 5) & 3;
    bool extended = (n == 1 && (delta & 0xFF) == 0) || (n == 2 && (delta & 0xFFFF) == 0);
    return uint32_t(1 + n + (extended ? 1 : 0));
}

// ---- The file being recorded -----------------------------------------------------------

static void Movie_FailRecording(void)
{
    if (movieOut)
        SafeFile_Abort(movieOut);
    movieOut = nullptr;
    Core_Error("The movie file \"%s\" cannot be written; recording stopped.", moviePath.c_str());
    Movie_Forget();
}

// Writes the three counts at offset 12, and after the stream a command-0 record carrying
// the frames since the last record, so that the file as it stands plays up to here; the
// file position goes back to the stream's end, where the next record overwrites it.
static bool Movie_WriteCounts(uint32_t framesSince, uint32_t frameCount, bool closing)
{
    FILE *file = SafeFile_Stream(movieOut);
    long streamEnd = long(moviePrefix.size() + movieStream.size());
    uint8_t tail[4];
    int tailLength = closing ? Movie_EncodeRecord(tail, 0x80, framesSince) : 0;
    return std::fseek(file, streamEnd, SEEK_SET) == 0 &&
           (tailLength == 0 || std::fwrite(tail, 1, size_t(tailLength), file) == size_t(tailLength)) &&
           std::fseek(file, MOVIE_COUNTS_OFFSET, SEEK_SET) == 0 &&
           File_WriteLe32(frameCount, file) == 4 && File_WriteLe32(movieRerecords, file) == 4 &&
           File_WriteLe32(uint32_t(movieStream.size() + size_t(tailLength)), file) == 4 &&
           std::fseek(file, streamEnd, SEEK_SET) == 0 && std::fflush(file) == 0 &&
           !std::ferror(file);
}

int Movie_RefreshHeader(void)
{
    if (movieMode <= 0 || !movieOut)
        return 1;
    movieRefreshTimer = 0;
    if (Movie_WriteCounts(movieFramesSince, movieFrameCount, true))
        return 1;
    Movie_FailRecording();
    return 0;
}

// Ends the file being recorded: the closing command-0 record joins the stream, the
// counts are written, the file is cut to its stream's end and renamed over its target.
static bool Movie_FinishFile(uint32_t framesSince, uint32_t frameCount)
{
    uint8_t tail[4];
    int length = Movie_EncodeRecord(tail, 0x80, framesSince);
    Movie_PutBytes(tail, length);
    FILE *file = SafeFile_Stream(movieOut);
    bool ok = Movie_WriteCounts(0, frameCount, false) &&
              ftruncate(fileno(file), off_t(moviePrefix.size() + movieStream.size())) == 0;
    ok = ok ? SafeFile_Commit(movieOut) == 1 : (SafeFile_Abort(movieOut), false);
    movieOut = nullptr;
    if (!ok)
        Core_Error("The movie file \"%s\" cannot be written; the recording is lost.",
                   moviePath.c_str());
    return ok;
}

// A new temporary file for the movie: the prefix and the stream so far.
static SafeFile *Movie_BeginCopy(void)
{
    SafeFile *out = SafeFile_Begin(moviePath.c_str());
    if (!out)
        return nullptr;
    FILE *file = SafeFile_Stream(out);
    bool ok = std::fwrite(moviePrefix.data(), 1, moviePrefix.size(), file) == moviePrefix.size() &&
              (movieStream.empty() ||
               std::fwrite(movieStream.data(), 1, movieStream.size(), file) == movieStream.size());
    if (!ok) {
        SafeFile_Abort(out);
        return nullptr;
    }
    return out;
}

static void Movie_PadTo4(std::vector<uint8_t> *bytes)
{
    while (bytes->size() % 4)
        bytes->push_back(0);
}

// ---- Recording ---------------------------------------------------------------------------

// The author as stored: at most 511 bytes, never cutting a UTF-8 character in two.
static std::string Movie_CutAuthor(const char *author)
{
    std::string text = author ? author : "";
    if (text.size() <= MOVIE_AUTHOR_MAX)
        return text;
    size_t cut = MOVIE_AUTHOR_MAX;
    while (cut > 0 && (uint8_t(text[cut]) & 0xC0) == 0x80)
        cut--;
    return text.substr(0, cut);
}

static std::vector<uint8_t> Movie_BuildHeader(int flags, const char *author)
{
    std::vector<uint8_t> header(MOVIE_V2_HEADER_BYTES, 0);
    std::memcpy(header.data(), "QXM\x1A", 4);
    Mem_WriteLe32(&header[4], 2);
    header[8] = uint8_t(flags & (MOVIE_FROM_RESET | MOVIE_PAL));
    if (loadedGame)
        std::memcpy(&header[32], loadedGame->romMd5, 16);
    Mem_WriteLe32(&header[48], STATE_FORMAT_VERSION);
    header.insert(header.end(), gameBaseName, gameBaseName + std::strlen(gameBaseName) + 1);
    std::string cut = Movie_CutAuthor(author);
    header.insert(header.end(), cut.begin(), cut.end());
    header.push_back(0);
    Movie_PadTo4(&header);
    return header;
}

// Reloads the game from its path for a movie (power-on recording, version 2 playback);
// when that fails with the game still loaded, powers it instead. 1 reloaded, 0 powered,
// -1 no game is loaded afterwards.
static int Movie_ReloadGame(bool skipBattery)
{
    std::string game = lastGamePath;         // Core_LoadGame writes lastGamePath
    powerRecordSuppressed = 1;
    movieSuppressStop = 1;
    skipBatteryLoad = skipBattery ? 1 : 0;
    int reloaded = Core_LoadGame(game.c_str()) != nullptr;
    if (!reloaded && loadedGame)
        Core_Power();
    powerRecordSuppressed = 0;
    movieSuppressStop = 0;
    skipBatteryLoad = 0;
    return loadedGame ? reloaded : -1;
}

void Movie_StartRecording(const char *path, int flags, const char *author)
{
    if (!loadedGame)
        return;
    Movie_Stop();
    char *slotName = path ? nullptr : Paths_Make(PATH_MOVIE, movieCurrentSlot, nullptr);
    const char *targetName = path ? path : slotName;
    if (!targetName)
        return;                              // the naming layer has reported why
    std::string target = targetName;
    Mem_Free(slotName);

    SafeFile *out = SafeFile_Begin(target.c_str());
    if (!out) {
        Core_Error("The movie file \"%s\" cannot be written: %s.", target.c_str(),
                   std::strerror(errno));
        return;
    }
    if (Core_GetRenderedLines(nullptr, nullptr))
        flags |= MOVIE_PAL;
    bool power = (flags & MOVIE_FROM_POWER) != 0;
    if (power)
        flags = (flags & ~MOVIE_FROM_POWER) | MOVIE_FROM_RESET;
    std::vector<uint8_t> prefix = Movie_BuildHeader(flags, author);

    if (power) {
        // The game starts afresh without its battery RAM file; what it then writes there
        // belongs to the movie, not to the user's save.
        int reloaded = Movie_ReloadGame(true);
        if (reloaded == 1)
            batterySaveSuppressed = 1;
        if (reloaded < 0) {
            SafeFile_Abort(out);
            Core_Error("The game could not be reloaded to record \"%s\" from power-on.",
                       target.c_str());
            return;
        }
    }
    std::vector<uint8_t> state;
    if (!State_WriteMemory(&state)) {
        SafeFile_Abort(out);
        Core_Error("The movie \"%s\" cannot begin: the machine's state cannot be taken.",
                   target.c_str());
        return;
    }
    uint32_t stateOffset = uint32_t(prefix.size());
    prefix.insert(prefix.end(), state.begin(), state.end());
    Movie_PadTo4(&prefix);
    Mem_WriteLe32(&prefix[24], stateOffset);
    Mem_WriteLe32(&prefix[28], uint32_t(prefix.size()));
    if (std::fwrite(prefix.data(), 1, prefix.size(), SafeFile_Stream(out)) != prefix.size()) {
        SafeFile_Abort(out);
        Core_Error("The movie file \"%s\" cannot be written: %s.", target.c_str(),
                   std::strerror(errno));
        return;
    }

    movieOut = out;
    moviePath = target;
    movieIsSlotFile = path == nullptr;
    moviePrefix.swap(prefix);
    movieStream.clear();
    moviePosition = 0;
    movieReadOnly = 0;
    movieMode = movieCurrentSlot + 1;
    movieFramesSince = 0;
    movieFrameCount = 0;
    movieRerecords = 0;
    std::memset(moviePads, 0, sizeof moviePads);
    moviePendingRecord = -1;
    moviePendingDelta = 0;
    movieRefreshTimer = 0;

    // Core_Power and Core_Reset record their command as the stream's first record.
    if (flags & MOVIE_FROM_RESET) {
        if (power)
            Core_Power();
        else
            Core_Reset();
    }
    if (path)
        Video_ShowMessage("Movie recording started.");
    else
        Movie_SelectSlot(movieCurrentSlot, 1);
}

void Movie_RecordCommand(int code)
{
    if (movieMode <= 0)
        return;
    Movie_WriteRecord((code >> 3) & 3, code & 7, true);
}

static void Movie_RecordFrame(uint8_t *pads)
{
    for (int pad = 0; pad < 4; pad++) {
        uint8_t changed = pads[pad] ^ moviePads[pad];
        if (changed) {
            for (int bit = 0; bit < 8; bit++)
                if (changed & (1 << bit))
                    Movie_WriteRecord(pad, bit, false);
            moviePads[pad] = pads[pad];
        } else if (movieFramesSince == MOVIE_DELTA_MAX) {
            Movie_WriteRecord(0, 0, true);
        }
    }
    movieFramesSince++;
    movieFrameCount++;
    if (++movieRefreshTimer >= MOVIE_REFRESH_FRAMES)
        Movie_RefreshHeader();
}

// ---- Stopping ------------------------------------------------------------------------------

static void Movie_StopPlayback(void)
{
    Movie_Forget();
    Video_ShowMessage("Movie playback stopped.");
}

void Movie_Stop(void)
{
    if (movieSuppressStop)
        return;
    if (movieMode < 0) {
        Movie_StopPlayback();
    } else if (movieMode > 0) {
        int slot = Movie_Slot();
        bool written = movieOut && Movie_FinishFile(movieFramesSince, movieFrameCount);
        if (written && movieIsSlotFile)
            MovieSlotExists[slot] = 1;
        Movie_Forget();
        if (written)
            Video_ShowMessage("Movie recording stopped.");
    }
}

// ---- Playback --------------------------------------------------------------------------

// A movie file read and checked whole.
struct MovieFile {
    std::vector<uint8_t> bytes;
    uint32_t version;
    uint32_t stateOffset, stateBytes;        // the embedded state: header and total
    uint32_t streamOffset, streamLength;
};

static bool Movie_Refuse(const std::string &name, const char *reason)
{
    Core_Error("The movie \"%s\" cannot be played: %s.", name.c_str(), reason);
    return false;
}

static bool Movie_ReadFile(const std::string &name, MovieFile *movie)
{
    FILE *in = hostServices.Driver_OpenFile(name.c_str(), "rb");
    if (!in)
        return Movie_Refuse(name, "it cannot be opened");
    std::vector<uint8_t> &bytes = movie->bytes;
    bool tooLarge = false;
    for (;;) {
        size_t at = bytes.size();
        if (at >= MOVIE_FILE_MAX) {
            tooLarge = std::fgetc(in) != EOF;
            break;
        }
        bytes.resize(at + MOVIE_READ_CHUNK);
        size_t got = std::fread(bytes.data() + at, 1, MOVIE_READ_CHUNK, in);
        bytes.resize(at + got);
        if (got < MOVIE_READ_CHUNK)
            break;
    }
    bool readError = std::ferror(in) != 0;
    std::fclose(in);
    if (readError)
        return Movie_Refuse(name, "it cannot be read");
    if (tooLarge)
        return Movie_Refuse(name, "it is larger than any movie");

    uint64_t size = bytes.size();
    if (size < 8 || std::memcmp(bytes.data(), "QXM\x1A", 4) != 0)
        return Movie_Refuse(name, "it is not a movie file");
    movie->version = Mem_ReadLe32(&bytes[4]);
    if (movie->version != 1 && movie->version != 2)
        return Movie_Refuse(name, "its version is not one this program knows");
    uint32_t headerBytes = movie->version == 2 ? MOVIE_V2_HEADER_BYTES : MOVIE_V1_HEADER_BYTES;
    if (size < headerBytes)
        return Movie_Refuse(name, "its header is cut short");
    movie->streamLength = Mem_ReadLe32(&bytes[20]);
    movie->stateOffset = Mem_ReadLe32(&bytes[24]);
    movie->streamOffset = Mem_ReadLe32(&bytes[28]);
    uint64_t state = movie->stateOffset;
    if (state < headerBytes || state + STATE_HEADER_BYTES > size ||
        std::memcmp(&bytes[state], "QXS", 3) != 0)
        return Movie_Refuse(name, "its save state is missing");
    uint64_t stateEnd = state + STATE_HEADER_BYTES + Mem_ReadLe32(&bytes[state + 4]);
    if (stateEnd > size)
        return Movie_Refuse(name, "its save state is cut short");
    movie->stateBytes = uint32_t(stateEnd - state);
    if (movie->streamOffset < stateEnd)
        return Movie_Refuse(name, "its stream lies inside its header or save state");
    if (uint64_t(movie->streamOffset) + movie->streamLength > size)
        return Movie_Refuse(name, "its stream is cut short");
    return true;
}

void Movie_StartPlayback(const char *path, int readOnly)
{
    if (!loadedGame)
        return;
    char *slotName = path ? nullptr : Paths_Make(PATH_MOVIE, movieCurrentSlot, nullptr);
    const char *sourceName = path ? path : slotName;
    if (!sourceName)
        return;
    std::string name = sourceName;
    Mem_Free(slotName);

    // The movie being recorded into this very file is finished first, so it is the one
    // that plays.
    if (movieMode > 0 && moviePath == name)
        Movie_Stop();
    MovieFile movie;
    if (!Movie_ReadFile(name, &movie))
        return;
    // The digest is not checked: a movie may play on another dump of the game.
    if (movie.version == 2 && std::memcmp(&movie.bytes[32], loadedGame->romMd5, 16) != 0)
        Core_Message("The movie \"%s\" was recorded with another ROM image (its checksum "
                     "differs).\n",
                     name.c_str());

    Movie_Stop();
    // The machine as it is, to put back if the movie's state is refused after the reload.
    std::vector<uint8_t> before;
    bool haveBefore = State_WriteMemory(&before) == 1;
    int suppressedBefore = batterySaveSuppressed;
    if (movie.version == 2 && Movie_ReloadGame(false) < 0) {
        Core_Error("The game could not be reloaded to play \"%s\".", name.c_str());
        return;
    }
    if (!State_ReadMemory(&movie.bytes[movie.stateOffset], movie.stateBytes, 1)) {
        if (movie.version == 2 && haveBefore)
            State_ReadMemory(before.data(), before.size(), 0);
        batterySaveSuppressed = suppressedBefore;
        Movie_Refuse(name, "its save state cannot be loaded");
        return;
    }
    // The battery RAM now holds the movie's; the user's file keeps what it had.
    batterySaveSuppressed = 1;

    movieStream.assign(movie.bytes.begin() + movie.streamOffset,
                       movie.bytes.begin() + movie.streamOffset + movie.streamLength);
    moviePrefix.assign(movie.bytes.begin(), movie.bytes.begin() + movie.streamOffset);
    moviePath = name;
    movieIsSlotFile = path == nullptr;
    movieRerecords = Mem_ReadLe32(&movie.bytes[16]);
    movieReadOnly = readOnly ? 1 : 0;
    if (access(name.c_str(), W_OK) != 0)
        movieReadOnly = 2;
    movieFramesSince = 0;
    movieFrameCount = 0;
    moviePosition = 0;
    moviePendingDelta = 0;
    moviePendingRecord = -1;
    std::memset(moviePads, 0, sizeof moviePads);
    movieMode = ~movieCurrentSlot;
    if (movieIsSlotFile)
        MovieSlotExists[movieCurrentSlot] = 1;
    if (path)
        Video_ShowMessage("Movie playback started.");
    else
        Movie_SelectSlot(movieCurrentSlot, 1);
}

// A record with delta d is executed d frames after the previous record's frame, before
// that frame's input is used; records with delta 0 run in the same frame as the one
// before them.
static void Movie_PlayFrame(uint8_t *pads)
{
    if (moviePendingRecord < 0 || moviePendingDelta == movieFramesSince) {
        for (;;) {
            bool real = moviePendingRecord >= 0;
            if (real) {
                int head = moviePendingRecord;
                if (head & 0x80)
                    Input_ExecuteCommand(head & 0x1F);
                else
                    moviePads[(head >> 3) & 3] ^= uint8_t(1 << (head & 7));
            }
            int head = Movie_ReadByte();
            uint32_t delta = 0;
            int n = (head >> 5) & 3;
            bool cut = head < 0;
            for (int i = 0; i < n && !cut; i++) {
                int byte = Movie_ReadByte();
                cut = byte < 0;
                delta |= uint32_t(byte) << (8 * i);
            }
            // The reader's extension: a zero low part is followed by the next byte up.
            if (!cut && ((n == 1 && delta == 0) || (n == 2 && delta == 0))) {
                int byte = Movie_ReadByte();
                cut = byte < 0;
                delta = uint32_t(byte) << (n == 1 ? 8 : 16);
            }
            if (cut) {
                // The end of the stream (a record cut short ends it too): the host's pads
                // stay, the counters stop.
                Movie_StopPlayback();
                return;
            }
            if (real)
                movieFramesSince = 0;
            moviePendingRecord = head;
            moviePendingDelta = delta;
            if (delta != movieFramesSince)
                break;
        }
    }
    std::memcpy(pads, moviePads, 4);
    movieFramesSince++;
    movieFrameCount++;
}

void Movie_ProcessFrame(uint8_t *pads)
{
    if (movieMode > 0)
        Movie_RecordFrame(pads);
    else if (movieMode < 0)
        Movie_PlayFrame(pads);
    Movie_NoteInput(pads);
}

// ---- Slots and read-only -------------------------------------------------------------

void Movie_ScanSlots(void)
{
    for (int slot = 0; slot < MOVIE_SLOT_COUNT; slot++) {
        char *name = Paths_Make(PATH_MOVIE, slot, nullptr);
        FILE *file = name ? hostServices.Driver_OpenFile(name, "rb") : nullptr;
        MovieSlotExists[slot] = file != nullptr;
        if (file)
            std::fclose(file);
        Mem_Free(name);
    }
}

int Movie_SelectSlot(int slot, int showMessage)
{
    if (slot == -1) {
        movieSlotBarTimer = 0;
        return 0;
    }
    if (slot < 0 || slot >= MOVIE_SLOT_COUNT)
        return movieCurrentSlot;
    State_SelectSlot(-1, 0);
    int previous = movieCurrentSlot;
    movieCurrentSlot = slot;
    movieSlotBarTimer = MOVIE_SLOT_BAR_FRAMES;
    if (showMessage) {
        if (movieMode > 0 && Movie_Slot() == slot)
            Video_ShowMessage("-recording movie %d-", slot);
        else if (movieMode < 0 && Movie_Slot() == slot)
            Video_ShowMessage("-playing movie %d-", slot);
        else
            Video_ShowMessage("-select movie-");
    }
    return previous;
}

void Movie_NextSlot(int direction)
{
    int next = direction > 0 ? (movieCurrentSlot + 1) % MOVIE_SLOT_COUNT
                             : (movieCurrentSlot + MOVIE_SLOT_COUNT - 1) % MOVIE_SLOT_COUNT;
    Movie_SelectSlot(next, 1);
}

char *Movie_MakePath(int withSlot)
{
    return Paths_Make(PATH_MOVIE, withSlot ? movieCurrentSlot : -1, nullptr);
}

void Movie_ToggleReadOnly(void)
{
    if (movieReadOnly == 2) {
        Video_ShowMessage("Movie file is Read-Only.");
        return;
    }
    movieReadOnly = movieReadOnly ? 0 : 1;
    Video_ShowMessage(movieReadOnly ? "Movie is now Read-Only." : "Movie is now Read+Write.");
}

const char *Movie_RecordingFileFor(const char *path)
{
    if (movieMode <= 0 || !movieOut || !path || moviePath != path)
        return nullptr;
    return SafeFile_TempPath(movieOut);
}

// ---- Save states ---------------------------------------------------------------------------

uint32_t Movie_WriteStateSection(FILE *stream)
{
    if (movieMode == 0)
        return 0;
    uint32_t length = uint32_t(movieStream.size());
    if (!stream)
        return length;
    Movie_RefreshHeader();
    if (length && std::fwrite(movieStream.data(), 1, length, stream) != length)
        return 0;
    return length;
}

void Movie_ClearStateSeen(void)
{
    movieStateSeen = 0;
    movieFramesSinceBefore = movieFramesSince;
    movieFrameCountBefore = movieFrameCount;
}

int Movie_ReadStateSection(FILE *stream, uint32_t size)
{
    if (movieStateSeen)
        return 1;                            // a second stream section changes nothing more
    if (movieMode == 0) {
        movieStateSeen = 1;
        return 1;
    }
    // A record read but not executed when the state was saved is read again.
    if (moviePendingRecord != -1) {
        if (moviePendingRecord < 0 || moviePendingRecord > 0xFF)
            return 0;
        uint32_t length = Movie_PendingLength(moviePendingRecord, moviePendingDelta);
        if (moviePosition < length)
            return 0;
        moviePosition -= length;
        moviePendingRecord = -1;
    }

    if (movieReadOnly) {
        if (moviePosition > movieStream.size())
            return 0;
        if (movieMode > 0) {
            // The recording ends here as if stopped, and plays on from the state.
            int slot = Movie_Slot();
            if (movieOut && Movie_FinishFile(movieFramesSinceBefore, movieFrameCountBefore) &&
                movieIsSlotFile)
                MovieSlotExists[slot] = 1;
            movieMode = ~slot;
        }
        movieStateSeen = 1;
        return 1;
    }

    std::vector<uint8_t> taken(size);
    if (size && std::fread(taken.data(), 1, size, stream) != size)
        return 0;
    if (moviePosition > size)
        return 0;
    // Recording goes on from the state's position; what followed it is dropped, in a new
    // copy of the file (the old file stays until the recording ends).
    taken.resize(moviePosition);
    std::vector<uint8_t> kept;
    kept.swap(movieStream);
    movieStream.swap(taken);
    SafeFile *copy = Movie_BeginCopy();
    if (!copy) {
        movieStream.swap(kept);
        Core_Error("The movie file \"%s\" cannot be written; the state is not loaded.",
                   moviePath.c_str());
        return 0;
    }
    if (movieOut)
        SafeFile_Abort(movieOut);
    movieOut = copy;
    movieMode = Movie_Slot() + 1;
    movieRerecords++;
    movieStateSeen = 1;
    Movie_RefreshHeader();
    return 1;
}

int Movie_CheckStateLoaded(void)
{
    return movieMode == 0 || movieStateSeen;
}
