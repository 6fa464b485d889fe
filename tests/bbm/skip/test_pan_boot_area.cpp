#include "support/SchemeFixture.h"

#include <string>
#include <vector>

namespace {

constexpr u32 kPanNoMap = 127;
constexpr u32 kPanNoMapConfig = 169;
const char* const kOptBootBadAllowed = "# of Allowable Bad Blocks in Boot Area";

// Pages of 2048 main words and 64 pages per block: boot area 512 blocks, reserve 32.
class PanBootAreaTest : public SchemeFixture {
protected:
    void SetUp() override
    {
        SchemeFixture::SetUp();
        geometry.mainWords = 2048;
        geometry.spareWords = 64;
        geometry.devBlocks = 4096;
        geometry.imgBlocks = 4096;
    }
    static std::vector<u32> Range(u32 first, u32 count)
    {
        std::vector<u32> blocks;
        for (u32 b = first; b < first + count; ++b) {
            blocks.push_back(b);
        }
        return blocks;
    }
    void BadBlockList(int dut, const std::vector<u32>& blocks)
    {
        for (u32 b : blocks) {
            BadBlocks(dut, {b});
        }
    }
};

TEST_F(PanBootAreaTest, BootAreaByPageGeometry)
{
    const struct {
        u32 mainWords, pagesPerBlk, imgBlocks, count;
    } cases[] = {
        {512, 32, 4096, 992}, {2048, 64, 4096, 480}, {4096, 64, 4096, 240}, {2048, 64, 100, 100},
    };
    for (u32 id : {kPanNoMap, kPanNoMapConfig}) {
        for (const auto& c : cases) {
            geometry.mainWords = c.mainWords;
            geometry.pagesPerBlk = c.pagesPerBlk;
            geometry.imgBlocks = c.imgBlocks;
            sim.host.ActiveDutsSet(0xF);
            Build(id);
            EXPECT_EQ(scheme->NumBlocksProgGet(), c.count) << id << " " << c.mainWords;
            EXPECT_EQ(scheme->NumBlocksReadGet(), c.count) << id << " " << c.mainWords;
            Destroy();
        }
    }
}

TEST_F(PanBootAreaTest, BlocksPastTheDataPartAreSwitchedOffWithoutCommit)
{
    Build(kPanNoMap);
    for (u32 block : {0u, 479u}) {
        EXPECT_TRUE(sim.host.BlockOpMapGet(1, block)) << block;
    }
    for (u32 block : {480u, 511u, 512u, 4095u}) {
        EXPECT_FALSE(sim.host.BlockOpMapGet(1, block)) << block;
    }
    EXPECT_TRUE(sim.host.BlockOpMapGet(0, 480)) << "the erase map is left alone";
    EXPECT_EQ(sim.host.BlockOpMapCommits(), 0u);
}

TEST_F(PanBootAreaTest, GeometryNotInTheTableIsRefused)
{
    const struct {
        u32 mainWords, pagesPerBlk, devBlocks;
    } cases[] = {{1024, 64, 8192}, {2048, 32, 8192}, {2048, 64, 511}};
    for (u32 id : {kPanNoMap, kPanNoMapConfig}) {
        for (const auto& c : cases) {
            geometry.mainWords = c.mainWords;
            geometry.pagesPerBlk = c.pagesPerBlk;
            geometry.devBlocks = c.devBlocks;
            HostException e = ExpectRaise([&] { Build(id); });
            EXPECT_EQ(e.code, 40u);
            EXPECT_EQ(e.text, "Device with these parameters is not found in table");
            EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0u);
            scheme = nullptr;
        }
    }
}

TEST_F(PanBootAreaTest, DataPartBadBlocksTakeReserveBlocksFromTheTop)
{
    BadBlockList(0, {5, 10});
    BadBlockList(1, {5, 511});
    BadBlockList(2, {5, 6, 509, 511, 2000});
    BadBlockList(3, {479, 480, 481});
    // Logical block -> physical block per DUT where it is not the block itself.
    const struct {
        u32 logical;
        std::array<u32, 4> physical;
    } cases[] = {
        {5, {511, 510, 510, 5}},  {10, {510, 10, 10, 10}}, {6, {6, 6, 508, 6}},
        {479, {479, 479, 479, 511}}, {0, {0, 0, 0, 0}},     {478, {478, 478, 478, 478}},
        {600, {600, 600, 600, 600}},  // past the boot area: never replaced
        {2000, {2000, 2000, 2000, 2000}},
    };
    for (u32 id : {kPanNoMap, kPanNoMapConfig}) {
        Build(id);
        EXPECT_FALSE(PowerUp()) << id;
        EXPECT_TRUE(sim.host.MisCompares().empty()) << id;
        for (const auto& c : cases) {
            EXPECT_EQ(Translate(c.logical), c.physical) << "ID " << id << " logical " << c.logical;
        }
        Destroy();
    }
}

TEST_F(PanBootAreaTest, LimitsOfTheTwoSchemes)
{
    // DUT 0 (socket 4): 40 listed, 5 of them in the boot area.
    std::vector<u32> bad = {5, 10, 20, 30, 40};
    for (u32 b : Range(1000, 35)) {
        bad.push_back(b);
    }
    BadBlockList(0, bad);
    // DUT 2 (socket 2): 3 in the boot area.
    BadBlockList(2, {7, 8, 490});

    const struct {
        u32 id;
        bool allowedSet;
        u32 allowed;
        std::vector<std::pair<u8, std::string>> failures;
    } cases[] = {
        {kPanNoMap, false, 0, {{0x1, "Too many bad blocks in SKT4 (40 bad blks)"}}},
        {kPanNoMap, true, 2, {{0x1, "Too many bad blocks in SKT4 (40 bad blks)"}}},  // not its option
        {kPanNoMapConfig, false, 0, {}},
        {kPanNoMapConfig, true, 2,
         {{0x1, "Too many bad blocks in Boot Storage Area of SKT4 (5 bad blks)"},
          {0x4, "Too many bad blocks in Boot Storage Area of SKT2 (3 bad blks)"}}},
        {kPanNoMapConfig, true, 3, {{0x1, "Too many bad blocks in Boot Storage Area of SKT4 (5 bad blks)"}}},
    };
    for (const auto& c : cases) {
        if (c.allowedSet) {
            Option(kOptBootBadAllowed, c.allowed);
        } else {
            sim.host.OptionClear(kOptBootBadAllowed);
        }
        sim.host.ActiveDutsSet(0xF);
        sim.host.MisComparesClear();
        sim.host.EventLogClear();
        Build(c.id);
        EXPECT_FALSE(PowerUp());
        ASSERT_EQ(sim.host.MisCompares().size(), c.failures.size()) << c.id << " " << c.allowed;
        const std::vector<std::string>& log = sim.host.EventLog();
        for (std::size_t k = 0; k < c.failures.size(); ++k) {
            const auto& report = sim.host.MisCompares()[k];
            EXPECT_EQ(report.op, AlgorithmTypes::DEV_OP_READ);
            EXPECT_EQ(report.dutMask, c.failures[k].first);
            EXPECT_EQ(report.address, 0u);
            EXPECT_EQ(report.data, 1u);
            EXPECT_NE(std::find(log.begin(), log.end(), c.failures[k].second), log.end()) << c.failures[k].second;
        }
        // The map is built for a failed socket too.
        EXPECT_EQ(Translate(5)[0], 511u);
        EXPECT_EQ(Translate(7)[2], 511u);
        Destroy();
    }
}

TEST_F(PanBootAreaTest, ExhaustedReserveFailsOnlyItsSocket)
{
    // DUT 1 (socket 3): 40 bad blocks in the data part; the 33rd onward find no reserve block.
    BadBlockList(1, Range(1, 40));
    Build(kPanNoMap);
    EXPECT_FALSE(PowerUp());
    ASSERT_EQ(sim.host.MisCompares().size(), 1u) << "one report, for the limit";
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x2);
    EXPECT_EQ(sim.host.EventLog().back(), "Too many bad blocks in SKT3 (40 bad blks)");
    EXPECT_EQ(Translate(1), (std::array<u32, 4>{1, 511, 1, 1}));
    EXPECT_EQ(Translate(32), (std::array<u32, 4>{32, 480, 32, 32}));
    EXPECT_EQ(Translate(33), (std::array<u32, 4>{33, BadBlockMgr::NO_BLOCK, 33, 33}));
    EXPECT_EQ(Translate(40), (std::array<u32, 4>{40, BadBlockMgr::NO_BLOCK, 40, 40}));
    Destroy();

    // Within the option's limit, but more data-part bad blocks than the reserve holds.
    sim.host.ActiveDutsSet(0xF);
    sim.host.MisComparesClear();
    Option(kOptBootBadAllowed, 40);
    Build(kPanNoMapConfig);
    EXPECT_FALSE(PowerUp());
    ASSERT_EQ(sim.host.MisCompares().size(), 1u);
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x2);
    EXPECT_EQ(sim.host.EventLog().back(), "Too many bad blocks in Boot Storage Area of SKT3 (40 bad blks)");
    EXPECT_EQ(Translate(33)[1], BadBlockMgr::NO_BLOCK);
    EXPECT_EQ(Translate(33)[0], 33u);
}

TEST_F(PanBootAreaTest, NoSocketLeftAnswersTrue)
{
    for (int dut = 0; dut < 4; ++dut) {
        BadBlockList(dut, Range(1, 33));
    }
    Build(kPanNoMap);
    EXPECT_TRUE(PowerUp());
    EXPECT_EQ(sim.host.MisCompares().size(), 4u);
}

} // namespace
