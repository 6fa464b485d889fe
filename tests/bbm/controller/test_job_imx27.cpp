// A whole job (erase, program, verify, read on four sockets with different factory bad blocks)
// through the job runner for "Generic MPF IMX27 BBT", the second name of "Generic MPF NFC_IMX_ECC
// & BBT", and for that scheme itself: on the x8 device of 16 blocks, whose table fits the linear
// table, every socket passes. Per socket: which device block holds which image block, the table
// page byte for byte against its format, that nothing else holds data, and what a read returns.
#include "JobRunner.h"
#include "SimProgrammer.h"
#include "support/NfcBbtFormats.h"
#include "support/PartitionFormats.h"
#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace scheme_job;
namespace fmt = nfc_bbt_format;
namespace part = partition_format;
using Bytes = std::vector<u8>;

constexpr u32 kBlocks = 16;
constexpr u32 kTableBlock = 15;
// Partition 1 at blocks 0 to 9 with 8 of data, the table partition 10 to 15 with no room for a bad
// block: the table page in page 0 of logical block 15.
const part::Partitions kParts = {{0, 9, 8}, {10, 15, 6}};
const std::set<u32> kProgrammed = {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15};
// The bad blocks lie in partition 1, at most its two spare blocks a socket.
const BadBlocks kBad = {{1, {3}}, {2, {}}, {3, {8, 9}}, {4, {5, 6}}};
constexpr u8 kPlaceholder[] = {'B', 'b', 't', '0', 0x01, 0xFF};

void PlaceholderPut(Bytes& image)
{
    std::copy(std::begin(kPlaceholder), std::end(kPlaceholder),
              image.begin() + static_cast<std::ptrdiff_t>(kTableBlock * kPages * kPageBytes));
}

class Imx27Job : public ::testing::TestWithParam<u32> {};

// Partition 1 skips its bad blocks; the table partition, all good, holds its blocks on
// themselves with the table page at block 15; a read returns each logical block from its block
// (past the data of partition 1: what lies there).
TEST_P(Imx27Job, TableWrittenAndImageOnEachSocketsGoodBlocks)
{
    SchemeJob job;
    job.scheme = GetParam();
    job.busWidth = 8;
    job.deviceBlocks = kBlocks;
    job.imageBlocks = kBlocks;
    job.bad = kBad;
    job.options = part::OptionLines(kParts);
    job.options.push_back("bad block detection=2");
    job.setUp = [](SimProgrammer& sim) { PlaceholderPut(sim.host.ImageBytes()); };
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    for (const char* op : {"powerup", "erase", "program", "verify", "read", "powerdown"}) {
        EXPECT_TRUE(run.FailedSockets(op).empty()) << op << "\n" << run.out;
    }
    EXPECT_TRUE(run.Printed("GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # 15 ")) << run.out;

    Bytes image = ImageBytes(job);
    PlaceholderPut(image);
    Expectation e;
    e.readBlocks = kBlocks;
    e.blocks.assign(kProgrammed.begin(), kProgrammed.end());
    e.physical = [job](u32 socket, u32 logical) { return logical < 10 ? SkipTranslate(logical, job.BadOf(socket)) : logical; };
    e.page = [job, image](u32 socket, u32 logical, u32 page) {
        const Bytes bytes = PageOf(image, kPageBytes, logical, page);
        const std::vector<u32> bad = job.BadOf(socket);
        return logical == kTableBlock && page == 0 ? fmt::ImxEccTablePage(bytes, 2048, 1, {bad.begin(), bad.end()}) : bytes;
    };
    e.readBack = [&](u32 socket, u32 logical, u32 page) {
        return kProgrammed.count(logical) ? e.page(socket, logical, page)
                                          : DeviceBytes(run, socket, e.physical(socket, logical), page, kPageBytes);
    };
    CheckDevices(job, run, e);
    CheckNothingElse(job, run, e);
    // Socket 3's logical blocks 8 and 9 lie past its bad blocks 8 and 9: a read returns blocks 10
    // and 11 for them.
    EXPECT_EQ(e.physical(3, 7), 7u);
    EXPECT_EQ(e.physical(3, 8), 10u);
    EXPECT_EQ(e.physical(3, 9), 11u);
    EXPECT_EQ(e.physical(4, 7), 9u);
}

INSTANTIATE_TEST_SUITE_P(Names, Imx27Job, ::testing::Values(270u, 173u),
                         [](const auto& info) { return "Id" + std::to_string(info.param); });

} // namespace
