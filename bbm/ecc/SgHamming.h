// The 16-bit Hamming word of the SG target's bad-block table pages, one per 256 data bytes. The
// chunk's 2048 bits are numbered i = byte index * 8 + bit index (bit 0 the least significant);
// A is the XOR of the numbers of all 1 bits (11 bits) and p the parity of their count. The word
// holds A in bits 0 to 10, p ^ A0 in bit 12, p ^ A1 in bit 13 and p ^ (parity of A bits 2 to 10)
// in bit 15; bits 11 and 14 are 0. An erased chunk (all 0xFF) gives 0x0000.
#pragma once

#include "platform/Types.h"

constexpr u32 SG_ECC_CHUNK_BYTES = 256;

// One word into out[k] for each whole 256-byte chunk k of data[0..length-1]; bytes past the last
// whole chunk are not read.
void NAND_m_Ecc1Calculate(const u8* data, u16* out, u32 length);
