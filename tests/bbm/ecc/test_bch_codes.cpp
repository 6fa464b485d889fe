// The binary BCH codes on the generic encoder: their generators, every printed vector, and each
// code against a bit-serial reference written from its layout.
#include "EccReference.h"

#include "ecc/BinaryBch.h"
#include "ecc/BrcmBch4.h"
#include "ecc/Imx51Bch.h"
#include "ecc/MbbsBch4.h"
#include "ecc/Monahans_BCH.h"
#include "ecc/MtkSectorBch4.h"
#include "ecc/SectorBch13.h"
#include "ecc/SpwtBch8.h"

#include <algorithm>
#include <set>

namespace {

using namespace ecc_ref;

constexpr u32 kGf8192 = 0x201B;  // x^13 + x^4 + x^3 + x + 1
constexpr u32 kGf8192Mbbs = 0x2E91;
constexpr u32 kGf16384 = 0x5803;  // x^14 + x^12 + x^11 + x + 1

// The generators as the codes' own descriptions print them.
const Poly kG104 = PolyFromHex("115F914E07B0C138741C5C4FB23");
const Poly kG52 = PolyFromHex("14523043AB86AB");
const Poly kG56Brcm = PolyFromHex("1B98B3A06375B75");
const Poly kG52Mbbs = PolyFromHex("1381A10BDA2D8F");
const Poly kG104Text = PolyFromText(
    "110001001101111100100011101000111000001011100001110010000011000011011110000001110010100010011111101010001");
const Poly kG52Text = PolyFromText("11010101011000011101010111000010000011000100101000101");

// The low 104 bits of the t = 8 generator over 0x201B as printed, most significant byte first.
const Bytes kG104LowBytes = {0x15, 0xF9, 0x14, 0xE0, 0x7B, 0x0C, 0x13, 0x87, 0x41, 0xC5, 0xC4, 0xFB, 0x23};

// The minimal polynomial of alpha^i: the product of (x + alpha^c) over the coset of i.
Poly MinimalPolynomial(const Field& f, long i)
{
    const long order = (1L << f.m) - 1;
    std::vector<u32> coef = {1};
    long c = i % order;
    do {
        const u32 root = f.Alpha(c);
        std::vector<u32> next(coef.size() + 1, 0);
        for (std::size_t k = 0; k < coef.size(); ++k) {
            next[k + 1] ^= coef[k];
            next[k] ^= f.Mul(coef[k], root);
        }
        coef = next;
        c = c * 2 % order;
    } while (c != i % order);
    Poly p;
    for (u32 v : coef) {
        EXPECT_LE(v, 1u);
        p.push_back(static_cast<u8>(v));
    }
    return p;
}

// The least common multiple of the minimal polynomials of alpha^1 to alpha^(2t).
Poly BchGenerator(const Field& f, int t)
{
    const long order = (1L << f.m) - 1;
    std::set<long> covered;
    Poly g = {1};
    for (long i = 1; i < 2 * t; i += 2) {
        if (covered.count(i)) {
            continue;
        }
        for (long c = i; !covered.count(c); c = c * 2 % order) {
            covered.insert(c);
        }
        g = PolyTimes(g, MinimalPolynomial(f, i));
    }
    return g;
}

Bytes PackHighestFirst(const Poly& rem, std::size_t bytes, bool msbFirst)
{
    const long d = static_cast<long>(rem.size());
    Bytes out(bytes, 0);
    for (std::size_t i = 0; i < bytes; ++i) {
        for (int b = 0; b < 8; ++b) {
            if (Coef(rem, d - 1 - 8 * static_cast<long>(i) - b)) {
                out[i] |= static_cast<u8>(msbFirst ? 0x80u >> b : 1u << b);
            }
        }
    }
    return out;
}

// ---- second computations, from each code's layout ----

// Bytes first, each from bit 7 down; parity from the highest power down, msb first.
Bytes MsbFirstParityRef(const Bytes& message, const Poly& g, std::size_t parityBytes)
{
    Bits bits;
    AppendMsbFirst(bits, message);
    return PackHighestFirst(BitSerialRemainder(bits, g), parityBytes, true);
}

// Codeword bit n = bit n % 8 of sector byte n / 8, c(x) = sum c_n x^(4211 - n); parity
// coefficient x^k at codeword bit 4211 - k (spare bytes 8 to 14 = bytes 520 to 526).
Bytes MtkRef(const Bytes& message, u8 highNibbleOfLast)
{
    Bits bits;
    for (int n = 0; n < 4160; ++n) {
        bits.push_back(static_cast<u8>((message[static_cast<std::size_t>(n / 8)] >> (n % 8)) & 1));
    }
    const Poly rem = BitSerialRemainder(bits, kG52);
    Bytes out(7, 0);
    out[6] = static_cast<u8>(highNibbleOfLast & 0xF0);
    for (int k = 0; k < 52; ++k) {
        const int n = 4211 - k;
        if (rem[static_cast<std::size_t>(k)]) {
            out[static_cast<std::size_t>(n / 8 - 520)] |= static_cast<u8>(1u << (n % 8));
        }
    }
    return out;
}

// Pairs exchanged, bits inverted, msb first; complemented parity, then the fill bits; cut msb
// first and exchanged in pairs again.
Bytes Imx51Ref(const Bytes& chunk, const Poly& g, const std::string& fill)
{
    Bytes message = PairsSwapped(chunk);
    for (auto& b : message) {
        b = static_cast<u8>(~b);
    }
    Bits bits;
    AppendMsbFirst(bits, message);
    const Poly rem = BitSerialRemainder(bits, g);
    std::string stream;
    for (long k = static_cast<long>(rem.size()) - 1; k >= 0; --k) {
        stream += rem[static_cast<std::size_t>(k)] ? '0' : '1';
    }
    stream += fill;
    Bytes out(stream.size() / 8, 0);
    for (std::size_t i = 0; i < stream.size(); ++i) {
        if (stream[i] == '1') {
            out[i / 8] |= static_cast<u8>(0x80u >> (i % 8));
        }
    }
    return PairsSwapped(out);
}

// Sector pairs exchanged, then slice bytes 2, 1, 0, each from bit 0 up; parity byte j holds
// x^(8j) in bit 0 to x^(8j+7) in bit 7.
Bytes SpwtRef(const Bytes& sectorAndFree)
{
    Bytes message = PairsSwapped(Slice(sectorAndFree, 0, 512));
    message.push_back(sectorAndFree[514]);
    message.push_back(sectorAndFree[513]);
    message.push_back(sectorAndFree[512]);
    Bits bits;
    AppendLsbFirst(bits, message);
    const Poly rem = BitSerialRemainder(bits, kG104);
    Bytes out(13, 0);
    for (int k = 0; k < 104; ++k) {
        out[static_cast<std::size_t>(k / 8)] |= static_cast<u8>(rem[static_cast<std::size_t>(k)] << (k % 8));
    }
    return out;
}

// ---- the codes under test, each as bytes in, parity out ----

Bytes SectorBch13(const Bytes& d)
{
    Bytes p(13);
    bch_compute_checks(d.data(), p.data());
    return p;
}

Bytes SectorBchEcc(const Bytes& d)
{
    Bytes p(13);
    EXPECT_EQ(bch_ecc(d.data(), 512, p.data(), 13, 8), 0);
    return p;
}

Bytes Brcm(const Bytes& m)
{
    Bytes p(7);
    EXPECT_TRUE(nand_calculate_ecc_BRCM_bch(m.data(), p.data(), 14, 4224, 4168, 4, 521, 7));
    return p;
}

Bytes Mtk(const Bytes& m)
{
    Bytes p(7, 0);
    make_ecc_512_4bit_v31(m.data(), p.data());
    return p;
}

Bytes Mbbs(const Bytes& d)
{
    Bytes p(8, 0x5A);
    EXPECT_TRUE(BCH_4bits_m13(d.data(), p.data(), 512, 8));
    return p;
}

Bytes Imx51Bch14(const Bytes& c)
{
    Bytes p(16, 0x5A);
    ECC_Skip_MX51_14BYTE(c.data(), p.data());
    return p;
}

Bytes Imx51Bch8(const Bytes& c)
{
    Bytes p(8, 0x5A);
    ECC_Skip_iMX51_8BYTE(c.data(), p.data());
    return p;
}

Bytes Spwt(const Bytes& sectorAndFree)
{
    Bytes p(13, 0x5A);
    Ecc_13B_BCH(sectorAndFree.data(), sectorAndFree.data() + 512, p.data());
    return p;
}

const std::string kFill52 = std::string(12, '1');
const std::string kFill104 = std::string(8, '1') + std::string(16, '0');

const std::vector<CodeCase>& Codes()
{
    static const std::vector<CodeCase> codes = {
        {"bch_compute_checks", 512, SectorBch13, [](const Bytes& d) { return MsbFirstParityRef(d, kG104, 13); }},
        {"bch_ecc", 512, SectorBchEcc, [](const Bytes& d) { return MsbFirstParityRef(d, kG104, 13); }},
        {"nand_calculate_ecc_BRCM_bch", 521, Brcm, [](const Bytes& m) { return MsbFirstParityRef(m, kG56Brcm, 7); }},
        {"make_ecc_512_4bit_v31", 520, Mtk, [](const Bytes& m) { return MtkRef(m, 0); }},
        {"BCH_4bits_m13", 512, Mbbs, [](const Bytes& d) { return MsbFirstParityRef(d, kG52Mbbs, 8); }},
        {"ECC_Skip_MX51_14BYTE", 524, Imx51Bch14, [](const Bytes& c) { return Imx51Ref(c, kG104Text, kFill104); }},
        {"ECC_Skip_iMX51_8BYTE", 520, Imx51Bch8, [](const Bytes& c) { return Imx51Ref(c, kG52Text, kFill52); }},
        {"Ecc_13B_BCH", 515, Spwt, SpwtRef},
    };
    return codes;
}

void CheckVectors(const char* code, const std::vector<VectorCase>& cases)
{
    ecc_ref::CheckVectors(CodeNamed(Codes(), code), cases);
}

template <class Code>
Poly GeneratorOf(const Code& code)
{
    Poly g;
    for (int k = 0; k <= code.PARITY_BITS; ++k) {
        g.push_back(code.GeneratorCoefficient(k) ? 1 : 0);
    }
    return g;
}

// ---- the generic encoder's generators ----

TEST(BinaryBchGenerator, MatchesThePrintedGeneratorsAndHasTheRoots)
{
    const Field gf8192{13, kGf8192};
    const Field gf8192Mbbs{13, kGf8192Mbbs};
    const Field gf16384{14, kGf16384};
    const Field gf32768{15, 0x8003};
    Poly g104FromBytes(105, 0);
    g104FromBytes[104] = 1;
    for (int k = 0; k < 104; ++k) {
        g104FromBytes[static_cast<std::size_t>(k)] = (kG104LowBytes[static_cast<std::size_t>(12 - k / 8)] >> (k % 8)) & 1;
    }
    static const BCH monahansCode;
    Poly monahans(BCH::PARITY_BITS + 1);
    for (int k = 0; k <= BCH::PARITY_BITS; ++k) {
        monahans[static_cast<std::size_t>(k)] = static_cast<u8>(monahansCode.Generator()[k]);
    }
    // m1 m3 m5 m7 of the table-page field as printed.
    const Poly mbbsProduct =
        PolyTimes(PolyTimes(PolyFromPowers({13, 11, 10, 9, 7, 4, 0}), PolyFromPowers({13, 12, 10, 7, 4, 3, 0})),
                  PolyTimes(PolyFromPowers({13, 12, 11, 9, 7, 6, 4, 2, 0}), PolyFromPowers({13, 11, 9, 7, 6, 5, 3, 1, 0})));
    const struct {
        const char* what;
        Poly module;
        Field field;
        int t;
        std::vector<Poly> printed;
    } cases[] = {
        {"t8 over 0x201B, msb first", GeneratorOf(kBinaryBch<13, 8, kGf8192, BchBitOrder::MsbFirst>), gf8192, 8,
         {kG104, kG104Text, g104FromBytes}},
        {"t8 over 0x201B, lsb first", GeneratorOf(kBinaryBch<13, 8, kGf8192, BchBitOrder::LsbFirst>), gf8192, 8, {kG104}},
        {"t4 over 0x201B, msb first", GeneratorOf(kBinaryBch<13, 4, kGf8192, BchBitOrder::MsbFirst>), gf8192, 4,
         {kG52, kG52Text}},
        {"t4 over 0x201B, lsb first", GeneratorOf(kBinaryBch<13, 4, kGf8192, BchBitOrder::LsbFirst>), gf8192, 4, {kG52}},
        {"t12 over 0x201B", GeneratorOf(kBinaryBch<13, 12, kGf8192, BchBitOrder::MsbFirst>), gf8192, 12, {}},
        {"t4 over 0x2E91", GeneratorOf(kBinaryBch<13, 4, kGf8192Mbbs, BchBitOrder::MsbFirst>), gf8192Mbbs, 4,
         {kG52Mbbs, mbbsProduct,
          PolyFromPowers({52, 49, 48, 47, 40, 39, 37, 32, 27, 25, 24, 23, 22, 20, 19, 17, 13, 11, 10, 8, 7, 3, 2, 1, 0})}},
        {"t4 over GF(2^14)", GeneratorOf(kBinaryBch<14, 4, kGf16384, BchBitOrder::MsbFirst>), gf16384, 4, {kG56Brcm}},
        {"t16 over GF(2^15)", GeneratorOf(kBinaryBch<15, 16, 0x8003, BchBitOrder::LsbFirst>), gf32768, 16, {monahans}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.module.size(), static_cast<std::size_t>(c.field.m * c.t + 1)) << c.what;
        EXPECT_EQ(c.module, BchGenerator(c.field, c.t)) << c.what;
        for (const Poly& p : c.printed) {
            EXPECT_EQ(c.module, p) << c.what;
        }
        Bits highestFirst(c.module.rbegin(), c.module.rend());
        for (int i = 1; i <= 2 * c.t; ++i) {
            EXPECT_EQ(EvaluateBits(c.field, highestFirst, i), 0u) << c.what << " alpha^" << i;
        }
    }
    EXPECT_EQ(std::count(kG56Brcm.begin(), kG56Brcm.end(), 1), 31);
}

// ---- printed vectors, one table per code ----

TEST(SectorBch13, PrintedVectors)
{
    const std::vector<VectorCase> cases = {
        {"512 zero bytes", Message(512, 0), Bytes(13, 0)},
        {"abc then zeros", Message(512, 0, {{0, 0x61}, {1, 0x62}, {2, 0x63}}),
         {0x73, 0x8D, 0x2F, 0x17, 0x14, 0x2E, 0x8A, 0x1C, 0xEA, 0x1D, 0x9C, 0x56, 0xAF}},
        // x^0 alone: x^104 mod g, the generator's low 104 bits.
        {"bit 0 of byte 511", Message(512, 0, {{511, 0x01}}), kG104LowBytes},
    };
    CheckVectors("bch_compute_checks", cases);
    CheckVectors("bch_ecc", cases);
}

TEST(BrcmBch4, VectorsFromTheGenerator)
{
    // No parity is printed beyond the zero message: these follow from the generator by hand (x^0
    // alone gives g without x^56) and by the bit-serial definition.
    CheckVectors("nand_calculate_ecc_BRCM_bch",
                 {
                     {"521 zero bytes", Message(521, 0), Bytes(7, 0)},
                     {"bit 0 of byte 520", Message(521, 0, {{520, 0x01}}), {0xB9, 0x8B, 0x3A, 0x06, 0x37, 0x5B, 0x75}},
                     {"bit 7 of byte 0", Message(521, 0, {{0, 0x80}}), {0xF7, 0x72, 0xFD, 0x8B, 0xA0, 0xED, 0x20}},
                     {"521 bytes 0xFF", Message(521, 0xFF), {0x5A, 0x5C, 0xA9, 0x0D, 0x3F, 0x49, 0xC0}},
                 });
}

TEST(MtkSectorBch4, PrintedVectors)
{
    CheckVectors("make_ecc_512_4bit_v31",
                 {
                     {"520 zero bytes", Message(520, 0), Bytes(7, 0)},
                     {"520 bytes 0xFF", Message(520, 0xFF), {0x26, 0x20, 0x98, 0x1B, 0x87, 0x6E, 0x0C}},
                 });
}

TEST(MbbsBch4, PrintedVectors)
{
    CheckVectors("BCH_4bits_m13",
                 {
                     {"512 zero bytes", Message(512, 0), Bytes(8, 0)},
                     {"512 bytes 0xFF", Message(512, 0xFF), {0xE6, 0xAB, 0xA8, 0xAE, 0x6F, 0x98, 0x90, 0x00}},
                     {"bit 0 of byte 511", Message(512, 0, {{511, 0x01}}), {0x38, 0x1A, 0x10, 0xBD, 0xA2, 0xD8, 0xF0, 0x00}},
                 });
}

TEST(Imx51Bch, PrintedVectors)
{
    CheckVectors("ECC_Skip_MX51_14BYTE",
                 {
                     {"524 zero bytes", Message(524, 0),
                      {0x34, 0xC6, 0x10, 0xDA, 0x92, 0x29, 0xEC, 0x4C, 0x8F, 0xFE, 0xA0, 0xEC, 0xFF, 0x1D, 0, 0}},
                     {"bit 0 of byte 523", Message(524, 0, {{523, 0x01}}),
                      {0x55, 0x37, 0xED, 0x27, 0x70, 0x79, 0xC4, 0xBD, 0x00, 0x20, 0xDD, 0x4B, 0xFF, 0xA1, 0, 0}},
                     {"erased chunk", Message(524, 0xFF), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                           0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
                 });
    CheckVectors("ECC_Skip_iMX51_8BYTE",
                 {
                     {"520 zero bytes", Message(520, 0), {0xFB, 0x9B, 0x27, 0xE6, 0x89, 0x1E, 0xFF, 0xCF}},
                     {"bit 0 of byte 519", Message(520, 0, {{519, 0x01}}), {0x0E, 0xA2, 0x9A, 0x91, 0x3E, 0xE8, 0xFF, 0xCF}},
                     {"bit 7 of byte 0", Message(520, 0, {{0, 0x80}}), {0x4F, 0x3D, 0xB9, 0x5C, 0x28, 0xBB, 0xFF, 0xAF}},
                     {"erased chunk", Message(520, 0xFF), Bytes(8, 0xFF)},
                 });
}

TEST(SpwtBch8, VectorsFromTheGenerator)
{
    // Only the zero sector is printed: the last message bit (bit 7 of slice byte 0) alone gives
    // the generator's low 104 bits, here low byte first; the others follow from the definition.
    CheckVectors("Ecc_13B_BCH",
                 {
                     {"515 zero bytes", Message(515, 0), Bytes(13, 0)},
                     {"bit 7 of slice byte 0", Message(515, 0, {{512, 0x80}}),
                      {0x23, 0xFB, 0xC4, 0xC5, 0x41, 0x87, 0x13, 0x0C, 0x7B, 0xE0, 0x14, 0xF9, 0x15}},
                     {"bit 0 of sector byte 1", Message(515, 0, {{1, 0x01}}),
                      {0xB6, 0x49, 0x8C, 0x8B, 0xA0, 0xC6, 0xB6, 0xF9, 0x7B, 0x7D, 0x8F, 0xBE, 0x68}},
                     {"515 bytes 0xFF", Message(515, 0xFF),
                      {0xC5, 0x27, 0xB4, 0xB1, 0xFF, 0xF9, 0xD5, 0xAA, 0x7B, 0xF6, 0xF9, 0x83, 0x43}},
                 });
}

// ---- every code against its bit-serial reference ----

TEST(BinaryBchCodes, MatchTheirBitSerialReferencesOnRandomData)
{
    CheckRandomAgainstReferences(Codes(), 8191, 12);
}

// ---- entry points, their figures and what they touch ----

TEST(SectorBch13, BchEccTakesTheStrengthsItHoldsAndRefusesWhatDoesNotFit)
{
    std::mt19937 rng(4096);
    const Field gf{13, kGf8192};
    const struct {
        int dataBytes, parityBytes, t, answer;
        Poly g;
    } cases[] = {
        {512, 13, 8, 0, kG104},
        {511, 13, 8, -1, {}},
        {513, 13, 8, -1, {}},
        {512, 7, 4, 0, kG52},                       // 52 parity bits, the last 4 bits zero
        {513, 8, 4, 0, kG52},                       // k = 4108 bits: 513 bytes
        {512, 20, 12, 0, BchGenerator(gf, 12)},     // 156 bits
        {517, 18, 8, 0, kG104},                     // room past the remainder: zero bytes
        {505, 13, 12, -1, {}},                      // 156 parity bits do not fit 13 bytes
        {511, 12, 8, -1, {}},                       // nor 104 bits 12 bytes
        {512, 13, 5, -1, {}},                       // no generator held for t = 5
        {512, 13, 0, -1, {}},
    };
    for (const auto& c : cases) {
        const Bytes data = RandomBytes(rng, static_cast<std::size_t>(std::max(c.dataBytes, 1)));
        Bytes parity(32, 0xA5);
        EXPECT_EQ(bch_ecc(data.data(), c.dataBytes, parity.data(), c.parityBytes, c.t), c.answer)
            << c.dataBytes << "/" << c.parityBytes << "/" << c.t;
        Bytes expected(32, 0xA5);
        if (c.answer == 0) {
            const Bytes ref = MsbFirstParityRef(data, c.g, static_cast<std::size_t>(c.parityBytes));
            std::copy(ref.begin(), ref.end(), expected.begin());
        }
        EXPECT_EQ(parity, expected) << c.dataBytes << "/" << c.parityBytes << "/" << c.t;
    }
}

TEST(BrcmBch4, CodeFiguresSteerTheCall)
{
    const Bytes m = Message(521, 0x3C);
    const struct {
        int m, n, k, t, msgBytes, parityBytes;
        bool answer;
    } cases[] = {
        {14, 4224, 4168, 4, 521, 7, true},
        {14, 4216, 4160, 4, 520, 7, true},  // a shorter message of the same code
        {14, 4224, 4160, 4, 520, 7, false}, // 64 parity bits
        {14, 4224, 4168, 4, 520, 7, false}, // k is not the message's bits
        {14, 4224, 4168, 4, 521, 8, false},
    };
    for (const auto& c : cases) {
        Bytes parity(8, 0xA5);
        EXPECT_EQ(nand_calculate_ecc_BRCM_bch(m.data(), parity.data(), c.m, c.n, c.k, c.t, c.msgBytes, c.parityBytes),
                  c.answer)
            << c.n << "/" << c.k << "/" << c.msgBytes << "/" << c.parityBytes;
        Bytes expected(8, 0xA5);
        if (c.answer) {
            const Bytes ref = MsbFirstParityRef(Slice(m, 0, static_cast<std::size_t>(c.msgBytes)), kG56Brcm, 7);
            std::copy(ref.begin(), ref.end(), expected.begin());
        }
        EXPECT_EQ(parity, expected) << c.n << "/" << c.k;
    }
}

TEST(BrcmBch4, CodewordIsAMultipleOfTheGeneratorWithZeroSyndromes)
{
    std::mt19937 rng(528);
    const Field gf{14, kGf16384};
    for (int round = 0; round < 3; ++round) {
        Bytes block = RandomBytes(rng, 521);
        const Bytes parity = Brcm(block);
        block.insert(block.end(), parity.begin(), parity.end());
        Bits bits;
        AppendMsbFirst(bits, block);
        EXPECT_EQ(PlainRemainder(bits, kG56Brcm), Poly(56, 0)) << "round " << round;
        for (int i : {1, 3, 5, 7}) {
            EXPECT_EQ(EvaluateBits(gf, bits, i), 0u) << "S" << i << " round " << round;
        }
    }
}

// A 2048 + 64-byte page: main bytes, and a spare area whose free bytes hold a marker pattern.
struct BrcmPage {
    Bytes main;
    Bytes spare;
};

BrcmPage RandomBrcmPage(std::mt19937& rng)
{
    return {RandomBytes(rng, 2048), RandomBytes(rng, 64)};
}

TEST(BrcmBch4, PageRoutinesWriteEachSectorsParityAfterItsFreeBytes)
{
    std::mt19937 rng(2048);
    const BrcmPage page = RandomBrcmPage(rng);
    for (bool protectFree : {true, false}) {
        Bytes spare = page.spare;
        const bool ok = protectFree ? SetSpareAreaValues(page.main.data(), 2048, spare.data(), 64)
                                    : CalculateSpareData(page.main.data(), 2048, spare.data(), 64);
        ASSERT_TRUE(ok);
        for (std::size_t s = 0; s < 4; ++s) {
            Bytes message = Slice(page.main, 512 * s, 512);
            const Bytes free = protectFree ? Slice(page.spare, 16 * s, 9) : Bytes(9, 0xFF);
            message.insert(message.end(), free.begin(), free.end());
            EXPECT_EQ(Slice(spare, 16 * s, 9), Slice(page.spare, 16 * s, 9)) << "free bytes kept, sector " << s;
            EXPECT_EQ(Slice(spare, 16 * s + 9, 7), MsbFirstParityRef(message, kG56Brcm, 7))
                << (protectFree ? "SetSpareAreaValues" : "CalculateSpareData") << " sector " << s;
        }
    }
}

TEST(BrcmBch4, OnlySetSpareAreaValuesProtectsTheFreeBytes)
{
    std::mt19937 rng(9);
    BrcmPage page = RandomBrcmPage(rng);
    Bytes before = page.spare;
    Bytes after = page.spare;
    after[16 * 2 + 4] ^= 0x10;  // a free byte of sector 2
    Bytes a = before, b = after;
    ASSERT_TRUE(CalculateSpareData(page.main.data(), 2048, a.data(), 64));
    ASSERT_TRUE(CalculateSpareData(page.main.data(), 2048, b.data(), 64));
    EXPECT_EQ(Slice(a, 41, 7), Slice(b, 41, 7));
    a = before;
    b = after;
    ASSERT_TRUE(SetSpareAreaValues(page.main.data(), 2048, a.data(), 64));
    ASSERT_TRUE(SetSpareAreaValues(page.main.data(), 2048, b.data(), 64));
    EXPECT_NE(Slice(a, 41, 7), Slice(b, 41, 7));
    EXPECT_EQ(Slice(a, 9, 7), Slice(b, 9, 7)) << "the other sectors' parity stays";
}

TEST(BrcmBch4, PageRoutinesRefuseAnAreaThatIsNotWholeSectors)
{
    std::mt19937 rng(3);
    const Bytes main = RandomBytes(rng, 4096);
    const struct {
        u32 mainBytes, spareBytes;
        bool answer;
    } cases[] = {
        {2048, 64, true}, {512, 16, true}, {4096, 128, true}, {2047, 64, false},
        {2560 - 1, 80, false}, {0, 64, false}, {2048, 63, false},
    };
    for (const auto& c : cases) {
        for (bool protectFree : {true, false}) {
            Bytes spare(128, 0xC3);
            const bool ok = protectFree ? SetSpareAreaValues(main.data(), c.mainBytes, spare.data(), c.spareBytes)
                                        : CalculateSpareData(main.data(), c.mainBytes, spare.data(), c.spareBytes);
            EXPECT_EQ(ok, c.answer) << c.mainBytes << "/" << c.spareBytes;
            if (!ok) {
                EXPECT_EQ(spare, Bytes(128, 0xC3)) << "nothing written";
            } else {
                EXPECT_EQ(Slice(spare, c.spareBytes, 128 - c.spareBytes), Bytes(128 - c.spareBytes, 0xC3))
                    << "nothing past the page's spare area";
            }
        }
    }
}

TEST(MtkSectorBch4, KeepsTheHighHalfOfTheLastByteAndReadsOnlyTheMessage)
{
    std::mt19937 rng(520);
    Bytes sector = RandomBytes(rng, 528);
    const Bytes before = sector;
    make_ecc_512_4bit_v31(sector.data(), sector.data() + 520);
    EXPECT_EQ(Slice(sector, 0, 520), Slice(before, 0, 520));
    EXPECT_EQ(sector[526] & 0xF0, before[526] & 0xF0);
    EXPECT_EQ(sector[527], before[527]);
    EXPECT_EQ(Slice(sector, 520, 7), MtkRef(Slice(before, 0, 520), before[526]));
}

TEST(MbbsBch4, ClearsTheWholeOutputAndNeedsEightBytes)
{
    std::mt19937 rng(8);
    const Bytes data = RandomBytes(rng, 512);
    Bytes out(12, 0xA5);
    ASSERT_TRUE(BCH_4bits_m13(data.data(), out.data(), 512, 10));
    Bytes expected = MsbFirstParityRef(data, kG52Mbbs, 8);
    expected.insert(expected.end(), {0, 0, 0xA5, 0xA5});
    EXPECT_EQ(out, expected);

    Bytes small(8, 0xA5);
    EXPECT_FALSE(BCH_4bits_m13(data.data(), small.data(), 512, 7));
    EXPECT_EQ(small, Bytes(8, 0xA5));
}

TEST(Imx51Bch, FillBytesAreFixed)
{
    std::mt19937 rng(51);
    for (int round = 0; round < 8; ++round) {
        const Bytes big = Imx51Bch14(RandomBytes(rng, 524));
        EXPECT_EQ(big[12], 0xFF);
        EXPECT_EQ(big[14], 0x00);
        EXPECT_EQ(big[15], 0x00);
        const Bytes small = Imx51Bch8(RandomBytes(rng, 520));
        EXPECT_EQ(small[6], 0xFF);
        EXPECT_EQ(small[7] & 0x0F, 0x0F);
    }
}

TEST(SpwtBch8, ReadsTheFreeBytesAndWorksInPlace)
{
    std::mt19937 rng(183);
    Bytes page = RandomBytes(rng, 4096 + 128);
    const Bytes before = page;
    const std::size_t sector = 5;
    u8* slice = page.data() + 4096 + 16 * sector;
    Ecc_13B_BCH(page.data() + 512 * sector, slice, slice + 3);
    Bytes sectorAndFree = Slice(before, 512 * sector, 512);
    const Bytes free = Slice(before, 4096 + 16 * sector, 3);
    sectorAndFree.insert(sectorAndFree.end(), free.begin(), free.end());
    Bytes expected = before;
    const Bytes parity = SpwtRef(sectorAndFree);
    std::copy(parity.begin(), parity.end(), expected.begin() + 4096 + 16 * static_cast<long>(sector) + 3);
    EXPECT_EQ(page, expected);
}

} // namespace
