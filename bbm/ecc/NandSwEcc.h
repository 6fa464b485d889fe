// The software Hamming code that FlashFX targets check on their header pages: 24 bits over a
// sector, the odd-side line and column parities in bits 0 to 11, the even-side ones in bits 12
// to 23; stored complemented, low byte first.
#pragma once

#include "platform/Types.h"

constexpr u32 SW_ECC_SECTOR_BYTES = 512;
constexpr u32 SW_ECC_STORED_BYTES = 3;

// The code of `count` bytes (at most 512): bits 0-2 the column parities of data bits 1,3,5,7 /
// 2,3,6,7 / 4-7, bits 3-11 the line parities of the bytes whose index has bit k set, bit 12-14
// the column parities of bits 0,2,4,6 / 0,1,4,5 / 0-3, bits 15-23 the line parities of the bytes
// whose index has bit k clear.
u32 NANDCalcSwEcc(const u8* data, u32 count);

// The stored form of the code of the 512-byte sector at `sector`: ~c low byte first, at `at`.
void NANDSwEccStore(u8* at, const u8* sector);
