/*
 * Checks the BCH boot-ROM parity from several sides, so that an error shared by two computations
 * still has a third to get past. The table-driven and bit-serial encoders run on the same
 * messages, single-bit messages are compared with a long division done here, and whole codewords
 * are evaluated at powers of alpha through the field's exponent table. The field table, the roots
 * and the generator have tests of their own, because the division and the evaluation rest on them.
 */
#include "ecc/Monahans_BCH.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace {

using Parity = std::array<u8, BCH::PARITY_BYTES>;
using Message = std::vector<u8>;

// Only a pointer reaches the encoder, so m must hold at least MESSAGE_BYTES bytes; a shorter
// vector would be read past its end.
Parity Table(const Message& m)
{
    Parity p{};
    CalBootRomEcc(m.data(), p.data());
    return p;
}

Parity Serial(const Message& m)
{
    Parity p{};
    CalBootRomEccBitSerial(m.data(), p.data());
    return p;
}

// One object, built on first use and kept until the program ends, so a pointer taken from
// Generator() never depends on a temporary.
const BCH& Code()
{
    static const BCH bch;
    return bch;
}

// Power of each set bit of the codeword: message bit j of byte i at 16879 - 8i - j, parity
// bit (7 - m) of byte i at 8i + m.
std::vector<int> CodewordPowers(const Message& m, const Parity& p)
{
    std::vector<int> powers;
    for (int i = 0; i < BCH::MESSAGE_BYTES; ++i) {
        for (int j = 0; j < 8; ++j) {
            if ((m[i] >> j) & 1) {
                powers.push_back(BCH::CODE_BITS - 1 - 8 * i - j);
            }
        }
    }
    // Parity is stored lowest power first with the top bit of each byte leading: 0x20 in byte 1 is
    // b = 2, hence x^10.
    for (int i = 0; i < BCH::PARITY_BYTES; ++i) {
        for (int b = 0; b < 8; ++b) {
            if ((p[i] >> (7 - b)) & 1) {
                powers.push_back(8 * i + b);
            }
        }
    }
    return powers;
}

// c(alpha^k) from the field's exponent table alone.
int EvaluateAt(const std::vector<int>& powers, int k)
{
    int sum = 0;
    for (int e : powers) {
        // Addition in the field is XOR, and exponents wrap at the field order, which keeps the
        // index inside the table. A sum of 0 means alpha^k is a root.
        sum ^= BCH::exp2IntConversionTable[static_cast<std::size_t>((long long)e * k % BCH::FIELD_ORDER)];
    }
    return sum;
}

// x^e mod g(x) by plain long division, packed as parity bytes.
Parity PowerRemainder(int e)
{
    std::vector<int> poly(static_cast<std::size_t>(e) + 1, 0);
    poly[static_cast<std::size_t>(e)] = 1;
    const int* g = Code().Generator();
    // Runs from the top down because each subtraction of x^(d-240) * g(x) clears term d, g being
    // monic, but may set lower terms that still have to be reduced.
    for (int d = e; d >= BCH::PARITY_BITS; --d) {
        if (poly[static_cast<std::size_t>(d)]) {
            for (int k = 0; k <= BCH::PARITY_BITS; ++k) {
                poly[static_cast<std::size_t>(d - BCH::PARITY_BITS + k)] ^= g[k];
            }
        }
    }
    Parity p{};
    // The second bound matters for e below 240, where poly has only e + 1 entries and x^e is its
    // own remainder.
    for (int k = 0; k < BCH::PARITY_BITS && k <= e; ++k) {
        if (poly[static_cast<std::size_t>(k)]) {
            p[static_cast<std::size_t>(k / 8)] |= static_cast<u8>(0x80u >> (k % 8));
        }
    }
    return p;
}

Message Random(std::mt19937& rng)
{
    Message m(BCH::MESSAGE_BYTES);
    for (auto& b : m) {
        b = static_cast<u8>(rng());
    }
    return m;
}

TEST(BchField, TablesFollowThePrimitivePolynomial)
{
    EXPECT_EQ(BCH::exp2IntConversionTable[0], 1);
    EXPECT_EQ(BCH::exp2IntConversionTable[14], 0x4000);
    EXPECT_EQ(BCH::exp2IntConversionTable[15], 0x0003);  // x^15 = x + 1
    EXPECT_EQ(BCH::exp2IntConversionTable[32767], 0);
    const BCH& bch = Code();
    EXPECT_EQ(bch.multiply(BCH::ZERO, 5), BCH::ZERO);
    // Operands and results are exponents of alpha: 32766 + 2 = 32768, which wraps modulo 32767 to
    // 1. Zero has no exponent, hence the separate ZERO.
    EXPECT_EQ(bch.multiply(32766, 2), 1);
    EXPECT_EQ(bch.add(0, 15), 1);  // 1 + (x + 1) = x
    EXPECT_EQ(bch.add(7, 7), BCH::ZERO);

    // Roots: sixteen cosets of fifteen, ascending 1, 2, ..., 32, 34, 36.
    for (int k = 0; k < 32; ++k) {
        EXPECT_EQ(BCH::root[static_cast<std::size_t>(k)], k + 1);
    }
    EXPECT_EQ(BCH::root[32], 34);
    EXPECT_EQ(BCH::root[33], 36);
    for (int k = 1; k < BCH::NUM_ROOTS; ++k) {
        EXPECT_LT(BCH::root[static_cast<std::size_t>(k - 1)], BCH::root[static_cast<std::size_t>(k)]);
    }
}

TEST(BchField, GeneratorHasDegree240AndTheRoots)
{
    const int* g = Code().Generator();
    EXPECT_EQ(g[0], 1);
    EXPECT_EQ(g[240], 1);
    std::vector<int> powers;
    for (int k = 0; k <= 240; ++k) {
        ASSERT_TRUE(g[k] == 0 || g[k] == 1);
        if (g[k]) {
            powers.push_back(k);
        }
    }
    // Roots 34 and 36 follow without a check: a binary polynomial that vanishes at alpha^r also
    // vanishes at alpha^(2r), here from 17 and 18.
    for (int r = 1; r <= 32; ++r) {
        EXPECT_EQ(EvaluateAt(powers, r), 0) << "alpha^" << r;
    }
}

TEST(BootRomEcc, ZeroMessageHasZeroParity)
{
    EXPECT_EQ(Table(Message(BCH::MESSAGE_BYTES, 0)), Parity{});
    EXPECT_EQ(Serial(Message(BCH::MESSAGE_BYTES, 0)), Parity{});
}

TEST(BootRomEcc, SingleBitsGiveTheirPowerModuloTheGenerator)
{
    const struct {
        // The cases span the message's powers: byte 0 bit 0 is x^16879, the highest, and byte 2079
        // bit 7 is x^240, the lowest.
        int byte, bit;
    } cases[] = {{0, 0}, {0, 7}, {1, 3}, {1039, 5}, {2079, 7}, {2079, 0}, {2078, 2}};
    for (const auto& c : cases) {
        Message m(BCH::MESSAGE_BYTES, 0);
        m[static_cast<std::size_t>(c.byte)] = static_cast<u8>(1u << c.bit);
        const Parity expected = PowerRemainder(BCH::CODE_BITS - 1 - 8 * c.byte - c.bit);
        EXPECT_EQ(Table(m), expected) << c.byte << "." << c.bit;
        EXPECT_EQ(Serial(m), expected) << c.byte << "." << c.bit;
    }
    // Byte 2079, bit 7 is x^240: parity = g(x) without its top term.
    Message top(BCH::MESSAGE_BYTES, 0);
    top[2079] = 0x80;
    const int* g = Code().Generator();
    const Parity p = Table(top);
    for (int k = 0; k < 240; ++k) {
        EXPECT_EQ((p[static_cast<std::size_t>(k / 8)] >> (7 - k % 8)) & 1, g[k]) << k;
    }
}

TEST(BootRomEcc, TableDrivenMatchesTheBitSerialReferenceAndIsLinear)
{
    std::mt19937 rng(2080);
    for (int round = 0; round < 4; ++round) {
        const Message a = Random(rng);
        const Message b = Random(rng);
        Message x(BCH::MESSAGE_BYTES);
        for (std::size_t i = 0; i < x.size(); ++i) {
            x[i] = a[i] ^ b[i];
        }
        const Parity pa = Table(a);
        EXPECT_EQ(pa, Serial(a));
        const Parity pb = Table(b);
        // A remainder is linear, so the parity of a XOR b must equal the XOR of the two parities;
        // a constant mixed into the parity would break this.
        Parity px{};
        for (std::size_t i = 0; i < px.size(); ++i) {
            px[i] = pa[i] ^ pb[i];
        }
        EXPECT_EQ(Table(x), px);
    }
}

TEST(BootRomEcc, CodewordHasTheFirst32PowersOfAlphaAsRoots)
{
    std::mt19937 rng(16880);
    for (int round = 0; round < 2; ++round) {
        const Message m = Random(rng);
        const std::vector<int> powers = CodewordPowers(m, Table(m));
        for (int r = 1; r <= 32; ++r) {
            EXPECT_EQ(EvaluateAt(powers, r), 0) << "alpha^" << r;
        }
    }
}

TEST(BootRomEcc, ReadsOnlyTheMessageBytes)
{
    std::mt19937 rng(7);
    Message longer = Random(rng);
    const Parity p = Table(longer);
    // The parity is taken before the vector grows, so the appended 0x5A bytes can change the
    // result only if the encoder reads beyond the message.
    longer.resize(4096, 0x5A);
    EXPECT_EQ(Table(longer), p);
}

} // namespace
