#include "ecc/HammingEcc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Code = std::array<u8, 3>;
using Block = std::vector<u8>;

Code Gen3(const Block& data, bool complement = false)
{
    EccGen3(data.data(), complement);
    return {ecc_gen[0], ecc_gen[1], ecc_gen[2]};
}

Code Make512(Block data)
{
    make_ecc_512(data.data());
    return {ecc_gen[0], ecc_gen[1], ecc_gen[2]};
}

Block SingleBit(u32 byte, u32 bit)
{
    Block b(512, 0);
    b[byte] = static_cast<u8>(1u << bit);
    return b;
}

// The code from its definition, one data bit at a time.
Code ByDefinition(const Block& data)
{
    u32 lp[9][2] = {};
    u32 cp[3][2] = {};
    for (u32 n = 0; n < 512; ++n) {
        for (u32 b = 0; b < 8; ++b) {
            const u32 bit = (data[n] >> b) & 1u;
            for (u32 k = 0; k < 9; ++k) {
                lp[k][(n >> k) & 1u] ^= bit;
            }
            for (u32 j = 0; j < 3; ++j) {
                cp[j][(b >> j) & 1u] ^= bit;
            }
        }
    }
    Code c{};
    for (u32 k = 0; k < 4; ++k) {
        c[0] |= static_cast<u8>(lp[k][0] << (2 * k) | lp[k][1] << (2 * k + 1));
        c[1] |= static_cast<u8>(lp[k + 4][0] << (2 * k) | lp[k + 4][1] << (2 * k + 1));
    }
    c[2] = static_cast<u8>(lp[8][0] | lp[8][1] << 1);
    for (u32 j = 0; j < 3; ++j) {
        c[2] |= static_cast<u8>(cp[j][0] << (2 * j + 2) | cp[j][1] << (2 * j + 3));
    }
    return c;
}

TEST(HammingEcc, VectorsOfTheFormat)
{
    const struct {
        Block data;
        bool complement;
        Code code;
    } cases[] = {
        {Block(512, 0x00), false, {0x00, 0x00, 0x00}},
        {Block(512, 0x00), true, {0xFF, 0xFF, 0xFF}},
        {Block(512, 0xFF), false, {0x00, 0x00, 0x00}},
        {Block(512, 0xFF), true, {0xFF, 0xFF, 0xFF}},  // an erased spare
        {SingleBit(0, 0), false, {0x55, 0x55, 0x55}},
        {SingleBit(1, 0), false, {0x56, 0x55, 0x55}},
        {SingleBit(256, 0), false, {0x55, 0x55, 0x56}},
        {SingleBit(0, 7), false, {0x55, 0x55, 0xA9}},
        {SingleBit(0, 0), true, {0xAA, 0xAA, 0xAA}},
        {SingleBit(511, 7), false, {0xAA, 0xAA, 0xAA}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Gen3(c.data, c.complement), c.code);
    }
}

TEST(HammingEcc, RandomBlocksMatchTheDefinition)
{
    std::mt19937 rng(512);
    for (int round = 0; round < 20; ++round) {
        Block data(512);
        for (auto& b : data) {
            b = static_cast<u8>(rng());
        }
        EXPECT_EQ(Gen3(data), ByDefinition(data));
        const Code inverted = Gen3(data, true);
        const Code plain = Gen3(data);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(inverted[k], static_cast<u8>(~plain[k]));
        }
    }
}

TEST(HammingEcc, MakeEcc512ReadsLittleEndianWords)
{
    EXPECT_EQ(Make512(SingleBit(0, 0)), (Code{0x5A, 0x55, 0x55}));
    std::mt19937 rng(32);
    for (int round = 0; round < 10; ++round) {
        Block data(512);
        for (auto& b : data) {
            b = static_cast<u8>(rng());
        }
        Block reversed(512);
        for (u32 n = 0; n < 512; ++n) {
            reversed[n] = data[n ^ 3];
        }
        EXPECT_EQ(Make512(data), Gen3(reversed));
    }
}

TEST(HammingEcc, EccGenSWritesTheInvertedCodeAndLeavesEccGenAlone)
{
    Block data = SingleBit(1, 0);
    ecc_gen[0] = ecc_gen[1] = ecc_gen[2] = 0x11;
    u8 out[3] = {};
    EccGen_S(data.data(), out);
    EXPECT_EQ((Code{out[0], out[1], out[2]}), (Code{0xA9, 0xAA, 0xAA}));
    EXPECT_EQ((Code{ecc_gen[0], ecc_gen[1], ecc_gen[2]}), (Code{0x11, 0x11, 0x11}));
}

TEST(HammingEcc, StreamSplitAndSpareLayout)
{
    // Little-endian words: 0xAAAA has only odd bits, 0x8001 bit 15 and bit 0.
    std::vector<u8> bytes(512, 0);
    bytes[0] = 0xAA;
    bytes[1] = 0xAA;
    bytes[2] = 0x01;
    bytes[3] = 0x80;
    std::vector<unsigned short> words(256);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    u8 a[256], b[256];
    stream_split(words.data(), a, b);
    EXPECT_EQ(a[0], 0xFF);
    EXPECT_EQ(b[0], 0x00);
    EXPECT_EQ(a[1], 0x80);
    EXPECT_EQ(b[1], 0x01);
    EXPECT_EQ(a[2], 0x00);

    u8 spare[16];
    std::fill(std::begin(a), std::end(a), 0);
    std::fill(std::begin(b), std::end(b), 0);
    yaffs_ECCCalculate(a, b, spare);
    for (int k : {0, 1, 2, 3, 4, 5, 6, 7, 14, 15}) {
        EXPECT_EQ(spare[k], 0xFF) << k;
    }
    // All-zero streams: code 00 00 03 each, the two set bits interleaved into byte 13.
    EXPECT_EQ(std::vector<u8>(spare + 8, spare + 14), (std::vector<u8>{0, 0, 0, 0, 0x00, 0x0F}));

    u8 spare2[16];
    EccGen_IMI6B(words.data(), spare2);
    EXPECT_EQ(spare2[0], 0xFF);
}

} // namespace
