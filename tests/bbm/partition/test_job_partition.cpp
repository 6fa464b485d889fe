// Whole jobs (erase, program, verify, read) through the job runner with the multiple partition
// schemes: four sockets with bad blocks of their own, and per socket which device blocks hold
// which image blocks, what a read returns, and which sockets the scheme fails.
#include "JobImage.h"
#include "JobRunner.h"
#include "SimProgrammer.h"
#include "ose/OseKernel.h"
#include "support/PartitionFormats.h"
#include "support/PartitionJobCheck.h"
#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace {

using namespace scheme_job;
using partition_format::Partition;
using partition_format::Partitions;

constexpr u32 kDeviceBlocks = 16;  // the runner allows a quarter of them bad

struct PathCase {
    const char* name;
    FpgaBuild fpga;
};
void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }
const PathCase kPaths[] = {{"Cpu", FpgaBuild::Standard}, {"Sequencer", FpgaBuild::Accelerated},
                           {"Streaming", FpgaBuild::Kelvory}};

SchemeJob PartitionJob(u32 scheme, const Partitions& parts, BadBlocks bad, FpgaBuild fpga, const char* prefix = "QMP")
{
    SchemeJob job;
    job.scheme = scheme;
    job.fpga = fpga;
    job.deviceBlocks = kDeviceBlocks;
    job.imageBlocks = kDeviceBlocks;
    job.bad = std::move(bad);
    job.options = partition_format::OptionLines(parts, prefix);
    return job;
}

std::set<u32> SetOf(const std::vector<u32>& blocks) { return {blocks.begin(), blocks.end()}; }

// The image blocks a partition set programs: the data blocks of each used partition, and the
// blocks the scheme leaves on behind them (`alsoOn`).
std::vector<u32> DataBlocks(const Partitions& parts, const std::set<u32>& alsoOn = {})
{
    std::set<u32> blocks = alsoOn;
    for (const Partition& p : parts) {
        for (u32 b = p.start; p.Used() && b < p.start + p.length; ++b) {
            blocks.insert(b);
        }
    }
    return {blocks.begin(), blocks.end()};
}

// Per socket: every programmed logical block at its table entry (those past the device nowhere),
// nothing else on the device but the factory marks, and a read-back of every logical block that
// gives what the device holds at its entry (erased past the device). Failed sockets hold nothing.
void CheckPartitionJob(const SchemeJob& job, const JobRun& run, const Partitions& parts,
                       const std::vector<u32>& programmed, const std::set<u32>& failed)
{
    CheckTableJob(
        job, run, [&](u32 socket) { return partition_format::Layout(kDeviceBlocks, parts, SetOf(job.BadOf(socket))); },
        programmed, failed, kDeviceBlocks);
}

class QmpJob : public ::testing::TestWithParam<PathCase> {};

// "Qualcomm Multiple Partition style": three partitions covering the device, two blocks of room
// each. Socket 1 has a bad block in partition 1, socket 2 a run at partition 2's start, socket 3
// bad blocks at the ends of partitions 1 and 2 and one in partition 3 (whose last logical block
// then maps past the device), socket 4 three bad blocks in partition 1: it is failed at power-up.
TEST_P(QmpJob, EachPartitionSkipsItsOwnBadBlocksAndASocketWithoutRoomIsFailed)
{
    const Partitions parts{{0, 4, 3}, {5, 10, 4}, {11, 15, 3}};
    const SchemeJob job =
        PartitionJob(26, parts, {{1, {2}}, {2, {5, 6}}, {3, {4, 10, 14}}, {4, {1, 2, 3}}}, GetParam().fpga);
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_FAIL) << run.out;
    EXPECT_EQ(run.FailedSockets("powerup"), std::set<u32>{4}) << run.out;
    EXPECT_TRUE(run.Printed("Not enough blocks in partition 0 on SKT 4 \n")) << run.out;
    EXPECT_EQ(RowCells(run.out, "program"), (std::vector<std::string>{"PASS", "PASS", "PASS", "-"}));
    CheckPartitionJob(job, run, parts, DataBlocks(parts), {4});
}

// All sixteen partitions unused: the program map is left as the host set it and every logical
// block translates to no block, so no block is programmed on any device and reads are erased.
TEST_P(QmpJob, AllPartitionsUnusedProgramNothing)
{
    const SchemeJob job = PartitionJob(26, {}, {{1, {3}}, {2, {}}, {3, {1, 2}}, {4, {9}}}, GetParam().fpga);
    const JobRun run = RunSchemeJob(job);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    CheckPartitionJob(job, run, {}, {}, {});
    for (u32 socket = 1; socket <= 4; ++socket) {
        EXPECT_EQ(HeldBlocks(run.Device(socket)), SetOf(job.BadOf(socket))) << "only the factory marks";
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, QmpJob, ::testing::ValuesIn(kPaths),
                         [](const auto& info) { return std::string(info.param.name); });

// "Generic Multiple Partition" with partition 1 unused: the blocks below partition 2 carry no
// data and translate to no block; the map is built without a commit.
TEST(GenericMpfJob, LayoutWithTheFirstPartitionUnused)
{
    const Partitions parts{{}, {2, 8, 5}, {9, 15, 5}};
    const SchemeJob job = PartitionJob(116, parts, {{1, {2}}, {2, {}}, {3, {8, 9, 10}}, {4, {12}}}, FpgaBuild::Standard);
    const JobRun run = RunSchemeJob(job);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    CheckPartitionJob(job, run, parts, DataBlocks(parts), {});
}

// "Marvell File System" with partition 16 alone in use: the blocks behind its data stay on, so
// they are programmed with their image blocks where the table puts them, and a socket whose
// table entry lies past the device sits that block out. Its 16-bit mark table tests spare words
// 0 and 5 together, so the factory marks here carry both.
TEST(MarvellJob, BlocksBehindTheLastPartitionsDataStayOn)
{
    Partitions parts(16);
    parts[15] = {4, 15, 6};
    SchemeJob job = PartitionJob(105, parts, {{1, {5}}, {2, {}}, {3, {6, 7}}, {4, {4, 5, 6, 7}}}, FpgaBuild::Standard);
    job.setUp = [&job](SimProgrammer& sim) {
        for (u32 socket = 1; socket <= 4; ++socket) {
            for (u32 block : job.BadOf(socket)) {
                sim.Dut(static_cast<int>(DutOfSocket(socket))).Store().WordProgram(block * kPages, kMainBytes / 2 + 5, 0);
            }
        }
    };
    const JobRun run = RunSchemeJob(job);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    std::vector<u32> programmed;
    for (u32 b = 4; b < kDeviceBlocks; ++b) {
        programmed.push_back(b);
    }
    CheckPartitionJob(job, run, parts, programmed, {});
    // Logical block 15 maps past the device on sockets 1, 3 and 4 (DUTs 3, 1 and 0).
    EXPECT_NE(ose::DebugOutput().find("log_blk 15 has no device block on DUT mask 0xB: sat out"), std::string::npos);
}

// "Multiple Parition Skip for MLC": an all-0xFF page is left out of the program (traced once) and
// still verified; a page with one programmed byte is programmed.
TEST(MlcPartitionJob, BlankPagesAreNotProgrammed)
{
    const Partitions parts{{0, 7, 6}, {8, 15, 6}};
    SchemeJob job = PartitionJob(153, parts, {{1, {2}}, {2, {8}}, {3, {}}, {4, {5, 6}}}, FpgaBuild::Standard);
    const u32 pageBytes = job.PageBytes();
    const auto blank = [pageBytes](std::vector<u8>& image) {
        const auto page = [&](u32 block, u32 p) {
            return image.begin() + static_cast<std::ptrdiff_t>((block * kPages + p) * pageBytes);
        };
        std::fill_n(page(9, 3), pageBytes, 0xFF);
        std::fill_n(page(10, 4), pageBytes - 1, 0xFF);
        page(10, 4)[pageBytes - 1] = 0xFE;
    };
    job.setUp = [&](SimProgrammer& sim) { blank(sim.host.ImageBytes()); };
    const JobRun run = RunSchemeJob(job);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    const std::string debug = ose::DebugOutput();
    const std::string trace = "Page Skip on Blk = 9, Page = 3\n";
    EXPECT_NE(debug.find(trace), std::string::npos);
    EXPECT_EQ(debug.find(trace), debug.rfind(trace)) << "traced by the program only";
    EXPECT_EQ(debug.find("Page Skip on Blk = 10, Page = 4\n"), std::string::npos);
    for (u32 socket = 1; socket <= 4; ++socket) {
        const std::vector<u32> table = partition_format::Layout(kDeviceBlocks, parts, SetOf(job.BadOf(socket)));
        EXPECT_TRUE(run.Device(socket).PageErased(table[9] * kPages + 3)) << socket;
        EXPECT_EQ(run.Device(socket).Word(table[10] * kPages + 4, kPageBytes / 2 - 1), 0xFFFE) << socket;
    }
}

} // namespace
