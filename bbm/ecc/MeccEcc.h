// The 4-byte Hamming code over a 512-byte sector of the "MPF MECC" table pages. With c the XOR of
// all bytes: column parities E0, E1, E2 of c & 0x55, 0x33, 0x0F and O0, O1, O2 of c & 0xAA,
// 0xCC, 0xF0; row parities E(r + 3) and O(r + 3), r = 0 to 8, the XOR of the parities of the
// bytes whose index has bit r = 0 and = 1. E and O are 12-bit numbers (bit n = En, On); the code
// is ~(O >> 8), ~O, ~(E >> 8), ~E as bytes (so 512 bytes of 0x00 or 0xFF give FF FF FF FF).
#pragma once

#include "platform/Types.h"

constexpr u32 MECC_SECTOR_BYTES = 512;
constexpr u32 MECC_CODE_BYTES = 4;

// The code of data[0..511] into code[0..3].
void MeccSectorCode(const u8* data, u8* code);
