// boards/sachen/sachen.cpp: Sachen's small boards, with their registers in $4100-$7FFF
// (or on the ROM range), most behind a command latch.
// Rows: iNES 150 "Sachen-74LS374N", 243 "Sachen-74LS374NA"; the 8259 family with its four
//       CHR layouts: 141 "Sachen-8259A", 138 "Sachen-8259B", 139 "Sachen-8259C", 137
//       "Sachen-8259D"; single latches at $4100: 146 "SA-016-1M", 145 "SA-72007", 133
//       "SA-72008"; single latches at $8000: 149 "SA-0036", 148 "SA-0037"; 147
//       "TC-U01-1.5M"; 143 "SA-NROM" with its protection read port.
//
// Every board's state-restore hook re-applies its banks from the registers.

#include "boards/board.h"
#include "core/cart.h"
#include "core/state.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

uint8_t sachenLatch[8];                      // r0-r7; state "LATC" (5, 8 or 1 bytes)
uint8_t sachenCommand;                       // register index; state "CMD"
static int sachenVariant;                    // 8259: 0 A, 1 B, 2 C, 3 D
static void (*sachenSync)(void);             // the board's bank function

// 0 vertical, 1 horizontal, 2 pages A B B B, 3 one-screen A.
static void Sachen_DecodeMirroring(uint8_t value)
{
    switch (value & 3) {
    case 0:
        Cart_SetMirroring(MIRROR_VERTICAL);
        break;
    case 1:
        Cart_SetMirroring(MIRROR_HORIZONTAL);
        break;
    case 2:
        Cart_SetMirroring(MIRROR_VERTICAL);  // all four pages writable, then A B B B
        Cart_SetNametables(0, 1, 1, 1);
        break;
    default:
        Cart_SetMirroring(MIRROR_SINGLE_A);
        break;
    }
}

static void Sachen_Restore(int version)
{
    (void)version;
    sachenSync();
}

static void Sachen_Init(BoardRecord *record, void (*power)(void), void (*sync)(void),
                        int latchBytes, int hasCommand)
{
    sachenSync = sync;
    record->Power = power;
    if (latchBytes)
        State_AddExtra(sachenLatch, latchBytes, 0, "LATC");
    if (hasCommand)
        State_AddExtra(&sachenCommand, 1, 0, "CMD");
    if (latchBytes)
        StateRestoreHook = Sachen_Restore;
}

// ---- 74LS374N (150) and 74LS374NA (243) --------------------------------------------------

static void Sachen74_Sync(void)
{
    Cart_MapPrg32K(0x8000, sachenLatch[0]);
    Cart_MapChr8K(sachenLatch[3] | sachenLatch[1] | sachenLatch[4]);
    Sachen_DecodeMirroring(sachenLatch[2]);
}

static void Sachen74n_Data(uint8_t v)
{
    uint8_t *r = sachenLatch;
    switch (sachenCommand & 7) {
    case 2:
        r[3] = uint8_t((v & 1) << 3);
        break;
    case 4:
        r[4] = uint8_t((v & 1) << 2);
        break;
    case 5:
        r[0] = v & 7;
        break;
    case 6:
        r[1] = v & 3;
        break;
    case 7:
        r[2] = v >> 1;
        break;
    default:
        break;
    }
}

static void Sachen74na_Data(uint8_t v)
{
    uint8_t *r = sachenLatch;
    switch (sachenCommand & 7) {
    case 0:
        r[0] = 0;
        r[1] = 3;
        break;
    case 2:
        r[3] = uint8_t((v & 1) << 3);
        break;
    case 4:
        r[1] = uint8_t((r[1] & 6) | (v & 3));
        break;
    case 5:
        r[0] = v & 1;
        break;
    case 6:
        r[1] = uint8_t((r[1] & 1) | r[3] | ((v & 3) << 1));
        break;
    case 7:
        r[2] = v & 1;
        break;
    default:
        break;
    }
}

static void Sachen74n_Write(uint32_t a, uint8_t v)
{
    if ((a & 0x4101) == 0x4100) {
        sachenCommand = v & 7;
        return;
    }
    Sachen74n_Data(v);
    Sachen74_Sync();
}

static void Sachen74na_Write(uint32_t a, uint8_t v)
{
    if ((a & 0x4101) == 0x4100) {
        sachenCommand = v & 7;
        return;
    }
    Sachen74na_Data(v);
    Sachen74_Sync();
}

static void Sachen74n_Power(void)
{
    for (int i = 0; i < 5; i++)
        sachenLatch[i] = 0;
    Bus_MapReader(0x8000, 0xFFFF, Cart_Read);
    Sachen74_Sync();
    Bus_MapWriter(0x4100, 0x7FFF, Sachen74n_Write);
}

static void Sachen74na_Power(void)
{
    sachenLatch[0] = sachenLatch[2] = sachenLatch[3] = sachenLatch[4] = 0;
    sachenLatch[1] = 3;
    Bus_MapReader(0x8000, 0xFFFF, Cart_Read);
    Sachen74_Sync();                         // PRG 0, CHR 3, mirroring value 0
    Bus_MapWriter(0x4100, 0x7FFF, Sachen74na_Write);
}

void Sachen74ls374n_Init(BoardRecord *record)
{
    Sachen_Init(record, Sachen74n_Power, Sachen74_Sync, 5, 1);
}

void Sachen74ls374na_Init(BoardRecord *record)
{
    Sachen_Init(record, Sachen74na_Power, Sachen74_Sync, 5, 1);
}

// ---- 8259 family (141 A, 138 B, 139 C, 137 D) --------------------------------------------

static void Sachen8259_Sync(void)
{
    const uint8_t *r = sachenLatch;
    Cart_MapPrg32K(0x8000, r[5] & 7);
    if (!loaderChrRam) {                     // CHR RAM images keep their 8 KiB as it is
        for (int i = 0; i < 4; i++) {
            uint32_t at = uint32_t(i);
            if (sachenVariant == 3) {
                int32_t e = r[i] & 7;        // r7 bit 0 plays no part here
                if (i == 1)
                    e |= (r[4] & 1) << 4;
                else if (i == 2)
                    e |= (r[4] & 2) << 3;
                else if (i == 3)
                    e |= ((r[4] & 4) << 2) | ((r[6] & 1) << 3);
                Cart_MapChr1K(at * 0x400, e);
                Cart_MapChr4K(0x1000, -1);   // the last 4 KiB
                continue;
            }
            uint8_t src = (r[7] & 1) ? r[0] : r[i];
            int32_t d = ((r[4] & 7) << 3) | (src & 7);
            if (sachenVariant == 0)
                d = (d << 1) | (i & 1);
            else if (sachenVariant == 2)
                d = (d << 2) | (i & 3);
            Cart_MapChr2K(at * 0x800, d);
        }
    }
    Sachen_DecodeMirroring(r[7] >> 1);
}

static void Sachen8259_Write(uint32_t a, uint8_t v)
{
    if ((a & 0x4101) == 0x4100) {
        sachenCommand = v;
        return;
    }
    sachenLatch[sachenCommand & 7] = v;
    Sachen8259_Sync();
}

static void Sachen8259_Power(void)
{
    sachenCommand = 0;
    for (uint8_t &r : sachenLatch)
        r = 0;
    Bus_MapReader(0x8000, 0xFFFF, Cart_Read);
    Cart_MapChr8K(0);
    Sachen8259_Sync();
    Bus_MapWriter(0x4100, 0x7FFF, Sachen8259_Write);
}

static void Sachen8259_Init(BoardRecord *record, int variant)
{
    sachenVariant = variant;
    Sachen_Init(record, Sachen8259_Power, Sachen8259_Sync, 8, 1);
}

void Sachen8259a_Init(BoardRecord *record)
{
    Sachen8259_Init(record, 0);
}

void Sachen8259b_Init(BoardRecord *record)
{
    Sachen8259_Init(record, 1);
}

void Sachen8259c_Init(BoardRecord *record)
{
    Sachen8259_Init(record, 2);
}

void Sachen8259d_Init(BoardRecord *record)
{
    Sachen8259_Init(record, 3);
}

// ---- Single latches (146, 145, 133 at $4100; 149, 148 at $8000) ---------------------------

struct SachenLatchWiring {
    uint8_t prgShift, prgMask;               // 32 KiB PRG bank (L >> shift) & mask
    uint8_t chrShift, chrMask;               // 8 KiB CHR bank (L >> shift) & mask
};
static SachenLatchWiring sachenLatchWiring;

// clang-format off
//                                                  prg shift mask  chr shift mask
static const SachenLatchWiring SachenSa0161m   = {  3, 1,           0, 7 };   // 146
static const SachenLatchWiring SachenSa72007   = {  0, 0,           7, 1 };   // 145
static const SachenLatchWiring SachenSa72008   = {  2, 1,           0, 3 };   // 133
static const SachenLatchWiring SachenSa0036    = {  0, 0,           7, 1 };   // 149
static const SachenLatchWiring SachenSa0037    = {  3, 1,           0, 7 };   // 148
// clang-format on

static void SachenLatch_Sync(void)
{
    const SachenLatchWiring &w = sachenLatchWiring;
    Cart_MapPrg32K(0x8000, (sachenLatch[0] >> w.prgShift) & w.prgMask);
    Cart_MapChr8K((sachenLatch[0] >> w.chrShift) & w.chrMask);
}

// $4100-$5FFF: only addresses with bit 8 set reach the latch.
static void SachenLatch4100_Write(uint32_t a, uint8_t v)
{
    if (!(a & 0x100))
        return;
    sachenLatch[0] = v;
    SachenLatch_Sync();
}

static void SachenLatch8000_Write(uint32_t a, uint8_t v)
{
    (void)a;
    sachenLatch[0] = v;
    SachenLatch_Sync();
}

static void SachenLatch4100_Power(void)
{
    sachenLatch[0] = 0;
    Bus_MapReader(0x8000, 0xFFFF, Cart_Read);
    SachenLatch_Sync();
    Bus_MapWriter(0x4100, 0x5FFF, SachenLatch4100_Write);
}

static void SachenLatch8000_Power(void)
{
    sachenLatch[0] = 0;
    Bus_MapReader(0x8000, 0xFFFF, Cart_Read);
    SachenLatch_Sync();
    Bus_MapWriter(0x8000, 0xFFFF, SachenLatch8000_Write);
}

static void SachenLatch_Init(BoardRecord *record, const SachenLatchWiring &wiring, int at4100)
{
    sachenLatchWiring = wiring;
    Sachen_Init(record, at4100 ? SachenLatch4100_Power : SachenLatch8000_Power, SachenLatch_Sync,
                1, 0);
}

void Sa0161m_Init(BoardRecord *record)
{
    SachenLatch_Init(record, SachenSa0161m, 1);
}

void Sa72007_Init(BoardRecord *record)
{
    SachenLatch_Init(record, SachenSa72007, 1);
}

void Sa72008_Init(BoardRecord *record)
{
    SachenLatch_Init(record, SachenSa72008, 1);
}

void Sa0036_Init(BoardRecord *record)
{
    SachenLatch_Init(record, SachenSa0036, 0);
}

void Sa0037_Init(BoardRecord *record)
{
    SachenLatch_Init(record, SachenSa0037, 0);
}

// ---- TC-U01-1.5M (147) --------------------------------------------------------------------

static void TcU01_Sync(void)
{
    Cart_MapPrg32K(0x8000, (sachenLatch[0] >> 2) & 1);
    Cart_MapChr8K((sachenLatch[0] >> 3) & 0x0F);
}

// Anywhere in $4100-$FFFF; only (address & $103) = $102 loads the latch, but every write
// re-applies the banks.
static void TcU01_Write(uint32_t a, uint8_t v)
{
    if ((a & 0x103) == 0x102)
        sachenLatch[0] = v;
    TcU01_Sync();
}

static void TcU01_Power(void)
{
    sachenLatch[0] = 0;
    Bus_MapReader(0x8000, 0xFFFF, Cart_Read);
    Bus_MapWriter(0x4100, 0xFFFF, TcU01_Write);
    TcU01_Sync();
}

void TcU01_Init(BoardRecord *record)
{
    Sachen_Init(record, TcU01_Power, TcU01_Sync, 1, 0);
}

// ---- SA-NROM (143) ------------------------------------------------------------------------

// The protection port: reads with address bit 8 set give the inverted low six address
// bits under the two top bits of the data bus; other reads are open bus.
static uint8_t SaNrom_ReadPort(uint32_t address)
{
    if (!(address & 0x100))
        return cpuState.dataBus;
    return uint8_t((cpuState.dataBus & 0xC0) | (~address & 0x3F));
}

static void SaNrom_Power(void)
{
    Bus_MapReader(0x8000, 0xFFFF, Cart_Read);
    Cart_MapPrg16K(0x8000, 0);
    Cart_MapPrg16K(0xC000, 1);
    Cart_MapChr8K(0);
    Bus_MapReader(0x4100, 0x5FFF, SaNrom_ReadPort);
}

void SaNrom_Init(BoardRecord *record)
{
    Sachen_Init(record, SaNrom_Power, nullptr, 0, 0);
}
