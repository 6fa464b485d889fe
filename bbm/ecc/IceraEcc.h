// The codes of the ICERA boot code's header copy pages: the header checksum, the 16-bit chunk
// code of the plain scheme and the 52-bit cyclic chunk code of the 4-bit scheme. Every routine
// takes the bytes in device order (as the target reads them).
#pragma once

#include "platform/Types.h"

// Checksum of `length` bytes (whole groups of four only): per group d0 d1 d2 d3 the sum gets
// d1 * 65536 + d0 * 256 + d2; the sum is folded by OR until it fits 16 bits and complemented.
u32 CalculateChecksumI4(const u8* data, int length);

// 16-bit code of a chunk (whole groups of four bytes only): bits 0-3 a Hamming code of the XOR of
// all bytes, bits 4-13 the XOR of the indices of the bytes with an odd number of set bits.
u16 mphalnand_ECCCalculate(const u8* data, u32 length);

constexpr u32 ICERA_PARITY_BITS = 52;
// The generator, bit i = coefficient of x^i; it divides x^8191 + 1.
constexpr u64 ICERA_GENERATOR = 0x1000061B19E2E9ull;
// The generator without its x^52 term, bit-reversed: the shift register's feedback.
constexpr u64 ICERA_FEEDBACK = 0x974798D860000ull;

// The 52 parity bits of `length` bytes, each byte taken from its least significant bit: the
// remainder of division by the generator, bits 0-31 into parity[0] and bits 32-51 into
// parity[1].
void CalculateParity(const u8* data, int length, u32 parity[2]);

// ---- the codes of a whole page of 2048 + 64 bytes, in device order ----

constexpr u32 ICERA_PAGE_MAIN_BYTES = 2048;
constexpr u32 ICERA_PAGE_SPARE_BYTES = 64;
constexpr u32 ICERA_PAGE_BYTES = ICERA_PAGE_MAIN_BYTES + ICERA_PAGE_SPARE_BYTES;
constexpr u32 ICERA_CHUNKS = 4;
constexpr u32 ICERA_CHUNK_BYTES = 528;
// Chunk j's code lies in the spare area from byte 16j + 8, that is at page byte:
constexpr u32 IceraChunkCodeAt(u32 chunk) { return ICERA_PAGE_MAIN_BYTES + 16 * chunk + 8; }

// The 16-bit code of chunks 0 to 3 (bytes 528j to 528j + 527) at IceraChunkCodeAt(j), low byte
// first, in that order; each chunk's own code bytes are 0 while it is coded, so chunk 3 covers
// the codes of chunks 0-2.
void IceraPageCodeWrite(u8* page);

// The first chunk whose stored code differs from the code worked out again.
struct IceraCodeMismatch {
    u32 chunk;
    u16 computed;
    u16 stored;
};
// Checks chunks 0 to 3 in order, each with its own code bytes at 0, writing the worked-out code
// back; false at the first difference, with `mismatch` saying where.
bool IceraPageCodeCheck(u8* page, IceraCodeMismatch& mismatch);

// The 52-bit parity of chunks 0-2 (528 bytes each) and of chunk 3 (bytes 1584-2103, stopping
// before its own parity), each stored at once at IceraChunkCodeAt(j): bits 0-31 little-endian,
// then bits 32-51 little-endian in a 32-bit field. No code byte is cleared before coding.
void Icera4bitPageParityWrite(u8* page);
