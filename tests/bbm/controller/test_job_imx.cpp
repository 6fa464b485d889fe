// Whole jobs (erase, program, verify, read on four sockets with different factory bad blocks)
// through the job runner: "Skip_MX31" on this module's device, with each socket's boot area on
// its four highest good blocks; "Skip_SG_BBT" on the x8 device of 2048 + 64-byte pages, with each
// socket's two table copies on its two highest good blocks; per socket which device block holds
// which image block, every generated page byte for byte against its format, nothing else written,
// and the read-back. The schemes that refuse this device's pages touch nothing.
#include "support/ImxFormats.h"
#include "support/ImxJobCheck.h"
#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace scheme_job;
using namespace imx_format;
using imx_job::RandomImageFile;

// Small devices: 16 blocks, of which the description allows 4 bad.
constexpr u32 kBlocks = 16;
constexpr u32 kBadMax = 4;

std::set<u32> SetOf(const std::vector<u32>& blocks) { return {blocks.begin(), blocks.end()}; }

// Every programmed logical block of `blocks` at its device block with the pages `page` gives,
// nothing else written, and the read-back of every logical block (erased where a socket has no
// block or the block holds nothing).
void CheckJob(const SchemeJob& job, const JobRun& run, const std::set<u32>& blocks,
              const std::function<u32(u32 socket, u32 logical)>& physical,
              const std::function<Bytes(u32 socket, u32 logical, u32 page)>& page)
{
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(run.FailedSockets("program").empty()) << run.out;
    EXPECT_TRUE(run.FailedSockets("verify").empty()) << run.out;
    EXPECT_FALSE(run.Printed("Inconsistent Bad Block Info")) << run.out;
    Expectation e;
    e.readBlocks = kBlocks;
    e.blocks.assign(blocks.begin(), blocks.end());
    e.physical = physical;
    e.page = page;
    CheckDevices(job, run, e);
    CheckNothingElse(job, run, e);
}

// ---- "Skip_MX31" ----

// Per socket: no bad blocks; the top block bad (the boot area one block lower); one in the image
// and one among the boot blocks; the most it may have, with one in the reserve.
const BadBlocks kMx31Bad = {{1, {}}, {2, {15}}, {3, {3, 13}}, {4, {2, 5, 9, 14}}};

TEST(JobImx, Mx31BootAreaOnEachSocketsHighestGoodBlocks)
{
    SchemeJob job;
    job.scheme = 134;
    job.deviceBlocks = kBlocks;
    job.bad = kMx31Bad;
    RandomImageFile file("mx31_image", job, kBlocks, 0);
    // The descriptor in the first eight pages of block 12: image blocks 1 and 6, boot block 13, an
    // unused entry naming block 5.
    const u32 pageBytes = job.PageBytes();
    const u32 areaBytes = 8 * pageBytes;
    const std::size_t areaAt = std::size_t{12} * kPages * pageBytes;
    Bytes fill(file.Contents().begin() + static_cast<std::ptrdiff_t>(areaAt),
               file.Contents().begin() + static_cast<std::ptrdiff_t>(areaAt + areaBytes));
    const Bytes area = DpsArea(kMx31, areaBytes, {{1, 1}, {2, 6}, {3, 13}, {kUnused, 5}}, fill);
    std::copy(area.begin(), area.end(), file.Contents().begin() + static_cast<std::ptrdiff_t>(areaAt));
    job.imagePath = file.Write();
    const JobRun run = RunSchemeJob(job);

    const Bytes image = ImageBytes(job);
    std::set<u32> blocks;
    for (u32 logical = 0; logical < kBlocks; ++logical) {
        if (logical < kBlocks - kBadMax - 4 || logical >= kBlocks - 4) {
            blocks.insert(logical);
        }
    }
    auto badOf = [&job](u32 socket) { return SetOf(job.BadOf(socket)); };
    CheckJob(
        job, run, blocks, [&](u32 socket, u32 logical) { return BootMap(kBlocks, kBadMax, badOf(socket))[logical]; },
        [&](u32 socket, u32 logical, u32 page) {
            if (logical < kBlocks - 4 || page >= 8) {
                return PageOf(image, pageBytes, logical, page);
            }
            const Bytes patched = Mx31Area(area, kBlocks, kBadMax, badOf(socket));
            return Bytes(patched.begin() + page * pageBytes, patched.begin() + (page + 1) * pageBytes);
        });
    // Socket 2's top block is bad: logical 15 to 12 on blocks 14 to 11; socket 4's reserve has no
    // block that would land on its boot blocks.
    EXPECT_EQ(BootMap(kBlocks, kBadMax, badOf(2))[12], 11u);
    EXPECT_EQ(BootMap(kBlocks, kBadMax, badOf(4))[8], kNone);
    // Socket 3's copy names its own blocks: image block 6 on block 7, boot block 13 on block 12.
    const Bytes boot3 = DeviceBytes(run, 3, 15, 0);
    EXPECT_EQ(GetLE32(boot3, EntryAt(kMx31, 1) + 8), 7u);
    EXPECT_EQ(GetLE32(boot3, EntryAt(kMx31, 2) + 8), 12u);
    EXPECT_EQ(GetLE32(boot3, EntryAt(kMx31, 3) + 8), 5u);
    EXPECT_EQ(GetLE32(boot3, 68), 2u);
}

// ---- "Skip_SG_BBT" ----

// Per socket: none; the top block bad (BBT0 on 14, BBT1 on 13, block 15 marked 00); one in the
// image; one at the bottom and the lower table block's place.
const BadBlocks kSgBad = {{1, {}}, {2, {15}}, {3, {5}}, {4, {1, 14}}};

TEST(JobImx, SgTablesOnEachSocketsTwoHighestGoodBlocks)
{
    SchemeJob job;
    job.scheme = 227;
    job.busWidth = 8;
    job.deviceBlocks = kBlocks;
    job.bad = kSgBad;
    RandomImageFile file("sg_bbt_image", job, kBlocks, 48);
    job.imagePath = file.Write();
    const JobRun run = RunSchemeJob(job);

    const Bytes image = ImageBytes(job);
    const u32 pageBytes = job.PageBytes();
    std::set<u32> blocks;
    for (u32 logical = 0; logical < kBlocks - kBadMax; ++logical) {
        blocks.insert(logical);
    }
    blocks.insert({kBlocks - 2, kBlocks - 1});
    auto badOf = [&job](u32 socket) { return SetOf(job.BadOf(socket)); };
    auto physical = [&](u32 socket, u32 logical) {
        const auto tables = SgTableBlocks(kBlocks, badOf(socket));
        if (logical >= kBlocks - 2) {
            return tables[kBlocks - 1 - logical];
        }
        return GoodBlocksOf(kBlocks, badOf(socket))[logical];
    };
    CheckJob(job, run, blocks, physical, [&](u32 socket, u32 logical, u32 page) {
        if (logical < kBlocks - 2 || page >= 2) {
            return PageOf(image, pageBytes, logical, page);
        }
        return SgTablePages(2048, pageBytes, badOf(socket))[(kBlocks - 1 - logical) * 2 + page];
    });
    EXPECT_EQ(physical(2, 15), 14u);
    EXPECT_EQ(physical(4, 14), 13u);
    EXPECT_EQ(DeviceBytes(run, 2, 14, 1)[3], 0x3F);
    // The table blocks' code words: the bitmap of socket 4 without blocks 1 and 14.
    const Bytes bitmap4 = DeviceBytes(run, 4, 15, 1);
    EXPECT_EQ(bitmap4[0], 0xF3);
    EXPECT_EQ(bitmap4[3], 0xCF);
}

// ---- this module's device ----

// The SG schemes and the pair-skipping table scheme refuse the module's pages of 1024 words: the
// job stops at the module's error and no device is touched.
TEST(JobImx, SchemesRefusingThisDeviceTouchNothing)
{
    struct Case {
        u32 scheme;
        const char* file;
        const char* text;
    };
    for (const Case c : {Case{227, "BBMgr_Skip_SG_BBT.cpp", "Not supported NAND GEOMETRY "},
                         Case{244, "BBMgr_Skip_SG_BBT_MPF.cpp", "Not supported NAND GEOMETRY "},
                         Case{183, "BBMgr_Skip_Partition_Table.cpp",
                              "Table pages need a main area of 3292 bytes and 16 spare bytes per sector"}}) {
        SCOPED_TRACE(c.scheme);
        SchemeJob job;
        job.scheme = c.scheme;
        job.deviceBlocks = 8192;
        job.bad = {{1, {7}}, {3, {8000}}};
        const JobRun run = RunSchemeJob(job);
        EXPECT_EQ(run.status, JOB_EXIT_MODULE_ERROR) << run.out;
        EXPECT_TRUE(run.Printed(std::string("module error 553 at ..\\") + c.file)) << run.out;
        EXPECT_TRUE(run.Printed(std::string(": ") + c.text)) << run.out;
        for (u32 socket = 1; socket <= 4; ++socket) {
            EXPECT_EQ(HeldBlocks(run.Device(socket)), SetOf(job.BadOf(socket))) << "socket " << socket;
        }
    }
}

} // namespace
