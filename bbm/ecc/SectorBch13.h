// BCH code correcting 8 bit errors over GF(2^13) (x^13 + x^4 + x^3 + x + 1) of a 512-byte
// sector, as the boot code of the table pages' targets checks it: 13 parity bytes per sector.
// The sector's bytes enter first byte first, each from bit 7 down (byte 0 bit 7 is the highest
// power of the message); the parity is the 104-bit remainder of x^104 * m(x) modulo the generator,
// written from x^103 down, most significant bit first (parity byte 0 bit 7 = x^103, byte 12
// bit 0 = x^0).
#pragma once

#include "platform/Types.h"

constexpr int SECTOR_BCH13_DATA_BYTES = 512;
constexpr int SECTOR_BCH13_PARITY_BYTES = 13;

// The 13 parity bytes of the 512 bytes at data.
void bch_compute_checks(const u8* data, u8* parity);

// The same code for a strength t of 4, 8 or 12 (generators of degree 52, 104 and 156 over the
// same field): the message is data_bytes bytes, which must equal (8 * parity_bytes + 4096 -
// 13 * t) / 8; parity_bytes (at least 13 * t / 8 rounded up) bytes receive the remainder from its
// highest power down, the bits past the remainder zero. Answers 0, or -1 with nothing written
// when t, data_bytes or parity_bytes do not fit the code.
int bch_ecc(const u8* data, int data_bytes, u8* parity, int parity_bytes, int t);
