// Device words and FPGA RAM words in byte buffers: the controller is big-endian, so word k of a
// byte buffer is buf[2k] << 8 | buf[2k + 1] on every host. Never load such a buffer natively.
#pragma once

#include "platform/Types.h"

inline u16 LoadBE16(const u8* p) { return static_cast<u16>(p[0] << 8 | p[1]); }
inline void StoreBE16(u8* p, u16 value)
{
    p[0] = static_cast<u8>(value >> 8);
    p[1] = static_cast<u8>(value);
}
inline u32 LoadBE32(const u8* p)
{
    return static_cast<u32>(p[0]) << 24 | static_cast<u32>(p[1]) << 16 | static_cast<u32>(p[2]) << 8 | p[3];
}
inline void StoreBE32(u8* p, u32 value)
{
    p[0] = static_cast<u8>(value >> 24);
    p[1] = static_cast<u8>(value >> 16);
    p[2] = static_cast<u8>(value >> 8);
    p[3] = static_cast<u8>(value);
}
