// The CRC-16 of the BTSS boot tables: polynomial x^16 + x^15 + x^2 + 1 (0x8005), register
// started at 0x4F4E, each byte entering from its most significant bit, no reflection and no final
// XOR.
#pragma once

#include "platform/Types.h"

constexpr u16 BTSS_CRC16_POLY = 0x8005;
constexpr u16 BTSS_CRC16_INIT = 0x4F4E;

// The register after `length` bytes at `data`.
u16 BtssCrc16(const u8* data, u32 length);
