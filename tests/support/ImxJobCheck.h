// Whole-job helpers of the i.MX boot-block, SG table and pair-table schemes: an image file of
// random bytes with erased mark bytes, and the check of a job against each socket's block map and
// the pages each logical block holds.
#pragma once

#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace imx_job {

using Bytes = std::vector<u8>;
using scheme_job::kPages;

constexpr u32 kNoBlock = 0xFFFFFFFFu;

// An image file of `blocks` blocks: random bytes with erased spare bytes at the engine's
// bad-block mark positions (spare bytes 0 to 3 and `markByte`); removed when the test ends.
class RandomImageFile {
public:
    RandomImageFile(const std::string& name, const scheme_job::SchemeJob& job, u32 blocks, u32 markByte)
        : m_path(::testing::TempDir() + name + "_" + std::to_string(::getpid()) + ".bin")
    {
        const u32 pageBytes = job.PageBytes();
        const u32 mainBytes = job.Geometry().mainBytes;
        m_bytes.resize(static_cast<std::size_t>(blocks) * kPages * pageBytes);
        std::mt19937 rng(job.scheme);
        for (std::size_t k = 0; k < m_bytes.size(); ++k) {
            const u32 column = static_cast<u32>(k % pageBytes);
            const bool mark = column >= mainBytes && (column < mainBytes + 4 || column == mainBytes + markByte);
            m_bytes[k] = mark ? 0xFF : static_cast<u8>(rng());
        }
    }
    ~RandomImageFile() { std::remove(m_path.c_str()); }
    RandomImageFile(const RandomImageFile&) = delete;
    RandomImageFile& operator=(const RandomImageFile&) = delete;

    Bytes& Contents() { return m_bytes; }
    std::string Write() const
    {
        std::ofstream(m_path, std::ios::binary)
            .write(reinterpret_cast<const char*>(m_bytes.data()), static_cast<std::streamsize>(m_bytes.size()));
        return m_path;
    }

private:
    std::string m_path;
    Bytes m_bytes;
};

// A job against each socket's map (logical block to device block; kNoBlock or a block past the
// device: none): the job passed; every socket keeps its factory marks; the device blocks of the
// programmed logical blocks hold the pages `page` gives and no other block holds anything; a read
// of every logical block below `readBlocks` (0: all) returns what the device holds at its map
// entry (erased where none), and of the others erased pages.
inline void CheckMappedJob(const scheme_job::SchemeJob& job, const scheme_job::JobRun& run,
                           const std::set<u32>& programmed, const std::function<std::vector<u32>(u32 socket)>& mapOf,
                           const std::function<Bytes(u32 socket, u32 logical, u32 page)>& page,
                           u32 readBlocks = 0)
{
    using namespace scheme_job;
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(run.FailedSockets("program").empty()) << run.out;
    EXPECT_TRUE(run.FailedSockets("verify").empty()) << run.out;
    EXPECT_FALSE(run.Printed("Inconsistent Bad Block Info")) << run.out;
    const u32 pageBytes = job.PageBytes();
    const Bytes erased(pageBytes, 0xFF);
    for (u32 socket = 1; socket <= 4; ++socket) {
        SCOPED_TRACE("socket " + std::to_string(socket));
        const std::vector<u32> map = mapOf(socket);
        const std::vector<u32> bad = job.BadOf(socket);
        std::set<u32> held(bad.begin(), bad.end());
        for (u32 block : bad) {
            EXPECT_EQ(run.Device(socket).Word(block * kPages, job.Shape().mainWords), 0x0000) << "mark of " << block;
        }
        for (u32 logical : programmed) {
            const u32 physical = map[logical];
            if (physical >= job.deviceBlocks) {
                continue;
            }
            held.insert(physical);
            for (u32 p = 0; p < kPages; ++p) {
                ASSERT_EQ(DeviceBytes(run, socket, physical, p, pageBytes), page(socket, logical, p))
                    << "logical " << logical << " on " << physical << " page " << p;
            }
        }
        EXPECT_EQ(HeldBlocks(run.Device(socket)), held);
        ASSERT_EQ(run.outcome.readBack.count(socket), 1u);
        const Bytes& readBack = run.outcome.readBack.at(socket);
        for (u32 logical = 0; logical < job.deviceBlocks; ++logical) {
            const bool read = readBlocks == 0 || logical < readBlocks;
            const u32 physical = read ? map[logical] : kNoBlock;
            for (u32 p = 0; p < kPages; ++p) {
                const Bytes expected =
                    physical < job.deviceBlocks ? DeviceBytes(run, socket, physical, p, pageBytes) : erased;
                ASSERT_EQ(PageOf(readBack, pageBytes, logical, p), expected)
                    << "read-back of logical " << logical << " (device block " << physical << ") page " << p;
            }
        }
    }
}

} // namespace imx_job
