// Reed-Solomon code over GF(2^10) (x^10 + x^3 + 1) correcting 4 symbol errors that the target of
// the fixed-layout replacement table checks on each 528-byte sector of its table and filler pages:
// 512 data bytes and a 16-byte spare slice whose bytes 0 to 5 are protected free bytes and bytes
// 6 to 15 hold the parity. The message is sector bytes 0 to 517 taken as 16-bit little-endian
// words, high byte first (bytes 1, 0, 3, 2, ..., 517, 516), one byte per 10-bit symbol. The 8
// parity symbols, from the coefficient of x^7 down, are strung together most significant bit
// first into 80 bits and cut into five 16-bit words; word w goes to spare bytes 6 + 2w (low byte)
// and 7 + 2w (high byte).
#pragma once

#include "platform/Types.h"

constexpr u32 RBA_RS_SECTOR_BYTES = 528;
constexpr u32 RBA_RS_MESSAGE_BYTES = 518;  // 512 data bytes and spare bytes 0 to 5
constexpr u32 RBA_RS_PARITY_BYTES = 10;

// Reads sector[0..517] and writes the parity (spare bytes 6 to 15) into parity[0..9]; in place
// with parity = sector + 518.
void Calculate_ECC(const u8* sector, u8* parity);
