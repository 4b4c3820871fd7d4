#pragma once
// A table-driven rig for the boards built on the MMC3 core: load a bank-numbered image on
// an iNES mapper (or set a UNIF board up on its chips), write registers, read back which
// PRG and CHR bank and which nametable arrangement each window shows, and take the board
// through a real save-state round trip.
//
// The image numbers every 8 KiB PRG bank and every 1 KiB CHR bank in its first two bytes
// (low, high), so banks past 255 are told apart. A board's own CHR RAM is marked after
// power (1 KiB unit k: $E0 + k, $EE), so Mmc3Rig_ChrAt reports it as MMC3_RIG_RAM + k.

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "boards/board.h"
#include "boards/nintendo/mmc3.h"
#include "core/cart.h"
#include "core/driver.h"
#include "core/host.h"
#include "core/ppu/ppu.h"
#include "core/state.h"
#include "cpu/cpu.h"
#include "formats/ines.h"
#include "support/test_rig.h"

constexpr int MMC3_RIG_RAM = 0x10000;        // + unit: the board's CHR RAM
constexpr int MMC3_RIG_ANY = -1;             // not checked

inline std::vector<uint8_t> Mmc3Rig_Image(int prgKiB, int chrKiB, int mapper, uint8_t flags6 = 0)
{
    std::vector<uint8_t> image(16, 0);
    std::memcpy(image.data(), "NES\x1A", 4);
    image[4] = uint8_t(prgKiB / 16);
    image[5] = uint8_t(chrKiB / 8);
    image[6] = uint8_t((flags6 & 0x0F) | ((mapper & 0x0F) << 4));
    image[7] = uint8_t(mapper & 0xF0);
    for (int bank = 0; bank < prgKiB / 8; bank++) {
        size_t at = image.size();
        image.insert(image.end(), 8192, uint8_t(bank));
        image[at + 1] = uint8_t(bank >> 8);
    }
    for (int bank = 0; bank < chrKiB; bank++) {
        size_t at = image.size();
        image.insert(image.end(), 1024, uint8_t(bank));
        image[at + 1] = uint8_t(bank >> 8);
    }
    return image;
}

// Marks the board-owned CHR RAM (after every power: power clears it).
inline void Mmc3Rig_MarkChrRam(void)
{
    if (!mmc3State.chrRam)
        return;
    for (uint32_t unit = 0; unit * 1024 < mmc3State.chrRamSize; unit++) {
        mmc3State.chrRam[unit * 1024] = uint8_t(0xE0 + unit);
        mmc3State.chrRam[unit * 1024 + 1] = 0xEE;
    }
}

// Loads the image on its iNES mapper and powers it.
inline bool Mmc3Rig_LoadInes(int mapper, int prgKiB, int chrKiB, uint8_t flags6 = 0)
{
    TestRig_Start();
    if (!TestRig_LoadImageBytes(Mmc3Rig_Image(prgKiB, chrKiB, mapper, flags6)))
        return false;
    Mmc3Rig_MarkChrRam();
    return true;
}

// Sets a UNIF board up on the chips of a loaded mapper-0 image, as the UNIF loader does: the
// record zeroed with the battery chunk's flag, the registry emptied, the init, power.
// defineChips, when given, replaces the image's chips first (a board on several chunks).
inline bool Mmc3Rig_LoadUnif(const char *name, int prgKiB, int chrKiB, int battery = 0,
                             void (*defineChips)(void) = nullptr)
{
    TestRig_Start();
    if (!TestRig_LoadImageBytes(Mmc3Rig_Image(prgKiB, chrKiB, 0)))
        return false;
    if (defineChips)
        defineChips();
    const UnifBoardEntry *row = Board_FindUnif(name);
    if (!row)
        return false;
    if (inesBoardRecord.Close)
        inesBoardRecord.Close();
    inesBoardRecord = BoardRecord{};
    inesBoardRecord.Battery = battery;
    State_ResetExtra(nullptr, nullptr);
    PpuAddressHook = nullptr;
    loaderChrRam = nullptr;                  // the chunks hold CHR ROM
    row->init(&inesBoardRecord);
    Core_Power();
    Mmc3Rig_MarkChrRam();
    return true;
}

inline int Mmc3Rig_PrgAt(uint16_t address)
{
    return TestRig_Peek(address) | (TestRig_Peek(uint16_t(address + 1)) << 8);
}

inline int Mmc3Rig_ChrAt(int page)
{
    uint16_t address = uint16_t(page * 0x400);
    uint8_t low = TestRig_PatternByte(address), high = TestRig_PatternByte(uint16_t(address + 1));
    if (high == 0xEE)
        return MMC3_RIG_RAM + (low - 0xE0);
    return low | (high << 8);
}

// The four nametable pages as halves of NametableRam: "ABAB" vertical, "AABB" horizontal,
// "AAAA"/"BBBB" one-screen; '?' for a page elsewhere.
inline std::string Mmc3Rig_Nametables(void)
{
    std::string pages;
    for (int i = 0; i < 4; i++) {
        if (NametableMap[i] == NametableRam)
            pages += 'A';
        else if (NametableMap[i] == NametableRam + 1024)
            pages += 'B';
        else
            pages += '?';
    }
    return pages;
}

inline bool Mmc3Rig_IrqRaised(void)
{
    return (cpuState.pendingInterrupts & IRQ_SRC_EXTERNAL) != 0;
}

using Mmc3RigWrites = std::vector<std::pair<uint16_t, uint8_t>>;

inline void Mmc3Rig_Write(const Mmc3RigWrites &writes)
{
    for (const auto &write : writes)
        TestRig_Write(write.first, write.second);
}

// What a case expects: the 8 KiB PRG banks at $8000/$A000/$C000/$E000, the 1 KiB CHR banks
// of the eight pattern pages (MMC3_RIG_ANY skips one), the nametables (null: not checked).
struct Mmc3RigView {
    int prg[4];
    int chr[8];
    const char *nametables;
};

inline void Mmc3Rig_Expect(const Mmc3RigView &view, const std::string &when)
{
    for (int i = 0; i < 4; i++) {
        uint16_t address = uint16_t(0x8000 + i * 0x2000);
        if (view.prg[i] != MMC3_RIG_ANY) {
            EXPECT_EQ(Mmc3Rig_PrgAt(address), view.prg[i])
                << when << ": PRG at $" << std::hex << address;
        }
    }
    for (int i = 0; i < 8; i++) {
        if (view.chr[i] != MMC3_RIG_ANY) {
            EXPECT_EQ(Mmc3Rig_ChrAt(i), view.chr[i])
                << when << ": CHR at $" << std::hex << i * 0x400;
        }
    }
    if (view.nametables) {
        EXPECT_EQ(Mmc3Rig_Nametables(), view.nametables) << when;
    }
}

// The core's error boxes of this run, one per line.
inline std::string Mmc3Rig_Errors(void)
{
    std::string all;
    for (const auto &error : headlessHost.errors)
        all += std::string(error) + "\n";
    return all;
}

// Saves a state, wrecks the machine (power-on, the extra registers and the maps
// scrambled), loads the state back. The caller then checks the view again.
inline void Mmc3Rig_StateRoundTrip(void)
{
    std::vector<uint8_t> state;
    ASSERT_EQ(State_WriteMemory(&state), 1);
    Core_Power();
    std::memset(mmc3State.extraRegs, 0x5A, sizeof mmc3State.extraRegs);
    std::memset(mmc3State.bankRegs, 0x33, sizeof mmc3State.bankRegs);
    Cart_MapPrg32K(0x8000, 1);
    Cart_MapChr8K(3);
    Cart_SetMirroring(MIRROR_SINGLE_B);
    ASSERT_EQ(State_ReadMemory(state.data(), state.size(), 1), 1) << headlessHost.messages;
}

// One row of a board's decode table.
struct Mmc3RigCase {
    const char *what;
    int mapper;                              // iNES mapper, or -1 with a UNIF name
    const char *unif;
    int prgKiB, chrKiB;
    Mmc3RigWrites writes;
    Mmc3RigView view;
};

inline void PrintTo(const Mmc3RigCase &row, std::ostream *out)
{
    *out << row.what;
}

// Loads, writes, checks; then the state round trip and the same checks.
inline void Mmc3Rig_RunCase(const Mmc3RigCase &c)
{
    if (c.unif)
        ASSERT_TRUE(Mmc3Rig_LoadUnif(c.unif, c.prgKiB, c.chrKiB)) << c.unif;
    else
        ASSERT_TRUE(Mmc3Rig_LoadInes(c.mapper, c.prgKiB, c.chrKiB)) << Mmc3Rig_Errors();
    EXPECT_TRUE(headlessHost.errors.empty()) << Mmc3Rig_Errors();
    Mmc3Rig_Write(c.writes);
    Mmc3Rig_Expect(c.view, "after the writes");
    Mmc3Rig_StateRoundTrip();
    Mmc3Rig_Expect(c.view, "after a state round trip");
}

// The tags of the extra registry in order, nested tables flattened.
inline std::vector<std::string> Mmc3Rig_Tags(void)
{
    std::vector<std::string> tags;
    for (int i = 0; i < stateExtraCount; i++) {
        const StateEntry &entry = StateExtraRegistry[i];
        if (entry.size == STATE_NESTED) {
            for (const StateEntry *row = static_cast<const StateEntry *>(entry.data); row->data;
                 row++)
                tags.push_back(row->tag);
        } else {
            tags.push_back(entry.tag);
        }
    }
    return tags;
}
