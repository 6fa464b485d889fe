// The simulated programmer's one clock. Bus accesses, spins and delays advance it; nothing
// waits on the wall clock, so every run is deterministic.
#pragma once

#include "platform/Types.h"

class SimClock {
public:
    static u64 NowNs();
    static void AdvanceNs(u64 ns);
    static void AdvanceUs(u64 us) { AdvanceNs(us * 1000u); }
    static void AdvanceMs(u64 ms) { AdvanceNs(ms * 1000000u); }
    static void Reset(u64 ns = 0);

    // Cost of one bus access and one spin round.
    static constexpr u64 kBusAccessNs = 100;
    static constexpr u64 kSpinRoundNs = 20;
};
