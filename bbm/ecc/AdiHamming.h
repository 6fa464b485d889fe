// The spare-area codes of the ADI targets' NAND driver: the 3-byte Hamming code of a 512-byte
// sector (the line and column parities of the 512-byte code family in the ADI bit placement,
// complemented), and the 16-bit code the driver keeps over four bytes of the spare area.
#pragma once

#include "platform/Types.h"

constexpr u32 ADI_ECC_SECTOR_BYTES = 512;
constexpr u32 ADI_ECC_BYTES = 3;
constexpr u32 ADI_SPARE_ECC_INPUT_BYTES = 4;

// The code of the 512 bytes at `sector` into ecc[0..2]. Each data bit has the address (byte
// index j, bit number k); for each address bit, the parity of the bits where it is 1 and where it
// is 0. From bit 7 of ecc[0] down to bit 0 of ecc[2] the pairs (the 1 side first) are those of j6,
// j5, j4, j3, k1, k0, j8, j7, j2, j1, j0, k2, every bit complemented: 512 zero bytes give
// FF FF FF, a lone bit 0 of byte 0 gives AA AA AA.
void MakeECC(const u8* sector, u8 ecc[ADI_ECC_BYTES]);

// 0xFFFF XOR the XOR, over every set bit k of every byte s[i], of (H_k(i) << 8) | L_i, with the
// driver's tables of H and L: four bytes 0xFF give 0xFFFF.
u16 ECC_SpareGen(const u8 s[ADI_SPARE_ECC_INPUT_BYTES]);
