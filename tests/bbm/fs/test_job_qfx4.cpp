// A whole job (erase, program, verify, read on four sockets with different factory bad blocks)
// through the job runner for "Qualcomm V2.1 FlashFXPro 4": per socket the partitions' blocks
// below the FlashFX area and the FlashFX area's blocks with its stamped map pages, byte for byte,
// what a read returns, the socket the FlashFX scheme fails, and the blocks the program map keeps
// off, the FlashFX scheme's own map block numbers among them.
#include "SimProgrammer.h"
#include "support/Fx41Formats.h"
#include "support/Fx41JobCheck.h"
#include "support/PartitionLayouts.h"
#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace scheme_job;
using flashfx_format::BadSet;

constexpr u32 kBlockWords = (1024 + 32) * kPages;

// Devices of 256 blocks, partitions 0-63, 64-127 and 128 to the end (F = 128), one block of data
// offset. The FlashFX area of 128 blocks keeps 3 reserved; its own map block numbers 125 and 126
// lie in partition 1 past that partition's data (65-104): the partition layout switched them
// off, the FlashFX scheme on, and they stay off. The composite's map blocks are 253 and 254.
TEST(QfxJob, PartitionsBelowTheFlashFxAreaAndItsStampedMapPagesPerSocket)
{
    constexpr u32 kBlocks = 256;
    constexpr u32 kF = 128;
    constexpr u32 kO = 1;
    const partition_format::Partitions parts = {{0, 63, 50}, {64, 127, 40}, {kF, kBlocks - 1, 100}};
    const fx41_format::FlashFxArea fx{kBlocks - kF, kBlocks - kF};
    const u32 own = fx.BmpLogical();
    const u32 mapBlock = kF + own;
    ASSERT_EQ(own, 125u);
    SchemeJob job;
    job.scheme = 279;
    job.deviceBlocks = kBlocks;
    const ImageFile file("qfx", DemoImage(job.Geometry(), kBlocks).bytes);
    job.imagePath = file.Path();
    job.options = {"QMP Max Partitions=3", "QMP Data Offset=" + std::to_string(kO * kBlockWords)};
    for (const auto& [name, value] : partition_format::OptionValues(parts, "QMP", 3, 0)) {
        job.options.push_back(name + "=" + std::to_string(value));
    }
    // Socket 1: a bad block in each partition below F, for the partition scheme alone; socket 2:
    // the FlashFX area's block 2 (image block 131); socket 3: the FlashFX area's top block, which
    // leaves its map pair no room: the FlashFX scheme fails that socket alone; socket 4: the last
    // block of partition 1, where the offset puts image block 128 (no data).
    job.bad = {{1, {5, 70}}, {2, {130}}, {3, {255}}, {4, {127}}};
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_FAIL) << run.out;
    EXPECT_EQ(run.FailedSockets("powerup"), std::set<u32>{3}) << run.out;
    EXPECT_TRUE(run.Printed("No room for the BMP blocks on DUT2 \n")) << run.out;

    // What is programmed: the partitions' data moved by the offset, and the map blocks.
    const std::set<u32> data = partition_layout::V21ProgramOn(kBlocks, parts, kO);
    EXPECT_FALSE(data.count(own));
    EXPECT_FALSE(data.count(own + 1));
    EXPECT_FALSE(data.count(mapBlock));
    std::vector<u32> programmed(data.begin(), data.end());
    programmed.push_back(mapBlock);
    programmed.push_back(mapBlock + 1);

    // The partition scheme hears only of the bad blocks below F.
    std::map<u32, std::vector<u32>> partitionTable;
    for (u32 socket = 1; socket <= 4; ++socket) {
        const BadSet below = fx41_format::BadIn(BadSetOf(job, socket), 0, kF);
        partitionTable[socket] =
            partition_layout::V21Table(kBlocks, parts, kO, std::set<u32>(below.begin(), below.end()));
    }
    const CompositeLayout layout(
        job, fx, kF, kBlocks, [&](u32 logical) { return fx41_format::QfxRoute(logical, kF, kO, mapBlock, kBlocks); },
        [&](u32 socket, u32 number) { return partitionTable.at(socket)[number]; });
    const std::vector<u8> image = ImageBytes(job);
    const Expectation e = layout.Of(job, run, programmed, mapBlock,
                                    [&](u32, u32 logical, u32 page) { return PageOf(image, kPageBytes, logical, page); });
    CheckDevices(job, run, e, {3});
    CheckNothingElse(job, run, e);
    // By hand: image block 129 (the FlashFX scheme's 0) on device block 128; on socket 2 image
    // block 131 (its block 2) on the free block under the map pair (255 and 254); socket 1's
    // partition 1 passes its bad block 70 from image block 71 on; socket 4's image block 128,
    // through the partition scheme, lands on its bad block 127 and is read as that block holds it.
    EXPECT_EQ(e.physical(1, 129), 128u);
    EXPECT_EQ(e.physical(2, 131), 253u);
    EXPECT_EQ(e.physical(2, mapBlock), 254u);
    EXPECT_EQ(e.physical(1, 80), 80u);
    EXPECT_EQ(e.physical(4, 80), 79u);
    EXPECT_EQ(e.physical(4, 128), 127u);
}

} // namespace
