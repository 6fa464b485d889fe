// "Skip BBT" (247): image block 0 replaced on each socket by its translation table.
#include "support/SchemeFixture.h"
#include "support/SchemeFormats.h"

#include <set>
#include <vector>

namespace {

constexpr u32 kSkipBbt = 247;
const char* const kEndBlockOption = "Special partition end block";

using SkipBbtTest = SchemeFixture;

using namespace scheme_format;

TEST_F(SkipBbtTest, TablePagesPerSocket)
{
    const std::vector<std::set<u32>> bad = {{}, {3, 4, 1500}, {1, 2047, 7000, 8191}, {}};
    for (int dut = 0; dut < 4; ++dut) {
        for (u32 b : bad[dut]) {
            BadBlocks(dut, {b});
        }
    }
    Build(kSkipBbt);
    ASSERT_FALSE(PowerUp());
    // N = 8032 entries, 1024 per page: pages 0-6 full, page 7 carries 7168 to 8031 - L.
    for (u32 page : {0u, 1u, 6u, 7u, 8u, 63u}) {
        const PageData data = PageDataGet(0, page);
        ASSERT_EQ(data.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        for (int dut = 0; dut < 4; ++dut) {
            EXPECT_EQ(DutPage(data, dut), BbtTablePage(2112, 2048, 8032, page, bad[dut]))
                << "DUT " << dut << " page " << page;
        }
    }
    // Hand-worked entries: DUT 1 logical 3 -> 5, logical 1498 -> 1500 is bad -> 1501.
    const std::vector<u8> page0 = DutPage(PageDataGet(0, 0), 1);
    EXPECT_EQ(page0[6], 0x00);
    EXPECT_EQ(page0[7], 0x05);
    const std::vector<u8> page1 = DutPage(PageDataGet(0, 1), 1);
    EXPECT_EQ(page1[2 * (1498 - 1024)], 0x05);
    EXPECT_EQ(page1[2 * (1498 - 1024) + 1], 0xDD);
    // Page 7 of DUT 2 (L = 4) ends with logical 8027.
    const std::vector<u8> page7 = DutPage(PageDataGet(0, 7), 2);
    EXPECT_NE(page7[2 * (8027 - 7168)], 0xFF);
    EXPECT_EQ(page7[2 * (8028 - 7168)], 0xFF);
}

TEST_F(SkipBbtTest, OtherBlocksAreTheImageSkipped)
{
    BadBlocks(1, {3});
    Build(kSkipBbt);
    ASSERT_FALSE(PowerUp());
    EXPECT_EQ(Translate(0), (std::array<u32, 4>{0, 0, 0, 0}));
    EXPECT_EQ(Translate(3), (std::array<u32, 4>{3, 4, 3, 3}));
    ImageWindow(1, 1);
    const PageData data = PageDataGet(1, 9);
    EXPECT_EQ(data.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(DutPage(data, 1), ImagePage(1, 9));
    EXPECT_EQ(ExpectRaise([&] { PageDataGet(0, 64); }).code, 40u);
}

TEST_F(SkipBbtTest, EndBlockSwitchesTheTailOutOfProgramming)
{
    Option(kEndBlockOption, 4000);
    sim.host.BlockOpMapSet(1, 0, false);
    Build(kSkipBbt);
    EXPECT_TRUE(sim.host.BlockOpMapGet(1, 0));
    EXPECT_TRUE(sim.host.BlockOpMapGet(1, 3999));
    EXPECT_FALSE(sim.host.BlockOpMapGet(1, 4000));
    EXPECT_FALSE(sim.host.BlockOpMapGet(1, 8191));
    EXPECT_TRUE(sim.host.BlockOpMapGet(0, 4000)) << "erase is not touched";
    EXPECT_EQ(sim.host.BlockOpMapCommits(), 1u);
}

// A socket with at least as many bad blocks as the last page's entries gets a blank last page.
TEST_F(SkipBbtTest, LastPageBlankWhenTheBadBlocksReachItsEntries)
{
    geometry.devBlocks = 30;
    geometry.imgBlocks = 30;
    geometry.blkBadMax = 10;  // N = 20
    geometry.pagesPerBlk = 8;
    geometry.mainWords = 6;  // 12 main bytes: E = 6, G = 3, R = 2
    geometry.spareWords = 2;
    BadBlocks(1, {5, 9});  // L = R
    BadBlocks(2, {7});     // L < R
    Build(kSkipBbt);
    ASSERT_FALSE(PowerUp());
    const std::set<u32> bad[] = {{}, {5, 9}, {7}, {}};
    for (u32 page = 0; page < 8; ++page) {
        const PageData data = PageDataGet(0, page);
        for (int dut = 0; dut < 4; ++dut) {
            EXPECT_EQ(DutPage(data, dut), BbtTablePage(16, 12, 20, page, bad[dut]))
                << "DUT " << dut << " page " << page;
        }
    }
    // Page 3 of DUT 2: logical 18 -> 19, then blank.
    const std::vector<u8> page3 = DutPage(PageDataGet(0, 3), 2);
    EXPECT_EQ(std::vector<u8>(page3.begin(), page3.begin() + 4), (std::vector<u8>{0x00, 0x13, 0xFF, 0xFF}));
}

} // namespace
