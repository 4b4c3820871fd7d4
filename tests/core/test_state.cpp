// Save states: the file layout, reading by tag and size, refusals that leave the machine
// as it was, the extra registry, the slots with their messages and the slot bar.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "core/apu/apu.h"
#include "core/cart.h"
#include "core/debug.h"
#include "core/driver.h"
#include "core/files/bytes.h"
#include "core/files/paths.h"
#include "core/files/safefile.h"
#include "core/genie.h"
#include "core/host.h"
#include "core/ppu/ppu.h"
#include "core/ppu/video.h"
#include "core/state.h"
#include "core/state_slots.h"
#include "cpu/cpu.h"
#include "support/test_rig.h"
#include "support/testroms.h"

// GCC 12 sees a negative length in vector fills it cannot follow (a known false alarm).
#pragma GCC diagnostic ignored "-Wstringop-overflow"

namespace {

typedef std::vector<uint8_t> Bytes;

// One section of a state file as the tests see it.
struct Section {
    int type;
    size_t offset;                           // of the body in the file
    uint32_t size;
};

std::vector<Section> Sections(const Bytes &file)
{
    std::vector<Section> sections;
    size_t at = STATE_HEADER_BYTES;
    while (at + 5 <= file.size()) {
        uint32_t size = Mem_ReadLe32(&file[at + 1]);
        sections.push_back(Section{file[at], at + 5, size});
        at += 5 + size;
    }
    return sections;
}

// Offset of the data of the entry with this tag in the first section of the type; 0
// when there is none.
size_t EntryData(const Bytes &file, int type, const char *tagText, uint32_t *size = nullptr)
{
    uint8_t tag[4];
    State_TagBytes(tagText, tag);
    for (const Section &s : Sections(file)) {
        if (s.type != type)
            continue;
        size_t at = s.offset;
        while (at + 8 <= s.offset + s.size) {
            uint32_t bytes = Mem_ReadLe32(&file[at + 4]);
            if (std::memcmp(&file[at], tag, 4) == 0) {
                if (size)
                    *size = bytes;
                return at + 8;
            }
            at += 8 + bytes;
        }
        return 0;
    }
    return 0;
}

// A state file put together by hand: header and the given sections.
Bytes BuildFile(const std::vector<std::pair<int, Bytes>> &sections, uint8_t versionByte = 0xFF)
{
    Bytes file = {'Q', 'X', 'S', versionByte, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Mem_WriteLe32(&file[8], STATE_FORMAT_VERSION);
    for (const auto &section : sections) {
        file.push_back(uint8_t(section.first));
        uint8_t size[4];
        Mem_WriteLe32(size, uint32_t(section.second.size()));
        file.insert(file.end(), size, size + 4);
        file.insert(file.end(), section.second.begin(), section.second.end());
    }
    Mem_WriteLe32(&file[4], uint32_t(file.size() - STATE_HEADER_BYTES));
    return file;
}

Bytes Entry(const char *tagText, const Bytes &data)
{
    Bytes entry(4);
    State_TagBytes(tagText, entry.data());
    uint8_t size[4];
    Mem_WriteLe32(size, uint32_t(data.size()));
    entry.insert(entry.end(), size, size + 4);
    entry.insert(entry.end(), data.begin(), data.end());
    return entry;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes Capture(void)
{
    Bytes state;
    EXPECT_EQ(State_WriteMemory(&state), 1);
    return state;
}

class SaveState : public testing::Test {
protected:
    void SetUp() override
    {
        TestRig_Start();
        ASSERT_TRUE(TestRig_LoadImage(TOLV_DEMO_IMAGE));
        TestRig_RunFrames(20);
        headlessHost.errors.clear();
        headlessHost.messages.clear();
    }
    void TearDown() override
    {
        safeFileFailCommits = 0;
        debugHoldingFrame = 0;
        gameGenieMode = 0;
        TestRig_Close();
    }
};

// A refused load leaves every byte of the machine as it was, and says why in the log.
void ExpectRefusedAndUnchanged(const Bytes &file, const char *why)
{
    Bytes before = Capture();
    CpuState cpuBefore = cpuState;
    headlessHost.messages.clear();
    EXPECT_EQ(State_ReadMemory(file.data(), file.size(), 1), 0) << why;
    EXPECT_EQ(Capture(), before) << why;
    EXPECT_EQ(std::memcmp(&cpuState, &cpuBefore, sizeof cpuState), 0) << why;
    EXPECT_NE(headlessHost.messages.find("The state cannot be loaded: "), std::string::npos)
        << why;
}

} // namespace

TEST_F(SaveState, FileHasTheHeaderAndSectionsInTheWrittenOrder)
{
    Bytes file = Capture();
    ASSERT_GE(file.size(), size_t(STATE_HEADER_BYTES));
    EXPECT_EQ(std::memcmp(file.data(), "QXS\xFF", 4), 0);
    EXPECT_EQ(Mem_ReadLe32(&file[4]), file.size() - 16);
    EXPECT_EQ(Mem_ReadLe32(&file[8]), 9813u);
    EXPECT_EQ(Mem_ReadLe32(&file[12]), 0u);

    std::vector<int> types;
    for (const Section &s : Sections(file))
        types.push_back(s.type);
    EXPECT_EQ(types, (std::vector<int>{1, 2, 3, 4, 5, 6, 8, 16}));
    EXPECT_EQ(Sections(file)[6].size, 65544u);

    // The entries of sections 1-6 in order, with their sizes.
    struct Row {
        int type;
        const char *tag;
        uint32_t size;
    };
    static const Row rows[] = {
        {1, "PC", 2},   {1, "A", 1},    {1, "P", 1},    {1, "X", 1},    {1, "Y", 1},
        {1, "S", 1},    {1, "RAM", 2048}, {2, "JAMM", 1}, {2, "IQLB", 4}, {2, "ICoa", 4},
        {2, "ICou", 4}, {2, "TSBS", 8}, {3, "NTAR", 2048}, {3, "PRAM", 32}, {3, "SPRA", 256},
        {3, "PPUR", 4}, {3, "KOOK", 1}, {3, "DEAD", 1}, {3, "PSPL", 1},  {3, "XOFF", 1},
        {3, "VTOG", 1}, {3, "RADD", 2}, {3, "TADD", 2}, {3, "VBUF", 1},  {3, "PGEN", 1},
        {4, "JYRB", 2}, {4, "JOYS", 4}, {4, "LSTS", 1}, {6, "JOOP", 4},  {6, "FTS ", 4},
        {6, "NXTS", 4}, {6, "NXTD", 4}, {6, "FPTR", 4}, {6, "FCNT", 4},
    };
    std::vector<std::string> seen, wanted;
    for (const Section &s : Sections(file)) {
        if (s.type > 6 || s.type == 5)
            continue;
        for (size_t at = s.offset; at < s.offset + s.size;) {
            uint32_t size = Mem_ReadLe32(&file[at + 4]);
            seen.push_back(std::to_string(s.type) + " " +
                           std::string(reinterpret_cast<const char *>(&file[at]), 4) + " " +
                           std::to_string(size));
            at += 8 + size;
        }
    }
    for (const Row &row : rows) {
        uint8_t tag[4];
        State_TagBytes(row.tag, tag);
        wanted.push_back(std::to_string(row.type) + " " +
                         std::string(reinterpret_cast<const char *>(tag), 4) + " " +
                         std::to_string(row.size));
    }
    EXPECT_EQ(seen, wanted);
    // The sound unit's longest tag is stored by its first four characters.
    EXPECT_NE(EntryData(file, 5, "5HVD"), 0u);
    EXPECT_NE(EntryData(file, 5, "RWDA"), 0u);
}

// Every table of the core holds each tag (and size) once: a second row would never be
// loaded.
TEST_F(SaveState, NoTagIsUsedTwiceInACoreSection)
{
    Bytes file = Capture();
    for (const Section &s : Sections(file)) {
        if (s.type == 7 || s.type == 8)
            continue;
        std::vector<std::string> tags;
        for (size_t at = s.offset; at < s.offset + s.size;) {
            uint32_t size = Mem_ReadLe32(&file[at + 4]);
            std::string key(reinterpret_cast<const char *>(&file[at]), 4);
            key += "/" + std::to_string(size);
            EXPECT_EQ(std::count(tags.begin(), tags.end(), key), 0)
                << "section " << s.type << " holds " << key << " twice";
            tags.push_back(key);
            at += 8 + size;
        }
    }
}

TEST_F(SaveState, LoadingGoesBackToTheSavedFrameAndRunsOnTheSame)
{
    Bytes saved = Capture();
    TestRig_RunFrames(30);
    Bytes later = Capture();
    std::string laterHash = TestRig_FrameHash();

    // Read through a stream, with bytes following the state (as in a movie file): the
    // reader takes exactly the state and leaves the stream behind it.
    Bytes withTail = saved;
    withTail.insert(withTail.end(), {1, 2, 3, 4});
    FILE *stream = fmemopen(withTail.data(), withTail.size(), "rb");
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(State_Read(stream, 1), 1) << headlessHost.messages;
    EXPECT_EQ(std::ftell(stream), long(saved.size()));
    std::fclose(stream);
    EXPECT_EQ(Capture(), saved);

    TestRig_RunFrames(30);
    EXPECT_EQ(TestRig_FrameHash(), laterHash);
    EXPECT_EQ(Capture(), later);
}

TEST_F(SaveState, CutShortOrOverrunStatesAreRefusedAndUndone)
{
    Bytes file = Capture();
    std::vector<size_t> boundaries;
    for (const Section &s : Sections(file))
        boundaries.push_back(s.offset + s.size);

    // Cut at every offset, the total telling the truth about the cut bytes or not: only
    // a cut exactly between two sections is still a whole (shorter) state.
    Bytes before = Capture();
    for (size_t cut = 0; cut < file.size(); cut++) {
        Bytes part(file.begin(), file.begin() + cut);
        ASSERT_EQ(State_ReadMemory(part.data(), part.size(), 1), 0) << "cut at " << cut;
        if (cut < STATE_HEADER_BYTES)
            continue;
        Mem_WriteLe32(&part[4], uint32_t(cut - STATE_HEADER_BYTES));
        bool whole = cut == STATE_HEADER_BYTES ||
                     std::find(boundaries.begin(), boundaries.end(), cut) != boundaries.end();
        ASSERT_EQ(State_ReadMemory(part.data(), part.size(), 1), whole ? 1 : 0)
            << "cut at " << cut;
        if (whole || cut % 97 == 0) {
            ASSERT_EQ(State_ReadMemory(file.data(), file.size(), 1), 1);
            ASSERT_EQ(Capture(), before) << "cut at " << cut;
        }
    }

    // Through a stream, a short file is refused the same way.
    Bytes half(file.begin(), file.begin() + file.size() / 2);
    FILE *stream = fmemopen(half.data(), half.size(), "rb");
    EXPECT_EQ(State_Read(stream, 1), 0);
    std::fclose(stream);
    EXPECT_EQ(Capture(), before);

    // An entry that claims more than its section, a section more than the total.
    Bytes entryOverrun = file;
    Mem_WriteLe32(&entryOverrun[EntryData(file, 1, "RAM") - 4], 0x7FFFFFF0u);
    ExpectRefusedAndUnchanged(entryOverrun, "entry past its section");
    Bytes sectionOverrun = file;
    Mem_WriteLe32(&sectionOverrun[STATE_HEADER_BYTES + 1], 0xFFFFFFF0u);
    ExpectRefusedAndUnchanged(sectionOverrun, "section past the total");
    Bytes huge = file;
    Mem_WriteLe32(&huge[4], 0xFFFFFFFFu);
    ExpectRefusedAndUnchanged(huge, "total of 4 GiB");
    ExpectRefusedAndUnchanged(Bytes{'N', 'E', 'S', 0x1A, 1, 1}, "not a state");
}

TEST_F(SaveState, ProcessorTimingOutOfRangeIsRefusedAfterEverythingElseAndUndone)
{
    Bytes file = Capture();
    // Another picture and other RAM in the same file, so an undo has work to do.
    std::memset(&file[EntryData(file, 1, "RAM")], 0x5A, 2048);
    std::memset(&file[Sections(file)[6].offset], 0x81, 1000);
    Bytes budget = file;
    Mem_WriteLe32(&budget[EntryData(file, 2, "ICou")], 1u << 30);
    ExpectRefusedAndUnchanged(budget, "budget 2^30");
    Bytes extra = file;
    Mem_WriteLe32(&extra[EntryData(file, 2, "ICoa")], 5000);
    ExpectRefusedAndUnchanged(extra, "extra cycles 5000");

    // The same file with sound values out of range loads, brought into range.
    Bytes sound = file;
    std::memset(&sound[EntryData(file, 5, "LEN0")], 0x7F, 4);
    sound[EntryData(file, 5, "SIRQ")] = 0xFF;
    ASSERT_EQ(State_ReadMemory(sound.data(), sound.size(), 1), 1) << headlessHost.messages;
    EXPECT_EQ(InternalRam[0x123], 0x5A);
    EXPECT_EQ(apuState.lengthCounters[0], 0);
    EXPECT_EQ(apuState.irqStatus, 0xC0);
}

TEST_F(SaveState, EntriesMatchByTagAndExactSize)
{
    Bytes cpu = Join({Entry("A", {0x42}), Entry("RAM", Bytes(1024, 0x33)), Entry("X", {1, 2}),
                      Entry("ZZZZ", {9, 9, 9})});
    uint8_t ram0 = InternalRam[0];
    uint8_t x = cpuState.x;
    Bytes cpuFile = BuildFile({{1, cpu}});
    ASSERT_EQ(State_ReadMemory(cpuFile.data(), cpuFile.size(), 1), 1);
    EXPECT_EQ(cpuState.a, 0x42);
    EXPECT_EQ(InternalRam[0], ram0);         // a 1 KiB "RAM" is not the 2 KiB one
    EXPECT_EQ(cpuState.x, x);

    // Registered items: the same tag in two sizes, and a nested table.
    static uint8_t small[4], large[8], inner[2];
    static StateEntry nested[] = {{inner, 2, "INNR"}, {nullptr, 0, nullptr}};
    State_ResetExtra(nullptr, nullptr);
    State_AddExtra(small, 4, 0, "WRAM");
    State_AddExtra(nested, -1, 0, nullptr);
    State_AddExtra(large, 8, 0, "WRAMLONG");
    Bytes extra = Join({Entry("WRAM", Bytes(8, 0xBB)), Entry("INNR", {7, 8}),
                        Entry("WRAM", Bytes(4, 0xAA))});
    Bytes file = BuildFile({{16, extra}});
    ASSERT_EQ(State_ReadMemory(file.data(), file.size(), 1), 1);
    EXPECT_EQ(small[3], 0xAA);
    EXPECT_EQ(large[7], 0xBB);
    EXPECT_EQ(inner[1], 8);
    // Written back in place of the nested row, tags cut to four bytes.
    Bytes written = Capture();
    uint32_t size = 0;
    EXPECT_NE(EntryData(written, 16, "INNR", &size), 0u);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(std::memcmp(StateExtraRegistry[2].tag, "WRAM", 5), 0);
}

TEST_F(SaveState, VersionByteAndOldStatesClearPendingInterrupts)
{
    Bytes timing = Entry("IQLB", {0x00, 0x02, 0x00, 0x00});   // the frame IRQ
    struct Case {
        uint8_t versionByte;
        int32_t pending;
    };
    for (const Case &c : {Case{94, 0}, Case{95, IRQ_SRC_FRAME}, Case{99, IRQ_SRC_FRAME},
                          Case{0xFF, IRQ_SRC_FRAME}}) {
        Bytes file = BuildFile({{2, timing}}, c.versionByte);
        ASSERT_EQ(State_ReadMemory(file.data(), file.size(), 1), 1);
        EXPECT_EQ(cpuState.pendingInterrupts, c.pending) << int(c.versionByte);
    }
    // Undefined bits never come in.
    Bytes wild = BuildFile({{2, Entry("IQLB", {0xFF, 0xFF, 0xFF, 0x7F})}});
    ASSERT_EQ(State_ReadMemory(wild.data(), wild.size(), 1), 1);
    EXPECT_EQ(cpuState.pendingInterrupts, INT_DEFINED_BITS);
}

TEST_F(SaveState, UnknownSectionsWarnOncePerReadAndAreSkipped)
{
    Bytes file = BuildFile({{9, {1, 2, 3}}, {1, Entry("A", {0x17})}, {12, {}}});
    ASSERT_EQ(State_ReadMemory(file.data(), file.size(), 1), 1);
    ASSERT_EQ(headlessHost.errors.size(), 1u);
    EXPECT_EQ(headlessHost.errors[0],
              "Warning: Found unknown save chunk of type 9.\nThis could indicate the save "
              "state is corrupted\nor made with a different (incompatible) emulator version.");
    EXPECT_EQ(cpuState.a, 0x17);
}

TEST_F(SaveState, FrameCopyMustBeWholeAndNothingBeyondItIsTaken)
{
    ExpectRefusedAndUnchanged(BuildFile({{8, Bytes(65543, 0x81)}}), "frame copy cut short");
    Bytes large(65544 + 100, 0x82);
    large[65543] = 0x83;
    Bytes file = BuildFile({{8, large}});
    ASSERT_EQ(State_ReadMemory(file.data(), file.size(), 1), 1);
    EXPECT_EQ(FrameBufferBackup[0], 0x82);
    EXPECT_EQ(FrameBufferBackup[65543], 0x83);
}

TEST_F(SaveState, TheRegistryTakesSixtyThreeItems)
{
    static uint8_t items[64];
    State_ResetExtra(nullptr, nullptr);
    for (int i = 0; i < 64; i++) {
        char tag[5];
        std::snprintf(tag, sizeof tag, "T%03d", i);
        State_AddExtra(&items[i], 1, 0, tag);
    }
    EXPECT_EQ(stateExtraCount, 63);
    EXPECT_EQ(headlessHost.errors.size(), 1u);
    Bytes file = Capture();
    EXPECT_NE(EntryData(file, 16, "T062"), 0u);
    EXPECT_EQ(EntryData(file, 16, "T063"), 0u);
}

TEST_F(SaveState, ABoardGetsItsBanksBackThroughItsRestoreHook)
{
    // UNROM, 128 KiB: every 8 KiB of PRG holds its bank number.
    ASSERT_TRUE(TestRig_LoadImageBytes(TestRig_BankedImage(128, 0, 2, 0)));
    TestRig_Write(0xFFF0, 0x03);             // the bank byte answers on the data bus too
    uint8_t shown = TestRig_Peek(0x8000);
    Bytes file = Capture();
    TestRig_Write(0xFFF0, 0x01);
    ASSERT_NE(TestRig_Peek(0x8000), shown);
    ASSERT_EQ(State_ReadMemory(file.data(), file.size(), 1), 1) << headlessHost.messages;
    EXPECT_EQ(TestRig_Peek(0x8000), shown);
}

TEST_F(SaveState, NotBetweenFramesWhileTheDebuggerHoldsOne)
{
    Bytes file = Capture();
    debugHoldingFrame = 1;
    Bytes none;
    EXPECT_EQ(State_WriteMemory(&none), 0);
    EXPECT_EQ(State_ReadMemory(file.data(), file.size(), 1), 0);
    EXPECT_NE(headlessHost.messages.find("while the debugger is stopped inside a frame"),
              std::string::npos);
}

// ---- Slots -----------------------------------------------------------------------------

class StateSlots : public SaveState {
protected:
    std::filesystem::path dir;
    void SetUp() override
    {
        SaveState::SetUp();
        dir = std::filesystem::temp_directory_path() /
              ("tolv-state-" + std::to_string(getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "qxs");
        Paths_SetBaseDir(dir.c_str());
        State_ScanSlots();
    }
    void TearDown() override
    {
        SaveState::TearDown();
        Paths_SetBaseDir("");
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path SlotFile(int slot)
    {
        char *name = Paths_Make(PATH_STATE, slot, nullptr);
        std::filesystem::path path = name;
        Mem_Free(name);
        return path;
    }
    static std::string Message(void)
    {
        int left = 0;
        return Video_CurrentMessage(&left);
    }
    static Bytes ReadFile(const std::filesystem::path &path)
    {
        std::string text;
        Test_ReadFile(path.string(), &text);
        return Bytes(text.begin(), text.end());
    }
};

TEST_F(StateSlots, SaveAndLoadTheCurrentSlot)
{
    EXPECT_EQ(stateCurrentSlot, 1);
    EXPECT_EQ(State_SelectSlot(3, 0), 1);
    State_Save(nullptr);
    EXPECT_EQ(Message(), "State 3 saved.");
    EXPECT_EQ(StateSlotExists[3], 1);
    EXPECT_EQ(SlotFile(3).filename().string().substr(SlotFile(3).filename().string().size() - 4),
              ".qx3");
    Bytes saved = ReadFile(SlotFile(3));
    EXPECT_EQ(saved, Capture());

    TestRig_RunFrames(10);
    EXPECT_EQ(State_Load(nullptr), 0);
    EXPECT_EQ(stateLoadFailed, 0);
    EXPECT_EQ(Message(), "State 3 loaded.");
    EXPECT_EQ(Capture(), saved);

    // A fresh scan finds the file; slot 1 is current again.
    State_SelectSlot(5, 0);
    State_ScanSlots();
    EXPECT_EQ(stateCurrentSlot, 1);
    EXPECT_EQ(StateSlotExists[3], 1);
    EXPECT_EQ(StateSlotExists[5], 0);
}

TEST_F(StateSlots, AFailedWriteKeepsTheOldStateAndSaysSo)
{
    State_SelectSlot(4, 0);
    State_Save(nullptr);
    Bytes old = ReadFile(SlotFile(4));
    TestRig_RunFrames(5);
    safeFileFailCommits = 1;
    State_Save(nullptr);
    EXPECT_EQ(Message(), "State 4 save error.");
    EXPECT_EQ(ReadFile(SlotFile(4)), old);

    // A slot that had no file keeps its flag clear; no temporary file is left behind.
    State_SelectSlot(6, 0);
    State_Save(nullptr);
    EXPECT_EQ(StateSlotExists[6], 0);
    EXPECT_FALSE(std::filesystem::exists(SlotFile(6)));
    int files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir / "qxs")) {
        (void)entry;
        files++;
    }
    EXPECT_EQ(files, 1);
}

TEST_F(StateSlots, DamagedOrMissingSlotFilesAreReportedAndChangeNothing)
{
    State_SelectSlot(2, 0);
    EXPECT_EQ(State_Load(nullptr), 1);
    EXPECT_EQ(stateLoadFailed, 1);
    EXPECT_EQ(Message(), "State 2 load error.");
    EXPECT_EQ(StateSlotExists[2], 0);

    Bytes file = Capture();
    file.resize(file.size() - 10);
    FILE *out = std::fopen(SlotFile(2).c_str(), "wb");
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
    Bytes before = Capture();
    EXPECT_EQ(State_Load(nullptr), 1);
    EXPECT_EQ(Message(), "Error(s) reading state 2!");
    EXPECT_EQ(StateSlotExists[2], 1);
    EXPECT_EQ(Capture(), before);
}

TEST_F(StateSlots, NamedFilesLeaveTheSlotFlagsAlone)
{
    std::string named = (dir / "named state").string();
    State_SelectSlot(7, 0);
    State_Save(named.c_str());
    EXPECT_EQ(Message(), "State 7 saved.");
    EXPECT_EQ(StateSlotExists[7], 0);
    EXPECT_EQ(State_Load(named.c_str()), 0);
    EXPECT_EQ(StateSlotExists[7], 0);
    EXPECT_EQ(State_Load((dir / "missing").c_str()), 1);
    EXPECT_EQ(StateSlotExists[7], 0);
}

TEST_F(StateSlots, TheGameGenieMenuRefusesStates)
{
    gameGenieMode = 1;
    State_Save(nullptr);
    EXPECT_EQ(Message(), "Cannot save QXS in GG screen.");
    EXPECT_FALSE(std::filesystem::exists(SlotFile(1)));
    EXPECT_EQ(State_Load(nullptr), 1);
    EXPECT_EQ(Message(), "Cannot load QXS in GG screen.");
}

TEST_F(StateSlots, SelectingShowsTheBarWhichCountsDown)
{
    State_SelectSlot(0, 0);
    State_Save(nullptr);
    EXPECT_EQ(State_SelectSlot(9, 1), 0);
    EXPECT_EQ(Message(), "-select state-");
    EXPECT_EQ(stateSlotBarTimer, 180);
    State_NextSlot(1);
    EXPECT_EQ(stateCurrentSlot, 0);
    State_NextSlot(-1);
    EXPECT_EQ(stateCurrentSlot, 9);

    // Drawn at the end of the frame: the bar's cells sit above the last shown line.
    TestRig_RunFrames(1);
    EXPECT_EQ(stateSlotBarTimer, 179);
    int last = 0;
    Core_GetRenderedLines(nullptr, &last);
    int top = last - 34;
    // The frame of the current slot (9, cell 9) is in the interface colour 4.
    EXPECT_EQ(FrameBuffer[top * 256 + 22 * 9 - 4], 4);
    // Saving and loading hide the bar.
    State_Save(nullptr);
    EXPECT_EQ(stateSlotBarTimer, 0);
    // -1 only hides it.
    State_SelectSlot(9, 1);
    EXPECT_EQ(State_SelectSlot(-1, 0), 0);
    EXPECT_EQ(stateCurrentSlot, 9);
    EXPECT_EQ(stateSlotBarTimer, 0);
}

// ---- Every built board ------------------------------------------------------------------

namespace {

// What a board's registers decide: the 8 KiB PRG banks, the 1 KiB CHR pages and the
// name-table pages.
std::vector<uintptr_t> BoardView(void)
{
    std::vector<uintptr_t> view;
    for (uint16_t a = 0x8000; a >= 0x8000; a = uint16_t(a + 0x2000))
        view.push_back(TestRig_Peek(a));
    for (uint16_t a = 0; a < 0x2000; a += 0x400)
        view.push_back(TestRig_PatternByte(a));
    for (uint8_t *page : NametableMap)
        view.push_back(uintptr_t(page));
    return view;
}

void BoardWrites(uint8_t value)
{
    // The registers of the built boards answer at $6000-$7FFF or $8000-$FFFF (mapper 156
    // at $C000-$C014); $FFF0
    // holds the last bank's number, so boards with bus conflicts see the value through.
    for (uint16_t a : {0x6000, 0x7FFD, 0x7FFE, 0x7FFF, 0x8000, 0xC000, 0xC004, 0xC010, 0xC014,
                       0xFFF0})
        TestRig_Write(a, value);
}

} // namespace

class BoardStates : public testing::TestWithParam<int> {};

TEST_P(BoardStates, RegistersComeBackWithTheirBanksAndNoTagIsRegisteredTwice)
{
    TestRig_Start();
    int mapper = GetParam();
    ASSERT_TRUE(TestRig_LoadImageBytes(TestRig_BankedImage(256, mapper == 13 ? 0 : 128, mapper, 0)))
        << headlessHost.messages;
    BoardWrites(0x5B);
    std::vector<uintptr_t> saved = BoardView();
    Bytes file = Capture();
    BoardWrites(0xA4);
    if (mapper != 0 && mapper != 13) {       // no registers; the same blank CHR RAM pages
        EXPECT_NE(BoardView(), saved) << "mapper " << mapper << ": the writes changed nothing";
    }
    ASSERT_EQ(State_ReadMemory(file.data(), file.size(), 1), 1) << headlessHost.messages;
    EXPECT_EQ(BoardView(), saved) << "mapper " << mapper;
    EXPECT_EQ(Capture(), file) << "mapper " << mapper;

    std::vector<std::string> keys;
    for (const Section &s : Sections(file)) {
        if (s.type != 16)
            continue;
        for (size_t at = s.offset; at < s.offset + s.size;) {
            uint32_t size = Mem_ReadLe32(&file[at + 4]);
            std::string key = std::string(reinterpret_cast<const char *>(&file[at]), 4) + "/" +
                              std::to_string(size);
            EXPECT_EQ(std::count(keys.begin(), keys.end(), key), 0)
                << "mapper " << mapper << " registers " << key << " twice";
            keys.push_back(key);
            at += 8 + size;
        }
    }
    TestRig_Close();
}

INSTANTIATE_TEST_SUITE_P(Built, BoardStates,
                         testing::Values(0, 2, 3, 7, 11, 13, 34, 66, 70, 78, 87, 93, 94, 96, 107,
                                         140, 144, 152, 156, 185));
