// Whole jobs (erase, program, verify, read on four sockets with different factory bad blocks)
// through the job runner for "Samsung GBBM2" (33), "GBBM v2.2 for SMD Image Format" (95) and
// "Samsung PocketMory Filesystem" (111): per socket the image blocks on the blocks the layout
// gives, the generated pages with the bytes their formats define, nothing else on the devices,
// and the read-back the scheme defines.
#include "SimProgrammer.h"
#include "support/GbbmFormats.h"
#include "support/GbbmJobCheck.h"
#include "support/PocketMoryFormats.h"
#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace scheme_job;

constexpr u32 kDevice = 32;

// ---- "Samsung GBBM2" ----

TEST(GbbmJob, Gbbm2ReplacementsAndPcbBlocksPerSocket)
{
    const Gbbm2Job j(33, false, {});
    ASSERT_EQ(j.run.status, JOB_EXIT_PASS) << j.run.out;
    const u32 user = j.User();
    const Expectation e = j.Of(user + 2, user);
    CheckDevices(j.job, j.run, e);
    CheckNothingElse(j.job, j.run, e);
    // Socket 2: the UPCB blocks step over the bad RBA start, the LPCB block over the bad last block.
    EXPECT_EQ(e.physical(2, user), 25u);
    EXPECT_EQ(e.physical(2, user + 2), 30u);
    EXPECT_EQ(e.physical(1, 3), 30u);
}

// ---- "GBBM v2.2 for SMD Image Format", on the sequencer path ----

TEST(GbbmJob, Gbbm22PcbBlocksPartitionAndEpiaPages) { CheckGbbm22Job(95); }

// ---- "Samsung PocketMory Filesystem" ----

TEST(PocketMoryJob, ContextPagesAndBlockMapsPerSocket)
{
    using namespace pocketmory_format;
    Layout s;
    s.devBlocks = kDevice;
    // The TOC at 1-2, partition 3 at 3-8, the context area 15-16, the reserved area 17-22.
    s.p = {{{0, 0, 1, 0}, {1, 2, 1, 0}, {3, 8, 6, 0}, {9, 14, 6, 0}, {15, 16, 2, 0}, {17, 22, 6, 0}, {23, 31, 7, 0}}};
    SchemeJob job;
    job.scheme = 111;
    job.deviceBlocks = kDevice;
    // Partition 4 (replaced from the reserved area) and the padding; a bad pair in partition 3;
    // the context area's second block; the TOC's first block.
    job.bad = {{1, {10, 30}}, {2, {5, 6}}, {3, {16}}, {4, {1}}};
    // The context page's spare holds 0x00 in its second byte, the engine's mark position.
    job.options = {"Check BB Marker In DataFile=0"};
    for (u32 n = 1; n <= 7; ++n) {
        const std::string name = "PocketMory " + std::to_string(n);
        const Partition& p = s.p[n - 1];
        for (const auto& [field, value] : {std::pair{" Start=", p.start}, std::pair{" End=", p.end},
                                           std::pair{" Length=", p.length}, std::pair{" Option=", p.option}}) {
            job.options.push_back(name + field + std::to_string(value));
        }
    }
    // An image as the target's tools make it: erased where nothing is kept (the tail of partition
    // 3, the context area past its first block, the reserved area), so that the blocks the map
    // shares are programmed once.
    const std::set<u32> erasedBlocks = {5, 6, 7, 8, 16, 17, 18, 19, 20, 21, 22};
    auto erase = [&](std::vector<u8>& bytes) {
        for (u32 block : erasedBlocks) {
            const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(block) * kPages * kPageBytes;
            std::fill_n(bytes.begin() + at, kPages * kPageBytes, 0xFF);
        }
    };
    job.setUp = [&](SimProgrammer& sim) { erase(sim.host.ImageBytes()); };
    const JobRun run = RunSchemeJob(job);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;

    std::vector<u8> image = ImageBytes(job);
    erase(image);
    std::map<u32, std::vector<u32>> maps;
    for (u32 socket = 1; socket <= 4; ++socket) {
        const std::vector<u32> bad = job.BadOf(socket);
        maps[socket] = BlockMap(s, {bad.begin(), bad.end()});
    }
    Expectation e;
    e.readBlocks = kDevice;
    // Programmed: the image blocks outside the padding (2, 30, 31) that hold data.
    for (u32 logical = 0; logical < kDevice; ++logical) {
        if (logical != 2 && logical < 30 && !erasedBlocks.count(logical)) {
            e.blocks.push_back(logical);
        }
    }
    e.physical = [&](u32 socket, u32 logical) { return maps[socket][logical]; };
    e.page = [&](u32 socket, u32 logical, u32 page) {
        if (logical == s.S(5) && page == 0) {
            const std::vector<u32> bad = job.BadOf(socket);
            const std::set<u32> badSet(bad.begin(), bad.end());
            return ContextPage({s, badSet, 0}, kMainBytes, kPageBytes);
        }
        return PageOf(image, kPageBytes, logical, page);
    };
    // The map shares blocks between logical blocks, so a read returns, for every logical block,
    // whatever its block holds; the rest of CheckDevices' read-back rule does not apply.
    SchemeJob noRead = job;
    noRead.ops = {JobOp::Erase, JobOp::Program, JobOp::Verify};
    CheckDevices(noRead, run, e);
    CheckNothingElse(job, run, e);
    for (u32 socket = 1; socket <= 4; ++socket) {
        SCOPED_TRACE("socket " + std::to_string(socket));
        ASSERT_EQ(run.outcome.readBack.count(socket), 1u);
        const std::vector<u8>& readBack = run.outcome.readBack.at(socket);
        for (u32 logical = 0; logical < kDevice; ++logical) {
            for (u32 page = 0; page < kPages; ++page) {
                const std::vector<u8> held = DeviceBytes(run, socket, maps[socket][logical], page);
                ASSERT_EQ(PageOf(readBack, kPageBytes, logical, page), held) << "logical " << logical << " page " << page;
            }
        }
    }
    // The worked cases: socket 1's bad partition-4 block on the reserved area's first block,
    // socket 2's partition 3 packed from its good pair, socket 4's TOC on its second block.
    EXPECT_EQ(maps[1][10], 17u);
    EXPECT_EQ(maps[2][5], 7u);
    EXPECT_EQ(maps[2][6], 8u);
    EXPECT_EQ(maps[4][1], 2u);
}

} // namespace
