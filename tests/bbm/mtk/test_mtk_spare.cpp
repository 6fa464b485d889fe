// The MTK page codes and their spare placements: the worked vectors, random data against the
// codes built bit by bit from their tables, and every placement of both layouts for the page-size
// switches, file-system counts and value-word rule of the two families.
#include "mtk/MtkSpareArea.h"
#include "support/MtkFormats.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using namespace mtk_format;
using Bytes = std::vector<u8>;

Bytes Filled(std::size_t n, u8 value) { return Bytes(n, value); }
Bytes OneBit(std::size_t n)
{
    Bytes b(n, 0);
    b[0] = 1;
    return b;
}
Bytes Random(std::size_t n, u32 seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (u8& v : b) {
        v = static_cast<u8>(rng());
    }
    return b;
}

Bytes Code(int which, const Bytes& data)
{
    Bytes out(which == 0 ? 4 : which == 1 ? 3 : 2);
    if (which == 0) {
        MtkSpare::GetECCVal(data.data(), out.data());
    } else if (which == 1) {
        MtkSpare::make_ecc_256_ECC2(out.data(), data.data());
    } else {
        MtkSpare::make_ecc_8_ECC2(out.data(), data.data());
    }
    return out;
}

TEST(MtkPageCodes, WorkedVectors)
{
    const struct {
        const char* name;
        int code;  // 0 layout-1 sector, 1 layout-2 half sector, 2 layout-2 spare
        Bytes data;
        Bytes expected;
    } cases[] = {
        {"512 zeros", 0, Filled(512, 0), {0x00, 0x00, 0x00, 0x00}},
        {"512 x FF", 0, Filled(512, 0xFF), {0x00, 0x00, 0x00, 0x00}},
        {"bit 0 of byte 0", 0, OneBit(512), {0xFF, 0x0F, 0x00, 0x00}},
        {"256 zeros", 1, Filled(256, 0), {0x7F, 0xF7, 0xFF}},
        {"8 zeros", 2, Filled(8, 0), {0x7F, 0x7F}},
        {"8 x FF", 2, Filled(8, 0xFF), {0x7F, 0x7F}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Code(c.code, c.data), c.expected) << c.name;
    }
}

TEST(MtkPageCodes, RandomDataAgainstTheParityTables)
{
    for (u32 seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        const Bytes sector = Random(512, seed);
        const std::array<u8, 4> l1 = SectorEcc(sector.data());
        EXPECT_EQ(Code(0, sector), Bytes(l1.begin(), l1.end()));
        const Bytes half(sector.begin(), sector.begin() + 256);
        const std::array<u8, 3> l2 = HalfSectorEcc(half.data());
        EXPECT_EQ(Code(1, half), Bytes(l2.begin(), l2.end()));
        const Bytes eight(sector.begin(), sector.begin() + 8);
        const std::array<u8, 2> sp = SpareEcc(eight.data());
        EXPECT_EQ(Code(2, eight), Bytes(sp.begin(), sp.end()));
    }
}

// A page of `main` bytes (zero but bit 0 of byte 0, or random) and a spare of 0xFF (or random).
Bytes Page(u32 main, u32 spare, bool random)
{
    Bytes page = random ? Random(main + spare, main) : Bytes(main + spare, 0xFF);
    if (!random) {
        std::fill(page.begin(), page.begin() + main, 0);
        page[0] = 1;
    }
    return page;
}

Bytes Spare(const Bytes& page, u32 main) { return Bytes(page.begin() + main, page.end()); }

TEST(MtkSpareLayouts, EveryPlacementAgainstItsDefinition)
{
    const struct {
        const char* name;
        MtkSpare::Rules rules;
        SparePlace place;
    } families[] = {
        // 16-bit, 1024 words: not 2048 words, small placement for the File Trans schemes.
        {"File Trans 16-bit 2048 bytes", MtkSpare::MtkRules(1024, 2048, 64), {2048, 64, false, 2}},
        {"File Trans 8-bit 2048", MtkSpare::MtkRules(2048, 2048, 64), {2048, 64, true, 2}},
        {"File Trans 16-bit 2048 words", MtkSpare::MtkRules(2048, 4096, 128), {4096, 128, true, 2}},
        {"File Trans small page", MtkSpare::MtkRules(512, 512, 16), {512, 16, false, 2}},
        {"File Trans 8-bit 4096", MtkSpare::MtkRules(4096, 4096, 224), {4096, 224, false, 2}},
        // The WCT family switches on bytes: the 16-bit 2048-byte page is large.
        {"WCT 16-bit 2048 bytes", MtkSpare::WctRules(2048, 64, 0x400), {2048, 64, true, 4}},
        {"WCT FMD 5", MtkSpare::WctRules(2048, 64, 0x500), {2048, 64, true, 4, false}},
        {"WCT small page FMD 5", MtkSpare::WctRules(512, 16, 0x500), {512, 16, false, 4, false}},
    };
    for (const auto& f : families) {
        for (bool random : {false, true}) {
            for (bool fs : {false, true}) {
                for (MtkSpare::Layout layout : {MtkSpare::Layout::One, MtkSpare::Layout::Two}) {
                    SCOPED_TRACE(std::string(f.name) + (random ? " random" : " one bit") + (fs ? " fs" : " control") +
                                 (layout == MtkSpare::Layout::Two ? " layout 2" : " layout 1"));
                    ASSERT_TRUE(MtkSpare::Fits(f.rules));
                    Bytes page = Page(f.place.mainBytes, f.place.spareBytes, random);
                    Bytes expected = page;
                    MtkSpare::Finish(f.rules, layout, page.data(), fs, 0x12345678);
                    if (layout == MtkSpare::Layout::One) {
                        Layout1(expected, f.place, fs, 0x12345678);
                    } else {
                        Layout2(expected, f.place, fs);
                    }
                    EXPECT_EQ(page, expected);
                }
            }
        }
    }
}

TEST(MtkSpareLayouts, WorkedPlacements)
{
    const Bytes ff4(4, 0xFF);
    // A large control page, main zero but bit 0 of byte 0, spare 0xFF.
    Bytes page = Page(2048, 64, false);
    MtkSpare::SetSpareAreaValues(MtkSpare::MtkRules(2048, 2048, 64), page.data(), page.data() + 2048, false, 0);
    Bytes expected(64, 0xFF);
    std::fill(expected.begin() + 44, expected.begin() + 60, 0);
    expected[44] = 0xFF;
    expected[45] = 0x0F;
    expected[62] = 0xE8;
    expected[63] = 0x0F;
    EXPECT_EQ(Spare(page, 2048), expected);

    // A large File Trans file-system page: the first two sectors only, and the value word.
    page = Page(2048, 64, false);
    MtkSpare::SetSpareAreaValues(MtkSpare::MtkRules(2048, 2048, 64), page.data(), page.data() + 2048, true, 0x0D);
    expected.assign(64, 0xFF);
    const Bytes value = {0x0D, 0x00, 0x00, 0x00};
    std::copy(value.begin(), value.end(), expected.begin() + 4);
    const Bytes oneBit = {0xFF, 0x0F, 0x00, 0x00};
    std::copy(oneBit.begin(), oneBit.end(), expected.begin() + 8);
    std::fill(expected.begin() + 24, expected.begin() + 28, 0);
    EXPECT_EQ(Spare(page, 2048), expected);

    // A small control page: code at 8 to 11, and the sum over it at the last two bytes.
    page = Page(2048, 64, false);
    MtkSpare::SetSpareAreaValues(MtkSpare::MtkRules(1024, 2048, 64), page.data(), page.data() + 2048, false, 0);
    expected.assign(64, 0xFF);
    std::copy(oneBit.begin(), oneBit.end(), expected.begin() + 8);
    // 29 halfwords FFFF, 0FFF and 0000: 29 x FFFF + 0FFF = 0x1D0FE2 -> 0FE2.
    expected[62] = 0xE2;
    expected[63] = 0x0F;
    EXPECT_EQ(Spare(page, 2048), expected);

    // WCT, large, layout 2, main zero: the three-byte codes of every half; on file-system pages
    // the code of eight 0xFF bytes behind each group.
    for (bool fs : {false, true}) {
        page.assign(2048 + 64, 0xFF);
        std::fill(page.begin(), page.begin() + 2048, 0);
        MtkSpare::SetSpareAreaValues_Ver2(MtkSpare::WctRules(2048, 64, 0), page.data(), page.data() + 2048, fs);
        expected.assign(64, 0xFF);
        for (u32 group : {8u, 24u, 40u, 56u}) {
            const Bytes codes = {0x7F, 0xF7, 0xFF, 0x7F, 0xF7, 0xFF};
            std::copy(codes.begin(), codes.end(), expected.begin() + group);
            if (fs) {
                expected[group + 6] = 0x7F;
                expected[group + 7] = 0x7F;
            }
        }
        EXPECT_EQ(Spare(page, 2048), expected) << fs;
    }

    // FDM 4.5, large, layout 2: a file-system page codes two sectors, a control page four.
    for (bool fs : {true, false}) {
        page.assign(2048 + 64, 0xFF);
        std::fill(page.begin(), page.begin() + 2048, 0);
        MtkSpare::SetSpareAreaValues_Ver2(MtkSpare::MtkRules(2048, 2048, 64), page.data(), page.data() + 2048, fs);
        const Bytes spare = Spare(page, 2048);
        EXPECT_EQ(Bytes(spare.begin() + 40, spare.begin() + 44), fs ? ff4 : Bytes({0x7F, 0xF7, 0xFF, 0x7F}));
        EXPECT_EQ(spare[24], 0x7F);
    }
}

TEST(MtkSpareLayouts, PagesTooSmallForThePlacementDoNotFit)
{
    EXPECT_FALSE(MtkSpare::Fits(MtkSpare::MtkRules(2048, 2048, 32)));
    EXPECT_FALSE(MtkSpare::Fits(MtkSpare::MtkRules(256, 256, 8)));
    EXPECT_FALSE(MtkSpare::Fits(MtkSpare::WctRules(2048, 48, 0)));
    EXPECT_TRUE(MtkSpare::Fits(MtkSpare::MtkRules(256, 512, 16)));
}

} // namespace
