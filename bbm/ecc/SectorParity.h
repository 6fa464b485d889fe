// Hamming codes of the line-and-column kind, as parity pairs over the addresses of the data bits.
// Every data bit has a 12-bit address: bits 0-8 the index of its byte (in the code's own byte
// order), bits 9-11 its bit number in that byte. For each address bit there are two parities, of
// the data bits whose address bit is 1 and of those whose address bit is 0. A code is a list of
// such parities, bit 7 of its first byte first, stored complemented.
#pragma once

#include "platform/Types.h"

namespace SectorParity {

// Address bits of the bit number: CP1/CP1' (bits 1, 3, 5, 7 / 0, 2, 4, 6), CP2/CP2' (2, 3, 6, 7 /
// 0, 1, 4, 5) and CP4/CP4' (4-7 / 0-3).
constexpr u8 kBitNumber0 = 9;
constexpr u8 kBitNumber1 = 10;
constexpr u8 kBitNumber2 = 11;
// A code bit that is always 1.
constexpr u8 kOne = 0xFF;

// One code bit: the parity of the data bits whose `address` bit equals `half`.
struct CodeBit {
    u8 address;
    u8 half;
};

// Line parity LP(k,1) / LP(k,0) of byte-index bit k, and the column parities.
constexpr CodeBit Lp(u8 k, u8 half) { return {k, half}; }
constexpr CodeBit Cp1(u8 half) { return {kBitNumber0, half}; }
constexpr CodeBit Cp2(u8 half) { return {kBitNumber1, half}; }
constexpr CodeBit Cp4(u8 half) { return {kBitNumber2, half}; }
constexpr CodeBit kAlwaysOne{kOne, 0};

// The complemented code of `bytes` bytes (at most 512), byte q of the code being data[q ^ byteXor]:
// `bits` code bits of `layout` into code[0 .. bits / 8 - 1], bit 7 of code[0] first.
void ComplementedCode(const u8* data, u32 bytes, u32 byteXor, const CodeBit* layout, u32 bits, u8* code);

} // namespace SectorParity
