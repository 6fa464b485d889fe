// The ADI driver's codes: the 3-byte sector code against its definition by address bits and the
// vectors given for it, and the 16-bit spare code against its tables.
#include "ecc/AdiHamming.h"
#include "support/ReplacementFormats.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace {

using Code = std::array<u8, 3>;
using Sector = std::vector<u8>;

Code Make(const Sector& data)
{
    Code c{};
    MakeECC(data.data(), c.data());
    return c;
}

// The code from its definition by address bits (the shared second computation).
Code ByAddressBits(const Sector& data) { return replacement_format::AdiSectorCode(data.data()); }

Sector WithBits(std::initializer_list<std::pair<u32, u32>> bits, u8 fill = 0)
{
    Sector s(512, fill);
    for (const auto& [byte, bit] : bits) {
        s[byte] = static_cast<u8>(s[byte] ^ (1u << bit));
    }
    return s;
}

TEST(AdiHamming, VectorsOfBothDrivers)
{
    const struct {
        const char* what;
        Sector data;
        Code code;
    } cases[] = {
        {"zero sector", Sector(512, 0x00), {0xFF, 0xFF, 0xFF}},
        {"erased sector", Sector(512, 0xFF), {0xFF, 0xFF, 0xFF}},
        {"bit 0 of byte 0", WithBits({{0, 0}}), {0xAA, 0xAA, 0xAA}},
        {"bit 7 of byte 0", WithBits({{0, 7}}), {0xAA, 0x5A, 0xA9}},
        // Worked out by hand: every byte-index bit set, bit 7: all pairs flip to the 1 side.
        {"bit 7 of byte 511", WithBits({{511, 7}}), {0x55, 0x55, 0x55}},
        {"bit 0 of byte 1", WithBits({{1, 0}}), {0xAA, 0xAA, 0xA6}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Make(c.data), c.code) << c.what;
        EXPECT_EQ(ByAddressBits(c.data), c.code) << "reference: " << c.what;
    }
}

TEST(AdiHamming, RandomSectorsAgainstTheDefinition)
{
    std::mt19937 rng(163);
    for (int round = 0; round < 40; ++round) {
        Sector s(512);
        for (auto& b : s) {
            b = static_cast<u8>(rng());
        }
        ASSERT_EQ(Make(s), ByAddressBits(s)) << "round " << round;
    }
}

// From the tables: H for even input bytes 07 13 23 31 25 29 0E 16, for odd ones 26 1A 19 38 32 1C
// 0D 2C (bit k of the byte), L = 23 23 13 13.
TEST(AdiHamming, SpareCodeFromItsTables)
{
    const struct {
        std::array<u8, 4> s;
        u16 code;
    } cases[] = {
        {{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFF},  // each byte's eight terms cancel
        {{0x00, 0x00, 0x00, 0x00}, 0xFFFF},
        {{0x01, 0x00, 0x00, 0x00}, 0xFFFF ^ 0x0723},
        {{0x00, 0x80, 0x00, 0x00}, 0xFFFF ^ 0x2C23},
        {{0x00, 0x00, 0x01, 0x00}, 0xFFFF ^ 0x0713},
        {{0x00, 0x00, 0x00, 0x02}, 0xFFFF ^ 0x1A13},
        {{0x03, 0x00, 0x00, 0x00}, 0xFFFF ^ (0x0723 ^ 0x1323)},
        {{0x01, 0x01, 0x00, 0x00}, 0xFFFF ^ (0x0723 ^ 0x2623)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(replacement_format::AdiSpareCode(c.s.data()), c.code) << "reference";
        EXPECT_EQ(ECC_SpareGen(c.s.data()), c.code)
            << std::hex << int{c.s[0]} << " " << int{c.s[1]} << " " << int{c.s[2]} << " " << int{c.s[3]};
    }
}

} // namespace
