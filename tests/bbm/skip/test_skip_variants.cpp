#include "support/SchemeFixture.h"

#include "ose/OseKernel.h"

#include <string>

namespace {

using SkipVariantsTest = SchemeFixture;

constexpr u32 kSkip = 1;
constexpr u32 kBlock0Only = 209;
constexpr u32 kReedSolomon = 242;
constexpr u32 kCheckImageEcc = 254;

TEST_F(SkipVariantsTest, ReedSolomonProgramsOneBlockMore)
{
    const struct {
        u32 img, count;
    } cases[] = {{100, 101}, {8192, 8033}, {8032, 8033}, {8031, 8032}};
    for (const auto& c : cases) {
        geometry.imgBlocks = c.img;
        Build(kReedSolomon);
        EXPECT_EQ(scheme->NumBlocksProgGet(), c.count) << c.img;
        EXPECT_EQ(scheme->NumBlocksReadGet(), c.count) << c.img;
        Destroy();
    }
    // The extra block of a 100-block image lies past the image: its pages are refused.
    geometry.imgBlocks = 100;
    Build(kReedSolomon);
    PowerUp();
    EXPECT_EQ(Translate(100), (std::array<u32, 4>{100, 100, 100, 100}));
    ImageWindow(99, 1);
    EXPECT_EQ(PageDataGet(99, 63).data[2], image.beg_data_p + 63 * PageBytes());
    EXPECT_EQ(ExpectRaise([&] { PageDataGet(100, 0); }).code, 40u);
}

TEST_F(SkipVariantsTest, ReedSolomonSocketWithoutRoomForTheExtraBlockFailsAlone)
{
    geometry.devBlocks = 64;
    geometry.imgBlocks = 64;
    geometry.blkBadMax = 4;  // 61 logical blocks, the last is 60
    BadBlocks(0, {1, 2, 3, 4});        // the most allowed: block 60 lies at 64
    BadBlocks(1, {10, 20, 30});        // one fewer: block 60 lies at 63
    BadBlocks(2, {5, 6, 7, 8, 9});     // over the limit: cut to 4, reported once
    Build(kReedSolomon);
    EXPECT_FALSE(PowerUp());
    ASSERT_EQ(sim.host.MisCompares().size(), 2u);
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x4);
    EXPECT_EQ(sim.host.MisCompares()[1].dutMask, 0x1);
    EXPECT_EQ(sim.host.MisCompares()[1].op, AlgorithmTypes::DEV_OP_READ);
    EXPECT_EQ(sim.host.MisCompares()[1].address, 0u);
    EXPECT_EQ(sim.host.MisCompares()[1].data, 1u);
    const std::vector<std::string>& log = sim.host.EventLog();
    EXPECT_EQ(log[log.size() - 2], "To many bad blocks on Skt2, need:6 blocks");
    EXPECT_EQ(log.back(), "To many bad blocks on Skt4, need:5 blocks");

    EXPECT_EQ(Translate(59), (std::array<u32, 4>{63, 62, 63, 59}));
    EXPECT_EQ(Translate(60), (std::array<u32, 4>{BadBlockMgr::NO_BLOCK, 63, BadBlockMgr::NO_BLOCK, 60}));
    // Past the program count the plain rule holds again: 40 for the socket that runs out.
    EXPECT_EQ(ExpectRaise([&] { Translate(61); }).code, 40u);
}

TEST_F(SkipVariantsTest, CheckImageEccPinsLogicalBlockZero)
{
    geometry.devBlocks = 64;
    geometry.imgBlocks = 64;
    geometry.blkBadMax = 4;
    BadBlocks(0, {0});
    BadBlocks(1, {0, 1, 5});
    BadBlocks(3, {3});
    Build(kCheckImageEcc);
    EXPECT_FALSE(PowerUp());
    EXPECT_TRUE(sim.host.MisCompares().empty()) << "a bad block 0 fails no socket";
    EXPECT_EQ(Translate(0), (std::array<u32, 4>{0, 0, 0, 0}));
    EXPECT_EQ(Translate(1), (std::array<u32, 4>{2, 3, 1, 1}));  // physical 1 of DUT 0 stays unused
    EXPECT_EQ(Translate(3), (std::array<u32, 4>{4, 6, 3, 4}));
    EXPECT_EQ(scheme->NumBlocksProgGet(), 60u);
    EXPECT_TRUE(scheme->NeedBBMStyleErase());
    Destroy();

    Build(kSkip);
    EXPECT_FALSE(scheme->NeedBBMStyleErase());
}

TEST_F(SkipVariantsTest, CheckImageEccKeepsTheOtherRules)
{
    geometry.devBlocks = 64;
    geometry.imgBlocks = 64;
    geometry.blkBadMax = 4;
    Option(BadBlockMgr::m_spec_func_needed_good_blk_start, 0);
    Option(BadBlockMgr::m_spec_func_needed_good_blk_size, 8);
    BadBlocks(0, {0});                // block 0 inside the area: passed over
    BadBlocks(1, {0, 6});             // another bad block inside the area
    BadBlocks(2, {0, 9, 10, 11, 12});  // too many
    Build(kCheckImageEcc);
    EXPECT_FALSE(PowerUp());
    ASSERT_EQ(sim.host.MisCompares().size(), 2u);
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x2);
    EXPECT_EQ(sim.host.MisCompares()[1].dutMask, 0x4);
    const std::vector<std::string>& log = sim.host.EventLog();
    EXPECT_EQ(log[log.size() - 2], "Bad block in Required good block area on Skt3");
    EXPECT_EQ(log.back(), "To many bad blocks on Skt2, need:6 blocks");
}

TEST_F(SkipVariantsTest, Block0OnlySelectsBlockZeroAlone)
{
    geometry.imgBlocks = 50;
    ose::DebugOutputClear();
    Build(kBlock0Only);
    EXPECT_NE(ose::DebugOutput().find("BBMgr_Block0OnlyType: construct\n"), std::string::npos);
    EXPECT_EQ(scheme->NumBlocksProgGet(), 50u) << "not reduced by the bad-block maximum";
    EXPECT_EQ(scheme->NumBlocksReadGet(), 50u);
    EXPECT_EQ(sim.host.BlockOpMapCommits(), 1u);
    EXPECT_TRUE(sim.host.BlockOpMapGet(1, 0));
    for (u32 block : {1u, 2u, 49u, 50u, 8190u, 8191u}) {
        EXPECT_FALSE(sim.host.BlockOpMapGet(1, block)) << block;
    }
    EXPECT_TRUE(sim.host.BlockOpMapGet(0, 5)) << "the erase map is left alone";
    Destroy();

    geometry.imgBlocks = 9000;
    Build(kBlock0Only);
    EXPECT_EQ(scheme->NumBlocksProgGet(), 8192u);
    BadBlocks(1, {0});
    PowerUp();
    EXPECT_EQ(Translate(0), (std::array<u32, 4>{0, 1, 0, 0}));
    ASSERT_EQ(sim.host.MisCompares().size(), 1u);
    EXPECT_EQ(sim.host.EventLog().back(), "Block 0 is bad on Skt3");
}

} // namespace
