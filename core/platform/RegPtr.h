// Pointer-like handles onto bus registers, so that register members and statements read like
// the volatile pointers they stand for: `*reg |= 0x10` is one read and one write of the register.
#pragma once

#include "platform/Bus.h"

template <typename T>
class RegRef {
public:
    explicit constexpr RegRef(BusAddr addr) : m_addr(addr) {}

    operator T() const { return bus_detail::Read<T>(m_addr); }
    T Get() const { return bus_detail::Read<T>(m_addr); }

    const RegRef& operator=(T value) const
    {
        bus_detail::Write<T>(m_addr, value);
        return *this;
    }
    const RegRef& operator=(const RegRef& other) const { return *this = other.Get(); }
    const RegRef& operator|=(T bits) const { return *this = static_cast<T>(Get() | bits); }
    const RegRef& operator&=(T bits) const { return *this = static_cast<T>(Get() & bits); }
    const RegRef& operator^=(T bits) const { return *this = static_cast<T>(Get() ^ bits); }

    // *reg = values[k] for k = 0 .. count-1.
    void RepeatWrite(const T* values, u32 count) const
        requires(sizeof(T) == 2)
    {
        BusGet().WriteRepeat16(m_addr, values, count);
    }
    // values[k] = *reg for k = 0 .. count-1.
    void RepeatRead(T* values, u32 count) const
        requires(sizeof(T) == 2)
    {
        BusGet().ReadRepeat16(m_addr, values, count);
    }

    BusAddr Address() const { return m_addr; }

private:
    BusAddr m_addr;
};

// For k = 0 .. count-1: *writePort = values[k]; read = *readPort; stopping after the first read
// that is not zero. Returns the pairs done.
inline u32 WriteReadUntil(RegRef<u16> writePort, const u16* values, u32 count, RegRef<u16> readPort, u16& read)
{
    return BusGet().WriteReadUntil16(writePort.Address(), values, count, readPort.Address(), read);
}

template <typename T>
class RegPtr {
public:
    constexpr RegPtr() = default;
    explicit constexpr RegPtr(BusAddr addr) : m_addr(addr) {}

    RegRef<T> operator*() const { return RegRef<T>(m_addr); }
    RegRef<T> operator[](u32 index) const { return RegRef<T>(m_addr + index * static_cast<u32>(sizeof(T))); }

    RegPtr operator+(u32 count) const { return RegPtr(m_addr + count * static_cast<u32>(sizeof(T))); }
    RegPtr& operator+=(u32 count)
    {
        m_addr += count * static_cast<u32>(sizeof(T));
        return *this;
    }
    RegPtr& operator++()
    {
        m_addr += static_cast<u32>(sizeof(T));
        return *this;
    }

    // reg[k] = values[k] for k = 0 .. count-1.
    void BlockWrite(const T* values, u32 count) const
        requires(sizeof(T) == 4)
    {
        BusGet().WriteBlock32(m_addr, values, count);
    }

    BusAddr Address() const { return m_addr; }
    explicit operator bool() const { return m_addr != 0; }
    bool operator==(const RegPtr&) const = default;

private:
    BusAddr m_addr = 0;
};
