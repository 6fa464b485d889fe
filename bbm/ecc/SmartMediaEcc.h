// The SmartMedia Hamming code family: the column-parity table, the 22-bit code of a 256-byte run
// as the SmartMedia spare area holds it, and the 32-bit form of the same code over any length
// that the FlashFX target drivers keep.
#pragma once

#include "platform/Types.h"

#include <array>

// For byte value v: bit 0 = parity of v's bits 0, 2, 4, 6; bit 1 = 1, 3, 5, 7; bit 2 = 0, 1, 4, 5;
// bit 3 = 2, 3, 6, 7; bit 4 = 0-3; bit 5 = 4-7; bit 6 = parity of all eight bits; bit 7 = 0.
extern const std::array<u8, 256> kSmartMediaColumnParity;

constexpr u32 SMARTMEDIA_ECC_RUN_BYTES = 256;
constexpr u32 SMARTMEDIA_ECC_BYTES = 3;

// The 32-bit code of `length` bytes: bits 0-5 the complemented column parities; for byte-index
// bit k, bit 6 + 2k the complemented parity of the bytes whose index has bit k clear and bit
// 7 + 2k of those with it set (bits past 31 dropped). All-zero data gives 0xFFFFFFFF.
u32 DclEccGenerate(const u8* data, u32 length);

// The SmartMedia code of 256 bytes: line-parity low byte (index bits 0-3), line-parity high byte
// (index bits 4-7), column-parity byte (the six column parities in bits 2-7, bits 0-1 set), all
// parities complemented. A run of 0xFF gives FF FF FF.
void SmartMediaEcc21(const u8* data, u8 ecc[SMARTMEDIA_ECC_BYTES]);
