#include "PocketMoryEcc.h"

#include <array>
#include <cstring>

namespace {
using Row = std::array<u8, POCKETMORY_ECC_BYTES>;

// T0 to T6 for each bit of x, bit 0 first.
constexpr Row kRows[8] = {
    {0xE7, 0xB2, 0x86, 0x27, 0xE4, 0x5F, 0xE8}, {0x28, 0xD7, 0x8A, 0x68, 0x2C, 0xE0, 0x38},
    {0x51, 0xAF, 0x14, 0xD0, 0x59, 0xC0, 0x70}, {0xA3, 0x5E, 0x29, 0xA0, 0xB3, 0x80, 0xE0},
    {0xA1, 0x0E, 0xD5, 0x66, 0x83, 0x5E, 0x28}, {0xA5, 0xAF, 0x2C, 0xEA, 0xE2, 0xE3, 0xB8},
    {0xAC, 0xEC, 0xDF, 0xF2, 0x21, 0x98, 0x98}, {0xBE, 0x6B, 0x39, 0xC3, 0xA7, 0x6E, 0xD8},
};

// Of the last register byte only the top five bits move on.
constexpr u8 kLastByteKept = 0xF8;

constexpr Row Mult(u8 x)
{
    Row t{};
    for (u32 bit = 0; bit < 8; ++bit) {
        if ((x >> bit) & 1u) {
            for (u32 k = 0; k < POCKETMORY_ECC_BYTES; ++k) {
                t[k] = static_cast<u8>(t[k] ^ kRows[bit][k]);
            }
        }
    }
    return t;
}

constexpr std::array<Row, 256> MakeMultTable()
{
    std::array<Row, 256> table{};
    for (u32 x = 0; x < 256; ++x) {
        table[x] = Mult(static_cast<u8>(x));
    }
    return table;
}
constexpr std::array<Row, 256> kMult = MakeMultTable();
} // namespace

void enc_mult(u8 x, u8 out[POCKETMORY_ECC_BYTES]) { std::memcpy(out, kMult[x].data(), POCKETMORY_ECC_BYTES); }

void enc_reg(u32 length, const u8* data, u8 ecc[POCKETMORY_ECC_BYTES])
{
    u8 s[POCKETMORY_ECC_BYTES] = {};
    for (u32 n = 0; n < length; ++n) {
        const Row& t = kMult[s[0] ^ data[n]];
        for (u32 k = 0; k + 2 < POCKETMORY_ECC_BYTES; ++k) {
            s[k] = static_cast<u8>(s[k + 1] ^ t[k]);
        }
        s[5] = static_cast<u8>((s[6] & kLastByteKept) ^ t[5]);
        s[6] = t[6];
    }
    std::memcpy(ecc, s, POCKETMORY_ECC_BYTES);
}
