// Whole jobs (erase, program, verify, read on four sockets with bad blocks of their own) of the
// partition schemes that are a registration of another layout or a small variant of one: the
// Qualcomm base, the 6280 EFS, the generic partition clones, the QMP variants with mark tables
// of their own, the v2.1 alias, the Palm partitions and Voicemate2 version 1.27. Per socket which
// device blocks hold which image blocks, what a read returns, which sockets the scheme fails, what
// is left on the factory bad blocks and the generated pages.
#include "JobImage.h"
#include "JobRunner.h"
#include "SimProgrammer.h"
#include "support/ManagementPageFormats.h"
#include "support/PartitionFormats.h"
#include "support/PartitionJobCheck.h"
#include "support/PartitionJobOptions.h"
#include "support/PartitionLayouts.h"
#include "support/PartitionSchemeLayouts.h"
#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace scheme_job;
using partition_format::Partitions;

constexpr u32 kDeviceBlocks = 16;              // the runner allows a quarter of them bad
constexpr u32 kProgBlocks = kDeviceBlocks - 4;  // a skip layout's logical blocks
constexpr u32 kFactoryMarkPages = 2;            // the simulated device marks pages 0 and 1

std::set<u32> SetOf(const std::vector<u32>& blocks) { return {blocks.begin(), blocks.end()}; }
std::vector<u32> VectorOf(const std::set<u32>& blocks) { return {blocks.begin(), blocks.end()}; }
std::string IdName(const ::testing::TestParamInfo<u32>& info) { return "Id" + std::to_string(info.param); }

SchemeJob Job(u32 scheme, BadBlocks bad, std::vector<std::string> options)
{
    SchemeJob job;
    job.scheme = scheme;
    job.deviceBlocks = kDeviceBlocks;
    job.imageBlocks = kDeviceBlocks;
    job.bad = std::move(bad);
    job.options = std::move(options);
    return job;
}

// Every factory bad block as the device left the factory: the spare areas of its mark pages all
// zeros, everything else erased; on the sockets in `zeroFilled` with those pages all zeros, main
// area too.
void CheckFactoryBadBlocks(const SchemeJob& job, const JobRun& run, const std::set<u32>& zeroFilled = {})
{
    const u32 mainBytes = job.Shape().mainWords * 2;
    for (u32 socket = 1; socket <= 4; ++socket) {
        for (u32 block : job.BadOf(socket)) {
            for (u32 page = 0; page < kPages; ++page) {
                std::vector<u8> expected(job.PageBytes(), 0xFF);
                if (page < kFactoryMarkPages) {
                    std::fill(expected.begin() + (zeroFilled.count(socket) ? 0 : mainBytes), expected.end(), 0x00);
                }
                ASSERT_EQ(DeviceBytes(run, socket, block, page), expected)
                    << "socket " << socket << " bad block " << block << " page " << page;
            }
        }
    }
}

// ---- the Qualcomm base: "Skip Bad Blocks" ----

class SkipBaseJob : public ::testing::TestWithParam<u32> {};

// "Qualcomm MSM6100 style" lays the image out exactly as "Skip Bad Blocks": the first device
// blocks less the bad-block maximum, each socket past its own bad blocks (socket 4 uses up the
// maximum, its last logical block lands on block 14).
TEST_P(SkipBaseJob, LaysTheImageOntoEachSocketsGoodBlocks)
{
    const SchemeJob job = Job(GetParam(), {{1, {3}}, {2, {1, 2}}, {3, {}}, {4, {5, 11, 12, 15}}}, {});
    const JobRun run = RunSchemeJob(job);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    std::vector<u32> blocks;
    for (u32 b = 0; b < kProgBlocks; ++b) {
        blocks.push_back(b);
    }
    const Expectation e = SkipExpectation(job, blocks, kProgBlocks);
    EXPECT_EQ(e.physical(4, kProgBlocks - 1), 14u);
    CheckDevices(job, run, e);
    CheckNothingElse(job, run, e);
}

INSTANTIATE_TEST_SUITE_P(Schemes, SkipBaseJob, ::testing::Values(1u, 6u), IdName);

// ---- "Qualcomm MSM6280 EFS style" ----

// Boot/code blocks 0-3 from block 0, the file system from image block 6 on device block 7
// (padding 3), image blocks 4 and 5 not programmed. Socket 1's device FS start block is bad: its
// file system starts one block further on. Socket 4's bad blocks fill the padding, two of them in
// the gap. Socket 3's four bad blocks all lie behind the file system's data, yet exceed the
// padding: it is failed at power-up.
TEST(Efs6280Job, ABadFileSystemStartIsPassedAndAllBadBlocksCountAgainstThePadding)
{
    const partition_layout::Efs efs{4, 6, 7};
    const SchemeJob job =
        Job(56, {{1, {7}}, {2, {1, 9}}, {3, {12, 13, 14, 15}}, {4, {2, 5, 6}}}, partition_job::EfsOptions(efs));
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_FAIL) << run.out;
    EXPECT_EQ(run.FailedSockets("powerup"), std::set<u32>{3}) << run.out;
    EXPECT_TRUE(run.Printed("Reserved block array too small, need:4 blocks on DUT3 \n")) << run.out;
    EXPECT_FALSE(run.Printed("Device FS Start block is bad")) << run.out;
    const auto tableOf = [&](u32 socket) {
        return partition_layout::EfsTable(kDeviceBlocks, kProgBlocks, efs, SetOf(job.BadOf(socket)), false);
    };
    EXPECT_EQ(tableOf(1)[6], 8u) << "the file system past the bad start block";
    CheckTableJob(job, run, tableOf, {0, 1, 2, 3, 6, 7, 8, 9, 10, 11}, {3}, kProgBlocks);
    CheckFactoryBadBlocks(job, run);
}

// ---- "Generic Multiple Partition" under other registrations ----

class GenericMpfCloneJob : public ::testing::TestWithParam<u32> {};

// "X-Loader Skip" and "NFC MPF" lay out as "Generic Multiple Partition": partition 1 unused (the
// blocks below partition 2 off and without a block), each partition past its own bad blocks;
// socket 4 has one bad block too many in partition 2 and is failed at power-up. "NFC MPF" tests
// its mark table's spare words 0 and 5 (both zero on a factory bad block) and has the engine fill
// the mark pages of every bad block of the sockets left with zeros; the failed socket is not
// touched, and "X-Loader Skip" leaves every bad block as it is.
TEST_P(GenericMpfCloneJob, PartitionLayoutAndWhatIsLeftOnTheBadBlocks)
{
    const u32 scheme = GetParam();
    const Partitions parts{{}, {2, 8, 5}, {9, 15, 5}};
    const SchemeJob job = Job(scheme, {{1, {2, 15}}, {2, {}}, {3, {8, 9, 10}}, {4, {4, 5, 6}}},
                              partition_format::OptionLines(parts));
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_FAIL) << run.out;
    EXPECT_EQ(run.FailedSockets("powerup"), std::set<u32>{4}) << run.out;
    EXPECT_TRUE(run.Printed("Not enough blocks in partition 1 on DUT4 \n")) << run.out;
    CheckTableJob(
        job, run,
        [&](u32 socket) { return partition_format::Layout(kDeviceBlocks, parts, SetOf(job.BadOf(socket))); },
        {2, 3, 4, 5, 6, 9, 10, 11, 12, 13}, {4}, kDeviceBlocks);
    CheckFactoryBadBlocks(job, run, scheme == 129 ? std::set<u32>{1, 2, 3} : std::set<u32>{});
}

INSTANTIATE_TEST_SUITE_P(Schemes, GenericMpfCloneJob, ::testing::Values(114u, 129u), IdName);

// ---- QMP variants with mark tables of their own ----

struct QmpVariantCase {
    const char* name;
    u32 scheme;
    const char* prefix;                 // of the partition options
    std::vector<std::string> extra;     // further options
    const char* noRoomLine;
};
void PrintTo(const QmpVariantCase& c, std::ostream* out) { *out << c.name; }

class QmpVariantJob : public ::testing::TestWithParam<QmpVariantCase> {};

// "Infinion Multiple Partitions style" (options "IMP Partition n ...", the fixed table testing
// spare words 0, 26 and 27) and "Harman Multiple Partition style" (the QMP options, its table
// testing the high bytes of spare words 0 and 3 by the mark options) lay out as "Qualcomm
// Multiple Partition style": three partitions, each past its own bad blocks; socket 4 has one bad
// block too many in partition 2 and is failed at power-up.
TEST_P(QmpVariantJob, EachPartitionSkipsItsOwnBadBlocksAndASocketWithoutRoomIsFailed)
{
    const QmpVariantCase& c = GetParam();
    const Partitions parts{{0, 4, 3}, {5, 10, 4}, {11, 15, 3}};
    std::vector<std::string> options = partition_format::OptionLines(parts, c.prefix);
    options.insert(options.end(), c.extra.begin(), c.extra.end());
    const SchemeJob job = Job(c.scheme, {{1, {3}}, {2, {11, 12}}, {3, {1, 9, 10}}, {4, {5, 6, 7}}}, options);
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_FAIL) << run.out;
    EXPECT_EQ(run.FailedSockets("powerup"), std::set<u32>{4}) << run.out;
    EXPECT_TRUE(run.Printed(c.noRoomLine)) << run.out;
    CheckTableJob(
        job, run,
        [&](u32 socket) { return partition_format::Layout(kDeviceBlocks, parts, SetOf(job.BadOf(socket))); },
        VectorOf(partition_format::ProgramOn(kDeviceBlocks, parts)), {4}, kDeviceBlocks);
    CheckFactoryBadBlocks(job, run);
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, QmpVariantJob,
    ::testing::Values(QmpVariantCase{"Infinion", 136, "IMP", {}, "Not enough blocks in partition 1 on DUT4 \n"},
                      QmpVariantCase{"Harman",
                                     190,
                                     "QMP",
                                     {"Special BB Mark Valid=1", "Bad Block Marker Offset=3", "Bad Block Mark Masks=2"},
                                     "Not enough blocks in partition 1 on DUT4 \n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- "QMP v2.1 Enhance" ----

class V21AliasJob : public ::testing::TestWithParam<u32> {};

// "QMP v2.1 Enhance" behaves as "Qualcomm Multiple Partition v2.1": partitions numbered from 0,
// two blocks of data offset (image blocks 0 and 1 never programmed, each partition's data read
// two blocks below its start), each partition past its bad blocks from its start on.
TEST_P(V21AliasJob, PartitionsWithADataOffset)
{
    const Partitions parts{{2, 7, 4}, {8, 15, 5}};
    const u32 offset = 2;
    const SchemeJob job =
        Job(GetParam(), {{1, {1}}, {2, {6, 8}}, {3, {2, 3}}, {4, {9, 10, 11}}}, partition_job::V21Options(parts, offset));
    const JobRun run = RunSchemeJob(job);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    const std::set<u32> selected = partition_layout::V21ProgramOn(kDeviceBlocks, parts, offset);
    EXPECT_EQ(selected, (std::set<u32>{4, 5, 6, 7, 10, 11, 12, 13, 14}));
    CheckTableJob(
        job, run,
        [&](u32 socket) { return partition_layout::V21Table(kDeviceBlocks, parts, offset, SetOf(job.BadOf(socket))); },
        VectorOf(selected), {}, kDeviceBlocks);
    CheckFactoryBadBlocks(job, run);
}

INSTANTIATE_TEST_SUITE_P(Schemes, V21AliasJob, ::testing::Values(115u, 266u), IdName);

// ---- "Palm MultiPartition" ----

// Boot code 0-4 with a reserve of one block (4), tokens 5-9 with a reserve of two (8, 9), the OS
// image from 10; 15 logical blocks (16 less the bad-block maximum plus the reserves). Each socket
// skips its bad blocks from its partition's start; the reserves are not programmed and read from
// the highest block no socket has bad. Socket 3 has two bad blocks in the boot code and is failed
// (its line names the DUT index).
TEST(PalmJob, ThreePartitionsTheirReservesAndAnOutgrownReserve)
{
    const partition_layouts::PalmLayoutFigures figures{1, 2, 5, 10};
    const SchemeJob job = Job(93, {{1, {2}}, {2, {5, 11}}, {3, {0, 3}}, {4, {6, 7, 13}}},
                              {"PMP: BootCode Parition MaxBB=1", "PMP: Tokens Parition MaxBB=2",
                               "PMP: Tokens Parition Physical Block starts=5",
                               "PMP: OS Image Parition Physical Block starts=10"});
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_FAIL) << run.out;
    EXPECT_EQ(run.FailedSockets("powerup"), std::set<u32>{3}) << run.out;
    EXPECT_TRUE(run.Printed("There are too many bad blocks#2 in bootcode partition on DUT1 \n")) << run.out;
    constexpr u32 kLogical = 15;
    std::set<u32> badOnAny;
    for (u32 socket = 1; socket <= 4; ++socket) {
        const std::vector<u32> bad = job.BadOf(socket);
        badOnAny.insert(bad.begin(), bad.end());
    }
    const auto tableOf = [&](u32 socket) {
        std::vector<u32> table(kDeviceBlocks, partition_layouts::kNoBlock);
        for (u32 logical = 0; logical < kLogical; ++logical) {
            table[logical] =
                partition_layouts::PalmTranslate(figures, kDeviceBlocks, logical, SetOf(job.BadOf(socket)), badOnAny);
        }
        return table;
    };
    EXPECT_EQ(tableOf(4)[14], 15u) << "the OS image's last block on the top block, shared with the reserves";
    CheckTableJob(job, run, tableOf, {0, 1, 2, 3, 5, 6, 7, 10, 11, 12, 13, 14}, {3}, kLogical);
    CheckFactoryBadBlocks(job, run);
}

// ---- "Voicemate2" version 1.27 ----

// Version 1.27 with four language groups on a device of 2048 blocks (the groups from block 456)
// and the work space it needs, and an image of the first 88 blocks whose blocks 80 and 84 carry
// address tables (81 and 85 their ECC words). Socket 1 has a bad block in the first pair (every
// later run moves up by two), socket 2 one in the first quad (which moves behind it) and one
// behind the runs, socket 3 one in region 1 to 64: it has too few good blocks there and is failed
// at power-up. Per socket: the management page on block 0 and on the single block, each table
// moved to the third block of its quad, every other block at its region's place. On the CPU path
// and on the sequencer path, which writes the per-socket pages apart from the shared ones.
class Voicemate2V127Job : public ::testing::TestWithParam<FpgaBuild> {};

TEST_P(Voicemate2V127Job, ManagementPagesAndRelocatedTablesPerSocket)
{
    constexpr u32 kDevice = 2048;
    constexpr u32 kGroups = 4;
    constexpr u32 kImageBlocks = 88;
    constexpr u32 kWorkSlots = 20 + 30 * kGroups;
    const mgmt_format::PageShape shape{kMainBytes, kSpareBytes, kPages};
    const u32 unit = shape.AddressUnit();
    ImageGeometry geometry;
    geometry.deviceBlocks = kDevice;
    std::vector<u8> image = DemoImage(geometry, kImageBlocks).bytes;
    const auto main = [&](u32 block, u32 page) { return image.data() + (block * kPages + page) * kPageBytes; };
    // Table block -> (its ECC block, the addresses it carries).
    const std::map<u32, std::pair<u32, std::vector<u32>>> tables{
        {80, {81, {82 * unit, 82 * unit + 0x40, 3 * unit + 8, 1000 * unit, kDevice * unit}}},
        {84, {85, {86 * unit + 4, 70 * unit, 0}}},
    };
    for (const auto& [block, table] : tables) {
        for (u32 page = 0; page < kPages; ++page) {
            std::fill_n(main(block, page), kMainBytes, 0xFF);
            std::fill_n(main(table.first, page), kMainBytes, 0x00);
        }
        for (u32 k = 0; k < table.second.size(); ++k) {
            mgmt_format::PutBE(main(block, k % 3) + 16 * k, table.second[k], 4);
        }
    }
    const ImageFile file("voicemate2_v127_image", image);

    SchemeJob job = Job(65, {{1, {67}}, {2, {82, 100}}, {3, {10}}, {4, {}}}, {"Voicemate2 - language cnt=4"});
    job.deviceBlocks = kDevice;
    job.imageBlocks = kImageBlocks;
    job.imagePath = file.Path();
    job.fpga = GetParam();
    job.programmed = std::set<u32>{0, 1, 2, 64, 65, 66, 67, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87};
    job.setUp = [](SimProgrammer& sim) { sim.host.WorkSpaceResize(kWorkSlots * kPages * kPageBytes); };
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_FAIL) << run.out;
    EXPECT_EQ(run.FailedSockets("powerup"), std::set<u32>{3}) << run.out;
    EXPECT_TRUE(run.Printed("Not enough good blocks in blocks 1 to 64 on Skt3")) << run.out;
    for (const char* op : {"erase", "program", "verify", "read"}) {
        EXPECT_TRUE(run.FailedSockets(op).empty()) << op << "\n" << run.out;
    }

    const auto model = [&job](u32 socket) {
        return mgmt_format::Voicemate2Model{true, kDevice, kGroups, SetOf(job.BadOf(socket))};
    };
    const auto blockOf = [&](u32 block) {
        return std::vector<u8>(main(block, 0), main(block + 1, 0));
    };
    // Per socket: its management page and its copies of the table and ECC blocks.
    std::map<u32, std::vector<u8>> managementPage;
    std::map<u32, std::map<u32, std::vector<u8>>> copies;
    for (u32 socket = 1; socket <= 4; ++socket) {
        const mgmt_format::Voicemate2Model m = model(socket);
        managementPage[socket] = m.ManagementPage(shape);
        const std::vector<u32> runs = m.Runs();
        for (const auto& [block, table] : tables) {
            std::vector<u8>& addresses = copies[socket][block] = blockOf(block);
            std::vector<u8>& ecc = copies[socket][table.first] = blockOf(table.first);
            const u32 third = runs[block == 80 ? 8 : 9] + 2;
            m.Relocate(shape, addresses, ecc, [third](u32) { return third; });
        }
    }
    Expectation e;
    e.readBlocks = kDevice;
    e.blocks.assign(job.programmed->begin(), job.programmed->end());
    e.physical = [&](u32 socket, u32 logical) { return model(socket).Translate(logical); };
    e.page = [&](u32 socket, u32 logical, u32 page) {
        if (page == 0 && (logical == 0 || logical == 65)) {
            return managementPage.at(socket);
        }
        const auto copy = copies.at(socket).find(logical);
        const std::vector<u8>& bytes = copy != copies.at(socket).end() ? copy->second : image;
        const u32 at = copy != copies.at(socket).end() ? page : logical * kPages + page;
        return std::vector<u8>(bytes.begin() + at * kPageBytes, bytes.begin() + (at + 1) * kPageBytes);
    };
    CheckDevices(job, run, e, {3});
    // The printed cases: socket 1's pairs and quads two blocks up (logical 80 on block 82); socket
    // 2's first quad behind its bad block, on blocks 83 to 86, so its table (on block 83) points
    // at block 85.
    EXPECT_EQ(model(1).Translate(80), 82u);
    EXPECT_EQ(model(2).Translate(80), 83u);
    const std::vector<u8> table = DeviceBytes(run, 2, 83, 0);
    EXPECT_EQ(std::vector<u8>(table.begin(), table.begin() + 4), (std::vector<u8>{0x00, 0xAA, 0x00, 0x00}));
}

INSTANTIATE_TEST_SUITE_P(Paths, Voicemate2V127Job, ::testing::Values(FpgaBuild::Standard, FpgaBuild::Accelerated),
                         [](const auto& info) { return info.param == FpgaBuild::Standard ? "Cpu" : "Sequencer"; });

} // namespace
