// The register bus: every FPGA and controller-board register the module touches is reached
// through these calls, never through a host pointer. A board build maps them onto volatile
// accesses; another platform installs its own bus behind the same calls.
#pragma once

#include "platform/Types.h"

class Bus {
public:
    virtual ~Bus() = default;
    virtual u8 Read8(BusAddr addr) = 0;
    virtual u16 Read16(BusAddr addr) = 0;
    virtual u32 Read32(BusAddr addr) = 0;
    virtual void Write8(BusAddr addr, u8 value) = 0;
    virtual void Write16(BusAddr addr, u16 value) = 0;
    virtual void Write32(BusAddr addr, u32 value) = 0;

    // Runs of accesses. Each is exactly the loop in its comment, access for access and in order,
    // so a board backend may keep these plain loops; a backend may only make them cheaper.

    // Write32(addr + 4k, values[k]) for k = 0 .. count-1.
    virtual void WriteBlock32(BusAddr addr, const u32* values, u32 count)
    {
        for (u32 k = 0; k < count; ++k) {
            Write32(addr + 4 * k, values[k]);
        }
    }
    // Write16(addr, values[k]) for k = 0 .. count-1.
    virtual void WriteRepeat16(BusAddr addr, const u16* values, u32 count)
    {
        for (u32 k = 0; k < count; ++k) {
            Write16(addr, values[k]);
        }
    }
    // values[k] = Read16(addr) for k = 0 .. count-1.
    virtual void ReadRepeat16(BusAddr addr, u16* values, u32 count)
    {
        for (u32 k = 0; k < count; ++k) {
            values[k] = Read16(addr);
        }
    }
    // For k = 0 .. count-1: Write16(writeAddr, values[k]), then read = Read16(readAddr), stopping
    // after the first read that is not zero. Returns the pairs done; `read` is the last read.
    virtual u32 WriteReadUntil16(BusAddr writeAddr, const u16* values, u32 count, BusAddr readAddr, u16& read)
    {
        read = 0;
        for (u32 k = 0; k < count; ++k) {
            Write16(writeAddr, values[k]);
            read = Read16(readAddr);
            if (read != 0) {
                return k + 1;
            }
        }
        return count;
    }
};

// The bus the module's register handles use. Installed once by the platform before the module runs.
Bus& BusGet();
void BusInstall(Bus* bus);

namespace bus_detail {
template <typename T>
inline T Read(BusAddr addr)
{
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4, "bus accesses are 8, 16 or 32 bits");
    if constexpr (sizeof(T) == 1) {
        return static_cast<T>(BusGet().Read8(addr));
    } else if constexpr (sizeof(T) == 2) {
        return static_cast<T>(BusGet().Read16(addr));
    } else {
        return static_cast<T>(BusGet().Read32(addr));
    }
}

template <typename T>
inline void Write(BusAddr addr, T value)
{
    if constexpr (sizeof(T) == 1) {
        BusGet().Write8(addr, static_cast<u8>(value));
    } else if constexpr (sizeof(T) == 2) {
        BusGet().Write16(addr, static_cast<u16>(value));
    } else {
        BusGet().Write32(addr, static_cast<u32>(value));
    }
}
} // namespace bus_detail
