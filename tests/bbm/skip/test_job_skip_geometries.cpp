// Whole jobs (erase, blank check, program, verify, read on four sockets with different factory
// bad blocks) through the job runner for the skip-style schemes that refuse this module's device:
// the large-page schemes and the 8-bit Magellan table on the x8 device of 2048 + 64 bytes a page,
// the PAN boot areas on the x8 device of 4096 + 224 bytes whose geometry their table knows. Per
// socket: which device block holds which image block, that no factory bad block was written and
// nothing else holds data, and what a read returns.
#include "JobRunner.h"
#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace scheme_job;

const std::vector<JobOp> kWholeJob = {JobOp::Erase, JobOp::BlankCheck, JobOp::Program, JobOp::Verify, JobOp::Read};

// The PAN boot area of the 4096-byte page of 64 pages: blocks 0 to 255, its top 16 the reserve.
constexpr u32 kPanAreaBlocks = 256;
constexpr u32 kPanReserveBlocks = 16;
constexpr u32 kPanDataEnd = kPanAreaBlocks - kPanReserveBlocks;

// The k-th bad block of the data part (in block order) takes the k-th good reserve block counted
// down from the top of the area; every other block stays where it is.
u32 PanPhysical(u32 logical, const std::vector<u32>& bad)
{
    std::vector<u32> dataBad;
    for (u32 block : bad) {
        if (block < kPanDataEnd) {
            dataBad.push_back(block);
        }
    }
    std::sort(dataBad.begin(), dataBad.end());
    std::vector<u32> goodReserve;
    for (u32 block = kPanAreaBlocks; block-- > kPanDataEnd;) {
        if (std::find(bad.begin(), bad.end(), block) == bad.end()) {
            goodReserve.push_back(block);
        }
    }
    const auto at = std::find(dataBad.begin(), dataBad.end(), logical);
    return at == dataBad.end() ? logical : goodReserve.at(static_cast<std::size_t>(at - dataBad.begin()));
}

struct GeometryCase {
    const char* name;
    u32 scheme;
    DeviceShape shape;
    u32 deviceBlocks;
    std::vector<std::string> options;
    BadBlocks bad;
    u32 blocks;  // logical blocks programmed and read, from 0
    bool pan;    // the PAN boot-area layout, else the skip layout
    // (socket, logical block, device block) worked out by hand, against the layout functions.
    std::vector<std::tuple<u32, u32, u32>> spotChecks;
};

class SkipGeometryJob : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(SkipGeometryJob, LaysTheImageOntoEachSocketsGoodBlocks)
{
    const GeometryCase& c = GetParam();
    SchemeJob job;
    job.scheme = c.scheme;
    job.shape = c.shape;
    job.deviceBlocks = c.deviceBlocks;
    job.options = c.options;
    job.bad = c.bad;
    // The blank check of the PAN devices' 256 large blocks would double the job's time; their
    // erase is checked by the devices holding nothing but the image.
    job.ops = c.pan ? std::vector<JobOp>{JobOp::Erase, JobOp::Program, JobOp::Verify, JobOp::Read} : kWholeJob;
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    for (const char* op : {"powerup", "erase", "blank", "program", "verify", "read", "powerdown"}) {
        EXPECT_TRUE(run.FailedSockets(op).empty()) << op << "\n" << run.out;
    }
    std::vector<u32> logicals(c.blocks);
    std::iota(logicals.begin(), logicals.end(), 0u);
    Expectation e = SkipExpectation(job, logicals, c.blocks);
    if (c.pan) {
        e.physical = [job](u32 socket, u32 logical) { return PanPhysical(logical, job.BadOf(socket)); };
    }
    CheckDevices(job, run, e);
    CheckNothingElse(job, run, e);
    for (const auto& [socket, logical, physical] : c.spotChecks) {
        EXPECT_EQ(e.physical(socket, logical), physical) << "socket " << socket << " logical " << logical;
    }
}

using namespace device_shape;

// On 16 blocks with at most 4 bad, the skip schemes program 12 logical blocks.
const GeometryCase kCases[] = {
    // The required good area 2 to 5 is good; the bad blocks lie around it.
    {"RequiredGoodBlocks", 94, kX8Page2048, 16,
     {"Required good block area: Start block=2", "Required good block area: Number of blocks=4"},
     {{1, {1}}, {2, {6, 7}}, {3, {}}, {4, {9, 15}}}, 12, false, {{1, 1, 2}, {2, 6, 8}, {4, 11, 12}}},
    // Only the 8 blocks of the private area are programmed and read.
    {"PrivateArea", 107, kX8Page2048, 16, {"Blocks of Private Area=8"}, {{1, {3}}, {2, {1, 2}}, {3, {}}, {4, {5, 15}}},
     8, false, {{2, 1, 3}, {4, 7, 8}}},
    // The scheme's mark table tests spare byte 5, which the demo image's pages do not leave erased.
    {"Magellan", 150, kX8Page2048, 16, {"Check BB Marker In DataFile=0"},
     {{1, {3}}, {2, {1, 2}}, {3, {}}, {4, {5, 15}}}, 12, false, {{2, 1, 3}, {4, 11, 12}}},
    // The demo image's 64 blocks lie in the data part; socket 4's bad reserve block 255 sends its
    // data-part bad block to 254.
    {"PanNoMap", 127, kX8Page4096, kPanAreaBlocks, {}, {{1, {3}}, {2, {1, 2}}, {3, {}}, {4, {5, 255}}}, 64, true,
     {{2, 1, 255}, {2, 2, 254}, {4, 5, 254}}},
    // Socket 3 with as many bad blocks in the boot area as the option allows.
    {"PanNoMapConfig", 169, kX8Page4096, kPanAreaBlocks, {"# of Allowable Bad Blocks in Boot Area=3"},
     {{1, {3}}, {2, {1, 2}}, {3, {60, 61, 250}}, {4, {5, 255}}}, 64, true,
     {{3, 60, 255}, {3, 61, 254}, {4, 5, 254}, {3, 59, 59}}},
};

INSTANTIATE_TEST_SUITE_P(Schemes, SkipGeometryJob, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// "Skip_Inventec": the skip layout with blocks 0 to 9 good, and before the image the engine marks
// every page of each factory bad block the target's way: all 0xFF but spare bytes 5, 21, 37 and 53
// (0x00), on top of the factory marks.
TEST(InventecJob, SkipsTheBadBlocksAboveTheGuardedOnesAndMarksThemForTheTarget)
{
    SchemeJob job;
    job.scheme = 88;
    job.shape = kX8Page2048;
    job.deviceBlocks = 16;
    job.bad = {{1, {10}}, {2, {11, 12}}, {3, {}}, {4, {13, 15}}};
    job.ops = kWholeJob;
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    constexpr u32 kLogicals = 12;
    CheckLayoutJob(job, run, [&](u32 socket) {
        std::vector<u32> table(job.deviceBlocks, 0xFFFFFFFFu);
        std::set<u32> programmed;
        for (u32 logical = 0; logical < kLogicals; ++logical) {
            table[logical] = SkipTranslate(logical, job.BadOf(socket));
            programmed.insert(logical);
        }
        return PlacedByTable(table, programmed, job.deviceBlocks);
    });
    EXPECT_EQ(SkipTranslate(10, job.BadOf(1)), 11u);
    EXPECT_EQ(SkipTranslate(11, job.BadOf(2)), 13u);
    for (u32 socket = 1; socket <= 4; ++socket) {
        for (u32 block : job.BadOf(socket)) {
            for (u32 page = 0; page < kPages; ++page) {
                std::vector<u8> expected(kPageBytes, 0xFF);
                if (page < 2) {  // the factory marks: the whole spare area
                    std::fill(expected.begin() + kMainBytes, expected.end(), 0x00);
                }
                for (u32 at : {5u, 21u, 37u, 53u}) {
                    expected[kMainBytes + at] = 0x00;
                }
                ASSERT_EQ(DeviceBytes(run, socket, block, page), expected)
                    << "socket " << socket << " bad block " << block << " page " << page;
            }
        }
    }
}

} // namespace
