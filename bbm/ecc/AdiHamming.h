// The 3-byte Hamming code of 512 bytes that ADI targets keep in their spare areas: bytes in memory
// order, every parity complemented (512 bytes of 0x00 or of 0xFF give FF FF FF). Bit 7 first:
//   byte 0: LP(6,1) LP(6,0) LP(5,1) LP(5,0) LP(4,1) LP(4,0) LP(3,1) LP(3,0)
//   byte 1: CP2 CP2' CP1 CP1' LP(8,1) LP(8,0) LP(7,1) LP(7,0)
//   byte 2: LP(2,1) LP(2,0) LP(1,1) LP(1,0) LP(0,1) LP(0,0) CP4 CP4'
#pragma once

#include "platform/Types.h"

constexpr u32 ADI_ECC_SECTOR_BYTES = 512;
constexpr u32 ADI_ECC_BYTES = 3;

// The code of the 512 bytes at `sector` into ecc[0..2].
void GetECC(const u8* sector, u8* ecc);
