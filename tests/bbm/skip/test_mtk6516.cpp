// "MTK Android Nand Writer 6516" (238): the re-mark block on the last device block, its marker
// pages and its per-socket bad-block list.
#include "support/SchemeFixture.h"
#include "support/SchemeFormats.h"

#include <string>
#include <vector>

namespace {

constexpr u32 kMtk6516 = 238;
const char* const kMarkPositionOption = "BB: mark position";

using Mtk6516Test = SchemeFixture;

using namespace scheme_format;

TEST_F(Mtk6516Test, RemarkBlockOnTheLastDeviceBlock)
{
    BadBlocks(1, {5, 300, 8000});
    BadBlocks(2, {8191});
    Build(kMtk6516);
    EXPECT_EQ(scheme->NumBlocksProgGet(), 8033u);
    EXPECT_EQ(scheme->NumBlocksReadGet(), 8033u);
    EXPECT_TRUE(scheme->NeedBBMStyleErase());
    ASSERT_FALSE(PowerUp());
    EXPECT_EQ(Translate(8032), (std::array<u32, 4>{8191, 8191, 8191, 8191}));
    EXPECT_EQ(Translate(4000), (std::array<u32, 4>{4000, 4002, 4000, 4000}));
    EXPECT_EQ(Translate(8031), (std::array<u32, 4>{8031, 8034, 8031, 8031}));
}

TEST_F(Mtk6516Test, RemarkPagesOnBothBusWidths)
{
    const struct {
        u8 width;
        u32 mainWords, spareWords;
        bool present;
        u32 option, position;
    } cases[] = {
        {16, 1024, 32, false, 0, 0},
        {16, 1024, 32, true, 5, 5},
        {8, 2048, 64, true, 0x0FFFFFFF, 24},
    };
    const std::vector<std::vector<u32>> lists = {{}, {5, 300, 8000}, {0x1234}, {}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        geometry.devWidth = c.width;
        geometry.mainWords = c.mainWords;
        geometry.spareWords = c.spareWords;
        if (c.present) {
            Option(kMarkPositionOption, c.option);
        } else {
            sim.host.OptionClear(kMarkPositionOption);
        }
        for (int dut = 0; dut < 4; ++dut) {
            for (u32 b : lists[dut]) {
                BadBlocks(dut, {b});
            }
        }
        Build(kMtk6516);
        ASSERT_FALSE(PowerUp());
        const std::vector<u8> marker = MtkMarkerPage(2112, 2048, c.position, c.width == 16);
        for (u32 page = 0; page < 63; ++page) {
            const PageData data = PageDataGet(8032, page);
            ASSERT_EQ(data.mode, BadBlockMgr::DATA_MODE_GANG) << page;
            const bool isMarker = page == 0 || page == 1 || page == 62 || page == 60;
            EXPECT_EQ(DutPage(data, 0), isMarker ? marker : std::vector<u8>(2112, 0xFF)) << "page " << page;
        }
        const PageData list = PageDataGet(8032, 63);
        ASSERT_EQ(list.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        for (int dut = 0; dut < 4; ++dut) {
            std::vector<u8> expected(2112, 0x00);
            for (std::size_t k = 0; k < lists[dut].size(); ++k) {
                for (int b = 0; b < 4; ++b) {
                    expected[4 * k + b] = static_cast<u8>(lists[dut][k] >> (24 - 8 * b));
                }
            }
            EXPECT_EQ(DutPage(list, dut), expected) << "DUT " << dut;
        }
        Destroy();
        ClearBadBlocks();
    }
}

TEST_F(Mtk6516Test, ListPageBytesAndItsRebuildForTheNextDeviceSet)
{
    BadBlocks(1, {5, 300, 8000});
    Build(kMtk6516);
    ASSERT_FALSE(PowerUp());
    std::vector<u8> page = DutPage(PageDataGet(8032, 63), 1);
    EXPECT_EQ(std::vector<u8>(page.begin(), page.begin() + 16),
              (std::vector<u8>{0, 0, 0, 5, 0, 0, 0x01, 0x2C, 0, 0, 0x1F, 0x40, 0, 0, 0, 0}));
    ClearBadBlocks();
    BadBlocks(1, {7});
    ASSERT_FALSE(PowerUp());
    page = DutPage(PageDataGet(8032, 63), 1);
    EXPECT_EQ(std::vector<u8>(page.begin(), page.begin() + 8), (std::vector<u8>{0, 0, 0, 7, 0, 0, 0, 0}));
}

TEST_F(Mtk6516Test, ImageBlocksAreTheImageAndTheRemarkBlockIsSwitchedOn)
{
    geometry.imgBlocks = 100;
    sim.host.BlockOpMapSet(1, 100, false);
    Build(kMtk6516);
    EXPECT_TRUE(sim.host.BlockOpMapGet(1, 100));
    EXPECT_EQ(sim.host.BlockOpMapCommits(), 1u);
    ASSERT_FALSE(PowerUp());
    ImageWindow(99, 1);
    const PageData data = PageDataGet(99, 63);
    EXPECT_EQ(data.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(DutPage(data, 2), ImagePage(99, 63));
    EXPECT_EQ(ExpectRaise([&] { PageDataGet(100, 64); }).code, 40u);
}

TEST_F(Mtk6516Test, MarkPositionOutsideTheSpareIsRefused)
{
    Option(kMarkPositionOption, 32);  // 64 spare bytes: the mark would lie at 2048 + 64
    HostException e = ExpectRaise([&] { Build(kMtk6516); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "'BB: mark position' has bad value");
    Destroy();
    Option(kMarkPositionOption, 31);
    Build(kMtk6516);
}

// A socket with exactly the most bad blocks allowed would put its last image block on the
// re-mark block: it alone is failed; with the last block bad the image still fits.
TEST_F(Mtk6516Test, SocketWhoseImageMeetsTheRemarkBlockIsFailed)
{
    geometry.devBlocks = 64;
    geometry.imgBlocks = 64;
    geometry.blkBadMax = 4;
    BadBlocks(1, {10, 20, 30, 40});
    BadBlocks(2, {10, 20, 30, 63});
    BadBlocks(3, {10, 20, 30});
    Build(kMtk6516);
    ASSERT_EQ(scheme->NumBlocksProgGet(), 61u);
    EXPECT_FALSE(PowerUp());
    ASSERT_EQ(sim.host.MisCompares().size(), 1u);
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x2);
    EXPECT_EQ(sim.host.MisCompares()[0].op, AlgorithmTypes::DEV_OP_READ);
    EXPECT_NE(sim.host.EventLogText().find("To many bad blocks on Skt3, need:5 blocks"), std::string::npos);
    EXPECT_EQ(Translate(59)[2], 62u);
    EXPECT_EQ(Translate(59)[3], 62u);
    EXPECT_EQ(Translate(60), (std::array<u32, 4>{63, 63, 63, 63}));
}

} // namespace
