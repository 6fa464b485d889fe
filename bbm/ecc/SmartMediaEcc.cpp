#include "SmartMediaEcc.h"

namespace {
constexpr u32 kParityAllBits = 0x40;
// Data bits of each column parity, table bits 0 to 5.
constexpr u8 kColumnBits[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
constexpr u32 kColumnMask = 0x3F;

constexpr u32 Parity(u32 v)
{
    u32 p = 0;
    for (; v != 0; v >>= 1) {
        p ^= v & 1u;
    }
    return p;
}

constexpr std::array<u8, 256> MakeColumnParity()
{
    std::array<u8, 256> table{};
    for (u32 v = 0; v < 256; ++v) {
        u32 entry = Parity(v) != 0 ? kParityAllBits : 0;
        for (u32 c = 0; c < 6; ++c) {
            entry |= Parity(v & kColumnBits[c]) << c;
        }
        table[v] = static_cast<u8>(entry);
    }
    return table;
}

// Bit j of `value` to bit 2j + `at` of the result, for the low 16 bits.
u32 Spread(u32 value, u32 at)
{
    u32 spread = 0;
    for (u32 j = 0; j < 16; ++j) {
        spread |= ((value >> j) & 1u) << (2 * j + at);
    }
    return spread;
}

constexpr u32 kLineParityAt = 6;
} // namespace

const std::array<u8, 256> kSmartMediaColumnParity = MakeColumnParity();

u32 DclEccGenerate(const u8* data, u32 length)
{
    // A and B collect, complemented, the indices of the odd-parity bytes and their complements.
    u32 column = 0xFF;
    u32 setSide = 0xFFFFFFFFu;
    u32 clearSide = 0xFFFFFFFFu;
    for (u32 i = 0; i < length; ++i) {
        const u32 entry = kSmartMediaColumnParity[data[i]];
        column ^= entry;
        if (entry & kParityAllBits) {
            setSide ^= i;
            clearSide ^= ~i;
        }
    }
    const u32 lines = Spread(setSide, 1) | Spread(clearSide, 0);
    return lines << kLineParityAt | (column & kColumnMask);
}

void SmartMediaEcc21(const u8* data, u8 ecc[SMARTMEDIA_ECC_BYTES])
{
    const u32 v = DclEccGenerate(data, SMARTMEDIA_ECC_RUN_BYTES);
    ecc[0] = static_cast<u8>(v >> kLineParityAt);
    ecc[1] = static_cast<u8>(v >> (kLineParityAt + 8));
    ecc[2] = static_cast<u8>(v << 2 | 0x03u);
}
