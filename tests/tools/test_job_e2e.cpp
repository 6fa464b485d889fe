// Whole jobs through the job runner's library on small devices: program, verify and read of an
// image with "Skip Bad Blocks" on four sockets with bad blocks of their own, on the CPU and the
// sequencer paths, and what injected faults and stop requests give.
#include "JobImage.h"
#include "JobReport.h"
#include "JobRunner.h"
#include "SimProgrammer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include <unistd.h>

namespace {

constexpr u32 kDeviceBlocks = 48;
constexpr u32 kPages = 64;
constexpr u32 kPageWords = 1056;
constexpr u32 kPageBytes = 2 * kPageWords;

// Factory bad blocks by socket, some inside the image (blocks 0-11 once skipped).
const std::map<u32, std::vector<u32>> kBadBlocks = {
    {1, {3, 10}}, {2, {5}}, {3, {}}, {4, {1, 2, 17}},
};

struct JobRun {
    int status = 0;
    std::string out;
    std::string err;
    JobOutcome outcome;
};

JobSpec SmallJob(FpgaBuild fpga, std::vector<JobOp> ops)
{
    JobSpec spec;
    spec.demo = true;  // the built-in image
    spec.fpga = fpga;
    spec.ops = std::move(ops);
    spec.deviceBlocks = kDeviceBlocks;
    spec.badBlocks = kBadBlocks;
    spec.options.push_back(ParseOption("Bad block handling type=1", "test"));
    return spec;
}

JobRun RunSmall(const JobSpec& spec)
{
    JobRun run;
    std::ostringstream out;
    std::ostringstream err;
    run.status = RunJob(spec, out, err, &run.outcome);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// The physical block of logical block `logical` on a socket: the logical-th good block.
u32 SkipTranslate(u32 logical, const std::vector<u32>& bad)
{
    u32 physical = 0;
    for (u32 good = 0;; ++physical) {
        if (std::find(bad.begin(), bad.end(), physical) != bad.end()) {
            continue;
        }
        if (good++ == logical) {
            return physical;
        }
    }
}

// The image's page as device words, high byte first.
std::vector<u16> ImagePage(const LoadedImage& image, u32 block, u32 page)
{
    std::vector<u16> words(kPageWords);
    const u8* p = image.bytes.data() + (static_cast<u64>(block) * kPages + page) * kPageBytes;
    for (u32 k = 0; k < kPageWords; ++k) {
        words[k] = static_cast<u16>(p[2 * k] << 8 | p[2 * k + 1]);
    }
    return words;
}

LoadedImage TheImage()
{
    ImageGeometry geometry;
    geometry.deviceBlocks = kDeviceBlocks;
    return DemoImage(geometry, 64);
}

class JobEndToEnd : public ::testing::TestWithParam<FpgaBuild> {};

TEST_P(JobEndToEnd, ProgramVerifyReadOnFourSocketsEachSkippingItsOwnBadBlocks)
{
    JobSpec spec = SmallJob(GetParam(), {JobOp::Erase, JobOp::Program, JobOp::Verify, JobOp::Read});
    const u32 imageBlocks = 12;
    spec.beforeRun = [&](SimProgrammer& sim) {
        // Only the image's first blocks are programmed: the rest of the map is off.
        for (u32 block = imageBlocks; block < kDeviceBlocks; ++block) {
            sim.host.BlockOpMapSet(1, block, false);
        }
    };
    const JobRun run = RunSmall(spec);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out << run.err;
    const LoadedImage image = TheImage();

    ASSERT_EQ(run.outcome.readBack.size(), 4u);
    for (const auto& [socket, bytes] : run.outcome.readBack) {
        const std::vector<u32>& bad = kBadBlocks.at(socket);
        // Every logical block the scheme reads lies at its skipped physical block: the read-back
        // equals the image over the programmed blocks.
        ASSERT_GE(bytes.size(), static_cast<std::size_t>(imageBlocks) * kPages * kPageBytes);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + imageBlocks * kPages * kPageBytes, image.bytes.begin()))
            << "socket " << socket;
        const NandPageStore& cells = run.outcome.devices.at(socket);
        for (u32 logical : {0u, 1u, 4u, 9u, 11u}) {
            const u32 physical = SkipTranslate(logical, bad);
            for (u32 page : {0u, 37u, 63u}) {
                std::vector<u16> held(kPageWords);
                cells.PageRead(physical * kPages + page, held.data());
                EXPECT_EQ(held, ImagePage(image, logical, page))
                    << "socket " << socket << " logical " << logical << " physical " << physical << " page " << page;
            }
        }
        for (u32 block : bad) {
            EXPECT_EQ(cells.Word(block * kPages, 0), 0xFFFF) << "bad block " << block << " left alone";
            EXPECT_EQ(cells.Word(block * kPages, 1024), 0x0000) << "its factory mark kept";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(CpuAndSequencer, JobEndToEnd, ::testing::Values(FpgaBuild::Standard, FpgaBuild::Accelerated),
                         [](const auto& info) { return info.param == FpgaBuild::Standard ? "Cpu" : "Sequencer"; });

struct FailureCase {
    const char* name;
    FpgaBuild fpga;
    std::vector<JobOp> ops;
    u8 sockets;                                       // bit s-1 for socket s
    std::function<void(SimProgrammer&)> inject;
    const char* failingOp;                            // the row that fails
    const char* resultName;                           // that row's result
    std::set<u32> failedSockets;
    AlgorithmTypes::DEV_OP_E reportOp;
    u32 reportAddress;
};

std::vector<FailureCase> FailureCases()
{
    // Socket 2 is DUT 2; its logical block 6 is physical block 7 (block 5 is bad on it).
    constexpr int kDut2 = 2;
    return {
        {"ProgramFailOnOneSocket", FpgaBuild::Standard, {JobOp::Program}, 0xF,
         [](SimProgrammer& sim) { sim.Dut(kDut2).Faults().programFailBlocks.insert(7); }, "program", "RES_PASS", {2},
         AlgorithmTypes::DEV_OP_PROGRAM, 6u << 12 | 1},
        {"ProgramFailOnOneSocketSequencer", FpgaBuild::Accelerated, {JobOp::Program}, 0xF,
         [](SimProgrammer& sim) { sim.Dut(kDut2).Faults().programFailBlocks.insert(7); }, "program", "RES_PASS", {2},
         AlgorithmTypes::DEV_OP_PROGRAM, 6u << 12 | 1},
        {"ProgramFailOnTheLastSocketStops", FpgaBuild::Standard, {JobOp::Program, JobOp::Verify}, 0x2,
         [](SimProgrammer& sim) { sim.Dut(kDut2).Faults().programFailBlocks.insert(7); }, "program", "RES_PROG_FAIL",
         {2}, AlgorithmTypes::DEV_OP_PROGRAM, 6u << 12 | 1},
        {"EraseFailOnOneSocket", FpgaBuild::Standard, {JobOp::Erase}, 0xF,
         [](SimProgrammer& sim) { sim.Dut(kDut2).Faults().eraseFailBlocks.insert(30); }, "erase", "RES_PASS", {2},
         AlgorithmTypes::DEV_OP_ERASE, 30u << 12},
        {"EraseFailOnTheLastSocketStops", FpgaBuild::Standard, {JobOp::Erase}, 0x2,
         [](SimProgrammer& sim) { sim.Dut(kDut2).Faults().eraseFailBlocks.insert(30); }, "erase", "RES_ERASE_FAIL",
         {2}, AlgorithmTypes::DEV_OP_ERASE, 30u << 12},
        {"BlankCheckOfAProgrammedDevice", FpgaBuild::Accelerated, {JobOp::BlankCheck}, 0x2,
         [](SimProgrammer& sim) { sim.Dut(kDut2).Store().WordProgram(4 * kPages + 3, 9, 0x1234); }, "blank",
         "RES_BLANK_FAIL", {2}, AlgorithmTypes::DEV_OP_BLANKCHECK, 4u << 12 | 3},
    };
}

class JobFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(JobFailures, FailTheSocketAtItsAddressAndGoOnWithTheOthers)
{
    const FailureCase& c = GetParam();
    JobSpec spec = SmallJob(c.fpga, c.ops);
    spec.socketMask = c.sockets;
    spec.beforeRun = [&](SimProgrammer& sim) {
        for (u32 block = 12; block < kDeviceBlocks; ++block) {
            sim.host.BlockOpMapSet(1, block, false);
        }
        c.inject(sim);
    };
    const JobRun run = RunSmall(spec);
    EXPECT_EQ(run.status, JOB_EXIT_FAIL) << run.out;
    const std::string row = std::string(c.failingOp) + std::string(11 - std::strlen(c.failingOp), ' ') + c.resultName;
    EXPECT_NE(run.out.find(row), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(DevOpName(c.reportOp)), std::string::npos) << run.out;
    std::ostringstream address;
    address << "block " << (c.reportAddress >> 12) << " page " << (c.reportAddress & 0xFFF);
    EXPECT_NE(run.out.find(address.str()), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Injected, JobFailures, ::testing::ValuesIn(FailureCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JobStop, AStopRequestMidProgramEndsWithRES_ABORT)
{
    JobSpec spec = SmallJob(FpgaBuild::Standard, {JobOp::Program});
    spec.beforeRun = [](SimProgrammer& sim) { sim.host.StopAtPoll(5); };
    const JobRun run = RunSmall(spec);
    EXPECT_EQ(run.status, JOB_EXIT_FAIL);
    EXPECT_NE(run.out.find("program    RES_ABORT"), std::string::npos) << run.out;
}

TEST(JobVerify, AMismatchAboveTheAllowanceFailsTheSocketWithTheExpectedData)
{
    JobSpec spec = SmallJob(FpgaBuild::Standard, {JobOp::Program, JobOp::Verify});
    spec.socketMask = 0x3;  // sockets 1 and 2
    spec.beforeRun = [](SimProgrammer& sim) {
        for (u32 block = 4; block < kDeviceBlocks; ++block) {
            sim.host.BlockOpMapSet(1, block, false);
        }
        // Socket 1 (DUT 3) reads two bits wrong in word 7 of block 2 page 9.
        sim.Dut(3).Faults().readFlips[2 * kPages + 9].push_back({7, 0x0101});
    };
    const JobRun run = RunSmall(spec);
    EXPECT_EQ(run.status, JOB_EXIT_FAIL);
    EXPECT_NE(run.out.find("verify     RES_PASS         FAIL  PASS"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("DEV_OP_VERIFY"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("block 2 page 9"), std::string::npos) << run.out;
    // The compare data of the report: the page's last word as the image holds it.
    const std::vector<u16> page = ImagePage(TheImage(), 2, 9);
    char data[16];
    std::snprintf(data, sizeof data, "data 0x%04X", page.back());
    EXPECT_NE(run.out.find(data), std::string::npos) << run.out;
}

} // namespace

namespace {

// Program, verify and blank check cover the image's first blocks only.
void MapFirstBlocks(SimProgrammer& sim, u32 blocks)
{
    for (u32 block = blocks; block < kDeviceBlocks; ++block) {
        sim.host.BlockOpMapSet(1, block, false);
    }
}

std::string FileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(JobReadOut, TheFileHoldsTheLowestSocketReadWithOrWithoutTheOutcome)
{
    // Socket 1 sits the job out: socket 2 is the lowest read.
    JobSpec spec = SmallJob(FpgaBuild::Standard, {JobOp::Erase, JobOp::Program, JobOp::Read});
    spec.socketMask = 0b1110;
    spec.beforeRun = [](SimProgrammer& sim) { MapFirstBlocks(sim, 8); };
    spec.readOutPath = ::testing::TempDir() + "nandjob-read-out-" + std::to_string(::getpid()) + ".bin";
    const JobRun kept = RunSmall(spec);
    ASSERT_EQ(kept.status, JOB_EXIT_PASS) << kept.out << kept.err;
    EXPECT_NE(kept.out.find("read-back image: " + spec.readOutPath + " (socket 2)\n"), std::string::npos) << kept.out;
    const std::vector<u8>& socket2 = kept.outcome.readBack.at(2);
    EXPECT_EQ(FileBytes(spec.readOutPath), std::string(socket2.begin(), socket2.end()));
    EXPECT_EQ(socket2.size(), TheImage().bytes.size());

    // Without an outcome the read-back goes to the file window by window, the same bytes.
    std::remove(spec.readOutPath.c_str());
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(RunJob(spec, out, err), JOB_EXIT_PASS) << out.str() << err.str();
    EXPECT_EQ(FileBytes(spec.readOutPath), std::string(socket2.begin(), socket2.end()));
    std::remove(spec.readOutPath.c_str());
}

TEST(JobVerdict, NamesEachFailedSocketWithTheOperationWhereItFailed)
{
    JobSpec spec = SmallJob(FpgaBuild::Standard, {JobOp::Program, JobOp::Verify});
    spec.beforeRun = [](SimProgrammer& sim) {
        MapFirstBlocks(sim, 4);
        // Socket 2 answers with another device's ID; socket 4 reads two bits wrong in block 0.
        sim.Dut(static_cast<int>(DutOfSocket(2))).Faults().idWords = {0x00EC, 0x00DA};
        sim.Dut(static_cast<int>(DutOfSocket(4))).Faults().readFlips[9].push_back({7, 0x0101});
    };
    const JobRun run = RunSmall(spec);
    EXPECT_EQ(run.status, JOB_EXIT_FAIL);
    EXPECT_NE(run.out.find("\njob FAIL: Skt2 powerup, Skt4 verify\n"), std::string::npos) << run.out;
}

TEST(JobProgressLines, EveryOperationShowsItsBlocksAQuarterAtATime)
{
    JobSpec spec = SmallJob(FpgaBuild::Standard, {JobOp::Erase, JobOp::BlankCheck, JobOp::Program, JobOp::Read});
    spec.socketMask = 0b0001;
    spec.beforeRun = [](SimProgrammer& sim) { MapFirstBlocks(sim, 8); };
    const JobRun run = RunSmall(spec);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out << run.err;
    for (const std::string line : {"erase: block 48 of 48\n", "blank check: block 8 of 8\n",
                                   "program: block 64 of 64\n", "read socket 1: block 64 of 64\n"}) {
        EXPECT_NE(run.err.find(line), std::string::npos) << line << run.err;
    }
    EXPECT_NE(run.err.find("erase: block 12 of 48\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\r'), std::string::npos);
}

} // namespace
