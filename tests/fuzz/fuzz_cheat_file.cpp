// Cheat files of any bytes, and the same bytes as Game Genie and 8-digit codes. Whatever
// the file holds, every cheat read has a printable name, a compare byte or none, and a
// line of at most 2047 characters when written; written and read again it gives the same
// list; its RAM patches land in the cheatable pages only; its substitutions answer reads
// as the cheats say, and dropping the list puts every read handler back. The decoders
// take exactly the lengths they promise and nothing else.

#include <cstring>
#include <string>

#include "core/cheat.h"
#include "cpu/bus.h"
#include "fuzz/fuzz.h"

static void CheatFile_Check(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "cheat-file promise broken: %s\n", what);
        std::abort();
    }
}

static void CheatFile_Seeds(FuzzSeeds *seeds)
{
    const char *texts[] = {
        "SC:0300:05:02:Lives\n0300:05:x\nzz\n:0a01:7f:Hidden energy\r\n",
        "S:91d9:ad:SXIOPO\nSC91d9:ad:05:twice\nC::ffff::ff::ff::all ones\n",
        "6123:09:work ram\n8000:04:rom\n\n   \n0400:01",
        "SXIOPO\nNNNNNNNN\n00000312\nffff1000\n",
        "10000:05:address too long\n0300:5:short value\nS0300:05:\x01\xff name\n",
    };
    for (const char *text : texts)
        seeds->push_back(std::vector<uint8_t>(text, text + std::strlen(text)));
    std::string longLine = "0300:05:" + std::string(3000, 'n') + "\n0301:06:after\n";
    seeds->push_back(std::vector<uint8_t>(longLine.begin(), longLine.end()));
    seeds->push_back(std::vector<uint8_t>());
}

struct CheatCopy {
    std::string name;
    uint32_t address;
    uint8_t value;
    int32_t compare, enabled, substitute;
};

static std::vector<CheatCopy> CheatFile_List(void)
{
    std::vector<CheatCopy> list;
    Cheat_ForEach(
        [](const char *name, uint32_t address, uint8_t value, int32_t compare, int32_t enabled,
           int32_t substitute, void *user) {
            static_cast<std::vector<CheatCopy> *>(user)->push_back(
                {name, address, value, compare, enabled, substitute});
            return 1;
        },
        &list);
    return list;
}

static bool CheatFile_Same(const std::vector<CheatCopy> &a, const std::vector<CheatCopy> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].name != b[i].name || a[i].address != b[i].address || a[i].value != b[i].value ||
            a[i].compare != b[i].compare || a[i].enabled != b[i].enabled ||
            a[i].substitute != b[i].substitute)
            return false;
    return true;
}

// The bus under the cheats: every address reads a byte of its own.
static uint8_t CheatFile_Read(uint32_t address)
{
    return uint8_t(address * 7 + 3);
}

static void CheatFile_Decoders(const uint8_t *data, size_t size)
{
    // The input up to its first 0 or line end, at most 16 characters.
    char code[17];
    size_t n = 0;
    while (n < size && n < 16 && data[n] && data[n] != '\n')
        code[n] = char(data[n]), n++;
    code[n] = 0;
    uint32_t address = 0x12345;
    uint8_t value = 0;
    int32_t compare = -7, substitute = -7;
    int decoded = Cheat_DecodeGameGenie(code, &address, &value, &compare);
    CheatFile_Check(decoded == (n == 6 || n == 8), "Game Genie codes have 6 or 8 letters");
    if (decoded) {
        CheatFile_Check(address >= 0x8000 && address <= 0xFFFF, "Game Genie codes patch ROM");
        CheatFile_Check(n == 6 ? compare == -1 : compare >= 0 && compare <= 0xFF,
                        "8 letters give a compare byte, 6 none");
    }
    bool hex = n == 8;
    for (size_t i = 0; i < n; i++)
        hex = hex && std::strchr("0123456789abcdefABCDEF", code[i]) != nullptr;
    address = 0x12345;
    decoded = Cheat_DecodeActionReplay(code, &address, &value, &compare, &substitute);
    CheatFile_Check(decoded == hex, "8-digit codes are 8 hexadecimal digits");
    if (decoded) {
        CheatFile_Check(address <= 0xFFFF && value == 0 && compare == -1, "8-digit fields");
        CheatFile_Check(substitute == (address > 0x00FF), "substitutes above the zero page");
    }
}

int Fuzz_CheatFile(const uint8_t *data, size_t size)
{
    Fuzz_ResetHost();
    CheatFile_Decoders(data, size);

    // 2 KiB of console RAM at $0000, nothing else cheatable.
    static uint8_t ram[2048];
    std::memset(ram, 0, sizeof ram);
    Cheat_ClearRamMap();
    Cheat_AddRamPages(2, 0x0000, ram);
    // Once: every input puts back the handlers it hooked (checked at its end).
    static bool mapped = (Bus_MapReader(0x0000, 0xFFFF, CheatFile_Read), true);
    (void)mapped;

    const char *path = Fuzz_MemoryFile(0, data, size);
    if (!path)
        return 0;
    FILE *in = std::fopen(path, "rb");
    if (!in)
        return 0;
    Cheat_LoadFile(in);
    std::fclose(in);
    std::vector<CheatCopy> first = CheatFile_List();
    for (const CheatCopy &c : first) {
        CheatFile_Check(c.compare >= -1 && c.compare <= 0xFF, "compare is a byte or none");
        CheatFile_Check(c.address <= 0xFFFF, "addresses are CPU addresses");
        for (unsigned char ch : c.name)
            CheatFile_Check(ch >= 0x20 && ch < 0x80, "names hold printable characters");
    }

    // RAM patches: the later cheat of an address wins, and only the RAM pages are written.
    Cheat_ApplyRamPatches();
    std::vector<bool> patched(sizeof ram);
    for (size_t i = first.size(); i-- > 0;) {
        const CheatCopy &c = first[i];
        if (!c.enabled || c.substitute || c.address >= sizeof ram || patched[c.address])
            continue;
        patched[c.address] = true;           // the last cheat of the address
        CheatFile_Check(ram[c.address] == c.value, "a RAM patch stores its value");
    }
    for (size_t a = 0; a < sizeof ram; a++)
        CheatFile_Check(patched[a] || ram[a] == 0, "no other RAM is written");

    // Substitutions: the first enabled substitute of an address answers its reads.
    int substituted = 0;
    std::vector<bool> seen(0x10000);
    for (const CheatCopy &c : first) {
        if (!c.enabled || !c.substitute || seen[c.address])
            continue;
        seen[c.address] = true;
        if (++substituted > CHEAT_SUBSTITUTE_ROWS)
            break;
        uint8_t real = CheatFile_Read(c.address);
        uint8_t want = c.compare >= 0 && real != c.compare ? real : c.value;
        CheatFile_Check(Bus_GetReader(c.address)(c.address) == want, "a substitute read");
    }

    // Written and read again: the same list, one line of at most 2047 characters each.
    char *text = nullptr;
    size_t length = 0;
    FILE *out = open_memstream(&text, &length);
    if (!out)
        return 0;
    Cheat_SaveFile(out, 0);
    std::fclose(out);
    CheatFile_Check(Cheat_Count() == 0, "saving empties the list");
    size_t lines = 0;
    for (size_t start = 0; start < length; lines++) {
        const char *end = static_cast<const char *>(std::memchr(text + start, '\n', length - start));
        CheatFile_Check(end != nullptr, "every written line ends");
        CheatFile_Check(size_t(end - (text + start)) <= 2047, "written lines fit a line");
        start = size_t(end - text) + 1;
    }
    CheatFile_Check(lines == first.size(), "one line per cheat");
    FILE *again = fmemopen(text, length ? length : 1, "rb");
    if (again) {
        if (length)
            Cheat_LoadFile(again);
        std::fclose(again);
        CheatFile_Check(CheatFile_Same(CheatFile_List(), first), "the written list reads back");
    }
    std::free(text);

    Cheat_SaveFile(nullptr, 1);
    for (const CheatCopy &c : first)
        CheatFile_Check(Bus_GetReader(c.address) == CheatFile_Read, "handlers are put back");
    Cheat_ClearRamMap();
    return 0;
}

TOLV_FUZZ_TARGET(Fuzz_CheatFile, CheatFile_Seeds)
