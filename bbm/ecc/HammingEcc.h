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
void make_ecc_512(unsigned char* data);
// The inverted code of 512 bytes into out[0..2]; ecc_gen is left alone.
void EccGen_S(const unsigned char* data, unsigned char* out);
// Splits 256 little-endian 16-bit words into their odd bits (a) and even bits (b), one byte per word.
void stream_split(unsigned short* words, unsigned char* a, unsigned char* b);
// A 16-byte spare holding the 256-byte codes of streams a and b interleaved in bytes 8-13.
void yaffs_ECCCalculate(const unsigned char* a, const unsigned char* b, unsigned char* spare);
// stream_split of 256 words, then yaffs_ECCCalculate of the two streams.
void EccGen_IMI6B(unsigned short* words, unsigned char* spare);
