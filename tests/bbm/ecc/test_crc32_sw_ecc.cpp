// The CRC-32 that seals the dBBM header and the software Hamming code of the FlashFX header
// pages, against their definitions' vectors and against bit-by-bit computations.
#include "ecc/Crc32Ieee.h"
#include "ecc/NandSwEcc.h"
#include "support/Fx33Formats.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

namespace {

using Block = std::vector<u8>;

Block RandomBlock(std::mt19937& rng, std::size_t bytes)
{
    Block b(bytes);
    for (u8& v : b) {
        v = static_cast<u8>(rng());
    }
    return b;
}

TEST(Crc32Ieee, KnownVectorsAndTheBitwiseDefinition)
{
    const struct {
        std::string text;
        u32 crc;
    } vectors[] = {{"", 0x00000000u}, {"a", 0xE8B7BE43u}, {"123456789", 0xCBF43926u}};
    for (const auto& v : vectors) {
        const auto* bytes = reinterpret_cast<const u8*>(v.text.data());
        EXPECT_EQ(Crc32Ieee(bytes, static_cast<u32>(v.text.size())), v.crc) << v.text;
        EXPECT_EQ(fx33_format::Crc32(bytes, v.text.size()), v.crc) << "reference, " << v.text;
    }
    std::mt19937 rng(7);
    for (std::size_t bytes : {1u, 3u, 48u, 824u, 4096u}) {
        const Block b = RandomBlock(rng, bytes);
        EXPECT_EQ(Crc32Ieee(b.data(), static_cast<u32>(b.size())), fx33_format::Crc32(b.data(), b.size())) << bytes;
    }
}

TEST(NandSwEcc, VectorsOfItsDefinition)
{
    auto single = [](u32 at, u8 value) {
        Block b(512, 0);
        b[at] = value;
        return b;
    };
    const struct {
        Block data;
        u32 code;
    } vectors[] = {
        {Block(512, 0x00), 0x000000},
        {Block(512, 0xFF), 0x000000},  // every byte of even parity
        {single(0, 0x01), 0xFFF000},   // bits 12 to 23 set
        {single(511, 0x80), 0x000FFF}, // bits 0 to 11 set
    };
    for (const auto& v : vectors) {
        EXPECT_EQ(NANDCalcSwEcc(v.data.data(), 512), v.code);
    }
    std::array<u8, 3> stored{};
    const Block erased(512, 0xFF);
    NANDSwEccStore(stored.data(), erased.data());
    EXPECT_EQ(stored, (std::array<u8, 3>{0xFF, 0xFF, 0xFF}));
    const Block one = single(0, 0x01);
    NANDSwEccStore(stored.data(), one.data());
    EXPECT_EQ(stored, (std::array<u8, 3>{0xFF, 0x0F, 0x00}));  // ~0xFFF000, low byte first
}

TEST(NandSwEcc, MatchesTheBitwiseDefinitionAndLocatesEverySingleBit)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 8; ++round) {
        const Block b = RandomBlock(rng, 512);
        ASSERT_EQ(NANDCalcSwEcc(b.data(), 512), fx33_format::SwEcc(b.data(), 512)) << round;
        for (u32 count : {1u, 100u, 256u}) {
            EXPECT_EQ(NANDCalcSwEcc(b.data(), count), fx33_format::SwEcc(b.data(), count)) << count;
        }
    }
    // A flipped bit changes the code by its address: the odd-side bits (0-11) name it, the
    // even-side ones (12-23) are their complement.
    const Block base = RandomBlock(rng, 512);
    const u32 code = NANDCalcSwEcc(base.data(), 512);
    for (u32 at : {0u, 1u, 200u, 511u}) {
        for (u32 bit = 0; bit < 8; ++bit) {
            Block flipped = base;
            flipped[at] = static_cast<u8>(flipped[at] ^ (1u << bit));
            const u32 syndrome = code ^ NANDCalcSwEcc(flipped.data(), 512);
            const u32 odd = syndrome & 0xFFFu;
            EXPECT_EQ(odd, bit | at << 3) << at << ":" << bit;
            EXPECT_EQ(syndrome >> 12, ~odd & 0xFFFu) << at << ":" << bit;
        }
    }
}

} // namespace
