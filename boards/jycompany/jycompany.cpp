// boards/jycompany/jycompany.cpp: the J.Y. Company boards: four PRG banking modes inside
// an outer 512 KiB block, 16-bit CHR bank numbers in four sizes, nametables that can come
// from CHR ROM, an 8 x 8 bit multiplier, a DIP value that a soft reset steps through, and
// an IRQ counter behind a prescaler that counts up or down, fed by the picture unit
// (eight steps per rendered line, or two per change of the PPU address).
// Rows: iNES 90 and 160 (JyCompany_InitBoard), 209 (JyCompany_InitBoardRomNametables:
//       the same chip with its ROM nametables wired).

#include "boards/jycompany/jycompany.h"

#include "boards/board.h"
#include "core/cart.h"
#include "core/driver.h"
#include "core/ppu/ppu.h"
#include "core/state.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

JyCompanyState jyCompany;

static int jyRomNametables;                  // 1 on iNES 209

// The prescaler keeps "IRQP"; its size and the last PPU address have tags of their own,
// so each comes back into its own field.
static StateEntry JyCompanyStateTable[] = {
    {&jyCompany.irqMode, 1, "IRQMODE"},
    {&jyCompany.irqPrescaler, 1, "IRQPRE"},
    {&jyCompany.irqPrescalerSize, 1, "IRQZ"},
    {&jyCompany.irqCounter, 1, "IRQC"},
    {&jyCompany.irqXor, 1, "IRQXOR"},
    {&jyCompany.irqEnabled, 1, "IRQa"},
    {jyCompany.mulOperands, 2, "MUL"},
    {&jyCompany.scratch, 1, "REGI"},
    {jyCompany.control, 4, "TKCO"},
    {jyCompany.prgRegs, 4, "PRGB"},
    {jyCompany.chrLow, 8, "CHRL"},
    {jyCompany.chrHigh, 8, "CHRH"},
    {&jyCompany.ntRegs[0], 2 | STATE_MULTIBYTE, "NMS0"},
    {&jyCompany.ntRegs[1], 2 | STATE_MULTIBYTE, "NMS1"},
    {&jyCompany.ntRegs[2], 2 | STATE_MULTIBYTE, "NMS2"},
    {&jyCompany.ntRegs[3], 2 | STATE_MULTIBYTE, "NMS3"},
    {&jyCompany.tekker, 1, "TEKR"},
    {&jyCompany.lastPpuAddress, 4 | STATE_MULTIBYTE, "JYPA"},
    {nullptr, 0, nullptr},
};

static void JyCompany_SyncPrg(void)
{
    const uint8_t *p = jyCompany.prgRegs;
    uint8_t mode = jyCompany.control[0];
    int32_t outer8 = (jyCompany.control[3] & 6) << 5;
    int32_t outer16 = (jyCompany.control[3] & 6) << 4;
    auto bank8 = [&](uint8_t reg) { return (reg & 0x3F) | outer8; };
    auto bank16 = [&](uint8_t reg) { return (reg & 0x1F) | outer16; };
    switch (mode & 3) {
    case 1:
        Cart_MapPrg16K(0x8000, bank16(p[0]));
        Cart_MapPrg16K(0xC000, bank16(p[2]));
        break;
    case 2:
        if (!(mode & 4)) {
            if (mode & 0x80)
                Cart_MapPrg8K(0x6000, bank8(p[3]));
            for (uint32_t i = 0; i < 3; i++)
                Cart_MapPrg8K(0x8000 + 0x2000 * i, bank8(p[i]));
            Cart_MapPrg8K(0xE000, 0x3F | outer8);   // the outer block's last bank
            break;
        }
        [[fallthrough]];
    default:                                 // modes 0 and 3
        for (uint32_t i = 0; i < 4; i++)
            Cart_MapPrg8K(0x8000 + 0x2000 * i, bank8(p[i]));
        break;
    }
}

static void JyCompany_SyncChr(void)
{
    uint8_t outer = jyCompany.control[3];
    int chrMode = (jyCompany.control[0] >> 3) & 3;
    uint32_t mask = 0xFFFF, base = 0;
    if (!(outer & 0x20)) {
        uint32_t d = (outer & 1) | ((outer >> 3) & 1) << 1 | ((outer >> 4) & 1) << 2;
        static const uint32_t Masks[4] = {0x1F, 0x3F, 0x7F, 0xFF};
        mask = Masks[chrMode];
        base = d << (5 + chrMode);
    }
    auto bank = [&](int i) {
        uint32_t n = jyCompany.chrLow[i] | uint32_t(jyCompany.chrHigh[i]) << 8;
        return int32_t((n & mask) | base);
    };
    switch (chrMode) {
    case 0:
        Cart_MapChr8K(bank(0));
        break;
    case 1:
        Cart_MapChr4K(0x0000, bank(0));
        Cart_MapChr4K(0x1000, bank(4));
        break;
    case 2:
        for (int i = 0; i < 8; i += 2)
            Cart_MapChr2K(0x400 * uint32_t(i), bank(i));
        break;
    default:
        for (int i = 0; i < 8; i++)
            Cart_MapChr1K(0x400 * uint32_t(i), bank(i));
        break;
    }
}

// One nametable page from a 1 KiB bank of CHR chip 0, read-only; the bank wraps at the
// chip's real size.
static void JyCompany_MapRomNametable(int page)
{
    const CartChrChip &chip = ChrChipSlots[CHIP_CHR_ROM];
    uint32_t banks = chip.size >> 10;
    if (!chip.data || !banks)
        return;
    uint32_t bank = jyCompany.ntRegs[page] % banks;
    Cart_SetNametablePage(chip.data + bank * 1024, 0, page);
}

static void JyCompany_SyncNametables(void)
{
    uint8_t c0 = jyCompany.control[0];
    if (!(c0 & 0x20) || !jyRomNametables) {
        static const int Codes[4] = {MIRROR_VERTICAL, MIRROR_HORIZONTAL, MIRROR_SINGLE_A,
                                     MIRROR_SINGLE_B};
        Cart_SetMirroring(Codes[jyCompany.control[1] & 3]);
        return;
    }
    for (int n = 0; n < 4; n++) {
        uint16_t reg = jyCompany.ntRegs[n];
        if ((c0 & 0x40) || ((reg ^ jyCompany.control[2]) & 0x80))
            JyCompany_MapRomNametable(n);
        else
            Cart_SetNametablePage(NametableRam + (reg & 1) * 1024, 1, n);
    }
}

static void JyCompany_StepCounter(void)
{
    uint8_t direction = jyCompany.irqMode >> 6;
    if (direction == 1) {
        if (++jyCompany.irqCounter == 0 && jyCompany.irqEnabled)
            Cpu_RaiseIrq(IRQ_SRC_EXTERNAL);
    } else if (direction == 2) {
        if (jyCompany.irqCounter-- == 0 && jyCompany.irqEnabled)
            Cpu_RaiseIrq(IRQ_SRC_EXTERNAL);
    }
}

static void JyCompany_StepIrq(void)
{
    uint8_t mask = (jyCompany.irqMode & 4) ? 7 : 0xFF;
    uint8_t direction = jyCompany.irqMode >> 6;
    if (direction == 1) {
        if ((++jyCompany.irqPrescaler & mask) == 0)
            JyCompany_StepCounter();
    } else if (direction == 2) {
        if ((--jyCompany.irqPrescaler & mask) == mask)
            JyCompany_StepCounter();
    }
}

static void JyCompany_OnLineEnd(void)
{
    if ((jyCompany.irqMode & 3) == 2)
        return;
    for (int i = 0; i < 8; i++)
        JyCompany_StepIrq();
}

static void JyCompany_OnPpuAddress(uint32_t address)
{
    if (address == jyCompany.lastPpuAddress)
        return;
    jyCompany.lastPpuAddress = address;
    if ((jyCompany.irqMode & 3) == 2) {
        JyCompany_StepIrq();
        JyCompany_StepIrq();
    }
}

static void JyCompany_WriteRegister(uint32_t a, uint8_t v)
{
    if (a == 0x5800 || a == 0x5801)
        jyCompany.mulOperands[a & 1] = v;
    else if (a == 0x5803)
        jyCompany.scratch = v;
    uint32_t d = a & 0xF007;
    switch (d & 0xF000) {
    case 0x8000:
        if (d < 0x8004) {
            jyCompany.prgRegs[d & 3] = v;
            JyCompany_SyncPrg();
        }
        break;
    case 0x9000:
        jyCompany.chrLow[d & 7] = v;
        JyCompany_SyncChr();
        break;
    case 0xA000:
        jyCompany.chrHigh[d & 7] = v;
        JyCompany_SyncChr();
        break;
    case 0xB000: {
        uint16_t &reg = jyCompany.ntRegs[d & 3];
        if (d & 4)
            reg = uint16_t((reg & 0x00FF) | v << 8);
        else
            reg = uint16_t((reg & 0xFF00) | v);
        JyCompany_SyncNametables();
        break;
    }
    case 0xC000:
        switch (d & 7) {
        case 0:
            jyCompany.irqEnabled = v & 1;
            if (!(v & 1))
                Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
            break;
        case 1:
            jyCompany.irqMode = v;
            break;
        case 2:
            jyCompany.irqEnabled = 0;
            Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
            break;
        case 3:
            jyCompany.irqEnabled = 1;
            break;
        case 4:
            jyCompany.irqPrescaler = v ^ jyCompany.irqXor;
            break;
        case 5:
            jyCompany.irqCounter = v ^ jyCompany.irqXor;
            break;
        case 6:
            jyCompany.irqXor = v;
            break;
        default:
            jyCompany.irqPrescalerSize = v;
            break;
        }
        break;
    case 0xD000:
        jyCompany.control[a & 3] = v;
        JyCompany_SyncPrg();
        JyCompany_SyncChr();
        JyCompany_SyncNametables();
        break;
    default:
        break;
    }
}

static uint8_t JyCompany_ReadPort(uint32_t address)
{
    uint32_t product = uint32_t(jyCompany.mulOperands[0]) * jyCompany.mulOperands[1];
    switch (address) {
    case 0x5800:
        return uint8_t(product);
    case 0x5801:
        return uint8_t(product >> 8);
    case 0x5803:
        return jyCompany.scratch;
    default:
        return jyCompany.tekker;
    }
}

static void JyCompany_RestoreState(int version)
{
    (void)version;
    JyCompany_SyncPrg();
    JyCompany_SyncChr();
    JyCompany_SyncNametables();
}

// The nametable registers are not applied and the IRQ fields are left alone: the game
// sets them before it uses them.
static void JyCompany_Power(void)
{
    Bus_MapWriter(0x5000, 0xFFFF, JyCompany_WriteRegister);
    Bus_MapReader(0x5000, 0x5FFF, JyCompany_ReadPort);
    Bus_MapReader(0x6000, 0xFFFF, Cart_Read);
    jyCompany.scratch = 0xFF;
    for (uint8_t &b : jyCompany.control)
        b = 0xFF;
    for (uint8_t &b : jyCompany.prgRegs)
        b = 0xFF;
    for (int i = 0; i < 8; i++)
        jyCompany.chrLow[i] = jyCompany.chrHigh[i] = 0xFF;
    for (uint16_t &n : jyCompany.ntRegs)
        n = 0;
    jyCompany.mulOperands[0] = jyCompany.mulOperands[1] = 0xFF;
    jyCompany.tekker = 0;
    JyCompany_SyncPrg();
    JyCompany_SyncChr();
}

// A soft reset steps the DIP value through 0x00, 0x40, 0x80, 0xC0 (the multicarts pick
// their menu by it).
static void JyCompany_Reset(void)
{
    jyCompany.tekker = uint8_t(((jyCompany.tekker >> 6) + 1) << 6);
    Core_Message("tekker=%04x\n", jyCompany.tekker);
    for (int i = 0; i < 4; i++)
        jyCompany.control[i] = jyCompany.prgRegs[i] = 0xFF;
    JyCompany_SyncPrg();
    JyCompany_SyncChr();
}

static void JyCompany_Init(BoardRecord *record, int romNametables)
{
    jyCompany = JyCompanyState{};            // the IRQ fields start at 0 with every load
    jyRomNametables = romNametables;
    record->Reset = JyCompany_Reset;
    record->Power = JyCompany_Power;
    PpuAddressHook = JyCompany_OnPpuAddress;
    LineEndHook = JyCompany_OnLineEnd;
    StateRestoreHook = JyCompany_RestoreState;
    State_AddExtra(JyCompanyStateTable, -1, 0, nullptr);
}

void JyCompany_InitBoard(BoardRecord *record)
{
    JyCompany_Init(record, 0);
}

void JyCompany_InitBoardRomNametables(BoardRecord *record)
{
    JyCompany_Init(record, 1);
}
