// Whole jobs (erase, program, verify, read) through the job runner for "Lexmark RBA style",
// "HUMAX UBI Style" and "Pantech Bad Block Management" on four sockets with different factory bad
// blocks: which physical blocks hold which image blocks, the generated pages with the bytes their
// formats define, and the read-back. Lexmark's table is then read back by a real power-up in the
// table style and lays the devices out again as before.
#include "JobImage.h"
#include "JobRunner.h"
#include "SimProgrammer.h"
#include "support/Rep2Formats.h"
#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace {

using namespace scheme_job;
using namespace rep2_format;

std::set<u32> SetOf(const std::vector<u32>& v) { return {v.begin(), v.end()}; }

// A job's image written to a file of the test's own, removed when the test ends.
class ImageFile {
public:
    explicit ImageFile(const Bytes& bytes)
        : m_path(::testing::TempDir() + "rep2_image_" + std::to_string(::getpid()) + ".bin")
    {
        std::ofstream(m_path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~ImageFile() { std::filesystem::remove(m_path); }
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// ---- "Lexmark RBA style" ----

constexpr u32 kLexmarkBlocks = 16;
constexpr u32 kLexmarkReserved = 6;
constexpr u32 kLexmarkProgCount = kLexmarkBlocks - kLexmarkReserved;

SchemeJob LexmarkJob()
{
    SchemeJob job;
    job.scheme = 222;
    job.deviceBlocks = kLexmarkBlocks;
    job.imageBlocks = kLexmarkBlocks;
    // Socket 1: two replacements; socket 3: a bad block of the reserved area that is its own
    // replacement; socket 4: block 1 goes to 15, which is bad, and on to 13.
    job.bad = {{1, {3, 9}}, {2, {}}, {3, {5, 14}}, {4, {1, 2, 15}}};
    // Page 0 of block 0 carries the check record's 0x00 in the spare word the engine reads for
    // factory marks: the data-file check is switched off.
    job.options = {"Lex: Manufactory ID=44", "Lex: Device ID=179", "Lex: Number of Reserved blocks=6",
                   "Check BB Marker In DataFile=0"};
    return job;
}

Expectation LexmarkExpectation(const SchemeJob& job)
{
    Expectation e;
    e.readBlocks = kLexmarkProgCount;
    for (u32 b = 0; b < kLexmarkProgCount; ++b) {
        e.blocks.push_back(b);
    }
    e.physical = [job](u32 socket, u32 logical) {
        return lexmark::Translate(logical, lexmark::Replacements(job.BadOf(socket), kLexmarkBlocks));
    };
    const Bytes image = ImageBytes(job);
    lexmark::TableSpec spec;
    spec.manufId = 44;
    spec.deviceId = 179;
    spec.devBlocks = kLexmarkBlocks;
    spec.badMax = kLexmarkBlocks / 4;  // the runner's limit for a device this small
    e.page = [job, image, spec](u32 socket, u32 logical, u32 page) {
        const Bytes imagePage = PageOf(image, kPageBytes, logical, page);
        if (logical != 0 || (page != 0 && page != spec.CopyPage())) {
            return imagePage;
        }
        return page == 0 ? lexmark::HeaderPage(imagePage, spec)
                         : lexmark::CopyPage(imagePage, spec, lexmark::Replacements(job.BadOf(socket), kLexmarkBlocks));
    };
    return e;
}

TEST(LexmarkJob, TableWrittenThenReadBackAtPowerUp)
{
    const SchemeJob job = LexmarkJob();
    const JobRun first = RunSchemeJob(job);
    ASSERT_EQ(first.status, JOB_EXIT_PASS) << first.out;
    CheckDevices(job, first, LexmarkExpectation(job));
    EXPECT_EQ(LexmarkExpectation(job).physical(4, 1), 13u);

    for (bool lowByteFirst : {false, true}) {
        SCOPED_TRACE(lowByteFirst ? "host flag 8 set" : "host flag 8 clear");
        // The same devices again, their factory marks wiped: only the tables in block 0 still
        // tell the bad blocks.
        SchemeJob again = job;
        again.bad.clear();
        again.options.push_back("bad block detection=1");
        again.setUp = [&first, lowByteFirst](SimProgrammer& sim) {
            sim.host.HostFlagSet(8, lowByteFirst);
            for (u32 socket = 1; socket <= 4; ++socket) {
                NandPageStore& store = sim.Dut(static_cast<int>(4 - socket)).Store();
                store = first.Device(socket);
                for (u32 block : LexmarkJob().BadOf(socket)) {
                    store.PagesErase(block * kPages, kPages);
                }
            }
        };
        const JobRun run = RunSchemeJob(again);
        ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;
        EXPECT_TRUE(run.Printed("BBM Use BBMARK_TABLE BB mark style")) << run.out;
        EXPECT_TRUE(run.Printed("Skt1 bad blocks= < 2> 3, 9,")) << run.out;
        EXPECT_TRUE(run.Printed("Skt4 bad blocks= < 3> 1, 2, 15,")) << run.out;
        for (u32 socket = 1; socket <= 4; ++socket) {
            const std::set<u32> bad = SetOf(job.BadOf(socket));
            for (u32 block = 0; block < kLexmarkBlocks; ++block) {
                for (u32 page = 0; page < kPages; ++page) {
                    const Bytes expected = bad.count(block) ? Bytes(kPageBytes, 0xFF) : DeviceBytes(first, socket, block, page);
                    ASSERT_EQ(DeviceBytes(run, socket, block, page), expected)
                        << "socket " << socket << " block " << block << " page " << page;
                }
            }
            EXPECT_EQ(run.outcome.readBack.at(socket), first.outcome.readBack.at(socket)) << "socket " << socket;
        }
    }
}

// ---- "HUMAX UBI Style" ----

constexpr u32 kHumaxBlocks = 32;
// Partition 0 plain (image blocks 1-4 on 1-6), partition 1 UBI (image blocks 5-8 on 8-17, blank
// blocks 9-14).
const std::vector<humax_ref::Record> kHumaxRecords = {{0, 4, 1, 6, 0}, {4, 4, 8, 10, 1}};
constexpr u32 kUbiFirst = 5;
constexpr u32 kUbiLast = 8;
constexpr u32 kBlankFirst = 9;
constexpr u32 kBlankEnd = 15;
constexpr u32 kErasedUbiBlock = 7;  // page 0 erased: it gets the erase-counter page

// The image: the header block, then the demo image's pages for the partitions' blocks (the
// image sequence in page 0 of block 5) but for block 7's page 0; the blank blocks erased.
Bytes HumaxImage()
{
    ImageGeometry geometry;
    geometry.deviceBlocks = kHumaxBlocks;
    Bytes image = DemoImage(geometry, kBlankEnd).bytes;
    const Bytes header = humax_ref::HeaderImage(geometry.BlockBytes(), kBlankEnd, 2, kHumaxRecords, true);
    std::copy(header.begin(), header.begin() + geometry.BlockBytes(), image.begin());
    std::copy(humax_ref::kSeq.begin(), humax_ref::kSeq.end(), image.begin() + geometry.BlockBytes() * kUbiFirst + 24);
    std::fill_n(image.begin() + geometry.BlockBytes() * kErasedUbiBlock, kPageBytes, 0xFF);
    std::fill(image.begin() + geometry.BlockBytes() * kBlankFirst, image.end(), 0xFF);
    return image;
}

// What one socket should hold: its map from the records, and each logical block's pages.
class HumaxSocketModel {
public:
    HumaxSocketModel(const SchemeJob& job, const Bytes& image, u32 socket)
        : m_image(image), m_bad(SetOf(job.BadOf(socket))),
          m_table(humax_ref::ExpectedTable(kHumaxBlocks, kHumaxRecords, m_bad)),
          m_ec(ubi::EcPage(humax_ref::kSeq, kMainBytes, kSpareBytes, true))
    {
        for (u32 logical = 1; logical < kBlankEnd; ++logical) {
            if (m_table[logical] != humax_ref::kNone) {
                m_held[m_table[logical]] = logical;
            }
        }
    }
    bool IsBad(u32 block) const { return m_bad.count(block) != 0; }
    u32 Physical(u32 logical) const { return m_table[logical]; }
    // The pages of logical blocks: the image's; an erase-counter page in page 0 of a blank block
    // and of a UBI block whose page 0 is erased, and nothing behind it.
    Bytes Page(u32 logical, u32 page) const
    {
        const Bytes imagePage = PageOf(m_image, kPageBytes, logical, page);
        const bool ubiErased = logical >= kUbiFirst && logical <= kUbiLast &&
                               PageOf(m_image, kPageBytes, logical, 0) == Bytes(kPageBytes, 0xFF);
        const bool blank = logical >= kBlankFirst && logical < kBlankEnd;
        if (!ubiErased && !blank) {
            return imagePage;
        }
        return page == 0 ? m_ec : Bytes(kPageBytes, 0xFF);
    }
    Bytes PhysicalPage(u32 block, u32 page) const
    {
        const auto held = m_held.find(block);
        return held != m_held.end() ? Page(held->second, page) : Bytes(kPageBytes, 0xFF);
    }

private:
    const Bytes& m_image;
    std::set<u32> m_bad;
    std::vector<u32> m_table;
    Bytes m_ec;
    std::map<u32, u32> m_held;  // physical -> logical
};

TEST(HumaxJob, PartitionsAndErasedBlocksPreparedForUbi)
{
    const Bytes image = HumaxImage();
    const ImageFile file(image);
    SchemeJob job;
    job.scheme = 250;
    job.fpga = FpgaBuild::Accelerated;
    job.deviceBlocks = kHumaxBlocks;
    job.imagePath = file.Path();
    // Socket 1: none; socket 2: a bad block in the UBI partition (its last blank block has no
    // block); socket 3: bad blocks in both partitions; socket 4: more than the UBI partition holds.
    job.bad = {{1, {}}, {2, {10}}, {3, {2, 12, 13}}, {4, {8, 9, 10, 11, 12, 13, 14}}};
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_FAIL) << run.out;
    EXPECT_EQ(run.FailedSockets("powerup"), (std::set<u32>{4})) << run.out;
    EXPECT_TRUE(run.Printed("Not enough blocks in partition 1 on SKT 4 \n")) << run.out;
    for (const char* op : {"erase", "program", "verify", "read"}) {
        EXPECT_TRUE(run.FailedSockets(op).empty()) << op << "\n" << run.out;
    }
    const Bytes loaded = ImageBytes(job);
    for (u32 socket = 1; socket <= 4; ++socket) {
        SCOPED_TRACE("socket " + std::to_string(socket));
        const HumaxSocketModel model(job, loaded, socket);
        const NandPageStore& cells = run.Device(socket);
        for (u32 block = 0; block < kHumaxBlocks; ++block) {
            if (model.IsBad(block)) {
                EXPECT_EQ(cells.Word(block * kPages, kMainBytes / 2), 0x0000) << "factory mark of " << block;
                continue;
            }
            for (u32 page = 0; page < kPages; ++page) {
                const Bytes expected = socket == 4 ? Bytes(kPageBytes, 0xFF) : model.PhysicalPage(block, page);
                ASSERT_EQ(DeviceBytes(cells, block, page, 16), expected) << "physical " << block << " page " << page;
            }
        }
        if (socket == 4) {
            EXPECT_EQ(run.outcome.readBack.count(socket), 0u);
            continue;
        }
        const Bytes& readBack = run.outcome.readBack.at(socket);
        for (u32 logical = 0; logical < kHumaxBlocks; ++logical) {
            const bool held = logical < kBlankEnd && model.Physical(logical) != humax_ref::kNone;
            for (u32 page = 0; page < kPages; ++page) {
                ASSERT_EQ(PageOf(readBack, kPageBytes, logical, page), held ? model.Page(logical, page) : Bytes(kPageBytes, 0xFF))
                    << "read-back of logical " << logical << " page " << page;
            }
        }
    }
    // The worked numbers: socket 2's blank blocks move up past block 10 and its last has none.
    const HumaxSocketModel two(job, loaded, 2);
    EXPECT_EQ(two.Physical(6), 9u);
    EXPECT_EQ(two.Physical(7), 11u);
    EXPECT_EQ(two.Physical(13), 17u);
    EXPECT_EQ(two.Physical(14), humax_ref::kNone);
    EXPECT_TRUE(ubi::HeaderValid(ubi::HeaderOfPage(DeviceBytes(run, 1, 12, 0), true).data()));
}

// ---- "Pantech Bad Block Management" ----

TEST(PantechJob, SystemBlockPartitionAndReadBackOverThePadding)
{
    SchemeJob job;
    job.scheme = 118;
    job.deviceBlocks = 16;
    job.imageBlocks = 16;
    // Boot and DMSS code in logical 0-5; 6 up to the read count of 12 is padding.
    job.options = {"Pantech_Skip: Boot and DMSS Size (in blocks)=6", "Pantech_Skip: Data 1 Size (in blocks)=10",
                   "Pantech_Skip: Data 2 Size (in blocks)=20"};
    job.bad = {{1, {3}}, {2, {}}, {3, {1, 5}}, {4, {0}}};
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_FAIL) << run.out;
    EXPECT_EQ(run.FailedSockets("powerup"), (std::set<u32>{4})) << run.out;
    EXPECT_TRUE(run.Printed("Block 0 is bad on Skt4")) << run.out;
    for (const char* op : {"erase", "program", "verify", "read"}) {
        EXPECT_TRUE(run.FailedSockets(op).empty()) << op << "\n" << run.out;
    }

    constexpr u32 kReadBlocks = 12;
    Expectation e;
    e.readBlocks = kReadBlocks;
    e.blocks = {0, 1, 2, 3, 4, 5};
    auto layout = [job](u32 socket) { return pantech_ref::Expected(6, 10, kReadBlocks, SetOf(job.BadOf(socket))); };
    e.physical = [layout](u32 socket, u32 logical) { return layout(socket).table[logical]; };
    const Bytes image = ImageBytes(job);
    e.page = [layout, image](u32 socket, u32 logical, u32 page) {
        if (logical == 0 && page < 8) {
            return pantech_ref::SystemPage(pantech_ref::ParamArea(layout(socket).lists), page);
        }
        return PageOf(image, kPageBytes, logical, page);
    };
    CheckDevices(job, run, e, {4});
    EXPECT_EQ(e.physical(3, 5), 7u);
    EXPECT_EQ(layout(3).lists[0], (std::vector<u32>{1, 5}));
    // The system pages leave the spare word of the factory marks erased.
    EXPECT_EQ(DeviceBytes(run, 1, 0, 0)[kMainBytes], 0xFF);
    EXPECT_EQ(DeviceBytes(run, 1, 0, 1)[kMainBytes + 1], 0xFF);
}

} // namespace
