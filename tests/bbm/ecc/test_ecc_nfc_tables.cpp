// The field value GF(2^m), the table-page Reed-Solomon code over GF(2^10) and the 4-byte MECC
// code: the printed vectors, and the codes against long division and parity sums written from
// their definitions.
#include "ecc/BinaryGaloisField.h"
#include "ecc/MeccEcc.h"
#include "ecc/TablePageRs.h"
#include "support/NfcBbtFormats.h"

#include <gtest/gtest.h>

#include <random>

namespace {

namespace fmt = nfc_bbt_format;
using Bytes = std::vector<u8>;

Bytes Sector(u8 fill) { return Bytes(512, fill); }
Bytes Random(std::mt19937& rng, std::size_t n)
{
    Bytes b(n);
    for (u8& x : b) {
        x = static_cast<u8>(rng());
    }
    return b;
}

TEST(BinaryGaloisField, ThePolynomialListByDegree)
{
    const u32 expected[] = {7, 11, 19, 37, 67, 137, 285, 529, 1033, 2053, 4179, 8219, 17475, 32771, 69643};
    for (int m = 2; m <= 16; ++m) {
        EXPECT_EQ(BinaryGaloisField::PrimitivePolynomial(m), expected[m - 2]) << "m " << m;
        const BinaryGaloisField field = BinaryGaloisField::OfDegree(m);
        EXPECT_EQ(field.ElementCount(), 1u << m);
        EXPECT_EQ(field.Degree(), m);
        // Primitive: alpha runs through every non-zero element once.
        std::set<u32> seen;
        for (int i = 0; i + 1 < static_cast<int>(field.ElementCount()); ++i) {
            seen.insert(field.AlphaFromIndex(i));
        }
        EXPECT_EQ(seen.size(), field.ElementCount() - 1) << "m " << m;
    }
    EXPECT_EQ(BinaryGaloisField::PrimitivePolynomial(1), 0u);
    EXPECT_EQ(BinaryGaloisField::PrimitivePolynomial(17), 0u);
}

TEST(BinaryGaloisField, OrderIndicesAndMultiply)
{
    struct OrderCase {
        u32 x;
        int order;
    };
    for (const OrderCase c : {OrderCase{0, -1}, {1, 0}, {2, 1}, {0x409, 10}, {0x80000000u, 31}, {0xFFFFFFFFu, 31}}) {
        EXPECT_EQ(BinaryGaloisField::Order(c.x), c.order) << c.x;
    }
    const BinaryGaloisField gf = BinaryGaloisField::OfDegree(10);
    EXPECT_EQ(gf.Polynomial(), 0x409u);
    EXPECT_EQ(gf.Generator(), 2u);
    // alpha^10 = alpha^3 + 1; indices taken modulo 1023, negative ones too.
    EXPECT_EQ(gf.AlphaFromIndex(10), 9u);
    EXPECT_EQ(gf.AlphaFromIndex(1023), 1u);
    EXPECT_EQ(gf.AlphaFromIndex(1024 + 5), gf.AlphaFromIndex(6));
    EXPECT_EQ(gf.AlphaFromIndex(-1), gf.AlphaFromIndex(1022));
    EXPECT_EQ(gf.AlphaFromIndex(-1023), 1u);
    EXPECT_EQ(gf.Multiply(gf.AlphaFromIndex(-1), 2), 1u) << "alpha^-1 alpha = 1";
    EXPECT_EQ(gf.IndexFromAlpha(0), -1);
    EXPECT_EQ(gf.IndexFromAlpha(gf.AlphaFromIndex(700)), 700);
    std::mt19937 rng(7);
    for (int n = 0; n < 200; ++n) {
        const u32 a = rng() & 0x3FF;
        const u32 b = rng() & 0x3FF;
        EXPECT_EQ(gf.Multiply(a, b), fmt::kGf1024.Mul(a, b)) << a << " x " << b;
    }
    // Only the low 16 bits of the first factor count.
    EXPECT_EQ(gf.Multiply(0x10003u, 5), gf.Multiply(3, 5));
    // A copy carries the whole field.
    const BinaryGaloisField copy(gf);
    EXPECT_EQ(copy.Polynomial(), gf.Polynomial());
    EXPECT_EQ(copy.AlphaFromIndex(321), gf.AlphaFromIndex(321));
    EXPECT_EQ(copy.IndexFromAlpha(77), gf.IndexFromAlpha(77));
}

TEST(TablePageRs, GeneratorAsPrinted)
{
    const TablePageRs code(BinaryGaloisField::OfDegree(TablePageRs::FIELD_DEGREE));
    const u32 printed[] = {836, 587, 58, 928, 663, 323, 51, 510, 1};
    const std::vector<u32> product = fmt::RootsProduct(fmt::kGf1024, 1, 8);
    for (u32 k = 0; k <= 8; ++k) {
        EXPECT_EQ(code.GeneratorCoefficient(k), printed[k]) << "x^" << k;
        EXPECT_EQ(product[k], printed[k]) << "x^" << k;
    }
}

TEST(TablePageRs, VectorsAndLongDivision)
{
    const TablePageRs code(BinaryGaloisField::OfDegree(TablePageRs::FIELD_DEGREE));
    std::mt19937 rng(11);
    Bytes bitmap = Sector(0xFF);
    bitmap[0] = 0xFC;  // block 0 bad
    bitmap[511] = 0x3F;
    struct Case {
        const char* name;
        Bytes data;
        std::vector<u8> printed;  // empty: the long division only
    };
    const std::vector<Case> cases = {
        {"erased sector", Sector(0xFF), {0x3F, 0x27, 0x56, 0xF5, 0x29, 0xD8, 0x61, 0xD9, 0x9D, 0x14}},
        {"zero sector", Sector(0x00), std::vector<u8>(10, 0x00)},
        {"bitmap with two bad blocks", bitmap, {}},
        {"random", Random(rng, 512), {}},
        {"random 2", Random(rng, 512), {}},
    };
    for (const Case& c : cases) {
        u8 parity[TablePageRs::PARITY_BYTES];
        code.Encode(c.data.data(), parity);
        const std::array<u8, 10> reference = fmt::TablePageRsParity(c.data.data());
        EXPECT_EQ(Bytes(parity, parity + 10), Bytes(reference.begin(), reference.end())) << c.name;
        if (!c.printed.empty()) {
            EXPECT_EQ(Bytes(parity, parity + 10), c.printed) << c.name;
        }
        // Data and parity form a codeword: it vanishes at alpha^1..alpha^8.
        std::vector<u32> word(c.data.begin(), c.data.end());
        for (int k = 7; k >= 0; --k) {
            u32 p = 0;
            for (int b = 0; b < 10; ++b) {
                const int at = 10 * k + b;
                p |= static_cast<u32>((parity[at / 8] >> (at % 8)) & 1u) << b;
            }
            word.push_back(p);
        }
        for (int i = 1; i <= 8; ++i) {
            const u32 x = fmt::kGf1024.Alpha(i);
            u32 acc = 0;
            for (u32 s : word) {
                acc = fmt::kGf1024.Mul(acc, x) ^ s;
            }
            EXPECT_EQ(acc, 0u) << c.name << " at alpha^" << i;
        }
    }
}

TEST(MeccSectorCode, Vectors)
{
    std::mt19937 rng(3);
    Bytes firstBit = Sector(0xFF);
    firstBit[0] = 0xFE;
    Bytes lastBit = Sector(0xFF);
    lastBit[511] = 0x7F;
    struct Case {
        const char* name;
        Bytes data;
        std::vector<u8> printed;
    };
    const std::vector<Case> cases = {
        {"erased", Sector(0xFF), {0xFF, 0xFF, 0xFF, 0xFF}},
        {"zero", Sector(0x00), {0xFF, 0xFF, 0xFF, 0xFF}},
        {"bit 0 of byte 0 cleared", firstBit, {0xFF, 0xFF, 0xF0, 0x00}},
        {"bit 7 of byte 511 cleared", lastBit, {0xF0, 0x00, 0xFF, 0xFF}},
        {"random", Random(rng, 512), {}},
    };
    for (const Case& c : cases) {
        u8 code[MECC_CODE_BYTES];
        MeccSectorCode(c.data.data(), code);
        const std::array<u8, 4> reference = fmt::MeccCode(c.data.data());
        EXPECT_EQ(Bytes(code, code + 4), Bytes(reference.begin(), reference.end())) << c.name;
        if (!c.printed.empty()) {
            EXPECT_EQ(Bytes(code, code + 4), c.printed) << c.name;
        }
    }
}

// The reference codes of the table pages against the vectors the table formats print.
TEST(NfcBbtFormatReferences, ThePrintedParities)
{
    Bytes sector(528, 0xFF);
    EXPECT_EQ(fmt::NfcRsParity(sector, 0), (std::array<u8, 9>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    const u8 main[] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF};
    std::copy(main, main + 7, sector.begin() + 512);
    EXPECT_EQ(fmt::NfcRsParity(sector, 0), (std::array<u8, 9>{0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}));
    const u8 mirror[] = {0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF};
    std::copy(mirror, mirror + 7, sector.begin() + 512);
    EXPECT_EQ(fmt::NfcRsParity(sector, 0), (std::array<u8, 9>{0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35}));
    const u8 spare[] = {0x42, 0x62, 0x74};
    EXPECT_EQ(fmt::NfcHamming10(spare), 0x1AAu);
    EXPECT_EQ(fmt::NfcHamming24(Sector(0xFF).data()), 0xFFFFFFu);
}

} // namespace
