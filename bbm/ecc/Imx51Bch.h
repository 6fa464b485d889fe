// The BCH codes of the i.MX51 NAND flash controller over GF(2^13) (x^13 + x^4 + x^3 + x + 1), as
// the i.MX51 schemes write them for the chunks they build:
// - 8 errors per 524-byte chunk (4096 + 224-byte pages): 104 parity bits, 16 output bytes of
//   which the callers store 14;
// - 4 errors per 520-byte chunk (2048 + 64-byte pages): 52 parity bits, 8 output bytes.
// The controller sees the chunk as 16-bit words with the bytes of each pair exchanged and every
// bit inverted, so that an erased chunk is the zero message: the message is chunk bytes 1, 0, 3,
// 2, ... complemented, each from bit 7 down. The output is the complemented remainder from its
// highest power down, followed by fill bits (52-bit code: twelve 1 bits; 104-bit code: eight 1 bits
// and sixteen 0 bits), cut into bytes most significant bit first and again exchanged in pairs.
// An erased chunk thus gives an erased output (the 104-bit code's last two bytes 0x00).
#pragma once

#include "platform/Types.h"

constexpr int IMX51_BCH14_CHUNK_BYTES = 524;
constexpr int IMX51_BCH14_OUT_BYTES = 16;
constexpr int IMX51_BCH14_STORED_BYTES = 14;
constexpr int IMX51_BCH8_CHUNK_BYTES = 520;
constexpr int IMX51_BCH8_OUT_BYTES = 8;

// chunk[0..523] in, out[0..15] written.
void ECC_Skip_MX51_14BYTE(const u8* chunk, u8* out);
// chunk[0..519] in, out[0..7] written.
void ECC_Skip_iMX51_8BYTE(const u8* chunk, u8* out);
