// Whole jobs of the replacement-table schemes: what one socket's device should hold (which
// physical block carries which pages), checked block by block against the device and, where the
// job read, against the read-back; and, for the fixed layouts whose table blocks lie far into the
// device, an image file of zeros whose blocks to program the test paints with pages of its own.
#pragma once

#include "SimProgrammer.h"
#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace replacement_job {

using namespace scheme_job;
using Bytes = std::vector<u8>;
using PageFn = std::function<Bytes(u32 page)>;

// One socket: its factory bad blocks, the pages of each physical block that holds any, and the
// physical block of each logical block a read returns (NO_BLOCK: read as erased).
struct SocketModel {
    std::set<u32> bad;
    std::map<u32, PageFn> held;
    std::function<u32(u32 logical)> physical;
};

// The device holds the held blocks and the factory marks of the bad ones, nothing else; each
// held page is as the model says; the read-back of logical blocks 0 to readBlocks - 1 is what
// their physical blocks hold (a bad block is left out), and erased past them.
inline void CheckSocket(const SchemeJob& job, const JobRun& run, u32 socket, const SocketModel& m, u32 readBlocks)
{
    SCOPED_TRACE("socket " + std::to_string(socket));
    const NandPageStore& cells = run.Device(socket);
    const u32 pageBytes = job.PageBytes();
    const u32 markColumn = job.busWidth == 16 ? job.Geometry().mainBytes / 2 : job.Geometry().mainBytes;
    std::set<u32> expected(m.bad.begin(), m.bad.end());
    for (const auto& held : m.held) {
        expected.insert(held.first);
    }
    EXPECT_EQ(HeldBlocks(cells), expected);
    for (u32 block : m.bad) {
        EXPECT_EQ(cells.Word(block * kPages, markColumn), 0x0000) << "factory mark of bad block " << block;
        EXPECT_EQ(cells.Word(block * kPages, 0), 0xFFFF) << "bad block " << block << " left alone";
    }
    for (const auto& [block, pages] : m.held) {
        for (u32 page = 0; page < kPages; ++page) {
            ASSERT_EQ(DeviceBytes(cells, block, page, job.busWidth, pageBytes), pages(page))
                << "physical " << block << " page " << page;
        }
    }
    if (readBlocks == 0) {
        return;
    }
    ASSERT_EQ(run.outcome.readBack.count(socket), 1u);
    const Bytes& readBack = run.outcome.readBack.at(socket);
    const Bytes erased(pageBytes, 0xFF);
    for (u32 logical = 0; logical < readBlocks; ++logical) {
        const u32 physical = m.physical(logical);
        if (m.bad.count(physical)) {
            continue;
        }
        const auto held = m.held.find(physical);
        for (u32 page = 0; page < kPages; ++page) {
            ASSERT_EQ(PageOf(readBack, pageBytes, logical, page), held != m.held.end() ? held->second(page) : erased)
                << "read-back of logical " << logical << " (physical " << physical << ") page " << page;
        }
    }
    const auto pastRead = readBack.begin() + static_cast<std::ptrdiff_t>(u64{readBlocks} * kPages * pageBytes);
    EXPECT_TRUE(std::all_of(pastRead, readBack.end(), [](u8 b) { return b == 0xFF; })) << "nothing read past the blocks";
}

// A page of its own for each image page the test programs: every byte from the page's place,
// the spare area's first 16 bytes (the factory mark words among them) erased.
inline Bytes PatternPage(u32 block, u32 page)
{
    Bytes bytes(kPageBytes);
    u32 state = (block * kPages + page) * 2246822519u + 374761393u;
    for (u32 i = 0; i < kPageBytes; ++i) {
        state = state * 1664525u + 1013904223u;
        const bool markWords = i >= kMainBytes && i < kMainBytes + 16;
        bytes[i] = markWords ? 0xFF : static_cast<u8>(state >> 24);
    }
    return bytes;
}

// An image file of `blocks` blocks of zeros (sparse on the disk), named by process and `tag` as
// other builds may run the test at the same time; removed with the object.
class ZeroImageFile {
public:
    ZeroImageFile(u32 blocks, const std::string& tag)
        : m_path(::testing::TempDir() + "replacement_image_" + std::to_string(::getpid()) + "_" + tag + ".bin")
    {
        std::ofstream(m_path, std::ios::binary | std::ios::trunc).close();
        std::filesystem::resize_file(m_path, static_cast<std::uintmax_t>(blocks) * kPages * kPageBytes);
    }
    ~ZeroImageFile() { std::filesystem::remove(m_path); }
    ZeroImageFile(const ZeroImageFile&) = delete;
    ZeroImageFile& operator=(const ZeroImageFile&) = delete;

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Paints PatternPage into the host's image for every page of `blocks`.
inline void PaintImage(SimProgrammer& sim, const std::set<u32>& blocks)
{
    std::vector<u8>& image = sim.host.ImageBytes();
    for (u32 block : blocks) {
        for (u32 page = 0; page < kPages; ++page) {
            const Bytes bytes = PatternPage(block, page);
            const u64 at = (u64{block} * kPages + page) * kPageBytes;
            std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
}

} // namespace replacement_job
