// Reed-Solomon code over GF(2^10) (x^10 + x^3 + 1) with six parity symbols that protects every
// 520-byte sector of the generated system block: the parity's eight bytes follow the sector's 520
// stored bytes. Each stored byte is one symbol, its bits reversed into the symbol's upper eight
// (byte bit 0 -> symbol bit 9, byte bit 7 -> symbol bit 2, symbol bits 1 and 0 zero), the first
// byte the highest power. The generator's roots are alpha^0 to alpha^5. The parity bytes carry
// four zero bits and then the remainder's coefficients from x^5 down to x^0, each symbol from its
// bit 0 up, packed most significant bit first.
#pragma once

#include "platform/Types.h"

constexpr u32 PANTECH_RS_DATA_BYTES = 520;
constexpr u32 PANTECH_RS_PARITY_BYTES = 8;

// stored[0..519] in, parity[0..7] written.
void shm_gen_ecc520(const u8* stored, u8* parity);
