// Whole jobs (erase, program, verify, read) through the job runner with the EFS, v2.1, L300 and
// XOR-remapping schemes: four sockets with bad blocks of their own, and per socket which device
// blocks hold which image blocks, what a read returns, which sockets the scheme fails, and the
// blocks that a socket sits out because its table has no block for them.
#include "JobRunner.h"
#include "SimProgrammer.h"
#include "ose/OseKernel.h"
#include "support/PartitionJobCheck.h"
#include "support/PartitionJobOptions.h"
#include "support/PartitionLayouts.h"
#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace scheme_job;
using namespace partition_layout;
using partition_job::EfsOptions;
using partition_job::V21Options;

constexpr u32 kDeviceBlocks = 16;                  // the runner allows a quarter of them bad
constexpr u32 kProgBlocks = kDeviceBlocks - 4;     // a skip layout's logical blocks

std::set<u32> SetOf(const std::vector<u32>& blocks) { return {blocks.begin(), blocks.end()}; }
std::vector<u32> Blocks(std::initializer_list<std::pair<u32, u32>> ranges)
{
    std::vector<u32> blocks;
    for (const auto& [first, end] : ranges) {
        for (u32 b = first; b < end; ++b) {
            blocks.push_back(b);
        }
    }
    return blocks;
}
bool Traced(const std::string& text) { return ose::DebugOutput().find(text) != std::string::npos; }

SchemeJob Job(u32 scheme, BadBlocks bad, std::vector<std::string> options, u32 deviceBlocks = kDeviceBlocks,
              u32 imageBlocks = kDeviceBlocks)
{
    SchemeJob job;
    job.scheme = scheme;
    job.deviceBlocks = deviceBlocks;
    job.imageBlocks = imageBlocks;
    job.bad = std::move(bad);
    job.options = std::move(options);
    return job;
}

// "Qualcomm MSM6100 EFS style": boot/code blocks 0-3 from block 0, the file system from image
// block 8 on device block 10 (padding 6), image blocks 4-7 not programmed, 12 and up past the
// program count. Socket 3's device FS start block is bad: it is failed at power-up.
TEST(EfsJob, BootAndFileSystemPerSocketAndABadFileSystemStartFails)
{
    const Efs efs{4, 8, 10};
    const SchemeJob job = Job(9, {{1, {2}}, {2, {9, 13}}, {3, {10}}, {4, {1, 5, 6}}}, EfsOptions(efs));
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_FAIL) << run.out;
    EXPECT_EQ(run.FailedSockets("powerup"), std::set<u32>{3}) << run.out;
    EXPECT_TRUE(run.Printed("Device FS Start block is bad on DUT 3.")) << run.out;
    CheckTableJob(
        job, run, [&](u32 socket) { return EfsTable(kDeviceBlocks, kProgBlocks, efs, SetOf(job.BadOf(socket)), false); },
        Blocks({{0, 4}, {8, kProgBlocks}}), {3}, kProgBlocks);
}

// "Qualcomm MSM EFS Skip" on devices that held an earlier image: socket 1's bad blocks use up
// the padding, so its boot/code data reaches blocks 4, 6 and 7 and its gap has no block. Those
// blocks are erased before they are programmed on every socket, and the job passes.
TEST(EfsJob, SkippedGapEraseEveryBlockThatIsProgrammed)
{
    const Efs efs{4, 8, 8};
    SchemeJob job = Job(43, {{1, {1, 2, 3, 5}}, {2, {}}, {3, {9}}, {4, {4, 12}}}, EfsOptions(efs));
    job.setUp = [&job](SimProgrammer& sim) {
        for (u32 socket = 1; socket <= 4; ++socket) {
            const std::set<u32> bad = SetOf(job.BadOf(socket));
            for (u32 block = 0; block < kDeviceBlocks; ++block) {
                for (u32 page = 0; page < kPages && !bad.count(block); page += 21) {
                    sim.Dut(static_cast<int>(DutOfSocket(socket))).Store().WordProgram(block * kPages + page, 3, 0x1234);
                }
            }
        }
    };
    const JobRun run = RunSchemeJob(job);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    const std::vector<u32> socket1 = EfsTable(kDeviceBlocks, kProgBlocks, efs, SetOf(job.BadOf(1)), true);
    EXPECT_EQ(std::vector<u32>(socket1.begin(), socket1.begin() + 8),
              (std::vector<u32>{0, 4, 6, 7, kNoBlock, kNoBlock, kNoBlock, kNoBlock}));
    CheckTableJob(
        job, run, [&](u32 socket) { return EfsTable(kDeviceBlocks, kProgBlocks, efs, SetOf(job.BadOf(socket)), true); },
        Blocks({{0, 4}, {8, kProgBlocks}}), {}, kProgBlocks);
}

// "Qualcomm Multiple Partition v2.1" with its options numbered from 0 and one block of data
// offset: image block 0 is never programmed, partition 0's data (image blocks 4-6) lands from
// device block 3 on. Partition 2 is unused but has a length: image blocks 1 and 2 stay selected
// with no block on any socket, and every socket sits them out; reads give erased pages.
TEST(V21Job, PartitionsFromZeroWithADataOffsetAndBlocksWithoutABlock)
{
    const Partitions parts{{3, 7, 3}, {8, 15, 6}, {kNoBlock, kNoBlock, 3}};
    const u32 offset = 1;
    const SchemeJob job = Job(115, {{1, {5}}, {2, {8, 9}}, {3, {2, 7}}, {4, {14, 15}}}, V21Options(parts, offset));
    const JobRun run = RunSchemeJob(job);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    const std::set<u32> selected = V21ProgramOn(kDeviceBlocks, parts, offset);
    EXPECT_EQ(selected, (std::set<u32>{1, 2, 4, 5, 6, 9, 10, 11, 12, 13, 14}));
    CheckTableJob(
        job, run, [&](u32 socket) { return V21Table(kDeviceBlocks, parts, offset, SetOf(job.BadOf(socket))); },
        {selected.begin(), selected.end()}, {}, kDeviceBlocks);
    EXPECT_TRUE(Traced("log_blk 1 has no device block on DUT mask 0xF: sat out"));
    EXPECT_TRUE(Traced("log_blk 2 has no device block on DUT mask 0xF: sat out"));
}

// "NComputing L300 0.4": partition 0 block for block, so socket 1's bad block 2 leaves image
// block 2 without a block there (the page stays one for all sockets, socket 1 sits it out);
// socket 3's bad block 7 fails it once per partition from 1 on.
TEST(L300Job, FixedFirstPartitionAndTheLoaderBlock)
{
    const Partitions parts{{0, 3, 4}, {4, 9, 5}, {10, 15, 5}};
    const SchemeJob job = Job(182, {{1, {2}}, {2, {5}}, {3, {7}}, {4, {13}}}, V21Options(parts, 0));
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_FAIL) << run.out;
    EXPECT_EQ(run.FailedSockets("powerup"), std::set<u32>{3}) << run.out;
    std::size_t lines = 0;
    for (std::size_t at = run.out.find("Block#7 is bad on DUT3 \n"); at != std::string::npos;
         at = run.out.find("Block#7 is bad on DUT3 \n", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 2u) << run.out;
    const std::set<u32> selected = V21ProgramOn(kDeviceBlocks, parts, 0);
    CheckTableJob(
        job, run, [&](u32 socket) { return L300Table(kDeviceBlocks, parts, 0, SetOf(job.BadOf(socket))); },
        {selected.begin(), selected.end()}, {3}, kDeviceBlocks);
    EXPECT_TRUE(Traced("log_blk 2 has no device block on DUT mask 0x8: sat out"));
}

// "BroadCom XOR Remapping" on a device of 1024 blocks of 128 KiB (window start 0x18000000): the
// partitions at remapped blocks 0-7 and 32-39 are written to device blocks 992-999 and 960-967,
// each socket's bad blocks skipped at their remapped places; the logical blocks between them have
// no block.
TEST(XorRemapJob, PartitionsLandWhereTheWindowPutsThem)
{
    constexpr u32 kBlocks = 1024;
    constexpr u32 kImageBlocks = 40;
    const Partitions parts{{0, 7, 6}, {32, 39, 6}};
    const SchemeJob job = Job(86, {{1, {997}}, {2, {992, 993}}, {3, {960, 999}}, {4, {5, 994}}},
                              partition_format::OptionLines(parts), kBlocks, kImageBlocks);
    const JobRun run = RunSchemeJob(job);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    const XorWindow window(kMainBytes, kPages, kBlocks);
    CheckTableJob(
        job, run, [&](u32 socket) { return XorTable(kBlocks, parts, window, SetOf(job.BadOf(socket))); },
        Blocks({{0, 6}, {32, 38}}), {}, kImageBlocks);
    EXPECT_EQ(HeldBlocks(run.Device(4)), (std::set<u32>{5, 960, 961, 962, 963, 964, 965, 992, 993, 995, 996, 997,
                                                         998, 994}))
        << "image block 0 on device block 992, block 2 passed at its remapped place";
}

} // namespace
