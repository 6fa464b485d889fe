// Whole jobs through the job runner with the skip-style schemes of zones, read-back, special mark
// tables, guarded ranges, MLC pages, PAN boot areas and the skip variants: four sockets with bad
// blocks of their own, and what each socket's device holds where the scheme decides it.
#include "JobImage.h"
#include "JobRunner.h"
#include "SimProgrammer.h"
#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <unistd.h>

namespace {

using namespace scheme_job;

constexpr u32 kDeviceBlocks = 48;
constexpr u32 kMainWords = 1024;
constexpr u32 kPageWords = 1056;
constexpr u32 kPageBytes = 2 * kPageWords;
constexpr u32 kBadMax = kDeviceBlocks / 4;  // the runner's bad-block maximum for small devices
constexpr u32 kProgramMap = 1;


JobSpec SchemeSpec(u32 scheme, std::vector<JobOp> ops, BadBlocks bad, FpgaBuild fpga = FpgaBuild::Standard)
{
    JobSpec spec;
    spec.demo = true;  // the built-in 64-block image
    spec.fpga = fpga;
    spec.ops = std::move(ops);
    spec.deviceBlocks = kDeviceBlocks;
    spec.badBlocks = std::move(bad);
    spec.options.push_back(ParseOption("Bad block handling type=" + std::to_string(scheme), "test"));
    return spec;
}

void OptionAdd(JobSpec& spec, const std::string& assignment) { spec.options.push_back(ParseOption(assignment, "test")); }

// Only the listed logical blocks are programmed and verified.
void ProgramOnly(SimProgrammer& sim, const std::set<u32>& logical, u32 deviceBlocks = kDeviceBlocks)
{
    for (u32 block = 0; block < deviceBlocks; ++block) {
        sim.host.BlockOpMapSet(kProgramMap, block, logical.count(block) != 0);
    }
}

std::vector<u16> WordsOf(const u8* bytes)
{
    std::vector<u16> words(kPageWords);
    for (u32 k = 0; k < kPageWords; ++k) {
        words[k] = static_cast<u16>(bytes[2 * k] << 8 | bytes[2 * k + 1]);
    }
    return words;
}

std::size_t PageOffset(u32 block, u32 page) { return (static_cast<std::size_t>(block) * kPages + page) * kPageBytes; }

std::vector<u16> ImagePage(const std::vector<u8>& image, u32 block, u32 page)
{
    return WordsOf(image.data() + PageOffset(block, page));
}

std::vector<u16> DevicePage(const NandPageStore& cells, u32 block, u32 page)
{
    std::vector<u16> words(kPageWords);
    cells.PageRead(block * kPages + page, words.data());
    return words;
}

bool PageErased(const NandPageStore& cells, u32 block, u32 page) { return cells.PageErased(block * kPages + page); }

std::vector<u8> DemoBytes()
{
    ImageGeometry geometry;
    geometry.deviceBlocks = kDeviceBlocks;
    return DemoImage(geometry, 64).bytes;
}

// A page of its own for every (block, page, salt), with spare words 0 to 7 erased so that no mark
// position a scheme may test is set.
std::vector<u8> PatternPage(u32 block, u32 page, u32 salt)
{
    std::vector<u8> bytes(kPageBytes);
    u32 state = (block * kPages + page) * 40503u + salt * 977u + 1u;
    for (u32 i = 0; i < kPageBytes; ++i) {
        state = state * 1664525u + 1013904223u;
        const bool markWords = i >= 2 * kMainWords && i < 2 * kMainWords + 16;
        bytes[i] = markWords ? 0xFF : static_cast<u8>(state >> 24);
    }
    return bytes;
}

// Each logical block of `logicals` lies at its physical block on the socket: pages equal the image.
void ExpectLaidOut(const NandPageStore& cells, const std::vector<u8>& image, const std::map<u32, u32>& physicalOf,
                   const std::string& where)
{
    for (const auto& [logical, physical] : physicalOf) {
        for (u32 page : {0u, 1u, 31u, 63u}) {
            EXPECT_EQ(DevicePage(cells, physical, page), ImagePage(image, logical, page))
                << where << " logical " << logical << " physical " << physical << " page " << page;
        }
    }
}

// The device holds exactly the image's blocks and the factory marks of its bad blocks.
void ExpectHeldBlocks(const NandPageStore& cells, const std::map<u32, u32>& physicalOf, const std::vector<u32>& marked,
                      const std::string& where)
{
    std::set<u32> expected(marked.begin(), marked.end());
    for (const auto& [logical, physical] : physicalOf) {
        expected.insert(physical);
    }
    EXPECT_EQ(HeldBlocks(cells), expected) << where;
}

std::map<u32, u32> SkipLayout(const std::set<u32>& logicals, const std::vector<u32>& bad)
{
    std::map<u32, u32> layout;
    for (u32 logical : logicals) {
        layout[logical] = SkipTranslate(logical, bad);
    }
    return layout;
}

std::string SocketName(u32 socket) { return "socket " + std::to_string(socket); }

// ---- 1000 logical block zones ----

constexpr u32 kZoneDeviceBlocks = 2048;
constexpr u32 kZoneBlocks = 1024;

// Zone rule 1 (one extra logical block in zone 0) and rule 2 (1000 in every zone), then skip
// translation that counts only the bad blocks of the zone and up.
u32 ZoneTranslate(u32 logical, const std::vector<u32>& bad, int version)
{
    u32 zone = 0;
    u32 value = 0;
    if (version == 1) {
        zone = logical == 0 ? 0 : (logical - 1) / 1000;
        value = zone == 0 ? logical : logical + 24 * zone - 1;
    } else {
        zone = logical / 1000;
        value = logical + 24 * zone;
    }
    return GoodBlockFrom(zone * kZoneBlocks, value - zone * kZoneBlocks, bad);
}

struct ZoneCase {
    const char* name;
    u32 scheme;
    int version;
    std::set<u32> failedSockets;  // by the per-zone limit
};

class ZoneJob : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(ZoneJob, EachZoneSkipsOnlyItsOwnBadBlocks)
{
    const ZoneCase& c = GetParam();
    // Socket 1: bad blocks in both zones; socket 2: the first blocks of zone 1; socket 4: 23 bad
    // blocks in zone 1, one more than version 1 allows a zone.
    BadBlocks bad = {{1, {5, 1030}}, {2, {1024, 1025}}, {3, {}}, {4, {}}};
    for (u32 block = 1100; block < 1123; ++block) {
        bad[4].push_back(block);
    }
    const std::set<u32> logicals = {0, 1, 6, 998, 999, 1000, 1001, 1002, 1007};
    const u32 imageBlocks = 1008;
    // The image file holds zeros; the blocks programmed get pages of their own below.
    // Named by process, as other builds may run this test at the same time.
    const std::string path = ::testing::TempDir() + "zone_image_" + std::to_string(::getpid()) + "_" +
                             std::to_string(c.scheme) + ".bin";
    std::ofstream(path, std::ios::binary | std::ios::trunc).close();
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(imageBlocks) * kPages * kPageBytes);

    JobSpec spec = SchemeSpec(c.scheme, {JobOp::Program, JobOp::Verify}, bad);
    spec.demo = false;
    spec.imagePath = path;
    spec.deviceBlocks = kZoneDeviceBlocks;
    std::vector<u8> expected(static_cast<std::size_t>(imageBlocks) * kPages * kPageBytes);
    spec.beforeRun = [&](SimProgrammer& sim) {
        std::vector<u8>& image = sim.host.ImageBytes();
        for (u32 logical : logicals) {
            for (u32 page = 0; page < kPages; ++page) {
                const std::vector<u8> bytes = PatternPage(logical, page, 0);
                std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(PageOffset(logical, page)));
            }
        }
        expected = image;
        ProgramOnly(sim, logicals, kZoneDeviceBlocks);
    };
    const JobRun run = RunSpec(spec);
    std::filesystem::remove(path);

    EXPECT_EQ(run.FailedSockets("powerup"), c.failedSockets) << run.out;
    EXPECT_TRUE(run.FailedSockets("program").empty()) << run.out;
    EXPECT_TRUE(run.FailedSockets("verify").empty()) << run.out;
    if (c.version == 1) {
        EXPECT_NE(run.out.find("Too many bad blocks in DUT1 (Zone 1: 23 blks)"), std::string::npos) << run.out;
    }
    for (u32 socket = 1; socket <= 4; ++socket) {
        const NandPageStore& cells = run.outcome.devices.at(socket);
        std::map<u32, u32> layout;
        if (c.failedSockets.count(socket) == 0) {
            for (u32 logical : logicals) {
                layout[logical] = ZoneTranslate(logical, bad.at(socket), c.version);
            }
        }
        ExpectLaidOut(cells, expected, layout, SocketName(socket));
        ExpectHeldBlocks(cells, layout, bad.at(socket), SocketName(socket));
    }
    // The zone boundaries as the two rules draw them, on the socket without bad blocks.
    const std::vector<u32> none;
    EXPECT_EQ(ZoneTranslate(1000, none, c.version), c.version == 1 ? 1000u : 1024u);
    EXPECT_EQ(ZoneTranslate(1001, none, c.version), c.version == 1 ? 1024u : 1025u);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, ZoneJob,
    ::testing::Values(ZoneCase{"OneThousandAndOneInZone0", 21, 1, {4}}, ZoneCase{"OneThousandPerZone", 54, 2, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- read-back ----

// Every device block of every socket holds a page pattern of its own.
void FillDevices(SimProgrammer& sim)
{
    for (u32 socket = 1; socket <= 4; ++socket) {
        NandPageStore& cells = sim.Dut(static_cast<int>(DutOfSocket(socket))).Store();
        for (u32 block = 0; block < kDeviceBlocks; ++block) {
            for (u32 page = 0; page < kPages; ++page) {
                cells.PageProgram(block * kPages + page, WordsOf(PatternPage(block, page, socket).data()).data());
            }
        }
    }
}

struct ReadBackCase {
    const char* name;
    std::vector<std::string> options;
    std::set<u32> noData;  // logical blocks read on no socket
    u32 firstBlock;        // device block of logical block 0
    u32 blocks;            // logical blocks read
};

class ReadBackJob : public ::testing::TestWithParam<ReadBackCase> {};

TEST_P(ReadBackJob, ReadsTheChosenDeviceBlocksAndNoBadBlock)
{
    const ReadBackCase& c = GetParam();
    // Socket 1: a factory mark in spare word 0 of block 3; socket 2: a mark in spare word 2 of
    // block 6 only; sockets 3 and 4: factory marks on blocks 5 and 7.
    JobSpec spec = SchemeSpec(140, {JobOp::Read}, {{1, {3}}, {2, {}}, {3, {5}}, {4, {7}}});
    spec.singleWordFactoryMarks = true;
    for (const std::string& option : c.options) {
        OptionAdd(spec, option);
    }
    spec.beforeRun = [](SimProgrammer& sim) {
        FillDevices(sim);
        sim.Dut(static_cast<int>(DutOfSocket(2))).Store().WordProgram(6 * kPages, kMainWords + 2, 0x0000);
    };
    const JobRun run = RunSpec(spec);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    ASSERT_EQ(run.outcome.readBack.size(), 4u);
    for (const auto& [socket, bytes] : run.outcome.readBack) {
        const NandPageStore& cells = run.outcome.devices.at(socket);
        for (u32 logical = 0; logical < 64; ++logical) {
            const bool read = logical < c.blocks && c.noData.count(logical) == 0;
            for (u32 page : {0u, 1u, 63u}) {
                const std::vector<u16> got = ImagePage(bytes, logical, page);
                if (read) {
                    EXPECT_EQ(got, DevicePage(cells, c.firstBlock + logical, page))
                        << SocketName(socket) << " logical " << logical << " page " << page;
                } else {
                    EXPECT_EQ(got, std::vector<u16>(kPageWords, 0xFFFF))
                        << SocketName(socket) << " logical " << logical << " page " << page << " left as it was";
                }
            }
        }
    }
}

// Eight blocks are read in place; moving reads device blocks 8 to 13 as logical blocks 0 to 5.
// No block listed when moving lies among either, so that whether the lists are searched for the
// logical or the device block makes no difference here.
const std::string kInPlaceEight = "BBM RB: Total Read Blocks=8";
INSTANTIATE_TEST_SUITE_P(
    Options, ReadBackJob,
    ::testing::Values(
        // The default scan finds the plain factory marks of word 0.
        ReadBackCase{"InPlaceDefaultMarks", {kInPlaceEight}, {3, 5, 7}, 0, 8},
        // The mark table tests spare word 2 only: block 6 is bad, the factory-marked ones are read.
        ReadBackCase{"InPlaceMarkInSpareWord2",
                     {kInPlaceEight, "BBM RB: BB Mark Style=1", "BBM RB: BB Mark Location=2"},
                     {6},
                     0,
                     8},
        ReadBackCase{"MovedBlocks8To13",
                     {"BBM RB: Move Read Blocks=1", "BBM RB: Read Chip Blocks From=8", "BBM RB: Total Read Blocks=6",
                      "BBM RB: BB Mark Style=1", "BBM RB: BB Mark Location=2"},
                     {},
                     8,
                     6}),
    [](const auto& info) { return std::string(info.param.name); });

// In a program job every socket's bad blocks are left alone: the block sits out on the socket
// that lists it (no block 0 programmed a second time), and reads give no data for it anywhere.
// Moved, the lists are asked for the device block: socket 2's bad block 1 is no block of the range.
struct ReadBackProgramCase {
    const char* name;
    std::vector<std::string> options;
    u32 firstBlock;  // device block of logical block 0
    u32 blocks;      // logical blocks programmed and read
    FpgaBuild fpga = FpgaBuild::Standard;
};

void PrintTo(const ReadBackProgramCase& c, std::ostream* out) { *out << c.name; }

class ReadBackProgramJob : public ::testing::TestWithParam<ReadBackProgramCase> {};

TEST_P(ReadBackProgramJob, BadBlocksSitOutTheProgramAndVerify)
{
    const ReadBackProgramCase& c = GetParam();
    SchemeJob job;
    job.scheme = 140;
    job.fpga = c.fpga;
    job.deviceBlocks = 16;
    job.imageBlocks = 16;
    job.options = c.options;
    job.bad = {{1, {9}}, {2, {1}}, {3, {}}, {4, {3, 10}}};
    job.ops = {JobOp::Erase, JobOp::Program, JobOp::Verify, JobOp::Read};
    const JobRun run = RunSchemeJob(job);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    const std::vector<u8> image = ImageBytes(job);
    const std::vector<u8> erased(job.PageBytes(), 0xFF);
    std::set<u32> badAnywhere;
    for (const auto& [socket, blocks] : job.bad) {
        badAnywhere.insert(blocks.begin(), blocks.end());
    }
    for (u32 socket = 1; socket <= 4; ++socket) {
        SCOPED_TRACE(SocketName(socket));
        const std::vector<u32> bad = job.BadOf(socket);
        std::set<u32> held(bad.begin(), bad.end());
        for (u32 logical = 0; logical < c.blocks; ++logical) {
            const u32 device = c.firstBlock + logical;
            const bool listed = std::find(bad.begin(), bad.end(), device) != bad.end();
            if (!listed) {
                held.insert(device);
            }
            for (u32 page : {0u, 1u, 63u}) {
                const std::vector<u8> expected = PageOf(image, job.PageBytes(), logical, page);
                if (!listed) {
                    EXPECT_EQ(DeviceBytes(run, socket, device, page), expected) << "logical " << logical;
                }
                EXPECT_EQ(PageOf(run.outcome.readBack.at(socket), job.PageBytes(), logical, page),
                          badAnywhere.count(device) ? erased : expected)
                    << "read-back of logical " << logical;
            }
        }
        EXPECT_EQ(HeldBlocks(run.Device(socket)), held);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, ReadBackProgramJob,
    ::testing::Values(ReadBackProgramCase{"InPlace", {}, 0, 16},
                      ReadBackProgramCase{"InPlaceStreaming", {}, 0, 16, FpgaBuild::Kelvory},
                      ReadBackProgramCase{"MovedBlocks8To11",
                                          {"BBM RB: Move Read Blocks=1", "BBM RB: Read Chip Blocks From=8",
                                           "BBM RB: Total Read Blocks=4"},
                                          8,
                                          4}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- special bad-block mark tables ----

constexpr u32 kImageBlocks = 6;  // logical blocks programmed in the small-device jobs
std::set<u32> FirstBlocks(u32 count)
{
    std::set<u32> blocks;
    for (u32 block = 0; block < count; ++block) {
        blocks.insert(block);
    }
    return blocks;
}

struct SpareWord {
    u32 word;
    u16 value;
};

struct MarkTableCase {
    const char* name;
    u32 scheme;
    std::vector<std::string> options;
    std::vector<SpareWord> fullMark;     // every word the table tests: the block is bad
    std::vector<SpareWord> partialMark;  // a plain factory mark only: the table finds the block good
    std::set<u32> failedSockets;         // at power-up
    const char* failureLine;
};

class MarkTableJob : public ::testing::TestWithParam<MarkTableCase> {};

// Socket 1 marks block 2 in full on page 0, socket 2 block 4 in full on page 1, socket 3 carries
// a plain factory mark on block 2 and socket 4 on block 1. The erase leaves a block that the
// table finds bad as it is and erases the others, plain marks included.
TEST_P(MarkTableJob, TheScanTestsTheTablesWordsAndTheLayoutSkipsWhatItFinds)
{
    const MarkTableCase& c = GetParam();
    struct Mark {
        u32 socket;
        u32 block;
        u32 page;
        const std::vector<SpareWord>* words;
    };
    const std::vector<Mark> marks = {
        {1, 2, 0, &c.fullMark}, {2, 4, 1, &c.fullMark}, {3, 2, 0, &c.partialMark}, {4, 1, 0, &c.partialMark}};
    const BadBlocks bad = {{1, {2}}, {2, {4}}, {3, {}}, {4, {}}};  // as the table finds them
    JobSpec spec = SchemeSpec(c.scheme, {JobOp::Erase, JobOp::Program, JobOp::Verify}, {});
    for (const std::string& option : c.options) {
        OptionAdd(spec, option);
    }
    spec.beforeRun = [&](SimProgrammer& sim) {
        ProgramOnly(sim, FirstBlocks(kImageBlocks));
        for (const Mark& mark : marks) {
            for (const SpareWord& w : *mark.words) {
                sim.Dut(static_cast<int>(DutOfSocket(mark.socket)))
                    .Store()
                    .WordProgram(mark.block * kPages + mark.page, kMainWords + w.word, w.value);
            }
        }
    };
    const JobRun run = RunSpec(spec);
    EXPECT_EQ(run.FailedSockets("powerup"), c.failedSockets) << run.out;
    if (c.failureLine != nullptr) {
        EXPECT_NE(run.out.find(c.failureLine), std::string::npos) << run.out;
    }
    for (const char* op : {"erase", "program", "verify"}) {
        EXPECT_TRUE(run.FailedSockets(op).empty()) << op << "\n" << run.out;
    }
    const std::vector<u8> image = DemoBytes();
    for (const Mark& mark : marks) {
        const NandPageStore& cells = run.outcome.devices.at(mark.socket);
        if (c.failedSockets.count(mark.socket) != 0) {
            continue;
        }
        const std::map<u32, u32> layout = SkipLayout(FirstBlocks(kImageBlocks), bad.at(mark.socket));
        ExpectLaidOut(cells, image, layout, SocketName(mark.socket));
        ExpectHeldBlocks(cells, layout, bad.at(mark.socket), SocketName(mark.socket));
        const std::vector<u16> page = DevicePage(cells, mark.block, mark.page);
        for (const SpareWord& w : *mark.words) {
            if (mark.words == &c.fullMark) {
                EXPECT_EQ(page[kMainWords + w.word], w.value) << SocketName(mark.socket) << ": the bad block keeps its mark";
            } else {
                EXPECT_EQ(page[kMainWords + w.word], ImagePage(image, mark.block, mark.page)[kMainWords + w.word])
                    << SocketName(mark.socket) << ": the block was erased and holds its image block";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, MarkTableJob,
    ::testing::Values(
        // Whole words 0, 3 (the marker offset) and 5, AND-combined.
        MarkTableCase{"SpecailMarkWords0And3And5",
                      60,
                      {"Bad Block Marker Offset=3", "Bad Block Mark Masks=0"},
                      {{0, 0x0000}, {3, 0x0000}, {5, 0x0000}},
                      {{0, 0x0000}},
                      {},
                      nullptr},
        // Low bytes of words 0, 1 and 5; socket 4's plain mark on block 1 is no bad block 1.
        MarkTableCase{"EmpLowBytesOfWords0And1And5",
                      146,
                      {},
                      {{0, 0xFF00}, {1, 0xFF00}, {5, 0xFF00}},
                      {{0, 0x0000}},
                      {},
                      nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A bad block 1 fails its socket ("IFBS", DUT position counted from 1) and the others go on.
TEST(EmpJob, ABadBlock1FailsOnlyItsSocket)
{
    JobSpec spec = SchemeSpec(146, {JobOp::Program, JobOp::Verify}, {{1, {3}}, {2, {1}}, {3, {}}, {4, {5}}});
    spec.beforeRun = [](SimProgrammer& sim) {
        ProgramOnly(sim, FirstBlocks(kImageBlocks));
        // The factory marks have their low bytes cleared as well, as the table needs.
        for (u32 socket = 1; socket <= 4; ++socket) {
            for (u32 word : {1u, 5u}) {
                for (u32 block : {1u, 3u, 5u}) {
                    if (sim.Dut(static_cast<int>(DutOfSocket(socket))).Store().Word(block * kPages, kMainWords) != 0xFFFF) {
                        sim.Dut(static_cast<int>(DutOfSocket(socket))).Store().WordProgram(block * kPages, kMainWords + word, 0xFF00);
                    }
                }
            }
        }
    };
    const JobRun run = RunSpec(spec);
    EXPECT_EQ(run.status, JOB_EXIT_FAIL);
    EXPECT_EQ(run.FailedSockets("powerup"), std::set<u32>{2}) << run.out;
    EXPECT_NE(run.out.find("\tIFBS block of DUT3\tis bad"), std::string::npos) << run.out;
    EXPECT_EQ(RowCells(run.out, "verify"), (std::vector<std::string>{"PASS", "-", "PASS", "PASS"})) << run.out;
    const std::vector<u8> image = DemoBytes();
    for (u32 socket : {1u, 4u}) {
        const std::vector<u32> bad = socket == 1 ? std::vector<u32>{3} : std::vector<u32>{5};
        ExpectLaidOut(run.outcome.devices.at(socket), image, SkipLayout(FirstBlocks(kImageBlocks), bad), SocketName(socket));
    }
    EXPECT_EQ(HeldBlocks(run.outcome.devices.at(2)), std::set<u32>{1}) << "the failed socket is left alone";
}

// ---- MLC pages ----

struct MlcCase {
    const char* name;
    u32 scheme;
    std::set<u32> emptyPages;  // of logical block 0 on this device of 64 pages
};

class MlcJob : public ::testing::TestWithParam<MlcCase> {};

TEST_P(MlcJob, TheFixedPagesOfLogicalBlock0StayErasedOnEverySocket)
{
    const MlcCase& c = GetParam();
    const BadBlocks bad = {{1, {3, 10}}, {2, {1}}, {3, {}}, {4, {2, 5}}};
    JobSpec spec = SchemeSpec(c.scheme, {JobOp::Program, JobOp::Verify}, bad);
    spec.beforeRun = [](SimProgrammer& sim) { ProgramOnly(sim, FirstBlocks(kImageBlocks)); };
    const JobRun run = RunSpec(spec);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    const std::vector<u8> image = DemoBytes();
    const std::vector<u16> erased(kPageWords, 0xFFFF);
    for (u32 socket = 1; socket <= 4; ++socket) {
        const NandPageStore& cells = run.outcome.devices.at(socket);
        const std::map<u32, u32> layout = SkipLayout(FirstBlocks(kImageBlocks), bad.at(socket));
        ExpectHeldBlocks(cells, layout, bad.at(socket), SocketName(socket));
        for (u32 logical : {0u, 1u}) {
            for (u32 page = 0; page < kPages; ++page) {
                const bool empty = logical == 0 && c.emptyPages.count(page) != 0;
                const std::string where = SocketName(socket) + " logical " + std::to_string(logical) + " page " +
                                          std::to_string(page);
                EXPECT_EQ(PageErased(cells, layout.at(logical), page), empty) << where;
                EXPECT_EQ(DevicePage(cells, layout.at(logical), page), empty ? erased : ImagePage(image, logical, page))
                    << where;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, MlcJob,
                         ::testing::Values(MlcCase{"Mlc", 98, {2, 3, 4, 5}}, MlcCase{"Mlc2", 138, {4, 5, 6, 7, 8, 9}}),
                         [](const auto& info) { return std::string(info.param.name); });

class Mlc3Job : public ::testing::TestWithParam<FpgaBuild> {};

// A page of all 0xFF is not programmed but is verified: socket 2, whose cells at that page are
// not erased, fails the verify there; a page whose only programmed byte is its last spare byte
// is programmed.
TEST_P(Mlc3Job, BlankPagesAreSkippedInProgramAndComparedInVerify)
{
    const BadBlocks bad = {{1, {1}}, {2, {0 + 2}}, {3, {}}, {4, {3, 4}}};
    JobSpec spec = SchemeSpec(139, {JobOp::Program, JobOp::Verify}, bad, GetParam());
    constexpr u32 kBlankBlock = 2;
    constexpr u32 kBlankPage = 7;
    constexpr u32 kLastByteBlock = 3;
    constexpr u32 kLastBytePage = 9;
    std::vector<u8> image = DemoBytes();
    const auto blank = [](std::vector<u8>& bytes) {
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(PageOffset(kBlankBlock, kBlankPage)), kPageBytes, 0xFF);
        const auto last = bytes.begin() + static_cast<std::ptrdiff_t>(PageOffset(kLastByteBlock, kLastBytePage));
        std::fill_n(last, kPageBytes - 1, 0xFF);
        last[kPageBytes - 1] = 0xFE;
    };
    blank(image);
    const u32 socket2Block = SkipTranslate(kBlankBlock, bad.at(2));
    spec.beforeRun = [&](SimProgrammer& sim) {
        blank(sim.host.ImageBytes());
        ProgramOnly(sim, FirstBlocks(kImageBlocks));
        sim.Dut(static_cast<int>(DutOfSocket(2))).Store().WordProgram(socket2Block * kPages + kBlankPage, 100, 0x1234);
    };
    const JobRun run = RunSpec(spec);
    EXPECT_EQ(run.status, JOB_EXIT_FAIL);
    EXPECT_TRUE(run.FailedSockets("program").empty()) << run.out;
    EXPECT_EQ(run.FailedSockets("verify"), std::set<u32>{2}) << run.out;
    EXPECT_NE(run.out.find("block 2 page 7"), std::string::npos) << run.out;
    for (u32 socket = 1; socket <= 4; ++socket) {
        const NandPageStore& cells = run.outcome.devices.at(socket);
        const std::map<u32, u32> layout = SkipLayout(FirstBlocks(kImageBlocks), bad.at(socket));
        ExpectLaidOut(cells, image, layout, SocketName(socket));
        if (socket != 2) {
            EXPECT_TRUE(PageErased(cells, layout.at(kBlankBlock), kBlankPage)) << SocketName(socket);
        }
        EXPECT_FALSE(PageErased(cells, layout.at(kLastByteBlock), kLastBytePage)) << SocketName(socket);
        EXPECT_EQ(cells.Word(layout.at(kLastByteBlock) * kPages + kLastBytePage, kPageWords - 1), 0xFFFE);
    }
}

INSTANTIATE_TEST_SUITE_P(CpuAndSequencer, Mlc3Job, ::testing::Values(FpgaBuild::Standard, FpgaBuild::Accelerated),
                         [](const auto& info) { return info.param == FpgaBuild::Standard ? "Cpu" : "Sequencer"; });

// ---- schemes this module's device cannot take ----

struct RefusalCase {
    const char* name;
    u32 scheme;
    std::vector<std::string> options;
    const char* error;  // "module error <code> at" ... ": <text>"
    const char* text;
};

class RefusedJob : public ::testing::TestWithParam<RefusalCase> {};

// The runner's device has 16-bit words, 1024 main and 32 spare words per page: the guarded-range
// schemes need 64 spare words, the Magellan table an 8-bit bus and the PAN boot areas a page
// geometry of their table. The job stops at Initialize with the scheme's error before any socket
// is touched.
TEST_P(RefusedJob, StopsAtInitializeWithTheSchemesErrorAndTouchesNoDevice)
{
    const RefusalCase& c = GetParam();
    const BadBlocks bad = {{1, {3}}, {2, {}}, {3, {1}}, {4, {}}};
    JobSpec spec = SchemeSpec(c.scheme, {JobOp::Erase, JobOp::Program, JobOp::Verify}, bad);
    for (const std::string& option : c.options) {
        OptionAdd(spec, option);
    }
    const JobRun run = RunSpec(spec);
    EXPECT_EQ(run.status, JOB_EXIT_MODULE_ERROR) << run.out;
    const std::size_t at = run.out.find(c.error);
    ASSERT_NE(at, std::string::npos) << run.out;
    const std::string line = run.out.substr(at, run.out.find('\n', at) - at);
    EXPECT_EQ(line.substr(line.size() - std::string(c.text).size()), c.text) << line;
    for (u32 socket = 1; socket <= 4; ++socket) {
        EXPECT_EQ(HeldBlocks(run.outcome.devices.at(socket)),
                  std::set<u32>(bad.at(socket).begin(), bad.at(socket).end()))
            << SocketName(socket);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, RefusedJob,
    ::testing::Values(
        RefusalCase{"Inventec", 88, {}, "module error 553 at ", ": Only Large page devices supportted by this BBM now"},
        RefusalCase{"RequiredGoodBlocks",
                    94,
                    {"Required good block area: Start block=2", "Required good block area: Number of blocks=4"},
                    "module error 553 at ",
                    ": Only Large page devices supportted by this BBM now"},
        RefusalCase{"PrivateArea", 107, {"Blocks of Private Area=8"}, "module error 553 at ",
                    ": Only Large page devices supportted by this BBM now"},
        RefusalCase{"MagellanOn16Bits", 150, {}, "module error 553 at ", ": device data width specified niether 16 nor 8!?"},
        RefusalCase{"PanNoMap", 127, {}, "module error 40 at ", ": Device with these parameters is not found in table"},
        RefusalCase{"PanNoMapConfig", 169, {}, "module error 40 at ",
                    ": Device with these parameters is not found in table"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the skip variants ----

const BadBlocks kVariantBadBlocks = {{1, {3}}, {2, {1, 2}}, {3, {}}, {4, {5}}};

class SkipLayoutJob : public ::testing::TestWithParam<u32> {};

// "Thales Navigation Skip", "Skip With Monahans ECC" and "Skip BCH24-EC" lay the image out as
// "Skip Bad Blocks" does.
TEST_P(SkipLayoutJob, LaysTheImageOntoEachSocketsGoodBlocks)
{
    JobSpec spec = SchemeSpec(GetParam(), {JobOp::Program, JobOp::Verify}, kVariantBadBlocks);
    spec.beforeRun = [](SimProgrammer& sim) { ProgramOnly(sim, FirstBlocks(kImageBlocks)); };
    const JobRun run = RunSpec(spec);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    const std::vector<u8> image = DemoBytes();
    for (u32 socket = 1; socket <= 4; ++socket) {
        const std::map<u32, u32> layout = SkipLayout(FirstBlocks(kImageBlocks), kVariantBadBlocks.at(socket));
        ExpectLaidOut(run.outcome.devices.at(socket), image, layout, SocketName(socket));
        ExpectHeldBlocks(run.outcome.devices.at(socket), layout, kVariantBadBlocks.at(socket), SocketName(socket));
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, SkipLayoutJob, ::testing::Values(23u, 192u, 251u),
                         [](const auto& info) { return "Id" + std::to_string(info.param); });

std::vector<u32> EveryOtherBlock(u32 first, u32 count)
{
    std::vector<u32> blocks;
    for (u32 k = 0; k < count; ++k) {
        blocks.push_back(first + 2 * k);
    }
    return blocks;
}

// One logical block more than "Skip Bad Blocks": the last one (36 of 48 blocks with at most 12
// bad) has no good block on the socket with 12 bad blocks, which fails at power-up with the
// too-many-bad-blocks report; the socket with 11 takes it into its last block.
TEST(ReedSolomonJob, TheExtraBlockFailsOnlyTheSocketWithTheMostBadBlocksAllowed)
{
    const BadBlocks bad = {{1, {4}}, {2, {}}, {3, EveryOtherBlock(2, kBadMax - 1)}, {4, EveryOtherBlock(1, kBadMax)}};
    const u32 last = kDeviceBlocks - kBadMax;  // logical block 36
    const std::set<u32> logicals = {0, 1, last - 1, last};
    JobSpec spec = SchemeSpec(242, {JobOp::Program, JobOp::Verify}, bad);
    spec.beforeRun = [&](SimProgrammer& sim) { ProgramOnly(sim, logicals); };
    const JobRun run = RunSpec(spec);
    EXPECT_EQ(run.status, JOB_EXIT_FAIL) << run.out;
    EXPECT_EQ(run.FailedSockets("powerup"), std::set<u32>{4}) << run.out;
    EXPECT_NE(run.out.find("To many bad blocks on Skt4, need:13 blocks"), std::string::npos) << run.out;
    EXPECT_EQ(RowCells(run.out, "verify"), (std::vector<std::string>{"PASS", "PASS", "PASS", "-"})) << run.out;
    const std::vector<u8> image = DemoBytes();
    for (u32 socket = 1; socket <= 3; ++socket) {
        const std::map<u32, u32> layout = SkipLayout(logicals, bad.at(socket));
        ExpectLaidOut(run.outcome.devices.at(socket), image, layout, SocketName(socket));
        ExpectHeldBlocks(run.outcome.devices.at(socket), layout, bad.at(socket), SocketName(socket));
    }
    EXPECT_EQ(SkipTranslate(last, bad.at(3)), kDeviceBlocks - 1);
    ExpectHeldBlocks(run.outcome.devices.at(4), {}, bad.at(4), "socket 4");
}

// Logical block 0 lies at physical block 0 on every socket, bad or not, and the sockets with a
// bad block 0 go on through program and verify; the other logical blocks still step over it. The erase covers only the
// scheme's blocks: cells beyond them, and a block that no logical block reaches, keep what they
// held.
TEST(CheckImageEccJob, Block0StaysAtPhysicalBlock0AndTheEraseGoesThroughTheScheme)
{
    const BadBlocks bad = {{1, {0}}, {2, {3}}, {3, {}}, {4, {0, 1}}};
    constexpr u32 kBeyond = kDeviceBlocks - 1;  // past every socket's last erased block
    constexpr u32 kUnreached = 1;               // on socket 1: logical 1 lies at physical 2
    JobSpec spec = SchemeSpec(254, {JobOp::Erase, JobOp::Program, JobOp::Verify}, bad);
    spec.beforeRun = [](SimProgrammer& sim) {
        ProgramOnly(sim, FirstBlocks(kImageBlocks));
        for (u32 socket = 1; socket <= 4; ++socket) {
            sim.Dut(static_cast<int>(DutOfSocket(socket))).Store().WordProgram(kBeyond * kPages + 5, 17, 0x1357);
        }
        sim.Dut(static_cast<int>(DutOfSocket(1))).Store().WordProgram(kUnreached * kPages + 2, 9, 0x2468);
    };
    const JobRun run = RunSpec(spec);
    EXPECT_EQ(run.out.find("Block 0 is bad"), std::string::npos) << run.out;
    for (const char* op : {"powerup", "erase", "program", "verify"}) {
        EXPECT_TRUE(run.FailedSockets(op).empty()) << op << "\n" << run.out;
    }
    // Block 0 now holds the image, no mark: the power-down re-scan fails the sockets on which it
    // was bad.
    EXPECT_NE(run.out.find("Inconsistent Bad Block Info: Block 0 was 0x9, now it's 0x0"), std::string::npos) << run.out;
    EXPECT_EQ(run.FailedSockets("powerdown"), (std::set<u32>{1, 4})) << run.out;
    EXPECT_EQ(run.status, JOB_EXIT_FAIL);
    const std::vector<u8> image = DemoBytes();
    for (u32 socket = 1; socket <= 4; ++socket) {
        const NandPageStore& cells = run.outcome.devices.at(socket);
        std::map<u32, u32> layout = SkipLayout(FirstBlocks(kImageBlocks), bad.at(socket));
        layout[0] = 0;
        ExpectLaidOut(cells, image, layout, SocketName(socket));
        EXPECT_EQ(cells.Word(kBeyond * kPages + 5, 17), 0x1357) << SocketName(socket) << ": not erased";
        std::vector<u32> held = {kBeyond};
        for (u32 block : bad.at(socket)) {
            if (block != 0) {
                held.push_back(block);  // its factory mark: no logical block reaches it
            }
        }
        if (socket == 1) {
            held.push_back(kUnreached);
        }
        ExpectHeldBlocks(cells, layout, held, SocketName(socket));
    }
    EXPECT_EQ(run.outcome.devices.at(1).Word(kUnreached * kPages + 2, 9), 0x2468);
    EXPECT_EQ(run.outcome.devices.at(4).Word(1 * kPages, kMainWords), 0x0000) << "socket 4 keeps block 1's mark";
}

// Only block 0 is selected: block 0 holds image block 0 and nothing else is programmed or
// verified; a bad block 1 or 2 does not move it.
TEST(Block0OnlyJob, OnlyBlock0IsProgrammedAndVerified)
{
    const BadBlocks bad = {{1, {2}}, {2, {}}, {3, {1}}, {4, {3, 4}}};
    constexpr u32 kOther = 5;
    JobSpec spec = SchemeSpec(209, {JobOp::Program, JobOp::Verify}, bad);
    spec.beforeRun = [](SimProgrammer& sim) {
        // Cells that no verify of this job may compare.
        sim.Dut(static_cast<int>(DutOfSocket(2))).Store().WordProgram(kOther * kPages, 3, 0x0F0F);
    };
    const JobRun run = RunSpec(spec);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    const std::vector<u8> image = DemoBytes();
    for (u32 socket = 1; socket <= 4; ++socket) {
        const NandPageStore& cells = run.outcome.devices.at(socket);
        const std::map<u32, u32> layout = {{0, 0}};
        ExpectLaidOut(cells, image, layout, SocketName(socket));
        for (u32 page = 0; page < kPages; ++page) {
            EXPECT_EQ(DevicePage(cells, 0, page), ImagePage(image, 0, page)) << SocketName(socket) << " page " << page;
        }
        std::vector<u32> held = bad.at(socket);
        if (socket == 2) {
            held.push_back(kOther);
        }
        ExpectHeldBlocks(cells, layout, held, SocketName(socket));
    }
}

} // namespace
