// Whole jobs (erase, program, verify, read on four sockets with different factory bad blocks)
// through the job runner for the controller schemes: the Monahans relocation tables with their
// codes ("Monahans BBM", "Monahans with BCH ECC", "Boot Rom") and the ICERA header copies
// ("BBM ICERA"), per socket byte for byte, and the image blocks on the blocks each scheme chooses.
#include "SimProgrammer.h"
#include "ecc/Monahans_BCH.h"
#include "support/IceraFormats.h"
#include "support/MonahansFormats.h"
#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

namespace {

using namespace scheme_job;
namespace mon = monahans_format;
namespace icera = icera_format;

// Small devices: 16 blocks, of which the description allows 4 bad.
constexpr u32 kDeviceBlocks = 16;
constexpr u32 kLastPage = kPages - 1;
const std::vector<u8> kErased(kPageBytes, 0xFF);

std::set<u32> SetOf(const std::vector<u32>& blocks) { return {blocks.begin(), blocks.end()}; }

// Every logical block below `readBlocks`: a programmed one holds its pages at its physical
// block; any other reads what its translation points at, the pages of the programmed block
// there or erased pages.
using PageOf = std::function<std::vector<u8>(u32 socket, u32 logical, u32 page)>;
Expectation Layout(u32 readBlocks, const std::set<u32>& programmed, std::function<u32(u32, u32)> physical, PageOf page)
{
    Expectation e;
    e.readBlocks = readBlocks;
    for (u32 logical = 0; logical < readBlocks; ++logical) {
        e.blocks.push_back(logical);
    }
    e.physical = physical;
    e.page = [=](u32 socket, u32 logical, u32 p) {
        for (u32 held : programmed) {
            if (held == logical || (!programmed.count(logical) && physical(socket, held) == physical(socket, logical))) {
                return page(socket, held, p);
            }
        }
        return kErased;
    };
    return e;
}

// Nothing but the programmed blocks' places and the factory marks holds a programmed cell.
void ExpectNothingElseWritten(const SchemeJob& job, const JobRun& run, const std::set<u32>& programmed,
                              const std::function<u32(u32, u32)>& physical, const std::set<u32>& failed = {})
{
    for (u32 socket = 1; socket <= 4; ++socket) {
        std::set<u32> expected = SetOf(job.BadOf(socket));
        if (!failed.count(socket)) {
            for (u32 logical : programmed) {
                expected.insert(physical(socket, logical));
            }
        }
        EXPECT_EQ(HeldBlocks(run.Device(socket)), expected) << "socket " << socket;
    }
}

// ---- the Monahans relocation table ----

struct MonahansJob {
    const char* name;
    u32 scheme;
    std::vector<std::string> options;
    mon::Reserve reserve;
    u32 busWidth;
    // Writes the table page's code into a device-order page.
    void (*code)(std::vector<u8>& device, u32 busWidth);
};

// The controller's 6-byte code of every sector at spare byte 40 + 6j.
void SixByte(std::vector<u8>& device, u32)
{
    for (u32 j = 0; j < 4; ++j) {
        const std::array<u8, 6> ecc = mon::SixByteCode(&device[512 * j]);
        std::copy(ecc.begin(), ecc.end(), device.begin() + kMainBytes + 40 + 6 * j);
    }
}
// The boot ROM's code, parity byte 29 - m at device spare byte 32 + m, over the page as the
// target reads it ("Monahans with BCH ECC") or as the buffer holds it ("Boot Rom").
void BchPlace(std::vector<u8>& device, const std::vector<u8>& message)
{
    u8 parity[30];
    CalBootRomEccBitSerial(message.data(), parity);
    for (u32 m = 0; m < 30; ++m) {
        device[kMainBytes + 32 + m] = parity[29 - m];
    }
}
void BchOverDevice(std::vector<u8>& device, u32) { BchPlace(device, device); }
void BchOverBuffer(std::vector<u8>& device, u32 busWidth) { BchPlace(device, mon::BufferOrder(device, busWidth / 8)); }

class MonahansJobTest : public ::testing::TestWithParam<MonahansJob> {};

TEST_P(MonahansJobTest, TablePageOnEverySocketAndBadBlocksRelocated)
{
    const MonahansJob& m = GetParam();
    SchemeJob job;
    job.scheme = m.scheme;
    job.busWidth = m.busWidth;
    job.options = m.options;
    // Socket 4 has one bad block more than there are reserved blocks: it alone fails. Socket 3
    // has a bad block inside the reserved area.
    job.bad = {{1, {3}}, {2, {}}, {3, {5, 14}}, {4, {1, 2, 9, 12}}};
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_FAIL) << run.out;
    EXPECT_TRUE(run.Printed("Found too many bad blocks: 4, on DUT4, max allowed is 3 \n")) << run.out;
    EXPECT_EQ(run.FailedSockets("powerup"), (std::set<u32>{4})) << run.out;

    const u32 programmedBlocks = kDeviceBlocks - m.reserve.reserved;
    std::set<u32> programmed;
    for (u32 logical = 0; logical < programmedBlocks; ++logical) {
        programmed.insert(logical);
    }
    auto physical = [&](u32 socket, u32 logical) {
        const std::set<u32> bad = SetOf(job.BadOf(socket));
        const std::vector<u32> replacements = m.reserve.Replacements(bad);
        const auto it = bad.find(logical);
        return it == bad.end() ? logical : replacements[static_cast<std::size_t>(std::distance(bad.begin(), it))];
    };
    const std::vector<u8> image = ImageBytes(job);
    const u32 wordSize = m.busWidth / 8;
    auto page = [&](u32 socket, u32 logical, u32 p) {
        std::vector<u8> bytes = scheme_job::PageOf(image, kPageBytes, logical, p);
        if (logical != 0 || p != kLastPage) {
            return bytes;
        }
        std::vector<u8> device = mon::TablePageDevice(mon::DeviceOrder(bytes, wordSize), m.reserve, SetOf(job.BadOf(socket)));
        m.code(device, m.busWidth);
        return mon::BufferOrder(device, wordSize);
    };
    const Expectation e = Layout(programmedBlocks, programmed, physical, page);
    CheckDevices(job, run, e, {4});
    ExpectNothingElseWritten(job, run, programmed, physical, {4});
}

const MonahansJob kMonahansJobs[] = {
    // Downward from the top: socket 1's block 3 on 15; socket 3's 5 on 15, its 14 skipped.
    {"Monahans", 108, {"MON: Number of Reserved blocks=3", "Spare area=1"}, {3, 16, true}, 16, SixByte},
    {"MonahansBch", 248, {"MON: Number of Reserved blocks=3", "Spare area=1"}, {3, 16, true}, 16, BchOverDevice},
    {"MonahansBch8bit", 248, {"MON: Number of Reserved blocks=3", "Spare area=1"}, {3, 16, true}, 8, BchOverDevice},
    // Upward from the area's start (13): socket 3's 5 on 13 and its 14 on 15.
    {"BootRomUpward", 225, {"RBA area: Number of blocks=3", "Reserved block direction=0"}, {3, 16, false}, 16,
     BchOverBuffer},
};

INSTANTIATE_TEST_SUITE_P(Schemes, MonahansJobTest, ::testing::ValuesIn(kMonahansJobs),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the ICERA header copies ----

// Two header copies, two boot copies of one block (2, 3), two spare boot blocks (4, 5);
// partition 0 from 6 with 2 data blocks absorbing 1, partition 1 from 9 to the last image block
// (11) absorbing 4; block 8 lies in no partition.
const std::vector<std::string> kIceraOptions = {
    "ICERA: Header Copies=2",          "ICERA: Boot Code Copies=2", "ICERA: Filesystem Start Block=6",
    "ICERA: Filesystem 1st Partition Blocks=2", "ICERA: Filesystem 2nd Partition Start Block=9",
};
constexpr u32 kHeaders = 2;
constexpr u32 kFSStart = 6;
constexpr u32 kPart1Start = 9;
constexpr u32 kIceraProg = 12;
const std::set<u32> kIceraProgrammed = {0, 1, 2, 3, 6, 7, 9, 10, 11};

u32 IceraPhysical(const std::set<u32>& bad, u32 logical)
{
    if (logical < kHeaders) {
        return logical;
    }
    if (logical < kFSStart) {
        return icera::SkipFrom(logical, kHeaders, bad);
    }
    if (logical == 6 || logical == 7) {
        return icera::SkipFrom(logical, kFSStart, bad);
    }
    return icera::SkipFrom(logical, logical >= kPart1Start ? kPart1Start : kFSStart, bad);
}

// The header copy pages of the 16-bit device with the 16-bit chunk code, in buffer order.
std::vector<u8> IceraPage(const std::vector<u8>& image, const std::set<u32>& bad, u32 logical, u32 page)
{
    std::vector<u8> bytes = scheme_job::PageOf(image, kPageBytes, logical, page);
    if (logical >= kHeaders || page > 1) {
        return bytes;
    }
    std::vector<u8> device;
    if (page == 0) {
        std::array<u32, 4> locations{};
        for (u32 k = 0; k < 4; ++k) {
            locations[k] = icera::SkipFrom(kHeaders + k, kHeaders, bad);
        }
        device = icera::HeaderFields(mon::DeviceOrder(bytes, 2), kDeviceBlocks, logical, locations, nullptr);
    } else {
        device = icera::Bitmap(bad);
    }
    icera::PageCode16(device);
    return mon::BufferOrder(device, 2);
}

// The job's expectation with each socket's bad blocks taken from `badOf`.
void CheckIceraDevices(const SchemeJob& job, const JobRun& run, const std::function<std::set<u32>(u32)>& badOf,
                       const std::set<u32>& failed)
{
    const std::vector<u8> image = ImageBytes(job);
    auto physical = [badOf](u32 socket, u32 logical) { return IceraPhysical(badOf(socket), logical); };
    auto page = [&image, badOf](u32 socket, u32 logical, u32 p) { return IceraPage(image, badOf(socket), logical, p); };
    CheckDevices(job, run, Layout(kIceraProg, kIceraProgrammed, physical, page), failed);
    ExpectNothingElseWritten(job, run, kIceraProgrammed, physical, failed);
}

TEST(IceraJob, HeaderCopiesBootCopiesAndPartitionsPerSocket)
{
    SchemeJob job;
    job.scheme = 152;
    job.options = kIceraOptions;
    // Socket 1: a bad boot block (boot copy 1 moves to 4); socket 2: a bad block in partition 0
    // (its last block moves to 8); socket 3: two in partition 1; socket 4: a bad header copy
    // block, which none may be: it alone fails.
    job.bad = {{1, {3}}, {2, {7}}, {3, {10, 14}}, {4, {1}}};
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_FAIL) << run.out;
    EXPECT_TRUE(run.Printed("There are too many bad blocks(1) within header copy area on DUT4, only #0 BB allowed\n"))
        << run.out;
    EXPECT_EQ(run.FailedSockets("powerup"), (std::set<u32>{4})) << run.out;
    CheckIceraDevices(job, run, [&](u32 socket) { return SetOf(job.BadOf(socket)); }, {4});
    // Bytes 16-39 of socket 1's second header copy: the device's size (16 blocks), copy number 1,
    // and the boot copies at 2, 4, 5 and 6 (block 3 is bad).
    const std::vector<u8> header = mon::DeviceOrder(DeviceBytes(run, 1, 1, 0), 2);
    EXPECT_EQ(std::vector<u8>(header.begin() + 16, header.begin() + 40),
              (std::vector<u8>{16, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0}));
}

// Devices formatted before: with "bad block detection" on, the bad blocks come from the bitmap
// pages the devices carry, not from the factory marks.
TEST(IceraJob, BitmapPagesReadBackGiveTheBadBlocks)
{
    SchemeJob job;
    job.scheme = 152;
    job.options = kIceraOptions;
    job.options.push_back("bad block detection=2");
    const std::map<u32, std::set<u32>> tables = {{1, {3}}, {2, {}}, {3, {7, 11}}, {4, {10, 13}}};
    job.setUp = [&](SimProgrammer& sim) {
        for (const auto& [socket, bad] : tables) {
            std::vector<u8> device = icera::Bitmap(bad);
            icera::PageCode16(device);
            const std::vector<u8> buffer = mon::BufferOrder(device, 2);
            std::vector<u16> words;
            for (std::size_t k = 0; k < buffer.size(); k += 2) {
                words.push_back(static_cast<u16>(buffer[k] << 8 | buffer[k + 1]));
            }
            for (u32 copy = 0; copy < kHeaders; ++copy) {
                sim.Dut(static_cast<int>(DutOfSocket(socket))).Store().PageProgram(copy * kPages + 1, words.data());
            }
        }
    };
    const JobRun run = RunSchemeJob(job);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    EXPECT_FALSE(run.Printed("BB mark style As error met")) << run.out;
    CheckIceraDevices(job, run, [&](u32 socket) { return tables.at(socket); }, {});
}

// Fresh devices carry no bitmap pages: with "bad block detection" = 1 the table scan fails on
// every socket, and with no socket left the engine ends the power-up with its own error, as its
// scan does for any table scheme. Nothing is written.
TEST(IceraJob, FreshDevicesFailTheTableScanWithDetectionOne)
{
    SchemeJob job;
    job.scheme = 152;
    job.options = kIceraOptions;
    job.options.push_back("bad block detection=1");
    job.bad = {{1, {}}, {2, {5}}, {3, {}}, {4, {9}}};
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_MODULE_ERROR) << run.out;
    EXPECT_TRUE(run.Printed("BB_TableAnalyzeResult ECC mismatch!")) << run.out;
    EXPECT_TRUE(run.Printed("BB mark style As error met")) << run.out;
    EXPECT_TRUE(run.Printed("Unknown error calling BadBlockMemUpdate")) << run.out;
    for (u32 socket = 1; socket <= 4; ++socket) {
        EXPECT_EQ(HeldBlocks(run.Device(socket)), SetOf(job.BadOf(socket))) << socket;
    }
}

} // namespace
