// The i.MX NFC Hamming codes against their definition bit by bit: printed vectors, random data,
// and what a single flipped bit does to the code.
#include "EccReference.h"

#include "ecc/ImxNfcHamming.h"

#include <bitset>
#include <functional>

namespace {

using namespace ecc_ref;

// The address bit a code bit pair looks at: bit `bit` of the byte index or of the bit index.
struct PairRule {
    bool byteIndex;
    int bit;
};

// The code bits, pair by pair in code bit order.
const std::vector<PairRule> kDataPairs = {
    {true, 1}, {true, 2}, {true, 3}, {true, 4}, {true, 5}, {true, 6}, {true, 7}, {true, 8},
    {false, 0}, {false, 1}, {false, 2}, {true, 0},
};
const std::vector<PairRule> kSparePairs = {{true, 1}, {false, 0}, {false, 1}, {false, 2}, {true, 0}};

// Code bit 2p + v is the complemented XOR of every protected bit whose address has value v in
// the address bit of pair p.
u32 HammingRef(const Bytes& data, const std::vector<PairRule>& pairs)
{
    u32 code = 0;
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        for (u32 v = 0; v < 2; ++v) {
            u32 x = 0;
            for (std::size_t j = 0; j < data.size(); ++j) {
                for (u32 b = 0; b < 8; ++b) {
                    const u32 address = pairs[p].byteIndex ? static_cast<u32>(j) : b;
                    if (((address >> pairs[p].bit) & 1u) == v) {
                        x ^= (data[j] >> b) & 1u;
                    }
                }
            }
            code |= (x ^ 1u) << (2 * p + v);
        }
    }
    return code;
}

// The code as the spare bytes carry it, low byte first.
Bytes Stored(u32 code, int bytes)
{
    Bytes out;
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<u8>(code >> (8 * i)));
    }
    return out;
}

TEST(ImxNfcHamming, PrintedVectors)
{
    const struct {
        const char* what;
        Bytes data;
        Bytes stored;
    } dataCases[] = {
        {"512 bytes 0xFF", Bytes(512, 0xFF), {0xFF, 0xFF, 0xFF}},
        {"512 zero bytes", Bytes(512, 0x00), {0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : dataCases) {
        EXPECT_EQ(Stored(make_ecc_512byte(c.data.data()), 3), c.stored) << c.what;
        EXPECT_EQ(Stored(HammingRef(c.data, kDataPairs), 3), c.stored) << c.what << " reference";
    }
    const struct {
        const char* what;
        Bytes spare;
        Bytes stored;
    } spareCases[] = {
        {"Bbt0's first three bytes", {0x42, 0x62, 0x74}, {0xAA, 0x01}},
        {"three bytes 0xFF", {0xFF, 0xFF, 0xFF}, {0xFF, 0x03}},
    };
    for (const auto& c : spareCases) {
        EXPECT_EQ(Stored(make_ecc_3byte(c.spare.data()), 2), c.stored) << c.what;
        EXPECT_EQ(Stored(HammingRef(c.spare, kSparePairs), 2), c.stored) << c.what << " reference";
    }
}

TEST(ImxNfcHamming, MatchesTheDefinitionOnRandomData)
{
    std::mt19937 rng(27);
    for (int round = 0; round < 8; ++round) {
        const Bytes data = RandomBytes(rng, 512);
        EXPECT_EQ(make_ecc_512byte(data.data()), HammingRef(data, kDataPairs));
        EXPECT_EQ(make_ecc_3byte(data.data()), HammingRef(Bytes(data.begin(), data.begin() + 3), kSparePairs));
    }
}

// Flipping bit b of byte j changes one bit of every pair, and the changed bit of pair p is the
// odd one exactly when the pair's address bit of (j, b) is 1.
void CheckSingleFlips(const std::function<u32(const Bytes&)>& code, std::size_t bytes, const std::vector<PairRule>& pairs,
                      const std::vector<std::pair<u32, u32>>& flips)
{
    std::mt19937 rng(static_cast<u32>(bytes));
    const Bytes data = RandomBytes(rng, bytes);
    const u32 before = code(data);
    for (const auto& [j, b] : flips) {
        Bytes flipped = data;
        flipped[j] ^= static_cast<u8>(1u << b);
        const u32 diff = before ^ code(flipped);
        EXPECT_EQ(std::bitset<32>(diff).count(), pairs.size()) << j << "." << b;
        u32 spelledByte = 0;
        u32 spelledBit = 0;
        for (std::size_t p = 0; p < pairs.size(); ++p) {
            const u32 pair = (diff >> (2 * p)) & 3u;
            EXPECT_TRUE(pair == 1u || pair == 2u) << "pair " << p << " of " << j << "." << b;
            const u32 odd = pair >> 1;
            (pairs[p].byteIndex ? spelledByte : spelledBit) |= odd << pairs[p].bit;
        }
        EXPECT_EQ(spelledByte, j);
        EXPECT_EQ(spelledBit, b);
    }
}

TEST(ImxNfcHamming, ASingleFlippedBitSpellsItsAddress)
{
    CheckSingleFlips([](const Bytes& d) { return make_ecc_512byte(d.data()); }, 512, kDataPairs,
                     {{0, 0}, {0, 7}, {1, 3}, {255, 4}, {256, 1}, {300, 5}, {511, 7}, {510, 0}});
    CheckSingleFlips([](const Bytes& d) { return make_ecc_3byte(d.data()); }, 3, kSparePairs,
                     {{0, 0}, {1, 6}, {2, 7}, {2, 2}});
}

TEST(ImxNfcHamming, ReadsOnlyItsOwnBytes)
{
    std::mt19937 rng(3);
    Bytes spare = RandomBytes(rng, 16);
    const u32 spareCode = make_ecc_3byte(spare.data());
    Bytes data = RandomBytes(rng, 520);
    const u32 dataCode = make_ecc_512byte(data.data());
    for (std::size_t at = 3; at < 16; ++at) {
        spare[at] ^= 0xFF;
    }
    for (std::size_t at = 512; at < 520; ++at) {
        data[at] ^= 0xFF;
    }
    EXPECT_EQ(make_ecc_3byte(spare.data()), spareCode);
    EXPECT_EQ(make_ecc_512byte(data.data()), dataCode);
    EXPECT_EQ(spareCode >> 10, 0u);
    EXPECT_EQ(dataCode >> 24, 0u);
}

TEST(ImxNfcHamming, ParityCodeSplitsAByte)
{
    const struct {
        u8 byte;
        u8 flags[9];
    } cases[] = {
        {0x00, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {0x01, {1, 0, 0, 0, 0, 0, 0, 0, 1}},
        {0x80, {0, 0, 0, 0, 0, 0, 0, 1, 1}},
        {0xA5, {1, 0, 1, 0, 0, 1, 0, 1, 0}},
        {0xFE, {0, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        u8 flags[9];
        parity_code(c.byte, flags);
        EXPECT_EQ(Bytes(flags, flags + 9), Bytes(c.flags, c.flags + 9)) << int{c.byte};
    }
}

} // namespace
