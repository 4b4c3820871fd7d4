// boards/misc/misc.cpp: small unrelated boards of no one maker.
// Rows: iNES 216 (an address latch and a serial read port at $5000), 206 (a reduced
//       MMC3-style register pair), 188 (16 KiB switching, a fixed answer at $6000), 112
//       (registers at exact addresses, work RAM), 163 and 164 (32 KiB switching from two
//       registers in $5000-$5FFF), 183 (nibble-wide CHR registers and a line counter),
//       186 (registers, RAM at $4400-$4EFF, banked work RAM).
// Legacy rows: iNES 166 and 167 (XOR-combined outer registers).
//
// Each board's bank function is the only place it maps, and also serves as its
// state-restore hook.

#include <cstring>

#include "boards/board.h"
#include "boards/legacy.h"
#include "core/cart.h"
#include "core/ppu/ppu.h"
#include "core/state.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

// ---- iNES 216 -----------------------------------------------------------------------------

struct Board216State {
    // PRG bank 0 or 1 (32 KiB) and CHR bank 0-7 (8 KiB), both taken from address bits by
    // Board216_Write.
    uint8_t prgBank, chrBank;                // "PREG", "CREG"
    // The serial port, not saved.
    uint8_t serialControl, bitIndex, bytePos, parityAccum, byteLimit;
    uint16_t shiftValue;
};
Board216State board216;

// The null entry marks the end of the list. Board216_Init passes -1 where a single buffer would
// pass its size.
static StateEntry Board216StateTable[] = {
    {&board216.prgBank, 1, "PREG"},
    {&board216.chrBank, 1, "CREG"},
    {nullptr, 0, nullptr},
};

// The serial data: 127 bytes of $10, then $AA. A transfer with a limit of $80 asks for one
// byte past the end; it reads 0.
static uint8_t Board216_SerialByte(uint32_t index)
{
    if (index < 127)
        return 0x10;
    return index == 127 ? 0xAA : 0x00;
}

static void Board216_Sync(void)
{
    Cart_MapPrg32K(0x8000, board216.prgBank);
    Cart_MapChr8K(board216.chrBank);
}

static void Board216_Restore(int version)
{
    (void)version;
    Board216_Sync();
}

// The address is the data: A0 the PRG bank, A1-A3 the CHR bank.
static void Board216_Write(uint32_t a, uint8_t v)
{
    (void)v;
    board216.prgBank = a & 1;
    board216.chrBank = (a >> 1) & 7;
    Board216_Sync();
}

// Writing 0 rewinds the port: first byte loaded, parity cleared, limit $80. A nonzero value with
// bit 5 set only lowers the limit to $20 and leaves the position alone. The value itself is kept
// too, because Board216_ReadSerial answers from its bits 5 and 6 before it sends any data.
static void Board216_WriteSerial(uint32_t a, uint8_t v)
{
    (void)a;
    Board216State &s = board216;
    s.serialControl = v;
    if (v == 0) {
        s.bitIndex = s.bytePos = s.parityAccum = 0;
        s.shiftValue = Board216_SerialByte(0);
        s.byteLimit = 0x80;
    } else if (v & 0x20) {
        s.byteLimit = 0x20;
    }
}

// Eight data bits (in bit 6, lowest first), a parity bit, then the next byte or, at the
// limit, $60 on every later read.
static uint8_t Board216_ReadSerial(uint32_t a)
{
    (void)a;
    Board216State &s = board216;
    // Bit 6 of the answer is old bit 5 XOR old bit 6, and it becomes the new control value. After
    // a write of $60 one read gives 0 and the data follows. After $20 or $40 each read gives $40
    // until the next control write, since $40 maps to itself.
    if (s.serialControl & 0x60) {
        s.serialControl = ((s.serialControl << 1) ^ s.serialControl) & 0x40;
        return s.serialControl;
    }
    if (s.bitIndex < 8) {
        uint8_t result = uint8_t((s.shiftValue & 1) << 6);
        // Only bit 0 of this sum is sent. Each step adds what is left of the byte after the shift:
        // a first byte of $10 adds 8, 4, 2 and 1, which makes 15, so its parity read gives 1. The
        // sum runs on over later bytes until a control write of 0 clears it.
        s.parityAccum = uint8_t(s.parityAccum + ((s.shiftValue >> 1) & 0xFF));
        s.shiftValue >>= 1;
        s.bitIndex++;
        return result;
    }
    // Parity goes out in bit 0, unlike the data bits in bit 6. Index 9 marks it as sent, so the
    // next read moves on to the limit test.
    if (s.bitIndex == 8) {
        s.bitIndex = 9;
        return s.parityAccum & 1;
    }
    // The limit is the index of the last byte sent, so a limit of $20 gives 33 bytes, 0 to $20.
    // Nothing changes on this path, which is why the answer repeats.
    if (s.bytePos == s.byteLimit)
        return 0x60;
    s.bitIndex = 0;
    s.bytePos++;
    // The read that loads a byte returns 0 and carries no data, so each further byte costs ten
    // reads: one to load, eight data bits and one parity bit.
    s.shiftValue = Board216_SerialByte(s.bytePos);
    return 0;
}

// The serial port is not touched here: Board216_Init clears it, and a control write of 0 starts a
// transfer.
static void Board216_Power(void)
{
    board216.prgBank = board216.chrBank = 0;
    Board216_Sync();
    Bus_MapReader(0x8000, 0xFFFF, Cart_Read);
    Bus_MapWriter(0x8000, 0xFFFF, Board216_Write);
    Bus_MapWriter(0x5000, 0x5000, Board216_WriteSerial);
    Bus_MapReader(0x5000, 0x5000, Board216_ReadSerial);
}

void Board216_Init(BoardRecord *record)
{
    board216 = Board216State{};
    record->Power = Board216_Power;
    State_AddExtra(Board216StateTable, -1, 0, nullptr);
    StateRestoreHook = Board216_Restore;
}

// ---- iNES 206 -----------------------------------------------------------------------------

struct Board206State {
    uint8_t command;                         // "CMD"
    // R0 and R1 hold 2 KiB CHR banks, R2-R5 1 KiB CHR banks, R6 and R7 8 KiB PRG banks. The values
    // are stored already masked and halved, so Board206_Sync maps them as they are.
    uint8_t regs[8];                         // R0-R7, "DREG"
};
Board206State board206;

static StateEntry Board206StateTable[] = {
    {&board206.command, 1, "CMD"},
    {board206.regs, 8, "DREG"},
    {nullptr, 0, nullptr},
};

static void Board206_Sync(void)
{
    const uint8_t *r = board206.regs;
    Cart_MapChr2K(0x0000, r[0]);
    Cart_MapChr2K(0x0800, r[1]);
    for (uint32_t i = 0; i < 4; i++)
        Cart_MapChr1K(0x1000 + 0x400 * i, r[2 + i]);
    Cart_MapPrg8K(0x8000, r[6]);
    Cart_MapPrg8K(0xA000, r[7]);
}

static void Board206_Restore(int version)
{
    (void)version;
    Board206_Sync();
}

// Even addresses select the register, odd ones write it. R0 and R1 are 2 KiB banks given
// in 1 KiB units.
static void Board206_Write(uint32_t a, uint8_t v)
{
    if (!(a & 1)) {
        board206.command = v & 7;
        return;
    }
    uint8_t command = board206.command;
    // CHR registers keep six bits and PRG registers four, so R6 and R7 reach 8 KiB banks 0-15.
    v &= command < 6 ? 0x3F : 0x0F;
    // Halving turns the 1 KiB number into a 2 KiB one and drops the lowest bit: $0B written to R0
    // becomes bank 5, which is 1 KiB banks 10 and 11.
    if (command < 2)
        v >>= 1;
    board206.regs[command] = v;
    Board206_Sync();
}

static void Board206_Power(void)
{
    // The upper 16 KiB is fixed at 8 KiB banks 14 and 15. It is mapped only here, because no
    // register of this board moves it.
    Cart_MapPrg8K(0xC000, 14);
    Cart_MapPrg8K(0xE000, 15);
    board206 = Board206State{};
    Board206_Sync();
    Bus_MapReader(0x8000, 0xFFFF, Cart_Read);
    Bus_MapWriter(0x8000, 0xFFFF, Board206_Write);
}

void Board206_Init(BoardRecord *record)
{
    record->Power = Board206_Power;
    State_AddExtra(Board206StateTable, -1, 0, nullptr);
    StateRestoreHook = Board206_Restore;
}

// ---- iNES 188 -----------------------------------------------------------------------------

uint8_t board188Latch;                       // "DREG"

static StateEntry Board188StateTable[] = {
    {&board188Latch, 1, "DREG"},
    {nullptr, 0, nullptr},
};

// Bit 4 selects the lower or upper eight 16 KiB banks: latch $13 gives bank 3, $03 gives bank 11.
// A latch of 0 is the exception and gives bank 7 instead of 8, so it has to be tested first.
static void Board188_Sync(void)
{
    int32_t bank;
    if (board188Latch == 0)
        bank = 7;
    else if (board188Latch & 0x10)
        bank = board188Latch & 7;
    else
        bank = (board188Latch & 7) | 8;
    Cart_MapPrg16K(0x8000, bank);
}

static void Board188_Restore(int version)
{
    (void)version;
    Board188_Sync();
}

static void Board188_Write(uint32_t a, uint8_t v)
{
    (void)a;
    board188Latch = v;
    Board188_Sync();
}

// The answer to every read of $6000-$7FFF. Board188_Power maps no writer there.
static uint8_t Board188_ReadFixed(uint32_t a)
{
    (void)a;
    return 3;
}

static void Board188_Power(void)
{
    Cart_MapChr8K(0);
    // 8 KiB banks 14 and 15 are 16 KiB bank 7, the same bank that the cleared latch selects at
    // $8000, so both halves show it at power-on.
    Cart_MapPrg8K(0xC000, 14);
    Cart_MapPrg8K(0xE000, 15);
    board188Latch = 0;
    Board188_Sync();
    Bus_MapReader(0x6000, 0x7FFF, Board188_ReadFixed);
    Bus_MapReader(0x8000, 0xFFFF, Cart_Read);
    Bus_MapWriter(0x8000, 0xFFFF, Board188_Write);
}

void Board188_Init(BoardRecord *record)
{
    record->Power = Board188_Power;
    State_AddExtra(Board188StateTable, -1, 0, nullptr);
    StateRestoreHook = Board188_Restore;
}

// ---- iNES 112 -----------------------------------------------------------------------------

struct Board112State {
    uint8_t command;                         // "CMD"
    uint8_t mirrorBit;                       // "MIRR"
    // 0 and 1 are the 8 KiB PRG banks at $8000 and $A000, 2 and 3 the 2 KiB CHR banks, 4-7 the 1
    // KiB CHR banks.
    uint8_t regs[8];                         // "REGS"
};
Board112State board112;
static uint8_t board112Wram[8192];           // "WRAM"; no battery, kept across power-ons

static StateEntry Board112StateTable[] = {
    {&board112.command, 1, "CMD"},
    {&board112.mirrorBit, 1, "MIRR"},
    {board112.regs, 8, "REGS"},
    {nullptr, 0, nullptr},
};

static void Board112_Sync(void)
{
    const uint8_t *r = board112.regs;
    // The bit is kept as written and inverted only on its way to the cartridge, so the state entry
    // holds the written value.
    Cart_SetMirroring(board112.mirrorBit ^ 1);
    Cart_MapPrg8K(0x8000, r[0]);
    Cart_MapPrg8K(0xA000, r[1]);
    // Registers 2 and 3 count in 1 KiB units and are halved here, not when written: a value of 7
    // maps 2 KiB bank 3. The state entry therefore holds the full written byte.
    Cart_MapChr2K(0x0000, r[2] >> 1);
    Cart_MapChr2K(0x0800, r[3] >> 1);
    for (uint32_t i = 0; i < 4; i++)
        Cart_MapChr1K(0x1000 + 0x400 * i, r[4 + i]);
}

static void Board112_Restore(int version)
{
    (void)version;
    Board112_Sync();
}

// Only the exact addresses $8000, $A000 and $E000 are registers.
static void Board112_Write(uint32_t a, uint8_t v)
{
    switch (a) {
    case 0x8000:
        board112.command = v & 7;
        break;
    case 0xA000:
        // The select write masks the command to 0-7, which keeps this index inside the eight
        // registers.
        board112.regs[board112.command] = v;
        Board112_Sync();
        break;
    case 0xE000:
        board112.mirrorBit = v & 1;
        Board112_Sync();
        break;
    default:
        break;
    }
}

static void Board112_Power(void)
{
    // The registers are not cleared at power-on; only Board112_Init zeroes them, so a later
    // power-on maps the banks last selected.
    Board112_Sync();
    Cart_MapPrg16K(0xC000, -1);
    Cart_MapPrgChip8K(CHIP_BOARD_RAM, 0x6000, 0);
    Bus_MapReader(0x6000, 0x7FFF, Cart_Read);
    Bus_MapWriter(0x6000, 0x7FFF, Cart_Write);
    Bus_MapReader(0x8000, 0xFFFF, Cart_Read);
    Bus_MapWriter(0x8000, 0xFFFF, Board112_Write);
}

void Board112_Init(BoardRecord *record)
{
    board112 = Board112State{};
    std::memset(board112Wram, 0, sizeof board112Wram);   // a new game finds it cleared
    // Board112_Power maps $6000 from this chip, so the chip has to be defined before the first
    // power-on.
    Cart_DefinePrgChip(CHIP_BOARD_RAM, board112Wram, sizeof board112Wram, 1);
    record->Power = Board112_Power;
    State_AddExtra(board112Wram, sizeof board112Wram, 0, "WRAM");
    State_AddExtra(Board112StateTable, -1, 0, nullptr);
    StateRestoreHook = Board112_Restore;
}

// ---- iNES 163 and 164 ---------------------------------------------------------------------

struct Board163State {
    uint8_t command;                         // "CMD", only cleared by power
    uint8_t regs[8];                         // "DREG": 0 high PRG, 1 low PRG, 2-7 unused
};
Board163State board163;
// Compared with the address after the $7300 mask, so it may only contain bits of that mask. It is
// not saved: the init function sets it for the board.
static uint32_t board163HighAddress;         // $5200 on iNES 163, $5100 on iNES 164

static StateEntry Board163StateTable[] = {
    {&board163.command, 1, "CMD"},
    {board163.regs, 8, "DREG"},
    {nullptr, 0, nullptr},
};

static void Board163_Sync(void)
{
    // The high register supplies bits 4 and up, the low one bits 0-3: 1 and $23 give bank $13,
    // which is 19. The upper half of the low register is ignored.
    Cart_MapPrg32K(0x8000, (board163.regs[0] << 4) | (board163.regs[1] & 0x0F));
}

static void Board163_Restore(int version)
{
    (void)version;
    Board163_Sync();
}

static void Board163_Write(uint32_t a, uint8_t v)
{
    // Only A8, A9 and A12-A14 are decoded, so $50FF acts as $5000. A15 is dropped as well, which
    // makes $D000 another address of the low register. An address matching neither register
    // changes nothing.
    uint32_t d = a & 0x7300;
    if (d == 0x5000)
        board163.regs[1] = v;
    else if (d == board163HighAddress)
        board163.regs[0] = v;
    else
        return;
    Board163_Sync();
}

// The 8 KiB at $6000 is plain RAM (the pool's work RAM), cleared at every power-on.
static void Board163_Power(void)
{
    board163 = Board163State{};
    board163.regs[1] = 0xFF;                 // 32 KiB bank 15 at power-on
    Cart_MapChr8K(0);
    Bus_MapReader(0x8000, 0xFFFF, Cart_Read);
    // This range includes $6000-$7FFF, so the RAM handlers further down must be mapped after it;
    // in the opposite order, writes to the RAM would end up in Board163_Write.
    Bus_MapWriter(0x4020, 0xFFFF, Board163_Write);
    std::memset(BoardMemoryPool + POOL_WORK_RAM, 0, 8192);
    Cart_MapPrgChip8K(CHIP_PRG_WRAM, 0x6000, 0);
    Bus_MapReader(0x6000, 0x7FFF, Cart_Read);
    Bus_MapWriter(0x6000, 0x7FFF, Cart_Write);
    Board163_Sync();
}

static void Board163_Setup(BoardRecord *record, uint32_t highAddress)
{
    board163HighAddress = highAddress;
    record->Power = Board163_Power;
    State_AddExtra(Board163StateTable, -1, 0, nullptr);
    State_AddExtra(BoardMemoryPool + POOL_WORK_RAM, 8192, 0, "WRAM");
    StateRestoreHook = Board163_Restore;
}

void Board163_Init(BoardRecord *record)
{
    Board163_Setup(record, 0x5200);
}

void Board164_Init(BoardRecord *record)
{
    Board163_Setup(record, 0x5100);
}

// ---- iNES 183 -----------------------------------------------------------------------------

struct Board183State {
    uint8_t prg[4];                          // P0-P2 and a spare, "PRG"
    // 1 KiB bank numbers, each put together from two 4-bit writes.
    uint8_t chr[8];                          // "CHR"
    uint8_t irqCounter;                      // "IRQCOUNT"
    // Either 0 or 16; it delays the interrupt by that many counted lines.
    uint8_t irqOffset;                       // "IRQPRE"
    uint8_t irqEnabled;                      // "IRQA"
    uint8_t mirroring;                       // the last $9800 value & 3, "MIRR"
};
Board183State board183;

static StateEntry Board183StateTable[] = {
    {board183.prg, 4, "PRG"},
    {board183.chr, 8, "CHR"},
    {&board183.irqCounter, 1, "IRQCOUNT"},
    {&board183.irqOffset, 1, "IRQPRE"},
    {&board183.irqEnabled, 1, "IRQA"},
    {&board183.mirroring, 1, "MIRR"},
    {nullptr, 0, nullptr},
};

// Only $8000-$DFFF is switchable: $6000 stays on bank 0 and $E000 on the last bank.
static void Board183_SyncPrg(void)
{
    Cart_MapPrg8K(0x6000, 0);
    Cart_MapPrg8K(0x8000, board183.prg[0]);
    Cart_MapPrg8K(0xA000, board183.prg[1]);
    Cart_MapPrg8K(0xC000, board183.prg[2]);
    Cart_MapPrg8K(0xE000, -1);
}

static void Board183_SyncChr(void)
{
    for (uint32_t i = 0; i < 8; i++)
        Cart_MapChr1K(0x400 * i, board183.chr[i]);
}

static void Board183_SyncMirroring(void)
{
    static const int Codes[4] = {MIRROR_VERTICAL, MIRROR_HORIZONTAL, MIRROR_SINGLE_A,
                                 MIRROR_SINGLE_B};
    Cart_SetMirroring(Codes[board183.mirroring & 3]);
}

static void Board183_Restore(int version)
{
    (void)version;
    Board183_SyncPrg();
    Board183_SyncChr();
    Board183_SyncMirroring();
}

static void Board183_Write(uint32_t a, uint8_t v)
{
    // Keeps A11-A15 and the two select bits A2 and A3; the other address bits do not matter.
    uint32_t d = a & 0xF80C;
    if (d >= 0xB000 && d - 0xB000 <= 0x300C) {
        // $B000, $C000, $D000 and $E000 give 0, 2, 4 and 6, and A3 adds 1. A2 then picks the
        // nibble: writing 3 to $D008 and 1 to $D00C sets register 5 to bank $13. A bank is
        // remapped after each half, so a mixed value shows between the two writes.
        uint32_t index = (((a & 0x7000) >> 11) - 6) | ((a >> 3) & 1);
        uint8_t &reg = board183.chr[index & 7];
        if (a & 4)
            reg = uint8_t((reg & 0x0F) | (v & 0x0F) << 4);
        else
            reg = uint8_t((reg & 0xF0) | (v & 0x0F));
        Board183_SyncChr();
        return;
    }
    switch (d) {
    case 0x8800:
        board183.prg[0] = v;
        Board183_SyncPrg();
        break;
    case 0xA800:
        board183.prg[1] = v;
        Board183_SyncPrg();
        break;
    case 0xA000:
        board183.prg[2] = v;
        Board183_SyncPrg();
        break;
    case 0x9800:
        board183.mirroring = v & 3;
        Board183_SyncMirroring();
        break;
    case 0xF000:
        board183.irqCounter = uint8_t((board183.irqCounter & 0xF0) | (v & 0x0F));
        break;
    case 0xF004:
        board183.irqCounter = uint8_t((board183.irqCounter & 0x0F) | (v & 0x0F) << 4);
        break;
    // Any nonzero value enables the counter. Zero stops it and also removes the offset set through
    // $F00C, and either kind of write drops a pending interrupt.
    case 0xF008:
        board183.irqEnabled = v;
        if (v == 0)
            board183.irqOffset = 0;
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        break;
    case 0xF00C:
        board183.irqOffset = 16;
        break;
    default:
        break;
    }
}

// The test is for equality after the increment. Counting from 0, the interrupt comes at the 238th
// call, or at the 254th with the offset at 16. The counter is not reloaded; it wraps at 256, and
// the line stays raised until a write to $F008.
static void Board183_LineIrq(void)
{
    if (!board183.irqEnabled)
        return;
    board183.irqCounter++;
    if (uint8_t(board183.irqCounter - board183.irqOffset) == 238)
        Cpu_RaiseIrq(IRQ_SRC_EXTERNAL);
}

// Of the registers only the interrupt ones are cleared; the bank registers keep their values over
// a power-on, and Board183_Init zeroes them.
static void Board183_Power(void)
{
    board183.irqEnabled = board183.irqCounter = board183.irqOffset = 0;
    Bus_MapReader(0x6000, 0xFFFF, Cart_Read);
    Bus_MapWriter(0x8000, 0xFFFF, Board183_Write);
    Board183_SyncPrg();
    Board183_SyncChr();
}

void Board183_Init(BoardRecord *record)
{
    board183 = Board183State{};
    record->Power = Board183_Power;
    LineIrqHook = Board183_LineIrq;
    State_AddExtra(Board183StateTable, -1, 0, nullptr);
    StateRestoreHook = Board183_Restore;
}

// ---- iNES 186 -----------------------------------------------------------------------------

struct Board186State {
    // Register 0 selects the work RAM page in bits 6-7 and register 1 the 16 KiB bank at $8000.
    // Registers 2 and 3 are stored and saved but map nothing.
    uint8_t regs[4];                         // "DREG"
    uint8_t ram[2816];                       // $4400-$4EFF, "SWRAM"
};
Board186State board186;
// Four 8 KiB pages behind register 0 bits 6-7. The first 32,384 bytes are "WRAM", the
// last 384 "WRA2".
static uint8_t board186Wram[32768];
// Both state entries take their size from this, so together they cover the array without gap or
// overlap.
constexpr uint32_t BOARD186_WRAM_ENTRY = 32384;

static StateEntry Board186StateTable[] = {
    {board186.regs, 4, "DREG"},
    {board186.ram, 2816, "SWRAM"},
    {nullptr, 0, nullptr},
};

static void Board186_Sync(void)
{
    // The shift leaves 0-3, matching the four pages: $80 selects page 2.
    Cart_MapPrgChip8K(CHIP_BOARD_RAM, 0x6000, board186.regs[0] >> 6);
    Cart_MapPrg16K(0x8000, board186.regs[1]);
    Cart_MapPrg16K(0xC000, 0);
}

static void Board186_Restore(int version)
{
    (void)version;
    Board186_Sync();
}

static void Board186_WriteRegister(uint32_t a, uint8_t v)
{
    // Writes repeat every four bytes through $4200-$43FF, while reads are decoded by exact
    // address.
    board186.regs[a & 3] = v;
    Board186_Sync();
}

// Fixed answers, unrelated to what was written to the registers.
static uint8_t Board186_ReadRegister(uint32_t a)
{
    switch (a) {
    case 0x4200:
    case 0x4201:
    case 0x4203:
        return 0x00;
    case 0x4202:
        return 0x40;
    default:
        return 0xFF;
    }
}

static uint8_t Board186_ReadRam(uint32_t a)
{
    // There is no range check: the handlers are mapped for $4400-$4EFF only, which is exactly the
    // 2816 bytes of the array. A wider mapping needs a larger array.
    return board186.ram[a - 0x4400];
}

static void Board186_WriteRam(uint32_t a, uint8_t v)
{
    board186.ram[a - 0x4400] = v;
}

static void Board186_Power(void)
{
    Cart_MapChr8K(0);
    Bus_MapReader(0x4200, 0x43FF, Board186_ReadRegister);
    Bus_MapWriter(0x4200, 0x43FF, Board186_WriteRegister);
    Bus_MapReader(0x4400, 0x4EFF, Board186_ReadRam);
    Bus_MapWriter(0x4400, 0x4EFF, Board186_WriteRam);
    Bus_MapReader(0x6000, 0xFFFF, Cart_Read);
    Bus_MapWriter(0x6000, 0xFFFF, Cart_Write);
    board186.regs[0] = board186.regs[1] = board186.regs[2] = board186.regs[3];
    Board186_Sync();
}

void Board186_Init(BoardRecord *record)
{
    board186 = Board186State{};
    std::memset(board186Wram, 0, sizeof board186Wram);
    Cart_DefinePrgChip(CHIP_BOARD_RAM, board186Wram, sizeof board186Wram, 1);
    record->Power = Board186_Power;
    State_AddExtra(board186Wram, BOARD186_WRAM_ENTRY, 0, "WRAM");
    State_AddExtra(board186Wram + BOARD186_WRAM_ENTRY, sizeof board186Wram - BOARD186_WRAM_ENTRY,
                   0, "WRA2");
    State_AddExtra(Board186StateTable, -1, 0, nullptr);
    StateRestoreHook = Board186_Restore;
}

// ---- iNES 166 and 167 (legacy) ------------------------------------------------------------

uint8_t board166Regs[4];                     // "DREG"
// Not saved; Board166_Setup sets it before the first mapping, which depends on it.
static int board166Type;                     // 1 on iNES 166, 0 on iNES 167

static StateEntry Board166StateTable[] = {
    {board166Regs, 4, "DREG"},
    {nullptr, 0, nullptr},
};

// Builds a 16 KiB bank number from XORed register pairs. Bit 4 of registers 0 and 1 becomes bank
// bit 5, and registers 2 and 3 give the low bits: with $10, 0, 5 and 3 in registers 0-3 the result
// is 32 | 6, bank 38. Bits 3 and 2 of register 1 choose the layout, and bit 3 wins when both are
// set.
static void Board166_Sync(void)
{
    const uint8_t *r = board166Regs;
    int32_t c = ((r[1] ^ r[0]) & 0x10) << 1;
    if (r[1] & 8) {
        // The 32 KiB layout drops bank bit 0 and maps both halves of the pair. The type decides
        // their order: for bank 38, iNES 166 shows 38 then 39, and iNES 167 shows 39 then 38.
        c |= (r[3] ^ r[2]) & 0x1E;
        Cart_MapPrg16K(0x8000, c | (1 - board166Type));
        Cart_MapPrg16K(0xC000, c | board166Type);
        return;
    }
    c |= (r[3] ^ r[2]) & 0x1F;
    // Bit 2 puts the switched bank at $C000 below a fixed bank 31 at $8000; otherwise it sits at
    // $8000 and the fixed bank at $C000 depends on the type.
    if (r[1] & 4) {
        Cart_MapPrg16K(0x8000, 31);
        Cart_MapPrg16K(0xC000, c);
    } else {
        Cart_MapPrg16K(0x8000, c);
        Cart_MapPrg16K(0xC000, board166Type ? 7 : 32);
    }
}

static void Board166_Restore(int version)
{
    (void)version;
    Board166_Sync();
}

static void Board166_Write(uint32_t a, uint8_t v)
{
    // A13 and A14 pick the register: $8000, $A000, $C000 and $E000 write registers 0 to 3.
    board166Regs[(a >> 13) & 3] = v;
    Board166_Sync();
}

static void Board166_Setup(int type)
{
    board166Type = type;
    for (uint8_t &r : board166Regs)
        r = 0;
    Board166_Sync();
    Bus_MapWriter(0x8000, 0xFFFF, Board166_Write);
    // Takes the place of Legacy_RestoreState. Board166_Sync maps without recording, so a replay of
    // the recorded banks would not bring this board's PRG mapping back.
    StateRestoreHook = Board166_Restore;
    State_AddExtra(Board166StateTable, -1, 0, nullptr);
}

void Board166_Init(void)
{
    Board166_Setup(1);
}

void Board167_Init(void)
{
    Board166_Setup(0);
}
