// boards/konami/vrc7.cpp: the Konami VRC7 board: three 8 KiB PRG banks, eight 1 KiB CHR
// banks, mirroring, the VRC-style IRQ counter driven by CPU cycles, and the FM synthesis
// chip (fm_synth.cpp) behind an address port and a data port. A legacy board for its
// init, registers and IRQ state, but it maps banks directly and re-maps everything from
// its registers after a state load. The NSF player uses the sound part alone through
// Vrc7_InitNsfSound.
// Rows: iNES 85 (legacy table).
//
// Registers: LegacyRegisterFile byte 0 the IRQ's enable-after-acknowledge bit, bytes 8-10
// the PRG banks at $8000, $A000, $C000, byte 11 the last $E000 value, bytes 16-23 the CHR
// banks. LegacyIrqState: control (non-zero counts), counter, latch.
//
// Sound: the chip renders once per frame, so register changes take effect at frame
// granularity. Its registers and envelopes are not part of a state: after a state load it
// plays on what it played before. While sound is off, data writes are dropped.

#include <cstdint>

#include "boards/board.h"
#include "boards/konami/fm_synth.h"
#include "boards/legacy.h"
#include "core/apu/apu.h"
#include "core/cart.h"
#include "core/state.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "formats/ines.h"

static uint8_t *const vrc7Registers = LegacyRegisterFile;

// The IRQ prescaler, 3 per CPU cycle, one count every 341 (a scanline); state entry
// "V7PS", since it decides when the next IRQ comes.
static int32_t vrc7Prescaler;
// Not saved: the FM register address of the last address-port write, the chip, and the
// low-quality samples of this frame rendered.
static uint8_t vrc7FmAddress;
FmChip *vrc7Fm;
static int32_t vrc7RenderPos;

constexpr uint32_t VRC7_FM_CLOCK = 3579545;

// $E000 bits 0-1 to the mirroring code: vertical, horizontal, one-screen low, high.
static const int Vrc7MirroringCodes[4] = { MIRROR_VERTICAL, MIRROR_HORIZONTAL,
                                           MIRROR_SINGLE_A, MIRROR_SINGLE_B };

// ---- Sound -----------------------------------------------------------------------------

// Low quality, at the frame flush: the chip's samples of this frame into the sums (the
// sample in progress is left to the next frame, which starts at its index 0).
static void Vrc7Sound_FlushLowQuality(int newStart)
{
    (void)newStart;
    int32_t n = Apu_NowSixteenth() >> 4;
    if (vrc7Fm && n > vrc7RenderPos)
        Fm_Fill(vrc7Fm, ApuSampleSums + vrc7RenderPos, n - vrc7RenderPos, 1);
    vrc7RenderPos = 0;
}

void Vrc7Sound_RenderLowQuality(void)
{
    if (apuQuality != 0)
        return;
    int32_t n = Apu_NowSixteenth() >> 4;
    if (vrc7Fm && n > vrc7RenderPos) {
        Fm_Fill(vrc7Fm, ApuSampleSums + vrc7RenderPos, n - vrc7RenderPos, 1);
        vrc7RenderPos = n;
    }
}

// High quality: into the resampled samples, before the output stage.
static void Vrc7Sound_MixIntoOutput(int32_t *samples, int count)
{
    if (vrc7Fm)
        Fm_Fill(vrc7Fm, samples, count, 4);
}

static void Vrc7Sound_SetRate(void)
{
    if (vrc7Fm)
        Fm_SetRate(vrc7Fm, apuRate);
}

static void Vrc7Sound_Release(void)
{
    Fm_Destroy(vrc7Fm);
    vrc7Fm = nullptr;
}

static void Vrc7Sound_Init(void)
{
    ExpansionSoundHooks.OnRateChange = Vrc7Sound_SetRate;
    ExpansionSoundHooks.Release = Vrc7Sound_Release;
    Vrc7Sound_Release();                     // the chip of an earlier power-on
    vrc7Fm = Fm_Create(VRC7_FM_CLOCK, apuRate ? apuRate : 44100);
    Fm_Reset(vrc7Fm);
    Fm_Reset(vrc7Fm);
    vrc7RenderPos = 0;
}

// ---- Board -----------------------------------------------------------------------------

static void Vrc7_WriteRegister(uint32_t a, uint8_t v)
{
    // Boards wire either A3 or A4 to the odd registers: copy A3 into A4.
    a |= (a & 8) << 1;
    uint32_t a4 = (a >> 4) & 1;
    if (a >= 0xA000 && a <= 0xDFFF) {
        uint32_t index = 2 * ((a >> 12) - 0xA) + a4;
        vrc7Registers[16 + index] = v;
        Cart_MapChr1K(index * 0x400, v);
        return;
    }
    if (a == 0x9030) {                       // the data port, at exactly this address
        if (apuRate == 0 || !vrc7Fm)
            return;
        Fm_WriteRegister(vrc7Fm, vrc7FmAddress, v);
        ExpansionSoundHooks.MixIntoOutput = Vrc7Sound_MixIntoOutput;
        ExpansionSoundHooks.RenderLowQuality = Vrc7Sound_FlushLowQuality;
        return;
    }
    switch (a & 0xF010) {
    case 0x8000:
    case 0x8010:
    case 0x9000: {
        uint32_t slot = (a & 0xF010) == 0x9000 ? 2 : a4;
        vrc7Registers[8 + slot] = v;
        Cart_MapPrg8K(0x8000 + slot * 0x2000, v);   // $E000 stays on the last bank
        break;
    }
    case 0x9010:                             // the address port: A3 or A4 set in $9000-$9FFF
        vrc7FmAddress = v;
        break;
    case 0xE000:
        vrc7Registers[11] = v;
        Cart_SetMirroring(Vrc7MirroringCodes[v & 3]);
        break;
    case 0xE010:
        LegacyIrqState.reloadLatch = v;
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        break;
    case 0xF000:
        LegacyIrqState.control = v & 2;
        vrc7Registers[0] = v & 1;
        if (v & 2)
            LegacyIrqState.counter = LegacyIrqState.reloadLatch;
        vrc7Prescaler = 0;
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        break;
    case 0xF010:
        LegacyIrqState.control = vrc7Registers[0] ? 1 : 0;
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
        break;
    default:
        break;
    }
}

static void Vrc7_ClockCycles(int32_t cycles)
{
    if (LegacyIrqState.control == 0)
        return;
    vrc7Prescaler += 3 * cycles;
    while (vrc7Prescaler >= 341) {
        vrc7Prescaler -= 341;
        LegacyIrqState.counter++;
        if (LegacyIrqState.counter >= 256) {
            Cpu_RaiseIrq(IRQ_SRC_EXTERNAL);
            LegacyIrqState.counter = LegacyIrqState.reloadLatch;
        }
    }
}

// States of versions up to 7199 kept this board's banks in the legacy records only.
static void Vrc7_RestoreState(int version)
{
    if (version <= 7199) {
        for (int i = 0; i < 8; i++)
            vrc7Registers[16 + i] = uint8_t(BankRecordChr[i]);
        for (int i = 0; i < 3; i++)
            vrc7Registers[8 + i] = BankRecordPrg[i];
        switch (cartMirroring) {
        case MIRROR_HORIZONTAL: vrc7Registers[11] = 1; break;
        case MIRROR_VERTICAL: vrc7Registers[11] = 0; break;
        case 0x10: vrc7Registers[11] = 2; break;
        case 0x11: vrc7Registers[11] = 3; break;
        default: break;                      // four-screen: the register stays
        }
    }
    for (uint32_t i = 0; i < 8; i++)
        Cart_MapChr1K(i * 0x400, vrc7Registers[16 + i]);
    for (uint32_t i = 0; i < 3; i++)
        Cart_MapPrg8K(0x8000 + i * 0x2000, vrc7Registers[8 + i]);
    Cart_SetMirroring(Vrc7MirroringCodes[vrc7Registers[11] & 3]);
    // Masked: a state is outside input.
    LegacyIrqState.counter &= 0xFF;
    LegacyIrqState.reloadLatch &= 0xFF;
    if (vrc7Prescaler < 0 || vrc7Prescaler >= 341)
        vrc7Prescaler = 0;
}

void Vrc7_InitNsfSound(void)
{
    Bus_MapWriter(0x9010, 0x901F, Vrc7_WriteRegister);
    Bus_MapWriter(0x9030, 0x903F, Vrc7_WriteRegister);
    Vrc7Sound_Init();
}

void Board85_Init(void)
{
    CpuCycleHook = Vrc7_ClockCycles;
    Bus_MapWriter(0x8000, 0xFFFF, Vrc7_WriteRegister);
    StateRestoreHook = Vrc7_RestoreState;
    if (!inesChrBanks)                       // CHR RAM, banked like ROM
        Cart_DefineChrChip(CHIP_CHR_ROM, BoardMemoryPool + POOL_CHR_RAM, 8192, 1);
    vrc7Prescaler = 0;
    State_AddExtra(&vrc7Prescaler, 4, 1, "V7PS");
    Vrc7Sound_Init();
}
