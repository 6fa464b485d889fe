// "Skip_SG_BBT" (227) and "Skip_SG_BBT_MPF" (244): per socket the image laid onto good blocks
// (skipped from block 0, or partition by partition), the two table copies on the two highest good
// blocks, the four table pages against the format worked out in the test, the program map, and
// each refusal.
#include "support/ImxFormats.h"
#include "support/PageShapes.h"
#include "PatternFixture.h"
#include "TableCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace imx_format;
using Physical = std::array<u32, 4>;

constexpr u32 kSgId = 227;
constexpr u32 kSgMpfId = 244;
const char* const kSgFile = "..\\BBMgr_Skip_SG_BBT.cpp";
const char* const kSgMpfFile = "..\\BBMgr_Skip_SG_BBT_MPF.cpp";

// 64 blocks with at most 8 bad: the image is logical 0 to 55, the tables logical 63 and 62.
constexpr u32 kBlocks = 64;
constexpr u32 kBadMax = 8;
constexpr u32 kPages = 4;
const PageShape kX8Page2048{8, 2048, 64};

using Part = SgPart;

// Three partitions; the others unused.
const std::vector<Part> kParts = {{0, 19, 16}, {20, 39, 18}, {40, 61, 20}};

SgModel SgModelOf(const std::set<u32>& bad, const std::vector<Part>* parts)
{
    return imx_format::SgModelOf(kBlocks, kBadMax, bad, parts);
}

class SgBbtTest : public PatternFixture {
protected:
    void SetUp() override
    {
        PatternFixture::SetUp();
        ShapeSet(geometry, kX8Page2048, kBlocks);
        geometry.pagesPerBlk = kPages;
        geometry.blkBadMax = kBadMax;
    }
    void Partitions(const std::vector<Part>& parts)
    {
        for (u32 k = 0; k < 16; ++k) {
            const Part p = k < parts.size() ? parts[k] : Part{kNone, 0, 0};
            const std::string base = "QMP Partition " + std::to_string(k + 1) + " ";
            Option(base + "Start", p.start);
            Option(base + "End", p.end);
            Option(base + "Length", p.length);
            Option(base + "Attribute", 0x1000u + k);
        }
    }
    u32 MainBytes() const { return geometry.mainWords * geometry.devWidth / 8; }
    // Both copies' pages of every DUT against the format; pages 2 and up the image's.
    void ExpectTablePages(const std::vector<std::set<u32>>& patterns)
    {
        ImageWindow(kBlocks - 2, 2);
        for (u32 copy = 0; copy < 2; ++copy) {
            for (u32 page = 0; page < 2; ++page) {
                const PageData data = PageDataGet(kBlocks - 1 - copy, page);
                ASSERT_EQ(data.mode, BadBlockMgr::DATA_MODE_PER_DUT);
                for (u32 dut = 0; dut < 4; ++dut) {
                    EXPECT_EQ(DutPage(data, static_cast<int>(dut)),
                              SgTablePages(MainBytes(), PageBytes(), patterns[dut])[copy * 2 + page])
                        << "copy " << copy << " page " << page << " DUT " << dut;
                }
            }
            const PageData image = PageDataGet(kBlocks - 1 - copy, 2);
            EXPECT_EQ(image.mode, BadBlockMgr::DATA_MODE_GANG);
            EXPECT_EQ(DutPage(image, 0), ImagePage(kBlocks - 1 - copy, 2));
        }
    }
};

// Per socket: no bad blocks; the top block bad (the copies move down, its code 00 in both
// bitmaps); blocks 4 to 7 bad (bitmap byte 1 0x00) and one in the middle; only block 5 (byte 1
// 0xF3), one high, three listed.
const std::vector<std::set<u32>> kPatterns = {{}, {63}, {4, 5, 6, 7, 33}, {5, 40, 62}};

TEST_F(SgBbtTest, SkipMapTablesAndProgramMapPerSocket)
{
    for (u32 block = 0; block < kBlocks; ++block) {
        sim.host.BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, block, block == 3);
    }
    BadBlocksOf(kPatterns);
    Build(kSgId);
    EXPECT_EQ(markOffset, 48u);
    for (u32 block = 0; block < kBlocks; ++block) {
        EXPECT_EQ(sim.host.BlockOpMapGet(BadBlockMgr::MAP_PROGRAM, block), block == 3 || block >= kBlocks - 2) << block;
    }
    ASSERT_FALSE(PowerUp());
    EXPECT_EQ(scheme->NumBlocksProgGet(), kBlocks);
    EXPECT_EQ(scheme->NumBlocksReadGet(), kBlocks);
    for (u32 logical = 0; logical < kBlocks; ++logical) {
        const Physical physical = Translate(logical);
        for (u32 dut = 0; dut < 4; ++dut) {
            EXPECT_EQ(physical[dut], SgModelOf(kPatterns[dut], nullptr).map[logical]) << logical << " DUT " << dut;
        }
    }
    EXPECT_EQ(Translate(63), (Physical{63, 62, 63, 63}));
    EXPECT_EQ(Translate(62), (Physical{62, 61, 62, 61}));
    ExpectTablePages(kPatterns);
    ImageWindow(kBlocks - 2, 2);
    const Bytes bitmap2 = DutPage(PageDataGet(kBlocks - 2, 1), 2);
    const Bytes bitmap3 = DutPage(PageDataGet(kBlocks - 1, 1), 3);
    const Bytes header3 = DutPage(PageDataGet(kBlocks - 2, 0), 3);
    EXPECT_EQ(bitmap2[1], 0x00);
    EXPECT_EQ(bitmap3[1], 0xF3);
    EXPECT_EQ(DutPage(PageDataGet(kBlocks - 1, 1), 1)[15], 0x3F);  // block 63 bad
    EXPECT_EQ(Bytes(header3.begin() + 16, header3.begin() + 20), (Bytes{3, 0, 0, 0}));
    EXPECT_EQ(header3[8], 1);
    EXPECT_TRUE(sim.host.MisCompares().empty());
}

// A second set of devices gets tables from its own bad blocks only: the background is laid
// afresh, so no bad block of the first set stays marked.
TEST_F(SgBbtTest, EachDeviceSetBuildsItsOwnTables)
{
    BadBlocksOf(kPatterns);
    Build(kSgId);
    ASSERT_FALSE(PowerUp());
    const std::vector<std::set<u32>> next = {{9}, {}, {63, 62}, {1}};
    BadBlocksOf(next);
    ASSERT_FALSE(PowerUp());
    ExpectTablePages(next);
    EXPECT_EQ(Translate(63), (Physical{63, 63, 61, 63}));
}

// A socket whose image would reach a table block fails; the table blocks keep the tables and
// its image block that would need one has no block.
TEST_F(SgBbtTest, SocketWhoseImageReachesTheTablesFails)
{
    const std::vector<std::set<u32>> patterns = {{}, {1, 2, 3, 4, 5, 6, 7, 63}, {2, 3, 4, 5, 6, 7}, {}};
    BadBlocksOf(patterns);
    Build(kSgId);
    ASSERT_FALSE(PowerUp());
    ASSERT_EQ(sim.host.MisCompares().size(), 1u);
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x2);
    EXPECT_EQ(sim.host.MisCompares()[0].op, AlgorithmTypes::DEV_OP_READ);
    EXPECT_TRUE(EventLogHas("To many bad blocks on Skt3, need:9 blocks"));
    const SgModel m = SgModelOf(patterns[1], nullptr);
    EXPECT_EQ(m.lost, (std::set<u32>{54, 55}));
    for (u32 logical = 0; logical < kBlocks; ++logical) {
        EXPECT_EQ(Translate(logical)[1], m.map[logical]) << logical;
        EXPECT_EQ(Translate(logical)[2], SgModelOf(patterns[2], nullptr).map[logical]) << logical;
    }
    EXPECT_EQ(Translate(55)[2], 61u);
}

// The x16 device of 2048-word pages: 4096 main bytes, the code words over the 256 bytes at the
// start of each eighth.
TEST_F(SgBbtTest, TablePagesOnTheX16DeviceOf2048WordPages)
{
    ShapeSet(geometry, {16, 2048, 64}, kBlocks);
    BadBlocksOf(kPatterns);
    Build(kSgId);
    ASSERT_FALSE(PowerUp());
    ExpectTablePages(kPatterns);
}

struct RefusalCase {
    const char* name;
    u32 scheme;
    PageShape shape;
    u32 workSpace;  // 0: the host's
    u32 code;
    const char* text;
};

class SgBbtRefusal : public SgBbtTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SgBbtRefusal, RaisesWithTheSchemesText)
{
    const RefusalCase& c = GetParam();
    ShapeSet(geometry, c.shape, kBlocks);
    Partitions(kParts);
    if (c.workSpace != 0) {
        sim.host.WorkSpaceResize(c.workSpace);
    }
    const HostException e = ExpectRaise([&] { Build(c.scheme); });
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.text, c.text);
    EXPECT_EQ(e.file, c.scheme == kSgId ? kSgFile : kSgMpfFile);
    Destroy();
}

const char* const kBadGeometry = "Not supported NAND GEOMETRY ";
const char* const kWorkSpaceSmall = "Work Space not large enough, check Database !!!";

INSTANTIATE_TEST_SUITE_P(
    Cases, SgBbtRefusal,
    ::testing::Values(RefusalCase{"SgThisDevice", kSgId, {16, 1024, 32}, 0, 553, kBadGeometry},
                      RefusalCase{"SgMpfThisDevice", kSgMpfId, {16, 1024, 32}, 0, 553, kBadGeometry},
                      RefusalCase{"SgPage4096", kSgId, {8, 4096, 224}, 0, 553, kBadGeometry},
                      RefusalCase{"SgPage512", kSgMpfId, {8, 512, 16}, 0, 553, kBadGeometry},
                      // Sixteen 2112-byte pages.
                      RefusalCase{"SgWorkSpace", kSgId, {8, 2048, 64}, 33791, 545, kWorkSpaceSmall},
                      RefusalCase{"SgMpfWorkSpace", kSgMpfId, {8, 2048, 64}, 33791, 545, kWorkSpaceSmall}),
    [](const auto& info) { return std::string(info.param.name); });

// Exactly sixteen pages of work space are enough, whatever they held before.
TEST_F(SgBbtTest, SixteenPagesOfWorkSpaceAreEnough)
{
    sim.host.WorkSpaceResize(33792);
    void* space = nullptr;
    const u32 size = sim.host.WorkSpaceGet(&space);
    std::memset(space, 0x5A, size);
    BadBlocksOf(kPatterns);
    Build(kSgId);
    ASSERT_FALSE(PowerUp());
    ExpectTablePages(kPatterns);
}

// ---- "Skip_SG_BBT_MPF" ----

// Per socket: no bad blocks; one in partition 1 and the top block; five in partition 0, one more
// than its spare blocks (the socket fails, the mapping goes on); partition 2's data that would
// reach the lower table block (the socket fails, naming partition 2).
const std::vector<std::set<u32>> kMpfPatterns = {{}, {25, 63}, {10, 11, 12, 13, 14}, {45, 62, 63}};

TEST_F(SgBbtTest, MpfMapsPartitionsAndTables)
{
    Partitions(kParts);
    BadBlocksOf(kMpfPatterns);
    Build(kSgMpfId);
    for (u32 block = 0; block < kBlocks; ++block) {
        const bool data = block < 16 || (block >= 20 && block < 38) || (block >= 40 && block < 60);
        EXPECT_EQ(sim.host.BlockOpMapGet(BadBlockMgr::MAP_PROGRAM, block), data || block >= kBlocks - 2) << block;
    }
    EXPECT_FALSE(PowerUp());
    EXPECT_EQ(scheme->NumBlocksProgGet(), kBlocks);
    for (u32 logical = 0; logical < kBlocks; ++logical) {
        const Physical physical = Translate(logical);
        for (u32 dut = 0; dut < 4; ++dut) {
            EXPECT_EQ(physical[dut], SgModelOf(kMpfPatterns[dut], &kParts).map[logical]) << logical << " DUT " << dut;
        }
    }
    // Partition 2's last block would land on or past the lower table block of the sockets with
    // the top block bad: it has none there, and is no data of the partition.
    EXPECT_EQ(Translate(61), (Physical{61, kNone, 61, kNone}));
    EXPECT_EQ(SgModelOf(kMpfPatterns[3], &kParts).lost, (std::set<u32>{59}));
    ASSERT_EQ(sim.host.MisCompares().size(), 2u);
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x4);
    EXPECT_EQ(sim.host.MisCompares()[1].dutMask, 0x8);
    EXPECT_TRUE(EventLogHas("Not enough blocks in partition 0 on DUT2 \n"));
    EXPECT_TRUE(EventLogHas("Not enough blocks in partition 2 on DUT1 \n"));
    ExpectTablePages(kMpfPatterns);
}

// A partition whose spare blocks equal its length fails a socket with one bad block in it; the
// socket number is 4 for DUT 0.
TEST_F(SgBbtTest, MpfPartitionWithoutSpareBlocks)
{
    Partitions({{0, 9, 10}, {10, 29, 10}});
    BadBlocksOf({{7}, {}, {}, {20}});
    Build(kSgMpfId);
    EXPECT_FALSE(PowerUp());
    ASSERT_EQ(sim.host.MisCompares().size(), 1u);
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x1);
    EXPECT_TRUE(EventLogHas("Not enough blocks in partition 0 on DUT4 \n"));
    EXPECT_EQ(Translate(9)[0], 10u);
    EXPECT_EQ(Translate(10)[0], 10u);
}

struct MpfOptionCase {
    const char* name;
    std::vector<Part> parts;
    const char* cleared;  // an option taken away, or null
    u32 code;
    const char* text;
    bool atPowerUp;
};

class SgMpfOptions : public SgBbtTest, public ::testing::WithParamInterface<MpfOptionCase> {};

TEST_P(SgMpfOptions, Refused)
{
    const MpfOptionCase& c = GetParam();
    Partitions(c.parts);
    if (c.cleared != nullptr) {
        sim.host.OptionClear(c.cleared);
    }
    if (c.atPowerUp) {
        Build(kSgMpfId);
    }
    const HostException e = ExpectRaise([&] {
        if (c.atPowerUp) {
            PowerUp();
        } else {
            Build(kSgMpfId);
        }
    });
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.text, c.text);
    EXPECT_EQ(e.file, kSgMpfFile);
    Destroy();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SgMpfOptions,
    ::testing::Values(
        MpfOptionCase{"EndPastTheDevice", {{0, 65, 10}}, nullptr, 553, "Partition End Address exceeds device size.", false},
        MpfOptionCase{"StartPastTheDevice", {{65, 10, 1}}, nullptr, 553, "Partition Start Address is invalid value.", false},
        MpfOptionCase{"NegativeStart", {{0x80000000u, 10, 1}}, nullptr, 553, "Partition Start Address is invalid value.",
                      false},
        MpfOptionCase{"LengthPastTheDevice", {{60, 63, 5}}, nullptr, 553, "Partition Length is invalid value.", false},
        MpfOptionCase{"MissingAttribute", {{0, 9, 8}}, "QMP Partition 5 Attribute", 553,
                      "Missing parameter: QMP Partition 5 Attribute", false},
        // An open end passes the options and stops the mapping.
        MpfOptionCase{"OpenEnd", {{0, 9, 8}, {10, kNone, 4}}, nullptr, 32, "assert failed: endPart<m_dev_blocks", true}),
    [](const auto& info) { return std::string(info.param.name); });

// An unused partition (start all ones) switches nothing on and maps nothing, whatever its end
// and length say.
TEST_F(SgBbtTest, MpfUnusedPartitionIsSkipped)
{
    Partitions({{0, 9, 8}, {kNone, 50, 300}, {20, 29, 5}});
    BadBlocksOf({{}, {}, {}, {}});
    Build(kSgMpfId);
    for (u32 block = 0; block < kBlocks - 2; ++block) {
        EXPECT_EQ(sim.host.BlockOpMapGet(BadBlockMgr::MAP_PROGRAM, block), block < 8 || (block >= 20 && block < 25))
            << block;
    }
    ASSERT_FALSE(PowerUp());
    EXPECT_EQ(Translate(15)[0], kNone);
    EXPECT_EQ(Translate(29)[0], 29u);
    EXPECT_TRUE(sim.host.MisCompares().empty());
}

} // namespace
