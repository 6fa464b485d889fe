// The 6-byte Hamming code that the Monahans (PXA3xx) NAND controller keeps for every 512-byte
// sector: the sector read as 256 16-bit words, split into the stream of their even bits and
// the stream of their odd bits, each stream coded with 22 line and column parities, the two
// codes interleaved bit by bit (even stream first) into 44 bits.
#pragma once

#include "platform/Types.h"

constexpr u32 MONAHANS_ECC_SECTOR_BYTES = 512;
constexpr u32 MONAHANS_ECC_BYTES = 6;
// Where the controller's spare layout keeps sector j's code: spare bytes 40 + 6j to 45 + 6j.
constexpr u32 MONAHANS_ECC_SPARE_AT = 40;

// The code of one sector. `wordSize` 1: the sector is in device byte order (word k = byte 2k +
// 256 × byte 2k + 1); 2: it is a 16-bit device's page buffer (word k = 256 × byte 2k + byte
// 2k + 1). The same device content gives the same code either way. No bit is complemented.
void ECC_Monahans_6BYTE(const u8* sector, u8 ecc[MONAHANS_ECC_BYTES], u8 wordSize);

// Stores the code of every 512-byte sector of a page buffer's main area into its spare area at
// MONAHANS_ECC_SPARE_AT + 6j, in the buffer's order: on a 16-bit device the bytes of each pair
// are exchanged (code bytes 1, 0, 3, 2, 5, 4), so that every device word holds an even code
// byte in its low half. A word size other than 1 or 2 stores nothing, nor does a sector whose
// code would pass the end of the spare area (`spareBytes`).
void MonahansSectorEccStore(u8* page, u32 mainBytes, u32 spareBytes, u32 wordSize);
