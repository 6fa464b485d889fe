// The check record the Lexmark RBA target's boot code reads beside each of its table pages: over
// one 512-byte stretch, read as 128 groups of four bytes each taken last byte first, a CRC-16
// (reflected 0x8408, preset 0xFFFF, no final inversion) and a parity word (low 12 bits: the XOR
// of the bit addresses of all 1 bits; bits 16 to 27: the same, complemented when the number of
// 1 bits is odd). The 16-byte record holds 0x00, the CRC's low byte three times and the parity
// word, low byte first, three times.
#pragma once

#include "platform/Types.h"

constexpr u32 LEXMARK_STRETCH_BYTES = 512;
constexpr u32 LEXMARK_RECORD_BYTES = 16;

struct LexmarkCheck {
    u16 crc;
    u32 parity;
};

// The CRC and the parity word of one stretch.
LexmarkCheck GenerateECCandCRC_512(const u8* stretch);
// The record of one stretch into record[0..15].
void LexmarkCheckRecordStore(const u8* stretch, u8* record);
