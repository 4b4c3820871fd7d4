// The boards only UNIF images name: register decode on images whose PRG chips and CHR
// banks can be told apart, and a state round trip of each board (the maps and memory
// after a state load are those at the save, whatever the game did in between).

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "boards/board.h"
#include "boards/misc/unif_boards.h"
#include "core/cart.h"
#include "core/driver.h"
#include "core/host.h"
#include "core/state.h"
#include "formats/unif.h"
#include "support/test_rig.h"
#include "support/unif_writer.h"

// Every 8 KiB bank of a PRG chip holds its bank number; every 1 KiB of CHR likewise.
static std::vector<uint8_t> UnifBoards_Chip(int kib, int unit)
{
    std::vector<uint8_t> chip;
    for (int bank = 0; bank < kib / unit; bank++)
        chip.insert(chip.end(), size_t(unit) * 1024, uint8_t(bank));
    return chip;
}

// The board's image: PRG chips of the given sizes (0: absent), 64 KiB of CHR ROM, MIRR 5
// so the board sets the mirroring.
static bool UnifBoards_Load(const std::string &board, std::vector<int> prgKiB,
                            bool battery = false)
{
    std::vector<UnifChunk> chunks = {UnifWriter_Text("MAPR", board, true)};
    for (size_t n = 0; n < prgKiB.size(); n++)
        if (prgKiB[n])
            chunks.push_back(UnifWriter_Chunk("PRG" + std::to_string(n),
                                              UnifBoards_Chip(prgKiB[n], 8)));
    chunks.push_back(UnifWriter_Chunk("CHR0", UnifBoards_Chip(64, 1)));
    chunks.push_back(UnifWriter_Byte("MIRR", 5));
    if (battery)
        chunks.push_back(UnifWriter_Byte("BATR", 0));
    TestRig_Start();
    return TestRig_LoadImageBytes(UnifWriter_Image(chunks));
}

// Which PRG chip and 8 KiB bank the CPU address shows: {chip, bank}, {-1, -1} when none.
static std::pair<int, int> UnifBoards_PrgAt(uint16_t address)
{
    const uint8_t *byte = Cart_CpuBytePointer(address);
    for (int slot = 0; byte && slot < CART_CHIP_SLOTS; slot++) {
        const CartPrgChip &chip = PrgChipSlots[slot];
        if (chip.data && byte >= chip.data && byte < chip.data + chip.size)
            return {slot, int((byte - chip.data) / 8192)};
    }
    return {-1, -1};
}

// What the board shows: every 2 KiB of $6000-$FFFF, the pattern and nametable pages, and
// what the reads return.
static std::vector<uintptr_t> UnifBoards_Snapshot(void)
{
    std::vector<uintptr_t> snap;
    for (uint32_t a = 0x6000; a < 0x10000; a += 0x800) {
        snap.push_back(uintptr_t(Cart_CpuBytePointer(a)));
        snap.push_back(TestRig_Peek(uint16_t(a)));
    }
    for (int page = 0; page < 8; page++)
        snap.push_back(uintptr_t(ChrPageMap[page]));
    for (int page = 0; page < 4; page++)
        snap.push_back(uintptr_t(NametableMap[page]));
    return snap;
}

// Saved now, the writes done, loaded back: the board must show what it showed at the save.
static void UnifBoards_ExpectRoundTrip(const std::vector<std::pair<uint16_t, uint8_t>> &writes)
{
    std::vector<uintptr_t> before = UnifBoards_Snapshot();
    std::vector<uint8_t> state;
    ASSERT_TRUE(State_WriteMemory(&state));
    for (const auto &w : writes)
        TestRig_Write(w.first, w.second);
    EXPECT_NE(UnifBoards_Snapshot(), before) << "the writes changed nothing";
    ASSERT_TRUE(State_ReadMemory(state.data(), state.size(), 1)) << headlessHost.messages;
    EXPECT_EQ(UnifBoards_Snapshot(), before);
}

static bool UnifBoards_Vertical(void)
{
    return NametableMap[0] == NametableRam && NametableMap[1] == NametableRam + 1024 &&
           NametableMap[2] == NametableRam;
}
static bool UnifBoards_Horizontal(void)
{
    return NametableMap[0] == NametableRam && NametableMap[1] == NametableRam &&
           NametableMap[2] == NametableRam + 1024;
}

TEST(UnifBoards, Dreamtech01LatchesAtOneAddress)
{
    ASSERT_TRUE(UnifBoards_Load("DREAMTECH01", {256})) << headlessHost.messages;
    EXPECT_EQ(TestRig_Peek(0x8000), 0);
    EXPECT_EQ(TestRig_Peek(0xC000), 16);                // 16 KiB bank 8
    TestRig_Write(0x5021, 5);                           // not the register
    EXPECT_EQ(TestRig_Peek(0x8000), 0);
    TestRig_Write(0x5020, 0x0B);                        // & 7: 16 KiB bank 3
    EXPECT_EQ(TestRig_Peek(0x8000), 6);
    EXPECT_EQ(TestRig_Peek(0xBFFF), 7);
    UnifBoards_ExpectRoundTrip({{0x5020, 1}});
}

TEST(UnifBoards, KonamiQtaiRegistersBanksAndRam)
{
    ASSERT_TRUE(UnifBoards_Load("KONAMI-QTAI", {128, 64}, true)) << headlessHost.messages;
    EXPECT_EQ(UnifBoards_PrgAt(0xE000), std::make_pair(1, 7));   // last bank of chip 1
    TestRig_Write(0x8A00, 1);                           // R10: vertical
    EXPECT_TRUE(UnifBoards_Vertical());
    TestRig_Write(0x8A00, 0);
    EXPECT_TRUE(UnifBoards_Horizontal());
    TestRig_Write(0x8200, 0x43);                        // R2: chip 1, bank 3 at $8000
    TestRig_Write(0x83FF, 0x05);                        // R3 at a mirror: chip 0, bank 5
    TestRig_Write(0x8400, 0x7F);                        // R4: bank & $3F of chip 1, wrapped
    EXPECT_EQ(UnifBoards_PrgAt(0x8000), std::make_pair(1, 3));
    EXPECT_EQ(UnifBoards_PrgAt(0xA000), std::make_pair(0, 5));
    EXPECT_EQ(UnifBoards_PrgAt(0xC000), std::make_pair(1, 63 % 8));
    TestRig_Write(0x8C00, 0x99);
    TestRig_Write(0x8D00, 0x66);
    EXPECT_EQ(TestRig_Read(0xDC00), 0x99);              // R12
    EXPECT_EQ(TestRig_Read(0xDD00), 0x66);              // R13
    EXPECT_EQ(TestRig_Read(0xDC01), UnifBoards_PrgAt(0xC000).second);   // ROM again

    // R5 bit 6 clear: RAM pages R5 and R5 ^ 1; set: CHR ROM 4 KiB at $1000 only.
    TestRig_Write(0x8500, 0x01);
    EXPECT_EQ(ChrPageMap[0], qtaiState.chrRam + 4096);
    EXPECT_EQ(ChrPageMap[4], qtaiState.chrRam);
    TestRig_Write(0x8500, 0x45);
    EXPECT_EQ(ChrPageMap[0], qtaiState.chrRam + 4096);  // $0000 unchanged
    EXPECT_EQ(TestRig_PatternByte(0x1000), 20);         // 4 KiB bank 5

    TestRig_Write(0x6123, 0xA1);                        // RAM A, the battery area
    TestRig_Write(0x7123, 0xB2);                        // RAM B
    EXPECT_EQ(TestRig_Read(0x6123), 0xA1);
    EXPECT_EQ(TestRig_Read(0x7123), 0xB2);
    EXPECT_EQ(unifBoardRecord.SaveArea[0], qtaiState.ramA);
    EXPECT_EQ(unifBoardRecord.SaveSize[0], 4096u);

    UnifBoards_ExpectRoundTrip({{0x8500, 0x00}, {0x8200, 0x01}, {0x8A00, 1}, {0x6123, 0},
                                {0x7123, 0}});
    EXPECT_EQ(TestRig_Read(0x6123), 0xA1);              // both RAMs are in the state
    EXPECT_EQ(TestRig_Read(0x7123), 0xB2);
}

TEST(UnifBoards, KonamiQtaiChrRamKeepsApartFromTheLoadersChrRam)
{
    std::vector<UnifChunk> chunks = {UnifWriter_Text("MAPR", "UNL-KONAMI-QTAI", true),
                                     UnifWriter_Chunk("PRG0", UnifBoards_Chip(64, 8)),
                                     UnifWriter_Chunk("PRG1", UnifBoards_Chip(64, 8))};
    TestRig_Start();
    ASSERT_TRUE(TestRig_LoadImageBytes(UnifWriter_Image(chunks))) << headlessHost.messages;
    ASSERT_NE(loaderChrRam, nullptr);
    qtaiState.chrRam[5] = 0x5A;
    std::vector<uint8_t> state;
    ASSERT_TRUE(State_WriteMemory(&state));
    qtaiState.chrRam[5] = 0;
    ASSERT_TRUE(State_ReadMemory(state.data(), state.size(), 1));
    EXPECT_EQ(qtaiState.chrRam[5], 0x5A);
}

TEST(UnifBoards, Board8157DecodesTheWrittenAddress)
{
    ASSERT_TRUE(UnifBoards_Load("8157", {256, 128})) << headlessHost.messages;
    TestRig_Write(0x8124, 0x00);                        // any data
    EXPECT_EQ(UnifBoards_PrgAt(0x8000), std::make_pair(1, 2));   // chip 1, 16 KiB bank 1
    EXPECT_EQ(UnifBoards_PrgAt(0xC000), std::make_pair(1, 0));   // its bank 0
    EXPECT_TRUE(UnifBoards_Vertical());
    EXPECT_EQ(TestRig_Read(0x8000), 0xFF);              // bit 8: the ROM reads $FF
    EXPECT_EQ(TestRig_Read(0xC000), 0xFF);
    UnifBoards_ExpectRoundTrip({{0x8206, 0}});

    TestRig_Write(0x8206, 0x00);                        // bit 9: last bank; bit 1: horizontal
    EXPECT_EQ(UnifBoards_PrgAt(0x8000), std::make_pair(0, 2));
    EXPECT_EQ(UnifBoards_PrgAt(0xC000), std::make_pair(0, 30));
    EXPECT_EQ(TestRig_Read(0xC000), 30);
    EXPECT_TRUE(UnifBoards_Horizontal());
    Core_Reset();                                       // the latch returns to 0
    EXPECT_EQ(UnifBoards_PrgAt(0xC000), std::make_pair(0, 0));
}

TEST(UnifBoards, Cc21PicksChrBankAndScreenByAddress)
{
    ASSERT_TRUE(UnifBoards_Load("CC-21", {32})) << headlessHost.messages;
    TestRig_Write(0x8003, 0x00);
    EXPECT_EQ(TestRig_PatternByte(0x0000), 8);          // 8 KiB bank 1
    for (int page = 0; page < 4; page++)
        EXPECT_EQ(NametableMap[page], NametableRam + 1024);
    TestRig_Write(0xFFFC, 0xFF);
    EXPECT_EQ(TestRig_PatternByte(0x0000), 0);
    EXPECT_EQ(NametableMap[3], NametableRam);
    UnifBoards_ExpectRoundTrip({{0x8001, 0}});
}

TEST(UnifBoards, Mario1Malee2RamAtSevenThousandAndChipOneAtSixThousand)
{
    ASSERT_TRUE(UnifBoards_Load("MARIO1-MALEE2", {32, 8})) << headlessHost.messages;
    EXPECT_EQ(UnifBoards_PrgAt(0x6000), std::make_pair(1, 0));
    EXPECT_EQ(UnifBoards_PrgAt(0x8000), std::make_pair(0, 0));
    EXPECT_EQ(UnifBoards_PrgAt(0xE000), std::make_pair(0, 3));
    TestRig_Write(0x7123, 0x5C);
    EXPECT_EQ(TestRig_Read(0x7123), 0x5C);
    TestRig_Write(0x6001, 0x77);                        // no writer at $6000-$67FF
    EXPECT_EQ(TestRig_Read(0x6001), 0);
    std::vector<uint8_t> state;
    ASSERT_TRUE(State_WriteMemory(&state));
    TestRig_Write(0x7123, 0);
    ASSERT_TRUE(State_ReadMemory(state.data(), state.size(), 1));
    EXPECT_EQ(TestRig_Read(0x7123), 0x5C);              // "RAM" is in the state
}

TEST(UnifBoards, NovelDiamondTakesBothBanksFromTheAddressLowByte)
{
    ASSERT_TRUE(UnifBoards_Load("BMC-NovelDiamond9999999in1", {128})) << headlessHost.messages;
    TestRig_Write(0x8005, 0x00);
    EXPECT_EQ(TestRig_Peek(0x8000), 4);                 // 32 KiB bank 1
    EXPECT_EQ(TestRig_PatternByte(0x0000), 40);         // 8 KiB bank 5
    TestRig_Write(0x81FE, 0x00);                        // low byte $FE: banks 2 and 6
    EXPECT_EQ(TestRig_Peek(0x8000), 8);
    EXPECT_EQ(TestRig_PatternByte(0x0400), 49);
    UnifBoards_ExpectRoundTrip({{0x8000, 0}});
}

TEST(UnifBoards, Supervision16in1MenuGamesAndTheLock)
{
    ASSERT_TRUE(UnifBoards_Load("Supervision16in1", {512, 512, 512, 512, 32}))
        << headlessHost.messages;
    EXPECT_EQ(UnifBoards_PrgAt(0x8000), std::make_pair(4, 0));   // the menu
    TestRig_Write(0x6000, 0x05);                        // chip 1, block 1, still the menu
    EXPECT_EQ(UnifBoards_PrgAt(0x6000), std::make_pair(1, 31));
    EXPECT_EQ(UnifBoards_PrgAt(0x8000), std::make_pair(4, 0));
    EXPECT_TRUE(UnifBoards_Vertical());
    TestRig_Write(0x6000, 0x36);                        // chip 1, block 2, game, horizontal
    TestRig_Write(0x8000, 0x03);
    EXPECT_EQ(UnifBoards_PrgAt(0x6000), std::make_pair(1, 47));
    EXPECT_EQ(UnifBoards_PrgAt(0x8000), std::make_pair(1, 38));  // 16 KiB bank 19
    EXPECT_EQ(UnifBoards_PrgAt(0xC000), std::make_pair(1, 46));  // 16 KiB bank 23
    EXPECT_TRUE(UnifBoards_Horizontal());
    TestRig_Write(0x7FFF, 0x00);                        // locked until power
    EXPECT_EQ(UnifBoards_PrgAt(0x6000), std::make_pair(1, 47));
    UnifBoards_ExpectRoundTrip({{0x8000, 0x01}});
    Core_Power();
    EXPECT_EQ(UnifBoards_PrgAt(0x8000), std::make_pair(4, 0));
    TestRig_Write(0x6000, 0x08);                        // unlocked again
    EXPECT_EQ(UnifBoards_PrgAt(0x6000), std::make_pair(2, 15));
}
