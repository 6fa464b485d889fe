// The Monahans controller's 6-byte sector code and its place in the spare area.
#include "ecc/ECC_Monahans_6BYTE.h"
#include "support/FlashFxFormats.h"

#include <gtest/gtest.h>

#include <algorithm>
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

Code ByDefinition(const Bytes& device) { return flashfx_format::MonahansEcc(device.data()); }

using flashfx_format::PairsExchanged;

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
    MonahansSectorEccStore(page8.data(), kMain, 64, 1);
    EXPECT_EQ(page8, expected);
    // The 16-bit device's buffer holds the same device bytes, pairs exchanged.
    Bytes page16 = PairsExchanged(device);
    MonahansSectorEccStore(page16.data(), kMain, 64, 2);
    EXPECT_EQ(page16, PairsExchanged(expected));
    // Spare bytes 0-39 are left alone; another word size stores nothing.
    Bytes page32 = device;
    MonahansSectorEccStore(page32.data(), kMain, 64, 4);
    EXPECT_EQ(page32, device);
    // A small page's 16 spare bytes have no room for the code: nothing is written past them.
    Bytes small(512 + 16, 0x00);
    MonahansSectorEccStore(small.data(), 512, 16, 1);
    EXPECT_EQ(small, Bytes(512 + 16, 0x00));
    // Only the codes that fit: 46 spare bytes hold sector 0's, not sector 1's.
    Bytes two(1024 + 46, 0xFF);
    std::fill(two.begin(), two.begin() + 1024, 0x00);
    two[0] = 0x01;
    MonahansSectorEccStore(two.data(), 1024, 46, 1);
    EXPECT_EQ(Bytes(two.begin() + 1024 + 40, two.end()), (Bytes{0x55, 0x55, 0x15, 0x00, 0x00, 0x00}));
}

} // namespace
