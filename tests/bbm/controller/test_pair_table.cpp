// "Skip in Partitions with Table" (183): per socket the pair mapping of both partitions and the
// free pairs, the counts, every patched table page against the layout and the sector code worked
// out in the test, the program map, and each refusal.
#include "support/ImxFormats.h"
#include "support/PageShapes.h"
#include "PatternFixture.h"
#include "TableCases.h"
#include "ose/OseKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace imx_format;
using Physical = std::array<u32, 4>;

constexpr u32 kId = 183;
const char* const kFile = "..\\BBMgr_Skip_Partition_Table.cpp";
const PageShape kX8Page4096{8, 4096, 224};

// 64 blocks: partition 0 from block 0 to 15, the table partition from 16 (its table blocks 16 to
// 23), data pairs from 20, the last 8 blocks free.
constexpr u32 kBlocks = 64;
constexpr u32 kTableStart = 16;
const OptionList kOptions = {{"SPWT:Table Partition Start Block", kTableStart},
                             {"SPWT:Table Partition Block Number", 40},
                             {"SPWT:Data Partition Start Block", 20},
                             {"SPWT:Free Block Numer", 8}};

class PairTableTest : public PatternFixture {
protected:
    void SetUp() override
    {
        PatternFixture::SetUp();
        ShapeSet(geometry, kX8Page4096, kBlocks);
        geometry.pagesPerBlk = 8;
        geometry.blkBadMax = 8;
    }
    PairLayout Layout() const { return {kBlocks, geometry.pagesPerBlk, 4096, kTableStart, 40, 20, 8}; }
    // Page `page` of table block `block` as each DUT gets it, against the layout.
    void ExpectTablePage(u32 block, u32 page, const std::vector<std::set<u32>>& patterns)
    {
        const PageData data = PageDataGet(block, page);
        ASSERT_EQ(data.mode, BadBlockMgr::DATA_MODE_PER_DUT) << "block " << block << " page " << page;
        for (u32 dut = 0; dut < 4; ++dut) {
            ASSERT_EQ(DutPage(data, static_cast<int>(dut)),
                      PairTablePage(Layout(), ImagePage(block, page), block, page, patterns[dut]))
                << "block " << block << " page " << page << " DUT " << dut;
        }
    }
};

// Per socket: none; block 18 (pair 18-19 skipped); both blocks of pair 22-23 and block 30 (the
// pair counted once: 4); bad blocks in partition 0, in the table partition and the top block
// (one free pair fewer).
const std::vector<std::set<u32>> kPatterns = {{}, {18}, {22, 23, 30}, {3, 40, 41, 50, 63}};

TEST_F(PairTableTest, PairMapsCountsAndEveryTablePagePerSocket)
{
    const ScopedOptions options(sim.host, kOptions);
    for (u32 block = 0; block < kBlocks; ++block) {
        sim.host.BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, block, true);
    }
    BadBlocksOf(kPatterns);
    Build(kId);
    for (u32 block = 0; block < kBlocks; ++block) {
        EXPECT_EQ(sim.host.BlockOpMapGet(BadBlockMgr::MAP_PROGRAM, block), block >= kTableStart) << block;
    }
    EXPECT_TRUE(EventLogHas("Partition 0 nStart Block = 0x0, Length = 0x0, Free Block Num = 0x8, Data Start block = "
                            "0x14\n"));
    EXPECT_TRUE(EventLogHas("Partition 1 nStart Block = 0x10, Length = 0x28, Free Block Num = 0x8, Data Start block = "
                            "0x14\n"));
    ASSERT_FALSE(PowerUp());
    EXPECT_EQ(scheme->NumBlocksProgGet(), kBlocks - 8);
    EXPECT_EQ(scheme->NumBlocksReadGet(), kBlocks - 8);
    for (u32 logical = 0; logical < kBlocks; ++logical) {
        const Physical physical = Translate(logical);
        for (u32 dut = 0; dut < 4; ++dut) {
            EXPECT_EQ(physical[dut], PairMapOf(Layout(), kPatterns[dut]).map[logical]) << logical << " DUT " << dut;
        }
    }
    EXPECT_EQ(Translate(18)[1], 20u);
    EXPECT_EQ(Translate(19)[1], 21u);
    EXPECT_EQ(PairMapOf(Layout(), kPatterns[3]).freePairs, 1u);
    EXPECT_EQ(BadPairBlocks(Layout(), kPatterns[2]), 4u);
    EXPECT_TRUE(sim.host.MisCompares().empty());

    ImageWindow(kTableStart, 8);
    for (u32 block = kTableStart; block < kTableStart + 8; ++block) {
        for (u32 page = 0; page < geometry.pagesPerBlk; ++page) {
            ExpectTablePage(block, page, kPatterns);
        }
    }
    // The counts of DUT 2: 64 - 16 - 4 good blocks, 4 in bad pairs.
    const Bytes page = DutPage(PageDataGet(kTableStart, 0), 2);
    EXPECT_EQ(Bytes(page.begin() + 3284, page.begin() + 3292), (Bytes{44, 0, 0, 0, 4, 0, 0, 0}));
    // A read takes each page, the table pages too, into its own place of the image.
    EXPECT_EQ(PageDataGetRead(kTableStart, 0), WindowPage(kTableStart, 0));
    ImageWindow(kTableStart + 8, 1);
    EXPECT_EQ(PageDataGet(kTableStart + 8, 0).mode, BadBlockMgr::DATA_MODE_GANG);
}

// A table partition that runs past the device end on a socket fails it (its event-log line and
// the traces), and the mapping goes on; no pair is left free.
TEST_F(PairTableTest, PartitionPastTheDeviceEndFailsTheSocket)
{
    const ScopedOptions options(sim.host, kOptions);
    const std::vector<std::set<u32>> patterns = {{}, {}, {20, 24, 28, 32, 36}, {}};
    BadBlocksOf(patterns);
    Build(kId);
    ose::DebugOutputClear();
    EXPECT_FALSE(PowerUp());
    ASSERT_EQ(sim.host.MisCompares().size(), 1u);
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x4);
    EXPECT_EQ(sim.host.MisCompares()[0].op, AlgorithmTypes::DEV_OP_READ);
    EXPECT_TRUE(EventLogHas("Not enough blocks in partition 1 on DUT2 \n"));
    EXPECT_NE(ose::DebugOutput().find("endBlock = 55, m_dev_blocks = 64, map = 65\n"), std::string::npos);
    EXPECT_NE(ose::DebugOutput().find("m_dwDevPartitionSt[i] + m_dwDevPartitionLen[i] = 56\n"), std::string::npos);
    EXPECT_EQ(Translate(55)[2], 65u);
    EXPECT_EQ(PairMapOf(Layout(), patterns[2]).freePairs, 0u);
    ImageWindow(kTableStart, 8);
    ExpectTablePage(kTableStart + 1, 0, patterns);
}

// With 128 pages a block, the free-pair list sits on page pair 43 of blocks 22 and 23: every
// sector of that page coded; the later pages of those blocks are the image's, those of the
// blocks before still patched.
TEST_F(PairTableTest, FreePairListPage)
{
    geometry.pagesPerBlk = 128;
    const ScopedOptions options(sim.host, kOptions);
    BadBlocksOf(kPatterns);
    Build(kId);
    ASSERT_FALSE(PowerUp());
    ImageWindow(kTableStart + 5, 3);
    for (u32 block : {kTableStart + 6, kTableStart + 7}) {
        for (u32 page : {0u, 1u, 85u, 86u, 87u}) {
            ExpectTablePage(block, page, kPatterns);
        }
        for (u32 page : {88u, 127u}) {
            const PageData data = PageDataGet(block, page);
            EXPECT_EQ(data.mode, BadBlockMgr::DATA_MODE_GANG);
            EXPECT_EQ(DutPage(data, 0), ImagePage(block, page));
        }
    }
    ExpectTablePage(kTableStart + 5, 127, kPatterns);
    const Bytes list = DutPage(PageDataGet(kTableStart + 6, 86), 3);
    EXPECT_EQ(GetLE32(list, 2256), 1u);
    EXPECT_EQ(GetLE32(list, 2260), 60u);
    EXPECT_EQ(GetLE32(list, 2264), GetLE32(ImagePage(kTableStart + 6, 86), 2264));
}

// The defaults on a device of 8192 blocks and 64 pages: the table partition from 64, data from
// 112; every page of the table blocks patched.
TEST_F(PairTableTest, DefaultLayout)
{
    geometry.devBlocks = geometry.imgBlocks = 8192;
    geometry.pagesPerBlk = 64;
    geometry.blkBadMax = 160;
    const std::vector<std::set<u32>> patterns = {{}, {66}, {70, 71}, {4000, 8191}};
    BadBlocksOf(patterns);
    Build(kId);
    for (u32 block : {0u, 63u, 64u}) {
        EXPECT_EQ(sim.host.BlockOpMapGet(BadBlockMgr::MAP_PROGRAM, block), block >= 64) << block;
    }
    ASSERT_FALSE(PowerUp());
    EXPECT_EQ(scheme->NumBlocksProgGet(), 8192u - 208u);
    EXPECT_EQ(Translate(64), (Physical{64, 64, 64, 64}));
    EXPECT_EQ(Translate(66), (Physical{66, 68, 66, 66}));
    EXPECT_EQ(Translate(67), (Physical{67, 69, 67, 67}));
    EXPECT_EQ(Translate(70), (Physical{70, 72, 72, 70}));
    ImageWindow(64, 8);
    const PairLayout layout{8192, 64, 4096, 64, 3776, 112, 208};
    for (u32 page : {0u, 1u, 63u}) {
        const PageData data = PageDataGet(71, page);
        ASSERT_EQ(data.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        for (u32 dut = 0; dut < 4; ++dut) {
            EXPECT_EQ(DutPage(data, static_cast<int>(dut)), PairTablePage(layout, ImagePage(71, page), 71, page, patterns[dut]))
                << page << " DUT " << dut;
        }
    }
    EXPECT_EQ(GetLE32(DutPage(PageDataGet(64, 0), 2), 3288), 2u);
}

struct RefusalCase {
    const char* name;
    PageShape shape;
    OptionList options;
    const char* text;
};

class PairTableRefusal : public PairTableTest, public ::testing::WithParamInterface<RefusalCase> {};

// Each refusal comes before the program map is touched.
TEST_P(PairTableRefusal, RaisesAtInitialize)
{
    const RefusalCase& c = GetParam();
    ShapeSet(geometry, c.shape, kBlocks);
    for (u32 block = 0; block < kBlocks; ++block) {
        sim.host.BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, block, true);
    }
    const ScopedOptions options(sim.host, c.options);
    ExpectRefused([&] { Build(kId); }, c.text, kFile);
    for (u32 block = 0; block < kBlocks; ++block) {
        EXPECT_TRUE(sim.host.BlockOpMapGet(BadBlockMgr::MAP_PROGRAM, block)) << block;
    }
    Destroy();
}

const char* const kPageTooSmall = "Table pages need a main area of 3292 bytes and 16 spare bytes per sector";

INSTANTIATE_TEST_SUITE_P(
    Cases, PairTableRefusal,
    ::testing::Values(
        RefusalCase{"ThisDevice", {16, 1024, 32}, kOptions, kPageTooSmall},
        RefusalCase{"Page2048", {8, 2048, 64}, kOptions, kPageTooSmall},
        RefusalCase{"X16Page2048", {16, 2048, 32}, kOptions, kPageTooSmall},
        // The default table partition lies past a device of 64 blocks.
        RefusalCase{"DefaultsOnSmallDevice", kX8Page4096, {}, "'SPWT:Free Block Numer' has bad value"},
        RefusalCase{"FreePastTheDevice", kX8Page4096, {{"SPWT:Free Block Numer", 65}}, "'SPWT:Free Block Numer' has bad value"},
        RefusalCase{"NoRoomForTheTableBlocks",
                    kX8Page4096,
                    {{"SPWT:Table Partition Start Block", 49}, {"SPWT:Free Block Numer", 8}},
                    "'SPWT:Table Partition Start Block' has bad value"},
        RefusalCase{"TablePartitionTooLong",
                    kX8Page4096,
                    {{"SPWT:Table Partition Start Block", 16},
                     {"SPWT:Table Partition Block Number", 41},
                     {"SPWT:Free Block Numer", 8}},
                    "'SPWT:Table Partition Block Number' has bad value"},
        RefusalCase{"DataStartPastTheDevice",
                    kX8Page4096,
                    {{"SPWT:Table Partition Start Block", 16},
                     {"SPWT:Table Partition Block Number", 40},
                     {"SPWT:Free Block Numer", 8},
                     {"SPWT:Data Partition Start Block", 64}},
                    "'SPWT:Data Partition Start Block' has bad value"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PairTableTest, HostMemoryRefused)
{
    const ScopedOptions options(sim.host, kOptions);
    sim.host.MemAllocFailAfter(2);
    const HostException e = ExpectRaise([&] { Build(kId); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "No enough memory for the partition tables");
    Destroy();
    EXPECT_EQ(sim.host.MemLiveBlocks(), 0u);
    sim.host.MemAllocFailAfter(0, 0);
}

} // namespace
