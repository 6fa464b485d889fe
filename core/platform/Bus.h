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
