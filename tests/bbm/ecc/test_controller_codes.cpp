// The Atmel 2 x 3-byte sector code of the Monahans family and the ICERA header codes: their
// vectors, and a second computation from each code's definition over random data.
#include "ecc/IceraEcc.h"
#include "ecc/Monahans_AtmelECC.h"
#include "support/IceraFormats.h"
#include "support/MonahansFormats.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<u8>;

Bytes Random(std::size_t n, u32 seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (u8& x : b) {
        x = static_cast<u8>(rng());
    }
    return b;
}

// ---- Atmel 2 x 3 ----

std::array<u8, 6> Atmel(const Bytes& sector)
{
    std::array<u8, 6> ecc{};
    ECC_Monahans_2_3BByte(sector.data(), ecc.data());
    return ecc;
}

TEST(AtmelEccTest, Vectors)
{
    const struct {
        u32 at;
        u8 value;
        std::array<u8, 6> ecc;
    } cases[] = {
        {0, 0x00, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {0, 0x01, {0xAA, 0xA9, 0xAB, 0xFF, 0xFF, 0xFF}},
        {1, 0x01, {0xAA, 0xAA, 0xAB, 0xFF, 0xFF, 0xFF}},
        {256, 0x01, {0xFF, 0xFF, 0xFF, 0xAA, 0xA9, 0xAB}},  // the second half alone
        {0, 0x80, {0xAA, 0xA9, 0x57, 0xFF, 0xFF, 0xFF}},    // bit 7: CP1, CP3, CP5
    };
    for (const auto& c : cases) {
        Bytes sector(512, 0);
        sector[c.at] = c.value;
        EXPECT_EQ(Atmel(sector), c.ecc) << "byte " << c.at << " = " << int(c.value);
    }
}

TEST(AtmelEccTest, AgreesWithTheDefinition)
{
    for (u32 seed = 1; seed <= 20; ++seed) {
        const Bytes sector = Random(512, seed);
        EXPECT_EQ(Atmel(sector), monahans_format::AtmelCode(sector.data())) << seed;
    }
    EXPECT_EQ(Atmel(Bytes(512, 0xFF)), monahans_format::AtmelCode(Bytes(512, 0xFF).data()));
}

// ---- ICERA header checksum ----

TEST(IceraChecksumTest, Vectors)
{
    Bytes abcd(56, 0);
    abcd[0] = 0x61;
    abcd[1] = 0x62;
    abcd[2] = 0x63;
    abcd[3] = 0x64;
    Bytes fold(8, 0);  // two groups whose sum carries into bit 16 and beyond
    fold[1] = 0xFF;
    fold[0] = 0xFF;
    fold[2] = 0xFF;
    fold[5] = 0x01;
    const struct {
        const char* what;
        Bytes data;
        int length;
        u32 checksum;
    } cases[] = {
        {"56 zero bytes", Bytes(56, 0), 56, 0xFFFFFFFFu},
        {"61 62 63 64 and zeros", abcd, 56, 0xFFFF9E9Cu},
        // 0xFFFFFF + 0x10000 = 0x100FFFF -> 0xFFFF | 0x100 -> complement
        {"folded by OR", fold, 8, 0xFFFF0000u},
        {"byte 3 does not count", Bytes{0, 0, 0, 0xFF}, 4, 0xFFFFFFFFu},
        // 0x020103 -> 0x0103 | 0x02 -> complement
        {"a partial group does not count", Bytes{1, 2, 3, 4, 5, 6, 7}, 7, 0xFFFFFEFCu},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CalculateChecksumI4(c.data.data(), c.length), c.checksum) << c.what;
    }
}

// The checksum from its definition: the sum of d1 * 65536 + d0 * 256 + d2 over whole groups,
// folded in 64 bits by OR-ing the upper half into the lower 16 bits, then complemented.
u32 ChecksumByDefinition(const Bytes& data)
{
    u64 sum = 0;
    for (std::size_t at = 0; at + 4 <= data.size(); at += 4) {
        sum += u64{data[at + 1]} << 16 | u64{data[at]} << 8;
        sum += data[at + 2];
    }
    sum &= 0xFFFFFFFFu;
    while (sum > 0xFFFF) {
        sum = (sum & 0xFFFF) | (sum >> 16);
    }
    return ~static_cast<u32>(sum);
}

TEST(IceraChecksumTest, AgreesWithTheDefinition)
{
    for (u32 seed = 1; seed <= 20; ++seed) {
        const Bytes data = Random(56, seed);
        EXPECT_EQ(CalculateChecksumI4(data.data(), 56), ChecksumByDefinition(data)) << seed;
    }
}

// ---- ICERA 16-bit chunk code ----

TEST(IceraChunkCodeTest, Vectors)
{
    const struct {
        const char* what;
        u32 at;
        u8 value;
        u8 fill;
        u16 code;
    } cases[] = {
        {"zeros", 0, 0x00, 0x00, 0x0000},
        {"0xFF", 0, 0xFF, 0xFF, 0x0000},
        {"byte 0 = 1", 0, 0x01, 0x00, 0x000D},
        {"byte 527 = 1", 527, 0x01, 0x00, 0x20FD},
        {"byte 5 = 0x03", 5, 0x03, 0x00, 0x000A},  // X = 3; an even bit count leaves L at 0
    };
    for (const auto& c : cases) {
        Bytes chunk(528, c.fill);
        chunk[c.at] = c.value;
        EXPECT_EQ(mphalnand_ECCCalculate(chunk.data(), 528), c.code) << c.what;
    }
    // Lengths that are not whole groups of four leave the last bytes out.
    Bytes tail(531, 0);
    tail[529] = 0x01;
    EXPECT_EQ(mphalnand_ECCCalculate(tail.data(), 531), 0x0000);
}

// The code from its definition: X the XOR of all bytes, L the XOR of the indices of the bytes
// with an odd number of set bits; bit 0 = X0^X1^X5^X6^X7, bit 1 = X1^X3^X4^X7, bit 2 =
// X0^X1^X2^X4^X6, bit 3 = X0^X2^X3^X5, bits 4-13 = L.
u16 ChunkCodeByDefinition(const Bytes& chunk)
{
    u32 x = 0;
    u32 l = 0;
    for (u32 i = 0; i < chunk.size(); ++i) {
        x ^= chunk[i];
        u32 ones = 0;
        for (u32 b = 0; b < 8; ++b) {
            ones += (chunk[i] >> b) & 1u;
        }
        if (ones % 2) {
            l ^= i;
        }
    }
    auto X = [x](u32 n) { return (x >> n) & 1u; };
    const u32 code = (X(0) ^ X(1) ^ X(5) ^ X(6) ^ X(7)) | (X(1) ^ X(3) ^ X(4) ^ X(7)) << 1 |
                     (X(0) ^ X(1) ^ X(2) ^ X(4) ^ X(6)) << 2 | (X(0) ^ X(2) ^ X(3) ^ X(5)) << 3 | l << 4;
    return static_cast<u16>(code);
}

TEST(IceraChunkCodeTest, AgreesWithTheDefinition)
{
    for (u32 seed = 1; seed <= 20; ++seed) {
        const Bytes chunk = Random(528, seed);
        EXPECT_EQ(mphalnand_ECCCalculate(chunk.data(), 528), ChunkCodeByDefinition(chunk)) << seed;
    }
}

// ---- ICERA 52-bit cyclic chunk code ----

u64 Parity(const Bytes& data)
{
    u32 p[2] = {};
    CalculateParity(data.data(), static_cast<int>(data.size()), p);
    return u64{p[1]} << 32 | p[0];
}

// The remainder of m(x) * x^52 divided by g(x), the message's first bit (byte 0, bit 0) the
// highest coefficient, by long division with g in its own form; parity bit i is the remainder's
// coefficient of x^(51 - i).
u64 ParityByDivision(const Bytes& data)
{
    const u64 low = ICERA_GENERATOR & ((u64{1} << 52) - 1);
    u64 r = 0;
    for (u8 byte : data) {
        for (u32 b = 0; b < 8; ++b) {
            const u64 top = ((r >> 51) & 1u) ^ ((byte >> b) & 1u);
            r = (r << 1) & ((u64{1} << 52) - 1);
            if (top) {
                r ^= low;
            }
        }
    }
    u64 reversed = 0;
    for (u32 i = 0; i < 52; ++i) {
        reversed |= ((r >> (51 - i)) & 1u) << i;
    }
    return reversed;
}

TEST(IceraParityTest, ZeroChunksGiveZeroParity)
{
    EXPECT_EQ(Parity(Bytes(528, 0)), 0u);
    EXPECT_EQ(Parity(Bytes(520, 0)), 0u);
}

TEST(IceraParityTest, OneBitGivesTheFeedbackShiftedOut)
{
    // A single 1 as the last bit fed: S = 0 -> f = 1 -> S = feedback.
    Bytes last(4, 0);
    last[3] = 0x80;
    EXPECT_EQ(Parity(last), ICERA_FEEDBACK);
}

TEST(IceraParityTest, AgreesWithDivisionByTheGenerator)
{
    for (u32 seed = 1; seed <= 10; ++seed) {
        for (std::size_t length : {528u, 520u, 1u, 7u}) {
            const Bytes data = Random(length, seed);
            EXPECT_EQ(Parity(data), ParityByDivision(data)) << seed << " " << length;
            EXPECT_LT(Parity(data), u64{1} << 52);
        }
    }
}

TEST(IceraParityTest, GeneratorDividesXToThe8191PlusOne)
{
    // x^8191 mod g(x) by shifting: 1 means g divides x^8191 + 1.
    u64 r = 1;
    for (u32 k = 0; k < 8191; ++k) {
        r <<= 1;
        if ((r >> 52) & 1u) {
            r ^= ICERA_GENERATOR;
        }
    }
    EXPECT_EQ(r, 1u);
    // And the feedback constant is the generator without x^52, bit-reversed.
    u64 reversed = 0;
    for (u32 i = 0; i < 52; ++i) {
        reversed |= ((ICERA_GENERATOR >> (51 - i)) & 1u) << i;
    }
    EXPECT_EQ(reversed, ICERA_FEEDBACK);
}

// ---- the codes of a whole page ----

Bytes CodeFields(const Bytes& page, u32 chunk) { return Bytes(page.begin() + 2056 + 16 * chunk, page.begin() + 2064 + 16 * chunk); }

TEST(IceraPageCodeTest, FourBitParityOfZeroChunksIsZero)
{
    Bytes page(2112, 0x00);
    Icera4bitPageParityWrite(page.data());
    EXPECT_EQ(page, Bytes(2112, 0x00));
}

// One bit of chunk 1 changes chunk 1's parity and, through it, chunk 3's; chunks 0 and 2 keep
// theirs.
TEST(IceraPageCodeTest, FourBitParityOfChunk1ReachesChunk3)
{
    Bytes page = Random(2112, 7);
    Icera4bitPageParityWrite(page.data());
    Bytes changed = page;
    changed[528 + 100] ^= 0x10;
    Icera4bitPageParityWrite(changed.data());
    EXPECT_EQ(CodeFields(changed, 0), CodeFields(page, 0));
    EXPECT_NE(CodeFields(changed, 1), CodeFields(page, 1));
    EXPECT_EQ(CodeFields(changed, 2), CodeFields(page, 2));
    EXPECT_NE(CodeFields(changed, 3), CodeFields(page, 3));
    Bytes reference = changed;
    icera_format::PageCode52(reference);
    EXPECT_EQ(changed, reference);
}

TEST(IceraPageCodeTest, SixteenBitCodeWrittenAndChecked)
{
    Bytes page = Random(2112, 9);
    IceraPageCodeWrite(page.data());
    Bytes reference = Random(2112, 9);
    icera_format::PageCode16(reference);
    EXPECT_EQ(page, reference);
    IceraCodeMismatch mismatch{};
    Bytes checked = page;
    EXPECT_TRUE(IceraPageCodeCheck(checked.data(), mismatch));
    EXPECT_EQ(checked, page);
    // A main byte of chunk 2 altered: chunk 2 is the first to differ.
    checked[2 * 528 + 3] ^= 0x01;
    EXPECT_FALSE(IceraPageCodeCheck(checked.data(), mismatch));
    EXPECT_EQ(mismatch.chunk, 2u);
    EXPECT_EQ(mismatch.stored, page[2088] | page[2089] << 8);
    EXPECT_NE(mismatch.computed, mismatch.stored);
}

} // namespace
