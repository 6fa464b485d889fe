// Whole jobs (erase, program, verify, read) through the job runner for the HiFFS schemes, on four
// sockets with different bad blocks: the map blocks with each socket's map pages, the image
// blocks on their own blocks or on their replacements from the top, nothing of the image in the
// reserved area but the replacements, and a read-back through the same translation.
#include "BadBlockMgr.h"
#include "support/ReplacementFormats.h"
#include "support/ReplacementJobs.h"
#include "support/SchemeFormats.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace replacement_format;
using namespace replacement_job;

std::set<u32> SetOf(const std::vector<u32>& blocks) { return {blocks.begin(), blocks.end()}; }

// "MTK_MTD_MP" (214) on 32 blocks: X = 8, the reserved area 22 to 31, the map blocks the image's
// blocks 22 (flag 1) and 23 (flag 0). The image spans the device: its blocks 24 to 31 stay off,
// so that socket 1's block 31 holds image block 3, its replacement, and nothing else.
TEST(TdHiffsJob, MapBlocksAndReplacementsOnEverySocket)
{
    SchemeJob job;
    job.scheme = 214;
    job.deviceBlocks = 32;
    job.bad = {{1, {3, 30}}, {2, {22}}, {3, {}}, {4, {5, 9, 31}}};
    const JobRun run = RunSchemeJob(job);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    const Bytes image = ImageBytes(job);
    const u32 x = 8;
    const u32 start = 22;
    for (u32 socket = 1; socket <= 4; ++socket) {
        const HiffsLayout layout = HiffsExpected(32, start, x + 2, 2, 0, SetOf(job.BadOf(socket)));
        const auto physical = [&](u32 logical) {
            return logical == start || logical == start + 1 ? layout.mapBlocks[logical - start]
                                                            : HiffsPhysical(layout, logical);
        };
        SocketModel m;
        m.bad = SetOf(job.BadOf(socket));
        m.physical = physical;
        for (u32 logical = 0; logical < start + 2; ++logical) {
            m.held[physical(logical)] = [&, logical](u32 page) {
                Bytes bytes = PageOf(image, kPageBytes, logical, page);
                if (page == 0 && logical >= start) {
                    const Bytes sector = HiffsSector(logical == start ? 1 : 0, 0, layout.entries);
                    std::fill(bytes.begin(), bytes.end(), 0xFF);
                    std::copy(sector.begin(), sector.end(), bytes.begin());
                }
                return bytes;
            };
        }
        CheckSocket(job, run, socket, m, 32);
    }
    // The worked cases: socket 1's block 3 on block 31; socket 2's map blocks moved up past 22.
    EXPECT_EQ(DeviceBytes(run, 1, 31, 7), PageOf(image, kPageBytes, 3, 7));
    EXPECT_EQ(Span(DeviceBytes(run, 2, 23, 0), 0, 24),
              (Bytes{0x0E, 0xC7, 0xB3, 0x5D, 1, 0, 0, 0, 0, 0, 0, 0, 0xF9, 0xFF, 0xFF, 0x00, 0xFC, 0xFF, 0xFF, 0x00,
                     0xFC, 0xFF, 0xFF, 0x00}));
}

// "ADI With HiFFS System" (163) on 32 blocks, on the sequencer: X = 8, two map blocks, T = 10,
// the reserved area 22 to 31; boot code of 4 blocks laid onto the good blocks from block 0; the
// map pages in the device's byte order (the image keeps 16-bit values high byte first), with
// their spare codes.
TEST(AdiHiffsJob, BootBlocksMapPagesAndReplacementsOnEverySocket)
{
    SchemeJob job;
    job.scheme = 163;
    job.deviceBlocks = 32;
    job.fpga = FpgaBuild::Accelerated;
    job.bad = {{1, {2, 10, 31}}, {2, {22}}, {3, {}}, {4, {1, 3, 20, 26}}};
    job.options = {"HiFFS Version=0", "BootCode SizeBlock=4"};
    const JobRun run = RunSchemeJob(job);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    const Bytes image = ImageBytes(job);
    const u32 start = 22;
    for (u32 socket = 1; socket <= 4; ++socket) {
        const std::set<u32> bad = SetOf(job.BadOf(socket));
        const HiffsLayout layout = HiffsExpected(32, start, 10, 2, 8, bad);
        const std::vector<u32> good = scheme_format::GoodBlocks(7, bad);
        const auto physical = [&](u32 logical) -> u32 {
            if (logical < 7) {
                return good[logical];
            }
            if (logical == 7) {
                return BadBlockMgr::NO_BLOCK;
            }
            if (logical >= start && logical < start + 2) {
                return layout.mapBlocks[logical - start];
            }
            return HiffsPhysical(layout, logical);
        };
        SocketModel m;
        m.bad = bad;
        m.physical = physical;
        for (u32 logical = 0; logical < start + 2; ++logical) {
            if (logical >= 4 && logical < 8) {
                continue;  // past the boot code: off in the program map
            }
            m.held[physical(logical)] = [&, logical](u32 page) {
                if (logical < start) {
                    return PageOf(image, kPageBytes, logical, page);
                }
                if (page > 0) {
                    return Bytes(kPageBytes, 0xFF);
                }
                return AdiMapPage(kPageBytes, kMainBytes, HiffsSector(logical - start, 0, layout.entries), true);
            };
        }
        CheckSocket(job, run, socket, m, start + 2);
    }
    // Socket 4's boot code on blocks 0, 2, 4 and 5.
    EXPECT_EQ(DeviceBytes(run, 4, 5, 0), PageOf(image, kPageBytes, 3, 0));
}

} // namespace
