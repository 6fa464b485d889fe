// The whole jobs of the controller schemes that share one layout and differ in the code of their
// generated pages: the Monahans relocation table (one job, the table page's code given by the
// scheme) and the ICERA header copies (header copy, bitmap read-back and fresh-device jobs, the
// page code and the extra header field given by the scheme). Each socket's layout and pages are
// worked out from the formats' definitions (MonahansFormats.h, IceraFormats.h).
#pragma once

#include "SimProgrammer.h"
#include "support/IceraFormats.h"
#include "support/MonahansFormats.h"
#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace controller_job {

using namespace scheme_job;
namespace mon = monahans_format;
namespace icera = icera_format;

// Small devices: 16 blocks, of which the description allows 4 bad.
constexpr u32 kDeviceBlocks = 16;
constexpr u32 kLastPage = kPages - 1;
inline const std::vector<u8> kErased(kPageBytes, 0xFF);

inline std::set<u32> SetOf(const std::vector<u32>& blocks) { return {blocks.begin(), blocks.end()}; }

// Every logical block below `readBlocks`: a programmed one holds its pages at its physical
// block; any other reads what its translation points at, the pages of the programmed block
// there or erased pages.
using PageOfBlock = std::function<std::vector<u8>(u32 socket, u32 logical, u32 page)>;
inline Expectation Layout(u32 readBlocks, const std::set<u32>& programmed, std::function<u32(u32, u32)> physical,
                          PageOfBlock page)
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
inline void ExpectNothingElseWritten(const SchemeJob& job, const JobRun& run, const std::set<u32>& programmed,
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
    // A line the job prints (the engine's answer to the scheme's on-chip ECC state), or null.
    const char* printed = nullptr;
};

// The controller's 6-byte code of every sector at spare byte 40 + 6j.
inline void SixByte(std::vector<u8>& device, u32)
{
    for (u32 j = 0; j < 4; ++j) {
        const std::array<u8, 6> ecc = mon::SixByteCode(&device[512 * j]);
        std::copy(ecc.begin(), ecc.end(), device.begin() + kMainBytes + 40 + 6 * j);
    }
}

// Socket 4 has one bad block more than there are reserved blocks: it alone fails. Socket 3 has
// a bad block inside the reserved area. Every other socket holds the image with its bad blocks'
// image blocks on their replacements, and the last page of block 0 carries its table and code.
inline void CheckMonahansJob(const MonahansJob& m)
{
    SchemeJob job;
    job.scheme = m.scheme;
    job.busWidth = m.busWidth;
    job.options = m.options;
    job.bad = {{1, {3}}, {2, {}}, {3, {5, 14}}, {4, {1, 2, 9, 12}}};
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_FAIL) << run.out;
    EXPECT_TRUE(run.Printed("Found too many bad blocks: 4, on DUT4, max allowed is 3 \n")) << run.out;
    EXPECT_EQ(run.FailedSockets("powerup"), (std::set<u32>{4})) << run.out;
    if (m.printed != nullptr) {
        EXPECT_TRUE(run.Printed(m.printed)) << run.out;
    }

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

// ---- the ICERA header copies ----

// What the ICERA schemes do differently: the code of the header and bitmap pages (device
// order) and whether the header names the last block of boot copy 3.
struct IceraScheme {
    u32 id;
    void (*code)(std::vector<u8>& device);
    bool lastBootField;
};

// Two header copies, two boot copies of one block (2, 3), two spare boot blocks (4, 5);
// partition 0 from 6 with 2 data blocks absorbing 1, partition 1 from 9 to the last image block
// (11) absorbing 4; block 8 lies in no partition.
inline const std::vector<std::string> kIceraOptions = {
    "ICERA: Header Copies=2",          "ICERA: Boot Code Copies=2", "ICERA: Filesystem Start Block=6",
    "ICERA: Filesystem 1st Partition Blocks=2", "ICERA: Filesystem 2nd Partition Start Block=9",
};
constexpr u32 kHeaders = 2;
constexpr u32 kBootBlocks = 4;  // 2 copies of 1 block and 2 spare blocks
constexpr u32 kFSStart = 6;
constexpr u32 kPart1Start = 9;
constexpr u32 kIceraProg = 12;
inline const std::set<u32> kIceraProgrammed = {0, 1, 2, 3, 6, 7, 9, 10, 11};

inline u32 IceraPhysical(const std::set<u32>& bad, u32 logical)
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

// The header copy pages of the 16-bit device with the scheme's code, in buffer order.
inline std::vector<u8> IceraPage(const IceraScheme& s, const std::vector<u8>& image, const std::set<u32>& bad,
                                 u32 logical, u32 page)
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
        const u32 lastBoot = icera::SkipFrom(kHeaders + kBootBlocks - 1, kHeaders, bad);
        device = icera::HeaderFields(mon::DeviceOrder(bytes, 2), kDeviceBlocks, logical, locations,
                                     s.lastBootField ? &lastBoot : nullptr);
    } else {
        device = icera::Bitmap(bad);
    }
    s.code(device);
    return mon::BufferOrder(device, 2);
}

// The job's expectation with each socket's bad blocks taken from `badOf`.
inline void CheckIceraDevices(const IceraScheme& s, const SchemeJob& job, const JobRun& run,
                              const std::function<std::set<u32>(u32)>& badOf, const std::set<u32>& failed)
{
    const std::vector<u8> image = ImageBytes(job);
    auto physical = [badOf](u32 socket, u32 logical) { return IceraPhysical(badOf(socket), logical); };
    auto page = [&s, &image, badOf](u32 socket, u32 logical, u32 p) { return IceraPage(s, image, badOf(socket), logical, p); };
    CheckDevices(job, run, Layout(kIceraProg, kIceraProgrammed, physical, page), failed);
    ExpectNothingElseWritten(job, run, kIceraProgrammed, physical, failed);
}

inline SchemeJob IceraJob(const IceraScheme& s)
{
    SchemeJob job;
    job.scheme = s.id;
    job.options = kIceraOptions;
    return job;
}

// Socket 1: a bad boot block (boot copy 1 moves to 4); socket 2: a bad block in partition 0 (its
// last block moves to 8); socket 3: two in partition 1; socket 4: a bad header copy block, which
// none may be: it alone fails. Answers the run for the caller's own hand-worked checks.
inline JobRun CheckIceraHeaderCopiesJob(const IceraScheme& s)
{
    SchemeJob job = IceraJob(s);
    job.bad = {{1, {3}}, {2, {7}}, {3, {10, 14}}, {4, {1}}};
    JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_FAIL) << run.out;
    EXPECT_TRUE(run.Printed("There are too many bad blocks(1) within header copy area on DUT4, only #0 BB allowed\n"))
        << run.out;
    EXPECT_EQ(run.FailedSockets("powerup"), (std::set<u32>{4})) << run.out;
    CheckIceraDevices(s, job, run, [&](u32 socket) { return SetOf(job.BadOf(socket)); }, {4});
    return run;
}

// Devices formatted before: with "bad block detection" on, the bad blocks come from the bitmap
// pages the devices carry (`tables`, each coded by `stored`, usually the scheme's own code),
// not from the factory marks.
inline JobRun IceraBitmapJob(const IceraScheme& s, const std::map<u32, std::set<u32>>& tables,
                             const std::function<void(u32 socket, u32 copy, std::vector<u8>& device)>& stored)
{
    SchemeJob job = IceraJob(s);
    job.options.push_back("bad block detection=2");
    job.setUp = [&](SimProgrammer& sim) {
        for (const auto& [socket, bad] : tables) {
            for (u32 copy = 0; copy < kHeaders; ++copy) {
                std::vector<u8> device = icera::Bitmap(bad);
                stored(socket, copy, device);
                const std::vector<u8> buffer = mon::BufferOrder(device, 2);
                std::vector<u16> words;
                for (std::size_t k = 0; k < buffer.size(); k += 2) {
                    words.push_back(static_cast<u16>(buffer[k] << 8 | buffer[k + 1]));
                }
                sim.Dut(static_cast<int>(DutOfSocket(socket))).Store().PageProgram(copy * kPages + 1, words.data());
            }
        }
    };
    return RunSchemeJob(job);
}

inline void CheckIceraBitmapReadBackJob(const IceraScheme& s)
{
    const std::map<u32, std::set<u32>> tables = {{1, {3}}, {2, {}}, {3, {7, 11}}, {4, {10, 13}}};
    SchemeJob job = IceraJob(s);
    const JobRun run = IceraBitmapJob(s, tables, [&s](u32, u32, std::vector<u8>& device) { s.code(device); });
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    EXPECT_FALSE(run.Printed("BB mark style As error met")) << run.out;
    CheckIceraDevices(s, job, run, [&](u32 socket) { return tables.at(socket); }, {});
}

// Fresh devices carry no bitmap pages: with "bad block detection" = 1 the table scan fails on
// every socket, and with no socket left the engine ends the power-up with its own error, as its
// scan does for any table scheme. Nothing is written.
inline void CheckIceraFreshDevicesJob(const IceraScheme& s)
{
    SchemeJob job = IceraJob(s);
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

} // namespace controller_job
