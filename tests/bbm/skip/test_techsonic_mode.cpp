// "Techsonic Mode4 style" (53) and "Techsonic Mode5 style" (72): the table block, the layout
// behind it and the table page bytes per socket.
#include "support/SchemeFixture.h"
#include "support/SchemeFormats.h"

#include <string>
#include <vector>

namespace {

constexpr u32 kMode4 = 53;
constexpr u32 kMode5 = 72;
const char* const kOffsetOption = "device blocks offset";

struct ModeCase {
    u32 id;
    const char* signature;
    int countBytes;  // width of the count field
};
const ModeCase kModes[] = {{kMode4, "NAND128MMODE4", 1}, {kMode5, "NAND002GMODE5", 2}};

using TechsonicModeTest = SchemeFixture;
using namespace scheme_format;

TEST_F(TechsonicModeTest, TablePagePerSocket)
{
    for (const ModeCase& mode : kModes) {
        SCOPED_TRACE(mode.signature);
        BadBlocks(1, {5, 300});
        BadBlocks(2, {7, 8, 9, 0x1234});
        Build(mode.id);
        ASSERT_FALSE(PowerUp());
        const u32 tableBlock = scheme->NumBlocksProgGet() - 1;
        ASSERT_EQ(tableBlock, 8032u);
        for (u32 page : {0u, 17u, 63u}) {
            const PageData data = PageDataGet(tableBlock, page);
            ASSERT_EQ(data.mode, BadBlockMgr::DATA_MODE_PER_DUT);
            const std::vector<std::vector<u32>> lists = {{}, {5, 300}, {7, 8, 9, 0x1234}, {}};
            for (int dut = 0; dut < 4; ++dut) {
                EXPECT_EQ(DutPage(data, dut), TechsonicTablePage(mode.signature, mode.countBytes, PageBytes(), lists[dut]))
                    << "DUT " << dut << " page " << page;
            }
        }
        // The Part's example: bad blocks 5 and 300.
        const std::vector<u8> page = DutPage(PageDataGet(tableBlock, 0), 1);
        const std::vector<u8> example = mode.id == kMode4
                                            ? std::vector<u8>{0x03, 0x00, 0x00, 0x05, 0x00, 0x2C, 0x01}
                                            : std::vector<u8>{0x03, 0x00, 0x00, 0x00, 0x05, 0x00, 0x2C, 0x01};
        EXPECT_EQ(std::vector<u8>(page.begin() + 16, page.begin() + 16 + example.size()), example);
        Destroy();
        ClearBadBlocks();
    }
}

TEST_F(TechsonicModeTest, TableOnTheFirstGoodBlockAndTheImageBehindIt)
{
    geometry.imgBlocks = 100;
    BadBlocks(1, {1, 2, 4});
    BadBlocks(3, {50});
    Build(kMode4);
    EXPECT_EQ(scheme->NumBlocksProgGet(), 101u);
    EXPECT_EQ(scheme->NumBlocksReadGet(), 100u);
    ASSERT_FALSE(PowerUp());
    EXPECT_EQ(Translate(100), (std::array<u32, 4>{0, 0, 0, 0}));  // the table block
    EXPECT_EQ(Translate(0), (std::array<u32, 4>{1, 3, 1, 1}));
    EXPECT_EQ(Translate(2), (std::array<u32, 4>{3, 6, 3, 3}));
    EXPECT_EQ(Translate(48), (std::array<u32, 4>{49, 52, 49, 49}));
    EXPECT_EQ(Translate(49), (std::array<u32, 4>{50, 53, 50, 51}));
    EXPECT_EQ(Translate(99), (std::array<u32, 4>{100, 103, 100, 101}));

    // Image pages are the image's own, in gang mode.
    ImageWindow(99, 1);
    const PageData data = PageDataGet(99, 5);
    EXPECT_EQ(data.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(DutPage(data, 2), ImagePage(99, 5));
    EXPECT_EQ(ExpectRaise([&] { PageDataGet(101, 0); }).code, 40u);
    EXPECT_EQ(ExpectRaise([&] { PageDataGet(100, 64); }).code, 40u);
}

TEST_F(TechsonicModeTest, OffsetLeavesBlocksUnwrittenAndNoTable)
{
    Option(kOffsetOption, 2);
    BadBlocks(0, {2});
    Build(kMode4);
    EXPECT_EQ(scheme->NumBlocksProgGet(), 8192u - 2 - 160);
    EXPECT_EQ(scheme->NumBlocksReadGet(), scheme->NumBlocksProgGet());
    ASSERT_FALSE(PowerUp());
    EXPECT_EQ(Translate(0), (std::array<u32, 4>{4, 3, 3, 3}));
    const u32 last = scheme->NumBlocksProgGet() - 1;
    ImageWindow(last, 1);
    EXPECT_EQ(PageDataGet(last, 0).mode, BadBlockMgr::DATA_MODE_GANG);
}

TEST_F(TechsonicModeTest, Mode5SwitchesTheTableBlockOnInBothMaps)
{
    geometry.imgBlocks = 100;
    for (u32 map : {0u, 1u}) {
        sim.host.BlockOpMapSet(map, 100, false);
    }
    Build(kMode5);
    EXPECT_TRUE(sim.host.BlockOpMapGet(0, 100));
    EXPECT_TRUE(sim.host.BlockOpMapGet(1, 100));
    EXPECT_EQ(sim.host.BlockOpMapCommits(), 1u);
    Destroy();

    sim.host.BlockOpMapSet(1, 100, false);
    Build(kMode4);
    EXPECT_FALSE(sim.host.BlockOpMapGet(1, 100));
    EXPECT_EQ(sim.host.BlockOpMapCommits(), 1u);
}

// A socket with exactly the most bad blocks allowed has no room for the table and the whole
// image: it alone is failed, and the others go on.
TEST_F(TechsonicModeTest, SocketWithoutRoomForTableAndImageIsFailed)
{
    geometry.devBlocks = 64;
    geometry.imgBlocks = 64;
    geometry.blkBadMax = 4;
    BadBlocks(1, {10, 20, 30, 40});      // exactly the maximum
    BadBlocks(2, {10, 20, 30});          // one fewer: fits
    BadBlocks(3, {1, 2, 3, 4, 5});       // too many: the base check fails it
    for (const ModeCase& mode : kModes) {
        SCOPED_TRACE(mode.signature);
        sim.host.ActiveDutsSet(0xF);
        sim.host.MisComparesClear();
        sim.host.EventLogClear();
        Build(mode.id);
        ASSERT_EQ(scheme->NumBlocksProgGet(), 61u);
        EXPECT_FALSE(PowerUp());
        ASSERT_EQ(sim.host.MisCompares().size(), 2u);
        EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x8);
        const SimHost::MisCompareReport& report = sim.host.MisCompares()[1];
        EXPECT_EQ(report.op, AlgorithmTypes::DEV_OP_READ);
        EXPECT_EQ(report.dutMask, 0x2);
        EXPECT_EQ(report.address, 0u);
        EXPECT_EQ(report.data, 1u);
        EXPECT_NE(sim.host.EventLogText().find("To many bad blocks on Skt3, need:5 blocks"), std::string::npos);
        EXPECT_EQ(sim.host.ActiveDuts(), 0x5);
        // The last image block: the failed sockets have no block for it, the others have.
        EXPECT_EQ(Translate(59), (std::array<u32, 4>{60, BadBlockMgr::NO_BLOCK, 63, BadBlockMgr::NO_BLOCK}));
        Destroy();
    }
}

TEST_F(TechsonicModeTest, ExactlyTheMaximumFitsWhenTheImageIsShorter)
{
    geometry.devBlocks = 64;
    geometry.imgBlocks = 50;
    geometry.blkBadMax = 4;
    BadBlocks(1, {10, 20, 30, 40});
    Build(kMode4);
    EXPECT_FALSE(PowerUp());
    EXPECT_TRUE(sim.host.MisCompares().empty());
    EXPECT_EQ(Translate(49)[1], 54u);
}

TEST_F(TechsonicModeTest, BlockZeroBadFailsTheSocket)
{
    BadBlocks(0, {0, 9});
    Build(kMode5);
    EXPECT_FALSE(PowerUp());
    ASSERT_EQ(sim.host.MisCompares().size(), 1u);
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x1);
    EXPECT_NE(sim.host.EventLogText().find("Block 0 is bad on Skt4"), std::string::npos);
}

} // namespace
