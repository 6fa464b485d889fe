// "MTK WCT/SE2/CS5 Style" (178) and "MTK WCT/SE2/CS5 Style V306" (185): the option checks, the
// FMD 4 and FMD 5 maps of each DUT over several bad-block patterns for the three partition
// layouts, the program map, every page the schemes rebuild against its format, the DUT
// failures, the image's tables checked before use, and what V306 does differently.
#include "bbm/mtk/MtkWctFixture.h"

#include "ose/OseKernel.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace {

using namespace mtk_format;
using mtk_wct::Entry;
using Bytes = std::vector<u8>;
using Entries = std::vector<std::optional<std::array<u32, 3>>>;

// Both generations where they behave alike.
class MtkWctBoth : public MtkWctFixture, public testing::WithParamInterface<u32> {
protected:
    void SetUp() override
    {
        MtkWctFixture::SetUp();
        id = GetParam();
    }
};

INSTANTIATE_TEST_SUITE_P(Generations, MtkWctBoth, testing::Values(178u, 185u));

std::string Name(u32 index, const char* what) { return "MTK Partition " + std::to_string(index) + " " + what; }

// ---- FMD 4, feature set 3: the list page alone, the FS area from the options ----

class MtkWctFmd4Test : public MtkWctBoth {
protected:
    // Partitions 0-4 (the first from block 2, so that it lands on block 0), the FS area of 10
    // FS blocks from logical block 32 on two regions from physical block 256, the pattern blocks
    // 42 and 43, the placement values in page 1 of block 44 behind the pattern page's source.
    static constexpr u32 kTableBlock = 44;
    std::vector<u32> kValues = {0, 1, 2, 238, 239, 240, 243, 244, 300, 480};
    void Standard(u32 eccVersion = 0)
    {
        Layout(3, 0, eccVersion);
        Partitions({{2, 2, 0, 0}, {4, 4, 0x01, 0}, {8, 6, 0x01, 0}, {14, 3, 0x21, 0}, {17, 2, 0x02, 0}});
        FsOptions(32, 256, 512);
        const u64 offset = kTableBlock * Geom().BlockBytes() + PageBytes();
        Option("Map Table Offset", static_cast<u32>(offset));
        ImageFill(48);
        std::vector<u32> table = {static_cast<u32>(kValues.size())};
        table.insert(table.end(), kValues.begin(), kValues.end());
        mtk_wct::PutRaw(imageBytes, Geom(), offset, mtk_wct::LE32s(table));
        Commit();
    }
    std::map<u32, u32> ExpectedMap(const std::set<u32>& bad) const
    {
        std::map<u32, u32> map;
        for (u32 l = 2; l < 32; ++l) {
            map[l] = GoodFrom0(l - 2, bad);
        }
        const auto fs = FsLayout({32, 10, 2, 256}, kValues, bad);
        EXPECT_TRUE(fs.has_value());
        map.insert(fs->begin(), fs->end());
        return map;
    }
};

const std::vector<std::set<u32>> kFmd4Patterns = {{}, {1, 5}, {256, 257, 300}, {3, 270, 600}};

TEST_P(MtkWctFmd4Test, EachDutsMapOverItsBadBlocks)
{
    Standard();
    BadBlocksOf(kFmd4Patterns);
    Build(id);
    EXPECT_EQ(scheme->NumBlocksProgGet(), 1024u - 40u);
    ASSERT_FALSE(PowerUp());
    for (int dut = 0; dut < 4; ++dut) {
        const std::map<u32, u32> expected = ExpectedMap(m_bad[dut]);
        for (u32 logical = 2; logical < 44; ++logical) {
            EXPECT_EQ(Translate(logical)[dut], Of(expected, logical)) << "logical " << logical << " DUT " << dut;
        }
    }
    // Hand-worked: the first partition lands on block 0; DUT 1's bad blocks 1 and 5 move logical
    // 6 (the fifth code block) to 6; DUT 2's region 0 starts with two bad blocks, so its pattern
    // block is 258 and its first FS block 259; DUT 3's region 1 starts with its pattern block.
    EXPECT_EQ(Translate(2)[0], 0u);
    EXPECT_EQ(Translate(6)[1], 6u);
    EXPECT_EQ(Translate(42)[2], 258u);
    EXPECT_EQ(Translate(32)[2], 259u);
    EXPECT_EQ(Translate(43)[3], 512u);
    // A block nothing maps: the device's last block, with a trace only in the first generation.
    ose::DebugOutputClear();
    EXPECT_EQ(Translate(44), (std::array<u32, 4>{1023, 1023, 1023, 1023}));
    EXPECT_EQ(ose::DebugOutput().find("unused 44 blk has called\n") != std::string::npos, id == 178);
}

TEST_P(MtkWctFmd4Test, ProgramMap)
{
    Standard();
    Build(id);
    // Blocks 0 and 1 before the first partition, the gap 19-31 behind the last code partition
    // and everything behind the pattern blocks are off; the start blocks and pattern blocks on.
    std::vector<bool> expected(1024, true);
    for (u32 b : {0u, 1u}) {
        expected[b] = false;
    }
    for (u32 b = 19; b < 32; ++b) {
        expected[b] = false;
    }
    for (u32 b = 44; b < 1024; ++b) {
        expected[b] = false;
    }
    EXPECT_EQ(ProgramFlags(0, 1024), expected);
}

TEST_P(MtkWctFmd4Test, PagesOfEachDut)
{
    Standard();
    BadBlocksOf(kFmd4Patterns);
    Build(id);
    ASSERT_FALSE(PowerUp());
    struct Page {
        u32 block;
        u32 page;
        std::function<void(Bytes&, const std::map<u32, u32>&, int)> lay;  // null = the image page, gang
        bool pattern = false;
    };
    const std::vector<Page> pages = {
        // Header: logical blocks 3 to 8, those not below partition 1's start 4 as 0.
        {2, 0, [](Bytes& b, const std::map<u32, u32>& m, int) { HeaderPage(b, {Of(m, 3), 0, 0, 0, 0, 0}); }},
        {2, 1, nullptr},
        // The list page: records for partitions 1 to 10, count code partitions - 1.
        {4, 63,
         [](Bytes& b, const std::map<u32, u32>& m, int) {
             std::vector<ListRecord> records = {
                 {Of(m, 4), "ENFB"}, {Of(m, 8), "ENFB"}, {Of(m, 14), "ENFB"}, {Of(m, 17), "RESB"}};
             records.resize(10, {0, nullptr});
             ListPage(b, records, 4, 4);
         }},
        {4, 0, nullptr},
        // Mapping tables from partition 2 on: 6 entries from logical 9 in page 0, none past it.
        {8, 0,
         [](Bytes& b, const std::map<u32, u32>& m, int) {
             MappingPage(b, {Of(m, 9), Of(m, 10), Of(m, 11), Of(m, 12), Of(m, 13), Of(m, 14)});
         }},
        {8, 1, nullptr},
        // Attribute 0x21: page 0 passes, the table starts in page 1.
        {14, 0, nullptr},
        {14, 1, [](Bytes& b, const std::map<u32, u32>& m, int) { MappingPage(b, {Of(m, 15), Of(m, 16), Of(m, 17)}); }},
        {14, 2, nullptr},
        {17, 0, nullptr},
        // Pattern pages on the page before the placement table.
        {42, 0, nullptr, true},
        {43, 0, nullptr, true},
        {42, 1, nullptr},
    };
    for (const Page& p : pages) {
        SCOPED_TRACE(testing::Message() << "block " << p.block << " page " << p.page);
        const PageData got = PageDataGet(p.block, p.page);
        if (!p.lay && !p.pattern) {
            EXPECT_EQ(got.mode, BadBlockMgr::DATA_MODE_GANG);
            EXPECT_EQ(DutPage(got, 0), ImagePageOf(p.block, p.page));
            continue;
        }
        ASSERT_EQ(got.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        for (int dut = 0; dut < 4; ++dut) {
            const std::map<u32, u32> m = ExpectedMap(m_bad[dut]);
            Bytes expected;
            if (p.pattern) {
                const u32 regionStart = p.block == 42 ? 256 : 512;
                u32 bad = 0;
                for (u32 b : m_bad[dut]) {
                    bad += b >= regionStart && b < regionStart + 256 ? 1 : 0;
                }
                expected = Rebuilt(ImagePageOf(kTableBlock, 0), [&](Bytes& b) { PatternPage(b, bad + 12); }, true, bad + 12);
            } else {
                expected = Expected(p.block, p.page, [&](Bytes& b) { p.lay(b, m, dut); });
            }
            EXPECT_EQ(DutPage(got, dut), expected) << "DUT " << dut;
        }
    }
    // Hand-worked: DUT 2's region 0 has 3 bad blocks, so its pattern value is 15, at bytes 64 and
    // 320 in the target's order.
    const Bytes pattern = Exchanged(DutPage(PageDataGet(42, 0), 2));
    EXPECT_EQ(GetLE(&pattern[64], 4), 15u);
    EXPECT_EQ(GetLE(&pattern[320], 4), 15u);
}

TEST_P(MtkWctFmd4Test, SpareLayout2OnThePatternPage)
{
    Standard(2);
    Build(id);
    ASSERT_FALSE(PowerUp());
    const PageData got = PageDataGet(43, 0);
    ASSERT_EQ(got.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(DutPage(got, 0), Rebuilt(ImagePageOf(kTableBlock, 0), [](Bytes& b) { PatternPage(b, 12); }, true));
}

TEST_P(MtkWctFmd4Test, FsAreaBadBlockLimit)
{
    // The FS area [256, 768) may hold 2 x 244 - 10 = 478 bad blocks: DUT 0 has 478 there (and
    // 768, past the area), DUT 1 one more. The FS blocks all fit region 1's 21 good data blocks.
    std::set<u32> limit;
    for (u32 b = 257; limit.size() < 478; ++b) {
        if (b != 512) {
            limit.insert(b);
        }
    }
    std::set<u32> over = limit;
    over.insert(767);
    limit.insert(768);
    geometry.blkBadMax = 500;
    kValues = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    Standard();
    BadBlocksOf({limit, over, {}, {}});
    Build(id);
    sim.host.EventLogClear();
    ASSERT_NO_FATAL_FAILURE(ExpectPowerUpFailsDuts(0x2, "Found too many bad blocks in FS area: 479, on DUT3, max allowed is 478 \n"));
    const std::map<u32, u32> expected = ExpectedMap(limit);
    for (u32 logical = 32; logical < 44; ++logical) {
        EXPECT_EQ(Translate(logical)[0], Of(expected, logical)) << logical;
    }
}

TEST_P(MtkWctFmd4Test, CodeBlocksReachingTheFsStartFailTheDut)
{
    Layout(3, 0, 0);
    Partitions({{2, 2, 0, 0}, {4, 28, 0, 0}});
    // The code partitions end at logical 31 (physical 29 on a clean DUT); the FS area starts at
    // physical 30.
    FsOptions(32, 30, 256);
    Option("Map Table Offset", static_cast<u32>(40 * Geom().BlockBytes()));
    ImageFill(48);
    mtk_wct::PutRaw(imageBytes, Geom(), 40 * Geom().BlockBytes(), mtk_wct::LE32s({1, 0}));
    Commit();
    BadBlocksOf({{}, {20}, {}, {}});
    Build(id);
    sim.host.EventLogClear();
    ASSERT_NO_FATAL_FAILURE(ExpectPowerUpFailsDuts(0x2, "FS Image start after 30, on DUT3, currently 30 \n"));
}

TEST_P(MtkWctFmd4Test, CodeBlocksPastTheDeviceFailTheDut)
{
    // Partition 1 ends at logical 1019, physical 1017 on a clean DUT: DUT 1's ten bad blocks
    // push it past the device's last block.
    Layout(3, 0, 0);
    Partitions({{2, 2, 0, 0}, {1000, 20, 0, 0}});
    FsOptions(NONE, 0, 0);
    ImageFill(8);
    Commit();
    BadBlocksOf({{}, {100, 101, 102, 103, 104, 105, 106, 107, 108, 109}, {}, {}});
    Build(id);
    sim.host.EventLogClear();
    ASSERT_NO_FATAL_FAILURE(ExpectPowerUpFailsDuts(0x2, "Code partitions exceed device size on DUT3 \n"));
    EXPECT_EQ(Translate(1019)[0], 1017u);
}

INSTANTIATE_TEST_SUITE_P(Generations, MtkWctFmd4Test, testing::Values(178u, 185u));

// ---- FMD 4, feature set 2: the list block, partitions behind their reservations ----

TEST_P(MtkWctBoth, Fmd4ListBlockAndReservations)
{
    Layout(2, 0, 2);
    // Partition 2 reserves 8 blocks: partition 3 starts 8 blocks behind its start, partition 4
    // behind partition 3's last block. No FS area.
    Partitions({{1, 1, 0, 0}, {2, 1, 0x01, 0}, {3, 4, 0x01, 8}, {11, 3, 0x01, 0}, {14, 2, 0x02, 0}});
    FsOptions(NONE, 0, 0);
    ImageFill(20);
    Commit();
    // DUT 2: six bad blocks inside partition 2's reservation: its blocks run past it.
    BadBlocksOf({{}, {3}, {5, 6, 7, 8, 9, 10}, {12, 13}});
    Build(id);
    sim.host.EventLogClear();
    ASSERT_NO_FATAL_FAILURE(ExpectPowerUpFailsDuts(0x4, "Not enough blocks in partition 2 on DUT2 \n"));
    for (int dut : {0, 1, 3}) {
        SCOPED_TRACE(testing::Message() << "DUT " << dut);
        const std::set<u32>& bad = m_bad[dut];
        std::map<u32, u32> m = {{1, GoodFrom0(0, bad)}, {2, GoodFrom0(1, bad)}};
        LayFrom(m, 3, 4, m[2] + 1, bad);
        LayFrom(m, 11, 3, m[3] + 8, bad);
        LayFrom(m, 14, 2, m[13] + 1, bad);
        for (u32 logical = 1; logical < 16; ++logical) {
            if (logical < 7 || logical >= 11) {
                EXPECT_EQ(Translate(logical)[dut], m[logical]) << "logical " << logical;
            }
        }
        // List header, space and list pages in partition 1's start block; mapping tables from
        // partition 3 on.
        EXPECT_EQ(DutPage(PageDataGet(2, 0), dut), Expected(2, 0, [](Bytes& b) { ListHeaderPage(b); }));
        EXPECT_EQ(DutPage(PageDataGet(2, 1), dut), Expected(2, 1, [&](Bytes& b) {
                      Entries entries(14);
                      entries[0] = std::array<u32, 3>{m[3], m[6], m[3] + 7};
                      entries[1] = std::array<u32, 3>{m[11], m[13], m[13]};
                      entries[2] = std::array<u32, 3>{m[14], m[15], m[15]};
                      SpacePage(b, 3, entries);
                  }));
        EXPECT_EQ(DutPage(PageDataGet(2, 2), dut), Expected(2, 2, [&](Bytes& b) {
                      std::vector<ListRecord> records = {{m[3], "ENFB"}, {m[11], "ENFB"}, {m[14], "RESB"}};
                      records.resize(10, {0, nullptr});
                      ListPage(b, records, 3, 4);
                  }));
        EXPECT_EQ(DutPage(PageDataGet(11, 0), dut),
                  Expected(11, 0, [&](Bytes& b) { MappingPage(b, {m[12], m[13], m[14]}); }));
    }
    EXPECT_EQ(PageDataGet(3, 0).mode, BadBlockMgr::DATA_MODE_GANG) << "no mapping table before partition 3";
    EXPECT_EQ(PageDataGet(2, 3).mode, BadBlockMgr::DATA_MODE_GANG);
}

// ---- FMD 4, feature set 1: the ex-header, the code blocks 5 further from partition 3 on ----

class MtkWctFeatureSet1Test : public MtkWctBoth {
protected:
    // Partitions 0 (1-3), 1 (4-5), 2 (6, the list block), 3 (7-8), 4 (9-10, a mapping table, 4
    // reserved), 5 (13-14); the ex-header record at byte 2000 of block 3's main areas (it runs
    // into page 1), written also into block 8 by the first generation.
    void Standard(u32 lastAttribute = 0)
    {
        Layout(1, 0, 0);
        Partitions({{1, 3, 0, 0}, {4, 2, 0, 0}, {6, 1, 0x01, 0}, {7, 2, 0x02, 0}, {9, 2, 0x01, 4}, {13, 2, lastAttribute, 0}});
        Option("Ex-Header Block", 3 | 8u << 16);
        Option("Ex-Header Addr", 2000);
        ImageFill(20);
        Commit();
    }
    std::map<u32, u32> ExpectedMap(const std::set<u32>& bad) const
    {
        std::map<u32, u32> m;
        for (u32 l = 1; l < 7; ++l) {
            m[l] = GoodFrom0(l - 1, bad);
        }
        for (u32 l = 7; l < 9; ++l) {
            m[l] = GoodFrom0(l - 1 + 5, bad);
        }
        LayFrom(m, 9, 2, m[8] + 1, bad);
        LayFrom(m, 13, 2, m[9] + 4, bad);
        return m;
    }
    // The DUT's ex-header record: the image's, blocks of logical 4 and 5 at 32 and 40, the last
    // one (5) at 108.
    Bytes Record(const std::map<u32, u32>& m, u32 first = 4) const
    {
        Bytes r = mtk_wct::GetMain(imageBytes, Geom(), mtk_wct::BlockPosition(Geom(), 3) + 2000, 128);
        for (u32 k = 0; k < 10 && first + k <= 5; ++k) {
            PutLE(&r[32 + 8 * k], Of(m, first + k), 4);
        }
        PutLE(&r[108], Of(m, 5), 4);
        return r;
    }
};

INSTANTIATE_TEST_SUITE_P(Generations, MtkWctFeatureSet1Test, testing::Values(178u, 185u));

TEST_P(MtkWctFeatureSet1Test, MapExHeaderAndListBlock)
{
    Standard();
    BadBlocksOf({{}, {2}, {11, 12}, {9}});
    Build(id);
    ASSERT_FALSE(PowerUp());
    for (int dut = 0; dut < 4; ++dut) {
        SCOPED_TRACE(testing::Message() << "DUT " << dut);
        const std::map<u32, u32> m = ExpectedMap(m_bad[dut]);
        for (const auto& [logical, physical] : m) {
            EXPECT_EQ(Translate(logical)[dut], physical) << "logical " << logical;
        }
        const Bytes record = Record(m);
        u32 x = 0;
        for (u32 w = 0; w < 32; ++w) {
            x ^= GetLE(&record[4 * w], 4);
        }
        // Header: logical 2 and 3 below partition 1; bytes 24-27 of each record XOR the record.
        EXPECT_EQ(DutPage(PageDataGet(1, 0), dut), Expected(1, 0, [&](Bytes& b) {
                      HeaderPage(b, {Of(m, 2), Of(m, 3), 0, 0, 0, 0});
                      for (u32 r = 0; r < 8; ++r) {
                          PutLE(&b[64 * r + 24], GetLE(&b[64 * r + 24], 4) ^ x, 4);
                      }
                  }));
        // The record across pages 0 and 1 of block 3.
        EXPECT_EQ(DutPage(PageDataGet(3, 0), dut),
                  Expected(3, 0, [&](Bytes& b) { std::copy(record.begin(), record.begin() + 48, b.begin() + 2000); }));
        EXPECT_EQ(DutPage(PageDataGet(3, 1), dut),
                  Expected(3, 1, [&](Bytes& b) { std::copy(record.begin() + 48, record.end(), b.begin()); }));
        // The list block in partition 2: space entries from partition 3, the list from 2 with its
        // first record 0.
        EXPECT_EQ(DutPage(PageDataGet(6, 1), dut), Expected(6, 1, [&](Bytes& b) {
                      Entries entries(14);
                      entries[0] = std::array<u32, 3>{Of(m, 7), Of(m, 8), Of(m, 8)};
                      entries[1] = std::array<u32, 3>{Of(m, 9), Of(m, 10), Of(m, 9) + 3};
                      entries[2] = std::array<u32, 3>{Of(m, 13), Of(m, 14), Of(m, 14)};
                      SpacePage(b, 3, entries);
                  }));
        EXPECT_EQ(DutPage(PageDataGet(6, 2), dut), Expected(6, 2, [&](Bytes& b) {
                      std::vector<ListRecord> records = {{0, "ENFB"}, {Of(m, 7), "RESB"}, {Of(m, 9), "ENFB"}, {Of(m, 13), nullptr}};
                      records.resize(10, {0, nullptr});
                      ListPage(b, records, 4, 4);
                  }));
        // Mapping tables from partition 4 on: logical 10 and the unmapped gap block 11.
        EXPECT_EQ(DutPage(PageDataGet(9, 0), dut), Expected(9, 0, [&](Bytes& b) { MappingPage(b, {Of(m, 10), NONE}); }));
    }
    // The first generation writes the record into both ex-header blocks, V306 into its own page only.
    const PageData other = PageDataGet(8, 0);
    EXPECT_EQ(other.mode, id == 178 ? BadBlockMgr::DATA_MODE_PER_DUT : BadBlockMgr::DATA_MODE_GANG);
    if (id == 178) {
        const Bytes record = Record(ExpectedMap(m_bad[1]));
        EXPECT_EQ(DutPage(other, 1),
                  Expected(8, 0, [&](Bytes& b) { std::copy(record.begin(), record.begin() + 48, b.begin() + 2000); }));
    }
}

TEST_P(MtkWctFeatureSet1Test, FinalUImage)
{
    // The first generation's U-Image is the last code partition; V306 knows one only before a
    // final B-Image, so a final U-Image is a plain partition to it.
    Standard(0x10);
    Build(id);
    ASSERT_FALSE(PowerUp());
    const std::map<u32, u32> m = ExpectedMap({});
    const bool uImage = id == 178;
    // The U-Image (partition 5) has no space entry; its range lies before the eleventh entry.
    Bytes gap(16, 0xFF);
    if (uImage) {
        PutLE(&gap[0], Of(m, 13), 4);
        PutLE(&gap[4], Of(m, 14), 4);
    }
    EXPECT_EQ(DutPage(PageDataGet(6, 1), 0), Expected(6, 1, [&](Bytes& b) {
                  Entries entries(14);
                  entries[0] = std::array<u32, 3>{Of(m, 7), Of(m, 8), Of(m, 8)};
                  entries[1] = std::array<u32, 3>{Of(m, 9), Of(m, 10), Of(m, 9) + 3};
                  if (!uImage) {
                      entries[2] = std::array<u32, 3>{Of(m, 13), Of(m, 14), Of(m, 14)};
                  }
                  SpacePage(b, uImage ? 2 : 3, entries, gap);
              }));
    EXPECT_EQ(DutPage(PageDataGet(6, 2), 0), Expected(6, 2, [&](Bytes& b) {
                  std::vector<ListRecord> records = {{0, "ENFB"}, {Of(m, 7), "RESB"}, {Of(m, 9), "ENFB"}, {Of(m, 13), nullptr}};
                  records.resize(10, {0, nullptr});
                  ListPage(b, records, uImage ? 3 : 4, 4);
              }));
}

TEST_P(MtkWctFeatureSet1Test, Fmd4PlacesNoFsPartition)
{
    Layout(1, 0, 0);
    Partitions({{1, 3, 0, 0}, {4, 2, 0, 0}, {6, 1, 0, 0}, {16, 256, 0x04, 0}});
    Option("Ex-Header Block", 3);
    Option("Ex-Header Addr", 0);
    ImageFill(8);
    Commit();
    Build(id);
    sim.host.EventLogClear();
    EXPECT_TRUE(PowerUp());
    EXPECT_EQ(sim.host.MisCompares().size(), 4u);
    EXPECT_EQ(sim.host.EventLog().back(), "Format 3 does not use FMD4x \n");
}

// ---- FMD 5, feature set 1: the block table and the FS regions of the image ----

class MtkWctFmd5Test : public MtkWctBoth {
protected:
    static constexpr u32 kTableBlock = 60;
    // The block table: 0, 1, 2, then 100, 102, 104, ...
    static u32 TableEntry(u32 k) { return k < 3 ? k : 100 + 2 * (k - 3); }
    static u32 TableIndex(u32 block)
    {
        return block < 3 ? block : (block - 100) / 2 + 3;
    }
    // Partitions 0 (1-2), 1 (3-4), 2 (5, the list block), 3 (6-7), 4 (8-10, a mapping table),
    // the FS partition 5 (16-24) in two regions: one at 16 with its map block 17 and data blocks
    // 18-21 in two groups, one at 22 with its map block 22 and data blocks 23-24.
    void Standard()
    {
        Layout(1, 0x500, 0);
        Partitions({{1, 2, 0, 0}, {3, 2, 0, 0}, {5, 1, 0, 0}, {6, 2, 0x02, 0}, {8, 3, 0x01, 0}, {16, 9, 0x04, 0}});
        Option("Ex-Header Block", 3);
        Option("Ex-Header Addr", 64);
        Option("Map Table Offset", static_cast<u32>(mtk_wct::BlockPosition(Geom(), kTableBlock)));
        ImageFill(64);
        std::vector<u32> table = {0};
        for (u32 k = 0; k < 40; ++k) {
            table.push_back(TableEntry(k));
        }
        mtk_wct::PutMain(imageBytes, Geom(), mtk_wct::BlockPosition(Geom(), kTableBlock), mtk_wct::LE32s(table));
        mtk_wct::RegionWrite(imageBytes, Geom(), 16,
                             {1, 2, 4, 4, 64,
                              {Entry(300, 0), Entry(301, 1), Entry(302, 0), Entry(303, 1), Entry(310, 0), Entry(311, 1),
                               Entry(312, 0), Entry(313, 1), Entry(320, 0)}});
        mtk_wct::RegionWrite(imageBytes, Geom(), 22,
                             {0, 1, 2, 2, 32, {Entry(400, 0), Entry(401, 0), Entry(410, 0), Entry(411, 0), Entry(420, 0)}});
        Commit();
    }
};

INSTANTIATE_TEST_SUITE_P(Generations, MtkWctFmd5Test, testing::Values(178u, 185u));

TEST_P(MtkWctFmd5Test, MapsAndReplacementsPerDut)
{
    Standard();
    // DUT 1: block 1 moves the first partition; DUT 2: table entry 102 and two data blocks of
    // region 0 bad; DUT 3: region 0's top reserve and a group-1 reserve bad.
    BadBlocksOf({{}, {1}, {102, 300, 301}, {320, 313, 401}});
    Build(id);
    ASSERT_FALSE(PowerUp());
    struct Case {
        int dut;
        std::map<u32, u32> blocks;  // logical -> physical
    };
    const Case cases[] = {
        // Partition 3 starts 5 entries further (entry 10).
        {0, {{1, 0}, {2, 1}, {3, 2}, {4, 100}, {5, 102}, {6, 114}, {7, 116}, {8, 118}, {10, 122},
             {17, 320}, {18, 300}, {21, 303}, {22, 420}, {23, 400}, {24, 401}}},
        // The first partition on 0 and 2: the table continues behind entry 2.
        {1, {{1, 0}, {2, 2}, {3, 100}, {4, 102}, {5, 104}, {6, 116}, {10, 124}}},
        // 102 passed over; data blocks 18 and 19 on their groups' first reserves.
        {2, {{4, 100}, {5, 104}, {6, 116}, {18, 310}, {19, 311}, {20, 302}, {17, 320}}},
        // The map block takes the highest good reserve above group 0's cursor; 401 is replaced
        // by 410.
        {3, {{17, 312}, {18, 300}, {24, 410}, {22, 420}}},
    };
    for (const Case& c : cases) {
        for (const auto& [logical, physical] : c.blocks) {
            EXPECT_EQ(Translate(logical)[c.dut], physical) << "DUT " << c.dut << " logical " << logical;
        }
    }
    // Region 0's mapping table on DUT 2: slot of data block 0 = reserve 4 / 2 groups, of data
    // block 1 = 5 / 2; each group's slot at 64 - 16 + 2 x group gets that + 1.
    const PageData map = PageDataGet(17, 0);
    ASSERT_EQ(map.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(DutPage(map, 2), Expected(17, 0, [](Bytes& b) {
                  PutLE(&b[0], 2, 2);
                  PutLE(&b[2], 2, 2);
                  PutLE(&b[48], 3, 2);
                  PutLE(&b[50], 3, 2);
              }));
    EXPECT_EQ(DutPage(map, 0), Expected(17, 0, [](Bytes&) {}));
    // Region 1 on DUT 3: data block 1 on reserve 2 (index 2 / 1 group).
    EXPECT_EQ(DutPage(PageDataGet(22, 0), 3), Expected(22, 0, [](Bytes& b) {
                  PutLE(&b[2], 2, 2);
                  PutLE(&b[16], 3, 2);
              }));
    EXPECT_EQ(PageDataGet(17, 1).mode, BadBlockMgr::DATA_MODE_GANG) << "past the mapping table";
}

TEST_P(MtkWctFmd5Test, PagesTakeTheTableIndices)
{
    Standard();
    BadBlocksOf({{}, {1}, {102}, {}});
    Build(id);
    ASSERT_FALSE(PowerUp());
    for (int dut = 0; dut < 3; ++dut) {
        SCOPED_TRACE(testing::Message() << "DUT " << dut);
        std::map<u32, u32> phys;
        std::map<u32, u32> index;
        for (u32 l = 1; l < 11; ++l) {
            phys[l] = Translate(l)[dut];
            if (l >= 3) {
                index[l] = TableIndex(phys[l]);
            }
        }
        // The ex-header and the list, space and mapping pages carry table indices, the header
        // page blocks.
        Bytes record = mtk_wct::GetMain(imageBytes, Geom(), mtk_wct::BlockPosition(Geom(), 3) + 64, 128);
        PutLE(&record[32], index[3], 4);
        PutLE(&record[40], index[4], 4);
        PutLE(&record[108], index[4], 4);
        u32 x = 0;
        for (u32 w = 0; w < 32; ++w) {
            x ^= GetLE(&record[4 * w], 4);
        }
        EXPECT_EQ(DutPage(PageDataGet(3, 0), dut),
                  Expected(3, 0, [&](Bytes& b) { std::copy(record.begin(), record.end(), b.begin() + 64); }));
        EXPECT_EQ(DutPage(PageDataGet(1, 0), dut), Expected(1, 0, [&](Bytes& b) {
                      HeaderPage(b, {phys[2], 0, 0, 0, 0, 0});
                      for (u32 r = 0; r < 8; ++r) {
                          PutLE(&b[64 * r + 24], GetLE(&b[64 * r + 24], 4) ^ x, 4);
                      }
                  }));
        EXPECT_EQ(DutPage(PageDataGet(5, 1), dut), Expected(5, 1, [&](Bytes& b) {
                      Entries entries(14);
                      entries[0] = std::array<u32, 3>{index[6], index[7], index[7]};
                      entries[1] = std::array<u32, 3>{index[8], index[10], index[10]};
                      SpacePage(b, 2, entries);
                  }));
        EXPECT_EQ(DutPage(PageDataGet(5, 2), dut), Expected(5, 2, [&](Bytes& b) {
                      std::vector<ListRecord> records = {{0, nullptr}, {index[6], "RESB"}, {index[8], "ENFB"}};
                      records.resize(10, {0, nullptr});
                      ListPage(b, records, 3, 4);
                  }));
        EXPECT_EQ(DutPage(PageDataGet(8, 0), dut),
                  Expected(8, 0, [&](Bytes& b) { MappingPage(b, {index[9], index[10], NONE}); }));
    }
}

TEST_P(MtkWctFmd5Test, ProgramMapAndRegionFailures)
{
    Standard();
    // DUT 1: both data blocks of region 1 on group 0 bad with one reserve left, then no entry
    // for its map block; DUT 2: table entry past the device.
    BadBlocksOf({{}, {400, 410}, {}, {}});
    Build(id);
    std::vector<bool> expected(30, true);
    expected[0] = false;   // before the first partition
    for (u32 b = 11; b < 16; ++b) {
        expected[b] = false;  // the gap before the FS partition
    }
    expected[16] = false;  // region 0's header block
    for (u32 b = 25; b < 30; ++b) {
        expected[b] = false;  // past the FS partition
    }
    EXPECT_EQ(ProgramFlags(0, 30), expected);
    sim.host.EventLogClear();
    ASSERT_NO_FATAL_FAILURE(ExpectPowerUpFailsDuts(0x2, "Found too many bad blocks on DUT3, Can not allocate FS remap block \n"));
}

TEST_P(MtkWctFmd5Test, ImageDataOfEachDutCheckedBeforeUse)
{
    const struct {
        const char* name;
        std::function<void(Bytes&, const mtk_wct::ImageGeom&)> spoil;
        const char* line;
    } cases[] = {
        {"block table entry past the device",
         [](Bytes& image, const mtk_wct::ImageGeom& g) {
             mtk_wct::PutMain(image, g, mtk_wct::BlockPosition(g, kTableBlock) + 4 + 4 * 3, mtk_wct::LE32s({5000}));
         },
         "Image Error: block table entry 3 is 5000, past the device, on DUT4 \n"},
        {"no entry for the first partition's last block",
         [](Bytes& image, const mtk_wct::ImageGeom& g) {
             mtk_wct::PutMain(image, g, mtk_wct::BlockPosition(g, kTableBlock) + 4 + 4 * 1, mtk_wct::LE32s({7}));
         },
         "Image Error: block table holds no entry for block 1 on DUT4 \n"},
        {"map entry of a group past the region's groups",
         [](Bytes& image, const mtk_wct::ImageGeom& g) {
             mtk_wct::PutRaw(image, g, 22 * g.BlockBytes() + 48 + 4, mtk_wct::LE32s({Entry(401, 1)}));
         },
         "Image Error: FS map entry 1 of the region at block 22 is 0x19101 on DUT4 \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Standard();
        c.spoil(imageBytes, Geom());
        Commit();
        Build(id);
        sim.host.EventLogClear();
        sim.host.MisComparesClear();
        EXPECT_TRUE(PowerUp());
        EXPECT_EQ(sim.host.MisCompares().size(), 4u);
        EXPECT_NE(sim.host.EventLogText().find(c.line), std::string::npos) << sim.host.EventLogText();
        Destroy();
        sim.host.ActiveDutsSet(0xF);
    }
}

TEST_P(MtkWctBoth, Fmd5FsAreaFromTheOptions)
{
    // Feature set 2: the FS disk runs from "FielSystem Start Block" over the count at "Map Table
    // Offset" (one region at 16: its map block 16, data blocks 17-19 on 300-302); the block
    // table follows the count. The FS area must start at or behind its physical start.
    for (const u32 physicalStart : {300u, 350u}) {
        SCOPED_TRACE(physicalStart);
        Layout(2, 0x500, 0);
        Partitions({{1, 2, 0, 0}, {3, 2, 0, 0}, {5, 2, 0, 0}});
        FsOptions(16, physicalStart, 256);
        const u64 table = mtk_wct::BlockPosition(Geom(), 60);
        Option("Map Table Offset", static_cast<u32>(table));
        ImageFill(64);
        mtk_wct::PutMain(imageBytes, Geom(), table, mtk_wct::LE32s({4, 0, 1, 2, 3, 4, 5, 6}));
        mtk_wct::RegionWrite(imageBytes, Geom(), 16,
                             {0, 1, 3, 3, 32, {Entry(300, 0), Entry(301, 0), Entry(302, 0), Entry(310, 0), Entry(320, 0)}});
        Commit();
        // DUT 1: data block 1 replaced by reserve 3.
        ClearBadBlocks();
        BadBlocks(1, {301});
        Build(id);
        sim.host.EventLogClear();
        sim.host.MisComparesClear();
        const bool noSocketLeft = PowerUp();
        if (physicalStart == 300) {
            EXPECT_FALSE(noSocketLeft);
            const std::array<u32, 10> expected = {NONE, 0, 1, 2, 3, 4, 5, NONE, NONE, NONE};
            for (u32 logical = 1; logical < 7; ++logical) {
                EXPECT_EQ(Translate(logical)[0], expected[logical]) << logical;
            }
            EXPECT_EQ(Translate(16)[0], 320u);
            EXPECT_EQ(Translate(19)[0], 302u);
            EXPECT_EQ(Translate(18)[1], 310u);
            // The region's mapping table tells the target of the replacement here too.
            const PageData map = PageDataGet(16, 0);
            EXPECT_EQ(DutPage(map, 0), Expected(16, 0, [](Bytes&) {}));
            EXPECT_EQ(DutPage(map, 1), Expected(16, 0, [](Bytes& b) {
                          PutLE(&b[2], 3, 2);
                          PutLE(&b[16], 4, 2);
                      }));
        } else {
            EXPECT_TRUE(noSocketLeft);
            EXPECT_EQ(sim.host.EventLog().back(), "FS Image start after 350, on DUT1, currently 300 \n");
        }
        Destroy();
        sim.host.ActiveDutsSet(0xF);
    }
}

// ---- the image's tables read by the initialisation ----

TEST_P(MtkWctBoth, ImageTablesCheckedByTheInitialisation)
{
    auto fmd5 = [&](const mtk_wct::RegionSpec& region) {
        Layout(1, 0x500, 0);
        Partitions({{1, 2, 0, 0}, {3, 2, 0, 0}, {16, 8, 0x04, 0}});
        Option("Ex-Header Block", 3);
        Option("Ex-Header Addr", 0);
        Option("Map Table Offset", 0);
        ImageFill(30);
        mtk_wct::RegionWrite(imageBytes, Geom(), 16, region);
        Commit();
    };
    const std::vector<u32> entries = {Entry(300, 0), Entry(301, 0), Entry(302, 0)};
    const struct {
        const char* name;
        std::function<void()> set;
        const char* text;
    } cases[] = {
        {"groups", [&] { fmd5({0, 9, 2, 2, 64, entries}); }, "Image Error: FS region at block 16: GroupNum 9 has bad value"},
        {"data blocks above the entries", [&] { fmd5({0, 1, 4, 3, 64, entries}); },
         "Image Error: FS region at block 16: PhysicalBlkNum 3 has bad value"},
        {"reserve inside the data entries", [&] { fmd5({0, 1, 2, 1, 64, entries}); },
         "Image Error: FS region at block 16: RvdBlkStartAddr 1 has bad value"},
        {"mapping table too small", [&] { fmd5({0, 1, 2, 2, 8, entries}); },
         "Image Error: FS region at block 16: mapping table size 8 has bad value"},
        // Blocks 16 to 24: one past the partition's last block 23.
        {"region past its disk", [&] { fmd5({6, 1, 2, 2, 64, entries}); }, "Image Error: FS region at block 16 runs past its disk"},
        {"FMD 4 count past its regions",
         [&] {
             Layout(3, 0, 0);
             Partitions({{2, 2, 0, 0}});
             FsOptions(32, 256, 256);
             Option("Map Table Offset", static_cast<u32>(Geom().BlockBytes()));
             ImageFill(8);
             mtk_wct::PutRaw(imageBytes, Geom(), Geom().BlockBytes(), mtk_wct::LE32s({245}));
             Commit();
         },
         "Image Error: FS logical block count 245 does not fit the FS area"},
        {"FMD 4 pattern page before the image",
         [&] {
             Layout(3, 0, 0);
             Partitions({{2, 2, 0, 0}});
             FsOptions(32, 256, 256);
             Option("Map Table Offset", 16);
             ImageFill(8);
             mtk_wct::PutRaw(imageBytes, Geom(), 16, mtk_wct::LE32s({1}));
             Commit();
         },
         "Image Error: pattern page before 'Map Table Offset' lies outside the image"},
        {"FMD 4 placement values past the image",
         [&] {
             Layout(3, 0, 0);
             Partitions({{2, 2, 0, 0}});
             FsOptions(32, 256, 256);
             Option("Map Table Offset", static_cast<u32>(8 * Geom().BlockBytes() - 8));
             ImageFill(8);
             mtk_wct::PutRaw(imageBytes, Geom(), 8 * Geom().BlockBytes() - 8, mtk_wct::LE32s({10}));
             Commit();
         },
         "Image Error: FS placement table lies past the image end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        const HostException e = ExpectRaise([&] { Build(id); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
        EXPECT_EQ(e.file, FileName());
        Destroy();
        EXPECT_EQ(sim.host.MemLiveBlocks(), 0u);
    }
}

// ---- the options ----

TEST_P(MtkWctBoth, OptionsOutOfRangeAreRefused)
{
    const struct {
        const char* name;
        std::function<void()> change;
        std::string text;
    } cases[] = {
        {"no partitions", [&] { Option("Max Partitions", 0); }, "Image Error: Number of Partitions set to 0."},
        {"17 partitions", [&] { Option("Max Partitions", 17); }, "'Max Partitions' has bad value"},
        {"feature set 0", [&] { Option("Feature set", 4); }, "'Feature set' has bad value"},
        {"start past the device", [&] { Option(Name(1, "Start"), 1025); },
         "Partition Address exceeds device size."},
        {"size past the device", [&] { Option(Name(1, "Size"), 1021); },
         "'MTK Partition 1 Size' has bad value"},
        {"partitions out of order", [&] { Option(Name(1, "Start"), 2); },
         "'MTK Partition 1 Start' has bad value"},
        {"first partition unused", [&] { Option(Name(0, "Start"), NONE); },
         "'MTK Partition 0 Start' has bad value"},
        {"FS start inside a partition", [&] { FsOptions(5, 100, 256); },
         "'FielSystem Start Block' has bad value"},
        {"FS area past the device", [&] { FsOptions(32, 100, 1000); },
         "'FileSystem Physical number of Blocks' has bad value"},
        {"ex-header record past its block",
         [&] {
             Option("Feature set", 1);
             Option("Ex-Header Block", 3);
             Option("Ex-Header Addr", 64 * 2048 - 127);
         },
         "'Ex-Header Addr' has bad value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Layout(3, 0, 0);
        Partitions({{2, 2, 0, 0}, {4, 4, 0, 0}});
        FsOptions(NONE, 0, 0);
        c.change();
        ImageFill(8);
        Commit();
        const HostException e = ExpectRaise([&] { Build(id); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
        Destroy();
    }
    // A partition option the host lacks.
    Layout(3, 0, 0);
    Partitions({{2, 2, 0, 0}, {4, 4, 0, 0}});
    Option("Max Partitions", 3);
    FsOptions(NONE, 0, 0);
    const HostException e = ExpectRaise([&] { Build(id); });
    EXPECT_EQ(e.text, "Missing parameter: MTK Partition 2 Start");
}

// ---- what V306 does differently ----

TEST_P(MtkWctBoth, UImageAndBImageOrder)
{
    // Partitions 0-2, then code partitions 3 and 4 with the attributes below (feature set 1).
    const struct {
        const char* name;
        u32 third;
        u32 last;
        const char* first;  // the first generation's refusal, or null
        const char* v306;
    } cases[] = {
        {"U-Image before a final B-Image", 0x10, 0x80, "U-Image is not the last code image", nullptr},
        {"U-Image last", 0, 0x10, nullptr, nullptr},
        {"B-Image before the last", 0x80, 0, nullptr, "B-Image is not the last code image"},
        {"U-Image before a last plain image", 0x10, 0, "U-Image is not the last code image", "U-Image is not the last code image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Layout(1, 0, 0);
        Partitions({{1, 1, 0, 0}, {2, 1, 0, 0}, {3, 1, 0, 0}, {4, 2, c.third, 0}, {6, 2, c.last, 0}});
        Option("Ex-Header Block", 1);
        Option("Ex-Header Addr", 0);
        ImageFill(8);
        Commit();
        const char* refusal = id == 178 ? c.first : c.v306;
        if (refusal != nullptr) {
            const HostException e = ExpectRaise([&] { Build(id); });
            EXPECT_EQ(e.text, refusal);
        } else {
            Build(id);
        }
        Destroy();
    }
}

class MtkWctV306Test : public MtkWctFixture {
protected:
    void SetUp() override
    {
        MtkWctFixture::SetUp();
        id = 185;
    }
};

TEST_F(MtkWctV306Test, AUImageBeforeAFinalBImage)
{
    Layout(1, 0, 0);
    // Boot (0), code (1), the list block (2), the U-Image (3), the B-Image (4).
    Partitions({{1, 1, 0, 0}, {2, 1, 0, 0}, {3, 1, 0, 0}, {4, 2, 0x10, 0}, {6, 2, 0x81, 0}});
    Option("Ex-Header Block", 1);
    Option("Ex-Header Addr", 0);
    ImageFill(10);
    Commit();
    BadBlocks(0, {5});
    Build(id);
    ASSERT_FALSE(PowerUp());
    // Logical 1-3 on 0-2; from partition 3 on 5 blocks further, past bad block 5.
    const std::array<u32, 8> physical = {NONE, 0, 1, 2, 9, 10, 11, 12};
    for (u32 logical = 1; logical < 8; ++logical) {
        EXPECT_EQ(Translate(logical)[0], physical[logical]) << logical;
    }
    // Space: count 5 - 1 - 1 - 3 = 0, the U-Image's entry zero, the B-Image's own entry, then
    // the U-Image's and B-Image's ranges behind the tenth entry.
    Bytes gap(16);
    PutLE(&gap[0], 9, 4);
    PutLE(&gap[4], 10, 4);
    PutLE(&gap[8], 11, 4);
    PutLE(&gap[12], 12, 4);
    EXPECT_EQ(DutPage(PageDataGet(3, 1), 0), Expected(3, 1, [&](Bytes& b) {
                  Entries entries(14);
                  entries[1] = std::array<u32, 3>{11, 12, 12};
                  SpacePage(b, 0, entries, gap);
              }));
    // List: the U-Image's record stays as the image has it; count 5 - 1 - 1 - 2 = 1.
    EXPECT_EQ(DutPage(PageDataGet(3, 2), 0), Expected(3, 2, [&](Bytes& b) {
                  const Bytes image(b.begin() + 16, b.begin() + 32);
                  std::vector<ListRecord> records = {{0, nullptr}, {0, nullptr}, {11, "ENFB"}};
                  records.resize(10, {0, nullptr});
                  ListPage(b, records, 1, 4);
                  std::copy(image.begin(), image.end(), b.begin() + 16);
              }));
}

TEST_P(MtkWctBoth, MappingTablesOfRotatingPartitionsAndTheExHeaderBlocks)
{
    Layout(1, 0, 0);
    Partitions({{1, 1, 0, 0}, {2, 2, 0, 0}, {4, 1, 0, 0}, {5, 1, 0, 0}, {6, 3, 0x40, 0}});
    // The low half 0: the first generation lists from block 0, V306 from partition 1; block 5
    // is the second ex-header block.
    Option("Ex-Header Block", 5u << 16);
    Option("Ex-Header Addr", 100);
    ImageFill(10);
    Commit();
    Build(id);
    ASSERT_FALSE(PowerUp());
    EXPECT_EQ(PageDataGet(6, 0).mode, id == 185 ? BadBlockMgr::DATA_MODE_PER_DUT : BadBlockMgr::DATA_MODE_GANG);
    Bytes record = mtk_wct::GetMain(imageBytes, Geom(), 100, 128);
    const u32 first = id == 178 ? 0 : 2;
    for (u32 k = 0; first + k <= 3; ++k) {
        PutLE(&record[32 + 8 * k], first + k == 0 ? NONE : first + k - 1, 4);
    }
    PutLE(&record[108], 2, 4);
    EXPECT_EQ(DutPage(PageDataGet(0, 0), 0), Expected(0, 0, [&](Bytes& b) { std::copy(record.begin(), record.end(), b.begin() + 100); }));
    EXPECT_EQ(PageDataGet(5, 0).mode, id == 178 ? BadBlockMgr::DATA_MODE_PER_DUT : BadBlockMgr::DATA_MODE_GANG);
}

TEST_P(MtkWctBoth, EachDeviceSetStartsWithoutRemapRecords)
{
    Layout(1, 0x500, 0);
    Partitions({{1, 2, 0, 0}, {3, 2, 0, 0}, {16, 3, 0x04, 0}});
    Option("Ex-Header Block", 3);
    Option("Ex-Header Addr", 0);
    Option("Map Table Offset", static_cast<u32>(mtk_wct::BlockPosition(Geom(), 29)));
    ImageFill(30);
    mtk_wct::PutMain(imageBytes, Geom(), mtk_wct::BlockPosition(Geom(), 29), mtk_wct::LE32s({0, 0, 1, 2, 3, 4}));
    mtk_wct::RegionWrite(imageBytes, Geom(), 16,
                         {0, 1, 2, 2, 32, {Entry(300, 0), Entry(301, 0), Entry(302, 0), Entry(303, 0), Entry(304, 0)}});
    Commit();
    BadBlocks(0, {300});
    Build(id);
    ASSERT_FALSE(PowerUp());
    // Data block 0 on reserve 2: its slot 2, the group's 3.
    EXPECT_EQ(DutPage(PageDataGet(16, 0), 0), Expected(16, 0, [](Bytes& b) {
                  PutLE(&b[0], 2, 2);
                  PutLE(&b[16], 3, 2);
              }));
    // The next devices have no bad block: their map page carries nothing of the first ones.
    ClearBadBlocks();
    ASSERT_FALSE(PowerUp());
    EXPECT_EQ(DutPage(PageDataGet(16, 0), 0), Expected(16, 0, [](Bytes&) {}));
}

TEST_P(MtkWctBoth, RefusedHostMemoryRaises553)
{
    // FMD 5 with an FS partition and FMD 4 with an FS area: whichever allocation is refused.
    const std::vector<std::function<void()>> setups = {
        [&] {
            Layout(1, 0x500, 0);
            Partitions({{1, 2, 0, 0}, {3, 2, 0, 0}, {16, 3, 0x04, 0}});
            Option("Ex-Header Block", 3);
            Option("Ex-Header Addr", 0);
            Option("Map Table Offset", 0);
            ImageFill(30);
            mtk_wct::RegionWrite(imageBytes, Geom(), 16, {0, 1, 2, 2, 32, {Entry(300, 0), Entry(301, 0), Entry(302, 0)}});
            Commit();
        },
        [&] {
            Layout(3, 0, 0);
            Partitions({{2, 2, 0, 0}});
            FsOptions(32, 256, 256);
            Option("Map Table Offset", static_cast<u32>(Geom().BlockBytes()));
            ImageFill(8);
            mtk_wct::PutRaw(imageBytes, Geom(), Geom().BlockBytes(), mtk_wct::LE32s({2, 0, 1}));
            Commit();
        },
    };
    for (const auto& setup : setups) {
        setup();
        EXPECT_GT(RefusedAllocationsCheck(), 10u);
    }
}

} // namespace
