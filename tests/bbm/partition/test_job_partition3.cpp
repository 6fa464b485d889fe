// Whole jobs (erase, program, verify, read) through the job runner with "Skip with Partition
// style" and its boot and no-boot variants, the two-partition remapping and the multi bad block
// scheme: four sockets with bad blocks of their own, and per socket which device blocks hold
// which image blocks, what a read returns (erased where a socket has no block), and which sockets
// the scheme fails.
#include "JobImage.h"
#include "JobRunner.h"
#include "SimProgrammer.h"
#include "ose/OseKernel.h"
#include "support/PartitionSchemeLayouts.h"
#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace scheme_job;
using namespace partition_layouts;

constexpr u32 kDeviceBlocks = 16;  // the runner allows a quarter of them bad

// The engine's program paths, by the FPGA build that chooses them.
std::string PathName(const ::testing::TestParamInfo<FpgaBuild>& info)
{
    switch (info.param) {
    case FpgaBuild::Standard:
        return "Cpu";
    case FpgaBuild::Accelerated:
        return "Sequencer";
    case FpgaBuild::Kelvory:
        return "Streaming";
    }
    return "Unknown";
}

SchemeJob Job(u32 scheme, std::vector<std::string> options, BadBlocks bad, FpgaBuild fpga = FpgaBuild::Standard)
{
    SchemeJob job;
    job.scheme = scheme;
    job.fpga = fpga;
    job.deviceBlocks = kDeviceBlocks;
    job.imageBlocks = kDeviceBlocks;
    job.bad = std::move(bad);
    job.options = std::move(options);
    return job;
}

BadSet SetOf(const std::vector<u32>& blocks) { return {blocks.begin(), blocks.end()}; }

bool DebugHas(const std::string& text) { return ose::DebugOutput().find(text) != std::string::npos; }

SmpPartition Blocks(u32 start, u32 end, u32 length)
{
    return {start * kPages, end * kPages + kPages - 1, length * kPages};
}

// ---- "Skip with Partition style" (66) ----

class SkipPartitionJob : public ::testing::TestWithParam<FpgaBuild> {};

// Three partitions in page addresses (a length one page past two blocks, a start and an end
// inside their blocks), block 0 and 10 outside them. Socket 1: a bad block in partition 1, whose
// pad then maps onto partition 2 and is not programmed; socket 2: a run at partition 2's start;
// socket 3: two bad blocks in partition 3, whose pad is one block: failed at power-up; socket 4:
// none.
TEST_P(SkipPartitionJob, EachPartitionSkipsItsOwnBadBlocksAndOnlyDataIsProgrammed)
{
    const SmpPartitions parts{{kPages, 4 * kPages + 63, 2 * kPages + 1},
                              {5 * kPages + 7, 9 * kPages + 2, 3 * kPages},
                              {11 * kPages, 15 * kPages + 63, 4 * kPages}};
    const SchemeJob job = Job(66, SmpOptionLines(parts), {{1, {2}}, {2, {5, 6}}, {3, {10, 12, 13}}, {4, {}}},
                              GetParam());
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_FAIL) << run.out;
    EXPECT_EQ(run.FailedSockets("powerup"), std::set<u32>{3}) << run.out;
    EXPECT_TRUE(run.Printed("Not enough blocks in partition 2 on DUT3 \n")) << run.out;
    EXPECT_EQ(RowCells(run.out, "program"), (std::vector<std::string>{"PASS", "PASS", "-", "PASS"}));
    const std::vector<BlockPartition> blocks = InBlocks(parts, kPages);
    const auto layoutOf = [&](u32 socket) {
        const std::vector<u32> table = SmpLayout(kDeviceBlocks, blocks, SetOf(job.BadOf(socket)));
        return PlacedByTable(table, SmpDataBlocks(blocks), kDeviceBlocks);
    };
    CheckLayoutJob(job, run, layoutOf, {3});
}

INSTANTIATE_TEST_SUITE_P(Paths, SkipPartitionJob,
                         ::testing::Values(FpgaBuild::Standard, FpgaBuild::Accelerated, FpgaBuild::Kelvory), PathName);

// ---- the OMAP boot variant (120) ----

class OmapJob : public ::testing::TestWithParam<FpgaBuild> {};

// Partition 1 at blocks 0-3: blocks 0-2 of every socket receive copies of the image's first
// block (read once into the work space), block 3 is not programmed; one bad block shifts the
// copies up, two fail the socket. Block 9 lies outside every partition and stays selected: it
// has no block on any socket and is sat out, and reads as erased.
TEST_P(OmapJob, BootCopiesInPartitionOne)
{
    const SmpPartitions parts{Blocks(0, 3, 0), Blocks(4, 8, 3), Blocks(10, 15, 5)};
    const SchemeJob job =
        Job(120, SmpOptionLines(parts), {{1, {1}}, {2, {1, 2}}, {3, {5}}, {4, {12}}}, GetParam());
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.FailedSockets("powerup"), std::set<u32>{2}) << run.out;
    EXPECT_TRUE(run.Printed("Not enough blocks in partition 0 on DUT2 \n")) << run.out;
    EXPECT_EQ(RowCells(run.out, "verify"), (std::vector<std::string>{"PASS", "-", "PASS", "PASS"})) << run.out;
    EXPECT_TRUE(DebugHas("log_blk 9 has no device block on DUT mask 0xF: sat out"));
    std::vector<BlockPartition> blocks = InBlocks(parts, kPages);
    blocks[0].length = 3;
    const auto layoutOf = [&](u32 socket) {
        const std::vector<u32> table = SmpLayout(kDeviceBlocks, blocks, SetOf(job.BadOf(socket)));
        SocketLayout layout = PlacedByTable(table, {4, 5, 6, 10, 11, 12, 13, 14}, kDeviceBlocks);
        for (u32 logical = 0; logical < 3; ++logical) {
            layout.placed[table[logical]] = 0;  // the copy of image block 0
        }
        return layout;
    };
    CheckLayoutJob(job, run, layoutOf, {2});
}

// Its boot pages are not the image's: the streaming path is refused for it.
INSTANTIATE_TEST_SUITE_P(Paths, OmapJob, ::testing::Values(FpgaBuild::Standard, FpgaBuild::Accelerated), PathName);

// ---- the no-boot variant (149) ----

// A bad block in partition 1 maps its pad block onto partition 2's first block. The pad is
// switched off, so that block holds partition 2's data alone and the socket passes; blocks
// outside the partitions (0 and 10) stay selected and are sat out.
TEST(NoOmapJob, PartitionOnesPadIsNotProgrammedOverPartitionTwo)
{
    const SmpPartitions parts{Blocks(1, 4, 3), Blocks(5, 9, 5), Blocks(11, 15, 4)};
    const SchemeJob job = Job(149, SmpOptionLines(parts), {{1, {2}}, {2, {}}, {3, {6}}, {4, {14}}});
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.FailedSockets("powerup"), std::set<u32>{3}) << run.out;
    EXPECT_EQ(RowCells(run.out, "program"), (std::vector<std::string>{"PASS", "PASS", "-", "PASS"})) << run.out;
    EXPECT_EQ(RowCells(run.out, "verify"), (std::vector<std::string>{"PASS", "PASS", "-", "PASS"})) << run.out;
    EXPECT_TRUE(DebugHas("log_blk 0 has no device block on DUT mask 0xF: sat out"));
    EXPECT_TRUE(DebugHas("log_blk 10 has no device block on DUT mask 0xF: sat out"));
    const std::vector<BlockPartition> blocks = InBlocks(parts, kPages);
    ASSERT_EQ(SmpLayout(kDeviceBlocks, blocks, {2})[4], 5u) << "socket 1's pad block lies on block 5";
    const auto layoutOf = [&](u32 socket) {
        const std::vector<u32> table = SmpLayout(kDeviceBlocks, blocks, SetOf(job.BadOf(socket)));
        return PlacedByTable(table, SmpDataBlocks(blocks), kDeviceBlocks);
    };
    CheckLayoutJob(job, run, layoutOf, {3});
}

// ---- two-partition remapping (203) ----

// A 6-block file-system part (two spare blocks): image blocks 0-3 on the good blocks from 0, 4-9
// on the good blocks from 8; socket 3 has three bad blocks in the file-system partition and is
// failed. The read covers every block: the tail that maps past the device reads as erased.
TEST(PhoenixJob, BootAndFileSystemPartitions)
{
    const SchemeJob job = Job(203, {"Phoenix FileSystem Partition Length=6"},
                              {{1, {2}}, {2, {5, 8}}, {3, {9, 10, 12}}, {4, {12, 15}}});
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.FailedSockets("powerup"), std::set<u32>{3}) << run.out;
    EXPECT_TRUE(run.Printed("Not enough blocks in partition 1 on skt 3 \n")) << run.out;
    EXPECT_TRUE(run.Printed("Warning: Mixed style for 16bit device has not been implemented yet."));
    EXPECT_TRUE(DebugHas("log_blk 15 has no device block on DUT mask 0xF: sat out"));
    const auto layoutOf = [&](u32 socket) {
        const std::vector<u32> table = PhoenixLayout(kDeviceBlocks, SetOf(job.BadOf(socket)));
        return PlacedByTable(table, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, kDeviceBlocks);
    };
    CheckLayoutJob(job, run, layoutOf, {3});
}

// ---- multi bad block scheme (243) ----

// Group 1 = partitions 0 and 1 (1 unused), group 2 = partition 2, group 3 = partition 3. Socket 1
// has no block for logical block 2, socket 2 none for 4 and 5: they sit those pages out and read
// them as erased while the others program them; socket 3 skips two bad blocks in partition 3,
// socket 4 has one bad block too many there and is failed.
TEST(MbbsJob, ThreePoliciesAndAnUnusedPartition)
{
    const MbbsPartitions parts{MbbsPartition{0, 4, 4}, std::nullopt, MbbsPartition{4, 4, 4}, MbbsPartition{8, 6, 8}};
    std::vector<std::string> options{"ALG_MBBS: BBS 0 partition=1", "ALG_MBBS: BBS 1 partition=2"};
    for (const auto& [name, value] : MbbsOptionValues(parts)) {
        options.push_back(name + "=" + std::to_string(value));
    }
    const SchemeJob job = Job(243, options, {{1, {2}}, {2, {5}}, {3, {9, 10}}, {4, {3, 12, 13, 14}}});
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.FailedSockets("powerup"), std::set<u32>{4}) << run.out;
    EXPECT_TRUE(run.Printed("Not enough blocks in partition 3 on SKT 4 \n")) << run.out;
    EXPECT_EQ(RowCells(run.out, "verify"), (std::vector<std::string>{"PASS", "PASS", "PASS", "-"})) << run.out;
    EXPECT_TRUE(DebugHas("log_blk 2 has no device block on DUT mask 0x8: sat out"));
    EXPECT_TRUE(DebugHas("log_blk 5 has no device block on DUT mask 0x4: sat out"));
    const auto layoutOf = [&](u32 socket) {
        const std::vector<u32> table = MbbsLayout(kDeviceBlocks, parts, 1, 2, SetOf(job.BadOf(socket)));
        return PlacedByTable(table, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, kDeviceBlocks);
    };
    CheckLayoutJob(job, run, layoutOf, {4});
}

} // namespace
