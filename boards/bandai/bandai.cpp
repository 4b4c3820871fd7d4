// boards/bandai/bandai.cpp: the boards with Bandai's register chips (LZ93D50 among them).
// Legacy rows: iNES 16, 153 (512 KiB PRG, CHR RAM, the outer PRG half in a CHR register
//              bit), 157 (the Datach Joint ROM System, its barcode reader at $6000).
//
// The serial EEPROM of these boards is not emulated: its register bits are ignored, the
// games cannot save to it, and their reads of $6000-$7FFF see the work RAM.
//
// Register-file bytes ("MPBY"): 0-7 the last values of registers 0-7 (the 1 KiB CHR banks
// of 16 and 157; on 153 only bit 0 of byte 0 is used, the outer 256 KiB PRG half), 8 the
// 16 KiB PRG register.

#include "boards/board.h"
#include "boards/legacy.h"
#include "core/cart.h"
#include "core/driver.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

// The Datach reader (not saved): the barcode as modules of 0 and 1 ended by 255, the
// module being presented, the cycles since the last module, and the port's output (0 or 8).
uint8_t datachStream[256];
int32_t datachStreamPos;
int32_t datachCycles;
uint8_t datachOutput;

static uint8_t *const bandaiRegs = LegacyRegisterFile;

constexpr int BANDAI_PRG = 8;

static void Bandai_Sync(void)
{
    for (uint32_t page = 0; page < 8; page++)
        Legacy_SetChr1K(page * 0x400, bandaiRegs[page]);
    Legacy_SetPrg16K(0x8000, bandaiRegs[BANDAI_PRG]);
    Legacy_SetPrg16K(0xC000, -1);
}

// Registers 9-12, shared by all three boards: mirroring and the IRQ.
static void Bandai_WriteControl(uint32_t reg, uint8_t v)
{
    switch (reg) {
    case 9:                                  // 0 vertical, 1 horizontal, 2 and 3 one-screen
        if ((v & 3) < 2)
            Legacy_SetMirroringInverted(v & 1);
        else
            Legacy_SetOneScreen(v & 1);
        break;
    case 10:
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        LegacyIrqState.control = v & 1;
        LegacyIrqState.counter = LegacyIrqState.reloadLatch;
        break;
    case 11:
        LegacyIrqState.reloadLatch = (LegacyIrqState.reloadLatch & 0xFF00) | v;
        break;
    case 12:
        LegacyIrqState.reloadLatch = (LegacyIrqState.reloadLatch & 0x00FF) | (v << 8);
        break;
    default:                                 // 13-15: the EEPROM and unused
        break;
    }
}

// Only A AND $F counts, at every address in $6000-$FFFF.
void Bandai_WriteRegister(uint32_t a, uint8_t v)
{
    uint32_t reg = a & 0xF;
    if (reg <= 8) {
        bandaiRegs[reg] = v;
        Bandai_Sync();
    } else {
        Bandai_WriteControl(reg, v);
    }
}

// A counter loaded with N fires on the first instruction boundary after more than N
// cycles; one-shot until register 10 is written again.
void Bandai_ClockCycles(int32_t cycles)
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

static void Bandai_Restore(int version)
{
    (void)version;
    Bandai_Sync();
}

// The power-on CHR 8 KiB bank 0 is 1 KiB banks 0-7.
void Board16_Init(void)
{
    for (int page = 0; page < 8; page++)
        bandaiRegs[page] = uint8_t(page);
    CpuCycleHook = Bandai_ClockCycles;
    Bus_MapWriter(0x6000, 0xFFFF, Bandai_WriteRegister);
    LegacyRestoreHook = Bandai_Restore;
}

// ---- Mapper 153 ----------------------------------------------------------------------

static void Board153_SyncPrg(void)
{
    int32_t outer = (bandaiRegs[0] & 1) * 16;
    Legacy_SetPrg16K(0x8000, (bandaiRegs[BANDAI_PRG] & 15) + outer);
    Legacy_SetPrg16K(0xC000, 15 + outer);
}

void Board153_WriteRegister(uint32_t a, uint8_t v)
{
    uint32_t reg = a & 0xF;
    if (reg <= 8) {
        bandaiRegs[reg] = v;
        Board153_SyncPrg();
    } else {
        Bandai_WriteControl(reg, v);
    }
}

// The PRG stays at the power-on banks (the first and the last 16 KiB) until the first
// register write; the common restore re-maps what the records hold, so no hook of its own.
void Board153_Init(void)
{
    CpuCycleHook = Bandai_ClockCycles;
    Bus_MapWriter(0x8000, 0xFFFF, Board153_WriteRegister);
}

// ---- Mapper 157: Datach Joint ROM System ---------------------------------------------

// One module every 1000 CPU cycles; bit 3 of the port is set for a 0 module.
void Datach_ClockCycles(int32_t cycles)
{
    Bandai_ClockCycles(cycles);
    datachCycles += cycles;
    if (datachCycles >= 1000) {
        datachCycles -= 1000;
        uint8_t module = datachStream[datachStreamPos];
        if (module == 255) {
            datachOutput = 0;
        } else {
            datachOutput = uint8_t((module ^ 1) * 8);
            datachStreamPos++;
        }
    }
}

uint8_t Datach_ReadPort(uint32_t address)
{
    (void)address;                           // every address in $6000-$7FFF
    return datachOutput;
}

void Board157_Init(void)
{
    if (loadedGame)
        loadedGame->inputHint = 1;
    for (int page = 0; page < 8; page++)
        bandaiRegs[page] = uint8_t(page);
    CpuCycleHook = Datach_ClockCycles;
    Bus_MapWriter(0x6000, 0xFFFF, Bandai_WriteRegister);
    Bus_MapReader(0x6000, 0x7FFF, Datach_ReadPort);
    datachStream[0] = 255;
    datachStreamPos = 0;
    datachCycles = 0;
    datachOutput = 0;
    LegacyRestoreHook = Bandai_Restore;
}

// ---- Barcode encoder (EAN-13 and EAN-8) ----------------------------------------------

// The published EAN tables: the L (odd parity) code of each digit, 7 modules from the
// most significant bit, and the G (even parity) code; the R code is the L code inverted.
static const uint8_t EanLCodes[10] = {0x0D, 0x19, 0x13, 0x3D, 0x23, 0x31, 0x2F, 0x3B, 0x37, 0x0B};
static const uint8_t EanGCodes[10] = {0x27, 0x33, 0x1B, 0x21, 0x1D, 0x39, 0x05, 0x11, 0x09, 0x17};
// The first digit's parity row for digits 1-6, digit 1 in bit 5: 1 = G code.
static const uint8_t EanParity[10] = {0x00, 0x0B, 0x0D, 0x0E, 0x13, 0x19, 0x1C, 0x15, 0x16, 0x1A};

struct DatachWriter {
    uint8_t *out;
    int pos;
    void Put(uint8_t module) { out[pos++] = module; }
    void Code(uint8_t bits)
    {
        for (int i = 6; i >= 0; i--)
            Put((bits >> i) & 1);
    }
    void Guard(const char *modules)
    {
        for (; *modules; modules++)
            Put(uint8_t(*modules - '0'));
    }
    void Quiet(void)
    {
        for (int i = 0; i < 32; i++)
            Put(0);
    }
};

int Datach_EncodeBarcode(const char *digits)
{
    if (!digits)
        return 0;
    int code[13];
    int count = 0;
    while (count < 13 && digits[count]) {
        if (digits[count] < '0' || digits[count] > '9')
            return 0;
        code[count] = digits[count] - '0';
        count++;
    }
    if (count != 7 && count != 8 && count != 12 && count != 13)
        return 0;

    DatachWriter w{datachStream, 0};
    w.Quiet();
    w.Guard("101");
    if (count >= 12) {
        int sum = 0;
        for (int i = 0; i < 12; i++)
            sum += code[i] * ((i & 1) ? 3 : 1);
        int check = (10 - sum % 10) % 10;
        uint8_t parity = EanParity[code[0]];
        for (int i = 1; i <= 6; i++)
            w.Code(((parity >> (6 - i)) & 1) ? EanGCodes[code[i]] : EanLCodes[code[i]]);
        w.Guard("01010");
        for (int i = 7; i <= 11; i++)
            w.Code(uint8_t(~EanLCodes[code[i]] & 0x7F));
        w.Code(uint8_t(~EanLCodes[check] & 0x7F));
    } else {
        int sum = 0;
        for (int i = 0; i < 7; i++)
            sum += code[i] * ((i & 1) ? 1 : 3);
        int check = (10 - sum % 10) % 10;
        for (int i = 0; i <= 3; i++)
            w.Code(EanLCodes[code[i]]);
        w.Guard("01010");
        for (int i = 4; i <= 6; i++)
            w.Code(uint8_t(~EanLCodes[code[i]] & 0x7F));
        w.Code(uint8_t(~EanLCodes[check] & 0x7F));
    }
    w.Guard("101");
    w.Quiet();
    w.Put(255);
    datachStreamPos = 0;
    datachCycles = 0;
    datachOutput = 8;
    return 1;
}
