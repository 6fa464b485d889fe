// The SmartMedia column-parity table, the 32-bit FlashFX code over a sector and the 22-bit code
// of a 256-byte run.
#include "ecc/SmartMediaEcc.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<u8>;

u32 BitParity(u32 v)
{
    u32 p = 0;
    for (; v != 0; v >>= 1) {
        p ^= v & 1u;
    }
    return p;
}

// The 32-bit code from its definition, bit by bit: the column parities over all data bits of a
// column group, the line parities over all bits of the bytes on each side of an index bit; every
// parity complemented.
u32 DclByDefinition(const Bytes& data)
{
    const u32 columns[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
    u32 v = 0;
    for (u32 c = 0; c < 6; ++c) {
        u32 p = 0;
        for (u8 b : data) {
            p ^= BitParity(b & columns[c]);
        }
        v |= (p ^ 1u) << c;
    }
    for (u32 k = 0; 6 + 2 * k < 32; ++k) {
        u32 clear = 0;
        u32 set = 0;
        for (u32 i = 0; i < data.size(); ++i) {
            ((i >> k) & 1u ? set : clear) ^= BitParity(data[i]);
        }
        v |= (clear ^ 1u) << (6 + 2 * k);
        if (7 + 2 * k < 32) {
            v |= (set ^ 1u) << (7 + 2 * k);
        }
    }
    return v;
}

// The SmartMedia 256-byte code as its registers define it: reg1 the XOR of the column bits,
// reg2 and reg3 the XOR of the indices and of their complements over the bytes of odd parity;
// the line bytes interleave reg2 (odd bits) and reg3 (even bits), complemented.
std::array<u8, 3> SmartMediaByDefinition(const Bytes& run)
{
    u32 reg1 = 0;
    u32 reg2 = 0;
    u32 reg3 = 0;
    for (u32 i = 0; i < 256; ++i) {
        const u32 t = kSmartMediaColumnParity[run[i]];
        reg1 ^= t & 0x3F;
        if (t & 0x40) {
            reg2 ^= i;
            reg3 ^= ~i & 0xFF;
        }
    }
    auto lineByte = [&](u32 from) {
        u32 b = 0;
        for (u32 m = 0; m < 4; ++m) {
            b |= ((reg2 >> (from + m)) & 1u) << (2 * m + 1);
            b |= ((reg3 >> (from + m)) & 1u) << (2 * m);
        }
        return static_cast<u8>(~b);
    };
    return {lineByte(0), lineByte(4), static_cast<u8>((~reg1 << 2) | 0x03)};
}

std::array<u8, 3> Ecc21(const Bytes& run)
{
    std::array<u8, 3> ecc{};
    SmartMediaEcc21(run.data(), ecc.data());
    return ecc;
}

Bytes WithByte(u32 length, u32 at, u8 value)
{
    Bytes b(length, 0);
    b[at] = value;
    return b;
}

TEST(SmartMediaEcc, ColumnParityTable)
{
    const struct {
        u32 value;
        u8 entry;
    } cases[] = {{0x00, 0x00}, {0xFF, 0x00}, {0x01, 0x55}, {0x80, 0x6A}, {0x03, 0x03}, {0x07, 0x5A}, {0x11, 0x30}};
    for (const auto& c : cases) {
        EXPECT_EQ(kSmartMediaColumnParity[c.value], c.entry) << c.value;
    }
    for (u32 v = 0; v < 256; ++v) {
        ASSERT_EQ(kSmartMediaColumnParity[v] & 0x80, 0) << v;
        ASSERT_EQ((kSmartMediaColumnParity[v] >> 6) & 1u, BitParity(v)) << v;
    }
}

TEST(SmartMediaEcc, DclEccVectorsAndTheDefinition)
{
    const struct {
        const char* name;
        Bytes data;
        u32 code;
    } cases[] = {
        {"512 zero bytes", Bytes(512, 0), 0xFFFFFFFFu},
        {"3 zero bytes", Bytes(3, 0), 0xFFFFFFFFu},
        {"512 0xFF bytes", Bytes(512, 0xFF), 0xFFFFFFFFu},
        {"byte 0 = 0x01", WithByte(512, 0, 0x01), 0xAAAAAAAAu},
        {"byte 511 = 0x80", WithByte(512, 511, 0x80), 0xAA555555u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DclByDefinition(c.data), c.code);
        EXPECT_EQ(DclEccGenerate(c.data.data(), static_cast<u32>(c.data.size())), c.code);
    }
    std::mt19937 random(5);
    for (u32 length : {1u, 256u, 512u, 2048u, 9000u}) {
        Bytes data(length);
        for (u8& b : data) {
            b = static_cast<u8>(random());
        }
        EXPECT_EQ(DclEccGenerate(data.data(), length), DclByDefinition(data)) << length;
    }
}

TEST(SmartMediaEcc, RunCodeVectorsAndTheDefinition)
{
    const struct {
        const char* name;
        Bytes run;
        std::array<u8, 3> ecc;
    } cases[] = {
        {"0xFF run", Bytes(256, 0xFF), {0xFF, 0xFF, 0xFF}},
        {"zero run", Bytes(256, 0x00), {0xFF, 0xFF, 0xFF}},
        {"byte 0 = 0x01", WithByte(256, 0, 0x01), {0xAA, 0xAA, 0xAB}},
        {"byte 255 = 0x80", WithByte(256, 255, 0x80), {0x55, 0x55, 0x57}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SmartMediaByDefinition(c.run), c.ecc);
        EXPECT_EQ(Ecc21(c.run), c.ecc);
    }
    std::mt19937 random(9);
    for (int round = 0; round < 16; ++round) {
        Bytes run(256);
        for (u8& b : run) {
            b = static_cast<u8>(random());
        }
        EXPECT_EQ(Ecc21(run), SmartMediaByDefinition(run));
    }
}

} // namespace
