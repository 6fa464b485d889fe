// The CRC-16 of the BTSS tables and the Voicemate2 ECC word: the printed vectors, and agreement
// with the bit-by-bit computations of their definitions over other data. Also the page tests'
// own BCH and SmartMedia computations against the printed vectors and the module's codes.
#include "ecc/BtssCrc16.h"
#include "ecc/SectorBch13.h"
#include "ecc/SmartMediaEcc.h"
#include "ecc/Voicemate2Ecc.h"
#include "EccReference.h"
#include "support/ManagementPageFormats.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using ecc_ref::Bytes;

Bytes RandomBytes(std::size_t n, u32 seed)
{
    std::mt19937 rng(seed);
    return ecc_ref::RandomBytes(rng, n);
}

TEST(BtssCrc16, PrintedVectorsAndTheBitSerialRegister)
{
    struct Case {
        const char* name;
        Bytes data;
        u16 crc;  // 0 = only against the bit-serial register
    };
    const Case cases[] = {
        {"empty bad-block list", {0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x00}, 0xF734},
        {"no bytes: the initial value", {}, 0x4F4E},
        {"one byte", {0x80}, 0},
        {"two bad blocks", {0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x02, 0x01, 0x23, 0x04, 0x56}, 0},
        {"status page span", RandomBytes(2020, 7), 0},
        {"all ones", Bytes(300, 0xFF), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const u16 crc = BtssCrc16(c.data.data(), static_cast<u32>(c.data.size()));
        EXPECT_EQ(crc, mgmt_format::Crc16Btss(c.data.data(), c.data.size()));
        if (c.crc != 0) {
            EXPECT_EQ(crc, c.crc);
        }
    }
}

TEST(Voicemate2Ecc, PrintedVectorsAndTheDefinition)
{
    struct Case {
        const char* name;
        Bytes data;
        u32 word;  // 0xFFFFFFFF = only against the definition
    };
    const Case cases[] = {
        {"01 00 00 00", {0x01, 0x00, 0x00, 0x00}, 0x00150005},
        {"four zero bytes", Bytes(4, 0x00), 0},
        {"four 0xFF bytes", Bytes(4, 0xFF), 0},
        {"an address", {0x00, 0x02, 0x80, 0x00}, 0xFFFFFFFF},
        {"a 128-byte half page", RandomBytes(128, 3), 0xFFFFFFFF},
        {"a half page of one set bit", [] { Bytes b(128, 0); b[77] = 0x10; return b; }(), 0xFFFFFFFF},
        {"128 equal bytes", Bytes(128, 0x5A), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const u32 word = tools_calculate_ecc(c.data.data(), static_cast<u32>(c.data.size()));
        EXPECT_EQ(word, mgmt_format::Voicemate2Ecc(c.data.data(), static_cast<u32>(c.data.size())));
        EXPECT_EQ(word >> 24, 0u);
        if (c.word != 0xFFFFFFFF) {
            EXPECT_EQ(word, c.word);
        }
    }
    for (u32 seed = 0; seed < 50; ++seed) {
        const Bytes word = RandomBytes(4, 100 + seed);
        EXPECT_EQ(tools_calculate_ecc(word.data(), 4), mgmt_format::Voicemate2Ecc(word.data(), 4)) << seed;
    }
}

TEST(PageCodeReferences, BchAndSmartMediaMatchThePrintedVectors)
{
    Bytes abc(512, 0);
    abc[0] = 'a';
    abc[1] = 'b';
    abc[2] = 'c';
    const std::array<u8, 13> printed = {0x73, 0x8D, 0x2F, 0x17, 0x14, 0x2E, 0x8A, 0x1C, 0xEA, 0x1D, 0x9C, 0x56, 0xAF};
    EXPECT_EQ(mgmt_format::Bch13Parity(abc.data()), printed);
    EXPECT_EQ(mgmt_format::Bch13Parity(Bytes(512, 0).data()), (std::array<u8, 13>{}));
    const Bytes sector = RandomBytes(512, 11);
    std::array<u8, 13> module{};
    bch_compute_checks(sector.data(), module.data());
    EXPECT_EQ(mgmt_format::Bch13Parity(sector.data()), module);

    EXPECT_EQ(mgmt_format::SmartMediaEcc(Bytes(256, 0xFF).data()), (std::array<u8, 3>{0xFF, 0xFF, 0xFF}));
    for (u32 seed = 0; seed < 8; ++seed) {
        const Bytes run = RandomBytes(256, 40 + seed);
        std::array<u8, 3> code{};
        SmartMediaEcc21(run.data(), code.data());
        EXPECT_EQ(mgmt_format::SmartMediaEcc(run.data()), code) << seed;
    }
}

} // namespace
