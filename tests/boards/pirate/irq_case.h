#pragma once
// The interrupt of a board through a whole save-state file: the counter armed and clocked
// part of the way, the state saved, the clocks that raise the IRQ counted, the state
// loaded back: the IRQ must come after as many clocks again. Then, with the IRQ pending,
// a state saved, the IRQ acknowledged, the state loaded: the IRQ is pending again.

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "core/host.h"
#include "core/state.h"
#include "cpu/cpu.h"

inline bool IrqCase_Pending(void)
{
    return (cpuState.pendingInterrupts & IRQ_SRC_EXTERNAL) != 0;
}

// Clocks until the IRQ is raised; the clocks it took, or -1 after `limit`.
inline int IrqCase_ClocksToIrq(const std::function<void()> &clock, int limit)
{
    for (int n = 1; n <= limit; n++) {
        clock();
        if (IrqCase_Pending())
            return n;
    }
    return -1;
}

inline void IrqCase_RoundTrip(const std::function<void()> &clock, int limit)
{
    std::vector<uint8_t> state;
    ASSERT_EQ(State_WriteMemory(&state), 1);
    int straight = IrqCase_ClocksToIrq(clock, limit);
    ASSERT_GT(straight, 0) << "no IRQ";
    ASSERT_EQ(State_ReadMemory(state.data(), state.size(), 0), 1) << headlessHost.messages;
    EXPECT_FALSE(IrqCase_Pending());
    EXPECT_EQ(IrqCase_ClocksToIrq(clock, limit), straight) << "another IRQ time after the load";

    std::vector<uint8_t> pending;
    ASSERT_EQ(State_WriteMemory(&pending), 1);
    Cpu_LowerIrq(IRQ_SRC_EXTERNAL);
    ASSERT_EQ(State_ReadMemory(pending.data(), pending.size(), 0), 1) << headlessHost.messages;
    EXPECT_TRUE(IrqCase_Pending()) << "the pending IRQ was lost by the load";
}
