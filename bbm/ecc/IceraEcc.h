// The codes of the ICERA boot code's header copy pages: the header checksum, the 16-bit chunk
// code of the plain scheme and the 52-bit cyclic chunk code of the 4-bit scheme. Every routine
// takes the bytes in device order (as the target reads them).
#pragma once

#include "platform/Types.h"

// Checksum of `length` bytes (whole groups of four only): per group d0 d1 d2 d3 the sum gets
// d1 * 65536 + d0 * 256 + d2; the sum is folded by OR until it fits 16 bits and complemented.
u32 CalculateChecksumI4(const u8* data, int length);

// 16-bit code of a chunk (whole groups of four bytes only): bits 0-3 a Hamming code of the XOR of
// all bytes, bits 4-13 the XOR of the indices of the bytes with an odd number of set bits.
u16 mphalnand_ECCCalculate(const u8* data, u32 length);

constexpr u32 ICERA_PARITY_BITS = 52;
// The generator, bit i = coefficient of x^i; it divides x^8191 + 1.
constexpr u64 ICERA_GENERATOR = 0x1000061B19E2E9ull;
// The generator without its x^52 term, bit-reversed: the shift register's feedback.
constexpr u64 ICERA_FEEDBACK = 0x974798D860000ull;

// The 52 parity bits of `length` bytes, each byte taken from its least significant bit: the
// remainder of division by the generator, bits 0-31 into parity[0] and bits 32-51 into
// parity[1].
void CalculateParity(const u8* data, int length, u32 parity[2]);
