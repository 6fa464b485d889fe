// The 3-byte Hamming code (line and column parities) of a 512-byte sector, as the spare areas
// of several target NAND drivers carry it, and the related routines of the same family.
#pragma once

#include "platform/Types.h"

// Receives the code of EccGen3 and make_ecc_512; every call overwrites it.
extern unsigned char ecc_gen[3];

constexpr u32 ECC_SECTOR_BYTES = 512;
constexpr u32 ECC_CODE_BYTES = 3;

// Code of the 512 bytes at `data` into ecc_gen; `complement` inverts every code bit.
void EccGen3(const unsigned char* data, bool complement);
// Code of 512 bytes read as 128 little-endian 32-bit words (byte n taken from n XOR 3).
void make_ecc_512(const unsigned char* data);
// The inverted code of 512 bytes into out[0..2]; ecc_gen is left alone.
void EccGen_S(const unsigned char* data, unsigned char* out);
// One parity pair of a 512-byte code in the layout of EccGen3 and EccGen_S: of byte-index bit k
// (0-8, LP(k,1) LP(k,0)) or of a bit-number bit (CP1 CP1', CP2 CP2', CP4 CP4'); two bits, the
// parity of the data bits where that address bit is 1 in the high one.
constexpr u32 HAMMING_PAIR_CP1 = 9;
constexpr u32 HAMMING_PAIR_CP2 = 10;
constexpr u32 HAMMING_PAIR_CP4 = 11;
u32 HammingPair(const unsigned char code[ECC_CODE_BYTES], u32 addressBit);
// Four pairs into a code byte, the first in bits 7 and 6.
constexpr u8 HammingPairsByte(u32 a, u32 b, u32 c, u32 d) { return static_cast<u8>(a << 6 | b << 4 | c << 2 | d); }
// Splits 256 little-endian 16-bit words into their odd bits (a) and even bits (b), one byte per word.
void stream_split(unsigned short* words, unsigned char* a, unsigned char* b);
// A 16-byte spare holding the 256-byte codes of streams a and b interleaved in bytes 8-13.
void yaffs_ECCCalculate(const unsigned char* a, const unsigned char* b, unsigned char* spare);
// stream_split of 256 words, then yaffs_ECCCalculate of the two streams.
void EccGen_IMI6B(unsigned short* words, unsigned char* spare);
