// boards/pirate/pirate.cpp: boards of unlicensed cartridges.
// Legacy rows: iNES 83 (Cony/Yoko: a cycle counter and scratch RAM), 91, 117 and 189 (line
//              counters), 193, 211 (a multiplier, a DIP byte and name tables from CHR ROM),
//              240, 241, 242, 244 and 246.
//
// Registers live in LegacyRegisterFile ("MPBY"), IRQ counters in LegacyIrqState; banks go
// through the recording operations. What the records cannot hold (mapper 211's name
// tables) is rebuilt after a state load from the registers.

#include <cstring>

#include "boards/board.h"
#include "boards/legacy.h"
#include "core/cart.h"
#include "core/ppu/ppu.h"
#include "core/state.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

static uint8_t *const pirateRegs = LegacyRegisterFile;

// ---- Mapper 83 ----------------------------------------------------------------------------
// Byte 0 the mode/PRG register, byte 1 the $8318 value, bytes 8-15 CHR registers 0-7,
// bytes 24-27 the scratch RAM at $5100-$5103. The IRQ counts CPU cycles down from the
// 16-bit counter while the control is set.

static void Board83_SyncPrg(void)
{
    Legacy_SetPrg16K(0x8000, pirateRegs[0] & 63);
    Legacy_SetPrg16K(0xC000, (pirateRegs[0] & 0x30) | 0x0F);
}

static void Board83_SyncChr(void)
{
    int32_t outer = ((pirateRegs[0] >> 4) & 3) * 256;
    for (uint32_t n = 0; n < 8; n++)
        Legacy_SetChr1K(n * 0x400, pirateRegs[8 + n] + outer);
}

static void Board83_WriteRegister(uint32_t a, uint8_t v)
{
    switch (a) {
    case 0x8000:
    case 0xB000:
    case 0xB0FF:
    case 0xB1FF:
        pirateRegs[0] = v;
        Board83_SyncPrg();
        Board83_SyncChr();
        return;
    case 0x8100:
        switch (v & 3) {
        case 0:
            Legacy_SetMirroring(MIRROR_VERTICAL);
            break;
        case 1:
            Legacy_SetMirroring(MIRROR_HORIZONTAL);
            break;
        default:
            Legacy_SetOneScreen((v & 3) - 2);
            break;
        }
        return;
    case 0x8200:
        LegacyIrqState.counter = (LegacyIrqState.counter & 0xFF00) | v;
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        return;
    case 0x8201:
        LegacyIrqState.counter = (LegacyIrqState.counter & 0x00FF) | (v << 8);
        LegacyIrqState.control = 1;
        return;
    case 0x8300:
    case 0x8301:
    case 0x8302:
        Legacy_SetPrg8K(0x8000 + (a - 0x8300) * 0x2000, v);
        return;
    case 0x8318:
        pirateRegs[1] = v;
        Board83_SyncPrg();
        return;
    default:
        if (a >= 0x8310 && a <= 0x8317) {
            pirateRegs[8 + (a - 0x8310)] = v;
            Board83_SyncChr();
        }
        return;
    }
}

static void Board83_ClockCycles(int32_t cycles)
{
    if (!LegacyIrqState.control)
        return;
    LegacyIrqState.counter -= cycles;
    if (LegacyIrqState.counter < 0) {
        Cpu_RaiseIrq(IRQ_SRC_EXTERNAL);
        LegacyIrqState.control = 0;
        LegacyIrqState.counter = 0xFFFF;
    }
}

static void Board83_WriteScratch(uint32_t a, uint8_t v)
{
    pirateRegs[24 + (a & 3)] = v;
}

static uint8_t Board83_ReadScratch(uint32_t a)
{
    return pirateRegs[24 + (a & 3)];
}

void Board83_Init(void)
{
    Legacy_SetPrg8K(0xC000, 30);
    Legacy_SetPrg8K(0xE000, 31);
    pirateRegs[1] = 15;
    CpuCycleHook = Board83_ClockCycles;
    Bus_MapWriter(0x5100, 0x5103, Board83_WriteScratch);
    Bus_MapReader(0x5100, 0x5103, Board83_ReadScratch);
    Bus_MapWriter(0x8000, 0xFFFF, Board83_WriteRegister);
}

// ---- Mapper 91 ----------------------------------------------------------------------------

// Every write of $4020-$FFFF reaches it (the work RAM can no longer be written).
static void Board91_WriteRegister(uint32_t a, uint8_t v)
{
    uint32_t chr = a & 0xF007;
    if (chr >= 0x6000 && chr <= 0x6003) {
        Legacy_SetChr2K((a & 3) * 0x800, v);
        return;
    }
    switch (a & 0xF003) {
    case 0x7000:
        Legacy_SetPrg8K(0x8000, v);
        break;
    case 0x7001:
        Legacy_SetPrg8K(0xA000, v);
        break;
    case 0x7002:
        LegacyIrqState.control = 0;
        LegacyIrqState.counter = 0;
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        break;
    case 0x7003:
        LegacyIrqState.control = 1;
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        break;
    default:
        break;
    }
}

// Counts rendered lines up to 8; the step to 8 raises the IRQ, and the counter then rests
// at 8 until $7002 clears it.
static void Board91_ClockLine(void)
{
    if (!LegacyIrqState.control || LegacyIrqState.counter > 7)
        return;
    if (++LegacyIrqState.counter == 8)
        Cpu_RaiseIrq(IRQ_SRC_EXTERNAL);
}

void Board91_Init(void)
{
    Bus_MapWriter(0x4020, 0xFFFF, Board91_WriteRegister);
    LineIrqHook = Board91_ClockLine;
}

// ---- Mapper 117 ---------------------------------------------------------------------------
// Control bit 0 the enable ($E000), bit 1 armed by $C003; the counter runs only with both.

static void Board117_WriteRegister(uint32_t a, uint8_t v)
{
    if (a >= 0x8000 && a <= 0x8003) {
        Legacy_SetPrg8K(0x8000 + (a & 3) * 0x2000, v);
        return;
    }
    if (a >= 0xA000 && a <= 0xA007) {
        Legacy_SetChr1K((a & 7) * 0x400, v);
        return;
    }
    switch (a) {
    case 0xC001:
        LegacyIrqState.reloadLatch = v;
        break;
    case 0xC002:
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        break;
    case 0xC003:
        LegacyIrqState.control |= 2;
        LegacyIrqState.counter = LegacyIrqState.reloadLatch;
        break;
    case 0xE000:
        LegacyIrqState.control = uint8_t((LegacyIrqState.control & 2) | (v & 1));
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        break;
    default:
        break;
    }
}

static void Board117_ClockLine(void)
{
    if (LegacyIrqState.control != 3 || LegacyIrqState.counter == 0)
        return;
    if (--LegacyIrqState.counter == 0) {
        LegacyIrqState.control = 1;
        Cpu_RaiseIrq(IRQ_SRC_EXTERNAL);
    }
}

void Board117_Init(void)
{
    LineIrqHook = Board117_ClockLine;
    Bus_MapWriter(0x8000, 0xFFFF, Board117_WriteRegister);
}

// ---- Mapper 189 ---------------------------------------------------------------------------
// Byte 0 the command. An MMC3-like layout whose $8001 writes also set the IRQ latch.

static void Board189_WriteRegister(uint32_t a, uint8_t v)
{
    if ((a & 0xF100) == 0x4100) {
        Legacy_SetPrg32K(v >> 4);
        return;
    }
    if ((a & 0xF100) == 0x6100) {
        Legacy_SetPrg32K(v & 3);
        return;
    }
    switch (a & 0xE001) {
    case 0x8000:
        pirateRegs[0] = v;
        break;
    case 0x8001: {
        uint32_t command = pirateRegs[0] & 7;
        if (command <= 1)
            Legacy_SetChr2K(command * 0x800, v >> 1);
        else if (command <= 5)
            Legacy_SetChr1K(0x1000 + (command - 2) * 0x400, v);
        LegacyIrqState.reloadLatch = v;
        break;
    }
    case 0xA000:
        Legacy_SetMirroringInverted(v & 1);
        break;
    case 0xC000:
        LegacyIrqState.reloadLatch = v;
        break;
    case 0xC001:
        LegacyIrqState.counter = LegacyIrqState.reloadLatch;
        break;
    case 0xE000:
        LegacyIrqState.control = 0;
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        break;
    case 0xE001:
        LegacyIrqState.control = 1;
        break;
    default:
        break;
    }
}

// Counts down once per rendered line; the step from 1 to 0 raises the IRQ. No reload.
static void Board189_ClockLine(void)
{
    if (!LegacyIrqState.control || LegacyIrqState.counter == 0)
        return;
    if (--LegacyIrqState.counter == 0)
        Cpu_RaiseIrq(IRQ_SRC_EXTERNAL);
}

void Board189_Init(void)
{
    Legacy_SetPrg32K(0);
    LineIrqHook = Board189_ClockLine;
    Bus_MapWriter(0x4120, 0xFFFF, Board189_WriteRegister);
    Bus_MapReader(0x6000, 0x7FFF, Bus_OpenBusRead);
}

// ---- Mapper 193 ---------------------------------------------------------------------------

// Any address of $4018-$7FFF, decoded by A & 3. $A000-$FFFF stay on the last three banks.
static void Board193_WriteRegister(uint32_t a, uint8_t v)
{
    switch (a & 3) {
    case 0:
        Legacy_SetChr4K(0x0000, (v >> 2) & 63);
        break;
    case 1:
        Legacy_SetChr2K(0x1000, v >> 1);
        break;
    case 2:
        Legacy_SetChr2K(0x1800, v >> 1);
        break;
    default:
        Legacy_SetPrg8K(0x8000, v);
        break;
    }
}

void Board193_Init(void)
{
    Legacy_SetPrg32K(-1);
    Bus_MapWriter(0x4018, 0x7FFF, Board193_WriteRegister);
    Bus_MapReader(0x4018, 0x7FFF, Bus_OpenBusRead);
}

// ---- Mapper 211 ---------------------------------------------------------------------------
// Byte 1 the $D000 mode (bits 0-1 PRG, 3-4 CHR, bit 6 all name tables from CHR ROM), byte
// 3 the $D001 register (bit 7 against bit 7 of each name-table register), bytes 8-11 PRG
// registers, 16-23 CHR registers. The name-table registers keep their whole value. The
// private values below are part of the state: the game reads the multiplier and the DIP
// byte back, and the name tables are rebuilt from the registers after a load.

struct Board211Private {
    uint8_t nametable[4];                    // "B2NT"
    uint8_t multiplicandA, multiplicandB;    // "B2MA", "B2MB"
    uint8_t scratch;                         // "B2SC"
    uint8_t dip;                             // "B2DP": $FF at power-on, flipped by reset
    uint8_t nametablesApplied;               // "B2NA": 1 once a name-table or mode write came
};
static Board211Private board211;

static void Board211_SyncNametables(void)
{
    board211.nametablesApplied = 1;
    // Name tables from CHR ROM only where the image has CHR ROM; a CHR RAM image keeps the
    // console's name-table memory.
    const CartChrChip &rom = ChrChipSlots[CHIP_CHR_ROM];
    uint32_t chrPages = rom.data && !rom.isRam ? rom.size / 1024 : 0;
    for (int n = 0; n < 4; n++) {
        uint8_t reg = board211.nametable[n];
        bool fromRom = (pirateRegs[1] & 0x40) || ((pirateRegs[3] ^ reg) & 0x80);
        if (fromRom && chrPages)
            Cart_SetNametablePage(rom.data + (reg % chrPages) * 1024, 0, n);
        else
            Cart_SetNametablePage(NametableRam + (reg & 1) * 1024, 1, n);
    }
}

static void Board211_WriteRegister(uint32_t a, uint8_t v)
{
    switch (a) {
    case 0x5800:
        board211.multiplicandA = v;
        break;
    case 0x5801:
        board211.multiplicandB = v;
        break;
    case 0x5803:
        board211.scratch = v;
        break;
    default:
        break;
    }
    uint32_t reg = a & 0xF007;
    if (reg >= 0x8000 && reg <= 0x8003) {
        pirateRegs[8 + (a & 3)] = v;
        switch (pirateRegs[1] & 3) {
        case 1:
            Legacy_SetPrg16K(0x8000, pirateRegs[8]);
            Legacy_SetPrg16K(0xC000, pirateRegs[10]);
            break;
        case 2:
            Legacy_SetPrg8K(0x8000, pirateRegs[8]);
            Legacy_SetPrg8K(0xA000, pirateRegs[9]);
            Legacy_SetPrg8K(0xC000, pirateRegs[10]);
            Legacy_SetPrg8K(0xE000, -1);
            break;
        default:
            break;
        }
        return;
    }
    if (reg >= 0x9000 && reg <= 0x9007) {
        pirateRegs[16 + (a & 7)] = v;
        const uint8_t *chr = pirateRegs + 16;
        switch ((pirateRegs[1] >> 3) & 3) {
        case 0:
            Legacy_SetChr8K(chr[0]);
            break;
        case 1:
            Legacy_SetChr4K(0x0000, chr[0]);
            Legacy_SetChr4K(0x1000, chr[4]);
            break;
        case 2:
            for (uint32_t i = 0; i < 4; i++)
                Legacy_SetChr2K(i * 0x800, chr[i * 2]);
            break;
        default:
            for (uint32_t i = 0; i < 8; i++)
                Legacy_SetChr1K(i * 0x400, chr[i]);
            break;
        }
        return;
    }
    switch (reg) {
    case 0xB000:
    case 0xB001:
    case 0xB002:
    case 0xB003:
        board211.nametable[a & 3] = v;
        Board211_SyncNametables();
        break;
    case 0xC002:
        LegacyIrqState.control = 0;
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        break;
    case 0xC003:
    case 0xC004:
        if (LegacyIrqState.control == 0) {
            LegacyIrqState.control = 1;
            LegacyIrqState.counter = LegacyIrqState.reloadLatch;
        }
        break;
    case 0xC005:
        LegacyIrqState.reloadLatch = v;
        LegacyIrqState.counter = v;
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        break;
    case 0xD000:
        pirateRegs[1] = v;
        Board211_SyncNametables();
        break;
    case 0xD001:
        pirateRegs[3] = v;
        Board211_SyncNametables();
        break;
    default:
        break;
    }
}

static uint8_t Board211_ReadPort(uint32_t a)
{
    unsigned product = unsigned(board211.multiplicandA) * board211.multiplicandB;
    switch (a) {
    case 0x5000:
        return board211.dip;
    case 0x5800:
        return uint8_t(product & 0xFF);
    case 0x5801:
        return uint8_t(product >> 8);
    case 0x5803:
        return board211.scratch;
    default:
        return cpuState.dataBus;
    }
}

static void Board211_Reset(void)
{
    board211.dip ^= 0xFF;
}

// Counts down once per rendered line; the line that finds it at 1 or already at 0 raises
// the IRQ while enabled and disables it.
static void Board211_ClockLine(void)
{
    int32_t before = LegacyIrqState.counter;
    if (before != 0) {
        LegacyIrqState.counter = before - 1;
        if (before != 1)
            return;
    }
    if (LegacyIrqState.control)
        Cpu_RaiseIrq(IRQ_SRC_EXTERNAL);
    LegacyIrqState.control = 0;
}

static void Board211_Restore(int version)
{
    (void)version;
    if (board211.nametablesApplied)
        Board211_SyncNametables();
}

void Board211_Init(void)
{
    std::memset(&board211, 0, sizeof board211);
    board211.dip = 0xFF;
    LegacyResetHook = Board211_Reset;
    LegacyRestoreHook = Board211_Restore;
    Bus_MapWriter(0x5000, 0xFFFF, Board211_WriteRegister);
    Bus_MapReader(0x5000, 0x5FFF, Board211_ReadPort);
    LineIrqHook = Board211_ClockLine;
    State_AddExtra(board211.nametable, 4, 0, "B2NT");
    State_AddExtra(&board211.multiplicandA, 1, 0, "B2MA");
    State_AddExtra(&board211.multiplicandB, 1, 0, "B2MB");
    State_AddExtra(&board211.scratch, 1, 0, "B2SC");
    State_AddExtra(&board211.dip, 1, 0, "B2DP");
    State_AddExtra(&board211.nametablesApplied, 1, 0, "B2NA");
}

// ---- Mapper 240 ---------------------------------------------------------------------------

static void Board240_WriteRegister(uint32_t a, uint8_t v)
{
    if (a >= 0x8000)                         // the board answers below $6000 only
        return;
    Legacy_SetPrg32K((v >> 4) & 15);
    Legacy_SetChr8K(v & 15);
}

void Board240_Init(void)
{
    Bus_MapWriter(0x4020, 0x5FFF, Board240_WriteRegister);
    Bus_MapWriter(0x8000, 0xFFFF, Board240_WriteRegister);
}

// ---- Mapper 241: $4020-$5FFF always read $50 ----------------------------------------------

static void Board241_WriteRegister(uint32_t a, uint8_t v)
{
    if (a >= 0x8000)
        Legacy_SetPrg32K(v);
}

static uint8_t Board241_ReadPort(uint32_t a)
{
    (void)a;
    return 0x50;
}

void Board241_Init(void)
{
    Legacy_SetPrg32K(0);
    Bus_MapWriter(0x5000, 0x5FFF, Board241_WriteRegister);
    Bus_MapWriter(0x8000, 0xFFFF, Board241_WriteRegister);
    Bus_MapReader(0x4020, 0x5FFF, Board241_ReadPort);
}

// ---- Mapper 242 ---------------------------------------------------------------------------

static void Board242_WriteRegister(uint32_t a, uint8_t v)
{
    Legacy_SetPrg32K((a >> 3) & 15);
    if ((v & 3) < 2)
        Legacy_SetMirroringInverted(v & 1);
    else
        Legacy_SetOneScreen((v & 3) - 2);
}

void Board242_Init(void)
{
    Legacy_SetPrg32K(0);
    Bus_MapWriter(0x8000, 0xFFFF, Board242_WriteRegister);
}

// ---- Mapper 244: the address alone selects ------------------------------------------------

static void Board244_WritePrg(uint32_t a, uint8_t v)
{
    (void)v;
    Legacy_SetPrg32K((a - 0x8065) & 3);
}

static void Board244_WriteChr(uint32_t a, uint8_t v)
{
    (void)v;
    Legacy_SetChr8K((a - 0x80A5) & 7);
}

void Board244_Init(void)
{
    Legacy_SetPrg32K(0);
    Bus_MapWriter(0x8065, 0x80A4, Board244_WritePrg);
    Bus_MapWriter(0x80A5, 0x80E4, Board244_WriteChr);
}

// ---- Mapper 246 ---------------------------------------------------------------------------

// Decoded by A & $F007; $6800-$7FFF stays work RAM, $8000-$FFFF writes do nothing.
static void Board246_WriteRegister(uint32_t a, uint8_t v)
{
    uint32_t reg = a & 0xF007;
    if (reg >= 0x6000 && reg <= 0x6003)
        Legacy_SetPrg8K(0x8000 + (reg & 3) * 0x2000, v);
    else if (reg >= 0x6004 && reg <= 0x6007)
        Legacy_SetChr2K((reg & 3) * 0x800, v);
}

void Board246_Init(void)
{
    Bus_MapWriter(0x4020, 0x67FF, Board246_WriteRegister);
    Bus_MapWriter(0x8000, 0xFFFF, Board246_WriteRegister);
}
