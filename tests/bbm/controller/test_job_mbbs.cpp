// Whole jobs (erase, program, verify, read on four sockets with different factory bad blocks)
// through the job runner for the multi-scheme partitions with the BCH-4 table and for
// "Skip_iMX51_2Kpage": per socket which device block holds which image block, the table pages
// byte for byte against their formats, the BCH-4 tables read back by the next session (a block
// the target recorded worn included) and written again with the next version; the refusals on
// this module's device with nothing touched.
#include "SimProgrammer.h"
#include "support/BchTableFormats.h"
#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace {

using namespace scheme_job;
namespace fmt = bch_table_format;
namespace nfc = nfc_bbt_format;
using Bytes = std::vector<u8>;

constexpr u32 kBlocks = 16;
constexpr u32 kNone = 0xFFFFFFFFu;
const Bytes kErased(kPageBytes, 0xFF);

std::set<u32> SetOf(const std::vector<u32>& blocks) { return {blocks.begin(), blocks.end()}; }

// What one socket holds: logical block to device block (kNone = none), the logical blocks
// programmed, and what each of their pages holds.
struct Holding {
    std::vector<u32> table;
    std::set<u32> programmed;
    std::function<Bytes(u32 logical, u32 page)> page;
};

// Every programmed page at its block, nothing else held but the factory bad blocks, and a read
// of every logical block from its block (erased where the socket has none). A failed socket
// holds nothing but its factory bad blocks and is not read.
void CheckHolding(const SchemeJob& job, const JobRun& run, const std::function<Holding(u32 socket)>& holdingOf,
                  const std::set<u32>& failed = {})
{
    for (u32 socket = 1; socket <= 4; ++socket) {
        SCOPED_TRACE("socket " + std::to_string(socket));
        const NandPageStore& cells = run.Device(socket);
        std::set<u32> held = SetOf(job.BadOf(socket));
        if (failed.count(socket)) {
            EXPECT_EQ(HeldBlocks(cells), held);
            EXPECT_EQ(run.outcome.readBack.count(socket), 0u);
            continue;
        }
        const Holding h = holdingOf(socket);
        for (u32 logical : h.programmed) {
            const u32 physical = h.table[logical];
            if (physical == kNone) {
                continue;
            }
            held.insert(physical);
            for (u32 page = 0; page < kPages; ++page) {
                ASSERT_TRUE(nfc::SameBytes(DeviceBytes(cells, physical, page, 16, kPageBytes), h.page(logical, page)))
                    << "logical " << logical << " page " << page;
            }
        }
        EXPECT_EQ(HeldBlocks(cells), held);
        ASSERT_EQ(run.outcome.readBack.count(socket), 1u);
        const Bytes& readBack = run.outcome.readBack.at(socket);
        for (u32 logical = 0; logical < kBlocks; ++logical) {
            const u32 physical = h.table[logical];
            for (u32 page = 0; page < kPages; ++page) {
                const Bytes expected = physical == kNone ? kErased : DeviceBytes(cells, physical, page, 16, kPageBytes);
                ASSERT_EQ(PageOf(readBack, kPageBytes, logical, page), expected) << "read-back of logical " << logical;
            }
        }
    }
}

// Partition 0 (blocks 0-2) in one group of 3, partition 1 (blocks 3-10, 5 of data) skipping,
// the table from block 15 down over 4 blocks. Socket 1 has no block for logical 1 and sits it
// out; socket 2 skips block 4; socket 3's main copy goes to 14, its mirror to 13; socket 4's
// main copy stays on 15 and its mirror goes to 13.
SchemeJob MbbsJob()
{
    SchemeJob job;
    job.scheme = 249;
    job.deviceBlocks = kBlocks;
    job.imageBlocks = kBlocks;
    job.bad = {{1, {1}}, {2, {4}}, {3, {15}}, {4, {12, 14}}};
    job.options = {"ALG_MBBS: Partition 0 Start=0", "ALG_MBBS: Partition 0 Length=3", "ALG_MBBS: Partition 0 Size=3",
                   "ALG_MBBS: Partition 1 Start=3", "ALG_MBBS: Partition 1 Length=5", "ALG_MBBS: Partition 1 Size=8",
                   "bad block detection=2"};
    return job;
}

// The layout worked out from the policies; `bitmap` and `version` the socket's table, in page 0
// of the table blocks, their later pages erased.
Holding MbbsHolding(const SchemeJob& job, const std::set<u32>& bad, const Bytes& bitmap, u8 version)
{
    Holding h;
    h.table.assign(kBlocks, kNone);
    for (u32 b = 0; b < 3; ++b) {
        h.table[b] = bad.count(b) ? kNone : b;
    }
    const std::vector<u32> badList(bad.begin(), bad.end());
    for (u32 k = 0; k < 8; ++k) {
        h.table[3 + k] = GoodBlockFrom(3, k, badList);
    }
    u32 found = 0;
    for (u32 b = 15; b >= 12 && found < 2; --b) {
        if (!bad.count(b)) {
            h.table[kBlocks - 1 - found++] = b;
        }
    }
    h.programmed = {0, 1, 2, 3, 4, 5, 6, 7, 14, 15};
    h.page = [image = ImageBytes(job), bitmap, version](u32 logical, u32 page) {
        if (logical < kBlocks - 2) {
            return PageOf(image, kPageBytes, logical, page);
        }
        return page == 0 ? fmt::MbbsTablePage(bitmap, logical == kBlocks - 2, version, 2) : kErased;
    };
    return h;
}

TEST(JobMbbsBch4, TablesWrittenReadBackAndWrittenAgain)
{
    SchemeJob job = MbbsJob();
    const JobRun first = RunSchemeJob(job);
    EXPECT_EQ(first.status, JOB_EXIT_PASS) << first.out;
    EXPECT_TRUE(first.Printed("Use BBMARK_DEFAULT BB mark style As error met\n")) << "fresh devices carry no table";
    EXPECT_FALSE(first.Printed("Inconsistent Bad Block Info")) << first.out;
    CheckHolding(job, first, [&](u32 socket) {
        const std::set<u32> bad = SetOf(job.BadOf(socket));
        return MbbsHolding(job, bad, fmt::Bitmap(bad), 1);
    });

    // The next session takes the bad blocks from the tables: socket 4's table now records block
    // 9 worn (entry 10), which its marks do not show; every table goes back with version 2.
    job.options.back() = "bad block detection=1";
    const JobRun second = RunOnDevicesOf(job, first, [](SimProgrammer& sim) {
        // Bitmap byte 2 of the table in block 15: page byte 3 of the pair-exchanged page, the
        // low half of word 1.
        sim.Dut(static_cast<int>(DutOfSocket(4))).Store().WordProgram(15 * kPages, 1, 0xFFFB);
    });
    EXPECT_EQ(second.status, JOB_EXIT_PASS) << second.out;
    EXPECT_FALSE(second.Printed("BB mark style As error met")) << second.out;
    EXPECT_TRUE(second.Printed("Skt4 bad blocks= < 3> 9, 12, 14,")) << second.out;
    EXPECT_TRUE(second.Printed("Skt3 bad blocks= < 1> 15,")) << second.out;
    CheckHolding(job, second, [&](u32 socket) {
        std::set<u32> bad = SetOf(job.BadOf(socket));
        Bytes bitmap = fmt::Bitmap(bad);
        if (socket == 4) {
            bitmap[2] = 0xFB;
            bad.insert(9);
        }
        return MbbsHolding(job, bad, bitmap, 2);
    });
}

// This module's device: a table area that does not fit is refused at Initialize, before any
// device is touched.
TEST(JobMbbsBch4, RefusalOnThisDeviceTouchesNothing)
{
    SchemeJob job = MbbsJob();
    job.deviceBlocks = 8192;
    job.bad = {{1, {7}}, {3, {8000}}};
    job.options = {"ALG_MBBS: Partition 0 Start=0", "ALG_MBBS: Partition 0 Length=3", "ALG_MBBS: Partition 0 Size=3",
                   "BB-Table location=2"};
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_MODULE_ERROR) << run.out;
    EXPECT_TRUE(run.Printed("module error 553 at ..\\BBMgr_MBBS_MPF_BCH4.cpp")) << run.out;
    EXPECT_TRUE(run.Printed(": BB-Table location or reserved block number error.")) << run.out;
    for (u32 socket = 1; socket <= 4; ++socket) {
        EXPECT_EQ(HeldBlocks(run.Device(socket)), SetOf(job.BadOf(socket))) << "socket " << socket;
    }
}

// ---- "Skip_iMX51_2Kpage" ----

constexpr u32 kBlockBytes = kPages * kMainBytes;  // the partition options' unit

// Partition 1: blocks 0-7 with 6 of data, partition 2: blocks 8-11 with 2; at most 4 bad
// blocks, so logical blocks 0-11 skip from block 0 and 14 and 15 carry the tables. Socket 1
// skips block 2, socket 2 blocks 5 and 9; socket 3's bad last block cannot take the main copy:
// failed, nothing written.
TEST(JobImx51TwoK, SkipFromZeroWithTablesInTheLastBlocks)
{
    SchemeJob job;
    job.scheme = 197;
    job.deviceBlocks = kBlocks;
    job.imageBlocks = kBlocks;
    job.bad = {{1, {2}}, {2, {5, 9}}, {3, {15}}, {4, {}}};
    job.options = {"BB: max allowed=4",
                   "SMP Partition Number=2",
                   "SMP Partition 1 Start=0",
                   "SMP Partition 1 End=" + std::to_string(8 * kBlockBytes - 1),
                   "SMP Partition 1 Length=" + std::to_string(6 * kBlockBytes),
                   "SMP Partition 2 Start=" + std::to_string(8 * kBlockBytes),
                   "SMP Partition 2 End=" + std::to_string(12 * kBlockBytes - 1),
                   "SMP Partition 2 Length=" + std::to_string(2 * kBlockBytes)};
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_FAIL) << run.out;
    EXPECT_EQ(run.FailedSockets("powerup"), (std::set<u32>{3})) << run.out;
    EXPECT_TRUE(run.Printed("Bad block 15 in the BB-Table area on Skt3")) << run.out;
    EXPECT_FALSE(run.Printed("Inconsistent Bad Block Info")) << run.out;
    CheckHolding(
        job, run,
        [&](u32 socket) {
            const std::vector<u32> bad = job.BadOf(socket);
            Holding h;
            h.table.assign(kBlocks, kNone);
            for (u32 logical = 0; logical < 12; ++logical) {
                h.table[logical] = SkipTranslate(logical, bad);
            }
            h.table[14] = 14;
            h.table[15] = 15;
            h.programmed = {0, 1, 2, 3, 4, 5, 8, 9, 14, 15};
            h.page = [image = ImageBytes(job), bad = SetOf(bad)](u32 logical, u32 page) {
                return logical >= 14 && page == 0 ? fmt::Imx51TablePage(bad, logical == 14)
                                                  : PageOf(image, kPageBytes, logical, page);
            };
            return h;
        },
        {3});
}

// This module's device: 8192 blocks do not fit the 512-byte bitmap; nothing is touched.
TEST(JobImx51TwoK, RefusalOnThisDeviceTouchesNothing)
{
    SchemeJob job;
    job.scheme = 197;
    job.deviceBlocks = 8192;
    job.bad = {{1, {7}}, {3, {8000}}};
    job.options = {"SMP Partition Number=1", "SMP Partition 1 Start=0",
                   "SMP Partition 1 End=" + std::to_string(100 * kBlockBytes - 1),
                   "SMP Partition 1 Length=" + std::to_string(50 * kBlockBytes)};
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_MODULE_ERROR) << run.out;
    EXPECT_TRUE(run.Printed("module error 553 at ..\\BBMgr_Skip_iMX51_2Kpage.cpp")) << run.out;
    EXPECT_TRUE(run.Printed(": BB-table cannot hold the device's blocks.")) << run.out;
    for (u32 socket = 1; socket <= 4; ++socket) {
        EXPECT_EQ(HeldBlocks(run.Device(socket)), SetOf(job.BadOf(socket))) << "socket " << socket;
    }
}

} // namespace
