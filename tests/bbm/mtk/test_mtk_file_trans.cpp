// "MTK File Trans format" (99): partition options and their checks, the program map, each DUT's
// map over several bad-block patterns, the bad-block limits and the placement table's faults,
// and every page it builds against its format.
#include "bbm/mtk/MtkFileTransFixture.h"

#include "ose/OseKernel.h"

#include <gtest/gtest.h>

namespace {

using namespace mtk_format;
using Bytes = std::vector<u8>;

class MtkFileTransTest : public MtkFileTransFixture {
protected:
    // Three code partitions (0-3, 4-7 with a mapping table, 8-11 with one), a gap (12-15), and an
    // FS partition of two regions from block 16 with 10 FS blocks: logical 16-25, pattern blocks
    // 26 and 27, the placement table in block 28.
    void Standard(std::vector<u32> values = {0, 1, 2, 238, 239, 240, 243, 244, 300, 480})
    {
        Partitions({{0, 4, 1, 0, 0}, {4, 4, 1, 1, 0}, {8, 4, 1, 1, 0}, {16, 512, 0, 10, 0}});
        PlacementTable(28, values);
    }
};

// DUT 0 none; DUT 1 in the code area; DUT 2 the first blocks of region 0, one of region 1 and
// one past the area; DUT 3 five in region 0, so that three FS blocks move to region 1.
const std::vector<std::set<u32>> kPatterns = {{}, {2, 9, 13}, {16, 17, 300, 530}, {20, 21, 22, 23, 100}};

TEST_F(MtkFileTransTest, EachDutsMapOverItsBadBlocks)
{
    Standard();
    BadBlocksOf(kPatterns);
    Build(99);
    EXPECT_EQ(scheme->NumBlocksProgGet(), 8192u - 160u);
    ASSERT_FALSE(PowerUp());
    std::vector<std::map<u32, u32>> expected;
    for (int dut = 0; dut < 4; ++dut) {
        expected.push_back(ExpectedMap(m_bad[dut]));
    }
    for (u32 logical = 0; logical < 28; ++logical) {
        const auto physical = Translate(logical);
        for (int dut = 0; dut < 4; ++dut) {
            EXPECT_EQ(physical[dut], Of(expected[dut], logical)) << "logical " << logical << " DUT " << dut;
        }
    }
    // Hand-worked: DUT 3's region 0 holds 239 FS blocks, so value 239 (FS block 4) is the first
    // of region 1, behind its pattern block 272, while FS block 3 takes region 0's fifth good
    // block 24; DUT 2's pattern block of region 0 is 18.
    EXPECT_EQ(Translate(20)[3], 273u);
    EXPECT_EQ(Translate(19)[3], 24u);
    EXPECT_EQ(Translate(26)[2], 18u);
    EXPECT_EQ(Translate(16)[2], 19u);
    EXPECT_EQ(Translate(3)[1], 4u);
    // A block nothing maps: the device's last block.
    ose::DebugOutputClear();
    EXPECT_EQ(Translate(28), (std::array<u32, 4>{8191, 8191, 8191, 8191}));
    EXPECT_NE(ose::DebugOutput().find("unused 28 blk in 3 has called\n"), std::string::npos);
}

TEST_F(MtkFileTransTest, ProgramMapOfTheLayouts)
{
    const struct {
        const char* name;
        std::vector<Part> parts;
        std::vector<u32> values;
        u32 tableBlock;
        std::set<u32> on;                       // switched on
        std::vector<std::pair<u32, u32>> off;  // switched off, [first, end)
    } cases[] = {
        {"code, gap, FS", {{0, 4, 1, 0, 0}, {4, 4, 1, 1, 0}, {8, 4, 1, 1, 0}, {16, 512, 0, 10, 0}},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 28, {0, 4, 8, 26, 27}, {{12, 16}, {28, 8192}}},
        // The FS partition first: no code area to close.
        {"FS first", {{0, 256, 0, 5, 0}}, {0, 1, 2, 3, 4}, 6, {5}, {{6, 8192}}},
        // No FS partition: only the start blocks are switched on.
        {"no FS area", {{0, 10, 1, 0, 0}, {10, 20, 1, 1, 0}}, {}, 0, {0, 10}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Odd blocks on beforehand, to see what the scheme changes.
        for (u32 b = 0; b < 8192; ++b) {
            sim.host.BlockOpMapSet(1, b, b % 2 == 1);
        }
        Partitions(c.parts);
        if (!c.values.empty()) {
            PlacementTable(c.tableBlock, c.values);
        }
        Build(99);
        for (u32 b = 0; b < 8192; ++b) {
            bool expected = b % 2 == 1;
            for (const auto& [first, end] : c.off) {
                expected = expected && !(b >= first && b < end);
            }
            expected = expected || c.on.count(b) != 0;
            ASSERT_EQ(sim.host.BlockOpMapGet(1, b), expected) << "block " << b;
        }
        EXPECT_GE(sim.host.BlockOpMapCommits(), 1u);
        Destroy();
    }
}

TEST_F(MtkFileTransTest, OptionsAndImageChecked)
{
    const struct {
        const char* name;
        std::function<void()> set;
        std::string text;
    } cases[] = {
        {"an absent option", [&] { sim.host.OptionClear("MTK Partition 16 MFlag"); }, "Missing parameter: MTK Partition 16 MFlag"},
        {"a start past the device", [&] { Option("MTK Partition 2 Start", 8193); }, "Partition Address exceeds device size."},
        {"a partition past the device", [&] { Option("MTK Partition 3 Start", 8000), Option("MTK Partition 3 Size", 193); },
         "'MTK Partition 3 Size' has bad value"},
        {"a code flag neither 0 nor 1", [&] { Option("MTK Partition 1 CodeFlag", 2); }, "'MTK Partition 1 CodeFlag' has bad value"},
        {"more FS blocks than the regions hold", [&] { Option("MTK Partition 4 MFlag", 489); },
         "'MTK Partition 4 MFlag' has bad value"},
        // Its pattern block past the blocks programmed (8192 - 160): 7900 + 132 + 1 > 8032.
        {"an FS area the engine does not reach", [&] { Option("MTK Partition 4 Start", 7900), Option("MTK Partition 4 Size", 290), Option("MTK Partition 4 MFlag", 132); },
         "'MTK Partition 4 MFlag' has bad value"},
        {"a placement table past the image", [&] { sim.host.ImageSet(Bytes(28 * 64 * 2112 + 39, 0xFF)); },
         "Image Error: FS placement table lies past the image end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Standard();
        c.set();
        const HostException e = ExpectRaise([&] { Build(99); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
        EXPECT_EQ(e.file, "..\\BBMgr_MTK.cpp");
        Destroy();
    }
    // A start at the device's end is no address past it.
    Standard();
    Option("MTK Partition 5 Start", 8192);
    Option("MTK Partition 5 CodeFlag", 1);
    Build(99);
}

TEST_F(MtkFileTransTest, BadBlockLimitOfTheFsAreaCountsItsBoundBlock)
{
    // One region from 16 with 10 FS blocks: 234 bad blocks allowed in 16 to 272 (the bound block
    // 272 counted).
    geometry.blkBadMax = 300;
    Partitions({{0, 4, 1, 0, 0}, {4, 4, 1, 1, 0}, {16, 256, 0, 10, 0}});
    PlacementTable(27, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    std::set<u32> limit;
    for (u32 b = 30; b < 263; ++b) {
        limit.insert(b);
    }
    limit.insert(272);
    ASSERT_EQ(limit.size(), 234u);
    std::set<u32> over = limit;
    over.insert(29);
    std::set<u32> outside(limit.begin(), limit.end());
    outside.erase(272);
    outside.insert({273, 274});
    BadBlocksOf({limit, over, outside, {}});
    Build(99);
    EXPECT_FALSE(PowerUp());
    EXPECT_EQ(sim.host.ActiveDuts(), 0xDu);
    const auto log = sim.host.EventLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "Found too many bad blocks in FS area: 235, on DUT3, max allowed is 234 \n"),
              log.end());
    ASSERT_EQ(sim.host.MisCompares().size(), 1u);
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x2);
    EXPECT_EQ(sim.host.MisCompares()[0].op, AlgorithmTypes::DEV_OP_READ);
    // DUT 0: 10 FS blocks behind the pattern block 16, before its bad blocks.
    EXPECT_EQ(Translate(26)[0], 16u);
    EXPECT_EQ(Translate(16)[0], 17u);
    EXPECT_EQ(Translate(25)[0], 26u);
}

TEST_F(MtkFileTransTest, PlacementValuesThatDoNotFitFailTheirDut)
{
    const struct {
        const char* name;
        std::vector<u32> values;
        std::vector<std::set<u32>> bad;
        u8 failed;  // DUT mask
        std::string line;  // of the first failed DUT
    } cases[] = {
        // DUT 1's one bad block in region 1 lowers the area's bound to 487.
        {"past the area for one DUT", {0, 1, 2, 3, 4, 5, 6, 7, 8, 487}, {{}, {400}, {}, {}}, 0x2,
         "Image Error: FS placement value 487 of FS block 9 lies past the FS area on DUT3 \n"},
        {"past the area for all", {0, 1, 2, 3, 4, 5, 6, 7, 8, 488}, {{}, {}, {}, {}}, 0xF,
         "Image Error: FS placement value 488 of FS block 9 lies past the FS area on DUT4 \n"},
        {"decreasing", {0, 1, 2, 3, 4, 5, 7, 6, 8, 9}, {{}, {}, {}, {}}, 0xF,
         "Image Error: FS placement value 6 of FS block 7 is below the one before, on DUT4 \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.host.ActiveDutsSet(0xF);
        sim.host.EventLogClear();
        sim.host.MisComparesClear();
        ClearBadBlocks();
        Standard(c.values);
        BadBlocksOf(c.bad);
        Build(99);
        EXPECT_EQ(PowerUp(), c.failed == 0xF);
        EXPECT_EQ(sim.host.ActiveDuts(), 0xF & ~c.failed);
        const auto log = sim.host.EventLog();
        EXPECT_NE(std::find(log.begin(), log.end(), c.line), log.end()) << sim.host.EventLogText();
        EXPECT_EQ(sim.host.MisCompares().size(), c.failed == 0xF ? 4u : 1u);
        Destroy();
    }
    // 246 FS blocks of one value overfill region 0 (244 blocks) at FS block 244.
    sim.host.ActiveDutsSet(0xF);
    sim.host.EventLogClear();
    ClearBadBlocks();
    Partitions({{0, 4, 1, 0, 0}, {16, 512, 0, 246, 0}});
    PlacementTable(16 + 246 + 2, std::vector<u32>(246, 7));
    Build(99);
    EXPECT_TRUE(PowerUp());
    EXPECT_NE(sim.host.EventLogText().find("Image Error: FS placement value 7 of FS block 244 overfills its region on DUT1 \n"),
              std::string::npos);
}

TEST_F(MtkFileTransTest, CodeBlocksReachingTheFsAreaFailTheirDut)
{
    // Code up to block 15, FS from 16: a bad block in the code area would put block 15 on 16.
    Partitions({{0, 8, 1, 0, 0}, {8, 8, 1, 0, 0}, {16, 256, 0, 4, 0}});
    PlacementTable(21, {0, 1, 2, 3});
    BadBlocksOf({{}, {5}, {16}, {}});
    Build(99);
    EXPECT_FALSE(PowerUp());
    EXPECT_EQ(sim.host.ActiveDuts(), 0xDu);
    EXPECT_NE(sim.host.EventLogText().find("FS Image start after 16, on DUT3, currently 16 \n"), std::string::npos);
    // A bad block at the FS start only moves the pattern block.
    EXPECT_EQ(Translate(15)[2], 15u);
    EXPECT_EQ(Translate(20)[2], 17u);
}

// ---- pages ----

struct GeometryCase {
    const char* name;
    u32 mainWords;
    u32 spareWords;
    u8 width;
};

class MtkFileTransPages : public MtkFileTransTest, public ::testing::WithParamInterface<GeometryCase> {
protected:
    void SetUp() override
    {
        MtkFileTransTest::SetUp();
        geometry.mainWords = GetParam().mainWords;
        geometry.spareWords = GetParam().spareWords;
        geometry.devWidth = GetParam().width;
    }
    u32 PerPage() const { return geometry.mainWords / 4; }
};

TEST_P(MtkFileTransPages, EveryBuiltPageAgainstItsFormat)
{
    Standard();
    BadBlocksOf(kPatterns);
    Build(99);
    ASSERT_FALSE(PowerUp());
    ImageWindow(0, 28);
    std::vector<std::map<u32, u32>> maps;
    for (int dut = 0; dut < 4; ++dut) {
        maps.push_back(ExpectedMap(m_bad[dut]));
    }
    using Lay = std::function<void(Bytes&)>;
    const struct {
        const char* name;
        u32 block;
        u32 page;
        std::function<Lay(int dut)> lay;
        Finish finish;
        std::function<u32(int dut)> value;
    } pages[] = {
        {"header", 0, 0,
         [&](int d) -> Lay {
             return [&, d](Bytes& b) { HeaderPage(b, {Of(maps[d], 1), Of(maps[d], 2), Of(maps[d], 3), 0, 0, 0}); };
         },
         Finish::Control, nullptr},
        {"list", 4, 63,
         [&](int d) -> Lay {
             return [&, d](Bytes& b) {
                 std::vector<ListRecord> records = {{Of(maps[d], 4), "ENFB"}, {Of(maps[d], 8), "ENFB"}};
                 records.resize(10, {0, nullptr});
                 ListPage(b, records, 2, 2);
             };
         },
         Finish::Control, nullptr},
        {"mapping of partition 2", 4, 0,
         [&](int d) -> Lay {
             return [&, d](Bytes& b) { MappingPage(b, {Of(maps[d], 5), Of(maps[d], 6), Of(maps[d], 7), Of(maps[d], 8)}); };
         },
         Finish::Control, nullptr},
        {"mapping of partition 3", 8, 0,
         [&](int d) -> Lay {
             return [&, d](Bytes& b) { MappingPage(b, {Of(maps[d], 9), Of(maps[d], 10), Of(maps[d], 11), Of(maps[d], 12)}); };
         },
         Finish::Control, nullptr},
        {"pattern of region 0", 26, 0,
         [&](int d) -> Lay {
             return [&, d](Bytes& b) { PatternPage(b, static_cast<u32>(12 + std::count_if(m_bad[d].begin(), m_bad[d].end(), [](u32 x) { return x >= 16 && x < 272; }))); };
         },
         Finish::FileSystem,
         [&](int d) { return static_cast<u32>(12 + std::count_if(m_bad[d].begin(), m_bad[d].end(), [](u32 x) { return x >= 16 && x < 272; })); }},
        {"pattern of region 1", 27, 0,
         [&](int d) -> Lay {
             return [&, d](Bytes& b) { PatternPage(b, static_cast<u32>(12 + std::count_if(m_bad[d].begin(), m_bad[d].end(), [](u32 x) { return x >= 272 && x < 528; }))); };
         },
         Finish::FileSystem,
         [&](int d) { return static_cast<u32>(12 + std::count_if(m_bad[d].begin(), m_bad[d].end(), [](u32 x) { return x >= 272 && x < 528; })); }},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.name);
        const PageData data = PageDataGet(p.block, p.page);
        ASSERT_EQ(data.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        for (int dut = 0; dut < 4; ++dut) {
            EXPECT_EQ(DutPage(data, dut), Expected(p.block, p.page, p.lay(dut), p.finish, p.value ? p.value(dut) : 0))
                << "DUT " << dut;
        }
        // The image's own page stays as it was.
        EXPECT_EQ(Bytes(WindowPage(p.block, p.page), WindowPage(p.block, p.page) + PageBytes()), ImagePage(p.block, p.page));
    }
    // Two DUTs with different bad blocks get different pages in the same pass.
    EXPECT_NE(DutPage(PageDataGet(0, 0), 0), DutPage(PageDataGet(0, 0), 1));
    // Region 0 of DUT 2 (two bad blocks) and of DUT 3 (five): 14 and 17.
    const Bytes pattern2 = Exchanged(DutPage(PageDataGet(26, 0), 2));
    EXPECT_EQ(GetLE(&(GetParam().width == 16 ? pattern2 : DutPage(PageDataGet(26, 0), 2))[64], 4), 14u);

    // Pages no rule names: the image's, in gang mode.
    for (const auto& [block, page] : {std::pair{0u, 1u}, {4u, 1u}, {4u, 62u}, {8u, 1u}, {16u, 0u}, {26u, 1u}, {12u, 0u}, {1u, 0u}}) {
        SCOPED_TRACE(std::to_string(block) + "/" + std::to_string(page));
        const PageData data = PageDataGet(block, page);
        EXPECT_EQ(data.mode, BadBlockMgr::DATA_MODE_GANG);
        EXPECT_EQ(DutPage(data, 2), ImagePage(block, page));
    }
}

TEST_P(MtkFileTransPages, APartitionOfExactlyOneTablePage)
{
    // Partition 2 has exactly one page of entries: page 0 full, page 1 rebuilt with no entries,
    // page 2 the image's.
    const u32 n = PerPage();
    Partitions({{0, 4, 1, 0, 0}, {4, n, 1, 1, 0}, {8 + n, 256, 0, 2, 0}});
    PlacementTable(8 + n + 3, {0, 1});
    BadBlocksOf({{}, {6}, {}, {}});
    Build(99);
    ASSERT_FALSE(PowerUp());
    ImageWindow(4, 1);
    const std::map<u32, u32> map = ExpectedMap({6});
    const PageData page0 = PageDataGet(4, 0);
    ASSERT_EQ(page0.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(DutPage(page0, 1), Expected(4, 0, [&](Bytes& b) {
                  std::vector<u32> entries;
                  for (u32 e = 0; e < n; ++e) {
                      entries.push_back(Of(map, 5 + e));
                  }
                  MappingPage(b, entries);
              }, Finish::Control));
    const PageData page1 = PageDataGet(4, 1);
    ASSERT_EQ(page1.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(DutPage(page1, 1), Expected(4, 1, [](Bytes&) {}, Finish::Control));
    EXPECT_EQ(PageDataGet(4, 2).mode, BadBlockMgr::DATA_MODE_GANG);
}

INSTANTIATE_TEST_SUITE_P(Geometries, MtkFileTransPages,
                         ::testing::Values(GeometryCase{"x16_1024words", 1024, 32, 16}, GeometryCase{"x8_2048", 2048, 64, 8},
                                           GeometryCase{"x16_2048words", 2048, 64, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MtkFileTransTest, TooManyBadBlocksIsTheBaseCheck)
{
    Standard();
    std::set<u32> many;
    for (u32 b = 1000; b < 1161; ++b) {
        many.insert(b);
    }
    BadBlocksOf({{}, {}, many, {}});
    Build(99);
    EXPECT_FALSE(PowerUp());
    EXPECT_EQ(sim.host.ActiveDuts(), 0xBu);
    EXPECT_NE(sim.host.EventLogText().find("To many bad blocks on Skt2, need:162 blocks"), std::string::npos);
}

TEST_F(MtkFileTransTest, ConstructorAndDestructorLines)
{
    Standard();
    ose::DebugOutputClear();
    Build(99);
    EXPECT_NE(ose::DebugOutput().find("BBMgr_MTK: ctor\n"), std::string::npos);
    ose::DebugOutputClear();
    Destroy();
    EXPECT_EQ(ose::DebugOutput(), "BBMgr_MTK: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}

} // namespace
