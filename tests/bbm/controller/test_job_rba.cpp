// Whole jobs through the job runner for the RBA4LGE replacement-table schemes, on four sockets with
// different bad blocks. Their layouts are fixed in block numbers, with the table blocks far into
// the device: one job takes an image that reaches the table blocks and programs and verifies a
// few image blocks and the tables, checking every block of every device; a second job with a
// short image reads back through the replacements.
#include "BadBlockMgr.h"
#include "support/ReplacementFormats.h"
#include "support/ReplacementJobs.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>

namespace {

using namespace replacement_format;
using namespace replacement_job;
using Pairs = std::vector<std::pair<u32, u32>>;

std::set<u32> SetOf(const std::vector<u32>& blocks) { return {blocks.begin(), blocks.end()}; }

// The image blocks of `logicals` on the physical blocks `physical` gives, with PatternPage's
// pages; `own` answers the pages the scheme writes itself.
using OwnPage = std::function<std::optional<Bytes>(u32 logical, u32 page)>;
void HoldImageBlocks(SocketModel& m, const std::set<u32>& logicals, const OwnPage& own)
{
    for (u32 logical : logicals) {
        m.held[m.physical(logical)] = [logical, own](u32 page) { return own(logical, page).value_or(PatternPage(logical, page)); };
    }
}

// A table job: an image of zeros with PatternPage's pages on `programmed`, erase, program and
// verify.
SchemeJob TableJob(u32 scheme, u32 deviceBlocks, const ZeroImageFile& image, const std::set<u32>& programmed)
{
    SchemeJob job;
    job.scheme = scheme;
    job.deviceBlocks = deviceBlocks;
    job.imagePath = image.Path();
    job.programmed = programmed;
    job.ops = {JobOp::Erase, JobOp::Program, JobOp::Verify};
    job.setUp = [programmed](SimProgrammer& sim) { PaintImage(sim, programmed); };
    return job;
}

// A read job: an image of 16 blocks, all of them with PatternPage's pages, erase, program,
// verify and read.
constexpr u32 kReadBlocks = 16;
SchemeJob ReadJob(u32 scheme, u32 deviceBlocks, const ZeroImageFile& image)
{
    SchemeJob job;
    job.scheme = scheme;
    job.deviceBlocks = deviceBlocks;
    job.imagePath = image.Path();
    std::set<u32> all;
    for (u32 block = 0; block < kReadBlocks; ++block) {
        all.insert(block);
    }
    job.setUp = [all](SimProgrammer& sim) { PaintImage(sim, all); };
    return job;
}

// Each logical block of the short image on its physical block, read back.
void CheckReadJob(const SchemeJob& job, const JobRun& run, u32 socket, const std::map<u32, u32>& replacement)
{
    SocketModel m;
    m.bad = SetOf(job.BadOf(socket));
    m.physical = [&replacement](u32 logical) {
        const auto it = replacement.find(logical);
        return it != replacement.end() ? it->second : logical;
    };
    for (u32 logical = 0; logical < kReadBlocks; ++logical) {
        m.held[m.physical(logical)] = [logical](u32 page) { return PatternPage(logical, page); };
    }
    CheckSocket(job, run, socket, m, kReadBlocks);
}

// "RBALGE25" (275) on 2048 blocks: the RBA 1984 to 2047 (64 blocks, so 64 bad blocks allowed),
// the table blocks from 1976 to 1983. One socket each: 5 bad with the top two blocks; 33 and 1976
// (the primary table block moves up); none; 1000 and 1983 (the duplicate moves down).
TEST(Rba25Job, TablesAndReplacementsOnEverySocket)
{
    const ZeroImageFile image(1978, "rba25");
    const std::set<u32> programmed = {0, 5, 33, 1000, 1975, 1976, 1977};
    SchemeJob job = TableJob(275, 2048, image, programmed);
    job.bad = {{1, {5, 2046, 2047}}, {2, {33, 1976}}, {3, {}}, {4, {1000, 1983}}};
    const JobRun run = RunSchemeJob(job);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    struct Expected {
        std::map<u32, u32> replacement;
        u32 count, next, primary, duplicate;
    };
    const std::map<u32, Expected> expected = {
        {1, {{{5, 2045}}, 3, 2044, 1976, 1983}},
        {2, {{{33, 2047}, {1976, 2046}}, 1, 2045, 1977, 1983}},
        {3, {{}, 0, 2047, 1976, 1983}},
        {4, {{{1000, 2047}, {1983, 2046}}, 1, 2045, 1976, 1982}},
    };
    for (u32 socket = 1; socket <= 4; ++socket) {
        const Expected& e = expected.at(socket);
        Pairs pairs(e.replacement.begin(), e.replacement.end());
        const Bytes table = Rba25TablePage(kMainBytes, kSpareBytes, e.count, e.next, pairs);
        const Bytes filler = Rba25FillerPage(kMainBytes, kSpareBytes);
        SocketModel m;
        m.bad = SetOf(job.BadOf(socket));
        m.physical = [&e](u32 logical) {
            if (logical == 1976 || logical == 1977) {
                return logical == 1976 ? e.primary : e.duplicate;
            }
            const auto it = e.replacement.find(logical);
            return it != e.replacement.end() ? it->second : logical;
        };
        HoldImageBlocks(m, programmed, [&](u32 logical, u32 page) -> std::optional<Bytes> {
            if (logical < 1976) {
                return std::nullopt;
            }
            return page == 0 ? table : filler;
        });
        CheckSocket(job, run, socket, m, 0);
    }
}

// The short image: blocks 0 to 63 through each socket's map, read back; a socket whose block 0
// is bad is failed before anything is written.
TEST(Rba25Job, ReadBackThroughTheReplacements)
{
    const ZeroImageFile image(kReadBlocks, "rba25_read");
    SchemeJob job = ReadJob(275, 2048, image);
    job.bad = {{1, {5, 2047}}, {2, {}}, {3, {14, 15}}, {4, {0}}};
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_FAIL) << run.out;
    EXPECT_EQ(run.FailedSockets("powerup"), std::set<u32>{4}) << run.out;
    EXPECT_TRUE(run.Printed("Block 0 is bad on Skt4")) << run.out;
    CheckReadJob(job, run, 1, {{5, 2046}});
    CheckReadJob(job, run, 2, {});
    CheckReadJob(job, run, 3, {{14, 2047}, {15, 2046}});
    EXPECT_EQ(HeldBlocks(run.Device(4)), std::set<u32>{0}) << "the failed socket holds its factory mark alone";
}

// "RBALGE14" (277) on 1024 blocks: physical block 0 holds the table alone on every socket (its
// page 0 and the filler pages), the image's block 0 goes to block 1 or its replacement. One socket
// each: none; 1 and 1023 bad; 500 bad; 959 bad (replaced, though logical 959 is the table block).
TEST(Rba14Job, TableAloneInBlockZero)
{
    const ZeroImageFile image(960, "rba14");
    const std::set<u32> programmed = {0, 1, 499, 958, 959};
    SchemeJob job = TableJob(277, 1024, image, programmed);
    job.bad = {{1, {}}, {2, {1, 1023}}, {3, {500}}, {4, {959}}};
    // The engine's factory mark word (spare word 0) falls in the data bytes of the table's last
    // sector, zeros on the table and filler pages: the data-file check and the power-down re-scan
    // would take block 0 for bad.
    job.options = {"Check BB Marker In DataFile=0"};
    const JobRun run = RunSchemeJob(job);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    struct Expected {
        std::map<u32, u32> replacement;  // of physical blocks
        u32 count, next;
    };
    const std::map<u32, Expected> expected = {
        {1, {{}, 0, 1023}},
        {2, {{{1, 1022}}, 2, 1021}},
        {3, {{{500, 1023}}, 1, 1022}},
        {4, {{{959, 1023}}, 1, 1022}},
    };
    const Bytes filler = Rba14Page(kPageBytes, {});
    for (u32 socket = 1; socket <= 4; ++socket) {
        const Expected& e = expected.at(socket);
        const Bytes table = Rba14Page(kPageBytes, Rba14Table(e.count, e.next, Pairs(e.replacement.begin(), e.replacement.end())));
        SocketModel m;
        m.bad = SetOf(job.BadOf(socket));
        m.physical = [&e](u32 logical) -> u32 {
            if (logical == 959) {
                return 0;
            }
            const auto it = e.replacement.find(logical + 1);
            return it != e.replacement.end() ? it->second : logical + 1;
        };
        HoldImageBlocks(m, programmed, [&](u32 logical, u32 page) -> std::optional<Bytes> {
            if (logical != 959) {
                return std::nullopt;
            }
            return page == 0 ? table : filler;
        });
        CheckSocket(job, run, socket, m, 0);
    }
    // Image block 0 lies on block 1 (socket 1) and on block 1's replacement (socket 2).
    EXPECT_EQ(DeviceBytes(run, 1, 1, 0), PatternPage(0, 0));
    EXPECT_EQ(DeviceBytes(run, 2, 1022, 0), PatternPage(0, 0));
}

// "HYUNDAI" (218) on 1024 blocks: candidates 1021 down to 1003, the table blocks 1022 and 1023
// with the table in page 0 and the image's pages after it. One socket each: 7 and 300; the RBA's
// first block 1002 and the candidate 1021; none; table block 1022 bad (the socket failed).
TEST(HyundaiJob, TablesAndReplacementsOnEverySocket)
{
    const ZeroImageFile image(1024, "hyundai");
    const std::set<u32> programmed = {0, 7, 300, 1001, 1002, 1022, 1023};
    SchemeJob job = TableJob(218, 1024, image, programmed);
    job.bad = {{1, {7, 300}}, {2, {1002, 1021}}, {3, {}}, {4, {1022}}};
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_FAIL) << run.out;
    EXPECT_EQ(run.FailedSockets("powerup"), std::set<u32>{4}) << run.out;
    EXPECT_TRUE(run.Printed("Not enough blocks for bad block table area 1022 on DUT4")) << run.out;
    struct Expected {
        std::map<u32, u32> replacement;
        u32 count;
        Pairs entries;
    };
    const std::map<u32, Expected> expected = {
        {1, {{{7, 1021}, {300, 1020}}, 2, {{7, 1021}, {300, 1020}}}},
        {2, {{{1002, 1020}}, 2, {{1002, 1020}, {1021, 1021}}}},
        {3, {{}, 0, {}}},
    };
    for (const auto& [socket, e] : expected) {
        const Bytes table = HyundaiTablePage(kMainBytes, kSpareBytes, e.count, e.entries);
        SocketModel m;
        m.bad = SetOf(job.BadOf(socket));
        m.physical = [&e](u32 logical) {
            const auto it = e.replacement.find(logical);
            return it != e.replacement.end() ? it->second : logical;
        };
        // Block 1002 lies in the RBA: off in the program map, though a bad 1002 is replaced.
        std::set<u32> written = programmed;
        written.erase(1002);
        HoldImageBlocks(m, written, [&](u32 logical, u32 page) -> std::optional<Bytes> {
            if (page == 0 && logical >= 1022) {
                return table;
            }
            return std::nullopt;
        });
        CheckSocket(job, run, socket, m, 0);
    }
    EXPECT_EQ(HeldBlocks(run.Device(4)), std::set<u32>{1022});
}

TEST(HyundaiJob, ReadBackThroughTheReplacements)
{
    const ZeroImageFile image(kReadBlocks, "hyundai_read");
    SchemeJob job = ReadJob(218, 1024, image);
    job.fpga = FpgaBuild::Accelerated;
    job.bad = {{1, {7, 10}}, {2, {}}, {3, {15, 1021}}, {4, {1, 2, 3}}};
    const JobRun run = RunSchemeJob(job);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    CheckReadJob(job, run, 1, {{7, 1021}, {10, 1020}});
    CheckReadJob(job, run, 2, {});
    CheckReadJob(job, run, 3, {{15, 1020}});
    CheckReadJob(job, run, 4, {{1, 1021}, {2, 1020}, {3, 1019}});
}

} // namespace
