// The field module and the Reed-Solomon codes over GF(2^9) and GF(2^10): generators, printed
// vectors, symbol-serial references written from each code's layout, and codeword checks.
#include "EccReference.h"

#include "ecc/GaloisField.h"
#include "ecc/ImxNfcRs.h"
#include "ecc/PantechSectorRs.h"
#include "ecc/RbaSectorRs.h"
#include "ecc/ReedSolomon.h"

#include <algorithm>

namespace {

using namespace ecc_ref;

// Checks the parity functions for three sector layouts against results worked out separately here.
// For each layout, one helper turns sector bytes into field symbols, and a reference divides those
// symbols by the printed generator and packs the remainder as stored bytes. Thin wrappers give the
// functions under test the same bytes-in, bytes-out shape, so Codes() can pair each with its
// reference for the vector and random tests. The codeword test goes the other way: it unpacks the
// produced parity behind the message and expects zero at the generator's roots. The remaining
// tests cover the field tables, the generators and which bytes are read or written.
const Field kGf512{9, 0x211};    // x^9 + x^4 + 1
const Field kGf1024{10, 0x409};  // x^10 + x^3 + 1

// The generators as printed: logarithms of g0..g7 (GF(2^9), roots alpha^1..alpha^8), and the
// coefficients from x^0 up (GF(2^10), roots alpha^1..alpha^8 and alpha^0..alpha^5).
const std::vector<u32> kNfcGeneratorLogs = {36, 427, 227, 130, 112, 121, 209, 400};
const std::vector<u32> kRbaGenerator = {0x344, 0x24B, 0x03A, 0x3A0, 0x297, 0x143, 0x033, 0x1FE, 0x001};
// The constant term is the product of the roots, alpha^(0+1+2+3+4+5) = alpha^15. As alpha^10 is
// 0x009, five more shifts give 0x120, the first entry.
const std::vector<u32> kPantechGenerator = {0x120, 0x1C7, 0x011, 0x3EE, 0x326, 0x03F, 0x001};

// Yields g0 to g7 only. The leading 1 of x^8 is left out, the same form WithoutTop() gives the
// other monic generator before it goes to SymbolSerialRemainder.
std::vector<u32> NfcGenerator()
{
    std::vector<u32> g;
    for (u32 l : kNfcGeneratorLogs) {
        g.push_back(kGf512.Alpha(l));
    }
    return g;
}

std::vector<u32> WithoutTop(const std::vector<u32>& monic) { return {monic.begin(), monic.end() - 1}; }

// ---- second computations ----

// The 462 message symbols of a sector: bytes 0 to 518 complemented, one bit stream from bit 0 of
// byte 0, cut into 9-bit symbols with the earlier bit lower.
std::vector<u32> NfcSymbols(const Bytes& sector)
{
    Bits stream;
    // Stops after spare byte 6 (sector byte 518), so the nine parity bytes behind it never enter
    // the message. The sector must hold at least 519 bytes.
    for (std::size_t i = 0; i < 519; ++i) {
        for (int b = 0; b < 8; ++b) {
            stream.push_back(static_cast<u8>(((~sector[i]) >> b) & 1));
        }
    }
    std::vector<u32> symbols;
    // 519 bytes give 4152 bits, which is 461 full symbols and 3 bits over. The inner bound lets
    // symbol 461 take just those 3 bits, the top ones of byte 518, and leaves its upper six bits
    // zero.
    for (std::size_t k = 0; 9 * k < stream.size(); ++k) {
        u32 s = 0;
        for (std::size_t i = 0; i < 9 && 9 * k + i < stream.size(); ++i) {
            s |= static_cast<u32>(stream[9 * k + i]) << i;
        }
        symbols.push_back(s);
    }
    return symbols;
}

// V = b7 + b6 2^9 + ... + b0 2^63; parity byte i = complement of bits 8i to 8i + 7.
Bytes NfcPack(const std::vector<u32>& b)
{
    Bits v(72, 0);
    for (int j = 7; j >= 0; --j) {
        for (int i = 0; i < 9; ++i) {
            // b7 fills bits 0 to 8, b6 bits 9 to 17, and so on. Bit 0 of b6 therefore lands on
            // stream bit 9, which is bit 1 of output byte 1.
            v[static_cast<std::size_t>(9 * (7 - j) + i)] = static_cast<u8>((b[static_cast<std::size_t>(j)] >> i) & 1);
        }
    }
    Bytes out(9, 0);
    for (std::size_t i = 0; i < 72; ++i) {
        out[i / 8] |= static_cast<u8>(v[i] << (i % 8));
    }
    // The message was complemented too, so an erased sector is a zero message with zero remainder,
    // and this step turns that back into nine 0xFF bytes.
    for (auto& x : out) {
        x = static_cast<u8>(~x);
    }
    return out;
}

// Inverse of NfcPack: it undoes the complement and the b7-first order. Stream bit 9, for example,
// is read from byte 1 bit 1 and goes back to bit 0 of b6.
std::vector<u32> NfcUnpack(const Bytes& parity)
{
    std::vector<u32> b(8, 0);
    for (std::size_t n = 0; n < 72; ++n) {
        const u32 bit = ((~parity[n / 8]) >> (n % 8)) & 1u;
        b[7 - n / 9] |= bit << (n % 9);
    }
    return b;
}

Bytes NfcRef(const Bytes& sector)
{
    return NfcPack(SymbolSerialRemainder(kGf512, NfcSymbols(sector), NfcGenerator()));
}

std::vector<u32> RbaSymbols(const Bytes& sector)
{
    std::vector<u32> symbols;
    // Each pair of bytes goes in with the odd one first, so bytes 0 and 1 enter as 1, 0. The last
    // symbol is byte 516, spare byte 4. Every symbol is a plain byte value, so the top two of its
    // ten bits stay zero.
    for (std::size_t i = 0; i < 518; i += 2) {
        symbols.push_back(sector[i + 1]);
        symbols.push_back(sector[i]);
    }
    return symbols;
}

// r7..r0 strung together msb first, five 16-bit words, each low byte first.
Bytes RbaRef(const Bytes& sector)
{
    const std::vector<u32> r = SymbolSerialRemainder(kGf1024, RbaSymbols(sector), WithoutTop(kRbaGenerator));
    std::string bits;
    for (int j = 7; j >= 0; --j) {
        for (int i = 9; i >= 0; --i) {
            bits += ((r[static_cast<std::size_t>(j)] >> i) & 1u) ? '1' : '0';
        }
    }
    Bytes out;
    // Symbols straddle the words. With r7 = 0x1FE and r6 = 0x033 the string starts 0111111110
    // 000011, which is 0x7F83, stored as 0x83, 0x7F. These are the first two bytes of the "spare
    // byte 4 = 1" vector.
    for (std::size_t w = 0; w < 5; ++w) {
        const u32 word = static_cast<u32>(std::stoul(bits.substr(16 * w, 16), nullptr, 2));
        out.push_back(static_cast<u8>(word & 0xFF));
        out.push_back(static_cast<u8>(word >> 8));
    }
    return out;
}

std::vector<u32> PantechSymbols(const Bytes& stored)
{
    std::vector<u32> symbols;
    for (u8 byte : stored) {
        u32 s = 0;
        for (int b = 0; b < 8; ++b) {
            // The byte is mirrored into the top eight bits of the symbol, and the two lowest bits
            // stay zero. Bit 0 moves to bit 9 and bit 7 to bit 2, so 0x80 becomes 4, which is
            // alpha^2.
            s |= static_cast<u32>((byte >> b) & 1) << (9 - b);
        }
        symbols.push_back(s);
    }
    return symbols;
}

// The register R0 (top) to R5 as printed; four zero bits, then R0 to R5 each from bit 0 up,
// packed msb first.
Bytes PantechRef(const Bytes& stored)
{
    const auto& g = kPantechGenerator;
    u32 R[6] = {};
    for (u32 s : PantechSymbols(stored)) {
        const u32 f = s ^ R[0];
        // Going upward lets the update run in place, since R[i] needs the old R[i + 1], which has
        // not been overwritten yet. R[0] was already used up in f. R[i] holds the coefficient of
        // x^(5 - i), hence the index 5 - i into g.
        for (int i = 0; i < 5; ++i) {
            R[i] = R[i + 1] ^ kGf1024.Mul(g[static_cast<std::size_t>(5 - i)], f);
        }
        R[5] = kGf1024.Mul(g[0], f);
    }
    // Four zero bits and six 10-bit symbols make exactly 64 bits. For the last-byte 0x80 vector R0
    // is 4 * 0x03F = 0x0FC; read from bit 0 up behind the zeros it starts 00000011 1111, giving
    // 0x03 and then the high half of 0xF3.
    std::string bits = "0000";
    for (u32 r : R) {
        for (int i = 0; i < 10; ++i) {
            bits += ((r >> i) & 1u) ? '1' : '0';
        }
    }
    Bytes out;
    for (std::size_t i = 0; i < 8; ++i) {
        out.push_back(static_cast<u8>(std::stoul(bits.substr(8 * i, 8), nullptr, 2)));
    }
    return out;
}

// ---- the codes under test ----

Bytes Imx35(const Bytes& sector)
{
    Bytes ecc(9);
    ComputeNFC_ECC_IMX35(sector.data(), ecc.data(), 0);
    return ecc;
}

Bytes Imx25(const Bytes& sector)
{
    Bytes ecc(9);
    ComputeNFC_ECC_IMX25(sector.data(), ecc.data(), 0);
    return ecc;
}

Bytes CalcEcc(const Bytes& sector)
{
    // Works on a copy of the spare, so the caller's sector keeps its old parity bytes and the free
    // bytes can be compared with the originals afterwards.
    Bytes spare = Slice(sector, 512, 16);
    calc_ecc(sector.data(), spare.data());
    EXPECT_EQ(Slice(spare, 0, 7), Slice(sector, 512, 7)) << "calc_ecc keeps the free bytes";
    return Slice(spare, 7, 9);
}

Bytes Rba(const Bytes& sector)
{
    Bytes parity(10);
    Calculate_ECC(sector.data(), parity.data());
    return parity;
}

Bytes Pantech(const Bytes& stored)
{
    Bytes parity(8);
    shm_gen_ecc520(stored.data(), parity.data());
    return parity;
}

// The name in a row is the key by which the vector tests find a code, so it must match the strings
// they pass. The number is the message buffer length, not the count of protected bytes: the
// 528-byte codes ignore the parity area.
const std::vector<CodeCase>& Codes()
{
    static const std::vector<CodeCase> codes = {
        {"ComputeNFC_ECC_IMX35", 528, Imx35, NfcRef},
        {"ComputeNFC_ECC_IMX25", 528, Imx25, NfcRef},
        {"calc_ecc", 528, CalcEcc, NfcRef},
        {"Calculate_ECC", 528, Rba, RbaRef},
        {"shm_gen_ecc520", 520, Pantech, PantechRef},
    };
    return codes;
}

void CheckVectors(const std::vector<std::string>& names, const std::vector<VectorCase>& cases)
{
    for (const auto& name : names) {
        ecc_ref::CheckVectors(CodeNamed(Codes(), name), cases);
    }
}

// A 528-byte sector: data bytes, then the spare slice.
Bytes Sector(u8 data, const Bytes& spare)
{
    Bytes s(512 + spare.size(), data);
    std::copy(spare.begin(), spare.end(), s.begin() + 512);
    return s;
}

// ---- the field module ----

template <int M, u32 POLY>
void CheckField(const Field& ref)
{
    constexpr const GaloisField<M, POLY>& field = kGaloisField<M, POLY>;
    constexpr int order = GaloisField<M, POLY>::ORDER;
    for (int e = 0; e < order; ++e) {
        // Exp is checked against the reference first, because the next line uses it to show that
        // Log is its inverse.
        ASSERT_EQ(field.Exp(static_cast<u32>(e)), ref.Alpha(e)) << "alpha^" << e;
        ASSERT_EQ(field.Log(field.Exp(static_cast<u32>(e))), e);
    }
    EXPECT_EQ(field.Exp(static_cast<u32>(order)), 1);
    for (u32 a = 0; a <= static_cast<u32>(order); ++a) {
        // Each seventh a meets every b, and the others step by 37, which for the 9-bit field means
        // 14 values of b. That keeps the 10-bit field from needing a full million products. b
        // starts at 0, so a zero factor is tried for every a.
        for (u32 b = 0; b <= static_cast<u32>(order); b += (a % 7 == 0 ? 1 : 37)) {
            ASSERT_EQ(field.Multiply(static_cast<u16>(a), static_cast<u16>(b)), ref.Mul(a, b)) << a << " * " << b;
        }
        if (a != 0) {
            ASSERT_EQ(field.Multiply(static_cast<u16>(a), field.Inverse(static_cast<u16>(a))), 1) << a;
        }
    }
}

TEST(GaloisField, TablesMultiplyAndInverseFollowTheFieldPolynomial)
{
    CheckField<9, 0x211>(kGf512);
    CheckField<10, 0x409>(kGf1024);
    constexpr const auto& gf512 = kGaloisField<9, 0x211>;
    constexpr const auto& gf1024 = kGaloisField<10, 0x409>;
    EXPECT_EQ(gf512.Exp(9), 17);   // alpha^9 = alpha^4 + 1
    EXPECT_EQ(gf1024.Exp(10), 9);  // alpha^10 = alpha^3 + 1
    // x^8 times x overflows nine bits: 0x200 XOR 0x211 leaves 0x011.
    EXPECT_EQ(GfMultiplyPlain(0x100, 2, 9, 0x211), 0x11u);
    EXPECT_EQ(GfAlphaPowerPlain(511, 9, 0x211), 1u);
}

TEST(ReedSolomon, GeneratorsAreThePrintedOnes)
{
    // The last two arguments are the exponent of the first root and the number of roots, which is
    // also the number of parity symbols. Here they give alpha^1 to alpha^8, and for pantech
    // alpha^0 to alpha^5.
    constexpr ReedSolomon<9, 0x211, 1, 8> nfc;
    constexpr ReedSolomon<10, 0x409, 1, 8> rba;
    constexpr ReedSolomon<10, 0x409, 0, 6> pantech;
    constexpr const auto& gf512 = kGaloisField<9, 0x211>;
    constexpr const auto& gf1024 = kGaloisField<10, 0x409>;
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(gf512.Log(nfc.GeneratorCoefficient(k)), kNfcGeneratorLogs[static_cast<std::size_t>(k)])
            << "g" << k;
    }
    EXPECT_EQ(nfc.GeneratorCoefficient(8), 1);
    for (int k = 0; k <= 8; ++k) {
        EXPECT_EQ(rba.GeneratorCoefficient(k), kRbaGenerator[static_cast<std::size_t>(k)]) << "gx[" << k << "]";
    }
    const u32 pantechLogsFromTop[6] = {966, 303, 603, 308, 976, 15};  // x^5 down to x^0
    for (int k = 0; k <= 6; ++k) {
        EXPECT_EQ(pantech.GeneratorCoefficient(k), kPantechGenerator[static_cast<std::size_t>(k)]) << "g" << k;
    }
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(gf1024.Log(pantech.GeneratorCoefficient(5 - k)), pantechLogsFromTop[k]);
    }
}

// ---- printed vectors, one table per code ----

TEST(ImxNfcRs, PrintedVectors)
{
    // All three entry points run on one table because they must give the same nine bytes for the
    // same sector.
    CheckVectors({"ComputeNFC_ECC_IMX35", "ComputeNFC_ECC_IMX25", "calc_ecc"},
                 {
                     {"erased sector", Bytes(528, 0xFF), Bytes(9, 0xFF)},
                     {"Bbt0 free bytes", Sector(0xFF, {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
                      {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}},
                     {"1tbB free bytes", Sector(0xFF, {0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
                      {0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35}},
                 });
}

TEST(RbaSectorRs, VectorsFromTheGenerator)
{
    // Only the zero message is printed. Spare byte 4 = 1 alone is the last symbol 1, whose
    // parity is the generator below x^8 (0x1FE, 0x033, ... 0x344 strung together); the others
    // follow from the definition.
    CheckVectors({"Calculate_ECC"},
                 {
                     {"518 zero symbols", Bytes(528, 0), Bytes(10, 0)},
                     {"spare byte 4 = 1", Message(528, 0, {{516, 0x01}}),
                      {0x83, 0x7F, 0x0E, 0x35, 0xE8, 0x97, 0xA9, 0x03, 0x44, 0x2F}},
                     {"filler sector", Sector(0x00, Bytes(16, 0xFF)),
                      {0x83, 0x5D, 0x1B, 0xFB, 0xF9, 0xE3, 0xC5, 0x0A, 0xD1, 0xCA}},
                     {"528 bytes 0xFF", Bytes(528, 0xFF), {0x56, 0x05, 0xC9, 0x71, 0x3F, 0x71, 0x03, 0x6B, 0x1D, 0x14}},
                 });
}

TEST(PantechSectorRs, VectorsFromTheGenerator)
{
    // Only the zero sector is printed: these follow from the definition.
    CheckVectors({"shm_gen_ecc520"},
                 {
                     {"520 zero bytes", Bytes(520, 0), Bytes(8, 0)},
                     {"last byte 0x80 (symbol alpha^2)", Message(520, 0, {{519, 0x80}}),
                      {0x03, 0xF3, 0x04, 0xC5, 0xC8, 0x8A, 0x8E, 0x44}},
                     {"first byte 0x01", Message(520, 0, {{0, 0x01}}), {0x04, 0x8E, 0x3F, 0x87, 0x6C, 0x6B, 0xED, 0x3D}},
                     {"520 bytes 0xFF", Bytes(520, 0xFF), {0x0A, 0xDD, 0xC5, 0xF4, 0x61, 0x41, 0xF2, 0xCB}},
                 });
}

TEST(ReedSolomonCodes, MatchTheirReferencesOnRandomData)
{
    CheckRandomAgainstReferences(Codes(), 511, 12);
}

// ---- the codeword each parity makes ----

TEST(ReedSolomonCodes, MessageAndParityFormACodeword)
{
    std::mt19937 rng(470);
    for (int round = 0; round < 3; ++round) {
        const Bytes sector = RandomBytes(rng, 528);

        // The message followed by its remainder is a multiple of the generator, so it must vanish
        // at each of its roots. This check needs the layouts but not the reference division, so an
        // error in that division could not hide here.
        std::vector<u32> nfc = NfcSymbols(sector);
        ASSERT_EQ(nfc.size(), 462u);
        const std::vector<u32> b = NfcUnpack(Imx35(sector));
        // Parity continues the message in falling powers, so b7 comes first. A different order
        // would spoil the evaluation even with correct parity.
        for (int j = 7; j >= 0; --j) {
            nfc.push_back(b[static_cast<std::size_t>(j)]);
        }
        for (int i = 1; i <= 8; ++i) {
            EXPECT_EQ(EvaluateSymbols(kGf512, nfc, i), 0u) << "NFC alpha^" << i;
        }

        std::vector<u32> rba = RbaSymbols(sector);
        const Bytes rp = Rba(sector);
        std::vector<u32> words;  // the 80 parity bits, the first word holding the first 16

        for (std::size_t w = 0; w < 5; ++w) {
            words.push_back(static_cast<u32>(rp[2 * w] | (rp[2 * w + 1] << 8)));
        }
        for (int j = 7; j >= 0; --j) {
            const int at = 10 * (7 - j);  // first bit of r_j in the 80-bit string
            u32 r = 0;
            for (int i = 0; i < 10; ++i) {
                const int n = at + i;
                // Bits come off each word from the top, so shifting r left rebuilds the symbol msb
                // first. r6 starts at bit 10 and takes six bits from word 0 and four from word 1.
                r = (r << 1) | ((words[static_cast<std::size_t>(n / 16)] >> (15 - n % 16)) & 1u);
            }
            rba.push_back(r);
        }
        for (int i = 1; i <= 8; ++i) {
            EXPECT_EQ(EvaluateSymbols(kGf1024, rba, i), 0u) << "RBA alpha^" << i;
        }

        const Bytes stored = Slice(sector, 0, 520);
        std::vector<u32> pantech = PantechSymbols(stored);
        const Bytes pp = Pantech(stored);
        for (int j = 5; j >= 0; --j) {  // R0 = x^5 first, each from bit 0 up, after four zero bits
            u32 r = 0;
            for (int i = 0; i < 10; ++i) {
                // R0 (j = 5) covers bits 4 to 13: the low half of byte 0 and the upper six bits of
                // byte 1.
                const int n = 4 + 10 * (5 - j) + i;
                r |= static_cast<u32>((pp[static_cast<std::size_t>(n / 8)] >> (7 - n % 8)) & 1) << i;
            }
            pantech.push_back(r);
        }
        // The roots start at alpha^0 = 1 here, where the evaluation is simply the XOR of all
        // symbols.
        for (int i = 0; i <= 5; ++i) {
            EXPECT_EQ(EvaluateSymbols(kGf1024, pantech, i), 0u) << "Pantech alpha^" << i;
        }
    }
}

// ---- what each entry point reads and writes ----

TEST(ImxNfcRs, ReadsOnlyTheProtectedBytesOfItsOwnSector)
{
    std::mt19937 rng(1584);
    Bytes page = RandomBytes(rng, 4 * 528);
    const Bytes before = page;
    for (u32 offset : {0u, 528u, 1056u, 1584u}) {
        // Four marker bytes follow the nine of parity, so a write past the end shows up.
        Bytes ecc(9 + 4, 0xA5);
        ComputeNFC_ECC_IMX35(page.data(), ecc.data(), offset);
        EXPECT_EQ(Slice(ecc, 0, 9), NfcRef(Slice(page, offset, 528))) << "offset " << offset;
        EXPECT_EQ(Slice(ecc, 9, 4), Bytes(4, 0xA5)) << "nine bytes written";
    }
    EXPECT_EQ(page, before) << "the page is left alone";

    // Spare bytes 7 to 15 (the parity's place, including the byte the last symbol shares) do not
    // count; each free byte does.
    const Bytes sector = Slice(page, 528, 528);
    const Bytes parity = Imx35(sector);
    for (std::size_t at = 519; at < 528; ++at) {
        Bytes changed = sector;
        changed[at] ^= 0xFF;
        EXPECT_EQ(Imx35(changed), parity) << "sector byte " << at;
    }
    for (std::size_t at = 512; at < 519; ++at) {
        Bytes changed = sector;
        // One flipped bit changes exactly one symbol, and a single changed symbol always changes
        // the remainder. The parity must therefore differ; the check does not rest on chance. At
        // byte 518 this bit is the highest one in the last, 3-bit symbol.
        changed[at] ^= 0x80;
        EXPECT_NE(Imx35(changed), parity) << "sector byte " << at;
    }
}

TEST(ImxNfcRs, CalcEccWritesTheSpareInPlace)
{
    std::mt19937 rng(7);
    Bytes sector = RandomBytes(rng, 528);
    // The expected parity is taken before the call, since calc_ecc then writes into the same
    // buffer that it reads the data from.
    const Bytes expected = NfcRef(sector);
    calc_ecc(sector.data(), sector.data() + 512);
    EXPECT_EQ(Slice(sector, 519, 9), expected);
}

TEST(RbaSectorRs, ParityCoversSpareBytes0To5OnlyAndWorksInPlace)
{
    std::mt19937 rng(14);
    Bytes sector = RandomBytes(rng, 528);
    const Bytes parity = Rba(sector);
    for (std::size_t at = 518; at < 528; ++at) {
        Bytes changed = sector;
        changed[at] ^= 0x5A;
        EXPECT_EQ(Rba(changed), parity) << "spare byte " << at - 512;
    }
    for (std::size_t at = 512; at < 518; ++at) {
        Bytes changed = sector;
        changed[at] ^= 0x01;
        EXPECT_NE(Rba(changed), parity) << "spare byte " << at - 512;
    }
    // The output starts right where the protected bytes end, so the ten parity bytes fill spare
    // bytes 6 to 15 without touching the input.
    Calculate_ECC(sector.data(), sector.data() + 518);
    EXPECT_EQ(Slice(sector, 518, 10), parity);
}

} // namespace
