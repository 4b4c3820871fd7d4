#include "core/state.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "core/apu/apu.h"
#include "core/debug.h"
#include "core/driver.h"
#include "core/files/bytes.h"
#include "core/input/input.h"
#include "core/movie.h"
#include "core/ppu/ppu.h"
#include "core/ppu/video.h"
#include "cpu/cpu.h"

StateEntry StateExtraRegistry[STATE_EXTRA_MAX + 1];
int stateExtraCount;
void (*StateRestoreHook)(int version);
void (*StatePreSaveHook)(void);
void (*StatePostSaveHook)(void);

// Owned copies of the registered tags, 4 bytes and a terminator each.
static char stateExtraTags[STATE_EXTRA_MAX][5];

// Tables nest only a level or two (the VS table inside the registry); a deeper chain is a
// table that points at itself.
static const int STATE_NEST_LIMIT = 8;
// Larger states are refused before they are read: the biggest real one (a Disk System
// game with every side changed and a long movie) stays far below.
static const uint32_t STATE_MAX_TOTAL = 64u << 20;
// States are read in pieces of this size, so what is held never exceeds by much what
// the stream really delivered, whatever its total claims.
static const size_t STATE_READ_CHUNK = 64 << 10;

void State_ResetExtra(void (*preSave)(void), void (*postSave)(void))
{
    std::memset(StateExtraRegistry, 0, sizeof StateExtraRegistry);
    std::memset(stateExtraTags, 0, sizeof stateExtraTags);
    stateExtraCount = 0;
    StatePreSaveHook = preSave;
    StatePostSaveHook = postSave;
}

void State_AddExtra(void *data, int32_t size, int multiByte, const char *tag)
{
    if (stateExtraCount >= STATE_EXTRA_MAX) {
        Core_Error("Too many save-state items; \"%.4s\" is not saved.", tag ? tag : "");
        return;
    }
    StateEntry &entry = StateExtraRegistry[stateExtraCount];
    entry.data = data;
    if (size == -1 && !tag) {
        entry.size = STATE_NESTED;
        entry.tag = nullptr;
    } else {
        entry.size = uint32_t(size) & 0x7FFFFFFFu;
        if (multiByte)
            entry.size |= STATE_MULTIBYTE;
        char *copy = stateExtraTags[stateExtraCount];
        std::strncpy(copy, tag ? tag : "", 4);
        copy[4] = 0;
        entry.tag = copy;
    }
    stateExtraCount++;
    StateExtraRegistry[stateExtraCount] = StateEntry{nullptr, 0, nullptr};
}

void State_TagBytes(const char *tag, uint8_t out[4])
{
    std::memset(out, 0, 4);
    for (int i = 0; tag && i < 4 && tag[i]; i++)
        out[i] = uint8_t(tag[i]);
}

// Multi-byte numbers are stored little-endian; on a big-endian host they are turned
// around on the way in and out.
static void State_CopyValue(uint8_t *to, const uint8_t *from, uint32_t bytes, bool multiByte)
{
    if constexpr (std::endian::native == std::endian::big) {
        if (multiByte) {
            for (uint32_t i = 0; i < bytes; i++)
                to[i] = from[bytes - 1 - i];
            return;
        }
    }
    (void)multiByte;
    std::memcpy(to, from, bytes);
}

// ---- Writing -------------------------------------------------------------------------

static void State_PutLe32(std::vector<uint8_t> *out, uint32_t value)
{
    uint8_t bytes[4];
    Mem_WriteLe32(bytes, value);
    out->insert(out->end(), bytes, bytes + 4);
}

// Appends the entries of a table (nested tables in place, an empty one adds nothing).
static void State_PutEntries(std::vector<uint8_t> *out, const StateEntry *table, int depth)
{
    if (!table || depth > STATE_NEST_LIMIT)
        return;
    for (const StateEntry *row = table; row->data; row++) {
        if (row->size == STATE_NESTED) {
            State_PutEntries(out, static_cast<const StateEntry *>(row->data), depth + 1);
            continue;
        }
        uint8_t tag[4];
        State_TagBytes(row->tag, tag);
        uint32_t bytes = row->size & 0x7FFFFFFFu;
        out->insert(out->end(), tag, tag + 4);
        State_PutLe32(out, bytes);
        size_t at = out->size();
        out->resize(at + bytes);
        State_CopyValue(out->data() + at, static_cast<const uint8_t *>(row->data), bytes,
                        (row->size & STATE_MULTIBYTE) != 0);
    }
}

// A section's head and body; returns its length with the head.
static size_t State_PutSection(std::vector<uint8_t> *out, int type, const StateEntry *table,
                               const uint8_t *raw, size_t rawBytes)
{
    size_t start = out->size();
    out->push_back(uint8_t(type));
    State_PutLe32(out, 0);
    if (table)
        State_PutEntries(out, table, 0);
    else if (rawBytes)
        out->insert(out->end(), raw, raw + rawBytes);
    size_t body = out->size() - start - 5;
    Mem_WriteLe32(out->data() + start + 1, uint32_t(body));
    return out->size() - start;
}

static int State_RefuseWhileDebugging(const char *what)
{
    if (!Debug_IsHoldingFrame())
        return 0;
    Core_Message("%s a state is not possible while the debugger is stopped inside a frame.\n",
                 what);
    return 1;
}

// The movie's stream bytes, as the movie code writes them to a stream.
static bool State_MovieStream(std::vector<uint8_t> *bytes)
{
    uint32_t expected = Movie_WriteStateSection(nullptr);
    char *buffer = nullptr;
    size_t length = 0;
    FILE *stream = open_memstream(&buffer, &length);
    if (!stream)
        return false;
    uint32_t written = Movie_WriteStateSection(stream);
    bool ok = std::fclose(stream) == 0 && written == expected && length == expected;
    if (ok)
        bytes->assign(buffer, buffer + length);
    std::free(buffer);
    return ok;
}

// The whole state; the undo copy leaves out the movie stream (the movie keeps its own).
static int State_Capture(std::vector<uint8_t> *out, bool withMovieStream)
{
    out->clear();
    out->reserve(STATE_FRAME_COPY_BYTES + 8192);
    static const uint8_t head[STATE_HEADER_BYTES] = {'Q', 'X', 'S', 0xFF};
    out->insert(out->end(), head, head + STATE_HEADER_BYTES);
    Mem_WriteLe32(out->data() + 8, STATE_FORMAT_VERSION);

    Ppu_BeforeStateSave();
    Apu_BeforeStateSave();
    State_PutSection(out, STATE_SECTION_CPU, CpuStateEntries, nullptr, 0);
    State_PutSection(out, STATE_SECTION_CPU_TIMING, CpuTimingStateEntries, nullptr, 0);
    State_PutSection(out, STATE_SECTION_PPU, PpuStateEntries, nullptr, 0);
    State_PutSection(out, STATE_SECTION_INPUT, InputStateEntries, nullptr, 0);
    State_PutSection(out, STATE_SECTION_SOUND, ApuStateEntries, nullptr, 0);
    State_PutSection(out, STATE_SECTION_MOVIE, MovieStateEntries, nullptr, 0);
    if (withMovieStream && Movie_GetMode() != 0) {
        std::vector<uint8_t> stream;
        if (!State_MovieStream(&stream)) {
            Core_Message("The movie's stream could not be put into the state.\n");
            return 0;
        }
        State_PutSection(out, STATE_SECTION_MOVIE_STREAM, nullptr, stream.data(), stream.size());
    }
    Video_KeepCleanFrame();
    if (FrameBufferBackup) {
        State_PutSection(out, STATE_SECTION_FRAME, nullptr, FrameBufferBackup,
                         STATE_FRAME_COPY_BYTES);
    } else {
        std::vector<uint8_t> blank(STATE_FRAME_COPY_BYTES, 0x80);
        State_PutSection(out, STATE_SECTION_FRAME, nullptr, blank.data(), blank.size());
    }
    if (StatePreSaveHook)
        StatePreSaveHook();
    State_PutSection(out, STATE_SECTION_EXTRA, StateExtraRegistry, nullptr, 0);
    if (StatePostSaveHook)
        StatePostSaveHook();

    size_t total = out->size() - STATE_HEADER_BYTES;
    if (total > STATE_MAX_TOTAL) {
        Core_Message("The state would be larger than %u bytes.\n", STATE_MAX_TOTAL);
        return 0;
    }
    Mem_WriteLe32(out->data() + 4, uint32_t(total));
    return 1;
}

int State_WriteMemory(std::vector<uint8_t> *out)
{
    if (State_RefuseWhileDebugging("Saving"))
        return 0;
    return State_Capture(out, true);
}

int State_Write(FILE *stream)
{
    std::vector<uint8_t> bytes;
    if (!stream || !State_WriteMemory(&bytes))
        return 0;
    return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() ? 1 : 0;
}

uint32_t State_WriteSection(FILE *stream, int type, const StateEntry *table)
{
    std::vector<uint8_t> bytes;
    State_PutSection(&bytes, type, table, nullptr, 0);
    if (!stream || bytes.size() > 0xFFFFFFFFu ||
        std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size())
        return 0;
    return uint32_t(bytes.size());
}

// ---- Reading -------------------------------------------------------------------------

static const StateEntry *State_FindEntryNested(const StateEntry *table, uint32_t size,
                                        const uint8_t tag[4], int depth)
{
    if (!table || depth > STATE_NEST_LIMIT)
        return nullptr;
    for (const StateEntry *row = table; row->data; row++) {
        if (row->size == STATE_NESTED) {
            const StateEntry *found = State_FindEntryNested(
                static_cast<const StateEntry *>(row->data), size, tag, depth + 1);
            if (found)
                return found;
            continue;
        }
        uint8_t rowTag[4];
        State_TagBytes(row->tag, rowTag);
        if ((row->size & 0x7FFFFFFFu) == size && std::memcmp(rowTag, tag, 4) == 0)
            return row;
    }
    return nullptr;
}

const StateEntry *State_FindEntry(const StateEntry *table, uint32_t size, const uint8_t tag[4])
{
    return State_FindEntryNested(table, size, tag, 0);
}

static int State_Refuse(const char *reason)
{
    Core_Message("The state cannot be loaded: %s.\n", reason);
    return 0;
}

// Every entry of a body lies inside it and the last one ends exactly at its end.
static bool State_EntriesFit(const uint8_t *body, uint32_t size)
{
    uint32_t at = 0;
    while (at < size) {
        if (size - at < 8)
            return false;
        uint32_t bytes = Mem_ReadLe32(body + at + 4);
        at += 8;
        if (bytes > size - at)
            return false;
        at += bytes;
    }
    return true;
}

// The entries of a checked body into the table; unknown or resized entries are skipped
// and the current values stay.
static void State_TakeEntries(const StateEntry *table, const uint8_t *body, uint32_t size)
{
    uint32_t at = 0;
    while (at + 8 <= size) {
        const uint8_t *tag = body + at;
        uint32_t bytes = Mem_ReadLe32(body + at + 4);
        at += 8;
        const StateEntry *row = State_FindEntry(table, bytes, tag);
        if (row)
            State_CopyValue(static_cast<uint8_t *>(row->data), body + at, bytes,
                            (row->size & STATE_MULTIBYTE) != 0);
        at += bytes;
    }
}

struct StateSection {
    int type;
    const uint8_t *body;
    uint32_t size;
};

static const StateEntry *State_SectionTable(int type)
{
    switch (type) {
    case STATE_SECTION_CPU:
        return CpuStateEntries;
    case STATE_SECTION_CPU_TIMING:
        return CpuTimingStateEntries;
    case STATE_SECTION_PPU:
        return PpuStateEntries;
    case STATE_SECTION_INPUT:
        return InputStateEntries;
    case STATE_SECTION_SOUND:
        return ApuStateEntries;
    case STATE_SECTION_MOVIE:
        return MovieStateEntries;
    case STATE_SECTION_EXTRA:
        return StateExtraRegistry;
    default:
        return nullptr;
    }
}

// Splits the body into sections and checks every length: heads and bodies inside the
// total, which the last section must end exactly, entries inside their sections, a
// whole frame copy. Unknown sections are noted (one warning per read) and skipped.
static int State_SplitSections(const uint8_t *body, uint32_t total,
                               std::vector<StateSection> *sections, bool quiet)
{
    bool warned = false;
    uint32_t at = 0;
    while (at < total) {
        if (total - at < 5)
            return State_Refuse("it ends inside a section head");
        int type = body[at];
        uint32_t size = Mem_ReadLe32(body + at + 1);
        at += 5;
        if (size > total - at)
            return State_Refuse("a section runs past the end of the state");
        const uint8_t *data = body + at;
        at += size;
        if (State_SectionTable(type)) {
            if (!State_EntriesFit(data, size))
                return State_Refuse("an entry runs past the end of its section");
        } else if (type == STATE_SECTION_FRAME) {
            if (size < STATE_FRAME_COPY_BYTES)
                return State_Refuse("its copy of the picture is cut short");
        } else if (type != STATE_SECTION_MOVIE_STREAM) {
            if (!warned && !quiet)
                Core_Error("Warning: Found unknown save chunk of type %d.\nThis could indicate "
                           "the save state is corrupted\nor made with a different "
                           "(incompatible) emulator version.",
                           type);
            warned = true;
            continue;
        }
        sections->push_back(StateSection{type, data, size});
    }
    return 1;
}

// What a state load may change that the state file does not hold in full; put back
// as it was after an undo.
struct StateMachineCopy {
    std::vector<uint8_t> state;
    CpuState cpu;
    PpuState ppu;
    ApuState apu;
};

static int State_Apply(const uint8_t *header, const uint8_t *body, uint32_t total,
                       bool restoring);

static void State_Undo(const StateMachineCopy &copy)
{
    State_Apply(copy.state.data(), copy.state.data() + STATE_HEADER_BYTES,
                uint32_t(copy.state.size() - STATE_HEADER_BYTES), true);
    cpuState = copy.cpu;
    ppuState = copy.ppu;
    apuState = copy.apu;
}

// Applies a state whose header has been read and whose body lies in memory. restoring:
// the undo copy going back in (it holds no movie stream, and the movie is not asked).
static int State_Apply(const uint8_t *header, const uint8_t *body, uint32_t total,
                       bool restoring)
{
    int version = header[3] == 0xFF ? int(Mem_ReadLe32(header + 8) & 0x7FFFFFFF)
                                    : int(header[3]) * 100;
    std::vector<StateSection> sections;
    if (!State_SplitSections(body, total, &sections, restoring))
        return 0;

    // Everything is checked that can be without applying it; from here on a refusal is
    // undone from this copy.
    StateMachineCopy copy;
    if (!restoring) {
        if (!State_Capture(&copy.state, false))
            return State_Refuse("the machine could not be copied for the undo");
        copy.cpu = cpuState;
        copy.ppu = ppuState;
        copy.apu = apuState;
    }

    // The sound kept for rendering later is rendered with the state it belongs to.
    Apu_SettleKeptSound();
    for (const StateSection &section : sections) {
        if (const StateEntry *table = State_SectionTable(section.type))
            State_TakeEntries(table, section.body, section.size);
        else if (section.type == STATE_SECTION_FRAME && FrameBufferBackup) {
            Video_KeepCleanFrame();
            std::memcpy(FrameBufferBackup, section.body, STATE_FRAME_COPY_BYTES);
        }
    }
    // States before this version kept interrupt requests that later versions drop.
    if (version <= 9499)
        cpuState.pendingInterrupts = 0;
    if (StateRestoreHook)
        StateRestoreHook(version);
    Ppu_AfterStateLoad(version);
    Apu_AfterStateLoad(version);
    if (restoring)
        return 1;

    if (!Cpu_CheckLoadedState()) {
        State_Undo(copy);
        return State_Refuse("its processor timing is out of range");
    }
    // The movie comes last: taking its stream may rewrite the movie file.
    for (const StateSection &section : sections) {
        if (section.type != STATE_SECTION_MOVIE_STREAM)
            continue;
        static uint8_t none;
        FILE *stream = fmemopen(section.size ? const_cast<uint8_t *>(section.body) : &none,
                                section.size ? section.size : 1, "rb");
        int taken = stream && Movie_ReadStateSection(stream, section.size);
        if (stream)
            std::fclose(stream);
        if (!taken) {
            State_Undo(copy);
            return State_Refuse("the running movie cannot take its movie stream");
        }
    }
    if (!Movie_CheckStateLoaded()) {
        State_Undo(copy);
        return State_Refuse("a movie is running and the state holds none of its stream");
    }
    return 1;
}

static int State_CheckHeader(const uint8_t *header, size_t got, uint32_t *total)
{
    if (got < 3 || std::memcmp(header, "QXS", 3) != 0)
        return State_Refuse("it is not a save state");
    if (got < STATE_HEADER_BYTES)
        return State_Refuse("it is cut short");
    *total = Mem_ReadLe32(header + 4);
    if (*total > STATE_MAX_TOTAL)
        return State_Refuse("it claims to be larger than any save state");
    return 1;
}

int State_ReadMemory(const uint8_t *data, size_t size, int undo)
{
    (void)undo;
    Movie_ClearStateSeen();
    if (State_RefuseWhileDebugging("Loading"))
        return 0;
    uint32_t total = 0;
    if (!data || !State_CheckHeader(data, size, &total))
        return 0;
    if (size - STATE_HEADER_BYTES < total)
        return State_Refuse("it is cut short");
    return State_Apply(data, data + STATE_HEADER_BYTES, total, false);
}

// Reads exactly bytes from the stream in pieces; false on a short read.
static bool State_ReadBytes(FILE *stream, uint64_t bytes, std::vector<uint8_t> *out)
{
    out->clear();
    while (out->size() < bytes) {
        size_t piece = size_t(bytes - out->size());
        if (piece > STATE_READ_CHUNK)
            piece = STATE_READ_CHUNK;
        size_t at = out->size();
        out->resize(at + piece);
        size_t got = std::fread(out->data() + at, 1, piece, stream);
        if (got != piece) {
            out->resize(at + got);
            return false;
        }
    }
    return true;
}

int State_Read(FILE *stream, int undo)
{
    (void)undo;
    Movie_ClearStateSeen();
    if (State_RefuseWhileDebugging("Loading"))
        return 0;
    if (!stream)
        return State_Refuse("it cannot be read");
    uint8_t header[STATE_HEADER_BYTES];
    size_t got = std::fread(header, 1, sizeof header, stream);
    uint32_t total = 0;
    if (!State_CheckHeader(header, got, &total))
        return 0;
    std::vector<uint8_t> body;
    if (!State_ReadBytes(stream, total, &body))
        return State_Refuse("it is cut short");
    return State_Apply(header, body.data(), total, false);
}

int State_ReadSection(FILE *stream, const StateEntry *table, uint32_t size)
{
    std::vector<uint8_t> body;
    if (!stream || !State_ReadBytes(stream, size, &body) || !State_EntriesFit(body.data(), size))
        return 0;
    State_TakeEntries(table, body.data(), size);
    return 1;
}
