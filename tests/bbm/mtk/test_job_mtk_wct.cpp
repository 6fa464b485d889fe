// Whole jobs (erase, program, verify, read on four sockets with different factory bad blocks)
// of "MTK WCT/SE2/CS5 Style" (178) and "MTK WCT/SE2/CS5 Style V310" (232) through the job
// runner, with small images generated for them: per socket, which physical blocks hold which
// image blocks, the pages each scheme builds with the bytes their formats define, what a read
// returns, the socket a job fails with nothing written to it, and an IM file the V310 scheme
// refuses before anything is written.
#include "bbm/mtk/MtkV310Reference.h"
#include "bbm/mtk/MtkWctJobCheck.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

using namespace mtk_wct_job;

u32 DutOf(u32 socket) { return 4 - socket; }

// ---- "MTK WCT/SE2/CS5 Style", FMD 4, feature set 2 ----

TEST(MtkWctJob, ListBlockReservationsAndFsAreaPerSocket) { CheckFeatureSet2Job(178); }

// ---- "MTK WCT/SE2/CS5 Style V310" ----

// The small IM file of the scheme tests in image block 0 (its FS region headers at blocks 30
// and 35), with `spoil` applied to it first.
void ImLay(Bytes& image, const std::function<void(mtk_wct::ImFile&)>& spoil = nullptr)
{
    mtk_wct::ImFile f = mtk_v310::Standard(16);
    if (spoil) {
        spoil(f);
    }
    mtk_wct::ImFileWrite(image, kGeom, f);
}

SchemeJob V310Job()
{
    SchemeJob job;
    job.scheme = 232;
    job.deviceBlocks = kDevice;
    job.fpga = FpgaBuild::Accelerated;
    for (u32 socket = 1; socket <= 4; ++socket) {
        const std::set<u32> bad = mtk_v310::Pattern(static_cast<int>(DutOf(socket)), kLast);
        job.bad[socket] = std::vector<u32>(bad.begin(), bad.end());
    }
    // The pages re-laid into sectors put main-area bytes where the factory mark lies.
    job.options = {"Check BB Marker In DataFile=0"};
    return job;
}

TEST(MtkV310Job, PlanPagesAndRemarkBlockPerSocketOnTheSequencer)
{
    SchemeJob job = V310Job();
    job.setUp = [](SimProgrammer& sim) { ImLay(sim.host.ImageBytes()); };
    const JobRun run = RunSchemeJob(job);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;

    Bytes image = ImageBytes(job);
    ImLay(image);
    Expectation e;
    e.readBlocks = 64;
    e.blocks = mtk_v310::Programmed();
    e.physical = [](u32 socket, u32 logical) {
        return mtk_v310::PlanOf(static_cast<int>(DutOf(socket)), kLast).blocks.at(logical);
    };
    e.page = [&](u32 socket, u32 logical, u32 page) {
        const mtk_v310::DutPlan plan = mtk_v310::PlanOf(static_cast<int>(DutOf(socket)), kLast);
        return mtk_v310::DevicePage(logical, page, plan, PageOf(image, kPageBytes, logical, page), kGeom);
    };
    PagesOnce(e);
    // A read follows the plan; a block it leaves unmapped reads the device's last block.
    e.readBack = [&](u32 socket, u32 logical, u32 page) {
        const mtk_v310::DutPlan plan = mtk_v310::PlanOf(static_cast<int>(DutOf(socket)), kLast);
        const auto it = plan.blocks.find(logical);
        return ReadOf(job, run, e, socket, it != plan.blocks.end() ? it->second : kLast, page);
    };
    CheckDevices(job, run, e);
    // Hand-worked: socket 1's last block is bad, so its re-mark page lies on 542 and carries the
    // mark 0x1234 in word 256; socket 3 (bad block 1) holds boot image 0's second block on 2.
    EXPECT_EQ(run.Device(1).Word(542 * kPages, 256), 0x1234);
    EXPECT_EQ(run.Device(4).Word(kLast * kPages, 256), 0x1234);
    EXPECT_EQ(DeviceBytes(run, 3, 2, 9), mtk_wct::Sectors(PageOf(image, kPageBytes, 2, 9), kMainBytes));
}

TEST(MtkV310Job, BrokenImFileRefusedWithNothingWritten)
{
    SchemeJob job = V310Job();
    // The second FS region runs one block past its FS image.
    job.setUp = [](SimProgrammer& sim) {
        ImLay(sim.host.ImageBytes(), [](mtk_wct::ImFile& f) {
            f.regions[35].dataBlocks = 4;
            f.regions[35].reserveStart = 4;
        });
    };
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_MODULE_ERROR) << run.out;
    EXPECT_TRUE(run.Printed("module error 553 at ..\\BBMgr_MTK_WCT_V310.cpp")) << run.out;
    EXPECT_TRUE(run.Printed("IM File Error.")) << run.out;
    CheckDevices(job, run, Expectation{}, {1, 2, 3, 4});
}

} // namespace
