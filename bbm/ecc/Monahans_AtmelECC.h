// The 2 x 3-byte Hamming code of a 512-byte sector kept by Atmel-style NAND drivers on Monahans
// targets: the 3-byte code of each 256-byte half, computed over the half with the two bytes of
// every pair exchanged, every code bit complemented.
#pragma once

#include "platform/Types.h"

constexpr u32 ATMEL_ECC_SECTOR_BYTES = 512;
constexpr u32 ATMEL_ECC_BYTES = 6;  // bytes 0-2 for sector bytes 0-255, bytes 3-5 for 256-511

// The code of the 512 bytes at `sector`, as they lie in the buffer, into ecc[0..5].
void ECC_Monahans_2_3BByte(const u8* sector, u8 ecc[ATMEL_ECC_BYTES]);
