// Processor primitives on the PC: the internal memory map base comes from the board model, the
// run-time clock from the simulated clock; interrupts and caches have nothing to do.
#include "platform/Cpu.h"

#include "SimClock.h"
#include "SimCpu.h"

namespace {
u32 g_immr = 0;
u32 g_irqDepth = 0;
} // namespace

void SimCpuSetSpr(int spr, u32 value)
{
    if (spr == SPR_IMMR) {
        g_immr = value;
    }
}

u32 SimCpuIrqDepth() { return g_irqDepth; }

u32 CpuSprRead(int spr) { return spr == SPR_IMMR ? g_immr : 0; }

u32 CpuIrqDisable() { return g_irqDepth++; }

void CpuIrqRestore(u32 previous) { g_irqDepth = previous; }

void CpuCacheFlush(const void*, u32) {}

void CpuSpin(u32 rounds) { SimClock::AdvanceNs(static_cast<u64>(rounds) * SimClock::kSpinRoundNs); }

u32 CpuMicroseconds() { return static_cast<u32>(SimClock::NowNs() / 1000u); }
