// The check of a whole job of a scheme that maps logical blocks through a per-socket table: which
// device blocks hold which image blocks, what a read returns, which sockets hold nothing.
#pragma once

#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace scheme_job {

// Per socket: every programmed logical block on its table entry (entries past the device
// nowhere), nothing else on the device but the factory marks, and a read-back of every logical
// block below `readBlocks` that gives what the device holds at its entry (erased past the device
// and from `readBlocks` on). Failed sockets hold nothing and are not read.
inline void CheckTableJob(const SchemeJob& job, const JobRun& run,
                          const std::function<std::vector<u32>(u32 socket)>& tableOf, const std::vector<u32>& programmed,
                          const std::set<u32>& failed, u32 readBlocks)
{
    const std::vector<u8> image = ImageBytes(job);
    const u32 pageBytes = job.PageBytes();
    const std::vector<u8> erased(pageBytes, 0xFF);
    for (u32 socket = 1; socket <= 4; ++socket) {
        SCOPED_TRACE("socket " + std::to_string(socket));
        const std::vector<u32> table = tableOf(socket);
        const std::vector<u32> bad = job.BadOf(socket);
        std::map<u32, u32> logicalAt;  // device block -> the logical block programmed there
        std::set<u32> held(bad.begin(), bad.end());
        for (u32 logical : programmed) {
            if (table[logical] < job.deviceBlocks && !failed.count(socket)) {
                logicalAt[table[logical]] = logical;
                held.insert(table[logical]);
            }
        }
        EXPECT_EQ(HeldBlocks(run.Device(socket)), held);
        if (failed.count(socket)) {
            EXPECT_EQ(run.outcome.readBack.count(socket), 0u);
            continue;
        }
        for (const auto& [physical, logical] : logicalAt) {
            for (u32 page = 0; page < kPages; ++page) {
                ASSERT_EQ(DeviceBytes(run, socket, physical, page, pageBytes), PageOf(image, pageBytes, logical, page))
                    << "logical " << logical << " at " << physical << " page " << page;
            }
        }
        ASSERT_EQ(run.outcome.readBack.count(socket), 1u);
        const std::vector<u8>& readBack = run.outcome.readBack.at(socket);
        for (u32 logical = 0; logical < job.imageBlocks; ++logical) {
            const bool onDevice = logical < readBlocks && table[logical] < job.deviceBlocks;
            for (u32 page : {0u, 1u, 63u}) {
                const std::vector<u8> expected =
                    onDevice ? DeviceBytes(run, socket, table[logical], page, pageBytes) : erased;
                ASSERT_EQ(PageOf(readBack, pageBytes, logical, page), expected)
                    << "read-back of logical " << logical << " (device block " << table[logical] << ") page " << page;
            }
        }
    }
}

} // namespace scheme_job
