// Whole jobs (erase, program, verify, read on four sockets with bad blocks of their own) of the
// schemes that write management pages: per socket which device blocks hold which image blocks,
// the generated pages against their formats, what a read returns and which sockets are failed.
#include "JobImage.h"
#include "JobRunner.h"
#include "SimProgrammer.h"
#include "support/ManagementPageFormats.h"
#include "support/PartitionFormats.h"
#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace scheme_job;
using mgmt_format::PageShape;
using partition_format::Partition;
using partition_format::Partitions;

const PageShape kShape{kMainBytes, kSpareBytes, kPages};

std::set<u32> SetOf(const std::vector<u32>& blocks) { return {blocks.begin(), blocks.end()}; }

// CheckDevices for what was written; then the read-back of every logical block of the device,
// which in a partition layout may share its block with another partition's data: it reads what
// the device holds at its block (the page of the programmed logical block there, or erased).
void CheckPartitionDevices(const SchemeJob& job, const JobRun& run, const Expectation& e, const std::set<u32>& failed)
{
    SchemeJob written = job;
    written.ops = {JobOp::Erase, JobOp::Program, JobOp::Verify};
    CheckDevices(written, run, e, failed);
    const std::vector<u8> erased(kPageBytes, 0xFF);
    for (u32 socket = 1; socket <= 4; ++socket) {
        if (failed.count(socket)) {
            continue;
        }
        SCOPED_TRACE("socket " + std::to_string(socket));
        std::map<u32, u32> logicalAt;  // device block -> the logical block programmed there
        for (u32 logical : e.blocks) {
            logicalAt[e.physical(socket, logical)] = logical;
        }
        ASSERT_EQ(run.outcome.readBack.count(socket), 1u);
        const std::vector<u8>& readBack = run.outcome.readBack.at(socket);
        for (u32 logical = 0; logical < job.deviceBlocks; ++logical) {
            const auto at = logicalAt.find(e.physical(socket, logical));
            for (u32 page : {0u, 1u, 3u, 4u, 63u}) {
                const std::vector<u8> expected = at != logicalAt.end() ? e.page(socket, at->second, page) : erased;
                ASSERT_EQ(PageOf(readBack, kPageBytes, logical, page), expected) << "logical " << logical << " page " << page;
            }
        }
    }
}

// An image file of the job's own, removed when the test ends. Named by process, as other builds
// may run this test at the same time.
struct ImageFile {
    explicit ImageFile(const std::string& name, const std::vector<u8>& bytes)
        : path(::testing::TempDir() + name + "_" + std::to_string(::getpid()) + ".bin")
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~ImageFile() { std::filesystem::remove(path); }
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;
    std::string path;
};

// "Voicemate2" version 1 on a device of 2048 blocks (the smallest the layout takes, its language
// groups from block 524) with the work space it needs, and an image of the first 82 blocks whose
// block 79 carries an address table (block 80 its ECC words). Socket 1 has a bad block in the
// run area (the pairs and the triple move up by two), socket 2 one on the triple's first block
// and one behind the runs, socket 3 one in region 1 to 64: it has too few good blocks there and
// is failed at power-up. Per socket: the management page on block 0 and on the first pair, the
// table moved to the socket's triple, every other block at its region's place.
TEST(Voicemate2Job, ManagementPagesAndRelocatedTablePerSocket)
{
    constexpr u32 kDevice = 2048;
    constexpr u32 kImageBlocks = 82;
    const u32 unit = kShape.AddressUnit();
    ImageGeometry geometry;
    geometry.deviceBlocks = kDevice;
    std::vector<u8> image = DemoImage(geometry, kImageBlocks).bytes;
    const auto main = [&](u32 block, u32 page) { return image.data() + (block * kPages + page) * kPageBytes; };
    for (u32 page = 0; page < kPages; ++page) {
        std::fill_n(main(79, page), kMainBytes, 0xFF);
        std::fill_n(main(80, page), kMainBytes, 0x00);
    }
    const u32 addresses[] = {81 * unit, 81 * unit + 0x40, 3 * unit + 8, 1000 * unit, kDevice * unit};
    for (u32 k = 0; k < std::size(addresses); ++k) {
        mgmt_format::PutBE(main(79, k % 3) + 16 * k, addresses[k], 4);
    }
    const ImageFile file("voicemate2_image", image);

    SchemeJob job;
    job.scheme = 51;
    job.deviceBlocks = kDevice;
    job.imageBlocks = kImageBlocks;
    job.imagePath = file.path;
    job.bad = {{1, {66}}, {2, {79, 100}}, {3, {10}}, {4, {}}};
    job.programmed = std::set<u32>{0, 1, 2, 64, 65, 66, 67, 77, 78, 79, 80, 81};
    job.setUp = [](SimProgrammer& sim) { sim.host.WorkSpaceResize(100 * kPages * kPageBytes); };
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_FAIL) << run.out;
    EXPECT_EQ(run.FailedSockets("powerup"), std::set<u32>{3}) << run.out;
    EXPECT_TRUE(run.Printed("Not enough good blocks in blocks 1 to 64 on Skt3")) << run.out;
    for (const char* op : {"erase", "program", "verify", "read"}) {
        EXPECT_TRUE(run.FailedSockets(op).empty()) << op << "\n" << run.out;
    }

    auto model = [&job](u32 socket) {
        return mgmt_format::Voicemate2Model{false, kDevice, 3, SetOf(job.BadOf(socket))};
    };
    // Per socket: its management page and its copies of blocks 79 and 80.
    std::map<u32, std::vector<u8>> managementPage;
    std::map<u32, std::array<std::vector<u8>, 2>> tableCopies;
    for (u32 socket = 1; socket <= 4; ++socket) {
        const mgmt_format::Voicemate2Model m = model(socket);
        managementPage[socket] = m.ManagementPage(kShape);
        std::array<std::vector<u8>, 2>& copies = tableCopies[socket];
        copies = {std::vector<u8>(main(79, 0), main(80, 0)), std::vector<u8>(main(80, 0), main(81, 0))};
        const u32 third = m.Runs()[7] + 2;
        m.Relocate(kShape, copies[0], copies[1], [third](u32) { return third; });
    }
    Expectation e;
    e.readBlocks = kDevice;
    e.blocks.assign(job.programmed->begin(), job.programmed->end());
    e.physical = [&](u32 socket, u32 logical) { return model(socket).Translate(logical); };
    e.page = [&](u32 socket, u32 logical, u32 page) {
        if (page == 0 && (logical == 0 || logical == 65)) {
            return managementPage.at(socket);
        }
        const bool table = logical == 79 || logical == 80;
        const std::vector<u8>& block = table ? tableCopies.at(socket)[logical - 79] : image;
        const u32 at = table ? page : logical * kPages + page;
        return std::vector<u8>(block.begin() + at * kPageBytes, block.begin() + (at + 1) * kPageBytes);
    };
    CheckDevices(job, run, e, {3});
    // The printed cases: socket 1's logical block 65 on block 67; socket 2's table (on block 80,
    // the start of its triple) addressing the triple's third block, 82.
    EXPECT_EQ(model(1).Translate(65), 67u);
    const std::vector<u8> table = DeviceBytes(run, 2, 80, 0);
    EXPECT_EQ(std::vector<u8>(table.begin(), table.begin() + 4), (std::vector<u8>{0x00, 0xA4, 0x00, 0x00}));
}

// "Skip MPF BTSS" on the CPU and the sequencer path: partition 1 from block 1, so the tables'
// block 0 is no partition's and stays on block 0; pages 0 to 2 carry each socket's bad-block
// page, page 3 its status page, the rest of block 0 the image's. Socket 4 has one bad block too
// many for partition 1 and is failed.
class BtssJob : public ::testing::TestWithParam<FpgaBuild> {};

TEST_P(BtssJob, TablePagesAndPartitionsPerSocket)
{
    const Partitions parts{{1, 7, 5}, {8, 15, 6}};
    SchemeJob job;
    job.scheme = 237;
    job.fpga = GetParam();
    job.imageBlocks = 16;
    job.bad = {{1, {2}}, {2, {8, 9}}, {3, {}}, {4, {3, 4, 5}}};
    job.options = partition_format::OptionLines(parts);
    for (u32 j = 1; j <= 16; ++j) {
        job.options.push_back("QMP Partition " + std::to_string(j) + " Attribute=0");
    }
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_FAIL) << run.out;
    EXPECT_EQ(run.FailedSockets("powerup"), std::set<u32>{4}) << run.out;
    EXPECT_TRUE(run.Printed("Not enough blocks in partition 0 on DUT4 \n")) << run.out;

    const std::vector<u8> image = ImageBytes(job);
    Expectation e;
    e.readBlocks = job.deviceBlocks;
    e.blocks = {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13};
    e.physical = [&](u32 socket, u32 logical) {
        return logical == 0 ? 0 : partition_format::Layout(job.deviceBlocks, parts, SetOf(job.BadOf(socket)))[logical];
    };
    e.page = [&](u32 socket, u32 logical, u32 page) {
        if (logical == 0 && page <= 3) {
            return mgmt_format::BtssPage(kShape, job.BadOf(socket), page == 3);
        }
        return PageOf(image, kPageBytes, logical, page);
    };
    CheckPartitionDevices(job, run, e, {4});
}

INSTANTIATE_TEST_SUITE_P(Paths, BtssJob, ::testing::Values(FpgaBuild::Standard, FpgaBuild::Accelerated),
                         [](const auto& info) { return info.param == FpgaBuild::Standard ? "Cpu" : "Sequencer"; });

// "Skip Avaya": nine contiguous partitions, the plain skip layout of the programmed blocks and
// per socket the partition header on page 0 of block 0. The header page's spare bytes 1 and 2
// (85 19) lie in the engine's mark word, so the job runs with the image mark check off.
TEST(AvayaJob, HeaderPagePerSocketOverTheSkipLayout)
{
    const Partitions parts{{0, 1, 1}, {2, 3, 2}, {4, 4, 1}, {5, 5, 1}, {6, 7, 1},
                           {8, 8, 1}, {9, 9, 1}, {10, 10, 0}, {11, 12, 1}};
    SchemeJob job;
    job.scheme = 267;
    job.imageBlocks = 16;
    job.bad = {{1, {3}}, {2, {}}, {3, {1, 6, 9}}, {4, {12}}};
    job.options = partition_format::OptionLines(parts);
    job.options.push_back("Check BB Marker In DataFile=0");
    const JobRun run = RunSchemeJob(job);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;

    const std::vector<u8> image = ImageBytes(job);
    Expectation e;
    e.readBlocks = job.deviceBlocks - job.deviceBlocks / 4;  // the device less the bad blocks allowed
    e.blocks = {0, 2, 3, 4, 5, 6, 8, 9, 11};
    e.physical = [&](u32 socket, u32 logical) { return SkipTranslate(logical, job.BadOf(socket)); };
    e.page = [&](u32 socket, u32 logical, u32 page) {
        if (logical == 0 && page == 0) {
            const auto entries = mgmt_format::AvayaEntries(parts, SetOf(job.BadOf(socket)), kMainBytes * kPages);
            return mgmt_format::AvayaPage(kShape, mgmt_format::AvayaHeader(entries));
        }
        return PageOf(image, kPageBytes, logical, page);
    };
    CheckDevices(job, run, e);
}

} // namespace
