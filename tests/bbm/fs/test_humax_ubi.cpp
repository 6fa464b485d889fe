// "HUMAX UBI Style" (250): the partition list read from the image's header block, each socket's
// blocks per partition with the blank blocks of the UBI partitions behind, the erase-counter page
// checked as UBI checks its headers and byte for byte with its BCH-4 sectors, which pages get it,
// and each refusal of a header block that does not hold together.
#include "support/Rep2Formats.h"
#include "Replacement2Cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace rep2_format;
using namespace rep2_format::humax_ref;
using namespace replacement2_test;

constexpr u32 kHumax = 250;

const PageGeometry kGeometries[] = {
    {"x16 1024+32 words", 1024, 32, 16, 64, 64},
    {"x8 2048+64 bytes", 2048, 64, 8, 64, 64},
    {"x8 4096+224 bytes", 4096, 224, 8, 64, 64},
    {"x8 512+16 bytes", 512, 16, 8, 64, 32},
};

// Two partitions: 0 plain (image blocks 1-10 on 1-20), 1 UBI (image blocks 11-15 on
// 21-32, blank blocks 16-22).
const std::vector<Record> kTwoPartitions = {{0, 10, 1, 20, 0}, {10, 5, 21, 12, 1}};

class HumaxFixture : public GeometryFixture {
protected:
    void SetUp() override
    {
        GeometryFixture::SetUp();
        geometry.devBlocks = 64;
        geometry.imgBlocks = 64;
    }
    u32 BlockBytes() const { return PageBytes() * geometry.pagesPerBlk; }
    void Image(const std::vector<Record>& records, u32 count = 0xFFFFFFFFu)
    {
        const u32 n = count == 0xFFFFFFFFu ? static_cast<u32>(records.size()) : count;
        sim.host.ImageSet(HeaderImage(BlockBytes(), 40, n, records, geometry.devWidth == 16));
    }
    bool BuildWith(const std::vector<Record>& records, const std::vector<std::set<u32>>& bad)
    {
        Image(records);
        for (std::size_t dut = 0; dut < bad.size(); ++dut) {
            for (u32 b : bad[dut]) {
                BadBlocks(static_cast<int>(dut), {b});
            }
        }
        Build(kHumax);
        return PowerUp();
    }
    Bytes EcPage() const { return ubi::EcPage(kSeq, MainBytes(), PageBytes() - MainBytes(), geometry.devWidth == 16); }
    void Erase(u32 block, u32 page) { std::fill_n(WindowPage(block, page), PageBytes(), 0xFF); }
};

class HumaxEcPage : public HumaxFixture, public ::testing::WithParamInterface<PageGeometry> {};

// The page a blank block gets is an erase-counter header UBI accepts once the target's byte
// exchanges are undone, and byte for byte the page its definition gives.
TEST_P(HumaxEcPage, IsTheUbiHeaderWithItsSpareCode)
{
    Use(GetParam());
    ASSERT_FALSE(BuildWith(kTwoPartitions, {}));
    ImageWindow(16, 1);
    Erase(16, 0);
    const PageData got = PageDataGet(16, 0);
    const Bytes page = DutPage(got, 0);
    EXPECT_EQ(page, EcPage());
    for (int dut = 1; dut < 4; ++dut) {
        EXPECT_EQ(DutPage(got, dut), page);
    }

    const bool wide = geometry.devWidth == 16;
    const Bytes header = ubi::HeaderOfPage(page, wide);
    EXPECT_TRUE(ubi::HeaderValid(header.data()));
    EXPECT_EQ(GetBE32(&header[8]) | GetBE32(&header[12]), 0u) << "erase counter";
    EXPECT_EQ(GetBE32(&header[16]), 0x800u);
    EXPECT_EQ(GetBE32(&header[20]), 0x1000u);
    EXPECT_TRUE(std::all_of(header.begin() + 28, header.begin() + 60, [](u8 b) { return b == 0; }));
    // In the page buffer before the bus's exchange: the magic least significant byte first, the
    // version at byte 7, the image sequence as the image holds it.
    const Bytes buffer = wide ? PairsSwapped(page) : page;
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 8), (Bytes{0x23, 0x49, 0x42, 0x55, 0x00, 0x00, 0x00, 0x01}));
    EXPECT_EQ(Bytes(buffer.begin() + 24, buffer.begin() + 28), Bytes(kSeq.begin(), kSeq.end()));
    EXPECT_TRUE(std::all_of(buffer.begin() + 64, buffer.begin() + MainBytes(), [](u8 b) { return b == 0xFF; }));
    // The free bytes of every spare slice stay erased; the parity lies at 9 to 15.
    for (u32 s = 0; s < MainBytes() / 512; ++s) {
        for (u32 k = 0; k < 9; ++k) {
            EXPECT_EQ(buffer[MainBytes() + 16 * s + k], 0xFF);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Geometries, HumaxEcPage, ::testing::ValuesIn(kGeometries),
                         [](const auto& info) { return TestName(info.param.label); });

// Per socket: no bad block; block 23 bad (the last blank block has none);
// bad blocks in both partitions; a partition without room, which fails the socket.
TEST_F(HumaxFixture, BlocksPerSocketAndTheProgramMap)
{
    const std::vector<std::set<u32>> bad = {{}, {23}, {5, 30}, {21, 22, 24, 25, 26, 27, 28, 29}};
    ASSERT_FALSE(BuildWith(kTwoPartitions, bad));
    ASSERT_EQ(sim.host.MisCompares().size(), 1u);
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x8);
    EXPECT_TRUE(LogHas(sim.host, "Not enough blocks in partition 1 on SKT 1 \n")) << sim.host.EventLogText();
    EXPECT_EQ(scheme->NumBlocksProgGet(), 64u);
    EXPECT_EQ(scheme->NumBlocksReadGet(), 64u);
    for (int dut = 0; dut < 3; ++dut) {
        const std::vector<u32> e = ExpectedTable(64, kTwoPartitions, bad[static_cast<std::size_t>(dut)]);
        for (u32 logical = 0; logical < 64; ++logical) {
            EXPECT_EQ(Translate(logical)[static_cast<std::size_t>(dut)], e[logical]) << "DUT " << dut << " logical " << logical;
        }
    }
    // The worked case, written out.
    for (const auto& [logical, physical] : std::vector<std::pair<u32, u32>>{
             {1, 1}, {10, 10}, {11, 21}, {12, 22}, {13, 24}, {14, 25}, {15, 26}, {16, 27}, {21, 32}, {22, kNone}, {0, kNone}, {23, kNone}}) {
        EXPECT_EQ(Translate(logical)[1], physical) << logical;
    }
    EXPECT_EQ(Translate(22)[0], 32u);
    EXPECT_FALSE(sim.host.BlockOpMapGet(BadBlockMgr::MAP_PROGRAM, 0)) << "the header block";
    for (u32 block = 1; block < 64; ++block) {
        EXPECT_EQ(sim.host.BlockOpMapGet(BadBlockMgr::MAP_PROGRAM, block), block < 23) << block;
    }
}

// Which pages get the erase-counter page, which the image's and which nothing.
TEST_F(HumaxFixture, PagesOfUbiAndBlankBlocks)
{
    sim.host.ActiveDutsSet(0x7);  // DUT 3 out at power-up: it has no block anywhere
    ASSERT_FALSE(BuildWith(kTwoPartitions, {{}, {23}}));
    ImageWindow(0, 24);
    Erase(5, 0);    // a plain partition's erased page stays the image's
    Erase(12, 0);   // a UBI image block whose page 0 is erased
    Erase(16, 0);   // blank blocks, as the image holds them
    Erase(22, 0);
    Erase(22, 1);
    const Bytes ec = EcPage();
    struct Expect {
        u32 block, page;
        const char* what;  // "image", "ec" or "none" per DUT 0-2; DUT 3 never gets anything here
        std::array<const char*, 3> duts;
    };
    const Expect cases[] = {
        {5, 0, "plain erased page", {"image", "image", "image"}},
        {11, 0, "UBI block with data", {"image", "image", "image"}},
        {11, 1, "", {"image", "image", "image"}},
        {12, 0, "UBI block erased at page 0", {"ec", "ec", "ec"}},
        {12, 1, "its later pages", {"none", "none", "none"}},
        {12, 63, "", {"none", "none", "none"}},
        {13, 1, "the next block", {"image", "image", "image"}},
        {16, 0, "blank block", {"ec", "ec", "ec"}},
        {16, 1, "", {"none", "none", "none"}},
        {17, 0, "blank block with data", {"none", "none", "none"}},
        {22, 0, "blank block without a block on DUT 1", {"ec", "none", "ec"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " block " + std::to_string(c.block) + " page " + std::to_string(c.page));
        const PageData got = PageDataGet(c.block, c.page);
        for (int dut = 0; dut < 3; ++dut) {
            const std::string want = c.duts[static_cast<std::size_t>(dut)];
            const Bytes expected = want == "image" ? Bytes(WindowPage(c.block, c.page), WindowPage(c.block, c.page) + PageBytes())
                                   : want == "ec" ? ec
                                                  : Bytes{};
            EXPECT_EQ(DutPage(got, dut), expected) << "DUT " << dut;
        }
        const bool anyData = std::any_of(c.duts.begin(), c.duts.end(), [](const char* d) { return std::string(d) != "none"; });
        if (c.block >= 11 && anyData) {
            EXPECT_EQ(got.mode, BadBlockMgr::DATA_MODE_PER_DUT) << "DUT 3 sits every UBI page out";
            EXPECT_EQ(got.data[3], nullptr);
        }
    }
    // Read-back takes the device's pages as they are.
    EXPECT_EQ(PageDataGetRead(12, 1), WindowPage(12, 1));
}

// The records of a 16-bit image are read from exchanged byte pairs, those of an 8-bit image as
// they lie: the same layout from both.
TEST_F(HumaxFixture, RecordsInTheBusByteOrder)
{
    for (u8 width : {u8{16}, u8{8}}) {
        SCOPED_TRACE(int{width});
        Destroy();
        geometry.devWidth = width;
        geometry.mainWords = width == 16 ? 1024 : 2048;
        geometry.spareWords = width == 16 ? 32 : 64;
        const std::vector<Record> records = {{0, 3, 2, 5, 1}, {3, 258, 56, 300, 0}};
        geometry.devBlocks = 512;
        geometry.imgBlocks = 512;
        ASSERT_FALSE(BuildWith(records, {}));
        EXPECT_EQ(Translate(1)[0], 2u);
        EXPECT_EQ(Translate(4)[0], 56u);
        EXPECT_EQ(Translate(261)[0], 56u + 257);
        EXPECT_EQ(Translate(262)[0], 5u) << "the UBI partition's first blank block";
    }
}

TEST_F(HumaxFixture, HeaderBlockRefusals)
{
    const struct {
        const char* what;
        std::vector<Record> records;
        u32 count;
        u32 code;
        std::string text;
    } cases[] = {
        {"count 0", kTwoPartitions, 0, 553, "Image Error: Number of Partitions set to 0."},
        {"first record empty", {{0, 0, 1, 5, 0}, {0, 5, 10, 5, 0}}, 2, 553, "Image Error: Number of Partitions set to 0."},
        {"count over 15", kTwoPartitions, 16, 553, "Image Error: Number of Partitions is over 15."},
        {"LSize over PSize", {{0, 6, 1, 5, 0}}, 1, 553, "Image Error: LSize of partition 0 exceeds its PSize."},
        {"past the device", {{0, 5, 1, 5, 0}, {5, 5, 60, 5, 1}}, 2, 553, "Image Error: partition 1 exceeds device size."},
        {"gap in the image", {{0, 5, 1, 5, 0}, {6, 5, 10, 5, 1}}, 2, 553,
         "Image Error: LStart of partition 1 does not follow the partition before."},
        {"past the image", {{0, 64, 0, 64, 0}}, 1, 553, "Image Error: partition 0 exceeds image size."},
        {"overlap", {{0, 5, 1, 10, 0}, {5, 5, 10, 5, 1}}, 2, 553, "Image Error: partition 1 overlaps partition 0."},
        {"flag neither 0 nor 1", {{0, 5, 1, 5, 2}}, 1, 553, "Image Error: IsUBIFS of partition 0 is neither 0 nor 1."},
        {"blank start past the image", {{0, 62, 0, 62, 0}, {62, 1, 62, 2, 1}}, 2, 32, "assert failed: dwSt < m_img_blocks"},
        {"blank end past the image", {{0, 61, 0, 61, 0}, {61, 1, 61, 2, 1}}, 2, 32, "assert failed: dwEnd < m_img_blocks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Destroy();
        Image(c.records, c.count);
        const HostException e = ExpectRaise([&] { Build(kHumax); });
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.text, c.text);
    }

    Destroy();
    sim.host.ImageSet(Bytes(760, 0xFF));
    HostException e = ExpectRaise([&] { Build(kHumax); });
    EXPECT_EQ(e.text, "Image Error: cannot read the IsUBIFS flags");
    Destroy();
    sim.host.ImageSet(HeaderImage(BlockBytes(), 1, 1, {{0, 5, 1, 5, 1}}, true));
    e = ExpectRaise([&] { Build(kHumax); });
    EXPECT_EQ(e.text, "Image Error: cannot read the image sequence");
}

TEST_F(HumaxFixture, PagesWithoutRoomForTheSpareCodeAndNoMemory)
{
    geometry.spareWords = 16;  // 32 spare bytes for four sectors
    Image(kTwoPartitions);
    HostException e = ExpectRaise([&] { Build(kHumax); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "HUMAX UBI Style needs a main area of whole 512-byte sectors with 16 spare bytes each");

    geometry.spareWords = 32;
    const struct {
        u32 after;
        const char* text;
    } cases[] = {{0, "No enough memory for the partition block tables"}, {4, "No enough memory for the UBI erase-counter pages"}};
    for (const auto& c : cases) {
        Destroy();
        Image(kTwoPartitions);
        sim.host.MemAllocFailAfter(c.after);
        e = ExpectRaise([&] { Build(kHumax); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
        sim.host.MemAllocFailAfter(0, 0);
    }
}

} // namespace
