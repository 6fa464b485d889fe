// Whole jobs of the schemes that lay out, map and fail sockets as "Qualcomm Multiple Partition
// style" does: the job of a partition set on the 16-block device, the image blocks it programs,
// its check per socket, and one job run under any of those schemes.
#pragma once

#include "JobRunner.h"
#include "support/PartitionFormats.h"
#include "support/PartitionJobCheck.h"
#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace scheme_job {

constexpr u32 kQmpDeviceBlocks = 16;  // the runner allows a quarter of them bad

inline SchemeJob PartitionJob(u32 scheme, const partition_format::Partitions& parts, BadBlocks bad, FpgaBuild fpga,
                              const char* prefix = "QMP")
{
    SchemeJob job;
    job.scheme = scheme;
    job.fpga = fpga;
    job.deviceBlocks = kQmpDeviceBlocks;
    job.imageBlocks = kQmpDeviceBlocks;
    job.bad = std::move(bad);
    job.options = partition_format::OptionLines(parts, prefix);
    return job;
}

inline std::set<u32> SetOf(const std::vector<u32>& blocks) { return {blocks.begin(), blocks.end()}; }

// The image blocks a partition set programs: the data blocks of each used partition, and the
// blocks the scheme leaves on behind them (`alsoOn`).
inline std::vector<u32> DataBlocks(const partition_format::Partitions& parts, const std::set<u32>& alsoOn = {})
{
    std::set<u32> blocks = alsoOn;
    for (const partition_format::Partition& p : parts) {
        for (u32 b = p.start; p.Used() && b < p.start + p.length; ++b) {
            blocks.insert(b);
        }
    }
    return {blocks.begin(), blocks.end()};
}

// Per socket: every programmed logical block at its table entry (those past the device nowhere),
// nothing else on the device but the factory marks, and a read-back of every logical block that
// gives what the device holds at its entry (erased past the device). Failed sockets hold nothing.
inline void CheckPartitionJob(const SchemeJob& job, const JobRun& run, const partition_format::Partitions& parts,
                              const std::vector<u32>& programmed, const std::set<u32>& failed)
{
    CheckTableJob(
        job, run,
        [&](u32 socket) { return partition_format::Layout(kQmpDeviceBlocks, parts, SetOf(job.BadOf(socket))); },
        programmed, failed, kQmpDeviceBlocks);
}

// A page of a factory bad block as the runner marks it: 0x00 in every spare byte of pages 0 and
// 1, everything else erased.
inline std::vector<u8> FactoryMarkedPage(u32 page)
{
    std::vector<u8> bytes(kPageBytes, 0xFF);
    if (page < 2) {
        std::fill(bytes.begin() + kMainBytes, bytes.end(), 0x00);
    }
    return bytes;
}

// On every socket, each factory bad block holds what `marked` gives for its pages: the job wrote
// nothing on it.
inline void CheckBadBlocksUntouched(const SchemeJob& job, const JobRun& run,
                                    const std::function<std::vector<u8>(u32 page)>& marked = FactoryMarkedPage)
{
    for (u32 socket = 1; socket <= 4; ++socket) {
        for (u32 block : job.BadOf(socket)) {
            for (u32 page = 0; page < kPages; ++page) {
                ASSERT_EQ(DeviceBytes(run, socket, block, page, kPageBytes), marked(page))
                    << "socket " << socket << " bad block " << block << " page " << page;
            }
        }
    }
}

// Three partitions covering the device, two blocks of room each. Socket 1 has a bad block in
// partition 1, socket 2 a run at partition 2's start, socket 3 bad blocks at the ends of
// partitions 1 and 2 and one in partition 3 (whose last logical block then maps past the
// device), socket 4 three bad blocks in partition 1: it is failed at power-up with `noRoomLine`.
inline const partition_format::Partitions kQmpRoomParts{{0, 4, 3}, {5, 10, 4}, {11, 15, 3}};

inline SchemeJob QmpRoomJob(u32 scheme, FpgaBuild fpga)
{
    return PartitionJob(scheme, kQmpRoomParts, {{1, {2}}, {2, {5, 6}}, {3, {4, 10, 14}}, {4, {1, 2, 3}}}, fpga);
}

inline void CheckQmpRoomJob(const SchemeJob& job, const JobRun& run, const std::string& noRoomLine,
                            const std::function<std::vector<u8>(u32 page)>& marked = FactoryMarkedPage)
{
    EXPECT_EQ(run.status, JOB_EXIT_FAIL) << run.out;
    EXPECT_EQ(run.FailedSockets("powerup"), std::set<u32>{4}) << run.out;
    EXPECT_TRUE(run.Printed(noRoomLine)) << run.out;
    EXPECT_EQ(RowCells(run.out, "program"), (std::vector<std::string>{"PASS", "PASS", "PASS", "-"}));
    CheckPartitionJob(job, run, kQmpRoomParts, DataBlocks(kQmpRoomParts), {4});
    CheckBadBlocksUntouched(job, run, marked);
}

} // namespace scheme_job
