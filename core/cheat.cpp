// core/cheat.cpp: the cheat list, its file, the RAM patches and the read substitutions.
// Cheat file lines: optional "S" (substitute), "C" (compare follows), ":" (disabled),
// then "aaaa:vv[:cc]:name" in lower-case hexadecimal.

#include "core/cheat.h"

#include <cstdlib>
#include <cstring>

#include "core/driver.h"
#include "core/files/bytes.h"
#include "core/files/paths.h"
#include "core/files/safefile.h"
#include "core/host.h"
#include "core/ramsearch.h"
#include "cpu/bus.h"

// Keeps the cheats in one linked list and makes them act on emulated memory in two ways. Lines
// from the cheat file and calls to Cheat_Add both end in Cheat_Append; each edit of the list then
// sets cheatsModified and rebuilds the read hooks. Enabled entries without the substitute flag are
// written through CheatRamMap by Cheat_ApplyRamPatches, while those with it take a row in
// SubstituteTable and are served by Cheat_SubstituteRead. The RAM map must be filled before
// patches can land, and hooks must be installed after the bus has its own handlers, because each
// row saves the handler it replaces.
int32_t cheatsModified;
uint8_t *CheatRamMap[64];

// Both are null for an empty list; otherwise the tail is the last entry and its next is null. Code
// that unlinks an entry must keep the tail right, or the next append is lost or writes to freed
// memory.
static CheatEntry *cheatHead, *cheatTail;

// One hooked address. The previous handler is kept for two uses: it supplies the real byte for a
// compare, and it is put back when the hook is removed.
struct SubstituteRow {
    uint16_t address;
    uint8_t value;
    int32_t compare;
    ReadHandler previous;
};
static SubstituteRow SubstituteTable[CHEAT_SUBSTITUTE_ROWS];
// Rows 0 to substituteCount - 1 are live; whatever lies above is left over and is not read.
static int substituteCount;
// Not cleared again here, so the message appears once per run although the hooks are rebuilt after
// every edit.
static int substituteOverflowSaid;

// Counts characters without the terminating zero, so a buffer for a line needs one byte more.
static constexpr int CHEAT_LINE_MAX = 2047;

// A name as stored: control characters and bytes 0x80-0xFF become blanks, so a name can
// never break the one-cheat-per-line file; at most what fits a line.
static char *Cheat_CopyName(const char *name, size_t length)
{
    // The 16 spare characters hold the rest of the line: at most three for "SC:", eleven for
    // "aaaa:vv:cc:" and one for the line end, 15 in all. A name of 2031 characters therefore gives
    // a line of 2046, which Cheat_LoadFile reads back whole.
    if (length > CHEAT_LINE_MAX - 16)
        length = CHEAT_LINE_MAX - 16;
    char *copy = static_cast<char *>(Mem_Alloc(length + 1));
    if (!copy)
        return nullptr;
    for (size_t i = 0; i < length; i++) {
        // Plain char may be signed; without the cast, bytes from 0x80 up could be negative and the
        // upper test would not see them.
        unsigned char c = static_cast<unsigned char>(name[i]);
        copy[i] = c < 0x20 || c >= 0x80 ? ' ' : char(c);
    }
    copy[length] = 0;
    return copy;
}

static void Cheat_ReportNoMemory(void)
{
    hostServices.MsgLog_Error("Error allocating memory for cheat data.");
}

// Takes ownership of ownedName, even on failure, when it is freed here; callers must not touch it
// afterwards. It neither sets cheatsModified nor rebuilds the hooks, so loading many lines costs
// one rebuild at the end.
static CheatEntry *Cheat_Append(char *ownedName, uint32_t address, uint8_t value,
                                int32_t compare, int32_t substitute, int32_t enabled)
{
    CheatEntry *entry = static_cast<CheatEntry *>(Mem_Alloc(sizeof(CheatEntry)));
    if (!entry) {
        Mem_Free(ownedName);
        Cheat_ReportNoMemory();
        return nullptr;
    }
    entry->name = ownedName;
    // Keeps the low 16 bits, which also bounds the page index in Cheat_ApplyRamPatches to 0-63.
    entry->address = uint16_t(address);
    entry->value = value;
    entry->compare = compare;
    entry->substitute = substitute ? 1 : 0;
    entry->enabled = enabled ? 1 : 0;
    entry->next = nullptr;
    if (cheatTail)
        cheatTail->next = entry;
    else
        cheatHead = entry;
    cheatTail = entry;
    return entry;
}

// Indexes count from 0 in list order. Null for a negative index or one past the end, which is the
// range check the other operations rely on.
static CheatEntry *Cheat_At(int index)
{
    if (index < 0)
        return nullptr;
    CheatEntry *entry = cheatHead;
    for (int i = 0; entry && i < index; i++)
        entry = entry->next;
    return entry;
}

static void Cheat_FreeList(void)
{
    while (cheatHead) {
        // The link is read before the entry that holds it is freed.
        CheatEntry *next = cheatHead->next;
        Mem_Free(cheatHead->name);
        Mem_Free(cheatHead);
        cheatHead = next;
    }
    cheatTail = nullptr;
}

static int Cheat_HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Up to `digits` hexadecimal digits (at least one), as scanf's %04x / %02x read them.
static int Cheat_ScanHex(const char **p, int digits, uint32_t *out)
{
    uint32_t v = 0;
    int n = 0;
    // The terminating zero is no hex digit, so the scan stops at the end of the string. With
    // digits = 4, "12345" gives 0x1234 and leaves the 5, where the caller then expects a colon and
    // rejects the line.
    while (n < digits && Cheat_HexDigit((*p)[n]) >= 0) {
        v = v << 4 | uint32_t(Cheat_HexDigit((*p)[n]));
        n++;
    }
    if (n == 0)
        return 0;
    *p += n;
    *out = v;
    return 1;
}

// One or more ':'.
static int Cheat_ScanColons(const char **p)
{
    if (**p != ':')
        return 0;
    while (**p == ':')
        (*p)++;
    return 1;
}

// 0 when the line is no cheat.
static int Cheat_ParseLine(const char *line)
{
    const char *p = line;
    int substitute = 0, hasCompare = 0, enabled = 1;
    // The marks are accepted in this order alone, the one Cheat_WriteList uses. A leading capital
    // C is taken as the compare mark and not as a digit, so an address such as c000 has to start
    // in lower case.
    if (*p == 'S') {
        substitute = 1;
        p++;
    }
    if (*p == 'C') {
        hasCompare = 1;
        p++;
    }
    if (*p == ':') {
        enabled = 0;
        p++;
    }
    const char *fields = p;
    uint32_t address, value, compare = 0;
    if (!Cheat_ScanHex(&p, 4, &address) || !Cheat_ScanColons(&p) || !Cheat_ScanHex(&p, 2, &value))
        return 0;
    // A line marked C without a compare byte is refused as a whole and not loaded as a cheat
    // without compare.
    if (hasCompare && (!Cheat_ScanColons(&p) || !Cheat_ScanHex(&p, 2, &compare)))
        return 0;
    // The name stands where the written form puts it.
    size_t skip = hasCompare ? 11 : 8;
    const char *name = fields;
    size_t fieldsLength = std::strlen(fields);
    // Counted from the first address digit: "0712:05:" is 8 characters and "8123:05:1a:" is 11.
    // Going by position keeps colons at the start of a name, which Cheat_ScanColons would swallow.
    // A line that ends earlier gets an empty name instead of a pointer past its end.
    name = fieldsLength > skip ? fields + skip : fields + fieldsLength;
    size_t length = std::strcspn(name, "\r\n");
    char *copy = Cheat_CopyName(name, length);
    // Still returns 1: the line was a valid cheat, so the loader must not report it as damaged as
    // well.
    if (!copy) {
        Cheat_ReportNoMemory();
        return 1;
    }
    Cheat_Append(copy, address, uint8_t(value), hasCompare ? int32_t(compare) : -1, substitute,
                 enabled);
    return 1;
}

// A line of blanks only is no damage: a hand-edited file may end with one.
static int Cheat_IsBlankLine(const char *line)
{
    return line[std::strspn(line, " \t\r\n")] == 0;
}

void Cheat_LoadFile(FILE *stream)
{
    FILE *file = stream;
    if (!file) {
        char *path = Paths_Make(PATH_CHEATS, 0, nullptr);
        if (!path)
            return;
        file = hostServices.Driver_OpenFile(path, "rb");
        Mem_Free(path);
        if (!file)
            return;                          // no cheat file: no cheats
    }
    char line[CHEAT_LINE_MAX + 1];
    // Damaged and over-long lines are said in the log, so that a hand-edited file does not
    // lose a cheat without a word when the list is next written.
    for (int number = 1; std::fgets(line, sizeof line, file); number++) {
        size_t length = std::strlen(line);
        // A line longer than the buffer: the rest of it is not another cheat.
        int overLong = length == sizeof line - 1 && line[length - 1] != '\n';
        if (overLong) {
            int c;
            // Without this the next fgets would return the tail of the same line, which could be
            // parsed as a cheat of its own and would put the line numbers out.
            while ((c = std::fgetc(file)) != EOF && c != '\n') {
            }
        }
        if (!Cheat_ParseLine(line)) {
            if (!Cheat_IsBlankLine(line))
                Core_Message("Cheats: line %d of the cheat file is not a cheat and was skipped.\n",
                             number);
        } else if (overLong) {
            Core_Message("Cheats: line %d of the cheat file is longer than %d characters; its "
                         "name was cut.\n",
                         number, CHEAT_LINE_MAX);
        }
    }
    // Only a file opened here is closed; a stream passed in belongs to the caller.
    if (!stream)
        std::fclose(file);
    // Loading is not an edit, so a later Cheat_SaveFile without a stream leaves the game's file
    // alone until something changes.
    cheatsModified = 0;
    Cheat_RebuildSubstitutes();
}

static int Cheat_WriteList(FILE *file)
{
    for (CheatEntry *e = cheatHead; e; e = e->next) {
        int ok;
        // A disabled substitute for $8123 with value 5 and compare 0x1A is written as
        // "SC:8123:05:1a:name". The marks and field widths must stay in step with Cheat_ParseLine,
        // which finds the name by position.
        const char *prefixS = e->substitute ? "S" : "";
        const char *prefixC = e->compare >= 0 ? "C" : "";
        const char *prefixD = e->enabled ? "" : ":";
        if (e->compare >= 0)
            ok = std::fprintf(file, "%s%s%s%04x:%02x:%02x:%s\n", prefixS, prefixC, prefixD,
                              e->address, e->value, unsigned(e->compare & 0xFF), e->name) > 0;
        else
            ok = std::fprintf(file, "%s%s%s%04x:%02x:%s\n", prefixS, prefixC, prefixD, e->address,
                              e->value, e->name) > 0;
        if (!ok)
            return 0;
    }
    return 1;
}

void Cheat_SaveFile(FILE *stream, int discard)
{
    Search_Release();
    // With a stream, neither discard nor cheatsModified is looked at.
    if (stream) {
        if (cheatHead && !Cheat_WriteList(stream))
            hostServices.MsgLog_Error("Error saving cheats.");
    } else if (!discard && cheatsModified) {
        char *path = Paths_Make(PATH_CHEATS, 0, nullptr);
        if (path && cheatHead) {
            // Written whole: a failure keeps the previous file.
            SafeFile *out = SafeFile_Begin(path);
            int ok = out != nullptr;
            // The temporary output is either committed or aborted; the comma expression makes an
            // abort count as failure, so both paths reach the same error message.
            if (ok)
                ok = Cheat_WriteList(SafeFile_Stream(out)) ? SafeFile_Commit(out) == 1
                                                           : (SafeFile_Abort(out), 0);
            if (!ok)
                hostServices.MsgLog_Error("Error saving cheats.");
        } else if (path) {
            std::remove(path);
        }
        Mem_Free(path);
    }
    // The list goes even when writing failed. The rebuild that follows finds no entries, so all it
    // does is give hooked addresses their former handlers back.
    Cheat_FreeList();
    cheatsModified = 0;
    Cheat_RebuildSubstitutes();
}

int Cheat_Add(const char *name, uint32_t address, uint8_t value, int32_t compare,
              int32_t substitute)
{
    char *copy = Cheat_CopyName(name ? name : "", name ? std::strlen(name) : 0);
    if (!copy) {
        Cheat_ReportNoMemory();
        return 0;
    }
    // Any negative compare becomes -1, the mark for none, and others are cut to a byte: 0x11A is
    // stored as 0x1A.
    if (!Cheat_Append(copy, address & 0xFFFF, value, compare < 0 ? -1 : compare & 0xFF,
                      substitute, 1))
        return 0;
    cheatsModified = 1;
    Cheat_RebuildSubstitutes();
    return 1;
}

int Cheat_Delete(int index)
{
    // Proves that the index exists, so the walk below can follow links without testing for null.
    if (!Cheat_At(index))
        return 0;
    CheatEntry **link = &cheatHead;
    CheatEntry *previous = nullptr;
    for (int i = 0; i < index; i++) {
        previous = *link;
        // Pointing at the link and not at the entry lets the head be removed in the same way as
        // any other entry.
        link = &(*link)->next;
    }
    CheatEntry *entry = *link;
    *link = entry->next;
    // When the last entry goes, the tail moves back one; when it was the sole entry, previous is
    // null and so the tail becomes null together with the head.
    if (cheatTail == entry)
        cheatTail = previous;
    Mem_Free(entry->name);
    Mem_Free(entry);
    cheatsModified = 1;
    Cheat_RebuildSubstitutes();
    return 1;
}

int Cheat_Modify(int index, const char *name, int32_t address, int32_t value, int32_t compare,
                 int32_t enabled, int32_t substitute)
{
    CheatEntry *entry = Cheat_At(index);
    if (!entry)
        return 0;
    if (name) {
        char *copy = Cheat_CopyName(name, std::strlen(name));
        // Nothing has been stored yet, so a failed copy leaves the cheat exactly as it was. The
        // old name is freed after the copy, which also allows name to be the entry's own string.
        if (!copy) {
            Cheat_ReportNoMemory();
            return 0;
        }
        Mem_Free(entry->name);
        entry->name = copy;
    }
    if (address >= 0)
        entry->address = uint16_t(address);
    if (value >= 0)
        entry->value = uint8_t(value);
    entry->compare = compare < 0 ? -1 : compare & 0xFF;
    if (enabled >= 0)
        entry->enabled = enabled ? 1 : 0;
    entry->substitute = substitute ? 1 : 0;
    cheatsModified = 1;
    Cheat_RebuildSubstitutes();
    return 1;
}

int Cheat_ToggleEnabled(int index)
{
    CheatEntry *entry = Cheat_At(index);
    if (!entry)
        return -1;
    // Flips between 0 and 1, which works because every place that stores enabled reduces it to one
    // of the two.
    entry->enabled ^= 1;
    cheatsModified = 1;
    Cheat_RebuildSubstitutes();
    return entry->enabled;
}

int Cheat_Get(int index, const char **name, uint32_t *address, uint8_t *value,
              int32_t *compare, int32_t *enabled, int32_t *substitute)
{
    const CheatEntry *entry = Cheat_At(index);
    if (!entry)
        return 0;
    if (name)
        *name = entry->name;
    if (address)
        *address = entry->address;
    if (value)
        *value = entry->value;
    if (compare)
        *compare = entry->compare;
    if (enabled)
        *enabled = entry->enabled;
    if (substitute)
        *substitute = entry->substitute;
    return 1;
}

void Cheat_ForEach(int (*visitor)(const char *name, uint32_t address, uint8_t value,
                                  int32_t compare, int32_t enabled, int32_t substitute,
                                  void *user),
                   void *user)
{
    // The link is read after the visitor returns, so a visitor must not delete the cheat it is
    // being shown.
    for (const CheatEntry *e = cheatHead; e; e = e->next)
        if (!visitor(e->name, e->address, e->value, e->compare, e->enabled, e->substitute, user))
            return;
}

int Cheat_Count(void)
{
    int n = 0;
    for (const CheatEntry *e = cheatHead; e; e = e->next)
        n++;
    return n;
}

// ---- Codes ---------------------------------------------------------------------------------

int Cheat_DecodeGameGenie(const char *code, uint32_t *address, uint8_t *value,
                          int32_t *compare)
{
    static const char Letters[] = "APZLGITYEOXUKSVN";
    size_t length = code ? std::strlen(code) : 0;
    if (length != 6 && length != 8)
        return 0;
    uint32_t L[8] = {};
    for (size_t i = 0; i < length; i++) {
        char c = code[i];
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        const char *at = c ? std::strchr(Letters, c) : nullptr;
        // A character outside the alphabet counts as 0, the same as A; only the length can make a
        // code fail.
        L[i] = at ? uint32_t(at - Letters) : 0;
    }
    // Each letter gives four bits, spread over address and value. For SXIOPO the letters are 13,
    // 10, 5, 9, 1, 9, which gives address $91D9 and value $AD.
    uint32_t a = 0x8000 | (L[3] & 7) << 12 | (L[5] & 7) << 8 | (L[4] & 8) << 8 | (L[2] & 7) << 4 |
                 (L[1] & 8) << 4 | (L[4] & 7) | (L[3] & 8);
    uint32_t v = (L[1] & 7) << 4 | (L[0] & 8) << 4 | (L[0] & 7);
    int32_t c = -1;
    if (length == 6) {
        v |= L[5] & 8;
    } else {
        // In an 8-letter code, bit 3 of the value comes from the last letter, and that bit of the
        // sixth letter goes to the compare byte instead.
        v |= L[7] & 8;
        c = int32_t((L[7] & 7) << 4 | (L[6] & 8) << 4 | (L[6] & 7) | (L[5] & 8));
    }
    if (address)
        *address = a;
    if (value)
        *value = uint8_t(v);
    if (compare)
        *compare = c;
    return 1;
}

int Cheat_DecodeActionReplay(const char *code, uint32_t *address, uint8_t *value,
                             int32_t *compare, int32_t *substitute)
{
    if (!code || std::strlen(code) != 8)
        return 0;
    uint32_t b[4];
    for (int i = 0; i < 4; i++) {
        int hi = Cheat_HexDigit(code[2 * i]), lo = Cheat_HexDigit(code[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return 0;
        b[i] = uint32_t(hi << 4 | lo);
    }
    uint32_t a = ((b[3] << 8) | (b[2] + 0x7F)) & 0xFFFF;
    if (address)
        *address = a;
    if (value)
        *value = 0;
    if (compare)
        *compare = -1;
    if (substitute)
        *substitute = a > 0x00FF;
    return 1;
}

// ---- RAM patches and substitutions -----------------------------------------------------------

void Cheat_ClearRamMap(void)
{
    std::memset(CheatRamMap, 0, sizeof CheatRamMap);
}

void Cheat_AddRamPages(int count, uint32_t address, uint8_t *memory)
{
    for (int k = 0; k < count; k++) {
        // Page numbers wrap at 64: two pages from $FC00 fill entries 63 and 0. The low ten bits of
        // address are dropped.
        uint32_t page = ((address >> 10) + uint32_t(k)) & 63;
        CheatRamMap[page] = memory + size_t(k) * 1024;
    }
}

void Cheat_ApplyRamPatches(void)
{
    for (const CheatEntry *e = cheatHead; e; e = e->next) {
        if (!e->enabled || e->substitute)
            continue;
        // For $0712 the page is 1 and the offset within it is $312. A null page means the address
        // is not cheatable, and the cheat is passed over in silence.
        uint8_t *page = CheatRamMap[e->address >> 10];
        if (page)
            page[e->address & 0x3FF] = e->value;
    }
}

// Expects that no hook is in place and the count is 0, which both callers see to. An address still
// hooked from before would be skipped and would then have no row to answer its reads.
static void Cheat_InstallSubstitutes(void)
{
    for (const CheatEntry *e = cheatHead; e; e = e->next) {
        if (!e->enabled || !e->substitute)
            continue;
        // The bus itself shows whether an earlier cheat has this address, so the table needs no
        // search.
        if (Bus_GetReader(e->address) == Cheat_SubstituteRead)
            continue;                        // the first substitute of an address wins
        if (substituteCount == CHEAT_SUBSTITUTE_ROWS) {
            if (!substituteOverflowSaid)
                Core_Message("Cheats: only the first %d read-substitute cheats take effect.\n",
                             CHEAT_SUBSTITUTE_ROWS);
            substituteOverflowSaid = 1;
            return;
        }
        SubstituteRow &row = SubstituteTable[substituteCount++];
        row.address = e->address;
        row.value = e->value;
        row.compare = e->compare;
        // Must be fetched before the hook is mapped; otherwise the row would name
        // Cheat_SubstituteRead as its own previous handler, and a compare would call itself
        // without end.
        row.previous = Bus_GetReader(e->address);
        Bus_MapReader(e->address, e->address, Cheat_SubstituteRead);
    }
}

// Everything is taken down and set up anew, because one edit can change which cheat wins: with two
// substitutes for $8000, deleting the first lets the second take the hook.
void Cheat_RebuildSubstitutes(void)
{
    // Put the handlers back in reverse order, so an address hooked twice (impossible
    // while the first cheat wins, but cheap to keep right) ends with its original.
    for (int i = substituteCount - 1; i >= 0; i--)
        Bus_MapReader(SubstituteTable[i].address, SubstituteTable[i].address,
                      SubstituteTable[i].previous);
    substituteCount = 0;
    Cheat_InstallSubstitutes();
}

// The saved handlers are dropped and not put back, since restoring them would overwrite the new
// ones with those from before power-on.
void Cheat_ReinstallSubstitutes(void)
{
    substituteCount = 0;                     // power-on has just replaced every handler
    Cheat_InstallSubstitutes();
}

uint8_t Cheat_SubstituteRead(uint32_t address)
{
    for (int i = 0; i < substituteCount; i++) {
        const SubstituteRow &row = SubstituteTable[i];
        if (row.address != (address & 0xFFFF))
            continue;
        // With value 5 and compare 0x1A, a real byte of 0x1A reads as 5 and a real 0x20 stays
        // 0x20. Without a compare the previous handler is not called at all, so any side effect of
        // its read does not happen.
        if (row.compare >= 0) {
            uint8_t real = row.previous(address);
            if (real != uint8_t(row.compare))
                return real;
        }
        return row.value;
    }
    return Bus_OpenBusRead(address);
}
