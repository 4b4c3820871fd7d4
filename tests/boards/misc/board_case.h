#pragma once
// A table-driven run of a board on a bank-numbered image (every 8 KiB of PRG and every
// 1 KiB of CHR holds its bank number): register writes, the bytes then seen at CPU and
// pattern addresses and the mirroring byte; then a state round trip of the board's own
// entries: their bytes are copied aside, the game writes on and the maps are scrambled,
// the bytes are copied back and the restore hook must bring back every page as it was.
// The same again through a whole save-state file, and no tag registered twice.

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boards/legacy.h"
#include "core/cart.h"
#include "core/host.h"
#include "core/state.h"
#include "formats/ines.h"
#include "support/board_images.h"

struct BoardWrite {
    uint16_t a = 0;                          // 0 ends the list
    uint8_t v = 0;
};
struct BoardExpect {
    uint16_t address = 0;                    // below $2000 a pattern address, else CPU
    int value = -1;                          // -1 ends the list
};
struct BoardCase {
    const char *what;
    int mapper, prgKiB, chrKiB;
    BoardWrite writes[6];
    BoardExpect expects[8];
    int mirroring;                           // cartMirroring afterwards, -1 not checked
};

inline void PrintTo(const BoardCase &row, std::ostream *out)
{
    *out << row.what;
}

// Every entry of the extra registry, nested tables flattened.
inline void BoardCase_CollectEntries(StateEntry *table, int count, std::vector<StateEntry> *out)
{
    for (int i = 0; (count < 0 || i < count) && table[i].data; i++) {
        if (table[i].size == STATE_NESTED)
            BoardCase_CollectEntries(static_cast<StateEntry *>(table[i].data), -1, out);
        else
            out->push_back(table[i]);
    }
}

inline std::vector<StateEntry> BoardCase_Entries(void)
{
    std::vector<StateEntry> entries;
    BoardCase_CollectEntries(StateExtraRegistry, stateExtraCount, &entries);
    return entries;
}

inline bool BoardCase_HasTag(const char *tag)
{
    for (const StateEntry &entry : BoardCase_Entries())
        if (entry.tag && std::strncmp(entry.tag, tag, 4) == 0)
            return true;
    return false;
}

// What the maps show: CPU pages $6000-$FFFF, pattern and nametable pages.
struct BoardMaps {
    uint8_t *cpu[20];
    uint8_t *chr[8];
    uint8_t *nametable[4];
    uint8_t chrWritable, nametableWritable;
};

inline BoardMaps BoardCase_Maps(void)
{
    BoardMaps maps{};
    for (int i = 0; i < 20; i++)
        maps.cpu[i] = CpuPageMap[12 + i].base;
    for (int i = 0; i < 8; i++)
        maps.chr[i] = ChrPageMap[i];
    for (int i = 0; i < 4; i++)
        maps.nametable[i] = NametableMap[i];
    maps.chrWritable = chrPageWritableMask;
    maps.nametableWritable = nametableWritableMask;
    return maps;
}

inline void BoardCase_ExpectSameMaps(const BoardMaps &want, const BoardMaps &got)
{
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(want.cpu[i], got.cpu[i]) << "CPU page $" << std::hex << (0x6000 + i * 0x800);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(want.chr[i], got.chr[i]) << "pattern page " << i;
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(want.nametable[i], got.nametable[i]) << "nametable page " << i;
    EXPECT_EQ(want.chrWritable, got.chrWritable);
    EXPECT_EQ(want.nametableWritable, got.nametableWritable);
}

// Saves the entries, lets `later` run (the game going on), scrambles the maps, loads the
// entries back and restores; every page must be as it was at the save.
template <typename Later> inline void BoardCase_RoundTrip(Later later)
{
    BoardMaps saved = BoardCase_Maps();
    std::vector<StateEntry> entries = BoardCase_Entries();
    std::vector<std::vector<uint8_t>> bytes;
    for (const StateEntry &entry : entries) {
        const uint8_t *data = static_cast<const uint8_t *>(entry.data);
        bytes.emplace_back(data, data + (entry.size & ~STATE_MULTIBYTE));
    }
    later();
    Cart_MapPrg32K(0x8000, 1);
    if (ChrChipSlots[CHIP_CHR_ROM].data && !ChrChipSlots[CHIP_CHR_ROM].isRam)
        Cart_MapChr8K(1);
    if (cartMirroring != 2)
        Cart_SetMirroring(NametableMap[0] == NametableRam ? MIRROR_SINGLE_B : MIRROR_SINGLE_A);
    for (size_t i = 0; i < entries.size(); i++)
        std::memcpy(entries[i].data, bytes[i].data(), bytes[i].size());
    ASSERT_NE(StateRestoreHook, nullptr);
    StateRestoreHook(STATE_FORMAT_VERSION);
    BoardCase_ExpectSameMaps(saved, BoardCase_Maps());
}

inline void BoardCase_Run(const BoardCase &c)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(c.prgKiB, c.chrKiB, c.mapper)))
        << headlessHost.messages;
    EXPECT_TRUE(headlessHost.errors.empty()) << headlessHost.errors[0];
    for (const BoardWrite &w : c.writes)
        if (w.a)
            TestRig_Write(w.a, w.v);
    for (const BoardExpect &e : c.expects) {
        if (e.value < 0)
            break;
        int got = e.address < 0x2000 ? TestRig_PatternByte(e.address) : TestRig_Peek(e.address);
        EXPECT_EQ(got, e.value) << "at $" << std::hex << e.address;
    }
    if (c.mirroring >= 0) {
        EXPECT_EQ(cartMirroring, c.mirroring);
    }
    // The game goes on: every register of the case written again with other values.
    auto later = [&c] {
        for (const BoardWrite &w : c.writes)
            if (w.a)
                TestRig_Write(w.a, uint8_t(w.v ^ 0xA5));
    };
    BoardCase_RoundTrip(later);

    BoardMaps saved = BoardCase_Maps();
    std::vector<uint8_t> file;
    ASSERT_EQ(State_WriteMemory(&file), 1);
    later();
    ASSERT_EQ(State_ReadMemory(file.data(), file.size(), 0), 1) << headlessHost.messages;
    BoardCase_ExpectSameMaps(saved, BoardCase_Maps());

    std::vector<std::string> tags;
    for (const StateEntry &entry : BoardCase_Entries()) {
        std::string tag(entry.tag, strnlen(entry.tag, 4));
        EXPECT_EQ(std::count(tags.begin(), tags.end(), tag), 0) << tag << " registered twice";
        tags.push_back(tag);
    }
}
