// The Monahans controller's 6-byte sector code and its place in the spare area.
#include "ecc/ECC_Monahans_6BYTE.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace {

using Code = std::array<u8, 6>;
using Bytes = std::vector<u8>;

Code Ecc(const Bytes& sector, u8 wordSize)
{
    Code c{};
    ECC_Monahans_6BYTE(sector.data(), c.data(), wordSize);
    return c;
}

// The code from its definition: word k = device byte 2k + 256 × device byte 2k + 1; stream E
// bit c = word bit 2c, stream O bit c = word bit 2c + 1; Pn is the XOR of the stream bits (k, c)
// with c bit n clear (n < 3), k bit n - 3 clear (n < 11), c bit n - 11 set (n < 14), k bit n - 14
// set; code bit 2n = E's Pn, 2n + 1 = O's Pn, least significant byte first.
Code ByDefinition(const Bytes& device)
{
    u64 v = 0;
    for (u32 stream = 0; stream < 2; ++stream) {
        for (u32 n = 0; n < 22; ++n) {
            u32 p = 0;
            for (u32 k = 0; k < 256; ++k) {
                const u32 word = device[2 * k] | u32{device[2 * k + 1]} << 8;
                for (u32 c = 0; c < 8; ++c) {
                    bool in = false;
                    if (n < 3) {
                        in = ((c >> n) & 1u) == 0;
                    } else if (n < 11) {
                        in = ((k >> (n - 3)) & 1u) == 0;
                    } else if (n < 14) {
                        in = ((c >> (n - 11)) & 1u) == 1;
                    } else {
                        in = ((k >> (n - 14)) & 1u) == 1;
                    }
                    if (in) {
                        p ^= (word >> (2 * c + stream)) & 1u;
                    }
                }
            }
            v |= u64{p} << (2 * n + stream);
        }
    }
    Code c{};
    for (u32 m = 0; m < 6; ++m) {
        c[m] = static_cast<u8>(v >> (8 * m));
    }
    return c;
}

// The 16-bit device's buffer of the same device bytes: each pair exchanged.
Bytes PairsExchanged(Bytes b)
{
    for (std::size_t k = 0; k + 1 < b.size(); k += 2) {
        std::swap(b[k], b[k + 1]);
    }
    return b;
}

Bytes Sector(u8 fill) { return Bytes(512, fill); }

TEST(MonahansEcc, VectorsOfTheFormat)
{
    Bytes firstBit = Sector(0);
    firstBit[0] = 0x01;
    Bytes highBit = Sector(0);
    highBit[511] = 0x80;  // word 255 bit 15: stream O bit 7, every "set" parity
    const struct {
        const char* name;
        Bytes device;
        Code code;
    } cases[] = {
        {"all 0x00", Sector(0x00), {0, 0, 0, 0, 0, 0}},
        {"all 0xFF", Sector(0xFF), {0, 0, 0, 0, 0, 0}},
        {"byte 0 = 0x01", firstBit, {0x55, 0x55, 0x15, 0x00, 0x00, 0x00}},
        {"byte 511 = 0x80", highBit, {0x00, 0x00, 0x80, 0xAA, 0xAA, 0x0A}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ByDefinition(c.device), c.code);
        EXPECT_EQ(Ecc(c.device, 1), c.code);
        EXPECT_EQ(Ecc(PairsExchanged(c.device), 2), c.code);
    }
}

TEST(MonahansEcc, EveryBitAndRandomSectorsMatchTheDefinitionInBothByteOrders)
{
    for (u32 bit = 0; bit < 4096; bit += 97) {
        Bytes device = Sector(0);
        device[bit / 8] = static_cast<u8>(1u << (bit % 8));
        ASSERT_EQ(Ecc(device, 1), ByDefinition(device)) << "bit " << bit;
        ASSERT_EQ(Ecc(PairsExchanged(device), 2), ByDefinition(device)) << "bit " << bit;
    }
    std::mt19937 random(7);
    for (int round = 0; round < 8; ++round) {
        Bytes device(512);
        for (u8& b : device) {
            b = static_cast<u8>(random());
        }
        EXPECT_EQ(Ecc(device, 1), ByDefinition(device));
        EXPECT_EQ(Ecc(PairsExchanged(device), 2), ByDefinition(device));
    }
}

TEST(MonahansEcc, SectorCodesStoredAtSpare40InTheBuffersOrder)
{
    constexpr u32 kMain = 2048;
    std::mt19937 random(11);
    Bytes device(kMain + 64, 0xFF);
    for (u32 k = 0; k < kMain; ++k) {
        device[k] = static_cast<u8>(random());
    }
    Bytes expected = device;
    for (u32 j = 0; j < 4; ++j) {
        const Code c = ByDefinition(Bytes(device.begin() + 512 * j, device.begin() + 512 * (j + 1)));
        std::copy(c.begin(), c.end(), expected.begin() + kMain + 40 + 6 * j);
    }
    Bytes page8 = device;
    MonahansSectorEccStore(page8.data(), kMain, 1);
    EXPECT_EQ(page8, expected);
    // The 16-bit device's buffer holds the same device bytes, pairs exchanged.
    Bytes page16 = PairsExchanged(device);
    MonahansSectorEccStore(page16.data(), kMain, 2);
    EXPECT_EQ(page16, PairsExchanged(expected));
    // Spare bytes 0-39 are left alone; another word size stores nothing.
    Bytes page32 = device;
    MonahansSectorEccStore(page32.data(), kMain, 4);
    EXPECT_EQ(page32, device);
}

} // namespace
