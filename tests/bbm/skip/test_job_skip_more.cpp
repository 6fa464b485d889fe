// Whole jobs (erase, blank check, program, verify, read on four sockets with different factory
// bad blocks) through the job runner for "None", the two further names of "Skip Bad Blocks" and
// the MLC skip schemes that leave pages of logical block 0 empty: per socket which device block
// holds which image block, the pages left erased, that no factory bad block was written (or, for
// "None", that every block was), and what a read returns.
#include "JobRunner.h"
#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace scheme_job;

constexpr u32 kDeviceBlocks = 16;
constexpr u32 kBadMax = kDeviceBlocks / 4;  // the runner's bad-block maximum for small devices

const BadBlocks kBad = {{1, {3}}, {2, {1, 2}}, {3, {}}, {4, {5, 15}}};
const std::vector<JobOp> kWholeJob = {JobOp::Erase, JobOp::BlankCheck, JobOp::Program, JobOp::Verify, JobOp::Read};

std::vector<u32> FirstBlocks(u32 count)
{
    std::vector<u32> blocks;
    for (u32 block = 0; block < count; ++block) {
        blocks.push_back(block);
    }
    return blocks;
}

void ExpectAllPassed(const JobRun& run)
{
    EXPECT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    for (const char* op : {"powerup", "erase", "blank", "program", "verify", "read"}) {
        EXPECT_TRUE(run.FailedSockets(op).empty()) << op << "\n" << run.out;
    }
}

// ---- "None" ----

struct NoneCase {
    const char* name;
    std::vector<std::string> options;
    std::set<u32> failedAtPowerDown;
};

class NoneJob : public ::testing::TestWithParam<NoneCase> {};

// The image lies one to one on every socket: the factory bad blocks are erased and programmed
// like the others (their marks go), the program stops at the device's end, and a read of the
// image's 64 blocks returns each device block as it is, erased past the device. With the check
// of marks in the data on (the default), the power-down scan finds the marks gone and fails the
// sockets that had bad blocks.
TEST_P(NoneJob, EveryBlockHoldsItsOwnImageBlockBadBlocksIncluded)
{
    const NoneCase& c = GetParam();
    SchemeJob job;
    job.scheme = 0;
    job.deviceBlocks = kDeviceBlocks;
    job.bad = kBad;
    job.options = c.options;
    job.ops = kWholeJob;
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, c.failedAtPowerDown.empty() ? JOB_EXIT_PASS : JOB_EXIT_FAIL) << run.out;
    for (const char* op : {"powerup", "erase", "blank", "program", "verify", "read"}) {
        EXPECT_TRUE(run.FailedSockets(op).empty()) << op << "\n" << run.out;
    }
    EXPECT_EQ(run.FailedSockets("powerdown"), c.failedAtPowerDown) << run.out;
    EXPECT_EQ(run.Printed("Inconsistent Bad Block Info: Block 3 was 0x8, now it's 0x0"), !c.failedAtPowerDown.empty())
        << run.out;
    EXPECT_TRUE(run.Printed("Bad blocking scheme = None")) << run.out;
    const std::vector<u8> image = ImageBytes(job);
    ASSERT_EQ(job.imageBlocks, 64u);
    const std::vector<u8> erased(kPageBytes, 0xFF);
    for (u32 socket = 1; socket <= 4; ++socket) {
        SCOPED_TRACE("socket " + std::to_string(socket));
        ASSERT_EQ(run.outcome.readBack.count(socket), 1u);
        const std::vector<u8>& readBack = run.outcome.readBack.at(socket);
        for (u32 block = 0; block < job.imageBlocks; ++block) {
            const bool onDevice = block < kDeviceBlocks;
            for (u32 page = 0; page < kPages; ++page) {
                const std::vector<u8> expected = PageOf(image, kPageBytes, block, page);
                if (onDevice) {
                    ASSERT_EQ(DeviceBytes(run, socket, block, page), expected) << "block " << block << " page " << page;
                }
                ASSERT_EQ(PageOf(readBack, kPageBytes, block, page), onDevice ? expected : erased)
                    << "read-back of " << block << " page " << page;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    MarkCheck, NoneJob,
    ::testing::Values(NoneCase{"MarksInTheDataNotChecked", {"Check BB Marker In DataFile=0"}, {}},
                      NoneCase{"MarksGoneAtPowerDown", {}, {1, 2, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the further names of "Skip Bad Blocks" ----

struct AliasCase {
    u32 scheme;
    const char* name;
};

class SkipAliasJob : public ::testing::TestWithParam<AliasCase> {};

// Each socket's image blocks on its own good blocks, the last ones of the program count with
// the socket of the most bad blocks allowed filled to its last block; the bad blocks keep their
// marks; a read returns the programmed blocks.
TEST_P(SkipAliasJob, LaysTheImageOntoEachSocketsGoodBlocks)
{
    const AliasCase& c = GetParam();
    SchemeJob job;
    job.scheme = c.scheme;
    job.deviceBlocks = kDeviceBlocks;
    job.bad = kBad;
    job.bad[3] = {4, 6, 8, 10};  // the most allowed: the last logical block on block 15
    job.ops = kWholeJob;
    const JobRun run = RunSchemeJob(job);
    ExpectAllPassed(run);
    EXPECT_TRUE(run.Printed(std::string("Bad blocking scheme = ") + c.name)) << run.out;
    const u32 count = kDeviceBlocks - kBadMax;
    const Expectation e = SkipExpectation(job, FirstBlocks(count), count);
    CheckDevices(job, run, e);
    CheckNothingElse(job, run, e);
    EXPECT_EQ(e.physical(3, count - 1), kDeviceBlocks - 1);
    EXPECT_EQ(e.physical(2, 0), 0u);
    EXPECT_EQ(e.physical(2, 1), 3u);
}

INSTANTIATE_TEST_SUITE_P(Names, SkipAliasJob,
                         ::testing::Values(AliasCase{181, "Skip with Atmel BBM Largepage"},
                                           AliasCase{278, "Skip With 3 ByteECC"}),
                         [](const auto& info) { return "Id" + std::to_string(info.param.scheme); });

// ---- "Skip bad blocks MLC4" and "Skip bad blocks MLC5" ----

class MlcEmptyPagesJob : public ::testing::TestWithParam<u32> {};

// The skip layout, with pages 4 to 9 of logical block 0 neither programmed nor verified on any
// socket; a read returns them as the device holds them: erased.
TEST_P(MlcEmptyPagesJob, PagesFourToNineOfLogicalBlock0StayErased)
{
    SchemeJob job;
    job.scheme = GetParam();
    job.deviceBlocks = kDeviceBlocks;
    job.bad = kBad;
    job.ops = kWholeJob;
    const std::set<u32> empty = {4, 5, 6, 7, 8, 9};
    const JobRun run = RunSchemeJob(job);
    ExpectAllPassed(run);
    const u32 count = kDeviceBlocks - kBadMax;
    Expectation e = SkipExpectation(job, FirstBlocks(count), count);
    const auto imagePage = e.page;
    e.page = [&](u32 socket, u32 logical, u32 page) {
        return logical == 0 && empty.count(page) ? std::vector<u8>(kPageBytes, 0xFF) : imagePage(socket, logical, page);
    };
    CheckDevices(job, run, e);
    CheckNothingElse(job, run, e);
    // Logical block 1 lies past socket 2's bad blocks 1 and 2 with all its pages; the image's
    // pages 4 to 9 of block 0 are not erased, so the erased device pages are the scheme's doing.
    EXPECT_EQ(e.physical(2, 1), 3u);
    const std::vector<u8> image = ImageBytes(job);
    for (u32 page : empty) {
        EXPECT_NE(PageOf(image, kPageBytes, 0, page), std::vector<u8>(kPageBytes, 0xFF)) << page;
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, MlcEmptyPagesJob, ::testing::Values(176u, 186u),
                         [](const auto& info) { return "Id" + std::to_string(info.param); });

} // namespace
