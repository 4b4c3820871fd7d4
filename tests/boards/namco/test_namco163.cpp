// The Namco 163 board (mapper 19) and its banking-only sibling (mapper 210) on
// bank-numbered images; the IRQ counter, the sound RAM port with its battery, the state
// entries, and the wavetable sound measured from the output at both qualities.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "boards/board.h"
#include "core/apu/apu.h"
#include "core/cart.h"
#include "core/cheat.h"
#include "core/driver.h"
#include "core/files/paths.h"
#include "core/host.h"
#include "core/state.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "formats/ines.h"
#include "support/board_images.h"
#include "support/testroms.h"

namespace {

// 256 KiB of PRG is 32 banks of 8 KiB, so the last is 31. 256 KiB of CHR is exactly 256 banks of 1
// KiB, so every number a CHR register can hold has its own marker byte. Calling this again within
// a test starts over with a new board.
void Namco163_Load(int mapper = 19, uint8_t flags6 = 0)
{
    TestRig_Start();
    ASSERT_TRUE(BoardImage_Load(BoardImage(256, 256, mapper, flags6))) << headlessHost.messages;
    EXPECT_TRUE(headlessHost.errors.empty());
}

bool IrqPending(void)
{
    return (cpuState.pendingInterrupts & IRQ_SRC_EXTERNAL) != 0;
}

// Writes bytes into the sound RAM from address on, through the auto-incrementing port.
void SoundRam_Write(uint8_t address, const std::vector<uint8_t> &bytes)
{
    // Bit 7 turns on the auto-increment and the low seven bits are the address, 0 to $7F. The port
    // is left one past the last byte written, so a caller that wants to read the bytes back has to
    // set the address again.
    TestRig_Write(0xF800, uint8_t(0x80 | address));
    for (uint8_t b : bytes)
        TestRig_Write(0x4800, b);
}

// One register write and the bank it must bring into view: an 8 KiB PRG number at a CPU address or
// a 1 KiB CHR number at a pattern address. The number expected is the one after wrapping: $25 is
// 37, and 37 - 32 = 5.
struct BankCase {
    const char *what;
    uint16_t register_;
    uint8_t value;
    uint16_t address;                        // CPU address, or pattern address when pattern
    bool pattern;
    int bank;
};

// clang-format off
const BankCase BankCases[] = {
    // what                                   register value  address pattern bank
    { "$E000: 8 KiB at $8000",                 0xE000, 0x05,  0x8000, false,    5 },
    { "$E000 bits 6-7 have no effect",         0xE7FF, 0xC7,  0x8000, false,    7 },
    { "$E800: 8 KiB at $A000",                 0xE800, 0x09,  0xA000, false,    9 },
    { "$F000: 8 KiB at $C000",                 0xF000, 0x1E,  0xC000, false,   30 },
    { "$E000-$FFFF stays on the last bank",    0xF000, 0x1E,  0xE000, false,   31 },
    { "bank numbers wrap past the chip",       0xE000, 0x25,  0x8000, false,    5 },
    { "$8000: CHR at $0000",                   0x8000, 0x11,  0x0000, true,  0x11 },
    { "$9FFF: CHR at $0C00",                   0x9FFF, 0x42,  0x0C00, true,  0x42 },
    { "$B800: CHR at $1C00",                   0xB800, 0x77,  0x1C00, true,  0x77 },
};
// clang-format on

void PrintTo(const BankCase &row, std::ostream *out)
{
    *out << row.what;
}

class Namco163Banking : public testing::TestWithParam<BankCase> {};

// Each board is checked in two passes: the first sees what the write mapped, the second what the
// restore hook rebuilt from the board's registers.
TEST_P(Namco163Banking, RegisterMapsTheBankOnBothBoardsAndAStateLoadKeepsIt)
{
    const BankCase &c = GetParam();
    for (int mapper : { 19, 210 }) {
        Namco163_Load(mapper);
        TestRig_Write(c.register_, c.value);
        for (int pass = 0; pass < 2; pass++) {
            int seen = c.pattern ? TestRig_PatternByte(c.address) : TestRig_Peek(c.address);
            EXPECT_EQ(seen, c.bank) << "mapper " << mapper << (pass ? ", after a state load" : "");
            // Three PRG windows and the pattern tables are pointed at banks that no row expects
            // there, so the second pass cannot succeed on what the write left mapped. The repeat
            // after the second pass does no harm, as the next load starts over.
            Cart_MapPrg8K(0x8000, 3);
            Cart_MapPrg8K(0xC000, 3);
            Cart_MapPrg8K(0xE000, 3);
            Cart_MapChr8K(3);
            ASSERT_NE(StateRestoreHook, nullptr);
            StateRestoreHook(STATE_FORMAT_VERSION);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Namco163, Namco163Banking, testing::ValuesIn(BankCases));

TEST(Namco163Board, ChrValuesFromE0MapOnlyWithTheirHalfsDisableBit)
{
    Namco163_Load();
    TestRig_Write(0xE800, 0x00);             // both halves: $E0 and up do not map
    TestRig_Write(0x8000, 0x12);
    TestRig_Write(0x8000, 0xE0);
    EXPECT_EQ(TestRig_PatternByte(0x0000), 0x12);
    // No CHR register is written here: $E0 was stored even while it was refused, and setting the
    // bit is enough to map it.
    TestRig_Write(0xE800, 0x40);             // bit 6: the low half maps them
    EXPECT_EQ(TestRig_PatternByte(0x0000), 0xE0);
    TestRig_Write(0xB000, 0x13);
    TestRig_Write(0xB000, 0xE5);             // bit 7 clear: the high half keeps its bank
    EXPECT_EQ(TestRig_PatternByte(0x1800), 0x13);
    TestRig_Write(0xE800, 0xC0);
    EXPECT_EQ(TestRig_PatternByte(0x1800), 0xE5);

    Namco163_Load(210);                      // mapper 210 always maps
    TestRig_Write(0xE800, 0x00);
    TestRig_Write(0x8000, 0xE0);
    EXPECT_EQ(TestRig_PatternByte(0x0000), 0xE0);
}

TEST(Namco163Board, NametableRegistersShowCiramOrChrRom)
{
    Namco163_Load();
    for (int page = 0; page < 4; page++)     // power-on: $FF, CIRAM B everywhere
        EXPECT_EQ(NametableMap[page], NametableRam + 1024);
    // Values from $E0 pick CIRAM, with bit 0 choosing the half: $E0 the first, $E1 the second, and
    // the power-on $FF the second too. Lower values show the 1 KiB CHR ROM bank of that number.
    TestRig_Write(0xC000, 0xE0);
    TestRig_Write(0xC800, 0xE1);
    TestRig_Write(0xD000, 0xDF);
    TestRig_Write(0xDFFF, 0x05);
    EXPECT_EQ(NametableMap[0], NametableRam);
    EXPECT_EQ(NametableMap[1], NametableRam + 1024);
    EXPECT_EQ(TestRig_NametableByte(0x2800), 0xDF);   // CHR ROM bank $DF
    EXPECT_EQ(TestRig_NametableByte(0x2C00), 0x05);
    EXPECT_EQ(nametableWritableMask & 0x0F, 0x03);    // ROM pages refuse $2007 writes

    // With the pointers gone, the hook has to rebuild the tables from the registers; nothing of
    // the earlier mapping is left to satisfy the checks.
    std::memset(NametableMap, 0, sizeof NametableMap);
    StateRestoreHook(STATE_FORMAT_VERSION);
    EXPECT_EQ(NametableMap[1], NametableRam + 1024);
    EXPECT_EQ(TestRig_NametableByte(0x2800), 0xDF);

    Namco163_Load(210);                      // no nametable registers: the header's
    uint8_t *page2 = NametableMap[2];        // mirroring stays
    TestRig_Write(0xC000, 0xE1);
    TestRig_Write(0xD000, 0x05);
    EXPECT_EQ(NametableMap[0], NametableRam);
    EXPECT_EQ(NametableMap[2], page2);
}

TEST(Namco163Board, IrqFiresPastThe15BitLimitAndThenHolds)
{
    Namco163_Load();
    ASSERT_NE(CpuCycleHook, nullptr);
    // $5000 is the low byte of the counter; $5800 holds the high seven bits, with bit 7 enabling
    // the count. $FE and $FF make $7FFE, so a single cycle reaches $7FFF, where the interrupt
    // comes.
    TestRig_Write(0x5000, 0xFE);
    TestRig_Write(0x5800, 0xFF);             // counter $7FFE, enabled
    EXPECT_EQ(TestRig_Read(0x5000), 0xFE);
    EXPECT_EQ(TestRig_Read(0x5800), 0x7F);
    EXPECT_FALSE(IrqPending());
    CpuCycleHook(1);
    EXPECT_TRUE(IrqPending());
    CpuCycleHook(500);                       // counting has stopped
    EXPECT_EQ(TestRig_Read(0x5000), 0xFF);
    EXPECT_EQ(TestRig_Read(0x5800), 0x7F);
    // The counter is now $7F00 and stays stopped: if it were counting, 255 cycles would reach the
    // limit, yet 40,000 raise nothing. It takes a $5800 write with bit 7 set to start it again.
    TestRig_Write(0x5000, 0x00);             // either write acknowledges
    EXPECT_FALSE(IrqPending());
    CpuCycleHook(40000);
    EXPECT_FALSE(IrqPending());
    TestRig_Write(0x5800, 0xFF);             // enabled again: counts from $7F00
    CpuCycleHook(0xFE);
    EXPECT_FALSE(IrqPending());
    CpuCycleHook(1);
    EXPECT_TRUE(IrqPending());

    Namco163_Load(210);                      // mapper 210: no counter reads, no counting
    EXPECT_EQ(CpuCycleHook, nullptr);
    cpuState.dataBus = 0x5A;
    EXPECT_EQ(TestRig_Read(0x5000), 0x5A);
}

TEST(Namco163Board, IrqProgramSeesTheCountInTheRunLoop)
{
    TestRig_Start();
    ASSERT_TRUE(TestRig_LoadImage(Fixture_Path("n163_irq")));
    TestRigResult result = TestRig_RunUntilResult(120);
    ASSERT_EQ(result.status, 0) << TestRig_Describe(result);
    // The program leaves its turn count low byte first, and << binds tighter than |. 4095 / 5 is
    // 819, so 816 to 822 pass.
    int turns = TestRig_Peek(0x6010) | TestRig_Peek(0x6011) << 8;
    // 4,095 cycles of 5-cycle turns, less the set-up between enabling and the loop.
    EXPECT_NEAR(turns, 4095 / 5, 3);
    EXPECT_EQ(TestRig_Peek(0x6012), 0xFF);
    EXPECT_EQ(TestRig_Peek(0x6013), 0x7F);
    EXPECT_EQ(TestRig_Peek(0x6014), 0x00);   // after the acknowledge: held, not counting
    EXPECT_EQ(TestRig_Peek(0x6015), 0x7F);
}

TEST(Namco163Board, SoundRamPortStepsWithinSevenBits)
{
    Namco163_Load();
    // $C0 is the auto-increment bit with address $40, so the loop fills $40-$7F with 1 to 64.
    TestRig_Write(0xF800, 0xC0);
    for (int i = 0; i < 64; i++)
        TestRig_Write(0x4800, uint8_t(i + 1));
    TestRig_Write(0x4800, 0xAA);             // wrapped to $00, bit 7 still set
    TestRig_Write(0xF800, 0x80 | 0x7F);
    EXPECT_EQ(TestRig_Peek(0x4800), 64);     // a peek does not step
    EXPECT_EQ(TestRig_Read(0x4800), 64);
    EXPECT_EQ(TestRig_Read(0x4800), 0xAA);
    TestRig_Write(0xF800, 0x40);             // no auto-increment
    EXPECT_EQ(TestRig_Read(0x4800), 1);
    EXPECT_EQ(TestRig_Read(0x4800), 1);

    Namco163_Load(210);                      // mapper 210 has no read port
    cpuState.dataBus = 0x3C;
    EXPECT_EQ(TestRig_Read(0x4800), 0x3C);
}

TEST(Namco163Board, WorkRamIsCheatableAndClearedWithoutBattery)
{
    Namco163_Load();
    TestRig_Write(0x6000, 0x11);
    TestRig_Write(0x7FFF, 0x22);
    EXPECT_EQ(TestRig_Peek(0x6000), 0x11);
    for (int page = 0x18; page < 0x20; page++)
        EXPECT_EQ(CheatRamMap[page], BoardMemoryPool + POOL_WORK_RAM + (page - 0x18) * 1024);
    EXPECT_EQ(inesBoardRecord.SaveArea[0], nullptr);
    // Both memories hold nonzero bytes before the power-on, so the zeros read afterwards come from
    // its clearing.
    SoundRam_Write(0x10, { 0x99 });
    Core_Power();
    EXPECT_EQ(TestRig_Peek(0x6000), 0x00);
    TestRig_Write(0xF800, 0x10);
    EXPECT_EQ(TestRig_Read(0x4800), 0x00);
}

TEST(Namco163Board, BatteryKeepsWorkRamAndSoundRam)
{
    // mkdtemp writes the name it chose into this array, so it cannot be a string literal, and
    // folder may be filled only after the call.
    char dir[] = "/tmp/tolv_n163_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string folder = dir, game = folder + "/wave.nes", save = folder + "/sav/wave.sav";
    mkdir((folder + "/sav").c_str(), 0755);
    TestRig_Start();
    ASSERT_TRUE(Paths_SetBaseDir(folder.c_str()));
    std::vector<uint8_t> image = BoardImage(128, 128, 19, INES_BATTERY);
    FILE *f = std::fopen(game.c_str(), "wb");
    ASSERT_EQ(std::fwrite(image.data(), 1, image.size(), f), image.size());
    std::fclose(f);

    ASSERT_TRUE(TestRig_LoadImage(game));
    EXPECT_EQ(inesBoardRecord.SaveSize[0], 8192u);
    EXPECT_EQ(inesBoardRecord.SaveSize[1], 128u);
    TestRig_Write(0x6001, 0x5A);
    SoundRam_Write(0x7E, { 0x33, 0x44 });
    Core_Power();                        // with a battery power-on keeps both
    EXPECT_EQ(TestRig_Peek(0x6001), 0x5A);
    // Closing the game is what writes the save file. It holds the save areas one behind the other,
    // 8192 bytes of work RAM and then 128 of sound RAM, so sound address $7F is byte 8192 + 127.
    TestRig_Close();
    std::string bytes;
    ASSERT_TRUE(Test_ReadFile(save, &bytes)) << headlessHost.messages;
    ASSERT_EQ(bytes.size(), 8192u + 128u);
    EXPECT_EQ(uint8_t(bytes[1]), 0x5A);
    EXPECT_EQ(uint8_t(bytes[8192 + 0x7F]), 0x44);

    ASSERT_TRUE(TestRig_LoadImage(game));
    EXPECT_EQ(TestRig_Peek(0x6001), 0x5A);
    TestRig_Write(0xF800, 0xFE);
    EXPECT_EQ(TestRig_Read(0x4800), 0x33);
    EXPECT_EQ(TestRig_Read(0x4800), 0x44);
    TestRig_Close();
    // rmdir removes empty directories only, so the files go first, then sav, then the folder. The
    // game is closed before that, since closing writes the save file.
    unlink(save.c_str());
    unlink(game.c_str());
    rmdir((folder + "/sav").c_str());
    rmdir(folder.c_str());
}

// ---- State entries -------------------------------------------------------------------

// The bytes of every registered item, nested tables spelled out, in registry order.
void State_Walk(const StateEntry *table, std::vector<const StateEntry *> *rows)
{
    // An entry without data ends a table. Nested tables are walked in place, depth first, which
    // gives the same order on each walk; State_Put relies on that to match rows by position. The
    // pointers collected lead into the registered tables themselves.
    for (; table->data; table++) {
        if (table->size == STATE_NESTED)
            State_Walk(static_cast<const StateEntry *>(table->data), rows);
        else
            rows->push_back(table);
    }
}

std::vector<std::vector<uint8_t>> State_Snapshot(void)
{
    std::vector<const StateEntry *> rows;
    State_Walk(StateExtraRegistry, &rows);
    std::vector<std::vector<uint8_t>> bytes;
    for (const StateEntry *row : rows) {
        const uint8_t *data = static_cast<const uint8_t *>(row->data);
        // The top bit of size is not part of the length, so it is masked off. The bytes are
        // copied, so later writes to the board leave the snapshot as it was.
        bytes.emplace_back(data, data + (row->size & 0x7FFFFFFF));
    }
    return bytes;
}

void State_Put(const std::vector<std::vector<uint8_t>> &bytes)
{
    std::vector<const StateEntry *> rows;
    State_Walk(StateExtraRegistry, &rows);
    // A snapshot carries no tags, so it fits only the board it was taken from. A different number
    // of rows stops here, before anything is copied.
    ASSERT_EQ(rows.size(), bytes.size());
    for (size_t i = 0; i < rows.size(); i++)
        std::memcpy(rows[i]->data, bytes[i].data(), bytes[i].size());
    StateRestoreHook(STATE_FORMAT_VERSION);
}

std::string State_Tags(void)
{
    std::vector<const StateEntry *> rows;
    State_Walk(StateExtraRegistry, &rows);
    std::string tags;
    for (const StateEntry *row : rows)
        tags += std::string(row->tag) + ":" + std::to_string(row->size & 0x7FFFFFFF) + " ";
    return tags;
}

TEST(Namco163State, EntriesInOrderWithTheRegistersTheCountNeeds)
{
    Namco163_Load();
    // Two entries share the tag WRAM and differ in size: work RAM and sound RAM. Mapper 210 has no
    // sound RAM, so its list lacks the 128-byte one.
    EXPECT_EQ(State_Tags(), "WRAM:8192 WRAM:128 PRG:3 CHR:8 NTA:4 N1IC:2 N1IE:1 N1AP:1 N1CD:1 ");
    Namco163_Load(210);
    EXPECT_EQ(State_Tags(), "WRAM:8192 PRG:3 CHR:8 NTA:4 N1IC:2 N1IE:1 N1AP:1 N1CD:1 ");
}

TEST(Namco163State, RoundTripInTheMiddleOfACount)
{
    Namco163_Load();
    TestRig_Write(0xE000, 3);
    TestRig_Write(0xE800, 0x44);             // low half maps $E0+, PRG $A000 bank 4
    TestRig_Write(0x8800, 0xE2);
    TestRig_Write(0xC000, 0xE0);
    TestRig_Write(0xC800, 0x10);
    SoundRam_Write(0x7F, { 0x0F });          // the address port now at $80 | $00
    TestRig_Write(0x5000, 0x00);
    TestRig_Write(0x5800, 0xF0);
    CpuCycleHook(1000);                      // mid-count: $7000 + 1000
    auto saved = State_Snapshot();

    TestRig_Write(0xE000, 9);
    TestRig_Write(0xE800, 0x05);
    TestRig_Write(0x8800, 0x01);
    TestRig_Write(0xC000, 0xE1);
    TestRig_Write(0xC800, 0xE1);
    TestRig_Write(0xF800, 0x20);
    TestRig_Write(0x5800, 0x00);
    State_Put(saved);

    EXPECT_EQ(TestRig_Peek(0x8000), 3);
    EXPECT_EQ(TestRig_Peek(0xA000), 4);
    EXPECT_EQ(TestRig_PatternByte(0x0400), 0xE2);
    EXPECT_EQ(NametableMap[0], NametableRam);
    EXPECT_EQ(TestRig_NametableByte(0x2400), 0x10);
    EXPECT_EQ(TestRig_Peek(0x4800), 0x00);   // the port points at $00 again
    EXPECT_EQ(TestRig_Read(0x5000), 0xE8);   // $7000 + 1000 = $73E8
    EXPECT_EQ(TestRig_Read(0x5800), 0x73);
    // $7FFF - $73E8 is 3,095 cycles. One less must leave the interrupt quiet, which pins the
    // restored count to the exact cycle.
    CpuCycleHook(0x7FFF - 0x73E8 - 1);
    EXPECT_FALSE(IrqPending());
    CpuCycleHook(1);                         // still counting after the load
    EXPECT_TRUE(IrqPending());
}

TEST(Namco163State, StateFileBringsBackBothRamsAndTheCount)
{
    Namco163_Load();
    TestRig_Write(0x6100, 0x61);
    SoundRam_Write(0x20, { 0x20 });
    TestRig_Write(0xF000, 7);
    TestRig_Write(0x5000, 0x34);
    TestRig_Write(0x5800, 0x92);             // enabled at $1234
    std::vector<uint8_t> state;
    ASSERT_EQ(State_WriteMemory(&state), 1);

    TestRig_Write(0x6100, 0x00);
    SoundRam_Write(0x20, { 0x00 });
    TestRig_Write(0xF000, 1);
    TestRig_Write(0x5800, 0x00);
    ASSERT_EQ(State_ReadMemory(state.data(), state.size(), 0), 1) << headlessHost.messages;
    EXPECT_EQ(TestRig_Peek(0x6100), 0x61);   // each "WRAM" chunk into the item of its size
    TestRig_Write(0xF800, 0x20);
    EXPECT_EQ(TestRig_Read(0x4800), 0x20);
    EXPECT_EQ(TestRig_Peek(0xC000), 7);
    EXPECT_EQ(TestRig_Read(0x5000), 0x34);
    // $7FFF - $1234 is 28,107 cycles, just enough to reach the limit, so the interrupt comes only
    // if both the enable bit and the full count were restored.
    CpuCycleHook(0x7FFF - 0x1234);
    EXPECT_TRUE(IrqPending());
}

// ---- Sound ---------------------------------------------------------------------------

double ToneAmplitude(const std::vector<double> &samples, double rate, double f)
{
    // Correlates the samples with a cosine and a sine at f, one bin of a Fourier transform; the
    // factor 2 / N turns the sums into the peak amplitude of a sine. No samples would give 0 / 0,
    // so the tone test checks the size first.
    double re = 0, im = 0;
    for (size_t n = 0; n < samples.size(); n++) {
        double phase = 2 * M_PI * f * double(n) / rate;
        re += samples[n] * std::cos(phase);
        im -= samples[n] * std::sin(phase);
    }
    return 2 * std::hypot(re, im) / double(samples.size());
}

double StrongestTone(const std::vector<double> &samples, double rate, double from, double to)
{
    double bestF = from, best = 0;
    // The frames the tone test keeps last more than half a second, so a steady tone spreads over
    // about 3 Hz and a 2 Hz step cannot miss it. The second loop then refines the peak in 0.05 Hz
    // steps.
    for (double f = from; f <= to; f += 2) {
        double a = ToneAmplitude(samples, rate, f);
        if (a > best) {
            best = a;
            bestF = f;
        }
    }
    double centre = bestF;
    for (double f = centre - 2; f <= centre + 2; f += 0.05) {
        double a = ToneAmplitude(samples, rate, f);
        if (a > best) {
            best = a;
            bestF = f;
        }
    }
    return bestF;
}

// The sound settings of the other tests, back after this one.
struct SoundSettingsKept {
    // The settings are read when the object is made, so it has to stand before the first change of
    // rate or quality. The destructor also runs when a failed ASSERT_ leaves the test early.
    int rate = coreSettings.soundRate, quality = coreSettings.soundQuality;
    ~SoundSettingsKept()
    {
        coreSettings.soundQuality = quality;
        Apu_SetRate(rate);
    }
};

// Runs whole frames of sound by hand (the board's registers set beforehand): the sound
// unit's own channels are silent, so what comes out is the chip.
std::vector<double> Sound_RunFrames(int frames, int pal)
{
    std::vector<double> samples;
    for (int frame = 0; frame < frames; frame++) {
        // No CPU runs here: the timestamp is set to a frame's length in CPU cycles, so the flush
        // renders that much. The base takes it over before it returns to 0; the other way round,
        // the total time would stand still.
        cpuTimestamp = pal ? 33247 : 29781;
        int count = Apu_FlushFrame();
        cpuTimestampBase += uint64_t(cpuTimestamp);
        cpuTimestamp = 0;
        if (frame >= 10)                     // after the output filter has settled
            samples.insert(samples.end(), SoundOutput, SoundOutput + count);
    }
    return samples;
}

struct ToneCase {
    int rate, quality, pal;
    int lastChannels;                        // m: channels 7 down to 7 - m sound in turn
    int length;                              // wave length in samples (4-32)
};
// clang-format off
const ToneCase ToneCases[] = {
    { 44100, 0, 0, 0, 16 }, { 44100, 1, 0, 0, 16 }, { 48000, 2, 0, 0, 16 },
    { 96000, 0, 0, 0, 16 }, { 96000, 2, 0, 0, 16 }, { 22050, 2, 0, 0, 16 },
    { 48000, 0, 0, 7, 32 }, { 48000, 2, 0, 7, 32 },    // eight channels; length field 0
    { 48000, 0, 0, 3, 4 },  { 48000, 2, 0, 3, 4 },     // length field 7: 4 samples
    { 48000, 0, 1, 0, 8 },  { 48000, 2, 1, 0, 8 },
};
// clang-format on

void PrintTo(const ToneCase &c, std::ostream *out)
{
    *out << c.rate << " Hz q" << c.quality << (c.pal ? " PAL" : "") << " m " << c.lastChannels
         << " length " << c.length;
}

class Namco163Tone : public testing::TestWithParam<ToneCase> {};

// A square of the given length on channel 7 at volume 15, near 440 Hz: the pitch the
// registers set, and the same level at every quality and rate.
TEST_P(Namco163Tone, SquareWaveSoundsAtItsPitchAndLevel)
{
    const ToneCase &c = GetParam();
    SoundSettingsKept kept;
    TestRig_Start();
    Core_SetPalPreference(c.pal);
    Namco163_Load();
    Apu_SetRate(c.rate);
    Apu_SetQuality(c.quality);
    double clock = c.pal ? 1662607.125 : 39375000.0 / 22.0;
    int m = c.lastChannels;
    // Inverts pitch = register * clock / (15 * channels * 65536 * length), as a channel gets its
    // turn once in 15 * (m + 1) cycles. With m 0, 16 samples and the NTSC clock, 3866.7 rounds to
    // 3867, which sounds at 440.03 Hz; the expected pitch below is therefore worked out from the
    // rounded register.
    uint32_t frequency = uint32_t(std::lround(440.0 * 15 * (m + 1) * 65536 * c.length / clock));
    // A byte holds two 4-bit samples, so the wave needs half as many bytes as samples: the first
    // half at 0, the second at 15.
    std::vector<uint8_t> wave(size_t(c.length / 2));
    for (size_t k = 0; k < wave.size(); k++)
        wave[k] = 2 * k < wave.size() ? 0x00 : 0xFF;
    SoundRam_Write(0x00, wave);
    // The field counts down from 32 samples in steps of four: 32 gives 0, 16 gives 4 and 4 gives
    // 7.
    uint8_t lengthField = uint8_t((8 - c.length / 4) << 2);
    // Channel 7's registers, $78-$7F: the frequency in three parts with the phase bytes between
    // them, wave address 0, then the channel count with volume 15. The lower channels' registers
    // are left alone; those within the count still take their turns, hence m + 1 in the pitch.
    SoundRam_Write(0x78, { uint8_t(frequency), 0, uint8_t(frequency >> 8), 0,
                           uint8_t(0xE0 | lengthField | (frequency >> 16)), 0, 0x00,
                           uint8_t(m << 4 | 15) });

    std::vector<double> samples = Sound_RunFrames(45, c.pal);
    ASSERT_GT(samples.size(), size_t(c.rate / 2));
    double expected = frequency * clock / (15.0 * (m + 1) * 65536 * c.length);
    EXPECT_NEAR(StrongestTone(samples, c.rate, 380, 500), expected, 0.5);
    // A 0-to-15 square at volume 15: 3,770 at the fundamental, whatever the quality.
    EXPECT_NEAR(ToneAmplitude(samples, c.rate, expected), 3770.0, 60.0);
    // The region preference outlives the test, so it is put back for those that follow.
    TestRig_Close();
    Core_SetPalPreference(0);
}

INSTANTIATE_TEST_SUITE_P(Namco163, Namco163Tone, testing::ValuesIn(ToneCases));

TEST(Namco163Sound, SkippedChannelsAndSoundOffStaySilent)
{
    SoundSettingsKept kept;
    // $F8 and $18 have the same length field, 8 samples, and differ in bits 5-7 alone, so the
    // silence of the second case comes from those bits.
    struct { int rate; uint8_t lengthByte; bool sounds; } const cases[] = {
        { 48000, 0xF8, true },
        { 48000, 0x18, false },              // bits 5-7 of the length byte 0: not played
        { 0, 0xF8, false },                  // sound off
    };
    for (const auto &c : cases) {
        Namco163_Load();
        Apu_SetRate(c.rate);
        Apu_SetQuality(2);
        SoundRam_Write(0x00, { 0x00, 0x00, 0xFF, 0xFF });
        SoundRam_Write(0x78, { 0x00, 0, 0x10, 0, c.lengthByte, 0, 0x00, 0x0F });
        ASSERT_NE(ExpansionSoundHooks.RenderHighQuality, nullptr);
        // With frequency $1000 one turn of the 8-sample wave takes 15 * 65536 * 8 / 4096 = 1,920
        // cycles, so 2,000 cycles take in both its low and its high half.
        cpuTimestamp = 2000;
        ExpansionSoundHooks.RenderHighQuality();
        cpuTimestamp = 0;
        int nonzero = 0;
        for (int i = 0; i < 2000; i++)
            nonzero += ApuCycleBuffer[i] != 0;
        EXPECT_EQ(nonzero > 0, c.sounds) << "rate " << c.rate << " length byte " << int(c.lengthByte);
    }
    TestRig_Write(0xF800, 0x7F);             // with sound off the registers are kept
    EXPECT_EQ(TestRig_Read(0x4800), 0x0F);
    TestRig_Close();
}

} // namespace
