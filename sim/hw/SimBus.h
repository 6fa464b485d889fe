// The simulated programmer's bus: address ranges dispatched to device models. A range check
// against each mapped window comes before any per-device lookup, so dispatch stays cheap.
#pragma once

#include "platform/Bus.h"

#include <vector>

// A device model mapped on a window of the bus. Sub-word accesses use big-endian byte lanes.
class BusDevice {
public:
    virtual ~BusDevice() = default;
    virtual u32 Read(BusAddr addr, unsigned width) = 0;
    virtual void Write(BusAddr addr, unsigned width, u32 value) = 0;

    // Runs of accesses (see Bus) a model may take whole, with the same effect as one access at a
    // time. Each returns false (0 pairs) when the model leaves the run to single accesses; the
    // bus advances the clock by the run's accesses either way.
    virtual bool WriteBlock32(BusAddr, const u32*, u32) { return false; }
    virtual bool WriteRepeat16(BusAddr, const u16*, u32) { return false; }
    virtual bool ReadRepeat16(BusAddr, u16*, u32) { return false; }
    virtual u32 WriteReadUntil16(BusAddr, const u16*, u32, BusAddr, u16&) { return 0; }
};

class SimBus : public Bus {
public:
    void Map(BusAddr base, u32 size, BusDevice* device);
    void Unmap(BusDevice* device);
    void Clear();
    // Accesses that reach no device: reads give all ones, writes are dropped and counted.
    u32 UnmappedAccesses() const { return m_unmapped; }

    u8 Read8(BusAddr addr) override { return static_cast<u8>(Access(addr, 8)); }
    u16 Read16(BusAddr addr) override { return static_cast<u16>(Access(addr, 16)); }
    u32 Read32(BusAddr addr) override { return Access(addr, 32); }
    void Write8(BusAddr addr, u8 value) override { Access(addr, 8, value, true); }
    void Write16(BusAddr addr, u16 value) override { Access(addr, 16, value, true); }
    void Write32(BusAddr addr, u32 value) override { Access(addr, 32, value, true); }
    void WriteBlock32(BusAddr addr, const u32* values, u32 count) override;
    void WriteRepeat16(BusAddr addr, const u16* values, u32 count) override;
    void ReadRepeat16(BusAddr addr, u16* values, u32 count) override;
    u32 WriteReadUntil16(BusAddr writeAddr, const u16* values, u32 count, BusAddr readAddr, u16& read) override;

private:
    struct Window {
        BusAddr base;
        u32 size;
        BusDevice* device;
    };
    u32 Access(BusAddr addr, unsigned width, u32 value = 0, bool write = false);
    // The device whose window holds all of [addr, addr + bytes), or none.
    BusDevice* DeviceFor(BusAddr addr, u32 bytes) const;

    std::vector<Window> m_windows;
    u32 m_unmapped = 0;
};

// 32-bit register cells keyed by aligned address, with big-endian sub-word lanes.
class RegisterCells {
public:
    static u32 LaneShift(BusAddr addr, unsigned width) { return (4u - (addr & 3u) - width / 8u) * 8u; }
    static u32 LaneMask(unsigned width) { return width == 32 ? 0xFFFFFFFFu : ((1u << width) - 1u); }
    static u32 Extract(u32 cell, BusAddr addr, unsigned width)
    {
        return (cell >> LaneShift(addr, width)) & LaneMask(width);
    }
    static u32 Insert(u32 cell, BusAddr addr, unsigned width, u32 value)
    {
        const u32 shift = LaneShift(addr, width);
        const u32 mask = LaneMask(width) << shift;
        return (cell & ~mask) | ((value << shift) & mask);
    }
};
