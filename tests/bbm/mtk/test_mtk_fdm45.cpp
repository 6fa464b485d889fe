// "MTK NAND FDM 4.5" (157): its two further options, the list page alone or the list block
// (list header, space and list pages), code partitions laid behind their reservations, the
// layout-2 spare, and what it shares with "MTK File Trans format".
#include "bbm/mtk/MtkFileTransFixture.h"

#include "ose/OseKernel.h"

#include <gtest/gtest.h>

namespace {

using namespace mtk_format;
using Bytes = std::vector<u8>;

class MtkFdm45Test : public MtkFileTransFixture {
protected:
    void SetUp() override
    {
        MtkFileTransFixture::SetUp();
        id = 157;
    }
    // Partition 1 (list block at 4), partition 2 reserving 10 blocks, partition 3 behind the
    // reservation, partition 4 behind partition 3, a gap (20-39) and an FS partition of one
    // region from 40 with 8 FS blocks (pattern block 48, placement table in block 49).
    void Standard(u32 feature, u32 version = 1)
    {
        Partitions({{0, 4, 1, 0, 0}, {4, 4, 1, 1, 0}, {8, 4, 1, 2, 10}, {12, 6, 1, 1, 0}, {18, 2, 1, 0, 3},
                    {40, 256, 0, 1, 8}});
        PlacementTable(49, {0, 1, 2, 3, 4, 5, 6, 7});
        Option("Feature set", feature);
        Option("Version", version);
    }
    // The code area of feature set bit 0 = 0, from the definition: blocks 0 to 7 behind the bad
    // blocks; partition 2 from the block after partition 1's last, partition 3 from partition
    // 2's start + 10, partition 4 from the block after partition 3's last; each on the next good
    // blocks.
    static void CodeBehind(std::map<u32, u32>& map, const std::set<u32>& bad)
    {
        for (u32 l = 0; l < 8; ++l) {
            map[l] = GoodFrom0(l, bad);
        }
        auto lay = [&](u32 first, u32 size, u32 from) {
            std::vector<u32> good = GoodIn(from, from + 64, bad);
            for (u32 k = 0; k < size; ++k) {
                map[first + k] = good[k];
            }
        };
        lay(8, 4, map[7] + 1);
        lay(12, 6, map[8] + 10);
        lay(18, 2, map[17] + 1);
    }
};

// DUT 1: bad 2 and the block behind partition 1; DUT 2: two bad blocks inside partition 2's
// reservation and one in partition 3; DUT 3: the FS area's first block.
const std::vector<std::set<u32>> kPatterns = {{}, {2, 9}, {13, 14, 21}, {40, 300}};

TEST_F(MtkFdm45Test, PartitionsBehindTheirReservationsAndTheGapSwitchedOff)
{
    Standard(0);
    BadBlocksOf(kPatterns);
    Build(157);
    ASSERT_FALSE(PowerUp());
    for (int dut = 0; dut < 4; ++dut) {
        const std::map<u32, u32> map = ExpectedMap(m_bad[dut], CodeBehind);
        for (u32 logical = 0; logical < 49; ++logical) {
            if (logical >= 20 && logical < 40) {
                continue;
            }
            EXPECT_EQ(Translate(logical)[dut], Of(map, logical)) << "logical " << logical << " DUT " << dut;
        }
    }
    // DUT 2: partition 3 starts at partition 2's start + 10 = 18, past the bad blocks 13 and 14
    // inside the reservation.
    EXPECT_EQ(Translate(12)[2], 18u);
    EXPECT_EQ(Translate(8)[1], 10u);
    // The gap lies in no partition: switched off, and it maps nowhere.
    for (u32 b = 18; b < 42; ++b) {
        EXPECT_EQ(sim.host.BlockOpMapGet(1, b), b < 20 || b == 40 || b == 41) << b;
    }
    EXPECT_EQ(Translate(30)[0], 8191u);
}

TEST_F(MtkFdm45Test, FeatureBit1LaysTheCodeAreaBehindBadBlocks)
{
    Standard(1);
    BadBlocksOf(kPatterns);
    Build(157);
    ASSERT_FALSE(PowerUp());
    for (int dut = 0; dut < 4; ++dut) {
        const std::map<u32, u32> map = ExpectedMap(m_bad[dut]);
        for (u32 logical = 0; logical < 49; ++logical) {
            EXPECT_EQ(Translate(logical)[dut], Of(map, logical)) << "logical " << logical << " DUT " << dut;
        }
    }
}

TEST_F(MtkFdm45Test, AReservationTooSmallFailsItsDut)
{
    Standard(0);
    // Partition 2 (4 blocks from 8, 10 reserved) meets 7 bad blocks: its last block, 18, is where
    // partition 3 would start.
    BadBlocksOf({{}, {}, {11, 12, 13, 14, 15, 16, 17}, {}});
    Build(157);
    EXPECT_FALSE(PowerUp());
    EXPECT_EQ(sim.host.ActiveDuts(), 0xBu);
    EXPECT_NE(sim.host.EventLogText().find("Not enough blocks in partition 2 on DUT2 \n"), std::string::npos);
}

TEST_F(MtkFdm45Test, VersionAndFeatureSetAreMandatory)
{
    for (const char* option : {"Version", "Feature set"}) {
        SCOPED_TRACE(option);
        Standard(0);
        sim.host.OptionClear(option);
        const HostException e = ExpectRaise([&] { Build(157); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, std::string("Missing parameter: ") + option);
        EXPECT_EQ(e.file, "..\\BBMgr_MTK_FDM45.cpp");
        Destroy();
    }
    // The FS partition's "Max blocks" counts its FS blocks.
    Standard(0);
    Option("MTK Partition 6 Max blocks", 245);
    EXPECT_EQ(ExpectRaise([&] { Build(157); }).text, "'MTK Partition 6 Max blocks' has bad value");
}

// ---- pages ----

struct PageCase {
    const char* name;
    u32 mainWords;
    u32 spareWords;
    u8 width;
    u32 version;
};

class MtkFdm45Pages : public MtkFdm45Test, public ::testing::WithParamInterface<PageCase> {
protected:
    void SetUp() override
    {
        MtkFdm45Test::SetUp();
        geometry.mainWords = GetParam().mainWords;
        geometry.spareWords = GetParam().spareWords;
        geometry.devWidth = GetParam().width;
    }
    bool Layout2() const { return GetParam().version == 2; }
    u32 BadInRegion(int dut) const
    {
        return static_cast<u32>(std::count_if(m_bad[dut].begin(), m_bad[dut].end(), [](u32 b) { return b >= 40 && b < 296; }));
    }
    void ExpectPerDut(u32 block, u32 page, const std::function<void(int, Bytes&)>& lay, Finish finish,
                      const std::function<u32(int)>& value = nullptr)
    {
        SCOPED_TRACE(std::to_string(block) + "/" + std::to_string(page));
        const PageData data = PageDataGet(block, page);
        ASSERT_EQ(data.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        for (int dut = 0; dut < 4; ++dut) {
            const Bytes expected =
                Expected(block, page, [&](Bytes& b) { lay(dut, b); }, finish, value ? value(dut) : 0, Layout2());
            EXPECT_EQ(DutPage(data, dut), expected) << "DUT " << dut;
        }
    }
    // The standard layout under `feature` with the patterns' bad blocks, powered up, the image
    // window over it; answers each DUT's expected map.
    std::vector<std::map<u32, u32>> PoweredUp(u32 feature)
    {
        Standard(feature, GetParam().version);
        BadBlocksOf(kPatterns);
        Build(157);
        EXPECT_FALSE(PowerUp());
        ImageWindow(0, 49);
        std::vector<std::map<u32, u32>> maps;
        for (int dut = 0; dut < 4; ++dut) {
            maps.push_back(ExpectedMap(m_bad[dut], (feature & 1) != 0 ? CodeLayout() : CodeLayout(CodeBehind)));
        }
        return maps;
    }
};

TEST_P(MtkFdm45Pages, ListBlockPages)
{
    const std::vector<std::map<u32, u32>> maps = PoweredUp(0);
    auto phys = [&](int dut, u32 l) { return Of(maps[dut], l); };
    ExpectPerDut(0, 0, [&](int d, Bytes& b) { HeaderPage(b, {phys(d, 1), phys(d, 2), phys(d, 3), 0, 0, 0}); },
                 Finish::Control);
    // Page 0: the list header, its spare as the image has it.
    ExpectPerDut(4, 0, [](int, Bytes& b) { ListHeaderPage(b); }, Finish::None);
    ExpectPerDut(4, 1, [&](int d, Bytes& b) {
        SpacePage(b, 3, {std::array<u32, 3>{phys(d, 8), phys(d, 11), phys(d, 8) + 9},
                         std::array<u32, 3>{phys(d, 12), phys(d, 17), phys(d, 17)},
                         std::array<u32, 3>{phys(d, 18), phys(d, 19), phys(d, 18) + 2}, std::nullopt, std::nullopt,
                         std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                         std::nullopt, std::nullopt});
    }, Finish::Control);
    ExpectPerDut(4, 2, [&](int d, Bytes& b) {
        // Indices 2 to 11; the FS partition (5) carries its tag but no start.
        std::vector<ListRecord> records = {{phys(d, 8), "RESB"}, {phys(d, 12), "ENFB"}, {phys(d, 18), nullptr}, {0, "ENFB"}};
        records.resize(10, {0, nullptr});
        ListPage(b, records, 3, 4);
    }, Finish::Control);
    // Partition 3's mapping table: entries for logical 13 to 18.
    ExpectPerDut(12, 0, [&](int d, Bytes& b) {
        MappingPage(b, {phys(d, 13), phys(d, 14), phys(d, 15), phys(d, 16), phys(d, 17), phys(d, 18)});
    }, Finish::Control);
    ExpectPerDut(48, 0, [&](int d, Bytes& b) { PatternPage(b, 12 + BadInRegion(d)); }, Finish::FileSystem,
                 [&](int d) { return 12 + BadInRegion(d); });
    for (const auto& [block, page] : {std::pair{4u, 3u}, {4u, 63u}, {8u, 0u}, {12u, 1u}, {40u, 0u}}) {
        EXPECT_EQ(PageDataGet(block, page).mode, BadBlockMgr::DATA_MODE_GANG) << block << "/" << page;
    }
}

TEST_P(MtkFdm45Pages, ListPageAloneWithFeatureBit1)
{
    const std::vector<std::map<u32, u32>> maps = PoweredUp(1);
    ExpectPerDut(4, 63, [&](int d, Bytes& b) {
        std::vector<ListRecord> records = {{Of(maps[d], 4), "ENFB"}, {Of(maps[d], 8), "RESB"}, {Of(maps[d], 12), "ENFB"},
                                           {Of(maps[d], 18), nullptr}, {0, "ENFB"}};
        records.resize(10, {0, nullptr});
        ListPage(b, records, 4, 4);
    }, Finish::Control);
    // Partition 1's mapping table now starts in page 0; pages 0 to 2 are no list block.
    ExpectPerDut(4, 0, [&](int d, Bytes& b) {
        MappingPage(b, {Of(maps[d], 5), Of(maps[d], 6), Of(maps[d], 7), Of(maps[d], 8)});
    }, Finish::Control);
    EXPECT_EQ(PageDataGet(4, 2).mode, BadBlockMgr::DATA_MODE_GANG);
}

INSTANTIATE_TEST_SUITE_P(Geometries, MtkFdm45Pages,
                         ::testing::Values(PageCase{"x16_1024words_layout1", 1024, 32, 16, 1},
                                           PageCase{"x16_1024words_layout2", 1024, 32, 16, 2},
                                           PageCase{"x8_2048_layout2", 2048, 64, 8, 2},
                                           PageCase{"x8_2048_layout1", 2048, 64, 8, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MtkFdm45Test, ConstructorAndDestructorLines)
{
    Standard(0);
    ose::DebugOutputClear();
    Build(157);
    EXPECT_NE(ose::DebugOutput().find("BBMgr_MTK_FDM45: ctor\n"), std::string::npos);
    ose::DebugOutputClear();
    Destroy();
    EXPECT_EQ(ose::DebugOutput(), "BBMgr_MTK_FDM45: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}

} // namespace
