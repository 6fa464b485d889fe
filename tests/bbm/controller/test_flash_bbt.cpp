// The flash bad-block table pages' pieces: the bitmap and its masks, the signatures, the
// controller's sector layout both ways, the 4 x (512 + 8) + 32 layout both ways, the read-back
// copy of a page, and the mixed-style table page built and read back, against the formats'
// definitions.
#include "controller/FlashBbtPage.h"
#include "support/NfcBbtFormats.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

namespace fmt = nfc_bbt_format;
using Bytes = std::vector<u8>;

// Fills a buffer with a pattern that shows up misplaced bytes. The step of 7 repeats only after
// 256 bytes, and k >> 8 then shifts the next run by one: offsets 0, 256 and 512 hold 0, 1 and 2,
// so swapped 512-byte sectors do not compare equal.
Bytes Counting(std::size_t n)
{
    Bytes b(n);
    for (std::size_t k = 0; k < n; ++k) {
        b[k] = static_cast<u8>(k * 7 + (k >> 8));
    }
    return b;
}

// The set yields the blocks in ascending order and without duplicates, so the lists used here are
// sorted; the second member of each entry is zero.
std::vector<BadBlockMgr::BadBlkTable> ListOf(const std::set<u32>& bad)
{
    std::vector<BadBlockMgr::BadBlkTable> list;
    for (u32 b : bad) {
        list.push_back({b, 0});
    }
    return list;
}

TEST(FlashBbtBitmap, EntriesMasksAndCodes)
{
    // Two bits per block, four blocks to a byte, lowest block in the lowest bits. Mask n clears
    // bits 2n and 2n + 1, so 0xFC marks position 0 and 0x3F position 3.
    EXPECT_EQ(Bytes(FlashBbt::m_saBBMark, FlashBbt::m_saBBMark + 4), (Bytes{0xFC, 0xF3, 0xCF, 0x3F}));
    struct Case {
        std::set<u32> bad;
        std::size_t byte;
        u8 value;
    };
    // Block b lies in byte b / 4 at position b % 4. Blocks 4, 5 and 7 share byte 1 at positions 0,
    // 1 and 3: clearing these pairs leaves 0x30, the untouched entry of block 6. Block 2047 takes
    // the last pair of the 512-byte bitmap.
    for (const Case& c : {Case{{0}, 0, 0xFC}, {{7}, 1, 0x3F}, {{6}, 1, 0xCF}, {{4, 5, 7}, 1, 0x30}, {{2047}, 511, 0x3F}}) {
        Bytes page(512, 0xFF);
        const auto list = ListOf(c.bad);
        FlashBbt::ListedClear(page.data(), list.data(), static_cast<u32>(list.size()), FlashBbt::LinearPlace);
        Bytes expected(512, 0xFF);
        fmt::BitmapInto(expected, c.bad, fmt::Linear);
        EXPECT_EQ(page, expected);
        EXPECT_EQ(page[c.byte], c.value) << "first bad block " << *c.bad.begin();
    }
    // Read back, only 11 is good: 00 (factory), 01 and 10 (worn) are bad.
    for (u32 code = 0; code < 4; ++code) {
        // Clears bits 4 and 5 and puts the code there; the neighbours stay 11, which the check of
        // position 1 relies on.
        const u8 byte = static_cast<u8>((0xFF & ~(3u << 4)) | code << 4);  // position 2
        EXPECT_EQ(FlashBbt::EntryBad(byte, 2), code != 3) << "code " << code;
        EXPECT_FALSE(FlashBbt::EntryBad(byte, 1));
    }
    std::vector<u32> visited;
    Bytes table(8, 0xFF);
    table[1] = 0x9C;  // blocks 4 (00), 5 (11), 6 (01), 7 (10)
    table[7] = 0x00;  // blocks 28 to 31, past a device of 30 blocks from 30 on
    FlashBbt::BadEntriesVisit(table.data(), 8, 30, FlashBbt::LinearPlace, [&](u32 b) { visited.push_back(b); });
    // Byte 7 starts at block 28, below 30, and its four entries are all visited. A visitor must
    // therefore cope with block numbers past the device, here 30 and 31.
    EXPECT_EQ(visited, (std::vector<u32>{4, 6, 7, 28, 29, 30, 31}));
}

TEST(FlashBbtBitmap, Signatures)
{
    u8 at[4];
    FlashBbt::SignatureWrite(at, FlashBbt::TABLE_MAIN);
    EXPECT_EQ(Bytes(at, at + 4), (Bytes{0x42, 0x62, 0x74, 0x30}));
    EXPECT_TRUE(FlashBbt::IsSignature(at, FlashBbt::TABLE_MAIN));
    FlashBbt::SignatureWrite(at, FlashBbt::TABLE_MIRROR);
    EXPECT_EQ(Bytes(at, at + 4), (Bytes{0x31, 0x74, 0x62, 0x42}));
    EXPECT_TRUE(FlashBbt::IsAnySignature(at));
    // One wrong byte is enough to match neither the main nor the mirror signature.
    at[3] = 0x43;
    EXPECT_FALSE(FlashBbt::IsAnySignature(at));
}

TEST(FlashBbtLayouts, SectorLayoutBothWays)
{
    struct Shape {
        u32 main;
        u32 spare;
    };
    // The sector layout puts 16 spare bytes after each 512 main bytes. 4096 + 224 leaves 96 spare
    // bytes beyond its eight groups, 2048 + 64 and 4096 + 128 leave none, and 512 + 16 is a single
    // sector.
    for (const Shape s : {Shape{2048, 64}, Shape{4096, 224}, Shape{512, 16}, Shape{4096, 128}}) {
        SCOPED_TRACE(std::to_string(s.main) + " + " + std::to_string(s.spare));
        ASSERT_TRUE(FlashBbt::NfcSectorLayoutFits(s.main, s.spare));
        const Bytes linear = Counting(s.main + s.spare);
        Bytes page = linear;
        FlashBbt::NfcLinearToSector(page.data(), s.main, s.spare);
        EXPECT_EQ(page, fmt::ToSectorLayout(linear, s.main));
        FlashBbt::NfcSectorToLinear(page.data(), s.main, s.spare);
        EXPECT_EQ(page, linear);
    }
    // A sector with its spare group takes 528 bytes: main byte 2047 is byte 511 of sector 3, at 3
    // * 528 + 511 = 2095. Spare byte 16 opens group 1, at 528 + 512 = 1040.
    EXPECT_EQ(FlashBbt::NfcSectorMainByte(512), 528u);
    EXPECT_EQ(FlashBbt::NfcSectorMainByte(2047), 2095u);
    EXPECT_EQ(FlashBbt::NfcSectorSpareByte(16), 1040u);
    EXPECT_FALSE(FlashBbt::NfcSectorLayoutFits(2048, 32)) << "a group of 16 spare bytes for each sector";
    // A main area that is not a multiple of 512 has no sector layout.
    EXPECT_FALSE(FlashBbt::NfcSectorLayoutFits(1000, 64));
}

TEST(FlashBbtLayouts, BchPageLayoutBothWays)
{
    const Bytes logic = Counting(2112);
    Bytes physical(2112, 0);
    FlashBbt::LogicToPhysicalPage(logic.data(), physical.data());
    Bytes expected;
    // Builds the expected page by hand: four runs of 512 main and 8 spare bytes, 2080 in all, then
    // the last 32 spare bytes. Logical spare byte 56 is number 24 of that tail, hence 2080 + 24 =
    // 2104.
    for (std::size_t s = 0; s < 4; ++s) {
        expected.insert(expected.end(), logic.begin() + 512 * s, logic.begin() + 512 * (s + 1));
        expected.insert(expected.end(), logic.begin() + 2048 + 8 * s, logic.begin() + 2048 + 8 * (s + 1));
    }
    expected.insert(expected.end(), logic.begin() + 2048 + 32, logic.end());
    EXPECT_EQ(physical, expected);
    // The signature at logical spare byte 56 lies at physical byte 2104.
    EXPECT_EQ(physical[2104], logic[2048 + 56]);
    Bytes back(2112, 0);
    FlashBbt::PhysicalToLogicPage(physical.data(), back.data());
    EXPECT_EQ(back, logic);
}

TEST(FlashBbtLayouts, ReadBackCopyOfThePage)
{
    const Bytes page = Counting(2112);
    // The same page must come back whether the device words are one byte or two.
    for (u32 wordSize : {1u, 2u}) {
        const std::vector<u16> words = fmt::EngineWords(page, wordSize);
        Bytes copy(page.size(), 0);
        FlashBbt::TableWordsToPage(words.data(), static_cast<u32>(words.size()), wordSize, copy.data());
        EXPECT_EQ(copy, page) << "word size " << wordSize;
    }
}

struct MixedCase {
    const char* name;
    u32 devBlocks;
    u32 mainBytes;
    u32 pageBytes;
    u32 p;  // table page index
    bool mirror;
    std::set<u32> bad;
};

class MixedStylePage : public ::testing::TestWithParam<MixedCase> {};

// Builds over a patterned image, so a byte changed outside the defined fields fails the
// comparison, then decodes the result into a clear block array.
TEST_P(MixedStylePage, BuiltAsDefinedAndReadBack)
{
    const MixedCase& c = GetParam();
    const FlashBbt::MixedStyleGeometry geometry{c.devBlocks, c.mainBytes, c.pageBytes};
    const TablePageRs code(BinaryGaloisField::OfDegree(TablePageRs::FIELD_DEGREE));
    const Bytes image = Counting(c.pageBytes);
    Bytes page = image;
    const auto list = ListOf(c.bad);
    FlashBbt::MixedStyleTableBuild(page.data(), geometry, c.p, c.mirror ? FlashBbt::TABLE_MIRROR : FlashBbt::TABLE_MAIN,
                                   list.data(), static_cast<u32>(list.size()), code);
    EXPECT_EQ(page, fmt::MixedStyleTablePage(image, c.devBlocks, c.mainBytes, 1, c.p, c.mirror, c.bad));

    std::vector<u8> info(c.devBlocks, 0);
    EXPECT_EQ(FlashBbt::MixedStyleTableDecode(page.data(), geometry, c.p, code, 0x4, info.data()), FlashBbt::MIXED_READ_OK);
    // A table page describes 4 * mainBytes blocks. With 2048 main bytes, page 1 covers 8192 to
    // 16383, so bad block 5 must not be reported from it.
    const u64 first = u64{4} * c.mainBytes * c.p;
    for (u32 b = 0; b < c.devBlocks; ++b) {
        const bool onPage = b >= first && b < first + 4 * c.mainBytes;
        EXPECT_EQ(info[b], onPage && c.bad.count(b) ? 0x4 : 0) << "block " << b;
    }
}

// The block numbers sit on edges: a sector's 512 table bytes describe 2048 blocks, so 2048 is the
// first entry of sector 1 and 8191 the last of sector 3. Of 20000 blocks, a 4096-byte table page
// reaches 16383.
INSTANTIATE_TEST_SUITE_P(
    Pages, MixedStylePage,
    ::testing::Values(MixedCase{"no bad block", 8192, 2048, 2112, 0, false, {}},
                      MixedCase{"blocks 0, 7, 2048, 8191", 8192, 2048, 2112, 0, false, {0, 7, 2048, 8191}},
                      MixedCase{"mirror, small device", 100, 2048, 2112, 0, true, {3, 99}},
                      MixedCase{"second table page", 16384, 2048, 2112, 1, false, {5, 8192, 8193, 16383}},
                      MixedCase{"4096 + 224", 20000, 4096, 4320, 0, false, {1, 6000, 16383}}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names. The cast matters
        // because isalnum is undefined for negative char values.
        std::string name = info.param.name;
        for (char& ch : name) {
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        }
        return name;
    });

TEST(MixedStylePageSectors, TheFieldsOfAnErasedTable)
{
    const FlashBbt::MixedStyleGeometry geometry{8192, 2048, 2112};
    const TablePageRs code(BinaryGaloisField::OfDegree(TablePageRs::FIELD_DEGREE));
    Bytes page(2112, 0xFF);
    FlashBbt::MixedStyleTableBuild(page.data(), geometry, 0, FlashBbt::TABLE_MAIN, nullptr, 0, code);
    const Bytes parity = {0x3F, 0x27, 0x56, 0xF5, 0x29, 0xD8, 0x61, 0xD9, 0x9D, 0x14};
    // Spare group bytes 2 to 5 hold the signature and 6 to 15 the parity. Sector 1 has the same
    // parity as the others although its group starts with the version, so the code does not cover
    // that byte.
    for (u32 s = 0; s < 4; ++s) {
        const std::size_t group = 528 * s + 512;
        EXPECT_EQ(Bytes(page.begin() + group + 2, page.begin() + group + 6), (Bytes{'B', 'b', 't', '0'})) << s;
        EXPECT_EQ(Bytes(page.begin() + group + 6, page.begin() + group + 16), parity) << s;
    }
    EXPECT_EQ(page[1040], 0x01) << "the version at spare group 1 byte 0";
    // A small device: only the sectors within it carry the signature.
    const FlashBbt::MixedStyleGeometry small{3000, 2048, 2112};
    // The 0xAA fill makes untouched bytes recognisable. Sector 1 describes blocks 2048 to 4095 and
    // so is still needed for 3000 blocks; sector 2 would start at block 4096.
    Bytes smallPage(2112, 0xAA);
    FlashBbt::MixedStyleTableBuild(smallPage.data(), small, 0, FlashBbt::TABLE_MIRROR, nullptr, 0, code);
    EXPECT_TRUE(FlashBbt::IsSignature(&smallPage[528 + 514], FlashBbt::TABLE_MIRROR));
    EXPECT_EQ(smallPage[2 * 528 + 514], 0xAA) << "sector 2 starts past the device";
    EXPECT_EQ(smallPage[512], 0xAA) << "other spare bytes stay";
}

// Block 10 is described by sector 0 and block 3000 by sector 1, so damage to sector 1 shows what a
// failed decode leaves behind: the entries of the sectors before it. A caller must not take a
// filled array for a complete one.
TEST(MixedStylePageSectors, ReadBackStopsAtTheFirstBadSector)
{
    const FlashBbt::MixedStyleGeometry geometry{4096, 2048, 2112};
    const TablePageRs code(BinaryGaloisField::OfDegree(TablePageRs::FIELD_DEGREE));
    const std::set<u32> bad = {10, 3000};
    const auto list = ListOf(bad);
    Bytes good(2112, 0xFF);
    FlashBbt::MixedStyleTableBuild(good.data(), geometry, 0, FlashBbt::TABLE_MIRROR, list.data(), 2, code);

    Bytes eccBroken = good;
    // A single flipped parity bit is reported as an error, not corrected.
    eccBroken[528 + 512 + 6] ^= 0x01;  // sector 1's code
    std::vector<u8> info(4096, 0);
    EXPECT_EQ(FlashBbt::MixedStyleTableDecode(eccBroken.data(), geometry, 0, code, 1, info.data()), FlashBbt::MIXED_READ_ECC);
    EXPECT_EQ(info[10], 1) << "sector 0's entries stay";
    EXPECT_EQ(info[3000], 0);

    Bytes unsigned1 = good;
    unsigned1[528 + 512 + 2] = 0xFF;
    // Cleared so that marks from the previous decode cannot pass for results of this one.
    std::fill(info.begin(), info.end(), 0);
    EXPECT_EQ(FlashBbt::MixedStyleTableDecode(unsigned1.data(), geometry, 0, code, 1, info.data()),
              FlashBbt::MIXED_READ_SIGNATURE);
    // Worn entries (01, 10) read as bad.
    Bytes worn = good;
    worn[0] = 0xFF & ~0x01;  // block 0: 10
    worn[0] = static_cast<u8>(worn[0] & ~0x08);  // block 1: 01
    u8 parity[10];
    // The parity must follow the changed entries, or the decode would end with the ECC result. It
    // goes to byte 518, which is 512 + 6, in sector 0's spare group.
    code.Encode(worn.data(), parity);
    std::copy(parity, parity + 10, worn.begin() + 518);
    std::fill(info.begin(), info.end(), 0);
    EXPECT_EQ(FlashBbt::MixedStyleTableDecode(worn.data(), geometry, 0, code, 2, info.data()), FlashBbt::MIXED_READ_OK);
    EXPECT_EQ(info[0], 2);
    EXPECT_EQ(info[1], 2);
    EXPECT_EQ(info[2], 0);
}

} // namespace
