// Whole jobs (erase, program, verify, read on four sockets with bad blocks of their own) of the
// partition schemes built on the multiple partition layout and of the MTD partition list and
// paired skip schemes: per socket which device blocks hold which image blocks, the pages the
// schemes generate, what a read returns, which blocks run with the device's on-chip ECC on, and
// which sockets are failed.
#include "JobImage.h"
#include "JobRunner.h"
#include "SimProgrammer.h"
#include "support/ManagementPageFormats.h"
#include "support/PartitionFormats.h"
#include "support/PartitionLayouts.h"
#include "support/PartitionSchemeLayouts.h"
#include "support/QmpPartitionJob.h"
#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace scheme_job;
using partition_format::kNoBlock;
using partition_format::Partition;
using partition_format::Partitions;

constexpr u32 kDeviceBlocks = kQmpDeviceBlocks;
constexpr u32 kMainWords = kMainBytes / 2;

struct SchemeCase {
    const char* name;
    u32 scheme;
    FpgaBuild fpga;
};
void PrintTo(const SchemeCase& c, std::ostream* out) { *out << c.name; }
std::string CaseName(const ::testing::TestParamInfo<SchemeCase>& info) { return info.param.name; }

void ExpectSocketFourFailedAtPowerUp(const JobRun& run, const std::string& noRoomLine)
{
    EXPECT_EQ(run.status, JOB_EXIT_FAIL) << run.out;
    EXPECT_EQ(run.FailedSockets("powerup"), std::set<u32>{4}) << run.out;
    EXPECT_TRUE(run.Printed(noRoomLine)) << run.out;
}

using TableOf = std::function<std::vector<u32>(u32 socket)>;

TableOf QmpTables(const SchemeJob& job, const Partitions& parts)
{
    return [&job, parts](u32 socket) {
        return partition_format::Layout(kDeviceBlocks, parts, SetOf(job.BadOf(socket)));
    };
}

// CheckDevices for the data blocks of `parts` at their blocks by `tableOf` with the pages
// `page` gives, and a read-back of every logical block of the device that gives what the device
// holds at its block (erased where that is none).
void CheckTableDevices(const SchemeJob& job, const JobRun& run, const Partitions& parts, const TableOf& tableOf,
                       const std::function<std::vector<u8>(u32 socket, u32 logical, u32 page)>& page,
                       const std::set<u32>& failed)
{
    const std::vector<u8> erased(kPageBytes, 0xFF);
    Expectation e;
    e.blocks = DataBlocks(parts);
    e.physical = [&](u32 socket, u32 logical) { return tableOf(socket)[logical]; };
    e.page = page;
    e.readBlocks = job.deviceBlocks;
    e.readBack = [&](u32 socket, u32 logical, u32 p) {
        const u32 block = tableOf(socket)[logical];
        return block < job.deviceBlocks ? DeviceBytes(run, socket, block, p, kPageBytes) : erased;
    };
    CheckDevices(job, run, e, failed);
    CheckNothingElse(job, run, e);
    CheckBadBlocksUntouched(job, run);
}

// ---- the schemes that lay out, map and fail sockets as "Qualcomm Multiple Partition style" ----

class QmpLayoutJob : public ::testing::TestWithParam<SchemeCase> {};

// The second registration of the name (217), the one with debug lines of its own (231) and the
// one with on-chip ECC from partition 2 (259) run the job of "Qualcomm Multiple Partition style".
TEST_P(QmpLayoutJob, EachPartitionSkipsItsOwnBadBlocksAndASocketWithoutRoomIsFailed)
{
    const SchemeJob job = QmpRoomJob(GetParam().scheme, GetParam().fpga);
    CheckQmpRoomJob(job, RunSchemeJob(job), "Not enough blocks in partition 0 on SKT 4 \n");
}

INSTANTIATE_TEST_SUITE_P(Schemes, QmpLayoutJob,
                         ::testing::Values(SchemeCase{"OmapRegistrationCpu", 217, FpgaBuild::Standard},
                                           SchemeCase{"OmapRegistrationSequencer", 217, FpgaBuild::Accelerated},
                                           SchemeCase{"BrcmEccCpu", 231, FpgaBuild::Standard},
                                           SchemeCase{"BrcmEccStreaming", 231, FpgaBuild::Kelvory},
                                           SchemeCase{"MixedEccCpu", 259, FpgaBuild::Standard},
                                           SchemeCase{"MixedEccSequencer", 259, FpgaBuild::Accelerated}),
                         CaseName);

// "QMP with Special BB Mark" finds its bad blocks by main-area word 0 of pages 0 and 1: the
// blocks of the job carry that mark on page 1 and no spare mark at all, and the layout is that
// of the job above.
TEST(SpecialMarkQmpJob, MainAreaMarksGiveTheBadBlocksOfTheLayout)
{
    for (const FpgaBuild fpga : {FpgaBuild::Standard, FpgaBuild::Accelerated}) {
        SCOPED_TRACE(fpga == FpgaBuild::Standard ? "CPU" : "sequencer");
        SchemeJob job = QmpRoomJob(219, fpga);
        job.options.push_back("bad block detection=1");
        job.setUp = [&job](SimProgrammer& sim) {
            for (u32 socket = 1; socket <= 4; ++socket) {
                NandPageStore& cells = sim.Dut(static_cast<int>(DutOfSocket(socket))).Store();
                for (u32 block : job.BadOf(socket)) {
                    cells.PagesErase(block * kPages, kPages);
                    cells.WordProgram(block * kPages + 1, 0, 0x0000);
                }
            }
        };
        const auto marked = [](u32 page) {
            std::vector<u8> bytes(kPageBytes, 0xFF);
            if (page == 1) {
                bytes[0] = bytes[1] = 0x00;
            }
            return bytes;
        };
        CheckQmpRoomJob(job, RunSchemeJob(job), "Not enough blocks in partition 0 on SKT 4 \n", marked);
    }
}

// ---- on-chip ECC by block ----

// A spare word that reads back changed fails the verify of a block programmed with the on-chip
// ECC off and passes one with it on (the device corrects and the spare is not compared). Each
// socket gets such a word in one block: sockets 1 and 2 below the ECC start, 3 and 4 from it on.
struct EccCase {
    const char* name;
    u32 scheme;
    std::vector<std::string> options;
    std::vector<u32> flippedLogical;  // by socket 1-4
    std::vector<std::string> verify;
};
void PrintTo(const EccCase& c, std::ostream* out) { *out << c.name; }

class OnChipEccJob : public ::testing::TestWithParam<EccCase> {};

TEST_P(OnChipEccJob, SpareComparedOnlyBelowTheEccStart)
{
    const Partitions parts{{0, 4, 3}, {5, 10, 4}, {11, 15, 3}};
    SchemeJob job = PartitionJob(GetParam().scheme, parts, {{1, {1}}, {2, {}}, {3, {5}}, {4, {12}}},
                                 FpgaBuild::Standard);
    job.ops = {JobOp::Erase, JobOp::Program, JobOp::Verify};
    job.options.insert(job.options.end(), GetParam().options.begin(), GetParam().options.end());
    const std::vector<u32> flipped = GetParam().flippedLogical;
    job.setUp = [&](SimProgrammer& sim) {
        for (u32 socket = 1; socket <= 4; ++socket) {
            const u32 logical = flipped[socket - 1];
            const u32 block = partition_format::Layout(kDeviceBlocks, parts, SetOf(job.BadOf(socket)))[logical];
            sim.Dut(static_cast<int>(DutOfSocket(socket))).Faults().readFlips[block * kPages + 3].push_back(
                {kMainWords + 6, 0x0100});
        }
    };
    const JobRun run = RunSchemeJob(job);
    const std::vector<std::string>& verify = GetParam().verify;
    const bool anyFailed = std::find(verify.begin(), verify.end(), "FAIL") != verify.end();
    EXPECT_EQ(run.status, anyFailed ? JOB_EXIT_FAIL : JOB_EXIT_PASS) << run.out;
    EXPECT_EQ(RowCells(run.out, "verify"), verify) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, OnChipEccJob,
    ::testing::Values(
        // "Skip with mixed ECC": on from partition 2's start (block 5).
        EccCase{"MixedEcc", 259, {}, {1, 2, 6, 12}, {"FAIL", "FAIL", "PASS", "PASS"}},
        // "MPF IECC": on from "Internal ECC Starting Block #", here inside partition 1.
        EccCase{"Iecc", 257, {"Internal ECC Starting Block #=2"}, {0, 1, 2, 12}, {"FAIL", "FAIL", "PASS", "PASS"}},
        // Without the option: on for every block.
        EccCase{"IeccFromBlockZero", 257, {}, {0, 1, 2, 12}, {"PASS", "PASS", "PASS", "PASS"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- "MPF IECC" (257) ----

// Partitions 1 and 2 leave block 0 and blocks 13-15 outside: those translate to themselves, are
// not programmed and read what their own block holds. Socket 3 has a run that fills partition
// 2's room, socket 4 one bad block too many for partition 1 and is failed at power-up.
TEST(IeccJob, PartitionsSkipTheirBadBlocksAndTheRestStaysOnItsOwnBlock)
{
    const Partitions parts{{1, 6, 4}, {7, 12, 4}};
    const SchemeJob job =
        PartitionJob(257, parts, {{1, {2}}, {2, {13}}, {3, {8, 9}}, {4, {1, 3, 5}}}, FpgaBuild::Standard);
    const JobRun run = RunSchemeJob(job);
    ExpectSocketFourFailedAtPowerUp(run, "Not enough blocks in partition 0 on DUT4 \n");
    CheckTableJob(
        job, run,
        [&](u32 socket) {
            return partition_layout::IdentityOutsideTable(kDeviceBlocks, parts, SetOf(job.BadOf(socket)));
        },
        DataBlocks(parts), {4}, kDeviceBlocks);
    CheckBadBlocksUntouched(job, run);
}

// ---- "Harman Multiple Partition V2 style" (221) ----

// Six partitions: the last data block of partitions 5 and 6 is programmed as far as their valid
// page counts reach (130 pages over three blocks: pages 0-2 of the third; 74 over two: pages 0-10
// of the second), read whole. Socket 1 has a bad block in partition 5, socket 2 at partition 6's
// start, socket 3 one in partition 1's room, socket 4 both blocks of partition 2 and is failed.
TEST(HarmanV2Job, LastDataBlocksOfPartitionsFiveOnHoldTheirValidPagesOnly)
{
    const Partitions parts{{0, 1, 1}, {2, 3, 1}, {4, 5, 1}, {6, 7, 1}, {8, 12, 3}, {13, 15, 2}};
    SchemeJob job = PartitionJob(221, parts, {{1, {9}}, {2, {13}}, {3, {1}}, {4, {2, 3}}}, FpgaBuild::Standard);
    job.options.push_back("QMP Partition 5 validpagecnt=130");
    job.options.push_back("QMP Partition 6 validpagecnt=74");
    const JobRun run = RunSchemeJob(job);
    ExpectSocketFourFailedAtPowerUp(run, "Not enough blocks in partition 1 on DUT4 \n");

    const std::vector<u8> image = ImageBytes(job);
    const std::map<u32, u32> validPagesOfLast{{10, 3}, {14, 11}};  // last data block -> pages written
    const auto page = [&](u32, u32 logical, u32 p) {
        const auto last = validPagesOfLast.find(logical);
        return last != validPagesOfLast.end() && p >= last->second ? std::vector<u8>(kPageBytes, 0xFF)
                                                                   : PageOf(image, kPageBytes, logical, p);
    };
    CheckTableDevices(job, run, parts, QmpTables(job, parts), page, {4});
}

// ---- "Skip ECC BL" (261) ----

// Two partitions from block 0. Page 0 of block 0 carries each socket's boot block map (the low
// bytes of its blocks for logical blocks 1 to 32: 0xFF past the device and where a logical block
// has none) and the SmartMedia codes of the main area; the page's codes lie in the engine's mark
// word, so the job runs with the image mark check off. Socket 4 has one bad block too many for
// partition 2 and is failed.
TEST(SkipEccBlJob, BootLoaderPagePerSocketOverThePartitionLayout)
{
    const Partitions parts{{0, 7, 6}, {8, 15, 6}};
    SchemeJob job = PartitionJob(261, parts, {{1, {2}}, {2, {9, 10}}, {3, {}}, {4, {8, 11, 14}}}, FpgaBuild::Standard);
    job.options.push_back("Check BB Marker In DataFile=0");
    const JobRun run = RunSchemeJob(job);
    ExpectSocketFourFailedAtPowerUp(run, "Not enough blocks in partition 1 on SKT 4 \n");

    const std::vector<u8> image = ImageBytes(job);
    const TableOf tableOf = QmpTables(job, parts);
    const auto pageOf = [&](u32 socket, u32 logical, u32 page) {
        if (logical != 0 || page != 0) {
            return PageOf(image, kPageBytes, logical, page);
        }
        const std::vector<u32> table = tableOf(socket);
        std::vector<u8> map32(32);
        for (u32 k = 0; k < 32; ++k) {
            map32[k] = k + 1 < kDeviceBlocks ? static_cast<u8>(table[k + 1]) : 0xFF;
        }
        return mgmt_format::BootLoaderPage(mgmt_format::PageShape{kMainBytes, kSpareBytes, kPages},
                                           PageOf(image, kPageBytes, 0, 0), map32);
    };
    CheckTableDevices(job, run, parts, tableOf, pageOf, {4});
    // Socket 1 (bad block 2): logical 1 on block 1, 2 on 3, 3 on 4, 4 on 5.
    const std::vector<u8> page0 = DeviceBytes(run, 1, 0, 0, kPageBytes);
    EXPECT_EQ(std::vector<u8>(page0.begin() + 8, page0.begin() + 12), (std::vector<u8>{0x01, 0x03, 0x04, 0x05}));
}

// ---- "MTK_MTD_MP" (213) ----

constexpr u32 kBlockMainBytes = kMainBytes * kPages;

SchemeJob MtdJob(const std::vector<partition_layouts::MtdPartition>& parts, u32 imageBlocks = kDeviceBlocks)
{
    SchemeJob job;
    job.scheme = 213;
    job.deviceBlocks = kDeviceBlocks;
    job.imageBlocks = imageBlocks;
    job.bad = {{1, {1}}, {2, {5}}, {3, {11, 12}}, {4, {3}}};
    for (u32 n = 0; n < parts.size(); ++n) {
        const std::string name = "Partition " + std::to_string(n);
        if (parts[n].physicalStartBytes) {
            job.options.push_back(name + " Physical Start=" + std::to_string(*parts[n].physicalStartBytes));
        }
        job.options.push_back(name + " Data Size=" + std::to_string(parts[n].dataBytes));
    }
    return job;
}

// Partition 0 at block 0 with two data blocks, partition 1 at block 4 with three (and half a
// block, dropped), partition 2 without a physical start but with one data block (image block 5,
// not programmed), partition 3 at block 10 with two (image blocks 6 and 7); image blocks 8 to 15
// belong to no partition and are not programmed. Each image block goes to the good block of its
// place counted from block 0, so a bad block in partition 0 (socket 1) or between partitions
// (socket 4) shifts the later partitions too. The read that follows asks for image block 5 and
// ends the job with error 40, as a read of an image block of no partition does (the demo image
// has 64 blocks, so the read covers the whole device).
TEST(MtkMtdJob, PackedImageIntoPartitionsAtFixedPlaces)
{
    const std::vector<partition_layouts::MtdPartition> parts{
        {0, 2 * kBlockMainBytes},
        {4 * kBlockMainBytes, 3 * kBlockMainBytes + kBlockMainBytes / 2},
        {std::nullopt, kBlockMainBytes},
        {10 * kBlockMainBytes, 2 * kBlockMainBytes}};
    SchemeJob job = MtdJob(parts);
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_MODULE_ERROR) << run.out;
    EXPECT_TRUE(run.Printed("module error 40 in read")) << run.out;
    EXPECT_EQ(RowCells(run.out, "verify"), (std::vector<std::string>{"PASS", "PASS", "PASS", "PASS"})) << run.out;

    const std::vector<u8> image = ImageBytes(job);
    Expectation e;
    e.blocks = {0, 1, 2, 3, 4, 6, 7};
    e.physical = [&](u32 socket, u32 logical) {
        return partition_layouts::MtdLayout(kDeviceBlocks, kBlockMainBytes, parts, SetOf(job.BadOf(socket)))[logical];
    };
    e.page = [&](u32, u32 logical, u32 page) { return PageOf(image, kPageBytes, logical, page); };
    job.ops = {JobOp::Erase, JobOp::Program, JobOp::Verify};
    CheckDevices(job, run, e);
    CheckNothingElse(job, run, e);
    CheckBadBlocksUntouched(job, run);
    EXPECT_EQ(e.physical(1, 2), 5u) << "socket 1: partition 1 from the device's fifth good block";
}

// An image of seven blocks, every one in a used partition, reads back whole.
TEST(MtkMtdJob, ReadOfAnImageWithinThePartitions)
{
    const std::vector<partition_layouts::MtdPartition> parts{
        {0, 2 * kBlockMainBytes},
        {4 * kBlockMainBytes, 3 * kBlockMainBytes},
        {10 * kBlockMainBytes, 2 * kBlockMainBytes}};
    SchemeJob job = MtdJob(parts, 7);
    const ImageFile file("mtd_mp_job", DemoImage(job.Geometry(), job.imageBlocks).bytes);
    job.imagePath = file.Path();
    const JobRun run = RunSchemeJob(job);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    const auto tableOf = [&](u32 socket) {
        return partition_layouts::MtdLayout(kDeviceBlocks, kBlockMainBytes, parts, SetOf(job.BadOf(socket)));
    };
    CheckTableJob(job, run, tableOf, {0, 1, 2, 3, 4, 5, 6}, {}, 7);
    CheckBadBlocksUntouched(job, run);
}

// ---- "Skip with Partition V21 style" (215) ----

// Partition 2 (blocks 5-13, six data blocks) holds the pair range 6-9. Socket 1: a bad block at
// the odd place of the first pair, socket 2 at its even place (both move the pair up by two),
// socket 3 one just before the range (the pairs start on odd blocks). Socket 4 has two bad
// blocks in the range, fewer than the partition's three blocks of room, but its two pairs lose
// four blocks and the last data block would lie past the partition: failed at power-up.
TEST(SkipV21Job, PairsInTheSpecialRangeLandOnTwoGoodBlocks)
{
    using namespace partition_layouts;
    const auto blocks = [](u32 start, u32 end, u32 length) {
        return SmpPartition{start * kPages, end * kPages + kPages - 1, length * kPages};
    };
    const SmpPartitions parts{blocks(1, 4, 2), blocks(5, 13, 6), blocks(14, 15, 1)};
    SchemeJob job;
    job.scheme = 215;
    job.fpga = FpgaBuild::Accelerated;
    job.deviceBlocks = kDeviceBlocks;
    job.imageBlocks = kDeviceBlocks;
    job.bad = {{1, {7}}, {2, {6}}, {3, {5}}, {4, {6, 8}}};
    job.options = SmpOptionLines(parts);
    job.options.push_back("SWP: Special Range Start Block=6");
    job.options.push_back("SWP: Special Range End Block=9");
    const JobRun run = RunSchemeJob(job);
    ExpectSocketFourFailedAtPowerUp(run, "Not enough blocks in partition 1 on DUT4 \n");
    const std::vector<BlockPartition> inBlocks = InBlocks(parts, kPages);
    const auto layoutOf = [&](u32 socket) {
        const std::vector<u32> table = SmpLayout(kDeviceBlocks, inBlocks, SetOf(job.BadOf(socket)), PairRange{6, 9});
        return PlacedByTable(table, SmpDataBlocks(inBlocks), kDeviceBlocks);
    };
    CheckLayoutJob(job, run, layoutOf, {4});
    CheckBadBlocksUntouched(job, run);
    // Socket 3: logical 5 on 6, the pairs on 7-8 and 9-10, logical 10 on 11.
    EXPECT_EQ(layoutOf(3).table[6], 7u);
}

} // namespace
