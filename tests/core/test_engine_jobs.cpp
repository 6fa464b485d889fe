// Whole jobs through the job runner's library with schemes of the test's own: translations that
// leave the device on every path, map changes that a scheme never commits, and raises of the
// host that a scheme catches or lets pass.
#include "BBSchemeRegistration.h"
#include "SimProgrammer.h"
#include "ose/OseKernel.h"
#include "skip/BBMgr_Skip.h"
#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace {

using namespace scheme_job;

constexpr u32 kTestScheme = 60101;
constexpr u32 kDeviceBlocks = 16;
constexpr u32 kProgramBlocks = kDeviceBlocks - kDeviceBlocks / 4;  // the skip layout's count

constexpr const char* kTestSchemeFile = "..\\test_engine_jobs.cpp";
constexpr const char* kAbsentOption = "Test: an option no one gives";

struct MapSwitch {
    u32 map;
    u32 block;
};

// What the test scheme does besides "Skip Bad Blocks".
struct TestSchemeSettings {
    // By DUT: logical blocks and the block past the device end they translate to.
    std::map<u32, std::map<u32, u32>> offDevice;
    // Blocks switched off in Initialize, never committed.
    std::vector<MapSwitch> switchedOff;
    // Initialize reads kAbsentOption as a mandatory option and catches the host's raise.
    bool catchMissingOption = false;
    // PageDataGet of this block raises 553 and lets it pass.
    std::optional<u32> raiseAtBlock;
};

class TestScheme : public BBMgr_Skip {
public:
    static inline TestSchemeSettings settings;
    static inline std::optional<HostException> caught;

    TestScheme(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<TestScheme>(params); }

    void Initialize() override
    {
        BBMgr_Skip::Initialize();
        for (const MapSwitch& off : settings.switchedOff) {
            m_api_p->BlockOpMapSet(off.map, off.block, false);
        }
        if (settings.catchMissingOption) {
            u32 value = 0;
            try {
                SFValueGetPrivate(kAbsentOption, &value, __LINE__, kTestSchemeFile);
            } catch (const HostException& e) {
                caught = e;
            }
        }
    }
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override
    {
        BBMgr_Skip::BlockNumTranslate(logical, physical);
        for (const auto& [dut, blocks] : settings.offDevice) {
            if (const auto it = blocks.find(logical); it != blocks.end()) {
                physical[dut] = it->second;
            }
        }
    }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) override
    {
        if (settings.raiseAtBlock == block) {
            m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, 77, kTestSchemeFile, "Test: a page refused");
        }
        BBMgr_Skip::PageDataGet(block, page, mode, data, image);
    }
};

BB_SCHEME_REGISTER("Test: scheme of the engine jobs", kTestSchemeFile, kTestScheme, TestScheme::Construct)

u32 CountOf(const std::string& text, const std::string& part)
{
    u32 count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The test scheme's jobs start from its defaults.
class TestSchemeJob : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestScheme::settings = {};
        TestScheme::caught.reset();
    }
    void TearDown() override { TestScheme::settings = {}; }

    static SchemeJob Job()
    {
        SchemeJob job;
        job.scheme = kTestScheme;
        job.deviceBlocks = 8;
        job.imageBlocks = 6;
        job.bad = {{1, {3}}, {2, {}}, {3, {1}}, {4, {}}};
        return job;
    }
};

// ---- translations that leave the device ----

// Socket 3 (DUT 1) gets NO_BLOCK for logical blocks 2 and 5; socket 2 (DUT 2) gets the first
// block past the device end for 3 and a block far past it for 6.
const std::map<u32, std::set<u32>> kSatOut = {{3, {2, 5}}, {2, {3, 6}}};
bool SatOut(u32 socket, u32 logical)
{
    const auto it = kSatOut.find(socket);
    return it != kSatOut.end() && it->second.count(logical) != 0;
}

struct PathCase {
    const char* name;
    FpgaBuild fpga;
};
void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

class OffDeviceJob : public ::testing::TestWithParam<PathCase> {
protected:
    void SetUp() override
    {
        TestScheme::settings = {};
        TestScheme::settings.offDevice = {
            {DutOfSocket(3), {{2, BadBlockMgr::NO_BLOCK}, {5, BadBlockMgr::NO_BLOCK}}},
            {DutOfSocket(2), {{3, kDeviceBlocks}, {6, kDeviceBlocks + 100}}},
        };
    }
    void TearDown() override { TestScheme::settings = {}; }

    SchemeJob Job() const
    {
        SchemeJob job;
        job.scheme = kTestScheme;
        job.fpga = GetParam().fpga;
        job.deviceBlocks = kDeviceBlocks;
        job.imageBlocks = kDeviceBlocks;
        job.bad = {{1, {4}}, {2, {1, 9}}, {3, {7}}, {4, {}}};
        job.ops = {JobOp::Erase, JobOp::BlankCheck, JobOp::Program, JobOp::Verify, JobOp::Read};
        return job;
    }
};

// Every other block of each socket lies where the skip layout puts it, the blocks without a device
// block are nowhere on their socket, and reading them gives erased pages.
TEST_P(OffDeviceJob, ADutSitsOutTheBlocksItHasNoDeviceBlockFor)
{
    const SchemeJob job = Job();
    const JobRun run = RunSchemeJob(job);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    const std::vector<u8> image = ImageBytes(job);
    const std::vector<u8> erased(job.PageBytes(), 0xFF);
    for (u32 socket = 1; socket <= 4; ++socket) {
        SCOPED_TRACE("socket " + std::to_string(socket));
        const std::vector<u32> bad = job.BadOf(socket);
        std::set<u32> held(bad.begin(), bad.end());
        const std::vector<u8>& readBack = run.outcome.readBack.at(socket);
        for (u32 logical = 0; logical < kProgramBlocks; ++logical) {
            const bool satOut = SatOut(socket, logical);
            const u32 physical = SkipTranslate(logical, bad);
            if (!satOut) {
                held.insert(physical);
            }
            for (u32 page : {0u, 1u, 63u}) {
                const std::vector<u8> expected = satOut ? erased : PageOf(image, job.PageBytes(), logical, page);
                if (!satOut) {
                    EXPECT_EQ(DeviceBytes(run, socket, physical, page), expected) << "logical " << logical;
                }
                EXPECT_EQ(PageOf(readBack, job.PageBytes(), logical, page), expected) << "read-back of " << logical;
            }
        }
        EXPECT_EQ(HeldBlocks(run.Device(socket)), held);
    }
    // One trace each time an operation reaches the block: blank check, program, verify and the
    // read of each socket.
    const std::string debug = ose::DebugOutput();
    for (const auto& [block, mask] : std::map<u32, u32>{{2, 0x2}, {3, 0x4}, {5, 0x2}, {6, 0x4}}) {
        const std::string trace = "log_blk " + std::to_string(block) + " has no device block on DUT mask 0x" +
                                  std::to_string(mask) + ": sat out\n";
        EXPECT_EQ(CountOf(debug, trace), 7u) << trace;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, OffDeviceJob,
                         ::testing::Values(PathCase{"Cpu", FpgaBuild::Standard},
                                           PathCase{"Sequencer", FpgaBuild::Accelerated},
                                           PathCase{"Streaming", FpgaBuild::Kelvory}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- map changes without a commit ----

// The scheme switches block 2 off for programming and for erasing and never commits: the host
// applies both at once, and block 2 keeps what it held before the job.
TEST_F(TestSchemeJob, MapChangesApplyWithoutACommit)
{
    TestScheme::settings.switchedOff = {{BadBlockMgr::MAP_PROGRAM, 2}, {BadBlockMgr::MAP_ERASE, 2}};
    SchemeJob job = Job();
    job.bad = {};
    job.ops = {JobOp::Erase, JobOp::Program, JobOp::Verify};
    job.setUp = [](SimProgrammer& sim) {
        for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            sim.Dut(dut).Store().WordProgram(2 * kPages + 9, 3, 0x1234);
            sim.Dut(dut).Store().WordProgram(4 * kPages + 9, 3, 0x1234);
        }
    };
    const JobRun run = RunSchemeJob(job);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    const std::vector<u8> image = ImageBytes(job);
    for (u32 socket = 1; socket <= 4; ++socket) {
        SCOPED_TRACE("socket " + std::to_string(socket));
        const NandPageStore& cells = run.Device(socket);
        EXPECT_EQ(cells.Word(2 * kPages + 9, 3), 0x1234) << "block 2 neither erased nor programmed";
        EXPECT_EQ(HeldBlocks(cells), (std::set<u32>{0, 1, 2, 3, 4, 5}));
        for (u32 logical : {0u, 1u, 3u, 4u, 5u}) {
            EXPECT_EQ(DeviceBytes(run, socket, logical, 9), PageOf(image, job.PageBytes(), logical, 9))
                << "logical " << logical;
        }
    }
}

// ---- raises of the host ----

TEST_F(TestSchemeJob, ARaiseTheSchemeCatchesLeavesTheJobPassing)
{
    TestScheme::settings.catchMissingOption = true;
    SchemeJob job = Job();
    job.ops = {JobOp::Program, JobOp::Verify};
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    ASSERT_TRUE(TestScheme::caught.has_value());
    EXPECT_EQ(TestScheme::caught->code, EXC_OPERATION_ERROR);
    EXPECT_EQ(TestScheme::caught->text, std::string("Missing parameter: ") + kAbsentOption);
    EXPECT_EQ(TestScheme::caught->file, kTestSchemeFile);
    EXPECT_FALSE(run.Printed("module error")) << run.out;
    for (const char* op : {"powerup", "program", "verify"}) {
        EXPECT_TRUE(run.FailedSockets(op).empty()) << op;
    }
    EXPECT_EQ(CountOf(ose::DebugOutput(), "Missing parameter: "), 1u) << "one trace of the raise";
}

TEST_F(TestSchemeJob, ARaiseNoOneCatchesEndsTheJobWithItsCodeAndText)
{
    TestScheme::settings.raiseAtBlock = 2;
    SchemeJob job = Job();
    job.ops = {JobOp::Program, JobOp::Verify};
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_MODULE_ERROR) << run.out;
    EXPECT_TRUE(run.Printed("module error 553 at ..\\test_engine_jobs.cpp line 77: Test: a page refused\n")) << run.out;
    EXPECT_TRUE(RowCells(run.out, "verify").empty()) << "the job ended in the program";
}

// ---- verify while programming ----

struct VerifyAfterCase {
    const char* name;
    FpgaBuild fpga;
    bool option;
    bool skipped;  // the verify of its own passes at once
};
void PrintTo(const VerifyAfterCase& c, std::ostream* out) { *out << c.name; }

class VerifyAfterProgrammingJob : public ::testing::TestWithParam<VerifyAfterCase> {};

// Socket 2 reads one bit of a programmed page inverted: a verify finds it, a skipped one does not.
TEST_P(VerifyAfterProgrammingJob, OnlyTheSequencerSkipsTheVerifyOfItsOwn)
{
    const VerifyAfterCase& c = GetParam();
    SchemeJob job;
    job.fpga = c.fpga;
    job.deviceBlocks = 8;
    job.imageBlocks = 4;
    job.ops = {JobOp::Program, JobOp::Verify};
    if (c.option) {
        job.options = {"Verify After Programming=1"};
    }
    job.setUp = [](SimProgrammer& sim) {
        sim.Dut(static_cast<int>(DutOfSocket(2))).Faults().readFlips[1 * kPages + 5].push_back({7, 0x0001});
    };
    const JobRun run = RunSchemeJob(job);
    EXPECT_TRUE(run.FailedSockets("program").empty()) << run.out;
    EXPECT_EQ(run.FailedSockets("verify"), c.skipped ? std::set<u32>{} : std::set<u32>{2}) << run.out;
    EXPECT_EQ(ose::DebugOutput().find("Verify After Programming - Skip separate Verify\n") != std::string::npos,
              c.skipped);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, VerifyAfterProgrammingJob,
    ::testing::Values(VerifyAfterCase{"SequencerWithTheOption", FpgaBuild::Accelerated, true, true},
                      VerifyAfterCase{"SequencerWithout", FpgaBuild::Accelerated, false, false},
                      VerifyAfterCase{"CpuWithTheOption", FpgaBuild::Standard, true, false},
                      VerifyAfterCase{"StreamingWithTheOption", FpgaBuild::Kelvory, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- factory marks of the simulated devices ----

// The lines the scheme posts at power-up: each socket's bad blocks as its scan found them.
std::vector<std::string> BadBlockLines(const std::string& out)
{
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Skt", 0) == 0 && line.find(" bad blocks= ") != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

// A table that ANDs the low bytes of spare words 0, 1 and 5 ("EMP File System for SDKR2A")
// finds the factory bad blocks that the default test of spare word 0 finds, and both lay the
// image out past them; a mark of one word is found by the default test alone.
TEST(FactoryMarkJob, AnAndTableAndTheDefaultMarkTestFindTheSameBadBlocks)
{
    constexpr u32 kAndTableScheme = 146;
    std::map<bool, std::vector<std::string>> defaultLines;
    for (const bool singleWord : {false, true}) {
        for (const u32 scheme : {1u, kAndTableScheme}) {
            SCOPED_TRACE("scheme " + std::to_string(scheme) + (singleWord ? ", single-word marks" : ""));
            SchemeJob job;
            job.scheme = scheme;
            job.deviceBlocks = 8;
            job.imageBlocks = 6;
            job.singleWordMarks = singleWord;
            job.bad = {{1, {3}}, {2, {2, 6}}, {3, {}}, {4, {5}}};
            job.ops = {JobOp::Program};
            const JobRun run = RunSchemeJob(job);
            ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;
            const std::vector<std::string> lines = BadBlockLines(run.out);
            ASSERT_EQ(lines.size(), 4u) << run.out;
            if (scheme == 1) {
                defaultLines[singleWord] = lines;
                EXPECT_EQ(lines[2], "Skt2 bad blocks= < 2> 2, 6,");  // DUT 0 (Skt4) first
            } else if (!singleWord) {
                EXPECT_EQ(lines, defaultLines[singleWord]);
                CheckDevices(job, run, SkipExpectation(job, {0, 1, 2, 3, 4, 5}, 0));
            } else {
                EXPECT_EQ(lines[2], "Skt2 bad blocks= < 0>");
            }
        }
    }
}

} // namespace
