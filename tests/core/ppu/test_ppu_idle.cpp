// The frame loop runs a processor that only polls memory in longer slices, doing the
// picture unit's work of the joined dots afterwards. A board that watches the picture
// unit's fetches may raise an IRQ from that work, so while one is installed the slices
// stay as they are: the IRQ is taken at the same cycle as on the literal paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_rig.h"
#include "core/driver.h"
#include "core/ppu/ppu.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

namespace {

const std::string FIXTURE = std::string(TOLV_FIXTURE_DIR) + "/ppu_idle_irq.nes";

constexpr int32_t IRQ_LINE = 100;
bool irqRaised;
std::vector<int64_t> irqTaken;               // cycle of every probe read, from power-on

// Raises the cartridge IRQ at the first background fetch from $1000 on line 100.
void IdleIrq_AddressHook(uint32_t address)
{
    if (!irqRaised && currentScanline == IRQ_LINE && (address & 0x1000)) {
        irqRaised = true;
        Cpu_RaiseIrq(IRQ_SRC_EXTERNAL);
    }
}

uint8_t IdleIrq_Probe(uint32_t address)
{
    if (!debugPeekActive) {
        irqTaken.push_back(int64_t(cpuTimestampBase) + cpuTimestamp);
        Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
    }
    return uint8_t(address >> 8);
}

// The cycles at which the handler ran over six frames, each frame's IRQ raised anew.
std::vector<int64_t> IdleIrq_Run(bool literal)
{
    TestRig_Start();
    coreLiteralPaths = literal ? 1 : 0;
    EXPECT_TRUE(TestRig_LoadImage(FIXTURE));
    TestRig_RunFrames(4);                    // into the polling loop
    Bus_MapReader(0x5000, 0x5000, IdleIrq_Probe);
    PpuAddressHook = IdleIrq_AddressHook;
    irqTaken.clear();
    for (int frame = 0; frame < 6; frame++) {
        irqRaised = false;
        TestRig_RunFrames(1);
    }
    PpuAddressHook = nullptr;
    coreLiteralPaths = 0;
    TestRig_Close();
    return irqTaken;
}

TEST(PpuIdle, AnIrqFromTheFetchesOfAPollingGameComesAtTheLiteralCycle)
{
    std::vector<int64_t> literal = IdleIrq_Run(true);
    std::vector<int64_t> fast = IdleIrq_Run(false);
    ASSERT_EQ(literal.size(), 6u);
    EXPECT_EQ(fast, literal);
}

} // namespace
