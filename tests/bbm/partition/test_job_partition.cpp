// Whole jobs (erase, program, verify, read) through the job runner with the multiple partition
// schemes: four sockets with bad blocks of their own, and per socket which device blocks hold
// which image blocks, what a read returns, and which sockets the scheme fails.
#include "JobImage.h"
#include "JobRunner.h"
#include "SimProgrammer.h"
#include "ose/OseKernel.h"
#include "support/PartitionFormats.h"
#include "support/PartitionJobCheck.h"
#include "support/QmpPartitionJob.h"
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

constexpr u32 kDeviceBlocks = kQmpDeviceBlocks;

struct PathCase {
    const char* name;
    FpgaBuild fpga;
};
void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }
const PathCase kPaths[] = {{"Cpu", FpgaBuild::Standard}, {"Sequencer", FpgaBuild::Accelerated},
                           {"Streaming", FpgaBuild::Kelvory}};

class QmpJob : public ::testing::TestWithParam<PathCase> {};

// "Qualcomm Multiple Partition style": each partition skips its own bad blocks, a socket
// without room in a partition is failed (the job of QmpRoomJob).
TEST_P(QmpJob, EachPartitionSkipsItsOwnBadBlocksAndASocketWithoutRoomIsFailed)
{
    const SchemeJob job = QmpRoomJob(26, GetParam().fpga);
    CheckQmpRoomJob(job, RunSchemeJob(job), "Not enough blocks in partition 0 on SKT 4 \n");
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
