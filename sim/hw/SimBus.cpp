#include "SimBus.h"

#include "SimClock.h"

#include <algorithm>

namespace {
SimBus g_defaultBus;
Bus* g_bus = &g_defaultBus;
} // namespace

Bus& BusGet() { return *g_bus; }
void BusInstall(Bus* bus) { g_bus = bus != nullptr ? bus : &g_defaultBus; }

void SimBus::Map(BusAddr base, u32 size, BusDevice* device) { m_windows.push_back({base, size, device}); }

void SimBus::Unmap(BusDevice* device)
{
    m_windows.erase(std::remove_if(m_windows.begin(), m_windows.end(),
                                   [device](const Window& w) { return w.device == device; }),
                    m_windows.end());
}

void SimBus::Clear() { m_windows.clear(); }

u32 SimBus::Access(BusAddr addr, unsigned width, u32 value, bool write)
{
    SimClock::AdvanceNs(SimClock::kBusAccessNs);
    for (const Window& w : m_windows) {
        if (addr - w.base < w.size) {
            if (write) {
                w.device->Write(addr, width, value);
                return 0;
            }
            return w.device->Read(addr, width);
        }
    }
    ++m_unmapped;
    return RegisterCells::LaneMask(width);
}
