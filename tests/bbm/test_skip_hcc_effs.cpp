// "Skip HCC EFFS" (166): the list page on the last page of image block 0, per socket.
#include "support/SchemeFixture.h"

#include <array>
#include <string>
#include <vector>

namespace {

constexpr u32 kHccEffs = 166;

using SkipHccEffsTest = SchemeFixture;

// The CRC as defined (LSB first, polynomial 0x84088000, seed 1, no final inversion), here in
// its byte-table form.
u32 ReferenceCrc(const std::vector<u8>& bytes, std::size_t from, std::size_t to)
{
    std::array<u32, 256> table{};
    for (u32 i = 0; i < 256; ++i) {
        u32 r = i;
        for (int k = 0; k < 8; ++k) {
            r = (r & 1) ? (r >> 1) ^ 0x84088000u : r >> 1;
        }
        table[i] = r;
    }
    u32 r = 1;
    for (std::size_t k = from; k < to; ++k) {
        r = (r >> 8) ^ table[(r ^ bytes[k]) & 0xFF];
    }
    return r;
}

// The spare check as defined, walked byte by byte: bit j of byte i is bit k = 8i + j of the
// little-endian word stream.
u32 ReferenceSpareCheck(const std::vector<u8>& bytes, std::size_t length)
{
    u32 check = 0;
    for (std::size_t i = 0; i < length; ++i) {
        for (u32 j = 0; j < 8; ++j) {
            if ((bytes[i] >> j) & 1) {
                check ^= static_cast<u32>(0xFFFFull * (8 * i + j + 1));
            }
        }
    }
    return check;
}

void PutLE(std::vector<u8>& bytes, std::size_t at, u32 value, int width)
{
    for (int k = 0; k < width; ++k) {
        bytes[at + k] = static_cast<u8>(value >> (8 * k));
    }
}

std::vector<u8> ExpectedListPage(u32 pageBytes, const std::vector<u32>& blocks)
{
    std::vector<u8> page(pageBytes, 0xFF);
    const std::vector<u8> magic = {0x42, 0x23, 0x1A, 0xBB};
    std::copy(magic.begin(), magic.end(), page.begin());
    PutLE(page, 8, static_cast<u32>(blocks.size()), 2);
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        PutLE(page, 10 + 2 * k, blocks[k], 2);
    }
    PutLE(page, 4, ReferenceCrc(page, 8, 2048), 4);
    PutLE(page, 2052, ReferenceSpareCheck(page, 2048), 4);
    const std::vector<u8> spareMagic = {0x53, 0x74, 0x98, 0x78};
    std::copy(spareMagic.begin(), spareMagic.end(), page.begin() + 2056);
    return page;
}

TEST_F(SkipHccEffsTest, ListPagePerSocketOnBothBusWidths)
{
    const std::vector<std::vector<u32>> lists = {{}, {3, 500}, {7, 100, 8191}, {1}};
    for (u8 width : {16, 8}) {
        SCOPED_TRACE(static_cast<int>(width));
        geometry.devWidth = width;
        geometry.mainWords = 2048 * 8 / width;
        geometry.spareWords = 64 * 8 / width;
        for (int dut = 0; dut < 4; ++dut) {
            for (u32 b : lists[dut]) {
                BadBlocks(dut, {b});
            }
        }
        Build(kHccEffs);
        ASSERT_FALSE(PowerUp());
        const PageData data = PageDataGet(0, 63);
        ASSERT_EQ(data.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        for (int dut = 0; dut < 4; ++dut) {
            EXPECT_EQ(DutPage(data, dut), ExpectedListPage(2112, lists[dut])) << "DUT " << dut;
        }
        Destroy();
        ClearBadBlocks();
    }
}

TEST_F(SkipHccEffsTest, NoBadBlocks)
{
    Build(kHccEffs);
    ASSERT_FALSE(PowerUp());
    const std::vector<u8> page = DutPage(PageDataGet(0, 63), 1);
    EXPECT_EQ(page[8], 0x00);
    EXPECT_EQ(page[9], 0x00);
    EXPECT_EQ(std::vector<u8>(page.begin() + 10, page.begin() + 2052), std::vector<u8>(2042, 0xFF));
}

TEST_F(SkipHccEffsTest, OnlyTheLastPageOfBlock0IsReplaced)
{
    BadBlocks(0, {1, 2});
    Build(kHccEffs);
    ASSERT_FALSE(PowerUp());
    EXPECT_EQ(Translate(0), (std::array<u32, 4>{0, 0, 0, 0}));
    EXPECT_EQ(Translate(1), (std::array<u32, 4>{3, 1, 1, 1}));
    ImageWindow(0, 2);
    for (auto [block, page] : {std::pair{0u, 62u}, {0u, 0u}, {1u, 63u}}) {
        const PageData data = PageDataGet(block, page);
        EXPECT_EQ(data.mode, BadBlockMgr::DATA_MODE_GANG);
        EXPECT_EQ(DutPage(data, 0), ImagePage(block, page));
    }
}

TEST_F(SkipHccEffsTest, EveryPowerUpRebuildsTheLists)
{
    BadBlocks(2, {10, 20});
    Build(kHccEffs);
    ASSERT_FALSE(PowerUp());
    EXPECT_EQ(DutPage(PageDataGet(0, 63), 2), ExpectedListPage(2112, {10, 20}));
    ClearBadBlocks();
    BadBlocks(2, {30});
    BadBlocks(3, {40});
    ASSERT_FALSE(PowerUp());
    const PageData data = PageDataGet(0, 63);
    EXPECT_EQ(DutPage(data, 2), ExpectedListPage(2112, {30}));
    EXPECT_EQ(DutPage(data, 3), ExpectedListPage(2112, {40}));
}

TEST_F(SkipHccEffsTest, GeometriesTheLayoutDoesNotFitAreRefusedAtConstruction)
{
    const Geometry bad[] = {
        {8192, 8192, 64, 160, 512, 16, 16},    // 1024-byte main area
        {8192, 8192, 64, 160, 4096, 128, 8},   // 4096-byte main area
        {8192, 8192, 64, 160, 1024, 4, 16},    // spare too short for the check words
        {8192, 8192, 64, 1020, 1024, 32, 16},  // more entries than the main area holds
    };
    for (const Geometry& g : bad) {
        geometry = g;
        HostException e = ExpectRaise([&] { Build(kHccEffs); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, "Device geometry does not fit the EFFS list page");
        EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0u);
        scheme = nullptr;
    }
}

} // namespace
