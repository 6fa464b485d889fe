// Whole jobs (erase, program, verify, read) through the job runner for the schemes that write
// pages of their own: per socket, the tables and generated pages sit where the scheme puts them
// with the bytes their formats define, the image blocks land on the blocks the scheme chooses,
// and the read-back is what the scheme says a read returns.
#include "JobImage.h"
#include "JobRunner.h"
#include "SimProgrammer.h"
#include "support/SchemeFormats.h"
#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <sstream>

namespace {

using namespace scheme_format;
using namespace scheme_job;

// Small devices: 16 blocks, of which the description allows 4 bad (a quarter).
constexpr u32 kDeviceBlocks = 16;
constexpr u32 kBadMax = kDeviceBlocks / 4;
// Device blocks a socket with the most bad blocks allowed still holds.
constexpr u32 kCapacity = kDeviceBlocks - kBadMax;
const std::vector<u8> kErasedPage(kPageBytes, 0xFF);

using Bad = BadBlocks;

LoadedImage TheImage()
{
    ImageGeometry geometry;
    geometry.deviceBlocks = kDeviceBlocks;
    return DemoImage(geometry, 64);
}

std::vector<u8> PageOf(const std::vector<u8>& bytes, u32 block, u32 page) { return scheme_job::PageOf(bytes, kPageBytes, block, page); }

// The "Skip Bad Blocks" layout, with the scheme's own pages where `generated` answers one and
// the image's pages elsewhere.
using GeneratedPage = std::function<std::optional<std::vector<u8>>(u32 socket, u32 logical, u32 page)>;
Expectation SkipLayout(const SchemeJob& job, const LoadedImage& image, std::vector<u32> blocks, GeneratedPage generated)
{
    Expectation e;
    e.readBlocks = kCapacity;
    e.blocks = std::move(blocks);
    e.physical = [&job](u32 socket, u32 logical) { return SkipTranslate(logical, job.BadOf(socket)); };
    e.page = [&image, generated](u32 socket, u32 logical, u32 page) {
        return generated(socket, logical, page).value_or(PageOf(image.bytes, logical, page));
    };
    return e;
}

std::string TooManyText(u32 socket) { return "To many bad blocks on Skt" + std::to_string(socket) + ", need:5 blocks"; }

// The socket with the most bad blocks allowed is failed with the too-many-bad-blocks report,
// and it alone.
void ExpectFailedAloneForTooManyBadBlocks(const JobRun& run, u32 failed)
{
    EXPECT_EQ(run.status, JOB_EXIT_FAIL) << run.out;
    for (u32 socket = 1; socket <= 4; ++socket) {
        EXPECT_EQ(run.out.find(TooManyText(socket)) != std::string::npos, socket == failed) << socket << "\n" << run.out;
    }
}

// ---- "Techsonic Mode4 style" and "Techsonic Mode5 style" ----

struct ModeCase {
    u32 scheme;
    const char* signature;
    int countBytes;
};

class TechsonicJob : public ::testing::TestWithParam<ModeCase> {};

TEST_P(TechsonicJob, TableBlockFirstImageBehindAndTheFullSocketFailedAlone)
{
    const ModeCase& mode = GetParam();
    SchemeJob job;
    job.scheme = mode.scheme;
    // Socket 3 has exactly the most bad blocks allowed: its last image block has no room.
    job.bad = {{1, {2, 9}}, {2, {1, 3, 15}}, {3, {2, 5, 7, 11}}, {4, {}}};
    // Image blocks 0, 1 and the last (11); the table block (logical 12) is left on in the map
    // for Mode4, switched off for Mode5, which switches it on itself.
    job.programmed = {0, 1, 11};
    if (mode.scheme == 53) {
        job.programmed->insert(kCapacity);
    }
    const JobRun run = RunSchemeJob(job);
    ExpectFailedAloneForTooManyBadBlocks(run, 3);
    const LoadedImage image = TheImage();
    Expectation e;
    e.readBlocks = kCapacity;
    e.blocks = {0, 1, 11, kCapacity};
    e.physical = [&](u32 socket, u32 logical) {
        const std::vector<u32> bad = job.BadOf(socket);
        const std::vector<u32> good = GoodBlocks(kCapacity + 1, {bad.begin(), bad.end()});
        return logical == kCapacity ? good[0] : good[logical + 1];
    };
    e.page = [&](u32 socket, u32 logical, u32 page) {
        return logical == kCapacity ? TechsonicTablePage(mode.signature, mode.countBytes, kPageBytes, job.BadOf(socket))
                                    : PageOf(image.bytes, logical, page);
    };
    CheckDevices(job, run, e, {3});
    // The worked example of the count field: socket 2's table page bytes 16 on.
    const std::vector<u8> table = DeviceBytes(run.outcome.devices.at(2), 0, 0, 16);
    const std::vector<u8> mode4 = {0x04, 0x00, 0x00, 0x01, 0x00, 0x03, 0x00, 0x0F, 0x00, 0xFF};
    const std::vector<u8> mode5 = {0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x03, 0x00, 0x0F, 0x00, 0xFF};
    const std::vector<u8>& example = mode.scheme == 53 ? mode4 : mode5;
    EXPECT_EQ(std::vector<u8>(table.begin() + 16, table.begin() + 16 + static_cast<std::ptrdiff_t>(example.size())),
              example);
}

INSTANTIATE_TEST_SUITE_P(Modes, TechsonicJob,
                         ::testing::Values(ModeCase{53, "NAND128MMODE4", 1}, ModeCase{72, "NAND002GMODE5", 2}),
                         [](const auto& info) { return info.param.scheme == 53 ? "Mode4" : "Mode5"; });

// ---- "Skip PalmOne" ----

TEST(PalmOneJob, TablePageReplacesPage15OfImageBlock0)
{
    SchemeJob job;
    job.scheme = 39;
    job.bad = {{1, {3}}, {2, {1, 2, 9}}, {3, {}}, {4, {4, 5, 6}}};
    job.programmed = {0, 1, 5};
    // A scheme without an erase of its own: the erase covers the whole device (block 13 of
    // socket 4 is no block of the image).
    const u32 dut4 = DutOfSocket(4);
    job.setUp = [&](SimProgrammer& sim) { sim.Dut(static_cast<int>(dut4)).Store().WordProgram(13 * kPages + 3, 7, 0x5678); };
    const JobRun run = RunSchemeJob(job);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    const LoadedImage image = TheImage();
    // The x16 device's main area is 1024 words: the CRC of bytes 0-1023 sits at byte 1024.
    const Expectation e = SkipLayout(job, image, {0, 1, 5}, [&](u32 socket, u32 logical, u32 page) {
        return logical == 0 && page == 15 ? std::optional(PalmOneTablePage(kPageBytes, 1024, 1024, job.BadOf(socket)))
                                          : std::nullopt;
    });
    CheckDevices(job, run, e);
    EXPECT_EQ(run.outcome.devices.at(4).Word(13 * kPages + 3, 7), 0xFFFF);
}

// ---- "Skip HCC EFFS", on the sequencer ----

TEST(HccEffsJob, ListPageOnTheLastPageOfImageBlock0OnTheSequencer)
{
    SchemeJob job;
    job.scheme = 166;
    job.fpga = FpgaBuild::Accelerated;
    job.bad = {{1, {}}, {2, {1, 14}}, {3, {2, 3, 4, 5}}, {4, {8}}};
    job.programmed = {0, 2, 11};
    const JobRun run = RunSchemeJob(job);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    const LoadedImage image = TheImage();
    const Expectation e = SkipLayout(job, image, {0, 2, 11}, [&](u32 socket, u32 logical, u32 page) {
        return logical == 0 && page == kPages - 1 ? std::optional(EffsListPage(kPageBytes, job.BadOf(socket)))
                                                  : std::nullopt;
    });
    CheckDevices(job, run, e);
}

// ---- "Skip BBT" ----

TEST(SkipBbtJob, TranslationTableInBlock0AndTheEndBlockOptionHonoured)
{
    SchemeJob job;
    job.scheme = 247;
    job.bad = {{1, {1, 2}}, {2, {}}, {3, {6, 10, 12, 13}}, {4, {15}}};
    // Block 0 is switched off here: the scheme switches it on. Block 10 lies at the end block:
    // the scheme switches it off.
    job.programmed = {3, 9, 10};
    job.options = {"Special partition end block=10"};
    const JobRun run = RunSchemeJob(job);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    const LoadedImage image = TheImage();
    const Expectation e = SkipLayout(job, image, {0, 3, 9}, [&](u32 socket, u32 logical, u32 page) {
        const std::vector<u32> bad = job.BadOf(socket);
        return logical == 0 ? std::optional(BbtTablePage(kPageBytes, kMainBytes, kCapacity, page, {bad.begin(), bad.end()}))
                            : std::nullopt;
    });
    CheckDevices(job, run, e);
    // Socket 3's table page: logical blocks 0-7 on 0-5, 7 and 8; its last 4 entries left out.
    const std::vector<u8> table = DeviceBytes(run.outcome.devices.at(3), 0, 0, 16);
    const std::vector<u8> entries = {0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 7, 0, 8, 0xFF, 0xFF};
    EXPECT_EQ(std::vector<u8>(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(entries.size())), entries);
    // Logical block 10 on socket 2 (physical 10) was erased and never programmed.
    EXPECT_EQ(DeviceBytes(run.outcome.devices.at(2), 10, 0, 16), kErasedPage);
}

// ---- "MTK Android Nand Writer 6516", on the sequencer ----

TEST(Mtk6516Job, RemarkBlockOnTheLastBlockErasedThroughTheSchemeAndTheFullSocketFailedAlone)
{
    constexpr u32 kRemark = kCapacity;  // logical
    constexpr u32 kPosition = 3;
    SchemeJob job;
    job.scheme = 238;
    job.fpga = FpgaBuild::Accelerated;
    // Socket 1 has exactly the most bad blocks allowed: its last image block would meet the
    // re-mark block.
    job.bad = {{1, {1, 4, 8, 12}}, {2, {}}, {3, {2, 7}}, {4, {9}}};
    job.programmed = {0, 11};
    // The mark position is the engine's factory mark column too: the factory marks sit there as
    // well. The re-mark block's marker pages carry a bad-block mark on purpose, which the data
    // file check would refuse.
    job.options = {"BB: mark position=" + std::to_string(kPosition), "Check BB Marker In DataFile=0"};
    // On socket 2 (no bad blocks): block 5 is inside the scheme's blocks, block 13 outside them.
    const u32 dut2 = DutOfSocket(2);
    job.setUp = [&](SimProgrammer& sim) {
        for (const auto& [socket, blocks] : job.bad) {
            for (u32 block : blocks) {
                sim.Dut(static_cast<int>(DutOfSocket(socket))).Store().WordProgram(block * kPages, 1024 + kPosition, 0);
            }
        }
        sim.Dut(static_cast<int>(dut2)).Store().WordProgram(5 * kPages + 3, 7, 0x1234);
        sim.Dut(static_cast<int>(dut2)).Store().WordProgram(13 * kPages + 3, 7, 0x5678);
    };
    const JobRun run = RunSchemeJob(job);
    ExpectFailedAloneForTooManyBadBlocks(run, 1);
    const LoadedImage image = TheImage();
    Expectation e;
    e.readBlocks = kCapacity + 1;  // the re-mark block is read too
    e.blocks = {0, 11, kRemark};
    e.physical = [&](u32 socket, u32 logical) {
        return logical == kRemark ? kDeviceBlocks - 1 : SkipTranslate(logical, job.BadOf(socket));
    };
    e.page = [&](u32 socket, u32 logical, u32 page) {
        if (logical != kRemark) {
            return PageOf(image.bytes, logical, page);
        }
        if (page == kPages - 1) {
            return MtkListPage(kPageBytes, job.BadOf(socket));
        }
        if (page == 0 || page == 1 || page == kPages - 2 || page == kPages - 4) {
            return MtkMarkerPage(kPageBytes, kMainBytes, kPosition, true);
        }
        return kErasedPage;
    };
    CheckDevices(job, run, e, {1});
    // The erase went through the scheme's blocks: block 13 of socket 2 kept its word.
    const NandPageStore& cells = run.outcome.devices.at(2);
    EXPECT_EQ(cells.Word(5 * kPages + 3, 7), 0xFFFF);
    EXPECT_EQ(cells.Word(13 * kPages + 3, 7), 0x5678);
}

// ---- "Skip with DPS", on the 8-bit device ----

// The descriptor fields the test puts into page 0 of image blocks 8-11: a block number, a count
// to be replaced, and entries with an increasing run of three.
void DescriptorFieldsSet(std::vector<u8>& bytes, u32 block)
{
    u8* page = bytes.data() + static_cast<std::size_t>(block) * kPages * kPageBytes;
    PutLE32(page + 52, 5);
    PutLE32(page + 68, 0xDEADBEEF);
    const u32 entries[16] = {3, 7, 9, 2, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 14};
    for (u32 j = 0; j < 16; ++j) {
        PutLE32(page + DpsEntryAt(j), entries[j]);
    }
}

TEST(SkipDpsJob, DescriptorBlocksOnTheHighestGoodBlocksPatchedPerSocket)
{
    constexpr u32 kDescriptors = kCapacity - 4;  // logical 8-11
    SchemeJob job;
    job.scheme = 84;
    job.busWidth = 8;
    job.bad = {{1, {}}, {2, {2, 15}}, {3, {1, 3, 13, 14}}, {4, {6, 9}}};
    job.programmed = {0, 3, 8, 9, 10, 11};
    // The scheme's mark: spare bytes 0 and 53 both marked.
    job.setUp = [&](SimProgrammer& sim) {
        for (const auto& [socket, blocks] : job.bad) {
            for (u32 block : blocks) {
                sim.Dut(static_cast<int>(DutOfSocket(socket))).Store().WordProgram(block * kPages, kMainBytes + 53, 0);
            }
        }
        for (u32 block = kDescriptors; block < kCapacity; ++block) {
            DescriptorFieldsSet(sim.host.ImageBytes(), block);
        }
    };
    const JobRun run = RunSchemeJob(job);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    LoadedImage image = TheImage();
    for (u32 block = kDescriptors; block < kCapacity; ++block) {
        DescriptorFieldsSet(image.bytes, block);
    }
    Expectation e;
    e.readBlocks = kDescriptors;  // the descriptor blocks are never read
    e.blocks = {0, 3, 8, 9, 10, 11};
    e.physical = [&](u32 socket, u32 logical) {
        const std::vector<u32> bad = job.BadOf(socket);
        if (logical < kDescriptors) {
            return SkipTranslate(logical, bad);
        }
        // The (k+1)-th good block from the device's end.
        u32 k = kCapacity - 1 - logical;
        u32 block = kDeviceBlocks;
        while (true) {
            --block;
            if (std::find(bad.begin(), bad.end(), block) == bad.end() && k-- == 0) {
                return block;
            }
        }
    };
    e.page = [&](u32 socket, u32 logical, u32 page) {
        const std::vector<u8> imagePage = PageOf(image.bytes, logical, page);
        return logical >= kDescriptors && page == 0 ? DpsDescriptor(imagePage, job.BadOf(socket), 3) : imagePage;
    };
    CheckDevices(job, run, e);
    // Socket 3's descriptor of logical block 11 (on block 15): block number 5 moved past 1 and
    // 3 to 7, count 4, entries 3, 7, 9 to 5, 9, 11, entry 3 (2) kept, entry 15 (14) down past 14
    // and 13 to 12.
    const std::vector<u8> descriptor = DeviceBytes(run.outcome.devices.at(3), 15, 0, 8);
    EXPECT_EQ(GetLE32(descriptor, 52), 7u);
    EXPECT_EQ(GetLE32(descriptor, 68), 4u);
    EXPECT_EQ(GetLE32(descriptor, 104), 5u);
    EXPECT_EQ(GetLE32(descriptor, 152), 9u);
    EXPECT_EQ(GetLE32(descriptor, 200), 11u);
    EXPECT_EQ(GetLE32(descriptor, 248), 2u);
    EXPECT_EQ(GetLE32(descriptor, 840), 12u);
}

} // namespace
