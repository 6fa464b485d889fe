// Whole jobs (erase, program, verify, read on four sockets with different factory bad blocks)
// through the job runner for the NFC table schemes, the mixed-style, NFC linear-table and U-Boot
// schemes: per socket which physical block holds which image block, the table pages byte for
// byte against their formats, and the tables read back at the next power-up through the
// engine's table scan: a second session on the devices the first one left gets the same bad
// blocks from the tables (and a block the target recorded worn in its table), not from the
// factory marks.
#include "SimProgrammer.h"
#include "support/NfcBbtFormats.h"
#include "support/PartitionFormats.h"
#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <string>

namespace {

using namespace scheme_job;
namespace fmt = nfc_bbt_format;
namespace part = partition_format;
using Bytes = std::vector<u8>;

constexpr u32 kBlocks = 16;
constexpr u32 kNone = 0xFFFFFFFFu;
const Bytes kErased(kPageBytes, 0xFF);

std::set<u32> SetOf(const std::vector<u32>& blocks) { return {blocks.begin(), blocks.end()}; }

// Where a scheme puts each image block and what each page holds, per socket (kNone = the
// socket has no block for it).
struct Placement {
    std::set<u32> programmed;  // logical blocks
    std::function<u32(u32 socket, u32 logical)> physical;
    std::function<Bytes(u32 socket, u32 logical, u32 page)> page;
    u32 readBlocks = kBlocks;
    // The block a read takes a logical block from, where it is not `physical`.
    std::function<u32(u32 socket, u32 logical)> readFrom;
};

// Every programmed page at its place; nothing else held but the factory bad blocks (and
// `alsoHeld`); a read-back of each logical block's pages from its physical block. A failed
// socket holds nothing but its factory bad blocks.
void CheckLayout(const SchemeJob& job, const JobRun& run, const Placement& p, const std::set<u32>& failed = {},
                 const std::map<u32, std::set<u32>>& alsoHeld = {})
{
    const u32 busWidth = job.Shape().busWidth;
    for (u32 socket = 1; socket <= 4; ++socket) {
        SCOPED_TRACE("socket " + std::to_string(socket));
        const NandPageStore& cells = run.Device(socket);
        std::set<u32> held = SetOf(job.BadOf(socket));
        if (const auto more = alsoHeld.find(socket); more != alsoHeld.end()) {
            held.insert(more->second.begin(), more->second.end());
        }
        if (failed.count(socket)) {
            EXPECT_EQ(HeldBlocks(cells), held);
            EXPECT_EQ(run.outcome.readBack.count(socket), 0u);
            continue;
        }
        for (u32 logical : p.programmed) {
            const u32 physical = p.physical(socket, logical);
            if (physical == kNone) {
                continue;
            }
            held.insert(physical);
            for (u32 page = 0; page < kPages; ++page) {
                ASSERT_TRUE(fmt::SameBytes(DeviceBytes(cells, physical, page, busWidth, kPageBytes), p.page(socket, logical, page)))
                    << "logical " << logical << " physical " << physical << " page " << page;
            }
        }
        EXPECT_EQ(HeldBlocks(cells), held);
        if (std::find(job.ops.begin(), job.ops.end(), JobOp::Read) == job.ops.end()) {
            continue;
        }
        ASSERT_EQ(run.outcome.readBack.count(socket), 1u);
        const Bytes& readBack = run.outcome.readBack.at(socket);
        for (u32 logical = 0; logical < p.readBlocks; ++logical) {
            const u32 physical = p.readFrom ? p.readFrom(socket, logical) : p.physical(socket, logical);
            for (u32 page = 0; page < kPages; ++page) {
                const Bytes expected = physical == kNone ? kErased : DeviceBytes(cells, physical, page, busWidth, kPageBytes);
                ASSERT_EQ(PageOf(readBack, kPageBytes, logical, page), expected) << "read-back of logical " << logical;
            }
        }
    }
}

// The target recorded `block` worn in the table page it reads: the entry turns from 11 to 10.
// The page lies at `tableBlock`, the entry's byte at page byte `at` of the writer's order.
void WornEntry(SimProgrammer& sim, u32 socket, u32 tableBlock, u32 at, u32 block, u32 busWidth)
{
    NandPageStore& store = sim.Dut(static_cast<int>(DutOfSocket(socket))).Store();
    const u16 cleared = static_cast<u16>(~(1u << (2 * (block % 4))));
    if (busWidth == 8) {
        store.WordProgram(tableBlock * kPages, at, static_cast<u16>(0xFF00 | cleared));
        return;
    }
    // The x16 schemes hand the page with the bytes of each pair exchanged.
    const u32 buffer = at ^ 1u;
    const u16 value = buffer % 2 == 0 ? static_cast<u16>(cleared << 8 | 0xFF) : static_cast<u16>(0xFF00 | (cleared & 0xFF));
    store.WordProgram(tableBlock * kPages, buffer / 2, value);
}

// The good blocks of partition [start, end] from its start, logical `start + k` on the k-th.
u32 SkipIn(u32 start, u32 logical, const std::set<u32>& bad)
{
    u32 physical = start;
    for (u32 l = start;; ++l, ++physical) {
        while (bad.count(physical)) {
            ++physical;
        }
        if (l == logical) {
            return physical;
        }
    }
}

// The highest good blocks from `top` down to `start`, the c-th for copy c; kNone past the start.
u32 CopyBlock(u32 top, u32 start, u32 copy, const std::set<u32>& bad)
{
    u32 found = 0;
    for (s64 b = top; b >= start; --b) {
        if (!bad.count(static_cast<u32>(b)) && found++ == copy) {
            return static_cast<u32>(b);
        }
    }
    return kNone;
}

std::vector<std::string> PartitionOptions(const part::Partitions& parts)
{
    return part::OptionLines(parts);
}

void ExpectPassedWithoutChanges(const JobRun& run)
{
    EXPECT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    EXPECT_FALSE(run.Printed("Inconsistent Bad Block Info")) << run.out;
}

// ---- the NFC table partitions: "Generic MPF NFC_IMX_ECC & BBT" ----

// Partition 1 at blocks 0 to 9 with 8 of data, the table partition 10 to 15; the table page in
// page 0 of logical block 15, programmed before the image.
const part::Partitions kTableParts = {{0, 9, 8}, {10, 15, 6}};
const BadBlocks kBad = {{1, {3}}, {2, {}}, {3, {12, 15}}, {4, {5, 6}}};

// The layout of the NFC table partitions on a socket whose bad blocks are `bad`: partition 1
// skipped, the copies on the highest good blocks of the table partition, its other blocks on
// themselves unless bad or under a copy.
u32 NfcTablePhysical(u32 logical, const std::set<u32>& bad, u32 copies)
{
    if (logical <= 9) {
        return SkipIn(0, logical, bad);
    }
    if (logical >= kBlocks - copies) {
        return CopyBlock(15, 10, kBlocks - 1 - logical, bad);
    }
    for (u32 c = 0; c < copies; ++c) {
        if (CopyBlock(15, 10, c, bad) == logical) {
            return kNone;
        }
    }
    return bad.count(logical) ? kNone : logical;
}

constexpr u8 kPlaceholder[] = {'B', 'b', 't', '0', 0x01, 0xFF};

SchemeJob ImxEccJob()
{
    SchemeJob job;
    job.scheme = 173;
    job.busWidth = 8;
    job.deviceBlocks = kBlocks;
    job.imageBlocks = kBlocks;
    job.bad = kBad;
    job.options = PartitionOptions(kTableParts);
    job.options.push_back("bad block detection=2");
    // The image carries the table's placeholder at the start of its last block.
    job.setUp = [](SimProgrammer& sim) {
        Bytes& image = sim.host.ImageBytes();
        std::copy(kPlaceholder, kPlaceholder + 6, image.begin() + static_cast<std::ptrdiff_t>(15 * kPages * kPageBytes));
    };
    return job;
}

Placement ImxEccPlacement(const SchemeJob& job, const std::map<u32, std::set<u32>>& tableBad)
{
    Bytes image = ImageBytes(job);
    std::copy(kPlaceholder, kPlaceholder + 6, image.begin() + static_cast<std::ptrdiff_t>(15 * kPages * kPageBytes));
    Placement p;
    p.programmed = {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15};
    p.physical = [tableBad](u32 socket, u32 logical) { return NfcTablePhysical(logical, tableBad.at(socket), 1); };
    p.page = [image, tableBad](u32 socket, u32 logical, u32 page) {
        Bytes bytes = PageOf(image, kPageBytes, logical, page);
        return logical == 15 && page == 0 ? fmt::ImxEccTablePage(bytes, 2048, 1, tableBad.at(socket)) : bytes;
    };
    return p;
}

std::map<u32, std::set<u32>> BadSets(const SchemeJob& job)
{
    std::map<u32, std::set<u32>> sets;
    for (u32 socket = 1; socket <= 4; ++socket) {
        sets[socket] = SetOf(job.BadOf(socket));
    }
    return sets;
}

TEST(JobNfcTables, ImxEccTableWrittenAndReadBack)
{
    // The table partition's data reaches its end (the table block): it has no room for a bad
    // block, and socket 3 with two there fails alone.
    SchemeJob job = ImxEccJob();
    const JobRun first = RunSchemeJob(job);
    EXPECT_EQ(first.status, JOB_EXIT_FAIL) << first.out;
    EXPECT_EQ(first.FailedSockets("powerup"), (std::set<u32>{3})) << first.out;
    EXPECT_TRUE(first.Printed("Not enough blocks in partition 1 on DUT3 \n")) << first.out;
    EXPECT_FALSE(first.Printed("Inconsistent Bad Block Info")) << first.out;
    EXPECT_TRUE(first.Printed("Use BBMARK_DEFAULT BB mark style As error met\n")) << "fresh devices carry no table";
    EXPECT_TRUE(first.Printed("GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # 15 "));
    CheckLayout(job, first, ImxEccPlacement(job, BadSets(job)), {3});

    // The next power-up takes the bad blocks from the tables: socket 2's table now records
    // block 4 worn, which its devices' marks do not show. Socket 3, left blank, is a fresh
    // device among formatted ones.
    job.options.back() = "bad block detection=1";
    const JobRun second = RunOnDevicesOf(job, first, [](SimProgrammer& sim) { WornEntry(sim, 2, 15, 1, 4, 8); });
    EXPECT_EQ(second.status, JOB_EXIT_FAIL) << second.out;
    EXPECT_EQ(second.FailedSockets("powerup"), (std::set<u32>{3})) << second.out;
    EXPECT_TRUE(second.Printed("Fresh and Reprogram devices are mixed 3")) << second.out;
    EXPECT_TRUE(second.Printed("address 0x00004242, data 0x0001")) << second.out;
    EXPECT_FALSE(second.Printed("BB mark style As error met")) << second.out;
    EXPECT_FALSE(second.Printed("Inconsistent Bad Block Info")) << second.out;
    EXPECT_TRUE(second.Printed("Skt2 bad blocks= < 1> 4,")) << second.out;
    EXPECT_TRUE(second.Printed("Skt4 bad blocks= < 2> 5, 6,")) << second.out;
    std::map<u32, std::set<u32>> tableBad = BadSets(job);
    tableBad[2].insert(4);
    // The worn block is left as the first session left it.
    CheckLayout(job, second, ImxEccPlacement(job, tableBad), {3}, {{2, {4}}});
}

// This module's device: the linear table cannot hold 8192 blocks; nothing is touched.
TEST(JobNfcTables, LinearTablesRefuseThisDevice)
{
    struct Case {
        u32 scheme;
        const char* file;
    };
    for (const Case c : {Case{173, "BBMgr_GMPF_NFC_IMX_ECC_BBT.cpp"}, Case{270, "BBMgr_GMPF_NFC_IMX_ECC_BBT.cpp"},
                         Case{160, "BBMgr_NFC_GMPF_LinBBT.cpp"}}) {
        SCOPED_TRACE(c.scheme);
        SchemeJob job;
        job.scheme = c.scheme;
        job.deviceBlocks = 8192;
        job.bad = {{1, {7}}, {3, {8000}}};
        job.options = PartitionOptions({{0, 99, 90}, {100, 8191, 8000}});
        const JobRun run = RunSchemeJob(job);
        EXPECT_EQ(run.status, JOB_EXIT_MODULE_ERROR) << run.out;
        EXPECT_TRUE(run.Printed(std::string("module error 553 at ..\\") + c.file)) << run.out;
        EXPECT_TRUE(run.Printed(": BB-table cannot hold the device's blocks.")) << run.out;
        for (u32 socket = 1; socket <= 4; ++socket) {
            EXPECT_EQ(HeldBlocks(run.Device(socket)), SetOf(job.BadOf(socket))) << "socket " << socket;
        }
    }
}

// ---- the tables with the 16-byte header: "Generic MPF NFC BBT ECC" and "... IMX25 BBT" ----

struct HeaderJob {
    const char* name;
    u32 scheme;
    u32 copies;       // logical blocks from the top mapped as table copies
    bool blankPages;  // pages 1 and up of the table blocks erased (else the image's)
};

class JobHeaderTables : public ::testing::TestWithParam<HeaderJob> {};

SchemeJob HeaderTableJob(const HeaderJob& h)
{
    SchemeJob job;
    job.scheme = h.scheme;
    job.deviceBlocks = kBlocks;
    job.imageBlocks = kBlocks;
    job.bad = {{1, {3}}, {2, {}}, {3, {15}}, {4, {5, 13}}};
    job.options = PartitionOptions({{0, 9, 8}, {10, 15, 4}});
    if (h.scheme == 220) {
        job.options.push_back("BBT Enabled=0");
    }
    job.options.push_back("bad block detection=2");
    return job;
}

Placement HeaderPlacement(const HeaderJob& h, const SchemeJob& job, const std::map<u32, std::set<u32>>& tableBad)
{
    const Bytes image = ImageBytes(job);
    Placement p;
    // The table partition's last four blocks are programmed: the copies and, for two copies,
    // the two image blocks below them.
    p.programmed = {0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 14, 15};
    const u32 copies = h.copies;
    p.physical = [tableBad, copies](u32 socket, u32 logical) {
        return NfcTablePhysical(logical, tableBad.at(socket), copies);
    };
    const bool blank = h.blankPages;
    p.page = [image, tableBad, blank](u32 socket, u32 logical, u32 page) {
        if (logical < 14) {
            return PageOf(image, kPageBytes, logical, page);
        }
        if (page != 0) {
            return blank ? kErased : PageOf(image, kPageBytes, logical, page);
        }
        return fmt::HeaderTablePage(kPageBytes, 2048, 2, logical == 14, tableBad.at(socket));
    };
    return p;
}

TEST_P(JobHeaderTables, TablesWrittenAndReadBack)
{
    const HeaderJob& h = GetParam();
    SchemeJob job = HeaderTableJob(h);
    const JobRun first = RunSchemeJob(job);
    ExpectPassedWithoutChanges(first);
    CheckLayout(job, first, HeaderPlacement(h, job, BadSets(job)));

    job.options.back() = "bad block detection=1";
    // Socket 2's main table records block 4 worn: table byte 1, in the pairs of the x16 bus.
    const JobRun second = RunOnDevicesOf(job, first, [](SimProgrammer& sim) { WornEntry(sim, 2, 15, 1, 4, 16); });
    ExpectPassedWithoutChanges(second);
    EXPECT_TRUE(second.Printed("Skt2 bad blocks= < 1> 4,")) << second.out;
    std::map<u32, std::set<u32>> tableBad = BadSets(job);
    tableBad[2].insert(4);
    CheckLayout(job, second, HeaderPlacement(h, job, tableBad), {}, {{2, {4}}});
}

INSTANTIATE_TEST_SUITE_P(Schemes, JobHeaderTables,
                         ::testing::Values(HeaderJob{"NfcBbtEcc", 220, 2, false}, HeaderJob{"Imx25", 252, 4, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// "MPF MECC" with "BBT Enabled" = 1 reads the main tables another scheme wrote and programs the
// image's own pages, the last partition an image partition.
TEST(JobNfcTables, MeccReadsTheTablesBack)
{
    const HeaderJob writer{"NfcBbtEcc", 220, 2, false};
    SchemeJob job = HeaderTableJob(writer);
    const JobRun first = RunSchemeJob(job);
    ExpectPassedWithoutChanges(first);
    job.scheme = 234;
    job.options = PartitionOptions({{0, 9, 8}, {10, 15, 5}});
    job.options.push_back("BBT Enabled=1");
    job.options.push_back("bad block detection=1");
    // The image's own pages carry no table: the power-down scan has none to compare.
    job.options.push_back("Check BB Marker In DataFile=0");
    const JobRun second = RunOnDevicesOf(job, first, [](SimProgrammer& sim) { WornEntry(sim, 1, 15, 2, 9, 16); });
    EXPECT_EQ(second.status, JOB_EXIT_PASS) << second.out;
    EXPECT_TRUE(second.Printed("Skt1 bad blocks= < 2> 3, 9,")) << second.out;
    EXPECT_TRUE(second.Printed("Skt3 bad blocks= < 1> 15,")) << second.out;
    const Bytes image = ImageBytes(job);
    std::map<u32, std::set<u32>> tableBad = BadSets(job);
    tableBad[1].insert(9);
    Placement p;
    p.programmed = {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14};
    p.physical = [tableBad](u32 socket, u32 logical) {
        const u32 b = SkipIn(logical <= 9 ? 0 : 10, logical, tableBad.at(socket));
        return b < kBlocks ? b : kNone;  // socket 3's last logical block runs off the device
    };
    p.page = [image](u32, u32 logical, u32 page) { return PageOf(image, kPageBytes, logical, page); };
    CheckLayout(job, second, p);
}

// ---- "Mixed style Multiple Partition" ----

// Partition 1 skips bad blocks (blocks 0-5, 4 of data, the other 2 left out of the image);
// partition 2 leaves bad blocks out (6-10); partition 3 (11-15) is "BB map none": its blocks
// carry the table in page 0, the last one (logical 13) programmed first in block 0's place.
const std::vector<std::string> kMixedOptions = {
    "QMP Partition 1 Start=0",  "QMP Partition 1 End=5",  "QMP Partition 1 Length=4",  "QMP Partition 1 Attribute=131201",
    "QMP Partition 2 Start=6",  "QMP Partition 2 End=10", "QMP Partition 2 Length=5",  "QMP Partition 2 Attribute=4294901760",
    "QMP Partition 3 Start=11", "QMP Partition 3 End=15", "QMP Partition 3 Length=5",  "QMP Partition 3 Attribute=4294901763",
};

u32 MixedPhysical(u32 logical, const std::set<u32>& bad)
{
    if (logical < 4) {
        return SkipIn(0, logical, bad);
    }
    return logical + 2;  // no padding: the image of partitions 2 and 3 starts 2 blocks lower
}

Placement MixedPlacement(const SchemeJob& job, const std::map<u32, std::set<u32>>& tableBad)
{
    const Bytes image = ImageBytes(job);
    const u32 busWidth = job.Shape().busWidth;
    Placement p;
    p.readBlocks = 14;
    for (u32 logical = 0; logical < 14; ++logical) {
        p.programmed.insert(logical);
    }
    p.physical = [tableBad](u32 socket, u32 logical) {
        const u32 physical = MixedPhysical(logical, tableBad.at(socket));
        // Partitions 2 and 3 leave a DUT's bad block out.
        return logical >= 4 && tableBad.at(socket).count(physical) ? kNone : physical;
    };
    // A read takes such a block from the bad block itself.
    p.readFrom = [tableBad](u32 socket, u32 logical) { return MixedPhysical(logical, tableBad.at(socket)); };
    p.page = [image, tableBad, busWidth](u32 socket, u32 logical, u32 page) {
        const Bytes bytes = PageOf(image, kPageBytes, logical, page);
        if (logical < 9 || page != 0) {
            return bytes;
        }
        const u32 n = logical + 2;
        return fmt::MixedStyleTablePage(bytes, kBlocks, 2048, busWidth / 8, 0, n != kBlocks - 1, tableBad.at(socket));
    };
    return p;
}

class JobMixedStyle : public ::testing::TestWithParam<u32> {};

TEST_P(JobMixedStyle, TablesWrittenAndReadBack)
{
    SchemeJob job;
    job.scheme = 156;
    job.busWidth = GetParam();
    job.deviceBlocks = kBlocks;
    job.bad = {{1, {}}, {2, {12}}, {3, {7}}, {4, {2}}};
    // An image of 14 blocks: every block it holds lies in a partition.
    job.imageBlocks = 14;
    const Bytes image = ImageBytes(job);
    job.imagePath = ::testing::TempDir() + "mixed_style_image_x" + std::to_string(job.busWidth) + ".bin";
    std::ofstream(job.imagePath, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                         static_cast<std::streamsize>(image.size()));
    job.options = kMixedOptions;
    job.options.push_back("bad block detection=2");
    const JobRun first = RunSchemeJob(job);
    ExpectPassedWithoutChanges(first);
    CheckLayout(job, first, MixedPlacement(job, BadSets(job)));

    // Socket 4's block 2 loses its factory marks: the table still holds it.
    job.options.back() = "bad block detection=1";
    const JobRun second = RunOnDevicesOf(job, first, [](SimProgrammer& sim) {
        sim.Dut(static_cast<int>(DutOfSocket(4))).Store().PagesErase(2 * kPages, kPages);
    });
    ExpectPassedWithoutChanges(second);
    EXPECT_TRUE(second.Printed("Skt4 bad blocks= < 1> 2,")) << second.out;
    SchemeJob unmarked = job;
    unmarked.bad[4] = {};
    const std::map<u32, std::set<u32>> tableBad = BadSets(job);
    // Block 2 of socket 4 is neither erased nor programmed: it holds nothing.
    CheckLayout(unmarked, second, MixedPlacement(job, tableBad));
}

INSTANTIATE_TEST_SUITE_P(Buses, JobMixedStyle, ::testing::Values(8u, 16u),
                         [](const auto& info) { return "x" + std::to_string(info.param); });

// ---- "Multi-Partition w NFC an BBT" ----

TEST(JobLinBbt, TablePagesFromTheLastPartitionOn)
{
    SchemeJob job;
    job.scheme = 160;
    job.deviceBlocks = kBlocks;
    job.imageBlocks = kBlocks;
    // Socket 4's two bad blocks push partition 1's last (unprogrammed) logical blocks into
    // partition 2's blocks; the last partition has no bad block, so that every block reads.
    job.bad = {{1, {}}, {2, {4}}, {3, {}}, {4, {1, 8}}};
    job.options = PartitionOptions({{0, 9, 8}, {10, 15, 6}});
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    const Bytes image = ImageBytes(job);
    const std::map<u32, std::set<u32>> bad = BadSets(job);
    Placement p;
    p.programmed = {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15};
    p.physical = [bad](u32 socket, u32 logical) { return SkipIn(logical <= 9 ? 0 : 10, logical, bad.at(socket)); };
    p.page = [image, bad](u32 socket, u32 logical, u32 page) {
        return logical >= 10 && page == 0 ? fmt::LinBbtTablePage(kPageBytes, 2, bad.at(socket))
                                          : PageOf(image, kPageBytes, logical, page);
    };
    // The engine fills the bad blocks with zeros, so they are held too.
    CheckLayout(job, run, p);
    for (u32 socket : {2u, 4u}) {
        for (u32 block : job.BadOf(socket)) {
            EXPECT_EQ(DeviceBytes(run, socket, block, 0, kPageBytes), Bytes(kPageBytes, 0x00)) << socket << " " << block;
        }
    }
}

// ---- "Multiple Partition Uboot" ----

// The page check compares page bytes 512, 517 and 2048 of page 0 with 0xFF: the factory marks
// cover the spare area (byte 2048); the bad blocks here are marked at the other two as well.
void UbootMarks(SimProgrammer& sim, const BadBlocks& bad, u32 busWidth)
{
    for (const auto& [socket, blocks] : bad) {
        NandPageStore& store = sim.Dut(static_cast<int>(DutOfSocket(socket))).Store();
        for (u32 block : blocks) {
            if (busWidth == 8) {
                store.WordProgram(block * kPages, 512, 0xFF00);
                store.WordProgram(block * kPages, 517, 0xFF00);
            } else {
                store.WordProgram(block * kPages, 256, 0x00FF);  // byte 512, the high half
                store.WordProgram(block * kPages, 258, 0xFF00);  // byte 517, the low half
            }
        }
    }
}

class JobUboot : public ::testing::TestWithParam<u32> {};

TEST_P(JobUboot, TablesInTheLastTwoBlocksAfterAPageCheck)
{
    SchemeJob job;
    job.scheme = 184;
    job.busWidth = GetParam();
    job.deviceBlocks = kBlocks;
    job.imageBlocks = kBlocks;
    // Socket 1's block 13 lies in the table area: that socket fails alone.
    job.bad = {{1, {13}}, {2, {}}, {3, {7, 8}}, {4, {3}}};
    job.options = PartitionOptions({{0, 11, 10}});
    job.options.push_back("bad block detection=1");
    const BadBlocks bad = job.bad;
    const u32 busWidth = job.busWidth;
    // A block whose byte 2048 alone reads 0x00 is not bad for this check.
    job.setUp = [bad, busWidth](SimProgrammer& sim) {
        UbootMarks(sim, bad, busWidth);
        sim.Dut(static_cast<int>(DutOfSocket(2))).Store().WordProgram(9 * kPages, busWidth == 8 ? 2048 : 1024,
                                                                       busWidth == 8 ? 0xFF00 : 0x00FF);
    };
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_FAIL) << run.out;
    EXPECT_TRUE(run.Printed("Device failed due to bad block in table area: skt:3 blkNum:13")) << run.out;
    EXPECT_EQ(run.FailedSockets("powerup"), (std::set<u32>{1})) << run.out;
    EXPECT_FALSE(run.Printed("Inconsistent Bad Block Info")) << run.out;
    EXPECT_TRUE(run.Printed("Skt3 bad blocks= < 2> 7, 8,")) << run.out;
    EXPECT_TRUE(run.Printed("Skt2 bad blocks= < 0>")) << run.out;
    const Bytes image = ImageBytes(job);
    const std::map<u32, std::set<u32>> badSets = BadSets(job);
    Placement p;
    p.programmed = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15};
    // Blocks 12 and 13 lie in no partition: no block, read as erased.
    p.physical = [badSets](u32 socket, u32 logical) {
        return logical >= 14 ? logical : logical <= 11 ? SkipIn(0, logical, badSets.at(socket)) : kNone;
    };
    p.page = [image, badSets](u32 socket, u32 logical, u32 page) {
        if (logical < 14) {
            return PageOf(image, kPageBytes, logical, page);
        }
        return page == 0 ? fmt::UbootTablePage(2048, 64, logical == 14, badSets.at(socket)) : kErased;
    };
    CheckLayout(job, run, p, {1});
}

INSTANTIATE_TEST_SUITE_P(Buses, JobUboot, ::testing::Values(16u, 8u),
                         [](const auto& info) { return "x" + std::to_string(info.param); });

} // namespace
