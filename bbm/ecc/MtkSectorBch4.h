// BCH code correcting 4 bit errors over GF(2^13) (x^13 + x^4 + x^3 + x + 1) that the MTK
// targets' controller checks on every 528-byte sector it reads (512 data bytes and a 16-byte
// spare slice). The message is the 520 bytes of data and spare bytes 0 to 7, first byte first and
// each byte from bit 0 up (byte 0 bit 0 is the highest power). The 52 parity bits continue that
// stream in spare bytes 8 to 14: spare byte 8 bit 0 = x^51, bit 7 = x^44, ..., spare byte 14 bits
// 0 to 3 = x^3 to x^0; bits 4 to 7 of spare byte 14 and spare byte 15 are not part of the code.
#pragma once

#include "platform/Types.h"

constexpr int MTK_BCH4_MESSAGE_BYTES = 520;
constexpr int MTK_BCH4_PARITY_BYTES = 7;  // spare bytes 8 to 14, the last one in its low half

// Reads message[0..519] and writes the parity into parity[0..6], leaving bits 4 to 7 of parity[6]
// as they were (in place: parity = sector + 520).
void make_ecc_512_4bit_v31(const u8* message, u8* parity);
