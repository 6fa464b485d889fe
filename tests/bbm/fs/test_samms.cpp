// "Samsung Windows CE style" (16): the image shifted by its header page, and the BBFI
// replacement table in each device's last good block.
#include "FlashFxSchemeTest.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using namespace flashfx_format;

constexpr u32 kSamMs = 16;
constexpr u32 kTop = 8191;
constexpr u32 kReserved = 160;
constexpr u32 kBbfiLogical = 8192 - kReserved - 1;  // 8031

class SamMsTest : public FlashFxSchemeTest {
protected:
    // The host's image: the fixture's bytes over `blocks` blocks.
    void HostImage(u32 blocks)
    {
        Bytes image(static_cast<std::size_t>(blocks) * geometry.pagesPerBlk * PageBytes());
        for (std::size_t k = 0; k < image.size(); ++k) {
            image[k] = ImageByte(k);
        }
        sim.host.ImageSet(std::move(image));
    }

    BbfiGeometry Shape() const
    {
        return {geometry.devBlocks, geometry.blkBadMax, geometry.pagesPerBlk, MainBytes(), SpareBytes()};
    }

    Bytes HeaderSpare() const
    {
        const Bytes header = ImagePage(0, 0);
        return Bytes(header.begin() + MainBytes(), header.end());
    }

    // Every page of the BBFI block of every DUT: the header page, then its table.
    void ExpectBbfiBlocks(const std::vector<BadSet>& bad)
    {
        for (u32 page = 0; page < geometry.pagesPerBlk; ++page) {
            const PageData data = PageDataGet(Shape().devBlocks - Shape().reserved - 1, page);
            ASSERT_EQ(data.mode, BadBlockMgr::DATA_MODE_PER_DUT);
            for (int dut = 0; dut < 4; ++dut) {
                const Bbfi bbfi = BbfiOf(Shape(), bad[dut], HeaderSpare());
                const Bytes expected =
                    page == 0 ? ImagePage(0, 0)
                              : Bytes(bbfi.table.begin() + static_cast<std::ptrdiff_t>((page - 1) * PageBytes()),
                                      bbfi.table.begin() + static_cast<std::ptrdiff_t>(page * PageBytes()));
                ASSERT_EQ(DutPage(data, dut), expected) << "DUT " << dut << " page " << page;
            }
        }
    }
};

TEST_F(SamMsTest, BbfiBlocksTablesAndTranslationPerSocket)
{
    HostImage(3);
    // No bad block; blocks 5 and 6; the top block bad (the BBFI one lower, counted when passed
    // and again in the walk) and block 7; block 8190 bad, met as a candidate after block 5 and
    // counted again when the walk reaches it.
    const std::vector<BadSet> bad = {{}, {5, 6}, {kTop, 7}, {5, 8190}};
    BadSets(bad);
    Build(kSamMs);
    EXPECT_EQ(scheme->NumBlocksProgGet(), kBbfiLogical + 1);
    EXPECT_EQ(scheme->NumBlocksReadGet(), kBbfiLogical + 1);
    ASSERT_FALSE(PowerUp());
    EXPECT_TRUE(sim.host.MisCompares().empty());
    ExpectTranslations({
        {kBbfiLogical, {kTop, kTop, kTop - 1, kTop}},
        {5, {5, kTop - 1, 5, kTop - 2}},
        {6, {6, kTop - 2, 6, 6}},
        {7, {7, 7, kTop - 2, 7}},
        {kBbfiLogical - 1, {kBbfiLogical - 1, kBbfiLogical - 1, kBbfiLogical - 1, kBbfiLogical - 1}},
    });
    const std::array<u32, 4> counts = {0, 2, 3, 3};
    for (int dut = 0; dut < 4; ++dut) {
        EXPECT_EQ(BbfiOf(Shape(), bad[dut], HeaderSpare()).count, counts[dut]);
    }
    ExpectBbfiBlocks(bad);
    // Hand-worked on DUT 1: the count 2, block 5 -> 8190, block 6 -> 8189, low byte first; the
    // first table page is full (1024 halfwords) and carries the header's spare with its code;
    // the table ends on the ninth, whose spare stays erased.
    const Bytes first = DutPage(PageDataGet(kBbfiLogical, 1), 1);
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 2), (Bytes{0x02, 0x00}));
    EXPECT_EQ(Bytes(first.begin() + 12, first.begin() + 18), (Bytes{0xFE, 0x1F, 0xFD, 0x1F, 0xFF, 0xFF}));
    const Bytes spare = HeaderSpare();
    EXPECT_EQ(Bytes(first.begin() + 2048, first.begin() + 2056), Bytes(spare.begin(), spare.begin() + 8));
    const std::array<u8, 3> code = Ecc512Words(first.data());
    EXPECT_EQ(Bytes(first.begin() + 2056, first.begin() + 2059), Bytes(code.begin(), code.end()));
    const Bytes ninth = DutPage(PageDataGet(kBbfiLogical, 9), 1);
    EXPECT_EQ(Bytes(ninth.begin(), ninth.begin() + 2), (Bytes{0xFF, 0xFF}));  // block 8191's entry
    EXPECT_EQ(Bytes(ninth.begin() + 2, ninth.end()), Bytes(PageBytes() - 2, 0xFF));
}

TEST_F(SamMsTest, ImagePagesOneEarlierAndTheWindowsLastPageFromTheImage)
{
    HostImage(3);
    Build(kSamMs);
    ASSERT_FALSE(PowerUp());
    ImageWindow(0, 2);
    const struct {
        u32 block;
        u32 page;
        u32 imageBlock;
        u32 imagePage;
    } cases[] = {{0, 0, 0, 1}, {0, 62, 0, 63}, {0, 63, 1, 0}, {1, 5, 1, 6}};
    for (const auto& c : cases) {
        const PageData data = PageDataGet(c.block, c.page);
        EXPECT_EQ(data.mode, BadBlockMgr::DATA_MODE_GANG);
        EXPECT_EQ(data.data[0], WindowPage(c.imageBlock, c.imagePage)) << c.block << "/" << c.page;
    }
    // Block 1 ends the window: its last page is block 2's first, read from the image.
    const PageData last = PageDataGet(1, 63);
    EXPECT_EQ(last.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(DutPage(last, 3), ImagePage(2, 0));
    // Past the image's end it reads erased.
    ImageWindow(2, 1);
    EXPECT_EQ(DutPage(PageDataGet(2, 63), 0), Bytes(PageBytes(), 0xFF));
    // A read compares each page with the image at its own place.
    EXPECT_EQ(PageDataGetRead(2, 4), WindowPage(2, 4));
    Destroy();

    // An image shorter than the BBFI block's logical place never reaches it.
    geometry.imgBlocks = 100;
    Build(kSamMs);
    EXPECT_EQ(scheme->NumBlocksProgGet(), 100u);
}

TEST_F(SamMsTest, EightBitDeviceWithASmallTable)
{
    geometry.devBlocks = 1000;
    geometry.imgBlocks = 1000;
    geometry.mainWords = 2048;
    geometry.spareWords = 64;
    geometry.devWidth = 8;
    HostImage(1);
    const std::vector<BadSet> bad = {{999}, {3, 998}, {}, {500}};
    BadSets(bad);
    Build(kSamMs);
    ASSERT_FALSE(PowerUp());
    ExpectBbfiBlocks(bad);
    EXPECT_EQ(Translate(1000 - 160 - 1), (std::array<u32, 4>{998, 999, 999, 999}));
}

TEST_F(SamMsTest, SocketsWithTooManyBadBlocksFailAlone)
{
    HostImage(1);
    BadRange(1, kBbfiLogical + 1, kReserved);  // every block the BBFI search may take
    BadRange(2, 1, 158);
    BadBlocks(2, {8190});  // 159 listed, and 8190 counted twice: 160
    BadRange(3, 1, 158);   // 158, and the top ones good: 158
    Build(kSamMs);
    ASSERT_FALSE(PowerUp());
    EXPECT_TRUE(Logged("Number of bad blocks exceeds maximum on dut3"));
    EXPECT_TRUE(Logged("Number of bad blocks exceeds maximum on dut2"));
    EXPECT_EQ(ReadFailures(), (std::vector<std::pair<u8, u16>>{{0x2, 1}, {0x4, 1}}));
    // The first failed at the search keeps an erased table; the second its count.
    EXPECT_EQ(DutPage(PageDataGet(kBbfiLogical, 1), 1), Bytes(PageBytes(), 0xFF));
    const Bytes counted = DutPage(PageDataGet(kBbfiLogical, 1), 2);
    EXPECT_EQ(Bytes(counted.begin(), counted.begin() + 2), (Bytes{160, 0x00}));
}

TEST_F(SamMsTest, MemoryImageAndTableErrors)
{
    HostImage(1);
    const struct {
        u32 after;
        const char* text;
    } refusals[] = {{0, "No enough memory for the header page"},
                    {1, "No enough memory for the read-ahead page"},
                    {2, "No enough memory for the spare template"},
                    {3, "No enough memory for the BBFI tables"},
                    {5, "No enough memory for the BBFI tables"}};
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.after);
        sim.host.MemAllocFailAfter(c.after);
        const HostException e = ExpectRaise([&] { Build(kSamMs); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
        Destroy();
    }
    sim.host.ImageSet({});
    HostException e = ExpectRaise([&] { Build(kSamMs); });
    EXPECT_EQ(e.text, "Image header page missing");
    Destroy();
    // On the 8-bit device the table's halfwords would run into the first page's spare area.
    geometry.mainWords = 2048;
    geometry.spareWords = 64;
    geometry.devWidth = 8;
    HostImage(1);
    e = ExpectRaise([&] { Build(kSamMs); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "Device does not fit the BBFI table");
}

} // namespace
