// BCH code correcting 8 bit errors over GF(2^13) (x^13 + x^4 + x^3 + x + 1) that the target of the
// pair-skipping table scheme checks on each 512-byte sector of its table pages, with the sector's
// 16-byte spare slice: slice bytes 0 to 2 are protected free bytes, slice bytes 3 to 15 the 13
// parity bytes. The target reads the sector as 16-bit words, so the message is sector bytes 1, 0,
// 3, 2, ..., 511, 510 and then slice bytes 2, 1, 0 (515 bytes), each byte from bit 0 up (the first
// bit is the highest power). Parity byte j holds the coefficients of x^(8j) (bit 0) to x^(8j+7)
// (bit 7) of the 104-bit remainder of x^104 * m(x).
#pragma once

#include "platform/Types.h"

constexpr int SPWT_BCH_SECTOR_BYTES = 512;
constexpr int SPWT_BCH_FREE_BYTES = 3;
constexpr int SPWT_BCH_PARITY_BYTES = 13;

// sector[0..511] and freeBytes[0..2] in, parity[0..12] written (in place: freeBytes = slice,
// parity = slice + 3).
void Ecc_13B_BCH(const u8* sector, const u8* freeBytes, u8* parity);
