// The sector codes of the GBBM2 XSR target driver: a 3-byte Hamming code over 512 bytes read as
// 128 32-bit words, each taken most significant byte first (code byte q is buffer byte q XOR 3),
// and its 2-byte companion over 3 spare bytes in memory order. Every parity is complemented, so
// sectors of all 0x00 or all 0xFF give FF FF FF. The bus width picks the bit layout: 8, or any
// other width for the 16-bit layout.
#pragma once

#include "platform/Types.h"

constexpr u32 XSR_ECC_SECTOR_BYTES = 512;
constexpr u32 XSR_ECC_MAIN_BYTES = 3;
constexpr u32 XSR_ECC_SPARE_DATA_BYTES = 3;
constexpr u32 XSR_ECC_SPARE_BYTES = 2;

// Width 8, bit 7 first: LP(3..0) in byte 0, LP(7..4) in byte 1, CP4 CP2 CP1 LP(8) in byte 2;
// other widths: LP(4..1), LP(8..5), then LP(0) CP4 CP2 CP1.
void ECC_GenM(u8* ecc, const u8* sector, u8 width);
// Width 8: CP2 CP2' CP1 CP1' LP(1,1) LP(1,0) LP(0,1) LP(0,0), then six 1 bits and CP4 CP4';
// other widths: CP4 CP4' CP2 CP2' CP1 CP1' LP(1,1) LP(1,0), then six 1 bits and LP(0,1) LP(0,0).
void ECC_GenS(u8* ecc, const u8* data, u8 width);
