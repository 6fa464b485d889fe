#include "SectorParity.h"

#include <bitset>

namespace SectorParity {

namespace {
constexpr u32 kAddressBits = 12;
constexpr u32 kByteIndexBits = 9;
constexpr u32 kBitNumberBits = 3;
constexpr u32 kMostBytes = 1u << kByteIndexBits;
} // namespace

void ComplementedCode(const u8* data, u32 bytes, u32 byteXor, const CodeBit* layout, u32 bits, u8* code)
{
    u8 parity[kAddressBits][2] = {};
    for (u32 q = 0; q < bytes && q < kMostBytes; ++q) {
        const u8 value = data[q ^ byteXor];
        const u8 odd = static_cast<u8>(std::bitset<8>(value).count() & 1u);
        for (u32 k = 0; k < kByteIndexBits; ++k) {
            parity[k][(q >> k) & 1u] ^= odd;
        }
        for (u32 b = 0; b < 8; ++b) {
            const u8 bit = static_cast<u8>((value >> b) & 1u);
            for (u32 j = 0; j < kBitNumberBits; ++j) {
                parity[kByteIndexBits + j][(b >> j) & 1u] ^= bit;
            }
        }
    }
    for (u32 n = 0; n < bits; ++n) {
        const CodeBit& c = layout[n];
        const u8 value = c.address == kOne ? 1 : static_cast<u8>(parity[c.address][c.half] ^ 1u);
        u8& byte = code[n / 8];
        const u32 shift = 7 - n % 8;
        byte = static_cast<u8>((byte & ~(1u << shift)) | (value << shift));
    }
}

} // namespace SectorParity
