// "File System style" (11): replacements from the reserved area at the top, and their list in
// page 0 of block 0 behind the image's first eight bytes.
#include "FlashFxSchemeTest.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using namespace flashfx_format;

constexpr u32 kFs = 11;
constexpr u32 kRbaStart = 8192 - 160;  // 8032
constexpr u32 kImageLowByteFirst = 8;   // host flag

using Pairs = std::vector<std::pair<u32, u32>>;

class FsStyleTest : public FlashFxSchemeTest {};

TEST_F(FsStyleTest, ReservedAreaAndRequiredGoodBlockZero)
{
    Option("Required good block area: Start block", 10);
    Option("Required good block area: Number of blocks", 5);
    Build(kFs);
    EXPECT_EQ(scheme->NumBlocksProgGet(), kRbaStart);
    EXPECT_EQ(scheme->NumBlocksReadGet(), kRbaStart);
    EXPECT_EQ(scheme->m_needed_good_blk_start, 0u);
    EXPECT_EQ(scheme->m_needed_good_blk_size, 1u);
    EXPECT_TRUE(Logged("No image page get.\n"));
    EXPECT_TRUE(Logged("m_usRBAStartNo=8032, m_usRBABlkAmount=160"));
    EXPECT_TRUE(Logged("m_usUBAStartNo=0"));
    EXPECT_TRUE(Logged("Max user data size = 1085669376 bytes"));  // 2112 * 8032 * 64
}

TEST_F(FsStyleTest, ReplacementsAndTheMapPagePerSocket)
{
    sim.host.HostFlagSet(kImageLowByteFirst, true);
    // Block 8033 of the reserved area is skipped as a candidate; the reserved area's first block
    // bad too; a bad block at the top gets one like any other.
    BadBlocks(0, {5, 8033});
    BadBlocks(2, {100, kRbaStart, kRbaStart + 1});
    BadBlocks(3, {7, 8191});
    Build(kFs);
    ASSERT_FALSE(PowerUp());
    EXPECT_TRUE(sim.host.MisCompares().empty());
    ExpectTranslations({
        {5, {kRbaStart, 5, 5, 5}},
        {7, {7, 7, 7, kRbaStart}},
        {100, {100, 100, kRbaStart + 2, 100}},
        {kRbaStart - 1, {kRbaStart - 1, kRbaStart - 1, kRbaStart - 1, kRbaStart - 1}},
    });
    const std::vector<Pairs> pairs = {
        {{5, kRbaStart}, {8033, kRbaStart + 2}},
        {},
        {{100, kRbaStart + 2}, {kRbaStart, kRbaStart + 3}, {kRbaStart + 1, kRbaStart + 4}},
        {{7, kRbaStart}, {8191, kRbaStart + 1}},
    };
    ImageWindow(0, 1);
    const Bytes imagePage = ImagePage(0, 0);
    const PageData map = PageDataGet(0, 0);
    ASSERT_EQ(map.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (int dut = 0; dut < 4; ++dut) {
        EXPECT_EQ(DutPage(map, dut), FsMapPage(imagePage, pairs[dut], false)) << "DUT " << dut;
    }
    // The worked example: 5 -> 8032, 8033 -> 8034, low byte first.
    const Bytes page = DutPage(map, 0);
    EXPECT_EQ(Bytes(page.begin() + 8, page.begin() + 17), (Bytes{0x05, 0x00, 0x60, 0x1F, 0x61, 0x1F, 0x62, 0x1F, 0xFF}));
    // Other pages are the image's, and a read back of page 0 compares with the image page.
    const PageData other = PageDataGet(0, 1);
    EXPECT_EQ(other.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(DutPage(other, 0), ImagePage(0, 1));
    EXPECT_EQ(PageDataGetRead(0, 0), WindowPage(0, 0));
    EXPECT_TRUE(std::equal(imagePage.begin(), imagePage.end(), WindowPage(0, 0)));

    // 16-bit values not low byte first in the image: the numbers high byte first.
    sim.host.HostFlagSet(kImageLowByteFirst, false);
    ASSERT_FALSE(PowerUp());
    EXPECT_EQ(DutPage(PageDataGet(0, 0), 3), FsMapPage(imagePage, pairs[3], true));
}

TEST_F(FsStyleTest, EightBitDeviceAlwaysLowByteFirst)
{
    geometry.mainWords = 2048;
    geometry.spareWords = 64;
    geometry.devWidth = 8;
    sim.host.HostFlagSet(kImageLowByteFirst, false);
    BadBlocks(1, {3});
    Build(kFs);
    ASSERT_FALSE(PowerUp());
    ImageWindow(0, 1);
    EXPECT_EQ(DutPage(PageDataGet(0, 0), 1), FsMapPage(ImagePage(0, 0), {{3, kRbaStart}}, false));
    EXPECT_EQ(DutPage(PageDataGet(0, 0), 0), FsMapPage(ImagePage(0, 0), {}, false));
}

TEST_F(FsStyleTest, SocketFailures)
{
    sim.host.HostFlagSet(kImageLowByteFirst, true);
    BadBlocks(1, {0, 9});
    BadRange(2, kRbaStart, 160);  // the whole reserved area: the candidates pass the device end
    Build(kFs);
    ASSERT_FALSE(PowerUp());
    EXPECT_TRUE(Logged("Block 0 is bad on Skt3"));
    EXPECT_TRUE(Logged("Block 0 for map table is bad on DUT2."));
    EXPECT_TRUE(Logged("Replacement block 8192 lies past the device end on DUT3."));
    // The base's report, then the scheme's own with data 0; the full socket's.
    EXPECT_EQ(ReadFailures(), (std::vector<std::pair<u8, u16>>{{0x2, 1}, {0x2, 0}, {0x4, 1}}));
    // The socket with a bad block 0 goes on; the other keeps no replacement and no map.
    ImageWindow(0, 1);
    const PageData map = PageDataGet(0, 0);
    EXPECT_EQ(DutPage(map, 1), FsMapPage(ImagePage(0, 0), {{0, kRbaStart}, {9, kRbaStart + 1}}, false));
    EXPECT_EQ(DutPage(map, 2), FsMapPage(ImagePage(0, 0), {}, false));
    EXPECT_EQ(Translate(kRbaStart - 1)[2], kRbaStart - 1);
    NextDevices();

    // A small page holds 130 pairs behind the image's eight bytes.
    geometry.mainWords = 512;
    geometry.spareWords = 16;
    geometry.devWidth = 8;
    BadRange(3, 1, 131);
    BadRange(0, 1, 130);
    Build(kFs);
    ASSERT_FALSE(PowerUp());
    EXPECT_TRUE(Logged("FS map page too small for 131 blocks on DUT4."));
    EXPECT_EQ(ReadFailures(), (std::vector<std::pair<u8, u16>>{{0x8, 1}}));
}

TEST_F(FsStyleTest, AreaMemoryAndSizeErrors)
{
    const struct {
        u32 devBlocks;
        u32 imgBlocks;
        u32 badMax;
        const char* text;
    } areas[] = {
        {8192, 8193, 160, "Image blks exceed device blks"},
        {0, 0, 0, "UBA area exceeds device size."},
        {100, 100, 101, "RBA area exceeds device size."},
        {100, 100, 100, "UBA start block is in RBA area."},
    };
    for (const auto& c : areas) {
        SCOPED_TRACE(c.text);
        geometry.devBlocks = c.devBlocks;
        geometry.imgBlocks = c.imgBlocks;
        geometry.blkBadMax = c.badMax;
        const HostException e = ExpectRaise([&] { Build(kFs); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
        Destroy();
    }
    geometry = Geometry{};
    const struct {
        u32 after;
        const char* text;
    } refusals[] = {{0, "Allocation of FS map Failed."}, {4, "Allocation of FS map page 0 Failed."}};
    for (const auto& c : refusals) {
        sim.host.MemAllocFailAfter(c.after);
        const HostException e = ExpectRaise([&] { Build(kFs); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
        Destroy();
    }
    sim.host.InfoTextSet(18, "1085669377");
    const HostException e = ExpectRaise([&] { Build(kFs); });
    EXPECT_EQ(e.code, 41u);
    EXPECT_EQ(e.text, "User data image size exceeds maximum available size (1085669377 bytes provided, 1085669376 "
                      "bytes max)");
}

} // namespace
