#include "Voicemate2Ecc.h"

#include <bit>

namespace {

constexpr u32 kIndexBitsLong = 7;   // n > 4
constexpr u32 kIndexBitsShort = 2;  // n <= 4
constexpr u32 kShortMax = 4;
constexpr u32 kLowLineBits = 4;     // index bits 0-3 go to the low line byte, 4-6 to the high one

// Data bits of each column parity, column-byte bits 7 down to 2.
constexpr u8 kColumnBits[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};

u32 Parity(u32 v) { return static_cast<u32>(std::popcount(v)) & 1u; }

u32 Reversed(u32 byte)
{
    u32 out = 0;
    for (u32 b = 0; b < 8; ++b) {
        out |= ((byte >> b) & 1u) << (7 - b);
    }
    return out;
}

} // namespace

u8 calculate_ecc_column(u8 x)
{
    u32 column = 0;
    for (u32 c = 0; c < 6; ++c) {
        column |= Parity(x & kColumnBits[c]) << (7 - c);
    }
    return static_cast<u8>(column);
}

u32 tools_calculate_ecc(const u8* data, u32 n)
{
    const u32 indexBits = n > kShortMax ? kIndexBitsLong : kIndexBitsShort;
    u32 all = 0;
    u32 odd[kIndexBitsLong] = {};   // XOR of the bytes whose index has bit k set
    u32 even[kIndexBitsLong] = {};  // ... and of those with it clear
    for (u32 i = 0; i < n; ++i) {
        all ^= data[i];
        for (u32 k = 0; k < indexBits; ++k) {
            ((i >> k) & 1u ? odd[k] : even[k]) ^= data[i];
        }
    }
    // Index bit k: odd parity at bit 6 - 2k', even parity at bit 7 - 2k' of its line byte (k' = k mod 4).
    u32 line[2] = {};
    for (u32 k = 0; k < indexBits; ++k) {
        const u32 at = 6 - 2 * (k % kLowLineBits);
        line[k / kLowLineBits] |= Parity(odd[k]) << at | Parity(even[k]) << (at + 1);
    }
    return Reversed(calculate_ecc_column(static_cast<u8>(all))) << 16 | Reversed(line[1]) << 8 | Reversed(line[0]);
}
