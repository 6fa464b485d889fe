// "Skip HCC EFFS" (166): the list page on the last page of image block 0, per socket.
#include "support/SchemeFixture.h"
#include "support/SchemeFormats.h"

#include <array>
#include <string>
#include <vector>

namespace {

constexpr u32 kHccEffs = 166;

using SkipHccEffsTest = SchemeFixture;

using namespace scheme_format;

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
            EXPECT_EQ(DutPage(data, dut), EffsListPage(2112, lists[dut])) << "DUT " << dut;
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
    EXPECT_EQ(DutPage(PageDataGet(0, 63), 2), EffsListPage(2112, {10, 20}));
    ClearBadBlocks();
    BadBlocks(2, {30});
    BadBlocks(3, {40});
    ASSERT_FALSE(PowerUp());
    const PageData data = PageDataGet(0, 63);
    EXPECT_EQ(DutPage(data, 2), EffsListPage(2112, {30}));
    EXPECT_EQ(DutPage(data, 3), EffsListPage(2112, {40}));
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
