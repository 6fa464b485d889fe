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

    BusAddr Address() const { return m_addr; }

private:
    BusAddr m_addr;
};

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

    BusAddr Address() const { return m_addr; }
    explicit operator bool() const { return m_addr != 0; }
    bool operator==(const RegPtr&) const = default;

private:
    BusAddr m_addr = 0;
};
