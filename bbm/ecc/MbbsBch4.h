// BCH code correcting 4 bit errors over GF(2^13) by x^13 + x^11 + x^10 + x^9 + x^7 + x^4 + 1 that
// protects each 512-byte main sector of the multi-scheme partitions' bad-block table page. The
// sector enters first byte first, each byte from bit 7 down (byte 0 bit 7 is the highest power);
// the 52-bit remainder of x^52 * m(x) fills out[0..6] from x^51 down, most significant bit first,
// with the low four bits of out[6] zero; out[7] is zero.
#pragma once

#include "platform/Types.h"

constexpr u32 MBBS_BCH4_SECTOR_BYTES = 512;
constexpr u32 MBBS_BCH4_OUT_BYTES = 8;

// Clears out[0..outBytes-1] and writes the parity of data[0..dataBytes-1] into its first 8 bytes
// (the table pages call it with 512 and 8). Answers false, with nothing written, when outBytes is
// below 8.
bool BCH_4bits_m13(const u8* data, u8* out, u32 dataBytes, u32 outBytes);
