#include "support/SchemeFixture.h"

#include "ose/OseKernel.h"

#include <set>
#include <string>
#include <vector>

namespace {

using SkipMlcTest = SchemeFixture;

constexpr u32 kSkipMlc = 98;
constexpr u32 kSkipMlc2 = 138;
constexpr u32 kSkipMlc3 = 139;
constexpr u32 kSkipMlc4 = 176;
constexpr u32 kSkipMlc5 = 186;
constexpr u32 kMonahansEcc = 192;
constexpr u32 kBch24Ec = 251;

// The (L+1)-th block of a DUT that is not bad, counted from block 0.
u32 NthGoodBlock(const std::set<u32>& bad, u32 logical)
{
    u32 block = 0;
    for (u32 good = 0;; ++block) {
        if (!bad.count(block) && good++ == logical) {
            return block;
        }
    }
}

TEST_F(SkipMlcTest, LayOutEveryImageLikeSkipBadBlocks)
{
    geometry.devBlocks = 64;
    geometry.imgBlocks = 64;
    geometry.blkBadMax = 8;
    const std::set<u32> bad[4] = {{1, 2}, {7}, {}, {3, 4, 9, 10, 11, 30}};
    for (int dut = 0; dut < 4; ++dut) {
        for (u32 b : bad[dut]) {
            BadBlocks(dut, {b});
        }
    }
    for (u32 id : {kSkipMlc, kSkipMlc2, kSkipMlc3, kSkipMlc4, kSkipMlc5, kMonahansEcc, kBch24Ec}) {
        Build(id);
        EXPECT_FALSE(PowerUp()) << id;
        EXPECT_EQ(scheme->NumBlocksProgGet(), 56u) << id;
        EXPECT_EQ(scheme->NumBlocksReadGet(), 56u) << id;
        for (u32 logical = 0; logical < 56; ++logical) {
            const auto physical = Translate(logical);
            for (int dut = 0; dut < 4; ++dut) {
                EXPECT_EQ(physical[dut], NthGoodBlock(bad[dut], logical))
                    << "ID " << id << " DUT " << dut << " logical " << logical;
            }
        }
        Destroy();
    }
}

TEST_F(SkipMlcTest, TranslationPastTheEndRaises40ForAnySocket)
{
    geometry.devBlocks = 16;
    geometry.imgBlocks = 16;
    geometry.blkBadMax = 2;
    BadBlocks(3, {2, 5});
    for (u32 id : {kSkipMlc, kSkipMlc3, kMonahansEcc}) {
        Build(id);
        PowerUp();
        sim.host.ActiveDutsSet(0x7);  // DUT 3 is out, still its translation counts
        EXPECT_EQ(Translate(13)[3], 15u) << id;
        HostException e = ExpectRaise([&] { Translate(14); });
        EXPECT_EQ(e.code, 40u) << id;
        EXPECT_EQ(e.text, "") << id;
        sim.host.ActiveDutsSet(0xF);
        Destroy();
    }
}

TEST_F(SkipMlcTest, FixedPagesOfLogicalBlockZeroHaveNoData)
{
    const struct {
        u32 id;
        u32 pagesPerBlk;
        std::set<u32> empty;
    } cases[] = {
        {kSkipMlc, 64, {2, 3, 4, 5}},
        {kSkipMlc2, 64, {4, 5, 6, 7, 8, 9}},
        {kSkipMlc4, 64, {4, 5, 6, 7, 8, 9}},
        {kSkipMlc5, 64, {4, 5, 6, 7, 8, 9}},
        {kSkipMlc, 128, {2, 3, 4, 5, 126, 127}},
        {kSkipMlc2, 128, {4, 5, 6, 7, 8, 9, 126, 127}},
    };
    geometry.imgBlocks = 4;
    for (const auto& c : cases) {
        geometry.pagesPerBlk = c.pagesPerBlk;
        Build(c.id);
        PowerUp();
        ImageWindow(0, 2);
        for (u32 block = 0; block < 2; ++block) {
            for (u32 page = 0; page < c.pagesPerBlk; ++page) {
                const PageData got = PageDataGet(block, page);
                EXPECT_EQ(got.mode, BadBlockMgr::DATA_MODE_GANG);
                u8* const expected = (block == 0 && c.empty.count(page))
                                         ? nullptr
                                         : image.beg_data_p + (block * c.pagesPerBlk + page) * PageBytes();
                for (u8* p : got.data) {
                    EXPECT_EQ(p, expected) << "ID " << c.id << " block " << block << " page " << page;
                }
                // A read still stores every page at its image position.
                u8* read = nullptr;
                scheme->PageDataGetRead(block, page, read, image);
                EXPECT_EQ(read, image.beg_data_p + (block * c.pagesPerBlk + page) * PageBytes());
            }
        }
        Destroy();
    }
}

TEST_F(SkipMlcTest, PageDataKeepsTheRangeChecks)
{
    geometry.imgBlocks = 4;
    Build(kSkipMlc2);
    ImageWindow(0, 4);
    EXPECT_EQ(ExpectRaise([&] { PageDataGet(4, 0); }).code, 40u);   // past the image
    EXPECT_EQ(ExpectRaise([&] { PageDataGet(0, 64); }).code, 40u);  // past the block
    ImageWindow(1, 1);
    EXPECT_EQ(ExpectRaise([&] { PageDataGet(0, 4); }).code, 40u) << "a listed page outside the window still raises";
}

class SkipMlc3Test : public SchemeFixture {
protected:
    void SetUp() override
    {
        SchemeFixture::SetUp();
        geometry.imgBlocks = 8;
        Build(kSkipMlc3);
        PowerUp();
        ImageWindow(2, 2);
        // Block 2 page 7: all 0xFF; page 8: all 0xFF but its last spare byte.
        PageFill(2, 7, 0xFF);
        PageFill(2, 8, 0xFF);
        PagePtr(2, 8)[PageBytes() - 1] = 0xFE;
        ose::DebugOutputClear();
    }
    u8* PagePtr(u32 block, u32 page) { return image.beg_data_p + ((block - 2) * 64 + page) * PageBytes(); }
    void PageFill(u32 block, u32 page, u8 value) { std::fill_n(PagePtr(block, page), PageBytes(), value); }
};

TEST_F(SkipMlc3Test, ProgramJobLeavesBlankPagesOut)
{
    sim.host.JobOpSet(AlgorithmTypes::JOB_OP_PROGRAM);
    const PageData blank = PageDataGet(2, 7);
    EXPECT_EQ(blank.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(blank.data, (std::array<u8*, 4>{}));
    EXPECT_EQ(ose::DebugOutput(), "Page Skip on Blk = 2, Page = 7\n");

    const PageData lastByte = PageDataGet(2, 8);
    EXPECT_EQ(lastByte.data, (std::array<u8*, 4>{PagePtr(2, 8), PagePtr(2, 8), PagePtr(2, 8), PagePtr(2, 8)}));
    EXPECT_EQ(PageDataGet(3, 0).data[0], PagePtr(3, 0));
    EXPECT_EQ(ose::DebugOutput(), "Page Skip on Blk = 2, Page = 7\n");
}

TEST_F(SkipMlc3Test, OtherJobsHandBlankPagesOut)
{
    for (u32 job : {AlgorithmTypes::JOB_OP_VERIFY, AlgorithmTypes::JOB_OP_READ_VERIFY}) {
        sim.host.JobOpSet(job);
        EXPECT_EQ(PageDataGet(2, 7).data[0], PagePtr(2, 7)) << job;
    }
    EXPECT_EQ(ose::DebugOutput(), "");
}

} // namespace
