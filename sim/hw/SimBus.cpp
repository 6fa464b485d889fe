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

BusDevice* SimBus::DeviceFor(BusAddr addr, u32 bytes) const
{
    for (const Window& w : m_windows) {
        if (addr - w.base < w.size) {
            return bytes <= w.size - (addr - w.base) ? w.device : nullptr;
        }
    }
    return nullptr;
}

void SimBus::WriteBlock32(BusAddr addr, const u32* values, u32 count)
{
    BusDevice* device = count != 0 ? DeviceFor(addr, 4 * count) : nullptr;
    if (device != nullptr && device->WriteBlock32(addr, values, count)) {
        SimClock::AdvanceNs(count * SimClock::kBusAccessNs);
        return;
    }
    Bus::WriteBlock32(addr, values, count);
}

void SimBus::WriteRepeat16(BusAddr addr, const u16* values, u32 count)
{
    BusDevice* device = count != 0 ? DeviceFor(addr, 2) : nullptr;
    if (device != nullptr && device->WriteRepeat16(addr, values, count)) {
        SimClock::AdvanceNs(count * SimClock::kBusAccessNs);
        return;
    }
    Bus::WriteRepeat16(addr, values, count);
}

void SimBus::ReadRepeat16(BusAddr addr, u16* values, u32 count)
{
    BusDevice* device = count != 0 ? DeviceFor(addr, 2) : nullptr;
    if (device != nullptr && device->ReadRepeat16(addr, values, count)) {
        SimClock::AdvanceNs(count * SimClock::kBusAccessNs);
        return;
    }
    Bus::ReadRepeat16(addr, values, count);
}

u32 SimBus::WriteReadUntil16(BusAddr writeAddr, const u16* values, u32 count, BusAddr readAddr, u16& read)
{
    BusDevice* device = count != 0 ? DeviceFor(writeAddr, 2) : nullptr;
    if (device != nullptr && device == DeviceFor(readAddr, 2)) {
        if (const u32 pairs = device->WriteReadUntil16(writeAddr, values, count, readAddr, read); pairs != 0) {
            SimClock::AdvanceNs(2u * pairs * SimClock::kBusAccessNs);
            return pairs;
        }
    }
    return Bus::WriteReadUntil16(writeAddr, values, count, readAddr, read);
}
