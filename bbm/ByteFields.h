// Multi-byte fields of on-device tables, stored into and read from byte buffers in an explicit
// byte order, whatever the controller's own.
#pragma once

#include "platform/Types.h"

namespace ByteFields {

inline void PutLE16(u8* at, u32 value)
{
    at[0] = static_cast<u8>(value);
    at[1] = static_cast<u8>(value >> 8);
}

inline void PutLE24(u8* at, u32 value)
{
    PutLE16(at, value);
    at[2] = static_cast<u8>(value >> 16);
}

inline void PutLE32(u8* at, u32 value)
{
    PutLE16(at, value);
    PutLE16(at + 2, value >> 16);
}

inline void PutBE16(u8* at, u32 value)
{
    at[0] = static_cast<u8>(value >> 8);
    at[1] = static_cast<u8>(value);
}

inline void PutBE32(u8* at, u32 value)
{
    PutBE16(at, value >> 16);
    PutBE16(at + 2, value);
}

inline u32 GetLE16(const u8* at) { return u32{at[0]} | u32{at[1]} << 8; }
inline u32 GetLE32(const u8* at) { return GetLE16(at) | GetLE16(at + 2) << 16; }
inline u32 GetBE32(const u8* at) { return u32{at[0]} << 24 | u32{at[1]} << 16 | u32{at[2]} << 8 | at[3]; }

// `bytes` (a multiple of 4) from `from` to `to` (not overlapping) with the four bytes of every
// 32-bit group in reverse order, as targets whose controllers exchange them read their records.
inline void Groups32Reverse(const u8* from, u8* to, u32 bytes)
{
    for (u32 k = 0; k + 3 < bytes; k += 4) {
        to[k] = from[k + 3];
        to[k + 1] = from[k + 2];
        to[k + 2] = from[k + 1];
        to[k + 3] = from[k];
    }
}

} // namespace ByteFields
