// The 3-byte sector code of the Motorola NAND tables, a bit-address code over 512 bytes: data bit
// n = 8q + b (bit b of byte q) that is 1 XORs n mod 256 into byte 1, its complement into byte 0
// and 16 (n div 256) + 15 - n div 256 into byte 2. On a 16-bit bus byte q is buffer byte q XOR 1
// (the target reads each device word low byte first). All 0x00 and all 0xFF give 00 00 00.
#pragma once

#include "platform/Types.h"

constexpr u32 MOTOROLA_ECC_SECTOR_BYTES = 512;
constexpr u32 MOTOROLA_ECC_BYTES = 3;

// `width`: bytes per bus word, 1 or 2.
void ECC_Hamming_3BYTE(const u8* sector, u8* code, u8 width);
