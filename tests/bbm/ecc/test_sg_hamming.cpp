// The 16-bit word of the SG bad-block table pages: its vectors, and the word of each 256-byte
// chunk against a second computation from the definition over random data.
#include "ecc/SgHamming.h"
#include "support/ImxFormats.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Bytes = std::vector<u8>;

u16 Word(const Bytes& chunk)
{
    u16 word = 0x5555;
    NAND_m_Ecc1Calculate(chunk.data(), &word, SG_ECC_CHUNK_BYTES);
    return word;
}

TEST(SgHamming, Vectors)
{
    struct Case {
        const char* name;
        Bytes head;  // the first bytes, the rest `fill`
        u8 fill;
        u16 word;
    };
    const Case cases[] = {
        {"erased", {}, 0xFF, 0x0000},
        {"zeros", {}, 0x00, 0x0000},
        {"byte 0 = 0x01", {0x01}, 0x00, 0xB000},
        {"abc", {'a', 'b', 'c'}, 0x00, 0xB00B},
        // Bit 7 of byte 255: bit number 2047, so A = 0x7FF and p = 1, which clears bits 12, 13, 15.
        {"last bit", Bytes(255, 0x00), 0x80, 0x07FF},
    };
    for (const Case& c : cases) {
        Bytes chunk = c.head;
        chunk.resize(SG_ECC_CHUNK_BYTES, c.fill);
        EXPECT_EQ(Word(chunk), c.word) << c.name;
    }
}

// One word per whole chunk, each from its own 256 bytes; a short tail is not read.
TEST(SgHamming, AgreesWithTheDefinitionChunkByChunk)
{
    std::mt19937 rng(7);
    Bytes data(4 * SG_ECC_CHUNK_BYTES + 100);
    for (u8& b : data) {
        b = static_cast<u8>(rng());
    }
    std::vector<u16> words(5, 0x1234);
    NAND_m_Ecc1Calculate(data.data(), words.data(), static_cast<u32>(data.size()));
    for (u32 k = 0; k < 4; ++k) {
        EXPECT_EQ(words[k], imx_format::SgWord(&data[k * SG_ECC_CHUNK_BYTES])) << k;
    }
    EXPECT_EQ(words[4], 0x1234);
}

} // namespace
