// Whole jobs (erase, program, verify, read) through the job runner for the file-system table
// schemes: per socket the image blocks on the blocks the scheme chooses, its generated pages
// with the bytes their formats define, the read-back the scheme gives, and the socket that runs
// out of reserved blocks failed alone.
#include "JobImage.h"
#include "JobRunner.h"
#include "SimProgrammer.h"
#include "support/FlashFxFormats.h"
#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace scheme_job;
using namespace flashfx_format;

constexpr u32 kMainWords = 1024;
constexpr u32 kSpareWords = 32;

BadSet BadOf(const SchemeJob& job, u32 socket)
{
    const std::vector<u32> bad = job.BadOf(socket);
    return BadSet(bad.begin(), bad.end());
}

// Factory marks over the whole spare area of pages 0 and 1, as devices carry them: the FlashFX
// schemes' mark table needs spare words 0 and 2 both marked.
void FullFactoryMarks(const SchemeJob& job, SimProgrammer& sim)
{
    for (const auto& [socket, blocks] : job.bad) {
        NandPageStore& store = sim.Dut(static_cast<int>(DutOfSocket(socket))).Store();
        for (u32 block : blocks) {
            for (u32 page = 0; page < 2; ++page) {
                for (u32 word = 0; word < kSpareWords; ++word) {
                    store.WordProgram(block * kPages + page, kMainWords + word, 0);
                }
            }
        }
    }
}

// The run failed only `failed`, at power-up, with `line` in the event log.
void ExpectFailedAlone(const JobRun& run, u32 failed, const std::string& line)
{
    EXPECT_EQ(run.status, JOB_EXIT_FAIL) << run.out;
    EXPECT_EQ(run.FailedSockets("powerup"), std::set<u32>{failed}) << run.out;
    EXPECT_TRUE(run.Printed(line)) << run.out;
}

// ---- "Datalight FlashFX Pro 3.0" ----

TEST(FlashFx30Job, ReplacementsFromTheTopAndBmpPagesPerSocket)
{
    constexpr u32 kBlocks = 256;
    constexpr u32 kReserved = kBlocks * 24 / 1024;  // 6
    constexpr u32 kBmpLogical = kBlocks - kReserved;
    SchemeJob job;
    job.scheme = 76;
    job.deviceBlocks = kBlocks;
    // The BMP blocks follow the image's blocks less the reserved area: the image covers them.
    // Its file holds zeros; the demo image's 64 blocks go over its start. Named by process, as
    // other builds may run this test at the same time. The BMP blocks are not read back, and a
    // read of 250 blocks on the simulator is slow: program and verify only.
    job.imagePath = ::testing::TempDir() + "flashfx30_image_" + std::to_string(::getpid()) + ".bin";
    std::ofstream(job.imagePath, std::ios::binary | std::ios::trunc).close();
    std::filesystem::resize_file(job.imagePath, std::uintmax_t{kBmpLogical + 2} * kPages * kPageBytes);
    job.ops = {JobOp::Erase, JobOp::Program, JobOp::Verify};
    // Socket 3 lists more blocks than the reserved area holds beside the BMP pair; socket 4 has
    // the reserved area's first block and one under the top bad.
    job.bad = {{1, {5, 9}}, {2, {255}}, {3, {3, 7, 30, 100, 200}}, {4, {20, kBmpLogical, 254}}};
    job.programmed = std::set<u32>{0, 5, 9, 20, 63};  // the scheme switches its BMP blocks on
    ImageGeometry geometry;
    geometry.deviceBlocks = kBlocks;
    const std::vector<u8> image = DemoImage(geometry, 64).bytes;
    job.setUp = [&](SimProgrammer& sim) {
        std::copy(image.begin(), image.end(), sim.host.ImageBytes().begin());
        FullFactoryMarks(job, sim);
    };
    const JobRun run = RunSchemeJob(job);
    std::filesystem::remove(job.imagePath);
    ExpectFailedAlone(run, 3, "Reserved block array too small, need:5 blocks on DUT2 \n");

    const BmpHeader header{kBmpLogical, 17, kReserved};
    auto layout = [&](u32 socket) { return V3Map(kBlocks, kReserved, MapEntries(kMainBytes), BadOf(job, socket)); };
    Expectation e;
    e.readBlocks = kBmpLogical;
    e.blocks = {0, 5, 9, 20, 63, kBmpLogical, kBmpLogical + 1};
    e.physical = [&](u32 socket, u32 logical) {
        const MapLayout map = layout(socket);
        if (logical >= kBmpLogical) {
            return map.bmpBlock + (logical - kBmpLogical);
        }
        return map.replacement.count(logical) ? map.replacement.at(logical) : logical;
    };
    e.page = [&](u32 socket, u32 logical, u32 page) {
        if (logical < kBmpLogical) {
            return PageOf(image, kPageBytes, logical, page);
        }
        return page == 0 ? BmpPage(kMainBytes, kSpareBytes, true, header, layout(socket).map, logical - kBmpLogical)
                         : Bytes(kPageBytes, 0xFF);
    };
    CheckDevices(job, run, e, {3});
    // Worked out by hand: socket 1's blocks 5 and 9 on 253 and 252 below the BMP pair at the
    // top; socket 4's BMP pair on 252 and 253 below its bad block 254, block 20 on the free top.
    EXPECT_EQ(e.physical(1, 5), 253u);
    EXPECT_EQ(e.physical(1, 9), 252u);
    EXPECT_EQ(e.physical(2, kBmpLogical), 253u);
    EXPECT_EQ(e.physical(4, kBmpLogical), 252u);
    EXPECT_EQ(e.physical(4, 20), 255u);
}

// ---- "TI X-Loader and FFX3.0" ----

TEST(TiXlFfx3Job, BootImagesSkippedFileSystemReplacedAndBmpPagesPerSocket)
{
    constexpr u32 kBlocks = 32;
    constexpr u32 kReserved = kBlocks / 4;  // the description's most bad blocks: 8
    constexpr u32 kBmpLogical = kBlocks - kReserved;
    constexpr u32 kFsStart = 12;
    SchemeJob job;
    job.scheme = 141;
    job.deviceBlocks = kBlocks;
    // Image 1 on blocks 0-3 (two blocks of padding), image 2 on 6-9 (two), the file system from 12.
    job.options = {"TI Parition: 1st Image Start Block=0", "TI Partition: 1st Image Code Size (blocks)=4",
                   "TI Partition: 2nd Image Start Block=6", "TI Partition: 2nd Image Code Size (blocks)=4",
                   "TI Partition: FS Image Start Block=12"};
    // Socket 3: 7 file-system blocks bad, more than the reserved area holds beside the BMP pair.
    job.bad = {{1, {1, 13, 31}}, {2, {}}, {3, {14, 15, 16, 17, 18, 19, 20}}, {4, {7, 8, 20}}};
    // The gap blocks 4 and 5 are left on: the scheme switches them off.
    job.programmed = std::set<u32>{0, 2, 3, 4, 5, 6, 9, 12, 13, 20};
    const JobRun run = RunSchemeJob(job);
    ExpectFailedAlone(run, 3, "Reserved block array too small, need:7 blocks on DUT2 \n");

    const std::vector<u8> image = ImageBytes(job);
    // F = 20, Rf = 3F / 128 = 0; 1024 words x 64 pages kept to 16 bits: 0.
    const BmpHeader header{20, 0, 0};
    auto layout = [&](u32 socket) {
        return TopWalkMap(kBlocks, kReserved, MapEntries(kMainBytes), BadOf(job, socket), kFsStart, true);
    };
    // The boot images skip-mapped inside their partitions; between them entry 0.
    auto boot = [&](u32 socket, u32 logical) {
        const std::vector<u32> bad = job.BadOf(socket);
        if (logical < 4) {
            return GoodBlockFrom(0, logical, bad);
        }
        if (logical >= 6 && logical < 10) {
            return GoodBlockFrom(6, logical - 6, bad);
        }
        return 0u;
    };
    Expectation e;
    e.readBlocks = kBmpLogical;
    // A read of the gap blocks 4, 5, 10 and 11 reads block 0, where their entries point.
    e.blocks = {0, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 20, kBmpLogical, kBmpLogical + 1};
    e.physical = [&](u32 socket, u32 logical) {
        if (logical < kFsStart) {
            return boot(socket, logical);
        }
        const MapLayout map = layout(socket);
        if (logical >= kBmpLogical) {
            return map.bmpBlock + (logical - kBmpLogical);
        }
        return map.replacement.count(logical) ? map.replacement.at(logical) : logical;
    };
    e.page = [&](u32 socket, u32 logical, u32 page) {
        if (logical >= kBmpLogical) {
            return page == 0 ? BmpPage(kMainBytes, kSpareBytes, true, header, layout(socket).map, logical - kBmpLogical)
                             : Bytes(kPageBytes, 0xFF);
        }
        const bool gap = logical == 4 || logical == 5 || logical == 10 || logical == 11;
        return PageOf(image, kPageBytes, gap ? 0 : logical, page);
    };
    CheckDevices(job, run, e, {3});
    // Worked out by hand: socket 1's image 1 past bad block 1, its file-system block 13 on 28
    // under the bad top and the BMP pair (entry 13 - 12 = 1, odd already); socket 4's image 2 past
    // 7 and 8, its block 20 on 29 (entry 8, odd already).
    EXPECT_EQ(e.physical(1, 1), 2u);
    EXPECT_EQ(e.physical(1, 13), 28u);
    EXPECT_EQ(layout(1).map[3], 1u);
    EXPECT_EQ(e.physical(4, 7), 9u);
    EXPECT_EQ(e.physical(4, 9), 11u);
    EXPECT_EQ(e.physical(4, 20), 29u);
    EXPECT_EQ(layout(4).map[2], 8u);
}

// ---- "Samsung Windows CE style" ----

TEST(SamMsJob, ShiftedImageAndTheBbfiBlockPerSocket)
{
    constexpr u32 kBlocks = 16;
    constexpr u32 kReserved = kBlocks / 4;
    constexpr u32 kBbfiLogical = kBlocks - kReserved - 1;  // 11
    SchemeJob job;
    job.scheme = 16;
    // Socket 3: the top block bad, counted twice; socket 4 counts its bad blocks and the one
    // passed over up to the reserved figure and fails alone.
    job.bad = {{1, {}}, {2, {2, 5}}, {3, {3, 15}}, {4, {1, 6, 9, 14}}};
    job.programmed = std::set<u32>{0, 1, 2, 3, 5, 10, kBbfiLogical};
    const JobRun run = RunSchemeJob(job);
    ExpectFailedAlone(run, 4, "Number of bad blocks exceeds maximum on dut4");

    const std::vector<u8> image = ImageBytes(job);
    const Bytes header = PageOf(image, kPageBytes, 0, 0);
    const Bytes headerSpare(header.begin() + kMainBytes, header.end());
    const BbfiGeometry shape{kBlocks, kReserved, kPages, kMainBytes, kSpareBytes};
    auto bbfi = [&](u32 socket) { return BbfiOf(shape, BadOf(job, socket), headerSpare); };
    Expectation e;
    e.readBlocks = kBbfiLogical + 1;
    e.blocks = {0, 1, 2, 3, 5, 10, kBbfiLogical};
    e.physical = [&](u32 socket, u32 logical) {
        const Bbfi table = bbfi(socket);
        if (logical == kBbfiLogical) {
            return table.block;
        }
        return table.entries.count(logical) ? table.entries.at(logical) : logical;
    };
    e.page = [&](u32 socket, u32 logical, u32 page) {
        if (logical == kBbfiLogical) {
            const Bbfi table = bbfi(socket);
            return page == 0 ? header
                             : Bytes(table.table.begin() + static_cast<std::ptrdiff_t>((page - 1) * kPageBytes),
                                     table.table.begin() + static_cast<std::ptrdiff_t>(page * kPageBytes));
        }
        // Every image page one page earlier; the last page of a block is the next block's first.
        return page + 1 < kPages ? PageOf(image, kPageBytes, logical, page + 1) : PageOf(image, kPageBytes, logical + 1, 0);
    };
    CheckDevices(job, run, e, {4});
    // Worked out by hand: socket 2's 2 and 5 on 14 and 13, count 2; socket 3's BBFI block 14
    // under its bad top, 3 on 13, and 15 itself on 12: count 3.
    EXPECT_EQ(e.physical(2, 2), 14u);
    EXPECT_EQ(e.physical(2, 5), 13u);
    EXPECT_EQ(bbfi(2).count, 2u);
    EXPECT_EQ(e.physical(3, kBbfiLogical), 14u);
    EXPECT_EQ(e.physical(3, 3), 13u);
    EXPECT_EQ(bbfi(3).count, 3u);
    const Bytes table = DeviceBytes(run, 3, 14, 1);
    EXPECT_EQ(Bytes(table.begin(), table.begin() + 10), (Bytes{0x03, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0D, 0x00}));
}

} // namespace
