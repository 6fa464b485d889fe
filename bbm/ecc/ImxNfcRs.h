// Reed-Solomon code over GF(2^9) (x^9 + x^4 + 1) of the i.MX25/i.MX35 NAND flash controller,
// correcting 4 symbol errors in a 528-byte sector: 512 data bytes and a 16-byte spare slice whose
// bytes 0 to 6 are protected free bytes and bytes 7 to 15 hold the 9 parity bytes. The 519
// protected bytes are complemented (an erased sector is the zero message) and read as one bit
// stream, byte 0 first and each byte from bit 0 up, cut into 9-bit symbols with the earlier bit in
// the lower place; the last symbol holds the stream's last 3 bits. The 8 parity symbols b7 (the
// coefficient of x^7) down to b0 are strung together from bit 0 of a 72-bit number, b7 in its low
// nine bits, and parity byte i is bits 8i to 8i + 7 of it, complemented.
#pragma once

#include "platform/Types.h"

constexpr u32 NFC_RS_DATA_BYTES = 512;
constexpr u32 NFC_RS_FREE_BYTES = 7;
constexpr u32 NFC_RS_PARITY_BYTES = 9;
constexpr u32 NFC_RS_SECTOR_BYTES = 528;  // the parity at sector bytes 519 to 527

// The parity of the sector at data + offset (offset 0, 528, 1056 or 1584 in a 2048 + 64-byte
// page in sector layout): reads data[offset..offset+518], writes ecc[0..8] and nothing else.
void ComputeNFC_ECC_IMX35(const u8* data, u8* ecc, u32 offset);
// The same, also tracing "ECC : " and the nine bytes to the debug output.
void ComputeNFC_ECC_IMX25(const u8* data, u8* ecc, u32 offset);
// The parity of data[0..511] with the free bytes spare[0..6], into spare[7..15].
void calc_ecc(const u8* data, u8* spare);
