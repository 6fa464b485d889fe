// "Qualcomm MSM6100 style": the layout, page data and failures of "Skip Bad Blocks", and the
// destructor lines every derived scheme ends with.
#include "partition/BBMgr_Qualcomm.h"
#include "support/SchemeFixture.h"

#include "ose/OseKernel.h"

namespace {

using QualcommTest = SchemeFixture;

TEST_F(QualcommTest, LaysBlocksOutAsSkipBadBlocks)
{
    geometry.devBlocks = 64;
    geometry.imgBlocks = 64;
    geometry.blkBadMax = 8;
    BadBlocks(0, {0, 3, 4});
    BadBlocks(2, {10});
    BadBlocks(3, {63});
    std::vector<std::array<u32, MAX_SOCKET_NUM>> layouts[2];
    std::vector<u32> counts[2];
    std::vector<std::string> logs[2];
    const u32 ids[2] = {1, 6};
    for (int k = 0; k < 2; ++k) {
        sim.host.EventLogClear();
        sim.host.ActiveDutsSet(0xF);
        Build(ids[k]);
        EXPECT_EQ(dynamic_cast<BBMgr_Qualcomm*>(scheme) != nullptr, ids[k] == 6);
        PowerUp();
        for (u32 logical : {0u, 2u, 3u, 9u, 10u, 55u}) {
            layouts[k].push_back(Translate(logical));
        }
        counts[k] = {scheme->NumBlocksProgGet(), scheme->NumBlocksReadGet()};
        logs[k].assign(sim.host.EventLog().begin() + 1, sim.host.EventLog().end());
        Destroy();
    }
    EXPECT_EQ(layouts[0], layouts[1]);
    EXPECT_EQ(counts[1], (std::vector<u32>{56, 56}));
    EXPECT_EQ(counts[0], counts[1]);
    EXPECT_EQ(logs[0], logs[1]) << "the same block-0 failure and lists";
    EXPECT_EQ(layouts[1][1][0], 5u) << "logical 2 on DUT 0 skips 0, 3, 4";
}

TEST_F(QualcommTest, DestructorLinesAndNoMarkOffset)
{
    Build(6);
    EXPECT_EQ(markOffset, 0u);
    ose::DebugOutputClear();
    Destroy();
    EXPECT_EQ(ose::DebugOutput(), "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}

} // namespace
