// The 4-byte ECC word the Voicemate2 firmware keeps beside its management data and beside every
// relocated address: a Hamming-style code of line parities (over the byte index bits) and column
// parities (over the bits of the XOR of all bytes).
#pragma once

#include "platform/Types.h"

// The word over `n` bytes: bits 31-24 zero, then the column byte, the high and the low line
// byte, each with its bit order reversed. The line parities take index bits 0-6 when n > 4 and
// bits 0-1 otherwise (n = 128 for a management half page, 4 for an address); stored big-endian.
u32 tools_calculate_ecc(const u8* data, u32 n);

// The column byte of x (the XOR of the bytes) before the reversal: bits 7-2 the parities of x's
// bits {0,2,4,6}, {1,3,5,7}, {0,1,4,5}, {2,3,6,7}, {0-3}, {4-7}; bits 1-0 zero.
u8 calculate_ecc_column(u8 x);
