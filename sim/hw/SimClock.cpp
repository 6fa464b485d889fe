#include "SimClock.h"

namespace {
// Only the host's thread drives the bus and the delays, so the clock needs no lock.
u64 g_nowNs = 0;
}

u64 SimClock::NowNs() { return g_nowNs; }
void SimClock::AdvanceNs(u64 ns) { g_nowNs += ns; }
void SimClock::Reset(u64 ns) { g_nowNs = ns; }
