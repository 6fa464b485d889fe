// "Skip PalmOne" (39): page 15 of image block 0 carries each socket's bad-block table page,
// with a CRC-32 behind the main area; early bad blocks refuse a socket.
#include "support/SchemeFixture.h"
#include "support/SchemeFormats.h"

#include <string>
#include <vector>

namespace {

constexpr u32 kPalmOne = 39;

using SkipPalmOneTest = SchemeFixture;

using namespace scheme_format;

TEST_F(SkipPalmOneTest, TablePagePerSocketOnBothPageSizes)
{
    const struct {
        u32 mainWords, spareWords;
        u8 width;
        u32 markOffset, crcAt;
    } geometries[] = {
        {1024, 32, 16, 5, 1024},  // this device: 1024 words, CRC at the main words' count
        {2048, 64, 8, 0, 2049},   // 8-bit large page: CRC behind the spare's marker byte
        {512, 16, 8, 5, 512},
    };
    const std::vector<std::vector<u32>> lists = {{}, {1, 2}, {7, 300, 4000}, {8191}};
    for (const auto& g : geometries) {
        SCOPED_TRACE(g.mainWords);
        geometry.mainWords = g.mainWords;
        geometry.spareWords = g.spareWords;
        geometry.devWidth = g.width;
        geometry.imgBlocks = 4;
        for (int dut = 0; dut < 4; ++dut) {
            for (u32 b : lists[dut]) {
                BadBlocks(dut, {b});
            }
        }
        Build(kPalmOne);
        EXPECT_EQ(scheme->GetBadBlockMarkOffset(), g.markOffset);
        ASSERT_FALSE(PowerUp());
        EXPECT_TRUE(sim.host.MisCompares().empty()) << "two early bad blocks are accepted";
        ImageWindow(0, 1);
        const PageData data = PageDataGet(0, 15);
        ASSERT_EQ(data.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        for (int dut = 0; dut < 4; ++dut) {
            EXPECT_EQ(DutPage(data, dut), PalmOneTablePage(PageBytes(), g.mainWords, g.crcAt, lists[dut])) << dut;
        }
        // Asked again (verify), the same bytes.
        EXPECT_EQ(DutPage(PageDataGet(0, 15), 2), PalmOneTablePage(PageBytes(), g.mainWords, g.crcAt, lists[2]));
        Destroy();
        ClearBadBlocks();
    }
}

TEST_F(SkipPalmOneTest, NoBadBlocksHead)
{
    Build(kPalmOne);
    ASSERT_FALSE(PowerUp());
    ImageWindow(0, 1);
    const std::vector<u8> page = DutPage(PageDataGet(0, 15), 0);
    const std::vector<u8> head = {0xCE, 0xFA, 0xAD, 0xBA, 0, 0, 0, 0, 0xAF, 0xDE, 0xFE, 0xCA};
    EXPECT_EQ(std::vector<u8>(page.begin(), page.begin() + 12), head);
    EXPECT_EQ(std::vector<u8>(page.begin() + 12, page.begin() + 1024), std::vector<u8>(1012, 0xFF));
}

TEST_F(SkipPalmOneTest, OnlyPage15OfBlock0IsGenerated)
{
    BadBlocks(2, {1, 5});
    Build(kPalmOne);
    ASSERT_FALSE(PowerUp());
    ImageWindow(0, 2);
    for (auto [block, page] : {std::pair{0u, 14u}, {0u, 16u}, {1u, 15u}}) {
        const PageData data = PageDataGet(block, page);
        EXPECT_EQ(data.mode, BadBlockMgr::DATA_MODE_GANG);
        EXPECT_EQ(DutPage(data, 0), ImagePage(block, page));
    }
    EXPECT_EQ(Translate(0), (std::array<u32, 4>{0, 0, 0, 0}));
    EXPECT_EQ(Translate(1), (std::array<u32, 4>{1, 1, 2, 1}));
    EXPECT_EQ(scheme->NumBlocksProgGet(), 8032u);
    EXPECT_EQ(scheme->NumBlocksReadGet(), 8032u);
}

TEST_F(SkipPalmOneTest, EarlyBadBlocksFailTheSocket)
{
    BadBlocks(0, {1, 2, 3});
    BadBlocks(1, {1, 2});
    BadBlocks(3, {0, 9});
    Build(kPalmOne);
    EXPECT_FALSE(PowerUp());
    ASSERT_EQ(sim.host.MisCompares().size(), 2u);
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x8);  // block 0 bad: the base check
    EXPECT_EQ(sim.host.MisCompares()[1].dutMask, 0x1);
    EXPECT_EQ(sim.host.MisCompares()[1].op, AlgorithmTypes::DEV_OP_READ);
    EXPECT_EQ(sim.host.MisCompares()[1].data, 1u);
    const std::string log = sim.host.EventLogText();
    EXPECT_NE(log.find("Block 0 is bad on Skt1"), std::string::npos);
    EXPECT_NE(log.find("Too many early bad blocks on Skt4"), std::string::npos);
    EXPECT_EQ(log.find("Too many early bad blocks on Skt3"), std::string::npos);
    // The tables were still built, block 0 included.
    ImageWindow(0, 1);
    const std::vector<u8> page = DutPage(PageDataGet(0, 15), 3);
    EXPECT_EQ(std::vector<u8>(page.begin() + 4, page.begin() + 16),
              (std::vector<u8>{2, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0}));
}

TEST_F(SkipPalmOneTest, LastSocketFailedAnswersNoSocketLeft)
{
    for (int dut = 0; dut < 4; ++dut) {
        BadBlocks(dut, {1, 2, 3});
    }
    Build(kPalmOne);
    EXPECT_TRUE(PowerUp());
}

} // namespace
