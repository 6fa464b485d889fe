// Hamming codes of the i.MX27/i.MX31 NAND flash controller. In a sector's 16-byte spare slice,
// bytes 6 to 8 hold the 24-bit code of the 512 data bytes and bytes 9 and 10 the 10-bit code of
// spare bytes 0 to 2, each low byte first (code bit n in bit n % 8 of byte n / 8; byte 10 carries
// bits 8 and 9 in its bits 0 and 1, the rest zero). Every code bit is the complemented parity of
// the protected bits whose address (byte index j, bit index b) has one value in one address bit:
// - 24-bit code: bits 2m, 2m + 1 (m = 0 to 7) for j bit m + 1 = 0, 1; bits 16 to 21 for b bits 0, 1
//   and 2 = 0, 1 in turn; bits 22, 23 for j bit 0 = 0, 1;
// - 10-bit code: bits 0, 1 for j bit 1 = 0, 1; bits 2 to 7 for b bits 0, 1 and 2 = 0, 1 in turn;
//   bits 8, 9 for j bit 0 = 0, 1.
// An area of all 0x00 or all 0xFF bytes gives every code bit 1.
#pragma once

#include "platform/Types.h"

constexpr u32 NFC_HAMMING_DATA_BYTES = 512;
constexpr u32 NFC_HAMMING_SPARE_BYTES = 3;

// The 24-bit code of data[0..511] in the low 24 bits.
u32 make_ecc_512byte(const u8* data);
// The 10-bit code of data[0..2] in the low 10 bits.
u32 make_ecc_3byte(const u8* data);
// Splits a byte: flags[0..7] = its bits 0 to 7 as 0 or 1, flags[8] = their XOR.
void parity_code(u8 byte, u8* flags);
