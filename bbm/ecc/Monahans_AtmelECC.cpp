#include "Monahans_AtmelECC.h"

#include <bit>
#include <iterator>
#include <cstring>
#include <utility>

namespace {
constexpr u32 kHalfBytes = ATMEL_ECC_SECTOR_BYTES / 2;
constexpr u32 kHalfCodeBytes = ATMEL_ECC_BYTES / 2;

// Column parities: CP0 to CP5 over these bits of every byte.
constexpr u8 kColumnMasks[] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
constexpr u8 kLowBitsSet = 0x03;  // bits 1-0 of the column byte carry no parity

u32 Parity(u32 value) { return static_cast<u32>(std::popcount(value) & 1); }

// Exchanges the two bytes of each of the 128 pairs of a 256-byte half.
void Byte256Swap(u8* data)
{
    for (u32 m = 0; m < kHalfBytes; m += 2) {
        std::swap(data[m], data[m + 1]);
    }
}

// The code of one 256-byte half: line parity LP(2i + 1) over the bytes whose index has bit i
// set, LP(2i) over those with bit i clear; column parities over all bytes; all complemented.
void Compute256(const u8* data, u8 ecc[kHalfCodeBytes])
{
    u32 lines = 0;   // bit n = LPn
    u32 columns = 0; // XOR of all bytes
    for (u32 x = 0; x < kHalfBytes; ++x) {
        columns ^= data[x];
        if (!Parity(data[x])) {
            continue;
        }
        for (u32 i = 0; i < 8; ++i) {
            lines ^= 1u << (2 * i + ((x >> i) & 1u));
        }
    }
    u32 columnBits = 0;  // bit k = CPk
    for (u32 k = 0; k < std::size(kColumnMasks); ++k) {
        columnBits |= Parity(columns & kColumnMasks[k]) << k;
    }
    ecc[0] = static_cast<u8>(~(lines >> 8));
    ecc[1] = static_cast<u8>(~lines);
    ecc[2] = static_cast<u8>(~(columnBits << 2) | kLowBitsSet);
}
} // namespace

void ECC_Monahans_2_3BByte(const u8* sector, u8 ecc[ATMEL_ECC_BYTES])
{
    for (u32 half = 0; half < 2; ++half) {
        u8 copy[kHalfBytes];
        std::memcpy(copy, sector + half * kHalfBytes, kHalfBytes);
        Byte256Swap(copy);
        Compute256(copy, ecc + half * kHalfCodeBytes);
    }
}
